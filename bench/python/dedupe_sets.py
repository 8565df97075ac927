# Set-heavy deduplication: records normalised to tuples, seen sets growing,
# duplicates counted, the sets of names and keys combined and compared.
def records(n):
    for i in range(n):
        yield ("user%d" % (i * 7919 % 3001), (i * 31) % 17, i % 3)

total_dups = 0
for rnd in range(3):
    seen = set()
    names = set()
    dups = 0
    unique = []
    for r in records(30000 + rnd * 6000):
        key = (r[0], r[1])
        if key in seen:
            dups += 1
            continue
        seen.add(key)
        names.add(r[0])
        unique.append(r)
    odd = {u[0] for u in unique if u[1] % 2}
    pairs = {(u[1], u[2]) for u in unique}
    both = names & odd
    only = names - odd
    total_dups += dups
    print(len(seen), dups, len(names), len(both), len(only), len(pairs), len(names | odd), odd <= names)
words = set()
for u in unique:
    words.update(u[0].split("r"))
print(total_dups, len(words))
