// Block graphics as both ends of the video link draw them: the firmware keeps
// its screen shadow by drawing a line, ellipse or polygon itself and then sends
// the same command, so the board must put exactly the same pixels. This is the
// one copy of those shapes: the coding of a cell's four block pixels in its
// character, the line walk, the ellipse and arc walk with its sine table, and
// the closed polygon. Each side supplies only how a pixel is written.
//
// The grid is 80 x 50 block pixels over the 40 x 25 text cells, 2 x 2 a cell,
// each off (0), ink 1 (1, solid) or ink 2 (2, dithered). A cell's pixels are
// coded in its character: 0-15 ink 1 only, 160-175 ink 2 only, 176-225 the
// mixed pairs; a cell in the graphics set holds no block pixels.
#pragma once
#include <cstdint>

constexpr int BLOCK_W = 80;
constexpr int BLOCK_H = 50;

// ---- A cell's character -------------------------------------------------------------
// Mixed characters 176..225 in both directions: i1 * 16 + i2 of each
// character - 176, and the character of each i1 * 16 + i2 (0 where none exists).
struct BlockMix {
  uint8_t pair[50];
  uint8_t code[256];
};
constexpr BlockMix make_block_mix() {
  BlockMix m{{18,  20,  22,  24,  26,  28,  30,  33,  36,  37,  40,  41,  44,  45,  52,  56,  60,
              65,  66,  67,  72,  73,  74,  75,  82,  88,  90,  97,  104, 105, 120, 129, 130, 131,
              132, 133, 134, 135, 146, 148, 150, 161, 164, 165, 180, 193, 194, 195, 210, 225},
             {}};
  for (int i = 0; i < 50; ++i) m.code[m.pair[i]] = static_cast<uint8_t>(176 + i);
  return m;
}
inline constexpr BlockMix block_mix = make_block_mix();

inline bool block_inside(int x, int y) { return x >= 0 && x < BLOCK_W && y >= 0 && y < BLOCK_H; }

// The bit of pixel (x, y) in its cell's masks.
inline uint8_t block_quadrant_bit(int x, int y) { return static_cast<uint8_t>(1 << ((y % 2) * 2 + x % 2)); }

// The ink 1 and ink 2 masks of a character (both 0 outside the block ranges).
inline void block_decode(uint8_t ch, uint8_t* i1, uint8_t* i2) {
  *i1 = *i2 = 0;
  if (ch < 16) {
    *i1 = ch;
  } else if (ch >= 160 && ch < 176) {
    *i2 = static_cast<uint8_t>(ch - 160);
  } else if (ch >= 176 && ch <= 225) {
    *i1 = block_mix.pair[ch - 176] >> 4;
    *i2 = block_mix.pair[ch - 176] & 15;
  }
}

inline uint8_t block_encode(uint8_t i1, uint8_t i2) {
  if (i2 == 0) return i1;
  if (i1 == 0) return static_cast<uint8_t>(160 + i2);
  return block_mix.code[(i1 << 4) | i2];
}

// The state (0, 1 or 2) of the pixel at bit b of a cell holding ch with layer
// byte layer (bit 0: the graphics set).
inline uint8_t block_cell_state(uint8_t ch, uint8_t layer, uint8_t b) {
  if (layer & 1) return 0;
  uint8_t i1, i2;
  block_decode(ch, &i1, &i2);
  return (i1 & b) ? 1 : (i2 & b) ? 2 : 0;
}

// The character after writing the pixel at bit b with mode (1 ink 1, 2 ink 2,
// anything else off); a graphics-set cell or one of other characters starts
// empty. The cell's layer byte becomes 0 (text set, no multicolour).
inline uint8_t block_cell_write(uint8_t ch, uint8_t layer, uint8_t b, uint8_t mode) {
  uint8_t i1 = 0, i2 = 0;
  if (!(layer & 1)) block_decode(ch, &i1, &i2);
  i1 &= static_cast<uint8_t>(~b);
  i2 &= static_cast<uint8_t>(~b);
  if (mode == 1) i1 |= b;
  if (mode == 2) i2 |= b;
  return block_encode(i1, i2);
}

// The neighbours a flood fill looks at, in order: up, down, right, left.
inline constexpr int8_t block_fill_steps[4][2] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}};

// ---- Lines ----------------------------------------------------------------------------
// Bresenham's walk from (x0, y0) to (x1, y1), both ends included, every octant;
// plot(x, y) gets every point, inside the grid or not.
template <typename Plot>
void block_line_walk(int x0, int y0, int x1, int y1, Plot&& plot) {
  int dx = x1 > x0 ? x1 - x0 : x0 - x1;
  int dy = -(y1 > y0 ? y1 - y0 : y0 - y1);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    plot(x0, y0);
    if (x0 == x1 && y0 == y1) return;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// ---- Polygons -------------------------------------------------------------------------
// A closed polygon of count (x, y) pairs of signed bytes: the sides run from
// each point to the next and from the last back to the first. Points with a
// negative coordinate are left out; one point left is one pixel.
template <typename Plot>
void block_polygon_walk(const int8_t* points, int count, Plot&& plot) {
  int xs[256], ys[256], k = 0;
  for (int i = 0; i < count && k < 256; i++) {
    if (points[2 * i] < 0 || points[2 * i + 1] < 0) continue;
    xs[k] = points[2 * i];
    ys[k] = points[2 * i + 1];
    k++;
  }
  if (k == 1) plot(xs[0], ys[0]);
  if (k < 2) return;
  for (int i = 0; i < k; i++) {
    int j = i + 1 == k ? 0 : i + 1;
    block_line_walk(xs[i], ys[i], xs[j], ys[j], plot);
  }
}

// ---- Ellipses and arcs ------------------------------------------------------------------
// round(sin(i degrees) * 2^21), i = 0 .. 90.
inline constexpr int32_t sine_table[91] = {
    0,       36600,   73190,   109756,  146290,  182779,  219212,  255579,  291867,  328067,
    364167,  400155,  436022,  471757,  507347,  542783,  578053,  613148,  648056,  682766,
    717268,  751552,  785607,  819423,  852989,  886295,  919331,  952087,  984553,  1016719,
    1048576, 1080113, 1111321, 1142191, 1172713, 1202877, 1232675, 1262098, 1291136, 1319781,
    1348023, 1375856, 1403269, 1430254, 1456804, 1482910, 1508565, 1533760, 1558488, 1582741,
    1606512, 1629793, 1652578, 1674860, 1696632, 1717886, 1738618, 1758820, 1778486, 1797610,
    1816187, 1834210, 1851675, 1868576, 1884908, 1900665, 1915844, 1930439, 1944445, 1957860,
    1970678, 1982896, 1994510, 2005516, 2015912, 2025693, 2034858, 2043402, 2051324, 2058621,
    2065292, 2071333, 2076743, 2081520, 2085664, 2089172, 2092043, 2094278, 2095874, 2096833,
    2097152};

// Cosine and sine of a whole angle in degrees, scaled by 2^21; gives whether
// the angle lies in 180 .. 359.
inline bool block_sin_cos(int a, int32_t* c, int32_t* s) {
  a %= 360;
  if (a < 0) a += 360;
  const int32_t* t = sine_table;
  if (a <= 90) {
    *c = t[90 - a];
    *s = t[a];
  } else if (a <= 180) {
    *c = -t[a - 90];
    *s = t[180 - a];
  } else if (a <= 270) {
    *c = -t[270 - a];
    *s = -t[a - 180];
  } else {
    *c = t[a - 270];
    *s = -t[360 - a];
  }
  return a >= 180;
}

// An edge of an arc: a direction in whole degrees counter-clockwise from +x.
struct BlockArcEdge {
  int angle;
  int32_t c, s;
  bool lower;  // the direction lies in 180 .. 359
};

inline BlockArcEdge block_arc_edge(int angle) {
  BlockArcEdge e{angle, 0, 0, false};
  if (angle > 0 && angle < 360) e.lower = block_sin_cos(angle, &e.c, &e.s);
  return e;
}

// Whether the offset (x, y), mathematical y up, lies at or beyond the edge:
// every point is at or beyond 0, none beyond 360 or more, the centre beyond
// no other edge.
inline bool block_at_or_beyond(int x, int y, const BlockArcEdge& e) {
  if (e.angle <= 0) return true;
  if (e.angle >= 360) return false;
  if (x == 0 && y == 0) return false;
  bool lower = y < 0 || (y == 0 && x < 0);
  if (lower != e.lower) return lower;
  return static_cast<int64_t>(y) * e.c >= static_cast<int64_t>(x) * e.s;
}

// The arc from start to end degrees: points at or beyond start and not at or
// beyond end + 1 are in; a wrapping arc (end < start) takes either. Each
// quadrant is classed once as wholly in, wholly out or tested point by point.
struct BlockArc {
  enum : uint8_t { kOut, kIn, kTest };
  bool whole, wraps;
  BlockArcEdge start, stop;  // stop = end + 1
  uint8_t quarter[4];        // 0-89, 90-179, 180-269, 270-359 degrees
};

// Angles as the board takes them: a start outside 0 .. 359 counts as 0, a
// negative end as 0, and an end of 359 or more reaches round to 360.
inline BlockArc block_arc(int start, int end) {
  if (start < 0 || start > 359) start = 0;
  if (end < 0) end = 0;
  int stop = end >= 359 ? 360 : end + 1;
  BlockArc a{};
  a.whole = start == 0 && stop == 360;
  a.wraps = end < start;
  a.start = block_arc_edge(start);
  a.stop = block_arc_edge(stop);
  for (int q = 0; q < 4; q++) {
    int lo = 90 * q, hi = lo + 90;  // the quadrant's points lie strictly between
    bool in, out;
    if (a.whole) {
      in = true, out = false;
    } else if (a.wraps) {
      in = start <= lo || stop >= hi;
      out = start >= hi && stop <= lo;
    } else {
      in = start <= lo && stop >= hi;
      out = stop <= lo || start >= hi;
    }
    a.quarter[q] = in ? BlockArc::kIn : out ? BlockArc::kOut : BlockArc::kTest;
  }
  return a;
}

// The point test against both edges, for any offset (x, y), mathematical y up.
inline bool block_arc_edges_hold(const BlockArc& a, int x, int y) {
  bool p = block_at_or_beyond(x, y, a.start);
  bool q = !block_at_or_beyond(x, y, a.stop);
  return a.wraps ? (p || q) : (p && q);
}

// Whether the offset (x, y), mathematical y up, lies in the arc; a point off
// the axes takes its quadrant's class when that is not "test".
inline bool block_arc_has(const BlockArc& a, int x, int y) {
  if (a.whole) return true;
  if (x != 0 && y != 0) {
    int q = y > 0 ? (x > 0 ? 0 : 1) : (x < 0 ? 2 : 3);
    if (a.quarter[q] != BlockArc::kTest) return a.quarter[q] == BlockArc::kIn;
  }
  return block_arc_edges_hold(a, x, y);
}

// Walks the ellipse (or the arc from start to end) around (cx, cy) with the
// two-region integer midpoint walk and calls plot(x, y) once for every point
// inside the grid that lies in the arc. Nothing when both radii are 0;
// negative radii count as their size.
template <typename Plot>
void block_ellipse_walk(int cx, int cy, int rx, int ry, int start, int end, Plot&& plot) {
  if (rx == 0 && ry == 0) return;
  if (rx < 0) rx = -rx;
  if (ry < 0) ry = -ry;
  const BlockArc arc = block_arc(start, end);
  auto point = [&](int dx, int dy) {
    int px = cx + dx, py = cy + dy;
    if (!block_inside(px, py)) return;
    if (block_arc_has(arc, dx, -dy)) plot(px, py);
  };
  // The four mirror images of a walked point, each once.
  auto points = [&](int x, int y) {
    point(x, y);
    if (x != 0) point(-x, y);
    if (y != 0) point(x, -y);
    if (x != 0 && y != 0) point(-x, -y);
  };
  const int64_t a2 = static_cast<int64_t>(rx) * rx, b2 = static_cast<int64_t>(ry) * ry;
  int64_t x = 0, y = ry;
  int64_t sigma = 2 * b2 + a2 * (1 - 2 * static_cast<int64_t>(ry));
  while (b2 * x <= a2 * y) {  // region 1, from the top
    points(static_cast<int>(x), static_cast<int>(y));
    if (sigma >= 0) {
      sigma += 4 * a2 * (1 - y);
      y -= 1;
    }
    sigma += b2 * (4 * x + 6);
    x += 1;
  }
  x = rx;
  y = 0;
  sigma = 2 * a2 + b2 * (1 - 2 * static_cast<int64_t>(rx));
  while (a2 * y <= b2 * x) {  // region 2, from the side
    points(static_cast<int>(x), static_cast<int>(y));
    if (sigma >= 0) {
      sigma += 4 * b2 * (1 - x);
      x -= 1;
    }
    sigma += a2 * (4 * y + 6);
    y += 1;
  }
}
