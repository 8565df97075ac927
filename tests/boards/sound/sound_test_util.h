// A sound board driven directly: frames fed with explicit times, board ticks
// run by hand, replies captured, and the chip writes of each tick taken out of
// the chip-write queue so they can be looked at.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "boards/sound/sound_internal.h"
#include "tests/support/frames.h"

using test_support::Bytes;

inline Bytes Frame(uint8_t type, const Bytes& payload) { return test_support::frame_of(type, payload); }

struct RegisterWrite {
  uint8_t reg;
  uint32_t value;
};

class SoundBoardTest : public ::testing::Test {
 public:
  static std::vector<Bytes>& Replies() {
    static std::vector<Bytes> replies;
    return replies;
  }
  static void Capture(const uint8_t* bytes, uint16_t count) { Replies().emplace_back(bytes, bytes + count); }
  static void Reboot() { EmuSoundBoardReset(&kHooks, 0); }
  static constexpr SoundBoardHooks kHooks = {Capture, Reboot};

 protected:
  void SetUp() override {
    EmuSoundEngineInit(48000);
    {
      std::lock_guard<std::mutex> lock(sound_board_lock);
      EmuSoundBoardReset(&kHooks, 0);
    }
    Tick(80);  // the start beep is over
    Replies().clear();
    writes.clear();
  }

  void Feed(const Bytes& bytes, uint32_t ms) {
    std::lock_guard<std::mutex> lock(sound_board_lock);
    for (uint8_t b : bytes) EmuSoundFrameReceive(b, ms);
  }
  void Send(uint8_t type, const Bytes& payload) { Feed(Frame(type, payload), now_ms); }

  // n board ticks; each tick's chip writes are drained into `writes`.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      {
        std::lock_guard<std::mutex> lock(sound_board_lock);
        EmuSoundBoardTick();
      }
      Drain();
    }
    now_ms += static_cast<uint32_t>(n);
  }
  void Drain() {
    ChipQueueEntry e;
    while (EmuChipQueuePop(EmuSoundSampleClock(), &e)) {
      writes.push_back({static_cast<uint8_t>((e.word >> 24) & 0x7F), e.word & 0xFFFFFF});
    }
  }
  std::vector<uint32_t> WritesTo(uint8_t reg) const {
    std::vector<uint32_t> out;
    for (const RegisterWrite& w : writes) {
      if (w.reg == reg) out.push_back(w.value);
    }
    return out;
  }
  int Events(uint8_t kind, uint8_t value) const {
    int count = 0;
    for (const Bytes& r : Replies()) {
      if (r.size() >= 5 && r[1] == SND_REPLY_EVENT && r[3] == kind && r[4] == value) ++count;
    }
    return count;
  }

  std::vector<RegisterWrite> writes;
  uint32_t now_ms = 1000;
};

inline SoundBoardStats Stats() {
  SoundBoardStats s;
  EmuSoundBoardStats(&s);
  return s;
}
