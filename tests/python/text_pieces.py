# Splitting, stripping, joining, case mapping and integer text on the edges
# of ASCII text, bytes and non-ASCII text: each line compared with python3.
class S(str):
    pass

texts = ['', ' ', 'one', '  two  words ', 'a\x1cb\x1dc\x1ed\x1fe', 'v\x0bw\x0cx\ty\rz\n',
         'tab\t\tend\t', 'nb\xa0sp x', '\u2003em\u3000ideo ', 'x' * 40 + ' ' + 'y' * 3]
for t in texts:
    print(repr(t), t.split(), t.split(None, 1), t.split(maxsplit=0), t.rsplit(None, 1),
          repr(t.strip()), repr(t.lstrip()), repr(t.rstrip()))
    b = t.encode()
    print(b.split(), b.split(None, 2), b.strip(), bytearray(b).split(), bytearray(b).strip())

for t, sep in (('a,b,,c,', ','), (',', ','), ('', ','), ('abcabc', 'bc'), ('x\ny\n', '\n'), ('é,ü,', ',')):
    print(t.split(sep), t.split(sep, 1), t.split(sep, 0), t.encode().split(sep.encode()))

# strip sets: characters on both sides of the 64-character boundaries
for t, chars in (('@@a~b~~', '@~'), ('?x?', '?'), ('\x7fz\x00', '\x00\x7f'), ('AzA', 'A'),
                 ('0042abc17', '0123456789'), ('xyx', ''), ('ééaé', 'é'), ('aéa', 'a')):
    print(repr(t.strip(chars)), repr(t.lstrip(chars)), repr(t.rstrip(chars)))
for b, chars in ((b'\xff\x80a\x80', b'\x80\xff'), (b'\xc0@\xc0', b'@\xc0'), (b'aba', b'a')):
    print(b.strip(chars), bytearray(b).rstrip(chars))

# join: lists, tuples, other iterables, str subclasses, wrong items
for seq in ([], ['a'], ['a', 'b', ''], ('x', 'é', 'y'), [S('s'), 'ü'], iter(['p', 'q']), 'abc',
            {'k': 1, 'l': 2}):
    print(repr('-'.join(seq)), repr(''.join(seq) if not hasattr(seq, '__next__') else ''), repr('é'.join(['1', '2'])))
print(len(''.join(['é'] * 5)), len('..'.join(('ab', 'ü'))))
for seq in (['a', 1], ('a', 'b', None), [b'x'], ['a', S('b'), 3.5]):
    try:
        ', '.join(seq)
    except TypeError as e:
        print('TypeError', e)

# case mapping: ASCII, unchanged, mixed with non-ASCII, subclasses give plain str
for t in ('', 'abc', 'ABC', 'MiXeD 123 [@`{]', 'Straße', 'ÀÉ ok', S('Up')):
    for r in (t.lower(), t.upper(), t.casefold(), t.swapcase()):
        print(repr(r), type(r).__name__, len(r), end=' | ')
    print()

# integers as text
for v in (0, 7, -7, 9, 10, 99, 100, -100, 12345, -98765, 10 ** 18, -(10 ** 18), 2 ** 61 - 1, -(2 ** 61),
          2 ** 61, -(2 ** 61) - 1, 2 ** 64, True):
    print(str(v), repr(v), f'{v}', '%d' % v, '{}'.format(v), str(v).isdigit(), len(str(v)))
    print(bin(v), oct(v), hex(v), '%x|%o|%X' % (v, v, v), format(v, 'b'), f'{v:#x}')
print(str(), str(S('sub')), type(str(S('sub'))).__name__, str(b'b'), str(None), str(1.5))

# str keys beside bytes keys of the same text, subclass keys, fresh and interned keys
d = {'ab': 1, b'ab': 2, S('cd'): 3, 'x' * 20: 4}
for k in ('ab', b'ab', 'cd', S('ab'), 'a' + 'b', 'x' * 20, 'x' * 19 + 'y', b'cd', ''.join(['c', 'd'])):
    print(repr(k), d.get(k, '-'), k in d)
d['a' + 'b'] += 10
d[S('c') + 'd'] = 30
print(sorted((repr(k), v) for k, v in d.items()), len(d))

# int() of text: short plain digits and everything next to them
for t in ('0', '-0', '+7', '007', '123456789012345678', '-999999999999999999', '1234567890123456789',
          ' 5', '5\n', '1_000', '-', '+', '', '12a', '--5', '+-5', S('42'), '0x10'):
    try:
        print(repr(t), int(t))
    except ValueError as e:
        print(repr(t), 'ValueError', e)

# %-formatting: plain text and small ints beside flags, big ints and subclasses
print('%s=%d|%i|%u|%d%%' % ('w', -5, 3, -4, 0), '%s/%s' % ('é', S('sub')), '% d|%+d|%d' % (5, 5, True),
      '%d|%s' % (2 ** 62, 2 ** 62), '%s' % 'x', '%d' % -(2 ** 61), repr('%s' % ''))
for fmt, args in (('%s %s', ('a',)), ('%d', 'x'), ('%s', ('a', 'b')), ('%d', 1.5), ('%(k)s|%(n)d', {'k': 'v', 'n': 7})):
    try:
        print(fmt % args)
    except TypeError as e:
        print('TypeError', e)
