// VelkaTerm's start, main loop and end: the work block, the receive ring fed
// from serial port 1, the terminal's glyphs, and the three screen modes.
#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/apps/terminal/capture.h"
#include "firmware/apps/terminal/terminal.h"
#include "firmware/input/keyboard.h"
#include "firmware/net/modem_driver.h"
#include "firmware/net/wifi_info.h"
#include "firmware/system/memory.h"
#include "firmware/ui/console.h"
#include "firmware/ui/serial_console.h"
#include "firmware/ui/ui_kit.h"
#include "firmware/video/charsets.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/text_screen.h"

TermState term;

const uint16_t ansi_palette[16] = {0x0000, 0xFFFF, 0xA800, 0x0555, 0xA815, 0x0540, 0x0015, 0xFFEA,
                                   0xAAA0, 0xFABF, 0xFAAA, 0x52AA, 0x57FF, 0x57EA, 0x52BF, 0xAD55};

namespace {

bool petscii_active() { return (term.term_flags & TF_PETSCII_ACTIVE) != 0; }

void upload_own_glyphs() {
  upload_glyphs(0, 128, cp437_upper_glyphs(), 128);
  upload_glyphs(0, 4, term_dialog_glyphs, 8);
  upload_glyphs(0, 13, term_status_glyphs, 7);
}

void restore_glyphs() {
  if (term.glyph_save) {
    upload_glyphs(0, 128, term.glyph_save, 128);
    upload_glyphs(0, 4, term.glyph_save + 1024, 8);
    upload_glyphs(0, 13, term.glyph_save + 1088, 7);
    ram_free(term.glyph_save);
    term.glyph_save = nullptr;
    return;
  }
  for (int g = 128; g < 256; g++) reset_glyph(0, static_cast<uint8_t>(g));
  for (uint8_t g = 4; g <= 11; g++) reset_glyph(0, g);
  for (uint8_t g = 13; g <= 19; g++) reset_glyph(0, g);
}

bool ring_has_room() { return static_cast<uint16_t>(term.rx_head - term.rx_tail) < TERM_RING_SIZE; }

// Offline, what the terminal sends lands in the modem's command line, and keys
// that are not counted as a typed line (BREAK, CTRL codes, the cursor keys'
// escapes, the byte 3 sent on leaving) stay there: the next command the driver
// sends would be read behind them and answered "ERROR". A CR ends that line;
// the driver's exchanges drop the modem's answer to it before they send.
void end_offline_modem_line() {
  if (!modem_carrier() && !net_connected()) net_send_byte('\r');
}

}  // namespace

// ---- Receive ring ------------------------------------------------------------------

void terminal_pump_receive() {
  if (!term.term_ring) return;
  while (ring_has_room() && serial_modem.available() > 0) {
    int b = serial_modem.read();
    if (b < 0) break;
    term.term_ring[term.rx_head & (TERM_RING_SIZE - 1)] = static_cast<uint8_t>(b);
    term.rx_head++;
  }
}

int term_ring_take() {
  if (!term.term_ring || term.rx_head == term.rx_tail) return -1;
  uint8_t b = term.term_ring[term.rx_tail & (TERM_RING_SIZE - 1)];
  term.rx_tail++;
  return b;
}

void term_work_lay_out(uint8_t* work) {
  term.term_work = work;
  term.term_saved_chars = work ? work + TERM_SAVED_CHARS : nullptr;
  term.term_saved_colours = work ? work + TERM_SAVED_COLOURS : nullptr;
  term.term_phone_count = work ? work + TERM_PHONE_COUNT : nullptr;
  term.term_phone_book = work ? reinterpret_cast<PhoneEntry*>(work + TERM_PHONE_BOOK) : nullptr;
  term.term_ring = work ? work + TERM_RING : nullptr;
  term.term_line_cache = work ? work + TERM_LINE_CACHE : nullptr;
  xmodem_set_packet_buffer(work ? work + TERM_PACKET : nullptr);
}

void xmodem_set_packet_buffer(uint8_t* p) {
  term.xmodem_packet = p;
  term.xmodem_data = p ? p + 3 : nullptr;
}

// ---- Screen modes --------------------------------------------------------------------

const char* term_type_name() {
  if (petscii_active()) return "PETSCII";
  return term.term_columns == 80 ? "ANSI" : "VT52";
}

uint8_t term_keyboard_mode() { return (term.term_flags & TF_PETSCII) ? 3 : 2; }

void term_select_charset() { set_charset(petscii_active() ? 1 : 0); }

void term_clear_screen() {
  // In 80 columns erased cells take the colour the remote chose.
  if (term.term_columns == 80 && pen_80() != term.term_colour) set_pen_80(term.term_colour);
  screen_clear(text_screen());
  if (term.term_status_bar) status_line_draw();
  term.term_cursor_col = 0;
  term.term_cursor_row = term.term_top_row;
}

void term_mode_enter() {
  if (term.term_flags & TF_PETSCII) {
    if (heap_room() >= TERM_PETSCII_SAVE_ROOM) {
      term.petscii_save = static_cast<uint8_t*>(ram_alloc(1024));
      if (term.petscii_save) read_glyphs(1, 0, 128, term.petscii_save);
    }
    term.term_flags |= TF_PETSCII_ACTIVE;
    term.term_colour = current_colour();
    term.term_reverse = 0;
    term_load_petscii_set(true);
  } else if (term.term_flags & TF_ANSI80) {
    set_columns(COLUMNS_80);
    term.term_columns = 80;
    set_palette(0, 0, ansi_palette, 16);
    term.term_flags = static_cast<uint8_t>(term.term_flags & ~TF_BOLD);
    term.term_colour = 0xE0;
    set_pen_80(term.term_colour);
  }
}

void term_mode_leave() {
  if (petscii_active()) {
    set_charset(0);
    term.term_flags &= TF_CHOSEN;
    if (term.petscii_save) {
      upload_glyphs(1, 0, term.petscii_save, 128);
      ram_free(term.petscii_save);
      term.petscii_save = nullptr;
    } else {
      for (int g = 0; g < 128; g++) reset_glyph(1, static_cast<uint8_t>(g));
    }
  }
  if (term.term_columns == 80) {
    set_columns(COLUMNS_40);
    term.term_columns = 40;
    reset_palette(0);
  }
  term.term_flags = static_cast<uint8_t>(term.term_flags & ~TF_BOLD);
}

void term_reset_emulation() {
  term.term_cursor_col = 0;
  term.term_cursor_row = term.term_top_row;
  term.term_saved_col = 0;
  term.term_saved_row = term.term_top_row;
  term.term_region_top = term.term_top_row;
  term.term_region_bottom = 24;
  term.term_escape_state = 0;
  term.term_vt52_graphics = 0;
  term.term_run_count = 0;
  std::memset(term.term_csi_params, 0, sizeof term.term_csi_params);
  term.term_csi_count = 0;
  term.term_csi_private = 0;
  term.term_csi_semicolon = 0;
  term.term_cursor_keys_app = 0;
  term.term_reverse = 0;
}

void term_mode_apply() {
  bool want_petscii = (term.term_flags & TF_PETSCII) != 0;
  bool want_80 = !want_petscii && (term.term_flags & TF_ANSI80) != 0;
  if (want_petscii == petscii_active() && want_80 == (term.term_columns == 80)) return;
  term_mode_leave();
  term_mode_enter();
  term_select_charset();
  term_status_forget();
  term_clear_screen();
  term_reset_emulation();
  telnet_send_window_size();
}

// ---- One received byte -----------------------------------------------------------------

void term_interpret_byte(uint8_t b) {
  if (term.term_capture_on && !capture_byte(b)) {
    term.term_capture_on = 0;
    term.term_buffer_full = 1;
  }
  if (telnet_filter(b)) return;
  term_escape_byte(b);
}

// ---- The program ------------------------------------------------------------------------

namespace {

// Sets the terminal up for a run: its work block, the glyphs it replaces, its
// mode and the screen, the phone book and the modem. False when there is no
// memory for it (said on the console).
bool term_start(const char* exit_label) {
  term_exit_label = exit_label ? exit_label : "";
  term.term_work = static_cast<uint8_t*>(ram_alloc(TERM_WORK_BYTES));
  if (!term.term_work) {
    console_print("Not enough memory for VelkaTerm");
    console_newline();
    return false;
  }
  std::memset(term.term_work, 0, TERM_WORK_BYTES);
  term_work_lay_out(term.term_work);
  reset_screen_state();

  if (heap_room() > TERM_GLYPH_SAVE_ROOM) {
    term.glyph_save = static_cast<uint8_t*>(ram_alloc(TERM_GLYPH_SAVE_BYTES));
    if (term.glyph_save) {
      read_glyphs(0, 128, 128, term.glyph_save);
      read_glyphs(0, 4, 8, term.glyph_save + 1024);
      read_glyphs(0, 13, 7, term.glyph_save + 1088);
    }
  }
  upload_own_glyphs();

  term_mode_enter();
  term_select_charset();
  keyboard_mode.store(term_keyboard_mode());

  phone_book_load();

  term.ctrl_c_before = ctrl_c_break();
  set_ctrl_c_break(0);

  term.term_top_row = term.term_status_bar ? 1 : 0;
  term_status_forget();
  if (term.term_columns == 80) set_pen_80(term.term_colour);
  screen_clear(text_screen());
  if (term.term_status_bar) status_line_draw();
  if (term.term_columns == 40 && term.term_screen_reverse) set_screen_reverse(1);
  if (term.term_status_bar) status_line_draw();
  term.term_status_ms = EmuMillis();

  term_reset_emulation();
  term.term_capture_on = 0;
  term.term_buffer_full = 0;
  term.term_sending = 0;
  term.rx_head = term.rx_tail = 0;

  key_buffer_clear();
  // A call the terminal left up on an earlier run is still carrying data:
  // command lines now would reach the remote, so the modem is left as it is.
  bool carrier = modem_carrier();
  if (net_connected()) {
    net_hang_up();
  } else if (!carrier) {
    modem_echo_on();
  }
  if (!net_connected() && !carrier) modem_set_terminal_type(term_type_name());
  term.telnet_state = 0;
  if (term.term_flow_cts && !net_connected() && !carrier) modem_set_flow_control(true);

  EmuDelay(500);
  modem_drop_input();

  term.term_carrier_seen = modem_carrier() ? 1 : 0;
  term.term_typed_count = 0;
  term.term_wifi_up = term.term_carrier_seen || net_connected() || wifi_has_address();
  term.term_wifi_check_ms = EmuMillis() + 30000;
  if (term.term_status_bar) status_line_draw();
  return true;
}

// One key from the keyboard: a terminal key (menu, status bar, mode) or what
// goes to the remote. True when the menu says to leave.
bool term_key(uint8_t key) {
  if (key >= KEY_RAW_AC) {
    uint8_t k = raw_key_plain(static_cast<uint8_t>(key - KEY_RAW_AC));
    if (k == 'm') {
      if (term_menu(0)) return true;
    } else if (k == 'c' || k == 'd' || k == 'f' || k == 'p' || k == 's' || k == 'u') {
      term_menu(k);
    } else if (k == 'b') {
      term.term_status_bar = term.term_status_bar ? 0 : 1;
      term_status_bar_apply();
    } else if (k == 'n') {
      hide_cursor();
      uint8_t chosen = term.term_flags & TF_CHOSEN;
      uint8_t next = chosen & TF_PETSCII ? TF_ANSI80 : (chosen & TF_ANSI80 ? 0 : TF_PETSCII);
      term.term_flags = static_cast<uint8_t>((term.term_flags & ~TF_CHOSEN) | next);
      term_mode_apply();
      keyboard_mode.store(term_keyboard_mode());
    } else if (key == KEY_F4 || key == KEY_F8) {
      // CTRL+4 and CTRL+8 without a macro give these codes in keyboard
      // mode 2 too; they are function keys, which send nothing, not AC keys.
      if (term.term_flags & TF_PETSCII) {
        term_typed_line_watch(key);
        terminal_send_key(key);
      }
    } else if (term.term_flags & TF_PETSCII) {
      term_typed_line_watch(key);
      terminal_send_key(key);
    } else {
      uint8_t ac = raw_key_ac(static_cast<uint8_t>(key - KEY_RAW_AC));
      if (ac) {
        term_typed_line_watch(ac);
        terminal_send_key(ac);
      }
    }
  } else if (key == KEY_AC_Z) {
    if (term.term_flags & TF_PETSCII) {
      uint8_t b = petscii_key(232);
      if (b) terminal_send_byte(b);
    }
  } else if (key == KEY_BREAK && term.term_sending) {
    buffer_send_stop();
    term.term_sending = 0;
  } else {
    term_typed_line_watch(key);
    terminal_send_key(key);
  }
  return false;
}

// What has come in, through the interpreter onto the screen.
void term_show_received() {
  terminal_pump_receive();
  if (term.rx_head != term.rx_tail) {
    hide_cursor();
    int b;
    while ((b = term_ring_take()) >= 0) {
      term_interpret_byte(static_cast<uint8_t>(b));
      terminal_pump_receive();
    }
    term_flush_run();
  }
}

// The status line's clock, the carrier and, when all is quiet, whether the
// WiFi still has an address.
void term_watch_line() {
  uint32_t now = EmuMillis();
  if (term.term_status_bar && now - term.term_status_ms >= 1000) {
    status_line_update();
    term.term_status_ms = now;
  }

  uint8_t carrier_now = modem_carrier() ? 1 : 0;
  if (carrier_now != term.term_carrier_seen) {
    term.term_carrier_seen = carrier_now;
    term.term_typed_count = 0;
    if (!carrier_now)
      term.term_wifi_check_ms = now + 1500;
    else
      term.term_wifi_up = 1;
    if (term.term_status_bar) status_line_update();
  }

  if (static_cast<int32_t>(now - term.term_wifi_check_ms) >= 0 && !carrier_now && !net_connected() &&
      term.term_typed_count == 0 && !term.term_sending && term.rx_head == term.rx_tail && serial_modem.available() == 0) {
    term.term_wifi_check_ms = now + 30000;
    end_offline_modem_line();
    uint8_t up = wifi_has_address() ? 1 : 0;
    if (up != term.term_wifi_up) {
      term.term_wifi_up = up;
      if (term.term_status_bar) status_line_update();
    }
  }
}

// Leaves the machine as the terminal found it.
void term_end() {
  term.term_capture_on = 0;
  term.term_sending = 0;
  capture_buffer_free();
  net_send_byte(3);
  end_offline_modem_line();
  flow_control_release();
  term_mode_leave();
  set_screen_reverse(0);
  keyboard_mode.store(0);
  restore_glyphs();
  hide_cursor();
  clear_screen(' ');
  ram_free(term.term_work);
  term_work_lay_out(nullptr);
  set_ctrl_c_break(term.ctrl_c_before);
}

}  // namespace

void terminal(const char* exit_label) {
  if (!term_start(exit_label)) return;
  for (;;) {
    console_poll_keys();
    uint8_t key = get_key();
    if (key != 0 && term_key(key)) break;
    term_show_received();
    if (term.term_sending) buffer_send_step();
    if (!cursor_is_shown()) vid_cursor_on(term.term_cursor_col, term.term_cursor_row, 30);
    term_watch_line();
  }
  term_end();
}

uint8_t term_dialog_columns() { return term.term_work ? term.term_columns : screen_columns(); }
