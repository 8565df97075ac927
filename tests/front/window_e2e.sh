#!/bin/bash
# End to end under a real X server (run through xvfb-run): the window opens at
# scale 3, real key events from xdotool travel host key -> key-event worker ->
# matrix -> firmware scanner (the reset chord restarts the machine), F3
# restarts with the same options, the window pauses the machine in the
# background, frame statistics are printed, and closing the window ends the process
# with status 0 at once.
# Usage: window_e2e.sh VELKA X_CLOSE_WINDOW X_WINDOW_GONE
set -u
velka=$1
close_window=$2
window_gone=$3
work=$(mktemp -d)
pid=""
other_pid=""
. "$(dirname "$(readlink -f "$0")")/x_windows.sh"
trap 'kill $pid $other_pid $watcher 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data
mkdir -p "$HOME" "$XDG_DATA_HOME" "$work/card"
export SDL_AUDIODRIVER=dummy
# Under ThreadSanitizer, leave out what the GL driver does among its own threads.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$(dirname "$(readlink -f "$0")")/tsan.supp"

fail() { echo "FAIL: $*"; cat "$work/err" 2>/dev/null | grep -v '^[CA] ' | head -20; exit 1; }

VELKA_FRAME_STATS=1 "$velka" --card "$work/card" < /dev/null > "$work/out" 2> "$work/err" &
pid=$!

# A loaded machine starts X clients slowly: windows are waited for up to 60 s.
win=$(new_window none 600) || fail "no window"
img=$(image)
size=$(xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = "1200x720" ] || fail "window is $size, not 1200x720"

# The reset chord SHIFT+AC+SPACE+RETURN: ALT is AC, and SHIFT reaches the
# matrix with a shifted letter. Scanning starts a few seconds after start-up
# (later still on a slow or instrumented build), so the chord is tried again
# until the machine restarts: the program is loaded anew within 5 s of a
# chord that reached a scanning machine.
watch_window "$win" || fail "cannot watch the window"
for _ in $(seq 12); do
  sleep 2
  xdotool windowfocus --sync "$win"
  xdotool keydown alt space Return shift+a
  sleep 0.5
  xdotool keyup a shift Return space alt
  for _ in $(seq 50); do
    [ "$(image)" != "$img" ] && break 2
    sleep 0.1
  done
done
[ "$(image)" != "$img" ] || fail "the reset chord did not restart the machine"
kill -0 "$pid" 2>/dev/null || fail "the process ended on restart"
win2=$(new_window "$img" 600) || fail "no window after the reset chord"
img=$(image)
first=$(options)
case " $first " in
  *" --card $work/card "*) ;;
  *) fail "restart lost the card folder: $first" ;;
esac
case " $first " in
  *" --scale 3 "*) ;;
  *) fail "restart lost the scale: $first" ;;
esac

# F3 restarts with the same options.
sleep 1
watch_window "$win2" || fail "cannot watch the window"
xdotool windowfocus --sync "$win2"
xdotool key F3
win3=$(new_window "$img" 600) || fail "F3 did not restart"
second=$(options)
[ "$first" = "$second" ] || fail "F3 changed the options: '$first' -> '$second'"

# In the background (another window has the focus) the machine pauses, and
# the title says so; back in front it runs again.
mkdir -p "$work/card2"
"$velka" --card "$work/card2" < /dev/null > /dev/null 2>&1 &
other_pid=$!
other=""
for _ in $(seq 600); do
  other=$(xdotool search --onlyvisible --name '^Zorbel$' 2>/dev/null | grep -vx "$win3" | head -1)
  [ -n "$other" ] && break
  sleep 0.1
done
[ -n "$other" ] || fail "no second window"
xdotool windowfocus --sync "$other"
title=""
for _ in $(seq 300); do
  title=$(xdotool getwindowname "$win3")
  [ "$title" = "Zorbel (paused)" ] && break
  sleep 0.1
done
[ "$title" = "Zorbel (paused)" ] || fail "title in the background: '$title'"
xdotool windowfocus --sync "$win3"
for _ in $(seq 300); do
  title=$(xdotool getwindowname "$win3")
  [ "$title" = "Zorbel" ] && break
  sleep 0.1
done
[ "$title" = "Zorbel" ] || fail "title back in front: '$title'"
kill "$other_pid"

# Frame statistics every 5 s (of the program started last, which may be young).
stats=""
for _ in $(seq 150); do
  grep -Eq '^frames per refresh: 0:[0-9]+ 1:[0-9]+ 2:[0-9]+ 3\+:[0-9]+, refresh [0-9]+\.[0-9]{2} ms, late [0-9]+, longest [0-9]+\.[0-9] ms, pattern [0-9]{24}$' "$work/err" &&
    { stats=yes; break; }
  sleep 0.1
done
[ -n "$stats" ] || fail "no frame statistics line"

# Closing the window ends the process with status 0 at once.
sleep 1
"$close_window" "$win3" || fail "could not ask the window to close"
for _ in $(seq 20); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running 2 s after the window was closed"
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "exit status $status after closing the window"
echo "PASS"
