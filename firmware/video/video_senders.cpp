/*
 * Builds the payload of each video command from its arguments and hands it to vid_command for
 * framing and sending. Cell runs carry a big-endian cell address. Long runs of set bits or
 * multicolour layer bytes are split over several frames. Table commands such as palettes, row
 * banks and row colours are refused when their count is out of range, and then no frame goes out.
 */
#include "firmware/video/video_senders.h"

#include <cstring>

#include "firmware/video/video_link.h"

namespace {

void send_cells(uint8_t type, uint16_t cell, const uint8_t* bytes, uint8_t n) {
  uint8_t payload[60];
  // 58 bytes plus the two-byte address make 60 payload bytes.
  if (n > 58) n = 58;
  // The cell address goes high byte first.
  payload[0] = static_cast<uint8_t>(cell >> 8);
  payload[1] = static_cast<uint8_t>(cell);
  std::memcpy(payload + 2, bytes, n);
  vid_command(type, payload, n + 2u);
}

template <typename... Bytes>
void send_bytes(uint8_t type, Bytes... bytes) {
  // Each argument is narrowed to one byte, so an int8_t such as -1 goes out as 0xFF.
  const uint8_t payload[] = {static_cast<uint8_t>(bytes)...};
  vid_command(type, payload, sizeof payload);
}

}  // namespace

void vid_put_chars(uint16_t cell, const uint8_t* chars, uint8_t n) { send_cells(VID_PUT_CHARS, cell, chars, n); }
void vid_put_colours(uint16_t cell, const uint8_t* colours, uint8_t n) {
  send_cells(VID_PUT_COLOURS, cell, colours, n);
}
void vid_print_char(uint8_t ch) { vid_command1(VID_PRINT_CHAR, ch); }
void vid_set_cursor(uint8_t x, uint8_t y) { send_bytes(VID_SET_CURSOR, x, y); }
void vid_reverse_screen(uint8_t on) { vid_command1(VID_REVERSE_SCREEN, on); }
void vid_set_reverse(uint8_t on) { vid_command1(VID_SET_REVERSE, on); }
void vid_cursor_on(uint8_t x, uint8_t y, uint8_t period) { send_bytes(VID_CURSOR_ON, x, y, period); }
void vid_cursor_off() {
  // Sent only while the cursor flag says the board shows a cursor.
  if (video_link.cursor_cmd_pending) vid_command0(VID_CURSOR_OFF);
}
void vid_hold(uint8_t on, uint8_t frames) { send_bytes(VID_HOLD, on, frames); }
void vid_set_pen(uint8_t c) { vid_command1(VID_SET_PEN, c); }
void vid_set_charset(uint8_t set) { vid_command1(VID_SET_CHARSET, set); }

void vid_put_set_bits(uint16_t cell, const uint8_t* layers, uint16_t n) {
  while (n > 0) {
    // Up to 200 cells a frame, one bit per cell: 200 cells need 25 bitmap bytes, and 13 cells need
    // 2.
    uint8_t k = n > 200 ? 200 : static_cast<uint8_t>(n);
    // The unlisted bytes start at zero, so only the set bits need ORing in.
    uint8_t payload[3 + 25] = {static_cast<uint8_t>(cell >> 8), static_cast<uint8_t>(cell), k};
    for (uint8_t i = 0; i < k; i++)
      if (layers[i] & 1) payload[3 + i / 8] = static_cast<uint8_t>(payload[3 + i / 8] | (1u << (i % 8)));
    vid_command(VID_PUT_SET_BITS, payload, 3u + (k + 7u) / 8u);
    cell = static_cast<uint16_t>(cell + k);
    layers += k;
    n = static_cast<uint16_t>(n - k);
  }
}

void vid_set_bits_rect(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t set) {
  send_bytes(VID_SET_BITS_RECT, x, y, w, h, set);
}

void vid_palette(uint8_t bank, uint8_t first, const uint16_t* colours, uint8_t n) {
  // 1 to 16 entries; 16 entries make a 35-byte payload.
  if (n < 1 || n > 16) return;
  uint8_t payload[3 + 32] = {bank, first, n};
  for (uint8_t i = 0; i < n; i++) {
    // Each 16-bit colour goes low byte first.
    payload[3 + 2 * i] = static_cast<uint8_t>(colours[i]);
    payload[4 + 2 * i] = static_cast<uint8_t>(colours[i] >> 8);
  }
  vid_command(VID_PALETTE, payload, 3u + 2u * n);
}

void vid_row_banks(uint8_t first, const uint8_t* banks, uint8_t n) {
  // One byte per row, from 1 to 25 rows, so the table fits one 40-column screen.
  if (n < 1 || n > 25) return;
  uint8_t payload[2 + 25] = {first, n};
  std::memcpy(payload + 2, banks, n);
  vid_command(VID_ROW_BANKS, payload, 2u + n);
}

void vid_border_colour(uint8_t c) { vid_command1(VID_BORDER_COLOUR, c); }
void vid_multi_pen(uint8_t bits) { vid_command1(VID_MULTI_PEN, bits); }
void vid_multi_rect(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t bits) {
  send_bytes(VID_MULTI_RECT, x, y, w, h, bits);
}

void vid_put_multi(uint16_t cell, const uint8_t* layers, uint16_t n) {
  // Runs are clipped to the 1000 cells of the 40-column screen; a start at 1000 or beyond sends
  // nothing.
  if (cell >= 1000 || n == 0) return;
  if (n > 1000 - cell) n = static_cast<uint16_t>(1000 - cell);
  while (n > 0) {
    // 40 layer bytes a frame.
    uint8_t k = n > 40 ? 40 : static_cast<uint8_t>(n);
    uint8_t payload[3 + 40] = {static_cast<uint8_t>(cell >> 8), static_cast<uint8_t>(cell), k};
    // Only the bits under 0xF2 are sent: bit 1 and bits 4 to 7.
    for (uint8_t i = 0; i < k; i++) payload[3 + i] = static_cast<uint8_t>(layers[i] & 0xF2);
    vid_command(VID_PUT_MULTI, payload, 3u + k);
    cell = static_cast<uint16_t>(cell + k);
    layers += k;
    n = static_cast<uint16_t>(n - k);
  }
}

void vid_row_colours(uint8_t first, const uint8_t* colours, uint8_t n) {
  if (n < 1 || n > 25) return;
  uint8_t payload[2 + 25] = {first, n};
  std::memcpy(payload + 2, colours, n);
  vid_command(VID_ROW_COLOURS, payload, 2u + n);
}

void vid_set_cycle(uint8_t i, uint8_t first, uint8_t last, uint8_t speed, uint8_t direction) {
  send_bytes(VID_SET_CYCLE, i, first, last, speed, direction);
}
void vid_cycle(uint8_t mask, uint8_t mode) { send_bytes(VID_CYCLE, mask, mode); }
void vid_auto_advance(uint8_t on) { vid_command1(VID_AUTO_ADVANCE, on); }
void vid_newline() { vid_command0(VID_NEWLINE); }
void vid_move_cursor(uint8_t direction) { vid_command1(VID_MOVE_CURSOR, direction); }
void vid_scroll_mode(uint8_t mode) { vid_command1(VID_SCROLL_MODE, mode); }
void vid_scroll_up() { vid_command0(VID_SCROLL_UP); }
void vid_put_char_xy(uint8_t x, uint8_t y, uint8_t ch) { send_bytes(VID_PLOT_CHAR, x, y, ch); }
void vid_fill_cells(uint8_t x, uint8_t y, uint8_t ch, uint8_t n) {
  // An empty fill sends no frame.
  if (n == 0) return;
  send_bytes(VID_FILL_CELLS, x, y, ch, n);
}
void vid_move_block(uint8_t sx, uint8_t sy, uint8_t dx, uint8_t dy, uint8_t w, uint8_t h,
                    uint8_t fill, uint8_t fill_char) {
  const uint8_t payload[7] = {sx, sy, dx, dy, w, h, fill_char};
  // The fill character is sent only when fill is set; otherwise the payload stops at 6 bytes.
  vid_command(VID_MOVE_BLOCK, payload, fill ? 7 : 6);
}
void vid_fill_block(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t first, uint8_t last) {
  send_bytes(VID_FILL_BLOCK, x, y, w, h, first, last);
}
void vid_scroll_rows(uint8_t first, uint8_t count, int8_t n) { send_bytes(VID_ROTATE_ROWS, first, count, n); }
void vid_scroll_rows_fine(uint8_t first, uint8_t count, int8_t pixels, int8_t n) {
  send_bytes(VID_SCROLL_ROWS, first, count, pixels, n);
}
