#!/bin/sh
# Heap figures of the machine's Python: the free heap at the prompt for each
# RAM figure (pico, the default; due; none, no limit), then at the default
# figure the bytes taken per object kind, per built-in module import and per
# /rom module import (with the modules it imports in turn; velka and the
# demos package stay imported), each /rom import typed at a prompt of its own
# and measured at the next. The object kinds are set beside the bytes the
# same objects take in /usr/bin/python3 -S (from tracemalloc). Run by hand;
# give another build folder to measure that build.
# usage: bench/python/heap_bench.sh [BUILD_DIR]   (default: build)
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
velka="$build/velka"
romsrc="$here/../../rom/files"
[ -x "$velka" ] || { echo "no $velka; build the velka target first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/card"
cp "$here/heap/measure.py" "$work/card/heapmeasure.py"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# The prompt: the banner's free figure, and gc.mem_free() once the prompt is up.
cat > "$work/prompt.script" <<'S'
waitserial VELKA MICROPYTHON
waitfor VelkaMax
key RETURN
waitfor >>> 
type print('PROMPT FREE', __import__('gc').mem_free())
key RETURN
waitfor PROMPT FREE
screen
quit
S
printf '%-10s %12s %12s\n' ram banner_free prompt_free
for ram in pico due none; do
  figure=$ram
  [ "$ram" = none ] && figure=""   # no limit
  rm -f "$work/out.txt"
  VELKA_PYOUT="$work/out.txt" "$velka" --script "$work/prompt.script" --card "$work/card" --ram "$figure" \
    > "$work/screen.txt" 2>&1
  banner=$(grep -o '[0-9]* bytes free' "$work/screen.txt" | head -1 | cut -d' ' -f1)
  prompt=$(grep -o 'PROMPT FREE [0-9]*' "$work/out.txt" 2>/dev/null | cut -d' ' -f3)
  [ -n "$prompt" ] || prompt=$(grep -m1 -o '[A-Za-z]*Error' "$work/out.txt" 2>/dev/null)
  printf '%-10s %12s %12s\n' $ram "${banner:-?}" "${prompt:-?}"
done
echo

# The /rom modules, from the sources the image is built from.
roms=""
for f in "$romsrc"/lib/*; do
  n=$(basename "$f" .py)
  { [ -f "$f" ] && [ "${f%.py}" != "$f" ]; } || [ -f "$f/__init__.py" ] || continue
  roms="$roms $n"
done
for f in "$romsrc"/demos/*.py; do
  n=$(basename "$f" .py)
  [ "$n" = __init__ ] || roms="$roms demos.$n"
done

{
  printf 'waitserial VELKA MICROPYTHON\nwaitfor VelkaMax\nkey RETURN\nwaitfor >>> \n'
  printf "type exec(open('heapmeasure.py').read())\nkey RETURN\nwaitlong 300 HEAP KINDS END\n"
  i=0
  for n in $roms; do
    i=$((i + 1))
    printf "type rom('%s');print('DONE %d')\nkey RETURN\nwaitlong 60 DONE %d\n" "$n" $i $i
    printf "type rom_end();print('DONE E%d')\nkey RETURN\nwaitlong 60 DONE E%d\n" $i $i
  done
  printf "type print('free at end', free());print('HEAP BENCH END')\nkey RETURN\nwaitlong 60 HEAP BENCH END\nquit\n"
} > "$work/measure.script"
rm -f "$work/out.txt"
VELKA_PYOUT="$work/out.txt" "$velka" --script "$work/measure.script" --card "$work/card" > /dev/null 2>&1
if ! grep -q "^HEAP BENCH END" "$work/out.txt" 2>/dev/null; then
  echo "the measurement did not finish:" >&2
  cat "$work/out.txt" >&2
  exit 1
fi
# The object kinds beside the reference's bytes for the same objects.
/usr/bin/python3 -S "$here/heap/measure.py" | grep '^kind ' > "$work/ref.txt"
sed -n '/^HEAP BENCH$/,/^HEAP BENCH END$/p' "$work/out.txt" | grep -v -e '^HEAP' -e '^DONE' -e '^Hello from' |
  awk -v ref="$work/ref.txt" '
    BEGIN { while ((getline line < ref) > 0) { n = split(line, f, " "); r[substr(line, 6, 20)] = f[n] } }
    /^kind / { k = substr($0, 6, 20); n = split($0, f, " "); mine = f[n]
               if (!hdr++) printf "%-25s %8s %10s %6s\n", "kind", "bytes", "python3", "ratio"
               printf "%-25s %8.1f %10.1f %6.2f\n", k, mine, r[k], (r[k] > 0 ? mine / r[k] : 0); next }
    { print }'
