# pykit: --heap 98304
# pykit: --heap 262144
# pykit: --heap 524288
# pykit: --heap 1048576
# pykit: --heap 2097152
# pykit: --heap 24000000
# Runaway recursion raises RecursionError, a RuntimeError, whatever the heap
# size, in every shape of call; the program catches it and goes on, again
# and again, and recursion that stays shallow still works.


def plain(n):
    return plain(n + 1)


def packed(n, *rest, **kw):
    return [packed(n + 1, n, key=n)]


def ping(n):
    return pong(n + 1)


def pong(n):
    return ping(n + 1) + 1


class Node:
    def __init__(self, depth):
        self.child = Node(depth + 1)

    def walk(self):
        return self.walk()

    def __repr__(self):
        return 'Node(%r)' % (self,)


class Deep:
    @property
    def value(self):
        return self.value


def keeps_text(n):
    label = 'level %d' % n
    return keeps_text(n + 1) + label


def closure(n):
    def inner():
        return closure(n + 1)
    return inner()


def through_map(n):
    return list(map(through_map, [n + 1]))


def catcher(n):
    try:
        return catcher(n + 1)
    except RecursionError:
        return n


shapes = [('plain', lambda: plain(0)), ('packed', lambda: packed(0)), ('mutual', lambda: ping(0)),
          ('init', lambda: Node(0)), ('method', lambda: Node.walk(object.__new__(Node))),
          ('repr', lambda: repr(object.__new__(Node))), ('property', lambda: Deep().value),
          ('text', lambda: keeps_text(0)), ('closure', lambda: closure(0)), ('map', lambda: through_map(0)),
          ('lambda', lambda: (lambda f: f(f))(lambda f: f(f)))]
for name, run in shapes:
    for attempt in range(2):
        try:
            run()
            print(name, 'returned')
        except RuntimeError as e:
            print(name, type(e).__name__, isinstance(e, RecursionError))

print('deepest caught', catcher(0) > 10)


def depth(n):
    return 0 if n == 0 else 1 + depth(n - 1)


def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)


print(depth(100), fib(15), sum(depth(k) for k in range(40)))
try:
    plain(0)
except Exception as e:
    print('caught as Exception:', type(e).__name__)
data = [list(range(30)) for _ in range(40)]
try:
    keeps_text(0)
except RecursionError:
    print('with data held', len(data), sum(map(len, data)))
