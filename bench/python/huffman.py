# Huffman coding with a sorted list as the priority queue: frequencies
# counted in a dict, trees as tuples, the code table built recursively,
# text encoded to a bit string and decoded back by walking the tree.
WORDS = 'the quick brown fox jumps over a lazy dog while seven wizards quietly hex jolly bumpkins'.split()
text = ' '.join(WORDS[(i * i * 31 + i * 7) % len(WORDS)] for i in range(6000))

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
