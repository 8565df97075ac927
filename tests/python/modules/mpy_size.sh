#!/bin/sh
# Size of the compiled format against the source, per program and in total:
#   mpy_size.sh PYKIT FILE.py...
pykit="$1"; shift
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
total_src=0; total_mpy=0
for f in "$@"; do
  "$pykit" -c "$f" "$tmp/out.mpy" 2>/dev/null || { echo "$(basename "$f"): does not compile"; continue; }
  s=$(wc -c < "$f"); m=$(wc -c < "$tmp/out.mpy")
  total_src=$((total_src + s)); total_mpy=$((total_mpy + m))
  echo "$(basename "$f") $s $m $((100 * m / s))%"
done
[ "$total_src" -gt 0 ] && awk -v s="$total_src" -v m="$total_mpy" 'BEGIN { printf "total %d %d %.1f%%\n", s, m, 100 * m / s }'
