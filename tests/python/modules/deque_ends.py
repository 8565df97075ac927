# deque after many operations at both ends: the items must read the same
# whatever room is kept before the first one (after poplefts, after
# appendlefts, across maxlen overflow at either end).
from collections import deque


def t(label, f):
    try:
        r = f()
    except Exception as e:
        r = type(e).__name__ + ': ' + str(e)
    print(label, '->', repr(r))


def popped(n=100, k=60):
    d = deque(range(n))
    for _ in range(k):
        d.popleft()
    return d


def pushed_left(n=50):
    d = deque([100, 101])
    for i in range(n):
        d.appendleft(i)
    return d


def mixed():
    # alternate ends around one size, so room is made and given back often
    d = deque(range(40))
    for i in range(300):
        if i % 3 == 0:
            d.appendleft(-i)
        else:
            d.popleft()
            d.append(i)
    for _ in range(25):
        d.popleft()
    return d


def do(d, *ops):
    for name, *args in ops:
        getattr(d, name)(*args)
    return d


for make in (popped, pushed_left, mixed, lambda: popped(40, 40), lambda: popped(1000, 999)):
    d = make()
    print(len(d), bool(d), d)
    if d:
        t('ends', lambda: (d[0], d[-1], d[len(d) // 2], d[-len(d)]))
    t('out of range', lambda: d[len(d)])
    t('out of range neg', lambda: d[-len(d) - 1])
    t('rotate 3', lambda: list(do(d.copy(), ('rotate', 3))))
    t('rotate -7', lambda: list(do(d.copy(), ('rotate', -7))))
    t('index', lambda: d.index(d[3]) if len(d) > 3 else d.index(7))
    t('index range', lambda: d.index(d[-1], 1, len(d)) if d else d.index(0, 1))
    t('count', lambda: d.count(d[0]) if d else d.count(0))
    t('in', lambda: (d[-1] in d, -999 in d) if d else 0 in d)
    t('remove', lambda: list(do(d.copy(), ('remove', d[1]))) if len(d) > 1 else d.copy().remove(5))
    t('insert', lambda: list(do(d.copy(), ('insert', 2, 'x'), ('insert', -1, 'y'))))
    t('reverse', lambda: list(do(d.copy(), ('reverse',))))
    t('del', lambda: (lambda q: (q.__delitem__(1), q.__delitem__(-1), list(q))[2])(d.copy()))
    t('set', lambda: (lambda q: (q.__setitem__(0, 's'), q.__setitem__(-1, 'e'), list(q))[2])(d.copy()))
    t('compare', lambda: (d == deque(list(d)), d < deque(list(d) + [0]), d >= deque(list(d)), d == list(d)))
    t('both ends', lambda: list(do(d.copy(), ('appendleft', 'a'), ('append', 'z'), ('extendleft', 'bc'), ('extend', 'yx'))))
    t('pop both', lambda: (lambda q: [q.pop() if i % 2 else q.popleft() for i in range(len(q))] + [len(q), list(q)])(d.copy()))
    t('mul', lambda: list(d * 2)[-3:])
    t('reversed', lambda: list(reversed(d))[:3])
    t('clear', lambda: (lambda q: (q.clear(), q.appendleft(1), q.popleft(), q)[3])(d.copy()))

# maxlen overflow at either end: the far end's items go
for label, ops in (('right', [('extend', range(10))]),
                   ('left', [('extendleft', range(10))]),
                   ('both', [('extend', range(5)), ('appendleft', 'a'), ('appendleft', 'b'), ('append', 'z'), ('popleft',), ('extendleft', 'cd')]),
                   ('after poplefts', [('extend', range(4)), ('popleft',), ('popleft',), ('extend', 'xyz'), ('appendleft', 'q')]),
                   ('rotate full', [('extend', range(4)), ('rotate', 1), ('appendleft', 9), ('rotate', -2), ('append', 8)])):
    t('maxlen ' + label, lambda: do(deque(maxlen=4), *ops))
t('maxlen insert full', lambda: do(deque('abcd', maxlen=4), ('popleft',), ('appendleft', 'n'), ('insert', 0, 'm')))
t('maxlen 1 left', lambda: do(deque(maxlen=1), *[('appendleft', i) for i in range(40)]))
t('maxlen 0 left', lambda: do(deque(maxlen=0), *[('appendleft', i) for i in range(40)]))


# iterating after poplefts: reading methods leave the iteration alone, changes stop it
def walk(d, op):
    seen = []
    for x in d:
        seen.append(x)
        if len(seen) == 2:
            seen.append(op(d))
    return seen


for label, op in (('in', lambda d: d[-1] in d), ('count', lambda d: d.count(d[0])), ('repr', repr), ('eq', lambda d: d == d.copy()),
                  ('index', lambda d: d.index(d[-1])), ('get', lambda d: d[0]), ('set', lambda d: d.__setitem__(2, 'S')),
                  ('popleft', lambda d: d.popleft()), ('appendleft', lambda d: d.appendleft(0)), ('rotate', lambda d: d.rotate(1)),
                  ('reverse', lambda d: d.reverse()), ('remove', lambda d: d.remove(d[-1])), ('insert', lambda d: d.insert(0, 1))):
    t('walk ' + label, lambda: walk(popped(30, 25), op))
    t('walk left ' + label, lambda: walk(pushed_left(4), op))

# a queue drained while it grows, as a breadth-first search uses it
q = deque([0])
seen = {0}
order = []
while q:
    n = q.popleft()
    order.append(n)
    for m in (2 * n + 1, 3 * n + 1):
        if m < 3000 and m not in seen:
            seen.add(m)
            q.append(m)
print(len(order), order[:8], order[-5:], sum(order), len(q), q)

# a deque that holds itself, whatever room it keeps
d = deque([1])
d.append(d)
print(d)
d.popleft()
d.appendleft(5)
print(d, deque([d], maxlen=3))
