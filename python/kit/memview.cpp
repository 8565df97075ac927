// memoryview: a view of a bytes-like object's memory by its items' format.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "python/kit/builtins_shared.h"

namespace pykit {

// ---- memoryview ------------------------------------------------------------------------
// A view's items are of the format kept in its aux: 'B' bytes unless it
// views an array, whose typecode it takes (native sizes, little-endian).
static char mv_format(V mv) { return O(mv)->aux ? char(O(mv)->aux) : 'B'; }
void memview_released() { throwf(e_ValueError, "operation forbidden on released memoryview object"); }
MemView* mv_live(V mv) {
  MemView* m = P<MemView>(mv);
  if (m->released) memview_released();
  return m;
}
// An array is a bytearray whose class gives its items' typecode.
static char array_typecode(V v) {
  V tc = getattr_opt(v, intern("typecode"));
  if (tc && kind_of(tc) == K_STR && P<Str>(tc)->len == 1 && strchr("bBhHiIlLqQfd", P<Str>(tc)->data[0]))
    return P<Str>(tc)->data[0];
  return 0;
}
char buffer_format(V v) {
  switch (kind_of(v)) {
    case K_MEMVIEW: return mv_format(v);
    case K_BYTES: return 'B';
    case K_BYTEARRAY: {
      if (type_of(v)->builtin) return 'B';
      if (O(v)->aux) return char(O(v)->aux);  // an array made by its class
      char f = array_typecode(v);
      return f ? f : 'B';
    }
    default: return 0;
  }
}
static int mv_itemsize(char f) {
  switch (f) {
    case 'h': case 'H': return 2;
    case 'i': case 'I': case 'f': return 4;
    case 'l': case 'L': case 'q': case 'Q': case 'd': return 8;
    default: return 1;
  }
}
int64_t memview_len(V mv) { return mv_live(mv)->len / mv_itemsize(mv_format(mv)); }

static V mv_item(char f, const uint8_t* p) {
  uint64_t u = 0;
  int sz = mv_itemsize(f);
  memcpy(&u, p, size_t(sz));
  switch (f) {
    case 'b': return mk_small(int8_t(u));
    case 'h': return mk_small(int16_t(u));
    case 'i': return mk_small(int32_t(u));
    case 'l': case 'q': return int_from_i64(int64_t(u));
    case 'L': case 'Q': return int_from_u64(u);
    case 'f': { float x; memcpy(&x, p, 4); return mkfloat(x); }
    case 'd': { double x; memcpy(&x, p, 8); return mkfloat(x); }
    default: return mk_small(int64_t(u));
  }
}

static void mv_store(char f, uint8_t* p, V v) {
  int sz = mv_itemsize(f);
  if (f == 'f' || f == 'd') {
    if (kind_of(v) != K_FLOAT && !int_is(v)) throwf(e_TypeError, "memoryview: invalid type for format '%c'", f);
    double d = num_as_double(v);
    if (f == 'd') {
      memcpy(p, &d, 8);
    } else {
      float x = float(d);  // too large for a float: infinity, as python3 stores it
      memcpy(p, &x, 4);
    }
    return;
  }
  if (!int_is(v)) throwf(e_TypeError, "memoryview: invalid type for format '%c'", f);
  bool is_signed = f == 'b' || f == 'h' || f == 'i' || f == 'l' || f == 'q';
  bool fits = int_fits_i64(v);
  int64_t x = fits ? int_as_i64(v) : 0;
  uint64_t u = 0;
  if (is_signed) {
    int64_t lim = sz == 8 ? INT64_MAX : (int64_t(1) << (8 * sz - 1)) - 1;
    if (!fits || x > lim || x < -lim - 1) throwf(e_ValueError, "memoryview: invalid value for format '%c'", f);
    u = uint64_t(x);
  } else {
    if (!fits && sz == 8 && int_sign(v) > 0 && int_cmp(v, int_from_u64(UINT64_MAX)) <= 0) {
      // from 2**63 to 2**64 - 1: the top bit and the rest
      V lo = int_binop(OP_AND, v, int_from_u64(UINT64_MAX >> 1));
      u = (uint64_t(1) << 63) | uint64_t(int_as_i64(lo));
    } else {
      uint64_t lim = sz == 8 ? UINT64_MAX : (uint64_t(1) << (8 * sz)) - 1;
      if (!fits || x < 0 || uint64_t(x) > lim) throwf(e_ValueError, "memoryview: invalid value for format '%c'", f);
      u = uint64_t(x);
    }
  }
  memcpy(p, &u, size_t(sz));
}

// The item a view's index names (counting from the end when negative).
static int64_t mv_index(V k, int64_t n) {
  if (!int_is(k) && !type_lookup(type_of(k), NAME(N_index))) throwf(e_TypeError, "memoryview: invalid slice key");
  int64_t i = index_of(k);
  if (i < 0) i += n;
  if (i < 0 || i >= n) throwf(e_IndexError, "index out of bounds on dimension 1");
  return i;
}

V memview_getitem(V o, V k) {
  char f = mv_format(o);
  int sz = mv_itemsize(f);
  size_t len;
  uint8_t* p = bytes_data(o, &len);
  int64_t n = int64_t(len) / sz;
  if (kind_of(k) != K_SLICE) return mv_item(f, p + mv_index(k, n) * sz);
  int64_t a, b, st, cnt;
  slice_indices(k, n, &a, &b, &st, &cnt);
  MemView* src = P<MemView>(o);
  MemView* m = alloc<MemView>(K_MEMVIEW, &t_memview);
  src = P<MemView>(o);
  m->aux = src->aux;
  if (st == 1) {
    m->base = src->base;
    m->raw = src->raw;
    m->off = src->off + uint32_t(a * sz);
    m->len = uint32_t(cnt * sz);
    m->ro = src->ro;
    return VP(m);
  }
  // a strided slice: a read-only view of a copy of its items
  std::string out;
  p = bytes_data(o, &len);
  for (int64_t i = 0; i < cnt; i++) out.append(reinterpret_cast<char*>(p + (a + i * st) * sz), size_t(sz));
  V copy = mkbytes(out.data(), out.size());
  m->base = copy;
  m->len = uint32_t(out.size());
  m->ro = 1;
  return VP(m);
}

void memview_setitem(V o, V k, V v) {
  if (mv_live(o)->ro) throwf(e_TypeError, "cannot modify read-only memory");
  char f = mv_format(o);
  int sz = mv_itemsize(f);
  size_t len;
  uint8_t* p = bytes_data(o, &len);
  int64_t n = int64_t(len) / sz;
  if (kind_of(k) != K_SLICE) {
    int64_t i = mv_index(k, n);
    uint8_t tmp[8];
    mv_store(f, tmp, v);
    p = bytes_data(o, &len);
    memcpy(p + i * sz, tmp, size_t(sz));
    return;
  }
  int64_t a, b, st, cnt;
  slice_indices(k, n, &a, &b, &st, &cnt);
  // any buffer of the same format and as many items; a copy first, as the
  // two may overlap
  char vf = buffer_format(v);
  if (!vf) throwf(e_TypeError, "a bytes-like object is required, not '%s'", type_name(v));
  size_t vn;
  uint8_t* q = bytes_data(v, &vn);
  if (vf != f || int64_t(vn) != cnt * sz)
    throwf(e_ValueError, "memoryview assignment: lvalue and rvalue have different structures");
  std::string src(reinterpret_cast<char*>(q), vn);
  p = bytes_data(o, &len);
  for (int64_t i = 0; i < cnt; i++) memcpy(p + (a + i * st) * sz, src.data() + i * sz, size_t(sz));
}

SHARED_NAT(memview_new) {
  UNUSED;
  V b = argv[1];
  uint8_t k = kind_of(b);
  if (k != K_BYTES && k != K_BYTEARRAY && k != K_MEMVIEW)
    throwf(e_TypeError, "memoryview: a bytes-like object is required, not '%s'", type_name(b));
  if (k == K_MEMVIEW) mv_live(b);
  MemView* m = alloc<MemView>(K_MEMVIEW, &t_memview);
  if (k == K_MEMVIEW) {
    uint32_t own = m->gc;  // its own header: size and collector flags
    *m = *P<MemView>(b);
    m->gc = own;
    return VP(m);
  }
  m->base = b;
  size_t n;
  bytes_data(b, &n);
  m->len = uint32_t(n);
  m->ro = k == K_BYTES;
  if (k == K_BYTEARRAY && !type_of(b)->builtin) {
    // an array: its items, not its bytes
    char f = array_typecode(b);
    if (f != 'B') P<MemView>(VP(m))->aux = uint8_t(f);
  }
  return VP(m);
}
SHARED_NAT(mv_itemsize_p) {
  UNUSED;
  mv_live(argv[0]);
  return mk_small(mv_itemsize(mv_format(argv[0])));
}
SHARED_NAT(mv_format_p) {
  UNUSED;
  mv_live(argv[0]);
  char f = mv_format(argv[0]);
  return mkstr(&f, 1);
}
SHARED_NAT(mv_nbytes_p) { UNUSED; return int_from_i64(mv_live(argv[0])->len); }
SHARED_NAT(mv_readonly_p) { UNUSED; return BOOL(mv_live(argv[0])->ro); }

}  // namespace pykit
