# Subclasses of the built-in types whose __init__/__new__ take other
# arguments than the base's; float, bytes and frozenset subclasses; what the
# base's constructor gives back for a subclass instance; namedtuple slicing,
# defaults and argument errors; the arguments of SystemExit.
from collections import namedtuple
import sys


def attempt(f):
    try:
        return f()
    except (TypeError, ValueError, AttributeError) as e:
        return '%s: %s' % (type(e).__name__, e)


class Scope(dict):
    def __init__(self, names, values, outer=None):
        super().__init__(zip(names, values))
        self.outer = outer

    def find(self, name):
        return self if name in self else self.outer.find(name)


top = Scope(['a', 'b'], [1, 2])
inner = Scope(('c',), (3,), top)
print(top, inner, inner.find('a') is top, len(inner), inner.outer is top, dict(inner), type(dict(inner)).__name__)


class Row(list):
    def __init__(self, n, fill, *, label='row'):
        super().__init__([fill] * n)
        self.label = label


r = Row(3, 0, label='zeros')
r.append(9)
print(r, r.label, len(r), list(r), type(list(r)).__name__, r[1:], type(r[1:]).__name__, r + [1])


class Tags(set):
    def __init__(self, *words):
        super().__init__(w.lower() for w in words)


print(sorted(Tags('A', 'b', 'a')), type(Tags() | {1}).__name__)


class Buffer(bytearray):
    def __init__(self, size, fill):
        super().__init__(bytes([fill]) * size)


b = Buffer(3, 65)
b += b'!'
print(b, len(b), bytes(b), type(b).__name__)


class Pair(tuple):
    def __new__(cls, a, b):
        return super().__new__(cls, (a, b))

    def __init__(self, a, b):
        self.total = a + b


p = Pair(1, 2)
print(p, p.total, type(p).__name__, tuple(p), type(tuple(p)).__name__, p[::-1], type(p[:1]).__name__)


class Repeat(str):
    def __new__(cls, text, times):
        return super().__new__(cls, text * times)


s = Repeat('ab', 3)
print(s, s.upper(), len(s), type(s).__name__, type(str(s)).__name__, s + '!', type(s + '!').__name__)


class Based(int):
    def __new__(cls, digits, base):
        return super().__new__(cls, digits, base)


n = Based('ff', 16)
print(n, n + 1, type(n).__name__, type(int(n)).__name__, hex(n), n == 255, {n: 1}[255])


class Metres(float):
    unit = 'm'

    def half(self):
        return Metres(self / 2)

    def __repr__(self):
        return '%gm' % self


m = Metres(3)
m.note = 'set'
print(m, m.half(), m * 2, type(m * 2).__name__, float(m), type(float(m)).__name__, m.note, m.unit,
      isinstance(m, float), Metres('2.5'), m == 3.0, m < 4, round(m), int(m), m.is_integer(), hash(m) == hash(3.0))


class Celsius(float):
    def __new__(cls, fahrenheit):
        return super().__new__(cls, (fahrenheit - 32) * 5 / 9)


print(Celsius(212), '%.1f' % Celsius(50), f'{Celsius(212):.2f}', sorted([Celsius(212), Celsius(32)]))


class Blob(bytes):
    def hexed(self):
        return self.hex()


bl = Blob(b'ab')
bl.tag = 1
print(bl, bl.hexed(), len(bl), Blob([1, 2]), bl + b'c', type(bl + b'c').__name__, bl[0], bl[:1], type(bl[:1]).__name__,
      bl == b'ab', bl.upper(), type(bl.upper()).__name__, bytes(bl), type(bytes(bl)).__name__, bl.tag, Blob('é', 'utf-8'))


class Frozen(frozenset):
    def __repr__(self):
        return 'Frozen(%s)' % sorted(self)


fr = Frozen([3, 1, 2])
print(fr, 2 in fr, len(fr), hash(fr) == hash(frozenset([1, 2, 3])), sorted(fr | {9}), type(fr | {9}).__name__,
      {fr: 'key'}[frozenset([1, 2, 3])], frozenset(fr) == fr, type(frozenset(fr)).__name__)
print(attempt(lambda: fr.add(4)), attempt(lambda: Frozen([1], [2])))
print(attempt(lambda: type('X', (set, frozenset), {})), attempt(lambda: type('Y', (float, int), {})),
      attempt(lambda: object.__new__(Metres)), attempt(lambda: object.__new__(Scope)))

# namedtuple: slices are plain tuples; defaults; errors as a function's
P = namedtuple('P', 'x y z')
pt = P(1, 2, 3)
for sl in (pt[1:], pt[::-1], pt[:0], pt[0:2], pt[-2:], pt[::2]):
    print(sl, type(sl).__name__)


class Q(namedtuple('Q', ['a', 'b'])):
    __slots__ = ()

    def total(self):
        return self.a + self.b


q = Q(3, 4)
print(q, q[1:], type(q[1:]).__name__, q.total(), q + (5,), type(q + (5,)).__name__, q * 2, tuple(q),
      type(tuple(q)).__name__, list(q), len(q), q._replace(b=9), q._asdict())
R = namedtuple('R', 'a b c', defaults=[8, 9])
print(R(1), R(1, 2), R(1, c=3), R._fields, R._field_defaults)
for args, kw in [((1, 2, 3, 4), {}), ((), {}), ((1,), {'d': 1}), ((1,), {'a': 1})]:
    print(attempt(lambda: R(*args, **kw)))
print(attempt(lambda: namedtuple('S', 'a b', defaults=[1, 2, 3])), attempt(lambda: namedtuple('S', 'a a')),
      attempt(lambda: namedtuple('S', 'a _b')), attempt(lambda: namedtuple('S', 'a def')),
      namedtuple('S', 'a def _c a', rename=True)._fields, attempt(lambda: namedtuple('1S', 'a')))
Four = namedtuple('Four', 'a b c d')
print(attempt(lambda: Four()), attempt(lambda: Four(1, 2)))

# SystemExit's arguments and code
for make in (lambda: SystemExit(), lambda: SystemExit(3), lambda: SystemExit('bye'), lambda: SystemExit(1, 2),
             lambda: SystemExit(None)):
    e = make()
    print(repr(e), e.args, e.code)
for call in (lambda: sys.exit(), lambda: sys.exit(0), lambda: sys.exit(None), lambda: sys.exit('text')):
    try:
        call()
    except SystemExit as e:
        print(e.args, e.code)
try:
    raise SystemExit
except SystemExit as e:
    print(e.args, e.code)

# a str, list or tuple subclass refuses + of another kind in its base's
# words, in place too; a slice has no hash here, as a dict key or looked up
class SubStr(str):
    pass
class SubTuple(tuple):
    pass
class SubList(list):
    pass
for expr in ("SubStr('a') + 1", "SubTuple((1,)) + [2]", "SubList([1]) + (2,)", "SubStr('a') + b'x'", "SubTuple() + 1.5",
             "hash(slice(1))", "{slice(1): 2}", "{}[1:2]", "slice(1) in {1}"):
    try:
        print(expr, repr(eval(expr)))
    except Exception as e:
        print(expr, type(e).__name__, e)
s = SubStr('a')
try:
    s += 5
except TypeError as e:
    print('+=', e)

# which str and bytes methods give the subclass's object itself and which a plain copy
class PS(str):
    pass


class PB(bytes):
    pass


sx = PS('x')
print([type(r).__name__ for r in (PS('a').strip(), PS('a').lower(), PS('a').replace('x', 'y'), PS('ab').split()[0],
                                   PS('a')[:], PS('a').ljust(1), PS('a').center(0), PS('a').zfill(0),
                                   PS('a').lstrip('x'))])
print([[type(t).__name__ for t in parts] for parts in (PS('axb').partition(sx), PS('a').rpartition(sx), 'axb'.partition(sx),
                                                        PB(b'a').partition(b'x'), b'axb'.partition(PB(b'x')),
                                                        bytearray(b'axb').partition(PB(b'x')))])
