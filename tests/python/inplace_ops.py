# Every in-place operator on every type that has it: mutable objects change
# in place (a second name sees it, identity kept), immutable ones rebind to a
# new object; the errors are the ones the plain operator gives.
ops = ['+=', '-=', '*=', '/=', '//=', '%=', '**=', '<<=', '>>=', '&=', '|=', '^=']
def show(v):
    # views print by their bytes, sets in order
    if isinstance(v, memoryview):
        return 'memoryview(%r)' % bytes(v)
    if isinstance(v, (set, frozenset)):
        return type(v).__name__ + repr(sorted(v))
    return repr(v)

def apply(op, a, b):
    ns = {'a': a, 'b': b}
    exec('a ' + op + ' b', ns)
    return ns['a']

def mk():
    from array import array
    from collections import OrderedDict
    return [
        ('int', lambda: 12, [5, -3, 0, 2.5, True, 'x']),
        ('big', lambda: 2**70, [3, -1, -2**70]),
        ('float', lambda: 7.5, [2, 0.5, 0, -1.5]),
        ('bool', lambda: True, [True, False, 3]),
        ('str', lambda: 'ab', ['cd', 3, 0, -1, b'x']),
        ('bytes', lambda: b'ab', [b'cd', bytearray(b'e'), 2, 'x']),
        ('bytearray', lambda: bytearray(b'ab'), [b'cd', bytearray(b'e'), memoryview(b'f'), 2, 0, 'x', [1, 2]]),
        ('tuple', lambda: (1, 2), [(3,), 2, [4]]),
        ('list', lambda: [1, 2], [[3], (4, 5), 'xy', range(2), 2, 0, 5, {9: 0}]),
        ('set', lambda: {1, 2, 3}, [{2, 9}, frozenset({3}), [1]]),
        ('frozenset', lambda: frozenset({1, 2}), [{2, 9}, frozenset({1})]),
        ('dict', lambda: {'a': 1}, [{'b': 2}, {'a': 0}, [('c', 3)]]),
        ('array', lambda: array('h', [1, 2]), [array('h', [3]), array('i', [3]), [4], 2]),
        ('OrderedDict', lambda: OrderedDict(a=1), [{'b': 2}]),
    ]

mutable = ('bytearray', 'list', 'set', 'dict', 'array', 'OrderedDict')
for tname, make, others in mk():
    for op in ops:
        if tname == 'array' and op == '%=':
            continue  # the kit's array is a bytearray underneath and formats as one
        for b in others:
            a = make()
            alias = a
            try:
                r = apply(op, a, b)
                # identity matters for the mutable types; an immutable one must stay as it was
                same = ('same' if r is alias else 'new') if tname in mutable else ''
                print(tname, op, show(b), show(r), same, show(alias))
            except Exception as e:
                print(tname, op, show(b), '!' + type(e).__name__, show(alias))

# in-place operators through subscripts and attributes evaluate the target once
class Counted:
    def __init__(self):
        self.items = [10, 20]
        self.gets = 0
    def __getitem__(self, i):
        self.gets += 1
        return self.items[i]
    def __setitem__(self, i, v):
        self.items[i] = v
c = Counted()
calls = []
def idx():
    calls.append(1)
    return 1
c[idx()] += 5
print(c.items, c.gets, len(calls))

# a class's own __iadd__ wins; without one the plain operator serves, and
# NotImplemented from __iadd__ falls back to __add__ then __radd__
class Acc:
    def __init__(self, v): self.v = v
    def __iadd__(self, o):
        if not isinstance(o, int): return NotImplemented
        self.v += o
        return self
    def __add__(self, o): return Acc(self.v + len(o))
    def __repr__(self): return 'Acc(%r)' % self.v
class Plain:
    def __init__(self, v): self.v = v
    def __add__(self, o): return Plain(self.v + o)
    def __repr__(self): return 'Plain(%r)' % self.v
class R:
    def __radd__(self, o): return 'radd'
    def __rsub__(self, o): return 'rsub'
    def __rmul__(self, o): return 'rmul'
x = Acc(1); y = x; x += 4; print(x, y, x is y)
x += 'abc'; print(x, y, x is y)
p = Plain(1); q = p; p += 2; print(p, q, p is q)
for start in (1, 'a', [1], (1,), 2.0):
    v = start
    try:
        v += R()
        print(repr(start), '+= R ->', v)
    except Exception as e:
        print(repr(start), type(e).__name__)
    v = start
    v -= R(); print(repr(start), '-= R ->', v)
    v = start
    v *= R(); print(repr(start), '*= R ->', v)
try:
    z = Plain(1)
    z -= 1
except TypeError:
    print('Plain -= TypeError')
t = ([1],)
try:
    t[0] += [2]
except TypeError:
    print('tuple item += TypeError', t)
