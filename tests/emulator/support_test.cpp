// Definitions for test_support.h (a _test file so that the test binary picks it up).
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "emulator/board_layer.h"
#include "emulator/host.h"
#include "tests/emulator/test_support.h"

// This is the single shared instance. The hooks below write it, and the tests set and read it
// across threads, hence the atomics.
TestHookCounts test_hooks;

namespace {

void ResetHandler(int, uint32_t, uint32_t*, uint32_t) { ++test_hooks.reset_calls; }
void PowerOn() { ++test_hooks.power_on_calls; }
bool HasSocket() { return test_hooks.has_socket.load(); }
// While hold_scan_steps is set, the step sleeps in 1 ms steps before counting, so a test can hold
// the scan thread back.
void ScanStep() {
  while (test_hooks.hold_scan_steps.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ++test_hooks.scan_steps;
}
bool ScanSettled() { return test_hooks.scan_settled.load(); }
void FlowTick() {
  // Scanning is switched off on the tick whose count equals stop_scans_after. With the default 0,
  // no count matches until the counter wraps.
  uint32_t n = ++test_hooks.flow_ticks;
  if (n == test_hooks.stop_scans_after.load()) EmuSetScanEnabled(false);
}
void LinkCounters(uint32_t out[6]) {
  for (int i = 0; i < 6; ++i) out[i] = test_hooks.link_counters[i];
}

// Installed before main, as the program installs its table before any thread.
const bool installed = [] {
  // This runs during static initialisation, so every test starts with these hooks and the reset
  // handler installed.
  HostHooks hooks;
  hooks.modem_power_on = PowerOn;
  hooks.modem_has_socket = HasSocket;
  hooks.key_scan_step = ScanStep;
  hooks.flow_control_tick = FlowTick;
  hooks.scan_at_rest = ScanSettled;
  hooks.video_link_counters = LinkCounters;
  EmuSetHostHooks(hooks);
  EmuSetBoardResetHandler(ResetHandler);
  return true;
}();

}  // namespace

std::string MakeScratchFolder() {
  const char* tmp = getenv("TMPDIR");
  // TMPDIR is used only when it is set and non-empty. mkdtemp replaces the XXXXXX and makes the
  // folder; on failure an empty string comes back.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velka-test-XXXXXX";
  char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

std::string ReadWholeFile(const std::string& path) {
  // A file that cannot be opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& text) {
  // An existing file is truncated. Failures are not reported.
  std::ofstream out(path, std::ios::binary);
  out << text;
}

void RunAsFirmware(const std::function<void()>& body) {
  // body is captured by reference, which holds because the thread is joined before the function
  // returns. EmuProbeSpeed runs on the new thread before body.
  std::thread t([&] {
    EmuProbeSpeed();
    body();
  });
  t.join();
}
