// The editor core: buffer, geometry, drawing, colouring, search and the status
// clock. The key dispatcher, clipboard and undo live in editor_keys.cpp.
#include "firmware/apps/editor/editor_core.h"

#include <cstdio>
#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/sound/sound_driver.h"
#include "firmware/system/clock.h"
#include "firmware/ui/ui_base.h"
#include "firmware/ui/ui_kit.h"

// Starts zeroed apart from current_journal -1 and journaling on, the same values editor_forget
// restores.
EditorPane editor_pane = [] {
  EditorPane p{};
  p.current_journal = -1;
  p.journaling = true;
  return p;
}();

uint32_t editor_beeps = 0;

namespace {

// Alias through which every function here reads and changes the single editor_pane.
EditorPane& e = editor_pane;

constexpr const char* DEFAULT_TITLE = "Zorbel Editor";
constexpr const char* HELP_80 = "^O Save  ^R Load  ^W Find  ^G Help  AC+M Menu";
constexpr const char* HELP_40 = "^G Help  AC+M Menu";
// Screen row 0 holds the title, text rows 0..22 are drawn on screen rows 1..23 (r + 1), and row 24
// holds the status line.
constexpr uint32_t TEXT_ROWS = 23;  // text rows 0..22
constexpr uint32_t LAST_TEXT_ROW = 22;

// Starts at -1, so the first editor_clock_tick after a minute is read always draws the clock.
int clock_minute_shown = -1;  // the minute the status clock last showed

// With no allocator hook set, every request, a free included, returns null as if refused.
void* ask_block(uint8_t slot, void* old, uint32_t size) {
  return e.allocator ? e.allocator(slot, old, size) : nullptr;
}

// Lines past the end count as empty, so callers can ask about a cursor line without checking
// line_count.
uint32_t line_length(uint32_t line) { return line < e.line_count ? e.line_lengths[line] : 0; }

// Every word needs a space on both sides: is_keyword takes each word from one space to the next,
// so the leading and trailing spaces must stay.
const char* keywords =
    " False None True and as assert async await break class continue def del elif else except "
    "finally for from global if import in is lambda nonlocal not or pass raise return try while "
    "with yield ";

// Lengths outside 2..8 are rejected at once, since "as" is the shortest word in the list and
// "continue" and "nonlocal" the longest. Example: "def" with n 3 matches the " def " entry.
bool is_keyword(const uint8_t* word, uint32_t n) {
  if (n < 2 || n > 8) return false;
  for (const char* p = keywords; *p; p++) {
    if (*p != ' ') continue;
    const char* start = p + 1;
    const char* end = strchr(start, ' ');
    if (!end) break;
    if (static_cast<uint32_t>(end - start) == n && memcmp(start, word, n) == 0) return true;
  }
  return false;
}

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
// Folds only ASCII A-Z, so editor_find ignores case for those letters alone.
uint8_t fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

// Draws the text of a row of W cells with their attributes.
void put_cells(uint32_t x, uint32_t y, const uint8_t* chars, const uint8_t* attributes, uint32_t n) {
  // n is capped at 80 and the text is terminated inside the 81-byte buffer.
  char text[81];
  if (n > 80) n = 80;
  memcpy(text, chars, n);
  text[n] = 0;
  put_text_attrs(static_cast<uint8_t>(x), static_cast<uint8_t>(y), text, attributes, static_cast<uint8_t>(n));
}

// Centres "title  name" plus "*" when modified on row 0. room is w - 6 - strlen(title), and a
// longer name keeps only its last room characters: at w 40 with the 13-character default title,
// room is 21, so a 30-character name shows its last 21.
void draw_title() {
  uint32_t w = editor_width();
  const char* title = e.title ? e.title : DEFAULT_TITLE;
  const char* name = e.file_name[0] ? e.file_name : "new";
  int room = static_cast<int>(w) - 6 - static_cast<int>(strlen(title));
  if (room < 0) room = 0;
  size_t name_length = strlen(name);
  if (name_length > static_cast<size_t>(room)) name += name_length - room;
  char text[200];
  int n = snprintf(text, sizeof text, "%s  %s%s", title, name, e.modified ? "*" : "");
  if (n < 0) n = 0;
  if (static_cast<uint32_t>(n) > w) n = static_cast<int>(w);
  uint8_t row[80];
  uint8_t attributes[80];
  memset(row, ' ', sizeof row);
  memset(attributes, EDITOR_ATTR_TITLE, sizeof attributes);
  memcpy(row + (w - n) / 2, text, n);
  put_cells(0, 0, row, attributes, w);
  // Records the flag that was drawn, so editor_status_line redraws the title only when modified
  // changes.
  e.title_modified = e.modified;
}

void draw_status_clock() {
  status_clock_fit();
  // Recording the minute lets editor_clock_tick redraw only when the clock's minute moves on.
  clock_minute_shown = clock_minute();
}

}  // namespace

// ---- Helpers ---------------------------------------------------------------------

void editor_beep() {
  editor_beeps++;
  beep();
}

// There are only two widths: 80 when the screen has at least 80 columns, otherwise 40.
uint32_t editor_width() { return screen_columns() >= 80 ? 80 : 40; }
// A line may fill all 23 text rows: at width 80 the limit is 1839, and 1839 / 80 + 1 gives 23
// rows.
uint32_t editor_longest_line() { return TEXT_ROWS * editor_width() - 1; }
// A line of exactly w characters takes two rows, since the cursor can sit after its last
// character: at w 40, length 39 gives 1 row and length 40 gives 2.
uint32_t editor_rows_of(uint32_t line) { return line_length(line) / editor_width() + 1; }

// Byte offset of a line's start, counting each line plus its newline. Lines at or below top_line
// start from the cached top_offset; lines above it are summed from 0.
uint32_t editor_line_offset(uint32_t line) {
  uint32_t offset = 0;
  uint32_t from = 0;
  if (line >= e.top_line) {
    offset = e.top_offset;
    from = e.top_line;
  }
  for (uint32_t i = from; i < line && i < e.line_count; i++) offset += e.line_lengths[i] + 1u;
  return offset;
}

uint32_t editor_cursor_offset() { return editor_line_offset(e.cursor_line) + e.cursor_column; }

// Text row of the cursor counted from top_line, capped at cap; a cursor above the top gives 0.
// Callers pass LAST_TEXT_ROW + 1 to learn whether the cursor is off screen.
uint32_t editor_cursor_row(uint32_t cap) {
  if (e.cursor_line < e.top_line) return 0;
  uint32_t r = 0;
  for (uint32_t i = e.top_line; i < e.cursor_line; i++) {
    r += editor_rows_of(i);
    if (r > cap) return cap;
  }
  r += e.cursor_column / editor_width();
  return r > cap ? cap : r;
}

void editor_move_top(uint32_t n, bool table_changed_above) {
  if (e.line_count == 0) {
    e.top_line = 0;
    e.top_offset = 0;
    return;
  }
  if (n >= e.line_count) n = e.line_count - 1;
  if (table_changed_above || n < e.top_line) {
    uint32_t offset = 0;
    for (uint32_t i = 0; i < n; i++) offset += e.line_lengths[i] + 1u;
    e.top_offset = offset;
  } else {
    for (uint32_t i = e.top_line; i < n; i++) e.top_offset += e.line_lengths[i] + 1u;
  }
  e.top_line = n;
}

// Removes only the length entry; the text and top_offset are the caller's to adjust.
void editor_remove_line_entry(uint32_t line) {
  if (line >= e.line_count) return;
  memmove(&e.line_lengths[line], &e.line_lengths[line + 1], (e.line_count - line - 1) * sizeof(uint16_t));
  e.line_count--;
}

// Checks neither bounds nor capacity: the caller must first have room from editor_grow_lines, with
// line at most line_count.
void editor_insert_line_entry(uint32_t line, uint32_t length) {
  memmove(&e.line_lengths[line + 1], &e.line_lengths[line], (e.line_count - line) * sizeof(uint16_t));
  e.line_lengths[line] = static_cast<uint16_t>(length);
  e.line_count++;
}

void editor_offset_position(uint32_t offset, uint32_t* line, uint32_t* column) {
  uint32_t start = 0;
  for (uint32_t i = 0; i < e.line_count; i++) {
    uint32_t end = start + e.line_lengths[i];
    if (end >= offset || i + 1 == e.line_count) {
      *line = i;
      uint32_t c = offset > start ? offset - start : 0;
      *column = c > e.line_lengths[i] ? e.line_lengths[i] : c;
      return;
    }
    start = end + 1;
  }
  *line = 0;
  *column = 0;
}

bool editor_marked_region(uint32_t* start, uint32_t* end) {
  if (!e.mark_on || e.line_count == 0) return false;
  // The mark is clamped into the current text, since edits may have removed its line or columns.
  uint32_t line = e.mark_line < e.line_count ? e.mark_line : e.line_count - 1;
  uint32_t column = e.mark_column < e.line_lengths[line] ? e.mark_column : e.line_lengths[line];
  uint32_t mark = editor_line_offset(line) + column;
  uint32_t cursor = editor_cursor_offset();
  *start = mark < cursor ? mark : cursor;
  *end = mark < cursor ? cursor : mark;
  return true;
}

// ---- Owner set-up ---------------------------------------------------------------

void editor_set_allocator(BlockAllocator hook) { e.allocator = hook; }

// Drops every pointer and count without freeing anything; allocator, title, key help, colouring,
// insert mode and file name are kept.
void editor_forget() {
  e.text = nullptr;
  e.text_length = e.text_capacity = 0;
  e.line_lengths = nullptr;
  e.line_count = e.line_capacity = 0;
  e.cursor_line = 0;
  e.cursor_column = 0;
  e.top_line = e.top_offset = 0;
  e.clipboard = nullptr;
  e.clip_length = 0;
  e.clip_whole_line = false;
  for (int j = 0; j < 2; j++) {
    e.journals[j] = UndoJournal{};
    e.journal_data[j] = nullptr;
    e.journal_capacity[j] = 0;
  }
  e.current_journal = -1;
  e.last_journal = 0;
  e.journaling = true;
  e.mark_on = false;
  e.mark_line = 0;
  e.mark_column = 0;
  e.modified = false;
  e.showing = false;
  e.loaded = false;
}

void editor_free() {
  // Each held block is returned through a size-0 request to its own slot.
  if (e.text) ask_block(EDITOR_SLOT_TEXT, e.text, 0);
  if (e.line_lengths) ask_block(EDITOR_SLOT_LINES, e.line_lengths, 0);
  if (e.clipboard) ask_block(EDITOR_SLOT_CLIP, e.clipboard, 0);
  for (uint8_t j = 0; j < 2; j++) {
    if (e.journal_data[j]) ask_block(static_cast<uint8_t>(EDITOR_SLOT_JOURNAL + j), e.journal_data[j], 0);
  }
  editor_forget();
}

void editor_set_title(const char* title) { e.title = title; }
void editor_set_key_help(const char* help) { e.key_help = help; }
void editor_set_colouring(bool on) { e.colouring = on; }
void editor_set_insert_mode(bool on) { e.insert_mode = on; }
void editor_set_modified(bool on) { e.modified = on; }
void editor_set_active(bool on) { e.showing = on; }

void editor_set_file_name(const char* name) {
  snprintf(e.file_name, sizeof e.file_name, "%s", name ? name : "");
  // Setting title_modified opposite to modified makes the next editor_status_line redraw the title
  // with the new name.
  e.title_modified = !e.modified;
}

// ---- Buffer -----------------------------------------------------------------------

bool editor_grow_text(uint32_t n) {
  // The sum is taken in 64 bits so it cannot wrap. Growth adds 1024 spare bytes: length 100 at
  // capacity 100 with n 1 asks for 1125. On refusal the old text stays and false is returned.
  uint64_t need = static_cast<uint64_t>(e.text_length) + n;
  if (need <= e.text_capacity) return true;
  uint64_t size = need + 1024;
  if (size > 0x7FFFFFF0u) return false;
  void* block = ask_block(EDITOR_SLOT_TEXT, e.text, static_cast<uint32_t>(size));
  if (!block) return false;
  e.text = static_cast<uint8_t*>(block);
  e.text_capacity = static_cast<uint32_t>(size);
  return true;
}

bool editor_grow_lines(uint32_t n) {
  uint64_t need = static_cast<uint64_t>(e.line_count) + n;
  if (need <= e.line_capacity) return true;
  // Adds a quarter of the current count plus 32 entries, at 2 bytes each: count 100 at capacity
  // 100 with n 1 gives 158 entries, or 316 bytes.
  uint64_t entries = need + e.line_count / 4 + 32;
  if (entries * 2 > 0x7FFFFFF0u) return false;
  void* block = ask_block(EDITOR_SLOT_LINES, e.line_lengths, static_cast<uint32_t>(entries * 2));
  if (!block) return false;
  e.line_lengths = static_cast<uint16_t*>(block);
  e.line_capacity = static_cast<uint32_t>(entries);
  return true;
}

// Frees only the text and line blocks; the clipboard and journal blocks are kept and just the
// journal counts are reset. loaded stays false until both new blocks are obtained.
bool editor_new(const char* name) {
  if (!e.allocator) return false;
  if (e.text) ask_block(EDITOR_SLOT_TEXT, e.text, 0);
  if (e.line_lengths) ask_block(EDITOR_SLOT_LINES, e.line_lengths, 0);
  e.text = nullptr;
  e.text_length = e.text_capacity = 0;
  e.line_lengths = nullptr;
  e.line_count = e.line_capacity = 0;
  e.loaded = false;
  if (!editor_grow_text(1) || !editor_grow_lines(1)) return false;
  e.line_count = 1;
  e.line_lengths[0] = 0;
  e.cursor_line = 0;
  e.cursor_column = 0;
  e.top_line = e.top_offset = 0;
  e.modified = false;
  e.mark_on = false;
  e.journals[0].count = 0;
  e.journals[1].count = 0;
  e.loaded = true;
  editor_set_file_name(name);
  return true;
}

// Returns 0 on success, 1 when nothing is open or memory is refused, and 2 once a line would pass
// editor_longest_line. Newlines are counted first so the line table grows once; each '\n' starts a
// new entry of 0, and the newline bytes stay in the text.
uint8_t editor_append_text(const uint8_t* bytes, uint32_t n) {
  if (!e.loaded) return 1;
  uint32_t breaks = 0;
  for (uint32_t i = 0; i < n; i++)
    if (bytes[i] == '\n') breaks++;
  if (!editor_grow_text(n) || !editor_grow_lines(breaks)) return 1;
  uint32_t longest = editor_longest_line();
  for (uint32_t i = 0; i < n; i++) {
    if (bytes[i] == '\n') {
      e.line_lengths[e.line_count++] = 0;
    } else {
      uint32_t length = e.line_lengths[e.line_count - 1] + 1u;
      if (length > longest) return 2;
      e.line_lengths[e.line_count - 1] = static_cast<uint16_t>(length);
    }
  }
  memcpy(e.text + e.text_length, bytes, n);
  e.text_length += n;
  return 0;
}

void editor_finish_load() {
  // A text ending in a newline drops its final empty line and that newline byte: "ab\n" goes from
  // lines [2, 0] and length 3 to [2] and length 2. A count of at least 2 keeps one line.
  if (e.loaded && e.line_count >= 2 && e.line_lengths[e.line_count - 1] == 0) {
    e.line_count--;
    e.text_length--;
  }
  e.modified = false;
}

bool editor_reserve(uint32_t n) { return editor_grow_text(n); }

const uint8_t* editor_text(uint32_t* length) {
  *length = e.text_length;
  return e.text;
}

uint32_t editor_line_count() { return e.line_count; }

// A line past the end gives length 0 and a pointer to the start of the text.
const uint8_t* editor_line_text(uint32_t n, uint32_t* length) {
  if (n >= e.line_count) {
    *length = 0;
    return e.text;
  }
  *length = e.line_lengths[n];
  return e.text + editor_line_offset(n);
}

// Accepts lead bytes C2..DF, E0..EF and F0..F7 followed by 1, 2 or 3 bytes in 80..BF; any other
// byte, a stray continuation byte included, fails.
bool editor_text_is_utf8() {
  const uint8_t* t = e.text;
  uint32_t n = e.text_length;
  for (uint32_t i = 0; i < n;) {
    uint8_t b = t[i];
    uint32_t follow;
    if (b < 0x80) follow = 0;
    else if (b >= 0xC2 && b <= 0xDF) follow = 1;
    else if (b >= 0xE0 && b <= 0xEF) follow = 2;
    else if (b >= 0xF0 && b <= 0xF7) follow = 3;
    else return false;
    // Catches a sequence cut off by the end of the text; since i < n, n - i - 1 cannot wrap.
    if (follow > n - i - 1) return false;
    for (uint32_t k = 1; k <= follow; k++)
      if (t[i + k] < 0x80 || t[i + k] > 0xBF) return false;
    i += follow + 1;
  }
  return true;
}

bool editor_is_open() { return e.loaded; }
bool editor_is_modified() { return e.modified; }
bool editor_insert_mode() { return e.insert_mode; }

// Recounts the line lengths from the text. Entries beyond line_capacity are not written, and
// line_count is capped at the capacity.
void editor_rebuild_lines() {
  uint32_t count = 1;
  uint32_t length = 0;
  for (uint32_t i = 0; i < e.text_length; i++) {
    if (e.text[i] == '\n') {
      if (count < e.line_capacity) e.line_lengths[count - 1] = static_cast<uint16_t>(length);
      count++;
      length = 0;
    } else {
      length++;
    }
  }
  if (count <= e.line_capacity) e.line_lengths[count - 1] = static_cast<uint16_t>(length);
  e.line_count = count <= e.line_capacity ? count : e.line_capacity;
}

// ---- Cursor and view ------------------------------------------------------------

void editor_get_cursor(uint32_t* line, uint16_t* column, uint32_t* top_line) {
  *line = e.cursor_line;
  *column = e.cursor_column;
  *top_line = e.top_line;
}

// Walks back from the cursor's line while whole earlier lines still fit above row r, then returns
// the topmost line that keeps the cursor at or above row r. d starts at the cursor's row within
// its own line.
uint32_t editor_top_for_row(uint32_t r) {
  uint32_t d = e.cursor_column / editor_width();
  uint32_t t = e.cursor_line;
  while (t > 0 && d + editor_rows_of(t - 1) <= r) {
    d += editor_rows_of(t - 1);
    t--;
  }
  return t;
}

// Clamps the line and column. A row of 0 or more (capped at 22) places the cursor near that screen
// row; -1 scrolls only when the cursor would be off screen. Only the top moves: nothing is drawn.
void editor_goto(uint32_t line, uint32_t column, int row) {
  if (!e.loaded || e.line_count == 0) return;
  if (line >= e.line_count) line = e.line_count - 1;
  if (column > e.line_lengths[line]) column = e.line_lengths[line];
  e.cursor_line = line;
  e.cursor_column = static_cast<uint16_t>(column);
  if (row >= 0) {
    editor_move_top(editor_top_for_row(row > 22 ? 22 : static_cast<uint32_t>(row)), false);
  } else if (e.cursor_line < e.top_line) {
    editor_move_top(e.cursor_line, false);
  } else if (editor_cursor_row(LAST_TEXT_ROW + 1) > LAST_TEXT_ROW) {
    editor_move_top(editor_top_for_row(LAST_TEXT_ROW), false);
  }
}

void editor_set_top_line(uint32_t n) {
  if (!e.loaded) return;
  // The top never goes below the cursor's line.
  editor_move_top(n < e.cursor_line ? n : e.cursor_line, false);
}

void editor_place_cursor() {
  uint32_t w = editor_width();
  uint32_t x = e.cursor_column % w;
  // One is added because screen row 0 is the title.
  uint32_t y = 1 + editor_cursor_row(LAST_TEXT_ROW);
  if (w == 80) {
    set_cursor_80(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
  } else {
    set_cursor(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
    show_cursor_40();
  }
}

// Draws only when the top had to move; a cursor already on screen returns at once.
void editor_follow_cursor() {
  if (e.cursor_line < e.top_line) {
    editor_move_top(e.cursor_line, false);
  } else if (editor_cursor_row(LAST_TEXT_ROW + 1) <= LAST_TEXT_ROW) {
    return;
  } else {
    editor_move_top(editor_top_for_row(LAST_TEXT_ROW), false);
  }
  editor_draw_from(e.top_line);
}

// ---- Drawing -------------------------------------------------------------------------

void editor_colour_line(const uint8_t* bytes, uint32_t n, uint8_t* attributes) {
  uint32_t i = 0;
  while (i < n) {
    uint8_t c = bytes[i];
    uint32_t start = i;
    uint8_t attribute = EDITOR_ATTR_TEXT;
    if (c == '#') {
      i = n;
      attribute = EDITOR_ATTR_COMMENT;
    } else if (c == '"' || c == '\'') {
      i++;
      while (i < n && bytes[i] != c) i += bytes[i] == '\\' ? 2 : 1;
      i = i < n ? i + 1 : n;
      attribute = EDITOR_ATTR_STRING;
    } else if (is_digit(c) || is_letter(c)) {
      i++;
      while (i < n && (is_letter(bytes[i]) || is_digit(bytes[i]))) i++;
      if (!is_digit(c) && is_keyword(bytes + start, i - start)) attribute = EDITOR_ATTR_KEYWORD;
    } else {
      i++;
    }
    for (uint32_t k = start; k < i && k < n; k++) attributes[k] = attribute;
  }
}

// Draws slice k, columns k*w onwards, of the line at offset onto text row r, starting at cell s;
// cells past the line's end are blank.
void editor_draw_row(uint32_t r, uint32_t line, uint32_t offset, uint32_t k, uint32_t s) {
  uint32_t w = editor_width();
  if (s >= w || r > LAST_TEXT_ROW) return;
  uint32_t cells = w - s;
  uint8_t chars[80];
  uint8_t attributes[80];
  memset(chars, ' ', cells);
  memset(attributes, EDITOR_ATTR_TEXT, cells);
  uint32_t length = line_length(line);
  uint32_t first = k * w + s;
  uint32_t shown = 0;
  if (first < length) {
    shown = length - first;
    if (shown > cells) shown = cells;
    memcpy(chars, e.text + offset + first, shown);
  }
  if (shown > 0 && e.colouring) {
    // Static, so the 1840 bytes (23 * 80, the longest line at width 80) stay off the stack. The
    // whole line is coloured because a string or comment may start in an earlier slice.
    static uint8_t line_attributes[1840];
    uint32_t n = length < sizeof line_attributes ? length : sizeof line_attributes;
    editor_colour_line(e.text + offset, n, line_attributes);
    for (uint32_t i = 0; i < shown && first + i < n; i++) attributes[i] = line_attributes[first + i];
  }
  uint32_t start, end;
  if (shown > 0 && editor_marked_region(&start, &end)) {
    for (uint32_t i = 0; i < shown; i++) {
      uint32_t at = offset + first + i;
      // The mark is tested on absolute text offsets, so highlighting follows the region across
      // rows and lines.
      if (at >= start && at < end) attributes[i] = EDITOR_ATTR_MARKED;
    }
  }
  put_cells(s, r + 1, chars, attributes, cells);
}

// Skips the rows of lines above line, draws every row from there to row 22, then blanks the rows
// the text does not reach.
void editor_draw_from(uint32_t line) {
  if (!e.loaded) return;
  uint32_t w = editor_width();
  uint32_t from = line > e.top_line ? line : e.top_line;
  uint32_t r = 0;
  uint32_t offset = e.top_offset;
  for (uint32_t i = e.top_line; i < from && i < e.line_count; i++) {
    r += editor_rows_of(i);
    offset += e.line_lengths[i] + 1u;
    if (r > LAST_TEXT_ROW) return;
  }
  for (uint32_t i = from; i < e.line_count && r <= LAST_TEXT_ROW; i++) {
    uint32_t rows = editor_rows_of(i);
    for (uint32_t k = 0; k < rows && r <= LAST_TEXT_ROW; k++, r++) editor_draw_row(r, i, offset, k, 0);
    offset += e.line_lengths[i] + 1u;
  }
  uint8_t blank[80];
  uint8_t attributes[80];
  memset(blank, ' ', sizeof blank);
  memset(attributes, EDITOR_ATTR_TEXT, sizeof attributes);
  for (; r <= LAST_TEXT_ROW; r++) put_cells(0, r + 1, blank, attributes, w);
}

// Redraws one line's rows from column on, for an edit confined to that line; the first row starts
// at column % w and later rows at 0.
void editor_draw_line_rows(uint32_t line, uint32_t column) {
  if (!e.loaded || line < e.top_line || line >= e.line_count) return;
  uint32_t w = editor_width();
  uint32_t r = 0;
  for (uint32_t i = e.top_line; i < line; i++) {
    r += editor_rows_of(i);
    if (r > LAST_TEXT_ROW) return;
  }
  uint32_t offset = editor_line_offset(line);
  uint32_t rows = editor_rows_of(line);
  for (uint32_t k = column / w; k < rows; k++) {
    if (r + k > LAST_TEXT_ROW) break;
    editor_draw_row(r + k, line, offset, k, k == column / w ? column % w : 0);
  }
}

void editor_redraw() {
  e.showing = true;
  set_ui_palette();
  draw_title();
  editor_draw_from(e.top_line);
}

// Counts the cursor's current row (capped at 22) and recomputes the top so the cursor lands on
// that row again, then redraws everything.
void editor_draw_page() {
  uint32_t target = 0;
  if (e.cursor_line >= e.top_line) {
    for (uint32_t i = e.top_line; i < e.cursor_line && target <= LAST_TEXT_ROW; i++) target += editor_rows_of(i);
  }
  if (target > LAST_TEXT_ROW) target = LAST_TEXT_ROW;
  editor_move_top(editor_top_for_row(target), false);
  editor_redraw();
}

// A message replaces the whole row. Otherwise it shows " line:column  INS/OVR ", an up glyph when
// the cursor is past its line's first row, a down glyph when the line has rows below, MARK, the
// key help from column 19 (18 at width 40), and the clock at width 80 only.
void editor_status_line(const char* message) {
  uint32_t w = editor_width();
  if (e.modified != e.title_modified) draw_title();
  uint8_t row[81];
  uint8_t attributes[80];
  memset(row, ' ', sizeof row);
  memset(attributes, EDITOR_ATTR_STATUS, sizeof attributes);
  if (message) {
    size_t n = strlen(message);
    if (n > w) n = w;
    memcpy(row, message, n);
    put_cells(0, 24, row, attributes, w);
    return;
  }
  char text[96];
  uint32_t length = line_length(e.cursor_line);
  int n = snprintf(text, sizeof text, " %lu:%u  %s ", static_cast<unsigned long>(e.cursor_line + 1),
                   static_cast<unsigned>(e.cursor_column + 1), e.insert_mode ? "INS" : "OVR");
  if (n < 0) n = 0;
  text[n++] = static_cast<char>(e.cursor_column >= w ? EDITOR_GLYPH_UP : ' ');
  text[n++] = static_cast<char>(length / w > e.cursor_column / w ? EDITOR_GLYPH_DOWN : ' ');
  if (e.mark_on) {
    memcpy(text + n, " MARK", 5);
    n += 5;
  }
  if (static_cast<uint32_t>(n) > w) n = static_cast<int>(w);
  memcpy(row, text, n);
  const char* help = e.key_help ? e.key_help : (w >= 80 ? HELP_80 : HELP_40);
  uint32_t from = w >= 80 ? 19 : 18;
  size_t help_length = strlen(help);
  if (help_length > w - from) help_length = w - from;
  memcpy(row + from, help, help_length);
  put_cells(0, 24, row, attributes, w);
  if (w >= 80) draw_status_clock();
}

// Highlights n characters from the cursor by writing them straight to the screen, clipped to the
// line end and the last text row; on false redraws the cursor's line to clear the highlight.
void editor_show_found(uint32_t n, bool on) {
  if (!e.loaded) return;
  if (!on) {
    editor_draw_line_rows(e.cursor_line, 0);
    return;
  }
  if (e.cursor_line < e.top_line) return;
  uint32_t w = editor_width();
  uint32_t length = line_length(e.cursor_line);
  uint32_t from = e.cursor_column;
  uint32_t to = from + n < length ? from + n : length;
  uint32_t line_row = 0;
  for (uint32_t i = e.top_line; i < e.cursor_line; i++) {
    line_row += editor_rows_of(i);
    if (line_row > LAST_TEXT_ROW) return;
  }
  uint32_t offset = editor_line_offset(e.cursor_line);
  uint8_t attributes[80];
  memset(attributes, EDITOR_ATTR_MARKED, sizeof attributes);
  while (from < to) {
    uint32_t r = line_row + from / w;
    if (r > LAST_TEXT_ROW) break;
    uint32_t x = from % w;
    uint32_t run = w - x;
    if (run > to - from) run = to - from;
    put_cells(x, r + 1, e.text + offset + from, attributes, run);
    from += run;
  }
}

void editor_clock_tick() {
  if (!e.loaded || !e.showing || editor_width() < 80) return;
  uint32_t now = EmuMillis();
  // Polls at most once every 1000 ms; the unsigned subtraction still works when EmuMillis wraps.
  if (now - e.clock_polled_ms < 1000) return;
  e.clock_polled_ms = now;
  if (clock_minute() != clock_minute_shown) draw_status_clock();
}

// ---- Search ---------------------------------------------------------------------------

bool editor_find(const char* text, uint32_t* line, uint32_t* column, int direction) {
  if (!e.loaded || e.text_length == 0 || *line >= e.line_count || !text) return false;
  const uint8_t* pattern = reinterpret_cast<const uint8_t*>(text);
  int64_t n = static_cast<int64_t>(strlen(text));
  auto match_at = [&](uint32_t offset, int64_t p) {
    for (int64_t k = 0; k < n; k++)
      if (fold(e.text[offset + p + k]) != fold(pattern[k])) return false;
    return true;
  };
  uint32_t l = *line;
  uint32_t offset = editor_line_offset(l);
  if (direction > 0) {
    int64_t p = *column;
    for (;;) {
      int64_t length = e.line_lengths[l];
      for (; p + n <= length; p++) {
        if (match_at(offset, p)) {
          *line = l;
          *column = static_cast<uint32_t>(p);
          return true;
        }
      }
      offset += e.line_lengths[l] + 1u;
      if (++l >= e.line_count) return false;
      p = 0;
    }
  }
  int64_t p = static_cast<int64_t>(*column);
  for (;;) {
    int64_t length = e.line_lengths[l];
    // Clamps the start so the pattern fits; a pattern longer than the line gives a negative p and
    // the line is skipped.
    if (p > length - n) p = length - n;
    for (; p >= 0; p--) {
      if (match_at(offset, p)) {
        *line = l;
        *column = static_cast<uint32_t>(p);
        return true;
      }
    }
    if (l == 0) return false;
    l--;
    offset -= e.line_lengths[l] + 1u;
    // A large start that the clamp above turns into the last place the pattern fits on the
    // previous line.
    p = INT64_MAX / 2;
  }
}
