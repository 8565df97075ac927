# The codecs (UTF-8, ASCII, Latin-1) at their failures: UnicodeDecodeError
# and UnicodeEncodeError with the range python3 reports for each malformed
# sequence and run of characters, their reasons and attributes, and every
# error handler (replace, ignore, backslashreplace, xmlcharrefreplace,
# surrogateescape there and back, surrogatepass), an unknown handler refused
# only when it is needed, the encodings' other names.
cases = [b'\x80', b'abc\xc3', b'\xc3\x28', b'\xe2\x82', b'\xe2\x28\xa1', b'\xe2\x82\x28', b'\xe0\x80\x80', b'\xed\xa0\x80', b'\xf0\x90\x80', b'\xf0\x90\x80\x28', b'\xf4\x90\x80\x80', b'\xf5\x80',
         b'\xc0\xaf', b'\xc1', b'\xe0', b'\xe0\x80', b'\xf0', b'\xf0\x80', b'\xf0\x90', b'a\xffb\xfec', b'\xed\xb3\xbf', b'\xed\xa0\x80\xed\xb0\x80', b'\xf8\x88\x80\x80\x80', b'\xe1\x80\xe2\xf0\x91\x92\xf1\xbf\x41']
for b in cases:
    for h in ['strict', 'replace', 'ignore', 'backslashreplace', 'surrogateescape', 'surrogatepass']:
        try:
            r = b.decode('utf-8', h)
            print(b, h, ascii(r))
        except UnicodeDecodeError as e:
            print(b, h, 'UDE', e, e.start, e.end, e.reason)
for b in [b'a\x80\xff', b'\x7f']:
    for h in ['strict', 'replace', 'ignore', 'backslashreplace', 'surrogateescape']:
        try: print(b, h, ascii(b.decode('ascii', h)))
        except UnicodeDecodeError as e: print(b, h, 'UDE', e, e.start, e.end)
for s in ['aé€😀b', 'éé', 'a\udcff', 'x\ud800\udc00y', '\udc80\udcff', 'ab']:
    for enc in ['utf-8', 'ascii', 'latin-1']:
        for h in ['strict', 'replace', 'ignore', 'backslashreplace', 'xmlcharrefreplace', 'surrogateescape', 'surrogatepass']:
            try: print(ascii(s), enc, h, s.encode(enc, h))
            except UnicodeEncodeError as e: print(ascii(s), enc, h, 'UEE', e, e.start, e.end, ascii(e.object))
            except Exception as e: print(ascii(s), enc, h, type(e).__name__, e)
for args in [('utf-8', 'nope'), ('nope',), ('UTF_8',), ('Latin_1',), ('US-ASCII',), ('utf8',)]:
    for v in [b'\xff', b'ok']:
        try: print(args, v.decode(*args))
        except Exception as e: print(args, type(e).__name__, e)
    for v in ['\xff', 'ok']:
        try: print(args, ascii(v), v.encode(*args))
        except Exception as e: print(args, type(e).__name__, e)
print(str(b'a\xff', 'ascii', 'replace'), bytes('aé', 'ascii', 'ignore'), bytearray('é', 'latin-1'), str(b'\xff', errors='surrogateescape') == '\udcff')
e = UnicodeDecodeError('utf-8', b'ab', 0, 2, 'why')
print(e, repr(e), e.args, e.encoding, e.object, e.start, e.end, e.reason, isinstance(e, ValueError))
e = UnicodeEncodeError('ascii', 'aé', 1, 2, 'why')
print(e, repr(e), e.args)
print(issubclass(UnicodeDecodeError, UnicodeError), issubclass(UnicodeEncodeError, ValueError), UnicodeDecodeError.__mro__)
try:
    b'\xff'.decode()
except UnicodeError as e:
    print('caught as UnicodeError', type(e).__name__)
try:
    b'\xff'.decode()
except ValueError as e:
    print('caught as ValueError', type(e).__name__)

# many short byte strings and texts from the bytes and characters codecs
# trip on, made by a fixed recurrence (the same in both interpreters)
state = 12345
def pick(items):
    global state
    state = (state * 1103515245 + 12345) % 2 ** 31
    return items[state % len(items)]
byte_pool = [0x41, 0x80, 0xbf, 0xc0, 0xc2, 0xdf, 0xe0, 0xe1, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff, 0x9f, 0xa0, 0x90, 0x8f]
char_pool = ['a', 'é', '\u20ac', '\U0001F600', '\udc80', '\udcff', '\ud800', '\udc00', '\x7f', '\xff', '\u0100']
handlers = ('strict', 'replace', 'ignore', 'backslashreplace', 'surrogateescape', 'surrogatepass')
for _ in range(300):
    b = bytes(pick(byte_pool) for _ in range(1 + pick(range(6))))
    row = []
    for h in handlers:
        try:
            row.append(ascii(b.decode('utf-8', h)))
        except UnicodeDecodeError as e:
            row.append('%d-%d %s' % (e.start, e.end, e.reason))
    print(b, ' '.join(row))
for _ in range(200):
    s = ''.join(pick(char_pool) for _ in range(1 + pick(range(5))))
    row = []
    for enc in ('utf-8', 'ascii', 'latin-1'):
        for h in handlers + ('xmlcharrefreplace',):
            try:
                row.append(repr(s.encode(enc, h)))
            except UnicodeEncodeError as e:
                row.append('%d-%d' % (e.start, e.end))
    print(ascii(s), ' '.join(row))

# what the codec calls refuse as their arguments are read: an encoding or
# errors that is no str (named by the call), text to decode, what is no
# text to encode, and no bytes-like object to decode
for expr in ("b'x'.decode(5)", "b'x'.decode('ascii', 5)", "'x'.encode(5)", "'x'.encode('ascii', None)", "bytes('x', 5)",
             "bytes('x', 'ascii', 5)", "bytearray('x', 5)", "bytearray('x', 'ascii', [])", "str(b'x', None)", "str(b'x', 'ascii', None)",
             "str(5, 'utf-8')", "str('abc', 'utf-8')", "str([1], 'ascii')", "str('x', 'bogus')", "str(memoryview(b'ab'), 'ascii')",
             "bytes(5, 'ascii')", "bytearray(5, 'ascii')", "bytes(b'x', 'ascii')", "bytearray([1], 'ascii')", "bytes(5, errors='x')",
             "bytes('a', errors='x')", "bytes(encoding='x')", "bytearray(errors='x')", "b'x'.decode('ascii', 'bogus')"):
    try:
        print(expr, repr(eval(expr)))
    except Exception as e:
        print(expr, type(e).__name__, e)

# decode and encode over codecs, handlers and texts that are clean or not
cdatas = [b'', b'abc', b'abcdefghijklmnop', b'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80', b'\xff\xfe', b'ab\xc3', b'\xed\xa0\x80x', bytes(range(256)), bytearray(b'xy\xc3\xa9'), memoryview(b'mv\xe2\x82\xac')]
for d in cdatas:
    row = []
    for enc in ('utf-8', 'UTF8', 'ascii', 'latin-1', 'latin1', 'iso-8859-1', 'utf_8'):
        for err in (None, 'strict', 'replace', 'ignore', 'surrogateescape', 'bogus'):
            try:
                r = d.decode(enc) if err is None else str(d, enc, err) if not isinstance(d, memoryview) else bytes(d).decode(enc, err)
                row.append(ascii(r) + str(len(r)))
            except Exception as e:
                row.append('%s: %s' % (type(e).__name__, e))
    print(row)
ctexts = ['', 'abc', 'caf\u00e9', '\u00ff\u00e9\u00c4', '\u0100x', '\u20ac', '\U0001f600', 'a\udc80b', 'a\ud800']
for t in ctexts:
    row = []
    for enc in ('utf-8', 'ascii', 'latin-1', 'Latin_1'):
        for err in (None, 'strict', 'replace', 'ignore', 'xmlcharrefreplace', 'backslashreplace', 'surrogateescape', 'surrogatepass', 'bogus'):
            try:
                row.append(t.encode(enc) if err is None else t.encode(enc, err))
            except Exception as e:
                row.append('%s: %s' % (type(e).__name__, e))
    print(row)
