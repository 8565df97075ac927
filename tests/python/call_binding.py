# Argument binding at its corners: positional and keyword, defaults,
# keyword-only and positional-only parameters, *args and **kwargs, and the
# errors for missing, extra and repeated arguments; also for methods,
# lambdas, classes and built-in functions.
def attempt(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, '!' + type(e).__name__)

def f(a, b=2, *args, c, d=4, **kw): return (a, b, args, c, d, kw)
def g(a, /, b, *, c=3): return (a, b, c)
def h(*args, **kw): return (args, kw)
def k(a, b=[], c={}): b.append(a); return b
def m(x, y=None, *, z): return (x, y, z)
calls = [
    ('f(1, c=3)', lambda: f(1, c=3)), ('f(1, 2, 3, 4, c=5, e=6)', lambda: f(1, 2, 3, 4, c=5, e=6)),
    ('f(c=1, a=2)', lambda: f(c=1, a=2)), ('f(1)', lambda: f(1)), ('f()', lambda: f()),
    ('f(1, a=2, c=3)', lambda: f(1, a=2, c=3)), ('f(1, c=3, **{"c": 4})', lambda: f(1, c=3, **{'c': 4})),
    ('f(*[1, 2, 3], c=0)', lambda: f(*[1, 2, 3], c=0)), ('f(**{"a": 1, "c": 2, "z": 3})', lambda: f(**{'a': 1, 'c': 2, 'z': 3})),
    ('f(1, **{"b": 5}, c=6)', lambda: f(1, **{'b': 5}, c=6)), ('f(1, *(), **{}, c=0)', lambda: f(1, *(), **{}, c=0)),
    ('f(1, 2, b=3, c=4)', lambda: f(1, 2, b=3, c=4)), ('f(1, **{1: 2})', lambda: f(1, **{1: 2})),
    ('f(1, **{"d": 1}, **{"d": 2}, c=0)', lambda: f(1, **{'d': 1}, **{'d': 2}, c=0)),
    ('g(1, 2)', lambda: g(1, 2)), ('g(1, b=2, c=4)', lambda: g(1, b=2, c=4)), ('g(a=1, b=2)', lambda: g(a=1, b=2)),
    ('g(1, 2, 3)', lambda: g(1, 2, 3)), ('g(1)', lambda: g(1)), ('g(1, 2, d=1)', lambda: g(1, 2, d=1)),
    ('h()', lambda: h()), ('h(1, *[2, 3], x=1, **{"y": 2})', lambda: h(1, *[2, 3], x=1, **{'y': 2})),
    ('h(*"ab", *range(2))', lambda: h(*'ab', *range(2))), ('h(**{"a": 1}, **{"b": 2})', lambda: h(**{'a': 1}, **{'b': 2})),
    ('h(*1)', lambda: h(*1)), ('h(**[1])', lambda: h(**[1])), ('h(a=1, **{"a": 2})', lambda: h(a=1, **{'a': 2})),
    ('k(1)', lambda: k(1)), ('k(2)', lambda: k(2)), ('k(3, [])', lambda: k(3, [])),
    ('m(1, z=2)', lambda: m(1, z=2)), ('m(1, 2)', lambda: m(1, 2)), ('m(1, 2, 3)', lambda: m(1, 2, 3)),
    ('lambda', lambda: (lambda x, *r, y=1, **o: (x, r, y, o))(0, 1, y=2, q=3)),
    ('lambda missing', lambda: (lambda x: x)()), ('lambda extra', lambda: (lambda: 0)(1)),
]
for label, fn in calls:
    attempt(label, fn)

class C:
    def meth(self, a, *, b=1): return (a, b)
    @classmethod
    def cm(cls, *a, **k): return (cls.__name__, a, k)
    @staticmethod
    def sm(x=0, **k): return (x, k)
    def __init__(self, v=0, *, w=1): self.v, self.w = v, w
    def __call__(self, *a, **k): return ('call', a, k)
c = C()
for label, fn in (('meth', lambda: c.meth(1, b=2)), ('meth self kw', lambda: C.meth(self=c, a=1)),
                  ('meth unbound', lambda: C.meth(c, 5)), ('meth missing', lambda: c.meth()),
                  ('meth extra', lambda: c.meth(1, 2)), ('cm', lambda: c.cm(1, x=2)), ('cm cls', lambda: C.cm()),
                  ('sm', lambda: C.sm(x=5, y=6)), ('sm inst', lambda: c.sm(1)), ('init', lambda: vars(C(3, w=4))),
                  ('init extra', lambda: C(1, 2)), ('init kw', lambda: C(x=1)), ('call', lambda: c(1, k=2)),
                  ('bound kw self', lambda: c.meth(self=1, a=1))):
    attempt(label, fn)

# built-in functions and methods take their keywords too, and refuse unknown ones
for label, fn in (('sorted key', lambda: sorted([3, 1, 2], key=lambda v: -v, reverse=False)),
                  ('sorted pos key', lambda: sorted([1], None)), ('print sep end', lambda: print(1, 2, sep='-', end='!\n')),
                  ('print bad kw', lambda: print(1, bad=2)), ('int base kw', lambda: int('ff', base=16)),
                  ('max key default', lambda: max([], key=len, default='d')), ('max default pos', lambda: max([], default=0)),
                  ('min key', lambda: min('aa', 'b', key=len)), ('enumerate start', lambda: list(enumerate('ab', start=5))),
                  ('dict kw', lambda: dict(a=1, **{'b': 2})), ('split kw', lambda: 'a b c'.split(maxsplit=1)),
                  ('split sep kw', lambda: 'a,b'.split(sep=',')), ('str.join kw', lambda: ','.join(iterable=['a'])),
                  ('list.sort pos', lambda: [2, 1].sort(len)), ('range kw', lambda: range(stop=3)),
                  ('round ndigits', lambda: round(2.567, ndigits=2)), ('len extra', lambda: len([1], [2])),
                  ('sum start', lambda: sum([1, 2], start=10)), ('pow kw', lambda: pow(2, exp=3)),
                  ('encode kw', lambda: 'é'.encode(encoding='latin-1', errors='strict')),
                  ('zip', lambda: list(zip([1, 2], 'ab'))), ('getattr 4', lambda: getattr(1, 'real', 2, 3))):
    attempt(label, fn)

# closures and defaults evaluated once, at definition
def make(n):
    def inner(x, add=n * 2):
        return x + add + n
    return inner
fs = [make(i) for i in range(3)]
print([fn(1) for fn in fs], [fn(1, 0) for fn in fs])
acc = [lambda v, i=i: v * i for i in range(3)]
late = [lambda v: v * i for i in range(3)]
print([fn(10) for fn in acc], [fn(10) for fn in late])
def outer():
    x = 1
    def bump():
        nonlocal x
        x += 1
        return x
    return bump
bump = outer()
print(bump(), bump(), f.__name__, (lambda: 0).__name__)

# a call's faults are named in python3's order: the keywords (unknown, given
# twice, positional-only ones named in the parameters' order), then too many
# positional arguments (with the keyword-only ones given), then missing ones
def kw_default(a=1, *, b): return a
def kw_only(a, *, b, c=3): return a
def pos_only(a, b, /): return a
def mixed(a, /, b, *, c=3): return a
for fn, args, kwargs in [(kw_default, (2, 1, 2), {'b': 6}), (kw_only, (1, 2), {'b': 1, 'c': 2}), (kw_only, (1, 2), {'c': 5}),
                         (pos_only, (1, 2, 3), {'b': 6}), (pos_only, (), {'b': 6, 'a': 1}), (mixed, (1, 2, 3), {'a': 5}),
                         (kw_default, (1, 1), {'a': 5}), (kw_default, (1, 1), {'e': 9}), (kw_only, (1, 2, 3), {'b': 1})]:
    try:
        fn(*args, **kwargs)
    except TypeError as e:
        print(e)

# a class called with keywords runs its __init__ as a call with them would
# (faults named by the __init__), and an __init__ that is a generator
# function gives the generator, which is no None
class Made:
    def __init__(self, x, y=2, *, z=3):
        self.s = x + y + z
class GenInit:
    def __init__(self):
        yield 1
class KwInit:
    def __init__(self, **kw):
        self.kw = sorted(kw.items())
for make in (lambda: Made(1, z=5), lambda: Made(x=1, y=1), lambda: Made(y=1), lambda: Made(1, q=2),
             lambda: Made(1, x=2), lambda: Made(1, 2, 3), lambda: GenInit(), lambda: KwInit(a=1, b=2)):
    for _ in range(2):
        try:
            o = make()
            print(type(o).__name__, getattr(o, 's', None), getattr(o, 'kw', None))
        except TypeError as e:
            print('TypeError', e)

# a bound method called with *args and **kwargs of every length, and a bound
# generator method so called
class Spread:
    def count(self, *args, **kw):
        return (type(self).__name__, len(args), sum(args), sorted(kw))
    def gen(self, a, *rest):
        yield from (a,) + rest
    def fixed(self, a, b, c=0):
        return a + b + c
s = Spread()
for n in (0, 3, 6, 7, 8, 20):
    print(s.count(*range(n)), s.count(*range(n), **{'k%d' % i: i for i in range(n % 4)}))
print(list(s.gen(*range(9))), s.fixed(*(1, 2)), s.fixed(*(1,), **{'b': 5}))
try:
    s.fixed(*range(9))
except TypeError as e:
    print(e)
