// The terminal's yes/no dialog: its keys, its frame in the terminal's glyphs
// and the area it marks for the terminal to restore.
#include <string>

#include "firmware/input/keyboard.h"
#include "firmware/ui/ui_kit.h"
#include "tests/firmware/apps/terminal/terminal_fixture.h"

namespace {

using term_test::TerminalScreen;

std::string row_text(int row) { return std::string(reinterpret_cast<const char*>(shadow_char + row * 40), 40); }

TEST_F(TerminalScreen, YesNoDialog) {
  for (uint8_t key : {'y', 'Y'}) {
    key_buffer_put(key);
    EXPECT_TRUE(ask_yes_no("Exit", "Unsaved buffer.", "Exit anyway?")) << key;
  }
  key_buffer_put(13);
  EXPECT_FALSE(ask_yes_no("Exit", "a", "b"));
  // 32 wide at x 4 (40 columns), 9 rows from row 8
  EXPECT_EQ(shadow_char[8 * 40 + 4], 6);
  EXPECT_EQ(shadow_char[8 * 40 + 35], 7);
  EXPECT_EQ(row_text(15).substr(5, 7), " Y or N");
  EXPECT_EQ(row_text(10).substr(5, 30), std::string(14, ' ') + "a" + std::string(15, ' '));
  EXPECT_EQ(dialog_area[0], 4);
  EXPECT_EQ(dialog_area[2], 33);
  EXPECT_EQ(dialog_area[3], 10);
}

}  // namespace
