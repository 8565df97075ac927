# format() and the % operator over tables of values and specs: the common
# shapes take a short way, every other (and every error) the full one, with
# the same results and messages.
def cell(make):
    try:
        r = make()
        if len(r) > 40:
            r = '%d: %s...%s' % (len(r), r[:4], r[-4:])
    except Exception as e:
        r = '%s: %s' % (type(e).__name__, e)
    return r


def three_ways(v, sp):
    # format(), an f-string and str.format must agree
    r = format(v, sp)
    return r if f'{v:{sp}}' == r and '{:{}}'.format(v, sp) == r else 'the three ways differ'


def percent(c, v):
    return c % ((6, v) if c == '%*d' else (9, 2, v) if c == '%-*.*f' else (v,))


vals = [0, 1, -1, 7, -42, 255, 1234567, -9876543210, 2**53, 2**53 + 1, -2**53, 2**62, 2**70, 0.0, -0.0, 1.5,
        -2.5, 0.125, 3.14159265, -1234567.891, 1e-7, 1e22, -1.7e308, 123456789.125, 2.675, float('inf'), float('nan'),
        True, None, 'abc', '', 'h\u00e9llo', '\u20ac\U0001f600x', 'a' * 30]
specs = ['', '5', '<5', '>5', '^6', '=8', '*^9', '0>7', '08', '+', '-', ' ', '+08', '-8', '#x', '#X', '#o',
         '#b', 'x', 'X', 'o', 'b', 'd', '05d', ',', '_', '_x', '_b', ',x', '010,', '#010x', '.2f', '8.2f',
         '>10.3f', '+.1f', ',.2f', '_.2f', '012,.2f', '012.2f', '0=012,F', '0=-#12_b', '.0f', 'f', 'F', '.3e',
         'E', '10.2e', '.1%', ',.1%', '.3', '.3s', '10.2s', 's', 'g', 'n', 'c', '=5s', '#', 'z.1f', '.2fx',
         '10000', '.101f', ',e', '+s', '-s', '#s', '05s', '\u00e9>5', '{>3', '.', ',_', '#.0f', '-.3f', '+,d',
         ' ,.1f']
convs = ['%d', '%i', '%u', '%5d', '%-5d|', '%05d', '%+d', '% d', '%+05d', '%x', '%X', '%#x', '%#o', '%o', '%08x',
         '%.3d', '%f', '%.2f', '%8.3f', '%-8.1f|', '%08.2f', '%+.1f', '% .0f', '%e', '%.2E', '%12.4e', '%F',
         '%g', '%.3g', '%s', '%5s', '%-5s|', '%.2s', '%r', '%a', '%c', '%%', '%10.150f', '%.101f', '%*d', '%-*.*f']
for v in vals:
    if v is not None:
        print(repr(v), [cell(lambda: three_ways(v, sp)) for sp in specs])
    print(repr(v), [cell(lambda: percent(c, v)) for c in convs])
print('{0:>{1}}|{name:^{w}.{p}}|{2[1]:x}|{0!r:>7}'.format('ab', 5, [3, 254], name='xyz', w=7, p=2))
print('%s=%d (%.1f%%) %-6s|%6.2f|%x' % ('n', 3, 42.25, 'ab', -0.125, 255))
