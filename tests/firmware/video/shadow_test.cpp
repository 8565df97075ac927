// The screen shadow and its text primitives: the frames they send, and, with a
// real video board behind port 2, the board agreeing with the shadow after each.
#include <gtest/gtest.h>

#include <cstring>

#include "firmware/video/screen_ops.h"
#include "tests/support/link_fixture.h"

using namespace link_fixture;
using Bytes = std::vector<uint8_t>;

namespace {

// Uses the capturing fixture, which checks the frames the shadow primitives send.
class ShadowFrames : public CaptureTest {};

// Each pair is checked in both directions. Setting the pen to 0x10, which the table maps onto
// itself, does not mark cell (0,0) as reversed.
TEST_F(ShadowFrames, ReversedColourTable) {
  const uint8_t table[][2] = {{0x21, 0x03}, {0x00, 0x11}, {0x11, 0x00}, {0x10, 0x10}, {0x06, 0x71}};
  for (const auto& row : table) {
    EXPECT_EQ(reversed_colour(row[0]), row[1]) << int(row[0]);
    EXPECT_EQ(reversed_colour(row[1]), row[0]) << int(row[0]);
  }
  set_colour(0x10);
  EXPECT_EQ(is_reversed_at(0, 0), 0);
}

// Each of the alternating colours starts a new run, so each of the four cells gets its own pen
// frame and put frame. A last pen frame then puts back 0x06. The shadow keeps each cell's own
// colour.
TEST_F(ShadowFrames, WriteCellsSendsOnePenPerRunAndPutsThePenBack) {
  set_colour(0x06);
  captured.clear();
  const uint8_t chars[4] = {'a', 'b', 'c', 'd'};
  const uint8_t colours[4] = {0x01, 0x02, 0x01, 0x02};
  write_cells(40, chars, colours, nullptr, 4);
  Bytes types;
  for (const auto& f : frames()) types.push_back(f[1]);
  const Bytes expected = {VID_SET_PEN, VID_PUT_CHARS, VID_SET_PEN, VID_PUT_CHARS, VID_SET_PEN, VID_PUT_CHARS,
                          VID_SET_PEN, VID_PUT_CHARS, VID_SET_PEN};
  EXPECT_EQ(types, expected);
  EXPECT_EQ(frames().back(), frame_of(VID_SET_PEN, {0x06}));
  EXPECT_EQ(0, std::memcmp(screen_shadow.colours + 40, colours, 4));

  captured.clear();
  const uint8_t same[4] = {0x06, 0x06, 0x06, 0x06};
  write_cells(80, chars, same, nullptr, 4);
  ASSERT_EQ(frames().size(), 1u);  // the pen already is the run's colour
  EXPECT_EQ(frames()[0][1], VID_PUT_CHARS);
}

// On a reversed screen the board is sent the pen 0x03, which the table gives for 0x21. The shadow
// keeps the plain 0x21.
TEST_F(ShadowFrames, WriteCellsOnAReversedScreenSendsTheReversedPen) {
  set_reverse_flag(1);
  captured.clear();
  const uint8_t ch = 'z', colour = 0x21;
  write_cells(0, &ch, &colour, nullptr, 1);
  EXPECT_EQ(frames()[0], frame_of(VID_SET_PEN, {0x03}));
  EXPECT_EQ(screen_shadow.colours[0], 0x21);
}

// Cell (30,24) is 990, so a count of 20 would pass cell 999 and is cut to 10.
TEST_F(ShadowFrames, WritersStopAtTheLastCell) {
  fill_cells(30, 24, 'x', 20);
  ASSERT_EQ(frames().size(), 1u);
  EXPECT_EQ(frames()[0], frame_of(VID_FILL_CELLS, {30, 24, 'x', 10}));
  EXPECT_EQ(screen_shadow.chars[999], 'x');

  // Text and colour writes near the end are cut there; past the end nothing is sent.
  captured.clear();
  Bytes text(20, 'T');
  write_text(990, text.data(), 20);
  write_colour_bytes(995, text.data(), 20);
  write_text(1000, text.data(), 5);
  ASSERT_EQ(frames().size(), 2u);
  // Cell 990 leaves room for 10 characters and 995 for 5, and each length adds the 2 cell bytes.
  // The write at 1000 sends nothing.
  EXPECT_EQ(frames()[0][2], 2 + 10);
  EXPECT_EQ(frames()[1][2], 2 + 5);
}

// Bank 4, the multicolour pen 0x13, a palette run of 7 starting at entry 10, and range 8 are each
// refused without a frame. Bank 3 on row 24 is accepted.
TEST_F(ShadowFrames, RefusedSettingsChangeNothingAndSendNothing) {
  const uint8_t bad_bank = 4, banks_ok = 3;
  const uint16_t colour = 0x1234;
  set_row_banks(0, &bad_bank, 1);
  set_multipen(0x13);
  set_palette(0, 10, &colour, 7);
  EXPECT_FALSE(set_cycle_range(8, 0, 5, 1, 0));
  EXPECT_TRUE(captured.empty());
  set_row_banks(24, &banks_ok, 1);
  EXPECT_EQ(shadow_row_bank(24), 3);
  EXPECT_EQ(palette_entry(70), default_palette[6]);
}

// A column of 45 is off the screen, so the old x of 10 is kept. The row 3 is still applied and
// sent.
TEST_F(ShadowFrames, CursorKeepsAnOutOfRangeCoordinateAndStillSends) {
  set_cursor(10, 10);
  captured.clear();
  set_cursor(45, 3);
  EXPECT_EQ(frames()[0], frame_of(VID_SET_CURSOR, {10, 3}));
}

// Mode 1 with the mask 0x01 starts range 0. Mode 2 with the mask 0x03 leaves range 0 running and
// range 1 stopped.
TEST_F(ShadowFrames, CyclingModeTwoKeepsTheRunningFlags) {
  ASSERT_TRUE(set_cycle_range(0, 1, 5, 2, 0));
  ASSERT_TRUE(set_cycle_range(1, 6, 9, 2, 1));
  set_cycling(0x01, 1);
  set_cycling(0x03, 2);
  CycleRange r0, r1;
  cycle_range(0, &r0);
  cycle_range(1, &r1);
  EXPECT_EQ(r0.on, 1);
  EXPECT_EQ(r1.on, 0);
}


// Runs the shadow against the emulated board.
class ShadowOnBoard : public BoardTest {};

TEST_F(ShadowOnBoard, BoardAgreesWithTheShadowAfterEveryPrimitive) {
  const uint8_t text[] = "Hello, board";
  const uint8_t colours[6] = {0x21, 0x21, 0x06, 0x06, 0x35, 0x00};
  const uint8_t layers[6] = {0x01, 0x00, 0x12, 0x13, 0x00, 0x01};
  // This buffer holds 3 bytes for each cell of the 10 x 3 rectangle saved in the "save and
  // restore" step.
  uint8_t saved[3 * 10 * 3];
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"clear screen", [] { clear_screen(' '); }},
      {"pen and text", [&] { set_colour(0x06); write_text(41, text, 12); }},
      {"colour bytes", [&] { write_colour_bytes(41, colours, 6); }},
      {"cells with layers", [&] { write_cells(200, text, colours, layers, 6); }},
      {"row", [&] { write_row(5, 7, 6, text, colours, layers); }},
      {"multicolour pen and fill", [] { set_multipen(0x52); fill_cells(30, 24, 'x', 20); set_multipen(0); }},
      {"graphics set and put", [] { set_charset(1); put_char(39, 24, 'g'); set_charset(0); }},
      {"cell colour", [] { set_cell_colour(3, 3, 1); }},
      {"reversed screen", [] { set_screen_reverse(1); }},
      {"text while reversed", [&] { write_text(400, text, 5); set_screen_reverse(0); }},
      {"charset bits", [&] { write_charset_bits(995, layers, 6); }},
      {"multi bits", [&] { write_multi_bits(990, layers, 6); }},
      {"move down from the bottom up", [] { move_block(0, 0, 0, 1, 40, 24, 1, ' '); }},
      {"move up", [] { move_block(0, 1, 0, 0, 40, 24, 0, 0); }},
      {"move cut at the right edge", [] { move_block(35, 0, 38, 0, 10, 1, 1, '.'); }},
      {"rotate left", [] { scroll_rows(0, 1, -1); }},
      {"shift right", [] { scroll_rows_fine(1, 2, 3, 2); }},
      {"sequence fill", [] { fill_block(38, 0, 4, 2, 'A', 'C'); }},
      {"logo", [] { draw_logo(10, 10); }},
      {"set rows to graphics", [] { set_charset_rows(1, 20, 3); }},
      {"multicolour rectangle", [] { fill_multi_rect(30, 20, 15, 10, 0x32); }},
      {"lines", [] { draw_line(-5, 0, 44, 0, '-'); draw_line(0, 24, 39, 0, '/'); draw_hline(-3, 50, 12, '='); draw_vline(20, -4, 30, '|'); }},
      {"save and restore", [&] { save_rect(30, 5, 10, 3, saved); clear_screen('#'); restore_rect(30, 5, 10, 3, saved); }},
      {"scroll with the console's board command", [] { scroll_up(); vid_scroll_up(); }},
  };
  for (const Step& step : steps) {
    step.run();
    // shadow_mismatches lists each cell where the board and the shadow differ, so after each step
    // it must be empty.
    EXPECT_EQ(shadow_mismatches(), std::vector<std::string>{}) << step.what;
  }
  // Every frame was taken: none bad, none refused.
  uint16_t counters[8];
  ASSERT_TRUE(vid_link_stats(counters));
  EXPECT_EQ(counters[0], 0);
  EXPECT_EQ(counters[1], 0);
  // The comparison sees a change made on one side only.
  VideoBoardSnapshot snap = board_snapshot();
  EXPECT_EQ(snap.started, 1);
  EXPECT_EQ(snap.characters[0], '#');
  EXPECT_EQ(snap.characters[960], 0);
  // Changing a bit in the shadow alone produces exactly one mismatch, named after that cell.
  screen_shadow.layers[999] ^= 0x10;
  EXPECT_EQ(shadow_mismatches(), std::vector<std::string>{"layer 999"});
}

// After the restart and vid_service, the board matches the shadow again. Palette bank 1 entry 3 is
// index 16 + 3 of the 64 entries, and an entry that was never set keeps its default colour.
TEST_F(ShadowOnBoard, BoardRestartIsFollowedByTheWholeShadow) {
  const uint8_t text[] = "kept across a restart";
  set_colour(0x35);
  write_text(500, text, 21);
  const uint16_t red = 0xF800;
  set_palette(1, 3, &red, 1);
  set_border_colour(9);
  // The board restarts (pin 52 pulse) and says hello at its next frame.
  EmuPinWrite(52, HIGH);
  EmuPinWrite(52, LOW);
  EmuVideoBoardFrame();
  EmuVideoBoardFrame();
  vid_service();
  EXPECT_EQ(shadow_mismatches(), std::vector<std::string>{});
  uint32_t palette[64];
  EmuVideoPalette64(palette);
  EXPECT_EQ(palette[16 + 3], EmuRgb565ToRgb(0xF800));
  EXPECT_EQ(palette[5], EmuRgb565ToRgb(default_palette[5]));
  EXPECT_EQ(EmuBorderColourIndex(), 9);
}


}  // namespace
