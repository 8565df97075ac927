// A new, empty folder /tmp/velka-NAME-XXXXXX for one test's files; "" when
// it cannot be made.
#pragma once
#include <cstdlib>
#include <string>

namespace test_support {

inline std::string temp_folder(const char* name) {
  std::string pattern = std::string("/tmp/velka-") + name + "-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace test_support
