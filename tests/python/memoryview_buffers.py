# memoryview over every array typecode and over bytes and bytearray, in
# every operation: items, slices, slice assignment from each kind of
# buffer, comparison, release; each outcome or error as python3 gives it.
from array import array

TYPECODES = 'bBhHiIlLqQfd'


def values(tc):
    if tc in 'fd':
        return [0.5, -2.0, 3.25, 1e10 if tc == 'd' else 1024.0]
    if tc in 'bhilq':
        return [1, -2, 3, -4]
    return [1, 2, 3, 250]


def sources():
    # (name, maker of a fresh buffer)
    out = [('bytes', lambda: bytes([1, 2, 3, 4])), ('bytearray', lambda: bytearray([1, 2, 3, 4]))]
    for tc in TYPECODES:
        out.append(('array ' + tc, lambda tc=tc: array(tc, values(tc))))
    return out


def attempt(what, f):
    try:
        r = f()
    except Exception as e:
        print('  ', what, type(e).__name__, e)
        return
    print('  ', what, r)


for name, make in sources():
    print(name)
    m = memoryview(make())
    attempt('attrs', lambda: (len(m), m.itemsize, m.format, m.nbytes, m.readonly))
    attempt('items', lambda: (m[0], m[-1], m.tolist(), list(m)))
    attempt('index 4', lambda: m[4])
    attempt('index -5', lambda: m[-5])
    attempt('slices', lambda: (m[1:3].tolist(), m[::2].tolist(), m[::-1].tolist(), m[3:1].tolist(), len(m[1:])))
    attempt('slice attrs', lambda: (m[1:3].format, m[1:3].itemsize, m[1:3].nbytes))
    attempt('bytes', lambda: (bytes(m), m.tobytes(), m.hex()))
    attempt('eq own', lambda: (m == make(), m == memoryview(make()), m != make(), m == m))
    attempt('eq other', lambda: (m == bytes(m), m == m.tolist(), m == 5, m[:2] == m[2:]))
    # item assignment: a value of the format, one out of range, one of another type
    big = 1 << 70
    for v in (7, -1, 300, big, 2.5, 'x', b'x', True):
        def store(v=v):
            w = memoryview(make())
            w[1] = v
            return w.tolist()
        attempt('set [1] = %r' % (v,), store)
    # slice assignment from every kind of buffer, of two items' size
    for src_name, src_make in sources() + [('list', lambda: [5, 6]), ('str', lambda: 'ab')]:
        def assign(src_make=src_make):
            w = memoryview(make())
            src = src_make()
            if not isinstance(src, (list, str)):
                src = memoryview(src)[:2] if isinstance(src, array) else src[:2]
            w[1:3] = src
            return w.tolist()
        attempt('set [1:3] = ' + src_name, assign)
    # the same format, as an array, a view and a strided view; wrong lengths
    def same(kind):
        w = memoryview(make())
        full = make()
        if kind == 'whole':
            w[:] = full
        elif kind == 'view':
            w[::2] = memoryview(full)[1:3]
        elif kind == 'strided':
            w[0:2] = memoryview(full)[::2]
        elif kind == 'short':
            w[0:3] = memoryview(full)[:2]
        elif kind == 'overlap':
            w[1:4] = w[0:3]
        elif kind == 'empty':
            w[2:2] = memoryview(full)[:0]
        return w.tolist()
    for kind in ('whole', 'view', 'strided', 'short', 'overlap', 'empty'):
        attempt('set ' + kind, lambda kind=kind: same(kind))
    def delete():
        w = memoryview(make())
        del w[0]
    attempt('del', delete)
    # release: every use after it is refused, the release itself is not
    r = memoryview(make())
    r.release()
    r.release()
    for what, f in [('len', lambda: len(r)), ('item', lambda: r[0]), ('slice', lambda: r[:1]),
                    ('tolist', lambda: r.tolist()), ('format', lambda: r.format), ('nbytes', lambda: r.nbytes),
                    ('bytes', lambda: bytes(r)), ('view', lambda: memoryview(r)), ('eq', lambda: (r == r, r == m))]:
        attempt('released ' + what, f)
    with memoryview(make()) as c:
        attempt('in with', lambda: c.tolist())
    attempt('after with', lambda: c.tolist())

# a view sees the writes to its object, and writes into it
ba = bytearray(b'abcdef')
v = memoryview(ba)[2:5]
ba[3] = ord('X')
v[0] = ord('Z')
print(ba, bytes(v), v.readonly, memoryview(b'xy').readonly)
a = array('H', [0] * 4)
m = memoryview(a)
m[2:4] = array('H', [7, 9])
m[0] = 65535
print(a.tolist(), m.tolist())
# the formats must agree, not only the item sizes
for src in (array('h', [1, 2]), array('i', [1]), array('q', [1]), memoryview(array('H', [1, 2])), bytes(4)):
    try:
        m[0:2] = src
        print('set from', type(src).__name__, a.tolist())
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e)
# float items compare by value: nan equals nothing, not even in the same view
n = memoryview(array('d', [float('nan')]))
print(n == n, n == array('d', [float('nan')]), memoryview(array('d', [1.0])) == memoryview(array('f', [1.0])))
print(memoryview(b'\x01\x00') == array('H', [1]), memoryview(array('B', [1, 2])) == array('b', [1, 2]))
# hashing: a read-only view of bytes as those bytes, nothing else
for make in (lambda: memoryview(b'ab'), lambda: memoryview(b'abcd')[1:3], lambda: memoryview(bytearray(b'ab')),
             lambda: memoryview(array('H', [1])), lambda: memoryview(memoryview(b'ab'))):
    try:
        h = hash(make())
        print('hash', h == hash(bytes(make())))
    except ValueError as e:
        print('hash ValueError', e)
# `in` asks the items, a key must be an index or a slice
v = memoryview(b'abc')
print(97 in v, b'a' in v, 300 in v, 1.0 in memoryview(array('d', [1.0])))
for key in ('a', 1.5, None):
    try:
        v[key]
    except TypeError as e:
        print('key', type(key).__name__, e)
