# try/except/else/finally, chaining, custom exceptions, with, unwinding.
def risky(n):
    if n == 0: raise ValueError('zero')
    if n == 1: raise KeyError('one')
    if n == 2: return 1 / 0
    return n
for i in range(4):
    try:
        r = risky(i)
    except (ValueError, KeyError) as e:
        print('caught', type(e).__name__, e, e.args)
    except ArithmeticError as e:
        print('arith', type(e).__name__, isinstance(e, ZeroDivisionError))
    else:
        print('else', r)
    finally:
        print('finally', i)
class AppError(Exception):
    def __init__(self, code, msg='app'):
        super().__init__(code, msg)
        self.code = code
class SubError(AppError):
    pass
try:
    raise SubError(42)
except AppError as e:
    print(type(e).__name__, e.code, e.args, str(e), repr(e), isinstance(e, Exception))
def chained():
    try:
        {}['missing']
    except KeyError as e:
        raise RuntimeError('wrapped') from e
try:
    chained()
except RuntimeError as e:
    print(repr(e), repr(e.__cause__), e.__suppress_context__, type(e.__context__).__name__)
try:
    try:
        1 / 0
    except ZeroDivisionError:
        raise ValueError('during')
except ValueError as e:
    print(repr(e), repr(e.__context__), e.__cause__)
try:
    try:
        raise TypeError('inner')
    except TypeError:
        raise
except TypeError as e:
    print('reraised', e)
try:
    raise ValueError('x') from None
except ValueError as e:
    print(e.__cause__, e.__suppress_context__)
def finally_return():
    try:
        return 'try'
    finally:
        print('finally runs before return')
def finally_override():
    try:
        return 'try'
    finally:
        return 'finally'
def finally_swallow():
    for i in range(3):
        try:
            if i == 1:
                raise ValueError
        finally:
            if i == 1:
                break
    return i
def loop_control():
    out = []
    for i in range(5):
        try:
            if i == 1: continue
            if i == 3: break
            out.append(i)
        finally:
            out.append('f%d' % i)
    return out
print(finally_return(), finally_override(), finally_swallow(), loop_control())
def nested():
    log = []
    try:
        try:
            raise KeyError('k')
        except KeyError:
            log.append('inner')
            raise IndexError('i')
        finally:
            log.append('inner-finally')
    except IndexError as e:
        log.append('outer ' + repr(e))
    return log
print(nested())
def with_return():
    class C:
        def __enter__(self): return self
        def __exit__(self, *a): print('exit with', a[0]); return False
    with C():
        return 'from with'
print(with_return())
try:
    with open_nothing() as f:
        pass
except NameError as e:
    print('NameError', e)
class Suppress:
    def __enter__(self): pass
    def __exit__(self, et, ev, tb): return True
for i in range(3):
    with Suppress():
        if i == 1:
            raise RuntimeError('suppressed')
        print('with body', i)
e_saved = None
try:
    raise OSError(2, 'No such file')
except OSError as e:
    e_saved = e
    print(e.errno, e.strerror, str(e))
print(e_saved.args)
try:
    assert 1 + 1 == 3, 'math is broken'
except AssertionError as e:
    print('AssertionError', e)
try:
    assert False
except AssertionError as e:
    print('AssertionError', repr(e))
try:
    raise StopIteration(5)
except StopIteration as e:
    print('StopIteration', e.value)
for exc in [IndexError, KeyError, TypeError, AttributeError, NameError, ZeroDivisionError, OverflowError, NotImplementedError, RecursionError, UnboundLocalError]:
    print(exc.__name__, [c.__name__ for c in exc.__mro__][1:])
try:
    raise Exception('a', 1)
except BaseException as e:
    print(str(e), e.args)
print(repr(Exception()), str(Exception()), str(KeyError('x')), repr(ValueError('v')))
try:
    try:
        raise ValueError(1)
    finally:
        print('cleanup')
except ValueError as e:
    print('outer', e)
def gen_raises():
    yield 1
    raise ValueError('from gen')
try:
    for v in gen_raises():
        print('got', v)
except ValueError as e:
    print('ValueError', e)
try:
    raise 5
except TypeError as e:
    print('TypeError', e)
try:
    try:
        pass
    except ValueError:
        pass
    raise
except RuntimeError as e:
    print('RuntimeError', e)
import_ok = True
try:
    import no_such_module_here
except ImportError as e:
    print('ImportError', type(e).__name__, e)

# a failed look-up's error names what was looked up, and where
class Shape:
    sides = 3
for obj in (Shape(), Shape, [], None):
    try:
        obj.colour
    except AttributeError as e:
        print('AttributeError', e.name, e.obj is obj, e)
try:
    undefined_here
except NameError as e:
    print('NameError', e.name, e)

# notes
e = ValueError('x')
e.add_note('one')
e.add_note('two\nlines')
print(e.__notes__, str(e), repr(e))
try:
    e.add_note(5)
except TypeError as t:
    print('TypeError', t)

# sys.exc_info() and sys.exception(): the exception being handled, here or in a
# function the handler calls, none outside a handler, a generator's own
import sys
print(sys.exc_info(), sys.exception())
def exc_handler():
    t, v, tb = sys.exc_info()
    return t.__name__, str(v), tb.tb_lineno, sys.exception() is v
try:
    raise KeyError('k')
except KeyError:
    print(exc_handler())
    try:
        1 / 0
    except ZeroDivisionError:
        print(sys.exc_info()[0].__name__)
    print(sys.exc_info()[0].__name__)
print(sys.exc_info(), sys.exception())
def exc_gen():
    try:
        raise ValueError('in gen')
    except ValueError:
        yield sys.exc_info()[1]
        yield sys.exc_info()[1]
g = exc_gen()
print(repr(next(g)), sys.exc_info()[0], repr(next(g)))

# a traceback holds the program's frames, not those of the kit's own modules
# (python3 has them in C)
import io, array
from collections import deque, namedtuple
def tb_frames(e):
    out = []
    tb = e.__traceback__
    while tb is not None:
        out.append((tb.tb_frame.f_code.co_name, tb.tb_lineno))
        tb = tb.tb_next
    return out
def tb_user_call(f):
    return f()
for label, f in [('deque', lambda: deque().popleft()), ('array', lambda: array.array('b', [1]).append(500)),
                 ('stringio', lambda: io.StringIO().write(5)), ('namedtuple', lambda: namedtuple('P', 'x')(1, 2)),
                 ('plain', lambda: 1 / 0), ('index', lambda: tb_user_call(lambda: (1,)[3])),
                 ('next', lambda: next(Empty()))]:
    try:
        tb_user_call(f)
    except Exception as e:
        print(label, type(e).__name__, tb_frames(e))
# Built-in functions that raise as control flow (int() of a bad literal,
# next() at the end, misses of index/remove/pop): the same exception however
# they are reached - called in the loop, through map, sorted's key, a bound
# method, *args, a keyword, a subclass, a generator, a deeper frame.
class MyInt(int):
    pass
class MyFloat(float):
    pass
def gen():
    yield 1
    return 7
def from_gen():
    yield next(iter([]))
def deep():
    return {}.pop(1)
cases = [
    lambda: int('zz'), lambda: MyInt('q'), lambda: int(*['12x']), lambda: int('zz', base=10),
    lambda: next(iter([])), lambda: [1, 2].index(3), lambda: [1, 2].remove(3),
    lambda: {}.pop('k'), lambda: set().remove(4), lambda: list(map(int, ['1', 'x'])),
    lambda: sorted(['1', 'b'], key=int), lambda: [1].index.__call__(9), deep, lambda: list(from_gen()),
    lambda: float('x1'), lambda: float(*['1e']), lambda: list(map(float, ['2', 'nope'])), lambda: MyFloat('q'),
    lambda: (1, 2).index(3), lambda: 'abc'.index('z'), lambda: 'abc'.rindex('z', 1),
    lambda: b'abc'.index(b'z'), lambda: bytearray(b'ab').rindex(b'q'), lambda: sorted(['a'], key='xyz'.index),
]
# ... and so are the loop's own operations that raise as control flow:
# division by zero, a missing key, an index past the end, a missing
# attribute, an operator or comparison no operand takes, the end of a
# class's iterator
class MyDict(dict):
    pass
class Missing(dict):
    def __missing__(self, k):
        return 'missing ' + k
class MyList(list):
    pass
class Wrap(list):
    def __getitem__(self, i):
        return 'wrapped %r' % (i,)
class Dyn:
    def __getattr__(self, name):
        if name == 'gone':
            raise AttributeError('no ' + name)
        return name.upper()
class Prop:
    @property
    def p(self):
        raise AttributeError('p failed')
class Empty:
    def __iter__(self):
        return self
    def __next__(self):
        raise StopIteration('spent')
def div_deep(a, b):
    return a / b
def gen_div():
    yield 1 // 0
def gen_next():
    yield next(Empty())
cases += [
    lambda: 1 / 0, lambda: 1 // 0, lambda: 5 % 0, lambda: 2.5 / 0, lambda: 2.5 // 0.0, lambda: -2.5 % 0.0,
    lambda: True / False, lambda: (2 ** 70) % 0, lambda: 7 % False, lambda: MyInt(3) / 0, lambda: MyFloat(1) % 0,
    lambda: divmod(5, 0), lambda: divmod(5.0, 0), lambda: divmod(True, False), lambda: pow(0, -1),
    lambda: pow(0.0, -2.5), lambda: 0 ** -1, lambda: pow(*[0, -2]), lambda: pow(base=0, exp=-1),
    lambda: list(map(divmod, [4, 1], [2, 0])), lambda: sorted([1, 0], key=(1).__truediv__),
    lambda: div_deep(1, 0), lambda: list(gen_div()), lambda: MyDict(a=1)['b'], lambda: MyDict()[1],
    lambda: list(map(MyDict(a=1).__getitem__, ['a', 'z'])), lambda: sorted(['a', 'q'], key=MyDict(a=1).__getitem__),
    lambda: (1, 2)[5], lambda: 'ab'[-3], lambda: range(3)[3], lambda: b'ab'[2], lambda: [1][1], lambda: MyList([1])[4],
    lambda: list(map((1, 2).__getitem__, [0, 9])), lambda: None.x, lambda: (1).real.foo, lambda: None.upper(),
    lambda: Shape().colour, lambda: Dyn().gone, lambda: Prop().p, lambda: getattr(Shape, 'nope'),
    lambda: 'a' + 1, lambda: 1 + 'a', lambda: [1] * 'x', lambda: None + 1, lambda: 'a' < 1, lambda: [1] < (1,),
    lambda: {} < {}, lambda: sorted([1, 'a']), lambda: max(1, 'a'), lambda: (1, 'a') < (1, 2),
    lambda: next(Empty()), lambda: next(iter(Empty())), lambda: iter([]).__next__(), lambda: next(*[Empty()]),
    lambda: list(map(next, [iter([1]), iter([])])), lambda: list(gen_next()),
    lambda: [].pop(), lambda: [].pop('a'), lambda: {}.popitem(), lambda: set().pop(), lambda: list(map([].pop, [0])),
    lambda: int(None), lambda: MyInt([]), lambda: float(None), lambda: MyFloat({}), lambda: float('1__0'),
    lambda: list(map(float, ['1', None])), lambda: sorted([None], key=int),
]
for c in cases:
    try:
        c()
    except Exception as e:
        print(type(e).__name__, e.args)
print(Missing()['x'], Wrap([1])[7], Dyn().anything, next(Empty(), 'default'), [x for x in Empty()], 0 ** 0, 0.0 ** 0)
# a StopIteration out of map's or filter's function ends them
print(list(map(next, [iter([1]), iter([]), iter([2])])), list(filter(lambda x: next(Empty()), [1, 2])))
g = gen()
print(next(g), next(g, 'default'), MyInt('5') + 1)
for step in (lambda: next(g), lambda: gen().send(5)):
    try:
        step()
    except (StopIteration, TypeError) as e:
        print(type(e).__name__, getattr(e, 'value', None), e.args)
g = gen()
next(g)
try:
    g.send(None)
except StopIteration as e:
    print('send', e.value)
try:
    try:
        [].index(0)
    except ValueError:
        {}.pop(0)
except KeyError as e:
    print('context', repr(e.__context__))
try:
    try:
        None.x
    except AttributeError:
        'a' < 1
except TypeError as e:
    print('context', repr(e.__context__))
