# A seeded program draws the numbers python3 draws: every seed type, the
# draws built on them, the state saved and put back, a Random of its own.
import random
for s in (0, 1, 42, -7, 2**40 + 3, 2**100, True, 3.5, -2.25, 'hello', b'abc', bytearray(b'xyz'), '', 'é unicode'):
    random.seed(s)
    print(repr(s), random.random(), random.randint(1, 6), random.getrandbits(70), random.randrange(10**20), random.choice('abcdefg'))
random.seed(12345)
l = list(range(30)); random.shuffle(l); print(l)
print(random.sample(range(100), 10), random.sample(range(10**6), 7), random.sample('abcdefghij', 4))
print(random.choices('abc', k=5), random.choices('abc', weights=[1, 5, 2], k=6), random.choices(range(4), cum_weights=[1, 2, 3, 10], k=4))
print(random.uniform(1, 5), random.gauss(0, 1), random.gauss(2, 3), random.gauss(), random.normalvariate(1, 2), random.expovariate(2), random.triangular(0, 10, 3), random.paretovariate(2), random.weibullvariate(1, 2), random.lognormvariate(0, 1))
print(random.randbytes(9), random.getrandbits(0), random.getrandbits(32), random.getrandbits(33), random.getrandbits(64), random.randrange(3, 1000, 7), random.randrange(-5, 5))
st = random.getstate()
a = [random.random() for _ in range(3)]
random.setstate(st)
print(a == [random.random() for _ in range(3)], st[0], len(st[1]), st[2])
r = random.Random(99)
print(r.random(), r.randint(1, 100), r.choice([1, 2, 3]))
print([random.randint(0, 2**64) for _ in range(3)], [random.randrange(2**32) for _ in range(3)], [random.randrange(2**33) for _ in range(3)])
# instances of their own, drawn in turns with the module, each its own sequence
random.seed(7)
r1, r2 = random.Random(1), random.Random('two')
print([(r1.randint(0, 9), random.randint(0, 9), r2.random(), r1.gauss(0, 1)) for _ in range(3)])
s1 = r1.getstate()
x = [r1.random() for _ in range(3)]
r2.setstate(s1)
print(x == [r2.random() for _ in range(3)], r1.sample(range(50), 5), r2.choices('xyz', k=4))
