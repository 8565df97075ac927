// A stand-in 80-column screen: the 80-column seams write into a character
// and an attribute array, so the app's page and dialogs can be read back
// without a video board.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "firmware/system/seams.h"
#include "firmware/ui/ui_links.h"

namespace screen80 {

inline uint8_t chars[25][80];
inline uint8_t attrs[25][80];

inline void write_cells(uint8_t x, uint8_t y, const uint8_t* text, const uint8_t* attributes, uint8_t n) {
  for (uint8_t i = 0; i < n && x + i < 80 && y < 25; ++i) {
    chars[y][x + i] = text[i];
    attrs[y][x + i] = attributes[i];
  }
}

// Installs the stand-in (the caller keeps and restores the links and seams).
inline void install() {
  ui_links.write_cells_80 = write_cells;
  firmware_seams.in_80_columns = [] { return uint8_t{1}; };
  std::memset(chars, 0, sizeof chars);
  std::memset(attrs, 0, sizeof attrs);
}

inline std::string text(int row, int x, int n) {
  return std::string(reinterpret_cast<const char*>(&chars[row][x]), static_cast<size_t>(n));
}

// Whether the text stands in one of the rows.
inline bool shows(const std::string& wanted) {
  for (int row = 0; row < 25; ++row) {
    if (text(row, 0, 80).find(wanted) != std::string::npos) return true;
  }
  return false;
}

}  // namespace screen80
