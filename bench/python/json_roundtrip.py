# JSON: a generated 2 000-record document written with json.dumps (compact
# and indented) and read back with json.loads, several times over.
import json

seed = 2024


def rnd(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7fffffff
    return seed % n


WORDS = ['alpha', 'beta', 'gamma', 'café', 'naïve', 'Zürich', 'tab\there', 'quote"d', 'back\\slash',
         'line\nbreak', 'snow ☃', 'euro €', 'emoji 😀', 'plain', 'ctrl\x01x', 'slash/ok']
records = []
for i in range(2000):
    rec = {
        'id': i,
        'name': WORDS[rnd(len(WORDS))] + '-' + str(i),
        'score': rnd(100000) / 100.0,
        'ratio': rnd(1000) / 7.0,
        'big': rnd(1 << 30) * 1000003,
        'neg': -rnd(5000),
        'active': rnd(2) == 0,
        'parent': None if rnd(3) == 0 else rnd(i + 1),
        'tags': [WORDS[rnd(len(WORDS))] for _ in range(rnd(4))],
        'pos': {'x': rnd(2000) / 8.0 - 100, 'y': -rnd(2000) / 3.0, 'z': rnd(10)},
        'history': [rnd(1000) for _ in range(rnd(8))],
        'nested': {'a': [1, [2, [3, {'b': None}]]], 'e': [], 'f': {}} if i % 10 == 0 else {},
    }
    records.append(rec)
doc = {'version': 3, 'title': 'Inventory — 2 000 records', 'records': records}

total = 0
same = True
for round_ in range(2):
    for indent in (None, 2):
        text = json.dumps(doc, indent=indent)
        back = json.loads(text)
        same = same and back == doc
        total += len(text)
        text = json.dumps(doc, ensure_ascii=False, indent=indent, sort_keys=True)
        back = json.loads(text)
        same = same and back == doc
        total += len(text)
print(total, same)
print(json.dumps(records[7]))
print(json.dumps(records[10], indent=1, ensure_ascii=False, sort_keys=True)[:200])
