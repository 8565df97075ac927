# What the loop does itself (slices, subscripts, a comparison and its jump,
# list.append, ** forwarding) against what the slow way gives.

# slices with step 1 of lists, tuples and strs, over a table of bounds
seqs = [list(range(7)), tuple(range(7)), "abcdefg", "", [], (), "h\u00e9llo w\u00f6rld", (1,)]
bounds = [None, 0, 1, 3, 6, 7, 8, 100, -1, -3, -7, -8, -100]
for s in seqs:
    rows = []
    for a in bounds:
        rows.append([s[a:b] for b in bounds])
        rows.append([s[a:] == s[a:None], s[:a] == s[None:a]])
    print(type(s).__name__, len(rows), rows[::7])
t = (1, 2, 3)
print(t[:] is t, t[0:3] is t, t[0:2], type([1, 2][:]))
x = [1, 2, 3]
y = x[:]
y.append(4)
print(x, y, x[1:2] is x[1:2])


class L(list):
    pass


class S(str):
    def __getitem__(self, k):
        return "S" + str.__getitem__(self, k)


print(type(L([1, 2, 3])[0:2]).__name__, S("abc")[0:2], S("abc")[1])
for bad in [lambda: [1][1.0:2], lambda: "ab"["a":], lambda: (1, 2)[0:2:0]]:
    try:
        bad()
    except (TypeError, ValueError) as e:
        print(type(e).__name__, e)
big = 1 << 70
print([1, 2, 3][big:], [1, 2, 3][-big:big], "xyz"[:-big])

# subscripts of tuples by ints, in and out of range
t = (10, 20, 30)
print(t[0], t[-1], t[-3], t[True])
for i in (3, -4, 1 << 62):
    try:
        t[i]
    except IndexError as e:
        print("IndexError", e)

# a comparison followed by a conditional jump, on each kind of operand
class Odd:
    def __lt__(self, other):
        return "yes"  # no bool: the jump asks for its truth


def cmp_table(pairs):
    out = []
    for a, b in pairs:
        r = []
        if a < b: r.append("<")
        if not a <= b: r.append("!<=")
        if a == b: r.append("==")
        if a != b: r.append("!=")
        if a is b: r.append("is")
        if a is not b: r.append("is not")
        while a > b:
            r.append(">")
            break
        out.append("".join(r))
    return out


n = None
print(cmp_table([(1, 2), (2, 2), (3, 2), (1.5, 2), (2, 2.0), ("a", "b"), ("b", "b"), ((1, 2), (1, 3)),
                 (-1, -(1 << 62)), (1 << 70, 1)]))
print(["is" if a is b else "is not" if a is not b else "?" for a, b in [(n, n), (n, 0), (t, t), (t, (10, 20))]])
print(["y" if Odd() < 1 else "n", "y" if 2 in {1, 2} else "n", "y" if 3 not in [1, 2] else "n"])
k = 0
while k < 5 and k != 3:
    k += 1
print(k, [i for i in range(10) if i % 3 == 0 or i > 7])
try:
    if [] < 1:
        pass
except TypeError as e:
    print("TypeError", e)

# list.append found as a method, and the cases that are not it
class Appender(list):
    def append(self, v):
        list.append(self, v * 2)


out, sub = [], Appender()
for i in range(4):
    out.append(i)
    sub.append(i)
app = out.append
app(9)
list.append(out, 10)
print(out, sub, out.append(11), len(out))
try:
    out.append()
except TypeError as e:
    print("TypeError", e)


class Popper(list):
    def pop(self):
        return "mine"


stack, pops = [1, 2, 3], []
while True:
    try:
        pops.append(stack.pop())
    except IndexError as e:
        print("IndexError", e, pops)
        break
print(Popper([1]).pop(), [5, 6, 7].pop(0), [5, 6, 7].pop(-2))

# ** forwarding: an empty target dict, and duplicates still refused
def kw(**k):
    return sorted(k.items())


def fwd(*a, **k):
    return kw(*a, **k)


d = {"b": 2, "a": 1, "c": 3}
print(fwd(**d), kw(**{}), kw(x=0, **d), kw(**d, **{"z": 9}))
for call in [lambda: kw(a=5, **d), lambda: kw(**d, **{"a": 0}), lambda: fwd(**{1: 2})]:
    try:
        call()
    except TypeError as e:
        print("TypeError", e)
big = {"k%d" % i: i for i in range(40)}
print(len(fwd(**big)), fwd(**big)[-1])

# a module-level loop whose every round calls a function: its global names
# read and written the cached way, rebound and deleted behind its back
total = 0
step = 1


def bump(i):
    global step
    if i == 40:
        step = 10
    if i == 70:
        globals().pop("step")
        globals()["step"] = 100
    return i


for i in range(100):
    total += bump(i) + step
print(total, step)

# chained comparisons as conditions: each link jumps itself, operands
# evaluated once, a falsy link's result tested for its truth
class C:
    def __init__(s, v):
        s.v = v

    def __lt__(s, o):
        print("lt", s.v, o.v)
        return s.v < o.v

    def __le__(s, o):
        print("le", s.v, o.v)
        return "" if s.v > o.v else "x"


def chains(a, b, c, d):
    r = []
    if a < b < c: r.append(1)
    if not (a < b < c): r.append(2)
    if a < b <= c < d: r.append(3)
    if a < b < c or d < c < b: r.append(4)
    if a < b < c and b < c < d: r.append(5)
    while a < b < c:
        r.append(6)
        break
    r.append(7 if a <= b <= c else 8)
    return r


for args in [(1, 2, 3, 4), (3, 2, 1, 0), (1, 3, 2, 4), (1, 1, 1, 1), (0, 1, 2, 2)]:
    print(args, chains(*args))
print(chains(C(1), C(2), C(3), C(0)), chains(C(0), C(1), C(2), C(3)))
print([k for k in range(10) if 2 < k < 7 if not 3 <= k <= 4])
try:
    if 1 < 2 < "a":
        pass
except TypeError as e:
    print("TypeError", e)

# positional calls that leave parameters to their defaults, one of them a
# cell of an inner function
def dflt(a, b=2, c=3):
    return a + b + c


def shared(a, b=[]):
    b.append(a)
    return len(b)


def make(k):
    def h(x, y=k, z=None):
        def inner():
            return x + y + (z or 0)
        return inner()
    return h


h = make(5)
print([dflt(1), dflt(1, 1), dflt(1, 1, 1), h(1), h(1, 2), h(1, 2, 3), shared(1), shared(2)])
print(sorted([3, 1, 2], key=lambda v, w=10: w - v), list(map(dflt, [1, 2])))
for bad in [lambda: dflt(), lambda: dflt(1, 2, 3, 4), lambda: h()]:
    try:
        bad()
    except TypeError as e:
        print("TypeError", e)

# keyword calls that name parameters plainly, and those the general
# binding refuses
def kwf(a, b=2, /, c=3, *, d, e=5):
    return (a, b, c, d, e)


class P:
    def __init__(self, x, y=0, *, z=1):
        self.t = (x, y, z)


print(kwf(1, d=4), kwf(1, 2, c=0, d=4, e=6), kwf(1, e=0, d=9, c=8), P(1, z=3).t, P(y=2, x=1).t)
for bad in [lambda: kwf(1, b=2, d=4), lambda: kwf(1, d=4, d2=5), lambda: kwf(1, 2, 3, c=4, d=4),
            lambda: kwf(1, c=3), lambda: kwf(d=1), lambda: P(1, x=2), lambda: P(z=2)]:
    try:
        bad()
    except TypeError as e:
        print("TypeError", e)

# for a, b in zip(...) / enumerate(...) over lists and tuples
xs, ys = [1, 2, 3, 4], (10, 20, 30)
print([a + b for a, b in zip(xs, ys)], [(a, b, c) for a, b, c in zip(xs, ys, "abcd")])
print([(i, x) for i, x in enumerate(ys)], [(i, x) for i, x in enumerate(xs, -2)])
print([(i, x) for i, x in enumerate(xs, (1 << 61) - 3)], [(a, b) for a, b in zip(xs, (y for y in ys))])
grow = [1, 2]
for i, x in enumerate(grow):
    if i < 3:
        grow.append(x * 10)
print(grow)
try:
    for a, b in zip(xs, ys, strict=True):
        pass
except ValueError as e:
    print("ValueError", e, a, b)
try:
    for a, b in zip(xs, xs, xs):
        pass
except ValueError as e:
    print("ValueError", e)
it = zip(xs, ys)
for a, b in it:
    break
print(a, b, list(it))

# a, b = x, y and three of each: every value before any store, stores left
# to right
log = []


def v(x):
    log.append(x)
    return x


class Box:
    pass


a, b = 1, 2
a, b = b, a
c, d, e = v(1), v(2), v(3)
c, d, e = e, c, d
box, lst = Box(), [0, 0, 0]
box.p, lst[v(0)] = v("p"), v("q")
lst[0], lst[1], lst[2] = lst[2], lst[0], lst[1]
[f1, f2], (g1, g2, g3) = (a, b), [c, d, e]
(h1, h2), h3 = (5, 6), 7
x1, x2 = y1 = 8, 9
fa, fb = 0.0, 1.0
for _ in range(20):
    fa, fb = fb, fa + fb
print(a, b, c, d, e, box.p, lst, f1, f2, g1, g2, g3, h1, h2, h3, x1, x2, y1, fa, fb, log)
try:
    p, q = 1, 2, 3
except ValueError as e:
    print("ValueError", e)

# len() of each plain kind the loop measures itself, and of the others
class LenL(list):
    def __len__(self):
        return 99


dd = {1: 2, 3: 4}
dd.pop(1)
print(len([1, 2]), len((1,)), len("h\u00e9llo"), len(""), len(dd), len({1, 2, 3}), len(frozenset([1])),
      len(LenL([1])), len(b"ab"), len(range(5)), len({}.keys()))
try:
    len(5)
except TypeError as e:
    print("TypeError", e)
