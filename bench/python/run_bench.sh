#!/bin/sh
# Runs each benchmark program with pykit and with Debian's python3 -S in the
# same run and prints their CPU time (user + system, best of RUNS runs, the
# two interpreters taking turns), the ratio pykit / python3 (target: at most
# 1.0) and beside it the geometric mean of the ratios so far; the geometric
# mean of them all (target: at most 0.8) ends the table. Then the heap
# size's cost: one program at a small and a large --heap (target: about
# 1.0), and the compiled format's size against the source of the kit's
# tests.
# usage: bench/python/run_bench.sh [BUILD_DIR] [RUNS]   (default: build, 5)
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
runs=${2:-5}
pykit="$build/pykit"
# The reference is the interpreter itself, never a launcher in front of it
# (a version manager's shim adds its own start-up to every run).
py=/usr/bin/python3
[ -x "$pykit" ] || { echo "no $pykit; build the pykit target first" >&2; exit 2; }
[ -x "$py" ] || { echo "no $py" >&2; exit 2; }
"$py" -S - "$pykit" "$runs" "$here"/*.py <<'PYEOF'
import math, os, sys

pykit, runs, progs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
SMALL, LARGE = 16 << 20, 256 << 20

def run(argv):
    """CPU seconds (user + system) of one run and its output."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(r)
        os.dup2(w, 1)
        os.dup2(w, 2)
        os.execv(argv[0], argv)
    os.close(w)
    out = b''
    while True:
        chunk = os.read(r, 65536)
        if not chunk:
            break
        out += chunk
    os.close(r)
    _, status, ru = os.wait4(pid, 0)
    return ru.ru_utime + ru.ru_stime, out, status

def best(cmds):
    """Best CPU time of each command over the runs, taking turns."""
    times = [[] for _ in cmds]
    outs = [None] * len(cmds)
    for _ in range(runs):
        for i, c in enumerate(cmds):
            t, out, status = run(c)
            times[i].append(t)
            if outs[i] is None:
                outs[i] = (out, status)
    return [min(t) for t in times], outs

status = 0
print('CPU time, best of %d runs (s)' % runs)
print('%-16s %10s %10s %7s %8s' % ('program', 'pykit', 'python3', 'ratio', 'geomean'))
logs = []
for prog in progs:
    name = os.path.basename(prog)[:-3]
    (tk, tp), outs = best([[pykit, prog, '--heap', str(SMALL)], [sys.executable, '-S', prog]])
    if outs[0][1] != 0 or outs[0][0] != outs[1][0]:
        print('%s: output differs from python3' % name, file=sys.stderr)
        status = 1
    ratio = tk / max(tp, 1e-6)
    logs.append(math.log(max(ratio, 1e-6)))
    gm = math.exp(sum(logs) / len(logs))
    print('%-16s %10.3f %10.3f %7.2f %8.2f' % (name, tk, tp, ratio, gm))
if logs:
    print('geometric mean of the ratios over %d programs: %.2f' % (len(logs), gm))

# A larger heap must not cost time: collections scale with what is live.
prog = [p for p in progs if p.endswith('/vectors.py')] or progs[:1]
(ts, tl), _ = best([[pykit, prog[0], '--heap', str(SMALL)], [pykit, prog[0], '--heap', str(LARGE)]])
print()
print('heap size: %s at %d MiB %.3f s, at %d MiB %.3f s, ratio %.2f'
      % (os.path.basename(prog[0]), SMALL >> 20, ts, LARGE >> 20, tl, tl / ts))
sys.exit(status)
PYEOF
status=$?
# The compiled format's size against the source over the kit's test programs
# (target: at most 60 %).
echo
echo "compiled size (bytes of source, bytes compiled, percentage):"
sh "$here/../../tests/python/modules/mpy_size.sh" "$pykit" "$here"/../../tests/python/*.py | tail -1
exit $status
