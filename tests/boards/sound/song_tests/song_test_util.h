// A board whose chip-write queue is read with each entry's time while the
// audio clock advances 48 samples a tick, and the song commands it takes.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "boards/sound/song_gzip.h"
#include "boards/sound/song_player.h"
#include "tests/support/song_files.h"
#include "tests/boards/sound/sound_test_util.h"

struct TimedWrite {
  int32_t time;
  uint8_t reg;
  uint32_t value;
  bool operator==(const TimedWrite& o) const { return time == o.time && reg == o.reg && value == o.value; }
};
inline std::ostream& operator<<(std::ostream& os, const TimedWrite& w) {
  return os << "{" << w.time << ", " << int(w.reg) << ", 0x" << std::hex << w.value << std::dec << "}";
}

class SongBoardTest : public SoundBoardTest {
 protected:
  void SetUp() override {
    SoundBoardTest::SetUp();
    song_writes.clear();
  }

  // n board ticks; after each, every queued entry is taken out with its time
  // and the audio clock runs 1 ms.
  void Run(int n = 1) {
    for (int i = 0; i < n; ++i) {
      {
        std::lock_guard<std::mutex> lock(sound_board_lock);
        EmuSoundBoardTick();
      }
      TakeQueue();
      int16_t scratch[48];
      EmuAudioRender(scratch, 48);
      ++now_ms;
    }
  }
  void TakeQueue() {
    ChipQueueEntry e;
    while (EmuChipQueuePop(EmuSoundSampleClock() + (1 << 30), &e)) {
      const uint8_t reg = static_cast<uint8_t>((e.word >> 24) & 0x7F);
      if (reg == CHIP_MASTER) continue;
      song_writes.push_back({(e.word & 0x80000000u) ? e.time : -1, reg, e.word & 0xFFFFFF});  // -1: untimed
    }
  }
  // Frames sent in the commands the board takes.
  void Command(uint8_t type, const Bytes& payload) {
    Send(type, payload);
    TakeQueue();
  }
  static Bytes Be32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
  }
  // The payloads of the replies of one type, in order.
  static std::vector<Bytes> Payloads(uint8_t type) {
    std::vector<Bytes> out;
    for (const Bytes& r : Replies()) {
      if (r.size() >= 4 && r[1] == type) out.emplace_back(r.begin() + 3, r.end() - 1);
    }
    return out;
  }
  static Bytes LastPayload(uint8_t type) {
    std::vector<Bytes> all = Payloads(type);
    return all.empty() ? Bytes{} : all.back();
  }
  // SND_SONG_DATA frames of up to 254 bytes with the given stream id.
  void Data(const Bytes& bytes, uint8_t stream_id = 0, size_t from = 0, size_t to = SIZE_MAX) {
    if (to > bytes.size()) to = bytes.size();
    for (size_t at = from; at < to; at += 254) {
      Bytes p = {stream_id};
      p.insert(p.end(), bytes.begin() + at, bytes.begin() + std::min(to, at + 254));
      Send(SND_SONG_DATA, p);
    }
  }
  // Reserve and send the whole song; the SND_REPLY_UPLOADED payload.
  Bytes Upload(uint8_t id, const Bytes& song) {
    Bytes reserve = {id};
    Bytes size = Be32(static_cast<uint32_t>(song.size()));
    reserve.insert(reserve.end(), size.begin(), size.end());
    const size_t before = Payloads(SND_REPLY_UPLOADED).size();
    Send(SND_SONG_RESERVE, reserve);
    if (Payloads(SND_REPLY_UPLOADED).size() == before) Data(song);
    std::vector<Bytes> answers = Payloads(SND_REPLY_UPLOADED);
    EXPECT_EQ(answers.size(), before + 1);
    return answers.size() > before ? answers.back() : Bytes{};
  }
  void Play(uint8_t id, uint8_t loops = 0, uint32_t start_ms = 0) {
    Bytes p = {id, loops};
    Bytes s = Be32(start_ms);
    p.insert(p.end(), s.begin(), s.end());
    Command(SND_SONG_PLAY, p);
  }
  // (playing, id, ms) of SND_REPLY_POSITION.
  Bytes Position() {
    Command(SND_SONG_POSITION, {});
    return LastPayload(SND_REPLY_POSITION);
  }
  static uint32_t Ms(const Bytes& position) {
    return static_cast<uint32_t>(position[2]) << 24 | position[3] << 16 | position[4] << 8 | position[5];
  }
  // The timed writes (the song's) to the given registers.
  std::vector<TimedWrite> WritesOf(std::initializer_list<uint8_t> regs) const {
    std::vector<TimedWrite> out;
    for (const TimedWrite& w : song_writes) {
      if (w.time < 0) continue;
      for (uint8_t r : regs) {
        if (w.reg == r) out.push_back(w);
      }
    }
    return out;
  }
  int SongEnded(uint8_t reason, uint8_t id) const {
    int n = 0;
    for (const Bytes& p : Payloads(SND_REPLY_EVENT)) {
      if (p.size() == 3 && p[0] == SND_EVENT_SONG_ENDED && p[1] == reason && p[2] == id) ++n;
    }
    return n;
  }

  std::vector<TimedWrite> song_writes;
};
