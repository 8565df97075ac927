#include "firmware/video/eighty.h"

#include "firmware/video/screen_shadow.h"
#include "firmware/video/video_link.h"
#include "firmware/video/video_senders.h"

uint8_t columns_80 = 0;
uint8_t wide_pen = 0;
uint8_t wide_reverse = 0;
uint8_t wide_cursor_x = 0, wide_cursor_y = 0;
uint8_t wide_scroll_count = 0;
uint16_t saved_block_bytes = 0;
uint8_t wide_reentered = 0;

namespace {

constexpr uint16_t CELLS_80 = 2000;
constexpr uint8_t CELLS_PER_FRAME = 58;  // 60 payload bytes less the cell address
constexpr uint8_t CURSOR_BLINK_FRAMES = 30;

// VID_PUT_CHARS or VID_PUT_COLOURS from `cell` on, 58 cells a frame, cut at the
// last cell of the screen.
void put_cells(uint8_t type, uint16_t cell, const uint8_t* bytes, uint16_t n) {
  if (cell >= CELLS_80) return;
  if (n > CELLS_80 - cell) n = static_cast<uint16_t>(CELLS_80 - cell);
  uint8_t payload[2 + CELLS_PER_FRAME];
  while (n > 0) {
    uint8_t k = n > CELLS_PER_FRAME ? CELLS_PER_FRAME : static_cast<uint8_t>(n);
    payload[0] = static_cast<uint8_t>(cell >> 8);
    payload[1] = static_cast<uint8_t>(cell);
    for (uint8_t i = 0; i < k; i++) payload[2 + i] = bytes[i];
    vid_send(type, payload, static_cast<uint8_t>(k + 2));
    cell = static_cast<uint16_t>(cell + k);
    bytes += k;
    n = static_cast<uint16_t>(n - k);
  }
}

uint16_t cell_of(uint8_t x, uint8_t y) { return static_cast<uint16_t>(y * 80 + x); }

void send_columns(uint8_t mode) { vid_send(VID_COLUMNS, &mode, 1); }

}  // namespace

// ---- Mode -------------------------------------------------------------------------

void set_columns(uint8_t mode) {
  uint8_t want = mode == COLUMNS_80 ? 1 : 0;
  if (want == columns_80) return;
  vid_cursor_off();
  if (want) {
    send_columns(COLUMNS_80);
    columns_80 = 1;
    wide_pen = current_colour();
    wide_reverse = 0;
    reset_text_80();
  } else {
    send_columns(COLUMNS_40);
    columns_80 = 0;
    saved_block_bytes = 0;
  }
}

uint8_t in_80_columns() { return columns_80; }

void reset_text_80() {
  vid_send(VID_SET_PEN, &wide_pen, 1);
  vid_send(VID_SET_REVERSE, &wide_reverse, 1);
  clear_80();
  saved_block_bytes = 0;
}

void clear_80() {
  const uint8_t space = ' ';
  vid_send(VID_CLEAR, &space, 1);
  wide_cursor_x = 0;
  wide_cursor_y = 0;
}

void restore_80_columns() {
  // The restarted board is back in 40 columns with an empty block stack; the
  // owner of the 80-column screen redraws it when it sees wide_reentered.
  if (!columns_80) return;
  send_columns(COLUMNS_80);
  reset_text_80();
  wide_reentered = 1;
}

void forget_80_columns() {
  columns_80 = 0;
  saved_block_bytes = 0;
}

uint8_t take_wide_reentered() {
  uint8_t was = wide_reentered;
  wide_reentered = 0;
  return was;
}

// ---- Pen, reverse and cursor ------------------------------------------------------

void set_pen_80(uint8_t c) {
  wide_pen = c;
  vid_send(VID_SET_PEN, &c, 1);
}

uint8_t pen_80() { return wide_pen; }

void set_reverse_80(uint8_t on) {
  wide_reverse = on;
  vid_send(VID_SET_REVERSE, &on, 1);
}

uint8_t reverse_80() { return wide_reverse; }

void set_cursor_80(uint8_t x, uint8_t y) {
  wide_cursor_x = x > 79 ? 79 : x;
  wide_cursor_y = y > 24 ? 24 : y;
}

void set_cursor_80_held(uint8_t x, uint8_t y) {
  set_cursor_80(x, y);
  dialog_cursor_shown = 1;
}

uint8_t cursor_x_80() { return wide_cursor_x; }
uint8_t cursor_y_80() { return wide_cursor_y; }
uint8_t scroll_count_80() { return wide_scroll_count; }

void show_cursor_80() {
  if (cursor_cmd_pending) return;
  const uint8_t payload[3] = {wide_cursor_x, wide_cursor_y, CURSOR_BLINK_FRAMES};
  vid_send(VID_CURSOR_ON, payload, 3);
}

void newline_80() {
  wide_cursor_x = 0;
  if (wide_cursor_y < 24) {
    wide_cursor_y++;
    return;
  }
  vid_send(VID_SCROLL_UP, nullptr, 0);
  wide_scroll_count++;
}

// ---- Writing ----------------------------------------------------------------------

void write_text_80(uint8_t x, uint8_t y, const uint8_t* text, uint16_t n) {
  put_cells(VID_PUT_CHARS, cell_of(x, y), text, n);
}

void write_attrs_80(uint8_t x, uint8_t y, const uint8_t* attributes, uint16_t n) {
  put_cells(VID_PUT_COLOURS, cell_of(x, y), attributes, n);
}

void write_cells_80(uint8_t x, uint8_t y, const uint8_t* text, const uint8_t* attributes, uint8_t n) {
  // The board writes its pen, reversed while its reverse flag is on; a
  // reversed pen comes out as the attribute asked for.
  uint16_t cell = cell_of(x, y);
  uint8_t i = 0;
  while (i < n) {
    uint8_t run = 1;
    while (i + run < n && attributes[i + run] == attributes[i]) run++;
    uint8_t pen = wide_reverse ? reversed_colour(attributes[i]) : attributes[i];
    vid_send(VID_SET_PEN, &pen, 1);
    put_cells(VID_PUT_CHARS, static_cast<uint16_t>(cell + i), text + i, run);
    i = static_cast<uint8_t>(i + run);
  }
  vid_send(VID_SET_PEN, &wide_pen, 1);
}

void print_80(const char* text, size_t n) {
  size_t i = 0;
  while (i < n) {
    char c = text[i];
    if (c == '\r') {
      wide_cursor_x = 0;
      i++;
      continue;
    }
    if (c == '\n') {
      newline_80();
      i++;
      continue;
    }
    if (c == '\b') {
      if (wide_cursor_x > 0) wide_cursor_x--;
      i++;
      continue;
    }
    size_t room = 80u - wide_cursor_x;
    size_t run = 1;
    while (i + run < n && run < room && text[i + run] != '\r' && text[i + run] != '\n' && text[i + run] != '\b')
      run++;
    write_text_80(wide_cursor_x, wide_cursor_y, reinterpret_cast<const uint8_t*>(text + i),
                  static_cast<uint16_t>(run));
    wide_cursor_x = static_cast<uint8_t>(wide_cursor_x + run);
    if (wide_cursor_x >= 80) newline_80();
    i += run;
  }
}

void fill_rows_80(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t ch) {
  if (x >= 80 || w == 0 || h == 0) return;
  if (w > 80 - x) w = static_cast<uint8_t>(80 - x);
  for (uint16_t row = y; row < y + h && row < 25; row++) {
    const uint8_t payload[4] = {x, static_cast<uint8_t>(row), ch, w};
    vid_send(VID_FILL_CELLS, payload, 4);
  }
}

void move_block_80(uint8_t sx, uint8_t sy, uint8_t dx, uint8_t dy, uint8_t w, uint8_t h) {
  const uint8_t payload[6] = {sx, sy, dx, dy, w, h};
  vid_send(VID_MOVE_BLOCK, payload, 6);
}

// ---- Kept blocks ------------------------------------------------------------------

uint16_t saved_block_cost(uint8_t w, uint8_t h) {
  uint32_t cells = static_cast<uint32_t>(w) * h;
  uint32_t cost = 2 * cells + (cells + 7) / 8 + 4;
  return cost > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(cost);
}

bool vid_save_block(uint8_t x, uint8_t y, uint8_t w, uint8_t h) {
  // The board refuses these too; counting them would pair the next restore
  // with an older block.
  if (!columns_80 || w == 0 || h == 0 || x > 79 || y > 24) return false;
  uint32_t cost = saved_block_cost(w, h);
  if (saved_block_bytes + cost > SAVED_BLOCK_BUDGET) return false;
  const uint8_t payload[4] = {x, y, w, h};
  vid_send(VID_SAVE_BLOCK, payload, 4);
  saved_block_bytes = static_cast<uint16_t>(saved_block_bytes + cost);
  return true;
}

void vid_restore_block(uint8_t w, uint8_t h) {
  uint16_t cost = saved_block_cost(w, h);
  saved_block_bytes = cost > saved_block_bytes ? 0 : static_cast<uint16_t>(saved_block_bytes - cost);
  vid_send(VID_RESTORE_BLOCK, nullptr, 0);
}
