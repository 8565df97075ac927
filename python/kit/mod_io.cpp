// io: in-memory streams (StringIO, BytesIO) and the file types every file
// system's open() builds on (FileIO for binary, TextIOWrapper for text).
//
// A file system hands FileIO/TextIOWrapper a raw object with read(n) -> bytes,
// write(b) -> count, seek(offset, whence) -> position and close().
#include <algorithm>

#include "python/kit/mod_util.h"

namespace pykit {

// Builds io from a Python source string that runs into the module at init, with C++ natives bound
// in as _Mem's read, readline, readlines, __next__, getvalue, tell and seek and as the two
// classes' write. A plain StringIO or BytesIO keeps _buf, _pos, closed, _rof and _parts in its
// instance dict. The natives read those dict slots directly and hand over to the matching _py
// method whenever the state is unusual. Writes gather in the _parts bytearray, and every Python
// method joins it via _sync first. FileIO and TextIOWrapper wrap a raw object and hold read-ahead
// bytes in _rb.
static const char io_src[] = R"PY(
SEEK_SET = 0
SEEK_CUR = 1
SEEK_END = 2


def _lines(f, hint, reach=False):
    # whole lines until they hold more than hint characters (or bytes); a
    # BytesIO stops as soon as they reach it
    out = []
    total = 0
    while True:
        line = f.readline()
        if not line:
            return out
        out.append(line)
        total += len(line)
        if hint is not None and 0 < hint and (hint < total or reach and hint == total):
            return out


def _ssize(n):
    if n is not None and not -0x8000000000000000 <= n <= 0x7fffffffffffffff:
        raise OverflowError('Python int too large to convert to C ssize_t')


def _size(n):
    if n is not None and not isinstance(n, int):
        raise TypeError("argument should be integer or None, not '%s'" % type(n).__name__)


class _Mem:
    # _parts: while the stream is open, writable and at the end of its
    # buffer, a bytearray of what was written since, not yet joined onto
    # _buf (the C++ write only appends there, so a loop of writes takes
    # linear time); else None. Every other method joins it first (_sync)
    # and says afterwards whether appends may gather again (_mode).
    def __init__(self, initial, empty):
        self._empty = empty
        self._buf = initial
        self._pos = 0
        self.closed = False
        self._rof = False
        self._parts = None
        self._mode()

    def _sync(self):
        p = self._parts
        if p:
            self._buf += p.decode() if self._empty == '' else bytes(p)
            self._pos = len(self._buf)
            p.clear()

    def _mode(self):
        if self.closed or self._rof or self._pos != len(self._buf):
            self._parts = None
        elif self._parts is None:
            self._parts = bytearray()

    # a file of a read-only file system (/rom)
    @property
    def _ro(self):
        return self._rof

    @_ro.setter
    def _ro(self, v):
        self._sync()
        self._rof = v
        self._mode()

    def _chk(self):
        self._sync()
        if self.closed:
            raise ValueError('I/O operation on closed file' + ('' if self._empty == '' else '.'))

    def _read_py(self, n=-1):
        self._chk()
        b = self._buf
        _size(n)
        if n is None or n < 0:
            r = b[self._pos:]
        else:
            r = b[self._pos:self._pos + n]
        self._pos += len(r)
        self._mode()
        return r

    def _readline_py(self, limit=-1):
        self._chk()
        b = self._buf
        _size(limit)
        nl = '\n' if self._empty == '' else b'\n'
        i = b.find(nl, self._pos)
        # past the end the position stays where it is
        end = max(len(b), self._pos) if i < 0 else i + 1
        if limit is not None and limit >= 0 and end - self._pos > limit:
            end = self._pos + limit
        r = b[self._pos:end]
        self._pos = end
        self._mode()
        return r

    def _readlines_py(self, hint=-1):
        if hint is not None and not isinstance(hint, int):
            raise TypeError(("argument should be integer or None, not '%s'" if self._empty == ''
                             else "integer argument expected, got '%s'") % type(hint).__name__)
        _ssize(hint)
        return _lines(self, hint, self._empty == b'')

    def _write_py(self, s):
        self._chk()
        if self._ro:
            # as a file of any drive that was opened for reading only
            raise OSError(9, 'EBADF')
        if self._empty == '':
            if not isinstance(s, str):
                raise TypeError("string argument expected, got '%s'" % type(s).__name__)
        else:
            s = _bytes(s)
        if not s:
            return 0
        b = self._buf
        p = self._pos
        if p > len(b):
            b = b + self._pad(p - len(b))
        self._buf = b[:p] + s + b[p + len(s):]
        self._pos = p + len(s)
        self._mode()
        return len(s)

    def _pad(self, n):
        return '\0' * n if self._empty == '' else bytes(n)

    def writelines(self, lines):
        for s in lines:
            self.write(s)

    def truncate(self, size=None):
        self._chk()
        _size(size)
        if size is None:
            size = self._pos
        if size < 0:
            raise ValueError('Negative size value %d' % size)
        self._buf = self._buf[:size]
        self._mode()
        return size

    def _seek_py(self, offset, whence=0):
        self._chk()
        if not isinstance(offset, int):
            raise TypeError("'%s' object cannot be interpreted as an integer" % type(offset).__name__)
        _ssize(offset)
        if isinstance(whence, int) and not -0x80000000 <= whence <= 0x7fffffff:
            raise OverflowError('Python int too large to convert to C int')
        text = self._empty == ''
        if whence not in (0, 1, 2):
            raise ValueError('%snvalid whence (%s, should be 0, 1 or 2)' % ('I' if text else 'i', whence))
        if whence == 0 and offset < 0:
            raise ValueError(('Negative seek position %d' if text else 'negative seek value %d') % offset)
        if whence and offset and text:
            # a text position is not a count of characters to move by
            raise OSError("Can't do nonzero cur-relative seeks")
        if whence == 1:
            offset = max(0, offset + self._pos)
        elif whence == 2:
            offset = max(0, offset + len(self._buf))
        self._pos = offset
        self._mode()
        return offset

    def _tell_py(self):
        self._chk()
        return self._pos

    def _getvalue_py(self):
        self._chk()
        return self._buf

    def flush(self):
        self._chk()

    def close(self):
        self._sync()
        self.closed = True
        self._mode()

    def __enter__(self):
        return self

    def __exit__(self, *a):
        self.close()

    def __iter__(self):
        return self

    def _next_py(self):
        line = self.readline()
        if not line:
            raise StopIteration
        return line

    # the C++ methods: a write of a plain str (bytes) that appends, a read
    # or a whole line from an open stream; anything else goes to the _py
    # methods
    read = _read
    readline = _readline
    readlines = _readlines
    __next__ = _next
    getvalue = _getvalue
    tell = _tell
    seek = _seek


def _bytes(v):
    try:
        return bytes(memoryview(v))
    except TypeError:
        raise TypeError("a bytes-like object is required, not '%s'" % type(v).__name__)


class StringIO(_Mem):
    write = _write_str

    def __init__(self, initial=''):
        if initial is None:
            initial = ''
        if not isinstance(initial, str):
            raise TypeError('initial_value must be str or None, not %s' % type(initial).__name__)
        _Mem.__init__(self, initial, '')


class BytesIO(_Mem):
    write = _write_bytes

    def __init__(self, initial=b''):
        _Mem.__init__(self, b'' if initial is None else _bytes(initial), b'')


class FileIO:
    def __init__(self, raw, name=None, mode='rb'):
        self._raw = raw
        self._rb = b''
        self.name = name
        self.mode = mode
        self.closed = False

    def _chk(self):
        if self.closed:
            raise ValueError('I/O operation on closed file.')

    def _take(self, n):
        if n is None or n < 0:
            parts = [self._rb]
            self._rb = b''
            while True:
                d = self._raw.read(4096)
                if not d:
                    break
                parts.append(d)
            return b''.join(parts)
        if len(self._rb) >= n:
            r = self._rb[:n]
            self._rb = self._rb[n:]
            return r
        r = self._rb
        self._rb = b''
        while len(r) < n:
            d = self._raw.read(n - len(r))
            if not d:
                break
            r += d
        return r

    def _line(self, limit):
        # blocks are read whole and searched once each; what lies past the
        # line waits in _rb for the next read
        if limit is None or limit < 0:
            limit = -1
        parts = []
        n = 0
        d = self._rb
        self._rb = b''
        while True:
            i = d.find(b'\n')
            end = i + 1 if i >= 0 else len(d)
            if 0 <= limit < n + end:
                end = limit - n
            if end < len(d):
                self._rb = d[end:]
                d = d[:end]
            parts.append(d)
            n += end
            if 0 <= i < end or 0 <= limit <= n:
                return b''.join(parts)
            d = self._raw.read(4096)
            if not d:
                return b''.join(parts)

    def read(self, n=-1):
        self._chk()
        return self._take(n)

    def readinto(self, buf):
        self._chk()
        d = self._take(len(buf))
        buf[:len(d)] = d
        return len(d)

    def readline(self, limit=-1):
        self._chk()
        return self._line(limit)

    def readlines(self, hint=-1):
        return _lines(self, hint)

    def write(self, b):
        self._chk()
        if isinstance(b, str):
            raise TypeError("a bytes-like object is required, not 'str'")
        if self._rb:
            self._raw.seek(-len(self._rb), 1)
            self._rb = b''
        return self._raw.write(b)

    def writelines(self, lines):
        for b in lines:
            self.write(b)

    def seek(self, offset, whence=0):
        self._chk()
        if whence == 1 and self._rb:
            offset -= len(self._rb)
        self._rb = b''
        return self._raw.seek(offset, whence)

    def tell(self):
        self._chk()
        return self._raw.seek(0, 1) - len(self._rb)

    def flush(self):
        self._chk()
        f = getattr(self._raw, 'flush', None)
        if f:
            f()

    def close(self):
        if not self.closed:
            self.closed = True
            self._rb = b''
            self._raw.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    # a with-block closes it and iterating reads lines, as with a memory
    # stream: borrowed, not inherited, so that FileIO's __mro__ stays its own
    __enter__ = _Mem.__enter__
    __exit__ = _Mem.__exit__
    __iter__ = _Mem.__iter__
    __next__ = _Mem._next_py  # the memory streams' own is C++ that reads their buffer


class TextIOWrapper(FileIO):
    def read(self, n=-1):
        self._chk()
        if n is None or n < 0:
            return self._take(n).decode()
        return self._chars(n, False)

    def _chars(self, n, line):
        # n counts characters: bytes are taken until they make that many
        # (each piece at least one character), a line stopping at its end
        d = b''
        while True:
            k = n - len(d.decode())
            if k <= 0:
                return d.decode()
            p = self._line(k) if line else self._take(k)
            if not p:
                return d.decode()
            d = self._complete(d + p)
            if line and d.endswith(b'\n'):
                return d.decode()

    def _complete(self, d):
        # a read that stops inside a UTF-8 sequence takes the rest of it
        i = len(d) - 1
        while i >= 0 and i >= len(d) - 4 and (d[i] & 0xC0) == 0x80:
            i -= 1
        if i >= 0 and d[i] >= 0xC0:
            need = 2 if d[i] < 0xE0 else 3 if d[i] < 0xF0 else 4
            if len(d) - i < need:
                d += self._take(need - (len(d) - i))
        return d

    def readline(self, limit=-1):
        self._chk()
        if limit is None or limit < 0:
            return self._line(limit).decode()
        return self._chars(limit, True)

    def write(self, s):
        self._chk()
        if not isinstance(s, str):
            raise TypeError('write() argument must be str, not %s' % type(s).__name__)
        FileIO.write(self, s.encode())
        return len(s)


def open(*args, **kw):
    import vfs
    return vfs.open(*args, **kw)
)PY";

// mem_seek uses this with a length of zero to give a stream a fresh _parts, and mem_write appends
// into _parts through bytearray_append.
V bytearray_from(const void* p, size_t n);                 // seqops.cpp
void bytearray_append(V bv, const uint8_t* p, size_t n);  // seqops.cpp

namespace {

// The attribute names the C++ methods read: static strs, made at the
// module's first import.
V n_parts, n_closed, n_buf, n_pos, n_rof;
// Looked up after the Python source runs; mem_slot compares an instance's type to these exactly,
// so instances of subclasses never match.
V c_stringio, c_bytesio;

// Where a plain StringIO or BytesIO keeps an attribute: the value slot of
// its __dict__ (the classes are built with the module, so their instances
// take no inline values), found first at the entry _Mem.__init__ stores the
// name in, as the entries keep that order unless the program deletes one;
// null for a subclass's instance (which may define descriptors of these
// names) or a name it lacks.
enum { IX_EMPTY, IX_BUF, IX_POS, IX_CLOSED, IX_ROF, IX_PARTS };
V* mem_slot(V self, V name, uint32_t ix, V* dict) {
  // Only an exact StringIO or BytesIO instance qualifies; anything else gives null, so callers go
  // through ordinary attribute access.
  if (kind_of(self) != K_INSTANCE || (VP(O(self)->type) != c_stringio && VP(O(self)->type) != c_bytesio)) return nullptr;
  V d = P<Instance>(self)->dict;
  // An instance without a dict has no slots to reach.
  if (!d) return nullptr;
  *dict = d;
  Dict* dd = P<Dict>(d);
  // Fast check: _Mem.__init__ stores _empty, _buf, _pos, closed, _rof and then _parts (through
  // _mode), so _pos sits at entry 2 unless an entry was deleted.
  if (ix < dd->nent && dd->ent[ix].key == name) return &dd->ent[ix].val;
  // When the order has shifted, the keyed lookup still finds the name.
  return dict_value_slot(d, name);
}

// An attribute of a stream: read from its slot, through getattr for
// anything but a plain StringIO or BytesIO.
V mem_attr(V self, V name, uint32_t ix) {
  V d;
  // A plain stream with the entry present answers straight from its slot.
  if (V* slot = mem_slot(self, name, ix, &d)) return *slot;
  // A plain stream whose dict lacks the name goes through own_attr_lookup on that dict instead of
  // getattr_opt.
  if (kind_of(self) == K_INSTANCE && (VP(O(self)->type) == c_stringio || VP(O(self)->type) == c_bytesio))
    return own_attr_lookup(self, &P<Instance>(self)->dict, name);
  // Subclasses go through getattr_opt, so their own descriptors or properties of these names run.
  // Callers read a null result as an absent attribute and fall back to Python.
  return getattr_opt(self, name);
}

// The new position of a stream.
void mem_set_pos(V self, int64_t p) {
  V d;
  // A plain stream is written in place; anything else goes through setattr, so a subclass's
  // descriptor or __setattr__ sees the new position.
  if (V* slot = mem_slot(self, n_pos, IX_POS, &d)) {
    *slot = mk_small(p);  // a small int: no barrier needed
    return;
  }
  setattr(self, n_pos, mk_small(p));
}

// The method is looked up on self at each call, so a subclass's override of the _py method wins.
// argv excludes self and no keywords are passed.
V call_py(V self, const char* name, int argc, V* argv) { return call_fn(getattr(self, intern(name)), argc, argv, 0); }

// write(s) on a StringIO (str) or a BytesIO (bytes): appended to _parts
// when it is a list (see _Mem).
template <uint8_t Kind>
V mem_write(int, V* argv, V) {
  V self = argv[0], s = argv[1];
  // Only an exact str for StringIO or an exact bytes for BytesIO takes the fast path; a subclass,
  // a bytearray or a memoryview goes to _write_py for its checks and conversion.
  Type* want = Kind == K_STR ? &t_str : &t_bytes;
  if (!is_small(s) && O(s)->type == want) {
    // _parts is a bytearray only while the stream is open, writable and positioned at its end (see
    // _Mem._mode), so appending there is the same as writing at the position.
    V parts = mem_attr(self, n_parts, IX_PARTS);
    if (parts && kind_of(parts) == K_BYTEARRAY) {
      // A str's UTF-8 bytes are appended raw; _sync decodes them when it joins them onto _buf.
      bytearray_append(parts, reinterpret_cast<const uint8_t*>(P<Str>(s)->data), P<Str>(s)->len);
      // The count is in characters for text and bytes for bytes: writing 'é' appends 2 bytes and
      // returns 1.
      return mk_small(Kind == K_STR ? P<Str>(s)->nchars : P<Str>(s)->len);
    }
  }
  // argv + 1 passes s alone; _write_py handles a None _parts, a closed or read-only stream and
  // writes inside the buffer.
  return call_py(self, "_write_py", 1, argv + 1);
}

// The buffer of an open stream with nothing waiting in _parts, its
// position inside it (characters of a str, bytes of bytes) and the byte
// offset of that position; null when the Python side must answer.
Str* mem_state(V self, int64_t* pos, size_t* off, bool* text) {
  V parts = mem_attr(self, n_parts, IX_PARTS);
  // A nonempty bytearray holds pending writes that only _sync joins, so Python must answer; None
  // or an empty bytearray leaves _buf current.
  if (!parts || (parts != NONE() && (kind_of(parts) != K_BYTEARRAY || P<ByteArray>(parts)->len))) return nullptr;
  // closed must be exactly False; any other value, including a truthy or a falsy non-False one,
  // defers to Python.
  if (mem_attr(self, n_closed, IX_CLOSED) != FALSE_()) return nullptr;
  V b = mem_attr(self, n_buf, IX_BUF), p = mem_attr(self, n_pos, IX_POS);
  // The buffer must be a heap object and the position a small int; a position too large for a
  // small int goes to Python.
  if (!b || is_small(b) || !p || !is_small(p)) return nullptr;
  *text = O(b)->type == &t_str;
  // An exact bytes buffer is the only non-text kind handled; a str subclass or anything else
  // defers.
  if (!*text && O(b)->type != &t_bytes) return nullptr;
  Str* sb = P<Str>(b);
  *pos = small_val(p);
  // at or past the end: as the Python side says
  if (*pos < 0 || *pos >= int64_t(*text ? sb->nchars : sb->len)) return nullptr;
  // (a walk from the nearest place known, so reading on costs what is read)
  *off = *text ? utf8_offset(sb, *pos) : size_t(*pos);
  return sb;
}

// The bytes [off, off + n) of the buffer, whose characters start at
// position p: the str or bytes of them.
V mem_piece(Str* sb, size_t off, size_t n, bool text) {
  // For bytes the offsets are positions, so the piece is a plain slice.
  if (!text) return mkbytes(sb->data + off, n);
  // The text piece is built by mkstr_ascii when bit 0 of the buffer's flags is set, and otherwise
  // by mkstr.
  return sb->flags & 1 ? mkstr_ascii(sb->data + off, n) : mkstr(sb->data + off, n);
}

// The piece at the position, which moves past it.
V mem_take(V self, Str* sb, int64_t p, size_t off, size_t n, bool text) {
  V r = mem_piece(sb, off, n, text);
  // Text advances by characters, not bytes: taking the 3 bytes of 'aé' from position 0 moves the
  // position to 2.
  mem_set_pos(self, p + int64_t(text ? P<Str>(r)->nchars : n));
  return r;
}

// Bytes from off to the end of the line there (or of the buffer).
size_t line_len(const Str* sb, size_t off) {
  // The search covers only the bytes from off to the end of the buffer.
  const void* nl = memchr(sb->data + off, '\n', sb->len - off);
  // The newline is counted in the length. For 'ab\ncd', offset 0 gives 3; offset 3 has no newline
  // and gives the 2 bytes left.
  return nl ? size_t(static_cast<const char*>(nl) - (sb->data + off)) + 1 : sb->len - off;
}

// The next whole line, or 0.
V mem_line(V self) {
  int64_t p;
  size_t off;
  bool text;
  Str* sb = mem_state(self, &p, &off, &text);
  // Null tells callers to fall back to Python. mem_state refuses a position at or past the end, so
  // an empty line never comes from here, and readline's '' and __next__'s StopIteration come from
  // the Python side.
  if (!sb) return 0;
  return mem_take(self, sb, p, off, line_len(sb, off), text);
}

V mem_read(int argc, V* argv, V) {
  V self = argv[0];
  V n = argc > 1 ? argv[1] : NONE();
  int64_t p;
  size_t off;
  bool text;
  Str* sb;
  // Only None or a small int n is handled here; anything else, such as a float or a huge int, goes
  // to _read_py for its type and range errors.
  if ((n == NONE() || is_small(n)) && (sb = mem_state(self, &p, &off, &text))) {
    int64_t end = text ? sb->nchars : sb->len;
    // None, a negative n or an n that reaches past the end reads the rest. With 5 left, read(9)
    // and read(-1) both take 5.
    int64_t want = n == NONE() || small_val(n) < 0 || small_val(n) >= end - p ? end - p : small_val(n);
    // For text the stop is found by a character walk: reading 2 characters of 'aéb' from 0 stops
    // at byte 3.
    size_t stop = text ? utf8_offset(sb, p + want) : size_t(p + want);
    return mem_take(self, sb, p, off, stop - off, text);
  }
  // argc - 1 passes n only when it was given, so _read_py's default applies otherwise.
  return call_py(self, "_read_py", argc - 1, argv + 1);
}

V mem_readline(int argc, V* argv, V) {
  // Only the unlimited forms (no argument, None or -1) take the fast path; any other limit, such
  // as 0 or 5, goes to _readline_py to be clipped.
  if (argc == 1 || argv[1] == NONE() || argv[1] == mk_small(-1)) {
    // A null line (closed stream, pending _parts or position at the end) falls through to Python.
    if (V line = mem_line(argv[0])) return line;
  }
  return call_py(argv[0], "_readline_py", argc - 1, argv + 1);
}

V mem_next(int, V* argv, V) {
  if (V line = mem_line(argv[0])) return line;
  // At the end, _next_py gets '' from readline and raises StopIteration.
  return call_py(argv[0], "_next_py", 0, nullptr);
}

// The slots of an open plain StringIO or BytesIO with nothing waiting in
// _parts, its buffer a str or bytes and its position a small int; false when
// the Python side must answer.
struct MemSlots {
  // The instance dict, kept so that mem_seek can apply the write barrier when it stores a new
  // bytearray.
  V d;
  // Pointers to the dict's value slots; mem_seek writes through them in place.
  V *buf, *pos, *parts;
};
// Unlike mem_state, this allows a position past the end of the buffer and never falls back to
// getattr, so only plain streams pass.
bool mem_slots(V self, MemSlots* m) {
  V* closed = mem_slot(self, n_closed, IX_CLOSED, &m->d);
  // closed must be present and exactly False.
  if (!closed || *closed != FALSE_()) return false;
  m->parts = mem_slot(self, n_parts, IX_PARTS, &m->d);
  m->buf = mem_slot(self, n_buf, IX_BUF, &m->d);
  m->pos = mem_slot(self, n_pos, IX_POS, &m->d);
  // All three slots must exist, the position must be a small int and the buffer must be a heap
  // object.
  if (!m->parts || !m->buf || !m->pos || !is_small(*m->pos) || is_small(*m->buf)) return false;
  V parts = *m->parts;
  // As in mem_state, a nonempty _parts holds pending writes that _sync must join first.
  if (parts != NONE() && (kind_of(parts) != K_BYTEARRAY || P<ByteArray>(parts)->len)) return false;
  // The buffer must be an exact str or bytes.
  return O(*m->buf)->type == &t_str || O(*m->buf)->type == &t_bytes;
}

// The C++ methods that take no argument say so as python3's do.
void no_args(int argc, V* argv, V kw, const char* what) {
  // Uses isinstance, so a BytesIO subclass is named BytesIO in the message and every other stream
  // is named StringIO.
  const char* cls = isinstance(argv[0], P<Type>(c_bytesio)) ? "BytesIO" : "StringIO";
  // A keyword dict with nothing in it is accepted.
  if (kw && P<Dict>(kw)->used) throwf(e_TypeError, "%s.%s() takes no keyword arguments", cls, what);
  // argc counts self, so getvalue(1) reports 1 given.
  if (argc > 1) throwf(e_TypeError, "%s.%s() takes no arguments (%d given)", cls, what, argc - 1);
}

V mem_getvalue(int argc, V* argv, V kw) {
  no_args(argc, argv, kw, "getvalue");
  MemSlots m;
  // The buffer object itself is returned, since str and bytes can't change in place.
  if (mem_slots(argv[0], &m)) return *m.buf;
  return call_py(argv[0], "_getvalue_py", 0, nullptr);
}

V mem_tell(int argc, V* argv, V kw) {
  no_args(argc, argv, kw, "tell");
  MemSlots m;
  // The stored position is returned even past the end: after seek(10) on a 3-byte buffer, tell
  // gives 10.
  if (mem_slots(argv[0], &m)) return *m.pos;
  return call_py(argv[0], "_tell_py", 0, nullptr);
}

// seek to a place from the start; anything else in Python.
V mem_seek(int argc, V* argv, V) {
  V self = argv[0], off = argv[1];
  MemSlots m;
  V* rof;
  // Fast only for whence absent or 0, a non-negative small offset and a plain open stream that is
  // not read-only. A read-only stream must keep _parts None so that mem_write never appends past
  // its check.
  if ((argc == 2 || argv[2] == mk_small(0)) && is_small(off) && small_val(off) >= 0 && mem_slots(self, &m) &&
      (rof = mem_slot(self, n_rof, IX_ROF, &m.d)) && *rof == FALSE_()) {
    *m.pos = off;
    Str* b = P<Str>(*m.buf);
    // The end is in characters for str and bytes for bytes, the same units as _pos.
    int64_t end = O(*m.buf)->type == &t_str ? b->nchars : b->len;
    // appends gather in _parts only at the end of the buffer (see _Mem._mode)
    if (small_val(off) != end) {
      *m.parts = NONE();
    } else if (*m.parts == NONE()) {
      // Landing exactly on the end reopens gathering as _mode would: after seek(3) on a
      // 3-character buffer, the next write appends to _parts.
      V l = bytearray_from("", 0);
      // Records for the collector that the dict now refers to the new bytearray, before the store.
      gc_wb(m.d, l);
      *m.parts = l;
    }
    // Returns the new position, as seek does.
    return off;
  }
  // Negative offsets, whence 1 or 2, closed or read-only streams and subclasses get _seek_py's
  // checks and errors.
  return call_py(self, "_seek_py", argc - 1, argv + 1);
}

// readlines() with no hint: every line left, split at once.
V mem_readlines(int argc, V* argv, V) {
  V self = argv[0];
  int64_t p;
  size_t off;
  bool text;
  Str* sb;
  // A hint of None or one at most 0 means no limit, as in _lines; a positive hint goes to
  // _readlines_py.
  if ((argc == 1 || argv[1] == NONE() || (is_small(argv[1]) && small_val(argv[1]) <= 0)) &&
      (sb = mem_state(self, &p, &off, &text))) {
    V out = mklist(0);
    // i walks byte offsets from the current position to the end of the buffer.
    size_t i = off, n = sb->len;
    while (i < n) {
      size_t l = line_len(sb, i);
      // Each piece ends just after its newline, and the last piece may lack one: 'a\nb' gives
      // ['a\n', 'b'].
      V line = mem_piece(sb, i, l, text);
      list_push(out, line);
      i += l;
    }
    n = text ? sb->nchars : sb->len;
    // Every line is taken, so the position ends at the buffer's length in its own units
    // (characters for text).
    mem_set_pos(self, int64_t(n));
    return out;
  }
  // Also reached for a closed stream, pending _parts or a position at the end, where _lines reads
  // until readline returns empty.
  return call_py(self, "_readlines_py", argc - 1, argv + 1);
}

}  // namespace

void module_init_io(Value m) {
  // mem_slot compares dict keys to these names by identity at its fast index, so they are made
  // once, before any stream exists.
  n_parts = intern("_parts");
  n_closed = intern("closed");
  n_buf = intern("_buf");
  n_pos = intern("_pos");
  n_rof = intern("_rof");
  // each under its own name, kept in the module under the name the class
  // body takes it by
  struct {
    const char* key;
    const char* name;
    NativeFn fn;
    // min and max count self. getvalue and tell take max -1 with kw set and check their own
    // arguments in no_args.
    int min, max;
    bool kw;
  } const methods[] = {{"_write_str", "write", mem_write<K_STR>, 2, 2, false},
                       {"_write_bytes", "write", mem_write<K_BYTES>, 2, 2, false},
                       {"_readline", "readline", mem_readline, 1, 2, false},
                       {"_read", "read", mem_read, 1, 2, false},
                       {"_next", "__next__", mem_next, 1, 1, false},
                       {"_getvalue", "getvalue", mem_getvalue, 1, -1, true},
                       {"_tell", "tell", mem_tell, 1, -1, true},
                       {"_seek", "seek", mem_seek, 2, 3, false},
                       {"_readlines", "readlines", mem_readlines, 1, 2, false}};
  // Every native is stored under its key before the source runs, because the class bodies read
  // _read, _write_str and the rest as plain names.
  for (const auto& d : methods) {
    V f = mknative(d.name, d.fn, d.min, d.max, d.kw);
    O(f)->flags = 1 | NATIVE_SPECIAL;  // bound as a method; a for loop calls __next__
    module_set(m, d.key, f);
  }
  // The class bodies of _Mem, StringIO and BytesIO bind the natives above as their methods.
  module_exec_python(m, io_src, "io");
  // Taken only after the source has run, when the classes exist; until then c_stringio is null, so
  // mem_slot matches no instance.
  c_stringio = dict_lookup_str(module_dict(m), intern("StringIO"));
  c_bytesio = dict_lookup_str(module_dict(m), intern("BytesIO"));
}

}  // namespace pykit
