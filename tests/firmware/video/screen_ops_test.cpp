// Screen operations on the shadow: the results the operations must give, whatever
// the board does with the same command.
#include <gtest/gtest.h>

#include <string>

#include "firmware/video/screen_ops.h"
#include "tests/support/link_fixture.h"

using namespace link_fixture;

namespace {

// row() reads the shadow characters of row y, from column from to column to inclusive, at y * 40 +
// x.
class ScreenOps : public CaptureTest {
 protected:
  std::string row(int y, int from = 0, int to = 39) {
    std::string out;
    for (int x = from; x <= to; x++) out += static_cast<char>(screen_shadow.chars[y * 40 + x]);
    return out;
  }
  // Each cell gets the character 'a' + (x + y) % 26 and the colour x, so after a move a cell's
  // colour shows the column it came from.
  void fill_rows_with_letters() {
    for (int y = 0; y < 25; y++)
      for (int x = 0; x < 40; x++) {
        screen_shadow.chars[y * 40 + x] = static_cast<uint8_t>('a' + (x + y) % 26);
        screen_shadow.colours[y * 40 + x] = static_cast<uint8_t>(x);
      }
  }
};

// The source of 10 cells at column 35 is cut to the 5 cells before the edge, and only 2 of them
// fit at column 38. Columns 38 and 39 get 'j' and 'k' with colour 35. The source cells that were
// not overwritten, 35 to 37, take the fill character '.' in pen 0x06.
TEST_F(ScreenOps, MoveCutAtTheRightEdgeCopiesTwoCellsAndFillsTheRest) {
  fill_rows_with_letters();
  set_colour(0x06);
  move_block(35, 0, 38, 0, 10, 1, 1, '.');
  EXPECT_EQ(row(0, 33, 39), "hi...jk");
  EXPECT_EQ(screen_shadow.colours[35], 0x06);
  EXPECT_EQ(screen_shadow.colours[38], 35);
}

// The move copies from the bottom row upward, so row 24 receives the old row 23 ('a' + 23 = 'x'),
// and no row is overwritten before it is read.
TEST_F(ScreenOps, MoveDownWorksFromTheBottomAndLeavesTheTopRowFilled) {
  fill_rows_with_letters();
  move_block(0, 0, 0, 1, 40, 24, 1, ' ');
  EXPECT_EQ(row(0), std::string(40, ' '));
  EXPECT_EQ(row(1, 0, 3), "abcd");
  EXPECT_EQ(row(24, 0, 3), "xyza");
  fill_rows_with_letters();
  move_block(0, 1, 0, 0, 40, 24, 0, 0);
  EXPECT_EQ(row(0, 0, 3), "bcde");
  EXPECT_EQ(row(23, 0, 3), "yzab");
  EXPECT_EQ(row(24, 0, 3), "yzab");  // without a fill the source stays
}

// The -1 is sent as 0xFF. The 'a' from column 0 wraps round to column 39, while colour 0 stays in
// cell 0.
TEST_F(ScreenOps, RowRotationMovesCharactersButNotColours) {
  fill_rows_with_letters();
  scroll_rows(0, 1, -1);
  EXPECT_EQ(row(0, 0, 2), "bcd");
  EXPECT_EQ(screen_shadow.chars[39], 'a');
  EXPECT_EQ(screen_shadow.colours[0], 0);
  EXPECT_EQ(frames().back(), frame_of(VID_ROTATE_ROWS, {0, 1, 0xFF}));
}

// An offset of 0 leaves the shadow unchanged but still sends a frame. An offset of 2 moves the
// characters two cells right and fills the gap with spaces in the current pen, with layer 0.
TEST_F(ScreenOps, FineScrollShiftsWholeCellsOnlyAndAlwaysSends) {
  fill_rows_with_letters();
  scroll_rows_fine(0, 1, 3, 0);
  EXPECT_EQ(row(0, 0, 3), "abcd");
  EXPECT_EQ(frames().back(), frame_of(VID_SCROLL_ROWS, {0, 1, 3, 0}));
  set_colour(0x21);
  scroll_rows_fine(0, 1, 3, 2);
  EXPECT_EQ(row(0, 0, 3), "  ab");
  EXPECT_EQ(screen_shadow.colours[0], 0x21);
  EXPECT_EQ(screen_shadow.layers[0], 0);
}

// The width of 4 is cut to 2, but the sequence still counts the cut cells. Row 0 runs A B (C A),
// so row 1 starts at B.
TEST_F(ScreenOps, SequenceFillRunsOnAcrossTheCutColumns) {
  fill_block(38, 0, 4, 2, 'A', 'C');
  EXPECT_EQ(row(0, 38, 39), "AB");
  EXPECT_EQ(row(1, 38, 39), "BC");
}

// The saved buffer holds 3 bytes per cell, one 10-cell plane after another. Index 2 * 10 + 4 is
// the third plane's entry for column 39 of row 3, which carries the row link as bit 0x04.
// restore_rect sets the row link again but leaves that bit out of the shadow's layers. Unlike a
// move, a rectangle that crosses an edge is refused.
TEST_F(ScreenOps, SavedRectangleCarriesRowLinksAtTheRightEdge) {
  fill_rows_with_letters();
  set_row_link(3, 1);
  uint8_t saved[3 * 5 * 2];
  ASSERT_TRUE(save_rect(35, 3, 5, 2, saved));
  EXPECT_EQ(saved[2 * 10 + 4] & 0x04, 0x04);
  EXPECT_EQ(saved[2 * 10 + 9] & 0x04, 0);
  clear_screen(' ');
  EXPECT_EQ(row_link(3), 0);
  ASSERT_TRUE(restore_rect(35, 3, 5, 2, saved));
  EXPECT_EQ(row(3, 35, 39), "mnopq");
  EXPECT_EQ(screen_shadow.colours[3 * 40 + 36], 36);
  EXPECT_EQ(row_link(3), 1);
  EXPECT_EQ(screen_shadow.layers[3 * 40 + 39] & 0x04, 0);
  EXPECT_FALSE(save_rect(36, 0, 5, 1, saved));
  EXPECT_FALSE(restore_rect(-1, 0, 5, 1, saved));
}

// The first two lines lie wholly off the screen, so nothing is sent. The line from -5 to 44 is cut
// to 40 cells, and each cell is sent as its own frame. A length of 40000 is refused.
TEST_F(ScreenOps, LinesOffTheScreenDrawNothingAndLongLinesAreCut) {
  draw_hline(-10, -6, 3, 'x');
  draw_vline(5, 30, 40, 'x');
  EXPECT_TRUE(captured.empty());
  EXPECT_TRUE(draw_line(-5, 0, 44, 0, 'x'));
  EXPECT_EQ(row(0), std::string(40, 'x'));
  EXPECT_EQ(frames().size(), 40u);
  EXPECT_FALSE(draw_line(0, 0, 40000, 0, 'x'));
  draw_line(0, 0, 3, 3, '\\');
  EXPECT_EQ(screen_shadow.chars[3 * 40 + 3], '\\');
  EXPECT_EQ(screen_shadow.chars[2 * 40 + 2], '\\');
}

// Only row 20 gets bit 1, and this is sent as one rectangle frame of x 0, y 20, 40 wide and 1 high
// with the value 1. Row 25 lies off the screen, so it is refused.
TEST_F(ScreenOps, CharsetRowsRaiseTheLastRow) {
  EXPECT_TRUE(set_charset_rows(1, 20, 3));
  for (int y = 19; y <= 21; y++) EXPECT_EQ(screen_shadow.layers[y * 40 + 7] & 1, y == 20 ? 1 : 0) << y;
  EXPECT_EQ(frames().back(), frame_of(VID_SET_BITS_RECT, {0, 20, 40, 1, 1}));
  EXPECT_FALSE(set_charset_rows(1, 25, 30));
}

// The 'q' is at (5,5). A width of 5 ends at column 4 and misses it. Starting at -2, the 8 x 8
// rectangle is cut to 6 x 6 and reaches the 'q', while 7 x 7 is cut to 5 x 5 and does not. A zero
// width counts as blank.
TEST_F(ScreenOps, BlankRectangleTest) {
  screen_shadow.chars[5 * 40 + 5] = 'q';
  EXPECT_FALSE(is_blank_rect(0, 0, 6, 6));
  EXPECT_TRUE(is_blank_rect(0, 0, 5, 6));
  EXPECT_FALSE(is_blank_rect(-2, -2, 8, 8));  // shortened to 6 x 6 from the corner
  EXPECT_TRUE(is_blank_rect(-2, -2, 7, 7));
  EXPECT_TRUE(is_blank_rect(3, 3, 0, 4));
}

// Rectangles come from Python as any integers: sizes near the limit of int must
// be refused or cut, never wrap round into a "fitting" or an empty rectangle.
TEST_F(ScreenOps, HugeRectanglesAreRefusedOrCutWithoutWrapping) {
  // This is INT_MAX, so adding even 1 to it would overflow an int.
  constexpr int kHuge = 2147483647;
  uint8_t buffer[3 * 40 * 25];
  EXPECT_FALSE(save_rect(1, 0, kHuge, 1, buffer));
  EXPECT_FALSE(save_rect(0, 1, 1, kHuge, buffer));
  EXPECT_FALSE(restore_rect(1, 0, kHuge, 1, buffer));
  screen_shadow.chars[24 * 40 + 39] = 'q';
  // Cut to the screen, this rectangle reaches cell (39,24), where the 'q' is.
  EXPECT_FALSE(is_blank_rect(1, 1, kHuge, kHuge));
}

}  // namespace
