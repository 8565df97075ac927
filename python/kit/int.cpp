// Integers: tagged small integers and arbitrary-precision ones beyond them.
#include <cmath>
#include <cstdio>

#include "python/kit/pk.h"

namespace pykit {

namespace {

using Mag = std::vector<uint32_t>;

struct BigVal {
  bool neg = false;
  Mag m;  // little-endian, no leading zero limbs
};

void trim(Mag& m) {
  while (!m.empty() && m.back() == 0) m.pop_back();
}

BigVal to_big(V v) {
  BigVal b;
  if (is_small(v) || kind_of(v) == K_BOOL) {
    int64_t x = is_small(v) ? small_val(v) : (v == TRUE_() ? 1 : 0);
    b.neg = x < 0;
    uint64_t u = x < 0 ? uint64_t(0) - uint64_t(x) : uint64_t(x);
    while (u) {
      b.m.push_back(uint32_t(u));
      u >>= 32;
    }
    return b;
  }
  Big* g = P<Big>(v);
  int n = g->n < 0 ? -g->n : g->n;
  b.neg = g->n < 0;
  b.m.assign(g->d, g->d + n);
  return b;
}

V from_big(BigVal b) {
  trim(b.m);
  if (b.m.empty()) return mk_small(0);
  if (b.m.size() <= 2) {
    uint64_t u = b.m[0] | (b.m.size() > 1 ? uint64_t(b.m[1]) << 32 : 0);
    if (u <= uint64_t(SMALL_MAX) + (b.neg ? 1 : 0)) {
      int64_t x = b.neg ? -int64_t(u - 1) - 1 : int64_t(u);
      if (fits_small(x)) return mk_small(x);
    }
  }
  Big* g = static_cast<Big*>(gc_alloc(sizeof(Big) + b.m.size() * 4, K_BIGINT, &t_int));
  g->n = int32_t(b.neg ? -int64_t(b.m.size()) : int64_t(b.m.size()));
  memcpy(g->d, b.m.data(), b.m.size() * 4);
  return VP(g);
}

int cmp_mag(const Mag& a, const Mag& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

Mag add_mag(const Mag& a, const Mag& b) {
  Mag r(std::max(a.size(), b.size()) + 1, 0);
  uint64_t c = 0;
  for (size_t i = 0; i < r.size(); i++) {
    uint64_t s = c + (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
    r[i] = uint32_t(s);
    c = s >> 32;
  }
  trim(r);
  return r;
}

Mag sub_mag(const Mag& a, const Mag& b) {  // a >= b
  Mag r(a.size(), 0);
  int64_t br = 0;
  for (size_t i = 0; i < a.size(); i++) {
    int64_t s = int64_t(a[i]) - (i < b.size() ? b[i] : 0) - br;
    br = s < 0;
    r[i] = uint32_t(s + (br ? (int64_t(1) << 32) : 0));
  }
  trim(r);
  return r;
}

Mag mul_mag(const Mag& a, const Mag& b) {
  if (a.empty() || b.empty()) return {};
  Mag r(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); i++) {
    uint64_t c = 0;
    for (size_t j = 0; j < b.size(); j++) {
      uint64_t t = uint64_t(a[i]) * b[j] + r[i + j] + c;
      r[i + j] = uint32_t(t);
      c = t >> 32;
    }
    size_t k = i + b.size();
    while (c) {
      uint64_t t = uint64_t(r[k]) + c;
      r[k++] = uint32_t(t);
      c = t >> 32;
    }
  }
  trim(r);
  return r;
}

uint32_t divmod_small(Mag& a, uint32_t d) {  // a /= d, returns remainder
  uint64_t r = 0;
  for (size_t i = a.size(); i-- > 0;) {
    uint64_t cur = (r << 32) | a[i];
    a[i] = uint32_t(cur / d);
    r = cur % d;
  }
  trim(a);
  return uint32_t(r);
}

// Knuth, algorithm D: q = a / b, r = a % b (magnitudes, b non-zero).
void divmod_mag(const Mag& a, const Mag& b, Mag& q, Mag& r) {
  if (cmp_mag(a, b) < 0) {
    q.clear();
    r = a;
    return;
  }
  if (b.size() == 1) {
    q = a;
    uint32_t rem = divmod_small(q, b[0]);
    r.clear();
    if (rem) r.push_back(rem);
    return;
  }
  int s = __builtin_clz(b.back());
  Mag u(a.size() + 1, 0), v(b.size(), 0);
  for (size_t i = 0; i < b.size(); i++)
    v[i] = (b[i] << s) | (s && i ? uint32_t(uint64_t(b[i - 1]) >> (32 - s)) : 0);
  for (size_t i = 0; i < a.size(); i++)
    u[i] = (a[i] << s) | (s && i ? uint32_t(uint64_t(a[i - 1]) >> (32 - s)) : 0);
  u[a.size()] = s ? uint32_t(uint64_t(a.back()) >> (32 - s)) : 0;
  size_t n = v.size(), m = a.size() - n;
  q.assign(m + 1, 0);
  for (size_t j = m + 1; j-- > 0;) {
    uint64_t num = (uint64_t(u[j + n]) << 32) | u[j + n - 1];
    uint64_t qhat = num / v[n - 1];
    uint64_t rhat = num % v[n - 1];
    while (qhat >= (uint64_t(1) << 32) ||
           qhat * v[n - 2] > ((rhat << 32) | u[j + n - 2])) {
      qhat--;
      rhat += v[n - 1];
      if (rhat >= (uint64_t(1) << 32)) break;
    }
    int64_t borrow = 0;
    uint64_t carry = 0;
    for (size_t i = 0; i < n; i++) {
      uint64_t p = qhat * v[i] + carry;
      carry = p >> 32;
      int64_t t = int64_t(u[i + j]) - int64_t(uint32_t(p)) - borrow;
      borrow = t < 0;
      u[i + j] = uint32_t(t);
    }
    int64_t t = int64_t(u[j + n]) - int64_t(carry) - borrow;
    u[j + n] = uint32_t(t);
    if (t < 0) {
      qhat--;
      uint64_t c = 0;
      for (size_t i = 0; i < n; i++) {
        uint64_t s2 = uint64_t(u[i + j]) + v[i] + c;
        u[i + j] = uint32_t(s2);
        c = s2 >> 32;
      }
      u[j + n] += uint32_t(c);
    }
    q[j] = uint32_t(qhat);
  }
  trim(q);
  r.assign(n, 0);
  for (size_t i = 0; i < n; i++)
    r[i] = (u[i] >> s) | (s ? uint32_t(uint64_t(u[i + 1]) << (32 - s)) : 0);
  trim(r);
}

BigVal add_b(const BigVal& a, const BigVal& b) {
  BigVal r;
  if (a.neg == b.neg) {
    r.m = add_mag(a.m, b.m);
    r.neg = a.neg;
  } else if (cmp_mag(a.m, b.m) >= 0) {
    r.m = sub_mag(a.m, b.m);
    r.neg = a.neg;
  } else {
    r.m = sub_mag(b.m, a.m);
    r.neg = b.neg;
  }
  if (r.m.empty()) r.neg = false;
  return r;
}

BigVal neg_b(BigVal a) {
  if (!a.m.empty()) a.neg = !a.neg;
  return a;
}

// floor division and modulo with Python's signs
void floordivmod(const BigVal& a, const BigVal& b, BigVal* q, BigVal* r) {
  if (b.m.empty()) throwf(e_ZeroDivisionError, q ? "integer division or modulo by zero" : "integer modulo by zero");
  Mag qm, rm;
  divmod_mag(a.m, b.m, qm, rm);
  BigVal Q{a.neg != b.neg, qm}, R{a.neg, rm};
  if (Q.m.empty()) Q.neg = false;
  if (R.m.empty()) R.neg = false;
  if (!R.m.empty() && a.neg != b.neg) {
    Q = add_b(Q, BigVal{true, {1}});
    R = add_b(R, b);
  }
  if (q) *q = Q;
  if (r) *r = R;
}

// two's complement limbs of length n
Mag twos(const BigVal& a, size_t n) {
  Mag r(n, 0);
  for (size_t i = 0; i < a.m.size() && i < n; i++) r[i] = a.m[i];
  if (a.neg) {
    uint64_t c = 1;
    for (size_t i = 0; i < n; i++) {
      uint64_t t = uint64_t(uint32_t(~r[i])) + c;
      r[i] = uint32_t(t);
      c = t >> 32;
    }
  }
  return r;
}
BigVal from_twos(Mag r) {
  BigVal b;
  if (!r.empty() && (r.back() & 0x80000000u)) {
    b.neg = true;
    uint64_t c = 1;
    for (size_t i = 0; i < r.size(); i++) {
      uint64_t t = uint64_t(uint32_t(~r[i])) + c;
      r[i] = uint32_t(t);
      c = t >> 32;
    }
  }
  trim(r);
  b.m = r;
  if (b.m.empty()) b.neg = false;
  return b;
}

BigVal shl_b(const BigVal& a, uint64_t n) {
  BigVal r;
  r.neg = a.neg;
  size_t limbs = n / 32, bits = n % 32;
  r.m.assign(limbs, 0);
  uint32_t carry = 0;
  for (uint32_t x : a.m) {
    r.m.push_back((x << bits) | carry);
    carry = bits ? uint32_t(uint64_t(x) >> (32 - bits)) : 0;
  }
  r.m.push_back(carry);
  trim(r.m);
  return r;
}

BigVal shr_mag(const BigVal& a, uint64_t n) {
  BigVal r;
  size_t limbs = n / 32, bits = n % 32;
  if (limbs >= a.m.size()) return r;
  for (size_t i = limbs; i < a.m.size(); i++) {
    uint32_t lo = a.m[i] >> bits;
    uint32_t hi = (bits && i + 1 < a.m.size()) ? uint32_t(uint64_t(a.m[i + 1]) << (32 - bits)) : 0;
    r.m.push_back(lo | hi);
  }
  trim(r.m);
  return r;
}

BigVal shr_b(const BigVal& a, uint64_t n) {
  if (!a.neg) return shr_mag(a, n);
  // floor: -((-a - 1) >> n) - 1
  BigVal t = add_b(neg_b(a), BigVal{true, {1}});
  BigVal s = shr_mag(t, n);
  return add_b(neg_b(s), BigVal{true, {1}});
}

size_t bitlen(const Mag& m) {
  if (m.empty()) return 0;
  return (m.size() - 1) * 32 + (32 - __builtin_clz(m.back()));
}

}  // namespace

bool int_is(V v) {
  return is_small(v) || kind_of(v) == K_BIGINT || kind_of(v) == K_BOOL;
}

V int_from_i64(int64_t i) {
  if (fits_small(i)) return mk_small(i);
  BigVal b;
  b.neg = i < 0;
  uint64_t u = i < 0 ? uint64_t(0) - uint64_t(i) : uint64_t(i);
  while (u) {
    b.m.push_back(uint32_t(u));
    u >>= 32;
  }
  return from_big(b);
}

V int_from_u64(uint64_t u) {
  if (u <= uint64_t(SMALL_MAX)) return mk_small(int64_t(u));
  BigVal b;
  while (u) {
    b.m.push_back(uint32_t(u));
    u >>= 32;
  }
  return from_big(b);
}

V int_from_double(double d) {
  if (std::isnan(d)) throwf(e_ValueError, "cannot convert float NaN to integer");
  if (std::isinf(d)) throwf(e_OverflowError, "cannot convert float infinity to integer");
  d = std::trunc(d);
  if (d >= -4.0e18 && d <= 4.0e18) return int_from_i64(int64_t(d));
  int e;
  double m = frexp(std::fabs(d), &e);  // d = m * 2^e, 0.5 <= m < 1
  uint64_t mant = uint64_t(ldexp(m, 53));
  BigVal b;
  b.m = {uint32_t(mant), uint32_t(mant >> 32)};
  trim(b.m);
  b = shl_b(b, uint64_t(e - 53));
  b.neg = d < 0;
  return from_big(b);
}

bool int_fits_i64(V v) {
  if (is_small(v) || kind_of(v) == K_BOOL) return true;
  BigVal b = to_big(v);
  if (b.m.size() > 2) return false;
  uint64_t u = b.m.empty() ? 0 : (b.m[0] | (b.m.size() > 1 ? uint64_t(b.m[1]) << 32 : 0));
  return b.neg ? u <= (uint64_t(1) << 63) : u < (uint64_t(1) << 63);
}

int64_t int_as_i64(V v) {
  if (is_small(v)) return small_val(v);
  if (kind_of(v) == K_BOOL) return v == TRUE_();
  if (!int_fits_i64(v)) throwf(e_OverflowError, "Python int too large to convert to C int");
  BigVal b = to_big(v);
  uint64_t u = b.m.empty() ? 0 : (b.m[0] | (b.m.size() > 1 ? uint64_t(b.m[1]) << 32 : 0));
  return b.neg ? int64_t(0 - u) : int64_t(u);
}

double int_as_double(V v) {
  if (is_small(v)) return double(small_val(v));
  if (kind_of(v) == K_BOOL) return v == TRUE_() ? 1.0 : 0.0;
  BigVal b = to_big(v);
  size_t L = bitlen(b.m);
  if (L > 1024) throwf(e_OverflowError, "int too large to convert to float");
  double d;
  if (L <= 64) {
    uint64_t u = b.m.empty() ? 0 : (b.m[0] | (b.m.size() > 1 ? uint64_t(b.m[1]) << 32 : 0));
    d = double(u);
  } else {
    BigVal top = shr_mag(b, L - 64);
    uint64_t u = top.m[0] | (top.m.size() > 1 ? uint64_t(top.m[1]) << 32 : 0);
    // sticky bit: any bit shifted out
    bool sticky = false;
    size_t drop = L - 64;
    for (size_t i = 0; i < drop / 32 && !sticky; i++) sticky = b.m[i] != 0;
    if (!sticky && drop % 32) sticky = (b.m[drop / 32] & ((1u << (drop % 32)) - 1)) != 0;
    if (sticky) u |= 1;
    d = ldexp(double(u), int(L - 64));
    if (std::isinf(d)) throwf(e_OverflowError, "int too large to convert to float");
  }
  return b.neg ? -d : d;
}

int int_sign(V a) {
  if (is_small(a)) return small_val(a) < 0 ? -1 : small_val(a) > 0;
  if (kind_of(a) == K_BOOL) return a == TRUE_();
  int32_t n = P<Big>(a)->n;  // 0 only for an int subclass instance of value 0
  return n < 0 ? -1 : n > 0;
}

// Where an int subclass instance keeps its __dict__: after the limbs.
V* int_sub_dict_slot(V v) {
  Big* g = P<Big>(v);
  size_t n = size_t(g->n < 0 ? -g->n : g->n);
  size_t off = (sizeof(Big) + n * 4 + 7) & ~size_t(7);
  return reinterpret_cast<V*>(reinterpret_cast<uint8_t*>(g) + off);
}

// An instance of an int subclass: the value in Big form whatever its size.
V int_sub_new(Type* t, V value) {
  BigVal b = to_big(value);
  size_t off = (sizeof(Big) + b.m.size() * 4 + 7) & ~size_t(7);
  Big* g = static_cast<Big*>(gc_alloc(off + sizeof(V), K_BIGINT, t));
  g->n = int32_t(b.neg ? -int64_t(b.m.size()) : int64_t(b.m.size()));
  if (!b.m.empty()) memcpy(g->d, b.m.data(), b.m.size() * 4);
  return VP(g);
}

int int_cmp(V a, V b) {
  if (is_small(a) && is_small(b)) {
    int64_t x = small_val(a), y = small_val(b);
    return x < y ? -1 : x > y;
  }
  BigVal x = to_big(a), y = to_big(b);
  if (x.neg != y.neg) return x.neg ? -1 : 1;
  int c = cmp_mag(x.m, y.m);
  return x.neg ? -c : c;
}

V int_neg(V a) {
  if (is_small(a)) return int_from_i64(-small_val(a));
  return from_big(neg_b(to_big(a)));
}

V int_invert(V a) {
  if (is_small(a)) return mk_small(~small_val(a));
  return from_big(add_b(neg_b(to_big(a)), BigVal{true, {1}}));
}

size_t int_bit_length(V v) { return bitlen(to_big(v).m); }

static const uint64_t HASH_MOD = (uint64_t(1) << 61) - 1;

uint64_t int_hash(V a) {
  BigVal b = to_big(a);
  uint64_t h = 0;
  for (size_t i = b.m.size(); i-- > 0;) {
    // h = (h * 2^32 + limb) mod (2^61 - 1)
    h = ((h << 32) & HASH_MOD) | (h >> 29);
    h += b.m[i];
    if (h >= HASH_MOD) h -= HASH_MOD;
  }
  int64_t r = b.neg ? -int64_t(h) : int64_t(h);
  if (r == -1) r = -2;
  return uint64_t(r);
}

uint64_t float_hash(double d) {
  if (std::isinf(d)) return d > 0 ? 314159 : uint64_t(-314159);
  if (std::isnan(d)) return 0;
  int e;
  double m = frexp(d, &e);
  int sign = 1;
  if (m < 0) {
    sign = -1;
    m = -m;
  }
  uint64_t x = 0;
  while (m) {
    x = ((x << 28) & HASH_MOD) | x >> (61 - 28);
    m *= 268435456.0;
    e -= 28;
    uint64_t y = uint64_t(m);
    m -= double(y);
    x += y;
    if (x >= HASH_MOD) x -= HASH_MOD;
  }
  e = e >= 0 ? e % 61 : 61 - 1 - ((-1 - e) % 61);
  x = ((x << e) & HASH_MOD) | x >> (61 - e);
  int64_t r = int64_t(x) * sign;
  if (r == -1) r = -2;
  return uint64_t(r);
}

V int_parse(const char* s, size_t n, int base) {
  size_t i = 0;
  if (n == 0) return 0;
  BigVal b;
  uint64_t acc = 0;
  int accd = 0;
  uint64_t mulp = 1;
  bool any = false;
  bool last_us = true;
  for (; i < n; i++) {
    char c = s[i];
    if (c == '_') {
      if (last_us) return 0;
      last_us = true;
      continue;
    }
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
    else return 0;
    if (d >= base) return 0;
    last_us = false;
    any = true;
    acc = acc * base + d;
    mulp *= base;
    accd++;
    if (mulp > (uint64_t(1) << 56) / 64) {
      // b = b * mulp + acc
      Mag mm{uint32_t(mulp), uint32_t(mulp >> 32)};
      trim(mm);
      b.m = mul_mag(b.m, mm);
      Mag am{uint32_t(acc), uint32_t(acc >> 32)};
      trim(am);
      b.m = add_mag(b.m, am);
      acc = 0;
      mulp = 1;
      accd = 0;
    }
  }
  if (!any || last_us) return 0;
  if (accd) {
    Mag mm{uint32_t(mulp), uint32_t(mulp >> 32)};
    trim(mm);
    b.m = mul_mag(b.m, mm);
    Mag am{uint32_t(acc), uint32_t(acc >> 32)};
    trim(am);
    b.m = add_mag(b.m, am);
  }
  return from_big(b);
}

size_t small_to_dec(int64_t x, char* buf) {
  // Two digits per step from the end, the sign in front.
  static const char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char tmp[24];
  char* e = tmp + sizeof tmp;
  char* p = e;
  uint64_t u = x < 0 ? 0 - uint64_t(x) : uint64_t(x);
  while (u >= 100) {
    unsigned d = unsigned(u % 100) * 2;
    u /= 100;
    *--p = pairs[d + 1];
    *--p = pairs[d];
  }
  if (u >= 10) {
    *--p = pairs[u * 2 + 1];
    *--p = pairs[u * 2];
  } else {
    *--p = char('0' + u);
  }
  if (x < 0) *--p = '-';
  size_t n = size_t(e - p);
  memcpy(buf, p, n);
  return n;
}

std::string int_to_string(V v, int base) {
  static const char* dg = "0123456789abcdef";
  if (is_small(v) && base == 10) {
    char buf[24];
    return std::string(buf, small_to_dec(small_val(v), buf));
  }
  if (is_small(v) && (base == 2 || base == 8 || base == 16)) {
    int64_t x = small_val(v);
    uint64_t u = x < 0 ? 0 - uint64_t(x) : uint64_t(x);
    int bits = base == 16 ? 4 : base == 8 ? 3 : 1;
    char buf[72];
    char* e = buf + sizeof buf;
    char* p = e;
    do {
      *--p = dg[u & unsigned(base - 1)];
      u >>= bits;
    } while (u);
    if (x < 0) *--p = '-';
    return std::string(p, e);
  }
  BigVal b = to_big(v);
  if (b.m.empty()) return "0";
  std::string digits;
  if (base == 10) {
    Mag m = b.m;
    while (!m.empty()) {
      uint32_t r = divmod_small(m, 1000000000u);
      for (int k = 0; k < 9; k++) {
        digits += char('0' + r % 10);
        r /= 10;
        if (m.empty() && r == 0) break;
      }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  } else {
    int bits = base == 16 ? 4 : base == 8 ? 3 : 1;
    size_t L = bitlen(b.m);
    for (size_t pos = 0; pos < L; pos += bits) {
      uint32_t d = 0;
      for (int k = 0; k < bits; k++) {
        size_t bit = pos + k;
        if (bit < L && ((b.m[bit / 32] >> (bit % 32)) & 1)) d |= 1u << k;
      }
      digits += dg[d];
    }
  }
  if (b.neg) digits += '-';
  return std::string(digits.rbegin(), digits.rend());
}

static V pow_big(BigVal base, uint64_t e) {
  BigVal r{false, {1}};
  while (e) {
    if (e & 1) {
      r.m = mul_mag(r.m, base.m);
      r.neg = r.neg != base.neg;
    }
    e >>= 1;
    if (e) {
      base.m = mul_mag(base.m, base.m);
      base.neg = false;
    }
  }
  if (r.m.empty()) r.neg = false;
  return from_big(r);
}

// a / b rounded once: the quotient is taken to 64 or 65 bits, with a last
// bit set when anything was left over, and that rounds as the exact value.
double int_truediv(V a, V b) {
  BigVal x = to_big(a), y = to_big(b);
  if (y.m.empty()) throwf(e_ZeroDivisionError, "division by zero");
  bool neg = x.neg != y.neg;
  x.neg = y.neg = false;
  if (x.m.empty()) return neg ? -0.0 : 0.0;
  int64_t shift = int64_t(bitlen(x.m)) - int64_t(bitlen(y.m)) - 64;
  if (shift > 0) y = shl_b(y, uint64_t(shift));
  else x = shl_b(x, uint64_t(-shift));
  BigVal q, r;
  floordivmod(x, y, &q, &r);
  size_t L = bitlen(q.m);
  uint64_t u;
  int64_t exp = shift;
  if (L > 64) {  // 65 bits: fold the lowest into the sticky bit
    bool low = q.m[0] & 1;
    q = shr_mag(q, 1);
    exp++;
    u = q.m[0] | (q.m.size() > 1 ? uint64_t(q.m[1]) << 32 : 0);
    if (low) u |= 1;
  } else {
    u = q.m[0] | (q.m.size() > 1 ? uint64_t(q.m[1]) << 32 : 0);
  }
  if (!r.m.empty()) u |= 1;
  if (exp > 2000) throwf(e_OverflowError, "integer division result too large for a float");
  double d = ldexp(double(u), int(exp < -2000 ? -2000 : exp));
  if (std::isinf(d)) throwf(e_OverflowError, "integer division result too large for a float");
  return neg ? -d : d;
}

// The inverse of a modulo m (m > 0) by the extended Euclidean algorithm.
static BigVal mod_inverse(const BigVal& a, const BigVal& m) {
  BigVal r0 = m, r1, s0, s1{false, {1}};
  floordivmod(a, m, nullptr, &r1);
  while (!r1.m.empty()) {
    BigVal q, r;
    floordivmod(r0, r1, &q, &r);
    BigVal qs{q.neg != s1.neg, mul_mag(q.m, s1.m)};
    trim(qs.m);
    if (qs.m.empty()) qs.neg = false;
    BigVal s = add_b(s0, neg_b(qs));
    r0 = r1;
    r1 = r;
    s0 = s1;
    s1 = s;
  }
  if (!(r0.m.size() == 1 && r0.m[0] == 1)) throwf(e_ValueError, "base is not invertible for the given modulus");
  BigVal inv;
  floordivmod(s0, m, nullptr, &inv);
  return inv;
}

V int_pow_mod(V a, V b, V m) {
  BigVal mod = to_big(m);
  if (mod.m.empty()) throwf(e_ValueError, "pow() 3rd argument cannot be 0");
  BigVal e = to_big(b);
  BigVal base;
  floordivmod(to_big(a), mod, nullptr, &base);
  if (e.neg) {  // a negative power is one of the inverse
    BigVal absmod = mod;
    absmod.neg = false;
    base = mod_inverse(base, absmod);
    floordivmod(base, mod, nullptr, &base);
    e.neg = false;
  }
  BigVal r{false, {1}};
  BigVal tmp;
  floordivmod(r, mod, nullptr, &r);
  size_t L = bitlen(e.m);
  for (size_t i = 0; i < L; i++) {
    if ((e.m[i / 32] >> (i % 32)) & 1) {
      BigVal p{false, mul_mag(r.m, base.m)};
      floordivmod(p, mod, nullptr, &r);
    }
    BigVal sq{false, mul_mag(base.m, base.m)};
    floordivmod(sq, mod, nullptr, &base);
  }
  return from_big(r);
}

// Integer binary operation; returns 0 when an operand is not an int.
V int_binop(int op, V a, V b) {
  if (!int_is(a) || !int_is(b)) return 0;
  if (kind_of(a) == K_BOOL) a = mk_small(a == TRUE_());
  if (kind_of(b) == K_BOOL) b = mk_small(b == TRUE_());
  if (is_small(a) && is_small(b)) {
    int64_t x = small_val(a), y = small_val(b), r;
    switch (op) {
      case OP_ADD: return int_from_i64(x + y);
      case OP_SUB: return int_from_i64(x - y);
      case OP_MUL:
        if (!__builtin_mul_overflow(x, y, &r)) return int_from_i64(r);
        break;
      case OP_FLOORDIV:
      case OP_MOD:
        if (y == 0) throwf(e_ZeroDivisionError, op == OP_MOD ? "integer modulo by zero" : "integer division or modulo by zero");
        if (op == OP_FLOORDIV) {
          r = x / y;
          if ((x % y != 0) && ((x < 0) != (y < 0))) r--;
          return int_from_i64(r);
        }
        r = x % y;
        if (r != 0 && ((r < 0) != (y < 0))) r += y;
        return mk_small(r);
      case OP_AND: return mk_small(x & y);
      case OP_OR: return mk_small(x | y);
      case OP_XOR: return mk_small(x ^ y);
      case OP_LSHIFT:
        if (y < 0) throwf(e_ValueError, "negative shift count");
        if (y < 62 && x == ((x << y) >> y) && fits_small(x << y)) return mk_small(x << y);
        break;
      case OP_RSHIFT:
        if (y < 0) throwf(e_ValueError, "negative shift count");
        return mk_small(y >= 63 ? (x < 0 ? -1 : 0) : (x >> y));
      default: break;
    }
  }
  BigVal x = to_big(a), y = to_big(b);
  switch (op) {
    case OP_ADD: return from_big(add_b(x, y));
    case OP_SUB: return from_big(add_b(x, neg_b(y)));
    case OP_MUL: {
      BigVal r{x.neg != y.neg, mul_mag(x.m, y.m)};
      if (r.m.empty()) r.neg = false;
      return from_big(r);
    }
    case OP_FLOORDIV: {
      BigVal q;
      floordivmod(x, y, &q, nullptr);
      return from_big(q);
    }
    case OP_MOD: {
      BigVal r;
      floordivmod(x, y, nullptr, &r);
      return from_big(r);
    }
    case OP_POW: {
      if (y.neg) return 0;  // float result, handled by caller
      if (y.m.size() > 1) {
        if (x.m.empty() || (x.m.size() == 1 && x.m[0] == 1)) {
          if (x.m.empty()) return mk_small(0);
          return mk_small((x.neg && (y.m[0] & 1)) ? -1 : 1);
        }
        throwf(e_MemoryError, "");
      }
      uint64_t e = y.m.empty() ? 0 : y.m[0];
      if (bitlen(x.m) * e > 8000000) throwf(e_MemoryError, "");
      // a result the heap could never hold is refused before any of it is worked out
      if (bitlen(x.m) > 1 && (bitlen(x.m) - 1) * e > size_limit() * 8) throwf(e_MemoryError, "");
      return pow_big(x, e);
    }
    case OP_LSHIFT: {
      if (y.neg) throwf(e_ValueError, "negative shift count");
      if (y.m.size() > 1 || (!y.m.empty() && y.m[0] > 1000000)) {
        if (x.m.empty()) return mk_small(0);
        if (y.m.size() > 2) throwf(e_OverflowError, "too many digits in integer");  // a count past 64 bits
        throwf(e_MemoryError, "");
      }
      if (!x.m.empty() && (bitlen(x.m) + (y.m.empty() ? 0 : y.m[0])) / 8 > size_limit()) throwf(e_MemoryError, "");
      return from_big(shl_b(x, y.m.empty() ? 0 : y.m[0]));
    }
    case OP_RSHIFT: {
      if (y.neg) throwf(e_ValueError, "negative shift count");
      if (y.m.size() > 1) return mk_small(x.neg ? -1 : 0);
      return from_big(shr_b(x, y.m.empty() ? 0 : y.m[0]));
    }
    case OP_AND: case OP_OR: case OP_XOR: {
      size_t n = std::max(x.m.size(), y.m.size()) + 1;
      Mag p = twos(x, n), q = twos(y, n);
      for (size_t i = 0; i < n; i++)
        p[i] = op == OP_AND ? (p[i] & q[i]) : op == OP_OR ? (p[i] | q[i]) : (p[i] ^ q[i]);
      return from_big(from_twos(p));
    }
    default: return 0;
  }
}

}  // namespace pykit
