// The helpers of bytes and bytearray, and the sequence operations the
// built-in types share (concatenation, repetition, extension, set algebra).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "python/kit/builtins_shared.h"

namespace pykit {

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

void bytearray_reserve(V bv, size_t n) {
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

void bytearray_append(V bv, const uint8_t* p, size_t n) {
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

int byte_value(V v) { return byte_of(v); }

// Removes the cnt bytes a, a+st, ... of a bytearray, keeping the rest in order.
static void bytearray_remove(V o, int64_t a, int64_t st, int64_t cnt) {
  ByteArray* ba = P<ByteArray>(o);
  if (cnt <= 0) return;
  if (st < 0) {  // the same bytes walked upwards
    a += (cnt - 1) * st;
    st = -st;
  }
  uint8_t* p = ba->buf->data;
  // the bytes kept between the removed ones move down, then the tail at once
  size_t last = size_t(a + (cnt - 1) * st), w = size_t(a);
  for (size_t r = size_t(a); r <= last; r += size_t(st)) {
    size_t keep = std::min(size_t(st) - 1, last - r);
    memmove(p + w, p + r + 1, keep);
    w += keep;
  }
  memmove(p + w, p + last + 1, ba->len - (last + 1));
  ba->len = uint32_t(w + ba->len - (last + 1));
}

void bytearray_del_slice(V o, V k) {
  int64_t a, b, st, cnt;
  slice_indices(k, P<ByteArray>(o)->len, &a, &b, &st, &cnt);
  bytearray_remove(o, a, st, cnt);
}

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
    std::string copy;
    uint8_t kv = kind_of(v);
    if (int_is(v) || kv == K_STR)
      throwf(e_TypeError, "can assign only bytes, buffers, or iterables of ints in range(0, 256)");
    // bytes cannot share o's buffer: they are read in place; a bytearray or
    // a view may be o's own bytes, and an iterable is gathered first
    const uint8_t* src;
    size_t srcn;
    if (kv == K_BYTES) {
      src = bytes_data(v, &srcn);
    } else {
      if (kv == K_BYTEARRAY || kv == K_MEMVIEW) {
        uint8_t* q = bytes_data(v, &m);
        copy.assign(reinterpret_cast<char*>(q), m);
      } else {
        V it = get_iter(v);
        for (V x; (x = iter_next(it));) {
          size_room(copy.size() + 1);  // an endless iterator ends here, not in the host's memory
          copy += char(byte_value(x));
        }
      }
      src = reinterpret_cast<const uint8_t*>(copy.data());
      srcn = copy.size();
    }
    if (kind_of(o) == K_BYTEARRAY) {
      ByteArray* ba = P<ByteArray>(o);
      if (st == 1) {
        // the slice's bytes give way to the new ones, the rest moves up or down
        size_t at = size_t(a), gone = size_t(cnt), len = ba->len, add = srcn;
        bytearray_reserve(o, len - gone + add);
        ba = P<ByteArray>(o);
        if (kv == K_BYTES) src = bytes_data(v, &srcn);  // v kept in sight of the collector over the reserve
        uint8_t* d = ba->buf ? ba->buf->data : nullptr;
        if (d) memmove(d + at + add, d + at + gone, len - at - gone);
        if (add) memcpy(d + at, src, add);
        ba->len = uint32_t(len - gone + add);
        return;
      }
      if (srcn == 0) {
        bytearray_remove(o, a, st, cnt);
        return;
      }
      if (int64_t(srcn) != cnt)
        throwf(e_ValueError, "attempt to assign bytes of size %zu to extended slice of size %lld", srcn,
               (long long)cnt);
    }
    p = bytes_data(o, &n);
    for (int64_t i = 0; i < cnt; i++) p[a + i * st] = src[i];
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

// The items of tuples or lists a and b, one after the other, into out (made
// with room for them; a and b are read again after that allocation).
template <class T>
static void concat_items(V out, V a, V b) {
  T* x = P<T>(a);
  T* y = P<T>(b);
  V* to = P<T>(out)->items;
  if (x->len) memcpy(to, x->items, x->len * sizeof(V));
  if (y->len) memcpy(to + x->len, y->items, y->len * sizeof(V));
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
    V t = mktuple(P<Tuple>(a)->len + P<Tuple>(b)->len);
    concat_items<Tuple>(t, a, b);
    return t;
  }
  V l = mklist(P<List>(a)->len + P<List>(b)->len);
  concat_items<List>(l, a, b);
  P<List>(l)->len = P<List>(a)->len + P<List>(b)->len;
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
    // a plain str or bytes once is itself, and nothing is the empty str, as in python3
    if (n == 1 && (O(s)->type == &t_str || O(s)->type == &t_bytes)) return s;
    if (k == K_STR && (n == 0 || len == 0)) return mkstr_ascii("", 0);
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
      const uint8_t* src = bytes_data(s, &len);  // the source may have moved
      if (len == 1) {
        memset(dst, src[0], total);
      } else {
        memcpy(dst, src, len);
        fill_repeat(dst, len, total);
      }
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
  if (type_of(it) == &t_range) {
    // a range of small ints: written straight in, no iterator stepped
    Range* r = P<Range>(it);
    int64_t n = len_of(it);
    if (n > 0 && fits_small(r->start) && fits_small(r->start + (n - 1) * r->step)) {
      int64_t at = P<List>(l)->len;
      if (n > int64_t(UINT32_MAX) - at) raise_memory_error();
      list_reserve(l, uint32_t(at + n));
      V* items = P<List>(l)->items + at;
      int64_t x = P<Range>(it)->start, step = P<Range>(it)->step;
      for (int64_t i = 0; i < n; i++, x += step) items[i] = mk_small(x);
      P<List>(l)->len = uint32_t(at + n);
      return l;
    }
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
  if (st == 1) {
    // a run: the tail after it moves down, so `del a[k:]` costs what it drops
    memmove(&lst->items[a], &lst->items[a + n], (lst->len - (a + n)) * sizeof(V));
    for (uint32_t i = uint32_t(lst->len - n); i < lst->len; i++) lst->items[i] = 0;
    lst->len = uint32_t(lst->len - n);
    gc_items_moved(l);
    return;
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

void dict_merge(V dv, V src);  // objects.cpp
void dict_presize(V dv, uint32_t n);

V set_binop(int op, V a, V b, bool inplace) {
  bool frozen = P<Dict>(a)->aux;
  if (frozen) inplace = false;  // a frozenset never changes: |= and the rest bind a new one
  V r = inplace ? a : mkset(frozen);
  if (!inplace) O(r)->type = O(a)->type->builtin ? O(a)->type : (frozen ? &t_frozenset : &t_set);
  uint32_t pos = 0;
  V k;
  switch (op) {
    case OP_OR:
      // a copy of a, then b's keys, each made room for at once (none: a set
      // updated with itself or with no keys stays as it is)
      if (!inplace && !set_copy_table(r, a)) {
        set_make_room(r, P<Dict>(a)->used);
        dict_merge(r, a);
      }
      if (b == r || !P<Dict>(b)->used) break;
      set_make_room(r, P<Dict>(b)->used);
      // into a set with no keys, not even deleted ones: b's slot for slot
      // when the table made room as b's is
      if (!P<Dict>(r)->nent && set_copy_table(r, b)) break;
      dict_merge(r, b);
      break;
    case OP_AND: {
      if (a == b) {
        // a set's intersection with itself is its copy
        V c = dict_copy(a);
        if (!inplace) {
          O(c)->type = O(r)->type;
          return c;
        }
        if (set_take_table(a, c)) return a;
      }
      // the smaller set's items are kept (the right one's when the sizes
      // match), which tells 1 from True and 1.0 as python3 does
      V walk = P<Dict>(b)->used <= P<Dict>(a)->used ? b : a, other = walk == b ? a : b;
      V keep = inplace ? mkset() : r;
      // room for the most it can take, made once (the order it iterates in
      // is worked out apart from the room it has)
      dict_presize(keep, P<Dict>(walk)->used);
      while (dict_next(walk, &pos, &k, nullptr))
        if (set_has(other, k)) set_add(keep, k);
      if (inplace && !set_take_table(a, keep)) {
        dict_clear(a);
        pos = 0;
        while (dict_next(keep, &pos, &k, nullptr)) set_add(a, k);
      }
      break;
    }
    case OP_SUB:
      if (inplace) {
        while (dict_next(b, &pos, &k, nullptr)) dict_remove(a, k);
        set_shed_gone(a);
      } else if (P<Dict>(a)->used / 4 > P<Dict>(b)->used) {
        // a few keys off a big set: a copy of it, those taken out
        if (!set_copy_table(r, a)) {
          set_make_room(r, P<Dict>(a)->used);
          while (dict_next(a, &pos, &k, nullptr)) set_add(r, k);
        }
        pos = 0;
        while (dict_next(b, &pos, &k, nullptr)) dict_remove(r, k);
        set_shed_gone(r);
      } else {
        dict_presize(r, P<Dict>(a)->used);
        while (dict_next(a, &pos, &k, nullptr))
          if (!set_has(b, k)) set_add(r, k);
      }
      break;
    case OP_XOR: {
      // b's keys each taken out of a or put in; a new set starts as a copy
      // of b with a's keys so toggled
      if (inplace && a == b) {
        dict_clear(a);
        return a;
      }
      V into = inplace ? a : r, from = inplace ? b : a;
      if (!inplace && !set_copy_table(r, b)) {
        set_make_room(r, P<Dict>(b)->used);
        while (dict_next(b, &pos, &k, nullptr)) set_add(r, k);
      }
      if (from == into) from = dict_copy(from);
      pos = 0;
      while (dict_next(from, &pos, &k, nullptr))
        if (!dict_remove(into, k)) set_add(into, k);
      return into;
    }
  }
  return r;
}

V to_set(V it) {
  if (kind_of(it) == K_SET) return it;
  V s = mkset();
  V i = get_iter(it);
  for (V x; (x = iter_next(i));) set_add(s, x);
  return s;
}

}  // namespace pykit
