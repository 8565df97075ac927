# __repr__ and __str__ reached every way a program reaches them: print of
# an object and of lists holding objects, str(), repr(), f-strings with
# !r and format specs through __format__, % formatting, and joins.

class Money:
    def __init__(self, cents, cur="EUR"):
        self.cents = cents
        self.cur = cur
    def __repr__(self):
        return "Money(%d, %r)" % (self.cents, self.cur)
    def __str__(self):
        return "%d.%02d %s" % (self.cents // 100, self.cents % 100, self.cur)
    def __format__(self, spec):
        if spec == "short":
            return str(self.cents // 100) + self.cur[0]
        return format(str(self), spec)

class Item:
    def __init__(self, name, price, qty):
        self.name = name
        self.price = price
        self.qty = qty
    def __repr__(self):
        return f"Item({self.name!r}, {self.price!r}, {self.qty})"
    def __str__(self):
        return f"{self.qty:3d} x {self.name:<10} @ {self.price}"

class Tag:
    def __init__(self, t):
        self.t = t
    def __repr__(self):
        return "<" + self.t + ">"

class Plain:
    pass

def invoice(items):
    lines = []
    for it in items:
        lines.append(str(it))
        lines.append(repr(it))
        lines.append(f"{it.price:>14} | {it.price:short} | {it!r:.12}")
        lines.append("%s / %r" % (it.price, it.price))
    return "\n".join(lines)

items = [Item("w%d" % i, Money(i * 137 % 10000), i % 9 + 1) for i in range(300)]
total = 0
for rnd in range(160):
    text = invoice(items)
    total += len(text)
    tags = [Tag("t" + str(i % 7)) for i in range(100)]
    total += len(str(tags)) + len(repr({i: tags[i] for i in range(5)}))
    total += len(f"{tags[3]} {tags[4]!s} {tags[5]!r}")
print(total)
print(text[:200])
print(items[3])
print(items[:3])
print([Money(5), Money(123456, "USD")], (Tag("a"),))
print(str(Plain())[:14], repr(Plain)[:15])
