// Zorbel behind the firmware's boot: the prompt comes up after setup, lines from
// the serial console run at it, and AC+M goes back to the main menu.
#include <string>

#include "tests/python_port/port_fixture.h"

using port_fixture::Zorbel;

namespace {

TEST_F(Zorbel, BootShowsThePromptAndSerialLinesRunThere) {
  EmuConsoleInput(std::string("!k 31\n"));  // 1 in the main menu: Python
  size_t mark = EmuConsoleOutputTail(1u << 20).size();
  firmware_setup();
  ASSERT_TRUE(python_alive());
  EXPECT_EQ(row(6).substr(0, 4), ">>> ");

  EmuConsoleInput("print(2 + 3)\n");
  firmware_loop();
  std::string s = screen();
  EXPECT_NE(s.find(">>> print(2 + 3)\n5\n>>>"), std::string::npos) << s;
  std::string port0 = EmuConsoleOutputTail(1u << 20).substr(mark);
  EXPECT_NE(port0.find("VELKA MICROPYTHON"), std::string::npos) << port0;
  EXPECT_NE(port0.find("READY"), std::string::npos) << port0;

  // A loop needs its continuation line; a file lands in the card folder.
  EmuConsoleInput("for i in range(2):\n  print('n', i)\n\nf = open('out.txt', 'w')\n"
                  "f.write('from serial')\nf.close()\n");
  firmware_loop();
  s = screen();
  EXPECT_NE(s.find("...   print('n', i)\n...\nn 0\nn 1\n>>>"), std::string::npos) << s;
  EXPECT_EQ(slurp("out.txt"), "from serial");

  // AC+M: Python ends, and the next loop pass goes through the main menu
  // (Python chosen again on the console) and starts Python again.
  key_buffer_put(14);
  firmware_loop();
  EXPECT_FALSE(python_alive());
  EmuConsoleInput(std::string("!k 31\n"));
  firmware_loop();
  EXPECT_TRUE(python_alive());
}

}  // namespace
