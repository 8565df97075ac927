// The main menu.
#include "firmware/ui/main_menu.h"

#include <cstdio>
#include <cstring>

#include "firmware/files/card_drive.h"
#include "firmware/ui/console.h"
#include "firmware/ui/menu_art.h"
#include "firmware/ui/serial_console.h"
#include "firmware/ui/ui_base.h"

namespace {

// Top-left cell of a tile. menu_tile draws each tile as a frame 10 cells wide and 8 rows high,
// starting at this cell.
struct TilePlace {
  uint8_t x, y;
};
// Five main tiles: three on rows 2 to 9 and two on rows 12 to 19. Each tile is 10 wide and the x
// values step by 13, so neighbouring tiles are 3 columns apart. Indexed by item, like main_moves.
const TilePlace main_places[5] = {{2, 2}, {15, 2}, {28, 2}, {2, 12}, {15, 12}};
const TilePlace sub_places[3] = {{2, 2}, {15, 2}, {2, 12}};

// Per item the item reached by up, down, left, right.
const uint8_t main_moves[5][4] = {{3, 3, 2, 1}, {4, 4, 0, 2}, {4, 4, 1, 0}, {0, 0, 4, 4}, {1, 1, 3, 3}};
// Same layout as main_moves, for the submenu's three items. For example, up or down from item 0 or
// 1 reaches item 2 (the lower tile), and left or right swaps 0 and 1.
const uint8_t sub_moves[3][4] = {{2, 2, 1, 1}, {2, 2, 0, 0}, {0, 0, 2, 2}};

// Index into whichever table set `submenu` picks, so it must stay below item_count(). Every switch
// between menus in activate() resets it for that reason.
uint8_t current_item = 0;
bool submenu = false;
// Nesting count, so that only the outermost hold_on/hold_off pair reaches vid_hold. This lets
// select_item or menu_screen run inside another hold.
uint8_t hold_depth = 0;

// Modem watch.
bool modem_seen = false;
// Set when a modem that answered stops answering, or when nothing has answered after 20 s of
// uptime.
bool modem_missing = false;
bool wifi_address = false;
bool carrier_state = false;
bool connect_failed_state = false;
// Deadlines checked with time_reached. Starting at 0 makes the first modem_watch poll at once.
uint32_t next_poll_ms = 0;
uint32_t next_sync_ms = 0;

// Minute last drawn by menu_clock_line. The main loop redraws the clock line when clock_minute()
// differs from it.
int minute_shown = -1;
// When the menu last had a key or came back from an application: the screen
// saver starts after a minute without either.
uint32_t idle_since = 0;

constexpr uint32_t SAVER_AFTER_MS = 60000;
constexpr const char* JINGLE = "t750co4go5ge";

// Compares through the signed difference, so it still works when the millisecond counter wraps, as
// long as the two times are less than 2^31 ms apart. For example, now = 5 and when = 0xFFFFFFF0
// give a difference of 21, so the time counts as reached.
bool time_reached(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) >= 0; }

void hold_on() {
  if (hold_depth++ == 0) vid_hold(1, 30);
}

// The depth > 0 test stops an unmatched call from wrapping the counter to 255.
void hold_off() {
  if (hold_depth > 0 && --hold_depth == 0) vid_hold(0, 0);
}

void jingle() {
  play_music_string(JINGLE);
}

void move_note() {
  snd_note(2, 999, 6);
}

uint8_t item_count() { return submenu ? 3 : 5; }

// Cells of one row with their own colours and layers.
void put_cells(uint8_t x, uint8_t y, const uint8_t* chars, const uint8_t* colours, const uint8_t* layers,
               uint8_t n) {
  // Cells are addressed row-major on a 40-column screen. For example, (34, 24) is cell 994.
  write_cells(static_cast<uint16_t>(y * 40 + x), chars, colours, layers, n);
}

void put_glyph(uint8_t x, uint8_t y, uint8_t glyph, uint8_t colour) {
  uint8_t layer = 1;
  put_cells(x, y, &glyph, &colour, &layer, 1);
}

// Before leaving the menu or starting an application.
void screen_reset() {
  reset_screen_state();
  load_default_charsets();
  set_reverse_flag(0);
  clear_screen(' ');
  set_cursor(0, 0);
}

// After an application or a submenu change. The idle time starts again here:
// however long the application ran, the user has just been busy.
void redraw_menu() {
  // Keys typed while an application or submenu change was running are dropped, so they do not act
  // on the freshly drawn menu.
  key_buffer_discard();
  menu_screen();
  idle_since = EmuMillis();
}

// Does nothing for the current item or one out of range. Otherwise it repaints the old tile as
// plain and the new one as selected under one hold. Only arrow moves play the note; number keys
// select silently and then activate.
void select_item(uint8_t item, bool with_note) {
  if (item == current_item || item >= item_count()) return;
  hold_on();
  menu_tile(current_item, false);
  current_item = item;
  menu_tile(current_item, true);
  hold_off();
  if (with_note) move_note();
}

// One step of the modem watch; true when the icons changed.
bool modem_watch() {
  bool changed = false;
  uint32_t now = EmuMillis();
  // While a call is online (the terminal leaves its call up), an "AT" would
  // reach the remote as data: the poll waits until the carrier drops.
  bool online = modem_seen && modem_carrier();
  // While online, a due poll is pushed 5 s ahead, so the block below is skipped. Carrier and
  // failure checks further down still run on every pass.
  if (online && time_reached(now, next_poll_ms)) next_poll_ms = now + 5000;
  if (time_reached(now, next_poll_ms)) {
    bool alive = modem_alive(100);
    if (alive) {
      // On the first answer, or an answer after the modem went missing, the address is read again
      // and the icons are reported changed even if the address is the same.
      if (!modem_seen || modem_missing) {
        modem_seen = true;
        modem_missing = false;
        wifi_address = wifi_has_address();
        changed = true;
      } else {
        bool address = wifi_has_address();
        if (address != wifi_address) {
          wifi_address = address;
          changed = true;
        }
      }
      // The clock is synced only once there is an address. Success waits an hour before the next
      // sync; failure retries after 30 s.
      if (wifi_address && time_reached(EmuMillis(), next_sync_ms)) {
        uint8_t result = clock_from_modem();
        if (result == 0) {
          next_sync_ms = EmuMillis() + 3600000;
          hold_on();
          menu_clock_line();
          hold_off();
        } else {
          next_sync_ms = EmuMillis() + 30000;
        }
      }
      next_poll_ms = EmuMillis() + 5000;
    } else if (modem_seen) {
      modem_seen = false;
      modem_missing = true;
      changed = true;
      next_poll_ms = EmuMillis() + 5000;
    } else {
      // The modem has never answered. During the first 20 s of uptime it is polled every second
      // and not yet marked missing. For example, at 12000 ms the next poll is at 13000. At 25000
      // ms it becomes missing and polling slows to every 5 s.
      uint32_t uptime = EmuMillis();
      bool missing = uptime > 20000;
      if (missing != modem_missing) {
        modem_missing = missing;
        changed = true;
      }
      next_poll_ms = uptime + (uptime <= 20000 ? 1000 : 5000);
    }
  }
  if (modem_seen) {
    bool carrier = modem_carrier();
    if (carrier != carrier_state) {
      // Flipping is the same as assigning here, because the new value is known to differ.
      carrier_state = !carrier_state;
      changed = true;
    }
    bool failed = net_connect_failed();
    if (failed != connect_failed_state) {
      connect_failed_state = !connect_failed_state;
      changed = true;
    }
  }
  return changed;
}

// Activates the current item; a result for boot, or -1 to stay in the menu.
int activate() {
  // Submenu items are 0 terminal, 1 news and 2 back. Main items are 0 Python, 1 editor, 2 Online
  // submenu, 3 files and 4 settings, as the tile pictures label them.
  if (submenu) {
    switch (current_item) {
      case 0:
        // With no terminal linked, the key is ignored and the menu stays as it is.
        if (!app_links.terminal) return -1;
        screen_reset();
        app_links.terminal("Exit to Menu");
        clear_screen(' ');
        jingle();
        redraw_menu();
        return -1;
      case 1:
        screen_reset();
        return MENU_NEWS;
      default:
        submenu = false;
        // Back lands on item 2, the Online tile that opened the submenu.
        current_item = 2;
        move_note();
        redraw_menu();
        return -1;
    }
  }
  switch (current_item) {
    case 0:
      screen_reset();
      return MENU_PYTHON;
    case 1:
      screen_reset();
      return MENU_EDITOR;
    case 2:
      submenu = true;
      current_item = 0;
      move_note();
      redraw_menu();
      return -1;
    case 3:
      if (!app_links.files_app) return -1;
      screen_reset();
      // A true result from the files app leaves the menu with the editor result. Otherwise the
      // menu is drawn again.
      if (app_links.files_app()) return MENU_EDITOR;
      redraw_menu();
      return -1;
    default:
      if (!app_links.settings_app) return -1;
      screen_reset();
      app_links.settings_app();
      redraw_menu();
      return -1;
  }
}

// Movement keys: 0 up, 1 down, 2 left, 3 right; -1 for any other key.
int direction_of(uint8_t key) {
  // Besides the arrow keys, '-', '=', '+' and '*' also move.
  switch (key) {
    case KEY_UP: case '-': return 0;
    case KEY_DOWN: case '=': return 1;
    case KEY_LEFT: case '+': return 2;
    case KEY_RIGHT: case '*': return 3;
    default: return -1;
  }
}

int handle_key(uint8_t key) {
  int direction = direction_of(key);
  if (direction >= 0) {
    // The item's row of the move table, indexed by direction. The column order must match
    // direction_of.
    const uint8_t* moves = submenu ? sub_moves[current_item] : main_moves[current_item];
    select_item(moves[direction], true);
    return -1;
  }
  if (key == KEY_RETURN) return activate();
  if (submenu) {
    // '1' and '2' open items 0 and 1 directly. '0', break and escape choose Back, which activates
    // it and returns to the main menu.
    if (key == '1' || key == '2') {
      select_item(static_cast<uint8_t>(key - '1'), false);
      return activate();
    }
    if (key == '0' || key == KEY_BREAK || key == KEY_ESC) {
      select_item(2, false);
      return activate();
    }
    return -1;
  }
  // Digits '1' to '5' open items 0 to 4.
  if (key >= '1' && key <= '5') {
    select_item(static_cast<uint8_t>(key - '1'), false);
    return activate();
  }
  if (key == 'G' || key == 'g') {
    screen_reset();
    return MENU_GAME;
  }
  if (key == 'S' || key == 's') {
    select_item(4, false);
    return activate();
  }
  // Runs only when an update link exists. Its outcome is not checked, and the menu is drawn again.
  if ((key == 'U' || key == 'u') && app_links.firmware_update) {
    screen_reset();
    app_links.firmware_update();
    redraw_menu();
  }
  return -1;
}

// A small random number source for the screen saver (xorshift).
uint32_t saver_random = 1;
// Xorshift with shifts 13, 17, 5. A state of zero would stay zero forever, which is why
// screen_saver seeds it with the low bit set.
uint32_t next_random() {
  saver_random ^= saver_random << 13;
  saver_random ^= saver_random >> 17;
  saver_random ^= saver_random << 5;
  return saver_random;
}

// x is 0..36 and y is 0..20, so the 4-wide, 5-row recolouring in menu_logo stays on the 40 by 25
// screen.
void random_logo() { menu_logo(static_cast<uint8_t>(next_random() % 37), static_cast<uint8_t>(next_random() % 21)); }

}  // namespace

uint8_t menu_current_item() { return current_item; }
bool menu_in_submenu() { return submenu; }

// January and February count as months of the year before, so a leap day falls at the end of the
// counted year. For example, 2024-03-01 gives offset 2 and 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and
// 2518 % 7 = 5, which is Friday.
uint8_t menu_weekday(int year, int month, int day) {
  static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int offset = 0;
  if (month < 1 || month > 12) {
    year -= 1;
  } else {
    offset = t[month - 1];
    if (month < 3) year -= 1;
  }
  int w = (year + year / 4 - year / 100 + year / 400 + offset + day) % 7;
  // A negative year makes the remainder negative. It is moved into 0..6.
  return static_cast<uint8_t>(w < 0 ? w + 7 : w);
}

void menu_clock_line() {
  static const char* const days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int year = clock_year();
  int month = clock_month();
  int day = clock_day();
  int hour = clock_hour();
  int minute = clock_minute();
  const char* month_name = month >= 1 && month <= 12 ? months[month - 1] : "Jan";
  char text[40];
  // Uses a 12-hour clock: hour 0 shows as 12 AM and hour 13 as 1 PM. For example, "Mon Jan  5
  // 9:07 AM" is 19 characters and starts at column 20.
  int n = snprintf(text, sizeof text, "%.3s %.3s %2d %2d:%02d %s", days[menu_weekday(year, month, day)], month_name,
                   day, hour % 12 == 0 ? 12 : hour % 12, minute, hour < 12 ? "AM" : "PM");
  // snprintf reports the length it would have written. Clamping to 38 keeps x = 39 - n at 1 or
  // more, and the text always ends at column 38.
  if (n > 38) n = 38;
  uint8_t colours[40];
  uint8_t layers[40];
  memset(colours, 17, sizeof colours);
  memset(layers, 0, sizeof layers);
  put_cells(static_cast<uint8_t>(39 - n), 0, reinterpret_cast<const uint8_t*>(text), colours, layers,
            static_cast<uint8_t>(n));
  minute_shown = minute;
}

void menu_icons() {
  int32_t card = EmuCardState();
  if (card == CARD_USABLE) {
    put_glyph(34, 24, 176, 79);
  } else if (card == CARD_TEST_FAILED) {
    put_glyph(34, 24, 177, 63);
  } else {
    put_glyph(34, 24, 178, 223);
  }
  uint8_t modem_colour;
  // 79 means an address was found, 223 means the modem is seen without an address, and 63 means
  // the modem is missing. The same card colours in the lines above use the same meanings.
  if (modem_seen) {
    modem_colour = modem_missing ? 63 : (wifi_address ? 79 : 223);
  } else if (modem_missing) {
    modem_colour = 63;
  } else {
    // The first 20 s without an answer: nothing is shown yet.
    const uint8_t blanks[3] = {' ', ' ', ' '};
    const uint8_t colours[3] = {0x1F, 0x1F, 0x1F};
    const uint8_t layers[3] = {0, 0, 0};
    put_cells(36, 24, blanks, colours, layers, 3);
    return;
  }
  put_glyph(36, 24, 179, modem_colour);
  put_glyph(38, 24, 180, carrier_state ? 79 : (connect_failed_state ? 63 : 223));
}

void menu_tile(uint8_t item, bool selected) {
  if (item >= item_count()) return;
  TilePlace place = submenu ? sub_places[item] : main_places[item];
  uint8_t pic_chars[48], pic_colours[48], pic_layers[48];
  menu_picture(submenu, item, pic_chars, pic_colours, pic_layers);
  uint8_t frame_colour = selected ? 0xA3 : 0x06;
  uint8_t frame_layer = selected ? 3 : 1;
  for (uint8_t r = 0; r < 8; r++) {
    uint8_t chars[10], colours[10], layers[10];
    memset(colours, frame_colour, 10);
    memset(layers, frame_layer, 10);
    if (r == 0 || r == 7) {
      // A selected frame uses edge glyphs 193 and 194 with corners 189 to 192. An unselected frame
      // is made entirely of the plain cell 197.
      memset(chars, selected ? (r == 0 ? 0xC1 : 0xC2) : 197, 10);
      if (selected) {
        chars[0] = r == 0 ? 189 : 191;
        chars[9] = r == 0 ? 190 : 192;
      }
    } else {
      chars[0] = selected ? 195 : 197;
      chars[9] = selected ? 196 : 197;
      for (int c = 0; c < 8; c++) {
        int i = (r - 1) * 8 + c;
        chars[c + 1] = pic_chars[i];
        // Keeps the picture's foreground nibble and puts the frame's background (3 or 6) in the
        // low nibble, so the picture sits on the tile's own colour.
        colours[c + 1] = static_cast<uint8_t>((pic_colours[i] & 0xF0) | (selected ? 3 : 6));
        layers[c + 1] = pic_layers[i];
      }
    }
    put_cells(place.x, static_cast<uint8_t>(place.y + r), chars, colours, layers, 10);
  }
}

void menu_screen() {
  hold_on();
  // In 80-column mode the menu switches to 40 columns, because all its layout assumes 40.
  if (ui_80()) {
    hide_cursor();
    set_columns(40);
  }
  set_reverse_flag(0);
  reset_screen_state();
  const uint16_t blue0 = 0x2A97, blue1 = 0x3B5A, brown = 0xA346, green = 0x4488, grey = 0x94D2, tile = 0x9CF3;
  set_palette(0, 6, &blue0, 1);
  set_palette(1, 6, &blue1, 1);
  set_palette(0, 9, &brown, 1);
  set_palette(0, 5, &green, 1);
  set_palette(0, 12, &grey, 1);
  set_palette(0, 3, &tile, 1);
  set_palette(1, 3, &tile, 1);
  uint8_t banks[25];
  // Even rows use bank 0 and odd rows use bank 1. Entry 6 differs between the two banks (blue0 and
  // blue1), so the background alternates shade by row. Entry 3 is the same in both.
  for (int i = 0; i < 25; i++) banks[i] = static_cast<uint8_t>(i & 1);
  set_row_banks(0, banks, 25);
  for (int g = 0; g < 256; g++) reset_glyph(0, static_cast<uint8_t>(g));
  upload_glyphs(1, 0, menu_glyph_table(), MENU_GLYPHS);
  // Uploaded at the same start as the main table, so the submenu's glyphs replace the main glyphs
  // they overlap.
  if (submenu) upload_glyphs(1, 0, submenu_glyph_table(), SUBMENU_GLYPHS);
  set_colour(6);
  clear_screen(' ');

  uint8_t chars[40], colours[40], layers[40];
  memset(chars, ' ', 40);
  memset(colours, 0x11, 40);
  memset(layers, 0, 40);
  chars[1] = 181;
  colours[1] = 0x81;
  layers[1] = 1;
  const char* title = submenu ? "Online" : "VelkaMax";
  memcpy(chars + 3, title, strlen(title));
  put_cells(0, 0, chars, colours, layers, 40);
  memset(chars, ' ', 40);
  memset(colours, 0x1F, 40);
  memset(layers, 0, 40);
  put_cells(0, 24, chars, colours, layers, 40);

  menu_clock_line();
  for (uint8_t i = 0; i < item_count(); i++) menu_tile(i, i == current_item);

  memset(chars, 0xC6, 40);
  memset(colours, 0xE6, 40);
  memset(layers, 1, 40);
  put_cells(0, 23, chars, colours, layers, 40);
  // Spells the name from row 24, column 1. The layers are still 1, left over from the band row.
  // Only the first 8 colours are reset.
  static const uint8_t name_glyphs[8] = {185, 186, 187, 188, 197, 182, 183, 184};
  memset(colours, 0x1F, 8);
  put_cells(1, 24, name_glyphs, colours, layers, 8);

  menu_icons();
  set_cursor(0, 24);
  hold_off();
}

void menu_logo(uint8_t x, uint8_t y) {
  draw_logo(x, y);
  static const uint8_t row_colours[5] = {0x20, 0x50, 0x40, 0x70, 0x60};
  for (uint8_t r = 0; r < 5; r++) {
    uint8_t colours[4];
    memset(colours, row_colours[r], 4);
    write_colour_bytes(static_cast<uint16_t>((y + r) * 40 + x), colours, 4);
  }
}

void screen_saver(void (*callback)()) {
  // OR-ing in 1 keeps the xorshift state nonzero.
  saver_random = EmuMicros() | 1;
  set_reverse_flag(0);
  clear_screen(' ');
  static const uint16_t hues[16] = {0x0000, 0xC500, 0xE444, 0xF38C, 0xFB15, 0xEAFE, 0xD2FF, 0xAB7F,
                                    0x841F, 0x5CDF, 0x459E, 0x3635, 0x3E8C, 0x4EA4, 0x7660, 0x9DC0};
  set_palette(1, 0, hues, 16);
  uint8_t banks[25];
  memset(banks, 1, sizeof banks);
  set_row_banks(0, banks, 25);
  set_cycle_range(0, 17, 31, 16, 1);
  set_cycling(0x01, 1);
  random_logo();
  uint32_t moved = EmuMillis();
  for (;;) {
    // main_menu passes console_poll_keys, so key lines arriving on the serial line can also end
    // the saver.
    if (callback) callback();
    if (get_key() != 0) break;
    if (EmuMillis() - moved >= 5000) {
      clear_screen(' ');
      random_logo();
      moved = EmuMillis();
    }
  }
  // The key that ended the saver is dropped. The palette and row banks return to bank 0;
  // menu_screen sets them again afterwards.
  key_buffer_discard();
  clear_screen(' ');
  set_cycling(0x01, 0);
  set_cycling(0x01, 2);
  reset_palette(1);
  memset(banks, 0, sizeof banks);
  set_row_banks(0, banks, 25);
}

uint8_t main_menu() {
  insert_mode_off();
  jingle();
  menu_screen();
  idle_since = EmuMillis();
  for (;;) {
    idle_tasks();
    if (Serial.available() > 0) {
      // A plain line for the prompt ends the menu with Python and stays queued;
      // "!" lines are key lines for this screen.
      if (console_key_line_length() == 0 && Serial.peek() != '!') {
        screen_reset();
        return MENU_PYTHON;
      }
      console_poll_keys();
    }
    bool icons_changed = modem_watch();
    if (icons_changed) {
      hold_on();
      menu_icons();
      hold_off();
    }
    if (clock_minute() != minute_shown) {
      hold_on();
      menu_clock_line();
      hold_off();
    }
    uint8_t key = get_key();
    if (key == 0) {
      // Unsigned subtraction, so the idle time stays correct across counter wrap. redraw_menu
      // restarts the idle time after the saver.
      if (EmuMillis() - idle_since >= SAVER_AFTER_MS) {
        screen_reset();
        screen_saver(console_poll_keys);
        redraw_menu();
      }
      continue;
    }
    idle_since = EmuMillis();
    int result = handle_key(key);
    // Non-negative results are the MENU_ values returned to boot.
    if (result >= 0) return static_cast<uint8_t>(result);
  }
}
