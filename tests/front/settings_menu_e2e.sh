#!/bin/bash
# The F12 settings menu under a real X server (run through xvfb-run), driven by
# real key events from xdotool: SAVE writes velka.ini, Esc changes nothing,
# the folder chosen through VELKA_PICK_FOLDER and APPLY restart the program on
# that folder, and LOAD then APPLY restart it with the saved settings. Each
# restart opens the window where the one before it stood (moved by hand),
# fitted to the display at the new window size.
# Usage: settings_menu_e2e.sh VELKA X_WINDOW_GONE
set -u
velka=$1
window_gone=$2
work=$(mktemp -d)
pid=""
. "$(dirname "$(readlink -f "$0")")/x_windows.sh"
trap 'kill $pid $watcher 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data
mkdir -p "$HOME" "$XDG_DATA_HOME" "$work/card" "$work/card2"
export SDL_AUDIODRIVER=dummy
export VELKA_PICK_FOLDER=$work/card2
ini=$XDG_DATA_HOME/Velka/Emulator/velka.ini

fail() { echo "FAIL: $*"; grep -v '^[CA] ' "$work/err" 2>/dev/null | head -20; exit 1; }

# Windows are waited for up to 3 min: a sanitizer build on a busy machine
# starts slowly.
wait_window=1800

# Keys to the window, a little apart.
keys() {
  xdotool windowfocus --sync "$win"
  for k in "$@"; do
    xdotool key "$k"
    sleep 0.15
  done
  sleep 0.5
}

# Whether the program's options hold the words $1 (as whole words).
has() { case " $(options) " in *" $1 "*) return 0 ;; esac; return 1; }

size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
place() { xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x "," y}'; }

"$velka" --card "$work/card" < /dev/null > "$work/out" 2> "$work/err" &
pid=$!
win=$(new_window none $wait_window) || fail "no window"
img=$(image)
sleep 2
# Away from where the system put it (the middle of the display).
xdotool windowmove --sync "$win" 240 160
[ "$(place "$win")" = "240,160" ] || fail "the window did not move: $(place "$win")"

# SAVE: Window size one up, then the SAVE button.
keys F12 Down Down Right Up Up Up Right Return
# A loaded machine may take its time over the keys.
for _ in $(seq 600); do
  [ -f "$ini" ] && break
  sleep 0.1
done
[ -f "$ini" ] || fail "SAVE wrote no $ini"
grep -qx 'scale=4' "$ini" || fail "velka.ini lacks scale=4: $(cat "$ini")"
grep -qx 'position=240,160' "$ini" || fail "velka.ini lacks the window's place: $(cat "$ini")"
grep -qx "card=$work/card" "$ini" || fail "velka.ini lacks the card folder: $(cat "$ini")"
saved=$(cat "$ini")

# Esc closes, changing nothing: the card out, then Esc; the program runs on.
keys Escape F12 Right Escape
sleep 1
[ "$(image)" = "$img" ] || fail "Esc restarted the program"
[ "$(cat "$ini")" = "$saved" ] || fail "Esc changed velka.ini"

# The folder row takes VELKA_PICK_FOLDER; APPLY restarts on it, at the scale
# in force (3), not the one saved.
watch_window "$win" || fail "cannot watch the window"
keys F12 Down Return Up Up Return
win=$(new_window "$img" $wait_window) || fail "APPLY did not restart"
img=$(image)
has "--card $work/card2" && has "--scale 3" || fail "APPLY restarted with: $(options)"
[ "$(size "$win")" = "1200x720" ] || fail "window is $(size "$win") after APPLY"
has "--position 240,160" || fail "APPLY restarted with: $(options)"
[ "$(place "$win")" = "240,160" ] || fail "window is at $(place "$win") after APPLY"

# LOAD reads velka.ini over the defaults with no RAM figure (the file, without
# its ram line, names none); APPLY restarts with it.
sed -i '/^ram=/d' "$ini"
sleep 2
watch_window "$win" || fail "cannot watch the window"
keys F12 Up Right Right Return Left Left Return
win=$(new_window "$img" $wait_window) || fail "LOAD and APPLY did not restart"
has "--card $work/card" && has "--scale 4" || fail "LOAD, APPLY restarted with: $(options)"
has "--ram" && fail "LOAD kept a RAM figure: $(options)"
[ "$(size "$win")" = "1600x960" ] || fail "window is $(size "$win") after LOAD"
# Saved at 240,160; 960 rows from row 160 would pass the display's 1080.
has "--position 240,160" || fail "LOAD, APPLY restarted with: $(options)"
[ "$(place "$win")" = "240,120" ] || fail "window is at $(place "$win") after LOAD"
echo "PASS"
