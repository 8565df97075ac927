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

# Formats come and go: each read again as it was, whatever was packed in
# between (more formats than are kept at once, a repeat count of many
# values, a value whose __index__ packs with other formats meanwhile).
class Packs:
    def __index__(self):
        for k in range(12):
            struct.pack('<%dB' % (k + 1), *range(k + 1))
        return 7
fmts = ['<%dh' % n for n in range(1, 12)] + ['>I2s?', '=d3x', '@bq', '!5p', '<1000H', '20s', '']
seen = []
for rounds in range(3):
    for f in fmts:
        n = struct.calcsize(f)
        vals = struct.unpack(f, bytes(k * 7 % 256 for k in range(n)))
        back = struct.unpack(f, struct.pack(f, *vals))
        if back != vals or rounds == 0:
            seen.append((f, n, len(vals), vals[:3], back == vals))
print(seen, struct.unpack('!5p', b'\x03abcd'))
print(struct.pack('<hIh', 1, Packs(), 2), struct.pack('<3h', Packs(), 1, Packs()), struct.unpack('<2i4s', struct.pack('<2i4s', 5, -6, b'xy')))
print(struct.calcsize('100000000B'), struct.calcsize('@b1000000q'))
