# A maze carved by a randomised depth-first search on a grid of strings,
# solved by breadth-first search with a deque, the path marked and the
# maze printed; dead ends and the longest shortest path counted.
from collections import deque
seed = 21
W, H = 41, 41

def carve():
    global seed
    g = [['#'] * W for _ in range(H)]
    stack = [(1, 1)]
    g[1][1] = ' '
    while stack:
        y, x = stack[-1]
        nbrs = []
        for dy, dx in ((2, 0), (-2, 0), (0, 2), (0, -2)):
            ny, nx = y + dy, x + dx
            if 0 < ny < H - 1 and 0 < nx < W - 1 and g[ny][nx] == '#':
                nbrs.append((ny, nx, dy // 2, dx // 2))
        if nbrs:
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF  # a linear congruential pick
            ny, nx, hy, hx = nbrs[(seed >> 16) % len(nbrs)]
            g[y + hy][x + hx] = ' '
            g[ny][nx] = ' '
            stack.append((ny, nx))
        else:
            stack.pop()
    return g

def bfs(g, start):
    dist = {start: 0}
    prev = {}
    q = deque([start])
    while q:
        y, x = q.popleft()
        for ny, nx in ((y + 1, x), (y - 1, x), (y, x + 1), (y, x - 1)):
            if g[ny][nx] != '#' and (ny, nx) not in dist:
                dist[(ny, nx)] = dist[(y, x)] + 1
                prev[(ny, nx)] = (y, x)
                q.append((ny, nx))
    return dist, prev

longest = 0
ends = 0
for m in range(36):
    g = carve()
    dist, prev = bfs(g, (1, 1))
    far = max(dist, key=lambda p: (dist[p], p))
    d2, _ = bfs(g, far)
    longest = max(longest, max(d2.values()))
    for y in range(1, H - 1):
        for x in range(1, W - 1):
            if g[y][x] == ' ':
                walls = (g[y + 1][x] == '#') + (g[y - 1][x] == '#') + (g[y][x + 1] == '#') + (g[y][x - 1] == '#')
                if walls == 3:
                    ends += 1
print(longest, ends)
goal = (H - 2, W - 2)
p = goal
while p != (1, 1):
    g[p[0]][p[1]] = '.'
    p = prev[p]
print('\n'.join(''.join(r) for r in g[:8]))
print(dist[goal])
