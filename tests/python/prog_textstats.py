# A text tool as a user would write one: it wraps and justifies paragraphs,
# counts words, prints a frequency table with %-formatting and bars, and a
# summary of flags, building its output with += as it goes.
from collections import namedtuple

TEXT = """\
  The  machine's  centre is its   Python; a user  types a program, runs it,
and expects the  same result as everywhere else.\tTabs, double  spaces and
trailing blanks   should not matter to   the tool.   

Second paragraph: café, naïve and façade are words too; so are e-mail and
well-known. Numbers like 42 or 3.14 are not words. THE the The tHe.
\u00a0Non-breaking\u00a0spaces and the ideographic\u3000space separate words as well.
"""

Stat = namedtuple('Stat', 'word count first')


def paragraphs(text):
    block = []
    for line in text.splitlines():
        if line.strip():
            block.append(line)
        elif block:
            yield ' '.join(block)
            block = []
    if block:
        yield ' '.join(block)


def wrap(words, width):
    lines, line = [], ''
    for w in words:
        if line and len(line) + 1 + len(w) > width:
            lines.append(line)
            line = w
        else:
            line = line + ' ' + w if line else w
    if line:
        lines.append(line)
    return lines


def justify(line, width):
    words = line.split()
    if len(words) == 1:
        return '%-*s' % (width, line)
    gaps = len(words) - 1
    spaces = width - sum(len(w) for w in words)
    out = ''
    for i, w in enumerate(words[:-1]):
        out += w + ' ' * (spaces // gaps + (1 if i < spaces % gaps else 0))
    return out + words[-1]


def clean(word):
    return word.strip('.,;:!?()"\'').lower()


def is_word(w):
    return bool(w) and not w.replace('.', '', 1).isdigit()


report = ''
counts = {}
firsts = {}
position = 0
for number, para in enumerate(paragraphs(TEXT), 1):
    words = para.split()
    head, _, rest = para.partition(':')
    report += '-- paragraph %d (%d words, %r) --\n' % (number, len(words), para.split(None, 2)[:2])
    for line in wrap(words, 38):
        report += '|' + justify(line, 38) + '|\n'
    last_two = para.rsplit(None, 2)
    report += 'ends with %r; first split keeps %r\n' % (last_two[1:], para.split(None, 1)[1][:12])
    for w in words:
        key = clean(w)
        position += 1
        if is_word(key):
            counts[key] = counts.get(key, 0) + 1
            firsts.setdefault(key, position)
print(report, end='')

stats = sorted((Stat(w, c, firsts[w]) for w, c in counts.items()), key=lambda s: (-s.count, s.first))
print('%-12s|%5s|%-6s|%s' % ('word', 'count', 'first', 'bar'))
for s in stats[:8]:
    print('%-12.12s|%5d|%-6d|%s%c' % (s.word, s.count, s.first, '#' * s.count, '>' if s.count > 2 else ' '))
top = stats[0]
print(top, top[1:], type(top[1:]).__name__, top._replace(count=0))

longest = max(counts, key=lambda w: (len(w), w))
accented = sorted(w for w in counts if not w.isascii())
print('%s|%5s|%-5s|%3c|%r' % (longest, len(longest) > 8, bool(accented), longest[0], accented))
flags = [len(counts) > 20, 'the' in counts, 'xyz' in counts]
print('flags: %s %s %s' % tuple(flags), f'{flags[0]:>6}|{flags[1]:d}|{flags[2]!r:^9}|{True + True}')
print('bits:', flags[0] & flags[1], flags[0] | flags[2], flags[1] ^ flags[2], True & 3, type(flags[0] ^ True).__name__)
print('spaces: %r %r' % ('a\u00a0b\u3000c'.split(), ' x  y '.rsplit(None, 1)))
summary = {'words': position, 'distinct': len(counts), 'top': top.word}
print(', '.join('%s=%s' % (k, summary[k]) for k in sorted(summary)))
