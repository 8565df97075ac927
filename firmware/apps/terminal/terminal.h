// VelkaTerm: the terminal program for bulletin boards reached through the WiFi
// modem. It owns serial port 1 while it runs, keeps its own receive ring, and
// shows the remote's bytes in one of three screens: VT52 (40 columns), ANSI 80
// (80 columns, code page 437 glyphs, 16 colours) and PETSCII (40 columns, the
// PETSCII glyph sets in the graphics character set). Firmware thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Sizes ------------------------------------------------------------------------
constexpr uint16_t TERM_WORK_BYTES = 5403;
constexpr uint16_t TERM_GLYPH_SAVE_BYTES = 1144;
constexpr uint32_t TERM_GLYPH_SAVE_ROOM = 9335;  // heap_room must be above this
constexpr uint32_t TERM_PETSCII_SAVE_ROOM = 9216;
constexpr uint16_t TERM_RING_SIZE = 512;
constexpr uint8_t TERM_PHONE_MAX = 20;
constexpr uint8_t TERM_RUN_MAX = 40;

// One phone-book entry (66 bytes in the work block). Packed: the book starts
// at an odd offset of the block, right after its count byte.
struct __attribute__((packed)) PhoneEntry {
  char name[21];
  char host[41];
  uint16_t port;
  uint8_t telnet;  // 1: ATDT (Telnet), 0: ATD (raw TCP)
  uint8_t spare;
};
static_assert(sizeof(PhoneEntry) == 66, "a phone entry takes 66 bytes");

// Offsets of the parts of the work block, in their order.
constexpr uint16_t TERM_SAVED_CHARS = 0;
constexpr uint16_t TERM_SAVED_COLOURS = 1000;
constexpr uint16_t TERM_PHONE_COUNT = 2000;
constexpr uint16_t TERM_PHONE_BOOK = 2001;
constexpr uint16_t TERM_RING = TERM_PHONE_BOOK + 20 * 66;  // 3321
constexpr uint16_t TERM_LINE_CACHE = TERM_RING + 512;      // 3833
constexpr uint16_t TERM_PACKET = TERM_LINE_CACHE + 540;    // 4373
// 4373 + 1029 = 5402; the last byte of the block is spare.

// ---- term_flags bits --------------------------------------------------------------
constexpr uint8_t TF_PETSCII = 0x01;         // PETSCII chosen
constexpr uint8_t TF_PETSCII_ACTIVE = 0x02;  // PETSCII screen active
constexpr uint8_t TF_LOWER_SET = 0x04;       // lower/upper-case PETSCII glyphs loaded
constexpr uint8_t TF_ANSI80 = 0x10;          // ANSI 80 chosen
constexpr uint8_t TF_BOLD = 0x20;            // ANSI bold on
constexpr uint8_t TF_CHOSEN = TF_PETSCII | TF_ANSI80;

// Telnet state byte: low nibble the negotiation state.
constexpr uint8_t TELNET_NAWS = 0x10;
constexpr uint8_t TELNET_SEEN = 0x20;

// ---- Terminal state (survives between runs within the program's life) -------------
struct TermState {
  uint8_t term_flags = 0;
  uint8_t term_columns = 40;
  uint8_t term_top_row = 0;
  uint8_t term_cursor_col = 0, term_cursor_row = 0;
  uint8_t term_colour = 0xE0;
  uint8_t term_reverse = 0;
  uint8_t term_region_top = 0, term_region_bottom = 24;
  uint8_t term_saved_col = 0, term_saved_row = 0;
  uint8_t term_escape_state = 0;
  uint8_t term_vt52_graphics = 0;
  uint8_t term_cursor_keys_app = 0;
  uint8_t term_csi_params[4] = {};
  uint8_t term_csi_count = 0;  // index of the parameter being read (0..3; 4 past the fourth)
  uint8_t term_csi_private = 0;
  uint8_t term_csi_semicolon = 0;  // a ";" was given
  uint8_t term_run[TERM_RUN_MAX] = {};
  uint8_t term_run_count = 0;
  uint8_t term_run_col = 0, term_run_row = 0;
  uint8_t telnet_state = 0;
  // Set while the modem itself speaks Telnet on the call (dialled with ATDT):
  // it already answers the options and undoubles 255, so the terminal's own
  // filter and 255-doubling stand aside.
  uint8_t term_modem_telnet = 0;

  // Settings.
  uint8_t term_echo = 0;
  uint8_t term_return_mode = 0;  // 0 CR, 1 LF, 2 CR+LF
  uint8_t term_bell_mode = 0;    // 0 Audible, 1 Visual, 2 Both
  uint8_t term_screen_reverse = 0;
  uint8_t term_status_bar = 1;
  uint8_t term_flow_cts = 1;

  uint8_t term_carrier_seen = 0;
  uint8_t term_wifi_up = 0;
  uint8_t term_typed_count = 0;
  char term_typed_start[4] = {};
  uint32_t term_wifi_check_ms = 0;
  uint32_t term_status_ms = 0;

  // Capture and buffer sending belong to the capture buffer code; the
  // terminal only keeps the flags it shows and asks.
  uint8_t term_capture_on = 0;
  uint8_t term_buffer_full = 0;
  uint8_t term_sending = 0;

  // The work block and its parts (null while the terminal is not running).
  uint8_t* term_work = nullptr;
  uint8_t* term_saved_chars = nullptr;
  uint8_t* term_saved_colours = nullptr;
  uint8_t* term_phone_count = nullptr;
  PhoneEntry* term_phone_book = nullptr;
  uint8_t* term_ring = nullptr;
  uint8_t* term_line_cache = nullptr;
  uint16_t rx_head = 0, rx_tail = 0;
  // The transfers' packet buffer in the work block, and its data bytes.
  uint8_t* xmodem_packet = nullptr;
  uint8_t* xmodem_data = nullptr;

  // Saved while the terminal runs, given back when it ends.
  uint8_t* glyph_save = nullptr;    // 1144 bytes: 128..255, 4..11, 13..19 of the text set
  uint8_t* petscii_save = nullptr;  // 1024 bytes: graphics set 0..127
  uint8_t ctrl_c_before = 0;
};
extern TermState term;

// ---- Program (terminal.cpp) ---------------------------------------------------------
void terminal(const char* exit_label);
// Points term_work and its parts (and the transfers' packet buffer) into a
// block of TERM_WORK_BYTES, or makes them all null.
void term_work_lay_out(uint8_t* work);
void terminal_pump_receive();
void xmodem_set_packet_buffer(uint8_t* p);
int term_ring_take();  // -1 when empty
void term_mode_enter();
void term_mode_leave();
void term_mode_apply();
void term_reset_emulation();
uint8_t term_keyboard_mode();  // 3 in PETSCII mode, else 2
void term_select_charset();
void term_interpret_byte(uint8_t b);  // capture, Telnet filter, escape interpreter
const char* term_type_name();         // "PETSCII", "VT52" or "ANSI" by the active screen
void term_clear_screen();             // clear, status bar redrawn, cursor home
// The width the dialogs draw in: the terminal's while it runs, else the screen's.
uint8_t term_dialog_columns();

// ---- Emulations (terminal_screen.cpp) ---------------------------------------------
bool telnet_filter(uint8_t b);
void term_escape_byte(uint8_t b);  // the escape-state interpreter
void ansi_put(uint8_t b);
void petscii_put(uint8_t b);
void term_flush_run();
void term_line_feed();
void term_erase_cells(uint8_t x, uint8_t y, uint16_t n);
void term_erase_to_end();
void telnet_send_window_size();
void term_bell();
void term_load_petscii_set(bool lower);
uint8_t term_text_colour();  // colour for erased and new cells in the current screen
extern const uint8_t ansi_colour_map[16];
extern const uint8_t vt52_graphics_map[32];
extern const uint8_t petscii_colour_codes[16];
extern const uint16_t ansi_palette[16];

// ---- Keys, dialling and status bar (terminal_keys.cpp) -----------------------------
void terminal_send_key(uint8_t key);
void terminal_send_byte(uint8_t b);
uint8_t petscii_key(uint8_t key);
void term_typed_line_watch(uint8_t key);
void term_dial(const PhoneEntry* entry);
void status_line_format(char* buffer);  // 40 characters
void status_line_draw();
void status_line_update();
void status_text_put(uint8_t x, const uint8_t* text, const uint8_t* colours, uint8_t n);
void term_status_bar_apply();
void term_status_forget();
bool term_connection_up();  // the modem driver holds a packet connection

// ---- Menus, settings and phone book (terminal_menu.cpp) ----------------------------
bool term_menu(uint8_t command);
bool term_settings();
uint8_t phone_book_screen(uint8_t* selection);
bool phone_entry_edit(const char* title, PhoneEntry* entry);
bool term_input(const char* title, const char* prompt, char* text, uint8_t max);
bool phone_line_parse(const char* line, PhoneEntry* entry);
bool phone_line_format(char* buffer, size_t size, uint8_t* index);
void phone_book_save();
void phone_book_load();
void phone_book_parse_text(const char* text);
void term_restore_rows(uint8_t x, uint8_t y, uint8_t w, uint8_t h);
void term_dialog_close();
void term_dialog_region(uint8_t x, uint8_t y, uint8_t w, uint8_t h);
void term_screen_save();
extern const char* term_exit_label;
extern const char term_builtin_book[];

// ---- Dialogs (terminal_dialogs.cpp) -------------------------------------------------
// 32 wide, centred in term_dialog_columns(); the area the last one covers
// (x, y, width, height with its shadow) is restored before the next one opens,
// and the terminal clears the mark when it restores the screen itself.
extern const uint8_t terminal_style[8];  // the box glyphs of the terminal's set
extern uint8_t dialog_area[4];
extern uint8_t dialog_area_marked;
uint8_t dialog_frame(const char* title, uint8_t rows);  // the width drawn: 33 with the shadow
void dialog_center_line(uint8_t row, const char* text, uint8_t attribute);
void dialog_hint_line(uint8_t row, const char* hint);
bool ask_yes_no(const char* title, const char* line1, const char* line2);
// The next key, the console's keys served and the receive ring kept filling
// meanwhile (the wait of every terminal dialog and menu).
int term_wait_key();
void show_message_wait_key(const char* title, const char* line1, const char* line2);

// ---- Glyphs (terminal_glyphs.cpp) ---------------------------------------------------
// 8 bytes a glyph, row 0 first, bit 7 the leftmost pixel.
extern const uint8_t term_dialog_glyphs[8 * 8];   // glyphs 4..11
extern const uint8_t term_status_glyphs[7 * 8];   // glyphs 13..19
const uint8_t* cp437_upper_glyphs();              // glyphs 128..255 (1024 bytes)
const uint8_t* petscii_glyphs(bool lower);        // 128 glyphs in screen-code order
