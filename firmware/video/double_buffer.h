// Double buffer and viewport. While the board keeps a rectangle of the
// 40-column screen in its hidden buffer, block drawing goes into the viewport,
// a local copy of that rectangle's characters and layer bytes, so that the
// screen shadow keeps showing what the screen shows. A flip or the end of the
// double buffer copies the viewport back into the shadow.
//
// The driver state (double_buffer_on_flag, double_buffer_region,
// double_buffer_cells, border_request_on) lives with the link, which resends it
// after a board restart (video_link.h); vid_clear and set_border are with the
// shadow (screen_shadow.h) and close the viewport.
#pragma once
#include <cstdint>

struct Viewport {
  uint8_t open;
  uint8_t x, y, w, h;  // cells
  uint8_t chars[880];
  uint8_t layers[880];
};

extern Viewport viewport;

// Coordinates in block pixels, widened to cells. on = 0 ends the double buffer
// and gives 1; else on (as a byte) when the double buffer is on, 0 when the rectangle is off
// the grid or holds more cells than double_buffer_capacity (nothing changes).
int set_double_buffer(int x, int y, int w, int h, int on);
void double_buffer_on(uint8_t x, uint8_t y, uint8_t w, uint8_t h);  // cells
void double_buffer_flip();
void double_buffer_off();
uint8_t double_buffer_active();
uint16_t double_buffer_capacity();  // 880, or 512 while the border is requested

void viewport_open(uint8_t x, uint8_t y, uint8_t w, uint8_t h);
void viewport_flush();
void viewport_flush_if_open();
void viewport_close(uint8_t flush);
bool viewport_overlaps(uint8_t x, uint8_t y, uint8_t w, uint8_t h);
