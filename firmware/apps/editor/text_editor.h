// The text editor: edits one file of SD: or NET: (by path) or of /rom (handed
// over as a block of memory) with the editor core, in 80-column mode, with the
// owner's keys, a menu, save, find and go-to-line dialogs. Files that are not
// text go to the hex editor instead. Firmware thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// 1 when the user chose "Run in Zorbel" and the file is saved (the display name
// is then queued for Python), else 0.
uint8_t text_editor(const char* path, const char* display_name, const uint8_t* data, uint32_t length);

// Load filter: 0, 1 no memory, 2 a line too long, 3 a control byte. Call
// editor_load_begin before the first piece.
void editor_load_begin();
uint8_t editor_load_chunk(const uint8_t* bytes, uint32_t n);

// Dialogs of the editing loop (the record must exist: text_editor is running).
void editor_find_dialog();
void editor_goto_line();
bool editor_save_as(bool ask);
bool editor_exit();

// The line number a "Go to line" answer names: its leading decimal digits,
// taken while the value is 9 999 999 or less (none: 0).
uint32_t editor_line_number(const char* answer);

// The Files app's block hook over counted firmware memory: ram_alloc a block of
// the new size, copy what the slot held, ram_free the old one; it records the
// size of each of its five slots. Shared by the editors that Files starts.
void* files_block_hook(uint8_t slot, void* old_block, uint32_t size);
void files_block_hook_clear();         // forgets the five recorded sizes
uint32_t files_block_hook_size(uint8_t slot);
