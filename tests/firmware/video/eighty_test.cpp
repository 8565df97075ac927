// The 80-column driver: the frames it sends, its budget for kept blocks, and,
// with a real video board behind port 2, the board's 80-column screen agreeing
// cell by cell with what the driver was asked to show.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "firmware/video/eighty.h"
#include "tests/support/link_fixture.h"

using namespace link_fixture;
using Bytes = std::vector<uint8_t>;

namespace {

// Value-initialising the global state drops any mode, pen, cursor or kept blocks left by an
// earlier test.
void reset_eighty() { eighty = EightyState{}; }

class EightyFrames : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    reset_eighty();
  }
  void TearDown() override {
    reset_eighty();
    CaptureTest::TearDown();
  }
  // The frames sent since the last call, without their checksums.
  std::vector<Bytes> take() {
    std::vector<Bytes> out;
    // Each frame is a copy, so its checksum byte can be popped off.
    for (Bytes f : frames()) {
      f.pop_back();
      out.push_back(f);
    }
    captured.clear();
    return out;
  }
};

Bytes frame(uint8_t type, Bytes payload = {}) {
  Bytes f = frame_of(type, payload);
  f.pop_back();  // the checksum: take() compares frames without it
  return f;
}

TEST_F(EightyFrames, SwitchingSendsTheModeOnceAndTakesTheFortyColumnPen) {
  // The 40-column colour becomes the 80-column pen when the mode switches on.
  set_colour(0x3C);
  vid_cursor_on(4, 4, 30);
  captured.clear();
  // The first switch hides the cursor, sends 'P' (byte 80, the column count), then pen 0x3C,
  // reverse off and a clear to spaces.
  set_columns(COLUMNS_80);
  set_columns(COLUMNS_80);
  EXPECT_EQ(take(), (std::vector<Bytes>{frame(VID_CURSOR_OFF), frame(VID_COLUMNS, {'P'}), frame(VID_SET_PEN, {0x3C}),
                                        frame(VID_SET_REVERSE, {0}), frame(VID_CLEAR, {' '})}))
      << "the second call changes nothing";
  EXPECT_EQ(in_80_columns(), 1);

  set_pen_80(0x51);
  set_reverse_80(1);
  ASSERT_TRUE(vid_save_block(0, 0, 2, 2));
  // Leaving 80 columns resets the kept-block bytes to 0.
  set_columns(40);
  EXPECT_EQ(eighty.saved_block_bytes, 0);
  set_columns(COLUMNS_80);
  // Coming back takes the 40-column colour again and turns reverse off, whatever the 80-column pen
  // and reverse were before.
  EXPECT_EQ(pen_80(), 0x3C);
  EXPECT_EQ(reverse_80(), 0);
  std::vector<Bytes> sent = take();
  ASSERT_GE(sent.size(), 3u);
  // The switch to 40 sends '(' (byte 40) just before the four frames that re-enter 80 columns.
  EXPECT_EQ(sent[sent.size() - 5], frame(VID_COLUMNS, {'('}));
  EXPECT_EQ(sent[sent.size() - 3], frame(VID_SET_PEN, {0x3C}));

  // Soft reset forgets the mode without a word to the board.
  forget_80_columns();
  EXPECT_EQ(in_80_columns(), 0);
  EXPECT_TRUE(take().empty());
}

TEST_F(EightyFrames, TextGoesOutFiftyEightCellsAFrameFromBigEndianCells) {
  uint8_t text[200];
  for (int i = 0; i < 200; i++) text[i] = static_cast<uint8_t>('a' + i % 26);
  // 120 cells go 58 to a frame, 58 + 58 + 4. The length byte counts the two bytes of the
  // big-endian start cell plus the characters.
  write_text_80(0, 0, text, 120);
  std::vector<Bytes> sent = take();
  ASSERT_EQ(sent.size(), 3u);
  const int cells[3] = {0, 58, 116}, counts[3] = {58, 58, 4};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(sent[i][1], VID_PUT_CHARS);
    EXPECT_EQ(sent[i][2], counts[i] + 2);
    EXPECT_EQ((sent[i][3] << 8) | sent[i][4], cells[i]);
    EXPECT_EQ(sent[i][5], text[cells[i]]);
  }
  write_attrs_80(5, 24, text, 0);
  EXPECT_TRUE(take().empty()) << "nothing for n = 0";
  write_attrs_80(70, 24, text, 20);  // cell 1990: the screen ends after 10
  // 70 + 24 × 80 is cell 1990, or 0x07C6, and only 2000 − 1990 = 10 attributes fit.
  EXPECT_EQ(take(), (std::vector<Bytes>{frame(VID_PUT_COLOURS, {0x07, 0xC6, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'})}));
  EXPECT_EQ(cursor_x_80() + cursor_y_80(), 0) << "writing does not move the cursor";
}

TEST_F(EightyFrames, PrintWrapsAtColumnEightyAndScrollsAtTheBottom) {
  std::string letters(100, 'x');
  // From (0, 0), 100 letters fill row 0 as frames of 58 and 22 and put the last 20 at cell 80,
  // leaving the cursor at (20, 1).
  print_80(letters.data(), letters.size());
  std::vector<Bytes> sent = take();
  ASSERT_EQ(sent.size(), 3u);  // 58 + 22 on row 0, 20 on row 1
  EXPECT_EQ(sent[1][2], 22 + 2);
  EXPECT_EQ((sent[2][3] << 8) | sent[2][4], 80);
  EXPECT_EQ(sent[2][2], 20 + 2);
  EXPECT_EQ(cursor_x_80(), 20);
  EXPECT_EQ(cursor_y_80(), 1);

  set_cursor_80(0, 24);
  // From row 24 the wrap scrolls the screen up once, and the remaining 20 go to row 24 again.
  print_80(letters.data(), letters.size());
  sent = take();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[2], frame(VID_SCROLL_UP));
  EXPECT_EQ((sent[3][3] << 8) | sent[3][4], 24 * 80) << "row 24 again after the scroll";
  EXPECT_EQ(eighty.wide_scroll_count, 1);
  EXPECT_EQ(cursor_y_80(), 24);

  set_cursor_80(200, 200);
  // set_cursor_80 clamps to column 79 and row 24, read here as 79 × 100 + 24.
  EXPECT_EQ(cursor_x_80() * 100 + cursor_y_80(), 7924);
  // 'a' goes to cell 1999 (0x07CF) and ends the row, which scrolls. 'b' goes to cell 1920
  // (0x0780), the three backspaces stop at column 0, and 'c' overwrites 'b', leaving the cursor at
  // column 1.
  print_80("ab\b\b\bc", 6);
  EXPECT_EQ(cursor_x_80(), 1);
  EXPECT_EQ(take(), (std::vector<Bytes>{frame(VID_PUT_CHARS, {0x07, 0xCF, 'a'}), frame(VID_SCROLL_UP),
                                        frame(VID_PUT_CHARS, {0x07, 0x80, 'b'}),
                                        frame(VID_PUT_CHARS, {0x07, 0x80, 'c'})}))
      << "column 79: 'a' ends the row; BS never goes back past column 0";
  print_80("\r\n", 2);
  EXPECT_EQ(take(), (std::vector<Bytes>{frame(VID_SCROLL_UP)}));
  // One scroll from the earlier print, one from the 'a' and one from this line feed make 3.
  EXPECT_EQ(eighty.wide_scroll_count, 3);
  EXPECT_EQ(cursor_x_80(), 0);
}

TEST_F(EightyFrames, CellsSendAPenForEveryRunAndPutTheDriversPenBack) {
  eighty.wide_pen = 0x20;
  const uint8_t text[5] = {'a', 'b', 'c', 'd', 'e'};
  const uint8_t attrs[5] = {0x12, 0x12, 0x34, 0x12, 0x12};
  // Cells run on past column 79 into the next row: 78 and 79, then 80 and 81. A pen goes out
  // before each run of equal attributes, and the driver's pen 0x20 is sent back at the end.
  write_cells_80(78, 0, text, attrs, 5);
  EXPECT_EQ(take(), (std::vector<Bytes>{frame(VID_SET_PEN, {0x12}), frame(VID_PUT_CHARS, {0, 78, 'a', 'b'}),
                                        frame(VID_SET_PEN, {0x34}), frame(VID_PUT_CHARS, {0, 80, 'c'}),
                                        frame(VID_SET_PEN, {0x12}), frame(VID_PUT_CHARS, {0, 81, 'd', 'e'}),
                                        frame(VID_SET_PEN, {0x20})}));
  eighty.wide_reverse = 1;
  // With reverse on, each run's pen goes out in its reversed form.
  write_cells_80(0, 0, text, attrs, 1);
  EXPECT_EQ(take(), (std::vector<Bytes>{frame(VID_SET_PEN, {reversed_colour(0x12)}), frame(VID_PUT_CHARS, {0, 0, 'a'}),
                                        frame(VID_SET_PEN, {0x20})}));
}

TEST_F(EightyFrames, RowsFillsMovesAndTheCursor) {
  // From column 78 only 2 of the 5 cells fit, and from row 23 only 2 of the 4 rows, so two one-row
  // fills of 2 go out. Column 80, zero width and zero height send nothing.
  fill_rows_80(78, 23, 5, 4, '*');
  fill_rows_80(80, 0, 1, 1, '*');
  fill_rows_80(0, 0, 0, 1, '*');
  fill_rows_80(0, 0, 1, 0, '*');
  // A move passes its six bytes through unchanged.
  move_block_80(1, 2, 3, 4, 5, 6);
  EXPECT_EQ(take(), (std::vector<Bytes>{frame(VID_FILL_CELLS, {78, 23, '*', 2}), frame(VID_FILL_CELLS, {78, 24, '*', 2}),
                                        frame(VID_MOVE_BLOCK, {1, 2, 3, 4, 5, 6})}));
  set_cursor_80(12, 3);
  show_cursor_80();
  show_cursor_80();  // the board shows it already
  EXPECT_EQ(take(), (std::vector<Bytes>{frame(VID_CURSOR_ON, {12, 3, 30})}));
  dialog_cursor_shown = 0;
  // A held cursor move clamps column 90 to 79 and marks the dialog cursor shown; the flag is
  // global, so it is reset afterwards.
  set_cursor_80_held(90, 1);
  EXPECT_EQ(dialog_cursor_shown, 1);
  EXPECT_EQ(cursor_x_80(), 79);
  dialog_cursor_shown = 0;
}

TEST_F(EightyFrames, KeptBlocksStayWithinTheBudget) {
  EXPECT_FALSE(vid_save_block(0, 0, 4, 4)) << "nothing to keep in 40 columns";
  set_columns(COLUMNS_80);
  take();
  EXPECT_EQ(saved_block_cost(40, 25), 2129);
  EXPECT_EQ(saved_block_cost(80, 25), 4254);
  EXPECT_TRUE(vid_save_block(0, 0, 40, 25));
  EXPECT_TRUE(vid_save_block(40, 0, 40, 25));
  // The two halves cost 2 × 2129 = 4258.
  EXPECT_EQ(eighty.saved_block_bytes, 4258);
  // A third half would pass the budget, so it is refused.
  EXPECT_FALSE(vid_save_block(0, 0, 40, 25));
  EXPECT_TRUE(vid_save_block(0, 0, 14, 8));  // 224 + 14 + 4 = 242: exactly the budget
  EXPECT_EQ(eighty.saved_block_bytes, 4500);
  const struct {
    const char* why;
    uint8_t x, y, w, h;
  } refused[] = {{"over the budget", 0, 0, 1, 1}, {"no width", 0, 0, 0, 3}, {"no height", 0, 0, 3, 0},
                 {"column 80", 80, 0, 1, 1}, {"row 25", 0, 25, 1, 1}};
  take();
  for (const auto& r : refused) EXPECT_FALSE(vid_save_block(r.x, r.y, r.w, r.h)) << r.why;
  EXPECT_TRUE(take().empty()) << "a refused block sends nothing";
  // Putting a block back subtracts the cost of the given size, leaving 4500 − 2129 = 2371; taking
  // off 4254 more is clamped at 0.
  vid_restore_block(40, 25);
  EXPECT_EQ(eighty.saved_block_bytes, 4500 - 2129);
  vid_restore_block(80, 25);
  EXPECT_EQ(eighty.saved_block_bytes, 0) << "never below 0";
  // Restore frames carry no payload; the size only feeds the budget.
  EXPECT_EQ(take(), (std::vector<Bytes>{frame(VID_RESTORE_BLOCK), frame(VID_RESTORE_BLOCK)}));
  vid_save_block(10, 20, 30, 4);
  // A kept block's frame carries x, y, width and height.
  EXPECT_EQ(take(), (std::vector<Bytes>{frame(VID_SAVE_BLOCK, {10, 20, 30, 4})}));
}

TEST_F(EightyFrames, ABoardRestartBringsTheModeBackOnlyIfItWasOn) {
  // After a board restart the mode comes back only if it was on.
  restore_80_columns();
  EXPECT_TRUE(take().empty());
  eighty.columns_80 = 1;
  eighty.wide_pen = 0x44;
  // With the mode on, the same four frames as a switch go out, but with the stored pen rather than
  // the 40-column colour.
  restore_80_columns();
  EXPECT_EQ(take(), (std::vector<Bytes>{frame(VID_COLUMNS, {'P'}), frame(VID_SET_PEN, {0x44}), frame(VID_SET_REVERSE, {0}),
                                        frame(VID_CLEAR, {' '})}));
  // The re-entered flag reads 1 once and is cleared by that read.
  EXPECT_EQ(take_wide_reentered(), 1);
  EXPECT_EQ(take_wide_reentered(), 0);
}


class EightyOnBoard : public BoardTest {
 protected:
  void SetUp() override {
    reset_eighty();
    BoardTest::SetUp();
  }
  void TearDown() override {
    reset_eighty();
    BoardTest::TearDown();
  }
};

// What the 80-column screen should show, kept by the test itself.
struct Screen {
  // The 2000 cells of an 80 by 25 screen, one character and one colour each.
  uint8_t chars[2000], attrs[2000];
  void fill(int cell, int n, uint8_t ch, uint8_t attr) {
    std::memset(chars + cell, ch, n);
    std::memset(attrs + cell, attr, n);
  }
  void text(int cell, const std::string& s, uint8_t attr) {
    for (size_t i = 0; i < s.size(); i++) {
      chars[cell + i] = static_cast<uint8_t>(s[i]);
      attrs[cell + i] = attr;
    }
  }
  void scroll(uint8_t attr) {
    // Rows 1 to 24 (1920 bytes) move up one row, and row 24 is blanked with character 0 in the
    // given colour.
    std::memmove(chars, chars + 80, 1920);
    std::memmove(attrs, attrs + 80, 1920);
    fill(1920, 80, 0, attr);
  }
};

std::vector<std::string> wide_mismatches(const Screen& want) {
  VideoBoardSnapshot snap = board_snapshot();
  std::vector<std::string> out;
  // At most 8 entries are collected, which keeps a failure message short.
  for (int i = 0; i < 2000 && out.size() < 8; i++) {
    if (snap.chars80[i] != want.chars[i]) out.push_back("char " + std::to_string(i));
    if (snap.colours80[i] != want.attrs[i]) out.push_back("colour " + std::to_string(i));
  }
  return out;
}

TEST_F(EightyOnBoard, BoardAgreesCellByCellAfterEveryOperation) {
  const uint8_t words[] = "keep me";
  set_colour(0x3E);
  write_text(0, words, 7);  // on the 40-column screen, which must come back
  // It is static, so the capture-less step lambdas can use it.
  static Screen want;
  std::string letters;
  for (int i = 0; i < 100; i++) letters += static_cast<char>('A' + i % 26);
  const uint8_t cell_text[4] = {'W', 'X', 'Y', 'Z'};
  const uint8_t cell_attrs[4] = {0x12, 0x12, 0x34, 0x12};
  const uint8_t reversed_pen = reversed_colour(0x3E);
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"80 columns", [] {
         // Switching clears the whole screen to spaces in the 40-column colour 0x3E.
         set_columns(COLUMNS_80);
         want.fill(0, 2000, ' ', 0x3E);
       }},
      {"print with a wrap", [&] {
         // The 100 letters fill row 0 and the first 20 cells of row 1, leaving the cursor at (20,
         // 1).
         print_80(letters.data(), letters.size());
         want.text(0, letters.substr(0, 80), 0x3E);
         want.text(80, letters.substr(80), 0x3E);
       }},
      {"CR, LF and BS", [] {
         // CR and LF move to (0, 2), which is cell 160. "ab" then goes down, three backspaces
         // return to column 0, and 'c' lands over 'a'. Row 2 starts "cb" and the cursor sits at
         // cell 161.
         print_80("\r\nab\b\b\bc", 8);
         want.text(160, "cb", 0x3E);
       }},
      {"cells while reversed", [&] {
         set_reverse_80(1);
         // Cells 478 and 479 end row 5, and 480 and 481 start row 6.
         write_cells_80(78, 5, cell_text, cell_attrs, 4);
         want.text(478, "WX", 0x12);
         want.text(480, "Y", 0x34);
         want.text(481, "Z", 0x12);
       }},
      {"print while reversed", [&] {
         print_80("r", 1);
         // 'r' lands at cell 161 in the reversed form of the pen.
         want.text(161, "r", reversed_pen);
         set_reverse_80(0);
       }},
      {"attributes", [&] {
         // Only attributes change: the four cells of row 3 take new colours but keep their
         // characters.
         write_attrs_80(0, 3, cell_attrs, 4);
         want.attrs[240] = want.attrs[241] = want.attrs[243] = 0x12;
         want.attrs[242] = 0x34;
       }},
      {"keep, fill, put back", [] {
         // Keeping, overwriting and putting back the block leaves the expected screen as it was.
         ASSERT_TRUE(vid_save_block(0, 0, 30, 3));
         fill_rows_80(0, 0, 30, 3, '#');
         vid_restore_block(30, 3);
       }},
      {"fill rows cut at the edge", [] {
         set_pen_80(0x05);
         // Columns 75 to 79 of rows 23 and 24 take the fill; the rest is cut off at the screen's
         // edge.
         fill_rows_80(75, 23, 10, 5, '-');
         want.fill(23 * 80 + 75, 5, '-', 0x05);
         want.fill(24 * 80 + 75, 5, '-', 0x05);
       }},
      {"move a block", [] {
         // The 5 by 2 block at (0, 0) is copied to (10, 10); cells 810 and 890 are column 10 of
         // rows 10 and 11.
         move_block_80(0, 0, 10, 10, 5, 2);
         std::memcpy(want.chars + 810, want.chars, 5);
         std::memcpy(want.attrs + 810, want.attrs, 5);
         std::memcpy(want.chars + 890, want.chars + 80, 5);
         std::memcpy(want.attrs + 890, want.attrs + 80, 5);
       }},
      {"new line at the bottom scrolls", [] {
         set_cursor_80(0, 24);
         // "end" goes on row 24, and the line feed then scrolls it up to row 23.
         print_80("end\n", 4);
         want.text(1920, "end", 0x05);
         want.scroll(0x05);
       }},
  };
  for (const Step& step : steps) {
    step.run();
    EXPECT_EQ(wide_mismatches(want), std::vector<std::string>{}) << step.what;
  }
  show_cursor_80();
  VideoBoardSnapshot snap = board_snapshot();
  // After the final line feed the cursor is at column 0, row 24, read as 0 × 100 + 24.
  EXPECT_EQ(snap.cursor_column * 100 + snap.cursor_row, 24);
  uint16_t counters[8];
  ASSERT_TRUE(vid_link_stats(counters));
  EXPECT_EQ(counters[1], 0) << "no frame refused";

  set_columns(40);
  // Back in 40 columns the board leaves wide mode, and the "keep me" line written before the
  // switch must still match the shadow.
  EXPECT_EQ(board_snapshot().wide, 0);
  EXPECT_EQ(shadow_mismatches(), std::vector<std::string>{}) << "the 40-column screen is as it was";
}

TEST_F(EightyOnBoard, RestartBringsEightyColumnsBackCleared) {
  set_columns(COLUMNS_80);
  set_pen_80(0x29);
  print_80("lost", 4);
  ASSERT_TRUE(vid_save_block(0, 0, 4, 1));
  // The pulse on pin 52 and two board frames restart the board, which vid_service then notices.
  EmuPinWrite(52, HIGH);
  EmuPinWrite(52, LOW);
  EmuVideoBoardFrame();
  EmuVideoBoardFrame();
  vid_service();
  VideoBoardSnapshot snap = board_snapshot();
  // The mode comes back cleared to spaces in the pen 0x29 that was set, the kept blocks are gone,
  // and the re-entered flag is raised once.
  EXPECT_EQ(snap.wide, 1);
  EXPECT_EQ(snap.chars80[0], ' ');
  EXPECT_EQ(snap.colours80[1999], 0x29);
  EXPECT_EQ(eighty.saved_block_bytes, 0);
  EXPECT_EQ(take_wide_reentered(), 1);
}


}  // namespace
