// The firmware's copy of the video board's 40-column screen, and the text
// primitives that change it: every primitive changes the shadow and sends the
// matching command, so that after each call the shadow and the board agree.
#pragma once
#include <cstddef>
#include <cstdint>

#include "firmware/video/video_senders.h"

// Characters and colour bytes of the 40 x 25 cells, row by row (cell = y * 40 + x).
// Plain arrays so that the host can copy them after every port-2 write.
extern uint8_t shadow_char[1000];
extern uint8_t shadow_colour[1000];

struct CycleRange {
  uint8_t first;
  uint8_t last;
  uint8_t speed;  // 0 = never defined
  uint8_t direction;
  uint8_t on;
};

struct ScreenShadow {
  uint8_t (&chars)[1000] = shadow_char;
  uint8_t (&colours)[1000] = shadow_colour;
  uint8_t cursor_x, cursor_y;
  uint32_t advance_off;
  uint32_t scroll_mode;  // 1: no scrolling at the bottom
  uint8_t row_links[40];
  uint8_t reverse;
  uint8_t layers[1000];  // bit 0 set, bit 1 multicolour, bits 4-7 third colour
  uint8_t colour;        // the pen
  uint8_t charset;
  uint8_t row_banks[25];
  uint16_t palette[64];
  uint8_t border;
  uint8_t multi_pen;
  uint8_t row_colours[25];
  CycleRange cycles[8];
};

extern ScreenShadow screen_shadow;
extern int64_t cursor_blink_ms;
extern uint8_t dialog_cursor_shown;
extern const uint16_t default_palette[16];

uint8_t reversed_colour(uint8_t c);

// ---- Whole screen ------------------------------------------------------------------
void clear_shadow();
void reset_screen_state();
void resend_screen();
void reset_video();

// ---- Writing text ----------------------------------------------------------------------
void write_text(uint16_t cell, const uint8_t* text, uint8_t n);
void write_colour_bytes(uint16_t cell, const uint8_t* colours, uint8_t n);
void write_cells(uint16_t cell, const uint8_t* chars, const uint8_t* colours, const uint8_t* layers,
                 uint8_t n);
void write_row(uint8_t x, uint8_t y, uint8_t n, const uint8_t* chars, const uint8_t* colours,
               const uint8_t* layers);
void write_charset_bits(uint16_t cell, const uint8_t* layers, uint16_t n);
void write_multi_bits(uint16_t cell, const uint8_t* layers, uint16_t n);
void resend_cells(uint16_t cell, uint16_t n);
void fill_cells(uint8_t x, uint8_t y, uint8_t ch, uint8_t n);
void put_char(uint8_t x, uint8_t y, uint8_t ch);
void set_cell_colour(uint8_t x, uint8_t y, uint8_t reversed);
void clear_screen(uint8_t fill);
void scroll_up();
void vid_clear(uint8_t fill);
void set_border(uint8_t on);

// ---- Current attributes -------------------------------------------------------------
void set_colour(uint8_t c);
uint8_t current_colour();
void set_charset(uint8_t set);
uint8_t current_charset();
void set_multipen(uint8_t bits);
uint8_t shadow_multipen();
void set_screen_reverse(uint8_t on);
void set_reverse_flag(uint8_t on);
uint8_t screen_reversed();
uint8_t is_reversed_at(uint8_t x, uint8_t y);

// ---- Screen-wide settings -----------------------------------------------------------
void set_border_colour(uint8_t c);
uint8_t border_colour();
void set_palette(uint8_t bank, uint8_t first, const uint16_t* colours, uint8_t n);
void reset_palette(uint8_t bank);
uint16_t palette_entry(uint8_t n);
void set_row_banks(uint8_t first, const uint8_t* banks, uint8_t n);
void set_row_colours(uint8_t first, const uint8_t* colours, uint8_t n);
uint8_t shadow_row_bank(uint8_t row);
uint8_t shadow_row_colour(uint8_t row);
bool set_cycle_range(uint8_t i, uint8_t first, uint8_t last, uint8_t speed, uint8_t direction);
bool cycle_range(uint8_t i, CycleRange* out);
void set_cycling(uint8_t mask, uint8_t mode);
void set_scroll_off(uint8_t mode);
uint8_t scroll_off();
void set_row_link(uint8_t row, uint8_t on);
uint8_t row_link(uint8_t row);

// ---- Cursor ---------------------------------------------------------------------------------
void set_cursor(uint8_t x, uint8_t y);
void show_cursor_40();
void hide_cursor();
uint8_t cursor_is_shown();
uint8_t cursor_blink_frames(int64_t ms);  // a blink period in frames, 1 to 255
void set_cursor_blink_default();
void set_cursor_blink(int64_t ms);
void hold_cursor();
void release_cursor();

// ---- Readers (no command) -----------------------------------------------------------------
uint8_t shadow_char_at(uint8_t x, uint8_t y);
uint8_t shadow_colour_at(uint8_t x, uint8_t y);
void shadow_row_text(uint8_t row, char out[41]);
