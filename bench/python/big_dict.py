# A 70 000-entry dict of tuples built, read back, updated in place and
# grouped, four times over (each table dies old as the next is built).
N = 70000
for rnd in range(4):
    table = {}
    for i in range(N):
        table[i] = (i % 97, i % 13, (i + rnd) & 7)
    total = 0
    for i in range(0, N, 3):
        a, b, c = table[i]
        total += a * b + c
    for i in range(0, N, 5):
        a, b, c = table[i]
        table[i] = (b, a, c + 1)
    groups = {}
    for k, v in table.items():
        key = v[1]
        groups[key] = groups.get(key, 0) + v[2]
    print(len(table), total, len(groups), sum(groups.values()), table[N - 1], table[10])
