# host memory: 1000000000
# Counts, widths and sizes near the limits of 32 and 64 bits: every operation
# that makes something of a size a program gives ends in a result or an
# exception (MemoryError, OverflowError, ValueError...), never a crash or
# the host's memory. Each line says which, as python3 says it.
import array
import io
import json
import random
import struct

COUNTS = [2**31 - 1, 2**31, 2**32, 2**62, 2**62 + 1, 2**63 - 1, 2**63, -1, -2**63, -2**63 - 1]


def setslice(seq, n):
    seq[n:n] = seq[:1]
    return seq


def setstep(seq, n):
    seq[::n] = seq[::n]
    return seq


def delstep(seq, n):
    del seq[::n]
    return seq


def seek_write(f, n, data):
    f.seek(n)
    f.write(data)
    return f


OPS = [
    ('str * n', lambda n: 'abcd' * n),
    ('n * str', lambda n: n * 'ab'),
    ('bytes * n', lambda n: b'ab' * n),
    ('bytearray * n', lambda n: bytearray(b'ab') * n),
    ('list * n', lambda n: [1, 2, 3, 4] * n),
    ('n * list', lambda n: n * [1]),
    ('tuple * n', lambda n: (1, 2) * n),
    ('list *= n', lambda n: [1, 2].__imul__(n)),
    ('bytearray *= n', lambda n: bytearray(b'ab').__imul__(n)),
    ('array * n', lambda n: array.array('b', [1]) * n),
    ('bytes(n)', lambda n: bytes(n)),
    ('bytearray(n)', lambda n: bytearray(n)),
    ('int.to_bytes', lambda n: (1).to_bytes(n, 'big')),
    ('ljust', lambda n: 'a'.ljust(n)),
    ('rjust', lambda n: 'a'.rjust(n, '*')),
    ('center', lambda n: 'a'.center(n)),
    ('zfill', lambda n: '-1'.zfill(n)),
    ('bytes ljust', lambda n: b'a'.ljust(n)),
    ('bytearray zfill', lambda n: bytearray(b'1').zfill(n)),
    ('expandtabs', lambda n: 'a\tb'.expandtabs(n)),
    ('format width', lambda n: format(1, str(n))),
    ('format text width', lambda n: format('x', '>' + str(n))),
    ('format float precision', lambda n: format(1.5, '.' + str(n) + 'f')),
    ('format text precision', lambda n: format('abc', '.' + str(n))),
    ('{:{}}', lambda n: '{:{}}'.format(1, n)),
    ('{:.{}e}', lambda n: '{:.{}e}'.format(1.5, n) if n != 2**31 - 1 else 'skipped'),
    ('%*d', lambda n: '%*d' % (n, 1)),
    ('%*s', lambda n: '%*s' % (n, 'ab')),
    ('%.*f', lambda n: '%.*f' % (n, 1.0)),
    ('%.*s', lambda n: '%.*s' % (n, 'ab')),
    ('%.Nd', lambda n: ('%.' + str(n) + 'd') % 5),
    ('bytes %*d', lambda n: b'%*d' % (n, 1)),
    ('1 << n', lambda n: 1 << n if n >= 2**62 or n < 0 else 'skipped'),
    ('range len', lambda n: len(range(-n, n)) if -2**63 < n < 2**63 else 'skipped'),
    ('range item', lambda n: range(0, n, 3)[-1] if -2**63 <= n < 2**63 else 'skipped'),
    ('range step', lambda n: list(range(n - 5, n, 2**62)) if 0 < n < 2**63 else 'skipped'),
    ('range in', lambda n: (n - 1) in range(-5, n, 7) if -2**63 < n < 2**63 else 'skipped'),
    ('split maxsplit', lambda n: 'a b c'.split(None, n)),
    ('rsplit maxsplit', lambda n: 'a,b,c'.rsplit(',', n)),
    ('replace count', lambda n: 'aaa'.replace('a', 'bb', n)),
    ('replace empty', lambda n: 'ab'.replace('', '-', n)),
    ('slice step', lambda n: [1, 2, 3][::n]),
    ('slice from', lambda n: 'abc'[-n::n]),
    ('slice assign', lambda n: setslice([1, 2], n)),
    ('step assign', lambda n: setstep([1, 2, 3], n)),
    ('step delete', lambda n: delstep([1, 2, 3], n)),
    ('bytearray slice assign', lambda n: setslice(bytearray(b'ab'), n)),
    ('insert', lambda n: [1, 2].insert(n, 5)),
    ('index from', lambda n: [1, 2].index(2, -n if n > 0 else n)),
    ('find from', lambda n: 'abc'.find('c', n)),
    ('struct pack_into', lambda n: struct.pack_into('b', bytearray(4), n, 1)),
    ('BytesIO read', lambda n: io.BytesIO(b'abc').read(n) if -2**63 <= n < 2**63 else 'skipped'),
    ('BytesIO seek write', lambda n: seek_write(io.BytesIO(), n, b'x').tell() if 0 <= n < 2**63 else 'skipped'),
    ('json indent', lambda n: json.dumps([1], indent=n) if n < 2**62 else 'skipped'),
    ('getrandbits', lambda n: random.getrandbits(n) if n < 0 or n >= 2**31 else 'skipped'),
]

for name, op in OPS:
    seen = []
    for n in COUNTS:
        try:
            r = op(n)
            seen.append(r if r == 'skipped' else 'ok')
        except Exception as e:
            seen.append(type(e).__name__)
    print(name, ' '.join(seen))

# after all that, the program goes on with what it has
print(sum(range(100)), 'ab' * 3, [0] * 3)
