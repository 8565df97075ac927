// The velka module's timers, clock and system calls: back to the main menu,
// installing and importing from /rom, running a program, tracebacks, and the
// whole-file saves of the rom library.
#include "firmware/apps/editor/editor_core.h"
#include "firmware/system/clock.h"
#include "python/port.h"
#include "python/velka_internal.h"

namespace velka {

Value f_timer(int argc, Value* argv, Value) {
  if (argc == 0) {
    for (int n = 0; n < TIMER_SLOTS; n++) {
      timer_stop(n);
      timer_set_callback(n, 0);
    }
    return pykit::none();
  }
  int32_t n = arg_to_int32(argv[0]);
  if (n < 0 || n >= TIMER_SLOTS) value_error("timer is 0 to 3");
  if (argc == 1) {
    timer_stop(n);
    timer_set_callback(n, 0);
    return pykit::none();
  }
  int32_t ms = arg_to_int32(argv[1]);
  if (argc < 3 || !pykit::truthy(pykit::call(builtin("callable"), 1, &argv[2])))
    pykit::raise_type_error("timer needs a function to call");
  if (ms <= 0) {
    timer_stop(n);
    timer_set_callback(n, 0);
    return pykit::none();
  }
  timer_set_callback(n, argv[2]);
  timer_set(n, static_cast<uint32_t>(ms));
  return pykit::none();
}

Value f_setdate(int, Value* argv, Value) {
  int32_t day = arg_to_int32(argv[0]), month = arg_to_int32(argv[1]), year = arg_to_int32(argv[2]);
  if (year < 2000 || year > 2099 || !clock_set_date(day, month, year)) value_error("no such date (2000-2099)");
  return pykit::none();
}

Value f_settime(int, Value* argv, Value) {
  if (!clock_set_time(arg_to_int32(argv[0]), arg_to_int32(argv[1]), arg_to_int32(argv[2])))
    value_error("no such time");
  return pykit::none();
}

Value f_version(int, Value*, Value) { return pykit::from_str("3.1.56"); }

Value f_menu(int, Value*, Value) {
  python_request_menu();
  pykit::raise_system_exit(pykit::none());
}

Value f_rom_install(int, Value* argv, Value) {
  char path[256];
  firmware_path(argv[0], path, sizeof path, "not a file on /sd or /net");
  python_request_rom_install(path);
  pykit::raise_system_exit(pykit::none());
}

Value f_rom_import(int, Value* argv, Value) {
  if (!pykit::is_str(argv[0])) pykit::raise_type_error("a module name");
  return rom_import(pykit::str_data(argv[0], nullptr));
}

Value f_run(int, Value* argv, Value) { return velka_run(argv[0]); }

Value f_traceback(int, Value* argv, Value) {
  if (!pykit::is_instance(argv[0], pykit::builtin_exception("BaseException"))) pykit::raise_type_error("not an exception");
  const char* files[64];
  int lines[64];
  int n = pykit::traceback_entries(argv[0], files, lines, 64);
  Value list = pykit::new_list();
  for (int i = 0; i < n; i++) {
    Value pair[2] = {pykit::from_str(files[i] ? files[i] : ""), pykit::from_int(lines[i])};
    pykit::list_append(list, pykit::new_tuple(2, pair));
  }
  return list;
}

// _save(path, data, scratch_name): the rom library's saves (the Python editor,
// score tables) write whole files the way the firmware's own saves do. Data
// None is the editor core's text, ending in an LF (added when it has none):
// written from the core's own block, a long program is saved without a copy
// of it on a heap that may have no room for one.
Value f_save(int, Value* argv, Value) {
  char path[256];
  firmware_path(argv[0], path, sizeof path, "not a file on /sd or /net");
  if (!pykit::is_str(argv[2])) pykit::raise_type_error("scratch name must be str");
  const char* scratch = pykit::str_data(argv[2], nullptr);
  if (argv[1] == pykit::none()) {
    uint32_t n = 0;
    const uint8_t* text = editor_text(&n);
    if (!text) n = 0;
    static const uint8_t lf = '\n';
    bool ended = n > 0 && text[n - 1] == '\n';
    python_save_whole(path, scratch, text, n, &lf, ended ? 0 : 1);
    return pykit::none();
  }
  size_t n = 0;
  const char* data = text_arg(argv[1], &n);
  python_save_whole(path, scratch, reinterpret_cast<const uint8_t*>(data), n);
  return pykit::none();
}

}  // namespace velka
