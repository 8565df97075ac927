// What the console, dialogs, menu and serial console use of the rest of the
// firmware, in one place, plus small helpers over the links that may be absent.
#pragma once
#include <cstddef>
#include <cstdint>

#include "emulator/board_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/boot.h"
#include "firmware/system/clock.h"
#include "firmware/system/memory.h"
#include "firmware/system/seams.h"
#include "firmware/ui/ui_links.h"
#include "firmware/video/charsets.h"
#include "firmware/video/screen_ops.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/video_link.h"
#include "firmware/video/video_senders.h"

// ---- Column mode and the 80-column text path ----------------------------------
inline bool ui_80() { return firmware_seams.in_80_columns && firmware_seams.in_80_columns(); }
inline void ui_print_80(const char* text, size_t n) {
  if (ui_links.print_80) ui_links.print_80(text, n);
}
inline void ui_set_cursor_80(uint8_t x, uint8_t y) {
  if (ui_links.set_cursor_80) ui_links.set_cursor_80(x, y);
}
inline uint8_t ui_cursor_x_80() { return ui_links.cursor_x_80 ? ui_links.cursor_x_80() : 0; }
inline uint8_t ui_cursor_y_80() { return ui_links.cursor_y_80 ? ui_links.cursor_y_80() : 0; }
inline uint8_t ui_wide_scroll_count() {
  return ui_links.wide_scroll_count ? ui_links.wide_scroll_count() : 0;
}
inline bool ui_take_wide_reentered() {
  return ui_links.take_wide_reentered && ui_links.take_wide_reentered() != 0;
}
inline void ui_show_cursor_80() {
  if (ui_links.show_cursor_80) ui_links.show_cursor_80();
}
