// array: typed arrays of numbers over a byte buffer (so they serve the
// buffer protocol: bytes(), memoryview(), struct.pack_into, file readinto).
#include <cmath>
#include <cstring>

#include "python/kit/mod_util.h"

namespace pykit {

// Appends n bytes from p to the end of the bytearray bv; the fast paths below use it to add one
// packed item at a time.
void bytearray_append(V bv, const uint8_t* p, size_t n);
// True when the host puts the least significant byte first; load_le and store_le then copy bytes
// in order, and otherwise reverse them.
constexpr bool kLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Python side of the module, run by module_exec_python after every native is set, because the
// class body binds __len__ = _len and the others by name. __new__ stores the typecode in the
// bytearray's aux through _settc. _fmt maps 'l' and 'L' to 8-byte 'q' and 'Q' with '<', so struct
// packs what item_size and store_le expect. _value walks _CHECKS: 'H' given 70000 passes the C
// long and 32-bit checks, then fails unsigned short and raises "unsigned short is greater than
// maximum".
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
        _settc(self, typecode)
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

    # len, item reads and stores, append, extend and tolist are the module's
    # C++ (an item at a small int index, a value that fits); what they do not
    # take on they hand to the _py methods below
    __len__ = _len
    __getitem__ = _getitem
    __setitem__ = _setitem
    append = _append
    extend = _extend
    tolist = _tolist
    pop = _pop
    __contains__ = _contains
    count = _count

    def _idx(self, i, what='array index'):
        if not isinstance(i, int):
            raise TypeError('array indices must be integers')
        if not -(1 << 63) <= i < (1 << 63):
            raise IndexError("cannot fit 'int' into an index-sized integer")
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

    def _getitem_py(self, i):
        if isinstance(i, slice):
            return array(self._tc, list(self)[i])
        i = self._idx(i)
        return struct.unpack_from(self._fmt, self, i * self._sz)[0]

    def _setitem_py(self, i, v):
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

    def _append_py(self, v):
        bytearray.extend(self, self._pack(v))

    def _extend_py(self, it):
        if isinstance(it, array) and it._tc != self._tc:
            raise TypeError('can only extend with array of same kind')
        _extend(self, list(it))

    def _replace(self, items):
        bytearray.clear(self)
        self.extend(items)

    def __delitem__(self, i):
        items = list(self)
        del items[i]
        self._replace(items)

    def _pop_py(self, i=-1):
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

    def _count_py(self, v):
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

    def _contains_py(self, v):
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

namespace {

// The typecode an array holds in its bytearray's aux; TypeError for
// anything else (a method taken from the class and called on another).
char array_tc(V self, const char* method) {
  // Only a_settc stores a typecode in aux here, so a plain bytearray (aux 0) or any other kind
  // falls through to the TypeError.
  if (kind_of(self) == K_BYTEARRAY && O(self)->aux) return char(O(self)->aux);
  // Method names that start with '_' (the dunder ones, such as __len__) get the "requires" text;
  // plain names such as append get the "doesn't apply" text.
  if (method[0] == '_')
    throwf(e_TypeError, "descriptor '%s' requires a 'array.array' object but received a '%s'", method, type_name(self));
  throwf(e_TypeError, "descriptor '%s' for 'array.array' objects doesn't apply to a '%s' object", method, type_name(self));
}

// Byte width of one item, matching _SIZE in the Python source. 'l', 'L', 'q', 'Q' and 'd' reach
// the default of 8; array_tc only yields typecodes that a_settc accepted.
int item_size(char tc) {
  switch (tc) {
    case 'b': case 'B': return 1;
    case 'h': case 'H': return 2;
    case 'i': case 'I': case 'f': return 4;
    default: return 8;
  }
}

// Items are stored little-endian whatever the host (the bytes the array
// shows through the buffer protocol are the same everywhere).
template <class T> T load_le(const uint8_t* p) {
  // Bytes are gathered into host order in a local buffer and then copied with memcpy, so p needs
  // no alignment. For example, for int16 the bytes 34 12 give 0x1234 on either kind of host.
  uint8_t b[sizeof(T)];
  for (size_t k = 0; k < sizeof(T); k++) b[k] = p[kLittle ? k : sizeof(T) - 1 - k];
  T v;
  memcpy(&v, b, sizeof(T));
  return v;
}
// Mirror of load_le: the value's host bytes are copied out, then written to p least significant
// first.
template <class T> void store_le(uint8_t* p, T v) {
  uint8_t b[sizeof(T)];
  memcpy(b, &v, sizeof(T));
  for (size_t k = 0; k < sizeof(T); k++) p[kLittle ? k : sizeof(T) - 1 - k] = b[k];
}

// Builds the Python value of the item at p. Items up to 32 bits always fit a small int. 64-bit
// items go through int_from_i64 and int_from_u64, which may have to make a larger int. A 'f' item
// widens to double exactly.
V load_item(char tc, const uint8_t* p) {
  switch (tc) {
    // The int8_t cast gives the sign: byte 0xFF reads as -1 for 'b' and as 255 for 'B'.
    case 'b': return mk_small(int8_t(p[0]));
    case 'B': return mk_small(p[0]);
    case 'h': return mk_small(load_le<int16_t>(p));
    case 'H': return mk_small(load_le<uint16_t>(p));
    case 'i': return mk_small(load_le<int32_t>(p));
    case 'I': return mk_small(load_le<uint32_t>(p));
    case 'l': case 'q': return int_from_i64(load_le<int64_t>(p));
    case 'L': case 'Q': return int_from_u64(load_le<uint64_t>(p));
    case 'f': return mkfloat(double(load_le<float>(p)));
    default: return mkfloat(load_le<double>(p));
  }
}

// Stores v when it is a small int in the item's range or (for 'f' and 'd')
// a float or small int; false for every other value, which the Python side
// converts or rejects with its own message.
bool store_fast(char tc, uint8_t* p, V v) {
  // Float typecodes take a float or a small int; a big int or any other object returns false, and
  // _value converts it or raises.
  if (tc == 'f' || tc == 'd') {
    double d;
    if (is_small(v)) d = double(small_val(v));
    else if (kind_of(v) == K_FLOAT) d = P<Float>(v)->d;
    else return false;
    // Every double can be stored as 'd' without a range check.
    if (tc == 'd') {
      store_le<double>(p, d);
      return true;
    }
    // past the largest 4-byte float the Python side decides (infinity)
    if (std::fabs(d) >= 3.4028235677973366e38 && !std::isinf(d)) return false;
    store_le<float>(p, float(d));
    return true;
  }
  // Ints outside the small representation, and every non-int, go to the Python side for conversion
  // or its OverflowError or TypeError text.
  if (!is_small(v)) return false;
  int64_t x = small_val(v);
  switch (tc) {
    // Each case checks the range before it truncates. 'b' given 200 returns false, and _value then
    // raises "signed char is greater than maximum", the text of its last check.
    case 'b': if (x < -128 || x > 127) return false; p[0] = uint8_t(x); return true;
    case 'B': if (x < 0 || x > 255) return false; p[0] = uint8_t(x); return true;
    case 'h': if (x < -32768 || x > 32767) return false; store_le<int16_t>(p, int16_t(x)); return true;
    case 'H': if (x < 0 || x > 65535) return false; store_le<uint16_t>(p, uint16_t(x)); return true;
    case 'i': if (x < INT32_MIN || x > INT32_MAX) return false; store_le<int32_t>(p, int32_t(x)); return true;
    case 'I': if (x < 0 || x > int64_t(UINT32_MAX)) return false; store_le<uint32_t>(p, uint32_t(x)); return true;
    // small_val already gives an int64, so every small int fits these 8-byte signed items.
    case 'l': case 'q': store_le<int64_t>(p, x); return true;
    // 'L' and 'Q': a negative value returns false so that Python raises the unsigned-conversion
    // message.
    default: if (x < 0) return false; store_le<uint64_t>(p, uint64_t(x)); return true;
  }
}

// The slow path is found by attribute lookup on the instance, so a subclass that overrides a _py
// method gets its own version called.
V call_py(V self, const char* name, V a) { return call1(getattr(self, intern(name)), a); }

// Called from array.__new__ with the new instance and the typecode. It checks that the typecode is
// one string character from the supported set and stores it in aux, which array_tc and
// array_iter_item read from then on.
V a_settc(int, V* argv, V) {
  V tc = argv[1];
  if (kind_of(argv[0]) != K_BYTEARRAY || kind_of(tc) != K_STR || P<Str>(tc)->len != 1 ||
      !strchr("bBhHiIlLqQfd", P<Str>(tc)->data[0]))
    throwf(e_TypeError, "bad typecode");
  O(argv[0])->aux = uint8_t(P<Str>(tc)->data[0]);
  return NONE();
}

}  // namespace

// Item i of an array, for its iterator (which reads items as array does,
// whatever __getitem__ a subclass defines): 0 past the end; `handled`
// false for any other object.
V array_iter_item(V a, int64_t i, bool* handled) {
  *handled = false;
  // With handled left false, the caller iterates any other object, including a bytearray with aux
  // 0, in its usual way.
  if (kind_of(a) != K_BYTEARRAY || !O(a)->aux) return 0;
  *handled = true;
  char tc = char(O(a)->aux);
  int sz = item_size(tc);
  // Length is read again on every call, so items appended while iterating are reached. The integer
  // division drops any partial trailing item: 10 bytes of 'i' give 2 items.
  if (i < 0 || i >= int64_t(P<ByteArray>(a)->len / uint32_t(sz))) return 0;
  return load_item(tc, P<ByteArray>(a)->buf->data + i * sz);
}

namespace {

V a_len(int, V* argv, V) {
  char tc = array_tc(argv[0], "__len__");
  // Byte length over item width; for example, 12 bytes of 'h' give 6.
  return mk_small(P<ByteArray>(argv[0])->len / uint32_t(item_size(tc)));
}

// The byte offset of item k (a small int, negative from the end), or -1 when
// it is out of range.
int64_t item_at(V self, char tc, V k) {
  // Example: n = 5 and k = -1 give i = 4 and offset 4 * size; k = -6 gives i = -1, which is out of
  // range, so -1.
  int64_t n = P<ByteArray>(self)->len / uint32_t(item_size(tc));
  int64_t i = small_val(k);
  if (i < 0) i += n;
  return i < 0 || i >= n ? -1 : i * item_size(tc);
}

// The module's array class (0 when a program took it away).
V array_class() {
  // Looked up afresh in the modules table on every slice, so a program that replaced or removed
  // the module or its class is seen.
  V mod = dict_lookup_str(S.modules, intern("array"));
  V cls = mod && kind_of(mod) == K_MODULE ? dict_lookup_str(P<Module>(mod)->dict, intern("array")) : 0;
  return cls && kind_of(cls) == K_TYPE ? cls : 0;
}

// A slice: a new array of the items' bytes (a window of a long array costs
// its own length, not the array's).
V array_slice(V self, char tc, V k) {
  V cls = array_class();
  // Without the class the slice is left to _getitem_py, which builds through the name array in the
  // Python source.
  if (!cls) return call_py(self, "_getitem_py", k);
  int sz = item_size(tc);
  int64_t a, b, st, n;
  // slice_indices clamps the slice to the item count, giving start a, step st and count n (zero
  // for an empty slice).
  slice_indices(k, P<ByteArray>(self)->len / uint32_t(sz), &a, &b, &st, &n);
  std::string out(size_t(n) * size_t(sz), '\0');
  // An empty bytearray may have no buffer; n is then 0, so d is never read.
  const uint8_t* d = P<ByteArray>(self)->buf ? P<ByteArray>(self)->buf->data : nullptr;
  // Item i comes from byte (a + i * st) * sz; with a = 1, st = 2 and sz = 4, item 2 is read from
  // byte 20.
  for (int64_t i = 0; i < n; i++) memcpy(&out[size_t(i * sz)], d + (a + i * st) * sz, size_t(sz));
  // The class is called with the typecode and a bytes object, so __init__ takes its bytes path and
  // copies the raw items with no per-item conversion.
  V args[2] = {mkstr(&tc, 1), mkbytes(out.data(), out.size())};
  return call_fn(cls, 2, args, 0);
}

V a_getitem(int, V* argv, V) {
  V self = argv[0], k = argv[1];
  char tc = array_tc(self, "__getitem__");
  // Slices are handled by the class lookup above; every other non-small key goes to Python for its
  // TypeError or IndexError text.
  if (kind_of(k) == K_SLICE) return array_slice(self, tc, k);
  if (!is_small(k)) return call_py(self, "_getitem_py", k);
  int64_t off = item_at(self, tc, k);
  if (off < 0) throwf(e_IndexError, "array index out of range");
  // item_at has checked the offset, so the buffer holds a whole item there.
  return load_item(tc, P<ByteArray>(self)->buf->data + off);
}

V a_setitem(int, V* argv, V) {
  V self = argv[0], k = argv[1], v = argv[2];
  char tc = array_tc(self, "__setitem__");
  // Fast path only for a small index in range and a value store_fast takes. Anything else, such as
  // a slice, a bad value or an out-of-range index, goes to _setitem_py, which checks again and
  // raises or converts.
  if (is_small(k)) {
    int64_t off = item_at(self, tc, k);
    if (off >= 0 && store_fast(tc, P<ByteArray>(self)->buf->data + off, v)) return NONE();
  }
  V f = getattr(self, intern("_setitem_py"));
  V a[2] = {k, v};
  // Two arguments are passed straight through call_fn, since call_py takes only one.
  call_fn(f, 2, a, 0);
  return NONE();
}

V a_append(int, V* argv, V) {
  V self = argv[0], v = argv[1];
  char tc = array_tc(self, "append");
  int sz = item_size(tc);
  // Eight bytes hold the widest item; only the first sz bytes are appended.
  uint8_t b[8];
  if (store_fast(tc, b, v)) bytearray_append(self, b, size_t(sz));
  else call_py(self, "_append_py", v);
  return NONE();
}

V a_extend(int, V* argv, V) {
  V self = argv[0], it = argv[1];
  char tc = array_tc(self, "extend");
  // Other iterables go to _extend_py, which refuses an array of another typecode and then comes
  // back here with a list.
  if (kind_of(it) != K_LIST && kind_of(it) != K_TUPLE) return call_py(self, "_extend_py", it);
  int sz = item_size(tc);
  // Python code run by _append_py can grow, shrink or replace the list's storage, so length and
  // items are taken again for every index and the loop ends on the current length.
  for (uint32_t i = 0;; i++) {
    // the list is read afresh at each item: a conversion may change it
    V* items;
    uint32_t n = kind_of(it) == K_LIST ? P<List>(it)->len : P<Tuple>(it)->len;
    if (i >= n) break;
    items = kind_of(it) == K_LIST ? P<List>(it)->items : P<Tuple>(it)->items;
    V v = items[i];
    uint8_t b[8];
    if (store_fast(tc, b, v)) bytearray_append(self, b, size_t(sz));
    else call_py(self, "_append_py", v);
  }
  return NONE();
}

// How many items equal v, or (first) whether one does: read as numbers when
// v is a small int (within 2**53 for float items) or a float, compared as
// python3 compares an int with a float (exactly); -1 for any other value,
// which the Python side compares item by item.
int64_t count_equal(V self, char tc, V v, bool first) {
  // Returns at most 1 when first is set, which is enough for __contains__.
  bool fl = tc == 'f' || tc == 'd';
  double dv;
  bool sfit, ufit;  // v is a whole number that fits an int64 (sv) or a uint64 (uv)
  int64_t sv = 0;
  uint64_t uv = 0;
  if (is_small(v)) {
    sv = small_val(v);
    // Past 2**53 a float item would need a conversion that is not exact: 2**53 + 1 becomes 2**53
    // as a double and would match, so such values go to Python.
    if (fl && (sv > (int64_t(1) << 53) || sv < -(int64_t(1) << 53))) return -1;
    dv = double(sv);
    sfit = true;
    ufit = sv >= 0;
    uv = uint64_t(sv);
  } else if (kind_of(v) == K_FLOAT) {
    dv = P<Float>(v)->d;
    // Only a finite whole float can equal an integer item; 3.5 leaves both fits false, so no
    // integer item matches.
    bool whole = std::isfinite(dv) && dv == std::floor(dv);
    // -2**63 is exact as a double and 2**63 is excluded, so the int64_t conversion is in range;
    // the same holds for the uint64 bound.
    sfit = whole && dv >= -9223372036854775808.0 && dv < 9223372036854775808.0;
    ufit = whole && dv >= 0 && dv < 18446744073709551616.0;
    if (sfit) sv = int64_t(dv);
    if (ufit) uv = uint64_t(dv);
  } else {
    return -1;
  }
  int sz = item_size(tc);
  uint32_t n = P<ByteArray>(self)->len / uint32_t(sz);
  const uint8_t* d = P<ByteArray>(self)->buf ? P<ByteArray>(self)->buf->data : nullptr;
  int64_t count = 0;
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t* p = d + size_t(i) * size_t(sz);
    bool eq;
    switch (tc) {
      // The float item widens to double exactly, so it compares as Python compares two floats.
      case 'f': eq = double(load_le<float>(p)) == dv; break;
      case 'd': eq = load_le<double>(p) == dv; break;
      case 'b': eq = sfit && int8_t(p[0]) == sv; break;
      case 'B': eq = sfit && p[0] == sv; break;
      case 'h': eq = sfit && load_le<int16_t>(p) == sv; break;
      case 'H': eq = sfit && load_le<uint16_t>(p) == sv; break;
      case 'i': eq = sfit && load_le<int32_t>(p) == sv; break;
      // A uint32 item always fits int64, so it can be compared signed with sv.
      case 'I': eq = sfit && int64_t(load_le<uint32_t>(p)) == sv; break;
      case 'l': case 'q': eq = sfit && load_le<int64_t>(p) == sv; break;
      // 'L' and 'Q' compare unsigned; a negative value leaves ufit false and matches nothing.
      default: eq = ufit && load_le<uint64_t>(p) == uv;
    }
    if (eq) {
      count++;
      if (first) break;
    }
  }
  return count;
}

V a_contains(int, V* argv, V) {
  char tc = array_tc(argv[0], "__contains__");
  int64_t c = count_equal(argv[0], tc, argv[1], true);
  // -1 means count_equal could not compare v as a number, so Python's own equality decides.
  if (c < 0) return call_py(argv[0], "_contains_py", argv[1]);
  return BOOL(c > 0);
}

V a_count(int, V* argv, V) {
  char tc = array_tc(argv[0], "count");
  int64_t c = count_equal(argv[0], tc, argv[1], false);
  if (c < 0) return call_py(argv[0], "_count_py", argv[1]);
  return mk_small(c);
}

// pop() and pop(i) at a small int i: the item's bytes close up in place
// (an array used as a stack pops at its end without copying the rest)
V a_pop(int argc, V* argv, V) {
  V self = argv[0];
  char tc = array_tc(self, "pop");
  // pop() with no argument pops the last item, as index -1.
  V k = argc > 1 ? argv[1] : mk_small(-1);
  // A big int or non-int index goes to _pop_py for Python's error text.
  if (!is_small(k)) return call_py(self, "_pop_py", k);
  int sz = item_size(tc);
  // Tested before the index so that an empty array reports "pop from empty array" and not "pop
  // index out of range".
  if (P<ByteArray>(self)->len < uint32_t(sz)) throwf(e_IndexError, "pop from empty array");
  int64_t off = item_at(self, tc, k);
  if (off < 0) throwf(e_IndexError, "pop index out of range");
  // Read before the bytes move, because the memmove overwrites this item.
  V v = load_item(tc, P<ByteArray>(self)->buf->data + off);
  ByteArray* ba = P<ByteArray>(self);
  uint8_t* d = ba->buf->data;
  // Closes the gap: with len 12, sz 4 and off 4, the 4 bytes at 8 move to 4 and len becomes 8.
  // Popping the last item moves nothing.
  memmove(d + off, d + off + sz, ba->len - size_t(off) - size_t(sz));
  ba->len -= uint32_t(sz);
  return v;
}

V a_tolist(int, V* argv, V) {
  V self = argv[0];
  char tc = array_tc(self, "tolist");
  int sz = item_size(tc);
  uint32_t n = P<ByteArray>(self)->len / uint32_t(sz);
  // Items are added with list_push below.
  V l = mklist(n);
  for (uint32_t i = 0; i < n; i++) {
    // an item may be a new int or float, whose allocation may collect (and
    // age the list): each goes in through the write barrier
    list_push(l, load_item(tc, P<ByteArray>(self)->buf->data + size_t(i) * size_t(sz)));
  }
  return l;
}

}  // namespace

// _settc and the natives must be in the module before array_src runs, since the class body and
// __new__ name them.
void module_init_array(Value m) {
  module_add_function(m, "_settc", a_settc, 2, 2);
  // each under its own name, kept in the module under the name the class
  // body takes it by
  struct {
    const char* key;
    const char* name;
    NativeFn fn;
    int args, most;
  } const methods[] = {{"_len", "__len__", a_len, 1, 1},          {"_getitem", "__getitem__", a_getitem, 2, 2},
                       {"_setitem", "__setitem__", a_setitem, 3, 3}, {"_append", "append", a_append, 2, 2},
                       {"_extend", "extend", a_extend, 2, 2},      {"_tolist", "tolist", a_tolist, 1, 1},
                       {"_pop", "pop", a_pop, 1, 2},              {"_contains", "__contains__", a_contains, 2, 2},
                       {"_count", "count", a_count, 2, 2}};
  // The key (_len and so on) is the module global the class body reads; the name (__len__ and so
  // on) is what the native reports as its own.
  for (const auto& d : methods) {
    V f = mknative(d.name, d.fn, d.args, d.most);
    O(f)->flags = 1 | NATIVE_SPECIAL;  // bound as a method; the operations call it
    module_set(m, d.key, f);
  }
  // Runs the Python source in this module's namespace, which defines array and the helpers it
  // uses.
  module_exec_python(m, array_src, "array");
}

}  // namespace pykit
