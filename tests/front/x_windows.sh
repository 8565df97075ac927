# The program and its window across restarts, for the tests run under
# xvfb-run (sourced). Needs $velka, $pid (the program's process), $work (a
# scratch folder) and $window_gone (the x_window_gone helper).

# Where the program is loaded: a restart is an exec in the same process, and
# each exec loads it at a new random address.
# The program's own first mapping (a sanitizer's shadow memory lies below it,
# at the same place in every image, so it is looked up by the file's path).
exe=$(readlink -f "$velka")
image() { awk -v exe="$exe" '$6 == exe {print $1; exit}' "/proc/$pid/maps" 2>/dev/null; }

options() { tr '\0' ' ' < "/proc/$pid/cmdline" | cut -d' ' -f2-; }

# Watches window $1 until the X server destroys it; called before whatever
# restarts the program. Right after a restart the old window may still be
# listed (a loaded X server is slow to drop it), and the server may give the
# new window the old one's id before any poll sees the old one gone: only
# the server's own notice tells the two apart.
watcher=""
watch_window() {
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null
  "$window_gone" "$1" > "$work/gone" 2>&1 &
  watcher=$!
  for _ in $(seq 600); do
    grep -qx watching "$work/gone" && return 0
    sleep 0.1
  done
  return 1
}

# The visible Zorbel window of a program other than image $1 (none: any),
# once the window watched is gone, within $2 tenths of a second.
new_window() {
  local old=$1 id
  for _ in $(seq "$2"); do
    if [ "$(image)" != "$old" ] && { [ -z "$watcher" ] || grep -qx gone "$work/gone"; }; then
      id=$(xdotool search --onlyvisible --name '^Zorbel$' 2>/dev/null | head -1)
      if [ -n "$id" ]; then echo "$id"; return 0; fi
    fi
    sleep 0.1
  done
  return 1
}
