// The built-in font: block shapes by rule, and a glyph for every printable character.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rom/charsets/charsets.h"

namespace {

std::string Glyph(int g) {
  std::string s;
  for (int r = 0; r < 8; ++r) s += static_cast<char>(rom_font[r * 256 + g]);
  return s;
}

TEST(RomFont, BlockShapesFollowTheQuadrantRule) {
  EXPECT_EQ(Glyph(0), std::string(8, '\0'));
  EXPECT_EQ(Glyph(15), std::string(8, '\xFF'));
  EXPECT_EQ(Glyph(160), std::string(8, '\0')) << "160 is not a block shape";
  // 1: top left solid.
  EXPECT_EQ(Glyph(1), std::string("\xF0\xF0\xF0\xF0\0\0\0\0", 8));
  // 168: bottom right dithered (160 + 8).
  EXPECT_EQ(Glyph(168), std::string("\0\0\0\0\x0A\x05\x0A\x05", 8));
  // 179: solid 1, dithered 8 (176 is S1 D2, 177 S1 D4, 178 S1 D6, 179 S1 D8).
  EXPECT_EQ(Glyph(179), std::string("\xF0\xF0\xF0\xF0\x0A\x05\x0A\x05", 8));
  // 225: solid 14, dithered 1, the last mixed shape.
  EXPECT_EQ(Glyph(225), std::string("\xAF\x5F\xAF\x5F\xFF\xFF\xFF\xFF", 8));
}

TEST(RomFont, PrintableCharactersAreDistinctAndTheLogoIsDrawn) {
  std::set<std::string> seen;
  for (int c = 33; c <= 126; ++c) {
    EXPECT_NE(Glyph(c), std::string(8, '\0')) << c;
    seen.insert(Glyph(c));
  }
  EXPECT_EQ(seen.size(), 94u);
  EXPECT_EQ(Glyph(' '), std::string(8, '\0'));
  int logo_ink = 0;
  for (int g = GLYPH_LOGO_FIRST; g < GLYPH_LOGO_FIRST + 20; ++g) {
    for (char row : Glyph(g)) logo_ink += __builtin_popcount(static_cast<uint8_t>(row));
  }
  EXPECT_GT(logo_ink, 200);
  // The dialog frame pieces meet the vertical bar.
  for (int g : {0x91, 0x85, 0x9A, 0x83, 0x81, 0x84}) EXPECT_NE(rom_font[3 * 256 + g], 0) << g;
  EXPECT_EQ(rom_font[3 * 256 + 0x92], 0xFF);
}

}  // namespace
