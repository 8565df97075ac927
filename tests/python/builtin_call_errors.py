# Built-ins called with the wrong number of arguments or with keywords they
# do not take: each error is worded as python3 words that kind of built-in
# (functions, methods of the built-in types, the types themselves, module
# functions), and a keyword a built-in does not know is refused, never
# ignored; keywords it knows still work, the required ones by name too.
import math, random, time, json

def attempt(label, f):
    try:
        r = repr(f())
    except Exception as e:
        r = '!' + type(e).__name__ + ': ' + str(e)
    print(label, r)

callables = [('len', len), ('abs', abs), ('chr', chr), ('hash', hash), ('divmod', divmod), ('isinstance', isinstance),
             ('getattr', getattr), ('setattr', setattr), ('iter', iter), ('next', next), ('globals', globals),
             ('dir', dir), ('format', format), ('input', input), ('eval', eval), ('min', min), ('max', max),
             ('sorted', sorted), ('sum', sum), ('pow', pow), ('round', round), ('type', type), ('map', map),
             ('filter', filter), ('enumerate', enumerate), ('reversed', reversed), ('range', range),
             ('slice', slice), ('float', float), ('tuple', tuple), ('bool', bool), ('int', int), ('str', str),
             ('bytes', bytes), ('bytearray', bytearray), ('super', super), ('property', property),
             ('staticmethod', staticmethod), ('memoryview', memoryview),
             ('[].append', [].append), ('[].insert', [].insert), ('[].pop', [].pop), ('[].index', [].index),
             ('[].sort', [].sort), ('[].clear', [].clear), ("''.upper", ''.upper), ("''.join", ''.join),
             ("''.center", ''.center), ("''.count", ''.count), ("''.find", ''.find), ("''.split", ''.split),
             ("''.replace", ''.replace), ("''.startswith", ''.startswith), ("b''.find", b''.find),
             ('{}.get', {}.get), ('{}.update', {}.update), ('{}.keys', {}.keys), ('dict.fromkeys', dict.fromkeys),
             ('int.from_bytes', int.from_bytes), ('(1).bit_length', (1).bit_length), ('set().add', set().add),
             ('math.sqrt', math.sqrt), ('math.pow', math.pow), ('math.log', math.log), ('math.comb', math.comb),
             ('time.time', time.time), ('time.sleep', time.sleep), ('random.random', random.random),
             ('random.randint', random.randint), ('random.randrange', random.randrange),
             ('random.choice', random.choice), ('random.seed', random.seed), ('json.dumps', json.dumps)]
for name, f in callables:
    for n in (0, 1, 2, 5):
        if n == 0 and name in ('dir', 'globals', 'input', 'iter', 'next', 'sorted', 'min', 'max', 'eval', 'format'):
            continue  # these take nothing happily or need the console
        if name in ('input', 'eval', 'getattr', 'next', 'iter', 'setattr', 'map', 'filter', 'zip') and 0 < n < 5:
            continue  # calls that would work, or fail on the arguments rather than their count
        if n in (1, 2) and name not in ('len', 'divmod', 'globals', '[].append', '[].insert', '[].clear', "''.upper",
                                        'math.sqrt', 'math.pow', 'time.time', 'random.randint', 'random.random',
                                        'random.choice', 'type', 'json.dumps', '(1).bit_length', 'dict.fromkeys',
                                        'set().add', 'math.comb', 'staticmethod', 'reversed'):
            continue
        if (n == 0 and name in ('property', 'time.time', 'random.random')) or (n == 1 and name == 'staticmethod'):
            continue  # these work
        if n == 5 and name in ('[].sort', 'int.from_bytes'):
            continue  # python3 counts their keyword-only arguments among the positional ones
        attempt('%s(%d args)' % (name, n), lambda: f(*[1] * n))
attempt('list.append unbound', lambda: list.append())
attempt('str.join unbound', lambda: str.join())

# keywords: unknown ones refused with python3's text, clashes with positions,
# and the known ones (required ones included) taken by name
kw_calls = [
    ("'a b'.split(zz=1)", lambda: 'a b'.split(zz=1)), ("'a'.rsplit(zz=1)", lambda: 'a'.rsplit(zz=1)),
    ("'a'.splitlines(zz=1)", lambda: 'a'.splitlines(zz=1)), ("'a'.expandtabs(zz=1)", lambda: 'a'.expandtabs(zz=1)),
    ("'a'.encode(zz=1)", lambda: 'a'.encode(zz=1)), ("b'a'.decode(zz=1)", lambda: b'a'.decode(zz=1)),
    ('(1).to_bytes(zz=1)', lambda: (1).to_bytes(zz=1)), ("int.from_bytes(b'a', zz=1)", lambda: int.from_bytes(b'a', zz=1)),
    ('sum([1], zz=1)', lambda: sum([1], zz=1)), ('round(1.5, digits=1)', lambda: round(1.5, digits=1)),
    ('pow(2, 3, zz=1)', lambda: pow(2, 3, zz=1)), ("b'a'.translate(None, zz=1)", lambda: b'a'.translate(None, zz=1)),
    ("int('1', zz=1)", lambda: int('1', zz=1)), ("int(x='11')", lambda: int(x='11')), ('str(zz=1)', lambda: str(zz=1)),
    ('bytes(zz=1)', lambda: bytes(zz=1)), ('bytearray(zz=1)', lambda: bytearray(zz=1)), ('print(zz=1)', lambda: print(zz=1)),
    ('min([1], zz=1)', lambda: min([1], zz=1)), ('sorted([], zz=1)', lambda: sorted([], zz=1)), ('[].sort(zz=1)', lambda: [].sort(zz=1)),
    ('enumerate([], zz=1)', lambda: enumerate([], zz=1)), ('zip(zz=1)', lambda: zip(zz=1)), ('float(x=1)', lambda: float(x=1)),
    ('math.sqrt(x=1)', lambda: math.sqrt(x=1)), ('time.time(a=1)', lambda: time.time(a=1)), ('[].append(x=1)', lambda: [].append(x=1)),
    ("ValueError('a', b=1)", lambda: ValueError('a', b=1)), ("'a,b'.split(',', sep=',')", lambda: 'a,b'.split(',', sep=',')),
    ('round(1.5, number=2)', lambda: round(1.5, number=2)), ('pow(2, 3, exp=1)', lambda: pow(2, 3, exp=1)),
    ("(1).to_bytes(1, length=1)", lambda: (1).to_bytes(1, length=1)), ("b'a'.decode('ascii', encoding='x')", lambda: b'a'.decode('ascii', encoding='x')),
    ('str(1, object=2)', lambda: str(1, object=2)),
    ("'a,b'.split(sep=',', maxsplit=0)", lambda: 'a,b'.split(sep=',', maxsplit=0)), ("'a'.encode(encoding='ascii', errors='strict')", lambda: 'a'.encode(encoding='ascii', errors='strict')),
    ("(1).to_bytes(length=2, byteorder='big', signed=True)", lambda: (1).to_bytes(length=2, byteorder='big', signed=True)),
    ('round(number=1.55, ndigits=1)', lambda: round(number=1.55, ndigits=1)), ('round(number=2.5)', lambda: round(number=2.5)),
    ('pow(base=2, exp=3, mod=5)', lambda: pow(base=2, exp=3, mod=5)), ('sum([1], start=2)', lambda: sum([1], start=2)),
    ("list(enumerate(iterable='ab', start=1))", lambda: list(enumerate(iterable='ab', start=1))),
    ("'a\\nb'.splitlines(keepends=True)", lambda: 'a\nb'.splitlines(keepends=True)), ("'a\\tb'.expandtabs(tabsize=2)", lambda: 'a\tb'.expandtabs(tabsize=2)),
    ("int('11', base=2)", lambda: int('11', base=2)), ('str(object=1)', lambda: str(object=1)),
    ("str(object=b'ab', encoding='ascii')", lambda: str(object=b'ab', encoding='ascii')), ("bytes(source=b'ab')", lambda: bytes(source=b'ab')),
    ('bytearray(source=3)', lambda: bytearray(source=3)), ("property(fget=None, doc='d').__doc__", lambda: property(fget=None, doc='d').__doc__),
    ("b'abc'.translate(None, delete=b'b')", lambda: b'abc'.translate(None, delete=b'b')), ('sorted([2, 1], reverse=True)', lambda: sorted([2, 1], reverse=True)),
]
for label, f in kw_calls:
    attempt(label, f)
# a format spec that is no str
for label, f in [('format(5, 1)', lambda: format(5, 1)), ('format(5, None)', lambda: format(5, None)),
                 ('(5).__format__(1)', lambda: (5).__format__(1)), ("'a'.__format__(None)", lambda: 'a'.__format__(None)),
                 ('[].__format__(2)', lambda: [].__format__(2)), ('object().__format__()', lambda: object().__format__())]:
    attempt(label, f)

class AppError(Exception):
    def __init__(self, msg, code=0):
        super().__init__(msg)
        self.code = code
e = AppError('m', code=3)
print(e.code, e.args)

# arguments read as integers or of a set kind: enumerate's start and sort's
# reverse go through __index__ (None, 1.5 or 'a' refused), frozenset takes no
# keyword, type()'s bases and namespace are named with what was given
class Five:
    def __index__(self):
        return 5
for label, f in [('enumerate 1.5', lambda: list(enumerate([7], 1.5))), ('enumerate True', lambda: list(enumerate('ab', True))),
                 ('enumerate big', lambda: list(enumerate('ab', 2**70))), ('enumerate index', lambda: list(enumerate('ab', Five()))),
                 ('enumerate None', lambda: list(enumerate('a', None))), ('sorted reverse 1.5', lambda: sorted([1], reverse=1.5)),
                 ('sort reverse str', lambda: [1].sort(reverse='a')), ('sorted reverse 2', lambda: sorted([2, 1], reverse=2)),
                 ('sorted reverse None', lambda: sorted([3, 1], reverse=None)), ('sorted reverse index', lambda: sorted([1, 3], reverse=Five())),
                 ('frozenset kw', lambda: frozenset(x=1)), ('frozenset 2', lambda: frozenset([1], [2])),
                 ('type bases', lambda: type('X', 1, {})), ('type ns', lambda: type('X', (), 5)),
                 ('sort 3 given', lambda: [].sort(1, 2, 3)), ('sort 3 with keywords', lambda: [].sort(1, key=None, reverse=1)),
                 ('sort positional', lambda: [].sort(1, key=None)),
                 ('from_bytes by name', lambda: int.from_bytes(bytes=b'\x01\x00', byteorder='little', signed=True)),
                 ('from_bytes none', lambda: int.from_bytes()), ('from_bytes twice', lambda: int.from_bytes(b'a', bytes=b'b')),
                 ('from_bytes order alone', lambda: int.from_bytes(byteorder='big')),
                 ('class method keyword', lambda: dict.fromkeys('ab', value=0)), ('float.fromhex keyword', lambda: float.fromhex(string='0x1p1')),
                 ('bytes.fromhex keyword', lambda: bytes.fromhex(string='01'))]:
    attempt(label, f)
