# Big integers as programs use them: factorials and their digits, Fibonacci
# numbers by a loop and by doubling, powers and their text, square roots by
# Newton's method and a primality search by modular exponentiation.


def factorial(n):
    r = 1
    for i in range(2, n + 1):
        r *= i
    return r


def fib_pair(n):
    # (F(n), F(n + 1)) from the pair at n // 2
    if n == 0:
        return 0, 1
    a, b = fib_pair(n >> 1)
    c = a * (2 * b - a)
    d = a * a + b * b
    return (d, c + d) if n & 1 else (c, d)


def isqrt(n):
    x = 1 << ((n.bit_length() + 1) // 2)
    while True:
        y = (x + n // x) >> 1
        if y >= x:
            return x
        x = y


def probably_prime(n):
    small = (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47)
    for p in small:
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d & 1 == 0:
        d >>= 1
        s += 1
    for a in small[:8]:
        x = pow(a, d, n)
        if x == 1 or x == n - 1:
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


check = 0


def mix(v):
    global check
    check = (check * 1000003 + v % 1000000007) % (1 << 61)


# factorials, their digit sums and trailing zeros, the text read back
for n in range(100, 1500, 50):
    f = factorial(n)
    s = str(f)
    mix(sum(map(int, s)))
    mix(len(s) - len(s.rstrip('0')))
    mix(int(s[::-1]) % 999999937)
    mix(f // factorial(n // 2) // factorial(n - n // 2))
print('factorials', check)

# Fibonacci numbers: the plain loop, then doubling, checked against each other
a, b = 0, 1
for i in range(20000):
    a, b = b, a + b
    if i % 1000 == 0:
        mix(a)
f, _ = fib_pair(20000)
mix(f)
mix(len(str(f)))
print('fibonacci', check, f == a)
for n in range(1000, 20000, 250):
    f, g = fib_pair(n)
    mix(int(str(g)) - f)
print('doubling', check)

# powers, their text and divisions between them
for base in (3, 7, 11, 12345, 2 ** 31 - 1, 2 ** 64 - 59, 10 ** 30 + 57):
    for e in range(100, 3000, 300):
        p = base ** e
        if p.bit_length() < 14000:
            mix(int(str(p)[:40]))
            mix(p % (base ** (e // 3) + 1))
            mix(-p // 7 ** 150)
print('powers', check)

# square roots to 3 000 digits by Newton's method
for k in (2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 10005):
    r = isqrt(k * 10 ** 6000)
    mix(r)
    mix(int(str(r)[-50:]))
print('roots', check)

# primes among odd numbers of 256 to 1024 bits
for bits in (256, 512, 768, 1024):
    n = (1 << bits) // 3 | 1
    found = [n + 2 * i for i in range(120) if probably_prime(n + 2 * i)]
    for p in found:
        mix(p)
    print('primes', bits, len(found))
print('checksum', check)
