#!/bin/bash
# Appending in a loop must take linear time: `s += piece` on a str and
# `b += piece` on a bytearray, in a function and at module level. Each case
# makes 3 200 000 appends in all, as rounds of N appends to a fresh object
# (N = 50 000 and N = 400 000), so the CPU time per append shows whether an
# append costs more as the object grows: the growth column is the time per
# append at N = 400 000 over that at N = 50 000 (target: at most 2). The
# same programs run with python3 -S for the ratio column (pykit / python3).
# python3 copies a module-level str on every append, so at N = 400 000 it
# makes only one round of that case (still about a minute).
# usage: bench/python/append_growth.sh [BUILD_DIR]   (default: build)
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
pykit="$build/pykit"
py=/usr/bin/python3
[ -x "$pykit" ] || { echo "no $pykit; build the pykit target first" >&2; exit 2; }
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
TOTAL=3200000

# program KIND N ROUNDS: the text of one case
program() {
  local init piece
  case $1 in
    str*) init="''"; piece="'x'" ;;
    bytes*) init="bytearray()"; piece="b'x'" ;;
  esac
  case $1 in
    *function)
      printf 'def run():\n    acc = %s\n    for r in range(%d):\n        acc = %s\n        for i in range(%d):\n            acc += %s\n    return len(acc)\nprint(run())\n' \
        "$init" "$3" "$init" "$2" "$piece" ;;
    *module)
      printf 'acc = %s\nfor r in range(%d):\n    acc = %s\n    for i in range(%d):\n        acc += %s\nprint(len(acc))\n' \
        "$init" "$3" "$init" "$2" "$piece" ;;
  esac
}

# cpu_seconds CMD...: user + system time of a run
cpu_seconds() {
  { TIMEFORMAT='%3U %3S'; time "$@" > /dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }'
}

status=0
printf '%-18s %8s %14s %14s %7s %8s\n' case N pykit_us/app py3_us/app ratio growth
for kind in str_function str_module bytes_function bytes_module; do
  program "$kind" 0 0 > "$tmp/empty.py"
  k0=$(cpu_seconds "$pykit" "$tmp/empty.py" --heap 16777216)
  p0=$(cpu_seconds "$py" -S "$tmp/empty.py")
  first=""
  for n in 50000 400000; do
    program "$kind" "$n" $((TOTAL / n)) > "$tmp/case.py"
    pt=$TOTAL
    if [ "$kind" = str_module ] && [ "$n" -gt 100000 ]; then pt=$n; fi
    program "$kind" "$n" $((pt / n)) > "$tmp/ref.py"
    if [ "$("$pykit" "$tmp/ref.py" --heap 16777216 2>&1)" != "$n" ]; then
      echo "$kind $n: pykit did not make a result of $n" >&2
      status=1
    fi
    k=$(cpu_seconds "$pykit" "$tmp/case.py" --heap 16777216)
    p=$(cpu_seconds "$py" -S "$tmp/ref.py")
    read -r ku pu <<< "$(awk -v k="$k" -v k0="$k0" -v p="$p" -v p0="$p0" -v t=$TOTAL -v pt=$pt \
      'BEGIN { a = (k - k0) * 1e6 / t; b = (p - p0) * 1e6 / pt; if (a < 0.0001) a = 0.0001; if (b < 0.0001) b = 0.0001; print a, b }')"
    growth="-"
    if [ -n "$first" ]; then
      growth=$(awk -v a="$ku" -v b="$first" 'BEGIN { printf "%.2f", a / b }')
      awk -v g="$growth" 'BEGIN { exit !(g > 2) }' && status=1
    fi
    first=${first:-$ku}
    awk -v c="$kind" -v n="$n" -v a="$ku" -v b="$pu" -v g="$growth" \
      'BEGIN { printf "%-18s %8d %14.4f %14.4f %7.2f %8s\n", c, n, a, b, a / b, g }'
  done
done
exit $status
