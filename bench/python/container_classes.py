# Container classes users write: a fixed-size ring buffer and a sparse
# matrix with __getitem__/__setitem__/__len__/__contains__/__iter__, a
# bag (multiset) over a dict, an iterator class with __iter__/__next__
# driving for loops, and list(), sum(), sorted() and `in` over them.

class Ring:
    def __init__(self, size):
        self.buf = [None] * size
        self.size = size
        self.start = 0
        self.count = 0
    def __len__(self):
        return self.count
    def append(self, v):
        if self.count < self.size:
            self.buf[(self.start + self.count) % self.size] = v
            self.count += 1
        else:
            self.buf[self.start] = v
            self.start = (self.start + 1) % self.size
    def __getitem__(self, i):
        if i < 0:
            i += self.count
        if not 0 <= i < self.count:
            raise IndexError("ring index out of range")
        return self.buf[(self.start + i) % self.size]
    def __setitem__(self, i, v):
        if not 0 <= i < self.count:
            raise IndexError("ring index out of range")
        self.buf[(self.start + i) % self.size] = v
    def __iter__(self):
        return RingIter(self)
    def __contains__(self, v):
        for i in range(self.count):
            if self.buf[(self.start + i) % self.size] == v:
                return True
        return False

class RingIter:
    def __init__(self, ring):
        self.ring = ring
        self.i = 0
    def __iter__(self):
        return self
    def __next__(self):
        if self.i >= self.ring.count:
            raise StopIteration
        v = self.ring[self.i]
        self.i += 1
        return v

class Sparse:
    def __init__(self, n, m):
        self.n = n
        self.m = m
        self.cells = {}
    def __getitem__(self, key):
        return self.cells.get(key, 0)
    def __setitem__(self, key, v):
        i, j = key
        if not (0 <= i < self.n and 0 <= j < self.m):
            raise KeyError(key)
        if v:
            self.cells[key] = v
        else:
            self.cells.pop(key, None)
    def __len__(self):
        return len(self.cells)
    def __contains__(self, key):
        return key in self.cells
    def __iter__(self):
        return iter(sorted(self.cells))

class Bag:
    def __init__(self, items=()):
        self.d = {}
        for x in items:
            self.add(x)
    def add(self, x):
        self.d[x] = self.d.get(x, 0) + 1
    def __len__(self):
        return sum(self.d.values())
    def __contains__(self, x):
        return x in self.d
    def __getitem__(self, x):
        return self.d.get(x, 0)
    def __iter__(self):
        for k, c in self.d.items():
            for _ in range(c):
                yield k

class Countdown:
    def __init__(self, n):
        self.n = n
    def __iter__(self):
        return self
    def __next__(self):
        if self.n <= 0:
            raise StopIteration
        self.n -= 1
        return self.n

r = Ring(64)
total = 0
for i in range(130000):
    r.append(i * 3 % 101)
    if i % 50 == 0:
        total += sum(r) + len(r) + r[-1] + r[0]
        if len(r) > 5:
            r[5] = -1
        total += (7 in r) + (-5 in r)
print(total, list(r)[:8])

sp = Sparse(100, 100)
for i in range(5000):
    sp[(i * 7) % 100, (i * 11) % 100] = i % 13
acc = 0
for rnd in range(200):
    for i in range(100):
        acc += sp[i, (i * 3) % 100] + ((i, i) in sp)
for key in sp:
    acc += sp[key]
print(len(sp), acc)
try:
    sp[100, 0] = 1
except KeyError as e:
    print("KeyError", e)

b = Bag(w for i in range(3000) for w in ("a", "bb", "a", "c%d" % (i % 10)))
print(len(b), b["a"], "bb" in b, "zz" in b, sorted(set(b))[:4])
n = 0
for rnd in range(2000):
    for k in Countdown(100):
        n += k
print(n, list(Countdown(5)), sorted(Countdown(4)))
try:
    r[1000]
except IndexError as e:
    print("IndexError", e)
