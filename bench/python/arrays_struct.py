# struct pack/unpack loops and array('d')/array('i') loops.
import struct
from array import array

recs = []
for i in range(32000):
    recs.append(struct.pack("<IhdB", i, (i * 3) % 30000 - 15000, i * 0.5, i & 0xFF))
total = 0
acc = 0.0
for r in recs:
    a, b, c, d = struct.unpack("<IhdB", r)
    total += a + b + d
    acc += c
blob = b"".join(recs)
size = struct.calcsize("<IhdB")
for off in range(0, len(blob), size * 4):
    total += struct.unpack_from("<I", blob, off)[0]
hdr = bytearray(16)
for i in range(20000):
    struct.pack_into(">HHI", hdr, 4, i & 0xFFFF, (i * 7) & 0xFFFF, i * 11)
    total += struct.unpack(">Q", bytes(hdr[4:12]))[0] & 0xFFFF
print(total, acc, len(blob))

xs = array("d", [i * 0.25 for i in range(20000)])
ys = array("i", range(20000))
s = 0.0
for k in range(20):
    for i in range(len(xs)):
        xs[i] = xs[i] * 0.999 + ys[i] * 0.001
    s += sum(xs)
    ys[k] = int(xs[k * 100])
ys.append(5)
ys.extend([1, 2, 3])
print(round(s, 3), ys[:6].tolist(), len(ys), xs.typecode, ys.itemsize)
