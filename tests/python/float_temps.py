# Float arithmetic whose intermediate results feed the next operation: every
# variable, list item and attribute keeps its own value whatever path the
# expression takes (branches, exceptions, calls in between).
def branches(n):
    d = 1.5
    out = []
    for i in range(n):
        c = i % 3 == 0
        out.append((d if c else d * 2.0) + 0.25)
        out.append(-(d if c else d * 3.0))
        out.append(0.5 + (d if c else d * 4.0))
        out.append((d * 5.0 if c else d) + 0.125)
    return out, d
print(branches(6))

def with_errors():
    # nothing else computes between the failed load and the next addition
    d = 2.0
    seen = []
    for c in (False, True, False, True):
        if c:
            k = 0.5
        else:
            try:
                del k
            except NameError:
                pass
        try:
            x = (d if c else d * 3.0) + k
        except UnboundLocalError:
            x = None
        seen.append((x, d))
    return seen
print(with_errors())

def joins(k):
    # the addition is reached from both arms of the conditional, in turn
    d = 2.0
    seen = []
    for c in (False, True, False, True):
        x = (d if c else d * 3.0) + k
        y = -(d if c else d * 5.0)
        z = k + (d if c else d * 7.0)
        seen.append((x, y, z, d))
    return seen
print(joins(0.5))

def aliases():
    a, b = 1.25, 4.0
    t = a * b
    u = t
    v = t + 1.0
    w = -t
    lst = [a * b]
    lst[0] += 1.0
    m = a * b
    m += 2.0
    r = [t, u, v, w, lst, m, a, b]
    z = a * b
    q = z
    z -= 1.0
    r.append((z, q))
    s = a * b
    r.append((s, -s, -(-s), -(a * b), s * s - s))
    return r
print(aliases())

class P:
    def __init__(self, x):
        self.x = x
    @property
    def double(self):
        return self.x * 2.0
def mixed(p, k):
    out = []
    for i in range(4):
        out.append(p.x * 3.0 + p.double)
        out.append(p.double + p.x * 3.0)
        out.append(p.x * k + float(i) / 4 - p.x)
        out.append(2 ** (p.x * 0.5) + 10 / (p.x * 4.0) + (i * 1.0) ** 2)
        out.append((p.x * 2.0) ** 0.5 * -(p.x + 1.0) - 7 // 2)
        p.x = p.x * 1.5
    return out, p.x, k
print(mixed(P(1.0), 3.0))

def closure(f):
    c = f * 2.0
    def g(y):
        return (y * 2.0) + c - (c * 0.5) + y
    return [g(i * 1.0) for i in range(3)], c
print(closure(1.5))

# a generator's temporaries across its yields
def gen(v):
    for i in range(3):
        yield v * 2.0 + i
        yield -(v * i) - 1.0
print(list(gen(1.25)), sum(x * 0.5 for x in gen(2.0)))

# mixed int and float operands, and int division producing floats
def ints(n):
    acc = []
    for i in range(1, n):
        acc.append(i / 3 + i / 7 - (i * 2.5) * i - 1 / i)
    return acc
print(ints(5))
big = 2 ** 60
print(big * 0.5 + big / 3, (big / 7) * 7 - big, -(big / 2) + 1.0)
