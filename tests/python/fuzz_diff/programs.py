# Random but valid test programs for the differential runner (run.py).
# program(family, seed) returns (source, cases): the source prints one line
# "N result" for case N, where the result is the case's value shown by show()
# or, when it raised, the exception's type name and message. cases[N] is the
# case's own text, so a line that differs names the expression behind it.
#
# The same seed always gives the same program (random.Random(seed) only).
# Every decimal text of an int stays under python3's 4300-digit ceiling on
# int/str conversion: bigger values are written and shown in hex.
#
# Families: int (arithmetic over small and big values, bases, formats,
# hashes), float (arithmetic, repr, formats, round, parsing, math), str
# (slices and methods with random arguments, %-formats, str.format,
# f-strings, characters from the whole code space), cont (lists, tuples,
# dicts, sets, slice assignment, sorting, comparisons), json (round trips
# with random options, texts with faults), bytes (methods, memoryview,
# struct), flow (loops, exceptions, generators, closures, calls, classes)
# and expr (random expressions built by type).
import math
import random
import struct

CASES = 160  # cases per program

PRELUDE = r'''
import math, json, struct

def show(v):
    if type(v) is int and v.bit_length() > 12000:
        return 'hex ' + hex(v)
    if type(v) is tuple:
        return '(' + ', '.join([show(x) for x in v]) + (',)' if len(v) == 1 else ')')
    if type(v) in (set, frozenset):
        return type(v).__name__ + ' ' + repr(sorted(v, key=repr))
    return repr(v)

def t(n, f):
    try:
        r = show(f())
    except Exception as e:
        # the kit raises codec errors as UnicodeError itself
        name = 'UnicodeError' if isinstance(e, UnicodeError) else type(e).__name__
        r = name + ' ' + str(e)
    print(n, r)
'''

# ---------------------------------------------------------------- values


def lit_int(v):
    """A literal for v: decimal while short, hex beyond."""
    if abs(v) < 10 ** 300:
        return '(%d)' % v if v < 0 else '%d' % v
    return '(-%s)' % hex(-v) if v < 0 else hex(v)


def rand_int(r, big=True):
    k = r.randrange(12 if big else 9)
    if k == 0:
        v = r.randint(-10, 10)
    elif k == 1:
        v = r.choice([0, 1, -1, 2, -2, 7, 10, 255, 256, 1000])
    elif k == 2:
        # the widths a machine word, the small-int tag and a double change at
        v = 1 << r.choice([7, 8, 15, 16, 31, 32, 52, 53, 60, 61, 62, 63, 64, 65, 127, 128, 129])
        v += r.choice([-1, 0, 1])
    elif k == 3:
        v = r.getrandbits(r.randint(1, 64))
    elif k == 4:
        v = (1 << (64 * r.randint(1, 4))) + r.choice([-1, 0, 1])
    elif k == 5:
        v = r.getrandbits(r.randint(60, 200))
    elif k == 6:
        v = 10 ** r.randint(1, 40) + r.choice([-1, 0, 1])
    elif k == 7:
        v = r.randint(-2 ** 31, 2 ** 31)
    elif k == 8:
        v = r.getrandbits(r.randint(1, 30))
    elif k == 9:
        # runs of set and clear words: long carries and borrows
        v = 0
        for _ in range(r.randint(2, 80)):
            v = (v << 64) | r.choice([0, (1 << 64) - 1, r.getrandbits(64), 1, 1 << 63])
    elif k == 10:
        v = r.getrandbits(r.randint(200, 10000))
    else:
        v = (1 << r.randint(100, 9000)) + r.choice([-1, 0, 1, -(1 << 64), 1 << 64])
    if r.random() < 0.4:
        v = -v
    return v


def rand_big(r, lo, hi):
    v = r.getrandbits(r.randint(lo, hi)) | 1
    if r.random() < 0.3:  # long runs of ones and zeros
        n = v.bit_length()
        v = ((1 << n) - 1) ^ (1 << r.randrange(n)) if r.random() < 0.5 else (1 << n) + r.getrandbits(64)
    return -v if r.random() < 0.3 else v


def rand_float(r):
    k = r.randrange(10)
    if k == 0:
        return r.choice([0.0, -0.0, float('inf'), float('-inf'), float('nan'), 1.0, -1.0, 0.5,
                         5e-324, -5e-324, 2.2250738585072014e-308, 2.225073858507201e-308,
                         1.7976931348623157e308, 0.1, 0.2, 0.3, 1e16, 1e22, 1e23,
                         9007199254740993.0, 2.5, 3.5, -2.5, 0.125, 1e-7, 123456789.0])
    if k == 1:
        while True:
            v = struct.unpack('<d', struct.pack('<Q', r.getrandbits(64)))[0]
            if v == v:
                return v
    if k == 2:
        return round(r.uniform(-1000, 1000), r.randint(0, 6))
    if k == 3:
        return r.randint(-10 ** 6, 10 ** 6) / r.choice([2, 4, 8, 10, 100, 1000, 3, 7])
    if k == 4:
        return float(r.randint(-2 ** 60, 2 ** 60))
    if k == 5:
        return r.uniform(-1, 1) * 10 ** r.randint(-30, 30)
    if k == 6:
        return r.randint(0, 99999) * 10.0 ** r.randint(-320, -300)
    if k == 7:
        return (r.randint(0, 2000) + 0.5) * r.choice([1, -1, 0.01, 0.001, 10])
    if k == 8:
        return r.uniform(-10, 10)
    return r.choice([1, -1]) * 2.0 ** r.randint(-1074, 1023)


def lit_float(v):
    if v != v:
        return "float('nan')"
    if v in (float('inf'), float('-inf')):
        return "float('%s')" % v
    t = repr(v)
    return '(' + t + ')' if t.startswith('-') else t


def rand_value_lit(r):
    """A small literal of a random plain type (for mixed comparisons)."""
    k = r.randrange(6)
    if k == 0:
        return lit_int(rand_int(r, big=False))
    if k == 1:
        return lit_float(rand_float(r))
    if k == 2:
        return repr(rand_text(r, 4))
    if k == 3:
        return repr(tuple(r.randint(-3, 3) for _ in range(r.randint(0, 3))))
    if k == 4:
        return repr([r.randint(-3, 3) for _ in range(r.randint(0, 3))])
    return r.choice(['True', 'False', 'None'])


ALPHABETS = [
    'ab',
    'abcAB ',
    'abc xyz XYZ,.;-_0123',
    ' \t\n\r\x0b\x0c',
    'aé ßÀÉİıǅǆǄΣσςﬁ ŉ',
    'Ǆǅǆ ǈǉ ǋǌ ᾈᾀ Ϊ́ ΐ ﬀ ﬃ ʼn',
    'abc\u2028\x85\x1c\x1d\x1e\r\n\n',
    'x1²³½٣Ⅻ〇 ',
    'Привет мир СЛОВО',
    '日本語テキスト　中文',
    '😀a🎉b😀',
    'aaab',
    'The quick brown fox. JUMPS over 3 lazy-dogs\'s tails!',
    '\t a\tbc\tdef\t\n',
]


def rand_text(r, n=None):
    alpha = r.choice(ALPHABETS)
    if r.random() < 0.2:
        alpha += r.choice(ALPHABETS)
    if n is None:
        n = r.choice([0, 1, 2, 3, 5, 8, 13, 20, 40])
    return ''.join(r.choice(alpha) for _ in range(n))


def rand_index(r, n):
    return r.choice([None, 0, 1, -1, n, -n, n + 1, -n - 1, r.randint(-n - 3, n + 3),
                     r.randint(-n - 3, n + 3), 2 ** 65, -2 ** 65])


# ---------------------------------------------------------------- ints


INT_SPEC_TYPES = ['', 'd', 'b', 'o', 'x', 'X', 'c', 'e', 'E', 'f', 'g', 'G', '%', 'n']


def rand_spec(r, types):
    s = ''
    if r.random() < 0.3:
        s += r.choice(['', '*', '0', ' ', 'x', 'é']) + r.choice('<>^=')
    elif r.random() < 0.2:
        s += r.choice('<>^=')
    if r.random() < 0.4:
        s += r.choice('+- ')
    if r.random() < 0.1 and 'f' in types:
        s += 'z'
    if r.random() < 0.3:
        s += '#'
    if r.random() < 0.2:
        s += '0'
    if r.random() < 0.5:
        s += str(r.choice([0, 1, 2, 5, 8, 12, 20, 30, 60]))
    if r.random() < 0.3:
        s += r.choice(',_')
    if r.random() < 0.4:
        s += '.' + str(r.choice([0, 1, 2, 3, 6, 10, 17, 20, 40, 120]))
    s += r.choice(types)
    return s


def rand_printf(r, convs):
    flags = ''.join(r.choice('-+ #0') for _ in range(r.choice([0, 0, 1, 2, 3])))
    width = r.choice(['', '', '1', '5', '12', '25'])
    prec = r.choice(['', '', '.0', '.1', '.3', '.10', '.25'])
    return '<%' + flags + width + prec + r.choice(convs) + '>'


def digits_in_base(v, base):
    if v == 0:
        return '0'
    neg = v < 0
    v = abs(v)
    out = []
    while v:
        v, d = divmod(v, base)
        out.append('0123456789abcdefghijklmnopqrstuvwxyz'[d])
    return ('-' if neg else '') + ''.join(reversed(out))


def int_case(r):
    a = rand_int(r)
    b = rand_int(r)
    A, B = lit_int(a), lit_int(b)
    k = r.randrange(31)
    if k == 0:
        return '%s %s %s' % (A, r.choice(['+', '-', '*']), B)
    if k == 1:
        if r.random() < 0.1:
            b = 0
            B = '0'
        return '%s %s %s' % (A, r.choice(['//', '%']), B)
    if k == 2:
        if r.random() < 0.1:
            B = '0'
        return 'divmod(%s, %s)' % (A, B)
    if k == 3:
        if abs(a) < 2 ** 20:
            e = r.randint(0, 200)
        else:
            e = r.randint(0, max(1, 40000 // max(1, abs(a).bit_length())))
        if r.random() < 0.15:
            e = -r.randint(1, 5)
        return 'pow(%s, %d)' % (A, e) if r.random() < 0.5 else '%s ** %d' % (A, e)
    if k == 4:
        e = abs(rand_int(r))
        if r.random() < 0.2:
            e = -r.randint(1, 3)
        m = b
        if r.random() < 0.05:
            m = 0
        return 'pow(%s, %s, %s)' % (A, lit_int(e), lit_int(m))
    if k == 5:
        s = r.choice([0, 1, 63, 64, 65, r.randint(0, 5000), -1])
        return '%s << %d' % (A, s)
    if k == 6:
        s = r.choice([0, 1, 63, 64, 65, 128, r.randint(0, 12000), 2 ** 70, -1])
        return '%s >> %d' % (A, s)
    if k == 7:
        return '%s %s %s' % (A, r.choice(['&', '|', '^']), B)
    if k == 8:
        return r.choice(['~%s', 'abs(%s)', '-%s', '+%s', '(%s).bit_length()', '(%s).bit_count()',
                         'bool(%s)', '(%s).as_integer_ratio()']) % A
    if k == 9:
        if r.random() < 0.3:
            B = A
        return '%s %s %s' % (A, r.choice(['<', '<=', '==', '!=', '>', '>=']), B)
    if k == 10:
        f = rand_float(r)
        return '%s %s %s' % (A, r.choice(['<', '<=', '==', '!=', '>', '>=']), lit_float(f))
    if k == 11:
        if abs(a) >= 10 ** 4000:
            a = a % 10 ** 4000
            A = lit_int(a)
        return 'int(str(%s)) == %s' % (A, A) if r.random() < 0.5 else 'str(%s)' % A
    if k == 12:
        base = r.choice([2, 3, 7, 8, 10, 16, 36, r.randint(2, 36), 0])
        if base in (0, 10) or base & (base - 1):
            a = a % 10 ** r.randint(1, 800) * (1 if a >= 0 else -1)
        text = digits_in_base(a, base or 10)
        if base == 0 and r.random() < 0.5:
            p = r.choice([(16, '0x'), (8, '0o'), (2, '0b'), (16, '0X')])
            text = digits_in_base(a, p[0])
            text = text.replace('-', '-' + p[1]) if text[0] == '-' else p[1] + text
        if r.random() < 0.3 and len(text) > 2:
            i = r.randint(1, len(text) - 1)
            if text[i - 1].isalnum() and text[i].isalnum():
                text = text[:i] + '_' + text[i:]
        if r.random() < 0.2:
            text = r.choice([' ', '\t', '  ']) + text + r.choice(['', ' ', '\n'])
        if r.random() < 0.1:
            text = r.choice(['', '_', '+', '-', ' ', text + '_', text + 'z', '0_0', '00', '012', '+-1'])
        if r.random() < 0.2:
            text = text.upper()
        return 'int(%r, %d)' % (text, base)
    if k == 13:
        if abs(a) >= 10 ** 3000:
            A = lit_int(a % 10 ** 3000)
        return 'format(%s, %r)' % (A, rand_spec(r, INT_SPEC_TYPES[:-1]))
    if k == 14:
        return r.choice(['hex(%s)', 'oct(%s)', 'bin(%s)']) % A
    if k == 15:
        # equal values have equal hashes whatever their type
        if abs(a) > 2 ** 1000:
            A = lit_int(a >> (abs(a).bit_length() - 60))
        return '(float(%s) == %s, hash(%s) == hash(float(%s)) if float(%s) == %s else None)' % ((A,) * 6)
    if k == 16:
        return r.choice(['float(%s)' % A, '%s / %s' % (A, B), 'round(%s, %d)' % (A, r.randint(-40, 5)), 'round(%s)' % A])
    if k == 17:
        n = r.randint(0, 12)
        return '(%s).to_bytes(%d, %r, signed=%s)' % (A, n, r.choice(['big', 'little']), r.choice(['True', 'False']))
    if k == 18:
        bs = bytes(r.getrandbits(8) for _ in range(r.randint(0, 20)))
        return 'int.from_bytes(%r, %r, signed=%s)' % (bs, r.choice(['big', 'little']), r.choice(['True', 'False']))
    if k == 19:
        return r.choice(['math.gcd(%s, %s)' % (A, B), 'math.factorial(%d)' % r.randint(0, 300),
                         'min(%s, %s)' % (A, B), 'max(%s, %s, 0)' % (A, B), 'sum([%s, %s, 1])' % (A, B)])
    if k == 20:
        spec = r.choice(['%d', '%i', '%x', '%X', '%o', '%#x', '%#o', '%+d', '% d', '%5d', '%-8d|',
                         '%08d', '%.12d', '%u', '%c', '%r', '%s', '%e', '%.3f', '%g'])
        if abs(a) >= 10 ** 3000:
            A = lit_int(a % 10 ** 3000)
        return '%r %% (%s,)' % (spec, A)
    if k == 21:
        # a mix in one expression
        C = lit_int(rand_int(r, big=False))
        return '(%s * %s + %s) %s (%s or 1)' % (A, B, C, r.choice(['//', '%']), C)
    if k == 22:
        # at the edges of a machine word and of the small ints
        e = r.choice([61, 62, 63, 64])
        E = lit_int(r.choice([1, -1]) * (1 << e) + r.choice([-1, 0, 1]))
        return r.choice(['%s // -1', '%s * -1', '-%s', 'abs(%s)', '%s + %s', '%s - 1', '%s * %s',
                         'divmod(%s, -1)', '%s % -7', '%s << 1', '%s >> 1', '~%s', '%s ^ -1', 'hash(%s) == hash(%s + 0)',
                         '%s == float(%s)', '%s < float(%s)', 'int(float(%s))', '%s // 3', 'pow(%s, 2, 1 << 64)']).replace('%s', E)
    if k == 23:
        text = r.choice(['١٢٣', '٣', '０x1', ' +0x_ff ', '0_1', '0b_1', '1__0', '-0', '+0o17', ' 0O17 ', '0x', '٣٤٥٦',
                         '1_000_000', '12\u00a0', '\u2003 42 \u3000', '𝟙𝟚', '²'])
        return 'int(%r%s)' % (text, r.choice(['', ', 0', ', 16', ', 10', ', 8']))
    if k == 24:
        return '%s.__round__(%d)' % ('(%s)' % A, r.randint(-30, 3)) if r.random() < 0.5 else \
            'int.__floordiv__(%s, %s), int.__rtruediv__(%s, %s)' % (A, B, A, B)
    if k == 25:
        # operands far past the split products and the reciprocal division
        x = rand_big(r, 20000, 70000)
        y = rand_big(r, 100, 40000)
        X, Y = lit_int(x), lit_int(y)
        return r.choice(['%s * %s' % (X, Y), '%s // %s' % (X, Y), '%s %% %s' % (X, Y), 'divmod(%s, %s)' % (X, Y),
                         '%s * %s' % (X, X), '(%s * %s) // %s == %s' % (X, Y, Y, X), 'pow(%s, %d, %s)' % (Y, r.randint(2, 300), X),
                         '(%s - 1) // %s' % ('(1 << %d)' % abs(x).bit_length(), Y)])
    if k == 26:
        # decimal text close to python3's 4300-digit ceiling, and the exact
        # sizes where the conversion splits in halves
        nd = r.choice([r.randint(19, 40), r.randint(300, 700), r.randint(1000, 4250), 38, 39, 76, 77, 152, 153, 608, 609, 4200])
        v = r.randrange(10 ** (nd - 1), 10 ** nd) * r.choice([1, -1])
        if r.random() < 0.3:
            v = 10 ** (nd - 1) * r.choice([1, -1]) + r.choice([-1, 0, 1])
        text = str(v)
        return r.choice(['int(%r) == %s' % (text, lit_int(v)), 'hex(int(%r))' % text, 'str(%s) == %r' % (lit_int(v), text),
                         'len(str(%s))' % lit_int(v), 'int(%r + "0") // 10 == int(%r)' % (text, text)])
    if k == 27:
        # true division rounds once: ties and near ties of big quotients
        m = r.getrandbits(54) | 1
        sh = r.randint(0, 2000)
        a = (m << sh) + r.choice([0, 1, -1, 1 << max(0, sh - 1)])
        b = r.choice([1 << r.randint(0, 2100), r.getrandbits(r.randint(1, 3000)) | 1, 3, 10 ** r.randint(1, 300)])
        return '%s / %s' % (lit_int(a * r.choice([1, -1])), lit_int(b))
    if k == 28:
        T = r.choice(['True', 'False'])
        return r.choice(['%s + %s', '%s << 70', '-%s', '~%s', '%s / 2', 'divmod(%s, 2)', '%s ** -1', '%s & %s',
                         '%s ^ 3', '%s * "ab"', 'abs(%s)', 'hash(%s) == hash(int(%s))', 'format(%s, "x")', '%s // 1.0',
                         '(%s).to_bytes()', 'int.from_bytes(b"\\x01\\x00")', '(%s).to_bytes(signed=True)',
                         'str(%s) + repr(%s)', '%s.real, %s.imag, %s.numerator']).replace('%s', T)
    if k == 29:
        return '%r %% (%s,)' % (rand_printf(r, 'diouxXc'), A if abs(a) < 10 ** 3000 else lit_int(a % 10 ** 3000))
    # compares of big ints with floats near them
    f = float(a) if abs(a) < 2 ** 1020 else 1e300
    return '%s %s %s' % (A, r.choice(['<', '==', '>', '<=']), lit_float(f * r.choice([1, 1 + 2 ** -52, 1 - 2 ** -53])))


# ---------------------------------------------------------------- floats


FLOAT_SPEC_TYPES = ['', 'e', 'E', 'f', 'F', 'g', 'G', '%']


def float_case(r):
    x = rand_float(r)
    y = rand_float(r)
    if x < 0 and y != int(y) if y == y and abs(y) != float('inf') else False:
        x = -x  # a negative base to a fractional power is complex, which the kit leaves out
    X, Y = lit_float(x), lit_float(y)
    k = r.randrange(20)
    if k == 0:
        return '%s %s %s' % (X, r.choice(['+', '-', '*', '/', '//', '%', '**']), Y)
    if k == 1:
        return r.choice(['divmod(%s, %s)', 'pow(%s, %s)', 'math.fmod(%s, %s)', 'math.atan2(%s, %s)',
                         'math.copysign(%s, %s)', 'math.hypot(%s, %s)', 'math.pow(%s, %s)',
                         'math.isclose(%s, %s)', 'math.log(%s, %s)']) % (X, Y)
    if k == 2:
        return r.choice(['repr(%s)', 'str(%s)', '%s.hex()', '%s.as_integer_ratio()',
                         '%s.is_integer()', 'float(repr(%s))', 'int(%s)', 'abs(%s)', '-%s', 'hash(%s) == hash(%s)'
                         ]).replace('%s', X)
    if k in (3, 4, 5):
        return 'format(%s, %r)' % (X, rand_spec(r, FLOAT_SPEC_TYPES))
    if k == 6:
        n = r.choice([None, 0, 1, 2, 3, -1, -2, 5, 10, 15, 16, 17, 20, 300, 400, -300, -400, r.randint(-20, 20)])
        return 'round(%s)' % X if n is None else 'round(%s, %d)' % (X, n)
    if k == 7:
        return r.choice(['float(%r)' % s for s in [
            repr(x), str(x), ' %r ' % x, '%.17g' % x if x == x else 'nan', '%.3e' % x if x == x else 'inf',
            r.choice(['1_000.5', '1__0', '_1', '1e400', '-1e-400', 'Infinity', '-iNF', 'nAn', '+nan',
                      '1e', '.e1', '.5', '5.', '0x10', '1.5e+3', '\t2.5\n', '１２', '', '-', 'in']),
        ]])
    if k == 8:
        f = r.choice(['sqrt', 'exp', 'log', 'log10', 'log2', 'sin', 'cos', 'tan', 'asin', 'acos', 'atan',
                      'sinh', 'cosh', 'tanh', 'floor', 'ceil', 'trunc', 'fabs', 'modf', 'frexp',
                      'isfinite', 'isinf', 'isnan', 'degrees', 'radians'])
        return 'math.%s(%s)' % (f, X)
    if k == 9:
        return 'math.ldexp(%s, %d)' % (X, r.choice([0, 1, -1, 1000, -1000, 2000, -1100, r.randint(-60, 60)]))
    if k == 10:
        spec = r.choice(['%f', '%e', '%g', '%E', '%G', '%.0f', '%.1e', '%10.3f', '%-10.2e|', '%+g', '% f',
                         '%#g', '%#.0f', '%#x', '%.20g', '%r', '%s', '%d', '%015.4f', '%.*f'])
        if '*' in spec:
            return '%r %% (%d, %s)' % (spec, r.randint(0, 30), X)
        return '%r %% %s' % (spec, X)
    if k == 11:
        return 'f"{%s:%s}"' % (X, rand_spec(r, FLOAT_SPEC_TYPES))
    if k == 12:
        return '%s %s %s' % (X, r.choice(['<', '<=', '==', '!=', '>', '>=']), r.choice([Y, X, lit_int(rand_int(r))]))
    if k == 13:
        return 'float.fromhex(%r)' % r.choice([x.hex() if x == x else 'nan', '0x1.8p1', '-0x.1p-1070',
                                               '0x1p1024', '0x1.fffffffffffff8p1023', ' 0X1P-1074 ', 'inf',
                                               '0x1.00000000000008p0', '0x1.00000000000018p0', '1', 'z'])
    if k == 14:
        return '(%s).__round__(%d)' % (X, r.randint(-3, 3)) if r.random() < 0.3 else \
            'math.floor(%s) + math.ceil(%s)' % (X, X)
    if k == 15:
        return '%s(%s)' % (r.choice(['int', 'str', 'bool', 'float', 'repr']), lit_float(x * 10 ** r.randint(-5, 5)))
    if k == 16:
        return '%r %% (%s,)' % (rand_printf(r, 'eEfFgGdrs'), X)
    if k == 17:
        return 'format(%s, %r)' % (X, rand_spec(r, ['n']).replace(',', '').replace('_', ''))
    # decimal texts at and next to the midpoint of two floats: parsing
    # rounds the exact value once
    text = midpoint_text(r, x if x == x and abs(x) != float('inf') else 1.5)
    return r.choice(['float(%r)', 'float(%r).hex()', '%s', 'repr(%s)']) % (text,) if r.random() < 0.5 else \
        r.choice(['float(%r)', '%s']) % (text,)


def midpoint_text(r, x):
    # the exact midpoint between |x| and the next float up, in decimal: |x| is
    # M units of 2**q (q no lower than the subnormals' unit)
    q = max(math.frexp(abs(x))[1] - 53, -1074)
    M = int(math.ldexp(abs(x), -q))
    num = 2 * M + 1  # in units of 2**(q - 1)
    if q >= 1:
        text = str(num << (q - 1))
    else:
        k = 1 - q
        text = str(num * 5 ** k)
        if len(text) <= k:
            text = '0' * (k - len(text) + 1) + text
        text = text[:-k] + '.' + text[-k:]
    if len(text) > 1000:
        text = text[:1000]
    op = r.randrange(4)
    if op == 1:
        text += '0000000001'
    elif op == 2 and text[-1] in '123456789':
        text = text[:-1] + str(int(text[-1]) - 1) + '9999999'
    elif op == 3:
        text = text + 'e0'
    return ('-' if x < 0 else '') + text


# ---------------------------------------------------------------- strings


def str_case(r):
    s = rand_text(r)
    S = repr(s)
    n = len(s)
    u = rand_text(r, r.choice([0, 1, 1, 2, 3]))
    if r.random() < 0.5 and s:
        i = r.randrange(n)
        u = s[i:i + r.randint(1, 3)]
    U = repr(u)
    k = r.randrange(25)
    if k == 0:
        a, b = rand_index(r, n), rand_index(r, n)
        c = r.choice([None, 1, -1, 2, -2, 3, -3, r.randint(-n - 2, n + 2), 0])
        return '%s[%s:%s:%s]' % (S, '' if a is None else a, '' if b is None else b, '' if c is None else c)
    if k == 1:
        m = r.choice(['split', 'rsplit'])
        sep = r.choice(['None', U, repr(' '), repr('')])
        mx = r.choice([-1, 0, 1, 2, 5])
        return '%s.%s(%s, %d)' % (S, m, sep, mx) if r.random() < 0.7 else '%s.%s()' % (S, m)
    if k == 2:
        return '%s.%s(%s)' % (S, r.choice(['partition', 'rpartition']), U)
    if k == 3:
        v = repr(rand_text(r, r.choice([0, 1, 2, 4])))
        return '%s.replace(%s, %s, %d)' % (S, U, v, r.choice([-1, 0, 1, 2, 3, 100]))
    if k == 4:
        m = r.choice(['find', 'rfind', 'index', 'rindex', 'count', 'startswith', 'endswith'])
        args = [U]
        if m in ('startswith', 'endswith') and r.random() < 0.3:
            args = ['(%s, %r)' % (U, rand_text(r, 1))]
        if r.random() < 0.6:
            args.append(str(rand_index(r, n)))
            if r.random() < 0.6:
                args.append(str(rand_index(r, n)))
        return '%s.%s(%s)' % (S, m, ', '.join(args))
    if k == 5:
        m = r.choice(['strip', 'lstrip', 'rstrip'])
        return '%s.%s(%s)' % (S, m, r.choice(['', U, 'None', repr(rand_text(r, 3))]))
    if k == 6:
        m = r.choice(['center', 'ljust', 'rjust'])
        w = r.choice([-1, 0, n, n + 1, n + 2, n + 7, 30])
        if r.random() < 0.5:
            return '%s.%s(%d, %r)' % (S, m, w, r.choice(['*', ' ', 'é', '😀', '', 'ab']))
        return '%s.%s(%d)' % (S, m, w)
    if k == 7:
        if r.random() < 0.3:
            S = repr(r.choice(['-', '+', '']) + s)
        return '%s.zfill(%d)' % (S, r.choice([-2, 0, 1, n, n + 1, n + 5]))
    if k == 8:
        return '%s.expandtabs(%s)' % (S, r.choice(['', '0', '1', '2', '4', '8', '-1', '3']))
    if k == 9:
        return '%s.splitlines(%s)' % (S, r.choice(['', 'True', 'False']))
    if k == 10:
        m = r.choice(['title', 'capitalize', 'swapcase', 'upper', 'lower', 'casefold', 'istitle', 'isupper',
                      'islower', 'isalpha', 'isalnum', 'isdigit', 'isdecimal', 'isnumeric', 'isspace',
                      'isidentifier', 'isprintable', 'isascii'])
        return '%s.%s()' % (S, m)
    if k == 11:
        spec = r.choice(['%s', '%r', '%a', '%5s', '%-5s|', '%.2s', '%10.3s', '%c', '%%', '%-*s|', '%.*s'])
        if '*' in spec:
            return '%r %% (%d, %s)' % (spec, r.randint(-5, 12), S)
        if spec == '%c':
            return '%r %% (%s,)' % (spec, r.choice([U, '65', '0x1F600', '-1', '1114112']))
        if spec == '%%':
            return '%r %% ()' % spec
        return '%r %% (%s,)' % (spec, S)
    if k == 12:
        spec = r.choice(['', 's', '>10', '<7', '^9', '*^11', '.3', '10.2', '=5', '+', 'd', '#', '0>6', ',', 'é<4'])
        return '%r.format(%s)' % ('{:' + spec + '}', S) if r.random() < 0.6 else \
            '"{0!r:>%d} {0!s:.2} {0!a}".format(%s)' % (r.randint(0, 20), S)
    if k == 13:
        w = r.randint(0, 15)
        return 'f"{%s!r:^%d}|{%s:{%d}.{%d}}|{len(%s)}"' % (S, w, S, w, r.randint(0, 5), S) if "'" not in S and '\\' not in S \
            else 'f"{x!r:^%d}|{x:{%d}}" if (x := %s) is not None else 0' % (w, w, S)
    if k == 14:
        parts = [repr(rand_text(r, r.randint(0, 3))) for _ in range(r.randint(0, 4))]
        return '%s.join([%s])' % (U, ', '.join(parts))
    if k == 15:
        return r.choice(['%s * %d' % (S, r.randint(-1, 4)), '%s + %s' % (S, U), '%s in %s' % (U, S),
                         '%s %s %s' % (S, r.choice(['<', '<=', '==', '!=', '>', '>=']), U),
                         'sorted(%s)' % S, 'list(reversed(%s))' % S, 'min(%s + "z")' % S, 'max(%s + "A")' % S,
                         'len(%s)' % S, '%s.encode()' % S, '%s.encode("ascii", "replace")' % S,
                         '%s.encode("latin-1", "ignore")' % S, 'ascii(%s)' % S, '[ord(c) for c in %s]' % S])
    if k == 16:
        return '%s.%s(%s)' % (S, r.choice(['removeprefix', 'removesuffix']), U)
    if k == 17:
        tbl = r.choice(['{ord("a"): "A", ord(" "): None}', 'str.maketrans("abc", "xyz")',
                        'str.maketrans("aé", "éa", " ")', '{97: 98, 98: "aa"}'])
        return '%s.translate(%s)' % (S, tbl)
    if k == 18:
        return 'str(%s)' % r.choice(['[%s, %s]' % (S, U), '(%s,)' % S, '{%s: %s}' % (S, U)])
    if k == 19:
        return r.choice(['%s.count(%s)', '%s.split(%s)[::-1]', '%s.rsplit(%s, 1)', '%s.find(%s, -3)']) % (S, U)
    if k in (20, 21):
        # characters from anywhere in the code space, through the
        # property tables and the case mappings
        c = rand_chars(r)
        m = r.choice(['upper', 'lower', 'title', 'casefold', 'swapcase', 'capitalize', 'isalpha', 'isdigit',
                      'isdecimal', 'isnumeric', 'isalnum', 'isspace', 'isprintable', 'isidentifier', 'islower',
                      'isupper', 'istitle', 'split', 'strip', 'splitlines', '__repr__', 'encode'])
        if m == 'encode':
            return '%r.encode("utf-8", "backslashreplace")' % c
        if r.random() < 0.7:
            return '%r.%s()' % (c, m)
        return '[c.%s() for c in %r]' % (m, c)
    if k == 22:
        fmt = r.choice(['{0[1]}|{0[0]!r:>4}', '{a.real}|{b:{w}.{p}}', '{!r:^12}{!s:.1}', '{0:{w}}|{{}}',
                        '{0}{1}{0}', '{b[x]}', '{0:%}', '{a:+,}|{a:_x}', '{:=^+{w}}', '{0:{w}.{p}e}', '{}{}', '{'])
        return '%r.format(%s, %s, a=%d, b={"x": %s}, w=%d, p=%d)' % (
            fmt, S, lit_float(rand_float(r)) if r.random() < 0.5 else lit_int(rand_int(r, big=False)),
            r.randint(-10 ** 6, 10 ** 6), S, r.randint(0, 15), r.randint(0, 6)) if '{b:' not in fmt else \
            '%r.format(a=%d, b=%s, w=%d, p=%d)' % (fmt, r.randint(-99, 99), lit_float(rand_float(r)),
                                                  r.randint(0, 15), r.randint(0, 6))
    if k == 23:
        v = r.choice([S, lit_int(rand_int(r, big=False)), lit_float(rand_float(r)), '[1, %s]' % S, 'None'])
        fs = ['f"{v=}"', 'f"{v = !s:>12}"', 'f"{v!a}"', 'f"{v!r:*<{3 + 2}}"']
        if not v.startswith('[') and v != 'None':
            fs.append('f"{v=:>16}"')
        return 'v = %s\nreturn %s' % (v, r.choice(fs))
    return r.choice(['"%%(a)s|%%(b)5.2f|%%(a)r" %% {"a": %s, "b": %s}' % (S, lit_float(rand_float(r))),
                     '"%%-6s|%%+.3d|%%x" %% (%s, %d, %d)' % (S, r.randint(-999, 999), r.randint(0, 10 ** 6)),
                     '"%%s %%s" %% (%s,)' % S, '"%%d" %% %s' % S, '"%%(a)s" %% (%s,)' % S,
                     '"%%5c|%%-3c|" %% (%s, %d)' % (repr(u[:1]) if u else '"x"', r.randint(0, 0x10ffff))])


def rand_chars(r):
    out = []
    for _ in range(r.randint(1, 8)):
        k = r.randrange(6)
        if k == 0:
            cp = r.randrange(0x80, 0x800)
        elif k == 1:
            cp = r.randrange(0x800, 0x10000)
        elif k == 2:
            cp = r.randrange(0x10000, 0x110000)
        elif k == 3:
            cp = r.choice([0x130, 0x131, 0x3a3, 0x345, 0x1e9e, 0xdf, 0xfb00, 0x1f88, 0x149, 0x1c5, 0x2126, 0x212a,
                           0x3c2, 0x3c3, 0x10400, 0x1e900, 0x2160, 0xff21, 0x20, 0x85, 0xa0, 0x2028, 0x1680, 0x200b])
        else:
            cp = r.randrange(0x20, 0x250)
        if 0xd800 <= cp < 0xe000:
            cp = 0x41
        out.append(chr(cp))
    return ''.join(out)


# ---------------------------------------------------------------- containers


def rand_list_lit(r, depth=0):
    n = r.choice([0, 1, 2, 3, 4, 6, 9])
    items = []
    for _ in range(n):
        k = r.randrange(8 if depth < 2 else 5)
        if k < 3:
            items.append(str(r.randint(-5, 9)))
        elif k == 3:
            items.append(repr(r.choice(['a', 'b', 'ab', '', 'B'])))
        elif k == 4:
            items.append(r.choice(['1.5', '-0.0', '2.0', 'True', 'None']))
        elif k == 5:
            inner = rand_list_lit(r, depth + 1)
            items.append('(' + ', '.join(inner) + ',)' if inner else '()')
        else:
            items.append('[' + ', '.join(rand_list_lit(r, depth + 1)) + ']')
    return items


def num_list(r):
    n = r.choice([0, 1, 2, 3, 5, 8, 12, 20])
    return [r.randint(-9, 9) for _ in range(n)]


def cont_case(r):
    a = num_list(r)
    n = len(a)
    A = repr(a)
    k = r.randrange(22)
    if k == 0:
        i, j = rand_index(r, n), rand_index(r, n)
        st = r.choice([None, 1, -1, 2, -2, 3, -3, 0])
        sl = '%s:%s:%s' % ('' if i is None else i, '' if j is None else j, '' if st is None else st)
        if r.random() < 0.5:
            v = repr(list(range(100, 100 + r.choice([0, 1, 2, 3, 4, n // 2, n]))))
            if r.random() < 0.2:
                v = r.choice(['a', 'range(3)', '"xy"', '(7, 8)', 'x[::-1]', 'x'])
            return 'x = %s\nx[%s] = %s\nreturn x' % (A, sl, v)
        return 'x = %s\ndel x[%s]\nreturn x' % (A, sl)
    if k == 1:
        key = r.choice(['None', 'abs', 'lambda v: -v', 'lambda v: v % 3', 'str', 'lambda v: (v > 0, -v)'])
        return 'sorted(%s, key=%s, reverse=%s)' % (A, key, r.choice(['True', 'False']))
    if k == 2:
        x = '[' + ', '.join(rand_list_lit(r)) + ']'
        y = '[' + ', '.join(rand_list_lit(r)) + ']'
        if r.random() < 0.5:
            x, y = 'tuple(%s)' % x, 'tuple(%s)' % y
        op = r.choice(['<', '<=', '==', '!=', '>', '>='])
        return '%s %s %s' % (x, op, y) if r.random() < 0.7 else 'sorted([%s, %s])' % (x, y)
    if k == 3:
        m = r.choice(['x.insert(%d, 7)' % r.randint(-n - 2, n + 2), 'x.pop(%d)' % r.randint(-n - 1, n),
                      'x.remove(%d)' % r.randint(-3, 3), 'x.index(%d, %s, %s)' % (r.randint(-3, 3), rand_index(r, n), rand_index(r, n)),
                      'x.extend(range(3))', 'x.reverse()', 'x.sort(reverse=True)', 'x.count(1)', 'x.clear()',
                      'x.append(x)', 'x.copy()', 'x += "ab"', 'x *= %d' % r.randint(-1, 3)])
        return 'x = %s\nr = %s\nreturn r, x' % (A, m) if '+=' not in m and '*=' not in m else \
            'x = %s\n%s\nreturn x' % (A, m)
    if k == 4:
        d = {r.choice('abcdef'): r.randint(0, 9) for _ in range(r.randint(0, 6))}
        ops = []
        for _ in range(r.randint(1, 6)):
            key = repr(r.choice('abcdefg'))
            ops.append(r.choice(['d[%s] = %d' % (key, r.randint(0, 9)), 'd.pop(%s, None)' % key,
                                 'd.setdefault(%s, [])' % key, 'd.update({%s: 1}, z=2)' % key,
                                 'd |= {%s: 3}' % key, 'd.popitem() if d else None',
                                 'del d[%s]' % key]))
        return 'd = %r\n%s\nreturn d, list(d), list(d.items())' % (d, '\n'.join(ops))
    if k == 5:
        x = set(num_list(r))
        y = set(num_list(r))
        op = r.choice(['|', '&', '-', '^', '<', '<=', '==', '>', '>='])
        return 'set(%r) %s set(%r)' % (sorted(x), op, sorted(y)) if r.random() < 0.7 else \
            r.choice(['set(%r).isdisjoint(%r)', 'frozenset(%r).issubset(%r)', 'set(%r).symmetric_difference(%r)',
                      '{1: 2}.keys() | set(%r) - set(%r)', 'dict.fromkeys(%r).keys() & set(%r)']) % (sorted(x), sorted(y))
    if k == 6:
        return r.choice(['%s + %s', '%s * 2 + %s[::2]', 'list(zip(%s, %s))', 'list(enumerate(%s))[%s[0] if %s else 0:]',
                         'tuple(%s) + tuple(%s)', 'max(%s + %s, default=None)', 'sum(%s) + sum(%s)',
                         '[v for v in %s if v not in %s]', 'dict(zip(%s, %s))', 'list(map(int.__add__, %s, %s))'
                         ]).replace('%s', A, 1).replace('%s', repr(num_list(r)))
    if k == 7:
        return 'x = %s\nx[%d:%d] = %s\nreturn x' % (A, r.randint(-n - 2, n + 2), r.randint(-n - 2, n + 2),
                                                      repr(num_list(r)))
    if k == 8:
        return '%s.count(%d), %d in tuple(%s)' % (A, r.randint(-3, 3), r.randint(-3, 3), A)
    if k == 9:
        return 'list(range(%d, %d, %d))[%s:%s:%s]' % (
            r.randint(-10, 10), r.randint(-10, 10), r.choice([1, -1, 2, -3, 5]), rand_index(r, 8), rand_index(r, 8),
            r.choice([1, -1, 2, -2]))
    if k == 10:
        return 'r = range(%d, %d, %d)\nreturn len(r), list(r[%s:%s:%s]), %d in r, r.count(%d), list(reversed(r))' % (
                r.randint(-9, 9), r.randint(-9, 20), r.choice([1, -1, 2, -2, 3, 7]), rand_index(r, 6),
                rand_index(r, 6), r.choice(['', 1, -1, 2, -2]), r.randint(-5, 5), r.randint(-5, 5))
    if k == 11:
        words = [repr(rand_text(r, r.randint(0, 4))) for _ in range(r.randint(0, 6))]
        return 'sorted([%s], key=%s, reverse=%s)' % (', '.join(words), r.choice(['None', 'len', 'str.lower', 'str.casefold']),
                                                       r.choice(['True', 'False']))
    if k == 12:
        pairs = [(r.randint(0, 3), r.choice('abc')) for _ in range(r.randint(0, 8))]
        return 'sorted(%r, key=lambda p: p[%d], reverse=%s)' % (pairs, r.randint(0, 1), r.choice(['True', 'False']))
    if k == 13:
        t = tuple(num_list(r))
        return '%r[%s:%s:%s]' % (t, rand_index(r, len(t)), rand_index(r, len(t)), r.choice([1, -1, 2, -2, 3]))
    if k == 14:
        return 'x = %s\nx[%s] = 5\nreturn x' % (A, rand_index(r, n))
    if k == 16:
        # equal keys of several types: the first key stays, the last value wins
        keys = [r.choice(['1', '1.0', 'True', '0', 'False', '0.0', '-0.0', '2', '2.0', '"1"', '(1,)', '(1.0,)',
                          'None', "float('nan')"]) for _ in range(r.randint(1, 7))]
        ks = ', '.join(keys)
        return r.choice(['{%s}' % ', '.join('%s: %d' % (kk, i) for i, kk in enumerate(keys)),
                         'len({%s})' % ks, 'list(dict.fromkeys([%s]))' % ks, '[%s].count(%s)' % (ks, keys[0]),
                         '[%s].index(%s)' % (ks, r.choice(keys)), '%s in [%s]' % (r.choice(keys), ks),
                         'sorted(set([%s]), key=repr)' % ks])
    if k == 17:
        return r.choice(['a, *b, c = %s\nreturn a, b, c', 'a, b = %s\nreturn a, b', '*a, b = %s\nreturn a, b',
                         '[a, [b, *c]] = [0, %s]\nreturn a, b, c']) % A
    if k == 18:
        B2 = repr(num_list(r))
        return r.choice(['list(zip(%s, %s, strict=True))', 'min(%s, key=abs, default=None), max(%s, default=-99)',
                         'sum(%s, start=10), sum(%s, 0.5)', 'list(enumerate(%s, -2)), any(%s)',
                         'sorted(%s + %s, key=lambda v: v % 4)', 'list(filter(None, %s)), all(%s)',
                         'list(map(lambda a, b: a - b, %s, %s))', 'dict(zip(%s, %s)) == dict(zip(reversed(%s), %s))'
                         ]).replace('%s', A, 1).replace('%s', B2)
    if k == 19:
        d1 = {r.choice('abcde'): r.randint(0, 5) for _ in range(r.randint(0, 4))}
        d2 = {r.choice('abcde'): r.randint(0, 5) for _ in range(r.randint(0, 4))}
        return r.choice(['d1, d2 = %r, %r\nreturn d1 | d2, {**d2, **d1}, dict(d1, **d2)',
                         'd1, d2 = %r, %r\nreturn d1.keys() ^ d2.keys(), d1.items() & d2.items(), d1 == d2',
                         'd1, d2 = %r, %r\nreturn list(reversed(d1)), list(reversed(d2.items())), d1.get("a", d2)',
                         'd1, d2 = %r, %r\nfor kk in list(d1):\n    del d1[kk]\n    d1[kk] = 0\nreturn d1, d2.pop("z", None)',
                         'd1, d2 = %r, %r\nreturn sorted(d1.items(), key=lambda p: (-p[1], p[0])), d1 <= d2',
                         ]) % (d1, d2)
    if k == 20:
        return r.choice(['x = %s\nx[::-1] = x\nreturn x', 'x = %s\nx[1:3] = x\nreturn x', 'x = %s\nx[:] = x[::2]\nreturn x',
                         'x = %s\ndel x[::2]\nx *= 2\nreturn x', 'x = %s\nx += x\nreturn x[::-3]',
                         'x = %s\nx.sort(key=lambda v: -v)\nreturn x', 'x = %s\nreturn x.index(min(x)) if x else x.index(0)',
                         'return tuple(%s).index(99)', 'x = %s\nx.remove(99)', 'x = %s\nreturn x.pop() if x else x.pop()',
                         'x = %s\nreturn [x[i] for i in range(-len(x), len(x) + 1)]']) % A
    if k == 21:
        nan = "float('nan')"
        return r.choice(['x = %s\nreturn [x] == [x], (x,) == (x,), x in [x], [x] < [x], sorted([3, x, 1])' % nan,
                         '[%s] == [%s], %s in [1, %s]' % (nan, nan, nan, nan), 'max([1, %s, 2]), min([%s, 1])' % (nan, nan),
                         'sorted([(1, "b"), (1, "a"), (0, "c")], reverse=True)',
                         'sorted([[1, 2], [1], [], [0, 5]], key=len)', '[1, 2] < [1, 2, 0], (1, 2) > (1,), [] < [[]]',
                         'sorted([3, 1, "a"])', '[1, "a"] < [1, 2]', '(1, {}) < (1, {})', '{1: 2} < {1: 3}'])
    b = bytearray(r.getrandbits(8) for _ in range(r.randint(0, 8)))
    i, j = rand_index(r, len(b)), rand_index(r, len(b))
    st = r.choice(['', 1, -1, 2, -2])
    return 'x = bytearray(%r)\n%s\nreturn x' % (bytes(b), r.choice([
        'x[%s:%s:%s] = %r' % ('' if i is None else i, '' if j is None else j, st, bytes(range(r.randint(0, 4)))),
        'del x[%s:%s:%s]' % ('' if i is None else i, '' if j is None else j, st)]))


# ---------------------------------------------------------------- json


def rand_json_value(r, depth=0):
    k = r.randrange(9 if depth < 3 else 6)
    if k == 0:
        return r.choice([None, True, False])
    if k == 1:
        return rand_int(r, big=False) if r.random() < 0.9 else rand_int(r) % 10 ** 200
    if k == 2:
        x = rand_float(r)
        return x if x == x and abs(x) != float('inf') or r.random() < 0.3 else 1.5
    if k in (3, 4, 5):
        return rand_text(r, r.randint(0, 8)) + r.choice(['', '"', '\\', '/', '\x00', '\x1f', '\x7f', '\ud800',
                                                         '\U0001f600', '\u2028', '\b\f\n\r\t'])
    if k in (6, 7):
        return {r.choice(['a', 'b', 'B', 'é', '', 'k' + str(r.randint(0, 20)), '\n']): rand_json_value(r, depth + 1)
                for _ in range(r.randint(0, 4))}
    return [rand_json_value(r, depth + 1) for _ in range(r.randint(0, 4))]


def json_lit(v):
    """A Python literal for a json value (repr, with inf/nan spelt out)."""
    if isinstance(v, float):
        return lit_float(v)
    if isinstance(v, dict):
        return '{' + ', '.join('%r: %s' % (k, json_lit(x)) for k, x in v.items()) + '}'
    if isinstance(v, list):
        return '[' + ', '.join(json_lit(x) for x in v) + ']'
    return repr(v)


def json_case(r):
    v = rand_json_value(r)
    if r.random() < 0.6:
        v = [v, rand_json_value(r)] if r.random() < 0.5 else {'x': v, 'y': rand_json_value(r)}
    V = json_lit(v)
    opts = []
    if r.random() < 0.4:
        opts.append('indent=%s' % r.choice(['None', '0', '1', '2', '4', '"\\t"', '"--"', '-1']))
    if r.random() < 0.3:
        opts.append('separators=%s' % r.choice(['(",", ":")', '(", ", ": ")', '(";", "=")', '("", "")']))
    if r.random() < 0.4:
        opts.append('sort_keys=%s' % r.choice(['True', 'False']))
    if r.random() < 0.4:
        opts.append('ensure_ascii=%s' % r.choice(['True', 'False']))
    if r.random() < 0.1:
        opts.append('allow_nan=False')
    O = ''.join(', ' + o for o in opts)
    k = r.randrange(10)
    if k == 0 or k == 1:
        return 'json.dumps(%s%s)' % (V, O)
    if k == 2:
        return 's = json.dumps(%s%s)\nreturn json.loads(s) == %s, s' % (V, O, V) if 'nan' not in V else \
            'return json.loads(json.dumps(%s%s))' % (V, O)
    if k == 3:
        import json as J
        try:
            text = J.dumps(v, indent=r.choice([None, 1]), ensure_ascii=r.random() < 0.5)
        except ValueError:
            text = '[1]'
        # mutate: drop, double or swap a character; pad with whitespace
        for _ in range(r.choice([0, 0, 1, 2])):
            if not text:
                break
            i = r.randrange(len(text))
            op = r.randrange(4)
            if op == 0:
                text = text[:i] + text[i + 1:]
            elif op == 1:
                text = text[:i] + text[i] + text[i:]
            elif op == 2:
                text = text[:i] + r.choice(',:]}[{"\\ 0-e.tnx\x01') + text[i:]
            else:
                text = text[:i] + r.choice([' ', '\n', '\t', '\r']) + text[i:]
        return 'json.loads(%r)' % text
    if k == 4:
        t = r.choice(['1e400', '-0', '-0.0', '0e0', '1E+2', '01', '1.', '.5', '-', '"\\ud800"', '"\\ud83d\\ude00"',
                      '"\\u00e9"', '"\\x41"', '[1,]', '{"a":1,}', '  [ ] ', '{}x', 'NaN', '-Infinity',
                      '[true, false, null]', '"a\tb"', '123456789012345678901234567890', '1.5e-400',
                      '{"a": 1, "a": 2}', '[[[[]]]]', '"\\/"', '"', '', ' ', 'tru', '[1 2]', '{"a" 1}', '{1: 2}'])
        return 'json.loads(%r)' % t
    if k == 5:
        return 'json.dumps(json.loads(json.dumps(%s)), separators=(",", ":"))' % V
    if k == 6:
        # keys of other types, and values json has no form for
        d = '{%s}' % ', '.join('%s: %s' % (r.choice(['1', '2.5', 'True', 'False', 'None', '"a"', '-0.0', "float('inf')",
                                                      '(1, 2)', '10**20', '"b"']), json_lit(rand_json_value(r, 2)))
                              for _ in range(r.randint(0, 4)))
        # (no sort_keys: which two keys of unlike types meet first is the sort's own order)
        O = ''.join(', ' + o for o in opts if not o.startswith('sort_keys'))
        extra = r.choice(['', ', skipkeys=True', ', default=repr', ', default=lambda o: sorted(o)', ', check_circular=False'])
        return 'json.dumps(%s%s%s)' % (r.choice([d, '[%s, {1, 2}]' % d, '[b"x"]', '(1, [2, (3,)])', '{"k": %s}' % d]),
                                       O, extra)
    if k == 7:
        return r.choice(['x = []\nx.append(x)\nreturn json.dumps(x)', 'x = {}\nx["a"] = [x]\nreturn json.dumps(x)',
                         'x = [1]\nreturn json.dumps([x, x, {"y": x}])'])
    if k == 8:
        text = json_text(r)
        hook = r.choice(['object_pairs_hook=list', 'parse_float=str', 'parse_int=float', 'object_hook=len',
                         'parse_constant=lambda c: c.lower()', 'strict=False'])
        return 'json.loads(%r, %s)' % (text, hook)
    t = json_text(r)
    return r.choice(['json.loads(%r)', 'json.loads(%r.encode())', 'json.loads(" " + %r + "\\n")']) % t


def json_text(r):
    k = r.randrange(5)
    if k == 0:
        return '"' + ''.join(r.choice(['a', '\\n', '\\u00e9', '\\ud83d\\ude00', '\\ud800', '\\udc00x', '\\"',
                                       '\\/', '\\q', '\t', '\x7f', 'é', '\\u12', '\\U0041', '\\b\\f']) for _ in range(r.randint(0, 5))) + '"'
    if k == 1:
        return r.choice(['-', '', '0', '-0', '00', '1.', '1.e5', '1e5', '1E-5', '-1.5e+300', '1e309', '-1e-400', '0.1e1',
                         '12345678901234567890123456789', '1_000', '+1', '.5', '0x10', '1e', 'NaN', 'Infinity', '-Infinity',
                         '-NaN', 'true', 'True', 'nul', 'null ', '[1,2', '{"a":}', '{"a" :1 , "b":[ ] }'])
    if k == 2:
        return '[' + ', '.join(r.choice(['1', '"x"', '[]', '{}', 'null', '2.50', '-0.0', '1e2']) for _ in range(r.randint(0, 5))) + \
            r.choice([']', ']', ',]', '', ']]', '] x'])
    if k == 3:
        return '{' + ', '.join('"%s": %s' % (r.choice('abc'), r.choice(['1', '"v"', '[1]', 'true'])) for _ in range(r.randint(0, 4))) + \
            r.choice(['}', '}', ',}', '', '}}'])
    return '[' * r.randint(1, 40) + ']' * r.randint(0, 40)


# ---------------------------------------------------------------- bytes and struct


STRUCT_CODES = 'xcbB?hHiIlLqQnNefdsp'


def struct_value(r, code):
    if code == 'c':
        return repr(bytes([r.getrandbits(8)])) if r.random() < 0.95 else "b'ab'"
    if code in 'bB':
        return str(r.choice([0, 1, -1, 127, 128, -128, 255, 256, r.randint(-200, 300)]))
    if code == '?':
        return r.choice(['True', 'False', '0', '2', '""', '"x"', 'None'])
    if code in 'hH':
        return str(r.choice([0, -1, 32767, 32768, -32768, 65535, 65536, r.randint(-40000, 70000)]))
    if code in 'iIlL':
        return str(r.choice([0, -1, 2 ** 31 - 1, 2 ** 31, -2 ** 31, 2 ** 32 - 1, 2 ** 32, r.randint(-2 ** 33, 2 ** 33)]))
    if code in 'qQnN':
        return str(r.choice([0, -1, 2 ** 63 - 1, 2 ** 63, -2 ** 63, 2 ** 64 - 1, 2 ** 64, r.getrandbits(64) - 2 ** 63]))
    if code in 'efd':
        return lit_float(r.choice([rand_float(r), 65504.0, 65520.0, 1e-8, 3.4028235e38, 3.5e38, 0.1, -0.0]))
    if code in 'sp':
        return repr(bytes(r.getrandbits(8) for _ in range(r.randint(0, 6))))
    return '0'


def bytes_case(r):
    k = r.randrange(16)
    if k < 5:
        order = r.choice(['', '<', '>', '!', '=', '@'])
        codes = []
        vals = []
        for _ in range(r.randint(1, 5)):
            c = r.choice(STRUCT_CODES)
            if c in 'nNP' and order not in ('', '@'):
                c = 'q'
            cnt = r.choice(['', '', '', '2', '0', '3'])
            if c == 'p' and cnt == '0':
                cnt = ''  # python3 fails on it with an internal error
            codes.append(cnt + c)
            n = 1 if c in 'sp' else (int(cnt) if cnt else 1)
            if c != 'x':
                vals += [struct_value(r, c) for _ in range(n)]
        fmt = order + ''.join(codes)
        if r.random() < 0.1 and vals:
            vals.pop()
        V = ', '.join(vals)
        if k < 3:
            return 'b = struct.pack(%r%s)\nreturn b, struct.unpack(%r, b), struct.calcsize(%r)' % (
                fmt, ', ' + V if V else '', fmt, fmt)
        size = struct.calcsize(fmt) + r.choice([0, 0, 0, 1, -1])
        data = bytes(r.getrandbits(8) for _ in range(max(0, size)))
        if k == 3:
            return 'struct.unpack(%r, %r)' % (fmt, data)
        return 'b = bytearray(%d)\nstruct.pack_into(%r, b, %d%s)\nreturn b, struct.unpack_from(%r, b, %d)' % (
                size + 2, fmt, r.choice([0, 1, 2, -1]), ', ' + V if V else '', fmt, r.choice([0, 1, 2]))
    b = bytes(r.choice([r.getrandbits(8), ord(r.choice('abc XYZ\t\n.,0')), 0x80, 0xff]) for _ in range(r.randint(0, 12)))
    B = repr(b)
    n = len(b)
    sub = b[r.randint(0, n):][:r.randint(0, 2)] if r.random() < 0.7 else bytes([r.getrandbits(8)])
    if r.random() < 0.4:
        B = 'bytearray(%s)' % B
    if k == 5:
        return '%s[%s:%s:%s]' % (B, rand_index(r, n), rand_index(r, n), r.choice([1, -1, 2, -3]))
    if k == 6:
        m = r.choice(['split(%r, %d)' % (sub, r.randint(-1, 2)), 'rsplit(None, 1)', 'split()', 'partition(%r)' % sub,
                      'replace(%r, b"<>", %d)' % (sub, r.randint(-1, 2)), 'find(%r, %d)' % (sub, r.randint(-3, 3)),
                      'count(%r)' % sub, 'strip(%r)' % sub, 'hex()', 'hex(":", %d)' % r.choice([1, 2, -2, 3]),
                      'upper()', 'title()', 'swapcase()', 'isalpha()', 'isspace()', 'splitlines(True)',
                      'expandtabs(3)', 'center(15, b"*")', 'zfill(9)', 'index(%r)' % sub,
                      'startswith(%r, 1)' % sub, 'endswith((%r, b"z"))' % sub, 'rfind(%d)' % r.getrandbits(8)])
        return '%s.%s' % (B, m)
    if k == 7:
        return '%s.decode(%r, %r)' % (B, r.choice(['utf-8', 'ascii', 'latin-1']), r.choice(['strict', 'replace', 'ignore']))
    if k == 8:
        text = r.choice([b.hex(), b.hex(' '), ' ' + b.hex().upper(), b.hex()[:-1], 'zz', '0 1'])
        return 'bytes.fromhex(%r)' % text
    if k == 9:
        return r.choice(['%s + %s', '%s * 3 + %s', '%s < %s', '%s == %s', '%s in %s', 'list(%s) + list(%s)'
                         ]) % (B, repr(sub))
    if k == 10:
        return '%r %% (%r, %d, %d)' % (r.choice([b'%s|%5d|%x', b'%-4s|%+d|%c', b'%b.%o.%X', b'%a %i %u']),
                                     sub, r.randint(-300, 300), r.randint(0, 255))
    if k == 12:
        # memoryview over bytes and bytearray
        i, j = rand_index(r, n), rand_index(r, n)
        st = r.choice([1, -1, 2, -2, 3])
        sl = '%s:%s:%s' % ('' if i is None else i, '' if j is None else j, st)
        return r.choice(['m = memoryview(%s)\nreturn m[%s].tobytes(), m[%s].tolist(), len(m[%s])' % (B, sl, sl, sl),
                         'a = bytearray(%s)\nm = memoryview(a)\nm[%s] = bytes(len(m[%s]))\nreturn a' % (B, sl, sl),
                         'm = memoryview(%s)\nreturn m == %s, m[%s] == %s[%s], m.hex(), bytes(m[::-1])' % (B, B, sl, B, sl),
                         'm = memoryview(%s)\nreturn m[%d]' % (B, r.randint(-n - 1, n)),
                         'm = memoryview(bytearray(%s))\nm[%d] = %d\nreturn m.tobytes()' % (B, r.randint(-n - 1, n), r.choice([0, 255, 256, -1]))])
    if k == 13:
        m = r.choice(['split(None, %d)' % r.randint(-1, 2), 'rsplit(%r, %d)' % (sub, r.randint(-1, 3)),
                      'rpartition(%r)' % sub, 'lstrip()', 'rstrip(b" \\t\\xff")', 'ljust(%d, b"%s")' % (r.randint(-1, 14), r.choice('-.')),
                      'rjust(%d)' % r.randint(-1, 14), 'find(%r, %s, %s)' % (sub, rand_index(r, n), rand_index(r, n)),
                      'count(%r, %s)' % (sub, rand_index(r, n)), 'rindex(%r)' % sub, 'capitalize()', 'lower()',
                      'istitle()', 'isupper()', 'islower()', 'isdigit()', 'isalnum()', 'isascii()', 'removeprefix(%r)' % sub,
                      'translate(None, %r)' % sub, 'translate(bytes.maketrans(b"abc", b"xyz"))', 'join([b"1", %r])' % sub,
                      'count(%d)' % r.getrandbits(8), '__contains__(%d)' % r.choice([0, 255, 256, -1])])
        return '%s.%s' % (B, m)
    if k == 14:
        return r.choice(['bytes(%d)' % r.randint(-2, 5), 'bytes([%d, %d])' % (r.randint(-1, 256), r.randint(0, 255)),
                         'bytes("%s", "%s")' % (r.choice(['ab', 'é', '€']), r.choice(['ascii', 'latin-1', 'utf-8'])),
                         'bytearray(range(%d, %d))' % (r.randint(250, 258), r.randint(250, 260)), 'bytes.fromhex("%s")' % b.hex(),
                         'bytes(memoryview(%s)[::2])' % B, 'b"".join([%s, bytearray(%r)])' % (B, sub),
                         'list(%s)' % B, 'ascii(%s)' % B, 'str(%s)' % B, 'hash(%s) == hash(bytes(%s))' % (repr(b), B)])
    if k == 15:
        v = rand_int(r, big=False)
        n2 = r.randint(0, 10)
        return '(%s).to_bytes(%d, %r, signed=%s)' % (lit_int(v), n2, r.choice(['big', 'little']), r.choice(['True', 'False'])) \
            if r.random() < 0.5 else 'int.from_bytes(%s, %r, signed=%s)' % (B, r.choice(['big', 'little']), r.choice(['True', 'False']))
    m = r.choice(['x.append(%d)' % r.choice([0, 255, 256, -1]), 'x.extend(%r)' % sub, 'x.insert(%d, 65)' % r.randint(-n - 2, n + 2),
                  'x.pop(%d)' % r.randint(-n - 1, n), 'x.remove(%d)' % r.getrandbits(8), 'x.reverse()',
                  'x += %r' % sub, 'x *= 2', 'x[%d] = 66' % r.randint(-n - 1, n)])
    return 'x = bytearray(%r)\n%s\nreturn x' % (b, m)


# ---------------------------------------------------------------- control flow and calls


def rand_small(r):
    return r.choice([0, 1, 2, 3, -1, 5, 7, 10])


def flow_case(r):
    k = r.randrange(14)
    if k == 0:
        a, b, c = r.randint(-5, 5), r.randint(-5, 15), r.choice([1, 2, 3, -1, -2])
        m, lim = r.randint(1, 4), r.randint(-3, 12)
        return ('out = []\nfor i in range(%d, %d, %d):\n    if i %% %d == 0:\n        continue\n    if i > %d:\n'
                '        break\n    out.append(i)\nelse:\n    out.append("else")\nreturn out') % (a, b, c, m, lim)
    if k == 1:
        n, stop = r.randint(0, 8), r.randint(0, 10)
        return ('i, out = 0, []\nwhile i < %d:\n    i += 1\n    if i == %d:\n        break\n    out.append(i * i)\n'
                'else:\n    out.append(-1)\nreturn out, i') % (n, stop)
    if k == 2:
        exc = r.choice(['ValueError("v")', 'KeyError("k")', 'ZeroDivisionError', 'IndexError(1, 2)', 'StopIteration(5)',
                        'TypeError()', 'RuntimeError("r")'])
        catch = r.choice(['ValueError', 'LookupError', 'ArithmeticError', '(TypeError, KeyError)', 'Exception', 'IndexError'])
        fin = r.choice(['', '        log.append("finally")\n', '        return "from finally"\n'])
        return ('log = []\ndef f():\n    try:\n        log.append("try")\n        raise %s\n    except %s as e:\n'
                '        log.append(("caught", type(e).__name__, e.args))\n        return "from except"\n    else:\n'
                '        log.append("else")\n    finally:\n%s        log.append("end")\n'
                'try:\n    r = f()\nexcept Exception as e:\n    r = ("escaped", type(e).__name__, str(e))\nreturn r, log') % (
                    exc, catch, fin)
    if k == 3:
        return r.choice([
            'try:\n    try:\n        1 / 0\n    except ZeroDivisionError as e:\n        raise ValueError("x") from e\n'
            'except ValueError as e:\n    return type(e.__cause__).__name__, type(e.__context__).__name__, e.__suppress_context__',
            'try:\n    try:\n        [][1]\n    except IndexError:\n        {}["k"]\nexcept KeyError as e:\n'
            '    return repr(e), type(e.__context__).__name__, e.__cause__',
            'try:\n    try:\n        raise TypeError("a")\n    finally:\n        pass\nexcept TypeError as e:\n    return str(e)',
            'def f():\n    try:\n        return 1\n    finally:\n        return 2\nreturn f()',
            'def f():\n    for i in range(3):\n        try:\n            continue\n        finally:\n            return i\nreturn f()',
            'try:\n    raise ValueError("a", 2)\nexcept ValueError as e:\n    return e.args, str(e), repr(e)',
            'e = None\ntry:\n    int("x")\nexcept ValueError as e:\n    pass\nreturn "e" in dir()',
            'try:\n    raise KeyError("a b")\nexcept KeyError as e:\n    return str(e), repr(e)',
            'try:\n    raise Exception\nexcept Exception as e:\n    return str(e), e.args, repr(e)'])
    if k == 4:
        n = r.randint(0, 6)
        sends = [r.randint(-3, 3) for _ in range(r.randint(0, 4))]
        return ('def g(n):\n    total = 0\n    for i in range(n):\n        x = yield i\n        if x is not None:\n'
                '            total += x\n    return total\nit = g(%d)\nout = [next(it, "done")]\nfor v in %r:\n'
                '    try:\n        out.append(it.send(v))\n    except StopIteration as e:\n        out.append(("stop", e.value))\n'
                '        break\nreturn out, list(it)') % (n, sends)
    if k == 5:
        return r.choice([
            'def inner():\n    yield 1\n    r = yield 2\n    return r\ndef outer():\n    v = yield from inner()\n    yield ("got", v)\n'
            'it = outer()\nreturn next(it), next(it), it.send(%d), list(it)' % r.randint(0, 9),
            'def g():\n    try:\n        yield 1\n        yield 2\n    except ValueError:\n        yield "caught"\n    finally:\n'
            '        log.append("closed")\nlog = []\nit = g()\nr = [next(it), it.throw(ValueError)]\nit.close()\nreturn r, log',
            'it = (x * x for x in range(%d) if x %% 2)\nreturn next(it, None), sum(it), list(it)' % r.randint(0, 9),
            'def g():\n    yield from range(%d)\n    return "end"\nreturn list(g()), [*g()], dict.fromkeys(g())' % r.randint(0, 5),
            'def g():\n    x = yield\n    while True:\n        x = yield x * 2\nit = g()\nnext(it)\nreturn [it.send(i) for i in range(%d)]' % r.randint(0, 5),
            'def g():\n    return\n    yield\nreturn list(g()), next(g(), "empty")'])
    if k == 6:
        n = r.randint(0, 6)
        return r.choice([
            'return [(i, j) for i in range(%d) for j in range(i) if (i + j) %% 3]' % n,
            'return {i %% 3: i for i in range(%d)}, {i %% 4 for i in range(%d)}' % (n, n),
            'return [y for x in range(%d) if (y := x * x) %% 2 == 0], y if %d else None' % (n, n),
            'fs = [lambda: i for i in range(%d)]\nreturn [f() for f in fs]' % n,
            'fs = [lambda i=i: i * 10 for i in range(%d)]\nreturn [f() for f in fs]' % n,
            'return [[j for j in range(i)] for i in range(%d)]' % n,
            'return sorted({(a, b) for a in "ab" for b in range(%d)})' % n,
            'x = %d\nreturn [x for x in range(x)], x' % n])
    if k == 7:
        return r.choice([
            'def counter():\n    n = 0\n    def inc(by=1):\n        nonlocal n\n        n += by\n        return n\n    return inc\n'
            'c = counter()\nreturn [c(), c(%d), c()]' % r.randint(-5, 5),
            'x = 1\ndef f():\n    x = 2\n    def g():\n        return x\n    x = 3\n    return g()\nreturn f()',
            'def f():\n    try:\n        return y\n    except NameError as e:\n        return str(e)\nreturn f()',
            'def f():\n    v = 1\n    def g():\n        return v\n    del v\n    try:\n        return g()\n    except NameError as e:\n        return str(e)\nreturn f()',
            'def f():\n    print_ = z\n    z = 1\ntry:\n    f()\nexcept UnboundLocalError as e:\n    return str(e)'])
    if k == 8:
        # calls: parameters of every kind, arguments of every kind
        params = r.choice(['a, b=2, *args, c, d=4, **kw', 'a, /, b, *, c=3', 'a, b, /', '*args', '**kw', 'a=1, *, b',
                           'a, b=[], *args', 'a, /, *args, **kw'])
        args = []
        for _ in range(r.randint(0, 4)):
            args.append(r.choice(['1', '2', '"s"', 'a=5', 'b=6', 'c=7', 'd=8', 'e=9', '*[10, 11]', '**{"c": 12}',
                                  '**{"a": 13}', '*()', '**{}']))
        pos = [x for x in args if '=' not in x and not x.startswith('**')]
        kws = [x for x in args if '=' in x or x.startswith('**')]
        kws = [x for i, x in enumerate(kws) if '=' not in x or x not in kws[:i]]  # a name given twice does not compile
        return 'def f(%s):\n    return locals()\nreturn f(%s)' % (params, ', '.join(pos + kws))
    if k == 9:
        return r.choice([
            'class V:\n    def __init__(self, x):\n        self.x = x\n    def __eq__(self, o):\n        return isinstance(o, V) and self.x == o.x\n'
            '    def __lt__(self, o):\n        return self.x < o.x\n    def __repr__(self):\n        return "V(%%r)" %% self.x\n'
            'vs = [V(i) for i in %r]\nreturn sorted(vs), max(vs), V(1) in vs, vs.count(V(2)), V(3) > V(2)' % num_list(r)[:6],
            'class V:\n    def __eq__(self, o):\n        return True\ntry:\n    return hash(V())\nexcept TypeError as e:\n    return str(e)',
            'class A:\n    def f(self):\n        return "A"\nclass B(A):\n    def f(self):\n        return "B" + super().f()\n'
            'class C(A):\n    def f(self):\n        return "C" + super().f()\nclass D(B, C):\n    def f(self):\n        return "D" + super().f()\n'
            'return D().f(), [k.__name__ for k in D.__mro__]',
            'class N:\n    def __init__(self, v):\n        self.v = v\n    def __add__(self, o):\n        return N(self.v + (o.v if isinstance(o, N) else o))\n'
            '    def __radd__(self, o):\n        return N(o * 100 + self.v)\nreturn (N(1) + 2).v, (3 + N(4)).v, sum([N(1), N(2)]).v',
            'class S:\n    def __len__(self):\n        return %d\nreturn bool(S()), len(S()), not S()' % r.randint(0, 2),
            'class I:\n    def __getitem__(self, i):\n        if i >= %d:\n            raise IndexError\n        return i * 2\n'
            'return list(I()), 4 in I(), [*I()][::-1]' % r.randint(0, 5),
            'class P:\n    def __init__(self):\n        self._x = 1\n    @property\n    def x(self):\n        return self._x\n'
            '    @x.setter\n    def x(self, v):\n        self._x = v * 2\np = P()\np.x = %d\nreturn p.x, P.x.__class__.__name__' % r.randint(0, 9),
            'class C:\n    n = 0\n    def __init__(self):\n        C.n += 1\n        self.n = -1\n[C() for _ in range(%d)]\nreturn C.n, C().n' % r.randint(0, 4),
            'class C:\n    __slots__ = ("a",)\nc = C()\ntry:\n    c.b = 1\nexcept AttributeError as e:\n    return str(e)',
            'class M(type):\n    def __call__(cls, *a):\n        return ("made", cls.__name__, a)\nclass K(metaclass=M):\n    pass\nreturn K(1, 2)'])
    if k == 10:
        a, b, c = rand_small(r), rand_small(r), rand_small(r)
        return r.choice([
            'log = []\ndef v(x):\n    log.append(x)\n    return x\nr = v(%d) < v(%d) < v(%d)\nreturn r, log' % (a, b, c),
            'log = []\ndef v(x):\n    log.append(x)\n    return x\nr = v(%d) and v(%d) or v(%d)\nreturn r, log' % (a, b, c),
            'return (%d if %d else %d), (%d or []) and "t", not %d == %d' % (a, b, c, a, b, c),
            'x = [%d, %d]\nx[0] += %d\nx[1] **= 2\nx[-1] //= (%d or 1)\nreturn x' % (a, b, c, a),
            'd = {}\nd.setdefault("k", []).append(%d)\nd["k"] += [%d]\nreturn d' % (a, b),
            'a, (b, *c), d = %d, [%d, %d, 9], "z"\nreturn a, b, c, d' % (a, b, c),
            'x = y = [%d]\nx += [%d]\ny = y + [%d]\nreturn x, y' % (a, b, c)])
    if k == 11:
        # global, and defaults evaluated once
        return r.choice([
            'def f(x=[]):\n    x.append(len(x))\n    return x\nf()\nf()\nreturn f(), f([9])',
            'def f(*, k=%d):\n    return k\nreturn f(), f(k=%d), f.__kwdefaults__' % (r.randint(0, 5), r.randint(0, 5)),
            'def f(a, b=%d):\n    return a + b\nreturn f.__defaults__, f.__name__, f.__code__.co_argcount' % r.randint(0, 5)])
    if k == 12:
        # str built up in loops, and ints accumulated
        n = r.randint(0, 30)
        return r.choice([
            's = ""\nfor i in range(%d):\n    s += chr(97 + i %% 26) * (i %% 3)\nreturn s, len(s)' % n,
            'acc = 1\nfor i in range(1, %d):\n    acc = acc * i + (-1) ** i\nreturn acc' % (n * 3),
            'parts = []\nfor i in range(%d):\n    parts.append("%%d:%%x" %% (i, i * i))\nreturn ",".join(parts)' % n,
            'b = bytearray()\nfor i in range(%d):\n    b += bytes([i * 7 %% 256])\nreturn bytes(b).hex()' % n])
    # unpacking, starred and nested, in assignments and loops
    return r.choice(['out = []\nfor a, (b, *c) in [(1, (2, 3, 4)), (5, "xy"), (6, [7])]:\n    out.append((a, b, c))\nreturn out',
                     'first, *mid, last = range(%d)\nreturn first, mid, last' % r.randint(0, 5),
                     'return [*range(%d), *"ab", *{1: 2}], {**{"a": 1}, "b": 2, **dict(a=3)}' % r.randint(0, 4),
                     'a, b = b, a = 1, 2\nreturn a, b',
                     'x = {}\nx["a"], x["b"] = "%s"\nreturn x' % ''.join(r.choice('pqr') for _ in range(r.randint(1, 3)))])


# ---------------------------------------------------------------- random expressions

# Expressions built by type, so that most are valid and none grows without
# bound (a repeat count or a shift is a small literal); a few mix types on
# purpose, for the errors. Names i, j (ints), x (a float), s (a str), l (a list
# of ints) and t (a tuple) are set before each.
EXPR_SETUP = 'i, j, x, s, l, t = %s, %s, %s, %r, %r, %r\n'


def e_int(r, d):
    if d <= 0 or r.random() < 0.2:
        return r.choice([str(r.randint(-50, 50)), 'i', 'j', str(r.randint(0, 3)), '(2**64 + %d)' % r.randint(-2, 2), '(-2**61)'])
    k = r.randrange(14)
    if k < 4:
        return '(%s %s %s)' % (e_int(r, d - 1), r.choice(['+', '-', '*', '//', '%', '&', '|', '^']), e_int(r, d - 1))
    if k == 4:
        return '(%s %s %d)' % (e_int(r, d - 1), r.choice(['<<', '>>', '**']), r.randint(0, 9))
    if k == 5:
        return r.choice(['-', '~', '+', 'abs']) + '(%s)' % e_int(r, d - 1)
    if k == 6:
        return 'len(%s)' % r.choice([e_str(r, d - 1), e_list(r, d - 1)])
    if k == 7:
        return r.choice(['int(%s)', 'round(%s)', 'math.floor(%s)', 'math.trunc(%s)']) % e_float(r, d - 1)
    if k == 8:
        return r.choice(['sum(%s)', 'min(%s, default=-1)', 'max(%s, default=-1)']) % e_list(r, d - 1)
    if k == 9:
        return '%s.count(%s)' % (e_list(r, d - 1), e_int(r, d - 1))
    if k == 10:
        return '(%s if %s else %s)' % (e_int(r, d - 1), e_bool(r, d - 1), e_int(r, d - 1))
    if k == 11:
        return '%s[%s]' % (e_list(r, d - 1), e_int(r, d - 1))
    if k == 12:
        return r.choice(['(%s).bit_length()', 'int(str(%s))', 'hash(%s)', 'divmod(%s, 7)[1]']) % e_int(r, d - 1)
    return '%s.find(%s)' % (e_str(r, d - 1), e_str(r, d - 1))


def e_float(r, d):
    if d <= 0 or r.random() < 0.2:
        return r.choice(['x', lit_float(rand_float(r)), '0.5', '-0.0', '1e300'])
    k = r.randrange(6)
    if k < 2:
        return '(%s %s %s)' % (e_float(r, d - 1), r.choice(['+', '-', '*', '/', '//', '%']), r.choice([e_float(r, d - 1), e_int(r, d - 1)]))
    if k == 2:
        return '(%s / %s)' % (e_int(r, d - 1), e_int(r, d - 1))
    if k == 3:
        return r.choice(['float(%s)', 'abs(%s)', '-(%s)', 'round(%s, 2)', 'math.sqrt(abs(%s))', '(%s) ** 2']) % r.choice(
            [e_float(r, d - 1), e_int(r, d - 1)])
    if k == 4:
        return '(%s if %s else %s)' % (e_float(r, d - 1), e_bool(r, d - 1), e_float(r, d - 1))
    return 'max(%s, %s)' % (e_float(r, d - 1), e_int(r, d - 1))


def e_str(r, d):
    if d <= 0 or r.random() < 0.2:
        return r.choice(['s', repr(rand_text(r, r.randint(0, 5))), '""', '"ab"'])
    k = r.randrange(11)
    if k < 2:
        return '(%s + %s)' % (e_str(r, d - 1), e_str(r, d - 1))
    if k == 2:
        return '(%s * %d)' % (e_str(r, d - 1), r.randint(-1, 3))
    if k == 3:
        return '%s[%s:%s:%s]' % (e_str(r, d - 1), r.choice(['', e_int(r, d - 1)]), r.choice(['', e_int(r, d - 1)]),
                                 r.choice(['', '1', '-1', '2', '-2']))
    if k == 4:
        return '%s.%s()' % (e_str(r, d - 1), r.choice(['upper', 'lower', 'strip', 'title', 'swapcase', 'lstrip', 'casefold']))
    if k == 5:
        return '%s.replace(%s, %s)' % (e_str(r, d - 1), e_str(r, 0), e_str(r, 0))
    if k == 6:
        return '%s.join(%s)' % (e_str(r, 0), r.choice(['[%s, %s]' % (e_str(r, d - 1), e_str(r, d - 1)), 'map(str, %s)' % e_list(r, d - 1)]))
    if k == 7:
        # (an f-string takes a name: the others may hold quotes)
        if r.random() < 0.2:
            return r.choice(['f"{i}{s!r}"', 'f"{x:>9.3}|{l}"', 'f"{t!s:^12}"', 'f"{j:+,}"'])
        return r.choice(['str(%s)', 'repr(%s)']) % r.choice(
            [e_int(r, d - 1), e_float(r, d - 1), e_list(r, d - 1), e_bool(r, d - 1), e_tuple(r, d - 1)])
    if k == 8:
        return r.choice(['format(%s, "%s")' % (e_int(r, d - 1), r.choice(['x', '08b', ',', '+', '^7', 'o'])),
                         '"%%s|%%5.2f" %% (%s, %s)' % (e_str(r, d - 1), e_float(r, d - 1)),
                         '"%%d-%%r" %% (%s, %s)' % (e_int(r, d - 1), e_str(r, d - 1))])
    if k == 9:
        return '%s[%s]' % (e_str(r, d - 1), e_int(r, d - 1))
    return '(%s if %s else %s)' % (e_str(r, d - 1), e_bool(r, d - 1), e_str(r, d - 1))


def e_list(r, d):
    if d <= 0 or r.random() < 0.2:
        return r.choice(['l', repr(num_list(r)[:5]), '[]', 'list(t)'])
    k = r.randrange(10)
    if k < 2:
        return '(%s + %s)' % (e_list(r, d - 1), e_list(r, d - 1))
    if k == 2:
        return '(%s * %d)' % (e_list(r, d - 1), r.randint(-1, 3))
    if k == 3:
        return '%s[%s:%s:%s]' % (e_list(r, d - 1), r.choice(['', e_int(r, d - 1)]), r.choice(['', e_int(r, d - 1)]),
                                 r.choice(['', '1', '-1', '2', '-3']))
    if k == 4:
        return 'sorted(%s%s)' % (e_list(r, d - 1), r.choice(['', ', reverse=True', ', key=abs', ', key=lambda v: (v % 3, -v)']))
    if k == 5:
        v = r.choice(['v', 'w'])
        return '[%s for %s in %s if %s]' % (r.choice([v, '%s * %s' % (v, e_int(r, 0)), '-%s' % v, '%s // 2' % v]), v, e_list(r, d - 1),
                                           r.choice(['%s %% 2' % v, '%s > %s' % (v, e_int(r, 0)), 'True']))
    if k == 6:
        return r.choice(['list(reversed(%s))', 'list(map(abs, %s))', 'list(filter(None, %s))', '[*%s, 0]']) % e_list(r, d - 1)
    if k == 7:
        return '[len(p) for p in %s.split(%s)]' % (e_str(r, d - 1), r.choice(['', '" "', '"a"']))
    if k == 8:
        # (bounds within 64 bits: the kit's ranges keep no bigger ones)
        return 'list(range(%s, %s, %s))' % (r.randint(-5, 5), r.choice(['i', 'len(s)', str(r.randint(-9, 20))]), r.choice(['1', '-1', '2', '3']))
    return '[%s, %s]' % (e_int(r, d - 1), e_int(r, d - 1))


def e_tuple(r, d):
    if d <= 0 or r.random() < 0.3:
        return r.choice(['t', '()', '(1,)'])
    return r.choice(['tuple(%s)' % e_list(r, d - 1), '(%s, %s)' % (e_int(r, d - 1), e_str(r, d - 1)),
                     'divmod(%s, %s)' % (e_int(r, d - 1), e_int(r, d - 1)), '%s + %s' % (e_tuple(r, d - 1), e_tuple(r, d - 1)),
                     'tuple(%s)[::-1]' % e_str(r, d - 1)])


def e_bool(r, d):
    if d <= 0 or r.random() < 0.2:
        return r.choice(['True', 'False', 'bool(i)', 'not s'])
    k = r.randrange(6)
    if k < 2:
        g = r.choice([e_int, e_float, e_str, e_list, e_tuple])
        ops = ['<', '<=', '==', '!=', '>', '>=']
        return '(%s %s %s %s %s)' % (g(r, d - 1), r.choice(ops), g(r, d - 1), r.choice(ops), g(r, d - 1)) if r.random() < 0.3 \
            else '(%s %s %s)' % (g(r, d - 1), r.choice(ops), g(r, d - 1))
    if k == 2:
        return '(%s %s %s)' % (e_bool(r, d - 1), r.choice(['and', 'or']), e_bool(r, d - 1))
    if k == 3:
        return r.choice(['(%s in %s)' % (e_int(r, d - 1), e_list(r, d - 1)), '(%s in %s)' % (e_str(r, d - 1), e_str(r, d - 1)),
                         '(%s not in %s)' % (e_int(r, d - 1), e_tuple(r, d - 1))])
    if k == 4:
        return r.choice(['any(%s)', 'all(%s)', 'bool(%s)']) % e_list(r, d - 1)
    # a mix of types, for the errors
    g1, g2 = r.choice([e_int, e_str, e_list, e_float]), r.choice([e_int, e_str, e_list, e_tuple])
    return '(%s %s %s)' % (g1(r, d - 1), r.choice(['<', '+', '*', '-', '%', '==']), g2(r, d - 1))


def expr_case(r):
    setup = EXPR_SETUP % (r.randint(-20, 20), r.choice([0, 1, 3, -7, 2 ** 62]), lit_float(rand_float(r)), rand_text(r, r.randint(0, 6)),
                          num_list(r)[:6], tuple(num_list(r)[:4]))
    g = r.choice([e_int, e_float, e_str, e_list, e_bool, e_tuple])
    return setup + 'return ' + g(r, r.randint(1, 4))


FAMILIES = {
    'int': int_case,
    'float': float_case,
    'str': str_case,
    'cont': cont_case,
    'json': json_case,
    'bytes': bytes_case,
    'flow': flow_case,
    'expr': expr_case,
}


def program(family, seed, cases=CASES):
    """The program for family and seed: (source, case texts)."""
    r = random.Random('%s-%d' % (family, seed))
    gen = FAMILIES[family]
    lines = [PRELUDE]
    texts = []
    for n in range(cases):
        c = gen(r)
        texts.append(c)
        if '\n' in c or c.startswith('return '):
            body = '\n'.join('    ' + ln for ln in c.split('\n'))
            lines.append('def c%d():\n%s\nt(%d, c%d)' % (n, body, n, n))
        else:
            lines.append('t(%d, lambda: (%s))' % (n, c))
    return '\n'.join(lines) + '\n', texts
