# A dict of lists graph: breadth-first search from many starts, degree
# counting with get and setdefault, set operations, membership tests and
# dict comprehensions, the way inventory and route programs use them.
from collections import deque

N = 3000
adj = {}
seed = 12345
for i in range(N):
    for k in range(4):
        seed = (seed * 69069 + 1) & 0xffffffff
        j = seed % N
        if j != i:
            adj.setdefault(i, []).append(j)
            adj.setdefault(j, []).append(i)

def bfs(start):
    dist = {start: 0}
    queue = [start]
    head = 0
    while head < len(queue):
        u = queue[head]
        head += 1
        d = dist[u] + 1
        for v in adj[u]:
            if v not in dist:
                dist[v] = d
                queue.append(v)
    return dist


def bfs_deque(start):
    # the same search as most programs write it: a deque, parents kept
    parent = {start: None}
    todo = deque([start])
    while todo:
        u = todo.popleft()
        for v in adj[u]:
            if v not in parent:
                parent[v] = u
                todo.append(v)
    far = u
    hops = 0
    while parent[far] is not None:
        far = parent[far]
        hops += 1
    return len(parent) + hops

total = 0
for s in range(0, N, 50):
    dist = bfs(s)
    total += sum(dist.values()) + max(dist.values())
    total += bfs_deque(s + 1)
deg = {}
for u, vs in adj.items():
    for v in vs:
        deg[v] = deg.get(v, 0) + 1
hist = {}
for v, d in deg.items():
    hist[d] = hist.get(d, 0) + 1
total += sum(k * v for k, v in sorted(hist.items()))
# neighbourhoods as sets: common neighbours of linked nodes
common = 0
nbr = {u: set(vs) for u, vs in adj.items()}
for u in range(0, N, 3):
    for v in adj[u]:
        common += len(nbr[u] & nbr[v])
        if v in nbr[u] and u in nbr[v]:
            common += 1
total += common
# an inventory: names to counts, restocked and sold
stock = {'item%d' % i: i % 17 for i in range(2000)}
for r in range(120):
    for i in range(0, 2000, 7):
        name = 'item%d' % ((i * r) % 2000)
        if name in stock and stock[name] > 0:
            stock[name] -= 1
        else:
            stock[name] = stock.get(name, 0) + 5
low = [k for k, v in stock.items() if v < 3]
total += len(low) + sum(stock.values())
keys = set(stock) - {'item%d' % i for i in range(0, 2000, 2)}
total += len(keys) + len(set(deg) | set(range(N, N + 50)))
print(total)
