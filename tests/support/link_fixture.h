// Test fixtures of the video driver: a port-2 writer that captures the frames the
// firmware sends (and may answer them), frame splitting, and a fresh driver state.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "emulator/board_layer.h"
#include "emulator/host.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/video_link.h"
#include "tests/support/frames.h"

#include "boards/video/video_board.h"

namespace link_fixture {

inline std::vector<uint8_t> captured;
// Called with every frame the firmware writes; may push reply bytes.
inline std::function<void(const std::vector<uint8_t>&)> responder;

inline void capture_writer(const uint8_t* bytes, size_t count) {
  captured.insert(captured.end(), bytes, bytes + count);
  if (responder) responder(std::vector<uint8_t>(bytes, bytes + count));
}

using test_support::frame_of;
using test_support::split_frames;

inline void push_reply(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) EmuVideoPortPush(b);
}

inline void drain_port2() {
  while (Serial2.available() > 0) Serial2.read();
}

// The link between frames: no reports, no cursor, no double buffer.
inline void reset_link_state() {
  video_link.reply_fill = 0;
  video_link.board_restarted = 0;
  video_link.vid_report_flags = 0;
  video_link.frame_report_seen = 0;
  video_link.cursor_cmd_pending = 0;
  video_link.bad_reply_count = 0;
  video_link.sprite_hits = video_link.sprite_text_hits = video_link.sprite_signals = 0;
  video_link.double_buffer_on_flag = 0;
  video_link.border_request_on = 0;
}

// A fresh driver: empty shadow, link between frames, no reports, no cursor.
inline void reset_driver() {
  EmuSetSpeed(false, 1.0);
  drain_port2();
  clear_shadow();
  reset_link_state();
}

// Captures what the firmware writes; nothing answers unless `responder` is set.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EmuSetVideoPortWriter(capture_writer);
    responder = nullptr;
    reset_driver();
    captured.clear();
  }
  void TearDown() override {
    responder = nullptr;
    EmuSetVideoPortWriter(nullptr);
  }
  std::vector<std::vector<uint8_t>> frames() const { return split_frames(captured); }
};

// A started video board behind port 2, with the driver's state sent to it.
// The video board on port 2 and its reset line, in its power-on state.
inline void attach_board() {
  EmuSetVideoPortWriter(EmuVideoBoardWrite);
  EmuSetBoardResetHandler(EmuVideoBoardResetPin);
  EmuVideoBoardInit();
}

// The reset line pulsed: the board starts and says hello.
inline void run_board() {
  EmuPinMode(PIN_VIDEO_RESET, OUTPUT);
  EmuPinWrite(PIN_VIDEO_RESET, HIGH);
  EmuPinWrite(PIN_VIDEO_RESET, LOW);
  EmuVideoBoardFrame();
  EmuVideoBoardFrame();
}

inline void start_board() {
  attach_board();
  reset_driver();
  run_board();
  vid_service();  // the hello: the whole shadow goes to the board
}

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override { start_board(); }
  void TearDown() override { EmuSetVideoPortWriter(nullptr); }
};

inline VideoBoardSnapshot board_snapshot() {
  static VideoBoardSnapshot snap;
  EmuVideoBoardSnapshot(&snap);
  return snap;
}

// The cells on which the board and the shadow disagree, as "plane cell" texts.
inline std::vector<std::string> shadow_mismatches() {
  VideoBoardSnapshot snap = board_snapshot();
  std::vector<std::string> out;
  for (int i = 0; i < 1000; i++) {
    if (snap.characters[i] != screen_shadow.chars[i]) out.push_back("char " + std::to_string(i));
    if (snap.colours[i] != screen_shadow.colours[i]) out.push_back("colour " + std::to_string(i));
    if (snap.layers[i] != screen_shadow.layers[i]) out.push_back("layer " + std::to_string(i));
    if (out.size() > 8) break;
  }
  return out;
}

}  // namespace link_fixture
