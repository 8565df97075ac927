/*
 * Block operations on the 40 x 25 text screen, where cell (x, y) is y * 40 + x in the shared
 * screen_shadow planes of characters, colours and layer bytes. Most functions change those planes
 * first and then send the board one command with the same arguments, so the two memories stay in
 * step. Some delegate both sides to the cell writers (write_row, put_char, fill_cells,
 * screen_fill_block), and fill_rect_sequence changes only the shadow. save_rect and restore_rect
 * carry a rectangle through a caller's buffer of three planes, with each row's link bit folded
 * into its last layer byte.
 */
#include "firmware/video/screen_ops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "firmware/video/screen_shadow.h"
#include "firmware/video/text_screen.h"
#include "firmware/video/video_link.h"

namespace {

ScreenShadow& s = screen_shadow;

uint8_t pen_written() { return s.reverse ? reversed_colour(s.colour) : s.colour; }

// Changes only the shadow cell; the caller sends the board command that does the same, so the two
// agree afterwards.
void clear_cell(int cell, uint8_t ch, uint8_t layer) {
  s.chars[cell] = ch;
  s.colours[cell] = pen_written();
  s.layers[cell] = layer;
}

// memmove, not memcpy, because a move of a few columns within one row has source and destination
// overlapping.
void copy_row_part(int from_cell, int to_cell, int n) {
  std::memmove(s.chars + to_cell, s.chars + from_cell, n);
  std::memmove(s.colours + to_cell, s.colours + from_cell, n);
  std::memmove(s.layers + to_cell, s.layers + from_cell, n);
}

// Written so that no sum can overflow, whatever integers a caller passes.
bool rect_ok(int x, int y, int w, int h) { return x >= 0 && y >= 0 && w > 0 && h > 0 && w <= 40 - x && h <= 25 - y; }

}  // namespace

namespace {

// Mirrors the board's block move in the shadow, cutting the block wherever the source or
// destination runs past the right or bottom edge.
void move_block_shadow(uint8_t sx, uint8_t sy, uint8_t dx, uint8_t dy, uint8_t w, uint8_t h, uint8_t fill,
                       uint8_t fill_char) {
  // Only the corners are checked here; a w or h reaching past the edge is cut below rather than
  // refused.
  if (sx > 39 || sy > 24 || dx > 39 || dy > 24 || w == 0 || h == 0) return;
  const uint8_t fill_layer = static_cast<uint8_t>(s.charset | s.multi_pen);
  // ws is the source width cut at column 39 and wc cuts it again so the destination fits too: sx
  // 30, w 20, dx 35 gives ws 10 and wc 5.
  const int ws = w < 40 - sx ? w : 40 - sx;
  const int wc = ws < 40 - dx ? ws : 40 - dx;
  // Moving up copies top rows first, otherwise bottom rows first, so no source row is overwritten
  // before it is read.
  if (dy < sy) {
    // k only grows, so once a row is past row 24 every later one is too and the loop may stop.
    for (int k = 0; k < h && sy + k <= 24 && dy + k <= 24; k++)
      copy_row_part((sy + k) * 40 + sx, (dy + k) * 40 + dx, wc);
  } else {
    for (int k = h - 1; k >= 0; k--) {
      // Here k falls, so rows past the bottom come first and are skipped with continue, not break.
      if (sy + k > 24 || dy + k > 24) continue;
      copy_row_part((sy + k) * 40 + sx, (dy + k) * 40 + dx, wc);
    }
  }
  // With fill set, source cells the destination does not cover take fill_char in the pen colour
  // and the current charset and multi pen layer.
  if (!fill) return;
  const int de = dx + w < 40 ? dx + w : 40;
  const int se = sx + ws;
  // Rows outside the destination, or whose columns miss it, are cleared whole; otherwise only the
  // parts left of dx and right of de. For sx 5, dx 8, w 10 on one row, se is 15 and de 18, so
  // columns 5 to 7 are filled.
  for (int r = sy; r < sy + h && r <= 24; r++) {
    bool in_destination = r >= dy && r < dy + h;
    int lo = sx > dx ? sx : dx, hi = se < de ? se : de;
    if (!in_destination || lo >= hi) {
      for (int c = sx; c < se; c++) clear_cell(r * 40 + c, fill_char, fill_layer);
      continue;
    }
    if (sx < dx)
      for (int c = sx; c < dx; c++) clear_cell(r * 40 + c, fill_char, fill_layer);
    if (de < se)
      for (int c = de; c < se; c++) clear_cell(r * 40 + c, fill_char, fill_layer);
  }
}

}  // namespace

// The shadow is moved with the same arguments the board receives, so both apply the same cuts and
// fill.
void move_block(uint8_t sx, uint8_t sy, uint8_t dx, uint8_t dy, uint8_t w, uint8_t h, uint8_t fill,
                uint8_t fill_char) {
  move_block_shadow(sx, sy, dx, dy, w, h, fill, fill_char);
  vid_move_block(sx, sy, dx, dy, w, h, fill, fill_char);
}

// Rotates each row's characters and layer bytes right by n, wrapping at column 39; a negative n
// rotates left.
void scroll_rows(uint8_t first, uint8_t count, int8_t n) {
  if (first >= 25 || count == 0 || n == 0) return;
  // Makes the shift non-negative: n -3 gives -3, then 37, so a left rotation by 3 is done as a
  // right rotation by 37.
  const int r = ((n % 40) + 40) % 40;
  for (int row = first; row < first + count && row <= 24; row++) {
    uint8_t chars[40], layers[40];
    for (int x = 0; x < 40; x++) {
      chars[(x + r) % 40] = s.chars[row * 40 + x];
      layers[(x + r) % 40] = s.layers[row * 40 + x];
    }
    std::memcpy(s.chars + row * 40, chars, 40);
    std::memcpy(s.layers + row * 40, layers, 40);
  }
  vid_scroll_rows(first, count, n);
}

// Shifts whole cells by n in the shadow; pixels goes only to the board, as the shadow holds no
// sub-cell position.
void scroll_rows_fine(uint8_t first, uint8_t count, int8_t pixels, int8_t n) {
  if (first > 24 || count == 0 || pixels < -7 || pixels > 7 || n < -39 || n > 39) return;
  if (n != 0) {
    for (int row = first; row < first + count && row <= 24; row++) {
      int base = row * 40;
      // For n 3, cells 0 to 36 move to 3 to 39 and cells 0 to 2 become spaces with layer 0.
      if (n > 0) {
        copy_row_part(base, base + n, 40 - n);
        for (int x = 0; x < n; x++) clear_cell(base + x, ' ', 0);
      } else {
        int m = -n;
        copy_row_part(base + m, base, 40 - m);
        for (int x = 40 - m; x < 40; x++) clear_cell(base + x, ' ', 0);
      }
    }
  }
  vid_scroll_rows_fine(first, count, pixels, n);
}

// The buffer must hold 3 * w * h bytes. For w 3 and h 2 the area is 6: characters at 0 to 5,
// colours 6 to 11, layers 12 to 17.
bool save_rect(int x, int y, int w, int h, uint8_t* buffer) {
  if (!rect_ok(x, y, w, h)) return false;
  const int area = w * h;
  for (int row = 0; row < h; row++) {
    int cell = (y + row) * 40 + x;
    std::memcpy(buffer + row * w, s.chars + cell, w);
    std::memcpy(buffer + area + row * w, s.colours + cell, w);
    std::memcpy(buffer + 2 * area + row * w, s.layers + cell, w);
    // Only rectangles reaching column 39 carry the row link, stored as bit 2 of that row's last
    // layer byte.
    if (x + w == 40 && s.row_links[y + row]) buffer[2 * area + row * w + w - 1] |= 0x04;
  }
  return true;
}

// Bit 2 is stripped into a local copy before write_row; 40 bytes suffice because rect_ok caps w at
// 40 - x.
bool restore_rect(int x, int y, int w, int h, const uint8_t* buffer) {
  if (!rect_ok(x, y, w, h)) return false;
  const int area = w * h;
  uint8_t layers[40];
  for (int row = 0; row < h; row++) {
    const uint8_t* row_layers = buffer + 2 * area + row * w;
    for (int i = 0; i < w; i++) layers[i] = static_cast<uint8_t>(row_layers[i] & ~0x04);
    write_row(static_cast<uint8_t>(x), static_cast<uint8_t>(y + row), static_cast<uint8_t>(w),
              buffer + row * w, buffer + area + row * w, layers);
    // Rows 0 to 23 only, as set_row_link ignores row 24.
    if (x + w == 40 && y + row <= 23)
      set_row_link(static_cast<uint8_t>(y + row), (row_layers[w - 1] & 0x04) ? 1 : 0);
  }
  return true;
}

// Writes characters and layers in the shadow only, stepping first to last and back. ch steps even
// on columns past 39, so clipped cells still use up values. With first 250 and last 2 it runs 250
// to 255, then 0, 1, 2, wrapping through the byte.
void fill_rect_sequence(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t first, uint8_t last) {
  if (x >= 40 || y > 24 || w == 0 || h == 0) return;
  const uint8_t layer = static_cast<uint8_t>(s.multi_pen | s.charset);
  uint8_t ch = first;
  for (int row = y; row < y + h && row <= 24; row++) {
    for (int col = x; col < x + w; col++) {
      if (col < 40) {
        s.chars[row * 40 + col] = ch;
        s.layers[row * 40 + col] = layer;
      }
      ch = ch == last ? first : static_cast<uint8_t>(ch + 1);
    }
  }
}

void fill_block(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t first, uint8_t last) {
  screen_fill_block(screen_40, x, y, w, h, first, last);
}

void draw_logo(uint8_t x, uint8_t y) { fill_block(x, y, 4, 5, 235, 255); }

void set_charset_rect(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t set) {
  if (x >= 40 || y > 24 || w == 0 || h == 0) return;
  for (int row = y; row < y + h && row <= 24; row++)
    for (int col = x; col < x + w && col < 40; col++)
      s.layers[row * 40 + col] = static_cast<uint8_t>((s.layers[row * 40 + col] & ~1u) | (set & 1u));
  vid_set_bits_rect(x, y, w, h, set);
}

// A last below first gives one row and a last past 24 is cut: first 20, last 30 sets rows 20 to
// 24. False only when first is off the screen.
bool set_charset_rows(uint8_t set, uint8_t first, uint8_t last) {
  if (first > 24) return false;
  if (last < first) last = first;
  if (last > 24) last = 24;
  set_charset_rect(0, first, 40, static_cast<uint8_t>(last - first + 1), set);
  return true;
}

void fill_multi_rect(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t bits) {
  // Bits 0, 2 and 3 are refused, leaving only the 0xF2 multi pen bits; bit 0 of each cell, the
  // charset bit, is kept.
  if (bits & 0x0D) return;
  if (x >= 40 || y > 24 || w == 0 || h == 0) return;
  for (int row = y; row < y + h && row <= 24; row++)
    for (int col = x; col < x + w && col < 40; col++)
      s.layers[row * 40 + col] = static_cast<uint8_t>(bits | (s.layers[row * 40 + col] & 1u));
  vid_multi_rect(x, y, w, h, bits);
}

// A cell counts as blank when it holds 0 or a space; an empty rectangle, or one wholly off the
// screen, is blank.
bool is_blank_rect(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return true;
  // The rectangle cut to the screen, in 64 bits so that no end can overflow.
  const int64_t left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
  const int64_t right = std::min<int64_t>(int64_t{x} + w, 40), bottom = std::min<int64_t>(int64_t{y} + h, 25);
  for (int64_t row = top; row < bottom; row++)
    for (int64_t col = left; col < right; col++) {
      uint8_t ch = s.chars[row * 40 + col];
      if (ch != 0 && ch != ' ') return false;
    }
  return true;
}

// Traces the whole line even off the screen, plotting only cells on it. Ends are kept within 32767
// either way so differences and 2 * err stay inside int. From (0, 0) to (3, 1): dx 3, dy 1, err 2,
// giving cells (0, 0), (1, 0), (2, 1), (3, 1). Returns false only for ends out of that range,
// drawing nothing.
bool draw_line(int x0, int y0, int x1, int y1, uint8_t ch) {
  auto in_range = [](int v) { return v >= -32767 && v <= 32767; };
  if (!in_range(x0) || !in_range(y0) || !in_range(x1) || !in_range(y1)) return false;
  int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  int err = dx - dy;
  int x = x0, y = y0;
  for (;;) {
    if (x >= 0 && x <= 39 && y >= 0 && y <= 24) put_char(static_cast<uint8_t>(x), static_cast<uint8_t>(y), ch);
    if (x == x1 && y == y1) break;
    int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
  return true;
}

// The ends may come in either order; after cutting to columns 0 to 39 the run goes out as one
// fill_cells call.
void draw_hline(int x0, int x1, int y, uint8_t ch) {
  if (y < 0 || y > 24) return;
  int lo = x0 < x1 ? x0 : x1, hi = x0 < x1 ? x1 : x0;
  if (lo < 0) lo = 0;
  if (hi > 39) hi = 39;
  if (lo > hi) return;
  fill_cells(static_cast<uint8_t>(lo), static_cast<uint8_t>(y), ch, static_cast<uint8_t>(hi - lo + 1));
}

void draw_vline(int x, int y0, int y1, uint8_t ch) {
  if (x < 0 || x >= 40) return;
  int lo = y0 < y1 ? y0 : y1, hi = y0 < y1 ? y1 : y0;
  if (lo < 0) lo = 0;
  if (hi > 24) hi = 24;
  for (int y = lo; y <= hi; y++) put_char(static_cast<uint8_t>(x), static_cast<uint8_t>(y), ch);
}

// A frame of line glyphs with its corners at two cells; erase writes spaces.
void draw_line_box(int x1, int y1, int x2, int y2, bool draw) {
  // Clamping each corner puts a box running off the screen with its edges on the screen border.
  auto clip = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  int left = clip(x1 < x2 ? x1 : x2, 39), right = clip(x1 < x2 ? x2 : x1, 39);
  int top = clip(y1 < y2 ? y1 : y2, 24), bottom = clip(y1 < y2 ? y2 : y1, 24);
  auto put = [draw](int x, int y, uint8_t ch) {
    put_char(static_cast<uint8_t>(x), static_cast<uint8_t>(y), draw ? ch : ' ');
  };
  // Edges leave out the corner cells; corners are written last, so when corners coincide the later
  // ones win.
  for (int x = left + 1; x < right; x++) {
    put(x, top, 26);
    put(x, bottom, 26);
  }
  for (int y = top + 1; y < bottom; y++) {
    put(left, y, 21);
    put(right, y, 21);
  }
  put(left, bottom, 19);
  put(right, bottom, 25);
  put(left, top, 22);
  put(right, top, 28);
}
