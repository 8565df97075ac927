# array: typecodes, indexing, growth, range checks, buffer protocol.
from array import array
import struct

a = array('h', [1, -2, 3])
a.append(400)
a.extend([5, 6])
print(a, len(a), a[1], a[-1], a[1:3], list(a), a.typecode, a.itemsize)
a[0] = -7
print(a, bytes(a[:2]), sum(a), 3 in a, 9 in a)
b = array('B', b'\x01\x02\x03')
print(b, bytes(b), len(memoryview(b)), memoryview(b)[1])
f = array('d', [1.5, 2])
print(f, f[1], array('f', [0.25]))
print(array('i'), array('I', [1]) + array('I', [2]), a == array('h', list(a)), array('b', [1]) == array('b', [2]))
for tc, v in (('B', 256), ('b', -129), ('H', -1), ('h', 32768), ('b', 1.5)):
    try:
        array(tc, [v])
        print('no error')
    except (OverflowError, TypeError) as e:
        print(type(e).__name__, tc)
try:
    a[10]
except IndexError:
    print('IndexError')
try:
    array('z')
except ValueError:
    print('ValueError')
buf = array('H', [0, 0])
struct.pack_into('<H', buf, 2, 513)
print(buf, struct.unpack('<HH', buf))
q = array('q', [-1, 2**40])
print(q, bytes(q)[:3])
a += array('h', [9])
print(a, a.pop(), a.pop(0), a)

# whole arrays to and from bytes and lists
def t(label, f):
    try: r = f()
    except Exception as e: r = type(e).__name__ + ': ' + str(e)
    print(label, '->', repr(r))
a = array('h', [1, -2, 300])
t('tobytes', lambda: a.tobytes()); t('frombytes', lambda: (a.frombytes(b'\x05\x00'), a)[1]); t('frombytes odd', lambda: a.frombytes(b'\x01'))
t('frombytes array', lambda: (a.frombytes(array('h', [7])), a)[1]); t('frombytes str', lambda: a.frombytes('ab'))
t('fromlist', lambda: (a.fromlist([8, 9]), a)[1]); t('fromlist tuple', lambda: a.fromlist((1,))); t('fromlist bad', lambda: a.fromlist([1, 'x']))
t('roundtrip', lambda: array('d', array('d', [1.5, -2.25]).tobytes()))

# items read and stored at every kind of index and value, at each range's
# edges and just past them
for tc, vals in (('b', (-128, 127, -129, 128)), ('B', (0, 255, -1, 256)), ('h', (-32768, 32767, 32768)),
                 ('H', (65535, 65536, -1)), ('i', (-2**31, 2**31 - 1, 2**31)), ('I', (2**32 - 1, 2**32, -1)),
                 ('q', (-2**63, 2**63 - 1, 2**63, 2**61, -2**61 - 1)), ('Q', (2**64 - 1, 2**63, 2**64, -1)),
                 ('f', (1.5, -2, 3.4e38, 3.5e38, -1e39, float('inf'))), ('d', (1e308, -7, 2**70, True))):
    a = array(tc, [0, 0])
    for v in vals:
        t('%s[1] = %r' % (tc, v), lambda: (a.__setitem__(1, v), a[1], a[-1])[1:])
        t('%s append %r' % (tc, v), lambda: (a.append(v), a[-1], len(a))[1:])
    t(tc + ' tolist', lambda: a.tolist())
a = array('i', [10, 20, 30])
for k in (-1, -3, -4, 3, True, 2**70, 1.0, slice(None, None, -1), '0'):
    t('get %r' % (k,), lambda: a[k])
    t('set %r' % (k,), lambda: (a.__setitem__(k, 5) if not isinstance(k, slice) else a.__setitem__(k, array('i', [1, 2, 3])), a)[1])
t('set str', lambda: a.__setitem__(0, 'x'))
t('set float in i', lambda: a.__setitem__(0, 1.0))
t('extend tuple', lambda: (a.extend((7, 8)), a)[1])
t('extend gen', lambda: (a.extend(x * 2 for x in range(3)), a)[1])
t('extend bad midway', lambda: (a.extend([1, 2**40, 3]), a)[1])
t('after', lambda: a)
t('extend other kind', lambda: a.extend(array('h', [1])))
t('extend same kind', lambda: (a.extend(array('i', [4])), a)[1])
grow = array('d', [1.0, 2.0])
for x in grow:
    if len(grow) < 6:
        grow.append(x + 10)
print(grow, list(reversed(grow)), sum(grow), max(array('b', [3, -1, 9])))
t('len of bytearray', lambda: array.__len__(bytearray(b'ab')))
t('append on bytearray', lambda: array.append(bytearray(), 1))

# iteration reads items as array does, whatever __getitem__ a subclass
# defines (as python3 does)
class Doubled(array):
    def __getitem__(self, i):
        if i >= len(self):
            raise IndexError(i)
        return 2 * array.__getitem__(self, i)
d = Doubled('h', [1, -2, 3])
print(list(d), sum(d), list(array('f', [0.5, 1e39, -2])), [x for x in array('Q', [2**64 - 1])])
it = iter(array('b', [1, 2]))
print(next(it), next(it), next(it, 'end'))

# pop at either end, in the middle, from the end by a negative index; an
# empty array or an index past either end refused; an array as a stack
import sys
sys.path.insert(0, 'fixtures')
from cases import attempt
a = array('i', [1, 2, 3, 4, 5])
print(a.pop(), a.pop(0), a.pop(-2), a.pop(True), a)
for tc, init, args in [('d', [1.5], ()), ('d', [], ()), ('d', [], (9,)), ('d', [1.5], (9,)), ('d', [1.5], (-2,)),
                       ('d', [1.5], (1.5,)), ('h', [7], ('x',))]:
    attempt('pop %s %s %s' % (tc, init, args), lambda: array(tc, init).pop(*args))
b = array('d', [0.5, 1.5, 2.5])
print(b.pop(1), b, array('Q', [2**64 - 1]).pop(), array('b', [-3]).pop())
attempt('pop of a list', lambda: array.pop([1, 2]))
st = array('q')
for i in range(1000):
    st.append(i * i)
print(sum(st.pop() for i in range(600)), len(st), st[-1])

# slices are arrays of their items; membership and count compare numbers
# exactly, whatever the item's code (an int with a float as python3 does)
class A(array):
    pass
a = A('i', range(10))
print(type(a[2:5]).__name__, a[2:5], a[::-2], a[5:2], a[-3:], a[1:8:3], array('d', [1.5, 2.5])[::-1], array('B')[0:3], a[100:])
print(7 in a, 11 in a, 7.0 in a, 7.5 in a, 'x' in a, True in array('b', [1]), None in a, float('nan') in array('d', [float('nan')]),
      float('inf') in array('d', [float('inf')]), float('inf') in a)
print(a.count(3), a.count(3.0), a.count('3'), array('d', [0.5, 0.5, 1.0]).count(0.5), array('f', [0.1]).count(0.1), array('f', [0.5]).count(0.5))
big = array('Q', [2**64 - 1, 2**63, 0, 5])
print(2**64 - 1 in big, 2**63 in big, 9.223372036854775808e18 in big, 1.8446744073709552e19 in big, -1 in big, 5.0 in big, big.count(2**63))
q = array('q', [-2**63, 2**63 - 1, -5, 2**62, -2**62 - 1])
print(-2**63 in q, 2**63 - 1 in q, -5.0 in q, 2**62 in q, -2**62 - 1 in q, -9.223372036854775808e18 in q, q.count(-5))
d = array('d', [2.0**53, 2.0**53 + 2])
print(2**53 in d, 2**53 + 1 in d, 2**53 + 2 in d, 2**60 in array('d', [2.0**60]), d.count(2**53))
print(array('b', [-1, -1, 2]).count(-1), -1 in array('B', [255]), 255 in array('B', [255]), 4294967295 in array('I', [4294967295]))
