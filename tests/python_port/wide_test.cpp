// The prompt in 80 columns on the board: the line editor, the CTRL+8 / CTRL+4
// column switches, and a fresh start going back to 40 columns.
#include <cstring>
#include <string>

#include "tests/python_port/port_fixture.h"

using port_fixture::Zorbel;

namespace {

class Wide80 : public Zorbel {
 protected:
  // A row of the board's 80-column screen, blanks at the end left out.
  static std::string wide_row(uint8_t y) {
    static VideoBoardSnapshot snap;
    EmuVideoBoardSnapshot(&snap);
    std::string r(reinterpret_cast<const char*>(snap.chars80 + y * 80), 80);
    r.erase(r.find_last_not_of(std::string(" \0", 2)) + 1);
    return r;
  }
  static bool wide() { return in_80_columns() != 0; }
  static void type(const char* text) {
    while (*text) key_buffer_put(static_cast<uint8_t>(*text++));
  }
};

TEST_F(Wide80, LineEditorPromptAndColumnSwitches) {
  set_columns(COLUMNS_80);
  repl_start(nullptr);  // a fresh start is always in 40 columns
  EXPECT_FALSE(wide());
  EXPECT_EQ(row(6).substr(0, 4), ">>> ");

  keys({239});  // CTRL+8
  repl_console_input();
  ASSERT_TRUE(wide());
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
  EXPECT_FALSE(wide());
  EXPECT_EQ(row(1).substr(0, 4), ">>> ");
  EXPECT_EQ(repl_statement_length(), 0u);
}

TEST_F(Wide80, BoardRestartIn80ColumnsGivesAFreshPrompt) {
  repl_start(nullptr);
  keys({239});  // CTRL+8
  repl_console_input();
  ASSERT_TRUE(wide());
  enter("if True:");
  ASSERT_GT(repl_statement_length(), 0u);

  // The board restarted: the link brings 80 columns back on an empty screen
  // and the driver notes it for the prompt.
  restore_80_columns();
  repl_console_input();
  EXPECT_EQ(repl_statement_length(), 0u);
  EXPECT_EQ(wide_row(cursor_y_80()), ">>>");
  EXPECT_EQ(take_wide_reentered(), 0);  // taken once
}

}  // namespace
