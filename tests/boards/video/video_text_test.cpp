// The text cursor, its advance and scroll rules, and the block operations.
#include <cstring>
#include <string>

#include "tests/boards/video/video_test_util.h"

namespace {

// Returns n characters of a row, read from the 40-column character array at row * 40 + from, so
// from + n must stay within 40.
std::string Row(const VideoBoardSnapshot& s, int row, int from = 0, int n = 40) {
  return std::string(reinterpret_cast<const char*>(s.characters) + row * 40 + from, n);
}

// The text cursor is not in the snapshot; the state text carries it.
std::pair<int, int> TextCursor() {
  std::string t = EmuVideoBoardStateText();
  auto hex = [&t](const char* name) {
    // Looks up "\n<name>:" and skips the name plus the newline and colon, then parses two hex
    // digits; the field must not open the text. For example "\nxpos:1f" gives 31.
    size_t at = t.find(std::string("\n") + name + ":") + std::strlen(name) + 2;
    return std::stoi(t.substr(at, 2), nullptr, 16);
  };
  return {hex("xpos"), hex("ypos")};
}

void Print(const std::string& text) {
  for (char c : text) Send(0x04, {static_cast<uint8_t>(c)});
}

TEST_F(VideoBoardTest, PrintingAdvancesAndWraps) {
  // The 40 'a's fill row 0, so 'b' wraps to (0, 1) and the cursor ends at (1, 1).
  Print(std::string(40, 'a') + "b");
  EXPECT_EQ(TextCursor(), std::make_pair(1, 1));
  EXPECT_EQ(Row(Snap(), 1, 0, 1), "b");
  Send(0x40, {0});  // advance off
  Send(0x05, {0, 0});
  // With advance off, each of x, y and z lands on cell (0, 0), so only 'z' stays and cell 1 keeps
  // its 'a'.
  Print("xyz");
  EXPECT_EQ(TextCursor(), std::make_pair(0, 0));
  EXPECT_EQ(Row(Snap(), 0, 0, 2), "za");
}

TEST_F(VideoBoardTest, NewLineAtTheBottomScrollsOnlyWhenScrollingIsOn) {
  // The first two bytes form a big-endian cell index: 0x03C0 is 960, which is 24 * 40.
  Send(0x01, {0x03, 0xC0, 'L', 'A', 'S', 'T'});  // row 24
  Send(0x05, {5, 24});
  Send(0x44, {1});  // scrolling off
  // On the bottom row with scrolling off, the new line only returns the cursor to column 0; the
  // text stays put.
  Send(0x41);
  EXPECT_EQ(TextCursor(), std::make_pair(0, 24));
  EXPECT_EQ(Row(Snap(), 24, 0, 4), "LAST");

  Send(0x44, {0});
  Send(0x20, {0x06});
  Send(0x05, {39, 24});
  Send(0x43, {2});  // right from (39, 24): scroll
  EXPECT_EQ(TextCursor(), std::make_pair(0, 24));
  VideoBoardSnapshot s = Snap();
  EXPECT_EQ(Row(s, 23, 0, 4), "LAST");
  EXPECT_EQ(s.characters[24 * 40], 0);
  EXPECT_EQ(s.colours[24 * 40], 0x06) << "the new row takes the pen";
}

TEST_F(VideoBoardTest, CursorMovesStopAndWrapAtTheEdges) {
  struct Move {
    int x, y, dir, want_x, want_y;
  } moves[] = {{0, 0, 4, 0, 0}, {0, 5, 4, 39, 4}, {3, 0, 1, 3, 0}, {39, 3, 2, 0, 4}, {7, 9, 3, 7, 10}, {7, 9, 9, 7, 9}};
  for (const Move& m : moves) {
    Send(0x05, {static_cast<uint8_t>(m.x), static_cast<uint8_t>(m.y)});
    Send(0x43, {static_cast<uint8_t>(m.dir)});
    EXPECT_EQ(TextCursor(), std::make_pair(m.want_x, m.want_y)) << m.x << "," << m.y << " dir " << m.dir;
  }
}

TEST_F(VideoBoardTest, RotateAndSideScrollRows) {
  std::string line;
  for (int i = 0; i < 40; ++i) line += static_cast<char>('A' + i % 26);
  Bytes put = {0, 0};
  put.insert(put.end(), line.begin(), line.end());
  Send(0x01, put);
  // 0xFF is -1, so the row rotates one cell to the left and 'A' moves to the end.
  Send(0x77, {0, 1, 0xFF});  // one cell to the left
  EXPECT_EQ(Row(Snap(), 0), line.substr(1) + line[0]);

  Send(0x01, put);
  Send(0x20, {0x06});
  Send(0x78, {0, 1, 2, 3});  // coarse 3 right, fine 2
  VideoBoardSnapshot s = Snap();
  // The coarse shift loses the last three characters and fills three blank cells, which take pen
  // 0x06.
  EXPECT_EQ(Row(s, 0), "   " + line.substr(0, 37));
  EXPECT_EQ(s.colours[0], 0x06);
  EXPECT_EQ(s.fine_scroll[0], 2);
  EXPECT_EQ(s.fine_scroll[1], 0);
}

TEST_F(VideoBoardTest, FillAndMoveBlocks) {
  Send(0x73, {38, 0, 4, 2, 65, 90});
  VideoBoardSnapshot s = Snap();
  EXPECT_EQ(Row(s, 0, 38, 2), "AB");
  EXPECT_EQ(Row(s, 1, 38, 2), "EF") << "cut columns still advance the sequence";

  Send(0x01, {0, 0, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  Send(0x72, {0, 0, 2, 0, 10, 1, 46});
  EXPECT_EQ(Row(Snap(), 0, 0, 12), "..0123456789");
}

TEST_F(VideoBoardTest, DoubleBufferRoomDependsOnTheBorder) {
  // 40 * 13 is 520 cells; the region reads as x 00, y 00, width 0x28 and height 0x0d.
  Send(0x74, {0, 0, 40, 13});  // 520 cells, border off: opens
  std::string t = EmuVideoBoardStateText();
  EXPECT_NE(t.find("db_on:01\ndb_region:0000280d\n"), std::string::npos);
  Send(0x13, {1});  // border on: shown and closed
  EXPECT_NE(EmuVideoBoardStateText().find("db_on:00\n"), std::string::npos);
  Send(0x74, {0, 0, 40, 13});  // refused silently with the border on
  EXPECT_NE(EmuVideoBoardStateText().find("db_on:00\n"), std::string::npos);
  EXPECT_EQ(Counter(1), 0);
}

TEST_F(VideoBoardTest, ClearFillsWithThePenAndKeepsTheCursor) {
  Send(0x05, {4, 4});
  Send(0x20, {0x25});
  Send(0x21, {1});
  Send(0x10, {'#'});
  VideoBoardSnapshot s = Snap();
  // Cell 777 is row 19, column 17, away from the cursor, and shows the fill's character, pen and
  // layer.
  EXPECT_EQ(s.characters[777], '#');
  EXPECT_EQ(s.colours[777], 0x25);
  EXPECT_EQ(s.layers[777], 1);
  EXPECT_EQ(TextCursor(), std::make_pair(4, 4));
}

}  // namespace
