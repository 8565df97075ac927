/*
 * Runs the full-screen hex editor over the hex document. hex_editor opens the document on a file
 * or a memory block, then loops: it draws a title, rows of 16 bytes with offset, hex and text
 * columns, and a status line, and passes each key to hex_editor_key. Edits go through change,
 * which calls hex_doc_replace with the cursor and top for undo and widens a dirty byte range.
 * After each key the loop keeps the cursor in view and redraws everything, scrolls by one row, or
 * redraws only the rows in that range. Saving writes a scratch file beside the target, puts it in
 * the target's place and reopens the document on the result.
 */
#include "firmware/apps/hexedit/hex_editor.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "firmware/apps/editor/editor_core.h"
#include "firmware/files/card_drive.h"
#include "firmware/apps/hexedit/hex_document.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/sound/sound_driver.h"
#include "firmware/system/boot.h"
#include "firmware/system/memory.h"
#include "firmware/ui/ui_kit.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/text_screen.h"

HexEditorState hex_editor_state;
HexEditorRecord* hex_editor_record = nullptr;

namespace {

HexEditorState& st = hex_editor_state;

// Drawing state of the run.
const char* run_title = "";
const char* run_exit_word = "";
bool title_modified = false;
bool redraw_all = false;
bool dirty = false;
uint32_t dirty_low = 0, dirty_high = 0;
char pending_message[80];
bool has_pending = false;
bool handle_open = false;

// Control-letter key codes are 128 plus the letter's place in the alphabet, so CTRL('A') is 129.
constexpr uint8_t CTRL(char c) { return uint8_t(128 + (c - 'A' + 1)); }

// Past 0xFFFFFF bytes, offsets need 8 hex digits instead of 6, so every column after the offset
// moves 2 to the right.
uint8_t wide() { return hex_doc_size() > 0xFFFFFF ? 2 : 0; }

// How far the cursor may go: one past the last byte in insert mode, where bytes can be added at
// the end; the last byte in over mode; 0 for an empty document.
uint32_t highest() {
  uint32_t size = hex_doc_size();
  if (st.insert_mode) return size;
  return size == 0 ? 0 : size - 1;
}

void set_message(const char* text) {
  snprintf(pending_message, sizeof pending_message, "%s", text);
  has_pending = true;
}

// Grows the byte range to redraw so it covers [low, high]; the first call after dirty is cleared
// sets the range outright.
void widen(uint32_t low, uint32_t high) {
  if (!dirty) {
    dirty_low = low;
    dirty_high = high;
    dirty = true;
    return;
  }
  if (low < dirty_low) dirty_low = low;
  if (high > dirty_high) dirty_high = high;
}

// ---- Drawing -----------------------------------------------------------------------

void draw_title() {
  const HexEditorRecord& r = *hex_editor_record;
  bool modified = hex_doc_is_modified();
  // The name is cut from the front to fit the 74 columns left beside the title, keeping its end; a
  // title of "Hex" leaves room for 71 characters.
  size_t room = 74 > strlen(run_title) ? 74 - strlen(run_title) : 0;
  const char* name = r.display_name;
  if (strlen(name) > room) name += strlen(name) - room;
  char line[200];
  snprintf(line, sizeof line, "%s  %s%s", run_title, name, modified ? "*" : "");
  centred_row(0, line, UI_TITLE);
  // The main loop compares this with hex_doc_is_modified and redraws the title only when the star
  // must appear or go.
  title_modified = modified;
}

void status_text(char* out, size_t size) {
  char mark[24] = "";
  if (st.mark_on) {
    // The mark counts both of its ends, so mark and cursor on the same byte show MARK 1.
    uint32_t n = (st.cursor > st.mark ? st.cursor - st.mark : st.mark - st.cursor) + 1;
    snprintf(mark, sizeof mark, "MARK %lu", (unsigned long)n);
  }
  const char* mode = st.insert_mode ? "INS" : "OVR";
  const char* typing = st.text_typing ? "TEXT" : "HEX ";
  // The wide form's offsets take four more columns, and it leaves out the ^L hint.
  if (wide())
    snprintf(out, size, "%08lX/%08lX  %s  %s  %-12s%s", (unsigned long)st.cursor,
             (unsigned long)hex_doc_size(), mode, typing, mark, "^O Save ^W Find AC+M Menu");
  else
    snprintf(out, size, "%06lX/%06lX  %s  %s  %-12s%s", (unsigned long)st.cursor,
             (unsigned long)hex_doc_size(), mode, typing, mark, "^O Save ^W Find ^L Go AC+M Menu");
}

bool in_mark(uint32_t offset) {
  if (!st.mark_on) return false;
  uint32_t low = st.mark < st.cursor ? st.mark : st.cursor;
  uint32_t high = st.mark < st.cursor ? st.cursor : st.mark;
  return offset >= low && offset <= high;
}

// Row 1 is the first byte row, at st.top; row r starts 16 * (r - 1) bytes later.
void draw_row(uint8_t row) {
  uint8_t text[80], attrs[80];
  memset(text, ' ', sizeof text);
  memset(attrs, 0x11, sizeof attrs);
  uint8_t w = wide();
  uint64_t start = uint64_t(st.top) + 16u * (row - 1);
  uint32_t size = hex_doc_size();
  // Rows past the end stay blank, except the row where insert mode can add a byte at the end and
  // the first row of an empty document.
  bool shows_offset = start < size || (st.insert_mode && start == size) || (size == 0 && row == 1);
  if (shows_offset) {
    char off[12];
    snprintf(off, sizeof off, w ? "%08lX" : "%06lX", (unsigned long)start);
    memcpy(text, off, strlen(off));
  }
  if (start < size) {
    uint8_t bytes[16], flags[16];
    uint32_t n = hex_doc_read(uint32_t(start), bytes, 16, flags);
    uint32_t mark_high = st.mark < st.cursor ? st.cursor : st.mark;
    for (uint32_t i = 0; i < n; i++) {
      uint32_t offset = uint32_t(start) + i;
      // Changed bytes (flag 1) get high nibble 0x30 instead of 0x10. The low nibble is 3 inside
      // the mark and 15 on the cursor byte.
      uint8_t high = flags[i] ? 0x30 : 0x10;
      // Hex pairs sit at 9 + 3i, with one extra space after the eighth byte: with w = 0, byte 8 is
      // at 34 and byte 15 at 55, and the text column runs from 59 to 74 between bars at 58 and 75.
      uint8_t hx = uint8_t(9 + w + 3 * i + (i >= 8 ? 1 : 0));
      static const char digits[] = "0123456789ABCDEF";
      text[hx] = uint8_t(digits[bytes[i] >> 4]);
      text[hx + 1] = uint8_t(digits[bytes[i] & 15]);
      uint8_t low = 1;
      if (in_mark(offset)) {
        low = 3;
        // The space after a marked byte takes the mark's attribute too, except after the row's
        // last byte and after the mark's last byte.
        if (i < 15 && offset != mark_high) attrs[hx + 2] = 0x13;
      }
      // The byte highlighted at the cursor is the one in the column not being typed; place_cursor
      // puts the screen cursor in the typed column.
      if (offset == st.cursor && st.text_typing) low = 15;
      attrs[hx] = attrs[hx + 1] = uint8_t(high | low);
      uint8_t tx = uint8_t(59 + w + i);
      uint8_t b = bytes[i];
      bool shown = st.glyphs || (b >= 32 && b <= 126);
      text[tx] = shown ? b : '.';
      uint8_t tattr = uint8_t(high | 1);
      // Unchanged bytes shown as a dot take attribute 0xA1; changed ones keep the changed
      // attribute.
      if (!shown && !flags[i]) tattr = 0xA1;
      if (offset == st.cursor && !st.text_typing) tattr = uint8_t((tattr & 0xF0) | 15);
      attrs[tx] = tattr;
    }
    text[58 + w] = '|';
    text[75 + w] = '|';
  }
  put_text_clipped(0, row, text, attrs, 80);
}

void draw_inspector() {
  uint8_t b[4];
  uint32_t n = st.cursor < hex_doc_size() ? hex_doc_read(st.cursor, b, 4, nullptr) : 0;
  char line[120];
  int len = 0;
  if (n == 0) {
    len = snprintf(line, sizeof line, " (the end)");
  } else {
    len = snprintf(line, sizeof line, " %3u %+4d", b[0], int(int8_t(b[0])));
    if (n >= 2)
      len += snprintf(line + len, sizeof line - size_t(len), "  16: %u le %u be",
                      unsigned(b[0] | b[1] << 8), unsigned(b[0] << 8 | b[1]));
    if (n >= 4)
      len += snprintf(line + len, sizeof line - size_t(len), "  32: %lu le %lu be",
                      (unsigned long)(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                      uint32_t(b[3]) << 24),
                      (unsigned long)(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 |
                                      uint32_t(b[2]) << 8 | uint32_t(b[3])));
    // The binary form adds 11 characters (two spaces, % and 8 digits), so it is added only while
    // the line stays within 80 columns: 69 + 11 = 80.
    if (len <= 69) {
      len += snprintf(line + len, sizeof line - size_t(len), "  %%");
      for (int i = 7; i >= 0; i--) line[len++] = char('0' + ((b[0] >> i) & 1));
      line[len] = 0;
    }
  }
  uint8_t text[80], attrs[80];
  memset(text, ' ', sizeof text);
  memset(attrs, 0x1E, sizeof attrs);
  memcpy(text, line, size_t(len > 80 ? 80 : len));
  put_text_clipped(0, 23, text, attrs, 80);
}

void full_redraw() {
  set_ui_palette();
  draw_title();
  for (uint8_t row = 1; row <= st.rows; row++) draw_row(row);
  if (st.inspector) draw_inspector();
}

// Only rows whose 16 bytes overlap [dirty_low, dirty_high] are drawn again.
void draw_dirty() {
  if (!dirty) return;
  for (uint8_t row = 1; row <= st.rows; row++) {
    uint64_t start = uint64_t(st.top) + 16u * (row - 1);
    uint64_t end = start + 15;
    if (end >= dirty_low && start <= dirty_high) draw_row(row);
  }
}

void place_cursor() {
  uint8_t w = wide();
  // Assumes the cursor is on screen, which the main loop ensures before calling this.
  uint8_t row = uint8_t((st.cursor - st.top) / 16 + 1);
  uint32_t col16 = st.cursor % 16;
  uint8_t col = st.text_typing
                    ? uint8_t(59 + w + col16)
                    : uint8_t(9 + w + 3 * col16 + (col16 >= 8 ? 1 : 0) + (st.half_byte ? 1 : 0));
  kit_place_cursor(col, row, nullptr);
}

void centre_on_cursor() {
  uint32_t row_start = st.cursor & ~15u;
  // Puts rows / 2 rows above the cursor's row: 23 rows and cursor 0x1234 give row start 0x1230 and
  // top 0x1230 - 0xB0 = 0x1180.
  uint32_t back = uint32_t(st.rows / 2) * 16;
  st.top = row_start > back ? row_start - back : 0;
}

// ---- Changes ------------------------------------------------------------------------

bool change(uint32_t position, uint32_t remove, const uint8_t* bytes, uint32_t n) {
  uint32_t old_size = hex_doc_size();
  // The cursor and top are saved with the change, so undoing it puts the view back as it was
  // before.
  if (hex_doc_replace(position, remove, bytes, n, int32_t(st.cursor), int32_t(st.top)) != 0) {
    set_message("Not enough memory for that");
    beep();
    return false;
  }
  uint32_t high = position + (n > remove ? n : remove);
  // When the size changes, every byte after position moves, so the range runs to the end;
  // overwriting one byte at 0x40 redraws only 0x40 to 0x41.
  if (hex_doc_size() != old_size) high = 0xFFFFFFFFu;
  widen(position, high);
  return true;
}

uint8_t byte_at(uint32_t position) {
  uint8_t b = 0;
  hex_doc_read(position, &b, 1, nullptr);
  return b;
}

int hex_digit(int key) {
  if (key >= '0' && key <= '9') return key - '0';
  if (key >= 'a' && key <= 'f') return key - 'a' + 10;
  if (key >= 'A' && key <= 'F') return key - 'A' + 10;
  return -1;
}

void type_key(uint8_t key) {
  uint32_t size = hex_doc_size();
  if (st.text_typing) {
    if (st.insert_mode) {
      if (change(st.cursor, 0, &key, 1)) st.cursor++;
      return;
    }
    if (st.cursor >= size) return beep();
    // A byte typed over itself makes no change, so it neither splits a piece nor marks the
    // document modified.
    if (byte_at(st.cursor) != key && !change(st.cursor, 1, &key, 1)) return;
    // In over mode the cursor stops on the last byte.
    if (st.cursor + 1 < size) st.cursor++;
    return;
  }
  int digit = hex_digit(key);
  if (digit < 0) return beep();
  // In over mode, or on the second digit, the byte under the cursor is edited in place: the first
  // digit sets its high nibble, the second its low one.
  if (!st.insert_mode || st.half_byte) {
    if (st.cursor >= size) return beep();
    uint8_t old = byte_at(st.cursor);
    if (!st.half_byte) {
      uint8_t b = uint8_t((digit << 4) | (old & 15));
      if (b != old && !change(st.cursor, 1, &b, 1)) return;
      st.half_byte = true;
      return;
    }
    uint8_t b = uint8_t((old & 0xF0) | digit);
    if (b != old && !change(st.cursor, 1, &b, 1)) return;
    st.half_byte = false;
    if (st.cursor + 1 <= highest()) st.cursor++;
    return;
  }
  // In insert mode the first digit inserts a byte with that high nibble and a zero low nibble, and
  // the second digit overwrites it. Typing 4 then C inserts 0x40 and then changes it to 0x4C: two
  // changes, filling both undo records.
  uint8_t b = uint8_t(digit << 4);
  if (change(st.cursor, 0, &b, 1)) st.half_byte = true;
}

void copy_or_cut() {
  if (!st.mark_on) {
    set_message("CTRL+B marks the bytes first");
    return beep();
  }
  uint32_t low = st.mark < st.cursor ? st.mark : st.cursor;
  uint32_t high = st.mark < st.cursor ? st.cursor : st.mark;
  // In insert mode the mark may sit one past the end, so the run is cut back to the last byte.
  if (high >= hex_doc_size()) high = hex_doc_size() ? hex_doc_size() - 1 : 0;
  uint32_t n = hex_doc_size() ? high - low + 1 : 0;
  bool kept = hex_doc_copy(low, n) == 0;
  st.mark_on = false;
  // The old mark band, now cleared, is redrawn.
  widen(low, high > st.cursor ? high : st.cursor);
  char text[40];
  // Over mode only copies. Insert mode removes the run even when the clip could not hold it.
  if (!st.insert_mode) {
    if (kept)
      snprintf(text, sizeof text, "Copied %lu bytes", (unsigned long)n);
    else
      snprintf(text, sizeof text, "Not copied: too many bytes to keep");
    set_message(text);
    return;
  }
  if (!change(low, n, nullptr, 0)) return;
  st.cursor = low;
  if (st.cursor > highest()) st.cursor = highest();
  if (kept)
    snprintf(text, sizeof text, "Cut %lu bytes", (unsigned long)n);
  else
    snprintf(text, sizeof text, "Cut %lu bytes, too many to keep", (unsigned long)n);
  set_message(text);
}

void put_clip() {
  uint32_t n;
  const uint8_t* clip = hex_doc_clip(&n);
  if (!clip || n == 0) {
    set_message("Nothing kept: CTRL+B marks, CTRL+K keeps");
    return beep();
  }
  // With a mark on, the clip goes at the mark's lower end: in insert mode in place of the marked
  // run, in over mode over n bytes from there.
  uint32_t low = st.mark_on ? (st.mark < st.cursor ? st.mark : st.cursor) : st.cursor;
  uint32_t high = st.mark < st.cursor ? st.cursor : st.mark;
  uint32_t size = hex_doc_size();
  bool done;
  if (st.insert_mode) {
    uint32_t remove = 0;
    if (st.mark_on) {
      if (high >= size) high = size ? size - 1 : 0;
      remove = size ? high - low + 1 : 0;
    }
    done = change(low, remove, clip, n);
  } else {
    // Over mode cannot grow the document, so the clip must fit inside it from low.
    if (size == 0 || low > size || size - low < n) {
      st.mark_on = false;
      set_message("The kept bytes go past the end");
      return beep();
    }
    done = change(low, n, clip, n);
  }
  st.mark_on = false;
  if (done) {
    st.cursor = low + n;
    if (st.cursor > highest()) st.cursor = highest();
  }
}

void page(bool down) {
  // A page is one row short of a screen, so one row stays in view: with 23 rows, 22 * 16 = 352
  // bytes.
  uint32_t d = uint32_t(st.rows - 1) * 16;
  if (!down) {
    // Near the start, paging up takes the cursor to the same column of the first row.
    st.cursor = st.cursor >= d ? st.cursor - d : st.cursor % 16;
    st.top = st.top >= d ? st.top - d : 0;
  } else {
    uint32_t hi = highest();
    st.cursor = hi - st.cursor > d ? st.cursor + d : hi;
    // max_top puts the row of the highest position at the bottom of the screen. Paging down never
    // moves top past it, and a top already beyond it stays where it is.
    uint32_t last_row = hi & ~15u;
    uint32_t span = uint32_t(st.rows - 1) * 16;
    uint32_t max_top = last_row > span ? last_row - span : 0;
    st.top = st.top + d > max_top ? (st.top > max_top ? st.top : max_top) : st.top + d;
  }
  uint32_t view = uint32_t(st.rows) * 16;
  if (st.cursor < st.top) st.top = st.cursor & ~15u;
  else if (st.cursor >= st.top + view) st.top = (st.cursor & ~15u) - (view - 16);
  redraw_all = true;
}

void undo() {
  int32_t cursor, top;
  int r = hex_doc_undo(&cursor, &top);
  if (r == 1) {
    // The saved cursor is clamped, because the mode, and with it highest(), may have changed since
    // the change was made.
    st.cursor = uint32_t(cursor) > highest() ? highest() : uint32_t(cursor);
    st.top = uint32_t(top);
    st.mark_on = false;
    st.half_byte = false;
    redraw_all = true;
  } else if (r < 0) {
    set_message("Not enough memory for that");
    beep();
  } else {
    beep();
  }
}

// ---- Find --------------------------------------------------------------------------

bool stop_check() {
  // Called by hex_doc_find every 4096 positions; it runs idle_tasks, and the search stops while
  // BREAK is held.
  idle_tasks();
  return key_is_down(KEY_BREAK) != 0;
}

// Parses "4C 00 A9": false for an odd digit, another character, no pair or
// more than 24 bytes.
bool parse_hex(const char* text, uint8_t* out, uint32_t* n) {
  *n = 0;
  // Spaces are allowed only between pairs: "4C00" gives two bytes, while "4 C" and "4C0" are
  // refused.
  int high = -1;
  for (const char* p = text; *p; p++) {
    if (*p == ' ') {
      if (high >= 0) return false;
      continue;
    }
    int digit = hex_digit(*p);
    if (digit < 0) return false;
    if (high < 0) {
      high = digit;
      continue;
    }
    if (*n >= 24) return false;
    out[(*n)++] = uint8_t(high << 4 | digit);
    high = -1;
  }
  return high < 0 && *n > 0;
}

// The found bytes become the mark, with the cursor on the first; top moves only when part of the
// match is off screen.
void show_found(uint32_t at, uint32_t length) {
  st.cursor = at;
  st.mark = at + length - 1;
  st.mark_on = true;
  st.half_byte = false;
  uint32_t view = uint32_t(st.rows) * 16;
  if (at < st.top || st.mark >= st.top + view) {
    uint32_t row_start = at & ~15u;
    uint32_t back = uint32_t(st.rows / 2) * 16;
    st.top = row_start > back ? row_start - back : 0;
  }
  full_redraw();
}

void hex_find() {
  HexEditorRecord& r = *hex_editor_record;
  uint8_t pattern[64];
  uint32_t length = 0;
  // Text is matched regardless of ASCII letter case; hex is matched exactly.
  bool icase = st.text_typing;
  bool asked;
  if (st.text_typing) {
    asked = input_box(&standard_kit, "Find", "Find text:", r.find_text, sizeof r.find_text,
                      "RETURN finds  AC+Z cancels");
    length = uint32_t(strlen(r.find_text));
    // At most 32 bytes of the text are looked for.
    if (length > 32) length = 32;
    memcpy(pattern, r.find_text, length);
  } else {
    asked = input_box(&standard_kit, "Find", "Find hex (4C 00 A9):", r.find_hex, sizeof r.find_hex,
                      "RETURN finds  AC+Z cancels");
    if (asked && r.find_hex[0] && !parse_hex(r.find_hex, pattern, &length)) {
      full_redraw();
      set_message("Hex digits in pairs, as 4C 00 A9");
      return;
    }
  }
  full_redraw();
  if (!asked || length == 0) return;
  status_message("Finding...  BREAK stops");
  // Searches forward from the cursor, and from 0 only when nothing lies at or after the cursor.
  uint32_t at = st.cursor;
  int found = hex_doc_find(pattern, length, icase, 1, &at, stop_check);
  if (found == 0) {
    at = 0;
    found = hex_doc_find(pattern, length, icase, 1, &at, stop_check);
  }
  if (found != 1) {
    set_message(found < 0 ? "Find stopped" : "Not found");
    key_buffer_discard();
    return;
  }
  // Each match is shown and the loop waits for a key. Right or down searches forward from one past
  // the match, left or up searches backward from one before it, and any other key leaves with the
  // match still marked.
  for (;;) {
    show_found(at, length);
    status_message("Found  cursor keys: the next, the one before  RETURN: done");
    place_cursor();
    int key = wait_key();
    if (key == KEY_RIGHT || key == KEY_DOWN) {
      uint32_t next = at + 1;
      if (hex_doc_find(pattern, length, icase, 1, &next, stop_check) == 1) at = next;
      else beep();
    } else if (key == KEY_LEFT || key == KEY_UP) {
      if (at == 0) {
        beep();
        continue;
      }
      uint32_t before = at - 1;
      if (hex_doc_find(pattern, length, icase, 0, &before, stop_check) == 1) at = before;
      else beep();
    } else {
      redraw_all = true;
      return;
    }
  }
}

// ---- Go to -------------------------------------------------------------------------

void hex_goto() {
  HexEditorRecord& r = *hex_editor_record;
  bool asked = input_box(&standard_kit, "Go to offset", "Offset (hex, or +n/-n):", r.goto_text,
                         sizeof r.goto_text, "RETURN goes  AC+Z cancels");
  redraw_all = true;
  if (!asked || !r.goto_text[0]) return;
  const char* p = r.goto_text;
  int sign = 0;
  // An optional + or - makes the offset relative to the cursor, followed by an optional $ or 0x
  // and then 1 to 8 hex digits.
  if (*p == '+' || *p == '-') sign = *p++ == '+' ? 1 : -1;
  if (*p == '$') p++;
  else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint64_t value = 0;
  int digits = 0;
  for (; *p; p++, digits++) {
    int d = hex_digit(*p);
    if (d < 0 || digits >= 8) {
      digits = -1;
      break;
    }
    value = value * 16 + uint32_t(d);
  }
  // No digits, a non-hex character or a ninth digit all give this message.
  if (digits <= 0) {
    set_message("An offset in hex, as 1A0, or +40 or -40");
    return;
  }
  // Example: cursor 0x100 with "-140" gives -0x40, clamped to 0; any target at or past highest()
  // becomes highest().
  int64_t target = sign == 0 ? int64_t(value) : int64_t(st.cursor) + sign * int64_t(value);
  if (target < 0) target = 0;
  if (target >= int64_t(highest())) target = highest();
  st.cursor = uint32_t(target);
  st.half_byte = false;
  centre_on_cursor();
}

// ---- Saving ------------------------------------------------------------------------

void close_base() {
  if (handle_open) file_close(HANDLE_GENERAL);
  handle_open = false;
}

// Opens the document over the record's path (or the memory block); false when
// it could not be.
bool open_document(const uint8_t* data, uint32_t size) {
  const HexEditorRecord& r = *hex_editor_record;
  // An empty path means the document lies over the memory block.
  if (!r.path[0]) return hex_doc_open_memory(data, int32_t(size));
  if (file_open(HANDLE_GENERAL, r.path, FILE_MODE_READ) != FILE_OK) return false;
  handle_open = true;
  uint32_t available = 0;
  file_available(HANDLE_GENERAL, &available);
  // The file's size must fit the int32_t length hex_doc_open_file takes; on failure the handle is
  // closed again.
  if (available > 0x7fffffffu || !hex_doc_open_file(HANDLE_GENERAL, int32_t(available))) {
    close_base();
    return false;
  }
  return true;
}

// Writes the document into the file open for writing on h, and closes it.
bool hex_write_file(uint8_t h) {
  // Clears any earlier read error, so that only failures during this write count.
  hex_doc_take_read_error();
  uint32_t size = hex_doc_size();
  // Progress shows only for files over 64 KiB, every 16320 bytes (64 writes of 255); at 16320 of
  // 100000 it reads 16%.
  uint32_t next_report = 16320;
  uint8_t chunk[255];
  for (uint32_t at = 0; at < size;) {
    // file_write takes a byte-sized count, so the document goes out 255 bytes at a time.
    uint32_t n = size - at < 255 ? size - at : 255;
    hex_doc_read(at, chunk, n, nullptr);
    if (file_write(h, chunk, uint8_t(n)) != FILE_OK) {
      file_close(h);
      return false;
    }
    at += n;
    if (size > 65536 && at >= next_report) {
      char text[40];
      snprintf(text, sizeof text, "Saving... %lu%%", (unsigned long)(uint64_t(at) * 100 / size));
      status_message(text);
      next_report += 16320;
    }
  }
  bool closed = file_close(h) == FILE_OK;
  // A base byte that could not be read was written as zero, so the save counts as failed.
  return closed && !hex_doc_take_read_error();
}

void hex_reopen_saved(const char* name) {
  HexEditorRecord& r = *hex_editor_record;
  close_base();
  char copy[160];
  // The name is copied first, so a name that is r.path or r.display_name itself still reaches both
  // fields whole.
  snprintf(copy, sizeof copy, "%s", name);
  snprintf(r.path, sizeof r.path, "%s", copy);
  snprintf(r.display_name, sizeof r.display_name, "%s", copy);
  // Reopening rebuilds the document from the saved file: the pieces and both undo records are
  // gone, and the clip stays. If the file cannot be read, the editor leaves.
  if (!open_document(nullptr, 0)) {
    message_box("Hex", "Saved, but it could not be read again.");
    st.leave_now = true;
  }
  if (st.cursor > highest()) st.cursor = highest();
  redraw_all = true;
}

void not_saved(const char* why) {
  message_box("Not saved", why);
  redraw_all = true;
}

// The drive a path names and the path after its prefix.
uint8_t path_drive(const char* path, const char** rest) {
  if (strncasecmp(path, "SD:", 3) == 0) {
    *rest = path + 3;
    return DRIVE_SD;
  }
  if (strncasecmp(path, "NET:", 4) == 0) {
    *rest = path + 4;
    return DRIVE_NET;
  }
  *rest = path;
  // A path with no prefix is on the current drive.
  return current_drive;
}

// Whether two paths name the one file: the card takes "SD:/a/../f.bin",
// "SD:f.bin" and "f.bin" (from its current folder) for "SD:/f.bin", in any
// letter case. Writing the file being edited under another spelling would
// empty the base the document still reads from.
bool same_file(const char* a, const char* b) {
  const char *rest_a, *rest_b;
  uint8_t drive_a = path_drive(a, &rest_a), drive_b = path_drive(b, &rest_b);
  if (drive_a != drive_b) return false;
  if (drive_a == DRIVE_SD) {
    char full_a[128], full_b[128];
    if (EmuCardResolvePath(rest_a, full_a) && EmuCardResolvePath(rest_b, full_b))
      return strcasecmp(full_a, full_b) == 0;
  }
  return strcasecmp(rest_a, rest_b) == 0;
}

bool hex_save_as(bool ask) {
  HexEditorRecord& r = *hex_editor_record;
  char target[160];
  snprintf(target, sizeof target, "%s", r.path);
  if (ask || !r.path[0]) {
    if (!r.path[0]) {
      const char* slash = strrchr(r.display_name, '/');
      const char* base = slash ? slash + 1 : r.display_name;
      // With no path, the suggestion is the display name's last part on the card, or new.bin;
      // %.155s keeps SD:/ plus the name within 160 bytes.
      snprintf(target, sizeof target, "SD:/%.155s", base[0] ? base : "new.bin");
    }
    bool asked = input_box(&standard_kit, "Save", "Save as:", target, sizeof target,
                           "RETURN saves  AC+Z cancels");
    redraw_all = true;
    if (!asked || !target[0]) return false;
    // A question or a failure that follows opens on the bytes alone.
    full_redraw();
  }
  // Saving over the file being edited skips the replace question.
  bool over_itself = r.path[0] && same_file(target, r.path);
  if (!over_itself) {
    uint8_t h = file_free_handle();
    // A handle at or past HANDLE_GENERAL counts as none free; open_document keeps the base file on
    // HANDLE_GENERAL.
    if (h < HANDLE_GENERAL && file_open(h, target, FILE_MODE_READ) == FILE_OK) {
      file_close(h);
      bool replace = confirm_choice("A file is there", "Replace it");
      redraw_all = true;
      if (!replace) return false;
      full_redraw();
    }
  }
  const char* not_written =
      over_itself ? "It could not be written (is the card full?)." : "It could not be written there.";
  // The old file stays until the new copy is complete: the document goes to a
  // new file beside the target (hexsave.tmp, or hexsave2.tmp when that name is
  // taken, ...), which then takes the target's place.
  char temp[176];
  uint8_t h = file_free_handle();
  if (h >= HANDLE_GENERAL || file_open_scratch(h, target, "hexsave.tmp", temp, sizeof temp) != FILE_OK) {
    not_saved(not_written);
    return false;
  }
  // The scratch file's bare name, after its last / or otherwise its :, for the message.
  const char* temp_name = strrchr(temp, '/') ? strrchr(temp, '/') + 1
                          : strchr(temp, ':') ? strchr(temp, ':') + 1
                                              : temp;
  // On failure the incomplete scratch file is deleted, and the target is left as it was.
  if (!hex_write_file(h)) {
    file_delete(temp);
    not_saved(not_written);
    return false;
  }
  // Writing read the base through its open handle, so the base must stay open until the copy is
  // complete; only then, when saving over itself, is it closed so the file can be replaced.
  if (over_itself) close_base();
  if (file_replace(temp, target) != FILE_OK) {
    // The temporary file stays only where it is the one copy left (a drive
    // that replaces in two steps lost the old file, then failed the rename).
    uint8_t h = file_free_handle();
    bool kept = h < HANDLE_GENERAL && file_open(h, temp, FILE_MODE_READ) == FILE_OK;
    if (kept) file_close(h);
    if (!kept) {
      // The base was closed, so the document is reopened on the target before the failure is
      // reported.
      if (over_itself) hex_reopen_saved(target);
      not_saved(over_itself ? "The old file could not be replaced." : not_written);
      return false;
    }
    // The scratch file holds the saved bytes, so the document is reopened on it, and the save
    // counts as failed because the target was not replaced.
    hex_reopen_saved(temp);
    char title[24];
    snprintf(title, sizeof title, "Saved as %.14s", temp_name);
    message_box(title, "Its name could not be changed.");
    redraw_all = true;
    return false;
  }
  hex_reopen_saved(target);
  set_message("Saved");
  return true;
}

bool hex_exit() {
  // With nothing changed, leaving happens at once.
  if (!hex_doc_is_modified()) return true;
  const char* items[3] = {"Save, then leave", "Leave without saving", "Keep editing"};
  int chosen = choose_from_list(&standard_kit, "Not saved", items, 3, "AC+Z keeps it");
  redraw_all = true;
  if (chosen == 0) {
    full_redraw();
    // Leaves only when the save succeeded.
    return hex_save_as(false);
  }
  // Any result but the second item keeps editing, including closing the list.
  return chosen == 1;
}

const char* const key_rows[] = {
    "Cursor keys  a byte, a row  TAB  hex/text",
    "0-9 A-F in hex, any key in text: typed",
    "ESC  over (OVR) or insert (INS)",
    "CTRL+Y/N  a page   CTRL+A/E  row, file",
    "BACK S, SHIFT+BACK S  delete (INS)",
    "CTRL+B  mark   CTRL+K  copy (OVR), cut (INS)",
    "CTRL+U  the kept bytes in, or over",
    "CTRL+Z  undo, twice   CTRL+W  find",
    "CTRL+L  go to an offset   CTRL+O  save",
    "CTRL+I  inspector   CTRL+T  ASCII/glyphs",
    "AC+M  the menu   AC+Z  leave",
};

int menu(const char* exit_word);

}  // namespace

// Returns 0 to leave the editor and 1 to stay.
int hex_editor_key(int key, const char* exit_word) {
  // keys that end a half-typed byte
  switch (key) {
    // KEY_LEFT and KEY_DEL are not in this list: on a half-typed byte they take back the first
    // digit instead of moving.
    case KEY_UP: case KEY_DOWN: case KEY_RIGHT: case KEY_TAB: case KEY_ESC: case KEY_INSERT:
    case KEY_DELETE: case CTRL('A'): case CTRL('E'): case CTRL('Y'): case CTRL('N'):
      st.half_byte = false;
      break;
    default:
      break;
  }
  uint32_t size = hex_doc_size();
  switch (key) {
    case KEY_MENU:
      return menu(exit_word);
    case KEY_AC_Z:
      return hex_exit() ? 0 : 1;
    case KEY_UP:
      if (st.cursor >= 16) st.cursor -= 16;
      return 1;
    case KEY_DOWN:
      if (uint64_t(st.cursor) + 16 <= highest()) st.cursor += 16;
      return 1;
    case KEY_RIGHT:
      if (uint64_t(st.cursor) + 1 <= highest()) st.cursor++;
      return 1;
    case KEY_LEFT:
      if (st.half_byte) st.half_byte = false;
      else if (st.cursor > 0) st.cursor--;
      return 1;
    case KEY_DEL:
      if (st.half_byte) {
        st.half_byte = false;
      } else if (st.insert_mode) {
        // In insert mode backspace removes the byte before the cursor; in over mode it only moves
        // left.
        if (st.cursor > 0 && change(st.cursor - 1, 1, nullptr, 0)) st.cursor--;
      } else if (st.cursor > 0) {
        st.cursor--;
      }
      return 1;
    case KEY_DELETE:
      // DELETE removes the byte under the cursor, and only in insert mode.
      if (st.insert_mode && st.cursor < size) change(st.cursor, 1, nullptr, 0);
      else beep();
      if (st.cursor > highest()) st.cursor = highest();
      return 1;
    case KEY_INSERT:
      // INSERT adds a zero byte at the cursor, and the cursor stays on it.
      if (st.insert_mode) {
        uint8_t zero = 0;
        change(st.cursor, 0, &zero, 1);
      } else {
        beep();
      }
      return 1;
    case KEY_TAB:
      st.text_typing = !st.text_typing;
      widen(st.cursor, st.cursor);
      return 1;
    case KEY_ESC:
      st.insert_mode = !st.insert_mode;
      // Leaving insert mode takes away the position past the end, so the cursor is pulled back
      // onto the last byte.
      if (st.cursor > highest()) st.cursor = highest();
      redraw_all = true;
      return 1;
    case CTRL('A'): {
      // CTRL+A goes to the row's start, or to offset 0 when already there.
      uint32_t row_start = st.cursor & ~15u;
      st.cursor = st.cursor == row_start ? 0 : row_start;
      return 1;
    }
    // CTRL+E goes to the row's end, clamped to highest(), or to highest() itself when already
    // there.
    case CTRL('E'): {
      uint32_t row_end = st.cursor | 15u;
      uint32_t target = row_end < highest() ? row_end : highest();
      st.cursor = st.cursor == target ? highest() : target;
      return 1;
    }
    case CTRL('Y'):
      page(false);
      return 1;
    case CTRL('N'):
      page(true);
      return 1;
    case CTRL('B'):
      st.mark_on = !st.mark_on;
      // The mark's anchor is the cursor; turning the mark off sets it too.
      st.mark = st.cursor;
      return 1;
    case CTRL('K'):
      copy_or_cut();
      return 1;
    case CTRL('U'):
      put_clip();
      return 1;
    case CTRL('Z'):
      st.half_byte = false;
      undo();
      return 1;
    case CTRL('W'):
      hex_find();
      return 1;
    case CTRL('L'):
      hex_goto();
      return 1;
    case CTRL('O'):
      hex_save_as(false);
      return 1;
    case CTRL('I'):
      st.inspector = !st.inspector;
      // The inspector takes screen row 23, leaving 22 byte rows.
      st.rows = st.inspector ? 22 : 23;
      redraw_all = true;
      return 1;
    case CTRL('T'):
      st.glyphs = !st.glyphs;
      redraw_all = true;
      return 1;
    case CTRL('G'): {
      choose_from_list(&standard_kit, "Keys", key_rows, 11, "RETURN or AC+M closes");
      redraw_all = true;
      return 1;
    }
    default:
      // Negative key codes open the menu and printable ASCII is typed; any other key does nothing.
      if (key < 0) return menu(exit_word);
      if (key >= 32 && key <= 126) type_key(uint8_t(key));
      return 1;
  }
}

namespace {

int menu(const char* exit_word) {
  const char* items[8] = {"Save          CTRL+O", "Save as",         "Find          CTRL+W",
                          "Go to offset  CTRL+L", "Inspector     CTRL+I", "Text column   CTRL+T",
                          "Keys          CTRL+G", exit_word};
  int chosen = choose_from_list(&standard_kit, "MENU", items, 8, "AC+M closes");
  redraw_all = true;
  // The bytes alone again, so that the chosen item's box opens in place of the
  // menu, not over what is left of it.
  if (chosen >= 0) full_redraw();
  int result = 1;
  switch (chosen) {
    case 0: hex_save_as(false); break;
    case 1: hex_save_as(true); break;
    // Items 2 to 6 pass the matching control key through hex_editor_key, so the menu and the keys
    // share one path.
    case 2: result = hex_editor_key(CTRL('W'), exit_word); break;
    case 3: result = hex_editor_key(CTRL('L'), exit_word); break;
    case 4: result = hex_editor_key(CTRL('I'), exit_word); break;
    case 5: result = hex_editor_key(CTRL('T'), exit_word); break;
    case 6: result = hex_editor_key(CTRL('G'), exit_word); break;
    case 7: result = hex_exit() ? 0 : 1; break;
    default: break;
  }
  redraw_all = true;
  return result;
}

}  // namespace

void hex_editor(const char* title, const char* exit_word, const char* path,
                const char* display_name, const uint8_t* data, uint32_t data_size,
                BlockAllocator allocator) {
  // The record is allocated for each run and freed on every way out.
  HexEditorRecord* r = static_cast<HexEditorRecord*>(ram_alloc(sizeof(HexEditorRecord)));
  if (!r) {
    message_box("Hex", "Not opened: not enough memory.");
    return;
  }
  memset(r, 0, sizeof *r);
  hex_editor_record = r;
  snprintf(r->path, sizeof r->path, "%s", path ? path : "");
  snprintf(r->display_name, sizeof r->display_name, "%s", display_name ? display_name : "");
  st = HexEditorState{};
  st.rows = 23;
  run_title = title;
  run_exit_word = exit_word;
  has_pending = false;
  dirty = false;
  handle_open = false;
  // The hook must be set before the document opens, since every block comes through it.
  hex_doc_set_allocator(allocator);

  // When the open fails, probing the file once more tells a file that could not be read apart from
  // a lack of memory.
  if (!open_document(data, data_size)) {
    bool unreadable = false;
    if (r->path[0]) {
      uint8_t h = file_free_handle();
      unreadable = h >= HANDLE_GENERAL || file_open(h, r->path, FILE_MODE_READ) != FILE_OK;
      if (!unreadable) file_close(h);
    }
    message_box("Hex", unreadable ? "Not opened: it could not be read."
                                  : "Not opened: not enough memory.");
    // hex_doc_close also drops any clip left from an earlier run.
    hex_doc_close();
    hex_editor_record = nullptr;
    ram_free(r);
    return;
  }
  full_redraw();
  for (;;) {
    if (hex_doc_is_modified() != title_modified) draw_title();
    char status[120];
    // A pending message takes the status line for one key only.
    if (has_pending) {
      status_message(pending_message);
      has_pending = false;
    } else {
      status_text(status, sizeof status);
      status_message(status);
    }
    place_cursor();
    int key = wait_key();
    redraw_all = false;
    // The view before the key, kept to work out what must be redrawn.
    uint32_t old_top = st.top, old_cursor = st.cursor, old_mark = st.mark;
    bool old_mark_on = st.mark_on;
    uint8_t old_w = wide();
    // dirty is cleared for each key, so the first widen sets the range afresh.
    dirty = false;
    if (!hex_editor_key(key, run_exit_word)) break;
    if (st.leave_now) break;
    uint32_t view = uint32_t(st.rows) * 16;
    // Keeps the cursor on screen: above the view, its row becomes the top row; below it, the
    // bottom row.
    if (st.cursor < st.top) st.top = st.cursor & ~15u;
    else if (st.cursor >= st.top + view) st.top = (st.cursor & ~15u) - (view - 16);
    // A change of offset width moves every column, so everything is redrawn.
    if (wide() != old_w) redraw_all = true;
    // The cursor's old and new bytes and the old and new mark bands are all redrawn, which clears
    // the old highlights and draws the new ones.
    widen(old_cursor, old_cursor);
    widen(st.cursor, st.cursor);
    if (old_mark_on) widen(old_mark < old_cursor ? old_mark : old_cursor,
                           old_mark < old_cursor ? old_cursor : old_mark);
    if (st.mark_on) widen(st.mark < st.cursor ? st.mark : st.cursor,
                          st.mark < st.cursor ? st.cursor : st.mark);
    if (redraw_all) {
      full_redraw();
      continue;
    }
    if (st.top != old_top) {
      // A one-row scroll moves the rows already drawn by one and draws only the row that comes
      // into view; any other jump of top redraws everything.
      if (st.top == old_top + 16) {
        screen_move_block(text_screen(), 0, 2, 0, 1, 80, uint8_t(st.rows - 1));
        draw_row(st.rows);
      } else if (old_top >= 16 && st.top == old_top - 16) {
        screen_move_block(text_screen(), 0, 1, 0, 2, 80, uint8_t(st.rows - 1));
        draw_row(1);
      } else {
        full_redraw();
        continue;
      }
    }
    draw_dirty();
    // The inspector follows the cursor, so it is drawn after every key.
    if (st.inspector) draw_inspector();
  }
  dialog_cursor_shown = 0;
  hide_cursor();
  close_base();
  // The clip is dropped with the document, so kept bytes do not outlast the run.
  hex_doc_close();
  hex_editor_record = nullptr;
  ram_free(r);
}

// Saves the palette, the column width and the text editor pane's showing flag, runs the hex editor
// in 80 columns with the UI palette, and then restores all three.
void hex_editor_for_python(const char* path, const char* display_name, const uint8_t* data,
                           uint32_t data_size, BlockAllocator allocator) {
  uint16_t colours[16];
  for (uint8_t i = 0; i < 16; i++) colours[i] = palette_entry(i);
  bool was_80 = in_80_columns() != 0;
  // The text editor's status clock stays quiet while the hex editor runs.
  bool showing = editor_pane.showing;
  editor_pane.showing = false;
  set_ui_palette();
  if (!was_80) set_columns(COLUMNS_80);
  hide_cursor();
  hex_editor("Zorbel Hex Editor", "Exit", path, display_name, data, data_size, allocator);
  hide_cursor();
  if (!was_80) set_columns(COLUMNS_40);
  set_palette(0, 0, colours, 16);
  editor_pane.showing = showing;
}
