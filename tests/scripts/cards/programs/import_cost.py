# Every built-in module of the machine, the port's own among them, imported
# afresh four times; the heap it costs (gc.mem_free() around the import, the
# mean of the four) is at most 512 bytes.
import gc
import sys

NAMES = ('gc', 'math', 'micropython', 'sys', 'errno', 'time', 'struct', 'random', 'collections',
         'io', 'vfs', 'os', 'json', 'array', 'socket', 'velka', 'network')


def cost(name):
    kept = sys.modules.pop(name, None)
    gc.collect()
    before = gc.mem_free()
    __import__(name)
    gc.collect()
    used = before - gc.mem_free()
    if kept is not None:
        sys.modules[name] = kept
    else:
        del sys.modules[name]
    return used


dear = [(n, c) for n, c in ((n, sum(cost(n) for i in range(4)) // 4) for n in NAMES) if c > 512]
print('imports over 512 bytes:', dear or 'none')
