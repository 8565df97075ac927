# Each exception a program raises as control flow, raised and caught in a
# loop: the seconds of the best of three rounds of each (raise_bench.sh
# runs it with pykit and python3 and prints the ratios).
import time
N = 200000
class D(dict):
    pass
class It:
    def __iter__(self): return self
    def __next__(self): raise StopIteration
class O:
    pass
class It3:
    def __init__(self): self.i = 0
    def __iter__(self): return self
    def __next__(self):
        if self.i >= 3: raise StopIteration
        self.i += 1
        return self.i
# (name, set-up, the statement that raises, what catches it): each made into
# a function whose loop runs the statement inside a try
CASES = [
    ('zdiv_int', 'a = 5; b = 0', 'a / b', 'ZeroDivisionError'),
    ('zfloordiv_int', 'a = 5; b = 0', 'a // b', 'ZeroDivisionError'),
    ('zmod_int', 'a = 5; b = 0', 'a % b', 'ZeroDivisionError'),
    ('zdiv_float', 'a = 5.0; b = 0.0', 'a / b', 'ZeroDivisionError'),
    ('zmod_float', 'a = 5.0; b = 0.0', 'a % b', 'ZeroDivisionError'),
    ('zdivmod', 'a = 5; b = 0', 'divmod(a, b)', 'ZeroDivisionError'),
    ('zpow', 'a = 0; b = -1', 'pow(a, b)', 'ZeroDivisionError'),
    ('keyerr_dict', "d = {'a': 1}", "d['b']", 'KeyError'),
    ('keyerr_sub', 'd = D(a=1)', "d['b']", 'KeyError'),
    ('idx_tuple', 't = (1, 2)', 't[5]', 'IndexError'),
    ('idx_str', "t = 'ab'", 't[5]', 'IndexError'),
    ('idx_list', 't = [1, 2]', 't[5]', 'IndexError'),
    ('idx_range', 't = range(2)', 't[5]', 'IndexError'),
    ('attr', 'o = O()', 'o.x', 'AttributeError'),
    ('attr_none', 'o = None', 'o.x', 'AttributeError'),
    ('attr_method', 'o = None', 'o.upper()', 'AttributeError'),
    ('typeerr', "a = 'a'; b = 1", 'a + b', 'TypeError'),
    ('typeerr_cmp', "a = 'a'; b = 1", 'a < b', 'TypeError'),
    ('int_none', 'v = None', 'int(v)', 'TypeError'),
    ('pop_empty', 'l = []', 'l.pop()', 'IndexError'),
    ('stop_next', 'it = It()', 'next(it)', 'StopIteration'),
    ('stop_listiter', 'it = iter([])', 'next(it)', 'StopIteration'),
]
tests = []
for name, setup, stmt, exc in CASES:
    src = ('def %s(n):\n    c = 0\n    %s\n    for i in range(n):\n        try:\n            %s\n'
           '        except %s:\n            c += 1\n    return c\n' % (name, setup, stmt, exc))
    exec(src, globals())
    tests.append(globals()[name])
def for_class_iter(n):
    c = 0
    for i in range(n // 4):
        for x in It3():
            c += x
    return c
tests.append(for_class_iter)
for t in tests:
    best = None
    for k in range(3):
        t0 = time.time_ns()
        r = t(N)
        dt = time.time_ns() - t0
        if best is None or dt < best:
            best = dt
    print('%-14s %d %.4f' % (t.__name__, r, best / 1e9))
