// What the 40-column text screen has beyond the operations both screens share
// (text_screen.cpp): the clear that also drops the double buffer and the fine
// scroll, rotating and sideways-scrolling rows, the double-buffer region, and
// the character sets.
#include <cstring>

#include "boards/video/video_internal.h"
#include "rom/charsets/charsets.h"

namespace {

constexpr int kDbSmallOffset = 368;  // characters of a region of at most 512 cells

int DbCharOffset() { return vb.db_region[2] * vb.db_region[3] <= 512 ? kDbSmallOffset : 0; }

}  // namespace

void EmuVideoCopyGlyphs(const uint8_t* src, int a, uint8_t* dst, int b, int n) {
  for (int r = 0; r < 8; ++r) std::memmove(dst + r * 256 + b, src + r * 256 + a, n);
}

void EmuVideoTextReset() {
  // The planes, sets and double buffer are already zero after the board reset.
  EmuVideoCopyGlyphs(rom_font, 0, vb.charRAM, 0, 256);
  vb.board_advance = 1;
  vb.board_scroll = 1;
}

void EmuVideoClear(uint8_t fill) {
  vb.db_on = 0;
  EmuTextFill(text40, 0, 1000, fill);
  std::memset(vb.row_fine, 0, sizeof vb.row_fine);
}

void EmuVideoRotateRows(uint8_t first, uint8_t n, int8_t k) {
  int amount = ((k % 40) + 40) % 40;
  uint8_t chars[40], lays[40];
  for (int row = first; row < first + n && row <= 24; ++row) {
    uint8_t* c = vb.videomem + row * 40;
    uint8_t* l = vb.cellflags + row * 40;
    for (int i = 0; i < 40; ++i) {
      chars[(i + amount) % 40] = c[i];
      lays[(i + amount) % 40] = l[i];
    }
    std::memcpy(c, chars, 40);
    std::memcpy(l, lays, 40);
  }
}

void EmuVideoScrollRows(uint8_t first, uint8_t n, int8_t fine, int8_t coarse) {
  int shift = coarse < 0 ? -coarse : coarse;
  for (int row = first; row < first + n && row <= 24; ++row) {
    int base = row * 40;
    if (coarse > 0) {
      EmuTextMoveCells(text40, base + shift, base, 40 - shift);
      EmuTextFill(text40, base, shift, 32);
      std::memset(vb.cellflags + base, 0, shift);
    } else if (coarse < 0) {
      EmuTextMoveCells(text40, base, base + shift, 40 - shift);
      EmuTextFill(text40, base + 40 - shift, shift, 32);
      std::memset(vb.cellflags + base + 40 - shift, 0, shift);
    }
    vb.row_fine[row] = fine;
  }
}

void EmuVideoOpenDoubleBuffer(uint8_t x, uint8_t y, uint8_t w, uint8_t h) {
  vb.db_on = 0;
  int cells = w * h;
  if (w < 1 || h < 1 || x > 39 || y > 24 || x + w > 40 || y + h > 25) return;
  if (cells > (vb.border_request ? 512 : 880)) return;
  vb.db_region[0] = x;
  vb.db_region[1] = y;
  vb.db_region[2] = w;
  vb.db_region[3] = h;
  int off = DbCharOffset();
  for (int r = 0; r < h; ++r) {
    std::memcpy(vb.db_chars + off + r * w, vb.videomem + (y + r) * 40 + x, w);
    std::memcpy(vb.db_layers + r * w, vb.cellflags + (y + r) * 40 + x, w);
  }
  vb.db_on = 1;
}

void EmuVideoShowDoubleBuffer() {
  int x = vb.db_region[0], y = vb.db_region[1], w = vb.db_region[2], h = vb.db_region[3];
  int off = DbCharOffset();
  for (int r = 0; r < h; ++r) {
    std::memcpy(vb.videomem + (y + r) * 40 + x, vb.db_chars + off + r * w, w);
    std::memcpy(vb.cellflags + (y + r) * 40 + x, vb.db_layers + r * w, w);
  }
}
