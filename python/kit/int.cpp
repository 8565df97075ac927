// Integers: tagged small integers and arbitrary-precision ones beyond them.
//
// A big int's magnitude is an array of 64-bit limbs, least significant
// first. The arithmetic below works on limb arrays: it reads its operands
// where they lie (an int on the heap, or one limb for a small int) and
// writes the result straight into the new int, allocated at its largest
// size before the work starts, so a result that cannot fit gives
// MemoryError before any host memory is used. Host scratch holds only the
// intermediate values of one multiplication, division, power or
// conversion, bounded by a small multiple of its operands and result.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "python/kit/pk.h"

namespace pykit {

namespace {

using limb = uint64_t;
using dlimb = unsigned __int128;
constexpr int LIMB_BITS = 64;

// The most limbs an int may have: its block's size must fit the header.
constexpr size_t MAX_LIMBS = (size_t(GC_SIZE) * 8 - sizeof(Big)) / sizeof(limb) - 2;

// Host memory for one operation's intermediate values: on the C stack
// when small, else from the host heap, given back when the operation ends.
class Scratch {
 public:
  explicit Scratch(size_t n) : p_(n <= INLINE ? buf_ : (big_.reset(new limb[n]), big_.get())) {}
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  limb* get() { return p_; }
  const limb* get() const { return p_; }

 private:
  static constexpr size_t INLINE = 96;
  limb buf_[INLINE];
  std::unique_ptr<limb[]> big_;
  limb* p_;
};

// ---- limb arrays ----------------------------------------------------------

inline size_t norm(const limb* a, size_t n) {
  while (n && !a[n - 1]) n--;
  return n;
}

int cmp_n(const limb* a, const limb* b, size_t n) {
  while (n--)
    if (a[n] != b[n]) return a[n] < b[n] ? -1 : 1;
  return 0;
}

int cmp_mag(const limb* a, size_t an, const limb* b, size_t bn) {
  if (an != bn) return an < bn ? -1 : 1;
  return cmp_n(a, b, an);
}

// r = a + b over n limbs; the carry out. r may be a or b.
limb add_n(limb* r, const limb* a, const limb* b, size_t n) {
  limb c = 0;
  for (size_t i = 0; i < n; i++) {
    dlimb s = dlimb(a[i]) + b[i] + c;
    r[i] = limb(s);
    c = limb(s >> 64);
  }
  return c;
}

// r = a + c over n limbs; the carry out. r may be a.
limb add_1(limb* r, const limb* a, size_t n, limb c) {
  size_t i = 0;
  for (; i < n && c; i++) {
    r[i] = a[i] + c;
    c = r[i] < c;
  }
  if (r != a)
    for (; i < n; i++) r[i] = a[i];
  return c;
}

// r = a + b, an >= bn; the carry out. r may be a or b.
limb add_(limb* r, const limb* a, size_t an, const limb* b, size_t bn) {
  return add_1(r + bn, a + bn, an - bn, add_n(r, a, b, bn));
}

// r = a - b over n limbs; the borrow out. r may be a or b.
limb sub_n(limb* r, const limb* a, const limb* b, size_t n) {
#if defined(__x86_64__)
  unsigned char br = 0;
  for (size_t i = 0; i < n; i++) {
    unsigned long long d;
    br = _subborrow_u64(br, a[i], b[i], &d);
    r[i] = d;
  }
  return br;
#else
  limb br = 0;
  for (size_t i = 0; i < n; i++) {
    dlimb t = dlimb(a[i]) - b[i] - br;
    r[i] = limb(t);
    br = limb(t >> 64) & 1;
  }
  return br;
#endif
}

// r = a - c over n limbs; the borrow out. r may be a.
limb sub_1(limb* r, const limb* a, size_t n, limb c) {
  size_t i = 0;
  for (; i < n && c; i++) {
    limb x = a[i];
    r[i] = x - c;
    c = x < c;
  }
  if (r != a)
    for (; i < n; i++) r[i] = a[i];
  return c;
}

// r = a - b, an >= bn; the borrow out. r may be a or b.
limb sub_(limb* r, const limb* a, size_t an, const limb* b, size_t bn) {
  return sub_1(r + bn, a + bn, an - bn, sub_n(r, a, b, bn));
}

// r = a * b + c; the limb carried out. r may be a.
limb mul_1(limb* r, const limb* a, size_t n, limb b, limb c = 0) {
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {  // two products in flight, one carry chain
    dlimb t0 = dlimb(a[i]) * b, t1 = dlimb(a[i + 1]) * b;
    t0 += c;
    r[i] = limb(t0);
    t1 += limb(t0 >> 64);
    r[i + 1] = limb(t1);
    c = limb(t1 >> 64);
  }
  if (i < n) {
    dlimb t = dlimb(a[i]) * b + c;
    r[i] = limb(t);
    c = limb(t >> 64);
  }
  return c;
}

// r += a * b over n limbs; the limb carried out.
limb addmul_1(limb* r, const limb* a, size_t n, limb b) {
  limb c = 0;
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    dlimb t0 = dlimb(a[i]) * b + r[i] + c;
    r[i] = limb(t0);
    dlimb t1 = dlimb(a[i + 1]) * b + r[i + 1] + limb(t0 >> 64);
    r[i + 1] = limb(t1);
    c = limb(t1 >> 64);
  }
  if (i < n) {
    dlimb t = dlimb(a[i]) * b + r[i] + c;
    r[i] = limb(t);
    c = limb(t >> 64);
  }
  return c;
}

// r -= a * b over n limbs; the limb borrowed out.
limb submul_1(limb* r, const limb* a, size_t n, limb b) {
  limb c = 0;
  for (size_t i = 0; i < n; i++) {
    dlimb p = dlimb(a[i]) * b + c;
    limb lo = limb(p), x = r[i];
    c = limb(p >> 64) + (x < lo);
    r[i] = x - lo;
  }
  return c;
}

// r = a << s (0 < s < 64) over n limbs; the bits shifted out. r may be a.
limb lshift(limb* r, const limb* a, size_t n, int s) {
  limb out = a[n - 1] >> (LIMB_BITS - s);
  for (size_t i = n - 1; i > 0; i--) r[i] = (a[i] << s) | (a[i - 1] >> (LIMB_BITS - s));
  r[0] = a[0] << s;
  return out;
}

// r = a >> s (0 < s < 64) over n limbs. r may be a.
void rshift(limb* r, const limb* a, size_t n, int s) {
  for (size_t i = 0; i + 1 < n; i++) r[i] = (a[i] >> s) | (a[i + 1] << (LIMB_BITS - s));
  r[n - 1] = a[n - 1] >> s;
}

// ---- multiplication -------------------------------------------------------

// Above this many limbs in the shorter operand, products split in halves
// (three half-size products instead of four).
constexpr size_t KARATSUBA = 32;

// r[0, an + bn) = a * b, an >= bn >= 1; r distinct from a and b.
void mul_basecase(limb* r, const limb* a, size_t an, const limb* b, size_t bn) {
  r[an] = mul_1(r, a, an, b[0]);
  for (size_t j = 1; j < bn; j++) r[an + j] = addmul_1(r + j, a, an, b[j]);
}

// r[0, 2n) = a * a: each cross product once, doubled, then the squares.
void sqr_basecase(limb* r, const limb* a, size_t n) {
  if (n == 1) {
    dlimb t = dlimb(a[0]) * a[0];
    r[0] = limb(t);
    r[1] = limb(t >> 64);
    return;
  }
  r[0] = 0;
  r[n] = mul_1(r + 1, a + 1, n - 1, a[0]);
  for (size_t i = 1; i + 1 < n; i++) r[n + i] = addmul_1(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
  r[2 * n - 1] = lshift(r, r, 2 * n - 1, 1);
  limb c = 0;
  for (size_t i = 0; i < n; i++) {
    dlimb sq = dlimb(a[i]) * a[i];
    dlimb t = dlimb(r[2 * i]) + limb(sq) + c;
    r[2 * i] = limb(t);
    t = dlimb(r[2 * i + 1]) + limb(sq >> 64) + limb(t >> 64);
    r[2 * i + 1] = limb(t);
    c = limb(t >> 64);
  }
}

// Scratch the recursive product of operands up to n limbs needs.
size_t mul_scratch(size_t n) {
  if (n < KARATSUBA) return 0;
  size_t h = (n + 1) / 2;
  return 4 * h + std::max(mul_scratch(h), 2 * h + 1);
}

// r = |a - b| over n limbs, b of bn <= n limbs; whether a < b.
bool abs_diff(limb* r, const limb* a, const limb* b, size_t n, size_t bn) {
  size_t an = norm(a, n);
  if (cmp_mag(a, an, b, norm(b, bn)) >= 0) {
    sub_(r, a, n, b, bn);
    return false;
  }
  for (size_t i = bn; i < n; i++) r[i] = 0;
  sub_(r, b, bn, a, std::min(an, bn));
  return true;
}

void mul_rec(limb* r, const limb* a, size_t an, const limb* b, size_t bn, limb* w);

// r[0, an + bn) = a * b for an > 2 bn: a in pieces of bn limbs.
void mul_unbalanced(limb* r, const limb* a, size_t an, const limb* b, size_t bn, limb* w) {
  mul_rec(r, a, bn, b, bn, w);
  for (size_t off = bn; off < an; off += bn) {
    size_t len = std::min(bn, an - off);
    limb* t = w;  // len + bn limbs
    if (len >= bn) mul_rec(t, a + off, len, b, bn, w + len + bn);
    else mul_rec(t, b, bn, a + off, len, w + len + bn);
    limb c = add_n(r + off, r + off, t, bn);
    add_1(r + off + bn, t + bn, len, c);
  }
}

// r[0, an + bn) = a * b, an >= bn >= 1, r distinct from a and b; w holds
// mul_scratch(an) limbs. Halves: a = a1 B^h + a0, b = b1 B^h + b0, and the
// middle term a0 b1 + a1 b0 = a0 b0 + a1 b1 - (a0 - a1)(b0 - b1).
void mul_rec(limb* r, const limb* a, size_t an, const limb* b, size_t bn, limb* w) {
  if (bn < KARATSUBA) {
    mul_basecase(r, a, an, b, bn);
    return;
  }
  size_t h = (an + 1) / 2;
  if (bn <= h) {
    mul_unbalanced(r, a, an, b, bn, w);
    return;
  }
  size_t a1n = an - h, b1n = bn - h;
  limb* da = w;
  limb* db = w + h;
  limb* t = w + 2 * h;
  limb* rest = w + 4 * h;
  bool sa = abs_diff(da, a, a + h, h, a1n);
  bool sb = abs_diff(db, b, b + h, h, b1n);
  mul_rec(r, a, h, b, h, rest);
  mul_rec(r + 2 * h, a + h, a1n, b + h, b1n, rest);
  mul_rec(t, da, h, db, h, rest);
  limb* m = rest;  // 2h + 1 limbs: z0 + z2 -+ t
  size_t z2n = an + bn - 2 * h;
  m[2 * h] = add_(m, r, 2 * h, r + 2 * h, z2n);
  if (sa == sb) sub_(m, m, 2 * h + 1, t, 2 * h);
  else add_(m, m, 2 * h + 1, t, 2 * h);
  size_t mn = norm(m, 2 * h + 1);
  add_(r + h, r + h, an + bn - h, m, mn);
}

// r[0, 2n) = a * a; w holds mul_scratch(n) limbs.
void sqr_rec(limb* r, const limb* a, size_t n, limb* w) {
  if (n < KARATSUBA) {
    sqr_basecase(r, a, n);
    return;
  }
  size_t h = (n + 1) / 2, a1n = n - h;
  limb* da = w;
  limb* t = w + 2 * h;
  limb* rest = w + 4 * h;
  abs_diff(da, a, a + h, h, a1n);
  sqr_rec(r, a, h, rest);
  sqr_rec(r + 2 * h, a + h, a1n, rest);
  sqr_rec(t, da, h, rest);
  limb* m = rest;
  m[2 * h] = add_(m, r, 2 * h, r + 2 * h, 2 * a1n);
  sub_(m, m, 2 * h + 1, t, 2 * h);
  size_t mn = norm(m, 2 * h + 1);
  add_(r + h, r + h, 2 * n - h, m, mn);
}

// r[0, an + bn) = a * b for any an, bn >= 1; r distinct from a and b.
// The same operand twice is a square.
void mul_mag(limb* r, const limb* a, size_t an, const limb* b, size_t bn) {
  if (an < bn) {
    std::swap(a, b);
    std::swap(an, bn);
  }
  if (bn == 1) {
    r[an] = mul_1(r, a, an, b[0]);
    return;
  }
  if (bn < KARATSUBA) {
    if (a == b && an == bn) sqr_basecase(r, a, an);
    else mul_basecase(r, a, an, b, bn);
    return;
  }
  Scratch w(mul_scratch(an));
  if (a == b && an == bn) sqr_rec(r, a, an, w.get());
  else mul_rec(r, a, an, b, bn, w.get());
}

// ---- division -------------------------------------------------------------

// A divisor limb with its top bit set and its reciprocal
// floor((B^2 - 1) / d) - B, which turns each two-by-one limb division into
// products (division by an invariant integer).
struct Divisor {
  limb d, v;
  explicit Divisor(limb dn) : d(dn), v(limb(((dlimb(~dn) << 64) | ~limb(0)) / dn)) {}
  // (u1 B + u0) / d for u1 < d: the quotient, the remainder in *r
  limb div(limb u1, limb u0, limb* r) const {
    dlimb q = dlimb(v) * u1 + ((dlimb(u1) << 64) | u0);
    limb q1 = limb(q >> 64) + 1, q0 = limb(q);
    limb rr = u0 - q1 * d;
    if (rr > q0) {
      q1--;
      rr += d;
    }
    if (rr >= d) {
      q1++;
      rr -= d;
    }
    *r = rr;
    return q1;
  }
};

// q = a / d (q may be a, or null for the remainder only); the remainder.
limb divrem_1(limb* q, const limb* a, size_t n, limb d) {
  int s = __builtin_clzll(d);
  Divisor dv(d << s);
  limb r = 0;
  if (!n) return 0;
  if (s == 0) {
    for (size_t i = n; i-- > 0;) {
      limb qi = dv.div(r, a[i], &r);
      if (q) q[i] = qi;
    }
    return r;
  }
  // the dividend shifted as the divisor is, one limb at a time
  r = a[n - 1] >> (LIMB_BITS - s);
  for (size_t i = n; i-- > 0;) {
    limb u0 = (a[i] << s) | (i ? a[i - 1] >> (LIMB_BITS - s) : 0);
    limb qi = dv.div(r, u0, &r);
    if (q) q[i] = qi;
  }
  return r >> s;
}

// Long division of normalised operands: u (un limbs, top limb below the
// divisor's) by v (vn >= 2 limbs, top bit set). The quotient's un - vn
// limbs go to q (or nowhere); u is left holding the remainder.
void divrem_norm(limb* q, limb* u, size_t un, const limb* v, size_t vn) {
  limb dh = v[vn - 1], dl = v[vn - 2];
  Divisor dv(dh);
  for (size_t j = un - vn; j-- > 0;) {
    limb u2 = u[j + vn], u1 = u[j + vn - 1], u0 = u[j + vn - 2];
    limb qh, rh;
    bool rh_big = false;  // the remainder estimate overflowed a limb
    if (u2 >= dh) {
      qh = ~limb(0);
      rh = u1 + dh;
      rh_big = rh < u1;
    } else {
      qh = dv.div(u2, u1, &rh);
    }
    if (!rh_big) {
      // the estimate from the top two limbs is at most two too big; the
      // next divisor limb takes it to at most one
      dlimb p = dlimb(qh) * dl;
      while (p > ((dlimb(rh) << 64) | u0)) {
        qh--;
        p -= dl;
        limb o = rh;
        rh += dh;
        if (rh < o) break;
      }
    }
    limb borrow = submul_1(u + j, v, vn, qh);
    limb top = u[j + vn];
    u[j + vn] = top - borrow;
    if (top < borrow) {  // one too big after all: add one divisor back
      qh--;
      u[j + vn] += add_n(u + j, u + j, v, vn);
    }
    if (q) q[j] = qh;
  }
}

// |a| / |b| for an >= bn >= 1 (b's top limb non-zero): the quotient's
// an - bn + 1 limbs to q (or nowhere), the remainder's bn limbs to r.
void divrem_mag(limb* q, limb* r, const limb* a, size_t an, const limb* b, size_t bn) {
  if (bn == 1) {
    r[0] = divrem_1(q, a, an, b[0]);
    return;
  }
  int s = __builtin_clzll(b[bn - 1]);
  Scratch work(an + 1 + (s ? bn : 0));
  limb* u = work.get();
  const limb* v = b;
  if (s) {
    limb* vs = u + an + 1;
    lshift(vs, b, bn, s);
    v = vs;
    u[an] = lshift(u, a, an, s);
  } else {
    memcpy(u, a, an * sizeof(limb));
    u[an] = 0;
  }
  divrem_norm(q, u, an + 1, v, bn);
  if (s) rshift(r, u, bn, s);
  else memcpy(r, u, bn * sizeof(limb));
}

// ---- ints as limbs ----------------------------------------------------------

// The magnitude and sign of an int, read where it lies; a small int's one
// limb is kept here.
struct Ref {
  const limb* d;
  size_t n;
  bool neg;
  limb one;
  explicit Ref(V v) {
    if (is_small(v) || kind_of(v) == K_BOOL) {
      int64_t x = is_small(v) ? small_val(v) : v == TRUE_();
      neg = x < 0;
      one = neg ? 0 - uint64_t(x) : uint64_t(x);
      d = &one;
      n = one != 0;
    } else {
      Big* g = P<Big>(v);
      neg = g->n < 0;
      n = size_t(neg ? -int64_t(g->n) : int64_t(g->n));
      d = g->d;
    }
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
};

// A new int of room for `limbs`, to be finished by done(). The limbs come
// unset (the allocator clears only a block's first words of an int): each
// operation writes every limb it hands to done().
Big* big_alloc(size_t limbs) {
  if (limbs > MAX_LIMBS) throwf(e_MemoryError, "");
  return static_cast<Big*>(gc_alloc(sizeof(Big) + limbs * sizeof(limb), K_BIGINT, &t_int));
}

// The int of the first n limbs of g, with a sign: a small int when it fits.
V done(Big* g, size_t n, bool neg) {
  n = norm(g->d, n);
  if (n == 0) return mk_small(0);
  if (n == 1 && g->d[0] <= uint64_t(SMALL_MAX) + neg) return mk_small(neg ? -int64_t(g->d[0] - 1) - 1 : int64_t(g->d[0]));
  g->n = int32_t(neg ? -int64_t(n) : int64_t(n));
  return VP(g);
}

V from_limbs(const limb* d, size_t n, bool neg) {
  n = norm(d, n);
  if (n == 0) return mk_small(0);
  if (n == 1 && d[0] <= uint64_t(SMALL_MAX) + neg) return mk_small(neg ? -int64_t(d[0] - 1) - 1 : int64_t(d[0]));
  Big* g = big_alloc(n);
  if (n) memcpy(g->d, d, n * sizeof(limb));
  return done(g, n, neg);
}

V from_u128(dlimb u, bool neg) {
  limb d[2] = {limb(u), limb(u >> 64)};
  return from_limbs(d, 2, neg);
}

// An int's value as a plain int: an int subclass instance gives its value.
V plain_int(V v) {
  if (is_small(v)) return v;
  if (kind_of(v) == K_BOOL) return mk_small(v == TRUE_());
  if (O(v)->type == &t_int) return v;
  Ref a(v);
  return from_limbs(a.d, a.n, a.neg);
}

// a + b, with b's sign flipped for a subtraction.
V add_ints(const Ref& a, const Ref& b, bool flip) {
  bool bneg = b.neg != flip;
  if (a.neg == bneg) {
    const Ref& x = a.n >= b.n ? a : b;
    const Ref& y = a.n >= b.n ? b : a;
    Big* g = big_alloc(x.n + 1);
    g->d[x.n] = add_(g->d, x.d, x.n, y.d, y.n);
    return done(g, x.n + 1, a.neg);
  }
  int c = cmp_mag(a.d, a.n, b.d, b.n);
  if (c == 0) return mk_small(0);
  const Ref& x = c > 0 ? a : b;
  const Ref& y = c > 0 ? b : a;
  Big* g = big_alloc(x.n);
  sub_(g->d, x.d, x.n, y.d, y.n);
  return done(g, x.n, c > 0 ? a.neg : bneg);
}

V mul_ints(const Ref& a, const Ref& b) {
  if (!a.n || !b.n) return mk_small(0);
  if (a.n == 1 && b.n == 1) return from_u128(dlimb(a.d[0]) * b.d[0], a.neg != b.neg);
  Big* g = big_alloc(a.n + b.n);
  mul_mag(g->d, a.d, a.n, b.d, b.n);
  return done(g, a.n + b.n, a.neg != b.neg);
}

// Floor division and modulo with python's signs: the quotient rounds down
// and the remainder takes the divisor's sign. Either result may be skipped.
void floordivmod(V av, V bv, V* qp, V* rp) {
  Ref a(av), b(bv);
  if (!b.n) throwf(e_ZeroDivisionError, qp ? "integer division or modulo by zero" : "integer modulo by zero");
  bool qneg = a.neg != b.neg;
  if (cmp_mag(a.d, a.n, b.d, b.n) < 0) {
    // |a| < |b|: the quotient is 0, or -1 when the signs differ
    if (!a.n || !qneg) {
      if (qp) *qp = mk_small(0);
      if (rp) *rp = plain_int(av);
      return;
    }
    if (qp) *qp = mk_small(-1);
    if (rp) {
      Big* g = big_alloc(b.n);
      sub_(g->d, b.d, b.n, a.d, a.n);
      *rp = done(g, b.n, b.neg);
    }
    return;
  }
  size_t qn = a.n - b.n + 1;
  Big* qg = qp ? big_alloc(qn + 1) : nullptr;
  Big* rg = rp ? big_alloc(b.n) : nullptr;
  Scratch rs(rg ? 0 : b.n);
  limb* r = rg ? rg->d : rs.get();
  limb* q = qg ? qg->d : nullptr;
  if (b.n == 1 && !q) r[0] = divrem_1(nullptr, a.d, a.n, b.d[0]);
  else divrem_mag(q, r, a.d, a.n, b.d, b.n);
  bool rzero = norm(r, b.n) == 0;
  if (qneg && !rzero) {  // round away from zero: q + 1, and r = |b| - r
    if (q) q[qn] = add_1(q, q, qn, 1);
    if (rg) sub_(r, b.d, b.n, r, b.n);
  } else if (q) {
    q[qn] = 0;
  }
  if (qp) *qp = done(qg, qn + 1, qneg);
  if (rp) *rp = done(rg, b.n, b.neg);
}

size_t bitlen(const limb* d, size_t n) {
  n = norm(d, n);
  return n ? (n - 1) * LIMB_BITS + (LIMB_BITS - __builtin_clzll(d[n - 1])) : 0;
}

// 64 bits of a magnitude from bit `pos` up (zeros above its top).
limb bits_at(const limb* d, size_t n, size_t pos) {
  size_t i = pos / LIMB_BITS;
  int s = int(pos % LIMB_BITS);
  if (i >= n) return 0;
  limb lo = d[i] >> s;
  if (s && i + 1 < n) lo |= d[i + 1] << (LIMB_BITS - s);
  return lo;
}

// Whether any bit below `pos` is set.
bool any_below(const limb* d, size_t n, size_t pos) {
  size_t i = pos / LIMB_BITS;
  for (size_t k = 0; k < i && k < n; k++)
    if (d[k]) return true;
  int s = int(pos % LIMB_BITS);
  return i < n && s && (d[i] & ((limb(1) << s) - 1));
}

// a << n (bits) as a new int.
V shl_ints(const Ref& a, uint64_t n) {
  if (!a.n) return mk_small(0);
  size_t limbs = size_t(n / LIMB_BITS);
  int bits = int(n % LIMB_BITS);
  if (limbs > MAX_LIMBS) throwf(e_MemoryError, "");
  Big* g = big_alloc(a.n + limbs + 1);
  limb* r = g->d;
  for (size_t i = 0; i < limbs; i++) r[i] = 0;
  if (bits) r[limbs + a.n] = lshift(r + limbs, a.d, a.n, bits);
  else {
    memcpy(r + limbs, a.d, a.n * sizeof(limb));
    r[limbs + a.n] = 0;
  }
  return done(g, a.n + limbs + 1, a.neg);
}

// a >> n (bits), rounding down as python does for negative values.
V shr_ints(const Ref& a, uint64_t n) {
  size_t limbs = size_t(std::min<uint64_t>(n / LIMB_BITS, a.n));
  int bits = int(n % LIMB_BITS);
  if (limbs >= a.n) return mk_small(a.neg ? -1 : 0);
  bool lost = a.neg && any_below(a.d, a.n, n);
  size_t rn = a.n - limbs;
  Big* g = big_alloc(rn + 1);
  if (bits) rshift(g->d, a.d + limbs, rn, bits);
  else memcpy(g->d, a.d + limbs, rn * sizeof(limb));
  g->d[rn] = 0;
  if (lost) add_1(g->d, g->d, rn + 1, 1);
  return done(g, rn + 1, a.neg);
}

// &, | and ^ in two's complement: a negative value -m has the bits of
// ~(m - 1), with ones above its top.
V bitwise_ints(int op, const Ref& a, const Ref& b) {
  if (!a.neg && !b.neg) {
    // two magnitudes: the common part limb by limb, then (| and ^) the
    // longer one's top copied as it is
    size_t m = std::min(a.n, b.n), n = op == OP_AND ? m : std::max(a.n, b.n);
    Big* g = big_alloc(n + 1);
    limb* r = g->d;
    if (op == OP_AND)
      for (size_t i = 0; i < m; i++) r[i] = a.d[i] & b.d[i];
    else if (op == OP_OR)
      for (size_t i = 0; i < m; i++) r[i] = a.d[i] | b.d[i];
    else
      for (size_t i = 0; i < m; i++) r[i] = a.d[i] ^ b.d[i];
    if (n > m) memcpy(r + m, (a.n > m ? a.d : b.d) + m, (n - m) * sizeof(limb));
    r[n] = 0;
    return done(g, n + 1, false);
  }
  bool rneg = op == OP_AND ? (a.neg && b.neg) : op == OP_OR ? (a.neg || b.neg) : (a.neg != b.neg);
  size_t n = std::max(a.n, b.n);
  // an AND with a value that is not negative ends at that value's top
  if (op == OP_AND && !a.neg) n = a.n;
  if (op == OP_AND && !b.neg) n = std::min(n, b.n);
  Big* g = big_alloc(n + 1);
  limb ba = a.neg, bb = b.neg, rc = rneg;
  for (size_t i = 0; i < n; i++) {
    limb x = i < a.n ? a.d[i] : 0, y = i < b.n ? b.d[i] : 0;
    if (a.neg) {
      limb t = x - ba;
      ba = x < ba;
      x = ~t;
    }
    if (b.neg) {
      limb t = y - bb;
      bb = y < bb;
      y = ~t;
    }
    limb t = op == OP_AND ? (x & y) : op == OP_OR ? (x | y) : (x ^ y);
    if (rneg) {  // back to a magnitude: ~t + 1
      t = ~t + rc;
      rc = rc && t == 0;
    }
    g->d[i] = t;
  }
  g->d[n] = rneg ? rc : 0;
  return done(g, n + 1, rneg);
}

// base ** e for e >= 2, |base| >= 2, the result's size already checked:
// left to right over the exponent's bits, in host scratch.
V pow_ints(const Ref& x, uint64_t e, size_t limbs) {
  Big* g = big_alloc(limbs);  // the result's room first: MemoryError before any work
  Scratch s1(limbs), s2(limbs);
  limb *cur = s1.get(), *nxt = s2.get();
  memcpy(cur, x.d, x.n * sizeof(limb));
  size_t n = x.n;
  for (int i = 62 - __builtin_clzll(e); i >= 0; i--) {
    if (n == 1) {
      dlimb t = dlimb(cur[0]) * cur[0];
      nxt[0] = limb(t);
      nxt[1] = limb(t >> 64);
    } else {
      mul_mag(nxt, cur, n, cur, n);
    }
    n = norm(nxt, 2 * n);
    std::swap(cur, nxt);
    if ((e >> i) & 1) {
      if (x.n == 1) {
        cur[n] = mul_1(cur, cur, n, x.d[0]);
        n = norm(cur, n + 1);
      } else {
        mul_mag(nxt, cur, n, x.d, x.n);
        n = norm(nxt, n + x.n);
        std::swap(cur, nxt);
      }
    }
  }
  memcpy(g->d, cur, n * sizeof(limb));
  return done(g, n, x.neg && (e & 1));
}

// Remainders by a fixed modulus m (mn limbs): the modulus normalised once.
class Modulus {
 public:
  Modulus(const limb* m, size_t mn) : m_(m), n_(mn), s_(__builtin_clzll(m[mn - 1])), v_(mn) {
    if (s_) lshift(v_.get(), m, mn, s_);
    else memcpy(v_.get(), m, mn * sizeof(limb));
  }
  size_t limbs() const { return n_; }
  // out[0, mn) = x mod m for x of xn limbs; work holds xn + 1 limbs
  void reduce(limb* out, const limb* x, size_t xn, limb* work) const {
    xn = norm(x, xn);
    if (cmp_mag(x, xn, m_, norm(m_, n_)) < 0) {
      memcpy(out, x, xn * sizeof(limb));
      for (size_t i = xn; i < n_; i++) out[i] = 0;
      return;
    }
    if (n_ == 1) {
      out[0] = divrem_1(nullptr, x, xn, m_[0]);
      return;
    }
    if (s_) work[xn] = lshift(work, x, xn, s_);
    else {
      memcpy(work, x, xn * sizeof(limb));
      work[xn] = 0;
    }
    divrem_norm(nullptr, work, xn + 1, v_.get(), n_);
    if (s_) rshift(out, work, n_, s_);
    else memcpy(out, work, n_ * sizeof(limb));
  }

 private:
  const limb* m_;
  size_t n_;
  int s_;
  Scratch v_;
};

size_t window_bits(size_t ebits) { return ebits < 24 ? 1 : ebits < 80 ? 3 : ebits < 240 ? 4 : ebits < 672 ? 5 : 6; }

// base ** e mod m for a reduced base and e > 0, into out (m's limbs): a
// sliding window over the exponent's bits, the odd powers made first.
void pow_mod_mag(limb* out, const limb* base, const Ref& e, const Modulus& m) {
  size_t mn = m.limbs();
  size_t ebits = bitlen(e.d, e.n);
  size_t k = window_bits(ebits);
  size_t npow = size_t(1) << (k - 1);
  Scratch tab(npow * mn), prod(2 * mn), work(2 * mn + 1);
  limb* pw = tab.get();
  limb* p = prod.get();
  memcpy(pw, base, mn * sizeof(limb));
  if (npow > 1) {
    Scratch sq(mn);
    mul_mag(p, base, mn, base, mn);
    m.reduce(sq.get(), p, 2 * mn, work.get());
    for (size_t i = 1; i < npow; i++) {
      mul_mag(p, pw + (i - 1) * mn, mn, sq.get(), mn);
      m.reduce(pw + i * mn, p, 2 * mn, work.get());
    }
  }
  auto bit = [&](size_t i) { return (e.d[i / LIMB_BITS] >> (i % LIMB_BITS)) & 1; };
  bool started = false;
  for (size_t i = ebits; i-- > 0;) {
    if (!bit(i)) {
      if (started) {
        mul_mag(p, out, mn, out, mn);
        m.reduce(out, p, 2 * mn, work.get());
      }
      continue;
    }
    // the longest window of at most k bits from here that ends in a one
    size_t lo = i + 1 >= k ? i + 1 - k : 0;
    while (!bit(lo)) lo++;
    size_t val = 0;
    for (size_t j = i + 1; j-- > lo;) val = (val << 1) | bit(j);
    if (started) {
      for (size_t j = lo; j <= i; j++) {
        mul_mag(p, out, mn, out, mn);
        m.reduce(out, p, 2 * mn, work.get());
      }
      mul_mag(p, out, mn, pw + (val >> 1) * mn, mn);
      m.reduce(out, p, 2 * mn, work.get());
    } else {
      memcpy(out, pw + (val >> 1) * mn, mn * sizeof(limb));
      started = true;
    }
    i = lo;
  }
}

// A small int's value as uint64 and whether it is negative.
inline uint64_t mag64(int64_t x) { return x < 0 ? 0 - uint64_t(x) : uint64_t(x); }

}  // namespace

bool int_is(V v) {
  return is_small(v) || kind_of(v) == K_BIGINT || kind_of(v) == K_BOOL;
}

V int_from_i64(int64_t i) {
  if (fits_small(i)) return mk_small(i);
  limb d = mag64(i);
  return from_limbs(&d, 1, i < 0);
}

V int_from_u64(uint64_t u) {
  if (u <= uint64_t(SMALL_MAX)) return mk_small(int64_t(u));
  return from_limbs(&u, 1, false);
}

V int_from_double(double d) {
  if (std::isnan(d)) throwf(e_ValueError, "cannot convert float NaN to integer");
  if (std::isinf(d)) throwf(e_OverflowError, "cannot convert float infinity to integer");
  d = std::trunc(d);
  if (d >= -4.0e18 && d <= 4.0e18) return int_from_i64(int64_t(d));
  int e;
  double m = frexp(std::fabs(d), &e);  // d = m * 2^e, 0.5 <= m < 1
  limb mant = limb(ldexp(m, 53));
  Ref one(mk_small(0));
  one.one = mant;
  one.n = 1;
  one.neg = d < 0;
  return shl_ints(one, uint64_t(e - 53));
}

bool int_fits_i64(V v) {
  if (is_small(v) || kind_of(v) == K_BOOL) return true;
  Ref a(v);
  if (a.n > 1) return false;
  uint64_t u = a.n ? a.d[0] : 0;
  return a.neg ? u <= (uint64_t(1) << 63) : u < (uint64_t(1) << 63);
}

int64_t int_as_i64(V v) {
  if (is_small(v)) return small_val(v);
  if (kind_of(v) == K_BOOL) return v == TRUE_();
  if (!int_fits_i64(v)) throwf(e_OverflowError, "Python int too large to convert to C int");
  Ref a(v);
  uint64_t u = a.n ? a.d[0] : 0;
  return a.neg ? int64_t(0 - u) : int64_t(u);
}

double int_as_double(V v) {
  if (is_small(v)) return double(small_val(v));
  if (kind_of(v) == K_BOOL) return v == TRUE_() ? 1.0 : 0.0;
  Ref a(v);
  size_t L = bitlen(a.d, a.n);
  if (L > 1024) throwf(e_OverflowError, "int too large to convert to float");
  double d;
  if (L <= 64) {
    d = double(a.n ? a.d[0] : 0);
  } else {
    // the top 64 bits, with a last bit set for anything below them, round
    // once to the 53 a double keeps
    uint64_t u = bits_at(a.d, a.n, L - 64);
    if (any_below(a.d, a.n, L - 64)) u |= 1;
    d = ldexp(double(u), int(L - 64));
    if (std::isinf(d)) throwf(e_OverflowError, "int too large to convert to float");
  }
  return a.neg ? -d : d;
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
  size_t n = size_t(g->n < 0 ? -int64_t(g->n) : int64_t(g->n));
  size_t off = (sizeof(Big) + n * sizeof(limb) + 7) & ~size_t(7);
  return reinterpret_cast<V*>(reinterpret_cast<uint8_t*>(g) + off);
}

// An instance of an int subclass: the value in Big form whatever its size.
V int_sub_new(Type* t, V value) {
  size_t n, off;
  {
    Ref a(value);
    n = a.n;
    off = (sizeof(Big) + n * sizeof(limb) + 7) & ~size_t(7);
  }
  Big* g = static_cast<Big*>(gc_alloc(off + sizeof(V), K_BIGINT, t));
  Ref a(value);
  g->n = int32_t(a.neg ? -int64_t(n) : int64_t(n));
  if (n) memcpy(g->d, a.d, n * sizeof(limb));
  *int_sub_dict_slot(VP(g)) = 0;
  return VP(g);
}

int int_cmp(V a, V b) {
  if (is_small(a) && is_small(b)) {
    int64_t x = small_val(a), y = small_val(b);
    return x < y ? -1 : x > y;
  }
  Ref x(a), y(b);
  if (x.neg != y.neg) return x.neg ? -1 : 1;
  int c = cmp_mag(x.d, x.n, y.d, y.n);
  return x.neg ? -c : c;
}

V int_neg(V a) {
  if (is_small(a)) return int_from_i64(-small_val(a));
  Ref x(a);
  return from_limbs(x.d, x.n, !x.neg && x.n);
}

V int_invert(V a) {
  if (is_small(a)) return mk_small(~small_val(a));
  // ~x = -(x + 1): -(m + 1) for x = m, m - 1 for x = -m
  Ref x(a);
  Big* g = big_alloc(x.n + 1);
  if (x.neg) {
    sub_1(g->d, x.d, x.n, 1);
    return done(g, x.n, false);
  }
  g->d[x.n] = add_1(g->d, x.d, x.n, 1);
  return done(g, x.n + 1, true);
}

size_t int_bit_length(V v) {
  Ref a(v);
  return bitlen(a.d, a.n);
}

static const uint64_t HASH_MOD = (uint64_t(1) << 61) - 1;

uint64_t int_hash(V a) {
  Ref b(a);
  uint64_t h = 0;
  for (size_t i = b.n; i-- > 0;) {
    // h = (h * 2^64 + limb) mod (2^61 - 1), a half limb at a time
    for (int half = 1; half >= 0; half--) {
      h = ((h << 32) & HASH_MOD) | (h >> 29);
      h += uint32_t(b.d[i] >> (32 * half));
      if (h >= HASH_MOD) h -= HASH_MOD;
    }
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

// Each character's digit value, 99 for what is not a digit in any base.
static const struct DigitTable {
  uint8_t v[256];
  DigitTable() {
    for (int c = 0; c < 256; c++)
      v[c] = c >= '0' && c <= '9' ? uint8_t(c - '0') : c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 10) : c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 10) : 99;
  }
} digit_table;

V int_parse(const char* s, size_t n, int base) {
  // digits with single underscores between them, nothing else: checked as
  // the value is built, in one pass
  const uint8_t* dv = digit_table.v;
  if (!n || s[0] == '_' || s[n - 1] == '_') return 0;
  if ((base & (base - 1)) == 0) {  // 2, 4, 8, 16, 32: each digit is bits
    int k = __builtin_ctz(unsigned(base));
    if (n > MAX_LIMBS * LIMB_BITS / size_t(k)) throwf(e_MemoryError, "");
    size_t limbs = (n * size_t(k) + LIMB_BITS - 1) / LIMB_BITS;
    Big* g = big_alloc(limbs);
    memset(g->d, 0, limbs * sizeof(limb));
    size_t pos = 0;
    for (size_t i = n; i-- > 0;) {
      if (s[i] == '_') {
        if (s[i + 1] == '_') return 0;
        continue;
      }
      limb d = dv[uint8_t(s[i])];
      if (d >= limb(base)) return 0;
      g->d[pos / LIMB_BITS] |= d << (pos % LIMB_BITS);
      if (pos % LIMB_BITS + size_t(k) > size_t(LIMB_BITS)) g->d[pos / LIMB_BITS + 1] |= d >> (LIMB_BITS - pos % LIMB_BITS);
      pos += size_t(k);
    }
    return done(g, limbs, false);
  }
  if (base == 10 && n <= 18) {
    // a few decimal digits (what int() of a field of text mostly gets): no
    // limbs to size
    int64_t v = 0;
    size_t i = 0;
    for (; i < n; i++) {
      unsigned d = unsigned(uint8_t(s[i])) - '0';
      if (d > 9) break;
      v = v * 10 + int64_t(d);
    }
    if (i == n) return int_from_i64(v);
  }
  // other bases: as many digits as fit a limb at a time, r = r * base^c + chunk
  int per = 0;
  limb big_pow = 1;
  while (big_pow <= ~limb(0) / limb(base)) {
    big_pow *= limb(base);
    per++;
  }
  double want = double(n) * std::log2(double(base)) / LIMB_BITS + 2;
  if (want > double(MAX_LIMBS)) throwf(e_MemoryError, "");
  Big* g = nullptr;  // made once the digits pass a limb's worth
  limb* r = nullptr;
  size_t len = 0;
  limb chunk = 0, pw = 1;
  int got = 0;
  for (size_t i = 0; i < n; i++) {
    if (s[i] == '_') {
      if (s[i + 1] == '_') return 0;
      continue;
    }
    limb d = dv[uint8_t(s[i])];
    if (d >= limb(base)) return 0;
    chunk = chunk * limb(base) + d;
    pw *= limb(base);
    if (++got == per) {
      if (!g) {
        g = big_alloc(size_t(want));
        r = g->d;
      }
      limb c = mul_1(r, r, len, pw, chunk);
      if (c) r[len++] = c;
      chunk = 0;
      pw = 1;
      got = 0;
    }
  }
  if (!g) return int_from_u64(chunk);
  if (got) {
    limb c = mul_1(r, r, len, pw, chunk);
    if (c) r[len++] = c;
  }
  return done(g, len, false);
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

static const limb TEN19 = 10000000000000000000ull;

// The 19-digit chunks of a magnitude below 10^(19 k), least significant
// first, k of them. Small numbers: repeated division by 10^19 (each pass
// gives one chunk). Larger ones split in two by a power 10^(19 k / 2) of the
// table, so most of the work is long division, whose inner loop is much
// cheaper than a chain of one-limb divisions.
static void dec_chunks(const limb* a, size_t n, limb* out, size_t k, const std::vector<std::vector<limb>>& pows) {
  n = norm(a, n);
  if (n <= 40 || k < 4) {
    Scratch work(n);
    limb* w = work.get();
    memcpy(w, a, n * sizeof(limb));
    size_t i = 0;
    while (n) {
      out[i++] = divrem_1(w, w, n, TEN19);
      n = norm(w, n);
    }
    for (; i < k; i++) out[i] = 0;
    return;
  }
  size_t half = k / 2;  // k is a power of two, and pows[j] = 10^(19 * 2^j)
  const std::vector<limb>& p = pows[size_t(__builtin_ctzll(half))];
  size_t pn = p.size();
  if (cmp_mag(a, n, p.data(), pn) < 0) {
    dec_chunks(a, n, out, half, pows);
    for (size_t i = half; i < k; i++) out[i] = 0;
    return;
  }
  Scratch qs(n - pn + 1), rs(pn);
  divrem_mag(qs.get(), rs.get(), a, n, p.data(), pn);
  dec_chunks(rs.get(), pn, out, half, pows);
  dec_chunks(qs.get(), n - pn + 1, out + half, k - half, pows);
}

// The decimal text of a magnitude.
static std::string mag_to_dec(const limb* d, size_t n, bool neg) {
  static const char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // chunks needed: 64 bits give 19.27 digits, rounded up to a power of two
  size_t need = n + n / 32 + 1, k = 1;
  while (k < need) k *= 2;
  std::vector<std::vector<limb>> pows;
  if (n > 40) {
    pows.push_back({TEN19});
    while ((size_t(1) << pows.size()) < k) {
      const std::vector<limb>& b = pows.back();
      std::vector<limb> sq(2 * b.size());
      mul_mag(sq.data(), b.data(), b.size(), b.data(), b.size());
      sq.resize(norm(sq.data(), sq.size()));
      pows.push_back(std::move(sq));
    }
  }
  Scratch chunks(k);
  limb* c = chunks.get();
  dec_chunks(d, n, c, k, pows);
  size_t nc = k;
  while (nc > 1 && !c[nc - 1]) nc--;
  char top[24];
  size_t tn = 0;
  for (limb x = c[nc - 1]; x; x /= 10) top[tn++] = char('0' + x % 10);
  std::reverse(top, top + tn);
  std::string out;
  out.resize((neg ? 1 : 0) + tn + (nc - 1) * 19);
  char* p = &out[0];
  if (neg) *p++ = '-';
  memcpy(p, top, tn);
  p += tn;
  for (size_t i = nc - 1; i-- > 0;) {
    limb x = c[i];
    for (int j = 17; j >= 1; j -= 2) {
      unsigned two = unsigned(x % 100) * 2;
      x /= 100;
      p[j] = pairs[two];
      p[j + 1] = pairs[two + 1];
    }
    p[0] = char('0' + x);
    p += 19;
  }
  return out;
}

std::string int_to_string(V v, int base) {
  static const char* dg = "0123456789abcdef";
  if (is_small(v) && base == 10) {
    char buf[24];
    return std::string(buf, small_to_dec(small_val(v), buf));
  }
  if (kind_of(v) == K_BOOL) v = mk_small(v == TRUE_());
  if (is_small(v) && (base == 2 || base == 8 || base == 16)) {
    // a machine word's digits, from the lowest
    int64_t x = small_val(v);
    uint64_t u = x < 0 ? 0 - uint64_t(x) : uint64_t(x);
    int k = base == 16 ? 4 : base == 8 ? 3 : 1;
    char buf[72];
    char* p = buf + sizeof buf;
    do {
      *--p = dg[u & uint64_t(base - 1)];
      u >>= k;
    } while (u);
    if (x < 0) *--p = '-';
    return std::string(p, size_t(buf + sizeof buf - p));
  }
  Ref a(v);
  if (!a.n) return "0";
  if (base == 10) return mag_to_dec(a.d, a.n, a.neg);
  int k = base == 16 ? 4 : base == 8 ? 3 : 1;
  size_t L = bitlen(a.d, a.n);
  size_t nd = (L + size_t(k) - 1) / size_t(k);
  std::string out(nd + (a.neg ? 1 : 0), '0');
  char* p = &out[out.size()];
  for (size_t i = 0; i < nd; i++) *--p = dg[bits_at(a.d, a.n, i * size_t(k)) & limb(base - 1)];
  if (a.neg) out[0] = '-';
  return out;
}

// a / b rounded once: the quotient is taken to 64 or 65 bits, with a last
// bit set when anything was left over, and that rounds as the exact value.
double int_truediv(V av, V bv) {
  Ref a(av), b(bv);
  if (!b.n) throwf(e_ZeroDivisionError, "division by zero");
  bool neg = a.neg != b.neg;
  if (!a.n) return neg ? -0.0 : 0.0;
  int64_t shift = int64_t(bitlen(a.d, a.n)) - int64_t(bitlen(b.d, b.n)) - 64;
  // x = a / 2^shift and y = b, or x = a and y = b * 2^-shift: a quotient of 64 or 65 bits
  size_t sl = size_t(shift > 0 ? shift : -shift) / LIMB_BITS + 1;
  size_t xn = a.n + (shift < 0 ? sl : 0), yn = b.n + (shift > 0 ? sl : 0);
  Scratch xs(xn + 1), ys(yn + 1), qs(xn + 2), rs(yn + 1);
  limb *x = xs.get(), *y = ys.get();
  auto shifted = [](limb* out, const limb* d, size_t n, uint64_t by, size_t room) {
    size_t limbs = size_t(by / LIMB_BITS);
    int bits = int(by % LIMB_BITS);
    for (size_t i = 0; i < room; i++) out[i] = 0;
    if (bits) out[limbs + n] = lshift(out + limbs, d, n, bits);
    else memcpy(out + limbs, d, n * sizeof(limb));
  };
  shifted(x, a.d, a.n, shift < 0 ? uint64_t(-shift) : 0, xn + 1);
  shifted(y, b.d, b.n, shift > 0 ? uint64_t(shift) : 0, yn + 1);
  xn = norm(x, xn + 1);
  yn = norm(y, yn + 1);
  limb* q = qs.get();
  limb* r = rs.get();
  size_t qn;
  if (xn < yn) {
    qn = 0;
  } else {
    divrem_mag(q, r, x, xn, y, yn);
    qn = norm(q, xn - yn + 1);
  }
  bool rest = xn >= yn ? norm(r, yn) != 0 : xn != 0;
  size_t L = bitlen(q, qn);
  uint64_t u;
  int64_t exp = shift;
  if (L > 64) {  // 65 bits: fold the lowest into the sticky bit
    bool low = q[0] & 1;
    u = bits_at(q, qn, 1);
    exp++;
    if (low) u |= 1;
  } else {
    u = qn ? q[0] : 0;
  }
  if (rest) u |= 1;
  if (exp > 2000) throwf(e_OverflowError, "integer division result too large for a float");
  double d = ldexp(double(u), int(exp < -2000 ? -2000 : exp));
  if (std::isinf(d)) throwf(e_OverflowError, "integer division result too large for a float");
  return neg ? -d : d;
}

// The inverse of a modulo m (both ints, m > 0) by the extended Euclidean
// algorithm.
static V mod_inverse(V a, V m) {
  V r0 = m, r1, s0 = mk_small(0), s1 = mk_small(1);
  floordivmod(a, m, nullptr, &r1);
  while (int_sign(r1) != 0) {
    V q, r;
    floordivmod(r0, r1, &q, &r);
    V s = int_binop(OP_SUB, s0, int_binop(OP_MUL, q, s1));
    r0 = r1;
    r1 = r;
    s0 = s1;
    s1 = s;
  }
  if (r0 != mk_small(1)) throwf(e_ValueError, "base is not invertible for the given modulus");
  V inv;
  floordivmod(s0, m, nullptr, &inv);
  return inv;
}

V int_pow_mod(V a, V b, V m) {
  if (int_sign(m) == 0) throwf(e_ValueError, "pow() 3rd argument cannot be 0");
  if (kind_of(a) == K_BOOL) a = mk_small(a == TRUE_());
  if (kind_of(b) == K_BOOL) b = mk_small(b == TRUE_());
  if (kind_of(m) == K_BOOL) m = mk_small(1);
  bool mneg = int_sign(m) < 0;
  V absm = mneg ? int_neg(m) : plain_int(m);
  V base;
  floordivmod(a, absm, nullptr, &base);
  if (int_sign(b) < 0) {  // a negative power is one of the inverse
    base = mod_inverse(base, absm);
    b = int_neg(b);
  }
  V r;
  if (int_sign(b) == 0) {
    r = absm == mk_small(1) ? mk_small(0) : mk_small(1);
  } else if (is_small(absm) && is_small(base) && is_small(b)) {
    // one-limb modulus: products of two limbs, remainders by the reciprocal
    uint64_t md = uint64_t(small_val(absm)), x = uint64_t(small_val(base)), acc = 1 % md;
    uint64_t e = uint64_t(small_val(b));
    int s = __builtin_clzll(md);
    Divisor dv(md << s);
    auto mulmod = [&](uint64_t p, uint64_t q) {
      dlimb t = dlimb(p) * q;
      limb hi = limb(t >> 64), lo = limb(t), rem;
      // (hi, lo) << s, then its remainder by the normalised divisor
      limb u1 = s ? (hi << s) | (lo >> (64 - s)) : hi, u0 = lo << s;
      limb top = s ? hi >> (64 - s) : 0;
      dv.div(top, u1, &rem);
      dv.div(rem, u0, &rem);
      return rem >> s;
    };
    for (; e; e >>= 1) {
      if (e & 1) acc = mulmod(acc, x);
      if (e > 1) x = mulmod(x, x);
    }
    r = int_from_u64(acc);
  } else {
    Ref mr(absm), e(b);
    size_t mn = mr.n;
    Big* g = big_alloc(mn);
    Scratch bs(mn);
    {
      Ref br(base);
      memcpy(bs.get(), br.d, br.n * sizeof(limb));
      for (size_t i = br.n; i < mn; i++) bs.get()[i] = 0;
    }
    Modulus mod(mr.d, mn);
    pow_mod_mag(g->d, bs.get(), e, mod);
    r = done(g, mn, false);
  }
  if (mneg && int_sign(r) != 0) r = int_binop(OP_SUB, r, absm);  // the divisor's sign, as % gives
  return r;
}

V int_divmod(V a, V b) {
  if (kind_of(a) == K_BOOL) a = mk_small(a == TRUE_());
  if (kind_of(b) == K_BOOL) b = mk_small(b == TRUE_());
  V q, r;
  if (is_small(a) && is_small(b) && small_val(b) != 0) {
    q = int_binop(OP_FLOORDIV, a, b);
    r = int_binop(OP_MOD, a, b);
  } else {
    floordivmod(a, b, &q, &r);
  }
  return tuple_of({q, r});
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
        return from_u128(dlimb(mag64(x)) * mag64(y), (x < 0) != (y < 0));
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
      case OP_POW: {
        // by squaring in a machine word while the result fits one
        if (y < 0) break;
        int64_t acc = 1, sq = x;
        bool over = false;
        for (uint64_t e = uint64_t(y); e && !over; e >>= 1) {
          if (e & 1) over = __builtin_mul_overflow(acc, sq, &acc);
          if (e > 1 && !over) over = __builtin_mul_overflow(sq, sq, &sq);
        }
        if (!over) return int_from_i64(acc);
        break;
      }
      default: break;
    }
  }
  switch (op) {
    case OP_ADD:
    case OP_SUB: {
      Ref x(a), y(b);
      return add_ints(x, y, op == OP_SUB);
    }
    case OP_MUL: {
      Ref x(a), y(b);
      return mul_ints(x, y);
    }
    case OP_FLOORDIV: {
      V q;
      floordivmod(a, b, &q, nullptr);
      return q;
    }
    case OP_MOD: {
      V r;
      floordivmod(a, b, nullptr, &r);
      return r;
    }
    case OP_POW: {
      Ref x(a), y(b);
      if (y.neg) return 0;  // float result, handled by caller
      if (!y.n) return mk_small(1);
      if (!x.n) return mk_small(0);
      if (x.n == 1 && x.d[0] == 1) return mk_small((x.neg && (y.d[0] & 1)) ? -1 : 1);
      if (y.n > 1 || y.d[0] > UINT32_MAX) throwf(e_MemoryError, "");
      uint64_t e = y.d[0];
      if (e == 1) return plain_int(a);
      if (e > 8000000 || bitlen(x.d, x.n) * e > 8000000) throwf(e_MemoryError, "");
      // a result the heap could never hold is refused before any of it is worked out
      if (bitlen(x.d, x.n) > 1 && (bitlen(x.d, x.n) - 1) * e > size_limit() * 8) throwf(e_MemoryError, "");
      size_t bits = bitlen(x.d, x.n) * e;
      return pow_ints(x, e, bits / LIMB_BITS + 2);
    }
    case OP_LSHIFT: {
      Ref x(a), y(b);
      if (y.neg) throwf(e_ValueError, "negative shift count");
      if (y.n > 1 || (y.n && y.d[0] > 1000000)) {
        if (!x.n) return mk_small(0);
        if (y.n > 1) throwf(e_OverflowError, "too many digits in integer");  // a count past 64 bits
        throwf(e_MemoryError, "");
      }
      if (x.n && (bitlen(x.d, x.n) + (y.n ? y.d[0] : 0)) / 8 > size_limit()) throwf(e_MemoryError, "");
      return shl_ints(x, y.n ? y.d[0] : 0);
    }
    case OP_RSHIFT: {
      Ref x(a), y(b);
      if (y.neg) throwf(e_ValueError, "negative shift count");
      if (y.n > 1) return mk_small(x.neg ? -1 : 0);
      return shr_ints(x, y.n ? y.d[0] : 0);
    }
    case OP_AND:
    case OP_OR:
    case OP_XOR: {
      Ref x(a), y(b);
      return bitwise_ints(op, x, y);
    }
    default: return 0;
  }
}

}  // namespace pykit
