# Huffman coding with a sorted list as the priority queue: frequencies
# counted in a dict, trees as tuples, the code table built recursively,
# text encoded to a bit string and decoded back by walking the tree.
import math
# A small xorshift generator stands in for the random module, so the
# output is the same on every Python.
class Rand:
    def __init__(self, seed=1):
        self.seed(seed)
    def seed(self, s):
        self.x = (s * 2654435761 + 1) & 0xFFFFFFFF or 1
    def next(self):
        x = self.x
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.x = x
        return x
    def random(self):
        return self.next() / 4294967296.0
    def randint(self, a, b):
        return a + self.next() % (b - a + 1)
    def randrange(self, a, b=None):
        if b is None:
            a, b = 0, a
        return a + self.next() % (b - a)
    def choice(self, seq):
        return seq[self.next() % len(seq)]
    def uniform(self, a, b):
        return a + (b - a) * self.random()
    def shuffle(self, a):
        for i in range(len(a) - 1, 0, -1):
            j = self.next() % (i + 1)
            a[i], a[j] = a[j], a[i]
    def sample(self, pop, k):
        pool = list(pop)
        self.shuffle(pool)
        return pool[:k]
    def gauss(self, mu, sigma):
        u1 = 1.0 - self.random()
        u2 = self.random()
        return mu + sigma * math.sqrt(-2.0 * math.log(u1)) * math.cos(2 * math.pi * u2)
random = Rand()
random.seed(4)
WORDS = 'the quick brown fox jumps over a lazy dog while seven wizards quietly hex jolly bumpkins'.split()
text = ' '.join(random.choice(WORDS) for _ in range(6000))

def build(text):
    freq = {}
    for ch in text:
        freq[ch] = freq.get(ch, 0) + 1
    queue = sorted([(f, i, ch) for i, (ch, f) in enumerate(sorted(freq.items()))])
    n = len(queue)
    while len(queue) > 1:
        a = queue.pop(0)
        b = queue.pop(0)
        node = (a[0] + b[0], n, (a, b))
        n += 1
        queue.append(node)
        queue.sort(key=lambda t: (t[0], t[1]))
    return queue[0]

def codes(node, prefix, table):
    payload = node[2]
    if isinstance(payload, str):
        table[payload] = prefix or '0'
    else:
        codes(payload[0], prefix + '0', table)
        codes(payload[1], prefix + '1', table)
    return table

def decode(bits, tree):
    out = []
    node = tree
    for b in bits:
        node = node[2][0] if b == '0' else node[2][1]
        if isinstance(node[2], str):
            out.append(node[2])
            node = tree
    return ''.join(out)

for rep in range(10):
    tree = build(text)
    table = codes(tree, '', {})
    bits = ''.join([table[c] for c in text])
    back = decode(bits, tree)
print(len(text), len(bits), back == text)
print(sorted(table.items(), key=lambda kv: (len(kv[1]), kv[0]))[:6])
packed = bytearray()
for i in range(0, len(bits), 8):
    packed.append(int(bits[i:i + 8].ljust(8, '0'), 2))
print(len(packed), packed[:8].hex())
