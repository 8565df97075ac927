# Built-in functions, scopes of classes and comprehensions, exec/eval.
print(len('abc'), len([1]), len({}), abs(-3), min(3, 1, 2), max('abc'), min([], default=0), max([1, 3], key=lambda v: -v))
print(sorted('bca'), list(reversed([1, 2, 3])), list(reversed('ab')), sum(range(5)), any(x > 3 for x in range(5)))
print(isinstance(1, int), isinstance(True, int), isinstance(1, (str, float)), issubclass(bool, int), isinstance(None, type(None)))
print(callable(print), callable(len), callable(3), hasattr([], 'append'), getattr(1, 'real'), type(1), type('a'), type(type))
print(chr(65), ord('a'), hex(16), oct(16), bin(5), divmod(-7, 2), pow(2, 10), pow(2, -1), pow(5, 3, 7), round(3.14159, 3))
print(int, str, list, repr(None), repr(...), repr(NotImplemented), bool, object)
print(str(object)[:14], repr(len), type(len).__name__, type(lambda: 0).__name__, type(print).__name__)
print(list(zip()), list(zip('ab', 'cd', 'ef')), dict(enumerate('xy')), list(map(str, range(3))), list(filter(lambda v: v % 2, range(6))))
it = iter([1, 2])
print(next(it), next(it), next(it, 'end'))
calls = iter(lambda: next(it2), 3)
it2 = iter([1, 2, 3, 4])
print(list(calls))
print(format(255, '#x'), format(0.5, '.0%'), format('x', '^5'), format(1234567.891, ',.2f'), ascii('ü'), repr('\t'))
print(id(1) == id(1), hash('a') == hash('a'), hash((1, 2)) == hash((1, 2)), hash(1.5) == hash(1.5))
ns = {}
exec('x = 5\ny = x * 2\ndef f(): return y', ns)
print(ns['x'], ns['y'], ns['f'](), eval('1 + 2 * 3'), eval('x + 1', {'x': 10}), eval('[a for a in range(3)]'))
code = compile('z = 40 + 2', '<s>', 'exec')
g2 = {}
exec(code, g2)
print(g2['z'], eval(compile('2 ** 8', '<e>', 'eval')))
class K:
    a = 1
    b = [i * 2 for i in range(3)]
    c = a + 1
    def m(self):
        return a_global
a_global = 'module level'
print(K.b, K.c, K().m(), sorted(k for k in vars(K) if not k.startswith('__')))
x = 'global'
def scopes():
    x = 'enclosing'
    class Inner:
        y = x
        def get(self):
            return x
    return Inner.y, Inner().get()
print(scopes())
def loc():
    a = 1
    b = 'two'
    return sorted(locals().items())
print(loc(), 'x' in globals(), globals()['x'])
print([(i, j) for i in range(3) for j in range(i)], [[j for j in range(i)] for i in range(3)])
print({k: v for k, v in [('a', 1), ('b', 2)] if v > 1}, {c for c in 'hello'} == set('helo'))
i = 'unchanged'
squares = [i * i for i in range(4)]
print(i, squares)
print(dir(K)[:3] == sorted(dir(K))[:3], 'a' in dir(K), all(isinstance(n, str) for n in dir()))
print(vars(K)['a'], K.__dict__['c'], K.__name__, K.__qualname__, K.__module__, K().__class__.__name__)
print(str(b'x', 'utf-8'), bytes('é', 'utf-8'), bytearray(2), list(bytearray(b'ab')), memoryview(bytearray(b'xy'))[0])
print(int.__name__, (1).__class__, slice(3).stop, range(3).stop, (lambda a, b=1: 0).__defaults__)
print(getattr(K, 'missing', 'dflt'), setattr(K, 'new', 5) or K.new, delattr(K, 'new') or hasattr(K, 'new'))
try:
    len(5)
except TypeError as e:
    print('TypeError', e)
try:
    next(iter([]))
except StopIteration:
    print('StopIteration')
try:
    int('12', 1)
except ValueError as e:
    print('ValueError', e)
try:
    getattr(1, 'nope')
except AttributeError as e:
    print('AttributeError', e)
try:
    max([])
except ValueError as e:
    print('ValueError', e)
try:
    chr(-1)
except ValueError as e:
    print('ValueError', e)
try:
    nothing = None; nothing()
except TypeError as e:
    print('TypeError', e)
try:
    [] + ()
except TypeError as e:
    print('TypeError', e)
try:
    1 < 'a'
except TypeError as e:
    print('TypeError', e)
try:
    'a' + 1
except TypeError as e:
    print('TypeError', e)
try:
    -'a'
except TypeError as e:
    print('TypeError', e)
try:
    {}.nope
except AttributeError as e:
    print('AttributeError', e)
g = {'base': 10}
l = {}
exec('x = base + 1\ny = x * 2\nprint(x, y)', g, l)
print(sorted(l), 'x' in g)
exec('z = 5', g)
print(g['z'])
def f():
    loc = {}
    exec('w = 3', None, loc)
    return loc
print(f())
# hash() of an object gives its __hash__ result unchanged when it fits the
# hash width (-1 turns into -2), and reduces wider ones as int's hash does;
# ints at the modulus wrap to 0.
class Hashes:
    def __init__(self, v):
        self.v = v
    def __hash__(self):
        return self.v
for v in [0, 5, -7, -1, 2**40, -2**40, 2**61 - 2, 2**61 - 1, 2**61, 2**63 - 1, -2**63, 2**63, 2**70 + 3, True]:
    print(v, hash(v), hash(Hashes(v)))
# The built-in types' own __repr__, called on the type or from a subclass.
class MyInt(int):
    def __repr__(self):
        return 'MyInt(' + int.__repr__(self) + ')'
class MyList(list):
    def __repr__(self):
        return 'MyList' + list.__repr__(self)
class MyStr(str):
    def __repr__(self):
        return 'MyStr(' + str.__repr__(self) + ')'
print(int.__repr__(5), int.__repr__(-2**70), (5).__repr__(), float.__repr__(0.1), str.__repr__('a\n'))
print(tuple.__repr__((1,)), bytes.__repr__(b'\x00a'), bytearray.__repr__(bytearray(b'z')), set.__repr__({3}))
print(repr(MyInt(7)), str(MyInt(8)), repr(MyList([1, MyInt(2)])), repr(MyStr('q')), [MyStr('r')])
