# pykit: --heap 24000000
# Native recursion (repr of nested data, __repr__ calling repr, sort keys)
# is stopped by the C-stack check with RecursionError, and the program goes on.
l = []
for i in range(100000):
    l = [l]
try:
    repr(l)
except RecursionError:
    print('RecursionError for a nested list')
class R:
    def __init__(self, n):
        self.n = n
    def __repr__(self):
        return 'R(' + repr(self.n) + ')'
x = 0
for i in range(20000):
    x = R(x)
try:
    repr(x)
except RecursionError:
    print('RecursionError for __repr__')
d = {}
for i in range(20000):
    d = {'k': d}
try:
    str(d)
except RecursionError:
    print('RecursionError for a nested dict')
print(repr(R(R(1))), isinstance(RecursionError(), RuntimeError))
