# Recursion as taught: towers of Hanoi with the moves in a list, the
# Ackermann function for small arguments, memoised recursion with a dict
# (partitions of n, grid paths), flood fill by recursion on a grid, and
# mutual recursion.
import sys
sys.setrecursionlimit(5000)

def hanoi(n, a, b, c, moves):
    if n:
        hanoi(n - 1, a, c, b, moves)
        moves.append((a, c))
        hanoi(n - 1, b, a, c, moves)
    return moves

def ack(m, n):
    if m == 0:
        return n + 1
    if n == 0:
        return ack(m - 1, 1)
    return ack(m - 1, ack(m, n - 1))

memo = {}
def partitions(n, k):
    if n == 0:
        return 1
    if n < 0 or k == 0:
        return 0
    key = (n, k)
    if key not in memo:
        memo[key] = partitions(n - k, k) + partitions(n, k - 1)
    return memo[key]

def paths(r, c, cache):
    if r == 0 or c == 0:
        return 1
    if (r, c) in cache:
        return cache[(r, c)]
    v = paths(r - 1, c, cache) + paths(r, c - 1, cache)
    cache[(r, c)] = v
    return v

def fill(g, y, x, old, new):
    if y < 0 or y >= len(g) or x < 0 or x >= len(g[0]) or g[y][x] != old:
        return 0
    g[y][x] = new
    return 1 + fill(g, y + 1, x, old, new) + fill(g, y - 1, x, old, new) + fill(g, y, x + 1, old, new) + fill(g, y, x - 1, old, new)

def is_even(n):
    return True if n == 0 else is_odd(n - 1)
def is_odd(n):
    return False if n == 0 else is_even(n - 1)

m = hanoi(18, 'A', 'B', 'C', [])
print(len(m), m[:3], m[-1])
print(ack(2, 300), ack(3, 5))
print(partitions(200, 200), len(memo))
print(paths(60, 60, {}))
g = [[(x * y + x) % 7 != 0 and 1 or 0 for x in range(50)] for y in range(50)]
print(fill(g, 1, 1, 1, 2), sum(row.count(2) for row in g))
print(sum(is_even(n) for n in range(0, 1200, 3)))
