// Serial console lines on port 0: the prompt's commands and the key lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/system/memory.h"
#include "firmware/video/screen_ops.h"
#include "firmware/ui/serial_console.h"
#include "protocol/crc32.h"
#include "rom/charsets/charsets.h"
#include "tests/support/ui_fixture.h"

using namespace ui_fixture;

namespace {

std::vector<std::string> fed_lines;
bool python_up = false;

class SerialConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_state(true);
    fed_lines.clear();
    python_up = false;
  }
  void TearDown() override { EmuSetVideoPortWriter(nullptr); }

  // Sends lines to port 0, runs one poll, and gives the answer lines.
  static std::vector<std::string> ask(const std::string& input, void (*poll)() = console_poll) {
    size_t mark = console_mark();
    EmuConsoleInput(input);
    poll();
    std::vector<std::string> lines;
    std::string out = console_since(mark);
    size_t at = 0;
    while (at < out.size()) {
      size_t end = out.find("\r\n", at);
      if (end == std::string::npos) end = out.size();
      lines.push_back(out.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  static void fake_python() {
    python_links.python_alive = [] { return python_up; };
    python_links.repl_feed_line = [](const char* line) { fed_lines.push_back(line); };
  }
  static std::vector<uint8_t> ring() {
    std::vector<uint8_t> out(64);
    out.resize(key_buffer_read(out.data(), out.size()));
    return out;
  }
};

TEST_F(SerialConsole, MemAnswersTheFreeMemoryTwice) {
  set_ram_limit(167936);
  char expected[64];
  snprintf(expected, sizeof expected, "MEM %lu %lu 0", static_cast<unsigned long>(heap_room()),
           static_cast<unsigned long>(heap_room()));
  EXPECT_EQ(ask("!mem\r\n"), std::vector<std::string>{expected});
}

TEST_F(SerialConsole, OtherLinesGoToPythonAndAreAnsweredReady) {
  // Without a running interpreter: only the answer, nothing on the screen.
  EXPECT_EQ(ask("print(1)\n"), std::vector<std::string>{"READY"});
  EXPECT_EQ(row_text(0), std::string(40, ' '));

  fake_python();
  EXPECT_EQ(ask("x = 1\n"), std::vector<std::string>{"READY"});
  EXPECT_TRUE(fed_lines.empty());  // still not running
  python_up = true;
  set_cursor(0, 0);
  EXPECT_EQ(ask("print(2)\n\n!dump \n!MEM\n"), (std::vector<std::string>{"READY", "READY", "READY", "READY"}));
  EXPECT_EQ(fed_lines, (std::vector<std::string>{"print(2)", "", "!dump ", "!MEM"}));
  EXPECT_EQ(row_text(0).substr(0, 9), "print(2) ");  // echoed, then a new line
  EXPECT_EQ(row_text(2).substr(0, 6), "!dump ");

  // A long line keeps its first 160 characters.
  fed_lines.clear();
  ask(std::string(200, 'a') + "\n");
  ASSERT_EQ(fed_lines.size(), 1u);
  EXPECT_EQ(fed_lines[0], std::string(160, 'a'));
}

TEST_F(SerialConsole, KeyLinesTypeIntoTheRing) {
  struct Case {
    const char* line;
    std::vector<uint8_t> keys;
    bool answered;
  };
  const Case cases[] = {
      {"!k 41 42 0d", {'A', 'B', 13}, true},
      {"!k 4142  0D", {'A', 'B', 13}, true},
      {"!k 414", {'A'}, true},          // a lone last digit is ignored
      {"!k zz", {0x33}, true},          // not refused: computed as it comes
      {"!k41", {}, false},              // no blank after the k
      {"!K 41", {}, false},
      {"!k", {}, false},
      {"print(1)", {}, false},
  };
  for (const Case& c : cases) {
    key_buffer_clear();
    std::vector<std::string> answer = ask(std::string(c.line) + "\n", console_poll_keys);
    EXPECT_EQ(ring(), c.keys) << c.line;
    EXPECT_EQ(answer, c.answered ? std::vector<std::string>{"READY"} : std::vector<std::string>{}) << c.line;
  }
  // A line is kept to 47 characters: 22 keys.
  key_buffer_clear();
  std::string packed = "!k ";
  for (int i = 0; i < 30; i++) packed += "61";
  ask(packed + "\n", console_poll_keys);
  EXPECT_EQ(ring().size(), 22u);
  // A line split across two polls is finished by the second.
  EmuConsoleInput(std::string("!k 4"));
  console_poll_keys();
  EXPECT_EQ(console_key_line_length(), 4);
  ask("3\n", console_poll_keys);
  EXPECT_EQ(ring(), std::vector<uint8_t>{'C'});
  EXPECT_EQ(console_key_line_length(), 0);
  // A statement that came right behind a key line is left where the main menu
  // looks for one, not taken as a key line and dropped.
  ask("!k 44\nprint(1)\n", console_poll_keys);
  EXPECT_EQ(ring(), std::vector<uint8_t>{'D'});
  EXPECT_EQ(Serial.peek(), 'p');
  fake_python();
  python_up = true;
  EXPECT_EQ(ask("", console_poll), std::vector<std::string>{"READY"});
  EXPECT_EQ(fed_lines, std::vector<std::string>{"print(1)"});
}

TEST_F(SerialConsole, DumpShowsTheShadow) {
  set_colour(0x21);
  const uint8_t hi[2] = {'H', 'i'};
  write_text(0, hi, 2);
  set_cursor(5, 7);
  std::vector<std::string> lines = ask("!dump\n");
  ASSERT_EQ(lines.size(), 97u);
  EXPECT_EQ(lines[0], "SCREEN");
  std::string blanks;
  for (int i = 0; i < 38; i++) blanks += "20";
  EXPECT_EQ(lines[1], "C 4869" + blanks);
  EXPECT_EQ(lines[26].substr(0, 6), "A 2121");
  EXPECT_EQ(lines[51].substr(0, 2), "S ");
  EXPECT_EQ(lines[76].size(), 2u + 256u);  // 64 palette entries
  EXPECT_EQ(lines[76].substr(0, 10), "P 0000FFFF");  // black, white, low byte first
  EXPECT_EQ(lines[77].size(), 2u + 52u);
  EXPECT_EQ(lines[78].size(), 2u + 50u);
  EXPECT_EQ(lines[79].substr(0, 2), "T ");
  EXPECT_EQ(lines[79].size(), 2u + 512u);
  EXPECT_EQ(lines[87].substr(0, 2), "G ");
  EXPECT_EQ(lines[95], "CURSOR 5 7");
  EXPECT_EQ(lines[96], "END");
  // The text set is read back from the board: glyph 'A' is the ROM's.
  std::string a = lines[79 + 2].substr(2 + (65 - 64) * 16, 16);
  char rows[17];
  for (int r = 0; r < 8; r++) snprintf(rows + 2 * r, 3, "%02X", rom_font_row(65, r));
  EXPECT_EQ(a, rows);
}

TEST_F(SerialConsole, CrcComparesTheShadowWithTheBoard) {
  EXPECT_EQ(ask("!crc\n"), std::vector<std::string>{"CRC SAME"});
  // A frame written to the board behind the firmware's back.
  const uint8_t frame[] = {0x5C, VID_PUT_CHARS, 3, 0, 0, 'Q', 0};
  uint8_t whole[sizeof frame];
  memcpy(whole, frame, sizeof frame);
  whole[sizeof frame - 1] = frame_checksum(frame, sizeof frame - 1);
  EmuVideoBoardWrite(whole, sizeof whole);
  EXPECT_EQ(ask("!crc\n"), std::vector<std::string>{"CRC CELLS"});
  set_border_colour(5);  // the firmware's own change keeps both in step
  std::vector<std::string> link = ask("!link\n");
  ASSERT_EQ(link.size(), 1u);
  EXPECT_EQ(link[0].substr(0, 6), "LINK B");
  EXPECT_NE(link[0].find(" R0"), std::string::npos);
}

TEST_F(SerialConsole, QueriesWithoutABoardAnswerNone) {
  fresh_state(false);
  EXPECT_EQ(ask("!crc\n!link\n"), (std::vector<std::string>{"CRC NONE", "LINK NONE"}));
}

TEST_F(SerialConsole, DigestsFollowTheReflectedCrc32) {
  const uint8_t check[] = "123456789";
  EXPECT_EQ(crc32_update(0, check, 9), 0xCBF43926u);
  uint32_t before[8], after[8];
  shadow_digests(before);
  put_char(3, 3, 'x');
  shadow_digests(after);
  EXPECT_NE(before[0], after[0]);
  EXPECT_EQ(before[1], after[1]);
  set_charset_rect(0, 0, 1, 1, 1);
  shadow_digests(before);
  EXPECT_NE(before[4], after[4]);
  EXPECT_EQ(before[6], after[6]);  // bit 0 of the layers is not part of region 6
}

}  // namespace
