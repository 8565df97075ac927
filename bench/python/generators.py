# Generator pipelines: chained generators, expressions and yield from.
def numbers(n):
    for i in range(n):
        yield i
def squares(it):
    for x in it:
        yield x * x
def evens(it):
    for x in it:
        if x % 2 == 0:
            yield x
def chunks(it, size):
    buf = []
    for x in it:
        buf.append(x)
        if len(buf) == size:
            yield buf
            buf = []
    if buf:
        yield buf
def flatten(chs):
    for c in chs:
        yield from c
total = 0
for rnd in range(20):
    pipe = flatten(chunks(evens(squares(numbers(20000))), 64))
    total += sum(x % 1000 for x in pipe)
print(total)
print(sum(1 for _ in (y for y in range(200000) if y % 3 == 0)))
