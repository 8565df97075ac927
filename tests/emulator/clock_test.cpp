// Machine clock, throttle and pause gate.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "emulator/clock_math.h"
#include "emulator/host.h"
#include "emulator/key_events.h"
#include "tests/emulator/test_support.h"

namespace {

struct SpeedGuard {
  ~SpeedGuard() { EmuSetSpeed(true, 1.0); }
};

TEST(HostThrottleMath, DebtGrowsOnlyByWorkBeyondElapsedTime) {
  struct Case {
    int64_t debt, blocks, elapsed;
    double ns_per_block, speed;
    int64_t want;
  } cases[] = {
      {0, 10000, 400000, 140, 1.0, 1000000},     // 1.4 ms of work in 0.4 ms
      {0, 10000, 400000, 140, 2.0, 300000},      // twice as fast: half the work
      {500, 10000, 2000000, 140, 1.0, 500},      // ran slower than the machine: nothing earned back
      {0, 10000, -50, 140, 1.0, 1400000},        // negative elapsed counts as 0
      {0, -5, 0, 140, 1.0, 0},                   // no blocks, no debt
      {100, 3, 0, 0.5, 1.0, 101},                // work truncated to whole ns
      {0, 5000000000LL, 0, 140, 1.0, 700000000000LL},  // no 32-bit overflow
  };
  for (const Case& c : cases)
    EXPECT_EQ(EmuThrottleDebt(c.debt, c.blocks, c.elapsed, c.ns_per_block, c.speed), c.want)
        << c.blocks << " blocks, " << c.elapsed << " ns";
}

TEST(HostClockMath, MillisAndMicrosWrapIndependently) {
  // 2^32 microseconds is 4294967.296 ms: the micro clock wraps, the milli clock keeps counting.
  EXPECT_EQ(EmuMillisAt(0, 4294968000LL * 1000), 4294968u);
  EXPECT_EQ(EmuMicrosAt(0, 4294968000LL * 1000), 4294968000u - 4294967296u);
  EXPECT_EQ(EmuMicrosAt(4294967, 296000), 0u);
  // A negative offset (a clock moved back) wraps the unsigned clocks.
  EXPECT_EQ(EmuMillisAt(-1000, 500LL * 1000000), static_cast<uint32_t>(-500));
  EXPECT_EQ(EmuMillisAt(10, 1999999), 11u);  // whole milliseconds only
}

TEST(HostClockMath, DelayEndsOnMillisecondBoundary) {
  EXPECT_EQ(EmuDelayNs(0, 12345), 0);
  EXPECT_EQ(EmuDelayNs(1, 300000), 700000);        // 0.3 ms into a millisecond
  EXPECT_EQ(EmuDelayNs(1, 7000000), 1000000);      // on a boundary
  EXPECT_EQ(EmuDelayNs(5000, 0), 5000000000LL);    // beyond 32 bits of ns
  EXPECT_EQ(EmuDelayNs(4294967295u, 0), 4294967295LL * 1000000);
}

TEST(HostClockMath, SleepCreditIsCappedAndMayGoNegative) {
  EXPECT_EQ(EmuNextSleepCredit(1000000, 1300000), 300000);
  EXPECT_EQ(EmuNextSleepCredit(1000000, 90000000), 20000000);
  EXPECT_EQ(EmuNextSleepCredit(1000000, 900000), -100000);
}

TEST(HostClock, SetMillisAndOffsets) {
  EmuSetMillis(1000);
  uint32_t m = EmuMillisNoThrottle();
  EXPECT_GE(m, 1000u);
  EXPECT_LT(m, 1000u + 60000u);  // the time since the call, not since program start
  int64_t before = EmuClockOffsetMs();
  EmuAddClockOffset(static_cast<int64_t>(static_cast<uint64_t>(-250)));  // --clock -250
  EXPECT_EQ(EmuClockOffsetMs(), before - 250);
  EmuSubtractClockOffset(-250);
  EXPECT_EQ(EmuClockOffsetMs(), before);
}

TEST(HostPauseGate, MachineClockDoesNotMoveAcrossPause) {
  int64_t before = EmuClockOffsetMs();
  EmuSetPaused(true);
  EmuSetPaused(true);  // already paused: the start of the pause stays
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EmuSetPaused(false);
  EmuSetPaused(false);  // already running: nothing more is taken off
  // The offset went back by at least the paused time (whole ms), so EmuMillis
  // read after the resume is where it was before the pause.
  int64_t taken = before - EmuClockOffsetMs();
  EXPECT_GE(taken, 120);
  EXPECT_LT(taken, 120 + 60000);
}

TEST(HostPauseGate, FirmwareWaitsAtThrottlePointOnlyOutsideHostCalls) {
  std::atomic<int> stage{0};
  EmuSetPaused(true);
  std::thread firmware([&] {
    EmuProbeSpeed();
    EmuHostCallBegin();
    EmuThrottle();  // inside a host call: passes the gate
    EmuHostCallEnd();
    stage = 1;
    EmuThrottle();  // waits here until resumed
    stage = 2;
  });
  while (stage.load() < 1) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(stage.load(), 1);
  EXPECT_TRUE(EmuPaused());
  EmuSetPaused(false);
  firmware.join();
  EXPECT_EQ(stage.load(), 2);
  EXPECT_FALSE(EmuWaitWhilePaused());
}

TEST(HostBlockCount, CountsOnlyOnFirmwareThread) {
  uint64_t counted = 0;
  RunAsFirmware([&] {
    uint64_t start = EmuBlockCount();
    for (int i = 0; i < 1000; ++i) EmuCountBlock();
    counted = EmuBlockCount() - start;
  });
  EXPECT_EQ(counted, 1000u);
  uint64_t start = EmuBlockCount();
  for (int i = 0; i < 1000; ++i) EmuCountBlock();  // not the firmware thread
  EXPECT_EQ(EmuBlockCount(), start);
}

TEST(HostThrottle, SleepsOffWorkSoMachineTimeNeverRunsAhead) {
  SpeedGuard guard;
  // The slowest machine there is, a hundred times slower: 20 000 blocks are
  // 280 ms of machine time and take well under a millisecond to count, so
  // the work outruns the host even on a loaded one (where counting two
  // million blocks at full speed could take longer than their machine time
  // and need no sleep).
  const double speed = kMinSpeed;
  EmuSetSpeed(true, speed);
  RunAsFirmware([speed] {
    auto t0 = std::chrono::steady_clock::now();
    EmuThrottle();  // baseline
    const int64_t blocks = 20000;
    for (int64_t i = 0; i < blocks; ++i) EmuCountBlock();
    EmuThrottle();
    auto host_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(EmuThrottleSleepCount(), 1u);
    EXPECT_GE(host_ns, static_cast<int64_t>(blocks * EmuNsPerBlock() / speed) - 1000);
  });
}

// A factor below the slowest is taken as the slowest: a single step at 1e-6
// would be 140 ms of sleep, and the machine would seem to stand still.
TEST(HostThrottle, TooSmallAFactorIsTheSlowest) {
  SpeedGuard guard;
  EmuSetSpeed(true, 1e-6);
  EXPECT_EQ(EmuSpeedFactor(), kMinSpeed);
  EmuSetSpeed(true, 0);
  EXPECT_EQ(EmuSpeedFactor(), 1.0);
  EXPECT_EQ(EmuThrottleDebt(0, INT64_MAX / 2, 0, 140, 1e-300), int64_t(1e18));  // stays a number
}

TEST(HostThrottle, HostCallWorkAndFlatOutNeverSleep) {
  SpeedGuard guard;
  EmuSetSpeed(true, 1.0);
  RunAsFirmware([] {
    EmuThrottle();
    EmuHostCallBegin();
    for (int i = 0; i < 1000000; ++i) EmuCountBlock();  // 140 ms, all host work
    EmuHostCallEnd();
    EmuThrottle();
    EXPECT_EQ(EmuThrottleSleepCount(), 0u);
  });
  EmuSetSpeed(false, 0);
  EXPECT_EQ(EmuSpeedFactor(), 1.0);  // flat out keeps the factor 1
  RunAsFirmware([] {
    EmuThrottle();
    for (int i = 0; i < 1000000; ++i) EmuCountBlock();
    EmuThrottle();
    EXPECT_EQ(EmuThrottleSleepCount(), 0u);
  });
}

// The binary's one scan thread, started by whichever test needs it first.
void StartScanThreadOnce() {
  static std::once_flag started;
  std::call_once(started, EmuStartScanThread);
}

// Waits up to 5 s for the scan thread to run more steps than `steps`.
bool ScanStepsPass(uint32_t steps) {
  for (int i = 0; i < 5000 && test_hooks.scan_steps.load() <= steps; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return test_hooks.scan_steps.load() > steps;
}

TEST(HostScanThread, ThirtyTwoStepsARoundAndOneFullScanEveryTwoRounds) {
  uint32_t scans_before = EmuScanCount();
  uint32_t ticks_before = test_hooks.flow_ticks.load();
  test_hooks.stop_scans_after = ticks_before + 6;  // the sixth tick switches scanning off
  StartScanThreadOnce();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(test_hooks.flow_ticks.load(), ticks_before);  // not enabled yet: nothing runs
  EXPECT_EQ(EmuScanCount(), scans_before);
  EmuSetScanEnabled(true);
  for (int i = 0; i < 5000 && test_hooks.flow_ticks.load() < ticks_before + 6; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(EmuScanEnabled());
  EXPECT_EQ(test_hooks.flow_ticks.load(), ticks_before + 6);
  EXPECT_EQ(test_hooks.scan_steps.load(), 6u * 32u);
  EXPECT_EQ(EmuScanCount(), scans_before + 3);
}

// Settled after a full scan, the thread stops stepping; the scans it skips
// count as time passes, up to the change that wakes it and no further: the
// scans after a wake count only as they run, or a waiter could take rounds
// nobody ran for scans that saw its key.
TEST(HostScanThread, RestsWhileSettledCountingTheScansItSkips) {
  StartScanThreadOnce();
  test_hooks.scan_settled = true;
  EmuSetScanEnabled(true);
  ASSERT_TRUE(ScanStepsPass(test_hooks.scan_steps.load()));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const uint32_t steps = test_hooks.scan_steps.load();
  EXPECT_EQ(steps % 64, 0u);  // it rests after whole scans only
  const int64_t t0 = EmuNowNs();
  const uint32_t scans = EmuScanCount();
  const int64_t t1 = EmuNowNs();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int64_t t2 = EmuNowNs();
  const uint32_t later = EmuScanCount();
  const int64_t t3 = EmuNowNs();
  EXPECT_EQ(test_hooks.scan_steps.load(), steps);
  EXPECT_GE(later - scans, static_cast<uint32_t>((t2 - t1) / 2000000 - 1));
  EXPECT_LE(later - scans, static_cast<uint32_t>((t3 - t0) / 2000000 + 1));

  // A key goes down while the thread is slow to scan.
  test_hooks.hold_scan_steps = true;
  EmuSetMatrixKey(0, 0, true);
  const uint32_t at_wake = EmuScanCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(EmuScanCount(), at_wake);
  test_hooks.hold_scan_steps = false;
  EXPECT_TRUE(ScanStepsPass(steps + 63));  // one whole scan, then it rests again
  EXPECT_GT(EmuScanCount(), at_wake);

  test_hooks.scan_settled = false;
  EmuSetMatrixKey(0, 0, false);
  EmuSetScanEnabled(false);
}

TEST(HostRestGate, AWakeAfterArmingIsNeverSleptThroughAndAPauseEndsEveryRest) {
  RestGate& gate = *new RestGate;  // never destroyed, as the program's gates
  gate.Arm();
  gate.Wake();  // work arrived between the check and the rest
  EXPECT_FALSE(gate.RestUntil(INT64_MAX));
  gate.Arm();
  EXPECT_TRUE(gate.RestUntil(EmuNowNs() + 5000000));  // nobody woke it
  gate.Arm();
  std::thread pauser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EmuSetPaused(true);
  });
  EXPECT_FALSE(gate.RestUntil(INT64_MAX));
  pauser.join();
  EmuSetPaused(false);
}

TEST(HostNsPerBlock, DefaultsTo140) {
  // The test runner leaves VELKA_NS_PER_BLOCK unset.
  if (getenv("VELKA_NS_PER_BLOCK")) GTEST_SKIP();
  EXPECT_EQ(EmuNsPerBlock(), 140.0);
}

}  // namespace
