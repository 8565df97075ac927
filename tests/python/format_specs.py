# Every %-conversion and every format-spec type over a table of values,
# flags, widths and precisions.
def attempt(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, '!' + type(e).__name__)

values = [0, 7, -42, 255, 2**70, -2**64, 3.0, -0.5, 1234.5678, 1e-7, 1.5e300, float('inf'), float('nan'), -0.0, True, 'txt', None]
for conv in 'diouxXeEfFgGcrsa%':
    for flags in ('', '-', '+', ' ', '0', '#', '-#', '+0', '#0'):
        for width in ('', '8'):
            for prec in ('', '.0', '.3'):
                spec = '%' + flags + width + prec + conv
                for v in values:
                    if conv == '%':
                        attempt(spec, lambda: spec % ())
                        break
                    attempt(spec + ' ' + repr(v), lambda: spec % (v,))
for t in ('', 'b', 'c', 'd', 'o', 'x', 'X', 'n', 'e', 'E', 'f', 'F', 'g', 'G', '%', 's'):
    for opts in ('', '+', '-', ' ', '#', '0', '08', '<8', '>8', '^8', '=8', '*^9', ',', '_', '.0', '.2', '+#012,', ' 10.3'):
        spec = opts + t
        for v in (0, 5, -1234567, 2**40, 0.0, -2.5, 1234567.891, 1e-10, float('inf'), True):
            attempt('format %r %r' % (v, spec), lambda: format(v, spec))
# a leading 0 pads with zeros whatever the alignment, unless a fill is
# written; '#' keeps the trailing zeros of the general forms; the checks
# come in python3's order (grouping against the type while the format text is
# read, then precision, then z)
for v, spec in [(5, '^05'), ('ab', '>05'), (1.0, '^-08.3G'), (5e-324, '=+060,'), (1.5, 'x<07'),
                (15.76, ' #0.17'), (35003.3, '#.3'), (0.0, '#.3'), (1e308, '#%'), (float('inf'), '#f'),
                (5, ',.2X'), (5, 'z.2o'), (5, 'z,X'), (5, ',q'), ('a', 'z,'), ('a', '+z'), (5, ',_'), (5, ',,'),
                (5, 'z+c'), (2**63, 'c'), (-2**63 - 1, 'c'), (-1, 'c')]:
    attempt('format %r %r' % (v, spec), lambda: format(v, spec))
    try:
        format(v, spec)
    except ValueError as e:
        print(' ', e)
    except OverflowError as e:
        print(' ', e)
print(repr('%.*s|%.*f' % (-5, 'abc', -2, 1.25)))
print(repr(format(0, '30c')), repr(format(65, '5c')), repr('{:3c}'.format(66)))
print(repr(format(1.7976931348623157e+308, '060,%')), repr(format(float('-inf'), '012,f')))

# many made-up specs (a fixed recurrence picks each part) over values of each kind
spec_state = 4242
def pick_part(items):
    global spec_state
    spec_state = (spec_state * 1103515245 + 12345) % 2 ** 31
    return items[(spec_state >> 16) % len(items)]
fills = ['', '', '*', '0', ' ']
aligns = ['', '', '<', '>', '^', '=']
signs = ['', '', '+', '-', ' ']
alts = ['', '', '#']
zeros = ['', '', '0']
widths = ['', '', '1', '5', '12']
groups = ['', '', ',', '_']
precs = ['', '', '.0', '.1', '.3', '.12']
types = ['', 'd', 'b', 'o', 'x', 'X', 'c', 'e', 'E', 'f', 'F', 'g', 'G', '%', 'n', 's']
values = [0, 1, -1, 42, -7, 255, 10 ** 20, -2 ** 70, True, 0.0, -0.0, 1.5, -2.25, 1e-7, 123456.789, 1e300, float('inf'), float('nan'), 'abc', '']
for _ in range(2500):
    f = pick_part(fills)
    a = pick_part(aligns)
    if f and not a: a = '<'
    spec = f + a + pick_part(signs) + pick_part(alts) + pick_part(zeros) + pick_part(widths) + pick_part(groups) + pick_part(precs) + pick_part(types)
    v = pick_part(values)
    try:
        r = repr(format(v, spec))
    except (ValueError, TypeError, OverflowError) as e:
        r = type(e).__name__ + ': ' + str(e)
    print(repr(v), repr(spec), r)
