# for-loops that unpack the items of zip, enumerate and dict items: the
# values, the errors and what each iterator has consumed are python3's.
import sys
sys.path.insert(0, 'fixtures')
from cases import show

def pairs(it):
    out = []
    for a, b in it:
        out.append((a, b))
    return out

print(pairs(zip('abc', range(10))), pairs(enumerate('xyz', 2 ** 62 - 2)), pairs(enumerate([], 5)))
print(pairs({'k': 1, 2: None}.items()), pairs(zip()), pairs(enumerate(['p'], start=-3)))
triples = []
for a, b, c in zip([1, 2], 'ab', (None, [3])):
    triples.append((c, b, a))
print(triples)

# the wrong count goes the general way, with its error
def unpack3(it):
    for a, b, c in it:
        pass
def unpack1(it):
    for (a,) in it:
        return a
show('zip 2 into 3', lambda: unpack3(zip('ab', 'cd')))
show('enumerate into 3', lambda: unpack3(enumerate('ab')))
show('items into 3', lambda: unpack3({1: 2}.items()))
show('zip 1 into 1', lambda: unpack1(zip('q')))
show('zip 3 into 2', lambda: pairs(zip('a', 'b', 'c')))

# strict zip: its errors come from the loop; the iterators advance as python3's
left, right = iter([1, 2, 3]), iter('ab')
show('strict short', lambda: pairs(zip(left, right, strict=True)))
print(list(left), list(right))
left, right = iter([1]), iter('ab')
show('strict long', lambda: pairs(zip(left, right, strict=True)))
print(list(left), list(right))
left, right = iter([1, 2, 3]), iter('ab')
print(pairs(zip(left, right)), list(left))

# a dict changed while its items are unpacked
d = {1: 'a', 2: 'b'}
def grow():
    for k, v in d.items():
        d[k + 10] = v
show('dict grows', grow)
print(sorted(d))

# the loop variables can be anything assignable, and break leaves the rest
class Box:
    pass
box = Box()
store = {}
for box.idx, store['v'] in enumerate('hi'):
    pass
print(box.idx, store)
it = enumerate('abcdef')
for i, ch in it:
    if ch == 'c':
        break
print(next(it), list(it))
pos = {}
for n, (a, b) in enumerate(zip('xy', 'zw')):
    pos[a + b] = n
print(pos)
