// Sprites: drawing over the text, motion and edges, animation, timed commands
// and triggers, collisions and their reports, and the sprite queries' replies.
#include <zlib.h>

#include <cstring>

#include "boards/video/sprites.h"
#include "tests/boards/video/video_test_util.h"

namespace {

enum { B, M, O, D, F };

Bytes Le16(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes Le32(uint32_t v) { return Join(Le16(static_cast<int>(v & 0xFFFF)), Le16(static_cast<int>(v >> 16))); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
int32_t Int32At(const Bytes& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

void WriteShape(int addr, const Bytes& data) { Send(0x79, Cat({Le16(addr), {static_cast<uint8_t>(data.size())}, data})); }

void Define(int id, int flags, int size, int x, int y, int shape, Bytes colours) {
  colours.resize(3);
  Send(0x7A, Cat({{static_cast<uint8_t>(id), static_cast<uint8_t>(flags), static_cast<uint8_t>(size)}, Le16(x), Le16(y),
                  Le16(shape), colours}));
}

void Motion(int id, int vx, int vy, int edges) {
  Send(0x7D, Cat({{static_cast<uint8_t>(id)}, Le16(vx), Le16(vy), {static_cast<uint8_t>(edges)}}));
}

constexpr int kSolid = 2;   // unit 2: a 16 x 16 one-bit shape, every pixel set
constexpr int kEmpty = 3;   // unit 3: all transparent

class SpriteTest : public VideoBoardTest {
 protected:
  void SetUp() override {
    VideoBoardTest::SetUp();
    WriteShape(kSolid * 64, Bytes(32, 0xFF));
  }
  // The 45-byte record of one sprite, from VID_SPRITE_STATE.
  Bytes Record(int id) {
    Send(0x35, {static_cast<uint8_t>(id), 1});
    Bytes r = TakeReplies();
    EXPECT_EQ(r.size(), 55u);
    if (r.size() != 55u) return Bytes(45);
    return Bytes(r.begin() + 9, r.begin() + 54);
  }
  int PixelX(int id) { return Int32At(Record(id), 34) >> 4; }
};

// ---- Drawing ---------------------------------------------------------------------

TEST_F(SpriteTest, DrawnAtItsPositionWithExactPixels) {
  // Unit 1, two bits a pixel (4 bytes a row): row 0 holds values 1 2 3 0, row 15 a 1.
  Bytes shape(64, 0);
  shape[0] = 0x6C;
  shape[60] = 0x40;
  WriteShape(64, shape);
  Define(2, 0x21, 0x04, 100, 50, 1, {10, 11, 12});  // shown, 2 bits, x scale 2
  EmuVideoBoardFrame();
  Bytes f = Frame320();
  const uint8_t* l50 = &f[50 * 320];
  EXPECT_EQ(Bytes(l50 + 98, l50 + 108), (Bytes{0, 0, 10, 10, 11, 11, 12, 12, 0, 0}));
  EXPECT_EQ(Bytes(f.begin() + 65 * 320 + 99, f.begin() + 65 * 320 + 103), (Bytes{0, 10, 10, 0}));
  EXPECT_EQ(f[49 * 320 + 100], 0);
  EXPECT_EQ(f[66 * 320 + 100], 0);

  Define(2, 0x21 | 4 | 8, 0x04, 100, 50, 1, {10, 11, 12});  // mirrored and flipped
  EmuVideoBoardFrame();
  f = Frame320();
  EXPECT_EQ(Bytes(f.begin() + 50 * 320 + 128, f.begin() + 50 * 320 + 133), (Bytes{0, 0, 10, 10, 0}));
  EXPECT_EQ(Bytes(f.begin() + 65 * 320 + 125, f.begin() + 65 * 320 + 133), (Bytes{0, 12, 12, 11, 11, 10, 10, 0}));
}

TEST_F(SpriteTest, FourBitShapesUseTheirBankAndTheYScale) {
  Bytes shape(8, 0);
  shape[0] = 0x1F;  // values 1 and 15
  WriteShape(5 * 64, shape);
  Define(9, 0x41, 0x10, 40, 30, 5, {1});  // 4 bits a pixel, bank 1, y scale 2
  EmuVideoBoardFrame();
  Bytes f = Frame320();
  for (int line : {30, 31}) EXPECT_EQ(Bytes(f.begin() + line * 320 + 40, f.begin() + line * 320 + 43), (Bytes{17, 31, 0}));
  EXPECT_EQ(f[32 * 320 + 40], 0);
}

TEST_F(SpriteTest, CutAtThePictureEdges) {
  Define(0, 1, 0, 310, 20, kSolid, {7});
  EmuVideoBoardFrame();
  Bytes f = Frame320();
  EXPECT_EQ(f[20 * 320 + 309], 0);
  for (int x = 310; x < 320; ++x) EXPECT_EQ(f[20 * 320 + x], 7) << x;
  EXPECT_EQ(f[21 * 320 + 0], 0) << "nothing wraps onto the next line";

  Send(0x7B, Cat({{0}, Le16(320), Le16(20)}));
  EmuVideoBoardFrame();
  EXPECT_EQ(Frame320(), Bytes(64000, 0)) << "at x 320 it is not drawn";

  Send(0x7B, Cat({{0}, Le16(-4), Le16(-15)}));
  EmuVideoBoardFrame();
  f = Frame320();
  for (int x = 0; x < 12; ++x) EXPECT_EQ(f[x], 7) << x;
  EXPECT_EQ(f[12], 0);
  EXPECT_EQ(f[320], 0) << "only its last row is on the picture";
}

TEST_F(SpriteTest, BehindTextDrawsOnlyOnThePaper) {
  Send(0x60, {200, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0});  // left half ink
  Send(0x01, {0, 40, 200});                                          // row 1, column 0
  Define(0, 0x03, 0, 0, 8, kSolid, {7});                             // behind text
  Define(1, 0x01, 0, 0, 12, kSolid, {9});                            // in front, over it
  EmuVideoBoardFrame();
  Bytes f = Frame320();
  EXPECT_EQ(Bytes(f.begin() + 8 * 320, f.begin() + 8 * 320 + 10), (Bytes{1, 1, 1, 1, 7, 7, 7, 7, 7, 7}));
  EXPECT_EQ(f[11 * 320 + 12], 7);
  EXPECT_EQ(f[12 * 320 + 0], 9) << "a sprite in front covers the ink";
}

// ---- Motion and edges -------------------------------------------------------------

TEST(SpriteEdges, CoordinatesAndEventsOfTheEdgeModes) {
  const int64_t S = 320 * 16, z = 16 * 16, L = S - z;  // L = 304 pixels
  struct Case {
    int64_t raw;
    uint8_t mode;
    int64_t expect;
  } cases[] = {
      {-99999, 0, -99999},  // free
      {5000, 1, L},         {-5, 1, 0},  // clamp
      {-64, 2, -64},        // wrap: pixel -4, still partly drawn
      {-256, 2, -256},      // pixel -16: just gone
      {-272, 2, 319 * 16},  // one more pixel: comes in at the right
      {S - 16, 2, S - 16},  // pixel 319: still partly drawn
      {S, 2, -z},           // fully gone on the right: waits just off the left
      {L + 16, 3, L - 16},  {-16, 3, 16}, {2 * L, 3, 0},  // bounce
  };
  for (const Case& c : cases) EXPECT_EQ(EmuSpriteEdge(c.raw, c.mode, L, z, S), c.expect) << c.raw << " mode " << int(c.mode);

  const int64_t start = 300 * 16;
  for (int t = 1; t <= 7; ++t) {
    EXPECT_EQ(EmuSpriteEdgeEvent(start, 16, 1, t, L), t == 5 ? 8 : 0) << "clamp, t " << t;
    EXPECT_EQ(EmuSpriteEdgeEvent(start, 16, 3, t, L), t == 4 ? 16 : 0) << "bounce, t " << t;
    EXPECT_EQ(EmuSpriteEdgeEvent(start, 16, 0, t, L), 0);
    EXPECT_EQ(EmuSpriteEdgeEvent(start, 16, 2, t, L), 0);
  }
  EXPECT_EQ(EmuSpriteEdgeEvent(L - 16, 16, 3, 305, L), 16) << "turns again at 0";
  EXPECT_EQ(EmuSpriteEdgeEvent(L - 16, 16, 3, 304, L), 0);
  // A path that starts outside the range reports only its first frame.
  EXPECT_EQ(EmuSpriteEdgeEvent(-3200, 1600, 1, 1, L), 8);
  EXPECT_EQ(EmuSpriteEdgeEvent(-3200, 1600, 1, 6, L), 0);
}

TEST_F(SpriteTest, ClampStopsAtTheEdgeWithOneEvent) {
  Send(0x30, {VID_REPORT_EVENTS});
  Define(5, 1, 0, 300, 0, kSolid, {7});
  Motion(5, 16, 0, 1);                    // clamp on x
  Send(0x7E, {5, 1, 0, 1, 0, 255, 4});    // no animation; report clamp edges
  const int x[7] = {301, 302, 303, 304, 304, 304, 304};
  for (int i = 0; i < 7; ++i) {
    EmuVideoBoardFrame();  // ticks frame i + 2
    Bytes reports = TakeReplies();
    EXPECT_EQ(reports, i == 4 ? MakeFrame(137, Cat({Le16(6), Le32(1u << 5)})) : Bytes{}) << "tick " << i;
    Bytes r = Record(5);
    EXPECT_EQ(Int32At(r, 34) >> 4, x[i]) << "tick " << i;
    EXPECT_EQ(r[44], i >= 4 ? 1 : 0) << "status, tick " << i;
  }
  EXPECT_EQ(Frame320()[304 + 15], 7);
  EXPECT_EQ(Frame320()[304 + 16], 0);
}

TEST_F(SpriteTest, MotionGoesOnFromANewPlaceAndWraps) {
  Define(0, 1, 0, 0, 0, kSolid, {7});
  Motion(0, -24, 24, 2);  // 1.5 pixels a frame; wrap on x, free on y
  const int expect_x[] = {-2, -3, -5}, expect_y[] = {1, 3, 4};  // rounded down
  for (int i = 0; i < 3; ++i) {
    EmuVideoBoardFrame();
    Bytes r = Record(0);
    EXPECT_EQ(Int32At(r, 34) >> 4, expect_x[i]);
    EXPECT_EQ(Int32At(r, 38) >> 4, expect_y[i]);
    if (i == 1) {
      // Each picture shows the place of the tick before it: (-1.5, 1.5) is drawn at (-2, 1).
      Bytes f = Frame320();
      EXPECT_EQ(f[0 * 320 + 5], 0);
      EXPECT_EQ(f[1 * 320 + 13], 7);
      EXPECT_EQ(f[1 * 320 + 14], 0);
    }
  }

  Send(0x7B, Cat({{0}, Le16(-16), Le16(0)}));  // the velocity stays
  EXPECT_EQ(PixelX(0), -16);
  EmuVideoBoardFrame();
  EXPECT_EQ(PixelX(0), 318) << "fully off the left edge, it comes in at the right";
}

TEST_F(SpriteTest, LoopAnimationStepsAndSignalsTheWrap) {
  Send(0x30, {VID_REPORT_EVENTS});
  Define(1, 1, 0, 0, 0, kSolid, {7});
  Send(0x7E, {1, 3, 1, 2, 1, 255, 1});  // 3 frames, stride 1, speed 2, loop; report wraps
  Bytes indexes = {Record(1)[42]};
  Bytes events;
  for (int i = 0; i < 8; ++i) {
    EmuVideoBoardFrame();
    Bytes r = TakeReplies();
    events.push_back(r.empty() ? 0 : 1);
    indexes.push_back(Record(1)[42]);
  }
  EXPECT_EQ(indexes, (Bytes{0, 0, 1, 1, 2, 2, 0, 0, 1}));
  EXPECT_EQ(events, (Bytes{0, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(Record(1)[43], 1) << "one completed loop";
}

TEST_F(SpriteTest, OnceAnimationHoldsItsLastFrameAndSignalsTheEnd) {
  Send(0x30, {VID_REPORT_EVENTS});
  Define(1, 1, 0, 0, 0, kSolid, {7});
  Send(0x7E, {1, 2, 4, 1, 2, 255, 2});  // 2 frames, stride 4, speed 1, once; report the end
  Bytes indexes, status, events;
  for (int i = 0; i < 4; ++i) {
    EmuVideoBoardFrame();
    events.push_back(TakeReplies().empty() ? 0 : 1);
    Bytes r = Record(1);
    indexes.push_back(r[42]);
    status.push_back(r[44]);
  }
  EXPECT_EQ(indexes, (Bytes{1, 1, 1, 1}));
  EXPECT_EQ(status, (Bytes{0, 4, 4, 4}));
  EXPECT_EQ(events, (Bytes{0, 1, 0, 0}));
  Bytes f = Frame320();
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 2), (Bytes{0, 0})) << "frame 1 shows unit 2 + 4, still empty";
  Bytes column(32, 0);
  for (int row = 0; row < 16; ++row) column[2 * row] = 0x80;
  WriteShape(6 * 64, column);  // frame 1 lives at unit 2 + 4
  EmuVideoBoardFrame();
  f = Frame320();
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 2), (Bytes{7, 0}));
}

// ---- Timed commands and triggers ---------------------------------------------------

Bytes MoveTo(int id, int x) { return Cat({{0x7B, static_cast<uint8_t>(id)}, Le16(x), Le16(0)}); }
void At(int frame, const Bytes& command) { Send(0x7C, Cat({Le16(frame), command})); }

TEST_F(SpriteTest, TimedCommandsRunOnTheirFrameOldestFirst) {
  Define(0, 1, 0, 0, 0, kSolid, {7});
  At(1, MoveTo(0, 11));  // the clock is 1 now: runs at once
  EXPECT_EQ(PixelX(0), 11);

  At(2, MoveTo(0, 20));  // slot 0, due at frame 2
  At(4, MoveTo(0, 40));  // slot 1
  EmuVideoBoardFrame();  // frame 2 frees slot 0
  EXPECT_EQ(PixelX(0), 20);
  At(4, MoveTo(0, 41));  // slot 0 again, but newer than slot 1
  EmuVideoBoardFrame();  // frame 3
  EXPECT_EQ(PixelX(0), 20);
  EmuVideoBoardFrame();  // frame 4: 40, then 41
  EXPECT_EQ(PixelX(0), 41);

  for (int i = 0; i < 16; ++i) At(100, MoveTo(0, i));
  EXPECT_EQ(Counter(M), 0);
  At(100, MoveTo(0, 99));
  EXPECT_EQ(Counter(M), 1) << "the seventeenth future command finds no slot";
  At(4, MoveTo(0, 50));  // in the past: runs at once even with every slot taken
  EXPECT_EQ(PixelX(0), 50);
  EXPECT_EQ(Counter(M), 1);
}

TEST_F(SpriteTest, TriggerRunsItsCommandOnTheEventFrame) {
  Define(0, 1, 0, 302, 0, kSolid, {7});
  Define(1, 1, 0, 0, 100, kSolid, {8});
  Motion(0, 16, 0, 1);
  // Slot 3: when sprite 0 reaches a clamp edge, move sprite 1 to 77 (once).
  Send(0x2D, Cat({{3, 0, 4, 0, 0}, MoveTo(1, 77)}));
  EmuVideoBoardFrame();
  EmuVideoBoardFrame();
  EXPECT_EQ(PixelX(1), 0);
  EmuVideoBoardFrame();  // 305 is past the edge
  EXPECT_EQ(PixelX(1), 77);

  // A refused embedded command refuses the whole frame, and changes nothing.
  Send(0x2D, Cat({{4, 0, 4, 0, 1, 0x7A, 0, 0x60, 0}, Bytes(9, 0)}));  // depth 3
  Send(0x7C, Cat({Le16(1), {0x7C}, Le16(1), MoveTo(1, 5)}));           // not embeddable
  EXPECT_EQ(Counter(M), 2);
  EXPECT_EQ(PixelX(1), 77);
}

// ---- Collisions --------------------------------------------------------------------

TEST_F(SpriteTest, CollisionReportsCarryNewHitsOnly) {
  Send(0x60, {200, 0xFF, 0, 0, 0, 0, 0, 0, 0});
  Send(0x01, {0x03, 0x20, 200});               // cell 800: ink at line 160
  Send(0x30, {VID_REPORT_COLLISIONS});
  Define(0, 0x01, 0, 0, 100, kSolid, {7});
  Define(1, 0x01, 0, 8, 108, kEmpty, {7});   // overlaps only with transparent pixels
  Define(2, 0x11, 0, 4, 100, kSolid, {7});   // no collision tests
  Define(4, 0x01, 0, 0, 160, kSolid, {7});   // on the text
  Bytes short_report = MakeFrame(135, Cat({Le16(1), Le32(0x3), Le32(0x10)}));
  EmuVideoBoardFrame();                        // set-up at frame 1
  EXPECT_EQ(TakeReplies(), short_report);
  EmuVideoBoardFrame();
  EXPECT_EQ(TakeReplies(), Bytes{}) << "the same touches are not new";

  Send(0x16, {1, 1});     // one held frame: nothing is tested
  EmuVideoBoardFrame();
  EXPECT_EQ(TakeReplies(), Bytes{});
  EmuVideoBoardFrame();   // set-up at frame 4: every touch is new again
  EXPECT_EQ(TakeReplies(), MakeFrame(135, Cat({Le16(4), Le32(0x3), Le32(0x10)})));

  Bytes masks(64, 0);
  masks[0] = 0x02;   // sprite 0 touched sprite 1
  masks[4] = 0x01;   // and 1 touched 0
  Send(0x37);
  EXPECT_EQ(TakeReplies(), MakeFrame(135, Cat({Le16(4), {16}, masks, Le32(0x10)})));
  Send(0x37);
  EXPECT_EQ(TakeReplies(), MakeFrame(135, Cat({Le16(4), {16}, Bytes(64, 0), Le32(0)}))) << "cleared once sent";
}

// ---- Queries ---------------------------------------------------------------------------

TEST_F(SpriteTest, SpriteStateRecordBytes) {
  Define(3, 0x21, 0x15, -2, 7, 0x1FF, {1, 2, 3});
  Motion(3, -32, 16, 0x0E);
  Bytes record = Cat({{0x21, 0x15}, Le16(0x1FF), {1, 2, 3}, Le32(static_cast<uint32_t>(-32)), Le32(112),
                      Le16(-32), Le16(16), {0x0E}, Le32(1), {0, 0, 0, 0, 0, 0}, Le32(0),
                      Le32(static_cast<uint32_t>(-32)), Le32(112), {0, 0, 0}});
  ASSERT_EQ(record.size(), 45u);
  Send(0x35, {3, 1});
  EXPECT_EQ(TakeReplies(), MakeFrame(133, Cat({Le32(1), {3, 1}, record})));
}

TEST_F(SpriteTest, QueriesAnswerInChunks) {
  Bytes tail(256);
  for (int i = 0; i < 256; ++i) tail[i] = static_cast<uint8_t>(i * 7);
  WriteShape(0x7F00, Bytes(tail.begin(), tail.begin() + 200));
  WriteShape(0x7F00 + 200, Bytes(tail.begin() + 200, tail.end()));

  // Each chunk's type, payload length and first payload bytes.
  struct Case {
    uint8_t code;
    Bytes query;
    std::vector<Bytes> heads;  // type, length, then the payload's bytes 4-5 (state) or 0-2 (memory)
  } cases[] = {
      {0x35, {14, 0}, {{133, 96, 14, 2}}},
      {0x35, {0, 16}, {{133, 231, 0, 5}, {133, 231, 5, 5}, {133, 231, 10, 5}, {133, 51, 15, 1}}},
      {0x35, {15, 3}, {{133, 51, 15, 1}}},
      {0x36, Cat({Le16(0x7F00), Le16(0x200)}), {{134, 251, 0x00, 0x7F, 248}, {134, 11, 0xF8, 0x7F, 8}}},
  };
  for (const Case& c : cases) {
    Send(c.code, c.query);
    Bytes r = TakeReplies();
    size_t at = 0;
    for (const Bytes& head : c.heads) {
      ASSERT_LT(at + 3, r.size());
      uint8_t len = r[at + 2];
      EXPECT_EQ(r[at + 1], head[0]);
      EXPECT_EQ(len, head[1]);
      Bytes payload(r.begin() + at + 3, r.begin() + at + 3 + len);
      if (c.code == 0x35) {
        EXPECT_EQ(Bytes(payload.begin() + 4, payload.begin() + 6), Bytes(head.begin() + 2, head.end()));
      } else {
        EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 3), Bytes(head.begin() + 2, head.end()));
        int addr = payload[0] | payload[1] << 8;
        EXPECT_EQ(Bytes(payload.begin() + 3, payload.end()),
                  Bytes(tail.begin() + (addr - 0x7F00), tail.begin() + (addr - 0x7F00) + payload[2]));
      }
      at += len + 4u;
    }
    EXPECT_EQ(at, r.size());
  }
  Send(0x36, Cat({Le16(0x8000), Le16(1)}));
  Send(0x35, {16, 0});
  EXPECT_EQ(Counter(M), 2);
  EXPECT_EQ(TakeReplies(), Bytes{});
}

TEST_F(SpriteTest, SpriteCrcCoversRecordsMemorySlotsAndTheWideState) {
  Define(7, 0x01, 0, 5, 6, kSolid, {9});
  At(50, MoveTo(7, 1));
  At(40, MoveTo(7, 2));  // newer, due earlier: still second
  Send(0x2D, Cat({{2, 7, 6, 3, 1}, MoveTo(7, 3)}));
  Send(0x38, {0x0F});
  Bytes r = TakeReplies();
  ASSERT_EQ(r.size(), 21u);

  uLong records = crc32(0, nullptr, 0);
  for (int s = 0; s < 16; ++s) {
    Bytes rec = Record(s);
    records = crc32(records, rec.data(), 34);
  }
  Bytes mem(32768, 0);
  std::memset(mem.data() + kSolid * 64, 0xFF, 32);
  auto payload = [](int x) {
    Bytes b = MoveTo(7, x);
    return Bytes(b.begin() + 1, b.end());
  };
  Bytes slots = Cat({Le32(50), {0x7B, 5}, payload(1), Le32(40), {0x7B, 5}, payload(2),  // timed, oldest first
                     {0, 0}, {7, 6, 3, 1, 0x7B, 5}, payload(3), Bytes(13, 0)});        // triggers
  Bytes expect = Cat({{0x0F}, Le32(static_cast<uint32_t>(records)),
                      Le32(static_cast<uint32_t>(crc32(0, mem.data(), static_cast<uInt>(mem.size())))),
                      Le32(static_cast<uint32_t>(crc32(0, slots.data(), static_cast<uInt>(slots.size())))),
                      Le32(EmuVideoScreenCrc())});
  EXPECT_EQ(r, MakeFrame(136, expect));
  Send(0x38, {0x04});
  EXPECT_EQ(TakeReplies().size(), 9u);
}

// ---- Chunks wait for room in port 2 -----------------------------------------------------

TEST_F(SpriteTest, MemoryReadWaitsForRoomInPortTwoAndLosesNothing) {
  Bytes mem(32768);
  for (size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  for (size_t at = 0; at < mem.size(); at += 248) {
    size_t n = mem.size() - at < 248 ? mem.size() - at : 248;
    WriteShape(static_cast<int>(at), Bytes(mem.begin() + at, mem.begin() + at + n));
  }
  for (int i = 0; i < 4000; ++i) EmuVideoPortPush(0xEE);
  Send(0x36, Cat({Le16(0), Le16(0x8000)}));
  Send(0x35, {0, 0});  // a state query waits its turn too
  Bytes got = TakeReplies();
  ASSERT_EQ(got.size(), 4000u) << "no chunk fits beside 4000 queued bytes";
  got.clear();
  for (int round = 0; round < 200; ++round) {
    Bytes r = TakeReplies();
    got.insert(got.end(), r.begin(), r.end());
    EmuVideoBoardFrame();
  }
  Bytes r = TakeReplies();
  got.insert(got.end(), r.begin(), r.end());

  Bytes read;
  int states = 0;
  size_t at = 0;
  while (at < got.size()) {
    ASSERT_EQ(got[at], 0x5C);
    uint8_t type = got[at + 1], len = got[at + 2];
    ASSERT_LE(at + len + 4u, got.size());
    uint8_t sum = 0;
    for (size_t i = at; i < at + len + 4u; ++i) sum = static_cast<uint8_t>(sum + got[i]);
    EXPECT_EQ(sum, 0);
    if (type == 133) {
      ++states;
    } else {
      ASSERT_EQ(type, 134);
      EXPECT_EQ(got[at + 3] | got[at + 4] << 8, static_cast<int>(read.size()));
      read.insert(read.end(), got.begin() + at + 6, got.begin() + at + 3 + len);
    }
    at += len + 4u;
  }
  EXPECT_EQ(states, 4);
  EXPECT_EQ(read, mem);
}

}  // namespace
