# pykit: --heap 262144
# A long allocation loop on a small heap: garbage is collected as it goes.
class Node:
    def __init__(self, v, nxt=None):
        self.v = v
        self.nxt = nxt
total = 0
for i in range(200000):
    s = 'item%d' % i
    lst = [i, s, (i, i + 1)]
    d = {'a': lst, 'b': s}
    n = Node(i, Node(i + 1))
    total += len(d['b']) + n.nxt.v - n.v + lst[2][1]
    if i % 50000 == 0:
        print(i, total)
print('total', total)
