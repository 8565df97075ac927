# format() of ints, floats and strs over a table of specs, each through
# format(), an f-string and str.format, which must agree: the common specs
# take a short way, every other (and every error) the full one.
vals = [0, 1, -1, 7, -42, 255, 1234567, -9876543210, 2**53, 2**53 + 1, -2**53, 2**62, 0.0, -0.0, 1.5, -2.5,
        0.125, 3.14159265, -1234567.891, 1e-7, 1e22, 123456789.125, 2.675, float('inf'), float('nan'),
        True, 'abc', '', 'h\u00e9llo', '\u20ac\U0001f600x', 'a' * 30]
specs = ['', '5', '<5', '>5', '^6', '=8', '*^9', '0>7', '08', '+', '-', ' ', '+08', '-8', '#x', '#X', '#o',
         '#b', 'x', 'X', 'o', 'b', 'd', '05d', ',', '_', '_x', '_b', ',x', '010,', '#010x', '.2f', '8.2f',
         '>10.3f', '+.1f', ',.2f', '_.2f', '012,.2f', '012.2f', '.0f', 'f', 'F', '.3e', 'E', '10.2e', '.1%',
         ',.1%', '.3', '.3s', '10.2s', 's', 'g', 'n', 'c', '=5s', '#', 'z.1f', '.2fx', '10000', '.101f',
         ',e', '+s', '-s', '#s', '05s', '\u00e9>5', '{>3', '.', ',_', '#.0f', '-.3f', '+,d', ' ,.1f']
for v in vals:
    row = []
    for sp in specs:
        try:
            r = format(v, sp)
            if f'{v:{sp}}' != r or '{:{}}'.format(v, sp) != r:
                r = 'the three ways differ'
            if len(r) > 40:
                r = '%d: %s...%s' % (len(r), r[:4], r[-4:])
        except Exception as e:
            r = '%s: %s' % (type(e).__name__, e)
        row.append(r)
    print(repr(v), row)
print('{0:>{1}}|{name:^{w}.{p}}|{2[1]:x}|{0!r:>7}'.format('ab', 5, [3, 254], name='xyz', w=7, p=2))
