# Records written as users write dataclass-like classes: __init__ with
# defaults and keywords, __eq__, __hash__ and __repr__ by hand, sets and
# dicts of records, ordering by __lt__, copies by a replace() method.
class Point:
    __slots__ = ('x', 'y')
    def __init__(self, x, y):
        self.x = x
        self.y = y
    def __eq__(self, other):
        if other.__class__ is not self.__class__:
            return NotImplemented
        return self.x == other.x and self.y == other.y
    def __hash__(self):
        return hash((self.x, self.y))
    def __repr__(self):
        return 'Point(x=%r, y=%r)' % (self.x, self.y)
    def __lt__(self, other):
        return (self.x, self.y) < (other.x, other.y)

class Item:
    def __init__(self, name, price, qty=1, tags=(), where=None):
        self.name = name
        self.price = price
        self.qty = qty
        self.tags = tuple(tags)
        self.where = where
    def __eq__(self, other):
        if not isinstance(other, Item):
            return NotImplemented
        return (self.name, self.price, self.qty, self.tags, self.where) == \
               (other.name, other.price, other.qty, other.tags, other.where)
    def __ne__(self, other):
        r = self.__eq__(other)
        return r if r is NotImplemented else not r
    def __hash__(self):
        return hash((self.name, self.price, self.qty, self.tags))
    def __repr__(self):
        return '%s(name=%r, price=%r, qty=%r, tags=%r, where=%r)' % (
            type(self).__name__, self.name, self.price, self.qty, self.tags, self.where)
    def replace(self, **changes):
        fields = {'name': self.name, 'price': self.price, 'qty': self.qty,
                  'tags': self.tags, 'where': self.where}
        fields.update(changes)
        return type(self)(**fields)
    @property
    def total(self):
        return self.price * self.qty

class Perishable(Item):
    def __init__(self, name, price, qty=1, tags=(), where=None, days=7):
        super().__init__(name, price, qty, tags, where)
        self.days = days
    def __eq__(self, other):
        r = super().__eq__(other)
        if r is NotImplemented or not r:
            return r
        return isinstance(other, Perishable) and self.days == other.days
    def __hash__(self):
        return hash((super().__hash__(), self.days))
    def replace(self, **changes):
        days = changes.pop('days', self.days)
        r = super().replace(**changes)
        r.days = days
        return r
    def __repr__(self):
        return super().__repr__()[:-1] + ', days=%r)' % self.days

NAMES = ['apple', 'bolt', 'cable', 'drill', 'egg', 'flour', 'glue', 'hinge', 'ink', 'jam']
TAGS = ['red', 'metal', 'food', 'tool', 'small', 'big']

def build(n, seed):
    items = []
    for i in range(n):
        seed = (seed * 69069 + 1) & 0xffffffff
        name = NAMES[seed % len(NAMES)]
        price = (seed >> 8) % 1000 / 100.0
        qty = 1 + (seed >> 4) % 5
        tags = [TAGS[(seed >> k) % len(TAGS)] for k in (3, 7)]
        where = Point((seed >> 12) % 7, (seed >> 16) % 5)
        if name in ('apple', 'egg', 'flour', 'jam'):
            items.append(Perishable(name, price, qty=qty, tags=tags, where=where, days=seed % 9))
        else:
            items.append(Item(name, price, qty, tags=tags, where=where))
    return items

def main(seed):
    items = build(8000, seed)
    unique = set(items)
    by_place = {}
    for it in items:
        by_place.setdefault(it.where, []).append(it)
    dups = sum(1 for a, b in zip(items, items[1:]) if a == b)
    neq = sum(1 for a, b in zip(items, items[3:]) if a != b)
    cheaper = [it.replace(price=round(it.price * 0.9, 2)) for it in items]
    fresher = [it.replace(days=it.days + 1) if isinstance(it, Perishable) else it for it in items[:2000]]
    same = sum(1 for a, b in zip(items, cheaper) if a == b)
    value = sum(it.total for it in items)
    places = sorted(by_place)
    text = [repr(it) for it in items[::50]]
    found = sum(1 for it in cheaper if it in unique)
    counts = {}
    for it in items:
        counts[it] = counts.get(it, 0) + 1
    print(len(items), len(unique), len(by_place), dups, neq, same, found, len(counts))
    print(round(value, 2), places[:3], places[-1])
    print(text[0])
    print(text[-1])
    print(sum(len(t) for t in text), len(set(hash(p) for p in places)))
    print(sum(1 for a, b in zip(fresher, items) if a == b), max(counts.values()))

for seed in (12345, 777, 31337):
    main(seed)
