// The 80-column text mode: its three planes (characters, colour bytes and the
// per-cell set bits), its own cursor, pen and flags, the block stack on which
// rectangles of the screen are kept and put back, and the digest of it all.
// The dispatcher sends the 80-column codes here while wide_mode is set.
#include <cstring>

#include "boards/video/video_internal.h"

namespace {

constexpr int kCells = 2000;
constexpr int kStackSize = sizeof vb.block_stack;

// The pen as written: reversed while the reverse flag is on.
uint8_t PenWritten() { return vb.reverse80 ? ReversedColour(vb.pen80) : vb.pen80; }

bool BitAt(const uint8_t* bits, int i) { return (bits[i / 8] >> (i % 8)) & 1; }

void PutBit(uint8_t* bits, int i, bool on) {
  uint8_t mask = static_cast<uint8_t>(1 << (i % 8));
  bits[i / 8] = static_cast<uint8_t>(on ? bits[i / 8] | mask : bits[i / 8] & ~mask);
}

void NewLine() {
  vb.x80 = 0;
  if (vb.y80 < 24) {
    ++vb.y80;
  } else if (vb.scroll80) {
    EmuText80ScrollUp();
  }
}

void PrintChar(uint8_t c) {
  if (c == 13) {
    NewLine();
    return;
  }
  int cell = vb.y80 * 80 + vb.x80;
  vb.chars80[cell] = c;
  vb.attrs80[cell] = PenWritten();
  PutBit(vb.setbits80, cell, vb.set80);
  if (!vb.advance80) return;
  if (vb.x80 < 79) {
    ++vb.x80;
  } else {
    NewLine();
  }
}

void MoveCursor(uint8_t direction) {
  switch (direction) {
    case 1:
      if (vb.y80 > 0) --vb.y80;
      break;
    case 2:
      if (++vb.x80 >= 80) NewLine();
      break;
    case 3:
      if (vb.y80 < 24) {
        ++vb.y80;
      } else if (vb.scroll80) {
        EmuText80ScrollUp();
      }
      break;
    case 4:
      if (vb.x80 > 0) {
        --vb.x80;
      } else if (vb.y80 > 0) {
        vb.x80 = 79;
        --vb.y80;
      }
      break;
    default:
      break;
  }
}

void MoveBlock(const uint8_t* p, uint8_t len) {
  int sx = p[0], sy = p[1], dx = p[2], dy = p[3], w = p[4], h = p[5];
  int width = w;
  if (width > 80 - sx) width = 80 - sx;
  if (width > 80 - dx) width = 80 - dx;
  // Top-down when moving up, bottom-up otherwise, so no row is read after it was written.
  for (int i = 0; i < h; ++i) {
    int row = dy >= sy ? h - 1 - i : i;
    if (sy + row > 24 || dy + row > 24) continue;
    EmuText80MoveCells((dy + row) * 80 + dx, (sy + row) * 80 + sx, width);
  }
  if (len < 7) return;
  // The source span that the destination does not cover gets the fill.
  int src_w = w < 80 - sx ? w : 80 - sx;
  int dst_end = dx + w < 80 ? dx + w : 80;
  for (int row = sy; row < sy + h && row <= 24; ++row) {
    bool in_dst_rows = row >= dy && row < dy + h;
    bool overlap = in_dst_rows && dx < sx + src_w && sx < dst_end;
    if (!overlap) {
      EmuText80Fill(row * 80 + sx, src_w, p[6]);
      continue;
    }
    if (sx < dx) EmuText80Fill(row * 80 + sx, dx - sx, p[6]);
    if (sx + src_w > dst_end) EmuText80Fill(row * 80 + dst_end, sx + src_w - dst_end, p[6]);
  }
}

void FillBlock(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t first, uint8_t last) {
  int cols = w < 80 - x ? w : 80 - x;
  uint8_t ch = first;
  for (int row = y; row < y + h && row <= 24; ++row) {
    for (int i = 0; i < w; ++i) {
      if (i < cols) vb.chars80[row * 80 + x + i] = ch;
      ch = ch == last ? first : static_cast<uint8_t>(ch + 1);
    }
    EmuText80SetBits(row * 80 + x, cols, vb.set80);
  }
}

int BlockSize(int cells) { return 2 * cells + (cells + 7) / 8 + 4; }

// Keeps the w x h rectangle at (x, y), already cut to the screen, on the stack:
// characters row by row, colour bytes, set bits packed, then x, y, w, h.
bool SaveBlock(uint8_t x, uint8_t y, uint8_t w, uint8_t h) {
  int n = w * h, size = BlockSize(n);
  if (kStackSize - vb.block_stack_used < size) return false;
  uint8_t* chars = vb.block_stack + vb.block_stack_used;
  uint8_t* attrs = chars + n;
  uint8_t* bits = attrs + n;
  std::memset(bits, 0, (n + 7) / 8);
  for (int r = 0; r < h; ++r) {
    int cell = (y + r) * 80 + x;
    std::memcpy(chars + r * w, vb.chars80 + cell, w);
    std::memcpy(attrs + r * w, vb.attrs80 + cell, w);
    EmuBitCopy(bits, r * w, vb.setbits80, cell, w);
  }
  uint8_t* trailer = bits + (n + 7) / 8;
  trailer[0] = x;
  trailer[1] = y;
  trailer[2] = w;
  trailer[3] = h;
  vb.block_stack_used = static_cast<uint16_t>(vb.block_stack_used + size);
  ++vb.saved_block_count;
  return true;
}

bool RestoreBlock() {
  if (vb.saved_block_count == 0 || vb.block_stack_used < 4) return false;
  const uint8_t* trailer = vb.block_stack + vb.block_stack_used - 4;
  int x = trailer[0], y = trailer[1], w = trailer[2], h = trailer[3];
  int n = w * h, size = BlockSize(n);
  if (size > vb.block_stack_used) return false;
  uint8_t* chars = vb.block_stack + vb.block_stack_used - size;
  const uint8_t* attrs = chars + n;
  const uint8_t* bits = attrs + n;
  for (int r = 0; r < h; ++r) {
    int cell = (y + r) * 80 + x;
    std::memcpy(vb.chars80 + cell, chars + r * w, w);
    std::memcpy(vb.attrs80 + cell, attrs + r * w, w);
    EmuBitCopy(vb.setbits80, cell, bits, r * w, w);
  }
  std::memset(chars, 0, size);
  vb.block_stack_used = static_cast<uint16_t>(vb.block_stack_used - size);
  --vb.saved_block_count;
  return true;
}

}  // namespace

void EmuText80Reset() {
  // Everything else of the mode is zero after the board reset.
  vb.advance80 = 1;
  vb.scroll80 = 1;
}

void EmuBitCopy(uint8_t* dst, int dst_bit, const uint8_t* src, int src_bit, int n) {
  // Within one array a copy to a later bit runs backwards, so overlapping runs move whole.
  if (dst == src && dst_bit > src_bit) {
    for (int i = n - 1; i >= 0; --i) PutBit(dst, dst_bit + i, BitAt(src, src_bit + i));
  } else {
    for (int i = 0; i < n; ++i) PutBit(dst, dst_bit + i, BitAt(src, src_bit + i));
  }
}

void EmuText80SetBits(int cell, int n, uint8_t bit) {
  for (int i = 0; i < n; ++i) PutBit(vb.setbits80, cell + i, bit != 0);
}

void EmuText80Fill(int cell, int n, int ch) {
  if (ch >= 0) std::memset(vb.chars80 + cell, ch, n);
  std::memset(vb.attrs80 + cell, PenWritten(), n);
  EmuText80SetBits(cell, n, vb.set80);
}

void EmuText80MoveCells(int dst, int src, int n) {
  std::memmove(vb.chars80 + dst, vb.chars80 + src, n);
  std::memmove(vb.attrs80 + dst, vb.attrs80 + src, n);
  EmuBitCopy(vb.setbits80, dst, vb.setbits80, src, n);
}

void EmuText80ScrollUp() {
  EmuText80MoveCells(0, 80, kCells - 80);
  std::memset(vb.chars80 + kCells - 80, 0, 80);
  std::memset(vb.attrs80 + kCells - 80, PenWritten(), 80);
  EmuText80SetBits(kCells - 80, 80, 0);
}

uint32_t EmuVideoScreenCrc() {
  uint32_t crc = crc32_update(0, vb.chars80, kCells);
  crc = crc32_update(crc, vb.attrs80, kCells);
  crc = crc32_update(crc, vb.setbits80, sizeof vb.setbits80);
  const uint8_t tail[12] = {vb.x80,
                            vb.y80,
                            vb.pen80,
                            vb.set80,
                            vb.reverse80,
                            vb.advance80,
                            static_cast<uint8_t>(vb.scroll80 ^ 1),
                            static_cast<uint8_t>(vb.wide_mode ? 80 : 40),
                            static_cast<uint8_t>(vb.saved_block_count),
                            static_cast<uint8_t>(vb.saved_block_count >> 8),
                            static_cast<uint8_t>(vb.block_stack_used),
                            static_cast<uint8_t>(vb.block_stack_used >> 8)};
  crc = crc32_update(crc, tail, sizeof tail);
  return crc32_update(crc, vb.block_stack, vb.block_stack_used);
}

bool EmuText80Command(uint8_t code, const uint8_t* p, uint8_t len) {
  // Ignored payloads return true (nothing changes, nothing is counted); only
  // refusals return false.
  switch (code) {
    case VID_PUT_CHARS:
    case VID_PUT_COLOURS: {
      if (len < 2) return true;
      int cell = be16(p);
      if (cell > kCells - 1) return true;
      int n = len - 2;
      if (n > kCells - cell) n = kCells - cell;
      if (code == VID_PUT_COLOURS) {
        std::memcpy(vb.attrs80 + cell, p + 2, n);
        return true;
      }
      std::memcpy(vb.chars80 + cell, p + 2, n);
      std::memset(vb.attrs80 + cell, PenWritten(), n);
      EmuText80SetBits(cell, n, vb.set80);
      return true;
    }
    case VID_SWAP_AT_CURSOR: {
      uint8_t& c = vb.attrs80[vb.y80 * 80 + vb.x80];
      c = ReversedColour(c);
      return true;
    }
    case VID_PRINT_CHAR:
      if (len > 0) PrintChar(p[0]);
      return true;
    case VID_SET_CURSOR:
      if (len < 2 || p[0] > 79 || p[1] > 24) return true;
      vb.x80 = p[0];
      vb.y80 = p[1];
      return true;
    case VID_PEN_AT_CURSOR:
      vb.attrs80[vb.y80 * 80 + vb.x80] = vb.pen80;
      return true;
    case VID_CLEAR:
      if (len > 0) EmuText80Fill(0, kCells, p[0]);
      return true;
    case VID_REVERSE_SCREEN:
      if (len == 0) return true;
      vb.reverse80 = p[0] == 1;
      std::memset(vb.attrs80, PenWritten(), kCells);
      return true;
    case VID_SET_REVERSE:
      if (len > 0) vb.reverse80 = p[0] == 1;
      return true;
    case VID_SAVE_BLOCK: {
      if (len != 4 || p[0] > 79 || p[1] > 24 || p[2] == 0 || p[3] == 0) return false;
      uint8_t w = p[2] < 80 - p[0] ? p[2] : static_cast<uint8_t>(80 - p[0]);
      uint8_t h = p[3] < 25 - p[1] ? p[3] : static_cast<uint8_t>(25 - p[1]);
      return SaveBlock(p[0], p[1], w, h);
    }
    case VID_RESTORE_BLOCK:
      return len == 0 && RestoreBlock();
    case VID_SET_PEN:
      if (len != 1) return false;
      vb.pen80 = p[0];
      return true;
    case VID_SET_CHARSET:
      if (len != 1 || p[0] > 1) return false;
      vb.set80 = p[0];
      return true;
    case VID_PUT_SET_BITS: {
      if (len < 3) return false;
      int cell = be16(p), n = p[2];
      if (n == 0 || len != (n + 7) / 8 + 3 || cell > kCells - 1) return false;
      for (int i = 0; i < n && cell + i < kCells; ++i) PutBit(vb.setbits80, cell + i, BitAt(p + 3, i));
      return true;
    }
    case VID_SET_BITS_RECT: {
      if (len != 5 || p[4] > 1 || p[0] > 79 || p[1] > 24) return false;
      int cols = p[2] < 80 - p[0] ? p[2] : 80 - p[0];
      for (int row = p[1]; row < p[1] + p[3] && row <= 24; ++row) EmuText80SetBits(row * 80 + p[0], cols, p[4]);
      return true;
    }
    case VID_AUTO_ADVANCE:
      if (len > 0) vb.advance80 = p[0] == 1;
      return true;
    case VID_NEWLINE:
      NewLine();
      return true;
    case VID_MOVE_CURSOR:
      if (len > 0) MoveCursor(p[0]);
      return true;
    case VID_SCROLL_MODE:
      if (len > 0) vb.scroll80 = p[0] == 0;
      return true;
    case VID_SCROLL_UP:
      EmuText80ScrollUp();
      return true;
    case VID_FILL_CELLS: {
      if (len < 4 || p[0] > 79 || p[1] > 24 || p[3] == 0) return true;
      int cell = p[1] * 80 + p[0];
      EmuText80Fill(cell, p[3] < kCells - cell ? p[3] : kCells - cell, p[2]);
      return true;
    }
    case VID_MOVE_BLOCK:
      if (len < 6 || p[0] > 79 || p[1] > 24 || p[2] > 79 || p[3] > 24 || p[4] == 0 || p[5] == 0) return true;
      MoveBlock(p, len);
      return true;
    case VID_FILL_BLOCK:
      if (len < 6 || p[0] > 79 || p[1] > 24 || p[2] == 0 || p[3] == 0) return true;
      FillBlock(p[0], p[1], p[2], p[3], p[4], p[5]);
      return true;
    default:
      return false;  // the dispatcher sends only the codes above
  }
}
