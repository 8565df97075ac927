# Dijkstra's shortest paths on a weighted grid graph with a binary heap
# written by hand (sift up / sift down on a list of [dist, node] pairs).
import math
# A small xorshift generator stands in for the random module, so the
# output is the same on every Python.
class Rand:
    def __init__(self, seed=1):
        self.seed(seed)
    def seed(self, s):
        self.x = (s * 2654435761 + 1) & 0xFFFFFFFF or 1
    def next(self):
        x = self.x
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.x = x
        return x
    def random(self):
        return self.next() / 4294967296.0
    def randint(self, a, b):
        return a + self.next() % (b - a + 1)
    def randrange(self, a, b=None):
        if b is None:
            a, b = 0, a
        return a + self.next() % (b - a)
    def choice(self, seq):
        return seq[self.next() % len(seq)]
    def uniform(self, a, b):
        return a + (b - a) * self.random()
    def shuffle(self, a):
        for i in range(len(a) - 1, 0, -1):
            j = self.next() % (i + 1)
            a[i], a[j] = a[j], a[i]
    def sample(self, pop, k):
        pool = list(pop)
        self.shuffle(pool)
        return pool[:k]
    def gauss(self, mu, sigma):
        u1 = 1.0 - self.random()
        u2 = self.random()
        return mu + sigma * math.sqrt(-2.0 * math.log(u1)) * math.cos(2 * math.pi * u2)
random = Rand()
random.seed(7)

def heap_push(h, item):
    h.append(item)
    i = len(h) - 1
    while i > 0:
        p = (i - 1) // 2
        if h[p][0] <= h[i][0]:
            break
        h[p], h[i] = h[i], h[p]
        i = p

def heap_pop(h):
    last = h.pop()
    if not h:
        return last
    top = h[0]
    h[0] = last
    n = len(h)
    i = 0
    while True:
        l = 2 * i + 1
        if l >= n:
            break
        r = l + 1
        c = l
        if r < n and h[r][0] < h[l][0]:
            c = r
        if h[i][0] <= h[c][0]:
            break
        h[i], h[c] = h[c], h[i]
        i = c
    return top

W, H = 110, 110
adj = {}
for y in range(H):
    for x in range(W):
        n = y * W + x
        edges = []
        if x + 1 < W:
            edges.append((n + 1, random.randint(1, 9)))
        if y + 1 < H:
            edges.append((n + W, random.randint(1, 9)))
        if x > 0:
            edges.append((n - 1, random.randint(1, 9)))
        if y > 0:
            edges.append((n - W, random.randint(1, 9)))
        adj[n] = edges

def dijkstra(src):
    INF = float('inf')
    dist = [INF] * (W * H)
    dist[src] = 0
    h = [[0, src]]
    done = set()
    while h:
        d, u = heap_pop(h)
        if u in done:
            continue
        done.add(u)
        for v, w in adj[u]:
            nd = d + w
            if nd < dist[v]:
                dist[v] = nd
                heap_push(h, [nd, v])
    return dist

total = 0
for src in (0, W - 1, W * H // 2, W * H - 1, 123, 2000):
    dist = dijkstra(src)
    total += sum(dist)
    print(src, max(dist), dist[W * H - 1 - src])
print(total)
