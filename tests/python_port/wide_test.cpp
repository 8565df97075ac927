// The prompt in 80 columns, on a small stand-in for the 80-column driver: the
// line editor, the CTRL+8 / CTRL+4 column switches, and a fresh start going
// back to 40 columns.
#include <cstring>
#include <string>

#include "tests/python_port/port_fixture.h"

using port_fixture::Zorbel;

namespace {

struct Wide {
  char chars[25][81];
  uint8_t x = 0, y = 0, scrolls = 0;
  bool on = false;
  bool reentered = false;
};
Wide wide;

void wide_newline_fake() {
  wide.x = 0;
  if (wide.y < 24) {
    wide.y++;
    return;
  }
  memmove(wide.chars[0], wide.chars[1], sizeof wide.chars[0] * 24);
  memset(wide.chars[24], ' ', 80);
  wide.scrolls++;
}

void wide_clear() {
  for (auto& r : wide.chars) {
    memset(r, ' ', 80);
    r[80] = 0;
  }
  wide.x = wide.y = 0;
}

class Wide80 : public Zorbel {
 protected:
  void SetUp() override {
    Zorbel::SetUp();
    wide_clear();
    wide.on = false;
    wide.reentered = false;
    firmware_seams.in_80_columns = [] { return static_cast<uint8_t>(wide.on); };
    firmware_seams.set_columns = [](uint8_t mode) {
      wide.on = mode == 80;
      wide_clear();
    };
    ui_links.print_80 = [](const char* text, size_t n) {
      for (size_t i = 0; i < n; i++) {
        if (text[i] == '\n') {
          wide_newline_fake();
          continue;
        }
        wide.chars[wide.y][wide.x] = text[i];
        if (++wide.x >= 80) wide_newline_fake();
      }
    };
    ui_links.wide_newline = wide_newline_fake;
    ui_links.set_cursor_80 = [](uint8_t x, uint8_t y) {
      wide.x = x;
      wide.y = y;
    };
    ui_links.cursor_x_80 = [] { return wide.x; };
    ui_links.cursor_y_80 = [] { return wide.y; };
    ui_links.wide_scroll_count = [] { return wide.scrolls; };
    ui_links.take_wide_reentered = [] {
      uint8_t was = wide.reentered;
      wide.reentered = false;
      return was;
    };
  }
  static std::string wide_row(uint8_t y) {
    std::string r = wide.chars[y];
    r.erase(r.find_last_not_of(' ') + 1);
    return r;
  }
  static void type(const char* text) {
    while (*text) key_buffer_put(static_cast<uint8_t>(*text++));
  }
};

TEST_F(Wide80, LineEditorPromptAndColumnSwitches) {
  wide.on = true;
  repl_start(nullptr);  // a fresh start is always in 40 columns
  EXPECT_FALSE(wide.on);
  EXPECT_EQ(row(6).substr(0, 4), ">>> ");

  keys({239});  // CTRL+8
  repl_console_input();
  ASSERT_TRUE(wide.on);
  type("6 * 7");
  keys({13});
  repl_console_input();
  EXPECT_EQ(wide_row(1), ">>> 6 * 7");
  EXPECT_EQ(wide_row(2), "42");
  EXPECT_EQ(wide_row(3), ">>>");

  // A compound statement continues with "... " there too; CTRL+D on a line
  // with text does nothing.
  type("for c in 'ab':");
  keys({13});
  type("  print(c)");
  keys({13, 13});
  type("x");
  keys({31});
  while (key_buffer_has_keys()) repl_console_input();  // 16 keys a pass
  EXPECT_EQ(wide_row(4), "... " + std::string("  print(c)"));
  EXPECT_EQ(wide_row(6), "a");
  EXPECT_EQ(wide_row(7), "b");
  EXPECT_EQ(wide_row(8), ">>> x");
  EXPECT_TRUE(python_alive());

  keys({235});  // CTRL+4: 40 columns, a clear screen and a fresh prompt
  repl_console_input();
  EXPECT_FALSE(wide.on);
  EXPECT_EQ(row(1).substr(0, 4), ">>> ");
  EXPECT_EQ(repl_statement_length(), 0u);
}

TEST_F(Wide80, BoardRestartIn80ColumnsGivesAFreshPrompt) {
  repl_start(nullptr);
  keys({239});  // CTRL+8
  repl_console_input();
  ASSERT_TRUE(wide.on);
  enter("if True:");
  ASSERT_GT(repl_statement_length(), 0u);
  uint8_t prompt_row = wide.y;

  wide.reentered = true;  // what the 80-column driver notes after a board restart
  repl_console_input();
  EXPECT_EQ(repl_statement_length(), 0u);
  EXPECT_EQ(wide.y, prompt_row + 1);
  EXPECT_EQ(wide_row(wide.y), ">>>");
  EXPECT_FALSE(wide.reentered);  // taken once
}

}  // namespace
