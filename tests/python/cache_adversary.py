# Look-ups and operators that the interpreter's loop shortcuts, run again and
# again while classes, instances and operands change under them: what a
# shortcut remembered must never outlive what it depended on.


def attempt(f):
    try:
        return f()
    except Exception as e:
        return '%s: %s' % (type(e).__name__, e)


# An attribute of an instance's own shadows the type's method, also for
# instances of subclasses of built-in types (which keep their own __dict__).
class L(list): pass
class D(dict): pass
class St(set): pass
class BA(bytearray): pass
class T(tuple): pass
for o in [L([3, 1]), D(a=1), St({1}), BA(b'ab'), T((1,))]:
    seen = []
    for step in range(3):
        if step == 1:
            o.copy = lambda: 'own copy'
            o.count = lambda *a: 'own count'
        seen.append((attempt(lambda: o.copy()), attempt(lambda: o.count(1))))
    print(type(o).__name__, seen)


# An instance given a new __dict__: its attributes are that dict's (a dict
# subclass's too), for the loads, stores and method calls that ran before.
class MD(dict): pass
class Holder:
    def m(self): return 'Holder.m'
def read(o): return (attempt(lambda: o.a), attempt(lambda: o.m()), attempt(lambda: o.b))
def write(o, v):
    o.a = v
    o.c = v
h = Holder()
h.a = 0
for i, d in enumerate([None, {'a': 'plain', 'm': lambda: 'own m'}, MD(a='sub'), {}, 3, Holder.__dict__]):
    if d is not None:
        print(attempt(lambda: setattr(h, '__dict__', d)))
    before = read(h)
    write(h, i)
    print(before, read(h), sorted(vars(h)), d is None or h.__dict__ is d)
def fn(): pass
fn.__dict__ = {'q': 1}
lst = L()
lst.__dict__ = {'z': 2}
print(fn.q, lst.z)


# A base class gains and loses the methods that take over attribute access
# after the sites below have run for its subclass's instances.
class Base: pass
class Mid(Base): pass
class Leaf(Mid):
    def __init__(self):
        self.a = 0
    def m(self):
        return 'Leaf.m'

def site(o, v):
    o.a = v
    return (o.a, o.m(), attempt(lambda: o.zz))

changes = [
    lambda: None,
    lambda: setattr(Base, '__setattr__', lambda self, n, v: object.__setattr__(self, n, ('set', v))),
    lambda: delattr(Base, '__setattr__'),
    lambda: setattr(Base, '__getattribute__',
                    lambda self, n: object.__getattribute__(self, n) if n == 'm' else ('got', n)),
    lambda: delattr(Base, '__getattribute__'),
    lambda: setattr(Mid, '__getattr__', lambda self, n: ('missing', n)),
    lambda: delattr(Mid, '__getattr__'),
]
x = Leaf()
for step, change in enumerate(changes):
    change()
    print(step, site(x, step))

# __del__ given to a base class counts for its subclass's later instances
class Gone: pass
class GoneSub(Gone): pass
Gone.__del__ = lambda self: print('finalised', type(self).__name__)
g = GoneSub()
del g
import gc
gc.collect()


# Operators: the method is the class's, whatever the instance holds or
# whichever class the instance has just been given.
class P:
    def __add__(self, o): return 'P+'
    def __lt__(self, o): return 'P<'
class Q:
    def __add__(self, o): return 'Q+'
    def __lt__(self, o): return NotImplemented
    def __gt__(self, o): return 'Q>'
p = P()
seen = []
for i in range(5):
    if i == 1:
        p.__add__ = lambda o: 'instance'   # never used by +
    if i == 3:
        p.__class__ = Q
    seen.append((p + 1, attempt(lambda: p < p), attempt(lambda: p < 1)))
print(seen)


# The right operand's reflected method goes first only when its class is a
# subclass that has its own, not one inherited from the left operand's class.
class A:
    def __add__(self, o): return 'A.add'
    def __radd__(self, o): return 'A.radd'
    def __sub__(self, o): return 'A.sub'
    def __rsub__(self, o): return 'A.rsub'
    def __gt__(self, o): return 'A.gt'
    def __lt__(self, o): return 'A.lt'
class Own(A):
    def __radd__(self, o): return 'Own.radd'
class Inherits(A):
    pass
class Declines(A):
    def __radd__(self, o): return NotImplemented
for left, right in [(A(), Own()), (A(), Inherits()), (A(), Declines()), (Own(), A())]:
    # comparisons try the subclass's reflected one first even when inherited
    print(type(left).__name__, type(right).__name__, [(left + right, left - right, left < right) for _ in range(2)])


# A built-in left operand's own arithmetic (what its type takes: an int an
# int, a float an int or a float, a str or bytes anything for %) comes before
# a reflected method of a class that is no subclass of its type.
class MyInt(int):
    def __radd__(self, o): return 'MyInt.radd'
    def __gt__(self, o): return 'MyInt.gt'
    def __eq__(self, o): return 'MyInt.eq'
    __hash__ = int.__hash__
class MyF(float):
    def __rsub__(self, o): return 'MyF.rsub'
    def __lt__(self, o): return 'MyF.lt'
class Fl(float): pass
class In(int): pass
class Declined(float):
    def __add__(self, o): return NotImplemented
    def __gt__(self, o): return NotImplemented
class RM:
    def __rmod__(self, o): return 'RM.rmod'
    def __radd__(self, o): return 'RM.radd'
class SS(str):
    def __rmod__(self, o): return 'SS.rmod'
for _ in range(2):
    print(1 + MyInt(2), 1.5 + MyInt(2), 2 - MyF(1.0), 2.5 - MyF(1.0), 'a%sb' % SS('x'), 'x' % SS('y'),
          '%r' % RM() != 'RM.rmod', 3 % RM(), [1] + RM(), b'x' + RM())
    print(1 < MyInt(2), 1.5 < MyInt(2), 1.5 == MyInt(2), 2 > MyF(1.0), 2.5 > MyF(1.0))
    # a subclass that only inherits its number type's arithmetic does it first too
    print(Fl(1.5) + MyInt(4), Fl(1.5) > MyInt(4), Declined(1.5) + MyInt(4), In(2) + MyInt(4))
    try:
        print(Declined(1.5) > MyInt(4))  # declined by both: int does not compare itself with a float
    except TypeError as e:
        print('TypeError', e)


# A number whose class declines an operator is not done as a number after
# all, but the other operand's type still gets its turn (a float takes a
# float subclass's instance, an int does not).
class Dec(float):
    def __add__(self, o): return NotImplemented
    def __radd__(self, o): return NotImplemented
    def __gt__(self, o): return NotImplemented
    def __lt__(self, o): return NotImplemented
    def __eq__(self, o): return NotImplemented
    __hash__ = float.__hash__
class DI(int):
    def __sub__(self, o): return NotImplemented
    def __eq__(self, o): return NotImplemented
    __hash__ = int.__hash__
for l, r in [(Dec(1.5), In(4)), (Dec(1.5), 1), (Dec(1.5), 2.5), (1, Dec(1.0)), (2.5, Dec(1.5)), (Dec(1.0), Dec(1.0)),
             (DI(3), 1), (DI(3), 1.5), (1.5, DI(3)), (DI(1), True), (Fl(1.0), DI(1))]:
    print(type(l).__name__, type(r).__name__, attempt(lambda: l + r), attempt(lambda: l - r),
          attempt(lambda: l > r), attempt(lambda: l < r), l == r, l != r, r == l)


# A sequence comparison gives the deciding items' own answer, bool or not.
class E:
    def __init__(self, v): self.v = v
    def __eq__(self, o): return False
    def __lt__(self, o): return self.v
    __hash__ = object.__hash__
for v in [0, 1, '', 'x', None, [0]]:
    print(repr((E(v),) < (E(v),)), repr([1, E(v)] < [1, E(v)]))


# What an operator nobody supports says.
class N: pass
def imul(a, b):
    a *= b
    return a
def ipow(a, b):
    a **= b
    return a
cases = [
    lambda: 'a' * 'b', lambda: [1] * 2.0, lambda: 2.0 * (1,), lambda: N() * [1], lambda: b'x' * N(),
    lambda: bytearray(b'x') * 1.5, lambda: imul([1], 'x'), lambda: imul('x', 'x'), lambda: imul(N(), 'x'),
    lambda: imul(2.5, 'x'), lambda: imul({}, 'x'), lambda: N() * N(),
    lambda: N() ** 2, lambda: 2 ** N(), lambda: pow(N(), 2), lambda: ipow(N(), 2),
    lambda: pow(N(), 2, 3), lambda: pow(2, 3, N()), lambda: pow(2.0, 3, 5), lambda: pow(2, 3, 5.0), lambda: pow(2.0, 3, 'x'),
    lambda: divmod(1.0, 0), lambda: divmod(1, 0.0), lambda: divmod(1, False), lambda: divmod(2.5, 0.0), lambda: divmod(1, 0),
    lambda: 2**70 % 0, lambda: 2**70 // 0, lambda: 5 % False,
    lambda: 'ab' * 2**64, lambda: imul([0], -2**64), lambda: [1][2**64], lambda: 'ab'[-2**64], lambda: bytes(2**64),
]
for case in cases:
    print(attempt(case))
