// The bytecode loop. Python-to-Python calls push a heap frame and continue in
// the same loop; only native code calling back into Python (and generator
// resumption) enters the loop again.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "python/kit/builtins_shared.h"
#include "python/kit/opcodes.h"
#include "python/kit/pk.h"

namespace pykit {

// ---- frames ---------------------------------------------------------------
// Finished frames are kept for reuse, by slot count; the lists are dropped at
// every collection (the collector does not know them).
static const int FRAME_CACHE = State::FRAME_CACHE;

void vm_gc_clear_caches() {
  for (int i = 0; i < FRAME_CACHE; i++) {
    // Unlinked, a cached frame that a stale word on the C++ stack still
    // points at keeps only itself alive, not every frame cached after it.
    for (Frame* f = S.frame_cache[i]; f;) {
      Frame* next = f->back;
      f->back = nullptr;
      f = next;
    }
    S.frame_cache[i] = nullptr;
  }
  memset(S.attr_second, 0, sizeof S.attr_second);
  memset(S.intern_recent, 0, sizeof S.intern_recent);
}

// A new frame of n slots (zeroed), for code c.
static __attribute__((noinline)) Frame* frame_new(Code* c, uint32_t n) {
  Frame* f = static_cast<Frame*>(gc_alloc(sizeof(Frame) + n * sizeof(V), K_FRAME, &t_frame));
  f->nslots = n;
  f->code = c;
  return f;
}
// A frame for code c, kept or new: taken inline at a call.
static inline Frame* frame_alloc(Code* c) {
  uint32_t n = uint32_t(c->nlocals) + c->ncells + c->nfree + c->stacksize;
  if (n < FRAME_CACHE && S.frame_cache[n] && !ST.building) {
    Frame* f = S.frame_cache[n];  // cleared when it was released
    S.frame_cache[n] = f->back;
    f->back = nullptr;
    f->code = c;
    // filled without barriers before it runs (or becomes a generator's):
    // an old one is remembered
    gc_wb_all(VP(f));
    return f;
  }
  return frame_new(c, n);
}

// A finished frame is cleared at once, so that a stale word on the C++ stack
// that still points at it keeps nothing else alive, and kept for reuse. Its
// value stack too: what an earlier run left there would stay alive as long
// as the frame's next run (a long one, a program's main function, would
// keep a whole earlier call's temporaries). Word by word: a frame is a few
// words, where a call of memset costs more than the stores.
static inline void frame_release(Frame* f) {
  if (f->is_gen) return;
  uint32_t n = f->nslots;
  f->code = nullptr;
  f->globals = f->builtins = f->locals = 0;
  f->sp = nullptr;
  f->pc = 0;
  f->base = f->ret_kind = f->pad = 0;
  f->self_for_init = 0;
  V* s = f->slots;
  V* e = s + n;
  for (; s + 2 <= e; s += 2) {
    s[0] = 0;
    s[1] = 0;
    asm("" : : "r"(s) : "memory");  // (not made into a memset call)
  }
  if (s < e) *s = 0;
  if (n < FRAME_CACHE && !S.heap.in_collect && !is_static(VP(f))) {
    f->back = S.frame_cache[n];
    S.frame_cache[n] = f;
  } else {
    f->back = nullptr;
  }
}

int code_line(Code* c, uint32_t pc) {
  Str* lt = P<Str>(c->lines);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(lt->data);
  const uint8_t* e = p + lt->len;
  uint32_t apc = 0;
  int line = c->firstline;
  auto get = [&]() { return line_varint(p, e); };
  while (p < e) {
    uint32_t npc = apc + uint32_t(get());
    uint64_t z = get();
    int64_t d = int64_t(z >> 1) ^ -int64_t(z & 1);
    if (npc > pc) break;
    apc = npc;
    line += int(d);
  }
  return line;
}

// An exception keeps its traceback entries (file, line, function name)
// innermost first. One instance raised again and again gathers an entry for
// every frame each raise passes, as python3's does; so that such a loop
// stays linear in time and leaves the program its heap, a traceback holds
// at most a thirty-second part of the heap (and at least 128 entries): once
// full, or once the heap has no room for it to grow, the older half of its
// entries past the first (where the exception was first raised) gives way.
// A growth that failed is not tried again (nor the collection it costs)
// until some other allocation has made the collector run.
void tb_add(V exc, V filename, int line, V fname) {
  if (!isinstance(exc, e_BaseException)) return;
  Exc* e = P<Exc>(exc);
  S.in_tb_add = true;
  try {
    if (!e->tb) {
      V tb = mklist(0);
      gc_set(exc, &e->tb, tb);
    }
    List* l = P<List>(e->tb);
    if (l->len + 3 > l->cap) {
      size_t most = std::max<size_t>(size_limit() / 32 / (3 * sizeof(V)), 128) * 3;
      bool grown = false;
      if (l->len + 3 <= most && S.tb_full_at != S.heap.collections) {
        try {
          list_reserve(e->tb, uint32_t(std::min<size_t>(most, l->len + l->len / 2 + 3)));
          grown = true;
        } catch (PyError&) {
          S.tb_full_at = S.heap.collections;
        }
        l = P<List>(e->tb);
      }
      if (!grown && l->len >= 6) {
        uint32_t keep = 3;                            // the first entry
        uint32_t gone = (l->len - keep) / 6 * 3;      // half of the rest, whole entries
        if (gone == 0) gone = 3;
        gc_items_moved(e->tb);
        memmove(l->items + keep, l->items + keep + gone, (l->len - keep - gone) * sizeof(V));
        l->len -= gone;
        for (uint32_t i = l->len; i < l->len + gone; i++) l->items[i] = 0;
      }
    }
    if (l->len + 3 <= l->cap) {  // the entry goes in whole or not at all
      V f = fname ? fname : NONE();
      gc_wb_slot(e->tb, l->len, filename);
      gc_wb_slot(e->tb, l->len + 2, f);
      l->items[l->len++] = filename;
      l->items[l->len++] = mk_small(line);
      l->items[l->len++] = f;
    }
  } catch (PyError&) {
    // no room for the traceback entry: the exception itself still goes on
  }
  S.in_tb_add = false;
}

void check_stack_slow() {
  if (!S.stack_top || !S.stack_limit) return;
  char here;
  uint8_t* h = reinterpret_cast<uint8_t*>(&here);
  size_t used = S.stack_top > h ? size_t(S.stack_top - h) : size_t(h - S.stack_top);
  if (used > S.stack_limit) throwf(e_RecursionError, "maximum recursion depth exceeded");
}

// ---- argument binding ------------------------------------------------------
static int find_param(Code* co, V name, int from, int to) {
  Tuple* vn = P<Tuple>(co->varnames);
  for (int i = from; i < to; i++)
    if (vn->items[i] == name) return i;
  for (int i = from; i < to; i++)
    if (str_eq(vn->items[i], name)) return i;
  return -1;
}

static std::string fname_of(Func* fn) { return sv(func_qualname(VP(fn))); }

// "f() got some positional-only arguments passed as keyword arguments: 'a, b'",
// when a keyword of the call names one (named in the parameters' order).
static void posonly_as_keyword(Func* fn, V kwnames, V kwd) {
  Code* co = fn->code;
  std::string bad;
  for (int p = 0; p < co->posonly; p++) {
    V pname = P<Tuple>(co->varnames)->items[p];
    bool given = false;
    if (kwnames)
      for (uint32_t i = 0; i < P<Tuple>(kwnames)->len && !given; i++)
        given = find_param(co, P<Tuple>(kwnames)->items[i], p, p + 1) >= 0;
    if (kwd && !given) {
      uint32_t pos = 0;
      V k, v;
      while (!given && dict_next(kwd, &pos, &k, &v)) given = kind_of(k) == K_STR && find_param(co, k, p, p + 1) >= 0;
    }
    if (given) bad += (bad.empty() ? "" : ", ") + sv(pname);
  }
  if (!bad.empty())
    throwf(e_TypeError, "%s() got some positional-only arguments passed as keyword arguments: '%s'",
           fname_of(fn).c_str(), bad.c_str());
}

// nkw: how many keywords the call gives in all (room for them when they
// make a **kwargs dict).
static void bind_kw(Func* fn, Frame* f, V name, V val, V* kwdict, V kwnames, V kwd, uint32_t nkw) {
  Code* co = fn->code;
  int total = co->argcount + co->kwonly;
  int i = find_param(co, name, co->posonly, total);
  if (i < 0) {
    if (co->flags & CO_VARKW) {
      if (!*kwdict) *kwdict = mkdict(nkw);
      dict_store(*kwdict, name, val);
      return;
    }
    if (co->posonly) posonly_as_keyword(fn, kwnames, kwd);
    throwf(e_TypeError, "%s() got an unexpected keyword argument '%s'", fname_of(fn).c_str(),
           sv(name).c_str());
  }
  if (f->slots[i])
    throwf(e_TypeError, "%s() got multiple values for argument '%s'", fname_of(fn).c_str(),
           sv(name).c_str());
  f->slots[i] = val;
}

static void setup_cells(Func* fn, Frame* f) {
  Code* co = fn->code;
  V* cells = f->slots + co->nlocals;
  if (co->ncells) {
    int16_t* c2a = co->cell2arg ? reinterpret_cast<int16_t*>(P<Raw>(co->cell2arg)->data) : nullptr;
    for (int i = 0; i < co->ncells; i++) {
      Cell* c = alloc<Cell>(K_CELL, &t_cell);
      if (c2a && c2a[i] >= 0) {
        c->v = f->slots[c2a[i]];
      }
      cells[i] = VP(c);
    }
  }
  if (co->nfree) {
    Tuple* cl = P<Tuple>(fn->closure);
    for (int i = 0; i < co->nfree; i++) cells[co->ncells + i] = cl->items[i];
  }
}

// "f() missing 2 required positional arguments: 'a' and 'b'"
[[noreturn]] static void missing_args(Func* fn, const std::vector<V>& names, const char* what) {
  std::string list;
  size_t n = names.size();
  for (size_t i = 0; i < n; i++) {
    if (i) list += n == 2 ? " and " : i + 1 == n ? ", and " : ", ";
    list += "'" + sv(names[i]) + "'";
  }
  throwf(e_TypeError, "%s() missing %zu required %s argument%s: %s", fname_of(fn).c_str(), n, what,
         n == 1 ? "" : "s", list.c_str());
}

// Builds the frame for a call. kwnames: tuple naming the last values in kwvals.
static Frame* bind_frame(Func* fn, int argc, V* argv, V kwnames, V* kwvals, V kwd) {
  Code* co = fn->code;
  Frame* f = frame_alloc(co);
  f->globals = fn->globals;
  int np = co->argcount;
  int nfill = argc < np ? argc : np;
  for (int i = 0; i < nfill; i++) f->slots[i] = argv[i];
  int slot = np + co->kwonly;
  if (co->flags & CO_VARARGS) {
    if (argc > np) {
      V t = mktuple(uint32_t(argc - np));
      for (int i = np; i < argc; i++) P<Tuple>(t)->items[i - np] = argv[i];
      f->slots[slot] = t;
    } else {
      f->slots[slot] = ST.empty_tuple;
    }
    slot++;
  }
  // python3's order: the keywords first (an unknown one, one given twice),
  // then too many positional arguments, then the missing ones
  V kwdict = 0;
  uint32_t nkw = (kwnames ? P<Tuple>(kwnames)->len : 0) + (kwd ? P<Dict>(kwd)->used : 0);
  if (kwnames) {
    Tuple* kn = P<Tuple>(kwnames);
    for (uint32_t i = 0; i < kn->len; i++) bind_kw(fn, f, kn->items[i], kwvals[i], &kwdict, kwnames, kwd, nkw);
  }
  if (kwd) {
    uint32_t pos = 0;
    V k, v;
    while (dict_next(kwd, &pos, &k, &v)) {
      if (kind_of(k) != K_STR) throwf(e_TypeError, "keywords must be strings");
      bind_kw(fn, f, k, v, &kwdict, kwnames, kwd, nkw);
    }
  }
  if (argc > np && !(co->flags & CO_VARARGS)) {
    int nd = fn->defaults ? int(P<Tuple>(fn->defaults)->len) : 0;
    int kwonly_given = 0;
    for (int i = np; i < np + co->kwonly; i++) kwonly_given += f->slots[i] != 0;
    char takes[64], extra[96] = "";
    if (nd) snprintf(takes, sizeof takes, "from %d to %d positional arguments", np - nd, np);
    else snprintf(takes, sizeof takes, "%d positional argument%s", np, np == 1 ? "" : "s");
    if (kwonly_given)
      snprintf(extra, sizeof extra, " positional argument%s (and %d keyword-only argument%s)", argc == 1 ? "" : "s",
               kwonly_given, kwonly_given == 1 ? "" : "s");
    throwf(e_TypeError, "%s() takes %s but %d%s %s given", fname_of(fn).c_str(), takes, argc, extra,
           argc == 1 && !kwonly_given ? "was" : "were");
  }
  if (co->flags & CO_VARKW) f->slots[slot] = kwdict ? kwdict : mkdict();
  // defaults
  if (argc < np) {
    int nd = fn->defaults ? int(P<Tuple>(fn->defaults)->len) : 0;
    int first_def = np - nd;
    std::vector<V> missing;
    for (int i = argc; i < np; i++) {
      if (f->slots[i]) continue;
      if (i >= first_def) f->slots[i] = P<Tuple>(fn->defaults)->items[i - first_def];
      else missing.push_back(P<Tuple>(co->varnames)->items[i]);
    }
    if (!missing.empty()) missing_args(fn, missing, "positional");
  }
  std::vector<V> missing_kw;
  for (int i = np; i < np + co->kwonly; i++) {
    if (f->slots[i]) continue;
    V d = fn->kwdefaults ? dict_lookup(fn->kwdefaults, P<Tuple>(co->varnames)->items[i]) : 0;
    if (!d) missing_kw.push_back(P<Tuple>(co->varnames)->items[i]);
    f->slots[i] = d;
  }
  if (!missing_kw.empty()) missing_args(fn, missing_kw, "keyword-only");
  setup_cells(fn, f);
  return f;
}

static V make_gen(Frame* f, Func* fn) {
  f->is_gen = 1;
  Gen* g = alloc<Gen>(K_GEN, &t_gen);
  g->frame = f;
  g->name = func_qualname(VP(fn));
  g->state = 0;
  return VP(g);
}

__attribute__((noinline)) static V run_frame(Frame* entry, V throw_exc);

static inline bool is_plain_call(Code* co, int argc) {
  return argc == co->argcount && !(co->flags & (CO_VARARGS | CO_VARKW | CO_GEN)) && co->kwonly == 0;
}

// The frame of a plain call (is_plain_call) of fo with the n arguments at args.
static inline Frame* filled_frame(Func* fo, int n, const V* args) {
  Frame* nf = frame_alloc(fo->code);
  nf->globals = fo->globals;
  for (int i = 0; i < n; i++) nf->slots[i] = args[i];
  if (fo->code->ncells | fo->code->nfree) setup_cells(fo, nf);
  return nf;
}

// Whether a call of fo with n positional arguments alone leaves only
// parameters that take their defaults (f(x) of def f(x, y=1)).
static inline bool defaults_call(Func* fo, int n) {
  Code* co = fo->code;
  return n < co->argcount && !(co->flags & (CO_VARARGS | CO_VARKW | CO_GEN)) && co->kwonly == 0 && fo->defaults &&
         n >= co->argcount - int(P<Tuple>(fo->defaults)->len);
}
// Its frame: the arguments, then the defaults (before the cells, which may
// take a parameter's value).
static __attribute__((noinline)) Frame* defaults_frame(Func* fo, int n, const V* args) {
  Code* co = fo->code;
  Frame* nf = frame_alloc(co);
  nf->globals = fo->globals;
  for (int i = 0; i < n; i++) nf->slots[i] = args[i];
  Tuple* d = P<Tuple>(fo->defaults);
  int first = co->argcount - int(d->len);
  for (int i = n; i < co->argcount; i++) nf->slots[i] = d->items[i - first];
  if (co->ncells | co->nfree) setup_cells(fo, nf);
  return nf;
}

// The frame of a call of fo with npos positional arguments and then the
// values of the keywords kwnames at args, when each keyword is the very str
// of a parameter not yet given (names of calls and parameters are interned
// alike) and every other parameter has its default; else null, for the
// general binding (which also gives the errors).
static __attribute__((noinline)) Frame* kw_frame(Func* fo, int npos, const V* args, V kwnames) {
  Code* co = fo->code;
  int np = co->argcount, total = np + co->kwonly;
  Tuple* kn = P<Tuple>(kwnames);
  if ((co->flags & (CO_VARARGS | CO_VARKW | CO_GEN)) || npos > np || total > 64 || co->kwonly > 16) return nullptr;
  const V* vn = P<Tuple>(co->varnames)->items;
  uint64_t given = npos ? ~uint64_t(0) >> (64 - npos) : 0;
  uint8_t at[64];
  for (uint32_t k = 0; k < kn->len; k++) {
    int i = co->posonly;
    while (i < total && vn[i] != kn->items[k]) i++;
    if (i == total || (given >> i & 1)) return nullptr;
    given |= uint64_t(1) << i;
    at[k] = uint8_t(i);
  }
  int nd = fo->defaults ? int(P<Tuple>(fo->defaults)->len) : 0;
  for (int i = npos; i < np - nd; i++)
    if (!(given >> i & 1)) return nullptr;
  V kwd[16];
  for (int i = np; i < total; i++) {
    kwd[i - np] = 0;
    if (!(given >> i & 1) && !(kwd[i - np] = fo->kwdefaults ? dict_lookup(fo->kwdefaults, vn[i]) : 0)) return nullptr;
  }
  Frame* f = frame_alloc(co);
  f->globals = fo->globals;
  for (int i = 0; i < npos; i++) f->slots[i] = args[i];
  for (uint32_t k = 0; k < kn->len; k++) f->slots[at[k]] = args[npos + k];
  for (int i = npos; i < np; i++)
    if (!(given >> i & 1)) f->slots[i] = P<Tuple>(fo->defaults)->items[i - (np - nd)];
  for (int i = np; i < total; i++)
    if (!(given >> i & 1)) f->slots[i] = kwd[i - np];
  if (co->ncells | co->nfree) setup_cells(fo, f);
  return f;
}

V vm_call_function(Func* fn, int argc, V* argv, V kwnames, V* kwvals, V kwd) {
  // positional arguments that fill the parameters exactly (or with their
  // defaults): no binding to work out
  Frame* f = !kwnames && !kwd && is_plain_call(fn->code, argc) ? filled_frame(fn, argc, argv)
             : !kwnames && !kwd && defaults_call(fn, argc)    ? defaults_frame(fn, argc, argv)
                                                               : bind_frame(fn, argc, argv, kwnames, kwvals, kwd);
  if (fn->code->flags & CO_GEN) return make_gen(f, fn);
  f->base = 1;
  return run_frame(f, 0);
}

// The loop's own C++ frame has slots that only some instructions write (a
// value kept over a call): until one does, such a slot holds what an
// earlier, deeper call left at that depth. The collector reads the stack
// word by word, and the stale address of an object made later at that place
// would keep the object alive as long as the loop runs: for a program's or a
// module's body, as long as it runs. So run_code clears the room its own
// frames and the loop's take (a call of a function from native code,
// frequent and short, is not worth the stores).
__attribute__((noinline)) static void clear_loop_room() {
  V room[256];
  memset(room, 0, sizeof room);
  asm volatile("" : : "r"(room) : "memory");  // the stores are the point
}

// Out of line, and no tail calls: each frame lies where the room was
// cleared, the loop's after the allocations that would leave words there.
__attribute__((noinline)) static V run_code_on_clear_room(Code* c, V globals, V locals) {
  Frame* f = frame_alloc(c);
  f->globals = globals;
  f->locals = locals;
  f->base = 1;
  for (int i = 0; i < c->ncells; i++) f->slots[c->nlocals + i] = VP(alloc<Cell>(K_CELL, &t_cell));
  clear_loop_room();
  V r = run_frame(f, 0);
  asm volatile("");
  return r;
}

V run_code(Code* c, V globals, V locals) {
  clear_loop_room();
  V r = run_code_on_clear_room(c, globals, locals);
  asm volatile("");
  return r;
}

// Runs a class body with `ns` as its namespace; returns what the body returns
// (the __class__ cell or None).
V run_class_body(V func, V ns) {
  Func* fn = P<Func>(func);
  Frame* f = frame_alloc(fn->code);
  f->globals = fn->globals;
  f->locals = ns;
  f->base = 1;
  setup_cells(fn, f);
  return run_frame(f, 0);
}

// ---- generators -------------------------------------------------------------
// What a StopIteration raised inside a generator becomes as it leaves it.
static V gen_stop_error(V stop) {
  V ne = new_exc_msg(e_RuntimeError, "generator raised StopIteration");
  P<Exc>(ne)->cause = stop;
  P<Exc>(ne)->context = stop;
  return ne;
}

// A generator the loop ran for a for loop (RET_GEN) has ended, by a return
// or an exception: the loop's frame (under which it sits) gets back the
// exception it was handling.
static void gen_ended(Frame* gf, Frame* loop) {
  S.cur_exc = gf->gen_exc;
  gf->gen_exc = 0;
  gf->ret_kind = RET_VALUE;
  Gen* g = P<Gen>(loop->sp[-1]);
  g->state = 3;
  g->frame = nullptr;
}

V gen_resume(V gen, V val, V exc, bool* done) {
  Gen* g = P<Gen>(gen);
  if (g->state == 2) throwf(e_ValueError, "generator already executing");
  if (g->state == 3) {
    *done = true;
    if (exc) throw_exc(exc);
    return NONE();
  }
  if (g->state == 0) {
    if (exc) {
      g->state = 3;
      throw_exc(exc);
    }
    if (val != NONE()) throwf(e_TypeError, "can't send non-None value to a just-started generator");
  } else if (!exc) {
    Frame* f = g->frame;
    if (!f->gen_exc && ins_op(reinterpret_cast<const uint32_t*>(f->code->code->data)[f->pc]) == YIELD_FROM &&
        kind_of(f->sp[-1]) == K_GEN && P<Gen>(f->sp[-1])->state == 1) {
      // Waiting in yield from on a suspended generator: that one is resumed
      // straight away, and this frame entered only when it ends or raises.
      V r;
      g->state = 2;
      try {
        r = gen_send(f->sp[-1], val, done);
      } catch (PyError& e) {
        // raised where this frame waits, as if there: the ended generator
        // hands it back to the frame's handlers
        g->state = 1;
        return gen_resume(gen, NONE(), e.exc, done);
      }
      g->state = 1;
      if (!*done) return r;
      f->sp[-1] = r;  // its value is the yield from's
      f->pc++;
    } else {
      *g->frame->sp++ = val;
    }
  }
  g->state = 2;
  Frame* f = g->frame;
  f->base = 1;
  // A generator that yielded inside a handler goes on handling its own
  // exception; otherwise it sees its caller's. Its caller gets its own back.
  V caller_exc = S.cur_exc;
  if (f->gen_exc) S.cur_exc = f->gen_exc;
  f->gen_exc = 0;
  V r;
  try {
    r = run_frame(f, exc);
  } catch (PyError& e) {
    S.cur_exc = caller_exc;
    g->state = 3;
    g->frame = nullptr;
    if (isinstance(e.exc, e_StopIteration)) throw_exc(gen_stop_error(e.exc));
    throw;
  }
  if (f->pad) {  // yielded
    f->pad = 0;
    if (S.cur_exc != caller_exc) f->gen_exc = S.cur_exc;
    gc_wb_all(VP(f));
    S.cur_exc = caller_exc;
    g->state = 1;
    *done = false;
    return r;
  }
  S.cur_exc = caller_exc;
  g->state = 3;
  g->frame = nullptr;
  *done = true;
  return r;
}

V iter_next_sink(V it, GenSink* sink) {
  if (kind_of(it) != K_GEN || !P<Gen>(it)->frame || P<Gen>(it)->state >= 2) return iter_next(it);
  sink->frame = P<Gen>(it)->frame;
  struct Keep {
    GenSink* saved;
    ~Keep() { S.sink = saved; }
  } keep{S.sink};
  S.sink = sink;
  return iter_next(it);
}

V gen_send(V gen, V val, bool* done) { return gen_resume(gen, val, 0, done); }
V gen_throw(V gen, V exc, bool* done) { return gen_resume(gen, NONE(), exc, done); }

void gen_close(V gen) {
  Gen* g = P<Gen>(gen);
  if (g->state == 0 || g->state == 3) {
    g->state = 3;
    return;
  }
  bool done;
  try {
    gen_throw(gen, make_exc(e_GeneratorExit, ST.empty_tuple), &done);
  } catch (PyError& e) {
    if (isinstance(e.exc, e_GeneratorExit) || isinstance(e.exc, e_StopIteration)) return;
    throw;
  }
  if (!done) throwf(e_RuntimeError, "generator ignored GeneratorExit");
}

// ---- polling ----------------------------------------------------------------
void gc_run_finalisers();
void do_poll() {
  gc_run_finalisers();
  if (hooks().poll) hooks().poll();
  handle_pending();
}

// ---- the loop ---------------------------------------------------------------
static V load_global(V globals, V name) {
  V v = dict_lookup_str(globals, name);
  if (v) return v;
  v = builtin_lookup(name);
  if (v) return v;
  throw_name_error(name);
}

V import_name(V name, V fromlist, int level, V globals);
V import_from(V mod, V name);
void import_star(V mod, V ns);
V build_class_fn();
V call_with_kwnames(V fn, int argc, V* argv, V kwnames);
void dict_presize(V dv, uint32_t n);
extern const NativeFn list_append_native, list_pop_native;

// The keywords a call spreads from a mapping are names, whatever built-in
// is called (a Python function checks them as it binds, a class's instance
// as its __new__ or __init__ takes them).
static void kw_names_check(V fn, V kw) {
  if (kind_of(fn) == K_TYPE && (!P<Type>(fn)->builtin || fn == VP(&t_object))) return;
  uint32_t pos = 0;
  V k, v;
  while (dict_next(kw, &pos, &k, &v))
    if (kind_of(k) != K_STR) throwf(e_TypeError, "keywords must be strings");
}

// Concatenates n strings (f-strings); kept out of the loop so no C++ object
// with a destructor lives in the dispatch scope.
static V join_strs(V* items, int n) {
  size_t total = 0;
  for (int i = 0; i < n; i++) total += P<Str>(items[i])->len;
  std::string s;
  s.reserve(total);
  for (int i = 0; i < n; i++) s.append(P<Str>(items[i])->data, P<Str>(items[i])->len);
  return mkstr(s);
}

// ---- attribute caches ----------------------------------------------------------
// Each code object may keep one AttrCache per name for its LOAD_ATTR,
// STORE_ATTR and LOAD_METHOD instructions: where an instance's attribute sat
// in its __dict__, or which function a method call found on the type. An
// entry counts only for the same type while no class has changed since it
// was made; the look-up done the slow way fills it again.
static inline AttrCache* icache_of(Code* co) {
  return co->icache ? reinterpret_cast<AttrCache*>(P<Raw>(co->icache)->data) : nullptr;
}

// A new cache for the code, none when there is no room: a cache is never
// worth a MemoryError. A static code object (a ROM module's) outlives the
// heap and is not traced, so its cache is static too.
static AttrCache* icache_new(Code* co) {
  uint32_t n = P<Tuple>(co->names)->len;
  if (!n) return nullptr;
  Raw* r;
  if (is_static(VP(co))) {
    r = static_raw(n * sizeof(AttrCache));
    if (!r) return nullptr;
  } else {
    try {
      r = raw_alloc(n * sizeof(AttrCache), false);
    } catch (PyError&) {
      return nullptr;
    }
    memset(r->data, 0, n * sizeof(AttrCache));
  }
  gc_wb(VP(co), VP(r));
  co->icache = VP(r);
  return icache_of(co);
}

// The code's cache, made at its first use. Module and class bodies mostly
// run once, so theirs is made only once they loop (at JUMP_BACK).
static AttrCache* icache_make(Code* co) {
  if (co->icache) return icache_of(co);
  if (co->flags & (CO_MODULE | CO_CLASS)) return nullptr;
  return icache_new(co);
}

// A name the caches take: interned (instructions and __dict__ keys compare
// by identity) and not a special name the runtime handles itself.
static bool cacheable_name(V name) {
  Str* s = P<Str>(name);
  return (s->flags & 2) && !(s->len >= 2 && s->data[0] == '_' && s->data[1] == '_');
}


// Where `name` sits in the instance's __dict__, or -1.
static int64_t own_attr_index(V o, V name) {
  V d = P<Instance>(o)->dict;
  if (!d || (O(d)->gc & (GC_STATIC | GC_WATCH))) return -1;
  V* slot = dict_value_slot(d, name);
  if (!slot) return -1;
  return (reinterpret_cast<uint8_t*>(slot) - reinterpret_cast<uint8_t*>(&P<Dict>(d)->ent[0].val)) /
         int64_t(sizeof(DictEntry));
}

// A property found for an instance's attribute is cached under its type
// with the low bit set (no instance attribute or method entry matches it):
// the loop then runs its getter or setter as a call.
static inline Type* prop_tag(Type* t) { return reinterpret_cast<Type*>(reinterpret_cast<uintptr_t>(t) | 1); }
// An attribute found among an instance's inline values is cached under its
// type with bit 2 set, ix its index there: the class's name at that index
// is the cached one for good (its names are only added to), so a hit needs
// no look at the name, only that the instance has that many inline values.
static inline Type* inline_tag(Type* t) { return reinterpret_cast<Type*>(reinterpret_cast<uintptr_t>(t) | 4); }
// A plain value of a class (a default, a constant) read through an
// instance that lacks the name is cached under its type with bits 0 and 2
// set, val the dict of the class along the MRO that has it and ix its
// entry there: a hit reads the entry as it is then, since replacing such
// a value (`Class.count += 1`) rewrites the entry in place, and any other
// change of a class moves the epoch.
static inline Type* classval_tag(Type* t) { return reinterpret_cast<Type*>(reinterpret_cast<uintptr_t>(t) | 5); }
// `o.__class__` of an object whose class holds nothing of that name (nor
// __getattribute__) is the object's type: cached under it with bits 0 and
// 1 set, a hit reading the type the object has then.
static inline Type* classof_tag(Type* t) { return reinterpret_cast<Type*>(reinterpret_cast<uintptr_t>(t) | 3); }
// What a class itself gives for a name (`Shape.count`, `cls.__name__`,
// `Base.method(self)`, `Cls.factory(...)`) is cached under the class with
// bits 1 and 2 set, its kind (in pad) telling an attribute's entry from a
// method's. An attribute's: val the dict of the class along the MRO that
// holds the value and ix its entry, read as it is then (as for
// classval_tag), or val 0 for the class's __name__. A method's: val the
// function, ix 1 when the class is its first argument (a classmethod).
static inline Type* onclass_tag(Type* t) { return reinterpret_cast<Type*>(reinterpret_cast<uintptr_t>(t) | 6); }
static inline bool on_class(const AttrCache& c, V o) {
  return reinterpret_cast<uintptr_t>(c.t) == (o | 6) && !(o & 7) && O(o)->kind == K_TYPE;
}
// super().name(...) finding a function is cached under the type of the
// object it binds with all three bits set, the class super() starts after
// in ix (low half) and pad (high half): the MRO walk is the same for every
// object of that type while no class changes.
static inline Type* super_tag(Type* t) { return reinterpret_cast<Type*>(reinterpret_cast<uintptr_t>(t) | 7); }
static inline uintptr_t super_start(const AttrCache& c) { return uintptr_t(uint64_t(c.pad) << 32 | c.ix); }
static inline bool super_hit(const AttrCache& c, Type* start, Type* self_type) {
  return c.t == super_tag(self_type) && super_start(c) == uintptr_t(start) && c.epoch == ST.type_epoch;
}
static inline Type* untag(Type* t) { return reinterpret_cast<Type*>(reinterpret_cast<uintptr_t>(t) & ~uintptr_t(7)); }

// The second level of the attribute caches: what an instruction found for
// one type stays, by type and name, when another type's takes its place in
// the code's own cache. An entry there is told apart by its kind (kept in
// the low bits of its name): an attribute's (plain or property), a
// method's, or super()'s, whose class super() starts after counts too.
enum { SECOND_ATTR = 1, SECOND_METHOD = 2, SECOND_SUPER = 3 };
// Two ways for each key: the pair of slots it hashes to, the one used last
// first, so that two keys that hash alike (a site's two classes) both stay.
static inline State::AttrSecond* second_pair(Type* t, V name, uint32_t kind, uintptr_t start) {
  // mixed by a multiply: the types and names of one program sit close
  // together in the heap, and their low bits alone collide often
  uint64_t h = ((uint64_t(uintptr_t(t)) >> 3) ^ (uint64_t(name) << 17) ^ kind ^ (uint64_t(start) << 29)) *
               0x9E3779B97F4A7C15ull;
  static_assert(sizeof S.attr_second / sizeof S.attr_second[0] == 512, "the hash takes 8 bits for 256 pairs");
  return &S.attr_second[(h >> 56) * 2];
}
static inline bool second_is(const State::AttrSecond& s, Type* t, V name, uint32_t kind, uintptr_t start) {
  return s.name == (name | kind) && untag(s.e.t) == t && (kind != SECOND_SUPER || super_start(s.e) == start);
}

// Keeps entry e for objects of type t (and super()'s start class) at the
// second level.
static void second_put(const AttrCache& e, Type* t, V name, uint32_t kind, uintptr_t start = 0) {
  State::AttrSecond* p = second_pair(t, name, kind, start);
  if (!second_is(p[0], t, name, kind, start)) p[1] = p[0];  // the older way gives its place
  p[0].e = e;
  p[0].name = name | kind;
}

// Fills the code's cache entry c for name, keeping it at the second level too.
static void cache_put(AttrCache* c, V name, const AttrCache& e, uint32_t kind) {
  *c = e;
  c->pad = kind;
  second_put(*c, untag(e.t), name, kind);
}

// An instruction's cache entry c missed for an object of type t: true when
// the second level had an entry for t and name of that kind, now back in c
// (the instruction runs again with it). Never twice for the same type: an
// entry for t that was in c already and missed goes the slow way.
static __attribute__((noinline)) bool attr_second(AttrCache* c, V name, Type* t, uint32_t kind, uintptr_t start = 0) {
  State::AttrSecond* p = second_pair(t, name, kind, start);
  const State::AttrSecond* s = second_is(p[0], t, name, kind, start)   ? &p[0]
                               : second_is(p[1], t, name, kind, start) ? &p[1]
                                                                       : nullptr;
  if (!s || s->e.epoch != ST.type_epoch) return false;
  if (c->t == s->e.t && c->epoch == s->e.epoch && (kind != SECOND_SUPER || super_start(*c) == start)) return false;
  *c = s->e;
  return true;
}

// Whether some instance of the class may hold name among its inline values
// (under that str or an equal one: a /rom module's names are its own).
static bool class_has_inline_name(Type* t, V name) {
  for (uint32_t j = 0; j < t->nikeys; j++)
    if (str_eq(reinterpret_cast<V*>(P<Raw>(t->ikeys)->data)[j], name)) return true;
  return false;
}

// The tag of an entry for the attribute name at index ix of an instance's
// __dict__: the inline one when the class's name at ix is the same, so that
// the one entry serves the class's instances that keep their attributes
// inline and those with a __dict__ (the first one made, or one whose
// attributes were asked for as a dict) alike.
static inline Type* own_tag(Type* t, uint32_t ix, V name) {
  return ix < t->nikeys && reinterpret_cast<V*>(P<Raw>(t->ikeys)->data)[ix] == name ? inline_tag(t) : t;
}

// Where a class's plain value for name sits: the entry of the dict of the
// first class along its MRO that has the name.
static bool class_value_entry(Type* t, V name, V* dict, uint32_t* ix) {
  Tuple* m = P<Tuple>(t->mro);
  for (uint32_t j = 0; m && j < m->len; j++) {
    V d = P<Type>(m->items[j])->dict;
    if (!d || (O(d)->gc & GC_STATIC)) return false;
    if (V* slot = dict_value_slot(d, name)) {
      if (is_bound_tag(*slot)) return false;
      *dict = d;
      *ix = uint32_t((reinterpret_cast<uint8_t*>(slot) - reinterpret_cast<uint8_t*>(&P<Dict>(d)->ent[0].val)) /
                     sizeof(DictEntry));
      return P<Dict>(d)->ent[*ix].key == name;
    }
  }
  return false;
}

// After an attribute load or store done the slow way: remember where the
// instance's own attribute was (among its inline values or in its
// __dict__), when it can only be its own (for loads and stores alike: a
// plain class with nothing of that name along its MRO); or the property the
// class has for it; or, for a load, the class's plain value. Nothing on the
// type may step in first (__getattribute__, __setattr__), nor take a
// property getter's AttributeError (__getattr__).
static void attr_fill(Code* co, uint32_t i, V o, V name, bool load) {
  if (is_small(o) || (O(o)->gc & GC_STATIC)) return;
  uint8_t k = O(o)->kind;
  if (k == K_TYPE || k == K_SUPER || k == K_MODULE) return;
  Type* t = O(o)->type;
  type_flags_fresh(t);
  if (t->builtin || t->has_getattribute || t->has_setattr || !cacheable_name(name)) return;
  V p = type_lookup(t, name);
  AttrCache entry;
  if (!p) {
    if (k != K_INSTANCE) return;
    if (!P<Instance>(o)->dict) {
      int64_t ix = inline_index(o, name);
      if (ix < 0) return;
      entry = AttrCache{inline_tag(t), 0, ST.type_epoch, uint32_t(ix), 0};
    } else {
      int64_t ix = own_attr_index(o, name);
      if (ix < 0) return;
      entry = AttrCache{own_tag(t, uint32_t(ix), name), 0, ST.type_epoch, uint32_t(ix), 0};
    }
  } else if (kind_of(p) == K_PROPERTY && !t->has_getattr) {
    entry = AttrCache{prop_tag(t), p, ST.type_epoch, 0, 0};
  } else if (load && k == K_INSTANCE && inert_value(p)) {
    // a hit looks that the instance has no value of its own: a __dict__ is
    // searched (may_hold), and while no class has changed none of the
    // class's inline names is this one (adding it changes the types)
    V d = P<Instance>(o)->dict;
    V cd;
    uint32_t ix;
    if ((d && own_attr_index(o, name) >= 0) || class_has_inline_name(t, name) || !class_value_entry(t, name, &cd, &ix))
      return;
    str_hash(name);
    entry = AttrCache{classval_tag(t), cd, ST.type_epoch, ix, 0};
  } else {
    return;
  }
  AttrCache* c = icache_make(co);
  if (c) cache_put(&c[i], name, entry, SECOND_ATTR);
}

// A store the cache allows into an instance's __dict__ that does not hold
// the name where the cache said (a new attribute, or a new instance). The
// cache has checked that nothing on the type takes the store, so it goes
// straight into the __dict__: made with the room the class's instances
// took, and while it is a small table with room, searched and added to in
// place.
static __attribute__((noinline)) void attr_store_own(AttrCache* c, V o, V name, V v) {
  Instance* in = P<Instance>(o);
  Type* t = O(o)->type;
  if (!in->dict) {
    int64_t ix = inline_store(o, name, v);
    if (ix >= 0) {
      c->t = inline_tag(t);
      c->ix = uint32_t(ix);
      return;
    }
    instance_materialize(o);
  }
  c->t = t;  // from here on an entry of the __dict__ (whose key a hit checks)
  if (!in->dict) {
    V nd = mkdict(t->attrs);
    gc_set(o, &in->dict, nd);
  }
  V d = in->dict;
  Dict* dd = P<Dict>(d);
  if (!(O(d)->gc & (GC_STATIC | GC_WATCH)) && !dd->mask) {
    Str* ns = P<Str>(name);
    uint64_t h = ns->hash ? ns->hash : hash_of(name);
    for (uint32_t i = 0; i < dd->nent; i++) {
      DictEntry& e = dd->ent[i];
      if (e.key == name || (e.key && e.hash == V(h) && str_eq(e.key, name))) {
        gc_wb(d, v);
        e.val = v;
        c->ix = i;
        c->t = own_tag(t, i, name);
        return;
      }
    }
    if (dd->nent < dd->cap) {
      uint32_t n = dd->nent++;
      if (dd->flags & DICT_NAMES_WATCHED) S.new_names++;
      gc_wb2(d, name, v);
      dd->ent[n] = DictEntry{V(h), name, v};
      dd->used++;
      note_attrs(t, d);
      c->ix = n;
      c->t = own_tag(t, n, name);
      return;
    }
  }
  if (O(d)->gc & (GC_STATIC | GC_WATCH)) {
    generic_setattr(o, name, v);
    d = in->dict;
  } else {
    dict_store(d, name, v);
    note_attrs(t, d);
  }
  dd = P<Dict>(d);
  if (dd->nent && dd->ent[dd->nent - 1].key == name) c->ix = dd->nent - 1;
}

// Whether an instance's __dict__ may hold the cached name `name` (whose
// hash method_fill made sure of): a small table is scanned for its hash, an
// entry with it sending the look-up the slow way, which looks properly.
static inline bool may_hold(V d, V name) {
  Dict* dd = P<Dict>(d);
  if (!dd->used) return false;
  if (dd->mask) return dict_value_slot(d, name) != nullptr;
  V h = V(P<Str>(name)->hash);
  for (uint32_t i = 0; i < dd->nent; i++)
    if (dd->ent[i].hash == h) return true;
  return false;
}

// After a method look-up done the slow way found function m on the type.
static void method_fill(Code* co, uint32_t i, V obj, Type* t, V m) {
  uint8_t k = kind_of(obj);
  uint32_t shadow;
  if (k == K_INSTANCE || k == K_EXC) shadow = 1;  // its __dict__ comes first
  else if (t->builtin && k != K_FUNC && k != K_MODULE) shadow = 0;
  else return;
  V name = P<Tuple>(co->names)->items[i];
  if (!cacheable_name(name)) return;
  // an instance's inline values may hold the name (a hit looks only at a
  // __dict__); a class's name added later changes the types
  if (k == K_INSTANCE && class_has_inline_name(t, name)) return;
  str_hash(name);
  AttrCache* c = icache_make(co);
  if (c) cache_put(&c[i], name, AttrCache{t, m, ST.type_epoch, shadow, 0}, SECOND_METHOD);
}

// After a method look-up on an instance found a staticmethod's or a
// classmethod's function f on its type t: the entry under t with bits 0
// and 1 set (the kind telling it from `o.__class__`'s), ix bit 0 as a
// method's shadow and bit 1 when the call gets the class as self.
static void wrapped_fill(Code* co, uint32_t i, Type* t, V f, bool cls) {
  V name = P<Tuple>(co->names)->items[i];
  if (kind_of(f) != K_FUNC || !cacheable_name(name) || class_has_inline_name(t, name)) return;
  str_hash(name);
  AttrCache* c = icache_make(co);
  if (c) cache_put(&c[i], name, AttrCache{classof_tag(t), f, ST.type_epoch, 1u | (cls ? 2u : 0u), 0}, SECOND_METHOD);
}

// A module-level name: the cache keeps where its entry sat in the module's
// dict (t holds the dict itself). A hit needs the same dict and the same key
// at that entry, which no rebuilding or deletion of the dict can fake.
// A static dict (a built-in module's) never changes: fit for loads only.
static void global_fill(Code* co, uint32_t i, V globals, V* slot, bool loads_only = false) {
  if (type_of(globals) != &t_dict || (O(globals)->gc & (loads_only ? GC_WATCH : GC_STATIC | GC_WATCH))) return;
  Dict* d = P<Dict>(globals);
  uint32_t ix = uint32_t((reinterpret_cast<uint8_t*>(slot) - reinterpret_cast<uint8_t*>(&d->ent[0].val)) /
                         sizeof(DictEntry));
  // an equal but other str: the entry is not known by it (a built-in
  // module's names are its own static strs, equal to the program's)
  V key = d->ent[ix].key, name = P<Tuple>(co->names)->items[i];
  if (key != name && !(loads_only && str_eq(key, name))) return;
  AttrCache* c = icache_make(co);
  // a static dict's key (never freed) is kept to be known again by identity
  V known = key != name && (O(globals)->gc & GC_STATIC) ? key : 0;
  if (c) c[i] = AttrCache{reinterpret_cast<Type*>(globals), known, 0, ix, 0};
}

// A name found in builtins (the module's globals lacking it) is cached under
// the globals with bit 1 set, while no class and nothing in builtins has
// changed (the program's own builtins are watched): a load then only looks
// that the globals still lack it, which, for globals marked
// DICT_NAMES_WATCHED, State::new_names not having moved since (kept in ix
// and pad) tells without a look. Marking a dict moves it too: an entry made
// for a dead dict at the same address never holds for the new one.
static inline Type* builtin_tag(V globals) { return reinterpret_cast<Type*>(globals | 2); }
static inline bool names_unchanged(const AttrCache& c) {
  return (uint64_t(c.pad) << 32 | c.ix) == S.new_names;
}

static __attribute__((noinline)) V load_global_slow(Code* co, uint32_t i, V globals) {
  V name = P<Tuple>(co->names)->items[i];
  V* slot = dict_value_slot(globals, name);
  if (!slot) {
    AttrCache* c = icache_of(co);
    if (c && c[i].t == builtin_tag(globals) && c[i].epoch == ST.type_epoch) {
      if (O(globals)->flags & DICT_NAMES_WATCHED) {  // still lacking it: good from here
        c[i].ix = uint32_t(S.new_names);
        c[i].pad = uint32_t(S.new_names >> 32);
      }
      return c[i].val;
    }
    V v = builtin_lookup(name);
    if (!v) throw_name_error(name);
    // only in a cache the code has already (one that loops or reads other
    // names): code that reads builtins alone keeps the heap it had
    if (c && cacheable_name(name) && S.builtins && (O(S.builtins)->gc & GC_WATCH)) {
      c[i] = AttrCache{builtin_tag(globals), v, ST.type_epoch, 0, 0};
      if (O(globals)->type == &t_dict && !(O(globals)->gc & GC_STATIC)) {
        if (!(O(globals)->flags & DICT_NAMES_WATCHED)) {
          // entries made for another dict that sat here before go stale
          O(globals)->flags |= DICT_NAMES_WATCHED;
          S.new_names++;
        }
        c[i].ix = uint32_t(S.new_names);
        c[i].pad = uint32_t(S.new_names >> 32);
      }
    }
    return v;
  }
  V v = read_binding(slot);
  global_fill(co, i, globals, slot);
  return v;
}

static __attribute__((noinline)) void store_global_slow(Code* co, uint32_t i, V globals, V v) {
  V name = P<Tuple>(co->names)->items[i];
  dict_store(globals, name, v);
  V* slot = dict_value_slot(globals, name);
  if (slot) global_fill(co, i, globals, slot);
}

// The slow ways of the attribute instructions, kept out of the loop so that
// the object they worked on is not left behind in its stack frame (where
// the collector's scan of the C++ stack would keep it alive).
// An attribute of a module (`math.sqrt`) is cached like a module-level
// name: where its entry sat in the module's dict. 0 when the cache has not
// got it; else the value, and the entry made when it can be. A built-in
// module's own dict is static; what the program stored in it is looked up
// first, in a dict of its own, so only a module that has none counts.
static V module_attr(Code* co, uint32_t i, V o) {
  V d = P<Module>(o)->dict;
  V name = P<Tuple>(co->names)->items[i];
  if (O(o)->type != &t_module || !d || !cacheable_name(name)) return 0;
  if (O(o)->gc & GC_STATIC) {
    V extra = o == ST.builtins_module ? S.builtins : S.module_extra[O(o)->aux];
    if (extra && P<Dict>(extra)->used) return 0;
  }
  if (AttrCache* c = icache_of(co); c && c[i].t == reinterpret_cast<Type*>(d)) {
    Dict* dd = P<Dict>(d);
    if (c[i].ix < dd->nent) {
      V key = dd->ent[c[i].ix].key;
      if (key == name || (key && (key == c[i].val || str_eq(key, name)))) return read_binding(&dd->ent[c[i].ix].val);
    }
  }
  V* slot = dict_value_slot(d, name);
  if (!slot) return 0;
  V v = read_binding(slot);
  global_fill(co, i, d, slot, true);
  return v;
}

// After a load done the slow way gave r for an attribute with a special
// name or of a class itself: the entries for `o.__class__` and for a
// class's own attributes (see classof_tag, onclass_tag), made when what
// they would give is r.
static void attr_fill_special(Code* co, uint32_t i, V o, V name, V r) {
  if (is_small(o) || !(P<Str>(name)->flags & 2)) return;
  uint8_t k = O(o)->kind;
  if (k == K_SUPER || k == K_MODULE) return;
  Type* t = O(o)->type;
  AttrCache entry;
  if (name == NAME(N_class)) {
    type_flags_fresh(t);
    if (r != VP(t) || t->has_getattribute || type_lookup(t, name)) return;
    entry = AttrCache{classof_tag(t), 0, ST.type_epoch, 0, 0};
  } else if (k == K_TYPE) {
    Type* cls = P<Type>(o);
    if (name == NAME(N_name)) {
      if (r != cls->name) return;
      entry = AttrCache{onclass_tag(cls), 0, ST.type_epoch, 0, 0};
    } else {
      // a plain value or a function (which a class gives as it is); a
      // metaclass of the program's own may step in first
      V cd;
      uint32_t ix;
      if (t != &t_type || !class_value_entry(cls, name, &cd, &ix) || P<Dict>(cd)->ent[ix].val != r ||
          !(kind_of(r) == K_FUNC || inert_value(r)))
        return;
      entry = AttrCache{onclass_tag(cls), cd, ST.type_epoch, ix, 0};
    }
  } else {
    return;
  }
  AttrCache* c = icache_make(co);
  if (c) cache_put(&c[i], name, entry, SECOND_ATTR);
}

static __attribute__((noinline)) V load_attr(Code* co, uint32_t i, V o) {
  if (kind_of(o) == K_MODULE)
    if (V v = module_attr(co, i, o)) return v;
  V name = P<Tuple>(co->names)->items[i];
  V r = getattr_soft(o, name);
  if (r) {
    if (kind_of(o) == K_TYPE || name == NAME(N_class)) attr_fill_special(co, i, o, name, r);
    else attr_fill(co, i, o, name, true);
  }
  return r;
}

static __attribute__((noinline)) void store_attr(Code* co, uint32_t i, V o, V v) {
  V name = P<Tuple>(co->names)->items[i];
  setattr(o, name, v);
  attr_fill(co, i, o, name, false);
}

// How a call's errors name what was called: a function by its module and
// qualified name, a built-in by its name.
static std::string callee_str(V fn) {
  if (!fn) return "function";
  if (kind_of(fn) == K_BOUND) fn = P<Bound>(fn)->func;
  switch (kind_of(fn)) {
    case K_FUNC: {
      V mod = dict_lookup_str(P<Func>(fn)->globals, NAME(N_name));
      std::string q = sv(func_qualname(fn));
      if (mod && kind_of(mod) == K_STR && sv(mod) != "builtins") q = sv(mod) + "." + q;
      return q + "()";
    }
    case K_NATIVE: return native_shown_name(P<Native>(fn)) + "()";
    case K_TYPE: {  // named with its module, as a function is
      V mod = getattr_opt(fn, NAME(N_module));
      V q = getattr_opt(fn, NAME(N_qualname));
      std::string name = q && kind_of(q) == K_STR ? sv(q) : type_name_s(P<Type>(fn));
      if (mod && kind_of(mod) == K_STR && sv(mod) != "builtins") name = sv(mod) + "." + name;
      return name + "()";
    }
    default: return std::string(type_name(fn)) + " object";
  }
}

// The positional arguments of f(*seq) when seq is no tuple.
static __attribute__((noinline)) V star_args(V fn, V seq) {
  V it = get_iter_or_0(seq);
  if (!it) throwf(e_TypeError, "%s argument after * must be an iterable, not %s", callee_str(fn).c_str(), type_name(seq));
  V l = mklist(0);
  for (V x; (x = iter_next(it));) list_push(l, x);
  List* lst = P<List>(l);
  V t = mktuple(lst->len);
  for (uint32_t i = 0; i < lst->len; i++) P<Tuple>(t)->items[i] = lst->items[i];
  return t;
}

[[noreturn]] static __attribute__((noinline)) void merge_dup_error(V fn, V k) {
  throwf(e_TypeError, "%s got multiple values for keyword argument '%s'", callee_str(fn).c_str(), str_s(k).c_str());
}

static __attribute__((noinline)) V unpack_iter(V s) {
  V it = get_iter_or_0(s);
  if (!it) throwf(e_TypeError, "cannot unpack non-iterable %s object", type_name(s));
  return it;
}

// Leaves the method and the object on the stack for a plain function found
// on the type that no instance attribute shadows, else the attribute and 0.
// After a method look-up on a class itself gave r: the entry for the
// class (see onclass_tag) when r is the function the class holds (or a
// built-in's method), its staticmethod's function, or its classmethod's
// function bound to it, which the call then gets as self (at sp[0]).
static void class_method_fill(Code* co, uint32_t i, V cls, V name, V r, V* sp) {
  if (O(cls)->type != &t_type || !(P<Str>(name)->flags & 2)) return;
  V d = type_lookup(P<Type>(cls), name);
  if (!d) return;
  V fn;
  uint32_t self = 0;
  switch (kind_of(d)) {
    case K_FUNC: case K_NATIVE:
      if (r != d) return;
      fn = d;
      break;
    case K_STATICM:
      if (r != P<WrapM>(d)->f) return;
      fn = r;
      break;
    case K_CLASSM:
      if (kind_of(r) != K_BOUND || P<Bound>(r)->self != cls || P<Bound>(r)->func != P<WrapM>(d)->f) return;
      fn = P<Bound>(r)->func;
      self = 1;
      sp[-1] = fn;
      sp[0] = cls;
      break;
    default:
      return;
  }
  AttrCache* c = icache_make(co);
  if (c) cache_put(&c[i], name, AttrCache{onclass_tag(P<Type>(cls)), fn, ST.type_epoch, self, 0}, SECOND_METHOD);
}

// After super().name gave r, a function bound to the object (not a class):
// the entry for super() from that class with an object of that type (see
// super_tag), and the function and the object apart at sp[-1] and sp[0].
static void super_method_fill(Code* co, uint32_t i, V sup, V name, V r, V* sp) {
  Super* s = P<Super>(sup);
  if (kind_of(r) != K_BOUND || P<Bound>(r)->self != s->self || kind_of(s->self) == K_TYPE) return;
  V fn = P<Bound>(r)->func;
  if (kind_of(fn) != K_FUNC && !(kind_of(fn) == K_NATIVE && (O(fn)->flags & 1))) return;
  sp[-1] = fn;
  sp[0] = s->self;
  if (!(P<Str>(name)->flags & 2)) return;
  AttrCache* c = icache_make(co);
  uint64_t st = uintptr_t(s->type);
  Type* t = type_of(s->self);
  if (!c) return;
  c[i] = AttrCache{super_tag(t), fn, ST.type_epoch, uint32_t(st), uint32_t(st >> 32)};
  second_put(c[i], t, name, SECOND_SUPER, uintptr_t(s->type));
}

void super_args(Frame* f, V* cls, V* self);
V mksuper(V cls, V self);

// super() with no arguments, called by the loop in frame f (ip after the
// call): the super object at *at. When the next instruction looks a method
// up on it (the usual super().name(...)) and its cache knows what that
// finds for the class and the type of the object, the method and the
// object go at at[0] and at[1] instead, with no super object made, and the
// look-up is done (true).
static __attribute__((noinline)) bool super_call(Frame* f, const uint32_t* ip, AttrCache* icache, V* at) {
  V cls, self;
  super_args(f, &cls, &self);
  if (icache && (ip[0] & 0xff) == LOAD_METHOD) {
    uint32_t i = ip[0] >> 8;
    AttrCache& c = icache[i];
    Type* t = type_of(self);
    if (super_hit(c, P<Type>(cls), t) ||
        (attr_second(&c, P<Tuple>(f->code->names)->items[i], t, SECOND_SUPER, uintptr_t(cls)) &&
         super_hit(c, P<Type>(cls), t))) {
      at[0] = c.val;
      at[1] = self;
      return true;
    }
  }
  *at = mksuper(cls, self);
  return false;
}

static __attribute__((noinline)) void load_method(Code* co, uint32_t i, V* sp) {
  V obj = sp[-1];
  V nm = P<Tuple>(co->names)->items[i];
  Type* t = type_of(obj);
  uint8_t k = kind_of(obj);
  if (k == K_MODULE) {
    if (V v = module_attr(co, i, obj)) {
      sp[-1] = v;
      sp[0] = 0;
      return;
    }
  }
  type_flags_fresh(t);
  if (!t->has_getattribute && k != K_SUPER && k != K_TYPE && k != K_MODULE) {
    V m = type_lookup(t, nm);
    if (m && (kind_of(m) == K_FUNC || (kind_of(m) == K_NATIVE && (O(m)->flags & 1)))) {
      // an attribute of the object's own (an instance's, a function's, one
      // of a list subclass's) comes before the type's method
      V* ds = attr_dict_slot_peek(obj);
      V d = ds ? own_attr_lookup(obj, ds, nm) : 0;
      if (!d) {
        sp[-1] = m;
        sp[0] = obj;
        method_fill(co, i, obj, t, m);
        return;
      }
    } else if (m && (kind_of(m) == K_STATICM || kind_of(m) == K_CLASSM) && k == K_INSTANCE) {
      // `self.helper(x)`: the function, with no self or with the class
      V* ds = attr_dict_slot_peek(obj);
      if (!(ds ? own_attr_lookup(obj, ds, nm) : 0)) {
        bool cls = kind_of(m) == K_CLASSM;
        sp[-1] = P<WrapM>(m)->f;
        sp[0] = cls ? VP(t) : 0;
        wrapped_fill(co, i, t, P<WrapM>(m)->f, cls);
        return;
      }
    }
  }
  // a miss comes back softly: sp[-1] 0
  V r = getattr_soft(obj, nm);
  sp[-1] = r;
  sp[0] = 0;
  if (r && k == K_TYPE) class_method_fill(co, i, obj, nm, r, sp);
  else if (r && k == K_SUPER) super_method_fill(co, i, obj, nm, r, sp);
}

// The operands of arithmetic done on doubles: each a float (of the type
// itself: a subclass's methods come first) or an int that converts exactly
// (below 2**53 in size), and at least one of them a float.
static inline bool as_doubles(V a, V b, double* x, double* y) {
  const int64_t exact = int64_t(1) << 53;
  bool fa = !is_small(a) && O(a)->type == &t_float, fb = !is_small(b) && O(b)->type == &t_float;
  if (__builtin_expect(fa && fb, 1)) {
    *x = P<Float>(a)->d;
    *y = P<Float>(b)->d;
    return true;
  }
  if (fa) {
    *x = P<Float>(a)->d;
  } else {
    if (!is_small(a) || small_val(a) >= exact || small_val(a) <= -exact) return false;
    *x = double(small_val(a));
  }
  if (fb) {
    *y = P<Float>(b)->d;
  } else {
    if (!is_small(b) || small_val(b) >= exact || small_val(b) <= -exact) return false;
    *y = double(small_val(b));
  }
  return fa || fb;
}

// Float arithmetic the loop does itself beyond + - * of two floats: also
// true division, powers of a positive base, and an int operand that
// converts exactly. 0 for the slow way (which also raises the errors).
static __attribute__((noinline)) V float_arith(int op, V a, V b, Float* box) {
  double x, y, r;
  if ((op > OP_TRUEDIV && op != OP_POW) || !as_doubles(a, b, &x, &y)) return 0;
  switch (op) {
    case OP_ADD: r = x + y; break;
    case OP_SUB: r = x - y; break;
    case OP_MUL: r = x * y; break;
    case OP_TRUEDIV:
      if (y == 0) return 0;  // ZeroDivisionError
      r = x / y;
      break;
    default:
      // a positive finite base: no complex result, no error but overflow
      if (!(x > 0) || !std::isfinite(x) || !std::isfinite(y)) return 0;
      r = std::pow(x, y);
      if (std::isinf(r)) return 0;  // OverflowError
      break;
  }
  if (box) {
    box->d = r;
    return VP(box);
  }
  return mkfloat(r);
}

// Float results box their value; a box that only the loop's stack holds
// may take the next result in place of a new one. That is a result the
// loop made itself (fresh: the instruction after the one that made it)
// and nothing has read since: the operand an operator finds right after
// the instruction that made it, or the left operand with one plain load
// in between. The mark holds while instructions follow one another: a
// jump, an exception or a change of frame drops it, so an operator reached
// another way never sees it.
static inline bool plain_load(uint32_t ins) {
  int op = ins_op(ins);
  return op == LOAD_FAST || op == LOAD_CONST || op == LOAD_GLOBAL || op == LOAD_DEREF;
}
static inline bool float_box(V v) { return !is_small(v) && O(v)->type == &t_float; }
static inline Float* reusable_float(const uint32_t* fresh, const uint32_t* ip, V a, V b) {
  if (fresh == ip - 1) return float_box(b) ? P<Float>(b) : nullptr;
  if (fresh == ip - 2 && plain_load(ip[-2])) return float_box(a) ? P<Float>(a) : nullptr;
  return nullptr;
}

// The frame of a class's own operator method for `a op b` (the two operands
// on the stack at ab), when the protocol calls a plain Python function first;
// null for the slow way, which does the whole protocol.
static __attribute__((noinline)) Frame* operator_frame(int op, V* ab, bool inplace) {
  int done = 0;
  V m;
  // the pair cache's answer read here when it has one (binop_first_method's first look)
  Type* ta = type_of(ab[0]);
  bool hit;
  PairCacheEntry& e = pair_cache(ta, type_of(ab[1]), uint16_t(op * 2 + inplace), &hit);
  if (hit && !ta->builtin) {
    m = e.val;
    done = e.done;
  } else {
    m = binop_first_method(op, ab[0], ab[1], inplace, &done);
  }
  if (!m || kind_of(m) != K_FUNC) return nullptr;
  Func* fo = P<Func>(m);
  if (fo->code->flags & CO_GEN) return nullptr;
  Frame* nf = is_plain_call(fo->code, 2) ? filled_frame(fo, 2, ab) : bind_frame(fo, 2, ab, 0, nullptr, 0);
  nf->ret_kind = done == BINOP_AFTER_IOP ? RET_AFTER_IOP : RET_AFTER_LEFT;
  return nf;
}

// After a class's operator method run by the loop gave NotImplemented: the
// rest of the protocol for the instruction before ip.
static __attribute__((noinline)) V operator_after(const uint32_t* ip, V* ab, uint8_t kind) {
  uint32_t ins = ip[-1];
  if (kind == RET_AFTER_CMP) return compare_after_first(ab[0], ab[1], int(ins >> 8));
  return binop_after(int(ins >> 8), ab[0], ab[1], (ins & 0xff) == INPLACE,
                     kind == RET_AFTER_IOP ? BINOP_AFTER_IOP : BINOP_AFTER_LEFT);
}

// The frame of a call of fn with the n arguments at args when fn is a
// Python function that takes exactly those, else null (the slow way).
static inline Frame* plain_frame(V fn, int n, const V* args) {
  if (!fn || kind_of(fn) != K_FUNC) return nullptr;
  Func* fo = P<Func>(fn);
  return is_plain_call(fo->code, n) ? filled_frame(fo, n, args) : nullptr;
}

// The __init__ the loop runs itself when class t is called: a Python
// function, with object's __new__ and a plain instance; else 0.
static __attribute__((noinline)) V plain_init(Type* t) {
  bool hit;
  PairCacheEntry& e = pair_cache(t, nullptr, PAIR_INIT, &hit);
  if (hit) return e.val;
  V nw = type_lookup(t, NAME(N_new));
  V in = type_lookup(t, NAME(N_init));
  V r = nw == ST.object_new && in && kind_of(in) == K_FUNC && t->layout == K_INSTANCE ? in : 0;
  pair_cache_keep(e, t, nullptr, PAIR_INIT, r);
  return r;
}

// The frame of a call of fn with the n arguments at args when fn is a
// Python function (no generator's), its arguments bound as a call binds
// them (`def __exit__(self, *exc)`); null for the slow way.
static __attribute__((noinline)) Frame* bound_frame(V fn, int n, V* args) {
  if (kind_of(fn) != K_FUNC) return nullptr;
  Func* fo = P<Func>(fn);
  if (fo->code->flags & CO_GEN) return nullptr;
  return is_plain_call(fo->code, n) ? filled_frame(fo, n, args) : bind_frame(fo, n, args, 0, nullptr, 0);
}

// Whether a call of class t with no arguments is just a new instance: a
// plain one, made by object's __new__ and given to object's __init__.
static __attribute__((noinline)) bool bare_class(Type* t) {
  bool hit;
  PairCacheEntry& e = pair_cache(t, nullptr, PAIR_BARE, &hit);
  if (hit) return e.val != 0;
  bool r = t->layout == K_INSTANCE && type_lookup(t, NAME(N_new)) == ST.object_new &&
           type_lookup(t, NAME(N_init)) == ST.object_init;
  pair_cache_keep(e, t, nullptr, PAIR_BARE, r ? TRUE_() : 0);
  return r;
}

// The frame of an object's own __getitem__ or __setitem__ (a Python
// function of its class) for a subscript, the n arguments at args; null
// for the slow way.
static __attribute__((noinline)) Frame* item_frame(V o, int name, int n, const V* args) {
  return plain_frame(type_lookup(O(o)->type, NAME(name)), n, args);
}

// The __init__ the loop runs itself for a call of fn: fn a class whose
// instances are plain and made by object's __new__, and the __init__ a
// Python function (not a generator's, whose error the slow way gives).
static inline V class_init(V fn) {
  Type* t = P<Type>(fn);
  if (t->builtin || O(fn)->type != &t_type) return 0;
  V in = plain_init(t);
  return in && !(P<Func>(in)->code->flags & CO_GEN) ? in : 0;
}

// The frame of a class's own comparison method for `a op b` (at ab).
static __attribute__((noinline)) Frame* compare_frame(int op, V* ab) {
  Frame* nf = plain_frame(compare_first_method(ab[0], ab[1], op), 2, ab);
  if (nf) nf->ret_kind = RET_AFTER_CMP;
  return nf;
}

// The frame of a class's own __neg__, __pos__ or __invert__ for a.
static __attribute__((noinline)) Frame* unary_frame(int op, V* a) {
  int n = op == UOP_NEG ? N_neg : op == UOP_POS ? N_pos : N_invert;
  return plain_frame(type_lookup(O(*a)->type, NAME(n)), 1, a);
}

// The frame of an iterator's own __next__ (a Python function) for a for
// loop over it (at it); null for the slow way.
static __attribute__((noinline)) Frame* next_frame(V* it) {
  Frame* nf = plain_frame(type_lookup(O(*it)->type, NAME(N_next)), 1, it);
  if (nf) nf->ret_kind = RET_FOR_NEXT;
  return nf;
}

// The frame of an object's own __bool__, or else __len__ (a Python
// function), for a conditional jump on it (`if q:`, `while q:`); null for
// the slow way.
static __attribute__((noinline)) Frame* truth_frame(V v) {
  uint8_t rk = RET_TRUTH;
  V m = type_lookup(O(v)->type, NAME(N_bool));
  if (!m) {
    m = type_lookup(O(v)->type, NAME(N_len));
    rk = RET_TRUTH_LEN;
  }
  Frame* nf = plain_frame(m, 1, &v);
  if (nf) nf->ret_kind = rk;
  return nf;
}

// What __bool__ gave when it is no bool.
static __attribute__((noinline, noreturn)) void bool_result_error(V r) {
  throwf(e_TypeError, "__bool__ should return bool, returned %s", type_name(r));
}

// The frame of a cached property's getter (n 1: the object) or
// setter (n 2: the object, then the value).
static __attribute__((noinline)) Frame* prop_frame(V prop, int n, V o, V v) {
  V a[2] = {o, v};
  return plain_frame(n == 1 ? P<Property>(prop)->fget : P<Property>(prop)->fset, n, a);
}

// Whether v is an iterator over a list or a tuple with an item left; its
// next item.
static inline bool seq_iter_left(V v) {
  if (is_small(v) || O(v)->kind != K_ITER) return false;
  Iter* i = P<Iter>(v);
  if (O(v)->flags == IT_LIST) return i->i < int64_t(P<List>(i->seq)->len);
  return O(v)->flags == IT_TUPLE && i->i < int64_t(P<Tuple>(i->seq)->len);
}
static inline V seq_iter_take(V v) {
  Iter* i = P<Iter>(v);
  return O(v)->flags == IT_LIST ? P<List>(i->seq)->items[i->i++] : P<Tuple>(i->seq)->items[i->i++];
}

// Items a to a+n of the plain list or tuple, or the ASCII str, at *o (on
// the loop's stack, which keeps it while the result is made): what a
// slice of it with step 1 gives.
static __attribute__((noinline)) V slice_part(V* o, int64_t a, int64_t n) {
  Type* t = O(*o)->type;
  if (t == &t_str) return str_from_utf8_count(P<Str>(*o)->data + a, size_t(n), uint32_t(n));
  if (t == &t_tuple) {
    if (a == 0 && n == P<Tuple>(*o)->len) return *o;
    V r = mktuple(uint32_t(n));
    for (int64_t i = 0; i < n; i++) P<Tuple>(r)->items[i] = P<Tuple>(*o)->items[a + i];
    return r;
  }
  V r = mklist(uint32_t(n));
  for (int64_t i = 0; i < n; i++) P<List>(r)->items[i] = P<List>(*o)->items[a + i];
  P<List>(r)->len = uint32_t(n);
  return r;
}

static V run_frame(Frame* entry, V throw_exc_v) {
  check_stack_slow();  // out of line: the loop keeps its registers for itself
  if (++S.depth > S.max_depth) {
    S.depth--;
    throwf(e_RecursionError, "maximum recursion depth exceeded");
  }
  struct DepthGuard {
    Frame* saved;
    ~DepthGuard() {
      S.depth--;
      S.frame = saved;
    }
  } guard{S.frame};

  static void* labels[] = {
#define PK_OP_LABEL(n, arg) &&op_##n,
      PK_OPCODES(PK_OP_LABEL)
#undef PK_OP_LABEL
  };

  Frame* f = entry;
  f->back = S.frame;
  S.frame = f;
  Code* co = f->code;
  const uint32_t* code = reinterpret_cast<const uint32_t*>(co->code->data);
  const uint32_t* ip = code + f->pc;
  V* sp = f->sp ? f->sp : f->slots + co->nlocals + co->ncells + co->nfree;
  V* locals = f->slots;
  V* consts = P<Tuple>(co->consts)->items;
  V* names = P<Tuple>(co->names)->items;
  AttrCache* icache = icache_of(co);
  V exc = 0;
  bool reraise = false;
  uint32_t ins = 0;
  int depth_here = 0;  // frames pushed above entry
  const uint32_t* fresh = nullptr;  // just after the instruction that made a float only the stack holds
  // what a call instruction hands the shared entry of a Python function (CALL_PYTHON)
  V call_fn_v = 0, call_kwnames = 0, call_init = 0;
  V* call_args = nullptr;
  V* call_base = nullptr;
  int call_n = 0;

#define LOAD_REGS()                                                        \
  do {                                                                     \
    fresh = nullptr;                                                       \
    co = f->code;                                                          \
    code = reinterpret_cast<const uint32_t*>(co->code->data);              \
    locals = f->slots;                                                     \
    consts = P<Tuple>(co->consts)->items;                                  \
    names = P<Tuple>(co->names)->items;                                    \
    icache = icache_of(co);                                                \
  } while (0)
#define SAVE() (f->pc = uint32_t(ip - code), f->sp = sp)
#define STACK_BASE() (f->slots + co->nlocals + co->ncells + co->nfree)
#define DISPATCH()             \
  do {                         \
    ins = *ip++;               \
    goto* labels[ins & 0xff];  \
  } while (0)
#define ARG (ins >> 8)
// Every jump drops the mark of a fresh float (see reusable_float): the
// instruction it lands on did not come right after the one that made it.
#define JUMP_TO(target) (ip = (target), fresh = nullptr)
#define PUSH(v) (*sp++ = (v))
// Refuses a call past the depth limit while the caller's frame is still the
// current one, so that the caller's handlers see the RecursionError with
// the caller's registers.
#define CHECK_DEPTH() \
  if (S.depth >= S.max_depth) throwf(e_RecursionError, "maximum recursion depth exceeded")
// Enters frame NF (built for a Python function) in this loop; BASEP is where
// the call's result goes in the caller's stack.
#define ENTER_FRAME(NF, BASEP)                                                          \
  do {                                                                                  \
    CHECK_DEPTH();                                                                      \
    sp = (BASEP);                                                                       \
    SWITCH_TO(NF);                                                                      \
    ip = code;                                                                          \
    sp = STACK_BASE();                                                                  \
    DISPATCH();                                                                         \
  } while (0)
// Leaves this frame (its registers saved) for frame NF, one deeper; the
// caller sets ip and sp for it.
#define SWITCH_TO(NF)                                                                   \
  do {                                                                                  \
    SAVE();                                                                             \
    (NF)->back = f;                                                                     \
    f = (NF);                                                                           \
    S.frame = f;                                                                        \
    depth_here++;                                                                       \
    ++S.depth;                                                                          \
    LOAD_REGS();                                                                        \
  } while (0)
// Enters Python function FN (a K_FUNC) for a call instruction: N
// arguments at ARGS (the last of them named by KWNAMES, a tuple of names,
// when not 0), the result going to BASEP in this frame's stack; INIT, when
// not 0, is the new instance a class call runs FN (its __init__) for. The
// shared entry, call_python, does the work.
#define CALL_PYTHON_AT(FN, N, ARGS, KWNAMES, BASEP, INIT) \
  do {                                                     \
    call_fn_v = (FN);                                      \
    call_n = (N);                                          \
    call_args = (ARGS);                                    \
    call_kwnames = (KWNAMES);                              \
    call_base = (BASEP);                                   \
    call_init = (INIT);                                    \
    goto call_python;                                      \
  } while (0)
// The same for a call with positional arguments alone: the common plain
// call (is_plain_call) enters its frame at once, the rest go to call_python.
#define CALL_PYTHON(FN, N, ARGS, BASEP)                             \
  do {                                                              \
    Func* fo_ = P<Func>(FN);                                        \
    if (__builtin_expect(is_plain_call(fo_->code, (N)), 1)) {       \
      Frame* nf_ = filled_frame(fo_, (N), (ARGS));                  \
      ENTER_FRAME(nf_, (BASEP));                                    \
    }                                                               \
    CALL_PYTHON_AT(FN, N, ARGS, 0, BASEP, 0);                       \
  } while (0)
#define POP() (*--sp)
// What a soft form of an operation (binop_soft and its kin) raised: handled
// here as a raise in this frame.
#define SOFT_CHECK(R)                   \
  if (__builtin_expect(!(R), 0)) {      \
    exc = take_soft_exc();              \
    reraise = false;                    \
    goto exception_unwind;              \
  }
#define TOP() (sp[-1])
// A comparison's result R, for the two operands on top: a conditional jump
// right after it (`if a < b:`, `while i < n:`) is taken or not at once, no
// bool made and pushed for it.
#define COMPARED(R)                                  \
  do {                                               \
    bool r_ = (R);                                   \
    uint32_t nx_ = *ip;                              \
    if (ins_op(nx_) == POP_JUMP_IF_FALSE) {          \
      sp -= 2;                                       \
      JUMP_TO(r_ ? ip + 1 : code + ins_arg(nx_));    \
      DISPATCH();                                    \
    }                                                \
    if (ins_op(nx_) == POP_JUMP_IF_TRUE) {           \
      sp -= 2;                                       \
      JUMP_TO(r_ ? code + ins_arg(nx_) : ip + 1);    \
      DISPATCH();                                    \
    }                                                \
    sp--;                                            \
    sp[-1] = BOOL(r_);                               \
    DISPATCH();                                      \
  } while (0)
// A generator the loop runs for a for loop (RET_GEN) gives an item: its
// frame is left as it stands (pc and sp saved by the caller of this), the
// exceptions being handled are swapped back as gen_resume does, and the
// loop's frame goes on with the item, the generator under it.
#define GEN_YIELD(ITEM)                                      \
  do {                                                       \
    V item_ = (ITEM);                                        \
    Frame* caller_ = f->back;                                \
    V loop_exc_ = f->gen_exc;                                \
    f->gen_exc = S.cur_exc != loop_exc_ ? S.cur_exc : 0;     \
    gc_wb_all(VP(f)); /* no longer a running frame */        \
    S.cur_exc = loop_exc_;                                   \
    f->ret_kind = RET_VALUE;                                 \
    P<Gen>(caller_->sp[-1])->state = 1;                      \
    f = caller_;                                             \
    S.frame = f;                                             \
    S.depth--;                                               \
    depth_here--;                                            \
    LOAD_REGS();                                             \
    ip = code + f->pc;                                       \
    sp = f->sp;                                              \
    PUSH(item_);                                             \
    DISPATCH();                                              \
  } while (0)

  if (throw_exc_v) {
    // throwing into a suspended generator: delegate when it waits in yield from
    if (ins_op(code[f->pc]) == YIELD_FROM) {
      V sub = sp[-1];
      if (kind_of(sub) == K_GEN) {
        bool done = false;
        V r;
        try {
          r = gen_throw(sub, throw_exc_v, &done);
        } catch (PyError& e) {
          exc = e.exc;
          ip = code + f->pc + 1;
          sp--;
          goto exception_unwind;
        }
        if (!done) {
          f->pad = 1;
          SAVE();
          return r;
        }
        sp[-1] = r;
        ip = code + f->pc + 1;
        goto resume_loop;
      }
      ip = code + f->pc + 1;
    }
    exc = throw_exc_v;
    goto exception_unwind;
  }

  for (;;) {
  resume_loop:
    try {
      DISPATCH();

    op_NOP:
      DISPATCH();
    op_POP_TOP:
      sp--;
      DISPATCH();
    op_ROT_TWO: {
      V a = sp[-1];
      sp[-1] = sp[-2];
      sp[-2] = a;
      DISPATCH();
    }
    op_ROT_THREE: {
      V a = sp[-1];
      sp[-1] = sp[-2];
      sp[-2] = sp[-3];
      sp[-3] = a;
      DISPATCH();
    }
    op_ROT_FOUR: {
      V a = sp[-1];
      sp[-1] = sp[-2];
      sp[-2] = sp[-3];
      sp[-3] = sp[-4];
      sp[-4] = a;
      DISPATCH();
    }
    op_DUP_TOP:
      sp[0] = sp[-1];
      sp++;
      DISPATCH();
    op_DUP_TOP_TWO:
      sp[0] = sp[-2];
      sp[1] = sp[-1];
      sp += 2;
      DISPATCH();
    op_LOAD_CONST:
      PUSH(consts[ARG]);
      DISPATCH();
    op_LOAD_NONE:
      PUSH(NONE());
      DISPATCH();
    op_LOAD_TRUE:
      PUSH(TRUE_());
      DISPATCH();
    op_LOAD_FALSE:
      PUSH(FALSE_());
      DISPATCH();
    op_LOAD_INT:
      PUSH(mk_small(int32_t(ins) >> 8));
      DISPATCH();
    op_LOAD_FAST: {
      V v = locals[ARG];
      if (__builtin_expect(!v, 0))
        throwf(e_UnboundLocalError,
               "cannot access local variable '%s' where it is not associated with a value",
               sv(P<Tuple>(co->varnames)->items[ARG]).c_str());
      if (__builtin_expect(is_bound_tag(v), 0)) v = read_owned(&locals[ARG]);
      PUSH(v);
      DISPATCH();
    }
    op_STORE_FAST:
      locals[ARG] = POP();
      DISPATCH();
    op_DELETE_FAST:
      if (!locals[ARG])
        throwf(e_UnboundLocalError,
               "cannot access local variable '%s' where it is not associated with a value",
               sv(P<Tuple>(co->varnames)->items[ARG]).c_str());
      locals[ARG] = 0;
      DISPATCH();
    op_LOAD_DEREF: {
      V v = P<Cell>(locals[co->nlocals + ARG])->v;
      if (!v) {
        V nm = P<Tuple>(co->cellnames)->items[ARG];
        if (int(ARG) < co->ncells)
          throwf(e_UnboundLocalError,
                 "cannot access local variable '%s' where it is not associated with a value",
                 sv(nm).c_str());
        throwf(e_NameError,
               "cannot access free variable '%s' where it is not associated with a value in enclosing scope",
               sv(nm).c_str());
      }
      PUSH(v);
      DISPATCH();
    }
    op_STORE_DEREF: {
      V cell = locals[co->nlocals + ARG];
      check_store(cell, sp[-1]);  // a cell of a built-in module's function is read-only
      gc_wb(cell, sp[-1]);
      P<Cell>(cell)->v = POP();
      DISPATCH();
    }
    op_DELETE_DEREF:
      check_store(locals[co->nlocals + ARG], 0);
      P<Cell>(locals[co->nlocals + ARG])->v = 0;
      DISPATCH();
    op_LOAD_CLOSURE:
      PUSH(locals[co->nlocals + ARG]);
      DISPATCH();
    op_LOAD_CLASSDEREF: {
      V nm = P<Tuple>(co->cellnames)->items[ARG];
      V v = f->locals ? dict_lookup_str(f->locals, nm) : 0;
      if (!v) v = P<Cell>(locals[co->nlocals + ARG])->v;
      if (!v) throw_name_error(nm);
      PUSH(v);
      DISPATCH();
    }
    op_LOAD_GLOBAL:
    load_global_op: {
      if (icache) {
        AttrCache& c = icache[ARG];
        if (c.t == reinterpret_cast<Type*>(f->globals)) {
          Dict* d = P<Dict>(f->globals);
          if (c.ix < d->nent && d->ent[c.ix].key == names[ARG]) {
            PUSH(read_binding(&d->ent[c.ix].val));
            DISPATCH();
          }
        } else if (c.t == builtin_tag(f->globals) && c.epoch == ST.type_epoch && names_unchanged(c) &&
                   (O(f->globals)->flags & DICT_NAMES_WATCHED)) {
          PUSH(c.val);
          DISPATCH();
        }
      }
      V v = load_global_slow(co, ARG, f->globals);
      icache = icache_of(co);
      PUSH(v);
      DISPATCH();
    }
    op_STORE_GLOBAL:
    store_global_op:
      if (icache) {
        AttrCache& c = icache[ARG];
        if (c.t == reinterpret_cast<Type*>(f->globals)) {
          Dict* d = P<Dict>(f->globals);
          if (c.ix < d->nent && d->ent[c.ix].key == names[ARG] && !(O(f->globals)->gc & (GC_STATIC | GC_WATCH))) {
            gc_wb(f->globals, sp[-1]);
            d->ent[c.ix].val = sp[-1];
            sp--;
            DISPATCH();
          }
        }
      }
      store_global_slow(co, ARG, f->globals, sp[-1]);
      icache = icache_of(co);
      sp--;
      DISPATCH();
    op_DELETE_GLOBAL:
      if (!dict_remove(f->globals, names[ARG]))
        throw_name_error(names[ARG]);
      DISPATCH();
    op_LOAD_NAME: {
      if (!f->locals) goto load_global_op;
      V nm = names[ARG];
      V v = dict_lookup_str(f->locals, nm);
      if (!v) v = load_global(f->globals, nm);
      PUSH(v);
      DISPATCH();
    }
    op_STORE_NAME:
      if (f->locals) {
        if (kind_of(f->locals) == K_DICT) dict_store(f->locals, names[ARG], sp[-1]);
        else setitem(f->locals, names[ARG], sp[-1]);
      } else {
        goto store_global_op;
      }
      sp--;
      DISPATCH();
    op_DELETE_NAME:
      if (!dict_remove(f->locals ? f->locals : f->globals, names[ARG]))
        throw_name_error(names[ARG]);
      DISPATCH();
    op_LOAD_ATTR: {
      V o = sp[-1];
      if (icache && !is_small(o)) {
        AttrCache& c = icache[ARG];
        // such an entry is only made for a plain instance, and every object of
        // its type is one (__class__ moves only between plain classes)
        if (c.t == inline_tag(O(o)->type) && c.epoch == ST.type_epoch) {
          if (c.ix < O(o)->aux) {  // an instance with a __dict__ has none
            sp[-1] = P<Instance>(o)->vals[c.ix];
            DISPATCH();
          }
          if (V d = P<Instance>(o)->dict; d && c.ix < P<Dict>(d)->nent) {
            DictEntry& e = P<Dict>(d)->ent[c.ix];
            if (e.key == names[ARG] && !is_bound_tag(e.val)) {
              sp[-1] = e.val;
              DISPATCH();
            }
          }
        } else if (c.t == O(o)->type && c.epoch == ST.type_epoch && !c.val) {
          V d = P<Instance>(o)->dict;
          if (d && c.ix < P<Dict>(d)->nent) {
            DictEntry& e = P<Dict>(d)->ent[c.ix];
            if (e.key == names[ARG] && !is_bound_tag(e.val)) {
              sp[-1] = e.val;
              DISPATCH();
            }
          }
        } else if (c.t == classval_tag(O(o)->type) && c.epoch == ST.type_epoch) {
          V d = P<Instance>(o)->dict;
          if (!d || !may_hold(d, names[ARG])) {
            V v = P<Dict>(c.val)->ent[c.ix].val;
            if (!is_bound_tag(v)) {
              sp[-1] = v;
              DISPATCH();
            }
          }
        } else if (c.t == prop_tag(O(o)->type) && c.epoch == ST.type_epoch) {
          if (Frame* nf = prop_frame(c.val, 1, o, 0)) ENTER_FRAME(nf, sp - 1);
        } else if (c.t == classof_tag(O(o)->type) && c.epoch == ST.type_epoch && c.pad == SECOND_ATTR) {
          sp[-1] = VP(O(o)->type);
          DISPATCH();
        } else if (on_class(c, o) && c.epoch == ST.type_epoch && c.pad == SECOND_ATTR) {
          V v = c.val ? P<Dict>(c.val)->ent[c.ix].val : P<Type>(o)->name;
          if (!is_bound_tag(v)) {
            sp[-1] = v;
            DISPATCH();
          }
        } else if (attr_second(&c, names[ARG], O(o)->kind == K_TYPE ? P<Type>(o) : O(o)->type, SECOND_ATTR)) {
          ip--;
          DISPATCH();
        }
      }
      V r = load_attr(co, ARG, o);
      SOFT_CHECK(r);
      sp[-1] = r;
      icache = icache_of(co);
      DISPATCH();
    }
    op_STORE_ATTR: {
      V o = sp[-1];
      if (icache && !is_small(o)) {
        AttrCache& c = icache[ARG];
        // such an entry is only made for a plain instance, and every object of
        // its type is one (__class__ moves only between plain classes)
        if (c.t == inline_tag(O(o)->type) && c.epoch == ST.type_epoch) {
          uint32_t n = O(o)->aux;
          V v = sp[-2];
          if (c.ix < n) {
            gc_wb(o, v);
            P<Instance>(o)->vals[c.ix] = v;
            sp -= 2;
            DISPATCH();
          }
          V d = P<Instance>(o)->dict;
          // the next name in its class's order: one more inline value
          if (c.ix == n && n < O(o)->flags && !d) {
            gc_wb(o, v);
            P<Instance>(o)->vals[n] = v;
            O(o)->aux = uint16_t(n + 1);
            sp -= 2;
            DISPATCH();
          }
          if (d && c.ix < P<Dict>(d)->nent && !(O(d)->gc & (GC_STATIC | GC_WATCH))) {
            DictEntry& e = P<Dict>(d)->ent[c.ix];
            if (e.key == names[ARG]) {
              gc_wb(d, v);
              e.val = v;
              sp -= 2;
              DISPATCH();
            }
          }
          attr_store_own(&c, o, names[ARG], v);
          sp -= 2;
          DISPATCH();
        }
        if (c.t == O(o)->type && c.epoch == ST.type_epoch && !c.val) {
          V d = P<Instance>(o)->dict;
          if (d && c.ix < P<Dict>(d)->nent && !(O(d)->gc & (GC_STATIC | GC_WATCH))) {
            DictEntry& e = P<Dict>(d)->ent[c.ix];
            if (e.key == names[ARG]) {
              gc_wb(d, sp[-2]);
              e.val = sp[-2];
              sp -= 2;
              DISPATCH();
            }
          }
          attr_store_own(&c, o, names[ARG], sp[-2]);
          sp -= 2;
          DISPATCH();
        }
        if (c.t == prop_tag(O(o)->type) && c.epoch == ST.type_epoch) {
          if (Frame* nf = prop_frame(c.val, 2, o, sp[-2])) {
            nf->ret_kind = RET_DISCARD;
            ENTER_FRAME(nf, sp - 2);
          }
        } else if (attr_second(&c, names[ARG], O(o)->type, SECOND_ATTR)) {
          ip--;
          DISPATCH();
        }
      }
      store_attr(co, ARG, o, sp[-2]);
      icache = icache_of(co);
      sp -= 2;
      DISPATCH();
    }
    op_DELETE_ATTR:
      delattr(sp[-1], names[ARG]);
      sp--;
      DISPATCH();
    op_LOAD_METHOD: {
      V obj = sp[-1];
      V nm = names[ARG];
      Type* t = type_of(obj);
      if (icache) {
        AttrCache& c = icache[ARG];
        if (c.t == t && c.epoch == ST.type_epoch && c.val) {
          V d;
          if (!c.ix || !(d = P<Instance>(obj)->dict) || !may_hold(d, nm)) {
            sp[-1] = c.val;
            PUSH(obj);
            DISPATCH();
          }
        } else if (t == &t_super) {
          Super* su = P<Super>(obj);
          if (super_hit(c, su->type, type_of(su->self))) {
            sp[-1] = c.val;
            PUSH(su->self);
            DISPATCH();
          }
          if (attr_second(&c, nm, type_of(su->self), SECOND_SUPER, uintptr_t(su->type))) {
            ip--;
            DISPATCH();
          }
        } else if (on_class(c, obj) && c.epoch == ST.type_epoch && c.pad == SECOND_METHOD) {
          sp[-1] = c.val;
          PUSH(c.ix ? obj : 0);
          DISPATCH();
        } else if (c.t == classof_tag(t) && c.epoch == ST.type_epoch && c.pad == SECOND_METHOD &&
                   (!P<Instance>(obj)->dict || !may_hold(P<Instance>(obj)->dict, nm))) {
          sp[-1] = c.val;
          PUSH((c.ix & 2) ? VP(t) : 0);
          DISPATCH();
        } else if (attr_second(&c, nm, kind_of(obj) == K_TYPE ? P<Type>(obj) : t, SECOND_METHOD)) {
          ip--;
          DISPATCH();
        }
      }
      load_method(co, ARG, sp);
      SOFT_CHECK(sp[-1]);
      sp++;
      icache = icache_of(co);
      DISPATCH();
    }
    op_CALL_METHOD: {
      int n = int(ARG);
      V* base = sp - n - 2;
      V fn = base[0];
      if (!base[1] && kind_of(fn) == K_BOUND && kind_of(P<Bound>(fn)->func) == K_FUNC) {
        base[1] = P<Bound>(fn)->self;  // e.g. super().__init__(...)
        fn = P<Bound>(fn)->func;
      }
      V* args = base[1] ? base + 1 : base + 2;
      if (base[1]) n++;
      if (kind_of(fn) == K_FUNC) CALL_PYTHON(fn, n, args, base);
      SAVE();
      if (base[1] && n <= 2 && kind_of(fn) == K_NATIVE && !is_small(base[1]) && O(base[1])->type == &t_list) {
        // lst.append(x) and lst.pop(): the commonest method calls of all,
        // without the checks a call of a built-in makes
        NativeFn nf = P<Native>(fn)->fn;
        if (n == 2 && nf == list_append_native) {
          list_push(base[1], base[2]);
          sp = base;
          PUSH(NONE());
          DISPATCH();
        }
        if (n == 1 && nf == list_pop_native && P<List>(base[1])->len) {
          V r = list_pop(base[1], -1);
          sp = base;
          PUSH(r);
          DISPATCH();
        }
      }
      V r = call_soft(fn, n, args);
      if (__builtin_expect(!r, 0) && S.soft_exc) {
        exc = take_soft_exc();
        reraise = false;
        goto exception_unwind;
      }
      sp = base;
      PUSH(r);
      DISPATCH();
    }
    op_CALL_METHOD_KW: {
      int n = int(ARG);
      V kwnames = sp[-1];
      V* args = sp - 1 - n;
      V fn = args[-2];
      V* base = args - 2;
      if (args[-1]) {
        args--;
        n++;
      }
      SAVE();
      if (kind_of(fn) == K_FUNC) CALL_PYTHON_AT(fn, n, args, kwnames, base, 0);
      V r = call_with_kwnames(fn, n, args, kwnames);
      sp = base;
      PUSH(r);
      DISPATCH();
    }
    op_CALL: {
      int n = int(ARG);
      V* args = sp - n;
      V fn = args[-1];
      if (kind_of(fn) == K_FUNC) CALL_PYTHON(fn, n, args, args - 1);
      if (kind_of(fn) == K_BOUND && kind_of(P<Bound>(fn)->func) == K_FUNC) {
        // the bound self takes the callable's slot, just before the arguments
        args[-1] = P<Bound>(fn)->self;
        CALL_PYTHON(P<Bound>(fn)->func, n + 1, args - 1, args - 1);
      }
      if (kind_of(fn) == K_TYPE) {
        if (fn == VP(&t_type) && n == 1) {  // type(x)
          args[-1] = VP(type_of(args[0]));
          sp = args;
          DISPATCH();
        }
        if (fn == VP(&t_super) && n == 0) {
          SAVE();
          if (super_call(f, ip, icache, args - 1)) {  // and the method look-up after it
            sp = args + 1;
            ip++;
          }
          DISPATCH();
        }
        // class instantiation: a Python __init__ runs in this loop
        if (V in = class_init(fn)) {
          V inst = instance_alloc(P<Type>(fn));
          args[-1] = inst;
          CALL_PYTHON_AT(in, n + 1, args - 1, 0, args - 1, inst);
        }
        if (n == 0 && !P<Type>(fn)->builtin && O(fn)->type == &t_type && bare_class(P<Type>(fn))) {
          args[-1] = instance_alloc(P<Type>(fn));
          DISPATCH();
        }
      }
      extern V b_next(int, V*, V);
      if (n == 1 && kind_of(fn) == K_NATIVE && P<Native>(fn)->fn == b_len && !is_small(args[0])) {
        // len() of a plain list, tuple, str, dict or set (while i < len(xs):)
        Type* t = O(args[0])->type;
        int64_t len = -1;
        if (t == &t_list) len = P<List>(args[0])->len;
        else if (t == &t_tuple) len = P<Tuple>(args[0])->len;
        else if (t == &t_str) len = P<Str>(args[0])->nchars;
        else if (t == &t_dict || t == &t_set) len = P<Dict>(args[0])->used;
        if (len >= 0) {
          sp = args - 1;
          PUSH(mk_small(len));
          DISPATCH();
        }
      }
      extern V b_isinstance(int, V*, V);
      if (n == 2 && kind_of(fn) == K_NATIVE && P<Native>(fn)->fn == b_isinstance && kind_of(args[1]) == K_TYPE) {
        args[-1] = BOOL(isinstance(args[0], P<Type>(args[1])));  // as b_isinstance finds it
        sp = args;
        DISPATCH();
      }
      extern V b_abs(int, V*, V);
      extern V b_len(int, V*, V);
      if (n == 1 && kind_of(fn) == K_NATIVE && !is_small(args[0]) && !O(args[0])->type->builtin) {
        NativeFn nfn = P<Native>(fn)->fn;
        if (nfn == b_next || nfn == b_abs) {
          // next(it) of a class's iterator: its __next__ runs in this loop,
          // the StopIteration it raises reaching the caller's handler as any
          // raise does; abs(x) of a class's instance: its __abs__, whose
          // result is abs()'s
          V m = type_lookup(O(args[0])->type, NAME(nfn == b_next ? N_next : N_abs));
          if (m && kind_of(m) == K_FUNC) CALL_PYTHON(m, 1, args, args - 1);
        } else if (nfn == b_len && O(args[0])->kind == K_INSTANCE) {
          // len(o): its class's __len__, the result checked on return
          if (Frame* nf = item_frame(args[0], N_len, 1, args)) {
            nf->ret_kind = RET_LEN;
            ENTER_FRAME(nf, args - 1);
          }
        }
      }
      SAVE();
      V r = call_soft(fn, n, args);
      if (__builtin_expect(!r, 0) && S.soft_exc) {
        exc = take_soft_exc();
        reraise = false;
        goto exception_unwind;
      }
      sp = args - 1;
      PUSH(r);
      DISPATCH();
    }
    op_CALL_KW: {
      int n = int(ARG);
      V kwnames = sp[-1];
      V* args = sp - 1 - n;
      V fn = args[-1];
      V* base = args - 1;
      SAVE();
      if (kind_of(fn) == K_FUNC) CALL_PYTHON_AT(fn, n, args, kwnames, base, 0);
      if (kind_of(fn) == K_BOUND && kind_of(P<Bound>(fn)->func) == K_FUNC) {
        args[-1] = P<Bound>(fn)->self;
        CALL_PYTHON_AT(P<Bound>(fn)->func, n + 1, args - 1, kwnames, base, 0);
      }
      if (kind_of(fn) == K_TYPE) {
        if (V in = class_init(fn)) {
          V inst = instance_alloc(P<Type>(fn));
          args[-1] = inst;
          CALL_PYTHON_AT(in, n + 1, args - 1, kwnames, base, inst);
        }
      }
      V r = call_with_kwnames(fn, n, args, kwnames);
      sp = base;
      PUSH(r);
      DISPATCH();
    }
    // The one way the call instructions enter a Python function in this
    // loop but the plain call (see CALL_PYTHON_AT): a call with the
    // positional arguments alone that the function takes as they are fills
    // the frame's first slots itself; any other goes through bind_frame. A
    // generator function's call gives the generator.
    call_python: {
      Func* fo = P<Func>(call_fn_v);
      Code* cc = fo->code;
      Frame* nf;
      if (!call_kwnames && is_plain_call(cc, call_n)) {
        nf = filled_frame(fo, call_n, call_args);
      } else if (!call_kwnames && defaults_call(fo, call_n)) {
        nf = defaults_frame(fo, call_n, call_args);
      } else if (call_kwnames &&
                 (nf = kw_frame(fo, call_n - int(P<Tuple>(call_kwnames)->len), call_args, call_kwnames))) {
        // (keywords that name parameters plainly)
      } else {
        int npos = call_n - (call_kwnames ? int(P<Tuple>(call_kwnames)->len) : 0);
        nf = bind_frame(fo, npos, call_args, call_kwnames, call_kwnames ? call_args + npos : nullptr, 0);
        if ((cc->flags & CO_GEN) && !call_init) {
          V g = make_gen(nf, fo);
          sp = call_base;
          PUSH(g);
          DISPATCH();
        }
      }
      if (call_init) {
        nf->ret_kind = RET_INIT;
        nf->self_for_init = call_init;
      }
      ENTER_FRAME(nf, call_base);
    }
    op_CALL_EX: {
      V kw = (ARG & CALL_EX_KW) ? POP() : 0;
      V a = POP();
      V fn = POP();
      V* base = sp;
      SAVE();
      if ((ARG & CALL_EX_ANY_ARGS) && kind_of(a) != K_TUPLE) a = star_args(fn, a);
      if (kw && P<Dict>(kw)->used == 0) kw = 0;
      int n = int(P<Tuple>(a)->len);
      V* items = P<Tuple>(a)->items;
      V buf[8];  // a bound method's self and a few arguments: no tuple made for them
      V hold = 0;
      if (kind_of(fn) == K_BOUND && kind_of(P<Bound>(fn)->func) == K_FUNC) {
        V* with_self = buf;
        if (n + 1 > 8) {
          hold = mktuple(uint32_t(n + 1));
          with_self = P<Tuple>(hold)->items;
          items = P<Tuple>(a)->items;
        }
        with_self[0] = P<Bound>(fn)->self;
        for (int i = 0; i < n; i++) with_self[i + 1] = items[i];
        items = with_self;
        n++;
        fn = P<Bound>(fn)->func;
      }
      if (kind_of(fn) == K_FUNC) {
        Func* fo = P<Func>(fn);
        Frame* nf = bind_frame(fo, n, items, 0, nullptr, kw);
        if (fo->code->flags & CO_GEN) {
          V g = make_gen(nf, fo);
          PUSH(g);
          DISPATCH();
        }
        ENTER_FRAME(nf, base);
      }
      if (kw) kw_names_check(fn, kw);
      V r = call_fn(fn, n, items, kw);
      (void)hold;
      PUSH(r);
      DISPATCH();
    }
    op_BINARY:
    op_INPLACE: {
      V b = sp[-1], a = sp[-2];
      int op = int(ARG);
      if (is_small(a) && is_small(b)) {
        int64_t x = small_val(a), y = small_val(b), r;
        switch (op) {
          case OP_ADD: r = x + y; if (fits_small(r)) { sp--; sp[-1] = mk_small(r); DISPATCH(); } break;
          case OP_SUB: r = x - y; if (fits_small(r)) { sp--; sp[-1] = mk_small(r); DISPATCH(); } break;
          case OP_MUL:
            if (!__builtin_mul_overflow(x, y, &r) && fits_small(r)) { sp--; sp[-1] = mk_small(r); DISPATCH(); }
            break;
          case OP_FLOORDIV:
            if (y != 0) {
              r = x / y;
              if ((x % y != 0) && ((x < 0) != (y < 0))) r--;
              sp--;
              sp[-1] = mk_small(r);
              DISPATCH();
            }
            break;
          case OP_MOD:
            if (y != 0) {
              r = x % y;
              if (r != 0 && ((r < 0) != (y < 0))) r += y;
              sp--;
              sp[-1] = mk_small(r);
              DISPATCH();
            }
            break;
          case OP_AND: sp--; sp[-1] = mk_small(x & y); DISPATCH();
          case OP_OR: sp--; sp[-1] = mk_small(x | y); DISPATCH();
          case OP_XOR: sp--; sp[-1] = mk_small(x ^ y); DISPATCH();
          case OP_TRUEDIV: {
            // both exact as doubles: one division rounds right
            const int64_t exact = int64_t(1) << 53;
            if (y != 0 && x < exact && x > -exact && y < exact && y > -exact) {
              sp--;
              sp[-1] = mkfloat(double(x) / double(y));
              fresh = ip;
              DISPATCH();
            }
            break;
          }
          default: break;
        }
      } else if (!is_small(a) && !is_small(b) && O(a)->type == &t_float && O(b)->type == &t_float &&
                 op <= OP_MUL) {
        double x = P<Float>(a)->d, y = P<Float>(b)->d;
        double r = op == OP_ADD ? x + y : op == OP_SUB ? x - y : x * y;
        sp--;
        if (Float* box = reusable_float(fresh, ip, a, b)) {
          box->d = r;
          sp[-1] = VP(box);
        } else {
          sp[-1] = mkfloat(r);
        }
        fresh = ip;
        DISPATCH();
      } else if (V r = float_arith(op, a, b, reusable_float(fresh, ip, a, b))) {
        sp--;
        sp[-1] = r;
        fresh = ip;
        DISPATCH();
      } else if (op == OP_ADD && !is_small(a) && !is_small(b) && O(a)->type == &t_str && O(b)->type == &t_str) {
        // s += t (or s = s + t) storing back into the binding s came from:
        // the binding keeps a str it owns, grown in place while it can be
        V* target = nullptr;
        uint32_t next = *ip;
        if (ins_op(next) == STORE_FAST) {
          target = &locals[ins_arg(next)];
        } else if ((ins_op(next) == STORE_NAME && !f->locals) || ins_op(next) == STORE_GLOBAL) {
          if (kind_of(f->globals) == K_DICT && type_of(f->globals) == &t_dict && !(O(f->globals)->gc & (GC_STATIC | GC_WATCH)))
            target = dict_value_slot(f->globals, names[ins_arg(next)]);
        }
        if (target && untag(*target) == a) {
          SAVE();
          extern V str_concat_for_binding(V a, V b, bool owned);
          V r = str_concat_for_binding(a, b, (*target & 7) == BIND_READ);
          if (ins_op(next) != STORE_FAST) {
            target = dict_value_slot(f->globals, names[ins_arg(next)]);
            gc_wb(f->globals, r);
          }
          *target = r == a && (*target & 7) != BIND_READ ? r : r | BIND_OWNED;
          sp -= 2;
          JUMP_TO(ip + 1);
          DISPATCH();
        }
      }
      SAVE();
      if (!is_small(a) && !O(a)->type->builtin) {
        // a class's own method: run in this loop like a call, the operands
        // staying on this frame's stack until it returns
        if (Frame* nf = operator_frame(op, sp - 2, (ins & 0xff) == INPLACE)) ENTER_FRAME(nf, sp);
      }
      V r = binop_soft(op, a, b, (ins & 0xff) == INPLACE);
      SOFT_CHECK(r);
      sp--;
      sp[-1] = r;
      DISPATCH();
    }
    op_UNARY: {
      V a = sp[-1];
      if (ARG == UOP_NOT) {
        sp[-1] = BOOL(!truth(a));
        DISPATCH();
      }
      if (ARG == UOP_NEG && is_small(a) && small_val(a) != SMALL_MIN) {
        sp[-1] = mk_small(-small_val(a));
        DISPATCH();
      }
      if (ARG == UOP_NEG && float_box(a)) {
        if (fresh == ip - 1) {
          P<Float>(a)->d = -P<Float>(a)->d;
        } else {
          sp[-1] = mkfloat(-P<Float>(a)->d);
        }
        fresh = ip;
        DISPATCH();
      }
      if (!is_small(a) && !O(a)->type->builtin) {
        // a class's own method: run in this loop like a call
        if (Frame* nf = unary_frame(int(ARG), sp - 1)) ENTER_FRAME(nf, sp - 1);
      }
      sp[-1] = unop(int(ARG), a);
      DISPATCH();
    }
    op_COMPARE: {
      V b = sp[-1], a = sp[-2];
      int op = int(ARG);
      if (is_small(a) && is_small(b)) {
        int64_t x = small_val(a), y = small_val(b);
        bool r;
        switch (op) {
          case CMP_LT: r = x < y; break;
          case CMP_LE: r = x <= y; break;
          case CMP_EQ: case CMP_IS: r = x == y; break;
          case CMP_NE: case CMP_ISNOT: r = x != y; break;
          case CMP_GT: r = x > y; break;
          case CMP_GE: r = x >= y; break;
          default: goto cmp_slow;
        }
        COMPARED(r);
      }
      if (double x, y; op <= CMP_GE && as_doubles(a, b, &x, &y)) {
        bool r;
        switch (op) {
          case CMP_LT: r = x < y; break;
          case CMP_LE: r = x <= y; break;
          case CMP_EQ: r = x == y; break;
          case CMP_NE: r = x != y; break;
          case CMP_GT: r = x > y; break;
          default: r = x >= y; break;
        }
        COMPARED(r);
      }
      if (op <= CMP_GE && !is_small(a) && !O(a)->type->builtin) {
        // a class's own method: run in this loop like a call, the operands
        // staying on this frame's stack until it returns
        if (Frame* nf = compare_frame(op, sp - 2)) ENTER_FRAME(nf, sp);
      }
      if (op <= CMP_GE && !is_small(a) && !is_small(b)) {
        if ((op == CMP_EQ || op == CMP_NE) && O(a)->type == &t_str && O(b)->type == &t_str) {
          // names and constants are often the very same str
          bool e = str_same_text(P<Str>(a), P<Str>(b));
          COMPARED(e == (op == CMP_EQ));
        }
        int c = order3(a, b);
        if (c != ORD_UNKNOWN) COMPARED(order_gives(c, op));
        SAVE();
        V r = richcmp_soft(a, b, op);
        SOFT_CHECK(r);
        sp--;
        sp[-1] = r;
        DISPATCH();
      }
    cmp_slow:
      switch (op) {
        case CMP_IS: COMPARED(a == b);
        case CMP_ISNOT: COMPARED(a != b);
        case CMP_IN: case CMP_NOTIN: {
          SAVE();
          if (!is_small(b) && O(b)->kind == K_INSTANCE) {  // a class's own __contains__ runs in this loop
            V ba[2] = {b, a};
            if (Frame* nf = item_frame(b, N_contains, 2, ba)) {
              nf->ret_kind = op == CMP_IN ? RET_IN : RET_NOT_IN;
              ENTER_FRAME(nf, sp - 2);
            }
          }
          COMPARED(contains(b, a) == (op == CMP_IN));
        }
        default: break;
      }
      SAVE();
      V r = richcmp_soft(a, b, op);
      SOFT_CHECK(r);
      sp--;
      sp[-1] = r;
      DISPATCH();
    }
    op_SUBSCR: {
      V k = sp[-1], o = sp[-2];
      if (is_small(k) && !is_small(o) && (O(o)->type == &t_list || O(o)->type == &t_tuple)) {
        bool l = O(o)->type == &t_list;
        int64_t i = small_val(k), n = l ? P<List>(o)->len : P<Tuple>(o)->len;
        if (i < 0) i += n;
        if (uint64_t(i) < uint64_t(n)) {
          sp--;
          sp[-1] = l ? P<List>(o)->items[i] : P<Tuple>(o)->items[i];
          DISPATCH();
        }
      }
      SAVE();
      if (!is_small(o) && O(o)->kind == K_DICT && O(o)->type == &t_dict) {
        // a miss is often the program's control flow (try: d[k] except
        // KeyError): raised here it skips the C++ unwinder's cost
        V v = dict_lookup(o, k);
        if (!v) {
          exc = make_exc(e_KeyError, tuple_of({k}));
          reraise = false;
          goto exception_unwind;
        }
        sp--;
        sp[-1] = v;
        DISPATCH();
      }
      if (!is_small(o) && O(o)->kind == K_INSTANCE)  // a class's own __getitem__ runs in this loop
        if (Frame* nf = item_frame(o, N_getitem, 2, sp - 2)) ENTER_FRAME(nf, sp - 2);
      V r = getitem_soft(o, k);
      SOFT_CHECK(r);
      sp--;
      sp[-1] = r;
      DISPATCH();
    }
    op_STORE_SUBSCR: {
      V k = sp[-1], o = sp[-2], v = sp[-3];
      if (is_small(k) && !is_small(o) && O(o)->kind == K_LIST && O(o)->type == &t_list) {
        List* l = P<List>(o);
        int64_t i = small_val(k);
        if (i < 0) i += l->len;
        if (uint64_t(i) < l->len) {
          gc_wb_slot(o, uint32_t(i), v);
          l->items[i] = v;
          sp -= 3;
          DISPATCH();
        }
      }
      SAVE();
      if (!is_small(o) && O(o)->type == &t_dict) {
        dict_store(o, k, v);
        sp -= 3;
        DISPATCH();
      }
      if (!is_small(o) && O(o)->kind == K_INSTANCE) {  // a class's own __setitem__ runs in this loop
        V okv[3] = {o, k, v};
        if (Frame* nf = item_frame(o, N_setitem, 3, okv)) {
          nf->ret_kind = RET_DISCARD;
          ENTER_FRAME(nf, sp - 3);
        }
      }
      setitem(o, k, v);
      sp -= 3;
      DISPATCH();
    }
    op_DELETE_SUBSCR:
      SAVE();
      delitem(sp[-2], sp[-1]);
      sp -= 2;
      DISPATCH();
    op_BUILD_TUPLE: {
      int n = int(ARG);
      SAVE();
      V t = n ? mktuple(n) : ST.empty_tuple;
      for (int i = 0; i < n; i++) P<Tuple>(t)->items[i] = sp[i - n];
      sp -= n;
      PUSH(t);
      DISPATCH();
    }
    op_BUILD_LIST: {
      int n = int(ARG);
      SAVE();
      V l = mklist(n);
      for (int i = 0; i < n; i++) P<List>(l)->items[i] = sp[i - n];
      P<List>(l)->len = n;
      sp -= n;
      PUSH(l);
      DISPATCH();
    }
    op_BUILD_SET: {
      int n = int(ARG);
      SAVE();
      V s = mkset();
      for (int i = 0; i < n; i++) set_add(s, sp[i - n]);
      sp -= n;
      PUSH(s);
      DISPATCH();
    }
    op_BUILD_MAP: {
      int n = int(ARG);
      SAVE();
      V d = mkdict(n);
      for (int i = 0; i < n; i++) dict_store(d, sp[2 * (i - n)], sp[2 * (i - n) + 1]);
      sp -= 2 * n;
      PUSH(d);
      DISPATCH();
    }
    op_BUILD_SLICE: {
      if (ARG == 2 && ins_op(*ip) == SUBSCR) {
        // s[a:b] of a plain list, tuple or ASCII str with int (or absent)
        // bounds: the part taken at once, no slice object made for it
        V o = sp[-3], lo = sp[-2], hi = sp[-1];
        if (!is_small(o) && (is_small(lo) || lo == NONE()) && (is_small(hi) || hi == NONE())) {
          Type* t = O(o)->type;
          bool ascii = t == &t_str && (P<Str>(o)->flags & 1);
          if (ascii || t == &t_list || t == &t_tuple) {
            int64_t len = ascii ? P<Str>(o)->len : t == &t_list ? P<List>(o)->len : P<Tuple>(o)->len;
            int64_t a = lo == NONE() ? 0 : small_val(lo), b = hi == NONE() ? len : small_val(hi);
            if (a < 0) a = a + len < 0 ? 0 : a + len;
            else if (a > len) a = len;
            if (b < 0) b = b + len < 0 ? 0 : b + len;
            else if (b > len) b = len;
            SAVE();
            V r = slice_part(sp - 3, a, b > a ? b - a : 0);
            sp -= 2;
            sp[-1] = r;
            JUMP_TO(ip + 1);
            DISPATCH();
          }
        }
      }
      V c = ARG == 3 ? POP() : NONE();
      V b = POP();
      V a = POP();
      PUSH(mkslice(a, b, c));
      DISPATCH();
    }
    op_BUILD_STRING: {
      int n = int(ARG);
      V r = join_strs(sp - n, n);
      sp -= n;
      PUSH(r);
      DISPATCH();
    }
    op_LIST_APPEND: {
      V v = POP();
      list_push(sp[-int(ARG)], v);
      DISPATCH();
    }
    op_SET_ADD: {
      V v = POP();
      set_add(sp[-int(ARG)], v);
      DISPATCH();
    }
    op_MAP_ADD: {
      V v = POP();
      V k = POP();
      dict_store(sp[-int(ARG)], k, v);
      DISPATCH();
    }
    op_LIST_EXTEND: {
      V it = POP();
      V l = sp[-int(ARG)];
      V i = get_iter_or_0(it);
      if (!i) {
        SAVE();
        throwf(e_TypeError, "Value after * must be an iterable, not %s", type_name(it));
      }
      for (V x; (x = iter_next(i));) list_push(l, x);
      DISPATCH();
    }
    op_SET_UPDATE: {
      V it = POP();
      V s = sp[-int(ARG)];
      if (kind_of(it) == K_SET) {
        if (set_copy_table(s, it)) DISPATCH();
        set_make_room(s, P<Dict>(it)->used);
      }
      V i = get_iter(it);
      for (V x; (x = iter_next(i));) set_add(s, x);
      DISPATCH();
    }
    op_DICT_UPDATE:
    op_DICT_MERGE: {
      V src = POP();
      V d = sp[-int(ARG)];
      bool merge = (ins & 0xff) == DICT_MERGE;
      // a call's keyword mapping: what is called lies under it and the
      // positional tuple (a compiled module could put it anywhere: checked)
      V callee = merge && sp - int(ARG) - 2 >= STACK_BASE() ? sp[-int(ARG) - 2] : 0;
      SAVE();
      if (kind_of(src) == K_DICT) {
        // into an empty dict (f(**kw) alone): room made at once, and no key
        // can be there twice
        bool was_empty = P<Dict>(d)->used == 0;
        if (was_empty) dict_presize(d, P<Dict>(src)->used);
        uint32_t pos = 0;
        V k, v;
        while (dict_next(src, &pos, &k, &v)) {
          if (merge && !was_empty && dict_lookup(d, k)) merge_dup_error(callee, k);
          dict_store(d, k, v);
        }
      } else {
        V keys_fn = getattr_opt(src, intern("keys"));
        if (!keys_fn) {
          if (merge)
            throwf(e_TypeError, "%s argument after ** must be a mapping, not %s",
                   callee_str(callee).c_str(), type_name(src));
          throwf(e_TypeError, "'%s' object is not a mapping", type_name(src));
        }
        V i = get_iter(call0(keys_fn));
        for (V k; (k = iter_next(i));) {
          if (merge && dict_lookup(d, k)) merge_dup_error(callee, k);
          dict_store(d, k, getitem(src, k));
        }
      }
      DISPATCH();
    }
    op_LIST_TO_TUPLE: {
      List* l = P<List>(sp[-1]);
      V t = mktuple(l->len);
      for (uint32_t i = 0; i < l->len; i++) P<Tuple>(t)->items[i] = l->items[i];
      sp[-1] = t;
      DISPATCH();
    }
    op_UNPACK_SEQUENCE: {
      int n = int(ARG);
      V s = POP();
      uint8_t k = kind_of(s);
      if (k == K_TUPLE || k == K_LIST) {
        uint32_t len = k == K_TUPLE ? P<Tuple>(s)->len : P<List>(s)->len;
        V* items = k == K_TUPLE ? P<Tuple>(s)->items : P<List>(s)->items;
        if (int(len) != n) {
          if (int(len) < n) throwf(e_ValueError, "not enough values to unpack (expected %d, got %u)", n, len);
          throwf(e_ValueError, "too many values to unpack (expected %d)", n);
        }
        for (int i = n - 1; i >= 0; i--) PUSH(items[i]);
        DISPATCH();
      }
      SAVE();
      V it = unpack_iter(s);
      V tmp = mklist(0);
      for (V x; (x = iter_next(it));) {
        list_push(tmp, x);
        if (int(P<List>(tmp)->len) > n) throwf(e_ValueError, "too many values to unpack (expected %d)", n);
      }
      if (int(P<List>(tmp)->len) < n)
        throwf(e_ValueError, "not enough values to unpack (expected %d, got %u)", n, P<List>(tmp)->len);
      for (int i = n - 1; i >= 0; i--) PUSH(P<List>(tmp)->items[i]);
      DISPATCH();
    }
    op_UNPACK_EX: {
      int before = int(ARG & 0xff), after = int(ARG >> 8);
      V s = POP();
      SAVE();
      V it = unpack_iter(s);
      V tmp = mklist(0);
      for (V x; (x = iter_next(it));) list_push(tmp, x);
      List* l = P<List>(tmp);
      if (int(l->len) < before + after)
        throwf(e_ValueError, "not enough values to unpack (expected at least %d, got %u)",
               before + after, l->len);
      uint32_t mid = l->len - before - after;
      V m = mklist(mid);
      for (uint32_t i = 0; i < mid; i++) P<List>(m)->items[i] = l->items[before + i];
      P<List>(m)->len = mid;
      for (int i = 0; i < after; i++) PUSH(l->items[l->len - 1 - i]);
      PUSH(m);
      for (int i = before - 1; i >= 0; i--) PUSH(l->items[i]);
      DISPATCH();
    }
    op_JUMP:
      JUMP_TO(code + ARG);
      DISPATCH();
    op_JUMP_BACK:
      // poll before jumping, so that what the poll raises comes from this
      // instruction (inside the loop, and inside the try around it)
      if (__builtin_expect(--S.poll_count <= 0, 0)) {
        S.poll_count = 64;
        SAVE();
        do_poll();
      }
      // a module or class body that loops gets its caches, counted apart
      // from the poll: returns count there too, and a loop that calls a
      // function as often as it jumps back might never see the poll here.
      // Counted across frames, so that a generator expression or a short
      // loop run over and over (each run a frame of its own) gets them too.
      if (__builtin_expect(!icache, 0) && ++S.jumps_uncached >= 64) {
        S.jumps_uncached = 0;
        SAVE();
        icache = icache_new(co);
      }
      JUMP_TO(code + ARG);
      DISPATCH();
    op_POP_JUMP_IF_FALSE: {
      V v = POP();
      if (v == FALSE_()) {
        JUMP_TO(code + ARG);
      } else if (v != TRUE_()) {
        if (!is_small(v) && O(v)->kind == K_INSTANCE)
          if (Frame* nf = truth_frame(v)) ENTER_FRAME(nf, sp);
        if (!truth(v)) JUMP_TO(code + ARG);
      }
      DISPATCH();
    }
    op_POP_JUMP_IF_TRUE: {
      V v = POP();
      if (v == TRUE_()) {
        JUMP_TO(code + ARG);
      } else if (v != FALSE_()) {
        if (!is_small(v) && O(v)->kind == K_INSTANCE)
          if (Frame* nf = truth_frame(v)) ENTER_FRAME(nf, sp);
        if (truth(v)) JUMP_TO(code + ARG);
      }
      DISPATCH();
    }
    // (`a and b`, `a or b`: most often a comparison's bool, told apart
    // without a call)
    op_JUMP_IF_FALSE_OR_POP:
      if (sp[-1] == FALSE_() || (sp[-1] != TRUE_() && !truth(sp[-1]))) JUMP_TO(code + ARG);
      else sp--;
      DISPATCH();
    op_JUMP_IF_TRUE_OR_POP:
      if (sp[-1] == TRUE_() || (sp[-1] != FALSE_() && truth(sp[-1]))) JUMP_TO(code + ARG);
      else sp--;
      DISPATCH();
    op_GET_ITER:
      SAVE();
      sp[-1] = get_iter(sp[-1]);
      DISPATCH();
    op_FOR_ITER: {
      V it = sp[-1];
      if (!is_small(it) && O(it)->kind == K_ITER) {
        Iter* i = P<Iter>(it);
        if (O(it)->flags == IT_RANGE) {
          if ((i->step > 0 && i->i < i->n) || (i->step < 0 && i->i > i->n)) {
            V v = fits_small(i->i) ? mk_small(i->i) : int_from_i64(i->i);
            if (__builtin_add_overflow(i->i, i->step, &i->i)) i->i = i->n;  // past a bound near the word's end
            PUSH(v);
            DISPATCH();
          }
          goto for_iter_end;
        }
        if (O(it)->flags == IT_LIST || O(it)->flags == IT_TUPLE) {
          bool l = O(it)->flags == IT_LIST;
          int64_t n = l ? P<List>(i->seq)->len : P<Tuple>(i->seq)->len;
          if (i->i < n) {
            PUSH(l ? P<List>(i->seq)->items[i->i++] : P<Tuple>(i->seq)->items[i->i++]);
            DISPATCH();
          }
          goto for_iter_end;
        }
      }
      if (!is_small(it) && O(it)->kind == K_ITER && ins_op(*ip) == UNPACK_SEQUENCE) {
        // for a, b in zip(xs, ys) / enumerate(xs) over lists and tuples
        // with items left: the items straight onto the stack
        Iter* i = P<Iter>(it);
        uint32_t n = ins_arg(*ip);
        if (O(it)->flags == IT_ZIP && O(it)->type == &t_zip && n <= 4 && P<Tuple>(i->seq)->len == n) {
          V* its = P<Tuple>(i->seq)->items;
          uint32_t k = 0;
          while (k < n && seq_iter_left(its[k])) k++;
          if (k == n) {
            for (uint32_t j = n; j-- > 0;) PUSH(seq_iter_take(its[j]));
            JUMP_TO(ip + 1);
            DISPATCH();
          }
        } else if (O(it)->flags == IT_ENUM && O(it)->type == &t_enumerate && n == 2 && seq_iter_left(i->seq) &&
                   is_small(i->a) && small_val(i->a) < SMALL_MAX) {
          PUSH(seq_iter_take(i->seq));
          PUSH(i->a);
          i->a = mk_small(small_val(i->a) + 1);
          JUMP_TO(ip + 1);
          DISPATCH();
        }
      }
      if (!is_small(it) && O(it)->kind == K_GEN && P<Gen>(it)->state <= 1 && P<Gen>(it)->frame) {
        // a generator: run in this loop like a call, each yield coming back
        // here (as gen_resume runs it: its own exception being handled)
        Gen* g = P<Gen>(it);
        CHECK_DEPTH();
        Frame* nf = g->frame;
        V loop_exc = S.cur_exc;
        if (nf->gen_exc) S.cur_exc = nf->gen_exc;
        nf->gen_exc = loop_exc;
        if (g->state == 1) *nf->sp++ = NONE();  // what its yield gives: next() sends None
        g->state = 2;
        nf->ret_kind = RET_GEN;
        nf->base = 0;
        SWITCH_TO(nf);
        ip = code + f->pc;
        sp = f->sp ? f->sp : STACK_BASE();
        DISPATCH();
      }
      if (!is_small(it) && O(it)->kind == K_INSTANCE) {
        // a class's iterator: its __next__ runs in this loop like a call,
        // the item coming back here; a StopIteration from it ends the loop
        // (see exception_unwind)
        if (Frame* nf = next_frame(sp - 1)) ENTER_FRAME(nf, sp);
      }
      SAVE();
      if (ins_op(*ip) == UNPACK_SEQUENCE) {
        // for a, b in zip(...) / enumerate(...) / d.items(): the values
        // straight onto the stack as the unpacking leaves them, no tuple made
        int n = int(ins_arg(*ip));
        int got = iter_next_unpacked(it, n, sp);
        if (got > 0) {
          std::reverse(sp, sp + n);
          sp += n;
          JUMP_TO(ip + 1);
          DISPATCH();
        }
        if (got == 0) goto for_iter_end;
      }
      if (V v = iter_next(it)) {
        PUSH(v);
        DISPATCH();
      }
    for_iter_end:
      sp--;
      JUMP_TO(code + ARG);
      DISPATCH();
    }
    op_RETURN_VALUE: {
      V v = POP();
      if (__builtin_expect(--S.poll_count <= 0, 0)) {
        S.poll_count = 64;
        SAVE();
        do_poll();
      }
      if (f == entry) {
        f->sp = sp;
        f->pc = uint32_t(ip - code);
        frame_release(f);
        return v;
      }
      Frame* caller = f->back;
      uint8_t rk = f->ret_kind;
      if (rk == RET_INIT) {
        if (v != NONE()) {
          throwf(e_TypeError, "__init__() should return None, not '%s'", type_name(v));
        }
        v = f->self_for_init;
      } else if (rk == RET_GEN) {
        gen_ended(f, caller);
      }
      frame_release(f);
      f = caller;
      S.frame = f;
      S.depth--;
      depth_here--;
      LOAD_REGS();
      ip = code + f->pc;
      sp = f->sp;
      if (__builtin_expect(rk > RET_INIT, 0)) {
        if (rk == RET_DISCARD) DISPATCH();
        if (rk == RET_FOR_NEXT) {
          PUSH(v);
          DISPATCH();
        }
        if (rk == RET_IN || rk == RET_NOT_IN) {
          PUSH(BOOL(truth(v) == (rk == RET_IN)));
          DISPATCH();
        }
        if (rk == RET_LEN) {
          PUSH(int_from_i64(len_result(v)));
          DISPATCH();
        }
        if (rk >= RET_TRUTH) {
          // the conditional jump that ran __bool__ or __len__: taken or not by its result
          bool yes;
          if (rk == RET_TRUTH_LEN) {
            yes = len_result(v) != 0;
          } else {
            if (kind_of(v) != K_BOOL) bool_result_error(v);
            yes = v == TRUE_();
          }
          if (yes == (ins_op(ip[-1]) == POP_JUMP_IF_TRUE)) JUMP_TO(code + ins_arg(ip[-1]));
          DISPATCH();
        }
        if (rk == RET_GEN) {
          // the for loop ends: the generator off the stack, on past the loop
          sp--;
          JUMP_TO(code + ins_arg(ip[-1]));
          DISPATCH();
        }
        if (v == VP(&notimpl_obj)) v = operator_after(ip, sp - 2, rk);
        sp -= 2;
      }
      PUSH(v);
      DISPATCH();
    }
    op_YIELD_VALUE: {
      V v = POP();
      if (__builtin_expect(S.sink != nullptr, 0) && S.sink->frame == f && S.sink->take(S.sink, v)) {
        // taken by the native consumer running this generator: go on as
        // next() resumes it, the yield giving None
        PUSH(NONE());
        DISPATCH();
      }
      if (f->ret_kind == RET_GEN) {
        SAVE();
        GEN_YIELD(v);
      }
      f->pad = 1;
      SAVE();
      return v;
    }
    op_GET_YIELD_FROM_ITER: {
      V o = sp[-1];
      if (kind_of(o) != K_GEN) sp[-1] = get_iter(o);
      DISPATCH();
    }
    op_YIELD_FROM: {
      V v = POP();
      V sub = sp[-1];
      V r;
      bool done;
      SAVE();
      // a generator resumed here again and again by native code (any() of
      // one delegating to a native iterator) passes no other poll point
      if (__builtin_expect(--S.poll_count <= 0, 0)) {
        S.poll_count = 64;
        do_poll();
      }
      if (kind_of(sub) == K_GEN) {
        r = gen_send(sub, v, &done);
      } else if (v == NONE()) {
        r = iter_next(sub);
        done = !r;
        if (done) r = NONE();
      } else {
        try {
          r = call_method_n(sub, intern("send"), 1, &v);
          done = false;
        } catch (PyError& e) {
          if (!isinstance(e.exc, e_StopIteration)) throw;
          Tuple* a = P<Tuple>(P<Exc>(e.exc)->args);
          r = a->len ? a->items[0] : NONE();
          done = true;
        }
      }
      if (done) {
        sp[-1] = r;
        DISPATCH();
      }
      f->pc = uint32_t(ip - code) - 1;  // resume here with the sent value pushed
      f->sp = sp;
      if (f->ret_kind == RET_GEN) GEN_YIELD(r);
      f->pad = 1;
      return r;
    }
    op_MAKE_FUNCTION: {
      uint32_t fl = ARG;
      V cv = POP();
      Code* c = P<Code>(cv);
      V closure = (fl & 4) ? POP() : 0;
      V kwd = (fl & 2) ? POP() : 0;
      V defs = (fl & 1) ? POP() : 0;
      SAVE();
      Func* fn = alloc<Func>(K_FUNC, &t_func);
      fn->code = c;
      fn->globals = f->globals;
      fn->defaults = defs;
      fn->kwdefaults = kwd;
      fn->closure = closure;
      PUSH(VP(fn));
      DISPATCH();
    }
    op_LOAD_BUILD_CLASS:
      PUSH(build_class_fn());
      DISPATCH();
    op_RAISE: {
      int n = int(ARG);
      SAVE();
      if (n == 0) {
        if (!S.cur_exc || S.cur_exc == NONE())
          throwf(e_RuntimeError, "No active exception to reraise");
        exc = S.cur_exc;
        reraise = true;
        goto exception_unwind;
      }
      V cause = n == 2 ? POP() : 0;
      V e = POP();
      if (kind_of(e) == K_TYPE) {
        if (!issubtype(P<Type>(e), e_BaseException))
          throwf(e_TypeError, "exceptions must derive from BaseException");
        e = call_fn(e, 0, nullptr, 0);
      }
      if (!isinstance(e, e_BaseException)) throwf(e_TypeError, "exceptions must derive from BaseException");
      if (n == 2) {
        if (kind_of(cause) == K_TYPE) cause = call_fn(cause, 0, nullptr, 0);
        if (cause != NONE() && !isinstance(cause, e_BaseException))
          throwf(e_TypeError, "exception causes must derive from BaseException");
        gc_set(e, &P<Exc>(e)->cause, cause == NONE() ? 0 : cause);
        P<Exc>(e)->suppress = 1;
      }
      exc = e;
      goto exception_unwind;
    }
    op_RERAISE: {
      V e = POP();
      sp -= ARG;
      V prev = POP();
      S.cur_exc = prev;
      exc = e;
      reraise = true;
      SAVE();
      goto exception_unwind;
    }
    op_POP_EXCEPT:
      S.cur_exc = POP();
      DISPATCH();
    op_EXC_MATCH: {
      V t = sp[-1];
      V e = sp[-2];
      bool m = false;
      auto check = [](V ty) {
        if (kind_of(ty) != K_TYPE || !issubtype(P<Type>(ty), e_BaseException))
          throwf(e_TypeError, "catching classes that do not inherit from BaseException is not allowed");
      };
      if (kind_of(t) == K_TUPLE) {
        Tuple* tt = P<Tuple>(t);
        for (uint32_t i = 0; i < tt->len; i++) {
          check(tt->items[i]);
          if (issubtype(type_of(e), P<Type>(tt->items[i]))) m = true;
        }
      } else {
        check(t);
        m = issubtype(type_of(e), P<Type>(t));
      }
      sp[-1] = BOOL(m);
      DISPATCH();
    }
    op_BEFORE_WITH: {
      V mgr = sp[-1];
      SAVE();
      V enter = type_lookup(type_of(mgr), NAME(N_enter));
      V exitm = type_lookup(type_of(mgr), NAME(N_exit));
      if (!enter || !exitm)
        throwf(e_TypeError, "'%s' object does not support the context manager protocol%s", type_name(mgr),
               enter ? " (missed __exit__ method)" : "");
      V bexit = bind_method(mgr, exitm);
      sp[-1] = bexit;
      if (Frame* nf = bound_frame(enter, 1, &mgr)) ENTER_FRAME(nf, sp);  // a class's own __enter__
      V r = call_special(enter, 1, &mgr, 0);
      PUSH(r);
      DISPATCH();
    }
    op_WITH_EXIT: {
      V ex = POP();
      SAVE();
      if (kind_of(ex) == K_BOUND) {  // a class's own __exit__ runs in this loop too
        V a4[4] = {P<Bound>(ex)->self, NONE(), NONE(), NONE()};
        if (Frame* nf = bound_frame(P<Bound>(ex)->func, 4, a4)) {
          nf->ret_kind = RET_DISCARD;
          ENTER_FRAME(nf, sp);
        }
      }
      V a[3] = {NONE(), NONE(), NONE()};
      call_fn(ex, 3, a, 0);
      DISPATCH();
    }
    op_WITH_EXCEPT: {
      V e = sp[-1];
      V prev = sp[-2];
      V ex = sp[-3];
      SAVE();
      V a[3] = {VP(type_of(e)), e, NONE()};
      try {
        a[2] = getattr(e, intern("__traceback__"));
      } catch (PyError&) {
        // no room for the traceback objects: __exit__ still runs, with None
      }
      V r;
      try {
        r = call_fn(ex, 3, a, 0);
      } catch (PyError&) {
        S.cur_exc = prev;
        sp -= 3;
        throw;
      }
      sp -= 3;
      S.cur_exc = prev;
      if (truth(r)) DISPATCH();
      exc = e;
      reraise = true;
      goto exception_unwind;
    }
    op_IMPORT_NAME: {
      V fromlist = POP();
      V level = POP();
      SAVE();
      PUSH(import_name(names[ARG], fromlist, int(small_val(level)), f->globals));
      DISPATCH();
    }
    op_IMPORT_FROM:
      SAVE();
      {
        V r = import_from(sp[-1], names[ARG]);
        PUSH(r);
      }
      DISPATCH();
    op_IMPORT_STAR: {
      V m = POP();
      SAVE();
      import_star(m, f->locals ? f->locals : f->globals);
      DISPATCH();
    }
    op_FORMAT_VALUE: {
      uint32_t fl = ARG;
      V spec = (fl & 4) ? POP() : 0;
      V v = sp[-1];
      SAVE();
      switch (fl & 3) {
        case 1: v = str_of(v); break;
        case 2: v = repr_of(v); break;
        case 3: v = ascii_of(v); break;
        default: break;
      }
      if (!spec && kind_of(v) == K_STR && type_of(v) == &t_str) {
        sp[-1] = v;
        DISPATCH();
      }
      sp[-1] = format_value(v, spec ? spec : ST.empty_str);
      DISPATCH();
    }
    op_LOAD_ASSERTION_ERROR:
      PUSH(VP(e_AssertionError));
      DISPATCH();
    op_PRINT_EXPR: {
      V v = POP();
      SAVE();
      if (v != NONE()) {
        dict_store(S.builtins, intern("_"), v);
        V r = repr_of(v);
        write_out(P<Str>(r)->data, P<Str>(r)->len);
        write_out("\n", 1);
      }
      DISPATCH();
    }
    } catch (PyError& e) {
      exc = e.exc;
      reraise = false;
    } catch (std::bad_alloc&) {
      // host memory for a temporary (a huge string being built) ran out
      exc = S.memerr;
      P<Exc>(exc)->tb = 0;
      reraise = false;
    } catch (std::length_error&) {
      exc = S.memerr;
      P<Exc>(exc)->tb = 0;
      reraise = false;
    }

  exception_unwind:
    fresh = nullptr;
    // find a handler in this frame, else leave the frame
    for (;;) {
      uint32_t pc = uint32_t(ip - code) - 1;
      if (!reraise) tb_add(exc, co->filename, code_line(co, pc), co->name);
      reraise = false;
      // implicit chaining: the exception being handled becomes the context
      if (S.cur_exc && S.cur_exc != NONE() && S.cur_exc != exc && isinstance(exc, e_BaseException)) {
        Exc* ee = P<Exc>(exc);
        if (!ee->context) gc_set(exc, &ee->context, S.cur_exc);
      }
      bool found = false;
      if (co->nexct) {
        const uint32_t* t = reinterpret_cast<const uint32_t*>(P<Raw>(co->exct)->data);
        for (uint32_t i = 0; i < co->nexct; i++, t += 4) {
          if (pc >= t[0] && pc < t[1]) {
            sp = STACK_BASE() + t[3];
            PUSH(S.cur_exc ? S.cur_exc : NONE());
            PUSH(exc);
            // what the abandoned expression left above is dropped for the collector too
            memset(sp, 0, size_t(f->slots + f->nslots - sp) * sizeof(V));
            S.cur_exc = exc;
            ip = code + t[2];
            found = true;
            break;
          }
        }
      }
      if (found) break;
      if (f == entry) {
        f->sp = nullptr;
        frame_release(f);
        throw PyError{exc};
      }
      Frame* caller = f->back;
      uint8_t rk = f->ret_kind;
      if (rk == RET_GEN) {
        gen_ended(f, caller);
        if (isinstance(exc, e_StopIteration)) exc = gen_stop_error(exc);
      }
      frame_release(f);
      f = caller;
      S.frame = f;
      S.depth--;
      depth_here--;
      LOAD_REGS();
      ip = code + f->pc;
      sp = f->sp;
      if (rk == RET_FOR_NEXT && isinstance(exc, e_StopIteration)) {
        // the end of the for loop that ran the iterator's __next__: the
        // iterator off the stack, on past the loop
        exc = 0;
        sp--;
        JUMP_TO(code + ins_arg(ip[-1]));
        break;
      }
    }
    (void)depth_here;
    continue;
  }
}

}  // namespace pykit

namespace pykit {
// Debug listing of a code object (PYKIT_DIS=1 in the environment of pykit).
void dis_code(V cv) {
  static const char* names[] = {
#define PK_OP_NAME(n, arg) #n,
      PK_OPCODES(PK_OP_NAME)
#undef PK_OP_NAME
  };
  Code* c = P<Code>(cv);
  fprintf(stderr, "code %s (args %d, locals %d, cells %d, free %d, stack %d)\n", sv(c->qualname).c_str(),
          c->argcount, c->nlocals, c->ncells, c->nfree, c->stacksize);
  const uint32_t* code = reinterpret_cast<const uint32_t*>(c->code->data);
  for (uint32_t i = 0; i < c->ncode; i++)
    fprintf(stderr, "  %4u %4d %-22s %d\n", i, code_line(c, i), names[code[i] & 0xff], int32_t(code[i]) >> 8);
  if (c->nexct) {
    const uint32_t* t = reinterpret_cast<const uint32_t*>(P<Raw>(c->exct)->data);
    for (uint32_t i = 0; i < c->nexct; i++)
      fprintf(stderr, "  exc [%u, %u) -> %u depth %u\n", t[i * 4], t[i * 4 + 1], t[i * 4 + 2], t[i * 4 + 3]);
  }
  Tuple* k = P<Tuple>(c->consts);
  for (uint32_t i = 0; i < k->len; i++)
    if (kind_of(k->items[i]) == K_CODE) dis_code(k->items[i]);
}
}  // namespace pykit
