# struct: byte orders, sizes with and without alignment, every item kind, errors.
import struct

print(struct.calcsize('<bhiq'), struct.calcsize('>bhiq'), struct.calcsize('bhiq'), struct.calcsize('<3s2xH'))
print(struct.pack('<hHiI', -2, 65535, -7, 7))
print(struct.pack('>hHiIq', -2, 65535, -7, 7, -1))
print(struct.pack('<bB?c', -128, 255, True, b'z'))
print(struct.pack('<fd', 1.5, -2.25), struct.unpack('<fd', struct.pack('<fd', 0.1, 0.1)))
print(struct.unpack('>bhq?', b'\xff\x01\x02' + bytes(7) + b'\x05\x01'))
print(struct.unpack('<QqIi', b'\xff' * 24))
print(struct.pack('4s', b'ab'), struct.pack('2s', b'abcd'), struct.unpack('3s', b'xyz'))
print(struct.pack('bi', 1, 2), struct.unpack('bi', struct.pack('bi', -1, -2)))
print(struct.unpack_from('<H', b'\x00\x01\x02', 1), struct.unpack_from('<H', b'\x09\x08\x07', -2))
b = bytearray(8)
struct.pack_into('<HI', b, 2, 258, 0xdeadbeef)
print(b)
for fmt, args in (('<h', ()), ('<h', (1, 2)), ('<z', (1,))):
    try:
        struct.pack(fmt, *args)
        print('no error')
    except Exception:
        print('error', fmt, len(args))
for data in (b'\x01', b'\x01\x02\x03'):
    try:
        struct.unpack('<h', data)
        print('no error')
    except Exception:
        print('error', len(data))
try:
    struct.pack_into('<I', bytearray(3), 0, 1)
except Exception:
    print('error pack_into')
# the native layout narrows a float as C does, the standard ones refuse
for f in ['f', '@f', '<f', '=f']:
    try:
        print(f, struct.pack(f, 3.5e38), struct.pack(f, -1e300))
    except OverflowError as e:
        print(f, e)
# Struct keeps a format (given as str or bytes) with its size; iter_unpack
# walks a buffer record by record and refuses a buffer that is not whole records
s = struct.Struct(b'<hI')
print(s.format, s.size, s.pack(-1, 7), s.unpack(b'\x01\x00\x02\x00\x00\x00'), s.unpack_from(b'xx\x01\x00\x02\x00\x00\x00', 2))
b = bytearray(8)
s.pack_into(b, 1, 3, 4)
print(b, list(s.iter_unpack(bytes(range(12)))))
print(list(struct.iter_unpack('<B', bytearray(b'ab'))), list(struct.iter_unpack('<H', memoryview(b'abcd'))))
for f, buf in [('<H', b'abc'), ('', b''), ('<x', b'')]:
    try:
        print(list(struct.iter_unpack(f, buf)))
    except struct.error as e:
        print('error', e)
try:
    s.pack(1)
except struct.error as e:
    print(e)
