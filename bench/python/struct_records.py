# Binary records with struct: a buffer of fixed-size records packed with a
# format, read back with unpack_from, checksums over the bytes, a header
# with counts, records patched in place with pack_into, and small records
# packed one by one and joined.
import struct
REC = '<IhHd8s'
HDR = '<4sII'
RSIZE = struct.calcsize(REC)
HSIZE = struct.calcsize(HDR)
names = [('n%05d' % i).encode() for i in range(30000)]
buf = bytearray(HSIZE + RSIZE * len(names))
struct.pack_into(HDR, buf, 0, b'RECS', 1, len(names))
for i, nm in enumerate(names):
    struct.pack_into(REC, buf, HSIZE + i * RSIZE, i * 3, -i % 30000, i % 65536, i / 8.0, nm)
magic, ver, count = struct.unpack_from(HDR, buf, 0)
print(magic, ver, count, len(buf))
tot = 0
fl = 0.0
for i in range(count):
    rid, a, b, f, nm = struct.unpack_from(REC, buf, HSIZE + i * RSIZE)
    tot += rid + a + b
    fl += f
print(tot, fl)
s = 0
body = bytes(buf[HSIZE:])
for off in range(0, len(body), RSIZE):
    rec = struct.unpack(REC, body[off:off + RSIZE])
    s += len(rec[4].rstrip(b'\0'))
print(s)
for i in range(0, count, 5):
    off = HSIZE + i * RSIZE
    rid, a, b, f, nm = struct.unpack_from(REC, buf, off)
    struct.pack_into(REC, buf, off, rid + 1, a, b, f * 2, nm.upper())
print(struct.unpack_from(REC, buf, HSIZE + 5 * RSIZE))
csum = 0
for i in range(0, len(buf), 4):
    csum = (csum + struct.unpack_from('<I', buf, i)[0]) & 0xFFFFFFFF
print(hex(csum))
pk = b''.join(struct.pack('>HB', i, i & 255) for i in range(60000))
vals = [struct.unpack('>HB', pk[i:i + 3]) for i in range(0, len(pk), 3)]
print(len(pk), vals[-1], RSIZE, struct.pack('>f', 1.5).hex(), struct.pack('<q', -2), struct.unpack('<3H', b'\x01\x00\x02\x00\x03\x00'))
