// The text editor that Files starts: load, the editing loop with the owner's
// keys and menu, find, go to a line, save and leave.
#include "firmware/apps/editor/text_editor.h"

#include <cstdio>
#include <cstring>

#include "firmware/apps/editor/editor_core.h"
#include "firmware/apps/hexedit/hex_editor.h"
#include "firmware/files/file_layer.h"
#include "firmware/system/memory.h"
#include "firmware/ui/ui_base.h"
#include "firmware/ui/ui_kit.h"


namespace {

// Per-session state in one ram_alloc block, freed by end_editor. It holds the path (empty for new
// text), the shown name, and the find text, which is kept between searches.
struct TextEditorRecord {
  char path[160];
  char display_name[160];
  char find_text[40];
};
static_assert(sizeof(TextEditorRecord) == 360, "the record is one 360-byte block");

TextEditorRecord* record = nullptr;
// Shown on the status row at the next pass of the editing loop, then cleared.
const char* pending_message = nullptr;

constexpr int KEY_CTRL_G = 135;
constexpr int KEY_CTRL_L = 140;
constexpr int KEY_CTRL_O = 143;
constexpr int KEY_CTRL_R = 146;
constexpr int KEY_CTRL_W = 151;
// File reads and writes take counts of at most 255, so text moves in pieces of this size.
constexpr uint8_t PIECE = 255;

constexpr const char* TITLE = "VelkaMax Editor";
constexpr const char* NOT_ENOUGH_MEMORY = "not enough memory";
constexpr const char* NOT_READ = "it could not be read";

// Per-slot values for the core's five slots, read back by files_block_hook_size and zeroed by
// files_block_hook_clear.
uint32_t hook_sizes[5];

// ---- Load filter ------------------------------------------------------------------
uint8_t load_buffer[1024];
uint32_t load_fill = 0;

// Hands the held bytes to the core and returns its result: 0, 1 for no memory or 2 for a line too
// long.
uint8_t flush_load() {
  if (load_fill == 0) return 0;
  uint8_t result = editor_append_text(load_buffer, load_fill);
  load_fill = 0;
  return result;
}

bool ends_with_py(const char* name) {
  size_t n = strlen(name);
  return n >= 3 && strcmp(name + n - 3, ".py") == 0;
}

void open_failed(const char* why) {
  char text[64];
  snprintf(text, sizeof text, "Not opened: %s.", why);
  message_box("Edit", text);
}

// 0 loaded, 1 no memory, 2 line too long, 3 control byte, 4 could not be read.
uint8_t load_from_file(const char* path) {
  if (file_open(HANDLE_GENERAL, path, FILE_MODE_READ) != FILE_OK) return 4;
  uint32_t available = 0;
  // When the file's size is known it is reserved up front; when it cannot be read, loading goes on
  // without a reservation.
  if (file_available(HANDLE_GENERAL, &available) == FILE_OK && !editor_reserve(available)) {
    file_close(HANDLE_GENERAL);
    return 1;
  }
  uint8_t piece[PIECE];
  uint8_t result = 0;
  for (;;) {
    uint8_t got = 0;
    FileResult read = file_read(HANDLE_GENERAL, piece, PIECE, &got);
    if (read == FILE_END || (read == FILE_OK && got == 0)) break;
    // A failed read is not the end of the file: opening a cut-short text would
    // let a save write it over the whole file.
    if (read != FILE_OK) {
      result = 4;
      break;
    }
    result = editor_load_chunk(piece, got);
    if (result != 0) break;
  }
  file_close(HANDLE_GENERAL);
  return result;
}

uint8_t load_from_memory(const uint8_t* data, uint32_t length) {
  if (!editor_reserve(length)) return 1;
  for (uint32_t at = 0; at < length; at += PIECE) {
    uint32_t n = length - at < PIECE ? length - at : PIECE;
    uint8_t result = editor_load_chunk(data + at, n);
    if (result != 0) return result;
  }
  return 0;
}

// The title and colouring are reset so that the core's next owner starts plain.
void end_editor() {
  release_cursor();
  editor_free();
  editor_set_title(nullptr);
  editor_set_colouring(false);
  ram_free(record);
  record = nullptr;
}

const char* tail_name(const char* display_name) {
  const char* slash = strrchr(display_name, '/');
  return slash ? slash + 1 : display_name;
}

// Stops at the first failing write and returns its result. The final LF is added because the text
// keeps none after its last line.
FileResult write_text_to(uint8_t handle, void*) {
  uint32_t length = 0;
  const uint8_t* text = editor_text(&length);
  FileResult r = FILE_OK;
  for (uint32_t at = 0; r == FILE_OK && at < length; at += PIECE) {
    uint32_t n = length - at < PIECE ? length - at : PIECE;
    r = file_write(handle, text + at, static_cast<uint8_t>(n));
  }
  const uint8_t lf = '\n';
  return r == FILE_OK ? file_write(handle, &lf, 1) : r;
}

// Writes the text and one LF to `target`; false when anything failed. The text
// goes to a scratch file beside the target first and replaces the target only
// once it is whole, so neither a failing write nor the machine stopping at any
// moment leaves the old file cut short or gone.
bool write_text(const char* target) {
  return file_save_whole(target, "edsave.tmp", HANDLE_GENERAL, write_text_to, nullptr) == FILE_OK;
}

void keys_help() {
  static const char* const rows[8] = {
      "CTRL+O  save          CTRL+W  find",     "CTRL+L  go to a line  CTRL+K  cut a line",
      "CTRL+U  put it back   CTRL+Y/N  a page", "CTRL+A/E  line start, end   AC+R  untab",
      "CTRL+B  mark a block (CTRL+K cuts it)",  "CTRL+H  highlighting on and off",
      "CTRL+Z  undo, twice  ESC  insert/over",  "AC+M  the menu   AC+Z  back to Files"};
  choose_from_list(&standard_kit, "Keys", rows, 8, "RETURN or AC+M closes");
  release_cursor();
}

// Leaves the editor after "Run in Zorbel" when the text is saved.
bool run_in_zorbel() {
  // editor_exit may save, or may leave without saving. The file runs only when the saved text
  // matches, so leaving unsaved keeps the editor open.
  if (!editor_exit() || editor_is_modified()) return false;
  return true;
}

// The menu; 0 stay, 1 leave, 2 leave and run.
int editor_menu() {
  const char* items[7] = {"Save        CTRL+O", "Save as", "Find        CTRL+W", "Go to line  CTRL+L",
                          "Keys        CTRL+G", "Exit to Files", "Run in Zorbel"};
  // "Run in Zorbel" is offered only for names ending in ".py".
  int count = ends_with_py(record->display_name) ? 7 : 6;
  int chosen = choose_from_list(&standard_kit, "MENU", items, count, "AC+M closes");
  release_cursor();
  // The text alone again, so that the chosen item's box opens in place of the
  // menu, not over what is left of it.
  if (chosen >= 0) editor_redraw();
  // Item 1 always asks for a name, item 5 leaves after the unsaved-text check, and item 6 leaves
  // to run.
  switch (chosen) {
    case 0: editor_save_as(false); break;
    case 1: editor_save_as(true); break;
    case 2: editor_find_dialog(); break;
    case 3: editor_goto_line(); break;
    case 4: keys_help(); break;
    case 5: return editor_exit() ? 1 : 0;
    case 6: return run_in_zorbel() ? 2 : 0;
    default: break;
  }
  return 0;
}

// 0 when the user leaves, 1 to run the file.
uint8_t editing_loop() {
  editor_redraw();
  for (;;) {
    editor_status_line(pending_message);
    pending_message = nullptr;
    editor_place_cursor();
    hold_cursor();
    // The editor's own keys are handled before the core sees a key. A negative key opens the menu,
    // the same as AC+M.
    int key = wait_key();
    if (key == KEY_AC_Z) {
      if (editor_exit()) return 0;
      editor_redraw();
    } else if (key == KEY_MENU || key < 0) {
      int leave = editor_menu();
      if (leave == 1) return 0;
      if (leave == 2) return 1;
      editor_redraw();
    } else if (key == KEY_CTRL_G) {
      keys_help();
      editor_redraw();
    } else if (key == KEY_CTRL_L) {
      editor_goto_line();
      editor_redraw();
    } else if (key == KEY_CTRL_O) {
      editor_save_as(false);
      editor_redraw();
    } else if (key == KEY_CTRL_R) {
      pending_message = " Load another file from Files (E)";
    } else if (key == KEY_CTRL_W) {
      editor_find_dialog();
      editor_redraw();
    } else if (editor_key(key) < 0) {
      pending_message = " Not enough memory for that";
    }
  }
}

}  // namespace

// ---- Files hook ---------------------------------------------------------------------

void* files_block_hook(uint8_t slot, void* old_block, uint32_t size) {
  return counted_block(hook_sizes, slot, old_block, size);
}

void files_block_hook_clear() { memset(hook_sizes, 0, sizeof hook_sizes); }
uint32_t files_block_hook_size(uint8_t slot) { return slot < 5 ? hook_sizes[slot] : 0; }

// ---- Load filter --------------------------------------------------------------------

void editor_load_begin() { load_fill = 0; }

// Filters loaded bytes into the core. CR is dropped, each tab becomes 4 spaces and LF is kept. Any
// other byte below 0x20 returns 3 and discards the held bytes. "a\tb\r\n" reaches the core as "a
// b\n".
uint8_t editor_load_chunk(const uint8_t* bytes, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    uint8_t b = bytes[i];
    if (b == '\r') continue;
    if (b == '\t') {
      memset(load_buffer + load_fill, ' ', 4);
      load_fill += 4;
    } else if (b < 0x20 && b != '\n') {
      load_fill = 0;
      return 3;
    } else {
      load_buffer[load_fill++] = b;
    }
    // Flushing at 1021 leaves room for a tab: at most 1020 + 4 = 1024 bytes are held, the buffer's
    // size.
    if (load_fill >= 1021) {
      uint8_t result = flush_load();
      if (result != 0) return result;
    }
  }
  // Each chunk ends flushed, so nothing is held between calls.
  return flush_load();
}

// ---- Dialogs -----------------------------------------------------------------------

uint32_t editor_line_number(const char* answer) {
  // Reads the leading digits and stops at any other character. The cap stops growth at 99999999 at
  // most, so "12x" gives 12 and "" gives 0.
  uint32_t value = 0;
  for (const char* p = answer; *p >= '0' && *p <= '9' && value <= 9999999u; p++) value = value * 10 + (*p - '0');
  return value;
}

void editor_goto_line() {
  char answer[12] = "";
  if (!input_box(&standard_kit, "Go to line", "Go to line:", answer, sizeof answer, "RETURN goes  AC+Z cancels") ||
      answer[0] == 0) {
    release_cursor();
    return;
  }
  release_cursor();
  uint32_t number = editor_line_number(answer);
  // Line numbers count from 1; both 0 and 1 go to the first line.
  editor_goto(number > 0 ? number - 1 : 0, 0, 11);
}

void editor_find_dialog() {
  if (!record) return;
  bool asked = input_box(&standard_kit, "Find", "Find what:", record->find_text, sizeof record->find_text,
                         "RETURN finds  AC+Z cancels");
  release_cursor();
  if (!asked || record->find_text[0] == 0) return;
  const char* text = record->find_text;
  uint32_t n = static_cast<uint32_t>(strlen(text));
  uint32_t line, top;
  uint16_t column16;
  editor_get_cursor(&line, &column16, &top);
  uint32_t column = column16;
  // Searches forward from the cursor, then once more from the start of the text.
  if (!editor_find(text, &line, &column, 1)) {
    line = 0;
    column = 0;
    if (!editor_find(text, &line, &column, 1)) {
      pending_message = " Not found";
      return;
    }
  }
  // Highlights n bytes at the match. Right or down searches forward from one past it. Left or up
  // searches backward from one before it, or from the end of the previous line when at column 0.
  // With no further match the current one stays, and any other key ends the search.
  for (;;) {
    editor_goto(line, column, -1);
    editor_redraw();
    editor_show_found(n, true);
    editor_status_line(" Found  cursor keys: on  RETURN: done");
    editor_place_cursor();
    hold_cursor();
    int key = wait_key();
    editor_show_found(n, false);
    uint32_t next_line = line;
    uint32_t next_column;
    if (key == KEY_RIGHT || key == KEY_DOWN) {
      next_column = column + 1;
      if (editor_find(text, &next_line, &next_column, 1)) {
        line = next_line;
        column = next_column;
      }
    } else if (key == KEY_LEFT || key == KEY_UP) {
      bool search = true;
      if (column > 0) {
        next_column = column - 1;
      } else if (line > 0) {
        next_line = line - 1;
        uint32_t length;
        editor_line_text(next_line, &length);
        next_column = length;
      } else {
        search = false;
        next_column = 0;
      }
      if (search && editor_find(text, &next_line, &next_column, -1)) {
        line = next_line;
        column = next_column;
      }
    } else {
      release_cursor();
      return;
    }
  }
}

bool editor_save_as(bool ask) {
  if (!record) return false;
  char target[160];
  snprintf(target, sizeof target, "%s", record->path);
  // A text without a path is offered "SD:/" plus the last part of its shown name when that name
  // has a slash, and "new.py" otherwise. "%.155s" keeps 4 + 155 bytes plus the NUL within target.
  if (ask || record->path[0] == 0) {
    if (record->path[0] == 0) {
      const char* name = strchr(record->display_name, '/') ? tail_name(record->display_name) : "new.py";
      snprintf(target, sizeof target, "SD:/%.155s", name);
    }
    bool answered = input_box(&standard_kit, "Save", "Save as:", target, sizeof target, "RETURN saves  AC+Z cancels");
    release_cursor();
    if (!answered || target[0] == 0) return false;
    editor_redraw();
  }
  if (!write_text(target)) {
    message_box("Not saved", "It could not be written there.");
    editor_redraw();
    return false;
  }
  // Only a name that was written becomes the record's path and the title's file name, and only
  // then is the modified flag cleared.
  snprintf(record->path, sizeof record->path, "%s", target);
  editor_set_file_name(target);
  editor_set_modified(false);
  pending_message = " Saved";
  return true;
}

// True when the editor may be left: unmodified, saved successfully, or left without saving. Keep
// editing or a cancel gives false.
bool editor_exit() {
  if (!editor_is_modified()) return true;
  const char* items[3] = {"Save, then leave", "Leave without saving", "Keep editing"};
  int chosen = choose_from_list(&standard_kit, "Not saved", items, 3, "AC+Z keeps it");
  release_cursor();
  if (chosen == 0) {
    editor_redraw();
    return editor_save_as(false);
  }
  return chosen == 1;
}

// ---- The editor ---------------------------------------------------------------------

uint8_t text_editor(const char* path, const char* display_name, const uint8_t* data, uint32_t length) {
  record = static_cast<TextEditorRecord*>(ram_alloc(sizeof(TextEditorRecord)));
  if (!record) {
    message_box("Edit", "Not opened: not enough memory.");
    return 0;
  }
  memset(record, 0, sizeof *record);
  snprintf(record->path, sizeof record->path, "%s", path ? path : "");
  snprintf(record->display_name, sizeof record->display_name, "%s", display_name ? display_name : "");
  pending_message = nullptr;

  // The previous owner's core state and the slot values are cleared before this editor's hook
  // becomes the allocator.
  editor_forget();
  files_block_hook_clear();
  editor_set_allocator(files_block_hook);
  editor_set_title(TITLE);
  editor_set_colouring(ends_with_py(record->display_name));

  if (!editor_new(record->path[0] ? record->path : record->display_name)) {
    end_editor();
    open_failed(NOT_ENOUGH_MEMORY);
    return 0;
  }
  editor_load_begin();
  uint8_t result = data ? load_from_memory(data, length) : load_from_file(record->path);
  editor_finish_load();
  // No memory or a failed read aborts. Codes 2 and 3, and text that is not UTF-8, go to the hex
  // editor.
  if (result == 1 || result == 4) {
    end_editor();
    open_failed(result == 1 ? NOT_ENOUGH_MEMORY : NOT_READ);
    return 0;
  }
  if (result != 0 || !editor_text_is_utf8()) {
    // Not text, or a line longer than the screen shows: the hex editor takes it.
    editor_free();
    files_block_hook_clear();
    char hex_path[160];
    char hex_name[160];
    // The path and name are copied out because end_editor frees the record that holds them.
    memcpy(hex_path, record->path, sizeof hex_path);
    memcpy(hex_name, record->display_name, sizeof hex_name);
    end_editor();
    hex_editor("VelkaMax Hex Editor", "Exit to Files", hex_path[0] ? hex_path : nullptr, hex_name, data, length,
               files_block_hook);
    return 0;
  }

  uint8_t run = editing_loop();
  char queued[160];
  // The name to run is copied before the record is freed. It is queued only when a queue_program
  // link is set, but 1 is returned either way.
  memcpy(queued, record->display_name, sizeof queued);
  end_editor();
  if (run == 1) {
    if (python_links.queue_program) python_links.queue_program(queued);
    return 1;
  }
  return 0;
}
