# Records sorted as users sort them: by tuple keys, by key functions
# (lambdas and a named function), reversed, by a str field, with min/max
# under a key, and grouped after the sort.
def lcg(seed):
    while True:
        seed = (seed * 1103515245 + 12345) & 0x7fffffff
        yield seed

rnd = lcg(7)
cities = ['Oslo', 'Lima', 'Kyiv', 'Doha', 'Rome', 'Bern', 'Riga', 'Baku', 'Male', 'Suva']
names = ['ann', 'bob', 'cy', 'dee', 'eve', 'fay', 'gus', 'hal', 'ivy', 'jo', 'kim', 'lou']
records = []
for i in range(6000):
    r = next(rnd)
    records.append({
        'id': i,
        'name': names[r % 12] + str(r % 97),
        'city': cities[(r >> 5) % 10],
        'age': 18 + (r >> 9) % 60,
        'score': ((r >> 3) % 10000) / 100.0,
    })
rows = [(d['city'], d['age'], d['name'], d['id']) for d in records]

def by_score(d):
    return d['score']

check = 0
for rnd_i in range(15):
    s1 = sorted(rows)
    s2 = sorted(rows, key=lambda t: (t[1], t[0]))
    s3 = sorted(records, key=by_score, reverse=True)
    s4 = sorted(records, key=lambda d: (-d['age'], d['name']))
    s5 = sorted(rows, key=lambda t: t[2], reverse=True)
    s6 = sorted([d['name'] for d in records])
    lst = list(rows)
    lst.sort(key=lambda t: (t[0], -t[1]))
    lst.reverse()
    ages = [d['age'] for d in records]
    ages.sort(reverse=True)
    oldest = max(records, key=lambda d: (d['age'], d['id']))
    best = min(rows, key=lambda t: (t[2], t[3]))
    check += s1[0][3] + s1[-1][3] * 3 + s2[100][3] + s3[0]['id'] + s4[5]['id'] + s5[7][3]
    check += len(s6[0]) + lst[10][3] + ages[500] + oldest['id'] + best[3]
    # grouping after a sort: runs of equal cities
    prev = None
    groups = 0
    for t in s1:
        if t[0] != prev:
            groups += 1
            prev = t[0]
    check += groups
    check = check % 1000000007
    check += sum(1 for a, b in zip(s1, s1[1:]) if a < b)
    check += sum(1 for a, b in zip(s6, s6[1:]) if a == b)
print(check)
