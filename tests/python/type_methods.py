# Methods of the built-in types called through the type or through an
# instance (int.__add__(1, 2), str.upper('a'), (5).__radd__(2)): the result,
# NotImplemented for an operand the type does not take, or the error and its
# text, among them a first argument of the wrong type.
def show(expr):
    try:
        r = repr(eval(expr))
    except Exception as e:
        r = type(e).__name__ + ': ' + str(e)
    print(expr, '->', r)

cases = r'''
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
'''
for line in cases.strip().split('\n'):
    show(line)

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
