# List slicing and concatenation heavy code: rotations by slices, chunks,
# windows, reversed slices, strided copies, slice assignment and deletion,
# lists joined with + and *, and a deck shuffled by cut and riffle.
data = list(range(3000))
acc = 0
for k in range(3000):
    rot = data[k:] + data[:k]
    acc += rot[0] + rot[-1]
print(acc)
chunks = [data[i:i + 64] for i in range(0, len(data), 64)]
print(len(chunks), sum(len(c) for c in chunks), chunks[-1][:3])
wins = 0
for i in range(len(data) - 10):
    w = data[i:i + 10]
    wins += w[-1] - w[0]
print(wins)
print(sum(data[::-1][:100]), data[::7][-3:], data[-10::3])
d = data[:]
for i in range(200):
    d[i:i + 5] = d[i + 5:i:-1]
print(d[:12], len(d))
e = data[:]
while len(e) > 100:
    del e[::3]
print(e[:10], len(e))
deck = list(range(52))
for r in range(30000):
    cut = (r * 17) % 52
    deck = deck[cut:] + deck[:cut]
    left, right = deck[:26], deck[26:]
    deck = [None] * 52
    deck[::2] = left
    deck[1::2] = right
print(deck[:13])
grid = [[0] * 8] * 3 + [[1] * 8 for _ in range(5)]
print(sum(sum(r) for r in grid), grid[2] is grid[0])
s = []
for i in range(6000):
    s = s + [i] if i % 100 else [i] + s
print(s[:5], len(s))
t = ()
for i in range(1500):
    t = t + (i,)
print(len(t), t[-3:], (t * 2)[1499:1502])
m = [1, 2, 3] * 20000
m[10:20000] = []
print(len(m), m[:12])
