// random: a small pseudo-random generator (xoshiro128**), seedable.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_set>
#include <vector>

#include "python/kit/mod_util.h"

namespace pykit {

uint8_t* bytes_data(V v, size_t* n);

namespace {

uint32_t (&st)[4] = S.random_state;

uint32_t rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
uint32_t next32() {
  uint32_t r = rotl(st[1] * 5, 7) * 9;
  uint32_t t = st[1] << 9;
  st[2] ^= st[0];
  st[3] ^= st[1];
  st[1] ^= st[2];
  st[0] ^= st[3];
  st[2] ^= t;
  st[3] = rotl(st[3], 11);
  return r;
}

void seed_with(uint64_t s) {
  // splitmix64 spreads the seed over the whole state
  for (int i = 0; i < 4; i++) {
    s += 0x9e3779b97f4a7c15ull;
    uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    st[i] = uint32_t(z ^ (z >> 31));
  }
  if (!(st[0] | st[1] | st[2] | st[3])) st[0] = 1;
}

// A uniform integer in [0, n) without modulo bias.
uint64_t below(uint64_t n) {
  if (n <= 1) return 0;
  int bits = 64 - __builtin_clzll(n - 1);
  for (;;) {
    uint64_t v = (uint64_t(next32()) << 32 | next32());
    if (bits < 64) v &= (uint64_t(1) << bits) - 1;
    if (v < n) return v;
  }
}

double unit() {
  uint64_t v = ((uint64_t(next32()) << 32) | next32()) >> 11;  // 53 bits
  return double(v) / 9007199254740992.0;
}

// A seed of any size: the low 64 bits of its magnitude, with each further
// 64 bits folded in.
uint64_t int_seed(Value v) {
  if (int_sign(v) < 0) v = int_neg(v);
  auto low64 = [](Value x) {
    auto half = [](Value y) { return uint64_t(int_as_i64(int_binop(OP_AND, y, from_int(0xffffffff)))); };
    return half(x) | half(int_binop(OP_RSHIFT, x, from_int(32))) << 32;
  };
  uint64_t h = low64(v);
  for (v = int_binop(OP_RSHIFT, v, from_int(64)); int_sign(v) != 0; v = int_binop(OP_RSHIFT, v, from_int(64)))
    h = (h ^ low64(v)) * 0x100000001b3ull;
  return h;
}

Value r_seed(int argc, Value* argv, Value) {
  Value v = argc ? argv[0] : none();
  uint8_t k = kind_of(v);
  if (v == none()) {
    seed_with(host_ticks_us() ^ (uint64_t(time(nullptr)) << 20));
  } else if (is_int(v)) {
    seed_with(int_seed(v));
  } else if (k == K_STR || k == K_BYTES || k == K_BYTEARRAY) {
    size_t n = 0;
    const uint8_t* p = bytes_data(v, &n);
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the text or bytes
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
    seed_with(h);
  } else if (k == K_FLOAT) {
    seed_with(hash_of(v));
  } else {
    raise_type_error("The only supported seed types are: None,\nint, float, str, bytes, and bytearray.");
  }
  return none();
}
Value r_getrandbits(int, Value* argv, Value) {
  int64_t k = index_of(argv[0]);
  if (k > INT32_MAX || k < INT32_MIN) throwf(e_OverflowError, "Python int too large to convert to C int");
  if (k < 0) raise_value_error("number of bits must be non-negative");
  size_room(size_t(k) / 8);
  // Every piece but the last holds 32 bits; they are read as one run of
  // hexadecimal digits, which takes time linear in k.
  std::string hex = "0";
  hex.reserve(size_t(k) / 4 + 9);
  uint32_t last = 0;
  int last_bits = 0;
  for (int64_t done = 0; done < k;) {
    int take = k - done >= 32 ? 32 : int(k - done);
    uint32_t bits = next32();
    if (take < 32) {
      last = bits >> (32 - take);
      last_bits = take;
    } else {
      char buf[9];
      snprintf(buf, sizeof buf, "%08x", bits);
      hex.append(buf, 8);
    }
    done += take;
  }
  Value r = int_parse(hex.data(), hex.size(), 16);
  if (last_bits) r = int_binop(OP_OR, int_binop(OP_LSHIFT, r, from_int(last_bits)), from_int(last));
  return r;
}
Value r_random(int, Value*, Value) { return from_double(unit()); }
// a + (b - a) * random(), with the operators' own errors for what is no number
Value r_uniform(int, Value* argv, Value) {
  return binop(OP_ADD, argv[0], binop(OP_MUL, binop(OP_SUB, argv[1], argv[0]), from_double(unit())));
}

// A uniform int in [0, n) for an n of any size.
Value below_int(Value n) {
  if (int_fits_i64(n)) return int_from_u64(below(uint64_t(int_as_i64(n))));
  Value bits = from_int(int64_t(int_bit_length(n)));
  for (;;) {
    Value r = r_getrandbits(1, &bits, 0);
    if (int_cmp(r, n) < 0) return r;
  }
}

// An argument of randrange: an int, or a float that holds one (which python3
// still takes); anything else is refused as that version refuses it.
Value range_arg(Value v, const char* which) {
  if (is_int(v)) return kind_of(v) == K_BOOL ? from_int(truthy(v)) : v;
  if (kind_of(v) == K_FLOAT) {
    double d = P<Float>(v)->d;
    if (std::isfinite(d) && d == std::floor(d)) return int_from_double(d);
    throwf(e_ValueError, "non-integer %s for randrange()", which);
  }
  return from_int(index_of(v));
}

Value randrange(Value start, Value stop, Value step) {
  Value a = range_arg(start, "arg 1");
  if (!stop) {
    if (int_sign(a) > 0) return below_int(a);
    raise_value_error("empty range for randrange()");
  }
  Value b = range_arg(stop, "stop");
  Value st = step ? range_arg(step, "step") : from_int(1);
  Value width = int_binop(OP_SUB, b, a);
  if (int_cmp(st, from_int(1)) == 0) {
    if (int_sign(width) > 0) return int_binop(OP_ADD, a, below_int(width));
    std::string sa = int_to_string(a, 10), sb = int_to_string(b, 10), sw = int_to_string(width, 10);
    throwf(e_ValueError, "empty range for randrange() (%s, %s, %s)", sa.c_str(), sb.c_str(), sw.c_str());
  }
  if (int_sign(st) == 0) raise_value_error("zero step for randrange()");
  // the count of values: ceil(width / step) for either sign of step
  Value adj = int_binop(OP_ADD, width, int_binop(OP_SUB, st, from_int(int_sign(st) > 0 ? 1 : -1)));
  Value n = int_binop(OP_FLOORDIV, adj, st);
  if (int_sign(n) <= 0) raise_value_error("empty range for randrange()");
  return int_binop(OP_ADD, a, int_binop(OP_MUL, st, below_int(n)));
}
Value r_randrange(int argc, Value* argv, Value) {
  return randrange(argv[0], argc > 1 ? argv[1] : 0, argc > 2 ? argv[2] : 0);
}
// randint(a, b) is randrange(a, b + 1), errors and all
Value r_randint(int, Value* argv, Value) {
  return randrange(argv[0], binop(OP_ADD, argv[1], from_int(1)), 0);
}
Value r_choice(int, Value* argv, Value) {
  int64_t n = len_of(argv[0]);
  if (n == 0) raise_msg("IndexError", "Cannot choose from an empty sequence");
  return getitem(argv[0], from_int(int64_t(below(uint64_t(n)))));
}
Value r_shuffle(int, Value* argv, Value) {
  int64_t n = len_of(argv[0]);
  for (int64_t i = n - 1; i > 0; i--) {
    Value a = from_int(i), b = from_int(int64_t(below(uint64_t(i) + 1)));
    Value va = getitem(argv[0], a), vb = getitem(argv[0], b);
    setitem(argv[0], a, vb);
    setitem(argv[0], b, va);
  }
  return none();
}

// The keywords a function written in Python in python3 takes (the names
// after its positional ones), else its TypeError.
void py_keywords(Value kw, const char* fn, std::initializer_list<const char*> names) {
  uint32_t pos = 0;
  V k, v;
  while (kw && dict_next(kw, &pos, &k, &v)) {
    bool ok = false;
    for (const char* n : names) ok = ok || sv(k) == n;
    if (!ok) throwf(e_TypeError, "%s() got an unexpected keyword argument '%s'", fn, sv(k).c_str());
  }
}

// sample(population, k): k items of a sequence, none taken twice.
Value r_sample(int argc, Value* argv, Value kw) {
  py_keywords(kw, "Random.sample", {"population", "k"});
  Value pop = arg_or_kw(argc, argv, 0, kw, "population", 0), kv = arg_or_kw(argc, argv, 1, kw, "k", 0);
  if (!pop || !kv)
    throwf(e_TypeError, "Random.sample() missing 1 required positional argument: '%s'", pop ? "k" : "population");
  if (argc > 2) throwf(e_TypeError, "Random.sample() takes 3 positional arguments but %d were given", argc + 1);
  uint8_t pk = kind_of(pop);
  bool seq = pk == K_LIST || pk == K_TUPLE || pk == K_STR || pk == K_RANGE || pk == K_BYTES || pk == K_BYTEARRAY;
  if (!seq && !is_small(pop) && pk != K_DICT && pk != K_SET && !type_of(pop)->builtin)
    seq = type_lookup(type_of(pop), intern("__getitem__")) && type_lookup(type_of(pop), intern("__len__"));
  if (!seq) raise_type_error("Population must be a sequence.  For dicts or sets, use sorted(d).");
  int64_t n = len_of(pop), k = index_of(kv);
  if (k < 0 || k > n) raise_value_error("Sample larger than population or is negative");
  size_room(size_t(k) * sizeof(Value));  // the list must fit the heap: so must the host's work for it
  Value out = new_list();
  if (n <= 4 * k + 16) {
    // the first k places of a shuffle of the indices
    std::vector<int64_t> idx{};
    idx.resize(size_t(n));
    for (int64_t i = 0; i < n; i++) idx[size_t(i)] = i;
    for (int64_t i = 0; i < k; i++) {
      int64_t j = i + int64_t(below(uint64_t(n - i)));
      std::swap(idx[size_t(i)], idx[size_t(j)]);
      list_append(out, getitem(pop, from_int(idx[size_t(i)])));
    }
  } else {
    // few from many: draws until k different ones came
    std::unordered_set<int64_t> seen;
    while (int64_t(seen.size()) < k) {
      int64_t j = int64_t(below(uint64_t(n)));
      if (seen.insert(j).second) list_append(out, getitem(pop, from_int(j)));
    }
  }
  return out;
}

// choices(population, weights=None, *, cum_weights=None, k=1): k picks,
// each of any item, the weights (or their running totals) making some likelier.
Value r_choices(int argc, Value* argv, Value kw) {
  py_keywords(kw, "Random.choices", {"population", "weights", "cum_weights", "k"});
  Value pop = arg_or_kw(argc, argv, 0, kw, "population", 0);
  if (!pop) raise_type_error("Random.choices() missing 1 required positional argument: 'population'");
  if (argc > 2) throwf(e_TypeError, "Random.choices() takes from 2 to 3 positional arguments but %d were given", argc + 1);
  Value weights = arg_or_kw(argc, argv, 1, kw, "weights", none());
  Value cum = arg_or_kw(0, argv, 0, kw, "cum_weights", none());
  int64_t k = index_of(arg_or_kw(0, argv, 0, kw, "k", from_int(1)));
  int64_t n = len_of(pop);
  Value out = new_list();
  if (weights == none() && cum == none()) {
    for (int64_t i = 0; i < k; i++) list_append(out, getitem(pop, from_int(n ? int64_t(below(uint64_t(n))) : 0)));
    return out;
  }
  if (weights != none() && cum != none()) raise_type_error("Cannot specify both weights and cumulative weights");
  std::vector<double> totals;
  double run = 0;
  Value it = get_iter(weights != none() ? weights : cum);
  while (Value w = iter_next(it)) {
    run = weights != none() ? run + to_double(w) : to_double(w);
    totals.push_back(run);
  }
  if (int64_t(totals.size()) != n) raise_value_error("The number of weights does not match the population");
  double total = totals.empty() ? 0.0 : totals.back();
  if (!(total > 0)) {
    if (std::isnan(total)) raise_value_error("Total of weights must be finite");
    raise_value_error("Total of weights must be greater than zero");
  }
  if (!std::isfinite(total)) raise_value_error("Total of weights must be finite");
  for (int64_t i = 0; i < k; i++) {
    // the first place whose running total passes the draw
    double x = unit() * total;
    int64_t j = std::upper_bound(totals.begin(), totals.end() - 1, x) - totals.begin();
    list_append(out, getitem(pop, from_int(j)));
  }
  return out;
}

// The state as a tuple of its four words, and back: what a program saves to
// replay a run (opaque to it, as python3's is).
Value r_getstate(int, Value*, Value) {
  Value items[4];
  for (int i = 0; i < 4; i++) items[i] = from_int(int64_t(st[i]));
  return new_tuple(4, items);
}
Value r_setstate(int, Value* argv, Value) {
  Value t = argv[0];
  if (kind_of(t) != K_TUPLE) raise_type_error("state vector must be a tuple");
  if (len_of(t) != 4) raise_value_error("state vector is the wrong size");
  uint32_t w[4];
  for (int i = 0; i < 4; i++) {
    Value x = getitem(t, from_int(i));
    if (!is_int(x) || int_sign(x) < 0 || !int_fits_i64(x) || int_as_i64(x) > int64_t(UINT32_MAX))
      raise_value_error("invalid state");
    w[i] = uint32_t(int_as_i64(x));
  }
  if (!(w[0] | w[1] | w[2] | w[3])) raise_value_error("invalid state");
  for (int i = 0; i < 4; i++) st[i] = w[i];
  return none();
}

// Generators of their own (Random) run the module's functions on their own
// state; the distributions are drawn from random() by the textbook methods
// (their values are this generator's, not python3's).
const char random_src[] = R"PY(
from math import log as _log, exp as _exp, sqrt as _sqrt, cos as _cos, pi as _pi

def randbytes(n):
    return getrandbits(n * 8).to_bytes(n, 'little')

def normalvariate(mu=0.0, sigma=1.0):
    u = 1.0 - random()
    return mu + sigma * _sqrt(-2.0 * _log(u)) * _cos(2.0 * _pi * random())

def gauss(mu=0.0, sigma=1.0):
    return normalvariate(mu, sigma)

def lognormvariate(mu, sigma):
    return _exp(normalvariate(mu, sigma))

def expovariate(lambd):
    return -_log(1.0 - random()) / lambd

def triangular(low=0.0, high=1.0, mode=None):
    u = random()
    try:
        c = 0.5 if mode is None else (mode - low) / (high - low)
    except ZeroDivisionError:
        return low
    if u > c:
        u = 1.0 - u
        c = 1.0 - c
        low, high = high, low
    return low + (high - low) * _sqrt(u * c)

def paretovariate(alpha):
    return 1.0 / (1.0 - random()) ** (1.0 / alpha)

def weibullvariate(alpha, beta):
    return alpha * (-_log(1.0 - random())) ** (1.0 / beta)

def gammavariate(alpha, beta):
    if alpha <= 0.0 or beta <= 0.0:
        raise ValueError('gammavariate: alpha and beta must be > 0.0')
    if alpha < 1.0:
        # a draw for alpha + 1 scaled down by a uniform's 1/alpha power
        return gammavariate(alpha + 1.0, beta) * (1.0 - random()) ** (1.0 / alpha)
    d = alpha - 1.0 / 3.0
    c = 1.0 / _sqrt(9.0 * d)
    while True:
        x = normalvariate()
        v = (1.0 + c * x) ** 3
        if v <= 0.0:
            continue
        u = 1.0 - random()
        if _log(u) < 0.5 * x * x + d - d * v + d * _log(v):
            return d * v * beta

def betavariate(alpha, beta):
    y = gammavariate(alpha, 1.0)
    if y:
        return y / (y + gammavariate(beta, 1.0))
    return 0.0

class Random:
    def __init__(self, x=None):
        self._state = None
        self.seed(x)

    def _run(self, f, *args, **kw):
        saved = getstate()
        if self._state is not None:
            setstate(self._state)
        try:
            return f(*args, **kw)
        finally:
            self._state = getstate()
            setstate(saved)

    def seed(self, a=None):
        self._run(seed, a)

    def getstate(self):
        return self._state

    def setstate(self, state):
        self._run(setstate, state)

for _name in ('random', 'getrandbits', 'randbytes', 'uniform', 'randrange', 'randint', 'choice', 'shuffle',
              'sample', 'choices', 'normalvariate', 'gauss', 'lognormvariate', 'expovariate', 'triangular',
              'paretovariate', 'weibullvariate', 'gammavariate', 'betavariate'):
    def _method(self, *args, _f=globals()[_name], **kw):
        return self._run(_f, *args, **kw)
    _method.__name__ = _name
    setattr(Random, _name, _method)
del _name, _method
)PY";

}  // namespace

void module_init_random(Value m) {
  module_add_function(m, "seed", r_seed, 0, 1);
  module_add_function(m, "getrandbits", r_getrandbits, 1, 1);
  module_add_function(m, "random", r_random, 0, 0);
  module_add_function(m, "uniform", r_uniform, 2, 2);
  module_add_function(m, "randrange", r_randrange, 1, 3);
  module_add_function(m, "randint", r_randint, 2, 2);
  module_add_function(m, "choice", r_choice, 1, 1);
  module_add_function(m, "shuffle", r_shuffle, 1, 1);
  module_add_function(m, "sample", r_sample, 0, -1, true);
  module_add_function(m, "choices", r_choices, 0, -1, true);
  module_add_function(m, "getstate", r_getstate, 0, 0);
  module_add_function(m, "setstate", r_setstate, 1, 1);
  module_exec_python(m, random_src, "random");
}

}  // namespace pykit
