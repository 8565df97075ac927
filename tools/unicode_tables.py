"""Builds the Python kit's character tables from the Unicode Character
Database of the python3 that runs it (its unicodedata module and its own str
methods, which are the reference the kit's str methods are held to).

Writes one C++ source defining the tables that python/kit/unicode.h declares:
  - a three-level trie from a code point to a record number (uni_top,
    uni_mid, uni_leaf), records shared by every code point with the same
    properties;
  - the records: property flags, the digit value, and the distances to the
    simple lower- and upper-case mapping;
  - the code points whose case mappings are not one-to-one or whose title
    case or case fold differ from those (uni_special, sorted), with their
    mappings in a pool of code points.

usage: python3 unicode_tables.py OUT.cpp
"""
import sys
import unicodedata

LAST = 0x110000
LEAF_BITS = 5  # code points per leaf block: 32
MID_BITS = 4   # leaf blocks per middle block: 16

# flag bits; python/kit/unicode.h names the same ones
ALPHA, DECIMAL, DIGIT, NUMERIC = 1, 2, 4, 8
LOWER, UPPER, TITLE, SPACE = 16, 32, 64, 128
PRINTABLE, ID_START, ID_CONTINUE, CASE_IGNORABLE = 256, 512, 1024, 2048
SPECIAL = 4096


def flags_of(ch):
    cat = unicodedata.category(ch)
    f = 0
    if cat in ('Lu', 'Ll', 'Lt', 'Lm', 'Lo'):
        f |= ALPHA
    if unicodedata.decimal(ch, None) is not None:
        f |= DECIMAL
    if unicodedata.digit(ch, None) is not None:
        f |= DIGIT
    if unicodedata.numeric(ch, None) is not None:
        f |= NUMERIC
    if ch.islower():
        f |= LOWER
    if ch.isupper():
        f |= UPPER
    if cat == 'Lt':
        f |= TITLE
    if ch.isspace():
        f |= SPACE
    if ch.isprintable():
        f |= PRINTABLE
    if ch.isidentifier():
        f |= ID_START
    if ('a' + ch).isidentifier():
        f |= ID_CONTINUE
    # unicodedata does not tell which characters the final-sigma rule looks
    # past; the lower-casing of a capital sigma does: it is final both after
    # a cased letter and this character, and before this character and the
    # end, only when the character is passed over on both sides
    before = ('\u0391' + ch + '\u03a3').lower()[-1] == '\u03c2'
    after = ('\u0391\u03a3' + ch).lower()[1] == '\u03c2'
    if before and after:
        f |= CASE_IGNORABLE
    return f


def main():
    out_path = sys.argv[1]
    records = {}
    rec_of = []
    special = []
    for c in range(LAST):
        ch = chr(c)
        f = flags_of(ch)
        maps = (ch.lower(), ch.upper(), ch.title(), ch.casefold())
        simple = all(len(m) == 1 for m in maps) and maps[2] == maps[1] and maps[3] == maps[0]
        digit = unicodedata.digit(ch, 0)
        if simple:
            rec = (f, digit, ord(maps[0]) - c, ord(maps[1]) - c)
        else:
            special.append((c, maps))
            rec = (f | SPECIAL, digit, 0, 0)
        rec_of.append(records.setdefault(rec, len(records)))
    if len(records) > 256:
        sys.exit('unicode_tables: %d records do not fit a byte' % len(records))

    # the trie: leaf blocks of record numbers, middle blocks of leaf numbers
    leaf_size = 1 << LEAF_BITS
    leaves, leaf_of = {}, []
    for i in range(0, LAST, leaf_size):
        leaf_of.append(leaves.setdefault(tuple(rec_of[i:i + leaf_size]), len(leaves)))
    mid_size = 1 << MID_BITS
    mids, mid_of = {}, []
    for i in range(0, len(leaf_of), mid_size):
        mid_of.append(mids.setdefault(tuple(leaf_of[i:i + mid_size]), len(mids)))
    if len(mids) > 256 or len(leaves) > 65536:
        sys.exit('unicode_tables: the trie does not fit its types')

    pool, pool_at = [], {}
    spec_rows = []
    for c, maps in special:
        refs = []
        for m in maps:
            cps = tuple(ord(x) for x in m)
            if not 1 <= len(cps) <= 3:
                sys.exit('unicode_tables: a mapping of %d characters' % len(cps))
            if cps not in pool_at:
                pool_at[cps] = len(pool)
                pool.extend(cps)
            refs.append(pool_at[cps] << 2 | (len(cps) - 1))
        spec_rows.append((c, refs))
    if len(pool) >= 1 << 14:
        sys.exit('unicode_tables: the mapping pool is too large')

    def rows(values, per_line, fmt):
        items = [fmt % v for v in values]
        return '\n'.join('    ' + ', '.join(items[i:i + per_line]) + ',' for i in range(0, len(items), per_line))

    lines = [
        '// Made at build time by tools/unicode_tables.py from Unicode %s: do not edit.' % unicodedata.unidata_version,
        '#include "python/kit/unicode.h"',
        '',
        'namespace pykit {',
        '',
        'static_assert(kUniLeafBits == %d && kUniMidBits == %d, "the tables were made for other block sizes");'
        % (LEAF_BITS, MID_BITS),
        '',
        'const uint8_t uni_top[%d] = {' % len(mid_of),
        rows(mid_of, 24, '%d'),
        '};',
        'const uint16_t uni_mid[%d] = {' % (len(mids) * mid_size),
        rows([x for blk in mids for x in blk], 16, '%d'),
        '};',
        'const uint8_t uni_leaf[%d] = {' % (len(leaves) * leaf_size),
        rows([x for blk in leaves for x in blk], 32, '%d'),
        '};',
        'const UniRecord uni_records[%d] = {' % len(records),
        rows(list(records), 4, '{%d, %d, %d, %d}'),
        '};',
        'const UniSpecial uni_special[%d] = {' % len(spec_rows),
        rows([(c, r[0], r[1], r[2], r[3]) for c, r in spec_rows], 3, '{0x%X, {%d, %d, %d, %d}}'),
        '};',
        'const uint32_t uni_special_count = %d;' % len(spec_rows),
        'const uint32_t uni_pool[%d] = {' % len(pool),
        rows(pool, 12, '0x%X'),
        '};',
        '',
        '}  // namespace pykit',
        '',
    ]
    with open(out_path, 'w') as f:
        f.write('\n'.join(lines))


main()
