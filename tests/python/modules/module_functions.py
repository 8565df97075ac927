# The functions of json, struct, collections and io over a table of
# arguments, the errors included.
import json
import struct
import io
from collections import OrderedDict, namedtuple, deque

def attempt(label, f):
    try:
        r = f()
        print(label, type(r).__name__, repr(r))
    except Exception as e:
        # the machine's json raises ValueError itself, without a subclass of its own
        print(label, '!' + ('ValueError' if isinstance(e, ValueError) else type(e).__name__))

values = [None, True, False, 0, -12, 2**70, 1.5, -0.0, 1e100, 'a"b\\c\n\t\x01é€😀', '', [], {}, [1, [2, [3]]],
          {'k': [1, {'n': None}]}, (1, 2), {1: 'int key', 2.5: 'float', None: 'none', True: 'bool'}]
for v in values:
    attempt('dumps', lambda: json.dumps(v))
    attempt('dumps ascii off', lambda: json.dumps(v, ensure_ascii=False))
    attempt('roundtrip', lambda: json.loads(json.dumps(v)))
for bad in (set(), b'x', object(), float('nan'), {(1, 2): 3}):
    attempt('dumps bad', lambda: json.dumps(bad).split(' at ')[0])
texts = ['1', ' [1, 2.5, "x", true, false, null] ', '{"a": {"b": []}}', '"\\u00e9\\ud83d\\ude00\\n"', '-0', '1e3', '1E-2',
         '[1,]', '{"a" 1}', "{'a': 1}", '', 'nul', '[1] x', '"unterminated', '{"a": 1, "a": 2}', '  "\\/"  ', '0123',
         'NaN', 'Infinity', '-Infinity', '[' * 5 + ']' * 5, '"\t"', '{"k": 1}{}', '123abc', '1.', '.5', '"\\x"']
for t in texts:
    attempt('loads %r' % t, lambda: json.loads(t))
buf = io.StringIO()
json.dump({'z': [1, 2]}, buf)
print(buf.getvalue(), json.load(io.StringIO('[3, 4]')))

for fmt, args in (('<bhiq', (-1, -2, -3, -4)), ('>BHIQ', (1, 2, 3, 4)), ('<?', (True,)), ('<3s', (b'abcd',)), ('<ff', (1.5, -0.25)),
                  ('<d', (1e308,)), ('<e', (65504.0,)), ('<e', (65520.0,)), ('>2x2b', (1, 2)), ('<c', (b'x',)), ('<c', (b'xy',)),
                  ('<b', (1.0,)), ('<b', ('1',)), ('<5p', (b'ab',)), ('<i', ()), ('<i', (1, 2)), ('!H', (513,)), ('@i', (7,)),
                  ('=q', (-1,)), ('<?', (0,)), ('<?', ([],)), ('<Z', (1,))):
    attempt('pack %s %r' % (fmt, args), lambda: struct.pack(fmt, *args))
for fmt in ('<bhiq', 'i', '@bi', '=bi', '<0s', '3s2x', 'Z', '10', 'hh?'):
    attempt('calcsize ' + fmt, lambda: struct.calcsize(fmt))
for fmt, data in (('<hh', b'\x01\x00\xff\xff'), ('<h', b'\x01'), ('>d', b'\x40\x09\x21\xfb\x54\x44\x2d\x18'), ('<?', b'\x02'),
                  ('<3s', b'abc'), ('<2p', b'\x05ab'), ('<e', b'\x00\x7c')):
    attempt('unpack %s' % fmt, lambda: struct.unpack(fmt, data))
b = bytearray(8)
struct.pack_into('<hI', b, 1, -2, 7)
print(b, struct.unpack_from('<hI', b, 1), struct.unpack_from('<B', b))
for bad in (lambda: struct.pack_into('<I', b, 6, 1), lambda: struct.unpack_from('<I', b, 6), lambda: struct.unpack_from('<I', b, -2)):
    attempt('into bad', bad)

P = namedtuple('P', 'x y')
Q = namedtuple('Q', ['a', 'b', 'c'], defaults=[0, 1])
p = P(1, y=2)
for label, f in (('repr', lambda: p), ('fields', lambda: P._fields), ('asdict', lambda: p._asdict()), ('replace', lambda: p._replace(y=5)),
                 ('defaults', lambda: Q(9)), ('eq tuple', lambda: p == (1, 2)), ('index', lambda: p[-1]),
                 ('unpack', lambda: tuple(reversed(p))), ('attr', lambda: (p.x, p.y)), ('hash', lambda: hash(p) == hash((1, 2))),
                 ('len', lambda: len(Q(1, 2, 3))), ('missing', lambda: P(1)), ('extra', lambda: P(1, 2, 3)), ('bad kw', lambda: P(1, z=2)),
                 ('replace bad', lambda: p._replace(z=1)), ('setattr', lambda: setattr(p, 'x', 5)), ('rename', lambda: namedtuple('R', 'a a')),
                 ('count', lambda: P(1, 1).count(1)), ('index m', lambda: p.index(2)), ('add', lambda: p + (3,)), ('mul', lambda: p * 2)):
    attempt('namedtuple ' + label, f)

od = OrderedDict([('b', 1), ('a', 2)])
od['c'] = 3
od.move_to_end('b') if hasattr(od, 'move_to_end') else None
for label, f in (('repr', lambda: od), ('keys', lambda: list(od)), ('pop', lambda: od.pop('a')), ('popitem', lambda: od.popitem()),
                 ('eq dict', lambda: od == {'b': 1, 'c': 3} or od == {'c': 3, 'b': 1}), ('copy', lambda: od.copy()),
                 ('setdefault', lambda: od.setdefault('z', 0)), ('update', lambda: (od.update(y=1), list(od))[1]),
                 ('fromkeys', lambda: OrderedDict.fromkeys('xy'))):
    attempt('OrderedDict ' + label, f)

d = deque([1, 2, 3], 5)
for label, f in (('append', lambda: (d.append(4), list(d))[1]), ('appendleft', lambda: (d.appendleft(0), list(d))[1]),
                 ('maxlen drop', lambda: (d.append(5), list(d))[1]), ('extend', lambda: (d.extend([6, 7]), list(d))[1]),
                 ('extendleft', lambda: (d.extendleft([8, 9]), list(d))[1]), ('pop', lambda: d.pop()), ('popleft', lambda: d.popleft()),
                 ('rotate', lambda: (d.rotate(1), list(d))[1]), ('rotate back', lambda: (d.rotate(-2), list(d))[1]),
                 ('len', lambda: len(d)), ('index', lambda: d[0]), ('neg index', lambda: d[-1]), ('in', lambda: 3 in d),
                 ('bool', lambda: bool(deque())), ('clear', lambda: (d.clear(), list(d))[1]), ('pop empty', lambda: d.pop()),
                 ('popleft empty', lambda: deque().popleft()), ('maxlen 0', lambda: list(deque([1, 2], 0))),
                 ('repr', lambda: deque([1], 3)), ('repr plain', lambda: deque('ab'))):
    attempt('deque ' + label, f)

s = io.StringIO('line1\nline2\nlast')
for label, f in (('readline', s.readline), ('read 3', lambda: s.read(3)), ('tell', s.tell), ('readlines', s.readlines),
                 ('read end', s.read), ('seek', lambda: s.seek(0)), ('iter', lambda: list(s)), ('write', lambda: s.write('XY')),
                 ('getvalue', s.getvalue), ('seek end', lambda: s.seek(0, 2)), ('write end', lambda: s.write('!')),
                 ('getvalue2', s.getvalue), ('close', s.close), ('closed read', s.read)):
    attempt('StringIO ' + label, f)
bio = io.BytesIO(b'\x00\x01abc')
for label, f in (('read 2', lambda: bio.read(2)), ('readline', bio.readline), ('write', lambda: bio.write(b'Z')),
                 ('getvalue', bio.getvalue), ('seek', lambda: bio.seek(1)), ('read', bio.read), ('write str', lambda: bio.write('s'))):
    attempt('BytesIO ' + label, f)
with io.StringIO() as w:
    print('inside', 'with', file=w)
    print(repr(w.getvalue()))
