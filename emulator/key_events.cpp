// The key-event worker, the matrix and joystick helpers, the layout search and
// the held host keys. No SDL here: the script runner uses these without a window.
#include "emulator/key_events.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "emulator/host.h"

std::vector<HeldKey> held_keys;

namespace {

// The queue lives for the whole process and is never torn down: the detached
// worker may still be waiting on it while the process exits.
struct KeyEventQueue {
  std::mutex lock;
  std::condition_variable cond;
  std::condition_variable done_cond;
  std::deque<uint64_t> events;
  bool started = false;
  uint64_t posted = 0;   // under lock
  uint64_t applied = 0;  // under lock
};
KeyEventQueue& key_events = *new KeyEventQueue;

bool IsModifierCell(uint8_t row, uint8_t column) {
  uint8_t g = key_layout_plain[row][column];
  return g == KEY_CODE_AC || g == KEY_CODE_SHIFT || g == KEY_CODE_CTRL;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void ApplyKeyEvent(const KeyEvent& ev) {
  switch (ev.kind) {
    case KEY_EVENT_PRESS: EmuSetMatrixKey(ev.row, ev.column, true); break;
    case KEY_EVENT_RELEASE: EmuSetMatrixKey(ev.row, ev.column, false); break;
    case KEY_EVENT_WAIT: EmuWaitKeyScans(); break;
    case KEY_EVENT_TAP: EmuTapMatrixKey(ev.row, ev.column); break;
    default: break;  // unknown kinds are ignored
  }
}

}  // namespace

uint64_t EmuPackKeyEvent(const KeyEvent& ev) {
  return static_cast<uint64_t>(static_cast<uint32_t>(ev.kind)) | static_cast<uint64_t>(ev.row) << 32 |
         static_cast<uint64_t>(ev.column) << 40;
}

KeyEvent EmuUnpackKeyEvent(uint64_t packed) {
  KeyEvent ev;
  ev.kind = static_cast<int32_t>(static_cast<uint32_t>(packed));
  ev.row = static_cast<uint8_t>(packed >> 32);
  ev.column = static_cast<uint8_t>(packed >> 40);
  return ev;
}

void EmuSetMatrixKey(int row, int column, bool down) {
  if (row < 0 || row >= 8 || column < 0 || column >= 9) return;
  key_matrix[row][column].exchange(down ? 1 : 0);
  EmuWakeScan();
}

void EmuSetJoystickLine(int line, bool pressed) {
  if (line < 0 || line >= 5) return;
  joystick_lines[line].exchange(pressed ? 1 : 0);
  EmuWakeScan();
}

void EmuReleaseJoystickLines() {
  for (int line = 0; line < 5; ++line) EmuSetJoystickLine(line, false);
}

void EmuWaitKeyScans() {
  uint32_t noted = EmuScanCount();
  SleepMs(10);
  for (int i = 0; i < 1000; ++i) {
    if (!EmuScanEnabled() || EmuScanCount() - noted > 4) return;
    SleepMs(1);
  }
}

void EmuSetMatrixKeyAndWait(int row, int column, bool down) {
  EmuSetMatrixKey(row, column, down);
  EmuWaitKeyScans();
}

namespace {
// Scans each tapped key still has to stay down (0: none pending), and how
// many are pending, so that the scan thread looks at the table only then.
std::atomic<uint8_t> tap_scans_left[8][9];
std::atomic<int> taps_pending{0};

// Whoever takes a tap's last count (the scan thread, or the tapper giving up)
// lets the key up, once.
bool TakeTap(int row, int column) {
  uint8_t left = tap_scans_left[row][column].load();
  while (left != 0) {
    if (tap_scans_left[row][column].compare_exchange_weak(left, static_cast<uint8_t>(left - 1))) {
      if (left != 1) return false;
      EmuSetMatrixKey(row, column, false);
      taps_pending.fetch_sub(1);
      return true;
    }
  }
  return false;
}
}  // namespace

bool EmuKeyTapsPending() { return taps_pending.load() != 0; }

void EmuKeyTapsScanned() {
  if (taps_pending.load() == 0) return;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 9; ++c)
      if (tap_scans_left[r][c].load() != 0) TakeTap(r, c);
}

void EmuTapMatrixKey(int row, int column) {
  if (row < 0 || row >= 8 || column < 0 || column >= 9) return;
  if (!EmuScanEnabled()) {
    EmuSetMatrixKey(row, column, true);
    EmuSetMatrixKey(row, column, false);
    return;
  }
  EmuSetMatrixKey(row, column, true);
  if (tap_scans_left[row][column].load() == 0) {
    taps_pending.fetch_add(1);
    tap_scans_left[row][column].store(kTapScans);
  }
  // A scan thread that went to rest before the tap was counted wakes for it.
  EmuWakeScan();
  // Up to about a second for the scans (as EmuWaitKeyScans waits); scanning
  // switched off meanwhile lets the key up at once.
  for (int i = 0; i < 1000 && tap_scans_left[row][column].load() != 0; ++i) {
    if (!EmuScanEnabled()) break;
    SleepMs(1);
  }
  while (tap_scans_left[row][column].load() != 0) TakeTap(row, column);
  EmuWaitKeyScans();
}

bool EmuFindKeyInLayout(const uint8_t table[8][9], uint8_t c, int32_t modifier, KeyRef& out) {
  for (uint8_t r = 0; r < 8; ++r) {
    for (uint8_t col = 0; col < 9; ++col) {
      if (table[r][col] != c || IsModifierCell(r, col)) continue;
      out.modifier = modifier;
      out.row = r;
      out.column = col;
      return true;
    }
  }
  return false;
}

bool EmuFindKeyForChar(uint8_t c, KeyRef& out) {
  if (c == 0) return false;
  return EmuFindKeyInLayout(key_layout_plain, c, KEY_REF_NONE, out) ||
         EmuFindKeyInLayout(key_layout_shift, c, KEY_REF_SHIFT, out) ||
         EmuFindKeyInLayout(key_layout_ac, c, KEY_REF_AC, out) ||
         EmuFindKeyInLayout(key_layout_ctrl, c, KEY_REF_CTRL, out);
}

void EmuFindModifierKey(int32_t kind, uint8_t& row, uint8_t& column) {
  uint8_t code = kind == KEY_REF_SHIFT ? KEY_CODE_SHIFT : kind == KEY_REF_CTRL ? KEY_CODE_CTRL : KEY_CODE_AC;
  for (uint8_t r = 0; r < 8; ++r) {
    for (uint8_t c = 0; c < 9; ++c) {
      if (key_layout_plain[r][c] == code) {
        row = r;
        column = c;
        return;
      }
    }
  }
}

void EmuKeyEventThread() {
  EmuNameThread("keys");
  std::unique_lock<std::mutex> lock(key_events.lock);
  for (;;) {
    key_events.cond.wait(lock, [] { return !key_events.events.empty(); });
    KeyEvent ev = EmuUnpackKeyEvent(key_events.events.front());
    key_events.events.pop_front();
    lock.unlock();
    ApplyKeyEvent(ev);
    lock.lock();
    ++key_events.applied;
    key_events.done_cond.notify_all();
  }
}

void EmuPostKeyEvent(const KeyEvent& ev) {
  std::lock_guard<std::mutex> hold(key_events.lock);
  if (!key_events.started) {
    key_events.started = true;
    std::thread(EmuKeyEventThread).detach();
  }
  key_events.events.push_back(EmuPackKeyEvent(ev));
  ++key_events.posted;
  key_events.cond.notify_one();
}

void EmuWaitKeyEventsDone() {
  std::unique_lock<std::mutex> lock(key_events.lock);
  uint64_t target = key_events.posted;
  key_events.done_cond.wait(lock, [target] { return key_events.applied >= target; });
}

void EmuPostKeyDown(uint8_t row, uint8_t column) { EmuPostKeyEvent(KeyEvent{KEY_EVENT_PRESS, row, column}); }

void EmuPostKeyUp(uint8_t row, uint8_t column) { EmuPostKeyEvent(KeyEvent{KEY_EVENT_RELEASE, row, column}); }

void EmuPostKeySync() { EmuPostKeyEvent(KeyEvent{KEY_EVENT_WAIT, 0, 0}); }

void EmuQueueKeyTap(const KeyRef& key) {
  uint8_t mod_row = 0, mod_column = 0;
  if (key.modifier != KEY_REF_NONE) {
    EmuFindModifierKey(key.modifier, mod_row, mod_column);
    EmuPostKeyDown(mod_row, mod_column);
    EmuPostKeySync();
  }
  EmuPostKeyEvent(KeyEvent{KEY_EVENT_TAP, key.row, key.column});
  if (key.modifier != KEY_REF_NONE) {
    EmuPostKeyUp(mod_row, mod_column);
    EmuPostKeySync();
  }
}

void EmuTapKey(const KeyRef& key) {
  uint8_t mod_row = 0, mod_column = 0;
  if (key.modifier != KEY_REF_NONE) {
    EmuFindModifierKey(key.modifier, mod_row, mod_column);
    EmuSetMatrixKeyAndWait(mod_row, mod_column, true);
  }
  EmuTapMatrixKey(key.row, key.column);
  if (key.modifier != KEY_REF_NONE) EmuSetMatrixKeyAndWait(mod_row, mod_column, false);
}

void EmuHoldKey(int32_t scancode, uint8_t row, uint8_t column, int32_t modifier_kind) {
  HeldKey held{scancode, row, column, 0, 0, 0};
  if (modifier_kind != KEY_REF_NONE) {
    EmuFindModifierKey(modifier_kind, held.modifier_row, held.modifier_column);
    held.has_modifier = 1;
    EmuPostKeyDown(held.modifier_row, held.modifier_column);
    EmuPostKeySync();
  }
  EmuPostKeyDown(row, column);
  // A modifier held on its own (the host's CTRL or ALT) must be seen down
  // before a key pressed with it goes down: the scanner handles the changes of
  // one scan row by row, so a letter on a row above the modifier's would still
  // take the plain layer (CTRL and A pressed at the same instant typing "a").
  if (IsModifierCell(row, column)) EmuPostKeySync();
  held_keys.push_back(held);
}

void EmuReleaseHeldKey(int32_t scancode) {
  for (auto it = held_keys.begin(); it != held_keys.end(); ++it) {
    if (it->scancode != scancode) continue;
    EmuPostKeySync();
    EmuPostKeyUp(it->row, it->column);
    if (it->has_modifier) {
      EmuPostKeySync();
      EmuPostKeyUp(it->modifier_row, it->modifier_column);
    }
    // Let the scanner see the key go up before any later key goes down: the
    // same key pressed again at once (a doubled letter typed while the window
    // loop took both host events in one pass) would never be seen up, so one
    // letter would be lost; and changes of one scan are handled row by row,
    // so a key pressed in the same scan as a modifier's release could still
    // take the old modifier ("A" then "1" typing "!").
    EmuPostKeySync();
    held_keys.erase(it);
    return;
  }
}

void EmuReleaseAllHeldKeys() {
  while (!held_keys.empty()) EmuReleaseHeldKey(held_keys.front().scancode);
  EmuReleaseJoystickLines();
}
