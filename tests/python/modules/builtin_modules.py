# The built-in modules are made once, outside the heap: importing one costs
# the heap its sys.modules entry and little more, a program's own attributes
# in one are its own, and the module's tables cannot change. Each module is
# imported four times afresh (the first import in the process among them)
# and the cost taken as their mean, so that a stray word on the C++ stack
# keeping a little garbage alive does not decide the figure.
import gc
import sys

NAMES = ('gc', 'math', 'micropython', 'sys', 'errno', 'time', 'struct', 'random',
         'collections', 'io', 'vfs', 'os', 'json', 'array', 'socket')


def free():
    gc.collect()
    return gc.mem_free()


def fresh_import(name):
    kept = sys.modules.pop(name, None)
    before = free()
    __import__(name)
    cost = before - free()
    if kept is not None:
        sys.modules[name] = kept
    else:
        del sys.modules[name]
    return cost


for name in NAMES:
    cost = sum(fresh_import(name) for i in range(4)) // 4
    print(name, 'costs at most 512 bytes' if cost <= 512 else 'costs %d bytes' % cost)

import math
import json
import collections
import errno

math.answer = 42
print(math.answer, 'answer' in dir(math), 'answer' in math.__dict__)
del math.answer
print(hasattr(math, 'answer'))
math.pi = 3
print(math.pi)
del math.pi
for gone in (lambda: math.pi, lambda: delattr(math, 'pi')):
    try:
        print(gone())
    except AttributeError as e:
        print('AttributeError:', e)
for change in (lambda: errno.errorcode.__setitem__(1, 'y'), lambda: setattr(collections.deque, 'x', 1),
               lambda: setattr(json.dump, 'x', 1), lambda: setattr(int, 'x', 1),
               lambda: sys.implementation.__dict__.clear()):
    try:
        change()
        print('changed')
    except (TypeError, AttributeError) as e:
        print(type(e).__name__ + ':', e)
d = collections.deque([1, 2])
d.append(3)
print(d, collections.OrderedDict(a=1), json.dumps({'a': [1, None]}))
from math import *
print(floor(2.5), 'floor' in dir(math))
import builtins
builtins.hello = 'hi'
print(hello)
del builtins.hello
try:
    hello
except NameError as e:
    print('NameError:', e)
