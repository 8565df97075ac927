# import from the file system along sys.path: modules, packages, relative
# imports, sys.modules, failures.
import sys
sys.dont_write_bytecode = True
sys.path.insert(0, 'fixtures')

import counter_mod
import counter_mod as again
print(counter_mod.VALUE, counter_mod.twice(4), again is counter_mod, sys._counter_loads)
print(counter_mod.__name__, 'counter_mod' in sys.modules)
from counter_mod import twice, VALUE
print(twice(VALUE))

import shapes
print(shapes.KIND, shapes.Square(3).area(), shapes.circle.area(2), shapes.__name__)
import shapes.solid
print(shapes.solid.cube(2), 'shapes.solid' in sys.modules, 'shapes.square' in sys.modules)
from shapes.solid import cube
from shapes import circle as c2
print(cube(3), c2.PI)

import nsdir.leaf
print(nsdir.leaf.NAME)

for attempt in (1, 2):
    try:
        import broken_mod
    except ValueError as e:
        print('ValueError', e, 'broken_mod' in sys.modules)

for name in ('no_such_module', 'shapes.no_such', 'counter_mod.sub'):
    try:
        __import__(name)
        print('imported', name)
    except ImportError as e:
        print(type(e).__name__, name, e.name, e)
try:
    from shapes import nothing_here
except ImportError as e:
    # the text ends with where the module came from (python3 gives the full path)
    print('ImportError from', e.name, str(e).split(' (')[0], str(e).endswith('__init__.py)'))
for mod in ('sys', 'builtins'):
    try:
        exec('from %s import nothing_here' % mod)
    except ImportError as e:
        print(type(e).__name__, e.name, e)

del sys.modules['counter_mod']
import counter_mod as fresh
print(fresh is not counter_mod, sys._counter_loads)
sys.path.remove('fixtures')
del sys.modules['shapes']
try:
    import shapes
    print('still found')
except ImportError:
    print('ImportError after path change')
