// The built-in functions, the iterators of the built-in callables (enumerate,
// zip, map, filter, reversed) and the methods of generators.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "python/kit/builtins_shared.h"

namespace pykit {

// Gives null when no keywords were passed at all; otherwise gives the dict's value under the
// interned name, which callers take as absent when it is null.
V kw_get(V kw, const char* name) {
  if (!kw) return 0;
  return dict_lookup_str(kw, intern(name));
}

// A built-in's keywords as python3 checks them: each must name one of its
// parameters (names: the positional ones in order, a positional-only one as
// null, then the keyword-only ones), and not one given by position too
// (given: how many were). Counted: more arguments than it has parameters
// are refused first, as python3's argument parsers refuse them.
void kw_check(V kw, std::initializer_list<const char*> names, const char* fn, int given, bool counted) {
  if (!kw) return;
  // total counts positional and keyword arguments together, and most counts every parameter,
  // including a null positional-only entry. E.g. enumerate(x, 1, start=2) has given 2 and one
  // keyword, so total is 3 against most 2, and it is refused with "takes at most 2 arguments (3
  // given)". The word "keyword " appears in the message only when given is 0.
  int total = given + int(P<Dict>(kw)->used), most = int(names.size());
  if (counted && total > most)
    throwf(e_TypeError, "%s() takes at most %d %sargument%s (%d given)", fn, most, given ? "" : "keyword ",
           most == 1 ? "" : "s", total);
  uint32_t pos = 0;
  V k, v;
  // Each keyword is matched to its parameter's index. A null entry never matches, so naming a
  // positional-only parameter is refused as an invalid keyword.
  while (dict_next(kw, &pos, &k, &v)) {
    std::string key = sv(k);
    int i = 0, at = -1;
    for (const char* a : names) {
      if (a && key == a) at = i;
      i++;
    }
    if (at < 0) throwf(e_TypeError, "'%s' is an invalid keyword argument for %s()", key.c_str(), fn);
    // An index below given was already filled by position, and the message counts positions from
    // 1. E.g. sum([], 0, start=1) has given 2 and 'start' at index 1, so it reports position 2.
    if (at < given)
      throwf(e_TypeError, "argument for %s() given by name ('%s') and position (%d)", fn, key.c_str(), at + 1);
  }
}

// ---- iterators of the built-in callables ----------------------------------------------

// The next items of a zip's iterators into out: false when one is exhausted.
static bool zip_step(Iter* it, V* out) {
  // Items are read left to right straight into out. When an iterator ends, out holds a partial
  // set, which every caller drops.
  Tuple* its = P<Tuple>(it->seq);
  for (uint32_t i = 0; i < its->len; i++) {
    V x = iter_next_inline(its->items[i]);
    if (!x) {
      // it->step holds the strict flag that zip_new sets. A later iterator that runs out before
      // the first one means that argument is the shorter.
      if (it->step && i > 0)
        throwf(e_ValueError, "zip() argument %u is shorter than argument 1", i + 1);
      // When the first iterator ends, strict mode draws once from each of the others. The first
      // one that still yields is reported as longer, and the item it yielded is consumed.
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
  // The index stays a small int while it can. From SMALL_MAX on, the addition goes through binop,
  // so the count grows into a big int instead of wrapping.
  return is_small(idx) && small_val(idx) < SMALL_MAX ? mk_small(small_val(idx) + 1) : binop(OP_ADD, idx, mk_small(1));
}

// The function of a map or filter called for an item: a StopIteration it
// raises ends the iteration (0), as the end of an iterator does.
static V call_ending(V fn, int argc, V* argv) {
  // The call can end in two ways: a null result with a soft exception pending, or a thrown
  // PyError. Both are checked for StopIteration. A null result with nothing pending also counts as
  // the end.
  try {
    V r = call_soft(fn, argc, argv);
    if (r) return r;
    V e = take_soft_exc();
    if (!e || isinstance(e, e_StopIteration)) return 0;
    throw_exc(e);
  } catch (PyError& e) {
    if (isinstance(e.exc, e_StopIteration)) return 0;
    throw;
  }
}

V iter_extra_next(Iter* it) {
  // flags picks the variant. seq holds the source iterator, the tuple of iterators (zip and map)
  // or the sequence (reversed). a holds the next count (enumerate) or the function (map and
  // filter).
  switch (it->flags) {
    case IT_ENUM: {
      V x = iter_next(it->seq);
      if (!x) return 0;
      V idx = it->a;
      // The next count is stored through gc_set on the iterator itself, while the pair is built
      // with the old index. So enumerate(x, 5) yields (5, first), then (6, second).
      gc_set(VP(it), &it->a, enum_succ(idx));
      return tuple_of({idx, x});
    }
    case IT_ZIP: {
      // A zip with no iterables ends at once instead of yielding empty tuples forever.
      if (P<Tuple>(it->seq)->len == 0) return 0;
      // zip_step fills a fresh tuple in place. If any iterator ends, the tuple is dropped and 0
      // ends the iteration.
      V t = mktuple(P<Tuple>(it->seq)->len);
      return zip_step(it, P<Tuple>(t)->items) ? t : 0;
    }
    case IT_MAP: {
      Tuple* its = P<Tuple>(it->seq);
      // Up to eight items fit in the stack buffer. For more, a tuple is kept in hold, and its
      // items array serves as the argument vector.
      V buf[8];
      V hold = 0;
      V* a = buf;
      if (its->len > 8) {
        hold = mktuple(its->len);
        a = P<Tuple>(hold)->items;
      }
      uint32_t n = its->len;
      // The first iterator to run out ends the whole map, and the items already drawn from the
      // iterators before it in this step are lost.
      for (uint32_t i = 0; i < n; i++) {
        V x = iter_next(P<Tuple>(it->seq)->items[i]);
        if (!x) return 0;
        a[i] = x;
      }
      return call_ending(it->a, int(n), a);
    }
    case IT_FILTER:
      for (;;) {
        V x = iter_next(it->seq);
        if (!x) return 0;
        // filter(None, xs) keeps the items that are true, calling nothing.
        if (it->a == NONE()) {
          if (truth(x)) return x;
          continue;
        }
        // A StopIteration raised by the predicate ends the filter just as exhaustion does.
        V k = call_ending(it->a, 1, &x);
        if (!k) return 0;
        if (truth(k)) return x;
      }
    case IT_REV: {
      // i starts at the length and is lowered before each read. E.g. a length of 3 reads indices
      // 2, 1 and 0, and then i is 0, which ends it.
      if (it->i <= 0) return 0;
      it->i--;
      if (kind_of(it->seq) == K_LIST) {
        List* l = P<List>(it->seq);
        // A list may shrink while it is being walked. An index at or past its current length ends
        // the iteration instead of reading past the items.
        if (it->i >= int64_t(l->len)) return 0;
        return l->items[it->i];
      }
      // Exact tuples are read directly. Anything else (str, range, bytes, or a class with
      // __getitem__) goes through getitem with a small-int index.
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
  // Only an object whose type is exactly enumerate takes this path; a subclass gets -1. The
  // current count goes out as the first value and the next one is stored, as in iter_extra_next,
  // but no pair tuple is built.
  if (it->flags == IT_ENUM && n == 2 && it->type == &t_enumerate) {
    V x = iter_next(it->seq);
    if (!x) return 0;
    out[0] = it->a;
    out[1] = x;
    gc_set(VP(it), &it->a, enum_succ(it->a));
    return 1;
  }
  // A zip is unpacked here only when the loop's target count equals its number of iterators, e.g.
  // for a, b in zip(x, y). zip_step then writes straight into out.
  if (it->flags == IT_ZIP && it->type == &t_zip && n > 0 && P<Tuple>(it->seq)->len == uint32_t(n))
    return zip_step(it, out) ? 1 : 0;
  return -1;
}

// seq and a are stored as given. step and i are set afterwards by the callers that use them: zip's
// strict flag and reversed's index.
static V mkiter2(uint8_t sort, Type* t, V seq, V a) {
  Iter* it = alloc<Iter>(K_ITER, t);
  it->flags = sort;
  it->seq = seq;
  it->a = a;
  return VP(it);
}

SHARED_NAT(enumerate_new) {
  // argv[0] is the class being called, so the positional count is argc - 1. The over-count check
  // applies only when something was passed by position.
  kw_check(kw, {"iterable", "start"}, "enumerate", argc - 1, argc > 1);
  V it = argc > 1 ? argv[1] : kw_get(kw, "iterable");
  V start = argc > 2 ? argv[2] : kw_get(kw, "start");
  if (!it) throwf(e_TypeError, "enumerate() missing required argument 'iterable'");
  // the count starts at an integer (a bool as its value); a big one stays whole
  if (!start) start = mk_small(0);
  else if (kind_of(start) == K_BOOL || !int_is(start)) start = int_from_i64(index_of(start));
  // The source becomes an iterator once, here. Because of the conversion above, enumerate(x, True)
  // counts from 1.
  return mkiter2(IT_ENUM, &t_enumerate, get_iter(it), start);
}
SHARED_NAT(zip_new) {
  // 'strict' is the only keyword accepted. Every positional iterable is turned into an iterator up
  // front, so a non-iterable fails when the zip is created.
  kw_check(kw, {"strict"}, "zip");
  V its = mktuple(uint32_t(argc - 1));
  for (int i = 1; i < argc; i++) P<Tuple>(its)->items[i - 1] = get_iter(argv[i]);
  V r = mkiter2(IT_ZIP, &t_zip, its, 0);
  V st = kw_get(kw, "strict");
  // Only the truth of strict is kept, in step, where zip_step reads it.
  P<Iter>(r)->step = st && truth(st);
  return r;
}
SHARED_NAT(map_new) {
  UNUSED;
  V its = mktuple(uint32_t(argc - 2));
  for (int i = 2; i < argc; i++) P<Tuple>(its)->items[i - 2] = get_iter(argv[i]);
  // The function stays in a and is called with one item from each iterator at every step.
  return mkiter2(IT_MAP, &t_map, its, argv[1]);
}
SHARED_NAT(filter_new) {
  UNUSED;
  // argv[1] is the predicate, with None meaning plain truth, and argv[2] is the iterable.
  return mkiter2(IT_FILTER, &t_filter, get_iter(argv[2]), argv[1]);
}
SHARED_NAT(reversed_new) {
  UNUSED;
  V s = argv[1];
  // Instances of program-defined classes consult __reversed__ first. A class attribute set to None
  // refuses reversal, and a method that is found is called, its result returned as the iterator.
  if (!is_small(s) && !O(s)->type->builtin) {
    V m = type_lookup(O(s)->type, NAME(N_reversed));
    if (m == NONE()) throwf(e_TypeError, "'%s' object is not reversible", type_name(s));
    if (m) return scall1(m, s);
  }
  uint8_t k = kind_of(s);
  // Dicts, their views and deques are first copied into a list. The reversed order is then that of
  // this snapshot, and later changes to the source are not seen.
  if (k == K_DICT || k == K_DICTVIEW || k == K_DEQUE) {
    V l = mklist(0);
    list_extend_v(l, s);
    s = l;
    k = K_LIST;
  }
  // Besides the built-in sequences, an instance of a program class that has __getitem__ is
  // accepted. Such an object is read through getitem with falling indices starting from len_of.
  if (k != K_LIST && k != K_TUPLE && k != K_STR && k != K_RANGE && k != K_BYTES && k != K_BYTEARRAY &&
      !(!is_small(s) && O(s)->type && !O(s)->type->builtin && type_lookup(O(s)->type, NAME(N_getitem))))
    throwf(e_TypeError, "'%s' object is not reversible", type_name(s));
  V r = mkiter2(IT_REV, &t_reversed, s, 0);
  // The length is taken once, here; IT_REV guards only a list against shrinking.
  P<Iter>(r)->i = len_of(s);
  return r;
}

SHARED_NAT(iter_iter) { UNUSED; return argv[0]; }
SHARED_NAT(iter_next_m) {
  UNUSED;
  V r = iter_next(argv[0]);
  // The end is reported as a soft StopIteration with empty args rather than thrown.
  if (!r) return soft_raise(make_exc(e_StopIteration, ST.empty_tuple));
  return r;
}

// ---- generators -------------------------------------------------------------------------
static V stop_with(V v) { return soft_raise(make_exc(e_StopIteration, v == NONE() ? ST.empty_tuple : tuple_of({v}))); }

// gen_send sets done when the generator finishes. Then r is its return value, carried by the
// StopIteration, which has no args when that value is None.
SHARED_NAT(gen_next_m) {
  UNUSED;
  bool done;
  V r = gen_send(argv[0], NONE(), &done);
  if (done) return stop_with(r);
  return r;
}
SHARED_NAT(gen_send_m) {
  UNUSED;
  bool done;
  V r = gen_send(argv[0], argv[1], &done);
  if (done) return stop_with(r);
  return r;
}
SHARED_NAT(gen_throw_m) {
  UNUSED;
  V e = argv[1];
  // gen.throw(Type) or gen.throw(Type, value) first creates an instance of the class. It is called
  // with the value unless that value is None.
  if (kind_of(e) == K_TYPE) e = argc > 2 && argv[2] != NONE() ? call1(e, argv[2]) : call0(e);
  if (!isinstance(e, e_BaseException))
    throwf(e_TypeError, "exceptions must be classes or instances deriving from BaseException, not %s", type_name(e));
  bool done;
  // If the generator catches the exception and yields, the yielded value is returned. If it
  // finishes instead, its return value is wrapped in a StopIteration.
  V r = gen_throw(argv[0], e, &done);
  if (done) return stop_with(r);
  return r;
}
SHARED_NAT(gen_close_m) {
  UNUSED;
  gen_close(argv[0]);
  return NONE();
}

// ---- builtin functions ----------------------------------------------------------------------
void write_out(const char* s, size_t n) {
  // When a stdout_write hook is set, this output goes to it instead of C stdout.
  if (hooks().stdout_write) hooks().stdout_write(s, n);
  else fwrite(s, 1, n, stdout);
}

V replaced_stdout();  // mod_sys.cpp

V builtin_print(int argc, V* argv, V kw) {
  // The keywords are read before they are checked, but an unknown one is still refused before
  // anything is written.
  V sep = kw_get(kw, "sep"), end = kw_get(kw, "end"), file = kw_get(kw, "file");
  kw_check(kw, {"sep", "end", "file", "flush"}, "print", 0, false);
  // None for sep or end means the default, the same as not passing them.
  if (sep == NONE()) sep = 0;
  if (end == NONE()) end = 0;
  if (sep && kind_of(sep) != K_STR) throwf(e_TypeError, "sep must be None or a string, not %s", type_name(sep));
  if (end && kind_of(end) != K_STR) throwf(e_TypeError, "end must be None or a string, not %s", type_name(end));
  // Without a file, the stdout replaced through sys is used. When replaced_stdout gives null, the
  // text goes to write_out at the end.
  if (!file || file == NONE()) file = replaced_stdout();
  if (file && !type_of(file)->builtin) {
    // a file of the program's own sees each piece in its own write(), as
    // python3 hands them over
    V write = getattr(file, intern("write"));
    // Every piece gets its own call, e.g. print(1, 2, file=f) calls write('1'), write(' '),
    // write('2') and then write('\n').
    V space = sep ? sep : mkstr(" ");
    for (int i = 0; i < argc; i++) {
      if (i) call1(write, space);
      // Exact strs are passed as they are; anything else, str subclasses included, goes through
      // str_of.
      call1(write, kind_of(argv[i]) == K_STR && O(argv[i])->type == &t_str ? argv[i] : str_of(argv[i]));
    }
    call1(write, end ? end : mkstr("\n"));
    V flush = kw_get(kw, "flush");
    if (flush && truth(flush)) call_method_n(file, intern("flush"), 0, nullptr);
    return NONE();
  }
  // Built-in files and the default stdout receive one string built in full, so a single write
  // carries the whole line.
  std::string out;
  for (int i = 0; i < argc; i++) {
    if (i) out += sep ? sv(sep) : " ";
    V a = argv[i];
    // Exact strs are appended from their bytes; everything else, str subclasses included, goes
    // through str_s.
    if (!is_small(a) && O(a)->kind == K_STR && O(a)->type == &t_str) out.append(P<Str>(a)->data, P<Str>(a)->len);
    else out += str_s(a);
  }
  out += end ? sv(end) : "\n";
  // A built-in file, such as a replaced stdout, gets the line in one write() call. It is flushed
  // only when flush is true.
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

SHARED_NAT(b_len) { UNUSED; return int_from_i64(len_of(argv[0])); }
SHARED_NAT(b_repr) { UNUSED; return repr_of(argv[0]); }
V ascii_of(V v) {
  std::string r = repr_s(v), out;
  for (size_t i = 0; i < r.size(); i++) {
    unsigned char c = (unsigned char)r[i];
    if (c < 0x80) { out += char(c); continue; }
    size_t used;
    uint32_t cp = utf8_get(r.data() + i, r.size() - i, &used);
    // used is the number of bytes the code point took; one is subtracted because the loop adds
    // one.
    i += used - 1;
    char buf[16];
    if (cp < 0x100) snprintf(buf, sizeof buf, "\\x%02x", cp);
    else if (cp < 0x10000) snprintf(buf, sizeof buf, "\\u%04x", cp);
    else snprintf(buf, sizeof buf, "\\U%08x", cp);
    out += buf;
  }
  return mkstr(out);
}
SHARED_NAT(b_ascii) { UNUSED; return ascii_of(argv[0]); }
SHARED_NAT(b_abs) {
  UNUSED;
  V v = argv[0];
  if (int_is(v)) {
    // abs(True) is 1 and abs(False) is 0, both as plain ints.
    if (kind_of(v) == K_BOOL) return mk_small(v == TRUE_());
    return int_sign(v) < 0 ? int_neg(v) : v;
  }
  if (kind_of(v) == K_FLOAT) return mkfloat(std::fabs(P<Float>(v)->d));
  // Any other type needs __abs__; without it the result is a TypeError.
  V m = type_lookup(type_of(v), NAME(N_abs));
  if (m) return scall1(m, v);
  throwf(e_TypeError, "bad operand type for abs(): '%s'", type_name(v));
}

// op is CMP_LT for min and CMP_GT for max. Only a strictly better item replaces the best, so ties
// keep the earliest.
static V minmax(int argc, V* argv, V kw, int op, const char* name) {
  V key = kw_get(kw, "key");
  V dflt = kw_get(kw, "default");
  if (argc == 0) throwf(e_TypeError, "%s expected at least 1 argument, got 0", name);
  kw_check(kw, {"key", "default"}, name);
  if (key == NONE()) key = 0;
  // seq is set only for an exact list or tuple passed alone; subclasses take the iterator path.
  V seq = argc == 1 && (type_of(argv[0]) == &t_list || type_of(argv[0]) == &t_tuple) ? argv[0] : 0;
  // The in-place path runs without a key, for a lone list or tuple, or for several positional
  // arguments with no default. A default with several arguments is refused further down.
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
    // An empty list or tuple gives the default when there is one. With several arguments, the
    // first item always exists.
    if (!item(0, &best)) {
      if (dflt) return dflt;
      throwf(e_ValueError, "%s() arg is an empty sequence", name);
    }
    V x;
    for (uint32_t i = 1; item(i, &x); i++) {
      // Two small ints are compared by value directly; every other pair goes through compare with
      // the same op.
      if (is_small(x) && is_small(best)) {
        if (op == CMP_LT ? small_val(x) < small_val(best) : small_val(x) > small_val(best)) best = x;
      } else if (compare(x, best, op)) {
        best = x;
      }
    }
    return best;
  }
  // Everything else walks an iterator. Several positional arguments are first packed into a tuple.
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
  // iter_next_sink hands a generator's yields to take. Returning true absorbs an item, while the
  // items it refuses reach the loop below. It refuses the first item, items of mixed types, and
  // types other than small int, float and str. E.g. for min over yields 3, 1, 2, the 3 goes
  // through the loop, then 1 and 2 are absorbed here, and best ends as 1.
  b.take = [](GenSink* g, V x) {
    Best* b = static_cast<Best*>(g);
    if (!b->best) return false;
    V y = b->best;
    int c;
    if (is_small(x) && is_small(y)) c = small_val(x) < small_val(y) ? -1 : small_val(x) > small_val(y);
    else if (is_small(x) || is_small(y) || O(x)->type != O(y)->type) return false;
    else if (O(x)->type == &t_float || O(x)->type == &t_str) c = order3(x, y);
    else return false;
    // c is -1, 0 or 1 for x against the best so far, and order_gives says whether that beats it
    // under op.
    if (order_gives(c, b->op)) b->best = x;
    return true;
  };
  // With a key, best and bestk are replaced together. Without one, k is x itself and bestk is not
  // consulted.
  V bestk = 0;  // with a key: the best item's
  for (V x; (x = key ? iter_next(it) : iter_next_sink(it, &b));) {
    V k = key ? call1(key, x) : x;
    // The first item always becomes the best, and later ones replace it only when strictly better.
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
SHARED_NAT(b_min) { return minmax(argc, argv, kw, CMP_LT, "min"); }
SHARED_NAT(b_max) { return minmax(argc, argv, kw, CMP_GT, "max"); }

SHARED_NAT(b_sum) {
  // The first parameter's name is null, so sum(iterable=x) is refused, while start may be given by
  // position or by name.
  kw_check(kw, {nullptr, "start"}, "sum", argc);
  V start = argc > 1 ? argv[1] : kw_get(kw, "start");
  if (!start) start = mk_small(0);
  // what is summed is checked first (but a list, a tuple, bytes or a range,
  // whose items are read in place or worked out, need no iterator)
  Type* st = type_of(argv[0]);
  V it = st == &t_list || st == &t_tuple || st == &t_bytes || st == &t_bytearray || st == &t_range ? 0 : get_iter(argv[0]);
  // A str, bytes or bytearray start is refused whatever the items are.
  if (kind_of(start) == K_STR) throwf(e_TypeError, "sum() can't sum strings [use ''.join(seq) instead]");
  if (kind_of(start) == K_BYTES) throwf(e_TypeError, "sum() can't sum bytes [use b''.join(seq) instead]");
  if (kind_of(start) == K_BYTEARRAY) throwf(e_TypeError, "sum() can't sum bytearray [use b''.join(seq) instead]");
  V seq = argv[0];
  if (is_small(start) && (st == &t_bytes || st == &t_bytearray)) {
    // bytes are small ints whose total cannot leave an int64
    size_t n;
    const uint8_t* p = bytes_data(seq, &n);
    // E.g. sum(bytes([1, 2]), 10) adds 1 and 2 to 10 and gives 13.
    int64_t s = small_val(start);
    for (size_t i = 0; i < n; i++) s += p[i];
    return int_from_i64(s);
  }
  if (is_small(start) && st == &t_range) {
    // an arithmetic series, worked out while it fits in 128 bits
    Range* r = P<Range>(seq);
    // n is the number of terms, counted over the span for a positive step and mirrored for a
    // negative one, and 0 when the range is empty. The total is n*start + step*n*(n-1)/2 plus the
    // start argument. E.g. range(1, 10, 3): n = (10-1-1)/3+1 = 3, so 3*1 + 3*3 + 0 = 12, which is
    // 1+4+7.
    __int128 a = r->start, b = r->stop, d = r->step, total;
    __int128 n = d > 0 ? (b > a ? (b - a - 1) / d + 1 : 0) : (a > b ? (a - b - 1) / -d + 1 : 0);
    // If the product or the addition overflows 128 bits, or the result leaves int64, the range
    // falls through to the general loop.
    if (!__builtin_mul_overflow(n * (n - 1) / 2, __int128(r->step), &total) &&
        !__builtin_add_overflow(total, n * r->start + small_val(start), &total) && total >= INT64_MIN &&
        total <= INT64_MAX)
      return int_from_i64(int64_t(total));
  }
  // Lists and tuples are read by index. Everything else, including a range or bytes whose shortcut
  // did not apply, gets an iterator here.
  if (!it && st != &t_list && st != &t_tuple) it = get_iter(seq);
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
  // take returns true when it absorbed x into the unboxed total; false leaves x to add. Float mode
  // starts only when a float meets a float total. E.g. start 0 with items 1, 2.5, 0.5, 4: acc
  // becomes 1, binop gives 3.5, then float mode takes 4.0 and 8.0.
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
      // A sum outside the small-int range is refused here, so binop can promote it to a big int.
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
  // Before a general addition, add leaves float mode by boxing the running double, so binop sees
  // the true total.
  auto add = [&](V x) {
    if (t.take(&t, x)) return;
    if (t.fmode) {
      t.acc = mkfloat(t.facc);
      t.fmode = false;
    }
    t.acc = binop(OP_ADD, t.acc, x);
  };
  if (st == &t_list || st == &t_tuple) {
    // read in place (a list's length again at each step: an item's __add__
    // may change it)
    for (uint32_t i = 0;; i++) {
      V x;
      if (st == &t_list) {
        if (i >= P<List>(seq)->len) break;
        x = P<List>(seq)->items[i];
      } else {
        if (i >= P<Tuple>(seq)->len) break;
        x = P<Tuple>(seq)->items[i];
      }
      add(x);
    }
  } else {
    // Yields that a generator hands to take are added without reaching add.
    for (V x; (x = iter_next_sink(it, &t));) add(x);
  }
  // The unboxed float total is boxed once, at the end.
  if (t.fmode) t.acc = mkfloat(t.facc);
  return t.acc;
}
// What a generator yields for any() and all(): taken as it comes while it
// leaves the answer open and its truth needs no call (a bool, None, an int
// or a float).
struct Truths : GenSink {
  // stop_on is the truth that ends the walk: true for any() and false for all().
  bool stop_on;
};
static bool truth_take(GenSink* g, V x) {
  bool t;
  if (x == TRUE_() || x == FALSE_()) t = x == TRUE_();
  else if (is_small(x)) t = small_val(x) != 0;
  else if (x == NONE()) t = false;
  else if (O(x)->type == &t_float) t = P<Float>(x)->d != 0.0;
  else return false;
  // Returns true only when the item does not decide the answer. An item of the deciding truth, or
  // one whose truth would need a call, is refused and reaches the loop in any_all. E.g. any() over
  // 0, 0, 3 absorbs both zeros, then refuses 3 and answers True.
  return t != static_cast<Truths*>(g)->stop_on;
}
// any() (stop_on true) and all() (false): the first item of that truth
// decides, and none gives the other answer.
static V any_all(V seq, bool stop_on) {
  V it = get_iter(seq);
  Truths s;
  s.take = truth_take;
  s.stop_on = stop_on;
  // An empty iterable gives True for all() and False for any().
  for (V x; (x = iter_next_sink(it, &s));)
    if (truth(x) == stop_on) return BOOL(stop_on);
  return BOOL(!stop_on);
}
SHARED_NAT(b_any) { UNUSED; return any_all(argv[0], true); }
SHARED_NAT(b_all) { UNUSED; return any_all(argv[0], false); }

void list_sort_impl(V l, V key, bool reverse);  // listsort.cpp

// The keywords sort() and sorted() take, refused in python3's words.
static void sort_kw(V kw, V* key, bool* reverse) {
  // More than two keywords is refused before any name is checked, with the count in the message.
  if (kw && P<Dict>(kw)->used > 2)
    throwf(e_TypeError, "sort() takes at most 2 keyword arguments (%d given)", int(P<Dict>(kw)->used));
  uint32_t pos = 0;
  V k, v, f = 0, rev = 0;
  // Keys are compared by length and bytes, so only the exact strs 'key' and 'reverse' match.
  auto named = [](V k, const char* s, size_t n) {
    return kind_of(k) == K_STR && P<Str>(k)->len == n && memcmp(P<Str>(k)->data, s, n) == 0;
  };
  while (kw && dict_next(kw, &pos, &k, &v)) {
    if (named(k, "key", 3)) f = v;
    else if (named(k, "reverse", 7)) rev = v;
    else throwf(e_TypeError, "'%s' is an invalid keyword argument for sort()", sv(k).c_str());
  }
  *key = f == NONE() ? 0 : f;
  *reverse = rev && index_of(rev) != 0;  // python3 reads it as an integer: None or 'a' is refused
}
SHARED_NAT(list_sort) {
  // given counts the positional arguments after self plus the keywords. The too-many message comes
  // before the no-positional refusal, e.g. l.sort(1, 2, 3) reports 3 given.
  int given = argc - 1 + (kw ? int(P<Dict>(kw)->used) : 0);
  if (given > 2) throwf(e_TypeError, "sort() takes at most 2 %sarguments (%d given)", argc > 1 ? "" : "keyword ", given);
  if (argc > 1) throwf(e_TypeError, "sort() takes no positional arguments");
  V key;
  bool rev;
  sort_kw(kw, &key, &rev);
  list_sort_impl(argv[0], key, rev);
  return NONE();
}
SHARED_NAT(b_sorted) {
  // sorted takes exactly one positional argument, and its keywords go through sort_kw as
  // list.sort's do.
  if (argc != 1) throwf(e_TypeError, "sorted expected 1 argument, got %d", argc);
  V l = mklist(0);
  // The items are copied into a fresh list, so the input is never reordered and any iterable is
  // accepted.
  list_extend_v(l, argv[0]);
  V key;
  bool rev;
  sort_kw(kw, &key, &rev);
  list_sort_impl(l, key, rev);
  return l;
}

static bool isinst_any(V v, V cls, bool sub) {
  // cls may be a tuple, nested to any depth. Each element is tried in turn, the first match
  // answers true, and an empty tuple gives false.
  if (kind_of(cls) == K_TUPLE) {
    Tuple* t = P<Tuple>(cls);
    for (uint32_t i = 0; i < t->len; i++)
      if (isinst_any(v, t->items[i], sub)) return true;
    return false;
  }
  if (sub && kind_of(v) != K_TYPE) throwf(e_TypeError, "issubclass() arg 1 must be a class");
  if (kind_of(cls) != K_TYPE)
    throwf(e_TypeError, sub ? "issubclass() arg 2 must be a class, a tuple of classes, or a union"
                            : "isinstance() arg 2 must be a type, a tuple of types, or a union");
  if (sub) {
    return issubtype(P<Type>(v), P<Type>(cls));
  }
  return isinstance(v, P<Type>(cls));
}
SHARED_NAT(b_isinstance) { UNUSED; return BOOL(isinst_any(argv[0], argv[1], false)); }
SHARED_NAT(b_issubclass) { UNUSED; return BOOL(isinst_any(argv[0], argv[1], true)); }

V attr_name(V n) {
  // Names that are not strs are refused. A str name is interned before the lookup.
  if (kind_of(n) != K_STR) throwf(e_TypeError, "attribute name must be string, not '%s'", type_name(n));
  return intern_str(n);
}
SHARED_NAT(b_getattr) {
  UNUSED;
  V n = attr_name(argv[1]);
  if (argc > 2) {
    // With a default, a null from getattr_opt counts as absent and gives the default.
    V r = getattr_opt(argv[0], n);
    return r ? r : argv[2];
  }
  return getattr(argv[0], n);
}
SHARED_NAT(b_setattr) { UNUSED; setattr(argv[0], attr_name(argv[1]), argv[2]); return NONE(); }
SHARED_NAT(b_delattr) { UNUSED; delattr(argv[0], attr_name(argv[1])); return NONE(); }
SHARED_NAT(b_hasattr) { UNUSED; return BOOL(getattr_opt(argv[0], attr_name(argv[1])) != 0); }
SHARED_NAT(b_callable) {
  UNUSED;
  V v = argv[0];
  uint8_t k = kind_of(v);
  // These kinds are callable as they are. Any other object is callable when its type defines
  // __call__.
  if (k == K_FUNC || k == K_NATIVE || k == K_BOUND || k == K_TYPE || k == K_STATICM) return TRUE_();
  return BOOL(type_lookup(type_of(v), NAME(N_call)) != 0);
}
SHARED_NAT(b_chr) {
  UNUSED;
  // python3 reads the code as a C int first
  if (int_is(argv[0]) && !int_fits_i64(argv[0])) throwf(e_OverflowError, "Python int too large to convert to C int");
  int64_t c = index_of(argv[0]);
  // index_of also accepts objects with __index__. Results outside 32 bits are refused as overflow
  // before the range check, e.g. chr(2**40) overflows while chr(-1) is a ValueError.
  if (c < INT32_MIN || c > INT32_MAX) throwf(e_OverflowError, "Python int too large to convert to C int");
  if (c < 0 || c > 0x10FFFF) throwf(e_ValueError, "chr() arg not in range(0x110000)");
  // ASCII code points come from a shared table of one-character strings.
  if (c < 128) return ST.char_strs[c];
  std::string s;
  utf8_put(s, uint32_t(c));
  return mkstr(s);
}
SHARED_NAT(b_ord) {
  UNUSED;
  V v = argv[0];
  if (kind_of(v) == K_STR) {
    Str* s = P<Str>(v);
    // nchars counts characters, not bytes, so a single character of several UTF-8 bytes is
    // accepted and decoded.
    if (s->nchars != 1)
      throwf(e_TypeError, "ord() expected a character, but string of length %u found", s->nchars);
    return mk_small(utf8_get(s->data, s->len));
  }
  // bytes and bytearray of length one give the byte's value.
  if (kind_of(v) == K_BYTES || kind_of(v) == K_BYTEARRAY) {
    size_t n;
    uint8_t* p = bytes_data(v, &n);
    if (n != 1) throwf(e_TypeError, "ord() expected a character, but string of length %zu found", n);
    return mk_small(p[0]);
  }
  throwf(e_TypeError, "ord() expected string of length 1, but %s found", type_name(v));
}
static V int_base_str(V v, int base, const char* prefix) {
  // A value that is not an int goes through __index__, whose result must itself be an int.
  if (!int_is(v)) {
    V m = type_lookup(type_of(v), NAME(N_index));
    if (!m) throwf(e_TypeError, "'%s' object cannot be interpreted as an integer", type_name(v));
    v = scall1(m, v);
    if (!int_is(v)) throwf(e_TypeError, "__index__ returned non-int (type %s)", type_name(v));
  }
  if (kind_of(v) == K_BOOL) v = mk_small(v == TRUE_());
  std::string s = int_to_string(v, base);
  // A negative value puts its sign before the prefix: hex(-255) is '-0xff'.
  if (s[0] == '-') return mkstr("-" + std::string(prefix) + s.substr(1));
  return mkstr(prefix + s);
}
SHARED_NAT(b_hex) { UNUSED; return int_base_str(argv[0], 16, "0x"); }
SHARED_NAT(b_oct) { UNUSED; return int_base_str(argv[0], 8, "0o"); }
SHARED_NAT(b_bin) { UNUSED; return int_base_str(argv[0], 2, "0b"); }
SHARED_NAT(b_hash) {
  UNUSED;
  // The unsigned hash is reinterpreted as a signed 64-bit int.
  return int_from_i64(int64_t(hash_of(argv[0])));
}
// The id is the raw value word itself, read as an unsigned number.
SHARED_NAT(b_id) { UNUSED; return int_from_u64(uint64_t(argv[0])); }
V mk_call_iter(V fn, V sentinel);
SHARED_NAT(b_iter) {
  UNUSED;
  if (argc == 2) {
    // The two-argument form checks argv[0] with b_callable, then hands the callable and the
    // sentinel to mk_call_iter.
    if (!truth(b_callable(1, argv, 0))) throwf(e_TypeError, "iter(v, w): v must be callable");
    return mk_call_iter(argv[0], argv[1]);
  }
  return get_iter(argv[0]);
}
SHARED_NAT(b_next) {
  UNUSED;
  V it = argv[0];
  uint8_t k = kind_of(it);
  // Only iterators, generators and objects whose type defines __next__ are accepted.
  if (k != K_ITER && k != K_GEN && !type_lookup(type_of(it), NAME(N_next)))
    throwf(e_TypeError, "'%s' object is not an iterator", type_name(it));
  // A generator is resumed directly. When it ends, the result is the default if one was given,
  // otherwise a StopIteration carrying its return value.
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
    // Another object with __next__ and no default has that method called, and its result is
    // returned as it is.
    if (argc == 1) return scall1(m, it);
  }
  // Built-in iterators signal their end with a null result, which becomes the default or a soft
  // StopIteration.
  V r = iter_next(it);
  if (!r) {
    if (argc > 1) return argv[1];
    return soft_raise(make_exc(e_StopIteration, ST.empty_tuple));
  }
  return r;
}
static double round_half_even(double x) {
  // std::round rounds halves away from zero. For an exact .5 fraction, x/2 is rounded and doubled
  // instead, which gives the even neighbour. E.g. for 2.5, std::round gives 3, but 2*round(1.25)
  // is 2.
  double r = std::round(x);
  if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
  return r;
}
SHARED_NAT(b_round) {
  // Both parameters may be given by position or by name.
  kw_check(kw, {"number", "ndigits"}, "round", argc);
  V x = argc > 0 ? argv[0] : kw_get(kw, "number");
  if (!x) throwf(e_TypeError, "round() missing required argument 'number' (pos 1)");
  V nd = argc > 1 ? argv[1] : kw_get(kw, "ndigits");
  if (!nd) nd = NONE();
  // An int rounds to itself unless ndigits is negative; then it rounds to a multiple of 10**-n,
  // ties to even. E.g. round(250, -2): p=100, q=2, r=50, twice equals p and q is even, so 200.
  // round(350, -2) has q=3, which is odd, so 400.
  if (int_is(x)) {
    if (kind_of(x) == K_BOOL) x = mk_small(x == TRUE_());
    if (nd == NONE()) return x;
    int64_t n = index_of(nd);
    if (n >= 0) return x;
    V p = binop(OP_POW, mk_small(10), int_from_i64(-n));
    // Floor division keeps r between 0 and p-1 even for negative x. E.g. -250 gives q=-3 and r=50,
    // and the tie with odd q yields -200.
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
    // Without ndigits the result is an int, which NaN and the infinities cannot become.
    if (nd == NONE()) {
      if (std::isnan(d)) throwf(e_ValueError, "cannot convert float NaN to integer");
      if (std::isinf(d)) throwf(e_OverflowError, "cannot convert float infinity to integer");
      return int_from_double(round_half_even(d));
    }
    int64_t n = index_of(nd);
    // NaN, the infinities and zeros come back unchanged for any ndigits.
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
      // E.g. round(2.675, 2): the exact binary value lies just below 2.675, so the text is 2.67.
      snprintf(buf, sizeof buf, "%.*f", int(n), d);
      return mkfloat(strtod(buf, nullptr));
    }
    // to a multiple of 10**-n: the exact value d = M * 2**e rounded half-even
    // in whole numbers, then the nearest float to the result
    int e;
    // frexp gives m in [0.5, 1) with |d| = m * 2**e. Scaling m by 2**53 makes the whole mantissa
    // M, and e is lowered by 53 to match.
    double m = std::frexp(std::fabs(d), &e);
    V num = int_from_i64(int64_t(std::ldexp(m, 53)));
    e -= 53;
    V unit = binop(OP_POW, mk_small(10), int_from_i64(-n));
    V den = unit;
    // num/den now equals |d| / 10**-n exactly: a non-negative exponent shifts the numerator, a
    // negative one the denominator.
    if (e >= 0) num = binop(OP_LSHIFT, num, mk_small(e));
    else den = binop(OP_LSHIFT, den, mk_small(-e));
    // The quotient is rounded half to even on the remainder, then multiplied back by the unit, and
    // d's sign is put back at the end. E.g. round(250.0, -2): num/den is 2.5, q is 2, twice the
    // remainder equals den and q is even, so the result is 200.0.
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
  // Other types use their own __round__, which gets ndigits only when it was given.
  V m = type_lookup(type_of(x), NAME(N_round));
  if (m) return nd != NONE() ? scall2(m, x, nd) : scall1(m, x);
  throwf(e_TypeError, "type %s doesn't define __round__ method", type_name(x));
}
// A class's own method for a builtin: the forward one on the left operand,
// else the reflected one on the right; 0 when neither gives an answer.
static V own_binary(V a, V b, const char* fwd, const char* rev) {
  // A method that returns notimpl_obj passes the turn to the next candidate.
  V notimpl = VP(&notimpl_obj);
  if (!type_of(a)->builtin)
    if (V m = type_lookup(type_of(a), intern(fwd))) {
      V r = scall2(m, a, b);
      if (r != notimpl) return r;
    }
  // The reflected method is tried only on a program class that differs from the left operand's
  // type.
  if (!type_of(b)->builtin && type_of(b) != type_of(a))
    if (V m = type_lookup(type_of(b), intern(rev))) {
      V r = scall2(m, b, a);
      if (r != notimpl) return r;
    }
  return 0;
}
SHARED_NAT(b_divmod) {
  UNUSED;
  if (V r = own_binary(argv[0], argv[1], "__divmod__", "__rdivmod__")) return r;
  // Past the classes' own methods, only ints (bools included) and floats are accepted.
  bool nums = int_is(argv[0]) || kind_of(argv[0]) == K_FLOAT;
  nums = nums && (int_is(argv[1]) || kind_of(argv[1]) == K_FLOAT);
  if (!nums)
    throwf(e_TypeError, "unsupported operand type(s) for divmod(): '%s' and '%s'", type_name(argv[0]), type_name(argv[1]));
  V a = argv[0], b = argv[1];
  bool fa = kind_of(a) == K_FLOAT, fb = kind_of(b) == K_FLOAT;
  // When either operand is a float and the divisor is zero, int or float, the result is
  // ZeroDivisionError with the message "float divmod()".
  if ((fa || fb) && (fa || int_is(a)) && (fb ? P<Float>(b)->d == 0 : int_is(b) && !truth(b)))
    return soft_raisef(e_ZeroDivisionError, "float divmod()");
  // Two built-in ints go through int_divmod. Other mixes combine floor division and modulo through
  // binop.
  if (int_is(a) && int_is(b) && type_of(a)->builtin && type_of(b)->builtin) {
    if (!truth(b)) return soft_raisef(e_ZeroDivisionError, "integer division or modulo by zero");
    return int_divmod(a, b);
  }
  return tuple_of({binop(OP_FLOORDIV, a, b), binop(OP_MOD, a, b)});
}
SHARED_NAT(b_pow) {
  kw_check(kw, {"base", "exp", "mod"}, "pow", argc);
  V base = argc > 0 ? argv[0] : kw_get(kw, "base");
  V exp = argc > 1 ? argv[1] : kw_get(kw, "exp");
  V mod = argc > 2 ? argv[2] : kw_get(kw, "mod");
  if (!base || !exp)
    throwf(e_TypeError, "pow() missing required argument '%s' (pos %d)", base ? "exp" : "base", base ? 2 : 1);
  // The arguments are brought to three entries, with None for a missing mod.
  V args[3] = {base, exp, mod ? mod : NONE()};
  argc = 3;
  argv = args;
  // With a mod, a program class on the left has its __pow__ called with all three arguments.
  if (argv[2] != NONE() && !type_of(argv[0])->builtin)
    if (V m = type_lookup(type_of(argv[0]), intern("__pow__"))) {
      V call_args[3] = {argv[0], argv[1], argv[2]};
      return call_special(m, 3, call_args, 0);
    }
  if (argc == 3 && argv[2] != NONE()) {
    // Three-argument pow works on ints only. When all three are numbers and one is a float, the
    // refusal gets its own message.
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
  // Without a mod, a zero-division case found by zero_division is raised softly before binop runs.
  if (V e = zero_division(OP_POW, argv[0], argv[1])) return soft_raise(e);
  return binop(OP_POW, argv[0], argv[1]);
}
SHARED_NAT(b_input) {
  UNUSED;
  if (argc > 0) {
    // The prompt goes through str_s and write_out, the same path as print's default output. stdout
    // is flushed whether or not there was a prompt.
    std::string p = str_s(argv[0]);
    write_out(p.data(), p.size());
  }
  fflush(stdout);
  std::string line;
  int c;
  bool any = false;
  // Reads byte by byte up to a newline, which is dropped, and a last line without a newline is
  // returned as read. Only an end of input before any byte is an error.
  while ((c = fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += char(c);
  }
  if (!any) throwf(e_EOFError, "EOF when reading a line");
  return mkstr(line);
}
// Inside a frame this is the frame's globals; with no frame, main_globals.
SHARED_NAT(b_globals) { UNUSED; return S.frame ? S.frame->globals : main_globals(); }
SHARED_NAT(b_locals) {
  UNUSED;
  Frame* f = S.frame;
  if (!f) return NONE();
  // A frame with its own locals dict, or a module frame, hands out that dict itself. A function
  // frame gets a fresh snapshot each time.
  if (f->locals) return f->locals;
  if (f->code->flags & CO_MODULE) return f->globals;
  V d = mkdict();
  Code* c = f->code;
  Tuple* vn = P<Tuple>(c->varnames);
  // Bound slots are copied through read_binding, and unbound ones are left out.
  for (uint32_t i = 0; i < vn->len; i++)
    if (f->slots[i]) dict_store(d, vn->items[i], read_binding(&f->slots[i]));
  Tuple* cn = P<Tuple>(c->cellnames);
  // Cell variables follow the plain locals in slots, from nlocals on, and empty cells are skipped.
  for (uint32_t i = 0; i < cn->len; i++) {
    V cell = f->slots[c->nlocals + i];
    if (cell && P<Cell>(cell)->v) dict_store(d, cn->items[i], P<Cell>(cell)->v);
  }
  return d;
}
SHARED_NAT(b_vars) {
  // With no argument vars() is locals(); with one, it is that object's __dict__ attribute, or a
  // TypeError when there is none.
  if (argc == 0) return b_locals(argc, argv, kw);
  V d = getattr_opt(argv[0], NAME(N_dict));
  if (!d) throwf(e_TypeError, "vars() argument must have __dict__ attribute");
  return d;
}
static bool name_is_str(V k, const char* s) { return kind_of(k) == K_STR && sv(k) == s; }

// The attributes a built-in type's objects have that its dict does not
// hold (the kit serves them itself), for dir() to list.
static const char* const* served_names(Type* t) {
  // Each list ends in a null pointer, and a type without an entry gets none.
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
SHARED_NAT(b_dir) {
  UNUSED;
  // For an instance, not a class or a module, a __dir__ defined as a Python function is called and
  // its names sorted. A __dir__ of another kind is not used here.
  if (argc > 0 && kind_of(argv[0]) != K_TYPE && kind_of(argv[0]) != K_MODULE) {
    // a class's own __dir__ says what its objects hold, sorted here
    V m = type_lookup(type_of(argv[0]), intern("__dir__"));
    if (m && kind_of(m) == K_FUNC) {
      V l = mklist(0);
      list_extend_v(l, call1(m, argv[0]));
      list_sort_impl(l, 0, false);
      return l;
    }
  }
  // The names are gathered in a set, so a name found in the instance dict and in several bases
  // counts once.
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
        // A built-in type adds the names the kit serves: a class lists them all, an instance only
        // those that getattr_opt finds on it.
        const char* const* served = served_names(b);
        for (; served && *served; served++) {
          V n = intern(*served);
          // an object lists those it has (a class, what its objects have)
          if (is_type || getattr_opt(o, n)) set_add(names, n);
        }
      }
    }
  }
  // The set is turned into a list and sorted with no key.
  V l = mklist(0);
  list_extend_v(l, names);
  list_sort_impl(l, 0, false);
  return l;
}
SHARED_NAT(b_format) {
  UNUSED;
  // The spec must be a str; without one, the empty string is used.
  if (argc > 1 && kind_of(argv[1]) != K_STR)
    throwf(e_TypeError, "format() argument 2 must be str, not %s", argv[1] == NONE() ? "None" : type_name(argv[1]));
  return format_value(argv[0], argc > 1 ? argv[1] : ST.empty_str);
}
// Source text for exec(), eval() or compile(): a str or bytes-like object.
static void source_check(V src, const char* fn, const char* other) {
  uint8_t k = kind_of(src);
  if (k != K_STR && k != K_BYTES && k != K_BYTEARRAY && k != K_MEMVIEW)
    throwf(e_TypeError, "%s() arg 1 must be a string, bytes or %s object", fn, other);
  size_t n;
  const uint8_t* p = bytes_data(src, &n);
  // A zero byte anywhere in the source is refused.
  if (memchr(p, 0, n)) throwf(e_ValueError, "source code string cannot contain null bytes");
}

static V exec_eval(int argc, V* argv, int mode) {
  V src = argv[0];
  // Globals default to the caller's frame, or to main_globals at top level. Locals default to the
  // given globals when globals were passed, else to the caller's locals.
  V g = argc > 1 && argv[1] != NONE() ? argv[1] : (S.frame ? S.frame->globals : main_globals());
  V l = argc > 2 && argv[2] != NONE() ? argv[2] : (argc > 1 && argv[1] != NONE() ? g : 0);
  if (!l && S.frame) {
    l = S.frame->locals ? S.frame->locals : ((S.frame->code->flags & CO_MODULE) ? g : 0);
    // A function frame without a locals dict gets a snapshot from b_locals, so assignments the
    // executed code makes go to that snapshot.
    if (!l) {
      V a[1];
      l = b_locals(0, a, 0);
    }
  }
  if (kind_of(g) != K_DICT) throwf(e_TypeError, "globals must be a dict");
  // the name lookups of the code run read the locals as a dict
  if (l && kind_of(l) != K_DICT) throwf(e_TypeError, "locals must be a dict");
  // Globals without __builtins__ get the builtins module stored in them, unless is_static holds
  // for the dict.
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
    // mode 0 is exec and mode 2 is eval, the same numbers compile maps its mode names to.
    code = compile_source(text.data(), text.size(), "<string>", mode);
  }
  // Locals that are the globals themselves are passed as null. eval returns the value; exec
  // returns None.
  V r = run_code(P<Code>(code), g, l == g ? 0 : l);
  return mode == 2 ? r : NONE();
}
SHARED_NAT(b_exec) { UNUSED; return exec_eval(argc, argv, 0); }
SHARED_NAT(b_eval) { UNUSED; return exec_eval(argc, argv, 2); }
SHARED_NAT(b_compile) {
  UNUSED;
  kw_check(kw, {"source", "filename", "mode", "flags", "dont_inherit", "optimize"}, "compile", argc, false);
  // source, filename and mode are read by position from argv, and the mode maps to 0, 1 or 2.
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
SHARED_NAT(b_import) {
  if (kind_of(argv[0]) != K_STR) throwf(e_TypeError, "module name must be a string");
  if (!P<Str>(argv[0])->len) throwf(e_ValueError, "Empty module name");
  // globals, fromlist and level may be positional (argv[1], argv[3], argv[4]) or named, and
  // argv[2] is not read. level defaults to 0 and globals to the caller's.
  V g = argc > 1 ? argv[1] : kw_get(kw, "globals");
  V fl = argc > 3 ? argv[3] : kw_get(kw, "fromlist");
  V lv = argc > 4 ? argv[4] : kw_get(kw, "level");
  return import_name(argv[0], fl ? fl : NONE(), lv ? int(index_of(lv)) : 0,
                     g && g != NONE() ? g : (S.frame ? S.frame->globals : main_globals()));
}

}  // namespace pykit
