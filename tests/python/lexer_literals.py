# Literals of every kind, as the lexer and the compiler see them.
print(1_000_000, 0x_FF, 0o17, 0b1010_1010, 0XdeadBEEF, 00, 0_0)
print(1.5, 1., .5, 1e10, 1E-3, 1_0.0_1, 6.02e23, 1e400, -1e400, 2.5e-5)
print(123456789012345678901234567890, -0x1_0000_0000_0000_0000)
print('single', "double", '''triple
line''', """tri"ple""", 'a' 'b' "c")
print('esc: \t|\\|\'|\"|\x41|\101|\u00e9|\U0001F600|\n-end')
print(r'raw \n \t \\', R"raw2\d", rb'\x00', b'\x00\xff\n', B"AB")
print(len('h\u00e9llo'), 'h\u00e9llo'[1], 'é'.encode(), b'\xc3\xa9'.decode())
x, y = 10, 'str'
print(f'{x}', f"{x + 1}", f'{y!r}', f'{x:>5}|{x:<5}|{x:^5}|', f'{3.14159:.2f}', f'{{}}')
print(f'{x=}', f'{y = }', f'{"nested"}', f'{x:{y.__len__()}d}', f'{[1,2][0]}')
w = 8
print(f'{"pad":*^{w}}', f'{x:#x}', f'{x:08b}', f'{1234567:,}', f'{0.5:%}')
print(rf'{x}\n', fr"\t{y}")
s = 'a' \
    'b'
print(s, (1 +
          2), [1,
               2,], {'k':
                     'v'})
if x > 5: print('one-line if')
for i in range(2): print('loop', i)
print(...)
print(type(...).__name__)
try:
    exec('print("\\N")')  # \N names a character: without a name it is refused
except SyntaxError:
    print('no-N')
print('\a\b\f\v\0'.encode())
print(0.1 + 0.2, 1/3, 2/3, 100.0, 1e16, 1e15, 1.5e-7, 123456789.123456789)
