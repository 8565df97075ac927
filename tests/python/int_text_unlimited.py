# Integers of any size turn into text and back: the machine's Python keeps
# no limit on the digits of such a conversion (python3 refuses more than
# 4300 with ValueError, a guard for servers), since programs print big
# factorials and powers and read them back.
import math
big = math.factorial(2000)
text = str(big)
print(len(text), text[:20], text[-5:])
print(int(text) == big, int('-' + text) == -big, int(text * 2) % 1000003)
print(len(str(7 ** 12000)), len('%d' % (3 ** 10000)), len(f'{2 ** 20000}'), len(repr(-10 ** 5000)))
print(int('1' * 5000, 2) == 2 ** 5000 - 1, len(hex(2 ** 20000)))
