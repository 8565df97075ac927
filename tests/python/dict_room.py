# pykit: --heap 400000
# Small dicts made with their size known keep their entries in their own
# block, and a new instance's attributes get the room its class's instances
# took so far. Tables that outgrow that room, lose entries, are cleared and
# fill again keep every entry through collections, and what a dict or set
# subclass instance keeps in its __dict__ survives them.
import gc


class Bag:
    def __init__(self, n):
        for i in range(n):
            setattr(self, 'a%d' % i, [i] * (i % 3))


bags = [Bag(n) for n in (2, 8, 1, 9, 3, 0, 12, 5, 2)]
junk = [[i] * 5 for i in range(1000)]
gc.collect()
for b in bags:
    b.extra = len(vars(b))
    if len(vars(b)) > 2:
        del b.a1
print([sorted(vars(b).items()) for b in bags])

tables = [{'k%d' % j: j for j in range(i)} for i in range(12)]
lits = [{'a': i, 'b': [i]} for i in range(50)] + [{1: 'x', 2: 'y', 3: 'z', 4: 'w'}]
for d in lits[::3]:
    d['c'] = 'grown'
    del d['a']
for d in lits[1::5]:
    d.clear()
    d.update(p=1, q=2, r=3)
junk = [str(i) * 3 for i in range(1000)]
gc.collect()
print(tables[-1], tables[3], lits[:7], lits[-1], sum(len(d) for d in lits))
many = {'x': 1, 'y': 2}
for i in range(40):
    many['n%d' % i] = i
for i in range(0, 40, 2):
    del many['n%d' % i]
gc.collect()
print(many)


class Scope(dict):
    pass


class Tags(set):
    pass


s = Scope(a=1)
s.note = ['kept', 'through', 'collections']
t = Tags([3, 1, 2])
t.owner = {'name': 'tags'}
junk = [(i, str(i)) for i in range(1000)]
junk = None
gc.collect()
print(s, s.note, vars(s), sorted(t), t.owner)
