// json: dumps/loads/dump/load.
#include "python/kit/mod_util.h"

namespace pykit {

static const char json_src[] = R"PY(
_ESC = {'"': '\\"', '\\': '\\\\', '\n': '\\n', '\r': '\\r', '\t': '\\t', '\b': '\\b', '\f': '\\f'}


def _str(s, ascii_only):
    out = ['"']
    for ch in s:
        e = _ESC.get(ch)
        if e is not None:
            out.append(e)
        elif ch < ' ':
            out.append('\\u%04x' % ord(ch))
        elif ascii_only and ch > '~':
            c = ord(ch)
            if c > 0xffff:
                c -= 0x10000
                out.append('\\u%04x\\u%04x' % (0xd800 | (c >> 10), 0xdc00 | (c & 0x3ff)))
            else:
                out.append('\\u%04x' % c)
        else:
            out.append(ch)
    out.append('"')
    return ''.join(out)


class _Enc:
    def __init__(self, skipkeys, ensure_ascii, check_circular, allow_nan, indent, separators, default, sort_keys):
        if indent is not None and not isinstance(indent, str):
            indent = ' ' * indent
        if separators is None:
            separators = (', ', ': ') if indent is None else (',', ': ')
        item_sep, key_sep = separators
        self.skipkeys = skipkeys
        self.ascii = ensure_ascii
        self.seen = set() if check_circular else None
        self.allow_nan = allow_nan
        self.ind = indent
        self.sep = (item_sep, key_sep)
        self.default = default
        self.sort = sort_keys

    def num(self, v):
        if isinstance(v, float):
            if v != v or v in (float('inf'), -float('inf')):
                if not self.allow_nan:
                    raise ValueError('Out of range float values are not JSON compliant')
                return 'NaN' if v != v else 'Infinity' if v > 0 else '-Infinity'
            return float.__repr__(v)
        return '%d' % v

    def key(self, k):
        if isinstance(k, str):
            return k
        if k is True:
            return 'true'
        if k is False:
            return 'false'
        if k is None:
            return 'null'
        if isinstance(k, (int, float)):
            return self.num(k)
        if self.skipkeys:
            return None
        raise TypeError('keys must be str, int, float, bool or None, not %s' % type(k).__name__)

    def enter(self, v):
        if self.seen is not None:
            if id(v) in self.seen:
                raise ValueError('Circular reference detected')
            self.seen.add(id(v))

    def leave(self, v):
        if self.seen is not None:
            self.seen.discard(id(v))

    def enc(self, v, out, level):
        if v is None:
            out.append('null')
        elif v is True:
            out.append('true')
        elif v is False:
            out.append('false')
        elif isinstance(v, str):
            out.append(_str(v, self.ascii))
        elif isinstance(v, (int, float)):
            out.append(self.num(v))
        elif isinstance(v, (list, tuple, dict)):
            if not v:
                out.append('{}' if isinstance(v, dict) else '[]')
                return
            self.enter(v)
            ind = self.ind
            nl = None if ind is None else '\n' + ind * (level + 1)
            first = True
            if isinstance(v, dict):
                out.append('{')
                items = sorted(v.items()) if self.sort else v.items()
                for k, x in items:
                    k = self.key(k)
                    if k is None:
                        continue
                    if not first:
                        out.append(self.sep[0])
                    first = False
                    if nl is not None:
                        out.append(nl)
                    out.append(_str(k, self.ascii))
                    out.append(self.sep[1])
                    self.enc(x, out, level + 1)
            else:
                out.append('[')
                for x in v:
                    if not first:
                        out.append(self.sep[0])
                    first = False
                    if nl is not None:
                        out.append(nl)
                    self.enc(x, out, level + 1)
            if nl is not None:
                out.append('\n' + ind * level)
            out.append('}' if isinstance(v, dict) else ']')
            self.leave(v)
        elif self.default is not None:
            self.enter(v)
            self.enc(self.default(v), out, level)
            self.leave(v)
        else:
            raise TypeError('Object of type %s is not JSON serializable' % type(v).__name__)


def dumps(obj, *, skipkeys=False, ensure_ascii=True, check_circular=True, allow_nan=True, indent=None,
          separators=None, default=None, sort_keys=False):
    out = []
    _Enc(skipkeys, ensure_ascii, check_circular, allow_nan, indent, separators, default, sort_keys).enc(obj, out, 0)
    return ''.join(out)


def dump(obj, fp, **kw):
    fp.write(dumps(obj, **kw))


_WS = ' \t\n\r'


class JSONDecodeError(ValueError):
    def __init__(self, msg, doc, pos):
        lineno = doc.count('\n', 0, pos) + 1
        colno = pos - doc.rfind('\n', 0, pos)
        ValueError.__init__(self, '%s: line %d column %d (char %d)' % (msg, lineno, colno, pos))
        self.msg = msg
        self.doc = doc
        self.pos = pos
        self.lineno = lineno
        self.colno = colno


class _P:
    def __init__(self, s):
        self.s = s
        self.i = 0

    def err(self, what, at=None):
        raise JSONDecodeError(what, self.s, self.i if at is None else at)

    def ws(self):
        s = self.s
        i = self.i
        n = len(s)
        while i < n and s[i] in _WS:
            i += 1
        self.i = i

    def value(self, depth):
        self.ws()
        s = self.s
        if self.i >= len(s):
            self.err('Expecting value')
        c = s[self.i]
        # the machine's stack is small: nesting is bounded well below it
        if depth > 200 and c in '[{':
            raise RecursionError('maximum recursion depth exceeded while decoding a JSON %s from a unicode string'
                                 % ('array' if c == '[' else 'object'))
        if c == '{':
            self.i += 1
            d = {}
            self.ws()
            if self.i < len(s) and s[self.i] == '}':
                self.i += 1
                return d
            while True:
                self.ws()
                if self.i >= len(s) or s[self.i] != '"':
                    self.err('Expecting property name enclosed in double quotes')
                k = self.string()
                self.ws()
                if self.i >= len(s) or s[self.i] != ':':
                    self.err("Expecting ':' delimiter")
                self.i += 1
                d[k] = self.value(depth + 1)
                self.ws()
                if self.i < len(s) and s[self.i] == ',':
                    self.i += 1
                    continue
                if self.i < len(s) and s[self.i] == '}':
                    self.i += 1
                    return d
                self.err("Expecting ',' delimiter")
        if c == '[':
            self.i += 1
            a = []
            self.ws()
            if self.i < len(s) and s[self.i] == ']':
                self.i += 1
                return a
            while True:
                a.append(self.value(depth + 1))
                self.ws()
                if self.i < len(s) and s[self.i] == ',':
                    self.i += 1
                    continue
                if self.i < len(s) and s[self.i] == ']':
                    self.i += 1
                    return a
                self.err("Expecting ',' delimiter")
        if c == '"':
            return self.string()
        for word, val in (('true', True), ('false', False), ('null', None), ('NaN', float('nan')),
                          ('Infinity', float('inf')), ('-Infinity', -float('inf'))):
            if s.startswith(word, self.i):
                self.i += len(word)
                return val
        return self.number()

    def number(self):
        s = self.s
        st = self.i
        i = st
        n = len(s)
        if i < n and s[i] == '-':
            i += 1
        if i >= n or not '0' <= s[i] <= '9':
            self.err('Expecting value')
        if s[i] == '0':
            i += 1
        else:
            while i < n and '0' <= s[i] <= '9':
                i += 1
        # a fraction or exponent without digits is not part of the number:
        # what follows is then extra data or a missing delimiter
        isf = False
        if i + 1 < n and s[i] == '.' and '0' <= s[i + 1] <= '9':
            i += 2
            isf = True
            while i < n and '0' <= s[i] <= '9':
                i += 1
        if i < n and s[i] in 'eE':
            j = i + 1
            if j < n and s[j] in '+-':
                j += 1
            if j < n and '0' <= s[j] <= '9':
                i = j
                isf = True
                while i < n and '0' <= s[i] <= '9':
                    i += 1
        self.i = i
        return float(s[st:i]) if isf else int(s[st:i])

    def string(self):
        s = self.s
        i = self.i + 1
        out = []
        n = len(s)
        while True:
            j = i
            while j < n and s[j] != '"' and s[j] != '\\' and s[j] >= ' ':
                j += 1
            out.append(s[i:j])
            if j >= n:
                self.err('Unterminated string starting at')
            c = s[j]
            if c == '"':
                self.i = j + 1
                return ''.join(out)
            if c != '\\':
                self.err('Invalid control character at', j)
            if j + 1 >= n:
                self.err('Unterminated string starting at')
            e = s[j + 1]
            if e == 'u':
                cp = self.hex4(j + 2)
                i = j + 6
                if 0xD800 <= cp < 0xDC00 and s.startswith('\\u', i):
                    lo = self.hex4(i + 2)
                    if 0xDC00 <= lo < 0xE000:
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00)
                        i += 6
                out.append(chr(cp))
                continue
            m = {'"': '"', '\\': '\\', '/': '/', 'b': '\b', 'f': '\f', 'n': '\n', 'r': '\r', 't': '\t'}.get(e)
            if m is None:
                self.err('Invalid \\escape', j)
            out.append(m)
            i = j + 2

    def hex4(self, i):
        h = self.s[i:i + 4]
        # the four digits must be followed by something, if only the closing quote
        if i + 4 >= len(self.s):
            self.err('Invalid \\uXXXX escape', i - 1)
        for ch in h:
            if ch not in '0123456789abcdefABCDEF':
                self.err('Invalid \\uXXXX escape', i - 1)
        return int(h, 16)


def loads(s):
    if isinstance(s, (bytes, bytearray)):
        # UTF-8, with or without its byte-order mark
        s = s[3:].decode() if s[:3] == b'\xef\xbb\xbf' else s.decode()
    elif not isinstance(s, str):
        raise TypeError('the JSON object must be str, bytes or bytearray, not %s' % type(s).__name__)
    elif s.startswith('\ufeff'):
        raise JSONDecodeError('Unexpected UTF-8 BOM (decode using utf-8-sig)', s, 0)
    p = _P(s)
    v = p.value(0)
    p.ws()
    if p.i != len(s):
        p.err('Extra data')
    return v


def load(stream):
    return loads(stream.read())
)PY";

void module_init_json(Value m) {
  module_exec_python(m, json_src, "json");
}

}  // namespace pykit
