# Indexing, slicing and searching non-ASCII text by character, from places
# remembered by earlier look-ups: strs that die and are replaced by others
# of the same size (at the same addresses), strs that grow by +=, and walks
# forwards, backwards and by steps must all find the right characters.
import gc

alpha = 'aé€😀bΩ'
seed = 1


def rnd(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7fffffff
    return seed % n


def text(n):
    return ''.join(alpha[rnd(6)] for _ in range(n))


# each round makes a text of the same size as the last round's (freed, so
# often at the same address) whose characters differ; any place kept for
# the freed str would pick the wrong character
sums = []
for rnd_i in range(60):
    t = text(200)
    acc = 0
    for i in (150, 151, 149, 10, 199, 100, -1, -57):
        acc = acc * 7 + ord(t[i])
    acc += t.find('😀', 120) + t.rfind('Ω', 0, 170) + t.index('b' if 'b' in t else t[5])
    acc += len(t[130:190].encode()) + t.count('€', 90, 160)
    sums.append(acc % 1000003)
    del t
    gc.collect()
print(sums)

# a str that grows in place keeps its earlier places right
s = text(100)
marks = []
for k in range(60):
    marks.append(s[len(s) - 3] + s[90] + s[-1])
    s += alpha[k % 6] * (k % 4) + 'x'
print(''.join(marks), len(s), s[95:140])

# walks in every direction over one long text
t = text(3000)
print(sum(ord(t[i]) for i in range(0, len(t), 7)), sum(ord(t[i]) for i in range(len(t) - 1, -1, -13)))
print(t[::-1][:30], t[2999:10:-37][:20], t[5::101])
pos, hits = 0, []
while True:
    pos = t.find('😀b', pos)
    if pos < 0:
        break
    hits.append(pos)
    pos += 1
print(len(hits), hits[:5], hits[-5:], t.rindex('aé') if 'aé' in t else -1)
print([t.startswith(t[i:i + 3], i) for i in (0, 1500, 2997)], t.partition('€Ω')[0][-5:])
