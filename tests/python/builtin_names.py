# Built-in names read in loops while the program hides them behind globals of
# its own, or adds names to builtins and takes them away again.
import builtins

def lengths(items):
    return [len(x) for x in items]

def run():
    out = []
    global len
    for step in range(7):
        row = []
        for f in (lambda: lengths(['ab', 'c']), lambda: abs(-step), lambda: shout('x')):
            try:
                row.append(f())
            except NameError as e:
                row.append(str(e))
        out.append(row)
        if step == 0:
            len = lambda x: 'global len'
        elif step == 1:
            del len
        elif step == 2:
            builtins.shout = lambda s: s.upper()
        elif step == 3:
            builtins.shout = lambda s: s * 3
        elif step == 4:
            del builtins.shout
        elif step == 5:
            globals()['len'] = lambda x: 'via globals()'
            globals()['shout'] = lambda s: 'global shout'
    return out
for row in run():
    print(row)
del len
exec('def from_exec():\n    return [min(1, 2) for i in range(2)]', globals())
print(from_exec())
min = max
print(from_exec())
del min
print(from_exec())

# a built-in module's functions read in a loop, replaced and restored by the program
import math
def roots():
    out = []
    for step in range(4):
        try:
            out.append((math.sqrt(16), math.floor(2.5)))
        except AttributeError as e:
            out.append(str(e))
        if step == 0:
            saved = math.sqrt
            math.sqrt = lambda x: 'replaced'
        elif step == 1:
            math.sqrt = saved
        elif step == 2:
            del math.floor
    return out
print(roots())
