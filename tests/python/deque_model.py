# deque against a list doing the same operations, long enough for the ring
# to grow, wrap round and be collected many times over: fresh objects go
# into a deque that has long been alive (the collector must still find them),
# at both ends, by index, by insert and by rotation.
from collections import deque

seed = 12345


def rnd(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7fffffff
    return seed % n


def check(d, m, step):
    if list(d) != m or len(d) != len(m):
        print('differs at', step, list(d)[:8], m[:8])
        raise SystemExit(1)


def run(maxlen, steps):
    d, m = deque(maxlen=maxlen), []
    made = 0
    for step in range(steps):
        op = rnd(12)
        x = [step, str(step)]  # a new heap object each time
        made += 1
        if op < 3:
            d.append(x); m.append(x)
        elif op < 5:
            d.appendleft(x); m.insert(0, x)
        elif op == 5 and m:
            assert d.pop() is m.pop()
        elif op == 6 and m:
            assert d.popleft() is m.pop(0)
        elif op == 7 and m:
            i = rnd(len(m)) - len(m) * rnd(2)
            d[i] = x; m[i] = x
        elif op == 8:
            k = rnd(7) - 3
            d.rotate(k)
            if m:
                k %= len(m)
                m[:] = m[-k:] + m[:-k] if k else m
        elif op == 9 and (maxlen is None or len(m) < maxlen):
            i = rnd(len(m) + 3) - 1
            d.insert(i, x); m.insert(i, x)
        elif op == 10 and m:
            i = rnd(len(m))
            del d[i]; del m[i]
        elif op == 11:
            more = [[step, j] for j in range(rnd(5))]
            d.extend(more); m.extend(more)
        if maxlen is not None and len(m) > maxlen:
            # the far end's items went: which end depends on the operation
            if op in (3, 4):
                del m[maxlen:]
            else:
                del m[:len(m) - maxlen]
        if step % 97 == 0:
            check(d, m, step)
    check(d, m, steps)
    return len(d), sum(v[0] for v in d)


print(run(None, 2500))
print(run(50, 4000))
big = deque()
for i in range(3000):
    big.append([i])
    big.popleft() if i % 3 == 0 else None
print(len(big), big[0], big[-1], sum(v[0] for v in big))
