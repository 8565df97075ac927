# pykit: --heap 4000000
# repr of floats from every part of the range (random bit patterns, so
# subnormals and the largest exponents too, and the neighbours of powers of
# ten), and the shortest form that format() and str() share: each must be
# the fewest digits that read back as the same float, as python3 writes them.
import struct

seed = 7
vals = []
for i in range(20000):
    seed = (seed * 6364136223846793005 + 1442695040888963407) % (2 ** 64)
    v = struct.unpack('<d', struct.pack('<Q', seed))[0]
    if v == v:
        vals.append(v)
for e in range(-325, 310):
    p = float('1e%d' % e)
    for bits in (-1, 0, 1):
        q = struct.unpack('<q', struct.pack('<d', p))[0] + bits
        if 0 <= q < 0x7ff0000000000000:
            vals.append(struct.unpack('<d', struct.pack('<q', q))[0])
vals += [5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 0.1, 0.3, 2 / 3, 1e16, 1e15, 9007199254740993.0,
         123456789.125, 0.0001, 0.00001, -0.0, 1e22, 1e23]
h = 0
bad = []
for v in vals:
    r = repr(v)
    if float(r) != v or str(v) != r or format(v, '') != r:
        bad.append(r)
    for c in r:
        h = (h * 131 + ord(c)) % 1000000007
print(len(vals), h, bad[:5])
print([repr(v) for v in vals[:8]])
print([repr(v) for v in vals[-15:]])
