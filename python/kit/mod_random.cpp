// random: python3's generator (a Mersenne twister seeded the same way), so
// a seeded program draws the same numbers as there.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <unordered_set>
#include <vector>

#include "python/kit/mod_util.h"

namespace pykit {

uint8_t* bytes_data(V v, size_t* n);

namespace {

uint32_t (&mt)[624] = S.random_mt;

void init_genrand(uint32_t s) {
  mt[0] = s;
  for (uint32_t i = 1; i < 624; i++) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + i;
  S.random_index = 624;
}

// Seeded from a key of 32-bit words (a number's, lowest first).
void init_by_array(const std::vector<uint32_t>& key) {
  init_genrand(19650218u);
  uint32_t i = 1, j = 0, n = uint32_t(key.size());
  for (uint32_t k = std::max<uint32_t>(624, n); k; k--) {
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + key[j] + j;
    i++;
    j++;
    if (i >= 624) {
      mt[0] = mt[623];
      i = 1;
    }
    if (j >= n) j = 0;
  }
  for (uint32_t k = 623; k; k--) {
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - i;
    i++;
    if (i >= 624) {
      mt[0] = mt[623];
      i = 1;
    }
  }
  mt[0] = 0x80000000u;
  S.random_index = 624;
  S.random_has_gauss = false;
}

uint32_t next32() {
  if (S.random_index >= 624) {
    if (S.random_index > 624) init_by_array({0x5eed});  // never seeded: a fixed start
    for (int k = 0; k < 624; k++) {
      uint32_t y = (mt[k] & 0x80000000u) | (mt[(k + 1) % 624] & 0x7fffffffu);
      mt[k] = mt[(k + 397) % 624] ^ (y >> 1) ^ ((y & 1) ? 0x9908b0dfu : 0);
    }
    S.random_index = 0;
  }
  uint32_t y = mt[S.random_index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  return y ^ (y >> 18);
}

// k random bits (k <= 32), as getrandbits(k) takes them.
uint32_t bits32(int k) { return k ? next32() >> (32 - k) : 0; }

// A uniform integer in [0, n), n >= 1: k-bit draws until one is below n.
uint64_t below(uint64_t n) {
  if (n <= 1) return 0;
  int k = 64 - __builtin_clzll(n);
  for (;;) {
    uint64_t v;
    if (k <= 32) {
      v = bits32(k);
    } else {
      v = next32();  // the low word is drawn first
      v |= uint64_t(bits32(k - 32)) << 32;
    }
    if (v < n) return v;
  }
}

double unit() {
  uint32_t a = next32() >> 5, b = next32() >> 6;
  return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

// ---- SHA-512, for seeds given as text or bytes ------------------------------
const uint64_t sha_k[80] = {
0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull
};
const uint64_t sha_h0[8] = {0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull, 0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull};

uint64_t ror(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

std::vector<uint8_t> sha512(const uint8_t* p, size_t n) {
  uint64_t h[8];
  std::copy(sha_h0, sha_h0 + 8, h);
  std::vector<uint8_t> m(p, p + n);
  m.push_back(0x80);
  while (m.size() % 128 != 112) m.push_back(0);
  for (int i = 0; i < 8; i++) m.push_back(0);  // the length's top 64 of 128 bits
  uint64_t bits = uint64_t(n) * 8;
  for (int i = 7; i >= 0; i--) m.push_back(uint8_t(bits >> (8 * i)));
  for (size_t off = 0; off < m.size(); off += 128) {
    uint64_t w[80];
    for (int t = 0; t < 16; t++) {
      w[t] = 0;
      for (int b = 0; b < 8; b++) w[t] = w[t] << 8 | m[off + size_t(t) * 8 + size_t(b)];
    }
    for (int t = 16; t < 80; t++) {
      uint64_t s0 = ror(w[t - 15], 1) ^ ror(w[t - 15], 8) ^ (w[t - 15] >> 7);
      uint64_t s1 = ror(w[t - 2], 19) ^ ror(w[t - 2], 61) ^ (w[t - 2] >> 6);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int t = 0; t < 80; t++) {
      uint64_t t1 = hh + (ror(e, 14) ^ ror(e, 18) ^ ror(e, 41)) + ((e & f) ^ (~e & g)) + sha_k[t] + w[t];
      uint64_t t2 = (ror(a, 28) ^ ror(a, 34) ^ ror(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }
  std::vector<uint8_t> out;
  for (uint64_t x : h)
    for (int i = 7; i >= 0; i--) out.push_back(uint8_t(x >> (8 * i)));
  return out;
}

// The 32-bit words of a non-negative int, lowest first (one at least).
std::vector<uint32_t> words_of(Value v) {
  std::vector<uint32_t> key;
  Value mask = from_int(0xffffffff), shift = from_int(32);
  while (int_sign(v) != 0) {
    key.push_back(uint32_t(int_as_i64(int_binop(OP_AND, v, mask))));
    v = int_binop(OP_RSHIFT, v, shift);
  }
  if (key.empty()) key.push_back(0);
  return key;
}

Value r_seed(int argc, Value* argv, Value) {
  Value v = argc ? argv[0] : none();
  uint8_t k = kind_of(v);
  if (v == none()) {
    uint64_t t = host_ticks_us() ^ (uint64_t(time(nullptr)) << 20);
    init_by_array({uint32_t(t), uint32_t(t >> 32)});
  } else if (is_int(v)) {
    if (kind_of(v) == K_BOOL) v = from_int(truthy(v));
    init_by_array(words_of(int_sign(v) < 0 ? int_neg(v) : v));
  } else if (k == K_STR || k == K_BYTES || k == K_BYTEARRAY) {
    // the text's bytes followed by their SHA-512, read as one big-endian number
    size_t n = 0;
    const uint8_t* p = bytes_data(v, &n);
    std::vector<uint8_t> all(p, p + n), d = sha512(p, n);
    all.insert(all.end(), d.begin(), d.end());
    std::vector<uint32_t> key;
    for (size_t end = all.size(); end > 0; end = end >= 4 ? end - 4 : 0) {
      uint32_t w = 0;
      for (size_t i = end >= 4 ? end - 4 : 0; i < end; i++) w = w << 8 | all[i];
      key.push_back(w);
      if (end < 4) break;
    }
    while (key.size() > 1 && key.back() == 0) key.pop_back();
    init_by_array(key);
  } else if (k == K_FLOAT) {
    // its hash as an unsigned word
    init_by_array(words_of(int_from_u64(uint64_t(int64_t(hash_of(v))))));
  } else {
    raise_type_error("The only supported seed types are: None,\nint, float, str, bytes, and bytearray.");
  }
  S.random_has_gauss = false;
  return none();
}
Value r_getrandbits(int, Value* argv, Value) {
  int64_t k = index_of(argv[0]);
  if (k > INT32_MAX || k < INT32_MIN) throwf(e_OverflowError, "Python int too large to convert to C int");
  if (k < 0) raise_value_error("number of bits must be non-negative");
  if (k <= 32) return int_from_u64(bits32(int(k)));
  size_room(size_t(k) / 8);
  // 32-bit words lowest first, the last one's top bits when k runs out
  // there; read as one run of hexadecimal digits, highest first
  std::vector<uint32_t> words;
  for (int64_t left = k; left > 0; left -= 32) words.push_back(left >= 32 ? next32() : bits32(int(left)));
  std::string hex;
  hex.reserve(words.size() * 8);
  char buf[9];
  for (size_t i = words.size(); i-- > 0;) {
    snprintf(buf, sizeof buf, "%08x", words[i]);
    hex.append(buf, 8);
  }
  return int_parse(hex.data(), hex.size(), 16);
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
  // a small population: a pool with each pick's place filled from its end;
  // a large one: draws until one not taken before (python3's two ways, so
  // that a seed picks the same items)
  int64_t setsize = 21;
  if (k > 5) setsize += int64_t(std::pow(4.0, std::ceil(std::log(double(k) * 3) / std::log(4.0))));
  if (n <= setsize) {
    std::vector<int64_t> pool(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; i++) pool[size_t(i)] = i;
    for (int64_t i = 0; i < k; i++) {
      int64_t j = int64_t(below(uint64_t(n - i)));
      list_append(out, getitem(pop, from_int(pool[size_t(j)])));
      pool[size_t(j)] = pool[size_t(n - i - 1)];
    }
  } else {
    std::unordered_set<int64_t> seen;
    for (int64_t i = 0; i < k; i++) {
      int64_t j = int64_t(below(uint64_t(n)));
      while (seen.count(j)) j = int64_t(below(uint64_t(n)));
      seen.insert(j);
      list_append(out, getitem(pop, from_int(j)));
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
    for (int64_t i = 0; i < k; i++) list_append(out, getitem(pop, from_int(int64_t(std::floor(unit() * double(n))))));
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

// The state as python3 gives it, (3, the 624 words and the index, the
// gauss value kept or None), and back: what a program saves to replay a run.
Value r_getstate(int, Value*, Value) {
  if (S.random_index > 624) init_by_array({0x5eed});
  Value words[625];  // small ints all: nothing made on the heap for them
  for (int i = 0; i < 624; i++) words[i] = from_int(int64_t(S.random_mt[i]));
  words[624] = from_int(S.random_index);
  Value t = new_tuple(625, words);
  Value items[3] = {from_int(3), t, S.random_has_gauss ? from_double(S.random_gauss_next) : none()};
  return new_tuple(3, items);
}
Value r_setstate(int, Value* argv, Value) {
  Value t = argv[0];
  if (kind_of(t) != K_TUPLE) raise_type_error("state vector must be a tuple");
  if (len_of(t) != 3) raise_value_error("state with version 3 passed to Random.setstate() of version 3");
  Value version = getitem(t, from_int(0)), words = getitem(t, from_int(1)), g = getitem(t, from_int(2));
  if (!is_int(version) || int_as_i64(version) != 3)
    throwf(e_ValueError, "state with version %s passed to Random.setstate() of version 3", repr_s(version).c_str());
  if (kind_of(words) != K_TUPLE) raise_type_error("state vector must be a tuple");
  if (len_of(words) != 625) raise_value_error("state vector is the wrong size");
  uint32_t w[625];
  for (int i = 0; i < 625; i++) {
    Value x = getitem(words, from_int(i));
    if (!is_int(x) || int_sign(x) < 0 || !int_fits_i64(x) || int_as_i64(x) > int64_t(UINT32_MAX))
      raise_value_error("invalid state");
    w[i] = uint32_t(int_as_i64(x));
  }
  if (w[624] > 624) raise_value_error("invalid state");
  double gv = g == none() ? 0 : to_double(g);
  std::copy(w, w + 624, S.random_mt);
  S.random_index = w[624];
  S.random_has_gauss = g != none();
  S.random_gauss_next = gv;
  return none();
}

// A Random of its own keeps the generator's state in a bytearray of this
// size, swapped with the module's around each of its calls.
constexpr size_t STATE_BYTES = sizeof S.random_mt + sizeof S.random_index + sizeof S.random_has_gauss +
                               sizeof S.random_gauss_next;
Value r_swapstate(int, Value* argv, Value) {
  void* p = nullptr;
  size_t n = 0;
  if (kind_of(argv[0]) != K_BYTEARRAY || !get_buffer(argv[0], &p, &n, true) || n != STATE_BYTES)
    raise_type_error("a Random's state was changed");
  // the module's state out to a copy, the Random's in, the copy to the Random
  uint8_t mine[STATE_BYTES], *b = static_cast<uint8_t*>(p);
  size_t at = 0;
  auto swap = [&](void* field, size_t size) {
    memcpy(mine + at, field, size);
    memcpy(field, b + at, size);
    at += size;
  };
  swap(S.random_mt, sizeof S.random_mt);
  swap(&S.random_index, sizeof S.random_index);
  swap(&S.random_has_gauss, sizeof S.random_has_gauss);
  swap(&S.random_gauss_next, sizeof S.random_gauss_next);
  memcpy(b, mine, STATE_BYTES);
  return none();
}

// gauss(mu, sigma): two normal values from two uniform ones, the second kept
// for the next call
Value r_gauss(int argc, Value* argv, Value kw) {
  Value mu = arg_or_kw(argc, argv, 0, kw, "mu", from_double(0.0));
  Value sigma = arg_or_kw(argc, argv, 1, kw, "sigma", from_double(1.0));
  double z;
  if (S.random_has_gauss) {
    z = S.random_gauss_next;
    S.random_has_gauss = false;
  } else {
    double x2pi = unit() * 2 * M_PI;
    double g2rad = std::sqrt(-2.0 * std::log(1.0 - unit()));
    z = std::cos(x2pi) * g2rad;
    S.random_gauss_next = std::sin(x2pi) * g2rad;
    S.random_has_gauss = true;
  }
  return binop(OP_ADD, mu, binop(OP_MUL, from_double(z), sigma));
}

// Generators of their own (Random) run the module's functions on their own
// state; the distributions are drawn from random() by the textbook methods
// (gauss, normalvariate, lognormvariate, expovariate, triangular,
// paretovariate and weibullvariate by python3's methods).
const char random_src[] = R"PY(
from math import log as _log, exp as _exp, sqrt as _sqrt, cos as _cos, pi as _pi

def randbytes(n):
    return getrandbits(n * 8).to_bytes(n, 'little')

_NV_MAGICCONST = 4 * _exp(-0.5) / _sqrt(2.0)

def normalvariate(mu=0.0, sigma=1.0):
    while True:
        u1 = random()
        u2 = 1.0 - random()
        z = _NV_MAGICCONST * (u1 - 0.5) / u2
        zz = z * z / 4.0
        if zz <= -_log(u2):
            break
    return mu + z * sigma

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
    u = 1.0 - random()
    return u ** (-1.0 / alpha)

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
        self._state = bytearray(_STATE_BYTES)
        self.seed(x)

    def _run(self, f, *args, **kw):
        # its own state swapped in for the call, and back out after
        _swapstate(self._state)
        try:
            return f(*args, **kw)
        finally:
            _swapstate(self._state)

    def seed(self, a=None):
        self._run(seed, a)

    def getstate(self):
        return self._run(getstate)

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
  module_add_function(m, "gauss", r_gauss, 0, 2, true);
  module_add_function(m, "_swapstate", r_swapstate, 1, 1);
  module_set(m, "_STATE_BYTES", from_int(int64_t(STATE_BYTES)));
  module_exec_python(m, random_src, "random");
}

}  // namespace pykit
