#!/bin/sh
# Runs each benchmark program with pykit and with python3 in the same run and
# prints the time ratio (pykit / python3); the target is at most 1.5. Then
# prints the compiled format's size against the source of the kit's tests.
# usage: bench/python/run_bench.sh [BUILD_DIR]   (default: build)
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
pykit="$build/pykit"
[ -x "$pykit" ] || { echo "no $pykit; build the pykit target first" >&2; exit 2; }
# the interpreter itself, not a launcher script in front of it
py=$(python3 -c 'import sys; print(sys.executable)')
now() { date +%s.%N; }
status=0
printf '%-16s %10s %10s %7s\n' program pykit_s python3_s ratio
for prog in "$here"/*.py; do
  name=$(basename "$prog" .py)
  t0=$(now); "$pykit" "$prog" --heap 16777216 > /tmp/pykit_bench_$$.out 2>&1; rc1=$?; t1=$(now)
  "$py" "$prog" > /tmp/pykit_bench_$$.ref 2>&1; t2=$(now)
  if [ $rc1 -ne 0 ] || ! cmp -s /tmp/pykit_bench_$$.out /tmp/pykit_bench_$$.ref; then
    echo "$name: output differs from python3" >&2
    status=1
  fi
  awk -v n="$name" -v a="$t0" -v b="$t1" -v c="$t2" \
    'BEGIN { k = b - a; p = c - b; printf "%-16s %10.3f %10.3f %7.2f\n", n, k, p, k / p }'
done
rm -f /tmp/pykit_bench_$$.out /tmp/pykit_bench_$$.ref
# The compiled format's size against the source over the kit's test programs
# (target: at most 60 %).
echo
echo "compiled size (bytes of source, bytes compiled, percentage):"
sh "$here/../../tests/python/modules/mpy_size.sh" "$pykit" "$here"/../../tests/python/*.py | tail -1
exit $status
