# pykit: --heap 262144
# Names made at run time (attribute names built by a program, say) are
# interned; an interned name nothing else holds any more goes at the next
# collection, so a program that makes many never fills the heap with them.
import gc


class Box:
    pass


def churn(k):
    box = Box()
    for i in range(300):
        setattr(box, 'name_%d_%d' % (k, i), i)
    return sum(getattr(box, 'name_%d_%d' % (k, i)) for i in range(300))


print(churn(0))
gc.collect()
before = gc.mem_free()
for k in range(1, 60):
    churn(k)
gc.collect()
print('kept under 4 KB:', before - gc.mem_free() < 4096)
