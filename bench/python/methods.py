# Many small method calls on instances: counters, accounts, a stack and shapes.
class Counter:
    def __init__(self):
        self.n = 0
    def inc(self):
        self.n += 1
    def add(self, k):
        self.n += k
    def get(self):
        return self.n

class Account:
    def __init__(self, owner, balance):
        self.owner = owner
        self.balance = balance
        self.ops = Counter()
    def can_withdraw(self, amount):
        return self.balance >= amount
    def deposit(self, amount):
        self.balance += amount
        self.ops.inc()
    def withdraw(self, amount):
        if self.can_withdraw(amount):
            self.balance -= amount
            self.ops.inc()
            return True
        return False
    def transfer(self, other, amount):
        if self.withdraw(amount):
            other.deposit(amount)

class Stack:
    def __init__(self):
        self.items = []
    def push(self, v):
        self.items.append(v)
    def pop(self):
        return self.items.pop()
    def empty(self):
        return not self.items
    def size(self):
        return len(self.items)

class Shape:
    def __init__(self, name):
        self.name = name
    def describe(self):
        return self.area() + self.perimeter()

class Rect(Shape):
    def __init__(self, w, h):
        Shape.__init__(self, 'rect')
        self.w = w
        self.h = h
    def area(self):
        return self.w * self.h
    def perimeter(self):
        return 2 * (self.w + self.h)

class Square(Rect):
    def __init__(self, s):
        super().__init__(s, s)

class Tri(Shape):
    def __init__(self, a, b, c):
        super().__init__('tri')
        self.a, self.b, self.c = a, b, c
    def area(self):
        return self.a * self.b // 2
    def perimeter(self):
        return self.a + self.b + self.c

accounts = [Account('n%d' % i, 100 + i) for i in range(50)]
for r in range(6000):
    for i in range(50):
        accounts[i].transfer(accounts[(i * 7 + r) % 50], (r + i) % 23)
print(sum(a.balance for a in accounts), sum(a.ops.get() for a in accounts))

c = Counter()
st = Stack()
for i in range(300000):
    st.push(i)
    if i % 3 == 0:
        c.add(st.pop())
    c.inc()
while not st.empty():
    c.add(st.pop() & 7)
print(c.get(), st.size())

shapes = []
for i in range(300):
    shapes.append(Rect(i % 7 + 1, i % 5 + 1) if i % 3 == 0 else Square(i % 9 + 1) if i % 3 == 1 else Tri(3, 4, 5))
total = 0
for r in range(300):
    for s in shapes:
        total += s.describe()
print(total)
