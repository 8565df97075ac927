# A large list of small objects kept alive while many short-lived temporaries
# (tuples, lists, floats) come and go around them.
class Item:
    __slots__ = ("id", "w", "tags")
    def __init__(self, id, w):
        self.id = id
        self.w = w
        self.tags = None

items = [Item(i, (i * 37) % 1000 / 10.0) for i in range(120000)]
acc = 0.0
for rnd in range(4):
    for it in items:
        pair = (it.w, it.id & 15)
        acc += pair[0] * 0.5 + pair[1]
        if it.id % 97 == rnd:
            it.tags = [rnd, it.id % 7]
    best = max(items[rnd::50], key=lambda x: (x.w, -x.id))
    acc += best.w
tagged = sum(1 for it in items if it.tags)
print(len(items), round(acc, 2), tagged, items[500].tags, items[-1].w)
