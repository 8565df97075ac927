// array: typed arrays of numbers over a byte buffer (so they serve the
// buffer protocol: bytes(), memoryview(), struct.pack_into, file readinto).
#include "python/kit/mod_util.h"

namespace pykit {

static const char array_src[] = R"PY(
import struct

_SIZE = {'b': 1, 'B': 1, 'h': 2, 'H': 2, 'i': 4, 'I': 4, 'l': 8, 'L': 8, 'q': 8, 'Q': 8, 'f': 4, 'd': 8}


class array(bytearray):
    def __new__(cls, typecode, initializer=None):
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

    def _idx(self, i):
        n = self._n()
        if i < 0:
            i += n
        if i < 0 or i >= n:
            raise IndexError('array index out of range')
        return i

    def _value(self, v):
        if self._tc in 'fd':
            if not isinstance(v, (int, float)):
                raise TypeError('must be real number, not %s' % type(v).__name__)
            return float(v)
        if not isinstance(v, int):
            raise TypeError('an integer is required')
        lo, hi = _RANGE[self._tc]
        if not lo <= v <= hi:
            raise OverflowError('value out of range for typecode %s' % self._tc)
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
            items = list(self)
            items[i] = list(v)
            self._replace(items)
            return
        i = self._idx(i)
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
            raise TypeError('array type mismatch')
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

    def index(self, v, *bounds):
        try:
            return list(self).index(v, *bounds)
        except ValueError:
            raise ValueError('array.index(x): x not in array') from None

    def tolist(self):
        return list(self)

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
        if not isinstance(o, array) or o._tc != self._tc:
            raise TypeError('can only concatenate arrays of the same type')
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


_RANGE = {}
for _c, _s in _SIZE.items():
    if _c in 'BHILQ':
        _RANGE[_c] = (0, (1 << (8 * _s)) - 1)
    elif _c not in 'fd':
        _RANGE[_c] = (-(1 << (8 * _s - 1)), (1 << (8 * _s - 1)) - 1)
)PY";

void module_init_array(Value m) {
  module_exec_python(m, array_src, "array");
}

}  // namespace pykit
