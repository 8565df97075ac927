# Keys the dict searches by kind (ints, strs, tuples) meet keys of other
# kinds and classes with their own == and hash: the same entries are found,
# == is asked exactly when the hashes match, and a dict changed during a
# walk stops it with python3's errors.

# ints meet floats, bools and big ints of the same value
d = {1: 'one', 2.0: 'two', True: 'true?', 10 ** 20: 'big'}
print(d, d[1.0], d[2], 1 in d, 2 in d, 3 in d, d.get(10 ** 20), d.get(-1, 'no'))
print({0: 'a', False: 'b', 0.0: 'c'}, {-1: 'm1', -2: 'm2'}[-1])  # -1 and -2 hash alike

# strs of every short length, differing at their first, middle or last char
words = ['', 'a', 'ab', 'abc', 'abcd', 'abcde', 'abcdefg', 'abcdefgh', 'abcdefghi',
         'abcdefghijklmno', 'abcdefghijklmnop', 'abcdefghijklmnopq', 'x' * 40]
d = {w: len(w) for w in words}
for w in words:
    made = ''.join(list(w))  # another object with the same text
    print(len(w), d[made], made in d, end=' ')
    for i in {0, len(w) // 2, len(w) - 1} if w else ():
        other = w[:i] + ('#' if w[i] != '#' else '$') + w[i + 1:]
        print(other in d, end=' ')
    print()
print('é' in {'é': 1}, {'日本': 2}.get('日' + '本'))

# tuples: item by item, the same object equal to itself (a NaN too),
# nested tuples, strs, floats against ints
nan = float('nan')
t = {(1, 2): 'a', (1, 'x'): 'b', ((1, 2), 3): 'c', (nan, 1): 'd', (): 'e', (1.0, 2.5): 'f'}
print(t[(1, 2)], t[(1.0, 2)], t[(True, 2)], t[(1, 'x')], t[(1, ''.join(['x']))])
print(t[((1, 2), 3)], t[(nan, 1)], (float('nan'), 1) in t, t[()], t[(1, 2.5)])
print((1, 2, 3) in t, (2, 1) in t, ((1, 2.0), 3) in t, [k for k in t if len(k) == 2])


class Loud:
    def __init__(self, v):
        self.v = v

    def __hash__(self):
        return hash(self.v)

    def __eq__(self, other):
        print('eq', self.v, other if not isinstance(other, Loud) else other.v)
        return isinstance(other, Loud) and self.v == other.v or other == self.v


# a class key in a tuple, and one equal to an int: its == asked on a hash match
d = {(1, Loud(5)): 'L', 7: 'seven'}
print(d[(1, Loud(5))], (1, Loud(6)) in d, d[Loud(7)], Loud(8) in d)


class Tup(tuple):
    def __eq__(self, other):
        print('Tup eq')
        return tuple(self) == tuple(other)

    __hash__ = tuple.__hash__


d = {Tup((1, 2)): 'tup', (3, 4): 'plain'}
print(d[(1, 2)], d[Tup((3, 4))], Tup((5, 6)) in d)


class Missing(dict):
    def __missing__(self, k):
        return ('missing', k)


class Upper(dict):
    def __getitem__(self, k):
        return dict.__getitem__(self, k.upper())


m = Missing(a=1)
m[(1, 2)] = 'pair'
print(m['a'], m['b'], m[(1, 2)], m[(1, 3)], m.get('b'), 'b' in m, len(m))
u = Upper(A=1)
print(u['a'], u.get('a'), 'a' in u)
try:
    print(u['b'])
except KeyError as e:
    print('KeyError', e)

# counting as users write it, over every kind of key
c = {}
for k in ['x', 'y', 'x', 1, 1.0, True, (1, 'x'), (1, 'x'), (True, 'x'), None, 'x']:
    c[k] = c.get(k, 0) + 1
print(c)
g = {}
for k, v in [('a', 1), ('b', 2), ('a', 3)]:
    g.setdefault(k, []).append(v)
print(g, sorted({'b': 2, 'a': 2, 'c': 5}.items(), key=lambda kv: (-kv[1], kv[0])))

# changed during a walk
for how in ('add', 'pop', 'replace', 'keys', 'values', 'items'):
    d = {i: i for i in range(5)}
    try:
        if how in ('keys', 'values', 'items'):
            for x in getattr(d, how)():
                d[10] = 1
        else:
            for k in d:
                if how == 'add':
                    d[k + 100] = 0
                elif how == 'pop':
                    d.pop(k)
                else:
                    d[k] = 'new'  # a value replaced: no error
        print(how, 'finished', d)
    except RuntimeError as e:
        print(how, 'RuntimeError', e)
