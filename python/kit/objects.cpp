// Core object protocols: strings, containers, hashing, comparison, repr,
// item access, iteration and operators.
#include <algorithm>
#include <vector>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "python/kit/pk.h"
#include "python/kit/unicode.h"

namespace pykit {

uint8_t* bytes_data(V v, size_t* n);

// ---- strings ---------------------------------------------------------------
static uint32_t count_chars(const char* s, size_t n, bool* ascii) {
  size_t i = 0;
  bool a = true;
  while (i + 8 <= n) {  // ASCII runs eight bytes at a time
    uint64_t w;
    memcpy(&w, s + i, 8);
    if (w & 0x8080808080808080ull) {
      a = false;
      break;
    }
    i += 8;
  }
  uint32_t c = uint32_t(i);
  // the rest eight bytes at a time too: characters are the bytes that are
  // not continuations (10xxxxxx), summed by a multiply
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, s + i, 8);
    uint64_t cont = ((w & ~(w << 1)) & 0x8080808080808080ull) >> 7;
    c += 8 - uint32_t((cont * 0x0101010101010101ull) >> 56);
  }
  for (; i < n; i++) {
    unsigned char ch = (unsigned char)s[i];
    if (ch >= 0x80) a = false;
    if ((ch & 0xC0) != 0x80) c++;
  }
  *ascii = a;
  return c;
}

V mkstr(const char* s, size_t n) {
  if (n == 0 && ST.empty_str) return ST.empty_str;
  if (n == 1 && (unsigned char)s[0] < 128 && ST.char_strs[(unsigned char)s[0]])
    return ST.char_strs[(unsigned char)s[0]];
  Str* o = static_cast<Str*>(gc_alloc(size_add(sizeof(Str) + 1, n), K_STR, &t_str));
  memcpy(o->data, s, n);
  o->data[n] = 0;
  o->len = uint32_t(n);
  bool ascii;
  o->nchars = count_chars(s, n, &ascii);
  o->flags = ascii ? 1 : 0;
  return VP(o);
}
V mkstr(const char* s) { return mkstr(s, strlen(s)); }
V mkstr(const std::string& s) { return mkstr(s.data(), s.size()); }

Str* str_alloc(size_t n, uint32_t nchars) {
  Str* o = static_cast<Str*>(gc_alloc(size_add(sizeof(Str) + 1, n), K_STR, &t_str));
  o->data[n] = 0;
  o->len = uint32_t(n);
  o->nchars = nchars;
  o->flags = nchars == n ? 1 : 0;
  return o;
}

// A str whose text changes other than at its end loses its known places.
static void strpos_drop(Str* o) {
  for (StrPos& p : S.strpos)
    if (p.s == o) p.s = nullptr;
}

void str_truncate(Str* o, size_t n) {
  strpos_drop(o);
  o->len = uint32_t(n);
  o->data[n] = 0;
  o->nchars = uint32_t(n);
  o->hash = 0;
  // the block's tail goes back to the heap (Raw's layout: a header, then data)
  raw_shrink(reinterpret_cast<Raw*>(o), sizeof(Str) - sizeof(Raw) + n + 1);
}

void str_retext(Str* o) {
  strpos_drop(o);
  bool ascii;
  o->nchars = count_chars(o->data, o->len, &ascii);
  o->flags = ascii ? 1 : 0;
  o->hash = 0;
  o->kind = K_STR;
  o->type = &t_str;
}

V str_from_utf8_count(const char* s, size_t n, uint32_t nchars) {
  Str* o = str_alloc(n, nchars);
  memcpy(o->data, s, n);
  return VP(o);
}

V mkstr_ascii(const char* s, size_t n) {
  if (n == 0 && ST.empty_str) return ST.empty_str;
  if (n == 1 && ST.char_strs[s[0] & 0x7f]) return ST.char_strs[s[0] & 0x7f];
  return str_from_utf8_count(s, n, uint32_t(n));
}

// Where a str subclass instance keeps its __dict__: after the text.
V* str_sub_dict_slot(V v) {
  Str* o = P<Str>(v);
  size_t off = (sizeof(Str) + o->len + 1 + 7) & ~size_t(7);
  return reinterpret_cast<V*>(reinterpret_cast<uint8_t*>(o) + off);
}

// An instance of a str or bytes subclass: `plain`'s text with the __dict__
// slot after it.
V* float_sub_dict_slot(V v) { return reinterpret_cast<V*>(reinterpret_cast<uint8_t*>(O(v)) + sizeof(Float)); }

V str_sub_new(Type* t, V plain) {
  size_t n = P<Str>(plain)->len;
  size_t off = (sizeof(Str) + n + 1 + 7) & ~size_t(7);
  Str* o = static_cast<Str*>(gc_alloc(off + sizeof(V), O(plain)->kind, t));
  Str* p = P<Str>(plain);
  memcpy(o->data, p->data, n + 1);
  o->len = p->len;
  o->nchars = p->nchars;
  o->flags = p->flags & 1;
  *str_sub_dict_slot(VP(o)) = 0;
  return VP(o);
}

Str* bytes_alloc(size_t n) {
  Str* o = static_cast<Str*>(gc_alloc(size_add(sizeof(Str) + 1, n), K_BYTES, &t_bytes));
  o->data[n] = 0;
  o->len = uint32_t(n);
  o->nchars = uint32_t(n);
  o->flags = 1;
  return o;
}

V mkbytes(const void* s, size_t n) {
  Str* o = bytes_alloc(n);
  if (n) memcpy(o->data, s, n);
  return VP(o);
}

static uint64_t hash_bytes(const char* s, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++) {
    h ^= (unsigned char)s[i];
    h *= 1099511628211ull;
  }
  h ^= h >> 29;
  h &= (uint64_t(1) << 60) - 1;  // hash() gives it as a small int
  if (h == 0) h = 12345;
  return h;
}

uint64_t str_hash_fill(V s) {
  Str* o = P<Str>(s);
  return o->hash = hash_bytes(o->data, o->len);
}

bool str_eq(V a, V b) {
  if (a == b) return true;
  if (is_small(a) || is_small(b)) return false;
  uint8_t ka = O(a)->kind, kb = O(b)->kind;
  if (ka != kb || (ka != K_STR && ka != K_BYTES)) return false;
  return str_same_text(P<Str>(a), P<Str>(b));
}

std::string sv(V s) {
  if (is_small(s)) return int_to_string(s);
  if (O(s)->kind == K_STR || O(s)->kind == K_BYTES) return std::string(P<Str>(s)->data, P<Str>(s)->len);
  return str_s(s);
}

// ---- character index <-> byte offset of non-ASCII text ----------------------
namespace {
inline bool utf8_lead(char c) { return (c & 0xC0) != 0x80; }
// Bytes of w (eight, in memory order) that start a character.
inline int leads8(uint64_t w) {
  // a continuation byte is 10xxxxxx: one bit per such byte, summed by a multiply
  uint64_t cont = ((w & ~(w << 1)) & 0x8080808080808080ull) >> 7;
  return 8 - int((cont * 0x0101010101010101ull) >> 56);
}

// The known place of s nearest to character ci (or byte off): its start,
// its end or one remembered from an earlier walk.
StrPos* strpos_find(Str* s) {
  for (StrPos& p : S.strpos)
    if (p.s == s) return &p;
  return nullptr;
}
// The known place nearest to `want` (a character index, or a byte offset
// when by_byte): the start, the end or p, as c characters before byte o.
void strpos_nearest(Str* s, const StrPos* p, uint32_t want, bool by_byte, uint32_t* c, uint32_t* o) {
  uint32_t total = by_byte ? s->len : s->nchars;
  uint32_t best = want;  // distance from the start
  *c = *o = 0;
  if (total - want < best) {
    best = total - want;
    *c = s->nchars;
    *o = s->len;
  }
  uint32_t at = p ? (by_byte ? p->o : p->c) : 0;
  if (p && (at > want ? at - want : want - at) < best) {
    *c = p->c;
    *o = p->o;
  }
}
void strpos_keep(Str* s, StrPos* p, uint32_t c, uint32_t o) {
  // short texts are walked from an end cheaply: no need to remember them
  if (s->len < 64) return;
  if (!p) {
    p = &S.strpos[S.strpos_next];
    S.strpos_next = (S.strpos_next + 1) % State::STRPOS;
    p->s = s;
  }
  p->c = c;
  p->o = o;
}
}  // namespace

void strpos_forget(bool (*dead)(const void*)) {
  for (StrPos& p : S.strpos)
    if (p.s && dead(p.s)) p.s = nullptr;
}

// byte offset of the ci-th character
size_t utf8_offset(Str* s, int64_t ci) {
  if (s->flags & 1) return size_t(ci);
  if (ci <= 0) return 0;
  if (ci >= int64_t(s->nchars)) return s->len;
  const char* d = s->data;
  StrPos* p = strpos_find(s);
  uint32_t c, o;
  uint32_t want = uint32_t(ci);
  strpos_nearest(s, p, want, false, &c, &o);
  // c counts the characters starting before byte o throughout
  if (c <= want) {
    while (o + 8 <= s->len) {
      uint64_t w;
      memcpy(&w, d + o, 8);
      int n = leads8(w);
      if (c + uint32_t(n) > want) break;
      c += uint32_t(n);
      o += 8;
    }
    for (;; o++)
      if (utf8_lead(d[o]) && c++ == want) break;
  } else {
    while (o >= 8) {
      uint64_t w;
      memcpy(&w, d + o - 8, 8);
      int n = leads8(w);
      if (c - uint32_t(n) <= want) break;
      c -= uint32_t(n);
      o -= 8;
    }
    while (c > want) {
      o--;
      if (utf8_lead(d[o])) c--;
    }
  }
  strpos_keep(s, p, want, o);
  return o;
}

// character index of byte off (the characters starting before it)
int64_t utf8_index(Str* s, size_t off) {
  if (s->flags & 1) return int64_t(off);
  if (off == 0) return 0;
  if (off >= s->len) return s->nchars;
  const char* d = s->data;
  StrPos* p = strpos_find(s);
  uint32_t c, o;
  uint32_t want = uint32_t(off);
  strpos_nearest(s, p, want, true, &c, &o);
  while (o + 8 <= want) {
    uint64_t w;
    memcpy(&w, d + o, 8);
    c += uint32_t(leads8(w));
    o += 8;
  }
  for (; o < want; o++) c += utf8_lead(d[o]);
  while (o >= want + 8) {
    uint64_t w;
    memcpy(&w, d + o - 8, 8);
    c -= uint32_t(leads8(w));
    o -= 8;
  }
  for (; o > want; o--) c -= utf8_lead(d[o - 1]);
  if (utf8_lead(d[want])) strpos_keep(s, p, c, want);
  return c;
}

// ---- tuples and lists ---------------------------------------------------------
V mktuple(uint32_t n) {
  if (n == 0 && ST.empty_tuple) return ST.empty_tuple;
  Tuple* t = static_cast<Tuple*>(gc_alloc(sizeof(Tuple) + n * sizeof(V), K_TUPLE, &t_tuple));
  t->len = n;
  return VP(t);
}
V tuple_of(std::initializer_list<V> items) {
  V t = mktuple(uint32_t(items.size()));
  uint32_t i = 0;
  for (V v : items) P<Tuple>(t)->items[i++] = v;
  return t;
}

V mklist(uint32_t n) {
  List* l = alloc<List>(K_LIST, &t_list);
  V lv = VP(l);
  if (n) {
    Raw* r = raw_alloc(n * sizeof(V), true);
    l->items = reinterpret_cast<V*>(r->data);
    l->cap = n;
  }
  return lv;
}

void list_reserve(V lv, uint32_t n) {
  List* l = P<List>(lv);
  if (n <= l->cap) return;
  uint32_t nc = l->cap + (l->cap >> 1) + 4;
  if (nc < n) nc = n;
  Raw* r = raw_alloc(size_t(nc) * sizeof(V), true);
  l = P<List>(lv);
  if (l->len) memcpy(r->data, l->items, l->len * sizeof(V));
  gc_wb(lv, VP(r));
  l->items = reinterpret_cast<V*>(r->data);
  l->cap = nc;
}

void list_push(V lv, V v) {
  List* l = P<List>(lv);
  if (l->len == l->cap) list_reserve(lv, l->len + 1);
  gc_wb_slot(lv, l->len, v);
  l->items[l->len++] = v;
}

V list_pop(V lv, int64_t i) {
  List* l = P<List>(lv);
  if (l->len == 0) throwf(e_IndexError, "pop from empty list");
  if (i < 0) i += l->len;
  if (i < 0 || i >= int64_t(l->len)) throwf(e_IndexError, "pop index out of range");
  V v = l->items[i];
  if (i + 1 < int64_t(l->len)) gc_items_moved(lv);
  memmove(l->items + i, l->items + i + 1, (l->len - i - 1) * sizeof(V));
  l->items[--l->len] = 0;
  return v;
}

void list_insert(V lv, int64_t i, V v) {
  List* l = P<List>(lv);
  if (i < 0) i += l->len;
  if (i < 0) i = 0;
  if (i > int64_t(l->len)) i = l->len;
  list_reserve(lv, l->len + 1);
  memmove(l->items + i + 1, l->items + i, (l->len - i) * sizeof(V));
  gc_wb_slot(lv, uint32_t(i), v);  // the items after it moved: remembered from i
  l->items[i] = v;
  l->len++;
}

// ---- dicts and sets --------------------------------------------------------------
// One block holds a table's entries in insertion order (a deleted one keeps
// its place with key 0) and, for a table of more than kSmallDict entries, an
// index of int32 slots after them (-1 empty, -2 deleted) for open addressing.
// A small table has no index: a lookup compares the hashes in order, which for
// a handful of entries is as quick and saves the index and a block header.
static const uint32_t kSmallDict = 8;
// Obj::flags of a set: its entries are in the order it iterates in.
enum : uint8_t { SET_ORDER_KNOWN = 2 };
static void set_follow_table_order(V sv, uint32_t extra = 0, bool shed = false);
static bool set_keeps_gone(const Dict* d, uint32_t cap);
static uint32_t set_room_needed(V sv);
// A set entry's slot + 1 in its laid-out table (0: none), and for a deleted
// one the number of entries there were when it went.
static inline uint64_t set_entry_slot(V val) { return is_small(val) ? uint64_t(small_val(val)) & 0xffffffffu : 0; }
static inline uint64_t set_entry_gone(V val) { return is_small(val) ? uint64_t(small_val(val)) >> 32 : 0; }

static inline int32_t* dict_index(Dict* d) { return reinterpret_cast<int32_t*>(d->ent + d->cap); }

// Index slots for cap entries: a power of two, at most two thirds full.
static uint32_t index_slots(uint32_t cap) {
  uint32_t n = 16;
  while (n * 2 < cap * 3) n <<= 1;
  return n;
}

// The next capacity of a growing table: 2, 4 and 8 entries, then half as much again.
static uint32_t grown(uint32_t cap) { return cap < 2 ? 2 : cap < 4 ? 4 : cap < kSmallDict ? kSmallDict : cap + cap / 2; }

// Lays the live entries out afresh for room for cap: in the same block when
// cap is the table's own, else in a new one.
static void forget_added_places(const Dict* d);
static void dict_rebuild(V dv, uint32_t cap) {
  Dict* d = P<Dict>(dv);
  if (d->kind == K_SET) forget_added_places(d);
  uint32_t slots = cap > kSmallDict ? index_slots(cap) : 0;
  DictEntry* ent = d->ent;
  if (!ent || cap != d->cap) {
    Raw* r = raw_alloc(size_t(cap) * sizeof(DictEntry) + size_t(slots) * sizeof(int32_t), false);
    d = P<Dict>(dv);
    ent = reinterpret_cast<DictEntry*>(r->data);
  }
  uint32_t n = 0;
  uint32_t same = UINT32_MAX;  // the entries before it keep their places
  if (d->kind == K_SET && set_keeps_gone(d, cap)) {
    // the deleted keys' places in a laid-out table stay taken until that
    // table grows: their entries stay, saying when they went in the new count
    std::vector<uint32_t> kept(d->nent + 1, 0);
    for (uint32_t i = 0; i < d->nent; i++) {
      kept[i] = n;
      V val = d->ent[i].val;
      if (!d->ent[i].key && !set_entry_slot(val)) {
        same = std::min(same, n);
        continue;
      }
      ent[n] = d->ent[i];
      if (!ent[n].key) {
        uint64_t when = set_entry_gone(val);
        when = when <= d->nent ? kept[when] : n + 1;
        ent[n].val = mk_small(int64_t((when << 32) | set_entry_slot(val)));
      }
      n++;
    }
  } else {
    for (uint32_t i = 0; i < d->nent; i++) {
      if (d->ent[i].key) ent[n++] = d->ent[i];  // forwards: safe within one block
      else same = std::min(same, n);
    }
    d->used = n;
  }
  same = std::min(same, n);
  if (ent != d->ent) {
    Raw* old = dict_ent_block(d);
    d->ent = ent;
    gc_entries_new_block(O(dv), old, same);
  } else if (same < n) {
    gc_entries_moved(O(dv), same);
  }
  d->ent = ent;
  d->cap = cap;
  d->nent = n;
  d->mask = slots ? slots - 1 : 0;
  if (!slots) return;
  int32_t* index = dict_index(d);
  memset(index, 0xff, slots * sizeof(int32_t));
  for (uint32_t k = 0; k < n; k++) {
    if (!ent[k].key) continue;
    uint64_t perturb = ent[k].hash;
    uint32_t j = uint32_t(perturb) & d->mask;
    while (index[j] != -1) {
      perturb >>= 5;
      j = uint32_t(j * 5 + 1 + perturb) & d->mask;
    }
    index[j] = int32_t(k);
  }
}

// A table that is mostly deleted entries shrinks to fit, in its own block,
// whose end goes back to the heap.
void dict_compact(V dv) {
  Dict* d = P<Dict>(dv);
  uint32_t cap = kSmallDict;
  while (cap < d->used + 1 + d->used / 4) cap = grown(cap);
  if (cap >= d->cap) return;
  uint32_t n = 0;
  for (uint32_t i = 0; i < d->nent; i++)
    if (d->ent[i].key) d->ent[n++] = d->ent[i];
  gc_entries_moved(O(dv), 0);
  d->nent = n;
  d->cap = cap;  // the entries fit: the index follows them
  dict_rebuild(dv, cap);
  uint32_t slots = cap > kSmallDict ? index_slots(cap) : 0;
  if (Raw* r = dict_ent_block(d)) raw_shrink(r, size_t(cap) * sizeof(DictEntry) + size_t(slots) * sizeof(int32_t));
}

// The entries taken out closed up in place, the table's size kept: a
// queue that takes from the front (OrderedDict.popitem(last=False)) then
// walks past none of them.
void dict_pack(V dv) {
  if (P<Dict>(dv)->ent && P<Dict>(dv)->nent != P<Dict>(dv)->used) dict_rebuild(dv, P<Dict>(dv)->cap);
}

// A small dict made with its size known keeps its entries in its own block
// (a table that grows beyond them moves to a block of its own).
V mkdict(uint32_t cap) {
  if (cap && cap <= kSmallDict) {
    Dict* d = alloc<Dict>(K_DICT, &t_dict, size_t(cap) * sizeof(DictEntry));
    d->ent = reinterpret_cast<DictEntry*>(reinterpret_cast<uint8_t*>(d) + sizeof(Dict));
    d->cap = cap;
    return VP(d);
  }
  V d = VP(alloc<Dict>(K_DICT, &t_dict));
  if (cap) dict_rebuild(d, cap);
  return d;
}
V mkset(bool frozen) {
  Dict* d = alloc<Dict>(K_SET, frozen ? &t_frozenset : &t_set);
  d->aux = frozen ? 1 : 0;
  set_forget_finger(d);
  return VP(d);
}
V set_key(V x) {
  if (kind_of(x) != K_SET || O(x)->aux) return x;
  V f = mkset(true);
  uint32_t pos = 0;
  V k;
  while (dict_next(x, &pos, &k, nullptr)) set_add(f, k);
  return f;
}

// The entry of hash h whose key `same` accepts: its number, or -1. For an
// indexed table *slot gets the key's index slot, or where a new key goes.
template <class Same>
static inline int32_t find_entry(Dict* d, uint64_t h, Same&& same, uint32_t* slot = nullptr) {
  if (!d->mask) {
    for (uint32_t i = 0; i < d->nent; i++) {
      DictEntry& e = d->ent[i];
      if (e.hash == V(h) && e.key && same(e.key)) return int32_t(i);
    }
    return -1;
  }
  int32_t* index = dict_index(d);
  uint32_t mask = d->mask;
  uint64_t perturb = h;
  uint32_t i = uint32_t(h) & mask;
  int32_t free_slot = -1;
  for (;;) {
    int32_t ix = index[i];
    if (ix == -1) {
      if (slot) *slot = free_slot >= 0 ? uint32_t(free_slot) : i;
      return -1;
    }
    if (ix == -2) {
      if (free_slot < 0) free_slot = int32_t(i);
    } else {
      DictEntry& e = d->ent[ix];
      if (e.hash == V(h) && e.key && same(e.key)) {
        if (slot) *slot = i;
        return ix;
      }
    }
    perturb >>= 5;
    i = uint32_t(i * 5 + 1 + perturb) & mask;
  }
}

// Whether an entry's key k, whose hash matched, is the str key: by identity,
// else by text (a str key equals no other kind of key).
static inline bool same_str_key(V k, V key) {
  if (k == key) return true;
  if (is_small(k) || O(k)->kind != K_STR) return false;
  return str_same_text(P<Str>(k), P<Str>(key));
}

// Whether an entry's key k, whose hash matched, equals the plain tuple key:
// item by item as == on tuples goes (the same object is equal to itself),
// ints and strs without the general comparison; a tuple subclass's own ==
// is asked as before.
static bool same_tuple_key(V k, V key) {
  if (k == key) return true;
  if (is_small(k) || O(k)->type != &t_tuple) return eq(k, key);
  Tuple* a = P<Tuple>(k);
  Tuple* b = P<Tuple>(key);
  if (a->len != b->len) return false;
  for (uint32_t i = 0; i < a->len; i++) {
    V x = a->items[i], y = b->items[i];
    if (x == y) continue;
    if (is_small(x) && is_small(y)) return false;
    if (!is_small(x) && !is_small(y) && O(x)->type == &t_str && O(y)->type == &t_str) {
      if (!str_same_text(P<Str>(x), P<Str>(y))) return false;
      continue;
    }
    if (!eq(x, y)) return false;
  }
  return true;
}

// One search for each common kind of key, each its own small routine.
static int32_t find_str_key(Dict* d, V key, uint64_t h, uint32_t* slot) {
  return find_entry(d, h, [&](V k) { return same_str_key(k, key); }, slot);
}
// a small int equals no other small int, only a float, bool or int object
static int32_t find_small_key(Dict* d, V key, uint64_t h, uint32_t* slot) {
  return find_entry(d, h, [&](V k) { return k == key || (!is_small(k) && eq(k, key)); }, slot);
}
static int32_t find_tuple_key(Dict* d, V key, uint64_t h, uint32_t* slot) {
  return find_entry(d, h, [&](V k) { return same_tuple_key(k, key); }, slot);
}
static int32_t find_any_key(Dict* d, V key, uint64_t h, uint32_t* slot) {
  return find_entry(d, h, [&](V k) { return k == key || eq(k, key); }, slot);
}

static inline int32_t dict_find(Dict* d, V key, uint64_t h, uint32_t* slot) {
  if (is_small(key)) return find_small_key(d, key, h, slot);
  if (O(key)->kind == K_STR) return find_str_key(d, key, h, slot);
  if (O(key)->type == &t_tuple) return find_tuple_key(d, key, h, slot);
  return find_any_key(d, key, h, slot);
}

// A key's hash: a str's without a call when it is known.
static inline uint64_t key_hash(V key) { return is_str_kind(key) ? str_hash(key) : hash_of(key); }

static V intern_find(V table, const char* s, size_t n, uint64_t h) {
  Dict* d = P<Dict>(table);
  if (!d->used) return 0;
  int32_t ix = find_entry(d, h, [&](V k) {
    Str* t = P<Str>(k);
    return t->len == n && memcmp(t->data, s, n) == 0;
  });
  return ix < 0 ? 0 : d->ent[ix].key;
}

// The static names first (they are every interpreter's), then the
// interpreter's own; a new name joins the static table while the statics are
// being built, else the interpreter's.
static V intern_h(const char* s, size_t n, uint64_t h);
V intern(const char* s, size_t n) { return intern_h(s, n, hash_bytes(s, n)); }
static V intern_h(const char* s, size_t n, uint64_t h) {
  V r = ST.intern ? intern_find(ST.intern, s, n, h) : 0;
  if (r) return r;
  V table = ST.building ? ST.intern : S.intern;
  if (!ST.building && (r = intern_find(table, s, n, h))) return r;
  V str = mkstr(s, n);
  P<Str>(str)->hash = h;
  P<Str>(str)->flags |= 2;
  dict_store(table, str, str);
  return str;
}
V intern(const char* s) { return intern(s, strlen(s)); }
V intern_str(V s) {
  Str* o = P<Str>(s);
  if (o->flags & 2) return s;
  // a name made as the program runs (getattr(o, 'do_' + cmd)) keeps its
  // hash, and is most often one interned a moment ago
  uint64_t h = str_hash(s);
  V& recent = S.intern_recent[h & 63];
  if (recent && P<Str>(recent)->hash == h && P<Str>(recent)->len == o->len &&
      memcmp(P<Str>(recent)->data, o->data, o->len) == 0)
    return recent;
  V r = intern_h(o->data, o->len, h);
  if (!ST.building) recent = r;
  return r;
}
V intern_adopt(V s) {
  Str* o = P<Str>(s);
  if (o->flags & 2) return s;
  if (ST.building || kind_of(s) != K_STR || o->type != &t_str) return intern_str(s);
  uint64_t h = hash_bytes(o->data, o->len);
  V r = ST.intern ? intern_find(ST.intern, o->data, o->len, h) : 0;
  if (!r) r = intern_find(S.intern, o->data, o->len, h);
  if (r) return r;
  o->hash = h;
  o->flags |= 2;
  dict_store(S.intern, s, s);
  return s;
}

V dict_lookup(V dv, V key) {
  Dict* d = P<Dict>(dv);
  if (!d->used) {
    hash_of(key);  // unhashable keys still raise
    return 0;
  }
  int32_t ix = dict_find(d, key, key_hash(key), nullptr);
  return ix < 0 ? 0 : read_binding(&d->ent[ix].val);
}

V* dict_value_slot(V dv, V key) {
  Dict* d = P<Dict>(dv);
  if (!d->used) return nullptr;
  int32_t ix = find_entry(d, str_hash(key), [&](V k) { return same_str_key(k, key); });
  return ix < 0 ? nullptr : &d->ent[ix].val;
}

V dict_lookup_str(V dv, V key) {
  V* slot = dict_value_slot(dv, key);
  return slot ? read_binding(slot) : 0;
}

static void dict_store_h(V dv, V key, V v, uint64_t h) {
  check_store(dv, key, v);
  Dict* d = P<Dict>(dv);
  uint32_t slot = 0;
  int32_t ix = d->used ? dict_find(d, key, h, &slot) : -1;
  if (ix >= 0) {
    if (d->kind == K_SET) return;  // the key there stays, and its entry's place in the order
    gc_wb_entry(dv, uint32_t(ix), v, v);
    d->ent[ix].val = v;
    return;
  }
  if (d->nent >= d->cap) {
    // deleted entries make room when there are enough of them; else the table
    // grows, or failing that (the heap full) takes what room deleted entries give
    uint32_t need = d->used + 1 + d->used / 4;
    if (d->kind == K_SET) {
      need = set_room_needed(dv);
      d = P<Dict>(dv);
    }
    if (need <= d->cap) {
      dict_rebuild(dv, d->cap);
    } else {
      try {
        uint32_t cap = grown(d->cap);
        while (cap < need) cap = grown(cap);
        dict_rebuild(dv, cap);
      } catch (PyError&) {
        if (P<Dict>(dv)->used >= P<Dict>(dv)->cap) throw;
        dict_rebuild(dv, P<Dict>(dv)->cap);
      }
    }
    d = P<Dict>(dv);
    if (d->mask) dict_find(d, key, h, &slot);
  } else if (d->mask && !d->used) {
    dict_find(d, key, h, &slot);
  }
  uint32_t n = d->nent++;
  if (d->flags & DICT_NAMES_WATCHED) S.new_names++;
  if (d->kind == K_SET) d->flags &= uint8_t(~SET_ORDER_KNOWN);
  gc_wb_entry(dv, n, key, v);
  d->ent[n].hash = V(h);
  d->ent[n].key = key;
  d->ent[n].val = v;
  if (d->mask) dict_index(d)[slot] = int32_t(n);
  d->used++;
}

void dict_store(V dv, V key, V v) { dict_store_h(dv, key, v, key_hash(key)); }


// Room for n entries in an empty table, when the heap has it (else it
// grows as entries come).
void dict_presize(V dv, uint32_t n) {
  if (P<Dict>(dv)->used || n <= P<Dict>(dv)->cap) return;
  try {
    dict_rebuild(dv, n);
  } catch (PyError& e) {
    if (!isinstance(e.exc, e_MemoryError)) throw;
  }
}

// Every entry of the dict src into dv, with the hashes src keeps; an empty
// dv is made room for them all first.
void dict_merge(V dv, V src) {
  // a set's keys go in the order it iterates in
  if (O(src)->kind == K_SET && !(P<Dict>(src)->flags & SET_ORDER_KNOWN)) set_follow_table_order(src);
  uint32_t want = P<Dict>(src)->used;
  if (!P<Dict>(dv)->used && want > P<Dict>(dv)->cap) dict_rebuild(dv, want);
  Dict* d = P<Dict>(dv);
  if (!d->nent && want && !(O(dv)->gc & (GC_STATIC | GC_WATCH)) && !(O(dv)->flags & DICT_NAMES_WATCHED)) {
    // into an empty table: the entries copied in order (their keys are
    // distinct already), then the index laid over them once
    Dict* s = P<Dict>(src);
    uint32_t n = 0;
    for (uint32_t i = 0; i < s->nent; i++) {
      DictEntry& e = s->ent[i];
      if (!e.key) continue;
      d->ent[n].hash = e.hash;
      d->ent[n].key = e.key;
      d->ent[n].val = O(dv)->kind == K_SET ? TRUE_() : read_binding(&e.val);
      n++;
    }
    gc_wb_all(dv);
    d->nent = d->used = n;
    if (O(dv)->kind == K_SET) d->flags &= uint8_t(~SET_ORDER_KNOWN);
    dict_rebuild(dv, d->cap);  // the same block: only the index is made
    return;
  }
  uint32_t pos = 0;
  V k, v;
  while (dict_next(src, &pos, &k, &v)) dict_store_h(dv, k, v, uint64_t(P<Dict>(src)->ent[pos - 1].hash));
}

// ---- the order sets of numbers iterate in -----------------------------------
// A set whose keys all hash the same on every run (ints, floats, bools and
// tuples of them) iterates in the order an open-addressed table of python3's
// shape would hold its keys, as programs printing sets of numbers expect: the
// entries are laid out in that order when the set is first walked after a
// new key came in. The table is replayed from the entries: those laid out
// before say their slot (and the table's size is in the set's flags), those
// that came since go in one by one as python3's would, a deleted key's place
// kept until the table grows, as long as its entry says when it went.
//
// A set entry's val: a small int holding the entry's slot + 1 (0: not laid
// out yet) in its low 32 bits and, for a deleted entry, the number of
// entries the set had when it went above them; anything else is a new entry.

static bool fixed_hash_key(V k, int depth = 0) {
  if (is_small(k)) return true;
  Obj* o = O(k);
  switch (o->kind) {
    case K_BOOL: return true;
    case K_BIGINT: return o->type == &t_int;
    case K_FLOAT: return o->type == &t_float;
    case K_TUPLE: {
      if (o->type != &t_tuple || depth > 8) return false;
      Tuple* t = P<Tuple>(k);
      for (uint32_t i = 0; i < t->len; i++)
        if (!fixed_hash_key(t->items[i], depth + 1)) return false;
      return true;
    }
    default: return false;
  }
}

static inline uint32_t set_table_bits(const Dict* d) { return uint32_t(d->flags) >> 2; }

// Whether a set's entries laid out in its table and deleted since can stay
// when it is laid out afresh for room for cap (with room for a new one).
static bool set_keeps_gone(const Dict* d, uint32_t cap) {
  uint32_t gone = 0;
  for (uint32_t i = 0; i < d->nent; i++)
    if (!d->ent[i].key && set_entry_slot(d->ent[i].val)) gone++;
  return gone && uint64_t(d->used) + gone + 1 <= cap;
}

namespace {
// The replayed table: slot -1 empty, an entry's number, or -(number + 2)
// for a deleted key's place.
struct OrderTable {
  std::vector<int32_t> slots;
  std::vector<uint32_t> where;  // the slot of each entry put in
  uint64_t mask = 0, fill = 0, used = 0;
  const DictEntry* ent = nullptr;

  void start(uint32_t bits, uint32_t n) {
    slots.assign(size_t(8) << bits, -1);
    mask = slots.size() - 1;
    fill = used = 0;
    where.assign(n, 0);
  }
  // The slot a key of hash h goes to: the first free one on its probe path,
  // which looks at up to 9 slots past each one it reaches (while they fit)
  // before hopping on. reuse: the last deleted key's place met on the way
  // before it takes the key instead.
  uint64_t place(uint64_t h, bool reuse, bool* was_gone) const {
    uint64_t perturb = h, i = h & mask;
    int64_t freeslot = -1;
    for (;;) {
      uint64_t probes = i + 9 <= mask ? 9 : 0;
      uint64_t j = i;
      for (;;) {
        int32_t v = slots[j];
        if (v == -1) {
          *was_gone = freeslot >= 0;
          return freeslot >= 0 ? uint64_t(freeslot) : j;
        }
        if (reuse && v <= -2) freeslot = int64_t(j);
        if (!probes--) break;
        j++;
      }
      perturb >>= 5;
      i = (i * 5 + 1 + perturb) & mask;
    }
  }
  void put(uint32_t ix, uint64_t j) {
    slots[j] = int32_t(ix);
    where[ix] = uint32_t(j);
  }
  // A table of the smallest power of two above minused, the live keys put
  // back in slot order.
  void grow(uint64_t minused) {
    uint64_t size = 8;
    while (size <= minused) size <<= 1;
    std::vector<int32_t> old(size, -1);
    old.swap(slots);
    mask = size - 1;
    for (int32_t v : old)
      if (v >= 0) {
        bool g;
        put(uint32_t(v), place(uint64_t(ent[v].hash), false, &g));
      }
    fill = used;
  }
  void add(uint32_t ix) {
    bool gone = false;
    put(ix, place(uint64_t(ent[ix].hash), true, &gone));
    used++;
    if (gone) return;
    if (++fill * 5 >= mask * 3) grow(used > 50000 ? used * 2 : used * 4);
  }
  void remove(uint32_t ix) {
    slots[where[ix]] = -int32_t(ix) - 2;
    used--;
  }
};

// Replays d's table into t; false when the entries say slots that do not fit
// (they are then put in afresh, one by one).
bool replay(Dict* d, OrderTable& t, bool use_slots) {
  uint32_t n = d->nent;
  t.ent = d->ent;
  t.start(use_slots ? set_table_bits(d) : 0, n);
  static thread_local std::vector<std::pair<uint64_t, uint32_t>> gone;  // (entries there when it went, entry)
  gone.clear();
  for (uint32_t i = 0; i < n; i++)
    if (!d->ent[i].key) {
      uint64_t when = set_entry_gone(d->ent[i].val);
      gone.push_back({when <= i ? i + 1 : when > n ? n : when, i});
    }
  if (!std::is_sorted(gone.begin(), gone.end())) std::sort(gone.begin(), gone.end());
  size_t g = 0;
  bool laid = use_slots;
  for (uint32_t i = 0; i < n; i++) {
    while (g < gone.size() && gone[g].first <= i) t.remove(gone[g++].second);
    uint64_t slot = laid ? set_entry_slot(d->ent[i].val) : 0;
    if (!slot) {
      laid = false;
      t.add(i);
      continue;
    }
    if (slot - 1 > t.mask || t.slots[slot - 1] != -1) return false;
    t.put(i, slot - 1);
    t.used++;
    t.fill++;
  }
  while (g < gone.size()) t.remove(gone[g++].second);
  return true;
}
}  // namespace

// Lays s's entries out in the order its python3 table has them; extra: keys
// about to come in all at once from another set, for which that table makes
// room first as python3's does.
// shed: the table is laid out afresh when more than a quarter of it is
// deleted keys' places, as python3's is after taking keys out of a set.
static void set_follow_table_order(V sv, uint32_t extra, bool shed) {
  Dict* d = P<Dict>(sv);
  d->flags |= SET_ORDER_KNOWN;
  forget_added_places(d);
  uint32_t n = d->nent;
  // (a key laid out before was checked then)
  for (uint32_t i = 0; i < n; i++)
    if (d->ent[i].key && !set_entry_slot(d->ent[i].val) && !fixed_hash_key(d->ent[i].key)) return;
  // the work space is kept from one call to the next: a set popped in a
  // loop is laid out again at each pop
  static thread_local OrderTable t;
  static thread_local std::vector<DictEntry> out;
  if (!replay(d, t, true)) replay(d, t, false);
  if (extra && (t.fill + extra) * 5 >= t.mask * 3) t.grow((t.used + extra) * 2);
  if (shed && t.fill - t.used > t.mask / 4) t.grow(t.used > 50000 ? t.used * 2 : t.used * 4);
  // the entries in slot order, a deleted key's place kept as a deleted entry
  // that went right after it came
  out.clear();
  for (size_t j = 0; j < t.slots.size(); j++) {
    int32_t v = t.slots[j];
    if (v >= 0) {
      out.push_back(d->ent[v]);
      out.back().val = mk_small(int64_t(j + 1));
    } else if (v <= -2) {
      DictEntry e = d->ent[-v - 2];
      e.val = mk_small(int64_t(((out.size() + 1) << 32) | (j + 1)));
      out.push_back(e);
    }
  }
  uint32_t bits = 0;
  while ((size_t(8) << bits) < t.slots.size()) bits++;
  if (bits > 63) return;  // past any table the heap holds
  d->flags = uint8_t((d->flags & 3) | (bits << 2));
  std::copy(out.begin(), out.end(), d->ent);
  gc_entries_moved(O(sv), 0);
  d->nent = uint32_t(out.size());
  if (!d->mask) return;
  int32_t* index = dict_index(d);
  memset(index, 0xff, (size_t(d->mask) + 1) * sizeof(int32_t));
  for (uint32_t k = 0; k < d->nent; k++) {
    if (!d->ent[k].key) continue;
    uint64_t perturb = d->ent[k].hash;
    uint32_t j = uint32_t(perturb) & d->mask;
    while (index[j] != -1) {
      perturb >>= 5;
      j = uint32_t(j * 5 + 1 + perturb) & d->mask;
    }
    index[j] = int32_t(k);
  }
}

// The entries a full set's block must have room for, with room to spare, as
// it takes one more key: the deleted keys' places its python3 table still
// holds stay among them (laid out first, so that only those are counted),
// else a key that comes later would not find them.
static uint32_t set_room_needed(V sv) {
  Dict* d = P<Dict>(sv);
  if (d->nent != d->used) set_follow_table_order(sv);
  d = P<Dict>(sv);
  uint32_t keep = d->used + 1;
  for (uint32_t i = 0; i < d->nent; i++)
    if (!d->ent[i].key && set_entry_slot(d->ent[i].val)) keep++;
  return keep + keep / 2;
}

// python3's set.pop takes the first key at or after the set's finger (the
// place after the key it took last), wrapping round. The fingers of the sets
// popped last are kept here by address; a set made at an address forgets
// what a set gone from there left.
namespace {
struct Finger {
  const Dict* set;
  uint64_t at;  // the slot in the table after the key taken last
  uint32_t ix;  // the entry after it, for a set not laid out
  uint32_t lay;  // a guess at the first laid-out entry at or past `at`
};
Finger fingers[8];
uint32_t finger_next;
}  // namespace

void set_forget_finger(const Dict* d) {
  for (Finger& f : fingers)
    if (f.set == d) f.set = nullptr;
  forget_added_places(d);
}

// The key set.pop takes: by the finger when the set's entries say their
// places (a set of numbers small enough to lay out again at each pop), else
// the next entry after the one taken last (0: an empty set).
// The places of the entries from `from` on (added since s was laid out) are
// found as python3's table takes them in after the laid-out ones: a slot's
// state read from a table of the entry each slot holds (built once from the
// laid-out entries), a deleted one a deleted key's place from when it went.
// They are kept
// from one pop to the next, so a set popped in a loop with a few keys added
// between pops (a search's frontier) places only the new ones: a place
// found stays right, as a key deleted later went after every entry placed.
namespace {
struct AddedPlaces {
  const Dict* set = nullptr;
  uint32_t from = 0, bits = 0;
  uint64_t fill = 0;
  std::vector<uint64_t> where;  // the slot of entry from + i
  std::vector<V> hash;          // its hash, to tell it is still that entry
  // slot -> the entry there (the last added one placed there, else the
  // laid-out one), or -1
  std::vector<int32_t> newest;
};
// The largest table whose added keys are placed (a bigger set with keys
// added since it was laid out pops in the order its entries are in).
constexpr uint64_t kPlacedTableMax = uint64_t(1) << 17;
AddedPlaces added_places;
}  // namespace

static void forget_added_places(const Dict* d) {
  if (added_places.set == d) added_places.set = nullptr;
}

// How many entries from `from` on the kept places still hold for d (they
// are forgotten when they do not).
static uint32_t added_places_kept(const Dict* d, uint32_t from) {
  AddedPlaces& a = added_places;
  // (the places are forgotten whenever the set's entries move: a laid-out
  // set or a rebuilt table; the last one's hash tells a set made since)
  size_t n = a.where.size();
  if (a.set == d && a.from == from && a.bits == set_table_bits(d) && n <= d->nent - from &&
      (!n || d->ent[from + n - 1].hash == a.hash[n - 1]))
    return uint32_t(n);
  a.set = d;
  a.from = from;
  a.bits = set_table_bits(d);
  a.fill = from;
  a.where.clear();
  a.hash.clear();
  a.newest.assign(size_t(8) << a.bits, -1);
  for (uint32_t i = 0; i < from; i++) {
    uint64_t slot = set_entry_slot(d->ent[i].val);
    if (slot && slot <= a.newest.size()) a.newest[slot - 1] = int32_t(i);
  }
  return 0;
}

// Places the entries of d not placed yet (added_places_kept first); false
// when one of them would make the table grow (a laid-out set then tells).
static bool place_added(const Dict* d, uint32_t from) {
  AddedPlaces& a = added_places;
  const uint64_t mask = (uint64_t(8) << set_table_bits(d)) - 1;
  // what slot j held when entry `now` came: 0 empty, 1 a deleted key's place, 2 a key
  auto state = [&](uint64_t j, uint32_t now) -> int {
    if (a.newest[j] < 0) return 0;
    const DictEntry& e = d->ent[a.newest[j]];
    return !e.key && set_entry_gone(e.val) <= now ? 1 : 2;
  };
  for (uint32_t n = from + uint32_t(a.where.size()); n < d->nent; n++) {
    uint64_t h = uint64_t(d->ent[n].hash), perturb = h, i = h & mask, at = 0;
    int64_t freeslot = -1;
    for (;;) {
      uint64_t probes = i + 9 <= mask ? 9 : 0, j = i;
      int st = -1;
      for (;;) {
        st = state(j, n);
        if (st == 0) break;
        if (st == 1) freeslot = int64_t(j);
        if (!probes--) break;
        j++;
      }
      if (st == 0) {
        at = freeslot >= 0 ? uint64_t(freeslot) : j;
        break;
      }
      perturb >>= 5;
      i = (i * 5 + 1 + perturb) & mask;
    }
    if (freeslot < 0 && ++a.fill * 5 >= mask * 3) {
      a.set = nullptr;
      return false;
    }
    a.where.push_back(at);
    a.hash.push_back(d->ent[n].hash);
    a.newest[at] = int32_t(n);
  }
  return true;
}

V set_pop_key(V sv) {
  Dict* d = P<Dict>(sv);
  if (!d->used) return 0;
  uint32_t from = d->nent;
  if (!(d->flags & SET_ORDER_KNOWN)) {
    // keys added since the set was laid out are placed after the others
    // while they are few beside it; more (or a table that grows) lay a set
    // not too big out again, a bigger one gives the entry after the one
    // taken last
    // the entries laid out come first: the border the places kept say is
    // checked (two reads where halving costs a cache miss a step)
    uint32_t lo = 0, hi = d->nent, guess = added_places.from;
    auto laid_out = [&](uint32_t i) { return set_entry_slot(d->ent[i].val) != 0; };
    if (added_places.set == d && guess <= hi && (!guess || laid_out(guess - 1)) && (guess == hi || !laid_out(guess))) {
      lo = guess;
    } else {
      while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (laid_out(mid)) lo = mid + 1;
        else hi = mid;
      }
    }
    from = lo;
    bool few = d->nent - from <= 64 + d->nent / 16 && (uint64_t(8) << set_table_bits(d)) <= kPlacedTableMax;
    bool fixed = few || d->nent <= 4096;
    uint32_t placed = few ? added_places_kept(d, from) : 0;  // those checked before
    for (uint32_t i = from + placed; fixed && i < d->nent; i++) fixed = !d->ent[i].key || fixed_hash_key(d->ent[i].key);
    if (!few && d->nent > 4096) {
      from = d->nent;
    } else if (!fixed) {
      from = d->nent;
      d->flags |= SET_ORDER_KNOWN;  // the entries keep their order
    } else if (!few || !place_added(d, from)) {
      if (d->nent <= 4096) {
        set_follow_table_order(sv);
        d = P<Dict>(sv);
      }
      from = d->nent;
    }
  }
  const std::vector<uint64_t>& added = added_places.where;
  Finger* f = nullptr;
  for (Finger& x : fingers)
    if (x.set == d) f = &x;
  if (!f) {
    f = &fingers[finger_next++ % 8];
    *f = Finger{d, 0, 0, 0};
  }
  // laid out: every entry before `from` says its slot, those after are in
  // `added`; else (from at the end) the last says whether all are
  bool laid = from < d->nent || set_entry_slot(d->ent[d->nent - 1].val) != 0;
  uint32_t lo = 0;
  if (laid) {
    uint64_t mask = (uint64_t(8) << set_table_bits(d)) - 1, at = f->at & mask;
    // the first live entry at or past the finger among the laid-out ones
    // (in slot order) and among those added, else the first of either
    auto slot_at = [&](uint32_t i) { return set_entry_slot(d->ent[i].val) - 1; };
    uint32_t hi = from, guess = f->lay;
    if (guess <= from && (!guess || slot_at(guess - 1) < at) && (guess == from || slot_at(guess) >= at)) {
      lo = guess;  // the entry after the one taken last, most often
    } else {
      while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (slot_at(mid) < at) lo = mid + 1;
        else hi = mid;
      }
    }
    while (lo < from && !d->ent[lo].key) lo++;
    f->lay = lo;
    auto slot_of = [&](uint32_t i) { return i < from ? set_entry_slot(d->ent[i].val) - 1 : added[i - from]; };
    // among those added: the first live one at or past a slot and below
    // another (the slots between looked at one by one, as python3's pop does)
    auto added_from = [&](uint64_t slot, uint64_t below) -> uint32_t {
      if (from == d->nent) return UINT32_MAX;
      const std::vector<int32_t>& newest = added_places.newest;
      for (uint64_t j = slot; j < below && j < newest.size(); j++)
        if (newest[j] >= int32_t(from) && d->ent[newest[j]].key) return uint32_t(newest[j]);
      return UINT32_MAX;
    };
    uint32_t best = lo < from ? lo : UINT32_MAX;
    uint32_t other = added_from(at, best == UINT32_MAX ? mask + 1 : slot_of(best));
    if (other != UINT32_MAX && (best == UINT32_MAX || slot_of(other) < slot_of(best))) best = other;
    if (best == UINT32_MAX) {
      // wrapped round: the lowest place of all
      uint32_t low = 0;
      while (low < from && !d->ent[low].key) low++;
      best = low < from ? low : UINT32_MAX;
      other = added_from(0, best == UINT32_MAX ? mask + 1 : slot_of(best));
      if (other != UINT32_MAX && (best == UINT32_MAX || slot_of(other) < slot_of(best))) best = other;
    }
    if (best == f->lay) f->lay++;
    lo = best;
    f->at = slot_of(lo) + 1;
  } else {
    lo = f->ix < d->nent ? f->ix : 0;  // the entry after the one taken last
    while (lo < d->nent && !d->ent[lo].key) lo++;
    if (lo == d->nent) {
      lo = 0;
      while (!d->ent[lo].key) lo++;
    }
  }
  f->ix = lo + 1;
  return d->ent[lo].key;
}

std::vector<uint32_t> set_table_order(const std::vector<uint64_t>& hashes) {
  uint32_t n = uint32_t(hashes.size());
  std::vector<DictEntry> ent(n);
  for (uint32_t i = 0; i < n; i++) ent[i].hash = V(hashes[i]);
  OrderTable t;
  t.ent = ent.data();
  t.start(0, n);
  for (uint32_t i = 0; i < n; i++) t.add(i);
  std::vector<uint32_t> order;
  for (int32_t v : t.slots)
    if (v >= 0) order.push_back(uint32_t(v));
  return order;
}

// After keys were taken out of s by a difference: a set with more deleted
// entries than a quarter of its table could hold that many deleted keys'
// places, and is laid out to see (an entry deleted is one place at most).
void set_shed_gone(V s) {
  Dict* d = P<Dict>(s);
  if (O(s)->kind != K_SET || d->nent - d->used <= ((uint64_t(8) << set_table_bits(d)) - 1) / 4) return;
  set_follow_table_order(s, 0, true);
}

void set_make_room(V s, uint32_t extra) {
  if (O(s)->kind != K_SET) return;
  // the table (no bigger than the flags say, no fuller than the entries)
  // has the room: nothing to lay out, so a loop of `s |= {x}` stays O(1)
  Dict* d = P<Dict>(s);
  uint64_t mask = (uint64_t(8) << set_table_bits(d)) - 1;
  if ((uint64_t(d->nent) + extra) * 5 < mask * 3) return;
  set_follow_table_order(s, extra);
}

// src's keys into the new set dst: a table of dst's size with no deleted
// keys is taken over slot for slot; any other is put in key by key.
static bool set_copy_slots(V dst, V src);
bool set_copy_table(V dst, V src) {
  if (kind_of(src) != K_SET || P<Dict>(dst)->nent) return false;
  if (!(P<Dict>(src)->flags & SET_ORDER_KNOWN)) set_follow_table_order(src);
  Dict* s = P<Dict>(src);
  // the table dst has once made room for src's keys all at once, as python3's
  // does (twice their count when they would fill it past three fifths)
  uint32_t bits = set_table_bits(P<Dict>(dst));
  if (uint64_t(s->used) * 5 >= ((uint64_t(8) << bits) - 1) * 3) {
    bits = 0;
    while ((uint64_t(8) << bits) <= uint64_t(s->used) * 2) bits++;
  }
  if (bits != set_table_bits(s)) return false;
  return set_copy_slots(dst, src);
}

// The empty dst takes src's keys slot for slot when src is laid out with no
// deleted keys; false (nothing done) else.
static bool set_copy_slots(V dst, V src) {
  Dict* s = P<Dict>(src);
  if (s->nent != s->used) return false;
  for (uint32_t i = 0; i < s->nent; i++)
    if (!set_entry_slot(s->ent[i].val)) return false;
  uint32_t bits = set_table_bits(s);
  dict_merge(dst, src);  // into an empty table: the entries in src's order
  Dict* d = P<Dict>(dst);
  s = P<Dict>(src);
  if (d->nent != s->nent) return true;  // cannot happen to a new set; the order is then the kit's
  for (uint32_t i = 0; i < s->nent; i++) d->ent[i].val = s->ent[i].val;
  d->flags = uint8_t((d->flags & 3) | SET_ORDER_KNOWN | (bits << 2));
  return true;
}

// dst, emptied, takes src's table as it is, as python3 swaps in the table an
// in-place intersection built; false (dst untouched) when src's cannot be
// taken slot for slot.
bool set_take_table(V dst, V src) {
  if (!(P<Dict>(src)->flags & SET_ORDER_KNOWN)) set_follow_table_order(src);
  Dict* s = P<Dict>(src);
  if (s->nent != s->used) return false;
  for (uint32_t i = 0; i < s->nent; i++)
    if (!set_entry_slot(s->ent[i].val)) return false;
  dict_clear(dst);
  return set_copy_slots(dst, src);
}

// Marks entry ix deleted (slot: its index slot in an indexed table).
static void drop(Dict* d, uint32_t ix, uint32_t slot) {
  d->ent[ix].key = 0;
  // a set's deleted entry keeps when it went (the entries there were then),
  // which its table order replays
  d->ent[ix].val = d->kind == K_SET ? mk_small(int64_t((uint64_t(d->nent) << 32) | set_entry_slot(d->ent[ix].val))) : 0;
  if (d->mask) dict_index(d)[slot] = -2;
  d->used--;
}

bool dict_remove(V dv, V key, V* old) {
  check_store(dv, 0);
  Dict* d = P<Dict>(dv);
  if (!d->used) {
    hash_of(key);
    return false;
  }
  uint32_t slot = 0;
  int32_t ix = dict_find(d, key, key_hash(key), &slot);
  if (ix < 0) return false;
  if (old) *old = read_binding(&d->ent[ix].val);
  drop(d, uint32_t(ix), slot);
  return true;
}

void dict_clear(V dv) {
  check_store(dv, 0);
  Dict* d = P<Dict>(dv);
  d->ent = nullptr;
  d->used = d->nent = d->cap = d->mask = 0;
  if (d->kind == K_SET) d->flags = uint8_t(d->flags & 1);  // a fresh table
}

// Drops entry i without comparing keys (the collector's use: the key may be
// on its way out).
void dict_drop_entry(V dv, uint32_t i) {
  Dict* d = P<Dict>(dv);
  uint32_t slot = 0;
  if (d->mask) {
    int32_t* index = dict_index(d);
    uint64_t perturb = d->ent[i].hash;
    slot = uint32_t(perturb) & d->mask;
    while (index[slot] != int32_t(i)) {
      perturb >>= 5;
      slot = uint32_t(slot * 5 + 1 + perturb) & d->mask;
    }
  }
  drop(d, i, slot);
}

// The entry of `key` moved to the end of the order, or to its start
// (OrderedDict.move_to_end), its key hashed and compared once. To the end it
// takes the next place (a full table makes room as a store does); to the
// start, the free place before the first live entry, which a table without
// one first gets by moving its live entries up by a quarter of their number,
// so that a run of moves to the start costs O(1) each. False: no such key.
bool dict_move_to_end(V dv, V key, bool last) {
  check_store(dv, 0);
  Dict* d = P<Dict>(dv);
  if (!d->used) {
    hash_of(key);
    return false;
  }
  uint64_t h = key_hash(key);
  uint32_t slot = 0;
  int32_t ix = dict_find(d, key, h, &slot);
  if (ix < 0) return false;
  d = P<Dict>(dv);
  V k = d->ent[ix].key;
  if (last) {
    uint32_t e = d->nent;
    while (e > 0 && !d->ent[e - 1].key) e--;
    if (uint32_t(ix) + 1 == e) return true;
    if (d->nent >= d->cap) {
      V v = d->ent[ix].val;
      drop(d, uint32_t(ix), slot);
      dict_store_h(dv, k, v, h);
      return true;
    }
    d->ent[d->nent] = d->ent[ix];
    d->ent[ix].key = d->ent[ix].val = 0;
    if (d->mask) dict_index(d)[slot] = int32_t(d->nent);
    d->nent++;
    return true;
  }
  uint32_t f = 0;
  while (!d->ent[f].key) f++;
  if (uint32_t(ix) == f) return true;
  if (f == 0) {
    uint32_t gap = d->used / 4 + 1;
    uint32_t cap = d->cap;
    while (cap < d->used + gap) cap = grown(cap);
    dict_rebuild(dv, cap);
    d = P<Dict>(dv);
    memmove(d->ent + gap, d->ent, size_t(d->nent) * sizeof(DictEntry));
    for (uint32_t i = 0; i < gap; i++) d->ent[i] = DictEntry{0, 0, 0};
    d->nent += gap;
    if (d->mask) {
      int32_t* index = dict_index(d);
      for (uint32_t i = 0; i <= d->mask; i++)
        if (index[i] >= 0) index[i] += int32_t(gap);
    }
    f = gap;
    ix = find_entry(d, h, [&](V x) { return x == k; }, &slot);
  }
  d->ent[f - 1] = d->ent[ix];
  gc_entries_moved(O(dv), f - 1);
  d->ent[ix].key = d->ent[ix].val = 0;
  if (d->mask) dict_index(d)[slot] = int32_t(f - 1);
  return true;
}

V builtin_lookup(V name) {
  V v = S.builtins ? dict_lookup_str(S.builtins, name) : 0;
  return v ? v : dict_lookup_str(ST.builtins, name);
}

bool dict_next(V dv, uint32_t* pos, V* key, V* val) {
  Dict* d = P<Dict>(dv);
  if (*pos == 0 && d->kind == K_SET && !(d->flags & SET_ORDER_KNOWN)) set_follow_table_order(dv);
  while (*pos < d->nent) {
    DictEntry& e = d->ent[(*pos)++];
    if (e.key) {
      *key = e.key;
      if (val) *val = d->kind == K_SET ? TRUE_() : read_binding(&e.val);
      return true;
    }
  }
  return false;
}

V dict_copy(V src) {
  V d = O(src)->kind == K_SET ? mkset(P<Dict>(src)->aux) : mkdict();
  if (O(src)->kind == K_SET) {
    if (set_copy_table(d, src)) return d;
    set_make_room(d, P<Dict>(src)->used);
  }
  dict_merge(d, src);
  return d;
}

void set_add(V s, V key) { dict_store(s, key, TRUE_()); }
bool set_has(V s, V key) { return dict_lookup(s, key) != 0; }

// ---- slices -------------------------------------------------------------------
V mkslice(V a, V b, V c) {
  Slice* s = alloc<Slice>(K_SLICE, &t_slice);
  s->start = a;
  s->stop = b;
  s->step = c;
  return VP(s);
}

// A slice bound beyond the machine word clamps, as any bound past the end does.
// Also the start and end of str.find() and its kind.
int64_t slice_bound(V v) {
  if (is_small(v)) return small_val(v);
  if (kind_of(v) == K_BIGINT && !int_fits_i64(v))
    return int_sign(v) < 0 ? -(INT64_MAX / 4) : INT64_MAX / 4;
  if (!int_is(v) && !type_lookup(type_of(v), NAME(N_index)))
    throwf(e_TypeError, "slice indices must be integers or None or have an __index__ method");
  return index_of(v);
}

void slice_indices(V sl, int64_t len, int64_t* start, int64_t* stop, int64_t* step, int64_t* count) {
  Slice* s = P<Slice>(sl);
  int64_t st = s->step == NONE() ? 1 : slice_bound(s->step);
  if (st == 0) throwf(e_ValueError, "slice step cannot be zero");
  if (st < -INT64_MAX) st = -INT64_MAX;  // so that -st is a number too
  int64_t a, b;
  if (s->start == NONE()) a = st > 0 ? 0 : len - 1;
  else {
    a = slice_bound(s->start);
    if (a < 0) a += len;
    if (a < 0) a = st > 0 ? 0 : -1;
    if (a >= len) a = st > 0 ? len : len - 1;
  }
  if (s->stop == NONE()) b = st > 0 ? len : -1;
  else {
    b = slice_bound(s->stop);
    if (b < 0) b += len;
    if (b < 0) b = st > 0 ? 0 : -1;
    if (b >= len) b = st > 0 ? len : len - 1;
  }
  int64_t n;
  if (st > 0) n = b > a ? (b - a - 1) / st + 1 : 0;
  else n = a > b ? (a - b - 1) / -st + 1 : 0;
  *start = a;
  *stop = b;
  *step = st;
  *count = n;
}

// ---- hashing and equality -------------------------------------------------------
uint64_t hash_of(V v) {
  if (is_small(v)) {
    int64_t x = small_val(v);
    if (x >= 0 && x < int64_t((1ull << 61) - 1)) return uint64_t(x);
    return int_hash(v);
  }
  Obj* o = O(v);
  switch (o->kind) {
    case K_STR: case K_BYTES: return str_hash(v);
    case K_BOOL: return v == TRUE_();
    case K_BIGINT: return int_hash(v);
    case K_FLOAT: return float_hash(P<Float>(v)->d);
    case K_NONE: return 0x5a5a5a;
    case K_TUPLE: {
      V uh = o->type == &t_tuple ? 0 : type_lookup_special(v, N_hash);
      if (!uh || kind_of(uh) == K_NATIVE) {
        Tuple* t = P<Tuple>(v);
        TupleHash h;
        for (uint32_t i = 0; i < t->len; i++) h.add(hash_of(t->items[i]));
        return h.end(t->len);
      }
      break;
    }
    case K_SET:
      if (o->aux) {
        uint64_t h = 0x1234;
        uint32_t pos = 0;
        V k;
        while (dict_next(v, &pos, &k, nullptr)) h ^= hash_of(k) * 0x9e3779b97f4a7c15ull;
        return h;
      }
      throwf(e_TypeError, "unhashable type: 'set'");
    case K_LIST: case K_DICT: case K_BYTEARRAY: case K_SLICE: case K_DEQUE:  // python3 here gives slices no hash either
      if (o->type->builtin) throwf(e_TypeError, "unhashable type: '%s'", type_name(v));
      break;
    case K_RANGE: {
      Range* r = P<Range>(v);
      return uint64_t(r->start) * 31 + uint64_t(r->stop) * 17 + uint64_t(r->step);
    }
    case K_BOUND:  // equal bound methods hash alike: by their object's identity and function
      return (uint64_t(P<Bound>(v)->self) >> 4) ^ hash_of(P<Bound>(v)->func);
    case K_MEMVIEW: {  // a read-only view of bytes hashes as the bytes it shows
      MemView* m = P<MemView>(v);
      if (m->released) memview_released();
      if (!m->ro) throwf(e_ValueError, "cannot hash writable memoryview object");
      char f = buffer_format(v);
      if (f != 'B' && f != 'b') throwf(e_ValueError, "memoryview: hashing is restricted to formats 'B', 'b' or 'c'");
      size_t n;
      uint8_t* p = bytes_data(v, &n);
      return str_hash(mkbytes(p, n));
    }
    default: break;
  }
  if (!o->type->builtin) {
    V h = type_lookup(o->type, NAME(N_hash));
    if (h == NONE()) throwf(e_TypeError, "unhashable type: '%s'", type_name(v));
    if (h && kind_of(h) != K_NATIVE) {
      V r = scall1(h, v);
      if (!int_is(r)) throwf(e_TypeError, "__hash__ method should return an integer");
      // A result that fits the hash width is the hash itself (-1 excepted,
      // which stands for an error in the hash protocol); a wider one is
      // reduced as an int's hash is.
      if (!int_fits_i64(r)) return int_hash(r);
      int64_t x = int_as_i64(r);
      return uint64_t(x == -1 ? -2 : x);
    }
    if (o->kind == K_LIST || o->kind == K_DICT || (o->kind == K_SET && !o->aux))
      throwf(e_TypeError, "unhashable type: '%s'", type_name(v));
  }
  return uint64_t(v) >> 4;
}


static int seq_len_items(V v, V** items) {
  if (O(v)->kind == K_TUPLE) {
    *items = P<Tuple>(v)->items;
    return int(P<Tuple>(v)->len);
  }
  *items = P<List>(v)->items;
  return int(P<List>(v)->len);
}

static bool is_num(V v) {
  if (is_small(v)) return true;
  uint8_t k = O(v)->kind;
  return k == K_BIGINT || k == K_BOOL || k == K_FLOAT;
}

static int num_cmp(V a, V b) {  // -1 0 1, 2 unordered (NaN)
  bool fa = !is_small(a) && O(a)->kind == K_FLOAT;
  bool fb = !is_small(b) && O(b)->kind == K_FLOAT;
  if (!fa && !fb) return int_cmp(kind_of(a) == K_BOOL ? mk_small(a == TRUE_()) : a,
                                 kind_of(b) == K_BOOL ? mk_small(b == TRUE_()) : b);
  double x, y;
  if (fa && fb) {
    x = P<Float>(a)->d;
    y = P<Float>(b)->d;
  } else if (fa) {
    x = P<Float>(a)->d;
    if (std::isnan(x)) return 2;
    if (std::isinf(x)) return x > 0 ? 1 : -1;
    // compare exactly against the integer
    double fl = std::floor(x);
    V bi = kind_of(b) == K_BOOL ? mk_small(b == TRUE_()) : b;
    if (std::fabs(x) < 9.0e15 && (is_small(bi) && std::llabs(small_val(bi)) < (1ll << 53))) {
      y = double(small_val(bi));
    } else {
      int c = int_cmp(int_from_double(fl), bi);
      if (c != 0) return c;
      return x > fl ? 1 : 0;
    }
  } else {
    int r = num_cmp(b, a);
    return r == 2 ? 2 : -r;
  }
  if (std::isnan(x) || std::isnan(y)) return 2;
  return x < y ? -1 : x > y;
}


// Exact built-in numbers only: a subclass may order its own way.
static inline bool plain_number(Type* t) { return t == &t_int || t == &t_float || t == &t_bool; }

int order3(V a, V b, int nest) {
  if (is_small(a) && is_small(b)) return small_val(a) < small_val(b) ? int(ORD_LT) : small_val(a) > small_val(b);
  Type* ta = type_of(a);
  Type* tb = type_of(b);
  if (ta == &t_str && tb == &t_str) return str_order(P<Str>(a), P<Str>(b));
  if (ta == &t_float && tb == &t_float) {
    double x = P<Float>(a)->d, y = P<Float>(b)->d;
    return x < y ? ORD_LT : x > y ? ORD_GT : x == y ? ORD_EQ : ORD_NAN;
  }
  if (plain_number(ta) && plain_number(tb)) return num_cmp(a, b);
  if (ta != tb || (ta != &t_tuple && ta != &t_list) || nest >= 8) return ORD_UNKNOWN;
  // by the first items that differ (the very same object is equal to
  // itself, a NaN too), else by length; no call out, so nothing can change
  // a list on the way
  V *ia, *ib;
  int na = seq_len_items(a, &ia), nb = seq_len_items(b, &ib);
  for (int i = 0, n = std::min(na, nb); i < n; i++) {
    V x = ia[i], y = ib[i];
    if (x == y) continue;
    int c;
    if (is_small(x) && is_small(y)) c = small_val(x) < small_val(y) ? int(ORD_LT) : ORD_GT;  // unequal
    else if (!is_small(x) && !is_small(y) && O(x)->type == &t_str && O(y)->type == &t_str)
      c = str_order(P<Str>(x), P<Str>(y));
    else
      c = order3(x, y, nest + 1);
    if (c != ORD_EQ) return c;
  }
  return na < nb ? int(ORD_LT) : na > nb;
}

static const char* cmp_sym[] = {"<", "<=", "==", "!=", ">", ">="};
static const int cmp_swap[] = {CMP_GT, CMP_GE, CMP_EQ, CMP_NE, CMP_LT, CMP_LE};
static const int cmp_names[] = {N_lt, N_le, N_eq, N_ne, N_gt, N_ge};

static V set_compare(V a, V b, int op) {
  Dict* x = P<Dict>(a);
  Dict* y = P<Dict>(b);
  auto subset = [](V p, V q) {
    uint32_t pos = 0;
    V k;
    while (dict_next(p, &pos, &k, nullptr))
      if (!set_has(q, k)) return false;
    return true;
  };
  switch (op) {
    case CMP_EQ: return BOOL(x->used == y->used && subset(a, b));
    case CMP_NE: return BOOL(!(x->used == y->used && subset(a, b)));
    case CMP_LE: return BOOL(subset(a, b));
    case CMP_LT: return BOOL(x->used < y->used && subset(a, b));
    case CMP_GE: return BOOL(subset(b, a));
    case CMP_GT: return BOOL(y->used < x->used && subset(b, a));
  }
  return BOOL(false);
}

// A keys or items view: what set operations and comparisons take as a set.
static bool set_like_view(V v) { return kind_of(v) == K_DICTVIEW && O(v)->aux != 1; }
// The set a keys or items view stands for (a set stands for itself).
static V view_set(V v) {
  if (kind_of(v) == K_SET) return v;
  V s = mkset();
  uint32_t pos = 0;
  V k, x;
  bool items = O(v)->aux == 2;
  while (dict_next(P<DictView>(v)->d, &pos, &k, &x)) set_add(s, items ? tuple_of({k, x}) : k);
  return s;
}

V set_binop(int op, V a, V b, bool inplace);  // seqops.cpp

// view & other (either side): the items of the smaller side found in the
// larger, so only the items kept need a hash; a set no smaller than the
// view keeps its own intersection.
static V view_and(V a, V b) {
  if (!set_like_view(a)) std::swap(a, b);
  int64_t la = len_of(a);
  if (kind_of(b) == K_SET && la <= len_of(b)) return set_binop(OP_AND, b, view_set(a), false);
  if (set_like_view(b) && len_of(b) > la) std::swap(a, b);
  V r = mkset();
  V it = get_iter(b);
  for (V x; (x = iter_next(it));)
    if (contains(a, x)) set_add(r, x);
  return r;
}

V builtin_compare(V a, V b, int op) {
  // returns 0 when not handled
  if (is_num(a) && is_num(b)) return BOOL(order_gives(num_cmp(a, b), op));
  if (is_small(a) || is_small(b)) return 0;
  uint8_t ka = O(a)->kind, kb = O(b)->kind;
  if (ka == K_DEQUE && kb == K_DEQUE) return deque_compare(a, b, op);
  if ((ka == K_MEMVIEW || kb == K_MEMVIEW) && (op == CMP_EQ || op == CMP_NE)) {
    // a view equals a buffer that holds as many equal items, whatever their
    // format; a released view equals only itself
    char fa = buffer_format(a), fb = buffer_format(b);
    if (!fa || !fb) return 0;
    bool e;
    if ((ka == K_MEMVIEW && P<MemView>(a)->released) || (kb == K_MEMVIEW && P<MemView>(b)->released)) {
      e = a == b;
    } else if (fa == fb && fa != 'f' && fa != 'd') {
      size_t la, lb;
      uint8_t* pa = bytes_data(a, &la);
      uint8_t* pb = bytes_data(b, &lb);
      e = la == lb && memcmp(pa, pb, la) == 0;
    } else {
      V ia = get_iter(a), ib = get_iter(b);
      e = true;
      for (;;) {
        V x = iter_next(ia), y = iter_next(ib);
        if (!x || !y) {
          e = !x && !y;
          break;
        }
        if (!eq(x, y)) {
          e = false;
          break;
        }
      }
    }
    return BOOL(op == CMP_EQ ? e : !e);
  }
  if (ka == K_BOUND && kb == K_BOUND && (op == CMP_EQ || op == CMP_NE)) {
    // the same function bound to the very same object: `obj.m == obj.m`
    // although each look-up makes a new bound method
    Bound* x = P<Bound>(a);
    Bound* y = P<Bound>(b);
    bool e = x->self == y->self && (x->func == y->func || eq(x->func, y->func));
    return BOOL(op == CMP_EQ ? e : !e);
  }
  if ((ka == K_STR && kb == K_STR) || ((ka == K_BYTES || ka == K_BYTEARRAY) && (kb == K_BYTES || kb == K_BYTEARRAY))) {
    const char* pa; size_t la; const char* pb; size_t lb;
    // an empty bytearray may have no buffer at all
    auto bytes_of = [](V v, const char** p, size_t* n) {
      if (kind_of(v) == K_BYTEARRAY) {
        ByteArray* ba = P<ByteArray>(v);
        *p = ba->buf ? (const char*)ba->buf->data : "";
        *n = ba->len;
      } else {
        *p = P<Str>(v)->data;
        *n = P<Str>(v)->len;
      }
    };
    bytes_of(a, &pa, &la);
    bytes_of(b, &pb, &lb);
    if (op == CMP_EQ || op == CMP_NE) {
      bool e = la == lb && memcmp(pa, pb, la) == 0;
      return BOOL(op == CMP_EQ ? e : !e);
    }
    int c = memcmp(pa, pb, std::min(la, lb));
    if (c == 0) c = la < lb ? -1 : la > lb;
    return BOOL(order_gives(c < 0 ? -1 : c > 0, op));
  }
  if ((ka == K_TUPLE && kb == K_TUPLE) || (ka == K_LIST && kb == K_LIST)) {
    V *ia, *ib;
    int na = seq_len_items(a, &ia), nb = seq_len_items(b, &ib);
    if ((op == CMP_EQ || op == CMP_NE) && na != nb) return BOOL(op == CMP_NE);
    // nested containers compare recursively: their depth counts as calls do
    if (++S.depth > S.max_depth) {
      S.depth--;
      throwf(e_RecursionError, "maximum recursion depth exceeded in comparison");
    }
    struct Nest {
      ~Nest() { S.depth--; }
    } nest;
    check_stack();
    int i = 0;
    for (; i < na && i < nb; i++) {
      V x = ka == K_TUPLE ? P<Tuple>(a)->items[i] : P<List>(a)->items[i];
      V y = kb == K_TUPLE ? P<Tuple>(b)->items[i] : P<List>(b)->items[i];
      if (x != y && !eq(x, y)) {
        if (op == CMP_EQ) return BOOL(false);
        if (op == CMP_NE) return BOOL(true);
        return richcmp(x, y, op);  // the items' own answer, whatever it is
      }
      na = seq_len_items(a, &ia);
      nb = seq_len_items(b, &ib);
    }
    return BOOL(order_gives(na < nb ? -1 : na > nb, op));
  }
  if (ka == K_DICT && kb == K_DICT && (op == CMP_EQ || op == CMP_NE)) {
    Dict* x = P<Dict>(a);
    Dict* y = P<Dict>(b);
    bool e = x->used == y->used;
    if (e) {
      uint32_t pos = 0;
      V k, v;
      while (dict_next(a, &pos, &k, &v)) {
        V w = dict_lookup(b, k);
        if (!w || (w != v && !eq(v, w))) { e = false; break; }
      }
    }
    return BOOL(op == CMP_EQ ? e : !e);
  }
  if (ka == K_SET && kb == K_SET) return set_compare(a, b, op);
  if (ka == K_SLICE && kb == K_SLICE) {  // as the tuples of their three fields
    Slice* x = P<Slice>(a);
    Slice* y = P<Slice>(b);
    return BOOL(compare(tuple_of({x->start, x->stop, x->step}), tuple_of({y->start, y->stop, y->step}), op));
  }
  if (ka == K_RANGE && kb == K_RANGE && (op == CMP_EQ || op == CMP_NE)) {
    Range* x = P<Range>(a);
    Range* y = P<Range>(b);
    int64_t lx = len_of(a), ly = len_of(b);
    bool e = lx == ly && (lx == 0 || (x->start == y->start && (lx == 1 || x->step == y->step)));
    return BOOL(op == CMP_EQ ? e : !e);
  }
  // keys and items views compare as sets do, with each other and with sets:
  // by their sizes and by whether each item of one is in the other, so an
  // item's value needs no hash
  bool va = set_like_view(a), vb = set_like_view(b);
  if ((va || ka == K_SET) && (vb || kb == K_SET) && (va || vb)) {
    auto within = [](V p, V q) {
      V it = get_iter(p);
      for (V x; (x = iter_next(it));)
        if (!contains(q, x)) return false;
      return true;
    };
    int64_t la = len_of(a), lb = len_of(b);
    switch (op) {
      case CMP_EQ: case CMP_NE: {
        bool e = la == lb && (va ? within(a, b) : within(b, a));  // the view's items are looked for
        return BOOL(e == (op == CMP_EQ));
      }
      case CMP_LT: return BOOL(la < lb && within(a, b));
      case CMP_LE: return BOOL(la <= lb && within(a, b));
      case CMP_GT: return BOOL(la > lb && within(b, a));
      default: return BOOL(la >= lb && within(b, a));
    }
  }
  return 0;
}

// Whether a built-in number on the left does arithmetic and comparisons
// with b itself: an int with an int, a float with an int or a float (an int
// or float subclass's instance is one), before any reflected method of b's.
static bool number_kind(V v) {
  uint8_t k = kind_of(v);
  return k == K_BIGINT || k == K_BOOL || k == K_FLOAT;
}
static bool number_takes(V a, V b) {
  uint8_t ka = kind_of(a), kb = kind_of(b);
  bool ib = kb == K_BIGINT || kb == K_BOOL;
  if (ka == K_BIGINT || ka == K_BOOL) return ib;
  return ka == K_FLOAT && (ib || kb == K_FLOAT);
}

// Reflected first when b's type is a subclass of a's.
static inline bool cmp_b_first(V a, V b, bool ub) {
  return ub && type_of(b) != type_of(a) && issubtype(type_of(b), type_of(a));
}

static V compare_error(V a, V b, int op) {
  return exc_msgf(e_TypeError, "'%s' not supported between instances of '%s' and '%s'", cmp_sym[op], type_name(a),
                  type_name(b));
}

// The protocol from its pass `from` on (1: a's own method gave NotImplemented).
static V richcmp_from(V a, V b, int op, int from) {
  bool ua = !is_small(a) && !O(a)->type->builtin;
  bool ub = !is_small(b) && !O(b)->type->builtin;
  if (!ua && !ub) {
    V r = builtin_compare(a, b, op);
    if (r) return r;
  } else {
    bool b_first = cmp_b_first(a, b, ub);
    for (int pass = from; pass < 2; pass++) {
      bool use_b = (pass == 0) == b_first;
      V self = use_b ? b : a, other = use_b ? a : b;
      int o = use_b ? cmp_swap[op] : op;
      bool user = !is_small(self) && !O(self)->type->builtin;
      V m = user ? type_lookup(O(self)->type, NAME(cmp_names[o])) : 0;
      V m2 = user && o == CMP_NE ? type_lookup(O(self)->type, NAME(N_eq)) : 0;
      if (m && kind_of(m) != K_NATIVE) {
        V r = scall2(m, self, other);
        if (r != VP(&notimpl_obj)) return r;
      } else if (number_takes(self, other)) {
        // a number's own comparison (also one a float or int subclass
        // inherits, != too), in its turn
        if (V r = builtin_compare(self, other, o)) return r;
      } else if (m2 && kind_of(m2) != K_NATIVE) {
        V r = scall2(m2, self, other);
        if (r != VP(&notimpl_obj)) return BOOL(!truth(r));
      }
    }
    // numbers had their turns above: one whose class declined is not
    // compared as a number after all
    if (!(number_kind(a) && number_kind(b))) {
      V r = builtin_compare(a, b, op);
      if (r) return r;
    }
  }
  if (op == CMP_EQ) return BOOL(a == b);
  if (op == CMP_NE) return BOOL(a != b);
  throw_exc(compare_error(a, b, op));
}

V richcmp_general(V a, V b, int op) { return richcmp_from(a, b, op, 0); }

V compare_first_method(V a, V b, int op) {
  if (is_small(a) || O(a)->type->builtin) return 0;
  Type* ta = O(a)->type;
  Type* tb = type_of(b);
  uint16_t key = uint16_t(PAIR_COMPARE + op);
  bool hit;
  PairCacheEntry& e = pair_cache(ta, tb, key, &hit);
  if (hit) return e.val;
  V m = 0;
  if (!cmp_b_first(a, b, !tb->builtin)) {
    m = type_lookup(ta, NAME(cmp_names[op]));
    if (m && kind_of(m) != K_FUNC) m = 0;
  }
  pair_cache_keep(e, ta, tb, key, m);
  return m;
}

V compare_after_first(V a, V b, int op) { return richcmp_from(a, b, op, 1); }

// An instance of a class (no built-in value, which order3 compares).
static inline bool class_instance(V v) { return !is_small(v) && !O(v)->type->builtin; }

// The protocol for a on the left an instance of a class, as sorting, min,
// max and searches ask it: when a's own method comes first and is a Python
// function (found through the pair cache, not the class's namespaces) it
// is called straight away; the rest of the protocol only if it declines.
static V richcmp_instance(V a, V b, int op) {
  if (V m = compare_first_method(a, b, op)) {
    Func* fn = P<Func>(m);
    if (!(fn->code->flags & CO_GEN)) {
      V ab[2] = {a, b};
      V r = vm_call_function(fn, 2, ab, 0, nullptr, 0);
      return r != VP(&notimpl_obj) ? r : compare_after_first(a, b, op);
    }
  }
  return richcmp_general(a, b, op);
}

// A comparison's result taken as a bool: most often a bool already.
static inline bool result_truth(V r) { return r == TRUE_() ? true : r != FALSE_() && truth(r); }

V richcmp(V a, V b, int op) {
  if (class_instance(a)) return richcmp_instance(a, b, op);
  int c = order3(a, b);
  if (c != ORD_UNKNOWN) return BOOL(order_gives(c, op));
  return richcmp_general(a, b, op);
}

V richcmp_soft(V a, V b, int op) {
  // classes made by type itself (`type(x) == Cls`) are equal only to themselves
  if (!is_small(a) && O(a)->type == &t_type && (op == CMP_EQ || op == CMP_NE) && !is_small(b) && O(b)->type == &t_type)
    return BOOL((a == b) == (op == CMP_EQ));
  int c = order3(a, b);
  if (c != ORD_UNKNOWN) return BOOL(order_gives(c, op));
  if (!type_of(a)->builtin || !type_of(b)->builtin) return richcmp_general(a, b, op);
  if (V r = builtin_compare(a, b, op)) return r;
  if (op == CMP_EQ) return BOOL(a == b);
  if (op == CMP_NE) return BOOL(a != b);
  return soft_raise(compare_error(a, b, op));
}

int compare(V a, V b, int op) {
  if (class_instance(a)) return result_truth(richcmp_instance(a, b, op));
  int c = order3(a, b);
  if (c != ORD_UNKNOWN) return order_gives(c, op);
  return result_truth(richcmp_general(a, b, op));
}

bool eq(V a, V b) {
  if (a == b) return true;
  if (class_instance(a)) return result_truth(richcmp_instance(a, b, CMP_EQ));
  if (!is_small(a) && !is_small(b) && O(a)->type == &t_str && O(b)->type == &t_str)
    return str_same_text(P<Str>(a), P<Str>(b));
  int c = order3(a, b);
  if (c != ORD_UNKNOWN) return c == ORD_EQ;
  return result_truth(richcmp_general(a, b, CMP_EQ));
}

bool truth(V v) {
  if (is_small(v)) return small_val(v) != 0;
  Obj* o = O(v);
  switch (o->kind) {
    case K_BOOL: return v == TRUE_();
    case K_NONE: return false;
    case K_FLOAT: return P<Float>(v)->d != 0.0;
    case K_BIGINT:
      if (o->type->builtin) return true;
      if (!type_lookup(o->type, NAME(N_bool)) && !type_lookup(o->type, NAME(N_len))) return P<Big>(v)->n != 0;
      break;
    case K_STR: case K_BYTES:
      if (o->type->builtin) return P<Str>(v)->len != 0;
      break;
    case K_LIST:
      if (o->type->builtin) return P<List>(v)->len != 0;
      break;
    case K_TUPLE:
      if (o->type->builtin) return P<Tuple>(v)->len != 0;
      break;
    case K_DICT: case K_SET:
      if (o->type->builtin) return P<Dict>(v)->used != 0;
      break;
    case K_BYTEARRAY:
      if (o->type->builtin) return P<ByteArray>(v)->len != 0;
      break;
    case K_DEQUE:
      if (o->type->builtin) return P<Deque>(v)->len != 0;
      break;
    case K_RANGE: return len_of(v) != 0;
    default: break;
  }
  if (!o->type->builtin) {
    V m = type_lookup(o->type, NAME(N_bool));
    if (m) {
      V r = scall1(m, v);
      if (kind_of(r) != K_BOOL) throwf(e_TypeError, "__bool__ should return bool, returned %s", type_name(r));
      return r == TRUE_();
    }
    m = type_lookup(o->type, NAME(N_len));
    if (m) return len_of(v) != 0;
  }
  return true;
}

// ---- repr / str ------------------------------------------------------------------

// The C stack's limit met while writing out nested containers, in
// python3's words for it.
static void repr_check_stack() {
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (__builtin_expect(reinterpret_cast<uintptr_t>(S.stack_top) - here <= S.stack_limit, 1)) return;
  try {
    check_stack_slow();
  } catch (PyError&) {
    throwf(e_RecursionError, "maximum recursion depth exceeded while getting the repr of an object");
  }
}

struct ReprGuard {
  bool recursive = false;
  bool pushed = false;
  explicit ReprGuard(V v) {
    for (int i = 0; i < S.repr_depth; i++)
      if (S.repr_stack[i] == v) recursive = true;
    if (!recursive) {
      repr_check_stack();
      if (S.repr_depth < 64) {
        S.repr_stack[S.repr_depth++] = v;
        pushed = true;
      }
    }
  }
  ~ReprGuard() {
    if (pushed) S.repr_depth--;
  }
};

// Whether repr() shows a code point as it is: not the controls, the format
// characters, the separators other than the space, surrogates, private use
// and the unassigned code points.
bool cp_printable(uint32_t c) {
  if (c < 0x7f) return c >= 0x20;
  return uni_flags(c) & U_PRINTABLE;
}

std::string str_repr_text(const char* s, size_t n, bool bytes) {
  bool has_sq = memchr(s, '\'', n) != nullptr, has_dq = memchr(s, '"', n) != nullptr;
  char q = (has_sq && !has_dq) ? '"' : '\'';
  std::string out;
  if (bytes) out += 'b';
  out += q;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = (unsigned char)s[i];
    if (c == (unsigned char)q || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f || (bytes && c >= 0x80)) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else if (c >= 0x80) {
      // decode to check for non-printable code points (C1 controls)
      size_t used;
      uint32_t cp = utf8_get(s + i, n - i, &used);
      if (!cp_printable(cp)) {
        char buf[16];
        snprintf(buf, sizeof buf, cp < 0x100 ? "\\x%02x" : cp < 0x10000 ? "\\u%04x" : "\\U%08x", cp);
        out += buf;
      } else {
        out.append(s + i, used);
      }
      i += used - 1;
    } else {
      out += char(c);
    }
  }
  out += q;
  return out;
}

static std::string addr_text(V v) {
  char buf[32];
  snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)v);
  return buf;
}

std::string repr_s(V v) {
  if (is_small(v)) return int_to_string(v);
  Obj* o = O(v);
  if (!o->type->builtin || o->kind == K_INSTANCE) {
    V m = type_lookup(o->type, NAME(N_repr));
    if (m && kind_of(m) != K_NATIVE) {
      V r = scall1(m, v);
      if (kind_of(r) != K_STR) throwf(e_TypeError, "__repr__ returned non-string (type %s)", type_name(r));
      return sv(r);
    }
  }
  switch (o->kind) {
    case K_NONE: return "None";
    case K_BOOL: return v == TRUE_() ? "True" : "False";
    case K_BIGINT: return int_to_string(v);
    case K_FLOAT: return float_repr(P<Float>(v)->d);
    case K_STR: return str_repr_text(P<Str>(v)->data, P<Str>(v)->len, false);
    case K_BYTES: return str_repr_text(P<Str>(v)->data, P<Str>(v)->len, true);
    case K_BYTEARRAY: {
      ByteArray* b = P<ByteArray>(v);
      std::string r = str_repr_text(b->buf ? (const char*)b->buf->data : "", b->len, true);
      if (r.size() > 1 && r[1] == '"') {  // a bytearray escapes ' also between double quotes
        std::string e;
        for (char c : r) c == '\'' ? e += "\\'" : e += c;
        r = e;
      }
      return type_name_s(o->type) + "(" + r + ")";
    }
    case K_LIST: case K_TUPLE: {
      if (o->type == &t_union) {  // int | None
        std::string s;
        for (uint32_t i = 0; i < P<Tuple>(v)->len; i++) {
          V x = P<Tuple>(v)->items[i];
          if (i) s += " | ";
          if (x == VP(&t_none)) {
            s += "None";
            continue;
          }
          Type* t = P<Type>(x);
          std::string mod = t->module && kind_of(t->module) == K_STR ? sv(t->module) : "builtins";
          s += (mod == "builtins" ? "" : mod + ".") + str_s(getattr(x, NAME(N_qualname)));
        }
        return s;
      }
      ReprGuard g(v);
      if (g.recursive) return o->kind == K_LIST ? "[...]" : "(...)";
      std::string s = o->kind == K_LIST ? "[" : "(";
      int n = o->kind == K_LIST ? int(P<List>(v)->len) : int(P<Tuple>(v)->len);
      for (int i = 0; i < n; i++) {
        if (i) s += ", ";
        V x = o->kind == K_LIST ? P<List>(v)->items[i] : P<Tuple>(v)->items[i];
        s += repr_s(x);
        n = o->kind == K_LIST ? int(P<List>(v)->len) : n;
      }
      if (o->kind == K_TUPLE && n == 1) s += ",";
      s += o->kind == K_LIST ? "]" : ")";
      return s;
    }
    case K_DICT: {
      ReprGuard g(v);
      if (g.recursive) return "{...}";
      std::string s = "{";
      uint32_t pos = 0;
      V k, x;
      bool first = true;
      while (dict_next(v, &pos, &k, &x)) {
        if (!first) s += ", ";
        first = false;
        s += repr_s(k) + ": " + repr_s(x);
      }
      return s + "}";
    }
    case K_SET: {
      ReprGuard g(v);
      bool frozen = o->aux;
      std::string nm = type_name_s(o->type);
      if (P<Dict>(v)->used == 0) return nm + "()";
      if (g.recursive) return nm + "(...)";
      std::string s = frozen ? nm + "({" : (o->type == &t_set ? "{" : nm + "({");
      uint32_t pos = 0;
      V k;
      bool first = true;
      while (dict_next(v, &pos, &k, nullptr)) {
        if (!first) s += ", ";
        first = false;
        s += repr_s(k);
      }
      return s + ((frozen || o->type != &t_set) ? "})" : "}");
    }
    case K_DEQUE: {
      // a deque that holds itself shows there as [...]; items are read by
      // place again after each repr, which may change the deque
      ReprGuard g(v);
      if (g.recursive) return "[...]";
      Deque* d = P<Deque>(v);
      std::string s = type_name_s(o->type) + "([";
      for (uint32_t i = 0; i < d->len; i++) {
        if (i) s += ", ";
        s += repr_s(deque_at(d, i));
      }
      s += "]";
      if (o->flags & 1) s += ", maxlen=" + std::to_string(d->maxlen);
      return s + ")";
    }
    case K_RANGE: {
      Range* r = P<Range>(v);
      std::string s = "range(" + std::to_string(r->start) + ", " + std::to_string(r->stop);
      if (r->step != 1) s += ", " + std::to_string(r->step);
      return s + ")";
    }
    case K_SLICE: {
      Slice* s = P<Slice>(v);
      return "slice(" + repr_s(s->start) + ", " + repr_s(s->stop) + ", " + repr_s(s->step) + ")";
    }
    case K_FUNC: return "<function " + sv(func_qualname(v)) + " at " + addr_text(v) + ">";
    case K_NATIVE: return "<built-in function " + std::string(P<Native>(v)->cname) + ">";
    case K_BOUND: {
      Bound* b = P<Bound>(v);
      V f = b->func;
      std::string fn = kind_of(f) == K_FUNC ? sv(func_qualname(f))
                     : kind_of(f) == K_NATIVE ? std::string(P<Native>(f)->cname) : "?";
      if (kind_of(f) == K_NATIVE)
        return "<built-in method " + fn + " of " + type_name_s(type_of(b->self)) + " object at " + addr_text(b->self) + ">";
      return "<bound method " + fn + " of " + repr_s(b->self) + ">";
    }
    case K_TYPE: {
      Type* t = P<Type>(v);
      std::string mod;
      if (t->module && kind_of(t->module) == K_STR && sv(t->module) != "builtins") mod = sv(t->module) + ".";
      V qn = dict_lookup_str(t->dict, intern("__qualname__"));
      return "<class '" + mod + (qn && kind_of(qn) == K_STR ? sv(qn) : sv(t->name)) + "'>";
    }
    case K_MODULE: return "<module '" + sv(P<Module>(v)->name) + "'>";
    case K_GEN: return "<generator object " + sv(P<Gen>(v)->name) + " at " + addr_text(v) + ">";
    case K_CODE: return "<code object " + sv(P<Code>(v)->name) + ">";
    case K_CELL: return "<cell at " + addr_text(v) + ">";
    case K_NOTIMPL: return "NotImplemented";
    case K_ELLIPSIS: return "Ellipsis";
    case K_EXC: {
      Exc* e = P<Exc>(v);
      Tuple* a = P<Tuple>(e->args);
      std::string s = type_name_s(o->type) + "(";
      for (uint32_t i = 0; a && i < a->len; i++) {
        if (i) s += ", ";
        s += repr_s(a->items[i]);
      }
      return s + ")";
    }
    case K_PROPERTY: return "<property object at " + addr_text(v) + ">";
    case K_MEMVIEW: return (P<MemView>(v)->released ? "<released memory at " : "<memory at ") + addr_text(v) + ">";
    case K_DICTVIEW: {
      static const char* nm[] = {"dict_keys", "dict_values", "dict_items"};
      std::string s = std::string(nm[o->aux]) + "([";
      uint32_t pos = 0;
      V k, x;
      bool first = true;
      while (dict_next(P<DictView>(v)->d, &pos, &k, &x)) {
        if (!first) s += ", ";
        first = false;
        if (o->aux == 0) s += repr_s(k);
        else if (o->aux == 1) s += repr_s(x);
        else s += "(" + repr_s(k) + ", " + repr_s(x) + ")";
      }
      return s + "])";
    }
    default: break;
  }
  std::string mod;
  Type* t = o->type;
  if (t->module && kind_of(t->module) == K_STR && sv(t->module) != "builtins") mod = sv(t->module) + ".";
  return "<" + mod + type_name_s(t) + " object at " + addr_text(v) + ">";
}

// What a class's own __str__ (str) or __repr__ gives for v, checked as
// str_s and repr_s check it; 0 when v's class has no such method in Python.
// Its str comes back as it is (a subclass's too, as python3 gives it).
static V text_by_method(V v, bool str) {
  Obj* o = O(v);
  if (o->type->builtin && o->kind != K_INSTANCE) return 0;
  V m = type_lookup(o->type, NAME(str ? N_str : N_repr));
  // object's __str__ gives the class's own __repr__, checked as a __str__
  if (str && (!m || kind_of(m) == K_NATIVE) && o->kind == K_INSTANCE) m = type_lookup(o->type, NAME(N_repr));
  if (!m || kind_of(m) == K_NATIVE) return 0;
  V r = scall1(m, v);
  if (kind_of(r) != K_STR)
    throwf(e_TypeError, "%s returned non-string (type %s)", str ? "__str__" : "__repr__", type_name(r));
  return r;
}

V repr_of(V v) {
  if (is_small(v)) return str_of(v);
  if (V r = text_by_method(v, false)) return r;
  return mkstr(repr_s(v));
}

// "'utf-8' codec can't decode byte 0xff in position 0: invalid start byte"
// from the error's (encoding, object, start, end, reason).
static std::string unicode_error_text(bool decode, V* a) {
  std::string enc = str_s(a[0]), why = str_s(a[4]);
  int64_t start = int_as_i64(a[2]), end = int_as_i64(a[3]);
  char buf[64];
  if (end == start + 1 && start >= 0 && start < len_of(a[1])) {
    if (decode) {
      snprintf(buf, sizeof buf, "byte 0x%02x", unsigned(int_as_i64(getitem(a[1], a[2]))));
    } else {
      V ch = getitem(a[1], a[2]);
      uint32_t cp = kind_of(ch) == K_STR && P<Str>(ch)->len ? utf8_get(P<Str>(ch)->data, P<Str>(ch)->len) : 0;
      snprintf(buf, sizeof buf, cp < 0x100 ? "character '\\x%02x'" : cp < 0x10000 ? "character '\\u%04x'"
                                                                           : "character '\\U%08x'", cp);
    }
    return "'" + enc + "' codec can't " + (decode ? "decode " : "encode ") + buf + " in position " +
           std::to_string(start) + ": " + why;
  }
  return "'" + enc + "' codec can't " + (decode ? "decode bytes" : "encode characters") + " in position " +
         std::to_string(start) + "-" + std::to_string(end - 1) + ": " + why;
}

std::string exc_str(V v) {
  Exc* e = P<Exc>(v);
  Tuple* a = P<Tuple>(e->args);
  uint32_t n = a ? a->len : 0;
  if (issubtype(O(v)->type, e_KeyError) && n == 1) return repr_s(a->items[0]);
  if (issubtype(O(v)->type, e_OSError)) {
    // "[Errno 2] strerror", and the file names it was given
    V f = getattr(v, intern("filename"));
    if (n == 2 || f != NONE()) {
      std::string r = "[Errno " + (n >= 1 ? str_s(a->items[0]) : "None") + "] " +
                      (n >= 2 ? str_s(a->items[1]) : "None");
      if (f == NONE()) return r;
      r += ": " + repr_s(f);
      V f2 = getattr(v, intern("filename2"));
      return f2 == NONE() ? r : r + " -> " + repr_s(f2);
    }
  }
  bool dec = issubtype(O(v)->type, e_UnicodeDecodeError);
  if ((dec || issubtype(O(v)->type, e_UnicodeEncodeError)) && n == 5 && int_is(a->items[2]) && int_is(a->items[3]))
    return unicode_error_text(dec, a->items);
  if (issubtype(O(v)->type, e_SyntaxError)) {
    // the message, then where it is: the file's own name and the line
    V msg = getattr(v, intern("msg"));
    V file = getattr(v, intern("filename"));
    V line = getattr(v, intern("lineno"));
    std::string r = str_s(msg);
    bool has_file = kind_of(file) == K_STR;
    bool has_line = kind_of(line) == K_BIGINT;
    std::string f = has_file ? sv(file) : "";
    size_t slash = f.rfind('/');
    if (slash != std::string::npos) f = f.substr(slash + 1);
    if (has_file && has_line) return r + " (" + f + ", line " + int_to_string(line) + ")";
    if (has_file) return r + " (" + f + ")";
    if (has_line) return r + " (line " + int_to_string(line) + ")";
    return r;
  }
  if (n == 0) return "";
  if (n == 1) return str_s(a->items[0]);
  return repr_s(e->args);
}

std::string str_s(V v) {
  if (is_small(v)) return int_to_string(v);
  Obj* o = O(v);
  if (o->kind == K_STR && o->type == &t_str) return std::string(P<Str>(v)->data, P<Str>(v)->len);
  if (!o->type->builtin || o->kind == K_INSTANCE) {
    V m = type_lookup(o->type, NAME(N_str));
    // object's __str__ gives the class's own __repr__, checked as a __str__
    if ((!m || kind_of(m) == K_NATIVE) && o->kind == K_INSTANCE) m = type_lookup(o->type, NAME(N_repr));
    if (m && kind_of(m) != K_NATIVE) {
      V r = scall1(m, v);
      if (kind_of(r) != K_STR) throwf(e_TypeError, "__str__ returned non-string (type %s)", type_name(r));
      return sv(r);
    }
  }
  if (o->kind == K_STR) return std::string(P<Str>(v)->data, P<Str>(v)->len);
  if (o->kind == K_EXC) {
    V m = type_lookup(o->type, NAME(N_repr));
    (void)m;
    return exc_str(v);
  }
  return repr_s(v);
}

V str_of(V v) {
  if (is_small(v)) {
    char buf[24];
    return mkstr_ascii(buf, small_to_dec(small_val(v), buf));
  }
  if (O(v)->kind == K_STR && O(v)->type == &t_str) return v;
  if (V r = text_by_method(v, true)) return r;
  return mkstr(str_s(v));
}

// ---- length, items, containment ------------------------------------------------------
int64_t len_result(V r) {
  if (!int_is(r)) throwf(e_TypeError, "'%s' object cannot be interpreted as an integer", type_name(r));
  if (!int_fits_i64(r)) throwf(e_OverflowError, "cannot fit 'int' into an index-sized integer");
  int64_t n = int_as_i64(r);
  if (n < 0) throwf(e_ValueError, "__len__() should return >= 0");
  return n;
}

int64_t len_of(V v) {
  if (!is_small(v)) {
    Obj* o = O(v);
    if (o->type->builtin || o->kind != K_INSTANCE) {
      V m = o->type->builtin ? 0 : type_lookup(o->type, NAME(N_len));
      if (!own_special(m)) {
        switch (o->kind) {
          case K_STR: return P<Str>(v)->nchars;
          case K_BYTES: return P<Str>(v)->len;
          case K_BYTEARRAY: return P<ByteArray>(v)->len;
          case K_MEMVIEW: {
            extern int64_t memview_len(V);
            return memview_len(v);
          }
          case K_LIST: return P<List>(v)->len;
          case K_TUPLE: return P<Tuple>(v)->len;
          case K_DICT: case K_SET: return P<Dict>(v)->used;
          case K_DICTVIEW: return P<Dict>(P<DictView>(v)->d)->used;
          case K_DEQUE: return P<Deque>(v)->len;
          case K_RANGE: {  // in 128 bits: the span of two 64-bit bounds may not fit in 64
            Range* r = P<Range>(v);
            __int128 a = r->start, b = r->stop, st = r->step;
            __int128 n = st > 0 ? (b > a ? (b - a + st - 1) / st : 0) : (a > b ? (a - b - st - 1) / (-st) : 0);
            if (n > INT64_MAX) throwf(e_OverflowError, "Python int too large to convert to C ssize_t");
            return int64_t(n);
          }
          default: break;
        }
      }
    }
    V m = type_lookup(o->type, NAME(N_len));
    if (own_special(m)) return len_result(scall1(m, v));
  }
  throwf(e_TypeError, "object of type '%s' has no len()", type_name(v));
}

int64_t index_of(V v) {
  if (is_small(v)) return small_val(v);
  if (kind_of(v) == K_BOOL) return v == TRUE_();
  if (kind_of(v) == K_BIGINT) {
    if (!int_fits_i64(v)) throwf(e_OverflowError, "cannot fit 'int' into an index-sized integer");
    return int_as_i64(v);
  }
  if (!O(v)->type->builtin) {
    V m = type_lookup(O(v)->type, NAME(N_index));
    if (m) {
      V r = scall1(m, v);
      if (!int_is(r)) throwf(e_TypeError, "__index__ returned non-int (type %s)", type_name(r));
      return index_of(r);
    }
  }
  throwf(e_TypeError, "'%s' object cannot be interpreted as an integer", type_name(v));
}

int byte_of(V v, const char* what) {
  int64_t x = kind_of(v) == K_BIGINT && !is_small(v) && !int_fits_i64(v) ? -1 : index_of(v);
  if (x < 0 || x > 255) throwf(e_ValueError, "%s must be in range(0, 256)", what);
  return int(x);
}

// what: the sequence as "... index out of range" names it; noun: as "...
// indices must be integers" does
static int64_t norm_index(V k, int64_t len, const char* what, const char* noun) {
  // an int past any index is out of range, whatever its size
  if (kind_of(k) == K_BIGINT && !is_small(k) && !int_fits_i64(k)) {
    // a range measures its index as a number, the other sequences as a machine word
    if (!strcmp(noun, "range")) throwf(e_IndexError, "%s out of range", what);
    throwf(e_IndexError, "cannot fit 'int' into an index-sized integer");
  }
  if (!is_small(k) && !int_is(k) && !type_lookup(type_of(k), NAME(N_index))) {
    if (!strcmp(noun, "string")) throwf(e_TypeError, "string indices must be integers, not '%s'", type_name(k));
    throwf(e_TypeError, "%s indices must be integers or slices, not %s", noun, type_name(k));
  }
  int64_t i = index_of(k);
  if (i < 0) i += len;
  if (i < 0 || i >= len) throwf(e_IndexError, "%s out of range", what);
  return i;
}


// n items from every st-th place of `items` from place a on (made or read
// after any allocation: nothing runs between); an empty list may have no
// items at all, and an empty slice's a may lie before its first place
static inline void copy_strided(V* to, const V* items, int64_t a, int64_t n, int64_t st) {
  if (n <= 0) return;
  const V* from = items + a;
  if (st == 1) {
    memcpy(to, from, size_t(n) * sizeof(V));
    return;
  }
  for (int64_t i = 0; i < n; i++) to[i] = from[i * st];
}

V getitem(V o, V k) {
  if (!is_small(o)) {
    Obj* ob = O(o);
    if (is_small(k) && (ob->type == &t_str || ob->type == &t_bytes)) {
      // a character of ASCII text or a byte at a plain index: what scanning
      // loops (s[i], data[j]) ask for most
      Str* s = P<Str>(o);
      int64_t i = small_val(k);
      if (i < 0) i += s->len;
      if (uint64_t(i) < s->len) {
        unsigned char c = (unsigned char)s->data[i];
        if (ob->kind == K_BYTES) return mk_small(c);
        if ((s->flags & 1) && ST.char_strs[c]) return ST.char_strs[c];
      }
    }
    if (!ob->type->builtin) {
      V m = type_lookup(ob->type, NAME(N_getitem));
      if (own_special(m)) return scall2(m, o, k);
      if (ob->kind == K_INSTANCE) {
        if (m) return scall2(m, o, k);
        throwf(e_TypeError, "'%s' object is not subscriptable", type_name(o));
      }
    }
    if (ob->kind == K_DEQUE) return deque_getitem(o, k);
    bool is_slice = kind_of(k) == K_SLICE;
    switch (ob->kind) {
      case K_LIST: case K_TUPLE: {
        V* items;
        int len = seq_len_items(o, &items);
        if (!is_slice) return items[norm_index(k, len, ob->kind == K_LIST ? "list index" : "tuple index", ob->kind == K_LIST ? "list" : "tuple")];
        int64_t a, b, st, n;
        slice_indices(k, len, &a, &b, &st, &n);
        if (ob->kind == K_TUPLE) {
          if (st == 1 && n == len && ob->type == &t_tuple) return o;
          V t = mktuple(uint32_t(n));
          copy_strided(P<Tuple>(t)->items, P<Tuple>(o)->items, a, n, st);
          return t;
        }
        V l = mklist(uint32_t(n));
        copy_strided(P<List>(l)->items, P<List>(o)->items, a, n, st);
        P<List>(l)->len = uint32_t(n);
        return l;
      }
      case K_STR: {
        Str* s = P<Str>(o);
        if (!is_slice) {
          int64_t i = norm_index(k, s->nchars, "string index", "string");
          size_t off = utf8_offset(s, i);
          size_t e = off + 1;
          while (e < s->len && ((unsigned char)s->data[e] & 0xC0) == 0x80) e++;
          return mkstr(s->data + off, e - off);
        }
        int64_t a, b, st, n;
        slice_indices(k, s->nchars, &a, &b, &st, &n);
        if (st == 1) {
          size_t x = utf8_offset(s, a), y = utf8_offset(s, a + n);
          return str_from_utf8_count(s->data + x, y - x, uint32_t(n));
        }
        if (n == 0) return mkstr("", 0);
        if (s->flags & 1) {
          Str* r = str_alloc(size_t(n), uint32_t(n));
          const char* d = P<Str>(o)->data;
          for (int64_t i = 0; i < n; i++) r->data[i] = d[a + i * st];
          return VP(r);
        }
        // from character to character, |st| lead bytes on each step: once
        // to measure, once to copy into the new str
        auto walk = [&](const char* d, size_t len, char* to) {
          auto lead = [&](size_t i) { return ((unsigned char)d[i] & 0xC0) != 0x80; };
          size_t total = 0;
          size_t off = utf8_offset(P<Str>(o), a);
          for (int64_t i = 0;; i++) {
            size_t e = off + 1;
            while (e < len && !lead(e)) e++;
            if (to) memcpy(to + total, d + off, e - off);
            total += e - off;
            if (i + 1 == n) break;
            if (st > 0) {
              off = e;
              for (int64_t k = 1; k < st; k++)
                for (off++; !lead(off); off++) {}
            } else {
              for (int64_t k = 0; k < -st; k++)
                for (off--; !lead(off); off--) {}
            }
          }
          return total;
        };
        size_t bytes = walk(s->data, s->len, nullptr);
        Str* r = str_alloc(bytes, uint32_t(n));
        s = P<Str>(o);
        walk(s->data, s->len, r->data);
        return VP(r);
      }
      case K_MEMVIEW: {
        extern V memview_getitem(V, V);
        return memview_getitem(o, k);
      }
      case K_BYTES: case K_BYTEARRAY: {
        size_t len;
        uint8_t* p = bytes_data(o, &len);
        if (!is_slice) return mk_small(p[norm_index(k, int64_t(len), ob->kind == K_BYTES ? "index" : "bytearray index", ob->kind == K_BYTES ? "byte" : "bytearray")]);
        int64_t a, b, st, n;
        slice_indices(k, int64_t(len), &a, &b, &st, &n);
        if (st == 1 && ob->kind == K_BYTES) return mkbytes(p + a, size_t(n));
        std::string out(size_t(n), '\0');
        for (int64_t i = 0; i < n; i++) out[size_t(i)] = char(p[a + i * st]);
        if (ob->kind == K_BYTEARRAY) {
          extern V bytearray_from(const void*, size_t);
          return bytearray_from(out.data(), out.size());
        }
        return mkbytes(out.data(), out.size());
      }
      case K_DICT: {
        V v = dict_lookup(o, k);
        if (v) return v;
        if (!ob->type->builtin) {
          V m = type_lookup(ob->type, NAME(N_missing));
          if (m) return scall2(m, o, k);
        }
        throw_exc(make_exc(e_KeyError, tuple_of({k})));
      }
      case K_RANGE: {
        Range* r = P<Range>(o);
        int64_t len = len_of(o);
        // in 128 bits: an item lies within the range, but a product on the way may not fit
        if (!is_slice) return int_from_i64(int64_t(r->start + __int128(norm_index(k, len, "range object index", "range")) * r->step));
        // a step past the machine word would clamp in slice_indices: the range
        // it makes could not hold it anyway
        V kst = P<Slice>(k)->step;
        if (kind_of(kst) == K_BIGINT && !is_small(kst) && !int_fits_i64(kst))
          throwf(e_OverflowError, "Python int too large to convert to C ssize_t");
        int64_t a, b, st, n;
        slice_indices(k, len, &a, &b, &st, &n);
        __int128 start = r->start + __int128(a) * r->step, step = __int128(r->step) * st,
                 stop = r->start + __int128(b) * r->step;  // as the slice's own indices give it
        (void)n;
        auto fits = [](__int128 x) { return x >= INT64_MIN && x <= INT64_MAX; };
        if (!fits(start) || !fits(step) || !fits(stop)) throwf(e_OverflowError, "Python int too large to convert to C ssize_t");
        Range* nr = alloc<Range>(K_RANGE, &t_range);
        nr->start = int64_t(start);
        nr->step = int64_t(step);
        nr->stop = int64_t(stop);
        return VP(nr);
      }
      case K_TYPE: {
        // a class's own __class_getitem__; generic aliases such as list[int]
        // evaluate to the class itself
        Type* t = P<Type>(o);
        if (!t->builtin)
          if (V cg = getattr_opt(o, intern("__class_getitem__"))) return call1(cg, k);
        // a class that is no container, nor one's subclass, takes no parameters
        Type* root = t;
        while (!root->builtin && root->base) root = root->base;
        if (root == &t_object || root == &t_int || root == &t_float || root == &t_str || root == &t_bool ||
            root == &t_bytes || root->layout == K_EXC)
          throwf(e_TypeError, "type '%s' is not subscriptable", type_name_s(t).c_str());
        return o;
      }
      default: break;
    }
  }
  throwf(e_TypeError, "'%s' object is not subscriptable", type_name(o));
}

// Whether o's type subscripts as its built-in base does.
static bool builtin_getitem(Obj* ob) {
  if (ob->type->builtin) return true;
  V m = type_lookup(ob->type, NAME(N_getitem));
  return m && kind_of(m) == K_NATIVE;
}

V getitem_soft(V o, V k) {
  if (is_small(o)) return getitem(o, k);
  Obj* ob = O(o);
  if (is_small(k)) {
    // an index past the end
    const char* msg = nullptr;
    int64_t len = 0;
    switch (ob->kind) {
      case K_LIST: msg = "list index out of range"; len = P<List>(o)->len; break;
      case K_TUPLE: msg = "tuple index out of range"; len = P<Tuple>(o)->len; break;
      case K_STR: msg = "string index out of range"; len = P<Str>(o)->nchars; break;
      case K_BYTES: msg = "index out of range"; len = int64_t(P<Str>(o)->len); break;
      case K_RANGE: msg = "range object index out of range"; len = len_of(o); break;
      default: break;
    }
    int64_t i = small_val(k);
    if (msg && (i < -len || i >= len) && builtin_getitem(ob)) return soft_raise(new_exc_msg(e_IndexError, msg));
  }
  if (ob->kind == K_DICT && !ob->type->builtin && builtin_getitem(ob) &&
             !type_lookup(ob->type, NAME(N_missing))) {
    // a dict subclass's miss
    V v = dict_lookup(o, k);
    return v ? v : soft_raise(make_exc(e_KeyError, tuple_of({k})));
  }
  return getitem(o, k);
}

void list_set_slice(V l, V sl, V items);
void list_del_slice(V l, V sl);
void bytearray_set(V o, V k, V v);

void setitem(V o, V k, V v) {
  if (!is_small(o)) {
    Obj* ob = O(o);
    if (!ob->type->builtin) {
      V m = type_lookup(ob->type, NAME(N_setitem));
      if (own_special(m)) {
        V a[3] = {o, k, v};
        call_special(m, 3, a, 0);
        return;
      }
    }
    switch (ob->kind) {
      case K_LIST:
        if (kind_of(k) == K_SLICE) {
          list_set_slice(o, k, v);
          return;
        }
      {
        int64_t i = norm_index(k, P<List>(o)->len, "list assignment index", "list");
        gc_wb_slot(o, uint32_t(i), v);
        P<List>(o)->items[i] = v;
        return;
      }
      case K_DICT: dict_store(o, k, v); return;
      case K_BYTEARRAY: case K_MEMVIEW: bytearray_set(o, k, v); return;
      case K_DEQUE: deque_setitem(o, k, v); return;
      default: break;
    }
  }
  throwf(e_TypeError, "'%s' object does not support item assignment", type_name(o));
}

void delitem(V o, V k) {
  if (!is_small(o)) {
    Obj* ob = O(o);
    if (!ob->type->builtin) {
      V m = type_lookup(ob->type, NAME(N_delitem));
      if (m && kind_of(m) != K_NATIVE) {
        scall2(m, o, k);
        return;
      }
    }
    switch (ob->kind) {
      case K_LIST:
        if (kind_of(k) == K_SLICE) {
          list_del_slice(o, k);
          return;
        }
        list_pop(o, norm_index(k, P<List>(o)->len, "list assignment index", "list"));
        return;
      case K_DICT:
        if (!dict_remove(o, k)) throw_exc(make_exc(e_KeyError, tuple_of({k})));
        return;
      case K_BYTEARRAY: {
        if (kind_of(k) == K_SLICE) {
          extern void bytearray_del_slice(V, V);
          bytearray_del_slice(o, k);
          return;
        }
        ByteArray* b = P<ByteArray>(o);
        int64_t i = norm_index(k, b->len, "bytearray index", "bytearray");
        memmove(b->buf->data + i, b->buf->data + i + 1, b->len - i - 1);
        b->len--;
        return;
      }
      case K_MEMVIEW:
        if (P<MemView>(o)->released) memview_released();
        throwf(e_TypeError, P<MemView>(o)->ro ? "cannot modify read-only memory" : "cannot delete memory");
      case K_DEQUE: deque_delitem(o, k); return;
      default: break;
    }
  }
  // python3 words it by whether the type has sequence or mapping parts at all
  uint8_t ok = kind_of(o);
  bool seq = !type_of(o)->builtin || ok == K_STR || ok == K_BYTES || ok == K_TUPLE || ok == K_SET || ok == K_RANGE ||
             ok == K_DICTVIEW;
  throwf(e_TypeError, seq ? "'%s' object doesn't support item deletion" : "'%s' object does not support item deletion",
         type_name(o));
}

static bool contains_general(V c, V x);

// `x in c`: a plain dict or set answered at once, the rest the long way
// (kept apart, so this stays a short function).
bool contains(V c, V x) {
  if (!is_small(c)) {
    Type* t = O(c)->type;
    if (t == &t_dict || t == &t_set || t == &t_frozenset) {
      if (t != &t_dict) x = set_key(x);  // a set is looked for as its frozenset
      Dict* d = P<Dict>(c);
      if (!d->used) {
        hash_of(x);  // unhashable keys still raise
        return false;
      }
      return dict_find(d, x, key_hash(x), nullptr) >= 0;
    }
  }
  return contains_general(c, x);
}

static __attribute__((noinline)) bool contains_general(V c, V x) {
  if (!is_small(c)) {
    Obj* o = O(c);
    if (!o->type->builtin) {
      V m = type_lookup(o->type, NAME(N_contains));
      if (m == NONE()) throwf(e_TypeError, "'%s' object is not a container", type_name(c));
      if (own_special(m)) return truth(scall2(m, c, x));
    }
    switch (o->kind) {
      case K_LIST: case K_TUPLE: {
        V* items;
        int n = seq_len_items(c, &items);
        for (int i = 0; i < n; i++) {
          V y = o->kind == K_LIST ? P<List>(c)->items[i] : items[i];
          if (item_eq(y, x)) return true;
          n = seq_len_items(c, &items);
        }
        return false;
      }
      case K_DICT: return dict_lookup(c, x) != 0;
      case K_SET: return dict_lookup(c, set_key(x)) != 0;
      case K_DICTVIEW: {
        V d = P<DictView>(c)->d;
        if (o->aux == 0) return dict_lookup(d, x) != 0;
        if (o->aux == 2) {  // an item: its key looked up, then its value compared
          if (kind_of(x) != K_TUPLE || P<Tuple>(x)->len != 2) return false;
          V want = P<Tuple>(x)->items[1];
          V v = dict_lookup(d, P<Tuple>(x)->items[0]);
          return v && (v == want || eq(v, want));
        }
        uint32_t pos = 0;
        V k, v;
        while (dict_next(d, &pos, &k, &v))
          if (v == x || eq(v, x)) return true;
        return false;
      }
      case K_STR: {
        if (kind_of(x) != K_STR) throwf(e_TypeError, "'in <string>' requires string as left operand, not %s", type_name(x));
        Str* s = P<Str>(c);
        Str* t = P<Str>(x);
        if (t->len == 0) return true;
        return memmem(s->data, s->len, t->data, t->len) != nullptr;
      }
      case K_BYTES: case K_BYTEARRAY: {
        size_t n;
        uint8_t* p = bytes_data(c, &n);
        if (int_is(x)) return memchr(p, byte_of(x), n) != nullptr;
        uint8_t xk = kind_of(x);
        if (xk != K_BYTES && xk != K_BYTEARRAY && xk != K_MEMVIEW)
          throwf(e_TypeError, "a bytes-like object is required, not '%s'", type_name(x));
        size_t m;
        uint8_t* q = bytes_data(x, &m);
        if (m == 0) return true;
        return memmem(p, n, q, m) != nullptr;
      }
      case K_RANGE: {
        if (!int_is(x)) break;
        Range* r = P<Range>(c);
        if (!int_fits_i64(x)) return false;
        int64_t v = int_as_i64(x);
        if (r->step > 0 ? (v < r->start || v >= r->stop) : (v > r->start || v <= r->stop)) return false;
        return (__int128(v) - r->start) % r->step == 0;
      }
      default: break;
    }
  }
  V it = get_iter_or_0(c);
  if (!it) throwf(e_TypeError, "argument of type '%s' is not iterable", type_name(c));
  for (V y; (y = iter_next(it));)
    if (y == x || eq(y, x)) return true;
  return false;
}

// ---- iteration ---------------------------------------------------------------------
static V mkiter(uint8_t sort, V seq, Type* t = &t_iter) {
  Iter* it = alloc<Iter>(K_ITER, t);
  it->flags = sort;
  it->seq = seq;
  return VP(it);
}

V get_iter_or_0(V o) {
  if (!is_small(o)) {
    Obj* ob = O(o);
    if (!ob->type->builtin) {
      V m = type_lookup(ob->type, NAME(N_iter));
      if (m == NONE()) return 0;
      if (m && kind_of(m) != K_NATIVE) {
        V r = scall1(m, o);
        Type* rt = type_of(r);
        if (!(kind_of(r) == K_ITER || kind_of(r) == K_GEN || type_lookup(rt, NAME(N_next))))
          throwf(e_TypeError, "iter() returned non-iterator of type '%s'", type_name(r));
        return r;
      }
    }
    switch (ob->kind) {
      case K_RANGE: {
        Range* r = P<Range>(o);
        V it = mkiter(IT_RANGE, o, &t_iter_classes[ITC_RANGE]);
        P<Iter>(it)->i = r->start;
        P<Iter>(it)->n = r->stop;
        P<Iter>(it)->step = r->step;
        return it;
      }
      case K_LIST: return mkiter(IT_LIST, o, &t_iter_classes[ITC_LIST]);
      case K_TUPLE: return mkiter(IT_TUPLE, o, &t_iter_classes[ITC_TUPLE]);
      case K_STR: return mkiter(IT_STR, o, &t_iter_classes[P<Str>(o)->flags & 1 ? ITC_STR_ASCII : ITC_STR]);
      case K_BYTES: return mkiter(IT_BYTES, o, &t_iter_classes[ITC_BYTES]);
      // an array (a bytearray that holds its typecode) steps by item
      case K_BYTEARRAY:
        return ob->aux ? mkiter(IT_SEQ, o) : mkiter(IT_BYTES, o, &t_iter_classes[ITC_BYTEARRAY]);
      case K_MEMVIEW: return mkiter(O(o)->aux ? IT_SEQ : IT_BYTES, o, &t_iter_classes[ITC_MEMORY]);
      case K_DICT: {
        V it = mkiter(IT_DICT, o, &t_iter_classes[ITC_DICT_KEY]);
        P<Iter>(it)->n = P<Iter>(it)->step = P<Dict>(o)->used;
        return it;
      }
      case K_DICTVIEW: {
        V it = mkiter(uint8_t(IT_DICT + ob->aux), P<DictView>(o)->d, &t_iter_classes[ITC_DICT_KEY + ob->aux]);
        P<Iter>(it)->n = P<Iter>(it)->step = P<Dict>(P<DictView>(o)->d)->used;
        return it;
      }
      case K_SET: {
        V it = mkiter(IT_SET, o, &t_iter_classes[ITC_SET]);
        P<Iter>(it)->n = P<Dict>(o)->used;
        return it;
      }
      case K_ITER: case K_GEN: return o;
      case K_DEQUE: return deque_iter(o);
      default: break;
    }
    if (!ob->type->builtin || ob->kind == K_INSTANCE) {
      V g = type_lookup(ob->type, NAME(N_getitem));
      if (g && g != NONE()) return mkiter(IT_SEQ, o);
    }
  }
  return 0;
}

V get_iter(V o) {
  if (V it = get_iter_or_0(o)) return it;
  throwf(e_TypeError, "'%s' object is not iterable", type_name(o));
}

V iter_extra_next(Iter* it);  // builtins.cpp: enumerate, zip, map, ...
int iter_extra_unpacked(Iter* it, int n, V* out);

// The next entry of a dict (or set) iterator: false at the end. A dict's
// counts down the entries it has left (step): one found past them means
// keys were taken out and others put in, the size staying the same.
static bool dict_iter_step(Iter* it, V* k, V* v) {
  Dict* d = P<Dict>(it->seq);
  if (int64_t(d->used) != it->n) {
    it->n = -1;
    throwf(e_RuntimeError, it->flags == IT_SET ? "Set changed size during iteration"
                                               : "dictionary changed size during iteration");
  }
  uint32_t pos = uint32_t(it->i);
  bool more = dict_next(it->seq, &pos, k, v);
  it->i = pos;
  if (more && it->flags != IT_SET && it->step-- <= 0) {
    it->i = UINT32_MAX;  // ended
    throwf(e_RuntimeError, "dictionary keys changed during iteration");
  }
  return more;
}

int iter_next_unpacked(V itv, int n, V* out) {
  if (is_small(itv) || O(itv)->kind != K_ITER) return -1;
  Iter* it = P<Iter>(itv);
  if (it->flags != IT_DICT + 2) return iter_extra_unpacked(it, n, out);
  if (n != 2) return -1;
  return dict_iter_step(it, &out[0], &out[1]) ? 1 : 0;
}

V iter_next(V itv) {
  if (is_small(itv)) throwf(e_TypeError, "'int' object is not an iterator");
  Obj* o = O(itv);
  if (o->kind == K_ITER) {
    Iter* it = P<Iter>(itv);
    switch (o->flags) {
      case IT_RANGE:
        if ((it->step > 0 && it->i < it->n) || (it->step < 0 && it->i > it->n)) {
          V v = int_from_i64(it->i);
          if (__builtin_add_overflow(it->i, it->step, &it->i)) it->i = it->n;  // past a bound near the word's end
          return v;
        }
        return 0;
      case IT_LIST: {
        List* l = P<List>(it->seq);
        if (it->i < int64_t(l->len)) return l->items[it->i++];
        it->i = INT64_MAX / 2;
        return 0;
      }
      case IT_TUPLE: {
        Tuple* t = P<Tuple>(it->seq);
        if (it->i < int64_t(t->len)) return t->items[it->i++];
        return 0;
      }
      case IT_STR: {
        Str* s = P<Str>(it->seq);
        if (it->i >= int64_t(s->len)) return 0;
        size_t off = size_t(it->i), e = off + 1;
        while (e < s->len && ((unsigned char)s->data[e] & 0xC0) == 0x80) e++;
        it->i = int64_t(e);
        return mkstr(s->data + off, e - off);
      }
      case IT_BYTES: {
        size_t n;
        uint8_t* p = bytes_data(it->seq, &n);
        if (it->i < int64_t(n)) return mk_small(p[it->i++]);
        return 0;
      }
      case IT_DICT: case IT_DICT + 1: case IT_DICT + 2: case IT_SET: {
        V k, v;
        if (!dict_iter_step(it, &k, &v)) return 0;
        if (o->flags == IT_DICT || o->flags == IT_SET) return k;
        if (o->flags == IT_DICT + 1) return v;
        return tuple_of({k, v});
      }
      case IT_SEQ: {
        extern V array_iter_item(V a, int64_t i, bool* handled);
        bool handled;
        V r = array_iter_item(it->seq, it->i, &handled);
        if (handled) {
          if (r) it->i++;
          return r;
        }
        try {
          V r = getitem(it->seq, mk_small(it->i));
          it->i++;
          return r;
        } catch (PyError& e) {
          if (isinstance(e.exc, e_IndexError) || isinstance(e.exc, e_StopIteration)) return 0;
          throw;
        }
      }
      case IT_DEQUE: return deque_iter_next(it);
      case IT_CALL: {
        V r = call0(it->seq);
        if (r == it->a || eq(r, it->a)) return 0;
        return r;
      }
      default: return iter_extra_next(it);
    }
  }
  if (o->kind == K_GEN) {
    bool done;
    V r = gen_send(itv, NONE(), &done);
    return done ? 0 : r;
  }
  V m = type_lookup(o->type, NAME(N_next));
  if (!m) throwf(e_TypeError, "'%s' object is not an iterator", type_name(itv));
  try {
    return scall1(m, itv);
  } catch (PyError& e) {
    if (isinstance(e.exc, e_StopIteration)) return 0;
    throw;
  }
}

V mk_call_iter(V fn, V sentinel) {
  V it = mkiter(IT_CALL, fn, &t_iter_classes[ITC_CALLABLE]);
  P<Iter>(it)->a = sentinel;
  return it;
}

// ---- operators ---------------------------------------------------------------------
static const char* op_sym[] = {"+", "-", "*", "/", "//", "%", "**", "<<", ">>", "&", "|", "^", "@"};
static const char* op_name[] = {"add", "sub", "mul", "truediv", "floordiv", "mod", "pow",
                                "lshift", "rshift", "and", "or", "xor", "matmul"};
static_assert(OP_COUNT <= int(sizeof S.op_names[0] / sizeof S.op_names[0][0]), "room for every operator");

static V opname(int which, int op) {
  if (!S.op_names[which][op]) {
    std::string n = std::string(which == 1 ? "__r" : which == 2 ? "__i" : "__") + op_name[op] + "__";
    S.op_names[which][op] = intern(n.c_str());
  }
  return S.op_names[which][op];
}

double num_as_double(V v) {
  if (is_small(v)) return double(small_val(v));
  switch (O(v)->kind) {
    case K_FLOAT: return P<Float>(v)->d;
    case K_BOOL: return v == TRUE_() ? 1.0 : 0.0;
    case K_BIGINT: return int_as_double(v);
    default: break;
  }
  if (!O(v)->type->builtin) {  // a class of the program's own: its __float__ or __index__
    if (V m = type_lookup(O(v)->type, NAME(N_float))) {
      V r = scall1(m, v);
      if (kind_of(r) != K_FLOAT) throwf(e_TypeError, "%s.__float__ returned non-float (type %s)", type_name(v), type_name(r));
      return P<Float>(r)->d;
    }
    if (V m = type_lookup(O(v)->type, NAME(N_index))) {
      V r = scall1(m, v);
      if (!int_is(r)) throwf(e_TypeError, "__index__ returned non-int (type %s)", type_name(r));
      return int_as_double(r);
    }
  }
  throwf(e_TypeError, "must be real number, not %s", type_name(v));
}

static V float_binop(int op, double x, double y) {
  switch (op) {
    case OP_ADD: return mkfloat(x + y);
    case OP_SUB: return mkfloat(x - y);
    case OP_MUL: return mkfloat(x * y);
    case OP_TRUEDIV:
      if (y == 0) throwf(e_ZeroDivisionError, "float division by zero");
      return mkfloat(x / y);
    case OP_FLOORDIV:
      if (y == 0) throwf(e_ZeroDivisionError, "float floor division by zero");
      {
        double mod = std::fmod(x, y);
        double div = (x - mod) / y;
        if (mod != 0 && ((y < 0) != (mod < 0))) div -= 1.0;
        double fl;
        if (div != 0) {
          fl = std::floor(div);
          if (div - fl > 0.5) fl += 1.0;
        } else {
          fl = std::copysign(0.0, x / y);
        }
        return mkfloat(fl);
      }
    case OP_MOD: {
      if (y == 0) throwf(e_ZeroDivisionError, "float modulo");
      double m = std::fmod(x, y);
      if (m != 0 && ((m < 0) != (y < 0))) m += y;
      if (m == 0) m = std::copysign(0.0, y);
      return mkfloat(m);
    }
    case OP_POW: {
      if (x == 0 && y < 0 && std::isfinite(y)) throwf(e_ZeroDivisionError, "0.0 cannot be raised to a negative power");
      // a negative finite base to a fractional power has only complex results
      if (x < 0 && std::isfinite(x) && std::isfinite(y) && y != std::floor(y))
        throwf(e_ValueError, "complex results are not supported");
      double r = std::pow(x, y);
      if (std::isinf(r) && !std::isinf(x) && !std::isinf(y))  // python3's args: the C error number and its text
        throw_exc(make_exc(e_OverflowError, tuple_of({mk_small(34), mkstr("Numerical result out of range")})));
      return mkfloat(r);
    }
    default: return 0;
  }
}

V seq_repeat(V s, int64_t n);
V seq_concat(V a, V b);
V list_extend_v(V l, V it);
V bytearray_extend_v(V ba, V b);
V bytearray_repeat_v(V ba, int64_t n);

V builtin_binop(int op, V a, V b, bool inplace) {
  uint8_t ka = kind_of(a), kb = kind_of(b);
  if (__builtin_expect(ka == K_DEQUE || kb == K_DEQUE, 0)) return deque_binop(op, a, b, inplace);
  bool na = ka == K_BIGINT || ka == K_BOOL || ka == K_FLOAT;
  bool nb = kb == K_BIGINT || kb == K_BOOL || kb == K_FLOAT;
  if (na && nb) {
    if (ka == K_BOOL && kb == K_BOOL && (op == OP_AND || op == OP_OR || op == OP_XOR)) {
      bool x = a == TRUE_(), y = b == TRUE_();
      return BOOL(op == OP_AND ? (x && y) : op == OP_OR ? (x || y) : (x != y));
    }
    if (ka != K_FLOAT && kb != K_FLOAT) {
      if (op == OP_TRUEDIV) {
        V ai = ka == K_BOOL ? mk_small(a == TRUE_()) : a, bi = kb == K_BOOL ? mk_small(b == TRUE_()) : b;
        if (int_sign(bi) == 0) throwf(e_ZeroDivisionError, "division by zero");
        if (is_small(ai) && is_small(bi) && std::llabs(small_val(ai)) < (1ll << 53) && std::llabs(small_val(bi)) < (1ll << 53))
          return mkfloat(double(small_val(ai)) / double(small_val(bi)));
        return mkfloat(int_truediv(ai, bi));
      }
      if (op == OP_POW && int_sign(kb == K_BOOL ? mk_small(b == TRUE_()) : b) < 0)
        return float_binop(op, num_as_double(a), num_as_double(b));
      if (op == OP_MATMUL) return 0;
      return int_binop(op, a, b);
    }
    if (op >= OP_LSHIFT) return 0;
    return float_binop(op, num_as_double(a), num_as_double(b));
  }
  switch (op) {
    case OP_ADD:
      if (ka == kb && (ka == K_STR || ka == K_BYTES || ka == K_TUPLE || ka == K_LIST)) {
        if (ka == K_LIST && inplace) return list_extend_v(a, b);
        return seq_concat(a, b);
      }
      if (ka == K_LIST && inplace) return list_extend_v(a, b);
      if ((ka == K_BYTES || ka == K_BYTEARRAY) && (kb == K_BYTES || kb == K_BYTEARRAY || kb == K_MEMVIEW)) {
        if (ka == K_BYTEARRAY && inplace) return bytearray_extend_v(a, b);
        return seq_concat(a, b);
      }
      if (ka == K_BYTES || ka == K_BYTEARRAY)
        throwf(e_TypeError, "can't concat %s to %s", type_name(b), type_name(a));
      break;
    case OP_MUL:
      if ((ka == K_STR || ka == K_BYTES || ka == K_TUPLE || ka == K_LIST || ka == K_BYTEARRAY) && (kb == K_BIGINT || kb == K_BOOL)) {
        if (ka == K_LIST && inplace) {
          int64_t n = index_of(b);
          List* l = P<List>(a);
          uint32_t len = l->len;
          if (n <= 0) {
            for (uint32_t i = 0; i < len; i++) l->items[i] = 0;
            l->len = 0;
            return a;
          }
          size_t total = count_mul(n, size_t(len) * sizeof(V)) / sizeof(V);
          list_reserve(a, uint32_t(total));
          l = P<List>(a);
          for (size_t i = len; i < total; i++) l->items[i] = l->items[i - len];
          l->len = uint32_t(total);
          return a;
        }
        if (ka == K_BYTEARRAY && inplace) return bytearray_repeat_v(a, index_of(b));
        return seq_repeat(a, index_of(b));
      }
      if ((kb == K_STR || kb == K_BYTES || kb == K_TUPLE || kb == K_LIST || kb == K_BYTEARRAY) && (ka == K_BIGINT || ka == K_BOOL))
        return seq_repeat(b, index_of(a));
      // a count of a class that has __index__ and no multiplication of its own
      if ((ka == K_STR || ka == K_BYTES || ka == K_TUPLE || ka == K_LIST) && kb == K_INSTANCE &&
          type_lookup(type_of(b), NAME(N_index)) && !type_lookup(type_of(b), intern("__rmul__")))
        return seq_repeat(a, index_of(b));
      break;
    case OP_MOD:
      if (ka == K_STR) return str_percent(a, b);
      if (ka == K_BYTES || ka == K_BYTEARRAY) return bytes_percent(a, b);
      break;
    case OP_OR: case OP_AND: case OP_SUB: case OP_XOR:
      if (ka == K_SET && kb == K_SET) return set_binop(op, a, b, inplace);
      // a keys or items view with any iterable, on either side: a set
      if (op == OP_AND && (set_like_view(a) || set_like_view(b))) return view_and(a, b);
      if (set_like_view(a) || set_like_view(b)) {
        auto as_set = [](V v) {
          if (set_like_view(v) || kind_of(v) == K_SET) return view_set(v);
          V t = mkset();
          V it = get_iter(v);
          for (V x; (x = iter_next(it));) set_add(t, x);
          return t;
        };
        return set_binop(op, as_set(a), as_set(b), false);
      }
      if (op == OP_OR && ka == K_DICT && kb == K_DICT) {
        V d = inplace ? a : dict_copy(a);
        uint32_t pos = 0;
        V k, v;
        while (dict_next(b, &pos, &k, &v)) dict_store(d, k, v);
        return d;
      }
      if (op == OP_OR && inplace && ka == K_DICT) {  // |= takes what update() takes
        call_method_n(a, intern("update"), 1, &b);
        return a;
      }
      if (op == OP_OR && (ka == K_TYPE || kb == K_TYPE || ka == K_TUPLE || kb == K_TUPLE)) {
        V union_of(V a, V b);  // types.cpp: int | str
        if (V u = union_of(a, b)) return u;
      }
      break;
    default: break;
  }
  return 0;
}

// Whether the right operand's reflected method goes before the left's: its
// type is a subclass of the left's that has a reflected method of its own,
// not merely the one it inherits from the left's type.
static bool right_goes_first(Type* ta, Type* tb, int op) {
  if (tb->builtin || ta == tb || !issubtype(tb, ta)) return false;
  V rm = type_lookup(tb, opname(1, op));
  return rm && rm != type_lookup(ta, opname(1, op));
}

// Whether a built-in left operand's own operation takes `a op b` before a
// class's reflected method on the right: a number's with the numbers it
// takes, and %-formatting, which a str or bytes does with any right operand.
static bool builtin_goes_first(int op, V a, V b) {
  if (number_takes(a, b)) return true;
  uint8_t ka = kind_of(a);
  return op == OP_MOD && (ka == K_STR || ka == K_BYTES || ka == K_BYTEARRAY);
}

// The first method of a class `a op b` calls, when it is the left operand's
// (its in-place one, else its plain one); 0 when a reflected method of a
// subclass on the right goes first, or a has none. *done: which it is.
static V binop_first_lookup(int op, Type* ta, Type* tb, bool inplace, int* done) {
  if (inplace) {
    if (V m = type_lookup(ta, opname(2, op))) {
      *done = BINOP_AFTER_IOP;
      return m;
    }
  }
  *done = BINOP_AFTER_LEFT;
  if (right_goes_first(ta, tb, op)) return 0;
  return type_lookup(ta, opname(0, op));
}

V binop_first_method(int op, V a, V b, bool inplace, int* done) {
  Type* ta = type_of(a);
  if (ta->builtin) return 0;
  Type* tb = type_of(b);
  uint16_t key = uint16_t(op * 2 + inplace);
  bool hit;
  PairCacheEntry& e = pair_cache(ta, tb, key, &hit);
  if (hit) {
    *done = e.done;
    return e.val;
  }
  V m = binop_first_lookup(op, ta, tb, inplace, done);
  pair_cache_keep(e, ta, tb, key, m, uint8_t(*done));
  return m;
}

V binop(int op, V a, V b, bool inplace) { return binop_after(op, a, b, inplace, 0); }
static V binop_error(int op, V a, V b, bool inplace);

V binop_after(int op, V a, V b, bool inplace, int done) {
  Type* ta = type_of(a);
  Type* tb = type_of(b);
  bool ua = !ta->builtin, ub = !tb->builtin;
  if (ua || ub) {
    if (inplace && ua && done < BINOP_AFTER_IOP) {
      V m = type_lookup(ta, opname(2, op));
      if (m && kind_of(m) != K_NATIVE) {  // a built-in type's own is the operation below
        V r = scall2(m, a, b);
        if (r != VP(&notimpl_obj)) return r;
      }
    }
    bool b_first = right_goes_first(ta, tb, op);
    for (int pass = 0; pass < 2; pass++) {
      bool right = (pass == 0) == b_first;
      if (right) {
        if (ta == tb && pass == 1) continue;
        V m = ub ? type_lookup(tb, opname(1, op)) : 0;
        if (m && kind_of(m) != K_NATIVE) {
          V r = scall2(m, b, a);
          if (r != VP(&notimpl_obj)) return r;
        } else if (number_takes(b, a)) {
          // the right number's own arithmetic in its turn
          if (V r = builtin_binop(op, a, b, inplace)) return r;
        }
      } else if (done < BINOP_AFTER_LEFT) {
        V m = ua ? type_lookup(ta, opname(0, op)) : 0;
        if (m && kind_of(m) != K_NATIVE) {
          V r = scall2(m, a, b);
          if (r != VP(&notimpl_obj)) return r;
        } else if (builtin_goes_first(op, a, b)) {
          // a built-in left operand's own arithmetic (also one a float or int
          // subclass inherits) comes before the right's reflected method:
          // 1.5 + an int subclass's instance is float addition
          if (V r = builtin_binop(op, a, b, inplace)) return r;
        }
      }
    }
  }
  // numbers with a class among them had their turns above: one whose class
  // declined is not done as a number after all
  if (!((ua || ub) && number_kind(a) && number_kind(b)))
    if (V r = builtin_binop(op, a, b, inplace)) return r;
  throw_exc(binop_error(op, a, b, inplace));
}

// The TypeError of an operator no operand takes.
static V binop_error(int op, V a, V b, bool inplace) {
  // a subclass of str, list or tuple is refused in its base's words
  if (op == OP_ADD && (kind_of(a) == K_STR || kind_of(a) == K_LIST || kind_of(a) == K_TUPLE)) {
    const char* tn = kind_of(a) == K_STR ? "str" : kind_of(a) == K_LIST ? "list" : "tuple";
    return exc_msgf(e_TypeError, "can only concatenate %s (not \"%s\") to %s", tn, type_name(b), tn);
  }
  if (op == OP_MUL) {
    // a sequence repeated by a count that is no int; in place, a left
    // operand with sequence parts of its own (a class's instance, a
    // container) only says the operator is unsupported
    auto repeats = [](V v) {
      uint8_t k = kind_of(v);
      return k == K_STR || k == K_BYTES || k == K_BYTEARRAY || k == K_TUPLE || k == K_LIST;
    };
    uint8_t k = kind_of(a);
    bool plain_left = type_of(a)->builtin && !repeats(a) && k != K_MEMVIEW && k != K_DICT && k != K_SET &&
                      k != K_RANGE && k != K_DICTVIEW && k != K_DEQUE;
    if (repeats(a)) return exc_msgf(e_TypeError, "can't multiply sequence by non-int of type '%s'", type_name(b));
    if (repeats(b) && (!inplace || plain_left))
      return exc_msgf(e_TypeError, "can't multiply sequence by non-int of type '%s'", type_name(a));
  }
  return exc_msgf(e_TypeError, "unsupported operand type(s) for %s%s: '%s' and '%s'",
                  op == OP_POW && !inplace ? "** or pow()" : op_sym[op], inplace ? "=" : "", type_name(a), type_name(b));
}

// The ZeroDivisionError of `a op b` for two built-in numbers (an int, a bool
// or a float each), 0 when the operation has no such error.
V zero_division(int op, V a, V b) {
  uint8_t ka = kind_of(a), kb = kind_of(b);
  if (!(ka == K_BIGINT || ka == K_BOOL || ka == K_FLOAT) || !(kb == K_BIGINT || kb == K_BOOL || kb == K_FLOAT) ||
      !type_of(a)->builtin || !type_of(b)->builtin)
    return 0;
  bool fl = ka == K_FLOAT || kb == K_FLOAT;
  if (op == OP_POW) {
    // a zero base to a negative power, whatever the kinds
    double y = kb == K_FLOAT ? P<Float>(b)->d : kb == K_BOOL ? 0.0 : double(int_sign(b));
    bool zero = ka == K_FLOAT ? P<Float>(a)->d == 0 : ka == K_BOOL ? a == FALSE_() : int_sign(a) == 0;
    if (zero && y < 0 && std::isfinite(y)) return new_exc_msg(e_ZeroDivisionError, "0.0 cannot be raised to a negative power");
    return 0;
  }
  if (op != OP_TRUEDIV && op != OP_FLOORDIV && op != OP_MOD) return 0;
  bool zero = kb == K_FLOAT ? P<Float>(b)->d == 0 : kb == K_BOOL ? b == FALSE_() : int_sign(b) == 0;
  if (!zero) return 0;
  const char* msg;
  if (op == OP_TRUEDIV) msg = fl ? "float division by zero" : "division by zero";
  else if (op == OP_FLOORDIV) msg = fl ? "float floor division by zero" : "integer division or modulo by zero";
  else msg = fl ? "float modulo" : "integer modulo by zero";
  return new_exc_msg(e_ZeroDivisionError, msg);
}

V binop_soft(int op, V a, V b, bool inplace) {
  if (!type_of(a)->builtin || !type_of(b)->builtin) return binop_after(op, a, b, inplace, 0);
  if (op == OP_TRUEDIV || op == OP_FLOORDIV || op == OP_MOD || op == OP_POW)
    if (V e = zero_division(op, a, b)) return soft_raise(e);
  if (V r = builtin_binop(op, a, b, inplace)) return r;
  return soft_raise(binop_error(op, a, b, inplace));
}

V unop(int op, V a) {
  if (op == UOP_NOT) return BOOL(!truth(a));
  uint8_t k = kind_of(a);
  // an int or float subclass's own __neg__ and the others come first
  bool plain = is_small(a) || O(a)->type->builtin;
  if ((k == K_BIGINT || k == K_BOOL) && plain) {
    V x = k == K_BOOL ? mk_small(a == TRUE_()) : a;
    if (op == UOP_NEG) return int_neg(x);
    if (op == UOP_POS) return x;
    return int_invert(x);
  }
  if (k == K_FLOAT && plain) {
    if (op == UOP_NEG) return mkfloat(-P<Float>(a)->d);
    if (op == UOP_POS) return a;
  }
  Type* t = type_of(a);
  if (!t->builtin) {
    int n = op == UOP_NEG ? N_neg : op == UOP_POS ? N_pos : N_invert;
    V m = type_lookup(t, NAME(n));
    if (m) return scall1(m, a);
  }
  static const char* sym[] = {"-", "+", "~"};
  throwf(e_TypeError, "bad operand type for unary %s: '%s'", sym[op], type_name(a));
}

}  // namespace pykit
