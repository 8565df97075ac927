# Every function of math over a table of arguments, the edges included
# (zero, negative zero, infinities, NaN, huge integers, wrong types), each
# error with its text.
import math

def attempt(label, f, *args):
    try:
        r = f(*args)
        r = type(r).__name__ + ' ' + repr(r)
    except Exception as e:
        r = '!' + type(e).__name__ + ': ' + str(e)
    print(label, repr(args)[1:-1], r)

inf, nan = float('inf'), float('nan')
unary = ['acos', 'asin', 'atan', 'ceil', 'cos', 'cosh', 'degrees', 'exp', 'fabs', 'floor', 'frexp',
         'isfinite', 'isinf', 'isnan', 'log', 'log10', 'log2', 'modf', 'radians', 'sin', 'sinh', 'sqrt', 'tan',
         'tanh', 'trunc']
values = [0, -0.0, 1, -1, 0.5, -2.5, 3, 10, 2**60, 2**1023, 2**1100, -2**1100, 1e300, 1e-300, inf, -inf, nan, True, 'x',
          None]
for name in unary:
    for v in values:
        attempt(name, getattr(math, name), v)
binary = {'atan2': math.atan2, 'copysign': math.copysign, 'fmod': math.fmod, 'hypot': math.hypot, 'ldexp': math.ldexp,
          'pow': math.pow, 'log': math.log, 'gcd': math.gcd, 'isclose': math.isclose}
pairs = [(1, 2), (-1, -0.0), (0, 0), (2, 0.5), (-8, 3), (inf, 2), (2, inf), (nan, 1), (1, nan), (12, 18), (-12, 18),
         (0, 5), (2**70, 2**35), (3, 1024), (1e308, 10), (1.0, 1.0 + 1e-10), (5, -1), (0.0, -3), ('a', 1),
         (0, -inf), (-0.0, -inf), (-inf, 0.5), (inf, nan), (nan, 0), (2**1100, 'a'), ('a', 0.5), (2, 1.5)]
for name in sorted(binary):
    for a, b in pairs:
        attempt(name, binary[name], a, b)
for args in ((), (12,), (12, 18, 27), (0, 0)):
    attempt('gcd', math.gcd, *args)
for args in ((3, 4, 12), (1e200, 1e200), (1e308, 1e308, 1e308), (0.1, 0.2, 0.3, 0.4), (5e-324, 5e-324, 5e-324),
             (inf, nan), (nan, 3)):
    attempt('hypot', math.hypot, *args)
for a, b, kw in ((1.0, 1.001, {'rel_tol': 0.01}), (0.0, 1e-10, {'abs_tol': 1e-9}), (0.0, 1e-10, {}), (inf, inf, {}),
                 (1, 1.1, {'rel_tol': -1}), (1, 2, {'foo': 1}), (1, 1, {'a': 1}), (1, 1, {'rel_tol': 'x'})):
    attempt('isclose %r' % sorted(kw.items()), lambda: math.isclose(a, b, **kw))
print(math.pi, math.e, math.tau, math.inf, math.nan != math.nan, -math.inf)
print(math.floor(-0.5), math.ceil(-0.5), math.trunc(-2.7), type(math.floor(2.0)).__name__, math.factorial(25))
for v in (0, 1, 5, 20, 30, -1, 2.0, 2.5, True, 'x', 2**64, -2**64):
    attempt('factorial', math.factorial, v)
attempt('isclose by keyword', lambda: math.isclose(b=1.0, a=1.0 + 1e-10))
attempt('isclose 3 given', lambda: math.isclose(1, 2, 3))
attempt('isclose b missing', lambda: math.isclose(1))


class Real:
    def __float__(self):
        return 2.5


class Index:
    def __index__(self):
        return 12


class Rounds:
    def __floor__(self):
        return 'floor'

    def __ceil__(self):
        return 'ceil'

    def __trunc__(self):
        return 'trunc'


for v in (Real(), Index(), Rounds()):
    for name in ('floor', 'ceil', 'trunc', 'sqrt', 'factorial'):
        attempt('%s %s' % (name, type(v).__name__), lambda: getattr(math, name)(v))
attempt('gcd Index', lambda: math.gcd(Index(), 18))

# The integer functions: exact answers for huge numbers (checked against
# their definitions, not only python3), the empty and the edge cases, and
# each refusal.
for n in list(range(40)) + [10**20 - 1, 10**20, 2**127, 2**128 - 1, 7**300, True]:
    r = math.isqrt(n)
    print('isqrt', n if n < 10**30 else 'big', r if r < 10**30 else 'big', r * r <= n < (r + 1) * (r + 1))
counts = [(10, 3), (3, 10), (0, 0), (5, 5), (5, 0), (100, 50), (10**20, 2), (10**30, 10**30 - 1), (-1, 2), (1, -2),
          (1.0, 1), (1, 'a'), (True, True), (2**70, 2**69), (2**70, 2**70 - 1)]
for n, k in counts:
    attempt('comb', math.comb, n, k)
    attempt('perm', math.perm, n, k)
attempt('comb Index', lambda: math.comb(Index(), 3))
attempt('perm Index', lambda: math.perm(12, Index()))
for args in [(5,), (0,), (5, None), (-5,), (4.0,)]:
    attempt('perm', math.perm, *args)
for n in range(8):
    assert sum(math.comb(n, k) for k in range(n + 1)) == 2**n
    assert math.perm(n, n) == math.factorial(n)
for args in [(), (4, 6), (0, 5), (-4, 6), (4.0,), (2**70, 3), (3, 4, 5), (7,)]:
    attempt('lcm', math.lcm, *args)
attempt('lcm Index', lambda: math.lcm(Index(), 8))
attempt('prod', lambda: math.prod([1, 2, 3]))
attempt('prod', lambda: math.prod([]))
attempt('prod', lambda: math.prod([1.5, 2], start=2))
attempt('prod', lambda: math.prod(['a', 3]))
attempt('prod', lambda: math.prod((x for x in range(1, 30))))
attempt('prod', lambda: math.prod([], start='x'))
attempt('prod', lambda: math.prod(5))
attempt('prod', lambda: math.prod())
attempt('prod', lambda: math.prod([2], 3))
attempt('prod', lambda: math.prod([2], begin=3))
for p, q in [([0, 0], [3, 4]), ((1,), (1, 2)), ('ab', 'cd'), ((1,), 5), ((), ()),
             ((1e308, 1e308), (-1e308, -1e308)), ((inf,), (nan,)), ((nan, 1), (0, 1)), ((2**1100,), (0,)),
             ((1, 2, 3), (4, 6, 8)), ((0.1, 0.2), (0.3, 0.4)), ((5e-324,), (0,))]:
    attempt('dist', math.dist, p, q)
attempt('dist', math.dist, (1,))
attempt('dist iter', lambda: math.dist(iter([1]), (4,)))
# fsum: rounded once however the partial sums cancel, the specials and the
# overflows as python3 reports them
inf, nan = float('inf'), float('nan')
for items in [[], [0.1] * 10, [1e100, 1.0, -1e100, 1e-100, 1e50, -1.0, -1e50], [2.0**53, -0.5, -2.0**-54],
              [1.0, 1e-16, 1e-16], [3, 2.5, True], range(10), [-0.0], [1.0, -1.0],
              [1e308, 1e308, -1e308], [inf, 1.0], [nan, 1.0], [inf, -inf], [inf, nan], [10**400], ['a'], 5,
              [(-1) ** k * 10.0 ** (k % 40 - 20) / 3 for k in range(200)]]:
    attempt('fsum', math.fsum, items)
# inverse hyperbolics, erf, expm1/log1p, remainder, nextafter, ulp: the
# values and the domain and range errors; gamma and lgamma only where the
# value is exact (a whole number) or an error, as the last digit may differ
for name, args in [('asinh', [0, -0.0, 1, -2.5, 1e308, inf, -inf, nan]), ('acosh', [1, 2, 0.5, -0.0, inf, -inf, nan]),
                   ('atanh', [0, -0.0, 0.5, 1, -1, 2, inf, nan]), ('erf', [0, 1, -2.5, 1e-320, inf, -inf, nan]),
                   ('erfc', [0, 1, -1, 30, inf, -inf, nan]), ('expm1', [0, -0.0, 1e-10, 1, 710, 1e308, inf, -inf, nan]),
                   ('log1p', [0, -0.0, 1e-10, 1, -1, -2, -inf, inf, nan]), ('ulp', [1, 0, -2.5, 1e300, 5e-324, 1.7976931348623157e308, inf, nan]),
                   ('gamma', [1, 2, 5, 13, 23, 0, -0.0, -1, -3, 1e308, 1e-320, 172, -inf, inf, nan]),
                   ('lgamma', [1, 2, 0, -0.0, -2, 1e308, inf, -inf, nan])]:
    for x in args:
        attempt(name, getattr(math, name), x)
for x, y in [(7, 3), (-7, 3), (5, 2), (3, 2), (inf, 1), (1, 0), (1, inf), (nan, 0), (-0.0, 1)]:
    attempt('remainder', math.remainder, x, y)
for x, y in [(1, 2), (0, -1), (1, 1), (inf, 0), (nan, 1), (-0.0, 0.0)]:
    attempt('nextafter', math.nextafter, x, y)
