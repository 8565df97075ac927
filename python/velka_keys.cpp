// The velka module's keys and joystick.
#include "emulator/board_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_shadow.h"
#include "python/port.h"
#include "python/velka_internal.h"

namespace velka {

Value f_click(int, Value* argv, Value) {
  set_key_click(pykit::truthy(argv[0]) ? 1 : 0);
  return pykit::none();
}

Value f_get(int, Value*, Value) {
  // Returns at once: get_key gives 0 when no key is waiting, as f_getkey's loop shows, and the
  // break key raises KeyboardInterrupt.
  uint8_t k = get_key();
  if (k == KEY_BREAK) pykit::raise_keyboard_interrupt();
  return pykit::from_int(k);
}

Value f_getkey(int, Value*, Value) {
  uint8_t k = 0;
  // Shows the cursor for the current width; only the 40-column cursor is hidden again, on both the
  // normal path and the exception path.
  if (wide()) {
    show_cursor_80();
  } else {
    show_cursor_40();
  }
  try {
    for (;;) {
      k = get_key();
      if (k) break;
      // While waiting, the poll hook and pending interpreter work run and the emulator backs off;
      // an exception they raise ends the wait and is passed on after the cursor is hidden.
      python_poll_hook();
      pykit::handle_pending();
      EmuKeyPollBackoff();
    }
  } catch (...) {
    if (!wide()) hide_cursor();
    throw;
  }
  if (!wide()) hide_cursor();
  if (k == KEY_BREAK) pykit::raise_keyboard_interrupt();
  return pykit::from_int(k);
}

Value f_keydown(int, Value* argv, Value) {
  int32_t code = arg_to_int32(argv[0]);
  // Codes outside 1 to 255 read as not down rather than being cut to a byte.
  return pykit::from_bool(code >= 1 && code <= 255 && key_is_down(static_cast<uint8_t>(code)));
}

Value f_pressed(int, Value* argv, Value) {
  int32_t row = arg_to_int32(argv[0]), col = arg_to_int32(argv[1]);
  // Positions outside the key matrix read as not pressed.
  if (row < 0 || row >= KEY_ROWS || col < 0 || col >= KEY_COLUMNS) return pykit::from_bool(false);
  return pykit::from_bool(key_matrix_state(static_cast<uint8_t>(row), static_cast<uint8_t>(col)) != 0);
}

Value f_key(int, Value* argv, Value) {
  int32_t n = arg_to_int32(argv[0]);
  size_t len = 0;
  const char* text = text_arg(argv[1], &len);
  if (n < 1 || n > 8 || len > 16) value_error("key 1 to 8, text 16 at most");
  set_function_key(n, reinterpret_cast<const uint8_t*>(text), len);
  return pykit::none();
}

// The firmware numbers the buttons as Python does: 0 all of them as bits (1 up,
// 2 down, 4 left, 8 right, 16 fire), 1 to 5 one of them as 0 or 1.
static Value joystick(int argc, Value* argv, uint8_t (*read)(uint8_t)) {
  // The button number defaults to 0, meaning all buttons as bits; f_joy reads the current state
  // and f_joyhit the hit state, both through this range check.
  int32_t n = opt(argc, argv, 0, 0);
  if (n < 0 || n > 5) value_error("buttons are 0 to 5");
  return pykit::from_int(read(static_cast<uint8_t>(n)));
}
Value f_joy(int argc, Value* argv, Value) { return joystick(argc, argv, buttons_state); }
Value f_joyhit(int argc, Value* argv, Value) { return joystick(argc, argv, buttons_hit); }

}  // namespace velka
