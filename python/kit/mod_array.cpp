// array: typed arrays of numbers over a byte buffer (so they serve the
// buffer protocol: bytes(), memoryview(), struct.pack_into, file readinto).
#include "python/kit/mod_util.h"

namespace pykit {

static const char array_src[] = R"PY(
import struct

_SIZE = {'b': 1, 'B': 1, 'h': 2, 'H': 2, 'i': 4, 'I': 4, 'l': 8, 'L': 8, 'q': 8, 'Q': 8, 'f': 4, 'd': 8}


class array(bytearray):
    def __new__(cls, typecode, initializer=None):
        if not isinstance(typecode, str) or len(typecode) != 1:
            raise TypeError('array() argument 1 must be a unicode character, not %s' % type(typecode).__name__)
        if typecode not in _SIZE:
            raise ValueError('bad typecode (must be b, B, h, H, i, I, l, L, q, Q, f or d)')
        self = bytearray.__new__(cls)
        self._tc = typecode
        self._fmt = '<' + {'l': 'q', 'L': 'Q'}.get(typecode, typecode)
        self._sz = _SIZE[typecode]
        return self

    def __init__(self, typecode, initializer=None):
        if initializer is None:
            return
        if isinstance(initializer, (bytes, bytearray)) and not isinstance(initializer, array):
            if len(initializer) % self._sz:
                raise ValueError('bytes length not a multiple of item size')
            bytearray.extend(self, initializer)
        elif isinstance(initializer, str):
            raise TypeError("cannot use a str to initialize an array with typecode '%s'" % self._tc)
        else:
            # an array of another typecode gives its values
            self.extend(list(initializer) if isinstance(initializer, array) else initializer)

    @property
    def typecode(self):
        return self._tc

    @property
    def itemsize(self):
        return self._sz

    def _n(self):
        return memoryview(self).nbytes // self._sz

    def __len__(self):
        return self._n()

    def _idx(self, i, what='array index'):
        if not isinstance(i, int):
            raise TypeError('array indices must be integers')
        n = self._n()
        if i < 0:
            i += n
        if i < 0 or i >= n:
            raise IndexError(what + ' out of range')
        return i

    def _value(self, v):
        if self._tc in 'fd':
            if not isinstance(v, (int, float)):
                raise TypeError('must be real number, not %s' % type(v).__name__)
            v = float(v)
            # a value that rounds past the largest 4-byte float is stored as infinity
            if self._tc == 'f' and 3.4028235677973366e38 <= abs(v) < float('inf'):
                v *= float('inf')
            return v
        if not isinstance(v, int):
            raise TypeError("'%s' object cannot be interpreted as an integer" % type(v).__name__)
        lo, hi = _RANGE[self._tc]
        if lo <= v <= hi:
            return v
        # each typecode's value passes the C conversions it goes through in
        # turn, and the first that fails names the error
        for lo, hi, under, over in _CHECKS[self._tc]:
            if v < lo:
                raise OverflowError(under)
            if v > hi:
                raise OverflowError(over)
        return v

    def _pack(self, v):
        return struct.pack(self._fmt, self._value(v))

    def __getitem__(self, i):
        if isinstance(i, slice):
            return array(self._tc, list(self)[i])
        i = self._idx(i)
        return struct.unpack_from(self._fmt, self, i * self._sz)[0]

    def __setitem__(self, i, v):
        if isinstance(i, slice):
            if not isinstance(v, array):
                raise TypeError('can only assign array (not "%s") to array slice' % type(v).__name__)
            if v._tc != self._tc:
                raise TypeError('bad argument type for built-in operation')
            items = list(self)
            items[i] = list(v)
            self._replace(items)
            return
        i = self._idx(i, 'array assignment index')
        struct.pack_into(self._fmt, self, i * self._sz, self._value(v))

    def __iter__(self):
        fmt = self._fmt
        sz = self._sz
        for k in range(self._n()):
            yield struct.unpack_from(fmt, self, k * sz)[0]

    def append(self, v):
        bytearray.extend(self, self._pack(v))

    def extend(self, it):
        if isinstance(it, array) and it._tc != self._tc:
            raise TypeError('can only extend with array of same kind')
        for v in list(it):
            bytearray.extend(self, self._pack(v))

    def _replace(self, items):
        bytearray.clear(self)
        self.extend(items)

    def __delitem__(self, i):
        items = list(self)
        del items[i]
        self._replace(items)

    def pop(self, i=-1):
        items = list(self)
        if not items:
            raise IndexError('pop from empty array')
        v = items.pop(i)
        self._replace(items)
        return v

    # the bytearray methods below would work on bytes, not on items
    def insert(self, i, v):
        items = list(self)
        items.insert(i, self._value(v))
        self._replace(items)

    def reverse(self):
        self._replace(list(self)[::-1])

    def count(self, v):
        return list(self).count(v)

    def remove(self, v):
        items = list(self)
        if v not in items:
            raise ValueError('array.remove(x): x not in array')
        items.remove(v)
        self._replace(items)

    def index(self, v, *bounds):
        try:
            return list(self).index(v, *bounds)
        except ValueError:
            raise ValueError('array.index(x): x not in array') from None

    def tolist(self):
        return list(self)

    def tobytes(self):
        return bytes(self)

    def frombytes(self, b):
        if isinstance(b, array):
            raise TypeError('a bytes-like object is required')
        if not isinstance(b, (bytes, bytearray, memoryview)):
            raise TypeError("a bytes-like object is required, not '%s'" % type(b).__name__)
        b = memoryview(b).tobytes()
        if len(b) % self._sz:
            raise ValueError('bytes length not a multiple of item size')
        bytearray.extend(self, b)

    def fromlist(self, items):
        if not isinstance(items, list):
            raise TypeError('arg must be list')
        self.extend(items)

    def __contains__(self, v):
        return v in list(self)

    def __eq__(self, o):
        if isinstance(o, array):
            return list(self) == list(o)
        return NotImplemented

    def __ne__(self, o):
        return not self == o

    def __lt__(self, o):
        return list(self) < list(o) if isinstance(o, array) else NotImplemented

    def __le__(self, o):
        return list(self) <= list(o) if isinstance(o, array) else NotImplemented

    def __gt__(self, o):
        return list(self) > list(o) if isinstance(o, array) else NotImplemented

    def __ge__(self, o):
        return list(self) >= list(o) if isinstance(o, array) else NotImplemented

    def __add__(self, o):
        if not isinstance(o, array):
            raise TypeError('can only append array (not "%s") to array' % type(o).__name__)
        if o._tc != self._tc:
            raise TypeError('bad argument type for built-in operation')
        r = array(self._tc, self)
        r.extend(o)
        return r

    def __iadd__(self, o):
        if not isinstance(o, array):
            raise TypeError('can only extend array with array')
        self.extend(o)
        return self

    def __mul__(self, n):
        return array(self._tc, list(self) * n)

    __rmul__ = __mul__

    def __imul__(self, n):
        self._replace(list(self) * n)
        return self

    def __repr__(self):
        if not self._n():
            return "array('%s')" % self._tc
        return "array('%s', %r)" % (self._tc, list(self))

    __str__ = __repr__


def _range(name, bits, signed):
    lo = -(1 << (bits - 1)) if signed else 0
    return (lo, lo + (1 << bits) - 1, name + ' is less than minimum', name + ' is greater than maximum')


_LONG = (-(1 << 63), (1 << 63) - 1, 'Python int too large to convert to C long',
         'Python int too large to convert to C long')
_ULONG = (0, (1 << 64) - 1, "can't convert negative value to unsigned int",
          'Python int too large to convert to C unsigned long')
_CHECKS = {'b': (_LONG, _range('signed short integer', 16, True), _range('signed char', 8, True)),
           'B': (_LONG, _range('unsigned byte integer', 8, False)),
           'h': (_LONG, _range('signed short integer', 16, True)),
           'H': (_LONG, _range('signed integer', 32, True), _range('unsigned short', 16, False)),
           'i': (_LONG, _range('signed integer', 32, True)),
           'I': (_ULONG, _range('unsigned int', 32, False)),
           'l': (_LONG,), 'L': (_ULONG,),
           'q': ((-(1 << 63), (1 << 63) - 1, 'int too big to convert', 'int too big to convert'),),
           'Q': ((0, (1 << 64) - 1, "can't convert negative int to unsigned", 'int too big to convert'),)}
# the values each typecode holds: its last, narrowest check
_RANGE = {_c: _k[-1][:2] for _c, _k in _CHECKS.items()}
)PY";

void module_init_array(Value m) {
  module_exec_python(m, array_src, "array");
}

}  // namespace pykit
