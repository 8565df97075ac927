# math: values, integer results of floor/ceil/trunc, domain errors.
import math

print(math.pi, math.e, math.tau)
for x in (0.0, 0.5, 1.0, -2.25, 10.0):
    print(x, math.sin(x), math.cos(x), math.atan(x), math.exp(x), math.fabs(x))
print(math.sqrt(2), math.sqrt(16.0), math.atan2(1, -1), math.hypot(3, 4))
print(math.log(8, 2), math.log(math.e), math.log10(1000), math.log2(1024))
print(math.radians(180), math.degrees(math.pi / 2), math.pow(2, 10), math.fmod(7.5, 2))
for x in (2.5, -2.5, 3.0, -0.1, 7):
    print(x, math.floor(x), math.ceil(x), math.trunc(x), type(math.floor(x)).__name__)
print(math.floor(10**30) == 10**30, math.ceil(1e20))
print(math.isnan(math.nan), math.isinf(math.inf), math.isinf(1.0), math.isfinite(1.0))
print(math.copysign(3, -0.0), math.frexp(8.0), math.ldexp(0.5, 4), math.modf(2.75))
print(math.gcd(12, 18), math.gcd(-4, 6), math.factorial(20), math.isclose(1.0, 1.0 + 1e-12))
# gcd in machine words and past them, floor and ceil near the word's end, hypot of many
print(math.gcd(), math.gcd(0, 0), math.gcd(12, -18), math.gcd(-2**62, -2**62), math.gcd(2**100, 2**62 * 3), math.gcd(7, 2**100 * 7, 21),
      math.floor(-1e17), math.ceil(9.99e17), math.floor(1e18), math.floor(-1.5e19), math.hypot(*range(12)), math.hypot(-2))
for f, args in ((math.sqrt, (-1,)), (math.log, (0,)), (math.log, (-1.0,)), (math.acos, (2,)),
                (math.fmod, (1.0, 0.0)), (math.pow, (0.0, -1.0))):
    try:
        f(*args)
        print('no error')
    except ValueError as e:
        print('ValueError', e)
for v in (math.inf, math.nan):
    try:
        math.floor(v)
    except (OverflowError, ValueError) as e:
        print(type(e).__name__)
