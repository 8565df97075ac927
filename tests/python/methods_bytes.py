# Every bytes and bytearray method over a table of receivers and arguments,
# each result printed with its type, or the type of the exception raised.
def run(recv, name, args):
    try:
        r = getattr(recv, name)(*args)
        r = type(r).__name__ + ' ' + repr(r)
    except Exception as e:
        r = '!' + type(e).__name__
    print(repr(recv), name, repr(args)[1:-1], r)

shared = {
    'center': [(8,), (8, b'*'), (2,), (8, '*')], 'ljust': [(6, b'-')], 'rjust': [(6,)], 'zfill': [(6,)],
    'count': [(b'a',), (b'',), (97,), (b'a', 1, -1), ('a',)],
    'find': [(b'b',), (98,), (b'',), (b'z',), (b'a', 2), (300,)], 'rfind': [(b'a',), (97,), (b'a', 0, 3)],
    'index': [(b'b',), (b'z',)], 'rindex': [(b'a',), (120,)],
    'startswith': [(b'a',), ((b'x', b'a'),), (b'b', 1), ('a',)], 'endswith': [(b'c',), (b'', 9)],
    'decode': [(), ('ascii',), ('latin-1',), ('utf-8', 'replace'), ('utf-8', 'ignore')],
    'hex': [(), (':',), ('-', 2)],
    'isalnum': [()], 'isalpha': [()], 'isdigit': [()], 'islower': [()], 'isspace': [()], 'isupper': [()],
    'join': [([],), ([b'x', bytearray(b'y')],), (['x'],), ((b'p', b''),), ([b'a', 3],), ([b'k'] * 3,)],
    'lower': [()], 'upper': [()],
    'strip': [(), (b'a',), (None,)], 'lstrip': [(b' a',)], 'rstrip': [(), (b'c ',)],
    'partition': [(b' ',), (b'a',), (b'',)], 'rpartition': [(b'a',), (b'zz',)],
    'removeprefix': [(b'a',), (b'',)], 'removesuffix': [(b'c',)],
    'replace': [(b'a', b'XY'), (b'', b'-'), (b'a', b'', 1), (b'a', b'b', 0)],
    'split': [(), (b' ',), (b'a', 1), (None, 1), (b'',)], 'rsplit': [(), (None, 1), (b'a', 1)],
    'splitlines': [(), (True,)],
}
for recv in (b'', b'abc', b'  a b\tc  ', b'\xff\x00\x80A', b'Hello\nWorld\r\n', b'a1b2', b'ABC', b'aXa'):
    for cls in (bytes, bytearray):
        r = cls(recv)
        for name in sorted(shared):
            for args in shared[name]:
                run(r, name, args)

# construction and the class methods
for args in ((), (3,), (b'ab',), ([1, 2, 255],), ('é', 'utf-8'), ('ab',), ([256],), ([-1],), (-1,), (range(3),), ([memoryview(b'xy')][0],)):
    for cls in (bytes, bytearray):
        try:
            print(cls.__name__, repr(args).split(' at ')[0], repr(cls(*args)))
        except Exception as e:
            print(cls.__name__, repr(args).split(' at ')[0], type(e).__name__)
for h in ('', '41 42', '4142ff', '4', 'zz', ' 01 '):
    for cls in (bytes, bytearray):
        try:
            print(repr(cls.fromhex(h)))
        except Exception as e:
            print(cls.__name__, 'fromhex', repr(h), type(e).__name__)

# bytearray's own mutating methods, each on a fresh copy
mut = {
    'append': [(65,), (256,), (b'a',)], 'extend': [(b'xy',), ([1, 2],), (range(3),), ('s',)],
    'insert': [(0, 66), (-1, 67), (100, 68), (1, 300)],
    'pop': [(), (0,), (-1,), (10,)],
    'clear': [()], 'copy': [()], 'reverse': [()],
}
for name in sorted(mut):
    for args in mut[name]:
        for recv in (b'', b'abc'):
            b = bytearray(recv)
            try:
                r = getattr(b, name)(*args)
                print(name, repr(args), repr(r), repr(b))
            except Exception as e:
                print(name, repr(args), type(e).__name__, repr(b))

# operators between the two types and with others
for a in (b'ab', bytearray(b'ab')):
    for b in (b'cd', bytearray(b'cd'), memoryview(b'cd')):
        print(repr(a + b), type(a + b).__name__, a == b, b == a, b'a' in a, 97 in a)
    for expr in ('a + "s"', 'a * 2', '2 * a', 'a * -1', 'a[5]', 'a[-1]', 'a[::-1]', 'a[1:]', '"x" in a', '256 in a', 'a < "s"', 'a == "ab"', 'hash(b"ab") == hash(a)'):
        try:
            print(expr, repr(eval(expr)))
        except Exception as e:
            print(expr, type(e).__name__)
print(b'\x80\t\xff\xff\t|'.expandtabs(3), bytearray(b'\xc3\xa9\tx').expandtabs(4))

# many made-up calls (a fixed recurrence picks the text, method and arguments),
# each made on the text and on its UTF-8 bytes
meth_state = 2718
def pick_arg(items):
    global meth_state
    meth_state = (meth_state * 1103515245 + 12345) % 2 ** 31
    return items[(meth_state >> 16) % len(items)]
chars = ['a', 'b', ' ', ',', 'A', 'é', '\t', '\n', 'ab', '', 'x', '1']
seps = [None, '', ' ', ',', 'a', 'ab', 'é', '\n', 'xyz']
nums = [None, -3, -1, 0, 1, 2, 5, 100, -100]
meths = ['split', 'rsplit', 'strip', 'lstrip', 'rstrip', 'find', 'rfind', 'index', 'rindex', 'count', 'replace', 'partition', 'rpartition',
         'startswith', 'endswith', 'center', 'ljust', 'rjust', 'zfill', 'expandtabs', 'splitlines', 'removeprefix', 'removesuffix', 'join', 'title', 'capitalize', 'swapcase', 'upper', 'lower', 'casefold']
for _ in range(2000):
    s = ''.join(pick_arg(chars) for _ in range(pick_arg([0, 1, 2, 3, 5, 8])))
    m = pick_arg(meths)
    n = pick_arg([0, 1, 2, 3])
    args = []
    for k in range(n):
        args.append(pick_arg(seps) if pick_arg([0, 1]) else pick_arg(nums))
    for target in (s, s.encode()):
        a2 = [x.encode() if isinstance(x, str) and isinstance(target, bytes) else x for x in args]
        try:
            r = repr(getattr(target, m)(*a2))
        except (ValueError, TypeError, AttributeError, OverflowError) as e:
            r = type(e).__name__ + ':' + str(e)
        print(repr(target), m, repr(a2), r)

# what hex, fromhex, extend and from_bytes take: hex reads its count, then
# the separator's length, kind (str or bytes) and ASCII; fromhex takes str
# alone; extend and from_bytes take a buffer or an iterable of byte values,
# never text or a count; a byte value of any size outside 0-255 is a
# ValueError
for expr in ('b"abc".hex("")', 'b"abc".hex("ab")', 'b"abc".hex("é")', 'b"abc".hex(":", 2)', 'b"abc".hex(":", -2)', 'b"abc".hex(":", 0)',
             'b"abc".hex(":", 2**70)', 'b"abc".hex(bytes_per_sep=2)', 'b"abc".hex(sep="-")', 'b"abc".hex([1])', 'b"abc".hex(None)',
             'b"abc".hex(1, 1)', 'b"abc".hex(None, None)', 'b"abc".hex("x", "x")', 'bytearray(b"abcd").hex(bytearray(b"-"), 3)',
             'memoryview(b"abcd").hex(":", 1)', 'bytes.fromhex(None)', 'bytearray.fromhex(b"01")', 'bytes.fromhex([1])',
             'bytearray().extend(5)', 'bytearray().extend("ab")', 'bytearray().extend(None)', 'bytearray().extend([300])',
             'bytearray().extend(["a"])', 'bytearray().extend(memoryview(b"ab"))', 'bytearray(b"x").extend(x for x in b"yz")',
             'int.from_bytes(1)', 'int.from_bytes("x")', 'int.from_bytes(1.5)', 'int.from_bytes([1, 2], "big")', 'int.from_bytes([300])',
             'int.from_bytes(b"a", None)', 'int.from_bytes(b"a", 1)', 'int.from_bytes(iter([1]))', '(5).to_bytes(1, None)',
             'bytearray().extend("")', '(2**64 + 97) in b"abc"', '-2**64 in bytearray(b"a")', 'b"abc".find(2**64)', 'b"a".count(2**64 + 97)',
             'bytearray(b"a").append(2**70)', 'bytearray(b"a").remove(2**70)', 'bytearray(b"a").insert(0, -2**70)',
             'bytearray(b"ab").__setitem__(0, 2**64)', 'bytes([2**64])', 'bytearray().extend([2**64])', 'bytearray([-1])'):
    try:
        print(expr, repr(eval(expr)))
    except Exception as e:
        print(expr, type(e).__name__, e)

# join takes views too (a released one is no bytes-like object) and any iterable
released = memoryview(b'r')
released.release()
for parts in ((b'p', memoryview(b'qr'), bytearray(b's')), [memoryview(b'v'), released], iter([b'i', b'j'])):
    for sep in (b'-', bytearray(b'')):
        try:
            print(repr(sep.join(parts)))
        except TypeError as e:
            print('TypeError', e)

# bytes()/bytearray() of a plain list or tuple read in place: an item's
# __index__ that empties the list, a subclass iterating its own way, bools
class Shrinks:
    def __init__(self, v, lst):
        self.v, self.lst = v, lst
    def __index__(self):
        self.lst.clear()
        return self.v
class OwnIter(list):
    def __iter__(self):
        return iter([65, 66])
l = [65, 0, 66]
l[1] = Shrinks(90, l)
print(bytes(l), bytes(OwnIter([1, 2, 3])), bytearray((True, 7)))

# the constructors' direct paths: a bytes is itself, a bytearray re-made
# from itself is emptied first, and any item out of range still refuses
b = b'abc'
print(bytes(b) is b, bytes([1, 2, 255]), bytes(()), bytearray([1, 2]), bytearray(b), bytearray(bytearray(b'xy')))
ba = bytearray(b'hello')
ba.__init__(ba)
print(ba)
ba = bytearray(b'hello')
ba.__init__([65, 66])
print(ba)
for bad in ([256], [1, -1], [1, 'a'], (1.5,)):
    for f in (bytes, bytearray):
        try:
            print(f(bad))
        except Exception as e:
            print(type(e).__name__, e)
