// The editor core's key dispatcher: cursor moves, typing, line joins and splits,
// tabs, cut and paste, and the two-journal undo.
#include <cstring>

#include "firmware/apps/editor/editor_core.h"
#include "firmware/input/keyboard.h"
#include "firmware/ui/ui_kit.h"

namespace {

// Every function in this file works on the one shared pane through this reference.
EditorPane& e = editor_pane;

constexpr uint8_t KEY_CTRL_B = 130;
constexpr uint8_t KEY_CTRL_E = 133;
constexpr uint8_t KEY_CTRL_H = 136;
constexpr uint8_t KEY_CTRL_K = 139;
constexpr uint8_t KEY_CTRL_N = 142;
constexpr uint8_t KEY_CTRL_U = 149;
constexpr uint8_t KEY_CTRL_Y = 153;
constexpr uint8_t KEY_CTRL_Z = 154;
// The number of screen rows that one page key moves the cursor.
constexpr uint32_t PAGE_ROWS = 22;

uint32_t length_of(uint32_t line) { return e.line_lengths[line]; }
uint32_t cursor_length() { return e.line_lengths[e.cursor_line]; }

// Redraws the cursor line from `column`, or everything from it down when its
// row count changed.
void redraw_line_or_below(uint32_t rows_before) {
  // rows_before must be measured before the edit. A line that gained or lost a wrapped row moves
  // every line below it, so in that case those lines are drawn again too.
  if (editor_rows_of(e.cursor_line) == rows_before) {
    editor_draw_line_rows(e.cursor_line, e.cursor_column);
  } else {
    editor_draw_from(e.cursor_line);
  }
}

void move_up() {
  uint32_t w = editor_width();
  if (e.cursor_column >= w) {
    e.cursor_column = static_cast<uint16_t>(e.cursor_column - w);
  } else if (e.cursor_line > 0) {
    e.cursor_line--;
    uint32_t length = cursor_length();
    uint32_t column = e.cursor_column + w * (length / w);
    e.cursor_column = static_cast<uint16_t>(column < length ? column : length);
  }
}

// Moves down within the line while a later row exists (column / w < length / w), otherwise onto
// the first row of the next line at the same screen column, cut to that line's length. With width
// 40 and length 95, column 50 becomes 90; column 90 moves to the next line at column 10.
void move_down() {
  uint32_t w = editor_width();
  uint32_t length = cursor_length();
  if (e.cursor_column / w < length / w) {
    uint32_t column = e.cursor_column + w;
    e.cursor_column = static_cast<uint16_t>(column < length ? column : length);
  } else if (e.cursor_line + 1 < e.line_count) {
    e.cursor_line++;
    uint32_t column = e.cursor_column % w;
    uint32_t next = cursor_length();
    e.cursor_column = static_cast<uint16_t>(column < next ? column : next);
  }
}

void page(bool up) {
  uint32_t r = editor_cursor_row(PAGE_ROWS);
  for (uint32_t i = 0; i < PAGE_ROWS; i++) up ? move_up() : move_down();
  editor_move_top(editor_top_for_row(r), e.cursor_line < e.top_line);
  editor_draw_from(e.top_line);
}

// Backspace removes the byte before the cursor. At column 0 it instead removes the LF before the
// line, joining this line onto the one above.
int key_del() {
  uint32_t offset = editor_cursor_offset();
  if (e.cursor_column > 0) {
    uint32_t rows = editor_rows_of(e.cursor_line);
    editor_delete_bytes(offset - 1, 1);
    e.line_lengths[e.cursor_line]--;
    e.cursor_column--;
    redraw_line_or_below(rows);
    return 1;
  }
  if (e.cursor_line == 0) {
    editor_beep();
    return 1;
  }
  uint32_t above = length_of(e.cursor_line - 1);
  uint32_t here = cursor_length();
  // A join is refused only when both lines have text and together pass the typing limit. Joining
  // with an empty line never yields a line longer than one already there.
  if (above > 0 && here > 0 && above + here > EDITOR_TYPING_LIMIT) {
    editor_beep();
    return 1;
  }
  editor_delete_bytes(offset - 1, 1);
  // The cursor line's entry goes away, the line above takes the joined length, and the cursor
  // lands at the join point.
  editor_remove_line_entry(e.cursor_line);
  e.cursor_line--;
  e.line_lengths[e.cursor_line] = static_cast<uint16_t>(above + here);
  e.cursor_column = static_cast<uint16_t>(above);
  if (e.cursor_line < e.top_line) editor_move_top(e.cursor_line, true);
  editor_draw_from(e.cursor_line);
  return 1;
}

// Forward delete removes the byte under the cursor. At a line end it removes the following LF
// instead, joining the next line under the same length rule as backspace. At the end of the last
// line it does nothing and does not beep.
int key_delete() {
  uint32_t offset = editor_cursor_offset();
  uint32_t length = cursor_length();
  if (e.cursor_column < length) {
    uint32_t rows = editor_rows_of(e.cursor_line);
    editor_delete_bytes(offset, 1);
    e.line_lengths[e.cursor_line]--;
    redraw_line_or_below(rows);
    return 1;
  }
  if (e.cursor_line + 1 >= e.line_count) return 1;
  uint32_t next = length_of(e.cursor_line + 1);
  if (length > 0 && next > 0 && length + next > EDITOR_TYPING_LIMIT) {
    editor_beep();
    return 1;
  }
  editor_delete_bytes(offset, 1);
  e.line_lengths[e.cursor_line] = static_cast<uint16_t>(length + next);
  editor_remove_line_entry(e.cursor_line + 1);
  editor_draw_from(e.cursor_line);
  return 1;
}

// Splits the line at the cursor. Spaces right after the cursor are dropped (n). The new line
// starts with the line's leading spaces, up to the cursor column, plus 4 when the last non-space
// before the cursor is ':'. For "    if x:" with the cursor at 9: n = 0, rest = 0, indent = 8. The
// indent is then cut so that rest + indent stays within the typing limit.
int key_return() {
  uint32_t offset = editor_cursor_offset();
  uint32_t length = cursor_length();
  uint32_t column = e.cursor_column;
  const uint8_t* line = e.text + offset - column;
  uint32_t n = 0;
  while (column + n < length && line[column + n] == ' ') n++;
  int64_t rest = static_cast<int64_t>(length) - column - n;
  int64_t indent = 0;
  while (static_cast<uint32_t>(indent) < length && line[indent] == ' ') indent++;
  if (indent > column) indent = column;
  if (column > 0) {
    int64_t k = static_cast<int64_t>(column) - 1;
    while (k >= 0 && line[k] == ' ') k--;
    if (k >= 0 && line[k] == ':') indent += 4;
  }
  int64_t room = static_cast<int64_t>(EDITOR_TYPING_LIMIT) - rest;
  if (indent > room) indent = room;
  if (indent < 0) indent = 0;
  // Both blocks grow before any change, so -1 leaves the text untouched. The indent is at most 88
  // here, so the LF and the indent fit in inserted[].
  if (!editor_grow_text(static_cast<uint32_t>(indent) + 1) || !editor_grow_lines(1)) return -1;
  uint8_t inserted[EDITOR_TYPING_LIMIT + 1];
  inserted[0] = '\n';
  memset(inserted + 1, ' ', static_cast<size_t>(indent));
  // The dropped spaces are removed at the same offset where the LF and the indent then go in.
  if (n > 0) editor_delete_bytes(offset, n);
  editor_insert_bytes(offset, inserted, static_cast<uint32_t>(indent) + 1);
  uint32_t old_line = e.cursor_line;
  // The old line keeps the bytes before the cursor. The new entry takes what followed the dropped
  // spaces, plus the indent.
  e.line_lengths[old_line] = static_cast<uint16_t>(column);
  editor_insert_line_entry(old_line + 1, static_cast<uint32_t>(rest + indent));
  e.cursor_line = old_line + 1;
  e.cursor_column = static_cast<uint16_t>(indent);
  editor_draw_from(old_line);
  return 1;
}

int key_tab() {
  // Spaces up to the next multiple of 4: column 6 gives 2, column 8 gives 4. The whole tab is
  // checked first so it is never typed half. In overwrite mode, only spaces that lengthen the line
  // past the limit are refused.
  uint32_t k = 4 - e.cursor_column % 4;
  uint32_t length = cursor_length();
  if (e.insert_mode) {
    if (length + k > EDITOR_TYPING_LIMIT) {
      editor_beep();
      return 1;
    }
  } else if (e.cursor_column + k > length && e.cursor_column + k > EDITOR_TYPING_LIMIT) {
    editor_beep();
    return 1;
  }
  for (uint32_t i = 0; i < k; i++)
    if (editor_type_char(' ') < 0) return -1;
  return 1;
}

int key_shift_tab() {
  if (e.cursor_column == 0) {
    editor_beep();
    return 1;
  }
  uint32_t offset = editor_cursor_offset();
  // The count reaches back to the previous multiple of 4 and stops at the first non-space. Column
  // 6 removes up to 2 spaces; column 4 removes up to 4.
  uint32_t most = (e.cursor_column - 1u) % 4 + 1;
  uint32_t count = 0;
  while (count < most && count < e.cursor_column && e.text[offset - count - 1] == ' ') count++;
  if (count == 0) {
    editor_beep();
    return 1;
  }
  uint32_t rows = editor_rows_of(e.cursor_line);
  editor_delete_bytes(offset - count, count);
  e.line_lengths[e.cursor_line] = static_cast<uint16_t>(cursor_length() - count);
  e.cursor_column = static_cast<uint16_t>(e.cursor_column - count);
  redraw_line_or_below(rows);
  return 1;
}

// Opens a space at the cursor without moving it: the space is typed in insert mode whatever the
// mode is, and the cursor steps back. A full line only beeps, its length stays the same, and so
// the cursor is not stepped back.
int key_insert() {
  bool was = e.insert_mode;
  uint32_t length = cursor_length();
  e.insert_mode = true;
  int result = editor_type_char(' ');
  e.insert_mode = was;
  if (result == 1 && cursor_length() != length) e.cursor_column--;
  return result;
}

// With a mark, the marked bytes become a part-line clip. Without one, the cursor line plus one LF
// becomes a whole-line clip.
int cut() {
  if (e.mark_on) {
    uint32_t start, end;
    editor_marked_region(&start, &end);
    e.mark_on = false;
    if (start == end) {
      editor_draw_from(e.top_line);
      return 1;
    }
    // The clipboard is re-sized through the owner's hook. If that fails, the mark is set again so
    // the same cut can be retried.
    void* block = e.allocator ? e.allocator(EDITOR_SLOT_CLIP, e.clipboard, end - start) : nullptr;
    if (!block) {
      e.mark_on = true;
      return -1;
    }
    e.clipboard = static_cast<uint8_t*>(block);
    memcpy(e.clipboard, e.text + start, end - start);
    e.clip_length = end - start;
    e.clip_whole_line = false;
    // The region may span lines, so the line table is rebuilt from the text, and the cursor goes
    // where the region began.
    editor_delete_bytes(start, end - start);
    editor_rebuild_lines();
    uint32_t line, column;
    editor_offset_position(start, &line, &column);
    e.cursor_line = line;
    e.cursor_column = static_cast<uint16_t>(column);
    editor_move_top(e.top_line < line ? e.top_line : line, true);
    editor_draw_from(e.top_line);
    return 1;
  }
  uint32_t length = cursor_length();
  void* block = e.allocator ? e.allocator(EDITOR_SLOT_CLIP, e.clipboard, length + 1) : nullptr;
  if (!block) return -1;
  e.clipboard = static_cast<uint8_t*>(block);
  uint32_t start = editor_line_offset(e.cursor_line);
  memcpy(e.clipboard, e.text + start, length);
  e.clipboard[length] = '\n';
  e.clip_length = length + 1;
  e.clip_whole_line = true;
  // The removed LF is the one after the line, or the one before it for the last line, so the text
  // never ends in an LF. A lone line is only emptied, which keeps one entry in the table.
  if (e.line_count == 1) {
    editor_delete_bytes(start, length);
    e.line_lengths[0] = 0;
  } else if (e.cursor_line + 1 < e.line_count) {
    editor_delete_bytes(start, length + 1);
    editor_remove_line_entry(e.cursor_line);
  } else {
    editor_delete_bytes(start - 1, length + 1);
    editor_remove_line_entry(e.cursor_line);
    e.cursor_line--;
  }
  e.cursor_column = 0;
  if (e.cursor_line < e.top_line) editor_move_top(e.cursor_line, true);
  editor_draw_from(e.cursor_line);
  return 1;
}

int paste() {
  if (e.clip_length == 0) {
    editor_beep();
    return 1;
  }
  // A whole-line clip goes in above the cursor line, and the cursor moves down with its own line,
  // to column 0.
  if (e.clip_whole_line) {
    if (!editor_grow_text(e.clip_length) || !editor_grow_lines(1)) return -1;
    uint32_t start = editor_line_offset(e.cursor_line);
    editor_insert_bytes(start, e.clipboard, e.clip_length);
    editor_insert_line_entry(e.cursor_line, e.clip_length - 1);
    e.cursor_line++;
    e.cursor_column = 0;
    editor_draw_from(e.cursor_line - 1);
    return 1;
  }
  uint32_t first = 0;
  while (first < e.clip_length && e.clipboard[first] != '\n') first++;
  uint32_t breaks = 0;
  uint32_t last = 0;
  for (uint32_t i = 0; i < e.clip_length; i++) {
    if (e.clipboard[i] == '\n') {
      breaks++;
      last = 0;
    } else {
      last++;
    }
  }
  uint64_t longest = editor_longest_line();
  uint64_t length = cursor_length();
  uint64_t column = e.cursor_column;
  // Checked against editor_longest_line, not the typing limit, and in 64 bits so the sums cannot
  // wrap.
  bool too_long = breaks == 0 ? length + e.clip_length > longest
                              : column + first > longest || last + (length - column) > longest;
  if (too_long) {
    editor_beep();
    return 1;
  }
  if (!editor_grow_text(e.clip_length) || !editor_grow_lines(breaks)) return -1;
  uint32_t offset = editor_cursor_offset();
  editor_insert_bytes(offset, e.clipboard, e.clip_length);
  editor_rebuild_lines();
  uint32_t line, col;
  editor_offset_position(offset + e.clip_length, &line, &col);
  e.cursor_line = line;
  e.cursor_column = static_cast<uint16_t>(col);
  editor_draw_from(e.top_line);
  return 1;
}

// Replays the last journal backwards. The bytes and LFs that the deleted entries will put back are
// counted first, so the text and the table grow before anything changes.
int undo() {
  UndoJournal& journal = e.journals[e.last_journal];
  if (journal.count == 0) {
    editor_beep();
    editor_follow_cursor();
    return 1;
  }
  const uint8_t* data = e.journal_data[e.last_journal];
  uint32_t bytes = 0;
  uint32_t breaks = 0;
  for (uint8_t i = 0; i < journal.count; i++) {
    const JournalEntry& entry = journal.entries[i];
    if (entry.kind != JOURNAL_DELETED) continue;
    bytes += entry.length;
    for (uint32_t k = 0; k < entry.length; k++)
      if (data[entry.data_offset + k] == '\n') breaks++;
  }
  if (!editor_grow_text(bytes) || !editor_grow_lines(breaks)) return -1;
  // Off during the replay, so the replay's own edits are not recorded.
  e.journaling = false;
  for (int i = journal.count - 1; i >= 0; i--) {
    const JournalEntry& entry = journal.entries[i];
    if (entry.kind == JOURNAL_INSERTED) {
      editor_delete_bytes(entry.position, entry.length);
    } else if (entry.kind == JOURNAL_DELETED) {
      editor_insert_bytes(entry.position, data + entry.data_offset, entry.length);
    } else {
      // An overwrite entry saved exactly the one byte that was there.
      e.text[entry.position] = data[entry.data_offset];
    }
  }
  e.journaling = true;
  editor_rebuild_lines();
  // The saved cursor is clamped to the restored text.
  uint32_t line = journal.cursor_line < e.line_count ? journal.cursor_line : e.line_count - 1;
  uint32_t column = journal.cursor_column < length_of(line) ? journal.cursor_column : length_of(line);
  e.cursor_line = line;
  e.cursor_column = static_cast<uint16_t>(column);
  editor_move_top(journal.top_line < line ? journal.top_line : line, true);
  e.modified = true;
  journal.count = 0;
  e.mark_on = false;
  // The other journal becomes the last one, so a second Ctrl+Z undoes the command before. With no
  // new command in between, a third finds an empty journal and beeps.
  e.last_journal = static_cast<uint8_t>(1 - e.last_journal);
  editor_draw_from(e.top_line);
  editor_follow_cursor();
  return 1;
}

// One command inside the journal frame: its action and the cursor follow-up.
int command(int code) {
  int result = 1;
  switch (code) {
    case KEY_UP: move_up(); break;
    case KEY_DOWN: move_down(); break;
    case KEY_RIGHT:
      if (e.cursor_column < cursor_length()) {
        e.cursor_column++;
      } else if (e.cursor_line + 1 < e.line_count) {
        e.cursor_line++;
        e.cursor_column = 0;
      }
      break;
    case KEY_LEFT:
      if (e.cursor_column > 0) {
        e.cursor_column--;
      } else if (e.cursor_line > 0) {
        e.cursor_line--;
        e.cursor_column = static_cast<uint16_t>(cursor_length());
      }
      break;
    case KEY_CTRL_A: e.cursor_column = 0; break;
    case KEY_CTRL_E: e.cursor_column = static_cast<uint16_t>(cursor_length()); break;
    case KEY_CTRL_Y: page(true); break;
    case KEY_CTRL_N: page(false); break;
    case KEY_DEL: result = key_del(); break;
    case KEY_DELETE: result = key_delete(); break;
    case KEY_RETURN: result = key_return(); break;
    case KEY_TAB: result = key_tab(); break;
    case KEY_SHIFT_TAB: result = key_shift_tab(); break;
    case KEY_ESC: e.insert_mode = !e.insert_mode; break;
    case KEY_INSERT: result = key_insert(); break;
    case KEY_CTRL_K: result = cut(); break;
    case KEY_CTRL_U: result = paste(); break;
    default:
      // Printable ASCII is typed. Any other code returns 0 to the owner, skipping the cursor
      // follow-up.
      if (code >= 32 && code <= 126) {
        result = editor_type_char(static_cast<uint8_t>(code));
      } else {
        return 0;
      }
  }
  if (result == 1) editor_follow_cursor();
  return result;
}

}  // namespace

// Records one change in the journal of the command now running. Nothing is recorded outside
// editor_key's frame or during undo. A seventh entry, or a failed block for saved bytes, marks the
// journal invalid.
void editor_journal(uint8_t kind, uint32_t position, uint32_t length, const uint8_t* bytes) {
  if (!e.journaling || e.current_journal < 0) return;
  int j = e.current_journal;
  UndoJournal& journal = e.journals[j];
  if (!journal.valid) return;
  if (journal.count >= JOURNAL_ENTRIES) {
    journal.valid = 0;
    return;
  }
  JournalEntry& entry = journal.entries[journal.count];
  entry.kind = kind;
  entry.position = position;
  entry.length = length;
  entry.data_offset = journal.data_used;
  // Only deletes and overwrites pass bytes; an inserted run is undone from its position and length
  // alone.
  if (bytes) {
    uint64_t need = static_cast<uint64_t>(journal.data_used) + length;
    if (need > e.journal_capacity[j]) {
      // 64 spare bytes spare the hook a call for each small change.
      uint64_t size = need + 64;
      void* block = e.allocator && size <= 0x7FFFFFF0u
                        ? e.allocator(static_cast<uint8_t>(EDITOR_SLOT_JOURNAL + j), e.journal_data[j],
                                      static_cast<uint32_t>(size))
                        : nullptr;
      if (!block) {
        journal.valid = 0;
        return;
      }
      e.journal_data[j] = static_cast<uint8_t*>(block);
      e.journal_capacity[j] = static_cast<uint32_t>(size);
    }
    memcpy(e.journal_data[j] + journal.data_used, bytes, length);
    journal.data_used += length;
  }
  journal.count++;
}

// The caller must already have grown the text by n bytes.
void editor_insert_bytes(uint32_t position, const uint8_t* bytes, uint32_t n) {
  if (n == 0) return;
  editor_journal(JOURNAL_INSERTED, position, n, nullptr);
  memmove(e.text + position + n, e.text + position, e.text_length - position);
  memcpy(e.text + position, bytes, n);
  e.text_length += n;
  e.modified = true;
}

void editor_delete_bytes(uint32_t position, uint32_t n) {
  if (n == 0) return;
  // The bytes are journalled before memmove writes over them.
  editor_journal(JOURNAL_DELETED, position, n, e.text + position);
  memmove(e.text + position, e.text + position + n, e.text_length - position - n);
  e.text_length -= n;
  e.modified = true;
}

// Inserts in insert mode or at the line end, and otherwise overwrites the byte under the cursor.
// Returns 1 even when a full line only beeps, and -1 when the text cannot grow.
int editor_type_char(uint8_t byte) {
  uint32_t length = cursor_length();
  uint32_t column = e.cursor_column;
  uint32_t rows = editor_rows_of(e.cursor_line);
  uint32_t offset = editor_cursor_offset();
  bool single_cell;
  if (e.insert_mode || column == length) {
    if (length >= EDITOR_TYPING_LIMIT) {
      editor_beep();
      return 1;
    }
    if (!editor_grow_text(1)) return -1;
    editor_insert_bytes(offset, &byte, 1);
    e.line_lengths[e.cursor_line]++;
    single_cell = column == length;
  } else {
    editor_journal(JOURNAL_OVERWRITTEN, offset, 1, e.text + offset);
    e.text[offset] = byte;
    e.modified = true;
    single_cell = true;
  }
  // Draws the least that stays correct. Everything below is redrawn when the row count changed.
  // The whole line is redrawn when colouring or a mark can change other bytes' attributes. A
  // single cell is drawn for an appended or overwritten byte, and otherwise the line is redrawn
  // from the cursor column on.
  if (editor_rows_of(e.cursor_line) != rows) {
    editor_draw_from(e.cursor_line);
  } else if (e.colouring || e.mark_on) {
    editor_draw_line_rows(e.cursor_line, 0);
  } else if (single_cell) {
    // Only text rows 0 to 22 are drawn, at screen row r + 1, below the title row.
    uint32_t r = editor_cursor_row(23);
    if (e.cursor_line >= e.top_line && r <= 22) {
      char cell[2] = {static_cast<char>(byte), 0};
      uint8_t attribute = EDITOR_ATTR_TEXT;
      put_text_attrs(static_cast<uint8_t>(column % editor_width()), static_cast<uint8_t>(r + 1), cell, &attribute, 1);
    }
  } else {
    editor_draw_line_rows(e.cursor_line, column);
  }
  // The cursor advances only after drawing, because the drawing used the old column.
  e.cursor_column++;
  return 1;
}

int editor_key(int code) {
  if (!e.loaded) return 0;
  // Undo, highlighting and the mark run outside the journal frame, so they never replace what undo
  // would restore.
  if (code == KEY_CTRL_Z) return undo();
  if (code == KEY_CTRL_H) {
    e.colouring = !e.colouring;
    editor_draw_from(e.top_line);
    return 1;
  }
  if (code == KEY_CTRL_B) {
    e.mark_on = !e.mark_on;
    e.mark_line = e.cursor_line;
    e.mark_column = e.cursor_column;
    editor_draw_from(e.top_line);
    return 1;
  }
  // The command records into the journal that was not used last, keeping the last one for undo. A
  // command that records nothing, such as a cursor move, gets the saved copy back.
  int j = 1 - e.last_journal;
  UndoJournal saved = e.journals[j];
  UndoJournal& journal = e.journals[j];
  journal.count = 0;
  journal.valid = 1;
  journal.data_used = 0;
  journal.cursor_line = e.cursor_line;
  journal.cursor_column = e.cursor_column;
  journal.top_line = e.top_line;
  e.current_journal = static_cast<int8_t>(j);
  int result = command(code);
  e.current_journal = -1;
  if (journal.valid) {
    if (journal.count > 0) {
      e.last_journal = static_cast<uint8_t>(j);
    } else {
      journal = saved;
    }
  } else {
    // An invalid journal cannot restore its command, and the older journal's positions no longer
    // fit the text.
    e.journals[0].count = 0;
    e.journals[1].count = 0;
  }
  // The marked area follows the cursor, so the page is redrawn.
  if (e.mark_on && result == 1) editor_draw_from(e.top_line);
  return result;
}
