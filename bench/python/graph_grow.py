# A big adjacency dict of lists that grows while it is walked breadth first
# (each node visited adds nodes and edges), then walked again from its far end.
def grow(limit, mul):
    adj = {0: []}
    order = [0]
    pos = 0
    while pos < len(order) and len(adj) < limit:
        node = order[pos]
        pos += 1
        for step in (1, 3, 7):
            nxt = (node * mul + step * 17) % (limit * 3)
            if nxt not in adj:
                adj[nxt] = []
                order.append(nxt)
            adj[node].append(nxt)
            adj[nxt].append(node)
    return adj, order

for mul in (31, 37, 41):
    adj, order = grow(30000, mul)
    edges = sum(len(v) for v in adj.values())
    deg = {}
    for v in adj.values():
        deg[len(v)] = deg.get(len(v), 0) + 1
    seen = {order[-1]}
    frontier = [order[-1]]
    depth = 0
    while frontier:
        nxt = []
        for n in frontier:
            for m in adj[n]:
                if m not in seen:
                    seen.add(m)
                    nxt.append(m)
        frontier = nxt
        depth += 1
    print(len(adj), edges, sorted(deg.items()), len(seen), depth)
