// Test fixtures of the sound driver: a port-3 writer that captures the frames the
// firmware sends and, with the board in the build, hands them straight to a real
// sound board run by hand (no board thread), whose replies land in port 3.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "emulator/board_layer.h"
#include "emulator/host.h"
#include "firmware/sound/sound_driver.h"
#include "tests/support/frames.h"

#include "boards/sound/sound_internal.h"

namespace sound_fixture {

using test_support::Bytes;

inline Bytes captured;
// Called with every write (one whole frame); may push replies into port 3.
inline std::function<void(const Bytes&)> responder;
inline bool to_board = false;
inline uint32_t board_ms = 1000;

using test_support::frame_of;

// The whole frames in `bytes`; a frame whose bytes do not sum to 0 fails the test.
inline std::vector<Bytes> split_frames(const Bytes& bytes) {
  size_t end = 0;
  std::vector<Bytes> frames = test_support::split_frames(bytes, &end);
  for (const Bytes& f : frames) EXPECT_TRUE(frame_sum_ok(f.data(), f.size())) << "frame of type " << int(f[1]);
  EXPECT_EQ(end, bytes.size()) << "a partial frame was written";
  return frames;
}

inline void writer(const uint8_t* bytes, size_t count) {
  captured.insert(captured.end(), bytes, bytes + count);
  if (responder) responder(Bytes(bytes, bytes + count));
  if (to_board) {
    std::lock_guard<std::mutex> lock(sound_board_lock);
    for (size_t i = 0; i < count; i++) EmuSoundFrameReceive(bytes[i], board_ms);
  }
}

inline void push_reply(const Bytes& bytes) {
  for (uint8_t b : bytes) EmuSoundPortPush(b);
}

inline void drain_port3() {
  while (Serial3.available() > 0) Serial3.read();
}

// A driver as at power-on, between frames, nothing waiting on port 3.
inline void reset_driver() {
  EmuSetSpeed(false, 1.0);
  drain_port3();
  snd_replies = SoundReplies{};
  snd_reply_fill = 0;
  voice_params_defaults();
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    to_board = false;
    responder = nullptr;
    EmuSetSoundPortWriter(writer);
    reset_driver();
    captured.clear();
  }
  void TearDown() override {
    responder = nullptr;
    EmuSetSoundPortWriter(nullptr);
  }
  std::vector<Bytes> frames() const { return split_frames(captured); }
};

// A freshly reset board behind port 3: frames reach it as they are written, its
// ticks run only when the test asks.
class BoardTest : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    EmuSoundEngineInit(48000);
    {
      std::lock_guard<std::mutex> lock(sound_board_lock);
      EmuSoundBoardReset(&sound_board_standard_hooks, 0);
    }
    Tick(80);  // the start beep is over
    to_board = true;
    snd_poll_replies();  // the reset's hello is taken here and forgotten
    snd_replies.hello_seen = 0;
    captured.clear();
  }
  void TearDown() override {
    to_board = false;
    CaptureTest::TearDown();
  }
  void Tick(int n) {
    for (int i = 0; i < n; i++) {
      {
        std::lock_guard<std::mutex> lock(sound_board_lock);
        EmuSoundBoardTick();
      }
      ChipQueueEntry e;
      while (EmuChipQueuePop(EmuSoundSampleClock(), &e)) {
      }
      board_ms++;
    }
  }
};

}  // namespace sound_fixture
