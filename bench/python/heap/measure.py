# Heap figures on the machine, run at the Python prompt by heap_bench.sh:
# bytes per object kind and per built-in module import, then a function,
# rom(name), that the bench calls once per /rom module, each at a prompt of
# its own as a user would import it. Every figure is gc.mem_free() before
# less after, each after a collection. Run by python3 -S, it prints the
# bytes per object kind of the reference (from tracemalloc) and stops.
import gc
import sys

N = 100
REFERENCE = not hasattr(gc, "mem_free")
if REFERENCE:
    import tracemalloc

    tracemalloc.start()


def free():
    gc.collect()
    gc.collect()
    if REFERENCE:
        return -tracemalloc.get_traced_memory()[0]
    return gc.mem_free()


def per_object(make):
    keep = [None] * N
    base = free()
    for i in range(N):
        keep[i] = make(i)
    used = base - free()
    keep = None
    return used / N


class Two:
    def __init__(self, i):
        self.a = i
        self.b = i

    def m(self):
        pass


two = Two(0)
KINDS = (
    ("int beyond small", lambda i: (1 << 62) + i),
    ("float", lambda i: i + 0.5),
    ("tuple of 2", lambda i: (i, i)),
    ("empty list", lambda i: []),
    ("dict of 2 keys", lambda i: {"a": i, "b": i}),
    ("dict of 8 keys", lambda i: {"a": i, "b": i, "c": i, "d": i, "e": i, "f": i, "g": i, "h": i}),
    ("set of 2", lambda i: {i, -i - 1}),
    ("instance, 2 attrs", lambda i: Two(i)),
    ("str of 8 chars", lambda i: "abcd%04d" % i),
    ("closure", lambda i: (lambda: i)),
    ("bound method", lambda i: two.m),
    ("function", lambda i: (lambda: 0)),
)
BUILTIN = ("gc", "math", "micropython", "sys", "errno", "time", "struct", "random", "collections",
           "io", "vfs", "os", "json", "array", "socket", "velka", "network")


def drop_new(before):
    # Drops every module an import added.
    for k in list(sys.modules):
        if k not in before:
            del sys.modules[k]
            parent, _, child = k.rpartition(".")
            if parent in sys.modules and hasattr(sys.modules[parent], child):
                delattr(sys.modules[parent], child)


def fresh_import(name):
    # A module already imported is taken out for the measurement and put
    # back afterwards.
    kept = sys.modules.pop(name, None)
    before = set(sys.modules)
    base = free()
    try:
        __import__(name)
        used = base - free()
    except Exception as e:
        used = "%s: %s" % (type(e).__name__, e)
    drop_new(before)
    if kept is not None:
        sys.modules[name] = kept
    free()
    return used


# A /rom module is imported at one prompt and measured at the next, as a user
# would see it: nothing the import left on the machine's stack counts. The
# slots are made beforehand, so that filling them takes nothing.
pending = [None, set(), 0, None]


def rom(name):
    pending[1] = set(sys.modules)
    pending[0] = name
    pending[3] = None
    pending[2] = free()
    try:
        __import__(name)
    except Exception as e:
        pending[3] = "%s: %s" % (type(e).__name__, e)


def rom_end():
    name, before, base, error = pending
    print("rom %-22s %s" % (name, error or base - free()))
    drop_new(before)
    free()


print("HEAP BENCH")
print("free at start %d" % free())
for label, make in KINDS:
    print("kind %-20s %6.1f" % (label, per_object(make)))
if REFERENCE:
    sys.exit()
for name in BUILTIN:
    print("builtin %-18s %s" % (name, fresh_import(name)))
# From here on velka and the demos package stay imported: a /rom figure
# counts that module and the modules it imports in turn, built-in ones too.
import velka
import demos
print("HEAP KINDS END")
