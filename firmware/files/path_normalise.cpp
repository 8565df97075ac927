#include "firmware/files/path_normalise.h"

#include <cstring>

bool path_normalise(const char* folder, const char* path, char* out, size_t max_length) {
  // The joined text, bounded before anything is built from it.
  char joined[256];
  size_t n = 0;
  auto append = [&](const char* text) {
    for (; *text; ++text) {
      if (n >= 255) return false;
      joined[n++] = *text;
    }
    return true;
  };
  if (path[0] != '/' && (!append(folder) || !append("/"))) return false;
  if (!append(path)) return false;

  // Built in a buffer as long as the joined text: only the result must fit.
  char built[256];
  size_t length = 0;
  size_t i = 0;
  while (i < n) {
    while (i < n && joined[i] == '/') ++i;
    size_t start = i;
    while (i < n && joined[i] != '/') ++i;
    size_t piece = i - start;
    if (piece == 0) break;
    if (piece == 1 && joined[start] == '.') continue;
    if (piece == 2 && joined[start] == '.' && joined[start + 1] == '.') {
      while (length > 0 && built[length - 1] != '/') --length;
      if (length > 0) --length;  // the '/' before the removed component
      continue;
    }
    built[length++] = '/';
    std::memcpy(built + length, joined + start, piece);
    length += piece;
  }
  if (length == 0) built[length++] = '/';
  if (length > max_length) return false;
  std::memcpy(out, built, length);
  out[length] = 0;
  return true;
}
