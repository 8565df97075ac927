# Recursive tree walks: a binary tree of tuples built, summed, measured and mirrored.
def build(depth, v):
    if depth == 0:
        return None
    return (v, build(depth - 1, 2 * v), build(depth - 1, 2 * v + 1))

def total(t):
    if t is None:
        return 0
    return t[0] + total(t[1]) + total(t[2])

def height(t):
    if t is None:
        return 0
    return 1 + max(height(t[1]), height(t[2]))

def mirror(t):
    if t is None:
        return None
    return (t[0], mirror(t[2]), mirror(t[1]))

def leftmost(t):
    while t[1] is not None:
        t = t[1]
    return t[0]

out = []
for i in range(16):
    t = build(14, 1 + i)
    m = mirror(t)
    out.append((total(t), height(m), leftmost(m)))
print(out)
