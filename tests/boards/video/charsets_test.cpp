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

// Every glyph that the system's screens use by its meaning, and what it is.
TEST(RomFont, GlyphsUsedByMeaningAreDrawnAndDistinct) {
  const struct {
    int code;
    const char* meaning;
  } kNamed[] = {
      {15, "solid block"},       {GLYPH_SHADE, "half-tone block"},
      {19, "line bottom left"},  {20, "line bottom tee"},
      {21, "line vertical"},     {22, "line top left"},
      {23, "line top tee"},      {24, "line left tee"},
      {25, "line bottom right"}, {26, "line horizontal"},
      {27, "line right tee"},    {28, "line top right"},
      {29, "line cross"},        {0x7C, "dialog side"},
      {0x80, "dialog cross"},    {0x81, "dialog left tee"},
      {0x82, "dialog top tee"},  {0x83, "dialog bottom right"},
      {0x84, "dialog right tee"},{0x85, "dialog top right"},
      {0x86, "dialog bottom tee"},{0x91, "dialog top left"},
      {0x92, "dialog horizontal"},{0x9A, "dialog bottom left"},
      {GLYPH_ARROW_UP, "arrow up"},     {GLYPH_ARROW_DOWN, "arrow down"},
      {GLYPH_ARROW_LEFT, "arrow left"}, {GLYPH_ARROW_RIGHT, "arrow right"},
  };
  std::set<std::string> seen;
  for (const auto& g : kNamed) {
    EXPECT_NE(Glyph(g.code), std::string(8, '\0')) << g.code << " " << g.meaning;
    EXPECT_TRUE(seen.insert(Glyph(g.code)).second) << g.code << " " << g.meaning << " looks like another";
  }
}

// A line piece reaches exactly the edges its arms point to, in the middle of
// the edge, so that pieces put side by side join into one frame.
TEST(RomFont, LinePiecesJoinAtTheEdgesTheyPointTo) {
  const struct {
    int code;
    bool up, down, left, right;
  } kPieces[] = {
      {19, true, false, false, true},  {20, true, false, true, true},   {21, true, true, false, false},
      {22, false, true, false, true},  {23, false, true, true, true},   {24, true, true, false, true},
      {25, true, false, true, false},  {26, false, false, true, true},  {27, true, true, true, false},
      {28, false, true, true, false},  {29, true, true, true, true},
  };
  for (const auto& p : kPieces) {
    std::string g = Glyph(p.code);
    auto ink = [&](int x, int y) { return (static_cast<uint8_t>(g[y]) >> (7 - x)) & 1; };
    EXPECT_EQ(ink(3, 0) && ink(4, 0), p.up) << p.code;
    EXPECT_EQ(ink(3, 7) && ink(4, 7), p.down) << p.code;
    EXPECT_EQ(ink(0, 3) && ink(0, 4), p.left) << p.code;
    EXPECT_EQ(ink(7, 3) && ink(7, 4), p.right) << p.code;
    EXPECT_FALSE(ink(0, 0) || ink(7, 0) || ink(0, 7) || ink(7, 7)) << p.code << ": a corner pixel";
  }
}

// An arrow points where its name says: its head, the row or column with the
// most ink, lies on that side of the cell.
TEST(RomFont, ArrowsPointTheirWay) {
  auto head = [](int code, bool across_rows) {
    int best = -1, best_ink = -1;
    for (int i = 0; i < 8; ++i) {
      int ink = 0;
      for (int j = 0; j < 8; ++j) {
        int y = across_rows ? i : j, x = across_rows ? j : i;
        ink += (rom_font[y * 256 + code] >> (7 - x)) & 1;
      }
      if (ink > best_ink) best = i, best_ink = ink;
    }
    return best;
  };
  EXPECT_LT(head(GLYPH_ARROW_UP, true), 3);
  EXPECT_GT(head(GLYPH_ARROW_DOWN, true), 3);
  EXPECT_LT(head(GLYPH_ARROW_LEFT, false), 3);
  EXPECT_GT(head(GLYPH_ARROW_RIGHT, false), 3);
}

}  // namespace
