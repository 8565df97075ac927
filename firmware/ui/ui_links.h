// Links from the console, dialogs and main menu to parts of the machine that
// live in other areas and may not be in a given build: the modem driver, the
// sound driver, the 80-column driver, the applications and the terminal. Each
// link is a plain function pointer that the providing area installs at start-up
// (before firmware_setup runs). A null link means that part is not there, and
// the caller takes the path it would take for a silent or missing device. The
// Python prompt and the column mode are reached through firmware_seams
// (firmware/system/seams.h), shared with boot.
#pragma once
#include <cstddef>
#include <cstdint>

struct UiLinks {
  // Modem driver and WiFi.
  bool (*modem_alive)(uint32_t timeout_ms) = nullptr;       // "AT" answered "OK"
  bool (*modem_carrier)() = nullptr;                          // carrier line up
  bool (*net_connect_failed)() = nullptr;                     // last connect failed
  bool (*wifi_has_address)() = nullptr;
  uint8_t (*clock_from_modem)() = nullptr;                    // 0 = the clock was set
  uint8_t (*modem_restart)(uint32_t timeout_ms) = nullptr;    // 0 ready, 1 time-out, 2 BREAK
  void (*modem_flow_control_off)() = nullptr;                 // pin 13 back to an input
  void (*modem_packet_reset)() = nullptr;                     // forget a half-read packet

  // Sound driver.
  void (*play_music_string)(const char* text) = nullptr;
  void (*snd_note)(uint8_t voice, uint16_t hz, uint32_t ms) = nullptr;

  // 80-column text path (installed by the 80-column driver together with the
  // mode seams of firmware_seams; unused while in_80_columns is not installed).
  void (*print_80)(const char* text, size_t n) = nullptr;
  void (*wide_newline)() = nullptr;  // column 0; next row, or a board scroll at row 24
  void (*set_cursor_80)(uint8_t x, uint8_t y) = nullptr;
  uint8_t (*cursor_x_80)() = nullptr;
  uint8_t (*cursor_y_80)() = nullptr;
  uint8_t (*wide_scroll_count)() = nullptr;  // board scrolls made by new lines (wraps)
  void (*show_cursor_80)() = nullptr;
  uint8_t (*take_wide_reentered)() = nullptr;  // 80 columns came back after a board restart (read and cleared)
  void (*write_cells_80)(uint8_t x, uint8_t y, const uint8_t* text, const uint8_t* attributes,
                         uint8_t n) = nullptr;
  void (*move_block_80)(uint8_t sx, uint8_t sy, uint8_t dx, uint8_t dy, uint8_t w,
                        uint8_t h) = nullptr;

  // Applications started from the main menu.
  bool (*files_app)() = nullptr;  // true: a file was opened for the editor
  void (*settings_app)() = nullptr;
  void (*terminal)(const char* exit_label) = nullptr;
  void (*firmware_update)() = nullptr;

  // The terminal, for its dialog kit.
  uint8_t (*term_columns)() = nullptr;  // 40 or 80
  void (*term_restore_rows)(uint8_t x, uint8_t y, uint8_t w, uint8_t h) = nullptr;
  void (*terminal_pump_receive)() = nullptr;
};

extern UiLinks ui_links;

// Puts the main menu and the serial console into boot's seams
// (firmware_seams.main_menu, firmware_seams.console_poll). Called once at
// start-up, before firmware_setup.
void install_ui();
