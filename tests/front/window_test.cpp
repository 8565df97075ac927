// Frame pacing decisions, and the window loop itself under SDL's dummy video
// driver with host key events posted into it as a script would.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/host.h"
#include "emulator/settings.h"
#include "emulator/key_events.h"
#include "front/settings_menu.h"
#include "front/window.h"
#include "tests/front/matrix_recorder.h"

namespace {

struct PacingResult {
  int buckets[4] = {};
  int frames = 0;
};

PacingResult Simulate(int64_t display_period, int64_t reported_period, int passes) {
  FramePacer pacer;
  PacingResult r;
  int64_t now = 1000000000;
  for (int i = 0; i < passes; ++i) {
    int n = EmuFramesThisPass(pacer, reported_period, now);
    ++r.buckets[n < 3 ? n : 3];
    r.frames += n;
    now += display_period;
  }
  return r;
}

TEST(FramePacing, SixtyFramesASecondWhateverTheDisplay) {
  // 60 Hz: one frame a present.
  PacingResult r60 = Simulate(16666667, 16666667, 600);
  EXPECT_EQ(r60.buckets[1], 600);
  // 120 Hz: a frame every other present.
  PacingResult r120 = Simulate(8333333, 8333333, 1200);
  EXPECT_NEAR(r120.frames, 600, 3);
  EXPECT_NEAR(r120.buckets[0], r120.buckets[1], 4);
  EXPECT_EQ(r120.buckets[2], 0);
  // 50 Hz: a second frame on about one present in five.
  PacingResult r50 = Simulate(20000000, 20000000, 500);
  EXPECT_NEAR(r50.frames, 600, 3);
  EXPECT_NEAR(r50.buckets[2], 100, 3);
  EXPECT_EQ(r50.buckets[0], 0);
  // Refresh unknown: the smoothed present interval stands in for it.
  PacingResult unknown = Simulate(20000000, 0, 500);
  EXPECT_NEAR(unknown.frames, 600, 6);
}

TEST(FramePacing, LongStallDoesNotCatchUp) {
  FramePacer pacer;
  int64_t now = 1000000000;
  for (int i = 0; i < 10; ++i, now += 20000000) EmuFramesThisPass(pacer, 20000000, now);
  now += 500000000;  // half a second without presents
  EXPECT_LE(EmuFramesThisPass(pacer, 20000000, now), 1);
  // The next second runs at 60 frames, with no burst for the half second lost.
  int frames = 0;
  for (int i = 1; i <= 50; ++i) frames += EmuFramesThisPass(pacer, 20000000, now + i * 20000000LL);
  EXPECT_NEAR(frames, 60, 2);
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    settings.sound = false;
  }
  EmulatorSettings settings;
};

TEST_F(Window, QuitEndsTheLoopWithZero) {
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EmuPostQuit();
  });
  EXPECT_EQ(EmuRunWindow(settings, true), 0);
  poster.join();
  EXPECT_FALSE(EmuDisplayDrivesFrames());
}

TEST_F(Window, QuitPostedBeforeTheWindowOpenedStillEndsTheLoop) {
  EmuPostQuit();  // a script that ended at once
  EXPECT_EQ(EmuRunWindow(settings, true), 0);
}

TEST_F(Window, F3AsksForARestart) {
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(EmuPostHostKey("f3"));
  });
  EXPECT_EQ(EmuRunWindow(settings, true), -1);
  poster.join();
  EXPECT_FALSE(settings.has_position);  // a hidden window keeps no position
}

// A shown window stores its position on F3. The dummy display is 1024 x 768.
TEST_F(Window, StoredPositionIsFittedToADisplayOrLeftToTheSystem) {
  struct Case {
    int x, y;
    int want_x, want_y;
  } cases[] = {
      {10, 10, 10, 10},
      {900, 700, 624, 528},  // a quarter fits: moved fully onto the display
      {1000, 10, -1, -1},    // a quarter does not fit: the system's place
      {-5000, 5000, -1, -1}, // a display no longer there
  };
  int system_x = 0, system_y = 0;
  {
    EmulatorSettings plain = settings;
    plain.scale = 1;
    plain.pause_in_background = false;
    std::thread poster([] { EmuPostHostKey("f3"); });
    ASSERT_EQ(EmuRunWindow(plain, false), -1);
    poster.join();
    ASSERT_TRUE(plain.has_position);
    system_x = plain.x;
    system_y = plain.y;
  }
  for (const Case& k : cases) {
    EmulatorSettings s = settings;
    s.scale = 1;  // 400 x 240
    s.pause_in_background = false;
    s.has_position = true;
    s.x = k.x;
    s.y = k.y;
    std::thread poster([] { EmuPostHostKey("f3"); });
    ASSERT_EQ(EmuRunWindow(s, false), -1);
    poster.join();
    EXPECT_EQ(s.x, k.want_x < 0 ? system_x : k.want_x) << k.x << "," << k.y;
    EXPECT_EQ(s.y, k.want_y < 0 ? system_y : k.want_y) << k.x << "," << k.y;
  }
}

// Runs the hidden window loop while post() sends it host input from another
// thread, and returns the matrix changes a scanner saw.
std::vector<std::string> MatrixChangesWhile(EmulatorSettings& settings, const std::function<void()>& post) {
  MatrixRecorder rec;
  std::thread poster([&] {
    post();
    EmuWaitKeyEventsDone();
    EmuPostQuit();
  });
  EXPECT_EQ(EmuRunWindow(settings, true), 0);
  poster.join();
  EmuWaitKeyEventsDone();
  EmuWaitKeyScans();
  return rec.Changes();
}

TEST_F(Window, PostedHostKeysReachTheMatrix) {
  std::vector<std::string> changes = MatrixChangesWhile(settings, [] {
    // At once: the loop may not have its window yet.
    EXPECT_TRUE(EmuPostHostKey("shift+a"));  // a held letter with SHIFT
    EXPECT_FALSE(EmuPostHostKey("f13"));
    EXPECT_FALSE(EmuPostHostKey("kpx"));
    EmuPostHostText("1");  // typed text is tapped
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  });
  EXPECT_EQ(changes, (std::vector<std::string>{"28+", "00+", "00-", "28-", "04+", "04-"}));
}

void PushSpace(uint32_t type, uint8_t state) {
  SDL_Event ev;
  std::memset(&ev, 0, sizeof ev);
  ev.type = type;
  ev.key.state = state;
  ev.key.keysym.sym = SDLK_SPACE;
  ev.key.keysym.scancode = SDL_SCANCODE_SPACE;
  SDL_PushEvent(&ev);
}

// SPACE makes a text event besides its key down, as on a real keyboard.
void PressSpaceWithText() {
  PushSpace(SDL_KEYDOWN, SDL_PRESSED);
  SDL_Event ev;
  std::memset(&ev, 0, sizeof ev);
  ev.type = SDL_TEXTINPUT;
  ev.text.text[0] = ' ';
  SDL_PushEvent(&ev);
  PushSpace(SDL_KEYUP, SDL_RELEASED);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// The menu's keys never reach the machine, not even through the text event of
// the SPACE that closes it.
TEST_F(Window, SpaceThatClosesTheMenuTypesNothing) {
  bool open_after_toggle = false, open_after_exit = true;
  std::vector<std::string> changes = MatrixChangesWhile(settings, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(EmuPostHostKey("f12"));
    PressSpaceWithText();  // toggles the card on the first row; its text is the menu's
    open_after_toggle = EmuSettingsMenuOpen();
    EXPECT_TRUE(EmuPostHostKey("up"));  // the button row
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(EmuPostHostKey("right"));  // EXIT
    PressSpaceWithText();
    open_after_exit = EmuSettingsMenuOpen();
  });
  EXPECT_TRUE(open_after_toggle);
  EXPECT_FALSE(open_after_exit);
  EXPECT_EQ(changes, std::vector<std::string>{});
}

// A gamepad plugged in while the menu is open is taken, but the buttons held
// on it reach the machine only once the menu has closed.
TEST_F(Window, GamepadAddedWhileTheMenuIsOpenLeavesTheJoystickAlone) {
  // The hidden window never has the focus, and SDL drops a gamepad's events
  // for a program without it unless told otherwise.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  uint8_t fire_in_menu = 1, fire_after_menu = 0;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(EmuPostHostKey("f12"));
    // The window loop has set SDL up once the menu shows: only then may
    // this thread use SDL's joysticks (a fixed wait alone is a race).
    for (int i = 0; i < 500 && !EmuSettingsMenuOpen(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);  // fire
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fire_in_menu = EmuSettingsMenuOpen() ? joystick_lines[4].load() : 2;
    EXPECT_TRUE(EmuPostHostKey("esc"));
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fire_after_menu = joystick_lines[4].load();
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    EmuPostQuit();
  });
  EXPECT_EQ(EmuRunWindow(settings, true), 0);
  poster.join();
  EXPECT_EQ(fire_in_menu, 0);
  EXPECT_EQ(fire_after_menu, 1);
  EmuReleaseJoystickLines();
  unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
}

// The times the kernel has put a thread to sleep at its own request.
long SleepsOfThread(pid_t tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

// A shown window with no window system behind it (the dummy driver) never has
// the focus, so the machine pauses after its first second as a window in the
// background does; the loop then rests until an event (here the quit) instead
// of looking for events every millisecond.
TEST_F(Window, PausedLoopWithoutAWindowSystemRestsUntilAnEvent) {
  settings.pause_in_background = true;
  const pid_t loop_thread = static_cast<pid_t>(syscall(SYS_gettid));
  long sleeps = -1;
  std::thread watcher([&] {
    for (int i = 0; i < 3000 && !EmuPaused(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long before = SleepsOfThread(loop_thread);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    sleeps = SleepsOfThread(loop_thread) - before;
    EmuPostQuit();
  });
  EXPECT_EQ(EmuRunWindow(settings, false), 0);
  watcher.join();
  EXPECT_TRUE(EmuPaused());
  EmuSetPaused(false);
  // Four rests of a quarter second each, and a few wakes to spare; looking
  // every millisecond would be hundreds.
  EXPECT_GE(sleeps, 0);
  EXPECT_LT(sleeps, 40) << "sleeps in one second";
}

TEST_F(Window, ScaleTooLargeFailsWithOne) {
  settings.scale = 6000000;  // 400 x scale does not fit a window size
  testing::internal::CaptureStderr();
  EXPECT_EQ(EmuRunWindow(settings, true), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("velka: cannot open a window: "), std::string::npos);
}

TEST(Picture, FortyColumnsFramedInTheBorderColour) {
  uint32_t palette[64];
  for (uint32_t i = 0; i < 64; ++i) palette[i] = 0x010101u * i;
  std::vector<uint8_t> indexes(64000, 0);
  indexes[0] = 5;                   // top left
  indexes[199 * 320 + 319] = 0x47;  // bottom right: only the low 6 bits count
  std::vector<uint32_t> pixels(400 * 240, 0);
  EmuComposePicture40(pixels.data(), indexes.data(), palette, 0x42);  // border index 2 after masking
  EXPECT_EQ(pixels[0], 0xFF020202u);
  EXPECT_EQ(pixels[19 * 400 + 40], 0xFF020202u);
  EXPECT_EQ(pixels[20 * 400 + 39], 0xFF020202u);
  EXPECT_EQ(pixels[20 * 400 + 40], 0xFF050505u);
  EXPECT_EQ(pixels[20 * 400 + 41], 0xFF000000u);
  EXPECT_EQ(pixels[219 * 400 + 359], 0xFF070707u);
  EXPECT_EQ(pixels[219 * 400 + 360], 0xFF020202u);
  EXPECT_EQ(pixels[239 * 400 + 399], 0xFF020202u);
}

TEST(Picture, EightyColumnsUseTheLowFourBits) {
  uint32_t palette[16];
  for (uint32_t i = 0; i < 16; ++i) palette[i] = 0x100000u * i;
  std::vector<uint8_t> indexes(128000, 0);
  indexes[0] = 0x13;
  std::vector<uint32_t> pixels(800 * 240, 0);
  EmuComposePicture80(pixels.data(), indexes.data(), palette, 0x00ABCDEF);
  EXPECT_EQ(pixels[20 * 800 + 79], 0xFFABCDEFu);
  EXPECT_EQ(pixels[20 * 800 + 80], 0xFF300000u);
  EXPECT_EQ(pixels[219 * 800 + 719], 0xFF000000u);
  EXPECT_EQ(pixels[219 * 800 + 720], 0xFFABCDEFu);
}

TEST(HostKeys, NamesKnownWithoutAWindow) {
  struct Case {
    const char* name;
    bool known;
  } cases[] = {{"a", true},          {"A", true},        {"f3", true},       {"f12", true},
               {"ctrl+shift+f12", true}, {"cmd+alt+q", true}, {"kp0", true},  {"kp5", true},
               {"esc", true},        {"backspace", true}, {"kpx", false},    {"kp10", false},
               {"f13", false},       {"", false},        {"shift+", false},  {"Up", false},
               {"RETURN", false}};
  for (const Case& c : cases) EXPECT_EQ(EmuHostKeyKnown(c.name), c.known) << c.name;
}

TEST(Border, SizeIsFortyByTwenty) {
  int lr = 0, tb = 0;
  EXPECT_TRUE(EmuBorderSize(&lr, &tb));
  EXPECT_EQ(lr, 40);
  EXPECT_EQ(tb, 20);
}

}  // namespace
