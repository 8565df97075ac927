// Boot with the menu and the serial console: setup shows the menu, a console key
// line chooses, and the loop answers the console's lines.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "firmware/system/boot.h"
#include "firmware/ui/main_menu.h"
#include "tests/support/ui_fixture.h"

using namespace ui_fixture;

namespace {

TEST(BootWithUi, SetupRunsTheMenuAndTheLoopAnswersTheConsole) {
  fresh_state(true);
  keys({'1'});
  main_menu();  // the menu reopens on the item last used: Python
  // What the prompt would get; the console's next lines arrive once it runs.
  python_links.repl_restart = [] { EmuConsoleInput(std::string("!mem\n!crc\nprint(1)\n")); };
  std::atomic<bool> running{true};
  std::thread frames([&] {
    while (running) {
      EmuVideoBoardFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  size_t mark = console_mark();
  EmuConsoleInput(std::string("!k 2d 67\n"));  // Files, then the game key
  firmware_setup();
  EXPECT_EQ(menu_current_item(), 3);
  std::string out;
  for (int pass = 0; pass < 20000 && out.find("\r\nREADY\r\n", out.find("CRC")) == std::string::npos; pass++) {
    firmware_loop();
    out = console_since(mark);
  }
  running = false;
  frames.join();
  EXPECT_EQ(out.substr(0, 26), "VELKA MICROPYTHON\r\nREADY\r\n");
  EXPECT_NE(out.find("\r\nMEM "), std::string::npos) << out;
  EXPECT_NE(out.find("\r\nCRC SAME\r\nREADY\r\n"), std::string::npos) << out;
  EmuSetVideoPortWriter(nullptr);
  EmuSetBoardResetHandler(nullptr);
}

}  // namespace
