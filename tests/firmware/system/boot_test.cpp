// Boot: the menu choices carried out at the prompt, the loop's return to the
// menu, and setup drawing its first screen on the real video board, which
// agrees with the shadow.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator/board_layer.h"
#include "emulator/host.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/boot.h"
#include "firmware/system/clock.h"
#include "firmware/system/links.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/video_link.h"
#include "front/shadow_copy.h"

#include "boards/video/video_board.h"
#include "tests/support/temp_folder.h"

namespace {

// What the test's stand-in for the Python layer was asked to do.
std::vector<std::string> prompt_calls;
bool interpreter_started = false;

void install_prompt_links() {
  prompt_calls.clear();
  python_links = PythonLinks{};
  python_links.python_alive = [] { return interpreter_started; };
  python_links.repl_restart = [] { prompt_calls.push_back("restart"); };
  python_links.repl_control_key = [](uint8_t key) { prompt_calls.push_back("key " + std::to_string(key)); };
  python_links.repl_feed_line = [](const char* line) { prompt_calls.push_back(line); };
}

class Boot : public ::testing::Test {
 protected:
  void SetUp() override {
    EmuSetSpeed(false, 1.0);
    install_prompt_links();
  }
  void TearDown() override { python_links = PythonLinks{}; }
};

TEST_F(Boot, MenuChoicesReachThePromptAsTypedAndOnlyWhenItRuns) {
  interpreter_started = true;
  for (uint8_t choice = 0; choice < 4; choice++) carry_out_menu_choice(choice);
  ASSERT_EQ(prompt_calls.size(), 3u);
  EXPECT_EQ(prompt_calls[0], "key 29");
  EXPECT_EQ(prompt_calls[1], "import skyfort; skyfort.main()");
  // The news statement is one line: its line breaks are escapes inside the string.
  EXPECT_EQ(prompt_calls[2].find('\n'), std::string::npos);
  EXPECT_EQ(prompt_calls[2].rfind("exec(\"import velka\\ntry:\\n velka.netconnect()", 0), 0u);
  EXPECT_NE(prompt_calls[2].find("print('Pagero did not start:')"), std::string::npos);
  EXPECT_EQ(prompt_calls[2].substr(prompt_calls[2].size() - 16), "\\nvelka.menu()\")");

  // A prompt that never started (too little memory) is not fed.
  prompt_calls.clear();
  interpreter_started = false;
  for (uint8_t choice = 0; choice < 4; choice++) carry_out_menu_choice(choice);
  EXPECT_TRUE(prompt_calls.empty());
}

TEST_F(Boot, LoopReturnsToTheMenuOnRequestAndResetsKeysOnTheWay) {
  interpreter_started = true;
  const uint8_t macro[2] = {'h', 'i'};
  ASSERT_TRUE(set_function_key(1, macro, 2));
  set_ctrl_c_break(1);
  key_buffer_put('x');
  firmware_loop();
  EXPECT_TRUE(prompt_calls.empty());  // no request: the prompt is only served
  // The main menu discards the keys waiting; G (the game) comes in on the
  // serial console while it waits.
  EmuConsoleInput(std::string("!k 67\n"));
  menu_request = true;
  firmware_loop();
  EXPECT_FALSE(menu_request);
  const std::vector<std::string> expected = {"restart", "import skyfort; skyfort.main()"};
  EXPECT_EQ(prompt_calls, expected);
  EXPECT_EQ(ctrl_c_break(), 0);
  EXPECT_FALSE(key_buffer_has_keys());
}


// The frame clock of the host, for as long as the test needs the board to run.
class FrameClock {
 public:
  FrameClock() : thread_([this] {
      while (!stop_) {
        EmuVideoBoardFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
      }
    }) {}
  ~FrameClock() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(Boot, SetupDrawsItsFirstScreenAndLoadsTheCardCharacterSets) {
  const std::string card = test_support::temp_folder("boot");
  ASSERT_FALSE(card.empty());
  std::vector<uint8_t> font(2048);
  for (size_t i = 0; i < font.size(); i++) font[i] = static_cast<uint8_t>(i * 13 + 1);
  std::ofstream(card + "/CHARROM.CHR", std::ios::binary).write(reinterpret_cast<const char*>(font.data()), 2048);
  card_folder = card;
  card_present = true;
  python_links = PythonLinks{};  // no Python: the menu's choice goes nowhere
  EmuConsoleInput(std::string("!k 31\n"));  // 1 in the main menu: Python

  HostHooks hooks;
  hooks.shadow_copy = EmuShadowCopy;
  EmuSetHostHooks(hooks);
  EmuSetShadowSource(shadow_char, shadow_colour);
  EmuSetVideoPortWriter(EmuVideoBoardWrite);
  EmuSetBoardResetHandler(EmuVideoBoardResetPin);
  EmuVideoBoardInit();
  {
    FrameClock clock;
    firmware_setup();
    // The board said hello when it started; the first idle pass answers it
    // with the whole shadow.
    idle_tasks();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    idle_tasks();
  }
  EXPECT_NE(EmuConsoleOutputTail(200).find("VELKA MICROPYTHON\r\n"), std::string::npos);
  EXPECT_TRUE(EmuScanEnabled());

  static VideoBoardSnapshot snap;
  EmuVideoBoardSnapshot(&snap);
  EXPECT_EQ(snap.started, 1);
  EXPECT_EQ(0, std::memcmp(snap.characters, screen_shadow.chars, 1000));
  EXPECT_EQ(0, std::memcmp(snap.colours, screen_shadow.colours, 1000));
  EXPECT_EQ(0, std::memcmp(snap.layers, screen_shadow.layers, 1000));
  EXPECT_EQ(screen_shadow.chars[0], ' ');
  EXPECT_EQ(screen_shadow.chars[999], ' ');
  for (int g = 0; g < 256; g++)
    for (int r = 0; r < 8; r++) ASSERT_EQ(snap.text_set[r * 256 + g], font[8 * g + r]) << g;
  // The host's copy of the shadow follows every port-2 write.
  uint8_t chars[1000], colours[1000];
  EmuShadowCopyRead(chars, colours);
  EXPECT_EQ(0, std::memcmp(chars, screen_shadow.chars, 1000));

  // The soft reset renews boards, keys and screen but keeps the clock's offset.
  set_key_click(1);
  clock_offset = 4242;
  screen_shadow.chars[5] = 'Z';
  {
    FrameClock clock;
    machine_soft_reset();
    idle_tasks();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    idle_tasks();
  }
  EXPECT_EQ(clock_offset, 4242);
  EXPECT_EQ(key_click_on.load(), 0);
  EmuVideoBoardSnapshot(&snap);
  EXPECT_EQ(screen_shadow.chars[5], ' ');
  EXPECT_EQ(0, std::memcmp(snap.characters, screen_shadow.chars, 1000));
  EXPECT_EQ(snap.text_set[1 * 256 + 7], font[8 * 7 + 1]);
  clock_offset = 0;

  EmuSetVideoPortWriter(nullptr);
  std::string cmd = "rm -rf '" + card + "'";
  (void)system(cmd.c_str());
}


}  // namespace
