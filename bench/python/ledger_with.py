# Context managers in loops: a timer-like span recorder, a transaction that
# rolls back on an exception and swallows only its own, nested with
# statements with several managers, and __exit__ seeing the exception type.

class Ledger:
    def __init__(self):
        self.balance = 0
        self.log = []

class Transaction:
    def __init__(self, ledger):
        self.ledger = ledger
    def __enter__(self):
        self.saved = self.ledger.balance
        self.rolled = False
        self.n = len(self.ledger.log)
        return self
    def add(self, amount):
        self.ledger.balance += amount
        self.ledger.log.append(amount)
        if self.ledger.balance < 0:
            raise ValueError("overdrawn")
    def __exit__(self, et, ev, tb):
        if et is None:
            return False
        self.ledger.balance = self.saved
        self.rolled = True
        del self.ledger.log[self.n:]
        return et is ValueError

class Span:
    depth = 0
    def __init__(self, name, spans):
        self.name = name
        self.spans = spans
    def __enter__(self):
        Span.depth += 1
        self.spans.append((Span.depth, self.name))
        return self.name
    def __exit__(self, *exc):
        Span.depth -= 1
        return None

class Lock:
    def __init__(self):
        self.held = False
        self.taken = 0
    def __enter__(self):
        if self.held:
            raise RuntimeError("lock held")
        self.held = True
        self.taken += 1
    def __exit__(self, et, ev, tb):
        self.held = False

led = Ledger()
lock = Lock()
spans = []
rolled = 0
for i in range(60000):
    with lock, Span("tx", spans) as nm:
        with Transaction(led) as tx:
            tx.add(i % 17 - 8)
            tx.add(i % 5 - 3)
        if tx.rolled:
            rolled += 1
        if i % 4 == 0:
            with Span(nm + "-inner", spans):
                pass
    if len(spans) > 1000:
        del spans[:900]
print(led.balance, len(led.log), rolled, lock.taken, lock.held, Span.depth)
print(spans[-3:])
try:
    with lock:
        with lock:
            pass
except RuntimeError as e:
    print("RuntimeError", e, lock.held)
try:
    with Transaction(led) as tx:
        raise KeyError("x")
except KeyError as e:
    print("KeyError", e)
