# The conversions !r, !s and !a of every kind of value, in an f-string, in
# str.format and before a format spec, agree with repr(), str() and
# ascii(); format() of the converted text takes the format text as for any str.


class Custom:
    def __repr__(self):
        return 'Cüstom<\u2713>'

    def __str__(self):
        return 'shown ñ'

    def __format__(self, spec):
        return 'formatted ' + spec


class Sub(str):
    def __repr__(self):
        return 'Sub(é)'


VALUES = [
    'naïve', 'plain', "it's", 'quote"s', '\t\n\x00\x7f', '\x85\xa0\xad', 'Ελλάδα', '日本', '😀', '\ud800',
    '\u200b\u2028\ufeff', '\U000e0001', '\U0010ffff', 'é' * 3,
    b'bytes\xff', bytearray(b'\xe9'), 12, -3.5, 1e100, float('nan'), True, None, ['é', ('ü',)],
    {'ß': 'Σ'}, {'ç'}, (), Custom(), Sub('x'), ValueError('bäd'), range(3), 2 ** 70, ...,
]

for v in VALUES:
    r, s, a = repr(v), str(v), ascii(v)
    checks = [
        f'{v!r}' == r, f'{v!s}' == s, f'{v!a}' == a,
        '{!r}'.format(v) == r, '{!s}'.format(v) == s, '{!a}'.format(v) == a,
        '{0!a}|{0!r}'.format(v) == a + '|' + r,
        f'{v!a:>40}' == format(a, '>40'), '{!r:*^30}'.format(v) == format(r, '*^30'),
        f'{v!s:.3}' == format(s, '.3'),
    ]
    print(a, checks)
    print('  ', f'{v!a:>20}|{v!r:.5}|', '{!a:<12}|'.format(v))

# a conversion names the text before the format text is read, so the value's own
# __format__ is not asked
c = Custom()
print(f'{c}', f'{c:x}', f'{c!s:>12}', f'{c!a}', format(c, 'y'), '{:z}'.format(c), '{!r:>14}'.format(c))
try:
    f'{c!s:x}'  # the text's own format, which knows no 'x'
except ValueError as e:
    print('ValueError', e)

# nested fields in the format text and conversions together
for w in (3, 12):
    print(f'{"naïve"!a:>{w}}', '{0!a:^{1}}'.format('ü', w), f'{"ü"!r:{"*"}<{w}}')

# errors: a conversion letter that does not exist
for src in ["f'{1!x}'", "f'{1!}'", "'{!x}'.format(1)", "'{!}'.format(1)", "'{0!rr}'.format(1)"]:
    try:
        print(src, eval(src))
    except (SyntaxError, ValueError) as e:
        print(src, type(e).__name__)
