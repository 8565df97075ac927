// math: floating-point functions.
#include <cmath>
#include <limits>
#include <vector>

#include "python/kit/mod_util.h"

namespace pykit {

[[noreturn]] static void domain_error() { raise_value_error("math domain error"); }

static double checked(double r, double x) {
  if (std::isnan(r) && !std::isnan(x)) domain_error();
  return r;
}
// a result too large for a float from finite arguments
static double ranged(double r, double x, double y = 0) {
  if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) raise_msg("OverflowError", "math range error");
  return r;
}

#define MATH_1(name, expr)                                  \
  static Value math_##name(int, Value* argv, Value) {       \
    double x = to_double(argv[0]);                          \
    return from_double(checked(expr, x));                   \
  }
MATH_1(sin, std::isinf(x) ? NAN : std::sin(x))
MATH_1(cos, std::isinf(x) ? NAN : std::cos(x))
MATH_1(tan, std::isinf(x) ? NAN : std::tan(x))
MATH_1(asin, std::asin(x))
MATH_1(acos, std::acos(x))
MATH_1(atan, std::atan(x))
MATH_1(sinh, ranged(std::sinh(x), x))
MATH_1(cosh, ranged(std::cosh(x), x))
MATH_1(tanh, std::tanh(x))
MATH_1(exp, ranged(std::exp(x), x))
MATH_1(fabs, std::fabs(x))
MATH_1(radians, x * (M_PI / 180.0))
MATH_1(degrees, x * (180.0 / M_PI))
// the inverse hyperbolic functions, the error function and the accurate
// forms near zero: the C library's results, python3's domain errors
MATH_1(asinh, std::asinh(x))
MATH_1(acosh, std::acosh(x))
MATH_1(atanh, std::fabs(x) >= 1 ? NAN : std::atanh(x))
MATH_1(erf, std::erf(x))
MATH_1(erfc, std::erfc(x))
MATH_1(expm1, ranged(std::expm1(x), x))
MATH_1(log1p, x <= -1 ? NAN : std::log1p(x))
#undef MATH_1

// The poles (zero and the negative integers) are domain errors. A whole
// argument up to 23 gives its factorial exactly, the product of doubles being
// exact that far; elsewhere the C library's value, which may differ from
// python3's in the last digit.
static bool gamma_pole(double x) { return x == -INFINITY || (x <= 0 && x == std::floor(x)); }
static Value math_gamma(int, Value* argv, Value) {
  double x = to_double(argv[0]);
  if (gamma_pole(x)) domain_error();
  if (x == std::floor(x) && x <= 23) {
    double f = 1;
    for (int k = 2; k < int(x); k++) f *= k;
    return from_double(f);
  }
  return from_double(ranged(std::tgamma(x), x));
}
static Value math_lgamma(int, Value* argv, Value) {
  double x = to_double(argv[0]);
  if (std::isinf(x)) return from_double(INFINITY);
  if (gamma_pole(x)) domain_error();
  int sign = 0;
  return from_double(ranged(lgamma_r(x, &sign), x));
}
static Value math_remainder(int, Value* argv, Value) {
  double x = to_double(argv[0]), y = to_double(argv[1]);
  double r = std::remainder(x, y);
  if (std::isnan(r) && !std::isnan(x) && !std::isnan(y)) domain_error();
  return from_double(r);
}
static Value math_nextafter(int, Value* argv, Value) {
  double x = to_double(argv[0]), y = to_double(argv[1]);
  return from_double(std::nextafter(x, y));
}
// the gap from |x| to the next float away from zero (below, for the largest float)
static Value math_ulp(int, Value* argv, Value) {
  double x = std::fabs(to_double(argv[0]));
  if (!std::isfinite(x)) return from_double(x);
  double up = std::nextafter(x, INFINITY);
  if (std::isinf(up)) return from_double(x - std::nextafter(x, -INFINITY));
  return from_double(up - x);
}

static Value math_sqrt(int, Value* argv, Value) {
  double x = to_double(argv[0]);
  if (x < 0) domain_error();
  return from_double(std::sqrt(x));
}

// A logarithm of any positive number; an int too large for a float is
// taken as its top bits times a power of two.
static double log_of(Value v, double (*f)(double)) {
  if (is_int(v)) {
    if (int_sign(v) <= 0) domain_error();
    size_t bits = int_bit_length(v);
    if (bits >= 1024) {
      // v = m * 2**bits with m in [0.5, 1]; only an int that does not fit a
      // float is split, as splitting costs the last bit of precision
      double m = std::ldexp(to_double(int_binop(OP_RSHIFT, v, from_int(int64_t(bits - 64)))), -64);
      if (bits > 1024 || m == 1.0) {
        if (m == 1.0) m = 0.5, bits++;
        return f(m) + f(2.0) * double(bits);
      }
    }
  }
  double x = to_double(v);
  if (x <= 0) domain_error();
  return f(x);
}
static double ln(double x) { return std::log(x); }
static double lg10(double x) { return std::log10(x); }
static double lg2(double x) { return std::log2(x); }
static Value math_log(int argc, Value* argv, Value) {
  double r = log_of(argv[0], ln);
  if (argc > 1) {
    double b = log_of(argv[1], ln);
    if (b == 0) raise_msg("ZeroDivisionError", "float division by zero");
    r /= b;
  }
  return from_double(r);
}
static Value math_log10(int, Value* argv, Value) { return from_double(log_of(argv[0], lg10)); }
static Value math_log2(int, Value* argv, Value) { return from_double(log_of(argv[0], lg2)); }

// Both arguments as floats, the first converted (and refused) first.
static void two_doubles(Value* argv, double& x, double& y) {
  x = to_double(argv[0]);
  y = to_double(argv[1]);
}
static Value math_atan2(int, Value* argv, Value) {
  double x, y;
  two_doubles(argv, x, y);
  return from_double(std::atan2(x, y));
}
static Value math_pow(int, Value* argv, Value) {
  double x, y;
  two_doubles(argv, x, y);
  // with an infinite or NaN argument the C library's special values stand
  if (std::isfinite(x) && std::isfinite(y)) {
    if (x == 0 && y < 0) domain_error();
    if (x < 0 && y != std::floor(y)) domain_error();
  }
  return from_double(ranged(std::pow(x, y), x, y));
}
static Value math_fmod(int, Value* argv, Value) {
  double x, y;
  two_doubles(argv, x, y);
  double r = std::fmod(x, y);
  // a NaN argument gives NaN; only a NaN made from numbers is an error
  if (std::isnan(r) && !std::isnan(x) && !std::isnan(y)) domain_error();
  return from_double(r);
}
// The length of a vector, rounded as the exact result would be in nearly
// every case: the squares are summed scaled below 1 with their rounding errors
// kept, and the root gets one correction step.
static double vector_norm(int n, double* vec, double max) {
  if (max == 0 || n <= 1) return max;
  int max_e = 0;
  std::frexp(max, &max_e);
  if (max_e < -1023) {  // all subnormal: 2**-max_e would not be a float
    const double tiny = std::numeric_limits<double>::min();
    for (int i = 0; i < n; i++) vec[i] /= tiny;
    return tiny * vector_norm(n, vec, max / tiny);
  }
  double scale = std::ldexp(1.0, -max_e);
  double csum = 1.0, frac1 = 0.0, frac2 = 0.0;
  // adds a*b exactly into csum, its lost low parts into frac1 and frac2
  auto add_product = [&](double a, double b) {
    double p = a * b, plo = std::fma(a, b, -p);
    double s = csum + p, slo = (csum - s) + p;
    csum = s;
    frac1 += plo;
    frac2 += slo;
  };
  for (int i = 0; i < n; i++) {
    double x = vec[i] * scale;
    add_product(x, x);
  }
  double h = std::sqrt(csum - 1.0 + (frac1 + frac2));
  add_product(-h, h);
  h += (csum - 1.0 + (frac1 + frac2)) / (2.0 * h);
  return h / scale;
}
static Value math_hypot(int argc, Value* argv, Value) {
  double few[8];
  std::vector<double> many(argc > 8 ? size_t(argc) : 0);
  double* vec = argc > 8 ? many.data() : few;
  double max = 0;
  bool nan = false;
  for (int i = 0; i < argc; i++) {
    double x = std::fabs(to_double(argv[i]));
    vec[size_t(i)] = x;
    nan = nan || std::isnan(x);
    if (x > max) max = x;
  }
  // an infinity wins over a NaN
  if (std::isinf(max)) return from_double(max);
  if (nan) return from_double(NAN);
  return from_double(vector_norm(argc, vec, max));
}
static Value math_copysign(int, Value* argv, Value) {
  double x, y;
  two_doubles(argv, x, y);
  return from_double(std::copysign(x, y));
}
static Value math_ldexp(int, Value* argv, Value) {
  double x = to_double(argv[0]);
  if (!is_int(argv[1])) raise_type_error("Expected an int as second argument to ldexp.");
  // exponents far beyond the float range all give the same answer
  Value e = argv[1];
  int ex = int_sign(int_binop(OP_SUB, e, from_int(100000))) > 0 ? 100000
           : int_sign(int_binop(OP_ADD, e, from_int(100000))) < 0 ? -100000 : int(to_int(e));
  return from_double(ranged(std::ldexp(x, ex), x));
}
static Value math_frexp(int, Value* argv, Value) {
  int e = 0;
  double m = std::frexp(to_double(argv[0]), &e);
  Value items[2] = {from_double(m), from_int(e)};
  return new_tuple(2, items);
}
static Value math_modf(int, Value* argv, Value) {
  double ip = 0;
  double fp = std::modf(to_double(argv[0]), &ip);
  Value items[2] = {from_double(fp), from_double(ip)};
  return new_tuple(2, items);
}

// floor, ceil and trunc give integers (of any size); an int argument comes back unchanged.
static Value to_integer(Value v, double (*f)(double)) {
  if (is_int(v)) return kind_of(v) == K_BOOL ? from_int(truthy(v)) : v;
  double x = to_double(v);
  if (std::isnan(x)) raise_value_error("cannot convert float NaN to integer");
  if (std::isinf(x)) raise_msg("OverflowError", "cannot convert float infinity to integer");
  double r = f(x);
  if (std::fabs(r) < 1e18) return from_int(int64_t(r));
  return int_from_double(r);
}
// A class's own __floor__, __ceil__ or __trunc__ comes first.
static Value own_rounding(Value v, const char* name, double (*f)(double)) {
  if (!pykit::is_small(v) && !pykit::type_of(v)->builtin)
    if (pykit::V m = pykit::type_lookup(pykit::type_of(v), pykit::intern(name))) return pykit::scall1(m, v);
  return to_integer(v, f);
}
static Value math_floor(int, Value* argv, Value) { return own_rounding(argv[0], "__floor__", std::floor); }
static Value math_ceil(int, Value* argv, Value) { return own_rounding(argv[0], "__ceil__", std::ceil); }
static Value math_trunc(int, Value* argv, Value) {
  // trunc goes by __trunc__ alone, which of the built-in types only numbers have
  Value v = argv[0];
  if (is_int(v) || kind_of(v) == K_FLOAT) return to_integer(v, std::trunc);
  pykit::V m = pykit::is_small(v) || pykit::type_of(v)->builtin
                   ? 0 : pykit::type_lookup(pykit::type_of(v), pykit::intern("__trunc__"));
  if (!m) pykit::throwf(pykit::e_TypeError, "type %s doesn't define __trunc__ method", pykit::type_name(v));
  return pykit::scall1(m, v);
}

static Value math_isnan(int, Value* argv, Value) { return from_bool(std::isnan(to_double(argv[0]))); }
static Value math_isinf(int, Value* argv, Value) { return from_bool(std::isinf(to_double(argv[0]))); }
static Value math_isfinite(int, Value* argv, Value) {
  return from_bool(std::isfinite(to_double(argv[0])));
}
// isclose(a, b, *, rel_tol=1e-09, abs_tol=0.0)
static Value math_isclose(int argc, Value* argv, Value kw) {
  if (argc > 2) pykit::throwf(pykit::e_TypeError, "isclose() takes exactly 2 positional arguments (%d given)", argc);
  if (kw) {
    uint32_t pos = 0;
    pykit::V k, v;
    while (pykit::dict_next(kw, &pos, &k, &v)) {
      std::string name = pykit::sv(k);
      if (name != "a" && name != "b" && name != "rel_tol" && name != "abs_tol")
        pykit::throwf(pykit::e_TypeError, "'%s' is an invalid keyword argument for isclose()", name.c_str());
      if ((name == "a" && argc >= 1) || (name == "b" && argc >= 2))
        pykit::throwf(pykit::e_TypeError, "argument for isclose() given by name ('%s') and position (%d)",
                      name.c_str(), name == "a" ? 1 : 2);
    }
  }
  Value va = arg_or_kw(argc, argv, 0, kw, "a", 0), vb = arg_or_kw(argc, argv, 1, kw, "b", 0);
  if (!va || !vb)
    pykit::throwf(pykit::e_TypeError, "isclose() missing required argument '%s' (pos %d)", va ? "b" : "a", va ? 2 : 1);
  double a = to_double(va), b = to_double(vb);
  double rt = to_double(arg_or_kw(0, argv, 0, kw, "rel_tol", from_double(1e-9)));
  double at = to_double(arg_or_kw(0, argv, 0, kw, "abs_tol", from_double(0.0)));
  if (rt < 0 || at < 0) raise_value_error("tolerances must be non-negative");
  if (a == b) return from_bool(true);
  if (std::isinf(a) || std::isinf(b)) return from_bool(false);
  double d = std::fabs(a - b);
  return from_bool(d <= std::fabs(rt * b) || d <= std::fabs(rt * a) || d <= at);
}
// An integer argument: an int (a bool as its value) or an object with __index__.
static Value integer_arg(Value v) {
  if (!is_int(v)) {
    pykit::V m = pykit::is_small(v) || pykit::type_of(v)->builtin
                     ? 0 : pykit::type_lookup(pykit::type_of(v), pykit::NAME(pykit::N_index));
    if (!m) pykit::throwf(pykit::e_TypeError, "'%s' object cannot be interpreted as an integer", pykit::type_name(v));
    v = pykit::scall1(m, v);
    if (!is_int(v)) pykit::throwf(pykit::e_TypeError, "__index__ returned non-int (type %s)", pykit::type_name(v));
  }
  return kind_of(v) == K_BOOL ? from_int(truthy(v)) : v;
}
static Value math_gcd(int argc, Value* argv, Value) {
  Value r = from_int(0);
  for (int i = 0; i < argc; i++) {
    Value a = integer_arg(argv[i]);
    Value b = r;
    if (pykit::is_small(a) && pykit::is_small(b)) {
      // machine words while both fit one
      int64_t x = pykit::small_val(a), y = pykit::small_val(b);
      uint64_t p = x < 0 ? 0 - uint64_t(x) : uint64_t(x), q = uint64_t(y);
      while (p) {
        uint64_t t = q % p;
        q = p;
        p = t;
      }
      r = pykit::int_from_u64(q);
      continue;
    }
    if (int_sign(a) < 0) a = int_neg(a);
    while (int_sign(a) != 0) {
      Value t = int_binop(OP_MOD, b, a);
      b = a;
      a = t;
    }
    r = b;
  }
  return r;
}
static Value math_factorial(int, Value* argv, Value) {
  Value v = integer_arg(argv[0]);
  if (int_sign(v) < 0) raise_value_error("factorial() not defined for negative values");
  if (int_bit_length(v) > 63) raise_msg("OverflowError", "factorial() argument should not exceed 9223372036854775807");
  int64_t n = to_int(v);
  Value r = from_int(1);
  for (int64_t i = 2; i <= n; i++) r = int_binop(OP_MUL, r, from_int(i));
  return r;
}

// The integer square root: Newton's steps from a power of two at or above
// the root, which fall to the floor of the root and stop there.
static Value math_isqrt(int, Value* argv, Value) {
  Value n = integer_arg(argv[0]);
  if (int_sign(n) < 0) raise_value_error("isqrt() argument must be nonnegative");
  if (int_sign(n) == 0) return from_int(0);
  Value x = int_binop(OP_LSHIFT, from_int(1), from_int(int64_t((int_bit_length(n) + 1) / 2)));
  for (;;) {
    Value y = int_binop(OP_RSHIFT, int_binop(OP_ADD, x, int_binop(OP_FLOORDIV, n, x)), from_int(1));
    if (pykit::int_cmp(y, x) >= 0) return x;
    x = y;
  }
}
// n and k of comb() and perm(): non-negative integers.
static void count_args(Value* argv, Value& n, Value& k) {
  n = integer_arg(argv[0]);
  k = integer_arg(argv[1]);
  if (int_sign(n) < 0) raise_value_error("n must be a non-negative integer");
  if (int_sign(k) < 0) raise_value_error("k must be a non-negative integer");
}
// n * (n - 1) * ... * (n - k + 1); with divide, each step divides by its
// count too, which leaves a whole number after every step (a binomial)
static Value falling(Value n, int64_t k, bool divide) {
  Value r = from_int(1);
  for (int64_t i = 0; i < k; i++) {
    r = int_binop(OP_MUL, r, int_binop(OP_SUB, n, from_int(i)));
    if (divide) r = int_binop(OP_FLOORDIV, r, from_int(i + 1));
  }
  return r;
}
static Value math_comb(int, Value* argv, Value) {
  Value n, k;
  count_args(argv, n, k);
  Value rest = int_binop(OP_SUB, n, k);
  if (int_sign(rest) < 0) return from_int(0);
  if (pykit::int_cmp(rest, k) < 0) k = rest;
  if (int_bit_length(k) > 63) raise_msg("OverflowError", "min(n - k, k) must not exceed 9223372036854775807");
  return falling(n, to_int(k), true);
}
static Value math_perm(int argc, Value* argv, Value) {
  if (argc < 2 || argv[1] == pykit::NONE()) return math_factorial(1, argv, 0);
  Value n, k;
  count_args(argv, n, k);
  if (pykit::int_cmp(k, n) > 0) return from_int(0);
  if (int_bit_length(k) > 63) raise_msg("OverflowError", "k must not exceed 9223372036854775807");
  return falling(n, to_int(k), false);
}
static Value math_lcm(int argc, Value* argv, Value) {
  Value r = from_int(1);
  for (int i = 0; i < argc; i++) {
    Value a = integer_arg(argv[i]);
    if (int_sign(a) < 0) a = int_neg(a);
    if (int_sign(a) == 0 || int_sign(r) == 0) {
      r = from_int(0);
      continue;
    }
    Value pair[2] = {r, a};
    r = int_binop(OP_MUL, int_binop(OP_FLOORDIV, r, math_gcd(2, pair, 0)), a);
  }
  return r;
}
// prod(iterable, /, *, start=1): the items multiplied onto start, by the
// same multiplication as the * operator
static Value math_prod(int argc, Value* argv, Value kw) {
  if (argc != 1) pykit::throwf(pykit::e_TypeError, "prod() takes exactly 1 positional argument (%d given)", argc);
  if (kw) {
    uint32_t pos = 0;
    pykit::V k, v;
    while (pykit::dict_next(kw, &pos, &k, &v))
      if (pykit::sv(k) != "start")
        pykit::throwf(pykit::e_TypeError, "'%s' is an invalid keyword argument for prod()", pykit::sv(k).c_str());
  }
  Value r = arg_or_kw(0, argv, 0, kw, "start", from_int(1));
  Value it = pykit::get_iter(argv[0]);
  while (Value x = pykit::iter_next(it)) r = pykit::binop(OP_MUL, r, x);
  return r;
}
// The sum of the items, rounded once: kept exactly as non-overlapping
// partial sums (each addition split into its rounded sum and the error the
// rounding made), added from the largest at the end, with the last rounding
// taken half to even as if the sum were exact.
static Value math_fsum(int, Value* argv, Value) {
  std::vector<double> partials;
  double special = 0, infs = 0;
  Value it = pykit::get_iter(argv[0]);
  while (Value v = pykit::iter_next(it)) {
    double x = to_double(v);
    if (!std::isfinite(x)) {
      if (std::isinf(x)) infs += x;
      special += x;
      continue;
    }
    size_t n = 0;
    for (double y : partials) {
      if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
      double hi = x + y, lo = y - (hi - x);
      if (lo != 0) partials[n++] = lo;
      x = hi;
    }
    if (!std::isfinite(x)) raise_msg("OverflowError", "intermediate overflow in fsum");
    partials.resize(n);
    partials.push_back(x);
  }
  if (special != 0 || std::isnan(special)) {
    if (std::isnan(infs)) raise_value_error("-inf + inf in fsum");
    return from_double(special);
  }
  size_t n = partials.size();
  double hi = 0, lo = 0;
  if (n) {
    hi = partials[--n];
    while (n) {
      double x = hi, y = partials[--n];
      hi = x + y;
      lo = y - (hi - x);
      if (lo != 0) break;
    }
    // half-way between two floats with more below: round the other way
    if (n && ((lo < 0 && partials[n - 1] < 0) || (lo > 0 && partials[n - 1] > 0))) {
      double y = lo * 2, x = hi + y;
      if (y == x - hi) hi = x;
    }
  }
  return from_double(hi == 0 ? 0.0 : hi);  // a zero sum is +0.0, as python3's is
}

// The items of a point as floats.
static std::vector<double> point(Value p) {
  std::vector<double> out;
  Value it = pykit::get_iter(p);
  while (Value x = pykit::iter_next(it)) out.push_back(to_double(x));
  return out;
}
static Value math_dist(int, Value* argv, Value) {
  std::vector<double> p = point(argv[0]), q = point(argv[1]);
  if (p.size() != q.size()) raise_value_error("both points must have the same number of dimensions");
  double max = 0;
  bool nan = false;
  for (size_t i = 0; i < p.size(); i++) {
    p[i] = std::fabs(p[i] - q[i]);
    nan = nan || std::isnan(p[i]);
    if (p[i] > max) max = p[i];
  }
  if (std::isinf(max)) return from_double(max);
  if (nan) return from_double(NAN);
  return from_double(vector_norm(int(p.size()), p.data(), max));
}

void module_init_math(Value m) {
  module_set(m, "pi", from_double(M_PI));
  module_set(m, "e", from_double(M_E));
  module_set(m, "tau", from_double(2 * M_PI));
  module_set(m, "inf", from_double(std::numeric_limits<double>::infinity()));
  module_set(m, "nan", from_double(std::numeric_limits<double>::quiet_NaN()));
  static const NativeDef fns[] = {
      {"sin", math_sin, 1, 1},       {"cos", math_cos, 1, 1},         {"tan", math_tan, 1, 1},
      {"asin", math_asin, 1, 1},     {"acos", math_acos, 1, 1},       {"atan", math_atan, 1, 1},
      {"sinh", math_sinh, 1, 1},     {"cosh", math_cosh, 1, 1},       {"tanh", math_tanh, 1, 1},
      {"exp", math_exp, 1, 1},       {"fabs", math_fabs, 1, 1},       {"radians", math_radians, 1, 1},
      {"degrees", math_degrees, 1, 1}, {"sqrt", math_sqrt, 1, 1},     {"log", math_log, 1, 2},
      {"log10", math_log10, 1, 1},   {"log2", math_log2, 1, 1},       {"atan2", math_atan2, 2, 2},
      {"pow", math_pow, 2, 2},       {"fmod", math_fmod, 2, 2},       {"hypot", math_hypot, 0, -1},
      {"copysign", math_copysign, 2, 2}, {"ldexp", math_ldexp, 2, 2}, {"frexp", math_frexp, 1, 1},
      {"modf", math_modf, 1, 1},     {"floor", math_floor, 1, 1},     {"ceil", math_ceil, 1, 1},
      {"trunc", math_trunc, 1, 1},   {"isnan", math_isnan, 1, 1},     {"isinf", math_isinf, 1, 1},
      {"isfinite", math_isfinite, 1, 1}, {"gcd", math_gcd, 0, -1},    {"factorial", math_factorial, 1, 1},
      {"isqrt", math_isqrt, 1, 1},   {"comb", math_comb, 2, 2},       {"perm", math_perm, 1, 2},
      {"lcm", math_lcm, 0, -1},      {"dist", math_dist, 2, 2},
      {"isclose", math_isclose, 0, -1, true},
      {"prod", math_prod, 0, -1, true},    {"fsum", math_fsum, 1, 1},
      {"asinh", math_asinh, 1, 1},   {"acosh", math_acosh, 1, 1},     {"atanh", math_atanh, 1, 1},
      {"erf", math_erf, 1, 1},       {"erfc", math_erfc, 1, 1},       {"expm1", math_expm1, 1, 1},
      {"log1p", math_log1p, 1, 1},   {"gamma", math_gamma, 1, 1},     {"lgamma", math_lgamma, 1, 1},
      {"remainder", math_remainder, 2, 2}, {"nextafter", math_nextafter, 2, 2}, {"ulp", math_ulp, 1, 1},
  };
  module_add_functions(m, fns);
}

}  // namespace pykit
