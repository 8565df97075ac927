# str and bytes values as python3 gives them: method results at the edges
# and the texts of their errors, str.format and % texts, f-string
# self-documenting fields, index errors of each sequence.
def show(expr):
    try:
        r = repr(eval(expr))
    except Exception as e:
        r = type(e).__name__ + ': ' + str(e)
    print(expr, '->', r)

cases = r'''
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
A, NO, HALF = 'a', None, 1.5  # names, so that the compiler does not warn of a literal index
for line in cases.strip().split('\n'):
    show(line)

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
