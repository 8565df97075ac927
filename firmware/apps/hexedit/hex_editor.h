// The hex editor: any file, or a block of memory, as rows of 16 bytes in hex
// with a text column, edited over the hex document. Runs on the firmware
// thread in 80-column mode and returns when the user leaves.
#pragma once
#include <cstdint>

#include "firmware/apps/block_allocator.h"

struct HexEditorRecord {
  char path[160];          // drive path of the file; empty for a block of memory
  char display_name[160];
  char find_hex[50];       // the last hex search
  char find_text[34];      // the last text search
  char goto_text[14];      // the last offset asked for
};
static_assert(sizeof(HexEditorRecord) == 418, "the record is 418 bytes");

void hex_editor(const char* title, const char* exit_word, const char* path,
                const char* display_name, const uint8_t* data, uint32_t data_size,
                BlockAllocator allocator);
// For Python: keeps palette bank 0, the column mode and the text editor's
// status clock as they were around the run.
void hex_editor_for_python(const char* path, const char* display_name, const uint8_t* data,
                           uint32_t data_size, BlockAllocator allocator);
// One key: 1 stay, 0 leave.
int hex_editor_key(int key, const char* exit_word);

// The editor's state, for tests and the callers that look at it after a key.
struct HexEditorState {
  uint32_t cursor, top;
  bool mark_on;
  uint32_t mark;
  bool insert_mode, text_typing, glyphs, inspector;
  uint8_t rows;
  bool half_byte;
  bool leave_now;
};
extern HexEditorState hex_editor_state;
extern HexEditorRecord* hex_editor_record;
