// random: a small pseudo-random generator (xoshiro128**), seedable.
#include <cmath>
#include <ctime>

#include "python/kit/mod_util.h"

namespace pykit {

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

Value r_seed(int argc, Value* argv, Value) {
  if (argc == 0 || argv[0] == none()) seed_with(host_ticks_us() ^ (uint64_t(time(nullptr)) << 20));
  else if (is_int(argv[0])) seed_with(uint64_t(to_int(int_binop(OP_AND, argv[0], int_from_u64(~0ull)))));
  else seed_with(hash_of(argv[0]));
  return none();
}
Value r_getrandbits(int, Value* argv, Value) {
  int64_t k = to_int(argv[0]);
  if (k < 0) raise_value_error("number of bits must be non-negative");
  Value r = from_int(0);
  int64_t done = 0;
  while (done < k) {
    int take = k - done >= 32 ? 32 : int(k - done);
    uint32_t bits = next32();
    if (take < 32) bits >>= (32 - take);
    r = int_binop(OP_OR, int_binop(OP_LSHIFT, r, from_int(take)), from_int(bits));
    done += take;
  }
  return r;
}
Value r_random(int, Value*, Value) { return from_double(unit()); }
Value r_uniform(int, Value* argv, Value) {
  double a = to_double(argv[0]), b = to_double(argv[1]);
  return from_double(a + (b - a) * unit());
}
Value r_randrange(int argc, Value* argv, Value) {
  int64_t start = 0, stop, step = 1;
  if (argc == 1) stop = to_int(argv[0]);
  else {
    start = to_int(argv[0]);
    stop = to_int(argv[1]);
    if (argc > 2) step = to_int(argv[2]);
  }
  if (step == 0) raise_value_error("zero step for randrange()");
  int64_t n = step > 0 ? (stop - start + step - 1) / step : (start - stop - step - 1) / -step;
  if (n <= 0) raise_value_error("empty range for randrange()");
  return from_int(start + step * int64_t(below(uint64_t(n))));
}
Value r_randint(int, Value* argv, Value) {
  int64_t a = to_int(argv[0]), b = to_int(argv[1]);
  if (b < a) raise_value_error("empty range for randint()");
  return from_int(a + int64_t(below(uint64_t(b - a) + 1)));
}
Value r_choice(int, Value* argv, Value) {
  int64_t n = len_of(argv[0]);
  if (n == 0) raise_msg("IndexError", "cannot choose from an empty sequence");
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
}

}  // namespace pykit
