// struct: packing values into bytes and back.
//
// Formats start with an optional byte-order character: '@' (the default)
// uses this machine's sizes and alignment, little-endian; '=', '<', '>' and
// '!' use the standard sizes without alignment. Every value is checked
// against its item's range; a value that does not fit raises struct.error
// with the message python3 gives, never packs silently.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "python/kit/mod_util.h"

namespace pykit {

uint8_t* bytes_data(V v, size_t* n);

namespace {

[[noreturn]] void struct_error(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  V mod = dict_lookup_str(S.modules, intern("struct"));
  V cls = mod && kind_of(mod) == K_MODULE ? dict_lookup_str(P<Module>(mod)->dict, intern("error")) : 0;
  if (!cls || kind_of(cls) != K_TYPE) throwf(e_ValueError, "%s", buf);
  throw_exc(call1(cls, mkstr(buf)));
}

struct Layout {
  bool little = true;
  bool native = true;  // '@': this machine's sizes, with alignment
};

int code_size(char c, bool native) {
  switch (c) {
    case 'x': case 'c': case 'b': case 'B': case '?': case 's': case 'p': return 1;
    case 'h': case 'H': case 'e': return 2;
    case 'i': case 'I': case 'f': return 4;
    case 'l': case 'L': return native ? 8 : 4;
    case 'q': case 'Q': case 'd': return 8;
    case 'n': case 'N': case 'P': return native ? 8 : -1;
    default: return -1;
  }
}

// Walks the format, calling f(layout, code, count, offset) once for each
// code that takes values: `count` of them one after the other ('s' and 'p'
// are one value of `count` bytes, 'x' takes none).
template <class F>
size_t walk(const char* fmt, size_t n, F&& f) {
  Layout lay;
  size_t i = 0;
  if (i < n && strchr("@=<>!", fmt[i])) {
    char o = fmt[i++];
    lay.native = o == '@';
    lay.little = o == '<' || o == '@' || o == '=';
  }
  size_t off = 0;
  while (i < n) {
    char c = fmt[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      i++;
      continue;
    }
    size_t count = 1;
    if (c >= '0' && c <= '9') {
      count = 0;
      while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
        count = count * 10 + size_t(fmt[i++] - '0');
        if (count > (size_t(1) << 31)) struct_error("total struct size too long");
      }
      if (i >= n) struct_error("repeat count given without format specifier");
      c = fmt[i];
    }
    i++;
    int sz = code_size(c, lay.native);
    if (sz < 0 || c == 0) struct_error("bad char in struct format");
    if (lay.native && sz > 1 && off % size_t(sz)) off += size_t(sz) - off % size_t(sz);
    if (c == 's' || c == 'p') {
      f(lay, c, count, off);
      off += count;
    } else if (c == 'x') {
      off += count;
    } else {
      f(lay, c, count, off);
      off += count * size_t(sz);
    }
  }
  return off;
}

void put_uint(uint8_t* p, uint64_t v, int sz, bool little) {
  for (int k = 0; k < sz; k++) p[little ? k : sz - 1 - k] = uint8_t(v >> (8 * k));
}
uint64_t get_uint(const uint8_t* p, int sz, bool little) {
  uint64_t v = 0;
  for (int k = 0; k < sz; k++) v |= uint64_t(p[little ? k : sz - 1 - k]) << (8 * k);
  return v;
}

// The integer for an item, checked against the item's range.
uint64_t int_item(V v, char c, int sz, const Layout& lay) {
  if (!int_is(v)) {
    V m = is_small(v) || type_of(v)->builtin ? 0 : type_lookup(type_of(v), NAME(N_index));
    if (!m) struct_error("required argument is not an integer");
    v = scall1(m, v);
    if (!int_is(v)) throwf(e_TypeError, "__index__ returned non-int (type %s)", type_name(v));
  }
  bool is_signed = c == 'b' || c == 'h' || c == 'i' || c == 'l' || c == 'q' || c == 'n';
  bool big_std = !lay.native && !lay.little;
  if (c == 'P') {  // an address: any value that fits 64 bits either way
    if (int_fits_i64(v)) return uint64_t(int_as_i64(v));
    if (int_sign(v) > 0 && int_cmp(v, int_from_u64(UINT64_MAX)) <= 0)
      return (uint64_t(1) << 63) | uint64_t(int_as_i64(int_binop(OP_AND, v, int_from_u64(UINT64_MAX >> 1))));
    struct_error("int too large to convert");
  }
  if (sz == 8) {
    const char* msg = big_std ? "int too large to convert" : "argument out of range";
    if (is_signed) {
      if (!int_fits_i64(v)) struct_error("%s", msg);
      return uint64_t(int_as_i64(v));
    }
    if (int_sign(v) < 0) struct_error("%s", msg);
    if (int_fits_i64(v)) return uint64_t(int_as_i64(v));
    if (int_cmp(v, int_from_u64(UINT64_MAX)) > 0) struct_error("%s", msg);
    return (uint64_t(1) << 63) | uint64_t(int_as_i64(int_binop(OP_AND, v, int_from_u64(UINT64_MAX >> 1))));
  }
  if (!int_fits_i64(v)) {
    // these unsigned items take their value as a 64-bit unsigned number
    // first, so only a value beyond that is "out of range"
    if (!is_signed && (sz == 4 || (sz == 2 && big_std)) && int_sign(v) > 0 && int_cmp(v, int_from_u64(UINT64_MAX)) <= 0)
      struct_error("'%c' format requires 0 <= number <= %lld", c, (long long)((int64_t(1) << (8 * sz)) - 1));
    struct_error("argument out of range");
  }
  int64_t x = int_as_i64(v);
  int64_t lo = is_signed ? -(int64_t(1) << (8 * sz - 1)) : 0;
  int64_t hi = is_signed ? (int64_t(1) << (8 * sz - 1)) - 1 : (int64_t(1) << (8 * sz)) - 1;
  if (x >= lo && x <= hi) return uint64_t(x);
  if (c == 'b') struct_error("byte format requires -128 <= number <= 127");
  if (c == 'B') struct_error("ubyte format requires 0 <= number <= 255");
  if (sz == 2 && !big_std) {
    if (c == 'h') struct_error("short format requires -32768 <= number <= 32767");
    struct_error("ushort format requires 0 <= number <= 65535");
  }
  if (!is_signed && x < 0) struct_error("argument out of range");
  struct_error("'%c' format requires %lld <= number <= %lld", c, (long long)lo, (long long)hi);
}

double float_item(V v) {
  if (kind_of(v) == K_FLOAT) return P<Float>(v)->d;
  if (int_is(v)) {
    if (int_bit_length(v) > 1024) struct_error("required argument is not a float");
    return int_as_double(v);
  }
  if (!is_small(v) && !type_of(v)->builtin) {
    V m = type_lookup(type_of(v), NAME(N_float));
    if (m) return num_as_double(scall1(m, v));
    m = type_lookup(type_of(v), NAME(N_index));
    if (m) {
      V r = scall1(m, v);
      if (int_is(r)) return int_as_double(r);
    }
  }
  struct_error("required argument is not a float");
}

// A float item that does not fit its format; an int given for it is named as
// an int too large.
[[noreturn]] void too_large(V v, char c) {
  if (int_is(v)) struct_error("int too large to convert");
  char msg[48];
  snprintf(msg, sizeof msg, "float too large to pack with %c format", c);
  throw_exc(make_exc(e_OverflowError, tuple_of({mkstr(msg)})));
}

// IEEE half precision, rounding to nearest even; v is the value packed.
uint16_t half_bits(double x, V v) {
  uint16_t sign = std::signbit(x) ? 0x8000 : 0;
  double a = std::fabs(x);
  if (std::isnan(x)) return uint16_t(sign | 0x7e00);
  if (std::isinf(a)) return uint16_t(sign | 0x7c00);
  if (a == 0) return sign;
  int e;
  double f = std::frexp(a, &e);  // a = f * 2**e, 0.5 <= f < 1
  if (e < -13) {                  // subnormal: units of 2**-24
    double u = std::nearbyint(std::ldexp(a, 24));
    if (u >= 1024) return uint16_t(sign | 0x0400);
    return uint16_t(sign | uint16_t(u));
  }
  double m = std::nearbyint(std::ldexp(f, 11));  // 1024 .. 2048
  if (m >= 2048) {
    m /= 2;
    e++;
  }
  if (e > 16) too_large(v, 'e');
  return uint16_t(sign | uint16_t((e + 14) << 10) | (uint16_t(m) & 0x3ff));
}
double half_value(uint16_t h) {
  int e = (h >> 10) & 0x1f, m = h & 0x3ff;
  double v = e == 0 ? std::ldexp(m, -24) : e == 31 ? (m ? NAN : INFINITY) : std::ldexp(m | 0x400, e - 25);
  return (h & 0x8000) ? -v : v;
}

}  // namespace

// A format read once: each code that takes values with its repeat count
// ('s' and 'p': one value of `count` bytes) and its offset; how many values
// the whole takes and its size.
struct StructItem {
  char c;
  int8_t sz;
  size_t count;
  size_t off;
};
struct StructFormat {
  std::string text;
  Layout lay;
  std::vector<StructItem> items;
  size_t values = 0;
  size_t size = 0;
};

namespace {

// The format of fmt, read again only when it is not among the last few
// (a program packs and unpacks with a handful of formats, over and over).
// Shared: a value's __index__ may run a pack of its own while this one is used.
std::shared_ptr<const StructFormat> format_of(V fmt) {
  if (kind_of(fmt) != K_STR && kind_of(fmt) != K_BYTES)
    throwf(e_TypeError, "Struct() argument 1 must be a str or bytes object, not %s", type_name(fmt));
  const char* text = P<Str>(fmt)->data;
  size_t n = P<Str>(fmt)->len;
  for (auto& e : S.struct_formats)
    if (e && e->text.size() == n && memcmp(e->text.data(), text, n) == 0) return e;
  if (memchr(text, 0, n)) struct_error("embedded null character");
  auto f = std::make_shared<StructFormat>();
  f->text.assign(text, n);
  f->size = walk(f->text.data(), n, [&](const Layout& lay, char c, size_t count, size_t off) {
    f->lay = lay;
    f->items.push_back({c, int8_t(code_size(c, lay.native)), count, off});
    f->values += c == 's' || c == 'p' ? 1 : count;
  });
  if (n && strchr("@=<>!", text[0])) {
    f->lay.native = text[0] == '@';
    f->lay.little = text[0] == '<' || text[0] == '@' || text[0] == '=';
  }
  S.struct_formats[S.struct_format_next] = f;
  S.struct_format_next = (S.struct_format_next + 1) % State::STRUCT_FORMATS;
  return f;
}

// Packs v as the value of item `it` at p, checking it.
void pack_one(const Layout& lay, const StructItem& it, uint8_t* p, V v) {
  char c = it.c;
  switch (c) {
    case 's': case 'p': {
      uint8_t k = kind_of(v);
      if (k != K_BYTES && k != K_BYTEARRAY)
        struct_error(c == 's' ? "argument for 's' must be a bytes object" : "argument for 'p' must be a bytes object");
      size_t len;
      uint8_t* data = bytes_data(v, &len);
      size_t count = it.count;
      if (c == 's') {
        size_t n = len < count ? len : count;
        memcpy(p, data, n);
      } else if (count > 0) {
        size_t n = len < count - 1 ? len : count - 1;
        memcpy(p + 1, data, n);
        p[0] = uint8_t(n > 255 ? 255 : n);
      }
      break;
    }
    case 'c': {
      if (kind_of(v) != K_BYTES || P<Str>(v)->len != 1)
        struct_error("char format requires a bytes object of length 1");
      *p = uint8_t(P<Str>(v)->data[0]);
      break;
    }
    case '?': *p = truth(v) ? 1 : 0; break;
    case 'e': put_uint(p, half_bits(float_item(v), v), 2, lay.little); break;
    case 'f': {
      double d = float_item(v);
      float x = float(d);
      // the native layout narrows as C does, to an infinity past the
      // largest float; the standard ones refuse
      if (std::isinf(x) && !std::isinf(d) && !lay.native) too_large(v, 'f');
      uint32_t b;
      memcpy(&b, &x, 4);
      put_uint(p, b, 4, lay.little);
      break;
    }
    case 'd': {
      double x = float_item(v);
      uint64_t b;
      memcpy(&b, &x, 8);
      put_uint(p, b, 8, lay.little);
      break;
    }
    default: put_uint(p, int_item(v, c, it.sz, lay), it.sz, lay.little);
  }
}

// Packs the values into out (of the format's size).
void pack_at(const StructFormat& f, uint8_t* out, V* args) {
  for (const StructItem& it : f.items) {
    if (it.c == 's' || it.c == 'p') {
      pack_one(f.lay, it, out + it.off, *args++);
      continue;
    }
    for (size_t k = 0; k < it.count; k++) pack_one(f.lay, it, out + it.off + k * size_t(it.sz), *args++);
  }
}

// The value of item `it` in the bytes at p.
V unpack_one(const Layout& lay, const StructItem& it, const uint8_t* p) {
  int sz = it.sz;
  switch (it.c) {
    case 's': return mkbytes(p, it.count);
    case 'p': {
      size_t count = it.count, n = count ? p[0] : 0;
      if (count && n > count - 1) n = count - 1;
      return mkbytes(p + 1, n);
    }
    case 'c': return mkbytes(p, 1);
    case '?': return BOOL(*p != 0);
    case 'e': return mkfloat(half_value(uint16_t(get_uint(p, 2, lay.little))));
    case 'f': {
      uint32_t b = uint32_t(get_uint(p, 4, lay.little));
      float x;
      memcpy(&x, &b, 4);
      return mkfloat(x);
    }
    case 'd': {
      uint64_t b = get_uint(p, 8, lay.little);
      double x;
      memcpy(&x, &b, 8);
      return mkfloat(x);
    }
    case 'b': case 'h': case 'i': case 'l': case 'q': case 'n': {
      uint64_t u = get_uint(p, sz, lay.little);
      int sh = 64 - 8 * sz;
      return int_from_i64(int64_t(u << sh) >> sh);
    }
    default: return int_from_u64(get_uint(p, sz, lay.little));
  }
}

// The values of the bytes at in, as a tuple.
V unpack_at(const StructFormat& f, const uint8_t* in) {
  size_room(f.values * sizeof(V));  // a count past what the heap could hold fails before the tuple is made
  V t = mktuple(uint32_t(f.values));
  uint32_t i = 0;
  auto put = [&](V v) {
    // (the tuple may have aged in a collection while the values were made)
    gc_wb(t, v);
    P<Tuple>(t)->items[i++] = v;
  };
  for (const StructItem& it : f.items) {
    if (it.c == 's' || it.c == 'p') {
      put(unpack_one(f.lay, it, in + it.off));
      continue;
    }
    for (size_t k = 0; k < it.count; k++) put(unpack_one(f.lay, it, in + it.off + k * size_t(it.sz)));
  }
  return t;
}

void check_count(const StructFormat& f, int nargs, const char* who) {
  size_t want = f.values;
  if (size_t(nargs) != want) struct_error("%s expected %zu items for packing (got %d)", who, want, nargs);
}

V st_calcsize(int, V* argv, V) { return int_from_i64(int64_t(format_of(argv[0])->size)); }

V st_pack(int argc, V* argv, V) {
  auto f = format_of(argv[0]);
  size_t sz = f->size;
  check_count(*f, argc - 1, "pack");
  Str* out = bytes_alloc(sz);
  V keep = VP(out);  // held where the collector looks while the values convert
  memset(out->data, 0, sz);
  pack_at(*f, reinterpret_cast<uint8_t*>(P<Str>(keep)->data), argv + 1);
  return keep;
}

V st_pack_into(int argc, V* argv, V) {
  auto f = format_of(argv[0]);
  size_t sz = f->size;
  check_count(*f, argc - 3, "pack_into");
  void* data = nullptr;
  size_t len = 0;
  if (!get_buffer(argv[1], &data, &len, true))
    throwf(e_TypeError, "argument must be read-write bytes-like object, not %s", type_name(argv[1]));
  if (int_is(argv[2]) && !int_fits_i64(argv[2])) throwf(e_IndexError, "cannot fit 'int' into an index-sized integer");
  int64_t off = index_of(argv[2]);
  int64_t n = int64_t(len), size = int64_t(sz);
  if (off < 0) {
    if (off + size > 0) struct_error("no space to pack %lld bytes at offset %lld", (long long)size, (long long)off);
    if (off + n < 0) struct_error("offset %lld out of range for %lld-byte buffer", (long long)off, (long long)n);
    off += n;
  }
  if (n - off < size)
    struct_error("pack_into requires a buffer of at least %llu bytes for packing %lld bytes at offset %lld "
                 "(actual buffer size is %lld)", (unsigned long long)size + (unsigned long long)off, (long long)size, (long long)off, (long long)n);
  std::string tmp(sz, '\0');
  pack_at(*f, reinterpret_cast<uint8_t*>(&tmp[0]), argv + 3);
  // The buffer may have moved while the values were converted; fetch it again.
  get_buffer(argv[1], &data, &len, true);
  if (size_t(off) + sz <= len) memcpy(static_cast<uint8_t*>(data) + off, tmp.data(), sz);
  return NONE();
}

V unpack_common(V fmt, V buf, int64_t off, bool exact) {
  auto f = format_of(fmt);
  size_t sz = f->size;
  void* data = nullptr;
  size_t len = 0;
  if (!get_buffer(buf, &data, &len, false))
    throwf(e_TypeError, "a bytes-like object is required, not '%s'", type_name(buf));
  int64_t n = int64_t(len), size = int64_t(sz);
  if (exact) {
    if (n != size) struct_error("unpack requires a buffer of %lld bytes", (long long)size);
  } else {
    if (off < 0) {
      if (off + n < 0) struct_error("offset %lld out of range for %lld-byte buffer", (long long)off, (long long)n);
      if (off + size > 0) struct_error("not enough data to unpack %lld bytes at offset %lld", (long long)size, (long long)off);
      off += n;
    }
    if (n - off < size)
      struct_error("unpack_from requires a buffer of at least %lld bytes for unpacking %lld bytes at offset %lld "
                   "(actual buffer size is %lld)", (unsigned long long)size + (unsigned long long)off, (long long)size, (long long)off, (long long)n);
  }
  // The bytes are read from a copy: a finaliser run by a collection while
  // the values are made may change or free the buffer.
  uint8_t small[128];
  std::string copy;
  const uint8_t* in = small;
  if (sz <= sizeof small) {
    memcpy(small, static_cast<char*>(data) + off, sz);
  } else {
    copy.assign(static_cast<char*>(data) + off, sz);
    in = reinterpret_cast<const uint8_t*>(copy.data());
  }
  return unpack_at(*f, in);
}

V st_unpack(int, V* argv, V) { return unpack_common(argv[0], argv[1], 0, true); }
V st_unpack_from(int argc, V* argv, V kw) {
  V buf = arg_or_kw(argc, argv, 1, kw, "buffer", 0);
  if (!buf) throwf(e_TypeError, "unpack_from() missing required argument 'buffer' (pos 2)");
  V off = arg_or_kw(argc, argv, 2, kw, "offset", mk_small(0));
  return unpack_common(argv[0], buf, index_of(off), false);
}

}  // namespace

void module_init_struct(Value m) {
  module_exec_python(m, "class error(Exception):\n    pass\n", "struct");
  module_add_function(m, "calcsize", st_calcsize, 1, 1);
  module_add_function(m, "pack", st_pack, 1, -1);
  module_add_function(m, "pack_into", st_pack_into, 3, -1);
  module_add_function(m, "unpack", st_unpack, 2, 2);
  module_add_function(m, "unpack_from", st_unpack_from, 1, 3, true);
  // a format kept with its size, and the records of a buffer one after
  // another: thin layers over the functions above
  module_exec_python(m,
                     "class Struct:\n"
                     "    def __init__(self, format):\n"
                     "        if isinstance(format, (bytes, bytearray)):\n"
                     "            format = format.decode()\n"
                     "        self.size = calcsize(format)\n"
                     "        self.format = format\n"
                     "    def pack(self, *v):\n"
                     "        return pack(self.format, *v)\n"
                     "    def pack_into(self, buffer, offset, *v):\n"
                     "        pack_into(self.format, buffer, offset, *v)\n"
                     "    def unpack(self, buffer):\n"
                     "        return unpack(self.format, buffer)\n"
                     "    def unpack_from(self, buffer, offset=0):\n"
                     "        return unpack_from(self.format, buffer, offset)\n"
                     "    def iter_unpack(self, buffer):\n"
                     "        return iter_unpack(self.format, buffer)\n"
                     "def iter_unpack(format, buffer):\n"
                     "    size = calcsize(format)\n"
                     "    if size == 0:\n"
                     "        raise error('cannot iteratively unpack with a struct of length 0')\n"
                     "    n = memoryview(buffer).nbytes\n"
                     "    if n % size:\n"
                     "        raise error('iterative unpacking requires a buffer of a multiple of %d bytes' % size)\n"
                     "    return (unpack_from(format, buffer, i) for i in range(0, n, size))\n",
                     "struct");
}

}  // namespace pykit
