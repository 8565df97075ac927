// Double buffer and viewport: the firmware's mirror of the board's hidden copy
// of a screen rectangle.
#include "firmware/video/double_buffer.h"

#include <cstring>

#include "firmware/video/screen_shadow.h"
#include "firmware/video/video_link.h"

Viewport viewport;

uint16_t double_buffer_capacity() { return video_link.border_request_on ? 512 : 880; }
uint8_t double_buffer_active() { return video_link.double_buffer_on_flag; }

// ---- Viewport -------------------------------------------------------------------------------

void viewport_open(uint8_t x, uint8_t y, uint8_t w, uint8_t h) {
  // Any earlier viewport is dropped unflushed before the new one is checked, so a refused request
  // leaves none open.
  viewport.open = 0;
  if (w == 0 || h == 0 || x >= 40 || y > 24 || x + w > 40 || y + h > 25) return;
  if (w * h > double_buffer_capacity()) return;
  viewport.x = x;
  viewport.y = y;
  viewport.w = w;
  viewport.h = h;
  for (int r = 0; r < h; r++) {
    // Rows are copied from the shadow's 40-cell rows and packed at width w. With x 10 and y 5, row
    // 1 comes from shadow cell 6 * 40 + 10 = 250 and lands at viewport byte w.
    std::memcpy(viewport.chars + r * w, screen_shadow.chars + (y + r) * 40 + x, w);
    std::memcpy(viewport.layers + r * w, screen_shadow.layers + (y + r) * 40 + x, w);
  }
  viewport.open = 1;
}

void viewport_flush() {
  for (int r = 0; r < viewport.h; r++) {
    std::memcpy(screen_shadow.chars + (viewport.y + r) * 40 + viewport.x, viewport.chars + r * viewport.w,
                viewport.w);
    std::memcpy(screen_shadow.layers + (viewport.y + r) * 40 + viewport.x, viewport.layers + r * viewport.w,
                viewport.w);
  }
}

void viewport_flush_if_open() {
  if (viewport.open) viewport_flush();
}

void viewport_close(uint8_t flush) {
  if (flush && viewport.open) viewport_flush();
  viewport.open = 0;
}

// Half-open rectangles: edges that only touch do not overlap.
bool viewport_overlaps(uint8_t x, uint8_t y, uint8_t w, uint8_t h) {
  if (!viewport.open) return false;
  return x < viewport.x + viewport.w && viewport.x < x + w && y < viewport.y + viewport.h &&
         viewport.y < y + h;
}

// ---- Double buffer ------------------------------------------------------------------------------

void double_buffer_off() {
  if (!video_link.double_buffer_on_flag) return;
  video_link.double_buffer_on_flag = 0;
  viewport_close(1);
  // The viewport goes back into the shadow before the end command, so the shadow matches what the
  // board then shows.
  vid_command0(VID_END_DOUBLE_BUFFER);
}

void double_buffer_on(uint8_t x, uint8_t y, uint8_t w, uint8_t h) {
  // A new region ends and flushes any current one first.
  double_buffer_off();
  viewport_open(x, y, w, h);
  uint8_t region[4] = {x, y, w, h};
  vid_command(VID_DOUBLE_BUFFER, region, 4);
  video_link.double_buffer_on_flag = 1;
  std::memcpy(video_link.double_buffer_region, region, 4);
  video_link.double_buffer_cells = static_cast<uint16_t>(w * h);
}

void double_buffer_flip() {
  if (!video_link.double_buffer_on_flag) return;
  viewport_flush_if_open();
  vid_command0(VID_FLIP);
}

int set_double_buffer(int x, int y, int w, int h, int on) {
  if (!on) {
    double_buffer_off();
    return 1;
  }
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > 80 || y + h > 50) return 0;
  int cx = x / 2, cy = y / 2;
  // Pixels widen to every cell they touch: x 3 and w 4 cover pixels 3..6, which are cells 1..3, so
  // cx = 1 and cw = 3.
  int cw = (x + w - 1) / 2 - cx + 1, ch = (y + h - 1) / 2 - cy + 1;
  if (cw * ch > double_buffer_capacity()) return 0;
  double_buffer_on(static_cast<uint8_t>(cx), static_cast<uint8_t>(cy), static_cast<uint8_t>(cw),
                   static_cast<uint8_t>(ch));
  return static_cast<uint8_t>(on);
}
