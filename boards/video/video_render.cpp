// Rendering of the 200 picture lines, the palette with its colour cycling,
// and the host views of the picture and the state.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "boards/video/video_internal.h"

// Each buffer holds one palette index per pixel, with 200 lines stored one after another.
// EmuVideoRenderFrame fills only one of the two buffers per frame, and frame_was_wide records
// which one, so EmuCopyFrame640 can report whether frame640 is current.
uint8_t frame320[320 * 200];
uint8_t frame640[640 * 200];
uint8_t frame_was_wide = 0;
// EmuVideoPalette64 shows these colours in place of indices 16 to 55 while cpu_ready is zero.
uint16_t splash_colours[64];

namespace {

// These are RGB565 values, which EmuVideoPaletteReset copies into each of the four 16-colour
// banks.
const uint16_t kDefaultColours[16] = {0x0000, 0xFFFF, 0x8A08, 0xAFDE, 0x8A39, 0x5D8A, 0x3191, 0xEF2F,
                                      0x8D45, 0x5280, 0xC3CF, 0x4A69, 0x7BEF, 0xAFF4, 0x6C5C, 0xB5B6};

// For each 4-bit glyph nibble, four pixel masks (0xFF ink, 0x00 paper), leftmost
// pixel in the lowest address, packed so one store writes four pixels.
struct NibbleMasks {
  uint32_t m[16];
  NibbleMasks() {
    for (int n = 0; n < 16; ++n) {
      uint8_t bytes[4];
      // Bit 3 of the nibble goes to bytes[0], the leftmost pixel; for example, n = 0b1010 gives FF
      // 00 FF 00.
      for (int i = 0; i < 4; ++i) bytes[i] = (n & (8 >> i)) ? 0xFF : 0x00;
      std::memcpy(&m[n], bytes, 4);
    }
  }
};
const NibbleMasks nibble_masks;

// Copies the index into all four bytes, so 0x05 becomes 0x05050505, which lets Put4 write four
// identical pixels at once.
inline uint32_t Spread(uint8_t index) { return index * 0x01010101u; }

inline void Put4(uint8_t* out, uint32_t fg, uint32_t bg, int nibble) {
  uint32_t mask = nibble_masks.m[nibble];
  // Takes the ink byte where the mask is 0xFF and the paper byte where it is 0x00.
  uint32_t v = (fg & mask) | (bg & ~mask);
  std::memcpy(out, &v, 4);
}

// One text row's 320 pixels for glyph row r, before border and fine scroll.
void RenderRowPixels(int row, int r, uint8_t* out) {
  // The row's two low bank bits choose one of four 16-entry banks, so every index this function
  // writes falls in 0 to 63.
  int bank = (vb.row_bank[row] & 3) * 16;
  // A value of -1 matches no cell, so the colours are swapped in no cell of this row.
  int cursor_col = (EmuVideoCursorShown() && vb.cursor_show_y == row) ? vb.cursor_show_x : -1;
  const uint8_t* chars = vb.videomem + row * 40;
  const uint8_t* cols = vb.attrbmem + row * 40;
  const uint8_t* lays = vb.cellflags + row * 40;
  // Both character sets store glyph row r of all 256 codes at r * 256 + code; bit 0 of a cell's
  // flags picks the graphics set over the text set.
  const uint8_t* text_row = vb.charRAM + r * 256;
  const uint8_t* gfx_row = vb.gfxRAM + r * 256;
  for (int cell = 0; cell < 40; ++cell) {
    uint8_t lay = lays[cell];
    uint8_t glyph = (lay & 1) ? gfx_row[chars[cell]] : text_row[chars[cell]];
    uint8_t c = cols[cell];
    uint8_t bg = static_cast<uint8_t>(bank + (c & 15));
    // The low nibble of the colour byte is paper and the high nibble XOR 1 is ink; for example, c
    // = 0x30 gives paper bank+0 and ink bank+2.
    uint8_t fg = static_cast<uint8_t>(bank + ((c >> 4) ^ 1));
    if (cell == cursor_col) {
      uint8_t t = bg;
      bg = fg;
      fg = t;
    }
    uint8_t* px = out + cell * 8;
    // With flag bit 1 set, each 2-bit pair of the glyph, taken from bits 7-6 down to bits 1-0,
    // fills two pixels: 00 is paper, 01 is bank plus the flags' high nibble, 10 is the row colour,
    // and 11 is ink.
    if (lay & 2) {
      uint8_t pair_index[4] = {bg, static_cast<uint8_t>(bank + (lay >> 4)),
                               static_cast<uint8_t>(bank + (vb.row_colour[row] & 15)), fg};
      for (int i = 0; i < 4; ++i) {
        uint8_t v = pair_index[(glyph >> (6 - 2 * i)) & 3];
        px[2 * i] = v;
        px[2 * i + 1] = v;
      }
    } else {
      uint32_t f = Spread(fg), b = Spread(bg);
      Put4(px, f, b, glyph >> 4);
      Put4(px + 4, f, b, glyph & 15);
    }
  }
}

// Each channel is widened by repeating its top bits in the low bits, so r5 = 31 gives 248 + 7 =
// 255 and g6 = 63 gives 252 + 3 = 255; the result is packed as 0xRRGGBB.
uint32_t Widen(uint16_t c) {
  uint32_t r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
  uint32_t r = r5 * 8 + r5 / 4, g = g6 * 4 + g6 / 16, b = b5 * 8 + b5 / 4;
  return r << 16 | g << 8 | b;
}

// Waits, with video_lock held through `lock`, until two more frames have run
// or 200 ms have passed.
void WaitTwoFrames(std::unique_lock<std::mutex>& lock) {
  // Unsigned subtraction keeps the difference correct when video_frame_count wraps.
  uint32_t start = video_frame_count;
  // The wait releases video_lock while sleeping and takes it back before returning, whether the
  // predicate held or the 200 ms ran out.
  video_frame_cond.wait_for(lock, std::chrono::milliseconds(200),
                            [start] { return video_frame_count - start >= 2; });
}

}  // namespace

// A blink_period of 0 means the cursor does not blink, so in that case only cursor_on matters.
bool EmuVideoCursorShown() { return vb.cursor_on && (vb.blink_period == 0 || vb.blink_phase); }

void EmuVideoPaletteReset() {
  // Each copy is 32 bytes, which is 16 RGB565 colours per bank.
  for (int bank = 0; bank < 4; ++bank) std::memcpy(vb.board_palette + bank * 16, kDefaultColours, 32);
}

void EmuRenderLineText40(int line, uint8_t* out) {
  int row = line / 8, r = line % 8;
  if (!vb.border_request) {
    RenderRowPixels(row, r, out);
    return;
  }
  // Rows 0 and 24 are drawn entirely in the border colour.
  if (row == 0 || row == 24) {
    std::memset(out, vb.border_colour, 320);
    return;
  }
  uint8_t pixels[320];
  RenderRowPixels(row, r, pixels);
  int fine = vb.row_fine[row];
  // The fine scroll shifts the picture right by fine pixels, so with fine = 3, out[8] takes
  // pixels[5]; the 304-byte read stays inside pixels only while fine is between -8 and 8.
  std::memcpy(out + 8, pixels + 8 - fine, 304);
  // The 8 pixels on each side are border colour, which covers whatever the shift brought in.
  std::memset(out, vb.border_colour, 8);
  std::memset(out + 312, vb.border_colour, 8);
}

void EmuRenderLineText80(int line, uint8_t* out) {
  int row = line / 8, r = line % 8;
  // Wide mode applies no banks, so its indices stay in 0 to 15, and a cursor x of 80 or more shows
  // no cursor.
  int cursor_col = (EmuVideoCursorShown() && vb.cursor_show_y == row && vb.cursor_show_x < 80) ? vb.cursor_show_x : -1;
  const uint8_t* text_row = vb.charRAM + r * 256;
  const uint8_t* gfx_row = vb.gfxRAM + r * 256;
  for (int col = 0; col < 80; ++col) {
    int cell = row * 80 + col;
    // setbits80 holds one bit per cell; for example, cell 85 is bit 5 of byte 10.
    bool gfx = (vb.setbits80[cell / 8] >> (cell % 8)) & 1;
    uint8_t glyph = (gfx ? gfx_row : text_row)[vb.chars80[cell]];
    uint8_t c = vb.attrs80[cell];
    uint8_t bg = c & 15, fg = static_cast<uint8_t>((c >> 4) ^ 1);
    if (col == cursor_col) {
      uint8_t t = bg;
      bg = fg;
      fg = t;
    }
    uint32_t f = Spread(fg), b = Spread(bg);
    Put4(out + col * 8, f, b, glyph >> 4);
    Put4(out + col * 8 + 4, f, b, glyph & 15);
  }
}

void EmuRenderLineFull(int line, uint8_t* out) {
  EmuRenderLineText40(line, out);
  EmuSpriteLine(line, out);
}

void EmuVideoRenderFrame() {
  // Wide frames go into frame640 and are drawn without sprites or border.
  if (vb.wide_mode) {
    frame_was_wide = 1;
    for (int line = 0; line < 200; ++line) EmuRenderLineText80(line, frame640 + line * 640);
    return;
  }
  frame_was_wide = 0;
  uint8_t line_has_sprites[25];
  EmuSpriteSetup(line_has_sprites);
  for (int line = 0; line < 200; ++line) {
    uint8_t* out = frame320 + line * 320;
    if (line_has_sprites[line / 8] & (1 << (line % 8))) {
      EmuRenderLineFull(line, out);
    } else {
      EmuRenderLineText40(line, out);
    }
  }
}

// Each active channel rotates its range first..last, working on a copy of the result so far, so
// channels apply in order and overlapping ranges compound. For example, with first 4, last 7 and
// position 1, direction 0 gives out[4] = old[7], while any other direction gives out[4] = old[5].
void EmuPaletteCycled(uint16_t out[64]) {
  std::memcpy(out, vb.board_palette, 128);
  for (const VideoCycleChannel& c : vb.cycle_channels) {
    if (c.speed == 0 || c.position == 0) continue;
    int n = c.last - c.first + 1;
    uint16_t copy[64];
    std::memcpy(copy, out, 128);
    for (int i = 0; i < n; ++i) {
      // The double modulo keeps from in 0 to n-1 when position is larger than i.
      int from = c.direction == 0 ? ((i - c.position) % n + n) % n : (i + c.position) % n;
      out[c.first + i] = copy[c.first + from];
    }
  }
}

// ---- Colour conversions ------------------------------------------------------------

uint32_t EmuRgb565ToRgb(uint16_t rgb565) { return Widen(rgb565); }

// Returns the byte nearest v whose TMDS stage-one encoding, XOR or XNOR chain chosen by its count
// of ones, has exactly four ones. It searches outward from v, and on equal distance the lower
// value wins.
uint8_t EmuTmdsBalancedNearest(uint8_t v) {
  auto balanced = [](int d) {
    int ones = __builtin_popcount(d);
    bool xnor = ones > 4 || (ones == 4 && (d & 1) == 0);
    int q = d & 1, prev = q, count = q;
    for (int i = 1; i < 8; ++i) {
      int bit = (d >> i) & 1;
      prev = xnor ? !(prev ^ bit) : (prev ^ bit);
      count += prev;
    }
    return count == 4;
  };
  for (int dist = 0; dist < 256; ++dist) {
    if (v - dist >= 0 && balanced(v - dist)) return static_cast<uint8_t>(v - dist);
    if (dist > 0 && v + dist <= 255 && balanced(v + dist)) return static_cast<uint8_t>(v + dist);
  }
  return 16;
}

// Unlike Widen, this scales each channel linearly, for example r5 * 255 / 31, and then snaps it to
// a balanced value.
uint32_t EmuPaletteToRgb(uint16_t rgb565) {
  uint32_t r5 = rgb565 >> 11, g6 = (rgb565 >> 5) & 63, b5 = rgb565 & 31;
  uint32_t r = EmuTmdsBalancedNearest(static_cast<uint8_t>(r5 * 255 / 31));
  uint32_t g = EmuTmdsBalancedNearest(static_cast<uint8_t>(g6 * 255 / 63));
  uint32_t b = EmuTmdsBalancedNearest(static_cast<uint8_t>(b5 * 255 / 31));
  return r << 16 | g << 8 | b;
}

// ---- Host views --------------------------------------------------------------------

void EmuCopyFrame320(uint8_t* out, bool wait) {
  std::unique_lock<std::mutex> lock(video_lock);
  if (wait) WaitTwoFrames(lock);
  std::memcpy(out, frame320, sizeof frame320);
}

bool EmuCopyFrame640(uint8_t* out, bool wait) {
  std::unique_lock<std::mutex> lock(video_lock);
  if (wait) WaitTwoFrames(lock);
  // A null out only asks whether the last rendered frame was wide.
  if (frame_was_wide && out) std::memcpy(out, frame640, sizeof frame640);
  return frame_was_wide != 0;
}

void EmuVideoPalette64(uint32_t out[64]) {
  std::lock_guard<std::mutex> hold(video_lock);
  uint16_t palette_cycled[64];
  EmuPaletteCycled(palette_cycled);
  for (int i = 0; i < 64; ++i) {
    bool splash = !vb.cpu_ready && i >= 16 && i <= 55;
    out[i] = Widen(splash ? splash_colours[i] : palette_cycled[i]);
  }
}

void EmuVideoPalette16(uint32_t out[16], uint32_t* border) {
  std::lock_guard<std::mutex> hold(video_lock);
  uint16_t palette_cycled[64];
  EmuPaletteCycled(palette_cycled);
  for (int i = 0; i < 16; ++i) out[i] = EmuPaletteToRgb(palette_cycled[i]);
  // The border index is masked to 0 to 63, so it can read any bank of the cycled palette.
  if (border) *border = EmuPaletteToRgb(palette_cycled[vb.border_colour & 63]);
}

uint8_t EmuBorderColourIndex() {
  std::lock_guard<std::mutex> hold(video_lock);
  return vb.border_colour;
}

void EmuVideoBoardSnapshot(VideoBoardSnapshot* out) {
  std::lock_guard<std::mutex> hold(video_lock);
  // The sizes are 1000 for 40 by 25 cells, 2048 for 8 glyph rows of 256 codes, and 2000 for 80 by
  // 25 cells.
  std::memcpy(out->characters, vb.videomem, 1000);
  std::memcpy(out->colours, vb.attrbmem, 1000);
  std::memcpy(out->layers, vb.cellflags, 1000);
  std::memcpy(out->row_colours, vb.row_colour, 25);
  std::memcpy(out->text_set, vb.charRAM, 2048);
  std::memcpy(out->graphics_set, vb.gfxRAM, 2048);
  out->border = vb.border_request;
  std::memcpy(out->fine_scroll, vb.row_fine, 25);
  out->started = vb.cpu_ready;
  out->cursor_visible = EmuVideoCursorShown() ? 1 : 0;
  out->cursor_column = vb.cursor_show_x;
  out->cursor_row = vb.cursor_show_y;
  out->spare = 0;
  out->link_counters[0] = vb.link_bad;
  out->link_counters[1] = vb.link_refused;
  out->link_counters[2] = vb.link_overrun;
  out->link_counters[3] = vb.link_stray;
  out->link_counters[4] = vb.link_full;
  out->wide = vb.wide_mode;
  std::memcpy(out->chars80, vb.chars80, 2000);
  std::memcpy(out->colours80, vb.attrs80, 2000);
}

std::string EmuVideoBoardStateText() {
  std::lock_guard<std::mutex> hold(video_lock);
  std::string text;
  // Writes "name:" followed by two lowercase hex digits per byte and a newline; for example, bytes
  // 0x0A 0xFF give "0aff".
  auto field = [&text](const char* name, const uint8_t* bytes, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    text += name;
    text += ':';
    for (size_t i = 0; i < n; ++i) {
      text += kHex[bytes[i] >> 4];
      text += kHex[bytes[i] & 15];
    }
    text += '\n';
  };
  uint8_t colours[1000];
  std::memcpy(colours, vb.attrbmem, 1000);
  // The dumped colour byte under the text cursor is zeroed, but only when the cell index is below
  // 1000; for example, xpos 5 and ypos 2 give cell 85.
  int cursor_cell = vb.xpos + 40 * vb.ypos;
  if (cursor_cell < 1000) colours[cursor_cell] = 0;
  uint8_t flags[3] = {vb.board_advance, vb.board_reverse, vb.board_scroll};
  field("videomem", vb.videomem, 1000);
  field("attrbmem", colours, 1000);
  field("charRAM", vb.charRAM, 2048);
  field("gfxRAM", vb.gfxRAM, 2048);
  field("xpos", &vb.xpos, 1);
  field("ypos", &vb.ypos, 1);
  field("border_request", &vb.border_request, 1);
  field("row_fine", reinterpret_cast<const uint8_t*>(vb.row_fine), 25);
  field("db_on", &vb.db_on, 1);
  field("db_region", vb.db_region, 4);
  field("advance_reverse_scroll", flags, 3);
  field("cpu_ready", &vb.cpu_ready, 1);
  return text;
}
