// The Settings app's 80-column screen: the real 80-column driver on a started
// video board, read back from the board, so the app's page and dialogs can be
// checked as they are shown.
#pragma once
#include <cstdint>
#include <string>

#include "firmware/video/eighty.h"
#include "tests/support/link_fixture.h"

namespace screen80 {

// A started board in 80 columns, cleared.
inline void install() {
  forget_80_columns();
  link_fixture::start_board();
  set_columns(COLUMNS_80);
}

inline std::string text(int row, int x, int n) {
  VideoBoardSnapshot snap = link_fixture::board_snapshot();
  return std::string(reinterpret_cast<const char*>(snap.chars80 + row * 80 + x), static_cast<size_t>(n));
}

inline uint8_t character(int row, int x) { return link_fixture::board_snapshot().chars80[row * 80 + x]; }
inline uint8_t attribute(int row, int x) { return link_fixture::board_snapshot().colours80[row * 80 + x]; }

// Whether the text stands in one of the rows.
inline bool shows(const std::string& wanted) {
  for (int row = 0; row < 25; ++row) {
    if (text(row, 0, 80).find(wanted) != std::string::npos) return true;
  }
  return false;
}

}  // namespace screen80
