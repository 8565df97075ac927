# The special attributes of built-in functions, methods and types, and of
# the program's own functions and methods: __call__, __name__,
# __qualname__, __self__, __module__, __doc__ (None for the built-ins, whose
# texts the kit does not hold); an attribute python3 lacks is missing here too.
import builtins
import math


def f(x):
    'doc of f'
    return x * 2


class C:
    def m(self, x):
        return x + 1

    @classmethod
    def cm(cls):
        return cls.__name__


OBJECTS = [
    ('len', len), ('print', print), ('math.sqrt', math.sqrt), ('str.upper', str.upper),
    ("'ab'.upper", 'ab'.upper), ('[].append', [].append), ('dict.fromkeys', dict.fromkeys),
    ('int.__new__', int.__new__), ('(1).bit_length', (1).bit_length), ('int', int), ('list', list),
    ('ValueError', ValueError), ('f', f), ('lambda', lambda: 0), ('C', C), ('C.m', C.m), ('C().m', C().m),
    ('C.cm', C.cm),
]
SELVES = {'builtins': builtins, 'math': math}

for label, o in OBJECTS:
    row = []
    for attr in ('__name__', '__qualname__', '__module__'):
        row.append(repr(getattr(o, attr, 'missing')).replace('<locals>', 'L'))
    s = getattr(o, '__self__', 'missing')
    row.append(next((k for k, v in SELVES.items() if v is s), 'missing' if s == 'missing' else type(s).__name__))
    # the kit holds no texts for its built-ins: a __doc__ of None there
    row.append(hasattr(o, '__doc__'))
    print(label, hasattr(o, '__call__'), callable(o), row)

# __call__ calls the object itself, with the same arguments
print(len.__call__([1, 2]), f.__call__(x=4), C().m.__call__(1), math.sqrt.__call__(16.0), C.cm.__call__(),
      'ab'.upper.__call__(), int.__call__('12'), (lambda *a, **k: (a, k)).__call__(1, k=2))
for bad in [lambda: len.__call__(), lambda: len.__call__(1), lambda: f.__call__(1, 2)]:
    try:
        bad()
    except TypeError:
        print('TypeError')
# not callable: no __call__
print([hasattr(x, '__call__') for x in (1, 'a', [], None, (i for i in ()), C())])
# a program's function keeps its own
print(f.__doc__, f.__name__, f.__qualname__, f.__module__, C.m.__qualname__, C().m.__func__ is C.m)

# dir() lists the attributes an object has although no dict holds them
# (python3 lists more of its own machinery: only the ones users reach are compared)
def plain(x): return x
class Shape:
    sides = 3
    def area(self): return 0
shape = Shape()
shape.colour = 'red'
for obj in (5, True, 2.5, 'text', [1], {'k': 1}, range(3), slice(1, 2), property(), plain, Shape, shape, shape.area, len,
            ValueError('x'), int, Shape):
    names = dir(obj)
    print(type(obj).__name__, names == sorted(names), [n for n in names if not n.startswith('__')],
          [n for n in ('__class__', '__name__', '__qualname__', '__module__', '__dict__', '__defaults__', '__self__',
                       '__func__', '__cause__', '__traceback__', '__bases__', '__mro__') if n in names])

# the built-in containers' iterators are named by what they go over, one class
# for each; an iterator over a class's __getitem__ is a plain 'iterator'
class Seq:
    def __getitem__(self, i):
        if i > 1:
            raise IndexError(i)
        return i
its = [iter([]), iter(()), iter('ab'), iter('\u00e9'), iter(b''), iter(bytearray()), iter(memoryview(b'a')),
       iter(range(3)), iter({}), iter({}.keys()), iter({}.values()), iter({}.items()), iter(set()), iter(frozenset()),
       iter(int, 1), iter(Seq())]
print([type(i).__name__ for i in its], type(iter([])) is type(iter([1])), type(iter([])) is type(iter(())))
print(repr(iter([])).startswith('<list_iterator object at '), [iter(i) is i and hasattr(i, '__next__') for i in its])
try:
    iter(range(2))[0]
except TypeError as e:
    print(e)
