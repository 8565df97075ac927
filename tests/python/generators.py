# Generators: send, throw, close, yield from, return values, expressions.
def counter(n):
    i = 0
    while i < n:
        got = yield i
        if got is not None:
            i = got
        else:
            i += 1
    return 'done'
g = counter(5)
print(next(g), next(g), g.send(3), next(g))
try:
    next(g)
except StopIteration as e:
    print('StopIteration', e.value)
def echo():
    try:
        while True:
            try:
                x = yield
                print('echo', x)
            except ValueError as e:
                print('handled', e)
    finally:
        print('echo closed')
e = echo()
next(e); e.send(1); e.throw(ValueError('bad')); e.send(2); e.close(); e.close()
def inner():
    x = yield 1
    y = yield x * 10
    return x + y
def outer():
    r = yield from inner()
    yield 'inner returned %d' % r
    yield from range(3)
    yield from [7, 8]
o = outer()
print(next(o), o.send(2), o.send(3), list(o))
def delegate_throw():
    try:
        yield from inner()
    except KeyError as e:
        yield 'caught ' + repr(e)
d = delegate_throw()
print(next(d), d.throw(KeyError('k')))
def fib():
    a, b = 0, 1
    while True:
        yield a
        a, b = b, a + b
def take(n, it):
    for i, v in enumerate(it):
        if i >= n:
            return
        yield v
print(list(take(10, fib())), sum(x * x for x in range(10)), max(len(w) for w in ['a', 'abc']))
pipeline = (x * 2 for x in (y + 1 for y in range(5)) if x % 2)
print(list(pipeline), list(pipeline))
def gen_finally():
    try:
        yield 1
        yield 2
    finally:
        print('gen cleanup')
gf = gen_finally()
print(next(gf))
gf.close()
print([*gen_finally()])
def stop_inside():
    yield 1
    return 99
print(list(stop_inside()), [x for x in stop_inside()])
gen = (i for i in range(3))
print(next(gen), list(gen), next(gen, 'default'))
def g_throw_unhandled():
    yield 1
gt = g_throw_unhandled()
next(gt)
try:
    gt.throw(IndexError('boom'))
except IndexError as ex:
    print('propagated', ex)
def ignores_exit():
    while True:
        try:
            yield
        except GeneratorExit:
            yield 'no'
ie = ignores_exit(); next(ie)
try:
    ie.close()
except RuntimeError as ex:
    print('RuntimeError', ex)
def running():
    yield rg.send(None)
rg = running()
try:
    next(rg)
except ValueError as ex:
    print('ValueError', ex)
def squares():
    yield from (i * i for i in range(4))
print(list(squares()), type(squares()).__name__, iter(g) is g)
def lazy_lines(text):
    for line in text.split('\n'):
        if line.strip():
            yield line.strip()
words = (w.lower() for line in lazy_lines('A b\n\n  C d a\n') for w in line.split())
counts = {}
for w in words:
    counts[w] = counts.get(w, 0) + 1
print(counts)
def gen_stopiteration():
    raise StopIteration
    yield
try:
    list(gen_stopiteration())
except RuntimeError as ex:
    print('RuntimeError', ex)

# a generator's names (the last part of its function's qualified name) and state
def outer():
    def inner():
        yield gen.gi_running
        yield from sub()
    return inner
def sub():
    yield 1
    yield 2
f = outer()
gen = f()
print(gen.__name__, gen.__qualname__, repr(gen).split(' at ')[0], gen.gi_running, gen.gi_suspended)
print(next(gen), gen.gi_suspended, next(gen), list(gen), gen.gi_suspended)
class K:
    def m(self):
        yield 1
print(K().m().__qualname__, K().m().__name__)

# yield from chains resumed by native code (next(), sum(), list(), send):
# what the inner generator returns, raises or is sent reaches the frames
# that wait on it, each at its own place
import sys
def leaf(n, fail_at=-1):
    got = []
    for i in range(n):
        if i == fail_at:
            raise KeyError(i)
        x = yield i
        if x is not None:
            got.append(x)
    return ('leaf', n, got)
def mid(n, fail_at=-1):
    try:
        r = yield from leaf(n, fail_at)
    except KeyError as e:
        yield 'mid caught %r' % (e,)
        r = 'recovered'
    yield ('mid got', r)
    return 'mid done'
def top(n, fail_at=-1):
    r = yield from mid(n, fail_at)
    yield ('top got', r)
print(list(top(3)), sum(x for x in top(4) if isinstance(x, int)))
print(list(top(4, fail_at=2)))
g = top(3)
print(next(g), g.send('a'), g.send('b'), g.send('c'), g.send('d'), next(g, 'end'))
g = top(5)
print(next(g), next(g), g.throw(KeyError('thrown')), list(g))
g = top(5)
print(next(g), g.close(), g.gi_running, next(g, "closed"))
def raw(fail):
    yield 1
    if fail == 'stop':
        raise StopIteration('inner')
    raise ValueError('deep')
def wrap(fail):
    yield from raw(fail)
def wrap2(fail):
    yield from wrap(fail)
for fail in ('stop', 'value'):
    g = wrap2(fail)
    next(g)
    try:
        next(g)
    except Exception as e:
        tb, names = e.__traceback__, []
        while tb:
            names.append(tb.tb_frame.f_code.co_name if hasattr(tb, 'tb_frame') else '?')
            tb = tb.tb_next
        print(type(e).__name__, e, type(e.__cause__).__name__, names[-3:] if names[0] == '?' else names)
    print(next(g, 'ended'))
def me():
    yield 1
    yield from self_gen
def relay():
    yield from me()
self_gen = relay()
print(next(self_gen))
try:
    next(self_gen)
except ValueError as e:
    print('ValueError', e)
def in_handler():
    try:
        raise OSError('held')
    except OSError:
        yield from leaf(2)
        yield sys.exc_info()[0].__name__
print(list(in_handler()), sys.exc_info()[0])
