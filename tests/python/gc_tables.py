# pykit: --heap 12582912
# pykit: --heap 6291456
# Large dicts and sets that have grown old given new values at their ends
# and in their middles, while their entries move (deletions closing up, a
# key moved to the front, a set laid out in its iteration order), with
# enough garbage in between for many collections: what they hold must
# survive every collection on a heap with two generations and on one with
# one (where PYKIT_GCCHECK also checks that every such store was seen).
from collections import OrderedDict

big = {i: (i,) for i in range(3000)}
tags = set(range(0, 6000, 2))
od = OrderedDict((i, [i]) for i in range(2000))
names = {'n%d' % i: i for i in range(1500)}
memo = {}
junk = None


def churn(n):
    return [[j, str(j)] for j in range(n)]


for rnd in range(30):
    # a new value at the end, then one near the front
    big[3000 + rnd] = ['end', rnd]
    big[rnd] = ['front', rnd]
    junk = churn(300)
    # deletions, then enough new keys that the table closes up in place
    for k in range(100 + rnd * 40, 140 + rnd * 40):
        del big[k]
    for k in range(40):
        big[-(rnd * 40 + k + 1)] = ('moved', rnd, k)
    junk = churn(300)
    # the last key, holding a new value, moved to the front
    od[10000 + rnd] = ['od', rnd]
    od.move_to_end(10000 + rnd, last=False)
    junk = churn(300)
    # a set given new members, then walked (its entries laid out anew)
    tags.add(('t', rnd))
    tags.add(float(rnd) + 0.5)
    walked = 0
    for t in tags:
        walked += 1
    junk = churn(300)
    # a table that grows old while it grows: each new block of entries
    # takes over the old one's new values (a deleted key first moves some)
    for k in range(250):
        memo[(rnd, k)] = [rnd, k]
    del memo[(rnd, 7)]
    names['new%d' % rnd] = 'v' * (rnd + 1)
    names['n%d' % rnd] = ['again', rnd]

total = sum(v[1] for k, v in big.items() if isinstance(v, list))
total += sum(len(v) for v in big.values() if isinstance(v, tuple))
total += sum(v[1] for k, v in od.items() if k >= 10000)
total += sum(1 for t in tags if isinstance(t, tuple)) + int(sum(t for t in tags if isinstance(t, float)))
total += sum(len(v) if isinstance(v, str) else v[1] if isinstance(v, list) else v for v in names.values())
total += sum(v[0] + v[1] for v in memo.values())
print(total, len(big), len(od), list(od)[:3], len(tags), walked, len(names))
