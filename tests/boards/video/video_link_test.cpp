// The link end: frame reader, counters, pre-start ring, start and reset,
// reply ring and the per-frame tick.
#include <chrono>
#include <cstring>
#include <thread>

#include "rom/charsets/charsets.h"
#include "tests/boards/video/video_test_util.h"

namespace {

enum { B, M, O, D, F };

TEST(VideoBoardStart, SaysHelloClearsCharactersAndReplaysHeldFrames) {
  EmuSetBoardResetHandler(nullptr);
  SetPin52(1);
  EmuVideoBoardInit();
  TakeReplies();
  EmuVideoBoardFrame();  // held in reset: idle screen
  uint8_t colour_kept = 0x37;
  Write(MakeFrame(0x02, {0x00, 0x05, colour_kept}));        // colour of cell 5, before the start
  Write(MakeFrame(0x01, {0x03, 0xE7, 'H', 'I'}));  // cell 999: "H" only
  EXPECT_EQ(TakeReplies(), Bytes{});
  VideoBoardSnapshot s;
  EmuVideoBoardSnapshot(&s);
  EXPECT_EQ(s.started, 0);
  EXPECT_EQ(s.characters[10 * 40 + 18], GLYPH_LOGO_FIRST);
  EXPECT_EQ(s.characters[999], '9');  // the version text "3.1.19"

  SetPin52(0);
  EmuVideoBoardFrame();
  EXPECT_EQ(TakeReplies(), MakeFrame(128, {3, 1, 19, 0, 0}));
  EmuVideoBoardSnapshot(&s);
  EXPECT_EQ(s.started, 1);
  EXPECT_EQ(s.characters[10 * 40 + 18], 0) << "idle screen characters are cleared at the start";
  EXPECT_EQ(s.characters[999], 'H') << "the held frame ran after the clearing";
  EXPECT_EQ(s.colours[5], colour_kept);
}

TEST(VideoBoardStart, KeepsAtMost255BytesBeforeTheStart) {
  EmuSetBoardResetHandler(nullptr);
  const Bytes stray(300, 0x01);
  uint32_t counters[6];
  // The board starts only at its next frame: until then the first 255 bytes
  // wait and the other 45 are lost, whether it is held in reset or already
  // released (pin 52 low) before any frame has run.
  struct Case {
    const char* what;
    int pin;
  } cases[] = {{"held in reset", 1}, {"released, no frame yet", 0}};
  for (const Case& c : cases) {
    SetPin52(c.pin);
    EmuVideoBoardInit();
    TakeReplies();
    Write(stray);
    EmuVideoLinkCounters(counters);
    EXPECT_EQ(counters[5], 45u) << "H: bytes lost to the full ring, " << c.what;
    EXPECT_EQ(TakeReplies(), Bytes{}) << "not started yet, " << c.what;
    SetPin52(0);
    EmuVideoBoardFrame();
    EmuVideoLinkCounters(counters);
    EXPECT_EQ(counters[D], 255u) << "the kept bytes are replayed through the reader, " << c.what;
    EXPECT_EQ(counters[5], 45u);
    EXPECT_EQ(TakeReplies(), MakeFrame(128, {3, 1, 19, 0, 0}));
  }
  uint8_t last[32];
  EXPECT_GE(EmuVideoBytesReceived(last), 300u);
  EXPECT_EQ(last[31], 0x01);

  // Released from reset, a board whose frame clock has not run for a while (a
  // starved host thread) starts when the ring would overflow, so nothing is
  // turned away.
  SetPin52(1);
  EmuVideoBoardInit();
  EmuVideoBoardFrame();
  TakeReplies();
  SetPin52(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  Write(stray);
  EmuVideoLinkCounters(counters);
  EXPECT_EQ(counters[D], 300u);
  EXPECT_EQ(counters[5], 0u);
  VideoBoardSnapshot s;
  EmuVideoBoardSnapshot(&s);
  EXPECT_EQ(s.started, 1);
  EXPECT_EQ(TakeReplies(), MakeFrame(128, {3, 1, 19, 0, 0}));
}

TEST_F(VideoBoardTest, LinkStatsAnswerWithEightLittleEndianCounters) {
  Write({0x5C, 0x33, 0x00, 0x72});  // bad checksum
  EXPECT_EQ(TakeReplies(), Bytes{});
  Write({0x11, 0x22, 0x5C, 0x33, 0x00, 0x71});  // two stray bytes, then the request
  // B=1, M=0, O=0, D=2, F=0, H=0, N=frames ticked (1), P=0
  EXPECT_EQ(TakeReplies(), MakeFrame(130, {1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(VideoBoardTest, LengthOf253IsBadAtOnceAndTheRestIsStray) {
  Write({0x5C, 0x01, 253, 0x41, 0x42, 0x43});
  EXPECT_EQ(Counter(B), 1);
  EXPECT_EQ(Counter(D), 3);
  // The longest frame, L = 252, is taken; 0x5C inside it is data.
  Bytes payload = {0x00, 0x00};
  for (int i = 0; i < 250; ++i) payload.push_back(i == 7 ? 0x5C : 'x');
  Send(0x01, payload);
  VideoBoardSnapshot s = Snap();
  EXPECT_EQ(s.characters[7], 0x5C);
  EXPECT_EQ(s.characters[249], 'x');
  EXPECT_EQ(Counter(B), 1);
  EXPECT_EQ(Counter(D), 3);
}

TEST_F(VideoBoardTest, AFrameThatStopsArrivingIsCompletedByTheNextBytes) {
  Write({0x5C, 0x01, 0x04, 0x00});  // four payload bytes announced, one sent
  Send(0x33);                       // its four bytes finish the open frame instead
  EXPECT_EQ(TakeReplies(), Bytes{});
  EXPECT_EQ(Counter(B), 1);
}

TEST_F(VideoBoardTest, RefusedTypesAreCounted) {
  const int refused[] = {0x00, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x18, 0x19, 0x1A, 0x1B, 0x1C,
                         0x1D, 0x1E, 0x1F, 0x2E, 0x2F, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x42, 0x46, 0x47,
                         0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B,
                         0x5C, 0x5D, 0x5E, 0x5F, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F};
  ASSERT_EQ(std::size(refused), 58u);
  for (int t : refused) Send(static_cast<uint8_t>(t));
  EXPECT_EQ(Counter(M), 58);
  Send(0x80);
  Send(0xFF, {1, 2, 3});
  EXPECT_EQ(Counter(M), 60);
  // Handled codes whose empty payload is ignored or unchecked are not counted.
  for (int t : {0x01, 0x02, 0x03, 0x06, 0x41, 0x45, 0x60, 0x64, 0x70, 0x75, 0x76}) Send(static_cast<uint8_t>(t));
  EXPECT_EQ(Counter(M), 60);
  EXPECT_EQ(Counter(B), 0);
}

TEST_F(VideoBoardTest, CommandsHideTheCursorExceptSettingsQueriesAndSprites) {
  Send(0x14, {3, 4, 0});
  Send(0x33);    // a query keeps it
  Send(0x7F, {1, 0, 0, 0, 1});  // a sprite command keeps it
  EXPECT_EQ(Snap().cursor_visible, 1);
  Send(0x07);    // refused, but still hides it
  EXPECT_EQ(Snap().cursor_visible, 0);
  EXPECT_EQ(Counter(M), 1);
}

TEST_F(VideoBoardTest, FrameReportsEveryTickAndHoldKeepsThePicture) {
  Send(0x30, {1});
  EmuVideoBoardFrame();
  EmuVideoBoardFrame();
  EXPECT_EQ(TakeReplies(), Join(MakeFrame(129, {2, 0}), MakeFrame(129, {3, 0})));

  Bytes before = Frame320();
  Send(0x16, {1, 5});                 // hold for five ticks
  Send(0x01, {0, 0, 'A'});            // drawn, but not shown while held
  for (int i = 0; i < 4; ++i) EmuVideoBoardFrame();
  EXPECT_EQ(Frame320(), before);
  EXPECT_EQ(TakeReplies().size(), 4u * 6u) << "frame reports go on while held";
  EmuVideoBoardFrame();  // the fifth tick ends the hold (this frame still held)
  EmuVideoBoardFrame();
  EXPECT_NE(Frame320(), before);
}

TEST_F(VideoBoardTest, HoldWithLimitZeroLastsSixtyFrames) {
  Send(0x16, {1, 0});
  Send(0x10, {'Z'});
  Bytes before = Frame320();
  for (int i = 0; i < 60; ++i) EmuVideoBoardFrame();
  EXPECT_EQ(Frame320(), before);
  EmuVideoBoardFrame();
  EXPECT_NE(Frame320(), before);
}

TEST_F(VideoBoardTest, PinResetOfAStartedBoardShowsTheIdleScreen) {
  EmuSetBoardResetHandler(EmuVideoBoardResetPin);
  Write({0x5C, 0x33, 0x00, 0x00});  // one bad frame
  Send(0x10, {'Q'});
  SetPin52(1);  // rising edge: reset
  EmuSetBoardResetHandler(nullptr);
  VideoBoardSnapshot s = Snap();
  EXPECT_EQ(s.started, 0);
  EXPECT_EQ(s.link_counters[B], 0);
  EXPECT_EQ(s.characters[0], 0);
  EXPECT_EQ(s.characters[14 * 40 + 21], GLYPH_LOGO_FIRST + 19);
  EXPECT_EQ(std::memcmp(s.characters + 994, "3.1.19", 6), 0);
  // Held in reset, frames write nothing and tick nothing.
  Send(0x33);
  EmuVideoBoardFrame();
  EXPECT_EQ(TakeReplies(), Bytes{});
  // Released: hello, then the held request.
  SetPin52(0);
  EmuVideoBoardFrame();
  EXPECT_EQ(TakeReplies(), Join(MakeFrame(128, {3, 1, 19, 0, 0}), MakeFrame(130, Bytes(16, 0))));
}

// Glyph read-back chunks, each made only when port 2's input can take it
// whole: a long read-back into a nearly full input loses nothing.
TEST_F(VideoBoardTest, GlyphReadBackWaitsForRoomInPortTwo) {
  Send(0x32, {0, 250, 0});
  Bytes expected = {0, 250, 6};
  for (int g = 250; g < 256; ++g) {
    for (int r = 0; r < 8; ++r) expected.push_back(rom_font[r * 256 + g]);
  }
  EXPECT_EQ(TakeReplies(), MakeFrame(131, expected));

  for (int i = 0; i < 4000; ++i) EmuVideoPortPush(0xEE);
  Send(0x62, {200, 1, 2, 3, 4, 5, 6, 7, 8});  // a graphics glyph to read back
  Send(0x32, {1, 0, 0});                      // all 256
  Bytes got;
  for (int round = 0; round < 40; ++round) {
    Bytes r = TakeReplies();
    got.insert(got.end(), r.begin(), r.end());
    EmuVideoBoardFrame();
  }
  got.erase(got.begin(), got.begin() + 4000);
  // Reassemble: nine chunks (8 x 31 + 8).
  Bytes glyphs;
  size_t at = 0;
  int chunks = 0;
  while (at + 3 < got.size()) {
    ASSERT_EQ(got[at], 0x5C);
    ASSERT_EQ(got[at + 1], 131);
    uint8_t len = got[at + 2];
    ASSERT_EQ(got[at + 3], 1);
    EXPECT_EQ(got[at + 4], static_cast<uint8_t>(glyphs.size() / 8));
    glyphs.insert(glyphs.end(), got.begin() + at + 6, got.begin() + at + 3 + len);
    at += len + 4u;
    ++chunks;
  }
  EXPECT_EQ(chunks, 9);
  ASSERT_EQ(glyphs.size(), 2048u);
  EXPECT_EQ(Bytes(glyphs.begin() + 1600, glyphs.begin() + 1608), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(VideoBoardTest, RepliesThatDoNotFitTheRingAreDropped) {
  // 26 requests of 20-byte replies in one write: the 512-byte ring takes 25.
  Bytes burst;
  for (int i = 0; i < 26; ++i) {
    burst = Join(burst, MakeFrame(0x33, {}));
  }
  Write(burst);
  EXPECT_EQ(TakeReplies().size(), 25u * 20u);
  EXPECT_EQ(Counter(M), 0);
}

}  // namespace
