// The "Files and Transfers" dialog over the capture buffer: its rows and keys,
// the full-screen viewer, the buffer editor on the editor core, and the
// terminal's file picker whose listing lives in the work block.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "emulator/board_layer.h"
#include "firmware/apps/editor/editor_core.h"
#include "firmware/apps/terminal/capture.h"
#include "firmware/apps/terminal/terminal.h"
#include "firmware/apps/terminal/transfer.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/ui/serial_console.h"
#include "firmware/ui/ui_base.h"
#include "firmware/ui/ui_kit.h"
#include "firmware/video/screen_shadow.h"

namespace {

constexpr uint8_t ROW_NORMAL = 0x1F;
constexpr uint8_t ROW_SELECTED = 0x0E;
constexpr uint8_t ROW_NOTE = 0xAF;

// An item's number is also its dialog row: frame_row adds it to dialog_area[1]. Row 8 is the text
// line that step_up and step_down skip.
constexpr uint8_t ITEM_CAPTURE = 1;
constexpr uint8_t ITEM_VIEW = 2;
constexpr uint8_t ITEM_EDIT = 3;
constexpr uint8_t ITEM_SAVE = 4;
constexpr uint8_t ITEM_LOAD = 5;
constexpr uint8_t ITEM_SEND = 6;
constexpr uint8_t ITEM_CLEAR = 7;
constexpr uint8_t ROW_INFO = 8;
constexpr uint8_t ITEM_PROTOCOL = 9;
constexpr uint8_t ITEM_DOWNLOAD = 10;
constexpr uint8_t ITEM_UPLOAD = 11;
constexpr uint8_t ITEM_BACK = 12;

// Display lines go in screen rows 1 to 24, under the header in row 0.
constexpr uint8_t PAGE_LINES = 24;

// The picker's listing in the work block: 96 offsets from the start of the
// line cache, the names right behind them (the line cache, the packet buffer
// and the block's last byte together).
constexpr uint16_t PICK_NAMES = 96;
// 96 offsets take 192 bytes. The names get PICK_POOL_BYTES, one byte less when the start is odd.
constexpr uint16_t PICK_OFFSET_BYTES = PICK_NAMES * 2;
constexpr uint16_t PICK_POOL_BYTES = 1378;

bool buffer_empty() { return !capture_data || capture_length == 0; }

void frame_row(uint8_t row, const char* text, uint8_t attribute) {
  draw_box_row(terminal_style, dialog_area[0], static_cast<uint8_t>(dialog_area[1] + row), 32, text,
               std::strlen(text), attribute);
}

// ---- The dialog's rows --------------------------------------------------------------------

void draw_item(uint8_t item, uint8_t selected) {
  // Indexed by item; the empty strings at 0 and ROW_INFO are never shown.
  static const char* const names[13] = {"",           "Capture",      "View Buffer", "Edit Buffer", "Save Buffer",
                                        "Load Buffer", "Send Buffer", "Clear Buffer", "",           "Protocol",
                                        "Download",   "Upload",       "Back"};
  char line[48];
  // The info row is centred with the note attribute and is never highlighted.
  if (item == ROW_INFO) {
    if (capture_data)
      std::snprintf(line, sizeof line, "Buffer %lu of %lu bytes", static_cast<unsigned long>(capture_length),
                    static_cast<unsigned long>(capture_capacity));
    else
      std::snprintf(line, sizeof line, "Buffer not in use");
    dialog_center_line(ROW_INFO, line, ROW_NOTE);
    return;
  }
  if (item == ITEM_CAPTURE) {
    // "Full" shows only while capture is off and the full mark is set.
    const char* state = term.term_capture_on ? "On" : (term.term_buffer_full ? "Full" : "Off");
    // The fixed columns keep the row well inside the 48 bytes: 2 + 14 + 10 + 4 = 30.
    std::snprintf(line, sizeof line, "  %-14s%-10s%-4s", names[item], state, "AC+C");
  } else if (item == ITEM_PROTOCOL) {
    std::snprintf(line, sizeof line, "  %-14s%-14s", names[item], transfer_protocol_name(transfer_protocol));
  } else {
    const char* hint = item == ITEM_DOWNLOAD ? "AC+D" : (item == ITEM_UPLOAD ? "AC+U" : "");
    std::snprintf(line, sizeof line, "  %-24s%-4s", names[item], hint);
  }
  frame_row(item, line, item == selected ? ROW_SELECTED : ROW_NORMAL);
}

void draw_buffer_menu(uint8_t selected) {
  dialog_frame("Files and Transfers", 16);
  // Redraws all twelve rows, the info row included.
  for (uint8_t item = 1; item <= ITEM_BACK; item++) draw_item(item, selected);
  dialog_hint_line(14, "BREAK goes back  AC+M closes");
}

// ---- Screen taken over by the viewer and the editor -----------------------------------------

// The whole screen goes back to what the menus opened over; the dialog that
// follows draws itself again.
void restore_whole_screen() {
  dialog_area_marked = 0;
  // Rows 0 to 24, across the whole terminal width, are put back.
  term_restore_rows(0, 0, term.term_columns, 25);
  term_status_forget();
  set_charset(0);
}

void put_row(uint8_t y, const char* text, uint8_t n, uint8_t attribute) {
  // 81 cells hold 80 columns plus the terminator. The text is padded with spaces to the terminal
  // width, so older text on the row is overwritten.
  char cells[81];
  uint8_t w = term.term_columns;
  std::memset(cells, ' ', w);
  std::memcpy(cells, text, n);
  cells[w] = 0;
  put_text(0, y, cells, attribute, w);
}

void view_buffer() {
  hide_cursor();
  uint32_t page = 0;
  bool more = buffer_view_page(page);
  for (;;) {
    int key = term_wait_key();
    if (key == 'Q' || key == 'q' || key == KEY_MENU || key == KEY_BREAK || key == KEY_ESC) break;
    if (key == ' ' || key == KEY_RETURN || key == KEY_DOWN) {
      // Forward stops on the last page and back stops on the first. Each page is rebuilt from the
      // buffer's start.
      if (!more) continue;
      more = buffer_view_page(++page);
    } else if (key == 'B' || key == 'b' || key == KEY_UP) {
      if (page == 0) continue;
      more = buffer_view_page(--page);
    }
  }
  restore_whole_screen();
}

// ---- Buffer editor ----------------------------------------------------------------------------

// 0 loaded, 1 no memory, 2 a line too long, 3 control codes.
uint8_t load_into_editor() {
  // Space is reserved first. CR is dropped, a tab becomes four spaces and LF is kept. Any other
  // control byte, ESC included, refuses the load with 3.
  if (!editor_reserve(capture_length)) return 1;
  uint8_t chunk[64];
  uint8_t fill = 0;
  for (uint32_t i = 0; i < capture_length; i++) {
    uint8_t b = capture_data[i];
    if (b == 13) continue;
    if (b == 9) {
      std::memset(chunk + fill, ' ', 4);
      fill = static_cast<uint8_t>(fill + 4);
    } else if (b < 32 && b != 10) {
      return 3;
    } else {
      chunk[fill++] = b;
    }
    // The chunk is flushed once past 60 bytes. Even a tab added at 60 reaches only 64, which still
    // fits. A non-zero answer of editor_append_text is passed on as the result.
    if (fill > 60) {
      uint8_t r = editor_append_text(chunk, fill);
      fill = 0;
      if (r != 0) return r;
    }
  }
  return fill ? editor_append_text(chunk, fill) : 0;
}

int editor_wait_key() {
  // While it waits, the serial console, the terminal's receiving and the editor clock keep
  // running. The cursor is shown only in 80 columns.
  editor_place_cursor();
  if (term.term_columns == 80) show_cursor_80();
  for (;;) {
    console_poll_keys();
    terminal_pump_receive();
    editor_clock_tick();
    uint8_t key = get_key();
    if (key != 0) return key;
  }
}

// The editor's text back into the buffer, one LF after it when it fits; false
// when the end had to be dropped.
bool refill_buffer() {
  uint32_t length = 0;
  const uint8_t* text = editor_text(&length);
  // The LF is added only when the text is shorter than the buffer. With capacity 2048, 2047 bytes
  // become 2047 + LF and count as whole. 2048 bytes fit with no LF and answer false.
  bool whole = length < capture_capacity;
  uint32_t n = length < capture_capacity ? length : capture_capacity;
  if (n) std::memcpy(capture_data, text, n);
  capture_length = n;
  if (whole) capture_data[capture_length++] = 10;
  // The buffer now differs from any file it came from: leaving asks first.
  capture_unsaved_flag = 1;
  // The full mark stays set when the text filled the buffer exactly.
  if (capture_length < capture_capacity) term.term_buffer_full = 0;
  return whole;
}

void edit_buffer() {
  if (term.term_flags & TF_PETSCII_ACTIVE) {
    show_message_wait_key("Edit Buffer", "Not in PETSCII mode", "");
    return;
  }
  if (buffer_empty()) {
    show_message_wait_key("Edit Buffer", "The buffer is empty", "");
    return;
  }
  uint16_t palette[16];
  // The palette, the allocator, the title and the key help are saved here and put back after
  // editing.
  for (uint8_t i = 0; i < 16; i++) palette[i] = palette_entry(i);
  BlockAllocator allocator_before = editor_pane.allocator;
  const char* title_before = editor_pane.title;
  const char* help_before = editor_pane.key_help;
  // Whatever another owner left in the pane is not ours to free.
  editor_forget();
  editor_set_allocator(term_block_hook);
  editor_set_title("VelkaTerm Buffer");
  editor_set_key_help("AC+M or BREAK: done");
  editor_set_colouring(false);
  dialog_area_marked = 0;

  // An editor_new that fails counts as no memory.
  uint8_t loaded = editor_new("buffer") ? load_into_editor() : 1;
  bool cut = false;
  if (loaded == 0) {
    editor_finish_load();
    editor_redraw();
    const char* message = nullptr;
    for (;;) {
      editor_status_line(message);
      message = nullptr;
      int key = editor_wait_key();
      if (key == KEY_MENU || key == KEY_BREAK) break;
      // A negative answer from editor_key means the change needed memory it could not get. The
      // note stays until the next key.
      if (editor_key(key) < 0) {
        editor_status_line(" Not enough memory for that");
        editor_wait_key();
      }
    }
    release_cursor();
    // The question comes only when the text changed. cut records that refill_buffer dropped the
    // end.
    if (editor_is_modified() && ask_yes_no("Edit Buffer", "Keep the changes?", "Y keeps them"))
      cut = !refill_buffer();
    dialog_area_marked = 0;
  } else {
    // On a failed open the screen is restored before the message is shown.
    restore_whole_screen();
    if (loaded == 3)
      show_message_wait_key("Edit Buffer", "It holds control codes", "(a screen): not opened");
    else if (loaded == 2)
      show_message_wait_key("Edit Buffer", "A line is too long", "");
    else
      show_message_wait_key("Edit Buffer", "Not enough memory", "");
  }
  // editor_free runs while term_block_hook is still the allocator, before the earlier one is put
  // back.
  editor_free();
  editor_set_allocator(allocator_before);
  editor_set_title(title_before);
  editor_set_key_help(help_before);
  set_palette(0, 0, palette, 16);
  hide_cursor();
  restore_whole_screen();
  if (cut) show_message_wait_key("Edit Buffer", "Only the start fitted;", "the end was dropped");
}

// ---- The rows' actions ------------------------------------------------------------------------

void save_buffer() {
  if (buffer_empty()) {
    show_message_wait_key("Save Buffer", "The buffer is empty", "");
    return;
  }
  // The picked path replaces capture_path, so it is remembered even when the save fails.
  if (!term_file_pick("Save Buffer", true, capture_path, sizeof capture_path)) return;
  FileResult r = capture_buffer_save(capture_path);
  char line[40];
  if (r == FILE_OK) {
    std::snprintf(line, sizeof line, "%lu bytes saved", static_cast<unsigned long>(capture_length));
    show_message_wait_key("Save Buffer", line, "");
  } else {
    show_message_wait_key("Save Buffer", capture_failure_text(r), "");
  }
}

void load_buffer() {
  // Asked only when there are unsaved bytes. The path is picked before any block is allocated.
  if (capture_buffer_unsaved() && !ask_yes_no("Load Buffer", "The buffer is not saved.", "Replace it anyway?"))
    return;
  if (!term_file_pick("Load Buffer", false, capture_path, sizeof capture_path)) return;
  if (!capture_buffer_alloc()) {
    show_message_wait_key("Load Buffer", "Not enough memory", "");
    return;
  }
  // Capture and the full mark go off before the file replaces the contents.
  term.term_capture_on = 0;
  term.term_buffer_full = 0;
  bool cut_short = false;
  FileResult r = capture_buffer_load(capture_path, &cut_short);
  char line[40];
  if (r == FILE_OK) {
    std::snprintf(line, sizeof line, "%lu bytes loaded", static_cast<unsigned long>(capture_length));
    show_message_wait_key("Load Buffer", line, cut_short ? "(only the start fitted)" : "");
  } else {
    show_message_wait_key("Load Buffer", capture_failure_text(r), "");
  }
}

void clear_buffer() {
  if (capture_buffer_unsaved() && !ask_yes_no("Clear Buffer", "The buffer is not saved.", "Clear it anyway?"))
    return;
  capture_buffer_clear();
}

uint8_t step_up(uint8_t item) {
  // Movement stops at items 1 and 12 and passes over ROW_INFO. For example, up from 9 goes to 7.
  if (item <= 1) return item;
  item--;
  return item == ROW_INFO ? static_cast<uint8_t>(item - 1) : item;
}

uint8_t step_down(uint8_t item) {
  if (item >= ITEM_BACK) return item;
  item++;
  return item == ROW_INFO ? static_cast<uint8_t>(item + 1) : item;
}

// ---- The picker's kit -----------------------------------------------------------------------------

struct PickPool {
  uint16_t* offsets;
  char* names;
  uint16_t room;
  uint16_t used;
  uint16_t count;
};

PickPool pick_pool{};

// Each entry is a marker ('/' for a folder, a space otherwise), then the name and its NUL: n + 2
// bytes, so "A.TXT" takes 7. Names past 96 entries, or past the room, are dropped and listing goes
// on.
void pick_entry(const DirEntry* entry, void* user) {
  PickPool* p = static_cast<PickPool*>(user);
  if (p->count >= PICK_NAMES) return;
  size_t n = std::strlen(entry->name);
  if (p->used + n + 2 > p->room) return;
  p->offsets[p->count++] = p->used;
  p->names[p->used++] = entry->is_folder ? '/' : ' ';
  std::memcpy(p->names + p->used, entry->name, n + 1);
  p->used = static_cast<uint16_t>(p->used + n + 1);
}

bool pick_list(const char* folder, FolderListing* listing, void* user) {
  PickPool* p = static_cast<PickPool*>(user);
  listing->count = 0;
  // The listing lives in the line cache, so without it there is no listing.
  if (!term.term_line_cache) return false;
  // The offsets start on an even address; on an odd one the pool gives up
  // the byte that moves them there.
  uint8_t* at = term.term_line_cache;
  uint16_t skew = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(at) & 1);
  p->offsets = reinterpret_cast<uint16_t*>(at + skew);
  p->names = reinterpret_cast<char*>(at + skew + PICK_OFFSET_BYTES);
  p->room = static_cast<uint16_t>(PICK_POOL_BYTES - skew);
  p->used = 0;
  p->count = 0;
  char out[160];
  if (list_folder(folder, pick_entry, p, out, sizeof out) != FILE_OK) return false;
  // On a failed listing, count stays 0 from the start.
  listing->names = p->names;
  listing->offsets = p->offsets;
  listing->count = p->count;
  return true;
}

int pick_key(void*) {
  int key = term_wait_key();
  // BREAK and ESC become -1; all other keys pass through unchanged.
  return key == KEY_BREAK || key == KEY_ESC ? -1 : key;
}

void pick_area(uint8_t x, uint8_t y, uint8_t w, uint8_t h, void*) { term_dialog_region(x, y, w, h); }

}  // namespace

bool buffer_view_page(uint32_t page) {
  BufferCursor cursor{0, 0};
  char line[BUFFER_LINE_MAX];
  uint8_t n = 0;
  uint8_t w = term.term_columns;
  // Every page is found by reading from the start past page × 24 lines. A buffer that ends during
  // the skip leaves every row blank.
  for (uint32_t skip = 0; skip < page * PAGE_LINES; skip++)
    if (!buffer_next_line(&cursor, w, line, &n)) break;
  uint8_t text_colour = term_text_colour();
  for (uint8_t row = 1; row <= PAGE_LINES; row++) {
    if (!buffer_next_line(&cursor, w, line, &n)) n = 0;
    put_row(row, line, n, text_colour);
  }
  // The look-ahead runs on a copy of the cursor. It decides both the header and the answer.
  BufferCursor probe = cursor;
  bool more = buffer_next_line(&probe, w, line, &n);
  char header[64];
  std::snprintf(header, sizeof header, " PAGE %-4u %s", static_cast<unsigned>(page + 1),
                more ? "SPACE=MORE  B=BACK  BREAK" : "END   B=BACK  BREAK");
  put_row(0, header, static_cast<uint8_t>(std::strlen(header)), reversed_colour(term_text_colour()));
  return more;
}

// ---- Entries -----------------------------------------------------------------------------------------

bool term_file_pick(const char* title, bool save, char* path, size_t size) {
  if (!path || size == 0) return false;
  char folder[80] = "SD:/";
  char name[80] = "";
  // A path starting "SD:/" in any case is split at its last slash. For example, "SD:/LOGS/A.TXT"
  // gives folder "SD:/LOGS/" and name "A.TXT". A folder of 80 bytes or more keeps "SD:/" and an
  // empty name.
  if (strncasecmp(path, "SD:/", 4) == 0) {
    const char* slash = std::strrchr(path, '/');
    size_t n = static_cast<size_t>(slash + 1 - path);
    if (n < sizeof folder) {
      std::memcpy(folder, path, n);
      folder[n] = 0;
      std::snprintf(name, sizeof name, "%s", slash + 1);
    }
  } else {
    // Any other path keeps only what follows the last slash or colon as the name, in "SD:/".
    const char* slash = std::strrchr(path, '/');
    const char* colon = std::strrchr(path, ':');
    const char* tail = slash ? slash + 1 : (colon ? colon + 1 : path);
    std::snprintf(name, sizeof name, "%s", tail);
  }
  UiKit kit{terminal_style, pick_key, pick_list, pick_area, nullptr, &pick_pool};
  char result[80];
  // The result is kept to the smaller of size and 80, so the copy below fits path.
  size_t room = size < sizeof result ? size : sizeof result;
  if (!pick_file(&kit, title, save ? PICK_SAVE : PICK_OPEN, name, folder, result, room)) return false;
  std::memcpy(path, result, std::strlen(result) + 1);
  return true;
}

bool buffer_menu() {
  uint8_t selected = ITEM_CAPTURE;
  draw_buffer_menu(selected);
  for (;;) {
    int key = term_wait_key();
    if (key == KEY_BREAK) return false;
    if (key == KEY_MENU || key == KEY_ESC) return true;
    // ',' and '.' move like up and down. Only the old and the new rows are redrawn.
    if (key == KEY_UP || key == ',' || key == KEY_DOWN || key == '.') {
      uint8_t before = selected;
      selected = (key == KEY_UP || key == ',') ? step_up(selected) : step_down(selected);
      draw_item(before, selected);
      draw_item(selected, selected);
      continue;
    }
    if (selected == ITEM_CAPTURE && (key == KEY_RETURN || key == KEY_LEFT || key == KEY_RIGHT)) {
      capture_toggle();
      draw_buffer_menu(selected);
      continue;
    }
    if (selected == ITEM_PROTOCOL && (key == KEY_RETURN || key == KEY_LEFT || key == KEY_RIGHT)) {
      // Left adds 2, which is one step back modulo 3; Return and right step forward. For example,
      // from 0 left gives 2.
      transfer_protocol = static_cast<uint8_t>((transfer_protocol + (key == KEY_LEFT ? 2 : 1)) % 3);
      draw_item(ITEM_PROTOCOL, selected);
      continue;
    }
    // Apart from those handled above, only Return acts on a row.
    if (key != KEY_RETURN) continue;
    switch (selected) {
      case ITEM_VIEW:
        if (buffer_empty())
          show_message_wait_key("View Buffer", "The buffer is empty", "");
        else
          view_buffer();
        break;
      case ITEM_EDIT: edit_buffer(); break;
      case ITEM_SAVE: save_buffer(); break;
      case ITEM_LOAD: load_buffer(); break;
      case ITEM_SEND:
        if (buffer_empty()) {
          show_message_wait_key("Send Buffer", "The buffer is empty", "");
          break;
        }
        buffer_send_start();
        // The menus close at once, so the terminal's loop can run the send steps.
        return true;
      case ITEM_CLEAR: clear_buffer(); break;
      case ITEM_DOWNLOAD:
        if (terminal_download()) return true;
        break;
      case ITEM_UPLOAD:
        if (terminal_upload()) return true;
        break;
      case ITEM_BACK: return false;
      default: break;
    }
    // The whole dialog is drawn again, since an action's screens and messages may have covered it.
    draw_buffer_menu(selected);
  }
}
