// Block graphics and the double buffer: what the shadow holds, the frames the
// firmware sends, and (with the board in the build) that a real board drawing
// the same commands ends with the same cells as the shadow.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "firmware/video/blocks.h"
#include "firmware/video/double_buffer.h"
#include "firmware/video/screen_ops.h"
#include "tests/support/link_fixture.h"

using namespace link_fixture;

namespace {

using Frame = std::vector<uint8_t>;

void reset_blocks() {
  viewport_close(0);
  video_link.double_buffer_on_flag = 0;
  video_link.double_buffer_cells = 0;
  video_link.border_request_on = 0;
}

uint8_t cell(int x, int y) { return screen_shadow.chars[y * 40 + x]; }

// Type and payload of each frame.
std::vector<std::pair<uint8_t, Frame>> commands(const std::vector<Frame>& frames) {
  std::vector<std::pair<uint8_t, Frame>> out;
  for (const Frame& f : frames) out.push_back({f[1], Frame(f.begin() + 3, f.end() - 1)});
  return out;
}

class Blocks : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    reset_blocks();
  }
  std::vector<std::pair<uint8_t, Frame>> sent() {
    auto out = commands(frames());
    captured.clear();
    return out;
  }
};

TEST_F(Blocks, PlotCodesTheCellAndSendsThePlot) {
  block_plot(0, 0, 1);
  EXPECT_EQ(cell(0, 0), 1);
  block_plot(1, 1, 2);
  // Top-left in ink 1 plus bottom-right in ink 2 codes as 179; clearing the top-left then leaves
  // 168, the bottom-right ink-2 pixel alone.
  EXPECT_EQ(cell(0, 0), 179);
  block_plot(0, 0, 0);
  EXPECT_EQ(cell(0, 0), 168);
  EXPECT_EQ(block_point(1, 1), 2);
  EXPECT_EQ(block_point(0, 0), 0);
  block_plot(-1, 0, 1);  // off the grid: nothing, not even a frame
  block_plot(80, 0, 1);
  block_plot(0, 50, 1);
  auto s = sent();
  // Only the three on-grid plots made frames, so the second one is the ink-2 plot, whose payload
  // is x, y and mode.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[1], std::make_pair(uint8_t(VID_PLOT), Frame{1, 1, 2}));
  EXPECT_EQ(block_point(-1, 0) + block_point(80, 0) + block_point(0, 50), 0);
}

TEST_F(Blocks, PlotReplacesLettersAndGraphicsCells) {
  screen_shadow.chars[0] = 'A';
  screen_shadow.chars[1] = 3;  // reads as blocks only in the text set
  // Bit 0x20 in the layer byte marks the cell as drawn from the graphics set, so its code 3 reads
  // as no pixels, just as the letter does.
  screen_shadow.layers[1] = 1 | 0x20;
  screen_shadow.colours[0] = 0x47;
  EXPECT_EQ(block_point(2, 0), 0);
  EXPECT_EQ(block_point(3, 0), 0);
  block_plot_local(1, 1, 1);
  block_plot_local(2, 0, 2);
  // Plotting into such a cell starts from an empty block: bottom-right in ink 1 gives 8 and
  // top-left in ink 2 gives 161; the layer byte is cleared but the colour is kept.
  EXPECT_EQ(cell(0, 0), 8);
  EXPECT_EQ(cell(1, 0), 161);
  EXPECT_EQ(screen_shadow.layers[1], 0);
  EXPECT_EQ(screen_shadow.colours[0], 0x47);
  EXPECT_TRUE(frames().empty());  // local drawing sends nothing
}

TEST_F(Blocks, MixedTablesRoundTrip) {
  for (int c = 0; c < 256; c++) {
    uint8_t i1, i2;
    block_decode(static_cast<uint8_t>(c), &i1, &i2);
    // Block codes are 0 to 15 and 161 to 225. That is 16 + 65 = 81 codes, as many as the ways to
    // set four pixels each to off, ink 1 or ink 2. Only these must encode back to themselves.
    bool block = c < 16 || (c >= 161 && c <= 225);
    if (block) {
      EXPECT_EQ(block_encode(i1, i2), c) << c;
    }
    // Every byte, block code or not, decodes to two masks that never share a bit, so no pixel is
    // ever in both inks.
    EXPECT_EQ(i1 & i2, 0) << c;
  }
  EXPECT_EQ(block_encode(1, 2), 176);
  EXPECT_EQ(block_encode(14, 1), 225);
  // The sine table is indexed in degrees and scaled so that 1.0 is 2097152 (2^21); sin 30 is half
  // of that.
  EXPECT_EQ(sine_table[90], 2097152);
  EXPECT_EQ(sine_table[30], 1048576);
}

TEST_F(Blocks, BoxOutlineIsFourLinesInOrder) {
  // Fill 1 draws an outline. The corners come in swapped and go out ordered, x 4 to 20 and y 3 to
  // 9. They are sent as top, bottom, left and right lines, each with the payload x1, y1, x2, y2,
  // mode.
  block_line(20, 9, 4, 3, 1, 1);
  auto s = sent();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].second, (Frame{4, 3, 20, 3, 1}));
  EXPECT_EQ(s[1].second, (Frame{4, 9, 20, 9, 1}));
  EXPECT_EQ(s[2].second, (Frame{4, 3, 4, 9, 1}));
  EXPECT_EQ(s[3].second, (Frame{20, 3, 20, 9, 1}));
  for (auto& c : s) EXPECT_EQ(c.first, VID_LINE);
  EXPECT_EQ(block_point(12, 3), 1);
  EXPECT_EQ(block_point(4, 6), 1);
  EXPECT_EQ(block_point(12, 6), 0);
}

TEST_F(Blocks, FilledBoxGoesAsFillBlockRectangles) {
  // Pixels 2 to 9 by 2 to 5 are exactly cells 1 to 4 by 1 to 2, so one rectangle of code 15 (every
  // pixel ink 1) covers it; the payload is x, y, width, height, then the code twice.
  block_line(2, 2, 9, 5, 1, 2);  // cells (1..4, 1..2) whole
  auto s = sent();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0], std::make_pair(uint8_t(VID_FILL_BLOCK), Frame{1, 1, 4, 2, 15, 15}));

  block_line(1, 1, 200, 200, 2, 2);  // cut at column 79 and row 49
  // Clipping keeps the far corner pixel, and pixel (0, 1) lies left of the box, so it stays off.
  EXPECT_EQ(block_point(79, 49), 2);
  EXPECT_EQ(block_point(0, 1), 0);
  s = sent();
  // Corner (0, 0) holds 168 (bottom right), the rest of row 0 and column 0
  // hold half cells, the inside full ink-2 cells.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].second, (Frame{0, 0, 1, 1, 168, 168}));
  EXPECT_EQ(s[1].second, (Frame{1, 0, 39, 1, 172, 172}));
  EXPECT_EQ(s[2].second, (Frame{0, 1, 1, 24, 170, 170}));
  EXPECT_EQ(s[3].second, (Frame{1, 1, 39, 24, 175, 175}));

  block_line(80, 0, 90, 10, 1, 2);  // left edge off the grid: nothing
  EXPECT_TRUE(sent().empty());
}

TEST_F(Blocks, WholeGridFillIsOneCommand) {
  // Paint floods from (5, 5). Over an empty grid the whole 40 by 25 screen turns ink 1, and that
  // goes out as one rectangle.
  paint(5, 5, 1);
  auto s = sent();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0], std::make_pair(uint8_t(VID_FILL_BLOCK), Frame{0, 0, 40, 25, 15, 15}));
  for (int i = 0; i < 1000; i++) ASSERT_EQ(screen_shadow.chars[i], 15);
  paint(5, 5, 1);  // already ink 1: nothing
  // A negative start lies off the grid, so it sends nothing.
  paint(-1, 5, 0);
  EXPECT_TRUE(sent().empty());
}

// Dots at every odd (x, y): the area around them splits into so many runs that
// the 128 seeds overflow many times; the rescan still reaches every pixel.
TEST_F(Blocks, FillWithMoreSeedsThanTheStackHoldsFillsTheWholeArea) {
  // 40 × 25 = 1000 dots of ink 1, one per cell, leave 4000 − 1000 = 3000 pixels for the fill to
  // reach.
  for (int y = 1; y < 50; y += 2)
    for (int x = 1; x < 80; x += 2) block_plot_local(x, y, 1);
  block_fill(0, 0, 2);
  int off = 0, ink1 = 0, ink2 = 0;
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 80; x++) {
      int v = block_point(x, y);
      (v == 0 ? off : v == 1 ? ink1 : ink2)++;
    }
  // Every pixel ends up either a dot or filled, and none is left off.
  EXPECT_EQ(off, 0);
  EXPECT_EQ(ink1, 1000);
  EXPECT_EQ(ink2, 3000);
}

TEST_F(Blocks, FillStopsAtARingAndEllipseSendsOneCommand) {
  // Angles 0 to 360 with a last argument of 0 give a full ring without a fill.
  block_ellipse(40, 25, 20, 12, 1, 0, 360, 0);
  auto s = sent();
  ASSERT_EQ(s.size(), 1u);
  // Angles travel as big-endian 16-bit pairs: 0 is 0, 0, and 360 (0x168) is 1, 0x68.
  EXPECT_EQ(s[0], std::make_pair(uint8_t(VID_ELLIPSE), Frame{40, 25, 20, 12, 1, 0, 0, 1, 0x68}));
  int ring = 0;
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 80; x++) ring += block_point(x, y) == 1;
  EXPECT_EQ(ring, 92);
  block_fill(40, 25, 2);
  // The ring's left side is at x 20, so the fill reaches 21 inside but not 19 outside, nor the
  // corner.
  EXPECT_EQ(block_point(40, 25), 2);
  EXPECT_EQ(block_point(21, 25), 2);
  EXPECT_EQ(block_point(19, 25), 0);
  EXPECT_EQ(block_point(0, 0), 0);
}

TEST_F(Blocks, EllipseArcsAndNothingForZeroRadii) {
  // Zero or negative radii draw and send nothing, whatever the fill.
  block_ellipse(40, 25, 0, 0, 1, 0, 360, 0);
  block_ellipse(40, 25, -4, -1, 1, 0, 360, 1);
  EXPECT_TRUE(sent().empty());
  // Equal start and end angles leave a single pixel on.
  block_ellipse(40, 25, 20, 12, 1, 45, 45, 0);
  std::set<std::pair<int, int>> on;
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 80; x++)
      if (block_point(x, y)) on.insert({x, y});
  EXPECT_EQ(on, (std::set<std::pair<int, int>>{{50, 15}}));
  // Mode 0 erases the whole ring, so only the quarter arc drawn next is on for the check below.
  block_ellipse(40, 25, 20, 12, 0, 0, 360, 0);
  block_ellipse(40, 25, 20, 12, 1, 0, 90, 0);  // upper right quarter
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 80; x++)
      if (block_point(x, y)) {
        EXPECT_TRUE(x >= 40 && y <= 25) << x << "," << y;
      }
  // Angle 0 lands at the right end (60, 25) and 90 at the top (40, 13), so angles turn
  // counterclockwise as seen on the screen, where y grows downwards.
  EXPECT_EQ(block_point(60, 25), 1);
  EXPECT_EQ(block_point(40, 13), 1);
  // Negative angles travel as 16 bits.
  sent();
  block_ellipse(40, 25, 20, 12, 1, -90, 90, 0);
  auto s = sent();
  // As 16 bits, -90 is 65536 − 90 = 65446, which is 0xFFA6.
  EXPECT_EQ(s[0].second, (Frame{40, 25, 20, 12, 1, 0xFF, 0xA6, 0, 90}));
}

TEST_F(Blocks, PolygonCountsAreCutTo125Points) {
  int8_t pts[400];
  for (int i = 0; i < 200; i++) {
    pts[2 * i] = static_cast<int8_t>(i % 80);
    pts[2 * i + 1] = static_cast<int8_t>(i % 50);
  }
  block_polygon(pts, 100, 100);
  auto s = sent();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].first, VID_POLYGONS);
  // The payload is two count bytes followed by at most 125 x, y pairs: 2 + 2 × 125 = 252 bytes.
  // Its last byte is pts[249], the y of point 124.
  ASSERT_EQ(s[0].second.size(), 252u);
  EXPECT_EQ(s[0].second[0], 100);
  EXPECT_EQ(s[0].second[1], 25);
  EXPECT_EQ(s[0].second[251], static_cast<uint8_t>(pts[249]));

  block_polygon(pts, -3, 500);
  s = sent();
  // A negative count goes as 0, and one above 125 goes as 125.
  EXPECT_EQ(s[0].second[0], 0);
  EXPECT_EQ(s[0].second[1], 125);
}

TEST_F(Blocks, PolylineLeavesOutNegativePoints) {
  int8_t pts[] = {-5, 5, 10, 5, 10, 8};
  // The point (-5, 5) is dropped, so only the segment from (10, 5) to (10, 8) is drawn, 4 pixels.
  block_polyline(pts, 3, 1);
  int n = 0;
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 80; x++) n += block_point(x, y);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(block_point(10, 6), 1);
  int8_t one[] = {3, 4};
  // A polyline of a single point still plots that pixel.
  block_polyline(one, 1, 2);
  EXPECT_EQ(block_point(3, 4), 2);
}

TEST_F(Blocks, FillBlockCellsAreWrittenInTheTextSet) {
  set_charset(1);
  set_multipen(0x32);
  // Drops the charset and pen frames themselves, so the list below holds only the box's frames.
  sent();
  block_line(0, 0, 3, 1, 1, 2);
  auto s = sent();
  // Block codes read as blocks only in the text set. The rectangle is therefore wrapped: first a
  // switch to set 0 with pen 0, then a switch back to set 1 and pen 0x32. The firmware's own
  // charset stays 1.
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0], std::make_pair(uint8_t(VID_SET_CHARSET), Frame{0}));
  EXPECT_EQ(s[1], std::make_pair(uint8_t(VID_MULTI_PEN), Frame{0}));
  EXPECT_EQ(s[2].first, VID_FILL_BLOCK);
  EXPECT_EQ(s[3], std::make_pair(uint8_t(VID_SET_CHARSET), Frame{1}));
  EXPECT_EQ(s[4], std::make_pair(uint8_t(VID_MULTI_PEN), Frame{0x32}));
  EXPECT_EQ(current_charset(), 1);
}

// ---- Double buffer ---------------------------------------------------------------------------

TEST_F(Blocks, DoubleBufferWidensPixelsToCells) {
  // Arguments are x, y, width and height in pixels. Pixels 1 to 2 lie in cells 0 to 1, so the
  // region widens to 2 by 2 cells (4 cells), and a viewport opens.
  EXPECT_EQ(set_double_buffer(1, 1, 2, 2, 1), 1);
  auto s = sent();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0], std::make_pair(uint8_t(VID_DOUBLE_BUFFER), Frame{0, 0, 2, 2}));
  EXPECT_EQ(video_link.double_buffer_cells, 4);
  EXPECT_EQ(double_buffer_active(), 1);
  EXPECT_TRUE(viewport.open);

  // Each refusal returns 0 and sends nothing: a right edge at 81 lies past the grid, then a
  // negative x, then a zero width.
  EXPECT_EQ(set_double_buffer(0, 0, 81, 2, 1), 0);
  EXPECT_EQ(set_double_buffer(-1, 0, 2, 2, 1), 0);
  EXPECT_EQ(set_double_buffer(0, 0, 0, 2, 1), 0);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(video_link.double_buffer_region[2], 2);  // unchanged

  // Switch 0 ends the double buffer and returns 1 whether or not one was on.
  EXPECT_EQ(set_double_buffer(0, 0, 0, 0, 0), 1);
  s = sent();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].first, VID_END_DOUBLE_BUFFER);
  EXPECT_EQ(set_double_buffer(0, 0, 0, 0, 0), 1);  // none on: nothing sent
  EXPECT_TRUE(sent().empty());

  // A taken double buffer answers with the switch it was given, as a byte.
  EXPECT_EQ(set_double_buffer(0, 0, 2, 2, 7), 7);
  // 0x105 cut to a byte is 5; taking a new region while one is on is accepted.
  EXPECT_EQ(set_double_buffer(0, 0, 2, 2, 0x105), 5);
  EXPECT_EQ(double_buffer_active(), 1);
}

TEST_F(Blocks, BorderLimitsTheDoubleBuffer) {
  set_border(1);
  sent();
  // With the border on, only 512 cells fit.
  EXPECT_EQ(double_buffer_capacity(), 512);
  EXPECT_EQ(set_double_buffer(0, 4, 80, 44, 1), 0);  // 40 x 22 = 880 cells
  EXPECT_EQ(set_double_buffer(0, 0, 64, 32, 1), 1);  // 32 x 16 = 512 cells
  set_border(0);
  EXPECT_EQ(set_double_buffer(0, 0, 80, 30, 1), 1);  // 600 cells: the old one ends first
  auto s = sent();
  // s[0] is the 512-cell buffer; the border frame and then the end of that buffer come before the
  // 600-cell one.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[1], std::make_pair(uint8_t(VID_BORDER), Frame{0}));
  EXPECT_EQ(s[2].first, VID_END_DOUBLE_BUFFER);
  EXPECT_EQ(s[3], std::make_pair(uint8_t(VID_DOUBLE_BUFFER), Frame{0, 0, 40, 15}));
  set_border(1);  // ends the 600-cell double buffer first
  s = sent();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].first, VID_END_DOUBLE_BUFFER);
  EXPECT_EQ(s[1], std::make_pair(uint8_t(VID_BORDER), Frame{1}));
  // Ending it this way also closes the viewport.
  EXPECT_FALSE(viewport.open);
  EXPECT_EQ(double_buffer_active(), 0);
}

TEST_F(Blocks, DrawingInsideTheDoubleBufferShowsAfterTheFlip) {
  set_double_buffer(0, 0, 10, 10, 1);
  // Inside the region the plot goes into the viewport, and the shadow keeps 0. (20, 1) lies
  // outside, at the bottom left of cell (10, 0) in ink 1, which is code 4.
  block_plot(1, 1, 1);
  block_plot(20, 1, 1);  // outside: straight into the shadow
  EXPECT_EQ(cell(0, 0), 0);
  EXPECT_EQ(cell(10, 0), 4);
  EXPECT_EQ(block_point(1, 1), 1);  // reads the viewport
  sent();
  // The flip copies the viewport into the shadow, giving cell (0, 0) the bottom-right ink-1 code
  // 8, and keeps the viewport open for more drawing.
  double_buffer_flip();
  EXPECT_EQ(cell(0, 0), 8);
  EXPECT_TRUE(viewport.open);
  auto s = sent();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].first, VID_FLIP);

  block_plot(0, 0, 1);
  clear_screen(' ');  // drops the double buffer without copying back
  EXPECT_FALSE(viewport.open);
  EXPECT_EQ(double_buffer_active(), 0);
  EXPECT_EQ(cell(0, 0), ' ');
  s = sent();
  // Dropping it that way sends no end frame either.
  for (auto& c : s) EXPECT_NE(c.first, VID_END_DOUBLE_BUFFER);
}

TEST_F(Blocks, FilledBoxOverlappingTheDoubleBufferGoesAsLines) {
  set_double_buffer(0, 0, 4, 4, 1);
  sent();
  // The box crosses the region's edge, so instead of rectangles it goes as one line per pixel row,
  // rows 2 to 4, each from x 2 to 5.
  block_line(2, 2, 5, 4, 1, 2);
  auto s = sent();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], std::make_pair(uint8_t(VID_LINE), Frame{2, 2, 5, 2, 1}));
  EXPECT_EQ(s[2], std::make_pair(uint8_t(VID_LINE), Frame{2, 4, 5, 4, 1}));
  EXPECT_EQ(cell(1, 1), 0);  // in the viewport until the flip
  paint(60, 40, 2);          // ends the double buffer first
  // Ending the buffer copies the viewport back, so the box's ink-1 pixels fill cell (1, 1) with
  // code 15.
  EXPECT_EQ(cell(1, 1), 15);
  EXPECT_EQ(sent()[0].first, VID_END_DOUBLE_BUFFER);
}

// ---- Against a real board ---------------------------------------------------------------------

class BlocksOnBoard : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    reset_blocks();
  }
};

// Prints the given label beside the list of cells where board and shadow differ.
#define EXPECT_AGREE(what) EXPECT_EQ(shadow_mismatches(), std::vector<std::string>{}) << what

TEST_F(BlocksOnBoard, EveryDrawingLeavesBoardAndShadowAlike) {
  clear_screen(0);
  // A fixed seed makes every run repeat the same 300 operations.
  uint32_t seed = 12345;
  auto rnd = [&seed](int n) {
    // A linear congruential step with the common C rand constants; the low 8 bits are dropped
    // because they repeat with short periods.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int round = 0; round < 300; round++) {
    int kind = rnd(8);
    uint8_t mode = static_cast<uint8_t>(rnd(4));
    // Ranges reach past the 80 by 50 grid and past 360 degrees, so off-grid and clipped cases are
    // drawn as well.
    switch (kind) {
      case 0:
        block_plot(rnd(84), rnd(54), mode);
        break;
      case 1:
      case 2:
        block_line(static_cast<uint8_t>(rnd(100)), static_cast<uint8_t>(rnd(60)), static_cast<uint8_t>(rnd(100)),
                   static_cast<uint8_t>(rnd(60)), mode, static_cast<uint8_t>(rnd(3)));
        break;
      case 3:
        block_ellipse(rnd(90), rnd(60), rnd(45), rnd(30), mode, rnd(400), rnd(400), 0);
        break;
      case 4: {
        int8_t pts[40];
        for (auto& p : pts) p = static_cast<int8_t>(rnd(100) - 10);
        block_polygon(pts, rnd(6), rnd(14));
        break;
      }
      case 5:
        paint(rnd(80), rnd(50), rnd(3));
        break;
      case 6:
        if (rnd(2)) set_double_buffer(rnd(60), rnd(40), 1 + rnd(40), 1 + rnd(30), 1);
        else double_buffer_flip();
        break;
      case 7:
        if (rnd(3) == 0) set_double_buffer(0, 0, 0, 0, 0);
        else set_charset(static_cast<uint8_t>(rnd(2)));
        break;
    }
    // Stops at the first round where board and shadow differ, naming the round and the kind.
    ASSERT_TRUE(shadow_mismatches().empty()) << "round " << round << " kind " << kind;
  }
  // Ends any double buffer still on before the final compare.
  double_buffer_off();
  EXPECT_AGREE("at the end");
}

TEST_F(BlocksOnBoard, FilledEllipseAndFlipAgree) {
  clear_screen(0);
  set_double_buffer(10, 10, 40, 20, 1);
  block_ellipse(30, 20, 12, 8, 1, 0, 360, 0);
  // A diagonal in ink 2 crosses both the region and the area outside it.
  block_line(0, 0, 79, 49, 2, 0);
  double_buffer_flip();
  EXPECT_AGREE("after the flip");
  block_ellipse(30, 20, 12, 8, 1, 0, 360, 1);  // the fill ends the double buffer
  EXPECT_EQ(double_buffer_active(), 0);
  EXPECT_AGREE("after the filled ellipse");
  set_charset(1);
  // The filled box runs with charset 1, so its switch to set 0 and back must leave the board
  // matching the shadow.
  block_line(50, 10, 70, 40, 1, 2);
  EXPECT_AGREE("filled box with the graphics set as the pen's");
}

}  // namespace
