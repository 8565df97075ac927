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
# The text rows of the console's last screen dump.
last_dump() {
  python3 -c 'import sys
rows = []
for l in open(sys.argv[1], encoding="latin-1"):
    if l.startswith("SCREEN"): rows = []
    elif l.startswith("C "): rows.append(bytes.fromhex(l[2:].strip()).decode("latin-1"))
print("\n".join(rows))' "$work/err"
}

# Asks for the screen dump until its rows hold a line matching $1, for up to
# 60 s: on a loaded host the prompt and the answer take their time. Only the
# Python prompt answers "!dump"; elsewhere the line is dropped and asked again.
screen=""
screen_shows() {
  local until=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$until" ]; do
    local before
    before=$(grep -c '^END' "$work/err")
    echo '!dump' >&3
    for _ in $(seq 20); do
      [ "$(grep -c '^END' "$work/err")" -gt "$before" ] && break
      sleep 0.05
    done
    screen=$(last_dump)
    grep -q -- "$1" <<< "$screen" && return 0
    sleep 0.5
  done
  return 1
}

wait_err '^VELKA MICROPYTHON' || fail "no boot greeting"
sleep 1
xdotool windowfocus --sync "$win"
xdotool key Return
screen_shows '^>>> ' || { echo "$screen"; fail "no Python prompt"; }
xdotool type --delay 60 'print(6*7)'
xdotool key Return
screen_shows '^42 ' || { echo "$screen"; fail "the statement's answer is not on the screen"; }
echo "$screen"
grep -q '>>> print(6\*7)' <<< "$screen" || fail "the typed statement is not on the screen"
echo "PASS"
