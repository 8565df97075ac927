// The text-screen model of the video driver: an operation sends the board the
// same frames on the 40- and the 80-column screen, and only the 40-column
// screen keeps the cells in the shadow.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "firmware/video/eighty.h"
#include "firmware/video/text_screen.h"
#include "tests/support/link_fixture.h"

using namespace link_fixture;

namespace {

class TextScreenFrames : public CaptureTest {
 protected:
  void TearDown() override {
    forget_80_columns();
    eighty.wide_pen = eighty.wide_reverse = eighty.wide_cursor_x = eighty.wide_cursor_y = 0;
    CaptureTest::TearDown();
  }
};

struct Op {
  const char* name;
  std::function<void(const TextScreen&)> run;
  uint16_t cell;  // a cell the operation changes in the shadow
};

TEST_F(TextScreenFrames, AnOperationSendsTheSameFramesAtBothWidths) {
  static const uint8_t text[70] = "The quick brown fox jumps over the lazy dog, and over it again, twice";
  static const uint8_t colours[3] = {0x21, 0x21, 0x43};
  const Op ops[] = {
      {"text in two frames", [](const TextScreen& s) { screen_write_text(s, 130, text, 70); }, 199},
      {"colours", [](const TextScreen& s) { screen_write_colours(s, 41, colours, 3); }, 43},
      {"fill", [](const TextScreen& s) { screen_fill_cells(s, 2, 3, 'x', 5); }, 126},
      {"fill block", [](const TextScreen& s) { screen_fill_block(s, 1, 1, 3, 2, 'a', 'c'); }, 41},
      {"move block", [](const TextScreen& s) { screen_move_block(s, 0, 0, 2, 1, 5, 1); }, 42},
  };
  for (const Op& op : ops) {
    clear_shadow();
    std::memcpy(shadow_char, text, sizeof text);
    uint8_t before[1000];
    std::memcpy(before, shadow_char, sizeof before);
    uint8_t before_colour = shadow_colour[op.cell];
    set_colour(0x06);
    captured.clear();
    op.run(screen_40);
    const std::vector<uint8_t> narrow = captured;
    EXPECT_TRUE(shadow_char[op.cell] != before[op.cell] || shadow_colour[op.cell] != before_colour) << op.name;

    std::memcpy(before, shadow_char, sizeof before);
    set_columns(COLUMNS_80);
    set_pen_80(0x06);
    captured.clear();
    op.run(screen_80);
    EXPECT_EQ(captured, narrow) << op.name;
    EXPECT_EQ(std::memcmp(before, shadow_char, sizeof before), 0) << op.name << ": the shadow is the 40 columns'";
    set_columns(COLUMNS_40);
  }
}

TEST_F(TextScreenFrames, TheWidthsDifferInTheirCursorAndTheirPenRuns) {
  // 40 columns: the board's text cursor follows, and a cursor off the screen
  // keeps that coordinate; 80: nothing is sent, and the cursor is cut.
  set_cursor(3, 4);
  captured.clear();
  screen_set_cursor(screen_40, 45, 7);
  EXPECT_EQ(captured, frame_of(VID_SET_CURSOR, {3, 7}));
  captured.clear();
  screen_set_cursor(screen_80, 90, 30);
  EXPECT_TRUE(captured.empty());
  EXPECT_EQ(eighty.wide_cursor_x * 100 + eighty.wide_cursor_y, 7924);

  // Cells of one colour: the 40-column screen sends the pen once and back;
  // the 80-column one sends it for the run and back even when it is the pen.
  static const uint8_t chars[2] = {'o', 'k'}, colours[2] = {0x06, 0x06};
  set_colour(0x06);
  captured.clear();
  screen_write_cells(screen_40, 0, chars, colours, nullptr, 2);
  EXPECT_EQ(captured, frame_of(VID_PUT_CHARS, {0, 0, 'o', 'k'}));
  eighty.wide_pen = 0x06;
  captured.clear();
  screen_write_cells(screen_80, 0, chars, colours, nullptr, 2);
  std::vector<uint8_t> wanted = frame_of(VID_SET_PEN, {0x06});
  for (const auto& f : {frame_of(VID_PUT_CHARS, {0, 0, 'o', 'k'}), frame_of(VID_SET_PEN, {0x06})})
    wanted.insert(wanted.end(), f.begin(), f.end());
  EXPECT_EQ(captured, wanted);
}

}  // namespace
