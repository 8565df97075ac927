// The velka module: the argument helpers, the table of its functions and its
// registration. The functions live in velka_*.cpp by area.
#include "python/velka_internal.h"

#include <cmath>
#include <cstdio>

#include "firmware/video/eighty.h"
#include "python/port.h"

namespace velka {

// ---- Argument helpers ----------------------------------------------------------------------
void value_error(const char* message) { pykit::raise_value_error(message); }

// The message is built in a 64-byte buffer, so snprintf cuts a very long name short. For example,
// name "colour" with max 15 gives "colour 0 to 15".
void range_error(const char* name, int32_t max) {
  char text[64];
  snprintf(text, sizeof text, "%s 0 to %d", name, static_cast<int>(max));
  pykit::raise_value_error(text);
}

// MemoryError is raised by its name through the kit, with the given message.
void memory_error(const char* message) { pykit::raise_msg("MemoryError", message); }

// The builtins module is imported and searched on every call, so the result is whatever that name
// holds at the moment of the call.
Value builtin(const char* name) { return pykit::get_attr(pykit::import("builtins"), name); }

// A big int cannot go through to_int, so bit_length decides the path first. Below 63 bits the
// value fits an int64 and is clamped to the 32-bit range: 3_000_000_000 has 32 bits and gives
// INT32_MAX. From 63 bits up only the sign matters: 2**70 gives INT32_MAX and -2**70 gives
// INT32_MIN. bit_length ignores the sign, so negative values follow the same rule.
int32_t arg_to_int32(Value v) {
  if (pykit::is_int(v)) {
    int64_t bits = pykit::to_int(pykit::call_method(v, "bit_length", 0, nullptr));
    if (bits < 63) {
      int64_t n = pykit::to_int(v);
      if (n > INT32_MAX) return INT32_MAX;
      if (n < INT32_MIN) return INT32_MIN;
      return static_cast<int32_t>(n);
    }
    Value zero = pykit::from_int(0);
    return pykit::truthy(pykit::call_method(v, "__lt__", 1, &zero)) ? INT32_MIN : INT32_MAX;
  }
  // Both bounds are exclusive, so -2147483648.0 itself is refused, and so are NaN and infinities.
  // The cast truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
  if (pykit::is_instance(v, builtin("float"))) {
    double d = pykit::to_double(v);
    if (!std::isfinite(d) || d <= -2147483648.0 || d >= 2147483648.0) value_error("number out of range");
    return static_cast<int32_t>(d);
  }
  // An object that can stand for a number (its own __int__) becomes one; text
  // is not parsed: velka.locate('5', 0) is a mistake, not a position.
  Value to_number = pykit::get_attr_or_0(v, "__int__");
  if (!to_number) pykit::to_int(v);  // raises "can't convert str to int"
  // The __int__ result goes back through arg_to_int32, which takes the int path, so a huge result
  // is clamped like a huge int argument.
  Value n = pykit::call(to_number, 0, nullptr);
  if (!pykit::is_int(n)) pykit::raise_type_error("__int__ returned non-int");
  return arg_to_int32(n);
}

// Out-of-range values were clamped first, so 2**70 for ranged(v, "x", 39) becomes INT32_MAX and
// still gets "x 0 to 39" rather than passing silently.
int32_t ranged(Value v, const char* name, int32_t max) {
  int32_t n = arg_to_int32(v);
  if (n < 0 || n > max) range_error(name, max);
  return n;
}

// Any nonzero result of in_80_columns counts as the 80-column screen.
bool wide() { return in_80_columns() != 0; }

void need_40() {
  if (wide()) value_error("40 columns only");
}

// A str gives its own text data. Anything else must offer a buffer; the false flag means no write
// access is asked for, so bytes, bytearray and memoryview all qualify.
const char* text_arg(Value v, size_t* n) {
  void* p = nullptr;
  if (pykit::is_str(v)) return pykit::str_data(v, n);
  if (pykit::get_buffer(v, &p, n, false)) return static_cast<const char*>(p);
  pykit::raise_type_error("expected text or bytes");
}

// A non-str path and a path that to_firmware_path refuses both raise the same ValueError, with the
// caller's refusal text.
void firmware_path(Value path, char* out, size_t size, const char* refusal) {
  if (!pykit::is_str(path) || !to_firmware_path(pykit::str_data(path, nullptr), out, size)) value_error(refusal);
}

// The sequence goes through list() first, so any iterable works, and a generator is used up. The
// whole length is returned even when it exceeds max, and only the first max items are stored.
// Callers rely on this: a three-slot array holding a count of 3 or more shows that an item was not
// a pair.
int sequence_items(Value seq, Value* items, int max) {
  Value list = pykit::call(builtin("list"), 1, &seq);
  int n = static_cast<int>(pykit::to_int(pykit::call_method(list, "__len__", 0, nullptr)));
  for (int i = 0; i < n && i < max; i++) {
    Value idx = pykit::from_int(i);
    items[i] = pykit::call_method(list, "__getitem__", 1, &idx);
  }
  return n;
}

namespace {

// The functions of the areas in velka_*.cpp that have no table of their own.
const Fn functions[] = {
    {"attribat", f_attribat, 2, 2, false},      {"border", f_border, 1, 1, false},
    {"bordercolour", f_bordercolour, 0, 1, false}, {"box", f_box, 4, 5, false},
    {"carrier", f_carrier, 0, 0, false},        {"srq", f_srq, 0, 0, false},        {"charat", f_charat, 2, 2, false},
    {"charmode", f_charmode, 2, 3, false},      {"charset", f_charset, 0, 1, false},
    {"checkblock", f_checkblock, 4, 4, false},  {"click", f_click, 1, 1, false},
    {"cls", f_cls, 0, 0, false},                {"columns", f_columns, 0, 1, false},
    {"copychar", f_copychar, 3, 4, false},      {"cursor", f_cursor, 0, 0, false},
    {"cycle", f_cycle, 1, 2, false},            {"defchar", f_defchar, 2, 2, false},
    {"defgfx", f_defgfx, 2, 2, false},          {"fillblock", f_fillblock, 5, 6, false},
    {"fillcells", f_fillcells, 4, 4, false},    {"fillmulti", f_fillmulti, 5, 5, false},
    {"frame", f_frame, 0, 0, false},            {"frames", f_frames, 0, 0, false},
    {"get", f_get, 0, 0, false},                {"getkey", f_getkey, 0, 0, false},
    {"hline", f_hline, 4, 4, false},            {"hold", f_hold, 0, 2, false},
    {"joy", f_joy, 0, 1, false},                {"joyhit", f_joyhit, 0, 1, false},
    {"key", f_key, 2, 2, false},                {"keydown", f_keydown, 1, 1, false},
    {"line", f_line, 5, 5, false},              {"loadc", f_loadc, 1, 3, false},
    {"locate", f_locate, 2, 2, false},          {"menu", f_menu, 0, 0, false},
    {"moveblock", f_moveblock, 6, 7, false},    {"multipen", f_multipen, 0, 1, false},
    {"netconnected", f_netconnected, 0, 0, false}, {"netdisconnect", f_netdisconnect, 0, 0, false},
    {"normal", f_normal, 0, 1, false},          {"palette", f_palette, 2, 3, false},
    {"pcircle", f_pcircle, 4, 7, true},         {"pen", f_pen, 0, 2, false},
    {"pfill", f_pfill, 2, 3, false},            {"pline", f_pline, 4, 6, false},
    {"plotchar", f_plotchar, 3, 3, false},      {"point", f_point, 2, 2, false},
    {"pplot", f_pplot, 2, 3, false},            {"ppoly", f_ppoly, 1, 2, false},
    {"pressed", f_pressed, 2, 2, false},        {"reset_screen", f_reset_screen, 0, 0, false},
    {"resetchar", f_resetchar, 0, 1, false},    {"resetgfx", f_resetgfx, 0, 1, false},
    {"resetwifi", f_resetwifi, 0, 0, false},    {"restoreblock", f_restoreblock, 5, 5, false},
    {"reverse", f_reverse, 0, 1, false},        {"rom_import", f_rom_import, 1, 1, false},
    {"rom_install", f_rom_install, 1, 1, false}, {"rowbank", f_rowbank, 1, 2, false},
    {"rowcolour", f_rowcolour, 1, 2, false},    {"rowcolours", f_rowcolours, 2, 2, false},
    {"run", f_run, 1, 1, false},                {"saveblock", f_saveblock, 4, 4, false},
    {"savec", f_savec, 1, 3, false},            {"scroll", f_scroll, 0, 1, false},
    {"scrollx", f_scrollx, 3, 3, false},        {"scrollxp", f_scrollxp, 3, 4, false},
    {"setattrib", f_setattrib, 3, 3, false},    {"setcycle", f_setcycle, 4, 5, false},
    {"setdate", f_setdate, 3, 3, false},        {"settime", f_settime, 3, 3, false},
    {"sprite", f_sprite, 2, 2, false},          {"spritepending", f_spritepending, 0, 0, false},
    {"spriteread", f_spriteread, 3, 3, false},  {"timer", f_timer, 0, 3, false},
    {"traceback", f_traceback, 1, 1, false},    {"version", f_version, 0, 0, false},
    {"vline", f_vline, 4, 4, false},            {"waitvbl", f_waitvbl, 0, 0, false},
    {"_modemclock", f_modemclock, 0, 0, false}, {"doublebuffer", f_doublebuffer, 4, 5, false},
    {"flip", f_flip, 0, 0, false},
    {"_save", f_save, 3, 3, false},
};

// The table's functions first, then the areas that add their own.
void module_init_velka(Value m) {
  // Each table entry's name, arity range and keyword flag go straight to the kit. In this table
  // only pcircle accepts keywords.
  for (const Fn& f : functions) pykit::module_add_function(m, f.name, f.fn, f.min_args, f.max_args, f.kw);
  // tnfsconnect is the same function under a second name.
  pykit::module_set(m, "tnfsconnect", pykit::module_add_function(m, "netconnect", f_netconnect, 0, 2));
  // The area functions are added after the table, so a name they add again would replace the
  // table's entry.
  add_sound_functions(m);
  add_dialog_functions(m);
  add_i2c(m);
  add_editor_functions(m);
  // CHAR and GFX are plain integer constants of the module, 0 and 1.
  pykit::module_set(m, "CHAR", pykit::from_int(0));
  pykit::module_set(m, "GFX", pykit::from_int(1));
}

}  // namespace

}  // namespace velka

// The network part is set up before the editor core, at each interpreter start.
void python_parts_init() {
  python_network_init();
  velka_editor_init();
}

// The kit is given the module's name and its init function, which fills the module with the table
// and the area functions. The network module is installed after it.
void install_velka_module() {
  pykit::register_module("velka", velka::module_init_velka);
  install_python_network();
}
