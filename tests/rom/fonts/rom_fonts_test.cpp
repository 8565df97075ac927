// The font files of the /rom library (the upper half of code page 437 for the
// ansi module, both PETSCII sets for the petscii module) hold exactly the
// glyphs the terminal draws, so a picture looks the same in both places.
// Run with VELKA_WRITE_ROM_FONTS=1 to write the files from the tables again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/apps/terminal/terminal.h"

namespace {

const std::string kLib = std::string(VELKA_SOURCE_DIR) + "/rom/files/lib/";

std::vector<uint8_t> cp437_file() {
  const uint8_t* g = cp437_upper_glyphs();
  return std::vector<uint8_t>(g, g + 128 * 8);
}

// Glyphs 0..127: the upper-case/graphics set; 128..255: the lower-case set.
std::vector<uint8_t> petscii_file() {
  std::vector<uint8_t> out(petscii_glyphs(false), petscii_glyphs(false) + 128 * 8);
  out.insert(out.end(), petscii_glyphs(true), petscii_glyphs(true) + 128 * 8);
  return out;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void check_or_write(const std::string& path, const std::vector<uint8_t>& want) {
  if (std::getenv("VELKA_WRITE_ROM_FONTS")) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(want.data()), static_cast<std::streamsize>(want.size()));
  }
  std::vector<uint8_t> got = read_file(path);
  ASSERT_EQ(got.size(), want.size()) << path;
  for (size_t i = 0; i < want.size(); i++) ASSERT_EQ(got[i], want[i]) << path << " glyph " << i / 8 << " row " << i % 8;
}

TEST(RomFonts, Cp437FileHoldsTheTerminalsUpperHalf) { check_or_write(kLib + "ansi/cp437.chr", cp437_file()); }

TEST(RomFonts, PetsciiFileHoldsBothTerminalSets) { check_or_write(kLib + "petscii/petscii.chr", petscii_file()); }

TEST(RomFonts, SetsAreNotBlank) {
  // A table that was never filled would pass the comparison with an empty file
  // of zeros: a box piece and a PETSCII letter must have pixels.
  std::vector<uint8_t> cp = cp437_file(), pet = petscii_file();
  int lit = 0;
  for (int r = 0; r < 8; r++) lit += cp[8 * (196 - 128) + r];  // single horizontal bar
  EXPECT_NE(lit, 0);
  lit = 0;
  for (int r = 0; r < 8; r++) lit += pet[8 * 1 + r];  // screen code 1: A
  EXPECT_NE(lit, 0);
}

}  // namespace
