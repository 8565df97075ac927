#!/bin/sh
# dev.sh installs what is missing: the build's and tests' packages as Debian
# recommends them, and the desk-only packages of start (the folder dialog)
# without their recommended packages. Runs a copy of dev.sh beside stand-ins for
# dpkg-query, apt-get, id and cmake, and a build/velka that only says it ran.
# usage: dev_sh_test.sh DEV_SH
dev_sh=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0

mkdir -p "$dir/repo/build" "$dir/bin"
cp "$dev_sh" "$dir/repo/dev.sh"
printf '#!/bin/sh\necho "velka ran: $*" >> "%s/log"\n' "$dir" > "$dir/repo/build/velka"
# Every package is installed but those named in $MISSING.
cat > "$dir/bin/dpkg-query" <<STUB
#!/bin/sh
for p in \$MISSING; do [ "\$p" = "\$3" ] && exit 1; done
printf 'install ok installed'
STUB
printf '#!/bin/sh\necho "apt-get $*" >> "%s/log"\n' "$dir" > "$dir/bin/apt-get"
printf '#!/bin/sh\necho 0\n' > "$dir/bin/id"
printf '#!/bin/sh\nexit 0\n' > "$dir/bin/cmake"
chmod +x "$dir/repo/dev.sh" "$dir/repo/build/velka" "$dir/bin/"*

# $1: the dev.sh command, $2: the packages missing; the log of what ran.
run() {
  rm -f "$dir/log"
  MISSING=$2 PATH="$dir/bin:$PATH" "$dir/repo/dev.sh" $1 > "$dir/out" 2>&1 || {
    echo "FAIL: dev.sh $1 with $2 missing:"; cat "$dir/out"; failed=1
  }
  touch "$dir/log"
}
has() {  # $1: what, $2: a whole line the log must hold
  grep -qxF -- "$2" "$dir/log" || { echo "FAIL: $1: no line \"$2\" in:"; cat "$dir/log"; failed=1; }
}
lacks() {  # $1: what, $2: text no line of the log may hold
  if grep -qF -- "$2" "$dir/log"; then echo "FAIL: $1: \"$2\" in:"; cat "$dir/log"; failed=1; fi
}

run start "zenity"
has "start" "apt-get install -y -qq --no-install-recommends zenity"
has "start" "velka ran: "
lacks "start" "install -y -qq zenity"

run "start --scale 2" "cmake zenity socat"
has "start, three missing" "apt-get install -y -qq cmake socat"
has "start, three missing" "apt-get install -y -qq --no-install-recommends zenity"
has "start, three missing" "velka ran: --scale 2"

run build "zenity xvfb"
has "build" "apt-get install -y -qq xvfb"
lacks "build" "zenity"

run start ""
lacks "nothing missing" "apt-get"

exit $failed
