// The board's two text screens, 40 and 80 columns, as one model: each is a
// TextScreen that points at its own planes, cursor, pen and flags in vb, and
// the operations and the text commands below serve both. What the widths do
// differently is in the TextScreen itself: the width, a layer byte a cell
// (40 columns: set, multicolour and third colour) or one set bit a cell (80),
// the multicolour pen the 40-column screen alone has, and whether a payload
// too short for its command is ignored (80) or read with zeros after it (40).
#include <cstring>

#include "boards/video/video_internal.h"

// Routes the text commands of both screens through one set of cell operations. Each operation
// takes a TextScreen that bundles pointers into vb: the screen's character and colour planes, its
// layer bytes or set bits, its cursor, its pen and its mode flags. The two screens therefore share
// only code, never state. EmuTextCommand checks a command's payload and then calls the helpers,
// which write through those pointers. Rows run from 0 to 24, and putting characters, filling and
// VID_PUT_CHARS colour their cells with EmuTextPenWritten and layer them with EmuTextLayerWritten.
const TextScreen text40 = {40,       vb.videomem,     vb.attrbmem,       vb.cellflags,     nullptr,
                           &vb.xpos, &vb.ypos,        &vb.board_pen,     &vb.board_pen_set, &vb.board_pen_multi,
                           &vb.board_reverse,         &vb.board_advance, &vb.board_scroll, false};
// This screen has no layer bytes and no multicolour pen, so each layer write comes down to bit 0
// in setbits80.
const TextScreen text80 = {80,      vb.chars80, vb.attrs80, nullptr,     vb.setbits80, &vb.x80,
                           &vb.y80, &vb.pen80,  &vb.set80,  nullptr,     &vb.reverse80, &vb.advance80,
                           &vb.scroll80,        true};

namespace {

using R = VideoResult;

// Bits are numbered from the low bit of each byte, so bit 10 is bit 2 of byte 1.
bool BitAt(const uint8_t* bits, int i) { return (bits[i / 8] >> (i % 8)) & 1; }

void PutBit(uint8_t* bits, int i, bool on) {
  uint8_t mask = static_cast<uint8_t>(1 << (i % 8));
  bits[i / 8] = static_cast<uint8_t>(on ? bits[i / 8] | mask : bits[i / 8] & ~mask);
}

// The payload a text command reads; a screen that checks lengths ignores a shorter one.
int PayloadNeeded(uint8_t code) {
  // Commands that check their own lengths or read nothing return 0, so the up-front check never
  // rejects them.
  switch (code) {
    case VID_PRINT_CHAR:
    case VID_CLEAR:
    case VID_REVERSE_SCREEN:
    case VID_SET_REVERSE:
    case VID_AUTO_ADVANCE:
    case VID_MOVE_CURSOR:
    case VID_SCROLL_MODE:
      return 1;
    case VID_SET_CURSOR:
      return 2;
    case VID_FILL_CELLS:
      return 4;
    case VID_MOVE_BLOCK:
    case VID_FILL_BLOCK:
      return 6;
    default:
      return 0;
  }
}

}  // namespace

// The colour stored with newly written text is the pen, or its ReversedColour while reverse mode
// is on.
uint8_t EmuTextPenWritten(const TextScreen& s) { return *s.reverse ? ReversedColour(*s.pen) : *s.pen; }

// The 40-column screen ORs its multicolour pen into the set; the 80-column screen has no multi, so
// only the set remains, and EmuTextSetLayers keeps its bit 0.
uint8_t EmuTextLayerWritten(const TextScreen& s) {
  return static_cast<uint8_t>(*s.set | (s.multi ? *s.multi : 0));
}

// Overlap is detected only when dst == src. As an example, a forward copy of bits 0-3 onto bits
// 2-5 would overwrite bit 2 before reading it as the third source bit.
void EmuBitCopy(uint8_t* dst, int dst_bit, const uint8_t* src, int src_bit, int n) {
  // Within one array a copy to a later bit runs backwards, so overlapping runs move whole.
  if (dst == src && dst_bit > src_bit) {
    for (int i = n - 1; i >= 0; --i) PutBit(dst, dst_bit + i, BitAt(src, src_bit + i));
  } else {
    for (int i = 0; i < n; ++i) PutBit(dst, dst_bit + i, BitAt(src, src_bit + i));
  }
}

// On 40 columns this writes the whole layer byte; on 80 columns only layer & 1 survives, as the
// cell's set bit.
void EmuTextSetLayers(const TextScreen& s, int cell, int n, uint8_t layer) {
  if (s.layers) {
    std::memset(s.layers + cell, layer, n);
    return;
  }
  for (int i = 0; i < n; ++i) PutBit(s.set_bits, cell + i, layer & 1);
}

// Only the character-set bit changes, and the upper layer bits of 40-column cells are kept.
// Callers pass bit as 0 or 1, either from BitAt or from a checked p[4].
void EmuTextSetBits(const TextScreen& s, int cell, int n, uint8_t bit) {
  if (!s.layers) {
    EmuTextSetLayers(s, cell, n, bit);
    return;
  }
  for (int i = 0; i < n; ++i) s.layers[cell + i] = static_cast<uint8_t>((s.layers[cell + i] & 0xFE) | bit);
}

// A negative ch keeps the characters and rewrites only the colours and layers.
void EmuTextFill(const TextScreen& s, int cell, int n, int ch) {
  if (ch >= 0) std::memset(s.chars + cell, ch, n);
  std::memset(s.colours + cell, EmuTextPenWritten(s), n);
  EmuTextSetLayers(s, cell, n, EmuTextLayerWritten(s));
}

// Characters are written with colour 0 and layer 0, whatever the pen and the reverse flag are.
void EmuTextPutPlain(const TextScreen& s, int cell, const char* text, int n) {
  std::memcpy(s.chars + cell, text, n);
  std::memset(s.colours + cell, 0, n);
  EmuTextSetLayers(s, cell, n, 0);
}

// Both memmove and EmuBitCopy keep overlapping ranges intact, so dst and src may be any cells of
// the same screen.
void EmuTextMoveCells(const TextScreen& s, int dst, int src, int n) {
  std::memmove(s.chars + dst, s.chars + src, n);
  std::memmove(s.colours + dst, s.colours + src, n);
  if (s.layers) {
    std::memmove(s.layers + dst, s.layers + src, n);
  } else {
    EmuBitCopy(s.set_bits, dst, s.set_bits, src, n);
  }
}

// Every row but the top one moves up one row, which on 40 columns means cells() - 40 cells copied
// from cell 40 to cell 0. The bottom row is then blanked to character 0, the written pen and layer
// 0 rather than the written layer.
void EmuTextScrollUp(const TextScreen& s) {
  int last = s.cells() - s.cols;
  EmuTextMoveCells(s, 0, s.cols, last);
  std::memset(s.chars + last, 0, s.cols);
  std::memset(s.colours + last, EmuTextPenWritten(s), s.cols);
  EmuTextSetLayers(s, last, s.cols, 0);
}

// At row 24 with scrolling off, the cursor stays on the last row at column 0, so later text
// overwrites that row.
void EmuTextNewLine(const TextScreen& s) {
  *s.x = 0;
  if (*s.y < 24) {
    ++*s.y;
  } else if (*s.scroll) {
    EmuTextScrollUp(s);
  }
}

// Code 13 only starts a new line. With advance off the cursor stays put, so the next character
// lands on the same cell; past the last column the cursor wraps through EmuTextNewLine.
void EmuTextPutChar(const TextScreen& s, uint8_t c) {
  if (c == 13) {
    EmuTextNewLine(s);
    return;
  }
  int cell = *s.y * s.cols + *s.x;
  s.chars[cell] = c;
  s.colours[cell] = EmuTextPenWritten(s);
  EmuTextSetLayers(s, cell, 1, EmuTextLayerWritten(s));
  if (!*s.advance) return;
  if (*s.x < s.cols - 1) {
    ++*s.x;
  } else {
    EmuTextNewLine(s);
  }
}

// Directions are 1 up, 2 right, 3 down and 4 left, and other values do nothing. Moving right past
// the last column acts as a new line, and moving down at row 24 scrolls while keeping the column.
// Moving left at column 0 goes to the end of the row above, except at the top-left cell.
void EmuTextCursorMove(const TextScreen& s, uint8_t direction) {
  switch (direction) {
    case 1:
      if (*s.y > 0) --*s.y;
      break;
    case 2:
      if (++*s.x >= s.cols) EmuTextNewLine(s);
      break;
    case 3:
      if (*s.y < 24) {
        ++*s.y;
      } else if (*s.scroll) {
        EmuTextScrollUp(s);
      }
      break;
    case 4:
      if (*s.x > 0) {
        --*s.x;
      } else if (*s.y > 0) {
        *s.x = static_cast<uint8_t>(s.cols - 1);
        --*s.y;
      }
      break;
    default:
      break;
  }
}

// p holds the source column and row, the destination column and row, the width, the height and,
// when present, a fill character at p[6]. The width is clipped so that neither span passes the
// right edge, and rows beyond 24 on either side are skipped.
void EmuTextMoveBlock(const TextScreen& s, const uint8_t* p, uint8_t len) {
  const int cols = s.cols;
  int sx = p[0], sy = p[1], dx = p[2], dy = p[3], w = p[4], h = p[5];
  int width = w;
  if (width > cols - sx) width = cols - sx;
  if (width > cols - dx) width = cols - dx;
  // Top-down when moving up, bottom-up otherwise, so no row is read after it was written.
  for (int i = 0; i < h; ++i) {
    // For example, rows 0-2 moving to 2-4 go in the order 2 to 4, 1 to 3, then 0 to 2. Starting
    // from the top would copy row 0 over row 2 before row 2 had been read.
    int row = dy >= sy ? h - 1 - i : i;
    if (sy + row > 24 || dy + row > 24) continue;
    EmuTextMoveCells(s, (dy + row) * cols + dx, (sy + row) * cols + sx, width);
  }
  if (len < 7) return;
  // Fill what the block left behind: the source span that the destination does not cover.
  int src_w = w < cols - sx ? w : cols - sx;
  int dst_end = dx + w < cols ? dx + w : cols;
  for (int row = sy; row < sy + h && row <= 24; ++row) {
    bool in_dst_rows = row >= dy && row < dy + h;
    bool overlap = in_dst_rows && dx < sx + src_w && sx < dst_end;
    if (!overlap) {
      EmuTextFill(s, row * cols + sx, src_w, p[6]);
      continue;
    }
    if (sx < dx) EmuTextFill(s, row * cols + sx, dx - sx, p[6]);
    if (sx + src_w > dst_end) EmuTextFill(s, row * cols + dst_end, sx + src_w - dst_end, p[6]);
  }
}

// Characters cycle from first to last across each row and carry on into the next, and the counter
// also steps over columns clipped at the right edge. For example, A to C with w 4 gives ABCA and
// then BCAB. When last is below first, the counter wraps through 255 to 0. Colours stay unchanged.
void EmuTextFillBlock(const TextScreen& s, uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t first,
                      uint8_t last) {
  int cols = w < s.cols - x ? w : s.cols - x;
  uint8_t ch = first;
  uint8_t layer = EmuTextLayerWritten(s);
  for (int row = y; row < y + h && row <= 24; ++row) {
    for (int i = 0; i < w; ++i) {
      if (i < cols) s.chars[row * s.cols + x + i] = ch;
      ch = ch == last ? first : static_cast<uint8_t>(ch + 1);
    }
    EmuTextSetLayers(s, row * s.cols + x, cols, layer);
  }
}

// Each case picks its own rejection, kIgnored or kRefused, before it writes anything, and unknown
// codes are refused.
VideoResult EmuTextCommand(const TextScreen& s, uint8_t code, const uint8_t* p, uint8_t len) {
  if (s.short_payload_ignored && len < PayloadNeeded(code)) return R::kIgnored;
  const int cells = s.cells(), last_col = s.cols - 1;
  switch (code) {
    case VID_PUT_CHARS:
    case VID_PUT_COLOURS: {
      if (len < 2) return R::kIgnored;
      // The first two bytes give the start cell and the rest is data, clipped at the screen's end,
      // so a run starting at the last cell writes one byte.
      int cell = be16(p);
      if (cell > cells - 1) return R::kIgnored;
      int n = len - 2;
      if (n > cells - cell) n = cells - cell;
      if (code == VID_PUT_COLOURS) {
        std::memcpy(s.colours + cell, p + 2, n);
        return R::kTaken;
      }
      std::memcpy(s.chars + cell, p + 2, n);
      std::memset(s.colours + cell, EmuTextPenWritten(s), n);
      EmuTextSetLayers(s, cell, n, EmuTextLayerWritten(s));
      return R::kTaken;
    }
    case VID_SWAP_AT_CURSOR: {
      // The colour is reversed in place whatever the reverse flag is.
      uint8_t& c = s.colours[*s.y * s.cols + *s.x];
      c = ReversedColour(c);
      return R::kTaken;
    }
    case VID_PRINT_CHAR:
      EmuTextPutChar(s, p[0]);
      return R::kTaken;
    case VID_SET_CURSOR:
      if (p[0] > last_col || p[1] > 24) return R::kIgnored;
      *s.x = p[0];
      *s.y = p[1];
      return R::kTaken;
    case VID_PEN_AT_CURSOR:
      // The raw pen is stored, not the reversed one.
      s.colours[*s.y * s.cols + *s.x] = *s.pen;
      return R::kTaken;
    case VID_CLEAR:
      EmuTextFill(s, 0, cells, p[0]);
      return R::kTaken;
    case VID_REVERSE_SCREEN:
      *s.reverse = p[0] == 1;
      std::memset(s.colours, EmuTextPenWritten(s), cells);
      return R::kTaken;
    case VID_SET_PEN:
      if (len != 1) return R::kRefused;
      *s.pen = p[0];
      return R::kTaken;
    case VID_SET_CHARSET:
      if (len != 1 || p[0] > 1) return R::kRefused;
      *s.set = p[0];
      return R::kTaken;
    case VID_PUT_SET_BITS: {
      if (len < 3) return R::kRefused;
      int cell = be16(p), n = p[2];
      // The payload is a start cell, a bit count n, then n bits packed from the low bit. For
      // example, n = 10 needs 2 bytes of bits, so len must be 5. Bits past the screen's end are
      // dropped.
      if (n == 0 || len != (n + 7) / 8 + 3 || cell > cells - 1) return R::kRefused;
      for (int i = 0; i < n && cell + i < cells; ++i) EmuTextSetBits(s, cell + i, 1, BitAt(p + 3, i));
      return R::kTaken;
    }
    case VID_SET_BITS_RECT: {
      if (len != 5 || p[4] > 1 || p[0] > last_col || p[1] > 24) return R::kRefused;
      // A zero width or height changes nothing but is still taken.
      int cols = p[2] < s.cols - p[0] ? p[2] : s.cols - p[0];
      for (int row = p[1]; row < p[1] + p[3] && row <= 24; ++row) EmuTextSetBits(s, row * s.cols + p[0], cols, p[4]);
      return R::kTaken;
    }
    case VID_NEWLINE:
      EmuTextNewLine(s);
      return R::kTaken;
    case VID_MOVE_CURSOR:
      EmuTextCursorMove(s, p[0]);
      return R::kTaken;
    case VID_SET_REVERSE:
    case VID_AUTO_ADVANCE:
    case VID_SCROLL_MODE: {
      // Reverse and advance are on for 1; scrolling is on for 0.
      uint8_t* flag = code == VID_SET_REVERSE ? s.reverse : code == VID_AUTO_ADVANCE ? s.advance : s.scroll;
      *flag = code == VID_SCROLL_MODE ? p[0] == 0 : p[0] == 1;
      return R::kTaken;
    }
    case VID_SCROLL_UP:
      EmuTextScrollUp(s);
      return R::kTaken;
    case VID_FILL_CELLS: {
      // p holds the column, row, character and count. The count is clipped at the screen's end
      // rather than the row's, so a fill runs on into the following rows.
      if (p[0] > last_col || p[1] > 24 || p[3] == 0) return R::kIgnored;
      int cell = p[1] * s.cols + p[0];
      EmuTextFill(s, cell, p[3] < cells - cell ? p[3] : cells - cell, p[2]);
      return R::kTaken;
    }
    case VID_MOVE_BLOCK:
      // Both corners must lie on the screen and the block must be non-empty; EmuTextMoveBlock does
      // the rest of the clipping.
      if (p[0] > last_col || p[1] > 24 || p[2] > last_col || p[3] > 24 || p[4] == 0 || p[5] == 0) return R::kIgnored;
      EmuTextMoveBlock(s, p, len);
      return R::kTaken;
    case VID_FILL_BLOCK:
      // p holds the column, row, width, height, first character and last character.
      if (p[0] > last_col || p[1] > 24 || p[2] == 0 || p[3] == 0) return R::kIgnored;
      EmuTextFillBlock(s, p[0], p[1], p[2], p[3], p[4], p[5]);
      return R::kTaken;
    default:
      return R::kRefused;
  }
}
