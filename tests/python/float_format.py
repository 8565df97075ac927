# pykit: --heap 2000000
# Float repr and formatting over many values: digests compared with python3.
seed = 1
vals = []
for i in range(3000):
    seed = (seed * 6364136223846793005 + 1442695040888963407) % (2 ** 64)
    m = (seed >> 11) / 2 ** 53
    e = (seed % 80) - 40
    vals.append(m * 10.0 ** e * (-1 if seed % 3 == 0 else 1))
out = []
for v in vals:
    out.append(repr(v))
    out.append('%.3g|%.5e|%f|{:g}|{:.10}|{}'.format(v, v, v) % (v, v, v))
print(len(out))
h = 0
for s in out:
    for c in s:
        h = (h * 31 + ord(c)) % 1000000007
print(h)
print(out[:6])
# round() to tens and beyond rounds the exact value once; 301 to 323
# places still reach the smallest floats
print(round(6.068923188935615e+17, -3), round(1.0060387284288618e+244, -1), round(-35.0, -1),
      round(1234.5678, -2), round(5e-324, 320), round(5e-324, 323), round(1e300, -300))
try:
    round(1.7976931348623157e308, -308)
except OverflowError as e:
    print(e)
