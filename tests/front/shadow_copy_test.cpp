// The script runner's copy of the firmware's screen shadow: taken at each
// port-2 write, read whole from another thread.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "front/shadow_copy.h"

namespace {

TEST(ShadowCopy, TakenAtEachWriteAndReadFromAnotherThread) {
  static uint8_t chars[1000], colours[1000];
  std::memset(chars, 'k', 1000);
  std::memset(colours, 0x06, 1000);
  EmuSetShadowSource(chars, colours);
  EmuShadowCopy();
  chars[0] = 'z';  // not copied until the next write
  uint8_t got_chars[1000], got_colours[1000];
  EmuShadowCopyRead(got_chars, got_colours);
  EXPECT_EQ(got_chars[0], 'k');
  EXPECT_EQ(got_colours[999], 0x06);

  // The rest of the state a script compares comes with the same copy, from a
  // thread other than the one writing the shadow.
  static uint8_t layers[1000], rows[25];
  uint8_t cursor_x = 7, cursor_y = 24, pen = 0x41;
  std::memset(layers, 0x21, 1000);
  std::memset(rows, 3, 25);
  EmuSetShadowStateSource(layers, rows, &cursor_x, &cursor_y, &pen);
  EmuShadowCopy();
  layers[5] = 0;
  cursor_x = 8;
  static ShadowCopyState state;
  std::thread([] { EmuShadowCopyReadState(&state); }).join();
  EXPECT_EQ(state.chars[0], 'z');
  EXPECT_EQ(state.colours[0], 0x06);
  EXPECT_EQ(state.layers[5], 0x21);
  EXPECT_EQ(state.row_colours[24], 3);
  EXPECT_EQ(state.cursor_x, 7);
  EXPECT_EQ(state.cursor_y, 24);
  EXPECT_EQ(state.pen, 0x41);
  EmuSetShadowStateSource(nullptr, nullptr, nullptr, nullptr, nullptr);
  EmuSetShadowSource(nullptr, nullptr);
}

}  // namespace
