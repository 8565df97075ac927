# A block freed between two live ones, then asked for one unit (8 bytes)
# less: the allocator must not leave a rest too small to be a free block,
# or its link overwrites the next object's header (the next collection then
# walked the heap forever). Sizes are those of a bytes object of 2**k units.
import gc
for k in range(6, 12):
    size = (1 << k) * 8 - 33
    a = bytes(size)
    b = bytes(size)
    c = bytes(size)
    b = None
    gc.collect()
    d = bytes(size - 8)
    gc.collect()
    print(k, a == bytes(size), c == bytes(size), len(d))
