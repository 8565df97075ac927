// The 80-column text mode: every command's effect and payload rule, the block
// stack (layout, budget, order), the digest and a graphics-set cell's picture.
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>

#include "rom/charsets/charsets.h"
#include "tests/boards/video/video_test_util.h"

namespace {

// Exercises the 80-column text mode by sending framed commands and then reading the board's planes
// and registers straight from vb. The Eighty fixture switches to 80 columns first, since the block
// save and restore commands are refused at 40. One table test resets the board to a fixed state
// before each Case, sends any setup frames, sends the command and checks both how far the refused
// counter grew and what the case's check sees. Other tests cover the saved-block stack's byte
// layout, its size budget and last-in-first-out order, the CRC digest's input, and how
// graphics-set cells render. SetBit reads bit cell % 8 of byte cell / 8, least significant bit
// first.
bool SetBit(int cell) { return (vb.setbits80[cell / 8] >> (cell % 8)) & 1; }
// Copies n characters starting at cell into a string, so a run of cells can be compared with one
// literal.
std::string Chars(int cell, int n) { return std::string(reinterpret_cast<const char*>(vb.chars80) + cell, n); }
// Tests compare this counter before and after a command, except where the run starts from a fresh
// fixture and zero is expected.
uint16_t Refused() { return vb.link_refused; }

class Eighty : public VideoBoardTest {
 protected:
  void SetUp() override {
    VideoBoardTest::SetUp();
    Send(VID_COLUMNS, {80});
  }
};

// One command sent to a screen in a known state (pen 0x4A, graphics set,
// reverse off, cursor at 5, 2, the letters 'a'... in every cell), and what it
// should leave.
struct Case {
  const char* name;
  Bytes setup;  // further frames before the command (already framed)
  uint8_t code;
  Bytes payload;
  // Compared as a difference, so counts left over from earlier cases do not matter.
  int refused;  // link_refused grows by this much
  // May be nullptr; then only the refusal count is checked.
  std::function<void()> check;
};

TEST_F(Eighty, CommandEffectsAndPayloadRules) {
  const Case cases[] = {
      {"chars at cell 1990 stop at 1999, with the pen and the set", {}, VID_PUT_CHARS,
       Bytes{0x07, 0xC6, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T'}, 0,
       [] {
         // 0x07C6 is cell 1990, so only the first 10 of the 20 letters fit before cell 1999.
         EXPECT_EQ(Chars(1990, 10), "ABCDEFGHIJ");
         EXPECT_EQ(vb.chars80[1989], 'a' + 1989 % 26);
         EXPECT_EQ(vb.attrs80[1999], 0x4A);
         EXPECT_TRUE(SetBit(1990) && SetBit(1999));
         EXPECT_FALSE(SetBit(1989));
       }},
      {"chars address is big-endian", {}, VID_PUT_CHARS, Bytes{0x01, 0x02, 'Z'}, 0,
       [] { EXPECT_EQ(vb.chars80[258], 'Z'); }},
      {"chars while reversed take the reversed pen", MakeFrame(VID_SET_REVERSE, {1}), VID_PUT_CHARS,
       Bytes{0, 0, 'R'}, 0, [] { EXPECT_EQ(vb.attrs80[0], ReversedColour(0x4A)); }},
      {"chars at cell 2000 ignored", {}, VID_PUT_CHARS, Bytes{0x07, 0xD0, 'X'}, 0,
       [] { EXPECT_EQ(vb.chars80[1999], 'a' + 1999 % 26); }},
      {"chars with L = 1 ignored", {}, VID_PUT_CHARS, Bytes{0}, 0, [] { EXPECT_EQ(vb.chars80[0], 'a'); }},
      {"colour bytes only", {}, VID_PUT_COLOURS, Bytes{0, 80, 0x12, 0x34}, 0,
       [] {
         // The address 0, 80 is cell 80; only colours change, and no set bit is written.
         EXPECT_EQ(vb.attrs80[80], 0x12);
         EXPECT_EQ(vb.attrs80[81], 0x34);
         EXPECT_EQ(vb.chars80[80], 'a' + 80 % 26);
         EXPECT_FALSE(SetBit(80));
       }},
      {"swap at the cursor", {}, VID_SWAP_AT_CURSOR, {}, 0,
       [] { EXPECT_EQ(vb.attrs80[2 * 80 + 5], ReversedColour(0x07)); }},
      {"print writes and advances", {}, VID_PRINT_CHAR, Bytes{'P'}, 0,
       [] {
         // The cursor at 5, 2 is cell 2 * 80 + 5 = 165.
         EXPECT_EQ(vb.chars80[165], 'P');
         EXPECT_EQ(vb.attrs80[165], 0x4A);
         EXPECT_TRUE(SetBit(165));
         EXPECT_EQ(vb.x80, 6);
       }},
      {"print after column 79 goes to the next row", MakeFrame(VID_SET_CURSOR, {79, 3}), VID_PRINT_CHAR,
       Bytes{'E'}, 0, [] {
         // Column 79 of row 3 is cell 319; the cursor then wraps to 0, 4.
         EXPECT_EQ(vb.chars80[319], 'E');
         EXPECT_EQ(vb.x80, 0);
         EXPECT_EQ(vb.y80, 4);
       }},
      {"print without advance stays", MakeFrame(VID_AUTO_ADVANCE, {0}), VID_PRINT_CHAR, Bytes{'S'}, 0,
       [] { EXPECT_EQ(vb.x80, 5); }},
      {"print CR is a new line", {}, VID_PRINT_CHAR, Bytes{13}, 0,
       [] {
         // CR writes nothing at 165 and moves the cursor to column 0 of the next row.
         EXPECT_EQ(vb.x80, 0);
         EXPECT_EQ(vb.y80, 3);
         EXPECT_EQ(vb.chars80[165], 'a' + 165 % 26);
       }},
      {"print with L = 0 changes nothing", {}, VID_PRINT_CHAR, {}, 0,
       [] {
         EXPECT_EQ(vb.chars80[165], 'a' + 165 % 26);
         EXPECT_EQ(vb.x80, 5);
       }},
      {"cursor 79, 24 taken", {}, VID_SET_CURSOR, Bytes{79, 24}, 0, [] { EXPECT_EQ(vb.x80 + vb.y80, 103); }},
      {"cursor column 80 ignored", {}, VID_SET_CURSOR, Bytes{80, 0}, 0, [] { EXPECT_EQ(vb.x80, 5); }},
      {"pen at the cursor is never reversed", MakeFrame(VID_SET_REVERSE, {1}), VID_PEN_AT_CURSOR, {}, 0,
       [] { EXPECT_EQ(vb.attrs80[165], 0x4A); }},
      {"clear keeps the cursor", {}, VID_CLEAR, Bytes{'.'}, 0,
       [] {
         // Every cell takes '.', the pen and set80 (1 from the reset).
         EXPECT_EQ(Chars(0, 3) + Chars(1997, 3), "......");
         EXPECT_EQ(vb.attrs80[1234], 0x4A);
         EXPECT_TRUE(SetBit(0) && SetBit(1999));
         EXPECT_EQ(vb.x80, 5);
       }},
      {"reverse screen recolours every cell", {}, VID_REVERSE_SCREEN, Bytes{1}, 0,
       [] {
         EXPECT_EQ(vb.reverse80, 1);
         EXPECT_EQ(vb.attrs80[0], ReversedColour(0x4A));
         EXPECT_EQ(vb.attrs80[1999], ReversedColour(0x4A));
       }},
      {"pen with two bytes refused", {}, VID_SET_PEN, Bytes{1, 2}, 1, [] { EXPECT_EQ(vb.pen80, 0x4A); }},
      {"set 2 refused", {}, VID_SET_CHARSET, Bytes{2}, 1, [] { EXPECT_EQ(vb.set80, 1); }},
      {"set bits least significant first, cut at 1999", {}, VID_PUT_SET_BITS, Bytes{0x07, 0xCD, 4, 0x0D}, 0,
       [] {
         // 0x07CD is cell 1997; 0x0D gives bits 1, 0, 1 for cells 1997 to 1999, and its fourth bit
         // would fall on cell 2000 and is dropped.
         EXPECT_TRUE(SetBit(1997));
         EXPECT_FALSE(SetBit(1998));
         EXPECT_TRUE(SetBit(1999));
       }},
      {"set bits with a wrong length refused", {}, VID_PUT_SET_BITS, Bytes{0, 0, 9, 0xFF}, 1,
       [] { EXPECT_FALSE(SetBit(0)); }},
      {"set-bit rectangle cut at column 79 and row 24", {}, VID_SET_BITS_RECT, Bytes{78, 23, 5, 5, 1}, 0,
       [] {
         // A 5 x 5 rectangle at 78, 23 keeps only columns 78 and 79 of rows 23 and 24.
         EXPECT_TRUE(SetBit(23 * 80 + 78) && SetBit(23 * 80 + 79) && SetBit(24 * 80 + 79));
         EXPECT_FALSE(SetBit(23 * 80 + 77));
         EXPECT_FALSE(SetBit(0));  // not wrapped round to the next row or the top
       }},
      {"set-bit rectangle at column 80 refused", {}, VID_SET_BITS_RECT, Bytes{80, 0, 1, 1, 1}, 1, nullptr},
      {"new line", {}, VID_NEWLINE, {}, 0, [] { EXPECT_EQ(vb.x80 * 100 + vb.y80, 3); }},
      {"left from 0, 0 stays", MakeFrame(VID_SET_CURSOR, {0, 0}), VID_MOVE_CURSOR, Bytes{4}, 0,
       [] { EXPECT_EQ(vb.x80 + vb.y80, 0); }},
      {"left from column 0 ends the row above", MakeFrame(VID_SET_CURSOR, {0, 7}), VID_MOVE_CURSOR, Bytes{4}, 0,
       [] { EXPECT_EQ(vb.x80 * 100 + vb.y80, 7906); }},
      {"right from 79, 24 scrolls", MakeFrame(VID_SET_CURSOR, {79, 24}), VID_MOVE_CURSOR, Bytes{2}, 0,
       [] {
         // x80 * 100 + y80 packs both; 24 is column 0, row 24, and row 1's first character has
         // moved up to cell 0.
         EXPECT_EQ(vb.x80 * 100 + vb.y80, 24);
         EXPECT_EQ(vb.chars80[0], 'a' + 80 % 26);
       }},
      {"down at row 24 without scrolling", Join(MakeFrame(VID_SCROLL_MODE, {1}), MakeFrame(VID_SET_CURSOR, {3, 24})),
       VID_MOVE_CURSOR, Bytes{3}, 0,
       [] {
         EXPECT_EQ(vb.y80, 24);
         EXPECT_EQ(vb.chars80[0], 'a');
       }},
      {"scroll up blanks row 24 with the pen", {}, VID_SCROLL_UP, {}, 0,
       [] {
         // Row 1 moves up with its colour 0x07, and the new row 24 holds character 0 in the pen.
         EXPECT_EQ(vb.chars80[0], 'a' + 80 % 26);
         EXPECT_EQ(vb.attrs80[0], 0x07);
         EXPECT_EQ(vb.chars80[1920], 0);
         EXPECT_EQ(vb.attrs80[1999], 0x4A);
         EXPECT_FALSE(SetBit(1920) || SetBit(1999));
       }},
      {"fill cells cut at 1999", {}, VID_FILL_CELLS, Bytes{75, 24, '#', 9}, 0,
       [] {
         // 75, 24 is cell 1995, so only 5 of the 9 cells are filled.
         EXPECT_EQ(Chars(1994, 6), std::string(1, 'a' + 1994 % 26) + "#####");
         EXPECT_EQ(vb.attrs80[1999], 0x4A);
         EXPECT_TRUE(SetBit(1995));
       }},
      {"fill cells with n = 0 ignored", {}, VID_FILL_CELLS, Bytes{0, 0, '#', 0}, 0,
       [] { EXPECT_EQ(vb.chars80[0], 'a'); }},
      {"move right over itself with a fill", MakeFrame(VID_PUT_SET_BITS, {0, 0, 2, 0x03}), VID_MOVE_BLOCK,
       Bytes{0, 0, 2, 0, 4, 1, '_'}, 0,
       [] {
         // Cells 0 to 3 move two to the right, and the two cells they leave take the fill '_' in
         // the pen.
         EXPECT_EQ(Chars(0, 7), "__abcdg");
         EXPECT_EQ(vb.attrs80[0], 0x4A);
         // Set bits 1 1 0 0 moved two cells right; the filled cells take set80.
         EXPECT_TRUE(SetBit(0) && SetBit(1) && SetBit(2) && SetBit(3));
         EXPECT_FALSE(SetBit(4) || SetBit(5));
       }},
      {"move down, cut at column 79, rows past 24 skipped", {}, VID_MOVE_BLOCK, Bytes{70, 23, 76, 24, 10, 2}, 0,
       [] {
         // Only columns 76 to 79 fit, so four of the ten characters arrive; row 25 does not exist
         // and is skipped.
         EXPECT_EQ(Chars(24 * 80 + 76, 4), Chars(23 * 80 + 70, 4));
         EXPECT_EQ(vb.chars80[24 * 80 + 75], 'a' + (24 * 80 + 75) % 26);
       }},
      {"move with a corner off the screen ignored", {}, VID_MOVE_BLOCK, Bytes{0, 0, 80, 0, 1, 1}, 0, nullptr},
      {"fill block cycles across cut-off columns", {}, VID_FILL_BLOCK, Bytes{78, 0, 4, 2, 'A', 'F'}, 0,
       [] {
         // The cycle A to F advances over columns 80 and 81 that were cut off, so row 1 starts at
         // E; colours stay 0x07.
         EXPECT_EQ(Chars(78, 2) + Chars(158, 2), "ABEF");
         EXPECT_EQ(vb.attrs80[78], 0x07);
         EXPECT_TRUE(SetBit(79) && SetBit(159));
         EXPECT_FALSE(SetBit(80));
       }},
      {"block commands of 40 columns act on the 40-column screen", {}, VID_PLOT_CHAR, Bytes{39, 24, 'q'}, 0,
       [] {
         // VID_PLOT_CHAR writes the 40-column memory at 24 * 40 + 39 = 999, leaving the 80-column
         // plane alone.
         EXPECT_EQ(vb.videomem[999], 'q');
         EXPECT_EQ(vb.chars80[79 + 24 * 80], 'a' + (24 * 80 + 79) % 26);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh board so that no earlier case's state carries over.
    EmuVideoBoardInit();
    EmuVideoBoardFrame();  // started again
    TakeReplies();
    Send(VID_COLUMNS, {80});
    // The pattern 'a' + i % 26 lets checks tell which cells a command touched.
    for (int i = 0; i < 2000; ++i) vb.chars80[i] = static_cast<uint8_t>('a' + i % 26);
    std::memset(vb.attrs80, 0x07, 2000);
    Send(VID_SET_PEN, {0x4A});
    Send(VID_SET_CHARSET, {1});
    Send(VID_SET_CURSOR, {5, 2});
    // The setup bytes are already framed and are written raw.
    if (!c.setup.empty()) Write(c.setup);
    uint16_t before = Refused();
    Send(c.code, c.payload);
    // Both counts are promoted to int, so the difference is exact for small growth.
    EXPECT_EQ(Refused() - before, c.refused);
    if (c.check) c.check();
  }
}

TEST_F(Eighty, KeptBlockLayoutAndItsReturnAfterAClear) {
  // A 10 x 5 block at 70, 20 (asked as 20 x 10): 50 characters, 50 colour
  // bytes, 7 bytes of set bits and x, y, w, h.
  for (int i = 0; i < 2000; ++i) vb.chars80[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 2000; ++i) vb.attrs80[i] = static_cast<uint8_t>(i * 7);
  // Sets column 71 in rows 20 to 24; inside the 10-wide block these are cells 1, 11, 21, 31 and
  // 41.
  Send(VID_SET_BITS_RECT, {71, 20, 1, 5, 1});  // column 71 of each row: bit 1 of every 10
  // Clipped to 80 - 70 = 10 columns and 25 - 20 = 5 rows.
  Send(VID_SAVE_BLOCK, {70, 20, 20, 10});
  // 50 characters, 50 colours, ceil(50 / 8) = 7 set-bit bytes and 4 bytes of position and size:
  // 111.
  ASSERT_EQ(vb.block_stack_used, 111);
  EXPECT_EQ(vb.saved_block_count, 1);
  const uint8_t* s = vb.block_stack;
  EXPECT_EQ(s[0], static_cast<uint8_t>(20 * 80 + 70));
  // The second row starts at 10, so rows are stored at the clipped width.
  EXPECT_EQ(s[10], static_cast<uint8_t>(21 * 80 + 70));
  // Colour bytes follow the 50 characters.
  EXPECT_EQ(s[50], static_cast<uint8_t>((20 * 80 + 70) * 7));
  EXPECT_EQ(s[99], static_cast<uint8_t>((24 * 80 + 79) * 7));
  // Cell 41 is bit 1 of byte 5, hence 0x02 there and 0x00 in byte 4.
  const uint8_t bits[7] = {0x02, 0x08, 0x20, 0x80, 0x00, 0x02, 0x00};  // cells 1, 11, 21, 31, 41
  EXPECT_EQ(Bytes(s + 100, s + 107), Bytes(bits, bits + 7));
  // The clipped rectangle is stored after the data.
  EXPECT_EQ(Bytes(s + 107, s + 111), (Bytes{70, 20, 10, 5}));

  // Charset 0 plus the clear wipe every set bit, so only the restore can bring column 71's bits
  // back.
  Send(VID_SET_CHARSET, {0});
  Send(VID_CLEAR, {' '});
  Send(VID_RESTORE_BLOCK);
  EXPECT_EQ(vb.block_stack_used, 0);
  EXPECT_EQ(vb.saved_block_count, 0);
  EXPECT_EQ(vb.chars80[20 * 80 + 70], static_cast<uint8_t>(20 * 80 + 70));
  EXPECT_EQ(vb.attrs80[24 * 80 + 79], static_cast<uint8_t>((24 * 80 + 79) * 7));
  EXPECT_TRUE(SetBit(22 * 80 + 71));
  EXPECT_FALSE(SetBit(22 * 80 + 72));
  EXPECT_EQ(vb.chars80[20 * 80 + 69], ' ') << "only the block comes back";
  EXPECT_EQ(Refused(), 0);
}

TEST_F(Eighty, StackBudgetOrderAndRefusals) {
  Send(VID_SAVE_BLOCK, {0, 0, 80, 25});
  // The whole screen costs 2000 + 2000 + 250 + 4 = 4254 bytes.
  EXPECT_EQ(vb.block_stack_used, 4254);
  Send(VID_SAVE_BLOCK, {0, 0, 80, 25});
  EXPECT_EQ(Refused(), 1) << "no room for a second screen";
  // 4471 used plus the 29 left makes a budget of 4500 bytes.
  Send(VID_SAVE_BLOCK, {0, 0, 10, 10});  // 200 + 13 + 4 = 217 still fits (4471)
  EXPECT_EQ(vb.block_stack_used, 4471);
  Send(VID_SAVE_BLOCK, {0, 0, 4, 4});    // 32 + 2 + 4 = 38 does not (29 left)
  EXPECT_EQ(Refused(), 2);

  // Last kept, first back: the small block returns over the big one.
  Send(VID_FILL_CELLS, {0, 0, '*', 200});
  // The 10 x 10 block saved from the starting screen (character 0) comes back first; cell 10 lies
  // outside it and keeps '*'.
  Send(VID_RESTORE_BLOCK);
  EXPECT_EQ(vb.chars80[0], 0);
  EXPECT_EQ(vb.chars80[10], '*');
  // The whole-screen save now restores cell 10 too and empties the stack.
  Send(VID_RESTORE_BLOCK);
  EXPECT_EQ(vb.chars80[10], 0);
  EXPECT_EQ(vb.block_stack_used, 0);
  Send(VID_RESTORE_BLOCK);
  EXPECT_EQ(Refused(), 3) << "empty stack";

  const struct {
    const char* name;
    Bytes payload;
  } bad_saves[] = {{"three bytes", {0, 0, 1}}, {"column 80", {80, 0, 1, 1}}, {"row 25", {0, 25, 1, 1}},
                   {"no width", {0, 0, 0, 1}}, {"no height", {0, 0, 1, 0}}};
  // Each malformed save must add exactly one refusal.
  for (const auto& b : bad_saves) {
    uint16_t before = Refused();
    Send(VID_SAVE_BLOCK, b.payload);
    EXPECT_EQ(Refused() - before, 1) << b.name;
  }
  EXPECT_EQ(vb.saved_block_count, 0);
  Send(VID_SAVE_BLOCK, {0, 0, 1, 1});
  Send(VID_RESTORE_BLOCK, {0});
  EXPECT_EQ(vb.saved_block_count, 1) << "a restore with a payload is refused";

  // 40 columns empty the stack and keep the planes; there the codes are refused.
  Send(VID_PUT_CHARS, {0, 10, 'k'});
  // Leaving 80 columns drops the saved blocks but keeps chars80.
  Send(VID_COLUMNS, {40});
  EXPECT_EQ(vb.block_stack_used + vb.saved_block_count, 0);
  EXPECT_EQ(vb.chars80[10], 'k');
  uint16_t before = Refused();
  Send(VID_SAVE_BLOCK, {0, 0, 1, 1});
  Send(VID_RESTORE_BLOCK);
  EXPECT_EQ(Refused() - before, 2);
  Send(VID_COLUMNS, {80});
  // Back at 80 columns the stack is still empty, so the restore is refused.
  Send(VID_RESTORE_BLOCK);
  EXPECT_EQ(Refused() - before, 3);
}

TEST_F(Eighty, DigestCoversPlanesRegistersAndTheStack) {
  Send(VID_PUT_CHARS, {0, 3, 'x', 'y'});
  Send(VID_SET_CURSOR, {7, 9});
  Send(VID_SCROLL_MODE, {1});
  Send(VID_SAVE_BLOCK, {1, 1, 3, 2});
  // The digest covers the three planes, then the 12-byte register tail, then only the used stack
  // bytes.
  Bytes all(vb.chars80, vb.chars80 + 2000);
  all.insert(all.end(), vb.attrs80, vb.attrs80 + 2000);
  all.insert(all.end(), vb.setbits80, vb.setbits80 + 250);
  // x, y, pen, set, reverse, advance, scroll XOR 1, columns, LE16 count, LE16 used.
  Bytes tail = {7, 9, 0, 0, 0, 1, 1, 80, 1, 0, 17, 0};
  all.insert(all.end(), tail.begin(), tail.end());
  // A 3 x 2 block costs 6 + 6 + 1 + 4 = 17 bytes.
  all.insert(all.end(), vb.block_stack, vb.block_stack + 17);
  EXPECT_EQ(EmuVideoScreenCrc(), crc32(0, all.data(), static_cast<uInt>(all.size())));
  uint32_t before = EmuVideoScreenCrc();
  // The scroll mode alone changes the digest.
  Send(VID_SCROLL_MODE, {0});
  EXPECT_NE(EmuVideoScreenCrc(), before);
}

TEST_F(Eighty, GraphicsSetCellsDrawFromTheGraphicsGlyphs) {
  // Graphics glyph 65 has only its top row's left half inked.
  Send(VID_DEF_GFX, {65, 0xF0, 0, 0, 0, 0, 0, 0, 0});
  Send(VID_SET_PEN, {0x12});  // foreground 0, background 2
  Send(VID_PUT_CHARS, {0, 0, 65});
  Send(VID_PUT_SET_BITS, {0, 1, 1, 1});  // cell 1: graphics set
  // The character write replaces cell 1's set bit with set80, which is still 0.
  Send(VID_PUT_CHARS, {0, 1, 65});       // takes set80 (text) again...
  Send(VID_SET_CHARSET, {1});
  Send(VID_PUT_CHARS, {0, 2, 65});       // ...while this one takes the graphics set
  EmuVideoBoardFrame();
  // 640 x 200 pixels, one byte each.
  Bytes wide(128000);
  ASSERT_TRUE(EmuCopyFrame640(wide.data(), false));
  for (int i = 0; i < 8; ++i) {
    // Text cells draw row 0 of 'A' from the font.
    uint8_t text_px = (rom_font['A'] & (0x80 >> i)) ? 0 : 2;
    EXPECT_EQ(wide[i], text_px) << i;
    EXPECT_EQ(wide[8 + i], text_px) << i;
    // Cell 2 draws from graphics glyph 65: four pixels in the foreground, then four in the
    // background.
    EXPECT_EQ(wide[16 + i], i < 4 ? 0 : 2) << i;
  }
}

}  // namespace
