# Dicts and strings: counting words of a generated text.
words = ['alpha', 'beta', 'gamma', 'delta', 'epsilon', 'zeta', 'eta', 'theta', 'iota', 'kappa',
         'lambda', 'mu', 'nu', 'xi', 'omicron', 'pi', 'rho', 'sigma', 'tau', 'upsilon']
lines = []
seed = 12345
for i in range(20000):
    parts = []
    for j in range(12):
        seed = (seed * 1103515245 + 12345) & 0x7fffffff
        w = words[seed % len(words)]
        if seed % 7 == 0:
            w = w.upper()
        parts.append(w + str(seed % 13))
    lines.append(' '.join(parts))
text = '\n'.join(lines)
counts = {}
for line in text.split('\n'):
    for word in line.split():
        key = word.lower().strip('0123456789')
        counts[key] = counts.get(key, 0) + 1
bigrams = {}
for line in lines[:5000]:
    ws = line.split()
    for a, b in zip(ws, ws[1:]):
        k = a[:3] + '-' + b[:3]
        bigrams[k] = bigrams.get(k, 0) + 1
top = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))[:5]
print(top)
print(len(bigrams), max(bigrams.values()))
print(sum(len(w) for w in counts), '%s|%s' % (top[0][0].upper(), text[:20]))
