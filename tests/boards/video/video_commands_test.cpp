// Payload rules, effects and replies of the command set, with their byte orders.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "rom/charsets/charsets.h"
#include "tests/boards/video/video_test_util.h"

namespace {

// Indexes into the link counters read through Counter: the rule cases below tally refusals in M,
// and B must stay 0 for every case.
enum { B, M, O, D, F };

// Starts from zlib's own initial value, so the result is the standard CRC-32 of the buffer and can
// check the board's CRC replies.
uint32_t ZlibCrc(const uint8_t* data, size_t n) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(n)));
}

// Least significant byte first, e.g. 0x12345678 gives 78 56 34 12, the order the CRC reply
// carries.
Bytes Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

struct RuleCase {
  const char* what;
  uint8_t type;
  Bytes payload;
  // Added to a running total, so each case's expected M count is the sum of all cases up to and
  // including it.
  int refused;  // 1 when counted in M
  // Null means only the refusal count is checked for that case.
  std::function<bool(const VideoBoardSnapshot&)> effect;  // checked after the frame
};

TEST_F(VideoBoardTest, PayloadRulesAndEffects) {
  // The ignored frames below carry 'x'; none may land anywhere.
  auto no_change = [](const VideoBoardSnapshot& s) { return std::count(s.characters, s.characters + 1000, 'x') == 0; };
  // Cases run in order against one board, so later effects can see earlier writes: the first case
  // puts 'a'..'j' at cells 990..999, dropping 'k' and 'l', and that is why the fill case finds 'h'
  // still in cell 997.
  const RuleCase cases[] = {
      {"put chars at 990 writes to 999 only", 0x01, Bytes{0x03, 0xDE, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}, 0,
       [](const VideoBoardSnapshot& s) { return s.characters[990] == 'a' && s.characters[999] == 'j'; }},
      {"put chars at 1000 is ignored", 0x01, Bytes{0x03, 0xE8, 'x'}, 0, no_change},
      {"put chars with L 1 is ignored", 0x01, Bytes{'x'}, 0, no_change},
      {"palette 10 + 7 > 16 refused", 0x24, Bytes{0, 10, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, nullptr},
      {"palette bank 4 refused", 0x24, Bytes{4, 0, 1, 0, 0}, 1, nullptr},
      {"palette length mismatch refused", 0x24, Bytes{0, 0, 2, 0, 0}, 1, nullptr},
      {"multi pen 0x12 taken", 0x27, Bytes{0x12}, 0, nullptr},
      {"multi pen 0x13 refused", 0x27, Bytes{0x13}, 1, nullptr},
      {"columns 60 refused", 0x17, Bytes{60}, 1, nullptr},
      {"link stats with a byte refused", 0x33, Bytes{0}, 1, nullptr},
      {"cursor on x 40 refused", 0x14, Bytes{40, 0, 0}, 1, nullptr},
      {"hold on 2 refused", 0x16, Bytes{2, 0}, 1, nullptr},
      {"row banks bank 4 refused", 0x25, Bytes{0, 1, 4}, 1, nullptr},
      {"row colours 24 + 2 > 25 refused", 0x2A, Bytes{24, 2, 1, 1}, 1, nullptr},
      {"set cycle first >= last refused", 0x2B, Bytes{0, 20, 20, 1, 0}, 1, nullptr},
      {"set cycle speed 0 refused", 0x2B, Bytes{0, 16, 20, 0, 0}, 1, nullptr},
      {"border colour 64 refused", 0x26, Bytes{64}, 1, nullptr},
      {"put multi with bit 0 refused", 0x29, Bytes{0, 0, 1, 0x01}, 1, nullptr},
      {"read glyphs set 2 refused", 0x32, Bytes{2, 0, 1}, 1, nullptr},
      {"set cursor 40 ignored", 0x05, Bytes{40, 0}, 0, nullptr},
      {"plot char outside ignored", 0x70, Bytes{40, 0, 'x'}, 0, no_change},
      {"fill cells n 0 ignored", 0x71, Bytes{0, 0, 'x', 0}, 0, no_change},
      {"rotate k 0 ignored", 0x77, Bytes{0, 1, 0}, 0, nullptr},
      {"scroll rows fine 8 ignored", 0x78, Bytes{0, 1, 8, 0}, 0, nullptr},
      {"sprite define id 16 refused", 0x7A, Bytes{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, nullptr},
      {"sprite move taken", 0x7B, Bytes{3, 0, 0, 0, 0}, 0, nullptr},
      {"sprite state first 16 refused", 0x35, Bytes{16, 0}, 1, nullptr},
      {"plot outside ignored", 0x50, Bytes{80, 0, 1}, 0, nullptr},
      {"fill cells cut at 999", 0x71, Bytes{38, 24, 'y', 9}, 0,
       [](const VideoBoardSnapshot& s) { return s.characters[998] == 'y' && s.characters[999] == 'y' && s.characters[997] == 'h'; }},
      {"put set bits, least significant bit first", 0x22, Bytes{0, 8, 10, 0x05, 0x02}, 0,
       [](const VideoBoardSnapshot& s) {
         // Bits fill cells from the start cell 8, low bit first: 0x05 sets cells 8 and 10, and
         // 0x02 in the second byte sets cell 8 + 8 + 1 = 17.
         return s.layers[8] == 1 && s.layers[9] == 0 && s.layers[10] == 1 && s.layers[17] == 1 && s.layers[16] == 0;
       }},
      {"multi rect keeps bit 0", 0x28, Bytes{8, 0, 1, 1, 0x52}, 0,
       [](const VideoBoardSnapshot& s) { return s.layers[8] == 0x53; }},
      {"copy chars mode 2 copies only glyph 65 to the graphics set", 0x66, Bytes{2, 65, 60}, 0,
       [](const VideoBoardSnapshot& s) {
         // Glyph sets are stored row by row, with row r of glyph g at r * 256 + g, so row 3 is
         // checked at that offset.
         return s.graphics_set[3 * 256 + 65] == rom_font[3 * 256 + 65] &&
                s.graphics_set[3 * 256 + 64] == 0 && s.graphics_set[3 * 256 + 60] == 0;
       }},
  };
  int refused = 0;
  for (const RuleCase& c : cases) {
    Send(c.type, c.payload);
    refused += c.refused;
    EXPECT_EQ(Counter(M), refused) << c.what;
    if (c.effect) {
      EXPECT_TRUE(c.effect(Snap())) << c.what;
    }
  }
  // Every frame above is built with a valid checksum, so none may be counted as bad.
  EXPECT_EQ(Counter(B), 0);
}

TEST_F(VideoBoardTest, AddressesAreBigEndianAndPaletteEntriesLittleEndian) {
  Send(0x20, {0x06});              // pen: white on blue
  Send(0x01, {0x01, 0xF4, 'V'});   // cell 0x01F4 = 500
  VideoBoardSnapshot s = Snap();
  EXPECT_EQ(s.characters[500], 'V');
  EXPECT_EQ(s.colours[500], 0x06);

  // Bank 1, first entry 2, one entry whose two bytes 0x34 0x12 read as 0x1234; in the 64-entry
  // palette it lands at 1 * 16 + 2 = 18.
  Send(0x24, {1, 2, 1, 0x34, 0x12});  // bank 1, entry 2 = 0x1234
  uint32_t rgb[64];
  EmuVideoPalette64(rgb);
  // 0x1234: r5 2, g6 17, b5 20, widened by bit replication
  EXPECT_EQ(rgb[18], (16u << 16) | (69u << 8) | 165u);
  EXPECT_EQ(rgb[2], EmuRgb565ToRgb(0x8A08)) << "other banks keep the default";
}

TEST_F(VideoBoardTest, CrcRegionsMatchAnIndependentCrc32) {
  Send(0x01, {0, 0, 'A', 'B', 'C'});
  Send(0x62, {7, 1, 2, 3, 4, 5, 6, 7, 8});
  Send(0x23, {3, 0, 2, 1, 1});           // cells 3, 4 use the graphics set
  Send(0x26, {9});
  // Bits 0, 2, 4 and 5 are set, so the reply holds the mask and then four CRCs in that ascending
  // order.
  Send(0x34, {0x35});                    // regions 0, 2, 4, 5

  VideoBoardSnapshot s = Snap();
  Bytes payload = {0x35};
  auto add = [&payload](uint32_t crc) {
    Bytes b = Le32(crc);
    payload.insert(payload.end(), b.begin(), b.end());
  };
  add(ZlibCrc(s.characters, 1000));
  // The snapshot keeps the text set row-major, but region 2 hashes each glyph's eight rows
  // together, so the loop transposes the set first.
  uint8_t glyphs[2048];
  for (int g = 0; g < 256; ++g) {
    for (int r = 0; r < 8; ++r) glyphs[g * 8 + r] = s.text_set[r * 256 + g];
  }
  add(ZlibCrc(glyphs, 2048));
  // One bit per cell for 1000 cells, low bit first; cells 3 and 4 are bits 3 and 4 of byte 0,
  // which gives 0x18.
  uint8_t packed[125] = {};
  packed[0] = 0x18;
  add(ZlibCrc(packed, 125));
  Bytes region5;
  for (int bank = 0; bank < 4; ++bank) {
    // Each bank starts with the same sixteen RGB565 defaults, hashed low byte first, followed by
    // 25 zero bytes and the border colour 9 set above.
    const uint16_t defaults[16] = {0x0000, 0xFFFF, 0x8A08, 0xAFDE, 0x8A39, 0x5D8A, 0x3191, 0xEF2F,
                                   0x8D45, 0x5280, 0xC3CF, 0x4A69, 0x7BEF, 0xAFF4, 0x6C5C, 0xB5B6};
    for (uint16_t c : defaults) {
      region5.push_back(static_cast<uint8_t>(c));
      region5.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  region5.insert(region5.end(), 25, 0);
  region5.push_back(9);
  add(ZlibCrc(region5.data(), region5.size()));
  EXPECT_EQ(TakeReplies(), MakeFrame(132, payload));
}

TEST_F(VideoBoardTest, GlyphCommandsStoreRowsTopFirst) {
  // Sixteen row bytes fill glyph 255 and then run on into glyph 0.
  Send(0x64, {255, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});  // glyphs 255 and 0
  VideoBoardSnapshot s = Snap();
  EXPECT_EQ(s.text_set[0 * 256 + 255], 1);
  EXPECT_EQ(s.text_set[7 * 256 + 255], 8);
  EXPECT_EQ(s.text_set[0 * 256 + 0], 9);
  // Restoring glyphs 0 and 255 undoes the whole write above, so the entire set must match rom_font
  // again.
  Send(0x61, {0});
  Send(0x61, {255});
  s = Snap();
  EXPECT_EQ(std::memcmp(s.text_set, rom_font, 2048), 0);
  Send(0x65, {});  // no glyph at all: nothing changes
  EXPECT_EQ(Counter(M), 0);
}

TEST_F(VideoBoardTest, ReverseAndPenAtCursorUseTheirOwnPens) {
  Send(0x20, {0x06});
  Send(0x12, {1});
  Send(0x04, {'r'});
  EXPECT_EQ(Snap().colours[0], 0x71) << "reversed 0x06: low = 0 ^ 1, high = 6 ^ 1";
  Send(0x05, {0, 0});
  // Cell 0 takes the plain pen here and the reversed pen after 0x03, with reverse still on in both
  // cases.
  Send(0x06);
  EXPECT_EQ(Snap().colours[0], 0x06);
  Send(0x03);
  EXPECT_EQ(Snap().colours[0], 0x71);
  Send(0x11, {0});
  EXPECT_EQ(Snap().colours[999], 0x06);
}

}  // namespace
