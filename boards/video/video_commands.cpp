// The command handlers of the 40-column board: payload checks (refused and
// counted, or ignored) and effects, and the replies to the queries.
#include <cstring>

#include "boards/video/video_internal.h"
#include "rom/charsets/charsets.h"

namespace {

using R = VideoResult;

// Clears the lowest set bit on each pass and counts the passes, so 0x0B (three set bits) takes
// three loops and returns 3.
int BitCount(uint8_t v) {
  int n = 0;
  for (; v; v &= static_cast<uint8_t>(v - 1)) ++n;
  return n;
}

// Multicolour layer bits may use bit 1 and bits 4-7 only.
bool BadLayerBits(uint8_t bits) { return (bits & 0x0D) != 0; }

// Calls f(cell) for the w x h block at (x, y) cut at column 39 and row 24.
template <typename F>
void ForBlock(uint8_t x, uint8_t y, uint8_t w, uint8_t h, F f) {
  // Loop bounds are ints, so x + w cannot wrap at 255; a block at column 38 with width 5 touches
  // only columns 38 and 39, and a zero width or height touches nothing.
  for (int row = y; row < y + h && row < 25; ++row) {
    for (int col = x; col < x + w && col < 40; ++col) f(row * 40 + col);
  }
}

// Gives one CRC-32 per region number: 0 characters, 1 colours, 2 and 3 the two glyph sets, 4 set
// bits, 5 palette, 6 layers, and any other number the cycle channels.
uint32_t CrcRegion(int bit) {
  uint32_t crc = 0;
  switch (bit) {
    case 0:
      return crc32_update(0, vb.videomem, 1000);
    case 1:
      return crc32_update(0, vb.attrbmem, 1000);
    case 2:
    case 3: {
      const uint8_t* set = bit == 2 ? vb.charRAM : vb.gfxRAM;
      uint8_t glyph[8];
      for (int g = 0; g < 256; ++g) {
        // A set is stored row-major (row r of glyph g at r * 256 + g), so each glyph's eight rows
        // are gathered first and glyphs 0 to 255 are chained into one CRC.
        for (int r = 0; r < 8; ++r) glyph[r] = set[r * 256 + g];
        crc = crc32_update(crc, glyph, 8);
      }
      return crc;
    }
    case 4: {
      // Packs bit 0 of each cell's flags as bit cell % 8 of byte cell / 8, so 1000 cells fit in
      // 125 bytes.
      uint8_t packed[125] = {};
      for (int cell = 0; cell < 1000; ++cell) {
        if (vb.cellflags[cell] & 1) packed[cell / 8] |= static_cast<uint8_t>(1 << (cell % 8));
      }
      return crc32_update(0, packed, 125);
    }
    case 5: {
      uint8_t entries[128];
      // The 64 palette entries go in as little-endian pairs (128 bytes), then the 25 row banks and
      // the border colour are chained on.
      for (int i = 0; i < 64; ++i) put_le16(entries + 2 * i, vb.board_palette[i]);
      crc = crc32_update(0, entries, 128);
      crc = crc32_update(crc, vb.row_bank, 25);
      return crc32_update(crc, &vb.border_colour, 1);
    }
    case 6: {
      uint8_t layers[1000];
      // The layer bytes with the set bit masked off, followed by the row colours.
      for (int i = 0; i < 1000; ++i) layers[i] = vb.cellflags[i] & 0xFE;
      crc = crc32_update(0, layers, 1000);
      return crc32_update(crc, vb.row_colour, 25);
    }
    default: {
      uint8_t channels[40];
      // Five bytes for each of the eight channels; position and step are left out, so running
      // cycles do not change this digest.
      for (int i = 0; i < 8; ++i) {
        const VideoCycleChannel& c = vb.cycle_channels[i];
        uint8_t* o = channels + 5 * i;
        o[0] = c.first;
        o[1] = c.last;
        o[2] = c.speed;
        o[3] = c.direction;
        o[4] = c.on;
      }
      return crc32_update(0, channels, 40);
    }
  }
}

void ReplyCrc(uint8_t mask) {
  // A payload of the mask byte plus four bytes per set bit, plus four bytes of frame: mask 0xFF
  // needs 37. Without that room no reply is made, though the command still counts as taken.
  size_t need = 4u * BitCount(mask) + 5u;
  if (EmuVideoReplyFree() < need) return;
  uint8_t payload[33];
  payload[0] = mask;
  int at = 1;
  for (int bit = 0; bit < 8; ++bit) {
    if (!(mask & (1 << bit))) continue;
    put_le32(payload + at, CrcRegion(bit));
    at += 4;
  }
  EmuVideoBoardSend(VID_REPLY_CRC, payload, static_cast<uint8_t>(at));
}

void ReplyLinkStats() {
  // A 16-byte payload plus four bytes of frame.
  if (EmuVideoReplyFree() < 20) return;
  // The order here is the reply's layout; the frame count is cut to its low 16 bits.
  const uint16_t counters[8] = {vb.link_bad,      vb.link_refused,   vb.link_overrun,
                                vb.link_stray,    vb.link_full,      vb.link_held_lost,
                                static_cast<uint16_t>(vb.board_frame_count), vb.link_counter_p};
  uint8_t payload[16];
  for (int i = 0; i < 8; ++i) put_le16(payload + 2 * i, counters[i]);
  EmuVideoBoardSend(VID_REPLY_LINK_STATS, payload, 16);
}

// Glyph rows come top row first; glyph numbers wrap from 255 to 0.
void StoreGlyphs(uint8_t* set, uint8_t first, const uint8_t* rows, int count) {
  // A count of 0 writes nothing; first 254 with count 3 writes glyphs 254, 255 and 0.
  for (int i = 0; i < count; ++i) {
    uint8_t g = static_cast<uint8_t>(first + i);
    for (int r = 0; r < 8; ++r) set[r * 256 + g] = rows[i * 8 + r];
  }
}

// With mode bit 1 clear, one glyph moves from a to b inside one set (bit 0 picks the graphics
// set). With bit 1 set, glyphs a to max(a, b) move to the same numbers in the other set, bit 0
// copying graphics into characters: a 5, b 10 copies six glyphs, a 10, b 5 copies only glyph 10.
void CopyChars(uint8_t mode, uint8_t a, uint8_t b) {
  if (!(mode & 2)) {
    uint8_t* set = (mode & 1) ? vb.gfxRAM : vb.charRAM;
    EmuVideoCopyGlyphs(set, a, set, b, 1);
    return;
  }
  int last = a > b ? a : b;
  const uint8_t* src = (mode & 1) ? vb.gfxRAM : vb.charRAM;
  uint8_t* dst = (mode & 1) ? vb.charRAM : vb.gfxRAM;
  EmuVideoCopyGlyphs(src, a, dst, a, last - a + 1);
}

}  // namespace

// p is the caller's zeroed 256-byte buffer, so a case that reads past a short payload sees zeros.
// A kRefused result is counted by the caller; kIgnored is not.
VideoResult EmuVideoCommand(uint8_t t, const uint8_t* p, uint8_t len) {
  switch (t) {
    // ---- Screen (the text and cursor commands are the text screen's) ----
    case VID_CLEAR:
      EmuVideoClear(p[0]);
      return R::kTaken;
    case VID_BORDER:
      // Turning the border on shows and closes a double buffer larger than 512 cells (30 x 20 =
      // 600 qualifies). Any value other than 1 turns it off and clears the fine scroll of all 25
      // rows.
      if (p[0] == 1) {
        vb.border_request = 1;
        if (vb.db_on && vb.db_region[2] * vb.db_region[3] > 512) {
          EmuVideoShowDoubleBuffer();
          vb.db_on = 0;
        }
      } else {
        vb.border_request = 0;
        std::memset(vb.row_fine, 0, sizeof vb.row_fine);
      }
      return R::kTaken;
    case VID_CURSOR_ON:
      // The column limit follows the current width. The blink restarts in its visible phase with
      // its count at zero.
      if (len != 3 || p[0] >= (vb.wide_mode ? 80 : 40) || p[1] > 24) return R::kRefused;
      vb.cursor_show_x = p[0];
      vb.cursor_show_y = p[1];
      vb.blink_period = p[2];
      vb.cursor_on = 1;
      vb.blink_phase = 1;
      vb.blink_count = 0;
      return R::kTaken;
    case VID_CURSOR_OFF:
      if (len != 0) return R::kRefused;
      vb.cursor_on = 0;
      return R::kTaken;
    case VID_HOLD:
      // hold_frames restarts, so the limit (0 meaning 60 frames) counts from this command; the
      // tick clears board_hold once it is reached.
      if (len != 2 || p[0] > 1) return R::kRefused;
      vb.hold_frames = 0;
      vb.board_hold = p[0];
      vb.hold_limit = p[1] ? p[1] : 60;
      return R::kTaken;
    case VID_COLUMNS:
      if (len != 1 || (p[0] != 40 && p[0] != 80)) return R::kRefused;
      vb.wide_mode = p[0] == 80;
      if (!vb.wide_mode) {
        // Leaving 80 columns empties the block stack.
        vb.block_stack_used = 0;
        vb.saved_block_count = 0;
      }
      return R::kTaken;
    // ---- Colour, layer and palette ----
    case VID_PALETTE: {
      if (len < 3) return R::kRefused;
      int bank = p[0], first = p[1], n = p[2];
      // Four banks of 16 entries; a run may not cross a bank end, and len must be exactly 3 + 2n:
      // bank 2, first 14, n 2 sets entries 46 and 47 and needs len 7.
      if (bank > 3 || n == 0 || first + n > 16 || len != 2 * n + 3) return R::kRefused;
      for (int i = 0; i < n; ++i) vb.board_palette[bank * 16 + first + i] = le16(p + 3 + 2 * i);
      return R::kTaken;
    }
    case VID_ROW_BANKS:
    case VID_ROW_COLOURS: {
      if (len < 2) return R::kRefused;
      int first = p[0], n = p[1];
      // Every value is checked before anything is copied, so a refused payload changes no row;
      // banks go up to 3, colours up to 15.
      if (n == 0 || first + n > 25 || len != n + 2) return R::kRefused;
      uint8_t limit = t == VID_ROW_BANKS ? 3 : 15;
      for (int i = 0; i < n; ++i) {
        if (p[2 + i] > limit) return R::kRefused;
      }
      std::memcpy((t == VID_ROW_BANKS ? vb.row_bank : vb.row_colour) + first, p + 2, n);
      return R::kTaken;
    }
    case VID_BORDER_COLOUR:
      if (len != 1 || p[0] > 63) return R::kRefused;
      vb.border_colour = p[0];
      return R::kTaken;
    case VID_MULTI_PEN:
      if (len != 1 || BadLayerBits(p[0])) return R::kRefused;
      vb.board_pen_multi = p[0];
      return R::kTaken;
    case VID_MULTI_RECT:
      // Only the origin is checked; ForBlock clips the size. Each cell keeps its set bit and takes
      // the new layer bits.
      if (len != 5 || BadLayerBits(p[4]) || p[0] > 39 || p[1] > 24) return R::kRefused;
      ForBlock(p[0], p[1], p[2], p[3], [p](int cell) {
        vb.cellflags[cell] = static_cast<uint8_t>((vb.cellflags[cell] & 1) | p[4]);
      });
      return R::kTaken;
    case VID_PUT_MULTI: {
      if (len < 3) return R::kRefused;
      // The start cell is big-endian. All n values are checked, but writing stops at cell 999:
      // cell 998 with n 5 writes two cells.
      int cell = be16(p), n = p[2];
      if (n == 0 || len != n + 3 || cell > 999) return R::kRefused;
      for (int i = 0; i < n; ++i) {
        if (BadLayerBits(p[3 + i])) return R::kRefused;
      }
      for (int i = 0; i < n && cell + i <= 999; ++i) {
        vb.cellflags[cell + i] = static_cast<uint8_t>((vb.cellflags[cell + i] & 1) | p[3 + i]);
      }
      return R::kTaken;
    }
    case VID_SET_CYCLE: {
      // The channel's on flag is untouched, so a running channel carries on over its new range
      // from position 0; the tick wraps position modulo last - first + 1.
      if (len != 5 || p[0] > 7 || p[2] > 63 || p[1] >= p[2] || p[3] == 0 || p[4] > 1) return R::kRefused;
      VideoCycleChannel& c = vb.cycle_channels[p[0]];
      c.first = p[1];
      c.last = p[2];
      c.speed = p[3];
      c.direction = p[4];
      c.position = 0;
      c.step = 0;
      return R::kTaken;
    }
    case VID_CYCLE:
      // p[0] selects channels by bit; p[1] 0 stops, 1 starts, 2 rewinds, and each selected
      // channel's step restarts.
      if (len != 2 || p[1] > 2) return R::kRefused;
      for (int i = 0; i < 8; ++i) {
        if (!(p[0] & (1 << i))) continue;
        VideoCycleChannel& c = vb.cycle_channels[i];
        if (p[1] == 0) c.on = 0;
        if (p[1] == 1) c.on = 1;
        if (p[1] == 2) c.position = 0;
        c.step = 0;
      }
      return R::kTaken;

    // ---- Settings and queries ----
    case VID_REPORTS:
      if (len != 1) return R::kRefused;
      vb.report_flags = p[0];
      return R::kTaken;
    case VID_HELLO:
      if (len != 0) return R::kRefused;
      EmuVideoBoardSendHello();
      return R::kTaken;
    case VID_READ_GLYPHS: {
      if (len != 3 || p[0] > 1) return R::kRefused;
      // A count of 0 means 256, and the run stops at glyph 255: start 250 with count 10 reads 6.
      // The chunks that fit are sent now; the rest wait for room.
      int count = p[2] ? p[2] : 256;
      if (count > 256 - p[1]) count = 256 - p[1];
      vb.glyph_readback_set = p[0];
      vb.glyph_readback_next = p[1];
      vb.glyph_readback_left = static_cast<uint16_t>(count);
      EmuVideoGlyphReadback();
      return R::kTaken;
    }
    case VID_LINK_STATS:
      if (len != 0) return R::kRefused;
      ReplyLinkStats();
      return R::kTaken;
    case VID_CRC:
      if (len != 1) return R::kRefused;
      ReplyCrc(p[0]);
      return R::kTaken;
    case VID_SPRITE_STATE:
    case VID_SPRITE_MEM_READ:
    case VID_COLLISIONS:
    case VID_SPRITE_CRC:
      // The sprite handler's bool becomes taken or refused.
      return EmuSpriteQuery(t, p, len) ? R::kTaken : R::kRefused;

    // ---- Block pixels ----
    case VID_PLOT:
    case VID_LINE:
    case VID_ELLIPSE:
    case VID_FLOOD_FILL:
    case VID_POLYGONS:
      // The block handler gives its own result.
      return EmuBlockCommand(t, p, len);

    // ---- Character sets ----
    case VID_DEF_CHAR:
      // With no length check, a short payload stores zero rows from the zeroed buffer.
      StoreGlyphs(vb.charRAM, p[0], p + 1, 1);
      return R::kTaken;
    case VID_RESET_CHAR:
      EmuVideoCopyGlyphs(rom_font, p[0], vb.charRAM, p[0], 1);
      return R::kTaken;
    case VID_DEF_GFX:
      StoreGlyphs(vb.gfxRAM, p[0], p + 1, 1);
      return R::kTaken;
    case VID_BLANK_GFX:
      for (int r = 0; r < 8; ++r) vb.gfxRAM[r * 256 + p[0]] = 0;
      return R::kTaken;
    case VID_LOAD_CHARS:
    case VID_LOAD_GFX: {
      // Whole glyphs after the first-glyph byte; a trailing partial glyph is dropped, so len 20
      // stores 2 and len 0 stores none.
      int k = len >= 1 ? (len - 1) / 8 : 0;
      StoreGlyphs(t == VID_LOAD_CHARS ? vb.charRAM : vb.gfxRAM, p[0], p + 1, k);
      return R::kTaken;
    }
    case VID_COPY_CHARS:
      CopyChars(p[0], p[1], p[2]);
      return R::kTaken;

    // ---- Text blocks ----
    case VID_PLOT_CHAR: {
      // An off-screen position is ignored, not counted. The cell's layer becomes the set, with the
      // multicolour pen, as the text screen writes it.
      if (p[0] > 39 || p[1] > 24) return R::kIgnored;
      int cell = p[1] * 40 + p[0];
      vb.videomem[cell] = p[2];
      vb.cellflags[cell] = EmuTextLayerWritten(text40);
      return R::kTaken;
    }
    case VID_DOUBLE_BUFFER:
      EmuVideoOpenDoubleBuffer(p[0], p[1], p[2], p[3]);
      return R::kTaken;
    case VID_FLIP:
      // A flip shows the buffer and leaves it open; ending it below shows it once more, then
      // closes it.
      if (vb.db_on) EmuVideoShowDoubleBuffer();
      return R::kTaken;
    case VID_END_DOUBLE_BUFFER:
      if (vb.db_on) EmuVideoShowDoubleBuffer();
      vb.db_on = 0;
      return R::kTaken;
    case VID_ROTATE_ROWS:
      // The amount is signed; a zero row count or zero amount is ignored.
      if (p[0] > 24 || p[1] == 0 || p[2] == 0) return R::kIgnored;
      EmuVideoRotateRows(p[0], p[1], static_cast<int8_t>(p[2]));
      return R::kTaken;
    case VID_SCROLL_ROWS: {
      int8_t fine = static_cast<int8_t>(p[2]), coarse = static_cast<int8_t>(p[3]);
      // Fine scroll stays within ±7 and coarse within ±39.
      if (p[0] > 24 || p[1] == 0 || fine < -7 || fine > 7 || coarse < -39 || coarse > 39) return R::kIgnored;
      EmuVideoScrollRows(p[0], p[1], fine, coarse);
      return R::kTaken;
    }
    default:
      // The text commands both screens have; every other code (0x00,
      // 0x07-0x0F, 0x18-0x1F, 0x2E, 0x2F, 0x39-0x3F, 0x42, 0x46-0x4F,
      // 0x55-0x5F, 0x67-0x6F) is refused there. 0x18 and 0x19 exist only in
      // 80 columns.
      return EmuTextCommand(text40, t, p, len);
  }
}
