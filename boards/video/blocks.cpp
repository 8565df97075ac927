// Block pixels, lines, ellipses and arcs, flood fill and polygons on the
// 40-column screen (see blocks.h for the coding of a cell's four pixels).
#include "boards/video/blocks.h"

#include <cstdlib>

#include "boards/video/video_internal.h"

namespace {

constexpr uint8_t kMixedPairs[50] = {
    18,  20,  22,  24,  26,  28,  30,  33,  36,  37,  40,  41,  44,  45,  52,  56,  60,
    65,  66,  67,  72,  73,  74,  75,  82,  88,  90,  97,  104, 105, 120, 129, 130, 131,
    132, 133, 134, 135, 146, 148, 150, 161, 164, 165, 180, 193, 194, 195, 210, 225};

constexpr BlockMix MakeBlockMix() {
  BlockMix m{};
  for (int i = 0; i < 50; ++i) {
    m.pair[i] = kMixedPairs[i];
    m.code[kMixedPairs[i]] = static_cast<uint8_t>(176 + i);
  }
  return m;
}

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

void Decode(CellRef c, uint8_t* s, uint8_t* d) {
  uint8_t ch = *c.ch;
  *s = *d = 0;
  if (*c.layer & 1) return;
  if (ch < 16) {
    *s = ch;
  } else if (ch >= 160 && ch < 176) {
    *d = static_cast<uint8_t>(ch - 160);
  } else if (ch >= 176 && ch <= 225) {
    uint8_t pair = block_mix.pair[ch - 176];
    *s = pair >> 4;
    *d = pair & 15;
  }
}

uint8_t Encode(uint8_t s, uint8_t d) {
  if (d == 0) return s;
  if (s == 0) return static_cast<uint8_t>(160 + d);
  return block_mix.code[s * 16 + d];
}

bool Inside(int x, int y) { return x >= 0 && x < 80 && y >= 0 && y < 50; }

// Sine and cosine (scaled by 2^21) of a whole angle 0..359; true when it lies
// in 180..359.
bool SinCos(int a, int32_t* c, int32_t* s) {
  if (a <= 90) {
    *c = sine_table[90 - a];
    *s = sine_table[a];
  } else if (a <= 180) {
    *c = -sine_table[a - 90];
    *s = sine_table[180 - a];
  } else if (a <= 270) {
    *c = -sine_table[270 - a];
    *s = -sine_table[a - 180];
  } else {
    *c = sine_table[a - 270];
    *s = -sine_table[360 - a];
  }
  return a >= 180;
}

// Whether the point (x, y), mathematical y, lies at or beyond the angle.
bool AtOrBeyond(int x, int y, int angle, int32_t c, int32_t s, bool edge_lower) {
  if (angle <= 0) return true;
  if (angle >= 360) return false;
  if (x == 0 && y == 0) return false;
  bool lower = y < 0 || (y == 0 && x < 0);
  if (lower != edge_lower) return lower;
  return static_cast<int64_t>(y) * c >= static_cast<int64_t>(x) * s;
}

}  // namespace

const BlockMix block_mix = MakeBlockMix();

const int32_t sine_table[91] = {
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

// ---- Pixels ---------------------------------------------------------------------------

uint8_t EmuBlockPixelState(int x, int y) {
  if (!Inside(x, y)) return 0;
  uint8_t s, d;
  Decode(Cell(x / 2, y / 2), &s, &d);
  uint8_t m = static_cast<uint8_t>(1 << ((y % 2) * 2 + x % 2));
  return (s & m) ? 1 : (d & m) ? 2 : 0;
}

void EmuBlockPixel(int x, int y, uint8_t value) {
  if (!Inside(x, y)) return;
  CellRef c = Cell(x / 2, y / 2);
  uint8_t s, d;
  Decode(c, &s, &d);
  uint8_t m = static_cast<uint8_t>(1 << ((y % 2) * 2 + x % 2));
  s &= static_cast<uint8_t>(~m);
  d &= static_cast<uint8_t>(~m);
  if (value == 1) s |= m;
  if (value == 2) d |= m;
  *c.ch = Encode(s, d);
  *c.layer = 0;
}

void EmuBlockLine(int x0, int y0, int x1, int y1, uint8_t value) {
  int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx - dy;
  for (;;) {
    EmuBlockPixel(x0, y0, value);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    if (e2 >= -dy) {
      err -= dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// ---- Arcs and ellipses --------------------------------------------------------------------

void EmuArcSetup(uint16_t start, uint16_t end, ArcSetup* a) {
  int s = start > 359 ? 0 : start;
  int e1 = end >= 359 ? 360 : end + 1;
  a->whole = s == 0 && e1 == 360;
  a->wraps = end < s;  // an end of 359 or more never wraps
  a->start = s;
  a->stop = e1;
  a->start_lower = SinCos(s % 360, &a->start_cos, &a->start_sin);
  a->stop_lower = SinCos(e1 % 360, &a->stop_cos, &a->stop_sin);
  for (int q = 0; q < 4; ++q) {
    int lo = 90 * q, hi = lo + 90;  // the quadrant's points lie strictly between
    bool in, out;
    if (a->whole) {
      in = true, out = false;
    } else if (a->wraps) {
      in = s <= lo || e1 >= hi;
      out = s >= hi && e1 <= lo;
    } else {
      in = s <= lo && e1 >= hi;
      out = e1 <= lo || s >= hi;
    }
    a->quadrant_class[q] = in ? kArcIn : out ? kArcOut : kArcTest;
  }
}

int EmuArcQuadrant(int dx, int dy) {
  int y = -dy;
  if (dx == 0 || y == 0) return -1;
  if (y > 0) return dx > 0 ? 0 : 1;
  return dx < 0 ? 2 : 3;
}

bool EmuArcTest(int dx, int dy, int quadrant, const ArcSetup& a) {
  if (a.whole) return true;
  if (quadrant >= 0 && quadrant < 4 && a.quadrant_class[quadrant] != kArcTest)
    return a.quadrant_class[quadrant] == kArcIn;
  int y = -dy;
  bool p = AtOrBeyond(dx, y, a.start, a.start_cos, a.start_sin, a.start_lower);
  bool q = !AtOrBeyond(dx, y, a.stop, a.stop_cos, a.stop_sin, a.stop_lower);
  return a.wraps ? (p || q) : (p && q);
}

void EmuEllipse(int cx, int cy, int rx, int ry, uint8_t value, uint16_t start, uint16_t end) {
  if (rx == 0 && ry == 0) return;
  ArcSetup arc;
  EmuArcSetup(start, end, &arc);
  auto put = [&](int dx, int dy) {
    int px = cx + dx, py = cy + dy;
    if (!Inside(px, py)) return;
    if (EmuArcTest(dx, dy, EmuArcQuadrant(dx, dy), arc)) EmuBlockPixel(px, py, value);
  };
  // The four mirror images of a walked point, each once.
  auto plot4 = [&](int x, int y) {
    put(x, y);
    if (x != 0) put(-x, y);
    if (y != 0) put(x, -y);
    if (x != 0 && y != 0) put(-x, -y);
  };
  const int64_t a2 = static_cast<int64_t>(rx) * rx, b2 = static_cast<int64_t>(ry) * ry;
  {  // Region 1, from the top.
    int x = 0, y = ry;
    int64_t f = a2 * ry, r = 0, s = (1 - 2 * static_cast<int64_t>(ry)) * a2 + 2 * b2;
    for (;;) {
      plot4(x, y);
      if (s >= 0) {
        s += 4 * a2 - 4 * f;
        f -= a2;
        --y;
      }
      s += 6 * b2 + 4 * r;
      ++x;
      if (f < r + b2) break;
      r += b2;
    }
  }
  {  // Region 2, from the side.
    int x = rx, y = 0;
    int64_t e = rx * b2, v = 0, w = 2 * a2 + (1 - 2 * static_cast<int64_t>(rx)) * b2;
    for (;;) {
      plot4(x, y);
      if (w >= 0) {
        w += 4 * b2 - 4 * e;
        e -= b2;
        --x;
      }
      w += 6 * a2 + 4 * v;
      v += a2;
      ++y;
      if (e < v) break;
    }
  }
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
  static constexpr int kSteps[4][2] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}};  // up, down, right, left
  while (depth > 0) {
    --depth;
    int px = stack[depth][0], py = stack[depth][1];
    for (const auto& step : kSteps) {
      int nx = px + step[0], ny = py + step[1];
      if (!Inside(nx, ny) || EmuBlockPixelState(nx, ny) != target) continue;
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

namespace {

// A closed polygon of n points (x, y signed bytes); points with a negative
// coordinate are left out, and the sides' pixels outside the grid skipped.
void Polygon(const uint8_t* points, int n, uint8_t value) {
  int xs[128], ys[128], k = 0;
  for (int i = 0; i < n && k < 128; ++i) {
    int x = static_cast<int8_t>(points[2 * i]), y = static_cast<int8_t>(points[2 * i + 1]);
    if (x < 0 || y < 0) continue;
    xs[k] = x;
    ys[k] = y;
    ++k;
  }
  if (k == 1) EmuBlockPixel(xs[0], ys[0], value);
  if (k < 2) return;
  for (int i = 0; i < k; ++i) {
    int j = i + 1 == k ? 0 : i + 1;
    EmuBlockLine(xs[i], ys[i], xs[j], ys[j], value);
  }
}

}  // namespace

void EmuBlockPolygons(const uint8_t* p, uint8_t len) {
  if (len < 2) return;
  // Only points wholly inside the payload are drawn: a count larger than the
  // payload holds is cut, never read past the frame.
  int e = p[0], d = p[1];
  int first_room = (len - 2) / 2;
  Polygon(p + 2, e < first_room ? e : first_room, 0);
  int second = 2 + (2 * e) % 256;
  int second_room = second < len ? (len - second) / 2 : 0;
  Polygon(p + second, d < second_room ? d : second_room, 1);
}

// ---- Commands ------------------------------------------------------------------------------------

static uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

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
      EmuEllipse(p[0], p[1], p[2], p[3], p[4], Be16(p + 5), Be16(p + 7));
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
