# Output through a replaced sys.stdout: print() and the other writers go to
# whatever object stands there (how the text is cut into write() calls is
# the interpreter's own, so the texts are compared joined).
import sys
import io

class Recorder:
    def __init__(self): self.parts = []
    def write(self, s):
        self.parts.append(s)
        return len(s)
    def flush(self): self.parts.append('<flush>')

real = sys.stdout
rec = Recorder()
sys.stdout = rec
print('a', 1, 2.5, sep='|', end='$')
print()
print('x', 'y')
print('no flush', flush=True)
print(*[1, 2, 3], sep='')
print('', end='')
print(end='')
sys.stdout.write('direct')
sys.stdout = real
print(repr(''.join(rec.parts)))

buf = io.StringIO()
sys.stdout = buf
print('into', 'StringIO', sep=', ')
print(3 * 'ab', end='')
sys.stdout = real
print(repr(buf.getvalue()))

# print(file=...) goes to that object and leaves sys.stdout alone
rec2 = Recorder()
print('to file', 42, file=rec2)
print('sep', 'end', sep='*', end='#', file=rec2)
print(file=rec2)
print(repr(''.join(rec2.parts)))
print('file=None', file=None)

# an object without write(), or one whose write fails, raises in print
class NoWrite:
    pass
class Failing:
    def write(self, s):
        raise ValueError('full')
for target in (NoWrite(), Failing()):
    try:
        print('x', file=target)
    except Exception as e:
        print('print to', type(target).__name__, type(e).__name__)
    sys.stdout = target
    try:
        print('y')
    except Exception as e:
        err = type(e).__name__
    sys.stdout = real
    print('stdout', type(target).__name__, err)

# str() of the arguments is taken before write, and user __str__ runs once each
class Shows:
    count = 0
    def __str__(self):
        Shows.count += 1
        return 'S%d' % Shows.count
sys.stdout = rec3 = Recorder()
print(Shows(), Shows(), sep=Shows.__name__)
sys.stdout = real
print(repr(''.join(rec3.parts)))
for bad in (dict(sep=1), dict(end=2), dict(sep=None, end=None)):
    try:
        print('v', 'w', **bad)
    except TypeError:
        print('TypeError', sorted(bad))

# sys.stdout restored: help from __stdout__-free code paths keeps working
print(sys.stdout is real, hasattr(sys.stdout, 'write'))

# the error stream is its own (the runner's standard error): nothing written
# there shows among the output
import sys
print('before', sys.stderr is sys.stdout)
print('to the error stream', file=sys.stderr)
print(sys.stderr.write('written there\n'))
print('after')

# a file of the program's own gets each argument, separator and end in a
# write() of its own
class Pieces:
    def __init__(self):
        self.got = []

    def write(self, s):
        self.got.append(s)
        return len(s)

    def flush(self):
        self.got.append('flushed')


w = Pieces()
print('one', 2, [3], sep='', end='!', file=w, flush=True)
print(file=w)
print('a', 'b', sep=None, end=None, file=w)
print(w.got)
sys.stdout = w
print('x', 'y')
sys.stdout = real
print(w.got[-4:])
