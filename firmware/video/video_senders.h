// One-command senders of the video driver: each builds one frame (or a few, where
// a payload would not fit one) and changes nothing of the screen shadow. The
// shadow-keeping operations of screen_shadow.h and screen_ops.h call them.
#pragma once
#include <cstdint>

void vid_put_chars(uint16_t cell, const uint8_t* chars, uint8_t n);      // n cut to 58
void vid_put_colours(uint16_t cell, const uint8_t* colours, uint8_t n);  // n cut to 58
void vid_print_char(uint8_t ch);
void vid_set_cursor(uint8_t x, uint8_t y);
void vid_reverse_screen(uint8_t on);
void vid_set_reverse(uint8_t on);
void vid_cursor_on(uint8_t x, uint8_t y, uint8_t period);
void vid_cursor_off();  // only while the board shows the cursor
void vid_hold(uint8_t on, uint8_t frames);
void vid_set_pen(uint8_t c);
void vid_set_charset(uint8_t set);
// Bit 0 of each layer byte, packed eight to a byte; frames of at most 200 cells.
void vid_put_set_bits(uint16_t cell, const uint8_t* layers, uint16_t n);
void vid_set_bits_rect(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t set);
void vid_palette(uint8_t bank, uint8_t first, const uint16_t* colours, uint8_t n);
void vid_row_banks(uint8_t first, const uint8_t* banks, uint8_t n);
void vid_border_colour(uint8_t c);
void vid_multi_pen(uint8_t bits);
void vid_multi_rect(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t bits);
// Layer bytes masked with 0xF2, cut at cell 999, in frames of at most 40 cells.
void vid_put_multi(uint16_t cell, const uint8_t* layers, uint16_t n);
void vid_row_colours(uint8_t first, const uint8_t* colours, uint8_t n);
void vid_set_cycle(uint8_t i, uint8_t first, uint8_t last, uint8_t speed, uint8_t direction);
void vid_cycle(uint8_t mask, uint8_t mode);
void vid_auto_advance(uint8_t on);
void vid_newline();
void vid_move_cursor(uint8_t direction);  // 1 up, 2 right, 3 down, 4 left
void vid_scroll_mode(uint8_t mode);
void vid_scroll_up();
void vid_put_char_xy(uint8_t x, uint8_t y, uint8_t ch);
void vid_fill_cells(uint8_t x, uint8_t y, uint8_t ch, uint8_t n);
void vid_move_block(uint8_t sx, uint8_t sy, uint8_t dx, uint8_t dy, uint8_t w, uint8_t h,
                    uint8_t fill, uint8_t fill_char);
void vid_fill_block(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t first, uint8_t last);
void vid_scroll_rows(uint8_t first, uint8_t count, int8_t n);
void vid_scroll_rows_fine(uint8_t first, uint8_t count, int8_t pixels, int8_t n);
