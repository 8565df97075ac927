// One text screen as the video driver keeps it. The 40-column screen keeps its
// cells in the screen shadow; the 80-column screen leaves its cells to the
// board and keeps only its cursor, pen and reverse flag (eighty.h). Code that
// serves both widths works on text_screen(), the screen being shown, through
// the operations below, each of which sends the board the same frames at both
// widths; what the two widths do differently is data of the screen.
#pragma once
#include <cstdint>

struct TextScreen {
  uint8_t width;      // 40 or 80 columns, 25 rows; cell = y * width + x
  uint8_t* chars;     // the cells the driver keeps (the shadow), or nullptr: only the board has them
  uint8_t* colours;
  uint8_t* layers;
  uint8_t* charset;   // the set and multicolour bits of new cells, where layers are kept
  uint8_t* multi_pen;
  uint8_t* cursor_x;
  uint8_t* cursor_y;
  uint8_t* pen;
  uint8_t* reverse;
  uint8_t* scroll_count;    // the board's scrolls of the screen's text (wraps), where the driver counts them
  const int64_t* blink_ms;  // blink period of the shown cursor
  // The board's own text cursor follows the driver's (40 columns: the console
  // prints there, and a cursor off the screen keeps that coordinate); otherwise
  // the driver's cursor is only where the shown cursor goes, cut to the screen.
  bool board_cursor;
  // Cells of their own colours send the pen for every run and the screen's pen
  // after them (80 columns), or only where the pen changes and back (40).
  bool pen_every_run;
};

extern const TextScreen screen_40;
extern const TextScreen screen_80;
const TextScreen& text_screen();  // the screen being shown

uint8_t screen_pen_written(const TextScreen& s);  // the pen, reversed while the reverse flag is on
void screen_set_pen(const TextScreen& s, uint8_t c);
void screen_set_reverse(const TextScreen& s, uint8_t on);
void screen_set_cursor(const TextScreen& s, uint8_t x, uint8_t y);
void screen_show_cursor(const TextScreen& s);  // unless the board shows it already
// Spaces in the pen on the whole screen; the 80-column cursor goes to the top
// left, the 40-column one stays (and the shadow's row links go).
void screen_clear(const TextScreen& s);

// Runs of cells from `cell` on, cut at the screen's last cell; the cursor does
// not move. Text takes the pen as written (and the new layer, where kept).
void screen_write_text(const TextScreen& s, uint16_t cell, const uint8_t* text, uint16_t n);
void screen_write_colours(const TextScreen& s, uint16_t cell, const uint8_t* colours, uint16_t n);
// Characters with colour bytes of their own (and layer bytes, where kept; null
// for the new layer); the screen's pen is as before afterwards.
void screen_write_cells(const TextScreen& s, uint16_t cell, const uint8_t* chars, const uint8_t* colours,
                        const uint8_t* layers, uint8_t n);
void screen_fill_cells(const TextScreen& s, uint8_t x, uint8_t y, uint8_t ch, uint8_t n);
// Characters first .. last in turn over the block, the sequence running on
// across rows and cut-off columns; colours kept.
void screen_fill_block(const TextScreen& s, uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t first, uint8_t last);
void screen_move_block(const TextScreen& s, uint8_t sx, uint8_t sy, uint8_t dx, uint8_t dy, uint8_t w, uint8_t h);
