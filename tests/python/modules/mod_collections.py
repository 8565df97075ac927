# collections: namedtuple, OrderedDict and deque.
from collections import OrderedDict, deque, namedtuple

P = namedtuple('P', 'x y')
p = P(1, y=2)
print(p, p.x, p.y, p[1], p[-1], len(p), list(p), p == (1, 2), p != P(2, 1))
print(p._replace(x=5), p._asdict(), P._fields, 2 in p, p.index(2), p.count(1))
a, b = p
print(a, b, p < P(1, 3), {p: 'v'}[P(1, 2)], isinstance(p, tuple), hash(p) == hash((1, 2)), p + (3,), p[:1])
Q = namedtuple('Q', ['name', 'size'])
print(Q('box', 3), Q(size=4, name='bag'))
for bad in ((1,), (1, 2, 3)):
    try:
        P(*bad)
        print('no error')
    except TypeError:
        print('TypeError', len(bad))
try:
    P(1, 2, z=3)
except TypeError:
    print('TypeError keyword')
o = OrderedDict()
o['b'] = 1
o['a'] = 2
o['c'] = 3
print(o, list(o), o['a'], len(o), isinstance(o, dict))
o.move_to_end('b')
print(list(o.items()))
o.move_to_end('c', last=False)
print(list(o.keys()))
print(o.popitem(), o.popitem(last=False), o, OrderedDict(), OrderedDict([('z', 1), ('y', 2)]))
try:
    OrderedDict().popitem()
except KeyError:
    print('KeyError')
d = deque([1, 2, 3], 3)
d.append(4)
print(d, len(d), d.maxlen)
d.appendleft(0)
print(d, d.pop(), d.popleft(), list(d), bool(deque()), bool(d), 2 in d)
d = deque()
d.extend('abc')
d.rotate(1)
print(d, d[0], d[-1])
d.extendleft('xy')
print(d)
for f in (deque().pop, deque().popleft):
    try:
        f()
    except IndexError as e:
        print('IndexError', e)


# errors and the edges of each type, with python3's texts
import sys
sys.path.insert(0, 'fixtures')
from cases import attempt


def rotated(n):
    d = deque([1, 2, 3, 4, 5])
    d.rotate(n)
    return d


for n in (0, 2, -2, 7, -7):
    attempt('rotate %d' % n, lambda: rotated(n))
for i in (4, -5, 5, -6, 1.0, slice(1, 2)):
    attempt('index %r' % (i,), lambda: deque([1, 2, 3, 4, 5])[i])
attempt('set 5', lambda: deque([1]).__setitem__(5, 0))
for bad in (lambda: rotated(1.5), lambda: deque([1], maxlen=2.5), lambda: deque([1], maxlen=-1)):
    attempt('deque error', bad)
try:
    deque().maxlen = 3
except AttributeError:
    print('maxlen is read-only')
attempt('maxlen 0', lambda: (lambda d: (d.append(1), d.appendleft(2), d.extend([3]), d))(deque(maxlen=0))[3])
a, b = OrderedDict([(1, 2), (3, 4)]), OrderedDict([(3, 4), (1, 2)])
print(a == b, a != b, a == dict(b), dict(a) == b, a | {5: 6}, {0: 1} | a)
R = namedtuple('R', 'a b c', defaults=[1, 2])


class S(R):
    def total(self):
        return self.a + self.b + self.c


print(R(0), R._field_defaults, S(1, 2, 3), S(1, 2, 3).total(), S(1, 2, 3)._replace(a=5), type(S(1)._replace(b=0)).__name__)
attempt('_replace', lambda: R(0)._replace(z=3))
attempt('rename', lambda: namedtuple('T', ['a', 'a', 'def', '_x', '1y'], rename=True)._fields)
for fields in ('a a', 'a def', 'a _b', 'a 1b'):
    attempt('fields %r' % fields, lambda: namedtuple('T', fields))
attempt('defaults', lambda: namedtuple('T', 'a', defaults=[1, 2]))
# _make takes any iterable of exactly the fields, bypassing __new__; fields refuse a change
print(P._make(iter([4, 5])), P._make('ab'), S._make([1, 2, 3]).total(), P._make.__qualname__, P.x.__doc__)
attempt('_make short', lambda: P._make([1]))
for stmt in ('p.x = 3', 'del p.x', 'p.z = 1'):
    attempt(stmt, lambda: exec(stmt))


# a deque changed while iterated over stops the iteration; setting an item does not count
def changed_during(op):
    d = deque([1, 2, 3])
    seen = []
    for x in d:
        seen.append(x)
        if x == 2:
            op(d)
    return seen, d


for label, op in (('append', lambda d: d.append(9)), ('popleft', lambda d: d.popleft()), ('rotate', lambda d: d.rotate(0)),
                  ('clear', lambda d: d.clear()), ('set item', lambda d: d.__setitem__(0, 7))):
    attempt('changed by ' + label, lambda: changed_during(op))
attempt('after the last', lambda: [d.append(0) for d in [deque([1])] for x in d])
attempt('extend by itself', lambda: (lambda d: (d.extend(d), d.extendleft(d), d)[2])(deque([1, 2], 6)))
print(P, R.__doc__, namedtuple('T', 'a', module='mine').__module__, namedtuple('U', 'a')(1))
attempt('name not text', lambda: namedtuple(5, 'a'))
attempt('_replace positional', lambda: R(0)._replace(1))
looped = OrderedDict(a=1)
looped['self'] = looped
print(looped, OrderedDict([('d', deque([looped]))]))

# deque's list-like methods: count, index, insert (refused at maxlen), remove,
# reverse, copy, deletion, concatenation, repetition, comparisons
def t(label, f):
    try: r = f()
    except Exception as e: r = type(e).__name__ + ': ' + str(e)
    print(label, '->', repr(r))
d = deque([3, 1, 4, 1, 5])
t('count', lambda: d.count(1)); t('index', lambda: d.index(1)); t('index start', lambda: d.index(1, 2)); t('index miss', lambda: d.index(9)); t('index range', lambda: d.index(5, 0, 3))
t('index neg', lambda: d.index(4, -3)); t('insert', lambda: (d.insert(1, 'x'), d)[1]); t('insert neg', lambda: (d.insert(-1, 'y'), d)[1]); t('insert big', lambda: (d.insert(100, 'z'), d)[1])
t('remove', lambda: (d.remove(1), d)[1]); t('remove miss', lambda: d.remove(99)); t('reverse', lambda: (d.reverse(), d)[1]); t('copy', lambda: (d.copy(), d.copy() is d, d.copy() == d))
m = deque([1, 2], maxlen=2)
t('insert full', lambda: m.insert(0, 9)); t('copy maxlen', lambda: m.copy()); t('add', lambda: deque([1]) + deque([2])); t('add list', lambda: deque([1]) + [2])
t('iadd', lambda: (lambda q: (q.__iadd__([7, 8]), q)[1])(deque([0]))); t('mul', lambda: deque([1, 2]) * 2); t('rmul', lambda: 3 * deque('a')); t('mul maxlen', lambda: deque([1, 2, 3], maxlen=4) * 2)
t('del', lambda: (lambda q: (q.__delitem__(1), q)[1])(deque('abc'))); t('del neg', lambda: (lambda q: (q.__delitem__(-1), q)[1])(deque('abc'))); t('del out', lambda: (lambda q: q.__delitem__(5))(deque('abc')))
t('reversed', lambda: list(reversed(deque([1, 2, 3])))); t('lt', lambda: deque([1, 2]) < deque([1, 3])); t('ge', lambda: deque([2]) >= deque([1, 9]))
t('eq list', lambda: deque([1]) == [1]); t('in', lambda: 4 in d); t('len', lambda: len(d))
q = deque(); q += 'ab'; q *= 2; print(q)

# fields read the tuple's own items: on wide records too, and whatever
# __getitem__ a subclass defines
W = namedtuple('W', ['f%d' % i for i in range(20)])
w = W(*range(20))
print(w.f0, w.f15, w.f16, w.f19, W._make(range(20, 40)).f17)


class G(P):
    def __getitem__(self, i):
        return 'own'


print(G(3, 4).x, G(3, 4).y, G(3, 4)[0])
