// The path rule shared by every drive that keeps a current folder.
#include "firmware/files/path_normalise.h"

#include <string>

#include <gtest/gtest.h>

TEST(PathNormalise, JoinsDropsDotsAndBoundsTheResult) {
  const std::string longest = "/" + std::string(126, 'n');
  struct Case {
    const char* cwd;
    std::string path;
    const char* want;  // nullptr: refused
  } cases[] = {
      {"/", "a/./b", "/a/b"},
      {"/games", "../top.txt", "/top.txt"},
      {"/games", "lib/../x.py", "/games/x.py"},
      {"/", "../../..", "/"},
      {"/a", "", "/a"},
      {"/", "//a///b//", "/a/b"},
      {"/x", "/y", "/y"},
      {"/", longest, longest.c_str()},
      {"/", longest + "n", nullptr},                   // 128 characters
      {"/", longest + "/xy/..", longest.c_str()},      // long on the way, short at the end
      {"/", longest + "n/..", "/"},
      {"/", "/" + std::string(255, 'a'), nullptr},     // input over 255
      {"/abc", std::string(251, 'a'), nullptr},        // joined over 255
  };
  for (const Case& c : cases) {
    char out[128];
    bool ok = path_normalise(c.cwd, c.path.c_str(), out, 127);
    if (!c.want) {
      EXPECT_FALSE(ok) << c.cwd << " + " << c.path;
    } else {
      ASSERT_TRUE(ok) << c.cwd << " + " << c.path;
      EXPECT_EQ(std::string(out), c.want);
    }
  }
}
