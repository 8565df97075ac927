// collections.deque: a ring of slots, so that both ends cost O(1).
#include <string>

#include "python/kit/mod_util.h"

namespace pykit {

// ---- the ring ----------------------------------------------------------------------
static inline Deque* DQ(V v) { return P<Deque>(v); }
static inline uint32_t phys(Deque* d, uint32_t i) { return (d->head + i) & (d->cap - 1); }

// A store into the ring: the block of slots is what a young collection
// traces again, from the slot stored on.
static inline void put(Deque* d, uint32_t p, V v) {
  Obj* b = d->buf;
  if (__builtin_expect(b->gc & GC_OLD, 0) && gc_young_value(v) && (!(b->gc & GC_REM) || p < gc_rem_from(b)))
    gc_remember_slot(b, p);
  deque_slots(d)[p] = v;
}

// Room for n items: a larger ring (twice as large each time), the items
// moved to its start in order. The new block is young, so the moves need no
// barrier.
static void reserve(Deque* d, uint64_t n) {
  if (n <= d->cap) return;
  if (n > (uint64_t(1) << 30)) raise_too_big();
  uint32_t cap = d->cap ? d->cap : 8;
  while (cap < n) cap *= 2;
  Raw* nb = raw_alloc(size_mul(cap, sizeof(V)), true);
  V* to = reinterpret_cast<V*>(nb->data);
  for (uint32_t i = 0; i < d->len; i++) to[i] = deque_at(d, i);
  gc_wb(VP(d), VP(nb));
  d->buf = nb;
  d->cap = cap;
  d->head = 0;
}

static void push_right(Deque* d, V x) {
  if (d->len == d->cap) reserve(d, uint64_t(d->len) + 1);
  put(d, phys(d, d->len), x);
  d->len++;
}

static void push_left(Deque* d, V x) {
  if (d->len == d->cap) reserve(d, uint64_t(d->len) + 1);
  d->head = (d->head - 1) & (d->cap - 1);
  put(d, d->head, x);
  d->len++;
}

static V take_right(Deque* d) {
  uint32_t p = phys(d, d->len - 1);
  V x = deque_slots(d)[p];
  deque_slots(d)[p] = 0;
  d->len--;
  return x;
}

static V take_left(Deque* d) {
  V x = deque_slots(d)[d->head];
  deque_slots(d)[d->head] = 0;
  d->head = (d->head + 1) & (d->cap - 1);
  d->len--;
  return x;
}

// A full deque drops the item at the other end.
static void add(Deque* d, V x, bool left) {
  d->state++;
  if ((d->flags & 1) && d->len >= uint64_t(d->maxlen)) {
    if (!d->maxlen) return;
    left ? take_right(d) : take_left(d);
  }
  left ? push_left(d, x) : push_right(d, x);
}

static void clear(Deque* d) {
  d->state++;
  d->buf = nullptr;
  d->cap = d->len = d->head = 0;
}

// The items of an iterable, as a list when it may be the deque itself or
// an iterator that changes it.
static void extend(Deque* d, V it, bool left) {
  if (it == VP(d)) {
    V l = mklist(0);
    for (uint32_t i = 0; i < d->len; i++) list_push(l, deque_at(d, i));
    it = l;
  }
  uint8_t k = kind_of(it);
  if ((k == K_LIST || k == K_TUPLE) && !(d->flags & 1)) {
    uint32_t n = k == K_LIST ? P<List>(it)->len : P<Tuple>(it)->len;
    reserve(d, uint64_t(d->len) + n);
  }
  V iter = get_iter(it);
  for (V x; (x = iter_next_inline(iter));) add(d, x, left);
}

// An index of a deque: ints and what has __index__; an int past any index
// is out of range.
static int64_t item_index(Deque* d, V k) {
  if (!is_small(k)) {
    if (kind_of(k) == K_BIGINT && !int_fits_i64(k)) throwf(e_IndexError, "cannot fit 'int' into an index-sized integer");
    if (!int_is(k) && !type_lookup(type_of(k), NAME(N_index)))
      throwf(e_TypeError, "sequence index must be integer, not '%s'", type_name(k));
  }
  int64_t i = index_of(k);
  if (i < 0) i += d->len;
  if (i < 0 || i >= int64_t(d->len)) throwf(e_IndexError, "deque index out of range");
  return i;
}

// Removes item i, the nearer end's items moving up to close the gap.
static void remove_at(Deque* d, uint32_t i) {
  V* s = deque_slots(d);
  if (i < d->len / 2) {
    for (uint32_t j = i; j > 0; j--) put(d, phys(d, j), s[phys(d, j - 1)]);
    take_left(d);
  } else {
    for (uint32_t j = i; j + 1 < d->len; j++) put(d, phys(d, j), s[phys(d, j + 1)]);
    take_right(d);
  }
}

V deque_getitem(V v, V k) {
  Deque* d = DQ(v);
  if (is_small(k)) {  // the common case: a small index, the ends most of all
    int64_t i = small_val(k);
    if (i < 0) i += d->len;
    if (i >= 0 && i < int64_t(d->len)) return deque_at(d, uint32_t(i));
  }
  return deque_at(d, uint32_t(item_index(d, k)));
}

void deque_setitem(V v, V k, V x) {
  Deque* d = DQ(v);
  put(d, phys(d, uint32_t(item_index(d, k))), x);
}

void deque_delitem(V v, V k) {
  Deque* d = DQ(v);
  uint32_t i = uint32_t(item_index(d, k));
  d->state++;
  remove_at(d, i);
}

// ---- iteration ---------------------------------------------------------------------
// An iterator holds the deque (seq), the place of its next item (i) and the
// deque's state when it began (n): a change of length or order since stops it.
V deque_iter(V v) {
  Iter* it = alloc<Iter>(K_ITER, &t_iter);
  it->flags = IT_DEQUE;
  it->seq = v;
  it->n = int64_t(DQ(v)->state);
  return VP(it);
}

V deque_iter_next(Iter* it) {
  Deque* d = DQ(it->seq);
  if (uint64_t(it->n) != d->state) throwf(e_RuntimeError, "deque mutated during iteration");
  if (it->i >= int64_t(d->len)) return 0;
  return deque_at(d, uint32_t(it->i++));
}

// ---- comparisons -------------------------------------------------------------------
// The first items that differ decide, then the lengths (as for lists). A
// comparison of items may change either deque: each step reads the lengths
// again.
V deque_compare(V a, V b, int op) {
  Deque* x = DQ(a);
  Deque* y = DQ(b);
  if ((op == CMP_EQ || op == CMP_NE) && x->len != y->len) return BOOL(op == CMP_NE);
  uint32_t i = 0;
  for (; i < x->len && i < y->len; i++) {
    V p = deque_at(x, i), q = deque_at(y, i);
    if (p == q || eq(p, q)) continue;
    if (i >= x->len || i >= y->len) break;
    if (op == CMP_EQ) return FALSE_();
    if (op == CMP_NE) return TRUE_();
    return richcmp(p, q, op);
  }
  int64_t la = x->len, lb = y->len;
  return BOOL(order_gives(la < lb ? ORD_LT : la > lb ? ORD_GT : ORD_EQ, op));
}

// ---- the type's methods ------------------------------------------------------------------
static Type* deque_type;

#define SELF DQ(argv[0])

static void set_maxlen(Deque* d, V m) {
  d->flags &= uint8_t(~1);
  if (m == NONE()) return;
  if (!int_is(m)) throwf(e_TypeError, "an integer is required");
  if (!int_fits_i64(m)) throwf(e_OverflowError, "Python int too large to convert to C ssize_t");
  int64_t n = index_of(m);
  if (n < 0) throwf(e_ValueError, "maxlen must be non-negative");
  d->maxlen = n;
  d->flags |= 1;
}

static V dq_new(int, V* argv, V) { return instance_alloc(P<Type>(argv[0])); }

// deque(iterable=(), maxlen=None); a second __init__ starts again from empty
static V dq_init(int argc, V* argv, V kw) {
  if (argc > 3) throwf(e_TypeError, "deque() takes at most 2 arguments (%d given)", argc - 1 + (kw ? int(P<Dict>(kw)->used) : 0));
  kw_check(kw, {"iterable", "maxlen"}, "deque", argc - 1);
  V it = arg_or_kw(argc, argv, 1, kw, "iterable", 0);
  V m = arg_or_kw(argc, argv, 2, kw, "maxlen", NONE());
  Deque* d = SELF;
  set_maxlen(d, m);
  if (d->len) clear(d);
  if (it) extend(d, it, false);
  return NONE();
}

static V dq_append(int, V* argv, V) { add(SELF, argv[1], false); return NONE(); }
static V dq_appendleft(int, V* argv, V) { add(SELF, argv[1], true); return NONE(); }
static V dq_extend(int, V* argv, V) { extend(SELF, argv[1], false); return NONE(); }
static V dq_extendleft(int, V* argv, V) { extend(SELF, argv[1], true); return NONE(); }

static V dq_pop(int, V* argv, V) {
  Deque* d = SELF;
  if (!d->len) return soft_raisef(e_IndexError, "pop from an empty deque");
  d->state++;
  return take_right(d);
}

static V dq_popleft(int, V* argv, V) {
  Deque* d = SELF;
  if (!d->len) return soft_raisef(e_IndexError, "pop from an empty deque");
  d->state++;
  return take_left(d);
}

static V dq_clear(int, V* argv, V) { clear(SELF); return NONE(); }

// Moves n items from one end to the other, by the shorter way round.
static V dq_rotate(int argc, V* argv, V) {
  Deque* d = SELF;
  int64_t n = 1;
  if (argc > 1) {
    V a = argv[1];
    if (!int_is(a) && (is_small(a) || !type_lookup(type_of(a), NAME(N_index))))
      throwf(e_TypeError, "'%s' object cannot be interpreted as an integer", type_name(a));
    if (kind_of(a) == K_BIGINT && !int_fits_i64(a)) throwf(e_OverflowError, "Python int too large to convert to C ssize_t");
    n = index_of(a);
  }
  d->state++;
  if (d->len <= 1) return NONE();
  int64_t len = d->len;
  n %= len;
  if (n < 0) n += len;
  if (n > len / 2) {
    for (int64_t k = len - n; k > 0; k--) push_right(d, take_left(d));
  } else {
    for (int64_t k = n; k > 0; k--) push_left(d, take_right(d));
  }
  return NONE();
}

static V dq_maxlen(int, V* argv, V) {
  Deque* d = SELF;
  return (d->flags & 1) ? int_from_i64(d->maxlen) : NONE();
}

static V dq_len(int, V* argv, V) { return mk_small(SELF->len); }
static V dq_getitem(int, V* argv, V) { return deque_getitem(argv[0], argv[1]); }
static V dq_setitem(int, V* argv, V) { deque_setitem(argv[0], argv[1], argv[2]); return NONE(); }
static V dq_delitem(int, V* argv, V) { deque_delitem(argv[0], argv[1]); return NONE(); }
static V dq_iter(int, V* argv, V) { return deque_iter(argv[0]); }

// The place of the first item equal to x from start on, or -1; an item's
// comparison that changes the deque stops the search.
static int64_t find(Deque* d, V x, int64_t start, int64_t stop) {
  uint64_t state = d->state;
  for (int64_t i = start; i < stop && i < int64_t(d->len); i++) {
    bool same = item_eq(deque_at(d, uint32_t(i)), x);
    if (d->state != state) throwf(e_RuntimeError, "deque mutated during iteration");
    if (same) return i;
  }
  return -1;
}

static V dq_contains(int, V* argv, V) { return BOOL(find(SELF, argv[1], 0, SELF->len) >= 0); }

static V dq_count(int, V* argv, V) {
  Deque* d = SELF;
  uint64_t state = d->state;
  int64_t n = 0;
  for (uint32_t i = 0; i < d->len; i++) {
    if (item_eq(deque_at(d, i), argv[1])) n++;
    if (d->state != state) throwf(e_RuntimeError, "deque mutated during iteration");
  }
  return mk_small(n);
}

// A bound of index(): clipped to the items, a negative one from the end.
static int64_t bound(V v, int64_t len) {
  if (!int_is(v) && (is_small(v) || !type_lookup(type_of(v), NAME(N_index))))
    throwf(e_TypeError, "slice indices must be integers or have an __index__ method");
  int64_t i = kind_of(v) == K_BIGINT && !int_fits_i64(v) ? (int_sign(v) < 0 ? -len - 1 : len) : index_of(v);
  if (i < 0) i = std::max<int64_t>(0, i + len);
  return std::min(i, len);
}

static V dq_index(int argc, V* argv, V) {
  Deque* d = SELF;
  if (argc < 2) throwf(e_TypeError, "index() takes at least 1 argument (0 given)");
  int64_t len = d->len;
  int64_t start = argc > 2 ? bound(argv[2], len) : 0;
  int64_t stop = argc > 3 ? bound(argv[3], len) : len;
  int64_t i = find(d, argv[1], start, stop);
  if (i < 0) return soft_raise(make_exc(e_ValueError, tuple_of({mkstr(repr_s(argv[1]) + " is not in deque")})));
  return mk_small(i);
}

static V dq_insert(int, V* argv, V) {
  Deque* d = SELF;
  if ((d->flags & 1) && d->len >= uint64_t(d->maxlen)) throwf(e_IndexError, "deque already at its maximum size");
  V a = argv[1];
  if (!int_is(a) && (is_small(a) || !type_lookup(type_of(a), NAME(N_index))))
    throwf(e_TypeError, "'%s' object cannot be interpreted as an integer", type_name(a));
  int64_t len = d->len;
  int64_t i = kind_of(a) == K_BIGINT && !int_fits_i64(a) ? (int_sign(a) < 0 ? 0 : len) : index_of(a);
  if (i < 0) i = std::max<int64_t>(0, i + len);
  i = std::min(i, len);
  d->state++;
  push_right(d, argv[2]);
  V* s = deque_slots(d);
  for (int64_t j = len; j > i; j--) put(d, phys(d, uint32_t(j)), s[phys(d, uint32_t(j - 1))]);
  put(d, phys(d, uint32_t(i)), argv[2]);
  return NONE();
}

static V dq_remove(int, V* argv, V) {
  Deque* d = SELF;
  uint64_t state = d->state;
  for (uint32_t i = 0; i < d->len; i++) {
    bool same = item_eq(deque_at(d, i), argv[1]);
    if (d->state != state) throwf(e_IndexError, "deque mutated during remove().");
    if (same) {
      d->state++;
      remove_at(d, i);
      return NONE();
    }
  }
  return soft_raise(make_exc(e_ValueError, tuple_of({mkstr(repr_s(argv[1]) + " is not in deque")})));
}

// In place, the length kept: an iteration in progress goes on over the
// reversed items.
static V dq_reverse(int, V* argv, V) {
  Deque* d = SELF;
  V* s = deque_slots(d);
  for (uint32_t i = 0, j = d->len ? d->len - 1 : 0; i < j; i++, j--) {
    V t = s[phys(d, i)];
    put(d, phys(d, i), s[phys(d, j)]);
    put(d, phys(d, j), t);
  }
  return NONE();
}

// A copy of the same class with the same maxlen: a subclass's is made by
// calling it, as its own __init__ may want to see.
static V copy_of(V v) {
  Deque* d = DQ(v);
  Type* t = O(v)->type;
  if (t != deque_type) {
    V a[2] = {v, (d->flags & 1) ? int_from_i64(d->maxlen) : NONE()};
    return type_call(t, (d->flags & 1) ? 2 : 1, a, 0);
  }
  V r = instance_alloc(t);
  Deque* c = DQ(r);
  c->flags = d->flags;
  c->maxlen = d->maxlen;
  reserve(c, d->len);
  for (uint32_t i = 0; i < d->len; i++) push_right(c, deque_at(d, i));
  return r;
}

static V dq_copy(int, V* argv, V) { return copy_of(argv[0]); }
static V dq_reversed(int, V* argv, V) {
  Deque* d = SELF;
  V l = mklist(0);
  for (uint32_t i = d->len; i > 0; i--) list_push(l, deque_at(d, i - 1));
  return get_iter(l);
}

// Repeats the items in place, n times over (none at 0 or below); with a
// maxlen only the last maxlen items of the whole run are made.
static void repeat(Deque* d, V nv) {
  if (kind_of(nv) == K_BIGINT && !int_fits_i64(nv)) {
    if (int_sign(nv) > 0 && d->len && !(d->flags & 1)) raise_too_big();
    nv = mk_small(int_sign(nv) > 0 ? INT64_MAX / 2 : 0);
  }
  int64_t n = index_of(nv);
  uint32_t len = d->len;
  if (n <= 0 || !len) {
    clear(d);
    return;
  }
  unsigned __int128 total = (unsigned __int128)len * uint64_t(n);
  uint64_t keep = (d->flags & 1) && total > uint64_t(d->maxlen) ? uint64_t(d->maxlen) : uint64_t(size_mul(len, size_t(n)));
  uint32_t start = uint32_t((total - keep) % len);
  V l = mklist(0);
  for (uint32_t i = 0; i < len; i++) list_push(l, deque_at(d, i));
  clear(d);
  reserve(d, keep);
  for (uint64_t j = 0; j < keep; j++) push_right(d, P<List>(l)->items[(start + j) % len]);
}

V deque_binop(int op, V a, V b, bool inplace) {
  bool da = kind_of(a) == K_DEQUE;
  if (op == OP_ADD && da) {
    if (inplace) {
      extend(DQ(a), b, false);
      return a;
    }
    if (kind_of(b) != K_DEQUE)
      throwf(e_TypeError, "can only concatenate deque (not \"%s\") to deque", type_name(b));
    V r = copy_of(a);
    extend(DQ(r), b, false);
    return r;
  }
  if (op == OP_MUL) {
    V d = da ? a : b, n = da ? b : a;
    if (!int_is(n) && (is_small(n) || !type_lookup(type_of(n), NAME(N_index)))) {
      if (!da) return 0;
      throwf(e_TypeError, "can't multiply sequence by non-int of type '%s'", type_name(n));
    }
    V r = inplace && da ? d : copy_of(d);
    repeat(DQ(r), n);
    return r;
  }
  return 0;
}

static V dq_add(int, V* argv, V) {
  if (kind_of(argv[1]) != K_DEQUE) return VP(&notimpl_obj);
  return deque_binop(OP_ADD, argv[0], argv[1], false);
}
static V dq_iadd(int, V* argv, V) { return deque_binop(OP_ADD, argv[0], argv[1], true); }
static V dq_mul(int, V* argv, V) { return deque_binop(OP_MUL, argv[0], argv[1], false); }
static V dq_imul(int, V* argv, V) { return deque_binop(OP_MUL, argv[0], argv[1], true); }

template <int OP>
static V dq_cmp(int, V* argv, V) {
  if (kind_of(argv[1]) != K_DEQUE) return VP(&notimpl_obj);
  return deque_compare(argv[0], argv[1], OP);
}

static V dq_repr(int, V* argv, V) { return repr_of(argv[0]); }

static const MethodDef deque_methods[] = {
    {"__new__", dq_new, 1, -1, 2, 1},
    {"__init__", dq_init, 1, -1, 0, 1},
    {"append", dq_append, 2, 2, 0, 0},
    {"appendleft", dq_appendleft, 2, 2, 0, 0},
    {"extend", dq_extend, 2, 2, 0, 0},
    {"extendleft", dq_extendleft, 2, 2, 0, 0},
    {"pop", dq_pop, 1, 1, 0, 0},
    {"popleft", dq_popleft, 1, 1, 0, 0},
    {"clear", dq_clear, 1, 1, 0, 0},
    {"rotate", dq_rotate, 1, 2, 0, 0},
    {"count", dq_count, 2, 2, 0, 0},
    {"index", dq_index, 1, 4, 0, 0},
    {"insert", dq_insert, 3, 3, 0, 0},
    {"remove", dq_remove, 2, 2, 0, 0},
    {"reverse", dq_reverse, 1, 1, 0, 0},
    {"copy", dq_copy, 1, 1, 0, 0},
    {"__copy__", dq_copy, 1, 1, 0, 0},
    {"maxlen", dq_maxlen, 1, 1, 3, 0},
    {"__len__", dq_len, 1, 1, 0, 0},
    {"__getitem__", dq_getitem, 2, 2, 0, 0},
    {"__setitem__", dq_setitem, 3, 3, 0, 0},
    {"__delitem__", dq_delitem, 2, 2, 0, 0},
    {"__contains__", dq_contains, 2, 2, 0, 0},
    {"__iter__", dq_iter, 1, 1, 0, 0},
    {"__reversed__", dq_reversed, 1, 1, 0, 0},
    {"__add__", dq_add, 2, 2, 0, 0},
    {"__iadd__", dq_iadd, 2, 2, 0, 0},
    {"__mul__", dq_mul, 2, 2, 0, 0},
    {"__rmul__", dq_mul, 2, 2, 0, 0},
    {"__imul__", dq_imul, 2, 2, 0, 0},
    {"__eq__", dq_cmp<CMP_EQ>, 2, 2, 0, 0},
    {"__ne__", dq_cmp<CMP_NE>, 2, 2, 0, 0},
    {"__lt__", dq_cmp<CMP_LT>, 2, 2, 0, 0},
    {"__le__", dq_cmp<CMP_LE>, 2, 2, 0, 0},
    {"__gt__", dq_cmp<CMP_GT>, 2, 2, 0, 0},
    {"__ge__", dq_cmp<CMP_GE>, 2, 2, 0, 0},
    {"__repr__", dq_repr, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};

// The type, made with the module (once per process, among the statics).
V deque_type_make() {
  Type* t = alloc<Type>(K_TYPE, &t_type);
  t->name = intern("deque");
  t->dict = mkdict();
  t->layout = K_DEQUE;
  t->builtin = 1;
  t->base = &t_object;
  t->module = intern("collections");
  t->bases = tuple_of({VP(&t_object)});
  t->mro = tuple_of({VP(t), VP(&t_object)});
  type_add_methods(t, deque_methods);
  dict_store(t->dict, NAME(N_hash), NONE());
  dict_store(t->dict, NAME(N_doc), mkstr("A list-like sequence optimized for data accesses near its endpoints."));
  deque_type = t;
  return VP(t);
}

}  // namespace pykit
