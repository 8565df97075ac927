n = 2**62 + 1
for x in ('abcd', b'ab', bytearray(b'x'), [1, 2], (3,)):
    try:
        y = x * n
    except (MemoryError, OverflowError):
        pass
b = bytearray(b'ab')
b *= 3
l = [1] * 5
l *= -1
print(len(b), l)
