# pykit: --heap 1000000
# pykit: --heap 4000000
# The first heap is small for many collections, but not tight: the long strs
# below need blocks of up to 64 KB, and the collector does not move the small
# objects that stay between them. Below about 560 KB some heap sizes found no
# such block, which sizes moving with the build and the collection timing
# (the barrier check collects far more often).
# s += t in a loop grows the str in place while nothing else can see it; every
# other holder of an earlier value keeps that value: names, list items, dict
# keys and values, locals(), closures, generators, module attributes and
# another function's parameter. Compared with python3.
def local_cases():
    out = []
    s = ''
    for i in range(50):
        s += str(i % 10)
        if i % 7 == 0:
            out.append(s)          # an alias kept in a list
        if i % 11 == 0:
            t = s                  # an alias in another local
            s += '!'
            out.append(t)
    out.append(s)
    u = 'x'
    v = u
    u += 'y'
    u += 'z'
    out.append((u, v))
    w = 'ab'
    w += w
    w += w
    out.append(w)
    d = {}
    k = 'key'
    k += '1'
    d[k] = 1
    k += '2'
    out.append((d, k, 'key1' in d))
    def g(p):
        p += '<'
        p += '>'
        return p
    q = 'q'
    q += 'q'
    r = g(q)
    out.append((q, r))
    x = 'base'
    x = x + '-1'
    x = x + '-2'
    y = x
    x = x + '-3'
    out.append((x, y))
    lst = []
    z = ''
    for i in range(5):
        z += 'ab'
        lst.append(len(z))
        lst.append(z)
    out.append(lst)
    e = 'é'
    e += 'ü'
    e += 'a'
    out.append((e, len(e), e.upper(), e[1]))
    h = 'h'
    h += 'i'
    hh = {h: 1}
    h += 'j'
    out.append((hh, hh.get('hi'), h))
    return out

print(local_cases())
G = ''
keep = []
for i in range(30):
    G += chr(65 + i % 26)
    if i % 5 == 0:
        keep.append(G)
print(G, keep)
def touch():
    global G
    G += '#'
    return G
a1 = touch(); a2 = touch()
print(a1, a2, G)
H = 'p'
H += 'q'
snapshot = dict(globals())['H']
H += 'r'
print(snapshot, H)
def gen():
    s = ''
    for c in 'xyz':
        s += c
        yield s
print(list(gen()))
import sys
m = sys.modules['__main__']
M = 'm'
M += 'n'
via_mod = m.M
M += 'o'
print(via_mod, M, m.M)
class C:
    def meth(self):
        acc = ''
        for i in range(3):
            acc += str(i)
            acc2 = acc
        acc += 'x'
        return acc, acc2
print(C().meth())
def loc():
    s = 'a'
    s += 'b'
    l = locals()
    s += 'c'
    return l['s'], s
print(loc())


def shapes():
    out = []
    for piece in ('x', '', 'é', '\U0001f600', 'ab' * 40):
        s = ''
        seen = []
        for i in range(30):
            s += piece
            s = s + str(i % 3)
            if i % 9 == 0:
                seen.append(s)
        out.append((len(s), s.count(piece) if piece else 0, [len(x) for x in seen], s[-5:], s.isascii(), hash(s) == hash(s[:])))
    return out


print(shapes())
# many collections while the growing str is held only by its binding
big = ''
junk = []
for i in range(60000):
    big += 'xyz'[i % 3]
    junk.append([i])
    if len(junk) > 50:
        junk = []
print(len(big), big[:7], big[-7:], big.count('x'))


def build(n):
    acc = ''
    for i in range(n):
        acc += chr(97 + i % 26)
        tmp = [i] * 3
    return acc


made = build(60000)
print(len(made), made[:5], made[-5:], made.count('a'), made == build(60000))
