# Every builtin function over a table of arguments, the errors included.
def attempt(label, f):
    try:
        r = f()
        print(label, type(r).__name__, repr(r))
    except Exception as e:
        # the machine raises OSError itself, with the errno, not its subclasses
        print(label, '!' + ('OSError' if isinstance(e, OSError) else type(e).__name__))

class Seq:
    def __getitem__(self, i):
        if i >= 3: raise IndexError(i)
        return i * 10
    def __len__(self): return 3
class Rev(Seq):
    def __reversed__(self): return iter('rev')
class Countdown:
    def __init__(self): self.n = 3
    def __iter__(self): return self
    def __next__(self):
        self.n -= 1
        if self.n < 0: raise StopIteration
        return self.n
calls = [
    ('all', lambda: (all([]), all([1, 0]), all(iter([1, 2])), all('ab'))), ('any', lambda: (any([]), any([0, '', None, 3]), any(x > 1 for x in [1, 2]))),
    ('bin', lambda: (bin(0), bin(-5), bin(2**65))), ('bin float', lambda: bin(1.0)), ('oct', lambda: (oct(8), oct(-8))), ('hex', lambda: (hex(255), hex(-1))),
    ('callable', lambda: (callable(len), callable(Seq), callable(Seq()), callable(1), callable(lambda: 0))),
    ('chr', lambda: (chr(0), chr(0x10FFFF), chr(955))), ('chr big', lambda: chr(0x110000)), ('chr neg', lambda: chr(-1)), ('chr str', lambda: chr('a')),
    ('ord', lambda: (ord('a'), ord('€'), ord(b'a'), ord(bytearray(b'z')))), ('ord long', lambda: ord('ab')), ('ord empty', lambda: ord('')),
    ('enumerate', lambda: list(enumerate('ab', -1))), ('enumerate iter', lambda: next(enumerate(Countdown()))),
    ('filter', lambda: list(filter(None, [0, 1, '', 'a', None]))), ('filter fn', lambda: list(filter(lambda v: v % 2, range(6)))),
    ('map', lambda: list(map(pow, [2, 3], [3, 2, 1]))), ('map one', lambda: list(map(str, Seq()))), ('map none', lambda: list(map(None, [1]))),
    ('zip', lambda: list(zip('abc', range(2), [None] * 5))), ('zip none', lambda: list(zip())), ('zip one', lambda: list(zip(Seq()))),
    ('hash', lambda: (hash(1) == hash(1.0) == hash(True), hash('a') == hash('a'), hash((1, 'a')) == hash((1, 'a')), hash((1, 2.0, (True,))) == hash((1.0, 2, (1,))), hash(-1) == hash(-1.0))),
    ('hash list', lambda: hash([])), ('hash dict', lambda: hash({})), ('hash set', lambda: hash(set())),
    ('isinstance', lambda: (isinstance(True, int), isinstance(1, (str, (float, int))), isinstance(Rev(), Seq), isinstance(1, bool))),
    ('isinstance bad', lambda: isinstance(1, 1)), ('issubclass', lambda: (issubclass(bool, int), issubclass(Rev, (str, Seq)), issubclass(int, object))),
    ('issubclass bad', lambda: issubclass(1, int)),
    ('iter seq', lambda: list(iter(Seq()))), ('iter sentinel', lambda: list(iter(Countdown().__next__, 0))), ('iter bad', lambda: iter(5)),
    ('iter callable bad', lambda: iter(5, 0)),
    ('len', lambda: (len('é'), len(b'\xff'), len(range(0, 10, 3)), len({1: 2}), len(Seq()))), ('len bad', lambda: len(5)),
    ('max', lambda: (max(3, 1, 2), max('abc'), max([1, 3], key=lambda v: -v), max([], default=None), max((1, 'a'), (1, 'b')))),
    ('max empty', lambda: max([])), ('max mixed', lambda: max(1, 'a')), ('max one', lambda: max(1)),
    ('min', lambda: (min(3, 1, 2), min('cab'), min(iter([5, 4])), min([2, 1], default=9), min(['bb', 'a'], key=len))),
    ('next', lambda: (next(iter([1])), next(iter([]), 'dflt'))), ('next empty', lambda: next(iter([]))), ('next bad', lambda: next([1])),
    ('reversed', lambda: (list(reversed([1, 2])), list(reversed('ab')), list(reversed(range(3))), list(reversed(Seq())), list(reversed(Rev())))),
    ('reversed bad', lambda: reversed({1: 2}.keys()) and 'ok'), ('reversed iter', lambda: reversed(iter([1]))),
    ('sorted', lambda: (sorted('bca'), sorted({3: 0, 1: 0}), sorted([3, 1], reverse=True), sorted(Countdown()))),
    ('sum', lambda: (sum(range(5)), sum([0.5, 0.25]), sum([[1], [2]], []), sum(((1,), (2,)), ()))), ('sum str', lambda: sum(['a'], '')),
    ('sum bytes', lambda: sum([b'a'], b'')),
    ('sum of bytes and ranges', lambda: (sum(b'\x01\xff' * 9), sum(bytearray(b'abc'), 10), sum(b'ab', 2**70), sum(b'ab', 0.5),
                                         [sum(r) for r in (range(0), range(7, 3), range(5, -5, -2), range(-2**63, 2**63 - 1, 2**62),
                                                           range(2**62, -2**62 - 9, -2**59), range(2**62, 2**62 + 9))],
                                         sum(range(4), 2**64), sum(range(4), 0.5), sum(range(10**6)))),
    ('repr ascii', lambda: (repr('é\n'), ascii('é\n'), ascii([1, 'ü']), repr(b'\x00\xff'))),
    ('abs', lambda: (abs(-0.0), abs(-2**70), abs(True), abs(-3))), ('abs str', lambda: abs('a')),
    ('divmod', lambda: (divmod(7, -2), divmod(-7.5, 2), divmod(2**70, 7))), ('divmod zero', lambda: divmod(1, 0)),
    ('round', lambda: (round(0.5), round(1.5), round(-0.5), round(2.675, 2), round(5, -1), round(15, -1), round(1e300, -300))),
    ('vars', lambda: sorted(vars(type('T', (), {'a': 1})()).items())), ('vars bad', lambda: vars(1)),
    ('type 3', lambda: (type('T', (object,), {'x': 5})().x, type('T', (), {}).__name__)), ('type 1', lambda: (type(1), type(type))),
    ('id', lambda: (id(1) == id(1), type(id(object())).__name__)),
    ('eval', lambda: (eval('1 + 2'), eval('x * 2', {'x': 4}), eval('y', {}, {'y': 7}), eval(' 3 '))), ('eval stmt', lambda: eval('x = 1')),
    ('exec', lambda: (lambda g: (exec('z = 5\nw = z * 2', g), g['w'])[1])({})), ('exec result', lambda: exec('1')),
    ('compile', lambda: eval(compile('2 ** 10', '<s>', 'eval'))), ('compile exec', lambda: (lambda g: (exec(compile('q = 3', 'f', 'exec'), g), g['q'])[1])({})),
    ('compile bad mode', lambda: compile('1', 's', 'nope')), ('compile syntax', lambda: compile('1 +', 's', 'eval')),
    ('globals', lambda: '__name__' in globals()), ('locals', lambda: (lambda a: sorted(locals()))(1)),
    ('dir', lambda: [n for n in dir(Seq()) if not n.startswith('__')]), ('dir module', lambda: 'path' in dir(__import__('sys'))),
    ('setattr', lambda: (lambda o: (setattr(o, 'a', 1), getattr(o, 'a'))[1])(Seq())), ('getattr missing', lambda: getattr(Seq(), 'zz')),
    ('delattr', lambda: (lambda o: (setattr(o, 'a', 1), delattr(o, 'a'), hasattr(o, 'a'))[2])(Seq())),
    ('format', lambda: (format(3), format(3, 'b'), format('s', '^3'), format(1.25, '.1f'))), ('format bad', lambda: format(3, 'z')),
    ('format z', lambda: (format(-0.0001, 'z.2f'), format(-0.0, 'z'), format(-1e-9, '+z.1e'), format(-0.04, ' z.1f'), format(-1.0, 'z.0f'))),
    ('format z str', lambda: format('s', 'z')),
    ('bool', lambda: (bool(), bool([]), bool(Seq()), bool(0.0), bool('0'))), ('int()', lambda: (int(), float(), str(), bytes(), tuple(), list(), dict(), set())),
    ('open missing', lambda: open('/no/such/file')),
    ('super', lambda: type('B', (Seq,), {'__len__': lambda self: super(type(self), self).__len__() + 1})().__len__()),
    ('staticmethod', lambda: type('S', (), {'f': staticmethod(lambda: 'st')}).f()), ('classmethod', lambda: type('K', (), {'f': classmethod(lambda c: c.__name__)}).f()),
    ('property', lambda: type('P', (), {'p': property(lambda s: 'pp')})().p),
    ('slice builtin', lambda: [0, 1, 2, 3][slice(1, None, 2)]), ('object', lambda: type(object()).__name__),
    ('range', lambda: (range(3), range(-2**62, 2**62, 2**61)[1])),
]
for label, f in calls:
    attempt(label, f)
