#!/bin/sh
# Runs each case of a cases file with pykit and with python3 and compares
# what a user sees at the end of a failed run: the last line standing on
# standard error (the exception's type and text, with the "Did you mean"
# python3's traceback adds) and the exit status.
# A case is the text from a line "#= LABEL" to the next such line.
# usage: last_lines.sh PYKIT PYTHON3 CASES
pykit="$1"; python="$2"; cases="$3"
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
awk -v dir="$tmp" '/^#= /{n++; f=sprintf("%s/case%03d.py", dir, n); print substr($0, 4) > (dir "/label" n); next}
                   n {print > f}' "$cases"
status=0
n=1
while [ -f "$tmp/label$n" ]; do
  f=$(printf '%s/case%03d.py' "$tmp" "$n")
  (cd "$tmp" && "$python" "$f" > /dev/null 2> want.err < /dev/null; echo "exit $?" > want; tail -n 1 want.err >> want)
  (cd "$tmp" && "$pykit" "$f" > /dev/null 2> got.err < /dev/null; echo "exit $?" > got; tail -n 1 got.err >> got)
  if ! cmp -s "$tmp/want" "$tmp/got"; then
    echo "case '$(cat "$tmp/label$n")': python3 gives"
    cat "$tmp/want"
    echo "pykit gives"
    cat "$tmp/got"
    status=1
  fi
  n=$((n + 1))
done
echo "$((n - 1)) cases run"
exit $status
