# json: dumps formats, loads of every value kind, escapes, errors, dump/load on streams.
import io
import json

d = {'a': [1, 2.5, None, True, False], 'b': {'c': 'x"y\\z\n\t\x01/'}, 'e': [], 'f': {}, 3: 'int key',
     'g': -0.0, 'h': 1e100, 'big': 2**70, 'u': 'caf\u00e9'.encode().decode('ascii', 'ignore')}
s = json.dumps(d)
print(s)
print(json.loads(s) == json.loads(json.dumps(json.loads(s))))
print(json.loads(' { "k" : [ 1 , -2 , 3.25e2 , 0, -0.5, 1E-3, "\\u0041\\n\\/" ] , "z" : null } '))
print(json.loads('"\\ud83d\\ude00"') == '\U0001F600', json.loads('[true,false,null]'))
print(json.dumps([1, {'a': 2, 'b': [3, {}]}], indent=2))
print(json.dumps({'a': 1, 'b': [1, 2]}, separators=(',', ':')))
print(json.dumps('tab\there'), json.dumps(1.0), json.dumps(12345678901234567890), json.dumps((1, 2)))
# each malformed text: the error's type, message and position
for bad in ['', ' ', '[1,', '{"a" 1}', '[1 2]', '"abc', 'tru', '01', '[1]x', '{"a":}', '{1: 2}', '{"a":1,}', '"\\x"',
            '"\\u12"', '"\\u12g4"', '"\\u1234', '"\\ud800\\u12"', '[', '1.', '1e+', '[1.]', '-', '"a\nb"', '"a\\"',
            '\n\n  [1,\n  2,]', '\ufeff1', '[' * 3000 + ']' * 3000, '{"a":' * 3000 + '1' + '}' * 3000, 5, None]:
    try:
        v = json.loads(bad)
        print('no error', repr(bad), v)
    except (ValueError, TypeError, RecursionError) as e:
        print(type(e).__name__, repr(bad)[:20], e)
try:
    json.loads('{"a": [1,\n 2,')
except json.JSONDecodeError as e:
    print(e.msg, e.pos, e.lineno, e.colno, repr(e.doc), isinstance(e, ValueError))
f = io.StringIO()
json.dump({'x': [1, 2]}, f)
print(f.getvalue(), json.load(io.StringIO(f.getvalue())))
print(json.loads(b'[1, "two"]'))
for bad in (object(), {(1, 2): 3}, {1, 2}):
    try:
        json.dumps(bad)
        print('no error')
    except TypeError:
        print('TypeError')
