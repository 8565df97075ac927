// The clock and throttle arithmetic as plain functions, and a few read-outs of
// the clock state (used by the host itself, its tests and benchmarks).
#pragma once
#include <cstdint>

// Sleep debt after one throttle point: grows by the machine time the blocks stand
// for beyond the host time that passed; a slow stretch earns nothing back.
int64_t EmuThrottleDebt(int64_t debt, int64_t blocks, int64_t elapsed_ns, double ns_per_block, double speed);
// The machine clocks for a clock offset and a time since program start (both wrap
// modulo 2^32).
uint32_t EmuMillisAt(int64_t offset_ms, int64_t since_epoch_ns);
uint32_t EmuMicrosAt(int64_t offset_ms, int64_t since_epoch_ns);
// How long EmuDelay(ms) sleeps when called at since_epoch_ns: to a millisecond
// boundary of the machine clock, ms boundaries on.
int64_t EmuDelayNs(uint32_t ms, int64_t since_epoch_ns);
// Oversleep credit after asking for asked_ns and sleeping slept_ns.
int64_t EmuNextSleepCredit(int64_t asked_ns, int64_t slept_ns);

int64_t EmuClockOffsetMs();
uint64_t EmuThrottleSleepCount();  // sleeps the calling thread's throttle has taken
