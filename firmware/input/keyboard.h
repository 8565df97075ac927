// Keyboard scanner, key ring, function-key macros and joystick.
//
// The scanner (key_scan_step) runs on the host's scan thread, 32 steps a
// millisecond; everything else runs on the firmware thread. Only the ring is
// locked; the other shared bytes are atomics written by one side.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "rom/keys/key_layouts.h"

// ---- Key codes ---------------------------------------------------------------
constexpr uint8_t KEY_UP = 1;
constexpr uint8_t KEY_RIGHT = 2;
constexpr uint8_t KEY_DOWN = 3;
constexpr uint8_t KEY_LEFT = 4;
constexpr uint8_t KEY_DEL = 8;
constexpr uint8_t KEY_TAB = 9;
constexpr uint8_t KEY_CLEAR = 12;
constexpr uint8_t KEY_RETURN = 13;
constexpr uint8_t KEY_MENU = 14;
constexpr uint8_t KEY_AC_RETURN = 16;
constexpr uint8_t KEY_CTRL_RETURN = 18;
constexpr uint8_t KEY_BREAK = 24;
constexpr uint8_t KEY_ESC = 27;
constexpr uint8_t KEY_SHIFT_TAB = 28;
constexpr uint8_t KEY_AC_Z = 29;
constexpr uint8_t KEY_INSERT = 30;
constexpr uint8_t KEY_EOF = 31;
constexpr uint8_t KEY_DELETE = 127;
constexpr uint8_t KEY_CTRL_A = 129;  // CTRL+A .. CTRL+Z are 129 .. 154
constexpr uint8_t KEY_CASE_SWITCH = 152;
constexpr uint8_t KEY_CAPS = 231;
constexpr uint8_t KEY_F1 = 232;
constexpr uint8_t KEY_F2 = 233;
constexpr uint8_t KEY_F3 = 234;
constexpr uint8_t KEY_F4 = 235;
constexpr uint8_t KEY_F5 = 236;
constexpr uint8_t KEY_F6 = 237;
constexpr uint8_t KEY_F7 = 238;
constexpr uint8_t KEY_F8 = 239;
constexpr uint8_t KEY_RAW_CTRL = 128;  // + column x 8 + row
constexpr uint8_t KEY_RAW_AC = 192;    // + column x 8 + row

// key_modifier values
constexpr uint32_t KEY_MOD_NONE = 0;
constexpr uint32_t KEY_MOD_SHIFT = 1;
constexpr uint32_t KEY_MOD_CTRL = 2;
constexpr uint32_t KEY_MOD_AC = 3;

// ---- Key ring ------------------------------------------------------------------
constexpr uint8_t KEY_RING_SIZE = 64;  // holds 63 keys

struct KeyRing {
  uint8_t codes[KEY_RING_SIZE];
  uint8_t write;
  uint8_t read;
};
extern KeyRing key_ring;         // touched only under key_ring_lock
extern std::mutex key_ring_lock;

void key_buffer_put(uint8_t code);  // dropped when full
uint8_t get_key();                  // 0 when empty
uint8_t key_buffer_read(uint8_t* buffer, size_t n);
bool take_key(uint8_t code);        // removes the oldest instance of code
bool key_buffer_contains(uint8_t code);
bool key_buffer_has_room();
bool key_buffer_has_keys();
void key_buffer_discard();
void key_buffer_clear();

// ---- Scanner ---------------------------------------------------------------
void key_scan_step();  // scan thread only
// Scan thread: true after a full scan when more scans of the same matrix and
// lines would change nothing (keys settled, no repeat, no macro playing, the
// joystick settled), so the scan thread may rest until they change.
bool key_scan_at_rest();

struct KeyDebounce {
  std::atomic<uint8_t> state;     // debounced
  std::atomic<uint8_t> reported;  // last state whose change was handled
  std::atomic<uint8_t> sample;    // last raw sample
  std::atomic<uint8_t> count;     // equal samples in a row
};
extern KeyDebounce key_debounce[KEY_ROWS][KEY_COLUMNS];

extern std::atomic<uint32_t> key_modifier;
extern std::atomic<uint8_t> caps_lock;
extern std::atomic<uint8_t> ctrl_c_break_flag;
// Terminal modes: bit 0 SHIFT+AC gives KEY_CASE_SWITCH and CTRL+key a raw
// position code; bit 1 AC+key gives a raw position code.
extern std::atomic<uint8_t> keyboard_mode;
extern std::atomic<uint8_t> key_click_on;
extern std::atomic<uint8_t> key_click_request;

uint8_t key_matrix_state(uint8_t row, uint8_t column);  // debounced, 0/1
uint8_t key_is_down(uint8_t code);
uint8_t raw_key_plain(uint8_t position);
uint8_t raw_key_ac(uint8_t position);
void set_ctrl_c_break(uint8_t on);
uint8_t ctrl_c_break();
void set_key_click(uint8_t on);  // off also drops a click not yet played

// ---- Function-key macros ---------------------------------------------------
constexpr uint8_t FUNCTION_KEY_COUNT = 8;
constexpr uint8_t FUNCTION_KEY_BYTES = 16;
bool set_function_key(int n, const uint8_t* bytes, size_t length);  // n 1..8
void function_keys_clear();  // every macro emptied, playback ended

// ---- Joystick --------------------------------------------------------------
// Buttons 0..4: up, down, left, right, trigger (pins 3, 4, 5, 6, 10).
void buttons_scan();  // scan thread, once a millisecond
bool buttons_at_rest();  // scan thread: every line's change has been taken
uint8_t buttons_state(uint8_t n);
uint8_t buttons_hit(uint8_t n);
void buttons_clear_hits();

// ---- Set-up and the machine reset ------------------------------------------
void key_debounce_clear();  // every debounce record zeroed
void key_pins_setup();      // select pins low outputs, return pins pulled up, index 0
void buttons_setup();       // joystick pins pulled up, state and counters cleared
void keyboard_setup();      // the four above in order, then key_buffer_clear
void restart_machine();     // the whole machine restarts (may run on the scan thread)
