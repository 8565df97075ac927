// The terminal's output side: keys to bytes for the three screens, local echo,
// the watch on dial lines typed by hand, the phone-book dial, and the status
// bar on row 0.
#include <cstdio>
#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/apps/terminal/capture.h"
#include "firmware/apps/terminal/terminal.h"
#include "firmware/input/keyboard.h"
#include "firmware/net/modem_driver.h"
#include "firmware/system/clock.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/text_screen.h"

namespace {

// How long term_dial waits for the modem's OK to ATH after it has escaped a live call back to
// command mode.
constexpr uint32_t kHangUpWaitMs = 3000;

// The 40 bar characters last put on screen. status_line_update compares a fresh bar against them,
// and term_status_forget clears the valid mark so the next update draws the whole bar.
uint8_t status_cache[40];
uint8_t status_cache_valid = 0;

bool petscii_active() { return (term.term_flags & TF_PETSCII_ACTIVE) != 0; }

// The 80-column screen gets ESC [ letter, or ESC O letter while the remote has asked for
// application cursor keys. The 40-column screen gets plain ESC letter. For example, up in ANSI is
// 27 '[' 'A'. Bytes go out through net_send_byte, so they are neither echoed nor doubled.
void send_cursor_key(uint8_t letter) {
  net_send_byte(27);
  if (term.term_columns == 80) net_send_byte(term.term_cursor_keys_app ? 'O' : '[');
  net_send_byte(letter);
}

uint8_t status_colour() {
  return reversed_colour(term_text_colour());
}

// Bar position of 80-column column: characters 0..11 at 0..11, 12..20 at
// 36..44, 21..39 at 61..79.
uint8_t wide_column(uint8_t x) {
  // The columns between the pieces (12..35 and 45..60) get no characters; blank_status_row paints
  // them in the bar colour.
  if (x < 12) return x;
  if (x < 21) return static_cast<uint8_t>(x + 24);
  return static_cast<uint8_t>(x + 40);
}

// n is at most 40 here, the size of the colour array, and every cell takes the one bar colour.
void status_put_run(uint8_t x, const uint8_t* text, uint8_t n) {
  uint8_t colours[40];
  std::memset(colours, status_colour(), n);
  status_text_put(x, text, colours, n);
}

// want must be an upper-case letter; its lower-case form also matches.
bool letter_is(char c, char want) { return c == want || c == want + ('a' - 'A'); }

}  // namespace

bool term_connection_up() { return net_connected(); }

// ---- Keys going out ------------------------------------------------------------------

void terminal_send_byte(uint8_t b) {
  net_send_byte(b);
  // A 255 is doubled only when the terminal itself speaks Telnet: a Telnet command has been seen
  // and the modem is not handling Telnet. Local echo shows the byte once, and the flush draws it
  // at once.
  if (b == 255 && (term.telnet_state & TELNET_SEEN) && !term.term_modem_telnet) net_send_byte(255);
  if (term.term_echo) {
    ansi_put(b);
    term_flush_run();
  }
}

void terminal_send_key(uint8_t key) {
  // petscii_key returns 0 for keys that send nothing, such as the case switch or an unmapped key.
  if (petscii_active()) {
    uint8_t b = petscii_key(key);
    if (b) terminal_send_byte(b);
    return;
  }
  switch (key) {
    case KEY_UP: send_cursor_key('A'); return;
    case KEY_RIGHT: send_cursor_key('C'); return;
    case KEY_DOWN: send_cursor_key('B'); return;
    case KEY_LEFT: send_cursor_key('D'); return;
    case KEY_CLEAR: terminal_send_byte(12); return;
    case KEY_RETURN:
      // Return mode 1 sends LF alone, mode 2 sends CR then LF, and any other value sends CR.
      if (term.term_return_mode == 1) {
        terminal_send_byte(10);
      } else {
        terminal_send_byte(13);
        if (term.term_return_mode == 2) terminal_send_byte(10);
      }
      return;
    case KEY_BREAK: terminal_send_byte(24); return;
    default: break;
  }
  // Function keys send nothing outside PETSCII.
  if (key >= KEY_F1 && key <= KEY_F8) return;
  if (key >= KEY_CTRL_A && key <= KEY_CTRL_A + 25) {
    // The low five bits of the key code go out as the control byte.
    terminal_send_byte(static_cast<uint8_t>(key & 31));
    return;
  }
  terminal_send_byte(key);
}

uint8_t petscii_key(uint8_t key) {
  static const uint8_t ctrl_digits[10] = {146, 144, 5, 28, 159, 156, 30, 31, 158, 18};
  static const uint8_t ac_digits[8] = {129, 149, 150, 151, 152, 153, 154, 155};
  static const uint8_t ac_letters[26] = {176, 191, 188, 172, 177, 187, 165, 180, 162, 181, 161, 182, 167,
                                         170, 185, 175, 171, 178, 174, 163, 184, 190, 179, 189, 183, 173};
  // The case switch swaps between the two glyph sets. The pending run is flushed first so its
  // characters are drawn before the set changes. It returns 0, so nothing is sent.
  if (key == KEY_CASE_SWITCH) {
    term_flush_run();
    term_load_petscii_set((term.term_flags & TF_LOWER_SET) == 0);
    return 0;
  }
  // AC codes lie above CTRL codes, so a key at or past KEY_RAW_AC is an AC key. Letters are folded
  // to lower case before the tables are used; for example, CTRL+c gives 3.
  if (key >= KEY_RAW_CTRL) {
    bool ac = key >= KEY_RAW_AC;
    uint8_t k = raw_key_plain(static_cast<uint8_t>(key - (ac ? KEY_RAW_AC : KEY_RAW_CTRL)));
    if (k >= 'A' && k <= 'Z') k = static_cast<uint8_t>(k + 32);
    if (ac) {
      if (k >= '1' && k <= '8') return ac_digits[k - '1'];
      if (k >= 'a' && k <= 'z') return ac_letters[k - 'a'];
      return 0;
    }
    if (k >= '0' && k <= '9') return ctrl_digits[k - '0'];
    if (k >= 'a' && k <= 'z') return static_cast<uint8_t>(k - 'a' + 1);
    switch (k) {
      case '-': return 145;
      case '*': return 29;
      case '=': return 17;
      case '+': return 157;
      default: return 0;
    }
  }
  switch (key) {
    case KEY_UP: return 145;
    case KEY_RIGHT: return 29;
    case KEY_DOWN: return 17;
    case KEY_LEFT: return 157;
    case KEY_DEL: return 20;
    case KEY_CLEAR: return 147;
    case KEY_RETURN: return 13;
    case KEY_ESC: return 27;
    case KEY_BREAK: return 3;
    case KEY_INSERT:
    case KEY_DELETE:
    case '}': return 148;
    case '{': return 19;
    default: break;
  }
  // For plain keys, 32..64 and 91..95 pass unchanged. 'A'..'Z' map to 193..218 and 'a'..'z' to
  // 65..90, so 'a' gives 65 and 'A' gives 193.
  if (key < 32) return 0;
  if (key <= 64 || (key >= 91 && key <= 95)) return key;
  if (key == 96 || key == 124 || key == 126) return 0;
  if (key >= 'A' && key <= 'Z') return static_cast<uint8_t>(key - 'A' + 193);
  if (key >= 'a' && key <= 'z') return static_cast<uint8_t>(key - 'a' + 65);
  return 0;
}

void term_typed_line_watch(uint8_t key) {
  // Only lines typed while no call is up are watched, since anything typed during a call is data
  // for the remote.
  if (modem_carrier() || net_connected()) return;
  if (key == KEY_RETURN) {
    // On Return, a line starting "ATD" in either case postpones term_watch_line's idle WiFi check,
    // and with it the CR that check sends, for 60 s while the call is set up.
    if (term.term_typed_count >= 3 && letter_is(term.term_typed_start[0], 'A') && letter_is(term.term_typed_start[1], 'T') &&
        letter_is(term.term_typed_start[2], 'D')) {
      term.term_wifi_check_ms = EmuMillis() + 60000;
      // Dialled by hand: the modem speaks Telnet itself after ATDT, not after ATD.
      term.term_modem_telnet = term.term_typed_count >= 4 && letter_is(term.term_typed_start[3], 'T');
      term.telnet_state = 0;
    }
    term.term_typed_count = 0;
    return;
  }
  // Delete only lowers the count. A stored character is overwritten when the next one is typed.
  if (key == KEY_DEL) {
    if (term.term_typed_count > 0) term.term_typed_count--;
    return;
  }
  if (key >= 32 && key <= 126) {
    // Only the first four characters are kept, but the count keeps rising up to 255. While it is
    // above zero, term_watch_line skips its idle check.
    if (term.term_typed_count < 4) term.term_typed_start[term.term_typed_count] = static_cast<char>(key);
    if (term.term_typed_count < 255) term.term_typed_count++;
  }
}

// ---- Dialling -----------------------------------------------------------------------------

void term_dial(const PhoneEntry* entry) {
  if (!entry) return;
  // A call still up would take the dial line as data: back to command mode
  // and hang it up first.
  if (modem_carrier() && !net_connected()) {
    // The result of ATH is not checked; the dial goes ahead either way.
    if (modem_escape()) modem_command_expect("ATH", "OK", kHangUpWaitMs, nullptr, 0);
  }
  // A modem that refused the type would answer a server asking for it with
  // WONT: the call then goes out raw and the terminal negotiates itself.
  const bool typed = modem_set_terminal_type(term_type_name());
  term.telnet_state = 0;
  // The modem handles Telnet only when the entry asks for Telnet and the modem took the terminal
  // type.
  term.term_modem_telnet = entry->telnet && typed ? 1 : 0;
  // "ATDT", the two quotes, a host of up to 40 characters, ':', a port of up to five digits and
  // the terminator come to 53 bytes at most.
  char line[56];
  std::snprintf(line, sizeof line, "%s\"%s:%u\"", term.term_modem_telnet ? "ATDT" : "ATD", entry->host,
                static_cast<unsigned>(entry->port));
  // The dial line goes through terminal_send_byte, so it is echoed when echo is on. The closing CR
  // is not echoed, which is why the echoed cursor is put back to column 0 by hand.
  for (const char* p = line; *p; p++) terminal_send_byte(static_cast<uint8_t>(*p));
  net_send_byte(13);
  if (term.term_echo) term.term_cursor_col = 0;
  term.term_typed_count = 0;
  term.term_wifi_check_ms = EmuMillis() + 60000;
}

// ---- Status bar ---------------------------------------------------------------------------

void status_line_format(char* buffer) {
  // The layout is glyph 4 at column 1, a label of up to nine characters at 3..11, and the screen
  // glyph at 13 (16 PETSCII, 17 VT52, 18 ANSI). Capture is at 15, the link glyph at 17 (14 up, 13
  // down), WiFi at 19, and the 17-character clock at 22..38.
  std::memset(buffer, ' ', 40);
  buffer[1] = 4;
  char label[16];
  if (term.term_sending && capture_length != 0)
    std::snprintf(label, sizeof label, "SEND %u%%", static_cast<unsigned>(buffer_send_percent()));
  else if (term.term_capture_on && capture_capacity != 0)
    std::snprintf(label, sizeof label, "CAP %u%%", static_cast<unsigned>(capture_percent()));
  else if (term.term_buffer_full)
    std::snprintf(label, sizeof label, "BUF FULL");
  else
    std::snprintf(label, sizeof label, "VelkaTerm");
  size_t n = std::strlen(label);
  if (n > 9) n = 9;
  std::memcpy(buffer + 3, label, n);
  buffer[13] = static_cast<char>(petscii_active() ? 16 : (term.term_columns == 80 ? 18 : 17));
  if (term.term_capture_on) buffer[15] = 19;
  buffer[17] = static_cast<char>(modem_carrier() || net_connected() ? 14 : 13);
  if (term.term_wifi_up) buffer[19] = 15;
  char clock[24];
  // Each field is taken modulo 100 so the clock keeps exactly 17 characters.
  std::snprintf(clock, sizeof clock, "%02d/%02d/%02d %02d:%02d:%02d", clock_month() % 100, clock_day() % 100,
                clock_year() % 100, clock_hour() % 100, clock_minute() % 100, clock_second() % 100);
  std::memcpy(buffer + 22, clock, 17);
}

void status_text_put(uint8_t x, const uint8_t* text, const uint8_t* colours, uint8_t n) {
  // In 40 columns the bar is clipped at column 40 and written with all-zero layers.
  if (term.term_columns != 80) {
    if (x >= 40) return;
    if (n > 40 - x) n = static_cast<uint8_t>(40 - x);
    static const uint8_t layers[40] = {};
    write_cells(x, text, colours, layers, n);
    return;
  }
  // Spread in up to three pieces that stay contiguous on the 80-column row.
  uint8_t done = 0;
  // For example, x=10 and n=15 give three writes: 2 cells at column 10, 9 at column 36 and 4 at
  // column 61.
  while (done < n && x + done < 40) {
    uint8_t start = static_cast<uint8_t>(x + done);
    uint8_t end = start < 12 ? 12 : (start < 21 ? 21 : 40);
    uint8_t k = static_cast<uint8_t>(end - start);
    if (k > n - done) k = static_cast<uint8_t>(n - done);
    write_cells_80(wide_column(start), 0, text + done, colours + done, k);
    done = static_cast<uint8_t>(done + k);
  }
}

// The whole top row as spaces of one colour.
static void blank_status_row(uint8_t colour) {
  uint8_t spaces[80], colours[80];
  std::memset(spaces, ' ', sizeof spaces);
  std::memset(colours, colour, sizeof colours);
  screen_write_cells(text_screen(), 0, spaces, colours, nullptr, term.term_columns);
}

void status_line_draw() {
  char bar[40];
  status_line_format(bar);
  // In 40 columns the 40 bar cells cover the whole row, so no blanking is needed.
  if (term.term_columns == 80) blank_status_row(status_colour());
  status_put_run(0, reinterpret_cast<const uint8_t*>(bar), 40);
  std::memcpy(status_cache, bar, 40);
  status_cache_valid = 1;
}

void status_line_update() {
  if (!status_cache_valid) {
    status_line_draw();
    return;
  }
  char bar[40];
  status_line_format(bar);
  uint8_t i = 0;
  // Only runs of changed characters are redrawn. When the seconds go from 09 to 10, columns 36..37
  // differ and one run of two cells is written.
  while (i < 40) {
    if (static_cast<uint8_t>(bar[i]) == status_cache[i]) {
      i++;
      continue;
    }
    uint8_t start = i;
    while (i < 40 && static_cast<uint8_t>(bar[i]) != status_cache[i]) i++;
    status_put_run(start, reinterpret_cast<const uint8_t*>(bar) + start, static_cast<uint8_t>(i - start));
  }
  std::memcpy(status_cache, bar, 40);
}

void term_status_forget() { status_cache_valid = 0; }

void term_status_bar_apply() {
  uint8_t top = term.term_status_bar ? 1 : 0;
  bool changed = top != term.term_top_row;
  term.term_top_row = top;
  // The window size is sent only when the usable row count changed. The scroll region is then
  // reset to the rows below the bar.
  if (changed) telnet_send_window_size();
  term.term_region_top = term.term_top_row;
  term.term_region_bottom = 24;
  if (term.term_status_bar) {
    term_status_forget();
    status_line_draw();
    term.term_status_ms = EmuMillis();
  } else {
    blank_status_row(term_text_colour());
    term_status_forget();
  }
  // This keeps the cursor off row 0 when the bar has just appeared.
  if (term.term_cursor_row < term.term_top_row) term.term_cursor_row = term.term_top_row;
}
