# bytes.decode refuses what is not UTF-8 (overlong forms, surrogates, code
# points past U+10FFFF) and replaces what it cannot read under errors='replace'.
for b in [b'ok \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf', b'\xf5\xad\xb0\x84', b'\xc0\x80',
          b'\xc1\xbf', b'\xe0\x80\x80', b'\xe0\x9f\xbf', b'\xed\xa0\x80', b'\xed\xbf\xbf', b'\xf0\x80\x80\x80',
          b'\xf0\x8f\xbf\xbf', b'\xf4\x90\x80\x80', b'\xf7\xbf\xbf\xbf']:
    try:
        print(ascii(b.decode()))
    except UnicodeError as e:
        print('refused', isinstance(e, ValueError))
    print(ascii(b.decode('utf-8', 'replace')))
# python3's messages: the bytes of a sequence broken off name its reason
# (one U+FFFD for them under 'replace'), runs of characters an encoding
# cannot hold are named together, a character by its escape
for b in [b'\xe2\x82', b'\xe2\x82A', b'\xe2A', b'a\xf0\x9fb', b'\xed\xa0\x80', b'x\xc2', b'\xff']:
    try:
        b.decode()
    except UnicodeError as e:
        print(e)
    print(ascii(b.decode('utf-8', 'replace')), ascii(b.decode('utf-8', 'backslashreplace')))
for s in ['\xe9', '\u20ac', 'a\U0001f600\U0001f600', 'x\ud800']:
    for enc in ['ascii', 'latin-1', 'utf-8']:
        try:
            print(s.encode(enc))
        except UnicodeError as e:
            print(e)
        print(s.encode(enc, 'replace'), s.encode(enc, 'backslashreplace'), s.encode(enc, 'xmlcharrefreplace'))
