# A bank simulated with dicts of dicts: accounts keyed by id with balance,
# owner and a history list; random transfers, deposits, failed withdrawals,
# interest, and a report of the richest and the overdrawn.
import math
# A small xorshift generator stands in for the random module, so the
# output is the same on every Python.
class Rand:
    def __init__(self, seed=1):
        self.seed(seed)
    def seed(self, s):
        self.x = (s * 2654435761 + 1) & 0xFFFFFFFF or 1
    def next(self):
        x = self.x
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.x = x
        return x
    def random(self):
        return self.next() / 4294967296.0
    def randint(self, a, b):
        return a + self.next() % (b - a + 1)
    def randrange(self, a, b=None):
        if b is None:
            a, b = 0, a
        return a + self.next() % (b - a)
    def choice(self, seq):
        return seq[self.next() % len(seq)]
    def uniform(self, a, b):
        return a + (b - a) * self.random()
    def shuffle(self, a):
        for i in range(len(a) - 1, 0, -1):
            j = self.next() % (i + 1)
            a[i], a[j] = a[j], a[i]
    def sample(self, pop, k):
        pool = list(pop)
        self.shuffle(pool)
        return pool[:k]
    def gauss(self, mu, sigma):
        u1 = 1.0 - self.random()
        u2 = self.random()
        return mu + sigma * math.sqrt(-2.0 * math.log(u1)) * math.cos(2 * math.pi * u2)
random = Rand()
random.seed(42)
accounts = {}
for i in range(500):
    accounts['AC%04d' % i] = {'owner': 'client%d' % (i % 97), 'balance': random.randint(0, 5000),
                              'history': [], 'kind': ('savings', 'checking', 'business')[i % 3]}
ids = list(accounts)
stats = {'ok': 0, 'refused': 0, 'deposits': 0}

def transfer(src, dst, amount):
    a = accounts[src]
    if a['balance'] < amount and a['kind'] != 'business':
        stats['refused'] += 1
        return False
    a['balance'] -= amount
    accounts[dst]['balance'] += amount
    a['history'].append(('out', dst, amount))
    accounts[dst]['history'].append(('in', src, amount))
    stats['ok'] += 1
    return True

for day in range(60):
    for _ in range(1200):
        r = random.random()
        if r < 0.8:
            transfer(random.choice(ids), random.choice(ids), random.randint(1, 800))
        else:
            acc = accounts[random.choice(ids)]
            amt = random.randint(10, 300)
            acc['balance'] += amt
            acc['history'].append(('dep', None, amt))
            stats['deposits'] += 1
    for acc in accounts.values():
        if acc['kind'] == 'savings' and acc['balance'] > 0:
            acc['balance'] += acc['balance'] * 2 // 1000
        if len(acc['history']) > 50:
            acc['history'] = acc['history'][-50:]

by_owner = {}
for aid, acc in accounts.items():
    by_owner.setdefault(acc['owner'], []).append(aid)
totals = {o: sum(accounts[a]['balance'] for a in aids) for o, aids in by_owner.items()}
richest = sorted(totals.items(), key=lambda kv: (-kv[1], kv[0]))[:5]
overdrawn = sorted(a for a, acc in accounts.items() if acc['balance'] < 0)
print(stats)
print(richest)
print(len(overdrawn), overdrawn[:5])
print(sum(acc['balance'] for acc in accounts.values()))
kinds = {}
for acc in accounts.values():
    k = kinds.setdefault(acc['kind'], {'n': 0, 'sum': 0})
    k['n'] += 1
    k['sum'] += acc['balance']
print(sorted(kinds.items()))
