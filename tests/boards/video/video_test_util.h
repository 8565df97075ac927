// A started video board driven with raw frames, as the firmware and the
// script runner's `frame video` command drive it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "boards/video/video_board.h"
#include "boards/video/video_internal.h"
#include "emulator/board_layer.h"
#include "emulator/host.h"
#include "tests/support/frames.h"

using test_support::Bytes;

inline Bytes MakeFrame(uint8_t type, const Bytes& payload) { return test_support::frame_of(type, payload); }

inline Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  for (uint8_t x : b) out.push_back(x);
  return out;
}

inline void Write(const Bytes& bytes) { EmuVideoBoardWrite(bytes.data(), bytes.size()); }
inline void Send(uint8_t type, const Bytes& payload = {}) { Write(MakeFrame(type, payload)); }

// Everything waiting in port 2's input.
inline Bytes TakeReplies() {
  Bytes out;
  for (int b; (b = EmuSerialRead(Serial2)) >= 0;) out.push_back(static_cast<uint8_t>(b));
  return out;
}

inline void SetPin52(int level) {
  EmuPinMode(52, OUTPUT);
  EmuPinWrite(52, static_cast<uint32_t>(level));
}

class VideoBoardTest : public ::testing::Test {
 protected:
  // A reset board, started by one frame with pin 52 low; its hello is taken.
  void SetUp() override {
    EmuSetBoardResetHandler(nullptr);
    SetPin52(0);
    EmuVideoBoardInit();
    TakeReplies();
    EmuVideoBoardFrame();
    TakeReplies();
  }
  void TearDown() override { TakeReplies(); }

  VideoBoardSnapshot Snap() {
    static VideoBoardSnapshot s;
    EmuVideoBoardSnapshot(&s);
    return s;
  }
  uint16_t Counter(int i) { return Snap().link_counters[i]; }  // B M O D F
  Bytes Frame320() {
    Bytes f(64000);
    EmuCopyFrame320(f.data(), false);
    return f;
  }
};
