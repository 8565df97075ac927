# Sets of numbers iterate (print, list(), for, pop, unpacking, join) in the
# order python3's own table holds them: compared line by line with python3.


def show(label, s):
    print(label, s, list(s))


a = {1, 9, 17, 25, 33, 2, 10}
b = {33, 41, 2, 50, 100, -7}
x = 100
cases = [
    ("display", {3, 1, 2}),
    ("display collide", {100, 5, 37, 8}),
    ("display names", {x, 5, 37, 8}),
    ("display neg", {-1, -2, -3, -8, -9, -17, 5}),
    ("display big", {2305843009213693952, 2305843009213693953, 18446744073709551616, -9223372036854775808, 1, 3}),
    ("display two", {True, 0}),
    ("display floats", {1.5, 2, 0.5, 8.25, -0.5, 3, 1e20}),
    ("display tuples", {(1, 2), (2, 1), (0,), (), (3, (4, 5)), (1.5, -1)}),
    ("starred", {*a, 64, *[3, 11]}),
    ("or", a | b),
    ("ror", b | a),
    ("small or", {1, 2, 3} | {17, 20, 30}),
    ("and", a & b),
    ("rand", b & a),
    ("sub", a - b),
    ("sub few", set(range(0, 200, 3)) - {3, 6, 300}),
    ("xor", a ^ b),
    ("rxor", b ^ a),
    ("union", a.union(b, [70, 6, 38])),
    ("intersection", {3, 1, 2}.intersection({2, 3, 18, 34})),
    ("difference", {1, 18, 34, 50}.difference({1})),
    ("comprehension", {v * 7 % 50 for v in range(30)}),
    ("range down", set(range(20, 0, -1))),
    ("from list", set([64, 0, 32, 8, 16, 96])),
    ("copy", a.copy()),
    ("set of set", set(set(range(40, 0, -3)))),
    ("frozenset", frozenset([100, 5, 37, 8, 64, 72])),
    ("frozenset of set", frozenset({17, 1, 9})),
    ("frozen or", frozenset({4, 12, 20}) | {28}),
]
for label, s in cases:
    show(label, s)

# grown one key at a time past each size the table grows at
for n in (5, 6, 21, 22, 85, 86, 300):
    s = set()
    for i in range(n):
        s.add(i * 37 % 101 - 50)
    show("grown %d" % n, s)


def churn(steps):
    s = {1, 2, 3}
    for op, v in steps:
        getattr(s, op)(v)
    return s


# a deleted key's place goes to a later key that passes it
show("remove then add", churn([("remove", 2), ("add", 10)]))
show("add then remove", churn([("add", 10), ("remove", 2)]))
show("re-add", churn([("discard", 2), ("add", 18), ("add", 2)]))
s = set(range(30))
print(sorted(s) == list(s))
for i in range(0, 30, 4):
    s.discard(i)
for i in range(100, 140, 3):
    s.add(i)
show("after discards", s)
s = set(range(1, 50, 2))
s.pop()
s.pop()
s.add(-4)
s.add(64)
show("after pops", s)
s = {5, 13, 21, 29}
print(s.pop(), s.pop(), s)
s = {1, 2, 3}
s |= {9, 17, 25, 33, 41}
show("ior", s)
s = {8, 16, 24}
s ^= {16, 40, 48}
show("ixor", s)
s = {8, 16, 24}
s -= {16}
s.update(range(30, 40))
show("isub update", s)

p, q, r = {30, 2, 14}
print(p, q, r)
print(",".join(str(v) for v in {300, 44, 12, 8}))
print(tuple({64, 1, 32}), [v for v in {77, 13, 45}], *{7, 15, 23})
print(hash((1, 2)), hash((-1,)), hash(()), hash(((1, 2), 3.5)), hash((2**61, -1)))

# displays whose items python3 folds to constants: signed and computed ints
# and tuples of numbers
show("display folded", {-1, -2, -3, -2**62, 1 << 40, 7 * 6, ~5})
show("display pairs", {(0, 1), (1, 0), (0, -1), (-1, 0)})
show("display nested", {(1, (2, 3)), (4, 5), (6, 7), (-1, (-2,))})


def lcg(seed):
    while True:
        seed = (seed * 1103515245 + 12345) % 2**31
        yield seed


# deleted keys' places outlive the entries' room growing, a set emptied and
# filled again, and a set never walked between its changes
g = lcg(7)
for trial in range(40):
    vals = [next(g) % 81 - 40 for _ in range(next(g) % 12 + 1)]
    s = set(vals)
    for v in vals[::next(g) % 3 + 1]:
        s.discard(v)
    s.update(next(g) % 81 - 40 for _ in range(next(g) % 12 + 1))
    show("churn %d" % trial, s)

# set algebra with iterables and with itself: python3's order for each
a = set(range(-20, 40, 3))
for v in list(a)[::4]:
    a.discard(v)
b = {1, 9, 17, 25, 33, 41, -7, 2, 3}
l = [25, 17, 9, 1, 2, 100, -20]
for label, f in [("intersection list", lambda: b.intersection(l)),
                 ("intersection iter", lambda: a.intersection(iter(l), b)),
                 ("symmetric list", lambda: a.symmetric_difference(l)),
                 ("symmetric set", lambda: a.symmetric_difference(b)),
                 ("difference set list", lambda: b.difference(a, l)),
                 ("difference big", lambda: set(range(100)).difference(range(0, 100, 3))),
                 ("copy of walked", lambda: set(a) | set()),
                 ("and self", lambda: a & a),
                 ("or empty", lambda: set(l[:1]) - set(l[:1]) | b)]:
    show(label, f())
for op in ("__ior__", "__iand__", "__isub__", "__ixor__"):
    s = set(b)
    getattr(s, op)(s if op != "__isub__" else set())
    show(op + " self", s)
s = set(b)
s.intersection_update(l)
s.add(1000)
show("intersection_update list", s)

# pop takes from where the last pop left off, keys added since included
s = set()
s.add(5)
s.add(1)
print(s.pop(), [set(range(10, 0, -1)).pop() for _ in range(2)])
s = {5, 6, 7}
print(s.pop(), end=" ")
s.add(4)
s.add(8)
print(s.pop(), s.pop(), s)
todo, seen = {(0, 0)}, set()
while todo:
    p = todo.pop()
    seen.add(p)
    for n in ((p[0] + 1, p[1]), (p[0], p[1] + 1), (p[0] - 1, p[1])):
        if 0 <= n[0] < 4 and 0 <= n[1] < 3 and n not in seen:
            todo.add(n)
    print(p, end=" ")
print()

# pops between adds, in bursts of every size, on two sets taken in turns,
# with keys removed, re-added and discarded between pops
r = 12345
def rnd(n):
    global r
    r = (r * 1103515245 + 12345) % 2147483648
    return r % n
a, b = set(range(0, 200, 3)), {(i, -i) for i in range(40)}
out = []
for step in range(1500):
    s, key = (a, rnd(600)) if step % 3 else (b, (rnd(50), -rnd(50)))
    for _ in range(rnd(90) if step % 97 == 0 else rnd(5)):
        s.add(key if rnd(4) == 0 else (rnd(600) if s is a else (rnd(50), -rnd(50))))
    if rnd(7) == 0:
        s.discard(key)
    if rnd(11) == 0 and s:
        x = s.pop()
        s.add(x)
    if s:
        out.append(s.pop())
print(len(out), out[:30], out[-30:], sorted(a)[:10], len(b))
print(hash(tuple(out)) == hash(tuple(out)), sum(x if isinstance(x, int) else x[0] - x[1] for x in out))
seen, todo, visit = set(), {(0, 0)}, []
while todo:
    p = todo.pop()
    if p in seen:
        continue
    seen.add(p)
    visit.append(p)
    x, y = p
    for q in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1), (x + 2, y + 1)):
        if 0 <= q[0] < 30 and 0 <= q[1] < 30 and q not in seen:
            todo.add(q)
print(len(visit), visit[:20], visit[-20:])
