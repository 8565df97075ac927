/*
 * Carries out the text operations that serve both widths. Each operation first updates the
 * driver's own copy of the cells, where the screen keeps one (the 40-column shadow). It then sends
 * the board the command frames for that operation, whichever width is shown. The two TextScreen
 * records differ only in data: null cell pointers make the 80-column screen board-only, and the
 * two flags choose cursor clamping and pen restoring. Cell runs are cut at the screen's last cell
 * and sent in frames of at most 58 cells.
 */
#include "firmware/video/text_screen.h"

#include <cstring>

#include "firmware/video/eighty.h"
#include "firmware/video/screen_ops.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/video_link.h"

namespace {

// The 80-column cursor blinks at its own fixed rate: 30 frames.
const int64_t wide_blink_ms = 500;

constexpr uint8_t CELLS_PER_FRAME = 58;  // 60 payload bytes less the cell address

// 25 rows, so 1000 cells at 40 columns and 2000 at 80.
uint16_t cells_of(const TextScreen& s) { return static_cast<uint16_t>(s.width * 25); }

// A run from `cell` on, cut so that it ends at the screen's last cell.
uint16_t cut_to_screen(const TextScreen& s, uint16_t cell, uint16_t n) {
  // Example at 40 columns: cell 990 with n 20 gives 10, and any start at 1000 or beyond gives 0,
  // so the caller sends nothing.
  if (cell >= cells_of(s)) return 0;
  return n > cells_of(s) - cell ? static_cast<uint16_t>(cells_of(s) - cell) : n;
}

// Only called where layers are kept, because both pointers are null at 80 columns.
uint8_t new_layer(const TextScreen& s) { return static_cast<uint8_t>(*s.multi_pen | *s.charset); }

// VID_PUT_CHARS or VID_PUT_COLOURS from `cell` on, CELLS_PER_FRAME cells a frame.
void send_cells(void (*sender)(uint16_t, const uint8_t*, uint8_t), uint16_t cell, const uint8_t* bytes,
                uint16_t n) {
  // Example: 130 cells go as frames of 58, 58 and 14, each frame's address moved on past the cells
  // already sent.
  while (n > 0) {
    uint8_t k = n > CELLS_PER_FRAME ? CELLS_PER_FRAME : static_cast<uint8_t>(n);
    sender(cell, bytes, k);
    cell = static_cast<uint16_t>(cell + k);
    bytes += k;
    n = static_cast<uint16_t>(n - k);
  }
}

}  // namespace

const TextScreen screen_40 = {40,
                              shadow_char,
                              shadow_colour,
                              screen_shadow.layers,
                              &screen_shadow.charset,
                              &screen_shadow.multi_pen,
                              &screen_shadow.cursor_x,
                              &screen_shadow.cursor_y,
                              &screen_shadow.colour,
                              &screen_shadow.reverse,
                              nullptr,
                              &cursor_blink_ms,
                              true,
                              false};
// The null cell, layer, charset and multi-pen pointers make every operation skip the shadow and
// leave the cells to the board.
const TextScreen screen_80 = {80,      nullptr,        nullptr,        nullptr,        nullptr,       nullptr,
                              &eighty.wide_cursor_x, &eighty.wide_cursor_y, &eighty.wide_pen, &eighty.wide_reverse, &eighty.wide_scroll_count, &wide_blink_ms,
                              false,   true};

const TextScreen& text_screen() { return eighty.columns_80 ? screen_80 : screen_40; }

uint8_t screen_pen_written(const TextScreen& s) { return *s.reverse ? reversed_colour(*s.pen) : *s.pen; }

void screen_set_pen(const TextScreen& s, uint8_t c) {
  *s.pen = c;
  vid_set_pen(c);
}

void screen_set_reverse(const TextScreen& s, uint8_t on) {
  *s.reverse = on ? 1 : 0;
  vid_set_reverse(*s.reverse);
}

void screen_set_cursor(const TextScreen& s, uint8_t x, uint8_t y) {
  // The 80-column cursor is only remembered and clamped, so x 100 becomes 79 and y 30 becomes 24;
  // nothing is sent.
  if (!s.board_cursor) {
    *s.cursor_x = x < s.width ? x : static_cast<uint8_t>(s.width - 1);
    *s.cursor_y = y > 24 ? 24 : y;
    return;
  }
  // At 40 columns an out-of-range coordinate keeps its old value instead of being clamped, and the
  // board gets the resulting pair.
  if (x < s.width) *s.cursor_x = x;
  if (y <= 24) *s.cursor_y = y;
  vid_set_cursor(*s.cursor_x, *s.cursor_y);
}

void screen_show_cursor(const TextScreen& s) {
  // The blink period in milliseconds is turned into frames by cursor_blink_frames.
  if (!video_link.cursor_cmd_pending) vid_cursor_on(*s.cursor_x, *s.cursor_y, cursor_blink_frames(*s.blink_ms));
}

void screen_clear(const TextScreen& s) {
  // With a shadow, clear_screen does the work; otherwise the board alone is cleared and the
  // 80-column cursor is homed here.
  if (s.chars) {
    clear_screen(' ');
    return;
  }
  vid_command1(VID_CLEAR, ' ');
  *s.cursor_x = 0;
  *s.cursor_y = 0;
}

void screen_write_text(const TextScreen& s, uint16_t cell, const uint8_t* text, uint16_t n) {
  n = cut_to_screen(s, cell, n);
  if (n == 0) return;
  // The shadow gets the pen as written and the current layer for every cell.
  if (s.chars) {
    std::memcpy(s.chars + cell, text, n);
    std::memset(s.colours + cell, screen_pen_written(s), n);
    std::memset(s.layers + cell, new_layer(s), n);
  }
  send_cells(vid_put_chars, cell, text, n);
}

void screen_write_colours(const TextScreen& s, uint16_t cell, const uint8_t* colours, uint16_t n) {
  n = cut_to_screen(s, cell, n);
  if (n == 0) return;
  if (s.colours) std::memcpy(s.colours + cell, colours, n);
  send_cells(vid_put_colours, cell, colours, n);
}

void screen_write_cells(const TextScreen& s, uint16_t cell, const uint8_t* chars, const uint8_t* colours,
                        const uint8_t* layers, uint8_t n) {
  n = static_cast<uint8_t>(cut_to_screen(s, cell, n));
  // The pen, charset and multicolour bits are saved so they can be put back after the runs.
  const uint8_t old_pen = *s.pen;
  const uint8_t old_set = s.layers ? *s.charset : 0, old_multi = s.layers ? *s.multi_pen : 0;
  if (!s.layers) layers = nullptr;
  uint8_t i = 0;
  while (i < n) {
    // Runs of equal colour (and equal layer, where given) need one pen setting and one text send
    // each. Example: colours 1,1,2 give runs of two cells and one cell.
    uint8_t end = static_cast<uint8_t>(i + 1);
    while (end < n && colours[end] == colours[i] && (!layers || layers[end] == layers[i])) end++;
    // The board writes its pen reversed while its reverse flag is on: a
    // reversed pen comes out as the colour asked for.
    uint8_t pen = *s.reverse ? reversed_colour(colours[i]) : colours[i];
    if (s.pen_every_run || pen != *s.pen) screen_set_pen(s, pen);
    if (s.layers) {
      // Without layer bytes, every run takes the current new layer, so charset and multi-pen stay
      // unchanged.
      uint8_t layer = layers ? layers[i] : new_layer(s);
      if ((layer & 1) != *s.charset) set_charset(layer & 1);
      if ((layer & 0xF2) != *s.multi_pen) set_multipen(layer & 0xF2);
    }
    screen_write_text(s, static_cast<uint16_t>(cell + i), chars + i, static_cast<uint16_t>(end - i));
    i = end;
  }
  if (s.pen_every_run || *s.pen != old_pen) screen_set_pen(s, old_pen);
  if (!s.layers) return;
  if (*s.charset != old_set) set_charset(old_set);
  if (*s.multi_pen != old_multi && (old_multi & 0x0D) == 0) set_multipen(old_multi);
}

void screen_fill_cells(const TextScreen& s, uint8_t x, uint8_t y, uint8_t ch, uint8_t n) {
  // A fill that starts off the screen, or an empty fill, sends nothing; a run past the last cell
  // is cut, not wrapped.
  if (n == 0 || x >= s.width || y > 24) return;
  uint16_t cell = static_cast<uint16_t>(y * s.width + x);
  n = static_cast<uint8_t>(cut_to_screen(s, cell, n));
  if (s.chars) {
    std::memset(s.chars + cell, ch, n);
    std::memset(s.colours + cell, screen_pen_written(s), n);
    std::memset(s.layers + cell, new_layer(s), n);
  }
  vid_fill_cells(x, y, ch, n);
}

void screen_fill_block(const TextScreen& s, uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t first,
                       uint8_t last) {
  // The shadow step runs only where cells are kept; vid_fill_block is sent at both widths.
  if (s.chars) fill_rect_sequence(x, y, w, h, first, last);
  vid_fill_block(x, y, w, h, first, last);
}

void screen_move_block(const TextScreen& s, uint8_t sx, uint8_t sy, uint8_t dx, uint8_t dy, uint8_t w, uint8_t h) {
  if (s.chars) {
    // The 40-column path returns after move_block; only the 80-column path sends vid_move_block
    // here, without a fill character.
    move_block(sx, sy, dx, dy, w, h, 0, ' ');
    return;
  }
  vid_move_block(sx, sy, dx, dy, w, h, 0, 0);
}
