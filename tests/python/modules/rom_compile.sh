#!/bin/sh
# The /rom image builder compiles Python sources: a folder with .py modules
# (one in a package) and a data file is packed with `romfs_build --compile`;
# the image holds each module under its .mpy name, byte for byte what
# `pykit -c` makes, and no source; pykit mounts the image, imports the
# modules from it and reads the data file. A module that does not compile
# fails the build and leaves no image.
# usage: rom_compile.sh ROMFS_BUILD PYKIT
romfs="$1"; pykit="$2"
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src/lib/tools" "$tmp/ref"
cat > "$tmp/src/lib/greet.py" <<'PY'
# a module compiled into the image
GREETING = 'hello from a compiled module'


def shout(s):
    return s.upper() + '!'
PY
printf 'from . import helper\nVALUE = helper.twice(21)\n' > "$tmp/src/lib/tools/__init__.py"
printf 'def twice(x):\n    return 2 * x\n' > "$tmp/src/lib/tools/helper.py"
printf 'plain data\n' > "$tmp/src/readme.txt"
"$romfs" --compile "$pykit" --out "$tmp/image.bin" "$tmp/src" || { echo "romfs_build failed"; exit 1; }
"$pykit" -c "$tmp/src/lib/greet.py" "$tmp/ref/greet.mpy" || { echo "pykit -c failed"; exit 1; }
cat > "$tmp/check.py" <<PY
import os, sys, vfs
vfs.mount(vfs.VfsRom(open('$tmp/image.bin', 'rb').read()), '/r')
print(sorted(os.listdir('/r')), sorted(os.listdir('/r/lib')), sorted(os.listdir('/r/lib/tools')))
print(open('/r/lib/greet.mpy', 'rb').read() == open('$tmp/ref/greet.mpy', 'rb').read())
sys.path.insert(0, '/r/lib')
import greet, tools
print(greet.GREETING, greet.shout('hi'), tools.VALUE, greet.__file__)
print(open('/r/readme.txt').read().strip())
PY
"$pykit" "$tmp/check.py" > "$tmp/got" 2>&1
cat > "$tmp/want" <<'TXT'
['lib', 'readme.txt'] ['greet.mpy', 'tools'] ['__init__.mpy', 'helper.mpy']
True
hello from a compiled module HI! 42 /r/lib/greet.mpy
plain data
TXT
if ! cmp -s "$tmp/want" "$tmp/got"; then
  echo "the image does not serve the compiled modules:"
  diff "$tmp/want" "$tmp/got"
  exit 1
fi
printf 'def broken(:\n' > "$tmp/src/lib/bad.py"
if "$romfs" --compile "$pykit" --out "$tmp/image2.bin" "$tmp/src" 2> "$tmp/err"; then
  echo "an image was built with a module that does not compile"; exit 1
fi
grep -q "cannot compile .*bad.py" "$tmp/err" || { echo "no compile failure reported:"; cat "$tmp/err"; exit 1; }
[ ! -e "$tmp/image2.bin" ] || { echo "a failed build left an image"; exit 1; }
exit 0
