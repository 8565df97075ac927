# Subscripts of instances whose class has its own __getitem__ and
# __setitem__, and calls of classes with nothing but object's __new__ and
# __init__: the ways the loop runs them itself must give what the general
# protocol gives, errors and unusual methods included.

class Grid:
    def __init__(self, w):
        self.w = w
        self.cells = {}
    def __getitem__(self, key):
        x, y = key
        if not (0 <= x < self.w and 0 <= y < self.w):
            raise IndexError('cell %r off the grid' % (key,))
        return self.cells.get(key, '.')
    def __setitem__(self, key, v):
        self[key]  # checked as a read is
        self.cells[key] = v
        return 'ignored'

g = Grid(3)
for i in range(5):
    try:
        g[i, i] = str(i)
        print(g[i, i], g[i, 0], end=' ')
    except IndexError as e:
        print('IndexError:', e)
print(sorted(g.cells.items()))

class Odd:
    def __getitem__(self):  # takes no key
        return 1
    def __setitem__(self, k, v, extra='x'):  # a default: not a plain call
        print('set', k, v, extra)
class Gen:
    def __getitem__(self, k):
        yield k
        yield k * 2
class Static:
    __getitem__ = staticmethod(lambda k: ('static', k))
class Lam:
    __getitem__ = lambda self, k: ('lambda', k)
o = Odd()
for attempt in range(2):
    try:
        o[1]
    except TypeError as e:
        print('TypeError:', e)
    o['k'] = 'v'
print(list(Gen()[3]), Lam()[4])
for attempt in range(2):
    try:
        print(Static()[5])
    except TypeError as e:
        print('TypeError:', e)

# a built-in's subclass, with and without its own __getitem__; a
# metaclass's __getitem__ on its classes; one added to a class later
class Doubling(list):
    def __getitem__(self, i):
        return 2 * list.__getitem__(self, i)
class Plain(list):
    pass
class Meta(type):
    def __getitem__(cls, k):
        return cls.__name__ + '[' + repr(k) + ']'
class Tagged(metaclass=Meta):
    pass
class Later:
    pass
d, p = Doubling([1, 2, 3]), Plain([1, 2, 3])
results = []
for step in range(3):
    if step == 2:
        Later.__getitem__ = lambda self, k: 'later ' + str(k)
    try:
        results.append((d[step], p[step], d[-1], p[1:], Tagged[step], Later()[step]))
    except TypeError as e:
        results.append('TypeError: %s' % e)
print(results)

# a class called with nothing: object's __new__ and __init__ alone, then
# ones the class gains; arguments it cannot take
class Empty:
    pass
class WithNew:
    def __new__(cls):
        return 'from __new__'
class Base:
    def __init__(self):
        self.made = 'by Base'
class Child(Base):
    pass
class Fail(Exception):
    pass
made = []
for step in range(4):
    if step == 2:
        Empty.__init__ = lambda self: setattr(self, 'late', True)
    elif step == 3:
        del Empty.__init__
    e = Empty()
    made.append((type(e).__name__, getattr(e, 'late', False), WithNew(), Child().made, repr(Fail())))
print(made)
for call in (lambda: Empty(1), lambda: Empty(x=1), lambda: object(1)):
    try:
        call()
    except TypeError as e:
        print('TypeError:', e)

# abs() of instances: a class's __abs__ whatever it returns or raises, one
# through a builtin's subclass, one that is no function
class Mag:
    def __init__(self, v):
        self.v = v
    def __abs__(self):
        if self.v is None:
            raise ValueError('no magnitude')
        return self.v if self.v >= 0 else 'negative'
class Count(int):
    pass
class Gener:
    def __abs__(self):
        yield 1
class Stat:
    __abs__ = staticmethod(lambda: 'static abs')
for x in (Mag(3), Mag(-2), Mag(None), Count(-4), Stat(), object()):
    try:
        print(repr(abs(x)))
    except (ValueError, TypeError) as e:
        print(type(e).__name__ + ':', e)
print(list(abs(Gener())))

# with blocks over a class's own __enter__ and __exit__: arguments taken
# each way, a true result on a normal exit, raises from either, and a
# block that raises (what __exit__ sees and whether it swallows it)
class Span:
    log = []
    def __init__(self, name, swallow=False, fail_in=None):
        self.name, self.swallow, self.fail_in = name, swallow, fail_in
    def __enter__(self):
        if self.fail_in == 'enter':
            raise RuntimeError('enter of ' + self.name)
        Span.log.append('+' + self.name)
        return self.name.upper()
    def __exit__(self, *exc):
        Span.log.append('-%s %s' % (self.name, exc[0].__name__ if exc[0] else None))
        if self.fail_in == 'exit':
            raise KeyError(self.name)
        return self.swallow
class Short:
    def __enter__(self, extra=1):
        return extra
    def __exit__(self, et, ev, tb):
        Span.log.append('short exit %s' % (et,))
        return True
for case in range(6):
    try:
        with Span('a', swallow=case == 1) as a, Short() as s, Span('b', fail_in=('enter', 'exit', None)[case % 3]):
            Span.log.append('body %s %s' % (a, s))
            if case >= 3:
                raise ValueError(case)
    except (RuntimeError, KeyError, ValueError) as e:
        Span.log.append('caught %r' % e)
print(Span.log)

# len() and `in` by a class's own __len__ and __contains__: results of
# every kind, checked as python3 checks them, and raises
class Sized:
    def __init__(self, n):
        self.n = n
    def __len__(self):
        if self.n == 'raise':
            raise LookupError('no size')
        return self.n
class Fussy:
    def __bool__(self):
        raise ArithmeticError('no truth')
class Holds:
    def __init__(self, answer):
        self.answer = answer
    def __contains__(self, x):
        if self.answer == 'raise':
            raise KeyError(x)
        return self.answer
class NoContains:
    __contains__ = None
for n in (3, 0, True, -1, 'x', 2 ** 70, 'raise', 2.5):
    try:
        print(repr(len(Sized(n))), end=' ')
    except (ValueError, TypeError, OverflowError, LookupError) as e:
        print(type(e).__name__ + ':', e, end=' | ')
print()
for answer in (True, False, [1], [], 0, 'yes', None, 'raise', Fussy()):
    try:
        print(1 in Holds(answer), 1 not in Holds(answer), end=' ')
    except (KeyError, ArithmeticError) as e:
        print(type(e).__name__ + ':', e, end=' | ')
print()
try:
    print(1 in NoContains())
except TypeError as e:
    print('TypeError:', e)
