# Big-integer division, powers, shifts and bit operations against python3.
seed = 12345
def rnd(bits):
    global seed
    r = 0
    for _ in range(bits // 30 + 1):
        seed = (seed * 1103515245 + 12345) % (2 ** 31)
        r = (r << 30) | (seed >> 1)
    return r >> (30 - bits % 30) if bits % 30 else r
h = 0
for i in range(400):
    a = rnd(40 + i * 3) * (-1 if i % 3 == 0 else 1)
    b = rnd(20 + (i * 7) % 200) * (-1 if i % 4 == 1 else 1) or 1
    q, r = divmod(a, b)
    assert q * b + r == a and (r == 0 or (r < 0) == (b < 0)), (a, b)
    vals = [q, r, a & b, a | b, a ^ b, a >> (i % 70), a << (i % 50), -a // 3, pow(abs(a), 3, abs(b) + 2), int(str(a)), a * b]
    for v in vals:
        h = (h * 1000003 + v % 1000000007) % (2 ** 61 - 1)
print(h)
print(2 ** 1000 // 3 ** 300, (10 ** 50 + 7) % (10 ** 20 + 3), (-(2 ** 200)) >> 3, ~(2 ** 100), (2 ** 64 - 1) & -(2 ** 32))
print(int('123456789' * 10) // int('987654321' * 3), float(2 ** 1023 + 2 ** 970), 3 ** 100 / 7 ** 50)
