# Look-ups on a class itself (Cls.value, cls.__name__, Base.method(self),
# Cls.factory()), o.__class__ and super().method() stay right when classes
# change between two runs of the same instruction: each probe runs the same
# instructions every step, so a remembered answer that went stale would show.

class Base:
    count = 0
    label = 'base'
    def f(self):
        return 'Base.f'
    def __init__(self):
        self.v = 1
    @classmethod
    def make(cls):
        return cls.__name__ + '.make'
    @staticmethod
    def helper(x):
        return 'helper %s' % x

class Mid(Base):
    def f(self):
        return 'Mid.f>' + super().f()
    def __init__(self):
        super().__init__()
        self.w = 2

class Leaf(Mid):
    def f(self):
        return 'Leaf.f>' + super().f()

def probe(cls, o):
    # the same instructions each call: on the class, through it, on the object
    return (cls.count, cls.label, cls.__name__, Base.f(o), cls.make(), cls.helper(1),
            o.__class__.__name__, o.f())

o = Leaf()
log = []
for step in range(12):
    if step == 1:
        Base.count += 1                        # a plain value replaced in place
    elif step == 2:
        Mid.label = 'mid'                      # a subclass's value now hides the base's
    elif step == 3:
        Leaf.__name__ = 'Renamed'              # the name a class gives
    elif step == 4:
        Base.f = lambda self: 'new Base.f'     # the function the base holds
    elif step == 5:
        Base.make = classmethod(lambda cls: 'new make of ' + cls.__name__)
    elif step == 6:
        Base.helper = staticmethod(lambda x: 'new helper %s' % x)
    elif step == 7:
        Mid.f = lambda self: 'Mid.f replaced'  # super().f() from Leaf finds the new one
    elif step == 8:
        del Mid.label
    elif step == 9:
        o.__class__ = Mid                      # the object's class, and so what super() walks
    elif step == 10:
        Base.count = 'text'
    elif step == 11:
        del Mid.f                              # super() from Leaf now reaches Base's
        o.__class__ = Leaf
    log.append(probe(Leaf, o))
for entry in log:
    print(entry)

# one instruction that sees several classes, then objects of them
def names(items):
    return [(x.__name__, x.count) for x in items]
classes = [Base, Mid, Leaf, Base]
print(names(classes), names(classes))
print([type(x).__name__ for x in (Base(), Mid(), 1, 'a', [], Leaf)])
print([x.__class__ for x in (1, 2.5, None, True, (), Base)])

# a class that says its own __class__ (a property, then a plain value); a
# metaclass's
class Liar:
    @property
    def __class__(self):
        return int
class Plain:
    pass
def class_of(x):
    return x.__class__
print([class_of(x) for x in (Plain(), Liar(), Plain())])
p = Plain()
seen = []
for step in range(3):
    seen.append(class_of(p))
    if step == 1:
        p.__class__ = Liar  # whose own __class__ now answers
print(seen)

class Meta(type):
    @property
    def shown(cls):
        return 'meta ' + cls.__name__
    def hello(cls):
        return 'Meta.hello ' + cls.__name__
class WithMeta(metaclass=Meta):
    shown = 'class value'
    def hello(self):
        return 'instance hello'
def meta_probe():
    return (WithMeta.shown, WithMeta.hello(WithMeta()), WithMeta.__name__, type(WithMeta).__name__)
print(meta_probe(), meta_probe())

# super() from one method for objects of several subclasses, and in a
# classmethod, whose super() binds the class
class Root:
    def who(self):
        return 'Root.who ' + type(self).__name__
    @classmethod
    def kind(cls):
        return 'Root.kind ' + cls.__name__
class One(Root):
    def who(self):
        return 'One>' + super().who()
    @classmethod
    def kind(cls):
        return 'One>' + super().kind()
class Two(One):
    pass
class Three(One):
    def who(self):
        return 'Three>' + super().who()
for x in (One(), Two(), Three(), One(), Three()):
    print(x.who(), x.kind(), type(x).kind())

# super().__init__ reaching a built-in's: an exception's and object's
class Err(ValueError):
    def __init__(self, code):
        super().__init__('failed with %d' % code)
        self.code = code
class Bare:
    def __init__(self):
        super().__init__()
        self.ok = True
errs = [Err(n) for n in range(3)]
print([(str(e), e.code, e.args) for e in errs], [Bare().ok for _ in range(3)])

# misses: a name no class along the way has, and super() past the last one
class Holder:
    def go(self):
        return super().go()
for attempt in range(2):
    try:
        Holder.missing
    except AttributeError as e:
        print('AttributeError:', e)
    try:
        Holder().go()
    except AttributeError as e:
        print('AttributeError:', e)

# super() refused: its object not an instance of the class (after the same
# instruction ran for one that is), no first argument, the first one deleted
class Checked(Root):
    def who(self):
        return 'Checked>' + super().who()
    def gone(self):
        del self
        return super().who()
    @staticmethod
    def alone():
        return super().who()
for obj in (Checked(), 5, Checked(), Root()):
    try:
        print(Checked.who(obj))
    except TypeError as e:
        print('TypeError:', e)
for call in (Checked().gone, Checked.alone):
    try:
        call()
    except RuntimeError as e:
        print('RuntimeError:', e)

# static and class methods called through instances: the function, with
# the instance's class for a classmethod, until the instance or the class
# says otherwise
class Tool:
    @staticmethod
    def helper(x):
        return 'helper %s' % x
    @classmethod
    def kind(cls, x):
        return '%s.kind %s' % (cls.__name__, x)
class Drill(Tool):
    pass
def use(t, x):
    return (t.helper(x), t.kind(x))
tools = [Tool(), Drill(), Tool()]
out = []
for step in range(5):
    if step == 1:
        tools[0].helper = lambda x: 'own helper %s' % x  # the instance's own
    elif step == 2:
        del tools[0].helper
        Tool.helper = staticmethod(lambda x: 'new helper %s' % x)
    elif step == 3:
        Drill.kind = staticmethod(lambda x: 'static now %s' % x)
    elif step == 4:
        Tool.kind = lambda self, x: 'plain %s' % x
    out.append([use(t, step) for t in tools])
for entry in out:
    print(entry)
