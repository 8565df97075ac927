// The hooks the interpreter kit calls: output, the periodic poll, delays, ticks
// and the time of day, and the four velka timers the poll fires.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/clock.h"
#include "firmware/sound/sound_driver.h"
#include "firmware/ui/console.h"
#include "firmware/ui/serial_console.h"
#include "firmware/video/video_link.h"
#include "python/port.h"

TimerSlot timer_slots[TIMER_SLOTS];

namespace {

// ---- Output --------------------------------------------------------------------------
bool pyout_looked_up = false;
FILE* pyout_file = nullptr;

void pyout_copy(const char* data, size_t length) {
  if (!pyout_looked_up) {
    pyout_looked_up = true;
    const char* name = std::getenv("VELKA_PYOUT");
    if (name && *name) pyout_file = std::fopen(name, "wbe");  // kept open for the process
  }
  if (!pyout_file) return;
  std::fwrite(data, 1, length, pyout_file);
  std::fflush(pyout_file);
}

// ---- Timers ---------------------------------------------------------------------------
pykit::Value timer_callbacks[TIMER_SLOTS];
pykit::Value timer_call_fn = 0;  // the native velka_timer_call, made once per interpreter
bool timer_call_pending = false;

pykit::Value velka_timer_call(int, pykit::Value* argv, pykit::Value) {
  int64_t s = pykit::to_int(argv[0]);
  pykit::Value fn = (s >= 0 && s < TIMER_SLOTS) ? timer_callbacks[s] : 0;
  try {
    if (fn && fn != pykit::none()) pykit::call(fn, 0, nullptr);
  } catch (pykit::PyError&) {
    // A failing callback stops every timer, so it cannot fail again and again.
    timers_clear();
    throw;
  }
  timer_call_pending = false;
  return pykit::none();
}

// Hooks the kit takes by pointer.
uint32_t ticks_ms_hook() { return EmuMillis(); }
uint32_t ticks_us_hook() { return EmuMicros(); }
int64_t time_ns_hook() { return python_time_seconds() * 1000000000LL; }
void kbd_intr_hook(int) {}  // BREAK reaches Python through the poll hook alone

[[noreturn]] void fatal_exit_hook(const char* message) {
  // Only an interpreter fault gets here; the firmware thread stops where it is.
  std::fprintf(stderr, "velka: Python fault: %s\n", message ? message : "");
  console_print("Python fault: ");
  console_print(message ? message : "");
  console_newline();
  for (;;) EmuSleepNs(1000000000LL);
}

}  // namespace

void python_stdout_write(const char* data, size_t length) {
  pyout_copy(data, length);
  // CR and LF cut the text into pieces; an LF also starts a new line.
  size_t start = 0;
  for (size_t i = 0; i < length; i++) {
    if (data[i] != '\r' && data[i] != '\n') continue;
    if (i > start) console_write(data + start, i - start);
    if (data[i] == '\n') console_newline();
    start = i + 1;
  }
  if (length > start) console_write(data + start, length - start);
}

void python_break() { pykit::schedule_keyboard_interrupt(); }

void python_poll_hook() {
  key_click_service();
  console_dump_service();
  vid_service();
  snd_service();
  if (take_key(KEY_BREAK)) {
    python_break();
  } else if (take_key(KEY_AC_RETURN)) {
    // The program is frozen until AC+RETURN again; BREAK ends the pause too.
    for (;;) {
      uint8_t key = get_key();
      if (key == KEY_AC_RETURN) break;
      if (key == KEY_BREAK) {
        python_break();
        break;
      }
      if (key == 0) EmuKeyPollBackoff();
    }
  }
  velka_timer_tick();
}

void python_take_stop_key() {
  if (take_key(KEY_BREAK)) return;
  if (!take_key(KEY_AC_RETURN)) return;
  for (;;) {
    uint8_t key = get_key();
    if (key == KEY_AC_RETURN || key == KEY_BREAK) return;
    if (key == 0) EmuKeyPollBackoff();
  }
}

// The end of the sleep under way, if any: the firmware's rests in it end there.
static bool delay_active = false;
static uint32_t delay_due = 0;

void python_delay_ms(uint32_t ms) {
  uint32_t start = EmuMillis();
  // Nested sleeps (a timer's callback that sleeps) keep the outer end too.
  const bool outer_active = delay_active;
  const uint32_t outer_due = delay_due;
  delay_active = true;
  delay_due = start + ms;
  struct Restore {
    bool active;
    uint32_t due;
    ~Restore() {
      delay_active = active;
      delay_due = due;
    }
  } restore{outer_active, outer_due};
  while (EmuMillis() - start < ms) {
    python_poll_hook();
    pykit::handle_pending();
    EmuKeyPollBackoff();
  }
}

// The earliest of the sleep's end and the timers' due times, for the
// firmware's rests in key waits.
static bool python_next_due(uint32_t now, int32_t* ms_left) {
  bool any = false;
  int32_t best = 0;
  auto consider = [&](uint32_t due) {
    int32_t left = static_cast<int32_t>(due - now);
    if (!any || left < best) best = left;
    any = true;
  };
  if (delay_active) consider(delay_due);
  for (const TimerSlot& t : timer_slots)
    if (t.in_use) consider(t.due);
  if (any) *ms_left = best;
  return any;
}

void python_delay_us(uint32_t us) {
  if (us >= 1000) python_delay_ms(us / 1000);
  uint32_t rest = us % 1000;
  uint32_t start = EmuMicros();
  while (EmuMicros() - start < rest) {
  }
}

void python_time_fields(int* year, int* month, int* day, int* hour, int* minute, int* second) {
  for (;;) {
    int s = clock_second();
    *year = clock_year();
    *month = clock_month();
    *day = clock_day();
    *hour = clock_hour();
    *minute = clock_minute();
    *second = clock_second();
    if (*second == s) return;
  }
}

int64_t python_time_seconds() {
  int y, mo, d, h, mi, s;
  python_time_fields(&y, &mo, &d, &h, &mi, &s);
  return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

void python_install_hooks() {
  EmuSetFirmwareDueHook(python_next_due);
  pykit::Hooks h;
  h.stdout_write = python_stdout_write;
  h.poll = python_poll_hook;
  h.delay_ms = python_delay_ms;
  h.delay_us = python_delay_us;
  h.ticks_ms = ticks_ms_hook;
  h.ticks_us = ticks_us_hook;
  h.ticks_cpu = ticks_us_hook;
  h.time_ns = time_ns_hook;
  h.kbd_intr_char = kbd_intr_hook;
  h.fatal_exit = fatal_exit_hook;
  pykit::set_hooks(h);
}

// ---- Timer slots --------------------------------------------------------------------------
void timer_set(int n, uint32_t ms) {
  if (n < 0 || n >= TIMER_SLOTS) return;
  timer_slots[n].interval = ms;
  timer_slots[n].due = EmuMillis() + ms;
  timer_slots[n].in_use = 1;
}

void timer_stop(int n) {
  if (n >= 0 && n < TIMER_SLOTS) timer_slots[n].in_use = 0;
}

void timers_stop_all() {
  for (TimerSlot& t : timer_slots) t.in_use = 0;
}

bool timers_any() {
  for (const TimerSlot& t : timer_slots)
    if (t.in_use) return true;
  return false;
}

int timer_due(uint32_t now) {
  int best = -1;
  int32_t best_late = 0;
  for (int i = 0; i < TIMER_SLOTS; i++) {
    const TimerSlot& t = timer_slots[i];
    if (!t.in_use) continue;
    int32_t late = static_cast<int32_t>(now - t.due);
    if (late < 0) continue;
    if (best < 0 || late > best_late) {
      best = i;
      best_late = late;
    }
  }
  if (best < 0) return -1;
  TimerSlot& t = timer_slots[best];
  // Less than one interval late: keep the rhythm; later: drop the missed periods.
  if (static_cast<int32_t>(now - t.interval - t.due) < 0) {
    t.due += t.interval;
  } else {
    t.due = now + t.interval;
  }
  return best;
}

void velka_timer_tick() {
  if (timer_call_pending || !timers_any() || !pykit::initialised()) return;
  int s = timer_due(EmuMillis());
  if (s < 0) return;
  if (!timer_call_fn) timer_call_fn = pykit::new_native_function("velka_timer_call", velka_timer_call, 1, 1);
  if (pykit::schedule(timer_call_fn, pykit::from_int(s))) timer_call_pending = true;
}

void timer_set_callback(int n, pykit::Value fn) {
  if (n >= 0 && n < TIMER_SLOTS) timer_callbacks[n] = fn;
}

void timers_clear() {
  timers_stop_all();
  for (pykit::Value& v : timer_callbacks) v = 0;
  timer_call_pending = false;
}

void timers_register_roots() {
  // A fresh heap forgets every root: the slots are registered again.
  timer_call_fn = 0;
  for (pykit::Value& v : timer_callbacks) {
    v = 0;
    pykit::add_root(&v);
  }
  pykit::add_root(&timer_call_fn);
  timer_call_pending = false;
}
