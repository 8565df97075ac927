// Block pixels on the 40-column screen (the coding and the shapes are in
// protocol/block_geometry.h, shared with the firmware). While a double-buffer
// region is open, pixels inside it are read and written in the hidden copy.
// Everything here runs under video_lock.
#pragma once
#include <cstdint>

#include "protocol/block_geometry.h"

uint8_t EmuBlockPixelState(int x, int y);      // 0 outside the grid
void EmuBlockPixel(int x, int y, uint8_t value);  // skipped outside the grid
void EmuBlockLine(int x0, int y0, int x1, int y1, uint8_t value);
void EmuEllipse(int cx, int cy, int rx, int ry, uint8_t value, uint16_t start, uint16_t end);
void EmuBlockFloodFill(uint8_t x, uint8_t y, uint8_t value);
// The two polygons of a VID_POLYGONS payload of len bytes; only points wholly
// inside the payload are taken.
void EmuBlockPolygons(const uint8_t* p, uint8_t len);
