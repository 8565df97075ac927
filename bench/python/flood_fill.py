# Grid flood fill on 2-D lists: regions counted with an explicit stack and by recursion.
import sys
W, H = 120, 90
grid = [[(x * 37 + y * 91 + (x * y) % 13) % 7 < 3 for x in range(W)] for y in range(H)]

def fill_stack(g, seen, x0, y0):
    stack = [(x0, y0)]
    seen[y0][x0] = True
    n = 0
    while stack:
        x, y = stack.pop()
        n += 1
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            nx, ny = x + dx, y + dy
            if 0 <= nx < W and 0 <= ny < H and g[ny][nx] and not seen[ny][nx]:
                seen[ny][nx] = True
                stack.append((nx, ny))
    return n

def fill_rec(g, seen, x, y):
    if x < 0 or y < 0 or x >= W or y >= H or seen[y][x] or not g[y][x]:
        return 0
    seen[y][x] = True
    return 1 + fill_rec(g, seen, x + 1, y) + fill_rec(g, seen, x - 1, y) + fill_rec(g, seen, x, y + 1) + fill_rec(g, seen, x, y - 1)

sys.setrecursionlimit(20000)
res = []
for rep in range(60):
    seen = [[False] * W for _ in range(H)]
    sizes = []
    for y in range(H):
        for x in range(W):
            if grid[y][x] and not seen[y][x]:
                sizes.append(fill_stack(grid, seen, x, y) if rep % 2 else fill_rec(grid, seen, x, y))
    res.append((len(sizes), max(sizes), sum(sizes)))
print(res)
