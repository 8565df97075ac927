// time: clocks, delays and calendar conversion over the embedder's hooks.
#include <chrono>
#include <cmath>
#include <thread>

#include "python/kit/mod_util.h"

namespace pykit {

// Ticks wrap within the small-integer range of the machine's 32-bit words.
// Ticks are the machine's unsigned 32-bit clocks as they come, wrapping at
// 2**32; ticks_diff gives their signed 32-bit difference.
static const int64_t TICKS_PERIOD = int64_t(1) << 32;
static const int64_t TICKS_MASK = TICKS_PERIOD - 1;

static uint32_t now_ms() {
  return hooks().ticks_ms ? hooks().ticks_ms() : uint32_t(host_ticks_us() / 1000);
}
static uint32_t now_us() {
  return hooks().ticks_us ? hooks().ticks_us() : uint32_t(host_ticks_us());
}
static uint32_t now_cpu() {
  return hooks().ticks_cpu ? hooks().ticks_cpu() : uint32_t(host_ticks_us());
}
static int64_t wall_ns() {
  if (hooks().time_ns) return hooks().time_ns();
  return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count());
}

// Without the embedder's delay hook the host sleeps in short steps and
// scheduled calls and a pending KeyboardInterrupt take effect between them.
static void wait_ms(uint32_t ms) {
  if (hooks().delay_ms) {
    hooks().delay_ms(ms);
    return;
  }
  uint64_t end = host_ticks_us() + uint64_t(ms) * 1000;
  for (;;) {
    if (hooks().poll) hooks().poll();
    handle_pending();
    uint64_t now = host_ticks_us();
    if (now >= end) break;
    uint64_t step = end - now < 10000 ? end - now : 10000;
    std::this_thread::sleep_for(std::chrono::microseconds(step));
  }
}
static void wait_us(uint32_t us) {
  if (hooks().delay_us) {
    hooks().delay_us(us);
    return;
  }
  if (us >= 1000) wait_ms(us / 1000);
  std::this_thread::sleep_for(std::chrono::microseconds(us % 1000));
}
// A wait longer than a 32-bit count of ms (or of us) goes in steps, so it
// lasts as long as asked instead of the count's remainder.
static const uint64_t WAIT_STEP = uint64_t(1) << 30;
static void wait_ms_long(uint64_t ms) {
  while (ms > 0) {
    uint64_t step = ms < WAIT_STEP ? ms : WAIT_STEP;
    wait_ms(uint32_t(step));
    ms -= step;
  }
}
static void wait_us_long(uint64_t us) {
  if (us < WAIT_STEP) {
    wait_us(uint32_t(us));
    return;
  }
  wait_ms_long(us / 1000);
  if (us % 1000) wait_us(uint32_t(us % 1000));
}

// A number of seconds: an int or a float (NaN refused); anything else is
// named as a value that is no integer, as python3 words it.
static double seconds_arg(Value v) {
  if (!is_int(v) && kind_of(v) != K_FLOAT)
    throwf(e_TypeError, "'%s' object cannot be interpreted as an integer", type_name(v));
  double s = to_double(v);
  if (std::isnan(s)) raise_value_error("Invalid value NaN (not a number)");
  return s;
}

static Value t_sleep(int, Value* argv, Value) {
  double s = seconds_arg(argv[0]);
  if (s < 0) raise_value_error("sleep length must be non-negative");
  // the longest sleep python3 takes: 2**63 - 1 ns
  if (s >= 9223372036.854775807)
    raise_msg("OverflowError", "timestamp too large to convert to C _PyTime_t");
  double ms = s * 1000.0;
  uint64_t whole = uint64_t(ms);
  wait_ms_long(whole);
  uint32_t rest = uint32_t((ms - double(whole)) * 1000.0);
  if (rest) wait_us(rest);
  return none();
}
static Value t_sleep_ms(int, Value* argv, Value) {
  int64_t n = to_int(argv[0]);
  if (n > 0) wait_ms_long(uint64_t(n));
  return none();
}
static Value t_sleep_us(int, Value* argv, Value) {
  int64_t n = to_int(argv[0]);
  if (n > 0) wait_us_long(uint64_t(n));
  return none();
}
static Value t_ticks_ms(int, Value*, Value) { return from_int(now_ms() & TICKS_MASK); }
static Value t_ticks_us(int, Value*, Value) { return from_int(now_us() & TICKS_MASK); }
static Value t_ticks_cpu(int, Value*, Value) { return from_int(now_cpu() & TICKS_MASK); }
static Value t_ticks_diff(int, Value* argv, Value) {
  int64_t a = to_int(argv[0]), b = to_int(argv[1]);
  int64_t d = ((a - b + TICKS_PERIOD / 2) & TICKS_MASK) - TICKS_PERIOD / 2;
  return from_int(d);
}
static Value t_ticks_add(int, Value* argv, Value) {
  int64_t a = to_int(argv[0]), b = to_int(argv[1]);
  return from_int((a + b) & TICKS_MASK);
}

static Value t_time(int, Value*, Value) {
  int64_t ns = wall_ns();
  int64_t s = ns / 1000000000;
  if (ns < 0 && s * 1000000000 != ns) s--;
  return from_int(s);
}
static Value t_time_ns(int, Value*, Value) { return from_int(wall_ns()); }

// perf_counter and monotonic, as programs written for python3 time their
// work: the host's steady clock, never going back (nanoseconds or seconds)
static int64_t steady_ns() {
  return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count());
}
static Value t_steady(int, Value*, Value) { return from_double(double(steady_ns()) / 1e9); }
static Value t_steady_ns(int, Value*, Value) { return from_int(steady_ns()); }

// Calendar: days from 1970-01-01 to a civil date and back (proleptic Gregorian).
static int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

static Value time_tuple(int64_t secs) {
  int64_t days = secs / 86400, rem = secs % 86400;
  if (rem < 0) {
    rem += 86400;
    days--;
  }
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) y++;
  int64_t wday = ((days % 7) + 7 + 3) % 7;  // 1970-01-01 was a Thursday; 0 = Monday
  int64_t yday = days - days_from_civil(y, 1, 1) + 1;
  Value items[8] = {from_int(y),         from_int(m),          from_int(d),    from_int(rem / 3600),
                    from_int(rem / 60 % 60), from_int(rem % 60), from_int(wday), from_int(yday)};
  return new_tuple(8, items);
}

static Value t_localtime(int argc, Value* argv, Value) {
  int64_t secs;
  if (argc > 0 && argv[0] != none()) {
    // a time before 1970 counts down from it: fractions go to the earlier second
    Value v = argv[0];
    bool fits = is_int(v) ? int_fits_i64(v) : std::fabs(seconds_arg(v)) < 9.2233720368547758e18;
    if (!fits) raise_msg("OverflowError", "timestamp out of range for platform time_t");
    secs = is_int(v) ? to_int(v) : int64_t(std::floor(to_double(v)));
  } else {
    secs = to_int(t_time(0, nullptr, 0));
  }
  return time_tuple(secs);
}

static Value t_mktime(int, Value* argv, Value) {
  Value t = argv[0];
  if (kind_of(t) != K_TUPLE) raise_type_error("Tuple or struct_time argument required");
  // the machine's own tuples have 8 items, python3's 9
  size_t n = P<Tuple>(t)->len;
  if (n < 8 || n > 9) raise_type_error("mktime(): illegal time tuple argument");
  int64_t f[6];
  for (int i = 0; i < 6; i++) f[i] = index_of(P<Tuple>(t)->items[i]);
  // Months out of range carry into the year, as the calendar arithmetic expects.
  int64_t mon = f[1] - 1;
  int64_t y = f[0] + (mon >= 0 ? mon / 12 : (mon - 11) / 12);
  mon = ((mon % 12) + 12) % 12 + 1;
  int64_t days = days_from_civil(y, mon, 1) + f[2] - 1;
  return from_int(days * 86400 + f[3] * 3600 + f[4] * 60 + f[5]);
}

void module_init_time(Value m) {
  module_add_function(m, "sleep", t_sleep, 1, 1);
  module_add_function(m, "sleep_ms", t_sleep_ms, 1, 1);
  module_add_function(m, "sleep_us", t_sleep_us, 1, 1);
  module_add_function(m, "ticks_ms", t_ticks_ms, 0, 0);
  module_add_function(m, "ticks_us", t_ticks_us, 0, 0);
  module_add_function(m, "ticks_cpu", t_ticks_cpu, 0, 0);
  module_add_function(m, "ticks_diff", t_ticks_diff, 2, 2);
  module_add_function(m, "ticks_add", t_ticks_add, 2, 2);
  module_add_function(m, "time", t_time, 0, 0);
  module_add_function(m, "time_ns", t_time_ns, 0, 0);
  module_add_function(m, "perf_counter", t_steady, 0, 0);
  module_add_function(m, "perf_counter_ns", t_steady_ns, 0, 0);
  module_add_function(m, "monotonic", t_steady, 0, 0);
  module_add_function(m, "monotonic_ns", t_steady_ns, 0, 0);
  module_add_function(m, "localtime", t_localtime, 0, 1);
  module_add_function(m, "gmtime", t_localtime, 0, 1);
  module_add_function(m, "mktime", t_mktime, 1, 1);
}

}  // namespace pykit
