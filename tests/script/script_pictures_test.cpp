/*
 * Tests the PNG encoder and the script commands that read the picture (pixel, rgb, cell, png,
 * screenpng). DecodePng turns the encoder's bytes back into width, height, chunk order and
 * 0x00RRGGBB pixels, checking every CRC with zlib's crc32 and inflating the IDAT data with
 * uncompress. The tests can then compare each decoded pixel with a palette lookup they compute
 * themselves. Each test sets the machine's frame buffers, palettes and the wide and menu_open
 * flags before RunScript, and these stay set for later calls in the same test, so the order of
 * steps matters.
 */
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/script_png.h"
#include "tests/script/fake_machine.h"

namespace {

// Holds the decoded picture; once DecodePng succeeds, rgb has width * height entries, and At does
// no bounds check.
struct Png {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<std::string> chunks;  // types in file order
  std::vector<uint32_t> rgb;        // 0x00RRGGBB, row after row
  // Row-major lookup: with width 6, At(2, 1) reads rgb[1 * 6 + 2], which is rgb[8].
  uint32_t At(uint32_t x, uint32_t y) const { return rgb[y * width + x]; }
};

// Reads a big-endian 32-bit value, the order PNG uses for lengths, sizes and CRCs; the bytes 00 00
// 01 40 give 320.
uint32_t Big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Reads an 8-bit RGB, non-interlaced PNG, checking the signature, every chunk's
// CRC, the header fields and each row's filter byte.
void DecodePng(const std::vector<uint8_t>& file, Png& png) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  ASSERT_GE(file.size(), 8u);
  ASSERT_TRUE(std::equal(kSignature, kSignature + 8, file.begin()));
  std::vector<uint8_t> packed;
  size_t at = 8;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the 12 bytes
  // counted beyond the length; the two asserts stop any read past the end of the file.
  while (at < file.size()) {
    ASSERT_LE(at + 12, file.size());
    uint32_t length = Big32(&file[at]);
    ASSERT_LE(at + 12 + length, file.size());
    std::string type(file.begin() + at + 4, file.begin() + at + 8);
    const uint8_t* data = &file[at + 8];
    // The CRC covers the type and the data but not the length, so it starts at at + 4 and spans
    // length + 4 bytes.
    uint32_t crc = static_cast<uint32_t>(crc32(0, &file[at + 4], length + 4));
    EXPECT_EQ(Big32(data + length), crc) << type;
    png.chunks.push_back(type);
    if (type == "IHDR") {
      ASSERT_EQ(length, 13u);
      png.width = Big32(data);
      png.height = Big32(data + 4);
      // Requires bit depth 8, colour type 2 (truecolour), and compression, filter and interlace
      // methods all 0, so the pixel loop below can read three bytes per pixel.
      EXPECT_EQ(std::vector<uint8_t>(data + 8, data + 13), (std::vector<uint8_t>{8, 2, 0, 0, 0}));
    } else if (type == "IDAT") {
      // IDAT data is joined in file order, since one zlib stream may be split over several IDAT
      // chunks.
      packed.insert(packed.end(), data, data + length);
    } else if (type == "IEND") {
      EXPECT_EQ(length, 0u);
    }
    at += 12 + length;
  }
  // The last chunk must end exactly at the end of the file; stray trailing bytes fail here.
  ASSERT_EQ(at, file.size());
  // Each row is one filter byte followed by three bytes per pixel; width 6 gives 19 bytes.
  const size_t row_bytes = 1 + size_t{png.width} * 3;
  std::vector<uint8_t> raw(row_bytes * png.height + 1);  // one spare: a longer stream shows
  uLongf raw_size = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_size, packed.data(), packed.size()), Z_OK);
  // A stream one byte too long fills the spare byte and fails here, while one even longer fails
  // the uncompress check above with a buffer error.
  ASSERT_EQ(raw_size, row_bytes * png.height);
  for (uint32_t y = 0; y < png.height; ++y) {
    const uint8_t* row = &raw[y * row_bytes];
    // Only filter 0 is accepted, because the bytes are then read directly as RGB without undoing
    // any filter.
    EXPECT_EQ(row[0], 0) << "filter of row " << y;
    for (uint32_t x = 0; x < png.width; ++x) {
      const uint8_t* p = row + 1 + x * 3;
      png.rgb.push_back(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
    }
  }
}

// A missing file gives an empty vector, because the failed stream yields no characters.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The ASSERTs here and in DecodePng only return from the helper, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop the test.
void ReadPngFile(const std::string& path, Png& png) {
  std::vector<uint8_t> file = ReadFile(path);
  ASSERT_FALSE(file.empty()) << path;
  DecodePng(file, png);
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// Distinct colours, with every channel used.
void FillPalette(uint32_t* palette, int n, uint32_t seed) {
  // The same seed always gives the same colours, so tests can recompute expected pixels; the
  // caller's array must hold n entries.
  for (int i = 0; i < n; ++i) palette[i] = (seed * (i + 1) * 2654435761u) & 0xFFFFFF;
}

TEST(Png, PaletteColoursScaledAndMaskedToSixBits) {
  uint32_t palette[64];
  FillPalette(palette, 64, 7);
  const uint8_t indexes[6] = {0, 1, 63, 2, 64 + 1, 255};  // 3 x 2; 65 and 255 wrap to 1 and 63
  std::vector<uint8_t> file;
  ASSERT_TRUE(EmuEncodePng(file, indexes, 3, 2, 2, palette));
  Png png;
  ASSERT_NO_FATAL_FAILURE(DecodePng(file, png));
  EXPECT_EQ(png.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  ASSERT_EQ(png.width, 6u);
  ASSERT_EQ(png.height, 4u);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 6; ++x) {
      // Each index is drawn as a 2 x 2 block: pixel (5, 3) comes from indexes[1 * 3 + 2], which is
      // 255, and 255 & 63 gives entry 63.
      EXPECT_EQ(png.At(x, y), palette[indexes[(y / 2) * 3 + x / 2] & 63]) << x << "," << y;
    }
  }
  // Sizes that make no picture are refused.
  EXPECT_FALSE(EmuEncodePng(file, indexes, 0, 2, 1, palette));
  // A scale of 0 is refused, as are the zero width before it and the negative width after it.
  EXPECT_FALSE(EmuEncodePng(file, indexes, 3, 2, 0, palette));
  EXPECT_FALSE(EmuEncodePng(file, indexes, -3, 2, 1, palette));
}

TEST(Png, WritesTheFileOrSaysItCouldNot) {
  uint32_t palette[64];
  FillPalette(palette, 64, 3);
  std::vector<uint8_t> picture(320 * 200);
  // i * 31 / 7 spreads the values over the whole byte range, so indexes above 63 are fed to the
  // writer too.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 31 / 7);
  std::string path = TestTempPrefix() + "png_write.png";
  // Removing the file first means a copy left by an earlier run cannot make the comparison pass.
  std::remove(path.c_str());
  ASSERT_TRUE(EmuWritePicturePng(path.c_str(), picture.data(), 2, palette));
  std::vector<uint8_t> expected;
  ASSERT_TRUE(EmuEncodePng(expected, picture.data(), 320, 200, 2, palette));
  // The file on disk must match EmuEncodePng of the same 320 x 200 picture byte for byte.
  EXPECT_EQ(ReadFile(path), expected);

  // No folder, a device that takes no bytes (the failure shows only when the
  // file is flushed at close), and a size that cannot be encoded.
  EXPECT_FALSE(EmuWritePng("/nonexistent-velka/x.png", picture.data(), 320, 200, 1, palette));
  // The device exists only on some systems, so that case runs only where it can be opened.
  if (Exists("/dev/full")) {
    EXPECT_FALSE(EmuWritePng("/dev/full", picture.data(), 320, 200, 1, palette));
  }
  std::string none = TestTempPrefix() + "png_none.png";
  std::remove(none.c_str());
  EXPECT_FALSE(EmuWritePng(none.c_str(), picture.data(), 0, 200, 1, palette));
  // A size that cannot be encoded must leave no file behind.
  EXPECT_FALSE(Exists(none));
}

// ---- The picture commands on the fake machine -------------------------------------

TEST(ScriptPictures, PixelWaitsForOneOfTheIndexes) {
  FakeMachine m;
  m.frame320[6 * 320 + 5] = 0x43;  // only the low 6 bits count: 3
  // One index that matches is enough, whether it is the only one or the second of a list.
  EXPECT_EQ(RunScript(m, "pixel 5 6 3\n").status, 0);
  EXPECT_EQ(RunScript(m, "pixel 5 6 9 3\n").status, 0);

  // now is reset so the timing checks measure this run alone.
  m.now = 0;
  RunResult r = RunScript(m, "pixel 5 6 1 2\n");
  EXPECT_EQ(r.err, "S:1: pixel 5,6 is 3, not 1 2\n");
  EXPECT_GE(m.now, 1000 * 1000000LL);  // it kept trying for a second
  EXPECT_LT(m.now, 1100 * 1000000LL);

  // The picture changes while it waits.
  m.now = 0;
  // animate runs as the clock moves; from 300 ms the pixel shows 2, so the wait ends before its
  // one-second limit.
  m.animate = [](FakeMachine& f) {
    if (f.now >= 300 * 1000000LL) f.frame320[6 * 320 + 5] = 2;
  };
  EXPECT_EQ(RunScript(m, "pixel 5 6 2\n").status, 0);
  EXPECT_LT(m.now, 1000 * 1000000LL);
  // Cleared so the cases below see a still picture.
  m.animate = nullptr;

  // Outside the picture, or with no value, nothing is read: 255.
  struct Case {
    const char* line;
    const char* err;
  } cases[] = {
      {"pixel 320 0 0", "S:1: pixel 320,0 is 255, not 0\n"},
      {"pixel 0 200 0", "S:1: pixel 0,200 is 255, not 0\n"},
      {"pixel -1 0 0", "S:1: pixel -1,0 is 255, not 0\n"},
      {"pixel 0 0", "S:1: pixel 0,0 is 255, not \n"},
      {"pixel x 0 0", "S:1: pixel: \"x\" is not a number\n"},
      {"pixel 0 0 red", "S:1: pixel: \"red\" is not a number\n"},
  };
  // Coordinates outside 320 x 200 read as 255; a line with no index lists nothing to match, so it
  // fails; a non-number fails when it is parsed.
  for (const Case& c : cases) {
    r = RunScript(m, std::string(c.line) + "\n");
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.err, c.err) << c.line;
  }
}

TEST(ScriptPictures, RgbReadsThePaletteOfTheColumnsShown) {
  FakeMachine m;
  m.palette64[0x13] = 0x123456;
  // 0x53 & 63 is 0x13, so the colour comes from palette64[0x13].
  m.frame320[20 * 320 + 10] = 0x53;  // entry 0x13
  EXPECT_EQ(RunScript(m, "rgb 10 20 123456\n").status, 0);
  // A colour may be written with or without 0x, and a list passes when any entry matches.
  EXPECT_EQ(RunScript(m, "rgb 10 20 0 0x123456\n").status, 0);
  m.now = 0;
  RunResult r = RunScript(m, "rgb 10 20 abcdef 000001\n");
  EXPECT_EQ(r.err, "S:1: pixel 10,20 shows 123456, not abcdef 000001\n");
  // The mismatch is reported only after at least two seconds of retrying.
  EXPECT_GE(m.now, 2000 * 1000000LL);
  // Right of 320 there is nothing to read in 40 columns: even black fails.
  EXPECT_EQ(RunScript(m, "rgb 400 0 000000\n").err,
            "S:1: pixel 400,0 shows 000000, not 000000\n");

  // 80 columns: the 16-entry palette, by the low 4 bits.
  m.wide = true;
  m.palette16[7] = 0xA0B0C0;
  // In wide mode 0x27 & 15 is 7, and x = 600 lies inside the 640-pixel row.
  m.frame640[5 * 640 + 600] = 0x27;
  m.frame640[5 * 640 + 10] = 0x07;
  EXPECT_EQ(RunScript(m, "rgb 600 5 a0b0c0\n").status, 0);
  EXPECT_EQ(RunScript(m, "rgb 10 5 A0B0C0\n").status, 0);
  // The open settings menu is drawn over the 40-column picture in its own colours.
  m.menu_open = true;
  // With the menu open, the pixel at 10,20 shows the menu's colour rather than the palette's.
  EXPECT_EQ(RunScript(m, "rgb 10 20 f2f2f2\n").status, 0);
  EXPECT_EQ(RunScript(m, "rgb 600 5 f2f2f2\n").err, "S:1: pixel 600,5 shows 000000, not f2f2f2\n");

  // Seven digits are refused before any pixel is read.
  EXPECT_EQ(RunScript(m, "rgb 1 1 1234567\n").err,
            "S:1: rgb: \"1234567\" is not a hexadecimal colour\n");
  // x = 640 lies outside even the wide picture, so it reads as black and still fails.
  EXPECT_EQ(RunScript(m, "rgb 640 0 0\n").err, "S:1: pixel 640,0 shows 000000, not 0\n");
}

TEST(ScriptPictures, CellComparesRowPatternsUpToTheFirstDifference) {
  FakeMachine m;
  EXPECT_EQ(RunScript(m, "cell 0 0 00 00 00 00 00 00 00 00\n").status, 0);
  EXPECT_EQ(RunScript(m, "cell 0 0 18 00 00 00 00 00 00 00\n").err,
            "S:1: cell 0,0 shows 00, not 18 00 00 00 00 00 00 00\n");

  // An "A" in bank 2: foreground 0x21, background 0x20 (entry 0 of its bank).
  const uint8_t glyph[8] = {0x18, 0x3C, 0x66, 0x7E, 0x66, 0x66, 0x66, 0x00};
  for (int k = 0; k < 8; ++k) {
    for (int i = 0; i < 8; ++i) {
      // Cell 39,2 covers x 312 to 319 and y 16 to 23; bit 7 of each glyph row is the leftmost
      // pixel.
      m.frame320[(8 * 2 + k) * 320 + 8 * 39 + i] = (glyph[k] & (0x80 >> i)) ? 0x21 : 0x20;
    }
  }
  EXPECT_EQ(RunScript(m, "cell 39 2 18 3c 66 7e 66 66 66 00\n").status, 0);
  // The report lists the rows read up to and including the first one that differs: rows 0 and 1
  // match, and row 2 shows 66 where FF was wanted.
  EXPECT_EQ(RunScript(m, "cell 39 2 18 3C FF 7E 66 66 66 00\n").err,
            "S:1: cell 39,2 shows 18 3c 66, not 18 3C FF 7E 66 66 66 00\n");

  struct Case {
    const char* line;
    const char* err;
  } cases[] = {
      {"cell 40 0 00 00 00 00 00 00 00 00", "S:1: cell 40,0 shows, not 00 00 00 00 00 00 00 00\n"},
      {"cell 0 25 00 00 00 00 00 00 00 00", "S:1: cell 0,25 shows, not 00 00 00 00 00 00 00 00\n"},
      {"cell 0 0 00 00", "S:1: cell 0,0 shows, not 00 00\n"},
      {"cell 0 0 00 00 00 00 00 00 00 100", "S:1: cell 0,0 shows, not 00 00 00 00 00 00 00 100\n"},
      // Not in 80 columns: nothing to show.
      {"cell80 0 0 00 00 00 00 00 00 00 00", "S:1: cell80 0,0 shows, not 00 00 00 00 00 00 00 00\n"},
  };
  // An out-of-range cell, fewer than eight rows, a row over FF, or cell80 outside wide mode all
  // show nothing.
  for (const Case& c : cases) EXPECT_EQ(RunScript(m, std::string(c.line) + "\n").err, c.err);

  // In 80 columns any index but 0 is a set pixel; in 40 columns 0x10 is entry 0 of bank 1.
  m.wide = true;
  // Cell80 79,24 starts at pixel x 632, y 192; its index 0x10 is not 0, so the top row reads 80.
  m.frame640[(8 * 24) * 640 + 8 * 79] = 0x10;
  m.frame320[0] = 0x10;
  EXPECT_EQ(RunScript(m, "cell80 79 24 80 00 00 00 00 00 00 00\n").status, 0);
  // In 40 columns 0x10 is the background entry of bank 1, so row 0 of cell 0,0 still reads 00.
  EXPECT_EQ(RunScript(m, "cell 0 0 00 00 00 00 00 00 00 00\n").status, 0);
  EXPECT_EQ(RunScript(m, "cell80 80 0 00 00 00 00 00 00 00 00\n").err,
            "S:1: cell80 80,0 shows, not 00 00 00 00 00 00 00 00\n");
}

TEST(ScriptPictures, PngIsThe40ColumnPictureAtTwiceTheSize) {
  FakeMachine m;
  FillPalette(m.palette64, 64, 11);
  // Each value mixes the position and the row, so most neighbouring pixels differ.
  for (int i = 0; i < 320 * 200; ++i) m.frame320[i] = static_cast<uint8_t>(i * 13 + i / 320);
  std::string path = TestTempPrefix() + "script_shot.png";
  std::remove(path.c_str());
  RunResult r = RunScript(m, "png " + path + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // frame_waits counts the waits for a new frame made before the picture was taken.
  EXPECT_GT(m.frame_waits, 0);  // it waited for fresh frames
  Png png;
  ASSERT_NO_FATAL_FAILURE(ReadPngFile(path, png));
  ASSERT_EQ(png.width, 640u);
  ASSERT_EQ(png.height, 400u);
  int wrong = 0;
  for (uint32_t y = 0; y < 400; ++y) {
    for (uint32_t x = 0; x < 640; ++x) {
      // Each frame pixel becomes a 2 x 2 block: PNG pixel (x, y) comes from frame pixel (x / 2, y
      // / 2), using the low 6 bits.
      wrong += png.At(x, y) != m.palette64[m.frame320[(y / 2) * 320 + x / 2] & 63];
    }
  }
  EXPECT_EQ(wrong, 0);

  // The open settings menu is drawn into it.
  m.menu_open = true;
  ASSERT_EQ(RunScript(m, "png " + path + "\n").status, 0);
  Png menu;
  ASSERT_NO_FATAL_FAILURE(ReadPngFile(path, menu));
  // The open menu covers both corners of the picture.
  EXPECT_EQ(menu.At(0, 0), 0xF2F2F2u);
  EXPECT_EQ(menu.At(639, 399), 0xF2F2F2u);

  EXPECT_EQ(RunScript(m, "png /nonexistent-velka/x.png\n").err,
            "S:1: cannot write /nonexistent-velka/x.png\n");
  // Both commands report an unwritable path the same way.
  EXPECT_EQ(RunScript(m, "screenpng /nonexistent-velka/y.png\n").err,
            "S:1: cannot write /nonexistent-velka/y.png\n");
}

TEST(ScriptPictures, ScreenPngFramesThePictureInItsBorder) {
  FakeMachine m;
  FillPalette(m.palette64, 64, 5);
  FillPalette(m.palette16, 16, 9);
  m.border16 = 0x0A0B0C;
  // 0x45 & 63 is 5, so the border uses palette64[5].
  m.border_index = 0x45;  // entry 5
  for (int i = 0; i < 320 * 200; ++i) m.frame320[i] = static_cast<uint8_t>(i % 61);
  std::string path = TestTempPrefix() + "script_screen.png";

  std::remove(path.c_str());
  ASSERT_EQ(RunScript(m, "screenpng " + path + "\n").status, 0);
  Png narrow;
  ASSERT_NO_FATAL_FAILURE(ReadPngFile(path, narrow));
  // 320 + 2 * 40 gives 400 and 200 + 2 * 20 gives 240.
  ASSERT_EQ(narrow.width, 400u);
  ASSERT_EQ(narrow.height, 240u);
  for (auto [x, y] : {std::pair{0u, 0u}, {39u, 120u}, {360u, 239u}, {200u, 19u}, {200u, 220u}}) {
    EXPECT_EQ(narrow.At(x, y), m.palette64[5]) << x << "," << y;
  }
  // The picture starts at (40, 20) and its last pixel is at (359, 219).
  EXPECT_EQ(narrow.At(40, 20), m.palette64[m.frame320[0]]);
  EXPECT_EQ(narrow.At(359, 219), m.palette64[m.frame320[199 * 320 + 319]]);

  // 80 columns: 800 x 280, the border 80 and 40 wide in its own colour, the
  // picture's indexes by their low 4 bits.
  m.wide = true;
  for (int i = 0; i < 640 * 200; ++i) m.frame640[i] = static_cast<uint8_t>(i * 7 + i / 640);
  // 0xF3 & 15 is 3, checked at (80, 40) below.
  m.frame640[0] = 0xF3;
  std::remove(path.c_str());
  ASSERT_EQ(RunScript(m, "screenpng " + path + "\n").status, 0);
  Png wide;
  ASSERT_NO_FATAL_FAILURE(ReadPngFile(path, wide));
  // 640 + 2 * 80 gives 800 and 200 + 2 * 40 gives 280; in wide mode the border takes border16
  // directly, not a palette entry.
  ASSERT_EQ(wide.width, 800u);
  ASSERT_EQ(wide.height, 280u);
  EXPECT_EQ(wide.At(0, 0), 0x0A0B0Cu);
  EXPECT_EQ(wide.At(79, 40), 0x0A0B0Cu);
  EXPECT_EQ(wide.At(799, 279), 0x0A0B0Cu);
  EXPECT_EQ(wide.At(400, 39), 0x0A0B0Cu);
  EXPECT_EQ(wide.At(80, 40), m.palette16[3]);
  int wrong = 0;
  for (uint32_t y = 0; y < 200; ++y) {
    for (uint32_t x = 0; x < 640; ++x) {
      wrong += wide.At(x + 80, y + 40) != m.palette16[m.frame640[y * 640 + x] & 15];
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
