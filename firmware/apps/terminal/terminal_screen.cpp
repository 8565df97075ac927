// The terminal's screens: the Telnet option filter in front of everything, the
// escape-state interpreter (VT52 with ESC 7/8 and a CSI subset), ground-state
// output for VT52 and ANSI 80, and the PETSCII screen. Every cursor position a
// remote can ask for is clamped to the screen before it is used, so no byte
// sequence can reach a cell outside it.
#include <cstdio>
#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/apps/terminal/terminal.h"
#include "firmware/net/modem_driver.h"
#include "firmware/sound/sound_driver.h"
#include "firmware/video/charsets.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_ops.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/text_screen.h"

// Indexed by ANSI colour number: entries 0–7 serve SGR 30–37 and 40–47, and entries 8–15 serve the
// bright forms (bold with 30–37, 90–97, 100–107). Each value is a palette index that
// select_rendition packs into one nibble of term_colour. Bold also searches entries 0–7 for the
// current foreground and takes its partner eight places on.
const uint8_t ansi_colour_map[16] = {0, 2, 5, 8, 6, 4, 3, 15, 11, 10, 13, 7, 14, 9, 12, 1};

// While VT52 graphics mode is on (ESC F), ansi_put replaces each byte 0x5F..0x7E with the entry at
// b - 0x5F. The 32 entries cover exactly that range.
const uint8_t vt52_graphics_map[32] = {0x20, 0x04, 0xB2, 0x1A, 0x0C, 0x1B, 0x19, 0xF8, 0xF1, 0x19, 0x19,
                                       0xD9, 0xBF, 0xDA, 0xC0, 0xC5, 0xC4, 0xC4, 0xC4, 0xC4, 0xC4, 0xC3,
                                       0xB4, 0xC1, 0xC2, 0xB3, 0xF3, 0xF2, 0xE3, 0xF7, 0x9C, 0xFA};

// Position i is the palette index selected by the PETSCII control byte stored there. petscii_put
// searches the table linearly and makes i the foreground.
const uint8_t petscii_colour_codes[16] = {144, 5, 28, 159, 156, 30, 31, 158, 129, 149, 150, 151, 152, 153, 154, 155};

namespace {

// WILL, WONT, DO and DONT are consecutive, so telnet_filter maps them to its states 2..5 by
// subtracting WILL.
constexpr uint8_t IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;

bool petscii_active() { return (term.term_flags & TF_PETSCII_ACTIVE) != 0; }
// In 80 columns, colour SGR, device attributes and status or size reports are honoured. Narrower
// screens keep only reverse video.
bool wide() { return term.term_columns == 80; }
uint8_t last_col() { return static_cast<uint8_t>(term.term_columns - 1); }

void send(const uint8_t* bytes, size_t n) {
  // Each byte goes to net_send_byte on its own; nothing is buffered here.
  for (size_t i = 0; i < n; i++) net_send_byte(bytes[i]);
}
void send_text(const char* text) { send(reinterpret_cast<const uint8_t*>(text), std::strlen(text)); }

// The board's pen in 80 columns follows term_colour, so that erased cells take
// the colour the remote chose.
void wide_pen_follow() {
  // This is called at the start of every term_erase_cells, so a wide-mode erase always fills with
  // the current term_colour. The board pen is set only when it differs.
  if (wide() && pen_80() != term.term_colour) set_pen_80(term.term_colour);
}

// Rows first..first+count-1 moved by `by` rows (positive: down), whole width.
void move_rows(uint8_t from, uint8_t to, uint8_t count) {
  // A zero count returns before the block mover is called. This happens for a one-row scroll
  // region or when an insert or delete fills the whole room.
  if (count == 0) return;
  screen_move_block(text_screen(), 0, from, 0, to, term.term_columns, count);
}

void move_cells(uint8_t sx, uint8_t dx, uint8_t y, uint8_t w) {
  // Callers pass w = 0 when the cursor sits at the row's edge, and nothing is moved then.
  if (w == 0) return;
  screen_move_block(text_screen(), sx, y, dx, y, w, 1);
}

void erase_rows(uint8_t first, uint8_t count) {
  if (count == 0) return;
  // Rows are contiguous, so one linear erase of count * columns cells covers them;
  // term_erase_cells wraps from row to row. For example, 2 rows at 80 columns erase 160 cells.
  term_erase_cells(0, first, static_cast<uint16_t>(count * term.term_columns));
}

void scroll_region_up() {
  uint8_t top = term.term_region_top, bottom = term.term_region_bottom;
  // Rows top+1..bottom move up one and the bottom row is blanked. With top 0 and bottom 24 that
  // moves 24 rows; a one-row region is only erased.
  if (bottom > top) move_rows(static_cast<uint8_t>(top + 1), top, static_cast<uint8_t>(bottom - top));
  erase_rows(bottom, 1);
}

void scroll_region_down() {
  uint8_t top = term.term_region_top, bottom = term.term_region_bottom;
  // Rows top..bottom-1 move down one and the top row is blanked, mirroring scroll_region_up.
  if (bottom > top) move_rows(top, static_cast<uint8_t>(top + 1), static_cast<uint8_t>(bottom - top));
  erase_rows(top, 1);
}

void hide_term_cursor() { hide_cursor(); }

// Cursor kept on the screen whatever happened before.
void clamp_cursor() {
  // The column needs no lower bound because it is unsigned. Rows are kept between term_top_row and
  // 24, so rows above term_top_row are never reached.
  if (term.term_cursor_col > last_col()) term.term_cursor_col = last_col();
  if (term.term_cursor_row > 24) term.term_cursor_row = 24;
  if (term.term_cursor_row < term.term_top_row) term.term_cursor_row = term.term_top_row;
}

void run_append(uint8_t ch) {
  // Characters are gathered in term_run so a whole span is drawn by one screen_write_cells. The
  // run's start cell is recorded when the first character arrives. When the cursor passes the last
  // column, the run is flushed and the line wraps at once. For example, at 80 columns with the
  // cursor at 79, the character goes in, the column becomes 80, and the run is drawn before column
  // 0 of the next line. A run is also flushed when it reaches TERM_RUN_MAX.
  clamp_cursor();
  if (term.term_run_count == 0) {
    term.term_run_col = term.term_cursor_col;
    term.term_run_row = term.term_cursor_row;
  }
  term.term_run[term.term_run_count++] = ch;
  term.term_cursor_col++;
  if (term.term_cursor_col >= term.term_columns) {
    term_flush_run();
    term.term_cursor_col = 0;
    term_line_feed();
  } else if (term.term_run_count >= TERM_RUN_MAX) {
    term_flush_run();
  }
}

void save_cursor() {
  // There is a single save slot, shared by ESC 7/8 and CSI s/u.
  term.term_saved_col = term.term_cursor_col;
  term.term_saved_row = term.term_cursor_row;
}

void restore_cursor() {
  term.term_cursor_col = term.term_saved_col;
  term.term_cursor_row = term.term_saved_row;
  // A saved position outside the current bounds lands on the nearest edge.
  clamp_cursor();
}

void home() {
  term.term_cursor_col = 0;
  // Home is the first row of the terminal area, not the top of the scroll region.
  term.term_cursor_row = term.term_top_row;
}

// This takes an int so that moves going negative are caught before narrowing to uint8_t. For
// example, row 2 with top row 1 and CSI 5 A gives -3, which becomes 1.
uint8_t clamp_row(int row) {
  if (row > 24) row = 24;
  if (row < term.term_top_row) row = term.term_top_row;
  return static_cast<uint8_t>(row);
}

uint8_t clamp_col(int col) {
  // For example, 85 in 80 columns becomes 79, and -1 becomes 0.
  if (col > last_col()) col = last_col();
  if (col < 0) col = 0;
  return static_cast<uint8_t>(col);
}

void send_window_size_now() {
  uint8_t height = static_cast<uint8_t>(25 - term.term_top_row);
  // The window-size subnegotiation sends width and height as 16-bit big-endian values with the
  // high byte 0. Height counts only the rows from term_top_row down. For example, 80 columns with
  // top row 1 sends 0,80,0,24.
  const uint8_t bytes[9] = {IAC, SB, 31, 0, term.term_columns, 0, height, IAC, SE};
  send(bytes, 9);
}

// ---- Select graphic rendition --------------------------------------------------------

void select_rendition() {
  // The loop works on local copies and writes them back once at the end. It reads at most four
  // parameters, term_csi_count+1 of them. A parameter left empty is 0, because escape_byte zeroes
  // the array, so it acts as a reset.
  uint8_t colour = term.term_colour, reverse = term.term_reverse, flags = term.term_flags;
  uint8_t count = static_cast<uint8_t>(term.term_csi_count + 1);
  for (uint8_t i = 0; i < count && i < 4; i++) {
    uint8_t p = term.term_csi_params[i];
    if (p == 0) {
      reverse = 0;
      if (wide()) {
        // A reset in wide mode also restores the default colour and clears bold. In narrow mode
        // only reverse is reset.
        colour = 0xE0;
        flags = static_cast<uint8_t>(flags & ~TF_BOLD);
      }
      continue;
    }
    if (p == 7) {
      reverse = 1;
      continue;
    }
    if (!wide()) continue;
    // term_colour holds the foreground XOR 1 in its high nibble and the background in its low
    // nibble. f is decoded by flipping bit 0 back, and the re-encoding below reverses that. For
    // example, 0xE0 gives f = 15 and g = 0.
    uint8_t f = static_cast<uint8_t>((colour >> 4) ^ 1), g = static_cast<uint8_t>(colour & 15);
    bool bold = (flags & TF_BOLD) != 0;
    if (p == 1) {
      flags |= TF_BOLD;
      // This brightens a foreground that is already set, as in ESC[31;1m. A foreground that is
      // already bright is not found and stays as it is. ESC[1;31m reaches bright red instead
      // through the bold flag, which is read again on each pass.
      for (uint8_t k = 0; k < 8; k++)
        if (ansi_colour_map[k] == f) {
          f = ansi_colour_map[k + 8];
          break;
        }
    } else if (p == 22) {
      flags = static_cast<uint8_t>(flags & ~TF_BOLD);
    } else if (p >= 30 && p <= 37) {
      f = ansi_colour_map[(p - 30) + (bold ? 8 : 0)];
    } else if (p == 39) {
      f = 15;
    } else if (p >= 40 && p <= 47) {
      g = ansi_colour_map[p - 40];
    } else if (p == 49) {
      g = 0;
    } else if (p >= 90 && p <= 97) {
      // 90–97 map to entries 8–15 (p - 82) and 100–107 likewise (p - 92). For example, 91 gives
      // entry 9.
      f = ansi_colour_map[p - 82];
    } else if (p >= 100 && p <= 107) {
      g = ansi_colour_map[p - 92];
    } else {
      // An unknown parameter skips the re-encode, leaving the colour as it was.
      continue;
    }
    colour = static_cast<uint8_t>(((f ^ 1) << 4) | g);
  }
  if (colour != term.term_colour) term.term_colour = colour;
  if (reverse != term.term_reverse) term.term_reverse = reverse;
  term.term_flags = flags;
}

// ---- CSI final byte ------------------------------------------------------------------

void csi_final(uint8_t b) {
  // The pending run is drawn at its old position before any cursor move or edit. The state returns
  // to ground before the final byte is acted on. n is the count parameter, with 0 or an empty
  // parameter meaning 1.
  term_flush_run();
  term.term_escape_state = 0;
  clamp_cursor();
  const uint8_t p0 = term.term_csi_params[0], p1 = term.term_csi_params[1];
  const uint8_t n = p0 == 0 ? 1 : p0;
  const uint8_t cols = term.term_columns;
  switch (b) {
    case '@': {
      // k is the lesser of n and the cells from the cursor to the row's end. Cells shift right by
      // k, the last k fall off, and k blanks open at the cursor. For example, at 80 columns,
      // cursor 75 and n 10 give k 5: nothing moves and 5 cells are erased.
      uint8_t k = n < cols - term.term_cursor_col ? n : static_cast<uint8_t>(cols - term.term_cursor_col);
      move_cells(term.term_cursor_col, static_cast<uint8_t>(term.term_cursor_col + k), term.term_cursor_row,
                 static_cast<uint8_t>(cols - term.term_cursor_col - k));
      term_erase_cells(term.term_cursor_col, term.term_cursor_row, k);
      break;
    }
    case 'A': term.term_cursor_row = clamp_row(static_cast<int>(term.term_cursor_row) - n); break;
    case 'B': term.term_cursor_row = clamp_row(static_cast<int>(term.term_cursor_row) + n); break;
    case 'C': term.term_cursor_col = clamp_col(static_cast<int>(term.term_cursor_col) + n); break;
    case 'D': term.term_cursor_col = clamp_col(static_cast<int>(term.term_cursor_col) - n); break;
    case 'H':
    case 'f':
      // Both parameters are 1-based, and the row counts from term_top_row. The column is used only
      // if a semicolon came and it is nonzero. For example, top row 1 with ESC[3;10H gives row 3,
      // column 9.
      term.term_cursor_row = clamp_row(term.term_top_row + (p0 == 0 ? 1 : p0) - 1);
      term.term_cursor_col = clamp_col(term.term_csi_semicolon && p1 != 0 ? p1 - 1 : 0);
      break;
    case 'J':
      // Only 2 clears the whole screen; any other value erases from the cursor to the end.
      if (p0 == 2)
        term_clear_screen();
      else
        term_erase_to_end();
      break;
    // This erases from the cursor to the end of the row whatever the parameter.
    case 'K': term_erase_cells(term.term_cursor_col, term.term_cursor_row, static_cast<uint16_t>(cols - term.term_cursor_col)); break;
    case 'L':
    case 'M': {
      uint8_t row = term.term_cursor_row, top = term.term_region_top, bottom = term.term_region_bottom;
      // Insert and delete line act only with the cursor inside the scroll region; room is the rows
      // from the cursor to the region's bottom. For example, a region 0..24, cursor row 20 and n 3
      // give room 5 and k 3. L moves rows 20–21 to 23–24 and erases 20–22. M pulls rows 23–24 up
      // to 20–21 and erases 22–24.
      if (row < top || row > bottom) break;
      uint8_t room = static_cast<uint8_t>(bottom + 1 - row);
      uint8_t k = n < room ? n : room;
      if (b == 'L') {
        move_rows(row, static_cast<uint8_t>(row + k), static_cast<uint8_t>(room - k));
        erase_rows(row, k);
      } else {
        move_rows(static_cast<uint8_t>(row + k), row, static_cast<uint8_t>(room - k));
        erase_rows(static_cast<uint8_t>(bottom + 1 - k), k);
      }
      break;
    }
    case 'P': {
      // Cells right of the k deleted ones shift left, and k blanks fill the end of the row.
      uint8_t k = n < cols - term.term_cursor_col ? n : static_cast<uint8_t>(cols - term.term_cursor_col);
      move_cells(static_cast<uint8_t>(term.term_cursor_col + k), term.term_cursor_col, term.term_cursor_row,
                 static_cast<uint8_t>(cols - term.term_cursor_col - k));
      term_erase_cells(static_cast<uint8_t>(cols - k), term.term_cursor_row, k);
      break;
    }
    case 'c':
      // Device attributes are answered only in 80 columns and only for the plain, unparameterised
      // form.
      if (wide() && p0 == 0 && !term.term_csi_private) send_text("\033[?1;0c");
      break;
    case 'h':
    case 'l':
      // Only private mode 1 is handled, setting application cursor keys on h and off on l; other
      // modes are ignored.
      if (term.term_csi_private && p0 == 1) term.term_cursor_keys_app = b == 'h';
      break;
    case 'm': select_rendition(); break;
    case 'n':
      if (!wide()) break;
      // Report 5 answers "OK". Report 6 gives a 1-based row counted from term_top_row and the
      // column capped at 80. For example, top row 1, row 5 and column 0 answer ESC[5;1R.
      if (p0 == 5) {
        send_text("\033[0n");
      } else if (p0 == 6) {
        char reply[24];
        unsigned col = term.term_cursor_col + 1u;
        if (col > 80) col = 80;
        std::snprintf(reply, sizeof reply, "\033[%u;%uR", static_cast<unsigned>(term.term_cursor_row - term.term_top_row + 1), col);
        send_text(reply);
      }
      break;
    case 'r': {
      // Both margins are 1-based from term_top_row, and a missing bottom means row 24. A top not
      // above the bottom, or a bottom past 24, resets the region to the whole area. For example,
      // top row 0 with ESC[5;10r sets rows 4..9. The cursor always goes home afterwards.
      int top = term.term_top_row + (p0 == 0 ? 1 : p0) - 1;
      int bottom = p1 == 0 ? 24 : term.term_top_row + p1 - 1;
      if (top < bottom && bottom <= 24) {
        term.term_region_top = static_cast<uint8_t>(top);
        term.term_region_bottom = static_cast<uint8_t>(bottom);
      } else {
        term.term_region_top = term.term_top_row;
        term.term_region_bottom = 24;
      }
      home();
      break;
    }
    case 's': save_cursor(); break;
    case 'u': restore_cursor(); break;
    case 't':
      if (wide() && p0 == 18) {
        char reply[24];
        // A size report gives the rows from term_top_row down and a fixed 80 columns, since it is
        // sent only in wide mode.
        std::snprintf(reply, sizeof reply, "\033[8;%u;%ut", static_cast<unsigned>(25 - term.term_top_row), 80u);
        send_text(reply);
      }
      break;
    default: break;
  }
}

void csi_byte(uint8_t b) {
  // Digits build the current parameter in decimal and ';' moves to the next one. Any other byte,
  // including intermediates, ends the sequence as its final byte.
  if (b == '?') {
    term.term_csi_private = 1;
  } else if (b >= '0' && b <= '9') {
    // Digits of a fifth parameter or later are dropped, not run on into the fourth.
    if (term.term_csi_count > 3) return;
    uint8_t& p = term.term_csi_params[term.term_csi_count];
    unsigned v = p * 10u + (b - '0');
    // The value saturates instead of wrapping: "300" reads as 30, then 255.
    p = static_cast<uint8_t>(v > 255 ? 255 : v);
  } else if (b == ';') {
    term.term_csi_semicolon = 1;
    // The count stops at 4, and digits for index 4 are dropped by the check above.
    if (term.term_csi_count < 4) term.term_csi_count++;
  } else {
    csi_final(b);
  }
}

// ---- After ESC ---------------------------------------------------------------------------

void escape_byte(uint8_t b) {
  term_flush_run();
  hide_term_cursor();
  // The state is reset before the switch so that cases needing more bytes (Y and [) can set it
  // again.
  term.term_escape_state = 0;
  clamp_cursor();
  switch (b) {
    case '7': save_cursor(); break;
    case '8': restore_cursor(); break;
    case 'A': term.term_cursor_row = clamp_row(static_cast<int>(term.term_cursor_row) - 1); break;
    case 'B': term.term_cursor_row = clamp_row(term.term_cursor_row + 1); break;
    case 'C': term.term_cursor_col = clamp_col(term.term_cursor_col + 1); break;
    case 'D': term.term_cursor_col = clamp_col(static_cast<int>(term.term_cursor_col) - 1); break;
    case 'E': term_clear_screen(); break;
    case 'F': term.term_vt52_graphics = 1; break;
    case 'G': term.term_vt52_graphics = 0; break;
    case 'H': home(); break;
    case 'I':
      // A reverse line feed moves the cursor up, and at term_top_row it scrolls the region down
      // instead.
      if (term.term_cursor_row > term.term_top_row)
        term.term_cursor_row--;
      else
        scroll_region_down();
      break;
    case 'J': term_erase_to_end(); break;
    case 'K': term_erase_cells(term.term_cursor_col, term.term_cursor_row, static_cast<uint16_t>(term.term_columns - term.term_cursor_col)); break;
    // Direct cursor addressing reads a row byte and then a column byte, each offset by 32, in
    // term_escape_byte states 2 and 3.
    case 'Y': term.term_escape_state = 2; break;
    case 'Z': {
      const uint8_t reply[3] = {27, '/', 'K'};
      send(reply, 3);
      break;
    }
    case '[':
      // Parameters left by an earlier sequence are cleared so they cannot carry into this one.
      std::memset(term.term_csi_params, 0, sizeof term.term_csi_params);
      term.term_csi_count = 0;
      term.term_csi_private = 0;
      term.term_csi_semicolon = 0;
      term.term_escape_state = 4;
      break;
    default: break;
  }
}

// Holds the row decoded from ESC Y between states 2 and 3.
int8_t esc_y_row_offset = 0;

}  // namespace

// ---- Telnet ----------------------------------------------------------------------------------

bool telnet_filter(uint8_t b) {
  // On a call the modem carries as Telnet it has already taken the options
  // and undoubled 255: a 255 here is data.
  if (term.term_modem_telnet) return false;
  // The low nibble is the parser state and the high nibble holds TELNET_SEEN and TELNET_NAWS,
  // which next() preserves. The states are: 0 data, 1 after IAC, 2–5 after WILL/WONT/DO/DONT, 6
  // after SB, 7 after SB 24, 8/9 in a subnegotiation body, and 10/11 after IAC in that body. A
  // true return means the byte was consumed.
  uint8_t state = term.telnet_state & 0x0F;
  auto next = [](uint8_t s) { term.telnet_state = static_cast<uint8_t>((term.telnet_state & 0xF0) | s); };
  switch (state) {
    case 0:
      if (b != IAC) return false;
      term.telnet_state |= TELNET_SEEN;
      next(1);
      return true;
    case 1:
      if (b == IAC) {
        // A doubled IAC is one literal 255, returned as data for display.
        next(0);
        return false;
      }
      if (b >= WILL && b <= DONT) next(static_cast<uint8_t>(2 + (b - WILL)));
      else if (b == SB) next(6);
      else next(0);
      return true;
    case 2: {
      // The peer's WILL for options 0, 1 or 3 is accepted with DO; any other option is refused
      // with DONT.
      const uint8_t reply[3] = {IAC, static_cast<uint8_t>(b == 0 || b == 1 || b == 3 ? DO : DONT), b};
      send(reply, 3);
      next(0);
      return true;
    }
    // WONT is consumed without a reply.
    case 3: next(0); return true;
    case 4: {
      // A DO for options 0, 3, 24 or 31 is agreed with WILL. Option 31 also sets TELNET_NAWS and
      // sends the size at once, so telnet_send_window_size can report later changes.
      if (b == 0 || b == 3 || b == 24 || b == 31) {
        const uint8_t reply[3] = {IAC, WILL, b};
        send(reply, 3);
        if (b == 31) {
          term.telnet_state |= TELNET_NAWS;
          send_window_size_now();
        }
      } else {
        const uint8_t reply[3] = {IAC, WONT, b};
        send(reply, 3);
      }
      next(0);
      return true;
    }
    case 5:
      // DONT for option 31 clears TELNET_NAWS, so later size changes are not sent.
      if (b == 31) term.telnet_state = static_cast<uint8_t>(term.telnet_state & ~TELNET_NAWS);
      next(0);
      return true;
    // Only SB 24 followed by 1 reaches state 8, which replies with the terminal type. Any other
    // subnegotiation is skipped in state 9 until IAC SE.
    case 6: next(b == 24 ? 7 : 9); return true;
    case 7: next(b == 1 ? 8 : 9); return true;
    case 8:
    case 9:
      if (b == IAC) next(state == 8 ? 10 : 11);
      return true;
    case 10:
    case 11:
      // An IAC followed by anything but SE returns to the body state, so IAC IAC inside a body
      // does not end it.
      if (b == SE) {
        if (state == 10) {
          const uint8_t head[4] = {IAC, SB, 24, 0};
          send(head, 4);
          send_text(term_type_name());
          const uint8_t tail[2] = {IAC, SE};
          send(tail, 2);
        }
        next(0);
      } else {
        next(state == 10 ? 8 : 9);
      }
      return true;
    default: next(0); return true;
  }
}

void telnet_send_window_size() {
  // Nothing is sent unless the peer asked for window size with DO.
  if (term.telnet_state & TELNET_NAWS) send_window_size_now();
}

// ---- Escape-state interpreter ----------------------------------------------------------------

void term_escape_byte(uint8_t b) {
  switch (term.term_escape_state) {
    // State 0 is ground, state 1 follows ESC, states 2–3 are ESC Y, and state 4 is CSI; any
    // unknown state falls back to 0.
    case 0: ansi_put(b); break;
    case 1: escape_byte(b); break;
    case 2:
      term_flush_run();
      // The row byte minus 32 is clamped to 0..24, and bytes below 32 give 0. For example, '%'
      // (37) gives 5.
      esc_y_row_offset = static_cast<int8_t>(b < 32 ? 0 : (b - 32 > 24 ? 24 : b - 32));
      term.term_escape_state = 3;
      break;
    case 3: {
      term_flush_run();
      // The column byte minus 32 is clamped to 0..39 and then to the screen. For example, ESC Y %
      // ( places the cursor at row top+5, column 8.
      int col = static_cast<int>(b) - 32;
      if (col < 0) col = 0;
      if (col > 39) col = 39;
      term.term_cursor_col = clamp_col(col);
      term.term_cursor_row = clamp_row(term.term_top_row + esc_y_row_offset);
      term.term_escape_state = 0;
      break;
    }
    case 4: csi_byte(b); break;
    default: term.term_escape_state = 0; break;
  }
}

// ---- Ground state ------------------------------------------------------------------------------

void ansi_put(uint8_t b) {
  // In PETSCII mode every byte, including ESC, goes to petscii_put.
  if (petscii_active()) {
    petscii_put(b);
    return;
  }
  // Every byte from 32 up except 127 is printable, including 128–255, which are drawn as they are.
  if ((b >= 32 && b != 127)) {
    if (term.term_vt52_graphics && b >= 0x5F && b <= 0x7E) b = vt52_graphics_map[b - 0x5F];
    run_append(b);
    return;
  }
  switch (b) {
    case 7: term_flush_run(); term_bell(); break;
    // BS and DEL both step back and blank that cell; at column 0 they do nothing.
    case 8:
    case 127:
      term_flush_run();
      clamp_cursor();
      if (term.term_cursor_col > 0) {
        term.term_cursor_col--;
        term_erase_cells(term.term_cursor_col, term.term_cursor_row, 1);
      }
      break;
    case 9:
      term_flush_run();
      // The cursor moves to the next multiple of 8 without wrapping. For example, column 77 at 80
      // columns goes to 80, which clamps to 79.
      term.term_cursor_col = clamp_col((term.term_cursor_col / 8 + 1) * 8);
      break;
    case 10:
    // LF and VT keep the column; only CR returns it to 0.
    case 11: term_flush_run(); term_line_feed(); break;
    case 12: term_flush_run(); term_clear_screen(); break;
    case 13: term_flush_run(); term.term_cursor_col = 0; break;
    case 27: term_flush_run(); term.term_escape_state = 1; break;
    default: break;
  }
}

void petscii_put(uint8_t b) {
  uint8_t code = 0;
  bool printable = true;
  // PETSCII bytes become screen codes for the loaded PETSCII glyph set. For example, 65 gives 1,
  // 193 gives 65, and 255 gives 94.
  if (b >= 32 && b <= 63) code = b;
  else if (b >= 64 && b <= 95) code = static_cast<uint8_t>(b - 64);
  else if (b >= 96 && b <= 127) code = static_cast<uint8_t>(b - 32);
  else if (b >= 160 && b <= 191) code = static_cast<uint8_t>(b - 64);
  else if (b >= 192 && b <= 254) code = static_cast<uint8_t>(b - 128);
  else if (b == 255) code = 94;
  else printable = false;
  if (printable) {
    run_append(code);
    return;
  }
  term_flush_run();
  clamp_cursor();
  // A colour code changes only the foreground, stored XOR 1 in the high nibble as in
  // select_rendition, and keeps the background.
  for (uint8_t i = 0; i < 16; i++)
    if (petscii_colour_codes[i] == b) {
      term.term_colour = static_cast<uint8_t>(((i ^ 1) << 4) | (term.term_colour & 0x0F));
      return;
    }
  switch (b) {
    case 7: term_bell(); break;
    // Both return bytes start a new line and also switch reverse off.
    case 13:
    case 141:
      term.term_cursor_col = 0;
      term_line_feed();
      term.term_reverse = 0;
      break;
    case 14: term_load_petscii_set(true); break;
    case 142: term_load_petscii_set(false); break;
    case 17: term_line_feed(); break;
    case 145: term.term_cursor_row = clamp_row(static_cast<int>(term.term_cursor_row) - 1); break;
    case 29:
      // Cursor right at the last column wraps to column 0 of the next line.
      if (term.term_cursor_col >= last_col()) {
        term.term_cursor_col = 0;
        term_line_feed();
      } else {
        term.term_cursor_col++;
      }
      break;
    // Cursor left at column 0 moves to the end of the previous row, but never above term_top_row.
    case 157:
      if (term.term_cursor_col > 0) {
        term.term_cursor_col--;
      } else if (term.term_cursor_row > term.term_top_row) {
        term.term_cursor_row--;
        term.term_cursor_col = last_col();
      }
      break;
    case 18: term.term_reverse = 1; break;
    case 146: term.term_reverse = 0; break;
    case 19: home(); break;
    case 147: term_clear_screen(); break;
    // In mid-row, the rest of the row slides left one and the last column is blanked. At column 0,
    // the cursor moves to the end of the previous row and blanks only that cell.
    case 20:
      if (term.term_cursor_col == 0) {
        if (term.term_cursor_row > term.term_top_row) {
          term.term_cursor_row--;
          term.term_cursor_col = last_col();
          term_erase_cells(term.term_cursor_col, term.term_cursor_row, 1);
        }
      } else {
        term.term_cursor_col--;
        move_cells(static_cast<uint8_t>(term.term_cursor_col + 1), term.term_cursor_col, term.term_cursor_row,
                   static_cast<uint8_t>(last_col() - term.term_cursor_col));
        term_erase_cells(last_col(), term.term_cursor_row, 1);
      }
      break;
    case 148:
      // The cells from the cursor to the second-last column move one right;
      // the last column's cell is pushed off the row.
      if (term.term_cursor_col < last_col())
        move_cells(term.term_cursor_col, static_cast<uint8_t>(term.term_cursor_col + 1), term.term_cursor_row,
                   static_cast<uint8_t>(last_col() - term.term_cursor_col));
      term_erase_cells(term.term_cursor_col, term.term_cursor_row, 1);
      break;
    default: break;
  }
}

// ---- Helpers -----------------------------------------------------------------------------------

uint8_t term_text_colour() {
  // In narrow non-PETSCII mode, the colour comes from the board's current colour, already reversed
  // if the whole screen is reversed.
  if (wide() || petscii_active()) return term.term_colour;
  return screen_reversed() ? reversed_colour(current_colour()) : current_colour();
}

void term_flush_run() {
  uint8_t n = term.term_run_count;
  if (n == 0) return;
  // The count is cleared before the bounds check, so a run that fails it is dropped rather than
  // kept.
  term.term_run_count = 0;
  uint8_t colour;
  // term_reverse swaps the chosen colour. In narrow mode this applies on top of any whole-screen
  // reversal that term_text_colour already gave.
  if (wide() || petscii_active())
    colour = term.term_reverse ? reversed_colour(term.term_colour) : term.term_colour;
  else
    colour = term.term_reverse ? reversed_colour(term_text_colour()) : term_text_colour();
  uint8_t colours[TERM_RUN_MAX];
  std::memset(colours, colour, n);
  uint8_t x = term.term_run_col, y = term.term_run_row;
  if (y > 24 || x >= term.term_columns) return;
  // The run is cut at the row's end, and the cell offset is y * columns + x.
  if (n > term.term_columns - x) n = static_cast<uint8_t>(term.term_columns - x);
  screen_write_cells(text_screen(), static_cast<uint16_t>(y * term.term_columns + x), term.term_run, colours, nullptr, n);
}

void term_line_feed() {
  // Only at the region's bottom does the region scroll. Below the region, the cursor moves down
  // until row 24 and then stays put. For example, with region 5..10, row 10 scrolls, row 15 goes
  // to 16, and row 24 stays.
  if (term.term_cursor_row == term.term_region_bottom)
    scroll_region_up();
  else if (term.term_cursor_row < 24)
    term.term_cursor_row++;
}

void term_erase_cells(uint8_t x, uint8_t y, uint16_t n) {
  wide_pen_follow();
  // The erase wraps onto following rows and stops after row 24. An x past the last column starts
  // on the next row. For example, at 80 columns, x 70 with n 100 erases 10, then 80, then 10
  // cells.
  while (n > 0 && y <= 24) {
    if (x >= term.term_columns) {
      x = 0;
      y++;
      continue;
    }
    uint8_t k = n < static_cast<uint16_t>(term.term_columns - x) ? static_cast<uint8_t>(n) : static_cast<uint8_t>(term.term_columns - x);
    screen_fill_cells(text_screen(), x, y, ' ', k);
    n = static_cast<uint16_t>(n - k);
    x = 0;
    y++;
  }
}

void term_erase_to_end() {
  clamp_cursor();
  // The count is the rest of the cursor row plus every row below it. For example, at 80 columns,
  // column 10 of row 23 gives 70 + 80 = 150.
  uint16_t n = static_cast<uint16_t>(term.term_columns - term.term_cursor_col + (24 - term.term_cursor_row) * term.term_columns);
  term_erase_cells(term.term_cursor_col, term.term_cursor_row, n);
}

void term_bell() {
  // Mode 0 beeps, mode 1 flashes, and any other mode does both. The flash happens only below 80
  // columns.
  if (term.term_bell_mode != 1) snd_note(0, 1047, 75);
  if (term.term_bell_mode != 0 && !wide()) {
    // The flash shows the opposite of the user's reverse setting for 80 ms in a busy wait, then
    // restores it and redraws the status line when one is shown.
    set_screen_reverse(term.term_screen_reverse ? 0 : 1);
    uint32_t start = EmuMillis();
    while (EmuMillis() - start < 80) {
    }
    set_screen_reverse(term.term_screen_reverse);
    if (term.term_status_bar) status_line_draw();
  }
}

void term_load_petscii_set(bool lower) {
  // The chosen PETSCII glyph set is uploaded, and TF_LOWER_SET records which one it was.
  upload_glyphs(1, 0, petscii_glyphs(lower), 128);
  if (lower)
    term.term_flags |= TF_LOWER_SET;
  else
    term.term_flags = static_cast<uint8_t>(term.term_flags & ~TF_LOWER_SET);
}
