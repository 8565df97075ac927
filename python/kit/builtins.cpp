// Built-in functions and the methods of the built-in types.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "python/kit/pk.h"

namespace pykit {

#define NAT(name) static V name(int argc, V* argv, V kw)
#define UNUSED (void)argc, (void)argv, (void)kw

V kw_get(V kw, const char* name) {
  if (!kw) return 0;
  return dict_lookup_str(kw, intern(name));
}

// The keywords but one (0 when none is left).
static V kw_without(V kw, const char* name) {
  V c = dict_copy(kw);
  dict_remove(c, intern(name));
  return P<Dict>(c)->used ? c : 0;
}

// A constructor's first argument given by name: the call again with it by position.
static V first_by_name(NativeFn fn, V* argv, V kw, const char* name) {
  V a[2] = {argv[0], kw_get(kw, name)};
  return fn(2, a, kw_without(kw, name));
}

// A built-in's keywords as python3 checks them: each must name one of its
// parameters (names: the positional ones in order, a positional-only one as
// null, then the keyword-only ones), and not one given by position too
// (given: how many were).
void kw_check(V kw, std::initializer_list<const char*> names, const char* fn, int given) {
  if (!kw) return;
  uint32_t pos = 0;
  V k, v;
  while (dict_next(kw, &pos, &k, &v)) {
    std::string key = sv(k);
    int i = 0, at = -1;
    for (const char* a : names) {
      if (a && key == a) at = i;
      i++;
    }
    if (at < 0) throwf(e_TypeError, "'%s' is an invalid keyword argument for %s()", key.c_str(), fn);
    if (at < given)
      throwf(e_TypeError, "argument for %s() given by name ('%s') and position (%d)", fn, key.c_str(), at + 1);
  }
}

void space_bounds(const char* p, size_t n, bool text, size_t* a, size_t* e);  // strmethods.cpp
std::string digits_to_ascii(const char* p, size_t n);                          // strmethods.cpp

// ---- bytes helpers -----------------------------------------------------------------
uint8_t* bytes_data(V v, size_t* n) {
  switch (kind_of(v)) {
    case K_BYTES: case K_STR:
      *n = P<Str>(v)->len;
      return reinterpret_cast<uint8_t*>(P<Str>(v)->data);
    case K_BYTEARRAY: {
      ByteArray* b = P<ByteArray>(v);
      *n = b->len;
      static uint8_t empty[1];
      return b->buf ? b->buf->data : empty;
    }
    case K_MEMVIEW: {
      MemView* m = P<MemView>(v);
      if (m->released) memview_released();
      *n = m->len;
      if (m->raw) return m->raw + m->off;
      size_t bn;
      uint8_t* p = bytes_data(m->base, &bn);
      return p + m->off;
    }
    default: break;
  }
  throwf(e_TypeError, "a bytes-like object is required, not '%s'", type_name(v));
}

// Fills the total bytes at dst with copies of the len bytes at its start,
// doubling what is already there.
static void fill_repeat(uint8_t* dst, size_t len, size_t total) {
  size_t done = len;
  while (done < total) {
    size_t k = done < total - done ? done : total - done;
    memcpy(dst + done, dst, k);
    done += k;
  }
}

static void bytearray_reserve(V bv, size_t n) {
  ByteArray* b = P<ByteArray>(bv);
  if (n <= b->cap) return;
  size_room(n);
  size_t nc = b->cap + b->cap / 2 + 16;
  if (nc < n || nc > size_limit()) nc = n;
  Raw* r = raw_alloc(nc, false);
  b = P<ByteArray>(bv);
  if (b->len) memcpy(r->data, b->buf->data, b->len);
  gc_wb(bv, VP(r));
  b->buf = r;
  b->cap = uint32_t(nc);
}

V bytearray_from(const void* p, size_t n) {
  ByteArray* b = alloc<ByteArray>(K_BYTEARRAY, &t_bytearray);
  V bv = VP(b);
  bytearray_reserve(bv, n);
  if (n) memcpy(P<ByteArray>(bv)->buf->data, p, n);
  P<ByteArray>(bv)->len = uint32_t(n);
  return bv;
}

static void bytearray_append(V bv, const uint8_t* p, size_t n) {
  if (!n) return;  // an empty bytearray may have no buffer yet
  ByteArray* b = P<ByteArray>(bv);
  bytearray_reserve(bv, b->len + n);
  b = P<ByteArray>(bv);
  memmove(b->buf->data + b->len, p, n);
  b->len += uint32_t(n);
}

// ba += b and ba *= n: the bytearray itself grows.
V bytearray_extend_v(V ba, V b) {
  size_t n;
  uint8_t* p = bytes_data(b, &n);
  if (b == ba) {  // appending itself: the source moves when the buffer grows
    std::string copy(reinterpret_cast<char*>(p), n);
    bytearray_append(ba, reinterpret_cast<const uint8_t*>(copy.data()), n);
  } else {
    bytearray_reserve(ba, P<ByteArray>(ba)->len + n);
    p = bytes_data(b, &n);
    bytearray_append(ba, p, n);
  }
  return ba;
}
V bytearray_repeat_v(V ba, int64_t n) {
  ByteArray* b = P<ByteArray>(ba);
  size_t len = b->len;
  if (n <= 0 || len == 0) {
    b->len = 0;
    return ba;
  }
  size_t total = count_mul(n, len);
  bytearray_reserve(ba, total);
  b = P<ByteArray>(ba);
  fill_repeat(b->buf->data, len, total);
  b->len = uint32_t(total);
  return ba;
}

static int byte_value(V v) { return byte_of(v); }

// Removes the cnt bytes a, a+st, ... of a bytearray, keeping the rest in order.
static void bytearray_remove(V o, int64_t a, int64_t st, int64_t cnt) {
  ByteArray* ba = P<ByteArray>(o);
  if (cnt <= 0) return;
  if (st < 0) {  // the same bytes walked upwards
    a += (cnt - 1) * st;
    st = -st;
  }
  uint8_t* p = ba->buf->data;
  size_t w = size_t(a);
  for (size_t r = size_t(a); r < ba->len; r++) {
    bool gone = int64_t(r) <= a + (cnt - 1) * st && (int64_t(r) - a) % st == 0;
    if (!gone) p[w++] = p[r];
  }
  ba->len = uint32_t(w);
}

void bytearray_del_slice(V o, V k) {
  int64_t a, b, st, cnt;
  slice_indices(k, P<ByteArray>(o)->len, &a, &b, &st, &cnt);
  bytearray_remove(o, a, st, cnt);
}

static void memview_setitem(V o, V k, V v);

void bytearray_set(V o, V k, V v) {
  if (kind_of(o) == K_MEMVIEW) {
    memview_setitem(o, k, v);
    return;
  }
  size_t n;
  uint8_t* p = bytes_data(o, &n);
  if (kind_of(k) == K_SLICE) {
    int64_t a, b, st, cnt;
    slice_indices(k, int64_t(n), &a, &b, &st, &cnt);
    size_t m;
    std::string src;
    uint8_t kv = kind_of(v);
    if (int_is(v) || kv == K_STR)
      throwf(e_TypeError, "can assign only bytes, buffers, or iterables of ints in range(0, 256)");
    if (kv == K_BYTES || kv == K_BYTEARRAY || kv == K_MEMVIEW) {
      uint8_t* q = bytes_data(v, &m);
      src.assign(reinterpret_cast<char*>(q), m);
    } else {
      V it = get_iter(v);
      for (V x; (x = iter_next(it));) {
        size_room(src.size() + 1);  // an endless iterator ends here, not in the host's memory
        src += char(byte_value(x));
      }
    }
    if (kind_of(o) == K_BYTEARRAY) {
      ByteArray* ba = P<ByteArray>(o);
      if (st == 1) {
        // the slice's bytes give way to the new ones, the rest moves up or down
        size_t at = size_t(a), gone = size_t(cnt), len = ba->len, add = src.size();
        bytearray_reserve(o, len - gone + add);
        ba = P<ByteArray>(o);
        uint8_t* d = ba->buf ? ba->buf->data : nullptr;
        if (d) memmove(d + at + add, d + at + gone, len - at - gone);
        if (add) memcpy(d + at, src.data(), add);
        ba->len = uint32_t(len - gone + add);
        return;
      }
      if (src.empty()) {
        bytearray_remove(o, a, st, cnt);
        return;
      }
      if (int64_t(src.size()) != cnt)
        throwf(e_ValueError, "attempt to assign bytes of size %zu to extended slice of size %lld", src.size(),
               (long long)cnt);
    }
    p = bytes_data(o, &n);
    for (int64_t i = 0; i < cnt; i++) p[a + i * st] = uint8_t(src[size_t(i)]);
    return;
  }
  int64_t i = index_of(k);
  if (i < 0) i += int64_t(n);
  if (i < 0 || i >= int64_t(n)) throwf(e_IndexError, "bytearray index out of range");
  p[i] = uint8_t(byte_value(v));
}

// a + b for a binding that keeps the result (s += t): when the binding owns
// a (nothing else refers to it) and a has room, b goes on the end of a
// itself; otherwise the result is a new str, with room to grow by a quarter
// once it is seen to grow again, so a loop of appends copies each byte a
// bounded number of times.
V str_concat_for_binding(V a, V b, bool owned) {
  Str* x = P<Str>(a);
  Str* y = P<Str>(b);
  size_t need = size_t(x->len) + y->len;
  if (need >= (size_t(1) << 31)) raise_memory_error();
  if (owned && need + 1 <= obj_bytes(x) - sizeof(Str)) {
    // (the places known in a's text stay where they were: it only grows)
    memcpy(x->data + x->len, y->data, y->len);
    x->len = uint32_t(need);
    x->data[need] = 0;
    x->nchars += y->nchars;
    x->flags = uint8_t((x->flags & ~1) | (x->flags & y->flags & 1));
    x->hash = 0;
    return a;
  }
  if (y->len == 0 && !owned) return a;  // nothing to add, and a may be shared: keep it plain
  size_t room = owned ? need / 4 + 16 : 0;
  Str* o = static_cast<Str*>(gc_alloc(sizeof(Str) + need + room + 1, K_STR, &t_str));
  x = P<Str>(a);
  y = P<Str>(b);
  memcpy(o->data, x->data, x->len);
  memcpy(o->data + x->len, y->data, y->len);
  o->len = uint32_t(need);
  o->data[need] = 0;
  o->nchars = x->nchars + y->nchars;
  o->flags = uint8_t(x->flags & y->flags & 1);
  return VP(o);
}

V seq_concat(V a, V b) {
  uint8_t k = kind_of(a);
  if (k == K_STR) {
    Str* x = P<Str>(a);
    Str* y = P<Str>(b);
    if (y->len == 0) return a;
    if (x->len == 0) return b;
    Str* o = static_cast<Str*>(gc_alloc(sizeof(Str) + x->len + y->len + 1, K_STR, &t_str));
    x = P<Str>(a);
    y = P<Str>(b);
    memcpy(o->data, x->data, x->len);
    memcpy(o->data + x->len, y->data, y->len);
    o->len = x->len + y->len;
    o->data[o->len] = 0;
    o->nchars = x->nchars + y->nchars;
    o->flags = (x->flags & y->flags & 1);
    return VP(o);
  }
  if (k == K_BYTES || k == K_BYTEARRAY) {
    size_t n, m;
    uint8_t* p = bytes_data(a, &n);
    uint8_t* q = bytes_data(b, &m);
    if (k == K_BYTES) {
      Str* o = bytes_alloc(size_add(n, m));
      p = bytes_data(a, &n);
      q = bytes_data(b, &m);
      memcpy(o->data, p, n);
      memcpy(o->data + n, q, m);
      return VP(o);
    }
    std::string s(reinterpret_cast<char*>(p), n);
    s.append(reinterpret_cast<char*>(q), m);
    return bytearray_from(s.data(), s.size());
  }
  if (k == K_TUPLE) {
    Tuple* x = P<Tuple>(a);
    Tuple* y = P<Tuple>(b);
    V t = mktuple(x->len + y->len);
    x = P<Tuple>(a);
    y = P<Tuple>(b);
    for (uint32_t i = 0; i < x->len; i++) P<Tuple>(t)->items[i] = x->items[i];
    for (uint32_t i = 0; i < y->len; i++) P<Tuple>(t)->items[x->len + i] = y->items[i];
    return t;
  }
  List* x = P<List>(a);
  List* y = P<List>(b);
  V l = mklist(x->len + y->len);
  x = P<List>(a);
  y = P<List>(b);
  for (uint32_t i = 0; i < x->len; i++) P<List>(l)->items[i] = x->items[i];
  for (uint32_t i = 0; i < y->len; i++) P<List>(l)->items[x->len + i] = y->items[i];
  P<List>(l)->len = x->len + y->len;
  return l;
}

// The length of n copies of len items of item bytes each; python3's
// OverflowError where the count of a text's bytes cannot be told at all.
static size_t repeat_size(uint8_t kind, size_t len, int64_t n, size_t item) {
  size_t total;
  if (__builtin_mul_overflow(len, size_t(n), &total) || total > size_t(INT64_MAX)) {
    if (kind == K_STR) throwf(e_OverflowError, "repeated string is too long");
    if (kind == K_BYTES) throwf(e_OverflowError, "repeated bytes are too long");
    raise_too_big();
  }
  return size_mul(total, item);
}

V seq_repeat(V s, int64_t n) {
  if (n < 0) n = 0;
  uint8_t k = kind_of(s);
  if (k == K_STR || k == K_BYTES || k == K_BYTEARRAY) {
    size_t len;
    bytes_data(s, &len);
    size_t total = repeat_size(k, len, n, 1);
    uint8_t* dst;
    V out;
    if (k == K_STR) {
      Str* o = str_alloc(total, uint32_t(P<Str>(s)->nchars * uint64_t(n)));
      out = VP(o);
      dst = reinterpret_cast<uint8_t*>(o->data);
    } else if (k == K_BYTES) {
      Str* o = bytes_alloc(total);
      out = VP(o);
      dst = reinterpret_cast<uint8_t*>(o->data);
    } else {
      out = bytearray_from(nullptr, 0);
      bytearray_reserve(out, total);
      P<ByteArray>(out)->len = uint32_t(total);
      dst = total ? P<ByteArray>(out)->buf->data : nullptr;
    }
    if (total) {
      memcpy(dst, bytes_data(s, &len), len);  // the source may have moved
      fill_repeat(dst, len, total);
    }
    return out;
  }
  bool tuple = k == K_TUPLE;
  uint32_t len = tuple ? P<Tuple>(s)->len : P<List>(s)->len;
  size_t total = repeat_size(k, len, n, sizeof(V)) / sizeof(V);
  V r = tuple ? mktuple(uint32_t(total)) : mklist(uint32_t(total));
  if (!total) return r;
  V* src = tuple ? P<Tuple>(s)->items : P<List>(s)->items;
  V* dst = tuple ? P<Tuple>(r)->items : P<List>(r)->items;
  memcpy(dst, src, len * sizeof(V));
  fill_repeat(reinterpret_cast<uint8_t*>(dst), len * sizeof(V), total * sizeof(V));
  if (!tuple) P<List>(r)->len = uint32_t(total);
  return r;
}

// A generator's items onto list l, taken as it yields them while the list
// has room (growing it allocates, which the loop does).
static __attribute__((noinline)) void list_extend_gen(V l, V gen) {
  struct Appender : GenSink {
    V l;
  } sink;
  sink.l = l;
  sink.take = [](GenSink* g, V x) {
    V l = static_cast<Appender*>(g)->l;
    List* lst = P<List>(l);
    if (lst->len == lst->cap) return false;
    gc_wb_slot(l, lst->len, x);
    lst->items[lst->len++] = x;
    return true;
  };
  for (V x; (x = iter_next_sink(gen, &sink));) list_push(l, x);
}

// the sorts of the built-in callables' iterators (Iter's flags)
enum { IT_ENUM = 20, IT_ZIP, IT_MAP, IT_FILTER, IT_REV };

V list_extend_v(V l, V it) {
  if (kind_of(it) == K_LIST || kind_of(it) == K_TUPLE) {
    uint32_t n = kind_of(it) == K_LIST ? P<List>(it)->len : P<Tuple>(it)->len;
    list_reserve(l, P<List>(l)->len + n);
    for (uint32_t i = 0; i < n; i++) {
      V x = kind_of(it) == K_LIST ? P<List>(it)->items[i] : P<Tuple>(it)->items[i];
      P<List>(l)->items[P<List>(l)->len++] = x;
    }
    gc_wb_items(l);
    return l;
  }
  if (type_of(it) == &t_dict || (kind_of(it) == K_DICTVIEW && kind_of(P<DictView>(it)->d) == K_DICT)) {
    // a dict's keys, values or items straight from its entries
    V d = type_of(it) == &t_dict ? it : P<DictView>(it)->d;
    int what = type_of(it) == &t_dict ? 0 : O(it)->aux;
    list_reserve(l, P<List>(l)->len + P<Dict>(d)->used);
    uint32_t pos = 0;
    V k, v;
    while (dict_next(d, &pos, &k, &v)) list_push(l, what == 0 ? k : what == 1 ? v : tuple_of({k, v}));
    return l;
  }
  if (type_of(it) == &t_reversed && P<Iter>(it)->flags == IT_REV &&
      (kind_of(P<Iter>(it)->seq) == K_LIST || type_of(P<Iter>(it)->seq) == &t_tuple)) {
    // reversed(list or tuple): the items from the far end down
    Iter* ri = P<Iter>(it);
    V s = ri->seq;
    for (; ri->i > 0; ri->i--) {
      uint32_t n = kind_of(s) == K_LIST ? P<List>(s)->len : P<Tuple>(s)->len;
      if (ri->i > int64_t(n)) {
        ri->i = 0;
        break;
      }
      list_push(l, kind_of(s) == K_LIST ? P<List>(s)->items[ri->i - 1] : P<Tuple>(s)->items[ri->i - 1]);
    }
    return l;
  }
  V i = get_iter(it);
  if (kind_of(i) == K_GEN) {
    list_extend_gen(l, i);
    return l;
  }
  for (V x; (x = iter_next(i));) list_push(l, x);
  return l;
}

void list_set_slice(V l, V sl, V items) {
  List* lst = P<List>(l);
  int64_t a, b, st, n;
  slice_indices(sl, lst->len, &a, &b, &st, &n);
  V src = mklist(0);
  V it = get_iter_or_0(items);
  if (!it) throwf(e_TypeError, st == 1 ? "can only assign an iterable" : "must assign iterable to extended slice");
  list_extend_v(src, it);
  List* s = P<List>(src);
  lst = P<List>(l);
  if (st == 1) {
    int64_t newlen = int64_t(lst->len) - n + s->len;
    list_reserve(l, uint32_t(newlen));
    lst = P<List>(l);
    if (lst->len > a + n)  // a list that never held an item has no array to move
      memmove(lst->items + a + s->len, lst->items + a + n, (lst->len - a - n) * sizeof(V));
    for (uint32_t i = 0; i < s->len; i++) lst->items[a + i] = s->items[i];
    for (int64_t i = newlen; i < int64_t(lst->len); i++) lst->items[i] = 0;
    lst->len = uint32_t(newlen);
    gc_wb_items(l);
    return;
  }
  if (int64_t(s->len) != n)
    throwf(e_ValueError, "attempt to assign sequence of size %u to extended slice of size %lld", s->len, (long long)n);
  for (int64_t i = 0; i < n; i++) lst->items[a + i * st] = s->items[i];
  gc_wb_items(l);
}

void list_del_slice(V l, V sl) {
  List* lst = P<List>(l);
  int64_t a, b, st, n;
  slice_indices(sl, lst->len, &a, &b, &st, &n);
  if (n == 0) return;
  if (st < 0) {
    a = a + (n - 1) * st;
    st = -st;
  }
  uint32_t w = 0;
  int64_t k = 0;
  for (uint32_t i = 0; i < lst->len; i++) {
    if (k < n && int64_t(i) == a + k * st) {
      k++;
      continue;
    }
    lst->items[w++] = lst->items[i];
  }
  for (uint32_t i = w; i < lst->len; i++) lst->items[i] = 0;
  lst->len = w;
  gc_items_moved(l);
}

V set_binop(int op, V a, V b, bool inplace) {
  bool frozen = P<Dict>(a)->aux;
  if (frozen) inplace = false;  // a frozenset never changes: |= and the rest bind a new one
  V r = inplace ? a : mkset(frozen);
  if (!inplace) O(r)->type = O(a)->type->builtin ? O(a)->type : (frozen ? &t_frozenset : &t_set);
  uint32_t pos = 0;
  V k;
  switch (op) {
    case OP_OR:
      if (!inplace) while (dict_next(a, &pos, &k, nullptr)) set_add(r, k);
      pos = 0;
      while (dict_next(b, &pos, &k, nullptr)) set_add(r, k);
      break;
    case OP_AND: {
      // the smaller set's items are kept (the right one's when the sizes
      // match), which tells 1 from True and 1.0 as python3 does
      V walk = P<Dict>(b)->used <= P<Dict>(a)->used ? b : a, other = walk == b ? a : b;
      V keep = inplace ? mkset() : r;
      while (dict_next(walk, &pos, &k, nullptr))
        if (set_has(other, k)) set_add(keep, k);
      if (inplace) {
        dict_clear(a);
        pos = 0;
        while (dict_next(keep, &pos, &k, nullptr)) set_add(a, k);
      }
      break;
    }
    case OP_SUB:
      if (inplace) {
        while (dict_next(b, &pos, &k, nullptr)) dict_remove(a, k);
      } else {
        while (dict_next(a, &pos, &k, nullptr))
          if (!set_has(b, k)) set_add(r, k);
      }
      break;
    case OP_XOR: {
      V res = mkset(frozen);
      while (dict_next(a, &pos, &k, nullptr))
        if (!set_has(b, k)) set_add(res, k);
      pos = 0;
      while (dict_next(b, &pos, &k, nullptr))
        if (!set_has(a, k)) set_add(res, k);
      if (inplace) {
        dict_clear(a);
        pos = 0;
        while (dict_next(res, &pos, &k, nullptr)) set_add(a, k);
        return a;
      }
      O(res)->type = O(r)->type;
      return res;
    }
  }
  return r;
}

static V to_set(V it) {
  if (kind_of(it) == K_SET) return it;
  V s = mkset();
  V i = get_iter(it);
  for (V x; (x = iter_next(i));) set_add(s, x);
  return s;
}

// ---- iterators of the built-in callables ----------------------------------------------

// The next items of a zip's iterators into out: false when one is exhausted.
static bool zip_step(Iter* it, V* out) {
  Tuple* its = P<Tuple>(it->seq);
  for (uint32_t i = 0; i < its->len; i++) {
    V x = iter_next_inline(its->items[i]);
    if (!x) {
      if (it->step && i > 0)
        throwf(e_ValueError, "zip() argument %u is shorter than argument 1", i + 1);
      if (it->step && i == 0) {
        for (uint32_t j = 1; j < its->len; j++)
          if (iter_next(its->items[j]))
            throwf(e_ValueError, "zip() argument %u is longer than argument 1", j + 1);
      }
      return false;
    }
    out[i] = x;
  }
  return true;
}

// The index an enumerate gives next, after idx.
static V enum_succ(V idx) {
  return is_small(idx) && small_val(idx) < SMALL_MAX ? mk_small(small_val(idx) + 1) : binop(OP_ADD, idx, mk_small(1));
}

V iter_extra_next(Iter* it) {
  switch (it->flags) {
    case IT_ENUM: {
      V x = iter_next(it->seq);
      if (!x) return 0;
      V idx = it->a;
      gc_set(VP(it), &it->a, enum_succ(idx));
      return tuple_of({idx, x});
    }
    case IT_ZIP: {
      if (P<Tuple>(it->seq)->len == 0) return 0;
      V t = mktuple(P<Tuple>(it->seq)->len);
      return zip_step(it, P<Tuple>(t)->items) ? t : 0;
    }
    case IT_MAP: {
      Tuple* its = P<Tuple>(it->seq);
      V buf[8];
      V hold = 0;
      V* a = buf;
      if (its->len > 8) {
        hold = mktuple(its->len);
        a = P<Tuple>(hold)->items;
      }
      uint32_t n = its->len;
      for (uint32_t i = 0; i < n; i++) {
        V x = iter_next(P<Tuple>(it->seq)->items[i]);
        if (!x) return 0;
        a[i] = x;
      }
      return call_fn(it->a, int(n), a, 0);
    }
    case IT_FILTER:
      for (;;) {
        V x = iter_next(it->seq);
        if (!x) return 0;
        bool keep = it->a == NONE() ? truth(x) : truth(call1(it->a, x));
        if (keep) return x;
      }
    case IT_REV: {
      if (it->i <= 0) return 0;
      it->i--;
      if (kind_of(it->seq) == K_LIST) {
        List* l = P<List>(it->seq);
        if (it->i >= int64_t(l->len)) return 0;
        return l->items[it->i];
      }
      if (type_of(it->seq) == &t_tuple) return P<Tuple>(it->seq)->items[it->i];
      return getitem(it->seq, mk_small(it->i));
    }
    default: break;
  }
  return 0;
}

// The next item of a zip or an enumerate as the n values a loop unpacks
// it into (out[0] the first), with no tuple made: 1, or 0 at the end; -1
// for the general way (another iterator, or items of another length).
int iter_extra_unpacked(Iter* it, int n, V* out) {
  if (it->flags == IT_ENUM && n == 2 && it->type == &t_enumerate) {
    V x = iter_next(it->seq);
    if (!x) return 0;
    out[0] = it->a;
    out[1] = x;
    gc_set(VP(it), &it->a, enum_succ(it->a));
    return 1;
  }
  if (it->flags == IT_ZIP && it->type == &t_zip && n > 0 && P<Tuple>(it->seq)->len == uint32_t(n))
    return zip_step(it, out) ? 1 : 0;
  return -1;
}

static V mkiter2(uint8_t sort, Type* t, V seq, V a) {
  Iter* it = alloc<Iter>(K_ITER, t);
  it->flags = sort;
  it->seq = seq;
  it->a = a;
  return VP(it);
}

NAT(enumerate_new) {
  kw_check(kw, {"iterable", "start"}, "enumerate", argc - 1);
  V it = argc > 1 ? argv[1] : kw_get(kw, "iterable");
  V start = argc > 2 ? argv[2] : kw_get(kw, "start");
  if (!it) throwf(e_TypeError, "enumerate() missing required argument 'iterable'");
  // the count starts at an integer (a bool as its value); a big one stays whole
  if (!start) start = mk_small(0);
  else if (kind_of(start) == K_BOOL || !int_is(start)) start = int_from_i64(index_of(start));
  return mkiter2(IT_ENUM, &t_enumerate, get_iter(it), start);
}
NAT(zip_new) {
  kw_check(kw, {"strict"}, "zip");
  V its = mktuple(uint32_t(argc - 1));
  for (int i = 1; i < argc; i++) P<Tuple>(its)->items[i - 1] = get_iter(argv[i]);
  V r = mkiter2(IT_ZIP, &t_zip, its, 0);
  V st = kw_get(kw, "strict");
  P<Iter>(r)->step = st && truth(st);
  return r;
}
NAT(map_new) {
  UNUSED;
  V its = mktuple(uint32_t(argc - 2));
  for (int i = 2; i < argc; i++) P<Tuple>(its)->items[i - 2] = get_iter(argv[i]);
  return mkiter2(IT_MAP, &t_map, its, argv[1]);
}
NAT(filter_new) {
  UNUSED;
  return mkiter2(IT_FILTER, &t_filter, get_iter(argv[2]), argv[1]);
}
NAT(reversed_new) {
  UNUSED;
  V s = argv[1];
  if (!is_small(s) && !O(s)->type->builtin) {
    V m = type_lookup(O(s)->type, NAME(N_reversed));
    if (m == NONE()) throwf(e_TypeError, "'%s' object is not reversible", type_name(s));
    if (m) return scall1(m, s);
  }
  uint8_t k = kind_of(s);
  if (k == K_DICT || k == K_DICTVIEW) {
    V l = mklist(0);
    list_extend_v(l, s);
    s = l;
    k = K_LIST;
  }
  if (k != K_LIST && k != K_TUPLE && k != K_STR && k != K_RANGE && k != K_BYTES && k != K_BYTEARRAY &&
      !(!is_small(s) && O(s)->type && !O(s)->type->builtin && type_lookup(O(s)->type, NAME(N_getitem))))
    throwf(e_TypeError, "'%s' object is not reversible", type_name(s));
  V r = mkiter2(IT_REV, &t_reversed, s, 0);
  P<Iter>(r)->i = len_of(s);
  return r;
}

NAT(iter_iter) { UNUSED; return argv[0]; }
NAT(iter_next_m) {
  UNUSED;
  V r = iter_next(argv[0]);
  if (!r) throw_exc(make_exc(e_StopIteration, ST.empty_tuple));
  return r;
}

// ---- generators -------------------------------------------------------------------------
static V stop_with(V v) { return soft_raise(make_exc(e_StopIteration, v == NONE() ? ST.empty_tuple : tuple_of({v}))); }

NAT(gen_next_m) {
  UNUSED;
  bool done;
  V r = gen_send(argv[0], NONE(), &done);
  if (done) return stop_with(r);
  return r;
}
NAT(gen_send_m) {
  UNUSED;
  bool done;
  V r = gen_send(argv[0], argv[1], &done);
  if (done) return stop_with(r);
  return r;
}
NAT(gen_throw_m) {
  UNUSED;
  V e = argv[1];
  if (kind_of(e) == K_TYPE) e = argc > 2 && argv[2] != NONE() ? call1(e, argv[2]) : call0(e);
  if (!isinstance(e, e_BaseException))
    throwf(e_TypeError, "exceptions must be classes or instances deriving from BaseException, not %s", type_name(e));
  bool done;
  V r = gen_throw(argv[0], e, &done);
  if (done) return stop_with(r);
  return r;
}
NAT(gen_close_m) {
  UNUSED;
  gen_close(argv[0]);
  return NONE();
}

// ---- builtin functions ----------------------------------------------------------------------
void write_out(const char* s, size_t n) {
  if (hooks().stdout_write) hooks().stdout_write(s, n);
  else fwrite(s, 1, n, stdout);
}

V replaced_stdout();  // mod_sys.cpp

V builtin_print(int argc, V* argv, V kw) {
  V sep = kw_get(kw, "sep"), end = kw_get(kw, "end"), file = kw_get(kw, "file");
  kw_check(kw, {"sep", "end", "file", "flush"}, "print");
  if (sep == NONE()) sep = 0;
  if (end == NONE()) end = 0;
  if (sep && kind_of(sep) != K_STR) throwf(e_TypeError, "sep must be None or a string, not %s", type_name(sep));
  if (end && kind_of(end) != K_STR) throwf(e_TypeError, "end must be None or a string, not %s", type_name(end));
  std::string out;
  for (int i = 0; i < argc; i++) {
    if (i) out += sep ? sv(sep) : " ";
    V a = argv[i];
    if (!is_small(a) && O(a)->kind == K_STR && O(a)->type == &t_str) out.append(P<Str>(a)->data, P<Str>(a)->len);
    else out += str_s(a);
  }
  out += end ? sv(end) : "\n";
  // file= first, then whatever the program put in sys.stdout
  if (!file || file == NONE()) file = replaced_stdout();
  if (file) {
    V s = mkstr(out);
    call_method_n(file, intern("write"), 1, &s);
    V flush = kw_get(kw, "flush");
    if (flush && truth(flush)) call_method_n(file, intern("flush"), 0, nullptr);
    return NONE();
  }
  write_out(out.data(), out.size());
  return NONE();
}

NAT(b_len) { UNUSED; return int_from_i64(len_of(argv[0])); }
NAT(b_repr) { UNUSED; return repr_of(argv[0]); }
V ascii_of(V v) {
  std::string r = repr_s(v), out;
  for (size_t i = 0; i < r.size(); i++) {
    unsigned char c = (unsigned char)r[i];
    if (c < 0x80) { out += char(c); continue; }
    size_t used;
    uint32_t cp = utf8_get(r.data() + i, r.size() - i, &used);
    i += used - 1;
    char buf[16];
    if (cp < 0x100) snprintf(buf, sizeof buf, "\\x%02x", cp);
    else if (cp < 0x10000) snprintf(buf, sizeof buf, "\\u%04x", cp);
    else snprintf(buf, sizeof buf, "\\U%08x", cp);
    out += buf;
  }
  return mkstr(out);
}
NAT(b_ascii) { UNUSED; return ascii_of(argv[0]); }
NAT(b_abs) {
  UNUSED;
  V v = argv[0];
  if (int_is(v)) {
    if (kind_of(v) == K_BOOL) return mk_small(v == TRUE_());
    return int_sign(v) < 0 ? int_neg(v) : v;
  }
  if (kind_of(v) == K_FLOAT) return mkfloat(std::fabs(P<Float>(v)->d));
  V m = type_lookup(type_of(v), NAME(N_abs));
  if (m) return scall1(m, v);
  throwf(e_TypeError, "bad operand type for abs(): '%s'", type_name(v));
}

static V minmax(int argc, V* argv, V kw, int op, const char* name) {
  V key = kw_get(kw, "key");
  V dflt = kw_get(kw, "default");
  kw_check(kw, {"key", "default"}, name);
  if (key == NONE()) key = 0;
  if (argc == 0) throwf(e_TypeError, "%s expected at least 1 argument, got 0", name);
  V seq = argc == 1 && (type_of(argv[0]) == &t_list || type_of(argv[0]) == &t_tuple) ? argv[0] : 0;
  if (!key && (seq || (argc > 1 && !dflt))) {
    // a list, a tuple or the arguments, read in place (a list again at
    // each step: a comparison may change it)
    auto item = [&](uint32_t i, V* x) {
      if (!seq) {
        if (i >= uint32_t(argc)) return false;
        *x = argv[i];
      } else if (kind_of(seq) == K_LIST) {
        if (i >= P<List>(seq)->len) return false;
        *x = P<List>(seq)->items[i];
      } else {
        if (i >= P<Tuple>(seq)->len) return false;
        *x = P<Tuple>(seq)->items[i];
      }
      return true;
    };
    V best;
    if (!item(0, &best)) {
      if (dflt) return dflt;
      throwf(e_ValueError, "%s() arg is an empty sequence", name);
    }
    V x;
    for (uint32_t i = 1; item(i, &x); i++) {
      if (is_small(x) && is_small(best)) {
        if (op == CMP_LT ? small_val(x) < small_val(best) : small_val(x) > small_val(best)) best = x;
      } else if (compare(x, best, op)) {
        best = x;
      }
    }
    return best;
  }
  V it;
  if (argc == 1) {
    it = get_iter(argv[0]);
  } else {
    if (dflt) throwf(e_TypeError, "Cannot specify a default for %s() with multiple positional arguments", name);
    V t = mktuple(uint32_t(argc));
    for (int i = 0; i < argc; i++) P<Tuple>(t)->items[i] = argv[i];
    it = get_iter(t);
  }
  // Without a key, what a generator yields is compared as it comes while
  // the items are small ints, floats or strs of one kind.
  struct Best : GenSink {
    V best;
    int op;
  } b;
  b.best = 0;
  b.op = op;
  b.take = [](GenSink* g, V x) {
    Best* b = static_cast<Best*>(g);
    if (!b->best) return false;
    V y = b->best;
    int c;
    if (is_small(x) && is_small(y)) c = small_val(x) < small_val(y) ? -1 : small_val(x) > small_val(y);
    else if (is_small(x) || is_small(y) || O(x)->type != O(y)->type) return false;
    else if (O(x)->type == &t_float || O(x)->type == &t_str) c = order3(x, y);
    else return false;
    if (order_gives(c, b->op)) b->best = x;
    return true;
  };
  V bestk = 0;  // with a key: the best item's
  for (V x; (x = key ? iter_next(it) : iter_next_sink(it, &b));) {
    V k = key ? call1(key, x) : x;
    if (!b.best || compare(k, key ? bestk : b.best, op)) {
      b.best = x;
      bestk = k;
    }
  }
  V best = b.best;
  if (!best) {
    if (dflt) return dflt;
    throwf(e_ValueError, "%s() arg is an empty sequence", name);
  }
  return best;
}
NAT(b_min) { return minmax(argc, argv, kw, CMP_LT, "min"); }
NAT(b_max) { return minmax(argc, argv, kw, CMP_GT, "max"); }

NAT(b_sum) {
  kw_check(kw, {nullptr, "start"}, "sum", argc);
  V start = argc > 1 ? argv[1] : kw_get(kw, "start");
  if (!start) start = mk_small(0);
  if (kind_of(start) == K_STR) throwf(e_TypeError, "sum() can't sum strings [use ''.join(seq) instead]");
  if (kind_of(start) == K_BYTES) throwf(e_TypeError, "sum() can't sum bytes [use b''.join(seq) instead]");
  if (kind_of(start) == K_BYTEARRAY) throwf(e_TypeError, "sum() can't sum bytearray [use b''.join(seq) instead]");
  V it = get_iter(argv[0]);
  // The total while the items keep to small ints, or to floats (and small
  // ints) once it is a float: kept unboxed, and what a generator of such
  // items yields is added without leaving it.
  struct Total : GenSink {
    V acc;
    double facc;
    bool fmode;
  } t;
  t.acc = start;
  t.facc = 0;
  t.fmode = false;
  t.take = [](GenSink* g, V x) {
    Total* t = static_cast<Total*>(g);
    bool fx = !is_small(x) && O(x)->type == &t_float;
    if (t->fmode) {
      if (fx) t->facc += P<Float>(x)->d;
      else if (is_small(x)) t->facc += double(small_val(x));
      else return false;
      return true;
    }
    if (is_small(t->acc) && is_small(x)) {
      int64_t r = small_val(t->acc) + small_val(x);
      if (!fits_small(r)) return false;
      t->acc = mk_small(r);
      return true;
    }
    if (fx && !is_small(t->acc) && O(t->acc)->type == &t_float) {
      t->fmode = true;
      t->facc = P<Float>(t->acc)->d + P<Float>(x)->d;
      return true;
    }
    return false;
  };
  for (V x; (x = iter_next_sink(it, &t));) {
    if (t.take(&t, x)) continue;
    if (t.fmode) {
      t.acc = mkfloat(t.facc);
      t.fmode = false;
    }
    t.acc = binop(OP_ADD, t.acc, x);
  }
  if (t.fmode) t.acc = mkfloat(t.facc);
  return t.acc;
}
// What a generator yields for any() and all(): taken as it comes while it
// leaves the answer open and its truth needs no call (a bool, None, an int
// or a float).
struct Truths : GenSink {
  bool stop_on;
};
static bool truth_take(GenSink* g, V x) {
  bool t;
  if (x == TRUE_() || x == FALSE_()) t = x == TRUE_();
  else if (is_small(x)) t = small_val(x) != 0;
  else if (x == NONE()) t = false;
  else if (O(x)->type == &t_float) t = P<Float>(x)->d != 0.0;
  else return false;
  return t != static_cast<Truths*>(g)->stop_on;
}
NAT(b_any) {
  UNUSED;
  V it = get_iter(argv[0]);
  Truths s;
  s.take = truth_take;
  s.stop_on = true;
  for (V x; (x = iter_next_sink(it, &s));)
    if (truth(x)) return TRUE_();
  return FALSE_();
}
NAT(b_all) {
  UNUSED;
  V it = get_iter(argv[0]);
  Truths s;
  s.take = truth_take;
  s.stop_on = false;
  for (V x; (x = iter_next_sink(it, &s));)
    if (!truth(x)) return FALSE_();
  return TRUE_();
}

void list_sort_impl(V l, V key, bool reverse);  // listsort.cpp

// The keywords sort() and sorted() take, refused in python3's words.
static void sort_kw(V kw, V* key, bool* reverse) {
  uint32_t pos = 0;
  V k, v;
  while (kw && dict_next(kw, &pos, &k, &v))
    if (sv(k) != "key" && sv(k) != "reverse")
      throwf(e_TypeError, "'%s' is an invalid keyword argument for sort()", sv(k).c_str());
  V f = kw_get(kw, "key");
  V rev = kw_get(kw, "reverse");
  *key = f == NONE() ? 0 : f;
  *reverse = rev && index_of(rev) != 0;  // python3 reads it as an integer: None or 'a' is refused
}
NAT(list_sort) {
  int given = argc - 1 + (kw ? int(P<Dict>(kw)->used) : 0);
  if (given > 2) throwf(e_TypeError, "sort() takes at most 2 arguments (%d given)", given);
  if (argc > 1) throwf(e_TypeError, "sort() takes no positional arguments");
  V key;
  bool rev;
  sort_kw(kw, &key, &rev);
  list_sort_impl(argv[0], key, rev);
  return NONE();
}
NAT(b_sorted) {
  if (argc != 1) throwf(e_TypeError, "sorted expected 1 argument, got %d", argc);
  V l = mklist(0);
  list_extend_v(l, argv[0]);
  V key;
  bool rev;
  sort_kw(kw, &key, &rev);
  list_sort_impl(l, key, rev);
  return l;
}

static bool isinst_any(V v, V cls, bool sub) {
  if (kind_of(cls) == K_TUPLE) {
    Tuple* t = P<Tuple>(cls);
    for (uint32_t i = 0; i < t->len; i++)
      if (isinst_any(v, t->items[i], sub)) return true;
    return false;
  }
  if (kind_of(cls) != K_TYPE)
    throwf(e_TypeError, sub ? "issubclass() arg 2 must be a class, a tuple of classes, or a union"
                            : "isinstance() arg 2 must be a type, a tuple of types, or a union");
  if (sub) {
    if (kind_of(v) != K_TYPE) throwf(e_TypeError, "issubclass() arg 1 must be a class");
    return issubtype(P<Type>(v), P<Type>(cls));
  }
  return isinstance(v, P<Type>(cls));
}
NAT(b_isinstance) { UNUSED; return BOOL(isinst_any(argv[0], argv[1], false)); }
NAT(b_issubclass) { UNUSED; return BOOL(isinst_any(argv[0], argv[1], true)); }

static V attr_name(V n) {
  if (kind_of(n) != K_STR) throwf(e_TypeError, "attribute name must be string, not '%s'", type_name(n));
  return intern_str(n);
}
NAT(b_getattr) {
  UNUSED;
  V n = attr_name(argv[1]);
  if (argc > 2) {
    V r = getattr_opt(argv[0], n);
    return r ? r : argv[2];
  }
  return getattr(argv[0], n);
}
NAT(b_setattr) { UNUSED; setattr(argv[0], attr_name(argv[1]), argv[2]); return NONE(); }
NAT(b_delattr) { UNUSED; delattr(argv[0], attr_name(argv[1])); return NONE(); }
NAT(b_hasattr) { UNUSED; return BOOL(getattr_opt(argv[0], attr_name(argv[1])) != 0); }
NAT(b_callable) {
  UNUSED;
  V v = argv[0];
  uint8_t k = kind_of(v);
  if (k == K_FUNC || k == K_NATIVE || k == K_BOUND || k == K_TYPE || k == K_STATICM) return TRUE_();
  return BOOL(type_lookup(type_of(v), NAME(N_call)) != 0);
}
NAT(b_chr) {
  UNUSED;
  int64_t c = index_of(argv[0]);
  if (c < 0 || c > 0x10FFFF) throwf(e_ValueError, "chr() arg not in range(0x110000)");
  if (c < 128) return ST.char_strs[c];
  std::string s;
  utf8_put(s, uint32_t(c));
  return mkstr(s);
}
NAT(b_ord) {
  UNUSED;
  V v = argv[0];
  if (kind_of(v) == K_STR) {
    Str* s = P<Str>(v);
    if (s->nchars != 1)
      throwf(e_TypeError, "ord() expected a character, but string of length %u found", s->nchars);
    return mk_small(utf8_get(s->data, s->len));
  }
  if (kind_of(v) == K_BYTES || kind_of(v) == K_BYTEARRAY) {
    size_t n;
    uint8_t* p = bytes_data(v, &n);
    if (n != 1) throwf(e_TypeError, "ord() expected a character, but string of length %zu found", n);
    return mk_small(p[0]);
  }
  throwf(e_TypeError, "ord() expected string of length 1, but %s found", type_name(v));
}
static V int_base_str(V v, int base, const char* prefix) {
  if (!int_is(v)) {
    V m = type_lookup(type_of(v), NAME(N_index));
    if (!m) throwf(e_TypeError, "'%s' object cannot be interpreted as an integer", type_name(v));
    v = scall1(m, v);
    if (!int_is(v)) throwf(e_TypeError, "__index__ returned non-int (type %s)", type_name(v));
  }
  if (kind_of(v) == K_BOOL) v = mk_small(v == TRUE_());
  std::string s = int_to_string(v, base);
  if (s[0] == '-') return mkstr("-" + std::string(prefix) + s.substr(1));
  return mkstr(prefix + s);
}
NAT(b_hex) { UNUSED; return int_base_str(argv[0], 16, "0x"); }
NAT(b_oct) { UNUSED; return int_base_str(argv[0], 8, "0o"); }
NAT(b_bin) { UNUSED; return int_base_str(argv[0], 2, "0b"); }
NAT(b_hash) {
  UNUSED;
  return int_from_i64(int64_t(hash_of(argv[0])));
}
NAT(b_id) { UNUSED; return int_from_u64(uint64_t(argv[0])); }
V mk_call_iter(V fn, V sentinel);
NAT(b_iter) {
  UNUSED;
  if (argc == 2) {
    if (!truth(b_callable(1, argv, 0))) throwf(e_TypeError, "iter(v, w): v must be callable");
    return mk_call_iter(argv[0], argv[1]);
  }
  return get_iter(argv[0]);
}
NAT(b_next) {
  UNUSED;
  V it = argv[0];
  uint8_t k = kind_of(it);
  if (k != K_ITER && k != K_GEN && !type_lookup(type_of(it), NAME(N_next)))
    throwf(e_TypeError, "'%s' object is not an iterator", type_name(it));
  if (k == K_GEN) {
    bool done;
    V r = gen_send(it, NONE(), &done);
    if (done) {
      if (argc > 1) return argv[1];
      return stop_with(r);
    }
    return r;
  }
  if (k != K_ITER) {
    V m = type_lookup(type_of(it), NAME(N_next));
    if (argc == 1) return scall1(m, it);
  }
  V r = iter_next(it);
  if (!r) {
    if (argc > 1) return argv[1];
    return soft_raise(make_exc(e_StopIteration, ST.empty_tuple));
  }
  return r;
}
static double round_half_even(double x) {
  double r = std::round(x);
  if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
  return r;
}
NAT(b_round) {
  kw_check(kw, {"number", "ndigits"}, "round", argc);
  V x = argc > 0 ? argv[0] : kw_get(kw, "number");
  if (!x) throwf(e_TypeError, "round() missing required argument 'number' (pos 1)");
  V nd = argc > 1 ? argv[1] : kw_get(kw, "ndigits");
  if (!nd) nd = NONE();
  if (int_is(x)) {
    if (kind_of(x) == K_BOOL) x = mk_small(x == TRUE_());
    if (nd == NONE()) return x;
    int64_t n = index_of(nd);
    if (n >= 0) return x;
    V p = binop(OP_POW, mk_small(10), int_from_i64(-n));
    V q = binop(OP_FLOORDIV, x, p);
    V r = binop(OP_SUB, x, binop(OP_MUL, q, p));
    V twice = binop(OP_MUL, r, mk_small(2));
    int c = int_cmp(twice, p);
    if (c > 0 || (c == 0 && int_is(binop(OP_MOD, q, mk_small(2))) && int_sign(binop(OP_MOD, q, mk_small(2))) != 0))
      q = binop(OP_ADD, q, mk_small(1));
    return binop(OP_MUL, q, p);
  }
  if (kind_of(x) == K_FLOAT) {
    double d = P<Float>(x)->d;
    if (nd == NONE()) {
      if (std::isnan(d)) throwf(e_ValueError, "cannot convert float NaN to integer");
      if (std::isinf(d)) throwf(e_OverflowError, "cannot convert float infinity to integer");
      return int_from_double(round_half_even(d));
    }
    int64_t n = index_of(nd);
    if (std::isnan(d) || std::isinf(d) || d == 0) return x;
    // past 323 digits every float is already that exact, before -308 every
    // float rounds to zero
    if (n > 323) return x;
    if (n < -308) return mkfloat(std::copysign(0.0, d));
    if (n >= 0) {
      if (std::fabs(d) >= 9007199254740992.0) return x;  // a whole number already
      // printf rounds half-even on the exact binary value, as Python does;
      // a number below 2**53 has 16 digits before the point at most
      char buf[400];
      snprintf(buf, sizeof buf, "%.*f", int(n), d);
      return mkfloat(strtod(buf, nullptr));
    }
    // to a multiple of 10**-n: the exact value d = M * 2**e rounded half-even
    // in whole numbers, then the nearest float to the result
    int e;
    double m = std::frexp(std::fabs(d), &e);
    V num = int_from_i64(int64_t(std::ldexp(m, 53)));
    e -= 53;
    V unit = binop(OP_POW, mk_small(10), int_from_i64(-n));
    V den = unit;
    if (e >= 0) num = binop(OP_LSHIFT, num, mk_small(e));
    else den = binop(OP_LSHIFT, den, mk_small(-e));
    V qr = int_divmod(num, den);
    V q = P<Tuple>(qr)->items[0];
    int c = int_cmp(binop(OP_MUL, P<Tuple>(qr)->items[1], mk_small(2)), den);
    if (c > 0 || (c == 0 && int_sign(binop(OP_AND, q, mk_small(1))) != 0)) q = binop(OP_ADD, q, mk_small(1));
    V res = binop(OP_MUL, q, unit);
    // from 2**1024 - 2**970 up the nearest float is past the largest
    V lim = binop(OP_SUB, binop(OP_LSHIFT, mk_small(1), mk_small(1024)), binop(OP_LSHIFT, mk_small(1), mk_small(970)));
    if (int_cmp(res, lim) >= 0) throwf(e_OverflowError, "rounded value too large to represent");
    double r = int_as_double(res);
    return mkfloat(std::copysign(r, d));
  }
  V m = type_lookup(type_of(x), NAME(N_round));
  if (m) return nd != NONE() ? scall2(m, x, nd) : scall1(m, x);
  throwf(e_TypeError, "type %s doesn't define __round__ method", type_name(x));
}
// A class's own method for a builtin: the forward one on the left operand,
// else the reflected one on the right; 0 when neither gives an answer.
static V own_binary(V a, V b, const char* fwd, const char* rev) {
  V notimpl = VP(&notimpl_obj);
  if (!type_of(a)->builtin)
    if (V m = type_lookup(type_of(a), intern(fwd))) {
      V r = scall2(m, a, b);
      if (r != notimpl) return r;
    }
  if (!type_of(b)->builtin && type_of(b) != type_of(a))
    if (V m = type_lookup(type_of(b), intern(rev))) {
      V r = scall2(m, b, a);
      if (r != notimpl) return r;
    }
  return 0;
}
NAT(b_divmod) {
  UNUSED;
  if (V r = own_binary(argv[0], argv[1], "__divmod__", "__rdivmod__")) return r;
  bool nums = int_is(argv[0]) || kind_of(argv[0]) == K_FLOAT;
  nums = nums && (int_is(argv[1]) || kind_of(argv[1]) == K_FLOAT);
  if (!nums)
    throwf(e_TypeError, "unsupported operand type(s) for divmod(): '%s' and '%s'", type_name(argv[0]), type_name(argv[1]));
  V a = argv[0], b = argv[1];
  bool fa = kind_of(a) == K_FLOAT, fb = kind_of(b) == K_FLOAT;
  if ((fa || fb) && (fa || int_is(a)) && (fb ? P<Float>(b)->d == 0 : int_is(b) && !truth(b)))
    throwf(e_ZeroDivisionError, "float divmod()");
  if (int_is(a) && int_is(b) && type_of(a)->builtin && type_of(b)->builtin) return int_divmod(a, b);
  return tuple_of({binop(OP_FLOORDIV, a, b), binop(OP_MOD, a, b)});
}
NAT(b_pow) {
  kw_check(kw, {"base", "exp", "mod"}, "pow", argc);
  V base = argc > 0 ? argv[0] : kw_get(kw, "base");
  V exp = argc > 1 ? argv[1] : kw_get(kw, "exp");
  V mod = argc > 2 ? argv[2] : kw_get(kw, "mod");
  if (!base || !exp)
    throwf(e_TypeError, "pow() missing required argument '%s' (pos %d)", base ? "exp" : "base", base ? 2 : 1);
  V args[3] = {base, exp, mod ? mod : NONE()};
  argc = 3;
  argv = args;
  if (argv[2] != NONE() && !type_of(argv[0])->builtin)
    if (V m = type_lookup(type_of(argv[0]), intern("__pow__"))) {
      V call_args[3] = {argv[0], argv[1], argv[2]};
      return call_special(m, 3, call_args, 0);
    }
  if (argc == 3 && argv[2] != NONE()) {
    if (!int_is(argv[0]) || !int_is(argv[1]) || !int_is(argv[2])) {
      auto num = [](V v) { return int_is(v) || kind_of(v) == K_FLOAT; };
      bool any_float = kind_of(argv[0]) == K_FLOAT || kind_of(argv[1]) == K_FLOAT || kind_of(argv[2]) == K_FLOAT;
      if (num(argv[0]) && num(argv[1]) && any_float)
        throwf(e_TypeError, "pow() 3rd argument not allowed unless all arguments are integers");
      throwf(e_TypeError, "unsupported operand type(s) for ** or pow(): '%s', '%s', '%s'", type_name(argv[0]),
             type_name(argv[1]), type_name(argv[2]));
    }
    return int_pow_mod(argv[0], argv[1], argv[2]);
  }
  return binop(OP_POW, argv[0], argv[1]);
}
NAT(b_input) {
  UNUSED;
  if (argc > 0) {
    std::string p = str_s(argv[0]);
    write_out(p.data(), p.size());
  }
  fflush(stdout);
  std::string line;
  int c;
  bool any = false;
  while ((c = fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += char(c);
  }
  if (!any) throwf(e_EOFError, "EOF when reading a line");
  return mkstr(line);
}
NAT(b_globals) { UNUSED; return S.frame ? S.frame->globals : main_globals(); }
NAT(b_locals) {
  UNUSED;
  Frame* f = S.frame;
  if (!f) return NONE();
  if (f->locals) return f->locals;
  if (f->code->flags & CO_MODULE) return f->globals;
  V d = mkdict();
  Code* c = f->code;
  Tuple* vn = P<Tuple>(c->varnames);
  for (uint32_t i = 0; i < vn->len; i++)
    if (f->slots[i]) dict_store(d, vn->items[i], read_binding(&f->slots[i]));
  Tuple* cn = P<Tuple>(c->cellnames);
  for (uint32_t i = 0; i < cn->len; i++) {
    V cell = f->slots[c->nlocals + i];
    if (cell && P<Cell>(cell)->v) dict_store(d, cn->items[i], P<Cell>(cell)->v);
  }
  return d;
}
NAT(b_vars) {
  if (argc == 0) return b_locals(argc, argv, kw);
  V d = getattr_opt(argv[0], NAME(N_dict));
  if (!d) throwf(e_TypeError, "vars() argument must have __dict__ attribute");
  return d;
}
static bool name_is_str(V k, const char* s) { return kind_of(k) == K_STR && sv(k) == s; }

// The attributes a built-in type's objects have that its dict does not
// hold (the kit serves them itself), for dir() to list.
static const char* const* served_names(Type* t) {
  static const char* const object_[] = {"__class__", "__doc__", nullptr};
  static const char* const number[] = {"real", "imag", "numerator", "denominator", nullptr};
  static const char* const float_[] = {"real", "imag", nullptr};
  static const char* const func[] = {"__name__", "__qualname__", "__module__", "__defaults__", "__kwdefaults__",
                                     "__code__", "__globals__", "__closure__", "__dict__", nullptr};
  static const char* const method[] = {"__func__", "__self__", nullptr};
  static const char* const native[] = {"__name__", "__qualname__", "__module__", "__self__", nullptr};
  static const char* const exc[] = {"args", "__cause__", "__context__", "__traceback__", "__suppress_context__",
                                    "__dict__", nullptr};
  static const char* const bounds[] = {"start", "stop", "step", nullptr};
  static const char* const prop[] = {"fget", "fset", "fdel", nullptr};
  static const char* const gen[] = {"__name__", "__qualname__", "gi_running", "gi_suspended", nullptr};
  static const char* const type_[] = {"__name__", "__qualname__", "__module__", "__bases__", "__base__", "__mro__",
                                      "__dict__", nullptr};
  if (t == &t_object) return object_;
  if (t == &t_int) return number;
  if (t == &t_float) return float_;
  if (t == &t_func) return func;
  if (t == &t_bound) return method;
  if (t == &t_native) return native;
  if (t == e_BaseException) return exc;
  if (t == &t_range || t == &t_slice) return bounds;
  if (t == &t_property) return prop;
  if (t == &t_gen) return gen;
  if (t == &t_type) return type_;
  return nullptr;
}

// dir(): the names of the object's namespace and of its class and bases
// (for a class, those of the class and its bases), with the attributes the
// kit serves without a dict entry; sorted.
NAT(b_dir) {
  UNUSED;
  V names = mkset();
  if (argc == 0) {
    V l = b_locals(0, argv, 0);
    uint32_t pos = 0;
    V k;
    while (dict_next(l, &pos, &k, nullptr)) set_add(names, k);
  } else {
    V o = argv[0];
    uint32_t pos = 0;
    V k;
    if (kind_of(o) == K_MODULE) {
      V ns = module_namespace(o);
      while (dict_next(ns, &pos, &k, nullptr)) set_add(names, k);
    } else {
      bool is_type = kind_of(o) == K_TYPE;
      if (!is_type) {
        V d = getattr_opt(o, NAME(N_dict));
        if (d && kind_of(d) == K_DICT)
          while (dict_next(d, &pos, &k, nullptr)) set_add(names, k);
      }
      Type* t = is_type ? P<Type>(o) : type_of(o);
      Tuple* m = P<Tuple>(t->mro);
      for (uint32_t i = 0; i < m->len; i++) {
        Type* b = P<Type>(m->items[i]);
        pos = 0;
        V v;
        while (dict_next(b->dict, &pos, &k, &v))
          if (!b->builtin && name_is_str(k, "__qualname__")) continue;  // the class's own, not its objects'
          else set_add(names, k);
        if (!b->builtin) {
          // what every class of the program's has (its instances see it too)
          for (const char* n : {"__dict__", "__module__", "__doc__"}) set_add(names, intern(n));
          continue;
        }
        const char* const* served = served_names(b);
        for (; served && *served; served++) {
          V n = intern(*served);
          // an object lists those it has (a class, what its objects have)
          if (is_type || getattr_opt(o, n)) set_add(names, n);
        }
      }
    }
  }
  V l = mklist(0);
  list_extend_v(l, names);
  list_sort_impl(l, 0, false);
  return l;
}
NAT(b_format) {
  UNUSED;
  if (argc > 1 && kind_of(argv[1]) != K_STR)
    throwf(e_TypeError, "format() argument 2 must be str, not %s", argv[1] == NONE() ? "None" : type_name(argv[1]));
  return format_value(argv[0], argc > 1 ? argv[1] : ST.empty_str);
}
// Source text for exec(), eval() or compile(): a str or bytes-like object.
static void source_check(V src, const char* fn, const char* other) {
  uint8_t k = kind_of(src);
  if (k != K_STR && k != K_BYTES && k != K_BYTEARRAY && k != K_MEMVIEW)
    throwf(e_TypeError, "%s() arg 1 must be a string, bytes or %s object", fn, other);
}

static V exec_eval(int argc, V* argv, int mode) {
  V src = argv[0];
  V g = argc > 1 && argv[1] != NONE() ? argv[1] : (S.frame ? S.frame->globals : main_globals());
  V l = argc > 2 && argv[2] != NONE() ? argv[2] : (argc > 1 && argv[1] != NONE() ? g : 0);
  if (!l && S.frame) {
    l = S.frame->locals ? S.frame->locals : ((S.frame->code->flags & CO_MODULE) ? g : 0);
    if (!l) {
      V a[1];
      l = b_locals(0, a, 0);
    }
  }
  if (kind_of(g) != K_DICT) throwf(e_TypeError, "globals must be a dict");
  // the name lookups of the code run read the locals as a dict
  if (l && kind_of(l) != K_DICT) throwf(e_TypeError, "locals must be a dict");
  if (!is_static(g) && !dict_lookup_str(g, intern("__builtins__")))
    dict_store(g, intern("__builtins__"), ST.builtins_module);
  V code;
  if (kind_of(src) == K_CODE) {
    code = src;
    // its cells would be missing: only a function carries them
    if (P<Code>(code)->nfree)
      throwf(e_TypeError, "code object passed to %s() may not contain free variables", mode == 2 ? "eval" : "exec");
  } else {
    source_check(src, mode == 2 ? "eval" : "exec", "code");
    size_t n;
    uint8_t* p = bytes_data(src, &n);
    std::string text(reinterpret_cast<char*>(p), n);
    if (mode == 2) {
      size_t a = 0;
      while (a < text.size() && (text[a] == ' ' || text[a] == '\t')) a++;
      text = text.substr(a);
    }
    code = compile_source(text.data(), text.size(), "<string>", mode);
  }
  V r = run_code(P<Code>(code), g, l == g ? 0 : l);
  return mode == 2 ? r : NONE();
}
NAT(b_exec) { UNUSED; return exec_eval(argc, argv, 0); }
NAT(b_eval) { UNUSED; return exec_eval(argc, argv, 2); }
NAT(b_compile) {
  UNUSED;
  kw_check(kw, {"source", "filename", "mode", "flags", "dont_inherit", "optimize"}, "compile", argc);
  std::string mode = sv(argv[2]);
  int m = mode == "exec" ? 0 : mode == "single" ? 1 : mode == "eval" ? 2 : -1;
  if (m < 0) throwf(e_ValueError, "compile() mode must be 'exec', 'eval' or 'single'");
  source_check(argv[0], "compile", "AST");
  size_t n;
  uint8_t* p = bytes_data(argv[0], &n);
  std::string fn = sv(argv[1]);
  return compile_source(reinterpret_cast<char*>(p), n, fn.c_str(), m);
}
V import_name(V name, V fromlist, int level, V globals);
NAT(b_import) {
  V g = argc > 1 ? argv[1] : kw_get(kw, "globals");
  V fl = argc > 3 ? argv[3] : kw_get(kw, "fromlist");
  V lv = argc > 4 ? argv[4] : kw_get(kw, "level");
  return import_name(argv[0], fl ? fl : NONE(), lv ? int(index_of(lv)) : 0,
                     g && g != NONE() ? g : (S.frame ? S.frame->globals : main_globals()));
}

// ---- constructors of built-in types --------------------------------------------------------
static V new_for(Type* t, Type* base) { return t == base ? 0 : instance_alloc(t); }

static V int_value(int argc, V* argv, V kw);
// The first n characters of UTF-8 text: python3 cuts a quoted value in a
// message there.
static std::string first_chars(const std::string& s, size_t n) {
  size_t i = 0;
  for (size_t c = 0; i < s.size() && c < n; c++) {
    i++;
    while (i < s.size() && ((unsigned char)s[i] & 0xC0) == 0x80) i++;
  }
  return s.substr(0, i);
}

NAT(int_new) {
  Type* t = P<Type>(argv[0]);
  if (t != &t_int) {
    argv[0] = VP(&t_int);
    V v = int_value(argc, argv, kw);
    argv[0] = VP(t);
    if (!v) return 0;  // raised softly
    return int_sub_new(t, v);
  }
  return int_value(argc, argv, kw);
}
static V int_value(int argc, V* argv, V kw) {
  kw_check(kw, {nullptr, "base"}, "int", argc - 1);
  V base = argc > 2 ? argv[2] : kw_get(kw, "base");
  if (argc == 1) return mk_small(0);
  V x = argv[1];
  if (!base) {
    if (int_is(x)) {
      if (kind_of(x) == K_BOOL) return mk_small(x == TRUE_());
      if (type_of(x) != &t_int) return int_binop(OP_ADD, x, mk_small(0));  // a plain int
      return x;
    }
    if (kind_of(x) == K_FLOAT) return int_from_double(P<Float>(x)->d);
    if (kind_of(x) == K_STR) {
      // the common text: a sign and up to 18 decimal digits, nothing else
      Str* s = P<Str>(x);
      size_t i = s->len && (s->data[0] == '-' || s->data[0] == '+') ? 1 : 0;
      if (s->len > i && s->len - i <= 18) {
        int64_t v = 0;
        size_t j = i;
        for (; j < s->len && unsigned(s->data[j] - '0') < 10u; j++) v = v * 10 + (s->data[j] - '0');
        if (j == s->len) return mk_small(s->data[0] == '-' ? -v : v);
      }
    }
  }
  // a memoryview is read as the bytes it shows (with no base: python3 takes a base with text alone)
  if (kind_of(x) == K_MEMVIEW && !base) {
    size_t n;
    uint8_t* p = bytes_data(x, &n);
    x = mkbytes(p, n);
  }
  if (kind_of(x) == K_STR || kind_of(x) == K_BYTES || kind_of(x) == K_BYTEARRAY) {
    int64_t wide = base ? (int_is(base) && !int_fits_i64(base) ? -1 : index_of(base)) : 10;
    if (wide != 0 && (wide < 2 || wide > 36)) throwf(e_ValueError, "int() base must be >= 2 and <= 36, or 0");
    int b = int(wide);
    size_t n;
    uint8_t* p = bytes_data(x, &n);
    std::string s(reinterpret_cast<char*>(p), n);
    if (kind_of(x) == K_STR && !(P<Str>(x)->flags & 1)) s = digits_to_ascii(s.data(), s.size());
    size_t a, e;
    space_bounds(s.data(), s.size(), kind_of(x) == K_STR, &a, &e);
    std::string body = s.substr(a, e - a);
    bool neg = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
      neg = body[0] == '-';
      body = body.substr(1);
    }
    int bb = b;
    if (body.size() > 1 && body[0] == '0' && strchr("xXoObB", body[1])) {
      int pb = (body[1] == 'x' || body[1] == 'X') ? 16 : (body[1] == 'o' || body[1] == 'O') ? 8 : 2;
      if (b == 0 || b == pb) {
        bb = pb;
        body = body.substr(2);
        if (!body.empty() && body[0] == '_') body = body.substr(1);
      }
    } else if (b == 0) {
      bb = 10;
      if (body.size() > 1 && body[0] == '0') {
        for (char c : body) if (c != '0' && c != '_') bb = -1;
      }
    }
    V r = bb > 0 ? int_parse(body.data(), body.size(), bb) : 0;
    if (!r)
      return soft_raisef(e_ValueError, "invalid literal for int() with base %d: %s", b,
             first_chars(repr_s(kind_of(x) == K_BYTEARRAY ? mkbytes(p, n) : x), 200).c_str());
    return neg ? int_neg(r) : r;
  }
  if (base) throwf(e_TypeError, "int() can't convert non-string with explicit base");
  static const int conv[] = {N_int, N_index, N_trunc};
  for (int n : conv) {
    V m = type_lookup(type_of(x), NAME(n));
    if (!m) continue;
    V r = scall1(m, x);
    if (!int_is(r)) throwf(e_TypeError, "__%s__ returned non-int (type %s)", n == N_int ? "int" : n == N_index ? "index" : "trunc", type_name(r));
    return r;
  }
  throwf(e_TypeError, "int() argument must be a string, a bytes-like object or a real number, not '%s'", type_name(x));
}
NAT(bool_new) { UNUSED; return BOOL(argc > 1 && truth(argv[1])); }
static V float_value(int argc, V* argv);
NAT(float_new) {
  UNUSED;
  Type* t = P<Type>(argv[0]);
  V r = float_value(argc, argv);
  if (t == &t_float) return r;
  // an instance of a float subclass keeps its __dict__ after the value
  Float* f = static_cast<Float*>(gc_alloc(sizeof(Float) + sizeof(V), K_FLOAT, t));
  f->d = P<Float>(r)->d;
  return VP(f);
}
static V float_value(int argc, V* argv) {
  if (argc == 1) return mkfloat(0);
  V x = argv[1];
  if (kind_of(x) == K_FLOAT) return type_of(x) == &t_float ? x : mkfloat(P<Float>(x)->d);
  if (int_is(x)) return mkfloat(int_as_double(x));
  if (type_of(x) == &t_str && P<Str>(x)->len < 40 && P<Str>(x)->len > 0) {
    // digits, a point, signs and an exponent only, as data files hold
    // numbers: strtod reads them as they stand (anything else, or a text
    // strtod does not take to its end, goes the long way below)
    Str* so = P<Str>(x);
    bool plain = true;
    for (uint32_t i = 0; i < so->len && plain; i++) {
      char c = so->data[i];
      plain = unsigned(c - '0') < 10u || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    }
    if (plain) {
      char* end = nullptr;
      double d = strtod(so->data, &end);
      if (end == so->data + so->len) return mkfloat(d);
    }
  }
  uint8_t xk = kind_of(x);
  if (xk == K_STR || xk == K_BYTES || xk == K_BYTEARRAY || xk == K_MEMVIEW) {
    // an underscore only between two digits
    std::string s, raw;
    if (xk == K_STR || xk == K_BYTES) {
      raw = sv(x);
    } else {  // any bytes-like object is read as its bytes
      size_t n;
      uint8_t* p = bytes_data(x, &n);
      raw.assign(reinterpret_cast<char*>(p), n);
    }
    if (kind_of(x) == K_STR && !(P<Str>(x)->flags & 1)) raw = digits_to_ascii(raw.data(), raw.size());
    for (size_t i = 0; i < raw.size(); i++) {
      if (raw[i] != '_') {
        s += raw[i];
        continue;
      }
      if (i == 0 || i + 1 >= raw.size() || !isdigit((unsigned char)raw[i - 1]) || !isdigit((unsigned char)raw[i + 1]))
        throwf(e_ValueError, "could not convert string to float: %s", repr_s(x).c_str());
    }
    size_t a, e;
    space_bounds(s.data(), s.size(), kind_of(x) == K_STR, &a, &e);
    std::string b = s.substr(a, e - a);
    std::string low;
    for (char c : b) low += char(tolower(c));
    if (low == "nan" || low == "+nan") return mkfloat(NAN);
    if (low == "-nan") return mkfloat(std::copysign(NAN, -1.0));  // its sign shows in copysign()
    if (low == "inf" || low == "+inf" || low == "infinity" || low == "+infinity") return mkfloat(INFINITY);
    if (low == "-inf" || low == "-infinity") return mkfloat(-INFINITY);
    char* end = nullptr;
    double d = strtod(b.c_str(), &end);
    bool ok = !b.empty() && end && *end == 0 && low.find('x') == std::string::npos &&
              low.find("n") == std::string::npos;
    if (!ok) throwf(e_ValueError, "could not convert string to float: %s", repr_s(x).c_str());
    return mkfloat(d);
  }
  if (!type_of(x)->builtin && (type_lookup(type_of(x), NAME(N_float)) || type_lookup(type_of(x), NAME(N_index))))
    return mkfloat(num_as_double(x));
  throwf(e_TypeError, "float() argument must be a string or a real number, not '%s'", type_name(x));
}
// ---- codecs ---------------------------------------------------------------------------------
// The encodings the kit knows, by the names python3 takes for them.
enum Codec { C_UTF8, C_ASCII, C_LATIN1 };
static const char* const codec_names[] = {"utf-8", "ascii", "latin-1"};
static Codec codec_of(V enc) {
  if (!enc) return C_UTF8;
  if (kind_of(enc) != K_STR) throwf(e_TypeError, "argument 'encoding' must be str, not %s", type_name(enc));
  std::string e = sv(enc);
  for (auto& c : e) c = c == '_' || c == ' ' ? '-' : char(tolower((unsigned char)c));
  if (e == "utf-8" || e == "utf8" || e == "u8") return C_UTF8;
  if (e == "ascii" || e == "us-ascii" || e == "646") return C_ASCII;
  if (e == "latin-1" || e == "latin1" || e == "iso-8859-1" || e == "iso8859-1" || e == "l1" || e == "8859" ||
      e == "cp819")
    return C_LATIN1;
  throwf(e_LookupError, "unknown encoding: %s", sv(enc).c_str());
}
// What a codec does with what it cannot convert.
enum Handler { H_STRICT, H_IGNORE, H_REPLACE, H_BACKSLASH, H_XMLREF, H_SURROGATEESCAPE, H_SURROGATEPASS, H_UNKNOWN };
static Handler handler_of(V errors) {
  if (!errors) return H_STRICT;
  if (kind_of(errors) != K_STR) throwf(e_TypeError, "argument 'errors' must be str, not %s", type_name(errors));
  std::string e = sv(errors);
  static const char* const names[] = {"strict", "ignore", "replace", "backslashreplace", "xmlcharrefreplace",
                                      "surrogateescape", "surrogatepass"};
  for (int i = 0; i < 7; i++)
    if (e == names[i]) return Handler(i);
  return H_UNKNOWN;  // refused only when there is something to handle, as python3 does
}
// The encoding and errors a call was given, refused as its arguments are
// read when they are no str (who names the call).
void codec_args(V enc, V errors, const char* who) {
  const char* what[] = {"encoding", "errors"};
  V given[] = {enc, errors};
  for (int i = 0; i < 2; i++)
    if (given[i] && kind_of(given[i]) != K_STR)
      throwf(e_TypeError, "%s() argument '%s' must be str, not %s", who, what[i],
             given[i] == NONE() ? "None" : type_name(given[i]));
}
[[noreturn]] static void unknown_handler(V errors) {
  throwf(e_LookupError, "unknown error handler name '%s'", sv(errors).c_str());
}

// A decoder's failure on bytes [start, end) of b.
[[noreturn]] static void decode_error(Codec c, V b, const uint8_t* p, size_t n, size_t start, size_t end,
                                      const char* reason) {
  V obj = kind_of(b) == K_BYTES ? b : mkbytes(p, n);
  throw_exc(make_exc(e_UnicodeDecodeError, tuple_of({mkstr(codec_names[c]), obj, int_from_i64(int64_t(start)),
                                                     int_from_i64(int64_t(end)), mkstr(reason)})));
}
// How far a UTF-8 sequence starting at i is valid: its length when whole,
// else -(the bytes that make its invalid start) with why in *reason.
static long utf8_sequence(const uint8_t* p, size_t n, size_t i, const char** reason) {
  uint8_t c = p[i];
  if (c < 0x80) return 1;
  int len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (!len) {
    *reason = "invalid start byte";
    return -1;
  }
  // the second byte's range rules out overlong forms, surrogates and what lies past U+10FFFF
  uint8_t lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  uint8_t hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  for (int k = 1; k < len; k++) {
    if (i + k >= n) {
      *reason = "unexpected end of data";
      return -long(n - i);
    }
    uint8_t b = p[i + k];
    if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) {
      *reason = "invalid continuation byte";
      return -k;
    }
  }
  return len;
}
static std::string decode_bytes(V b, V enc, V errors) {
  size_t n;
  uint8_t* p = bytes_data(b, &n);
  Codec c = codec_of(enc);
  Handler h = handler_of(errors);
  std::string out;
  out.reserve(n);
  // what reads cleanly is copied in one piece: ASCII eight bytes at a time
  size_t i = 0;
  if (c != C_LATIN1) {
    while (i < n) {
      if (i + 8 <= n) {
        uint64_t w;
        memcpy(&w, p + i, 8);
        if (!(w & 0x8080808080808080ull)) {
          i += 8;
          continue;
        }
      }
      if (p[i] < 0x80) {
        i++;
        continue;
      }
      const char* why;
      long len = c == C_ASCII ? -1 : utf8_sequence(p, n, i, &why);
      if (len <= 0) break;
      i += size_t(len);
    }
    out.assign(reinterpret_cast<char*>(p), i);
  }
  while (i < n) {
    size_t bad = 0;
    const char* reason = "ordinal not in range(128)";
    if (c == C_LATIN1) {
      utf8_put(out, p[i++]);
      continue;
    }
    if (c == C_ASCII) {
      if (p[i] < 0x80) {
        out += char(p[i++]);
        continue;
      }
      bad = 1;
    } else {
      long len = utf8_sequence(p, n, i, &reason);
      // surrogatepass takes a whole encoded surrogate where strict decoding fails
      if (len < 0 && h == H_SURROGATEPASS && p[i] == 0xED && i + 2 < n && p[i + 1] >= 0xA0 && p[i + 1] <= 0xBF &&
          (p[i + 2] & 0xC0) == 0x80)
        len = 3;
      if (len > 0) {
        out.append(reinterpret_cast<char*>(p + i), size_t(len));
        i += size_t(len);
        continue;
      }
      bad = size_t(-len);
    }
    switch (h) {
      case H_IGNORE: break;
      case H_REPLACE: out += "\xef\xbf\xbd"; break;
      case H_BACKSLASH:
        for (size_t k = i; k < i + bad; k++) {
          char x[8];
          snprintf(x, sizeof x, "\\x%02x", p[k]);
          out += x;
        }
        break;
      case H_SURROGATEESCAPE:
        for (size_t k = i; k < i + bad; k++) utf8_put(out, 0xDC00 + p[k]);
        break;
      case H_UNKNOWN: unknown_handler(errors);
      default: decode_error(c, b, p, n, i, i + bad, reason);
    }
    i += bad;
  }
  return out;
}

// A text's characters from i on (byte offsets) up to the first one the
// codec can encode: the end of that run.
static bool encodable(Codec c, uint32_t cp, bool pass_surrogates) {
  if (c == C_ASCII) return cp < 0x80;
  if (c == C_LATIN1) return cp < 0x100;
  return cp < 0xD800 || cp > 0xDFFF || pass_surrogates;
}
// Text in the given encoding. A str's own bytes are its UTF-8, so UTF-8
// without a lone surrogate is those bytes.
std::string encode_str(V s, V enc, V errors) {
  Str* st = P<Str>(s);
  Codec c = codec_of(enc);
  if (c == C_UTF8 && !memchr(st->data, 0xED, st->len)) return std::string(st->data, st->len);
  Handler h = handler_of(errors);
  std::string out;
  out.reserve(st->len);
  int64_t ci = 0;
  for (size_t i = 0; i < st->len;) {
    size_t used;
    uint32_t cp = utf8_get(st->data + i, st->len - i, &used);
    if (encodable(c, cp, h == H_SURROGATEPASS)) {
      if (c == C_UTF8) out.append(st->data + i, used);
      else out += char(cp);
      i += used;
      ci++;
      continue;
    }
    // the run of characters that cannot be encoded, handled as one
    std::vector<uint32_t> run;
    int64_t first = ci;
    while (i < st->len) {
      uint32_t x = utf8_get(st->data + i, st->len - i, &used);
      if (encodable(c, x, h == H_SURROGATEPASS)) break;
      run.push_back(x);
      i += used;
      ci++;
    }
    bool fail = h == H_STRICT || h == H_SURROGATEPASS;
    if (h == H_UNKNOWN) unknown_handler(errors);
    if (h == H_SURROGATEESCAPE)
      // the run's escaped bytes go back as they were, up to one that is no escaped byte
      for (size_t j = 0; j < run.size() && !fail; j++)
        if (run[j] < 0xDC80 || run[j] > 0xDCFF) fail = true, first += int64_t(j);
    if (fail) {
      const char* reason = c == C_UTF8 ? "surrogates not allowed" : c == C_ASCII ? "ordinal not in range(128)"
                                                                                 : "ordinal not in range(256)";
      throw_exc(make_exc(e_UnicodeEncodeError, tuple_of({mkstr(codec_names[c]), s, int_from_i64(first),
                                                          int_from_i64(ci), mkstr(reason)})));
    }
    for (uint32_t x : run) {
      char buf[16];
      switch (h) {
        case H_REPLACE: out += '?'; break;
        case H_BACKSLASH:
          snprintf(buf, sizeof buf, x < 0x100 ? "\\x%02x" : x < 0x10000 ? "\\u%04x" : "\\U%08x", x);
          out += buf;
          break;
        case H_XMLREF:
          snprintf(buf, sizeof buf, "&#%u;", x);
          out += buf;
          break;
        case H_SURROGATEESCAPE: out += char(x - 0xDC00); break;
        default: break;  // ignore
      }
    }
  }
  return out;
}
NAT(str_new) {
  kw_check(kw, {"object", "encoding", "errors"}, "str", argc - 1);
  if (argc == 1 && kw_get(kw, "object")) return first_by_name(str_new, argv, kw, "object");
  V enc = argc > 2 ? argv[2] : kw_get(kw, "encoding");
  V err = argc > 3 ? argv[3] : kw_get(kw, "errors");
  Type* t = P<Type>(argv[0]);
  V r;
  if (argc == 1) r = ST.empty_str;
  else if (enc || err) {
    codec_args(enc, err, "str");
    if (kind_of(argv[1]) == K_STR) throwf(e_TypeError, "decoding str is not supported");
    if (!buffer_format(argv[1]))
      throwf(e_TypeError, "decoding to str: need a bytes-like object, %s found", type_name(argv[1]));
    r = mkstr(decode_bytes(argv[1], enc, err));
  }
  else r = str_of(argv[1]);
  if (t != &t_str) {
    if (type_of(r) != &t_str) r = mkstr(sv(r));
    r = str_sub_new(t, r);
  }
  return r;
}
static std::string bytes_from_any(V x, V enc, V err, const char* who) {
  codec_args(enc, err, who);
  if (kind_of(x) == K_STR) {
    if (!enc) throwf(e_TypeError, "string argument without an encoding");
    return encode_str(x, enc, err);
  }
  // only text is encoded
  if (enc) throwf(e_TypeError, "encoding without a string argument");
  if (err) throwf(e_TypeError, "errors without a string argument");
  if (int_is(x)) {
    int64_t n = index_of(x);
    if (n < 0) throwf(e_ValueError, "negative count");
    if (!strcmp(who, "bytes") && n > INT64_MAX - int64_t(sizeof(Str))) throwf(e_OverflowError, "byte string is too large");
    return std::string(size_room(size_t(n)), '\0');
  }
  if (kind_of(x) == K_BYTES || kind_of(x) == K_BYTEARRAY || kind_of(x) == K_MEMVIEW) {
    size_t n;
    uint8_t* p = bytes_data(x, &n);
    return std::string(reinterpret_cast<char*>(p), n);
  }
  V it;
  try {
    it = get_iter(x);
  } catch (PyError&) {
    throwf(e_TypeError, "cannot convert '%s' object to %s", type_name(x), who);
  }
  std::string out;
  for (V v; (v = iter_next(it));) {
    int b = byte_of(v, strcmp(who, "bytes") ? "byte" : "bytes");
    size_room(out.size() + 1);  // an endless iterator ends here, not in the host's memory
    out += char(b);
  }
  return out;
}
NAT(bytes_new) {
  kw_check(kw, {"source", "encoding", "errors"}, "bytes", argc - 1);
  if (argc == 1 && kw_get(kw, "source")) return first_by_name(bytes_new, argv, kw, "source");
  V enc = argc > 2 ? argv[2] : kw_get(kw, "encoding");
  V err = argc > 3 ? argv[3] : kw_get(kw, "errors");
  Type* t = P<Type>(argv[0]);
  V r;
  V own = argc == 2 && !type_of(argv[1])->builtin ? type_lookup(type_of(argv[1]), intern("__bytes__")) : 0;
  if ((argc == 1 || own) && (enc || err)) bytes_from_any(mk_small(0), enc, err, "bytes");  // refused: no text
  if (argc == 1) {
    r = mkbytes("", 0);
  } else if (own) {
    r = scall1(own, argv[1]);
    if (kind_of(r) != K_BYTES) throwf(e_TypeError, "__bytes__ returned non-bytes (type %s)", type_name(r));
  } else {
    std::string s = bytes_from_any(argv[1], enc, err, "bytes");
    r = mkbytes(s.data(), s.size());
  }
  return t == &t_bytes ? r : str_sub_new(t, r);
}
// bytearray() is made empty and filled by __init__, so a subclass's own
// __init__ may take other arguments.
NAT(bytearray_new) {
  UNUSED;
  V r = bytearray_from("", 0);
  O(r)->type = P<Type>(argv[0]);
  return r;
}
NAT(bytearray_init) {
  kw_check(kw, {"source", "encoding", "errors"}, "bytearray", argc - 1);
  if (argc == 1 && kw_get(kw, "source")) return first_by_name(bytearray_init, argv, kw, "source");
  V enc = argc > 2 ? argv[2] : kw_get(kw, "encoding");
  V err = argc > 3 ? argv[3] : kw_get(kw, "errors");
  if (argc > 4) throwf(e_TypeError, "bytearray() takes at most 3 arguments (%d given)", argc - 1);
  std::string s = argc > 1 || enc || err ? bytes_from_any(argc > 1 ? argv[1] : mk_small(0), enc, err, "bytearray")
                                          : std::string();
  P<ByteArray>(argv[0])->len = 0;
  bytearray_append(argv[0], reinterpret_cast<const uint8_t*>(s.data()), s.size());
  return NONE();
}
// ---- memoryview ------------------------------------------------------------------------
// A view's items are of the format kept in its aux: 'B' bytes unless it
// views an array, whose typecode it takes (native sizes, little-endian).
static char mv_format(V mv) { return O(mv)->aux ? char(O(mv)->aux) : 'B'; }
void memview_released() { throwf(e_ValueError, "operation forbidden on released memoryview object"); }
static MemView* mv_live(V mv) {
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

static void memview_setitem(V o, V k, V v) {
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

NAT(memview_new) {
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
NAT(mv_itemsize_p) {
  UNUSED;
  mv_live(argv[0]);
  return mk_small(mv_itemsize(mv_format(argv[0])));
}
NAT(mv_format_p) {
  UNUSED;
  mv_live(argv[0]);
  char f = mv_format(argv[0]);
  return mkstr(&f, 1);
}
NAT(mv_nbytes_p) { UNUSED; return int_from_i64(mv_live(argv[0])->len); }
NAT(mv_readonly_p) { UNUSED; return BOOL(mv_live(argv[0])->ro); }
NAT(list_new) {
  UNUSED;
  Type* t = P<Type>(argv[0]);
  V r = new_for(t, &t_list);
  return r ? r : mklist(0);
}
NAT(list_init) {
  UNUSED;
  if (argc > 2) throwf(e_TypeError, "list expected at most 1 argument, got %d", argc - 1);
  if (kw) throwf(e_TypeError, "list() takes no keyword arguments");
  V l = argv[0];
  List* lst = P<List>(l);
  for (uint32_t i = 0; i < lst->len; i++) lst->items[i] = 0;
  lst->len = 0;
  if (argc > 1) list_extend_v(l, argv[1]);
  return NONE();
}
NAT(tuple_new) {
  UNUSED;
  Type* t = P<Type>(argv[0]);
  if (argc == 1 && t == &t_tuple) return ST.empty_tuple;
  V x = argc > 1 ? argv[1] : ST.empty_tuple;
  if (kind_of(x) == K_TUPLE && t == &t_tuple && type_of(x) == &t_tuple) return x;
  V l = mklist(0);
  list_extend_v(l, x);
  uint32_t n = P<List>(l)->len;
  if (t == &t_tuple) {
    V r = mktuple(n);
    for (uint32_t i = 0; i < n; i++) P<Tuple>(r)->items[i] = P<List>(l)->items[i];
    return r;
  }
  // a subclass instance: one more slot after the items holds its __dict__
  Tuple* r = static_cast<Tuple*>(gc_alloc(sizeof(Tuple) + (n + 1) * sizeof(V), K_TUPLE, t));
  r->len = n;
  for (uint32_t i = 0; i < n; i++) r->items[i] = P<List>(l)->items[i];
  return VP(r);
}
void dict_merge(V dv, V src);  // objects.cpp
void dict_presize(V dv, uint32_t n);
static void dict_update_from(V d, V src, V kw) {
  if (src) {
    if (kind_of(src) == K_DICT) {
      dict_merge(d, src);
    } else if (getattr_opt(src, intern("keys"))) {
      V keys = call_method_n(src, intern("keys"), 0, nullptr);
      V it = get_iter(keys);
      for (V k; (k = iter_next(it));) dict_store(d, k, getitem(src, k));
    } else {
      V it = get_iter(src);
      int64_t idx = 0;
      for (V item; (item = iter_next(it)); idx++) {
        if (type_of(item) == &t_tuple && P<Tuple>(item)->len == 2) {  // pairs, as zip and items() give
          dict_store(d, P<Tuple>(item)->items[0], P<Tuple>(item)->items[1]);
          continue;
        }
        V i2;
        try {
          i2 = get_iter(item);
        } catch (PyError& e) {
          if (!isinstance(e.exc, e_TypeError)) throw;
          throwf(e_TypeError, "cannot convert dictionary update sequence element #%lld to a sequence", (long long)idx);
        }
        V k = iter_next(i2);
        V v = k ? iter_next(i2) : 0;
        if (!k || !v || iter_next(i2))
          throwf(e_ValueError, "dictionary update sequence element #%lld has length %lld; 2 is required",
                 (long long)idx, (long long)len_of(item));
        dict_store(d, k, v);
      }
    }
  }
  if (kw) {
    uint32_t pos = 0;
    V k, v;
    while (dict_next(kw, &pos, &k, &v)) dict_store(d, k, v);
  }
}
NAT(dict_new) {
  UNUSED;
  Type* t = P<Type>(argv[0]);
  V r = new_for(t, &t_dict);
  return r ? r : mkdict();
}
NAT(dict_init) {
  if (argc > 2) throwf(e_TypeError, "dict expected at most 1 argument, got %d", argc - 1);
  dict_update_from(argv[0], argc > 1 ? argv[1] : 0, kw);
  return NONE();
}
NAT(set_new) {
  UNUSED;
  Type* t = P<Type>(argv[0]);
  bool frozen = issubtype(t, &t_frozenset);
  V r = t == &t_frozenset || t == &t_set ? mkset(frozen) : instance_alloc(t);
  if (frozen) {
    // a frozenset is filled here, having no __init__
    if (kw && t == &t_frozenset) throwf(e_TypeError, "frozenset() takes no keyword arguments");
    if (argc > 2 || kw) throwf(e_TypeError, "%s expected at most 1 argument, got %d", type_name_s(t).c_str(), argc - 1);
    O(r)->aux = 1;
  }
  if (frozen && argc > 1) {
    V it = get_iter(argv[1]);
    for (V x; (x = iter_next(it));) set_add(r, x);
  }
  return r;
}
NAT(set_init) {
  UNUSED;
  if (P<Dict>(argv[0])->aux) return NONE();
  if (argc > 2) throwf(e_TypeError, "set expected at most 1 argument, got %d", argc - 1);
  if (kw) throwf(e_TypeError, "set() takes no keyword arguments");
  dict_clear(argv[0]);
  if (argc > 1) {
    V src = argv[1];
    if (type_of(src) == &t_set || type_of(src) == &t_frozenset) {
      dict_merge(argv[0], src);  // the other set's hashes, room made once
      return NONE();
    }
    if (type_of(src) == &t_list || type_of(src) == &t_tuple) {
      // room for every item first; the list read again at each step, since
      // a hash or a comparison may change it
      auto len = [&]() { return kind_of(src) == K_LIST ? P<List>(src)->len : P<Tuple>(src)->len; };
      dict_presize(argv[0], len());
      for (uint32_t i = 0; i < len(); i++)
        set_add(argv[0], kind_of(src) == K_LIST ? P<List>(src)->items[i] : P<Tuple>(src)->items[i]);
      return NONE();
    }
    V it = get_iter(src);
    for (V x; (x = iter_next(it));) set_add(argv[0], x);
  }
  return NONE();
}
NAT(range_new) {
  UNUSED;
  if (argc < 2) throwf(e_TypeError, "range expected at least 1 argument, got 0");
  Range* r = alloc<Range>(K_RANGE, &t_range);
  if (argc == 2) {
    r->start = 0;
    r->stop = index_of(argv[1]);
    r->step = 1;
  } else {
    r->start = index_of(argv[1]);
    r->stop = index_of(argv[2]);
    r->step = argc > 3 ? index_of(argv[3]) : 1;
    if (r->step == 0) throwf(e_ValueError, "range() arg 3 must not be zero");
  }
  return VP(r);
}
NAT(slice_new) {
  UNUSED;
  if (argc == 2) return mkslice(NONE(), argv[1], NONE());
  return mkslice(argv[1], argv[2], argc > 3 ? argv[3] : NONE());
}
NAT(slice_indices_m) {
  UNUSED;
  int64_t a, b, st, n;
  slice_indices(argv[0], index_of(argv[1]), &a, &b, &st, &n);
  return tuple_of({int_from_i64(a), int_from_i64(b), int_from_i64(st)});
}
NAT(property_new) {
  kw_check(kw, {"fget", "fset", "fdel", "doc"}, "property", argc - 1);
  Property* p = alloc<Property>(K_PROPERTY, P<Type>(argv[0]));
  p->fget = argc > 1 ? argv[1] : (kw_get(kw, "fget") ? kw_get(kw, "fget") : NONE());
  p->fset = argc > 2 ? argv[2] : (kw_get(kw, "fset") ? kw_get(kw, "fset") : NONE());
  p->fdel = argc > 3 ? argv[3] : (kw_get(kw, "fdel") ? kw_get(kw, "fdel") : NONE());
  p->doc = argc > 4 ? argv[4] : (kw_get(kw, "doc") ? kw_get(kw, "doc") : NONE());
  if (p->doc == NONE() && p->fget != NONE()) {
    V d = getattr_opt(p->fget, NAME(N_doc));
    if (d) p->doc = d;
  }
  return VP(p);
}
static V prop_copy(V pv, int which, V f) {
  Property* o = P<Property>(pv);
  Property* p = alloc<Property>(K_PROPERTY, O(pv)->type);
  o = P<Property>(pv);
  p->fget = o->fget;
  p->fset = o->fset;
  p->fdel = o->fdel;
  p->doc = o->doc;
  if (which == 0) p->fget = f;
  if (which == 1) p->fset = f;
  if (which == 2) p->fdel = f;
  return VP(p);
}
NAT(prop_getter) { UNUSED; return prop_copy(argv[0], 0, argv[1]); }
NAT(prop_setter) { UNUSED; return prop_copy(argv[0], 1, argv[1]); }
NAT(prop_deleter) { UNUSED; return prop_copy(argv[0], 2, argv[1]); }
NAT(prop_get) {
  UNUSED;
  if (argv[1] == NONE()) return argv[0];
  return call1(P<Property>(argv[0])->fget, argv[1]);
}
NAT(prop_set) {
  UNUSED;
  return call2(P<Property>(argv[0])->fset, argv[1], argv[2]);
}
NAT(staticmethod_new) {
  UNUSED;
  WrapM* w = alloc<WrapM>(K_STATICM, &t_staticm);
  w->f = argv[1];
  return VP(w);
}
NAT(classmethod_new) {
  UNUSED;
  WrapM* w = alloc<WrapM>(K_CLASSM, &t_classm);
  w->f = argv[1];
  return VP(w);
}
NAT(wrapm_get) {
  UNUSED;
  V w = argv[0];
  if (O(w)->kind == K_STATICM) return P<WrapM>(w)->f;
  V owner = argc > 2 && argv[2] != NONE() ? argv[2] : VP(type_of(argv[1]));
  return mkbound(owner, P<WrapM>(w)->f);
}

// ---- exceptions ----------------------------------------------------------------------
NAT(exc_new) {
  UNUSED;
  Type* t = P<Type>(argv[0]);
  V e = instance_alloc(t);
  V a = mktuple(uint32_t(argc - 1));
  for (int i = 1; i < argc; i++) P<Tuple>(a)->items[i - 1] = argv[i];
  P<Exc>(e)->args = a;
  return e;
}
NAT(exc_init) {
  UNUSED;
  if (kw) throwf(e_TypeError, "%s() takes no keyword arguments", type_name(argv[0]));
  V a = mktuple(uint32_t(argc - 1));
  for (int i = 1; i < argc; i++) P<Tuple>(a)->items[i - 1] = argv[i];
  gc_set(argv[0], &P<Exc>(argv[0])->args, a);
  return NONE();
}
// add_note(note): a line the traceback shows under the error, kept in __notes__
NAT(exc_add_note) {
  UNUSED;
  if (kind_of(argv[1]) != K_STR) throwf(e_TypeError, "note must be a str, not '%s'", type_name(argv[1]));
  V key = intern("__notes__");
  V notes = getattr_opt(argv[0], key);
  if (!notes) {
    notes = mklist(0);
    setattr(argv[0], key, notes);
  }
  if (kind_of(notes) != K_LIST) throwf(e_TypeError, "Cannot add note: __notes__ is not a list");
  list_push(notes, argv[1]);
  return NONE();
}
NAT(exc_with_tb) {
  UNUSED;
  setattr(argv[0], intern("__traceback__"), argv[1]);
  return argv[0];
}
std::string exc_str(V v);
NAT(exc_str_m) { UNUSED; return mkstr(exc_str(argv[0])); }
NAT(exc_repr_m) {
  UNUSED;
  Exc* e = P<Exc>(argv[0]);
  Tuple* a = P<Tuple>(e->args);
  std::string s = type_name_s(O(argv[0])->type) + "(";
  for (uint32_t i = 0; i < a->len; i++) {
    if (i) s += ", ";
    s += repr_s(a->items[i]);
  }
  return mkstr(s + ")");
}

// ---- object methods that user classes reach through super() ------------------------------
NAT(obj_setattr) { UNUSED; extern void generic_setattr(V, V, V); generic_setattr(argv[0], attr_name(argv[1]), argv[2]); return NONE(); }
NAT(obj_delattr) { UNUSED; extern void generic_setattr(V, V, V); generic_setattr(argv[0], attr_name(argv[1]), 0); return NONE(); }
NAT(obj_getattribute) {
  UNUSED;
  // plain lookup without the class's own __getattribute__
  V o = argv[0];
  V n = attr_name(argv[1]);
  Type* t = type_of(o);
  type_flags_fresh(t);
  uint8_t saved = t->has_getattribute;
  uint8_t saved2 = t->has_getattr;
  t->has_getattribute = 0;
  t->has_getattr = 0;
  V r;
  try {
    r = getattr(o, n);
  } catch (...) {
    t->has_getattribute = saved;
    t->has_getattr = saved2;
    throw;
  }
  t->has_getattribute = saved;
  t->has_getattr = saved2;
  return r;
}
NAT(obj_repr) {
  UNUSED;
  Type* t = type_of(argv[0]);
  std::string mod;
  if (t->module && kind_of(t->module) == K_STR && sv(t->module) != "builtins") mod = sv(t->module) + ".";
  char buf[32];
  snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)argv[0]);
  return mkstr("<" + mod + type_name_s(t) + " object at " + buf + ">");
}
NAT(obj_str) { UNUSED; return repr_of(argv[0]); }
NAT(obj_eq) { UNUSED; return argv[0] == argv[1] ? TRUE_() : VP(&notimpl_obj); }
// object's != is the opposite of the object's own ==, unless that declines.
NAT(obj_ne) {
  UNUSED;
  V m = type_lookup(type_of(argv[0]), NAME(N_eq));
  V r = m ? scall2(m, argv[0], argv[1]) : VP(&notimpl_obj);
  return r == VP(&notimpl_obj) ? r : BOOL(!truth(r));
}
NAT(obj_hash) { UNUSED; return int_from_u64(uint64_t(argv[0]) >> 4); }
// The spec a __format__ is given: a str.
void format_spec_check(V spec) {
  if (kind_of(spec) != K_STR)
    throwf(e_TypeError, "__format__() argument must be str, not %s", spec == NONE() ? "None" : type_name(spec));
}
NAT(obj_format) {
  UNUSED;
  format_spec_check(argv[1]);
  if (P<Str>(argv[1])->len) throwf(e_TypeError, "unsupported format string passed to %s.__format__", type_name(argv[0]));
  return str_of(argv[0]);
}
NAT(obj_init_subclass) {
  (void)argc;
  if (kw && P<Dict>(kw)->used)
    throwf(e_TypeError, "%s.__init_subclass__() takes no keyword arguments", str_s(getattr(argv[0], intern("__qualname__"))).c_str());
  return NONE();
}
NAT(obj_reduce) { UNUSED; throwf(e_TypeError, "cannot pickle"); }

// dunders of built-in containers, for subclasses that call them through
// super() and programs that call them through the type (also dunders.cpp)
#define DUNDER(name) V name(int argc, V* argv, V kw)
DUNDER(dunder_getitem) {
  UNUSED;
  V o = argv[0];
  if (O(o)->kind == K_DICT) {
    V v = dict_lookup(o, argv[1]);
    if (!v) throw_exc(make_exc(e_KeyError, tuple_of({argv[1]})));
    return v;
  }
  AsBuiltin plain(o);
  return getitem(o, argv[1]);
}
DUNDER(dunder_setitem) {
  UNUSED;
  V o = argv[0];
  if (O(o)->kind == K_DICT) dict_store(o, argv[1], argv[2]);
  else {
    AsBuiltin plain(o);
    setitem(o, argv[1], argv[2]);
  }
  return NONE();
}
DUNDER(dunder_delitem) {
  UNUSED;
  V o = argv[0];
  if (O(o)->kind == K_DICT) {
    if (!dict_remove(o, argv[1])) throw_exc(make_exc(e_KeyError, tuple_of({argv[1]})));
  } else {
    AsBuiltin plain(o);
    delitem(o, argv[1]);
  }
  return NONE();
}
DUNDER(dunder_contains) {
  UNUSED;
  V o = argv[0];
  if (O(o)->kind == K_DICT) return BOOL(dict_lookup(o, argv[1]) != 0);
  if (O(o)->kind == K_SET) return BOOL(dict_lookup(o, set_key(argv[1])) != 0);
  AsBuiltin plain(o);
  return BOOL(contains(o, argv[1]));
}
DUNDER(dunder_len) {
  UNUSED;
  V o = argv[0];
  switch (O(o)->kind) {
    case K_LIST: return mk_small(P<List>(o)->len);
    case K_DICT: case K_SET: return mk_small(P<Dict>(o)->used);
    default: {
      AsBuiltin plain(o);
      return int_from_i64(len_of(o));
    }
  }
}
DUNDER(dunder_iter) {
  UNUSED;
  V o = argv[0];
  AsBuiltin plain(o);
  return get_iter(o);
}
// The built-in types' own __repr__ (int.__repr__(x), or a subclass's
// __repr__ calling its base's): the object is shown as its nearest built-in
// type would show it, without going back to the subclass's __repr__.
DUNDER(dunder_repr) {
  UNUSED;
  V o = argv[0];
  if (is_small(o)) return mkstr(repr_s(o));
  AsBuiltin plain(o);
  return mkstr(repr_s(o));
}

// ---- list methods ---------------------------------------------------------------------------
NAT(list_append) { UNUSED; list_push(argv[0], argv[1]); return NONE(); }
NAT(list_extend) { UNUSED; list_extend_v(argv[0], argv[1]); return NONE(); }
NAT(list_insert_m) { UNUSED; list_insert(argv[0], index_of(argv[1]), argv[2]); return NONE(); }
NAT(list_pop_m) { UNUSED; return list_pop(argv[0], argc > 1 ? index_of(argv[1]) : -1); }
NAT(list_remove) {
  UNUSED;
  List* l = P<List>(argv[0]);
  for (uint32_t i = 0; i < l->len; i++)
    if (l->items[i] == argv[1] || eq(l->items[i], argv[1])) {
      list_pop(argv[0], i);
      return NONE();
    }
  return soft_raisef(e_ValueError, "list.remove(x): x not in list");
}
static int64_t seq_index(V s, V x, int argc, V* argv) {
  int64_t n = len_of(s);
  // bounds as a slice's: past any index they clamp
  auto bound = [](V v) -> int64_t {
    if (!int_is(v) && !type_lookup(type_of(v), NAME(N_index)))
      throwf(e_TypeError, "slice indices must be integers or have an __index__ method");
    if (!is_small(v) && kind_of(v) == K_BIGINT && !int_fits_i64(v)) return int_sign(v) < 0 ? INT64_MIN / 4 : INT64_MAX / 4;
    return index_of(v);
  };
  int64_t a = argc > 2 ? bound(argv[2]) : 0, b = argc > 3 ? bound(argv[3]) : n;
  if (a < 0) a = std::max<int64_t>(0, a + n);
  if (b < 0) b = std::max<int64_t>(0, b + n);
  for (int64_t i = a; i < b && i < (kind_of(s) == K_LIST ? int64_t(P<List>(s)->len) : int64_t(P<Tuple>(s)->len)); i++) {
    V y = kind_of(s) == K_LIST ? P<List>(s)->items[i] : P<Tuple>(s)->items[i];
    if (item_eq(y, x)) return i;
  }
  return -1;
}
NAT(list_index) {
  UNUSED;
  int64_t i = seq_index(argv[0], argv[1], argc, argv);
  if (i < 0) return soft_raisef(e_ValueError, "%s is not in list", repr_s(argv[1]).c_str());
  return int_from_i64(i);
}
NAT(tuple_index) {
  UNUSED;
  int64_t i = seq_index(argv[0], argv[1], argc, argv);
  if (i < 0) throwf(e_ValueError, "tuple.index(x): x not in tuple");
  return int_from_i64(i);
}
NAT(seq_count) {
  UNUSED;
  V s = argv[0];
  int64_t c = 0;
  // the length again at each step: a comparison may shorten a list
  for (int64_t i = 0; i < (kind_of(s) == K_LIST ? int64_t(P<List>(s)->len) : int64_t(P<Tuple>(s)->len)); i++) {
    V y = kind_of(s) == K_LIST ? P<List>(s)->items[i] : P<Tuple>(s)->items[i];
    if (item_eq(y, argv[1])) c++;
  }
  return int_from_i64(c);
}
NAT(list_reverse) {
  UNUSED;
  List* l = P<List>(argv[0]);
  std::reverse(l->items, l->items + l->len);
  gc_items_moved(argv[0]);
  return NONE();
}
NAT(list_copy) {
  UNUSED;
  V r = mklist(0);
  list_extend_v(r, argv[0]);
  return r;
}
NAT(list_clear) {
  UNUSED;
  List* l = P<List>(argv[0]);
  for (uint32_t i = 0; i < l->len; i++) l->items[i] = 0;
  l->len = 0;
  return NONE();
}

// ---- dict methods ----------------------------------------------------------------------------
static V mkview(V d, int which) {
  Type* t = which == 0 ? &t_dict_keys : which == 1 ? &t_dict_values : &t_dict_items;
  DictView* v = alloc<DictView>(K_DICTVIEW, t);
  v->aux = uint16_t(which);
  v->d = d;
  return VP(v);
}
NAT(dict_keys) { UNUSED; return mkview(argv[0], 0); }
// keys and items views: whether no item of theirs is in the iterable
NAT(view_isdisjoint) {
  UNUSED;
  V it = get_iter(argv[1]);
  for (V x; (x = iter_next(it));)
    if (contains(argv[0], x)) return FALSE_();
  return TRUE_();
}
NAT(dict_values) { UNUSED; return mkview(argv[0], 1); }
NAT(dict_items) { UNUSED; return mkview(argv[0], 2); }
NAT(dict_get) {
  UNUSED;
  V v = dict_lookup(argv[0], argv[1]);
  return v ? v : (argc > 2 ? argv[2] : NONE());
}
NAT(dict_pop) {
  UNUSED;
  V old;
  if (dict_remove(argv[0], argv[1], &old)) return old;
  if (argc > 2) return argv[2];
  return soft_raise(make_exc(e_KeyError, tuple_of({argv[1]})));
}
NAT(dict_popitem) {
  UNUSED;
  Dict* d = P<Dict>(argv[0]);
  for (uint32_t i = d->nent; i-- > 0;) {
    if (d->ent[i].key) {
      V k = d->ent[i].key, v = read_binding(&d->ent[i].val);
      V t = tuple_of({k, v});
      dict_remove(argv[0], k);
      d = P<Dict>(argv[0]);
      while (d->nent > 0 && !d->ent[d->nent - 1].key) d->nent--;
      return t;
    }
  }
  throwf(e_KeyError, "popitem(): dictionary is empty");
}
NAT(dict_setdefault) {
  UNUSED;
  V v = dict_lookup(argv[0], argv[1]);
  if (v) return v;
  V d = argc > 2 ? argv[2] : NONE();
  dict_store(argv[0], argv[1], d);
  return d;
}
NAT(dict_update) {
  dict_update_from(argv[0], argc > 1 ? argv[1] : 0, kw);
  return NONE();
}
NAT(dict_copy_m) {
  UNUSED;
  V r = dict_copy(argv[0]);
  O(r)->type = &t_dict;
  return r;
}
NAT(dict_clear_m) { UNUSED; dict_clear(argv[0]); return NONE(); }
NAT(dict_fromkeys) {
  UNUSED;
  V d = call0(argv[0]);
  V v = argc > 2 ? argv[2] : NONE();
  V it = get_iter(argv[1]);
  for (V k; (k = iter_next(it));) setitem(d, k, v);
  return d;
}

// ---- set methods ------------------------------------------------------------------------------
static void need_mutable(V s) {
  if (P<Dict>(s)->aux) throwf(e_AttributeError, "'frozenset' object has no attribute 'add'");
}
NAT(set_add_m) { UNUSED; need_mutable(argv[0]); set_add(argv[0], argv[1]); return NONE(); }
NAT(set_remove) {
  UNUSED;
  if (!dict_remove(argv[0], set_key(argv[1]))) return soft_raise(make_exc(e_KeyError, tuple_of({argv[1]})));
  return NONE();
}
NAT(set_discard) { UNUSED; dict_remove(argv[0], set_key(argv[1])); return NONE(); }
NAT(set_pop) {
  UNUSED;
  uint32_t pos = 0;
  V k;
  if (!dict_next(argv[0], &pos, &k, nullptr)) throwf(e_KeyError, "pop from an empty set");
  dict_remove(argv[0], k);
  return k;
}
NAT(set_clear) { UNUSED; dict_clear(argv[0]); return NONE(); }
NAT(set_copy) {
  UNUSED;
  V r = dict_copy(argv[0]);
  O(r)->type = P<Dict>(argv[0])->aux ? &t_frozenset : &t_set;
  return r;
}
static V set_multi(int argc, V* argv, int op, bool inplace) {
  V r = inplace ? argv[0] : set_copy(1, argv, 0);
  for (int i = 1; i < argc; i++) r = set_binop(op, r, to_set(argv[i]), true);
  return inplace ? NONE() : r;
}
NAT(set_union) { UNUSED; return set_multi(argc, argv, OP_OR, false); }
NAT(set_update) { UNUSED; return set_multi(argc, argv, OP_OR, true); }
NAT(set_intersection) { UNUSED; return set_multi(argc, argv, OP_AND, false); }
NAT(set_intersection_update) { UNUSED; return set_multi(argc, argv, OP_AND, true); }
NAT(set_difference) { UNUSED; return set_multi(argc, argv, OP_SUB, false); }
NAT(set_difference_update) { UNUSED; return set_multi(argc, argv, OP_SUB, true); }
NAT(set_symdiff) { UNUSED; return set_multi(argc, argv, OP_XOR, false); }
NAT(set_symdiff_update) { UNUSED; return set_multi(argc, argv, OP_XOR, true); }
NAT(set_issubset) { UNUSED; return richcmp(argv[0], to_set(argv[1]), CMP_LE); }
NAT(set_issuperset) { UNUSED; return richcmp(argv[0], to_set(argv[1]), CMP_GE); }
NAT(set_isdisjoint) {
  UNUSED;
  V o = to_set(argv[1]);
  uint32_t pos = 0;
  V k;
  while (dict_next(argv[0], &pos, &k, nullptr))
    if (set_has(o, k)) return FALSE_();
  return TRUE_();
}

// ---- int and float methods ------------------------------------------------------------------
NAT(int_bit_length) { UNUSED; return mk_small(int64_t(int_bit_length(argv[0]))); }
NAT(int_bit_count) {
  UNUSED;
  std::string s = int_to_string(argv[0], 2);
  return mk_small(std::count(s.begin(), s.end(), '1'));
}
// to_bytes() and from_bytes() (who): "big" unless "little" is asked for
static bool byte_order_little(V order, const char* who) {
  if (!order) return false;
  if (kind_of(order) != K_STR)
    throwf(e_TypeError, "%s() argument 'byteorder' must be str, not %s", who,
           order == NONE() ? "None" : type_name(order));
  std::string o = sv(order);
  if (o != "little" && o != "big") throwf(e_ValueError, "byteorder must be either 'little' or 'big'");
  return o == "little";
}
NAT(int_to_bytes) {
  kw_check(kw, {"length", "byteorder", "signed"}, "to_bytes", argc - 1);
  V len = argc > 1 ? argv[1] : kw_get(kw, "length");
  V order = argc > 2 ? argv[2] : kw_get(kw, "byteorder");
  V sig = kw_get(kw, "signed");
  int64_t n = len ? index_of(len) : 1;
  bool little = byte_order_little(order, "to_bytes");
  bool is_signed = sig && truth(sig);
  V v = argv[0];
  if (n < 0) throwf(e_ValueError, "length argument must be non-negative");
  if (n > INT64_MAX - int64_t(sizeof(Str))) throwf(e_OverflowError, "byte string is too large");
  if (int_sign(v) < 0 && !is_signed) throwf(e_OverflowError, "can't convert negative int to unsigned");
  std::string out(size_room(size_t(n)), '\0');
  V x = v;
  if (int_sign(v) < 0) x = binop(OP_ADD, v, binop(OP_LSHIFT, mk_small(1), int_from_i64(8 * n)));
  for (int64_t i = 0; i < n; i++) {
    int64_t b = small_val(int_binop(OP_AND, x, mk_small(255)));
    out[little ? i : n - 1 - i] = char(b);
    x = int_binop(OP_RSHIFT, x, mk_small(8));
  }
  if (int_sign(x) != 0 || (is_signed && int_sign(v) >= 0 && n > 0 && (out[little ? n - 1 : 0] & 0x80)) ||
      (is_signed && int_sign(v) < 0 && n > 0 && !(out[little ? n - 1 : 0] & 0x80)))
    throwf(e_OverflowError, "int too big to convert");
  return mkbytes(out.data(), out.size());
}
NAT(int_from_bytes) {
  kw_check(kw, {"bytes", "byteorder", "signed"}, "from_bytes", argc - 1);
  V order = argc > 2 ? argv[2] : kw_get(kw, "byteorder");
  V sig = kw_get(kw, "signed");
  V src = argc > 1 ? argv[1] : kw_get(kw, "bytes");
  if (!src) throwf(e_TypeError, "from_bytes() missing required argument 'bytes' (pos 1)");
  bool little = byte_order_little(order, "from_bytes");
  // a buffer or an iterable of byte values: text or a count is no bytes here
  if (kind_of(src) == K_STR || int_is(src)) throwf(e_TypeError, "cannot convert '%s' object to bytes", type_name(src));
  std::string b = bytes_from_any(src, 0, 0, "bytes");
  V r = mk_small(0);
  for (size_t i = 0; i < b.size(); i++) {
    unsigned char c = (unsigned char)b[little ? b.size() - 1 - i : i];
    r = binop(OP_ADD, binop(OP_LSHIFT, r, mk_small(8)), mk_small(c));
  }
  if (sig && truth(sig) && !b.empty() && ((unsigned char)b[little ? b.size() - 1 : 0] & 0x80))
    r = binop(OP_SUB, r, binop(OP_LSHIFT, mk_small(1), int_from_i64(int64_t(8 * b.size()))));
  return r;
}
NAT(int_index_m) { UNUSED; return kind_of(argv[0]) == K_BOOL ? mk_small(argv[0] == TRUE_()) : argv[0]; }
// the float itself (as a plain float): a real number is its own conjugate
NAT(float_conjugate) {
  UNUSED;
  return type_of(argv[0]) == &t_float ? argv[0] : mkfloat(P<Float>(argv[0])->d);
}
NAT(float_is_integer) {
  UNUSED;
  double d = P<Float>(argv[0])->d;
  return BOOL(std::isfinite(d) && d == std::floor(d));
}
NAT(float_as_ratio) {
  UNUSED;
  double d = P<Float>(argv[0])->d;
  if (std::isinf(d)) throwf(e_OverflowError, "cannot convert Infinity to integer ratio");
  if (std::isnan(d)) throwf(e_ValueError, "cannot convert NaN to integer ratio");
  int e;
  double m = frexp(d, &e);
  for (int i = 0; i < 300 && m != std::floor(m); i++) {
    m *= 2;
    e--;
  }
  V num = int_from_double(m);
  V den = mk_small(1);
  if (e > 0) num = binop(OP_LSHIFT, num, mk_small(e));
  else den = binop(OP_LSHIFT, den, mk_small(-e));
  return tuple_of({num, den});
}
NAT(float_fromhex) {
  UNUSED;
  if (kind_of(argv[1]) != K_STR) throwf(e_TypeError, "bad argument type for built-in operation");
  std::string s = sv(argv[1]);
  size_t a = 0, e = s.size();
  while (a < e && isspace((unsigned char)s[a])) a++;
  while (e > a && isspace((unsigned char)s[e - 1])) e--;
  std::string t = s.substr(a, e - a), low;
  for (char c : t) low += char(tolower((unsigned char)c));
  size_t sign = !low.empty() && (low[0] == '-' || low[0] == '+') ? 1 : 0;
  std::string body = low.substr(sign);
  bool special = body == "inf" || body == "infinity" || body == "nan";
  // the digits are hex with or without their 0x; strtod reads hex only after one
  if (!special) {
    if (body.compare(0, 2, "0x") == 0) body = body.substr(2);
    bool digits = false, ok = !body.empty();
    for (size_t i = 0; i < body.size() && ok; i++) {
      char c = body[i];
      if (isxdigit((unsigned char)c)) digits = true;
      else if (c == 'p') {
        size_t j = i + 1 + (i + 1 < body.size() && (body[i + 1] == '-' || body[i + 1] == '+'));
        ok = j < body.size() && body.find_first_not_of("0123456789", j) == std::string::npos;
        break;
      } else if (c != '.' || body.find('.', i + 1) < body.find('p')) ok = false;
    }
    if (!ok || !digits) throwf(e_ValueError, "invalid hexadecimal floating-point string");
    body = "0x" + body;
  }
  std::string text = (sign ? low.substr(0, 1) : "") + body;
  char* end = nullptr;
  double d = strtod(text.c_str(), &end);
  if (!end || *end) throwf(e_ValueError, "invalid hexadecimal floating-point string");
  if (!special && std::isinf(d)) throwf(e_OverflowError, "hexadecimal value too large to represent as a float");
  V r = mkfloat(d);
  return P<Type>(argv[0]) == &t_float ? r : call1(argv[0], r);
}
NAT(int_as_ratio) { UNUSED; return tuple_of({int_index_m(1, argv, 0), mk_small(1)}); }
NAT(float_hex) {
  UNUSED;
  // always thirteen hex digits of fraction; subnormals as 0x0.<fraction>p-1022
  double d = P<Float>(argv[0])->d;
  if (std::isnan(d)) return mkstr("nan");
  if (std::isinf(d)) return mkstr(d < 0 ? "-inf" : "inf");
  uint64_t bits;
  memcpy(&bits, &d, 8);
  const char* sign = (bits >> 63) ? "-" : "";
  int ex = int((bits >> 52) & 0x7FF);
  uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
  char buf[64];
  if (ex == 0 && frac == 0) snprintf(buf, sizeof buf, "%s0x0.0p+0", sign);
  else if (ex == 0) snprintf(buf, sizeof buf, "%s0x0.%013llxp-1022", sign, (unsigned long long)frac);
  else snprintf(buf, sizeof buf, "%s0x1.%013llxp%+d", sign, (unsigned long long)frac, ex - 1023);
  return mkstr(buf);
}

// ---- range / memoryview ---------------------------------------------------------------------
NAT(range_index) {
  UNUSED;
  if (!contains(argv[0], argv[1])) throwf(e_ValueError, "%s is not in range", repr_s(argv[1]).c_str());
  Range* r = P<Range>(argv[0]);
  return int_from_i64(int64_t((__int128(int_as_i64(argv[1])) - r->start) / r->step));
}
NAT(range_count) { UNUSED; return mk_small(contains(argv[0], argv[1]) ? 1 : 0); }
NAT(mv_tobytes) {
  UNUSED;
  size_t n;
  uint8_t* p = bytes_data(argv[0], &n);
  return mkbytes(p, n);
}
// A released view refuses every use; `with memoryview(x) as m:` releases
// it at the end.
NAT(mv_release) {
  UNUSED;
  P<MemView>(argv[0])->released = 1;
  return NONE();
}
NAT(mv_enter) {
  UNUSED;
  mv_live(argv[0]);
  return argv[0];
}
NAT(mv_exit) {
  UNUSED;
  P<MemView>(argv[0])->released = 1;
  return FALSE_();
}

// ---- bytes and str share these ----------------------------------------------------------------
NAT(bytes_decode) {
  kw_check(kw, {"encoding", "errors"}, "decode", argc - 1);
  V enc = argc > 1 ? argv[1] : kw_get(kw, "encoding");
  V err = argc > 2 ? argv[2] : kw_get(kw, "errors");
  codec_args(enc, err, "decode");
  return mkstr(decode_bytes(argv[0], enc, err));
}
NAT(bytes_hex) {
  kw_check(kw, {"sep", "bytes_per_sep"}, "hex", argc - 1);
  V sepv = argc > 1 ? argv[1] : kw_get(kw, "sep");
  V per = argc > 2 ? argv[2] : kw_get(kw, "bytes_per_sep");
  size_t n;
  uint8_t* p = bytes_data(argv[0], &n);
  // a separator every `every` bytes, counted from the right (from the left
  // when negative); checked in python3's order: the count, then the
  // separator's length, kind and ASCII
  bool huge = per && kind_of(per) == K_BIGINT && !is_small(per) && !int_fits_i64(per);
  int64_t every = per && !huge ? index_of(per) : 1;
  if (huge || every < INT32_MIN || every > INT32_MAX) throwf(e_OverflowError, "Python int too large to convert to C int");
  std::string sep;
  if (sepv) {
    if (len_of(sepv) != 1) throwf(e_ValueError, "sep must be length 1.");
    uint8_t k = kind_of(sepv);
    if (k == K_STR) sep = sv(sepv);
    else if (k == K_BYTES) {
      size_t sn;
      uint8_t* sp = bytes_data(sepv, &sn);
      sep.assign(reinterpret_cast<char*>(sp), sn);
    } else throwf(e_TypeError, "sep must be str or bytes.");
    if ((unsigned char)sep[0] >= 0x80) throwf(e_ValueError, "sep must be ASCII.");
  }
  size_t group = size_t(every < 0 ? -every : every);
  static const char digits[] = "0123456789abcdef";
  if (sep.empty() || !group) {
    Str* o = str_alloc(2 * n, uint32_t(2 * n));
    p = bytes_data(argv[0], &n);
    for (size_t i = 0; i < n; i++) {
      o->data[2 * i] = digits[p[i] >> 4];
      o->data[2 * i + 1] = digits[p[i] & 15];
    }
    return n ? VP(o) : ST.empty_str;
  }
  std::string out;
  for (size_t i = 0; i < n; i++) {
    size_t from = every < 0 ? i : n - i;  // bytes on the side the groups count from
    if (i && from % group == 0) out += sep;
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return mkstr(out);
}
NAT(bytes_fromhex) {
  UNUSED;
  if (kind_of(argv[1]) != K_STR)
    throwf(e_TypeError, "fromhex() argument must be str, not %s", argv[1] == NONE() ? "None" : type_name(argv[1]));
  std::string s = sv(argv[1]), out;
  int hi = -1;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (c == ' ' && hi < 0) continue;
    int d = isdigit((unsigned char)c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) throwf(e_ValueError, "non-hexadecimal number found in fromhex() arg at position %zu", i);
    if (hi < 0) hi = d;
    else {
      out += char(hi * 16 + d);
      hi = -1;
    }
  }
  if (hi >= 0) throwf(e_ValueError, "non-hexadecimal number found in fromhex() arg at position %zu", s.size());
  if (P<Type>(argv[0]) == &t_bytearray) return bytearray_from(out.data(), out.size());
  return mkbytes(out.data(), out.size());
}
NAT(ba_append) {
  UNUSED;
  uint8_t b = uint8_t(byte_value(argv[1]));
  bytearray_append(argv[0], &b, 1);
  return NONE();
}
NAT(ba_extend) {
  UNUSED;
  // a buffer or an iterable of byte values (text's items are no integers)
  V src = argv[1];
  if (kind_of(src) == K_STR && P<Str>(src)->len)
    throwf(e_TypeError, "'str' object cannot be interpreted as an integer");
  if (!buffer_format(src) && (int_is(src) || !(src = get_iter_or_0(src))))
    throwf(e_TypeError, "can't extend bytearray with %s", type_name(argv[1]));
  std::string s = bytes_from_any(src, 0, 0, "bytearray");
  bytearray_append(argv[0], reinterpret_cast<const uint8_t*>(s.data()), s.size());
  return NONE();
}
NAT(ba_pop) {
  UNUSED;
  ByteArray* b = P<ByteArray>(argv[0]);
  if (b->len == 0) throwf(e_IndexError, "pop from empty bytearray");
  int64_t i = argc > 1 ? index_of(argv[1]) : -1;
  if (i < 0) i += b->len;
  if (i < 0 || i >= int64_t(b->len)) throwf(e_IndexError, "pop index out of range");
  uint8_t v = b->buf->data[i];
  memmove(b->buf->data + i, b->buf->data + i + 1, b->len - i - 1);
  b->len--;
  return mk_small(v);
}
NAT(ba_remove) {
  UNUSED;
  int v = byte_value(argv[1]);
  ByteArray* b = P<ByteArray>(argv[0]);
  uint8_t* p = b->len ? static_cast<uint8_t*>(memchr(b->buf->data, v, b->len)) : nullptr;
  if (!p) throwf(e_ValueError, "value not found in bytearray");
  size_t i = size_t(p - b->buf->data);
  memmove(p, p + 1, b->len - i - 1);
  b->len--;
  return NONE();
}
NAT(mv_tolist) {
  UNUSED;
  V it = get_iter(argv[0]);
  V l = mklist(0);
  for (V x; (x = iter_next(it));) list_push(l, x);
  return l;
}
NAT(ba_clear) { UNUSED; P<ByteArray>(argv[0])->len = 0; return NONE(); }
NAT(ba_copy) {
  UNUSED;
  size_t n;
  uint8_t* p = bytes_data(argv[0], &n);
  return bytearray_from(p, n);
}
NAT(ba_insert) {
  UNUSED;
  ByteArray* b = P<ByteArray>(argv[0]);
  int64_t i = index_of(argv[1]);
  uint8_t v = uint8_t(byte_value(argv[2]));
  if (i < 0) i += b->len;
  if (i < 0) i = 0;
  if (i > int64_t(b->len)) i = b->len;
  bytearray_reserve(argv[0], b->len + 1);
  b = P<ByteArray>(argv[0]);
  memmove(b->buf->data + i + 1, b->buf->data + i, b->len - i);
  b->buf->data[i] = v;
  b->len++;
  return NONE();
}
NAT(ba_reverse) {
  UNUSED;
  size_t n;
  uint8_t* p = bytes_data(argv[0], &n);
  std::reverse(p, p + n);
  return NONE();
}

V str_method_dispatch_table();  // strmethods.cpp
void str_methods_install();

static const MethodDef list_methods[] = {
    {"__new__", list_new, 1, -1, 2, 1},
    {"__init__", list_init, 1, -1, 0, 1},
    {"append", list_append, 2, 2, 0, 0},
    {"extend", list_extend, 2, 2, 0, 0},
    {"insert", list_insert_m, 3, 3, 0, 0},
    {"pop", list_pop_m, 1, 2, 0, 0},
    {"remove", list_remove, 2, 2, 0, 0},
    {"index", list_index, 2, 4, 0, 0},
    {"count", seq_count, 2, 2, 0, 0},
    {"sort", list_sort, 1, -1, 0, 1},
    {"reverse", list_reverse, 1, 1, 0, 0},
    {"copy", list_copy, 1, 1, 0, 0},
    {"clear", list_clear, 1, 1, 0, 0},
    {"__getitem__", dunder_getitem, 2, 2, 0, 0},
    {"__setitem__", dunder_setitem, 3, 3, 0, 0},
    {"__delitem__", dunder_delitem, 2, 2, 0, 0},
    {"__contains__", dunder_contains, 2, 2, 0, 0},
    {"__len__", dunder_len, 1, 1, 0, 0},
    {"__iter__", dunder_iter, 1, 1, 0, 0},
    {"__repr__", dunder_repr, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef tuple_methods[] = {
    {"__new__", tuple_new, 1, 2, 2, 0},
    {"index", tuple_index, 2, 4, 0, 0},
    {"count", seq_count, 2, 2, 0, 0},
    {"__repr__", dunder_repr, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef dict_methods[] = {
    {"__new__", dict_new, 1, -1, 2, 1},
    {"__init__", dict_init, 1, -1, 0, 1},
    {"keys", dict_keys, 1, 1, 0, 0},
    {"values", dict_values, 1, 1, 0, 0},
    {"items", dict_items, 1, 1, 0, 0},
    {"get", dict_get, 2, 3, 0, 0},
    {"pop", dict_pop, 2, 3, 0, 0},
    {"popitem", dict_popitem, 1, 1, 0, 0},
    {"setdefault", dict_setdefault, 2, 3, 0, 0},
    {"update", dict_update, 1, 2, 0, 1},
    {"copy", dict_copy_m, 1, 1, 0, 0},
    {"clear", dict_clear_m, 1, 1, 0, 0},
    {"fromkeys", dict_fromkeys, 2, 3, 1, 0},
    {"__getitem__", dunder_getitem, 2, 2, 0, 0},
    {"__setitem__", dunder_setitem, 3, 3, 0, 0},
    {"__delitem__", dunder_delitem, 2, 2, 0, 0},
    {"__contains__", dunder_contains, 2, 2, 0, 0},
    {"__len__", dunder_len, 1, 1, 0, 0},
    {"__iter__", dunder_iter, 1, 1, 0, 0},
    {"__repr__", dunder_repr, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef set_methods[] = {
    {"__new__", set_new, 1, -1, 2, 1},
    {"__init__", set_init, 1, -1, 0, 1},
    {"add", set_add_m, 2, 2, 0, 0},
    {"remove", set_remove, 2, 2, 0, 0},
    {"discard", set_discard, 2, 2, 0, 0},
    {"pop", set_pop, 1, 1, 0, 0},
    {"clear", set_clear, 1, 1, 0, 0},
    {"copy", set_copy, 1, 1, 0, 0},
    {"update", set_update, 1, -1, 0, 0},
    {"union", set_union, 1, -1, 0, 0},
    {"intersection", set_intersection, 1, -1, 0, 0},
    {"intersection_update", set_intersection_update, 1, -1, 0, 0},
    {"difference", set_difference, 1, -1, 0, 0},
    {"difference_update", set_difference_update, 1, -1, 0, 0},
    {"symmetric_difference", set_symdiff, 2, 2, 0, 0},
    {"symmetric_difference_update", set_symdiff_update, 2, 2, 0, 0},
    {"issubset", set_issubset, 2, 2, 0, 0},
    {"issuperset", set_issuperset, 2, 2, 0, 0},
    {"isdisjoint", set_isdisjoint, 2, 2, 0, 0},
    {"__contains__", dunder_contains, 2, 2, 0, 0},
    {"__len__", dunder_len, 1, 1, 0, 0},
    {"__repr__", dunder_repr, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef frozenset_methods[] = {
    {"__new__", set_new, 1, -1, 2, 1},
    {"copy", set_copy, 1, 1, 0, 0},
    {"union", set_union, 1, -1, 0, 0},
    {"intersection", set_intersection, 1, -1, 0, 0},
    {"difference", set_difference, 1, -1, 0, 0},
    {"symmetric_difference", set_symdiff, 2, 2, 0, 0},
    {"issubset", set_issubset, 2, 2, 0, 0},
    {"issuperset", set_issuperset, 2, 2, 0, 0},
    {"isdisjoint", set_isdisjoint, 2, 2, 0, 0},
    {"__repr__", dunder_repr, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef int_methods[] = {
    {"__new__", int_new, 1, 3, 2, 1},
    {"bit_length", int_bit_length, 1, 1, 0, 0},
    {"bit_count", int_bit_count, 1, 1, 0, 0},
    {"to_bytes", int_to_bytes, 1, 3, 0, 1},
    {"from_bytes", int_from_bytes, 1, 3, 1, 1},
    {"__index__", int_index_m, 1, 1, 0, 0},
    {"conjugate", int_index_m, 1, 1, 0, 0},
    {"as_integer_ratio", int_as_ratio, 1, 1, 0, 0},
    {"__repr__", dunder_repr, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef bool_methods[] = {
    {"__new__", bool_new, 1, 2, 2, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef float_methods[] = {
    {"__new__", float_new, 1, 2, 2, 0},
    {"is_integer", float_is_integer, 1, 1, 0, 0},
    {"conjugate", float_conjugate, 1, 1, 0, 0},
    {"as_integer_ratio", float_as_ratio, 1, 1, 0, 0},
    {"hex", float_hex, 1, 1, 0, 0},
    {"fromhex", float_fromhex, 2, 2, 1, 0},
    {"__repr__", dunder_repr, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef bytes_methods[] = {
    {"__new__", bytes_new, 1, 4, 2, 1},
    {"decode", bytes_decode, 1, 3, 0, 1},
    {"hex", bytes_hex, 1, 3, 0, 1},
    {"fromhex", bytes_fromhex, 2, 2, 1, 0},
    {"__repr__", dunder_repr, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef bytearray_methods[] = {
    {"__new__", bytearray_new, 1, -1, 2, 1},
    {"__init__", bytearray_init, 1, 4, 0, 1},
    {"decode", bytes_decode, 1, 3, 0, 1},
    {"hex", bytes_hex, 1, 3, 0, 1},
    {"fromhex", bytes_fromhex, 2, 2, 1, 0},
    {"append", ba_append, 2, 2, 0, 0},
    {"extend", ba_extend, 2, 2, 0, 0},
    {"pop", ba_pop, 1, 2, 0, 0},
    {"remove", ba_remove, 2, 2, 0, 0},
    {"clear", ba_clear, 1, 1, 0, 0},
    {"copy", ba_copy, 1, 1, 0, 0},
    {"insert", ba_insert, 3, 3, 0, 0},
    {"reverse", ba_reverse, 1, 1, 0, 0},
    {"__getitem__", dunder_getitem, 2, 2, 0, 0},
    {"__setitem__", dunder_setitem, 3, 3, 0, 0},
    {"__delitem__", dunder_delitem, 2, 2, 0, 0},
    {"__len__", dunder_len, 1, 1, 0, 0},
    {"__repr__", dunder_repr, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef memview_methods[] = {
    {"__new__", memview_new, 2, 2, 2, 0},
    {"itemsize", mv_itemsize_p, 1, 1, 3, 0},
    {"format", mv_format_p, 1, 1, 3, 0},
    {"nbytes", mv_nbytes_p, 1, 1, 3, 0},
    {"readonly", mv_readonly_p, 1, 1, 3, 0},
    {"tobytes", mv_tobytes, 1, 1, 0, 0},
    {"tolist", mv_tolist, 1, 1, 0, 0},
    {"hex", bytes_hex, 1, 3, 0, 1},
    {"release", mv_release, 1, 1, 0, 0},
    {"__enter__", mv_enter, 1, 1, 0, 0},
    {"__exit__", mv_exit, 1, -1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef range_methods[] = {
    {"__new__", range_new, 2, 4, 2, 0},
    {"index", range_index, 2, 2, 0, 0},
    {"count", range_count, 2, 2, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef slice_methods[] = {
    {"__new__", slice_new, 2, 4, 2, 0},
    {"indices", slice_indices_m, 2, 2, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef property_methods[] = {
    {"__new__", property_new, 1, 5, 2, 1},
    {"getter", prop_getter, 2, 2, 0, 0},
    {"setter", prop_setter, 2, 2, 0, 0},
    {"deleter", prop_deleter, 2, 2, 0, 0},
    {"__get__", prop_get, 2, 3, 0, 0},
    {"__set__", prop_set, 3, 3, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef staticm_methods[] = {
    {"__new__", staticmethod_new, 2, 2, 2, 0},
    {"__get__", wrapm_get, 2, 3, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef classm_methods[] = {
    {"__new__", classmethod_new, 2, 2, 2, 0},
    {"__get__", wrapm_get, 2, 3, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef iter_methods[] = {
    {"__iter__", iter_iter, 1, 1, 0, 0},
    {"__next__", iter_next_m, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef gen_methods[] = {
    {"__iter__", iter_iter, 1, 1, 0, 0},
    {"__next__", gen_next_m, 1, 1, 0, 0},
    {"send", gen_send_m, 2, 2, 0, 0},
    {"throw", gen_throw_m, 2, 4, 0, 0},
    {"close", gen_close_m, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef exc_methods[] = {
    {"__new__", exc_new, 1, -1, 2, 1},
    {"__init__", exc_init, 1, -1, 0, 1},
    {"with_traceback", exc_with_tb, 2, 2, 0, 0},
    {"add_note", exc_add_note, 2, 2, 0, 0},
    {"__str__", exc_str_m, 1, 1, 0, 0},
    {"__repr__", exc_repr_m, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef object_methods2[] = {
    {"__setattr__", obj_setattr, 3, 3, 0, 0},
    {"__delattr__", obj_delattr, 2, 2, 0, 0},
    {"__getattribute__", obj_getattribute, 2, 2, 0, 0},
    {"__repr__", obj_repr, 1, 1, 0, 0},
    {"__str__", obj_str, 1, 1, 0, 0},
    {"__eq__", obj_eq, 2, 2, 0, 0},
    {"__ne__", obj_ne, 2, 2, 0, 0},
    {"__hash__", obj_hash, 1, 1, 0, 0},
    {"__format__", obj_format, 2, 2, 0, 0},
    {"__init_subclass__", obj_init_subclass, 1, 1, 1, 1},
    {"__reduce__", obj_reduce, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef enum_methods[] = {{"__new__", enumerate_new, 1, 3, 2, 1}, {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef zip_methods[] = {{"__new__", zip_new, 1, -1, 2, 1}, {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef map_methods[] = {{"__new__", map_new, 3, -1, 2, 0}, {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef filter_methods[] = {{"__new__", filter_new, 3, 3, 2, 0}, {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef reversed_methods[] = {{"__new__", reversed_new, 2, 2, 2, 0}, {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef str_ctor[] = {{"__new__", str_new, 1, 4, 2, 1},
                                     {"__repr__", dunder_repr, 1, 1, 0, 0},
                                     {nullptr, nullptr, 0, 0, 0, 0}};

extern const MethodDef str_methods[];     // strmethods.cpp
extern const MethodDef bytes_shared_methods[];

void install_builtin_dunders();  // dunders.cpp

void install_builtin_methods() {
  type_add_methods(&t_object, object_methods2);
  install_builtin_dunders();
  type_add_methods(&t_list, list_methods);
  type_add_methods(&t_tuple, tuple_methods);
  type_add_methods(&t_dict, dict_methods);
  type_add_methods(&t_set, set_methods);
  type_add_methods(&t_frozenset, frozenset_methods);
  type_add_methods(&t_int, int_methods);
  type_add_methods(&t_bool, bool_methods);
  type_add_methods(&t_float, float_methods);
  type_add_methods(&t_str, str_ctor);
  type_add_methods(&t_str, str_methods);
  type_add_methods(&t_bytes, bytes_methods);
  type_add_methods(&t_bytes, bytes_shared_methods);
  type_add_methods(&t_bytearray, bytearray_methods);
  type_add_methods(&t_bytearray, bytes_shared_methods);
  type_add_methods(&t_memview, memview_methods);
  type_add_methods(&t_range, range_methods);
  type_add_methods(&t_slice, slice_methods);
  type_add_methods(&t_property, property_methods);
  type_add_methods(&t_staticm, staticm_methods);
  type_add_methods(&t_classm, classm_methods);
  type_add_methods(&t_iter, iter_methods);
  type_add_methods(&t_enumerate, enum_methods);
  type_add_methods(&t_enumerate, iter_methods);
  type_add_methods(&t_zip, zip_methods);
  type_add_methods(&t_zip, iter_methods);
  type_add_methods(&t_map, map_methods);
  type_add_methods(&t_map, iter_methods);
  type_add_methods(&t_filter, filter_methods);
  type_add_methods(&t_filter, iter_methods);
  type_add_methods(&t_reversed, reversed_methods);
  type_add_methods(&t_reversed, iter_methods);
  type_add_methods(&t_gen, gen_methods);
  static const MethodDef view_methods[] = {{"isdisjoint", view_isdisjoint, 2, 2, 0, 0}, {nullptr, nullptr, 0, 0, 0, 0}};
  type_add_methods(&t_dict_keys, view_methods);
  type_add_methods(&t_dict_items, view_methods);
  type_add_methods(e_BaseException, exc_methods);

  static const MethodDef funcs[] = {
      {"print", builtin_print, 0, -1, 0, 1},
      {"len", b_len, 1, 1, 0, 0},
      {"repr", b_repr, 1, 1, 0, 0},
      {"ascii", b_ascii, 1, 1, 0, 0},
      {"abs", b_abs, 1, 1, 0, 0},
      {"min", b_min, 0, -1, 0, 1},
      {"max", b_max, 0, -1, 0, 1},
      {"sum", b_sum, 1, 2, 0, 1},
      {"any", b_any, 1, 1, 0, 0},
      {"all", b_all, 1, 1, 0, 0},
      {"sorted", b_sorted, 0, -1, 0, 1},
      {"isinstance", b_isinstance, 2, 2, 0, 0},
      {"issubclass", b_issubclass, 2, 2, 0, 0},
      {"getattr", b_getattr, 2, 3, 0, 0},
      {"setattr", b_setattr, 3, 3, 0, 0},
      {"delattr", b_delattr, 2, 2, 0, 0},
      {"hasattr", b_hasattr, 2, 2, 0, 0},
      {"callable", b_callable, 1, 1, 0, 0},
      {"chr", b_chr, 1, 1, 0, 0},
      {"ord", b_ord, 1, 1, 0, 0},
      {"hex", b_hex, 1, 1, 0, 0},
      {"oct", b_oct, 1, 1, 0, 0},
      {"bin", b_bin, 1, 1, 0, 0},
      {"hash", b_hash, 1, 1, 0, 0},
      {"id", b_id, 1, 1, 0, 0},
      {"iter", b_iter, 1, 2, 0, 0},
      {"next", b_next, 1, 2, 0, 0},
      {"round", b_round, 0, 2, 0, 1},
      {"divmod", b_divmod, 2, 2, 0, 0},
      {"pow", b_pow, 0, 3, 0, 1},
      {"input", b_input, 0, 1, 0, 0},
      {"globals", b_globals, 0, 0, 0, 0},
      {"locals", b_locals, 0, 0, 0, 0},
      {"vars", b_vars, 0, 1, 0, 0},
      {"dir", b_dir, 0, 1, 0, 0},
      {"format", b_format, 1, 2, 0, 0},
      {"exec", b_exec, 1, 3, 0, 0},
      {"eval", b_eval, 1, 3, 0, 0},
      {"compile", b_compile, 3, 6, 0, 1},
      {"__import__", b_import, 1, 5, 0, 1},
      {nullptr, nullptr, 0, 0, 0, 0}};
  extern V builtin_native(const MethodDef* d);
  for (const MethodDef* d = funcs; d->name; d++) dict_store(ST.builtins, intern(d->name), builtin_native(d));
}

}  // namespace pykit
