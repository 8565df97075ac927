// UI kit: text placement, boxes and the standard dialogs.
#include "firmware/ui/ui_kit.h"

#include <cstdio>
#include <cstring>

#include "firmware/ui/serial_console.h"
#include "firmware/ui/ui_base.h"

const uint8_t standard_style[8] = {0x91, 0x85, 0x9A, 0x83, 0x92, 0x7C, 0x81, 0x84};
const UiKit standard_kit = {standard_style, kit_read_key, nullptr, nullptr, kit_place_cursor, nullptr};

// Minute each clock draw last showed, with -1 before any draw; wait_key compares clock_minute with
// status_clock_minute and redraws the 80-wide clock only when they differ.
static int status_clock_minute = -1;
static int status_clock_fit_minute = -1;

// A null text counts as empty, so every placement helper below accepts a null string.
static size_t text_length(const char* text) { return text ? strlen(text) : 0; }

// Writes seven entries of palette 0, one set_palette call per entry, each colour word passed by
// address with a count of 1.
void set_ui_palette() {
  static const uint8_t entries[7] = {2, 3, 6, 7, 11, 14, 15};
  static const uint16_t colours[7] = {0xA800, 0x0555, 0x0015, 0xFFEA, 0x52AA, 0x52BF, 0xAD55};
  for (int i = 0; i < 7; i++) set_palette(0, entries[i], &colours[i], 1);
}

// ---- Text placement -------------------------------------------------------------

uint8_t screen_columns() { return text_screen().width; }

// Example: a box 36 wide gets column (80 - 36) / 2 = 22 on 80 columns and 2 on 40 columns.
uint8_t box_left(uint8_t w) { return static_cast<uint8_t>((screen_columns() - w) / 2); }

// Nothing is written for an empty run or an origin off the screen; otherwise n is cut to the cells
// left on the row, so a run never wraps into the next row: x 70 with n 20 on 80 columns writes 10
// cells at index y * width + 70.
void put_text_clipped(uint8_t x, uint8_t y, const uint8_t* chars, const uint8_t* attributes, uint8_t n) {
  const TextScreen& s = text_screen();
  if (n == 0 || x >= s.width || y > 24) return;
  if (n > s.width - x) n = s.width - x;
  screen_write_cells(s, static_cast<uint16_t>(y * s.width + x), chars, attributes, nullptr, n);
}

// Pads the text with blanks to n cells (at most 80), so a short or null text clears the rest of
// the field; attributes must hold n bytes.
void put_text_attrs(uint8_t x, uint8_t y, const char* text, const uint8_t* attributes, uint8_t n) {
  uint8_t chars[80];
  if (n > 80) n = 80;
  size_t length = text_length(text);
  for (uint8_t i = 0; i < n; i++) chars[i] = i < length ? static_cast<uint8_t>(text[i]) : ' ';
  put_text_clipped(x, y, chars, attributes, n);
}

// One attribute for every cell; 80 bytes cover the cap that put_text_attrs applies.
void put_text(uint8_t x, uint8_t y, const char* text, uint8_t attribute, uint8_t n) {
  uint8_t attributes[80];
  memset(attributes, attribute, sizeof attributes);
  put_text_attrs(x, y, text, attributes, n);
}

// The text starts at (width - length) / 2: "OK" in a field of 10 starts at 4 and leaves 4 blanks
// on each side; an odd leftover blank goes to the right.
void put_text_centred(uint8_t x, uint8_t y, uint8_t width, const char* text, uint8_t attribute) {
  char line[81];
  if (width > 80) width = 80;
  memset(line, ' ', width);
  line[width] = 0;
  size_t length = text_length(text);
  if (length > width) length = width;
  memcpy(line + (width - length) / 2, text, length);
  put_text(x, y, line, attribute, width);
}

// Uses an 80-cell field from column 0; put_text_clipped cuts it to the screen width.
void centred_row(uint8_t row, const char* text, uint8_t attribute) { put_text_centred(0, row, 80, text, attribute); }

// An empty text gives an 80-cell run of blanks in the attribute.
void blank_row(uint8_t row, uint8_t attribute) { centred_row(row, "", attribute); }

// Writes through write_text at offset row * 40, so no attribute is set and the screen width is not
// consulted; rows past 24 are ignored.
void centred_row40(uint8_t row, const char* text) {
  if (row > 24) return;
  uint8_t line[40];
  memset(line, ' ', 40);
  size_t length = text_length(text);
  if (length > 40) length = 40;
  memcpy(line + (40 - length) / 2, text, length);
  write_text(row * 40, line, 40);
}

// Resets the screen state and palette, restores all 256 glyphs of set 0 and switches columns
// before drawing, then paints all 25 rows in UI_PAGE and puts the title on row 0.
void message_page(const char* text) {
  reset_screen_state();
  set_ui_palette();
  for (int g = 0; g < 256; g++) reset_glyph(0, static_cast<uint8_t>(g));
  set_columns('P');
  hide_cursor();
  for (uint8_t row = 0; row < 25; row++) blank_row(row, UI_PAGE);
  centred_row(0, text, UI_TITLE);
}

// Hours 0 and 12 give 12, hour 13 gives 1.
static int twelve_hour(int hour) { return hour % 12 == 0 ? 12 : hour % 12; }

// Right-aligns the text on row 24 with width - n as its column: 9:05 in the morning formats as "
// 9:05 AM " (9 cells) at column 71 for width 80; the minute is kept so a caller can skip redraws
// until it changes.
static void draw_clock(uint8_t width, int* remembered) {
  int hour = clock_hour();
  int minute = clock_minute();
  char text[16];
  int n = snprintf(text, sizeof text, "%2d:%02d %s ", twelve_hour(hour), minute, hour < 12 ? "AM" : "PM");
  put_text(static_cast<uint8_t>(width - n), 24, text, UI_TEXT, static_cast<uint8_t>(n));
  *remembered = minute;
}

// status_clock works on a fixed 80 width, status_clock_fit on the current screen width so it lands
// inside a 40-column screen.
void status_clock() { draw_clock(80, &status_clock_minute); }
void status_clock_fit() { draw_clock(screen_columns(), &status_clock_fit_minute); }

// The text is padded to 79 after a leading blank but only 71 cells are written, leaving columns 71
// to 79 for the 9-cell clock drawn right after.
void status_message(const char* text) {
  char line[82];
  snprintf(line, sizeof line, " %-79s", text ? text : "");
  put_text(0, 24, line, UI_TEXT, 71);
  status_clock();
}

// ---- Boxes ---------------------------------------------------------------------------

void box_text_row(const uint8_t* style, uint8_t x, uint8_t y, uint8_t width, const char* text,
                  size_t length, uint8_t attribute) {
  // Vertical glyph style[5] at both ends in UI_TEXT, the text from column 1 in the given
  // attribute, cut to width - 2 cells; a width over 80 is cut to 80 cells and gets no right edge,
  // and widths below 2 draw nothing; length is used as given, so text need not be terminated.
  if (width < 2) return;
  uint8_t chars[80];
  uint8_t attributes[80];
  uint8_t n = width > 80 ? 80 : width;
  memset(chars, ' ', n);
  memset(attributes, attribute, n);
  if (length > static_cast<size_t>(width - 2)) length = width - 2;
  for (size_t i = 0; i < length && i + 1 < n; i++) chars[i + 1] = static_cast<uint8_t>(text[i]);
  chars[0] = style[5];
  attributes[0] = UI_TEXT;
  if (width <= 80) {
    chars[width - 1] = style[5];
    attributes[width - 1] = UI_TEXT;
  }
  put_text_clipped(x, y, chars, attributes, n);
}

void draw_box_row(const uint8_t* style, uint8_t x, uint8_t y, uint8_t width, const char* text,
                  size_t length, uint8_t attribute) {
  // Unlike box_text_row it refuses widths over 80, so the right edge is drawn whenever anything
  // is.
  if (width < 2 || width > 80) return;
  box_text_row(style, x, y, width, text, length, attribute);
}

// Fill glyph across with first and last at the ends; a title is cut to width - 4 and set between
// blanks in UI_TITLE: "Open" in width 36 gives at = (36 - 4 - 2) / 2 = 15, a blank at 15, text at
// 16 to 19, a blank at 20.
void box_title_row(uint8_t fill, uint8_t x, uint8_t y, uint8_t width, uint8_t first, uint8_t last,
                   const char* title) {
  if (width == 0) return;
  uint8_t chars[80];
  uint8_t attributes[80];
  uint8_t n = width > 80 ? 80 : width;
  memset(chars, fill, n);
  memset(attributes, UI_TEXT, n);
  chars[0] = first;
  if (width <= 80) chars[width - 1] = last;
  if (title) {
    size_t length = strlen(title);
    if (width > 3 && length > static_cast<size_t>(width - 4)) length = width - 4;
    if (length + 2 <= n) {
      size_t at = (width - length - 2) / 2;
      chars[at] = ' ';
      attributes[at] = UI_TITLE;
      for (size_t i = 0; i < length; i++) {
        chars[at + 1 + i] = static_cast<uint8_t>(title[i]);
        attributes[at + 1 + i] = UI_TITLE;
      }
      chars[at + 1 + length] = ' ';
      attributes[at + 1 + length] = UI_TITLE;
    }
  }
  put_text_clipped(x, y, chars, attributes, n);
}

// The shadow column x + w must lie on the screen, and the shadow row y + h must be row 24 or
// above.
static bool shadow_fits_right(uint8_t x, uint8_t w) {
  unsigned right = x + w;
  return right < screen_columns();
}

static bool shadow_fits_below(uint8_t y, uint8_t h) { return y + h < 25; }

// The right shadow runs from row y + 1 to y + h, or to y + h - 1 when no bottom row fits; the
// bottom shadow starts one cell right: a box at (22, 9), 36 by 7, shades column 58 on rows 10 to
// 16 and row 16 from column 23 to 58.
void draw_shadow(uint8_t x, uint8_t y, uint8_t w, uint8_t h) {
  bool right = shadow_fits_right(x, w);
  bool below = shadow_fits_below(y, h);
  uint8_t space = ' ';
  uint8_t attribute = UI_SHADOW;
  if (right) {
    unsigned last = below ? y + h : y + h - 1;
    for (unsigned row = y + 1; row <= last && row <= 24; row++) {
      put_text_clipped(static_cast<uint8_t>(x + w), static_cast<uint8_t>(row), &space, &attribute, 1);
    }
  }
  if (below) {
    unsigned n = w > 80 ? 80 : w;
    put_text(static_cast<uint8_t>(x + 1), static_cast<uint8_t>(y + h), "", UI_SHADOW, static_cast<uint8_t>(n));
  }
}

// The area is saved before the shadow is drawn and takes in the shadow column and row when they
// fit, so a kit's save_area covers every cell the box will touch; the caller draws the box rows
// afterwards.
void kit_open_box(const UiKit* kit, uint8_t x, uint8_t y, uint8_t w, uint8_t h) {
  bool right = shadow_fits_right(x, w);
  bool below = shadow_fits_below(y, h);
  if (kit && kit->save_area) {
    kit->save_area(x, y, static_cast<uint8_t>(w + (right ? 1 : 0)), static_cast<uint8_t>(h + (below ? 1 : 0)),
                   kit->user);
  }
  draw_shadow(x, y, w, h);
}

// ---- Keys ----------------------------------------------------------------------------------

void kit_place_cursor(uint8_t x, uint8_t y, void*) { set_cursor_80_held(x, y); }

// Each pass runs the idle tasks, serves serial key lines and asked-for dumps, redraws the clock on
// a new minute and reshows the 80-column cursor while a dialog holds it shown; BREAK gives -1, no
// key (0) loops again.
int wait_key() {
  for (;;) {
    idle_tasks();
    console_poll_keys();
    if (clock_minute() != status_clock_minute) status_clock();
    if (dialog_cursor_shown) {
      // The 80-column driver shows the cursor where the kit's place_cursor
      // or an application put it.
      show_cursor_80();
    }
    uint8_t key = get_key();
    if (key == KEY_BREAK) return -1;
    if (key != 0) return key;
  }
}

int kit_read_key(void*) { return wait_key(); }

// A kit without read_key falls back to wait_key.
static int read_kit_key(const UiKit* kit) { return kit->read_key ? kit->read_key(kit->user) : wait_key(); }

// Takes unsigned coordinates so a sum such as x + cursor - scroll past 255 is dropped instead of
// wrapping into uint8_t; a null place_cursor leaves the cursor alone.
static void kit_cursor(const UiKit* kit, unsigned x, unsigned y) {
  if (kit->place_cursor && x < 256 && y < 256) {
    kit->place_cursor(static_cast<uint8_t>(x), static_cast<uint8_t>(y), kit->user);
  }
}

// ---- Edit field ------------------------------------------------------------------------------

int8_t kit_field_key(EditField* f, int key) {
  // Cursor moves return 0, edits 1, and keys outside 32..126 that are not listed return -1 for the
  // caller to handle; each memmove carries the terminator, so text stays terminated.
  switch (key) {
    case KEY_LEFT:
      if (f->cursor > 0) f->cursor--;
      return 0;
    case KEY_RIGHT:
      if (f->cursor < f->length) f->cursor++;
      return 0;
    case 129:  // CTRL+A
      f->cursor = 0;
      return 0;
    case 133:  // CTRL+E
      f->cursor = f->length;
      return 0;
    case 139:  // CTRL+K
      f->length = f->cursor = f->scroll = 0;
      f->text[0] = 0;
      return 1;
    case KEY_DEL:
      if (f->cursor == 0) return 0;
      // KEY_DEL removes the character left of the cursor and KEY_DELETE the one under it, shifting
      // the tail one cell left.
      memmove(f->text + f->cursor - 1, f->text + f->cursor, f->length - f->cursor + 1);
      f->cursor--;
      f->length--;
      return 1;
    case KEY_DELETE:
      if (f->cursor >= f->length) return 0;
      memmove(f->text + f->cursor, f->text + f->cursor + 1, f->length - f->cursor);
      f->length--;
      return 1;
    default:
      if (key < 32 || key > 126) return -1;
      // One byte stays for the terminator: capacity 8 holds at most 7 characters, and a full field
      // ignores the key with 0.
      if (f->length + 1 >= f->capacity) return 0;
      memmove(f->text + f->cursor + 1, f->text + f->cursor, f->length - f->cursor + 1);
      f->text[f->cursor++] = static_cast<char>(key);
      f->length++;
      return 1;
  }
}

// The view follows the cursor: width 32, cursor 40 and scroll 0 give scroll 40 - 32 + 1 = 9 and
// the cursor at column x + 31; cells past the text show blanks.
void kit_draw_field(const UiKit* kit, EditField* f, uint8_t x, uint8_t y, uint8_t width, uint8_t attribute) {
  if (width == 0) return;
  if (f->cursor < f->scroll) f->scroll = f->cursor;
  if (f->cursor >= f->scroll + width) f->scroll = f->cursor - width + 1;
  char cells[81];
  uint8_t n = width > 80 ? 80 : width;
  for (uint8_t i = 0; i < n; i++) {
    size_t at = f->scroll + i;
    cells[i] = at < f->length ? f->text[at] : ' ';
  }
  cells[n] = 0;
  put_text(x, y, cells, attribute, n);
  kit_cursor(kit, x + f->cursor - f->scroll, y);
}

// Length is the text up to its terminator or capacity - 1, and a terminator is written there, so
// an unterminated buffer is cut; the cursor starts at the end.
static void field_begin(EditField* f, char* text, size_t capacity) {
  f->text = text;
  f->capacity = capacity;
  size_t length = strnlen(text, capacity ? capacity - 1 : 0);
  text[length] = 0;
  f->length = f->cursor = length;
  f->scroll = 0;
}

// ---- Input box ---------------------------------------------------------------------------------

bool input_box(const UiKit* kit, const char* title, const char* prompt, char* buffer, size_t capacity,
               const char* hint) {
  // A 36 by 7 box from row 9: title, prompt, two rows with the 32-cell field on row 11, a tee row,
  // the hint and the bottom; the buffer is edited in place, so a false return leaves the edits
  // made so far.
  if (!kit || !buffer || capacity == 0) return false;
  const uint8_t* st = kit->style;
  uint8_t x = box_left(36);
  char line[80];
  kit_open_box(kit, x, 9, 36, 7);
  box_title_row(st[4], x, 9, 36, st[0], st[1], title);
  int n = snprintf(line, sizeof line, " %s", prompt ? prompt : "");
  box_text_row(st, x, 10, 36, line, n, UI_TEXT);
  box_text_row(st, x, 11, 36, "", 0, UI_TEXT);
  box_text_row(st, x, 12, 36, "", 0, UI_TEXT);
  box_title_row(st[4], x, 13, 36, st[6], st[7], nullptr);
  n = snprintf(line, sizeof line, " %s", hint ? hint : "");
  box_text_row(st, x, 14, 36, line, n, UI_HINT);
  box_title_row(st[4], x, 15, 36, st[2], st[3], nullptr);

  EditField field;
  field_begin(&field, buffer, capacity);
  for (;;) {
    kit_draw_field(kit, &field, x + 2, 11, 32, UI_HIGHLIGHT);
    int key = read_kit_key(kit);
    if (key < 0) return false;
    if (key == KEY_RETURN) return true;
    if (key == KEY_MENU || key == KEY_ESC || key == KEY_AC_Z) return false;
    kit_field_key(&field, key);
  }
}

// ---- List chooser -----------------------------------------------------------------------------

static void list_item_row(const UiKit* kit, uint8_t x, uint8_t y, uint8_t w, const char* const* items, int i,
                          bool current) {
  // Item i goes on row y + 1 + i as " 1  name", numbered from 1; n is clamped to the bytes
  // snprintf stored.
  char line[96];
  int n = snprintf(line, sizeof line, " %d  %s", i + 1, items[i] ? items[i] : "");
  if (n < 0) n = 0;
  if (n >= static_cast<int>(sizeof line)) n = sizeof line - 1;
  box_text_row(kit->style, x, static_cast<uint8_t>(y + 1 + i), w, line, n, current ? UI_HIGHLIGHT : UI_TEXT);
}

// Width is the widest of 3, each item + 3, the hint and the title + 2, plus 6, capped at columns -
// 1: items "No" and "Delete" with title "Delete file?" and hint "1 or 2" give 14 + 6 = 20; two
// items start at row (21 - 2) / 2 = 9, and height is count + 4.
int choose_from_list(const UiKit* kit, const char* title, const char* const* items, int count,
                     const char* hint) {
  if (!kit || count < 0) return -1;
  const uint8_t* st = kit->style;
  size_t width = 3;
  for (int i = 0; i < count; i++) {
    size_t w = text_length(items[i]) + 3;
    if (w > width) width = w;
  }
  if (text_length(hint) > width) width = text_length(hint);
  if (text_length(title) + 2 > width) width = text_length(title) + 2;
  width += 6;
  uint8_t columns = screen_columns();
  if (width > static_cast<size_t>(columns - 1)) width = columns - 1;
  uint8_t w = static_cast<uint8_t>(width);
  uint8_t x = static_cast<uint8_t>((columns - w) / 2);
  uint8_t y = count > 21 ? 0 : static_cast<uint8_t>((21 - count) / 2);
  unsigned h = count + 4;

  kit_open_box(kit, x, y, w, static_cast<uint8_t>(h > 255 ? 255 : h));
  box_title_row(st[4], x, y, w, st[0], st[1], title);
  int current = 0;
  // Rows below 24 are not drawn, so a long list is shown only as far as the screen reaches.
  for (int i = 0; i < count && y + 1 + i <= 24; i++) list_item_row(kit, x, y, w, items, i, i == current);
  unsigned below = y + count + 1;
  char line[96];
  if (below <= 24) box_title_row(st[4], x, static_cast<uint8_t>(below), w, st[6], st[7], nullptr);
  int n = snprintf(line, sizeof line, " %s", hint ? hint : "");
  if (n >= static_cast<int>(sizeof line)) n = sizeof line - 1;
  if (below + 1 <= 24) box_text_row(st, x, static_cast<uint8_t>(below + 1), w, line, n, UI_HINT);
  if (below + 2 <= 24) box_title_row(st[4], x, static_cast<uint8_t>(below + 2), w, st[2], st[3], nullptr);

  // RETURN gives the current index (-1 for an empty list), a digit 1 to 9 within count picks at
  // once, BREAK, KEY_AC_Z and MENU give -1; only the two rows whose highlight changed are redrawn.
  for (;;) {
    kit_cursor(kit, x + 2, y + 1 + current);
    int key = read_kit_key(kit);
    if (key < 0 || key == KEY_AC_Z || key == KEY_MENU) return -1;
    if (key == KEY_RETURN) return count > 0 ? current : -1;
    int next = current;
    // UP and DOWN wrap: with 3 items, UP from 0 gives (0 + 3 - 1) % 3 = 2.
    if (key == KEY_UP && count > 0) next = (current + count - 1) % count;
    if (key == KEY_DOWN && count > 0) next = (current + 1) % count;
    if (key >= '1' && key <= '9' && key - '1' < count) return key - '1';
    if (next != current) {
      if (y + 1 + current <= 24) list_item_row(kit, x, y, w, items, current, false);
      current = next;
      if (y + 1 + current <= 24) list_item_row(kit, x, y, w, items, current, true);
    }
  }
}

// ---- Confirm and message boxes ------------------------------------------------------------------

static void end_standard_dialog() {
  // Clearing dialog_cursor_shown stops wait_key from reshowing the 80-column cursor before it is
  // hidden.
  dialog_cursor_shown = 0;
  hide_cursor();
}

// A question or a message takes no text: no cursor blinks in it, also none
// that a dialog before it left shown. The highlight marks the current item.
static const UiKit answer_kit = {standard_style, kit_read_key, nullptr, nullptr, nullptr, nullptr};

// "No" is item 0 and starts highlighted, so RETURN at once answers no; only item 1 returns true.
bool confirm_choice(const char* title, const char* action) {
  const char* items[2] = {"No", action};
  end_standard_dialog();
  int chosen = choose_from_list(&answer_kit, title, items, 2, "1 or 2");
  end_standard_dialog();
  return chosen == 1;
}

// A one-item list whose choice is ignored: any way out simply returns.
void message_box(const char* title, const char* text) {
  const char* items[1] = {text};
  end_standard_dialog();
  choose_from_list(&answer_kit, title, items, 1, "RETURN or BREAK");
  end_standard_dialog();
}
