# Instance attributes read and stored again and again through the same
# instructions while the instances, their classes and their __dict__ change
# under them: what a load or store remembered about where an attribute sits
# must never outlive the change.


def attempt(f):
    try:
        return f()
    except Exception as e:
        return '%s: %s' % (type(e).__name__, e)


class P:
    def __init__(self, x, y):
        self.x = x
        self.y = y


def xs(objs):
    return [attempt(lambda: o.x) for o in objs]


def put(objs, v):
    for o in objs:
        o.x = v


# Deleted on one instance among many; stored again it comes after y.
ps = [P(i, -i) for i in range(6)]
print(xs(ps))
del ps[2].x
print(xs(ps), attempt(lambda: ps[2].y))
put(ps[:2], 'a')
ps[2].x = 'back'
print(xs(ps), list(vars(ps[2])), list(vars(ps[3])))
print(attempt(lambda: delattr(ps[2], 'x')), attempt(lambda: delattr(ps[2], 'x')))

# Attributes stored in other orders, some only sometimes, and more of them
# than a small instance keeps at hand.
class Q:
    pass


qs = []
for i in range(12):
    q = Q()
    if i % 3 == 0:
        q.b = i
    q.a = i * 2
    if i % 4 == 1:
        q.opt = 'opt%d' % i
    if i % 5 == 4:
        for k in range(20):
            setattr(q, 'n' + str(k), k * i)
    q.c = -i
    qs.append(q)
for q in qs:
    print(sorted(vars(q).items()) == sorted(q.__dict__.items()), list(vars(q)), q.a, q.c,
          attempt(lambda: q.b), attempt(lambda: q.opt), getattr(q, 'n' + '9', None))

class Wide:
    pass


ws = []
for i in range(4):
    w = Wide()
    for k in range(18):
        setattr(w, 'a%d' % k, k * i)
    ws.append(w)
    w.a3 = -1
print([sum(getattr(w, 'a%d' % k) for k in range(18)) for w in ws], [list(vars(w))[-3:] for w in ws])

# A property (and a data descriptor without __get__) added to the class
# later takes the name from the instances' own values.
ps = [P(i, i) for i in range(4)]
print(xs(ps))
P.x = property(lambda self: 'prop%d' % self.y)
print(xs(ps), attempt(lambda: put(ps, 1)).split(':')[0])  # its text differs between versions
P.x = P.x.setter(lambda self, v: setattr(self, 'y', v * 10))
put(ps, 3)
print(xs(ps), [p.y for p in ps], [sorted(vars(p)) for p in ps])
del P.x
print(xs(ps))


class NoGet:
    def __set__(self, obj, v):
        obj.__dict__['x'] = ('set', v)


P.x = NoGet()
put(ps, 5)
print(xs(ps))
del P.x
print(xs(ps))

# A new __dict__ for an instance, then the old one changed behind it;
# vars() and the attributes stay one and the same.
ps = [P(i, i) for i in range(3)]
old = vars(ps[1])
ps[1].__dict__ = {'x': 'new dict'}
old['x'] = 'stale'
put(ps[2:], 'stored')
print(xs(ps), attempt(lambda: ps[1].y), old)
d = vars(ps[0])
d['x'] = 'via vars'
ps[0].z = 'z'
print(xs(ps), sorted(d), ps[0].__dict__ is d)

# One site sees instances of several classes, a subclass with a data
# descriptor for a name its base stores, and a class with __slots__.
class Desc:
    def __get__(self, obj, owner):
        return 'desc' if obj is not None else self

    def __set__(self, obj, v):
        obj.__dict__['seen'] = v


class PSub(P):
    y = Desc()


class R:
    def __init__(self, v):
        self.y = v
        self.x = v


class S:
    __slots__ = ('x', 'y')

    def __init__(self, v):
        self.x = v
        self.y = v


mixed = [P(1, 2), PSub(3, 4), R(5), S(6), P(7, 8), PSub(9, 10), R(11), S(12)]
for o in mixed:
    o.x = o.x * 2
    o.y = 100
print([(type(o).__name__, o.x, o.y) for o in mixed],
      [vars(o) for o in mixed if not isinstance(o, S)], attempt(lambda: setattr(S(1), 'z', 0)))

# A change of class keeps the attributes, whichever order each class
# kept its own in.
a, b = P(1, 2), R(3)
a.__class__ = R
b.__class__ = P
print(vars(a), vars(b), a.x, a.y, b.x, b.y, type(a).__name__)
a.z = 'z'
print(vars(a), [R(0).y for _ in range(2)])

# An instance's own attribute named as a method of its class, made after
# the method calls through the same site ran.
class K:
    def __init__(self):
        self.g = 1

    def f(self):
        return 'method'


warm = K()
warm.h = 2  # room for two attributes in the instances made after it
ks = [K() for _ in range(5)]


def call_all():
    return [attempt(lambda: k.f()) for k in ks]


print(call_all())
ks[3].f = lambda: 'own'
print(call_all())
del ks[3].f
ks[1].__dict__['f'] = lambda: 'dict'
print(call_all())
k5 = K()
k5.f = lambda: 'own again'
ks.append(k5)
print(call_all(), call_all())


# A class's plain value read through its instances, while the class value
# is replaced, shadowed by an instance's own (inline or in a __dict__),
# overridden by a subclass, turned into a method or a property, deleted.
class Def:
    colour = 'class'

    def __init__(self, i):
        self.i = i


class SubDef(Def):
    pass


warm = Def(-1)
warm.more = 0  # room for two attributes in the instances made after it
ds = [Def(i) for i in range(4)] + [SubDef(9)]


def colours():
    return [attempt(lambda: o.colour) for o in ds]


print(colours())
Def.colour = 'replaced'
print(colours())
ds[1].colour = 'own inline'
vars(ds[2])['colour'] = 'own dict'
print(colours())
SubDef.colour = 'sub'
Def.colour = 99
print(colours())
del ds[1].colour
ds[2].__dict__.clear()
print(colours())
Def.colour = lambda self: 'method %d' % getattr(self, 'i', -1)
print([c if isinstance(c, str) else c() for c in colours()])
Def.colour = property(lambda self: 'property %d' % getattr(self, 'i', -1))
print(colours())
del Def.colour
print(colours())
del SubDef.colour
print(colours())


class Plain:
    colour = 'plain'


es = [Plain() for _ in range(4)]
vars(es[1])['colour'] = 'own dict'
es[3].other = 1
print([o.colour for o in es], [o.colour for o in es])


class Hooks:
    def __init__(self):
        self.a = 1

    def __getattr__(self, name):
        return 'missing ' + name

    def __setattr__(self, name, v):
        object.__setattr__(self, name, ('hooked', v))


hs = [Hooks() for _ in range(3)]
hs[1].b = 2
del hs[2].a
print([(h.a, h.b) for h in hs], [vars(h) for h in hs])

# Names not interned: made at run time, equal to the stored ones.
n = ''.join(['x'])
o = P(1, 2)
setattr(o, n, 'runtime')
print(o.x, getattr(o, ''.join(['y'])), hasattr(o, ''.join(['x'])), vars(o))

# Instances whose attributes hold the only references to other objects,
# through many collections, and attributes replaced by new objects.
import gc


class Node:
    def __init__(self, v, nxt):
        self.v = v
        self.nxt = nxt
        self.tag = [v]


head = None
for i in range(3000):
    head = Node(i, head)
    if i % 500 == 0:
        gc.collect()
        head.tag = [i, 'replaced']
total, n, node = 0, 0, head
while node:
    total += node.v + len(node.tag)
    n += 1
    node = node.nxt
print(n, total)
