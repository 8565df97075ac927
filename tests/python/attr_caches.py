# Attribute and method look-ups stay right when a class or an instance
# changes between two runs of the same instruction (each case runs its look-up
# in a loop, so a remembered answer would show).
class Base:
    kind = 'base'
    def f(self):
        return 'Base.f'
    def g(self):
        return 'Base.g'

class Sub(Base):
    def __init__(self, v):
        self.v = v

def probe(o):
    # the same attribute and method instructions every call
    return (o.kind, o.f(), o.g(), o.v)

o = Sub(1)
log = []
for step in range(9):
    if step == 1:
        Base.kind = 'rebound'                 # a class attribute rebound
    elif step == 2:
        o.f = lambda: 'instance f'            # an instance attribute shadows a method
    elif step == 3:
        del o.f                               # and goes again
    elif step == 4:
        Sub.g = lambda self: 'Sub.g'          # a subclass gains an override
    elif step == 5:
        Base.f = lambda self: 'new Base.f'    # a base class's method rebound
    elif step == 6:
        o.__dict__['kind'] = 'from __dict__'  # the instance's __dict__ changed directly
    elif step == 7:
        o.__dict__.clear()
        o.v = 7
    elif step == 8:
        del Sub.g                             # the override goes: the base's is found again
    log.append(probe(o))
for entry in log:
    print(entry)

# a property defined after instances cached a plain attribute: the data
# descriptor now takes precedence over the instance's __dict__
class P:
    def __init__(self):
        self.x = 1
ps = [P() for _ in range(3)]
print([p.x for p in ps])
P.x = property(lambda self: 'prop')
print([p.x for p in ps])
del P.x
print([p.x for p in ps])

# __class__ changed on a live instance
class A:
    def who(self):
        return 'A'
class B:
    def who(self):
        return 'B'
a = A()
seen = []
for i in range(4):
    if i == 2:
        a.__class__ = B
    seen.append(a.who())
print(seen)

# many classes through one call site, and a class made again under the same name
def area(s):
    return s.area()
shapes = []
for n in range(12):
    cls = type('S%d' % n, (), {'area': (lambda k: lambda self: k * self.side)(n), '__init__': lambda self: setattr(self, 'side', 2)})
    shapes.append(cls())
print([area(s) for s in shapes])
for n in range(3):
    class Again:
        def area(self, n=n):
            return 'again %d' % n
    print(area(Again()))

# a store through a descriptor found on the class, added after stores cached
class Logged:
    def __set__(self, obj, v):
        obj.__dict__['seen'] = v * 10
    def __get__(self, obj, t=None):
        return obj.__dict__.get('seen')
class Holder:
    pass
h = Holder()
out = []
for i in range(4):
    if i == 2:
        Holder.seen = Logged()
    h.seen = i
    out.append(h.seen)
print(out)

# __getattr__ and __setattr__ added to a class after its instances were used
class Late:
    pass
l = Late()
l.a = 1
vals = []
for i in range(4):
    if i == 2:
        Late.__getattr__ = lambda self, name: 'missing ' + name
        Late.__setattr__ = lambda self, name, v: object.__setattr__(self, name, v + 100)
    l.a = i
    vals.append((l.a, getattr(l, 'b', None)))
print(vals)

# module-level names read and written by the same instructions while the
# module's dict changes under them
def use_len():
    return len('abc')
res = []
for i in range(6):
    if i == 1:
        len = lambda s: 'shadowed'
    elif i == 2:
        globals()['len'] = lambda s: 'via globals()'
    elif i == 3:
        del len
    elif i == 4:
        globals().update({'len': lambda s: 'updated'})
    elif i == 5:
        globals().pop('len')
    res.append(use_len())
print(res)
counter = 0
for i in range(5):
    counter = counter + i
    if i == 2:
        del counter
        counter = 100
print(counter)
for i in range(40):  # the module's dict grows and is laid out afresh
    globals()['g%d' % i] = i
    counter += 1
print(counter, use_len(), g39)

# builtins read by the same instructions while the module's dict gains
# their names in other ways: through an object whose __dict__ it is, exec,
# setdefault
class Holder:
    pass
holder = Holder()
holder.__dict__ = globals()
def use_abs_len():
    return abs(-3), len('ab')
res = []
for i in range(6):
    if i == 2:
        holder.abs = lambda x: 'via instance'
    elif i == 3:
        exec("len = lambda s: 'via exec'", globals())
    elif i == 4:
        del abs
        del len
    elif i == 5:
        globals().setdefault('abs', lambda x: 'via setdefault')
    res.append(use_abs_len())
del abs
print(res)

# one code run in many module dicts in turn, some of them with a name of
# their own that shadows a builtin the code reads (dead dicts' room reused)
code = compile("def f():\n    return len('abc'), abs(-2)\nfor i in range(3):\n    out.append(f())", 'm', 'exec')
out = []
for n in range(12):
    g = {'out': out}
    if n % 3 == 1:
        g['len'] = lambda s: 'own len'
    elif n % 3 == 2:
        g['abs'] = lambda x: 'own abs'
    exec(code, g)
    del g
print(out[::3])

# stores the cache lets straight into an instance's __dict__: a new instance,
# a key already there under an equal but other str, deleted keys, and more
# attributes than the class's instances had room for
class Pt:
    pass
def fill(o, n):
    o.x = n
    o.y = n + 1
    o.z = n + 2
res = []
for i in range(6):
    p = Pt()
    if i == 2:
        p.__dict__[''.join(['y'])] = 'other str'
    elif i == 3:
        p.w = 0
        del p.w
    elif i == 4:
        for k in 'abcdefghij':
            setattr(p, k, k)
    fill(p, i)
    res.append((len(p.__dict__), p.x, p.y, p.z, sorted(p.__dict__)[:4]))
print(res)

# attributes of modules read by the same instructions while the module changes
import math, sys
mod = sys.modules[__name__]  # this module: its dict is the globals of the code below
mod.f = lambda: 'first'
res = []
for i in range(7):
    if i == 2:
        mod.f = lambda: 'rebound'
    elif i == 3:
        del mod.f
    elif i == 4:
        mod.g = 0
        mod.f = lambda: 'added again'
    elif i == 5:
        mod.__dict__['f'] = lambda: 'through __dict__'
        math.sqrt = lambda x: 10.0  # a built-in module's attribute replaced
    elif i == 6:
        mod.__dict__.pop('f')
    try:
        res.append((mod.f(), round(math.sqrt(2.0) * math.pi, 6)))
    except AttributeError as e:
        res.append(str(e))
print(res)

# a class's plain value replaced again and again (a counter on the class):
# reads through instances, subclasses and a name made at run time follow
# it, and a value that is no plain one (a function, a property) takes over
class Counted:
    made = 0
    label = 'a'
    def __init__(self):
        Counted.made += 1
class SubCounted(Counted):
    label = 'own'
class Tag:
    def __repr__(self):
        return 'Tag'
class Getter:
    def __get__(self, obj, cls=None):
        return 'got'
name = ''.join(['ma', 'de'])
res = []
for i in range(13):
    o = SubCounted() if i % 2 else Counted()
    if i == 3:
        Counted.label = 'b'
    elif i == 4:
        SubCounted.label = ('t',)
    elif i == 5:
        SubCounted.label = lambda self: 'method'
    elif i == 6:
        Counted.label = property(lambda self: 'property')
    elif i == 7:
        o.label = 'instance'
    elif i == 8:
        Counted.label = Tag()      # an object: plain while its class is no descriptor
    elif i == 10:
        Counted.label = Getter()   # a descriptor over a plain object
    elif i == 12:
        Counted.label = Tag()
    lab = o.label
    res.append((o.made, getattr(o, name), SubCounted.made, lab() if callable(lab) else lab))
print(res)

# one site that sees objects of several classes in turn: each class's answer
# (a plain attribute, a property, a method, an instance's own function) is
# taken back when its objects come again, and a change of one class shows
class Plain:
    def __init__(self):
        self.v = 'plain'
    def m(self):
        return 'Plain.m'
class WithProp:
    @property
    def v(self):
        return 'prop'
    @v.setter
    def v(self, x):
        self._v = x
    def m(self):
        return 'WithProp.m'
class Slotted:
    __slots__ = ('v', 'm')
    def __init__(self):
        self.v = 'slot'
        self.m = lambda: 'slot m'
def visit(o, i):
    o.v = o.v if i % 3 else o.v
    return (o.v, o.m())
objs = [Plain(), WithProp(), Slotted(), Plain(), WithProp()]
res = []
for i in range(12):
    if i == 6:
        Plain.v = property(lambda self: 'late prop', lambda self, x: None)
    elif i == 9:
        WithProp.m = lambda self: 'new m'
        objs[0].__dict__['m'] = lambda: 'own m'
    res.append(visit(objs[i % len(objs)], i))
print(res)
