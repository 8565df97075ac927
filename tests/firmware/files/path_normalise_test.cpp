// The path rule shared by every drive that keeps a current folder.
#include "firmware/files/path_normalise.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/path_cases.h"

TEST(PathNormalise, JoinsDropsDotsAndBoundsTheResult) {
  test_support::check_path_cases([](const char* folder, const char* path, char* out) {
    return path_normalise(folder, path, out, 127);
  });
}
