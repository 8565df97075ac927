// An exception's traceback entries, outermost first, each as "file:line":
// what the kit hands an embedder that prints or keeps a traceback.
#pragma once
#include <string>
#include <vector>

#include "python/kit/kit.h"

inline std::vector<std::string> traceback_lines(pykit::Value exc) {
  const char* files[8];
  int lines[8];
  int n = pykit::traceback_entries(exc, files, lines, 8);
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) out.push_back(std::string(files[i]) + ":" + std::to_string(lines[i]));
  return out;
}
