# Bools in arithmetic and formatting, %-formatting of text, range slices and
# whitespace splitting: each case is printed and compared with python3.


def show(label, f):
    try:
        r = f()
        print(label, repr(r), type(r).__name__)
    except Exception as e:
        print(label, type(e).__name__, e)


# & | ^ of two bools stay bools; with an int they are ints
for a in (False, True):
    for b in (False, True, 0, 1, 6):
        show('bits %r %r' % (a, b), lambda: (a & b, a | b, a ^ b, b & a, b | a, b ^ a))
x = True
x &= False
y = False
y |= True
z = True
z ^= True
print(x, y, z, ~True, -True, +False, True << 3, True + True)

# format() of a bool: an empty spec keeps the name, any other formats the int
for spec in ('', '5', '<5', '^7', '+', ' ', 'd', 'x', '#x', 'o', 'b', '05', ',', '.2f', '%', 'e',
             'c', 's', '.3', '=+6', '_b', 'n'):
    show('format %r' % spec, lambda: (format(True, spec), format(False, spec)))
print(f"{True:+}|{False:>5}|{True!r:>6}|{True!s:^8}|{True}|{False!r}")
print('{:3}|{:<4}|{!s:>6}|{}'.format(True, False, True, False))

# %s %r %a %c with width, the '-' flag, precision and '*'
cases = [
    ('%5s|%-3c|', ('x', 'A')), ('%-5s|', 'ab'), ('%.2s|', 'abcdef'), ('%5.1s|', 'xyz'),
    ('%-6.3s|', 'abcdef'), ('%*s|', (4, 'a')), ('%-*s|', (4, 'a')), ('%*s|', (-4, 'a')),
    ('%.*s|', (2, 'abc')), ('%5r|', 'a'), ('%-6r|', 1), ('%.3r|', 'abcdef'), ('%7a|', 'é'),
    ('%c', 65), ('%3c|', 97), ('%-3c|', 'z'), ('%03c|', 'q'), ('%c', 'é'), ('%4c|', 0x20ac),
    ('%c', 'ab'), ('%c', ''), ('%c', 1.5), ('%c', -1), ('%c', 0x110000), ('%c', True),
    ('%5s|', 'héé'), ('%-4s|', '€'), ('%s %s', ('a',)), ('%s', ('a', 'b')), ('%(a)5s|', {'a': 'q'}),
    ('%(a)-4c|', {'a': 66}), ('%%|%5%|', ()), ('%s', [1, 2]), ('%r', None), ('%10s|', True),
    ('%-8r|', False), ('%5d|%-5d|%05d', (True, False, True)), ('%x %o %e', (255, 8, 1.5)),
]
for fmt, args in cases:
    show('pct %r %r' % (fmt, args), lambda: fmt % args)

bcases = [
    (b'%5s|', b'ab'), (b'%-5s|', b'ab'), (b'%.1s|', b'xyz'), (b'%c', 65), (b'%3c|', b'z'),
    (b'%-3c|', 66), (b'%c', 256), (b'%c', b'ab'), (b'%c', 'a'), (b'%5s|', b'\xc3\xa9'),
    (b'%r', b'q'), (b'%d|%-4x|', (7, 255)), (b'%b|%5b|%-4b|', (b'x', b'yz', bytearray(b'w'))), (b'%s', 'text'),
    (b'%b', 5), ('%b', b'x'),
]
for fmt, args in bcases:
    show('bpct %r %r' % (fmt, args), lambda: fmt % args)

# slicing a range gives the normalised range, as the slice's indices make it
for r in (range(10), range(0, 20, 3), range(10, 0, -2), range(-5, 5), range(0)):
    for sl in (slice(None, None, -3), slice(2, 5), slice(5, 2), slice(100, None), slice(None, None, -1),
               slice(-3, None), slice(1, -1, 2), slice(None, None, 2), slice(8, 1, -2),
               slice(-100, 100), slice(None, 10 ** 20), slice(-10 ** 20, None, -1)):
        s = r[sl]
        print(repr(r), sl, repr(s), len(s), list(s) == list(r)[sl], s == range(len(s)) if not s else s[0])
print('abcdef'[:10 ** 30], 'abcdef'[-10 ** 30:2], [1, 2, 3][::10 ** 25], 'abc'[10 ** 19:])

# split and rsplit on whitespace with maxsplit keep the rest exactly
texts = ['  a b  c  ', 'a b c', '\ta\n\nb\x0bc\x0c', '', '   ', ' x ', 'a\u00a0b\u3000c\u2028d ',
         'one\x1ctwo\x1fthree', 'é ü  ö', 'x\u2085y z']
for t in texts:
    for n in (-1, 0, 1, 2, 5):
        print(repr(t), n, t.split(None, n), t.rsplit(None, n), t.split(maxsplit=n), t.rsplit(maxsplit=n))
    print(repr(t.strip()), repr(t.lstrip()), repr(t.rstrip()), t.isspace())
for t in [b'  a b  c  ', b'a\x1cb c', b'\xa0x\xa0 y', b'', b' \t\n']:
    for n in (-1, 0, 1, 2):
        print(t, n, t.split(None, n), t.rsplit(None, n), bytearray(t).split(maxsplit=n))
    print(t.strip(), t.isspace())
print(' '.isspace(), '\u00a0\u2003'.isspace(), 'a '.isspace(), '\x85'.isspace(), '\u200b'.isspace())
# int() and float() take the same whitespace around the number
for text in (' 5\u00a0', '\u20031.5', '\t-7\n', '\u30003e2\u3000', '\x1c8', b' 9 ', b'\xa01'):
    for conv in (int, float):
        try:
            print(repr(text), conv.__name__, conv(text))
        except ValueError as e:
            print(repr(text), conv.__name__, 'ValueError')

# %-conversions of values that are no int: the decimal ones take anything
# with __int__, the others (and %c) an integer alone, each refusal worded
class HasInt:
    def __int__(self): return 7
class HasIndex:
    def __index__(self): return 9
for fmt in ['%d', '%i', '%u', '%x', '%X', '%o', '%c', '%e']:
    row = []
    for v in ['s', 3.5, HasInt(), HasIndex(), None, [1], True]:
        try:
            row.append(fmt % v)
        except TypeError as e:
            row.append(str(e))
    print(fmt, row)

# many made-up %-conversions (a fixed recurrence picks their parts) of text and of bytes
pct_state = 31337
def pick_pct(items):
    global pct_state
    pct_state = (pct_state * 1103515245 + 12345) % 2 ** 31
    return items[(pct_state >> 16) % len(items)]
flags = ['', '', '-', '+', ' ', '0', '#', '-0', '+ ', '#0', '-#']
widths = ['', '', '1', '6', '*']
precs = ['', '', '.0', '.2', '.10', '.*']
text_types = ['d', 'i', 'u', 'o', 'x', 'X', 'e', 'E', 'f', 'F', 'g', 'G', 'c', 'r', 's', 'a', '%']
values = [0, 1, -1, 42, -7, 255, 10 ** 20, -2 ** 70, True, 0.0, -0.0, 1.5, -2.25, 1e-7, 123456.789, 1e300, float('inf'),
          float('nan'), 'abc', '', 'é', None, [1]]
bytes_values = values[:-5] + ['abc', b'xy', bytearray(b'z'), None, [1]]
for kind, types, vals in ((str, text_types, values), (bytes, ['b'] + text_types, bytes_values)):
    for _ in range(1500):
        spec = '%' + pick_pct(flags) + pick_pct(widths) + pick_pct(precs) + pick_pct(types)
        args = []
        if '*' in spec.split('.')[0]: args.append(pick_pct([3, 8, -5]))
        if '.*' in spec: args.append(pick_pct([0, 2, 5]))
        args.append(pick_pct(vals))
        if kind is bytes:
            spec = spec.encode()
        try:
            r = repr(spec % tuple(args))
        except (ValueError, TypeError, OverflowError) as e:
            r = type(e).__name__ + ': ' + str(e)
        print(repr(spec), repr(args), r)

# many made-up str.format() templates (a fixed recurrence joins their pieces)
tmpl_state = 1618
def pick_piece(items):
    global tmpl_state
    tmpl_state = (tmpl_state * 1103515245 + 12345) % 2 ** 31
    return items[(tmpl_state >> 16) % len(items)]
pieces = ['{}', '{0}', '{1}', '{5}', '{x}', '{y}', '{0[1]}', '{x[k]}', '{0.real}', '{x.nope}', '{!r}', '{!s:>4}', '{!a}', '{:>{}}', '{0:{1}}', '{{', '}}', '{', '}', 'text', ' ', '{:d}', '{:.2f}', '{0!x}', '{:*^9}', '{x!r:}', '{-1}', '{0[-1]}', '{ }', '{0:}', '{:=}', '{[0]}', '{0]}', '{0[}', '{:{:}}']
for _ in range(2500):
    tmpl = ''.join(pick_piece(pieces) for _ in range(pick_piece([1, 2, 3])))
    args = pick_piece([(), (7,), ('ab', 3), ([1, 2], 'z', 5), (1.5, 8)])
    kw = pick_piece([{}, {'x': {'k': 'v'}}, {'x': 'xx', 'y': 2}])
    try:
        r = repr(tmpl.format(*args, **kw))
    except (ValueError, TypeError, IndexError, KeyError, AttributeError) as e:
        r = type(e).__name__ + ':' + str(e)
    print(repr(tmpl), args, sorted(kw), r)

# %s and %d with a width, each flag that changes the padding, text beyond
# ASCII counted in characters, and values the short way does not take
for f in ['%5s|', '%-5s|', '%05s|', '%-05d|', '%05d|', '%5d|', '%-5d|', '%+5d|', '% 5d|', '%2d|', '%*d|', '%-*s|', '%5u|', '%#5d|', '%0s|']:
    row = []
    for v in ['ab', 'h\u00e9llo', 42, -7, 123456, True, 2**70, 3.9]:
        try:
            row.append((f % (7, v)) if '*' in f else (f % (v,)))
        except TypeError as e:
            row.append('TypeError ' + str(e))
    print(repr(f), row)
print('%*d|%-*d|' % (-6, 5, 3, 9))
