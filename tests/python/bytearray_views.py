# bytearray slice assignment and deletion (plain and extended slices), += and
# *= changing the object itself, and memoryviews of bytes and of arrays with
# the array's item size, format and value range.
from array import array


def setit(o, k, v):
    o[k] = v


def delit(o, k):
    del o[k]


def attempt(f):
    try:
        return f()
    except (ValueError, TypeError, IndexError) as e:
        return '%s: %s' % (type(e).__name__, e)


base = b'abcdefgh'
for sl in (slice(None, None, 2), slice(None, None, -1), slice(1, 1), slice(0, 2), slice(6, 2, -2), slice(5, 100),
           slice(4, 2), slice(-3, None), slice(1, 7, 3), slice(None, None, 9), slice(-100, 2)):
    for value in (b'', b'XY', b'123', bytearray(b'Q'), memoryview(b'mm'), [65, 66, 67], (0,), range(3), 'ab', 5,
                  [1, 300]):
        c = bytearray(base)
        r = attempt(lambda: setit(c, sl, value))
        print(sl, repr(value)[:14], c if r is None else r)
    c = bytearray(base)
    del c[sl]
    print('del', sl, c)
c = bytearray(b'abcdef')
c[::2] = c[1::2]
print(c)
c = bytearray(b'abc')
c[1:] = c
print(c, attempt(lambda: setit(c, 0, 256)), attempt(lambda: setit(c, 9, 1)))

# += and *= change the bytearray a second name sees
c = bytearray(b'ab')
d = c
c *= 3
c += b'x'
c += bytearray(b'y')
c += memoryview(b'z')
print(c, d, c is d)
c *= 0
print(c, d, c is d)
for bad in ('a', [1], 3, None):
    try:
        d += bad
    except TypeError as e:
        print(e)
print(attempt(lambda: b'a' + 'b'), attempt(lambda: bytearray(b'a') + 'b'), bytes(2) + bytearray(b'z'))
x = bytearray()
y = x
for i in range(3000):
    x += bytes([i % 256])
print(len(y), y is x, y[-3:], sum(y))
# nothing added to a bytearray that has never held a byte
e = bytearray()
e += b''
e.extend(b'')


class Buf(bytearray):
    pass


print(e, len(e), Buf(), Buf(b'q'))

# memoryview of bytes and bytearray: bytes as ints
mb = memoryview(bytearray(b'abcd'))
print(len(mb), mb.format, mb.itemsize, mb.nbytes, mb.readonly, mb[0], mb[-1], list(mb), mb[1:3].tobytes())
mb[0] = 65
mb[1:3] = b'ZZ'
print(mb.tobytes(), bytes(mb[::2]), list(mb[::-1]))
for f in (lambda: setit(mb, 0, 256), lambda: setit(mb, 0, b'a'), lambda: setit(mb, slice(0, 2), b'xyz'),
          lambda: delit(mb, 0), lambda: setit(memoryview(b'xy'), 0, 1), lambda: mb[4]):
    print(attempt(f))
ro = memoryview(b'xyz')
print(ro.readonly, ro[1], ro[1:].tobytes())

# memoryview of an array: its item size, format and range
cases = [('H', [0, 1, 65535, 7], [70000, -1, 1.5]), ('h', [-32768, 5, 32767], [32768]), ('b', [-1, 2], [200]),
         ('B', [255, 0], [256]), ('i', [-2 ** 31, 2 ** 31 - 1], [2 ** 31]), ('I', [2 ** 32 - 1], [-1, 2 ** 32]),
         ('l', [-2 ** 63, 2 ** 63 - 1], [2 ** 63]), ('L', [2 ** 64 - 1, 0], [2 ** 64, -1]), ('q', [-5], [2 ** 63]),
         ('Q', [2 ** 64 - 1], [-1]), ('f', [1.5, -0.25], ['x', 1e300]), ('d', [1e300, -2.5], [None])]
for tc, vals, bad in cases:
    a = array(tc, vals)
    m = memoryview(a)
    print(tc, len(m), m.itemsize, m.format, m.nbytes, list(m), m[0], m[-1], a.itemsize, len(a))
    m[0] = vals[-1]
    m[-1] = 1 if tc not in 'fd' else 1.0
    print(a, list(m[1:]), len(m[1:]), m[1:].nbytes, bytes(m[:1]) == bytes(a)[:a.itemsize])
    print([attempt(lambda: setit(m, 0, v)) for v in bad])
a = array('H', [0] * 4)
m = memoryview(a)
m[1] = 513
print(len(m), a, m[1], bytes(m), m.tobytes(), list(m[::2]), attempt(lambda: m[4]), attempt(lambda: setit(m, -5, 1)))
m[2:4] = memoryview(array('H', [9, 8]))
print(a, attempt(lambda: setit(m, slice(0, 2), b'abcd')), attempt(lambda: setit(m, slice(0, 1), m[0:2])))
print(memoryview(array('f', [1]))[0] == 1.0, sum(memoryview(array('i', [1, 2, 3]))))
# views compare by their items; an array repeats as an array
h = array('h', [1, -2])
print(memoryview(b'ab') == b'ab', memoryview(bytearray(b'ab')) != b'ax', memoryview(h) == memoryview(array('h', [1, -2])),
      memoryview(h) == memoryview(array('i', [1, -2])), memoryview(h) == memoryview(array('i', [1, 2])),
      memoryview(h) == bytes(h), memoryview(b'') == b'', h * 2, 2 * h, h * 0)
h *= 2
print(h, len(h))

# deleting slices of every step from a bytearray
r = []
for sl in [slice(1, 10, 3), slice(None, None, -2), slice(None), slice(5, 2), slice(0, 1), slice(-3, None),
           slice(2, 20, 1), slice(None, None, 5), slice(19, 0, -4), slice(3, 4, 7)]:
    b = bytearray(range(20))
    del b[sl]
    r.append(bytes(b).hex())
print(r)
