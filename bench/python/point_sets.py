# Objects as set members and dict keys through their own __hash__ and
# __eq__: points on a grid collected into sets (unions, intersections,
# membership), counted in a dict, and walked by a flood fill.
class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def __hash__(self):
        return hash((self.x, self.y))

    def __eq__(self, other):
        return self.x == other.x and self.y == other.y

    def neighbours(self):
        x, y = self.x, self.y
        return [Point(x + 1, y), Point(x - 1, y), Point(x, y + 1), Point(x, y - 1)]


def walls(n, seed):
    out = set()
    for i in range(n):
        seed = (seed * 69069 + 1) % 4294967296
        out.add(Point(seed % 60, (seed >> 12) % 60))
    return out


def fill(start, blocked, size):
    seen = {start}
    todo = [start]
    while todo:
        p = todo.pop()
        for q in p.neighbours():
            if 0 <= q.x < size and 0 <= q.y < size and q not in blocked and q not in seen:
                seen.add(q)
                todo.append(q)
    return seen


blocked = walls(900, 3)
reached = fill(Point(0, 0), blocked, 60)
print(len(blocked), len(reached))

counts = {}
for rnd in range(24):
    for p in reached:
        for q in p.neighbours():
            counts[q] = counts.get(q, 0) + 1
print(len(counts), max(counts.values()), sum(counts.values()))

other = walls(900, 11)
for rnd in range(30):
    both = (blocked | other, blocked & other, blocked - other, blocked ^ other)
    reached = fill(Point(0, 0), blocked, 60)
print(len(blocked | other), len(blocked & other), len(blocked - other), len(blocked ^ other))
print(sum(1 for p in other if p in blocked), Point(5, 5) in reached)
