# Caches as users write them with OrderedDict: a memo of a costly function
# bounded to a few thousand entries (get, move_to_end on a hit,
# popitem(last=False) past the bound), a page cache that evicts from the
# end, and a recency list read back in order and compared.
from collections import OrderedDict


class LRU:
    def __init__(self, size):
        self.size = size
        self.data = OrderedDict()
        self.hits = self.misses = 0

    def get(self, key, make):
        data = self.data
        if key in data:
            data.move_to_end(key)
            self.hits += 1
            return data[key]
        self.misses += 1
        value = data[key] = make(key)
        if len(data) > self.size:
            data.popitem(last=False)
        return value


def digits(n):
    s = 0
    while n:
        s += n % 10
        n //= 10
    return s


def memo_run(n, size):
    cache = LRU(size)
    total = 0
    seed = 3
    for i in range(n):
        seed = (seed * 1103515245 + 12345) & 0x7fffffff
        k = seed % (size * 2) if i % 4 else i % 97
        total += cache.get(k, digits)
    return total, cache.hits, cache.misses


def pages(n):
    cache = OrderedDict()
    evicted = 0
    for i in range(n):
        p = (i * i + 7 * i) % 509
        if p in cache:
            cache.move_to_end(p, last=False)
        else:
            cache[p] = [p] * 3
            if len(cache) > 200:
                cache.popitem()
                evicted += 1
    first = list(cache)[:5]
    snap = OrderedDict(cache)
    same = snap == cache
    snap.move_to_end(first[0])
    return evicted, first, same, snap == cache, dict(snap) == dict(cache)


print(memo_run(300000, 4000))
print(memo_run(200000, 64))
print(pages(150000))
