#!/bin/sh
# speech_tables_build: a dictionary is sorted by byte order whatever its file
# order, and data of the wrong shape stops the build with a message.
# usage: speech_tables_build_test.sh TOOL
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0

# Rule lists: every list with its plain rule; $1 replaces the list of A.
rules() {
  {
    printf '{"lists": {"non-letter": [["", "-", "", ""]]'
    for l in A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do
      if [ "$l" = A ] && [ -n "$1" ]; then
        printf ', "A": %s' "$1"
      else
        printf ', "%s": [["", "%s", "", "x"]]' "$l" "$l"
      fi
    done
    printf '}}\n'
  } > "$dir/rules.json"
}
words() { printf '{"words": %s}\n' "$1" > "$dir/words.json"; }

refused() {  # $1: what; the message must name the file
  if "$tool" "$dir/rules.json" "$dir/words.json" "$dir/out.cpp" 2> "$dir/err"; then
    echo "FAIL: accepted $1"; failed=1
  elif ! grep -q "speech_tables_build: $dir/.*json: " "$dir/err"; then
    echo "FAIL: $1: no message naming the file:"; cat "$dir/err"; failed=1
  elif [ -e "$dir/out.cpp" ]; then
    echo "FAIL: $1: left an output file"; failed=1
  fi
}

# Accepted: the rules in file order, the dictionary sorted, quotes escaped.
rules '[["", "AB", "", "x"], ["", "A", "", "AE"]]'
words '{"ZERO": "Z IH1 R OW0", "AB": "A\"B", "A": "AH0"}'
if ! "$tool" "$dir/rules.json" "$dir/words.json" "$dir/out.cpp"; then
  echo "FAIL: good data refused"; failed=1
else
  order=$(sed -n '/kSpeechDictionary/,/};/p' "$dir/out.cpp" | grep -o '{"[^}]*}' | tr '\n' ' ')
  [ "$order" = '{"A", "AH0"} {"AB", "A\"B"} {"ZERO", "Z IH1 R OW0"} ' ] || { echo "FAIL: dictionary: $order"; failed=1; }
  grep -q 'kLetterRuleListStart\[28\] = {0, 1, 3, 4,' "$dir/out.cpp" || { echo "FAIL: list starts"; failed=1; }
  grep -q '{"", "AB", "", "x"},' "$dir/out.cpp" || { echo "FAIL: rule text"; failed=1; }
  rm -f "$dir/out.cpp"
fi

words '{"A": "AH0"}'
rules '[["", "A", ""]]';            refused "a rule of three texts"
rules '[["", "B", "", "b"]]';       refused "a B rule in the list of A"
rules '[["", "", "", ""]]';         refused "an empty match"
rules '[]';                         refused "an empty list"
rules '[["", "A", "", 5]]';         refused "a number for a text"
printf '{"lists": {"non-letter": [["", "-", "", ""]]}}\n' > "$dir/rules.json"
refused "missing letter lists"
rules '[["", "A", "", "AE"]]'
sed 's/"non-letter"/"digits"/' "$dir/rules.json" > "$dir/r2" && mv "$dir/r2" "$dir/rules.json"
refused "an unknown list name"
rules '[["", "A", "", "AE"]]'
head -c 200 "$dir/rules.json" > "$dir/r2" && mv "$dir/r2" "$dir/rules.json"
refused "a cut-off file"
rules '[["", "A", "", "AE"]]'
words '{"Abc": "AH0"}';                    refused "a word not in capitals"
words '{"A": "AH0", "A": "EY1"}';           refused "a word twice"
words '{"A": ""}';                          refused "an empty pronunciation"
words '{"A": "\u00e9"}';                    refused "a character outside ASCII"
printf '{"words": {"A": "AH0"}} []\n' > "$dir/words.json"
refused "text after the document"

exit $failed
