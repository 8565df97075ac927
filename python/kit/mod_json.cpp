// json: dumps/loads/dump/load.
#include "python/kit/mod_util.h"

namespace pykit {

static const char json_src[] = R"PY(
_ESC = {'"': '\\"', '\\': '\\\\', '\n': '\\n', '\r': '\\r', '\t': '\\t', '\b': '\\b', '\f': '\\f'}


def _str(s):
    out = ['"']
    for ch in s:
        e = _ESC.get(ch)
        if e is not None:
            out.append(e)
        elif ch < ' ':
            out.append('\\u%04x' % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return ''.join(out)


def _key(k):
    if isinstance(k, str):
        return k
    if k is True:
        return 'true'
    if k is False:
        return 'false'
    if k is None:
        return 'null'
    if isinstance(k, (int, float)):
        return _num(k)
    raise TypeError('keys must be str, int, float, bool or None, not %s' % type(k).__name__)


def _num(v):
    if isinstance(v, float):
        if v != v:
            return 'NaN'
        if v == float('inf'):
            return 'Infinity'
        if v == -float('inf'):
            return '-Infinity'
        return repr(v)
    return '%d' % v


def _enc(v, out, sep, ind, level):
    if v is None:
        out.append('null')
    elif v is True:
        out.append('true')
    elif v is False:
        out.append('false')
    elif isinstance(v, str):
        out.append(_str(v))
    elif isinstance(v, (int, float)):
        out.append(_num(v))
    elif isinstance(v, (list, tuple)):
        if not v:
            out.append('[]')
            return
        out.append('[')
        nl = None if ind is None else '\n' + ind * (level + 1)
        first = True
        for x in v:
            if not first:
                out.append(sep[0])
            first = False
            if nl is not None:
                out.append(nl)
            _enc(x, out, sep, ind, level + 1)
        if nl is not None:
            out.append('\n' + ind * level)
        out.append(']')
    elif isinstance(v, dict):
        if not v:
            out.append('{}')
            return
        out.append('{')
        nl = None if ind is None else '\n' + ind * (level + 1)
        first = True
        for k in v:
            if not first:
                out.append(sep[0])
            first = False
            if nl is not None:
                out.append(nl)
            out.append(_str(_key(k)))
            out.append(sep[1])
            _enc(v[k], out, sep, ind, level + 1)
        if nl is not None:
            out.append('\n' + ind * level)
        out.append('}')
    else:
        raise TypeError('Object of type %s is not JSON serializable' % type(v).__name__)


def dumps(obj, separators=None, indent=None):
    if isinstance(indent, int):
        indent = ' ' * indent
    if separators is None:
        separators = (', ', ': ') if indent is None else (',', ': ')
    out = []
    _enc(obj, out, separators, indent, 0)
    return ''.join(out)


def dump(obj, stream, separators=None, indent=None):
    stream.write(dumps(obj, separators, indent))


_WS = ' \t\n\r'


class _P:
    def __init__(self, s):
        self.s = s
        self.i = 0

    def err(self, what):
        raise ValueError('%s at position %d' % (what, self.i))

    def ws(self):
        s = self.s
        i = self.i
        n = len(s)
        while i < n and s[i] in _WS:
            i += 1
        self.i = i

    def value(self, depth):
        if depth > 200:
            self.err('nesting too deep')
        self.ws()
        s = self.s
        if self.i >= len(s):
            self.err('Expecting value')
        c = s[self.i]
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
        isf = False
        if i < n and s[i] == '.':
            i += 1
            isf = True
            if i >= n or not '0' <= s[i] <= '9':
                self.i = i
                self.err('Expecting digits')
            while i < n and '0' <= s[i] <= '9':
                i += 1
        if i < n and s[i] in 'eE':
            i += 1
            isf = True
            if i < n and s[i] in '+-':
                i += 1
            if i >= n or not '0' <= s[i] <= '9':
                self.i = i
                self.err('Expecting digits')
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
                self.i = j
                self.err('Unterminated string')
            c = s[j]
            if c == '"':
                self.i = j + 1
                return ''.join(out)
            if c != '\\':
                self.i = j
                self.err('Invalid control character')
            if j + 1 >= n:
                self.i = j
                self.err('Unterminated string')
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
                self.i = j
                self.err('Invalid \\escape')
            out.append(m)
            i = j + 2

    def hex4(self, i):
        h = self.s[i:i + 4]
        if len(h) != 4:
            self.i = i
            self.err('Invalid \\uXXXX escape')
        for ch in h:
            if ch not in '0123456789abcdefABCDEF':
                self.i = i
                self.err('Invalid \\uXXXX escape')
        return int(h, 16)


def loads(s):
    if isinstance(s, (bytes, bytearray)):
        s = s.decode()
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
  if (module_from_path(m, "json")) return;
  module_exec_python(m, json_src, "json");
}

}  // namespace pykit
