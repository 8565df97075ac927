// A test scanner: records every change of the key matrix as the firmware's
// scanner would see it.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/host.h"

// Records every change of the matrix as a scanner sees it: the recorder is
// the scan step of the host's real scan thread, so each wait for scans the
// worker makes lets it look at least five times.
inline std::mutex record_lock;
inline std::vector<std::string> record_changes;
inline uint8_t record_last[8][9];
inline uint32_t record_steps_down[8][9];  // scan steps that saw each key down

inline void RecordScanStep() {
  std::lock_guard<std::mutex> hold(record_lock);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 9; ++c) {
      uint8_t v = key_matrix[r][c].load();
      if (v) ++record_steps_down[r][c];
      if (v == record_last[r][c]) continue;
      record_last[r][c] = v;
      record_changes.push_back(std::to_string(r) + std::to_string(c) + (v ? "+" : "-"));
    }
  }
}

// Whether the recording scanner says it has settled, as the firmware's does
// after three equal scans with no key repeating; the scan thread may then rest.
inline std::atomic<bool> record_at_rest{false};

inline void StartScanning() {
  static std::once_flag once;
  std::call_once(once, [] {
    HostHooks hooks;
    hooks.key_scan_step = RecordScanStep;
    hooks.scan_at_rest = [] { return record_at_rest.load(); };
    EmuSetHostHooks(hooks);
    EmuStartScanThread();
  });
  {
    std::lock_guard<std::mutex> hold(record_lock);
    record_changes.clear();
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 9; ++c) {
        record_last[r][c] = key_matrix[r][c].load();
        record_steps_down[r][c] = 0;
      }
  }
  EmuSetScanEnabled(true);
}

class MatrixRecorder {
 public:
  MatrixRecorder() { StartScanning(); }
  ~MatrixRecorder() { EmuSetScanEnabled(false); }
  std::vector<std::string> Changes() {
    std::lock_guard<std::mutex> hold(record_lock);
    return record_changes;
  }
  uint32_t StepsDown(int row, int column) {
    std::lock_guard<std::mutex> hold(record_lock);
    return record_steps_down[row][column];
  }
};

