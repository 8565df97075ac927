# Builtins that fall back to a class's own dunder methods: the result when
# the method is there, the error when it is missing or returns the wrong type.
def attempt(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, '!' + type(e).__name__)

class Num:
    def __init__(self, v): self.v = v
    def __repr__(self): return 'Num(%r)' % (self.v,)
    def __abs__(self): return Num(abs(self.v))
    def __neg__(self): return Num(-self.v)
    def __pos__(self): return Num(+self.v)
    def __invert__(self): return Num(~self.v)
    def __divmod__(self, o): return ('divmod', self.v, o)
    def __rdivmod__(self, o): return ('rdivmod', o, self.v)
    def __pow__(self, o, mod=None): return ('pow', self.v, o, mod)
    def __rpow__(self, o): return ('rpow', o, self.v)
    def __int__(self): return int(self.v)
    def __float__(self): return float(self.v)
    def __index__(self): return int(self.v)
    def __round__(self, n=None): return ('round', n)
    def __bool__(self): return self.v != 0
    def __len__(self): return 3
    def __hash__(self): return 42
    def __format__(self, spec): return 'F<' + spec + '>'
    def __bytes__(self): return b'NUM'
    def __lt__(self, o): return self.v < (o.v if isinstance(o, Num) else o)
    def __eq__(self, o): return isinstance(o, Num) and self.v == o.v
n = Num(-5)
for label, f in (('abs', lambda: abs(n)), ('neg', lambda: -n), ('pos', lambda: +n), ('inv', lambda: ~n),
                 ('divmod', lambda: divmod(n, 2)), ('rdivmod', lambda: divmod(7, n)), ('pow', lambda: pow(n, 2)),
                 ('pow3', lambda: pow(n, 2, 7)), ('rpow', lambda: pow(2, n)), ('**', lambda: n ** 3), ('r**', lambda: 3 ** n),
                 ('int', lambda: int(n)), ('float', lambda: float(n)), ('round', lambda: round(n)), ('round2', lambda: round(n, 2)),
                 ('bool', lambda: bool(n)), ('not', lambda: not Num(0)), ('len', lambda: len(n)), ('hash', lambda: hash(n)),
                 ('format', lambda: format(n, 'x>5')), ('fstring', lambda: f'{n:abc}|{n!r}|{n}'), ('str.format', lambda: '{0:q} {0!s}'.format(n)),
                 ('bytes', lambda: bytes(n)), ('hex', lambda: hex(n)), ('bin', lambda: bin(n)), ('oct', lambda: oct(n)),
                 ('range', lambda: range(n, 0)), ('index', lambda: [10, 20, 30, 40, 50][Num(-1)]), ('slice', lambda: 'abcdef'[Num(1):Num(3)]),
                 ('mul', lambda: 'ab' * Num(2)), ('sorted', lambda: sorted([Num(3), Num(1), Num(2)])), ('min', lambda: min(Num(3), Num(1))),
                 ('max', lambda: max([Num(3), Num(1)])), ('in', lambda: Num(1) in [Num(1)]), ('chr', lambda: chr(Num(65))),
                 ('%d', lambda: '%d %x' % (Num(3), Num(255))), ('%f', lambda: '%.1f' % Num(2)), ('%s', lambda: '%s|%r' % (n, n)),
                 ('math.floor', lambda: __import__('math').floor(Num(2))), ('struct', lambda: __import__('struct').pack('b', Num(3)))):
    attempt(label, f)

class Bare:
    pass
b = Bare()
for label, f in (('abs', lambda: abs(b)), ('divmod', lambda: divmod(b, 1)), ('pow', lambda: pow(b, 2)), ('neg', lambda: -b),
                 ('int', lambda: int(b)), ('float', lambda: float(b)), ('round', lambda: round(b)), ('len', lambda: len(b)),
                 ('format', lambda: format(b, '').split(' at ')[0]), ('format spec', lambda: format(b, '5')), ('bool', lambda: bool(b)),
                 ('index', lambda: [1][b]), ('iter', lambda: iter(b)), ('lt', lambda: b < b), ('eq', lambda: b == b), ('hash', lambda: hash(b) == hash(b))):
    attempt('bare ' + label, f)

class Wrong:
    def __int__(self): return 'x'
    def __float__(self): return 1
    def __len__(self): return -1
    def __index__(self): return 1.5
    def __bool__(self): return 1
    def __format__(self, spec): return 5
    def __hash__(self): return 'h'
    def __repr__(self): return 7
    def __str__(self): return None
w = Wrong()
for label, f in (('int', lambda: int(w)), ('float', lambda: float(w)), ('len', lambda: len(w)), ('index', lambda: [1, 2][w]),
                 ('bool', lambda: bool(w)), ('format', lambda: format(w, '')), ('hash', lambda: hash(w)), ('repr', lambda: repr(w)),
                 ('str', lambda: str(w))):
    attempt('wrong ' + label, f)

# NotImplemented from a forward method tries the reflected one, then TypeError
class A:
    def __add__(self, o): return NotImplemented
    def __radd__(self, o): return 'A.radd'
    def __eq__(self, o): return NotImplemented
    def __lt__(self, o): return NotImplemented
class B:
    def __radd__(self, o): return 'B.radd'
    def __gt__(self, o): return 'B.gt'
class SubInt(int):
    def __radd__(self, o): return 'SubInt.radd'
    def __rsub__(self, o): return 'SubInt.rsub'
for label, f in (('A+B', lambda: A() + B()), ('1+A', lambda: 1 + A()), ('A+1', lambda: A() + 1), ('A<B', lambda: A() < B()),
                 ('A==A', lambda: A() == A()), ('A<1', lambda: A() < 1), ('1+SubInt', lambda: 1 + SubInt(2)),
                 ('1-SubInt', lambda: 1 - SubInt(2)), ('SubInt+1', lambda: SubInt(2) + 1), ('SubInt*2', lambda: SubInt(2) * 2)):
    attempt(label, f)

# attribute access: properties, __getattr__ only for what is missing,
# __getattribute__, and hasattr/getattr with defaults
class Attrs:
    cls_attr = 'c'
    def __init__(self): self.inst = 'i'
    @property
    def prop(self): return 'p'
    @property
    def broken(self): raise AttributeError('inner')
    @property
    def failing(self): raise ValueError('v')
    def __getattr__(self, name):
        if name.startswith('dyn'):
            return 'dyn:' + name
        raise AttributeError(name)
a = Attrs()
for name in ('inst', 'cls_attr', 'prop', 'broken', 'failing', 'dyn_x', 'missing', '__class__'):
    attempt('hasattr ' + name, lambda: hasattr(a, name))
    attempt('getattr ' + name, lambda: getattr(a, name))
    attempt('getattr dflt ' + name, lambda: getattr(a, name, 'D'))
class Logged:
    def __init__(self): object.__setattr__(self, 'log', [])
    def __getattribute__(self, name):
        object.__getattribute__(self, 'log').append(name)
        if name == 'secret':
            raise AttributeError(name)
        return object.__getattribute__(self, name)
    def __getattr__(self, name): return 'fallback ' + name
    def __setattr__(self, name, v): object.__setattr__(self, name, v * 2)
    def __delattr__(self, name): object.__getattribute__(self, 'log').append('del ' + name)
l = Logged()
l.x = 21
print(l.x, l.secret, getattr(l, 'nothing', 'dflt'), hasattr(l, 'secret'))
del l.x
print(object.__getattribute__(l, 'log'))
class Slotted:
    def __init__(self): self.a = 1
s = Slotted()
setattr(s, 'b', 2); delattr(s, 'a')
print(vars(s), hasattr(s, 'a'), getattr(s, 'b'))
for label, f in (('delattr missing', lambda: delattr(s, 'zz')), ('getattr int name', lambda: getattr(s, 1)),
                 ('setattr on int', lambda: setattr(1, 'x', 2)), ('getattr none', lambda: getattr(None, 'x'))):
    attempt(label, f)

# format with its conversions over the built-in types
for v in (42, -3.5, 'txt', True, None, [1], (1, 2), b'b', 2**70, 0.0):
    for spec in ('', '>8', '<8', '^8', 'x', '.2f', 's', ',', '+', '08', '#x', 'e', '%'):
        attempt('format %r %r' % (v, spec), lambda: format(v, spec))
    attempt('conversions %r' % (v,), lambda: '{0!r} {0!s} {0!a} {0!r:>12}'.format(v))
