#!/bin/sh
# The cost of raising and catching each exception programs use as control
# flow (raise/raise_costs.py), pykit against Debian's python3 -S in the same
# run: seconds of the best of three rounds and the ratio pykit / python3.
# usage: bench/python/raise_bench.sh [BUILD_DIR]   (default: build)
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
prog="$here/raise/raise_costs.py"
[ -x "$build/pykit" ] || { echo "no $build/pykit; build the pykit target first" >&2; exit 2; }
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
"$build/pykit" "$prog" > "$tmp/kit" || exit 1
/usr/bin/python3 -S "$prog" > "$tmp/py" || exit 1
echo "case            pykit  python3  ratio"
paste "$tmp/kit" "$tmp/py" | awk '{printf "%-14s %7.4f %8.4f %6.2f\n", $1, $3, $6, $3 / $6}'
