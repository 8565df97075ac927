// The editor core: loading into lines, the line limit, UTF-8, wrapping and the
// view, the title and status rows, search and Python colouring.
#include <gtest/gtest.h>

#include "firmware/apps/editor/editor_core.h"
#include "tests/firmware/apps/editor/editor_fixture.h"

using namespace editor_fixture;

namespace {

class EditorCore : public PaneTest {};

TEST_F(EditorCore, LoadsPiecesIntoLines) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{}, {""}},
      {{"a\nb\n"}, {"a", "b"}},
      {{"a", "\n", "b", "\n"}, {"a", "b"}},
      {{"a\n\n"}, {"a", ""}},          // only the one empty line after the last LF goes
      {{"\n"}, {""}},
      {{"one\ntwo"}, {"one", "two"}},  // no final LF: nothing dropped
      {{"x\r\n"}, {"x\r"}},            // bytes are taken as they come
  };
  // Each case opens a new buffer. Pieces may split a line anywhere and are joined. Only one empty
  // line after the final LF is dropped: "a\n\n" keeps one empty line, while "\n" leaves the single
  // line every buffer has.
  for (const Case& c : cases) {
    ASSERT_TRUE(editor_new("f"));
    for (const std::string& p : c.pieces)
      ASSERT_EQ(editor_append_text(reinterpret_cast<const uint8_t*>(p.data()), static_cast<uint32_t>(p.size())), 0);
    editor_finish_load();
    std::string joined;
    for (size_t i = 0; i < c.lines.size(); i++) joined += (i ? "\n" : "") + c.lines[i];
    ASSERT_EQ(editor_line_count(), c.lines.size()) << joined;
    for (uint32_t i = 0; i < c.lines.size(); i++) EXPECT_EQ(line(i), c.lines[i]);
    EXPECT_EQ(text(), joined);
    EXPECT_FALSE(editor_is_modified());
    expect_consistent();
  }
  // A line past the end reads as empty.
  EXPECT_EQ(line(99), "");
}

TEST_F(EditorCore, NewBufferNeedsAHookAndKeepsTheClipboard) {
  // With no allocator hook, editor_new fails and no buffer is open.
  editor_set_allocator(nullptr);
  EXPECT_FALSE(editor_new("x"));
  EXPECT_FALSE(editor_is_open());
  editor_set_allocator(test_hook);
  load("keep me\nrest");
  editor_key(139);  // CTRL+K: the first line to the clipboard
  // The new buffer starts with 1025 bytes of capacity but keeps the 8-byte clipboard ("keep me"
  // plus its LF), which CTRL+U then pastes.
  ASSERT_TRUE(editor_new("other"));
  EXPECT_EQ(editor_pane.text_capacity, 1025u);
  EXPECT_EQ(editor_pane.clip_length, 8u);
  editor_key(149);  // CTRL+U
  EXPECT_EQ(text(), "keep me\n");
  // With refuse_slot at 1, editor_new fails and leaves no buffer open.
  refuse_slot = 1;
  EXPECT_FALSE(editor_new("refused"));
  EXPECT_FALSE(editor_is_open());
}

// Return 2 means a line is too long for the width. At 40 columns, 919 bytes fit and 920 do not. At
// 80 columns, 920 fit and 1840 do not.
TEST_F(EditorCore, LongestLineFollowsTheWidth) {
  std::string ok(919, 'x');
  ASSERT_TRUE(editor_new("f"));
  EXPECT_EQ(editor_append_text(reinterpret_cast<const uint8_t*>(ok.data()), 919), 0);
  ASSERT_TRUE(editor_new("f"));
  std::string too_long = "a\n" + std::string(920, 'x');
  EXPECT_EQ(editor_append_text(reinterpret_cast<const uint8_t*>(too_long.data()), 922), 2);
  ui_fixture::go_wide();
  ASSERT_TRUE(editor_new("f"));
  EXPECT_EQ(editor_append_text(reinterpret_cast<const uint8_t*>(too_long.data()), 922), 0);
  std::string wide_too_long(1840, 'y');
  ASSERT_TRUE(editor_new("f"));
  EXPECT_EQ(editor_append_text(reinterpret_cast<const uint8_t*>(wide_too_long.data()), 1840), 2);
}

TEST_F(EditorCore, AppendRefusedByTheHook) {
  load("abc");
  refuse_slot = 0;
  std::string big(5000, 'z');
  // Return 1 means the hook refused the growth, and the text stays as it was. editor_reserve fails
  // the same way. Once it is allowed, the capacity covers the 3 bytes held plus the 5000 asked
  // for.
  EXPECT_EQ(editor_append_text(reinterpret_cast<const uint8_t*>(big.data()), 5000), 1);
  EXPECT_EQ(text(), "abc");
  EXPECT_FALSE(editor_reserve(5000));
  refuse_slot = -1;
  EXPECT_TRUE(editor_reserve(5000));
  EXPECT_GE(editor_pane.text_capacity, 5003u);
}

TEST_F(EditorCore, Utf8Check) {
  struct Case {
    std::string bytes;
    bool utf8;
  };
  // Overlong two-byte forms (C0 and C1 leads), stray or missing continuation bytes and five-byte
  // leads fail. Encoded surrogates pass.
  const Case cases[] = {
      {"", true},           {"plain", true},        {"caf\xC3\xA9", true},   {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true}, {"\xED\xA0\x80", true},  // surrogates pass
      {"\xC0\x80", false},  {"\x80", false},        {"\xC3", false},         {"\xE2\x82", false},
      {"\xC3(", false},     {"\xF8\x88\x80\x80\x80", false}, {"\xC1\xBF", false},
  };
  for (const Case& c : cases) {
    load(c.bytes);
    EXPECT_EQ(editor_text_is_utf8(), c.utf8) << testing::PrintToString(c.bytes);
  }
}

TEST_F(EditorCore, WrappedLineIn40Columns) {
  load(std::string(40, 'a') + "\nnext");
  editor_redraw();
  EXPECT_EQ(ui_fixture::row_text(1), std::string(40, 'a'));
  // A 40-byte line takes two rows at 40 columns because the cursor may sit after its last byte, at
  // column 40.
  EXPECT_EQ(ui_fixture::row_text(2), std::string(40, ' '));  // the second row of the 40-byte line
  EXPECT_EQ(ui_fixture::row_text(3).substr(0, 5), "next ");
  EXPECT_EQ(editor_rows_of(0), 2u);
  editor_key(133);  // CTRL+E
  EXPECT_EQ(cursor(), std::make_pair(0u, 40u));
  editor_place_cursor();
  EXPECT_EQ(screen_shadow.cursor_x, 0);
  EXPECT_EQ(screen_shadow.cursor_y, 2);
  editor_status_line(nullptr);
  std::string status = ui_fixture::row_text(24);
  // The status row counts line and column from 1, so column 40 reads as 41. The row's colour is
  // 0x1F.
  EXPECT_EQ(status.substr(0, 15), " 1:41  OVR \x9C   ");
  EXPECT_EQ(status.substr(18), "^G Help  AC+M Menu    ");
  EXPECT_EQ(screen_shadow.colours[24 * 40], 0x1F);
  cursor_at(0, 0);
  editor_status_line(nullptr);
  EXPECT_EQ(ui_fixture::row_text(24).substr(0, 15), " 1:1  OVR  \x9D   ");
  // A message replaces the whole row and is padded to 40 columns.
  editor_status_line(" Saved");
  EXPECT_EQ(ui_fixture::row_text(24), " Saved" + std::string(34, ' '));
}

TEST_F(EditorCore, GotoPlacesTheLineOnTheAskedRow) {
  std::string t;
  for (int i = 0; i < 100; i++) t += "line " + std::to_string(i) + "\n";
  load(t);
  // The third argument is the screen row wanted for the line, so 40 - 11 = 29 becomes the top
  // line.
  editor_goto(40, 3, 11);
  EXPECT_EQ(editor_pane.top_line, 29u);
  EXPECT_EQ(editor_cursor_row(99), 11u);
  editor_goto(5, 0, 11);  // too few lines above: as near as they allow
  EXPECT_EQ(editor_pane.top_line, 0u);
  editor_goto(60, 999, -1);  // off the screen below: brought to row 22
  EXPECT_EQ(cursor(), std::make_pair(60u, 7u));
  EXPECT_EQ(editor_cursor_row(99), 22u);
  editor_goto(10, 0, -1);  // above the top: becomes the top line
  EXPECT_EQ(editor_pane.top_line, 10u);
  // Past the end, the cursor goes to the last line, 99, since the final LF adds no line.
  editor_goto(500, 0, -1);
  EXPECT_EQ(cursor().first, 99u);
  expect_consistent();
  editor_set_top_line(200);  // never below the cursor
  EXPECT_EQ(editor_pane.top_line, 99u);
  expect_consistent();
}

TEST_F(EditorCore, TitleShowsTheNamesTailAndTheChangeMark) {
  ui_fixture::go_wide();
  editor_set_title("VelkaMax Editor");
  std::string name = "SD:/" + std::string(70, 'd') + "/end.txt";
  load("x", name.c_str());
  editor_redraw();
  std::string title = ui_fixture::wide_row(0);
  // 63 characters of the name are kept; 80 - 6 - 15 = 59 of them are shown.
  std::string shown = "VelkaMax Editor  " + name.substr(0, 63).substr(4);
  EXPECT_NE(title.find(shown), std::string::npos) << title;
  EXPECT_EQ(ui_fixture::wide_attr(0, 0), 6);
  // Typing a character marks the buffer as changed, which adds "*" after the shown name.
  editor_key('y');
  editor_status_line(nullptr);
  EXPECT_NE(ui_fixture::wide_row(0).find(shown + "*"), std::string::npos);
  std::string status = ui_fixture::wide_row(24);
  EXPECT_EQ(status.substr(19, 45), "^O Save  ^R Load  ^W Find  ^G Help  AC+M Menu");
  // The key help text replaces the right part of the status row, starting at column 19.
  editor_set_key_help("AC+M or BREAK: done");
  editor_status_line(nullptr);
  EXPECT_EQ(ui_fixture::wide_row(24).substr(19, 21), "AC+M or BREAK: done  ");
  // With a null title and a null file name, the default title and "new" are shown.
  editor_set_title(nullptr);
  editor_set_modified(false);
  editor_set_file_name(nullptr);
  editor_status_line(nullptr);
  EXPECT_NE(ui_fixture::wide_row(0).find("Zorbel Editor  new"), std::string::npos);
}

TEST_F(EditorCore, FindFoldsLettersAndNeverCrossesALineEnd) {
  load("xx abc\naBc ab\nc ABC");
  struct Case {
    uint32_t line, column;
    int direction;
    bool found;
    uint32_t at_line, at_column;
  };
  const Case cases[] = {
      {0, 0, 1, true, 0, 3},   {0, 4, 1, true, 1, 0},  {1, 1, 1, true, 2, 2},  {2, 3, 1, false, 2, 3},
      {2, 5, -1, true, 2, 2},  {2, 1, -1, true, 1, 0}, {1, 0, -1, true, 1, 0}, {0, 2, -1, false, 0, 2},
      {9, 0, 1, false, 9, 0},
  };
  for (const Case& c : cases) {
    uint32_t l = c.line, col = c.column;
    EXPECT_EQ(editor_find("ABC", &l, &col, c.direction), c.found) << c.line << ":" << c.column;
    EXPECT_EQ(l, c.at_line);
    EXPECT_EQ(col, c.at_column);
  }
  uint32_t l = 0, col = 0;
  // A pattern longer than every line matches nothing.
  EXPECT_FALSE(editor_find("longer than any line", &l, &col, -1));
}

TEST_F(EditorCore, PythonColouringSpans) {
  // One letter per byte: t text, s string, k keyword, c comment.
  struct Case {
    std::string source, spans;
  };
  // Keywords count only as whole words with matching case, so "1if", "if_", "_if" and "IF" are
  // plain text. A string runs to its closing quote, past escaped quotes, or to the line end when
  // it is unterminated. A # inside a string starts no comment.
  const Case cases[] = {
      {"if x: pass", "kkttttkkkk"},
      {"print('a#b') # c", "ttttttsssssttccc"},
      {"s = \"it\\\"s\" + 'x", "ttttssssssstttss"},
      {"1if if_ _if", "ttttttttttt"},
      {"None nonlocal yield x9", "kkkktkkkkkkkktkkkkkttt"},
      {"IF lambda", "tttkkkkkk"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> attributes(c.source.size());
    editor_colour_line(reinterpret_cast<const uint8_t*>(c.source.data()), static_cast<uint32_t>(c.source.size()),
                       attributes.data());
    std::string got;
    // Any other attribute shows as '?', so the case fails.
    for (uint8_t a : attributes) got += a == 0x71 ? 'k' : a == 0x31 ? 's' : a == 0xA1 ? 'c' : a == 0x11 ? 't' : '?';
    EXPECT_EQ(got, c.spans) << c.source;
  }
}

TEST_F(EditorCore, DrawnRowsCarryColoursAndTheMark) {
  ui_fixture::go_wide();
  // A string that begins on the first row of a wrapped line keeps its colour
  // on the second.
  std::string source = "x = '" + std::string(80, 'q') + "' # end";
  load(source + "\ndef f():");
  editor_set_colouring(true);
  editor_redraw();
  EXPECT_EQ(ui_fixture::wide_attr(1, 0), 0x11);
  EXPECT_EQ(ui_fixture::wide_attr(1, 4), 0x31);
  EXPECT_EQ(ui_fixture::wide_attr(2, 0), 0x31);
  EXPECT_EQ(ui_fixture::wide_attr(2, 6), 0x11);
  EXPECT_EQ(ui_fixture::wide_attr(2, 7), 0xA1);
  EXPECT_EQ(ui_fixture::wide_row(3, 0, 8), "def f():");
  EXPECT_EQ(ui_fixture::wide_attr(3, 0), 0x71);
  EXPECT_EQ(ui_fixture::wide_attr(3, 9), 0x11);  // blanks after the line
  cursor_at(1, 1);
  editor_key(130);  // CTRL+B: mark here
  editor_key(2);
  editor_key(2);
  EXPECT_EQ(ui_fixture::wide_attr(3, 0), 0x71);
  EXPECT_EQ(ui_fixture::wide_attr(3, 1), 0x13);
  EXPECT_EQ(ui_fixture::wide_attr(3, 2), 0x13);
  EXPECT_EQ(ui_fixture::wide_attr(3, 3), 0x11);
  // Showing a find of 3 bytes colours columns 3 to 5 with 0x13. The second CTRL+B clears the mark,
  // and false removes the highlight.
  editor_show_found(3, true);
  EXPECT_EQ(ui_fixture::wide_attr(3, 3), 0x13);
  EXPECT_EQ(ui_fixture::wide_attr(3, 6), 0x11);
  editor_key(130);
  editor_show_found(3, false);
  EXPECT_EQ(ui_fixture::wide_attr(3, 3), 0x11);
}

TEST_F(EditorCore, StatusClockRunsOnlyWhileShownIn80Columns) {
  ui_fixture::go_wide();
  load("x");
  // Setting the last poll 2000 ms back makes the next tick due at once.
  editor_pane.clock_polled_ms = EmuMillis() - 2000;
  editor_clock_tick();  // not showing: nothing
  EXPECT_EQ(ui_fixture::wide_row(24, 70, 10), std::string(10, ' '));
  editor_redraw();
  editor_status_line(nullptr);
  std::string clock = ui_fixture::wide_row(24, 70, 10);
  EXPECT_TRUE(clock.find("AM") != std::string::npos || clock.find("PM") != std::string::npos) << clock;
  // The status row is blanked, and the following tick does not repaint it because the minute shown
  // is the same.
  fill_rows_80(0, 24, 80, 1, ' ');
  editor_pane.clock_polled_ms = EmuMillis() - 2000;
  editor_clock_tick();  // the minute shown has not changed: left alone
  EXPECT_EQ(ui_fixture::wide_row(24, 70, 10), std::string(10, ' '));
}

}  // namespace
