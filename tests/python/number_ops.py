# int, float and bool: their methods, constructors, the numeric builtins and
# every binary operator over a table of operands, including the errors.
def show(label, f, *args):
    try:
        r = f(*args)
        r = type(r).__name__ + ' ' + repr(r)
    except Exception as e:
        r = '!' + type(e).__name__
    print(label, repr(args)[1:-1], r)

ints = [0, 1, -1, 7, -7, 255, 2**31, 2**62 - 1, -2**62, 2**63, -2**63, -2**63 - 1, 2**64 + 3, 2**100 + 12345, -2**100, True, False]
for n in ints:
    show('bit_length', int.bit_length, n)
    show('bit_count', int.bit_count, n)
    show('conjugate', int.conjugate, n)
    for length, order, signed in ((0, 'big', False), (1, 'big', False), (2, 'little', True), (9, 'big', True), (8, 'little', False),
                                  (8, 'big', True), (13, 'little', True), (20, 'big', False)):
        show('to_bytes', lambda *a: n.to_bytes(*a[:2], signed=a[2]), length, order, signed)
for data in (b'', b'\x01', b'\xff', b'\x00\x80', b'\xff' * 9, b'\x80' + bytes(8), bytes(range(40))):
    for order in ('big', 'little'):
        show('from_bytes', lambda d, o: int.from_bytes(d, o), data, order)
        show('from_bytes signed', lambda d, o: int.from_bytes(d, o, signed=True), data, order)
for f in (0.0, -0.0, 1.5, -2.25, 1e300, 1e-300, float('inf'), float('-inf'), float('nan'), 3.0, 0.1):
    show('as_integer_ratio', float.as_integer_ratio, f)
    show('is_integer', float.is_integer, f)
    show('hex', float.hex, f)
    for nd in ((), (0,), (1,), (-1,), (2,)):
        show('round', round, f, *nd)
    show('int', int, f)
for v in (2.5, 3.5, -2.5, 0.125, 1.0049999, 12345, -12345, 15, 25):
    show('round', round, v)
    show('round', round, v, 2)
    show('round', round, v, -1)
for args in (('12',), (' -3 ',), ('0x1f', 16), ('0x1f', 0), ('1_000',), ('z', 36), ('10', 2), ('12', 2), ('',), ('1.5',),
             ('0b101', 0), ('0o17', 0), ('017', 0), (b'42',), (3.99,), (-3.99,), ('9' * 30,), (1, 2), ('5', 1), ('5', 37)):
    show('int', int, *args)
for args in (('1.5',), (' -2e3 ',), ('inf',), ('-Infinity',), ('nan',), ('1_0.5',), ('x',), ('',), (10**400,), (b'1.5',), (True,), ('0x10',)):
    show('float', float, *args)
for v in (0, 1, -1, 2, 2**70, -2**70, True):
    for f in (bin, oct, hex, abs, bool, str, float):
        show(f.__name__, f, v)
for v in (0.5, -0.0, 1e16, 1e22, 123456789.125, 1.1, 2.675, 1e-7, 5e-324, 1.7976931348623157e308):
    print(repr(v), str(v), v == float(repr(v)), -v, abs(v), int(v) if v == v and abs(v) != float('inf') else '')

operands = [0, 3, -7, 2**65, 2.5, -0.5, 0.0, True, False, float('inf')]
ops = [('+', lambda a, b: a + b), ('-', lambda a, b: a - b), ('*', lambda a, b: a * b), ('/', lambda a, b: a / b),
       ('//', lambda a, b: a // b), ('%', lambda a, b: a % b), ('**', lambda a, b: a ** b if abs(b) < 100 and (a >= 0 or b == int(b)) else 0),
       ('divmod', divmod), ('<<', lambda a, b: a << b if not isinstance(b, int) or b < 100 else 0),
       ('>>', lambda a, b: a >> b), ('&', lambda a, b: a & b), ('|', lambda a, b: a | b), ('^', lambda a, b: a ^ b),
       ('<', lambda a, b: a < b), ('==', lambda a, b: a == b), ('pow3', lambda a, b: pow(a, b, 5))]
for name, f in ops:
    for a in operands:
        for b in operands:
            show(name, f, a, b)
for a in operands:
    for name, f in (('neg', lambda x: -x), ('pos', lambda x: +x), ('inv', lambda x: ~x), ('not', lambda x: not x),
                    ('abs', abs), ('hash-eq', lambda x: hash(x) == hash(float(x)) if x == x else True)):
        show(name, f, a)
for args in ((2, -1), (2, -1, 5), (4, -1, 8), (10**20, -3, 10**9 + 7), (-3, -1, 7), (3, 2, 0), (2.0, 0.5), (0, -1), (0.0, -1), (10, 20, 7), (3, -1, 7), (2, 100, 10**9 + 7)):
    show('pow', pow, *args)
print(1 == 1.0, hash(1) == hash(1.0), 2**53 + 1 == float(2**53 + 1), 10**20 < 1e20 + 1, -0.0 == 0.0, float('nan') != float('nan'))
print(max(1, 2.5, True), min([3, -1.5]), sum([1, 2.5, True]), sum([0.1] * 10), sum([], 5), abs(-2**70), divmod(-7, 2), divmod(7.5, -2))
print(int('  42\n'), float('  3.5 '), 7 // 2.0, -7 // 2, 7 % -3, -7.5 % 2, 2 ** -2, (-2) ** 2, -2 ** 2, 0 ** 0, 1e308 * 10)
# division of big integers rounds once, as the exact quotient would
for a, b in ((10**30, 3), (-7, 2**65), (2**1100, 2**100), (1, 2**1000), (1, 2**1080), (2**1024, 2), (2**1024, -1),
             (3**200, 7**150), (-(10**50 + 1), 10**25), (2**53 + 1, 1), (2**54 + 3, 2), (0, -2**70)):
    show('truediv', lambda x, y: x / y, a, b)
# a nan or infinite exponent of a negative or zero float is no error
nan, inf = float('nan'), float('inf')
print((-2.0) ** nan, pow(-0.5, inf), (-2.0) ** -inf, (-inf) ** 0.5, (-0.0) ** -inf, 0.0 ** -inf)
# a float power past the largest float carries the C error's number and text as its args
for a, b in ((10.0, 400), (2, 10000.0), (-1e200, 3.0)):
    try:
        a ** b
    except OverflowError as e:
        print(a, b, repr(e), e.args)
# digits in bases 2, 8 and 16 of words, of the ends of the small ints and past them
for v in [0, 1, -1, -8, 255, -256, 2**61, -(2**61), 2**62 - 1, -(2**62), 2**63, -(2**64) + 1, True]:
    print(hex(v), bin(v), oct(v), format(v, 'x'), format(v, '#b'), '%x %o' % (v, v), f'{v:X}')
# powers of small ints about where they leave a machine word
for x in [0, 1, -1, 2, -2, 3, 7, -7, 10, 2**31, -(2**31), 3037000499, 3037000500, 2**62 - 1, -(2**62)]:
    print([x ** e for e in (0, 1, 2, 3, 5, 30, 31, 62, 63, 64)][:6], [pow(x, e) for e in (7, 40, 61, 62, 63, 64, 65)])
print(2 ** 62, (-2) ** 63, (-2) ** 62, 3 ** 39, 3 ** 40, (-3) ** 39, 7 ** 22, 7 ** 23, 1 ** (2**70), (-1) ** (2**70 + 1), 0 ** 5, 2 ** -1, (-2) ** -2)
