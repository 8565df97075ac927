// The editor core: the firmware's one text-editing engine. One pane holds a
// single text (lines separated by one LF, none after the last line) with a
// table of line lengths, shows it as wrapped lines between a title row and a
// status row, colours Python source when asked and turns key codes into edits
// that the last two commands of can be undone.
//
// The core never allocates by itself: every block goes through the
// BlockAllocator hook of its current owner (the text editor, the terminal's
// buffer editor or Python), in slots 0 text, 1 line table, 2 clipboard,
// 3 and 4 the two journals' saved bytes. Firmware thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "firmware/apps/block_allocator.h"


constexpr uint8_t EDITOR_SLOT_TEXT = 0;
constexpr uint8_t EDITOR_SLOT_LINES = 1;
constexpr uint8_t EDITOR_SLOT_CLIP = 2;
constexpr uint8_t EDITOR_SLOT_JOURNAL = 3;  // 3 and 4

constexpr uint8_t JOURNAL_INSERTED = 0;
constexpr uint8_t JOURNAL_DELETED = 1;
constexpr uint8_t JOURNAL_OVERWRITTEN = 2;
constexpr uint8_t JOURNAL_ENTRIES = 6;

struct JournalEntry {
  uint8_t kind;
  uint32_t position;
  uint32_t length;
  uint32_t data_offset;
};

struct UndoJournal {
  uint8_t count;
  uint8_t valid;
  uint16_t cursor_column;
  uint32_t cursor_line;
  uint32_t top_line;
  uint32_t data_used;
  JournalEntry entries[JOURNAL_ENTRIES];
};

struct EditorPane {
  uint8_t* text;
  uint32_t text_length;
  uint32_t text_capacity;
  uint16_t* line_lengths;
  uint32_t line_count;
  uint32_t line_capacity;
  uint32_t cursor_line;
  uint16_t cursor_column;
  uint32_t top_line;
  uint32_t top_offset;
  uint8_t* clipboard;
  uint32_t clip_length;
  bool clip_whole_line;
  UndoJournal journals[2];
  uint8_t* journal_data[2];
  uint32_t journal_capacity[2];
  int8_t current_journal;
  uint8_t last_journal;
  bool journaling;
  bool mark_on;
  uint32_t mark_line;
  uint16_t mark_column;
  bool insert_mode;
  bool modified;
  bool colouring;
  bool showing;
  bool loaded;
  char file_name[64];
  const char* title;
  const char* key_help;
  bool title_modified;
  BlockAllocator allocator;
  uint32_t clock_polled_ms;
};

extern EditorPane editor_pane;

// Line limits.
constexpr uint32_t EDITOR_TYPING_LIMIT = 88;
uint32_t editor_longest_line();  // 23 x W - 1 for the current width

// Attribute bytes.
constexpr uint8_t EDITOR_ATTR_TEXT = 0x11;
constexpr uint8_t EDITOR_ATTR_STRING = 0x31;
constexpr uint8_t EDITOR_ATTR_KEYWORD = 0x71;
constexpr uint8_t EDITOR_ATTR_COMMENT = 0xA1;
constexpr uint8_t EDITOR_ATTR_MARKED = 0x13;
constexpr uint8_t EDITOR_ATTR_TITLE = 6;
constexpr uint8_t EDITOR_ATTR_STATUS = 0x1F;
constexpr uint8_t EDITOR_GLYPH_UP = 156;
constexpr uint8_t EDITOR_GLYPH_DOWN = 157;

// ---- Owner set-up ---------------------------------------------------------------
void editor_set_allocator(BlockAllocator hook);
void editor_forget();
void editor_free();
void editor_set_title(const char* title);
void editor_set_key_help(const char* help);
void editor_set_colouring(bool on);
void editor_set_insert_mode(bool on);
void editor_set_modified(bool on);
void editor_set_active(bool on);
void editor_set_file_name(const char* name);

// ---- Buffer -----------------------------------------------------------------------
bool editor_new(const char* name);
uint8_t editor_append_text(const uint8_t* bytes, uint32_t n);  // 0, 1 no memory, 2 line too long
void editor_finish_load();
bool editor_reserve(uint32_t n);
const uint8_t* editor_text(uint32_t* length);
uint32_t editor_line_count();
const uint8_t* editor_line_text(uint32_t n, uint32_t* length);
bool editor_text_is_utf8();
bool editor_is_open();
bool editor_is_modified();
bool editor_insert_mode();

// ---- Cursor and view ------------------------------------------------------------
void editor_get_cursor(uint32_t* line, uint16_t* column, uint32_t* top_line);
void editor_goto(uint32_t line, uint32_t column, int row);
void editor_set_top_line(uint32_t n);
void editor_place_cursor();

// ---- Drawing -------------------------------------------------------------------------
void editor_redraw();
void editor_draw_page();
void editor_status_line(const char* message);
void editor_show_found(uint32_t n, bool on);
void editor_clock_tick();

// ---- Search and keys -------------------------------------------------------------
bool editor_find(const char* text, uint32_t* line, uint32_t* column, int direction);
int editor_key(int code);  // 1 handled, 0 not handled, -1 not enough memory

// ---- Internal operations shared by the core's two halves -------------------------
bool editor_grow_text(uint32_t n);
bool editor_grow_lines(uint32_t n);
void editor_insert_bytes(uint32_t position, const uint8_t* bytes, uint32_t n);
void editor_delete_bytes(uint32_t position, uint32_t n);
void editor_journal(uint8_t kind, uint32_t position, uint32_t length, const uint8_t* bytes);
void editor_rebuild_lines();
uint32_t editor_top_for_row(uint32_t r);
void editor_follow_cursor();
void editor_draw_from(uint32_t line);
void editor_draw_line_rows(uint32_t line, uint32_t column);
void editor_draw_row(uint32_t r, uint32_t line, uint32_t offset, uint32_t k, uint32_t s);
int editor_type_char(uint8_t byte);

// Helpers over the pane.
uint32_t editor_width();                     // 80 in 80-column mode, else 40
uint32_t editor_rows_of(uint32_t line);      // screen rows the line takes
uint32_t editor_line_offset(uint32_t line);  // text offset of the line's first byte
uint32_t editor_cursor_offset();
// Text row of the cursor (rows from the top line to it), cut at `cap`.
uint32_t editor_cursor_row(uint32_t cap);
// Moves top_line to n (top_offset recomputed); `table_changed_above` makes the
// sum start again from line 0.
void editor_move_top(uint32_t n, bool table_changed_above);
// Removes and inserts entries of the line table (room must be there).
void editor_remove_line_entry(uint32_t line);
void editor_insert_line_entry(uint32_t line, uint32_t length);
// Line and column of a text offset.
void editor_offset_position(uint32_t offset, uint32_t* line, uint32_t* column);
// Marked region as text offsets; false when no mark is set.
bool editor_marked_region(uint32_t* start, uint32_t* end);
// Attribute of every byte of one line by the Python colouring rules.
void editor_colour_line(const uint8_t* bytes, uint32_t n, uint8_t* attributes);

// Where the core makes its beeps (the sound driver's beep, or nothing when the
// sound board is absent in a test); counts them for inspection.
extern uint32_t editor_beeps;
void editor_beep();
