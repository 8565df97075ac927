# OrderedDict against a list of its keys doing the same operations: moves to
# either end, pops from either end, stores and deletions, on tables small
# (searched in order) and large (indexed), so that entries are moved up to
# make room in front and the table is grown and closed up many times. Fresh
# values go into a table that has long been alive.
from collections import OrderedDict

seed = 99


def rnd(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7fffffff
    return seed % n


def run(nkeys, steps):
    od, keys = OrderedDict(), []
    for step in range(steps):
        op = rnd(10)
        k = rnd(nkeys)
        if op < 3:
            if k in od:
                od[k] = [step]
            else:
                od[k] = [step]
                keys.append(k)
        elif op < 5 and k in od:
            od.move_to_end(k, last=False)
            keys.remove(k)
            keys.insert(0, k)
        elif op < 7 and k in od:
            od.move_to_end(k)
            keys.remove(k)
            keys.append(k)
        elif op == 7 and keys:
            last = rnd(2) == 0
            kk, v = od.popitem(last=last)
            assert kk == keys.pop(-1 if last else 0), step
        elif op == 8 and k in od:
            del od[k]
            keys.remove(k)
        elif op == 9 and keys:
            assert od[keys[0]][0] <= step and keys[0] in od
        if step % 53 == 0:
            assert list(od) == keys, (step, list(od)[:6], keys[:6])
            assert len(od) == len(keys)
    assert list(od) == keys
    assert list(reversed(od)) == keys[::-1]
    assert all(od[k] for k in keys)
    return len(od), keys[:3], keys[-3:]


print(run(6, 3000))
print(run(40, 6000))
print(run(600, 8000))
missing = OrderedDict(a=1)
for last in (True, False):
    try:
        missing.move_to_end('b', last=last)
    except KeyError as e:
        print('KeyError', e)
