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
