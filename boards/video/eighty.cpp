// What the 80-column text mode has beyond the operations both screens share
// (text_screen.cpp): the block stack on which rectangles of the screen are
// kept and put back, and the digest of the mode's state. The dispatcher sends
// the 80-column codes here while wide_mode is set.
#include <cstring>

#include "boards/video/video_internal.h"

namespace {

constexpr int kCells = 2000;
constexpr int kStackSize = sizeof vb.block_stack;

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
  // Ignored payloads count as taken (nothing changes, nothing is counted);
  // only refusals return false.
  switch (code) {
    case VID_SAVE_BLOCK: {
      if (len != 4 || p[0] > 79 || p[1] > 24 || p[2] == 0 || p[3] == 0) return false;
      uint8_t w = p[2] < 80 - p[0] ? p[2] : static_cast<uint8_t>(80 - p[0]);
      uint8_t h = p[3] < 25 - p[1] ? p[3] : static_cast<uint8_t>(25 - p[1]);
      return SaveBlock(p[0], p[1], w, h);
    }
    case VID_RESTORE_BLOCK:
      return len == 0 && RestoreBlock();
    default:
      return EmuTextCommand(text80, code, p, len) != VideoResult::kRefused;
  }
}
