# How special methods are found and called, and what a program may change
# about a class or an object's class after the fact.
import sys

sys.path.insert(0, 'fixtures')
from cases import show

# ---- special methods that are not plain functions ---------------------------
def pair(a, b): return ('pair', a, b)
class Callable:
    def __call__(self, *a): return ('obj', a)
class Getter:
    # an object with __get__ is bound like a function would be
    def __get__(self, inst, owner): return lambda *a: ('got', type(inst).__name__, a)
class Odd:
    __add__ = staticmethod(pair)
    __sub__ = classmethod(lambda cls, o: ('cls', cls.__name__, o))
    __mul__ = Getter()
    __call__ = Callable()
    __getitem__ = staticmethod(lambda k: ('item', k))
    __len__ = staticmethod(lambda: 3)
    __iter__ = staticmethod(lambda: iter('ab'))
    __repr__ = staticmethod(lambda: 'odd!')
    __bool__ = staticmethod(lambda: False)
    __contains__ = classmethod(lambda cls, x: x == 7)
    __neg__ = Callable()
    __hash__ = staticmethod(lambda: 42)
    __enter__ = staticmethod(lambda: 'entered')
    __exit__ = staticmethod(lambda *a: True)
    __getattr__ = staticmethod(lambda n: 'missing ' + n)
    __index__ = staticmethod(lambda: 2)
o = Odd()
def with_odd():
    with Odd() as v:
        raise ValueError(v)
    return 'suppressed'
for label, f in [
        ('staticmethod add', lambda: o + 1), ('classmethod sub', lambda: o - 2),
        ('__get__ mul', lambda: o * 3), ('callable call', lambda: o(1, 2)),
        ('getitem', lambda: o[5]), ('len', lambda: len(o)), ('iter', lambda: list(o)),
        ('repr', lambda: repr(o)), ('bool', lambda: bool(o)), ('contains', lambda: (7 in o, 8 in o)),
        ('neg', lambda: -o), ('hash', lambda: hash(o)), ('with', with_odd),
        ('getattr', lambda: o.colour), ('index', lambda: [10, 20, 30][o]),
        ('radd missing', lambda: 1 + o)]:
    show(label, f)
# an instance attribute never stands for a special method
class Shadow:
    def __init__(self): self.__add__ = lambda other: 'instance'
    def __add__(self, other): return 'class'
show('shadowed add', lambda: Shadow() + 1)
print(callable(staticmethod(pair)), callable(classmethod(pair)), staticmethod(pair)(1, 2))
show('classmethod object call', lambda: classmethod(pair)(1, 2))

# ---- __new__ of a built-in type makes only its own kind ----------------------
class Plain: pass
class L(list): pass
for label, f in [('int.__new__(Plain)', lambda: int.__new__(Plain)),
                 ('list.__new__(Plain)', lambda: list.__new__(Plain)),
                 ('object.__new__(5)', lambda: object.__new__(5)),
                 ('object.__new__()', lambda: object.__new__()),
                 ('list.__new__(L)', lambda: type(list.__new__(L)).__name__),
                 ('Plain.__new__(L)', lambda: object.__new__(L))]:
    show(label, f)

# ---- __class__ assignment ----------------------------------------------------
class L2(list):
    def tag(self): return 'L2'
class D1(dict): pass
class D2(dict):
    def tag(self): return 'D2'
class P2:
    def tag(self): return 'P2'
def reclass(obj, cls):
    obj.__class__ = cls
    return type(obj).__name__, obj.tag() if hasattr(obj, 'tag') else '-'
for label, f in [('list sub to list sub', lambda: reclass(L([1]), L2)),
                 ('dict sub to dict sub', lambda: reclass(D1(a=1), D2)),
                 ('plain to plain', lambda: reclass(Plain(), P2)),
                 ('dict sub to list sub', lambda: reclass(D1(), L2)),
                 ('list sub to plain', lambda: reclass(L(), P2)),
                 ('plain to int', lambda: reclass(Plain(), int)),
                 ('int to bool', lambda: reclass(1, bool)),
                 ('list to list sub', lambda: reclass([], L)),
                 ('to a non-class', lambda: reclass(Plain(), 5))]:
    show(label, f)

# ---- __bases__ assignment ----------------------------------------------------
class A:
    def who(self): return 'A'
class B:
    def who(self): return 'B'
class C(A): pass
class Sub(C): pass
s = Sub()
C.__bases__ = (B,)
print([k.__name__ for k in C.__mro__], [k.__name__ for k in Sub.__mro__], s.who(),
      isinstance(s, B), isinstance(s, A), C.__base__.__name__)
C.__bases__ = (A, B)
print([k.__name__ for k in Sub.__mro__], s.who(), C.__base__.__name__, L.__base__.__name__)
class E1(Exception): pass
class X(A, B): pass
class Y(B, A): pass
class Z(X): pass
for label, f in [('delete', lambda: delattr(C, '__bases__')),
                 ('list', lambda: setattr(C, '__bases__', [A])),
                 ('empty', lambda: setattr(C, '__bases__', ())),
                 ('not a class', lambda: setattr(C, '__bases__', (A, 1))),
                 ('cycle', lambda: setattr(C, '__bases__', (Sub,))),
                 ('duplicate', lambda: setattr(C, '__bases__', (A, A))),
                 ('layout', lambda: setattr(C, '__bases__', (list,))),
                 ('exception layout', lambda: setattr(E1, '__bases__', (A,))),
                 ('built-in', lambda: setattr(int, '__bases__', (A,))),
                 ('inconsistent', lambda: setattr(Z, '__bases__', (X, Y)))]:
    show(label, f)
print([k.__name__ for k in Z.__mro__], [k.__name__ for k in Sub.__mro__])
for bases in [(A, A), (X, Y)]:
    try:
        type('W', bases, {})
    except TypeError as e:
        print('class statement:', e)

# ---- module attributes -------------------------------------------------------
import lazy_attrs
print(lazy_attrs.eager, lazy_attrs.made_x, getattr(lazy_attrs, 'other', 'default'),
      hasattr(lazy_attrs, 'made_y'), hasattr(lazy_attrs, 'other'))
from lazy_attrs import made_z
print(made_z)
show('module getattr error', lambda: lazy_attrs.other)
show('delete missing', lambda: delattr(lazy_attrs, 'other'))
import math
pi = math.pi
del math.pi
show('deleted', lambda: math.pi)
print(hasattr(math, 'pi'), 'pi' in dir(math), 'pi' in math.__dict__)
show('deleted twice', lambda: delattr(math, 'pi'))
math.pi = 3
print(math.pi)
del math.pi
print(hasattr(math, 'pi'), math.tau == 2 * pi)
show('delete never there', lambda: delattr(math, 'nothere'))

# ---- protocol errors ---------------------------------------------------------
class NoIter:
    __iter__ = None
class NoContains:
    __contains__ = None
    def __iter__(self): return iter([1])
class HugeLen:
    def __len__(self): return 2 ** 70
class StrIndex:
    def __index__(self): return 'x'
class BadRepr:
    def __repr__(self): return 5
class OnlyEnter:
    def __enter__(self): return self
class Base2:
    def f(self): return 'Base2'
class Kid2(Base2):
    def f(self): return 'Kid2>' + super(Kid2, self).f()
for label, f in [('iter None', lambda: iter(NoIter())), ('in with iter None', lambda: 1 in NoIter()),
                 ('contains None', lambda: 1 in NoContains()), ('in an int', lambda: 1 in 5),
                 ('len too big', lambda: len(HugeLen())), ('index non-int', lambda: range(StrIndex())),
                 ('str of bad repr', lambda: str(BadRepr())), ('repr of bad repr', lambda: repr(BadRepr())),
                 ('with no __exit__', lambda: exec('with OnlyEnter(): pass', globals())),
                 ('with neither', lambda: exec('with 5: pass')),
                 ('super two-arg', lambda: Kid2().f()),
                 ('super unrelated obj', lambda: super(Kid2, 5)),
                 ('super class obj', lambda: super(Kid2, Kid2).f(Kid2()))]:
    show(label, f)

# what a class's __str__ and __repr__ give comes back as it is, a str subclass's too
class Tagged(str):
    pass
class Shows:
    def __str__(self): return Tagged('s')
    def __repr__(self): return Tagged('r')
print([(type(x).__name__, x) for x in (str(Shows()), repr(Shows()), format(Shows()))], [Shows()],
      '%s %r' % (Shows(), Shows()))

# ---- calls, unpacking and generators -----------------------------------------
def takes_kw(**k): return sorted(k.items())
def gen(): yield 1
for label, src in [('keyword given twice', 'takes_kw(**{"a": 1}, a=2)'),
                   ('keyword twice in two mappings', 'takes_kw(**{"a": 1}, **{"a": 2})'),
                   ('keyword after mapping', 'print(takes_kw(**{"a": 1}, b=2))'),
                   ('not a mapping', 'print(**5)'),
                   ('unpack an int', 'a, b = 5'), ('starred unpack of None', 'a, *b = None'),
                   ('yield in a list comprehension', 'def f():\n    return [(yield i) for i in range(2)]'),
                   ('yield in a generator expression', 'def f():\n    return list((yield i) for i in range(2))'),
                   ('throw a non-exception', 'next(g := gen()); g.throw(5)')]:
    try:
        exec(src, globals())
    except SyntaxError as e:
        print(label, 'SyntaxError', e.args[0])
    except Exception as e:
        print(label, type(e).__name__, e)

# ---- __slots__ -----------------------------------------------------------------
class Slotted:
    __slots__ = ('a', 'b')
    shared = 1
class MoreSlots(Slotted):
    __slots__ = 'c'
class Unslotted(Slotted): pass
class SlotsWithDict:
    __slots__ = ('a', '__dict__')
class SlottedList(list):
    __slots__ = ()
class SlottedError(Exception):
    __slots__ = ()
def slot_store(obj, name):
    setattr(obj, name, 1)
    return getattr(obj, name)
sl = Slotted()
sl.a = 5
for label, f in [('slot', lambda: slot_store(Slotted(), 'b')), ('not a slot', lambda: slot_store(Slotted(), 'z')),
                 ('class variable', lambda: slot_store(Slotted(), 'shared')),
                 ('unset slot', lambda: Slotted().b), ('__dict__', lambda: sl.__dict__),
                 ('vars', lambda: vars(sl)), ('inherited slot', lambda: slot_store(MoreSlots(), 'a')),
                 ('own slot', lambda: slot_store(MoreSlots(), 'c')),
                 ('not a slot of either', lambda: slot_store(MoreSlots(), 'z')),
                 ('subclass without slots', lambda: slot_store(Unslotted(), 'z')),
                 ('__dict__ in slots', lambda: slot_store(SlotsWithDict(), 'z')),
                 ('list subclass', lambda: slot_store(SlottedList(), 'z')),
                 ('exception keeps its dict', lambda: slot_store(SlottedError(), 'z')),
                 ('non-str slot', lambda: type('Bad', (), {'__slots__': (1,)})),
                 ('slot and class variable', lambda: type('Bad', (), {'__slots__': ('x',), 'x': 1})),
                 ('reclass slotted', lambda: reclass(Unslotted(), Slotted))]:
    show(label, f)
print(hasattr(sl, '__dict__'), sl.a)
del sl.a
show('deleted slot', lambda: sl.a)

# ---- tracebacks ------------------------------------------------------------------
def entries(e):
    out, tb = [], e.__traceback__
    while tb is not None:
        out.append((tb.tb_lineno, tb.tb_frame.f_code.co_name, tb.tb_frame.f_code.co_filename[-17:]))
        tb = tb.tb_next
    return out
def fails(): raise ValueError('deep')
def calls(): fails()
def reraises():
    try:
        calls()
    except ValueError:
        raise
def fresh_start():
    try:
        calls()
    except ValueError as e:
        raise e.with_traceback(None)
for f in (calls, reraises, fresh_start):
    try:
        f()
    except ValueError as e:
        print(f.__name__, entries(e), type(e.__traceback__).__name__)
        kept = e.__traceback__
print(ValueError().__traceback__)
try:
    raise KeyError('k')
except KeyError as e:
    e.__traceback__ = None
    print(e.__traceback__, entries(e.with_traceback(kept)))
    show('not a traceback', lambda: setattr(e, '__traceback__', 5))

# ---- metaclasses -----------------------------------------------------------------
class Meta(type):
    def __new__(mcls, name, bases, ns, **kw):
        ns['made_by'] = mcls.__name__
        return super().__new__(mcls, name, bases, ns)
    def __init__(cls, name, bases, ns, **kw):
        super().__init__(name, bases, ns)
        cls.options = kw
    def __call__(cls, *args):
        print('metaclass call', cls.__name__, args)
        return super().__call__(*args)
    @classmethod
    def __prepare__(mcls, name, bases, **kw):
        return {'prepared': name}
class Made(metaclass=Meta, flag=1):
    def __init__(self, x): self.x = x
class MadeToo(Made): pass
class OtherMeta(type): pass
class Unrelated(metaclass=OtherMeta): pass
print(Made.made_by, Made.options, Made.prepared, Made(3).x, type(MadeToo).__name__, MadeToo.prepared, MadeToo(4).x)
for label, f in [('metaclass conflict', lambda: type('Mixed', (Made, Unrelated), {})),
                 ('conflict in a class statement', lambda: exec('class Mixed(Made, Unrelated): pass', globals())),
                 ('a base that is no class', lambda: type('Odd', (1,), {})),
                 ('type.__call__ of a non-class', lambda: type.__call__(5))]:
    show(label, f)

# ---- more special methods ----------------------------------------------------------
import math
class Rounds:
    def __floor__(self): return 'floor'
    def __ceil__(self): return 'ceil'
    def __trunc__(self): return 'trunc'
class NotReversible:
    __reversed__ = None
    def __len__(self): return 1
    def __getitem__(self, i): return i
class Generic:
    def __class_getitem__(cls, item): return (cls.__name__, item)
class Custom:
    def __eq__(self, other): return 'same'
print(math.floor(Rounds()), math.ceil(Rounds()), math.trunc(Rounds()), Generic[int])
print(object().__ne__(object()), Custom().__ne__(1), Custom() != 1, [].__ne__(()))
show('reversed with __reversed__ None', lambda: reversed(NotReversible()))

# ---- descriptors and class creation ------------------------------------------------
class SetOnly:
    def __set__(self, inst, value): print('SetOnly.__set__', value)
class FailingGetter:
    @property
    def v(self): raise AttributeError('from the getter')
    def __getattr__(self, name): return 'fallback ' + name
class Holder:
    y = SetOnly()
h = Holder()
h.y = 1
print(type(h.y).__name__)
h.__dict__['y'] = 'own'
print(h.y, FailingGetter().v)
class RefusesName:
    def __set_name__(self, owner, name): raise ValueError('refused')
try:
    class Owner:
        attr = RefusesName()
except RuntimeError as e:
    print(e, '|', type(e.__cause__).__name__, e.__cause__)

# ---- with statements and compile-time checks ----------------------------------------
class SeesTraceback:
    def __enter__(self): return self
    def __exit__(self, kind, value, tb):
        print(kind.__name__, repr(value), type(tb).__name__, tb.tb_frame.f_code.co_name)
        return True
def inside_with():
    with SeesTraceback():
        raise IndexError(3)
inside_with()
for label, src in [('assigned before global', 'def f():\n    y = 1\n    global y'),
                   ('used before global', 'def f():\n    print(y)\n    global y')]:
    try:
        exec(src)
    except SyntaxError as e:
        print(label, e.msg, e.lineno)

# ---- names of classes and functions --------------------------------------------------
class Named: pass
def named(a, /, b, *, c): pass
for label, f in [('class __name__ int', lambda: setattr(Named, '__name__', 5)),
                 ('class __qualname__ int', lambda: setattr(Named, '__qualname__', 5)),
                 ('del class __name__', lambda: delattr(Named, '__name__')),
                 ('function __name__ int', lambda: setattr(named, '__name__', 5)),
                 ('del function __qualname__', lambda: delattr(named, '__qualname__'))]:
    show(label, f)
Named.__qualname__ = 'Outer.Named'
named.__name__ = 'renamed'
code = named.__code__
print(Named.__name__, Named.__qualname__, named.__name__, named.__qualname__,
      code.co_argcount, code.co_posonlyargcount, code.co_kwonlyargcount)

# ---- bound methods compare by their object's identity and their function ------------
class Bound:
    def m(self): pass
    @classmethod
    def c(cls): pass
    def __eq__(self, o): return True  # equal objects, yet their methods differ
    __hash__ = object.__hash__
p, q, items = Bound(), Bound(), []
print([p.m == p.m, p.m != p.m, p.m == q.m, p.c == Bound.c, items.append == items.append,
       items.append == [].append, items.append == items.pop, p.m == Bound.m,
       hash(p.m) == hash(p.m), len({p.m, p.m, q.m}), {p.m: 1}[p.m]])

# X | Y of classes: a union, which isinstance() and issubclass() take
class UA: pass
class UB(UA): pass
def t(label, f):
    try: r = f()
    except Exception as e: r = type(e).__name__ + ': ' + str(e)
    print(label, '->', repr(r) if not isinstance(r, str) else r)
t('repr', lambda: int | str); t('none', lambda: int | None); t('none left', lambda: None | int); t('user', lambda: int | UA); t('chain', lambda: int | str | float)
t('dup', lambda: int | int); t('dup chain', lambda: (int | str) | (str | int)); t('type', lambda: type(int | str)); t('args', lambda: (int | str | None).__args__)
t('isinstance', lambda: [isinstance(v, int | str) for v in (1, 'a', 1.5, None, True)]); t('isinstance none', lambda: isinstance(None, int | None))
t('issubclass', lambda: (issubclass(UB, UA | int), issubclass(bool, str | int), issubclass(float, UA | str))); t('nested in tuple', lambda: isinstance(1.5, (str, int | float)))
t('bad operand', lambda: int | 5); t('bad left', lambda: 5 | int); t('str operand', lambda: int | 'str'); t('eq', lambda: (int | str) == (int | str))
t('hashable', lambda: isinstance(hash(int | str), int)); t('list or', lambda: [1] | int)
