# Word frequencies: a generated text of many distinct words counted in a dict,
# then ranked by (-count, word) tuples, by length and by suffix.
syllables = ['ka', 'lo', 'mi', 'ne', 'ru', 'ta', 'vi', 'so', 'pe', 'du', 'ga', 'shi', 'bo', 'ze',
             'fu', 'ri', 'an', 'el', 'ko', 'ya']
seed = 2024

def rnd(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7fffffff
    return (seed >> 8) % n

vocab = []
for i in range(9000):
    w = ''.join(syllables[rnd(len(syllables))] for _ in range(2 + rnd(3)))
    vocab.append(w.capitalize() if i % 11 == 0 else w)

lines = []
for i in range(8000):
    # a skewed choice: a few words are common, most are rare
    ws = [vocab[min(rnd(len(vocab)), rnd(len(vocab)), rnd(len(vocab)))] for _ in range(10)]
    lines.append(' '.join(ws) + ('.' if i % 3 else ','))
text = '\n'.join(lines)

counts = {}
for line in text.splitlines():
    for word in line.split():
        word = word.strip('.,').lower()
        if word:
            counts[word] = counts.get(word, 0) + 1

ranked = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))
print(len(counts), ranked[:8])
print(ranked[-3:])

# the same ranking by plain tuples, with ties broken on the word
pairs = [(-c, w) for w, c in counts.items()]
pairs.sort()
print(pairs[:3] == [(-c, w) for w, c in ranked[:3]])

# longest words first, then alphabetical; stable on equal keys
by_len = sorted(counts, key=lambda w: (-len(w), w))
print(by_len[:5])
by_suffix = sorted(counts, key=lambda w: w[::-1])
print(by_suffix[:5], by_suffix[-5:])
rev = sorted(counts.items(), key=lambda kv: kv[1], reverse=True)
print(rev[:4])

# frequency bands: how many words occur n times
bands = {}
for w, c in counts.items():
    bands.setdefault(c, []).append(w)
for c in sorted(bands)[:5]:
    ws = sorted(bands[c])
    print(c, len(ws), ws[:3])

# rank several times over as a report would
total = 0
for rnd_ in range(30):
    top = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))[:20]
    total += sum(c for _, c in top)
    words = sorted(w for w, c in counts.items() if c > rnd_)
    total += len(words)
print(total)
