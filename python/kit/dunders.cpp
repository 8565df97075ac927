// Operator methods of the built-in types, for programs that call them by
// name: int.__add__(a, b), super().__eq__(other) in a subclass,
// map(str.__len__, words). Operators never come here: they do the built-in
// operation inline. Each method gives what its operator gives for two
// operands of its own kind, and NotImplemented for an operand its type does
// not take, as the operator protocol expects of it.
#include <cmath>

#include "python/kit/pk.h"

namespace pykit {

// Every native method here has the same signature: the argument count, the arguments with the
// receiver at argv[0], and the keyword dict, which may be absent.
#define NAT(name) static V name(int argc, V* argv, V kw)
#define UNUSED (void)argc, (void)argv, (void)kw

V builtin_binop(int op, V a, V b, bool inplace);  // objects.cpp
V builtin_compare(V a, V b, int op);
V seq_repeat(V s, int64_t n);  // seqops.cpp
V set_binop(int op, V a, V b, bool inplace);
V list_extend_v(V l, V it);
V dunder_getitem(int argc, V* argv, V kw);
V dunder_contains(int argc, V* argv, V kw);
V dunder_len(int argc, V* argv, V kw);
V dunder_iter(int argc, V* argv, V kw);

// The shared NotImplemented object, which tells the operator protocol to try the other operand's
// reflected method.
static V notimpl() { return VP(&notimpl_obj); }
// An operation's result, or NotImplemented where it has none (0).
static V or_notimpl(V r) { return r ? r : notimpl(); }

// What a method's other operand may be for its type to do the operation.
enum Takes { TK_INT, TK_NUM, TK_STR, TK_BYTES, TK_BYTES_ONLY, TK_LIST, TK_TUPLE, TK_DICT, TK_SET };
// Checks by the other operand's kind alone, so an instance of a subclass passes as its base kind
// would.
static bool takes(int what, V b) {
  uint8_t k = kind_of(b);
  switch (what) {
    case TK_INT: return k == K_BIGINT || k == K_BOOL;
    case TK_NUM: return k == K_BIGINT || k == K_BOOL || k == K_FLOAT;
    case TK_STR: return k == K_STR;
    case TK_BYTES: return k == K_BYTES || k == K_BYTEARRAY || k == K_MEMVIEW;
    case TK_BYTES_ONLY: return k == K_BYTES;  // bytes compares itself with bytes alone
    case TK_LIST: return k == K_LIST;
    case TK_TUPLE: return k == K_TUPLE;
    case TK_DICT: return k == K_DICT;
    case TK_SET: return k == K_SET;
    default: return false;
  }
}

// A number as its built-in type holds it: an int or float subclass's
// instance gives its plain value, so nothing of the subclass is called back.
static V plain_num(V v) {
  // The order matters: a bool is a builtin type, so it must be turned into the small int 0 or 1
  // before the builtin test returns it unchanged.
  if (is_small(v)) return v;
  uint8_t k = O(v)->kind;
  if (k == K_BOOL) return mk_small(v == TRUE_());
  if (O(v)->type->builtin) return v;
  if (k == K_FLOAT) return mkfloat(P<Float>(v)->d);
  // An int subclass's value comes back as a plain int by negating it twice, so no method the
  // subclass overrides is run.
  return int_neg(int_neg(v));
}

// ---- arithmetic ---------------------------------------------------------------------------
// The operands of a number's binary dunder in the operation's order (a
// reflected one, __radd__ and its kin, takes the other first), as plain
// numbers; false when the other is not of the kinds WHAT takes.
template <bool REV, int WHAT>
static bool operands(V* argv, V* a, V* b) {
  // Only the other operand is checked; the receiver is of the method's own type because the method
  // was looked up on it.
  if (!takes(WHAT, argv[1])) return false;
  *a = plain_num(argv[REV ? 1 : 0]);
  *b = plain_num(argv[REV ? 0 : 1]);
  return true;
}
// Example: int.__rsub__(3, 10) has REV set, so a is 10 and b is 3, and the result is 10 - 3 = 7,
// as for the expression 10 - 3.
template <int OP, bool REV, int WHAT>
NAT(arith_m) {
  UNUSED;
  V a, b;
  if (!operands<REV, WHAT>(argv, &a, &b)) return notimpl();
  return or_notimpl(builtin_binop(OP, a, b, false));
}
// bool's own &, | and ^, which stay bool between two bools
template <int OP, bool REV>
NAT(bool_bit_m) {
  UNUSED;
  // The operands go through unconverted; plain_num would turn True into 1, and the result would no
  // longer be a bool.
  if (!takes(TK_INT, argv[1])) return notimpl();
  return or_notimpl(builtin_binop(OP, argv[REV ? 1 : 0], argv[REV ? 0 : 1], false));
}
template <bool REV, int WHAT>
NAT(pow_m) {
  UNUSED;
  V a, b;
  if (!operands<REV, WHAT>(argv, &a, &b)) return notimpl();
  // Three-argument pow: a float receiver raises TypeError before the modulus is looked at, and an
  // int receiver gives NotImplemented for a modulus that is not an int.
  if (argc > 2 && argv[2] != NONE()) {
    if (WHAT != TK_INT) throwf(e_TypeError, "pow() 3rd argument not allowed unless all arguments are integers");
    if (!takes(TK_INT, argv[2])) return notimpl();
    return int_pow_mod(a, b, plain_num(argv[2]));
  }
  return or_notimpl(builtin_binop(OP_POW, a, b, false));
}
template <bool REV, int WHAT>
NAT(divmod_m) {
  UNUSED;
  V a, b;
  if (!operands<REV, WHAT>(argv, &a, &b)) return notimpl();
  // A zero float divisor is caught first, so the float case raises here with its own message
  // rather than inside the floor division.
  if ((kind_of(a) == K_FLOAT || kind_of(b) == K_FLOAT) && num_as_double(b) == 0)
    throwf(e_ZeroDivisionError, "float divmod()");
  // Two ints take the combined int_divmod; a mixed pair builds the tuple from a separate floor
  // division and modulo of the same plain operands.
  if (int_is(a) && int_is(b)) return int_divmod(a, b);
  return tuple_of({builtin_binop(OP_FLOORDIV, a, b, false), builtin_binop(OP_MOD, a, b, false)});
}

// ---- comparisons --------------------------------------------------------------------------
template <int OP, int WHAT>
NAT(cmp_m) {
  UNUSED;
  // Unlike arithmetic, comparisons pass the original operands, not their plain values.
  if (!takes(WHAT, argv[1])) return notimpl();
  return or_notimpl(builtin_compare(argv[0], argv[1], OP));
}

// ---- one-operand methods of numbers -------------------------------------------------------
static V int_of_double(double d, double (*f)(double)) {
  // NaN and infinity have no integer value, so each gets its own error before the rounding
  // function is applied. Example: float_floor on -2.5 gives floor(-2.5) = -3.0, then the int -3.
  if (std::isnan(d)) throwf(e_ValueError, "cannot convert float NaN to integer");
  if (std::isinf(d)) throwf(e_OverflowError, "cannot convert float infinity to integer");
  return int_from_double(f(d));
}
NAT(num_neg) { UNUSED; return unop(UOP_NEG, plain_num(argv[0])); }
NAT(num_pos) { UNUSED; return plain_num(argv[0]); }
NAT(int_invert_m) { UNUSED; return unop(UOP_INVERT, plain_num(argv[0])); }
NAT(num_abs) {
  UNUSED;
  V v = plain_num(argv[0]);
  if (kind_of(v) == K_FLOAT) return mkfloat(std::fabs(P<Float>(v)->d));
  return int_sign(v) < 0 ? int_neg(v) : v;
}
NAT(num_bool) {
  UNUSED;
  V v = plain_num(argv[0]);
  return BOOL(kind_of(v) == K_FLOAT ? P<Float>(v)->d != 0 : int_sign(v) != 0);
}
NAT(num_float) {
  UNUSED;
  V v = plain_num(argv[0]);
  return kind_of(v) == K_FLOAT ? v : mkfloat(int_as_double(v));
}
NAT(int_plain) { UNUSED; return plain_num(argv[0]); }
NAT(float_trunc) { UNUSED; return int_of_double(P<Float>(argv[0])->d, std::trunc); }
NAT(float_floor) { UNUSED; return int_of_double(P<Float>(argv[0])->d, std::floor); }
NAT(float_ceil) { UNUSED; return int_of_double(P<Float>(argv[0])->d, std::ceil); }
// Forwards to the builtins' round with the plain number and ndigits (None when omitted), and
// passes the keywords through, so round's own rules and errors apply.
NAT(num_round) {
  V a[2] = {plain_num(argv[0]), argc > 1 ? argv[1] : NONE()};
  return call_fn(dict_lookup_str(ST.builtins, intern("round")), 2, a, kw);
}
void format_spec_check(V spec);  // methods.cpp
// The spec is checked first, then the number is formatted as its plain built-in value, so a
// subclass's __format__ does not run again.
NAT(num_format) {
  UNUSED;
  format_spec_check(argv[1]);
  return format_value(plain_num(argv[0]), argv[1]);
}

// ---- hashes and text ------------------------------------------------------------------------
NAT(hash_m) {
  UNUSED;
  // The AsBuiltin guard stays alive until the method returns, covering the hash computation.
  AsBuiltin plain(argv[0]);
  return int_from_i64(int64_t(hash_of(argv[0])));
}
NAT(str_str) {
  UNUSED;
  V s = argv[0];
  // A plain str is its own result; a subclass instance gives a new plain str built from its text.
  return O(s)->type == &t_str ? s : mkstr(sv(s));
}

// ---- sequences ----------------------------------------------------------------------------
template <int WHAT>
NAT(concat_m) {
  UNUSED;
  V a = argv[0], b = argv[1];
  // A wrong operand raises TypeError here instead of returning NotImplemented. Bytes-like types
  // have their own message wording.
  if (!takes(WHAT, b)) {
    const char* tn = type_name(a);
    if (WHAT == TK_BYTES) throwf(e_TypeError, "can't concat %s to %s", type_name(b), tn);
    throwf(e_TypeError, "can only concatenate %s (not \"%s\") to %s", tn, type_name(b), tn);
  }
  AsBuiltin plain(a);
  return builtin_binop(OP_ADD, a, b, false);
}
NAT(repeat_m) {
  UNUSED;
  // The count is converted before the guard is set up, so a bad count fails through index_of's own
  // error.
  int64_t n = index_of(argv[1]);
  AsBuiltin plain(argv[0]);
  return seq_repeat(argv[0], n);
}
NAT(list_iadd) {
  UNUSED;
  // Extends in place through list_extend_v with any iterable and returns the same list, as += on a
  // list does.
  list_extend_v(argv[0], argv[1]);
  return argv[0];
}
NAT(inplace_repeat) {
  UNUSED;
  if (!takes(TK_INT, argv[1]) && !type_lookup(type_of(argv[1]), NAME(N_index))) index_of(argv[1]);
  AsBuiltin plain(argv[0]);
  return builtin_binop(OP_MUL, argv[0], argv[1], true);
}
NAT(bytearray_iadd) {
  UNUSED;
  // bytearray += accepts bytes, bytearray and memoryview operands and rejects the rest with
  // TypeError, not NotImplemented.
  if (!takes(TK_BYTES, argv[1])) throwf(e_TypeError, "can't concat %s to bytearray", type_name(argv[1]));
  AsBuiltin plain(argv[0]);
  return builtin_binop(OP_ADD, argv[0], argv[1], true);
}
NAT(str_mod) { UNUSED; return str_percent(argv[0], argv[1]); }
NAT(bytes_mod) { UNUSED; return bytes_percent(argv[0], argv[1]); }

// ---- dict and set -------------------------------------------------------------------------
template <int OP, bool REV, bool INPLACE, int WHAT>
NAT(table_op) {
  UNUSED;
  // An in-place dict operation takes any operand, leaving its check to builtin_binop; every other
  // case requires the kind WHAT names.
  if (!takes(WHAT, argv[1]) && !(INPLACE && WHAT == TK_DICT)) return notimpl();
  V a = argv[REV ? 1 : 0], b = argv[REV ? 0 : 1];
  // Set operations go to set_binop; dict ones go to the general builtin_binop.
  if (WHAT == TK_SET) return set_binop(OP, a, b, INPLACE);
  return builtin_binop(OP, a, b, INPLACE);
}

// The six rich comparisons, each accepting only operands of the kind W.
#define CMPS(W)                                                                               \
  {"__eq__", cmp_m<CMP_EQ, W>, 2, 2, 0, 0}, {"__ne__", cmp_m<CMP_NE, W>, 2, 2, 0, 0},          \
  {"__lt__", cmp_m<CMP_LT, W>, 2, 2, 0, 0}, {"__le__", cmp_m<CMP_LE, W>, 2, 2, 0, 0},          \
  {"__gt__", cmp_m<CMP_GT, W>, 2, 2, 0, 0}, {"__ge__", cmp_m<CMP_GE, W>, 2, 2, 0, 0}
// A forward method and its reflected partner for one operator, such as __add__ and __radd__.
#define ARITH(name, OP, W) \
  {"__" name "__", arith_m<OP, false, W>, 2, 2, 0, 0}, {"__r" name "__", arith_m<OP, true, W>, 2, 2, 0, 0}
// The whole numeric protocol for one type; W sets which other operands its binary methods accept.
#define NUMBER(W)                                                                              \
  ARITH("add", OP_ADD, W), ARITH("sub", OP_SUB, W), ARITH("mul", OP_MUL, W),                   \
  ARITH("truediv", OP_TRUEDIV, W), ARITH("floordiv", OP_FLOORDIV, W), ARITH("mod", OP_MOD, W), \
  {"__pow__", pow_m<false, W>, 2, 3, 0, 0}, {"__rpow__", pow_m<true, W>, 2, 3, 0, 0},          \
  {"__divmod__", divmod_m<false, W>, 2, 2, 0, 0}, {"__rdivmod__", divmod_m<true, W>, 2, 2, 0, 0}, \
  {"__neg__", num_neg, 1, 1, 0, 0}, {"__pos__", num_pos, 1, 1, 0, 0}, {"__abs__", num_abs, 1, 1, 0, 0}, \
  {"__bool__", num_bool, 1, 1, 0, 0}, {"__float__", num_float, 1, 1, 0, 0},                    \
  {"__round__", num_round, 1, 2, 0, 0}, {"__format__", num_format, 2, 2, 0, 0},                \
  {"__hash__", hash_m, 1, 1, 0, 0}, CMPS(W)
// W is what concatenation accepts and WC is what comparison accepts, so bytes can join with any
// bytes-like object but compares only with bytes.
#define SEQUENCE(W, WC)                                                                         \
  {"__add__", concat_m<W>, 2, 2, 0, 0}, {"__mul__", repeat_m, 2, 2, 0, 0},                     \
  {"__rmul__", repeat_m, 2, 2, 0, 0}, {"__getitem__", dunder_getitem, 2, 2, 0, 0},             \
  {"__contains__", dunder_contains, 2, 2, 0, 0}, {"__len__", dunder_len, 1, 1, 0, 0},          \
  {"__iter__", dunder_iter, 1, 1, 0, 0}, CMPS(WC)
// A set operator with its reflected form, both non-in-place.
#define SETOP(name, OP, INPLACE)                                                               \
  {"__" name "__", table_op<OP, false, false, TK_SET>, 2, 2, 0, 0},                            \
  {"__r" name "__", table_op<OP, true, false, TK_SET>, 2, 2, 0, 0}
#define SET_INPLACE(name, OP) {"__i" name "__", table_op<OP, false, true, TK_SET>, 2, 2, 0, 0}
// The sentinel entry that closes every table.
#define END {nullptr, nullptr, 0, 0, 0, 0}

static const MethodDef int_dunders[] = {
    NUMBER(TK_INT), ARITH("lshift", OP_LSHIFT, TK_INT), ARITH("rshift", OP_RSHIFT, TK_INT),
    ARITH("and", OP_AND, TK_INT), ARITH("or", OP_OR, TK_INT), ARITH("xor", OP_XOR, TK_INT),
    {"__invert__", int_invert_m, 1, 1, 0, 0}, {"__int__", int_plain, 1, 1, 0, 0},
    {"__trunc__", int_plain, 1, 1, 0, 0}, {"__floor__", int_plain, 1, 1, 0, 0},
    {"__ceil__", int_plain, 1, 1, 0, 0}, END};
// Only the bitwise operators are given for bool, so bool & bool stays a bool.
static const MethodDef bool_dunders[] = {
    {"__and__", bool_bit_m<OP_AND, false>, 2, 2, 0, 0}, {"__rand__", bool_bit_m<OP_AND, true>, 2, 2, 0, 0},
    {"__or__", bool_bit_m<OP_OR, false>, 2, 2, 0, 0},   {"__ror__", bool_bit_m<OP_OR, true>, 2, 2, 0, 0},
    {"__xor__", bool_bit_m<OP_XOR, false>, 2, 2, 0, 0}, {"__rxor__", bool_bit_m<OP_XOR, true>, 2, 2, 0, 0},
    END};
// The same number set as int, but its binary methods also accept floats, and int conversion
// truncates toward zero.
static const MethodDef float_dunders[] = {
    NUMBER(TK_NUM), {"__int__", float_trunc, 1, 1, 0, 0}, {"__trunc__", float_trunc, 1, 1, 0, 0},
    {"__floor__", float_floor, 1, 1, 0, 0}, {"__ceil__", float_ceil, 1, 1, 0, 0}, END};
static const MethodDef str_dunders[] = {
    SEQUENCE(TK_STR, TK_STR), {"__mod__", str_mod, 2, 2, 0, 0}, {"__hash__", hash_m, 1, 1, 0, 0},
    {"__str__", str_str, 1, 1, 0, 0}, END};
static const MethodDef bytes_dunders[] = {
    SEQUENCE(TK_BYTES, TK_BYTES_ONLY), {"__mod__", bytes_mod, 2, 2, 0, 0}, {"__hash__", hash_m, 1, 1, 0, 0}, END};
static const MethodDef bytearray_dunders[] = {
    {"__add__", concat_m<TK_BYTES>, 2, 2, 0, 0}, {"__mul__", repeat_m, 2, 2, 0, 0},
    {"__rmul__", repeat_m, 2, 2, 0, 0}, {"__iadd__", bytearray_iadd, 2, 2, 0, 0},
    {"__imul__", inplace_repeat, 2, 2, 0, 0}, {"__contains__", dunder_contains, 2, 2, 0, 0},
    {"__iter__", dunder_iter, 1, 1, 0, 0}, {"__mod__", bytes_mod, 2, 2, 0, 0}, CMPS(TK_BYTES), END};
// Tuples add hashing to the shared sequence set.
static const MethodDef tuple_dunders[] = {SEQUENCE(TK_TUPLE, TK_TUPLE), {"__hash__", hash_m, 1, 1, 0, 0}, END};
static const MethodDef list_dunders[] = {
    {"__add__", concat_m<TK_LIST>, 2, 2, 0, 0}, {"__mul__", repeat_m, 2, 2, 0, 0},
    {"__rmul__", repeat_m, 2, 2, 0, 0}, {"__iadd__", list_iadd, 2, 2, 0, 0},
    {"__imul__", inplace_repeat, 2, 2, 0, 0}, CMPS(TK_LIST), END};
// dict gets only | in its three forms and equality; its table has no ordering comparisons.
static const MethodDef dict_dunders[] = {
    {"__or__", table_op<OP_OR, false, false, TK_DICT>, 2, 2, 0, 0},
    {"__ror__", table_op<OP_OR, true, false, TK_DICT>, 2, 2, 0, 0},
    {"__ior__", table_op<OP_OR, false, true, TK_DICT>, 2, 2, 0, 0},
    {"__eq__", cmp_m<CMP_EQ, TK_DICT>, 2, 2, 0, 0}, {"__ne__", cmp_m<CMP_NE, TK_DICT>, 2, 2, 0, 0}, END};
static const MethodDef frozenset_dunders[] = {
    SETOP("or", OP_OR, false), SETOP("and", OP_AND, false), SETOP("sub", OP_SUB, false),
    SETOP("xor", OP_XOR, false), {"__contains__", dunder_contains, 2, 2, 0, 0},
    {"__len__", dunder_len, 1, 1, 0, 0}, {"__iter__", dunder_iter, 1, 1, 0, 0},
    {"__hash__", hash_m, 1, 1, 0, 0}, CMPS(TK_SET), END};
// set's table has the operators and their in-place forms but, unlike frozenset's, no __contains__,
// __len__ or __hash__ entries.
static const MethodDef set_dunders[] = {
    SETOP("or", OP_OR, false), SETOP("and", OP_AND, false), SETOP("sub", OP_SUB, false),
    SETOP("xor", OP_XOR, false), SET_INPLACE("or", OP_OR), SET_INPLACE("and", OP_AND),
    SET_INPLACE("sub", OP_SUB), SET_INPLACE("xor", OP_XOR), {"__iter__", dunder_iter, 1, 1, 0, 0},
    CMPS(TK_SET), END};

// Adds each table to its built-in type through type_add_methods, one call per type.
void install_builtin_dunders() {
  type_add_methods(&t_int, int_dunders);
  type_add_methods(&t_bool, bool_dunders);
  type_add_methods(&t_float, float_dunders);
  type_add_methods(&t_str, str_dunders);
  type_add_methods(&t_bytes, bytes_dunders);
  type_add_methods(&t_bytearray, bytearray_dunders);
  type_add_methods(&t_tuple, tuple_dunders);
  type_add_methods(&t_list, list_dunders);
  type_add_methods(&t_dict, dict_dunders);
  type_add_methods(&t_frozenset, frozenset_dunders);
  type_add_methods(&t_set, set_dunders);
}

}  // namespace pykit
