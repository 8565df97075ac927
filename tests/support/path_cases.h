// The cases of the one path rule (path_normalise) for the tests of every
// drive that resolves paths against a current folder of its own: each runs
// them through its own resolver, which holds 127 characters at the most.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

struct PathCase {
  const char* folder;
  std::string path;
  std::string want;  // empty: refused
};

inline std::vector<PathCase> path_cases() {
  const std::string longest = "/" + std::string(126, 'n');  // 127 characters
  return {
      {"/", "a/./b", "/a/b"},
      {"/", "/a/b", "/a/b"},
      {"/x", "y", "/x/y"},
      {"/x", "/y", "/y"},
      {"/x", "", "/x"},
      {"/d", ".", "/d"},
      {"/x/y", "..", "/x"},
      {"/", "..", "/"},
      {"/", "../..", "/"},
      {"/d", "../../..", "/"},
      {"/x/y", "../../../z", "/z"},
      {"/games", "../top.txt", "/top.txt"},
      {"/games", "lib/../x.py", "/games/x.py"},
      {"/d/e", "../x/./y//z/", "/d/x/y/z"},
      {"/", "a//b/", "/a/b"},
      {"/", "//a///b//", "/a/b"},
      {"/", "a\\b", "/a\\b"},
      {"/", longest, longest},
      {"/", longest + "n", ""},                 // 128 characters
      {"/d", std::string(200, 'q'), ""},
      {"/", longest + "/xy/..", longest},       // long on the way, short at the end
      {"/", longest + "n/..", "/"},
      {"/", "/" + std::string(255, 'a'), ""},  // input over 255
      {"/abc", std::string(251, 'a'), ""},     // joined over 255
      {"/", std::string(300, '/'), ""},
  };
}

// Every case through resolve(folder, path, out), out holding 128 bytes.
template <class Resolve>
void check_path_cases(Resolve resolve) {
  for (const PathCase& c : path_cases()) {
    char out[128] = "";
    bool ok = resolve(c.folder, c.path.c_str(), out);
    EXPECT_EQ(ok, !c.want.empty()) << c.folder << " + " << c.path;
    if (ok && !c.want.empty()) {
      EXPECT_EQ(std::string(out), c.want) << c.folder << " + " << c.path;
    }
  }
}

}  // namespace test_support
