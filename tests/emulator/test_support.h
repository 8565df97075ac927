// Shared pieces of the host tests: the one hook table the test binary installs
// (host threads read it without a lock, so it is installed once), a scratch
// folder, and a thread that stands in for the firmware thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct TestHookCounts {
  std::atomic<uint32_t> reset_calls{0};
  std::atomic<uint32_t> power_on_calls{0};
  std::atomic<bool> has_socket{false};
  std::atomic<uint32_t> scan_steps{0};
  std::atomic<uint32_t> flow_ticks{0};
  std::atomic<uint32_t> stop_scans_after{0};  // flow ticks after which scanning is switched off
  std::atomic<bool> scan_settled{false};      // the scan thread's at-rest answer
  std::atomic<bool> hold_scan_steps{false};   // a scan step waits while set (a late scan thread)
  uint32_t link_counters[6] = {0, 0, 0, 0, 0, 0};
};
extern TestHookCounts test_hooks;

// A fresh empty folder under the system's temporary folder.
std::string MakeScratchFolder();
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& text);

// Runs body on a new thread marked as the firmware thread and waits for it.
void RunAsFirmware(const std::function<void()>& body);
