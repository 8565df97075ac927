# Exceptions as control flow: dict misses, bad numbers, exhausted iterators.
def lookup_all(d, keys):
    hits = misses = 0
    for k in keys:
        try:
            hits += d[k]
        except KeyError:
            misses += 1
    return hits, misses

def parse_all(words):
    total = bad = 0
    for w in words:
        try:
            total += int(w)
        except ValueError:
            bad += 1
    return total, bad

def drain(n):
    it = iter(range(n))
    s = 0
    while True:
        try:
            s += next(it)
        except StopIteration:
            break
    return s

class Stop(Exception):
    pass

def find(limit):
    found = 0
    for i in range(limit):
        try:
            if i % 7 == 3:
                raise Stop(i)
            found += 1
        except Stop as e:
            found += e.args[0] & 3
        finally:
            found ^= 1
    return found

d = {i: i * 3 for i in range(0, 2000, 2)}
keys = list(range(2000))
words = [str(i) if i % 3 else 'x%d' % i for i in range(3000)]
acc = 0
for r in range(180):
    h, m = lookup_all(d, keys)
    t, b = parse_all(words)
    acc += h + m + t + b
acc += drain(900000)
acc += find(900000)
print(acc)
