// The kit's heap: one caller-supplied block, mark-sweep collection with two
// generations.
//
// Layout of the block: a bitmap with one bit per 8-byte unit marking where
// live objects start (so the conservative scan can tell a real object from a
// stray word), a second one for marks, then the object area. Every block in
// the area, live or free, starts with an Obj header whose low bits of `gc`
// hold its size in units, so a full sweep can walk the area and merge
// neighbouring free blocks. Free blocks sit on exact-size lists for small
// sizes and on one list for larger ones. Small blocks are carved upwards from
// the bottom of the untouched middle and large ones downwards from its top,
// which keeps large arrays from being boxed in by small objects.
//
// Generations: an object that survives a collection keeps its mark and is
// old; a young collection traces only young objects, from the roots, the
// running frames and the remembered set (old objects given a young value
// since, see gc_wb), and frees the young ones left unmarked. A full
// collection, when the heap has grown or is full, traces everything. What
// only the C++ stack holds (an object being built, or a stale word) is kept
// but stays young, so it goes as soon as the stack lets go of it.
#include <chrono>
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
inline void clear_mark_bit(const void* p) {
  size_t u = unit_of(p);
  H.markbits[u >> 6] &= ~(uint64_t(1) << (u & 63));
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
    // with two generations small free blocks only serve as holes: the
    // allocation fast path does not see them
    (H.gen ? H.pool_mask : H.small_mask) |= uint64_t(1) << units;
  } else {
    int k = large_bin(units);
    bool top = H.gen && p >= H.top;
    FreeBlock** bins = top ? H.top_bins : H.large_bins;
    b->next = bins[k];
    bins[k] = b;
    (top ? H.top_mask : H.large_mask) |= 1u << k;
  }
}

// Gives the unused end of the hole back as a free block (needed before the
// heap is walked, and when the hole is abandoned).
void end_range();
void close_hole(bool to_lists) {
  end_range();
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
  for (int i = 0; i < NLARGE; i++) H.large_bins[i] = H.top_bins[i] = nullptr;
  H.top_mask = 0;
  H.small_mask = 0;
  H.pool_mask = 0;
  H.large_mask = 0;
}

// With two generations every small object is cut from a hole, and the parts
// of holes used since the last collection are listed: a young collection
// frees what died in them without looking at the dead.
void end_range() {
  if (!H.gen || !H.range_start) return;
  if (H.hole_p > H.range_start) {
    if (!H.nursery.empty() && H.nursery.back().second == H.range_start)
      H.nursery.back().second = H.hole_p;
    else
      H.nursery.emplace_back(H.range_start, H.hole_p);
  }
  H.range_start = nullptr;
}

// Marks an object (in the heap) not marked yet: it becomes old, or, marked
// for the C++ stack only, stays young (its mark is taken back after the
// sweep). False when it was marked already (old, or marked before).
inline bool mark_obj(Obj* o) {
  size_t u = unit_of(o);
  uint64_t bit = uint64_t(1) << (u & 63);
  uint64_t& w = H.markbits[u >> 6];
  if (w & bit) return false;
  w |= bit;
  H.n_marked++;
  if (!H.gen) return true;  // one generation: every mark goes after the sweep
  if (H.promote) {
    o->gc = (o->gc | GC_OLD) & ~GC_REM;
  } else {
    o->gc &= ~(GC_OLD | GC_REM);
    if (H.kept_young.size() < H.area_units / 8) {
      H.kept_young.push_back(o);
    } else {  // no room to list it: it stays marked, so old, and may hold
      o->gc |= GC_OLD;  // young objects: the next collection traces everything
      H.full_due = true;
    }
  }
  return true;
}

// Mark one value; pushes it for tracing.
inline void mark_v(V v) {
  if (!v || (v & 7)) return;
  Obj* o = O(v);
  if (!in_blocks(reinterpret_cast<uint8_t*>(o))) return;
  if (!mark_obj(o)) return;
  if (o->kind == K_RAW || o->kind == K_FREE) return;
  if (H.msp < MARKSTACK)
    H.markstack[H.msp++] = o;
  else
    H.mark_more.push_back(o);
}

// Sets the mark of a block without tracing what it holds.
void mark_block_only(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  if (!in_blocks(b)) return;
  mark_obj(reinterpret_cast<Obj*>(const_cast<uint8_t*>(b)));
}

// The slots of a frame below the stack pointer it saved last (all of them
// when it saved none that fits): those above it are what the value stack
// held before, or, in the frame that runs now, values pushed since.
inline uint32_t frame_live_slots(const Frame* f) {
  const Code* c = f->code;
  if (!c) return f->nslots;
  size_t base = size_t(c->nlocals) + c->ncells + c->nfree;
  if (f->sp < f->slots + base || f->sp > f->slots + f->nslots) return f->nslots;
  return uint32_t(f->sp - f->slots);
}

// Calls f on every value an object holds (its type included); a frame's
// slots only below its stack pointer (trace_frame sees to the rest).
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
      mark_v(t->dict); mark_v(t->name); mark_v(t->bases); mark_v(t->mro); mark_v(t->module); mark_v(t->ikeys);
      mark_v(VP(t->base));
      break;
    }
    case K_INSTANCE: {
      auto* in = static_cast<Instance*>(o);
      mark_v(in->dict);
      for (uint32_t i = 0; i < o->aux; i++) mark_v(in->vals[i]);
      break;
    }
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
      // The VM keeps its stack pointer in a register, so the one a frame
      // saved may be stale: slots above it are traced too (trace_frame),
      // and they only count when they still point at the start of a live
      // object.
      for (uint32_t i = 0, n = frame_live_slots(f); i < n; i++) {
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
    case K_DEQUE: {
      auto* d = static_cast<Deque*>(o);
      mark_v(d->dict);
      mark_v(VP(d->buf));
      break;
    }
    default: break;
  }
}

// With two generations the slots above a frame's saved stack pointer are
// marked as the C++ stack's words are, later (they stay young): a stale
// one keeps its object only while it is there, instead of making it old
// garbage that only a full collection frees (a large set that was the
// operand of the last operation, say). A live value there is young still,
// and the frame is traced again while it runs, or once it stops
// (remembered then, its stack pointer saved).
void trace_frame(Frame* f) {
  each_child(f, mark_v);
  for (uint32_t i = frame_live_slots(f); i < f->nslots; i++) {
    V v = f->slots[i];
    if (is_bound_tag(v)) v = untag(v);
    if (!v || (v & 7)) continue;
    uint8_t* q = reinterpret_cast<uint8_t*>(v);
    if (!in_blocks(q) || !is_start(unit_of(q)) || is_marked(q)) continue;
    if (H.gen) H.stale_slots.push_back(v);
    else mark_v(v);
  }
}

// A table's entries are marked with it; what they hold is traced as the
// table's own (a store into them remembers the table).
void trace(Obj* o) {
  if (o->kind == K_DICT || o->kind == K_SET)
    if (Raw* r = dict_ent_block(static_cast<Dict*>(o))) mark_block_only(r);
  if (o->kind == K_FRAME) {
    trace_frame(static_cast<Frame*>(o));
    return;
  }
  each_child(o, mark_v);
}

// A remembered block of values (a list's items) says in its header from
// which slot on it may hold young values.
const uint32_t REM_FROM_MAX = 0xffffff;
inline uint32_t rem_from(const Obj* b) { return gc_rem_from(b); }
inline void set_rem_from(Obj* b, uint32_t i) {
  if (i > REM_FROM_MAX) i = REM_FROM_MAX;
  b->aux = uint16_t(i);
  b->flags = uint8_t(i >> 16);
}

// A table remembered from an entry on: its block of entries says so.
inline bool table_part_remembered(const Obj* o, Raw** rp) {
  if (o->kind != K_DICT && o->kind != K_SET) return false;
  Raw* r = dict_ent_block(static_cast<const Dict*>(o));
  *rp = r;
  return r && (r->gc & GC_REM);
}

// Traces a remembered object again: for a block of values, from its first
// slot that may have changed; for a table remembered from an entry on, its
// entries from there (the table may be listed twice, remembered whole as
// well: it is traced once).
void trace_remembered(Obj* o) {
  Raw* r = nullptr;
  bool part = table_part_remembered(o, &r);
  bool whole = o->gc & GC_REM;
  o->gc &= ~GC_REM;
  if (part) {
    r->gc &= ~GC_REM;
    uint32_t from = rem_from(r);
    set_rem_from(r, 0);
    if (!whole) {
      auto* d = static_cast<Dict*>(o);
      mark_block_only(r);
      for (uint32_t i = from; i < d->nent; i++) {
        mark_v(d->ent[i].key);
        V v = d->ent[i].val;
        mark_v(is_bound_tag(v) ? untag(v) : v);
      }
      return;
    }
  } else if (!whole && (o->kind == K_DICT || o->kind == K_SET)) {
    return;  // listed twice: traced already
  }
  if (o->kind != K_RAWVALS) {
    trace(o);
    return;
  }
  size_t n = (obj_bytes(o) - sizeof(Obj)) / sizeof(V);
  V* p = reinterpret_cast<V*>(reinterpret_cast<Raw*>(o)->data);
  for (size_t i = rem_from(o); i < n; i++) mark_v(p[i]);
  set_rem_from(o, 0);
}

size_t next_marked(size_t u, size_t ue);

// Traces what is waiting; a deep structure that overflows the mark stack
// goes on in host memory (bounded by the heap's objects), since tracing
// every marked object again would trace old dead ones too.
void drain() {
  for (;;) {
    while (H.msp > 0) trace(H.markstack[--H.msp]);
    if (H.mark_more.empty()) return;
    Obj* o = H.mark_more.back();
    H.mark_more.pop_back();
    trace(o);
  }
}

// The stale frame slots, once what the roots reach is marked (and old).
void drain_stale() {
  while (!H.stale_slots.empty()) {
    V v = H.stale_slots.back();
    H.stale_slots.pop_back();
    mark_v(v);
    drain();
  }
}

// A word from the C++ stack: mark the object it points into, if any. What
// the stack holds may be an object its code is still filling without a
// barrier, so one that is old is remembered: the next young collection
// traces it again. (Not a list's items: every store into them has its
// barrier, and a long list's would be traced whole each time.)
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
  if (!H.gen || (o->gc & (GC_OLD | GC_REM)) != GC_OLD || o->kind == K_RAW || o->kind == K_RAWVALS) return;
  // A built-in table's stores all have their barrier; one that is being
  // filled is remembered from its end, not traced whole again (a large set
  // read by set algebra sits on the stack at every collection).
  if ((o->kind == K_DICT || o->kind == K_SET) && o->type->builtin) gc_remember_entry(o, static_cast<Dict*>(o)->nent);
  else gc_remember(o);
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
// registered and the C++ stack. A young collection also traces, old or not,
// the running frames (the loop stores into them without a barrier) and the
// remembered objects; the full one finds them all from the roots.
void mark_roots(bool full) {
  H.promote = true;
  for (int i = 0; i < H.nroots; i++) mark_v(*H.roots[i]);
  mark_v(S.builtins); mark_v(S.modules); mark_v(S.main_module);
  mark_v(S.cur_exc); mark_v(S.soft_exc); mark_v(S.memerr); mark_v(S.recerr);
  for (int i = 0; i < 8; i++) { mark_v(S.sched_fn[i]); mark_v(S.sched_arg[i]); }
  mark_v(VP(S.frame));
  for (auto& row : S.op_names)
    for (V v : row) mark_v(v);
  for (V v : S.module_extra) mark_v(v);
  for (V v : S.vfs.mount_fs) mark_v(v);
  mark_v(S.nic_obj);
  for (int i = 0; i < H.nfin; i++) mark_v(H.fin_pending[i]);
  keep_intern_table();
  if (!full) {
    for (Frame* f = S.frame; f; f = f->back) {
      if (!in_heap(f)) continue;
      mark_obj(f);
      trace(f);
      drain();
    }
    for (size_t i = 0; i < H.remembered.size(); i++) {
      trace_remembered(H.remembered[i]);
      drain();
    }
  } else {
    for (Obj* o : H.remembered) {
      Raw* r = nullptr;
      if (table_part_remembered(o, &r)) {
        r->gc &= ~GC_REM;
        set_rem_from(r, 0);
      }
      o->gc &= ~GC_REM;
      if (o->kind == K_RAWVALS) set_rem_from(o, 0);
    }
  }
  H.remembered.clear();
  drain();
  // What only the stack reaches stays young.
  H.promote = false;
  drain_stale();
  scan_stack();
  drain();
  drain_stale();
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

// The bitmap words in use: those under the bottom part and the top part.
inline void used_words(int seg, size_t* w0, size_t* w1) {
  if (seg == 0) {
    *w0 = 0;
    *w1 = H.clean_lo;
  } else {
    *w0 = H.clean_hi;
    *w1 = H.bitmap_words;
  }
}

void sweep_blocks();

// A full sweep with the mark bitmap: only live objects are visited; the
// gaps between them become free blocks. Dead objects lose their start bits.
// With one generation the marks go too; with two they stay (the live
// objects are old now).
void sweep_full() {
  sweep_blocks();
  for (int seg = 0; seg < 2; seg++) {
    size_t w0, w1;
    used_words(seg, &w0, &w1);
    for (size_t i = w0; i < w1; i++) {
      H.startbits[i] &= H.markbits[i];
      if (!H.gen) H.markbits[i] = 0;
    }
  }
}

// Clears the start bits of units [u, ue).
void clear_starts(size_t u, size_t ue) {
  while (u < ue) {
    size_t wi = u >> 6, b = u & 63;
    size_t n = std::min<size_t>(64 - b, ue - u);
    uint64_t m = (n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1)) << b;
    H.startbits[wi] &= ~m;
    u += n;
  }
}

// A stretch a young sweep freed: one long enough is kept for the next
// holes (also short ones, so that a nursery where much survived is used
// again, not the middle); a tiny one goes on the lists.
void add_recent(uint8_t* p, size_t units) {
  if (units < 32) {
    free_list_add(p, units);
    return;
  }
  FreeBlock* b = reinterpret_cast<FreeBlock*>(p);  // a header, as every free block has
  b->gc = uint32_t(units);
  b->kind = K_FREE;
  b->flags = 0;
  b->aux = 0;
  H.recent.emplace_back(p, units);
}

// A young sweep: in each part of a hole used since the last collection,
// the runs between the marked objects are dead and become free blocks (the
// run that ends where the current hole goes on joins it); the young objects
// allocated on their own (large ones, and those that only the stack held
// last time) are looked at one by one. Nothing old is visited.
// The parts of holes in address order. There are tens of thousands when
// the holes are the small free blocks a fragmented heap is left with: by
// their unit numbers, eleven bits at a time, in as many passes as the
// area's size needs (parts never overlap: their starts order them).
void sort_nursery() {
  auto& v = H.nursery;
  if (v.size() < 256) {
    std::sort(v.begin(), v.end());
    return;
  }
  static thread_local std::vector<std::pair<uint8_t*, uint8_t*>> tmp;
  tmp.resize(v.size());
  for (unsigned shift = 0; (H.area_units >> shift) > 0; shift += 11) {
    uint32_t count[2049] = {};
    for (auto& r : v) count[((unit_of(r.first) >> shift) & 2047) + 1]++;
    for (int i = 0; i < 2048; i++) count[i + 1] += count[i];
    for (auto& r : v) tmp[count[(unit_of(r.first) >> shift) & 2047]++] = r;
    v.swap(tmp);
  }
}

void sweep_nursery() {
  end_range();
  sort_nursery();
  for (size_t i = 0; i < H.nursery.size(); i++) {
    size_t u = unit_of(H.nursery[i].first), ue = unit_of(H.nursery[i].second);
    // parts that touch were one run of the middle, or met across a hole
    while (i + 1 < H.nursery.size() && H.nursery[i + 1].first == H.area + ue * UNIT)
      ue = unit_of(H.nursery[++i].second);
    while (u < ue) {
      size_t m = next_marked(u, ue);
      if (m > u) {
        clear_starts(u, m);
        H.used_bytes -= (m - u) * UNIT;
        uint8_t* gap = H.area + u * UNIT;
        if (H.hole_p == H.area + m * UNIT) H.hole_p = gap;
        else add_recent(gap, m - u);
      }
      if (m >= ue) break;
      u = m + (reinterpret_cast<Obj*>(H.area + m * UNIT)->gc & GC_SIZE);
    }
  }
  H.nursery.clear();
  // young objects on their own: the dead ones that lie side by side (large
  // ones cut one after the other) go back as one block. Only the dead are
  // put in order (a program that keeps what it makes, a list of the
  // pieces of a split, has thousands of survivors here each time)
  auto dead_end = std::remove_if(H.young_loose.begin(), H.young_loose.end(),
                                 [](Obj* o) { return !is_start(unit_of(o)) || is_marked(o); });
  H.young_loose.erase(dead_end, H.young_loose.end());
  if (!std::is_sorted(H.young_loose.begin(), H.young_loose.end())) std::sort(H.young_loose.begin(), H.young_loose.end());
  uint8_t* run = nullptr;
  size_t run_units = 0;
  for (Obj* o : H.young_loose) {
    size_t u = unit_of(o);
    if (!is_start(u) || is_marked(o)) continue;
    size_t units = o->gc & GC_SIZE;
    clear_starts(u, u + 1);
    H.used_bytes -= units * UNIT;
    uint8_t* p = reinterpret_cast<uint8_t*>(o);
    if (run && run + run_units * UNIT == p) {
      run_units += units;
      continue;
    }
    if (run) free_list_add(run, run_units);
    run = p;
    run_units = units;
  }
  if (run) free_list_add(run, run_units);
  H.young_loose.clear();
  H.range_start = H.hole_p;
}

// Before a full collection with two generations: every object unmarked.
void clear_all_marks() {
  for (int seg = 0; seg < 2; seg++) {
    size_t w0, w1;
    used_words(seg, &w0, &w1);
    if (w1 > w0) memset(H.markbits + w0, 0, (w1 - w0) * sizeof(uint64_t));
  }
}

// After the sweep: what only the C++ stack held goes back to young, and is
// looked at on its own by the next young sweep.
void unmark_kept() {
  for (Obj* o : H.kept_young) {
    size_t u = unit_of(o);
    H.markbits[u >> 6] &= ~(uint64_t(1) << (u & 63));
    o->gc &= ~(GC_OLD | GC_REM);
    H.young_loose.push_back(o);
  }
  H.kept_young.clear();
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

void queue_one(Obj* o, std::vector<V>& later) {
  if (H.nfin < MAXFIN) {
    o->gc &= ~GC_FINAL;
    H.n_final--;
    H.fin_pending[H.nfin++] = VP(o);
  } else {
    later.push_back(VP(o));
  }
}

void queue_finalisers(bool full) {
  // Unmarked objects with a finaliser survive this collection, with their
  // children, and get their __del__ called afterwards. Those beyond the
  // queue's room survive too and wait for the next collection. A young
  // collection looks at the young dead only.
  if (!H.n_final) return;
  std::vector<V> later;
  int first = H.nfin;
  if (full) {
    for (int seg = 0; seg < 2; seg++)
      for (uint8_t* p = seg ? H.top : H.area, *e = seg ? H.area_end : H.bump; p < e;) {
        Obj* o = reinterpret_cast<Obj*>(p);
        size_t sz = (o->gc & GC_SIZE) * UNIT;
        if (o->kind != K_FREE && (o->gc & GC_FINAL) && is_start(unit_of(p)) && !is_marked(p)) queue_one(o, later);
        p += sz;
      }
  } else {
    for (Obj* o : H.young_final)
      if ((o->gc & GC_FINAL) && is_start(unit_of(o)) && !is_marked(o)) queue_one(o, later);
  }
  H.young_final.clear();  // the rest are old now: a full collection finds them
  // kept for now, young: the queue is a root until they have run
  H.promote = false;
  for (int i = first; i < H.nfin; i++) mark_v(H.fin_pending[i]);
  for (V v : later) mark_v(v);
  drain();
  drain_stale();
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
extern void strpos_forget(bool (*dead)(const void*));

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
  H.check = getenv("PYKIT_GCCHECK") != nullptr;
  H.stat = getenv("PYKIT_GCSTAT") != nullptr;
  // Two generations on a large heap; smaller ones (the machine's are 2 MB at
  // most) keep one, which packs a nearly full heap better. PYKIT_GCCHECK takes two
  // whatever the size, to check the barriers everywhere.
  H.gen = H.area_units * UNIT >= HeapState::GEN_MIN_BYTES || H.check;
  if (H.check) H.gc_threshold = 16 * 1024;
}

void add_root(V* slot) {
  if (H.nroots < HeapState::NROOTS) H.roots[H.nroots++] = slot;
  else if (hooks().fatal_exit) hooks().fatal_exit("too many roots");
}

namespace {

// PYKIT_GCCHECK: before a young collection, every old object that is not
// remembered must hold no young object (the running frames excepted, which
// are traced anyway, and the blocks a list's items live in, which are
// checked through the list). A store that missed its barrier shows here,
// whether or not the collection would have freed what it stored.
void check_barriers() {
  std::vector<Obj*> running;
  for (Frame* f = S.frame; f; f = f->back) running.push_back(f);
  Obj* intern_tab = S.intern ? O(S.intern) : nullptr;
  for (int seg = 0; seg < 2; seg++) {
    size_t u = unit_of(seg ? H.top : H.area), ue = unit_of(seg ? H.area_end : H.bump);
    while ((u = next_marked(u, ue)) < ue) {
      Obj* o = reinterpret_cast<Obj*>(H.area + u * UNIT);
      u += o->gc & GC_SIZE;
      if (!is_start(unit_of(o))) {
        fprintf(stderr, "kit gc check: a mark without an object (kind %d)\n", o->kind);
        abort();
      }
      if (!(o->gc & GC_OLD)) {
        fprintf(stderr, "kit gc check: a marked %s is not flagged old\n", o->type ? type_name_s(o->type).c_str() : "?");
        abort();
      }
      if (o == intern_tab || o->kind == K_RAW) continue;
      size_t from = 0;
      if (o->gc & GC_REM) {
        if (o->kind != K_RAWVALS) continue;
        from = rem_from(o);  // remembered from that slot: none young before it
      }
      Raw* part = nullptr;
      bool table_part = table_part_remembered(o, &part);
      if (o->kind == K_FRAME && std::find(running.begin(), running.end(), o) != running.end()) continue;
      auto check = [&](V v) {
        if (is_bound_tag(v)) v = untag(v);
        if (!v || (v & 7)) return;
        const uint8_t* q = reinterpret_cast<const uint8_t*>(v);
        if (!in_blocks(q) || !is_start(unit_of(q)) || is_marked(q)) return;
        fprintf(stderr, "kit gc check: an old %s (kind %d) holds a young %s (kind %d) it did not remember\n",
                o->type ? type_name_s(o->type).c_str() : "?", o->kind,
                O(v)->type ? type_name_s(O(v)->type).c_str() : "?", O(v)->kind);
        if (o->kind == K_FRAME) {
          Frame* f = static_cast<Frame*>(o);
          fprintf(stderr, "  the frame runs %s (generator %d, base %d)\n", f->code ? sv(f->code->qualname).c_str() : "nothing",
                  f->is_gen, f->base);
        }
        abort();
      };
      if ((o->kind == K_DICT || o->kind == K_SET) && !table_part)
        if (Raw* r = dict_ent_block(static_cast<Dict*>(o))) check(VP(r));
      if (table_part) {  // remembered from an entry: none young before it
        auto* d = static_cast<Dict*>(o);
        check(VP(o->type));
        if (!o->type->builtin) check(*dict_sub_dict_slot(VP(o)));
        for (uint32_t i = 0; i < rem_from(part) && i < d->nent; i++) {
          check(d->ent[i].key);
          check(d->ent[i].val);
        }
        continue;
      }
      if (o->kind == K_RAWVALS) {
        V* p = reinterpret_cast<V*>(reinterpret_cast<Raw*>(o)->data);
        for (size_t i = 0; i < from; i++) check(p[i]);
        if (!(o->gc & GC_REM)) each_child(o, check);
        continue;
      }
      each_child(o, check);  // a frame's slots above its stack pointer are stale
    }
  }
}

}  // namespace

void gc_remember(Obj* o) {
  if (!in_heap(o) || (S.intern && o == O(S.intern))) return;  // the name table holds its names weakly
  if (o->kind == K_RAWVALS) {
    gc_remember_slot(o, 0);
    return;
  }
  o->gc |= GC_REM;
  if (H.remembered.size() < H.area_units / 8) H.remembered.push_back(o);
  else H.full_due = true;  // not listed: only a full collection finds what it holds
}

// (The name table is never remembered: it holds its names weakly, and
// every collection marks its block of entries.)
void gc_remember_entry(Obj* t, uint32_t ix) {
  if (S.intern && t == O(S.intern)) return;
  Raw* r = dict_ent_block(static_cast<Dict*>(t));
  if (r && (r->gc & GC_REM)) {
    if (ix < rem_from(r)) set_rem_from(r, ix);
    return;
  }
  // entries in the table's own block, or in a young one: remembered whole
  if (!r || !in_heap(t) || !(r->gc & GC_OLD)) {
    gc_remember(t);
    return;
  }
  if (H.remembered.size() >= H.area_units / 8) {
    H.full_due = true;
    return;
  }
  r->gc |= GC_REM;
  set_rem_from(r, ix);
  H.remembered.push_back(t);
}

void gc_entries_moved(Obj* t, uint32_t from) {
  Raw* r = nullptr;
  if (table_part_remembered(t, &r) && from < rem_from(r)) set_rem_from(r, from);
}

void gc_entries_new_block(Obj* t, Raw* old, uint32_t same) {
  if ((t->gc & (GC_OLD | GC_REM)) != GC_OLD) return;  // young, or remembered whole
  if (S.intern && t == O(S.intern)) return;
  Raw* r = dict_ent_block(static_cast<Dict*>(t));
  if (!r || !in_heap(t) || !in_heap(r)) {
    gc_remember(t);
    return;
  }
  // the old block's entries before where it was remembered from (all of
  // them if it was not) hold no young value: nor do those of the new one
  uint32_t from = same;
  bool listed = false;
  if (old && in_heap(old) && (old->gc & GC_REM)) {
    from = std::min(from, rem_from(old));
    old->gc &= ~GC_REM;
    listed = true;
  }
  if (!listed && H.remembered.size() >= H.area_units / 8) {
    H.full_due = true;
    return;
  }
  // the new block is young: the table's trace from an entry marks it too
  r->gc |= GC_REM;
  set_rem_from(r, from);
  if (!listed) H.remembered.push_back(t);
}

void gc_remember_slot(Obj* b, uint32_t i) {
  if (!in_heap(b)) return;
  if (b->gc & GC_REM) {
    if (i < rem_from(b)) set_rem_from(b, i);
    return;
  }
  b->gc |= GC_REM;
  set_rem_from(b, i);
  if (H.remembered.size() < H.area_units / 8) H.remembered.push_back(b);
  else H.full_due = true;
}

// A collection triggered by an allocation: finalisers wait for the next
// poll point, since running Python code in the middle of an arbitrary
// allocation could disturb the object being built. A young one unless
// `full` or the heap has grown enough since the last full one.
static void scrub_stack();

static void collect_now(bool full = false) {
  if (H.in_collect || !H.area) return;
  H.in_collect = true;
  // The last collection's own frames left words below this one, where this
  // collection's frames (the stack scan's among them) go: cleared, none of
  // them keeps what it pointed at alive.
  scrub_stack();
  H.n_marked = 0;
  auto t0 = H.stat ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  // what the last collection left (the old objects, dead or alive) against
  // what the last full one left: grown enough, this one is full
  if (!H.gen || H.full_due || H.used_bytes - std::min(H.used_bytes, H.alloc_since_gc) > H.full_limit) full = true;
  method_cache_clear();
  if (H.check && !full) check_barriers();
  if (full) {
    close_hole(false);
    if (H.gen) clear_all_marks();
  }
  mark_roots(full);
  queue_finalisers(full);
  prune_intern_table();
  // what the sweep frees is no longer a str whose places are known
  strpos_forget([](const void* p) { return in_blocks(static_cast<const uint8_t*>(p)) && !is_marked(p); });
  if (full) {
    H.recent.clear();  // the full sweep finds every free stretch again
    sweep_full();
    H.nursery.clear();
    H.young_loose.clear();
  } else {
    sweep_nursery();
  }
  unmark_kept();
  H.promote = true;
  if (full) {
    H.full_due = false;
    H.n_full++;
    // the next full collection once the old objects are twice what lives
    // now, or have taken half the room left, whichever comes first: with
    // most of the heap live, young collections still go on between full
    // ones (each traces it all), and a full one comes before the old
    // objects that died leave the young ones only scraps. (Rarer full
    // collections leave the old garbage longer among the young objects,
    // whose holes are then small and many: slower than tracing more.)
    size_t room = H.area_units * UNIT - H.used_bytes;
    H.full_limit = H.used_bytes + std::min(std::max<size_t>(H.used_bytes, 1 << 20), room / 2);
  } else {
    H.n_minor++;
  }
  if (H.stat)
    fprintf(stderr, "gc: %s, %zu bytes live, %zu free, %u/%u names, %zu remembered, %zu marked, %.0f us\n",
            !H.gen ? "one generation" : full ? "full" : "young", H.used_bytes, H.area_units * UNIT - H.used_bytes,
            S.intern ? P<Dict>(S.intern)->used : 0, S.intern ? P<Dict>(S.intern)->cap : 0, H.remembered.size(),
            H.n_marked, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  H.alloc_since_gc = 0;
  H.collections++;
  if (H.gen) {
    H.gc_threshold = H.check ? 16 * 1024 : H.nursery_bytes;
  } else {
    // one generation: collect after allocating as much as lives now (at
    // least 256 KiB, at most half the heap)
    H.gc_threshold = std::max<size_t>(256 * 1024, H.used_bytes);
    if (H.gc_threshold > H.area_units * UNIT / 2) H.gc_threshold = H.area_units * UNIT / 2;
  }
  H.in_collect = false;
}

void heap_types(std::vector<Type*>& out) {
  if (H.enabled) collect_now(true);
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
  collect_now(true);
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
  if (!H.small_free[s]) (H.gen ? H.pool_mask : H.small_mask) &= ~(uint64_t(1) << s);
  return f;
}

static FreeBlock* pop_large_first(int k, bool top = false) {
  FreeBlock** bins = top ? H.top_bins : H.large_bins;
  FreeBlock* f = bins[k];
  bins[k] = f->next;
  if (!bins[k]) (top ? H.top_mask : H.large_mask) &= ~(1u << k);
  return f;
}

// A large block for `*unitsp` from one set of bins (first fit in its own
// bin, else any bigger bin).
static void* take_large_from(size_t* unitsp, FreeBlock** bins, uint32_t& mask) {
  size_t units = *unitsp;
  int k = units >= size_t(NSMALL) ? large_bin(units) : large_bin(NSMALL);
  if (units >= size_t(NSMALL) && (mask & (1u << k))) {
    // with two generations the young sweeps free large blocks one by one,
    // and a bin can hold many a little too small: only its first few are
    // looked at
    int looks = H.gen ? 8 : -1;
    for (FreeBlock** pp = &bins[k]; *pp && looks--; pp = &(*pp)->next) {
      size_t bu = (*pp)->gc & GC_SIZE;
      if (bu == units || bu >= units + 2) {
        FreeBlock* b = *pp;
        *pp = b->next;
        if (!bins[k]) mask &= ~(1u << k);
        return split(b, bu, unitsp);
      }
    }
    k++;
  }
  uint32_t m = mask & ~((1u << k) - 1);
  if (units < size_t(NSMALL)) m = mask;
  if (!m) return nullptr;
  int kb = __builtin_ctz(m);
  FreeBlock* b = bins[kb];
  bins[kb] = b->next;
  if (!bins[kb]) mask &= ~(1u << kb);
  return split(b, b->gc & GC_SIZE, unitsp);
}

// Two generations: the top part's blocks first.
static void* take_large(size_t* unitsp) {
  if (H.gen)
    if (void* r = take_large_from(unitsp, H.top_bins, H.top_mask)) return r;
  return take_large_from(unitsp, H.large_bins, H.large_mask);
}

// Small blocks reuse holes first and only then eat into the untouched
// middle, which is kept for large arrays.
// With two generations a hole is taken whole: from a stretch the last young
// sweeps freed, else from a large free block of the bottom part (the
// smallest of a few KB or more, else the smallest: the young objects churn
// among the old ones, not across the whole heap), else from the middle in
// larger slices (small blocks come first once it runs low), and only then
// from the top part, where large arrays go. What it gets used for is
// listed.
static bool new_hole_gen(size_t units) {
  close_hole(true);
  void* b = nullptr;
  size_t bu = 0;
  // a small block of the size or at least two units more (no 1-unit remainders)
  uint64_t m = H.pool_mask & ~((uint64_t(1) << units) - 1);
  if (units + 1 < 64) m &= ~(uint64_t(1) << (units + 1));
  const int k4 = large_bin(512);  // 4 KiB
  uint32_t big = H.large_mask & ~((1u << k4) - 1);
  // where the young objects died last (a stretch too short for this object
  // goes on the lists)
  while (!H.recent.empty() && H.recent.back().second < units) {
    free_list_add(H.recent.back().first, H.recent.back().second);
    H.recent.pop_back();
  }
  if (!H.recent.empty()) {
    b = H.recent.back().first;
    bu = H.recent.back().second;
    H.recent.pop_back();
  } else if (H.large_mask) {  // a block of a few KB or more if there is one
    FreeBlock* f = pop_large_first(__builtin_ctz(big ? big : H.large_mask));
    b = f;
    bu = f->gc & GC_SIZE;
  } else if (m && size_t(H.top - H.bump) < H.area_units * UNIT / 4) {
    int s = __builtin_ctzll(m);  // the middle runs low: small blocks first
    b = pop_small(size_t(s));
    bu = size_t(s);
  } else if (size_t(H.top - H.bump) / UNIT >= units + NSMALL) {
    size_t avail = size_t(H.top - H.bump) / UNIT;
    bu = avail < 4096 ? avail : 4096;  // 32 KiB slices of the middle
    b = H.bump;
    H.bump += bu * UNIT;
    bitmaps_reach_bump();
  } else if (m) {
    int s = __builtin_ctzll(m);
    b = pop_small(size_t(s));
    bu = size_t(s);
  } else if (H.top_mask) {
    FreeBlock* f = pop_large_first(__builtin_ctz(H.top_mask), true);
    b = f;
    bu = f->gc & GC_SIZE;
  } else {
    size_t avail = size_t(H.top - H.bump) / UNIT;
    if (avail < units) return false;
    bu = avail;
    b = H.bump;
    H.bump += bu * UNIT;
    bitmaps_reach_bump();
  }
  H.hole_p = static_cast<uint8_t*>(b);
  H.hole_end = H.hole_p + bu * UNIT;
  H.range_start = H.hole_p;
  return true;
}

static bool new_hole(size_t units) {
  if (H.gen) return new_hole_gen(units);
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
  units = *unitsp;
  if (!r && size_t(H.top - H.bump) / UNIT >= units) {
    H.top -= units * UNIT;
    bitmaps_reach_top();
    r = H.top;
  }
  for (size_t i = 0; !r && i < H.recent.size(); i++) {  // first fit among the freed stretches
    uint8_t* p = H.recent[i].first;
    size_t n = H.recent[i].second;
    if (n != units && n < units + 2) continue;
    r = p;
    H.recent[i] = H.recent.back();
    H.recent.pop_back();
    if (n > units) add_recent(p + units * UNIT, n - units);
  }
  if (!r) return nullptr;
  if (H.gen) H.young_loose.push_back(static_cast<Obj*>(r));
  return r;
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
  // Out of room: a young collection may do; a MemoryError comes only after a full one.
  if (!p && !H.in_collect && H.alloc_since_gc) {
    collect_now();
    p = try_alloc(&units);
  }
  if (!p && !H.in_collect) {
    collect_now(true);
    p = try_alloc(&units);
  }
  if (!p) {
    if (H.stat) fprintf(stderr, "gc: no block of %zu bytes; middle %zu\n", units * UNIT, size_t(H.top - H.bump));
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
  size_t u = unit_of(p);
  H.markbits[u >> 6] &= ~(uint64_t(1) << (u & 63));  // young, whatever a stray mark said
  return p;
}

// Gives the end of a block back: it keeps room for `bytes` of data.
void raw_shrink(Raw* r, size_t bytes) {
  size_t units = (sizeof(Raw) + bytes + UNIT - 1) / UNIT;
  if (units < 2) units = 2;
  size_t old = r->gc & GC_SIZE;
  if (!in_heap(r) || units + 2 > old) return;  // a tail of one unit cannot be a free block
  r->gc = (r->gc & ~GC_SIZE) | uint32_t(units);
  uint8_t* tail = reinterpret_cast<uint8_t*>(r) + units * UNIT;
  if (H.gen && old < size_t(NSMALL) && !is_marked(r)) {
    // young, in a part of a hole the next young sweep frees by its marks:
    // the tail is left there as a dead object of its own
    Obj* t = reinterpret_cast<Obj*>(tail);
    t->gc = uint32_t(old - units);
    t->kind = K_RAW;
    t->type = &t_raw;
    set_start(tail);
    clear_mark_bit(tail);
    return;
  }
  free_list_add(tail, old - units);
  H.used_bytes -= (old - units) * UNIT;
}

Raw* raw_alloc(size_t bytes, bool vals) {
  return static_cast<Raw*>(gc_alloc(sizeof(Raw) + bytes, vals ? K_RAWVALS : K_RAW, &t_raw));
}

void set_finaliser(V obj) {
  if (!is_small(obj) && in_heap(O(obj)) && !(O(obj)->gc & GC_FINAL)) {
    O(obj)->gc |= GC_FINAL;
    H.n_final++;
    if (H.gen && !is_marked(O(obj))) H.young_final.push_back(O(obj));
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
