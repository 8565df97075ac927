# pykit: --heap 12582912
# pykit: --heap 6291456
# Old objects given new ones in every way a program can store a value
# (attributes, list items and slices, dict entries, closure cells, globals,
# a suspended generator's locals, exception attributes, class attributes),
# with enough garbage in between for many collections to run: on a heap
# with two generations, and on a smaller one with one.
class Node:
    def __init__(self, v):
        self.v = v
        self.kids = []


def make_cell(i):
    x = [i]

    def get():
        return x

    def put(v):
        nonlocal x
        x = v

    return get, put


def counter():
    seen = []
    while True:
        got = yield len(seen)
        seen.append([got, str(got)])


class Registry:
    latest = None


nodes = [Node(i) for i in range(3000)]
table = {}
cells = [make_cell(i) for i in range(200)]
gen = counter()
next(gen)
errors = []
grid = [[0] * 50 for _ in range(50)]
current = None

for rnd in range(25):
    for i in range(0, 3000, 7):
        n = nodes[i]
        n.v = [rnd, i, 'x' * (i % 5)]
        n.kids.append((rnd, i))
        table[i] = {'r': rnd, 'name': 'k%d' % i}
        other = nodes[(i * 13) % 3000]
        other.kids[-1:] = [(rnd, -i)]
        grid[i % 50][rnd % 50] = (rnd, i)
    for get, put in cells:
        put([rnd, get()[0]])
    gen.send(rnd * 10)
    try:
        raise KeyError('round %d' % rnd)
    except KeyError as e:
        e.note = [rnd]
        errors.append(e)
    Registry.latest = {'round': rnd, 'items': list(range(rnd))}
    current = ['round', rnd]
    nodes.insert(0, Node(-rnd))
    nodes.pop(1)
    nodes.reverse()
    junk = [[j] * 10 for j in range(2000)]
    junk = {str(j): (j,) for j in range(1000)}

total = sum(n.v[0] + len(n.kids) for n in nodes if isinstance(n.v, list))
total += sum(sum(k[1] for k in n.kids) for n in nodes)
total += sum(d['r'] + len(d['name']) for d in table.values())
total += sum(get()[0] + get()[1] for get, put in cells)
total += sum(e.note[0] + len(e.args[0]) for e in errors)
total += sum(cell[1] for row in grid for cell in row if cell)
print(total, gen.send(-1), len(Registry.latest['items']), current)
