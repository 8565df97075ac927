# namedtuple's records as their __new__ binds them (by place, by name,
# defaults, and each way of getting it wrong), and OrderedDict's
# move_to_end and popitem at either end, with their argument errors.
from collections import OrderedDict, namedtuple


def t(label, f):
    try:
        r = f()
    except Exception as e:
        r = type(e).__name__ + ': ' + str(e)
    print(label, '->', repr(r))


P = namedtuple('P', 'x y z', defaults=[9])
E = namedtuple('E', '')
T = namedtuple('T', 'a b c')
for label, f in (('place', lambda: P(1, 2, 3)), ('default', lambda: P(1, 2)), ('names', lambda: P(z=1, y=2, x=0)),
                 ('mixed', lambda: P(1, y=2)), ('spread', lambda: P(*[1, 2], **{'z': 5})),
                 ('too few', lambda: P(1)), ('none', lambda: P()), ('too many', lambda: P(1, 2, 3, 4)),
                 ('unknown name', lambda: P(1, 2, w=3)), ('twice', lambda: P(1, 2, x=3)),
                 ('empty', lambda: E()), ('empty given one', lambda: E(1)), ('missing two', lambda: T(1)),
                 ('missing by name', lambda: T(c=1)), ('through __new__', lambda: P.__new__(P, 1, 2)),
                 ('not a subtype', lambda: P.__new__(int, 1, 2))):
    t(label, f)


class S(P):
    def __new__(cls, *a):
        return super().__new__(cls, *a)

    def total(self):
        return self.x + self.y + self.z


t('subclass', lambda: (S(1, 2), S(1, 2).total(), type(S(1, 2)._replace(x=3)).__name__, S(1, 2) == (1, 2, 9)))
t('hash and keys', lambda: {P(1, 2): 'a', (1, 2, 9): 'b'})
R = namedtuple('R', 'a b')


class RS(R):
    pass


for label, f in (('replace positional', lambda: R(1, 2)._replace(1)), ('replace subclass positional', lambda: RS(1, 2)._replace(1, 2)),
                 ('replace unknown', lambda: RS(1, 2)._replace(c=1, d=2)), ('replace subclass', lambda: RS(1, 2)._replace(b=[1])),
                 ('replace spread', lambda: R(1, 2)._replace(**{'b': 7})), ('replace through class', lambda: R._replace(R(1, 2), a=5)),
                 ('repr', lambda: (repr(RS(1, 'x')), str(R('a', 1.5)), R(1, R(2, 3)), R.__repr__(RS(1, 2)))),
                 ('asdict', lambda: (RS(1, 2)._asdict(), E()._asdict(), R._asdict(R(3, [4])))),
                 ('repr of a list holding it', lambda: (lambda l: (l.append(R(l, 0)), repr(l))[1])([]))):
    t(label, f)

o = OrderedDict((k, i) for i, k in enumerate('abcdef'))
t('to end', lambda: (o.move_to_end('b'), list(o))[1])
t('to start', lambda: (o.move_to_end('e', last=False), list(o))[1])
t('to start by names', lambda: (o.move_to_end(key='c', last=0), list(o.items()))[1])
t('missing key', lambda: o.move_to_end('z'))
t('no key', lambda: o.move_to_end())
t('too many', lambda: o.move_to_end('a', False, 3))
t('popitem', lambda: (o.popitem(), o.popitem(last=False), o.popitem(False), o))
t('popitem args', lambda: o.popitem(1, 2))
t('popitem keyword', lambda: o.popitem(lst=1))
t('popitem empty', lambda: OrderedDict().popitem(last=False))
t('through the class', lambda: OrderedDict.popitem(OrderedDict(q=1)))
t('on no dict', lambda: OrderedDict.move_to_end(5, 'a'))
t('on no dict', lambda: OrderedDict.popitem([1]))
o = OrderedDict(a=1, b=2, c=3)
for label, f in (('popitem key=', lambda: o.popitem(key=1)), ('popitem last twice', lambda: o.popitem(True, last=1)),
                 ('popitem two keywords', lambda: o.popitem(last=1, x=2)), ('key twice', lambda: o.move_to_end('a', last=1, key=2)),
                 ('by names', lambda: (o.move_to_end(last=1, key='a'), list(o))), ('key only', lambda: (o.move_to_end(key='b'), list(o))),
                 ('last twice', lambda: o.move_to_end('a', 0, last=1))):
    t(label, f)


class Sub(OrderedDict):
    pass


s = Sub(x=1, y=2, w=0)
t('subclass', lambda: (s.move_to_end('x'), s.popitem(last=False), s, Sub()))
# popping from the front after many changes: the taken-out entries before
# the first live one are skipped, whatever their number
lru = OrderedDict()
for i in range(3000):
    k = (i * 7) % 61
    if k in lru:
        lru.move_to_end(k)
    else:
        lru[k] = i
        if len(lru) > 20:
            lru.popitem(last=False)
print(list(lru.items())[:5], len(lru))
o2 = OrderedDict.fromkeys(range(100))
for i in range(90):
    o2.popitem(last=i % 2 == 0)
print(list(o2))

# a deque subclass: its own attributes and methods, its class kept by copies,
# + and *, and a __len__ of its own deciding truth
from collections import deque


class Ring(deque):
    def __init__(self, items=(), maxlen=None, label='r'):
        super().__init__(items, maxlen)
        self.label = label

    def total(self):
        return sum(self)


class Empty(deque):
    def __len__(self):
        return 0


r = Ring([1, 2, 3], 4, label='x')
r.extra = 5
r.append(4)
r.append(5)
print(r, r.label, r.extra, r.total(), r[0], len(r), isinstance(r, deque))
for label, f in (('copy', lambda: (r.copy(), type(r.copy()).__name__)), ('add', lambda: (r + deque([9]), type(r + deque([9])).__name__)),
                 ('mul', lambda: type(r * 2).__name__), ('eq', lambda: (r == deque([2, 3, 4, 5]), r == Ring([2, 3, 4, 5]))),
                 ('truth', lambda: (bool(Empty([1])), len(Empty([1])), list(Empty([1, 2])))), ('hash', lambda: hash(r)),
                 ('no __dict__ on deque', lambda: hasattr(deque(), '__dict__')), ('not a base twice', lambda: type('B', (deque, list), {}))):
    t(label, f)
