# Records as namedtuples, as users keep rows of data: made by place and by
# keyword (with defaults), read by field, sorted by fields and grouped,
# totals per group, updated with _replace, turned into dicts with _asdict
# and made from rows with _make.
from collections import namedtuple

Sale = namedtuple('Sale', 'region item qty price discount', defaults=[0.0])
Total = namedtuple('Total', ['region', 'count', 'amount'])

regions = ['north', 'south', 'east', 'west', 'centre']
items = ['apple', 'pear', 'plum', 'fig', 'kiwi', 'lime', 'date']


def make(n):
    seed = 5
    rows = []
    for i in range(n):
        seed = (seed * 1103515245 + 12345) & 0x7fffffff
        region = regions[seed % 5]
        item = items[(seed >> 4) % 7]
        qty = 1 + (seed >> 8) % 20
        price = 0.5 + ((seed >> 12) % 300) / 100
        if i % 3 == 0:
            rows.append(Sale(region, item, qty, price))
        elif i % 3 == 1:
            rows.append(Sale(region=region, item=item, qty=qty, price=price, discount=0.1))
        else:
            rows.append(Sale._make((region, item, qty, price, 0.05)))
    return rows


def report(rows):
    rows = sorted(rows, key=lambda s: (s.region, s.item, -s.qty))
    groups = {}
    for s in rows:
        groups.setdefault(s.region, []).append(s)
    totals = []
    for region, group in groups.items():
        amount = 0.0
        for s in group:
            amount += s.qty * s.price * (1 - s.discount)
        totals.append(Total(region, len(group), round(amount, 2)))
    totals.sort(key=lambda t: -t.amount)
    top = max(rows, key=lambda s: s.qty * s.price)
    cheap = [s._replace(price=round(s.price * 0.9, 2)) for s in rows if s.price > 3.0]
    as_dicts = [s._asdict() for s in rows[:2000]]
    seen = len(set(rows))
    return totals, top, len(cheap), sum(d['qty'] for d in as_dicts), seen


rows = make(30000)
print(report(rows))
print(repr(rows[0]), rows[1] == tuple(rows[1]), rows[2]._fields)
