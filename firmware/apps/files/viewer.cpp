/*
 * Shows file bytes on three screens. viewer_screen pages a memory buffer in 80 columns as text
 * lines or 16-byte hex rows, with scrolling, a find without case and a hex/text toggle; its
 * position lives in viewer_state and the buffer in view_bytes and view_length, set on entry and
 * not owned. viewer_load feeds it the active panel's selected file, pointing into the ROM image or
 * reading up to 256 KB of an SD or NET file into a ram_alloc block freed afterwards;
 * viewer_for_python wraps it with the palette and column mode saved and restored. text_pager is a
 * separate 40-column pager that reads an open file line by line on HANDLE_GENERAL, keeping a table
 * of page start offsets to go back and to search without loading the file.
 */
#include "firmware/apps/files/viewer.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "firmware/apps/files/files_app.h"
#include "firmware/files/file_layer.h"
#include "firmware/files/rom_image.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/memory.h"
#include "firmware/ui/console.h"
#include "firmware/ui/ui_kit.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/text_screen.h"

ViewerState viewer_state;
// Not cleared by viewer_screen, so the last search text carries over to the next viewing.
char view_find[32];

namespace {

ViewerState& v = viewer_state;
const uint8_t* view_bytes = nullptr;
uint32_t view_length = 0;
constexpr uint8_t VIEW_ROWS = 23;  // rows 1..23
// One less than the 23 rows, so a page forward keeps the old bottom row as the new top row.
constexpr uint8_t PAGE_STEPS = 22;

// Walks back to the byte after the previous LF, or to 0.
uint32_t line_start(uint32_t at) {
  while (at > 0 && view_bytes[at - 1] != '\n') at--;
  return at;
}

// In hex the result can pass view_length, so callers compare it with view_length; in text it is
// the offset after the next LF, or view_length at the end.
uint32_t next_row(uint32_t at) {
  if (v.hex_view) return at + 16;
  while (at < view_length && view_bytes[at] != '\n') at++;
  return at < view_length ? at + 1 : view_length;
}

// In text, from a line start this is the start of the line before.
uint32_t previous_row(uint32_t at) {
  if (v.hex_view) return at >= 16 ? at - 16 : 0;
  if (at == 0) return 0;
  return line_start(at - 1);
}

uint32_t last_row() {
  if (view_length == 0) return 0;
  // Offset of the last 16-byte row: a length of 40 gives 39 & ~15 = 32.
  if (v.hex_view) return (view_length - 1) & ~15u;
  return line_start(view_length - 1);
}

void draw_row(uint8_t row, uint32_t at, bool in_range) {
  uint8_t text[80], attrs[80];
  memset(text, ' ', 80);
  // The row whose start equals found is highlighted with attribute 19 instead of 17.
  uint8_t attribute = in_range && int64_t(at) == v.found ? 19 : 17;
  memset(attrs, attribute, 80);
  if (in_range && at < view_length) {
    // Hex layout: six-digit offset, then bytes three columns apart from column 9 with one extra
    // gap after the eighth (byte 8 at column 34), and the printable bytes between bars at 58 and
    // 75.
    if (v.hex_view) {
      char off[12];
      snprintf(off, sizeof off, "%06lX", (unsigned long)at);
      memcpy(text, off, 6);
      static const char digits[] = "0123456789ABCDEF";
      for (uint32_t i = 0; i < 16 && at + i < view_length; i++) {
        uint8_t b = view_bytes[at + i];
        uint32_t hx = 9 + 3 * i + (i >= 8 ? 1 : 0);
        text[hx] = uint8_t(digits[b >> 4]);
        text[hx + 1] = uint8_t(digits[b & 15]);
        text[59 + i] = b >= 32 && b <= 126 ? b : '.';
      }
      text[58] = '|';
      text[75] = '|';
    } else {
      // Text starts at column 1 and stops at column 78; CR is dropped, a tab becomes one space and
      // other unprintable bytes show as '.'.
      uint32_t col = 1;
      for (uint32_t i = at; i < view_length && view_bytes[i] != '\n' && col < 79; i++) {
        uint8_t b = view_bytes[i];
        if (b == '\r') continue;
        if (b == '\t') b = ' ';
        text[col++] = b >= 32 && b <= 126 ? b : '.';
      }
    }
  }
  put_text_clipped(0, row, text, attrs, 80);
}

void draw_all() {
  uint32_t at = v.top;
  for (uint8_t row = 1; row <= VIEW_ROWS; row++) {
    // Rows past the end are drawn blank.
    draw_row(row, at, at < view_length);
    at = next_row(at);
  }
}

void draw_status() {
  char text[120];
  unsigned long percent = view_length ? (unsigned long)(uint64_t(v.top) * 100 / view_length) : 100;
  snprintf(text, sizeof text, "%3lu%%  %s\234\235 SPACE B  F Find  N Next  H %s  BREAK Out", percent,
           v.not_found ? "Not found.  " : "", v.hex_view ? "Text" : "Hex");
  status_message(text);
}

// Moves top by a number of row steps (negative: up); one row scrolls.
void move(int steps) {
  uint32_t old = v.top;
  uint32_t at = v.top;
  if (steps > 0) {
    for (int i = 0; i < steps; i++) {
      uint32_t next = next_row(at);
      // Forward moves stop at last_row, so the top never passes the last row.
      if (next >= view_length) {
        at = last_row();
        break;
      }
      at = next;
    }
  } else {
    for (int i = 0; i < -steps && at > 0; i++) at = previous_row(at);
  }
  v.top = at;
  if (v.top == old) return;
  // One row down, without clamping: the 22 lower rows move up one and only the new bottom row is
  // drawn.
  if (steps == 1 && next_row(old) == v.top) {
    screen_move_block(text_screen(), 0, 2, 0, 1, 80, VIEW_ROWS - 1);
    uint32_t row_at = v.top;
    for (int i = 0; i < VIEW_ROWS - 1; i++) row_at = next_row(row_at);
    draw_row(VIEW_ROWS, row_at, row_at < view_length);
  } else if (steps == -1 && previous_row(old) == v.top) {
    screen_move_block(text_screen(), 0, 1, 0, 2, 80, VIEW_ROWS - 1);
    draw_row(1, v.top, true);
  } else {
    draw_all();
  }
}

// Returns the offset of the first match at or after from, or -1; a pattern longer than the buffer
// cannot match.
int64_t search_from(uint32_t from) {
  size_t n = strlen(view_find);
  if (n == 0 || n > view_length) return -1;
  for (uint32_t i = from; i + n <= view_length; i++)
    if (strncasecmp(reinterpret_cast<const char*>(view_bytes + i), view_find, n) == 0) {
      // a match may hold a NUL; compare byte by byte to be sure
      bool same = true;
      // Only ASCII letters are folded to lower case here.
      for (size_t k = 0; k < n && same; k++) {
        uint8_t a = view_bytes[i + k], b = uint8_t(view_find[k]);
        if (a >= 'A' && a <= 'Z') a = uint8_t(a + 32);
        if (b >= 'A' && b <= 'Z') b = uint8_t(b + 32);
        same = a == b;
      }
      if (same) return i;
    }
  return -1;
}

void find(bool ask) {
  if (ask || !view_find[0]) {
    bool asked = input_box(&standard_kit, "Find", "Find what:", view_find, sizeof view_find,
                           "RETURN finds  BREAK leaves it");
    // The input box covered the rows, so they and the title row are drawn again; viewer_screen
    // then writes the title.
    draw_all();
    blank_row(0, UI_TITLE);
    if (!asked || !view_find[0]) return;
  }
  // found is a row start, so the next search begins at the row after the last match; with no match
  // yet it begins at the top row.
  uint32_t from = v.found >= 0 ? next_row(uint32_t(v.found)) : v.top;
  int64_t at = search_from(from);
  // A miss wraps round and searches again from offset 0.
  if (at < 0) at = search_from(0);
  if (at < 0) {
    v.not_found = true;
    return;
  }
  uint32_t row;
  if (v.hex_view) {
    row = uint32_t(at) & ~15u;
  } else {
    uint32_t m = uint32_t(at);
    // A match starting on an LF byte is shown with the line after it.
    if (view_bytes[m] == '\n' && m + 1 < view_length) m++;
    row = line_start(m);
  }
  v.top = row;
  // Setting found to the row start makes draw_row highlight that row, which is placed at the top.
  v.found = row;
}

// Kept so the title can be written again after a find.
const char* viewer_title_text = "";

}  // namespace

// The buffer must stay valid until this returns; it is read in place.
void viewer_screen(const char* title, const uint8_t* bytes, uint32_t length, const char* name) {
  view_bytes = bytes;
  view_length = length;
  v = ViewerState{};
  v.found = -1;
  // These names open in hex; H switches.
  v.hex_view = files_name_ends_with(name, ".chr") || files_name_ends_with(name, ".bin") ||
               files_name_ends_with(name, ".mpy");
  viewer_title_text = title;
  snprintf(v.title, sizeof v.title, "%s", title);
  centred_row(0, title, UI_TITLE);
  draw_all();
  for (;;) {
    draw_status();
    // The status has already been drawn with the flag, so "Not found." shows after a failed find
    // and goes with the next key.
    v.not_found = false;
    int key = wait_key();
    switch (key) {
      case KEY_ESC: case KEY_AC_Z:
        return;
      case KEY_UP: case '-':
        move(-1);
        break;
      case KEY_DOWN: case '=':
        move(1);
        break;
      case KEY_RIGHT: case KEY_RETURN: case ' ': case '*':
        move(PAGE_STEPS);
        break;
      case KEY_LEFT: case '+': case 'B': case 'b':
        move(-PAGE_STEPS);
        break;
      case 'F': case 'f': case '/':
        find(true);
        centred_row(0, viewer_title_text, UI_TITLE);
        draw_all();
        break;
      case 'N': case 'n':
        find(false);
        centred_row(0, viewer_title_text, UI_TITLE);
        draw_all();
        break;
      case 'H': case 'h':
        v.hex_view = !v.hex_view;
        // Switching realigns the top: to a multiple of 16 for hex (37 becomes 32), or to the start
        // of its line for text, using 0 when top is past the end.
        v.top = v.hex_view ? v.top & ~15u : line_start(v.top < view_length ? v.top : 0);
        v.found = -1;
        draw_all();
        break;
      default:
        // A negative key also leaves the viewer.
        if (key < 0) return;
        break;
    }
  }
}

void viewer_load() {
  FilesPanel& p = files_panels[files_active];
  bool folder;
  const char* picked = files_entry_name(p, p.selected, &folder);
  if (!picked || folder) return;
  char name[80];
  snprintf(name, sizeof name, "%s", picked);
  // ROM files are viewed in place in the ROM image, without a copy; the title keeps at most 40
  // characters of the name.
  if (p.drive == FILES_DRIVE_ROM) {
    char title[200];
    bool top = strcmp(p.folder, "/") == 0;
    snprintf(title, sizeof title, "ROM:%s%s%.40s", p.folder, top ? "" : "/", name);
    const uint8_t* data;
    uint32_t size;
    if (!romfs_find_file(p.folder, name, &data, &size)) return;
    viewer_screen(title, data, size, name);
    files_redraw();
    return;
  }
  // the first 70 characters of the path and " (first %lu KB)": more than the
  // row shows, which cuts the whole title at its 80th character
  char path[220], title[96];
  if (!files_entry_path(p, name, path, sizeof path)) return;
  snprintf(title, sizeof title, "%.70s", path);
  files_set_message("Reading...");
  FileResult r = file_open(HANDLE_GENERAL, path, FILE_MODE_READ);
  char message[81];
  if (r != FILE_OK) {
    snprintf(message, sizeof message, "Not shown: %s.", file_error_text(r));
    files_set_message(message);
    return;
  }
  uint32_t size = 0;
  file_available(HANDLE_GENERAL, &size);
  if (size == 0) {
    file_close(HANDLE_GENERAL);
    files_set_message("The file is empty.");
    return;
  }
  // At most 256 KB is read; when ram_alloc fails the size halves, so 300,000 bytes tries 262,144,
  // then 131,072 and so on, down to 4,096.
  uint32_t want = size < 262144 ? size : 262144;
  uint8_t* block = static_cast<uint8_t*>(ram_alloc(want));
  while (!block && want > 4096) {
    want /= 2;
    block = static_cast<uint8_t*>(ram_alloc(want));
  }
  if (!block) {
    file_close(HANDLE_GENERAL);
    files_set_message("Not shown: no memory free.");
    return;
  }
  uint32_t got_total = 0;
  FileResult failure = FILE_OK;
  while (got_total < want) {
    // Reads at most 255 bytes at a time, since file_read takes an 8-bit count.
    uint32_t chunk = want - got_total < 255 ? want - got_total : 255;
    uint8_t got = 0;
    FileResult rr = file_read(HANDLE_GENERAL, block + got_total, uint8_t(chunk), &got);
    if (rr != FILE_OK) {
      failure = rr;
      break;
    }
    if (got == 0) break;
    got_total += got;
  }
  file_close(HANDLE_GENERAL);
  files_set_message("");
  // Nothing read gives a message, with FILE_END's text when no read failed.
  if (got_total == 0) {
    ram_free(block);
    snprintf(message, sizeof message, "Not shown: %s.",
             file_error_text(failure != FILE_OK ? failure : FileResult(FILE_END)));
    files_set_message(message);
    return;
  }
  // A shortened read is named in the title: 262,144 bytes adds " (first 256 KB)".
  if (got_total < size) {
    size_t n = strlen(title);
    snprintf(title + n, sizeof title - n, " (first %lu KB)", (unsigned long)(got_total / 1024));
  }
  viewer_screen(title, block, got_total, name);
  // Freed only after the viewer returns, because it reads the block in place.
  ram_free(block);
  files_redraw();
}

// Saves the 16 palette entries, switches to the UI palette and to 80 columns when needed, blanks
// all 25 rows, views, then goes back to 40 columns and the saved colours.
void viewer_for_python(const char* title, const uint8_t* bytes, uint32_t length, const char* name) {
  uint16_t colours[16];
  for (uint8_t i = 0; i < 16; i++) colours[i] = palette_entry(i);
  bool was_80 = in_80_columns() != 0;
  set_ui_palette();
  if (!was_80) set_columns(COLUMNS_80);
  hide_cursor();
  for (uint8_t row = 0; row < 25; row++) blank_row(row, 17);
  viewer_screen(title, bytes, length, name);
  hide_cursor();
  if (!was_80) set_columns(COLUMNS_40);
  set_palette(0, 0, colours, 16);
}

// ---- Text pager -----------------------------------------------------------------------

namespace {

// pages holds the start offset of each known page in order, known counts filled entries and
// capacity the table size; at_end marks the current page as the last, end_seen makes known the
// exact page count, and position mirrors the file offset because seeks are relative.
struct Pager {
  uint32_t* pages;
  uint32_t capacity;
  uint32_t known;
  uint32_t page;
  bool at_end;
  bool end_seen;
  uint32_t size;
  uint32_t position;  // where the file stands
  char find[41];
  uint32_t find_from;
  bool find_after;  // the next search goes on after the last match
} pg;

// file_seek moves by a delta; if that fails the file is rewound and sought forward from 0. From
// 5,000 to 1,200 the delta is -3,800, else rewind and seek +1,200.
bool seek_to(uint32_t offset) {
  int64_t delta = int64_t(offset) - int64_t(pg.position);
  if (delta == 0) return true;
  if (file_seek(HANDLE_GENERAL, int32_t(delta)) != FILE_OK) {
    file_rewind(HANDLE_GENERAL);
    pg.position = 0;
    if (file_seek(HANDLE_GENERAL, int32_t(offset)) != FILE_OK) return false;
  }
  pg.position = offset;
  return true;
}

// One line (LF taken off, at most 255 bytes); false at the end of the file.
bool read_line(char* line, uint32_t* length, uint32_t* consumed) {
  *length = 0;
  *consumed = 0;
  for (;;) {
    // A line over 255 bytes comes back in pieces: 300 bytes gives 255, then the rest as the next
    // line.
    if (*length >= 255) return true;
    uint8_t b, got = 0;
    // At the end, or on a read error, a last line without LF is still returned when it consumed
    // bytes.
    if (file_read(HANDLE_GENERAL, &b, 1, &got) != FILE_OK || got == 0) return *consumed > 0;
    pg.position++;
    (*consumed)++;
    if (b == '\n') return true;
    // CR counts as consumed but is not kept.
    if (b == '\r') continue;
    line[(*length)++] = char(b);
  }
}

// Screen rows for a line at 40 columns: 0 or 40 bytes take 1, 41 take 2, 255 take 7.
uint32_t rows_of(uint32_t length) { return length == 0 ? 1 : (length + 39) / 40; }

void record_page(uint32_t index, uint32_t start) {
  // Only the next index is taken, so the table stays contiguous; past capacity no more pages are
  // learnt.
  if (index == pg.known && index < pg.capacity) {
    pg.pages[index] = start;
    pg.known++;
  }
}

void pager_status(const char* message) {
  if (message) {
    status_show(message);
    return;
  }
  char count[16];
  if (pg.end_seen) {
    snprintf(count, sizeof count, "%d", int(pg.known));
  } else if (pg.known >= 2) {
    // Estimates the count from the mean page size so far: known 3 with pages[2] = 2,000 gives
    // 1,000 bytes a page, and a size of 10,500 gives "~11", never below known.
    uint32_t a = pg.pages[pg.known - 1] / (pg.known - 1);
    uint32_t estimate = a ? (pg.size + a - 1) / a : pg.known;
    snprintf(count, sizeof count, "~%d", int(estimate > pg.known ? estimate : pg.known));
  } else {
    snprintf(count, sizeof count, "~%d", int(pg.known));
  }
  char text[64];
  snprintf(text, sizeof text, "Pg %d/%s%s  Spc:Fwd BS:Bk :Find SA:Quit", int(pg.page + 1), count,
           pg.at_end ? " END" : "");
  status_show(text);
}

void draw_page(uint32_t index) {
  pg.page = index;
  seek_to(pg.pages[index]);
  set_reverse_flag(0);
  clear_screen(' ');
  set_cursor(0, 0);
  set_scroll_off(1);
  uint32_t rows = 0;
  char line[256];
  pg.at_end = false;
  for (;;) {
    uint32_t start = pg.position;
    uint32_t length, consumed;
    if (!read_line(line, &length, &consumed)) {
      pg.at_end = true;
      pg.end_seen = true;
      break;
    }
    uint32_t need = rows_of(length);
    // A line that does not fit whole goes to the next page; at 7 rows at most it always fits an
    // empty page.
    if (rows + need > 24) {
      seek_to(start);
      break;
    }
    // Writes the line in 40-byte pieces; an empty line still takes one blank row.
    for (uint32_t at = 0; at < length || (length == 0 && at == 0); at += 40) {
      uint32_t k = length - at < 40 ? length - at : 40;
      set_cursor(0, uint8_t(rows));
      console_write(line + at, k);
      rows++;
      if (length == 0) break;
    }
    // On a full page one byte is read ahead to learn whether this is the last page, then the file
    // goes back.
    if (rows == 24) {
      // does anything follow?
      uint32_t here = pg.position;
      uint8_t b, got = 0;
      if (file_read(HANDLE_GENERAL, &b, 1, &got) != FILE_OK || got == 0) {
        pg.at_end = true;
        pg.end_seen = true;
      }
      pg.position += got;
      seek_to(here);
      break;
    }
  }
  if (pg.position >= pg.size) {
    pg.at_end = true;
    pg.end_seen = true;
  }
  // The next page's start is recorded only when more follows.
  if (!pg.at_end) record_page(index + 1, pg.position);
  pager_status(nullptr);
}

bool contains(const char* line, uint32_t length, const char* text) {
  size_t n = strlen(text);
  if (n == 0 || n > length) return false;
  for (uint32_t i = 0; i + n <= length; i++)
    if (strncasecmp(line + i, text, n) == 0) return true;
  return false;
}

void pager_find() {
  char answer[41] = "";
  if (!status_prompt("/", answer, sizeof answer)) {
    pager_status(nullptr);
    return;
  }
  // An empty answer repeats the last search from after its match; a new text searches from the
  // start of the current page.
  if (answer[0]) {
    snprintf(pg.find, sizeof pg.find, "%s", answer);
    pg.find_after = false;
  }
  if (!pg.find[0]) {
    pager_status(nullptr);
    return;
  }
  char message[64];
  snprintf(message, sizeof message, "Searching: %s", pg.find);
  pager_status(message);
  bool from_start_done = false;
  uint32_t page = pg.page;
  uint32_t start = pg.find_after ? pg.find_from : pg.pages[pg.page];
  // Searches from start, then once more from 0, unless the first round already began at 0.
  for (int round = 0; round < 2; round++) {
    if (round == 1) {
      if (from_start_done) break;
      page = 0;
      start = 0;
    }
    if (start == 0) from_start_done = true;
    // walk pages from the known page holding `start`, counting rows as drawn
    page = 0;
    while (page + 1 < pg.known && pg.pages[page + 1] <= start) page++;
    seek_to(pg.pages[page]);
    uint32_t rows = 0;
    char line[256];
    for (;;) {
      // BREAK waiting in the key buffer stops the search.
      if (key_buffer_contains(KEY_BREAK)) {
        take_key(KEY_BREAK);
        pager_status(nullptr);
        return;
      }
      uint32_t line_at = pg.position;
      uint32_t length, consumed;
      if (!read_line(line, &length, &consumed)) break;
      uint32_t need = rows_of(length);
      if (rows + need > 24) {
        page++;
        record_page(page, line_at);
        rows = 0;
        // a page the full table cannot hold could never be drawn or gone back to
        if (page >= pg.known) break;
      }
      rows += need;
      // Lines before start are skipped, so the line of the previous match is not found again.
      if (line_at >= start && contains(line, length, pg.find)) {
        pg.find_from = pg.position;
        pg.find_after = true;
        draw_page(page);
        return;
      }
    }
  }
  snprintf(message, sizeof message, "Not found: %s", pg.find);
  // A miss clears the text, so the next search asks afresh.
  pg.find[0] = 0;
  pg.find_after = false;
  pager_status(message);
}

}  // namespace

// Returns 1 when the file does not open (error set when given), 2 when it is empty, 3 when no page
// table fits, and 0 after BREAK.
uint8_t text_pager(const char* path, FileResult* error) {
  FileResult r = file_open(HANDLE_GENERAL, path, FILE_MODE_READ);
  if (r != FILE_OK) {
    if (error) *error = r;
    return 1;
  }
  pg = Pager{};
  file_available(HANDLE_GENERAL, &pg.size);
  if (pg.size == 0) {
    file_close(HANDLE_GENERAL);
    return 2;
  }
  // The page table takes 4,096 entries, halving down to 256 when memory is short.
  for (uint32_t n = 4096; n >= 256; n /= 2) {
    pg.pages = static_cast<uint32_t*>(ram_alloc(n * sizeof(uint32_t)));
    if (pg.pages) {
      pg.capacity = n;
      break;
    }
  }
  if (!pg.pages) {
    file_close(HANDLE_GENERAL);
    return 3;
  }
  pg.pages[0] = 0;
  pg.known = 1;
  draw_page(0);
  for (;;) {
    show_cursor_40();
    int key = wait_key();
    if (key < 0 || key == KEY_BREAK) break;
    if (key == ' ') {
      // Space goes on only to a page already recorded; draw_page records it unless the table is
      // full.
      if (!pg.at_end && pg.page + 1 < pg.known) draw_page(pg.page + 1);
    } else if (key == KEY_DEL) {
      if (pg.page > 0) draw_page(pg.page - 1);
    } else if (key == ':' || key == 151) {
      pager_find();
    }
  }
  // Undoes the scroll and reverse settings made by draw_page before closing the file and freeing
  // the table.
  set_scroll_off(0);
  set_reverse_flag(0);
  file_close(HANDLE_GENERAL);
  ram_free(pg.pages);
  pg.pages = nullptr;
  clear_screen(' ');
  set_cursor(0, 0);
  return 0;
}
