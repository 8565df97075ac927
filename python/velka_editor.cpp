// The velka module's bridges to the editor core (velka._pane), the hex editor
// (velka._hexedit), the file viewer (velka._view) and the text pager
// (velka._more). The editors' blocks live in the Python heap: each slot holds
// a bytearray the collector sees through a registered root.
#include <cstring>

#include "firmware/apps/editor/editor_core.h"
#include "firmware/apps/files/viewer.h"
#include "firmware/apps/hexedit/hex_editor.h"
#include "firmware/files/rom_image.h"
#include "firmware/input/keyboard.h"
#include "python/port.h"
#include "python/py_errno.h"
#include "python/velka_module.h"

namespace {

using pykit::Value;

// Each allocator, editor and hex, has this many block slots; heap_realloc returns nullptr for any
// slot number from 5 up.
constexpr int SLOTS = 5;

// One allocator's slots: the bytearray holding each block (0: none).
struct HeapSlots {
  Value blocks[SLOTS];
};
// The editor core's slots. velka_editor_init registers each entry as a collector root, so a
// bytearray stored here stays alive until the slot is set back to 0.
HeapSlots editor_slots;
// The hex editor's slots, emptied by f_hexedit once hex_editor_for_python has returned.
HeapSlots hex_slots;

// Resizes a slot's block by making a new zero-filled bytearray of size bytes, copying the first
// min(old, size) bytes from the bytearray the slot held, and storing the new one in the slot. For
// example, 100 old bytes resized to 40 keep the first 40, and resized to 200 they keep all 100
// followed by 100 zeros. The copy reads the slot's bytearray; old_block only decides whether there
// is anything to keep.
void* heap_realloc(HeapSlots* s, uint8_t slot, void* old_block, uint32_t size) {
  if (slot >= SLOTS) return nullptr;
  Value old = s->blocks[slot];
  // Size 0 frees: dropping the slot's reference leaves the old bytearray to the collector, and
  // nullptr tells the caller there is no block.
  if (size == 0) {
    s->blocks[slot] = 0;
    return nullptr;
  }
  try {
    Value n = pykit::from_int(size);
    Value block = pykit::call(pykit::get_attr(pykit::import("builtins"), "bytearray"), 1, &n);
    void* p = nullptr;
    size_t got = 0;
    pykit::get_buffer(block, &p, &got, true);
    void* q = nullptr;
    size_t had = 0;
    if (old && old_block && pykit::get_buffer(old, &q, &had, false)) memcpy(p, q, had < size ? had : size);
    s->blocks[slot] = block;
    return p;
  } catch (pykit::PyError&) {
    return nullptr;  // refused: the old block stays as it was
  }
}

// Binds heap_realloc to one slot table, giving the plain function pointer that
// editor_set_allocator and hex_editor_for_python take.
void* editor_alloc(uint8_t slot, void* old_block, uint32_t size) {
  return heap_realloc(&editor_slots, slot, old_block, size);
}
void* hex_alloc(uint8_t slot, void* old_block, uint32_t size) { return heap_realloc(&hex_slots, slot, old_block, size); }

// ---- _pane ------------------------------------------------------------------------------
int64_t int_arg(int argc, Value* argv, int i) {
  // Argument i is passed through Python's int(), so 3.9 gives 3 and "12" gives 12; a missing
  // argument raises TypeError instead of reading past argv.
  if (i >= argc) pykit::raise_type_error("too few arguments");
  return pykit::to_int(pykit::call(pykit::get_attr(pykit::import("builtins"), "int"), 1, &argv[i]));
}

const char* text_or_none(int argc, Value* argv, int i) {
  // A missing argument and None both give nullptr.
  if (i >= argc || argv[i] == pykit::none()) return nullptr;
  if (!pykit::is_str(argv[i])) pykit::raise_type_error("a name is text");
  return pykit::str_data(argv[i], nullptr);
}

// In _pane(op, ...), argv[0] picks the editor operation and the remaining arguments belong to that
// operation, with their count checked where they are read.
Value f_pane(int argc, Value* argv, Value) {
  int64_t op = pykit::to_int(argv[0]);
  // Installed on every call, before any operation runs, so anything the core allocates goes
  // through the editor slots.
  editor_set_allocator(editor_alloc);
  switch (op) {
    case 0:
      return pykit::from_bool(editor_new(text_or_none(argc, argv, 1)));
    case 1: {
      if (argc < 2) pykit::raise_type_error("too few arguments");
      void* p = nullptr;
      size_t n = 0;
      if (!pykit::get_buffer(argv[1], &p, &n, false)) pykit::raise_type_error("a bytes-like object");
      return pykit::from_int(editor_append_text(static_cast<const uint8_t*>(p), static_cast<uint32_t>(n)));
    }
    case 2:
      // Finishes the load and answers whether the editor's text is UTF-8.
      editor_finish_load();
      return pykit::from_bool(editor_text_is_utf8());
    case 3: {
      // A view of the text as it is now. The text's block moves and is freed
      // as the editor works, so the view holds a copy: a view kept across an
      // edit must not read a block the heap has given to something else.
      uint32_t n = 0;
      const uint8_t* t = editor_text(&n);
      // With no text the copy is empty, so the memoryview always has a bytes object to wrap.
      Value copy = pykit::from_bytes(t, t ? n : 0);
      return pykit::call(pykit::get_attr(pykit::import("builtins"), "memoryview"), 1, &copy);
    }
    case 4:
      return pykit::from_int(editor_line_count());
    case 5: {
      uint32_t n = 0;
      const uint8_t* t = editor_line_text(static_cast<uint32_t>(int_arg(argc, argv, 1)), &n);
      return pykit::from_bytes(t, t ? n : 0);
    }
    case 6: {
      uint32_t line = 0, top = 0;
      uint16_t column = 0;
      editor_get_cursor(&line, &column, &top);
      Value items[3] = {pykit::from_int(line), pykit::from_int(column), pykit::from_int(top)};
      return pykit::new_tuple(3, items);
    }
    case 7:
      if (argc < 4) pykit::raise_type_error("too few arguments");
      editor_goto(static_cast<uint32_t>(int_arg(argc, argv, 1)), static_cast<uint32_t>(int_arg(argc, argv, 2)),
                  static_cast<int>(int_arg(argc, argv, 3)));
      return pykit::none();
    case 8: {
      Value items[2] = {pykit::from_bool(editor_insert_mode()), pykit::from_bool(editor_is_modified())};
      return pykit::new_tuple(2, items);
    }
    case 9:
      if (argc < 3) pykit::raise_type_error("too few arguments");
      editor_set_insert_mode(pykit::truthy(argv[1]));
      editor_set_modified(pykit::truthy(argv[2]));
      return pykit::none();
    case 10:
      editor_set_file_name(text_or_none(argc, argv, 1));
      return pykit::none();
    case 11:
      editor_redraw();
      return pykit::none();
    case 12:
      editor_status_line(text_or_none(argc, argv, 1));
      return pykit::none();
    case 13:
      editor_place_cursor();
      return pykit::none();
    case 14: {
      int r = editor_key(static_cast<int>(int_arg(argc, argv, 1)));
      // For editor_key, a result below 0 is raised as MemoryError, 1 gives True and anything else
      // gives False.
      if (r < 0) pykit::raise_memory_error();
      return pykit::from_bool(r == 1);
    }
    case 15:
      if (argc < 3) pykit::raise_type_error("too few arguments");
      editor_show_found(static_cast<uint32_t>(int_arg(argc, argv, 1)), pykit::truthy(argv[2]));
      return pykit::none();
    case 16:
      editor_free();
      return pykit::none();
    case 17:
      return pykit::from_bool(editor_is_open());
    case 18:
      editor_draw_page();
      return pykit::none();
    case 19:
      return pykit::from_bool(editor_reserve(static_cast<uint32_t>(int_arg(argc, argv, 1))));
    case 20:
      editor_set_top_line(static_cast<uint32_t>(int_arg(argc, argv, 1)));
      return pykit::none();
    case 21: {
      if (argc < 5) pykit::raise_type_error("too few arguments");
      const char* text = text_or_none(argc, argv, 1);
      uint32_t line = static_cast<uint32_t>(int_arg(argc, argv, 2));
      uint32_t column = static_cast<uint32_t>(int_arg(argc, argv, 3));
      // Returns None both when no text was given and when the search finds nothing; otherwise the
      // line and column updated by editor_find form the answer.
      if (!text || !editor_find(text, &line, &column, static_cast<int>(int_arg(argc, argv, 4)))) return pykit::none();
      Value items[2] = {pykit::from_int(line), pykit::from_int(column)};
      return pykit::new_tuple(2, items);
    }
    case 22:
      // A missing flag counts as False, so _pane(22) alone deactivates; op 23 reads its flag the
      // same way.
      editor_set_active(argc > 1 && pykit::truthy(argv[1]));
      return pykit::none();
    case 23:
      editor_set_colouring(argc > 1 && pykit::truthy(argv[1]));
      return pykit::none();
    default:
      velka::value_error("no such op");
  }
}

// ---- Viewers ------------------------------------------------------------------------------
Value f_hexedit(int, Value* argv, Value) {
  // A /rom/ path opens data straight from the ROM image; every other path goes through
  // firmware_path.
  if (!pykit::is_str(argv[0])) velka::value_error("not a file on /sd, /net or /rom");
  const char* path = pykit::str_data(argv[0], nullptr);
  if (strncmp(path, "/rom/", 5) == 0) {
    uint32_t size = 0;
    const uint8_t* data = nullptr;
    // The lookup drops "/rom" but keeps its slash, so "/rom/a.bin" is looked up as "/a.bin"; a
    // missing entry raises OSError ENOENT.
    if (!romfs_find_path(path + 4, &data, &size)) pykit::raise_os_error(PY_ENOENT);
    // The ROM data goes in with its size and an empty firmware path; the other branch passes no
    // data and the mapped path.
    hex_editor_for_python("", path, data, size, hex_alloc);
  } else {
    char firmware[256];
    velka::firmware_path(argv[0], firmware, sizeof firmware, "not a file on /sd, /net or /rom");
    hex_editor_for_python(firmware, path, nullptr, 0, hex_alloc);
  }
  // After the editor returns, its blocks are no longer needed, so each slot is emptied and the
  // collector can reclaim them.
  for (Value& v : hex_slots.blocks) v = 0;
  return pykit::none();
}

Value f_view(int, Value* argv, Value) {
  void* p = nullptr;
  size_t n = 0;
  if (!pykit::get_buffer(argv[1], &p, &n, false)) pykit::raise_type_error("a bytes-like object");
  // A name or kind that is not a str becomes an empty string; the data must be bytes-like.
  const char* name = pykit::is_str(argv[0]) ? pykit::str_data(argv[0], nullptr) : "";
  const char* kind = pykit::is_str(argv[2]) ? pykit::str_data(argv[2], nullptr) : "";
  viewer_for_python(name, static_cast<const uint8_t*>(p), static_cast<uint32_t>(n), kind);
  return pykit::none();
}

Value f_more(int, Value* argv, Value) {
  velka::need_40();
  char firmware[256];
  velka::firmware_path(argv[0], firmware, sizeof firmware, "not a file on /sd or /net");
  FileResult error = FILE_OK;
  // A text_pager result of 1 raises the file error and 3 raises MemoryError; any other result
  // returns None. Error 10 also takes the pending KEY_BREAK before the error is raised.
  uint8_t r = text_pager(firmware, &error);
  if (r == 1) {
    if (error == 10) take_key(KEY_BREAK);
    file_error_raise(error);
  }
  if (r == 3) pykit::raise_memory_error();
  return pykit::none();
}

}  // namespace

void velka_editor_init() {
  // A fresh heap: the pane forgets blocks of the old one, the slots are
  // registered again as roots.
  editor_forget();
  for (HeapSlots* s : {&editor_slots, &hex_slots}) {
    for (Value& v : s->blocks) {
      v = 0;
      // Each slot is zeroed before it is registered, so the collector never follows a block from
      // the old heap.
      pykit::add_root(&v);
    }
  }
  // Reinstalled so the core allocates through the fresh slots even before the first _pane call.
  editor_set_allocator(editor_alloc);
}

namespace velka {
void add_editor_functions(Value m) {
  pykit::module_add_function(m, "_pane", f_pane, 1, -1);
  pykit::module_add_function(m, "_hexedit", f_hexedit, 1, 1);
  pykit::module_add_function(m, "_view", f_view, 3, 3);
  pykit::module_add_function(m, "_more", f_more, 1, 1);
}
}  // namespace velka
