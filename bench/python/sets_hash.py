# User classes with __eq__/__hash__ as dict keys and set members; set algebra; frozensets.
class Cell:
    __slots__ = ("r", "c")
    def __init__(self, r, c):
        self.r = r
        self.c = c
    def __eq__(self, other):
        return self.r == other.r and self.c == other.c
    def __hash__(self):
        return hash((self.r, self.c))
    def neighbours(self):
        r, c = self.r, self.c
        return [Cell(r + 1, c), Cell(r - 1, c), Cell(r, c + 1), Cell(r, c - 1)]

def flood(walls, start, limit):
    seen = {start}
    frontier = [start]
    while frontier and len(seen) < limit:
        nxt = []
        for cell in frontier:
            for n in cell.neighbours():
                if n not in seen and n not in walls:
                    seen.add(n)
                    nxt.append(n)
        frontier = nxt
    return seen

walls = {Cell(r, c) for r in range(-40, 40) for c in range(-40, 40) if (r * 7 + c * 13) % 11 == 0}
reached = flood(walls, Cell(1, 1), 5000)
for k in range(3):
    reached = flood(walls, Cell(k, -k), 5000)
print(len(walls), len(reached))
a = set(range(0, 30000, 3))
b = set(range(0, 30000, 5))
acc = 0
for i in range(40):
    acc += len(a | b) + len(a & b) + len(a - b) + len(a ^ b)
    fs = frozenset(x for x in a if x % 7 == 0)
    acc += len(fs & b) + (fs <= a)
tuples = {(i % 50, i % 30): i for i in range(30000)}
print(acc, len(tuples), tuples[(3, 3)])
