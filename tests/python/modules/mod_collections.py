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
