# Big-integer arithmetic against python3 over operands of many sizes and
# shapes: sizes around the 64-bit limb boundaries and across the split
# products (thousands of bits), random bits, runs of all-ones and zero
# words (long carries and borrows, and quotient digits that need their
# correction), powers of two and their neighbours, zero, both signs. Each
# group prints a checksum of its results, so a difference names the group.
state = 2463534242


def rnd32():
    global state
    x = state
    x ^= (x << 13) & 0xFFFFFFFF
    x ^= x >> 17
    x ^= (x << 5) & 0xFFFFFFFF
    state = x
    return x


def num(bits, shape):
    if bits == 0:
        return 0
    if shape == 2:
        return 1 << (bits - 1)
    if shape == 3:
        return (1 << bits) - 1
    r = 0
    for _ in range(bits // 32 + 1):
        w = rnd32()
        if shape == 1:
            w = (0, 0xFFFFFFFF, w, 0xFFFFFFFF)[w & 3]
        r = (r << 32) | w
    return (r & ((1 << bits) - 1)) | (1 << (bits - 1))


P = (1 << 61) - 1
acc = 0


def mix(*vals):
    global acc
    for v in vals:
        acc = (acc * 1000003 + v % P + v.bit_length()) % P


def group(name):
    global acc
    print(name, acc)
    acc = 0


SIZES = [1, 2, 31, 32, 33, 61, 62, 63, 64, 65, 127, 128, 129, 191, 192, 193, 500, 1000, 2047, 2048, 2049, 3000]
BIG = [2100, 2200, 4000, 4097, 6000, 9000, 13000, 30000]

# the four operations and floor division's signs over every pair of sizes
k = 0
for sa in SIZES:
    for sb in SIZES:
        k += 1
        a = num(sa, k % 4) * (-1 if k % 3 == 0 else 1)
        b = num(sb, (k // 4) % 4) * (-1 if k % 5 < 2 else 1)
        q, r = divmod(a, b)
        assert q * b + r == a and (r == 0 or (r < 0) == (b < 0)) and abs(r) < abs(b), (a, b)
        mix(a + b, a - b, b - a, a * b, a // b, a % b, q, r, -a // b, a % -b)
group('arith')

# products large enough to split, balanced and not, and squares
for sa in BIG:
    for sb in BIG + [64, 500, 1900]:
        if sb > sa:
            continue
        for shape in range(4):
            a = num(sa, shape)
            b = -num(sb, (shape + 1) % 4)
            p = a * b
            assert p // b == a and p % a == 0
            mix(p, a * a, b * b, (a + b) * (a - b) - (a * a - b * b))
group('products')

# long division: quotients of one to hundreds of limbs, divisors whose top
# limb is all ones or a lone bit, exact multiples plus a remainder
for sb in [65, 128, 129, 200, 1000, 2049, 5000]:
    for shape in range(4):
        b = num(sb, shape)
        for sq in [1, 63, 64, 65, 640, 3000]:
            q = num(sq, (shape + sq) % 4)
            r = num(sb - 1, 1) if sb > 1 else 0
            a = q * b + r
            assert a // b == q and a % b == r and divmod(-a, b) == (-q - 1, b - r)
            mix(a // b, a % b, (a - 1) // b, (a + 1) % b, a // -b, -a % b)
for n in [64, 128, 192, 640, 1280]:
    for m in [64, 65, 127, 128, 320]:
        for a, b in [((1 << n) - 1, (1 << m) - 1), ((1 << n) - 1, (1 << m) - 2), (1 << n, (1 << m) - 1),
                     ((1 << n) - 1, ((1 << m) - 1) << 64 | 1), (((1 << n) - 1) << n, (1 << m) + 1)]:
            mix(*divmod(a, b), *divmod(-a, b), *divmod(a, -b))
# quotient digits guessed one too big from the top limbs, found out only
# after the multiply and subtract (a lone top bit over a low one)
for n in [3, 4, 6, 9]:
    for m in [3, 4, 5]:
        if m <= n:
            a, b = (1 << (64 * n - 1)) + 3, (1 << (64 * m - 3)) + 1
            mix(*divmod(a, b), *divmod(a * 5 + b - 1, b), *divmod(a << 64 | 3, b))
group('division')

# small operands against big ones: one-limb paths
for sa in [1000, 5000]:
    a = num(sa, 0)
    for b in [1, -1, 2, 3, 7, 10, 255, 10 ** 18, (1 << 61) - 1, 1 << 61, -(1 << 61), (1 << 63) + 1, (1 << 64) - 1, 1 << 64]:
        mix(a + b, a - b, b - a, a * b, b * a, a // b, a % b, b // a, b % a, -a // b, -a % b)
group('mixed')

# powers, with and without a modulus
for x in [2, 3, -3, 10, -7, 12345678901234567, num(100, 0), -num(300, 1), 1 << 64, (1 << 64) - 1]:
    for e in [0, 1, 2, 3, 17, 64, 65, 100, 257]:
        mix(x ** e)
for x in [0, 1, 2, -2, 3, 65537, num(200, 0), -num(700, 0), num(3000, 1)]:
    for m in [1, -1, 2, 7, -7, 1000000007, (1 << 61) - 1, 1 << 64, (1 << 64) + 13, num(128, 3), num(521, 0), num(1000, 1) | 1, -num(2048, 0)]:
        for e in [0, 1, 2, 65537, num(64, 0), num(200, 0), num(1030, 0)]:
            mix(pow(x, e, m))
        if x % m:
            try:
                mix(pow(x, -1, m), pow(x, -5, m))
            except ValueError as err:
                mix(len(str(err)))
group('powers')

# shifts, rounding toward minus infinity for negative values
for sa in [1, 63, 64, 65, 500, 3000]:
    for shape in range(4):
        a = num(sa, shape)
        for s in [0, 1, 31, 32, 63, 64, 65, 127, 128, 129, 200, 1000, 3001, 5000]:
            mix(a << s, a >> s, -a << s, -a >> s, (-a >> s) << s)
group('shifts')

# bitwise operations in two's complement
for sa in [1, 64, 65, 130, 1000]:
    for sb in [1, 63, 64, 129, 1000]:
        for shape in range(4):
            a, b = num(sa, shape), num(sb, 3 - shape)
            for x, y in [(a, b), (-a, b), (a, -b), (-a, -b)]:
                mix(x & y, x | y, x ^ y, ~x, ~y, x & ~y)
group('bitwise')

# hashes, comparisons and floats
for sa in [61, 62, 63, 64, 65, 127, 128, 500, 1023, 1024, 1025]:
    for shape in range(4):
        a = num(sa, shape)
        for x in [a, -a, a + 1, -a - 1]:
            mix(hash(x), x < a, x == a, x >= -a)
            try:
                f = float(x)
                mix(hash(f), int(f) - x, f == x, f < x)
            except OverflowError:
                mix(7)
for x, y in [(1, 3), (2 ** 200, 3 ** 100), (-(2 ** 1100), 3 ** 600), (10 ** 300 + 1, 10 ** 10), ((1 << 64) + 1, 1 << 12),
             ((1 << 54) + 1, 2), (1, 10 ** 400), (10 ** 400, 10 ** 399 + 1), (num(1500, 0), num(1450, 1))]:
    print(x / y, -x / y, float(x // y) == x // y)
print(int(1e300) % P, int(-2.5e20), int(2.0 ** 70), float(2 ** 1023 + 2 ** 970), float((1 << 54) + 1), float(-(1 << 64) + 1025))
group('floats')

# text: str and int() in every base, underscores, format() with fill, width and type
DIGITS = '0123456789abcdefghijklmnopqrstuvwxyz'


def in_base(x, base):
    s = ''
    while x:
        x, d = divmod(x, base)
        s = DIGITS[d] + s
    return s or '0'


for sa in [1, 60, 64, 65, 128, 1000, 4000, 14000]:
    for shape in range(4):
        a = num(sa, shape)
        for x in [a, -a]:
            s = str(x)
            assert int(s) == x and repr(x) == s and int(s.encode()) == x
            assert int(hex(x), 16) == x and int(oct(x), 0) == x and int(bin(x), 0) == x
            mix(len(s), int(s[::-1].rstrip('-') or '0'))
            for base in [2, 3, 7, 8, 10, 16, 30, 36]:
                if sa > 6000 and base in (3, 7):
                    continue  # past python3's limit on digits for int()
                t = in_base(a, base)
                assert int(t, base) == a and int(t.upper(), base) == a
                if len(t) > 3:
                    mix(int(t[0] + '_' + t[1:-1] + '_' + t[-1], base))
# decimal text with runs of zero and nine digits where long numbers split
for e in [19 * 64, 19 * 100 + 7, 4200]:
    for x in [10 ** e, 10 ** e - 1, 10 ** e + 1, 10 ** (e // 2) * (10 ** (e - e // 2) + 1), (10 ** 19 - 1) * 10 ** (e - 19)]:
        s = str(x)
        mix(len(s), s.count('0'), s.count('9'), int(s[-40:] or '0'), int(s[:40]))
print(2 ** 1000)
print(-(3 ** 500), 10 ** 100, 10 ** 100 - 1, 10 ** 19, 10 ** 19 - 1, 10 ** 38, 2 ** 64, -(2 ** 64) + 1)
print(hex(-(2 ** 200) + 1), oct(3 ** 90), bin(-(2 ** 70) - 5))
print(format(2 ** 200, ','), format(-(3 ** 100), '_'), format(2 ** 130 - 1, '_x'), format(7 ** 60, '>100'), f'{-(10 ** 30):+,}')
print(format(5 ** 80, '#o'), format(5 ** 80, 'X'), format(-(2 ** 90), '#b'), format(2 ** 100, 'e'), format(3 ** 70, '.3g'))
print(int('  -000_123_456_789_012_345_678_901_234_567_890  '), int('0x_dead_beef_dead_beef_dead_beef', 0), int('-0b' + '1' * 100, 0))
for bad in ['1__0', '_1', '1_', '12a', '', '-', '0x', '1 2', '9' * 50 + 'x']:
    try:
        int(bad)
    except ValueError as err:
        print(err)
group('text')

# errors
for a, b in [(2 ** 100, 0), (-(2 ** 100), 0), (0, 0)]:
    for f in [lambda: a // b, lambda: a % b, lambda: divmod(a, b), lambda: pow(a, 2, b)]:
        try:
            f()
        except (ZeroDivisionError, ValueError) as err:
            print(type(err).__name__, err)
for f in [lambda: pow(2 ** 100, -1, 2 ** 64), lambda: (2 ** 100) << -1, lambda: (2 ** 100) >> -(2 ** 70), lambda: float(2 ** 1024),
          lambda: 2 ** 1100 / 3, lambda: 3 / 2 ** -5]:
    try:
        print(f())
    except (ValueError, OverflowError, ZeroDivisionError) as err:
        print(type(err).__name__, err)
print(pow(0, 0, 1), pow(5, 0, -1), pow(3, 2 ** 70, 1), pow(-2, 3, -(2 ** 70)), pow(2 ** 70, -1, 3), divmod(True, 2 ** 64))

# &, | and ^ over operands of every sign and of unequal lengths (the longer
# one's top limbs carried over), folded into one figure
r, acc = 7, 0
def rnd(bits):
    global r
    out = 0
    for _ in range(bits // 30 + 1):
        r = (r * 1103515245 + 12345) % 2147483648
        out = (out << 30) | r
    return out >> (r % 40)
for i in range(600):
    a, b = rnd(i % 700), rnd((i * 7) % 900)
    a, b = -a if i % 3 == 0 else a, -b if i % 5 == 0 else b
    for x, y in ((a, b), (b, a), (a, 0), (0, b), (a, a), (a, 1), (a, -1)):
        acc = (acc * 31 + hash(x & y) + 7 * hash(x | y) + 13 * hash(x ^ y)) % (1 << 61)
print(acc)
