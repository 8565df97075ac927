// struct: packing values into bytes and back.
#include <cstring>
#include <string>

#include "python/kit/mod_util.h"

namespace pykit {

namespace {

struct Layout {
  bool little = true;
  bool native = true;  // '@': native sizes with alignment
};

int code_size(char c, bool native) {
  switch (c) {
    case 'x': case 'c': case 'b': case 'B': case '?': case 's': return 1;
    case 'h': case 'H': return 2;
    case 'i': case 'I': case 'l': case 'L': case 'f': return 4;
    case 'q': case 'Q': case 'd': return 8;
    case 'P': return native ? 4 : -1;
    default: return -1;
  }
}

// Walks the format, calling f(code, count, offset) for each item.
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
    if (c == ' ') {
      i++;
      continue;
    }
    size_t count = 1;
    bool has_count = false;
    if (c >= '0' && c <= '9') {
      count = 0;
      while (i < n && fmt[i] >= '0' && fmt[i] <= '9') count = count * 10 + size_t(fmt[i++] - '0');
      has_count = true;
      if (i >= n) raise_value_error("repeat count given without format specifier");
      c = fmt[i];
    }
    i++;
    int sz = code_size(c, lay.native);
    if (sz < 0) raise_value_error("bad char in struct format");
    if (lay.native && sz > 1 && off % size_t(sz)) off += size_t(sz) - off % size_t(sz);
    if (c == 's') {
      f(lay, c, has_count ? count : 1, off, true);
      off += has_count ? count : 1;
    } else {
      for (size_t k = 0; k < count; k++) {
        f(lay, c, 1, off, false);
        off += size_t(sz);
      }
    }
  }
  return off;
}

void put_uint(uint8_t* p, uint64_t v, int sz, bool little) {
  for (int k = 0; k < sz; k++) {
    uint8_t b = uint8_t(v >> (8 * k));
    p[little ? k : sz - 1 - k] = b;
  }
}
uint64_t get_uint(const uint8_t* p, int sz, bool little) {
  uint64_t v = 0;
  for (int k = 0; k < sz; k++) v |= uint64_t(p[little ? k : sz - 1 - k]) << (8 * k);
  return v;
}

// An integer argument for an item: any int, truncated to the item's width.
uint64_t int_bits(Value v) {
  if (!is_int(v)) raise_msg("TypeError", "required argument is not an integer");
  if (int_fits_i64(v)) return uint64_t(to_int(v));
  Value mask = int_binop(OP_AND, v, int_from_u64(~uint64_t(0)));
  return uint64_t(int_fits_i64(mask) ? to_int(mask) : int64_t(to_double(mask)));
}

size_t calc(Value fmt) {
  size_t n = 0;
  const char* f = str_data(fmt, &n);
  return walk(f, n, [](const Layout&, char, size_t, size_t, bool) {});
}

void pack_at(Value fmt, uint8_t* out, int nargs, Value* args) {
  size_t n = 0;
  const char* f = str_data(fmt, &n);
  int ai = 0;
  walk(f, n, [&](const Layout& lay, char c, size_t count, size_t off, bool) {
    if (c == 'x') {
      out[off] = 0;
      return;
    }
    if (ai >= nargs) raise_value_error("not enough arguments for format");
    Value v = args[ai++];
    uint8_t* p = out + off;
    switch (c) {
      case 's': {
        void* data = nullptr;
        size_t len = 0;
        if (!get_buffer(v, &data, &len, false)) raise_type_error("argument for 's' must be a bytes object");
        size_t k = len < count ? len : count;
        memcpy(p, data, k);
        memset(p + k, 0, count - k);
        break;
      }
      case 'c': {
        void* data = nullptr;
        size_t len = 0;
        if (!get_buffer(v, &data, &len, false) || len != 1)
          raise_type_error("char format requires a bytes object of length 1");
        *p = *static_cast<uint8_t*>(data);
        break;
      }
      case '?': *p = truthy(v) ? 1 : 0; break;
      case 'f': {
        float x = float(to_double(v));
        uint32_t b;
        memcpy(&b, &x, 4);
        put_uint(p, b, 4, lay.little);
        break;
      }
      case 'd': {
        double x = to_double(v);
        uint64_t b;
        memcpy(&b, &x, 8);
        put_uint(p, b, 8, lay.little);
        break;
      }
      default: put_uint(p, int_bits(v), code_size(c, lay.native), lay.little);
    }
  });
  if (ai != nargs) raise_value_error("too many arguments for format");
}

Value unpack_at(Value fmt, const uint8_t* in) {
  size_t n = 0;
  const char* f = str_data(fmt, &n);
  Value items = new_list();
  walk(f, n, [&](const Layout& lay, char c, size_t count, size_t off, bool) {
    const uint8_t* p = in + off;
    int sz = code_size(c, lay.native);
    Value v;
    switch (c) {
      case 'x': return;
      case 's': v = from_bytes(p, count); break;
      case 'c': v = from_bytes(p, 1); break;
      case '?': v = from_bool(*p != 0); break;
      case 'f': {
        uint32_t b = uint32_t(get_uint(p, 4, lay.little));
        float x;
        memcpy(&x, &b, 4);
        v = from_double(x);
        break;
      }
      case 'd': {
        uint64_t b = get_uint(p, 8, lay.little);
        double x;
        memcpy(&x, &b, 8);
        v = from_double(x);
        break;
      }
      case 'b': case 'h': case 'i': case 'l': case 'q': {
        uint64_t u = get_uint(p, sz, lay.little);
        int sh = 64 - 8 * sz;
        v = from_int(int64_t(u << sh) >> sh);
        break;
      }
      default: v = int_from_u64(get_uint(p, sz, lay.little));
    }
    list_append(items, v);
  });
  List* l = P<List>(items);
  return new_tuple(int(l->len), l->items);
}

Value st_calcsize(int, Value* argv, Value) { return from_int(int64_t(calc(argv[0]))); }

Value st_pack(int argc, Value* argv, Value) {
  size_t sz = calc(argv[0]);
  std::string buf(sz, '\0');
  pack_at(argv[0], reinterpret_cast<uint8_t*>(&buf[0]), argc - 1, argv + 1);
  return from_bytes(buf.data(), sz);
}

Value st_pack_into(int argc, Value* argv, Value) {
  size_t sz = calc(argv[0]);
  void* data = nullptr;
  size_t len = 0;
  if (!get_buffer(argv[1], &data, &len, true)) raise_type_error("buffer must be writable");
  int64_t off = to_int(argv[2]);
  if (off < 0) off += int64_t(len);
  if (off < 0 || size_t(off) + sz > len) raise_value_error("buffer too small");
  std::string tmp(sz, '\0');
  pack_at(argv[0], reinterpret_cast<uint8_t*>(&tmp[0]), argc - 3, argv + 3);
  // The buffer may have moved while the values were converted; fetch it again.
  get_buffer(argv[1], &data, &len, true);
  memcpy(static_cast<uint8_t*>(data) + off, tmp.data(), sz);
  return none();
}

Value unpack_common(Value fmt, Value buf, int64_t off, bool exact) {
  size_t sz = calc(fmt);
  void* data = nullptr;
  size_t len = 0;
  if (!get_buffer(buf, &data, &len, false)) raise_type_error("a bytes-like object is required");
  if (off < 0) off += int64_t(len);
  if (off < 0 || size_t(off) + sz > len || (exact && len != sz)) {
    if (exact) raise_value_error("unpack requires a buffer of the format's size");
    raise_value_error("buffer too small");
  }
  std::string copy(static_cast<char*>(data) + off, sz);
  return unpack_at(fmt, reinterpret_cast<const uint8_t*>(copy.data()));
}

Value st_unpack(int, Value* argv, Value) { return unpack_common(argv[0], argv[1], 0, true); }
Value st_unpack_from(int argc, Value* argv, Value kw) {
  Value off = arg_or_kw(argc, argv, 2, kw, "offset", from_int(0));
  return unpack_common(argv[0], argv[1], to_int(off), false);
}

}  // namespace

void module_init_struct(Value m) {
  if (module_from_path(m, "struct")) return;
  module_add_function(m, "calcsize", st_calcsize, 1, 1);
  module_add_function(m, "pack", st_pack, 1, -1);
  module_add_function(m, "pack_into", st_pack_into, 3, -1);
  module_add_function(m, "unpack", st_unpack, 2, 2);
  module_add_function(m, "unpack_from", st_unpack_from, 2, 3, true);
}

}  // namespace pykit
