# struct: every integer format under every byte order packs the ends of its
# range exactly and refuses the values just beyond them with struct.error;
# floats, text items, counts, alignment and offsets, compared with python3.
import struct


def attempt(f):
    try:
        return f()
    except (struct.error, OverflowError, TypeError) as e:
        return '%s: %s' % (type(e).__name__, e)


for order in '@=<>!':
    for code in 'bBhHiIlLqQnNP':
        fmt = order + code
        size = attempt(lambda: struct.calcsize(fmt))
        if not isinstance(size, int):
            print(fmt, size)
            continue
        signed = code in 'bhilqn'
        lo = -(1 << (8 * size - 1)) if signed else 0
        hi = (1 << (8 * size - 1)) - 1 if signed else (1 << (8 * size)) - 1
        for v in (lo, lo + 1, 0, 1, hi // 3, hi - 1, hi):
            packed = struct.pack(fmt, v)
            back = struct.unpack(fmt, packed)[0]
            if back != v and code != 'P':
                print('round trip lost', fmt, v, back)
        print(fmt, size, struct.pack(fmt, lo).hex(), struct.pack(fmt, hi).hex(),
              [attempt(lambda: struct.pack(fmt, v)) for v in (lo - 1, hi + 1, 2 ** 63, 10 ** 30, -10 ** 30, 1.0, '1')])

for fmt, args in [('<e', (1.5,)), ('<e', (65504.0,)), ('<e', (65520.0,)), ('<e', (-65519.0,)), ('<e', (2.0 ** -24,)),
                  ('<e', (2.0 ** -25,)), ('<e', (1.5 * 2 ** -25,)), ('>e', (1 / 3,)), ('<e', (float('inf'),)),
                  ('<e', (float('nan'),)), ('<e', (-0.0,)), ('<f', (1e300,)), ('<f', (3.4028235e38,)),
                  ('<f', (float('-inf'),)), ('>d', (10 ** 400,)), ('<d', (7,)), ('<f', ('x',)), ('<d', (None,)),
                  ('<?', ([],)), ('<?', ('x',)), ('3x', ()), ('<2s', (b'abc',)), ('<2s', (bytearray(b'a'),)),
                  ('<c', (bytearray(b'a'),)), ('<c', (b'ab',)), ('<c', (65,)), ('<s', ('x',)), ('<3p', (b'abcdef',)),
                  ('<4p', (b'',)), ('0s', (b'abc',)), ('<h', ()), ('<hh', (1,)), ('<h', (1, 2)), ('<q5sx?', (-2, b'hi', 1)),
                  ('>Qd', (2 ** 64 - 1, -0.5)), ('<b h', (1, 2)), ('<e', (65520,)), ('>e', (-2 ** 40,)), ('<f', (2 ** 200,)),
                  ('<d', (2 ** 2000,))]:
    print(fmt, attempt(lambda: struct.pack(fmt, *args)))
for fmt, data in [('<e', b'\x00\x7c'), ('<e', b'\x01\x00'), ('<e', b'\x00\xfe'), ('<e', b'\xff\x7b'), ('>e', b'\x3c\x00'),
                  ('5p', b'\x09abcd'), ('3p', b'\x01abc'[:3]), ('<?', b'\x02'), ('<Qq', b'\xff' * 16), ('>hH', b'\x80\x00\xff\xff'),
                  ('<h', b'a'), ('<h', b'abc'), ('2s', b'xy')]:
    print(fmt, attempt(lambda: struct.unpack(fmt, data)))
for fmt in ['<3', '<z', '3', '<q', 'q', '<2x3s', '', '<hh0q', '@hq', '@qh', 'hhl', ' h  h ', 'i0q', 'bP', 'bn', '@e',
            '5p', '@ih0i', 'ci', '<ci', 'xq', '10s3x2h']:
    print(repr(fmt), attempt(lambda: struct.calcsize(fmt)))
for args in [(b'abcde', 3), (b'abcde', -10), (b'abcde', 10), (b'abcde', -1), (b'abcdefg', -4), (b'abcd', 0)]:
    print('unpack_from', args[1], attempt(lambda: struct.unpack_from('<i', *args)))
print(struct.unpack_from('<H', b'\x00\x01\x02', offset=1), struct.unpack_from('<H', buffer=b'\x00\x01', offset=0))
for fmt in (5, None, b'<hh', 'i\x00', '\x00'):
    print('calcsize', repr(fmt), attempt(lambda: struct.calcsize(fmt)))
for off in (3, -10, -4, -1, 10, 1):
    b = bytearray(5)
    print('pack_into', off, attempt(lambda: struct.pack_into('<i', b, off, 1)), b)
print(attempt(lambda: struct.pack_into('<i', bytearray(5), 0)), attempt(lambda: struct.pack_into('<i', b'12345', 0, 1)))
print(issubclass(struct.error, Exception), struct.error.__name__)
try:
    struct.pack('<B', 256)
except Exception as e:
    print(type(e) is struct.error, e.args)
