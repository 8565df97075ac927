# json beyond the everyday: every dumps option at its edges (keys of each
# kind, skipped keys under indent, separators and indent of odd types,
# subclasses of the built-in types, circular data), loads of malformed and
# unusual texts (surrogate escapes, numbers at the edges of int and float,
# errors' positions in text that is not ASCII), the decoding hooks, and
# nesting deep enough to be refused.
# pykit: --heap 24000000
import json

def show(label, f):
    try:
        r = f()
        print(label, type(r).__name__, repr(r))
    except Exception as e:
        print(label, '!', type(e).__name__, e)

# dumps edge cases
cases = [
    ('skip all indent', lambda: json.dumps({(1, 2): 3}, skipkeys=True, indent=2)),
    ('skip all', lambda: json.dumps({(1, 2): 3}, skipkeys=True)),
    ('skip first', lambda: json.dumps({(1, 2): 3, 'a': 1, (3,): 4, 'b': 2}, skipkeys=True)),
    ('nan key', lambda: json.dumps({float('nan'): 1, float('inf'): 2, -float('inf'): 3, 1.5: 4, -0.0: 5})),
    ('nan key strict', lambda: json.dumps({float('nan'): 1}, allow_nan=False)),
    ('big key', lambda: json.dumps({2 ** 100: 1, -5: 2})),
    ('str indent top', lambda: json.dumps('x', indent=1.5)),
    ('int indent float', lambda: json.dumps(5, indent=1.5)),
    ('indent True', lambda: json.dumps([1, [2]], indent=True)),
    ('indent str', lambda: json.dumps({'a': [1, {}]}, indent='ab')),
    ('sep nonstr', lambda: json.dumps([1, 2], separators=(1, 2))),
    ('sep noniter', lambda: json.dumps([1, 2], separators=5)),
    ('sep three', lambda: json.dumps([1, 2], separators=(',', ':', '!'))),
    ('sep list', lambda: json.dumps({'a': [1, 2]}, separators=[';', '='])),
    ('sep unicode', lambda: json.dumps({'a': [1, 2]}, separators=('\u3001', '\uff1a'))),
    ('positional', lambda: json.dumps(1, True)),
    ('surrogates', lambda: json.dumps('\ud800\udc00\udfff\ud83d\ude00x')),
    ('surrogates noascii', lambda: json.dumps('\ud800a\udfff', ensure_ascii=False) == '"\ud800a\udfff"'),
    ('controls', lambda: json.dumps(''.join(chr(i) for i in range(0, 33)) + '\x7f\x80\xff')),
    ('controls noascii', lambda: json.dumps(''.join(chr(i) for i in range(0, 33)) + '\x7f\x80\xff', ensure_ascii=False)),
    ('floats', lambda: json.dumps([0.1, 1e16, 1e-5, 1e-4, 123456789012345678.0, 5e-324, 1.7976931348623157e308, -1e-7, 2.5e-5, 1e22, 1e21, 9.999999999999999e15])),
    ('ints', lambda: json.dumps([0, -1, 2 ** 61, -2 ** 61, 2 ** 62 - 1, -(2 ** 63), 10 ** 30, -(10 ** 30), True + 0])),
    ('default chain', lambda: json.dumps({1, 2}, default=sorted)),
    ('default ret self', lambda: json.dumps(object(), default=lambda o: o)),
    ('default str', lambda: json.dumps([object()], default=lambda o: 'obj')),
    ('circular dict', lambda: (lambda d: (d.__setitem__('me', d), json.dumps(d))[1])({})),
    ('circular off', lambda: (lambda l: (l.append(l), json.dumps(l, check_circular=False))[1])([])),
    ('shared ok', lambda: (lambda x: json.dumps({'a': x, 'b': [x, x]}))([1])),
    ('sort mixed', lambda: json.dumps({1: 2, 'a': 3}, sort_keys=True)),
    ('sort nums', lambda: json.dumps({3: 1, 1.5: 2, -1: 3, True: 4}, sort_keys=True)),
    ('sort skip', lambda: json.dumps({'b': 1, (1,): 2, 'a': 3}, sort_keys=True, skipkeys=True)),
    ('tuple', lambda: json.dumps((1, (2, ()), [])),),
    ('empty indent', lambda: json.dumps({'a': [], 'b': {}, 'c': [{}]}, indent=4)),
    ('indent 0', lambda: json.dumps([1, [2, 3]], indent=0)),
    ('top scalars', lambda: [json.dumps(x) for x in (None, True, False, 0, -0.0, '', 'é', float('nan'))]),
    ('allow nan false list', lambda: json.dumps([1, float('inf')], allow_nan=False)),
    ('truthy opts', lambda: json.dumps({'b': 1, 'a': 'é'}, sort_keys=1, ensure_ascii=0)),
]
for label, f in cases:
    show(label, f)

class S(str): pass
class I(int): pass
class F(float): pass
class L(list):
    def __iter__(self):
        return iter([9, 8])
class T(tuple): pass
class D(dict):
    def items(self):
        return [('z', 1), ('y', 2)]
class D2(dict): pass
show('subclasses', lambda: json.dumps([S('s'), I(5), F(2.5), L([1, 2]), T((3, 4)), D(a=1), D2(b=2), {S('k'): I(7)}]))
show('subclasses indent', lambda: json.dumps([L([1]), D(a=1), D2()], indent=1))
show('subclass keys sorted', lambda: json.dumps({S('b'): 1, 'a': 2, I(3): 4}, sort_keys=False))
class BadD(dict):
    def items(self):
        return [1, 2]
show('bad items', lambda: json.dumps(BadD(a=1)))

# loads edge cases
texts = ['"\\ud800"', '"\\ud800\\udc00"', '"\\udc00\\ud800"', '"\\ud800\\ud800\\udc00"', '"\\ud800x"', '"\\ud800\\u0041"',
         '"\\ud800\\uzzzz"', '"\\ud800\\u"', '"\\u00e9"', '"\\u0000"', '"é\\n€"', '["é", "x\\u00e9", 1]', '"\\ud83d\\ude00 x"',
         '\u00e9', '"\u00e9\u20ac\\q"', '[1, "\u20ac", tru]', '{"\u00e9": }', '  \u3000', '"\\/\\b\\f\\n\\r\\t\\"\\\\"',
         '-Infinity', '-Inf', '-', '-x', '--1', '-0.5e-3', '1E+2', '1e2.5', '0.0e0', '00', '-01', '1.5.', '[-]', '[1e]',
         '123456789012345678', '1234567890123456789', '-1234567890123456789', '99999999999999999999999', '-0', '1e-400', '1e400',
         '0.1', '2.2250738585072014e-308', '4.9e-324', '1.7976931348623159e308', '17976931348623157' + '0' * 292 + '.0',
         '[[[[]]]]', '{"a":{"b":{"c":[]}}}', '{"a":1,"a":2}', '{"a" : 1 , "b" :2 }', '{ }', '[ ]', '{"a"}', '{"a":1 "b":2}',
         '[1 2]', '[1,,2]', '[,1]', '{,}', '{"a":1,,"b":2}', '\t\n\r [1]\n', 'nulll', 'truex', 'NaNa', 'Infinityy', '[NaN, Infinity, -Infinity]',
         '"abc\\', '"abc\\u', '"abc\\u123', '"a\tb"', '"a\x7fb"', '"a\x00b"', '[1]\x00', '{"a":1}}', '"\\ud800\\udc00', '{"\\u0061": 1}',
         '"' + 'x' * 100 + '\\n"', '{"' + 'k' * 100 + '": 1}', ' 1 ', '1 2', '"\ud800"', '[1]\ufeff']
for t in texts:
    show('loads %r' % t[:40], lambda: json.loads(t))
for t in ['[1,\n 2,\n é]', 'é\n\n [1, x]', '{"é€😀": 1, "b" 2}', '"😀😀\\x"', '\n"😀\n']:
    try:
        json.loads(t)
    except json.JSONDecodeError as e:
        print(e.msg, e.pos, e.lineno, e.colno, e.doc == t, e)

# hooks
show('object_hook', lambda: json.loads('{"a": {"b": 1}, "c": [{}]}', object_hook=lambda d: sorted(d.items())))
show('pairs_hook', lambda: json.loads('{"a": 1, "a": 2, "b": {}}', object_pairs_hook=lambda p: p))
show('both hooks', lambda: json.loads('{"a": 1}', object_hook=lambda d: 'h', object_pairs_hook=lambda p: 'p'))
show('parse_float', lambda: json.loads('[1.5, 2, 3e2, -0.0]', parse_float=lambda s: 'F' + s))
show('parse_int', lambda: json.loads('[1.5, 2, -30, 123456789012345678901]', parse_int=lambda s: 'I' + s))
show('parse_constant', lambda: json.loads('[NaN, Infinity, -Infinity]', parse_constant=lambda s: 'C' + s))
show('hooks None', lambda: json.loads('{"a": [1.5, NaN]}', object_hook=None, parse_float=None, parse_constant=None))
show('strict off', lambda: json.loads('"a\tb\nc"', strict=False))
show('strict on', lambda: json.loads('"a\tb"', strict=True))
show('loads cls None', lambda: json.loads('1', cls=None))
show('loads positional', lambda: json.loads('1', None))
show('hook raises', lambda: json.loads('{"a": 1}', object_hook=lambda d: 1 / 0))
show('bytes', lambda: json.loads(b'{"\xc3\xa9": [1]}'))
show('bytes bom', lambda: json.loads(b'\xef\xbb\xbf[1]'))
show('bytes 2 bom', lambda: json.loads(b'\xef\xbb\xbf\xef\xbb\xbf[1]'))
show('bytearray', lambda: json.loads(bytearray(b'{"a": null}')))
show('memoryview', lambda: json.loads(memoryview(b'1')))
class SS(str): pass
show('str subclass', lambda: json.loads(SS('[1, {"a": 2}]')))
show('roundtrip', lambda: json.loads(json.dumps({'a': [1, 2.5, None, True, 'é\ud800'], 'b': {}})))
print(json.loads('{"abc": 1, "x": {"abc": 2}}'))

# nesting far past the limit is refused both ways, as RecursionError
deep = []
for i in range(100000):
    deep = [deep]
for label, f in (('dumps deep', lambda: json.dumps(deep)), ('loads deep array', lambda: json.loads('[' * 100000)),
                 ('loads deep object', lambda: json.loads('{"a": ' * 100000))):
    try:
        f()
        print(label, 'no error')
    except RecursionError:
        print(label, 'RecursionError')
nested = '[' * 500 + '1' + ']' * 500
print(json.dumps(json.loads(nested)) == nested, json.dumps(json.loads(nested), indent=0).count('\n'))
