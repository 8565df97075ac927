// Entry points of the board's parts still to be built: sprites and block
// pixels. Each command is checked exactly as the command set requires, so
// refusals are counted in link_refused today; the effects (sprite records and
// motion, block drawing) are filled in here when those parts are built. The
// 80-column commands live in eighty.cpp.
#include <cstring>

#include "boards/video/video_internal.h"

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool Embeddable(uint8_t code) { return code == 0x7A || code == 0x7B || code == 0x7D || code == 0x7E || code == 0x7F; }

// Whether one command of the sprite group passes its checks.
bool SpriteCommandValid(uint8_t code, const uint8_t* p, uint8_t len) {
  switch (code) {
    case VID_SPRITE_TRIGGER:
      if (len < 6 || p[0] > 15 || p[1] > 15 || p[2] > 7 || p[4] > 1) return false;
      if (p[2] == 0) return true;
      if (len > 30 || (p[2] == 6 && p[3] > 15) || !Embeddable(p[5])) return false;
      return SpriteCommandValid(p[5], p + 6, static_cast<uint8_t>(len - 6));
    case VID_SPRITE_MEM_WRITE:
      return len > 3 && p[2] != 0 && p[2] <= 248 && len == p[2] + 3 && Le16(p) < 0x8000;
    case VID_SPRITE_DEFINE: {
      if (len != 12 || p[0] > 15) return false;
      uint8_t flags = p[1], size = p[2], depth = (flags >> 5) & 3;
      if ((flags & 0x80) || depth == 3 || (size & 3) == 3 || size > 63 || Le16(p + 7) > 511) return false;
      if (depth == 0 && p[9] > 63) return false;
      if (depth == 1 && (p[9] > 63 || p[10] > 63 || p[11] > 63)) return false;
      if (depth == 2 && p[9] > 3) return false;
      return true;
    }
    case VID_SPRITE_MOVE:
      return len == 5 && p[0] <= 15;
    case VID_SPRITE_AT:
      // A command timed for a later frame also needs a free timed slot; the
      // slots come with the sprites.
      if (len < 3 || len > 31 || !Embeddable(p[2])) return false;
      return SpriteCommandValid(p[2], p + 3, static_cast<uint8_t>(len - 3));
    case VID_SPRITE_MOTION:
      return len == 6 && p[0] <= 15 && p[5] <= 15;
    case VID_SPRITE_ANIMATE:
      return len == 7 && p[0] <= 15 && p[1] != 0 && p[3] != 0 && p[4] <= 2 &&
             (p[5] < p[1] || p[5] == 255) && p[6] <= 15;
    case VID_SPRITE_ENABLE:
      return len == 5 && p[4] <= 1;
    default:
      return false;
  }
}

}  // namespace

// ---- Sprites ---------------------------------------------------------------------

bool EmuSpriteCommand(uint8_t code, const uint8_t* p, uint8_t len) {
  // Checked whole before anything would change; applying comes with the sprites.
  return SpriteCommandValid(code, p, len);
}

bool EmuSpriteQuery(uint8_t code, const uint8_t* p, uint8_t len) {
  switch (code) {
    case VID_SPRITE_STATE:
      return len == 2 && p[0] <= 15 && p[1] <= 16;
    case VID_SPRITE_MEM_READ:
      return len == 4 && Le16(p) < 0x8000 && Le16(p + 2) != 0;
    case VID_COLLISIONS:
      return len == 0;
    case VID_SPRITE_CRC:
      return len == 1 && p[0] <= 15;
    default:
      return false;
  }
}

void EmuSpriteReports() {}
void EmuSpriteReset() {}
void EmuSpriteSetup(uint8_t line_has_sprites[25]) { std::memset(line_has_sprites, 0, 25); }
void EmuSpriteLine(int, uint8_t*) {}
void EmuSpriteMotion(uint32_t) {}

// ---- Block pixels ------------------------------------------------------------------

VideoResult EmuBlockCommand(uint8_t code, const uint8_t* p, uint8_t) {
  switch (code) {
    case VID_PLOT:
      return (p[0] > 79 || p[1] > 49) ? VideoResult::kIgnored : VideoResult::kTaken;
    case VID_FLOOD_FILL:
      // The fill works in the double buffer's store, so an open region is shown
      // and closed first, whatever the coordinates.
      if (vb.db_on) {
        EmuVideoShowDoubleBuffer();
        vb.db_on = 0;
      }
      return (p[0] > 79 || p[1] > 49) ? VideoResult::kIgnored : VideoResult::kTaken;
    default:
      return VideoResult::kTaken;
  }
}
