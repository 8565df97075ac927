// Seams: the work that firmware setup, the loop and the video driver hand to
// pieces of the firmware that are not part of this build yet (the Python prompt,
// the main menu, the serial console, the sound-board and modem drivers, the
// editor's status clock, the 80-column mode and the double buffer's viewport).
//
// Each slot is null until the piece that does the work installs its function
// (install_*() of that piece, called before firmware_setup). A null slot does
// nothing: the step is skipped and nothing stands in for it.
#pragma once
#include <cstdint>

struct FirmwareSeams {
  // Python prompt and interpreter.
  bool (*python_alive)() = nullptr;                 // the interpreter has started
  void (*repl_restart)() = nullptr;                 // prompt on a cleared screen
  void (*repl_control_key)(uint8_t key) = nullptr;  // a control key at the prompt
  void (*repl_feed_line)(const char* line) = nullptr;
  void (*repl_console_input)() = nullptr;           // the prompt's keyboard step
  void (*repl_overwrite_mode)() = nullptr;          // screen editor back to overwrite
  void (*reset_screen_for_python)() = nullptr;
  // Main menu: 0 Python, 1 editor, 2 game, 3 news service.
  uint8_t (*main_menu)() = nullptr;
  // Serial console lines.
  void (*console_poll)() = nullptr;
  // Sound board driver.
  void (*snd_user_reset)() = nullptr;  // reset command 0x9A
  void (*snd_hello)() = nullptr;       // hello request 0x31
  void (*snd_service)() = nullptr;
  void (*sound_board_reset)() = nullptr;
  void (*key_click_service)() = nullptr;
  // Modem driver.
  void (*modem_init)() = nullptr;
  // Editor core: status-line clock while the editor is active.
  void (*editor_clock_tick)() = nullptr;
  // 80-column mode.
  void (*set_columns)(uint8_t mode) = nullptr;
  uint8_t (*in_80_columns)() = nullptr;
  void (*restore_80_columns)() = nullptr;
  void (*forget_80_columns)() = nullptr;
  // Double buffer's viewport (the local copy of the buffered rectangle).
  void (*viewport_close)(uint8_t flush) = nullptr;
};

extern FirmwareSeams firmware_seams;

// Calls a seam when it is installed; does nothing otherwise.
#define FIRMWARE_SEAM(name, ...) \
  do { if (firmware_seams.name) firmware_seams.name(__VA_ARGS__); } while (0)
