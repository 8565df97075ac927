"""Differential random testing of the kit against python3.

Each (family, seed) gives a random program (programs.py) that prints one line
per case; the program runs with pykit and with python3 and every line that
differs is reported with the case's text, both results and the program kept
for a reproducer.

  run.py PYKIT PYTHON3 [--seeds A-B] [--families int,float,...] [-j N]
         [--keep DIR] [--heap BYTES] [--cases N]

--heap is pykit's heap (16 MB: room for the big-int cases); --cases is the
number of cases a program holds (a small heap needs shorter programs: the
program is compiled on it); --keep DIR keeps each program that differed there. The test suite runs a few seeds per family;
more by hand, e.g.
  python3 tests/python/fuzz_diff/run.py build/pykit /usr/bin/python3 --seeds 1-500 -j 4
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402


def run(cmd):
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return p.returncode, p.stdout.decode('utf-8', 'replace'), p.stderr.decode('utf-8', 'replace')
    except subprocess.TimeoutExpired:
        return 'timeout', '', ''


def check(args, family, seed, keep):
    src, cases = programs.program(family, seed, args.cases)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, '%s_%d.py' % (family, seed))
        with open(path, 'w', encoding='utf-8') as f:
            f.write(src)
        want = run([args.python3, '-S', path])
        got = run([args.pykit, path, '--heap', str(args.heap)])
    problems = []
    if want[0] != 0:
        problems.append('python3 itself failed (status %s): %s' % (want[0], want[2][-500:]))
    elif got[0] != 0 or got[1] != want[1]:
        w = want[1].splitlines()
        g = got[1].splitlines()
        for i in range(max(len(w), len(g))):
            a = w[i] if i < len(w) else '<none>'
            b = g[i] if i < len(g) else '<none>'
            if a != b:
                n = int(a.split(' ', 1)[0]) if a[:1].isdigit() else None
                text = cases[n] if n is not None and n < len(cases) else '?'
                problems.append('case %s: %s\n    python3: %s\n    pykit:   %s' % (
                    n, text.replace('\n', '\n             '), a[:400], b[:400]))
                if len(problems) >= 20:
                    break
        if got[0] != 0:
            problems.append('pykit status %s: %s' % (got[0], got[2][-800:]))
    if problems and keep:
        os.makedirs(keep, exist_ok=True)
        with open(os.path.join(keep, '%s_%d.py' % (family, seed)), 'w', encoding='utf-8') as f:
            f.write(src)
    return family, seed, len(cases), problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('pykit')
    ap.add_argument('python3')
    ap.add_argument('--seeds', default='1-2')
    ap.add_argument('--families', default=','.join(programs.FAMILIES))
    ap.add_argument('--cases', type=int, default=programs.CASES)
    ap.add_argument('--heap', type=int, default=16 << 20)
    ap.add_argument('--keep', default='')
    ap.add_argument('-j', type=int, default=1)
    args = ap.parse_args()
    lo, _, hi = args.seeds.partition('-')
    seeds = range(int(lo), int(hi or lo) + 1)
    jobs = [(f, s) for f in args.families.split(',') for s in seeds]
    failed = 0
    total = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.j) as pool:
        for family, seed, n, problems in pool.map(lambda j: check(args, j[0], j[1], args.keep), jobs):
            total += n
            if problems:
                failed += 1
                print('== %s seed %d: %d difference(s)' % (family, seed, len(problems)))
                for p in problems:
                    print('  ' + p)
                sys.stdout.flush()
    print('%d programs (%d cases): %d differ' % (len(jobs), total, failed))
    print('%d passed, %d failed' % (len(jobs) - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
