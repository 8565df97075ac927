# The language at run time where the interpreter once differed from python3:
# the exception a generator handles across its yields, exception attributes
# set by a program, zero-argument super() outside a method, and unpacking
# something that is not iterable.


def show(fn):
    try:
        print(fn())
    except Exception as e:
        print(type(e).__name__, e)


# A generator that yields inside a handler keeps handling its own exception
# when resumed; its caller's handled exception is its caller's again.
def yields_in_handler():
    try:
        raise KeyError("in gen")
    except KeyError:
        yield 1
        raise ValueError("after resume")


it = yields_in_handler()
next(it)
try:
    raise TypeError("caller's own")
except TypeError as e:
    print("caller context:", repr(e.__context__))
try:
    raise OSError("caller handling")
except OSError:
    try:
        next(it)
    except ValueError as e:
        print("gen context:", repr(e.__context__), repr(e.__context__.__context__))


# without a handler of its own, a generator sees its caller's exception
def plain():
    yield 1
    raise ValueError("plain")


it = plain()
next(it)
try:
    raise OSError("caller2")
except OSError:
    try:
        next(it)
    except ValueError as e:
        print("plain context:", repr(e.__context__))


# close() of a generator that yields again in its GeneratorExit handler
def stubborn():
    try:
        yield 1
    except GeneratorExit:
        yield 2


g = stubborn()
next(g)
try:
    g.close()
except RuntimeError as e:
    print(e, repr(e.__context__))
try:
    raise KeyError("fresh")
except KeyError as e:
    print("after close:", repr(e.__context__))

# __cause__ and __context__ take only exceptions or None
e = ValueError()
for attr, value in [("__cause__", 5), ("__context__", "x"), ("__cause__", KeyError()), ("__context__", None)]:
    try:
        setattr(e, attr, value)
        print(attr, repr(getattr(e, attr)), e.__suppress_context__)
    except TypeError as t:
        print(attr, t)


# zero-argument super() where the first argument is not an instance
class Base:
    def hello(self):
        return "base"


class Derived(Base):
    def in_comprehension(self):
        return [super().hello() for _ in range(1)]

    def in_lambda(self):
        return (lambda: super(Derived, self).hello())()


show(Derived().in_comprehension)
show(Derived().in_lambda)
show(lambda: super(Derived, 5))
show(lambda: super(Derived, Base))


# star arguments and displays that are not iterable
def take(*a):
    return a


for src in ["take(1, *5)", "take(*None)", "take(*5, k=1)", "[*5]", "(1, *5)", "[*[1], *()]", "{*5}", "take(*(1, 2))", "take(*[3])"]:
    show(lambda: eval(src))


# a syntax error says where it is, and takes its place as python3 gives it
for src in ["x = (1,\n", "a = 1\nb = 2 +\n"]:
    try:
        compile(src, "/some/dir/prog.py", "exec")
    except SyntaxError as e:
        print(str(e), "|", e.msg, e.filename, e.lineno, repr(e.text))
        e.lineno = None
        print(str(e))
        e.filename = None
        print(str(e))
for args in [("m",), ("m", ("f.py", 3, 1, "x", 3, 2)), ()]:
    e = SyntaxError(*args)
    print(repr(str(e)), e.msg, e.filename, e.lineno, e.offset, e.text, e.end_lineno, e.end_offset, e.args)
try:
    exec("1 +")
except SyntaxError as e:
    print(e)


# __names written in a class are the class's own (_Class__name)
class Private:
    __count = 0

    def __init__(self):
        self.__v = "Private"
        Private.__count += 1

    def own(self):
        return self.__v, self.__hidden()

    def __hidden(self):
        return "hidden"

    def params(self, __a, *, __k=3):
        return __a, __k, (lambda __p=1: __p)(), [__a for _ in range(1)]

    class __Inner:
        pass

    def inner(self):
        return self.__Inner.__name__, self.__Inner.__qualname__

    def dunder(self):
        return self.__init__.__name__


class Heir(Private):
    def __init__(self):
        super().__init__()
        self.__v = "Heir"

    def mine(self):
        return self.__v


h = Heir()
print(h.own(), h.mine(), sorted(vars(h)), Private._Private__count)
print(Private._Private__hidden.__name__, Private._Private__hidden.__qualname__, hasattr(Private, "__hidden"))
print(h.params(1), Private.params.__kwdefaults__, h.inner(), h.dunder())
show(lambda: h.__v)


class __Lead:
    def m(self):
        self.__x = 1
        return sorted(vars(self))


class ___:
    def m(self):
        self.__x = 1
        return sorted(vars(self))


print(__Lead().m(), ___().m())

# a function's defaults, set by the program, are the ones its calls use
def defaults(a, b=2, *, c=3):
    return a, b, c


defaults.__defaults__ = (20,)
defaults.__kwdefaults__ = {"c": 30}
print(defaults(1), defaults.__kwdefaults__)
defaults.__kwdefaults__ = None
show(lambda: defaults(1))
show(lambda: setattr(defaults, "__kwdefaults__", 5))

# a decorator that fails is reported on its own line
def failing(fn):
    raise ValueError("decorator")


def lines_of(src):
    try:
        exec(src, {"failing": failing, "passing": lambda fn: fn, "missing": None})
    except Exception as e:
        tb = e.__traceback__
        out = []
        while tb is not None:
            out.append(tb.tb_lineno)
            tb = tb.tb_next
        print(type(e).__name__, out[1:])


lines_of("@passing\n@failing\n@passing\ndef f():\n    pass\n")
lines_of("@failing\nclass C:\n    pass\n")
lines_of("@passing\n@missing.attr\ndef f():\n    pass\n")
lines_of("@passing\ndef f(a=1/0):\n    pass\n")

# exec(), eval() and compile() take text; a bare object() takes no attributes
for src in [5, None, [1]]:
    show(lambda: exec(src))
    show(lambda: eval(src))
    show(lambda: compile(src, "x", "exec"))
print(eval(b"1 + 1"), eval(bytearray(b"2")))
for src in ['f"{1!z}"', 'f"{1!}"']:
    show(lambda: eval(src))
bare = object()
show(lambda: setattr(bare, "z", 1))
show(lambda: vars(bare))
print(hasattr(bare, "__dict__"))

# a for loop over starred items
print([x for x in range(1)], end=" ")
for x in *[1], *(2, 3):
    print(x, end=" ")
print()

# keywords of a class statement that no __init_subclass__ takes
class Flagged:
    def __init_subclass__(cls, flag=None, **kw):
        super().__init_subclass__(**kw)
        cls.flag = flag


def define(base, **kw):
    class Made(*base, **kw):
        pass
    return Made.flag if base else Made


show(lambda: define([Flagged], flag="on"))
show(lambda: define([Flagged], other=1))
show(lambda: define([], other=1))

# braces quoted inside a nested field of a format spec are text
width = 3
print(f"{width:{'{'}>3}", f"{width:{'}'}<{width}}", "{" f"{1}" "}", f"{width}" "{x}")

# a class made by exec() in globals of its own takes its module from builtins
ns = {}
exec("class Made:\n    pass\nname = __name__\n", ns)
print(ns["Made"].__module__, ns["name"])

# the last statement: SystemExit with several arguments exits with status 1
# (its code is the tuple of them, printed)
raise SystemExit(2, 3)
