// The Python dialog kit behind velka._input, velka._menu and velka._pick_file:
// the UI kit's dialogs with keys from Python (a key hook, or the keyboard with
// the poll hook running), the covered area kept and put back on every exit,
// and folder listings through os.ilistdir.
#include <cstdlib>
#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/ui/ui_kit.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_ops.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/text_screen.h"
#include "python/port.h"
#include "python/velka_module.h"

namespace velka {
namespace {

// Each dialog has its own state, passed as the user pointer to every UiKit callback; it lives on
// with_dialog's stack.
struct DialogState {
  Value key_hook = 0;  // None or 0: the keyboard
  // This is set once the first area is saved; finish restores the screen only when it is set.
  bool saved = false;
  bool on_board = false;  // 80 columns: the board keeps the area
  uint8_t x = 0, y = 0, w = 0, h = 0;
  Value copy = 0;  // 40 columns: a bytearray of w x h x 3
  uint8_t cursor_x = 0, cursor_y = 0, pen = 0;
  const TextScreen* screen = &screen_40;  // the screen the dialog opened on
  // The folder listing: names buffer and offsets, grown as needed.
  char* names = nullptr;
  size_t names_size = 0;
  uint16_t* offsets = nullptr;
  size_t offsets_size = 0;
};

int read_key(void* user) {
  DialogState* d = static_cast<DialogState*>(user);
  if (d->key_hook && d->key_hook != pykit::none()) {
    // With a hook, every key is whatever the hook returns, converted to an int.
    return static_cast<int>(arg_to_int32(pykit::call(d->key_hook, 0, nullptr)));
  }
  screen_show_cursor(*d->screen);
  for (;;) {
    uint8_t k = get_key();
    // Break maps to -1, the same value as a KeyboardInterrupt below. A zero key means none is
    // waiting yet, so the poll hook and pending Python work run before the next poll.
    if (k == KEY_BREAK) return -1;
    if (k) return k;
    try {
      python_poll_hook();
      pykit::handle_pending();
    } catch (pykit::PyError& e) {
      // A KeyboardInterrupt raised while polling is reported as -1 rather than passed on; any
      // other Python exception is passed on.
      if (pykit::is_instance(e.exc, pykit::builtin_exception("KeyboardInterrupt"))) return -1;
      throw;
    }
    EmuKeyPollBackoff();
  }
}

void save_area(uint8_t x, uint8_t y, uint8_t w, uint8_t h, void* user) {
  DialogState* d = static_cast<DialogState*>(user);
  if (d->saved) return;  // the first (outermost) area is the one put back
  // The cursor and pen are kept so that finish can put them back as they were.
  d->cursor_x = *d->screen->cursor_x;
  d->cursor_y = *d->screen->cursor_y;
  d->pen = *d->screen->pen;
  // An 80-column screen has no chars array, so the board stores the block and finish restores it
  // from there.
  if (!d->screen->chars) {  // the board keeps the 80-column cells, and a block of them
    if (!vid_save_block(x, y, w, h)) memory_error("off the screen, or no room on the board");
    d->on_board = true;
  } else {
    // Three bytes are kept per cell, so a 10 by 4 box needs 120 bytes, held in a Python bytearray.
    Value size = pykit::from_int(static_cast<int64_t>(w) * h * 3);
    d->copy = pykit::call(pykit::get_attr(pykit::import("builtins"), "bytearray"), 1, &size);
    void* p = nullptr;
    size_t n = 0;
    pykit::get_buffer(d->copy, &p, &n, true);
    save_rect(x, y, w, h, static_cast<uint8_t*>(p));
  }
  d->saved = true;
  d->x = x;
  d->y = y;
  d->w = w;
  d->h = h;
}

void place_cursor(uint8_t x, uint8_t y, void* user) {
  DialogState* d = static_cast<DialogState*>(user);
  screen_set_cursor(*d->screen, x, y);
}

bool grow(void** p, size_t* size, size_t need, size_t unit) {
  if (need <= *size) return true;
  // Capacity is counted in units and doubles, starting from 64: with size 0 and need 150 it goes
  // 64, 128, 256. If realloc fails, *p and *size are left as they were, so the old buffer can
  // still be freed.
  size_t n = *size ? *size * 2 : 64;
  while (n < need) n *= 2;
  void* q = realloc(*p, n * unit);
  if (!q) return false;
  *p = q;
  *size = n;
  return true;
}

// os.ilistdir of the folder into the listing. An error is not an empty
// folder: it passes on and closes the dialog.
bool list_folder(const char* folder, FolderListing* listing, void* user) {
  DialogState* d = static_cast<DialogState*>(user);
  // The count is cleared first so that a raise part-way through leaves an empty listing.
  listing->count = 0;
  Value os = pykit::import("os");
  Value name = pykit::from_str(folder);
  Value it = pykit::call_method(os, "ilistdir", 1, &name);
  // list() drains the iterator so that the entries can be measured and indexed.
  Value entries = pykit::call(pykit::get_attr(pykit::import("builtins"), "list"), 1, &it);
  int64_t n = pykit::to_int(pykit::call_method(entries, "__len__", 0, nullptr));
  size_t used = 0;
  uint16_t count = 0;
  for (int64_t i = 0; i < n && count < 0xFFFF; i++) {
    Value idx = pykit::from_int(i);
    Value fields[2];
    // Each entry must have at least a name and a type.
    if (sequence_items(pykit::call_method(entries, "__getitem__", 1, &idx), fields, 2) < 2)
      pykit::raise_type_error("a folder entry is (name, type, ...)");
    size_t len = 0;
    const char* text = pykit::str_data(fields[0], &len);
    int64_t type = pykit::to_int(fields[1]);
    // The 2 covers the marker and the NUL: with 65530 bytes used and a 4-byte name, 65536 would
    // pass 0xFFFF, so the listing stops there.
    if (used + len + 2 > 0xFFFF) break;  // offsets are 16 bits
    if (!grow(reinterpret_cast<void**>(&d->names), &d->names_size, used + len + 2, 1) ||
        !grow(reinterpret_cast<void**>(&d->offsets), &d->offsets_size, count + 1u, sizeof(uint16_t)))
      pykit::raise_memory_error();
    d->offsets[count++] = static_cast<uint16_t>(used);
    // Type 0x4000 marks a folder, which gets a '/' marker; everything else gets a space.
    d->names[used++] = type == 0x4000 ? '/' : ' ';
    memcpy(d->names + used, text, len);
    used += len;
    d->names[used++] = 0;
  }
  // The listing points into d's buffers, which stay in place until finish frees them.
  listing->names = d->names;
  listing->offsets = d->offsets;
  listing->count = count;
  return true;
}

// Runs a dialog on the kit and always puts back what it covered.
template <typename Body>
Value with_dialog(Value key_hook, Body body) {
  DialogState d;
  d.key_hook = key_hook;
  // The screen is chosen when the dialog opens, so the area is put back on that same screen.
  d.screen = &text_screen();
  UiKit kit{standard_style, read_key, list_folder, save_area, place_cursor, &d};
  auto finish = [&d]() {
    if (d.saved) {
      if (d.on_board) {
        // Only the size is passed here; the board keeps the block's position from
        // vid_restore_block's save.
        vid_restore_block(d.w, d.h);
      } else {
        void* p = nullptr;
        size_t n = 0;
        // If the buffer cannot be read, the area is left as it is.
        if (pykit::get_buffer(d.copy, &p, &n, false)) restore_rect(d.x, d.y, d.w, d.h, static_cast<uint8_t*>(p));
      }
      hide_cursor();
      screen_set_pen(*d.screen, d.pen);
      screen_set_cursor(*d.screen, d.cursor_x, d.cursor_y);
    }
    // These buffers are nullptr if no folder was ever listed.
    free(d.names);
    free(d.offsets);
  };
  Value result = 0;
  try {
    result = body(&kit);
  } catch (...) {
    finish();
    throw;
  }
  // finish runs once on the normal path and once on the exception path, never both.
  finish();
  return result;
}

const char* optional_text(Value v) {
  // None gives nullptr, which the callers turn into "" or pass on as is.
  if (v == pykit::none()) return nullptr;
  if (!pykit::is_str(v)) v = pykit::str(v);
  return pykit::str_data(v, nullptr);
}

Value f_input(int, Value* argv, Value) {
  const char* title = optional_text(argv[0]);
  const char* prompt = optional_text(argv[1]);
  const char* text = optional_text(argv[2]);
  const char* footer = optional_text(argv[3]);
  return with_dialog(argv[4], [&](UiKit* kit) {
    char buffer[128];
    // The starting text is copied into the 128-byte edit buffer and cut to 127 characters if it is
    // longer.
    snprintf(buffer, sizeof buffer, "%s", text ? text : "");
    // A false result from input_box returns None, as a cancelled entry.
    if (!input_box(kit, title ? title : "", prompt ? prompt : "", buffer, sizeof buffer, footer)) return pykit::none();
    return pykit::from_str(buffer);
  });
}

Value f_menu(int, Value* argv, Value) {
  const char* title = optional_text(argv[0]);
  // There are 256 slots so that a 256th item can be seen and refused.
  Value items[256];
  int n = sequence_items(argv[1], items, 256);
  if (n < 1 || n > 255) value_error("1 to 255 items");
  const char* texts[255];
  for (int i = 0; i < n; i++) {
    // Items that are not str are replaced in items, so each texts pointer refers to a string that
    // items keeps.
    if (!pykit::is_str(items[i])) items[i] = pykit::str(items[i]);
    texts[i] = pykit::str_data(items[i], nullptr);
  }
  const char* footer = optional_text(argv[2]);
  return with_dialog(argv[3], [&](UiKit* kit) {
    int chosen = choose_from_list(kit, title ? title : "", texts, n, footer);
    // A negative choice returns None; otherwise the chosen item's index is returned.
    return chosen < 0 ? pykit::none() : pykit::from_int(chosen);
  });
}

Value f_pick_file(int, Value* argv, Value) {
  const char* title = optional_text(argv[0]);
  bool save = pykit::truthy(argv[1]);
  const char* name = optional_text(argv[2]);
  Value folder_value = argv[3];
  // A folder of None means the current working folder from os.getcwd().
  if (folder_value == pykit::none()) folder_value = pykit::call_method(pykit::import("os"), "getcwd", 0, nullptr);
  const char* folder = optional_text(folder_value);
  return with_dialog(argv[4], [&](UiKit* kit) {
    char result[192];
    if (!pick_file(kit, title ? title : "", save ? PICK_SAVE : PICK_OPEN, name ? name : "", folder, result,
                   sizeof result))
      return pykit::none();
    return pykit::from_str(result);
  });
}

}  // namespace

void add_dialog_functions(Value m) {
  // Each function is registered with the same minimum and maximum argument count, so every
  // argument must be given.
  pykit::module_add_function(m, "_input", f_input, 5, 5);
  pykit::module_add_function(m, "_menu", f_menu, 4, 4);
  pykit::module_add_function(m, "_pick_file", f_pick_file, 5, 5);
}

}  // namespace velka
