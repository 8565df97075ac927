// Rendering to palette indexes, the palettes and their colours, the idle
// screen and the link error overlay.
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rom/charsets/charsets.h"
#include "tests/boards/video/video_test_util.h"

namespace {

// A glyph with a known shape: left half ink on every row.
void DefineHalfGlyph(uint8_t g) { Send(0x60, {g, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}); }

TEST_F(VideoBoardTest, CellsRenderTheirColoursWithinTheRowBank) {
  DefineHalfGlyph(200);
  Send(0x01, {0, 0, 200});                 // pen 0x00: white on black
  Send(0x20, {0x06});
  Send(0x01, {0, 1, 200});                 // 0x06: white on blue
  Send(0x25, {1, 1, 2});                   // row 1 uses bank 2
  Send(0x20, {0x21});
  Send(0x01, {0, 40, 200});
  EmuVideoBoardFrame();
  Bytes f = Frame320();
  EXPECT_EQ(f[0], 1);
  EXPECT_EQ(f[4], 0);
  EXPECT_EQ(f[8], 1);
  EXPECT_EQ(f[12], 6);
  EXPECT_EQ(f[8 * 320 + 0], 35) << "foreground (2 ^ 1) in bank 2";
  EXPECT_EQ(f[8 * 320 + 7], 33);

  uint32_t rgb[64];
  EmuVideoPalette64(rgb);
  EXPECT_EQ(rgb[0], 0x000000u);
  EXPECT_EQ(rgb[1], 0xFFFFFFu);
  EXPECT_EQ(rgb[6], 0x31308Cu) << "0x3191 widened by bit replication";
  EXPECT_EQ(rgb[35], rgb[3]);
}

TEST_F(VideoBoardTest, BorderAndFineScroll) {
  Send(0x26, {5});
  Send(0x13, {1});
  DefineHalfGlyph(200);
  Send(0x20, {0x02});  // foreground 1 on background 2
  Send(0x01, {0, 40, 200, 200});
  Send(0x01, {0, 79, 200});
  Send(0x78, {1, 1, 3, 0});  // row 1 fine scroll 3
  EmuVideoBoardFrame();
  Bytes f = Frame320();
  for (int x : {0, 100, 319}) EXPECT_EQ(f[3 * 320 + x], 5) << "row 0 is border";
  const uint8_t* line = &f[8 * 320];
  EXPECT_EQ(line[7], 5);
  EXPECT_EQ(line[312], 5);
  // Pixel x shows row pixel x - 3: column 1 starts at 11, column 0's last
  // three pixels (paper) at 8-10, and column 39 is not seen.
  EXPECT_EQ(Bytes(line + 8, line + 16), (Bytes{2, 2, 2, 1, 1, 1, 1, 2}));
  EXPECT_EQ(line[11], 1);
  EXPECT_EQ(line[311], 0) << "column 38 (colour 0x00) ends the row; column 39 is cut off";
  EXPECT_EQ(EmuBorderColourIndex(), 5);
}

TEST_F(VideoBoardTest, MulticolourCellsDrawPixelPairs) {
  Send(0x60, {201, 0x1B, 0, 0, 0, 0, 0, 0, 0});  // pairs 0, 1, 2, 3
  Send(0x20, {0x74});                             // bg 4, fg 6
  Send(0x01, {0, 0, 201});
  Send(0x29, {0, 0, 1, 0x92});                    // multicolour, third colour 9
  Send(0x2A, {0, 1, 12});                         // the row's shared colour 12
  EmuVideoBoardFrame();
  Bytes f = Frame320();
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 8), (Bytes{4, 4, 9, 9, 12, 12, 6, 6}));
}

TEST_F(VideoBoardTest, ShownCursorExchangesTheColoursOfItsCell) {
  DefineHalfGlyph(200);
  Send(0x01, {0, 2, 200});
  Send(0x14, {2, 0, 2});  // blinking every 2 frames
  EmuVideoBoardFrame();
  EXPECT_EQ(Frame320()[16], 0) << "shown phase: ink becomes paper";
  EXPECT_EQ(Snap().cursor_visible, 1);
  EmuVideoBoardFrame();   // its tick is the second: the phase turns
  EXPECT_EQ(Snap().cursor_visible, 0);
  EmuVideoBoardFrame();
  EXPECT_EQ(Frame320()[16], 1);
}

TEST_F(VideoBoardTest, ColourCyclingShiftsAndRestores) {
  Send(0x2B, {0, 16, 19, 1, 0});
  Send(0x2C, {0x01, 1});
  EmuVideoBoardFrame();  // one tick: position 1
  uint32_t rgb[64];
  EmuVideoPalette64(rgb);
  EXPECT_EQ(rgb[17], EmuRgb565ToRgb(0x0000)) << "entry 17 shows entry 16";
  EXPECT_EQ(rgb[16], EmuRgb565ToRgb(0xAFDE)) << "entry 16 shows entry 19";
  Send(0x2C, {0x01, 0});  // stopped: the shift stays
  EmuVideoBoardFrame();
  uint32_t stopped[64];
  EmuVideoPalette64(stopped);
  EXPECT_EQ(std::memcmp(rgb, stopped, sizeof rgb), 0);
  Send(0x2C, {0x01, 2});
  EmuVideoPalette64(rgb);
  EXPECT_EQ(rgb[17], EmuRgb565ToRgb(0xFFFF));
  EXPECT_EQ(rgb[16], EmuRgb565ToRgb(0x0000));
}

TEST(VideoPalette, TmdsBalancedLevels) {
  std::set<int> levels;
  for (int v = 0; v < 256; ++v) levels.insert(EmuTmdsBalancedNearest(static_cast<uint8_t>(v)));
  EXPECT_EQ(levels.size(), 52u);
  EXPECT_EQ(*levels.begin(), 16);
  EXPECT_EQ(*levels.rbegin(), 239);
  EXPECT_EQ(EmuTmdsBalancedNearest(0), 16);
  EXPECT_EQ(EmuTmdsBalancedNearest(255), 239);
  EXPECT_EQ(EmuPaletteToRgb(0xFFFF), 0xEFEFEFu);
}

TEST_F(VideoBoardTest, IdleScreenShowsTheLogoAndTurnsTheWheel) {
  SetPin52(1);
  EmuVideoBoardInit();
  EmuVideoBoardFrame();
  Bytes f = Frame320();
  uint32_t first[64], later[64];
  EmuVideoPalette64(first);
  // Logo pixels are recoloured one entry per line; nothing of it lies outside.
  std::set<int> used;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t v = f[y * 320 + x];
      bool in_logo = x >= 144 && x <= 175 && y >= 80 && y <= 119;
      if (v >= 16) {
        EXPECT_TRUE(in_logo) << x << "," << y;
        EXPECT_EQ(v, 16 + (y - 80));
        used.insert(v);
      }
    }
  }
  EXPECT_GT(used.size(), 20u);
  // "3.1.19" keeps entry 1 at the bottom right.
  int ink = 0;
  for (int y = 192; y < 200; ++y) {
    for (int x = 272; x < 320; ++x) ink += f[y * 320 + x] == 1;
  }
  EXPECT_GT(ink, 20);
  EXPECT_EQ(first[0], 0u);
  EXPECT_EQ(first[1], 0xFFFFFFu);
  EXPECT_EQ(first[56], EmuRgb565ToRgb(0x8D45)) << "entry 56 is bank 3 entry 8, not a wheel colour";
  EmuVideoBoardFrame();
  EmuVideoBoardFrame();
  EmuVideoPalette64(later);
  EXPECT_NE(std::memcmp(first + 16, later + 16, 40 * 4), 0) << "the wheel moved";
  EXPECT_EQ(std::memcmp(first + 56, later + 56, 8 * 4), 0);
  SetPin52(0);
}

TEST_F(VideoBoardTest, LinkErrorOverlayOnTheTopRow) {
  Write({0x5C, 0x33, 0x00, 0x00});  // one bad checksum
  EmuVideoBoardFrame();
  VideoBoardSnapshot s = Snap();
  const std::string text = "B1 M0 O0 D0 F0";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.characters) + 40 - text.size(), text.size()), text);
  EXPECT_EQ(s.colours[39], 0);

  Send(0x13, {1});
  Send(0x00);  // refused: M1
  EmuVideoBoardFrame();
  s = Snap();
  const std::string second = "B1 M1 O0 D0 F0";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.characters) + 40 + 39 - second.size(), second.size()), second);
  EXPECT_EQ(s.characters[79], 0);
}

}  // namespace

namespace {

TEST_F(VideoBoardTest, EightyColumnFramesAndTheirOverlay) {
  Send(0x17, {80});
  Write({0x5C, 0x33, 0x00, 0x00});  // one bad checksum
  EmuVideoBoardFrame();             // the tick writes the overlay
  EmuVideoBoardFrame();             // and this frame shows it
  VideoBoardSnapshot s = Snap();
  EXPECT_EQ(s.wide, 1);
  const std::string text = "B1 M0 O0 D0 F0";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.chars80) + 80 - text.size(), text.size()), text);
  std::vector<uint8_t> wide(128000);
  ASSERT_TRUE(EmuCopyFrame640(wide.data(), false));
  // 'F' of "F0" stands in column 78; its top row is ink (entry 1) on entry 0.
  const uint8_t* glyph_row = &wide[78 * 8];
  for (int i = 0; i < 8; ++i) EXPECT_EQ(glyph_row[i], (rom_font['F'] & (0x80 >> i)) ? 1 : 0) << i;
  uint32_t colours[16], border = 0;
  Send(0x26, {1});
  EmuVideoPalette16(colours, &border);
  EXPECT_EQ(colours[1], 0xEFEFEFu);
  EXPECT_EQ(border, 0xEFEFEFu);
  for (uint32_t c : colours) {
    for (int shift : {0, 8, 16}) {
      uint32_t v = (c >> shift) & 0xFF;
      EXPECT_TRUE(v >= 16 && v <= 239) << std::hex << c;
    }
  }
  Send(0x17, {40});
  EmuVideoBoardFrame();
  EXPECT_FALSE(EmuCopyFrame640(nullptr, false));
}

TEST_F(VideoBoardTest, CopyWithWaitReturnsAfterFramesRun) {
  uint32_t before = EmuVideoFrameCount();
  std::atomic<bool> stop{false};
  std::thread ticker([&stop] {
    while (!stop) {
      EmuVideoBoardFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<uint8_t> picture(64000);
  EmuCopyFrame320(picture.data(), true);
  uint32_t after = EmuVideoFrameCount();
  stop = true;
  ticker.join();
  EXPECT_GE(after - before, 2u);
}

TEST(VideoHostCopies, ReceivedBytes) {
  uint8_t ring[32];
  uint64_t total0 = EmuVideoBytesReceived(ring);
  uint8_t bytes[40];
  for (int i = 0; i < 40; ++i) bytes[i] = static_cast<uint8_t>(100 + i);
  EmuVideoBoardWrite(bytes, 40);
  EXPECT_EQ(EmuVideoBytesReceived(ring), total0 + 40);
  EXPECT_EQ(ring[0], 108);
  EXPECT_EQ(ring[31], 139);
}

}  // namespace
