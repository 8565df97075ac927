// The text console: logical lines, scrolling, the write runs, insert and delete,
// line input and the 80-column line editor.
#include <gtest/gtest.h>

#include <string>

#include "firmware/ui/console.h"
#include "tests/support/ui_fixture.h"

using namespace ui_fixture;

namespace {

class Console : public ::testing::Test {
 protected:
  // Every test starts from fresh_state(true) with the cursor at the top left; TearDown clears the
  // video port writer so no later test writes through it.
  void SetUp() override {
    fresh_state(true);
    set_cursor(0, 0);
  }
  void TearDown() override { EmuSetVideoPortWriter(nullptr); }

  static void print_n(char c, int n) {
    for (int i = 0; i < n; i++) console_putchar(static_cast<uint8_t>(c));
  }
  // One character per screen row: '1' where row_links marks that row as running on into the next.
  static std::string links() {
    std::string s;
    for (int r = 0; r < 25; r++) s += screen_shadow.row_links[r] ? '1' : '0';
    return s;
  }
  void expect_board_agrees() {
    EXPECT_EQ(board_mismatches(), std::vector<std::string>{});
  }
};

TEST_F(Console, WrappingLinksRowsIntoLogicalLinesOfAtMostFour) {
  set_cursor(0, 5);
  // 41 characters fill row 5 and put one on row 6, so row 5 links on and the cursor stops at
  // column 1.
  print_n('a', 41);
  EXPECT_EQ(screen_shadow.row_links[5], 1);
  EXPECT_EQ(screen_shadow.row_links[6], 0);
  EXPECT_EQ(cursor_row(), 6);
  EXPECT_EQ(cursor_col(), 1);
  expect_board_agrees();

  clear_screen(' ');
  set_cursor(0, 0);
  print_n('b', 170);  // five rows: the last four stay one logical line
  // 170 characters span rows 0 to 4 (4 × 40 + 10); with at most four rows per line, row 0 is cut
  // loose and rows 1 to 4 stay linked.
  EXPECT_EQ(links().substr(0, 6), "011100");
  EXPECT_EQ(logical_line_start(4), 1);
  EXPECT_EQ(logical_line_rows(1), 4);
  EXPECT_EQ(logical_line_start(0), 0);
  EXPECT_EQ(logical_line_rows(0), 1);
  expect_board_agrees();
}

TEST_F(Console, NewlineLeavesTheWholeLogicalLine) {
  set_cursor(0, 3);
  print_n('x', 100);  // rows 3, 4, 5
  set_cursor(7, 3);
  // The line covers rows 3 to 5 (40 + 40 + 20), so the newline from row 3 lands on row 6, column
  // 0.
  console_newline();
  EXPECT_EQ(cursor_row(), 6);
  EXPECT_EQ(cursor_col(), 0);
  expect_board_agrees();
}

TEST_F(Console, PrintingPastTheBottomScrollsOrOverwrites) {
  set_cursor(0, 24);
  console_print("first");
  set_cursor(0, 24);
  print_n('y', 45);  // wraps past row 24: the screen scrolls
  // Row 24 takes 40 y's over "first" and scrolls up to row 23; the other five land on the new row
  // 24, linked from 23.
  EXPECT_EQ(row_text(23).substr(0, 5), "yyyyy");
  EXPECT_EQ(row_text(24).substr(0, 6), "yyyyy ");
  EXPECT_EQ(cursor_row(), 24);
  EXPECT_EQ(cursor_col(), 5);
  EXPECT_EQ(links().substr(20), "00010");
  expect_board_agrees();

  set_scroll_off(1);
  clear_screen(' ');
  set_cursor(0, 23);
  console_print("above");
  set_cursor(0, 24);
  // With scrolling off, the 42 z's wrap back over row 24 from column 0: the last two overwrite
  // columns 0 and 1, leaving the cursor at 2 and row 23 untouched.
  print_n('z', 42);
  EXPECT_EQ(row_text(23).substr(0, 5), "above");
  EXPECT_EQ(row_text(24).substr(0, 3), "zzz");
  EXPECT_EQ(cursor_col(), 2);
  expect_board_agrees();
  set_scroll_off(0);
}

TEST_F(Console, WriteSendsRunsOfMoreThanThreeAsOneCommand) {
  fresh_state(false);  // count the frames the console sends
  struct Case {
    const char* text;
    int print_chars;
    int put_chars;
  };
  // Three characters go as three single PRINT_CHAR commands; four or more go as one PUT_CHARS run.
  const Case cases[] = {
      {"abc", 3, 0},
      {"abcd", 0, 1},
      {"abcd\rwxyz", 0, 2},  // the CR ends the run and goes alone (as a newline)
  };
  for (const Case& c : cases) {
    clear_screen(' ');
    set_cursor(0, 2);
    sent.clear();
    console_write(c.text, strlen(c.text));
    int prints = 0, puts = 0;
    // Each frame is four bytes of framing plus sent[at + 2] payload bytes, with the command at
    // offset 1.
    for (size_t at = 0; at + 4 <= sent.size(); at += sent[at + 2] + 4u) {
      if (sent[at + 1] == VID_PRINT_CHAR) prints++;
      if (sent[at + 1] == VID_PUT_CHARS) puts++;
    }
    EXPECT_EQ(prints, c.print_chars) << c.text;
    EXPECT_EQ(puts, c.put_chars) << c.text;
  }
  EXPECT_EQ(row_text(2).substr(0, 4), "abcd");
  EXPECT_EQ(row_text(3).substr(0, 4), "wxyz");
}

TEST_F(Console, WriteWrapsThroughColumn39) {
  set_cursor(30, 1);
  const char text[] = "0123456789ABCDEFGHIJ";
  console_write(text, 20);
  // Columns 30 to 39 take the first ten characters and the rest wrap onto row 2, which row 1 now
  // links to.
  EXPECT_EQ(row_text(1).substr(30), "0123456789");
  EXPECT_EQ(row_text(2).substr(0, 10), "ABCDEFGHIJ");
  EXPECT_EQ(screen_shadow.row_links[1], 1);
  EXPECT_EQ(cursor_row(), 2);
  EXPECT_EQ(cursor_col(), 10);
  expect_board_agrees();
}

TEST_F(Console, DeleteAndInsertWorkAcrossTheLogicalLine) {
  set_cursor(0, 0);
  // Row 0 holds a to n (cell 39 is 'n', since 39 mod 26 = 13) and row 1 holds o to s.
  for (int i = 0; i < 45; i++) console_putchar(static_cast<uint8_t>('a' + i % 26));
  set_cursor(3, 0);
  console_delete_char();  // the first character of row 1 comes up into column 39
  EXPECT_EQ(row_text(0).substr(0, 4), "abce");
  EXPECT_EQ(row_text(0)[39], 'o');  // 'n' was at 39, then 'o' (cell 40) moved up
  EXPECT_EQ(row_text(1).substr(0, 5), "pqrs ");
  expect_board_agrees();

  set_cursor(0, 0);
  console_insert_char('Z');
  // Inserting at the start pushes 'o' from column 39 of row 0 to the front of row 1.
  EXPECT_EQ(row_text(0).substr(0, 4), "Zabc");
  EXPECT_EQ(row_text(1).substr(0, 5), "opqrs");
  EXPECT_EQ(cursor_col(), 1);
  expect_board_agrees();

  // A full last row carries its last character into a new linked row.
  clear_screen(' ');
  set_cursor(0, 10);
  print_n('q', 40);
  clear_row_link(10);  // row 10 stands alone
  set_cursor(0, 11);
  console_print("keep");  // the next row is blanked and joins the line
  set_cursor(5, 10);
  // Row 10 is full, so inserting at column 5 pushes its last 'q' out into row 11.
  console_insert_char('I');
  EXPECT_EQ(screen_shadow.row_links[10], 1);
  EXPECT_EQ(row_text(11).substr(0, 2), "q ");
  expect_board_agrees();
}

TEST_F(Console, LineInputIn40Columns) {
  struct Case {
    const char* name;
    std::vector<uint8_t> keys;
    size_t size;
    bool result;
    const char* text;
  };
  // A size of 5 leaves room for four characters and the terminator, so the fifth key ends input
  // like a return; the tab takes 'a' at column 0 to column 4, giving three spaces; size 1 gives an
  // empty line and true.
  const Case cases[] = {
      {"return", {'h', 'i', 13}, 16, true, "hi"},
      {"full buffer ends as return", {'a', 'b', 'c', 'd', 'e', 'f', 13}, 5, true, "abcd"},
      {"del removes the last", {'a', 'b', 8, 'c', 13}, 16, true, "ac"},
      {"del at the start", {8, 'x', 13}, 16, true, "x"},
      {"tab to the next multiple of 4", {'a', 9, 'b', 13}, 16, true, "a   b"},
      {"break", {'a', 24}, 16, false, "a"},
      {"other keys ignored", {1, 200, 'k', 13}, 16, true, "k"},
      {"size 1", {}, 1, true, ""},
  };
  for (const Case& c : cases) {
    key_buffer_clear();
    clear_screen(' ');
    set_cursor(0, 3);
    keys(c.keys);
    // "junk" is there so each case shows that line_input wrote its own terminator.
    char buffer[32] = "junk";
    EXPECT_EQ(line_input(buffer, c.size), c.result) << c.name;
    EXPECT_STREQ(buffer, c.text) << c.name;
    if (c.result) {
      EXPECT_EQ(row_text(3).substr(0, strlen(c.text)), c.text) << c.name;
    }
  }
  char none[1] = {'x'};
  EXPECT_FALSE(line_input(none, 0));  // no room: nothing written
  EXPECT_EQ(none[0], 'x');
}

TEST_F(Console, StatusRowIsReversedAndPadded) {
  set_colour(0x06);
  status_show("Page 1");
  // The six characters are padded with 34 spaces to the full 40 columns, all in the reversed
  // colour.
  EXPECT_EQ(row_text(24), "Page 1" + std::string(34, ' '));
  EXPECT_EQ(screen_shadow.colours[24 * 40], reversed_colour(0x06));
  EXPECT_EQ(screen_shadow.colours[24 * 40 + 39], reversed_colour(0x06));
  EXPECT_EQ(screen_shadow.reverse, 0);
  expect_board_agrees();
}

class WideEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_state(true);
    go_wide();
  }
  void TearDown() override { EmuSetVideoPortWriter(nullptr); }
  char line[64] = {};
  // Feeds each character and returns what the last key gave: 1 for return, -1 for break.
  int8_t feed(const char* text) {
    int8_t r = 0;
    while (*text) r = line_edit_key(static_cast<uint8_t>(*text++), line, sizeof line);
    return r;
  }
};

TEST_F(WideEditor, EditsInsertDeleteAndRecall) {
  print_80(">>> ", 4);
  line_edit_begin();
  feed("helo");
  line_edit_key(4, line, sizeof line);  // left
  feed("l");
  // The prompt takes columns 0 to 3, so editing starts at 4; left then 'l' makes "hello" with the
  // cursor at 4 + 4 = 8.
  EXPECT_EQ(wide_row(0, 4, 6), "hello ");
  EXPECT_EQ(cursor_x_80(), 8);
  line_edit_key(8, line, sizeof line);  // DEL: the second l
  EXPECT_EQ(wide_row(0, 4, 6), "helo  ");
  line_edit_key(127, line, sizeof line);  // delete at the cursor: o
  EXPECT_EQ(wide_row(0, 4, 6), "hel   ");
  EXPECT_EQ(line_edit_key(13, line, sizeof line), 1);
  EXPECT_STREQ(line, "hel");

  newline_80();
  line_edit_begin();
  EXPECT_TRUE(line_edit_empty());
  line_edit_key(1, line, sizeof line);  // up: the kept line comes back
  EXPECT_FALSE(line_edit_empty());
  EXPECT_EQ(wide_row(1, 0, 3), "hel");
  // Break ends the edit with -1, yet line still holds the recalled "hel".
  EXPECT_EQ(line_edit_key(24, line, sizeof line), -1);
  EXPECT_STREQ(line, "hel");
}

TEST_F(WideEditor, LineKeepsItsCursorAcrossABoardScroll) {
  set_cursor_80(70, 24);
  line_edit_begin();
  feed("abcdefghij");  // runs past column 79 on row 24: the board scrolls
  EXPECT_EQ(scroll_count_80(), 1);
  EXPECT_EQ(wide_row(23, 70, 10), "abcdefghij");
  EXPECT_EQ(cursor_y_80(), 24);
  EXPECT_EQ(cursor_x_80(), 0);  // index 10 from column 70 of the moved row
  for (int i = 0; i < 5; i++) line_edit_key(4, line, sizeof line);
  // Five lefts from index 10 give index 5: row 23, column 70 + 5 = 75.
  EXPECT_EQ(cursor_y_80(), 23);
  EXPECT_EQ(cursor_x_80(), 75);
  feed("X");
  EXPECT_EQ(wide_row(23, 70, 10), "abcdeXfghi");
  EXPECT_EQ(wide_row(24, 0, 2), std::string("j\0", 2));  // the board scrolls in a row of 0
  EXPECT_EQ(line_edit_key(13, line, sizeof line), 1);
  EXPECT_STREQ(line, "abcdeXfghij");
}

TEST_F(WideEditor, OutputGoesToThe80ColumnPath) {
  console_print("ab\rcd");  // CR becomes a new line
  console_newline();
  const char text[] = "xyz";
  console_write(text, 3);
  EXPECT_EQ(wide_row(0, 0, 3), "ab ");
  EXPECT_EQ(wide_row(1, 0, 3), "cd ");
  EXPECT_EQ(wide_row(2, 0, 3), "xyz");
  EXPECT_EQ(row_text(0), std::string(40, ' '));  // the 40-column shadow is untouched
}

TEST_F(WideEditor, LengthIsCappedBySize) {
  line_edit_begin();
  char small[5] = {};
  // small holds four characters and the terminator, so 'e' and 'f' are dropped.
  for (const char* p = "abcdef"; *p; p++) line_edit_key(static_cast<uint8_t>(*p), small, sizeof small);
  line_edit_key(13, small, sizeof small);
  EXPECT_STREQ(small, "abcd");
}

}  // namespace
