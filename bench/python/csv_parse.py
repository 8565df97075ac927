# A CSV-like report: lines generated as text, split into fields, numbers
# parsed, rows aggregated by key in dicts, then a formatted summary with
# f-strings, %-formatting and str.format.
regions = ['north', 'south', 'east', 'west', 'centre']
products = ['bolt', 'nut', 'gear', 'cog', 'axle', 'pin', 'rod']
lines = ['date,region,product,qty,price,note']
seed = 99
for i in range(20000):
    seed = (seed * 1664525 + 1013904223) & 0xffffffff
    lines.append('2024-%02d-%02d, %s ,%s,%d,%d.%02d,%s' % (
        1 + seed % 12, 1 + (seed >> 4) % 28, regions[(seed >> 8) % 5],
        products[(seed >> 12) % 7], 1 + (seed >> 16) % 50,
        (seed >> 20) % 100, (seed >> 3) % 100, 'rush' if seed & 64 else ''))
text = '\n'.join(lines)

check = 0
for rnd in range(8):
    header, *body = text.split('\n')
    cols = header.split(',')
    by_region = {}
    by_month = {}
    qty_by_prod = {}
    rush = 0
    for line in body:
        f = line.split(',')
        month = int(f[0][5:7])
        region = f[1].strip()
        qty = int(f[3])
        price = float(f[4])
        amount = qty * price
        by_region[region] = by_region.get(region, 0.0) + amount
        m = by_month.setdefault(month, [0, 0.0])
        m[0] += 1
        m[1] += amount
        qty_by_prod[f[2]] = qty_by_prod.get(f[2], 0) + qty
        if f[5] == 'rush':
            rush += 1
    out = []
    for region in sorted(by_region):
        out.append(f'{region:>8}: {by_region[region]:12.2f}')
    for month, (n, amt) in sorted(by_month.items()):
        out.append('%02d %6d %14.2f' % (month, n, amt))
    for prod, q in sorted(qty_by_prod.items(), key=lambda kv: (-kv[1], kv[0])):
        out.append('{:<6}|{:>8}'.format(prod, q))
    report = '\n'.join(out)
    check += len(report) + rush + len(cols)
    check += sum(ord(c) for c in report[::7])
    check += report.count('0') + report.find('west') + len(report.replace('.', ''))
print(check)
print(report.splitlines()[0])
