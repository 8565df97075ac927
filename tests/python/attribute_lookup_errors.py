# hasattr, getattr (with and without a default), setattr and delattr over
# every way an attribute can be made (plain, property, slot, descriptor,
# __getattr__, __getattribute__, class attribute), each raising nothing,
# AttributeError, or another error: an AttributeError means "no such
# attribute" (hasattr False, the default), any other error goes through.


class Boom(Exception):
    pass


def raiser(kind):
    def f(*args):
        if kind == 'attr':
            raise AttributeError('inner')
        if kind == 'other':
            raise Boom('inner')
        if kind == 'key':
            raise KeyError('k')
        return 'value'
    return f


class Desc:
    def __init__(self, kind, data):
        self.kind = kind
        self.data = data

    def __get__(self, obj, cls):
        return raiser(self.kind)()


class DataDesc(Desc):
    def __set__(self, obj, v):
        raiser(self.kind)()

    def __delete__(self, obj):
        raiser(self.kind)()


def make_classes(kind):
    r = raiser(kind)

    class Prop:
        x = property(lambda self: r(), lambda self, v: r(), lambda self: r())

    class ReadOnlyProp:
        x = property(lambda self: r())

    class Slots:
        __slots__ = ('x',)

        def __init__(self):
            if kind == 'ok':
                self.x = 'value'

    class NonData:
        x = Desc(kind, False)

    class Data:
        x = DataDesc(kind, True)

    class GetAttr:
        def __getattr__(self, name):
            return r()

    class GetAttribute:
        def __getattribute__(self, name):
            return r()

    class PropAndGetAttr:
        # the property's AttributeError falls back to __getattr__
        x = property(lambda self: r())

        def __getattr__(self, name):
            return 'fallback ' + name

    class SetAttr:
        def __setattr__(self, name, v):
            r()

        def __delattr__(self, name):
            r()

    return [Prop, ReadOnlyProp, Slots, NonData, Data, GetAttr, GetAttribute, PropAndGetAttr, SetAttr]


def outcome(f):
    try:
        return repr(f())
    except Exception as e:
        return type(e).__name__ + ' ' + str(e)


for kind in ('ok', 'attr', 'other', 'key'):
    print('--', kind)
    for cls in make_classes(kind):
        o = cls()
        print(cls.__name__, '|',
              outcome(lambda: hasattr(o, 'x')), '|',
              outcome(lambda: getattr(o, 'x', 'dflt')), '|',
              outcome(lambda: getattr(o, 'x')), '|',
              outcome(lambda: o.x), '|',
              outcome(lambda: setattr(o, 'x', 1)), '|',
              outcome(lambda: delattr(o, 'x')), '|',
              outcome(lambda: hasattr(o, 'missing')))

# the same through the class and through a module-level __getattr__
class Meta(type):
    @property
    def cx(cls):
        raise AttributeError('meta')


class WithMeta(metaclass=Meta):
    pass


print(hasattr(WithMeta, 'cx'), getattr(WithMeta, 'cx', 'dflt'))
print(hasattr(WithMeta(), 'cx'), hasattr(5, 'real'), hasattr(None, 'x'))
for bad in (1, None, b'x'):
    print(outcome(lambda: hasattr(5, bad)), outcome(lambda: getattr(5, bad, 0)), outcome(lambda: setattr(5, bad, 0)))
print(outcome(lambda: setattr(object(), 'a', 1)), outcome(lambda: delattr(object(), 'a')))

# a store into a built-in object is refused in python3's words: a method of
# its class is read-only, an attribute it works out is not writable, any
# other name is missing (None and the built-in functions alike)
for o, name in [(5, 'real'), (True, 'real'), (1.5, 'imag'), ('abc', 'upper'), ([], 'x'), ([], 'append'), (len, '__name__'),
                (len, 'x'), (print, '__doc__'), (None, 'x'), (object(), 'x'), ((1,), 'count'), (range(3), 'start'),
                (slice(1), 'stop'), (iter([]), 'x')]:
    print(type(o).__name__, name, outcome(lambda: setattr(o, name, 1)), outcome(lambda: delattr(o, name)))
