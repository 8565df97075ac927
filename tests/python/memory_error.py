# pykit: --heap 400000
# Allocating beyond the heap gives MemoryError and leaves the heap usable.
keep = []
try:
    while True:
        keep.append('x' * 1000)
except MemoryError:
    n = len(keep)
    keep = None
    print('MemoryError after', 'many' if n > 50 else 'few', 'blocks')
data = [str(i) * 10 for i in range(2000)]
print(len(data), data[-1][:8])
data = None
try:
    huge = [0] * 10 ** 8
except MemoryError:
    print('MemoryError for a huge list')
d = {}
try:
    i = 0
    while True:
        d[i] = [i] * 20
        i += 1
except MemoryError:
    d.clear()
    print('MemoryError while growing a dict')
print(sum(range(1000)), [x * x for x in range(5)], {'k': 'v'})
def deep(n):
    return deep(n + 1) + 1
try:
    deep(0)
except (MemoryError, RecursionError) as e:
    print('deep recursion stopped')
print('still running', len(str(2 ** 1000)))
