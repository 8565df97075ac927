# Evaluation order and assorted semantics that are easy to get wrong.
log = []
def t(x):
    log.append(x)
    return x
d = {}
d[t('k')] = t('v')
a = [0, 0]
a[t(0)] += t(5)
print(log, d, a)
class Obj:
    def __init__(self): self.n = 0
o = Obj()
calls = []
def get():
    calls.append(1)
    return o
get().n += 1
get().n *= 10
print(o.n, len(calls))
x = [1, 2, 3]
x[0] = y = 9
print(x, y)
i = 0
lst = [10, 20, 30]
i, lst[i] = 1, 99
print(i, lst)
print(t(1) or t(2), t(0) and t(3), not t(''), t(1) if t(0) else t(2), log[-6:])
def f(*args, **kw): return args, kw
print(f(*(i for i in range(3)), *[9], k=1, **{'z': 2}))
print(1 < 2 < 3, 3 > 2 > 2, 1 == 1.0 == True, 'a' < 'b' < 'c' > 'a', (1 < 2) < 3)
def fn_in_class_scope():
    class Outer:
        class Inner:
            val = 5
        ref = Inner.val * 2
    return Outer.ref, Outer.Inner.__qualname__
print(fn_in_class_scope())
if __name__ == '__main__':
    print('main module', __name__)
del x[0]
del d['k']
print(x, d)
z = 5
del z
try:
    z
except NameError:
    print('z deleted')
n = 7
def nested_gen():
    total = 0
    def add(v):
        nonlocal total
        total += v
        return total
    for k in range(4):
        yield add(k)
print(list(nested_gen()))
class Shape:
    def area(self): return 0
    def describe(self): return f'{type(self).__name__} with area {self.area()}'
class Sq(Shape):
    def __init__(self, s): self.s = s
    def area(self): return self.s ** 2
    def gen_desc(self):
        yield super().describe()
        yield self.describe()
print(list(Sq(3).gen_desc()))
def gen_with():
    class CM:
        def __enter__(self): log.append('in'); return self
        def __exit__(self, *e): log.append('out')
    with CM():
        yield 1
        yield 2
g = gen_with()
print(next(g), next(g), log[-1])
g.close()
print(log[-1])
def fin_gen():
    try:
        yield 1
        return 5
    finally:
        log.append('fin')
print(list(fin_gen()), log[-1])
big = int('1' * 60)
print(big, str(big * big)[:20], big % 97, -big // 13, hex(big)[:12])
s = 'abc'
print(s * 0, s * -1, [1] * -2, (1, 2) * 0)
dd = {'a': 1, 'b': 2, 'c': 3}
del dd['a']
dd['a'] = 4
print(list(dd), {frozenset({1}): 'fs', (1, 2): 't'}[(1, 2)], sorted({(2, 1), (1, 2)}))
data = [('b', 2), ('a', 2), ('c', 1), ('d', 1)]
print(sorted(data, key=lambda p: p[1]), sorted(data, key=lambda p: p[1], reverse=True))
print([1, 2, 3, 2].index(2, 2), 'hello'.index('l', 3), (3, 1, 2).index(2))
rec = lambda n: 1 if n == 0 else n * rec(n - 1)
print(rec(10))
print(print('inner', end='!\n') is None, end='|\n')
print('a', 'b', sep='', end='')
print()
print(*[1, 2, 3], sep=', ')
print(type(None).__name__, type(NotImplemented).__name__, None is None, 300 == 300, 'ab' + 'c' == 'abc')
print(isinstance(True, bool), True is True, bool('False'), [] is not [], int is type(5))
x = 10
def closure_over_global():
    return [x + k for k in range(2)]
print(closure_over_global())
def default_eval_time(v=x):
    return v
x = 20
print(default_eval_time())
def kw_star(a, *, b=2, **rest):
    return a, b, rest
print(kw_star(1, b=3, c=4), kw_star(**{'a': 1}))
try:
    kw_star(1, 2)
except TypeError as e:
    print('TypeError', e)
print(divmod(-7, 3), -7 // 3, -7 % 3, 7 // -3, round(-2.5), round(0.5), abs(-0.0))
print(list(map(str.upper, ['a', 'b'])), list(zip(*[(1, 'a'), (2, 'b')])))
print(sum([[1], [2]], []), max('apple', 'pear', key=len), min((3, 'c'), (1, 'z')))

# with and brackets: items in brackets are managers of their own (with a
# trailing comma too), a bracketed expression followed by as is one manager
class Ctx:
    def __init__(self, name):
        self.name = name
    def __enter__(self):
        print('enter', self.name)
        return self.name
    def __exit__(self, *exc):
        print('exit', self.name)
with (Ctx('a'), Ctx('b')):
    print('body 1')
with (Ctx('c'), Ctx('d'),):
    print('body 2')
with (Ctx('e') as e, Ctx('f')):
    print('body 3', e)
with (Ctx('g')) as g:
    print('body 4', g)
with ((Ctx('h'), Ctx('i'))[1]) as i:
    print('body 5', i)
