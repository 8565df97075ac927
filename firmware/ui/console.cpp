// Text console: 40-column teletype on the screen shadow, 80-column printing and
// line editing, line input and the status row.
#include "firmware/ui/console.h"

#include <cstring>

#include "firmware/ui/ui_base.h"

static bool insert_mode_on = false;

static uint8_t pen_colour() {
  return screen_shadow.reverse ? reversed_colour(screen_shadow.colour) : screen_shadow.colour;
}

static uint8_t pen_layer() { return screen_shadow.charset | screen_shadow.multi_pen; }

static void put_shadow_cell(uint16_t cell, uint8_t ch, uint8_t colour, uint8_t layer) {
  if (cell >= 1000) return;
  screen_shadow.chars[cell] = ch;
  screen_shadow.colours[cell] = colour;
  screen_shadow.layers[cell] = layer;
}

uint8_t cursor_col() { return screen_shadow.cursor_x; }
uint8_t cursor_row() { return screen_shadow.cursor_y; }
uint8_t text_row() { return screen_shadow.cursor_y; }

void clear_row_link(uint8_t row) {
  if (row < 25) screen_shadow.row_links[row] = 0;
}

bool console_insert_mode() { return insert_mode_on; }
void set_console_insert_mode(bool on) { insert_mode_on = on; }
void insert_mode_off() { insert_mode_on = false; }

static bool scrolling_on() { return screen_shadow.scroll_mode != 1; }

void console_putchar(uint8_t ch) {
  if (ui_80()) {
    uint8_t c = ch == 13 ? 10 : ch;
    print_80(reinterpret_cast<const char*>(&c), 1);
    return;
  }
  if (ch == 13) {
    console_newline();
    return;
  }
  ScreenShadow& s = screen_shadow;
  vid_print_char(ch);
  put_shadow_cell(s.cursor_y * 40 + s.cursor_x, ch, pen_colour(), pen_layer());
  if (s.cursor_x < 39) {
    s.cursor_x++;
    return;
  }
  s.cursor_x = 0;
  s.cursor_y++;
  if (s.cursor_y <= 24) {
    s.row_links[s.cursor_y - 1] = 1;
    s.row_links[s.cursor_y] = 0;
    // The last four rows stay linked; an older row drops out of the logical line.
    if (s.cursor_y >= 4) s.row_links[s.cursor_y - 4] = 0;
    return;
  }
  // Past the bottom row: the board has scrolled by itself (unless scrolling is off).
  if (scrolling_on()) scroll_up();
  s.cursor_y = 24;
  s.row_links[23] = 1;
  s.row_links[24] = 0;
  s.row_links[20] = 0;
}

void console_newline() {
  if (ui_80()) {
    wide_newline();
    return;
  }
  ScreenShadow& s = screen_shadow;
  vid_newline();
  s.cursor_x = 0;
  uint8_t row = s.cursor_y + 1;
  while (row <= 24 && s.row_links[row - 1]) {
    row++;
    vid_newline();
  }
  if (row > 24) {
    if (scrolling_on()) scroll_up();
    row = 24;
  }
  s.cursor_y = row;
}

void console_write(const char* text, size_t length) {
  if (ui_80()) {
    print_80(text, length);
    return;
  }
  ScreenShadow& s = screen_shadow;
  size_t i = 0;
  while (i < length) {
    // A run stays inside the row and ends before column 39, so the character
    // in column 39 goes through console_putchar and wraps with its links.
    size_t room = s.cursor_x < 39 ? 39 - s.cursor_x : 0;
    size_t run = 0;
    while (run < room && i + run < length && text[i + run] != '\r') run++;
    if (run > 3) {
      write_text(s.cursor_y * 40 + s.cursor_x, reinterpret_cast<const uint8_t*>(text + i),
                 static_cast<uint8_t>(run));
      s.cursor_x += run;
      vid_set_cursor(s.cursor_x, s.cursor_y);
      i += run;
    } else {
      console_putchar(static_cast<uint8_t>(text[i]));
      i++;
    }
  }
}

void console_print(const char* text) {
  while (*text) console_putchar(static_cast<uint8_t>(*text++));
}

void console_cursor_move(uint8_t code) {
  if (ui_80() || code < 1 || code > 4) return;
  ScreenShadow& s = screen_shadow;
  vid_move_cursor(code);
  switch (code) {
    case 1:
      if (s.cursor_y > 0) s.cursor_y--;
      break;
    case 2:
      if (s.cursor_x < 39) {
        s.cursor_x++;
      } else if (s.cursor_y >= 24) {
        if (scrolling_on()) scroll_up();
        s.cursor_x = 0;
      } else {
        s.cursor_x = 0;
        s.cursor_y++;
      }
      break;
    case 3:
      if (s.cursor_y < 24) {
        s.cursor_y++;
      } else if (scrolling_on()) {
        scroll_up();
      }
      break;
    case 4:
      if (s.cursor_x > 0) {
        s.cursor_x--;
      } else if (s.cursor_y > 0) {
        s.cursor_x = 39;
        s.cursor_y--;
      }
      break;
  }
}

uint8_t logical_line_start(uint8_t row) {
  if (row > 24) row = 24;
  while (row > 0 && screen_shadow.row_links[row - 1]) row--;
  return row;
}

uint8_t logical_line_rows(uint8_t start) {
  uint8_t rows = 1;
  for (uint8_t r = start; r < 24 && screen_shadow.row_links[r]; r++) rows++;
  return rows;
}

static void move_cells(uint16_t to, uint16_t from, uint16_t n) {
  ScreenShadow& s = screen_shadow;
  memmove(s.chars + to, s.chars + from, n);
  memmove(s.colours + to, s.colours + from, n);
  memmove(s.layers + to, s.layers + from, n);
}

static void copy_cell(uint16_t to, uint16_t from) { move_cells(to, from, 1); }

void console_delete_char() {
  if (ui_80()) return;
  ScreenShadow& s = screen_shadow;
  uint8_t row = s.cursor_y;
  uint8_t col = s.cursor_x;
  for (;;) {
    uint16_t base = row * 40;
    move_cells(base + col, base + col + 1, 39 - col);
    if (row <= 23 && s.row_links[row]) {
      copy_cell(base + 39, base + 40);
      resend_cells(base + col, 40 - col);
      row++;
      col = 0;
      continue;
    }
    put_shadow_cell(base + 39, ' ', pen_colour(), pen_layer());
    resend_cells(base + col, 40 - col);
    return;
  }
}

void console_insert_char(uint8_t ch) {
  if (ui_80()) return;
  ScreenShadow& s = screen_shadow;
  uint8_t row = s.cursor_y;
  uint8_t col = s.cursor_x;
  uint16_t base = row * 40;
  uint8_t carry_ch = s.chars[base + 39];
  uint8_t carry_colour = s.colours[base + 39];
  uint8_t carry_layer = s.layers[base + 39];
  move_cells(base + col + 1, base + col, 39 - col);
  put_shadow_cell(base + col, ch, pen_colour(), pen_layer());
  resend_cells(base + col, 40 - col);

  uint8_t start = logical_line_start(row);
  for (uint8_t j = row; j <= 23; j++) {
    uint16_t next = (j + 1) * 40;
    uint8_t next_ch = ' ', next_colour = pen_colour(), next_layer = pen_layer();
    if (s.row_links[j]) {
      next_ch = s.chars[next + 39];
      next_colour = s.colours[next + 39];
      next_layer = s.layers[next + 39];
      move_cells(next + 1, next, 39);
    } else {
      if (logical_line_rows(start) >= 4 || carry_ch == ' ' || carry_ch == 0) break;
      for (uint16_t c = 0; c < 40; c++) put_shadow_cell(next + c, ' ', pen_colour(), pen_layer());
      s.row_links[j] = 1;
      s.row_links[j + 1] = 0;
    }
    put_shadow_cell(next, carry_ch, carry_colour, carry_layer);
    resend_cells(next, 40);
    carry_ch = next_ch;
    carry_colour = next_colour;
    carry_layer = next_layer;
  }

  col++;
  if (col >= 40) {
    if (row <= 23 && s.row_links[row]) {
      col = 0;
      row++;
    } else {
      col = 39;
    }
  }
  s.cursor_x = col;
  s.cursor_y = row;
  vid_set_cursor(col, row);
}

bool console_line_full() {
  ScreenShadow& s = screen_shadow;
  uint8_t start = logical_line_start(s.cursor_y);
  if (s.cursor_x == 39 && s.cursor_y - start == 3) return true;
  if (!insert_mode_on || logical_line_rows(start) < 4) return false;
  uint8_t last = s.chars[(start + 3) * 40 + 38];
  return last != ' ' && last != 0;
}

void console_type_char(uint8_t ch) {
  ScreenShadow& s = screen_shadow;
  if (ui_80() || s.cursor_x != 39 || s.row_links[s.cursor_y]) {
    console_putchar(ch);
    return;
  }
  uint8_t row = s.cursor_y;
  console_putchar(ch);
  // The row the text now runs into starts clean.
  if (row < 24 || scrolling_on()) fill_cells(0, row < 24 ? row + 1 : 24, ' ', 40);
}

// ---- 80-column new line and the line editor ------------------------------------

void wide_newline() {
  newline_80();
}

namespace {

// What the line inputs of the two widths do differently. Where the board's
// text cursor follows the console's (40 columns), the editor steps it with
// cursor moves from where its drawing left it; otherwise (80) it places the
// shown cursor on the line's cell, following the board's scrolls, and takes
// that cursor away before each key.
struct LineRules {
  uint8_t longest;     // characters a line may have; 0: as many as the buffer holds
  bool moves;          // left, right, DELETE and recall (up) work within the line
  bool full_ends;      // a full line ends as RETURN does
  bool tab_by_column;  // TAB stops every 4 screen columns (else every 4 characters of the line)
};
const LineRules line_rules_40 = {0, false, true, true};
const LineRules line_rules_80 = {255, true, false, false};

const LineRules& line_rules() { return &text_screen() == &screen_80 ? line_rules_80 : line_rules_40; }

// Where the line began (row x width + column), the cursor's index in it, its
// length, the board's scroll count at the last update, and the index at
// which the drawing left the board's text cursor.
uint16_t edit_start = 0;
uint8_t edit_index = 0;
uint8_t edit_length = 0;
uint8_t edit_scroll_seen = 0;
uint16_t edit_drawn_to = 0;

// Puts the cursor at the index.
void edit_update_position() {
  const TextScreen& s = text_screen();
  if (s.board_cursor) {
    for (; edit_drawn_to > edit_index; edit_drawn_to--) console_cursor_move(4);
    for (; edit_drawn_to < edit_index; edit_drawn_to++) console_cursor_move(2);
    return;
  }
  uint8_t scrolled = static_cast<uint8_t>(*s.scroll_count - edit_scroll_seen);
  edit_scroll_seen = *s.scroll_count;
  uint16_t back = static_cast<uint16_t>(scrolled * s.width);
  edit_start = edit_start > back ? static_cast<uint16_t>(edit_start - back) : 0;
  uint16_t at = static_cast<uint16_t>(edit_start + edit_index);
  uint16_t row = at / s.width;
  screen_set_cursor(s, static_cast<uint8_t>(at % s.width), static_cast<uint8_t>(row > 24 ? 24 : row));
}

// Draws the line from the cursor's index to its end, then `erase` blanks after it.
void edit_redraw_tail(const char* buffer, uint8_t erase) {
  edit_update_position();
  console_write(buffer + edit_index, static_cast<size_t>(edit_length - edit_index));
  for (uint8_t i = 0; i < erase; i++) console_write(" ", 1);
  edit_drawn_to = static_cast<uint16_t>(edit_length + erase);
}

void edit_delete_at(char* buffer) {
  memmove(buffer + edit_index, buffer + edit_index + 1, edit_length - edit_index - 1);
  edit_length--;
  edit_redraw_tail(buffer, 1);
}

bool edit_insert(char* buffer, size_t n, char ch) {
  if (edit_length + 1u >= n) return false;
  memmove(buffer + edit_index + 1, buffer + edit_index, edit_length - edit_index);
  buffer[edit_index] = ch;
  edit_length++;
  edit_redraw_tail(buffer, 0);
  edit_index++;
  return true;
}

}  // namespace

void line_edit_begin() {
  const TextScreen& s = text_screen();
  edit_start = static_cast<uint16_t>(*s.cursor_y * s.width + *s.cursor_x);
  edit_index = 0;
  edit_length = 0;
  edit_scroll_seen = s.scroll_count ? *s.scroll_count : 0;
  edit_drawn_to = 0;
}

bool line_edit_empty() { return edit_length == 0; }

int8_t line_edit_key(uint8_t key, char* buffer, size_t size) {
  const LineRules& rules = line_rules();
  size_t n = rules.longest && size > rules.longest ? rules.longest : size;
  if (!text_screen().board_cursor) vid_cursor_off();
  int8_t result = 0;
  switch (key) {
    case 1:  // recall: the buffer's current text becomes the line
      if (rules.moves && edit_length == 0 && n > 0) {
        uint8_t len = 0;
        while (len < n - 1 && buffer[len]) len++;
        edit_length = len;
        edit_index = 0;
        edit_redraw_tail(buffer, 0);
        edit_index = len;
      }
      break;
    case 2:
      if (rules.moves && edit_index < edit_length) edit_index++;
      break;
    case 4:
      if (rules.moves && edit_index > 0) edit_index--;
      break;
    case 8:
      if (edit_index > 0) {
        edit_index--;
        edit_delete_at(buffer);
      }
      break;
    case 127:
      if (rules.moves && edit_index < edit_length) edit_delete_at(buffer);
      break;
    case 9:
      do {
        if (!edit_insert(buffer, n, ' ')) break;
      } while ((rules.tab_by_column ? cursor_col() : edit_index) % 4 != 0);
      break;
    case 13:
      if (n > 0) buffer[edit_length] = 0;
      edit_index = edit_length;
      result = 1;
      break;
    case 24:
      if (n > 0) buffer[edit_length] = 0;
      result = -1;
      break;
    default:
      if (key >= 32 && key <= 126) edit_insert(buffer, n, static_cast<char>(key));
      break;
  }
  if (result == 0 && rules.full_ends && edit_length + 1u >= n) {
    buffer[edit_length] = 0;
    result = 1;
  }
  edit_update_position();
  return result;
}

// ---- Line input and the status row -------------------------------------------------

bool line_input(char* buffer, size_t size) {
  if (size == 0) return false;  // no room even for the terminator
  buffer[0] = 0;
  if (size == 1) return true;
  line_edit_begin();
  for (;;) {
    screen_show_cursor(text_screen());
    uint8_t key = 0;
    if (key_buffer_read(&key, 1) == 0) continue;
    int8_t r = line_edit_key(key, buffer, size);
    if (r != 0) {
      vid_cursor_off();
      return r > 0;
    }
  }
}

void status_show(const char* text) {
  uint8_t row[40];
  size_t n = 0;
  while (n < 40 && text[n]) {
    row[n] = static_cast<uint8_t>(text[n]);
    n++;
  }
  memset(row + n, ' ', 40 - n);
  set_reverse_flag(0);
  set_cursor(0, 24);
  set_reverse_flag(1);
  write_text(24 * 40, row, 40);
  set_reverse_flag(0);
}

bool status_prompt(const char* text, char* buffer, size_t size) {
  status_show(text);
  size_t n = strlen(text);
  set_cursor(n < 39 ? static_cast<uint8_t>(n) : 39, 24);
  return line_input(buffer, size);
}
