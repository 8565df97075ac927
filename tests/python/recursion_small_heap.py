# pykit: --heap 32768
# pykit: --heap 49152
# pykit: --heap 65536
# The smallest heaps the machine gives: runaway recursion is still a
# RecursionError, caught as a RuntimeError, and the program goes on.
def down(n):
    return down(n + 1)


def packed(n, *rest, **kw):
    return [packed(n + 1, n, key=n)]


for run in (down, packed, down):
    try:
        run(0)
    except RuntimeError as e:
        print(type(e).__name__)
print(sum(range(10)))
