# Jobs through deques as users write a worker pool: a round-robin of
# workers by rotate(), urgent jobs put in front with appendleft, batches
# taken in with extend and extendleft, a bounded history (maxlen) read from
# both ends and searched with `in`, and a sliding window summed by
# iteration; then a breadth-first flood fill over a grid of tuples.
from collections import deque


def lcg(seed):
    while True:
        seed = (seed * 1103515245 + 12345) & 0x7fffffff
        yield seed


rnd = lcg(11)


def pool(steps):
    workers = deque(['w%d' % i for i in range(8)])
    jobs = deque()
    history = deque(maxlen=64)
    done = {}
    for step in range(steps):
        r = next(rnd)
        if r % 5 == 0:
            jobs.appendleft((step, 'urgent'))
        elif r % 7 == 0:
            jobs.extend([(step, 'batch'), (step + 1, 'batch'), (step + 2, 'batch')])
        elif r % 11 == 0:
            jobs.extendleft([(step, 'retry')])
        else:
            jobs.append((step, 'plain'))
        if jobs and r % 3:
            job = jobs.popleft()
            w = workers[0]
            workers.rotate(-1)
            done[w] = done.get(w, 0) + 1
            history.append(job[0])
        if len(jobs) > 40:
            jobs.pop()
        if step % 50 == 0 and history:
            if (step - 1) in history:
                done['seen'] = done.get('seen', 0) + 1
            done['span'] = history[-1] - history[0]
    return sorted(done.items()), len(jobs)


def window_sums(n, k):
    win = deque(maxlen=k)
    best = 0
    for i in range(n):
        win.append((i * 37) % 101)
        if i % 8 == 0:
            s = 0
            for x in win:
                s += x
            if s > best:
                best = s
    return best


def flood(w, h):
    walls = {(x, y) for x in range(w) for y in range(h) if (x * 7 + y * 3) % 10 == 0 and x % 9}
    seen = {(0, 0)}
    q = deque([(0, 0)])
    while q:
        x, y = q.popleft()
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if 0 <= nx < w and 0 <= ny < h and (nx, ny) not in seen and (nx, ny) not in walls:
                seen.add((nx, ny))
                q.append((nx, ny))
    return len(seen)


print(pool(200000))
print(window_sums(300000, 50))
print(flood(200, 200))
