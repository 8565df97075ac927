# Number formats by table: Roman numerals both ways, English ordinals,
# thousands separators by hand, time durations as h:mm:ss, and sizes in
# KiB/MiB with rounding, each over many values.
VALS = [(1000, 'M'), (900, 'CM'), (500, 'D'), (400, 'CD'), (100, 'C'), (90, 'XC'),
        (50, 'L'), (40, 'XL'), (10, 'X'), (9, 'IX'), (5, 'V'), (4, 'IV'), (1, 'I')]
RV = {'I': 1, 'V': 5, 'X': 10, 'L': 50, 'C': 100, 'D': 500, 'M': 1000}

def to_roman(n):
    out = []
    for v, s in VALS:
        while n >= v:
            out.append(s)
            n -= v
    return ''.join(out)

def from_roman(s):
    total = 0
    for i, ch in enumerate(s):
        v = RV[ch]
        if i + 1 < len(s) and RV[s[i + 1]] > v:
            total -= v
        else:
            total += v
    return total

def ordinal(n):
    if 10 <= n % 100 <= 20:
        suf = 'th'
    else:
        suf = {1: 'st', 2: 'nd', 3: 'rd'}.get(n % 10, 'th')
    return str(n) + suf

def commas(n):
    s = str(abs(n))
    groups = []
    while len(s) > 3:
        groups.insert(0, s[-3:])
        s = s[:-3]
    groups.insert(0, s)
    return ('-' if n < 0 else '') + ','.join(groups)

def duration(sec):
    h, rem = divmod(sec, 3600)
    m, s = divmod(rem, 60)
    return '%d:%02d:%02d' % (h, m, s)

def size(n):
    for unit in ('B', 'KiB', 'MiB', 'GiB'):
        if n < 1024:
            return '%.1f %s' % (n, unit) if unit != 'B' else '%d B' % n
        n /= 1024
    return '%.1f TiB' % n

rs = [to_roman(n) for n in range(1, 4000)]
print(all(from_roman(r) == i + 1 for i, r in enumerate(rs)), max(rs, key=len), sum(map(len, rs)))
print(' '.join(ordinal(n) for n in (1, 2, 3, 4, 11, 12, 13, 21, 22, 101, 111, 112)))
c = [commas(n * 7919 - 10 ** 6) for n in range(60000)]
print(c[0], c[-1], sum(map(len, c)))
d = [duration(s * 37) for s in range(60000)]
print(d[-1], sum(map(len, d)))
z = [size(3 ** k % (1 << 40)) for k in range(4000)]
print(z[:6], z[-1])
print(sum(len(to_roman(n)) for n in range(1, 4000, 3)) + sum(from_roman(to_roman(n)) for n in range(1, 4000, 5)))
