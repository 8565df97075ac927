# io: StringIO and BytesIO, and files through open() (binary and text).
import io
import os
import random
import time

s = io.StringIO()
print(s.write('hello\n'), s.write('world'), s.tell(), repr(s.getvalue()))
s.seek(0)
print(repr(s.readline()), repr(s.read(3)), repr(s.read()), repr(s.read()))
s.seek(2)
s.write('XY')
print(repr(s.getvalue()), s.tell())
s.seek(0, 2)
print(s.tell())
print(list(io.StringIO('a\nb\nc')), io.StringIO('x\ny\n').readlines())
b = io.BytesIO(b'abc\ndef')
print(b.read(2), b.readline(), b.read(), b.tell())
b.seek(10)
b.write(b'!')
print(b.getvalue())
with io.BytesIO() as b2:
    b2.write(bytearray(b'12'))
    print(b2.getvalue())
print(b2.closed)
try:
    b2.read()
except ValueError:
    print('ValueError closed')
try:
    io.StringIO().write(b'x')
except TypeError:
    print('TypeError')


# each error and edge of the memory streams, with python3's texts
def attempt(label, f):
    try:
        r = repr(f())
    except Exception as e:
        r = '%s: %s' % (type(e).__name__, e)
    print(label, r)


def closed(s):
    s.close()
    return s


for mk, v in ((io.StringIO, 'ab\ncd\n'), (io.BytesIO, b'ab\ncd\n')):
    for label, f in [('read 1.5', lambda: mk(v).read(1.5)), ('readlines 2', lambda: mk(v).readlines(2)),
                     ('seek -1', lambda: mk(v).seek(-1)), ('seek 2, 1', lambda: mk(v).seek(2, 1)),
                     ('seek -2, 2', lambda: mk(v).seek(-2, 2)), ('seek -9, 2', lambda: mk(v).seek(-9, 2)),
                     ('seek 0, 3', lambda: mk(v).seek(0, 3)), ('seek 1.5', lambda: mk(v).seek(1.5)),
                     ('write past', lambda: (lambda s: (s.seek(8), s.write(v[:1]), s.getvalue()))(mk(v))),
                     ('write str/bytes', lambda: mk().write(b'x' if mk is io.StringIO else 'x')),
                     ('write int', lambda: mk().write(5)), ('read closed', lambda: closed(mk(v)).read()),
                     ('init None', lambda: mk(None).getvalue()), ('init 5', lambda: mk(5).getvalue()),
                     ('readline 1.5', lambda: mk(v).readline(1.5)),
                     ('readlines 3', lambda: mk(v).readlines(3)), ('readlines 4', lambda: mk(v).readlines(4)),
                     ('readline past end', lambda: (lambda s: (s.seek(9), s.readline(), s.tell()))(mk(v))),
                     ('empty write past end', lambda: (lambda s: (s.seek(9), s.write(v[:0]), s.getvalue()))(mk(v)))]:
        attempt('%s %s' % (mk.__name__, label), f)

# files: a private folder under /tmp, removed at the end (named by the clock
# too: the kit's random numbers repeat from run to run, and two builds' runs
# may share the machine)
d = '/tmp/pykit-io-%x-%08x' % (time.time_ns(), random.getrandbits(32))
os.mkdir(d)
name = d + '/f.txt'
with open(name, 'w') as f:
    print(f.write('line one\n'), f.write('ligne d\u00e9ux\n'), f.write('3'))
with open(name) as f:
    print(f.readline(), end='')
    print(repr(f.read()))
with open(name) as f:
    print([line for line in f])
with open(name) as f:
    # text reads count characters, not bytes
    print(repr(f.read(15)), repr(f.readline(4)), repr(f.readline(2)), f.readlines(1), repr(f.read(5)))
with open(name, 'rb') as f:
    print(f.read(4), f.tell(), f.readline(), f.seek(0), f.read(4))
    f.seek(-2, 2)
    print(f.read())
    buf = bytearray(3)
    f.seek(1)
    print(f.readinto(buf), buf)
with open(name, 'a') as f:
    f.write('\nappended')
with open(name, 'rb') as f:
    data = f.read()
print(len(data), data[-8:])
with open(name, 'wb') as f:
    f.write(b'\x00\xff')
with open(name, 'rb') as f:
    print(f.read())
for mode in ('rw', 'q'):
    try:
        open(name, mode)
    except ValueError:
        print('ValueError', mode)
try:
    open(d + '/missing.txt')
except OSError as e:
    print('OSError', e.args[0] == 2)
f = open(name)
f.close()
try:
    f.read()
except ValueError:
    print('ValueError closed file')
with open(name, 'w', encoding='utf-8', newline='') as f:
    f.write('k\u00e9y')
with open(file=name, mode='r', buffering=-1, errors='strict') as f:
    print(f.read())
try:
    open(name, 'r', colour=1)
except TypeError as e:
    print('TypeError', e)
os.remove(name)
os.rmdir(d)

# writelines and truncate
s = io.StringIO()
s.writelines(['a\n', 'b', ''])
s.writelines(x for x in 'cd')
print(repr(s.getvalue()), s.truncate(2), repr(s.getvalue()), s.tell(), s.truncate(), repr(s.getvalue()))
b = io.BytesIO(b'abcdef')
b.seek(4)
print(b.truncate(), b.getvalue(), b.truncate(1), b.getvalue(), b.tell())
for bad in (-1, 'x'):
    try:
        io.StringIO('abc').truncate(bad)
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e)
try:
    io.BytesIO().writelines([b'a', 'b'])
except TypeError as e:
    print('TypeError', e)

# writes that append gather until something reads the stream, and every
# other move (seek, tell, read, truncate, close) sees them in order
s = io.StringIO()
log = []
for i in range(6):
    log.append(s.write('ab%d\n' % i))
    if i == 2:
        log.append(s.tell())
        log.append(s.getvalue())
s.seek(2)
log.append(s.write('XY'))
log.append(s.readline())
log.append(s.write('tail'))
s.seek(0, 2)
print('end', file=s)
log.append(s.getvalue())
s.seek(0)
log.append([line for line in s])
log.append(s.readline())
s.seek(30)
log.append(s.write('!'))
log.append(repr(s.getvalue()))
s.truncate(5)
log.append(s.write('Z'))
log.append((s.tell(), s.getvalue()))
log.append(s.write(''))
class Tag(str):
    pass
log.append((s.write(Tag('tg')), s.getvalue()))
s.seek(0)
log.append((s.readline(3), s.readline(-1), s.readline(None), s.readline(), s.readline()))
s.close()
for f in (lambda: s.write('x'), lambda: s.readline(), lambda: next(s), lambda: s.tell()):
    try:
        f()
    except ValueError as e:
        log.append(str(e))
for x in log:
    print(repr(x))

b = io.BytesIO(b'ab')
b.seek(0, 2)
for chunk in (b'cd', bytearray(b'ef'), memoryview(b'gh'), b'\n12\n'):
    b.write(chunk)
b.seek(0)
print(b.readline(), list(b), b.write(b'z'), b.getvalue())
for bad in ('s', 5):
    try:
        b.write(bad)
    except TypeError as e:
        print(e)
t = io.StringIO('h\u00e9\nw\u00f6rld\nend')
print(t.readline(), list(t), t.write('+'), t.getvalue())
try:
    io.StringIO().write(b'x')
except TypeError as e:
    print(e)

# reads of every size, with writes waiting to be joined, at and past the end
for f in (io.StringIO('abcdef\nxyz'), io.StringIO('\u00e9t\u00e9 ok'), io.BytesIO(b'0123456789')):
    got = [f.read(2), f.read(0), f.read(-5), f.read(None), f.read(3), f.read()]
    f.write(f.read(0) + f.read(0)[:0] + ('++' if isinstance(f, io.StringIO) else b'++'))
    got += [f.tell(), f.read(), f.seek(1), f.read(1), f.read(2), f.seek(99), f.read(1)]
    for bad in (1.5, '2'):
        try:
            f.read(bad)
        except TypeError as e:
            got.append(str(e))
    f.close()
    try:
        f.read(1)
    except ValueError as e:
        got.append(str(e))
    print(got)

# gathered writes of any text, seeks back to the end, readlines from the
# middle, a subclass's own attributes, and the methods' argument errors
s = io.StringIO()
for w in ('h\u00e9', 'llo\n', '\u20ac\U0001f600\n', 'end'):
    s.write(w)
print(repr(s.getvalue()), s.tell(), s.seek(3), s.write('L'), s.seek(0, 2), s.seek(len(s.getvalue())))
s.write('+\n')
print(repr(s.getvalue()), s.tell(), s.seek(0), s.readline(), s.readlines(), s.readlines(), s.tell())
b = io.BytesIO(b'ab\ncd\nef')
print(b.readline(), b.readlines(0), b.tell(), b.seek(0), b.readlines(None), b.seek(8), b.write(b'!'), b.getvalue())


class Mine(io.StringIO):
    def write(self, s):
        return super().write(s.upper())


m = Mine('x')
m.seek(1)
m.write('abc\n')
m.seek(0)
print(m.getvalue(), m.readlines(), m.tell())
for label, f in [('seek()', lambda: io.StringIO().seek()), ('tell(1)', lambda: io.BytesIO().tell(1)),
                 ('getvalue(1)', lambda: io.StringIO().getvalue(1)), ('readlines("x")', lambda: io.BytesIO(b'a').readlines('x')),
                 ('seek("1")', lambda: io.BytesIO().seek('1')), ('seek(2**70)', lambda: io.BytesIO().seek(2 ** 70))]:
    attempt(label, f)

# text beyond ASCII read by lines, counts and to the end, with the position
# in characters throughout
u = io.StringIO('\u00e9a\n\u20acbc\n\U0001f600\nlast \u00fc')
got = [u.read(1), u.tell(), u.readline(), u.tell(), u.read(2), u.tell(), next(u), u.readlines(), u.tell()]
u.seek(3)
got += [u.read(4), u.tell(), u.read(100), u.tell(), u.read(), u.readline()]
u.seek(0)
got += [[line for line in u], u.tell()]
print(got)
