// Read-only looks at a file: the viewer (80 columns, text lines or a hex dump,
// with a search) for Files and Python, and the 40-column text pager behind
// Python's more.
#pragma once
#include <cstdint>

#include "firmware/files/drive_ops.h"

// Views the active Files panel's selected file, then redraws Files.
void viewer_load();
void viewer_screen(const char* title, const uint8_t* bytes, uint32_t length, const char* name);
void viewer_for_python(const char* title, const uint8_t* bytes, uint32_t length, const char* name);

// 0 done, 1 the file did not open (its result in error), 2 the file is
// empty, 3 not enough memory for the page table.
uint8_t text_pager(const char* path, FileResult* error);

// The viewer's state, for tests.
struct ViewerState {
  uint32_t top;
  int64_t found;  // -1: none
  bool hex_view;
  bool not_found;
  char title[96];
};
extern ViewerState viewer_state;
extern char view_find[32];
