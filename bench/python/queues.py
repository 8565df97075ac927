# collections: deque as a BFS queue, namedtuple records, OrderedDict as LRU.
from collections import deque, namedtuple, OrderedDict

Point = namedtuple('Point', 'x y')

def bfs(w, h):
    dist = {Point(0, 0): 0}
    q = deque([Point(0, 0)])
    while q:
        p = q.popleft()
        d = dist[p]
        for dx, dy in ((1, 0), (0, 1), (-1, 0), (0, -1)):
            nx, ny = p.x + dx, p.y + dy
            if 0 <= nx < w and 0 <= ny < h and (nx * ny) % 11 != 5:
                np_ = Point(nx, ny)
                if np_ not in dist:
                    dist[np_] = d + 1
                    q.append(np_)
    return sum(dist.values())

def lru(n, size):
    cache = OrderedDict()
    hits = 0
    for i in range(n):
        k = (i * 7) % 97
        if k in cache:
            cache.move_to_end(k)
            hits += 1
        else:
            cache[k] = i
            if len(cache) > size:
                cache.popitem(last=False)
    return hits

def window(n, k):
    d = deque(maxlen=k)
    s = 0
    for i in range(n):
        d.append(i % 13)
        s += d[0]
    return s

acc = bfs(240, 240)
acc += lru(600000, 50)
acc += window(800000, 10)
counts = {}
for i in range(800000):
    k = i % 17
    counts[k] = counts.get(k, 0) + 1
acc += max(counts.values())
print(acc)
