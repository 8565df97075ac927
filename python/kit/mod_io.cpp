// io: in-memory streams (StringIO, BytesIO) and the file types every file
// system's open() builds on (FileIO for binary, TextIOWrapper for text).
//
// A file system hands FileIO/TextIOWrapper a raw object with read(n) -> bytes,
// write(b) -> count, seek(offset, whence) -> position and close().
#include "python/kit/mod_util.h"

namespace pykit {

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


def _size(n):
    if n is not None and not isinstance(n, int):
        raise TypeError("argument should be integer or None, not '%s'" % type(n).__name__)


class _Mem:
    def __init__(self, initial, empty):
        self._empty = empty
        self._buf = initial
        self._pos = 0
        self.closed = False
        self._ro = False  # a file of a read-only file system (/rom)

    def _chk(self):
        if self.closed:
            raise ValueError('I/O operation on closed file' + ('' if self._empty == '' else '.'))

    def read(self, n=-1):
        self._chk()
        b = self._buf
        _size(n)
        if n is None or n < 0:
            r = b[self._pos:]
        else:
            r = b[self._pos:self._pos + n]
        self._pos += len(r)
        return r

    def readline(self, limit=-1):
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
        return r

    def readlines(self, hint=-1):
        return _lines(self, hint, self._empty == b'')

    def write(self, s):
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
        return size

    def seek(self, offset, whence=0):
        self._chk()
        if not isinstance(offset, int):
            raise TypeError("'%s' object cannot be interpreted as an integer" % type(offset).__name__)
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
        return offset

    def tell(self):
        self._chk()
        return self._pos

    def getvalue(self):
        self._chk()
        return self._buf

    def flush(self):
        self._chk()

    def close(self):
        self.closed = True

    def __enter__(self):
        return self

    def __exit__(self, *a):
        self.close()

    def __iter__(self):
        return self

    def __next__(self):
        line = self.readline()
        if not line:
            raise StopIteration
        return line


def _bytes(v):
    try:
        return bytes(memoryview(v))
    except TypeError:
        raise TypeError("a bytes-like object is required, not '%s'" % type(v).__name__)


class StringIO(_Mem):
    def __init__(self, initial=''):
        if initial is None:
            initial = ''
        if not isinstance(initial, str):
            raise TypeError('initial_value must be str or None, not %s' % type(initial).__name__)
        _Mem.__init__(self, initial, '')


class BytesIO(_Mem):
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
    __next__ = _Mem.__next__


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

void module_init_io(Value m) {
  module_exec_python(m, io_src, "io");
}

}  // namespace pykit
