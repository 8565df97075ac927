// The terminal's AC+M menu and direct AC commands, the settings dialog, the
// phone book with its entry editor and its file PHONE.TRM, and the screen kept
// under the dialogs.
#include <cstdio>
#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/apps/terminal/capture.h"
#include "firmware/apps/terminal/terminal.h"
#include "firmware/apps/terminal/transfer.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/net/modem_driver.h"
#include "firmware/ui/serial_console.h"
#include "firmware/ui/ui_kit.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_shadow.h"

// Text shown as menu item 7, and the title of the unsaved-buffer question asked before exiting.
const char* term_exit_label = "";

// Ten boards, one a line, in the PHONE.TRM form: four raw, six Telnet.
const char term_builtin_book[] =
    "ATD,raw1.bbs.example.net,6400,Raw Board One\n"
    "ATD,raw2.bbs.example.net,6401,Raw Board Two\n"
    "ATD,raw3.bbs.example.net,6502,Raw Board Three\n"
    "ATD,raw4.bbs.example.net,6510,Raw Board Four\n"
    "ATDT,bbs1.example.net,23,Telnet Board One\n"
    "ATDT,bbs2.example.net,23,Telnet Board Two\n"
    "ATDT,bbs3.example.net,2323,Telnet Board Three\n"
    "ATDT,bbs4.example.net,23,Telnet Board Four\n"
    "ATDT,bbs5.example.net,24,Telnet Board Five\n"
    "ATDT,bbs6.example.net,23,Telnet Board Six";

namespace {

// Attribute bytes for the frame and dialog line helpers: plain rows, the highlighted row, and
// dimmed rows such as an unavailable item, the host line and the key hints.
constexpr uint8_t ROW_NORMAL = 0x1F;
constexpr uint8_t ROW_SELECTED = 0x0E;
constexpr uint8_t ROW_DIM = 0xAF;
// Longest PHONE.TRM line that phone_book_parse_text will copy and parse. A longer line is skipped
// whole rather than cut, so no field is ever read from a truncated copy.
constexpr uint16_t PHONE_LINE_MAX = 75;

// The board keeps the 80-column screen under a menu only when it had room; a
// restore without a kept block would put back someone else's.
bool wide_screen_kept = false;

// Tests the flag for the character set in use now. This is separate from the TF_PETSCII choice
// that mode_name reports.
bool petscii_active() { return (term.term_flags & TF_PETSCII_ACTIVE) != 0; }

// Any of these three keys leaves a dialog. phone_book_screen and term_settings test the keys
// themselves instead, because they treat BREAK differently from MENU and ESC.
bool is_cancel(int key) { return key == KEY_MENU || key == KEY_BREAK || key == KEY_ESC; }

// The dialog's left and top corner come from dialog_area, which term_dialog_region records, and
// frame rows are placed relative to it.
uint8_t frame_x() { return dialog_area[0]; }
uint8_t frame_y() { return dialog_area[1]; }

// Row numbers count from the frame top. Every row is drawn 32 cells wide, using the text's own
// length.
void frame_row(uint8_t row, const char* text, uint8_t attribute) {
  draw_box_row(terminal_style, frame_x(), static_cast<uint8_t>(frame_y() + row), 32, text, std::strlen(text), attribute);
}

// Puts back the terminal's keyboard mode after term_menu cleared it to 0 for menu input.
void set_keyboard_back() { keyboard_mode.store(term_keyboard_mode()); }

// Strips only spaces, not tabs, from both ends of [begin, end), returns the new start and writes
// the new end. For " ATD " the result spans "ATD"; an all-space span gives begin equal to end.
const char* trim_end(const char* begin, const char* end, const char** out_end) {
  while (begin < end && *begin == ' ') begin++;
  while (end > begin && end[-1] == ' ') end--;
  *out_end = end;
  return begin;
}

// Compares exactly n bytes of a against word, folding only a to z to upper case, so word must
// already be upper case. Lengths must match, so "atd" equals "ATD" but not "ATDT".
bool equal_ignoring_case(const char* a, size_t n, const char* word) {
  if (std::strlen(word) != n) return false;
  for (size_t i = 0; i < n; i++) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != word[i]) return false;
  }
  return true;
}

// Rejects space, comma, quote and colon, which would break a PHONE.TRM line or a host:port pair,
// and also control codes and DEL. Bytes 128 and up pass.
bool host_char_ok(char c) { return c != ' ' && c != ',' && c != '"' && c != ':' && static_cast<uint8_t>(c) >= 32 && c != 127; }

// Hosts run from 1 to 40 characters, matching the 41-byte buffers used by the parser and the entry
// editor.
bool host_ok(const char* host) {
  size_t n = std::strlen(host);
  if (n == 0 || n > 40) return false;
  for (size_t i = 0; i < n; i++)
    if (!host_char_ok(host[i])) return false;
  return true;
}

// Called once per file line by file_for_each_line, and returns false to stop once the book holds
// TERM_PHONE_MAX entries. A line that fails to parse claims no slot, because the count only rises
// after a good parse.
bool phone_line_callback(const char* line, void*) {
  if (*term.term_phone_count >= TERM_PHONE_MAX) return false;
  if (phone_line_parse(line, &term.term_phone_book[*term.term_phone_count])) ++*term.term_phone_count;
  return *term.term_phone_count < TERM_PHONE_MAX;
}

// Hands file_write_lines one formatted entry per call. user points at the running index that
// phone_line_format advances, and a false result ends the file.
bool phone_line_producer(char* buffer, size_t size, void* user) {
  return phone_line_format(buffer, size, static_cast<uint8_t*>(user));
}

// The order matters: the screen under the dialog is put back first, then the terminal's character
// set, display mode and keyboard mode are restored on top of it.
void close_menus() {
  term_dialog_close();
  term_select_charset();
  term_mode_apply();
  set_keyboard_back();
}

// ---- Menu -------------------------------------------------------------------------------

const char* const kMenuText[6] = {"Terminal Settings", "Phone Book", "Files/Transfers", "Disconnect TNFS", "Reset WiFi", "OK"};
// Hints are indexed by item minus one for all seven items, while kMenuText has six entries; item 7
// takes its text from term_exit_label.
const char* const kMenuHint[7] = {"AC+S", "AC+P", "AC+F", "", "", "AC+M", ""};

// Items 1 to 7 are drawn on frame rows 1 to 7. With no connection up, item 4 is dimmed even when
// it is selected, because the dim attribute overrides the highlight.
void draw_menu_item(uint8_t item, uint8_t selected) {
  char line[40];
  const char* text = item == 7 ? term_exit_label : kMenuText[item - 1];
  std::snprintf(line, sizeof line, " %u  %-22s%-4s", static_cast<unsigned>(item), text, kMenuHint[item - 1]);
  uint8_t attribute = item == selected ? ROW_SELECTED : ROW_NORMAL;
  if (item == 4 && !term_connection_up()) attribute = ROW_DIM;
  frame_row(item, line, attribute);
}

// Redraws the whole frame, 12 rows tall, with every item. Used after a submenu has drawn over it.
void draw_menu(uint8_t selected) {
  dialog_frame("VelkaTerm", 12);
  for (uint8_t item = 1; item <= 7; item++) draw_menu_item(item, selected);
  dialog_hint_line(10, "AC+M closes");
}

// Moves one item and wraps around, 7 to 1 and 1 to 7, continuing past item 4 while no connection
// is up. For example, going down from 3 with no link lands on 5. The seven-try limit bounds the
// loop.
uint8_t menu_step(uint8_t item, int direction) {
  for (int tries = 0; tries < 7; tries++) {
    item = static_cast<uint8_t>(direction > 0 ? (item == 7 ? 1 : item + 1) : (item == 1 ? 7 : item - 1));
    if (item != 4 || term_connection_up()) break;
  }
  return item;
}

// Blocks in modem_restart. A result of 0 means the modem is ready, and the terminal type and flow
// control are then sent to it again. A result of 1 means no answer in time; any other value is
// reported as stopped waiting.
void reset_wifi() {
  dialog_frame("Reset WiFi", 9);
  dialog_center_line(2, "Restarting the modem...", ROW_NORMAL);
  dialog_hint_line(7, "BREAK stops waiting");
  uint8_t result = modem_restart(MODEM_RESTART_MS);
  const char* text = "Stopped waiting.";
  if (result == 0) {
    modem_set_terminal_type(term_type_name());
    modem_set_flow_control(term.term_flow_cts != 0);
    text = "The modem is ready again.";
  } else if (result == 1) {
    text = "No answer in 20 seconds.";
  }
  show_message_wait_key("Reset WiFi", text, "");
}

// Passes on buffer_menu's result; term_menu takes true as a request to close all menus.
bool files_and_transfers() { return buffer_menu(); }

// ---- Settings ---------------------------------------------------------------------------

const char* mode_name() {
  // PETSCII wins when both bits are set; with neither bit set the mode is VT52.
  if (term.term_flags & TF_PETSCII) return "PETSCII";
  return (term.term_flags & TF_ANSI80) ? "ANSI 80" : "VT52";
}

// Row 8 is Back; rows 0 to 7 show a name, a value and an optional direct-key hint. Values are read
// live from term and the modem on every draw, so redrawing one row after a change shows the new
// value. The % 3 keeps an out-of-range stored mode inside the label arrays.
void settings_row(uint8_t row, uint8_t selected) {
  static const char* const names[8] = {"Echo", "Return", "Bell", "Screen", "Status Bar", "Baud", "Flow", "Mode"};
  static const char* const returns[3] = {"CR", "LF", "CR+LF"};
  static const char* const bells[3] = {"Audible", "Visual", "Both"};
  char value[16] = "";
  const char* hint = "";
  char line[48];
  if (row == 8) {
    std::snprintf(line, sizeof line, "  %-28s", "Back");
  } else {
    switch (row) {
      case 0: std::snprintf(value, sizeof value, "%s", term.term_echo ? "On" : "Off"); break;
      case 1: std::snprintf(value, sizeof value, "%s", returns[term.term_return_mode % 3]); break;
      case 2: std::snprintf(value, sizeof value, "%s", bells[term.term_bell_mode % 3]); break;
      case 3: std::snprintf(value, sizeof value, "%s", term.term_screen_reverse ? "Reverse" : "Normal"); break;
      case 4:
        std::snprintf(value, sizeof value, "%s", term.term_status_bar ? "On" : "Off");
        hint = "AC+B";
        break;
      case 5: std::snprintf(value, sizeof value, "%lu", static_cast<unsigned long>(modem_baud())); break;
      case 6: std::snprintf(value, sizeof value, "%s", term.term_flow_cts ? "CTS" : "None"); break;
      default:
        std::snprintf(value, sizeof value, "%s", mode_name());
        hint = "AC+N";
        break;
    }
    std::snprintf(line, sizeof line, "  %-14s%-10s%-4s", names[row], value, hint);
  }
  uint8_t attribute = row == selected ? ROW_SELECTED : ROW_NORMAL;
  // Screen reverse does not apply in 80 columns, so the row is dimmed there and term_settings
  // skips over it.
  if (row == 3 && term.term_columns == 80) attribute = ROW_DIM;
  frame_row(static_cast<uint8_t>(row + 1), line, attribute);
}

// The title includes the mode name, so a mode change needs this full redraw rather than a single
// row.
void draw_settings(uint8_t selected) {
  char title[40];
  std::snprintf(title, sizeof title, "%s Terminal Settings", mode_name());
  dialog_frame(title, 14);
  for (uint8_t row = 0; row <= 8; row++) settings_row(row, selected);
  dialog_hint_line(12, "LEFT/RIGHT changes  BREAK back");
}

// Most cases flip or step one setting and then redraw only that row. Three-way settings step
// forward by adding 1 or back by adding 2, modulo 3; for example, return mode 0 going left becomes
// 2.
void settings_change(uint8_t row, int direction, uint8_t selected) {
  switch (row) {
    case 0: term.term_echo = term.term_echo ? 0 : 1; break;
    case 1: term.term_return_mode = static_cast<uint8_t>((term.term_return_mode + (direction > 0 ? 1 : 2)) % 3); break;
    case 2: term.term_bell_mode = static_cast<uint8_t>((term.term_bell_mode + (direction > 0 ? 1 : 2)) % 3); break;
    case 3: {
      // Ignored in 80 columns, matching the dimmed row.
      if (term.term_columns == 80) return;
      term.term_screen_reverse = term.term_screen_reverse ? 0 : 1;
      set_screen_reverse(term.term_screen_reverse);
      // After the switch, all 1000 cells of the kept 40-column colour copy are refilled with
      // term_text_colour(), so closing the dialog does not bring back colours from the old scheme.
      if (term.term_saved_colours) std::memset(term.term_saved_colours, term_text_colour(), 1000);
      term_status_forget();
      if (term.term_status_bar) status_line_draw();
      // Clearing the mark keeps term_dialog_region and term_dialog_close from restoring the old
      // saved rows over the freshly repainted screen.
      dialog_area_marked = 0;
      draw_settings(selected);
      return;
    }
    case 4: term.term_status_bar = term.term_status_bar ? 0 : 1; break;
    case 5:
      // Pending input is handled before the rate changes. The rate toggles between 115200 and
      // 38400, and any other current rate goes to 115200.
      terminal_pump_receive();
      modem_set_baud(modem_baud() == 115200 ? 38400 : 115200);
      break;
    case 6:
      term.term_flow_cts = term.term_flow_cts ? 0 : 1;
      modem_set_flow_control(term.term_flow_cts != 0);
      break;
    case 7: {
      // Cycles the chosen mode bits. Going right runs PETSCII, ANSI 80, VT52, then PETSCII again;
      // going left runs the reverse. Bits outside TF_CHOSEN keep their values.
      uint8_t chosen = term.term_flags & TF_CHOSEN;
      uint8_t next;
      if (direction > 0)
        next = chosen & TF_PETSCII ? TF_ANSI80 : (chosen & TF_ANSI80 ? 0 : TF_PETSCII);
      else
        next = chosen & TF_PETSCII ? 0 : (chosen & TF_ANSI80 ? TF_PETSCII : TF_ANSI80);
      term.term_flags = static_cast<uint8_t>((term.term_flags & ~TF_CHOSEN) | next);
      char title[40];
      std::snprintf(title, sizeof title, "%s Terminal Settings", mode_name());
      draw_settings(selected);
      return;
    }
    default: return;
  }
  settings_row(row, selected);
}

// ---- Phone book ---------------------------------------------------------------------------

void draw_phone_entry(uint8_t index, uint8_t selection) {
  // An entry sits on frame rows 1 to 10 by its place in its page of ten, so index 13 goes on row
  // 4.
  char line[40];
  const PhoneEntry& e = term.term_phone_book[index];
  std::snprintf(line, sizeof line, "  %-20s %-7s", e.name, e.telnet ? "ATDT" : "ATD");
  frame_row(static_cast<uint8_t>(index % 10 + 1), line, index == selection ? ROW_SELECTED : ROW_NORMAL);
}

// Shows the selected entry as host:port on row 11, below the list.
void draw_phone_host(uint8_t selection) {
  char line[64];
  const PhoneEntry& e = term.term_phone_book[selection];
  std::snprintf(line, sizeof line, "%s:%u", e.host, static_cast<unsigned>(e.port));
  dialog_center_line(11, line, ROW_DIM);
}

// Shows the page of ten that holds the selection; selection 13 gives first = 10 and draws entries
// 10 to 19, or up to the count. An empty book shows a hint instead and draws no host line.
void draw_phone_book(uint8_t selection) {
  dialog_frame("Phone Book", 16);
  uint8_t count = *term.term_phone_count;
  if (count == 0) {
    dialog_center_line(4, "No entries yet", ROW_NORMAL);
    dialog_center_line(6, "A adds one", ROW_NORMAL);
  } else {
    uint8_t first = static_cast<uint8_t>(selection / 10 * 10);
    for (uint8_t i = first; i < count && i < first + 10; i++) draw_phone_entry(i, selection);
    draw_phone_host(selection);
  }
  dialog_hint_line(13, "RETURN dials  BREAK goes back");
  frame_row(14, " A adds  E edits  D deletes   ", ROW_DIM);
}

// Loops until T, D or RETURN arrives, redrawing on any other key. RETURN keeps the current value,
// and a cancel key returns false with telnet untouched.
bool ask_entry_type(const char* title, uint8_t* telnet) {
  for (;;) {
    dialog_frame(title, 9);
    frame_row(1, "  T  ATDT, with Telnet (a BBS)", ROW_NORMAL);
    frame_row(2, "  D  ATD, raw TCP", ROW_NORMAL);
    dialog_center_line(4, *telnet ? "Now ATDT" : "Now ATD", ROW_SELECTED);
    dialog_hint_line(7, "T, D, or RETURN keeps it");
    int key = term_wait_key();
    if (is_cancel(key)) return false;
    if (key == 'T' || key == 't') *telnet = 1;
    else if (key == 'D' || key == 'd') *telnet = 0;
    else if (key != KEY_RETURN) continue;
    return true;
  }
}

}  // namespace

// ---- PHONE.TRM -------------------------------------------------------------------------------

bool phone_line_parse(const char* line, PhoneEntry* entry) {
  // A line needs at least three commas, for the dial word, host and port. The name after the third
  // comma may hold commas of its own, because only the first three are split on.
  if (!line || !entry) return false;
  const char* commas[3];
  const char* p = line;
  for (int i = 0; i < 3; i++) {
    p = std::strchr(p, ',');
    if (!p) return false;
    commas[i] = p++;
  }
  const char* end;
  // Field 1: the dial word.
  const char* f = trim_end(line, commas[0], &end);
  size_t n = static_cast<size_t>(end - f);
  // After trimming, the dial word must be ATD or ATDT in any case; four is the longer of the two
  // lengths.
  if (n == 0 || n > 4) return false;
  uint8_t telnet;
  if (equal_ignoring_case(f, n, "ATDT")) telnet = 1;
  else if (equal_ignoring_case(f, n, "ATD")) telnet = 0;
  else return false;
  // Field 2: the host.
  f = trim_end(commas[0] + 1, commas[1], &end);
  n = static_cast<size_t>(end - f);
  // The length is checked before the copy into the 41-byte buffer; host_ok then checks the
  // characters.
  if (n == 0 || n > 40) return false;
  char host[41];
  std::memcpy(host, f, n);
  host[n] = 0;
  if (!host_ok(host)) return false;
  // Field 3: the port.
  f = trim_end(commas[1] + 1, commas[2], &end);
  n = static_cast<size_t>(end - f);
  // At most seven digits keep port * 10 within uint32_t before the range check. Zero and values
  // over 65535 are refused, so "65536" fails.
  if (n == 0 || n > 7) return false;
  uint32_t port = 0;
  for (size_t i = 0; i < n; i++) {
    if (f[i] < '0' || f[i] > '9') return false;
    port = port * 10 + static_cast<uint32_t>(f[i] - '0');
  }
  if (port == 0 || port > 65535) return false;
  // Field 4: the name, everything after the third comma.
  f = commas[2] + 1;
  while (*f == ' ') f++;
  // The name is the rest of the line: leading spaces are skipped, trailing CR and LF dropped so
  // CRLF files read the same, the text is cut to 20 characters, then trailing spaces are trimmed.
  // For example, a 25-character name keeps its first 20.
  size_t length = std::strlen(f);
  while (length > 0 && (f[length - 1] == '\r' || f[length - 1] == '\n')) length--;
  if (length > 20) length = 20;
  while (length > 0 && f[length - 1] == ' ') length--;
  if (length == 0) return false;
  // Built in a zeroed local and copied out only at the end, so a failed parse leaves entry
  // unchanged; the zero fill also terminates the name.
  PhoneEntry e{};
  std::memcpy(e.name, f, length);
  std::memcpy(e.host, host, std::strlen(host) + 1);
  e.port = static_cast<uint16_t>(port);
  e.telnet = telnet;
  *entry = e;
  return true;
}

// Writes the entry at *index in the same comma form that phone_line_parse reads back, then
// advances the index. Returns false past the last entry or when there is no count.
bool phone_line_format(char* buffer, size_t size, uint8_t* index) {
  if (!term.term_phone_count || !index || *index >= *term.term_phone_count) return false;
  const PhoneEntry& e = term.term_phone_book[*index];
  std::snprintf(buffer, size, "%s,%s,%u,%s", e.telnet ? "ATDT" : "ATD", e.host, static_cast<unsigned>(e.port), e.name);
  ++*index;
  return true;
}

// Splits text on LF and parses each line into the next free slot. It adds to the current count
// rather than resetting it, and stops once the book is full.
void phone_book_parse_text(const char* text) {
  const char* p = text;
  while (*p && *term.term_phone_count < TERM_PHONE_MAX) {
    const char* nl = std::strchr(p, '\n');
    size_t n = nl ? static_cast<size_t>(nl - p) : std::strlen(p);
    // Lines longer than PHONE_LINE_MAX are skipped; the copy hands phone_line_parse a terminated
    // line.
    if (n <= PHONE_LINE_MAX) {
      char line[PHONE_LINE_MAX + 1];
      std::memcpy(line, p, n);
      line[n] = 0;
      if (phone_line_parse(line, &term.term_phone_book[*term.term_phone_count])) ++*term.term_phone_count;
    }
    if (!nl) break;
    p = nl + 1;
  }
}

// Nothing is loaded without a count store. The count is reset before reading. If reading the file
// fails, any partial result is dropped and the built-in book is parsed instead.
void phone_book_load() {
  if (!term.term_phone_count) return;
  *term.term_phone_count = 0;
  if (file_for_each_line("SD:/PHONE.TRM", phone_line_callback, nullptr) != FILE_OK) {
    *term.term_phone_count = 0;
    phone_book_parse_text(term_builtin_book);
  }
}

// index starts at 0 and is advanced through the producer. Any failure is reported in a message box
// that waits for a key, and the entries in memory stay as they are.
void phone_book_save() {
  uint8_t index = 0;
  // The file is rewritten whole on every change, so an existing one is replaced.
  FileResult r = file_write_lines("SD:/PHONE.TRM", 1, phone_line_producer, &index);
  if (r == FILE_OK) return;
  const char* reason = "SD card error";
  if (r == FILE_NO_CARD) reason = "No SD card";
  else if (r == FILE_NOT_FOUND) reason = "File not found";
  else if (r == FILE_NO_FOLDER) reason = "No such directory";
  else if (r == FILE_BAD_NAME) reason = "Bad file name";
  show_message_wait_key("Phone Book", "PHONE.TRM not saved:", reason);
}

// ---- Screen under dialogs ----------------------------------------------------------------

void term_screen_save() {
  // In 80 columns the board saves the whole 80x25 screen and reports whether it had room. In 40
  // columns the 1000-cell shadow copies of characters and colours are copied when the save buffers
  // exist.
  if (term.term_columns == 80) {
    wide_screen_kept = vid_save_block(0, 0, 80, 25);
  } else if (term.term_saved_chars) {
    std::memcpy(term.term_saved_chars, shadow_char, 1000);
    std::memcpy(term.term_saved_colours, shadow_colour, 1000);
  }
}

// In 40 columns, copies saved cells back for rows y to y+h-1, clipped at column 40 and row 24; for
// example, x 30 with w 20 writes 10 cells. In 80 columns, puts back the whole kept screen and
// saves it again, so the block is still there for the next restore.
void term_restore_rows(uint8_t x, uint8_t y, uint8_t w, uint8_t h) {
  if (!term.term_work) return;
  if (term.term_columns == 80) {
    if (wide_screen_kept) {
      vid_restore_block(80, 25);
      wide_screen_kept = vid_save_block(0, 0, 80, 25);
    }
    return;
  }
  if (x >= 40 || y > 24) return;
  if (w > 40 - x) w = static_cast<uint8_t>(40 - x);
  for (uint16_t row = y; row < y + h && row <= 24; row++) {
    // Row 0 uses set 0 when the status bar is on; other rows use the PETSCII set when it is
    // active. The layers array repeats that set for every cell of the row.
    uint8_t set = (row == 0 && term.term_status_bar) ? 0 : (petscii_active() ? 1 : 0);
    uint8_t layers[40];
    std::memset(layers, set, sizeof layers);
    uint16_t cell = static_cast<uint16_t>(row * 40 + x);
    write_row(x, static_cast<uint8_t>(row), w, term.term_saved_chars + cell, term.term_saved_colours + cell, layers);
  }
  // Leaves set 0 selected for the dialog drawing that follows; close_menus selects the terminal's
  // set again afterwards.
  set_charset(0);
}

// Restores what lies under the dialog, drops both the kept wide screen and the marked area,
// reapplies the status bar, and sets the next WiFi check to 1.5 seconds from now.
void term_dialog_close() {
  if (term.term_columns == 80) {
    if (wide_screen_kept) vid_restore_block(80, 25);
    wide_screen_kept = false;
  } else if (dialog_area_marked) {
    term_restore_rows(dialog_area[0], dialog_area[1], dialog_area[2], dialog_area[3]);
  }
  dialog_area_marked = 0;
  term_status_bar_apply();
  term.term_wifi_check_ms = EmuMillis() + 1500;
}

// Restores the previously marked area before recording the new one, so moving from dialog to
// dialog leaves no old frame behind. A height of 0 only clears.
void term_dialog_region(uint8_t x, uint8_t y, uint8_t w, uint8_t h) {
  if (dialog_area_marked) term_restore_rows(dialog_area[0], dialog_area[1], dialog_area[2], dialog_area[3]);
  dialog_area_marked = 0;
  if (h == 0) return;
  dialog_area[0] = x;
  dialog_area[1] = y;
  dialog_area[2] = w;
  dialog_area[3] = h;
  dialog_area_marked = 1;
}

// ---- Dialogs -------------------------------------------------------------------------------

bool term_input(const char* title, const char* prompt, char* text, uint8_t max) {
  // Edits text in place, so text must hold max + 1 bytes. Only the last 27 characters are shown,
  // with an underscore as cursor. RETURN on an empty field is ignored, so a true result always
  // leaves at least one character. A cancel returns false with the typed changes still in text.
  dialog_frame(title, 9);
  dialog_center_line(2, prompt, ROW_NORMAL);
  dialog_hint_line(7, "RETURN keeps  BREAK cancels");
  for (;;) {
    size_t n = std::strlen(text);
    const char* tail = n > 27 ? text + n - 27 : text;
    char field[40];
    std::snprintf(field, sizeof field, "%s_", tail);
    frame_row(4, field, ROW_SELECTED);
    int key = term_wait_key();
    if (is_cancel(key)) return false;
    if (key == KEY_RETURN) {
      if (n > 0) return true;
    } else if (key == KEY_DEL || key == KEY_DELETE) {
      if (n > 0) text[n - 1] = 0;
    } else if (key >= 32 && key <= 126 && n < max) {
      text[n] = static_cast<char>(key);
      text[n + 1] = 0;
    }
  }
}

// Works on a copy and writes it back only after all four steps finish, so cancelling at any step
// leaves entry as it was. Name, host, port and dial type are asked in that order, and each step
// repeats until its value is valid.
bool phone_entry_edit(const char* title, PhoneEntry* entry) {
  PhoneEntry copy = *entry;
  char name[21];
  for (;;) {
    std::snprintf(name, sizeof name, "%s", copy.name);
    if (!term_input(title, "Name", name, 20)) return false;
    // A name is kept without spaces around it, as the file reader would read it.
    const char* start = name;
    while (*start == ' ') start++;
    size_t n = std::strlen(start);
    while (n > 0 && start[n - 1] == ' ') n--;
    if (n > 0) {
      std::memmove(copy.name, start, n);
      copy.name[n] = 0;
      break;
    }
    show_message_wait_key(title, "The name needs a letter", "that is not a space");
  }
  for (;;) {
    char host[41];
    std::snprintf(host, sizeof host, "%s", copy.host);
    if (!term_input(title, "Host", host, 40)) return false;
    if (host_ok(host)) {
      std::memcpy(copy.host, host, sizeof copy.host);
      break;
    }
    show_message_wait_key(title, "No spaces, commas,", "quotes or colons");
  }
  for (;;) {
    char port[8] = "";
    // A port of 0 shows an empty field. At most five digits can be typed, so the value stays
    // within 99999 before the range check.
    if (copy.port) std::snprintf(port, sizeof port, "%u", static_cast<unsigned>(copy.port));
    if (!term_input(title, "Port", port, 5)) return false;
    uint32_t value = 0;
    bool digits = port[0] != 0;
    for (const char* p = port; *p; p++) {
      if (*p < '0' || *p > '9') digits = false;
      else value = value * 10 + static_cast<uint32_t>(*p - '0');
    }
    if (digits && value >= 1 && value <= 65535) {
      copy.port = static_cast<uint16_t>(value);
      break;
    }
    show_message_wait_key(title, "The port is a number", "from 1 to 65535");
  }
  if (!ask_entry_type(title, &copy.telnet)) return false;
  *entry = copy;
  return true;
}

// Returns 0 for BREAK, 1 for MENU or ESC, and 2 for RETURN on a non-empty book, writing the chosen
// index back to selection only in that last case. A stored selection past the end starts at 0.
uint8_t phone_book_screen(uint8_t* selection) {
  uint8_t sel = *selection;
  if (sel >= *term.term_phone_count) sel = 0;
  draw_phone_book(sel);
  for (;;) {
    int key = term_wait_key();
    uint8_t count = *term.term_phone_count;
    if (key == KEY_BREAK) return 0;
    if (key == KEY_MENU || key == KEY_ESC) return 1;
    if (key == KEY_RETURN && count > 0) {
      *selection = sel;
      return 2;
    }
    // Comma and full stop also move up and down; movement stops at either end without wrapping.
    bool up = (key == KEY_UP || key == ',') && sel > 0;
    bool down = (key == KEY_DOWN || key == '.') && sel + 1 < count;
    if (up || down) {
      uint8_t before = sel;
      sel = static_cast<uint8_t>(up ? sel - 1 : sel + 1);
      // Crossing a page boundary redraws the whole frame; within a page, only the old row, the new
      // row and the host line are drawn.
      if (before / 10 != sel / 10) {
        draw_phone_book(sel);  // onto another page of ten
      } else {
        draw_phone_entry(before, sel);
        draw_phone_entry(sel, sel);
        draw_phone_host(sel);
      }
    } else if (key == 'A' || key == 'a') {
      if (count >= TERM_PHONE_MAX) {
        show_message_wait_key("Phone Book", "The phone book is full", "");
      } else {
        // A new entry starts as Telnet on port 23 with an empty name and host, which the editor
        // then fills in.
        PhoneEntry entry{};
        entry.port = 23;
        entry.telnet = 1;
        if (phone_entry_edit("Add an Entry", &entry)) {
          // The entry is appended at the end and selected. The file is rewritten after every add,
          // edit and delete.
          term.term_phone_book[count] = entry;
          *term.term_phone_count = static_cast<uint8_t>(count + 1);
          sel = count;
          phone_book_save();
        }
      }
      draw_phone_book(sel);
    } else if ((key == 'E' || key == 'e') && count > 0) {
      // Edits the stored entry directly; phone_entry_edit changes it only when every step
      // succeeds.
      if (phone_entry_edit("Edit the Entry", &term.term_phone_book[sel])) phone_book_save();
      draw_phone_book(sel);
    } else if ((key == 'D' || key == 'd') && count > 0) {
      if (ask_yes_no("Delete the Entry", term.term_phone_book[sel].name, "Delete it?")) {
        // Later entries shift down by one to close the gap. If the deleted entry was last, the
        // selection moves to the new last one; for example, deleting index 4 of 5 selects 3.
        for (uint8_t i = sel; i + 1 < count; i++) term.term_phone_book[i] = term.term_phone_book[i + 1];
        *term.term_phone_count = static_cast<uint8_t>(count - 1);
        if (sel > 0 && sel >= *term.term_phone_count) sel--;
        phone_book_save();
      }
      draw_phone_book(sel);
    }
  }
}

// Returns true for MENU or ESC, which makes term_menu close everything, and false for BREAK or
// RETURN on Back, which brings back the menu. Up and down wrap through the nine rows and skip row
// 3 in 80 columns, so going down from 2 lands on 4.
bool term_settings() {
  uint8_t selected = 0;
  draw_settings(selected);
  for (;;) {
    int key = term_wait_key();
    if (key == KEY_BREAK) return false;
    if (key == KEY_MENU || key == KEY_ESC) return true;
    if (key == KEY_UP || key == ',' || key == KEY_DOWN || key == '.') {
      int direction = (key == KEY_UP || key == ',') ? -1 : 1;
      uint8_t before = selected;
      do {
        selected = static_cast<uint8_t>((selected + 9 + direction) % 9);
      } while (selected == 3 && term.term_columns == 80);
      settings_row(before, selected);
      settings_row(selected, selected);
    } else if (key == KEY_RIGHT || key == KEY_LEFT || key == KEY_RETURN) {
      // LEFT and RIGHT do nothing on Back.
      if (selected == 8) {
        if (key == KEY_RETURN) return false;
        continue;
      }
      settings_change(selected, key == KEY_LEFT ? -1 : 1, selected);
    }
  }
}

// Returns true only when the user exits through item 7. A nonzero command runs that AC action
// directly and then always closes; 0 opens the menu. The keyboard mode, character set, cursor and
// screen are set up before any dialog draws, and close_menus undoes them.
bool term_menu(uint8_t command) {
  keyboard_mode.store(0);
  set_charset(0);
  hide_cursor();
  term_screen_save();
  if (command != 0) {
    switch (command) {
      case 'c':
        capture_toggle();
        break;
      case 'd':
        terminal_download();
        break;
      case 'u':
        terminal_upload();
        break;
      case 'f': files_and_transfers(); break;
      case 's': term_settings(); break;
      case 'p': {
        // Each path keeps its own static selection, so the direct command and the menu each
        // remember the last entry dialled through them.
        static uint8_t selection = 0;
        if (phone_book_screen(&selection) == 2) {
          close_menus();
          // The menus close before dialling, so the call runs on the restored terminal screen.
          term_dial(&term.term_phone_book[selection]);
          return false;
        }
        break;
      }
      default: break;
    }
    close_menus();
    return false;
  }

  uint8_t selected = 1;
  draw_menu(selected);
  for (;;) {
    int key = term_wait_key();
    if (is_cancel(key)) break;
    uint8_t chosen = 0;
    if (key == KEY_UP || key == ',' || key == KEY_DOWN || key == '.') {
      uint8_t before = selected;
      selected = menu_step(selected, (key == KEY_UP || key == ',') ? -1 : 1);
      draw_menu_item(before, selected);
      draw_menu_item(selected, selected);
      continue;
    }
    // Digit keys pick an item directly; 4 is ignored while no connection is up.
    if (key >= '1' && key <= '7') {
      chosen = static_cast<uint8_t>(key - '0');
      if (chosen == 4 && !term_connection_up()) continue;
    } else if (key == KEY_RETURN) {
      chosen = selected;
    } else {
      continue;
    }
    switch (chosen) {
      case 1:
        if (term_settings()) {
          close_menus();
          return false;
        }
        break;
      case 2: {
        static uint8_t selection = 0;
        uint8_t r = phone_book_screen(&selection);
        if (r == 2) {
          close_menus();
          term_dial(&term.term_phone_book[selection]);
          return false;
        }
        if (r == 1) {
          close_menus();
          return false;
        }
        break;
      }
      case 3:
        if (files_and_transfers()) {
          close_menus();
          return false;
        }
        break;
      case 4:
        net_hang_up();
        term_status_forget();
        if (term.term_status_bar) status_line_draw();
        // After hanging up, the highlight moves to OK because item 4 is now dimmed and
        // unavailable.
        selected = 6;
        break;
      case 5: reset_wifi(); break;
      case 6:
        close_menus();
        return false;
      case 7:
        // With an unsaved capture buffer, exiting asks first; answering no keeps the menu open.
        if (capture_buffer_unsaved() && !ask_yes_no(term_exit_label, "The buffer is not saved.", "Exit anyway?"))
          break;
        // Exit restores the screen and character set but, unlike close_menus, does not reapply the
        // display mode or the keyboard mode.
        term_dialog_close();
        term_select_charset();
        return true;
      default: break;
    }
    // Submenus draw over the menu, so it is redrawn whole after every action that returns here.
    draw_menu(selected);
  }
  // A cancel key closes the menu.
  close_menus();
  return false;
}
