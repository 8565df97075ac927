// Host key mapping, the layout search, held-key release rules and the
// key-event worker setting matrix cells.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <SDL_keycode.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "emulator/host.h"
#include "front/host_keys.h"
#include "emulator/key_events.h"
#include "tests/front/matrix_recorder.h"

namespace {

TEST(HostLayout, FindKeyForCharSearchesPlainShiftAcCtrl) {
  struct Case {
    uint8_t c;
    bool found;
    int32_t modifier;
    uint8_t row, column;
  } cases[] = {
      {'a', true, KEY_REF_NONE, 0, 0},  {'A', true, KEY_REF_SHIFT, 0, 0}, {'!', true, KEY_REF_SHIFT, 0, 4},
      {'@', true, KEY_REF_SHIFT, 2, 1}, {'~', true, KEY_REF_AC, 1, 6},    {'{', true, KEY_REF_AC, 5, 7},
      {2, true, KEY_REF_CTRL, 0, 7},    {1, true, KEY_REF_CTRL, 1, 6},    {24, true, KEY_REF_NONE, 0, 8},
      {127, true, KEY_REF_SHIFT, 3, 1}, {28, true, KEY_REF_SHIFT, 3, 2},  {13, true, KEY_REF_NONE, 3, 6},
      {0, false, 0, 0, 0},              {5, false, 0, 0, 0},              {15, false, 0, 0, 0},
      {200, false, 0, 0, 0},
  };
  for (const Case& k : cases) {
    KeyRef ref;
    ASSERT_EQ(EmuFindKeyForChar(k.c, ref), k.found) << int(k.c);
    if (!k.found) continue;
    EXPECT_EQ(ref.modifier, k.modifier) << int(k.c);
    EXPECT_EQ(ref.row, k.row) << int(k.c);
    EXPECT_EQ(ref.column, k.column) << int(k.c);
  }
  uint8_t row = 9, column = 9;
  EmuFindModifierKey(KEY_REF_SHIFT, row, column);
  EXPECT_EQ(row * 10 + column, 28);
  EmuFindModifierKey(KEY_REF_CTRL, row, column);
  EXPECT_EQ(row * 10 + column, 38);
  EmuFindModifierKey(7, row, column);  // anything else is AC
  EXPECT_EQ(row * 10 + column, 3);
}

TEST(HostKeys, KeyDownPlans) {
  using A = HostKeyAction;
  HostKeyMods none, shift, ctrl, alt, gui;
  shift.shift = true;
  ctrl.ctrl = true;
  alt.alt = true;
  gui.gui = true;
  struct Case {
    int32_t key;
    HostKeyMods mods;
    A action;
    int32_t value;
  } cases[] = {
      {SDLK_F12, none, A::kOpenMenu, 0},     {SDLK_F3, none, A::kRestart, 0},
      {SDLK_LCTRL, ctrl, A::kHoldModifier, KEY_REF_CTRL}, {SDLK_RALT, alt, A::kHoldModifier, KEY_REF_AC},
      {SDLK_RETURN, none, A::kHoldChar, 13}, {SDLK_KP_ENTER, none, A::kHoldChar, 13},
      {SDLK_BACKSPACE, none, A::kTapChar, 8}, {SDLK_TAB, none, A::kTapChar, 9},
      {SDLK_TAB, shift, A::kTapChar, 28},    {SDLK_ESCAPE, none, A::kTapChar, 27},
      {SDLK_ESCAPE, shift, A::kTapChar, 24}, {SDLK_DELETE, none, A::kTapChar, 127},
      {SDLK_RIGHT, none, A::kHoldChar, 2},   {SDLK_LEFT, none, A::kHoldChar, 4},
      {SDLK_DOWN, none, A::kHoldChar, 3},    {SDLK_UP, none, A::kHoldChar, 1},
      {SDLK_KP_8, none, A::kJoystick, 0},    {SDLK_KP_2, none, A::kJoystick, 1},
      {SDLK_KP_4, none, A::kJoystick, 2},    {SDLK_KP_6, none, A::kJoystick, 3},
      {SDLK_KP_5, none, A::kJoystick, 4},    {SDLK_KP_0, none, A::kJoystick, 4},
      {'a', none, A::kHoldChar, 'a'},        {'a', shift, A::kHoldChar, 'A'},
      {'7', none, A::kHoldPlain, '7'},       {' ', none, A::kHoldPlain, ' '},
      {';', none, A::kHoldPlain, ';'},       {'1', shift, A::kNone, 0},  // "!" comes as text
      {'[', ctrl, A::kHoldPlain, '['},       {'/', alt, A::kHoldPlain, '/'},
      {'/', none, A::kNone, 0},              {'a', gui, A::kIgnored, 0},
      {SDLK_F5, none, A::kNone, 0},
  };
  for (const Case& k : cases) {
    HostKeyPlan plan = EmuPlanKeyDown(k.key, k.mods, false);
    EXPECT_EQ(plan.action, k.action) << k.key;
    EXPECT_EQ(plan.value, k.value) << k.key;
  }
  EXPECT_EQ(EmuPlanKeyDown('a', none, true).action, A::kIgnored);  // host repeats
}

TEST(HostKeys, MenuActions) {
  EXPECT_EQ(EmuMenuActionForKey(SDLK_UP), 0);
  EXPECT_EQ(EmuMenuActionForKey(SDLK_RIGHT), 3);
  EXPECT_EQ(EmuMenuActionForKey(SDLK_SPACE), 4);
  EXPECT_EQ(EmuMenuActionForKey(SDLK_F12), 5);
  EXPECT_EQ(EmuMenuActionForKey(SDLK_DELETE), 6);
  EXPECT_EQ(EmuMenuActionForKey(SDLK_F3), -1);
  EXPECT_EQ(EmuMenuActionForButton(0), 4);
  EXPECT_EQ(EmuMenuActionForButton(1), 5);
  EXPECT_EQ(EmuMenuActionForButton(4), 5);
  EXPECT_EQ(EmuMenuActionForButton(12), 1);
  EXPECT_EQ(EmuMenuActionForButton(2), -1);
}

TEST(HostKeys, GamepadThresholdsAreStrict) {
  struct Case {
    int16_t x, y;
    bool lines[4];
  } cases[] = {
      {-12000, 12000, {false, false, false, false}},
      {-12001, 12001, {false, true, true, false}},
      {12001, -12001, {true, false, false, true}},
      {12000, -12000, {false, false, false, false}},
  };
  for (const Case& k : cases) {
    GamepadState pad;
    pad.left_x = k.x;
    pad.left_y = k.y;
    bool lines[5];
    EmuGamepadLines(pad, lines);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[i], k.lines[i]) << k.x << "," << k.y << " line " << i;
    EXPECT_FALSE(lines[4]);
  }
  GamepadState pad;
  pad.east = true;
  pad.dpad_left = true;
  bool lines[5];
  EmuGamepadLines(pad, lines);
  EXPECT_TRUE(lines[2]);
  EXPECT_TRUE(lines[4]);
}

TEST(KeyEvents, PackedForm) {
  KeyEvent ev{KEY_EVENT_WAIT, 7, 8};
  uint64_t packed = EmuPackKeyEvent(ev);
  EXPECT_EQ(packed, 2ull | 7ull << 32 | 8ull << 40);
  KeyEvent back = EmuUnpackKeyEvent(packed);
  EXPECT_EQ(back.kind, KEY_EVENT_WAIT);
  EXPECT_EQ(back.row, 7);
  EXPECT_EQ(back.column, 8);
  EmuSetMatrixKey(8, 0, true);  // outside the matrix: ignored
  EmuSetMatrixKey(0, 9, true);
  EmuSetMatrixKey(-1, 0, true);
  for (auto& row : key_matrix)
    for (auto& cell : row) EXPECT_EQ(cell.load(), 0);
}

using Changes = std::vector<std::string>;

// Every posted event applied; the last change was seen by a scan.
void Settle() {
  EmuWaitKeyEventsDone();
  EmuWaitKeyScans();
}

TEST(KeyEvents, TextTapsThroughTheShiftLayerAndSkipsNonAscii) {
  MatrixRecorder rec;
  EmuHostText("\xc3\xa9!", false);  // "é!": only the "!" is typed
  Settle();
  EXPECT_EQ(rec.Changes(), (Changes{"28+", "04+", "04-", "28-"}));
  EmuHostText("x", true);  // the key down before it was handled
  Settle();
  EXPECT_EQ(rec.Changes().size(), 4u);
}

TEST(KeyEvents, ShiftedLetterIsHeldWithShiftUntilItsKeyComesUp) {
  MatrixRecorder rec;
  HostKeyMods shift;
  shift.shift = true;
  ASSERT_TRUE(EmuApplyKeyPlan(EmuPlanKeyDown('a', shift, false), 4));
  Settle();
  EXPECT_EQ(rec.Changes(), (Changes{"28+", "00+"}));
  EmuHostKeyUp('b', 5);  // another key: nothing held for it
  EmuHostKeyUp('a', 4);
  Settle();
  EXPECT_EQ(rec.Changes(), (Changes{"28+", "00+", "00-", "28-"}));
  EXPECT_TRUE(held_keys.empty());
}

TEST(KeyEvents, SameScancodeHeldTwiceReleasesTheEarliestFirst) {
  MatrixRecorder rec;
  HostKeyMods none;
  EmuApplyKeyPlan(EmuPlanKeyDown(SDLK_RETURN, none, false), 40);
  EmuApplyKeyPlan(EmuPlanKeyDown(SDLK_RIGHT, none, false), 40);  // CTRL + '*'
  EmuWaitKeyEventsDone();
  EmuHostKeyUp(SDLK_RETURN, 40);
  Settle();
  EXPECT_EQ(rec.Changes(), (Changes{"36+", "38+", "07+", "36-"}));
  ASSERT_EQ(held_keys.size(), 1u);
  EmuHostKeyUp(SDLK_RETURN, 40);
  Settle();
  EXPECT_EQ(rec.Changes(), (Changes{"36+", "38+", "07+", "36-", "07-", "38-"}));
}

TEST(KeyEvents, FocusLossAndGuiKeyReleaseEverything) {
  HostKeyMods none, alt;
  alt.alt = true;
  EmuApplyKeyPlan(EmuPlanKeyDown(SDLK_LALT, alt, false), 226);
  EmuApplyKeyPlan(EmuPlanKeyDown('q', alt, false), 20);
  EmuApplyKeyPlan(EmuPlanKeyDown(SDLK_KP_8, none, false), 96);
  EmuWaitKeyEventsDone();
  EXPECT_EQ(key_matrix[0][3].load(), 1);  // AC
  EXPECT_EQ(key_matrix[0][2].load(), 1);  // q
  EXPECT_EQ(joystick_lines[0].load(), 1);
  EmuHostKeyUp(SDLK_LGUI, 227);
  EmuWaitKeyEventsDone();
  EXPECT_EQ(key_matrix[0][3].load(), 0);
  EXPECT_EQ(key_matrix[0][2].load(), 0);
  EXPECT_EQ(joystick_lines[0].load(), 0);
  EXPECT_TRUE(held_keys.empty());

  EmuApplyKeyPlan(EmuPlanKeyDown(SDLK_KP_0, none, false), 98);
  EXPECT_EQ(joystick_lines[4].load(), 1);
  EmuHostKeyUp(SDLK_KP_5, 93);  // either fire key releases the line
  EXPECT_EQ(joystick_lines[4].load(), 0);
}

TEST(KeyEvents, WaitForScansLastsFiveScansOrTenMsWithScanningOff) {
  EmuSetScanEnabled(false);
  uint32_t before = EmuScanCount();
  auto t0 = std::chrono::steady_clock::now();
  EmuWaitKeyScans();
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(10));
  EXPECT_EQ(EmuScanCount(), before);

  MatrixRecorder scanning;
  before = EmuScanCount();
  EmuWaitKeyScans();
  EXPECT_GT(EmuScanCount() - before, 4u);
}

// A tap's key is let up by the scan thread after kTapScans scans, however long
// the thread that asked for it is held up: here it runs at the lowest
// priority on a processor two busy threads keep to themselves, as on a
// heavily loaded host. Left to let the key up itself, it would hold it down
// long enough for the machine to repeat it.
TEST(KeyEvents, ATapLastsItsScansWhenTheTappingThreadIsHeldUp) {
  MatrixRecorder rec;
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &allowed)) ++cpu;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  std::atomic<bool> busy{true};
  std::vector<std::thread> hogs;
  for (int i = 0; i < 2; ++i)
    hogs.emplace_back([&] {
      pthread_setaffinity_np(pthread_self(), sizeof one, &one);
      while (busy.load()) {
      }
    });
  std::thread tapper([&] {
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    sched_param lowest{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &lowest);
    for (int i = 0; i < 3; ++i) EmuTapMatrixKey(2, 5);
  });
  tapper.join();
  busy.store(false);
  for (auto& hog : hogs) hog.join();
  EXPECT_EQ(rec.Changes(), (Changes{"25+", "25-", "25+", "25-", "25+", "25-"}));
  // Three taps of kTapScans scans each (64 steps a scan); the first scan of a
  // tap may have begun before the key went down.
  EXPECT_LE(rec.StepsDown(2, 5), 3u * kTapScans * 64);
  EXPECT_GE(rec.StepsDown(2, 5), 3u * (kTapScans - 1) * 64);
}

// A key that does not repeat (BREAK, in column 8) leaves the scanner settled
// while it is held, and a settled scan thread rests: it must still count the
// tap's scans and let the key up, not leave it down until the tapper gives up
// (a second of machine time for every BREAK a script types).
TEST(KeyEvents, ATapIsLetUpWhileTheScannerIsSettled) {
  MatrixRecorder rec;
  record_at_rest.store(true);
  EmuTapMatrixKey(0, 8);
  record_at_rest.store(false);
  EXPECT_EQ(rec.Changes(), (Changes{"08+", "08-"}));
  // Down for its scans: a resting thread would have seen it once or twice.
  EXPECT_GE(rec.StepsDown(0, 8), (kTapScans - 1) * 64u);
  EXPECT_LE(rec.StepsDown(0, 8), kTapScans * 64u);
}

}  // namespace
