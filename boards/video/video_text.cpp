// The 40-column text screen: cell planes, the text cursor with its advance,
// new-line and scroll rules, block operations and the double-buffer region.
#include <cstring>

#include "boards/video/video_internal.h"
#include "rom/charsets/charsets.h"

namespace {

constexpr int kDbSmallOffset = 368;  // characters of a region of at most 512 cells

int DbCharOffset() { return vb.db_region[2] * vb.db_region[3] <= 512 ? kDbSmallOffset : 0; }

// Moves a run of cells of all three planes (overlap-safe).
void MoveCells(int dst, int src, int n) {
  std::memmove(vb.videomem + dst, vb.videomem + src, n);
  std::memmove(vb.attrbmem + dst, vb.attrbmem + src, n);
  std::memmove(vb.cellflags + dst, vb.cellflags + src, n);
}

void BlankCells(int cell, int n, uint8_t ch) {
  std::memset(vb.videomem + cell, ch, n);
  std::memset(vb.attrbmem + cell, EmuVideoPenWritten(), n);
  std::memset(vb.cellflags + cell, EmuVideoLayerWritten(), n);
}

}  // namespace

uint8_t EmuVideoPenWritten() { return vb.board_reverse ? ReversedColour(vb.board_pen) : vb.board_pen; }

uint8_t EmuVideoLayerWritten() { return static_cast<uint8_t>(vb.board_pen_set | vb.board_pen_multi); }

void EmuVideoCopyGlyphs(const uint8_t* src, int a, uint8_t* dst, int b, int n) {
  for (int r = 0; r < 8; ++r) std::memmove(dst + r * 256 + b, src + r * 256 + a, n);
}

void EmuVideoTextReset() {
  // The planes, sets and double buffer are already zero after the board reset.
  EmuVideoCopyGlyphs(rom_font, 0, vb.charRAM, 0, 256);
  vb.board_advance = 1;
  vb.board_scroll = 1;
}

void EmuVideoScrollUp() {
  MoveCells(0, 40, 960);
  std::memset(vb.videomem + 960, 0, 40);
  std::memset(vb.cellflags + 960, 0, 40);
  std::memset(vb.attrbmem + 960, EmuVideoPenWritten(), 40);
}

void EmuVideoNewLine() {
  vb.xpos = 0;
  if (vb.ypos < 24) {
    ++vb.ypos;
  } else if (vb.board_scroll) {
    EmuVideoScrollUp();
  }
}

void EmuVideoPutChar(uint8_t c) {
  if (c == 13) {
    EmuVideoNewLine();
    return;
  }
  int cell = vb.ypos * 40 + vb.xpos;
  vb.videomem[cell] = c;
  vb.cellflags[cell] = EmuVideoLayerWritten();
  vb.attrbmem[cell] = EmuVideoPenWritten();
  if (!vb.board_advance) return;
  if (vb.xpos < 39) {
    ++vb.xpos;
  } else {
    EmuVideoNewLine();
  }
}

void EmuVideoClear(uint8_t fill) {
  vb.db_on = 0;
  BlankCells(0, 1000, fill);
  std::memset(vb.row_fine, 0, sizeof vb.row_fine);
}

void EmuVideoCursorMove(uint8_t direction) {
  switch (direction) {
    case 1:
      if (vb.ypos > 0) --vb.ypos;
      break;
    case 2:
      if (++vb.xpos >= 40) EmuVideoNewLine();
      break;
    case 3:
      if (vb.ypos < 24) {
        ++vb.ypos;
      } else if (vb.board_scroll) {
        EmuVideoScrollUp();
      }
      break;
    case 4:
      if (vb.xpos > 0) {
        --vb.xpos;
      } else if (vb.ypos > 0) {
        vb.xpos = 39;
        --vb.ypos;
      }
      break;
    default:
      break;
  }
}

void EmuVideoMoveBlock(const uint8_t* p, uint8_t len) {
  int sx = p[0], sy = p[1], dx = p[2], dy = p[3], w = p[4], h = p[5];
  int width = w;
  if (width > 40 - sx) width = 40 - sx;
  if (width > 40 - dx) width = 40 - dx;
  for (int i = 0; i < h; ++i) {
    int row = dy >= sy ? h - 1 - i : i;
    if (sy + row > 24 || dy + row > 24) continue;
    MoveCells((dy + row) * 40 + dx, (sy + row) * 40 + sx, width);
  }
  if (len < 7) return;
  // Fill what the block left behind: the source span that the destination does not cover.
  int src_w = w < 40 - sx ? w : 40 - sx;
  int dst_end = dx + w < 40 ? dx + w : 40;
  for (int row = sy; row < sy + h && row <= 24; ++row) {
    bool in_dst_rows = row >= dy && row < dy + h;
    bool overlap = in_dst_rows && dx < sx + src_w && sx < dst_end;
    if (!overlap) {
      BlankCells(row * 40 + sx, src_w, p[6]);
      continue;
    }
    if (sx < dx) BlankCells(row * 40 + sx, dx - sx, p[6]);
    if (sx + src_w > dst_end) BlankCells(row * 40 + dst_end, sx + src_w - dst_end, p[6]);
  }
}

void EmuVideoFillBlock(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t first, uint8_t last) {
  int cols = w < 40 - x ? w : 40 - x;
  uint8_t ch = first;
  uint8_t lay = EmuVideoLayerWritten();
  for (int row = y; row < y + h && row <= 24; ++row) {
    for (int i = 0; i < w; ++i) {
      if (i < cols) {
        vb.videomem[row * 40 + x + i] = ch;
        vb.cellflags[row * 40 + x + i] = lay;
      }
      ch = ch == last ? first : static_cast<uint8_t>(ch + 1);
    }
  }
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
      MoveCells(base + shift, base, 40 - shift);
      BlankCells(base, shift, 32);
      std::memset(vb.cellflags + base, 0, shift);
    } else if (coarse < 0) {
      MoveCells(base, base + shift, 40 - shift);
      BlankCells(base + 40 - shift, shift, 32);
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
