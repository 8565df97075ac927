// Block pixels on the board: the cell coding, lines, ellipses and arcs, flood
// fill, polygons, clipping at the grid's edges and the double-buffer redirect,
// each driven by raw frames.
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "boards/video/blocks.h"
#include "tests/boards/video/video_test_util.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Quadrant masks of a character, from the coding rule itself: 0-15 solid,
// 160-175 dithered, 176-225 the disjoint pairs in ascending S * 16 + D.
std::pair<int, int> Masks(int ch) {
  if (ch < 16) return {ch, 0};
  if (ch >= 160 && ch < 176) return {0, ch - 160};
  int code = 176;
  for (int v = 0; v < 256; ++v) {
    int s = v >> 4, d = v & 15;
    if (s == 0 || d == 0 || (s & d)) continue;
    if (code++ == ch) return {s, d};
  }
  return {0, 0};
}

class BlockPixelTest : public VideoBoardTest {
 protected:
  int State(const VideoBoardSnapshot& s, int x, int y) {
    int cell = (y / 2) * 40 + x / 2;
    if (s.layers[cell] & 1) return 0;
    auto [sm, dm] = Masks(s.characters[cell]);
    int bit = 1 << ((y % 2) * 2 + x % 2);
    return (sm & bit) ? 1 : (dm & bit) ? 2 : 0;
  }
  // Every pixel in the given state.
  Pixels With(int state) {
    VideoBoardSnapshot s = Snap();
    Pixels out;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 80; ++x)
        if (State(s, x, y) == state) out.insert({x, y});
    return out;
  }
  Pixels Ellipse(int cx, int cy, int rx, int ry, int start, int end) {
    Send(0x10, {0});  // clear to character 0: all pixels off
    Send(0x52, {uint8_t(cx), uint8_t(cy), uint8_t(rx), uint8_t(ry), 1, uint8_t(start >> 8), uint8_t(start),
                uint8_t(end >> 8), uint8_t(end)});
    return With(1);
  }
  void SetUp() override {
    VideoBoardTest::SetUp();
    Send(0x10, {0});
  }
};

Pixels Filter(const Pixels& in, bool (*keep)(int, int)) {
  Pixels out;
  for (auto p : in)
    if (keep(p.first, p.second)) out.insert(p);
  return out;
}

TEST_F(BlockPixelTest, PlotCodesTheCellsQuadrants) {
  Send(0x50, {0, 0, 1});
  EXPECT_EQ(Snap().characters[0], 1);
  Send(0x50, {1, 1, 2});
  EXPECT_EQ(Snap().characters[0], 179);  // S = 1, D = 8
  Send(0x50, {0, 0, 0});
  EXPECT_EQ(Snap().characters[0], 168);  // 160 + 8
  Send(0x50, {1, 1, 7});                 // any other value is off
  EXPECT_EQ(Snap().characters[0], 0);
  Send(0x50, {80, 0, 1});  // off the grid: ignored
  Send(0x50, {0, 50, 1});
  EXPECT_EQ(With(1), Pixels{});
}

TEST_F(BlockPixelTest, PlotReplacesTextAndGraphicsCells) {
  Send(0x20, {0x35});            // pen
  Send(0x71, {3, 2, 'A', 1});    // a letter at cell (3, 2), in the pen's colours
  Send(0x70, {5, 2, 2});         // character 2 at cell (5, 2) would read as blocks...
  Send(0x23, {5, 2, 1, 1, 1});   // ...but the cell is in the graphics set
  Send(0x50, {7, 5, 1});             // bottom right of cell (3, 2)
  Send(0x50, {10, 4, 2});            // top left of cell (5, 2)
  VideoBoardSnapshot s = Snap();
  EXPECT_EQ(s.characters[2 * 40 + 3], 8);
  EXPECT_EQ(s.characters[2 * 40 + 5], 161);
  EXPECT_EQ(s.layers[2 * 40 + 5], 0);
  EXPECT_EQ(s.colours[2 * 40 + 3], 0x35);  // the colour byte stays
}

TEST_F(BlockPixelTest, LineFollowsTheWalkAndSkipsPixelsOffTheGrid) {
  Send(0x51, {5, 2, 0, 0, 1});  // drawn from either end: the same six pixels
  EXPECT_EQ(With(1), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));
  Send(0x10, {0});
  Send(0x51, {0, 0, 5, 2, 1});
  EXPECT_EQ(With(1), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));

  Send(0x10, {0});
  Send(0x51, {70, 10, 200, 10, 2});  // runs off the right edge: nothing wraps
  Pixels expect;
  for (int x = 70; x < 80; ++x) expect.insert({x, 10});
  EXPECT_EQ(With(2), expect);
  Send(0x51, {100, 60, 200, 90, 1});  // wholly off the grid
  EXPECT_EQ(With(1), Pixels{});
  Send(0x51, {79, 49, 79, 49, 1});    // one pixel, the last corner
  EXPECT_EQ(With(1), (Pixels{{79, 49}}));
}

TEST_F(BlockPixelTest, EllipseAndItsArcs) {
  Pixels whole = Ellipse(40, 25, 20, 12, 0, 360);
  EXPECT_EQ(whole.size(), 92u);
  EXPECT_TRUE(whole.count({60, 25}) && whole.count({20, 25}) && whole.count({40, 13}) && whole.count({40, 37}));

  Pixels quarter = Ellipse(40, 25, 20, 12, 0, 90);
  EXPECT_EQ(quarter, Filter(whole, [](int x, int y) { return x >= 40 && y <= 25; }));
  EXPECT_TRUE(quarter.count({60, 25}) && quarter.count({40, 13}));
  EXPECT_EQ(Ellipse(40, 25, 20, 12, 270, 90), Filter(whole, [](int x, int) { return x >= 40; }));
  EXPECT_EQ(Ellipse(40, 25, 20, 12, 45, 45), (Pixels{{50, 15}}));
  EXPECT_EQ(Ellipse(40, 25, 20, 12, 359, 0), (Pixels{{60, 25}}));
  EXPECT_EQ(Ellipse(40, 25, 20, 12, 400, 90), quarter);        // a start past 359 counts as 0
  EXPECT_EQ(Ellipse(40, 25, 20, 12, 0, 65535), whole);         // an end past 359 reaches 360
}

TEST_F(BlockPixelTest, ArcEndCountsUpToEndPlusOne) {
  Pixels to46 = Ellipse(40, 25, 39, 24, 0, 46), to45 = Ellipse(40, 25, 39, 24, 0, 45);
  Pixels extra;
  for (auto p : to46)
    if (!to45.count(p)) extra.insert(p);
  ASSERT_FALSE(extra.empty());
  for (auto [x, y] : extra) {
    double a = std::atan2(25 - y, x - 40) * 180 / M_PI;
    EXPECT_GE(a, 46.0);
    EXPECT_LT(a, 47.0);
  }
  bool has_46_4 = false;
  for (auto [x, y] : extra) has_46_4 |= std::fabs(std::atan2(25 - y, x - 40) * 180 / M_PI - 46.4) < 0.05;
  EXPECT_TRUE(has_46_4);
}

// Every drawn pixel's angle lies in the arc and every left-out one outside, over
// many arcs, wrapping ones included: the quadrant classing never disagrees with
// the point test.
TEST_F(BlockPixelTest, ArcsAgreeWithTheAnglesOfTheirPixels) {
  Pixels whole = Ellipse(40, 25, 33, 21, 0, 360);
  for (int start = 0; start < 360; start += 23) {
    for (int end = 5; end < 360; end += 37) {
      Pixels arc = Ellipse(40, 25, 33, 21, start, end);
      for (auto [x, y] : whole) {
        double a = std::atan2(25 - y, x - 40) * 180 / M_PI;
        if (a < 0) a += 360;
        if (std::fabs(a - start) < 1e-6 || std::fabs(a - (end + 1)) < 1e-6) continue;
        bool in = end < start ? (a >= start || a < end + 1) : (a >= start && a < end + 1);
        EXPECT_EQ(arc.count({x, y}) == 1, in) << start << " " << end << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(BlockPixelTest, ArcQuadrantClassEqualsThePointTest) {
  for (int start = 0; start < 380; start += 13) {
    for (int end = 0; end < 380; end += 17) {
      BlockArc arc = block_arc(start, end);
      for (int y = -12; y <= 12; ++y)
        for (int x = -12; x <= 12; ++x)
          ASSERT_EQ(block_arc_has(arc, x, y), arc.whole || block_arc_edges_hold(arc, x, y))
              << start << " " << end << " " << x << "," << y;
    }
  }
}

TEST_F(BlockPixelTest, DegenerateAndClippedEllipses) {
  EXPECT_EQ(Ellipse(40, 25, 0, 0, 0, 360), Pixels{});
  EXPECT_EQ(Ellipse(40, 25, 0, 5, 0, 360), (Pixels{{40, 20}, {40, 25}, {40, 30}}));
  EXPECT_EQ(Ellipse(40, 25, 5, 0, 0, 360), (Pixels{{35, 25}, {40, 25}, {45, 25}}));
  EXPECT_EQ(Ellipse(40, 25, 0, 5, 0, 90), (Pixels{{40, 20}, {40, 25}}));  // the centre counts as angle 0
  EXPECT_EQ(Ellipse(40, 25, 0, 5, 10, 90), (Pixels{{40, 20}}));

  // Around the top left corner: only the quarter inside the grid, nothing wraps.
  Pixels corner = Ellipse(0, 0, 10, 10, 0, 360);
  EXPECT_TRUE(corner.count({10, 0}) && corner.count({0, 10}));
  for (auto [x, y] : corner) EXPECT_TRUE(x <= 10 && y <= 10) << x << "," << y;
  Pixels far = Ellipse(79, 49, 10, 10, 0, 360);
  EXPECT_TRUE(far.count({69, 49}) && far.count({79, 39}));
  for (auto [x, y] : far) EXPECT_TRUE(x >= 69 && y >= 39) << x << "," << y;
}

TEST_F(BlockPixelTest, FloodFillStaysInsideARing) {
  Pixels ring = Ellipse(40, 25, 20, 12, 0, 360);
  Send(0x53, {40, 25, 2});
  Pixels inside = With(2);
  EXPECT_EQ(With(1), ring);
  EXPECT_TRUE(inside.count({40, 25}) && inside.count({21, 25}) && inside.count({40, 14}));
  EXPECT_FALSE(inside.count({19, 25}) || inside.count({0, 0}) || inside.count({40, 12}));
  for (auto [x, y] : inside) {
    double u = (x - 40) / 20.0, v = (y - 25) / 12.0;
    EXPECT_LT(u * u + v * v, 1.0) << x << "," << y;
  }
  VideoBoardSnapshot before = Snap();
  Send(0x53, {40, 25, 2});  // already in the fill's state: nothing
  Send(0x53, {80, 25, 1});  // off the grid: nothing
  EXPECT_EQ(0, memcmp(before.characters, Snap().characters, 1000));
  Send(0x53, {40, 25, 9});  // above 2 counts as 0
  EXPECT_EQ(With(2), Pixels{});
  EXPECT_EQ(With(1), ring);
}

TEST_F(BlockPixelTest, FloodFillOfTheEmptyGridReachesEveryPixel) {
  Send(0x53, {0, 0, 1});
  EXPECT_EQ(With(1).size(), 4000u);
}

TEST_F(BlockPixelTest, FloodFillShowsAndClosesTheDoubleBuffer) {
  Send(0x74, {0, 0, 4, 4});
  Send(0x50, {0, 0, 1});
  EXPECT_EQ(With(1), Pixels{});  // in the hidden copy
  Send(0x53, {90, 90, 1});       // refused coordinates still close the region
  EXPECT_EQ(With(1), (Pixels{{0, 0}}));
  Send(0x50, {2, 0, 1});  // no region any more: straight to the screen
  EXPECT_EQ(With(1), (Pixels{{0, 0}, {2, 0}}));
}

TEST_F(BlockPixelTest, DrawingGoesToTheDoubleBufferUntilTheFlip) {
  for (Bytes region : {Bytes{2, 2, 10, 5}, Bytes{0, 0, 40, 20}}) {  // the small and the large store
    Send(0x10, {0});
    Send(0x70, {3, 2, 'A'});
    Send(0x74, region);
    Send(0x51, {0, 4, 30, 4, 1});  // row 4: cells (0..15, 2)
    EXPECT_EQ(Snap().characters[2 * 40 + 3], 'A');
    Pixels seen = With(1);
    Send(0x75);
    Pixels after = With(1);
    int x0 = region[0] * 2, x1 = (region[0] + region[2]) * 2;
    for (int x = 0; x <= 30; ++x) EXPECT_EQ(after.count({x, 4}), 1u) << x;
    for (int x = 0; x <= 30; ++x)  // only pixels outside the region showed at once
      EXPECT_EQ(seen.count({x, 4}), x < x0 || x >= x1 ? 1u : 0u) << x;
    EXPECT_EQ(Snap().characters[2 * 40 + 3], 3);
  }
}

TEST_F(BlockPixelTest, PolygonsEraseThenDraw) {
  Bytes tri = {10, 10, 30, 10, 20, 20};
  Bytes p = {3, 3};
  p.insert(p.end(), tri.begin(), tri.end());
  p.insert(p.end(), tri.begin(), tri.end());
  Send(0x54, p);
  Pixels drawn = With(1);
  Send(0x10, {0});
  Send(0x51, {10, 10, 30, 10, 1});
  Send(0x51, {30, 10, 20, 20, 1});
  Send(0x51, {20, 20, 10, 10, 1});
  EXPECT_EQ(drawn, With(1));

  Send(0x54, Join({3, 0}, tri));  // erase only
  EXPECT_EQ(With(1), Pixels{});
  Send(0x54, {0, 1, 7, 9});  // one point is one pixel
  EXPECT_EQ(With(1), (Pixels{{7, 9}}));
  Send(0x54, {0, 0});
  EXPECT_EQ(With(1), (Pixels{{7, 9}}));
}

TEST_F(BlockPixelTest, PolygonSkipsNegativePointsAndClipsSides) {
  // (-5, 5) as a signed byte is left out: the remaining two points are joined.
  Send(0x54, {0, 3, 0xFB, 5, 10, 5, 10, 8});
  EXPECT_EQ(With(1), (Pixels{{10, 5}, {10, 6}, {10, 7}, {10, 8}}));
  Send(0x10, {0});
  Send(0x54, {0, 2, 75, 40, 100, 40});  // a side running off the right edge
  Pixels expect;
  for (int x = 75; x < 80; ++x) expect.insert({x, 40});
  EXPECT_EQ(With(1), expect);
}

TEST_F(BlockPixelTest, PolygonCountsNeverReachPastThePayload) {
  // d says 100 points, the payload holds two: only those two are joined; the
  // zeros beyond the payload must not add a point at (0, 0).
  Send(0x54, {0, 100, 10, 10, 20, 10});
  Pixels expect;
  for (int x = 10; x <= 20; ++x) expect.insert({x, 10});
  EXPECT_EQ(With(1), expect);
  // An erase count past the payload: the second list would start past its end.
  Send(0x10, {0});
  Send(0x54, {200, 2, 10, 10, 20, 10});
  EXPECT_EQ(With(1), Pixels{});
  // A half point at the end is not a point.
  Send(0x54, {0, 2, 30, 30, 31});
  EXPECT_EQ(With(1), (Pixels{{30, 30}}));
  EXPECT_EQ(Counter(1), 0);  // nothing refused
}

}  // namespace
