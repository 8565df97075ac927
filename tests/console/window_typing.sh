#!/bin/bash
# Keys typed on the host keyboard into the real window (X server from xvfb-run,
# keys from xdotool) reach the machine's key ring: RETURN picks Python on the
# main menu, a typed statement runs, and the console's screen dump shows both.
# Usage: window_typing.sh VELKA
set -u
velka=$1
work=$(mktemp -d)
pid=""
trap 'exec 3>&-; kill $pid 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data SDL_AUDIODRIVER=dummy
mkdir -p "$HOME" "$XDG_DATA_HOME" "$work/card"
mkfifo "$work/in"

fail() { echo "FAIL: $*"; grep -v '^[CAST] \|^[PBR] ' "$work/err" 2>/dev/null | tail -20; exit 1; }

# Waits up to 60 s for a line of standard error that matches $1.
wait_err() {
  for _ in $(seq 600); do
    grep -q -- "$1" "$work/err" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

"$velka" --console --background run --card "$work/card" < "$work/in" > /dev/null 2> "$work/err" &
pid=$!
exec 3> "$work/in"

win=""
for _ in $(seq 600); do
  win=$(xdotool search --onlyvisible --name '^Zorbel$' 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window"
wait_err '^VELKA MICROPYTHON' || fail "no boot greeting"
sleep 1
xdotool windowfocus --sync "$win"
xdotool key Return
sleep 3
xdotool type --delay 60 'print(6*7)'
xdotool key Return
sleep 2
echo '!dump' >&3
wait_err '^END' || fail "no screen dump"
screen=$(python3 -c 'import sys
for l in open(sys.argv[1], encoding="latin-1"):
    if l.startswith("C "): print(bytes.fromhex(l[2:].strip()).decode("latin-1"))' "$work/err")
echo "$screen"
grep -q '>>> print(6\*7)' <<< "$screen" || fail "the typed statement is not on the screen"
grep -q '^42 ' <<< "$screen" || fail "the statement's answer is not on the screen"
echo "PASS"
