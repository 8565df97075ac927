# Every str method over a table of receivers and arguments; each call prints
# its result or the type of the exception it raised.
def run(recv, name, args):
    try:
        r = repr(getattr(recv, name)(*args))
    except Exception as e:
        r = '!' + type(e).__name__
    print(repr(recv), name, repr(args)[1:-1], r)

receivers = ['', 'abc', 'Hello World', '  a b\t c  ', 'ÄbÇ éß', 'a\tb\nc\r\nd', '0123', 'x1_', 'aaa', 'MiXeD cAsE wOrDs', "it's o'clock"]
calls = {
    'capitalize': [()], 'casefold': [()], 'lower': [()], 'upper': [()], 'swapcase': [()], 'title': [()],
    'center': [(0,), (9,), (10, '*'), (3, 'ab'), ('x',)],
    'ljust': [(7,), (7, '-'), (-1,)], 'rjust': [(7,), (7, '-')], 'zfill': [(0,), (6,)],
    'count': [('a',), ('',), ('a', 1), ('a', -2, -1), ('a', 5, 2), (1,)],
    'find': [('b',), ('',), ('o', 5), ('o', -4), ('z',), ('', 50), ('a', 1, 2)],
    'rfind': [('b',), ('',), ('o', 0, 5), ('z',), ('a', -100)],
    'index': [('b',), ('z',), ('', 1)], 'rindex': [('a',), ('z',)],
    'startswith': [('a',), ('',), (('x', 'H'),), ('b', 1), ('bc', 1, 2), (('',), 20), (1,)],
    'endswith': [('c',), ('',), (('d', 'c'),), ('b', 0, 2), ('a', -3, -2)],
    'encode': [(), ('utf-8',), ('ascii',), ('latin-1',), ('latin-1', 'replace'), ('ascii', 'ignore')],
    'expandtabs': [(), (4,), (1,), (0,)],
    'format': [(), (1, 2)], 'format_map': [({},)],
    'isalnum': [()], 'isalpha': [()], 'isascii': [()], 'isdecimal': [()], 'isdigit': [()], 'isidentifier': [()],
    'islower': [()], 'isnumeric': [()], 'isprintable': [()], 'isspace': [()], 'isupper': [()], 
    'join': [([],), (['x', 'y'],), ('xyz',), ([1],)],
    'strip': [(), ('a',), ('ab ',), (None,), ('',)], 'lstrip': [(), ('a ',)], 'rstrip': [(), (' d',)],
    'partition': [(' ',), ('a',), ('',), ('zz',)], 'rpartition': [(' ',), ('a',), ('zz',)],
    'removeprefix': [('a',), ('',), ('abcd',)], 'removesuffix': [('c',), ('',)],
    'replace': [('a', 'X'), ('', '-'), ('a', 'X', 1), ('a', 'X', 0), ('a', 'X', -1), ('aa', 'b'), (' ', '')],
    'split': [(), (' ',), ('a',), (None, 1), (' ', 1), ('', ), ('ab', 0), (None, -1)],
    'rsplit': [(), (' ',), ('a', 1), (None, 1), (None, 2), ('',)],
    'splitlines': [(), (True,)],
}
for recv in receivers:
    for name in sorted(calls):
        for args in calls[name]:
            run(recv, name, args)

# methods whose receiver is the table itself
print(str.maketrans('ab', 'xy'), str.maketrans({'a': 'A', 98: None}), str.maketrans('ab', 'xy', 'c'))
t = str.maketrans('abc', 'xyz', 'd')
for s in ('abcd', 'dddd', '', 'zab'):
    print(s.translate(t), s.translate({97: 'AA', 98: None, 99: 100}))
for bad in ((1,), ('ab', 'x'), ({'ab': 1},), (1, 'a'), ('a', 1), ('a', None), ('a', 'b', 1), ({}, 'a'), ({1.5: 2},), (None, None)):
    try:
        str.maketrans(*bad)
    except Exception as e:
        print('maketrans', bad, type(e).__name__, e)

# format specs and conversions over str, plus format_map with a dict subclass
for spec in ('', '5', '<5', '>5', '^6', '*^7', '.2', '8.3', '=5', '+', 'd', 's', '05'):
    try:
        print(repr(spec), repr(format('abc', spec)))
    except Exception as e:
        print(repr(spec), type(e).__name__)
class Default(dict):
    def __missing__(self, key):
        return '<' + key + '>'
print('{a} and {b}'.format_map(Default(a=1)), '{0!r:>6}|{0!s:<6}|{0!a}'.format('é'))
for tmpl in ('{', '}', '{0', '{:d}', '{0}{}', '{!x}', '{a.b}', '{0[x}'):
    try:
        print(repr(tmpl.format('s', a=1)))
    except Exception as e:
        print(repr(tmpl), type(e).__name__)

# comparison, membership, repetition and concatenation errors
for a, b in (('a', 'b'), ('', ''), ('é', 'z'), ('ab', 'a')):
    print(a < b, a <= b, a == b, a != b, a > b, a >= b, a in b, a + b, a * 2, a * -1)
for expr in ("'a' + 1", "'a' * 'b'", "'a' < 1", "1 in 'a'", "'abc'[5]", "'abc'['x']", "'a' * 1.5"):
    try:
        print(expr, repr(eval(expr)))
    except Exception as e:
        print(expr, type(e).__name__)

# replace: each kind of match, the counts, and when the result is the text itself
rcases = [('aaa', 'a', 'bb', -1), ('aaa', 'aa', 'x', -1), ('h\u00e9llo w\u00f6rld', '\u00e9', 'e', -1), ('abcabc', 'b', '\u20ac\u20ac', 1),
         ('abc', 'x', 'y', -1), ('abc', '', '-', -1), ('abc', '', '-', 2), ('abab', 'ab', '', -1), ('abab', 'ab', 'ab', 0), ('', 'a', 'b', -1),
         ('\U0001f600a\U0001f600', '\U0001f600', '', -1), ('xyz', 'xyz', 'xyz', -1)]
for s, o, n, c in rcases:
    r = s.replace(o, n, c)
    print(repr(r), len(r), r.isascii(), r == s, r is s)
for s, o, n in [(b'aaa', b'a', b'bb'), (b'abc', b'b', bytearray(b'XY')), (b'abc', memoryview(b'c'), b''), (bytearray(b'a.b.c'), b'.', b'::')]:
    print(s.replace(o, n), s.replace(o, n, 1))
class S(str): pass
print(repr(S('abc').replace('b', 'B')), type(S('abc').replace('x', 'B')), 'abc'.replace(S('b'), S('\u00e9')))

# repeats: once is the text itself, none is the empty str
s, b = 'ab', b'x'
class S(str):
    pass
print(s * 1 is s, b * 1 is b, repr(s * 0), repr('' * 5), 'a' * 3, '\u00e9' * 3, b'q' * 4, bytearray(b'z') * 3,
      bytearray(b'z') * 1, '-' * -1, type(S('a') * 1), S('ab') * 2)

# a join of one plain str is that str
ja = 'xyz'
print(''.join([ja]) is ja, ','.join((ja,)) is ja, ''.join(x for x in [ja]) is ja, repr(''.join([])))
class JS(str):
    pass
print(type(''.join([JS("q")])))

# ljust, rjust and center of text and bytes at every width, with a fill
for s_ in ('ab', '\u00e9\u20ac', '', b'ab', bytearray(b'q')):
    for w in (-1, 0, 1, 2, 5, 6):
        for f in ('ljust', 'rjust', 'center'):
            print(repr(getattr(s_, f)(w)), repr(getattr(s_, f)(w, '*' if isinstance(s_, str) else b'*')), end=' ')
    print()
print('ab'.center(7, '\u00e9'), 'abc'.center(6), 'abc'.center(5))

# translate through dicts, a subclass's __missing__, a list and a class's own lookup
t = str.maketrans('abc', 'xyz', 'd')
print('abcdefabcd\u00e9'.translate(t), 'aaa'.translate({97: None}), 'abc'.translate({97: 'AA', 98: 0x20ac, 99: '\u00e9'}))
class M(dict):
    def __missing__(self, k):
        return k + 1
print('abc'.translate(M()), 'abc'.translate(['x'] * 98 + ['Q']), 'abc'.translate({}))
for bad in ({97: 1.5}, {97: -1}, {97: 0x110000}, 5):
    try:
        print('abc'.translate(bad))
    except Exception as e:
        print(type(e).__name__, e)
class K:
    def __getitem__(self, k):
        raise IndexError
print('ab'.translate(K()))
class H(int):
    pass
print('ab'.translate({H(97): 'z'}), 'ab'.translate({97.0: 'f'}), 'ab'.translate({True: 'T', 98: 'b'}))
