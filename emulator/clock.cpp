// Machine clock, speed governor, pause gate and the periodic host threads.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "emulator/clock_math.h"
#include "emulator/host.h"
#include "emulator/key_events.h"

namespace {

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Taken by a static initialiser so that the machine clocks count from program
// start; the function-local static makes it safe to use from other initialisers.
int64_t& EpochRef() {
  static int64_t epoch = SteadyNs();
  return epoch;
}
const int64_t clock_epoch_at_start = EpochRef();

// The machine clock, the speed governor, the pause gate and the scan thread's
// counts, shared by the host threads.
struct ClockState {
  std::atomic<int64_t> clock_offset_ms{0};

  // Firmware thread identity and its block counter. The counter is written
  // only by the firmware thread, so it needs neither a lock nor an atomic.
  std::atomic<pthread_t> firmware_thread_id{0};
  uint64_t block_count = 0;

  std::atomic<bool> throttled{true};
  std::atomic<double> speed_factor{1.0};

  std::mutex pause_lock;
  std::condition_variable pause_cond;
  std::atomic<bool> pause_flag{false};
  int64_t pause_started = 0;

  std::atomic<bool> display_drives_frames{false};
  std::atomic<bool> scan_enabled{false};
  std::atomic<uint32_t> scan_count{0};
  std::atomic<uint32_t> scan_rounds{0};

  // The scan thread's rest (see below), under scan_rest_lock.
  std::mutex scan_rest_lock;
  int64_t scan_rest_from = 0;  // 0 while the thread runs its rounds
  int64_t scan_rest_to = 0;    // when a wake ended the rest; 0 until then

  std::atomic<FirmwareDueHook> firmware_due_hook{nullptr};

  // The firmware's key polls (EmuKeyPollBackoff, firmware thread only).
  int64_t poll_previous = 0;
  uint32_t poll_run = 0;
  bool poll_resting = false;
};
ClockState clock_state;

struct ThrottleState {
  bool is_firmware = false;
  uint32_t depth = 0;
  bool started = false;
  int64_t last_time = 0;
  uint64_t last_blocks = 0;
  uint64_t host_blocks = 0;
  int64_t host_ns = 0;
  int64_t debt = 0;
  uint64_t sleeps = 0;
  uint64_t call_blocks = 0;
  int64_t call_time = 0;
};
thread_local ThrottleState throttle_state;
thread_local int64_t sleep_credit = 0;

void TakeBaseline(ThrottleState& t, int64_t now) {
  t.last_time = now;
  t.last_blocks = clock_state.block_count;
  t.host_blocks = 0;
  t.host_ns = 0;
}

void SleepUntil(int64_t deadline) {
  int64_t now = SteadyNs();
  if (deadline > now) std::this_thread::sleep_for(std::chrono::nanoseconds(deadline - now));
}

// Every rest gate, so that a pause can end every rest.
struct GateList {
  std::mutex lock;
  std::vector<RestGate*> gates;
};
GateList& Gates() {
  static GateList& list = *new GateList;  // never destroyed, like the gates
  return list;
}

void WakeEveryGate() {
  GateList& list = Gates();
  std::lock_guard<std::mutex> guard(list.lock);
  for (RestGate* gate : list.gates) gate->Wake();
}

// The scan thread's rest. While it rests, the rounds it would have run are
// counted from rest_from (the time the first skipped round was due) up to the
// wake that ends the rest, so EmuScanCount reads as if every round had run; the
// scans after a wake are counted only as the thread runs them, so a waiter for
// scans that see a key it just set is never satisfied by rounds nobody ran.
RestGate& scan_gate = *new RestGate;

// The end of the rest's counted time (under scan_rest_lock).
int64_t RestCountEnd() { return clock_state.scan_rest_to != 0 ? clock_state.scan_rest_to : SteadyNs(); }

constexpr int64_t kScanPeriod = 1000000;

// Rounds skipped from rest_from up to now, in whole scans (two rounds each).
int64_t SkippedScans(int64_t rest_from, int64_t now) {
  if (rest_from == 0 || now < rest_from) return 0;
  return ((now - rest_from) / kScanPeriod + 1) / 2;
}

// The firmware's rest in an empty key wait.
RestGate& firmware_gate = *new RestGate;
// Longest rest while nothing is due: the bound on how late a firmware loop that
// also watches the clock (the menu's modem watch, the screen saver) sees its time.
constexpr int64_t kFirmwareRestNs = 10000000;

}  // namespace

// ---- Rest gates ----------------------------------------------------------------------

RestGate::RestGate() {
  GateList& list = Gates();
  std::lock_guard<std::mutex> guard(list.lock);
  list.gates.push_back(this);
}

void RestGate::Wake() {
  if (woken_.exchange(true)) return;  // already woken: nobody is left to notify
  std::lock_guard<std::mutex> guard(lock_);
  cond_.notify_all();
}

void RestGate::Arm() { woken_.store(false); }

bool RestGate::RestUntil(int64_t deadline_ns) {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    if (woken_.load()) return false;
    int64_t now = SteadyNs();
    if (now >= deadline_ns) return true;
    // Waits of more than a minute are cut up, so no deadline overflows the clock.
    cond_.wait_for(guard, std::chrono::nanoseconds(std::min<int64_t>(deadline_ns - now, 60000000000)));
  }
}

// ---- Pure arithmetic (clock_math.h) ---------------------------------------------

int64_t EmuThrottleDebt(int64_t debt, int64_t blocks, int64_t elapsed_ns, double ns_per_block,
                        double speed) {
  if (blocks < 0) blocks = 0;
  if (elapsed_ns < 0) elapsed_ns = 0;
  double work = static_cast<double>(blocks) * ns_per_block / speed;
  if (!(work < 1e18)) work = 1e18;  // a debt of 30 years is as good as any larger one, and stays a number
  if (work > static_cast<double>(elapsed_ns)) debt += static_cast<int64_t>(work) - elapsed_ns;
  return debt;
}

uint32_t EmuMillisAt(int64_t offset_ms, int64_t since_epoch_ns) {
  return static_cast<uint32_t>(static_cast<uint64_t>(offset_ms) +
                               static_cast<uint64_t>(since_epoch_ns / 1000000));
}

uint32_t EmuMicrosAt(int64_t offset_ms, int64_t since_epoch_ns) {
  return static_cast<uint32_t>(static_cast<uint64_t>(offset_ms) * 1000u +
                               static_cast<uint64_t>(since_epoch_ns / 1000));
}

int64_t EmuDelayNs(uint32_t ms, int64_t since_epoch_ns) {
  if (ms == 0) return 0;
  return static_cast<int64_t>(ms) * 1000000 - since_epoch_ns % 1000000;
}

int64_t EmuNextSleepCredit(int64_t asked_ns, int64_t slept_ns) {
  return std::min<int64_t>(slept_ns - asked_ns, 20000000);
}

// ---- Clocks ------------------------------------------------------------------------

int64_t EmuNowNs() { return SteadyNs(); }
int64_t EmuClockEpochNs() { return EpochRef(); }

uint32_t EmuMillisNoThrottle() {
  return EmuMillisAt(clock_state.clock_offset_ms.load(std::memory_order_relaxed), SteadyNs() - EpochRef());
}

uint32_t EmuMillis() {
  EmuThrottle();
  return EmuMillisNoThrottle();
}

uint32_t EmuMicros() {
  EmuThrottle();
  return EmuMicrosAt(clock_state.clock_offset_ms.load(std::memory_order_relaxed), SteadyNs() - EpochRef());
}

void EmuDelay(uint32_t ms) { EmuSleepNs(EmuDelayNs(ms, SteadyNs() - EpochRef())); }

void EmuAddClockOffset(int64_t ms) { clock_state.clock_offset_ms.fetch_add(ms); }
void EmuSubtractClockOffset(int64_t ms) { clock_state.clock_offset_ms.fetch_sub(ms); }
int64_t EmuClockOffsetMs() { return clock_state.clock_offset_ms.load(); }

void EmuSetMillis(uint32_t value) {
  clock_state.clock_offset_ms.store(static_cast<int64_t>(value) - (SteadyNs() - EpochRef()) / 1000000);
}

// ---- Block counting and the throttle ----------------------------------------------

// Runs at the entry of every firmware function: one compare and one add.
__attribute__((no_instrument_function)) void EmuCountBlock() {
  if (pthread_equal(pthread_self(), clock_state.firmware_thread_id.load(std::memory_order_relaxed))) ++clock_state.block_count;
}

extern "C" {
// Entry and exit hooks of -finstrument-functions in the firmware-built libraries.
__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void*, void*) {
  EmuCountBlock();
}
__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void*, void*) {}
}

uint64_t EmuBlockCount() { return clock_state.block_count; }

double EmuNsPerBlock() {
  static const double value = [] {
    const char* text = std::getenv("VELKA_NS_PER_BLOCK");
    if (text && *text) {
      char* end = nullptr;
      double v = std::strtod(text, &end);
      if (end != text && *end == '\0' && std::isfinite(v) && v > 0) return v;
    }
    return 140.0;
  }();
  return value;
}

void EmuProbeSpeed() {
  throttle_state.is_firmware = true;
  clock_state.firmware_thread_id.store(pthread_self(), std::memory_order_relaxed);
  // The probe workload is empty: nothing runs between the two readings.
  uint64_t before = clock_state.block_count;
  uint64_t probe_blocks = clock_state.block_count - before;
  if (std::getenv("VELKA_SHOW_BLOCKS"))
    std::fprintf(stderr, "velka: probe %llu blocks; %.1f ns a block\n",
                 static_cast<unsigned long long>(probe_blocks), EmuNsPerBlock());
}

void EmuSetSpeed(bool thr, double factor) {
  clock_state.throttled.store(thr);
  clock_state.speed_factor.store(factor > 0 ? (factor < kMinSpeed ? kMinSpeed : factor) : 1.0);
}
bool EmuThrottled() { return clock_state.throttled.load(std::memory_order_relaxed); }
double EmuSpeedFactor() { return clock_state.speed_factor.load(std::memory_order_relaxed); }

// Linux needs nothing here: its timers are already fine-grained and it has no
// per-process execution-speed throttling to opt out of.
void EmuSetTimerResolution() {}

void EmuThrottle() {
  ThrottleState& t = throttle_state;
  if (!t.is_firmware) return;
  if (t.depth == 0) EmuWaitWhilePaused();
  if (!clock_state.throttled.load(std::memory_order_relaxed)) return;
  int64_t now = SteadyNs();
  if (!t.started) {
    t.started = true;
    TakeBaseline(t, now);
    return;
  }
  // Blocks inside host calls can exceed the blocks since the baseline when a host
  // call was open across it; such a call earns nothing rather than wrapping.
  int64_t blocks = static_cast<int64_t>(clock_state.block_count - t.last_blocks) - static_cast<int64_t>(t.host_blocks);
  int64_t elapsed = now - t.last_time - t.host_ns;
  t.debt = EmuThrottleDebt(t.debt, blocks, elapsed, EmuNsPerBlock(), clock_state.speed_factor.load(std::memory_order_relaxed));
  if (t.debt > 999999) {
    EmuSleepNs(t.debt);
    t.debt = 0;
    ++t.sleeps;
    now = SteadyNs();
  }
  TakeBaseline(t, now);
}

void EmuHostCallBegin() {
  ThrottleState& t = throttle_state;
  if (!t.is_firmware) return;
  if (t.depth++ == 0) {
    t.call_blocks = clock_state.block_count;
    t.call_time = SteadyNs();
  }
}

void EmuHostCallEnd() {
  ThrottleState& t = throttle_state;
  if (!t.is_firmware || t.depth == 0) return;
  if (--t.depth == 0) {
    t.host_blocks += clock_state.block_count - t.call_blocks;
    t.host_ns += SteadyNs() - t.call_time;
  }
}

void EmuSleepNs(int64_t ns) {
  if (ns <= 0) return;
  HostCallScope scope;
  if (sleep_credit >= ns) {
    sleep_credit -= ns;
    return;
  }
  int64_t asked = ns - sleep_credit;
  int64_t start = SteadyNs();
  std::this_thread::sleep_for(std::chrono::nanoseconds(asked));
  sleep_credit = EmuNextSleepCredit(asked, SteadyNs() - start);
}

uint64_t EmuThrottleSleepCount() { return throttle_state.sleeps; }

namespace {

// One rest of the firmware in an empty key wait: until input arrives, the
// firmware's next due time comes (its timers, a sleep's end) or the longest
// rest has passed. Counted as host time, like a sleep. True when it rested to
// its end without input arriving.
bool FirmwareRest() {
  HostCallScope scope;
  firmware_gate.Arm();
  if (!EmuPortsQuiet()) {
    // Bytes wait on a port (a paced modem line fills in over time): idle in
    // short sleeps as an empty key wait always has.
    EmuSleepNs(2000000);
    return false;
  }
  int64_t now = SteadyNs();
  int64_t deadline = now + kFirmwareRestNs;
  int64_t since_epoch = now - EpochRef();
  int32_t ms_left = 0;
  FirmwareDueHook hook = clock_state.firmware_due_hook.load();
  if (hook && hook(EmuMillisAt(clock_state.clock_offset_ms.load(), since_epoch), &ms_left)) {
    if (ms_left <= 0) {
      // Due already but not yet served (a timer's call still pending): short
      // sleeps, as an empty key wait always had.
      EmuSleepNs(2000000);
      return false;
    }
    // The due millisecond begins on a boundary of the machine clock.
    deadline = std::min(deadline, now + static_cast<int64_t>(ms_left) * 1000000 - since_epoch % 1000000);
  }
  return firmware_gate.RestUntil(deadline);
}

}  // namespace

void EmuWakeFirmware() { firmware_gate.Wake(); }
void EmuSetFirmwareDueHook(FirmwareDueHook hook) { clock_state.firmware_due_hook.store(hook); }

// A loop that polls for keys 200 times in a row less than 200 microseconds
// apart gives up the host: it rests until input arrives or something is due.
// As long as its rests end with nothing having arrived, the next empty poll
// rests again at once; a poll after a longer gap (a program busy between its
// polls) starts the count afresh.
void EmuKeyPollBackoff() {
  ClockState& c = clock_state;
  int64_t now = SteadyNs();
  if (now - c.poll_previous > 199999) {
    c.poll_run = 0;
    c.poll_resting = false;
    c.poll_previous = now;
    return;
  }
  c.poll_previous = now;
  if (!c.poll_resting && ++c.poll_run <= 199) return;
  c.poll_run = 0;
  c.poll_resting = FirmwareRest();
  c.poll_previous = SteadyNs();
}

// ---- Pause gate -------------------------------------------------------------------

void EmuSetPaused(bool on) {
  {
    std::lock_guard<std::mutex> lock(clock_state.pause_lock);
    if (clock_state.pause_flag.load() == on) return;
    int64_t now = SteadyNs();
    if (on) {
      clock_state.pause_started = now;
      clock_state.pause_flag.exchange(true);
    } else {
      clock_state.clock_offset_ms.fetch_sub((now - clock_state.pause_started) / 1000000);
      clock_state.pause_flag.exchange(false);
    }
  }
  if (on) {
    // Resting threads stop at the pause gate instead, so that nothing counts
    // the paused time as rounds they skipped.
    WakeEveryGate();
  } else {
    clock_state.pause_cond.notify_all();
  }
}

bool EmuPaused() { return clock_state.pause_flag.load(); }

bool EmuWaitWhilePaused() {
  if (!clock_state.pause_flag.load(std::memory_order_acquire)) return false;
  std::unique_lock<std::mutex> lock(clock_state.pause_lock);
  clock_state.pause_cond.wait(lock, [] { return !clock_state.pause_flag.load(); });
  return true;
}

// ---- Frames and scans ---------------------------------------------------------------

void EmuSetDisplayDrivesFrames(bool on) { clock_state.display_drives_frames.store(on); }
bool EmuDisplayDrivesFrames() { return clock_state.display_drives_frames.load(); }

uint32_t EmuScanCount() {
  std::lock_guard<std::mutex> guard(clock_state.scan_rest_lock);
  return clock_state.scan_count.load() + static_cast<uint32_t>(SkippedScans(clock_state.scan_rest_from, RestCountEnd()));
}
uint32_t EmuScanRounds() { return clock_state.scan_rounds.load(); }
void EmuCountScanRounds(uint32_t rounds) { clock_state.scan_rounds.fetch_add(rounds); }
bool EmuScanEnabled() { return clock_state.scan_enabled.load(); }
void EmuSetScanEnabled(bool on) {
  clock_state.scan_enabled.store(on);
  EmuWakeScan();
}
void EmuWakeScan() {
  {
    std::lock_guard<std::mutex> guard(clock_state.scan_rest_lock);
    if (clock_state.scan_rest_from != 0 && clock_state.scan_rest_to == 0) clock_state.scan_rest_to = SteadyNs();
  }
  scan_gate.Wake();
}

void EmuFrameTickThread() {
  EmuNameThread("video");
  constexpr int64_t kPeriod = 16667000;
  int64_t deadline = SteadyNs();
  for (;;) {
    if (EmuWaitWhilePaused()) deadline = SteadyNs();
    deadline += kPeriod;
    SleepUntil(deadline);
    if (EmuDisplayDrivesFrames()) continue;
    if (auto frame = EmuGetHostHooks().video_frame) frame();
  }
}

namespace {

// After a full scan that left the keyboard, the joystick and the modem's flow
// control settled, more rounds with the same inputs would change nothing but
// the counters: the thread rests until something changes. The skipped rounds
// are accounted when it wakes, in whole scans, so the round counter keeps its
// parity with the scan index, and the next round is due at once.
void ScanRest(int64_t& deadline, uint32_t& round) {
  const int64_t rest_from = deadline + kScanPeriod;
  {
    std::lock_guard<std::mutex> guard(clock_state.scan_rest_lock);
    clock_state.scan_rest_from = rest_from;
  }
  scan_gate.RestUntil(INT64_MAX);
  std::lock_guard<std::mutex> guard(clock_state.scan_rest_lock);
  int64_t scans = SkippedScans(clock_state.scan_rest_from, RestCountEnd());
  clock_state.scan_rest_from = 0;
  clock_state.scan_rest_to = 0;
  clock_state.scan_count.fetch_add(static_cast<uint32_t>(scans));
  round += static_cast<uint32_t>(2 * scans);
  deadline = rest_from + (2 * scans - 1) * kScanPeriod;
}

}  // namespace

void EmuScanThread() {
  EmuNameThread("scan");
  uint32_t round = 0;
  int64_t deadline = SteadyNs();
  for (;;) {
    if (EmuWaitWhilePaused()) deadline = SteadyNs();
    deadline += kScanPeriod;
    SleepUntil(deadline);
    // Woken a round or more late (a loaded host): the missed rounds are
    // counted but not run back to back. A burst would hand the scanner many
    // samples of one instant, which its debounce and key repeat would take
    // for time a key was seen down; the repeat reads the counted rounds.
    int64_t missed = std::max<int64_t>(0, (SteadyNs() - deadline) / kScanPeriod);
    deadline += missed * kScanPeriod;
    if (!clock_state.scan_enabled.load()) {
      // Nothing runs and nothing counts until the firmware switches scanning on.
      scan_gate.Arm();
      if (!clock_state.scan_enabled.load() && !EmuPaused()) scan_gate.RestUntil(INT64_MAX);
      deadline = SteadyNs() - kScanPeriod;
      continue;
    }
    EmuCountScanRounds(static_cast<uint32_t>(1 + missed));
    const HostHooks& hooks = EmuGetHostHooks();
    // A full scan starts: changes from here on keep the thread from resting after it.
    if (round % 2 == 0) scan_gate.Arm();
    if (hooks.key_scan_step)
      for (int i = 0; i < 32; ++i) hooks.key_scan_step();
    if (++round % 2 == 0) {
      clock_state.scan_count.fetch_add(1);
      EmuKeyTapsScanned();
    }
    if (hooks.flow_control_tick) hooks.flow_control_tick();
    if (round % 2 == 0 && hooks.scan_at_rest && hooks.scan_at_rest() && !EmuKeyTapsPending() &&
        !EmuPaused()) {
      ScanRest(deadline, round);
    }
  }
}

void EmuStartScanThread() { std::thread(EmuScanThread).detach(); }
