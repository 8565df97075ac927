// Host core benchmark. Prints:
//  - the cost of one counted block (the entry hook on the firmware thread), as
//    ns and as a ratio against the same function without the hook;
//  - the throttle's accuracy at speed 1: machine time (blocks x ns a block)
//    against host time over a few seconds of a busy firmware-like loop.
// Usage: bench_host [seconds]   (default 3)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/host/firmware_like.h"
#include "emulator/host.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void MeasureBlockCost() {
  constexpr int kSteps = 1000;
  constexpr int kRounds = 20000;
  volatile uint32_t sink = 0;
  // Flat out, so no throttle sleeps disturb the timing.
  EmuSetSpeed(false, 0);
  std::thread firmware([&] {
    EmuProbeSpeed();
    uint64_t blocks0 = EmuBlockCount();
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) sink = busy_work(sink, kSteps);
    double counted = SecondsSince(t0);
    uint64_t blocks = EmuBlockCount() - blocks0;
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) sink = plain_busy_work(sink, kSteps);
    double plain = SecondsSince(t0);
    double calls = static_cast<double>(kRounds) * kSteps;
    std::printf("block count: %llu blocks counted in %.3f s\n", static_cast<unsigned long long>(blocks), counted);
    std::printf("counted call: %.2f ns, plain call: %.2f ns, hook cost: %.2f ns a block, ratio %.2f\n",
                counted * 1e9 / calls, plain * 1e9 / calls, (counted - plain) * 1e9 / calls, counted / plain);
  });
  firmware.join();
  (void)sink;
}

void MeasureThrottle(double seconds) {
  EmuSetSpeed(true, 1.0);
  std::thread firmware([&] {
    EmuProbeSpeed();
    volatile uint32_t sink = 0;
    EmuMillis();  // the throttle's baseline
    uint64_t blocks0 = EmuBlockCount();
    auto t0 = std::chrono::steady_clock::now();
    // A busy loop that reaches a throttle point now and then, as firmware
    // polling its clock does.
    while (SecondsSince(t0) < seconds) {
      sink = busy_work(sink, 200);
      EmuMillis();
    }
    double host = SecondsSince(t0);
    double machine = static_cast<double>(EmuBlockCount() - blocks0) * EmuNsPerBlock() / 1e9;
    std::printf("throttle at speed 1: machine %.4f s in host %.4f s, ratio %.4f\n", machine, host, machine / host);
    (void)sink;
  });
  firmware.join();
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  if (seconds <= 0) seconds = 3.0;
  MeasureBlockCost();
  MeasureThrottle(seconds);
  return 0;
}
