# Text in several scripts: indexing and slicing by character, searching,
# replacing, splitting, joining, case and encoding, as a program handling
# non-ASCII input does.
words = ['Žluťoučký', 'kůň', 'úpěl', 'ďábelské', 'ódy', 'Ελληνικά', 'γράμματα',
         'Привет', 'мир', 'naïve', 'café', '日本語', 'テキスト', 'straße', 'ok', 'plain']
seed = 5
parts = []
for i in range(4000):
    seed = (seed * 1103515245 + 12345) & 0x7fffffff
    parts.append(words[seed % len(words)])
text = ' '.join(parts)

check = 0
for rnd in range(100):
    n = len(text)
    # walking by index, forwards and by steps
    acc = 0
    for i in range(0, n, 3):
        acc += ord(text[i])
    for i in range(n - 1, 0, -97):
        acc ^= ord(text[i])
    check += acc
    # slices by character
    for i in range(0, n - 40, 41):
        check += len(text[i:i + 20].strip())
    # search and replace
    pos = 0
    found = 0
    while True:
        pos = text.find('мир', pos)
        if pos < 0:
            break
        found += 1
        pos += 1
    check += found + text.count('é') + text.rfind('ok') + text.index('日本語')
    t2 = text.replace('café', 'CAFÉ').replace('мир', 'МИР')
    check += len(t2) + t2.count('CAFÉ')
    # words: case, membership, joining
    ws = text.split()
    up = [w.upper() for w in ws if not w.isascii()]
    check += len(up) + sum(len(w) for w in up)
    cap = ' '.join(w.capitalize() for w in ws[:2000])
    check += len(cap) + len(cap.encode('utf-8'))
    counts = {}
    for w in ws:
        counts[w.lower()] = counts.get(w.lower(), 0) + 1
    check += sum(v * len(k) for k, v in counts.items())
    check += sum(1 for w in ws if w.startswith('Ж') or w.endswith('ы') or 'ä' in w)
    rev = text[::-1]
    check += ord(rev[10]) + len(rev[100:200])
    enc = text.encode()
    check += len(enc) + len(enc.decode('utf-8'))
print(check)
