// Types, attributes, calls, classes and exceptions.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <new>
#include <unordered_set>

#include "python/kit/pk.h"
#include "python/kit/opcodes.h"

namespace pykit {

State S;
Statics ST;

#define PK_STATIC_OBJ(name, k) Obj name = {GC_STATIC | 2, k, 0, 0, nullptr};
PK_STATIC_OBJ(none_obj, K_NONE)
PK_STATIC_OBJ(true_obj, K_BOOL)
PK_STATIC_OBJ(false_obj, K_BOOL)
PK_STATIC_OBJ(notimpl_obj, K_NOTIMPL)
PK_STATIC_OBJ(ellipsis_obj, K_ELLIPSIS)
// What a built-in module's name the program deleted reads in the module's
// own dict of stores: the name is gone, though the static one is still there.
PK_STATIC_OBJ(module_gone_obj, K_NONE)

Type t_object, t_type, t_int, t_bool, t_float, t_str, t_bytes, t_bytearray, t_memview, t_list,
    t_tuple, t_dict, t_set, t_frozenset, t_range, t_slice, t_func, t_native, t_bound, t_code,
    t_cell, t_none, t_gen, t_frame, t_property, t_staticm, t_classm, t_super, t_module, t_iter, t_traceback,
    t_notimpl, t_ellipsis, t_dict_keys, t_dict_values, t_dict_items, t_raw, t_enumerate, t_zip,
    t_map, t_filter, t_reversed, t_union;
Type t_iter_classes[ITC_COUNT];

#define PK_DEF_EXC(n, b) Type* e_##n;
PK_EXC_LIST(PK_DEF_EXC)
#undef PK_DEF_EXC


// ---- type names and subtyping ------------------------------------------------------
std::string type_name_s(Type* t) { return t->name ? sv(t->name) : "?"; }
const char* type_name(V v) {
  S.type_name_k = (S.type_name_k + 1) & 3;
  std::string& buf = S.type_names[S.type_name_k];
  buf = type_name_s(type_of(v));
  return buf.c_str();
}

bool issubtype(Type* a, Type* b) {
  if (a == b) return true;
  if (!a->mro) return false;
  Tuple* m = P<Tuple>(a->mro);
  for (uint32_t i = 0; i < m->len; i++)
    if (m->items[i] == VP(b)) return true;
  return false;
}

bool isinstance(V v, Type* t) { return issubtype(type_of(v), t); }

// ---- method cache and lookup ----------------------------------------------------------

void vm_gc_clear_caches();
void method_cache_clear() {
  memset(S.mcache, 0, sizeof S.mcache);
  vm_gc_clear_caches();
}

void types_changed() {
  memset(S.mcache, 0, sizeof S.mcache);
  ST.type_epoch++;
}

// The tag of a method cache entry for value r (see MethodCacheEntry): every
// value a store of a plain value may replace (inert_value) goes stale with
// class_values; a name the class lacks, a function, a class or a built-in
// descriptor does not.
static inline uint64_t values_tag(V r) {
  if (!r) return 0;
  if (!is_small(r)) {
    switch (O(r)->kind) {
      case K_FUNC: case K_NATIVE: case K_BOUND: case K_TYPE: case K_PROPERTY: case K_STATICM: case K_CLASSM:
        return 0;
      default:
        break;
    }
  }
  return S.class_values;
}

V type_lookup(Type* t, V name) {
  uint32_t h = uint32_t((uintptr_t(t) >> 4) ^ (uintptr_t(name) >> 3) ^ (uintptr_t(name) >> 13)) & 1023;
  MethodCacheEntry& e = S.mcache[h];
  if (e.t == t && e.name == name && (!e.values || e.values == S.class_values)) return e.val;
  V r = 0;
  Tuple* m = P<Tuple>(t->mro);
  if (m) {
    for (uint32_t i = 0; i < m->len; i++) {
      Type* b = P<Type>(m->items[i]);
      if (!b->dict) continue;
      V v = dict_lookup_str(b->dict, name);
      if (v) {
        r = v;
        break;
      }
    }
  } else if (t->dict) {
    r = dict_lookup_str(t->dict, name);
  }
  if (!S.heap.in_collect) {
    e.t = t;
    e.name = name;
    e.val = r;
    e.values = values_tag(r);
  }
  return r;
}

V type_lookup_special(V o, int n) { return type_lookup(type_of(o), NAME(n)); }

// ---- native functions and bound methods ---------------------------------------------------
V mknative(const char* name, NativeFn fn, int mn, int mx, bool kw) {
  Native* n = alloc<Native>(K_NATIVE, &t_native);
  n->fn = fn;
  n->cname = name;
  n->min = int16_t(mn);
  n->max = int16_t(mx);
  n->kwok = kw;
  n->self_type = 0;
  n->module = 0;
  return VP(n);
}

V mkbound(V self, V f) {
  Bound* b = alloc<Bound>(K_BOUND, &t_bound);
  b->self = self;
  b->func = f;
  return VP(b);
}

V bind_method(V self, V d) {
  switch (kind_of(d)) {
    case K_FUNC: return mkbound(self, d);
    case K_NATIVE: return (O(d)->flags & 1) ? mkbound(self, d) : d;
    case K_CLASSM: return mkbound(VP(type_of(self)), P<WrapM>(d)->f);
    case K_STATICM: return P<WrapM>(d)->f;
    default: break;
  }
  if (!is_small(d) && !O(d)->type->builtin) {
    V g = type_lookup(O(d)->type, NAME(N_get));
    if (g) {
      V a[3] = {d, self, VP(type_of(self))};
      return call_special(g, 3, a, 0);
    }
  }
  return d;
}

// A special method found on the object's type, called for it (argv[0] is
// the object): a plain function or a built-in type's method takes the
// object first; anything else is bound as an attribute would be (a
// staticmethod's function takes no object, a classmethod's takes the class,
// an object whose class has __get__ gives what that returns) and the result
// called with the rest, so an object with no __get__ is called without it.
V call_special(V m, int argc, V* argv, V kw) {
  uint8_t k = kind_of(m);
  if (__builtin_expect(k == K_FUNC || (k == K_NATIVE && (O(m)->flags & 1)), 1)) return call_fn(m, argc, argv, kw);
  return call_fn(bind_method(argv[0], m), argc - 1, argv + 1, kw);
}
V scall1(V m, V self) { return call_special(m, 1, &self, 0); }
V scall2(V m, V self, V a) {
  V x[2] = {self, a};
  return call_special(m, 2, x, 0);
}

// The types whose methods check their first argument, by number (0: none).
static Type* self_types[64];
static uint8_t n_self_types = 1;
static uint8_t self_type_number(Type* t) {
  for (uint8_t i = 1; i < n_self_types; i++)
    if (self_types[i] == t) return i;
  if (n_self_types == 64) return 0;  // more types than the table holds: no check for theirs
  self_types[n_self_types] = t;
  return n_self_types++;
}
Type* native_self_type(const Native* n) { return n->self_type ? self_types[n->self_type] : nullptr; }

// Natives of the built-in types are made with the other static objects.
V builtin_native(const MethodDef* d) { return mknative(d->name, d->fn, d->min, d->max, d->kw); }

void type_add_methods(Type* t, const MethodDef* defs) {
  for (const MethodDef* d = defs; d->name; d++) {
    V f = builtin_native(d);
    V v = f;
    if (d->kind == 0) {
      O(f)->flags = 1;
      // object's methods take anything; every other type's need one of its own
      if (t != &t_object) P<Native>(f)->self_type = self_type_number(t);
    } else if (d->kind == 1 || d->kind == 2) {
      if (!strcmp(d->name, "__new__")) {
        O(f)->flags = 2;
        P<Native>(f)->owner = t;
      } else if (d->kind == 1) {
        O(f)->flags = 4;  // the type's class method: its qualified name names the type
        P<Native>(f)->owner = t;
      }
      WrapM* w = alloc<WrapM>(d->kind == 1 ? K_CLASSM : K_STATICM, d->kind == 1 ? &t_classm : &t_staticm);
      w->f = f;
      v = VP(w);
    } else {
      Property* p = alloc<Property>(K_PROPERTY, &t_property);
      p->fget = f;
      p->fset = NONE();
      p->fdel = NONE();
      p->doc = NONE();
      v = VP(p);
    }
    dict_store(t->dict, intern(d->name), v);
  }
}

// ---- calls -------------------------------------------------------------------------
// Built-ins that python3 words its own way when given too few or too many
// arguments, by the name errors give them: a literal text, the names of their
// leading required arguments, or "=" for the "X expected N arguments" form
// although they take keywords.
namespace {
struct CountWords {
  const char* name;
  const char* text;     // the whole message, or 0
  const char* params;   // required arguments, space-separated; "=": expected form
};
const CountWords count_words[] = {
    {"type", "type() takes 1 or 3 arguments", nullptr},
    {"math.log", "math.log requires 1 to 2 arguments", nullptr},
    {"pow", nullptr, "base exp"},
    {"round", nullptr, "number"},
    {"open", nullptr, "file"},
    {"compile", nullptr, "source filename mode"},
    {"memoryview", nullptr, "object"},
    {"int.from_bytes", nullptr, "bytes"},
    {"sorted", nullptr, "="},
    {"min", nullptr, "="},
    {"max", nullptr, "="},
    {"dict.update", nullptr, "="},
};
// Methods of str and bytes that python3 words as "X() takes at most N
// arguments (M given)" although they take no keywords.
const char* const paren_words[] = {"count", "find", "index", "rfind", "rindex", "startswith", "endswith"};
// Module functions that are written in Python in python3 (their errors count
// the instance a method of Random has) or are its methods in C.
struct PyWords {
  const char* name;     // module.function
  const char* shown;    // the name its errors give
  const char* params;   // its parameters, space-separated; 0: a method in C
  int defaults;         // how many of the last have defaults
};
const PyWords py_words[] = {
    {"random.seed", "Random.seed", "self a version", 2},
    {"random.random", "Random.random", nullptr, 0},
    {"random.getrandbits", "Random.getrandbits", nullptr, 0},
    {"random.uniform", "Random.uniform", "self a b", 0},
    {"random.randint", "Random.randint", "self a b", 0},
    {"random.randrange", "Random.randrange", "self start stop step", 2},
    {"random.choice", "Random.choice", "self seq", 0},
    {"random.shuffle", "Random.shuffle", "self x", 0},
    {"json.dumps", "dumps", "obj", 0},
    {"json.loads", "loads", "s", 0},
    {"json.dump", "dump", "obj fp", 0},
    {"json.load", "load", "fp", 0},
};
std::vector<std::string> words_of(const char* s) {
  std::vector<std::string> out;
  for (const char* p = s; *p;) {
    const char* e = strchr(p, ' ');
    if (!e) e = p + strlen(p);
    out.emplace_back(p, size_t(e - p));
    p = *e ? e + 1 : e;
  }
  return out;
}
}  // namespace

// As a function written in Python words it (counting self where python3's does).
[[noreturn]] static void py_count_error(const PyWords& w, int got) {
  std::vector<std::string> ps = words_of(w.params);
  int self = ps[0] == "self" ? 1 : 0;
  int np = int(ps.size()), req = np - w.defaults;
  got += self;
  if (got > np) {
    if (w.defaults)
      throwf(e_TypeError, "%s() takes from %d to %d positional arguments but %d were given", w.shown, req, np, got);
    throwf(e_TypeError, "%s() takes %d positional argument%s but %d %s given", w.shown, np, np == 1 ? "" : "s", got,
           got == 1 ? "was" : "were");
  }
  std::string list;
  int n = req - got;
  for (int i = got; i < req; i++) {
    if (i > got) list += (i == req - 1) ? (n == 2 ? " and " : ", and ") : ", ";
    list += "'" + ps[size_t(i)] + "'";
  }
  throwf(e_TypeError, "%s() missing %d required positional argument%s: %s", w.shown, n, n == 1 ? "" : "s",
         list.c_str());
}

// Whether python3 makes the built-in method NAME of type TYPE from one of
// its type's slots (a special method other than those it writes as plain
// methods), so that it words its errors as a descriptor's.
static bool slot_wrapper_name(const char* name, const std::string& type) {
  size_t n = strlen(name);
  if (n < 5 || strncmp(name, "__", 2) || strcmp(name + n - 2, "__")) return false;
  static const char* const plain[] = {"__dir__", "__sizeof__", "__format__", "__reduce__", "__reduce_ex__",
                                      "__init_subclass__", "__subclasshook__", "__class_getitem__",
                                      "__getnewargs__", "__reversed__", "__round__", "__trunc__", "__floor__",
                                      "__ceil__", "__getstate__", "__setstate__", "__copy__", "__deepcopy__",
                                      "__enter__", "__exit__", "__length_hint__", "__instancecheck__",
                                      "__subclasscheck__", "__prepare__", "__new__"};
  for (const char* p : plain)
    if (!strcmp(name, p)) return false;
  return !(!strcmp(name, "__getitem__") && (type == "list" || type == "dict"));
}

// A built-in given too few or too many arguments, in python3's words: a
// method of a built-in type is named with its type and a module's function
// with its module; each takes the form python3 gives its kind of built-in.
[[noreturn]] static void native_argcount_error(Native* n, int argc) {
  uint8_t flags = O(VP(n))->flags;
  Type* st = native_self_type(n);
  if ((flags & 1) && argc == 0) {
    std::string tn = type_name_s(st ? st : &t_object);
    if (slot_wrapper_name(n->cname, tn))
      throwf(e_TypeError, "descriptor '%s' of '%s' object needs an argument", n->cname, tn.c_str());
    throwf(e_TypeError, "unbound method %s.%s() needs an argument", tn.c_str(), n->cname);
  }
  // methods count their instance, a type's __new__ and class methods their class
  int self = (flags & 7) ? 1 : 0;
  int mn = n->min - self, mx = n->max < 0 ? -1 : n->max - self, got = argc - self;
  bool ctor = (flags & 2) || !strcmp(n->cname, "__init__");
  std::string bare = (flags & 2) ? type_name_s(n->owner) : ctor ? type_name_s(st ? st : &t_object) : n->cname;
  std::string full = bare;
  if (!ctor && (flags & 1)) full = type_name_s(st ? st : &t_object) + "." + bare;
  if (!ctor && (flags & 4)) full = type_name_s(n->owner) + "." + bare;
  if (!(flags & 7) && n->module) full = sv(P<Module>(n->module)->name) + "." + bare;
  for (const PyWords& w : py_words)
    if (full == w.name) {
      if (w.params) py_count_error(w, got);
      full = w.shown;
    }
  const char* params = nullptr;
  for (const CountWords& w : count_words)
    if (full == w.name) {
      if (w.text) throwf(e_TypeError, "%s", w.text);
      params = w.params;
    }
  if (bare == "map" && got < 2) throwf(e_TypeError, "map() must have at least two arguments.");
  if (bare == "enumerate" && got < 1) throwf(e_TypeError, "enumerate() missing required argument 'iterable'");
  if (bare == "exec" && got < 1) throwf(e_TypeError, "exec() takes at least 1 positional argument (0 given)");
  if (bare == "super" && got > 2) throwf(e_TypeError, "super() expected at most 2 arguments, got %d", got);
  if (params && *params != '=' && got < mn) {
    std::vector<std::string> ps = words_of(params);
    if (size_t(got) < ps.size())
      throwf(e_TypeError, "%s() missing required argument '%s' (pos %d)", bare.c_str(), ps[size_t(got)].c_str(), got + 1);
  }
  bool paren = (n->kwok || params) && !(params && *params == '=');
  if (st == &t_str || st == &t_bytes || st == &t_bytearray)
    for (const char* w : paren_words) paren = paren || bare == w;
  if (full == "deque.insert" || full == "deque.index") {
    // the deque's methods that python3 still counts the old way
    int want = got < mn ? mn : mx;
    throwf(e_TypeError, "%s() takes %s %d argument%s (%d given)", bare.c_str(),
           mn == mx ? "exactly" : got < mn ? "at least" : "at most", want, want == 1 ? "" : "s", got);
  }
  if (full == "deque.rotate") bare = full;
  if (!n->kwok && !ctor && mn == mx && mn <= 1)
    throwf(e_TypeError, mn ? "%s() takes exactly one argument (%d given)" : "%s() takes no arguments (%d given)",
           full.c_str(), got);
  if (!paren) {
    int want = got < mn ? mn : mx;
    throwf(e_TypeError, "%s expected %s%d argument%s, got %d", bare.c_str(),
           mn == mx ? "" : got < mn ? "at least " : "at most ", want, want == 1 ? "" : "s", got);
  }
  if (mx == 0) throwf(e_TypeError, "%s() takes no positional arguments", bare.c_str());
  if (!n->kwok) {
    int want = got < mn ? mn : mx;
    throwf(e_TypeError, "%s() takes at %s %d argument%s (%d given)", bare.c_str(), got < mn ? "least" : "most", want,
           want == 1 ? "" : "s", got);
  }
  if (mn == mx)
    throwf(e_TypeError, "%s() takes exactly %d positional argument%s (%d given)", bare.c_str(), mn, mn == 1 ? "" : "s", got);
  if (got < mn)
    throwf(e_TypeError, "%s() takes at least %d positional argument%s (%d given)", bare.c_str(), mn, mn == 1 ? "" : "s", got);
  throwf(e_TypeError, "%s() takes at most %d argument%s (%d given)", bare.c_str(), mx, mx == 1 ? "" : "s", got);
}

// A built-in as python3's errors about its call name it: a method with its
// type, a module's function with its module.
std::string native_shown_name(Native* n) {
  uint8_t flags = O(VP(n))->flags;
  std::string name = n->cname;
  if (flags & 2) name = type_name_s(n->owner);
  else if (flags & 4) name = type_name_s(n->owner) + "." + name;  // a class method: dict.fromkeys()
  else if (n->self_type) name = type_name_s(native_self_type(n)) + "." + name;
  else if (!(flags & 7) && n->module) name = sv(P<Module>(n->module)->name) + "." + name;
  return name;
}

// A built-in that takes no keywords given some.
[[noreturn]] static void native_kw_error(Native* n) {
  throwf(e_TypeError, "%s() takes no keyword arguments", native_shown_name(n).c_str());
}

// A built-in type's __new__ called as a function makes an instance of
// that type or of one of its subclasses, nothing else.
[[noreturn]] static __attribute__((noinline, cold)) void new_args_error(Native* n, int argc, V* argv);
static __attribute__((noinline)) void new_args_check(Native* n, int argc, V* argv) {
  if (__builtin_expect(argc >= 1 && kind_of(argv[0]) == K_TYPE && issubtype(P<Type>(argv[0]), n->owner), 1)) return;
  new_args_error(n, argc, argv);
}
static void new_args_error(Native* n, int argc, V* argv) {
  std::string owner = type_name_s(n->owner);
  if (argc < 1) throwf(e_TypeError, "%s.__new__(): not enough arguments", owner.c_str());
  if (kind_of(argv[0]) != K_TYPE)
    throwf(e_TypeError, "%s.__new__(X): X is not a type object (%s)", owner.c_str(), type_name(argv[0]));
  Type* t = P<Type>(argv[0]);
  if (!issubtype(t, n->owner)) {
    std::string tn = type_name_s(t);
    throwf(e_TypeError, "%s.__new__(%s): %s is not a subtype of %s", owner.c_str(), tn.c_str(), tn.c_str(),
           owner.c_str());
  }
  __builtin_unreachable();  // new_args_check found one of the above
}

static void native_self_error(Native* n, Type* got) {
  std::string tn = type_name_s(native_self_type(n));
  std::string gn = got ? type_name_s(got) : "nothing";
  if (!strncmp(n->cname, "__", 2))
    throwf(e_TypeError, "descriptor '%s' requires a '%s' object but received a '%s'", n->cname, tn.c_str(), gn.c_str());
  throwf(e_TypeError, "descriptor '%s' for '%s' objects doesn't apply to a '%s' object", n->cname, tn.c_str(),
         gn.c_str());
}

// What a call of a built-in function checks before its body runs.
static inline void native_enter(Native* n, V f, int argc, V* argv, V kw) {
  if (__builtin_expect(O(f)->flags & 2, 0)) new_args_check(n, argc, argv);
  if (kw && !n->kwok) native_kw_error(n);
  if (argc < n->min || (n->max >= 0 && argc > n->max)) native_argcount_error(n, argc);
  if (n->self_type) {
    Type* t = self_types[n->self_type];
    // called through its type (list.append(x, 1)) with a first argument
    // of another type, whose layout the method would misread
    Type* st = argc ? type_of(argv[0]) : nullptr;
    if (st != t && (!st || !issubtype(st, t))) native_self_error(n, st);
  }
  check_stack();
}

// A call's arguments with one more in front (a bound method's self, the
// object a special method is called on, the class its __new__ makes): on the
// C stack up to a dozen, else in a tuple, which the collector finds through
// the pointer to its items while the call runs.
struct ArgsAfter {
  V buf[12];
  V* a = buf;
  V hold = 0;
  ArgsAfter(V first, int argc, const V* argv) {
    if (argc + 1 > 12) {
      hold = mktuple(uint32_t(argc + 1));
      a = P<Tuple>(hold)->items;
    }
    a[0] = first;
    for (int i = 0; i < argc; i++) a[i + 1] = argv[i];
  }
};

V call_fn(V f, int argc, V* argv, V kw) {
  if (kw && P<Dict>(kw)->used == 0) kw = 0;
  switch (kind_of(f)) {
    case K_FUNC: return vm_call_function(P<Func>(f), argc, argv, 0, nullptr, kw);
    case K_NATIVE: {
      Native* n = P<Native>(f);
      native_enter(n, f, argc, argv, kw);
      V r = n->fn(argc, argv, kw);
      if (__builtin_expect(!r, 0) && S.soft_exc) throw_exc(take_soft_exc());
      return r;
    }
    case K_BOUND: {
      Bound* b = P<Bound>(f);
      ArgsAfter args(b->self, argc, argv);
      return call_fn(b->func, argc + 1, args.a, kw);
    }
    case K_TYPE: return type_call(P<Type>(f), argc, argv, kw);
    case K_STATICM: return call_fn(P<WrapM>(f)->f, argc, argv, kw);
    case K_CLASSM: throwf(e_TypeError, "'%s' object is not callable", type_name(f));
    default: break;
  }
  V m = type_lookup(type_of(f), NAME(N_call));
  if (!m) throwf(e_TypeError, "'%s' object is not callable", type_name(f));
  ArgsAfter args(f, argc, argv);
  return call_special(m, argc + 1, args.a, kw);
}

V call_soft(V f, int argc, V* argv) {
  if (kind_of(f) == K_TYPE && argc < 12) {
    // a built-in type made by its native __new__ alone (int(s), float(s)):
    // that __new__ may raise softly too
    Type* t = P<Type>(f);
    if (t->builtin && O(f)->type == &t_type && t != &t_type && t != &t_str) {
      V nw = type_lookup(t, NAME(N_new));
      if (nw && kind_of(nw) == K_STATICM) nw = P<WrapM>(nw)->f;
      if (nw && kind_of(nw) == K_NATIVE && type_lookup(t, NAME(N_init)) == ST.object_init) {
        V a[12];
        a[0] = f;
        for (int i = 0; i < argc; i++) a[i + 1] = argv[i];
        native_enter(P<Native>(nw), nw, argc + 1, a, 0);
        return P<Native>(nw)->fn(argc + 1, a, 0);
      }
    }
  }
  if (kind_of(f) != K_NATIVE) return call_fn(f, argc, argv, 0);
  Native* n = P<Native>(f);
  native_enter(n, f, argc, argv, 0);
  return n->fn(argc, argv, 0);
}

V call_with_kwnames(V fn, int n, V* args, V kwnames) {
  Tuple* kn = P<Tuple>(kwnames);
  int nk = int(kn->len);
  int npos = n - nk;
  if (kind_of(fn) == K_FUNC) return vm_call_function(P<Func>(fn), npos, args, kwnames, args + npos, 0);
  if (kind_of(fn) == K_BOUND && kind_of(P<Bound>(fn)->func) == K_FUNC) {
    V hold = mktuple(uint32_t(n + 1));
    V* a = P<Tuple>(hold)->items;
    a[0] = P<Bound>(fn)->self;
    for (int i = 0; i < n; i++) a[i + 1] = args[i];
    return vm_call_function(P<Func>(P<Bound>(fn)->func), npos + 1, a, kwnames, a + npos + 1, 0);
  }
  V d = mkdict();
  for (int i = 0; i < nk; i++) dict_store(d, kn->items[i], args[npos + i]);
  return call_fn(fn, npos, args, d);
}

V call0(V f) { return call_fn(f, 0, nullptr, 0); }
V call1(V f, V a) { return call_fn(f, 1, &a, 0); }
V call2(V f, V a, V b) {
  V x[2] = {a, b};
  return call_fn(f, 2, x, 0);
}

V call_method_n(V o, V name, int argc, V* argv) {
  V m = type_lookup(type_of(o), name);
  if (m && (kind_of(m) == K_FUNC || (kind_of(m) == K_NATIVE && (O(m)->flags & 1)))) {
    ArgsAfter args(o, argc, argv);
    return call_fn(m, argc + 1, args.a, 0);
  }
  return call_fn(getattr(o, name), argc, argv, 0);
}

// ---- instances ------------------------------------------------------------------------
V instance_alloc(Type* t) {
  V r;
  switch (t->layout) {
    case K_EXC: {
      Exc* e = alloc<Exc>(K_EXC, t);
      e->args = ST.empty_tuple;
      r = VP(e);
      break;
    }
    case K_LIST: r = VP(alloc<List>(K_LIST, t)); break;
    case K_DICT: r = VP(alloc<Dict>(K_DICT, t, sizeof(V))); break;  // with its __dict__ slot
    case K_SET:
      r = VP(alloc<Dict>(K_SET, t, sizeof(V)));
      set_forget_finger(P<Dict>(r));
      break;
    case K_BYTEARRAY: r = VP(alloc<ByteArray>(K_BYTEARRAY, t)); break;
    case K_DEQUE: r = VP(alloc<Deque>(K_DEQUE, t)); break;
    default: {
      // room for as many inline values as its class's instances took so
      // far; none for an object the image build makes, which must stay as
      // the image keeps it
      uint32_t room = t->builtin || ST.building || is_static(VP(t)) ? 0 : t->attrs;
      Instance* in = alloc<Instance>(K_INSTANCE, t, room * sizeof(V));
      in->flags = uint8_t(room);
      r = VP(in);
      break;
    }
  }
  type_flags_fresh(t);
  if (t->has_del) set_finaliser(r);
  return r;
}

static V type_call_plain(Type* t, int argc, V* argv, V kw);

// Calling a class: its metaclass's own __call__ when it has one, else
// __new__ and __init__.
V type_call(Type* t, int argc, V* argv, V kw) {
  Type* meta = O(VP(t))->type;
  if (__builtin_expect(meta != &t_type, 0) && !meta->builtin) {
    V c = type_lookup(meta, NAME(N_call));
    if (c && kind_of(c) != K_NATIVE) {
      V hold = mktuple(uint32_t(argc + 1));
      V* a = P<Tuple>(hold)->items;
      a[0] = VP(t);
      for (int i = 0; i < argc; i++) a[i + 1] = argv[i];
      return call_special(c, argc + 1, a, kw);
    }
  }
  return type_call_plain(t, argc, argv, kw);
}

static V callable_call_m(int argc, V* argv, V kw) { return call_fn(argv[0], argc - 1, argv + 1, kw); }

// type.__call__, which a metaclass's __call__ reaches through super().
static V type_call_m(int argc, V* argv, V kw) {
  if (kind_of(argv[0]) != K_TYPE)
    throwf(e_TypeError, "descriptor '__call__' requires a 'type' object but received a '%s'", type_name(argv[0]));
  return type_call_plain(P<Type>(argv[0]), argc - 1, argv + 1, kw);
}

static V type_call_plain(Type* t, int argc, V* argv, V kw) {
  if (argc == 1 && !kw) {  // type(x) and str(x): nothing to look up
    if (t == &t_type) return VP(type_of(argv[0]));
    if (t == &t_str) return str_of(argv[0]);
  }
  V nw = type_lookup(t, NAME(N_new));
  if (!nw) throwf(e_TypeError, "cannot create '%s' instances", type_name_s(t).c_str());
  if (kind_of(nw) == K_STATICM) nw = P<WrapM>(nw)->f;
  ArgsAfter args(VP(t), argc, argv);
  V obj = call_fn(nw, argc + 1, args.a, kw);
  if (!isinstance(obj, t)) return obj;
  V in = type_lookup(type_of(obj), NAME(N_init));
  if (in && in != ST.object_init) {
    args.a[0] = obj;
    V r = call_special(in, argc + 1, args.a, kw);
    if (r != NONE()) throwf(e_TypeError, "__init__() should return None, not '%s'", type_name(r));
  }
  return obj;
}

static V object_new(int argc, V* argv, V kw) {

  Type* t = P<Type>(argv[0]);
  if (argc > 1 || kw) {
    // more than the class: refused by a class whose __new__ is its own, or
    // that has no __init__ of its own to take them
    if (type_lookup(t, NAME(N_new)) != ST.object_new)
      throwf(e_TypeError, "object.__new__() takes exactly one argument (the type to instantiate)");
    if (type_lookup(t, NAME(N_init)) == ST.object_init)
      throwf(e_TypeError, "%s() takes no arguments", type_name_s(t).c_str());
  }
  if ((t->builtin && t != &t_object) || t->layout != K_INSTANCE)
    throwf(e_TypeError, "object.__new__(%s) is not safe, use %s.__new__()", type_name_s(t).c_str(),
           type_name_s(t).c_str());
  return instance_alloc(t);
}

static V object_init(int argc, V* argv, V kw) {
  if (argc > 1 || kw) {
    Type* t = type_of(argv[0]);
    if (type_lookup(t, NAME(N_init)) != ST.object_init)
      throwf(e_TypeError, "object.__init__() takes exactly one argument (the instance to initialize)");
    if (type_lookup(t, NAME(N_new)) == ST.object_new)
      throwf(e_TypeError, "%s.__init__() takes exactly one argument (the instance to initialize)", type_name(argv[0]));
  }
  return NONE();
}

// ---- attributes ------------------------------------------------------------------------
static inline V* ikeys_of(Type* t) { return t->ikeys ? reinterpret_cast<V*>(P<Raw>(t->ikeys)->data) : nullptr; }

int64_t inline_index(V o, V name) {
  if (is_small(o) || O(o)->kind != K_INSTANCE || !O(o)->aux) return -1;
  uint32_t n = O(o)->aux;
  V* keys = ikeys_of(O(o)->type);
  for (uint32_t i = 0; i < n; i++)
    if (keys[i] == name) return i;
  if (kind_of(name) != K_STR) return -1;  // an equal str of a /rom module's (see inline_store)
  uint64_t h = str_hash(name);
  for (uint32_t i = 0; i < n; i++)
    if (str_hash(keys[i]) == h && str_eq(keys[i], name)) return i;
  return -1;
}

int64_t inline_store(V o, V name, V v) {
  Instance* in = P<Instance>(o);
  if (O(o)->kind != K_INSTANCE || in->dict || is_static(o) || !(P<Str>(name)->flags & 2)) return -1;
  Type* t = O(o)->type;
  uint32_t n = O(o)->aux;
  V* keys = ikeys_of(t);
  // by text: a /rom module's names are static strs of its own, equal to
  // the program's interned ones but not the same
  for (uint32_t i = 0; i < n; i++)
    if (str_eq(keys[i], name)) {
      gc_wb(o, v);
      in->vals[i] = v;
      return i;
    }
  // a new attribute: only the next of the class's names in order
  if (n >= O(o)->flags) return -1;
  if (n < t->nikeys) {
    if (!str_eq(keys[n], name)) return -1;
  } else {
    uint32_t nk = t->nikeys;
    if (nk >= INLINE_MAX) return -1;
    if (nk == 0 || nk == 4 || nk == 8) {  // full (or none yet): a larger block
      V r = VP(raw_alloc((nk ? nk * 2 : 4) * sizeof(V), true));
      V* nkeys = reinterpret_cast<V*>(P<Raw>(r)->data);
      for (uint32_t i = 0; i < nk; i++) nkeys[i] = keys[i];
      gc_set(VP(t), &t->ikeys, r);
      keys = nkeys;
    }
    // a method cache entry for this class took it that no instance had the
    // name of one of its attributes
    if (type_lookup(t, name)) types_changed();
    gc_wb(VP(t), name);
    keys[t->nikeys++] = name;
  }
  gc_wb(o, v);
  in->vals[n] = v;
  O(o)->aux = uint16_t(n + 1);
  if (n + 1 > t->attrs) t->attrs = uint8_t(n + 1);
  return n;
}

void instance_materialize(V o) {
  if (is_small(o) || O(o)->kind != K_INSTANCE || !O(o)->aux) return;
  Instance* in = P<Instance>(o);
  Type* t = O(o)->type;
  uint32_t n = O(o)->aux;
  V d = mkdict(n > t->attrs ? n : t->attrs);
  V* keys = ikeys_of(t);
  for (uint32_t i = 0; i < n; i++) dict_store(d, keys[i], in->vals[i]);
  gc_set(o, &in->dict, d);
  O(o)->aux = 0;
  for (uint32_t i = 0; i < n; i++) in->vals[i] = 0;
}

V own_attr_lookup(V o, V* ds, V name) {
  if (*ds) return dict_lookup_str(*ds, name);
  int64_t i = inline_index(o, name);
  return i >= 0 ? P<Instance>(o)->vals[i] : 0;
}

V* attr_dict_slot(V o) {
  V* ds = attr_dict_slot_peek(o);
  if (ds && O(o)->kind == K_INSTANCE && O(o)->aux) instance_materialize(o);
  return ds;
}

V* attr_dict_slot_peek(V o) {
  if (is_small(o)) return nullptr;
  Obj* ob = O(o);
  switch (ob->kind) {
    case K_INSTANCE: case K_EXC: case K_FUNC: case K_MODULE:
      return &P<Instance>(o)->dict;
    case K_LIST: case K_BYTEARRAY: case K_DEQUE:
      if (!ob->type->builtin) return &P<Instance>(o)->dict;
      return nullptr;
    case K_DICT: case K_SET:
      return ob->type->builtin ? nullptr : dict_sub_dict_slot(o);
    case K_TUPLE:
      if (!ob->type->builtin) return &P<Tuple>(o)->items[P<Tuple>(o)->len];
      return nullptr;
    case K_BIGINT:
      return ob->type->builtin ? nullptr : int_sub_dict_slot(o);
    case K_STR: case K_BYTES:
      return ob->type->builtin ? nullptr : str_sub_dict_slot(o);
    case K_FLOAT:
      return ob->type->builtin ? nullptr : float_sub_dict_slot(o);
    default: return nullptr;
  }
}

// A look-up that finds nothing: the error carries the name and the object,
// as python3's does (its traceback suggests a near name from them).
static V attr_exc(V o, V name) {
  std::string msg;
  if (kind_of(o) == K_MODULE)
    msg = "module '" + sv(P<Module>(o)->name) + "' has no attribute '" + sv(name) + "'";
  else if (kind_of(o) == K_TYPE)
    msg = "type object '" + type_name_s(P<Type>(o)) + "' has no attribute '" + sv(name) + "'";
  else
    msg = "'" + std::string(type_name(o)) + "' object has no attribute '" + sv(name) + "'";
  V exc = new_exc_msg(e_AttributeError, msg.c_str());
  setattr(exc, intern("name"), name);
  setattr(exc, intern("obj"), o);
  return exc;
}
[[noreturn]] static void attr_error(V o, V name) { throw_exc(attr_exc(o, name)); }
// A bound method reads what it lacks from its function, which then is what
// a miss names ('function' object has no attribute ...).
static V read_miss_owner(V o) { return kind_of(o) == K_BOUND ? P<Bound>(o)->func : o; }

static bool name_is(V name, const char* s) {
  Str* n = P<Str>(name);
  return n->len == strlen(s) && memcmp(n->data, s, n->len) == 0;
}


// An object of a built-in summary type whose attributes are in its __dict__.
static V summary_obj(Type* t, std::initializer_list<std::pair<const char*, V>> attrs) {
  Instance* o = alloc<Instance>(K_INSTANCE, t);
  V h = VP(o);
  o->dict = mkdict(uint32_t(attrs.size()));
  for (auto& a : attrs) dict_store(o->dict, intern(a.first), a.second);
  return h;
}

// An exception's traceback as python3 gives it: the entry of the frame that
// caught it first, each tb_next one call deeper, down to where it was
// raised. The exception keeps its entries innermost first (file, line,
// function name), as the runner prints them; the objects are made from
// them on each look, and a frame tells only its code's name and file.
bool kit_source(V file);  // api.cpp: the kit's own modules' frames are left out
static V exc_traceback(Exc* e) {
  V next = NONE();
  List* tb = e->tb ? P<List>(e->tb) : nullptr;
  for (uint32_t i = 0; tb && i + 2 < tb->len; i += 3) {
    V file = tb->items[i], line = tb->items[i + 1], fn = tb->items[i + 2];
    if (kit_source(file)) continue;
    V code = summary_obj(&t_code, {{"co_name", fn}, {"co_filename", file}});
    V frame = summary_obj(&t_frame, {{"f_code", code}});  // where the frame is now is not kept
    next = summary_obj(&t_traceback, {{"tb_frame", frame}, {"tb_lineno", line}, {"tb_next", next}});
    tb = P<List>(e->tb);
  }
  return next;
}

// A traceback given to an exception (None clears it) becomes its entries.
static void exc_set_traceback(Exc* e, V v) {
  if (v == NONE()) {
    e->tb = 0;
    return;
  }
  V ev = VP(e);
  if (type_of(v) != &t_traceback) throwf(e_TypeError, "__traceback__ must be a traceback or None");
  std::vector<V> chain;  // outermost first
  for (V t = v; type_of(t) == &t_traceback && chain.size() < 100000; t = getattr(t, intern("tb_next"))) chain.push_back(t);
  V l = mklist(0);
  for (size_t i = chain.size(); i-- > 0;) {
    V frame = getattr(chain[i], intern("tb_frame"));
    V code = getattr(frame, intern("f_code"));
    list_push(l, getattr(code, intern("co_filename")));
    list_push(l, getattr(chain[i], intern("tb_lineno")));
    list_push(l, getattr(code, intern("co_name")));
  }
  gc_set(ev, &e->tb, l);
}

static V special_attr(V o, V name) {
  if (name_is(name, "__class__")) return VP(type_of(o));
  if (is_small(o) || kind_of(o) == K_BOOL || kind_of(o) == K_BIGINT) {
    if (name_is(name, "real") || name_is(name, "numerator")) return kind_of(o) == K_BOOL ? mk_small(o == TRUE_()) : o;
    if (name_is(name, "imag")) return mk_small(0);
    if (name_is(name, "denominator")) return mk_small(1);
    return 0;
  }
  Obj* ob = O(o);
  switch (ob->kind) {
    case K_EXC: {
      Exc* e = P<Exc>(o);
      Tuple* a = P<Tuple>(e->args);
      if (name_is(name, "args")) return e->args;
      if (name_is(name, "__cause__")) return e->cause ? e->cause : NONE();
      if (name_is(name, "__context__")) return e->context ? e->context : NONE();
      if (name_is(name, "__suppress_context__")) return BOOL(e->suppress);
      if (name_is(name, "__traceback__")) return exc_traceback(e);
      if (issubtype(ob->type, e_OSError)) {
        // Programs written for the machine raise OSError(errno) with the
        // number alone and read e.errno, so errno is the first argument
        // whatever follows it.
        if (name_is(name, "errno")) return a->len >= 1 ? a->items[0] : NONE();
        if (name_is(name, "strerror")) return a->len >= 2 ? a->items[1] : NONE();
      }
      if ((issubtype(ob->type, e_UnicodeDecodeError) || issubtype(ob->type, e_UnicodeEncodeError)) && a->len == 5) {
        static const char* const parts[] = {"encoding", "object", "start", "end", "reason"};
        for (uint32_t i = 0; i < 5; i++)
          if (name_is(name, parts[i])) return a->items[i];
      }
      if (issubtype(ob->type, e_SyntaxError)) {
        // SyntaxError(msg, (filename, lineno, offset, text, end_lineno, end_offset))
        static const char* const where[] = {"filename", "lineno", "offset", "text", "end_lineno", "end_offset"};
        if (name_is(name, "msg")) return a->len >= 1 ? a->items[0] : NONE();
        for (uint32_t i = 0; i < 6; i++) {
          if (!name_is(name, where[i])) continue;
          if (a->len != 2 || kind_of(a->items[1]) != K_TUPLE) return NONE();
          Tuple* w = P<Tuple>(a->items[1]);
          return i < w->len ? w->items[i] : NONE();
        }
      }
      if (issubtype(ob->type, e_StopIteration) && name_is(name, "value"))
        return a->len ? a->items[0] : NONE();
      if (issubtype(ob->type, e_SystemExit) && name_is(name, "code"))
        return a->len == 0 ? NONE() : a->len == 1 ? a->items[0] : e->args;
      if (issubtype(ob->type, e_KeyboardInterrupt)) return 0;
      // what the error was about, None until it is given
      if ((issubtype(ob->type, e_OSError) && (name_is(name, "filename") || name_is(name, "filename2"))) ||
          (issubtype(ob->type, e_ImportError) && (name_is(name, "name") || name_is(name, "path"))) ||
          (issubtype(ob->type, e_NameError) && name_is(name, "name")) ||
          (issubtype(ob->type, e_AttributeError) && (name_is(name, "name") || name_is(name, "obj")))) {
        V* ds = attr_dict_slot_peek(o);
        V r = ds && *ds ? dict_lookup(*ds, name) : 0;
        return r ? r : NONE();
      }
      break;
    }
    case K_FUNC: {
      Func* f = P<Func>(o);
      if (name_is(name, "__name__")) return f->code->name;
      if (name_is(name, "__qualname__")) return f->code->qualname;
      if (name_is(name, "__module__")) {
        V m = dict_lookup_str(f->globals, NAME(N_name));
        return m ? m : NONE();
      }
      if (name_is(name, "__doc__"))
        return (f->code->flags & CO_HASDOC) ? P<Tuple>(f->code->consts)->items[0] : NONE();
      if (name_is(name, "__defaults__")) return f->defaults ? f->defaults : NONE();
      if (name_is(name, "__kwdefaults__")) return f->kwdefaults ? f->kwdefaults : NONE();
      if (name_is(name, "__code__")) return VP(f->code);
      if (name_is(name, "__globals__")) return f->globals;
      if (name_is(name, "__closure__")) return f->closure ? f->closure : NONE();
      break;
    }
    case K_NATIVE: {
      // a built-in type's method (as the class holds it, bound to nothing
      // yet), a type's __new__ (bound to its type), or a module's function
      // (bound to its module)
      Native* n = P<Native>(o);
      bool method = ob->flags & 1, maker = ob->flags & 2;
      Type* owner = method ? native_self_type(n) : (ob->flags & 6) ? n->owner : nullptr;
      if (ob->flags & 4) method = true;
      if (name_is(name, "__name__")) return mkstr(n->cname);
      if (name_is(name, "__qualname__")) return mkstr(owner ? type_name_s(owner) + "." + n->cname : n->cname);
      if (name_is(name, "__doc__")) return NONE();
      if (method) break;
      if (name_is(name, "__self__")) return maker ? VP(n->owner) : n->module ? n->module : ST.builtins_module;
      if (name_is(name, "__module__"))
        return maker ? NONE() : n->module ? P<Module>(n->module)->name : NAME(N_builtins);
      break;
    }
    case K_BOUND:
      if (name_is(name, "__self__")) return P<Bound>(o)->self;
      if (name_is(name, "__func__")) return P<Bound>(o)->func;
      // a built-in method bound to its object belongs to no module
      if (name_is(name, "__module__") && kind_of(P<Bound>(o)->func) == K_NATIVE) return NONE();
      if (name_is(name, "__name__") || name_is(name, "__qualname__") || name_is(name, "__doc__") ||
          name_is(name, "__module__"))
        return getattr(P<Bound>(o)->func, name);
      break;
    case K_MODULE:
      if (name_is(name, "__name__")) return P<Module>(o)->name;
      break;
    case K_PROPERTY: {
      Property* p = P<Property>(o);
      if (name_is(name, "fget")) return p->fget;
      if (name_is(name, "fset")) return p->fset;
      if (name_is(name, "fdel")) return p->fdel;
      if (name_is(name, "__doc__")) return p->doc;
      break;
    }
    case K_STATICM: case K_CLASSM:
      if (name_is(name, "__func__")) return P<WrapM>(o)->f;
      break;
    case K_CODE:
      if (name_is(name, "co_name")) return P<Code>(o)->name;
      if (name_is(name, "co_filename")) return P<Code>(o)->filename;
      if (name_is(name, "co_argcount")) return mk_small(P<Code>(o)->argcount);
      if (name_is(name, "co_posonlyargcount")) return mk_small(P<Code>(o)->posonly);
      if (name_is(name, "co_kwonlyargcount")) return mk_small(P<Code>(o)->kwonly);
      if (name_is(name, "co_varnames")) return P<Code>(o)->varnames;
      break;
    case K_SLICE:
      if (name_is(name, "start")) return P<Slice>(o)->start;
      if (name_is(name, "stop")) return P<Slice>(o)->stop;
      if (name_is(name, "step")) return P<Slice>(o)->step;
      break;
    case K_RANGE:
      if (name_is(name, "start")) return int_from_i64(P<Range>(o)->start);
      if (name_is(name, "stop")) return int_from_i64(P<Range>(o)->stop);
      if (name_is(name, "step")) return int_from_i64(P<Range>(o)->step);
      break;
    case K_GEN: {
      // the generator keeps its function's qualified name; the name is its last part
      Gen* g = P<Gen>(o);
      if (name_is(name, "__qualname__")) return g->name;
      if (name_is(name, "__name__")) {
        std::string q = sv(g->name);
        size_t dot = q.rfind('.');
        return dot == std::string::npos ? g->name : mkstr(q.substr(dot + 1));
      }
      if (name_is(name, "gi_running")) return BOOL(g->state == 2);
      if (name_is(name, "gi_suspended")) return BOOL(g->state == 1);
      break;
    }
    case K_BIGINT: case K_BOOL:
      if (name_is(name, "real") || name_is(name, "numerator")) return kind_of(o) == K_BOOL ? mk_small(o == TRUE_()) : o;
      if (name_is(name, "imag")) return mk_small(0);
      if (name_is(name, "denominator")) return mk_small(1);
      break;
    case K_FLOAT:
      if (name_is(name, "real")) return o;
      if (name_is(name, "imag")) return mkfloat(0);
      break;
    case K_MEMVIEW:
      if (name_is(name, "nbytes")) return mk_small(P<MemView>(o)->len);
      if (name_is(name, "readonly")) return BOOL(P<MemView>(o)->ro);
      break;
    default: break;
  }
  return 0;
}

static Type* best_base(Type* t);

// A class's qualified name ("f.<locals>.C"), as property errors name it.
static std::string type_qualname_s(Type* t) {
  V q = t->dict ? dict_lookup_str(t->dict, NAME(N_qualname)) : 0;
  return q && kind_of(q) == K_STR ? sv(q) : type_name_s(t);
}

static V type_getattr(Type* t, V name) {
  if (name_is(name, "__name__")) return t->name;
  if (name_is(name, "__qualname__")) {
    V q = t->dict ? dict_lookup_str(t->dict, name) : 0;
    return q ? q : t->name;
  }
  if (name_is(name, "__dict__")) return t->dict;
  if (name_is(name, "__bases__")) return t->bases ? t->bases : ST.empty_tuple;
  if (name_is(name, "__mro__")) return t->mro;
  if (name_is(name, "__base__")) {
    Type* b = t->builtin ? t->base : best_base(t);
    return b ? VP(b) : NONE();
  }
  if (name_is(name, "__class__")) return VP(type_of(VP(t)));
  if (name_is(name, "__module__")) {
    V m = t->dict ? dict_lookup_str(t->dict, name) : 0;
    return m ? m : (t->module ? t->module : mkstr("builtins"));
  }
  // metaclass data descriptors (properties on a metaclass)
  Type* meta = type_of(VP(t));
  V md = type_lookup(meta, name);
  if (md && meta != &t_type && kind_of(md) == K_PROPERTY) return call1(P<Property>(md)->fget, VP(t));
  V d = type_lookup(t, name);
  if (d) {
    switch (kind_of(d)) {
      case K_CLASSM: return mkbound(VP(t), P<WrapM>(d)->f);
      case K_STATICM: return P<WrapM>(d)->f;
      default: break;
    }
    if (!is_small(d) && !O(d)->type->builtin) {
      V g = type_lookup(O(d)->type, NAME(N_get));
      if (g) {
        V a[3] = {d, NONE(), VP(t)};
        return call_special(g, 3, a, 0);
      }
    }
    return d;
  }
  if (name_is(name, "__doc__")) return NONE();
  if (md) return bind_method(VP(t), md);
  return 0;
}

V super_getattr(V sup, V name);

V func_qualname(V f) {
  V d = P<Func>(f)->dict;
  V q = d ? dict_lookup_str(d, NAME(N_qualname)) : 0;
  return q ? q : P<Func>(f)->code->qualname;
}

// ---- static modules --------------------------------------------------------------------
static V* module_extra(V m) {
  return m == ST.builtins_module ? &S.builtins : &S.module_extra[O(m)->aux];
}

static V static_module_getattr(V m, V name) {
  V extra = *module_extra(m);
  V v = extra ? dict_lookup_str(extra, name) : 0;
  if (v == VP(&module_gone_obj)) return 0;
  if (!v) v = dict_lookup_str(P<Module>(m)->dict, name);
  if (!v && name_is(name, "__dict__")) v = module_namespace(m);
  return v;
}

[[noreturn]] static void module_del_error(V name) {
  throwf(e_AttributeError, "'module' object has no attribute '%s'", sv(name).c_str());
}

void module_store(V m, V name, V v) {
  if (kind_of(name) == K_STR) name = intern_str(name);
  if (!is_static(m) || ST.building) {
    if (v) dict_store(P<Module>(m)->dict, name, v);
    else if (!dict_remove(P<Module>(m)->dict, name)) module_del_error(name);
    return;
  }
  V* extra = module_extra(m);
  if (v) {
    if (!*extra) *extra = mkdict();
    dict_store(*extra, name, v);
  } else {
    V had = *extra ? dict_lookup_str(*extra, name) : 0;
    bool in_static = dict_lookup_str(P<Module>(m)->dict, name) != 0;
    if (had == VP(&module_gone_obj) || (!had && !in_static)) module_del_error(name);
    if (in_static && m == ST.builtins_module)
      throwf(e_AttributeError, "module '%s' attribute '%s' is read-only", sv(P<Module>(m)->name).c_str(),
             sv(name).c_str());
    if (in_static) {
      // the static name stays where it is: the program's dict says it is gone
      if (!*extra) *extra = mkdict();
      dict_store(*extra, name, VP(&module_gone_obj));
    } else {
      dict_remove(*extra, name);
    }
  }
}

V module_namespace(V m) {
  if (!is_static(m) || ST.building) return P<Module>(m)->dict;
  V d = dict_copy(P<Module>(m)->dict);
  V extra = *module_extra(m);
  uint32_t pos = 0;
  V k, v;
  while (extra && dict_next(extra, &pos, &k, &v)) {
    if (v == VP(&module_gone_obj)) dict_remove(d, k);
    else dict_store(d, k, v);
  }
  return d;
}

// Attribute lookup without __getattr__; 0 when missing.
static V generic_getattr(V o, V name) {
  if (!is_small(o)) {
    uint8_t k = O(o)->kind;
    if (k == K_TYPE) return type_getattr(P<Type>(o), name);
    if (k == K_SUPER) return super_getattr(o, name);
    if (k == K_MODULE && (O(o)->gc & GC_STATIC)) {
      V v = static_module_getattr(o, name);
      if (v) return v;
      return special_attr(o, name);
    }
  }
  Type* t = type_of(o);
  V d = type_lookup(t, name);
  if (d && !is_small(d)) {
    uint8_t k = O(d)->kind;
    if (k == K_PROPERTY) {
      Property* p = P<Property>(d);
      if (!p->fget || p->fget == NONE())
        throwf(e_AttributeError, "property '%s' of '%s' object has no getter", sv(name).c_str(),
               type_qualname_s(type_of(o)).c_str());
      return call1(p->fget, o);
    }
    if (!O(d)->type->builtin && k != K_FUNC) {
      Type* dt = O(d)->type;
      if (type_lookup(dt, NAME(N_set)) || type_lookup(dt, NAME(N_delete))) {
        V g = type_lookup(dt, NAME(N_get));
        if (g) {
          V a[3] = {d, o, VP(t)};
          return call_special(g, 3, a, 0);
        }
        // a data descriptor without __get__: the instance's own value, else itself
        V* ds = attr_dict_slot_peek(o);
        V v = ds ? own_attr_lookup(o, ds, name) : 0;
        return v ? v : d;
      }
    }
  }
  V* ds = attr_dict_slot_peek(o);
  if (ds) {
    V v = own_attr_lookup(o, ds, name);
    if (v) return v;
  }
  if (d) return bind_method(o, d);
  if (name_is(name, "__dict__") && ds && !type_of(o)->slotted && type_of(o) != &t_object) {
    attr_dict_slot(o);  // the inline values become the dict it hands out
    if (*ds) return *ds;
    V fresh = mkdict();
    if (!is_static(o) || ST.building) gc_set(o, ds, fresh);  // a static object keeps no heap dict
    return fresh;
  }
  return special_attr(o, name);
}

// A module's own __getattr__, called for a name the module lacks.
static V module_getattr_hook(V o) {
  if (is_static(o)) return static_module_getattr(o, NAME(N_getattr));
  V d = P<Module>(o)->dict;
  return d ? dict_lookup_str(d, NAME(N_getattr)) : 0;
}

// What look() finds, or 0 where it raises AttributeError.
template <class Look>
static V unless_no_attr(Look look) {
  try {
    return look();
  } catch (PyError& e) {
    if (isinstance(e.exc, e_AttributeError)) return 0;
    throw;
  }
}

V getattr_opt(V o, V name) {
  Type* t = type_of(o);
  type_flags_fresh(t);
  if (t->has_getattribute || t->has_getattr) return unless_no_attr([&] { return getattr(o, name); });
  // (a property's getter or a descriptor's __get__ may find nothing)
  V r = unless_no_attr([&] { return generic_getattr(o, name); });
  if (!r && kind_of(o) == K_MODULE) {
    if (V g = module_getattr_hook(o)) return unless_no_attr([&] { return call1(g, name); });
  }
  return r;
}

V getattr(V o, V name) {
  Type* t = type_of(o);
  type_flags_fresh(t);
  if (t->has_getattribute) {
    V ga = type_lookup(t, NAME(N_getattribute));
    try {
      return scall2(ga, o, name);
    } catch (PyError& e) {
      if (!t->has_getattr || !isinstance(e.exc, e_AttributeError)) throw;
    }
    return scall2(type_lookup(t, NAME(N_getattr)), o, name);
  }
  V r;
  if (t->has_getattr) {
    // an AttributeError from a descriptor (a property's getter) falls back to __getattr__ too
    try {
      r = generic_getattr(o, name);
    } catch (PyError& e) {
      if (!isinstance(e.exc, e_AttributeError)) throw;
      r = 0;
    }
    return r ? r : scall2(type_lookup(t, NAME(N_getattr)), o, name);
  }
  r = generic_getattr(o, name);
  if (r) return r;
  if (kind_of(o) == K_MODULE)
    if (V g = module_getattr_hook(o)) return call1(g, name);
  attr_error(read_miss_owner(o), name);
}


V getattr_soft(V o, V name) {
  Type* t = type_of(o);
  type_flags_fresh(t);
  if (t->has_getattribute || t->has_getattr || kind_of(o) == K_MODULE) return getattr(o, name);
  if (V r = generic_getattr(o, name)) return r;
  return soft_raise(attr_exc(read_miss_owner(o), name));
}

// ---- unions of classes ------------------------------------------------------------------
static bool union_arg(V v) { return v == NONE() || kind_of(v) == K_TYPE || type_of(v) == &t_union; }
// a | b: each class once, in the order given (None standing for its type);
// a single class is itself
static V make_union(V a, V b) {
  std::vector<V> items;
  auto add = [&](V x) {
    if (x == NONE()) x = VP(&t_none);
    if (type_of(x) == &t_union) {
      for (uint32_t i = 0; i < P<Tuple>(x)->len; i++)
        if (std::find(items.begin(), items.end(), P<Tuple>(x)->items[i]) == items.end())
          items.push_back(P<Tuple>(x)->items[i]);
    } else if (std::find(items.begin(), items.end(), x) == items.end()) {
      items.push_back(x);
    }
  };
  add(a);
  add(b);
  if (items.size() == 1) return items[0];
  V u = mktuple(uint32_t(items.size()));
  for (size_t i = 0; i < items.size(); i++) P<Tuple>(u)->items[i] = items[i];
  O(u)->type = &t_union;
  return u;
}
// a | b when both are classes (or None, or unions), else 0
V union_of(V a, V b) { return union_arg(a) && union_arg(b) ? make_union(a, b) : 0; }
static V union_or(int, V* argv, V) {
  V u = union_of(argv[0], argv[1]);
  return u ? u : VP(&notimpl_obj);
}
static V union_ror(int, V* argv, V) {
  V u = union_of(argv[1], argv[0]);
  return u ? u : VP(&notimpl_obj);
}
static V union_args(int, V* argv, V) {
  Tuple* u = P<Tuple>(argv[0]);
  V t = mktuple(u->len);
  for (uint32_t i = 0; i < u->len; i++) P<Tuple>(t)->items[i] = u->items[i];
  return t;
}

static void type_set_bases(Type* t, V v);
static Type* best_base(Type* t);

// A value no look-up cache keeps but the method cache, and no protocol
// looks into: no descriptor, no function, no class; a number, a str, a
// container, or an object of a class that is no descriptor.
bool inert_value(V v) {
  if (is_small(v)) return true;
  Type* t = O(v)->type;
  if (!t->builtin) {
    return O(v)->kind == K_INSTANCE && !type_lookup(t, NAME(N_get)) && !type_lookup(t, NAME(N_set)) &&
           !type_lookup(t, NAME(N_delete));
  }
  switch (O(v)->kind) {
    case K_NONE: case K_BOOL: case K_BIGINT: case K_FLOAT: case K_STR: case K_BYTES:
    case K_TUPLE: case K_LIST: case K_DICT: case K_SET:
      return true;
    default:
      return false;
  }
}

// `Class.count += 1`: a plain value of the class's own replaced by another
// plain value changes what look-ups of that name find, and nothing else:
// every class along the way still has it, so no cache entry that counts on
// its absence exists, and no cache but the method cache holds such a value.
// Only the plain values the method cache holds go stale, not every cache of
// every class (which a counter kept on a class would otherwise empty at
// each object made). False when the store must go the general way.
static bool replace_class_value(Type* t, V name, V v) {
  if (kind_of(name) != K_STR || !t->dict || !inert_value(v)) return false;
  Str* ns = P<Str>(name);
  if (ns->len >= 2 && ns->data[0] == '_' && ns->data[1] == '_') return false;
  if (O(t->dict)->gc & GC_STATIC) return false;
  V* slot = dict_value_slot(t->dict, name);
  if (!slot || is_bound_tag(*slot) || !inert_value(*slot)) return false;
  gc_wb(t->dict, v);
  *slot = v;
  S.class_values++;
  return true;
}

static void type_setattr(Type* t, V name, V v) {
  if (t->builtin || (is_static(VP(t)) && !ST.building)) throwf(e_TypeError, "cannot set '%s' attribute of immutable type '%s'", sv(name).c_str(),
                         type_name_s(t).c_str());
  if (name_is(name, "__name__") || name_is(name, "__qualname__")) {
    if (!v)
      throwf(e_TypeError, "cannot delete '%s' attribute of immutable type '%s'", sv(name).c_str(),
             type_name_s(t).c_str());
    if (kind_of(v) != K_STR)
      throwf(e_TypeError, "can only assign string to %s.%s, not '%s'", type_name_s(t).c_str(), sv(name).c_str(),
             type_name(v));
    if (name_is(name, "__name__")) {
      gc_set(VP(t), &t->name, v);
      return;
    }
  }
  if (name_is(name, "__bases__")) {
    type_set_bases(t, v);
    return;
  }
  if (name_is(name, "__dict__"))
    throwf(e_AttributeError, "attribute '__dict__' of 'type' objects is not writable");
  if (v && name_is(name, "__class__")) {
    if (kind_of(v) != K_TYPE) throwf(e_TypeError, "__class__ must be set to a class, not '%s' object", type_name(v));
    if (type_of(VP(t))->builtin)
      throwf(e_TypeError, "__class__ assignment only supported for mutable types or ModuleType subclasses");
  }
  if (v && replace_class_value(t, name, v)) return;
  if (v) dict_store(t->dict, name, v);
  else if (!dict_remove(t->dict, name)) attr_error(VP(t), name);
  types_changed();  // also when the class's namespace is not watched (yet)
  for (int n : {N_getattr, N_setattr, N_getattribute, N_del})
    if (str_eq(name, NAME(n))) ST.flags_epoch++;  // the subclasses' flags too
  type_flags_update(t);
}

static bool special_setattr(V o, V name, V v) {
  if (is_small(o)) return false;  // an int: nothing special, and no object to look at
  Obj* ob = O(o);
  if (ob->kind != K_MODULE && name_is(name, "__dict__")) {
    // a new namespace for the object's attributes (any dict, not a class's)
    V* ds = attr_dict_slot(o);
    if (!ds) return false;
    if (kind_of(v) != K_DICT || (O(v)->gc & (GC_STATIC | GC_WATCH)))
      throwf(e_TypeError, "__dict__ must be set to a dictionary, not a '%s'",
             kind_of(v) == K_DICT ? "mappingproxy" : type_name(v));
    gc_wb(o, v);
    *ds = v;
    return true;
  }
  if (ob->kind == K_EXC) {
    Exc* e = P<Exc>(o);
    if (name_is(name, "args")) {
      V t = mktuple(0);
      V it = get_iter(v);
      V l = mklist(0);
      for (V x; (x = iter_next(it));) list_push(l, x);
      t = mktuple(P<List>(l)->len);
      for (uint32_t i = 0; i < P<List>(l)->len; i++) P<Tuple>(t)->items[i] = P<List>(l)->items[i];
      gc_set(o, &e->args, t);
      return true;
    }
    if (name_is(name, "__cause__")) {
      if (v != NONE() && !isinstance(v, e_BaseException))
        throwf(e_TypeError, "exception cause must be None or derive from BaseException");
      gc_set(o, &e->cause, v == NONE() ? 0 : v);
      e->suppress = 1;
      return true;
    }
    if (name_is(name, "__context__")) {
      if (v != NONE() && !isinstance(v, e_BaseException))
        throwf(e_TypeError, "exception context must be None or derive from BaseException");
      gc_set(o, &e->context, v == NONE() ? 0 : v);
      return true;
    }
    if (name_is(name, "__suppress_context__")) {
      e->suppress = truth(v);
      return true;
    }
    if (name_is(name, "__traceback__")) {
      exc_set_traceback(e, v);
      return true;
    }
  } else if (ob->kind == K_FUNC) {
    Func* f = P<Func>(o);
    if (name_is(name, "__defaults__")) {
      if (v != NONE() && kind_of(v) != K_TUPLE) throwf(e_TypeError, "__defaults__ must be set to a tuple object");
      gc_set(o, &f->defaults, v == NONE() ? 0 : v);
      return true;
    }
    if (name_is(name, "__kwdefaults__")) {
      if (v != NONE() && kind_of(v) != K_DICT) throwf(e_TypeError, "__kwdefaults__ must be set to a dict object");
      gc_set(o, &f->kwdefaults, v == NONE() ? 0 : v);
      return true;
    }
  }
  return false;
}

// The built-in type whose layout a class's instances have.
static Type* layout_root(Type* t) {
  while (!t->builtin && t->base) t = t->base;
  return t;
}

// An object may change its class to another class whose instances are laid
// out as its own are; built-in types and their instances keep theirs.
static void set_class(V o, V v) {
  if (kind_of(v) != K_TYPE) throwf(e_TypeError, "__class__ must be set to a class, not '%s' object", type_name(v));
  Type* old = type_of(o);
  Type* nt = P<Type>(v);
  if (old->builtin || nt->builtin || is_static(o) || is_static(v))
    throwf(e_TypeError, "__class__ assignment only supported for mutable types or ModuleType subclasses");
  if (nt->layout != old->layout || layout_root(nt) != layout_root(old) || nt->slotted != old->slotted)
    throwf(e_TypeError, "__class__ assignment: '%s' object layout differs from '%s'", type_name_s(nt).c_str(),
           type_name_s(old).c_str());
  instance_materialize(o);  // its inline values are named by the old class
  gc_wb(o, v);
  O(o)->type = nt;
  type_flags_fresh(nt);
  if (nt->has_del) set_finaliser(o);
}

// Whether a class's __slots__ (a str or an iterable of them) names `name`.
static bool slot_named(V slots, V name) {
  if (kind_of(slots) == K_STR) return str_eq(slots, name);
  V it = get_iter(slots);
  for (V x; (x = iter_next(it));)
    if (kind_of(x) == K_STR && str_eq(x, name)) return true;
  return false;
}

// Whether an instance of a class with __slots__ may hold `name`: one of
// the classes along the MRO names it.
static bool slot_allowed(Type* t, V name) {
  Tuple* m = P<Tuple>(t->mro);
  for (uint32_t i = 0; i < m->len; i++) {
    Type* b = P<Type>(m->items[i]);
    if (b->builtin) continue;
    V s = dict_lookup_str(b->dict, intern("__slots__"));
    if (s && slot_named(s, name)) return true;
  }
  return false;
}

// Instances of a new class take only the attributes __slots__ names when
// every class along its MRO (the built-in ones aside) has __slots__ without
// '__dict__'; an exception keeps its __dict__ whatever its class says.
static bool slots_restrict(Type* t) {
  V key = intern("__slots__");
  if (V own = dict_lookup_str(t->dict, key)) {
    V items = kind_of(own) == K_STR ? tuple_of({own}) : own;
    V it = get_iter(items);
    for (V x; (x = iter_next(it));) {
      if (kind_of(x) != K_STR) throwf(e_TypeError, "__slots__ items must be strings, not '%s'", type_name(x));
      // a name an attribute can have (letters beyond ASCII taken as letters)
      Str* s = P<Str>(x);
      bool ident = s->len > 0 && !isdigit((unsigned char)s->data[0]);
      for (uint32_t i = 0; i < s->len; i++) {
        unsigned char c = (unsigned char)s->data[i];
        ident = ident && (isalnum(c) || c == '_' || c >= 0x80);
      }
      if (!ident) throwf(e_TypeError, "__slots__ must be identifiers");
      if (dict_lookup_str(t->dict, x))
        throwf(e_ValueError, "'%s' in __slots__ conflicts with class variable", sv(x).c_str());
    }
  }
  if (t->layout == K_EXC) return false;
  Tuple* m = P<Tuple>(t->mro);
  for (uint32_t i = 0; i < m->len; i++) {
    Type* b = P<Type>(m->items[i]);
    if (b->builtin) continue;
    V s = dict_lookup_str(b->dict, key);
    if (!s || slot_named(s, NAME(N_dict))) return false;
  }
  return true;
}

// A class remembers the most attributes one of its instances had (up to 8),
// the room a new instance's __dict__ is made with.
void note_attrs(Type* t, V d) {
  uint32_t n = P<Dict>(d)->used;
  if (n > t->attrs && n <= INLINE_MAX && !t->builtin) t->attrs = uint8_t(n);
}

// A store into (or deletion of) an attribute o has no room for, refused in
// python3's words: d, what o's class holds under the name, is a read-only
// method; an attribute the kit works out (int.real, a built-in function's
// __name__) is not writable; any other name is missing.
[[noreturn]] static void store_refused(V o, V name, V d) {
  std::string n = sv(name);
  if (d) throwf(e_AttributeError, "'%s' object attribute '%s' is read-only", type_name(o), n.c_str());
  uint8_t k = kind_of(o);
  if (getattr_opt(o, name)) {
    if (k == K_RANGE || k == K_SLICE) throwf(e_AttributeError, "readonly attribute");
    throwf(e_AttributeError, "attribute '%s' of '%s' objects is not writable", n.c_str(), k == K_BOOL ? "int" : type_name(o));
  }
  throwf(e_AttributeError, "'%s' object has no attribute '%s'", type_name(o), n.c_str());
}

void generic_setattr(V o, V name, V v) {
  if (!is_small(o) && O(o)->kind == K_TYPE) {
    type_setattr(P<Type>(o), name, v);
    return;
  }
  if (is_static(o)) {
    if (O(o)->kind == K_MODULE) {
      if (kind_of(name) != K_STR) throwf(e_TypeError, "attribute name must be string");
      module_store(o, name, v);
      return;
    }
    if (!ST.building) {
      if (attr_dict_slot_peek(o))
        throwf(e_AttributeError, "'%s' object attribute '%s' is read-only", type_name(o), sv(name).c_str());
      if (v && name_is(name, "__class__")) set_class(o, v);  // refused, in its own words
      store_refused(o, name, type_lookup(type_of(o), name));
    }
  }
  Type* t = type_of(o);
  V d = type_lookup(t, name);
  if (d && !is_small(d)) {
    if (O(d)->kind == K_PROPERTY) {
      Property* p = P<Property>(d);
      V fn = v ? p->fset : p->fdel;
      if (!fn || fn == NONE())
        throwf(e_AttributeError, "property '%s' of '%s' object has no %s", sv(name).c_str(),
               type_qualname_s(type_of(o)).c_str(), v ? "setter" : "deleter");
      if (v) call2(fn, o, v);
      else call1(fn, o);
      return;
    }
    if (!O(d)->type->builtin && O(d)->kind != K_FUNC) {
      V s = type_lookup(O(d)->type, NAME(v ? N_set : N_delete));
      if (s) {
        if (v) {
          V a[3] = {d, o, v};
          call_special(s, 3, a, 0);
        } else {
          scall2(s, d, o);
        }
        return;
      }
      // a descriptor with the other of the two still owns the name
      if (type_lookup(O(d)->type, NAME(v ? N_delete : N_set)))
        throwf(e_AttributeError, "%s", v ? "__set__" : "__delete__");
    }
  }
  if (v && name_is(name, "__class__")) {
    set_class(o, v);
    return;
  }
  if (kind_of(o) == K_FUNC && (name_is(name, "__name__") || name_is(name, "__qualname__")) &&
      (!v || kind_of(v) != K_STR))
    throwf(e_TypeError, "%s must be set to a string object", sv(name).c_str());
  if (kind_of(o) == K_FUNC &&
      (name_is(name, "__closure__") || name_is(name, "__globals__") || name_is(name, "__builtins__")))
    throwf(e_AttributeError, "readonly attribute");
  if (v && special_setattr(o, name, v)) return;
  // a bare object() has no attributes of its own, as a class with empty __slots__
  V* ds = (t->slotted && v && !slot_allowed(t, name)) || t == &t_object ? nullptr : attr_dict_slot_peek(o);
  if (!ds) store_refused(o, name, d);
  if (!*ds && O(o)->kind == K_INSTANCE) {
    if (v && kind_of(name) == K_STR && inline_store(o, (P<Str>(name)->flags & 2) ? name : intern_str(name), v) >= 0)
      return;
    instance_materialize(o);
  }
  // A new instance's attributes get the room its class's instances took so far.
  if (!*ds) {
    V nd = mkdict(t->builtin ? 0 : t->attrs);
    gc_set(o, ds, nd);
  }
  if (kind_of(name) != K_STR) throwf(e_TypeError, "attribute name must be string");
  if (v) {
    dict_store(*ds, (P<Str>(name)->flags & 2) ? name : intern_str(name), v);
    note_attrs(t, *ds);
  } else if (!dict_remove(*ds, name)) {
    if (kind_of(o) == K_MODULE) module_del_error(name);
    attr_error(o, name);
  }
}

void setattr(V o, V name, V v) {
  Type* t = type_of(o);
  type_flags_fresh(t);
  if (t->has_setattr) {
    V a[3] = {o, name, v};
    call_special(type_lookup(t, NAME(N_setattr)), 3, a, 0);
    return;
  }
  generic_setattr(o, name, v);
}

void delattr(V o, V name) {
  Type* t = type_of(o);
  if (!t->builtin) {
    V m = type_lookup(t, NAME(N_delattr));
    if (m && kind_of(m) != K_NATIVE) {
      scall2(m, o, name);
      return;
    }
  }
  generic_setattr(o, name, 0);
}

// ---- exceptions ----------------------------------------------------------------------
V make_exc(Type* t, V args) {
  Exc* e = alloc<Exc>(K_EXC, t);
  e->args = args ? args : ST.empty_tuple;
  return VP(e);
}

V new_exc_msg(Type* t, const char* msg) {
  if (!msg || !*msg) return make_exc(t, ST.empty_tuple);
  V m = mkstr(msg);
  return make_exc(t, tuple_of({m}));
}

void throw_exc(V exc) { throw PyError{exc}; }

// An exception of type t whose message is fmt filled in (at most 511 bytes).
static V new_exc_vf(Type* t, const char* fmt, va_list ap) {
  char buf[512];
  vsnprintf(buf, sizeof buf, fmt, ap);
  return new_exc_msg(t, buf);
}

void throwf(Type* t, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  V exc = new_exc_vf(t, fmt, ap);
  va_end(ap);
  throw PyError{exc};
}

V soft_raise(V exc) {
  S.soft_exc = exc;
  return 0;
}

V soft_raisef(Type* t, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  V exc = new_exc_vf(t, fmt, ap);
  va_end(ap);
  return soft_raise(exc);
}

V exc_msgf(Type* t, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  V exc = new_exc_vf(t, fmt, ap);
  va_end(ap);
  return exc;
}

V take_soft_exc() {
  V e = S.soft_exc;
  S.soft_exc = 0;
  return e;
}

// The bytes the running calls hold: their frames and what each call made
// for itself (its argument tuple and keyword dict, its cells, its instance),
// each object once.
static size_t call_chain_bytes(int* depth) {
  std::unordered_set<V> seen;
  size_t total = 0;
  auto add = [&](V v) {
    if (!v || (v & 7) || !in_heap(O(v)) || !seen.insert(v).second) return;
    Obj* o = O(v);
    total += obj_bytes(o);
    if (o->kind == K_DICT) {
      Dict* d = P<Dict>(v);
      if (Raw* r = dict_ent_block(d)) total += obj_bytes(r);
    } else if (o->kind == K_INSTANCE) {
      V d = P<Instance>(v)->dict;
      if (d && seen.insert(d).second) total += obj_bytes(O(d));
    }
  };
  *depth = 0;
  for (Frame* f = S.frame; f; f = f->back) {
    (*depth)++;
    add(VP(f));
    uint32_t n = uint32_t(f->code->nlocals) + f->code->ncells + f->code->nfree;
    for (uint32_t i = 0; i < n && i < f->nslots; i++) {
      V v = f->slots[i];
      uint8_t k = v && !(v & 7) && in_heap(O(v)) ? O(v)->kind : 0;
      if (k == K_TUPLE || k == K_DICT || k == K_CELL || k == K_INSTANCE) add(v);
    }
  }
  return total;
}

// A heap that runs out while the running calls hold a good part of what is
// live, or while they are deep for the heap's size (a call for every 2 KiB;
// calls through native code keep more than their frames) or deeper than
// python3 lets calls go, means runaway recursion on any heap size: that is a
// RecursionError (a RuntimeError the program can catch), not a MemoryError.
// Both exceptions are made at start-up, as there is no room left to make
// them now.
void raise_memory_error() {
  if (!S.memerr) throw PyError{NONE()};  // still starting up: init reports the failure
  if (S.in_tb_add) throw PyError{NONE()};  // the exception on its way keeps its traceback
  int depth = 0;
  bool runaway = false;
  if (S.recerr && S.frame) {
    try {
      size_t held = call_chain_bytes(&depth);
      size_t heap = gc_used_bytes() + gc_free_bytes();
      runaway = depth > 1000 || (depth >= 16 && (held * 4 >= gc_used_bytes() || size_t(depth) * 2048 >= heap));
    } catch (std::bad_alloc&) {
      runaway = depth > 1000;
    }
  }
  V exc = runaway ? S.recerr : S.memerr;
  Exc* e = P<Exc>(exc);
  e->tb = 0;
  e->context = 0;
  e->cause = 0;
  throw PyError{exc};
}

// ---- classes --------------------------------------------------------------------------
void type_flags_update(Type* t) {
  auto user_def = [&](int n) {
    Tuple* m = P<Tuple>(t->mro);
    for (uint32_t i = 0; i < m->len; i++) {
      Type* b = P<Type>(m->items[i]);
      if (b->builtin) continue;
      if (dict_lookup_str(b->dict, NAME(n))) return true;
    }
    return false;
  };
  t->has_getattr = user_def(N_getattr);
  t->has_setattr = user_def(N_setattr);
  t->has_getattribute = user_def(N_getattribute);
  t->has_del = user_def(N_del);
  t->flags_epoch = ST.flags_epoch;
}

static V c3_mro(Type* t, V bases) {
  std::vector<std::vector<Type*>> seqs;
  Tuple* bt = P<Tuple>(bases);
  for (uint32_t i = 0; i < bt->len; i++)
    for (uint32_t j = 0; j < i; j++)
      if (bt->items[i] == bt->items[j])
        throwf(e_TypeError, "duplicate base class %s", type_name_s(P<Type>(bt->items[i])).c_str());
  for (uint32_t i = 0; i < bt->len; i++) {
    Tuple* m = P<Tuple>(P<Type>(bt->items[i])->mro);
    std::vector<Type*> s;
    for (uint32_t j = 0; j < m->len; j++) s.push_back(P<Type>(m->items[j]));
    seqs.push_back(s);
  }
  std::vector<Type*> bl;
  for (uint32_t i = 0; i < bt->len; i++) bl.push_back(P<Type>(bt->items[i]));
  seqs.push_back(bl);
  std::vector<Type*> out{t};
  for (;;) {
    bool any = false;
    for (auto& s : seqs)
      if (!s.empty()) any = true;
    if (!any) break;
    Type* pick = nullptr;
    for (auto& s : seqs) {
      if (s.empty()) continue;
      Type* cand = s[0];
      bool in_tail = false;
      for (auto& s2 : seqs)
        for (size_t k = 1; k < s2.size(); k++)
          if (s2[k] == cand) in_tail = true;
      if (!in_tail) {
        pick = cand;
        break;
      }
    }
    if (!pick) {
      // the classes that could not be placed: the heads of what is left
      std::vector<Type*> heads;
      for (auto& s : seqs)
        if (!s.empty() && std::find(heads.begin(), heads.end(), s[0]) == heads.end()) heads.push_back(s[0]);
      std::string names;
      for (size_t i = 0; i < heads.size(); i++) names += (i ? ", " : "") + type_name_s(heads[i]);
      throwf(e_TypeError, "Cannot create a consistent method resolution\norder (MRO) for bases %s", names.c_str());
    }
    out.push_back(pick);
    for (auto& s : seqs)
      if (!s.empty() && s[0] == pick) s.erase(s.begin());
  }
  V r = mktuple(uint32_t(out.size()));
  for (size_t i = 0; i < out.size(); i++) P<Tuple>(r)->items[i] = VP(out[i]);
  return r;
}

// The layout the instances of a class with these bases get, and the base
// that gives it (object for plain instances).
static uint8_t bases_layout(V bases, Type** solid_out) {
  Tuple* bt = P<Tuple>(bases);
  uint8_t layout = K_INSTANCE;
  Type* solid = &t_object;
  for (uint32_t i = 0; i < bt->len; i++) {
    V b = bt->items[i];
    if (kind_of(b) != K_TYPE) throwf(e_TypeError, "bases must be types");
    Type* bty = P<Type>(b);
    uint8_t bl = bty->layout;
    if (bl != K_INSTANCE && bl != K_EXC && bl != K_LIST && bl != K_DICT && bl != K_SET && bl != K_BYTEARRAY &&
        bl != K_TYPE && bl != K_TUPLE && bl != K_BIGINT && bl != K_STR && bl != K_FLOAT && bl != K_BYTES && bl != K_DEQUE)
      throwf(e_TypeError, "type '%s' is not an acceptable base type", type_name_s(bty).c_str());
    if (bl != K_INSTANCE) {
      // set and frozenset share a layout but not their mutability
      if ((layout != K_INSTANCE && layout != bl) ||
          (bl == K_SET && !issubtype(bty, solid) && !issubtype(solid, bty)))
        throwf(e_TypeError, "multiple bases have instance lay-out conflict");
      layout = bl;
      solid = bty;
    }
  }
  *solid_out = solid;
  return layout;
}

// The base that __base__ names: the first one whose layout the class has.
static Type* best_base(Type* t) {
  Tuple* bt = P<Tuple>(t->bases);
  if (!bt || !bt->len) return nullptr;
  for (uint32_t i = 0; i < bt->len; i++)
    if (P<Type>(bt->items[i])->layout == t->layout) return P<Type>(bt->items[i]);
  return P<Type>(bt->items[0]);
}

// A class's bases replaced: its MRO and those of its subclasses worked out
// again (all of them or, when one fails, none), as long as its instances
// keep their layout.
static void type_set_bases(Type* t, V v) {
  std::string tn = type_name_s(t);
  if (!v) throwf(e_TypeError, "cannot delete '__bases__' attribute of immutable type '%s'", tn.c_str());
  if (kind_of(v) != K_TUPLE)
    throwf(e_TypeError, "can only assign tuple to %s.__bases__, not %s", tn.c_str(), type_name(v));
  Tuple* bt = P<Tuple>(v);
  if (!bt->len) throwf(e_TypeError, "can only assign non-empty tuple to %s.__bases__, not ()", tn.c_str());
  for (uint32_t i = 0; i < bt->len; i++) {
    V b = bt->items[i];
    if (kind_of(b) != K_TYPE)
      throwf(e_TypeError, "%s.__bases__ must be tuple of classes, not '%s'", tn.c_str(), type_name(b));
    if (issubtype(P<Type>(b), t)) throwf(e_TypeError, "a __bases__ item causes an inheritance cycle");
  }
  Type* solid;
  uint8_t layout = bases_layout(v, &solid);
  if (layout != t->layout || layout_root(solid) != layout_root(t->base)) {
    Type probe = *t;
    probe.bases = v;
    probe.layout = layout;
    throwf(e_TypeError, "__bases__ assignment: '%s' object layout differs from '%s'",
           type_name_s(best_base(&probe)).c_str(), type_name_s(best_base(t)).c_str());
  }
  // the classes whose MRO goes through this one, bases before subclasses
  std::vector<Type*> all, subs;
  heap_types(all);
  for (Type* c : all) {
    if (c == t || !c->mro) continue;
    Tuple* m = P<Tuple>(c->mro);
    for (uint32_t i = 1; i < m->len; i++)
      if (m->items[i] == VP(t)) {
        subs.push_back(c);
        break;
      }
  }
  std::stable_sort(subs.begin(), subs.end(),
                   [](Type* a, Type* b) { return P<Tuple>(a->mro)->len < P<Tuple>(b->mro)->len; });
  V old_bases = t->bases;
  std::vector<V> old_mros{t->mro};
  for (Type* c : subs) old_mros.push_back(c->mro);
  // the old MROs stay reachable from here while the new ones are made
  V keep = mktuple(uint32_t(old_mros.size() + 1));
  P<Tuple>(keep)->items[0] = old_bases;
  for (size_t i = 0; i < old_mros.size(); i++) P<Tuple>(keep)->items[i + 1] = old_mros[i];
  try {
    t->bases = v;
    t->mro = c3_mro(t, v);
    for (Type* c : subs) c->mro = c3_mro(c, c->bases);
  } catch (PyError&) {
    t->bases = old_bases;
    t->mro = old_mros[0];
    for (size_t i = 0; i < subs.size(); i++) subs[i]->mro = old_mros[i + 1];
    types_changed();
    throw;
  }
  t->base = solid;
  gc_wb_all(VP(t));  // classes that may be old given new tuples
  for (Type* c : subs) gc_wb_all(VP(c));
  types_changed();
  ST.flags_epoch++;
  type_flags_update(t);
  for (Type* c : subs) type_flags_update(c);
}

// How many attributes a new class's instances are likely to take, for the
// room of the first ones (the rest get what those took): the names its own
// __init__ stores attributes under, and as many as its bases' instances
// take.
static uint8_t attrs_guess(Type* t) {
  uint32_t n = 0;
  V in = dict_lookup_str(t->dict, NAME(N_init));
  if (in && kind_of(in) == K_FUNC) {
    Code* co = P<Func>(in)->code;
    const uint32_t* code = reinterpret_cast<const uint32_t*>(co->code->data);
    uint64_t seen[4] = {};
    for (uint32_t i = 0; i < co->ncode; i++) {
      uint32_t ix = code[i] >> 8;
      if ((code[i] & 0xff) == STORE_ATTR && ix < 256 && !(seen[ix >> 6] >> (ix & 63) & 1)) {
        seen[ix >> 6] |= uint64_t(1) << (ix & 63);
        n++;
      }
    }
  }
  Tuple* b = P<Tuple>(t->bases);
  uint32_t most = 0;
  for (uint32_t i = 0; i < b->len; i++)
    if (kind_of(b->items[i]) == K_TYPE && P<Type>(b->items[i])->attrs > most) most = P<Type>(b->items[i])->attrs;
  n += most;
  return uint8_t(n < INLINE_MAX ? n : INLINE_MAX);
}

V type_new_meta(Type* meta, V name, V bases, V ns, V kw) {
  if (kind_of(name) != K_STR)
    throwf(e_TypeError, "type.__new__() argument 1 must be str, not %s", name == NONE() ? "None" : type_name(name));
  if (P<Tuple>(bases)->len == 0) bases = tuple_of({VP(&t_object)});
  Type* solid;
  uint8_t layout = bases_layout(bases, &solid);
  Type* t = alloc<Type>(K_TYPE, meta);
  V tv = VP(t);
  t->name = name;
  t->bases = bases;
  t->layout = layout;
  t->base = solid;
  t->builtin = 0;
  t->dict = mkdict();
  uint32_t pos = 0;
  V k, v;
  while (dict_next(ns, &pos, &k, &v)) {
    if (kind_of(k) == K_STR) k = intern_str(k);
    if (kind_of(v) == K_FUNC && (name_is(k, "__new__"))) {
      WrapM* w = alloc<WrapM>(K_STATICM, &t_staticm);
      w->f = v;
      v = VP(w);
    } else if (kind_of(v) == K_FUNC && (name_is(k, "__init_subclass__") || name_is(k, "__class_getitem__"))) {
      WrapM* w = alloc<WrapM>(K_CLASSM, &t_classm);
      w->f = v;
      v = VP(w);
    }
    dict_store(t->dict, k, v);
  }
  if (dict_lookup_str(t->dict, NAME(N_eq)) && !dict_lookup_str(t->dict, NAME(N_hash)))
    dict_store(t->dict, NAME(N_hash), NONE());  // defining __eq__ alone makes instances unhashable
  t->module = dict_lookup_str(t->dict, NAME(N_module));
  t->mro = c3_mro(t, bases);
  t->slotted = slots_restrict(t);
  t->attrs = attrs_guess(t);
  type_flags_update(t);
  // the new class may sit where a dead one was; a store into its namespace
  // from now on changes what look-ups find
  types_changed();
  O(t->dict)->gc |= GC_WATCH;
  // __set_name__ on descriptors
  pos = 0;
  while (dict_next(t->dict, &pos, &k, &v)) {
    if (is_small(v) || O(v)->type->builtin) continue;
    V sn = type_lookup(O(v)->type, NAME(N_set_name));
    if (sn) {
      V a[3] = {v, tv, k};
      try {
        call_special(sn, 3, a, 0);
      } catch (PyError& e) {
        V err = new_exc_msg(e_RuntimeError, ("Error calling __set_name__ on '" + std::string(type_name(v)) +
                                             "' instance '" + sv(k) + "' in '" + type_name_s(t) + "'")
                                                .c_str());
        P<Exc>(err)->cause = e.exc;
        P<Exc>(err)->context = e.exc;
        P<Exc>(err)->suppress = 1;
        throw_exc(err);
      }
    }
  }
  // __init_subclass__ of the parent
  Tuple* m = P<Tuple>(t->mro);
  for (uint32_t i = 1; i < m->len; i++) {
    Type* b = P<Type>(m->items[i]);
    if (b->builtin) break;
    V is = dict_lookup_str(b->dict, NAME(N_init_subclass));
    if (is) {
      V f = kind_of(is) == K_CLASSM ? P<WrapM>(is)->f : is;
      call_fn(f, 1, &tv, kw);
      kw = 0;
      break;
    }
  }
  if (kw && P<Dict>(kw)->used) {
    uint32_t p2 = 0;
    dict_next(kw, &p2, &k, &v);
    throwf(e_TypeError, "%s.__init_subclass__() takes no keyword arguments",
           str_s(getattr(tv, intern("__qualname__"))).c_str());
  }
  return tv;
}

V type_new_class(V name, V bases, V ns, V kw) { return type_new_meta(&t_type, name, bases, ns, kw); }

static Type* calculate_meta(Type* meta, V bases);

static V type_new(int argc, V* argv, V kw) {
  Type* meta = P<Type>(argv[0]);
  if (argc == 2 && !kw) return VP(type_of(argv[1]));
  if (argc != 4) throwf(e_TypeError, "type() takes 1 or 3 arguments");
  if (kind_of(argv[2]) != K_TUPLE)
    throwf(e_TypeError, "type.__new__() argument 2 must be tuple, not %s", type_name(argv[2]));
  if (kind_of(argv[3]) != K_DICT)
    throwf(e_TypeError, "type.__new__() argument 3 must be dict, not %s", type_name(argv[3]));
  meta = calculate_meta(meta, argv[2]);
  V ns = argv[3];
  if (!dict_lookup_str(ns, NAME(N_module))) {
    ns = dict_copy(ns);
    V g = S.frame ? S.frame->globals : 0;
    V mn = g ? dict_lookup_str(g, NAME(N_name)) : 0;
    if (mn) dict_store(ns, NAME(N_module), mn);
  }
  return type_new_meta(meta, argv[1], argv[2], ns, kw);
}

static V type_init(int, V*, V) { return NONE(); }

static V type_mro_m(int, V* argv, V) {
  Tuple* m = P<Tuple>(P<Type>(argv[0])->mro);
  V l = mklist(0);
  for (uint32_t i = 0; i < m->len; i++) list_push(l, m->items[i]);
  return l;
}

static V type_subclasses(int, V*, V) { return mklist(0); }

extern V run_class_body(V func, V ns);

// The metaclass a class with these bases gets: the most derived of `meta`
// and its bases' metaclasses, which must be in one line.
static Type* calculate_meta(Type* meta, V bases) {
  Tuple* bt = P<Tuple>(bases);
  for (uint32_t i = 0; i < bt->len; i++) {
    Type* mt = type_of(bt->items[i]);
    if (issubtype(meta, mt)) continue;
    if (issubtype(mt, meta)) {
      meta = mt;
      continue;
    }
    throwf(e_TypeError, "metaclass conflict: the metaclass of a derived class must be a (non-strict) subclass "
                        "of the metaclasses of all its bases");
  }
  return meta;
}

static V build_class(int argc, V* argv, V kw) {
  if (argc < 2) throwf(e_TypeError, "__build_class__: not enough arguments");
  V func = argv[0];
  V name = argv[1];
  V bases = mktuple(uint32_t(argc - 2));
  for (int i = 2; i < argc; i++) P<Tuple>(bases)->items[i - 2] = argv[i];
  V meta = 0;
  if (kw) {
    V m = intern("metaclass");
    meta = dict_lookup(kw, m);
    if (meta) {
      kw = dict_copy(kw);
      dict_remove(kw, m);
    }
  }
  if (!meta) meta = VP(calculate_meta(&t_type, bases));
  else if (kind_of(meta) == K_TYPE) meta = VP(calculate_meta(P<Type>(meta), bases));
  V ns = 0;
  if (meta != VP(&t_type)) {
    if (V prep = getattr_opt(meta, intern("__prepare__"))) {
      V a[2] = {name, bases};
      ns = call_fn(prep, 2, a, kw);
      if (kind_of(ns) != K_DICT)
        throwf(e_TypeError, "%s.__prepare__() must return a dict, not %s",
               kind_of(meta) == K_TYPE ? type_name_s(P<Type>(meta)).c_str() : "<metaclass>", type_name(ns));
    }
  }
  if (!ns) ns = mkdict();
  V cell = run_class_body(func, ns);
  V cls;
  if (meta == VP(&t_type)) {
    cls = type_new_class(name, bases, ns, kw);
  } else {
    V a[3] = {name, bases, ns};
    cls = call_fn(meta, 3, a, kw);
  }
  if (kind_of(cell) == K_CELL) {
    check_store(cell, cls);
    gc_set(cell, &P<Cell>(cell)->v, cls);
  }
  return cls;
}

V build_class_fn() { return ST.build_class; }

// ---- super ------------------------------------------------------------------------------
static void super_check(V type, V obj) {
  if (!isinstance(obj, P<Type>(type)) && !(kind_of(obj) == K_TYPE && issubtype(P<Type>(obj), P<Type>(type))))
    throwf(e_TypeError, "super(type, obj): obj must be an instance or subtype of type");
}

// What super() with no arguments in frame f's function stands for: the
// class its __class__ cell holds and the function's first argument.
void super_args(Frame* f, V* cls_out, V* self_out) {
  if (!f || f->code->argcount == 0) throwf(e_RuntimeError, "super(): no arguments");
  Code* c = f->code;
  Tuple* cn = P<Tuple>(c->cellnames);
  V cls = 0;
  for (uint32_t i = 0; i < cn->len; i++)
    if (cn->items[i] == NAME(N_class) || name_is(cn->items[i], "__class__")) {
      cls = P<Cell>(f->slots[c->nlocals + i])->v;
      break;
    }
  if (!cls) throwf(e_RuntimeError, "super(): __class__ cell not found");
  V self = f->slots[0] ? read_binding(&f->slots[0]) : 0;
  if (!self) {
    // the first argument may live in a cell
    int16_t* c2a = c->cell2arg ? reinterpret_cast<int16_t*>(P<Raw>(c->cell2arg)->data) : nullptr;
    for (int i = 0; c2a && i < c->ncells; i++)
      if (c2a[i] == 0) self = P<Cell>(f->slots[c->nlocals + i])->v;
  }
  if (!self) throwf(e_RuntimeError, "super(): arg[0] deleted");
  *cls_out = cls;
  *self_out = self;
}

// A super object for class cls and object self, checked as super() checks.
V mksuper(V cls, V self) {
  // (a comprehension's first argument is its iterator, not the method's self)
  super_check(cls, self);
  Super* s = alloc<Super>(K_SUPER, &t_super);
  s->type = P<Type>(cls);
  s->self = self;
  return VP(s);
}

static V super_new(int argc, V* argv, V) {
  if (argc == 1) {
    V cls, self;
    super_args(S.frame, &cls, &self);
    return mksuper(cls, self);
  }
  Super* s = alloc<Super>(K_SUPER, &t_super);
  V sv_ = VP(s);
  if (kind_of(argv[1]) != K_TYPE) throwf(e_TypeError, "super() argument 1 must be a type");
  if (argc > 2) super_check(argv[1], argv[2]);
  s->type = P<Type>(argv[1]);
  s->self = argc > 2 ? argv[2] : NONE();
  return sv_;
}

V super_getattr(V sup, V name) {
  Super* s = P<Super>(sup);
  V self = s->self;
  Type* start = (kind_of(self) == K_TYPE && issubtype(P<Type>(self), s->type)) ? P<Type>(self) : type_of(self);
  Tuple* m = P<Tuple>(start->mro);
  uint32_t i = 0;
  while (i < m->len && m->items[i] != VP(s->type)) i++;
  for (i++; i < m->len; i++) {
    Type* b = P<Type>(m->items[i]);
    V d = dict_lookup_str(b->dict, name);
    if (!d) continue;
    switch (kind_of(d)) {
      case K_FUNC: return self == VP(start) ? d : mkbound(self, d);
      case K_NATIVE: return (O(d)->flags & 1) ? mkbound(self, d) : d;
      case K_CLASSM: return mkbound(VP(start), P<WrapM>(d)->f);
      case K_STATICM: return P<WrapM>(d)->f;
      case K_PROPERTY: return call1(P<Property>(d)->fget, self);
      default: return d;
    }
  }
  if (name_is(name, "__class__")) return VP(&t_super);
  return 0;
}

// ---- static types -------------------------------------------------------------------------
// A built-in type's name, namespace, layout and place below its base (none:
// object itself).
static void fill_builtin_type(Type* t, const char* name, uint8_t layout, Type* base) {
  t->name = intern(name);
  t->dict = mkdict();
  t->layout = layout;
  t->builtin = 1;
  t->base = base;
  t->module = intern("builtins");
  if (base) {
    t->bases = tuple_of({VP(base)});
    Tuple* bm = P<Tuple>(base->mro);
    V m = mktuple(bm->len + 1);
    P<Tuple>(m)->items[0] = VP(t);
    for (uint32_t i = 0; i < bm->len; i++) P<Tuple>(m)->items[i + 1] = bm->items[i];
    t->mro = m;
  } else {
    t->bases = ST.empty_tuple;
    t->mro = tuple_of({VP(t)});
  }
}

static void init_type(Type* t, const char* name, uint8_t layout, Type* base, bool add_to_builtins = true) {
  t->gc = GC_STATIC | 2;
  t->kind = K_TYPE;
  t->type = &t_type;
  fill_builtin_type(t, name, layout, base);
  if (add_to_builtins && ST.builtins) dict_store(ST.builtins, t->name, VP(t));
}

static Type* new_exc_type(const char* name, Type* base) {
  Type* t = alloc<Type>(K_TYPE, &t_type);
  fill_builtin_type(t, name, K_EXC, base ? base : &t_object);
  dict_store(ST.builtins, t->name, VP(t));
  return t;
}

static const char* name_strs[N_COUNT] = {
    "__init__", "__new__", "__call__", "__getattr__", "__getattribute__", "__setattr__",
    "__delattr__", "__get__", "__set__", "__delete__", "__repr__", "__str__", "__hash__",
    "__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__", "__len__", "__iter__",
    "__next__", "__getitem__", "__setitem__", "__delitem__", "__contains__", "__bool__",
    "__enter__", "__exit__", "__del__", "__name__", "__qualname__", "__module__", "__dict__",
    "__class__", "__doc__", "__main__", "builtins", "__index__", "__format__", "__int__",
    "__float__", "__neg__", "__pos__", "__invert__", "__abs__", "__reversed__", "self", "args",
    "__init_subclass__", "__set_name__", "__missing__", "__file__", "__round__", "__trunc__",
    "__bases__", "__mro__"};

void install_builtin_methods();  // methods.cpp

// The static objects every interpreter shares: made once, at the first init().
static void statics_build() {
  StaticBuild building;
  // the bare minimum to make strings: the name table and the singletons
  ST.intern = VP(alloc<Dict>(K_DICT, &t_dict));
  ST.empty_tuple = mktuple(0);
  ST.empty_str = mkstr("", 0);
  for (int i = 0; i < 128; i++) {
    char c = char(i);
    ST.char_strs[i] = mkstr(&c, 1);
  }
  intern("", 0);
  for (int i = 0; i < 128; i++) {
    char c = char(i);
    intern(&c, 1);
  }
  for (int i = 0; i < N_COUNT; i++) ST.strs[i] = intern(name_strs[i]);
  // object and type first: every other type's MRO ends in object
  t_object.mro = 0;
  init_type(&t_object, "object", K_INSTANCE, nullptr, false);
  init_type(&t_type, "type", K_TYPE, &t_object, false);
  ST.builtins = mkdict();
  dict_store(ST.builtins, t_object.name, VP(&t_object));
  dict_store(ST.builtins, t_type.name, VP(&t_type));
  none_obj.type = &t_none;
  module_gone_obj.type = &t_none;
  true_obj.type = &t_bool;
  false_obj.type = &t_bool;
  notimpl_obj.type = &t_notimpl;
  ellipsis_obj.type = &t_ellipsis;
  // The built-in types below object, each after its base; the last column
  // says whether builtins names it.
  static const struct {
    Type* t;
    const char* name;
    uint8_t layout;
    Type* base;
    bool named;
  } builtin_types[] = {
      {&t_int, "int", K_BIGINT, &t_object, true},
      {&t_bool, "bool", K_BOOL, &t_int, true},
      {&t_float, "float", K_FLOAT, &t_object, true},
      {&t_str, "str", K_STR, &t_object, true},
      {&t_bytes, "bytes", K_BYTES, &t_object, true},
      {&t_bytearray, "bytearray", K_BYTEARRAY, &t_object, true},
      {&t_memview, "memoryview", K_MEMVIEW, &t_object, true},
      {&t_list, "list", K_LIST, &t_object, true},
      {&t_tuple, "tuple", K_TUPLE, &t_object, true},
      {&t_dict, "dict", K_DICT, &t_object, true},
      {&t_set, "set", K_SET, &t_object, true},
      {&t_frozenset, "frozenset", K_SET, &t_object, true},
      {&t_range, "range", K_RANGE, &t_object, true},
      {&t_slice, "slice", K_SLICE, &t_object, true},
      {&t_func, "function", K_FUNC, &t_object, false},
      {&t_native, "builtin_function_or_method", K_NATIVE, &t_object, false},
      {&t_bound, "method", K_BOUND, &t_object, false},
      {&t_code, "code", K_CODE, &t_object, false},
      {&t_cell, "cell", K_CELL, &t_object, false},
      {&t_none, "NoneType", K_NONE, &t_object, false},
      {&t_gen, "generator", K_GEN, &t_object, false},
      {&t_frame, "frame", K_FRAME, &t_object, false},
      {&t_traceback, "traceback", K_INSTANCE, &t_object, false},
      {&t_property, "property", K_PROPERTY, &t_object, true},
      {&t_staticm, "staticmethod", K_STATICM, &t_object, true},
      {&t_classm, "classmethod", K_CLASSM, &t_object, true},
      {&t_super, "super", K_SUPER, &t_object, true},
      {&t_module, "module", K_MODULE, &t_object, false},
      {&t_iter, "iterator", K_ITER, &t_object, false},
      {&t_iter_classes[ITC_LIST], "list_iterator", K_ITER, &t_object, false},
      {&t_iter_classes[ITC_TUPLE], "tuple_iterator", K_ITER, &t_object, false},
      {&t_iter_classes[ITC_STR], "str_iterator", K_ITER, &t_object, false},
      {&t_iter_classes[ITC_STR_ASCII], "str_ascii_iterator", K_ITER, &t_object, false},
      {&t_iter_classes[ITC_BYTES], "bytes_iterator", K_ITER, &t_object, false},
      {&t_iter_classes[ITC_BYTEARRAY], "bytearray_iterator", K_ITER, &t_object, false},
      {&t_iter_classes[ITC_MEMORY], "memory_iterator", K_ITER, &t_object, false},
      {&t_iter_classes[ITC_RANGE], "range_iterator", K_ITER, &t_object, false},
      {&t_iter_classes[ITC_DICT_KEY], "dict_keyiterator", K_ITER, &t_object, false},
      {&t_iter_classes[ITC_DICT_VALUE], "dict_valueiterator", K_ITER, &t_object, false},
      {&t_iter_classes[ITC_DICT_ITEM], "dict_itemiterator", K_ITER, &t_object, false},
      {&t_iter_classes[ITC_SET], "set_iterator", K_ITER, &t_object, false},
      {&t_iter_classes[ITC_CALLABLE], "callable_iterator", K_ITER, &t_object, false},
      {&t_notimpl, "NotImplementedType", K_NOTIMPL, &t_object, false},
      {&t_ellipsis, "ellipsis", K_ELLIPSIS, &t_object, false},
      {&t_dict_keys, "dict_keys", K_DICTVIEW, &t_object, false},
      {&t_dict_values, "dict_values", K_DICTVIEW, &t_object, false},
      {&t_dict_items, "dict_items", K_DICTVIEW, &t_object, false},
      {&t_raw, "raw", K_RAW, &t_object, false},
      // X | Y of classes: kept as a tuple of the classes, which isinstance() and
      // issubclass() take as they take a tuple
      {&t_union, "UnionType", K_TUPLE, &t_object, false},
      {&t_enumerate, "enumerate", K_ITER, &t_object, true},
      {&t_zip, "zip", K_ITER, &t_object, true},
      {&t_map, "map", K_ITER, &t_object, true},
      {&t_filter, "filter", K_ITER, &t_object, true},
      {&t_reversed, "reversed", K_ITER, &t_object, true},
  };
  for (const auto& b : builtin_types) init_type(b.t, b.name, b.layout, b.base, b.named);
  t_union.module = intern("types");
  dict_store(ST.builtins, intern("NotImplemented"), VP(&notimpl_obj));
  dict_store(ST.builtins, intern("Ellipsis"), VP(&ellipsis_obj));
  dict_store(ST.builtins, intern("None"), NONE());
  dict_store(ST.builtins, intern("True"), TRUE_());
  dict_store(ST.builtins, intern("False"), FALSE_());
#define PK_MAKE_EXC(n, b) e_##n = new_exc_type(#n, PK_EXC_BASE_##b);
#define PK_EXC_BASE_0 nullptr
#define PK_EXC_BASE_BaseException e_BaseException
#define PK_EXC_BASE_Exception e_Exception
#define PK_EXC_BASE_ArithmeticError e_ArithmeticError
#define PK_EXC_BASE_LookupError e_LookupError
#define PK_EXC_BASE_NameError e_NameError
#define PK_EXC_BASE_ValueError e_ValueError
#define PK_EXC_BASE_UnicodeError e_UnicodeError
#define PK_EXC_BASE_RuntimeError e_RuntimeError
#define PK_EXC_BASE_SyntaxError e_SyntaxError
#define PK_EXC_BASE_IndentationError e_IndentationError
#define PK_EXC_BASE_ImportError e_ImportError
  PK_EXC_LIST(PK_MAKE_EXC)
#undef PK_MAKE_EXC
  dict_store(ST.builtins, intern("IOError"), VP(e_OSError));
  dict_store(ST.builtins, intern("EnvironmentError"), VP(e_OSError));

  static const MethodDef object_methods[] = {
      {"__new__", object_new, 1, -1, 2, 1},
      {"__init__", object_init, 1, -1, 0, 1},
      {nullptr, nullptr, 0, 0, 0, 0}};
  type_add_methods(&t_object, object_methods);
  ST.object_new = dict_lookup_str(t_object.dict, NAME(N_new));
  ST.object_init = dict_lookup_str(t_object.dict, NAME(N_init));
  static const MethodDef type_methods[] = {
      {"__new__", type_new, 2, 4, 2, 1},
      {"__init__", type_init, 1, -1, 0, 1},
      {"__call__", type_call_m, 1, -1, 0, 1},
      {"mro", type_mro_m, 1, 1, 0, 0},
      {"__subclasses__", type_subclasses, 1, 1, 0, 0},
      {nullptr, nullptr, 0, 0, 0, 0}};
  // X | Y of classes, and of their unions
  static const MethodDef or_methods[] = {
      {"__or__", union_or, 2, 2, 0, 0},
      {"__ror__", union_ror, 2, 2, 0, 0},
      {nullptr, nullptr, 0, 0, 0, 0}};
  type_add_methods(&t_type, type_methods);
  type_add_methods(&t_type, or_methods);
  static const MethodDef union_methods[] = {
      {"__args__", union_args, 1, 1, 3, 0},
      {nullptr, nullptr, 0, 0, 0, 0}};
  type_add_methods(&t_union, or_methods);
  type_add_methods(&t_union, union_methods);
  static const MethodDef super_methods[] = {
      {"__new__", super_new, 1, 3, 2, 0},
      {nullptr, nullptr, 0, 0, 0, 0}};
  type_add_methods(&t_super, super_methods);
  // f.__call__ of a function, a built-in or a method: the call itself
  static const MethodDef call_methods[] = {{"__call__", callable_call_m, 1, -1, 0, 1}, {nullptr, nullptr, 0, 0, 0, 0}};
  for (Type* t : {&t_func, &t_native, &t_bound}) type_add_methods(t, call_methods);
  ST.build_class = mknative("__build_class__", build_class, 2, -1, true);
  dict_store(ST.builtins, intern("__build_class__"), ST.build_class);
  install_builtin_methods();
  ST.builtins_module = module_new_v(NAME(N_builtins));
  P<Module>(ST.builtins_module)->dict = ST.builtins;
  // a class made by exec() in globals without __name__ takes its module from here
  dict_store(ST.builtins, NAME(N_name), NAME(N_builtins));
  ST.ready = true;
}

// An interpreter's own part: its name table, what it adds to builtins, and
// the MemoryError it raises when the heap is full.
void types_init() {
  if (!ST.ready) statics_build();
  S.intern = mkdict();
  S.builtins = mkdict();
  // a name the program adds to builtins may hide one a cache remembers
  O(S.builtins)->gc |= GC_WATCH;
  S.memerr = make_exc(e_MemoryError, ST.empty_tuple);
  S.recerr = make_exc(e_RecursionError, tuple_of({mkstr("maximum recursion depth exceeded")}));
}


}  // namespace pykit
