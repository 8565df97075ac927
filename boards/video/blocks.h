// Block pixels on the 40-column screen: every cell holds 2 x 2 block pixels,
// 80 x 50 in all, each off (0), on (1, solid) or dithered (2). A cell's pixels
// are coded in its character: 0-15 solid only, 160-175 dithered only, 176-225
// the mixed pairs. While a double-buffer region is open, pixels inside it are
// read and written in the hidden copy. Everything here runs under video_lock.
#pragma once
#include <cstdint>

// Mixed codes 176..225: code[S * 16 + D] (0 where the pair has no code) and
// pair[code - 176] = S * 16 + D.
struct BlockMix {
  uint8_t code[256];
  uint8_t pair[50];
};
extern const BlockMix block_mix;

// round(sin(k degrees) * 2^21), k = 0 .. 90.
extern const int32_t sine_table[91];

// An arc's edges: points at or beyond the start direction and not at or beyond
// the stop direction (end + 1) are in; a wrapping arc takes either.
struct ArcSetup {
  uint8_t whole;
  uint8_t wraps;
  int start, stop;  // degrees 0 .. 360
  int32_t start_cos, start_sin, stop_cos, stop_sin;
  uint8_t start_lower, stop_lower;  // the direction lies in 180 .. 359
  uint8_t quadrant_class[4];        // kArcOut, kArcIn or kArcTest
};
constexpr uint8_t kArcOut = 0;
constexpr uint8_t kArcIn = 1;
constexpr uint8_t kArcTest = 2;

void EmuArcSetup(uint16_t start, uint16_t end, ArcSetup* out);
// (dx, dy): the point's offset from the centre, screen y growing downwards.
// quadrant: 0..3 for a point strictly inside 0-89, 90-179, 180-269 or 270-359
// degrees, -1 for a point on an axis (tested against both edges).
bool EmuArcTest(int dx, int dy, int quadrant, const ArcSetup& arc);
int EmuArcQuadrant(int dx, int dy);

uint8_t EmuBlockPixelState(int x, int y);      // 0 outside the grid
void EmuBlockPixel(int x, int y, uint8_t value);  // skipped outside the grid
void EmuBlockLine(int x0, int y0, int x1, int y1, uint8_t value);
void EmuEllipse(int cx, int cy, int rx, int ry, uint8_t value, uint16_t start, uint16_t end);
void EmuBlockFloodFill(uint8_t x, uint8_t y, uint8_t value);
// The two polygons of a VID_POLYGONS payload of len bytes; only points wholly
// inside the payload are taken.
void EmuBlockPolygons(const uint8_t* p, uint8_t len);
