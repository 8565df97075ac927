# Generators consumed by sum(), list() and the like: every item, every
# error and the generator's own state are python3's, whatever the items
# are and whatever the generator does between them.
import sys
sys.path.insert(0, 'fixtures')
from cases import show

class Money:
    def __init__(self, c):
        self.c = c
    def __add__(self, other):
        return Money(self.c + (other.c if isinstance(other, Money) else other))
    __radd__ = __add__
    def __repr__(self):
        return 'Money(%r)' % self.c
class Half(float):
    def __radd__(self, other):
        return 'Half.__radd__(%r)' % (other,)

big = 2 ** 61
print(sum(x for x in range(10)), sum(x * 0.5 for x in range(7)), sum((x for x in [1, 2.5, 3]), 0.25))
print(sum(x for x in [big, big, -big]), sum(x for x in [big - 1, 1]), sum(x for x in [1.0, big, 2]))
print(sum(x for x in [1, 2, 'three'][:2]), sum((x for x in []), 7), sum((x for x in []), 1.5))
print(sum(Money(x) for x in range(4)), sum((x for x in [1, 2]), Money(10)), sum(x for x in [1, Money(2), 3]))
print(sum(x for x in [1.5, Half(2.0)]), sum([2.5, Half(1.0)]), sum(x for x in [True, True, 2]), sum(x for x in [2 ** 70, 1.5]))
print(sum(x for x in [1e308, 1e308, -1e308]), sum(x for x in [0.1] * 10), sum([0.1] * 10))
show('str items', lambda: sum(x for x in [1, 'a']))
show('start str', lambda: sum((x for x in []), ''))
print(list(x * x for x in range(6)), tuple(c for c in 'abc'), sorted(-x for x in range(5)), list(x for x in ()))
print(sum(sum(y for y in range(x)) for x in range(6)), [list(range(n)) for n in range(3)])

# the generator's own try blocks never see what happens in the consumer
def guarded(items):
    for x in items:
        try:
            yield x
        except Exception as e:
            yield 'caught %s' % type(e).__name__
show('consumer error', lambda: sum(guarded([1, 2, None, 4])))
print(list(guarded([1, None])), sum(guarded([1.5, 2])))

def raising(n):
    for i in range(n):
        yield i
    raise KeyError('after %d' % n)
show('generator raises', lambda: sum(raising(3)))
show('list of raising', lambda: list(raising(2)))
def stops():
    yield 1
    raise StopIteration('inside')
show('StopIteration inside', lambda: sum(stops()))

# partly consumed, then summed; summed, then asked again
g = (x for x in range(10))
print(next(g), next(g), sum(g), list(g), next(g, 'done'))
def counted():
    n = 0
    while n < 5:
        n += 1
        got = yield n
        if got is not None:
            n = got
g = counted()
print(next(g), g.send(3), sum(g), list(g))

# a generator that looks at what the consumer builds, or at itself
out = [0]
out.extend(len(out) + x for x in range(4))
print(out)
def selfish():
    yield 1
    try:
        next(me)
    except ValueError as e:
        yield str(e)
    yield 3
me = selfish()
print(list(me))

# yields inside an exception handler keep the exception being handled
def in_handler():
    try:
        raise ZeroDivisionError('kept')
    except ZeroDivisionError:
        yield 1
        yield 2
        try:
            raise
        except ZeroDivisionError as e:
            yield str(e)
print(list(in_handler()), sum(x for x in in_handler() if isinstance(x, int)))
try:
    raise IndexError('outer')
except IndexError:
    print(sum(in_handler() if False else (x for x in in_handler() if x != 'kept')))
    try:
        raise
    except IndexError as e:
        print('still', e)

# nested generators each keep their own consumer
def inner(n):
    for i in range(n):
        yield i * 1.5
def outer():
    for n in range(4):
        yield sum(inner(n))
        yield len(list(inner(n)))
print(sum(outer()), list(outer()))

# min and max, any and all, join: what stops them early leaves the
# generator where python3 leaves it
nan = float('nan')
def numbers():
    yield from (3, 1.5, -2, 7, 7.0, 2 ** 70, -0.0, 0)
print(min(x for x in [3, 1, 2]), max(x for x in [1.5, 2.5, -1.0]), max(x for x in ['b', 'abc', 'c']))
print(min(numbers()), max(numbers()), min(x for x in [nan, 1.0, 0.5]), max(x for x in [1.0, nan, 0.5]))
print(max(x for x in [1, 2.0, 2]), min(x for x in [2.0, 2, 1.0, 1]), max(x for x in [True, 1, False]))
print(max((x for x in []), default='empty'), min((x for x in [3, 1]), key=lambda v: -v), max(x for x in [[1], [2]]))
show('mixed', lambda: max(x for x in [1, 'a']))
show('empty', lambda: min(x for x in ()))
class Rank:
    def __init__(self, r):
        self.r = r
    def __lt__(self, other):
        return self.r < other.r
    def __gt__(self, other):
        return self.r > other.r
    def __repr__(self):
        return 'Rank(%d)' % self.r
print(max(Rank(x) for x in [2, 5, 1]), min(x for x in [3, Rank(1), Rank(0)] if isinstance(x, Rank)))
def flags(items):
    for x in items:
        yield x
    yield 'end'
g = flags([0, 0.0, None, False, 3, 0])
print(any(g), list(g))
g = flags([1, 2.5, True, 0, 4])
print(all(g), list(g))
g = flags([[], '', Rank(1)])
print(any(g), list(g), all(x for x in [1, [], 2]), any(x for x in [0, (), ()]), all(x for x in ()))
print(''.join(c.upper() for c in 'abc'), '-'.join(str(i) for i in range(5)), ''.join(x for x in []))
show('join non-str', lambda: ','.join(x for x in ['a', 1, 'b']))
show('join non-iterable', lambda: ''.join(5))
print(b'|'.join(bytes([65 + i]) for i in range(3)))

# dict() and update() of pairs from zip, enumerate and items(): unequal
# lengths, strict, an iterator of the program's own, an exhausted or
# half-used iterator, an unhashable key midway
class Z:
    def __init__(self, *its):
        self.z = zip(*its)
    def __iter__(self):
        return self
    def __next__(self):
        k, v = next(self.z)
        return (k, v * 10)
z = zip('abc', range(5))
next(z)
print(dict(zip('abc', range(5))), dict(zip(range(5), 'ab')), dict(Z('ab', [1, 2])), dict(z), dict(z))
print(dict(enumerate('xy', 3)), dict({'a': 1}.items(), b=2), dict(zip('ab', 'cd'), a='kw'))
d = {'k': 0}
d.update(zip('kq', [5, 6]))
print(d)
show('strict', lambda: dict(zip('abc', [1, 2], strict=True)))
show('unhashable', lambda: dict(zip(['a', [], 'c'], range(3))))
show('triples', lambda: dict(zip('ab', 'cd', 'ef')))
e = enumerate('abc')
show('partial', lambda: (next(e), dict(e)))
