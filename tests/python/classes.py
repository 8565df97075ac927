# Classes: inheritance, C3 MRO, super, properties, static/class methods, dunders.
class Animal:
    kind = 'animal'
    count = 0
    def __init__(self, name):
        self.name = name
        Animal.count += 1
    def speak(self):
        return f'{self.name} makes a sound'
    def __repr__(self):
        return f'{type(self).__name__}({self.name!r})'
class Dog(Animal):
    kind = 'dog'
    def __init__(self, name, breed):
        super().__init__(name)
        self.breed = breed
    def speak(self):
        return super().speak() + ' (woof)'
d = Dog('Rex', 'lab')
print(d, d.speak(), d.kind, Animal.kind, Animal.count, isinstance(d, Animal), issubclass(Dog, Animal))
print(type(d) is Dog, Dog.__name__, Dog.__bases__, [c.__name__ for c in Dog.__mro__], d.__dict__)
class A:
    def who(self): return 'A'
class B(A):
    def who(self): return 'B>' + super().who()
class C(A):
    def who(self): return 'C>' + super().who()
class D(B, C):
    def who(self): return 'D>' + super().who()
print(D().who(), [k.__name__ for k in D.mro()])
try:
    class Bad(A, B): pass
except TypeError as e:
    print('TypeError', e)
class Temp:
    def __init__(self, c):
        self._c = c
    @property
    def f(self):
        return self._c * 9 / 5 + 32
    @f.setter
    def f(self, v):
        self._c = (v - 32) * 5 / 9
    @property
    def ro(self):
        return 'read-only'
    @staticmethod
    def info(x):
        return 'static ' + str(x)
    @classmethod
    def make(cls, c):
        return cls(c)
t = Temp.make(100)
print(t.f, Temp.info(1), t.info(2))
t.f = 32
print(t._c, t.ro)
try:
    t.ro = 1
except AttributeError as e:
    print('AttributeError', e)
class Vec:
    def __init__(self, x, y): self.x, self.y = x, y
    def __add__(self, o): return Vec(self.x + o.x, self.y + o.y)
    def __sub__(self, o): return Vec(self.x - o.x, self.y - o.y)
    def __mul__(self, k): return Vec(self.x * k, self.y * k)
    __rmul__ = __mul__
    def __neg__(self): return Vec(-self.x, -self.y)
    def __abs__(self): return (self.x ** 2 + self.y ** 2) ** 0.5
    def __eq__(self, o): return isinstance(o, Vec) and (self.x, self.y) == (o.x, o.y)
    def __hash__(self): return hash((self.x, self.y))
    def __lt__(self, o): return abs(self) < abs(o)
    def __repr__(self): return f'Vec({self.x}, {self.y})'
    def __str__(self): return f'<{self.x},{self.y}>'
    def __bool__(self): return bool(self.x or self.y)
    def __iadd__(self, o):
        self.x += o.x; self.y += o.y
        return self
v = Vec(3, 4)
print(v + Vec(1, 1), v - Vec(1, 1), v * 2, 3 * v, -v, abs(v), v == Vec(3, 4), v != Vec(0, 0), str(v), [v])
print(sorted([Vec(5, 5), Vec(1, 0), Vec(2, 2)]), bool(Vec(0, 0)), len({Vec(1, 1), Vec(1, 1)}), Vec(1, 2) in [Vec(1, 2)])
w = v
v += Vec(1, 1)
print(w is v, w, max(Vec(1, 1), Vec(0, 9)))
class Seq:
    def __init__(self, n): self.n = n
    def __len__(self): return self.n
    def __getitem__(self, i):
        if isinstance(i, slice):
            return list(range(self.n))[i]
        if i >= self.n: raise IndexError(i)
        return i * i
    def __contains__(self, x): return x == 'magic'
    def __call__(self, *a): return ('called', a)
print(len(Seq(4)), list(Seq(4)), Seq(5)[1:3], 'magic' in Seq(1), 3 in Seq(1), Seq(0)(1, 2), bool(Seq(0)))
class Countdown:
    def __init__(self, n): self.n = n
    def __iter__(self): return self
    def __next__(self):
        if self.n <= 0: raise StopIteration
        self.n -= 1
        return self.n
print(list(Countdown(3)), sum(Countdown(5)), [x for x in Countdown(2)])
class Dyn:
    def __getattr__(self, name): return 'dyn:' + name
    def __setattr__(self, name, value): object.__setattr__(self, name, str(value) + '!')
dy = Dyn(); dy.real = 5
print(dy.anything, dy.real, hasattr(dy, 'x'), getattr(dy, 'y', None))
class Ctx:
    def __init__(self, tag): self.tag = tag
    def __enter__(self):
        print('enter', self.tag); return self.tag
    def __exit__(self, t, v, tb):
        print('exit', self.tag, t.__name__ if t else None, v)
        return t is KeyError
with Ctx('a') as x, Ctx('b') as y:
    print('body', x, y)
with Ctx('c'):
    raise KeyError('swallowed')
print('after with')
class Base:
    registry = []
    def __init_subclass__(cls, **kw):
        super().__init_subclass__()
        Base.registry.append(cls.__name__)
class P1(Base): pass
class P2(Base): pass
print(Base.registry)
class Meta(type):
    def __new__(mcs, name, bases, ns):
        ns['tagged'] = name.lower()
        return super().__new__(mcs, name, bases, ns)
class Tagged(metaclass=Meta): pass
print(Tagged.tagged, type(Tagged).__name__)
class Slotless:
    pass
s = Slotless(); s.a = 1; setattr(s, 'b', 2); del s.a
print(vars(s), getattr(s, 'a', 'gone'))
class MyList(list):
    def total(self): return sum(self)
ml = MyList([1, 2, 3]); ml.append(4)
print(ml.total(), len(ml), ml[0], isinstance(ml, list), ml)
class MyDict(dict):
    def __missing__(self, key): return key * 2
md = MyDict(a=1)
print(md['a'], md['zz'], 'zz' in md)
class Desc:
    def __get__(self, obj, owner): return 'desc-get' if obj else 'class-get'
    def __set__(self, obj, value): obj.__dict__['stored'] = value
class HasDesc:
    attr = Desc()
h = HasDesc(); h.attr = 5
print(h.attr, HasDesc.attr, h.stored)
class Counter:
    __slots__ = ()
print(Counter.__name__, callable(Counter), callable(1), Animal.speak(d))
class Eq:
    def __init__(self, v): self.v = v
    def __eq__(self, o): return self.v == o.v
try:
    hash(Eq(1))
except TypeError as e:
    print('TypeError', e)
class NoInit: pass
try:
    NoInit(1)
except TypeError as e:
    print('TypeError', e)
print(Eq(1) == Eq(1), Eq(1) != Eq(2), NoInit() == NoInit())
class Point:
    def __init__(self, x=0, *, y=0): self.x, self.y = x, y
    def __format__(self, spec): return f'P[{self.x:{spec}},{self.y:{spec}}]'
print(f'{Point(1, y=2):03d}', format(Point(), ''))
class Point(tuple):
    def __new__(cls, x, y):
        return super().__new__(cls, (x, y))
    @property
    def x(self): return self[0]
    @property
    def y(self): return self[1]
    def __repr__(self): return 'Point(x=%r, y=%r)' % self
p = Point(1, 2)
p.label = 'a'
print(p, p.x, p.y, len(p), p == (1, 2), hash(p) == hash((1, 2)), isinstance(p, tuple), p.label, p + (3,), list(p))
a, b = p
print(a, b, p[0:1], sorted([Point(2, 1), Point(1, 5)]))
class Plain(tuple): pass
print(Plain([1, 2]), Plain(), type(Plain('ab')).__name__)
class Color(int):
    names = {}
    def __new__(cls, value, name):
        obj = super().__new__(cls, value)
        obj.label = name
        Color.names[value] = name
        return obj
    def __repr__(self):
        return '<Color.%s: %d>' % (self.label, self)
RED = Color(1, 'RED')
BLUE = Color(2, 'BLUE')
print(RED, BLUE, RED + BLUE, RED * 10, RED == 1, BLUE > RED, int(BLUE), RED.label, isinstance(RED, int))
print([0, 'one', 'two'][BLUE], hash(RED) == hash(1), {RED: 'r'}[1], str(RED), f'{BLUE:03d}', RED | BLUE, -RED, bool(Color(0, 'Z')))
class Big(int): pass
b = Big(2 ** 80)
print(b, b + 1, type(b + 1).__name__, type(b).__name__, Big(), Big('ff', 16), sorted([Big(3), 1, Big(2)]))
class Tag(str):
    def __new__(cls, text, level=1):
        obj = super().__new__(cls, text.upper())
        obj.level = level
        return obj
    def shout(self):
        return self + '!' * self.level
t = Tag('hi', 3)
print(t, t.shout(), len(t), t.lower(), t == 'HI', {t: 1}['HI'], t.level, isinstance(t, str), repr(t), t + 'x', type(t + 'x').__name__)
print('%s-%s' % (t, Tag('a')), f'{t:>5}', t.startswith('H'), sorted([Tag('b'), 'a']), str(t), type(str(t)).__name__)
class Plain(str): pass
print(Plain('x') * 3, Plain().join(['a', 'b']), [c for c in Plain('ab')])
