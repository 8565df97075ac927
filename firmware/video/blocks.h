// Block graphics: an 80 x 50 grid of block pixels over the 40 x 25 text cells,
// 2 x 2 pixels a cell, each pixel off (0), ink 1 (1) or ink 2 (2, the board's
// dithered ink). A cell shows its pixels through the block characters of the
// text set: 0-15 ink 1 only, 160-175 ink 2 only, 176-225 both inks mixed.
//
// Drawing changes the screen shadow (or the double buffer's viewport while it
// holds the cell) and sends the board the same drawing command, which the board
// draws the same way, or the changed cells as fill-block rectangles.
#pragma once
#include <cstdint>

#include "protocol/block_geometry.h"

// ---- Pixels -----------------------------------------------------------------------
// 0, 1 or 2; 0 outside the grid and on graphics-set cells.
uint8_t block_point(int x, int y);
// Mode 1 ink 1, 2 ink 2, anything else off; nothing outside the grid; no command.
void block_plot_local(int x, int y, uint8_t mode);
void block_plot(int x, int y, uint8_t mode);  // local, then VID_PLOT

// ---- Lines, boxes -----------------------------------------------------------------
void block_line_local(uint8_t x0, uint8_t y0, uint8_t x1, uint8_t y1, uint8_t mode);
// shape 0 a line, 1 a box outline, 2 a filled box.
void block_line(uint8_t x0, uint8_t y0, uint8_t x1, uint8_t y1, uint8_t mode, uint8_t shape);

// ---- Ellipses and arcs --------------------------------------------------------------
// Angles in whole degrees counter-clockwise from +x (screen y grows downwards).
// Walks the ellipse (or the arc from start to end) and calls plot for every
// point inside the grid that lies in the arc.
typedef void (*BlockPlotFn)(int x, int y, void* context);
void draw_arc(int cx, int cy, int rx, int ry, int start, int end, BlockPlotFn plot, void* context);
// Centre and radii are taken as bytes (negative radii as 0); fill ends the
// double buffer and flood-fills from the centre.
void block_ellipse(int cx, int cy, int rx, int ry, uint8_t mode, int start, int end, uint8_t fill);

// ---- Polygons -----------------------------------------------------------------------
// points: (x, y) pairs of signed bytes, erase_count points then draw_count
// points. The erase list (mode 0) is cut to 125 points, the draw list (mode 1)
// to 125 - erase; both go to the board as one VID_POLYGONS.
void block_polygon(const int8_t* points, int erase_count, int draw_count);
// A closed polygon drawn locally (no command); points with a negative
// coordinate are left out.
void block_polyline(const int8_t* points, uint8_t count, uint8_t mode);

// ---- Fills --------------------------------------------------------------------------
// Ends the double buffer, then block_fill with the mode cut to 0 .. 2.
void paint(int x, int y, int mode);
// Flood fill of the 4-connected area in the state of (x, y); sends the changed
// cells as fill-block rectangles.
void block_fill(uint8_t x, uint8_t y, uint8_t mode);
// Dirty map: one bit a cell (bit cell % 8 of byte cell / 8). Sends the flagged
// cells as rectangles of one character and clears the flags.
void send_dirty_cells(uint8_t dirty[125]);

// ---- Senders (no shadow change) -------------------------------------------------------
void vid_block_plot(uint8_t x, uint8_t y, uint8_t mode);
void vid_block_line(uint8_t x0, uint8_t y0, uint8_t x1, uint8_t y1, uint8_t mode);
void vid_block_ellipse(uint8_t cx, uint8_t cy, uint8_t rx, uint8_t ry, uint8_t mode, uint16_t start,
                       uint16_t end);
void vid_block_polygon(const int8_t* points, uint8_t erase_count, uint8_t draw_count);
