# json.dumps/json.dump options: sort_keys, separators, indent (number or text),
# ensure_ascii on and off, skipkeys, allow_nan, default and circular data.
import io
import json

data = {'b': [1, 2, {'z': None, 'a': True}], 'a': 'h\u00e9\x7f\u20ac\U0001f600"\\\n\x1f', 'c': 1.5, 'e': [],
        'f': {}, 'g': (3, [4, ()]), 'd': -0.0}
options = [{}, {'sort_keys': True}, {'separators': (',', ':')}, {'indent': 2}, {'indent': 0}, {'indent': '\t'},
           {'indent': -1}, {'indent': 3, 'sort_keys': True, 'separators': (' ,', ' : ')}, {'ensure_ascii': False},
           {'ensure_ascii': False, 'indent': 1, 'sort_keys': True}]
for kw in options:
    print(sorted(kw.items()))
    print(json.dumps(data, **kw))
    f = io.StringIO()
    json.dump(data, f, **kw)
    print(f.getvalue() == json.dumps(data, **kw), json.loads(json.dumps(data, **kw)) == json.loads(json.dumps(data)))

print(json.dumps({1: 2, 2.5: 3, True: 4, None: 5, False: 6, 'x': 7}))
print(json.dumps({3: 'c', 1: 'a', 2: 'b'}, sort_keys=True), json.dumps({'b': 1, 'a': {'y': 1, 'x': 2}}, sort_keys=True))
print(json.dumps({(1, 2): 3, 'k': 4}, skipkeys=True), json.dumps('\u0100\ud7ff\ue000\uffff'), json.dumps('~\x7f'))
print(json.dumps([float('nan'), float('inf'), -float('inf'), 1e400, 2 ** 80, True, 10.0]))


class Point:
    def __init__(self, x, y):
        self.x, self.y = x, y


print(json.dumps([Point(1, 2), {'p': Point(3, 4)}], default=lambda o: {'x': o.x, 'y': o.y}, sort_keys=True))
for bad, kw in [({'a': float('nan')}, {'allow_nan': False}), ({3: 'x', 'a': 1}, {'sort_keys': True}),
                ({(1, 2): 3}, {}), (Point(1, 2), {}), ({'x': object()}, {'default': lambda o: o})]:
    try:
        print(json.dumps(bad, **kw))
    except (TypeError, ValueError) as e:
        print(type(e).__name__, e)
loop = [1]
loop.append(loop)
try:
    json.dumps(loop)
except ValueError as e:
    print('ValueError', e)
again = {'k': [1, 2]}
print(json.dumps([again, again]))
for kw in ({'indent': 1.5}, {'separators': (',',)}, {'indent': -1, 'separators': [';', '=']}):
    try:
        print(json.dumps({'a': [1, []]}, **kw))
    except (TypeError, ValueError) as e:
        print(type(e).__name__, e)
print(json.loads(b'\xef\xbb\xbf{"bom": [1]}'), json.loads(bytearray(b'[2]')))
# with an indent python3 names the float it refuses
for ind in [None, 0, 2]:
    try:
        json.dumps({'a': [float('-inf')]}, allow_nan=False, indent=ind)
    except ValueError as e:
        print(ind, e)
