# A memo dict that grows during a recursion: path counts in a grid with
# walls, and the lengths of Collatz chains, both cached by key.
import sys
sys.setrecursionlimit(10000)

def paths(r, c, memo, wall):
    if r == 0 or c == 0:
        return 1
    key = (r, c)
    got = memo.get(key)
    if got is not None:
        return got
    if (r * 7 + c * 3) % wall == 0:
        v = 0
    else:
        v = (paths(r - 1, c, memo, wall) + paths(r, c - 1, memo, wall)) % 1000000007
    memo[key] = v
    return v

for wall in (11, 13, 17, 19):
    memo = {}
    total = 0
    for n in range(20, 260, 20):
        total = (total + paths(n, n, memo, wall)) % 1000000007
    print(wall, total, len(memo))

chain = {1: 1}
def collatz(n):
    if n in chain:
        return chain[n]
    v = 1 + collatz(n // 2 if n % 2 == 0 else 3 * n + 1)
    chain[n] = v
    return v

best = max(range(1, 30000), key=collatz)
print(best, chain[best], len(chain))
