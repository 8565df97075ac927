# Every str predicate and case method over every code point of the Basic
# Multilingual Plane and of the next plane, and a sample of the planes above:
# one line per block of 1024 code points, with a checksum of each method's
# answers there, so a difference names the block and the method.

PREDICATES = ('isalpha', 'isdigit', 'isdecimal', 'isnumeric', 'isalnum', 'islower', 'isupper',
              'istitle', 'isspace', 'isprintable', 'isidentifier')
MAPPINGS = ('lower', 'upper', 'title', 'capitalize', 'swapcase', 'casefold')
NAMES = PREDICATES + MAPPINGS
METHODS = [getattr(str, name) for name in NAMES]
NP = len(PREDICATES)


def mix(h, v):
    return ((h ^ v) * 16777619) & 0xFFFFFFFF


def block(code_points):
    sums = [2166136261] * len(METHODS)
    for c in code_points:
        ch = chr(c)
        for k in range(NP):
            sums[k] = mix(sums[k], c if METHODS[k](ch) else 0)
        for k in range(NP, len(METHODS)):
            h = sums[k]
            for x in METHODS[k](ch):
                h = mix(h, ord(x))
            sums[k] = mix(h, 0x110000)
    return sums


print(' '.join(NAMES))
sample = [range(start, start + 1024) for start in range(0, 0x20000, 1024)]
# above: every 61st code point, which meets every block of ideographs, the
# tags and variation selectors of plane 14 and the private use planes
sample += [range(start, start + 0x10000, 61) for start in range(0x20000, 0x110000, 0x10000)]
for cps in sample:
    print('%05x' % cps[0], ' '.join('%08x' % s for s in block(cps)))
