#!/bin/sh
# Size of the compiled format against the source, per program and in total:
#   mpy_size.sh RUNNER FILE.py...
# (RUNNER: pykit_modtest, or pykit once it takes -c.)
runner="$1"; shift
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
total_src=0; total_mpy=0
for f in "$@"; do
  "$runner" -c "$f" "$tmp/out.mpy" 2>/dev/null || { echo "$(basename "$f"): does not compile"; continue; }
  s=$(wc -c < "$f"); m=$(wc -c < "$tmp/out.mpy")
  total_src=$((total_src + s)); total_mpy=$((total_mpy + m))
  echo "$(basename "$f") $s $m $((100 * m / s))%"
done
[ "$total_src" -gt 0 ] && echo "total $total_src $total_mpy $((100 * total_mpy / total_src))%"
