#!/bin/sh
# Runs one test program with pykit and compares its output and exit status
# with python3's for the same file, or with FILE.expected when that exists
# (behaviour that differs from python3 on purpose).
# A first line "# pykit: ARGS" passes ARGS to pykit (e.g. a small heap).
# usage: run_compare.sh PYKIT PYTHON3 FILE
pykit="$1"; python="$2"; file="$3"
args=$(sed -n '1s/^# pykit: //p' "$file")
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
cd "$(dirname "$file")" || exit 2
"$pykit" "$file" $args > "$tmp/got" 2> "$tmp/got.err"
echo "exit $?" >> "$tmp/got"
if [ -f "$file.expected" ]; then
  cp "$file.expected" "$tmp/want"
else
  "$python" "$file" > "$tmp/want" 2> "$tmp/want.err"
  echo "exit $?" >> "$tmp/want"
fi
if ! cmp -s "$tmp/want" "$tmp/got"; then
  echo "output differs from the reference for $file:"
  diff "$tmp/want" "$tmp/got" | head -40
  echo "--- pykit stderr:"
  head -20 "$tmp/got.err"
  exit 1
fi
exit 0
