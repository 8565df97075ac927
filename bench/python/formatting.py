# String building and formatting: f-strings with specs, %-format, str.format, join.
def report(rows):
    out = []
    for name, qty, price in rows:
        total = qty * price
        out.append(f"{name:<12}|{qty:>5d}|{price:>9.2f}|{total:>11,.2f}|{qty:#06x}")
    return "\n".join(out)

def legacy(rows):
    parts = []
    for i, (name, qty, price) in enumerate(rows):
        parts.append("%-10s %4d %8.3f %s" % (name, qty, price, i))
        parts.append("{0}:{1:>6}:{2:.1e}".format(name, qty, price))
        parts.append("{n}-{q:03d}".format(n=name, q=qty % 1000))
    return "".join(parts)

names = ["apple", "banana", "cherry", "date", "elderberry", "fig", "grape"]
rows = [(names[i % 7] + str(i), (i * 37) % 1000, (i * 13.7) % 250.0) for i in range(3000)]
h = 0
for rep in range(12):
    s = report(rows)
    t = legacy(rows)
    h = (h * 31 + len(s) + len(t)) % 1000003
    h = (h + sum(ord(c) for c in s[-200:])) % 1000003
print(h)
print(report(rows[:3]))
print(legacy(rows[:2]))
print(f"{3.14159:+.3f} {42:b} {255:X} {1234567:_d} {0.5:%} {12:^8} {'x':*>5}")
print("%5.1f%% %r %s %c %o %e" % (99.5, "q", None, 65, 8, 12345.678))
