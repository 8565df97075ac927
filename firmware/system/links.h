// What the two layers above the firmware's core do for it: the Python port
// (python/) and the applications (firmware/apps/). They are built on top of the
// core, so the core reaches them only through these two tables. Each layer
// fills its table with one install call before firmware_setup
// (python_port_install, install_apps), and main checks at start-up that no slot
// is left empty. Everything else in the firmware is called directly.
//
// A unit test that builds the core without a layer above leaves that table
// empty (or fills the slots it needs); the core skips a call to an empty slot.
#pragma once
#include <cstdint>

struct PythonLinks {
  bool (*python_alive)() = nullptr;                 // the interpreter has started
  void (*repl_restart)() = nullptr;                 // prompt on a cleared screen
  void (*repl_control_key)(uint8_t key) = nullptr;  // a control key at the prompt
  void (*repl_feed_line)(const char* line) = nullptr;
  void (*repl_console_input)() = nullptr;           // the prompt's keyboard step
  void (*repl_overwrite_mode)() = nullptr;          // screen editor back to overwrite
  void (*reset_screen_for_python)() = nullptr;
  // The editor's "Run in Zorbel": the program it saved runs at the prompt.
  void (*queue_program)(const char* display_name) = nullptr;
};

struct AppLinks {
  // Started from the main menu.
  bool (*files_app)() = nullptr;  // true: a file was opened for the editor
  void (*settings_app)() = nullptr;
  void (*terminal)(const char* exit_label) = nullptr;
  void (*firmware_update)() = nullptr;
  // The applications' share of the idle tasks: the editor's status-line clock.
  void (*idle_tick)() = nullptr;
};

extern PythonLinks python_links;
extern AppLinks app_links;
