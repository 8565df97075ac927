// The keyboard scanner: one select value per step, a full 8 x 9 scan every 64
// steps (2 ms), debounce, the modifier, the four layout layers, repeat,
// function-key macros and the reset chord.
#include "emulator/board_layer.h"
#include "firmware/input/keyboard.h"
#include "protocol/pins.h"

KeyDebounce key_debounce[KEY_ROWS][KEY_COLUMNS];
std::atomic<uint32_t> key_modifier{KEY_MOD_NONE};
std::atomic<uint8_t> caps_lock{0};
std::atomic<uint8_t> ctrl_c_break_flag{0};
std::atomic<uint8_t> keyboard_mode{0};

namespace {

constexpr uint16_t kRepeatFirst = 175;  // scans (2 ms each) before the first repeat
constexpr uint16_t kRepeatNext = 25;    // scans between later repeats
// The most scans of time one complete scan may stand for: the scanner has not
// seen what a key did during a longer gap, so the gap cannot count as held.
constexpr uint32_t kMostScansPerScan = 8;

// The scanner's own state: scan thread only, but for the macros, which the
// firmware thread sets (set up by key_pins_setup / key_debounce_clear before
// scanning is switched on).
struct KeyScanState {
  uint8_t key_scan_index = 0;
  uint16_t raw_matrix[KEY_ROWS];
  uint16_t last_raw_matrix[KEY_ROWS];
  uint8_t raw_equal_count = 0;

  uint8_t repeat_code = 0;
  uint8_t repeat_row = 0;
  uint8_t repeat_column = 0;
  uint16_t repeat_count = 0;
  bool repeat_fast = false;
  uint32_t scan_rounds_seen = 0;  // the host's round count at the last scan

  std::atomic<uint8_t> function_key_bytes[FUNCTION_KEY_COUNT][FUNCTION_KEY_BYTES];
  std::atomic<uint8_t> function_key_length[FUNCTION_KEY_COUNT];
  uint8_t playback[FUNCTION_KEY_BYTES];
  std::atomic<uint8_t> playback_length{0};
  uint8_t playback_position = 0;
};
KeyScanState scan;

bool is_modifier_code(uint8_t plain) {
  return plain == KEY_CODE_AC || plain == KEY_CODE_SHIFT || plain == KEY_CODE_CTRL;
}

void toggle_caps() { caps_lock.store(caps_lock.load(std::memory_order_relaxed) ? 0 : 1, std::memory_order_relaxed); }

// A key that does not repeat: it also ends the repeat of an earlier key.
void put_once(uint8_t code) {
  scan.repeat_code = 0;
  key_buffer_put(code);
}

void put_repeating(uint8_t code, uint8_t row, uint8_t column) {
  key_buffer_put(code);
  scan.repeat_code = code;
  scan.repeat_row = row;
  scan.repeat_column = column;
  scan.repeat_count = 0;
  scan.repeat_fast = false;
}

void start_macro(uint8_t n) {
  uint8_t length = scan.function_key_length[n].load(std::memory_order_acquire);
  if (length > FUNCTION_KEY_BYTES) length = FUNCTION_KEY_BYTES;
  scan.playback_length.store(0, std::memory_order_relaxed);
  for (uint8_t i = 0; i < length; ++i) scan.playback[i] = scan.function_key_bytes[n][i].load(std::memory_order_relaxed);
  scan.playback_position = 0;
  scan.playback_length.store(length, std::memory_order_relaxed);
}

void key_pressed(uint8_t row, uint8_t column) {
  uint8_t plain = key_layout_plain[row][column];
  uint32_t modifier = key_modifier.load(std::memory_order_relaxed);
  uint8_t mode = keyboard_mode.load(std::memory_order_relaxed);
  uint8_t ch;
  uint8_t raw_base = 0;  // non-zero: the raw-position step applies

  if (modifier == KEY_MOD_NONE) {
    if (is_modifier_code(plain)) {
      key_modifier.store(plain == KEY_CODE_SHIFT  ? KEY_MOD_SHIFT
                         : plain == KEY_CODE_CTRL ? KEY_MOD_CTRL
                                                  : KEY_MOD_AC,
                         std::memory_order_relaxed);
      return;
    }
    ch = plain;
  } else if (modifier == KEY_MOD_SHIFT) {
    if ((mode & 1) && plain == KEY_CODE_AC) {
      put_once(KEY_CASE_SWITCH);
      return;
    }
    ch = key_layout_shift[row][column];
  } else if (modifier == KEY_MOD_AC) {
    if ((mode & 1) && plain == KEY_CODE_SHIFT) {
      put_once(KEY_CASE_SWITCH);
      return;
    }
    ch = key_layout_ac[row][column];
    if (mode & 2) raw_base = KEY_RAW_AC;
  } else {
    ch = key_layout_ctrl[row][column];
    if (mode & 1) raw_base = KEY_RAW_CTRL;
  }

  // The terminal's raw-position codes.
  if (raw_base != 0 && column != 8 && plain != 0) {
    if (ch == KEY_BREAK || ch == KEY_AC_Z) {
      put_once(ch);
    } else if (ch == KEY_CAPS) {
      toggle_caps();
    } else {
      put_repeating(static_cast<uint8_t>(raw_base + column * 8 + row), row, column);
    }
    return;
  }

  if (ctrl_c_break_flag.load(std::memory_order_relaxed)) {
    if (ch == 131) {  // CTRL+C
      put_once(KEY_BREAK);
      return;
    }
    if (ch == 132) {  // CTRL+D
      put_once(KEY_EOF);
      return;
    }
  }

  if (caps_lock.load(std::memory_order_relaxed) && ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 32);

  if (ch == KEY_CAPS) {
    toggle_caps();
    return;
  }
  if (ch >= KEY_F1 && ch <= KEY_F8) {
    uint8_t n = static_cast<uint8_t>(ch - KEY_F1);
    scan.repeat_code = 0;
    if (scan.function_key_length[n].load(std::memory_order_acquire) > 0 || (ch != KEY_F4 && ch != KEY_F8)) {
      start_macro(n);
    } else {
      put_once(ch);
    }
    return;
  }
  if (ch == 0) return;
  if (ch == KEY_BREAK || ch == KEY_AC_Z || ch == KEY_EOF) {
    put_once(ch);
  } else {
    put_repeating(ch, row, column);
  }
}

void key_changed(uint8_t row, uint8_t column, uint8_t down) {
  if (down) {
    key_pressed(row, column);
  } else if (is_modifier_code(key_layout_plain[row][column])) {
    key_modifier.store(KEY_MOD_NONE, std::memory_order_relaxed);
  }
}

void process_scan() {
  for (uint8_t r = 0; r < KEY_ROWS; ++r) {
    for (uint8_t c = 0; c < KEY_COLUMNS; ++c) {
      KeyDebounce& d = key_debounce[r][c];
      uint8_t bit = (scan.raw_matrix[r] >> c) & 1;
      if (bit == d.sample.load(std::memory_order_relaxed)) {
        uint8_t count = static_cast<uint8_t>(d.count.load(std::memory_order_relaxed) + 1);
        if (count > 2) {
          d.state.store(bit, std::memory_order_relaxed);
          count = 3;
        }
        d.count.store(count, std::memory_order_relaxed);
      } else {
        d.count.store(0, std::memory_order_relaxed);
      }
      d.sample.store(bit, std::memory_order_relaxed);
    }
  }
  for (uint8_t r = 0; r < KEY_ROWS; ++r) {
    for (uint8_t c = 0; c < KEY_COLUMNS; ++c) {
      KeyDebounce& d = key_debounce[r][c];
      uint8_t state = d.state.load(std::memory_order_relaxed);
      if (state == d.reported.load(std::memory_order_relaxed)) continue;
      key_changed(r, c, state);
      d.reported.store(state, std::memory_order_relaxed);
    }
  }
}

// Scans of time since the last complete scan (two rounds of the scan thread
// each), at least 1 and at most kMostScansPerScan. A scan thread woken late
// runs one scan for the time of several; the key repeat counts that time.
uint16_t scans_of_time() {
  uint32_t rounds = EmuScanRounds();
  uint32_t scans = (rounds - scan.scan_rounds_seen) / 2;
  if (scans >= kMostScansPerScan) {
    scans = kMostScansPerScan;
    scan.scan_rounds_seen = rounds;
  } else {
    scan.scan_rounds_seen += scans * 2;
  }
  return static_cast<uint16_t>(scans < 1 ? 1 : scans);
}

void repeat_check(uint16_t scans) {
  if (scan.repeat_code == 0) return;
  if (!key_debounce[scan.repeat_row][scan.repeat_column].state.load(std::memory_order_relaxed)) {
    scan.repeat_code = 0;
    return;
  }
  scan.repeat_count = static_cast<uint16_t>(scan.repeat_count + scans);
  if (scan.repeat_count >= (scan.repeat_fast ? kRepeatNext : kRepeatFirst)) {
    scan.repeat_fast = true;
    scan.repeat_count = 0;
    key_buffer_put(scan.repeat_code);  // a beat is skipped when the ring is full
  }
}

void scan_complete() {
  uint16_t scans = scans_of_time();
  bool changed = false;
  for (uint8_t r = 0; r < KEY_ROWS; ++r) {
    if (scan.raw_matrix[r] != scan.last_raw_matrix[r]) changed = true;
  }
  if (changed) {
    for (uint8_t r = 0; r < KEY_ROWS; ++r) scan.last_raw_matrix[r] = scan.raw_matrix[r];
    scan.raw_equal_count = 0;
    process_scan();
  } else if (scan.raw_equal_count < 255) {
    ++scan.raw_equal_count;
    // Every key has settled after three equal scans.
    if (scan.raw_equal_count <= 3) process_scan();
  }
  repeat_check(scans);
}

void play_macro() {
  while (scan.playback_position < scan.playback_length.load(std::memory_order_relaxed) && key_buffer_has_room()) {
    key_buffer_put(scan.playback[scan.playback_position++]);
  }
}

bool reset_chord_down() {
  return key_debounce[2][8].state.load(std::memory_order_relaxed) &&  // SHIFT
         key_debounce[0][3].state.load(std::memory_order_relaxed) &&  // AC
         key_debounce[6][3].state.load(std::memory_order_relaxed) &&  // SPACE
         key_debounce[3][6].state.load(std::memory_order_relaxed);    // RETURN
}

}  // namespace

void key_scan_step() {
  uint8_t b = scan.key_scan_index;
  bool low39 = EmuPinRead(PIN_KEY_RETURN) == 0;
  bool low40 = EmuPinRead(PIN_KEY_RETURN8) == 0;

  uint8_t e = static_cast<uint8_t>((b + 1) & 63);
  scan.key_scan_index = e;
  for (int i = 0; i < 6; ++i) EmuPinWrite(PIN_KEY_SELECT0 + i, (e >> i) & 1);

  if (b == 0) {
    for (uint16_t& row : scan.raw_matrix) row = 0;
  }
  if (low39) scan.raw_matrix[b & 7] = static_cast<uint16_t>(scan.raw_matrix[b & 7] | (1u << (b >> 3)));
  if (low40) scan.raw_matrix[b >> 4] = static_cast<uint16_t>(scan.raw_matrix[b >> 4] | (1u << 8));

  if (b == 63) scan_complete();

  if ((b & 31) == 31) {
    play_macro();
    if (reset_chord_down()) restart_machine();
    buttons_scan();
  }
}

bool key_scan_at_rest() {
  // Three equal scans after a change have settled every key; later equal scans
  // are not processed.
  if (scan.key_scan_index != 0 || scan.raw_equal_count < 3 || scan.repeat_code != 0) return false;
  if (scan.playback_position < scan.playback_length.load(std::memory_order_relaxed)) return false;
  return buttons_at_rest();
}

uint8_t key_matrix_state(uint8_t row, uint8_t column) {
  if (row >= KEY_ROWS || column >= KEY_COLUMNS) return 0;
  return key_debounce[row][column].state.load(std::memory_order_relaxed) ? 1 : 0;
}

uint8_t key_is_down(uint8_t code) {
  for (uint8_t r = 0; r < KEY_ROWS; ++r) {
    for (uint8_t c = 0; c < KEY_COLUMNS; ++c) {
      if (key_layout_plain[r][c] != code && key_layout_ac[r][c] != code && key_layout_ctrl[r][c] != code) continue;
      if (key_debounce[r][c].state.load(std::memory_order_relaxed)) return 1;
    }
  }
  return 0;
}

uint8_t raw_key_plain(uint8_t position) { return key_layout_plain[position & 7][(position >> 3) & 7]; }

uint8_t raw_key_ac(uint8_t position) { return key_layout_ac[position & 7][(position >> 3) & 7]; }

void set_ctrl_c_break(uint8_t on) { ctrl_c_break_flag.store(on ? 1 : 0, std::memory_order_relaxed); }

uint8_t ctrl_c_break() { return ctrl_c_break_flag.load(std::memory_order_relaxed); }

bool set_function_key(int n, const uint8_t* bytes, size_t length) {
  if (n < 1 || n > FUNCTION_KEY_COUNT || length > FUNCTION_KEY_BYTES) return false;
  if (bytes == nullptr && length > 0) return false;
  int k = n - 1;
  // Length 0 first, then the bytes, then the length: the scan thread never
  // sees a length covering bytes not yet written.
  scan.function_key_length[k].store(0, std::memory_order_release);
  for (size_t i = 0; i < length; ++i) scan.function_key_bytes[k][i].store(bytes[i], std::memory_order_relaxed);
  scan.function_key_length[k].store(static_cast<uint8_t>(length), std::memory_order_release);
  return true;
}

void function_keys_clear() {
  for (auto& length : scan.function_key_length) length.store(0, std::memory_order_release);
  scan.playback_length.store(0, std::memory_order_relaxed);
}

void key_debounce_clear() {
  for (auto& row : key_debounce) {
    for (KeyDebounce& d : row) {
      d.state.store(0, std::memory_order_relaxed);
      d.reported.store(0, std::memory_order_relaxed);
      d.sample.store(0, std::memory_order_relaxed);
      d.count.store(0, std::memory_order_relaxed);
    }
  }
  // Start the change filter afresh too, so keys already down are seen.
  for (uint8_t r = 0; r < KEY_ROWS; ++r) {
    scan.raw_matrix[r] = 0;
    scan.last_raw_matrix[r] = 0;
  }
  scan.raw_equal_count = 0;
  scan.repeat_code = 0;
  key_modifier.store(KEY_MOD_NONE, std::memory_order_relaxed);
  EmuWakeScan();  // keys already down must be seen again
}

void key_pins_setup() {
  for (int i = 0; i < 6; ++i) {
    EmuPinMode(PIN_KEY_SELECT0 + i, OUTPUT);
    EmuPinWrite(PIN_KEY_SELECT0 + i, LOW);
  }
  EmuPinMode(PIN_KEY_RETURN, INPUT_PULLUP);
  EmuPinMode(PIN_KEY_RETURN8, INPUT_PULLUP);
  scan.key_scan_index = 0;
}

void keyboard_setup() {
  key_debounce_clear();
  key_pins_setup();
  buttons_setup();
  key_buffer_clear();
}

void restart_machine() {
  EmuPinWrite(PIN_VIDEO_RESET, HIGH);
  restart_request_set();
}
