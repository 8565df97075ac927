# A class's own comparison methods, unary operators and properties, called
# from loops (where their look-ups are remembered) while the classes change
# under them: the answers, the fallbacks and the errors are python3's.
import sys
sys.path.insert(0, 'fixtures')
from cases import show

class V:
    def __init__(self, v):
        self.v = v
    def __lt__(self, other):
        if not isinstance(other, V):
            return NotImplemented
        return self.v < other.v
    def __eq__(self, other):
        if isinstance(other, V):
            return self.v == other.v
        return NotImplemented
    def __gt__(self, other):
        return 'gt:%r' % (other,)
    def __neg__(self):
        return V(-self.v)
    def __pos__(self):
        return NotImplemented
    def __invert__(self):
        return [self.v]
    def __repr__(self):
        return 'V(%r)' % self.v
    __hash__ = None

class W(V):
    def __gt__(self, other):
        return 'W.gt'
    def __lt__(self, other):
        return 'W.lt'

def compare_all(pairs):
    out = []
    for a, b in pairs:
        row = []
        for op in ('<', '<=', '==', '!=', '>', '>='):
            try:
                row.append(eval('a %s b' % op, {'a': a, 'b': b}))
            except TypeError as e:
                row.append('TypeError: %s' % e)
        out.append(row)
    return out

def loop_compares(items):
    out = []
    for a in items:
        for b in items:
            try:
                lt = a < b
            except TypeError as e:
                lt = str(e)
            out.append((lt, a == b, a != b, a > b if isinstance(a, V) else None))
    return out

print(loop_compares([V(1), V(2), W(1), 3, 'x']))
for row in compare_all([(V(1), V(2)), (V(1), W(2)), (W(1), V(2)), (V(1), 5), (5, V(1)), (V(1), None)]):
    print(row)
print(V(1) < V(2) < V(3), V(3) < V(2) < V(1), [V(2)] == [V(2)], V(1) in [V(0), V(1)])
print(-V(3), +V(3), ~V(4), -(-V(5)), [-x for x in (V(1), V(2))])

class Recursive:
    def __lt__(self, other):
        return self < other
show('deep __lt__', lambda: Recursive() < Recursive())

class Bad:
    def __eq__(self, other):
        raise ValueError('no equality here')
    def __neg__(self):
        raise ArithmeticError('no negation')
def bad_loop():
    b = Bad()
    hits = 0
    for i in range(3):
        try:
            if b == i:
                hits += 1
        except ValueError as e:
            hits += 10
        try:
            -b
        except ArithmeticError:
            hits += 100
    return hits
print(bad_loop())

# methods with defaults or of other kinds go the general way
class Odd:
    def __lt__(self, other, extra=1):
        return ('lt', extra)
    __gt__ = staticmethod(lambda b: ('static gt', b))
    def __neg__(self, *rest):
        return ('neg', rest)
    def __invert__(self):
        yield 'inverted'
print(Odd() < 1, 1 > Odd(), Odd() > 2, -Odd(), list(~Odd()))

# the class changes while a loop keeps calling the same instruction
def run_changes():
    out = []
    p = V(1)
    q = V(2)
    for step in range(5):
        try:
            out.append((p < q, -p))
        except TypeError as e:
            out.append(str(e))
        if step == 1:
            V.__lt__ = lambda self, other: 'replaced'
            V.__neg__ = lambda self: 'neg replaced'
        if step == 2:
            del V.__lt__
            del V.__neg__
        if step == 3:
            V.__lt__ = lambda self, other: NotImplemented
    return out
show('changes', run_changes)

# properties: getters and setters in loops
class Temp:
    def __init__(self, c):
        self._c = c
        self.log = []
    @property
    def c(self):
        return self._c
    @c.setter
    def c(self, value):
        self.log.append(value)
        self._c = value
        return 'ignored'
    @property
    def f(self):
        return self._c * 9 / 5 + 32
    @property
    def ro(self):
        return 'read-only'
    @property
    def broken(self):
        raise KeyError('inside getter')

def temps():
    t = Temp(10)
    out = []
    for i in range(4):
        t.c = t.c + 1
        out.append((t.c, t.f, t.ro))
    t.__dict__['c'] = 'shadow?'
    out.append(t.c)
    return out, t.log
print(temps())
def ro_store():
    t = Temp(1)
    for i in range(2):
        t.ro = i
show('no setter', ro_store)
def broken_loop():
    t = Temp(1)
    for i in range(2):
        t.broken
show('getter raises', broken_loop)

class Lazy:
    @property
    def value(self):
        return self.missing
    def __getattr__(self, name):
        return 'fallback for ' + name
def lazy_loop():
    return [Lazy().value for i in range(3)]
print(lazy_loop())

class Extra:
    @property
    def p(self, scale=2):
        return 21 * scale
    q = property(lambda self: 'lambda getter')
    r = property(len)
    def __len__(self):
        return 7
print([(Extra().p, Extra().q, Extra().r) for i in range(2)])

class Base:
    @property
    def name(self):
        return 'base'
class Child(Base):
    pass
def names(objs):
    return [o.name for o in objs]
objs = [Base(), Child(), Base()]
print(names(objs))
Child.name = property(lambda self: 'child')
print(names(objs))
Base.name = 'plain'
print(names(objs))
del Child.name
print(names(objs))
Base.name = property(lambda self: 'again')
print(names(objs))
def swap_loop():
    out = []
    t = Temp(0)
    for i in range(3):
        out.append(t.ro)
        if i == 0:
            Temp.ro = property(lambda self: 'swapped')
    return out
print(swap_loop())

# operator methods and __init__ replaced, and subclasses made, while a loop
# runs the same instructions
class N:
    def __init__(self, v):
        self.v = v
    def __add__(self, other):
        return N(self.v + getattr(other, 'v', other))
    def __repr__(self):
        return 'N(%r)' % self.v
def op_loop():
    out = []
    for step in range(6):
        a, b = N(1), N(2)
        out.append(a.v)
        try:
            out.append((a + b, a + 10, a < b))
        except TypeError as e:
            out.append(str(e))
        if step == 0:
            N.__add__ = lambda self, other: 'replaced add'
        if step == 1:
            class M(N):
                def __radd__(self, other):
                    return 'M radd'
            b = M(5)
            out.append(a + b)
            N.__lt__ = lambda self, other: 'lt now'
        if step == 2:
            N.__init__ = lambda self, v: setattr(self, 'v', v * 100)
        if step == 3:
            del N.__add__
        if step == 4:
            N.__iadd__ = lambda self, other: 'iadd'
            a += b
            out.append(a)
    return out
print(op_loop())

# A class's own __next__ run for a for loop and for next(): the items, the
# end (also a StopIteration raised deeper down, or caught and raised again
# inside), for-else and break, any other error reaching the loop's handler
# with its frames, and the iterator left as python3 leaves it.
class Count:
    def __init__(self, n, fail_at=None, deep=False):
        self.n, self.i, self.fail_at, self.deep = n, 0, fail_at, deep
    def __iter__(self):
        return self
    def __next__(self):
        if self.i == self.fail_at:
            raise ValueError('at %d' % self.i)
        if self.i >= self.n:
            if self.deep:
                return next(iter([]))
            try:
                raise StopIteration
            except StopIteration:
                raise
        self.i += 1
        return self.i
class Pairs(Count):
    def __next__(self):
        v = Count.__next__(self)
        return v, -v
class Defaults(Count):
    def __next__(self, step=2):
        if self.i >= self.n:
            raise StopIteration
        self.i += step
        return self.i
def run_loops():
    out = []
    for x in Count(3):
        out.append(x)
    else:
        out.append('else')
    for x in Count(5):
        if x == 2:
            break
    else:
        out.append('no')
    c = Count(2, deep=True)
    out.append([x for x in c] + [x for x in c])
    out.append([a + b for a, b in Pairs(3)] + list(Defaults(5)))
    try:
        for x in Count(4, fail_at=2):
            out.append(x)
    except ValueError as e:
        tb, names = e.__traceback__, []
        while tb is not None:
            names.append(tb.tb_frame.f_code.co_name)
            tb = tb.tb_next
        out.append((str(e), names))
    it = Count(1)
    out.append((next(it), next(it, 'end')))
    try:
        next(it)
    except StopIteration as e:
        out.append(('stop', e.args))
    total = 0
    for k in range(200):
        for x in Count(3):
            total += x
    out.append(total)
    return out
print(run_loops())
def gen_over_class():
    yield from Count(2)
    for x in Count(2):
        yield -x
print(list(gen_over_class()))
