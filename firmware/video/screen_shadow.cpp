/*
 * Keeps the firmware's copy of the 40-column screen: per-cell characters, colours and layer bytes,
 * plus row links, row banks, row colours, four 16-entry palette banks, border, pen state and eight
 * colour cycle ranges. Setters check their input, store it in screen_shadow and send the matching
 * board command, so the shadow can answer reads and resend_screen can replay all of it to the
 * board. clear_shadow zeroes the shadow without sending anything, while reset_screen_state sends
 * defaults through the setters. Text is sent in frames of at most 58 cells, and colour or layer
 * frames follow only where cells differ from the current pen.
 */
#include "firmware/video/screen_shadow.h"

#include <cstring>

#include "firmware/video/charsets.h"
#include "firmware/video/double_buffer.h"
#include "firmware/video/eighty.h"
#include "firmware/video/text_screen.h"
#include "firmware/video/video_link.h"

uint8_t shadow_char[1000];
uint8_t shadow_colour[1000];
ScreenShadow screen_shadow;
// Cursor blink period in milliseconds; cursor_blink_frames turns it into 60-per-second frames.
int64_t cursor_blink_ms = 300;
// Set by hold_cursor and cleared by release_cursor.
uint8_t dialog_cursor_shown = 0;

// Copied into all four palette banks by clear_shadow and reset_screen_state.
const uint16_t default_palette[16] = {0x0000, 0xFFFF, 0x8A08, 0xAFDE, 0x8A39, 0x5D8A, 0x3191, 0xEF2F,
                                      0x8D45, 0x5280, 0xC3CF, 0x4A69, 0x7BEF, 0xAFF4, 0x6C5C, 0xB5B6};

namespace {

constexpr uint16_t CELLS = 1000;
constexpr uint8_t CHUNK = 58;  // longest run of one character or colour frame

ScreenShadow& s = screen_shadow;

// The colour byte new text gets: the pen, reversed while the screen is reversed.
uint8_t pen_written() { return s.reverse ? reversed_colour(s.colour) : s.colour; }
// Multi pen bits (mask 0xF2) with the charset in bit 0, as write_charset_bits and write_multi_bits
// split them.
uint8_t new_layer() { return static_cast<uint8_t>(s.multi_pen | s.charset); }

// Sends n cells of one shadow plane with its cell sender, in frames of CHUNK.
void send_plane(void (*sender)(uint16_t, const uint8_t*, uint8_t), const uint8_t* plane, uint16_t cell,
                uint16_t n) {
  // n 130 from cell c goes as frames of 58, 58 and 14 at c, c + 58 and c + 116.
  while (n > 0) {
    uint8_t k = n > CHUNK ? CHUNK : static_cast<uint8_t>(n);
    sender(cell, plane + cell, k);
    cell = static_cast<uint16_t>(cell + k);
    n = static_cast<uint16_t>(n - k);
  }
}

void send_chars_from_shadow(uint16_t cell, uint16_t n) { send_plane(vid_put_chars, s.chars, cell, n); }
void send_colours_from_shadow(uint16_t cell, uint16_t n) { send_plane(vid_put_colours, s.colours, cell, n); }

// Cut a run of cells starting at `cell` so that it ends at cell 999.
uint16_t cut_to_screen(uint16_t cell, uint16_t n) {
  // cell 990 with n 20 gives 10; a start past cell 999 gives 0 and nothing is sent.
  if (cell >= CELLS) return 0;
  return n > CELLS - cell ? static_cast<uint16_t>(CELLS - cell) : n;
}

// A setting a row each, rows first..first+n-1, all below `limit`: kept in the
// shadow's `rows` and sent, or refused whole.
void set_rows(uint8_t* rows, uint8_t limit, void (*sender)(uint8_t, const uint8_t*, uint8_t), uint8_t first,
              const uint8_t* values, uint8_t n) {
  // first + n is summed in int, so it cannot wrap. One value at or above limit refuses the whole
  // call, leaving shadow and board unchanged.
  if (n == 0 || first + n > 25) return;
  for (uint8_t i = 0; i < n; i++)
    if (values[i] >= limit) return;
  std::memcpy(rows + first, values, n);
  sender(first, values, n);
}

}  // namespace

// Swaps the nibbles and flips bit 0 of each: 0x21 gives 0x03 and 0x03 gives 0x21 again.
uint8_t reversed_colour(uint8_t c) {
  return static_cast<uint8_t>((((c & 0x0F) ^ 1) << 4) | ((c >> 4) ^ 1));
}

// ---- Whole screen ----------------------------------------------------------------------

void clear_shadow() {
  // Shadow only; zeroed cycle ranges have speed 0, which resend_screen skips.
  std::memset(s.chars, 0, sizeof s.chars);
  std::memset(s.colours, 0, sizeof s.colours);
  s.cursor_x = s.cursor_y = 0;
  s.advance_off = 0;
  s.scroll_mode = 0;
  std::memset(s.row_links, 0, sizeof s.row_links);
  s.reverse = 0;
  std::memset(s.layers, 0, sizeof s.layers);
  s.colour = 0;
  s.charset = 0;
  std::memset(s.row_banks, 0, sizeof s.row_banks);
  for (int bank = 0; bank < 4; bank++) std::memcpy(s.palette + 16 * bank, default_palette, sizeof default_palette);
  s.border = 0;
  s.multi_pen = 0;
  std::memset(s.row_colours, 0, sizeof s.row_colours);
  std::memset(s.cycles, 0, sizeof s.cycles);
}

// Goes through the setters so the board gets each default too; cycle ranges are stopped in the
// shadow but their bounds kept.
void reset_screen_state() {
  set_colour(0);
  set_charset(0);
  for (uint8_t bank = 0; bank < 4; bank++) set_palette(bank, 0, default_palette, 16);
  static const uint8_t zeros[25] = {};
  set_row_banks(0, zeros, 25);
  set_border_colour(0);
  set_multipen(0);
  set_row_colours(0, zeros, 25);
  for (CycleRange& range : s.cycles) range.on = 0;
  vid_cycle(0xFF, 0);
  vid_cycle(0xFF, 2);
}

// Replays the shadow to the board: palettes and row banks before the cells, rows of 40 cells
// inside the 58-cell frame limit, then layers, pen state, cycles and the cursor.
void resend_screen() {
  for (uint8_t bank = 0; bank < 4; bank++) vid_palette(bank, 0, s.palette + 16 * bank, 16);
  vid_row_banks(0, s.row_banks, 25);
  vid_border_colour(s.border);
  for (uint16_t row = 0; row < 25; row++) {
    vid_put_chars(static_cast<uint16_t>(row * 40), s.chars + row * 40, 40);
    vid_put_colours(static_cast<uint16_t>(row * 40), s.colours + row * 40, 40);
  }
  vid_put_set_bits(0, s.layers, CELLS);
  vid_put_multi(0, s.layers, CELLS);
  vid_row_colours(0, s.row_colours, 25);
  vid_set_pen(s.colour);
  vid_set_charset(s.charset != 0);
  vid_multi_pen(s.multi_pen);
  // Bit i set for each range marked on, so every running range restarts in one command.
  uint8_t running = 0;
  for (uint8_t i = 0; i < 8; i++) {
    const CycleRange& range = s.cycles[i];
    // set_cycle_range never stores speed 0, so a zero speed marks a range never set.
    if (range.speed != 0) vid_set_cycle(i, range.first, range.last, range.speed, range.direction);
    if (range.on) running = static_cast<uint8_t>(running | (1u << i));
  }
  if (running) vid_cycle(running, 1);
  vid_set_reverse(s.reverse);
  // scroll_mode 1 alone means scrolling off, as scroll_off reports.
  vid_scroll_mode(s.scroll_mode == 1);
  vid_auto_advance(s.advance_off == 0);
  vid_set_cursor(s.cursor_x, s.cursor_y);
}

// The cursor is hidden first, and 40 columns are selected before the defaults, character sets and
// clear.
void reset_video() {
  hide_cursor();
  set_columns(40);
  reset_screen_state();
  load_default_charsets();
  clear_screen(' ');
  set_cursor(0, 0);
}

// ---- Writing text ------------------------------------------------------------------------

void write_text(uint16_t cell, const uint8_t* text, uint8_t n) { screen_write_text(screen_40, cell, text, n); }

void write_colour_bytes(uint16_t cell, const uint8_t* colours, uint8_t n) {
  screen_write_colours(screen_40, cell, colours, n);
}

void write_cells(uint16_t cell, const uint8_t* chars, const uint8_t* colours, const uint8_t* layers,
                 uint8_t n) {
  screen_write_cells(screen_40, cell, chars, colours, layers, n);
}

// Characters always go; colours, charset bits and multi bits go only when some cell differs from
// the current pen, charset or multi pen. With layers null only colours are compared.
void write_row(uint8_t x, uint8_t y, uint8_t n, const uint8_t* chars, const uint8_t* colours,
               const uint8_t* layers) {
  uint16_t cell = static_cast<uint16_t>(y * 40 + x);
  write_text(cell, chars, n);
  const uint8_t pen = pen_written();
  bool colours_differ = false, sets_differ = false, multi_differ = false;
  for (uint8_t i = 0; i < n; i++) {
    if (colours[i] != pen) colours_differ = true;
    if (layers && (layers[i] & 1) != s.charset) sets_differ = true;
    if (layers && (layers[i] & 0xF2) != s.multi_pen) multi_differ = true;
  }
  if (colours_differ) write_colour_bytes(cell, colours, n);
  if (sets_differ) write_charset_bits(cell, layers, n);
  if (multi_differ) write_multi_bits(cell, layers, n);
}

// Takes only bit 0 from layers and sends the merged shadow bytes, so the multi bits already held
// are sent unchanged.
void write_charset_bits(uint16_t cell, const uint8_t* layers, uint16_t n) {
  n = cut_to_screen(cell, n);
  if (n == 0) return;
  for (uint16_t i = 0; i < n; i++)
    s.layers[cell + i] = static_cast<uint8_t>((s.layers[cell + i] & ~1u) | (layers[i] & 1u));
  vid_put_set_bits(cell, s.layers + cell, n);
}

// Keeps each cell's bit 0 and takes the 0xF2 bits from layers.
void write_multi_bits(uint16_t cell, const uint8_t* layers, uint16_t n) {
  n = cut_to_screen(cell, n);
  if (n == 0) return;
  for (uint16_t i = 0; i < n; i++)
    s.layers[cell + i] = static_cast<uint8_t>((s.layers[cell + i] & 1u) | (layers[i] & 0xF2u));
  vid_put_multi(cell, s.layers + cell, n);
}

// Like write_row, but the cells come from the shadow itself and the run is cut at cell 999.
void resend_cells(uint16_t cell, uint16_t n) {
  n = cut_to_screen(cell, n);
  if (n == 0) return;
  send_chars_from_shadow(cell, n);
  const uint8_t pen = pen_written();
  bool colours_differ = false, sets_differ = false, multi_differ = false;
  for (uint16_t i = cell; i < cell + n; i++) {
    if (s.colours[i] != pen) colours_differ = true;
    if ((s.layers[i] & 1) != s.charset) sets_differ = true;
    if ((s.layers[i] & 0xF2) != s.multi_pen) multi_differ = true;
  }
  if (colours_differ) send_colours_from_shadow(cell, n);
  if (sets_differ) vid_put_set_bits(cell, s.layers + cell, n);
  if (multi_differ) vid_put_multi(cell, s.layers + cell, n);
}

void fill_cells(uint8_t x, uint8_t y, uint8_t ch, uint8_t n) { screen_fill_cells(screen_40, x, y, ch, n); }

// The colour byte is left as it is; the layer becomes the current charset and multi pen.
void put_char(uint8_t x, uint8_t y, uint8_t ch) {
  if (x >= 40 || y >= 25) return;
  uint16_t cell = static_cast<uint16_t>(y * 40 + x);
  s.chars[cell] = ch;
  s.layers[cell] = new_layer();
  vid_put_char_xy(x, y, ch);
}

// reversed picks the reversed pen for this cell alone, whatever the screen's reverse flag.
void set_cell_colour(uint8_t x, uint8_t y, uint8_t reversed) {
  if (x > 39 || y > 24) return;
  uint16_t cell = static_cast<uint16_t>(y * 40 + x);
  s.colours[cell] = reversed ? reversed_colour(s.colour) : s.colour;
  vid_put_colours(cell, s.colours + cell, 1);
}

// Row links are dropped as well, since no text remains to join across rows.
void clear_screen(uint8_t fill) {
  std::memset(s.chars, fill, CELLS);
  std::memset(s.colours, pen_written(), CELLS);
  std::memset(s.layers, new_layer(), CELLS);
  std::memset(s.row_links, 0, sizeof s.row_links);
  vid_clear(fill);
}

// Shadow only: 960 bytes is rows 1 to 24, links move with their rows, and the new bottom row gets
// characters 0, layer 0 and the written pen.
void scroll_up() {
  std::memmove(s.chars, s.chars + 40, 960);
  std::memmove(s.colours, s.colours + 40, 960);
  std::memmove(s.layers, s.layers + 40, 960);
  std::memmove(s.row_links, s.row_links + 1, 24);
  std::memset(s.chars + 960, 0, 40);
  std::memset(s.colours + 960, pen_written(), 40);
  std::memset(s.layers + 960, 0, 40);
  s.row_links[24] = 0;
}

void vid_clear(uint8_t fill) {
  // The board's clear drops its double buffer without showing it.
  video_link.double_buffer_on_flag = 0;
  viewport_close(0);
  vid_command1(VID_CLEAR, fill);
}

void set_border(uint8_t on) {
  // A double buffer over 512 cells is ended, with its viewport closed, before the border is turned
  // on.
  if (on && video_link.double_buffer_on_flag && video_link.double_buffer_cells > 512) {
    video_link.double_buffer_on_flag = 0;
    viewport_close(1);
    vid_command0(VID_END_DOUBLE_BUFFER);
  }
  video_link.border_request_on = on ? 1 : 0;
  vid_command1(VID_BORDER, on ? 1 : 0);
}

// ---- Current attributes ---------------------------------------------------------------------

void set_colour(uint8_t c) { screen_set_pen(screen_40, c); }
uint8_t current_colour() { return s.colour; }

void set_charset(uint8_t set) {
  if (set > 1) return;  // the board has two sets and refuses any other
  s.charset = set;
  vid_set_charset(set);
}
uint8_t current_charset() { return s.charset; }

void set_multipen(uint8_t bits) {
  if (bits & 0x0D) return;
  s.multi_pen = bits;
  vid_multi_pen(bits);
}
uint8_t shadow_multipen() { return s.multi_pen; }

// Every colour byte is rewritten to the new written pen, so colours set per cell are lost.
void set_screen_reverse(uint8_t on) {
  s.reverse = on ? 1 : 0;
  std::memset(s.colours, pen_written(), CELLS);
  vid_reverse_screen(s.reverse);
}

void set_reverse_flag(uint8_t on) { screen_set_reverse(screen_40, on); }
uint8_t screen_reversed() { return s.reverse; }

// When the pen equals its own reverse, as 0x10 does, the two cannot be told apart and 0 is
// returned.
uint8_t is_reversed_at(uint8_t x, uint8_t y) {
  if (x >= 40 || y >= 25) return 0;
  uint8_t reversed = reversed_colour(s.colour);
  if (reversed == s.colour) return 0;
  return s.colours[y * 40 + x] == reversed;
}

// ---- Screen-wide settings ---------------------------------------------------------------------

void set_border_colour(uint8_t c) {
  if (c >= 64) return;
  s.border = c;
  vid_border_colour(c);
}
uint8_t border_colour() { return s.border; }

void set_palette(uint8_t bank, uint8_t first, const uint16_t* colours, uint8_t n) {
  // The entries first to first + n - 1 must lie inside the one bank of 16.
  if (bank > 3 || n == 0 || first + n > 16) return;
  std::memcpy(s.palette + bank * 16 + first, colours, n * sizeof(uint16_t));
  vid_palette(bank, first, colours, n);
}

void reset_palette(uint8_t bank) {
  if (bank > 3) return;
  set_palette(bank, 0, default_palette, 16);
}

// Treats the four banks as one table of 64: n 70 wraps to 6, entry 6 of bank 0.
uint16_t palette_entry(uint8_t n) { return s.palette[n % 64]; }

void set_row_banks(uint8_t first, const uint8_t* banks, uint8_t n) {
  set_rows(s.row_banks, 4, vid_row_banks, first, banks, n);
}

void set_row_colours(uint8_t first, const uint8_t* colours, uint8_t n) {
  set_rows(s.row_colours, 16, vid_row_colours, first, colours, n);
}

uint8_t shadow_row_bank(uint8_t row) { return row <= 24 ? s.row_banks[row] : 0; }
uint8_t shadow_row_colour(uint8_t row) { return row <= 24 ? s.row_colours[row] : 0; }

bool set_cycle_range(uint8_t i, uint8_t first, uint8_t last, uint8_t speed, uint8_t direction) {
  // Needs last below 64, first below last, a nonzero speed and direction 0 or 1; the range's on
  // flag is not changed.
  if (i > 7 || last >= 64 || first >= last || speed == 0 || direction >= 2) return false;
  CycleRange& range = s.cycles[i];
  range.first = first;
  range.last = last;
  range.speed = speed;
  range.direction = direction;
  vid_set_cycle(i, first, last, speed, direction);
  return true;
}

bool cycle_range(uint8_t i, CycleRange* out) {
  if (i > 7) return false;
  *out = s.cycles[i];
  return true;
}

void set_cycling(uint8_t mask, uint8_t mode) {
  if (mode > 2) return;
  // Modes 0 and 1 set the on flags of the masked ranges; mode 2 is passed to the board only.
  if (mode < 2)
    for (uint8_t i = 0; i < 8; i++)
      if (mask & (1u << i)) s.cycles[i].on = mode;
  vid_cycle(mask, mode);
}

// The mode is stored as given; scroll_off reports 1 only for mode 1.
void set_scroll_off(uint8_t mode) {
  s.scroll_mode = mode;
  vid_scroll_mode(mode);
}
uint8_t scroll_off() { return s.scroll_mode == 1; }

void set_row_link(uint8_t row, uint8_t on) {
  if (row <= 23) s.row_links[row] = on;
}
uint8_t row_link(uint8_t row) { return row <= 24 ? s.row_links[row] : 0; }

// ---- Cursor ------------------------------------------------------------------------------------

void set_cursor(uint8_t x, uint8_t y) { screen_set_cursor(screen_40, x, y); }

// Rounds to the nearest 60th of a second and clamps to 1..255: 300 ms gives 18, 5 ms gives 1, 5000
// ms gives 255.
uint8_t cursor_blink_frames(int64_t ms) {
  int64_t frames = (ms * 60 + 500) / 1000;
  if (frames < 1) frames = 1;
  if (frames > 255) frames = 255;
  return static_cast<uint8_t>(frames);
}

void show_cursor_40() { vid_cursor_on(s.cursor_x, s.cursor_y, cursor_blink_frames(cursor_blink_ms)); }
void hide_cursor() { vid_cursor_off(); }
// Reports the link's pending cursor flag, not dialog_cursor_shown.
uint8_t cursor_is_shown() { return video_link.cursor_cmd_pending; }

void set_cursor_blink_default() { cursor_blink_ms = 300; }

void set_cursor_blink(int64_t ms) {
  cursor_blink_ms = ms;
  // Shown again where it stands, with the new period.
  if (video_link.cursor_cmd_pending) vid_cursor_on(video_link.cursor_saved_x, video_link.cursor_saved_y, cursor_blink_frames(ms));
}

void hold_cursor() { dialog_cursor_shown = 1; }
void release_cursor() {
  dialog_cursor_shown = 0;
  hide_cursor();
}

// ---- Readers ------------------------------------------------------------------------------------

uint8_t shadow_char_at(uint8_t x, uint8_t y) { return x < 40 && y < 25 ? s.chars[y * 40 + x] : 0; }
uint8_t shadow_colour_at(uint8_t x, uint8_t y) { return x < 40 && y < 25 ? s.colours[y * 40 + x] : 0; }

// out needs 41 bytes; a 0 character reads as a space, a row past 24 gives 40 spaces, and out[40]
// ends the string.
void shadow_row_text(uint8_t row, char out[41]) {
  for (int x = 0; x < 40; x++) {
    uint8_t ch = row < 25 ? s.chars[row * 40 + x] : 0;
    out[x] = static_cast<char>(ch ? ch : ' ');
  }
  out[40] = 0;
}
