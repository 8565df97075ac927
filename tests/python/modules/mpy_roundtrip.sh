#!/bin/sh
# The compiled format round trip: a module compiled with `-c` and imported as
# .mpy behaves as its source does under python3; foreign, damaged and
# truncated .mpy files are refused with ImportError.
# usage: mpy_roundtrip.sh RUNNER PYTHON3 FIXTURE_DIR
runner="$1"; python="$2"; dir="$3"
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/src" "$tmp/bin"
cp "$dir/cmod.py" "$dir/driver.py" "$tmp/src/"
cp "$dir/driver.py" "$tmp/bin/"
printf 'M\006\000\037some other format' > "$tmp/bin/foreign.mpy"
printf '\326VK\001\377\377\377\377' > "$tmp/bin/damaged.mpy"
(cd "$tmp/src" && "$python" driver.py > "$tmp/want" 2>&1)
"$runner" -c "$tmp/src/cmod.py" "$tmp/bin/cmod.mpy" || { echo "compiling failed"; exit 1; }
size=$(wc -c < "$tmp/bin/cmod.mpy")
head -c $((size / 2)) "$tmp/bin/cmod.mpy" > "$tmp/bin/truncated.mpy"
(cd "$tmp/bin" && "$runner" driver.py > "$tmp/got" 2>&1)
if ! cmp -s "$tmp/want" "$tmp/got"; then
  echo "the compiled module differs from its source:"
  diff "$tmp/want" "$tmp/got" | head -40
  exit 1
fi
# a syntax error is reported and leaves no output file
printf 'def broken(:\n' > "$tmp/bad.py"
if "$runner" -c "$tmp/bad.py" "$tmp/bad.mpy" 2> "$tmp/err"; then
  echo "compiling a syntax error succeeded"; exit 1
fi
grep -q SyntaxError "$tmp/err" || { echo "no SyntaxError reported:"; cat "$tmp/err"; exit 1; }
[ ! -e "$tmp/bad.mpy" ] || { echo "a failed compile left an output file"; exit 1; }
exit 0
