# An event-driven simulation of a small shop: customers and clerks as
# objects with properties, events in a heap ordered by their own __lt__,
# callbacks kept as closures and bound methods, calls with keywords.

class Heap:
    """A binary heap of objects ordered by their own __lt__."""
    def __init__(self):
        self.items = []
    def __len__(self):
        return len(self.items)
    def push(self, item):
        items = self.items
        items.append(item)
        i = len(items) - 1
        while i > 0:
            parent = (i - 1) >> 1
            if items[i] < items[parent]:
                items[i], items[parent] = items[parent], items[i]
                i = parent
            else:
                break
    def pop(self):
        items = self.items
        last = items.pop()
        if not items:
            return last
        top = items[0]
        items[0] = last
        i, n = 0, len(items)
        while True:
            child = 2 * i + 1
            if child >= n:
                break
            if child + 1 < n and items[child + 1] < items[child]:
                child += 1
            if items[child] < items[i]:
                items[i], items[child] = items[child], items[i]
                i = child
            else:
                break
        return top

class Event:
    __slots__ = ('time', 'seq', 'action', 'args')
    def __init__(self, time, seq, action, args=()):
        self.time = time
        self.seq = seq
        self.action = action
        self.args = args
    def __lt__(self, other):
        if self.time != other.time:
            return self.time < other.time
        return self.seq < other.seq

class Rng:
    def __init__(self, seed):
        self.state = seed
    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7fffffff
        return self.state
    def uniform(self, lo, hi):
        return lo + (hi - lo) * (self.next() / 2147483648.0)

class Customer:
    def __init__(self, ident, arrived, items, patience=30.0):
        self.ident = ident
        self.arrived = arrived
        self._items = items
        self.patience = patience
        self.served_at = None
    @property
    def items(self):
        return self._items
    @property
    def waited(self):
        return (self.served_at or self.arrived) - self.arrived
    @property
    def gave_up(self):
        return self.served_at is None

class Clerk:
    def __init__(self, name, speed):
        self.name = name
        self.speed = speed
        self._busy_until = 0.0
        self.served = 0
        self.busy_time = 0.0
    @property
    def busy_until(self):
        return self._busy_until
    @busy_until.setter
    def busy_until(self, t):
        if t < self._busy_until:
            raise ValueError('time goes forward')
        self._busy_until = t
    def free_at(self, now):
        return self._busy_until <= now
    def service_time(self, customer):
        return 0.5 + customer.items * self.speed

class Shop:
    def __init__(self, clerks, seed=7):
        self.clerks = clerks
        self.queue = []
        self.events = Heap()
        self.now = 0.0
        self.seq = 0
        self.rng = Rng(seed)
        self.done = []
        self.lost = 0
        self.log = {}

    def at(self, time, action, *args):
        self.seq += 1
        self.events.push(Event(time, self.seq, action, args))

    def count(self, what, n=1):
        self.log[what] = self.log.get(what, 0) + n

    def arrive(self, ident):
        c = Customer(ident, self.now, 1 + self.rng.next() % 12, patience=self.rng.uniform(5.0, 40.0))
        self.queue.append(c)
        self.count('arrive')
        def impatient(customer=c):
            if customer.served_at is None and customer in self.queue:
                self.queue.remove(customer)
                self.lost += 1
                self.count('leave')
        self.at(self.now + c.patience, impatient)
        self.at(self.now + self.rng.uniform(0.2, 3.0), self.arrive, ident + 1)
        self.dispatch()

    def finish(self, clerk, customer):
        clerk.served += 1
        self.done.append(customer)
        self.count('finish')
        self.dispatch()

    def dispatch(self):
        for clerk in self.clerks:
            if not self.queue:
                return
            if clerk.free_at(self.now):
                c = self.queue.pop(0)
                c.served_at = self.now
                t = clerk.service_time(c)
                clerk.busy_until = self.now + t
                clerk.busy_time += t
                self.at(self.now + t, self.finish, clerk, c)

    def run(self, until):
        self.at(0.0, self.arrive, 0)
        while self.events:
            ev = self.events.pop()
            if ev.time > until:
                break
            self.now = ev.time
            ev.action(*ev.args)
            self.count('event')

def main():
    total = 0
    for seed in range(1, 9):
        shop = Shop([Clerk('ann', 0.9), Clerk('bob', 1.3), Clerk('cy', 1.1)], seed=seed)
        shop.run(until=9000.0)
        waited = sum(c.waited for c in shop.done)
        given = sum(1 for c in shop.done if c.gave_up)
        busy = sum(k.busy_time for k in shop.clerks)
        served = [k.served for k in shop.clerks]
        total += len(shop.done) * 3 + shop.lost + given + int(waited) + int(busy) + sum(served)
        print(seed, len(shop.done), shop.lost, served, round(waited, 3), round(busy, 3),
              sorted(shop.log.items()))
    print(total)

main()
