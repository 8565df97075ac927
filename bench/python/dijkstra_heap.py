# Dijkstra's shortest paths on a weighted grid graph with a binary heap
# written by hand (sift up / sift down on a list of [dist, node] pairs).

def weight(a, b):
    # an edge's weight worked out from its ends, the same on every run
    return (a * 7919 + b * 104729 + (a * b) % 31) % 9 + 1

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
            edges.append((n + 1, weight(n, n + 1)))
        if y + 1 < H:
            edges.append((n + W, weight(n, n + W)))
        if x > 0:
            edges.append((n - 1, weight(n, n - 1)))
        if y > 0:
            edges.append((n - W, weight(n, n - W)))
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
