# Parameters of every kind, closures, global/nonlocal, decorators, lambdas.
def f(a, b=2, *args, c, d=4, **kw):
    return (a, b, args, c, d, sorted(kw.items()))
print(f(1, c=3), f(1, 5, 6, 7, c=8, e=9, d=0), f(*[1, 2, 3], **{'c': 4, 'z': 5}))
def pos_only(a, b, /, c, *, d):
    return a + b + c + d
print(pos_only(1, 2, 3, d=4), pos_only(1, 2, c=3, d=4))
def defaults(x, acc=[]):
    acc.append(x)
    return acc
print(defaults(1), defaults(2), defaults(3, []))
def kwonly(*, key=None, **rest):
    return key, rest
print(kwonly(), kwonly(key=1, other=2))
def varargs(*a):
    return a
print(varargs(), varargs(1), varargs(*'ab', *[1]))
for call in [lambda: f(), lambda: f(1), lambda: f(1, c=1, a=2), lambda: pos_only(a=1, b=2, c=3, d=4),
             lambda: kwonly(1), lambda: varargs(x=1), lambda: (lambda a: a)(1, 2)]:
    try:
        call()
    except TypeError as e:
        print('TypeError:', e)
def counter():
    count = 0
    def inc(step=1):
        nonlocal count
        count += step
        return count
    return inc
c1, c2 = counter(), counter()
print(c1(), c1(), c1(10), c2())
total = 0
def add_global(n):
    global total
    total += n
add_global(5); add_global(6)
print(total)
def make_adders():
    return [lambda x, i=i: x + i for i in range(3)], [lambda x: x + i for i in range(3)]
early, late = make_adders()
print([g(10) for g in early], [g(10) for g in late])
def outer():
    x = 'outer'
    def middle():
        def inner():
            return x
        return inner
    return middle()()
print(outer())
def deco(fn):
    def wrapper(*a, **k):
        return 'deco(' + str(fn(*a, **k)) + ')'
    wrapper.__name__ = fn.__name__
    return wrapper
def deco_arg(tag):
    def d(fn):
        return lambda *a: tag + ':' + fn(*a)
    return d
@deco
@deco_arg('T')
def greet(name):
    """Docstring."""
    return 'hi ' + name
print(greet('bob'), greet.__name__)
def documented():
    """Some doc."""
print(documented.__doc__, (lambda: 0).__name__, f.__name__, counter.__qualname__, c1.__qualname__)
def rec(n):
    return 1 if n <= 1 else n * rec(n - 1)
print(rec(30), rec(1))
def deep(n):
    return 0 if n == 0 else 1 + deep(n - 1)
print(deep(900))
sq = lambda x: x * x
print(sq(7), (lambda *a, **k: (a, k))(1, b=2), list(map(lambda x, y: x * y, [1, 2], [3, 4])))
def gen_closure():
    fns = []
    for i in range(3):
        def g(i=i):
            return i * 10
        fns.append(g)
    return [g() for g in fns]
print(gen_closure())
def shadow():
    print = lambda *a: None
    print('invisible')
    return 'shadowed'
print(shadow())
x = 'global x'
def read_global():
    return x
def local_before_assign():
    try:
        print(y)
        y = 1
    except UnboundLocalError as e:
        print('UnboundLocalError', e)
    except NameError as e:
        print('NameError', e)
print(read_global()); local_before_assign()
try:
    undefined_name
except NameError as e:
    print('NameError', e)
def kw_and_star(a, *args, b=1):
    return a, args, b
print(kw_and_star(1, 2, 3, b=4), kw_and_star(a=9))
def annotated(a: int, b: 'str' = 'x') -> bool:
    v: int = 5
    w: [k for k in undefined_name]  # a function's annotation is never evaluated
    return a, b, v
print(annotated(1))
# a module's and a class's annotations are, comprehensions in them included
seen: [k * 2 for k in range(3)]
table: {k: (j for j in range(k)) for k in range(2)} = 'kept'
class Annotated:
    field: [j for j in range(2)] = 4
print(table, Annotated.field)
print((lambda: (yield))().__class__.__name__ if False else 'skip')
def walrus(data):
    if (n := len(data)) > 3:
        return n
    return [y for x in data if (y := x * 2) > 2]
print(walrus([1, 2, 3, 4]), walrus([1, 2]))
