# A recursion limit the program sets: calls past it raise RecursionError,
# the limit reads back, and a limit at or below the present depth (or below
# 1, or no int) is refused, with python3's texts.
import sys
def depth(n=1):
    try:
        return depth(n + 1)
    except RecursionError:
        return n
for lim in (50, 200, 30):
    sys.setrecursionlimit(lim)
    print(lim, sys.getrecursionlimit(), depth())
def at(n):
    if n == 0:
        try:
            sys.setrecursionlimit(5)
        except RecursionError as e:
            return str(e)
        return 'set'
    return at(n - 1)
sys.setrecursionlimit(100)
print(at(10))
for bad in (0, -5, 1.5, 'x', 2 ** 40):
    try:
        sys.setrecursionlimit(bad)
    except Exception as e:
        print(type(e).__name__, e)
sys.setrecursionlimit(1000)
def deep(n): return 0 if n == 0 else 1 + deep(n - 1)
print(deep(900))
