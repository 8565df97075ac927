// The kit's heap: one caller-supplied block, mark-sweep collection.
//
// Layout of the block: a bitmap with one bit per 8-byte unit marking where
// live objects start (so the conservative scan can tell a real object from a
// stray word), then the object area. Every block in the area, live or free,
// starts with an Obj header whose low 28 bits of `gc` hold its size in units,
// so the sweep can walk the area linearly and merge neighbouring free blocks.
// Free blocks sit on exact-size lists for small sizes and on one list for
// larger ones. Small blocks are carved upwards from the bottom of the
// untouched middle and large ones downwards from its top, which keeps large
// arrays from being boxed in by small objects.
#include <csetjmp>
#include <unordered_set>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

#include "python/kit/pk.h"
#if defined(PYKIT_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace pykit {

namespace {

const size_t UNIT = 8;
const int NSMALL = HeapState::NSMALL;
const int NLARGE = HeapState::NLARGE;
const int MARKSTACK = HeapState::MARKSTACK;
const int MAXFIN = HeapState::MAXFIN;

}  // namespace


namespace {

constexpr HeapState& H = S.heap;

inline size_t unit_of(const void* p) { return size_t((const uint8_t*)p - H.area) / UNIT; }
inline void set_start(const void* p) {
  size_t u = unit_of(p);
  H.startbits[u >> 6] |= uint64_t(1) << (u & 63);
}
inline void clear_start(const void* p) {
  size_t u = unit_of(p);
  H.startbits[u >> 6] &= ~(uint64_t(1) << (u & 63));
}
inline bool is_start(size_t u) { return (H.startbits[u >> 6] >> (u & 63)) & 1; }
inline bool is_marked(const void* p) {
  size_t u = unit_of(p);
  return (H.markbits[u >> 6] >> (u & 63)) & 1;
}
inline bool in_blocks(const uint8_t* p) { return p >= H.area && p < H.area_end && (p < H.bump || p >= H.top); }

void clear_bitmaps(size_t w0, size_t w1) {
  if (w1 <= w0) return;
  memset(H.startbits + w0, 0, (w1 - w0) * sizeof(uint64_t));
  memset(H.markbits + w0, 0, (w1 - w0) * sizeof(uint64_t));
}

// The bitmap words under the untouched middle are not kept clear: these
// clear them as the bottom part grows up to H.bump and the top part down to
// H.top. Words cleared from either side count for both.
inline void bitmaps_reach_bump() {
  size_t w = std::min((unit_of(H.bump) + 63) / 64, H.clean_hi);
  if (w > H.clean_lo) {
    clear_bitmaps(H.clean_lo, w);
    H.clean_lo = w;
  }
}
inline void bitmaps_reach_top() {
  size_t w = std::max(unit_of(H.top) / 64, H.clean_lo);
  if (w < H.clean_hi) {
    clear_bitmaps(w, H.clean_hi);
    H.clean_hi = w;
  }
}

inline int large_bin(size_t units) { return 63 - __builtin_clzll(units); }

void free_list_add(uint8_t* p, size_t units) {
  FreeBlock* b = reinterpret_cast<FreeBlock*>(p);
  b->gc = uint32_t(units);
  b->kind = K_FREE;
  b->flags = 0;
  b->aux = 0;
  if (units < NSMALL) {
    b->next = H.small_free[units];
    H.small_free[units] = b;
    H.small_mask |= uint64_t(1) << units;
  } else {
    int k = large_bin(units);
    b->next = H.large_bins[k];
    H.large_bins[k] = b;
    H.large_mask |= 1u << k;
  }
}

// Gives the unused end of the hole back as a free block (needed before the
// heap is walked, and when the hole is abandoned).
void close_hole(bool to_lists) {
  if (H.hole_p && H.hole_p < H.hole_end) {
    size_t units = size_t(H.hole_end - H.hole_p) / UNIT;
    if (to_lists) {
      free_list_add(H.hole_p, units);
    } else {
      FreeBlock* b = reinterpret_cast<FreeBlock*>(H.hole_p);
      b->gc = uint32_t(units);
      b->kind = K_FREE;
    }
  }
  H.hole_p = H.hole_end = nullptr;
}

void free_lists_clear() {
  for (int i = 0; i < NSMALL; i++) H.small_free[i] = nullptr;
  for (int i = 0; i < NLARGE; i++) H.large_bins[i] = nullptr;
  H.small_mask = 0;
  H.large_mask = 0;
}

// Mark one value; pushes it for tracing.
inline void mark_v(V v) {
  if (!v || (v & 7)) return;
  Obj* o = O(v);
  if (!in_blocks(reinterpret_cast<uint8_t*>(o))) return;
  size_t u = unit_of(o);
  uint64_t bit = uint64_t(1) << (u & 63);
  uint64_t& w = H.markbits[u >> 6];
  if (w & bit) return;
  w |= bit;
  if (o->kind == K_RAW || o->kind == K_FREE) return;
  if (H.msp < MARKSTACK)
    H.markstack[H.msp++] = o;
  else
    H.mark_overflow = true;
}

// Sets the mark of a block without tracing what it holds.
void mark_block_only(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  if (!in_blocks(b)) return;
  size_t u = unit_of(b);
  H.markbits[u >> 6] |= uint64_t(1) << (u & 63);
}

// Calls f on every value an object holds (its type included).
template <class F>
inline void each_child(Obj* o, F&& mark_v) {
  mark_v(VP(o->type));
  switch (o->kind) {
    case K_RAWVALS: {
      size_t n = (obj_bytes(o) - sizeof(Obj)) / sizeof(V);
      V* p = reinterpret_cast<V*>(reinterpret_cast<Raw*>(o)->data);
      for (size_t i = 0; i < n; i++) mark_v(p[i]);
      break;
    }
    case K_BYTEARRAY: {
      auto* b = static_cast<ByteArray*>(o);
      mark_v(b->dict);
      mark_v(VP(b->buf));
      break;
    }
    case K_MEMVIEW: mark_v(static_cast<MemView*>(o)->base); break;
    case K_BIGINT:  // int and str subclass instances keep a __dict__ after their data
      if (!o->type->builtin) mark_v(*int_sub_dict_slot(VP(o)));
      break;
    case K_STR: case K_BYTES:
      if (!o->type->builtin) mark_v(*str_sub_dict_slot(VP(o)));
      break;
    case K_FLOAT:
      if (!o->type->builtin) mark_v(*float_sub_dict_slot(VP(o)));
      break;
    case K_LIST: {
      auto* l = static_cast<List*>(o);
      mark_v(l->dict);
      if (l->items) mark_v(VP(reinterpret_cast<uint8_t*>(l->items) - sizeof(Obj)));
      break;
    }
    case K_TUPLE: {
      auto* t = static_cast<Tuple*>(o);
      // instances of tuple subclasses keep their __dict__ after the items
      uint32_t n = t->len + (o->type->builtin ? 0 : 1);
      for (uint32_t i = 0; i < n; i++) mark_v(t->items[i]);
      break;
    }
    case K_DICT:
    case K_SET: {  // the entries' keys and values (their block is marked by trace)
      auto* d = static_cast<Dict*>(o);
      if (!o->type->builtin) mark_v(*dict_sub_dict_slot(VP(o)));
      for (uint32_t i = 0; i < d->nent; i++) {
        mark_v(d->ent[i].key);
        V v = d->ent[i].val;
        mark_v(is_bound_tag(v) ? untag(v) : v);  // a module-level name that owns its str
      }
      break;
    }
    case K_SLICE: {
      auto* s = static_cast<Slice*>(o);
      mark_v(s->start); mark_v(s->stop); mark_v(s->step);
      break;
    }
    case K_FUNC: {
      auto* f = static_cast<Func*>(o);
      mark_v(f->dict); mark_v(VP(f->code)); mark_v(f->globals); mark_v(f->defaults);
      mark_v(f->kwdefaults); mark_v(f->closure);
      break;
    }
    case K_NATIVE: mark_v(static_cast<Native*>(o)->module); break;
    case K_BOUND: {
      auto* b = static_cast<Bound*>(o);
      mark_v(b->self); mark_v(b->func);
      break;
    }
    case K_CODE: {
      auto* c = static_cast<Code*>(o);
      mark_v(c->name); mark_v(c->qualname); mark_v(c->filename); mark_v(c->consts);
      mark_v(c->names); mark_v(c->varnames); mark_v(c->lines); mark_v(c->exct);
      mark_v(VP(c->code)); mark_v(c->cellnames); mark_v(c->cell2arg); mark_v(c->icache);
      break;
    }
    case K_CELL: mark_v(static_cast<Cell*>(o)->v); break;
    case K_TYPE: {
      auto* t = static_cast<Type*>(o);
      mark_v(t->dict); mark_v(t->name); mark_v(t->bases); mark_v(t->mro); mark_v(t->module);
      mark_v(VP(t->base));
      break;
    }
    case K_INSTANCE: mark_v(static_cast<Instance*>(o)->dict); break;
    case K_EXC: {
      auto* e = static_cast<Exc*>(o);
      mark_v(e->dict); mark_v(e->args); mark_v(e->tb); mark_v(e->cause); mark_v(e->context);
      break;
    }
    case K_GEN: {
      auto* g = static_cast<Gen*>(o);
      mark_v(VP(g->frame)); mark_v(g->name); mark_v(g->yf);
      break;
    }
    case K_FRAME: {
      auto* f = static_cast<Frame*>(o);
      mark_v(VP(f->back)); mark_v(VP(f->code)); mark_v(f->globals); mark_v(f->builtins);
      mark_v(f->locals); mark_v(f->self_for_init);
      // The VM keeps its stack pointer in a register, so the whole slot array
      // is traced; stale slots above it only count when they still point
      // at the start of a live object.
      for (uint32_t i = 0; i < f->nslots; i++) {
        V v = f->slots[i];
        if (is_bound_tag(v)) v = untag(v);  // a local that owns its str
        if (!v || (v & 7)) continue;
        uint8_t* q = reinterpret_cast<uint8_t*>(v);
        if (in_blocks(q) && is_start(unit_of(q))) mark_v(v);
      }
      break;
    }
    case K_PROPERTY: {
      auto* p = static_cast<Property*>(o);
      mark_v(p->fget); mark_v(p->fset); mark_v(p->fdel); mark_v(p->doc);
      break;
    }
    case K_STATICM:
    case K_CLASSM: mark_v(static_cast<WrapM*>(o)->f); break;
    case K_SUPER: {
      auto* s = static_cast<Super*>(o);
      mark_v(VP(s->type)); mark_v(s->self);
      break;
    }
    case K_MODULE: {
      auto* m = static_cast<Module*>(o);
      mark_v(m->dict); mark_v(m->name);
      break;
    }
    case K_ITER: {
      auto* it = static_cast<Iter*>(o);
      mark_v(it->seq); mark_v(it->a); mark_v(it->b);
      break;
    }
    case K_DICTVIEW: mark_v(static_cast<DictView*>(o)->d); break;
    default: break;
  }
}

void trace(Obj* o) {
  if (o->kind == K_DICT || o->kind == K_SET)
    if (Raw* r = dict_ent_block(static_cast<Dict*>(o))) mark_block_only(r);
  each_child(o, mark_v);
}

void drain() {
  for (;;) {
    while (H.msp > 0) trace(H.markstack[--H.msp]);
    if (!H.mark_overflow) return;
    H.mark_overflow = false;
    // Rescan: trace every marked object again; unmarked children get pushed.
    for (int seg = 0; seg < 2; seg++)
      for (uint8_t* p = seg ? H.top : H.area, *e = seg ? H.area_end : H.bump; p < e;) {
        Obj* o = reinterpret_cast<Obj*>(p);
        size_t sz = (o->gc & GC_SIZE) * UNIT;
        if (o->kind != K_FREE && is_marked(o)) {
          trace(o);
          while (H.msp > 0) trace(H.markstack[--H.msp]);
        }
        p += sz;
      }
  }
}

// A word from the C++ stack: mark the object it points into, if any.
void mark_conservative(uintptr_t w) {
  uint8_t* p = reinterpret_cast<uint8_t*>(w);
  if (!in_blocks(p)) return;
  size_t u = unit_of(p);
  // nearest object start at or below u
  size_t wi = u >> 6;
  uint64_t bits = H.startbits[wi] & ((u & 63) == 63 ? ~uint64_t(0) : ((uint64_t(1) << ((u & 63) + 1)) - 1));
  size_t limit = 64;  // do not walk back further than 64 words of bitmap (32 KiB objects)
  // nor into the middle, whose bitmap words may hold anything
  size_t wlo = p >= H.top ? unit_of(H.top) / 64 : 0;
  while (!bits) {
    if (wi <= wlo || limit-- == 0) return;
    bits = H.startbits[--wi];
  }
  size_t su = wi * 64 + (63 - __builtin_clzll(bits));
  Obj* o = reinterpret_cast<Obj*>(H.area + su * UNIT);
  size_t sz = (o->gc & GC_SIZE) * UNIT;
  if (p >= reinterpret_cast<uint8_t*>(o) + sz) return;
  mark_v(VP(o));
}

// Reads the whole live stack (its red zones are skipped, below).
__attribute__((noinline, no_sanitize("address"))) void scan_stack() {
  jmp_buf regs;  // spills callee-saved registers onto the stack
  setjmp(regs);
  uintptr_t here = reinterpret_cast<uintptr_t>(&regs);
  uintptr_t top = reinterpret_cast<uintptr_t>(S.stack_top);
  if (!top) return;
  uintptr_t lo = here < top ? here : top, hi = here < top ? top : here;
  lo &= ~uintptr_t(7);
  for (uintptr_t a = lo; a < hi; a += sizeof(uintptr_t)) {
#if defined(PYKIT_ASAN)
    // The red zones around an instrumented frame's locals are never written
    // by that frame: they keep whatever deeper calls left there, and no live
    // value sits in one. Read, they would keep old garbage alive.
    if (__asan_address_is_poisoned(reinterpret_cast<void*>(a))) continue;
#endif
    mark_conservative(*reinterpret_cast<uintptr_t*>(a));
  }
  // the jmp_buf itself lies in [lo, hi) since it is on this frame
}

// The table of interned strings holds them weakly: the table itself stays,
// its entries are not roots, and an entry whose string nothing else holds is
// dropped after the marking (prune_intern_table).
void keep_intern_table() {
  if (!S.intern) return;
  Dict* d = P<Dict>(S.intern);
  mark_block_only(d);
  if (Raw* r = dict_ent_block(d)) mark_block_only(r);
}

void prune_intern_table() {
  if (!S.intern) return;
  Dict* d = P<Dict>(S.intern);
  for (uint32_t i = 0; i < d->nent; i++) {
    V k = d->ent[i].key;
    if (k && in_blocks(reinterpret_cast<uint8_t*>(k)) && !is_marked(O(k))) dict_drop_entry(S.intern, i);
  }
}

// Every Python value the State holds is a root, with the slots the embedder
// registered and the C++ stack.
void mark_roots() {
  for (int i = 0; i < H.nroots; i++) mark_v(*H.roots[i]);
  mark_v(S.builtins); mark_v(S.modules); mark_v(S.main_module);
  mark_v(S.cur_exc); mark_v(S.memerr); mark_v(S.recerr);
  for (int i = 0; i < 8; i++) { mark_v(S.sched_fn[i]); mark_v(S.sched_arg[i]); }
  mark_v(VP(S.frame));
  for (auto& row : S.op_names)
    for (V v : row) mark_v(v);
  for (V v : S.module_extra) mark_v(v);
  for (V v : S.vfs.mount_fs) mark_v(v);
  mark_v(S.nic_obj);
  for (int i = 0; i < H.nfin; i++) mark_v(H.fin_pending[i]);
  keep_intern_table();
  drain();
  scan_stack();
  drain();
}

// Position of the next marked unit in [u, ue), or ue.
size_t next_marked(size_t u, size_t ue) {
  if (u >= ue) return ue;
  size_t wi = u >> 6;
  uint64_t w = H.markbits[wi] & (~uint64_t(0) << (u & 63));
  while (!w) {
    if (++wi * 64 >= ue) return ue;
    w = H.markbits[wi];
  }
  size_t r = wi * 64 + __builtin_ctzll(w);
  return r < ue ? r : ue;
}

void sweep_blocks();
void clear_marks(uint8_t* lo_end, uint8_t* hi_start);

// Sweeps with the mark bitmap: only live objects are visited; the gaps
// between them become free blocks.
void sweep() {
  uint8_t* old_bump = H.bump;
  uint8_t* old_top = H.top;
  sweep_blocks();
  clear_marks(old_bump, old_top);
}

void sweep_blocks() {
  free_lists_clear();
  H.used_bytes = 0;
  for (int seg = 0; seg < 2; seg++) {
    uint8_t* start = seg ? H.top : H.area;
    uint8_t* end = seg ? H.area_end : H.bump;
    if (start >= end) continue;
    size_t u = unit_of(start), ue = unit_of(end);
    bool first = true;
    while (u < ue) {
      size_t m = next_marked(u, ue);
      if (m > u) {
        uint8_t* run = H.area + u * UNIT;
        if (m >= ue) {
          if (seg == 0) H.bump = run;                 // the tail of the bottom part rejoins the middle
          else if (first) H.top = H.area_end;           // the whole H.top part is free
          else free_list_add(run, m - u);
          break;
        }
        if (seg == 1 && first) H.top = H.area + m * UNIT;  // free blocks at the top's start rejoin the middle
        else free_list_add(run, m - u);
      }
      first = false;
      Obj* o = reinterpret_cast<Obj*>(H.area + m * UNIT);
      size_t units = o->gc & GC_SIZE;
      H.used_bytes += units * UNIT;
      u = m + units;
    }
  }
}

// Dead objects lose their start bits and the marks are cleared for next
// time, over the used parts of the H.area only.
void clear_marks(uint8_t* lo_end, uint8_t* hi_start) {
  size_t w0 = 0, w1 = (unit_of(lo_end) + 63) / 64;
  size_t w2 = unit_of(hi_start) / 64, w3 = H.bitmap_words;
  if (w2 < w1) w2 = w1;
  for (size_t i = w0; i < w1; i++) {
    H.startbits[i] &= H.markbits[i];
    H.markbits[i] = 0;
  }
  for (size_t i = w2; i < w3; i++) {
    H.startbits[i] &= H.markbits[i];
    H.markbits[i] = 0;
  }
}

void queue_finalisers() {
  // Unmarked objects with a finaliser survive this collection, with their
  // children, and get their __del__ called afterwards. Those beyond the
  // queue's room survive too and wait for the next collection.
  if (!H.n_final) return;
  std::vector<V> later;
  for (int seg = 0; seg < 2; seg++)
    for (uint8_t* p = seg ? H.top : H.area, *e = seg ? H.area_end : H.bump; p < e;) {
      Obj* o = reinterpret_cast<Obj*>(p);
      size_t sz = (o->gc & GC_SIZE) * UNIT;
      if (o->kind != K_FREE && (o->gc & GC_FINAL) && is_start(unit_of(p)) && !is_marked(p)) {
        if (H.nfin < MAXFIN) {
          o->gc &= ~GC_FINAL;
          H.n_final--;
          H.fin_pending[H.nfin++] = VP(o);
        } else {
          later.push_back(VP(o));
        }
      }
      p += sz;
    }
  for (int i = 0; i < H.nfin; i++) mark_v(H.fin_pending[i]);
  for (V v : later) mark_v(v);
  drain();
}

void run_finalisers() {
  while (H.nfin > 0) {
    V o = H.fin_pending[--H.nfin];
    H.fin_pending[H.nfin] = 0;
    try {
      V del = type_lookup(type_of(o), NAME(N_del));
      if (del) scall1(del, o);
      else call_method_n(o, intern("close"), 0, nullptr);
    } catch (PyError&) {
      // a failing finaliser is ignored, as a destructor's error would be
    }
  }
}

}  // namespace

extern void method_cache_clear();

bool in_heap(const void* p) {
  return (const uint8_t*)p >= H.area && (const uint8_t*)p < H.area_end;
}

size_t obj_bytes(const Obj* o) { return (o->gc & GC_SIZE) * UNIT; }

// Lays the bitmaps and the object area out over the block; the rest of the
// heap's state starts from its defaults (init() resets the whole State).
void heap_init(void* p, size_t n) {
  uint8_t* b = static_cast<uint8_t*>(p);
  uint8_t* e = b + n;
  b = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(b) + 15) & ~uintptr_t(15));
  size_t total = size_t(e - b);
  // two bitmaps (object starts, marks): one bit per unit of the area each
  size_t units = size_t(total / (UNIT + 2.0 / 8));
  size_t bitmap_bytes = ((units + 63) / 64) * 8;
  H.bitmap_words = bitmap_bytes / 8;
  H.startbits = reinterpret_cast<uint64_t*>(b);
  H.markbits = H.startbits + H.bitmap_words;
  H.area = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(b + 2 * bitmap_bytes) + 15) & ~uintptr_t(15));
  H.area_units = size_t(e - H.area) / UNIT;
  if (H.area_units > units) H.area_units = units;
  H.area_end = H.area + H.area_units * UNIT;
  H.bump = H.area;
  H.top = H.area_end;
  // The bitmaps are cleared as the two used parts grow into the middle, so a
  // large heap costs nothing until it is used.
  H.clean_lo = 0;
  H.clean_hi = H.area_units / 64;
  clear_bitmaps(H.clean_hi, H.bitmap_words);
}

void add_root(V* slot) {
  if (H.nroots < HeapState::NROOTS) H.roots[H.nroots++] = slot;
  else if (hooks().fatal_exit) hooks().fatal_exit("too many roots");
}
void remove_root(V* slot) {
  for (int i = 0; i < H.nroots; i++)
    if (H.roots[i] == slot) {
      H.roots[i] = H.roots[--H.nroots];
      return;
    }
}

// A collection triggered by an allocation: finalisers wait for the next
// poll point, since running Python code in the middle of an arbitrary
// allocation could disturb the object being built.
static void collect_now() {
  if (H.in_collect || !H.area) return;
  H.in_collect = true;
  close_hole(false);
  method_cache_clear();
  mark_roots();
  queue_finalisers();
  prune_intern_table();
  sweep();
  if (getenv("PYKIT_GCSTAT")) fprintf(stderr, "gc: %zu bytes live, %zu free, %u/%u names\n", H.used_bytes, H.area_units * UNIT - H.used_bytes, S.intern ? P<Dict>(S.intern)->used : 0, S.intern ? P<Dict>(S.intern)->cap : 0);
  H.alloc_since_gc = 0;
  H.collections++;
  H.gc_threshold = std::max<size_t>(256 * 1024, H.used_bytes);
  if (H.gc_threshold > H.area_units * UNIT / 2) H.gc_threshold = H.area_units * UNIT / 2;
  H.in_collect = false;
}

void heap_types(std::vector<Type*>& out) {
  if (H.enabled) collect_now();
  for (int seg = 0; seg < 2; seg++) {
    size_t u = unit_of(seg ? H.top : H.area), ue = unit_of(seg ? H.area_end : H.bump);
    for (; u < ue; u++) {
      if (!is_start(u)) continue;
      Obj* o = reinterpret_cast<Obj*>(H.area + u * UNIT);
      if (o->kind == K_TYPE) out.push_back(static_cast<Type*>(o));
      u += (o->gc & GC_SIZE) - 1;
    }
  }
}

void gc_run_finalisers() {
  if (H.nfin && !H.in_collect) run_finalisers();
}

// Clears the stack below the caller, where the frames of earlier, deeper
// calls left their words: the collection's own frames take that room, and a
// stale pointer in one of them would keep garbage alive.
__attribute__((noinline)) static void scrub_stack() {
  volatile uint8_t room[16384];
  memset(const_cast<uint8_t*>(room), 0, sizeof room);
}

// Kept out of gc_collect, so that its frame (and those below it) lies in the
// room scrub_stack has just cleared.
__attribute__((noinline)) static void collect_on_clean_stack() {
  collect_now();
  // A name table that held many names that went gives its room back.
  if (S.intern) dict_compact(S.intern);
}

void gc_collect() {
  scrub_stack();
  collect_on_clean_stack();
  gc_run_finalisers();
}

void gc_enable(bool on) { H.enabled = on; }
void heap_lock() { H.lock_depth++; }
int heap_unlock() {
  if (H.lock_depth > 0) H.lock_depth--;
  return H.lock_depth;
}
int heap_lock_depth() { return H.lock_depth; }
void heap_lock_reset() { H.lock_depth = 0; }
size_t gc_used_bytes() { return H.used_bytes; }
size_t gc_free_bytes() { return H.area_units * UNIT - H.used_bytes; }
size_t size_limit() {
  size_t most = size_t(GC_SIZE) * UNIT;  // what an object's header can describe
  if (ST.building || !H.area) return most;
  size_t area = H.area_units * UNIT;
  return area < most ? area : most;
}
void raise_too_big() {
  // no depth test here: a request beyond the heap is no runaway recursion
  if (!S.memerr) throw PyError{NONE()};
  Exc* e = P<Exc>(S.memerr);
  e->tb = 0;
  e->context = 0;
  e->cause = 0;
  throw PyError{S.memerr};
}

// Takes a block of `*units` from a free block of bu units, returning the
// rest. A rest of one unit has no room for a free block's link (writing it
// would clear the next object's header), so then the block goes whole.
static void* split(FreeBlock* b, size_t bu, size_t* units) {
  if (bu == *units + 1) *units = bu;
  else if (bu > *units) free_list_add(reinterpret_cast<uint8_t*>(b) + *units * UNIT, bu - *units);
  return b;
}

static FreeBlock* pop_small(size_t s) {
  FreeBlock* f = H.small_free[s];
  H.small_free[s] = f->next;
  if (!H.small_free[s]) H.small_mask &= ~(uint64_t(1) << s);
  return f;
}

static FreeBlock* pop_large_first(int k) {
  FreeBlock* f = H.large_bins[k];
  H.large_bins[k] = f->next;
  if (!H.large_bins[k]) H.large_mask &= ~(1u << k);
  return f;
}

// A large block for `units` (first fit in its own bin, else any bigger bin).
static void* take_large(size_t* unitsp) {
  size_t units = *unitsp;
  int k = units >= size_t(NSMALL) ? large_bin(units) : large_bin(NSMALL);
  if (units >= size_t(NSMALL) && (H.large_mask & (1u << k))) {
    for (FreeBlock** pp = &H.large_bins[k]; *pp; pp = &(*pp)->next) {
      size_t bu = (*pp)->gc & GC_SIZE;
      if (bu == units || bu >= units + 2) {
        FreeBlock* b = *pp;
        *pp = b->next;
        if (!H.large_bins[k]) H.large_mask &= ~(1u << k);
        return split(b, bu, unitsp);
      }
    }
    k++;
  }
  uint32_t m = H.large_mask & ~((1u << k) - 1);
  if (units < size_t(NSMALL)) m = H.large_mask;
  if (!m) return nullptr;
  int kb = __builtin_ctz(m);
  FreeBlock* b = pop_large_first(kb);
  return split(b, b->gc & GC_SIZE, unitsp);
}

// Small blocks reuse holes first and only then eat into the untouched
// middle, which is kept for large arrays.
static bool new_hole(size_t units) {
  close_hole(true);
  void* b = nullptr;
  size_t bu = 0;
  // the smallest free block that fits, so large blocks stay for large arrays
  uint64_t m = units + 2 < 64 ? H.small_mask & ~((uint64_t(1) << (units + 2)) - 1) : 0;
  if (m) {
    int s = __builtin_ctzll(m);
    b = pop_small(size_t(s));
    bu = size_t(s);
  } else if (H.large_mask) {
    FreeBlock* f = pop_large_first(__builtin_ctz(H.large_mask));
    b = f;
    bu = f->gc & GC_SIZE;
  } else {
    size_t avail = size_t(H.top - H.bump) / UNIT;
    if (avail < units) return false;
    bu = avail < 512 ? avail : 512;  // 4 KiB slices of the middle
    if (bu < units) bu = units;
    b = H.bump;
    H.bump += bu * UNIT;
    bitmaps_reach_bump();
  }
  H.hole_p = static_cast<uint8_t*>(b);
  H.hole_end = H.hole_p + bu * UNIT;
  return true;
}

static void* try_alloc(size_t* unitsp) {
  size_t units = *unitsp;
  if (units < size_t(NSMALL)) {
    if (H.small_mask & (uint64_t(1) << units)) return pop_small(units);
    for (int tries = 0; tries < 2; tries++) {
      size_t left = size_t(H.hole_end - H.hole_p) / UNIT;
      if (left >= units) {
        if (left == units + 1) *unitsp = ++units;  // no 1-unit remainders
        void* r = H.hole_p;
        H.hole_p += units * UNIT;
        return r;
      }
      if (!new_hole(units)) return nullptr;
    }
    return nullptr;
  }
  void* r = take_large(unitsp);
  if (r) return r;
  size_t avail = size_t(H.top - H.bump) / UNIT;
  if (units <= avail) {
    H.top -= units * UNIT;
    bitmaps_reach_top();
    return H.top;
  }
  return nullptr;
}

// ---- the static area ---------------------------------------------------------
// Static objects come from chunks of host memory that are never given back:
// they live as long as the program and are shared by every interpreter.
// Without `must`, null when the host has no memory left.
static void* static_alloc(size_t units, uint8_t kind, Type* t, bool must = true) {
  size_t bytes = units * UNIT;
  if (bytes > ST.chunk_left) {
    // Each chunk starts with a link to the one before: the static objects
    // live as long as the process, and a leak checker sees them held.
    const size_t link = 16;
    size_t n = link + (bytes > 32768 ? bytes : 65536);
    auto* c = static_cast<uint8_t*>(calloc(1, n));
    if (!c) {
      if (!must) return nullptr;
      if (hooks().fatal_exit) hooks().fatal_exit("no host memory for the kit's static objects");
      abort();
    }
    *reinterpret_cast<uint8_t**>(c) = ST.chunks;
    ST.chunks = c;
    ST.chunk = c + link;
    ST.chunk_left = n - link;
  }
  void* p = ST.chunk;
  ST.chunk += bytes;
  ST.chunk_left -= bytes;
  ST.bytes += bytes;
  Obj* o = static_cast<Obj*>(p);
  o->gc = GC_STATIC | uint32_t(units);
  o->kind = kind;
  o->type = t;
  return p;
}

Raw* static_raw(size_t bytes) {
  return static_cast<Raw*>(static_alloc((sizeof(Raw) + bytes + UNIT - 1) / UNIT, K_RAW, &t_raw, false));
}

void static_store_check(V target, V a, V b) {
  if (O(target)->gc & GC_WATCH) {
    types_changed();
    if (!(O(target)->gc & GC_STATIC)) return;
  }
  if (!ST.building) throwf(e_TypeError, "'%s' object is read-only", type_name(target));
  for (V v : {a, b})
    if (v && !(v & 7) && in_heap(O(v))) {
      // a static object may never hold a heap object: the collector does not look at it
      if (hooks().fatal_exit) hooks().fatal_exit("kit: a heap object stored in a static one");
      abort();
    }
}

void* gc_alloc_slow(size_t units, uint8_t kind, Type* t) {
  if (ST.building) return static_alloc(units, kind, t);
  if (units > GC_SIZE || H.lock_depth) raise_memory_error();
  void* p = nullptr;
  // Collect now and then so a churning program keeps a small footprint.
  if (H.enabled && H.alloc_since_gc > H.gc_threshold && !H.in_collect) collect_now();
  p = try_alloc(&units);
  if (!p && !H.in_collect) {
    collect_now();
    p = try_alloc(&units);
  }
  if (!p) {
    if (getenv("PYKIT_GCSTAT")) fprintf(stderr, "gc: no block of %zu bytes; middle %zu\n", units * UNIT, size_t(H.top - H.bump));
    raise_memory_error();
  }
  H.alloc_since_gc += units * UNIT;
  H.used_bytes += units * UNIT;
  // Text, raw buffers and int limbs are filled by their maker; only the header
  // needs clearing. Everything else starts zeroed so the collector never
  // sees stale pointers.
  size_t zero = (kind == K_STR || kind == K_BYTES || kind == K_RAW || kind == K_BIGINT) && units > 4 ? 4 : units;
  uint64_t* w = static_cast<uint64_t*>(p);
  switch (zero) {  // plain stores: most objects are 2 to 4 words
    default: memset(w + 4, 0, (zero - 4) * UNIT); [[fallthrough]];
    case 4: w[3] = 0; [[fallthrough]];
    case 3: w[2] = 0; [[fallthrough]];
    case 2: w[1] = 0; w[0] = 0;
  }
  Obj* o = static_cast<Obj*>(p);
  o->gc = uint32_t(units);
  o->kind = kind;
  o->type = t;
  set_start(p);
  return p;
}

// Gives the end of a block back: it keeps room for `bytes` of data.
void raw_shrink(Raw* r, size_t bytes) {
  size_t units = (sizeof(Raw) + bytes + UNIT - 1) / UNIT;
  if (units < 2) units = 2;
  size_t old = r->gc & GC_SIZE;
  if (!in_heap(r) || units + 2 > old) return;  // a tail of one unit cannot be a free block
  r->gc = (r->gc & ~GC_SIZE) | uint32_t(units);
  free_list_add(reinterpret_cast<uint8_t*>(r) + units * UNIT, old - units);
  H.used_bytes -= (old - units) * UNIT;
}

Raw* raw_alloc(size_t bytes, bool vals) {
  return static_cast<Raw*>(gc_alloc(sizeof(Raw) + bytes, vals ? K_RAWVALS : K_RAW, &t_raw));
}

void set_finaliser(V obj) {
  if (!is_small(obj) && in_heap(O(obj)) && !(O(obj)->gc & GC_FINAL)) {
    O(obj)->gc |= GC_FINAL;
    H.n_final++;
  }
}

// ---- checking a static module ------------------------------------------------------
// What a built-in module's init made must stay as it is: a static object is
// never traced, so nothing in it may change to hold a heap object later. Dicts,
// instances, classes and closure cells refuse stores once made; a list, a set
// or a live iterator could still change, so a module holding one is refused.
void static_module_check(V m, const char* name) {
  std::vector<Obj*> todo{O(m)};
  std::unordered_set<Obj*> seen{O(m)};
  while (!todo.empty()) {
    Obj* o = todo.back();
    todo.pop_back();
    const char* bad = nullptr;
    switch (o->kind) {
      case K_LIST: bad = "a list"; break;
      case K_BYTEARRAY: bad = "a bytearray"; break;
      case K_SET: if (!o->aux) bad = "a set"; break;
      case K_GEN: case K_FRAME: case K_ITER: bad = "an iterator"; break;
      case K_MEMVIEW: bad = "a memoryview"; break;
      default: break;
    }
    if (bad) throwf(e_TypeError, "module %s holds %s, which a built-in module may not", name, bad);
    auto visit = [&](V v) {
      if (!v || (v & 7) || !(O(v)->gc & GC_STATIC) || O(v)->kind == K_RAW) return;
      if (seen.insert(O(v)).second) todo.push_back(O(v));
    };
    each_child(o, visit);
  }
}

}  // namespace pykit
