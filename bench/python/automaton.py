# One-dimensional cellular automata on strings: rules 30, 90 and 110 as
# lookup dicts of three-character neighbourhoods, rows built by joining,
# and a run-length summary of each generation.
def step(row, table):
    padded = row[-1] + row + row[0]
    return ''.join([table[padded[i:i + 3]] for i in range(len(row))])

def make_table(rule):
    t = {}
    for n in range(8):
        key = ''.join('#' if n >> b & 1 else '.' for b in (2, 1, 0))
        t[key] = '#' if rule >> n & 1 else '.'
    return t

def rle(s):
    out = []
    prev, count = s[0], 0
    for ch in s:
        if ch == prev:
            count += 1
        else:
            out.append('%d%s' % (count, prev))
            prev, count = ch, 1
    out.append('%d%s' % (count, prev))
    return ''.join(out)

W = 161
for rule in (30, 90, 110, 184):
    table = make_table(rule)
    row = '.' * (W // 2) + '#' + '.' * (W // 2)
    total = 0
    lens = 0
    for gen in range(700):
        row = step(row, table)
        total += row.count('#')
        lens += len(rle(row))
    print(rule, total, lens, row[:60])

# a string-rewriting system: the Thue-Morse and the Fibonacci word
s = 'a'
for _ in range(18):
    s = ''.join('ab' if c == 'a' else 'ba' for c in s)
print(len(s), s.count('a'), s[:32])
f = 'a'
for _ in range(24):
    f = ''.join('ab' if c == 'a' else 'a' for c in f)
print(len(f), f.count('b'), f[:32])
