// The 80-column side of the video driver. The board keeps the 80 x 25 screen;
// the firmware keeps only the mode, the pen, the reverse flag, the cursor and
// the board memory taken by kept blocks, and sends every change as a frame.
// The 40-column shadow is left alone while 80 columns are shown, so that going
// back to 40 columns shows the old 40-column screen again.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint8_t COLUMNS_80 = 'P';  // mode byte for 80 columns ('(' is 40)
constexpr uint8_t COLUMNS_40 = '(';
constexpr uint16_t SAVED_BLOCK_BUDGET = 4500;  // bytes of board memory for kept blocks

// What the firmware keeps of the 80-column screen; the board keeps the cells.
struct EightyState {
  uint8_t columns_80 = 0;  // 1 while the board shows 80 columns
  uint8_t wide_pen = 0;
  uint8_t wide_reverse = 0;
  uint8_t wide_cursor_x = 0, wide_cursor_y = 0;
  uint8_t wide_scroll_count = 0;  // scrolls made by 80-column new lines (wraps)
  uint16_t saved_block_bytes = 0;  // board memory taken by kept blocks
  uint8_t wide_reentered = 0;      // 80 columns entered again after a board restart
};

extern EightyState eighty;

// ---- Mode -------------------------------------------------------------------------
void set_columns(uint8_t mode);  // 'P' (80) for 80 columns, anything else 40
uint8_t in_80_columns();
void reset_text_80();
void clear_80();
void restore_80_columns();  // after a board restart
void forget_80_columns();   // soft reset: the board is being reset anyway
uint8_t take_wide_reentered();  // reads and clears eighty.wide_reentered

// ---- Pen, reverse and cursor ------------------------------------------------------
void set_pen_80(uint8_t c);
uint8_t pen_80();
void set_reverse_80(uint8_t on);
uint8_t reverse_80();
void set_cursor_80(uint8_t x, uint8_t y);  // cut to 79, 24; shown by show_cursor_80
void set_cursor_80_held(uint8_t x, uint8_t y);
uint8_t cursor_x_80();
uint8_t cursor_y_80();
uint8_t scroll_count_80();
void show_cursor_80();
// Column 0; the next row, or a board scroll at row 24 (counted in eighty.wide_scroll_count).
void newline_80();

// ---- Writing ----------------------------------------------------------------------
// n cells from (x, y) on, in frames of 58 cells; the cursor does not move.
void write_text_80(uint8_t x, uint8_t y, const uint8_t* text, uint16_t n);
void write_attrs_80(uint8_t x, uint8_t y, const uint8_t* attributes, uint16_t n);
// Characters with their own attribute bytes; the pen is eighty.wide_pen again afterwards.
void write_cells_80(uint8_t x, uint8_t y, const uint8_t* text, const uint8_t* attributes, uint8_t n);
void print_80(const char* text, size_t n);  // console output: CR, LF and BS act
void fill_rows_80(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t ch);
void move_block_80(uint8_t sx, uint8_t sy, uint8_t dx, uint8_t dy, uint8_t w, uint8_t h);

// ---- Kept blocks ------------------------------------------------------------------
uint16_t saved_block_cost(uint8_t w, uint8_t h);  // board memory of a w x h block
// Keeps the block on the board; false when it is empty, off the screen, not in
// 80 columns, or past the budget.
bool vid_save_block(uint8_t x, uint8_t y, uint8_t w, uint8_t h);
void vid_restore_block(uint8_t w, uint8_t h);  // the board puts back the block kept last
