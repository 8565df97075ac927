# random: the same seed gives the same sequence; results stay in their ranges.
import random

random.seed(5)
a = [random.randint(1, 6) for i in range(200)]
random.seed(5)
b = [random.randint(1, 6) for i in range(200)]
print(a == b, min(a), max(a), len(set(a)))
random.seed(6)
print(a != [random.randint(1, 6) for i in range(200)])
print(all(0 <= random.random() < 1 for i in range(200)))
print(all(10 <= random.randrange(10, 20, 5) <= 15 for i in range(50)), random.randrange(10, 20, 5) % 5)
print(all(0 <= random.randrange(7) < 7 for i in range(100)), all(-3 <= random.randrange(-3, 0) < 0 for i in range(50)))
print(all(2.0 <= random.uniform(2, 3) <= 3.0 for i in range(50)))
print(all(random.getrandbits(5) < 32 for i in range(100)), random.getrandbits(0), 0 <= random.getrandbits(100) < 2**100)
print(random.choice('abc') in 'abc', random.choice([7]))
l = list(range(20))
random.shuffle(l)
print(sorted(l) == list(range(20)))
for f, args in ((random.randrange, (5, 5)), (random.randint, (3, 2)), (random.randrange, (1, 5, 0))):
    try:
        f(*args)
        print('no error')
    except ValueError:
        print('ValueError')
try:
    random.choice([])
except IndexError:
    print('IndexError')


# each refusal with python3's text; big ranges and every seed type
import sys
sys.path.insert(0, 'fixtures')
from cases import attempt


for label, f in [('randint 5 1', lambda: random.randint(5, 1)), ('randrange 5 5', lambda: random.randrange(5, 5)),
                 ('randrange 10 1 2', lambda: random.randrange(10, 1, 2)), ('randint 1.5', lambda: random.randint(1.5, 3)),
                 ('randrange 2.0', lambda: random.randrange(2.0) in (0, 1)), ('randrange big', lambda: random.randrange(2**100) < 2**100),
                 ('randint big', lambda: 2**99 <= random.randint(2**99, 2**100) <= 2**100),
                 ('randrange big step', lambda: random.randrange(-2**80, 2**80, 2**79) % 2**79),
                 ('choice empty', lambda: random.choice([])), ('getrandbits 1.5', lambda: random.getrandbits(1.5)),
                 ('uniform str', lambda: random.uniform('a', 2)), ('seed list', lambda: random.seed([1])),
                 ('seed -5', lambda: random.seed(-5)), ('seed 2**100', lambda: random.seed(2**100)),
                 ('seed bytes', lambda: random.seed(b'ab')), ('seed bytearray', lambda: random.seed(bytearray(b'ab'))),
                 ('seed float', lambda: random.seed(1.5))]:
    attempt(label, f)

# sample and choices: what they take and refuse (their picks are the generator's own)
def t(label, f):
    try: r = f()
    except Exception as e: r = type(e).__name__ + ': ' + str(e)
    print(label, '->', r)
t('sample set', lambda: random.sample({1, 2}, 1)); t('sample dict', lambda: random.sample({1: 2}, 1)); t('sample big k', lambda: random.sample([1, 2], 3)); t('sample neg', lambda: random.sample([1], -1))
t('sample str', lambda: sorted(random.sample('abc', 3))); t('sample range', lambda: len(random.sample(range(10 ** 12), 5))); t('sample int', lambda: random.sample(5, 1));
t('sample 0', lambda: random.sample([1, 2], 0)); t('sample no k', lambda: random.sample([1, 2]))
t('choices empty', lambda: random.choices([], k=2)); t('choices empty 0', lambda: random.choices([], k=0)); t('choices weights len', lambda: random.choices([1, 2], [1], k=2)); t('both', lambda: random.choices([1], [1], cum_weights=[1]))
t('zero total', lambda: random.choices([1, 2], [0, 0])); t('neg weights', lambda: random.choices([1, 2], [-1, 1]) in ([1], [2])); t('k neg', lambda: random.choices([1], k=-1));
t('choices len', lambda: len(random.choices('ab', k=10))); t('choices default', lambda: len(random.choices('ab'))); t('cum weights', lambda: set(random.choices('ab', cum_weights=[0, 1], k=20))); t('weights one', lambda: set(random.choices('abc', [0, 5, 0], k=30)))
t('choices kw bad', lambda: random.choices([1], x=1)); t('choices inf', lambda: random.choices([1, 2], [1, float('inf')])); t('choices nan', lambda: random.choices([1, 2], [1, float('nan')]))
t('sample pos', lambda: random.sample(population=[1, 2], k=2) and 'ok');
for n, k in ((100, 50), (100, 100), (10 ** 9, 1000), (7, 0)):
    s = random.sample(range(n), k)
    print('sample', n, k, len(s) == k == len(set(s)), all(0 <= x < n for x in s))
w = random.choices(['never', 'always'], [0, 3], k=50)
print(set(w), len(w))

# the state saved and replayed; generators of their own (Random) leave the
# module's sequence alone; the distributions' draws lie where they should
random.seed(7)
g1 = [random.random() for _ in range(3)]
random.seed(7); r = random.Random(1); r.random(); g2 = [random.random() for _ in range(3)]
print(g1 == g2)
a, b = random.Random(42), random.Random(42)
print([a.randint(1, 100) for _ in range(5)] == [b.randint(1, 100) for _ in range(5)])
s = a.getstate(); x = a.random(); a.setstate(s); print(x == a.random())
print(isinstance(a, random.Random), a.random.__name__ if hasattr(a.random, "__name__") else "")
print(len(random.randbytes(5)), type(random.randbytes(3)).__name__, random.randbytes(0))
vals = [random.gauss(10, 2) for _ in range(2000)]; m = sum(vals) / len(vals); print(9.7 < m < 10.3)
vals = [random.expovariate(2) for _ in range(2000)]; m = sum(vals) / len(vals); print(0.4 < m < 0.6)
vals = [random.gammavariate(3, 2) for _ in range(2000)]; m = sum(vals) / len(vals); print(5.5 < m < 6.5)
vals = [random.gammavariate(0.5, 1) for _ in range(2000)]; m = sum(vals) / len(vals); print(0.4 < m < 0.6)
vals = [random.betavariate(2, 2) for _ in range(2000)]; print(all(0 <= v <= 1 for v in vals), 0.45 < sum(vals)/2000 < 0.55)
print(all(1 <= random.triangular(1, 3, 2) <= 3 for _ in range(200)), random.triangular(2, 2, 2), all(random.paretovariate(2) >= 1 for _ in range(100)), all(random.weibullvariate(1, 1) >= 0 for _ in range(100)), all(random.lognormvariate(0, 1) > 0 for _ in range(100)))
try: random.gammavariate(0, 1)
except ValueError as e: print(e)
c = random.Random(); c.seed(5); d = random.Random(5); print(c.random() == d.random(), c.choice([1]), sorted(c.sample(range(3), 3)))
