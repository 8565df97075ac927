# Descriptive statistics on floats as a data script computes them: mean,
# variance in two passes and by Welford, median and quartiles by sorting,
# a least-squares line, correlation, a histogram, z-scores and rounding.
import math
# values spread by the golden ratio, noise from a sine of a large argument
xs = [(i * 0.6180339887498949) % 1.0 * 100 for i in range(50000)]
ys = [3.5 * x + 7 + 10 * math.sin(i * 12.9898) for i, x in enumerate(xs)]

def mean(a):
    return sum(a) / len(a)

def var2(a):
    m = mean(a)
    return sum((x - m) ** 2 for x in a) / (len(a) - 1)

def welford(a):
    n = 0
    m = 0.0
    s = 0.0
    for x in a:
        n += 1
        d = x - m
        m += d / n
        s += d * (x - m)
    return m, s / (n - 1)

def quantiles(a):
    s = sorted(a)
    n = len(s)
    def q(p):
        k = (n - 1) * p
        f = math.floor(k)
        c = math.ceil(k)
        return s[f] if f == c else s[f] * (c - k) + s[c] * (k - f)
    return q(0.25), q(0.5), q(0.75)

def linreg(xs, ys):
    mx, my = mean(xs), mean(ys)
    sxy = sxx = syy = 0.0
    for x, y in zip(xs, ys):
        dx, dy = x - mx, y - my
        sxy += dx * dy
        sxx += dx * dx
        syy += dy * dy
    b = sxy / sxx
    return b, my - b * mx, sxy / math.sqrt(sxx * syy)

print(round(mean(xs), 6), round(var2(xs), 6), [round(v, 6) for v in welford(xs)])
print([round(v, 6) for v in quantiles(ys)])
print([round(v, 6) for v in linreg(xs, ys)])
hist = [0] * 20
lo, hi = min(ys), max(ys)
for y in ys:
    i = int((y - lo) / (hi - lo) * 20)
    hist[min(i, 19)] += 1
print(hist)
m, v = welford(ys)
sd = math.sqrt(v)
z = [(y - m) / sd for y in ys]
print(sum(1 for t in z if abs(t) > 2), round(max(z), 6), round(sum(t * t for t in z), 4))
print(round(math.fsum(xs), 6), round(sum(math.log(x + 1) for x in xs), 6), round(math.exp(mean([math.log(x + 1) for x in xs])), 6))
print(sum(round(x) for x in xs), round(sum(x * 0.1 for x in xs), 2), '%.3f %.2e %g' % (mean(ys), var2(ys), sd))
