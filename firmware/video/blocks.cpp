// Block graphics: pixels, lines, boxes, ellipses and arcs, polygons and flood
// fills on the 80 x 50 block-pixel grid, kept in the screen shadow (or the
// double buffer's viewport) and sent to the board, which draws them the same way.
#include "firmware/video/blocks.h"

#include <cstring>

#include "firmware/video/double_buffer.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/video_link.h"

const uint8_t block_mixed_pairs[50] = {
    18,  20,  22,  24,  26,  28,  30,  33,  36,  37,  40,  41,  44,  45,  52,  56,  60,
    65,  66,  67,  72,  73,  74,  75,  82,  88,  90,  97,  104, 105, 120, 129, 130, 131,
    132, 133, 134, 135, 146, 148, 150, 161, 164, 165, 180, 193, 194, 195, 210, 225};

// Reverse map: i1 * 16 + i2 to its mixed character.
const uint8_t block_mixed_chars[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 176, 0, 177, 0, 178, 0, 179, 0, 180, 0, 181, 0, 182, 0,
    0, 183, 0, 0, 184, 185, 0, 0, 186, 187, 0, 0, 188, 189, 0, 0,
    0, 0, 0, 0, 190, 0, 0, 0, 191, 0, 0, 0, 192, 0, 0, 0,
    0, 193, 194, 195, 0, 0, 0, 0, 196, 197, 198, 199, 0, 0, 0, 0,
    0, 0, 200, 0, 0, 0, 0, 0, 201, 0, 202, 0, 0, 0, 0, 0,
    0, 203, 0, 0, 0, 0, 0, 0, 204, 205, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 206, 0, 0, 0, 0, 0, 0, 0,
    0, 207, 208, 209, 210, 211, 212, 213, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 214, 0, 215, 0, 216, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 217, 0, 0, 218, 219, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 220, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 221, 222, 223, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 224, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 225, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

const int32_t block_sine_table[91] = {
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

namespace {

// Where a cell's character and layer byte live: in the viewport while it
// holds the cell, else in the shadow.
uint8_t* cell_char;
uint8_t* cell_layer;

void find_cell(int cx, int cy) {
  // A viewport left open without a double buffer (a soft reset drops the
  // double buffer's state) would swallow the drawing: only the live one counts.
  if (viewport.open && double_buffer_on_flag && cx >= viewport.x && cx < viewport.x + viewport.w && cy >= viewport.y &&
      cy < viewport.y + viewport.h) {
    int i = (cy - viewport.y) * viewport.w + (cx - viewport.x);
    cell_char = viewport.chars + i;
    cell_layer = viewport.layers + i;
    return;
  }
  int cell = cy * 40 + cx;
  cell_char = screen_shadow.chars + cell;
  cell_layer = screen_shadow.layers + cell;
}

bool inside(int x, int y) { return x >= 0 && x < BLOCK_W && y >= 0 && y < BLOCK_H; }

uint8_t quadrant_bit(int x, int y) { return static_cast<uint8_t>(1 << ((y % 2) * 2 + x % 2)); }

void set_dirty(uint8_t* dirty, int cell) { dirty[cell / 8] |= static_cast<uint8_t>(1 << (cell % 8)); }
bool is_dirty(const uint8_t* dirty, int cell) { return (dirty[cell / 8] >> (cell % 8)) & 1; }

}  // namespace

void block_decode(uint8_t ch, uint8_t* i1, uint8_t* i2) {
  *i1 = *i2 = 0;
  if (ch < 16) {
    *i1 = ch;
  } else if (ch >= 160 && ch < 176) {
    *i2 = static_cast<uint8_t>(ch - 160);
  } else if (ch >= 176 && ch <= 225) {
    *i1 = block_mixed_pairs[ch - 176] >> 4;
    *i2 = block_mixed_pairs[ch - 176] & 15;
  }
}

uint8_t block_encode(uint8_t i1, uint8_t i2) {
  if (i2 == 0) return i1;
  if (i1 == 0) return static_cast<uint8_t>(160 + i2);
  return block_mixed_chars[(i1 << 4) | i2];
}

// ---- Pixels -------------------------------------------------------------------------------

uint8_t block_point(int x, int y) {
  if (!inside(x, y)) return 0;
  find_cell(x / 2, y / 2);
  if (*cell_layer & 1) return 0;
  uint8_t i1, i2, b = quadrant_bit(x, y);
  block_decode(*cell_char, &i1, &i2);
  return (i1 & b) ? 1 : (i2 & b) ? 2 : 0;
}

void block_plot_local(int x, int y, uint8_t mode) {
  if (!inside(x, y)) return;
  find_cell(x / 2, y / 2);
  uint8_t i1 = 0, i2 = 0, b = quadrant_bit(x, y);
  // A graphics-set cell or a cell of other characters starts empty.
  if (!(*cell_layer & 1)) block_decode(*cell_char, &i1, &i2);
  i1 &= static_cast<uint8_t>(~b);
  i2 &= static_cast<uint8_t>(~b);
  if (mode == 1) i1 |= b;
  if (mode == 2) i2 |= b;
  *cell_char = block_encode(i1, i2);
  *cell_layer = 0;
}

void block_plot(int x, int y, uint8_t mode) {
  if (!inside(x, y)) return;
  block_plot_local(x, y, mode);
  vid_block_plot(static_cast<uint8_t>(x), static_cast<uint8_t>(y), mode);
}

// ---- Lines and boxes ---------------------------------------------------------------------------

namespace {

// The line walk shared by lines and polygon sides (signed coordinates).
void walk_line(int x0, int y0, int x1, int y1, uint8_t mode) {
  int dx = x1 > x0 ? x1 - x0 : x0 - x1;
  int dy = -(y1 > y0 ? y1 - y0 : y0 - y1);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    block_plot_local(x0, y0, mode);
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

void line_both(uint8_t x0, uint8_t y0, uint8_t x1, uint8_t y1, uint8_t mode) {
  block_line_local(x0, y0, x1, y1, mode);
  vid_block_line(x0, y0, x1, y1, mode);
}

}  // namespace

void block_line_local(uint8_t x0, uint8_t y0, uint8_t x1, uint8_t y1, uint8_t mode) {
  walk_line(x0, y0, x1, y1, mode);
}

void block_line(uint8_t x0, uint8_t y0, uint8_t x1, uint8_t y1, uint8_t mode, uint8_t shape) {
  if (shape == 0) {
    line_both(x0, y0, x1, y1, mode);
    return;
  }
  uint8_t left = x0 < x1 ? x0 : x1, right = x0 < x1 ? x1 : x0;
  uint8_t top = y0 < y1 ? y0 : y1, bottom = y0 < y1 ? y1 : y0;
  if (shape == 1) {
    line_both(left, top, right, top, mode);
    line_both(left, bottom, right, bottom, mode);
    line_both(left, top, left, bottom, mode);
    line_both(right, top, right, bottom, mode);
    return;
  }
  if (left >= BLOCK_W || top >= BLOCK_H) return;
  uint8_t r = right > 79 ? 79 : right, b = bottom > 49 ? 49 : bottom;
  uint8_t cx = left / 2, cy = top / 2;
  if (viewport_overlaps(cx, cy, static_cast<uint8_t>(r / 2 - cx + 1), static_cast<uint8_t>(b / 2 - cy + 1))) {
    // The board draws into its hidden copy only through drawing commands.
    for (int row = top; row <= bottom; row++) line_both(left, static_cast<uint8_t>(row), r, static_cast<uint8_t>(row), mode);
    return;
  }
  uint8_t dirty[125] = {};
  for (int y = top; y <= b; y++) {
    for (int x = left; x <= r; x++) {
      block_plot_local(x, y, mode);
      set_dirty(dirty, (y / 2) * 40 + x / 2);
    }
  }
  send_dirty_cells(dirty);
}

// ---- Ellipses and arcs --------------------------------------------------------------------------

bool sin_cos_degrees(int a, int32_t* c, int32_t* s) {
  a %= 360;
  if (a < 0) a += 360;
  const int32_t* t = block_sine_table;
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

namespace {

struct ArcEdge {
  int angle;
  int32_t c, s;
  bool lower;
};

ArcEdge make_edge(int angle) {
  ArcEdge e{angle, 0, 0, false};
  if (angle > 0 && angle < 360) e.lower = sin_cos_degrees(angle, &e.c, &e.s);
  return e;
}

// Whether the offset (x, y), mathematical y up, lies at or beyond the edge.
bool at_or_beyond(int x, int y, const ArcEdge& e) {
  if (e.angle <= 0) return true;
  if (e.angle >= 360) return false;
  if (x == 0 && y == 0) return false;
  bool lower = y < 0 || (y == 0 && x < 0);
  if (lower != e.lower) return lower;
  return static_cast<int64_t>(y) * e.c >= static_cast<int64_t>(x) * e.s;
}

enum : uint8_t { QUARTER_OUT, QUARTER_IN, QUARTER_TEST };

struct Arc {
  bool whole, wraps;
  ArcEdge start, stop;  // stop = end + 1
  uint8_t quarter[4];
  int cx, cy;
  BlockPlotFn plot;
  void* context;
};

bool in_arc(const Arc& a, int x, int y) {
  if (a.whole) return true;
  if (x != 0 && y != 0) {
    int q = y > 0 ? (x > 0 ? 0 : 1) : (x < 0 ? 2 : 3);
    if (a.quarter[q] != QUARTER_TEST) return a.quarter[q] == QUARTER_IN;
  }
  bool p = at_or_beyond(x, y, a.start);
  bool q = !at_or_beyond(x, y, a.stop);
  return a.wraps ? (p || q) : (p && q);
}

void arc_point(const Arc& a, int dx, int dy) {
  int px = a.cx + dx, py = a.cy + dy;
  if (!inside(px, py)) return;
  if (in_arc(a, dx, -dy)) a.plot(px, py, a.context);
}

void arc_points(const Arc& a, int x, int y) {
  arc_point(a, x, y);
  if (x != 0) arc_point(a, -x, y);
  if (y != 0) arc_point(a, x, -y);
  if (x != 0 && y != 0) arc_point(a, -x, -y);
}

void plot_local_cb(int x, int y, void* context) { block_plot_local(x, y, *static_cast<uint8_t*>(context)); }

}  // namespace

void draw_arc(int cx, int cy, int rx, int ry, int start, int end, BlockPlotFn plot, void* context) {
  if (rx == 0 && ry == 0) return;
  if (rx < 0) rx = -rx;
  if (ry < 0) ry = -ry;
  // Angles as the board takes them: a start past 359 counts as 0, an end of
  // 359 or more reaches round to 360.
  if (start < 0 || start > 359) start = 0;
  if (end < 0) end = 0;
  int stop = end >= 359 ? 360 : end + 1;
  Arc a{};
  a.whole = start == 0 && stop == 360;
  a.wraps = end < start;
  a.start = make_edge(start);
  a.stop = make_edge(stop);
  for (int q = 0; q < 4; q++) {
    int lo = 90 * q, hi = lo + 90;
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
    a.quarter[q] = in ? QUARTER_IN : out ? QUARTER_OUT : QUARTER_TEST;
  }
  a.cx = cx;
  a.cy = cy;
  a.plot = plot;
  a.context = context;

  const int64_t a2 = static_cast<int64_t>(rx) * rx, b2 = static_cast<int64_t>(ry) * ry;
  int64_t x = 0, y = ry;
  int64_t sigma = 2 * b2 + a2 * (1 - 2 * static_cast<int64_t>(ry));
  while (b2 * x <= a2 * y) {
    arc_points(a, static_cast<int>(x), static_cast<int>(y));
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
  while (a2 * y <= b2 * x) {
    arc_points(a, static_cast<int>(x), static_cast<int>(y));
    if (sigma >= 0) {
      sigma += 4 * b2 * (1 - x);
      x -= 1;
    }
    sigma += a2 * (4 * y + 6);
    y += 1;
  }
}

void block_ellipse(int cx, int cy, int rx, int ry, uint8_t mode, int start, int end, uint8_t fill) {
  if (rx <= 0 && ry <= 0) return;
  if (rx < 0) rx = 0;
  if (ry < 0) ry = 0;
  // The board takes the centre and radii as bytes and the angles as 16 bits.
  uint8_t bx = static_cast<uint8_t>(cx), by = static_cast<uint8_t>(cy);
  uint8_t brx = static_cast<uint8_t>(rx), bry = static_cast<uint8_t>(ry);
  uint16_t s16 = static_cast<uint16_t>(start), e16 = static_cast<uint16_t>(end);
  draw_arc(bx, by, brx, bry, s16, e16, plot_local_cb, &mode);
  vid_block_ellipse(bx, by, brx, bry, mode, s16, e16);
  if (fill) {
    double_buffer_off();
    block_fill(bx, by, mode > 2 ? 2 : mode);
  }
}

// ---- Polygons -----------------------------------------------------------------------------------

void block_polyline(const int8_t* points, uint8_t count, uint8_t mode) {
  int xs[256], ys[256], k = 0;
  for (int i = 0; i < count; i++) {
    if (points[2 * i] < 0 || points[2 * i + 1] < 0) continue;
    xs[k] = points[2 * i];
    ys[k] = points[2 * i + 1];
    k++;
  }
  if (k == 1) block_plot_local(xs[0], ys[0], mode);
  if (k < 2) return;
  for (int i = 0; i < k; i++) {
    int j = i + 1 == k ? 0 : i + 1;
    walk_line(xs[i], ys[i], xs[j], ys[j], mode);
  }
}

void block_polygon(const int8_t* points, int erase_count, int draw_count) {
  int e = erase_count < 0 ? 0 : erase_count > 125 ? 125 : erase_count;
  int d = draw_count < 0 ? 0 : draw_count > 125 - e ? 125 - e : draw_count;
  if (erase_count > 0) block_polyline(points, static_cast<uint8_t>(e), 0);
  block_polyline(points + 2 * e, static_cast<uint8_t>(d), 1);
  vid_block_polygon(points, static_cast<uint8_t>(e), static_cast<uint8_t>(d));
}

// ---- Fills --------------------------------------------------------------------------------------

namespace {

uint8_t fill_visited[BLOCK_W * BLOCK_H / 8];
uint8_t fill_dirty[125];
uint8_t fill_target;
uint8_t fill_seeds[128][2];
uint8_t fill_top;
uint8_t fill_dropped;

bool visited(int x, int y) { return (fill_visited[(y * BLOCK_W + x) / 8] >> ((y * BLOCK_W + x) % 8)) & 1; }

bool may_visit(int x, int y) { return inside(x, y) && !visited(x, y) && block_point(x, y) == fill_target; }

void push_seed(int x, int y) {
  if (fill_top >= 128) {
    fill_dropped = 1;
    return;
  }
  fill_seeds[fill_top][0] = static_cast<uint8_t>(x);
  fill_seeds[fill_top][1] = static_cast<uint8_t>(y);
  fill_top++;
}

void fill_pixel(int x, int y, uint8_t mode) {
  block_plot_local(x, y, mode);
  int i = y * BLOCK_W + x;
  fill_visited[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
  set_dirty(fill_dirty, (y / 2) * 40 + x / 2);
}

// Pushes the start of every visitable run under the span [l, r] of row y.
void seed_row(int l, int r, int y) {
  if (y < 0 || y >= BLOCK_H) return;
  for (int x = l; x <= r; x++) {
    if (may_visit(x, y) && (x == l || !may_visit(x - 1, y))) push_seed(x, y);
  }
}

void fill_spans(uint8_t mode) {
  while (fill_top > 0) {
    fill_top--;
    int x = fill_seeds[fill_top][0], y = fill_seeds[fill_top][1];
    if (!may_visit(x, y)) continue;
    int l = x, r = x;
    while (may_visit(l - 1, y)) l--;
    while (may_visit(r + 1, y)) r++;
    for (int i = l; i <= r; i++) fill_pixel(i, y, mode);
    seed_row(l, r, y - 1);
    seed_row(l, r, y + 1);
  }
}

// Pushes the visitable neighbours of visited pixels; false when the stack
// filled before the scan ended.
bool rescan() {
  static const int8_t steps[4][2] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}};
  for (int y = 0; y < BLOCK_H; y++) {
    for (int x = 0; x < BLOCK_W; x++) {
      if (!visited(x, y)) continue;
      for (const auto& s : steps) {
        if (!may_visit(x + s[0], y + s[1])) continue;
        if (fill_top >= 128) return false;
        push_seed(x + s[0], y + s[1]);
      }
    }
  }
  return true;
}

}  // namespace

void block_fill(uint8_t x, uint8_t y, uint8_t mode) {
  if (mode > 2) mode = 0;
  if (!inside(x, y) || block_point(x, y) == mode) return;
  fill_target = block_point(x, y);
  std::memset(fill_visited, 0, sizeof fill_visited);
  std::memset(fill_dirty, 0, sizeof fill_dirty);
  fill_top = 0;
  fill_dropped = 0;
  push_seed(x, y);
  for (;;) {
    fill_spans(mode);
    if (!fill_dropped) break;
    fill_dropped = 0;
    if (!rescan()) fill_dropped = 1;  // scan again once these seeds are done
  }
  send_dirty_cells(fill_dirty);
}

void paint(int x, int y, int mode) {
  double_buffer_off();
  if (!inside(x, y)) return;
  block_fill(static_cast<uint8_t>(x), static_cast<uint8_t>(y),
             static_cast<uint8_t>(mode < 0 ? 0 : mode > 2 ? 2 : mode));
}

void send_dirty_cells(uint8_t dirty[125]) {
  // The board writes fill-block cells with its pen's set and multicolour bits;
  // block characters need the text set and no multicolour, as in the shadow.
  uint8_t set = current_charset(), multi = shadow_multipen();
  bool pen_moved = false;
  for (int y = 0; y < 25; y++) {
    for (int x = 0; x < 40; x++) {
      if (!is_dirty(dirty, y * 40 + x)) continue;
      uint8_t c = screen_shadow.chars[y * 40 + x];
      int w = 1;
      while (x + w < 40 && is_dirty(dirty, y * 40 + x + w) && screen_shadow.chars[y * 40 + x + w] == c) w++;
      int h = 1;
      for (; y + h < 25; h++) {
        bool same = true;
        for (int i = 0; i < w && same; i++) {
          int cell = (y + h) * 40 + x + i;
          same = is_dirty(dirty, cell) && screen_shadow.chars[cell] == c;
        }
        if (!same) break;
      }
      for (int r = y; r < y + h; r++)
        for (int i = x; i < x + w; i++) dirty[(r * 40 + i) / 8] &= static_cast<uint8_t>(~(1 << ((r * 40 + i) % 8)));
      if (!pen_moved && (set || multi)) {
        if (set) vid_set_charset(0);
        if (multi) vid_multi_pen(0);
        pen_moved = true;
      }
      vid_fill_block(static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(w),
                     static_cast<uint8_t>(h), c, c);
    }
  }
  if (pen_moved) {
    if (set) vid_set_charset(set);
    if (multi) vid_multi_pen(multi);
  }
}

// ---- Senders --------------------------------------------------------------------------------------

void vid_block_plot(uint8_t x, uint8_t y, uint8_t mode) {
  uint8_t p[3] = {x, y, mode};
  vid_command(VID_PLOT, p, 3);
}

void vid_block_line(uint8_t x0, uint8_t y0, uint8_t x1, uint8_t y1, uint8_t mode) {
  uint8_t p[5] = {x0, y0, x1, y1, mode};
  vid_command(VID_LINE, p, 5);
}

void vid_block_ellipse(uint8_t cx, uint8_t cy, uint8_t rx, uint8_t ry, uint8_t mode, uint16_t start,
                       uint16_t end) {
  uint8_t p[9] = {cx, cy, rx, ry, mode, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start),
                  static_cast<uint8_t>(end >> 8), static_cast<uint8_t>(end)};
  vid_command(VID_ELLIPSE, p, 9);
}

void vid_block_polygon(const int8_t* points, uint8_t erase_count, uint8_t draw_count) {
  int n = erase_count + draw_count;
  if (n > 125) n = 125;
  uint8_t p[252] = {erase_count, draw_count};
  if (n) std::memcpy(p + 2, points, static_cast<size_t>(2 * n));
  vid_command(VID_POLYGONS, p, static_cast<size_t>(2 + 2 * n));
}
