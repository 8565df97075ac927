# pykit: --heap 2000000
# Integer arithmetic and formatting over many values, small and big: digests compared with python3.
seed = 7
out = []
for i in range(2000):
    seed = (seed * 6364136223846793005 + 1442695040888963407) % (2 ** 64)
    v = (seed >> (seed % 60)) * (-1 if seed % 5 == 0 else 1)
    if seed % 7 == 0:
        v = v ** 3
    out.append('{:,}|{:x}|{:o}|{:b}|{:+d}|{:>12}|{:012d}|%d|%x|%o'.format(v, v, v, v % 1000, v, v, v) % (v, v, v))
    out.append(str(v // 7 - v % 13) + repr(divmod(v, 97)) + hex(v >> 3) + str(v * v // (abs(v) + 1)))
h = 0
for s in out:
    for c in s:
        h = (h * 31 + ord(c)) % 1000000007
print(len(out), h, out[:2])
