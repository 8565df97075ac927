// Block pixels, lines, ellipses and arcs, flood fill and polygons on the
// 40-column screen: the shapes of protocol/block_geometry.h written into the
// screen or the hidden copy.
#include "boards/video/blocks.h"

#include "boards/video/video_internal.h"

namespace {

constexpr int kDbSmallOffset = 368;  // characters of a region of at most 512 cells

// The character and layer byte that hold cell (cx, cy): in the hidden copy
// while an open double-buffer region covers the cell, else on the screen.
struct CellRef {
  uint8_t* ch;
  uint8_t* layer;
};

CellRef Cell(int cx, int cy) {
  if (vb.db_on) {
    int x = vb.db_region[0], y = vb.db_region[1], w = vb.db_region[2], h = vb.db_region[3];
    if (cx >= x && cx < x + w && cy >= y && cy < y + h) {
      int i = (cy - y) * w + (cx - x);
      int off = w * h <= 512 ? kDbSmallOffset : 0;
      return {vb.db_chars + off + i, vb.db_layers + i};
    }
  }
  int cell = cy * 40 + cx;
  return {vb.videomem + cell, vb.cellflags + cell};
}

}  // namespace

// ---- Pixels ---------------------------------------------------------------------------

uint8_t EmuBlockPixelState(int x, int y) {
  if (!block_inside(x, y)) return 0;
  CellRef c = Cell(x / 2, y / 2);
  return block_cell_state(*c.ch, *c.layer, block_quadrant_bit(x, y));
}

void EmuBlockPixel(int x, int y, uint8_t value) {
  if (!block_inside(x, y)) return;
  CellRef c = Cell(x / 2, y / 2);
  *c.ch = block_cell_write(*c.ch, *c.layer, block_quadrant_bit(x, y), value);
  *c.layer = 0;
}

void EmuBlockLine(int x0, int y0, int x1, int y1, uint8_t value) {
  block_line_walk(x0, y0, x1, y1, [value](int x, int y) { EmuBlockPixel(x, y, value); });
}

void EmuEllipse(int cx, int cy, int rx, int ry, uint8_t value, uint16_t start, uint16_t end) {
  block_ellipse_walk(cx, cy, rx, ry, start, end, [value](int x, int y) { EmuBlockPixel(x, y, value); });
}

// ---- Flood fill ------------------------------------------------------------------------------

void EmuBlockFloodFill(uint8_t x, uint8_t y, uint8_t value) {
  // The fill's stack shares the double buffer's store: the region is shown
  // and closed first.
  if (vb.db_on) {
    EmuVideoShowDoubleBuffer();
    vb.db_on = 0;
  }
  if (x > 79 || y > 49) return;
  if (value > 2) value = 0;
  uint8_t target = EmuBlockPixelState(x, y);
  if (target == value) return;
  uint8_t stack[256][2];
  int depth = 0;
  EmuBlockPixel(x, y, value);
  stack[depth][0] = x;
  stack[depth][1] = y;
  ++depth;
  while (depth > 0) {
    --depth;
    int px = stack[depth][0], py = stack[depth][1];
    for (const auto& step : block_fill_steps) {
      int nx = px + step[0], ny = py + step[1];
      if (!block_inside(nx, ny) || EmuBlockPixelState(nx, ny) != target) continue;
      EmuBlockPixel(nx, ny, value);
      if (depth < 256) {
        stack[depth][0] = static_cast<uint8_t>(nx);
        stack[depth][1] = static_cast<uint8_t>(ny);
        ++depth;
      }
    }
  }
}

// ---- Polygons -----------------------------------------------------------------------------------

void EmuBlockPolygons(const uint8_t* p, uint8_t len) {
  if (len < 2) return;
  // Only points wholly inside the payload are drawn: a count larger than the
  // payload holds is cut, never read past the frame.
  int e = p[0], d = p[1];
  int first_room = (len - 2) / 2;
  auto erase = [](int x, int y) { EmuBlockPixel(x, y, 0); };
  auto draw = [](int x, int y) { EmuBlockPixel(x, y, 1); };
  block_polygon_walk(reinterpret_cast<const int8_t*>(p + 2), e < first_room ? e : first_room, erase);
  int second = 2 + (2 * e) % 256;
  int second_room = second < len ? (len - second) / 2 : 0;
  block_polygon_walk(reinterpret_cast<const int8_t*>(p + second), d < second_room ? d : second_room, draw);
}

// ---- Commands ------------------------------------------------------------------------------------


VideoResult EmuBlockCommand(uint8_t code, const uint8_t* p, uint8_t len) {
  switch (code) {
    case VID_PLOT:
      if (p[0] > 79 || p[1] > 49) return VideoResult::kIgnored;
      EmuBlockPixel(p[0], p[1], p[2]);
      return VideoResult::kTaken;
    case VID_LINE:
      EmuBlockLine(p[0], p[1], p[2], p[3], p[4]);
      return VideoResult::kTaken;
    case VID_ELLIPSE:
      EmuEllipse(p[0], p[1], p[2], p[3], p[4], be16(p + 5), be16(p + 7));
      return VideoResult::kTaken;
    case VID_FLOOD_FILL:
      EmuBlockFloodFill(p[0], p[1], p[2]);
      return (p[0] > 79 || p[1] > 49) ? VideoResult::kIgnored : VideoResult::kTaken;
    case VID_POLYGONS:
      EmuBlockPolygons(p, len);
      return VideoResult::kTaken;
    default:
      return VideoResult::kTaken;
  }
}
