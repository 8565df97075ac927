# Values of the built-in types as python3 gives them, each a line of the
# tables below with its result or its error's type and text: methods called
# through their type (int.__add__(1, 2), a first argument of the wrong type),
# str and bytes methods at their edges, str.format, % and f-string fields,
# index errors of each sequence, numbers' text, parsing and conversions, and
# dict views as sets. Then subclasses calling their base's operator methods.
def show(expr):
    try:
        r = repr(eval(expr))
    except Exception as e:
        r = type(e).__name__ + ': ' + str(e)
    print(expr, '->', r)

A, NO, HALF = 'a', None, 1.5  # names, so that the compiler does not warn of a literal index
type_methods = r'''
int.__add__(1, 2), int.__add__(1, 2.0), int.__sub__(5, 2), int.__mul__(5, 'a'), int.__radd__(1, 2), int.__rsub__(1, 2)
int.__truediv__(5, 2), int.__floordiv__(-5, 2), int.__mod__(-5, 2), int.__lshift__(1, 70), int.__and__(6, 3), int.__rxor__(6, 3)
int.__pow__(2, 10), int.__pow__(2, 10, 1000), int.__rpow__(5, 2, 7), int.__pow__(2, -1), int.__pow__(2, 3, 2.0)
int.__divmod__(7, -2), int.__rdivmod__(2, 7), int.__truediv__(5, 0)
int.__neg__(5), int.__pos__(True), int.__abs__(-2**70), int.__invert__(5), int.__bool__(0), int.__int__(True), int.__float__(3)
int.__round__(15, -1), int.__round__(25, -1), int.__trunc__(7), int.__floor__(-7), int.__ceil__(7)
int.__lt__(1, 2), int.__eq__(1, 1.0), int.__ge__(3, True), int.__hash__(5), int.__hash__(2**100) == hash(2**100)
int.__format__(5, '03'), int.__repr__(5), int.__str__(5), bool.__and__(True, False), bool.__or__(True, 1), bool.__xor__(True, True)
float.__add__(1.5, 2), float.__add__(1.5, 'a'), float.__rtruediv__(2.0, 1), float.__rsub__(0.5, 2), float.__mod__(-7.5, 2)
float.__pow__(2.0, 3, 5)
float.__divmod__(7.5, -2), float.__rdivmod__(7.5, 2), float.__divmod__(1.0, 0)
float.__neg__(1.5), float.__int__(-1.5), float.__trunc__(-1.5), float.__floor__(-1.5), float.__ceil__(-1.5), float.__bool__(0.0)
float.__int__(float('inf'))
float.__round__(2.675, 2), float.__round__(2.5), float.__eq__(1.0, 1), float.__lt__(1.5, 2**70), float.__hash__(1.0) == hash(1)
float.__format__(1.5, '08.3f'), float.__repr__(0.1), float.__add__(1, 1.5)
str.__add__('a', 'b'), str.__mul__('ab', 3), str.__rmul__('a', 2), str.__contains__('abc', 'bc'), str.__len__('héllo')
str.__add__('a', 1)
str.__mul__('a', 'b')
str.__contains__('abc', 1)
str.__getitem__('abc', -1), str.__getitem__('abc', slice(None, None, -1)), str.__iter__('ab').__next__(), str.__mod__('%d!', 3)
str.__lt__('a', 'b'), str.__lt__('a', 1), str.__eq__('a', 'a'), str.__hash__('a') == hash('a'), str.__str__('a'), str.__repr__('a')
str.__format__('x', '^5'), str.upper('ab')
str.upper(5)
str.__len__(b'ab')
bytes.__add__(b'a', bytearray(b'b')), bytes.__eq__(b'a', bytearray(b'a')), bytes.__getitem__(b'ab', 0), bytes.__contains__(b'ab', 97), bytes.__mod__(b'%d', 5)
bytes.__add__(b'a', 1)
bytearray.__add__(bytearray(b'a'), b'b'), bytearray.__eq__(bytearray(b'a'), b'a'), bytearray.__iadd__(bytearray(b'a'), b'b')
list.__len__([1, 2]), list.__getitem__([1, 2], 0), list.__contains__([1, 2], 2), list.__add__([1], [2]), list.__mul__([1], 2)
list.__add__([1], (2,))
list.__mul__([1], 'a')
list.__eq__([1], [1]), list.__eq__([1], (1,)), list.__lt__([1], [2]), list.__iadd__([1], (2,)), list.__imul__([1, 2], 2)
list.__len__('ab')
list.append('ab', 1)
tuple.__len__((1, 2)), tuple.__getitem__((1, 2), 1), tuple.__add__((1,), (2,)), tuple.__mul__((1,), 2), tuple.__le__((1,), (1,))
tuple.__add__((1,), [2])
tuple.__hash__((1, 'a')) == hash((1, 'a')), tuple.__contains__((1, 2), 1), tuple.__iter__((5,)).__next__()
dict.__getitem__({1: 2}, 1), dict.__contains__({1: 2}, 1), dict.__len__({1: 2}), dict.__eq__({1: 2}, {1: 2}), dict.__ne__({1: 2}, [])
dict.__or__({1: 2}, {3: 4}), dict.__ror__({1: 2}, {3: 4}), dict.__or__({1: 2}, [(3, 4)]), dict.__ior__({1: 2}, [(3, 4)])
dict.__getitem__({1: 2}, 3)
dict.keys([1])
set.__or__({1}, {2}), set.__and__({1}, [2]), set.__rsub__({1, 2}, {2, 3}), set.__ixor__({1, 2}, {2, 3}), set.__le__({1}, frozenset({1, 2}))
frozenset.__or__(frozenset({1}), {2}), frozenset.__contains__(frozenset({1}), 1), frozenset.__len__(frozenset()), frozenset.__hash__(frozenset()) == hash(frozenset())
set.add([], 1)
int.bit_length(1.5)
bytes.hex('ab')
[].append(x=1)
'a'.replace('a', 'b', count=1)
len(obj=1)
'''
texts = r'''
'ab'.count(1)
'a'.find(None), 'a'.index(1)
'abc'.find('a', 'x')
'abc'.find('a', 2**100), 'abc'.find('a', -2**100), 'abc'.rfind('c', 0, 2**80), 'abc'.count('', -2**70)
'a'.split(1)
'a'.rsplit(1)
'a'.partition(None)
'a'.rpartition(1)
'a'.replace(1, 'b')
'a'.replace('a', 1)
'a'.strip(1)
'a'.lstrip(1)
'a'.rstrip(1)
'a'.removeprefix(1)
'a'.removesuffix(1)
'a'.center(3, 1)
'a'.ljust(3, 'ab')
'a'.startswith((1,))
'a'.endswith(('a', 2))
'a\r\nb\rc\nd\x0be\x0cf\x1cg\x1dh\x1ei\x85j\u2028k\u2029l'.splitlines()
'a\x0bb\u2028c\r\n'.splitlines(True), b'a\x0bb\r\nc\rd'.splitlines(), b'a\r\nb'.splitlines(keepends=True)
'a'.splitlines('x')
'a\tb\n\tc'.expandtabs(tabsize=3), b'a\tb'.expandtabs(2), b'ab\tc'.expandtabs(tabsize=4)
''.istitle(), 'Ab Cd'.istitle(), 'AB'.istitle(), 'Ab cd'.istitle(), "It's A Title".istitle(), '1A'.istitle(), 'aB'.istitle()
b'Ab Cd'.istitle(), b''.istitle(), b'abc def'.title(), b'hELLO'.capitalize(), b'aBc\xff'.swapcase(), b'a\x80'.isascii()
'abc'.translate({97: 2**40})
'abc'.translate({97: 1.5})
'abc'.translate({97: 66, 98: 'xy', 99: None})
str.maketrans('a', 'b', 1)
bytes.maketrans(b'ab', b'xy')[97:99], b'abc'.translate(bytes.maketrans(b'ab', b'xy')), b'abc'.translate(None, b'b'), bytearray(b'abc').translate(None, delete=b'ac')
bytes.maketrans(b'a', b'')
b'abc'.translate(b'x')
b'hello'.find('l')
b'hello'.startswith('h')
b'hello'.endswith(('o', b'x'))
b'a'.center(5, b'xy')
b'a'.rjust(5, '*')
'{0} {}'.format(1, 2)
'{} {0}'.format(1, 2)
'{'.format()
'x{'.format()
'{0[0}'.format([1])
'{0}'.format_map({'a': 1})
'{}'.format_map({'a': 1})
'{a}{a!r}'.format_map({'a': 'z'})
'{:#}'.format('a')
'%(x)s %s' % {'x': 1}
'%s %(x)s' % {'x': 1}, '%(x)s %(x)s' % {'x': 1}, '%(x)s %%' % {'x': 1}
f'{"a"=!r:>5}', f'{1.5=:.2f}', f'{ 1 + 1 = }', f'{"x" =}', f'{3=!s}', f'{2 * 3=:>4}'
'a' in 1
1 in 'a'
'a' in None
[1, 2][A]
(1, 2)[NO]
'ab'[HALF]
range(3)[A]
b'abc'[5]
bytearray(b'abc')[5]
b'abc'[A]
bytes([256])
bytearray([256])
repr(bytearray(b"x'")), repr(bytearray(b'"\'')), repr(bytearray(b'it')), repr(b"x'")
'''
numbers_and_containers = r'''
round(123.456, -1000), round(-1.5, -400), round(1e300, -308), round(2.5, -1), round(-0.0, 3)
float('1_000.5'), float('1_0.5_5'), float('1e1_0')
float('1__0')
float('_1')
float('1_')
float('1._5')
float.fromhex('0x1.8p1'), float.fromhex('-0x1p-1074'), float.fromhex(' 1.8 '), float.fromhex('0x.8'), float.fromhex('1p4'), float.fromhex('0X1P+2')
float.fromhex('inf'), float.fromhex('-Infinity'), float.fromhex('nan'), float.fromhex((2.5).hex()), float.fromhex((-0.1).hex())
float.fromhex('0x1p2000')
float.fromhex('0x')
float.fromhex('1.2.3')
float.fromhex('0x1p')
float.fromhex(1)
(7).as_integer_ratio(), (-3).as_integer_ratio(), True.as_integer_ratio(), (0.75).as_integer_ratio()
1 << 2**70
0 << 2**70, -1 >> 2**70, 1 >> 2**70
(1).to_bytes(2, 'middle')
(1).to_bytes(2, 1)
int.from_bytes(b'\x01', 'x')
(258).to_bytes(2, 'little'), (258).to_bytes(2, byteorder='big'), int.from_bytes(b'\x01\x02', 'little'), (5).to_bytes()
{'a': 1, 'b': 2}.items() & {('a', 1)}, {'a': 1}.items() | {('b', 2)} == {('a', 1), ('b', 2)}, {'a': 1}.items() - {('a', 2)}
{'a': 1}.keys() - ['a'], {'x'} & {'x': 1}.keys(), {'x', 'y'} - {'x': 1}.keys(), {'a': 1}.keys() ^ 'ab' == {'b'}, {'a'} | {'b': 1}.keys() == {'a', 'b'}
{'a': 1}.keys() == {'a'}, {'a': 1}.keys() != {'a'}, {'a': 1}.keys() < {'a', 'b'}, {'a': 1}.items() <= {('a', 1)}, {'a'} == {'a': 1}.keys(), {'a', 'b'} > {'a': 1}.keys()
{'a': 1}.keys().isdisjoint('b'), {'a': 1}.items().isdisjoint([('a', 1)]), {}.keys().isdisjoint([])
{'a': 1}.keys() == ['a'], {'a': 1}.values() == {1}
{'a': 1}.keys() & 1
{}.update([1])
dict([1])
dict([(1, 2, 3)])
[1, 2, 3].index(2, None)
[1, 2, 3].index(3, -2**100, 2**100), (1, 2).index(2, 1, 2**70), [1, 2, 3].index(1, -5)
sorted([1], lambda x: x)
sorted()
int('12', 2**70)
int('12', 2**32 + 10)
'''
for table in (type_methods, texts, numbers_and_containers):
    for line in table.strip().split('\n'):
        show(line)

x = [1, 2, 3]
for value, where in ((5, slice(0, 1)), (None, slice(None, None, 2)), (1.5, slice(1, 1))):
    try:
        x[where] = value
    except TypeError as e:
        print(where, e)

b = bytearray(b'hello')
b.remove(ord('l'))
print(b)
try:
    b.remove(200)
except ValueError as e:
    print('ValueError:', e)
print(memoryview(b'ab').tolist(), memoryview(bytearray(b'\x01\xff')).tolist())

class S(str):
    def __str__(self):
        return 'S<' + str.__str__(self) + '>'
s = S('x')
print(s, str(s), '%s' % s, '{}'.format(s), f'{s}', [s])

# a subclass's own operator methods calling the built-in ones
class I(int):
    def __add__(self, o): return I(super().__add__(o) + 100)
    def __eq__(self, o): return int.__eq__(self, o)
    def __hash__(self): return int.__hash__(self)
    def __repr__(self): return 'I(' + int.__repr__(self) + ')'
    def __bool__(self): return int.__bool__(self)
    def __neg__(self): return -int.__neg__(self)
class F(float):
    def __mul__(self, o): return float.__mul__(self, o) * 2
    def __round__(self, n=None): return float.__round__(self, n)
class S(str):
    def __getitem__(self, i): return 'S' + str.__getitem__(self, i)
    def __len__(self): return str.__len__(self) * 10
    def __contains__(self, x): return str.__contains__(self, x.lower())
    def __add__(self, o): return S(str.__add__(self, o))
    def __str__(self): return str.__str__(self) + '!'
class T(tuple):
    def __getitem__(self, i): return tuple.__getitem__(self, i) * 2
    def __hash__(self): return tuple.__hash__(self) + 1
    def __iter__(self): return tuple.__iter__(self)
    def __eq__(self, o): return tuple.__eq__(self, o)
class L(list):
    def __iadd__(self, o): return list.__iadd__(self, [x * 2 for x in o])
    def __mul__(self, n): return L(list.__mul__(self, n))
class D(dict):
    def __or__(self, o): return D(dict.__or__(self, o))
    def __eq__(self, o): return dict.__eq__(self, o)
class St(set):
    def __and__(self, o): return St(set.__and__(self, o))
    def __iter__(self): return set.__iter__(self)
i = I(5)
print(i + 1, i == 5, i == 5.0, hash(i) == hash(5), repr(i), bool(I(0)), -i, {i: 1}[5], abs(I(-3)), +I(4))
f = F(1.5)
print(f * 2, round(F(2.5)), round(F(2.567), 2), -F(2.0), type(-F(2.0)).__name__)
s = S('Hello')
print(s[0], len(s), 'H' in s, 'E' in s, s + 'x', type(s + 'x').__name__, str(s), '%s' % s, '{}'.format(s))
tt = T((1, 2))
print(tt[1], hash(tt) == hash((1, 2)) + 1, list(tt), tt == (1, 2), tt == [1, 2])
l = L([1])
l += [2, 3]
print(l, l * 2, type(l * 2).__name__)
d = D(a=1)
print(d | {'b': 2}, type(d | {}).__name__, d == {'a': 1}, d != {'a': 1})
st = St({1, 2, 3})
print(sorted(st & {2, 3, 4}), type(st & {1}).__name__, sorted(st))
print(list(map(str.upper, ['a', 'b'])), list(map(int.__mul__, [1, 2], [3, 4])), sorted(['bb', 'a', 'ccc'], key=str.__len__))

# NaN keeps the sign it was written with; infinities and NaN to a fractional
# power are floats (only a negative finite base has complex results)
import math
inf, nan = float('inf'), float('nan')
print([math.copysign(1, float(t)) for t in ('nan', '-nan', ' -NaN ', '+nan', '-inf')], math.copysign(1, -nan))
for base in (-inf, inf, nan, -nan, -0.0, 0.0, 0):
    row = []
    for e in (0.5, -2.5, 7.25, 2.0, -inf, inf, nan):
        try:
            row.append(repr(base ** e))
        except (ValueError, ZeroDivisionError) as err:
            row.append(type(err).__name__)
    print(base, row)
