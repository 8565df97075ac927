# Every method of list, tuple, dict, set, frozenset, range and slice over a
# table of receivers and arguments, each on a fresh copy: the result, the
# receiver afterwards, or the type of the exception raised.
def run(make, name, args):
    recv = make()
    try:
        r = repr(getattr(recv, name)(*args))
    except Exception as e:
        r = '!' + type(e).__name__
    print(type(recv).__name__, repr(make()), name, repr(args)[1:-1], r, repr(recv))

lists = [lambda: [], lambda: [3, 1, 2], lambda: ['b', 'a', 'c', 'a'], lambda: [1, 1.0, True]]
list_calls = {
    'append': [(4,)], 'clear': [()], 'copy': [()], 'count': [(1,), ('a',), (9,)],
    'extend': [([7, 8],), ((),), ('xy',), (range(2),), (5,)],
    'index': [(1,), ('a', 2), (2, 0, 1), (9,), (1, -2)], 'insert': [(0, 'x'), (-1, 'y'), (99, 'z'), (-99, 'w')],
    'pop': [(), (0,), (-1,), (99,)], 'remove': [(1,), ('a',), (99,)], 'reverse': [()],
    'sort': [(), ((),), ],
}
for make in lists:
    for name in sorted(list_calls):
        for args in list_calls[name]:
            run(make, name, args)
for kw in ({}, {'reverse': True}, {'key': str}, {'key': lambda v: -v, 'reverse': True}):
    for data in ([3, 1, 2], [], [2, 1, 2, 1], ['b', 'A', 'a']):
        d = list(data)
        try:
            d.sort(**kw)
            print('sort', data, sorted(kw), d, sorted(data, **kw))
        except Exception as e:
            print('sort', data, sorted(kw), type(e).__name__)
# a stable sort keeps equal keys in their order
pairs = [(1, 'b'), (0, 'a'), (1, 'a'), (0, 'c')]
print(sorted(pairs, key=lambda p: p[0]), sorted(pairs, key=lambda p: p[0], reverse=True))
try:
    [1, 'a'].sort()
except TypeError:
    print('mixed sort TypeError')

for make in (lambda: (), lambda: (1, 2, 1), lambda: ('a', (1,), 'a')):
    for name, calls in (('count', [(1,), ('a',)]), ('index', [(1,), ('a', 1), (2, 0, 1), (9,)])):
        for args in calls:
            run(make, name, args)

dicts = [lambda: {}, lambda: {'a': 1, 'b': 2}, lambda: {1: 'x', (2, 3): None}]
dict_calls = {
    'clear': [()], 'copy': [()], 'get': [('a',), ('z', 0), (1,)], 'items': [()], 'keys': [()], 'values': [()],
    'pop': [('a',), ('z',), ('z', 'd'), (1, 'd')], 'popitem': [()], 'setdefault': [('a',), ('n',), ('n', 5)],
    'update': [({'a': 9},), ([('c', 3)],), ((),), ([1],), ({'b': 0}.items(),)],
}
for make in dicts:
    for name in sorted(dict_calls):
        for args in dict_calls[name]:
            run(make, name, args)
print(dict.fromkeys('abc'), dict.fromkeys([1, 2], 0), dict.fromkeys(()))
d = {'a': 1}
d.update({'b': 2}, c=3)
d.update(a=0)
print(d, dict(d, e=5), dict([('x', 1)], y=2), dict(zip('ab', 'cd')), dict(a=1) == {'a': 1})
for bad in ("dict([1])", "dict([(1, 2, 3)])", "{}['x']", "{[]: 1}", "dict(1)", "{1: 2}.keys()[0]"):
    try:
        print(bad, eval(bad))
    except Exception as e:
        print(bad, type(e).__name__)
d = {'a': 1, 'b': 2, 'c': 3}
k, v, it = d.keys(), d.values(), d.items()
print(sorted(k & {'a', 'z'}), sorted(k | {'z'}), sorted(k - {'a'}), sorted(k ^ {'a', 'z'}), 'a' in k, 1 in v, ('a', 1) in it, ('a', 2) in it)
print(len(k), list(reversed(d)) if hasattr(d, '__reversed__') else list(reversed(list(d))), d == dict(d), d != {})
d['d'] = 4
del d['a']
print(list(k), list(v), list(it))

# keys and items views against sets and views: sizes and membership decide,
# an item is found by its key, and & keeps the items of the smaller side, so
# an item whose value has no hash is compared and looked for, never hashed
lv, fv = {'a': 1, 'c': [3], 1: 2}, {'a': 1.0, 1.0: 2}
for expr in ("([1], 2) in lv.items()", "5 in lv.items()", "('a',) in lv.items()", "('c', [3]) in lv.items()",
             "fv.items() <= lv.items()", "lv.items() >= fv.items()", "lv.items() > {('a', 1)}", "lv.items() == {('a', 1)}",
             "{'a', 1} == fv.keys()", "{'a', 1, 2} > fv.keys()", "{1: [2]}.items() == {(1, 3)}", "{(1, 3)} == {1: [2]}.items()",
             "{(1, 3)} <= {1: [2]}.items()", "{1: [2]}.items() < {(1, 3)}", "lv.items() & {('a', 1)}", "lv.items() & [('a', 1)]",
             "[('a', 1)] & lv.items()", "lv.items() & {('c', [3])}", "lv.items() - {('a', 1)}", "lv.keys() & 5",
             "sorted(fv.keys() & lv.keys(), key=str)", "list({1.0: 0}.keys() & {1: 0}.keys())",
             "list({1: 0}.keys() & {1.0: 0, 2: 0}.keys())", "list({1} & fv.keys())", "lv.keys() == ['a', 'c', 1]"):
    try:
        print(expr, eval(expr))
    except Exception as e:
        print(expr, type(e).__name__, e)

sets = [lambda: set(), lambda: {1, 2, 3}, lambda: frozenset('ab'), lambda: frozenset()]
set_calls = {
    'add': [(4,), (1,)], 'clear': [()], 'copy': [()], 'discard': [(1,), (9,)], 'pop': [()], 'remove': [(1,), (9,)],
    'difference': [({1},), ([1, 9],), (), ({1}, {2})], 'intersection': [([1, 'a'],), ('ab',), ()],
    'union': [({9},), ([1], 'a'), ()], 'symmetric_difference': [({1, 9},), ('ab',)],
    'isdisjoint': [({9},), ([1],)], 'issubset': [({1, 2, 3, 4},), ([1],), ('ab',)], 'issuperset': [({1},), ((),), ('a',)],
    'difference_update': [({1},), ([2], [3])], 'intersection_update': [({1, 2},), ([9],)],
    'symmetric_difference_update': [({1, 9},)], 'update': [([5],), ('xy', {6})],
}
for make in sets:
    for name in sorted(set_calls):
        for args in set_calls[name]:
            if hasattr(make(), name):
                recv = make()
                try:
                    r = getattr(recv, name)(*args)
                    r = type(r).__name__ + ' ' + repr(sorted(r, key=repr) if isinstance(r, (set, frozenset)) else r)
                except Exception as e:
                    r = '!' + type(e).__name__
                print(type(recv).__name__, sorted(make(), key=repr), name, repr(args)[1:-1], r, sorted(recv, key=repr))
a, b = {1, 2, 3}, frozenset({2, 3, 4})
for x, y in ((a, b), (b, a), (a, a), (set(), b)):
    print(type(x | y).__name__, sorted(x | y), sorted(x & y), sorted(x - y), sorted(x ^ y), x < y, x <= y, x > y, x >= y, x == y)
print({frozenset([1]): 'k'}[frozenset([1])], hash(frozenset()) == hash(frozenset()), {1, 2} == frozenset([1, 2]))
for bad in ("{[]}", "set([[]])", "{1} | [1]", "{1} < [1]", "set().pop()", "frozenset().add"):
    try:
        print(bad, eval(bad))
    except Exception as e:
        print(bad, type(e).__name__)

for r in (range(0), range(5), range(1, 10, 3), range(10, 0, -2), range(-5, 5)):
    print(r, len(r), list(r), r.count(4), r.count('x'), 4 in r, 4.0 in r, r[1:] if len(r) else r, r[::-1], bool(r))
    for v in (4, 1, -5, 99):
        try:
            print(r.index(v))
        except ValueError:
            print(v, 'not in', r)
    print(r.start, r.stop, r.step, r == range(r.start, r.stop, r.step), hash(r) == hash(range(r.start, r.stop, r.step)))
for bad in ("range(1, 2, 0)", "range(5)[5]", "range(1.5)", "range(5)[-6]", "range(5).index(9)"):
    try:
        print(bad, eval(bad))
    except Exception as e:
        print(bad, type(e).__name__)
print(range(10)[-1], range(10)[2:8][1], range(0, 10, 2) == range(0, 9, 2), range(0) == range(5, 5))

for sl in (slice(None), slice(2), slice(1, 8, 2), slice(-3, None), slice(None, None, -1), slice(10, -10, -3)):
    print(sl, sl.start, sl.stop, sl.step, sl.indices(5), sl.indices(0), list(range(7))[sl])
try:
    slice(1, 2, 0).indices(5)
except ValueError:
    print('zero step ValueError')
print(slice(1, 2) == slice(1, 2), slice(1, 2) == slice(1, 3))

m = memoryview(bytearray(b'abcdef'))
print(m.nbytes, m.itemsize, m.format, m.readonly, m.tobytes(), m.hex(), m[1:3].tobytes(), m[-1], list(m[::2]))
m[0] = 65
m[1:3] = b'XY'
print(bytes(m))
r = memoryview(b'xyz')
def store(view, key, value):
    view[key] = value
for args in ((r, 0, 1), (m, 0, 256), (m, slice(0, 2), b'abc'), (m, 9, 0), (m, 0, b'a')):
    try:
        store(*args)
        print('stored', bytes(args[0]))
    except Exception as e:
        print('store', args[1:], type(e).__name__)

# a set (which has no hash) is looked up in a set or frozenset as the
# frozenset of its items: in, __contains__, remove and discard; nowhere else
class SetSub(set):
    pass
for expr in ("{1, 2} in {frozenset({1, 2})}", "set() in {frozenset()}", "SetSub({1}) in frozenset({frozenset({1})})",
             "{frozenset()}.__contains__(set())", "(lambda s: (s.remove({1}), s)[1])({frozenset({1}), 2})",
             "(lambda s: (s.discard({1}), s)[1])({frozenset({1})})", "{frozenset({1})}.remove({2})", "{1} in {frozenset({1}): 0}",
             "{1} in [frozenset({1})]", "[1] in {1}"):
    try:
        print(expr, eval(expr))
    except Exception as e:
        print(expr, type(e).__name__, e)

# searches through a list whose comparison empties it part way: each step
# reads the list as it now is
class Clears:
    def __init__(self, target):
        self.target = target

    def __eq__(self, other):
        self.target.clear()
        return False


for method in ('count', 'index', 'in', 'remove'):
    items = []
    items.extend([Clears(items), 1, 2, Clears(items), 3])
    try:
        r = {'count': lambda: items.count(5), 'index': lambda: items.index(3),
             'in': lambda: 3 in items, 'remove': lambda: items.remove(3)}[method]()
    except ValueError as e:
        r = 'ValueError'
    print(method, r, items)
print([1, 2, 1.0, True].count(1), (1, 'a', 'a').count('a'), [[1]].index([1]), 2.0 in [1, 2], (1, 2).index(2.0))

# copies of whole tables (dict(), copy(), ** and set()) keep the order past
# deleted entries, and a copy of globals holds the text a name had then,
# not what an in-place += makes of it after
d = {i: str(i) for i in range(20)}
del d[3], d[7]
print(dict(d) == d, list(d.copy())[:5], list({**d, 99: 'x'})[-2:], len(dict(d, z=1)), set({1, 'a'}) == {'a', 1})
grown = 'abc'
for _ in range(3):
    grown += 'd'
snap = dict(globals())
grown += 'e'
print(snap['grown'], grown)
# an index past the machine word is simply out of range
for f in [lambda: range(7)[2**64], lambda: range(3)[-2**70]]:
    try:
        print(f())
    except (OverflowError, IndexError) as e:
        print(type(e).__name__, e)
print(range(7)[::2**62], range(10, -5, -3)[::-2**40], range(5)[-2**70:2**70])
# a frozenset's copy is itself; a subclass's is a plain frozenset
fz = frozenset([1, 2])
class FZ(frozenset):
    pass
print(fz.copy() is fz, type(FZ([1]).copy()).__name__, set(fz).copy() is fz)
