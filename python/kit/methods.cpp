// The methods of the built-in types (exceptions, object, list, dict, set, int,
// float, range, memoryview, bytes, bytearray), their tables, and
// install_builtin_methods that puts them on the types.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "python/kit/builtins_shared.h"

namespace pykit {

// ---- exceptions ----------------------------------------------------------------------
// An exception's arguments: OSError(errno, strerror, filename[, winerror[,
// filename2]]) keeps the file names apart and the first two as its args.
static V exc_args(V e, int n, V* items) {
  // OSError given three to five arguments keeps the file name (item 2) as its filename attribute
  // and, with five, item 4 as filename2, and its args shrink to the first two. For example,
  // OSError(2, 'No such file', 'a.txt') gets args (2, 'No such file') and filename 'a.txt'. Any
  // other exception, or OSError with another count, keeps every argument in args.
  if (issubtype(type_of(e), e_OSError) && n >= 3 && n <= 5) {
    setattr(e, intern("filename"), items[2]);
    if (n == 5) setattr(e, intern("filename2"), items[4]);
    n = 2;
  }
  // The tuple is made first and filled after, so an allocation inside mktuple cannot see a
  // half-built tuple.
  V a = mktuple(uint32_t(n));
  for (int i = 0; i < n; i++) P<Tuple>(a)->items[i] = items[i];
  return a;
}
// Both __new__ and __init__ build args from the positional arguments, so an exception made without
// a custom __init__ still has them. If a subclass's __init__ passes other arguments to the base
// __init__, those replace what __new__ stored.
NAT(exc_new) {
  UNUSED;
  Type* t = P<Type>(argv[0]);
  V e = instance_alloc(t);
  // args holds the shared empty tuple before exc_args runs, so the field is a tuple while setattr
  // and mktuple run.
  P<Exc>(e)->args = ST.empty_tuple;
  V a = exc_args(e, argc - 1, argv + 1);
  // Written with gc_set, as every reference stored into the exception in this file is.
  gc_set(e, &P<Exc>(e)->args, a);
  return e;
}
NAT(exc_init) {
  UNUSED;
  // Keyword arguments are taken only by ImportError, NameError and AttributeError and their
  // subclasses. Any other exception class given keywords raises TypeError.
  if (kw) {
    // the keywords some errors take for what they were about
    Type* t = type_of(argv[0]);
    // ImportError is tested first, so a subclass of it (a ModuleNotFoundError) is named as an
    // ImportError in the message.
    const char* base = issubtype(t, e_ImportError)      ? "ImportError"
                       : issubtype(t, e_NameError)      ? "NameError"
                       : issubtype(t, e_AttributeError) ? "AttributeError"
                                                        : nullptr;
    if (!base) throwf(e_TypeError, "%s() takes no keyword arguments", type_name(argv[0]));
    uint32_t pos = 0;
    V k, v;
    while (dict_next(kw, &pos, &k, &v)) {
      std::string key = sv(k);
      // Every one of the three takes name. The letter picks the extra one: ImportError takes path,
      // AttributeError takes obj, and NameError takes nothing more. For example, NameError(obj=1)
      // raises "'obj' is an invalid keyword argument for NameError()".
      bool ok = key == "name" || (base[0] == 'I' ? key == "path" : base[0] == 'A' && key == "obj");
      if (!ok) throwf(e_TypeError, "'%s' is an invalid keyword argument for %s()", key.c_str(), base);
      // Each accepted keyword becomes an attribute of the same name on the exception.
      setattr(argv[0], k, v);
    }
  }
  // A second __init__ call replaces args with its own positional arguments.
  V a = exc_args(argv[0], argc - 1, argv + 1);
  gc_set(argv[0], &P<Exc>(argv[0])->args, a);
  return NONE();
}
// add_note(note): a line the traceback shows under the error, kept in __notes__
NAT(exc_add_note) {
  // The note's type is checked before __notes__ is looked at, so a wrong note fails even when
  // __notes__ is broken.
  UNUSED;
  if (kind_of(argv[1]) != K_STR) throwf(e_TypeError, "note must be a str, not '%s'", type_name(argv[1]));
  V key = intern("__notes__");
  V notes = getattr_opt(argv[0], key);
  // __notes__ is made as an empty list on the first note only. A value a program stored there
  // itself is kept, and then it must be a list.
  if (!notes) {
    notes = mklist(0);
    setattr(argv[0], key, notes);
  }
  if (kind_of(notes) != K_LIST) throwf(e_TypeError, "Cannot add note: __notes__ is not a list");
  list_push(notes, argv[1]);
  return NONE();
}
NAT(exc_with_tb) {
  // Returns the exception itself, so `raise e.with_traceback(tb)` works in one expression.
  UNUSED;
  setattr(argv[0], intern("__traceback__"), argv[1]);
  return argv[0];
}
std::string exc_str(V v);
NAT(exc_str_m) { UNUSED; return mkstr(exc_str(argv[0])); }
NAT(exc_repr_m) {
  UNUSED;
  // Shows the class name and each argument's repr, joined by ", ". ValueError('x', 1) shows as
  // "ValueError('x', 1)", and a single argument gets no trailing comma, unlike a tuple's repr.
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
// Deleting reuses the setter with a zero value in the place of the new value.
NAT(obj_delattr) { UNUSED; extern void generic_setattr(V, V, V); generic_setattr(argv[0], attr_name(argv[1]), 0); return NONE(); }
NAT(obj_getattribute) {
  UNUSED;
  // plain lookup without the class's own __getattribute__
  V o = argv[0];
  V n = attr_name(argv[1]);
  Type* t = type_of(o);
  // The type's lookup flags are refreshed before they are saved, and saved so they can be put back
  // afterward.
  type_flags_fresh(t);
  uint8_t saved = t->has_getattribute;
  uint8_t saved2 = t->has_getattr;
  // With both flags clear, getattr takes its plain path and skips the class's __getattribute__ and
  // __getattr__, so a class's __getattribute__ that calls object.__getattribute__ does not call
  // itself again.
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
  // The module prefix is left out when the class's module is "builtins" or is not a str.
  if (t->module && kind_of(t->module) == K_STR && sv(t->module) != "builtins") mod = sv(t->module) + ".";
  char buf[32];
  // The address shown is the value itself in hexadecimal, so two live objects never show the same
  // address.
  snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)argv[0]);
  return mkstr("<" + mod + type_name_s(t) + " object at " + buf + ">");
}
NAT(obj_str) { UNUSED; return repr_of(argv[0]); }
// Identity only. Anything else returns NotImplemented, so the other operand's __eq__ gets its
// turn.
NAT(obj_eq) { UNUSED; return argv[0] == argv[1] ? TRUE_() : VP(&notimpl_obj); }
// object's != is the opposite of the object's own ==, unless that declines.
NAT(obj_ne) {
  UNUSED;
  V m = type_lookup(type_of(argv[0]), NAME(N_eq));
  // The __eq__ comes from the object's own type, so a subclass that overrides only __eq__ also
  // gets a matching !=. For example, if __eq__ returns True, != gives False.
  V r = m ? scall2(m, argv[0], argv[1]) : VP(&notimpl_obj);
  return r == VP(&notimpl_obj) ? r : BOOL(!truth(r));
}
// The hash comes from the object's value shifted right by four bits, so it stays fixed for as long
// as the object lives.
NAT(obj_hash) { UNUSED; return int_from_u64(uint64_t(argv[0]) >> 4); }
// The format text a __format__ is given: a str.
void format_spec_check(V spec) {
  // A None spec gets its own wording in the message, because type_name is not used for it.
  if (kind_of(spec) != K_STR)
    throwf(e_TypeError, "__format__() argument must be str, not %s", spec == NONE() ? "None" : type_name(spec));
}
NAT(obj_format) {
  UNUSED;
  format_spec_check(argv[1]);
  // object.__format__ accepts only an empty spec and then gives str(x). format(obj, '') is
  // str(obj), and format(obj, '>5') raises TypeError.
  if (P<Str>(argv[1])->len) throwf(e_TypeError, "unsupported format string passed to %s.__format__", type_name(argv[0]));
  return str_of(argv[0]);
}
NAT(obj_init_subclass) {
  (void)argc;
  // Keywords that reach object.__init_subclass__ are an error only when there are any. An empty
  // keyword dict passes.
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
  // A dict is looked up directly. A missing key raises KeyError whose only argument is the key.
  if (O(o)->kind == K_DICT) {
    V v = dict_lookup(o, argv[1]);
    if (!v) throw_exc(make_exc(e_KeyError, tuple_of({argv[1]})));
    return v;
  }
  // Any other kind is handled while AsBuiltin is in scope. That scope covers only this getitem
  // call, so the object is treated as its built-in type, in the way dunder_repr's comment
  // describes for repr.
  AsBuiltin plain(o);
  return getitem(o, argv[1]);
}
DUNDER(dunder_setitem) {
  UNUSED;
  V o = argv[0];
  // A dict stores directly. Other kinds store through setitem while AsBuiltin is in scope.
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
    // Removing a dict key that is not there raises KeyError with the key, the same as __getitem__
    // does.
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
  // A set's table holds keys as set_key makes them, so a membership test converts the probe the
  // same way before the lookup.
  if (O(o)->kind == K_SET) return BOOL(dict_lookup(o, set_key(argv[1])) != 0);
  AsBuiltin plain(o);
  return BOOL(contains(o, argv[1]));
}
DUNDER(dunder_len) {
  UNUSED;
  V o = argv[0];
  // A list's, dict's or set's length is read from its header. Any other kind asks len_of while
  // AsBuiltin is in scope.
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
  // A small int is not a heap object, so its repr needs no AsBuiltin scope.
  if (is_small(o)) return mkstr(repr_s(o));
  AsBuiltin plain(o);
  return mkstr(repr_s(o));
}

// ---- list methods ---------------------------------------------------------------------------
NAT(list_append) { UNUSED; list_push(argv[0], argv[1]); return NONE(); }
// (the loop appends to a list itself when a method call finds this, and
// pops its last item)
extern const NativeFn list_append_native, list_pop_native;
// Exported under a second name so the loop can recognise the append method by its function.
const NativeFn list_append_native = list_append;
NAT(list_extend) { UNUSED; list_extend_v(argv[0], argv[1]); return NONE(); }
NAT(list_insert_m) { UNUSED; list_insert(argv[0], index_of(argv[1]), argv[2]); return NONE(); }
NAT(list_pop_m) {
  UNUSED;
  // popping until the list is empty is common control flow (while True: try: stack.pop())
  int64_t i = argc > 1 ? index_of(argv[1]) : -1;
  // [].pop() raises IndexError "pop from empty list".
  if (!P<List>(argv[0])->len) return soft_raisef(e_IndexError, "pop from empty list");
  return list_pop(argv[0], i);
}
const NativeFn list_pop_native = list_pop_m;
// Removes only the first matching item. Identity is tested before eq, so an item that is not equal
// to itself (a NaN) is still found when it is that very object.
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
// Shared by list.index and tuple.index; a result of -1 means the item was not found. For example,
// [1,2,3].index(3, -2) starts at 1 and returns 2.
static int64_t seq_index(V s, V x, int argc, V* argv) {
  int64_t n = len_of(s);
  // bounds as a slice's: past any index they clamp
  auto bound = [](V v) -> int64_t {
    if (!int_is(v) && !type_lookup(type_of(v), NAME(N_index)))
      throwf(e_TypeError, "slice indices must be integers or have an __index__ method");
    // An int too big for 64 bits becomes plus or minus INT64_MAX / 4. That is past any length, yet
    // a + n cannot overflow with it. For example, [1,2].index(1, 10**30) searches nothing and
    // raises ValueError.
    if (!is_small(v) && kind_of(v) == K_BIGINT && !int_fits_i64(v)) return int_sign(v) < 0 ? INT64_MIN / 4 : INT64_MAX / 4;
    return index_of(v);
  };
  int64_t a = argc > 2 ? bound(argv[2]) : 0, b = argc > 3 ? bound(argv[3]) : n;
  // Negative bounds count from the end and are clamped at zero. An end past the length is bounded
  // by the loop condition.
  if (a < 0) a = std::max<int64_t>(0, a + n);
  if (b < 0) b = std::max<int64_t>(0, b + n);
  // The length is read again at each step because item_eq may run code that shortens the list.
  for (int64_t i = a; i < b && i < (kind_of(s) == K_LIST ? int64_t(P<List>(s)->len) : int64_t(P<Tuple>(s)->len)); i++) {
    V y = kind_of(s) == K_LIST ? P<List>(s)->items[i] : P<Tuple>(s)->items[i];
    if (item_eq(y, x)) return i;
  }
  return -1;
}
NAT(list_index) {
  UNUSED;
  int64_t i = seq_index(argv[0], argv[1], argc, argv);
  // The message holds the item's repr, as in "5 is not in list".
  if (i < 0) return soft_raisef(e_ValueError, "%s is not in list", repr_s(argv[1]).c_str());
  return int_from_i64(i);
}
NAT(tuple_index) {
  UNUSED;
  int64_t i = seq_index(argv[0], argv[1], argc, argv);
  if (i < 0) return soft_raisef(e_ValueError, "tuple.index(x): x not in tuple");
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
  // Items move in place, and gc_items_moved is told, as list sorting does after it reorders a
  // list.
  std::reverse(l->items, l->items + l->len);
  gc_items_moved(argv[0]);
  return NONE();
}
NAT(list_copy) {
  UNUSED;
  // The copy is always a plain list, even when self is a list subclass.
  V r = mklist(0);
  list_extend_v(r, argv[0]);
  return r;
}
NAT(list_clear) {
  UNUSED;
  List* l = P<List>(argv[0]);
  // Each slot is zeroed before the length drops, so the block no longer refers to the old items.
  // The block and its capacity stay for later appends.
  for (uint32_t i = 0; i < l->len; i++) l->items[i] = 0;
  l->len = 0;
  return NONE();
}

// ---- dict methods ----------------------------------------------------------------------------
static V mkview(V d, int which) {
  // aux holds which view it is: 0 keys, 1 values, 2 items. The view holds the dict itself, not a
  // copy of it.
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
  // Stops at the first item of the iterable that the view contains. A values view does not get
  // this method.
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
  // The default is None when no default argument is given.
  return v ? v : (argc > 2 ? argv[2] : NONE());
}
NAT(dict_pop) {
  UNUSED;
  V old;
  // Without a default, a missing key raises KeyError whose only argument is the key.
  if (dict_remove(argv[0], argv[1], &old)) return old;
  if (argc > 2) return argv[2];
  return soft_raise(make_exc(e_KeyError, tuple_of({argv[1]})));
}
NAT(dict_popitem) {
  UNUSED;
  Dict* d = P<Dict>(argv[0]);
  // Scans the entry array from its end, so the entry taken is the last live one.
  for (uint32_t i = d->nent; i-- > 0;) {
    if (d->ent[i].key) {
      V k = d->ent[i].key, v = read_binding(&d->ent[i].val);
      // The pair is made before the entry is removed, while its key and value are still read from
      // it.
      V t = tuple_of({k, v});
      dict_remove(argv[0], k);
      // The dict pointer is fetched again after the removal.
      d = P<Dict>(argv[0]);
      while (d->nent > 0 && !d->ent[d->nent - 1].key) d->nent--;
      return t;
    }
  }
  return soft_raisef(e_KeyError, "popitem(): dictionary is empty");
}
NAT(dict_setdefault) {
  UNUSED;
  V v = dict_lookup(argv[0], argv[1]);
  if (v) return v;
  // With no default given, None is stored and returned. For example, d.setdefault('k') makes
  // d['k'] None.
  V d = argc > 2 ? argv[2] : NONE();
  dict_store(argv[0], argv[1], d);
  return d;
}
NAT(dict_update) {
  // Keywords go to dict_update_from along with the optional positional source. The table marks
  // this method as taking keywords.
  dict_update_from(argv[0], argc > 1 ? argv[1] : 0, kw);
  return NONE();
}
NAT(dict_copy_m) {
  UNUSED;
  V r = dict_copy(argv[0]);
  // The copy's type is forced to dict, so a dict subclass's copy() gives a plain dict.
  O(r)->type = &t_dict;
  return r;
}
NAT(dict_clear_m) { UNUSED; dict_clear(argv[0]); return NONE(); }
NAT(dict_fromkeys) {
  UNUSED;
  // argv[0] is the class (the table's flag 1). The result is that class called with no arguments,
  // and keys go in through setitem, so a subclass's __setitem__ runs. For example,
  // dict.fromkeys('ab', 0) gives {'a': 0, 'b': 0}.
  V d = call0(argv[0]);
  V v = argc > 2 ? argv[2] : NONE();
  V it = get_iter(argv[1]);
  for (V k; (k = iter_next(it));) setitem(d, k, v);
  return d;
}

// ---- set methods ------------------------------------------------------------------------------
static void need_mutable(V s) {
  // A nonzero aux marks a frozen set. Only add reaches this check among the methods in this file.
  if (P<Dict>(s)->aux) throwf(e_AttributeError, "'frozenset' object has no attribute 'add'");
}
NAT(set_add_m) { UNUSED; need_mutable(argv[0]); set_add(argv[0], argv[1]); return NONE(); }
NAT(set_remove) {
  UNUSED;
  // remove raises KeyError for a missing key, while discard below ignores it.
  if (!dict_remove(argv[0], set_key(argv[1]))) return soft_raise(make_exc(e_KeyError, tuple_of({argv[1]})));
  return NONE();
}
NAT(set_discard) { UNUSED; dict_remove(argv[0], set_key(argv[1])); return NONE(); }
NAT(set_pop) {
  UNUSED;
  V k = set_pop_key(argv[0]);
  // The key is chosen by set_pop_key first and then removed. An empty set raises KeyError.
  if (!k) return soft_raisef(e_KeyError, "pop from an empty set");
  dict_remove(argv[0], k);
  return k;
}
NAT(set_clear) { UNUSED; dict_clear(argv[0]); return NONE(); }
NAT(set_copy) {
  UNUSED;
  V r = dict_copy(argv[0]);
  // The type follows aux, so a subclass's copy is a plain set or frozenset of the same frozenness.
  O(r)->type = P<Dict>(argv[0])->aux ? &t_frozenset : &t_set;
  return r;
}
// a frozenset cannot change, so its copy is itself (a subclass's is a plain frozenset)
NAT(frozenset_copy) {
  // Anything else, such as a frozenset subclass, goes through set_copy, which gives a new plain
  // frozenset.
  if (O(argv[0])->type == &t_frozenset) return argv[0];
  return set_copy(argc, argv, kw);
}
// Serves all eight union, intersection, difference and symmetric-difference methods. argv[0] is
// self, and each later argument is combined with the result r so far. inplace marks the *_update
// forms, which change argv[0] and return None.
static V set_multi(int argc, V* argv, int op, bool inplace) {
  // an intersection or symmetric difference is a new set built as the
  // operator builds it (a copy changed in place would lay its keys out
  // otherwise); a union or difference starts as a copy
  bool fresh = !inplace && argc > 1 && (op == OP_AND || op == OP_XOR);
  // a difference with a set or dict first is the operator's, the keys of any
  // other iterable are taken out of a copy
  uint8_t k1 = argc > 1 ? kind_of(argv[1]) : 0;
  // With sub_first, set.difference of a set or dict starts from argv[0] itself. The first step
  // then makes a new set rather than changing self.
  bool sub_first = !inplace && op == OP_SUB && (k1 == K_SET || k1 == K_DICT);
  // r is argv[0] itself when it will not be changed in place or when it is meant to be. Otherwise
  // r is a private copy that the steps may change.
  V r = inplace || fresh || sub_first ? argv[0] : set_copy(1, argv, 0);
  for (int i = 1; i < argc; i++) {
    // A mutable set's union with an iterable that is not a set adds its items one by one, without
    // building a set of them first.
    if (op == OP_OR && kind_of(argv[i]) != K_SET && !P<Dict>(r)->aux) {  // added one by one, as they come
      V it = get_iter(argv[i]);
      for (V x; (x = iter_next(it));) set_add(r, x);
      continue;
    }
    if (op == OP_AND && kind_of(argv[i]) != K_SET) {
      // the keys r holds kept in the order the iterable gives them, as
      // python3's set of them takes them in
      V keep = mkset(P<Dict>(r)->aux);
      V it = get_iter(argv[i]);
      for (V x; (x = iter_next(it));)
        if (set_has(r, x)) set_add(keep, x);
      // The intersection method takes keep as its result. The update form moves keep's table into
      // self, or falls back to an in-place set_binop when set_take_table refuses.
      if (!inplace) r = keep;
      else if (!set_take_table(r, keep)) r = set_binop(OP_AND, r, keep, true);
      continue;
    }
    if (op == OP_XOR && fresh && kind_of(argv[i]) != K_SET) {
      // a set of the iterable's keys, as they come, then r's toggled in it
      V other = to_set(argv[i]);
      r = set_binop(OP_XOR, other, r, true);
      // When self is a frozenset, the result becomes one too, because it was built from the
      // iterable's own set.
      if (P<Dict>(argv[0])->aux) {
        P<Dict>(r)->aux = 1;
        O(r)->type = &t_frozenset;
      }
      continue;
    }
    // The last flag asks for an in-place operation only when r is already private: a copy, or the
    // set being updated. While r is still argv[0] (fresh, or the first step of sub_first),
    // set_binop gives a new set.
    r = set_binop(op, r, to_set(argv[i]), !fresh && !(sub_first && i == 1));
  }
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
// Any iterable argument is first made into a set and then compared with <= (issuperset with >=).
NAT(set_issubset) { UNUSED; return richcmp(argv[0], to_set(argv[1]), CMP_LE); }
NAT(set_issuperset) { UNUSED; return richcmp(argv[0], to_set(argv[1]), CMP_GE); }
NAT(set_isdisjoint) {
  UNUSED;
  V o = to_set(argv[1]);
  uint32_t pos = 0;
  V k;
  // Walks self's keys and stops at the first one the other set has.
  while (dict_next(argv[0], &pos, &k, nullptr))
    if (set_has(o, k)) return FALSE_();
  return TRUE_();
}

// ---- int and float methods ------------------------------------------------------------------
NAT(int_bit_length) { UNUSED; return mk_small(int64_t(int_bit_length(argv[0]))); }
NAT(int_bit_count) {
  UNUSED;
  if (is_small(argv[0])) {
    int64_t x = small_val(argv[0]);
    // A negative value counts the bits of its magnitude. For example, -5 gives 0 - (-5) = 5, which
    // is 101 in binary, so the count is 2.
    return mk_small(__builtin_popcountll(x < 0 ? 0 - uint64_t(x) : uint64_t(x)));
  }
  // A big int is written out in base 2 and its '1' characters are counted. A minus sign is not one
  // of them.
  std::string s = int_to_string(argv[0], 2);
  return mk_small(std::count(s.begin(), s.end(), '1'));
}
// to_bytes() and from_bytes() (who): "big" unless "little" is asked for
static bool byte_order_little(V order, const char* who) {
  // The default order is big when no byteorder is given.
  if (!order) return false;
  if (kind_of(order) != K_STR)
    throwf(e_TypeError, "%s() argument 'byteorder' must be str, not %s", who,
           order == NONE() ? "None" : type_name(order));
  std::string o = sv(order);
  if (o != "little" && o != "big") throwf(e_ValueError, "byteorder must be either 'little' or 'big'");
  return o == "little";
}
// more than the two positional parameters, when no more than all three
static void bytes_positional_check(int argc, const char* fn) {
  // argc includes self, so argc > 3 means more than two positional arguments. For example,
  // to_bytes(2, 'big', True) reports "(3 given)".
  if (argc > 3) throwf(e_TypeError, "%s() takes at most 2 positional arguments (%d given)", fn, argc - 1);
}
NAT(int_to_bytes) {
  bytes_positional_check(argc, "to_bytes");
  kw_check(kw, {"length", "byteorder", "signed"}, "to_bytes", argc - 1);
  V len = argc > 1 ? argv[1] : kw_get(kw, "length");
  V order = argc > 2 ? argv[2] : kw_get(kw, "byteorder");
  V sig = kw_get(kw, "signed");
  // The length is 1 when none is given.
  int64_t n = len ? index_of(len) : 1;
  bool little = byte_order_little(order, "to_bytes");
  bool is_signed = sig && truth(sig);
  V v = argv[0];
  if (n < 0) throwf(e_ValueError, "length argument must be non-negative");
  if (n > INT64_MAX - int64_t(sizeof(Str))) throwf(e_OverflowError, "byte string is too large");
  if (int_sign(v) < 0 && !is_signed) throwf(e_OverflowError, "can't convert negative int to unsigned");
  std::string out(size_room(size_t(n)), '\0');
  V x = v;
  // A negative value becomes its two's complement in n bytes by adding 2**(8n). For example,
  // (-1).to_bytes(2, 'big', signed=True) works on 65535 and gives b'\xff\xff'. A value still
  // negative after that did not fit.
  if (int_sign(v) < 0) x = binop(OP_ADD, v, binop(OP_LSHIFT, mk_small(1), int_from_i64(8 * n)));
  // x's bytes from the lowest, by the machine word or from its hexadecimal
  // digits (linear in its size); too big when anything is left above n bytes
  bool over = int_sign(x) < 0;
  // put writes the i-th byte from the low end, at the front for little and at the back for big.
  auto put = [&](int64_t i, unsigned b) { out[size_t(little ? i : n - 1 - i)] = char(b); };
  if (!over && int_fits_i64(x)) {
    uint64_t u = uint64_t(int_as_i64(x));
    // Bytes past the eighth stay the zeros that out was made with. For example, 256.to_bytes(1,
    // 'big') leaves 1 above the first byte, so over is set.
    for (int64_t i = 0; i < n && i < 8; i++) put(i, unsigned(u >> (8 * i)) & 255);
    over = n < 8 && (u >> (8 * n)) != 0;
  } else if (!over) {
    std::string h = int_to_string(x, 16);
    // More hex digits than 2n means the value needs more than n bytes. The digits are read as
    // lowercase, which is how the digit function below expects them.
    over = h.size() > size_t(2 * n);
    auto digit = [&](size_t k) -> unsigned {  // k-th hex digit from the lowest
      if (k >= h.size()) return 0;
      char c = h[h.size() - 1 - k];
      return unsigned(c <= '9' ? c - '0' : c - 'a' + 10);
    };
    for (int64_t i = 0; !over && i < n && size_t(2 * i) < h.size(); i++)
      put(i, digit(size_t(2 * i)) | digit(size_t(2 * i + 1)) << 4);
  }
  // A signed result must have its top bit match the value's sign. For example, 128.to_bytes(1,
  // 'big', signed=True) gives 0x80 for a positive value and raises OverflowError.
  if (over || (is_signed && int_sign(v) >= 0 && n > 0 && (out[little ? n - 1 : 0] & 0x80)) ||
      (is_signed && int_sign(v) < 0 && n > 0 && !(out[little ? n - 1 : 0] & 0x80)))
    throwf(e_OverflowError, "int too big to convert");
  return mkbytes(out.data(), out.size());
}
NAT(int_from_bytes) {
  bytes_positional_check(argc, "from_bytes");
  V src = argc > 1 ? argv[1] : kw_get(kw, "bytes");
  // A missing bytes argument is reported only when no more than three arguments were given in all.
  // With more, kw_check reports the unknown keyword instead.
  if (!src && argc - 1 + (kw ? int(P<Dict>(kw)->used) : 0) <= 3)
    throwf(e_TypeError, "from_bytes() missing required argument 'bytes' (pos 1)");
  kw_check(kw, {"bytes", "byteorder", "signed"}, "from_bytes", argc - 1);
  V order = argc > 2 ? argv[2] : kw_get(kw, "byteorder");
  V sig = kw_get(kw, "signed");
  bool little = byte_order_little(order, "from_bytes");
  // a buffer or an iterable of byte values: text or a count is no bytes here
  if (kind_of(src) == K_STR || int_is(src)) throwf(e_TypeError, "cannot convert '%s' object to bytes", type_name(src));
  std::string b = bytes_from_any(src, 0, 0, "bytes");
  // up to 8 bytes in a machine word; more as hexadecimal digits, read in
  // one pass (linear in the size)
  V r;
  size_t nb = b.size();
  // byte(i) walks from the most significant byte in either order.
  auto byte = [&](size_t i) { return (unsigned char)b[little ? nb - 1 - i : i]; };  // from the highest
  if (nb <= 8) {
    uint64_t u = 0;
    for (size_t i = 0; i < nb; i++) u = u << 8 | byte(i);
    r = int_from_u64(u);
  } else {
    // Longer input becomes a base-16 digit string of two digits per byte, parsed once.
    static const char dg[] = "0123456789abcdef";
    std::string h(2 * nb, '0');
    for (size_t i = 0; i < nb; i++) {
      h[2 * i] = dg[byte(i) >> 4];
      h[2 * i + 1] = dg[byte(i) & 15];
    }
    r = int_parse(h.data(), h.size(), 16);
  }
  // When the signed flag is true and the top bit is set, 2**(8 * len) is subtracted. For example,
  // b'\xff\xfe' read big and signed is 65534 - 65536, which is -2. Empty input stays 0.
  if (sig && truth(sig) && !b.empty() && ((unsigned char)b[little ? b.size() - 1 : 0] & 0x80))
    r = binop(OP_SUB, r, binop(OP_LSHIFT, mk_small(1), int_from_i64(int64_t(8 * b.size()))));
  return r;
}
// A bool becomes the plain int 0 or 1, and anything else is returned as it is. The int table also
// uses this for conjugate, and int_as_ratio uses it for its numerator.
NAT(int_index_m) { UNUSED; return kind_of(argv[0]) == K_BOOL ? mk_small(argv[0] == TRUE_()) : argv[0]; }
// the float itself (as a plain float): a real number is its own conjugate
NAT(float_conjugate) {
  UNUSED;
  return type_of(argv[0]) == &t_float ? argv[0] : mkfloat(P<Float>(argv[0])->d);
}
NAT(float_is_integer) {
  UNUSED;
  double d = P<Float>(argv[0])->d;
  // Infinities and NaN are not integers.
  return BOOL(std::isfinite(d) && d == std::floor(d));
}
NAT(float_as_ratio) {
  UNUSED;
  double d = P<Float>(argv[0])->d;
  if (std::isinf(d)) throwf(e_OverflowError, "cannot convert Infinity to integer ratio");
  if (std::isnan(d)) throwf(e_ValueError, "cannot convert NaN to integer ratio");
  int e;
  // frexp gives m with magnitude in [0.5, 1). Doubling m and lowering e keeps d = m * 2**e until m
  // is whole. For example, 0.75 goes 0.75 -> 1.5 -> 3 with e = -2, giving (3, 4). 8.0 goes 0.5 ->
  // 1 with e = 3, giving (8, 1). Zero gives (0, 1).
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
  // Surrounding whitespace is dropped and the text is lowercased, so "0X" and "P" are accepted.
  std::string t = s.substr(a, e - a), low;
  for (char c : t) low += char(tolower((unsigned char)c));
  size_t sign = !low.empty() && (low[0] == '-' || low[0] == '+') ? 1 : 0;
  std::string body = low.substr(sign);
  // inf, infinity and nan, with an optional sign, go straight to strtod.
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
    // For example, "  -0X1.8p1 " becomes the body "1.8p1" and then the text "-0x1.8p1", which
    // reads as -3.0.
    body = "0x" + body;
  }
  std::string text = (sign ? low.substr(0, 1) : "") + body;
  char* end = nullptr;
  double d = strtod(text.c_str(), &end);
  if (!end || *end) throwf(e_ValueError, "invalid hexadecimal floating-point string");
  // A finite string whose value is too large for a double comes back from strtod as infinity, and
  // that is reported as OverflowError.
  if (!special && std::isinf(d)) throwf(e_OverflowError, "hexadecimal value too large to represent as a float");
  V r = mkfloat(d);
  // argv[0] is the class, so a float subclass is called with the plain float that was read.
  return P<Type>(argv[0]) == &t_float ? r : call1(argv[0], r);
}
// Always a denominator of 1. A bool gives (0, 1) or (1, 1).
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
  // The biased exponent and the 52 fraction bits are taken straight from the double's bits.
  int ex = int((bits >> 52) & 0x7FF);
  uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
  char buf[64];
  // For example, 1.0 gives "0x1.0000000000000p+0", 0.5 gives "0x1.0000000000000p-1", and -0.0
  // keeps its sign as "-0x0.0p+0".
  if (ex == 0 && frac == 0) snprintf(buf, sizeof buf, "%s0x0.0p+0", sign);
  else if (ex == 0) snprintf(buf, sizeof buf, "%s0x0.%013llxp-1022", sign, (unsigned long long)frac);
  else snprintf(buf, sizeof buf, "%s0x1.%013llxp%+d", sign, (unsigned long long)frac, ex - 1023);
  return mkstr(buf);
}

// ---- range / memoryview ---------------------------------------------------------------------
NAT(range_index) {
  UNUSED;
  Range* r = P<Range>(argv[0]);
  V x = argv[1];
  uint8_t k = kind_of(x);
  // Values of kind K_BIGINT or K_BOOL of a built-in type get a membership test and then
  // arithmetic. __int128 keeps x - start from overflowing. For example, range(10, 0, -2).index(4)
  // is (4 - 10) / -2, which is 3.
  if ((k == K_BIGINT || k == K_BOOL) && type_of(x)->builtin) {
    if (!contains(argv[0], x)) throwf(e_ValueError, "%s is not in range", repr_s(x).c_str());
    return int_from_i64(int64_t((__int128(int_as_i64(x)) - r->start) / r->step));
  }
  // anything else (a float, an int subclass) is looked for as a sequence's item is
  int64_t n = len_of(argv[0]);
  for (int64_t i = 0; i < n; i++)
    if (eq(int_from_i64(int64_t(__int128(r->start) + __int128(i) * r->step)), x)) return int_from_i64(i);
  throwf(e_ValueError, "sequence.index(x): x not in sequence");
}
// A range's items are all distinct, so a count is 0 or 1.
NAT(range_count) { UNUSED; return mk_small(contains(argv[0], argv[1]) ? 1 : 0); }
NAT(mv_tobytes) {
  UNUSED;
  size_t n;
  uint8_t* p = bytes_data(argv[0], &n);
  // The bytes come from bytes_data on the view and are copied into a new bytes object.
  return mkbytes(p, n);
}
// A released view refuses every use; `with memoryview(x) as m:` releases
// it at the end.
NAT(mv_release) {
  UNUSED;
  // Only the flag changes. After it is set, mv_live raises on every later use.
  P<MemView>(argv[0])->released = 1;
  return NONE();
}
NAT(mv_enter) {
  UNUSED;
  // Entering a view that is already released raises, through mv_live.
  mv_live(argv[0]);
  return argv[0];
}
NAT(mv_exit) {
  UNUSED;
  P<MemView>(argv[0])->released = 1;
  // False, so an exception raised inside the with block is not swallowed.
  return FALSE_();
}

// ---- bytes and str share these ----------------------------------------------------------------
NAT(bytes_decode) {
  kw_check(kw, {"encoding", "errors"}, "decode", argc - 1);
  V enc = argc > 1 ? argv[1] : kw_get(kw, "encoding");
  V err = argc > 2 ? argv[2] : kw_get(kw, "errors");
  // The encoding and errors are checked by codec_args before anything is decoded.
  codec_args(enc, err, "decode");
  return decode_to_str(argv[0], enc, err);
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
  // A bytes_per_sep outside 32 bits, including ints too big for 64, raises OverflowError before
  // the separator is looked at.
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
    // Only the separator's one character is checked for being ASCII, after its length and kind.
    if ((unsigned char)sep[0] >= 0x80) throwf(e_ValueError, "sep must be ASCII.");
  }
  size_t group = size_t(every < 0 ? -every : every);
  static const char digits[] = "0123456789abcdef";
  if (sep.empty() || !group) {
    Str* o = str_alloc(2 * n, uint32_t(2 * n));
    // The source pointer is fetched again after str_alloc, as this code does after allocations.
    p = bytes_data(argv[0], &n);
    for (size_t i = 0; i < n; i++) {
      o->data[2 * i] = digits[p[i] >> 4];
      o->data[2 * i + 1] = digits[p[i] & 15];
    }
    // Empty input gives the shared empty str.
    return n ? VP(o) : ST.empty_str;
  }
  std::string out;
  for (size_t i = 0; i < n; i++) {
    // A separator goes before each byte whose count from the grouping side divides evenly by the
    // group size. For example, b'\x01\x02\x03'.hex(':', 2) gives "01:0203", and with -2 it gives
    // "0102:03".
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
    // Spaces are skipped only between pairs. A space inside a pair is reported at its position: "0
    // 1" fails at 1, while "01 ff" gives b'\x01\xff'.
    if (c == ' ' && hi < 0) continue;
    int d = isdigit((unsigned char)c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) throwf(e_ValueError, "non-hexadecimal number found in fromhex() arg at position %zu", i);
    if (hi < 0) hi = d;
    else {
      out += char(hi * 16 + d);
      hi = -1;
    }
  }
  // A lone last digit is reported at the end of the string.
  if (hi >= 0) throwf(e_ValueError, "non-hexadecimal number found in fromhex() arg at position %zu", s.size());
  // bytearray.fromhex gives a bytearray. Every other class, including a bytes subclass, gets plain
  // bytes.
  if (P<Type>(argv[0]) == &t_bytearray) return bytearray_from(out.data(), out.size());
  return mkbytes(out.data(), out.size());
}
NAT(ba_append) {
  UNUSED;
  // byte_value gives the value that is appended as one byte.
  uint8_t b = uint8_t(byte_value(argv[1]));
  bytearray_append(argv[0], &b, 1);
  return NONE();
}
NAT(ba_extend) {
  UNUSED;
  // a buffer or an iterable of byte values (text's items are no integers)
  V src = argv[1];
  // An empty str passes and adds nothing. A non-empty str raises the same TypeError that reading
  // its first character as a byte would.
  if (kind_of(src) == K_STR && P<Str>(src)->len)
    throwf(e_TypeError, "'str' object cannot be interpreted as an integer");
  // An argument that is not a buffer must be iterable and not an int. src then becomes its
  // iterator for bytes_from_any.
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
  // A negative index counts from the end, so pop() with no index takes the last byte.
  if (i < 0) i += b->len;
  if (i < 0 || i >= int64_t(b->len)) throwf(e_IndexError, "pop index out of range");
  uint8_t v = b->buf->data[i];
  // The bytes after i move down one place. The buffer keeps its size.
  memmove(b->buf->data + i, b->buf->data + i + 1, b->len - i - 1);
  b->len--;
  return mk_small(v);
}
NAT(ba_remove) {
  UNUSED;
  int v = byte_value(argv[1]);
  ByteArray* b = P<ByteArray>(argv[0]);
  // memchr finds the first byte equal to the value, so only the first occurrence is removed.
  uint8_t* p = b->len ? static_cast<uint8_t*>(memchr(b->buf->data, v, b->len)) : nullptr;
  if (!p) throwf(e_ValueError, "value not found in bytearray");
  size_t i = size_t(p - b->buf->data);
  memmove(p, p + 1, b->len - i - 1);
  b->len--;
  return NONE();
}
NAT(mv_tolist) {
  UNUSED;
  // Items come from the view's iterator, so they are whatever it yields for the view's format.
  V it = get_iter(argv[0]);
  V l = mklist(0);
  for (V x; (x = iter_next(it));) list_push(l, x);
  return l;
}
// Only the length is reset, and the buffer stays allocated.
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
  // The index is clamped as list.insert clamps it: -100 on a 3-byte array inserts at 0, and 10
  // appends.
  if (i < 0) i += b->len;
  if (i < 0) i = 0;
  if (i > int64_t(b->len)) i = b->len;
  // Room is reserved before the shift, and the object pointer is fetched again after reserving.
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

// Each entry gives a name, a function, a lowest and a highest argument count that includes argv[0]
// (-1 means no limit), a flag, and whether keywords are passed. The flag is 2 on every __new__, 1
// where argv[0] is the class (fromkeys, from_bytes, fromhex, __init_subclass__), and 3 on
// memoryview's itemsize, format, nbytes and readonly.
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
// The *_update methods and add, remove, discard, pop and clear appear only here. A frozenset's
// table below has none of them.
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
// copy is frozenset_copy, which returns an exact frozenset itself.
static const MethodDef frozenset_methods[] = {
    {"__new__", set_new, 1, -1, 2, 1},
    {"copy", frozenset_copy, 1, 1, 0, 0},
    {"union", set_union, 1, -1, 0, 0},
    {"intersection", set_intersection, 1, -1, 0, 0},
    {"difference", set_difference, 1, -1, 0, 0},
    {"symmetric_difference", set_symdiff, 2, 2, 0, 0},
    {"issubset", set_issubset, 2, 2, 0, 0},
    {"issuperset", set_issuperset, 2, 2, 0, 0},
    {"isdisjoint", set_isdisjoint, 2, 2, 0, 0},
    {"__repr__", dunder_repr, 1, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};
// conjugate shares __index__'s function. A bool therefore gives a plain 0 or 1 from either.
static const MethodDef int_methods[] = {
    {"__new__", int_new, 1, 3, 2, 1},
    {"bit_length", int_bit_length, 1, 1, 0, 0},
    {"bit_count", int_bit_count, 1, 1, 0, 0},
    {"to_bytes", int_to_bytes, 1, 4, 0, 1},
    {"from_bytes", int_from_bytes, 1, 4, 1, 1},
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
// __new__ takes exactly the class and one object.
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
// map needs at least a class, a function and one iterable, and filter needs exactly those three.
static const MethodDef map_methods[] = {{"__new__", map_new, 3, -1, 2, 0}, {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef filter_methods[] = {{"__new__", filter_new, 3, 3, 2, 0}, {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef reversed_methods[] = {{"__new__", reversed_new, 2, 2, 2, 0}, {nullptr, nullptr, 0, 0, 0, 0}};
static const MethodDef str_ctor[] = {{"__new__", str_new, 1, 4, 2, 1},
                                     {"__repr__", dunder_repr, 1, 1, 0, 0},
                                     {nullptr, nullptr, 0, 0, 0, 0}};

extern const MethodDef text_methods[];  // strmethods.cpp
extern const MethodDef str_methods[];
extern const MethodDef bytes_shared_methods[];

void install_builtin_dunders();  // dunders.cpp

// object's methods go in first, then the dunders. Each built-in type then gets its own table.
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
  // str gets its constructor and repr, then the methods it shares with bytes and bytearray, then
  // its own.
  type_add_methods(&t_str, str_ctor);
  type_add_methods(&t_str, text_methods);
  type_add_methods(&t_str, str_methods);
  // bytes and bytearray each get their own table plus both shared tables.
  type_add_methods(&t_bytes, bytes_methods);
  type_add_methods(&t_bytes, text_methods);
  type_add_methods(&t_bytes, bytes_shared_methods);
  type_add_methods(&t_bytearray, bytearray_methods);
  type_add_methods(&t_bytearray, text_methods);
  type_add_methods(&t_bytearray, bytes_shared_methods);
  type_add_methods(&t_memview, memview_methods);
  type_add_methods(&t_range, range_methods);
  type_add_methods(&t_slice, slice_methods);
  type_add_methods(&t_property, property_methods);
  type_add_methods(&t_staticm, staticm_methods);
  type_add_methods(&t_classm, classm_methods);
  type_add_methods(&t_iter, iter_methods);
  // Every iterator class gets __iter__ and __next__, and enumerate, zip, map, filter and reversed
  // get them next to their __new__.
  for (Type& t : t_iter_classes) type_add_methods(&t, iter_methods);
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
  // isdisjoint goes on the keys and items views only. A values view has none.
  type_add_methods(&t_dict_keys, view_methods);
  type_add_methods(&t_dict_items, view_methods);
  // Put on BaseException, so every exception class inherits these methods.
  type_add_methods(e_BaseException, exc_methods);

  // The built-in functions, in the same entry layout as the method tables. print, min, max, sum,
  // sorted, round, pow, compile and __import__ take keywords.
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
  // Each function is stored in the builtins dict under its interned name until the entry with a
  // null name ends the table.
  for (const MethodDef* d = funcs; d->name; d++) dict_store(ST.builtins, intern(d->name), builtin_native(d));
}

}  // namespace pykit
