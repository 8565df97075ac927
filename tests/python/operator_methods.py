# A class's own operator methods run in the interpreter's loop like calls:
# what they give, what happens after NotImplemented, exceptions leaving them,
# and the operands the caller's stack keeps meanwhile.
import gc


class V:
    def __init__(self, x):
        self.x = x

    def __add__(self, o):
        if isinstance(o, V):
            return V(self.x + o.x)
        return NotImplemented

    def __radd__(self, o):
        return V(o + self.x + 1000)

    def __iadd__(self, o):
        if o == 0:
            return NotImplemented  # goes on with __add__, then int's, then __radd__
        self.x += o
        return self

    def __sub__(self, o, k=2):  # bound with its default
        return V(self.x - o.x * k)

    def __mul__(self, o):
        raise ValueError('no product of %r' % o)

    def __truediv__(self, o):
        def half():  # a closure: the method has cells
            return self.x / o
        return half()

    def __mod__(self, o):  # a generator function: the call gives a generator
        yield self.x % o

    def __repr__(self):
        return 'V(%r)' % self.x


class W(V):
    def __radd__(self, o):
        return 'W.__radd__ first'


class Never:
    def __add__(self, o):
        return NotImplemented

    def __radd__(self, o):
        return NotImplemented


a, b = V(1), V(2)
cases = [
    ('a + b', lambda: a + b),
    ('int + V', lambda: 5 + a),
    ('default argument', lambda: a - b),
    ('closure', lambda: V(9) / 2),
    ('generator', lambda: list(V(7) % 4)),
    ('subclass on the right goes first', lambda: a + W(3)),
    ('subclass on the left', lambda: W(3) + a),
    ('nested in an expression', lambda: (a + b) + (b + a) - V(1)),
]
for name, f in cases:
    print(name, f())

c = V(7)
c += 3
print('iadd', c)
try:
    c += 0  # NotImplemented: then __add__ (NotImplemented too), then int's
except TypeError as e:
    print('iadd', e)

for expr in ('a * b', 'a + 5', 'Never() + Never()', 'a + "x"', 'Never() + 1', '"x" + Never()'):
    try:
        print(expr, eval(expr))
    except (TypeError, ValueError) as e:
        print(expr, type(e).__name__, e)


# An exception leaving an operator method inside a loop, caught there: the
# loop's own stack goes on as before.
def caught_in_loop():
    out = []
    for i in range(5):
        try:
            out.append(i + (V(i) * 2 if i % 2 else (V(i) + V(1)).x))
        except ValueError as e:
            out.append(str(e))
    return out


print(caught_in_loop())


# Recursion through an operator method counts like any call.
def deep(n):
    return V(0) if n == 0 else deep(n - 1) + V(1)


print(deep(300))


class R:
    def __add__(self, o):
        return self + o


try:
    R() + 1
except RecursionError:
    print('RecursionError through __add__')
print('after', a + b)


# Operators in a generator, and many results with collections between them.
def sums(n):
    t = V(0)
    for i in range(n):
        t = t + V(i)
        if i % 1000 == 0:
            gc.collect()
        yield t.x


print(list(sums(5000))[-3:])


# A float subclass's own methods come before float arithmetic.
class F(float):
    def __add__(self, o):
        return 'F.__add__'

    def __rsub__(self, o):
        return 'F.__rsub__'

    def __lt__(self, o):
        return 'F.__lt__'


print(F(1.5) + 2.0, 2.0 - F(1.5), F(1.5) < 2.0, 2.0 * F(1.5), 2.0 > F(1.5))

# Mixed float and int arithmetic and comparisons, exact or not as doubles.
big = 2 ** 53 + 1
for x, y in ((7, 2.0), (2.5, -3), (1.0, 3), (-7, 2), (big, 1.0), (1.0, big), (0.1, 10), (True, 0.5),
             (float('nan'), 1), (float('inf'), big)):
    print(x, y, x + y, x - y, x * y, x / y, x < y, x <= y, x == y, x != y, x > y, x >= y)
for x, y in ((2.0, 0.5), (2.0, -1), (3, 0.5), (0.5, 1000), (1e10, -40), (0.5, big), (float('inf'), 2),
             (2.0, float('nan')), (1.0, float('inf'))):
    print(x, y, x ** y)
for x, y in ((1.0, 0), (1, 0.0), (0.0, 0.0), (3, 0), (0.0, -1.0), (-8.0, 3), (10.0, 400), (2.0, 2000)):
    try:
        print(x / y, x ** y)
    except (ZeroDivisionError, ValueError, OverflowError) as e:
        print(x, y, type(e).__name__)

# an object's own __bool__, or else __len__, decides if, while and not: its
# result taken or refused (no bool; no int, or one below 0 or too large),
# its exception caught where the test stands, and a countdown held in the
# object itself
class Truth:
    def __init__(self, v):
        self.v = v
    def __bool__(self):
        if self.v == 'raise':
            raise KeyError('in __bool__')
        return self.v
class Sized:
    def __init__(self, n):
        self.n = n
    def __len__(self):
        return self.n
class Countdown:
    def __init__(self, n):
        self.n = n
    def __bool__(self):
        self.n -= 1
        return self.n >= 0
res = []
for o in (Truth(True), Truth(False), Truth(1), Truth(None), Truth('raise'), Sized(0), Sized(3), Sized(True),
          Sized(-1), Sized('x'), Sized(2 ** 70)):
    for _ in range(2):
        try:
            res.append(('yes' if o else 'no', 'not' if not o else 'is', (o and 'and') == 'and', (o or 'or') == 'or'))
        except (TypeError, KeyError, ValueError, OverflowError) as e:
            res.append((type(e).__name__, str(e)))
c = Countdown(5)
steps = 0
while c:
    steps += 1
print(res, steps, c.n)
