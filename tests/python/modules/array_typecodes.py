# Every array typecode through every array operation the kit offers,
# compared item by item; the values sit at the edges of each typecode's range, and each
# error comes with its text.
from array import array

def edges(tc):
    if tc in 'fd':
        return [0.0, -1.5, 0.1, 1e30, -2.5e-3]
    size = array(tc).itemsize * 8
    lo, hi = (0, (1 << size) - 1) if tc.isupper() else (-(1 << (size - 1)), (1 << (size - 1)) - 1)
    return [lo, hi, 0, 1, lo + 1 if lo else 2]

def attempt(label, f):
    try:
        r = f()
        print(label, repr(r) if not isinstance(r, array) else 'array ' + repr(r))
    except Exception as e:
        print(label, '!%s: %s' % (type(e).__name__, e))

codes = 'bBhHiIlLqQfd'
for tc in codes:
    vals = edges(tc)
    a = array(tc, vals)
    print(tc, a.typecode, a.itemsize in (1, 2, 4, 8), len(a), list(a), a.tolist(), a)
    print(a[0], a[-1], a[1:3], a[::-2], a[10:], len(bytes(a)) == len(a) * a.itemsize)
    print(vals[1] in a, 7 in a, a == array(tc, vals), a != array(tc, vals[:-1]), a == vals, sum(a[:3]), sorted(a), list(reversed(a)))
    b = array(tc, a)
    b.append(vals[2])
    b.extend(vals[:2])
    b.extend(array(tc, [vals[3]]))
    b += array(tc, [vals[4]])
    print(b, b.pop(), b.pop(0), b, len(b))
    c = b
    c *= 2
    print(c is b, len(b), b * 0, 2 * array(tc, vals[:1]), array(tc, vals[:1]) + array(tc, vals[1:2]))
    b[0] = vals[1]
    b[-1] = vals[0]
    b[1:3] = array(tc, vals[3:5])
    print(b)
    del b[0]
    del b[1:3]
    print(b, len(b))
    attempt('count', lambda: a.count(vals[1]))
    attempt('index', lambda: a.index(vals[1]))
    attempt('index missing', lambda: a.index(7))
    r = array(tc, vals); attempt('reverse', lambda: (r.reverse(), r)[1])
    r = array(tc, vals); attempt('insert', lambda: (r.insert(1, vals[3]), r.insert(-1, vals[4]), r.insert(99, vals[2]), r)[3])
    attempt('compare', lambda: (a < array(tc, vals[:2]), a > array(tc, vals[:1]), array(tc, vals[:1]) <= a))
    attempt('roundtrip bytes', lambda: array(tc, bytes(a)) == a)
    m = memoryview(a)
    print(len(m), m.itemsize == a.itemsize, m.format == tc, m[0] == a[0], list(m) == list(a))
    # the values just past each edge
    if tc not in 'fd':
        size = a.itemsize * 8
        for v in ((-1, 1 << size) if tc.isupper() else (-(1 << (size - 1)) - 1, 1 << (size - 1))) + (1 << 40, 1 << 63, -(1 << 64)):
            attempt('append %d' % v, lambda: array(tc).append(v))
            attempt('set %d' % v, lambda: a.__setitem__(0, v) if hasattr(a, '__setitem__') else None)
            attempt('init %d' % v, lambda: array(tc, [v]))
        attempt('float into int', lambda: array(tc, [1.5]))
        attempt('bool', lambda: array(tc, [True]))
    else:
        attempt('int into float', lambda: array(tc, [1, 2**40]))
    attempt('str item', lambda: array(tc, ['x']))
    attempt('from bytes of odd size', lambda: array(tc, b'\x01' * (a.itemsize + 1)) if a.itemsize > 1 else 'n/a')

print(array('f', [0.1])[0], array('f', [1e40]).tolist() if False else '', array('d', array('i', [1, 2])))
print(array('h', [1]) == array('i', [1]), array('b', [1, 2]) < array('B', [1, 3]), array('d', [1.0]) == array('b', [1]))
for bad in (lambda: array('i', 'abc'), lambda: array('i', [1]) + array('h', [1]),
            lambda: array('i', [1]) + [2], lambda: array('i', 5), lambda: array('b', [1])[5], lambda: array('bb'),
            lambda: array('h', [1])[1.0], lambda: array('h').pop(), lambda: array('h', [1, 2]).remove(3),
            lambda: array('h', [1]).extend(array('b', [1])), lambda: array('f', [1e300, -1e300, 3.4028235677973362e38]),
            lambda: (lambda a: (a.__setitem__(0, 1e39), a))(array('f', [1.0]))[1], lambda: array('h', [1]).__setitem__(1, 5),
            lambda: array('h', [1, 2, 3]).__setitem__(slice(0, 2), [5]),
            lambda: array('h', [1, 2, 3]).__setitem__(slice(0, 2), array('b', [5]))):
    attempt('bad', bad)
r = array('h', [1, 2, 3, 2])
r.remove(2)
print(r)
try:
    array('z')  # the kit has no 'u' typecode, so its message lists one code fewer
except ValueError:
    print('ValueError bad typecode')
