#!/bin/sh
# Runs one test program with pykit and compares its output and exit status
# with python3's for the same file, or with FILE.expected when that exists
# (behaviour that differs from python3 on purpose).
# Each line "# pykit: ARGS" at the top of the file passes ARGS to pykit
# (e.g. a small heap); with several such lines the program runs once for
# each, every run compared with the same reference.
# A line "# host memory: BYTES" among them runs both interpreters with that
# much address space at most, so a program that would take the host's memory
# fails instead of swapping (pykit not under a sanitizer, whose shadow memory
# needs far more address space: VELKA_NO_MEMORY_LIMIT is set there).
# usage: run_compare.sh PYKIT PYTHON3 FILE
pykit="$1"; python="$2"; file="$3"
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
cd "$(dirname "$file")" || exit 2
limit=$(sed -n '/^#/!q; s/^# host memory: //p' "$file" | head -1)
limited() {
  if [ -n "$limit" ]; then
    prlimit --as="$limit" -- "$@"
  else
    "$@"
  fi
}
run() {
  if [ -n "$VELKA_NO_MEMORY_LIMIT" ]; then
    "$@"
  else
    limited "$@"
  fi
}
if [ -f "$file.expected" ]; then
  cp "$file.expected" "$tmp/want"
else
  limited "$python" "$file" > "$tmp/want" 2> "$tmp/want.err"
  echo "exit $?" >> "$tmp/want"
fi
# the leading comment lines that name pykit arguments; none: one plain run
sed -n '/^#/!q; s/^# pykit: //p' "$file" > "$tmp/runs"
[ -s "$tmp/runs" ] || echo "" > "$tmp/runs"
status=0
while IFS= read -r args; do
  run "$pykit" "$file" $args > "$tmp/got" 2> "$tmp/got.err"
  echo "exit $?" >> "$tmp/got"
  if ! cmp -s "$tmp/want" "$tmp/got"; then
    echo "output differs from the reference for $file${args:+ (pykit $args)}:"
    diff "$tmp/want" "$tmp/got" | head -40
    echo "--- pykit stderr:"
    head -20 "$tmp/got.err"
    status=1
  fi
done < "$tmp/runs"
exit $status
