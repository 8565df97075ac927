# list, tuple, dict, set, frozenset, range, slice and unpacking.
l = [5, 3, 8, 1]
l.append(9); l.extend([2, 7]); l.insert(0, 0); l.insert(-1, 6); l.insert(100, 10)
print(l, l.pop(), l.pop(0), l.index(8), l.count(3), len(l))
l.remove(3); l.sort(); print(l); l.sort(reverse=True); print(l); l.reverse(); print(l)
words = ['banana', 'Apple', 'cherry', 'date']
print(sorted(words), sorted(words, key=str.lower), sorted(words, key=len, reverse=True), sorted([3, 1, 2]))
pairs = [(1, 'b'), (0, 'z'), (1, 'a'), (0, 'y')]
print(sorted(pairs), sorted(pairs, key=lambda p: p[1]), min(pairs), max(pairs, key=lambda p: p[1]))
m = list(range(10))
m[2:5] = ['a', 'b']; print(m)
m[::2] = [0] * len(m[::2]); print(m)
del m[1]; del m[-2:]; print(m)
del m[::3]; print(m)
# deletions of runs (both directions), steps and empty slices, each from a fresh list
print([[(lambda q: (q.__delitem__(slice(a, b, st)), q)[1])(list(range(6))) for a, b in ((1, 4), (-2, None), (None, 2), (4, 1), (0, 6))]
       for st in (None, -1, 2, -2)])
m[1:1] = [99, 98]; print(m, m * 2, [0] * 3 + [1], m == m[:], m is m[:])
e = []; e[:] = []; e[0:0] = (); print(e, len(e))
n = [[0] * 3 for _ in range(3)]; n[1][2] = 5; print(n)
print([1, 2] < [1, 3], [1, 2] < [1, 2, 0], (1, 'a') < (1, 'b'), [] == [], [1] != [1.0])
t = (1, 2, 3, 2)
print(t, t[1:], t.count(2), t.index(3), t + (4,), t * 2, (1,), tuple([1, 2]), len(t), 2 in t)
d = {'one': 1, 'two': 2}
d['three'] = 3
d.update({'four': 4}, five=5)
print(d, d.get('one'), d.get('none'), d.get('none', -1), 'two' in d, len(d))
print(list(d.keys()), list(d.values()), list(d.items()))
print(d.pop('one'), d.pop('zzz', 'dflt'), d.setdefault('six', 6), d.setdefault('two', 22), d.popitem(), d)
del d['two']
print(d, dict(a=1, b=2), dict([('x', 1), ('y', 2)]), dict(zip('ab', [1, 2])), dict.fromkeys('abc', 0))
e = {}
for w in 'the quick the lazy the dog'.split():
    e[w] = e.get(w, 0) + 1
print(e, sorted(e.items(), key=lambda kv: (-kv[1], kv[0])))
dd = {i: i * i for i in range(5)}
dd2 = dd.copy(); dd2[0] = 'x'
print(dd, dd2, {**dd, 'z': 1}, dd | {9: 9}, dd == dd2, {1: 2} == {1: 2})
keys = d.keys()
d['late'] = 1
print(len(keys), 'late' in keys, sorted(keys))
s = {3, 1, 2}
s.add(4); s.add(1); s.discard(10); s.remove(3)
print(sorted(s), len(s), 2 in s, sorted(s | {9}), sorted(s & {1, 2}), sorted(s - {1}), sorted(s ^ {1, 7}))
print({1, 2} <= {1, 2, 3}, {1, 2} < {1, 2}, {1, 2, 3} >= {3}, {1}.isdisjoint({2}), set() == set(), set('aab') == {'a', 'b'})
fs = frozenset([1, 2, 3])
print(sorted(fs), fs == {1, 2, 3}, len({fs, frozenset([3, 2, 1])}), sorted(fs.union([4])), frozenset())
s2 = set(range(5)); s2 -= {0}; s2 |= {10}; s2 &= {1, 2, 10, 11}; print(sorted(s2))
print(sorted({x % 3 for x in range(10)}), set(), {()}, sorted(set([5, 5, 1])))
r = range(2, 20, 3)
print(r, list(r), len(r), r[2], r[-1], r[1:3], 8 in r, 9 in r, list(range(5, 0, -2)), range(0) == range(5, 5))
print(list(reversed(r)), r.index(11), sum(range(101)), list(range(-3)), range(10)[::-1])
sl = slice(1, 8, 2)
print([0, 1, 2, 3, 4, 5, 6, 7, 8][sl], sl.start, sl.stop, sl.step, sl.indices(5))
a, b, *rest = [1, 2, 3, 4, 5]
*init, last = 'xyz'
first, *mid, end = range(5)
(p, q), r2 = (1, 2), 3
print(a, b, rest, init, last, first, mid, end, p, q, r2)
x = y = [1]
a, b = b, a
print(x is y, a, b, [*range(3), *'ab'], (*[1], 2), {*'ab'} == {'a', 'b'}, {'a': 1, **{'b': 2}})
for i, (k, v) in enumerate({'a': 1, 'b': 2}.items(), 1):
    print(i, k, v)
print(list(zip([1, 2, 3], 'ab')), list(map(lambda v: v * 2, [1, 2])), list(filter(None, [0, 1, '', 'x'])))
print(list(map(pow, [2, 3], [3, 2])), list(enumerate('ab', start=5)), any([]), all([]), any([0, 1]), all([1, 0]))
nested = [1, [2, [3, [4]]]]
nested[1][1].append(nested)
print(nested)
try:
    [1, 2][5]
except IndexError as e:
    print('IndexError', e)
try:
    {}['k']
except KeyError as e:
    print('KeyError', e, repr(e))
try:
    a, b = [1, 2, 3]
except ValueError as e:
    print('ValueError', e)
try:
    hash([])
except TypeError as e:
    print('TypeError', e)
try:
    for k in d:
        d['new' + k] = 1
except RuntimeError as e:
    print('RuntimeError', e)

# which of equal items (1, True, 1.0) a set operation keeps: an intersection
# keeps the smaller set's (the right one's on equal sizes), in place too
print({1} & {True, 'a', 2}, {True, 'a', 5} & {1}, {1} & {True}, {True} & {1}, {1.0, 2} & {True, 2})
print({1} | {True}, {True} | {1}, {1, 2} ^ {True}, {1} - {True}, {1.0} | {1, 7})
s = {1}; s |= {True}; print(s)
s = {1}; s &= {True}; print(s)
s = {1, 5}; s &= {True}; print(s)
s = {True}; s.update([1, 1.0]); print(s)
s = {1}; s.intersection_update({True, 3}); print(s)
print({1, 2}.intersection({True}), {True}.intersection([1, 1.0]), {1}.union([True]), {1}.symmetric_difference({True}))
print(frozenset({1}) & {True}, {1} & frozenset({True}), dict.fromkeys([1, True, 1.0]), {1: 'a', True: 'b'}, {True: 'a', 1: 'b', 1.0: 'c'})

# made-up runs of dict, set and list operations (a fixed recurrence picks them)
ops_state = 77
def pick_op(items):
    global ops_state
    ops_state = (ops_state * 1103515245 + 12345) % 2 ** 31
    return items[(ops_state >> 16) % len(items)]
keys = [0, 1, 2, 'a', 'b', 1.0, True, (1, 2), None, 3, -1, 'ab']
for trial in range(150):
    d = {}
    s = set()
    l = []
    log = []
    for _ in range(30):
        op = pick_op(['set', 'del', 'pop', 'popd', 'setdefault', 'update', 'popitem', 'get', 'in', 'sadd', 'sdiscard', 'sremove', 'lins', 'lpop', 'lremove', 'lindex', 'copy', 'clear', 'ior', 'fromkeys', 'sor', 'sand', 'sxor', 'ssub'])
        k = pick_op(keys)
        try:
            if op == 'set': d[k] = len(log)
            elif op == 'del': del d[k]
            elif op == 'pop': log.append(d.pop(k))
            elif op == 'popd': log.append(d.pop(k, 'dflt'))
            elif op == 'setdefault': log.append(d.setdefault(k, 'sd'))
            elif op == 'update': d.update({k: 'u'}, z=1)
            elif op == 'popitem': log.append(d.popitem())
            elif op == 'get': log.append(d.get(k))
            elif op == 'in': log.append(k in d)
            elif op == 'sadd': s.add(k)
            elif op == 'sdiscard': s.discard(k)
            elif op == 'sremove': s.remove(k)
            elif op == 'spop': log.append(s.pop() in keys)
            elif op == 'lins': l.insert(pick_op([0, -1, 5, -10]), k)
            elif op == 'lpop': log.append(l.pop(pick_op([0, -1, 3])))
            elif op == 'lremove': l.remove(k)
            elif op == 'lindex': log.append(l.index(k))
            elif op == 'copy': d = dict(d); s = set(s); l = list(l)
            elif op == 'clear': pick_op([d, s, l]).clear()
            elif op == 'ior': d |= {k: 'ior'}
            elif op == 'fromkeys': d = dict.fromkeys(list(d) + [k], 0)
            elif op == 'sor': s = s | {k}
            elif op == 'sand': s = s & {k, 1, 'a'}
            elif op == 'sxor': s ^= {k}
            elif op == 'ssub': s -= {k}
        except (KeyError, IndexError, ValueError) as e:
            log.append(type(e).__name__ + ':' + str(e))
    print(trial, d, sorted(s, key=repr), l, log)

# a dict whose keys change during a loop over it, its size staying the
# same, stops the loop when the iterator meets more entries than it had
for n in (5, 9, 20):
    d = {i: i for i in range(n)}
    seen = []
    try:
        for k in d:
            seen.append(k)
            del d[k]
            d[k + 100] = 1
        print(n, 'ended')
    except RuntimeError as e:
        print(n, e)

# lists of ranges, at both ends of the small ints and past them
print(list(range(5)), list(range(10, 0, -3)), list(range(0)), list(range(5, 5)), list(range(2**62 - 3, 2**62 + 2)),
      list(range(-2**62 - 2, -2**62 + 3, 2)))
l = [9]
l.extend(range(3))
l += range(4, 7)
print(l, [*range(3), *range(2)])
for r in [range(-2**63, 2**63 - 1), range(0, 2**40)]:
    try:
        print(len(list(r)))
    except (OverflowError, MemoryError) as e:
        print(type(e).__name__)

# empty slices of empty lists and tuples, walked backwards or from before the start
print(list(range(3, -1, -3))[-9:8:-2], [][::-1], ()[::-1], [][5:1], [][-3:], [1, 2][::-1], (1, 2, 3)[::-2])
