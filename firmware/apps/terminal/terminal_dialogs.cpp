// The terminal's small dialogs: 32 wide, centred in the terminal's width, in the
// terminal's own box glyphs, over the screen the terminal restores after them.
// While one waits for a key the receive ring keeps filling.
#include <cstdio>
#include <cstring>

#include "firmware/apps/terminal/terminal.h"
#include "firmware/input/keyboard.h"
#include "firmware/ui/serial_console.h"
#include "firmware/ui/ui_kit.h"

const uint8_t terminal_style[8] = {6, 7, 8, 9, 5, 0x7C, 10, 11};

uint8_t dialog_area[4];
uint8_t dialog_area_marked = 0;

namespace {

uint8_t term_dialog_x = 0;
uint8_t term_dialog_y = 0;

}  // namespace

int term_wait_key() {
  for (;;) {
    console_poll_keys();
    terminal_pump_receive();
    uint8_t key = get_key();
    if (key != 0) return key;
  }
}

uint8_t dialog_frame(const char* title, uint8_t rows) {
  if (dialog_area_marked) term_restore_rows(dialog_area[0], dialog_area[1], dialog_area[2], dialog_area[3]);
  if (rows < 2) rows = 2;
  if (rows > 25) rows = 25;
  uint8_t width = term_dialog_columns();
  uint8_t x = static_cast<uint8_t>((width - 32) / 2);
  uint8_t y = static_cast<uint8_t>((25 - rows) / 2);
  term_dialog_x = x;
  term_dialog_y = y;
  box_title_row(terminal_style[4], x, y, 32, 6, 7, title);
  for (uint8_t r = 1; r + 1 < rows; r++) box_text_row(terminal_style, x, y + r, 32, "", 0, UI_TEXT);
  box_title_row(terminal_style[4], x, y + rows - 1, 32, 8, 9, nullptr);
  draw_shadow(x, y, 32, rows);
  bool right = x + 32 < width;
  bool below = y + rows < 25;
  dialog_area[0] = x;
  dialog_area[1] = y;
  dialog_area[2] = static_cast<uint8_t>(32 + (right ? 1 : 0));
  dialog_area[3] = static_cast<uint8_t>(rows + (below ? 1 : 0));
  dialog_area_marked = 1;
  return right ? 33 : 32;
}

void dialog_center_line(uint8_t row, const char* text, uint8_t attribute) {
  put_text_centred(term_dialog_x + 1, term_dialog_y + row, 30, text, attribute);
}

void dialog_hint_line(uint8_t row, const char* hint) {
  if (row > 0) box_title_row(terminal_style[4], term_dialog_x, term_dialog_y + row - 1, 32, 10, 11, nullptr);
  // A hint as wide as the row goes without its leading blank rather than
  // losing its last letter.
  const char* text = hint ? hint : "";
  char line[32];
  snprintf(line, sizeof line, strlen(text) >= 30 ? "%s" : " %s", text);
  line[30] = 0;
  put_text(term_dialog_x + 1, term_dialog_y + row, line, UI_HINT, 30);
}

bool ask_yes_no(const char* title, const char* line1, const char* line2) {
  dialog_frame(title, 9);
  dialog_hint_line(7, "Y or N");
  dialog_center_line(2, line1, UI_TEXT);
  dialog_center_line(3, line2, UI_TEXT);
  int key = term_wait_key();
  return key == 'Y' || key == 'y';
}

void show_message_wait_key(const char* title, const char* line1, const char* line2) {
  dialog_frame(title, 9);
  dialog_hint_line(7, "Press any key");
  dialog_center_line(2, line1, UI_TEXT);
  dialog_center_line(3, line2, UI_TEXT);
  term_wait_key();
}
