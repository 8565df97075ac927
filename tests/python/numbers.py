# Integers (small and big) and floats.
a = 2 ** 64
b = -(3 ** 40)
print(a, b, a + b, a - b, a * b, a // 7, a % 7, b // 7, b % 7, -a // 3, divmod(b, 1000))
print(a >> 3, a << 70, b >> 5, b << 3, ~a, ~b, -b)
print(a & b, a | b, a ^ b, (-5) & 3, (-5) | 3, (-5) ^ 3, -(2**70) & (2**65 - 1))
print(7 // -2, -7 // -2, 7 % -2, -7 % 2, 0 // 5, 2 ** -1, (-2) ** 3, pow(3, 200, 1000))
print(10 ** 30 // 10 ** 15, 10 ** 30 % 999999937, (10 ** 40) // (3 ** 20))
print(int('123'), int('-0x1f', 16), int('  42  '), int('0b101', 0), int('z', 36), int(3.99), int(-3.99))
print(int(1e20), int('1_000'), float('1.5'), float(' -2e3 '), float('inf'), float('-nan') != float('nan'))
print(1 == 1.0, hash(1) == hash(1.0), 2 ** 53 + 1 == float(2 ** 53 + 1), 1 < 1.5 < 2, 10 ** 20 > 1e19)
d = {1: 'int', 1.0: 'float', True: 'bool'}
print(d, len(d))
print(abs(-5), abs(-2.5), abs(-(2 ** 80)), round(2.5), round(3.5), round(-0.5), round(2.675, 2), round(1234, -2))
print(round(0.125, 2), round(1e300), round(7.0), round(-7.49))
print(max(1, 2.5, -3), min([4, 2, 8]), sum([1, 2, 3], 10), sum([0.1] * 10))
print(3 / 2, 4 / 2, -7 / 2, 1e308 * 10, -1e308 * 10, 0.1 * 3, 1 - 0.9)
print(7.5 // 2, -7.5 // 2, 7.5 % 2, -7.5 % 2, 2.0 ** 0.5, 10.0 ** -2, divmod(7.5, -2))
print(float(10 ** 20), float(2 ** 100), 2 ** 100 / 3, 1 / 2 ** 70)
print((255).to_bytes(2, 'big'), int.from_bytes(b'\x01\x00', 'little'), (1024).bit_length(), (-1).bit_length())
print((-1234).to_bytes(4, 'big', signed=True), int.from_bytes(b'\xff\xfe', 'big', signed=True))
print(hex(255), oct(8), bin(10), hex(-256), bin(2 ** 70))
print(1.5.is_integer(), (3.0).is_integer(), (0.75).as_integer_ratio(), 5 .real)
print(True + True, True * 10, False - 1, int(True), str(False), bool(0), bool(0.0), bool(-1))
for v in [0.0, -0.0, 1e-7, 123.456, 1e22, 5e-324, 1.7976931348623157e308, 3.141592653589793, 100.5]:
    print(repr(v), str(v), float(repr(v)) == v)
x = 1
for i in range(100):
    x = x * 3 + i
print(x, x % 1000007, len(str(x)))
print(int('9' * 50) + 1, -int('9' * 50) - 1, 12345678901234567890 * 98765432109876543210)
print(0.1 + 0.7, 1.1 * 1.1, 9007199254740993.0, 1e23, 8.5 - 0.1)
print(5 // 0.5 if True else 0, 2 ** 0.5 * 2 ** 0.5, 10 % 3.5)
try:
    1 // 0
except ZeroDivisionError as e:
    print('ZeroDivisionError', e)
try:
    1.0 / 0
except ZeroDivisionError as e:
    print('ZeroDivisionError', e)
try:
    int('abc')
except ValueError as e:
    print('ValueError', e)
for x in [b'12x', bytearray(b'1 2'), 'é' * 300]:
    try:
        int(x)
    except ValueError as e:
        print('ValueError', e)

# round() to tens and further of floats, ties and the fractions past them,
# and of made-up doubles (a fixed recurrence gives their bits)
round_cases = [(25.0000001, -1), (25.0, -1), (35.0, -1), (-25.5, -1), (5.0, -1), (-5.0, -1), (15.0, -1), (1e308, -308), (9.99e307, -308), (5e307, -308), (1.7976931348623157e308, -308),
         (1.7976931348623157e308, -300), (0.5, 0), (1.5, 0), (2.5, 0), (-0.5, 0), (1234.5678, -2), (999.9, -3), (499.99, -3), (500.0, -3), (1500.0, -3), (0.0, -2), (-0.0, -2), (123.0, -5), (1e22, -21), (5e22, -23)]
for x, n in round_cases:
    try:
        print(x, n, repr(round(x, n)))
    except Exception as e:
        print(x, n, type(e).__name__, e)
import struct
bits_state = 5
for _ in range(3000):
    bits_state = (bits_state * 6364136223846793005 + 1442695040888963407) % 2 ** 64
    x = struct.unpack('<d', struct.pack('<Q', bits_state))[0]
    if x != x or x in (float('inf'), float('-inf')):
        continue
    n = bits_state % 41 - 20
    print(repr(x), n, repr(round(x, n)))

# int() and float() read any bytes-like object as its bytes (int() takes a
# base with text, bytes and bytearray alone)
for expr in ("float(bytearray(b' 2 '))", "float(memoryview(b'3.5'))", "float(bytearray(b'1_0'))", "float(bytearray(b'1__0'))",
             "int(memoryview(b'5'))", "int(memoryview(b'12')[:1])", "int(memoryview(b'x'))", "int(memoryview(b'5'), 10)",
             "int(bytearray(b'7'), 16)", "int(bytearray(b'x'))"):
    try:
        print(expr, repr(eval(expr)))
    except Exception as e:
        print(expr, type(e).__name__, e)
# int() of text with spaces around it, as a field split from a line has
for s in (' 12 ', '\t-7\n', '+5', '-', '+', ' ', '', '1_0', '12a', '\x1c5', '-0', '999999999999999999',
          '9999999999999999999', ' -123456789012345678 ', '+ 5', '--5'):
    try:
        print(repr(s), int(s))
    except ValueError as e:
        print(e)
