// The board frame link: frame bytes and checksums, the reply reader and its
// counters, the queries, and the restore after a board hello.
#include <gtest/gtest.h>

#include <cstring>

#include "firmware/video/charsets.h"
#include "firmware/video/screen_ops.h"
#include "tests/support/link_fixture.h"

using namespace link_fixture;
using Bytes = std::vector<uint8_t>;

namespace {

// Uses the capturing fixture: the bytes sent to the board collect in captured, which tests clear
// before the frames they check, and frames() splits them into whole frames.
class LinkTest : public CaptureTest {};

// A frame is 0x5C, the type, the payload length, the payload, then a checksum that makes the byte
// sum 0 modulo 256. For hello, 0x5C + 0x31 + 0x00 = 0x8D, and 0x8D + 0x73 = 0x100. For the cursor,
// 0x5C + 0x05 + 0x02 + 0x03 + 0x18 = 0x7E, and 0x7E + 0x82 = 0x100.
TEST_F(LinkTest, FramesCarryTheirPayloadAndAChecksumThatZeroesTheSum) {
  struct Case {
    const char* what;
    std::function<void()> send;
    Bytes expected;
  };
  const uint8_t text[3] = {'H', 0x5C, 'i'};
  const uint16_t colours[2] = {0x1234, 0xFFFF};
  // Cell 300 is 0x012C, so it is sent as 01 2C, and the length 5 counts those 2 bytes plus 3
  // characters. The move with fill adds the fill character, which makes 7 bytes instead of 6. The
  // three glyph copies show the first payload byte for their set pairs: (1,1) gives 1, (1,0) gives
  // 3 and (0,1) gives 2.
  const Case cases[] = {
      {"link counters request", [] { vid_command0(VID_LINK_STATS); }, {0x5C, 0x33, 0x00, 0x71}},
      {"hello", [] { vid_hello(); }, {0x5C, 0x31, 0x00, 0x73}},
      {"cursor position", [] { vid_set_cursor(3, 24); }, {0x5C, 0x05, 0x02, 0x03, 0x18, 0x82}},
      // A 0x5C inside the payload is plain data; the cell is big-endian.
      {"characters at cell 300", [&] { vid_put_chars(300, text, 3); },
       {0x5C, 0x01, 0x05, 0x01, 0x2C, 'H', 0x5C, 'i', 0x64}},
      // Palette colours are little-endian.
      {"palette", [&] { vid_palette(2, 14, colours, 2); },
       {0x5C, 0x24, 0x07, 0x02, 0x0E, 0x02, 0x34, 0x12, 0xFF, 0xFF, 0x23}},
      {"move with fill", [] { vid_move_block(1, 2, 3, 4, 5, 6, 1, '.'); },
       {0x5C, 0x72, 0x07, 1, 2, 3, 4, 5, 6, '.', 0xE8}},
      {"move without fill", [] { vid_move_block(1, 2, 3, 4, 5, 6, 0, '.'); },
       {0x5C, 0x72, 0x06, 1, 2, 3, 4, 5, 6, 0x17}},
      {"glyph copy within the graphics set", [] { copy_glyph(1, 1, 65, 200); }, {0x5C, 0x66, 0x03, 1, 65, 200, 0x31}},
      {"glyph copy to the text set", [] { copy_glyph(1, 0, 65, 65); }, {0x5C, 0x66, 0x03, 3, 65, 65, 0xB6}},
      {"glyph copy to the graphics set", [] { copy_glyph(0, 1, 65, 65); }, {0x5C, 0x66, 0x03, 2, 65, 65, 0xB7}},
  };
  // Clearing captured before each send means each case is compared only against its own bytes.
  for (const Case& c : cases) {
    captured.clear();
    c.send();
    EXPECT_EQ(captured, c.expected) << c.what;
  }
}

// vid_send cuts a 70-byte payload to 60 and still sends it. vid_send_raw instead refuses a payload
// that is too long, and a type outside its own set, and then returns 0 without sending anything.
TEST_F(LinkTest, SendCutsToSixtyAndRawSenderRefusesOtherTypesAndLongPayloads) {
  Bytes payload(252, 7);
  vid_send(VID_PUT_CHARS, payload.data(), 70);
  ASSERT_EQ(frames().size(), 1u);
  // Byte 2 of a frame is the payload length.
  EXPECT_EQ(frames()[0][2], 60);

  captured.clear();
  EXPECT_EQ(vid_send_raw(VID_SPRITE_MOVE, payload.data(), 252), 0);
  EXPECT_EQ(vid_send_raw(VID_SET_PEN, payload.data(), 1), 0);
  EXPECT_TRUE(captured.empty());
  EXPECT_EQ(vid_send_raw(VID_SPRITE_MOVE, payload.data(), 251), 1);
  // The 251 payload bytes plus the start, type, length and checksum bytes make 255 bytes, which is
  // the largest raw frame.
  EXPECT_EQ(captured.size(), 255u);
}

// cursor_cmd_pending is 1 while the board shows the cursor. vid_cursor_off sends a frame only in
// that state, and then clears the flag.
TEST_F(LinkTest, CursorFlagFollowsWhatTheBoardShows) {
  vid_cursor_on(5, 6, 18);
  EXPECT_EQ(video_link.cursor_cmd_pending, 1);
  EXPECT_EQ(video_link.cursor_saved_x, 5);
  EXPECT_EQ(video_link.cursor_saved_blink, 18);
  // Queries, reports, the hold and the sprite group leave the board's cursor shown.
  vid_reports(0);
  vid_hold(1, 0);
  const uint8_t move[5] = {0, 0, 0, 0, 0};
  // The sprite move goes through the raw sender, and it still leaves the flag set.
  vid_send_raw(VID_SPRITE_MOVE, move, 5);
  EXPECT_EQ(video_link.cursor_cmd_pending, 1);
  captured.clear();
  vid_cursor_off();
  ASSERT_EQ(frames().size(), 1u);
  EXPECT_EQ(frames()[0][1], VID_CURSOR_OFF);
  EXPECT_EQ(video_link.cursor_cmd_pending, 0);
  // With the cursor hidden, a hide sends nothing; any text command hides it.
  captured.clear();
  vid_cursor_off();
  EXPECT_TRUE(captured.empty());
  vid_cursor_on(1, 1, 1);
  put_char(0, 0, 'x');
  // vid_cursor_on set the flag to 1 just before, so this 0 comes from put_char.
  EXPECT_EQ(video_link.cursor_cmd_pending, 0);
}

// The reader skips bytes until it finds a start byte. A frame whose checksum fails adds one to the
// bad count and is dropped, and reading goes on with the following frame. The noise bytes do not
// count as bad, because the count is only 1.
TEST_F(LinkTest, ReaderSkipsGarbageCountsBadFramesAndReadsTheNextGoodOne) {
  // A 0x5C inside a reply's payload is data, not a new start.
  Bytes stats = frame_of(VID_REPLY_LINK_STATS, {0x5C, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0x01});
  Bytes bad = stats;
  // Flipping the low bit moves the byte sum by one, so it is no longer 0.
  bad.back() ^= 0x01;
  push_reply({0x00, 0x12, 0xFF});  // noise between frames
  push_reply(bad);
  push_reply(stats);
  vid_poll_replies();
  EXPECT_EQ(vid_bad_reply_count(), 1u);
  EXPECT_EQ(video_link.link_stats_ready, 1);
  EXPECT_EQ(video_link.link_stats_reply[0], 0x5C);
  // The counters are little-endian pairs, so the last pair 0x08, 0x01 gives 0x108.
  EXPECT_EQ(video_link.link_stats_reply[7], 0x108);
  // The reply buffer is empty once every byte has been consumed.
  EXPECT_EQ(video_link.reply_fill, 0);
}

// Each report carries a 16-bit frame number, little-endian. FE FF gives 65534. The next report, 1,
// is (1 - 65534) mod 65536 = 3 frames later, so the total goes to 65537 and does not drop back.
TEST_F(LinkTest, FrameCounterWrapsWithoutAJump) {
  push_reply(frame_of(VID_REPLY_FRAME, {0xFE, 0xFF}));
  vid_poll_replies();
  EXPECT_EQ(video_link.frame_report_total, 65534u);
  push_reply(frame_of(VID_REPLY_FRAME, {0x01, 0x00}));
  vid_poll_replies();
  EXPECT_EQ(video_link.frame_report_total, 65537u);
  EXPECT_EQ(video_link.frame_report_last, 1);
}

// The reply starts with a slot mask, 0x05, and then one little-endian 4-byte digest for each set
// bit. This fills slot 0 and slot 2 and leaves slot 1 at 0. Asking with 0x07 still fills those
// slots but returns false, because the reply mask differs from the request.
TEST_F(LinkTest, DigestReplyFillsTheSlotsOfItsMaskAndMustMatchTheRequest) {
  responder = [](const Bytes& frame) {
    if (frame[1] == VID_CRC)
      push_reply(frame_of(VID_REPLY_CRC, {0x05, 0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD}));
  };
  uint32_t out[8] = {};
  EXPECT_FALSE(vid_crc(0x07, out));
  EXPECT_EQ(out[0], 0x44332211u);
  EXPECT_EQ(out[2], 0xDDCCBBAAu);
  EXPECT_EQ(out[1], 0u);
  EXPECT_TRUE(vid_crc(0x05, out));
}

// Each glyph chunk is the set, the first glyph, the count, and then 8 row bytes per glyph. The
// 0x55 sentinel shows which bytes of out were written.
TEST_F(LinkTest, GlyphReadBackTakesOnlyTheGlyphsAskedFor) {
  // The board answers a one-glyph question with its glyph and then a stray
  // chunk of two more (as a late chunk of an earlier question would arrive).
  responder = [](const Bytes& frame) {
    if (frame[1] != VID_READ_GLYPHS) return;
    Bytes one = {0, 65, 1};
    for (int r = 0; r < 8; r++) one.push_back(static_cast<uint8_t>(0x10 + r));
    push_reply(frame_of(VID_REPLY_GLYPHS, one));
    Bytes extra = {0, 66, 2};
    extra.resize(3 + 16, 0xEE);
    push_reply(frame_of(VID_REPLY_GLYPHS, extra));
  };
  uint8_t out[8 + 16];
  std::memset(out, 0x55, sizeof out);
  EXPECT_TRUE(read_text_glyph(65, out));
  EXPECT_EQ(out[0], 0x10);
  EXPECT_EQ(out[7], 0x17);
  for (int i = 8; i < 24; i++) EXPECT_EQ(out[i], 0x55) << i;
  vid_poll_replies();  // the extra chunk arrives after the question: dropped
  for (int i = 8; i < 24; i++) EXPECT_EQ(out[i], 0x55) << i;
}

// With no responder the read fails, and out is filled from rom_glyph instead. The request for 3
// glyphs from 254 stops at 255, so only 16 bytes are written. The graphics-set read leaves its 8
// bytes at 0.
TEST_F(LinkTest, UnansweredReadBackFillsOnlyTheGlyphsAskedFromTheBuiltInFont) {
  uint8_t out[16 + 8];
  std::memset(out, 0x55, sizeof out);
  EXPECT_FALSE(read_glyphs(0, 254, 3, out));  // cut to glyphs 254 and 255
  uint8_t rom[8];
  rom_glyph(254, rom);
  EXPECT_EQ(0, std::memcmp(out, rom, 8));
  rom_glyph(255, rom);
  EXPECT_EQ(0, std::memcmp(out + 8, rom, 8));
  for (int i = 16; i < 24; i++) EXPECT_EQ(out[i], 0x55);
  EXPECT_FALSE(read_gfx_glyph(3, out));
  for (int i = 0; i < 8; i++) EXPECT_EQ(out[i], 0);
}

// The parameters give the address 0x7F80 and the length 0x0100, both little-endian. Only 0x8000 -
// 0x7F80 = 0x80 bytes lie below 0x8000, so the query expects and returns 0x80. A start at 0x8000
// itself is refused and sends nothing.
TEST_F(LinkTest, SpriteQueryExpectsWhatFitsBelowTheEndOfSpriteMemory) {
  responder = [](const Bytes& frame) {
    if (frame[1] != VID_SPRITE_MEM_READ) return;
    Bytes chunk = {0x80, 0x7F, 0x80};
    for (int i = 0; i < 0x80; i++) chunk.push_back(static_cast<uint8_t>(i));
    push_reply(frame_of(VID_REPLY_SPRITE_MEM, chunk));
  };
  uint8_t params[4] = {0x80, 0x7F, 0x00, 0x01};
  uint8_t out[0x100] = {};
  uint32_t frame = 1;
  EXPECT_EQ(vid_query(VID_SPRITE_MEM_READ, params, 4, out, sizeof out, &frame), 0x80);
  EXPECT_EQ(out[0x7F], 0x7F);
  uint8_t refused[4] = {0x00, 0x80, 0x10, 0x00};  // address 0x8000
  captured.clear();
  EXPECT_EQ(vid_query(VID_SPRITE_MEM_READ, refused, 4, out, sizeof out, &frame), 0);
  EXPECT_TRUE(captured.empty());
}

// When the board sends a hello, vid_service resends the state. The palette comes first, then the
// character rows, then the cursor, and the report flags come last. board_restarted is back to 0
// afterwards.
TEST_F(LinkTest, HelloResendsTheScreenThenTheCursorAndTheReportFlags) {
  put_char(3, 2, 'Q');
  vid_cursor_on(7, 8, 20);
  push_reply(frame_of(VID_REPLY_HELLO, {3, 1, 19, 0, 0}));
  captured.clear();
  vid_service();
  EXPECT_EQ(video_link.board_restarted, 0);
  auto sent = frames();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0][1], VID_PALETTE);
  // Row 2 of the characters carries the Q.
  bool found = false;
  for (const auto& f : sent)
    if (f[1] == VID_PUT_CHARS && f[3] == 0 && f[4] == 80) found = f[5 + 3] == 'Q';
  EXPECT_TRUE(found);
  const auto& cursor = sent[sent.size() - 2];
  EXPECT_EQ(cursor, frame_of(VID_CURSOR_ON, {7, 8, 20}));
  EXPECT_EQ(sent.back(), frame_of(VID_REPORTS, {0}));
  for (const auto& f : sent) EXPECT_EQ(frame_checksum(f.data(), f.size()), 0);
}

// A second request to switch the reports on sends nothing. vid_take_sprite_events gathers the
// masks from every reply: hits 0x01 and 0x04 give 0x05. The text hits 0x02 and 0x80 in the top
// byte give 0x80000002. The event bytes 00 01 00 00 give 0x100. Taking the events clears them.
// vid_reset_sprites sends the enable frame and then switches the reports off.
TEST_F(LinkTest, SpriteReportsAreSwitchedOnOnceAndTheirMasksCollected) {
  vid_sprite_reports(1);
  vid_sprite_reports(1);
  ASSERT_EQ(frames().size(), 1u);
  EXPECT_EQ(frames()[0], frame_of(VID_REPORTS, {0x06}));
  push_reply(frame_of(VID_REPLY_COLLISIONS, {0x10, 0x00, 0x01, 0, 0, 0, 0x02, 0, 0, 0}));
  push_reply(frame_of(VID_REPLY_COLLISIONS, {0x11, 0x00, 0x04, 0, 0, 0, 0x00, 0, 0, 0x80}));
  push_reply(frame_of(VID_REPLY_SPRITE_EVENTS, {0x12, 0x00, 0x00, 0x01, 0, 0}));
  captured.clear();
  uint32_t hits = 0, text_hits = 0, signals = 0;
  vid_take_sprite_events(&hits, &text_hits, &signals);
  EXPECT_TRUE(captured.empty());  // the reports were already on
  EXPECT_EQ(hits, 0x05u);
  EXPECT_EQ(text_hits, 0x80000002u);
  EXPECT_EQ(signals, 0x100u);
  vid_take_sprite_events(&hits, &text_hits, &signals);
  EXPECT_EQ(hits | text_hits | signals, 0u);
  vid_reset_sprites();
  auto sent = frames();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], frame_of(VID_SPRITE_ENABLE, {0xFF, 0xFF, 0, 0, 0}));
  EXPECT_EQ(sent[1], frame_of(VID_REPORTS, {0x00}));
}


// Runs against the emulated board, whose frames are advanced by EmuVideoBoardFrame.
class LinkOnBoard : public BoardTest {};

TEST_F(LinkOnBoard, FrameReportsCountTheBoardsFramesAndQueriesAreAnswered) {
  uint32_t first = 0, later = 0;
  vid_frame_count(&first);  // switches the reports on
  EXPECT_EQ(video_link.vid_report_flags & VID_REPORT_FRAME, VID_REPORT_FRAME);
  for (int i = 0; i < 3; i++) EmuVideoBoardFrame();
  // vid_frame_count returns 1 here, after the earlier call had switched the reports on and three
  // board frames have passed.
  ASSERT_EQ(vid_frame_count(&later), 1);
  EmuVideoBoardFrame();
  uint32_t last = 0;
  vid_frame_count(&last);
  EXPECT_EQ(last, later + 1);
  uint16_t counters[8];
  ASSERT_TRUE(vid_link_stats(counters));
  EXPECT_EQ(counters[0], 0);  // no bad frames
  EXPECT_EQ(counters[1], 0);  // nothing refused
  EXPECT_EQ(vid_bad_reply_count(), 0u);
}


}  // namespace
