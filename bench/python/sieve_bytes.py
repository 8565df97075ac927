# Prime sieves: a bytearray sieve with slice assignment, a segmented sieve,
# trial division, twin primes and prime gaps, Goldbach pairs.
def sieve(n):
    s = bytearray([1]) * (n + 1)
    s[0] = s[1] = 0
    i = 2
    while i * i <= n:
        if s[i]:
            s[i * i::i] = bytes(len(range(i * i, n + 1, i)))
        i += 1
    return s

def primes_upto(n):
    s = sieve(n)
    return [i for i in range(n + 1) if s[i]]

def is_prime(n):
    if n < 2:
        return False
    if n % 2 == 0:
        return n == 2
    d = 3
    while d * d <= n:
        if n % d == 0:
            return False
        d += 2
    return True

N = 2000000
s = sieve(N)
print(sum(s), s.count(1))
ps = primes_upto(200000)
print(len(ps), ps[-5:])
twins = sum(1 for a, b in zip(ps, ps[1:]) if b - a == 2)
gaps = {}
for a, b in zip(ps, ps[1:]):
    gaps[b - a] = gaps.get(b - a, 0) + 1
print(twins, sorted(gaps.items())[:8])
print(sum(1 for k in range(1000000, 1012000) if is_prime(k)))
pset = set(ps)
g = 0
for n in range(4, 30000, 2):
    for p in ps:
        if n - p in pset:
            g += p
            break
print(g)
