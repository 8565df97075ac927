# Unicode text in context: case mappings that depend on the characters
# around them (the final sigma, title case across words and scripts), the
# mappings to several characters, predicates over mixed text, numbers in
# other scripts' digits, and non-ASCII names in source.

WORDS = [
    'ΕΛΛΆΔΑ', 'ΟΔΟΣ', 'ΟΔΟΣ ΟΔΟΣ.', 'Σ', 'ΑΣ', 'ΑΣ\'', 'Α\'Σ', 'ΑΣΑ', 'ΑΣ\u0301', 'Α\u0301Σ', 'ΑΣ1', '1Σ',
    'ά', 'ǎ', 'ß', 'straße', 'ŉ', 'İ', 'İstanbul', 'ǅungla', 'ǆ ǅ Ǆ', 'ﬁne ﬂow', 'ΐ', 'ᾳ', 'ᾼ', 'Ω ω ℧',
    'ⓐⓑ', 'Ⓐ', 'ꭰꭱ Ꭰ', '𐐀𐐨', 'ǈ', 'ǉUDO', '1st 2nd', "they're bill's", 'a\u0300b', 'Ⅷ ⅷ', 'ʰ', 'ﬀ',
    '✓—😀½×©€', 'дЖ ЁЪ', 'ԱՅ', 'ＡＢＣ ａｂｃ', 'ḀḁẞſK', 'Ǳ', 'ᏸ', '', ' ', 'a\u200bb',
]
MAPPINGS = ('lower', 'upper', 'title', 'capitalize', 'swapcase', 'casefold')
PREDICATES = ('isalpha', 'isdigit', 'isdecimal', 'isnumeric', 'isalnum', 'islower', 'isupper',
              'istitle', 'isspace', 'isprintable', 'isidentifier')

for w in WORDS:
    print(ascii(w), [getattr(w, m)() for m in MAPPINGS])
    print('  ', ''.join('1' if getattr(w, p)() else '0' for p in PREDICATES))

# text of several characters: each predicate asks every one
for s in ['²³', '٣٤٥', '१२', '½', 'Ⅻ', 'x²', '𝟘𝟙', '\u3000\u2028', '\x1c\x1f', '\x85', 'a\xa0b',
          'ª', 'Dž', 'ǅa', 'Aǅ', 'ΣΑ Σ', 'λ_1', '_ä', '1a', '\u2163']:
    print(ascii(s), [getattr(s, p)() for p in PREDICATES])

# the same methods of bytes know ASCII only
for b in [b'abc\xc3\xa9', b'ABC\xff', b'hello world', b'\x1c ', b'Title Case', b'']:
    print(b, b.upper(), b.lower(), b.title(), b.capitalize(), b.swapcase(), b.isalpha(), b.isupper(),
          b.islower(), b.istitle(), b.isspace(), b.isalnum(), b.isdigit())

# whitespace beyond ASCII splits and strips text
print('a\u2003b\u3000c\x85d'.split(), '\u2029 x \u00a0'.strip(), 'a\u200bb'.split())

# int() and float() read the decimal digits of every script
for s in ['١٢٣', ' ٤٥ ', '-۷', '१_२', '０８', '٣.٥', '१e٣', '²', '½', '𝟗', '1٠']:
    for f in (int, float):
        try:
            print(ascii(s), f.__name__, f(s))
        except ValueError as e:
            print(ascii(s), f.__name__, 'ValueError', e)

# repr shows what is printable, escapes the rest (unassigned code points too)
print(ascii([repr(chr(c)) for c in (0x378, 0x85, 0xad, 0x2028, 0xe000, 0x10ffff, 0x3400, 0x1f600, 0xfffe, 0x61c)]))

# names in source: letters of any script; other characters are refused
ns = {}
exec('ΑΒΓ = 1\nnaïve_λ = ΑΒΓ + 1\nÅngström_ж = 3', ns)
print(sorted(k for k in ns if not k.startswith('__')), 'ΑΒΓ'.isidentifier())
for src in ['x = 1 ✓ 2', 'a✓ = 1', '€ = 2', 'x = a\u00a0+ 2', '\u00a0x = 1']:
    try:
        exec(src, {})
        print(ascii(src), 'ok')
    except SyntaxError as e:
        print(ascii(src), 'SyntaxError', ascii(e.msg))
