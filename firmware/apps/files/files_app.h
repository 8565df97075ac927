// Files: a two-panel file manager over /rom, SD: and NET:, in 80 columns.
// Copies and moves files and whole folders between the panels, renames,
// deletes, makes folders, views, edits, plays songs and formats the card.
#pragma once
#include <cstdint>

#include "firmware/files/drive_ops.h"

constexpr uint8_t FILES_DRIVE_ROM = 0;
constexpr uint8_t FILES_DRIVE_SD = 1;
constexpr uint8_t FILES_DRIVE_NET = 2;
constexpr uint16_t FILES_MAX_ENTRIES = 256;
constexpr uint16_t FILES_POOL = 8192;
constexpr uint8_t FILES_FOLDER_MAX = 126;
constexpr uint8_t FILES_PATH_MAX = 197;

struct FilesPanel {
  uint8_t drive;
  char folder[128];
  char* names;             // kind byte ('/' folder, ' ' file), name, NUL
  uint16_t* name_offsets;  // 256
  uint32_t* sizes;         // 256
  uint16_t count;
  uint16_t pool_used;
  uint16_t top;
  uint16_t selected;
  bool listed;
  uint8_t x, width;
};

struct FolderWalk {
  uint16_t skip;
  uint16_t seen;
  uint16_t files;
  uint16_t folders;
  uint8_t collected;
  uint8_t kinds[12];
  char names[12][64];
  uint16_t depth_done[16];
  char source[198];
  char target[198];
};

extern FilesPanel files_panels[2];
extern uint8_t files_active;
extern char files_message[81];

// 0, or the text editor's nonzero "Run in Zorbel" result.
uint8_t files_app();
void files_list_folder(FilesPanel& panel);

// The selected entry of a panel: its name (null when none) and whether it is a
// folder.
const char* files_entry_name(const FilesPanel& panel, uint16_t index, bool* is_folder);
// "SD:"/"NET:"/"" + folder + "/" (not after the top) + name; false when longer
// than FILES_PATH_MAX.
bool files_entry_path(const FilesPanel& panel, const char* name, char* out, size_t size);
void files_set_message(const char* text);
// True when the name ends in ext, letters compared without case.
bool files_name_ends_with(const char* name, const char* ext);
void files_redraw();

// The operations on the active panel's selected entry.
void files_open();
void files_copy_move(bool move);
void files_delete();
void files_rename();
void files_new_folder();
uint8_t files_edit_file(bool hex);
void files_format();

// The folder walks over a FolderWalk (source, and target for a copy).
FileResult files_copy_tree(FolderWalk* walk, uint8_t source_drive);
FileResult files_delete_tree(FolderWalk* walk);
