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

#include "boards/sound/sound_internal.h"

namespace sound_fixture {

using Bytes = std::vector<uint8_t>;

inline Bytes captured;
// Called with every write (one whole frame); may push replies into port 3.
inline std::function<void(const Bytes&)> responder;
inline bool to_board = false;
inline uint32_t board_ms = 1000;

inline Bytes frame_of(uint8_t type, const Bytes& payload) {
  Bytes f(payload.size() + 4);
  f[0] = 0x5C;
  f[1] = type;
  f[2] = static_cast<uint8_t>(payload.size());
  for (size_t i = 0; i < payload.size(); i++) f[3 + i] = payload[i];
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < f.size(); i++) sum = static_cast<uint8_t>(sum + f[i]);
  f.back() = static_cast<uint8_t>(0 - sum);
  return f;
}

// The whole frames in `bytes`; a frame whose bytes do not sum to 0 fails the test.
inline std::vector<Bytes> split_frames(const Bytes& bytes) {
  std::vector<Bytes> frames;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    size_t len = bytes[at + 2] + 4u;
    if (at + len > bytes.size()) break;
    Bytes f(bytes.begin() + at, bytes.begin() + at + len);
    uint8_t sum = 0;
    for (uint8_t b : f) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0) << "frame of type " << int(f[1]);
    frames.push_back(f);
    at += len;
  }
  EXPECT_EQ(at, bytes.size()) << "a partial frame was written";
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
