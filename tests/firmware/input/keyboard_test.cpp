// The keyboard scanner driven step by step on the test thread, with the key
// matrix set directly; one millisecond of machine time is 32 scan steps.
#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/host.h"
#include "front/host_keys.h"
#include "emulator/key_events.h"
#include "firmware/input/keyboard.h"

namespace {

constexpr uint8_t kShift[2] = {2, 8};
constexpr uint8_t kCtrl[2] = {3, 8};
constexpr uint8_t kAc[2] = {0, 3};

void run_ms(int ms) {
  for (int i = 0; i < ms * 32; ++i) key_scan_step();
}

// Everything queued, without going through get_key's poll back-off.
std::vector<uint8_t> drain() {
  std::vector<uint8_t> out;
  std::lock_guard<std::mutex> hold(key_ring_lock);
  while (key_ring.read != key_ring.write) {
    out.push_back(key_ring.codes[key_ring.read]);
    key_ring.read = static_cast<uint8_t>((key_ring.read + 1) & 63);
  }
  return out;
}

std::string drain_text() {
  std::string s;
  for (uint8_t c : drain()) s.push_back(static_cast<char>(c));
  return s;
}

void set_cell(uint8_t row, uint8_t column, bool down) { key_matrix[row][column].store(down ? 1 : 0); }

// A tap as the host's key-event worker makes it: each change held for 10 ms.
void tap(uint8_t row, uint8_t column, const uint8_t* modifier = nullptr) {
  if (modifier) {
    set_cell(modifier[0], modifier[1], true);
    run_ms(10);
  }
  set_cell(row, column, true);
  run_ms(10);
  set_cell(row, column, false);
  run_ms(10);
  if (modifier) {
    set_cell(modifier[0], modifier[1], false);
    run_ms(10);
  }
}

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& row : key_matrix)
      for (auto& cell : row) cell.store(0);
    for (auto& line : joystick_lines) line.store(0);
    caps_lock.store(0);
    keyboard_mode.store(0);
    set_ctrl_c_break(0);
    set_key_click(0);
    function_keys_clear();
    keyboard_setup();
    run_ms(10);
    buttons_clear_hits();
    drain();
  }
};

TEST_F(Keyboard, RingKeeps63KeysAndDropsTheRest) {
  for (int i = 0; i < 64; ++i) key_buffer_put(static_cast<uint8_t>(i + 1));
  EXPECT_FALSE(key_buffer_has_room());
  std::vector<uint8_t> got = drain();
  ASSERT_EQ(got.size(), 63u);
  EXPECT_EQ(got.front(), 1);
  EXPECT_EQ(got.back(), 63);
  EXPECT_FALSE(key_buffer_has_keys());
  EXPECT_EQ(get_key(), 0);
}

TEST_F(Keyboard, RingReadsInOrderAcrossTheWrap) {
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 40; ++i) key_buffer_put(static_cast<uint8_t>(100 + i));
    uint8_t buf[64];
    ASSERT_EQ(key_buffer_read(buf, 25), 25);
    EXPECT_EQ(buf[0], 100);
    EXPECT_EQ(buf[24], 124);
    EXPECT_EQ(get_key(), 125);
    EXPECT_EQ(key_buffer_read(buf, 64), 14);
    EXPECT_EQ(buf[13], 139);
  }
  uint8_t buf[4];
  EXPECT_EQ(key_buffer_read(buf, 4), 0);
}

TEST_F(Keyboard, TakeKeyRemovesTheOldestInstanceOnly) {
  // Start near the end of the ring so the shift crosses the wrap.
  for (int i = 0; i < 62; ++i) key_buffer_put(1);
  drain();
  for (uint8_t c : {uint8_t('a'), KEY_BREAK, uint8_t('b'), KEY_BREAK}) key_buffer_put(c);
  EXPECT_TRUE(key_buffer_contains(KEY_BREAK));
  EXPECT_TRUE(take_key(KEY_BREAK));
  EXPECT_FALSE(take_key('z'));
  EXPECT_EQ(drain(), (std::vector<uint8_t>{'a', 'b', KEY_BREAK}));

  key_buffer_put('x');
  key_buffer_discard();
  EXPECT_FALSE(key_buffer_has_keys());
  key_buffer_put('y');
  key_buffer_clear();
  EXPECT_EQ(key_ring.read, 0);
  EXPECT_EQ(key_ring.write, 0);
}

TEST_F(Keyboard, KeyClickRequestFollowsPuts) {
  key_buffer_put('a');
  EXPECT_EQ(key_click_request.load(), 0);
  set_key_click(1);
  key_buffer_put('a');
  EXPECT_EQ(key_click_request.load(), 1);
  set_key_click(0);
  EXPECT_EQ(key_click_request.load(), 0);
}

TEST_F(Keyboard, DebounceTakesTheFourthEqualScan) {
  set_cell(0, 0, true);  // 'a'
  run_ms(6);             // three full scans
  EXPECT_EQ(key_matrix_state(0, 0), 0);
  EXPECT_TRUE(drain().empty());
  run_ms(2);  // the fourth
  EXPECT_EQ(key_matrix_state(0, 0), 1);
  EXPECT_EQ(drain_text(), "a");
  EXPECT_EQ(key_is_down('a'), 1);

  // A press shorter than the debounce never shows.
  set_cell(0, 0, false);
  run_ms(10);
  set_cell(5, 0, true);  // 'd'
  run_ms(4);
  set_cell(5, 0, false);
  run_ms(20);
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(key_is_down('a'), 0);
}

TEST_F(Keyboard, EveryCellIsReadThroughTheSelectPins) {
  // Column 8 has only four keys (rows 0..3), read through the second return pin.
  for (uint8_t r = 0; r < KEY_ROWS; ++r) {
    for (uint8_t c = 0; c < KEY_COLUMNS; ++c) {
      uint8_t wired = c < 8 || r < 4;
      set_cell(r, c, true);
      run_ms(10);
      EXPECT_EQ(key_matrix_state(r, c), wired) << int(r) << "," << int(c);
      set_cell(r, c, false);
      run_ms(10);
      EXPECT_EQ(key_matrix_state(r, c), 0);
    }
  }
  EXPECT_EQ(key_matrix_state(8, 0), 0);
  EXPECT_EQ(key_matrix_state(0, 9), 0);
}

TEST_F(Keyboard, RepeatAfter350MsThenEvery50Ms) {
  set_cell(0, 0, true);
  std::vector<int> arrivals;
  for (int ms = 0; ms < 1000; ++ms) {
    run_ms(1);
    for (uint8_t c : drain()) {
      EXPECT_EQ(c, 'a');
      arrivals.push_back(ms);
    }
  }
  set_cell(0, 0, false);
  run_ms(10);  // a beat may still fall within the release's debounce
  drain();
  run_ms(500);
  EXPECT_TRUE(drain().empty());
  // 1000 ms: the press, one repeat at about 350 ms, then every 50 ms.
  ASSERT_GE(arrivals.size(), 3u);
  EXPECT_GE(arrivals[1] - arrivals[0], 348);
  EXPECT_LE(arrivals[1] - arrivals[0], 350);
  for (size_t i = 2; i < arrivals.size(); ++i) EXPECT_EQ(arrivals[i] - arrivals[i - 1], 50);
  EXPECT_GE(arrivals.size(), 14u);
}

// The scan thread counts the rounds of a late wake-up it did not run; the
// repeat counts their time, but a long gap only as much as 8 scans, since
// the scanner never saw what the key did meanwhile.
TEST_F(Keyboard, RepeatCountsTheTimeOfRoundsTheScanThreadSkipped) {
  struct Case {
    uint32_t rounds_per_scan;
    int first, next;  // scans from the press to the first repeat, then between repeats
  } cases[] = {{2, 174, 25}, {8, 43, 7}, {1000, 21, 4}};
  for (const Case& k : cases) {
    set_cell(0, 0, true);
    std::vector<int> arrivals;
    for (int scan = 0; scan < 300; ++scan) {
      EmuCountScanRounds(k.rounds_per_scan);
      run_ms(2);
      for (uint8_t c : drain()) {
        EXPECT_EQ(c, 'a');
        arrivals.push_back(scan);
      }
    }
    set_cell(0, 0, false);
    run_ms(10);
    drain();
    ASSERT_GE(arrivals.size(), 3u) << k.rounds_per_scan;
    EXPECT_EQ(arrivals[1] - arrivals[0], k.first) << k.rounds_per_scan;
    EXPECT_EQ(arrivals[2] - arrivals[1], k.next) << k.rounds_per_scan;
  }
}

TEST_F(Keyboard, BreakAcZAndEofNeverRepeat) {
  set_ctrl_c_break(1);
  struct Case {
    const uint8_t* modifier;
    uint8_t row, column, code;
  } cases[] = {{nullptr, 0, 8, KEY_BREAK}, {kAc, 0, 5, KEY_AC_Z}, {kCtrl, 5, 0, KEY_EOF}, {kCtrl, 5, 5, KEY_BREAK}};
  for (const Case& k : cases) {
    if (k.modifier) {
      set_cell(k.modifier[0], k.modifier[1], true);
      run_ms(10);
    }
    set_cell(k.row, k.column, true);
    run_ms(600);
    EXPECT_EQ(drain(), std::vector<uint8_t>{k.code}) << int(k.code);
    set_cell(k.row, k.column, false);
    if (k.modifier) set_cell(k.modifier[0], k.modifier[1], false);
    run_ms(10);
  }
}

TEST_F(Keyboard, LayersGiveTheirCodes) {
  struct Case {
    const uint8_t* modifier;
    uint8_t row, column, code;
  } cases[] = {
      {nullptr, 0, 0, 'a'},     {kShift, 0, 0, 'A'},        {kCtrl, 0, 0, 129},          {kAc, 0, 0, '@'},
      {kShift, 0, 4, '!'},      {kCtrl, 1, 6, KEY_UP},      {kCtrl, 0, 7, KEY_RIGHT},    {kCtrl, 0, 6, KEY_DOWN},
      {kCtrl, 1, 7, KEY_LEFT},  {kShift, 1, 1, KEY_CLEAR},  {kAc, 2, 3, KEY_MENU},       {kAc, 3, 6, KEY_AC_RETURN},
      {kCtrl, 3, 6, KEY_CTRL_RETURN}, {kAc, 6, 3, KEY_ESC}, {kShift, 3, 2, KEY_SHIFT_TAB}, {kCtrl, 6, 3, KEY_INSERT},
      {kShift, 3, 1, KEY_DELETE}, {nullptr, 3, 1, KEY_DEL}, {kCtrl, 5, 5, 131},         {nullptr, 6, 3, ' '},
  };
  for (const Case& k : cases) {
    tap(k.row, k.column, k.modifier);
    EXPECT_EQ(drain(), std::vector<uint8_t>{k.code}) << int(k.row) << "," << int(k.column) << " -> " << int(k.code);
  }
}

TEST_F(Keyboard, FirstModifierStaysUntilAnyModifierIsReleased) {
  set_cell(kAc[0], kAc[1], true);
  run_ms(10);
  set_cell(kShift[0], kShift[1], true);  // does not replace AC
  run_ms(10);
  tap(0, 0);
  EXPECT_EQ(drain_text(), "@");
  EXPECT_EQ(key_modifier.load(), KEY_MOD_AC);
  set_cell(kShift[0], kShift[1], false);  // AC still held, yet the modifier is gone
  run_ms(10);
  tap(0, 0);
  EXPECT_EQ(drain_text(), "a");
  set_cell(kAc[0], kAc[1], false);
  run_ms(10);
  EXPECT_TRUE(drain().empty());
}

TEST_F(Keyboard, CapsTurnsOnlyLettersUpper) {
  tap(3, 0);  // caps key: toggles, puts nothing
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(caps_lock.load(), 1);
  tap(0, 0);
  tap(0, 0, kShift);
  tap(0, 4);
  EXPECT_EQ(drain_text(), "AA1");
  tap(3, 0);
  tap(0, 0);
  EXPECT_EQ(drain_text(), "a");
}

TEST_F(Keyboard, CtrlCGivesBreakOnlyWithTheOption) {
  tap(5, 5, kCtrl);
  tap(5, 0, kCtrl);
  EXPECT_EQ(drain(), (std::vector<uint8_t>{131, 132}));
  set_ctrl_c_break(1);
  tap(5, 5, kCtrl);
  tap(5, 0, kCtrl);
  EXPECT_EQ(drain(), (std::vector<uint8_t>{KEY_BREAK, KEY_EOF}));
}

TEST_F(Keyboard, TerminalModesGiveRawPositions) {
  keyboard_mode.store(1);
  tap(0, 0, kCtrl);                      // CTRL+a: 128 + 0 x 8 + 0
  tap(7, 2, kCtrl);                      // CTRL+r: 128 + 2 x 8 + 7
  tap(kAc[0], kAc[1], kShift);           // SHIFT+AC
  tap(kShift[0], kShift[1], kAc);        // AC+SHIFT
  tap(0, 2, kAc);                        // AC layer, no raw code without bit 1
  tap(0, 8, kCtrl);                      // column 8 keeps its layer code
  EXPECT_EQ(drain(), (std::vector<uint8_t>{128, 151, KEY_CASE_SWITCH, KEY_CASE_SWITCH, 'q', KEY_BREAK}));
  keyboard_mode.store(2);
  tap(0, 2, kAc);    // 192 + 2 x 8 + 0
  tap(0, 5, kAc);    // AC+Z stays AC+Z
  tap(0, 0, kCtrl);  // CTRL layer only
  tap(3, 0, kAc);    // caps toggles
  EXPECT_EQ(drain(), (std::vector<uint8_t>{208, KEY_AC_Z, 129}));
  EXPECT_EQ(caps_lock.load(), 1);
  EXPECT_EQ(raw_key_plain(208), 'q');
  EXPECT_EQ(raw_key_ac(192 + 5 * 8), KEY_AC_Z);
}

TEST_F(Keyboard, FunctionKeysPlayMacros) {
  // Without a macro only F4 and F8 type themselves.
  tap(0, 4, kCtrl);  // CTRL+1
  tap(7, 4, kCtrl);  // CTRL+4
  tap(2, 1, kCtrl);  // CTRL+8
  EXPECT_EQ(drain(), (std::vector<uint8_t>{KEY_F4, KEY_F8}));

  const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o', 13};
  ASSERT_TRUE(set_function_key(4, hello, sizeof hello));
  tap(7, 4, kCtrl);
  EXPECT_EQ(drain_text(), "hello\r");

  EXPECT_FALSE(set_function_key(0, hello, 1));
  EXPECT_FALSE(set_function_key(9, hello, 1));
  uint8_t long_macro[17] = {};
  EXPECT_FALSE(set_function_key(1, long_macro, 17));
  tap(0, 4, kCtrl);
  EXPECT_TRUE(drain().empty());

  ASSERT_TRUE(set_function_key(4, nullptr, 0));
  tap(7, 4, kCtrl);
  EXPECT_EQ(drain(), std::vector<uint8_t>{KEY_F4});
}

TEST_F(Keyboard, MacroWaitsForRoomInTheRing) {
  uint8_t macro[16];
  for (int i = 0; i < 16; ++i) macro[i] = static_cast<uint8_t>('A' + i);
  ASSERT_TRUE(set_function_key(1, macro, 16));
  for (int i = 0; i < 58; ++i) key_buffer_put('.');
  tap(0, 4, kCtrl);
  std::string got;
  for (int i = 0; i < 20; ++i) {
    std::vector<uint8_t> part = drain();
    got.append(part.begin(), part.end());
    run_ms(2);
  }
  got += drain_text();
  EXPECT_EQ(got, std::string(58, '.') + "ABCDE" + "FGHIJKLMNOP");
  // A cleared macro stops playing.
  ASSERT_TRUE(set_function_key(1, macro, 16));
  for (int i = 0; i < 60; ++i) key_buffer_put('.');
  tap(0, 4, kCtrl);
  function_keys_clear();
  drain();
  run_ms(5);
  EXPECT_TRUE(drain().empty());
}

TEST_F(Keyboard, JoystickDebounceAndPresses) {
  joystick_lines[4].store(1);  // fire
  run_ms(1);
  EXPECT_EQ(buttons_state(0), 0x10);  // taken at once after a steady line
  EXPECT_EQ(buttons_state(5), 1);
  EXPECT_EQ(buttons_state(6), 0);
  joystick_lines[4].store(0);
  run_ms(1);
  EXPECT_EQ(buttons_state(5), 1);  // one sample after a change is not enough
  run_ms(2);
  EXPECT_EQ(buttons_state(5), 0);
  EXPECT_EQ(buttons_hit(5), 1);
  EXPECT_EQ(buttons_hit(5), 0);

  joystick_lines[0].store(1);
  joystick_lines[3].store(1);
  run_ms(3);
  EXPECT_EQ(buttons_state(0), 0x09);
  EXPECT_EQ(buttons_state(1), 1);
  EXPECT_EQ(buttons_hit(0), 0x09);
  EXPECT_EQ(buttons_hit(0), 0);
  joystick_lines[0].store(0);
  run_ms(3);
  joystick_lines[0].store(1);
  run_ms(3);
  buttons_clear_hits();
  EXPECT_EQ(buttons_hit(1), 0);
}

// The whole road in one process: host keys and text through the key-event
// worker, the matrix and the pins to the scanner on the host's scan thread.

// The scan thread's step; when armed with a cell, it stalls the thread for
// 600 ms the first time it finds that cell down, as a loaded host may.
std::atomic<int> stall_row{-1};
std::atomic<int> stall_column{0};

void road_scan_step() {
  int row = stall_row.load();
  if (row >= 0 && key_matrix[row][stall_column.load()].load()) {
    stall_row.store(-1);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }
  key_scan_step();
}

// The keyboard on the host's scan thread, set up once before the thread
// starts; every test leaves it with all keys up and the ring drained.
void start_road() {
  static std::once_flag started;
  std::call_once(started, [] {
    for (auto& row : key_matrix)
      for (auto& cell : row) cell.store(0);
    caps_lock.store(0);
    keyboard_mode.store(0);
    function_keys_clear();
    keyboard_setup();
    HostHooks hooks;
    hooks.key_scan_step = road_scan_step;
    EmuSetHostHooks(hooks);
    EmuStartScanThread();
  });
  EmuSetScanEnabled(true);
}

std::string end_road() {
  EmuWaitKeyEventsDone();
  EmuWaitKeyScans();
  EmuSetScanEnabled(false);
  return drain_text();
}

// Each character's host key down and up, back to back, as a window loop that
// took both events in one pass hands them on.
void type_host_keys(const std::string& text) {
  HostKeyMods none, shift;
  shift.shift = true;
  for (char ch : text) {
    bool upper = ch >= 'A' && ch <= 'Z';
    int32_t key = upper ? ch + 32 : ch;
    EmuApplyKeyPlan(EmuPlanKeyDown(key, upper ? shift : none, false), key);
    EmuHostKeyUp(key, key);
  }
}

TEST(KeyRoad, HostKeysAndTextReachTheRingInOrder) {
  start_road();
  HostKeyMods none, shift;
  shift.shift = true;
  // SHIFT+A held, released, and "1" typed at once after it: the "1" must not
  // take the SHIFT that is just going up.
  EmuApplyKeyPlan(EmuPlanKeyDown('a', shift, false), 4);
  EmuHostKeyUp('a', 4);
  EmuHostText("1!", false);
  EmuApplyKeyPlan(EmuPlanKeyDown(SDLK_ESCAPE, shift, false), 41);  // BREAK
  EmuApplyKeyPlan(EmuPlanKeyDown(SDLK_UP, none, false), 82);       // CTRL+'-'
  EmuHostKeyUp(SDLK_UP, 82);
  EXPECT_EQ(end_road(), std::string("A1!\x18\x01"));
}

// A key pressed again right after its release is seen up in between.
TEST(KeyRoad, DoubledKeysTypedBackToBackArriveTwice) {
  start_road();
  const std::string text = "Bookkeeper LL, 1100 ss..  zz";
  type_host_keys(text);
  EXPECT_EQ(end_road(), text);
}

// CTRL or ALT and a letter going down at the same instant, as keyboard macro
// tools and fast typists send them: the letter takes the modifier's layer on
// whichever row of the matrix it lies, above the modifier's row (a, g, w) or
// below it (e, o).
TEST(KeyRoad, ModifierAndLetterDownTogetherGiveTheModifiedKey) {
  start_road();
  HostKeyMods ctrl, alt;
  ctrl.ctrl = true;
  alt.alt = true;
  struct Chord {
    int32_t modifier;
    HostKeyMods mods;
    char letter;
    uint8_t code;
  } chords[] = {
      {SDLK_LCTRL, ctrl, 'a', 129}, {SDLK_LCTRL, ctrl, 'g', 135}, {SDLK_LCTRL, ctrl, 'w', 151},
      {SDLK_LCTRL, ctrl, 'e', 133}, {SDLK_LCTRL, ctrl, 'o', 143}, {SDLK_LALT, alt, 'z', KEY_AC_Z},
  };
  std::string want;
  for (int round = 0; round < 3; ++round) {
    for (const Chord& c : chords) {
      EmuApplyKeyPlan(EmuPlanKeyDown(c.modifier, c.mods, false), 224);
      EmuApplyKeyPlan(EmuPlanKeyDown(c.letter, c.mods, false), c.letter);
      EmuHostKeyUp(c.letter, c.letter);
      EmuHostKeyUp(c.modifier, 224);
      want.push_back(static_cast<char>(c.code));
    }
  }
  EXPECT_EQ(end_road(), want);
}

// The scan thread stalls while a key is down: afterwards it does not run the
// missed rounds at once, which would look like a key held long enough to repeat.
TEST(KeyRoad, AStalledScanThreadDoesNotRepeatTheKeyThatWasDown) {
  start_road();
  stall_column.store(0);
  stall_row.store(5);  // 'd'
  type_host_keys("demos");
  EXPECT_EQ(end_road(), "demos");
  EXPECT_EQ(stall_row.load(), -1);  // the stall happened
}

// Last: the restart request is never cleared within a process.
TEST_F(Keyboard, ZResetChordRestartsTheMachine) {
  EmuPinMode(52, OUTPUT);
  EmuPinWrite(52, LOW);
  set_cell(kShift[0], kShift[1], true);
  set_cell(kAc[0], kAc[1], true);
  set_cell(6, 3, true);
  run_ms(20);
  EXPECT_FALSE(EmuRestartRequested());
  set_cell(3, 6, true);  // RETURN completes the chord
  run_ms(6);
  EXPECT_EQ(EmuPinLevel(52), 0);  // not yet debounced
  run_ms(2);
  EXPECT_EQ(EmuPinLevel(52), 1);
  EXPECT_TRUE(EmuRestartRequested());
}

}  // namespace
