# pykit: --heap 262144
# Names made at run time (attribute names a program builds, say) are interned;
# an interned name nothing else holds any more goes at the next collection,
# so a program that makes a great many never fills the heap with them: the
# 60 000 names below would take about 4 MB if they stayed.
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
total = 0
for k in range(1, 200):
    total += churn(k)
print(total)
gc.collect()
# one churn's names may stay while a stray word on the C++ stack holds its box
print('kept under 64 KB:', before - gc.mem_free() < 65536)
