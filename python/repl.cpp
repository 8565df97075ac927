// Zorbel's start-up and prompt: the banner and the heap carved from free
// memory, statements typed at the console or sent from the serial console, the
// program runner behind AC+Z, and the ways out of Python.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/board_layer.h"
#include "firmware/apps/editor/editor_core.h"
#include "firmware/apps/update/firmware_update.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/boot.h"
#include "firmware/system/memory.h"
#include "firmware/system/links.h"
#include "firmware/ui/console.h"
#include "firmware/ui/ui_base.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/text_screen.h"
#include "python/kit/lexer.h"
#include "python/kit/vfs.h"
#include "python/port.h"
#include "python/velka_module.h"

using pykit::Value;

namespace {

const char* const FIRMWARE_VERSION = "3.1.56";

// The port's own state across the prompt, the editor and the programs run.
struct ReplState {
  // Heap blocks while Python runs.
  bool started = false;
  void* counted_block = nullptr;
  void* host_block = nullptr;
  size_t host_size = 0;

  // The statement being entered (lines joined with LF) and the prompt's line.
  char statement[STATEMENT_SIZE];
  size_t statement_len = 0;
  char line_buffer[PROMPT_LINE_SIZE + 1];

  // The program the next AC+Z runs in place of opening the editor.
  char queued_text[STATEMENT_SIZE];
  bool queued = false;

  // Kept across runs of the editor.
  Value editor_kept = 0;
  int last_error_line = 0;

  uint8_t run_depth = 0;
  bool program_ran = false;
  bool prompt_wide = false;  // column mode when the prompt was last shown

  bool menu_requested = false;
  bool rom_install_flag = false;
  char rom_install_path[256];
};
ReplState repl;

void print_text(const char* text) { python_stdout_write(text, strlen(text)); }

// 40 or 80 columns (the driver takes 80, its 'P', for 80 and anything else for 40).
void set_column_mode(uint8_t mode) { set_columns(mode); }

void free_blocks() {
  if (repl.counted_block) ram_free(repl.counted_block);
  if (repl.host_block) uncounted_free(repl.host_block);
  repl.counted_block = repl.host_block = nullptr;
  repl.host_size = 0;
}

// A keyboard interrupt scheduled but not delivered (a BREAK at a key wait
// outside a run) must not stop the next statement. True when one was dropped.
bool drop_pending_interrupt() {
  try {
    pykit::handle_pending();
  } catch (pykit::PyError&) {
    return true;
  }
  return false;
}

bool is_type(Value exc, const char* name) {
  return pykit::is_instance(exc, pykit::builtin_exception(name));
}

void print_error(Value exc) {
  if (repl.rom_install_flag || repl.menu_requested) return;
  pykit::print_exception(exc, python_stdout_write);
}

// ---- Start-up --------------------------------------------------------------------------
Value b_input(int argc, Value* argv, Value) {
  if (argc > 0) {
    size_t n = 0;
    const char* p = pykit::str_data(pykit::str(argv[0]), &n);
    python_stdout_write(p, n);
  }
  char line[PROMPT_LINE_SIZE + 1];
  bool done = line_input(line, sizeof line);
  console_newline();
  if (!done) pykit::raise_keyboard_interrupt();
  return pykit::from_str(line);
}

// help, hexedit and more live in /rom modules of the same names.
Value call_rom_function(const char* module, int argc, Value* argv) {
  Value m = pykit::import(module);
  return pykit::call(pykit::get_attr(m, module), argc, argv);
}
Value b_help(int argc, Value* argv, Value) {
  Value m = pykit::import("pyhelp");
  return pykit::call(pykit::get_attr(m, "help"), argc, argv);
}
Value b_hexedit(int argc, Value* argv, Value) { return call_rom_function("hexedit", argc, argv); }
Value b_more(int argc, Value* argv, Value) { return call_rom_function("more", argc, argv); }

void add_builtins() {
  Value b = pykit::import("builtins");
  pykit::module_set(b, "input", pykit::new_native_function("input", b_input, 0, 1));
  pykit::module_set(b, "help", pykit::new_native_function("help", b_help, 0, -1));
  pykit::module_set(b, "hexedit", pykit::new_native_function("hexedit", b_hexedit, 1, 1));
  pykit::module_set(b, "more", pykit::new_native_function("more", b_more, 1, 1));
}

void set_sys_path() {
  Value path = pykit::get_attr(pykit::import("sys"), "path");
  pykit::call_method(path, "clear", 0, nullptr);
  for (const char* p : {"", "/rom", "/rom/lib", "/sd/lib"}) pykit::list_append(path, pykit::from_str(p));
}

// /sd and /net, with /sd the current directory.
void mount_drives() {
  pykit::vfs_mount(new_velka_drive(DRIVE_SD), "/sd");
  pykit::vfs_mount(new_velka_drive(DRIVE_NET), "/net");
  pykit::vfs_chdir("/sd");
}

bool python_init(void* heap, size_t size, void* stack_top, size_t limit) {
  python_files_close();
  python_install_hooks();
  pykit::vfs_set_rom_ioctl(python_rom_ioctl);
  try {
    pykit::init(heap, size, stack_top);
    // The kit's file layer: open(), import from the mounts, /rom.
    pykit::vfs_boot();
  } catch (...) {
    return false;  // a heap too small to hold even the interpreter's own state
  }
  timers_register_roots();
  drives_reset();
  repl.editor_kept = 0;
  pykit::add_root(&repl.editor_kept);
  // The network interface (a socket owning the modem is hung up) and the
  // editor core's allocator on the Python heap come with their own parts.
  timers_clear();
  python_parts_init();
  pykit::set_stack(stack_top, limit);
  try {
    add_builtins();
    mount_drives();
    set_sys_path();
  } catch (pykit::PyError& e) {
    pykit::print_exception(e.exc, python_stdout_write);
  }
  return true;
}

void show_no_memory() {
  set_cursor(0, 5);
  console_print("No memory for MicroPython");
  console_newline();
}

// ---- After a statement or program -----------------------------------------------------
void repl_after_statement();

void end_and_free() {
  python_end();
  free_blocks();
}

void statement_clear() {
  repl.statement_len = 0;
  repl.statement[0] = 0;
}

void python_exec_line(const char* text, void* stack_top, size_t limit) {
  pykit::set_stack(stack_top, limit);
  drop_pending_interrupt();
  try {
    pykit::exec_source(text, "<stdin>", 1);
  } catch (pykit::PyError& e) {
    print_error(e.exc);
  }
  pykit::heap_lock_reset();  // a statement that left the heap locked does not lock the next
  timers_clear();
}

void too_long() {
  console_print("Statement too long");
  console_newline();
  statement_clear();
  python_prompt();
}

// After a program: a screen it left in the other column mode is kept until a
// key, then the prompt's mode comes back.
void python_after_run_step() {
  if (repl.program_ran && ui_80() != repl.prompt_wide && !repl.rom_install_flag && !repl.menu_requested) {
    print_text("\n-- a key goes back to the prompt --");
    for (;;) {
      if (get_key() != 0) break;
      python_poll_hook();
      if (drop_pending_interrupt()) break;  // a BREAK the hook took ends the wait as well
      EmuKeyPollBackoff();
    }
    drop_pending_interrupt();
    hide_cursor();
    set_column_mode(repl.prompt_wide ? 80 : 40);
    clear_screen(' ');
    set_cursor(0, 0);
  }
  repl.run_depth = 0;
  repl.program_ran = false;
}

// ---- Program runner ------------------------------------------------------------------------
void free_for_program() {
  Value g = pykit::main_globals();
  Value keys = pykit::call(pykit::get_attr(pykit::import("builtins"), "list"), 1, &g);
  size_t n = static_cast<size_t>(pykit::to_int(pykit::call_method(keys, "__len__", 0, nullptr)));
  for (size_t i = 0; i < n; i++) {
    Value idx = pykit::from_int(static_cast<int64_t>(i));
    Value k = pykit::call_method(keys, "__getitem__", 1, &idx);
    if (!pykit::is_str(k)) continue;
    if (strncmp(pykit::str_data(k, nullptr), "__", 2) == 0) continue;
    pykit::call_method(g, "pop", 1, &k);
  }
  Value mods = pykit::sys_modules();
  Value names = pykit::call(pykit::get_attr(pykit::import("builtins"), "list"), 1, &mods);
  n = static_cast<size_t>(pykit::to_int(pykit::call_method(names, "__len__", 0, nullptr)));
  for (size_t i = 0; i < n; i++) {
    Value idx = pykit::from_int(static_cast<int64_t>(i));
    Value k = pykit::call_method(names, "__getitem__", 1, &idx);
    if (pykit::is_str(k) && strcmp(pykit::str_data(k, nullptr), "__main__") == 0) continue;
    // The interpreter's own modules (builtins, sys, vfs with its mount table)
    // stay; what was imported from a file system goes.
    Value m = pykit::dict_get(mods, k);
    if (!m || (!pykit::get_attr_or_0(m, "__file__") && !pykit::get_attr_or_0(m, "__path__"))) continue;
    pykit::call_method(mods, "pop", 1, &k);
  }
  timers_clear();
  pykit::gc_collect();
}

bool free_for_program_caught() {
  try {
    free_for_program();
    return true;
  } catch (pykit::PyError& e) {
    print_error(e.exc);
    return false;
  }
}

// Runs the editor from /rom; *out gets what it asks to run (0: nothing).
// False: a MemoryError that another try, after freeing memory, may cure.
bool python_editor_launch(int error_line, bool low, const char* text, Value* out, bool may_retry) {
  *out = 0;
  Value mod = 0;
  try {
    mod = rom_import("edit");
    pykit::set_attr(mod, "_kept", repl.editor_kept ? repl.editor_kept : pykit::none());
    pykit::set_attr(mod, "_ran", error_line ? pykit::from_int(error_line) : pykit::none());
    pykit::set_attr(mod, "_open", text ? pykit::from_str(text) : pykit::none());
    if (low) pykit::set_attr(mod, "_note", pykit::get_attr(mod, "ROOM"));
    pykit::call_method(mod, "main", 0, nullptr);
    Value run = pykit::get_attr(mod, "_run");
    *out = run == pykit::none() ? 0 : run;
    Value kept = pykit::get_attr_or_0(mod, "_kept");
    repl.editor_kept = kept;
    return true;
  } catch (pykit::PyError& e) {
    bool memory = is_type(e.exc, "MemoryError");
    if (memory && may_retry) {
      Value up = mod ? pykit::get_attr_or_0(mod, "_up") : 0;
      if (!up || up == pykit::none()) return false;
    }
    if (repl.rom_install_flag || repl.menu_requested) return true;
    if (memory) {
      pykit::gc_collect();
      char text_out[128];
      snprintf(text_out, sizeof text_out,
               "Too little memory for the editor: %u bytes free. CTRL+D starts Zorbel again.\n",
               static_cast<unsigned>(pykit::gc_free_bytes()));
      print_text(text_out);
    } else if (is_type(e.exc, "ImportError")) {
      print_text("The editor is not in /rom: ");
      try {
        size_t n = 0;
        const char* why = pykit::str_data(pykit::str(e.exc), &n);
        python_stdout_write(why, n);
      } catch (pykit::PyError&) {
      }
      print_text("\n");
    } else {
      pykit::print_exception(e.exc, python_stdout_write);
    }
    return true;
  }
}

// The editor core's whole text, as one terminated string (nullptr when no
// text is loaded).
const char* editor_core_text() {
  static std::string copy;
  uint32_t n = 0;
  const uint8_t* text = editor_text(&n);
  if (!text) return nullptr;
  copy.assign(reinterpret_cast<const char*>(text), n);
  return copy.c_str();
}

// Reads a whole program file through the interpreter's open().
Value read_program(Value name) {
  Value f = pykit::call(pykit::get_attr(pykit::import("builtins"), "open"), 1, &name);
  Value text = 0;
  try {
    text = pykit::call_method(f, "read", 0, nullptr);
  } catch (...) {
    pykit::call_method(f, "close", 0, nullptr);
    throw;
  }
  pykit::call_method(f, "close", 0, nullptr);
  return text;
}

void run_program_text(Value run) {
  const char* name = "<string>";
  bool own_text = !pykit::is_str(run) || strcmp(pykit::str_data(run, nullptr), "<string>") == 0;
  python_run_depth_enter();
  try {
    if (own_text) {
      const char* text = editor_core_text();
      if (text) pykit::exec_source(text, "<string>", 0, pykit::main_globals());
    } else {
      name = pykit::str_data(run, nullptr);
      Value src = read_program(run);
      pykit::exec_source(pykit::str_data(src, nullptr), name, 0, pykit::main_globals());
    }
  } catch (pykit::PyError& e) {
    print_error(e.exc);
    // The editor opens at the innermost line of the program's own file.
    const char* files[32];
    int lines[32];
    int n = pykit::traceback_entries(e.exc, files, lines, 32);
    std::string wanted = own_text ? "<string>" : pykit::str_data(run, nullptr);
    repl.last_error_line = 0;
    for (int i = n - 1; i >= 0; i--) {
      if (wanted == files[i]) {
        repl.last_error_line = lines[i];
        break;
      }
    }
  }
  if (repl.run_depth > 0) repl.run_depth--;
  pykit::heap_lock_reset();
  timers_clear();
  set_reverse_flag(0);
  repl.program_ran = true;
}

void python_run_program(void* stack_top, size_t limit, const char* text) {
  pykit::set_stack(stack_top, limit);
  int error_line = repl.last_error_line;
  repl.last_error_line = 0;
  drop_pending_interrupt();
  pykit::gc_collect();
  bool low = pykit::gc_free_bytes() < PYTHON_LOW_MEMORY;
  if (low) free_for_program_caught();
  Value run = 0;
  if (!python_editor_launch(error_line, low, text, &run, true)) {
    free_for_program_caught();
    python_editor_launch(error_line, true, text, &run, false);
  }
  if (run) {
    pykit::gc_collect();
    run_program_text(run);
    python_after_run_step();
  }
  repl.program_ran = false;
  if (ui_80() != repl.prompt_wide) {
    set_column_mode(repl.prompt_wide ? 80 : 40);
    clear_screen(' ');
    set_cursor(0, 0);
  }
  timers_clear();
  pykit::gc_collect();
}

void repl_after_statement() {
  python_running = false;
  statement_clear();
  python_after_run_step();
  if (repl.menu_requested) {
    repl.menu_requested = false;
    end_and_free();
    menu_request = true;
  } else if (repl.rom_install_flag) {
    // The image replaces /rom under a stopped interpreter, which then starts
    // again on the new library with the report.
    repl.rom_install_flag = false;
    end_and_free();
    char report[96];
    rom_install_image(repl.rom_install_path, report, sizeof report);
    repl_start(report);
  } else {
    python_prompt();
  }
}

// ---- 40-column screen editor ----------------------------------------------------------
const char* strip_prompt(const char* line) {
  if (strncmp(line, ">>>", 3) == 0 || strncmp(line, "...", 3) == 0) {
    line += 3;
    if (*line == ' ') line++;
  }
  return line;
}

bool cursor_line_blank() {
  if (ui_80()) return line_edit_empty();
  char row[41];
  shadow_row_text(cursor_row(), row);
  for (char& c : row)
    if (c == 0) c = ' ';
  row[40] = 0;
  for (const char* p = strip_prompt(row); *p; p++)
    if (*p != ' ') return false;
  return true;
}

// The logical line under the cursor as the screen shows it, prompt included.
void take_logical_line(char* out, size_t size) {
  uint8_t start = logical_line_start(cursor_row());
  uint8_t rows = logical_line_rows(start);
  size_t n = 0;
  for (uint8_t r = start; r < start + rows && r < 25; r++) {
    for (uint8_t x = 0; x < 40 && n + 1 < size; x++) {
      uint8_t c = shadow_char_at(x, r);
      out[n++] = c == 0 ? ' ' : static_cast<char>(c);
    }
  }
  while (n > 0 && out[n - 1] == ' ') n--;
  out[n] = 0;  // the prompt shown on the line is taken off by repl_feed_line, once
}

void type_key(uint8_t key) {
  if (console_line_full()) {
    beep();
  } else if (console_insert_mode()) {
    console_insert_char(key);  // it moves the cursor past the new character itself
  } else {
    console_type_char(key);
  }
}

void switch_columns(uint8_t key) {
  bool want_wide = key == KEY_F8;
  if (ui_80() == want_wide) return;
  set_column_mode(want_wide ? 80 : 40);
  if (!want_wide) {
    clear_screen(' ');
    set_cursor(0, 0);
  }
  repl_control_key(KEY_BREAK);
}

// Without an interpreter only the ways out work: AC+M to the menu, CTRL+D to
// try again. True when the key was taken here.
bool dead_prompt_key(uint8_t key) {
  if (repl.started) return false;
  if (key == KEY_MENU || key == KEY_EOF) repl_control_key(key);
  return true;
}

// The keys that act the same at both widths. True when the key was taken.
bool prompt_key(uint8_t key) {
  switch (key) {
    case 7:
      beep();
      return true;
    case KEY_MENU:
    case KEY_SHIFT_TAB:
    case KEY_AC_Z:
    case KEY_EOF:
      repl_control_key(key);
      return true;
    case KEY_BREAK:
      if (python_running) {
        python_break();
      } else {
        repl_control_key(key);
      }
      return true;
    case KEY_F4:
    case KEY_F8:
      switch_columns(key);
      return true;
    default:
      return false;
  }
}

// The 40-column screen editor's keys: the cursor goes anywhere on the screen,
// and RETURN takes the logical line under it.
void screen_editor_key(uint8_t key) {
  switch (key) {
    case 0:
      break;
    case KEY_UP:
    case KEY_RIGHT:
    case KEY_DOWN:
    case KEY_LEFT:
      console_cursor_move(key);
      break;
    case KEY_DEL:
      if (cursor_col() > 0) {
        console_cursor_move(KEY_LEFT);
        console_delete_char();
      }
      break;
    case KEY_DELETE:
      console_delete_char();
      break;
    case KEY_TAB: {
      uint8_t blanks = static_cast<uint8_t>(4 - cursor_col() % 4);
      for (uint8_t b = 0; b < blanks; b++) type_key(' ');
      break;
    }
    case KEY_CLEAR:
      clear_screen(' ');
      set_cursor(0, 0);
      break;
    case KEY_RETURN: {
      char text[4 * 40 + 1];
      take_logical_line(text, sizeof text);
      console_newline();
      repl_feed_line(text);
      break;
    }
    case KEY_AC_RETURN:
      set_scroll_off(scroll_off() == 1 ? 0 : 1);
      break;
    case KEY_CTRL_RETURN:
      clear_row_link(cursor_row());
      break;
    case KEY_ESC:
      set_console_insert_mode(!console_insert_mode());
      set_cursor_blink(console_insert_mode() ? 180 : 300);
      break;
    case KEY_INSERT: {
      // A blank opens at the cursor, which stays on it.
      uint8_t x = cursor_col(), y = cursor_row();
      console_insert_char(' ');
      set_cursor(x, y);
      break;
    }
    default:
      if (key >= 32) type_key(key);  // control codes with no meaning here are dropped
      break;
  }
}

// The 80-column prompt edits its line with the line editor.
void line_editor_key(uint8_t key) {
  if (line_edit_key(key, repl.line_buffer, PROMPT_LINE_SIZE) == 1) {
    wide_newline();
    repl_feed_line(repl.line_buffer);
  }
}

// The prompt's keys, up to 16 at a time: those of both widths here, the
// editing keys by the screen editor in 40 columns or the line editor in 80.
// A key that changes the column mode ends the batch.
void prompt_input() {
  const bool wide = ui_80();
  // After a board restart the 80-column screen came back without the line
  // being edited: a fresh prompt.
  if (wide && take_wide_reentered()) repl_control_key(KEY_BREAK);
  screen_show_cursor(text_screen());
  uint8_t keys[16];
  uint8_t n = key_buffer_read(keys, sizeof keys);
  if (n == 0) {
    EmuKeyPollBackoff();
    return;
  }
  // The screen editor's moves and edits do not take the cursor away themselves.
  if (!wide) hide_cursor();
  for (uint8_t i = 0; i < n; i++) {
    if (menu_request || ui_80() != wide) return;
    uint8_t key = keys[i];
    if (dead_prompt_key(key) || prompt_key(key)) continue;
    if (wide) {
      line_editor_key(key);
    } else {
      screen_editor_key(key);
    }
  }
}

}  // namespace

// ---- Public entry points -----------------------------------------------------------------
uint32_t python_heap_size(uint32_t free_bytes) {
  if (free_bytes <= PYTHON_RESERVE) return 0;
  return (free_bytes - PYTHON_RESERVE) & ~uint32_t{15};
}

void* python_counted_block() { return repl.counted_block; }
size_t python_host_block_size() { return repl.host_size; }
bool python_alive() { return repl.started; }
size_t repl_statement_length() { return repl.statement_len; }
uint8_t python_run_depth() { return repl.run_depth; }

void python_run_depth_enter() {
  if (repl.run_depth == 0) {
    repl.program_ran = true;
    if (ui_80()) {
      set_column_mode(40);
      clear_screen(' ');
      set_cursor(0, 0);
    }
  }
  if (repl.run_depth < 255) repl.run_depth++;
}

void python_run_depth_leave() {
  if (repl.run_depth > 0) repl.run_depth--;
}

Value velka_run(Value path) {
  python_run_depth_enter();
  try {
    Value src = read_program(path);
    pykit::exec_source(pykit::str_data(src, nullptr), pykit::str_data(path, nullptr), 0,
                       pykit::main_globals());
  } catch (...) {
    python_run_depth_leave();
    throw;
  }
  python_run_depth_leave();
  return pykit::none();
}

void python_request_menu() { repl.menu_requested = true; }
void python_request_rom_install(const char* card_path) {
  snprintf(repl.rom_install_path, sizeof repl.rom_install_path, "%s", card_path);
  repl.rom_install_flag = true;
}

void repl_start(const char* message) {
  python_stop();
  if (ui_80()) set_column_mode(40);
  set_colour(6);
  set_border_colour(14);
  clear_screen(' ');
  set_cursor(2, 1);
  console_print("Zorbel MicroPython for the VelkaMax");
  char text[48];
  snprintf(text, sizeof text, "Version %s", FIRMWARE_VERSION);
  set_cursor(2, 3);
  console_print(text);
  statement_clear();
  uint32_t n = python_heap_size(free_memory());
  if (n > 0) repl.counted_block = ram_alloc(n);
  // Below PYTHON_MIN_HOST_HEAP the kit cannot even set up its own state.
  if (repl.counted_block && 2ull * n >= PYTHON_MIN_HOST_HEAP) repl.host_block = uncounted_alloc(2ull * n);
  if (!repl.host_block) {
    free_blocks();
    show_no_memory();
    return;
  }
  repl.host_size = 2ull * n;
  int here = 0;
  if (!python_init(repl.host_block, repl.host_size, &here, PYTHON_STACK_LIMIT)) {
    free_blocks();
    show_no_memory();
    return;
  }
  repl.started = true;
  set_ctrl_c_break(1);
  pykit::gc_collect();
  snprintf(text, sizeof text, "%lu bytes free", static_cast<unsigned long>(pykit::gc_free_bytes()));
  size_t len = strlen(text);
  set_cursor(static_cast<uint8_t>(len < 38 ? 38 - len : 0), 3);
  console_print(text);
  set_cursor(0, 3);
  console_newline();
  console_newline();
  console_print("Press AC+Z for editor");
  console_newline();
  if (message) {
    console_print(message);
    console_newline();
  }
  python_prompt();
}

void repl_restart() { repl_start(nullptr); }

void python_stop() {
  if (repl.started) python_end();
  free_blocks();
}

void python_end() {
  python_files_close();
  timers_clear();
  repl.editor_kept = 0;
  repl.started = false;
}

void python_prompt() {
  repl.prompt_wide = ui_80();
  const char* p = repl.statement_len ? "... " : ">>> ";
  if (*text_screen().cursor_x != 0) console_newline();
  console_print(p);
  if (repl.prompt_wide) {
    line_edit_begin();
  } else {
    fill_cells(cursor_col(), cursor_row(), ' ', static_cast<uint8_t>(40 - cursor_col()));
  }
}

bool repl_needs_more(const char* text) {
  size_t n = strlen(text);
  std::vector<pykit::Token> toks;
  try {
    bool incomplete = false;
    try {
      toks = pykit::tokenize(text, n, &incomplete);
    } catch (pykit::SyntaxErr&) {
      return incomplete;  // open brackets, an open triple-quoted string, a trailing backslash
    }
  } catch (...) {
    return false;
  }
  // A first line that starts indented is an error at once, whatever follows
  // it: waiting for an empty line would only swallow the lines typed next.
  if (!toks.empty() && toks.front().type == pykit::T_INDENT) return false;
  // A compound statement (or a decorator) runs only after an empty line.
  bool compound = false;
  if (!toks.empty()) {
    const pykit::Token& t = toks.front();
    static const char* const heads[] = {"if", "while", "for", "try", "with", "def", "class", "async"};
    if (t.type == pykit::T_NAME)
      for (const char* h : heads)
        if (t.text == h) compound = true;
    if (t.type == pykit::T_OP && t.text == "@") compound = true;
  }
  for (size_t i = 0; i < toks.size(); i++) {
    if (toks[i].type == pykit::T_INDENT) compound = true;
    if (toks[i].type == pykit::T_NEWLINE && i > 0 && toks[i - 1].type == pykit::T_OP && toks[i - 1].text == ":")
      compound = true;
  }
  if (!compound) return false;
  // The last line (after the last LF) must be empty or blank.
  const char* last = strrchr(text, '\n');
  if (!last) return true;
  for (const char* p = last + 1; *p; p++)
    if (*p != ' ' && *p != '\t') return true;
  return false;
}

void repl_feed_line(const char* line) {
  if (!repl.started) return;
  line = strip_prompt(line);
  size_t len = strlen(line);
  if (repl.statement_len > 0) {
    if (repl.statement_len + len + 2 > STATEMENT_SIZE) {
      too_long();
      return;
    }
    repl.statement[repl.statement_len++] = '\n';
  } else {
    bool blank = true;
    for (const char* p = line; *p; p++)
      if (*p != ' ' && *p != '\t') blank = false;
    if (blank) {
      python_prompt();
      return;
    }
    if (len > STATEMENT_SIZE - 2) {
      too_long();
      return;
    }
  }
  memcpy(repl.statement + repl.statement_len, line, len);
  repl.statement_len += len;
  repl.statement[repl.statement_len] = 0;
  if (repl_needs_more(repl.statement)) {
    python_prompt();
    return;
  }
  // The stack top stays at this frame for the after-statement step too, so
  // the collector sees every frame that may hold Python objects.
  int here = 0;
  python_running = true;
  python_exec_line(repl.statement, &here, PYTHON_STACK_LIMIT);
  repl_after_statement();
}

void repl_queue_statement(const char* text) {
  snprintf(repl.queued_text, sizeof repl.queued_text, "%s", text);
  repl.queued = true;
}

void repl_control_key(uint8_t key) {
  if (!repl.started) {
    // No interpreter: the ways out still work, nothing reaches Python.
    if (key == KEY_MENU) {
      console_newline();
      menu_request = true;
    } else if (key == KEY_EOF) {
      machine_soft_reset();
      insert_mode_off();
      repl_start(nullptr);
    }
    return;
  }
  switch (key) {
    case KEY_AC_Z: {
      python_running = true;
      bool had = repl.queued;
      repl.queued = false;
      int here = 0;
      python_run_program(&here, PYTHON_STACK_LIMIT, had ? repl.queued_text : nullptr);
      repl_after_statement();
      break;
    }
    case KEY_MENU:
      statement_clear();
      console_newline();
      end_and_free();
      menu_request = true;
      break;
    case KEY_BREAK:
      statement_clear();
      console_newline();
      python_prompt();
      break;
    case KEY_EOF:
      if (!cursor_line_blank()) break;
      end_and_free();
      statement_clear();
      machine_soft_reset();
      insert_mode_off();
      repl_start(nullptr);
      break;
    default:
      break;
  }
}

void repl_console_input() { prompt_input(); }

void repl_overwrite_mode() {
  insert_mode_off();
  set_cursor_blink_default();
}

Value rom_import(const char* name) {
  Value sys = pykit::import("sys");
  Value path = pykit::get_attr(sys, "path");
  Value saved = pykit::call(pykit::get_attr(pykit::import("builtins"), "list"), 1, &path);
  Value mods = pykit::sys_modules();
  Value key = pykit::from_str(name);
  Value old = pykit::dict_get(mods, key);
  if (old) pykit::call_method(mods, "pop", 1, &key);
  pykit::call_method(path, "clear", 0, nullptr);
  pykit::list_append(path, pykit::from_str("/rom/lib"));
  pykit::list_append(path, pykit::from_str("/rom"));
  auto put_back = [&] {
    pykit::call_method(path, "clear", 0, nullptr);
    pykit::call_method(path, "extend", 1, &saved);
    if (old) {
      pykit::dict_set(mods, key, old);
    } else if (pykit::dict_get(mods, key)) {
      pykit::call_method(mods, "pop", 1, &key);
    }
  };
  Value m = 0;
  try {
    m = pykit::import(name);
  } catch (...) {
    put_back();
    throw;
  }
  put_back();
  return m;
}

void python_port_install() {
  python_links.python_alive = python_alive;
  python_links.repl_restart = repl_restart;
  python_links.repl_control_key = repl_control_key;
  python_links.repl_feed_line = repl_feed_line;
  python_links.repl_console_input = repl_console_input;
  python_links.repl_overwrite_mode = repl_overwrite_mode;
  python_links.reset_screen_for_python = reset_screen_for_python;
  python_links.queue_program = repl_queue_statement;
}
