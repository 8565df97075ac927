// Internal declarations of the Python kit: object layouts, heap, VM.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "python/kit/kit.h"
#include "python/kit/mod_socket.h"
#include "python/kit/utf8.h"

namespace pykit {

using V = Value;
struct Type;

// Object layouts, one per kind. The kind also tells the collector how to trace.
enum Kind : uint8_t {
  K_FREE = 0, K_RAW, K_RAWVALS, K_NONE, K_BOOL, K_BIGINT, K_FLOAT, K_STR, K_BYTES,
  K_BYTEARRAY, K_MEMVIEW, K_LIST, K_TUPLE, K_DICT, K_SET, K_RANGE, K_SLICE, K_FUNC,
  K_NATIVE, K_BOUND, K_CODE, K_CELL, K_TYPE, K_INSTANCE, K_EXC, K_GEN, K_FRAME,
  K_PROPERTY, K_STATICM, K_CLASSM, K_SUPER, K_MODULE, K_ITER, K_NOTIMPL, K_ELLIPSIS,
  K_DICTVIEW, K_DEQUE, K_COUNT
};

struct Obj {
  uint32_t gc;     // size in 8-byte units | flags (collector)
  uint8_t kind;
  uint8_t flags;   // per kind
  uint16_t aux;    // per kind
  Type* type;
};

// GC_WATCH: a store into this dict (a class's namespace) changes what
// attribute look-ups find, so it drops what the caches remember.
// GC_OLD: the object survived a collection (the collector's mark bitmap says
// the same; this copy is what the write barrier reads). GC_REM: it is in the
// remembered set, to be traced again at the next young collection.
enum : uint32_t {
  GC_OLD = 0x80000000u, GC_FINAL = 0x40000000u, GC_STATIC = 0x20000000u,
  GC_WATCH = 0x10000000u, GC_REM = 0x08000000u, GC_SIZE = 0x07ffffffu
};

// ---- tagging --------------------------------------------------------------
static const int64_t SMALL_MAX = (int64_t(1) << 61) - 1;
static const int64_t SMALL_MIN = -(int64_t(1) << 61);
inline bool is_small(V v) { return v & 1; }
inline int64_t small_val(V v) { return int64_t(v) >> 1; }
inline V mk_small(int64_t i) { return V((uint64_t(i) << 1) | 1); }
inline bool fits_small(int64_t i) { return i >= SMALL_MIN && i <= SMALL_MAX; }
template <class T> inline T* P(V v) { return reinterpret_cast<T*>(v); }
inline V VP(const void* p) { return reinterpret_cast<V>(p); }
inline Obj* O(V v) { return reinterpret_cast<Obj*>(v); }
inline uint8_t kind_of(V v) { return is_small(v) ? uint8_t(K_BIGINT) : O(v)->kind; }

// ---- bindings that own their str ---------------------------------------------
// `s += t` (and `s = s + t`) on a local or a module-level name grows the str
// in place while nothing else can see it, so a loop of appends takes linear
// time. The binding (a frame slot or a dict entry) says so in the low bits
// of the pointer it holds: OWNED when it has the only reference, READ once
// that reference has been read a single time (by the statement itself).
// Every read goes through read_owned(), which moves OWNED to READ and READ
// to a plain pointer, so a str that anything else may hold is never grown
// in place. The collector sees through the bits.
enum : uint64_t { BIND_OWNED = 2, BIND_READ = 4 };
inline bool is_bound_tag(V v) { return (0x54u >> (v & 7)) & 1; }  // low bits 2, 4 or 6
inline V untag(V v) { return v & ~V(7); }
inline V read_owned(V* slot) {
  V v = *slot;
  V p = untag(v);
  *slot = (v & BIND_OWNED) ? (p | BIND_READ) : p;
  return p;
}
// A binding's value, read: plain values pass through untouched.
inline V read_binding(V* slot) {
  V v = *slot;
  return __builtin_expect(is_bound_tag(v), 0) ? read_owned(slot) : v;
}

// ---- layouts -------------------------------------------------------------
struct Raw : Obj { uint8_t data[]; };  // K_RAW bytes; K_RAWVALS an array of V
struct Big : Obj { int32_t n; uint64_t d[]; };  // |n| limbs, sign of n; little-endian
struct Float : Obj { double d; };
struct Str : Obj {  // also bytes; flags: 1 ascii, 2 interned
  uint32_t len;     // bytes
  uint32_t nchars;
  uint64_t hash;    // 0 = not computed yet
  char data[];      // NUL terminated
};
// aux: 0, or an array's typecode (its items' format)
struct ByteArray : Obj { V dict; uint32_t len, cap; Raw* buf; };
struct MemView : Obj { V base; uint8_t* raw; uint32_t off, len; uint8_t ro, released; };
// The items' format of a buffer: a view's or an array's, 'B' for bytes and
// bytearray, 0 for what is not a buffer.
char buffer_format(V v);
[[noreturn]] void memview_released();
struct List : Obj { V dict; uint32_t len, cap; V* items; };  // items: data of a K_RAWVALS
struct Tuple : Obj { uint32_t len; uint32_t pad; V items[]; };
struct DictEntry { V hash; V key; V val; };  // key 0 = deleted
struct Dict : Obj {  // dict and set/frozenset (aux 1 = frozenset)
  uint32_t used;   // live entries
  uint32_t nent;   // entries taken, live or deleted (key 0), in insertion order
  uint32_t cap;    // room for entries
  uint32_t mask;   // index slots - 1; 0: a small table, searched in order
  DictEntry* ent;  // cap entries, then the index (int32 slots): the data of a
                   // K_RAW, or, for a small dict made with its size known,
                   // right after the Dict in its own block
};
// Obj::flags of a dict: module globals that the caches know to lack the
// names of builtins they read; a new key in it moves State::new_names.
enum : uint8_t { DICT_NAMES_WATCHED = 1 };
// An instance of a dict or set subclass keeps its __dict__ after the Dict.
inline V* dict_sub_dict_slot(V v) { return reinterpret_cast<V*>(reinterpret_cast<uint8_t*>(O(v)) + sizeof(Dict)); }
// The block of a table's entries, or null when they have none of their own.
inline Raw* dict_ent_block(const Dict* d) {
  const uint8_t* e = reinterpret_cast<const uint8_t*>(d->ent);
  if (!e || e == reinterpret_cast<const uint8_t*>(d) + sizeof(Dict)) return nullptr;
  return reinterpret_cast<Raw*>(const_cast<uint8_t*>(e) - sizeof(Obj));
}
struct Range : Obj { int64_t start, stop, step; };
struct Slice : Obj { V start, stop, step; };
struct Code;
// A function's name, qualified name and doc come from its code and its
// __module__ from its globals; a program that sets one of them keeps it in
// the function's __dict__, which getattr looks at first.
struct Func : Obj {
  V dict;
  Code* code;
  V globals, defaults, kwdefaults, closure;
};
V func_qualname(V f);
struct Native : Obj {
  NativeFn fn;
  const char* cname;
  int16_t min, max;  // max -1 = any
  uint8_t kwok;
  uint8_t self_type; // a built-in type's method: its type's number (native_self_type), else 0
  union {
    V module;        // a module's function: that module (0: builtins)
    Type* owner;     // a built-in type's __new__ (flags 2): the type it makes (static);
                     // its class method (flags 4): that type
  };
};
// Native flags: 1 binds as a method, 2 a built-in type's __new__, 4 its class
// method. NATIVE_SPECIAL: a special method that a module's Python class has
// written in C++ for speed; the generic operations call it as they would a
// Python one. Any other native they find on a class is a built-in base's
// own, whose work the operation does itself on the object's layout.
enum : uint8_t { NATIVE_SPECIAL = 8 };
inline bool own_special(V m) {
  return m && (kind_of(m) != K_NATIVE || (reinterpret_cast<Obj*>(m)->flags & NATIVE_SPECIAL));
}
// The built-in type whose method a native is (its first argument must be
// one), or null; numbered so that every native stays as small as it was.
Type* native_self_type(const Native* n);
std::string native_shown_name(Native* n);  // as python3's call errors name it: list.append, math.sqrt
struct Bound : Obj { V self, func; };
struct Cell : Obj { V v; };
struct Type : Obj {
  V dict;
  V name;
  V bases;    // tuple
  V mro;      // tuple
  Type* base; // solid base for layout
  uint8_t layout;   // Kind of instances
  uint8_t builtin;  // built-in type
  uint8_t has_getattr, has_setattr, has_del, has_getattribute;
  uint8_t attrs;    // attributes an instance takes (its __init__'s stores, or the most one had so far; up to INLINE_MAX): room for a new one's
  uint8_t slotted;  // its instances take only the attributes the __slots__ along its MRO name
  uint32_t flags_epoch;  // Statics::flags_epoch when has_getattr and the others were worked out
  // The names its instances keep in their own inline values (see Instance),
  // in the order they were first stored: 0 or a raw block of interned strs
  // (room for 4, 8, then INLINE_MAX), nikeys of them taken. Names are only
  // ever added, so the name at an index never changes while the class lives.
  uint8_t nikeys;
  V ikeys;
  V module;
};
// An instance keeps its attributes in one of two ways. While it has no
// __dict__ (dict 0), its first `aux` attributes are the first `aux` names
// of its class's ikeys, their values in vals (room for `flags` of them,
// fixed when it was made): a look-up the caches know is one load. Anything
// that needs the attributes as a dict (__dict__, vars(), a deletion, a
// name out of that order, a change of class) moves them into a real
// __dict__ first (instance_materialize), and the instance stays so.
struct Instance : Obj { V dict; V vals[]; };
static const uint32_t INLINE_MAX = 16;
struct Exc : Obj { V dict; V args; V tb; V cause; V context; uint8_t suppress; };
struct Frame;
struct Gen : Obj { Frame* frame; V name; uint8_t state; V yf; };  // state 0 new,1 susp,2 running,3 done
struct Property : Obj { V fget, fset, fdel, doc; };
struct WrapM : Obj { V f; };  // staticmethod / classmethod
struct Super : Obj { Type* type; V self; };
struct Module : Obj { V dict; V name; };
struct Iter : Obj {  // flags: iterator sort
  V seq; V a; V b; int64_t i, n, step;
};
struct DictView : Obj { V d; };  // aux 0 keys 1 values 2 items
// A deque (collections): its items are a ring in buf, cap (a power of two)
// slots of which len are taken from head on; the free slots hold 0. flags 1:
// it has a maxlen. state moves at every change of length or order, which
// its iterators check.
struct Deque : Obj {
  V dict;  // a subclass's instance's __dict__
  Raw* buf;
  uint32_t head, len, cap, pad;
  int64_t maxlen;
  uint64_t state;
};
// A deque that never held an item has no buf yet: its slots are none.
inline V* deque_slots(Deque* d) { return d->buf ? reinterpret_cast<V*>(d->buf->data) : nullptr; }
// Item i (below len) of a deque.
inline V deque_at(Deque* d, uint32_t i) { return deque_slots(d)[(d->head + i) & (d->cap - 1)]; }

struct Code : Obj {
  V name, qualname, filename, consts, names, varnames, lines, exct;
  Raw* code;      // uint32 instructions
  uint32_t ncode;
  uint16_t argcount, posonly, kwonly, nlocals, ncells, nfree, stacksize, firstline;
  uint16_t flags;
  uint16_t nexct;
  V cellnames;    // tuple; first ncells are cells, then free names
  V cell2arg;     // 0 or raw int16 per cell: arg index or -1
  V icache;       // 0 or raw AttrCache per name: what its attribute instructions found
};

// What an attribute instruction found for one name, kept for its next run
// while the object's type is the same and no class has changed since
// (Statics::type_epoch). Holds no reference: a type or method it names lives
// as long as the type it was found on, and a new type (which may sit where a
// dead one was) moves the epoch. The epoch is the process's and never goes
// back, so an entry left in a static code object (a ROM module's, which
// outlives the interpreter that ran it) by an interpreter gone never passes
// for a type of a later one that happens to sit at the same address.
struct AttrCache {
  Type* t;
  V val;           // method: the function found on the type; attribute: 0
  uint64_t epoch;
  uint32_t ix;     // attribute: the entry of the instance's __dict__ it was in;
                   // method: 1 when the instance's __dict__ may shadow it
  uint32_t pad;
};
enum { CO_VARARGS = 1, CO_VARKW = 2, CO_GEN = 4, CO_CLASS = 8, CO_MODULE = 16, CO_NEWLOCALS = 32,
       CO_LAMBDA = 64, CO_HASDOC = 128 };

struct Frame : Obj {
  Frame* back;
  Code* code;
  V globals, builtins, locals;  // locals: dict for class/module bodies, else 0
  V* sp;
  uint32_t pc;
  uint32_t nslots;   // locals + cells + stack
  uint8_t base;      // entry frame of a vm_run
  uint8_t is_gen;
  uint8_t ret_kind;  // RET_*: what the caller gets for the frame's result
  uint8_t pad;
  union {
    V self_for_init;
    V gen_exc;       // a suspended generator's frame: the exception its handler was handling
  };
  V slots[];         // locals, cells, then value stack
};

// What a frame's return gives its caller: the result; self_for_init (a
// class's __init__ run by the loop); nothing (a property's setter); the end
// of a for loop (a generator the loop runs for it: its yields go back to the
// loop's frame, and while it runs its gen_exc holds the exception the loop's
// frame was handling); or, for a class's operator or comparison method run
// by the loop, the result in place of both operands, which stay on the
// caller's stack until then, and a NotImplemented goes on with the rest of
// the protocol (binop_after, compare_after_first); for a class's __next__
// run for a for loop, the item, or the end of the loop for a StopIteration
// it raises; for a class's __contains__ (`x in o`, `x not in o`), its
// result's truth, and for its __len__ (len(o)), the length it gives,
// checked as len() checks it.
enum : uint8_t { RET_VALUE, RET_INIT, RET_DISCARD, RET_GEN, RET_AFTER_IOP, RET_AFTER_LEFT, RET_AFTER_CMP, RET_FOR_NEXT,
                 RET_IN, RET_NOT_IN, RET_LEN, RET_TRUTH, RET_TRUTH_LEN };

// ---- statics ---------------------------------------------------------------
extern Obj none_obj, true_obj, false_obj, notimpl_obj, ellipsis_obj;
inline V NONE() { return VP(&none_obj); }
inline V TRUE_() { return VP(&true_obj); }
inline V FALSE_() { return VP(&false_obj); }
inline V BOOL(bool b) { return b ? TRUE_() : FALSE_(); }

// Built-in types.
extern Type t_object, t_type, t_int, t_bool, t_float, t_str, t_bytes, t_bytearray, t_memview,
    t_list, t_tuple, t_dict, t_set, t_frozenset, t_range, t_slice, t_func, t_native, t_bound,
    t_code, t_cell, t_none, t_gen, t_frame, t_property, t_staticm, t_classm, t_super, t_module,
    t_iter, t_notimpl, t_ellipsis, t_dict_keys, t_dict_values, t_dict_items, t_raw, t_traceback;
// Iterator-ish built-in callables that are types in Python.
extern Type t_enumerate, t_zip, t_map, t_filter, t_reversed, t_union;
// The classes of the built-in containers' iterators (t_iter is that of an
// iterator over a class's __getitem__), by what they go over.
enum { ITC_LIST, ITC_TUPLE, ITC_STR, ITC_STR_ASCII, ITC_BYTES, ITC_BYTEARRAY, ITC_MEMORY, ITC_RANGE, ITC_DICT_KEY,
       ITC_DICT_VALUE, ITC_DICT_ITEM, ITC_SET, ITC_CALLABLE, ITC_COUNT };
extern Type t_iter_classes[ITC_COUNT];

inline Type* type_of(V v) { return is_small(v) ? &t_int : O(v)->type; }

// Exception types.
#define PK_EXC_LIST(X)                                                         \
  X(BaseException, 0) X(Exception, BaseException) X(KeyboardInterrupt, BaseException) \
  X(SystemExit, BaseException) X(GeneratorExit, BaseException)                 \
  X(StopIteration, Exception) X(ArithmeticError, Exception)                    \
  X(ZeroDivisionError, ArithmeticError) X(OverflowError, ArithmeticError)      \
  X(LookupError, Exception) X(KeyError, LookupError) X(IndexError, LookupError) \
  X(AttributeError, Exception) X(NameError, Exception) X(UnboundLocalError, NameError) \
  X(ImportError, Exception) X(OSError, Exception) X(EOFError, Exception)       \
  X(ValueError, Exception) X(UnicodeError, ValueError) X(TypeError, Exception) \
  X(UnicodeDecodeError, UnicodeError) X(UnicodeEncodeError, UnicodeError)       \
  X(MemoryError, Exception) X(RuntimeError, Exception)                         \
  X(RecursionError, RuntimeError) X(NotImplementedError, RuntimeError)         \
  X(AssertionError, Exception) X(SyntaxError, Exception)                       \
  X(IndentationError, SyntaxError) X(StopAsyncIteration, Exception)           \
  X(TabError, IndentationError)                                                \
  X(ModuleNotFoundError, ImportError)
#define PK_DECL_EXC(n, b) extern Type* e_##n;
PK_EXC_LIST(PK_DECL_EXC)
#undef PK_DECL_EXC

// ---- interpreter state ------------------------------------------------------
// Everything the kit changes while it runs lives in one State, which init()
// puts back to its start values (hooks, registered modules and the /rom
// source are the embedder's configuration and stay).
// Interned names the runtime looks up often.
enum {
  N_init, N_new, N_call, N_getattr, N_getattribute, N_setattr, N_delattr, N_get, N_set,
  N_delete, N_repr, N_str, N_hash, N_eq, N_ne, N_lt, N_le, N_gt, N_ge, N_len, N_iter,
  N_next, N_getitem, N_setitem, N_delitem, N_contains, N_bool, N_enter, N_exit, N_del,
  N_name, N_qualname, N_module, N_dict, N_class, N_doc, N_main, N_builtins, N_index,
  N_format, N_int, N_float, N_neg, N_pos, N_invert, N_abs, N_reversed, N_self, N_args,
  N_init_subclass, N_set_name, N_missing, N_file, N_round, N_trunc, N_bases, N_mro,
  N_COUNT
};

// A free block of the heap: the header of an object (its size in gc), then
// the next block of its free list.
struct FreeBlock {
  uint32_t gc;
  uint8_t kind;
  uint8_t flags;
  uint16_t aux;
  FreeBlock* next;
};
struct Frame;

// The collector's heap (heap.cpp).
struct HeapState {
  static const int NSMALL = 64;     // exact free lists for 2..63 units
  static const int NLARGE = 32;     // bins by floor(log2(units)) for 64 units and more
  static const int NROOTS = 256;
  static const int MARKSTACK = 4096;
  // finalisers one collection queues (the rest wait for the next): room for
  // the objects with __del__ a loop drops between two collections, which
  // otherwise pile up faster than they are finalised
  static const int MAXFIN = 1024;
  uint8_t* area = nullptr;          // object area start
  uint8_t* area_end = nullptr;
  uint8_t* bump = nullptr;          // start of the untouched middle: small blocks grow up to it
  uint8_t* top = nullptr;           // end of the untouched middle: large blocks grow down from the end
  uint64_t* startbits = nullptr;    // one bit per unit: an object starts here
  uint64_t* markbits = nullptr;     // one bit per unit: object start marked live
  size_t bitmap_words = 0;
  size_t clean_lo = 0, clean_hi = 0; // bitmap words below clean_lo and from clean_hi on are valid
  size_t area_units = 0;
  size_t n_final = 0;               // objects that still have a finaliser to run
  FreeBlock* small_free[NSMALL] = {};
  uint64_t small_mask = 0;          // bit u: small_free[u] is not empty
  FreeBlock* large_bins[NLARGE] = {};
  uint32_t large_mask = 0;
  // With two generations the large free blocks of the top part (where large
  // arrays grow down) have bins of their own: holes for small objects are
  // not cut from them while anything else will do.
  FreeBlock* top_bins[NLARGE] = {};
  uint32_t top_mask = 0;
  // Small blocks are bump-allocated inside a "hole": a free block taken whole
  // from the free lists (or a slice of the middle).
  uint8_t* hole_p = nullptr;
  uint8_t* hole_end = nullptr;
  size_t used_bytes = 0;
  bool enabled = true;
  bool in_collect = false;
  int lock_depth = 0;               // heap_lock nesting: every allocation fails while above 0
  size_t alloc_since_gc = 0;
  uint64_t collections = 0;         // collections so far (young or full)
  // Young collections come after this much allocation (the nursery): the
  // churn of short-lived objects then stays in a small, cache-warm part of
  // the heap, and each collection costs what survived, not all that lives.
  size_t gc_threshold = 256 * 1024;
  // A full collection comes once the heap holds this much (what lived after
  // the last full one, again as much more): objects that died old go then.
  size_t full_limit = 0;
  bool full_due = false;            // the remembered set overflowed, or a full collection was asked for
  bool check = false;               // PYKIT_GCCHECK: small nursery, and every young collection checks the barriers
  bool stat = false;                // PYKIT_GCSTAT: a line per collection on stderr
  bool promote = true;              // marking now makes objects old (not: what only the C++ stack holds)
  V* roots[NROOTS] = {};
  int nroots = 0;
  Obj* markstack[MARKSTACK] = {};
  int msp = 0;
  std::vector<Obj*> mark_more;     // what the mark stack had no room for
  std::vector<V> stale_slots;       // frame slots above a saved stack pointer, marked as the C++ stack's
  V fin_pending[MAXFIN] = {};
  int nfin = 0;
  // Old objects that took a young value since the last collection (each with
  // GC_REM set), and objects marked only through the C++ stack, which stay
  // young. Host memory, bounded by the heap's size (past that: a full
  // collection).
  std::vector<Obj*> remembered;
  std::vector<Obj*> kept_young;
  size_t n_minor = 0, n_full = 0, n_marked = 0;
  // Two generations (a heap of GEN_MIN_BYTES or more: they need room to
  // spare, for the nursery and for old objects that died until a full
  // collection finds them): small objects are cut from holes only, and the
  // parts of holes used since the last collection are listed (nursery, and
  // the current hole's from range_start); young objects not in them are
  // listed one by one.
  static const size_t GEN_MIN_BYTES = size_t(8) << 20;
  bool gen = false;
  size_t nursery_bytes = 512 * 1024;
  uint64_t pool_mask = 0;           // bit u: small_free[u] is not empty (two generations)
  uint8_t* range_start = nullptr;
  std::vector<std::pair<uint8_t*, uint8_t*>> nursery;
  std::vector<Obj*> young_loose;
  std::vector<Obj*> young_final;    // young objects with a finaliser
  // Stretches the young sweeps freed (each a free block of 32 units or more,
  // on no list): the next holes, so that the young objects keep churning in
  // the same part of the heap and the rest stays whole.
  std::vector<std::pair<uint8_t*, size_t>> recent;
};

// The write barrier: an old object that is given a young value goes into the
// remembered set, so a young collection, which traces no old object, still
// finds the young value. Every store of a heap value into a heap object
// passes here, except stores into an object the storing code made itself
// and still holds (the collector remembers whatever the C++ stack points at).
void gc_remember(Obj* o);
inline bool gc_young_value(V v) {
  if (v & 1) return false;
  V p = v & ~V(7);
  return p && !(reinterpret_cast<Obj*>(p)->gc & (GC_OLD | GC_STATIC));
}
inline void gc_wb(V target, V v) {
  Obj* t = reinterpret_cast<Obj*>(target);
  if (__builtin_expect((t->gc & (GC_OLD | GC_REM)) == GC_OLD, 0) && gc_young_value(v)) gc_remember(t);
}
inline void gc_wb2(V target, V a, V b) {
  Obj* t = reinterpret_cast<Obj*>(target);
  if (__builtin_expect((t->gc & (GC_OLD | GC_REM)) == GC_OLD, 0) && (gc_young_value(a) || gc_young_value(b)))
    gc_remember(t);
}
// A list's items live in a block of their own, which is what a store into
// them remembers, from the first slot stored (a long list that only grows at
// its end is not traced whole again at every young collection).
void gc_remember_slot(Obj* block, uint32_t i);
// (The slot it is remembered from is kept in the block's header.)
inline uint32_t gc_rem_from(const Obj* b) { return b->aux | (uint32_t(b->flags) << 16); }
inline void gc_wb_slot(V list, uint32_t i, V v) {
  V* items = reinterpret_cast<List*>(list)->items;
  Obj* b = reinterpret_cast<Obj*>(reinterpret_cast<uint8_t*>(items) - sizeof(Obj));
  if (__builtin_expect(b->gc & GC_OLD, 0) && gc_young_value(v) && (!(b->gc & GC_REM) || i < gc_rem_from(b)))
    gc_remember_slot(b, i);
}
// After a store of many items at once (a copy, a sort): the whole block.
inline void gc_wb_items(V list) {
  if (V* items = reinterpret_cast<List*>(list)->items)
    if (__builtin_expect(reinterpret_cast<Obj*>(reinterpret_cast<uint8_t*>(items) - sizeof(Obj))->gc & GC_OLD, 0))
      gc_remember_slot(reinterpret_cast<Obj*>(reinterpret_cast<uint8_t*>(items) - sizeof(Obj)), 0);
}
// After items moved to lower places (a pop, a deletion, a reversal): a
// block remembered from some slot is remembered whole. (One that is not
// remembered holds no young item, wherever its items go.)
inline void gc_items_moved(V list) {
  if (V* items = reinterpret_cast<List*>(list)->items)
    if (__builtin_expect(reinterpret_cast<Obj*>(reinterpret_cast<uint8_t*>(items) - sizeof(Obj))->gc & GC_REM, 0))
      gc_remember_slot(reinterpret_cast<Obj*>(reinterpret_cast<uint8_t*>(items) - sizeof(Obj)), 0);
}
// A dict's or set's entries: a store into entry ix of an old table with
// entries of their own remembers the table from that entry on (the block of
// entries keeps where from, and its own GC_REM), so a large table that
// grows at its end or changes a few entries is not traced whole at every
// young collection. A table remembered whole (its own GC_REM) needs nothing.
void gc_remember_entry(Obj* table, uint32_t ix);
inline void gc_wb_entry(V table, uint32_t ix, V a, V b) {
  Obj* t = reinterpret_cast<Obj*>(table);
  if (__builtin_expect((t->gc & (GC_OLD | GC_REM)) == GC_OLD, 0) && (gc_young_value(a) || gc_young_value(b)))
    gc_remember_entry(t, ix);
}
// After a table's entries from `from` on moved to other places in the same
// block: one remembered from a later entry is remembered from there.
void gc_entries_moved(Obj* table, uint32_t from);
// After a table's entries went to a new block (the table's already), those
// before `same` at the places they had in the old one: the new block is
// remembered from where the old one was (or from `same`), not whole.
void gc_entries_new_block(Obj* table, Raw* old, uint32_t same);
// For a store of many values at once: remembered whatever they are.
inline void gc_wb_all(V target) {
  Obj* t = reinterpret_cast<Obj*>(target);
  if (__builtin_expect((t->gc & (GC_OLD | GC_REM)) == GC_OLD, 0)) gc_remember(t);
}
// A store into a field: the barrier, then the store.
inline void gc_set(V target, V* field, V v) {
  gc_wb(target, v);
  *field = v;
}

// Where a character of a non-ASCII str starts: `c` characters lie before
// byte `o`, which starts one (or is the end). Walks by index go from the
// nearest known place, so s[i] in a loop over i costs the step, not i.
struct StrPos {
  Str* s;
  uint32_t c, o;
};

struct MethodCacheEntry {
  Type* t;
  V name;
  V val;
  // 0 for a name the class lacks, which only a change of classes makes
  // stale (types_changed); for a value found, the State::class_values it
  // was found at, which a store of a plain value over another moves
  uint64_t values;
};

// What the loop's operator and comparison protocols found first for a pair
// of classes (binop_first_method, compare_first_method, a class's __init__
// run by the loop), kept while no class changes (Statics::type_epoch).
struct PairCacheEntry {
  Type* a;
  Type* b;
  uint64_t epoch;
  V val;
  uint16_t key;  // which question
  uint8_t done;  // binop_first_method's *done
};

// The file-system layer's mount table (mod_vfs.cpp).
struct VfsState {
  static const int MAXMOUNT = 8;
  std::string mount_path[MAXMOUNT];
  V mount_fs[MAXMOUNT] = {};        // 0 = free slot; registered with the collector
  int cur_mount = -1;               // the current directory's mount, -1 = the root of the table
  bool ready = false;              // booted: extensible modules are looked for on sys.path
};

struct GenSink;
struct StructFormat;
struct State {
  V builtins = 0;        // what the program added to builtins (dict)
  V modules = 0;         // sys.modules dict
  V main_module = 0;
  V intern = 0;          // interned strs beyond the static ones (dict: str -> str);
                         // an entry goes when nothing else holds its str
  V cur_exc = 0;         // exception being handled (sys.exc_info)
  V soft_exc = 0;        // what a built-in function raised by returning 0 (soft_raise)
  GenSink* sink = nullptr;  // the consumer of the generator iter_next_sink runs
  V memerr = 0;          // preallocated MemoryError
  V recerr = 0;          // preallocated RecursionError, for a heap full of frames
  bool in_tb_add = false;  // adding a traceback entry: a failure there is dropped
  uint64_t tb_full_at = ~uint64_t(0);  // heap.collections when a traceback last found no room to grow
  V sched_fn[8] = {}, sched_arg[8] = {};
  int sched_n = 0;
  bool kbd_pending = false;
  bool initialised = false;
  Frame* frame = nullptr;  // innermost running Python frame
  int depth = 0;
  int max_depth = 20000;   // calls (and containers compared item by item) nested deeper raise RecursionError
                          // (sys.setrecursionlimit); the heap may end them first
  int poll_count = 64;
  uint8_t* stack_top = nullptr;
  size_t stack_limit = 0;
  V (*import_hook)(const char*) = nullptr;
  V op_names[3][16] = {}; // __op__, __rop__, __iop__ by binary operator
  HeapState heap;
  MethodCacheEntry mcache[1024] = {};
  // The attribute instructions' entries (AttrCache) again, by type and name:
  // an instruction that sees objects of several types takes back what it
  // found for one of them before (see attr_second). Emptied at each
  // collection, which is when a type or name may die and another take its
  // address.
  struct AttrSecond {
    AttrCache e;
    V name;
  } attr_second[512] = {};
  // The names interned last by text (getattr(o, 'do_' + cmd) makes a new
  // str each time), by hash: emptied at each collection, which may drop them.
  V intern_recent[64] = {};
  uint64_t class_values = 1;  // moves when a class's plain value is replaced (see MethodCacheEntry)
  uint64_t new_names = 1;     // moves when a dict marked DICT_NAMES_WATCHED gains a key
  PairCacheEntry pair_cache[64] = {};
  static const int STRPOS = 8;
  StrPos strpos[STRPOS] = {};  // the collector drops the strs it frees
  int strpos_next = 0;
  static const int FRAME_CACHE = 32;
  Frame* frame_cache[FRAME_CACHE] = {};  // finished frames by slot count, for reuse
  V repr_stack[64] = {};  // containers being repr'd (cycles print as ...)
  int repr_depth = 0;
  std::string type_names[4];  // ring of recent type_name() results
  int type_name_k = 0;
  VfsState vfs;
  static const int MAXMOD = 48;
  V module_extra[MAXMOD] = {};  // what the program stored in each static module (dicts)
  static const int MAXSOCK = 8;
  const NetInterface* nic = nullptr;
  V nic_obj = 0;
  SocketRec socks[MAXSOCK];
  bool sock_used[MAXSOCK] = {};
  // random's generator (a Mersenne twister, as python3's) and gauss()'s
  // second value; an index past 624 means not seeded yet
  uint32_t random_mt[624] = {};
  uint32_t random_index = 625;
  int jumps_uncached = 0;  // backward jumps in code that had no caches yet
  bool random_has_gauss = false;
  double random_gauss_next = 0;
  // struct's formats as last read, by their text (see mod_struct.cpp)
  static const int STRUCT_FORMATS = 8;
  std::shared_ptr<StructFormat> struct_formats[STRUCT_FORMATS];
  int struct_format_next = 0;
  std::string* print_buf = nullptr;  // sys.print_exception into a file: the text so far
  // The name a NameError's traceback suggests (found where it was raised,
  // among that scope's names) and that NameError; not a root: an exception
  // made later in its place is another one, told apart by its name
  V name_hint_exc = 0;
  std::string name_hint;
};
extern State S;

// ---- objects outside the heap -------------------------------------------------
// The built-in types with their methods, the builtins namespace, the names the
// runtime uses and every built-in module are made once per process, the first
// time they are needed, in memory outside any interpreter's heap, as a machine
// keeps them in flash. They carry GC_STATIC, never refer to a heap object, and
// Python code cannot change them: every interpreter shares them, and importing
// a built-in module puts only its sys.modules entry (and whatever the program
// stores in the module) on the heap.
struct Statics {
  bool ready = false;
  int building = 0;              // above 0: every allocation is static
  V intern = 0;                  // static names (dict: str -> str)
  V builtins = 0;                // the builtins namespace
  V builtins_module = 0;
  V empty_tuple = 0, empty_str = 0;
  V strs[N_COUNT] = {};          // interned names used by the runtime
  V char_strs[128] = {};         // one-character ASCII strings
  V build_class = 0, object_new = 0, object_init = 0;
  V modules[State::MAXMOD] = {}; // built-in modules made so far, by number
  uint8_t* chunks = nullptr;     // the static area: chunks taken from the host, linked
  uint8_t* chunk = nullptr;      // where the next static object goes
  size_t chunk_left = 0;
  size_t bytes = 0;              // static bytes in all
  uint64_t type_epoch = 1;       // moves when a class is made or changed: AttrCache entries of before go stale
  uint32_t flags_epoch = 1;      // moves when a class gains or loses __getattr__, __setattr__,
                                 // __getattribute__ or __del__: its subclasses' flags go stale
  // Compiled modules of the ROM drive loaded so far, by file name and image
  // (see mpy_load_rom): the module's code, or the error it gave.
  struct RomModule {
    std::string key;
    V code;
    Type* error;
    std::string message;
  };
  std::vector<RomModule> rom_modules;
};
extern Statics ST;

inline bool is_static(V v) { return !(v & 7) && v && (O(v)->gc & GC_STATIC); }

// A class's has_getattr and the others, brought up to date: one of its bases
// may have gained or lost such a method since they were worked out. (A static
// class's bases are static too, and never change.)
void type_flags_update(Type* t);
inline void type_flags_fresh(Type* t) {
  if (__builtin_expect(t->flags_epoch != ST.flags_epoch, 0) && !t->builtin && !is_static(VP(t))) type_flags_update(t);
}

// While one lives, allocations are static (nesting is allowed).
struct StaticBuild {
  StaticBuild() { ST.building++; }
  ~StaticBuild() { ST.building--; }
  StaticBuild(const StaticBuild&) = delete;
  StaticBuild& operator=(const StaticBuild&) = delete;
};

// A store into a static object: allowed while the statics are being built
// (of values that are outside the heap too), refused with TypeError after.
void static_store_check(V target, V a, V b);
inline void check_store(V target, V a, V b = 0) {
  if (O(target)->gc & (GC_STATIC | GC_WATCH)) static_store_check(target, a, b);
}
// A class changed (or was made): what the attribute caches hold goes stale.
void types_changed();

// The builtins namespace: what the program added, then the static one.
V builtin_lookup(V name);

inline V NAME(int i) { return ST.strs[i]; }

// ---- heap (heap.cpp) --------------------------------------------------------
void heap_init(void* p, size_t n);
void* gc_alloc_slow(size_t units, uint8_t kind, Type* t);
// The common case of an allocation, inline: a small block of `units` from
// the free list of its size, else cut from the current hole, when no
// collection is due; its start bit set, its words left for the caller to
// fill. Null for the slow way.
__attribute__((always_inline)) inline uint8_t* gc_take_small(size_t units) {
  HeapState& h = S.heap;
  size_t n = units * 8;
  uint8_t* p;
  if (__builtin_expect(units >= size_t(HeapState::NSMALL) || h.alloc_since_gc > h.gc_threshold || h.lock_depth ||
                           ST.building,
                       0))
    return nullptr;
  if ((h.small_mask >> units) & 1) {
    FreeBlock* b = h.small_free[units];
    h.small_free[units] = b->next;
    if (!b->next) h.small_mask &= ~(uint64_t(1) << units);
    p = reinterpret_cast<uint8_t*>(b);
  } else if (size_t(h.hole_end - h.hole_p) >= n + 16) {
    p = h.hole_p;
    h.hole_p = p + n;
  } else {
    return nullptr;
  }
  h.alloc_since_gc += n;
  h.used_bytes += n;
  size_t u = size_t(p - h.area) / 8;
  h.startbits[u >> 6] |= uint64_t(1) << (u & 63);  // (a free block's mark bit is clear: young)
  return p;
}
inline void obj_header(void* p, size_t units, uint8_t kind, Type* t) {
  Obj* o = static_cast<Obj*>(p);
  o->gc = uint32_t(units);
  o->kind = kind;
  o->flags = 0;
  o->aux = 0;
  o->type = t;
}
// A block of `bytes`, zeroed (text, raw and int blocks past their first words
// excepted: their maker fills them); throws MemoryError.
inline void* gc_alloc(size_t bytes, uint8_t kind, Type* t) {
  // a size past any object must not round (or wrap) to a small block
  if (__builtin_expect(bytes > size_t(GC_SIZE) * 8, 0)) return gc_alloc_slow(size_t(GC_SIZE) + 1, kind, t);
  size_t units = (bytes + 7) / 8;
  if (units < 2) units = 2;
  uint8_t* p = gc_take_small(units);
  if (__builtin_expect(!p, 0)) return gc_alloc_slow(units, kind, t);
  uint64_t* w = reinterpret_cast<uint64_t*>(p);
  size_t zero = (kind == K_STR || kind == K_BYTES || kind == K_RAW || kind == K_BIGINT) && units > 4 ? 4 : units;
  // word by word for the common small sizes: as a loop the compiler made
  // it a string store, whose start-up costs more than a few plain stores
  switch (zero) {
    default: memset(w + 1, 0, (zero - 1) * 8); break;
    case 8: w[7] = 0; [[fallthrough]];
    case 7: w[6] = 0; [[fallthrough]];
    case 6: w[5] = 0; [[fallthrough]];
    case 5: w[4] = 0; [[fallthrough]];
    case 4: w[3] = 0; [[fallthrough]];
    case 3: w[2] = 0; [[fallthrough]];
    case 2: w[1] = 0; [[fallthrough]];
    case 1: case 0: break;
  }
  obj_header(p, units, kind, t);
  return p;
}
template <class T> inline T* alloc(uint8_t kind, Type* t, size_t extra = 0) {
  return static_cast<T*>(gc_alloc(sizeof(T) + extra, kind, t));
}
Raw* raw_alloc(size_t bytes, bool vals);

// ---- sizes a program asks for --------------------------------------------------
// Every size worked out from a Python value (a repeat count, a width, a
// length to read) goes through these before anything is made: a result that
// overflows, or that is more than the whole heap could hold, raises
// MemoryError at once, so no heap block and no host buffer is ever made for
// it and the arithmetic never wraps.
size_t size_limit();              // the largest object the heap could hold, in bytes
[[noreturn]] void raise_too_big();  // MemoryError, whatever the call chain
inline size_t size_room(size_t n) {
  if (__builtin_expect(n > size_limit(), 0)) raise_too_big();
  return n;
}
inline size_t size_mul(size_t a, size_t b) {
  size_t r;
  if (__builtin_mul_overflow(a, b, &r)) raise_too_big();
  return size_room(r);
}
inline size_t size_add(size_t a, size_t b) {
  size_t r;
  if (__builtin_add_overflow(a, b, &r)) raise_too_big();
  return size_room(r);
}
// A count from a program (negative taken as 0) times an item size.
inline size_t count_mul(int64_t n, size_t item) { return n <= 0 ? 0 : size_mul(size_t(n), item); }
// A zeroed K_RAW block of the static area, for as long as the process runs;
// null when the host has no memory for it.
Raw* static_raw(size_t bytes);
// Floats are the most frequent result of arithmetic, all of one size and
// filled at once: the fast path with the size known is small enough to
// inline into the loop, with no zeroing and no size switch.
inline V mkfloat(double d) {
  const size_t units = sizeof(Float) / 8;
  static_assert(sizeof(Float) % 8 == 0, "a whole number of units");
  uint8_t* p = gc_take_small(units);
  Float* f;
  if (__builtin_expect(p != nullptr, 1)) {
    obj_header(p, units, K_FLOAT, &t_float);
    f = reinterpret_cast<Float*>(p);
  } else {
    f = static_cast<Float*>(gc_alloc_slow(units, K_FLOAT, &t_float));
  }
  f->d = d;
  return VP(f);
}
void raw_shrink(Raw* r, size_t bytes);
size_t obj_bytes(const Obj* o);
// Every class on the heap (after a collection, unless the collector is off).
void heap_types(std::vector<Type*>& out);
bool in_heap(const void* p);

// ---- core helpers (obj.cpp and friends) ---------------------------------------
[[noreturn]] void throw_exc(V exc);
[[noreturn]] void throwf(Type* t, const char* fmt, ...);
// A built-in function raises through these where programs raise as control
// flow (a miss in dict.pop, list.index, int() of a bad literal, next() at the
// end): it returns their 0 and whoever called it raises the exception, the
// loop with no C++ unwinding (a C++ throw costs microseconds). Only a
// function called through call_fn or call_soft may use them.
V soft_raise(V exc);
V soft_raisef(Type* t, const char* fmt, ...);
V take_soft_exc();
// The exception of type t with a formatted message, not raised.
V exc_msgf(Type* t, const char* fmt, ...);
// The loop's own forms of binop, richcmp, getitem and getattr: what they
// raise as programs raise for control flow (a division by zero, an operator
// no operand takes, an index past the end, a missing key or attribute)
// comes back softly (0, its exception in take_soft_exc()); anything else
// is thrown as ever.
V binop_soft(int op, V a, V b, bool inplace);
V richcmp_soft(V a, V b, int op);
V getitem_soft(V o, V k);
V getattr_soft(V o, V name);
// The ZeroDivisionError of `a op b` for two built-in numbers, or 0.
V zero_division(int op, V a, V b);
// call_fn with no keywords that returns 0 when a built-in function raised
// softly, its exception then in take_soft_exc().
V call_soft(V f, int argc, V* argv);
V make_exc(Type* t, V args);
// The errno module's name of an error number ("ENOENT"), or null.
const char* errno_name(int num);
V new_exc_msg(Type* t, const char* msg);
bool isinstance(V v, Type* t);
bool issubtype(Type* a, Type* b);
const char* type_name(V v);
std::string type_name_s(Type* t);

V mkstr(const char* s, size_t n);
V mkstr(const char* s);
V mkstr(const std::string& s);
V mkbytes(const void* s, size_t n);
V intern(const char* s, size_t n);
V intern(const char* s);
V intern_str(V s);
// Interns s itself when no equal string is interned yet (s must be a str
// that nothing has seen, as a loader's fresh string is).
V intern_adopt(V s);
uint64_t str_hash_fill(V s);  // computes and keeps the hash
// A str's hash (also bytes), computed once and kept in the object.
inline uint64_t str_hash(V s) {
  uint64_t h = reinterpret_cast<Str*>(s)->hash;
  return h ? h : str_hash_fill(s);
}
inline bool is_str_kind(V v) { return !is_small(v) && reinterpret_cast<Obj*>(v)->kind == K_STR; }
inline Str* S_(V v) { return P<Str>(v); }
bool str_eq(V a, V b);
// Whether two strs (or two bytes) hold the same text: hashes known for both
// tell most unequal ones apart unread, and short ones are read in place.
inline bool str_same_text(const Str* x, const Str* y) {
  if (x == y) return true;
  if (x->len != y->len || (x->hash && y->hash && x->hash != y->hash)) return false;
  uint32_t n = x->len;
  if (n <= 16) {
    // two overlapping words cover a short text: no byte loop, no read past it
    if (n >= 8) {
      uint64_t a0, b0, a1, b1;
      memcpy(&a0, x->data, 8), memcpy(&b0, y->data, 8);
      memcpy(&a1, x->data + n - 8, 8), memcpy(&b1, y->data + n - 8, 8);
      return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (n >= 4) {
      uint32_t a0, b0, a1, b1;
      memcpy(&a0, x->data, 4), memcpy(&b0, y->data, 4);
      memcpy(&a1, x->data + n - 4, 4), memcpy(&b1, y->data + n - 4, 4);
      return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (n >= 2) {
      uint16_t a0, b0, a1, b1;
      memcpy(&a0, x->data, 2), memcpy(&b0, y->data, 2);
      memcpy(&a1, x->data + n - 2, 2), memcpy(&b1, y->data + n - 2, 2);
      return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    return n == 0 || x->data[0] == y->data[0];
  }
  return memcmp(x->data, y->data, n) == 0;
}
std::string sv(V s);  // str/bytes -> std::string
std::string encode_str(V s, V enc, V errors);  // str -> bytes of a codec python3 names
V encode_to_bytes(V s, V enc, V errors);        // the same, made as a bytes object
void codec_args(V enc, V errors, const char* who);  // refuses an encoding or errors that is no str
V str_from_utf8_count(const char* s, size_t n, uint32_t nchars);
// Text known to be ASCII (a piece of an ASCII str, digits): no scan.
V mkstr_ascii(const char* s, size_t n);
// A str of n bytes and nchars characters for the caller to fill (its
// terminating NUL is in place); ASCII when the two agree.
Str* str_alloc(size_t n, uint32_t nchars);
// A bytes object of n bytes for the caller to fill (NUL in place).
Str* bytes_alloc(size_t n);
// A bytes object nothing else has seen yet, cut to n bytes (its tail given back).
void str_truncate(Str* o, size_t n);
// A bytes object nothing else has seen yet, made the str of its UTF-8 text.
void str_retext(Str* o);
size_t utf8_offset(Str* s, int64_t ci);  // byte offset of char index
int64_t utf8_index(Str* s, size_t off);  // char index of a byte offset

V int_from_i64(int64_t i);
V int_from_u64(uint64_t u);
V int_from_double(double d);
bool int_is(V v);  // int or bool
int64_t int_as_i64(V v);  // OverflowError when too big
bool int_fits_i64(V v);
double int_as_double(V v);
double int_truediv(V a, V b);  // correctly rounded
V int_parse(const char* s, size_t n, int base);  // 0 when invalid
std::string int_to_string(V v, int base = 10);
size_t small_to_dec(int64_t x, char* buf);  // decimal text of x in buf (room for 20): its length
V int_binop(int op, V a, V b);  // 0 = not handled
V int_neg(V a);
V int_invert(V a);
int int_cmp(V a, V b);
int int_sign(V a);
uint64_t int_hash(V a);
V int_pow_mod(V a, V b, V m);
V int_divmod(V a, V b);  // (a // b, a % b) of two ints
size_t int_bit_length(V v);
V int_sub_new(Type* t, V value);  // instance of an int subclass
V* int_sub_dict_slot(V v);        // its __dict__ slot
V str_sub_new(Type* t, V plain);  // instance of a str subclass
V* str_sub_dict_slot(V v);        // also bytes subclasses
V* float_sub_dict_slot(V v);
V* attr_dict_slot(V o);  // where an object keeps its __dict__ (null: it has none); made real
V* attr_dict_slot_peek(V o);  // the same, an instance's inline values left as they are
V own_attr_lookup(V o, V* ds, V name);  // the object's own attribute: in *ds, or its inline values
void instance_materialize(V o);         // an instance's inline values into a real __dict__
int64_t inline_store(V o, V name, V v); // into the inline values: the index, or -1 when it cannot
int64_t inline_index(V o, V name);      // where an instance's inline values hold name, or -1
bool inert_value(V v);                  // a class's value no protocol looks into (no descriptor, function, class)

// While it lives, an instance of a subclass of a built-in type passes for an
// instance of that built-in type, so that a built-in method working on it
// (list.__getitem__(self, i) called from the subclass's own __getitem__)
// does the built-in operation instead of calling the subclass back. The
// collector finds an instance's __dict__ through its class, so the class and
// the __dict__ are held here, where the scan of the C++ stack sees them.
class AsBuiltin {
 public:
  explicit AsBuiltin(V o) : o_(o) {
    if (is_small(o) || O(o)->type->builtin) return;
    Type* t = O(o)->type;
    while (t && !t->builtin) t = t->base;
    if (!t) return;
    V* slot = attr_dict_slot(o);
    held_ = slot ? *slot : 0;
    saved_ = O(o)->type;
    O(o)->type = t;
  }
  ~AsBuiltin() {
    if (saved_) {
      O(o_)->type = saved_;
      // its class and __dict__ were out of the collector's sight meanwhile:
      // young, they may have been kept young while the object became old
      gc_wb_all(o_);
    }
  }
  AsBuiltin(const AsBuiltin&) = delete;
  AsBuiltin& operator=(const AsBuiltin&) = delete;

 private:
  V o_;
  Type* volatile saved_ = nullptr;
  volatile V held_ = 0;
};
double num_as_double(V v);  // int/float/bool -> double, TypeError otherwise
std::string float_repr(double d);
size_t float_repr_buf(double d, char* buf);  // the same text into buf (room for 32): its length
uint64_t float_hash(double d);

V mktuple(uint32_t n);
V tuple_of(std::initializer_list<V> items);
V mklist(uint32_t n);
void list_push(V l, V v);
void list_reserve(V l, uint32_t n);
V list_pop(V l, int64_t i);
void list_insert(V l, int64_t i, V v);
V mkdict(uint32_t cap = 0);
V mkset(bool frozen = false);
// What a set looks a key up as: a set (which has no hash) as the frozenset of its items.
V set_key(V x);
V dict_lookup(V d, V key);  // 0 when absent
V dict_lookup_str(V d, V key);  // interned/any str key
V* dict_value_slot(V d, V key);  // where a str key's value is kept, unread; 0 when absent
void dict_store(V d, V key, V v);
bool dict_remove(V d, V key, V* old = nullptr);
void dict_clear(V d);
void dict_drop_entry(V d, uint32_t i);
void dict_compact(V d);
void dict_pack(V d);
bool dict_move_to_end(V d, V key, bool last);
bool dict_next(V d, uint32_t* pos, V* key, V* val);
void set_add(V s, V key);
// Before the keys of another set (extra of them) go into s at once: makes
// the room python3's table would, so that s then iterates as python3's does.
void set_make_room(V s, uint32_t extra);
void set_shed_gone(V s);
bool set_take_table(V dst, V src);
void set_forget_finger(const Dict* d);
V set_pop_key(V s);
// Copies src's keys into the new set dst as python3 does when their tables
// have one size (taken over slot for slot); false when it did not.
bool set_copy_table(V dst, V src);
// The order keys of these (distinct) hashes added one by one to a new set
// take in its table: their numbers.
std::vector<uint32_t> set_table_order(const std::vector<uint64_t>& hashes);
// python3's tuple hash from its items' hashes, so that sets of tuples of
// numbers take its order (and hash() of a tuple reads as it does there)
struct TupleHash {
  uint64_t h = 2870177450012600261ull;
  void add(uint64_t x) {
    h += x * 14029467366897019727ull;
    h = (h << 31) | (h >> 33);
    h *= 11400714785074694791ull;
  }
  uint64_t end(uint64_t n) {
    uint64_t r = h + (n ^ (2870177450012600261ull ^ 3527539ull));
    return r == ~uint64_t(0) ? 1546275796 : r;
  }
};
bool set_has(V s, V key);
V dict_copy(V d);
uint64_t hash_of(V v);
bool eq(V a, V b);
// eq() for a search through items: the same object, and two small ints
// (equal only when the same), answered without a call.
inline bool item_eq(V y, V x) {
  if (y == x) return true;
  if (is_small(y) && is_small(x)) return false;
  return eq(y, x);
}
int compare(V a, V b, int op);  // rich compare as bool
V richcmp(V a, V b, int op);
bool truth(V v);
V repr_of(V v);
V ascii_of(V v);  // repr() with every character past ASCII escaped
V str_of(V v);
std::string repr_s(V v);
std::string str_s(V v);
int64_t len_of(V v);
int64_t len_result(V r);  // what a class's __len__ gave, checked as len() checks it
V getitem(V o, V k);
void setitem(V o, V k, V v);
void delitem(V o, V k);
bool contains(V c, V x);
V get_iter(V o);
// An iterator over o, or 0 when o cannot be iterated (__iter__ = None says so too).
V get_iter_or_0(V o);
V iter_next(V it);  // 0 when exhausted
// Iterator sorts (Iter flags) of the built-in iterables.
enum {
  IT_RANGE = 1, IT_LIST = 2, IT_TUPLE = 3, IT_STR = 4, IT_BYTES = 5, IT_DICT = 6, IT_SET = 9,
  IT_SEQ = 10, IT_CALL = 11, IT_DEQUE = 12
};
// The deque's parts the generic protocols use (deque.cpp).
V deque_getitem(V d, V k);
void deque_setitem(V d, V k, V v);
void deque_delitem(V d, V k);
V deque_iter(V d);
V deque_iter_next(Iter* it);
V deque_compare(V a, V b, int op);        // 0 unless both are deques
V deque_binop(int op, V a, V b, bool inplace);  // 0 when not a deque's operation
// iter_next with a list's iterator inline.
inline V iter_next_inline(V it) {
  if (!is_small(it) && O(it)->kind == K_ITER && O(it)->flags == IT_LIST) {
    Iter* i = P<Iter>(it);
    List* l = P<List>(i->seq);
    if (i->i < int64_t(l->len)) return l->items[i->i++];
  }
  return iter_next(it);
}
// A native consumer of an iterator (sum(), list()...) that takes a
// generator's items as the generator yields them, without the generator's
// frame being left and entered again for each: take() gets each item and
// says whether it took it. It runs no Python code, allocates nothing and
// never raises; an item it leaves comes back as from a plain next().
struct GenSink {
  bool (*take)(GenSink* sink, V item);
  Frame* frame;  // the generator's, while iter_next_sink runs it
};
// The next item of `it` that sink->take() leaves (0 at the end); a
// generator runs on while it takes them, any other iterator gives its next.
V iter_next_sink(V it, GenSink* sink);
// The next item of a built-in iterator whose items are n-tuples (zip,
// enumerate, dict items) as its n values, out[0] the first, no tuple made:
// 1, or 0 when exhausted; -1 when it is another iterator (iter_next then).
int iter_next_unpacked(V it, int n, V* out);
V binop(int op, V a, V b, bool inplace = false);
// The loop runs a class's own operator method itself (as a call, not a
// nested loop): binop_first_method gives the method `a op b` calls first
// when it is the left operand's, 0 when anything else goes first;
// binop_after goes on from there when it gave NotImplemented.
enum { BINOP_AFTER_IOP = 1, BINOP_AFTER_LEFT = 2 };
V binop_first_method(int op, V a, V b, bool inplace, int* done);
V binop_after(int op, V a, V b, bool inplace, int done);
V unop(int op, V a);
int64_t index_of(V v);  // __index__
// A byte value (__index__): anything outside 0-255, however large, is
// "<what> must be in range(0, 256)".
int byte_of(V v, const char* what = "byte");
V format_value(V v, V spec);
V str_percent(V fmt, V args);
V str_format(V fmt, int argc, V* argv, V kw);
V bytes_percent(V fmt, V args);
void slice_indices(V sl, int64_t len, int64_t* start, int64_t* stop, int64_t* step,
                   int64_t* count);
V mkslice(V a, V b, V c);

// attribute access
V getattr(V o, V name);          // raises AttributeError
V getattr_opt(V o, V name);      // 0 when missing (only AttributeError swallowed)
void setattr(V o, V name, V v);
void generic_setattr(V o, V name, V v);  // without the class's __setattr__
void note_attrs(Type* t, V d);           // a store into an instance's __dict__ d was made
void delattr(V o, V name);
V type_lookup(Type* t, V name);  // along the MRO, 0 when missing
V type_lookup_special(V o, int n);
V bind_method(V self, V fn);
V call_fn(V f, int argc, V* argv, V kw);
V call0(V f);
V call1(V f, V a);
V call2(V f, V a, V b);
V call_method_n(V o, V name, int argc, V* argv);  // getattr + call
// A special method m found on the type of argv[0], called for it.
V call_special(V m, int argc, V* argv, V kw);
V scall1(V m, V self);
V scall2(V m, V self, V a);
V mknative(const char* name, NativeFn fn, int mn, int mx, bool kw = false);
V mkbound(V self, V f);
V type_new_class(V name, V bases, V ns, V kw);
V type_call(Type* t, int argc, V* argv, V kw);
V instance_alloc(Type* t);
V module_new_v(V name);
// A module attribute store (v 0: delete). A static module keeps what the
// program stores in it in a dict of the interpreter's own, looked at first.
void module_store(V m, V name, V v);
// The module's names as one dict: its own dict, or for a static module a
// fresh dict of the static names and what the program stored.
V module_namespace(V m);

// VM (vm.cpp)
V vm_call_function(Func* f, int argc, V* argv, V kwnames, V* kwvals, V kwdict);
V run_code(Code* c, V globals, V locals);
V gen_send(V gen, V val, bool* done);
V gen_throw(V gen, V exc, bool* done);
void gen_close(V gen);
void check_stack_slow();
// RecursionError when native recursion has used up the C++ stack the port
// allows. The common case is one comparison (a stack growing down, well
// within its limit); anything else looks again the slow way.
inline void check_stack() {
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (__builtin_expect(reinterpret_cast<uintptr_t>(S.stack_top) - here > S.stack_limit, 0)) check_stack_slow();
}
void tb_add(V exc, V filename, int line, V fname);
int code_line(Code* c, uint32_t pc);
// The next unsigned varint of a code's line table (7 bits a byte, low first),
// p moved past it; never past e, and a run longer than 64 bits ends there.
inline uint64_t line_varint(const uint8_t*& p, const uint8_t* e) {
  uint64_t v = 0;
  int sh = 0;
  while (p < e && sh < 64) {
    uint8_t b = *p++;
    v |= uint64_t(b & 0x7f) << sh;
    sh += 7;
    if (!(b & 0x80)) break;
  }
  return v;
}
// Appends v as such a varint: the line tables and the compiled format are
// written with it.
inline void put_varint(std::string& out, uint64_t v) {
  do {
    uint8_t b = v & 0x7f;
    v >>= 7;
    if (v) b |= 0x80;
    out += char(b);
  } while (v);
}
void do_poll();

// compiler (compile.cpp): returns a Code object. mode 0 file, 1 single, 2 eval
V compile_source(const char* src, size_t n, const char* filename, int mode);

// builtins (builtins.cpp)
void types_init();
V builtin_print(int argc, V* argv, V kw);
// The candidate nearest a mistyped name, as python3 suggests it ("" when none is near).
std::string nearest_name(const std::string& name, const std::vector<std::string>& candidates);
[[noreturn]] void throw_name_error(V name);
V kw_get(V kw, const char* name);
void kw_check(V kw, std::initializer_list<const char*> names, const char* fn, int given = 0, bool counted = true);

// binary operators
enum BinOp {
  OP_ADD, OP_SUB, OP_MUL, OP_TRUEDIV, OP_FLOORDIV, OP_MOD, OP_POW, OP_LSHIFT, OP_RSHIFT,
  OP_AND, OP_OR, OP_XOR, OP_MATMUL, OP_COUNT
};
enum UnOp { UOP_NEG, UOP_POS, UOP_INVERT, UOP_NOT };
enum CmpOp { CMP_LT, CMP_LE, CMP_EQ, CMP_NE, CMP_GT, CMP_GE, CMP_IN, CMP_NOTIN, CMP_IS,
             CMP_ISNOT };

// The order of two values that built-in types decide alone, with no call
// out: exact ints, bools, floats and strs, and tuples and lists (of a type
// of their own each) of such, nested a few deep. ORD_NAN: unordered (a NaN
// decides: every ordering and == are false, != is true); ORD_UNKNOWN: the
// general protocol must decide.
enum { ORD_LT = -1, ORD_EQ = 0, ORD_GT = 1, ORD_NAN = 2, ORD_UNKNOWN = 3 };
int order3(V a, V b, int nest = 0);
// The comparison protocol for what order3 leaves undecided.
V richcmp_general(V a, V b, int op);
// The loop runs a class's own comparison method itself: the method `a op b`
// calls first when it is a Python function of a's class (0 when anything
// else goes first), and the rest of the protocol when it gave NotImplemented.
V compare_first_method(V a, V b, int op);
V compare_after_first(V a, V b, int op);
// The pair cache's entry for a question about classes a and b (key: which
// question), and whether it holds the answer.
inline PairCacheEntry& pair_cache(Type* a, Type* b, uint16_t key, bool* hit) {
  PairCacheEntry& e = S.pair_cache[((uintptr_t(a) >> 4) ^ (uintptr_t(b) >> 6) ^ (key * 0x9e3779b1u >> 20)) & 63];
  *hit = e.a == a && e.b == b && e.key == key && e.epoch == ST.type_epoch;
  return e;
}
// Keeps an answer in it (not while the collector runs: a class may be dying).
inline void pair_cache_keep(PairCacheEntry& e, Type* a, Type* b, uint16_t key, V val, uint8_t done = 0) {
  if (!S.heap.in_collect) e = PairCacheEntry{a, b, ST.type_epoch, val, key, done};
}
// Its questions: an operator's first method (key op * 2 + inplace), a
// comparison's (PAIR_COMPARE + op), a class's __init__ the loop can run
// (PAIR_INIT, b null), whether a call of a class with no arguments is just
// a new instance (PAIR_BARE, b null).
enum : uint16_t { PAIR_COMPARE = 64, PAIR_INIT = 80, PAIR_BARE = 81 };
// Two strs by code point: their UTF-8 bytes sort in that order.
inline int str_order(const Str* x, const Str* y) {
  if (x == y) return ORD_EQ;
  uint32_t n = std::min(x->len, y->len);
  if (n <= 16) {
    // short text (most keys) is read in place
    for (uint32_t i = 0; i < n; i++)
      if (x->data[i] != y->data[i]) return uint8_t(x->data[i]) < uint8_t(y->data[i]) ? ORD_LT : ORD_GT;
  } else if (int c = memcmp(x->data, y->data, n)) {
    return c < 0 ? ORD_LT : ORD_GT;
  }
  return x->len < y->len ? int(ORD_LT) : x->len > y->len;
}
// Whether the order c gives the comparison op (CMP_LT to CMP_GE).
inline bool order_gives(int c, int op) {
  if (c == ORD_NAN) return op == CMP_NE;
  switch (op) {
    case CMP_LT: return c < 0;
    case CMP_LE: return c <= 0;
    case CMP_EQ: return c == 0;
    case CMP_NE: return c != 0;
    case CMP_GT: return c > 0;
    default: return c >= 0;
  }
}

// method tables for built-in types
struct MethodDef {
  const char* name;
  NativeFn fn;
  int16_t min, max;
  uint8_t kind;  // 0 method, 1 classmethod, 2 staticmethod, 3 property getter
  uint8_t kw;
};
void type_add_methods(Type* t, const MethodDef* defs);

// string builder into std::string
void write_out(const char* s, size_t n);

inline V ARG(int argc, V* argv, int i, V dflt) { return i < argc ? argv[i] : dflt; }

}  // namespace pykit
