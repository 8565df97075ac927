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
