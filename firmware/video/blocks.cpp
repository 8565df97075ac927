// Block graphics: pixels, lines, boxes, ellipses and arcs, polygons and flood
// fills on the 80 x 50 block-pixel grid, kept in the screen shadow (or the
// double buffer's viewport) and sent to the board, which draws them the same way.
#include "firmware/video/blocks.h"

#include <cstring>

#include "firmware/video/double_buffer.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/video_link.h"

namespace {

// Where a cell's character and layer byte live: in the viewport while it
// holds the cell, else in the shadow.
uint8_t* cell_char;
uint8_t* cell_layer;

// Sets cell_char and cell_layer to the bytes of text cell (cx, cy), and callers use them straight
// after. Viewport cells are packed row by row at width w, so with the viewport at (10, 5) and w 4,
// cell (12, 7) is index 2 * 4 + 2 = 10.
void find_cell(int cx, int cy) {
  // A viewport left open without a double buffer (a soft reset drops the
  // double buffer's state) would swallow the drawing: only the live one counts.
  if (viewport.open && video_link.double_buffer_on_flag && cx >= viewport.x && cx < viewport.x + viewport.w && cy >= viewport.y &&
      cy < viewport.y + viewport.h) {
    int i = (cy - viewport.y) * viewport.w + (cx - viewport.x);
    cell_char = viewport.chars + i;
    cell_layer = viewport.layers + i;
    return;
  }
  // The shadow holds 40 cells a row, so cell (6, 3) is 3 * 40 + 6 = 126.
  int cell = cy * 40 + cx;
  cell_char = screen_shadow.chars + cell;
  cell_layer = screen_shadow.layers + cell;
}

// Dirty maps hold one bit a cell, so 1000 cells fit in 125 bytes; cell 126 is bit 6 of byte 15.
void set_dirty(uint8_t* dirty, int cell) { dirty[cell / 8] |= static_cast<uint8_t>(1 << (cell % 8)); }
bool is_dirty(const uint8_t* dirty, int cell) { return (dirty[cell / 8] >> (cell % 8)) & 1; }

}  // namespace

// ---- Pixels -------------------------------------------------------------------------------

uint8_t block_point(int x, int y) {
  if (!block_inside(x, y)) return 0;
  // Each cell covers 2 x 2 pixels, so pixel (13, 7) lies in cell (6, 3), and block_quadrant_bit
  // picks which of its four pixels it is.
  find_cell(x / 2, y / 2);
  return block_cell_state(*cell_char, *cell_layer, block_quadrant_bit(x, y));
}

// Only the shadow or viewport changes, and the cell's layer byte is zeroed on every write.
void block_plot_local(int x, int y, uint8_t mode) {
  if (!block_inside(x, y)) return;
  find_cell(x / 2, y / 2);
  *cell_char = block_cell_write(*cell_char, *cell_layer, block_quadrant_bit(x, y), mode);
  *cell_layer = 0;
}

void block_plot(int x, int y, uint8_t mode) {
  // The check runs before the byte casts below. Those casts would turn x = -1 into 255 and send
  // the board a point the local draw skipped.
  if (!block_inside(x, y)) return;
  block_plot_local(x, y, mode);
  vid_block_plot(static_cast<uint8_t>(x), static_cast<uint8_t>(y), mode);
}

// ---- Lines and boxes ---------------------------------------------------------------------------

namespace {

void line_both(uint8_t x0, uint8_t y0, uint8_t x1, uint8_t y1, uint8_t mode) {
  block_line_local(x0, y0, x1, y1, mode);
  vid_block_line(x0, y0, x1, y1, mode);
}

}  // namespace

void block_line_local(uint8_t x0, uint8_t y0, uint8_t x1, uint8_t y1, uint8_t mode) {
  block_line_walk(x0, y0, x1, y1, [mode](int x, int y) { block_plot_local(x, y, mode); });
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
  // A box starting off the grid draws nothing. A box reaching past the grid is cut to column 79
  // and row 49 for the local fill.
  if (left >= BLOCK_W || top >= BLOCK_H) return;
  uint8_t r = right > 79 ? 79 : right, b = bottom > 49 ? 49 : bottom;
  // Pixel corners widen to cells: pixels 3..10 across and 4..9 down cover cells 1..5 and 2..4, a 5
  // x 3 cell area.
  uint8_t cx = left / 2, cy = top / 2;
  if (viewport_overlaps(cx, cy, static_cast<uint8_t>(r / 2 - cx + 1), static_cast<uint8_t>(b / 2 - cy + 1))) {
    // The board draws into its hidden copy only through drawing commands.
    for (int row = top; row <= bottom; row++) line_both(left, static_cast<uint8_t>(row), r, static_cast<uint8_t>(row), mode);
    return;
  }
  // Away from the viewport, the box is drawn locally with each touched cell flagged. The cells are
  // then sent as fill-block rectangles instead of one line a row.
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

namespace {

void plot_local_cb(int x, int y, void* context) { block_plot_local(x, y, *static_cast<uint8_t*>(context)); }

}  // namespace

void draw_arc(int cx, int cy, int rx, int ry, int start, int end, BlockPlotFn plot, void* context) {
  // Wraps the C-style callback and its context in the lambda that block_ellipse_walk takes.
  block_ellipse_walk(cx, cy, rx, ry, start, end, [&](int x, int y) { plot(x, y, context); });
}

void block_ellipse(int cx, int cy, int rx, int ry, uint8_t mode, int start, int end, uint8_t fill) {
  // A zero-sized ellipse draws nothing. If one radius is still positive, the other is raised to 0,
  // giving a flat ellipse.
  if (rx <= 0 && ry <= 0) return;
  if (rx < 0) rx = 0;
  if (ry < 0) ry = 0;
  // The board takes the centre and radii as bytes and the angles as 16 bits.
  uint8_t bx = static_cast<uint8_t>(cx), by = static_cast<uint8_t>(cy);
  uint8_t brx = static_cast<uint8_t>(rx), bry = static_cast<uint8_t>(ry);
  // Both sides get the same truncated values: a start of -90 becomes 65446 for the local walk and
  // for the board alike.
  uint16_t s16 = static_cast<uint16_t>(start), e16 = static_cast<uint16_t>(end);
  draw_arc(bx, by, brx, bry, s16, e16, plot_local_cb, &mode);
  vid_block_ellipse(bx, by, brx, bry, mode, s16, e16);
  // The fill sends fill-block rectangles, which the board does not draw into its hidden copy. So
  // the double buffer ends first, putting the viewport back into the shadow. Modes above 2 fill
  // with ink 2.
  if (fill) {
    double_buffer_off();
    block_fill(bx, by, mode > 2 ? 2 : mode);
  }
}

// ---- Polygons -----------------------------------------------------------------------------------

void block_polyline(const int8_t* points, uint8_t count, uint8_t mode) {
  block_polygon_walk(points, count, [mode](int x, int y) { block_plot_local(x, y, mode); });
}

void block_polygon(const int8_t* points, int erase_count, int draw_count) {
  // Erase 100 and draw 50 points give e = 100 and d = 25, keeping both lists within 125 points
  // together.
  int e = erase_count < 0 ? 0 : erase_count > 125 ? 125 : erase_count;
  int d = draw_count < 0 ? 0 : draw_count > 125 - e ? 125 - e : draw_count;
  if (erase_count > 0) block_polyline(points, static_cast<uint8_t>(e), 0);
  block_polyline(points + 2 * e, static_cast<uint8_t>(d), 1);
  vid_block_polygon(points, static_cast<uint8_t>(e), static_cast<uint8_t>(d));
}

// ---- Fills --------------------------------------------------------------------------------------

namespace {

// Fill state shared by the helpers below: one visited bit per block pixel and one dirty bit per
// cell. There is a stack of up to 128 seed pixels with fill_top as its height, and fill_dropped is
// set when a push met a full stack.
uint8_t fill_visited[BLOCK_W * BLOCK_H / 8];
uint8_t fill_dirty[125];
uint8_t fill_target;
uint8_t fill_seeds[128][2];
uint8_t fill_top;
uint8_t fill_dropped;

bool visited(int x, int y) { return (fill_visited[(y * BLOCK_W + x) / 8] >> ((y * BLOCK_W + x) % 8)) & 1; }

bool may_visit(int x, int y) { return block_inside(x, y) && !visited(x, y) && block_point(x, y) == fill_target; }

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
    // Only the first pixel of each run is pushed, so a run of 30 pixels costs one seed.
    if (may_visit(x, y) && (x == l || !may_visit(x - 1, y))) push_seed(x, y);
  }
}

void fill_spans(uint8_t mode) {
  while (fill_top > 0) {
    fill_top--;
    int x = fill_seeds[fill_top][0], y = fill_seeds[fill_top][1];
    // A seed can be stale, already filled by a span popped after it was pushed.
    if (!may_visit(x, y)) continue;
    int l = x, r = x;
    while (may_visit(l - 1, y)) l--;
    while (may_visit(r + 1, y)) r++;
    // The whole run is filled. Only the rows above and below are seeded, and only within [l, r],
    // which keeps the fill 4-connected.
    for (int i = l; i <= r; i++) fill_pixel(i, y, mode);
    seed_row(l, r, y - 1);
    seed_row(l, r, y + 1);
  }
}

// Pushes the visitable neighbours of visited pixels; false when the stack
// filled before the scan ended.
bool rescan() {
  for (int y = 0; y < BLOCK_H; y++) {
    for (int x = 0; x < BLOCK_W; x++) {
      if (!visited(x, y)) continue;
      for (const auto& s : block_fill_steps) {
        if (!may_visit(x + s[0], y + s[1])) continue;
        // Stops before push_seed would drop a seed, telling the caller that visited pixels remain
        // unscanned.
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
  // Filling an area already in the fill mode would change nothing, so the call returns before any
  // state is reset.
  if (!block_inside(x, y) || block_point(x, y) == mode) return;
  fill_target = block_point(x, y);
  std::memset(fill_visited, 0, sizeof fill_visited);
  std::memset(fill_dirty, 0, sizeof fill_dirty);
  fill_top = 0;
  fill_dropped = 0;
  push_seed(x, y);
  // Scanline passes repeat until none drops a seed. After an overflow, the visited bitmap is
  // scanned for edges still touching the target state, so the 128-seed stack still covers the
  // whole area.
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
  if (!block_inside(x, y)) return;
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
      // Sent cells are unflagged so later scan positions skip them.
      for (int r = y; r < y + h; r++)
        for (int i = x; i < x + w; i++) dirty[(r * 40 + i) / 8] &= static_cast<uint8_t>(~(1 << ((r * 40 + i) % 8)));
      // The pen is switched to the text set and plain mode once, before the first block, and
      // switched back after the last.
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
  // Two count bytes plus up to 125 points of two bytes each fill the 252-byte frame.
  uint8_t p[252] = {erase_count, draw_count};
  if (n) std::memcpy(p + 2, points, static_cast<size_t>(2 * n));
  vid_command(VID_POLYGONS, p, static_cast<size_t>(2 + 2 * n));
}
