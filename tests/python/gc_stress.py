# pykit: --heap 400000
# pykit: --heap 12582912
# Mixed workloads on a small heap, so collections run in the middle of
# everything: calls, closures, generators, classes, dicts and strings.
class Item:
    def __init__(self, k):
        self.k = k
        self.tags = {'t%d' % (k % 7): k}
    def score(self):
        return sum(self.tags.values()) + len(str(self.k))
def make_counter():
    c = [0]
    def inc():
        c[0] += 1
        return c[0]
    return inc
def gen(n):
    for i in range(n):
        yield Item(i)
results = []
for rnd in range(40):
    inc = make_counter()
    items = list(gen(150))
    by_tag = {}
    for it in items:
        for t in it.tags:
            by_tag.setdefault(t, []).append(it.score())
        inc()
    text = ','.join(str(v) for v in sorted(by_tag))
    big = 2 ** (100 + rnd) * 3 ** 50
    results.append((inc(), len(text), sum(len(v) for v in by_tag.values()), big % 1000003))
print(results[0], results[-1], len(results))
print(sum(r[3] for r in results))
