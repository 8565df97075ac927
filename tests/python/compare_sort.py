# Ordering and equality of built-in values (str, tuple, list, numbers) and
# sorting: the answers, the errors and the calls made to a class's own
# comparison methods must be python3's.
# pykit: --heap 8000000
nan = float('nan')
big = 2 ** 70

import sys
sys.path.insert(0, 'fixtures')
from cases import show

# tuples and lists: equality by identity first, then ==; order by the first
# unequal items
other_nan = float('nan')
cases = [
    ((nan,), (nan,)), ((nan,), (other_nan,)), ([nan], [nan]), ([nan], [other_nan]),
    ((1, nan), (1, nan)), ((1, nan, 2), (1, nan, 3)), ((nan, 1), (other_nan, 2)),
    ((1, 2), (1, 2, 0)), ((), ()), ((1, 'a'), (1, 'b')), (('b',), ('a', 'z')),
    ((1, 2.0), (1.0, 2)), ((big, 1), (big + 1, 0)), ((-big, 'x'), (-big, 'x')),
    ((True, 1), (1, True)), ((1.5, 'x'), (1, 'y')), ((2 ** 53 + 1, 0), (float(2 ** 53), 0)),
    (('é', 1), ('e', 2)), (('ab\0', 1), ('ab', 2)), (('\uffff',), ('\U00010000',)),
    (((1, 2), 3), ((1, 2), 4)), (((1, (2, nan)),), ((1, (2, nan)),)),
]
for a, b in cases:
    print(repr(a), repr(b), a == b, a != b, a < b, a <= b, a > b, a >= b)
t = (nan, [nan])
print(t == t, [t] == [t], t == (nan, [nan]), t < t, t <= t)

# items that cannot be ordered: the first unequal pair decides, with its error
for a, b in [((1, 'a'), (1, 2)), ((1, None), (1, None)), ((None, 1), (None, 2)),
             ((1, None), (2, None)), (('a', {}), ('a', {})), ([1, {}], [1, []]),
             ((1, 2), [1, 2]), ('a', b'a'), ((1,), 'a')]:
    show('%r < %r' % (a, b), lambda: a < b)
    show('%r == %r' % (a, b), lambda: a == b)

# strings: code point order, prefixes, equality of equal text made apart
parts = ['', 'a', 'ab', 'abc', 'b', 'B', 'é', 'ε', '€', '\U0001f600', 'a\0', 'z' * 40, 'z' * 39 + 'y']
print(sorted(parts), sorted(parts, reverse=True))
made = ''.join(['ab', 'c'])
print(made == 'abc', made != 'abc', 'abc' < made + '\0', [x < y for x in parts[:4] for y in parts[:4]])

# subclasses keep their own methods, inside tuples and lists and when sorted
log = []
class Word(str):
    def __lt__(self, other):
        log.append(('lt', str(self), str(other)))
        return len(self) < len(other)
    def __eq__(self, other):
        log.append(('eq', str(self), str(other)))
        return len(self) == len(other)
    __hash__ = str.__hash__
class Num(int):
    def __lt__(self, other):
        log.append(('nlt', int(self), int(other)))
        return int(self) > int(other)
class Pair(tuple):
    def __lt__(self, other):
        log.append(('plt',))
        return self[1] < other[1]
print((Word('bb'), 1) < (Word('a'), 2), log); log.clear()
print((Word('bb'), 1) == (Word('aa'), 1), log); log.clear()
print(Word('bb') < 'a', 'a' < Word('bb'), log); log.clear()
print(sorted([Word('ccc'), Word('a'), Word('bb')]), len(log) > 0); log.clear()
print(sorted([Num(1), Num(3), Num(2)]), (Num(1), 0) < (Num(2), 0), len(log) > 0); log.clear()
print(sorted([Pair((1, 3)), Pair((2, 1)), Pair((0, 2))]), Pair((1, 3)) < Pair((2, 1)), len(log) > 0); log.clear()
print(sorted([(Word('bb'), 2), (Word('a'), 1)]), sorted([('bb', 2), ('a', 1)]))

class Rev:
    def __init__(self, v):
        self.v = v
    def __eq__(self, other):
        return isinstance(other, Rev) and self.v == other.v
    def __lt__(self, other):
        return self.v > other.v
    def __repr__(self):
        return 'Rev(%r)' % self.v
print(sorted([Rev(1), Rev(3), Rev(2)]), (1, Rev(1)) < (1, Rev(0)), [Rev(2)] == [Rev(2)], (Rev(1),) in [(Rev(1),)])
class OnlyGt:
    def __init__(self, v):
        self.v = v
    def __gt__(self, other):
        return self.v > other.v
    def __repr__(self):
        return 'G%d' % self.v
print(sorted([OnlyGt(2), OnlyGt(1), OnlyGt(3)]))

# sorted, min, max, `in`, index and count asking instances: the left one's
# own method first, the reflected one of the right when it declines (or
# first, for a subclass that has its own), results taken by their truth,
# and methods that are no plain function
class Half:
    def __init__(self, v):
        self.v = v
    def __lt__(self, other):
        log.append(('lt', self.v))
        return self.v < other.v if isinstance(other, Half) else NotImplemented
    def __gt__(self, other):
        log.append(('gt', self.v))
        return self.v > other.v if isinstance(other, Half) else NotImplemented
    def __eq__(self, other):
        log.append(('eq', self.v))
        return [1] if isinstance(other, Half) and self.v == other.v else NotImplemented
    def __repr__(self):
        return 'H%r' % (self.v,)
class Whole(Half):
    def __gt__(self, other):
        log.append(('Wgt', self.v))
        return self.v > other.v
class Other:
    def __init__(self, v):
        self.v = v
    def __gt__(self, other):
        log.append(('Ogt', self.v))
        return self.v > other.v
    def __eq__(self, other):
        log.append(('Oeq', self.v))
        return 0
class ByObject:
    def __init__(self, v):
        self.v = v
    __lt__ = staticmethod(lambda a, b: a.v < b.v)
    def __repr__(self):
        return 'B%r' % (self.v,)
log.clear()
for label, f in [
    ('halves', lambda: (sorted([Half(2), Half(0), Half(1)]), min(Half(3), Half(1)), max([Half(1), Half(4)]))),
    ('subclass', lambda: (sorted([Half(2), Whole(1)]), min(Whole(5), Half(4)))),
    ('declined', lambda: (Half(1) < Other(2), min(Other(0), Half(1)).v)),
    ('search', lambda: (Half(2) in [Half(1), Half(2)], Half(9) in [Other(9)], [Half(1), Half(2)].index(Half(2)),
                        [Half(1), Other(1), Half(1)].count(Half(1)))),
    ('staticmethod', lambda: (sorted([ByObject(2), ByObject(1)]), max(ByObject(1), ByObject(3)))),
    ('unorderable', lambda: sorted([Half(1), Other(2), 3])),
]:
    show(label, f)
    print(' ', log)
    log.clear()

# deep nesting: RecursionError, not a crash
deep_a, deep_b = (), ()
for i in range(30000):
    deep_a, deep_b = (deep_a,), (deep_b,)
for op in ('==', '<'):
    try:
        eval('deep_a %s deep_b' % op)
        print(op, 'compared')
    except RecursionError:
        print(op, 'RecursionError')
same = deep_a
print(deep_a == same, [deep_a] == [same])

# sorting: keys computed once each, stable, reverse stable
calls = []
def key(w):
    calls.append(w)
    return (-len(w), w.lower())
words = ['pear', 'Fig', 'apple', 'fig', 'Kiwi', 'plum', 'date', 'Apple', 'kiwi']
print(sorted(words, key=key), len(calls) == len(words))
print(sorted(words, key=str.lower), sorted(words, key=str.lower, reverse=True))
print(sorted(words, key=len), sorted(words, key=len, reverse=True))
counts = {'b': 3, 'a': 3, 'c': 1, 'd': 2, 'e': 3}
print(sorted(counts.items(), key=lambda kv: (-kv[1], kv[0])), sorted(counts, key=counts.get, reverse=True))
recs = [(i % 4, i) for i in range(20)]
print(sorted(recs, key=lambda r: r[0]) == [r for k in range(4) for r in recs if r[0] == k],
      sorted(recs, key=lambda r: r[0], reverse=True) == [r for k in range(3, -1, -1) for r in recs if r[0] == k])
mixed = [3, 1.5, -2, big, 2.0, True, -big, 0, 1, 2, 0.0, -0.0, False, 2 ** 53 + 1, float(2 ** 53)]
print(sorted(mixed), sorted(mixed, reverse=True), sorted(mixed, key=lambda x: -x))
print(sorted([nan, 1.0, 0.5]) [1:], sorted([3, 1, 2], key=lambda x: nan))
print(sorted([(2, 'b'), (1, 'z'), (2, 'a'), (1, 'a')]), sorted([[2, 1], [1, 2], [1], []]))
print(sorted('the quick brown fox jumps over the lazy dog'.split(), key=lambda w: (w[-1], w)))
print(sorted([-1, 5, 3] * 30)[::29], sorted(range(200, 0, -1))[:3], sorted(list(range(100)) + list(range(50)))[-3:])
long_run = list(range(1000)) + [500.5] + list(range(1000, 0, -1))
print(sorted(long_run) == sorted(long_run, key=float), sorted(long_run)[495:505])
print(sorted([], key=len), sorted([7], key=lambda x: x), sorted(['x']), [].sort())

# errors: unorderable keys, a key that raises, a list changed while sorted
show('mixed', lambda: sorted([1, 'a']))
show('mixed later', lambda: sorted([1, 2, 3, 'a', 4]))
show('none', lambda: sorted([None, None]))
show('tuple items', lambda: sorted([(1, 'a'), (1, 2)]))
show('key mixed', lambda: sorted(['a', 'bb'], key=lambda w: w if len(w) > 1 else 1))
show('key of one', lambda: sorted([5], key=lambda x: 1 / 0))
show('bad keyword', lambda: sorted([1], cmp=None))
show('positional', lambda: [2, 1].sort(None))
l = [3, 1, 2]
def bad_key(x):
    if x == 2:
        raise KeyError(x)
    return x
show('key raises', lambda: l.sort(key=bad_key))
print(l)
l = [3, 1, 2]
def sees(x):
    print('inside', len(l), l)
    return x
l.sort(key=sees)
print(l)
l = [3, 1, 2]
def grows(x):
    l.append(x)
    return x
show('grows', lambda: l.sort(key=grows))
print(l)
l = [1]
show('grows one', lambda: l.sort(key=lambda x: l.append(0)))
print(l)
class Meddle:
    def __init__(self, v):
        self.v = v
    def __lt__(self, other):
        target.append(self.v)
        return self.v < other.v
    def __repr__(self):
        return 'M%d' % self.v
target = [Meddle(2), Meddle(1), Meddle(3)]
show('lt appends', lambda: target.sort())
print(sorted(m.v for m in target))
class Boom:
    def __lt__(self, other):
        raise ArithmeticError('no order')
items = [Boom(), Boom(), 1]
show('lt raises', lambda: items.sort())
print(len(items), sum(1 for x in items if isinstance(x, Boom)))

# long lists: runs, merges and equal keys in every arrangement
seed = 99
def rnd(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7fffffff
    return (seed >> 4) % n
for size, spread in ((70, 5), (1000, 7), (3000, 1000), (2500, 2)):
    data = [(rnd(spread), i) for i in range(size)]
    data[size // 3: size // 2] = sorted(data[size // 3: size // 2])
    data[size // 2: size * 2 // 3] = sorted(data[size // 2: size * 2 // 3], reverse=True)
    data = [(k, j) for j, (k, i) in enumerate(data)]
    by_key = sorted(data, key=lambda p: p[0])
    print(size, by_key == sorted(data, key=lambda p: (p[0], p[1])),
          sorted(data, key=lambda p: p[0], reverse=True) == sorted(data, key=lambda p: (-p[0], p[1])),
          sorted(data) == by_key, sum(i * p[1] for i, p in enumerate(by_key)))
    floats = [k / 3 for k, i in data]
    strs = ['%05d' % k for k, i in data]
    print(sorted(floats) == sorted(floats, key=lambda x: x), sorted(strs)[::size // 7],
          sorted(strs, reverse=True) == sorted(strs)[::-1])

# a comparison that fails part way leaves every item in the list
class Flaky:
    budget = 0
    def __init__(self, v):
        self.v = v
    def __lt__(self, other):
        Flaky.budget -= 1
        if Flaky.budget < 0:
            raise RuntimeError('gave up')
        return self.v < other.v
for budget in (5, 100, 700, 100000):
    Flaky.budget = budget
    pool = [Flaky(rnd(50)) for i in range(300)]
    before = sorted(f.v for f in pool)
    show('flaky %d' % budget, lambda: pool.sort())
    print(len(pool), sorted(f.v for f in pool) == before)
    Flaky.budget = budget
    pool = [rnd(50) for i in range(300)]
    before = sorted(pool)
    show('flaky key %d' % budget, lambda: pool.sort(key=Flaky, reverse=True))
    print(len(pool), sorted(pool) == before, pool == before[::-1])
