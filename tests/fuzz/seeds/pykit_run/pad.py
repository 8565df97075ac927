w = 2**31 - 1
s = 'a'.ljust(3) + 'b'.rjust(4, '*') + 'c'.center(5) + '-7'.zfill(6) + 'x\ty'.expandtabs(4)
try:
    'a'.center(w)
except MemoryError:
    pass
print(s, b'1'.zfill(4), '{:{}}'.format(1, 8), '%*d|%.*f' % (-6, 1, 3, 2.5), format(1234567, '012,'))
