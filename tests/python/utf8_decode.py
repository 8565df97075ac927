# bytes.decode refuses what is not UTF-8 (overlong forms, surrogates, code
# points past U+10FFFF) and replaces it byte by byte under errors='replace'.
for b in [b'ok \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf', b'\xf5\xad\xb0\x84', b'\xc0\x80',
          b'\xc1\xbf', b'\xe0\x80\x80', b'\xe0\x9f\xbf', b'\xed\xa0\x80', b'\xed\xbf\xbf', b'\xf0\x80\x80\x80',
          b'\xf0\x8f\xbf\xbf', b'\xf4\x90\x80\x80', b'\xf7\xbf\xbf\xbf']:
    try:
        print(ascii(b.decode()))
    except UnicodeError as e:
        print('refused', isinstance(e, ValueError))
    print(ascii(b.decode('utf-8', 'replace')))
