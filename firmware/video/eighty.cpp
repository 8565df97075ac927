/*
 * Tracks the board's 80-column text mode in the eighty state: whether it is on, the wide pen,
 * reverse, cursor, scroll count and bytes held by kept blocks. Writing, filling and moving go
 * through the shared screen routines on screen_80, while newline_80 and print_80 move the wide
 * cursor here. Kept blocks are counted against SAVED_BLOCK_BUDGET on save and refunded on restore.
 * After a board restart, restore_80_columns re-enters the mode and flags wide_reentered for the
 * screen's owner to read once.
 */
#include "firmware/video/eighty.h"

#include "firmware/video/screen_shadow.h"
#include "firmware/video/text_screen.h"
#include "firmware/video/video_link.h"
#include "firmware/video/video_senders.h"

EightyState eighty;

namespace {

uint16_t cell_of(uint8_t x, uint8_t y) { return static_cast<uint16_t>(y * 80 + x); }

void send_columns(uint8_t mode) { vid_send(VID_COLUMNS, &mode, 1); }

}  // namespace

// ---- Mode -------------------------------------------------------------------------

void set_columns(uint8_t mode) {
  // Any mode other than COLUMNS_80 means 40 columns. Asking for the current mode sends nothing.
  uint8_t want = mode == COLUMNS_80 ? 1 : 0;
  if (want == eighty.columns_80) return;
  vid_cursor_off();
  if (want) {
    send_columns(COLUMNS_80);
    eighty.columns_80 = 1;
    // The wide screen starts in the current 40-column colour with reverse off.
    eighty.wide_pen = current_colour();
    eighty.wide_reverse = 0;
    reset_text_80();
  } else {
    send_columns(COLUMNS_40);
    eighty.columns_80 = 0;
    eighty.saved_block_bytes = 0;
  }
}

uint8_t in_80_columns() { return eighty.columns_80; }

void reset_text_80() {
  vid_send(VID_SET_PEN, &eighty.wide_pen, 1);
  vid_send(VID_SET_REVERSE, &eighty.wide_reverse, 1);
  clear_80();
  eighty.saved_block_bytes = 0;
}

void clear_80() { screen_clear(screen_80); }

void restore_80_columns() {
  // The restarted board is back in 40 columns with an empty block stack; the
  // owner of the 80-column screen redraws it when it sees wide_reentered.
  if (!eighty.columns_80) return;
  send_columns(COLUMNS_80);
  reset_text_80();
  eighty.wide_reentered = 1;
}

void forget_80_columns() {
  eighty.columns_80 = 0;
  eighty.saved_block_bytes = 0;
}

// Reading clears the flag, so each re-entry is reported once.
uint8_t take_wide_reentered() {
  uint8_t was = eighty.wide_reentered;
  eighty.wide_reentered = 0;
  return was;
}

// ---- Pen, reverse and cursor ------------------------------------------------------

void set_pen_80(uint8_t c) { screen_set_pen(screen_80, c); }

uint8_t pen_80() { return eighty.wide_pen; }

void set_reverse_80(uint8_t on) { screen_set_reverse(screen_80, on); }

uint8_t reverse_80() { return eighty.wide_reverse; }

void set_cursor_80(uint8_t x, uint8_t y) { screen_set_cursor(screen_80, x, y); }

void set_cursor_80_held(uint8_t x, uint8_t y) {
  set_cursor_80(x, y);
  dialog_cursor_shown = 1;
}

uint8_t cursor_x_80() { return eighty.wide_cursor_x; }
uint8_t cursor_y_80() { return eighty.wide_cursor_y; }
uint8_t scroll_count_80() { return eighty.wide_scroll_count; }

void show_cursor_80() { screen_show_cursor(screen_80); }

void newline_80() {
  eighty.wide_cursor_x = 0;
  // Below row 24 the cursor moves down. On the last row the screen scrolls instead, the cursor
  // stays on row 24 and the scroll is counted.
  if (eighty.wide_cursor_y < 24) {
    eighty.wide_cursor_y++;
    return;
  }
  vid_send(VID_SCROLL_UP, nullptr, 0);
  eighty.wide_scroll_count++;
}

// ---- Writing ----------------------------------------------------------------------

void write_text_80(uint8_t x, uint8_t y, const uint8_t* text, uint16_t n) {
  screen_write_text(screen_80, cell_of(x, y), text, n);
}

void write_attrs_80(uint8_t x, uint8_t y, const uint8_t* attributes, uint16_t n) {
  screen_write_colours(screen_80, cell_of(x, y), attributes, n);
}

void write_cells_80(uint8_t x, uint8_t y, const uint8_t* text, const uint8_t* attributes, uint8_t n) {
  screen_write_cells(screen_80, cell_of(x, y), text, attributes, nullptr, n);
}

void print_80(const char* text, size_t n) {
  size_t i = 0;
  while (i < n) {
    char c = text[i];
    if (c == '\r') {
      eighty.wide_cursor_x = 0;
      i++;
      continue;
    }
    if (c == '\n') {
      newline_80();
      i++;
      continue;
    }
    if (c == '\b') {
      if (eighty.wide_cursor_x > 0) eighty.wide_cursor_x--;
      i++;
      continue;
    }
    size_t room = 80u - eighty.wide_cursor_x;
    size_t run = 1;
    // A run stops at a control character, the end of the text or the end of the row. With the
    // cursor at 75 and 10 plain characters, 5 are written, the row wraps, and the other 5 start
    // the next row.
    while (i + run < n && run < room && text[i + run] != '\r' && text[i + run] != '\n' && text[i + run] != '\b')
      run++;
    write_text_80(eighty.wide_cursor_x, eighty.wide_cursor_y, reinterpret_cast<const uint8_t*>(text + i),
                  static_cast<uint16_t>(run));
    eighty.wide_cursor_x = static_cast<uint8_t>(eighty.wide_cursor_x + run);
    if (eighty.wide_cursor_x >= 80) newline_80();
    i += run;
  }
}

void fill_rows_80(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t ch) {
  if (x >= 80 || w == 0 || h == 0) return;
  if (w > 80 - x) w = static_cast<uint8_t>(80 - x);
  // row is 16 bits so y + h cannot wrap, and rows past 24 are dropped.
  for (uint16_t row = y; row < y + h && row < 25; row++) screen_fill_cells(screen_80, x, static_cast<uint8_t>(row), ch, w);
}

void move_block_80(uint8_t sx, uint8_t sy, uint8_t dx, uint8_t dy, uint8_t w, uint8_t h) {
  screen_move_block(screen_80, sx, sy, dx, dy, w, h);
}

// ---- Kept blocks ------------------------------------------------------------------

uint16_t saved_block_cost(uint8_t w, uint8_t h) {
  uint32_t cells = static_cast<uint32_t>(w) * h;
  // Cost is 2 bytes a cell, plus one bit a cell rounded up to bytes, plus 4. A 10 x 5 block costs
  // 100 + 7 + 4 = 111 bytes.
  uint32_t cost = 2 * cells + (cells + 7) / 8 + 4;
  return cost > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(cost);
}

bool vid_save_block(uint8_t x, uint8_t y, uint8_t w, uint8_t h) {
  // The board refuses these too; counting them would pair the next restore
  // with an older block.
  if (!eighty.columns_80 || w == 0 || h == 0 || x > 79 || y > 24) return false;
  uint32_t cost = saved_block_cost(w, h);
  // A save that would pass the budget is refused before anything is sent.
  if (eighty.saved_block_bytes + cost > SAVED_BLOCK_BUDGET) return false;
  const uint8_t payload[4] = {x, y, w, h};
  vid_send(VID_SAVE_BLOCK, payload, 4);
  eighty.saved_block_bytes = static_cast<uint16_t>(eighty.saved_block_bytes + cost);
  return true;
}

void vid_restore_block(uint8_t w, uint8_t h) {
  uint16_t cost = saved_block_cost(w, h);
  // The count drops by the cost of the size given, floored at 0, so the caller's w and h decide
  // how much is freed.
  eighty.saved_block_bytes = cost > eighty.saved_block_bytes ? 0 : static_cast<uint16_t>(eighty.saved_block_bytes - cost);
  vid_send(VID_RESTORE_BLOCK, nullptr, 0);
}
