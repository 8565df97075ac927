# for loops over generators: the items, where each side stands after a break
# or an error, the exceptions being handled on both sides, and delegation
# with yield from, as python3 has them.
def show(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e, repr(e.__cause__), repr(e.__context__))

def count(n, log=None):
    try:
        for i in range(n):
            yield i
        return 'done'
    finally:
        if log is not None:
            log.append('finally %d' % n)

print([x for x in count(4)], sum(1 for _ in count(3)))
out = []
for a in count(3):
    for b in count(a):
        out.append((a, b))
print(out)

# break, then the same generator goes on with next() and another loop
g = count(6)
for x in g:
    if x == 2:
        break
print(x, next(g), list(g), next(g, 'spent'))
log = []
g = count(5, log)
for x in g:
    if x == 1:
        break
g.close()
print(log, list(g))

# errors inside the generator, and inside the loop's body
def failing(n):
    for i in range(n):
        yield i
    raise KeyError('at %d' % n)
def loop_over(gen):
    seen = []
    for x in gen:
        seen.append(x)
    return seen
show('generator fails', lambda: loop_over(failing(3)))
def stopping():
    yield 1
    raise StopIteration('early')
show('StopIteration inside', lambda: loop_over(stopping()))
g = count(5)
try:
    for x in g:
        if x == 2:
            raise ValueError('body')
except ValueError as e:
    print('body failed at', x, 'then', list(g))
def handles():
    for i in range(3):
        try:
            yield i
        except GeneratorExit:
            raise
        except Exception as e:
            yield 'handled %s' % e
g = handles()
seen = []
for x in g:
    seen.append(x)
    if x == 1:
        seen.append(g.throw(OSError('thrown')))
print(seen)

# the exception each side is handling stays its own
import sys
def in_except():
    try:
        raise IndexError('inner')
    except IndexError:
        yield 'a'
        yield 'b'
        try:
            raise
        except IndexError as e:
            yield 'reraised %s' % e
    yield 'after'
try:
    raise TypeError('outer')
except TypeError:
    items = []
    for x in in_except():
        try:
            raise
        except TypeError as e:
            items.append((x, str(e)))
    print(items)
def raises_in_except():
    try:
        raise IndexError('ctx')
    except IndexError:
        yield 1
        raise KeyError('from handler')
show('context kept', lambda: loop_over(raises_in_except()))

# yield from: other generators, plain iterators, and their return values
def sub(n):
    for i in range(n):
        yield 'sub%d' % i
    return 'ret%d' % n
def outer():
    r = yield from sub(2)
    yield r
    yield from [10, 20]
    yield from iter(())
    r = yield from sub(0)
    yield r
print(loop_over(outer()))
def deep(n):
    if n:
        yield n
        yield from deep(n - 1)
print(sum(deep(300)), loop_over(deep(5)))
def tree(node):
    if isinstance(node, list):
        for child in node:
            for leaf in tree(child):
                yield leaf
    else:
        yield node
print(loop_over(tree([1, [2, [3, [4, 5]], 6], [[[[7]]]]])))

# a generator looping over itself is already running
def selfish():
    yield 1
    for x in me:
        yield x
me = selfish()
show('running', lambda: loop_over(me))

# a loop inside a function called by a generator the loop runs, and a
# generator whose loop body calls it again
def pairs():
    for x in count(3):
        yield [y for y in count(x)]
print(loop_over(pairs()))
def ticker():
    n = 0
    while True:
        n += 1
        yield n
t = ticker()
got = []
for v in t:
    got.append(v + next(t))
    if len(got) == 3:
        break
print(got, next(t))
