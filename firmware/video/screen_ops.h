// Block operations on the 40-column screen: each changes the screen shadow and
// sends the video board the one command that does the same on its memory.
#pragma once
#include <cstdint>

void move_block(uint8_t sx, uint8_t sy, uint8_t dx, uint8_t dy, uint8_t w, uint8_t h, uint8_t fill,
                uint8_t fill_char);
void scroll_rows(uint8_t first, uint8_t count, int8_t n);
void scroll_rows_fine(uint8_t first, uint8_t count, int8_t pixels, int8_t n);

// Saved rectangle: 3 * w * h bytes: characters, colours, layers (row-major
// planes); bit 2 of a row's last layer byte carries the row link when the
// rectangle reaches column 39.
bool save_rect(int x, int y, int w, int h, uint8_t* buffer);
bool restore_rect(int x, int y, int w, int h, const uint8_t* buffer);

void fill_rect_sequence(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t first, uint8_t last);
void fill_block(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t first, uint8_t last);
void draw_logo(uint8_t x, uint8_t y);
void set_charset_rect(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t set);
bool set_charset_rows(uint8_t set, uint8_t first, uint8_t last);
void fill_multi_rect(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t bits);
bool is_blank_rect(int x, int y, int w, int h);

bool draw_line(int x0, int y0, int x1, int y1, uint8_t ch);
void draw_hline(int x0, int x1, int y, uint8_t ch);
void draw_vline(int x, int y0, int y1, uint8_t ch);
// A frame of line glyphs with its corners at two cells (either order, clipped to
// the screen); draw false writes spaces instead.
void draw_line_box(int x1, int y1, int x2, int y2, bool draw);
