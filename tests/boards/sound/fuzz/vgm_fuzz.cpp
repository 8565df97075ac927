// libFuzzer target for the sound board's VGM player: any bytes as a song.
//  - Uploaded to the song store (a gzip member is inflated there), then
//    played twice: with a loop, a seek and the voice report, then stopped;
//    for ever from three quarters in, then deleted while it plays.
//  - Streamed through the ring under credit as the firmware sends it, with
//    a loop, rewinds answered, then stopped.
// Besides the sanitizers' checks: every reply is one whole frame, an upload
// gets one answer, every song that starts ends with exactly one song-ended
// event, and a stop or delete ends a song within 50 ms of board time.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "boards/sound/sound_internal.h"
#include "protocol/sound_protocol.h"
#include "tests/support/frames.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<Bytes> replies;
uint32_t now_ms = 0;

void Capture(const uint8_t* bytes, uint16_t count) {
  Check(count >= 4 && bytes[0] == 0x5C && bytes[2] == count - 4);
  Check(frame_sum_ok(bytes, count));
  replies.emplace_back(bytes, bytes + count);
}
void Reboot() {}
const SoundBoardHooks kHooks = {Capture, Reboot};

void Send(uint8_t type, const Bytes& payload) {
  Bytes f = test_support::frame_of(type, payload);
  std::lock_guard<std::mutex> lock(sound_board_lock);
  for (uint8_t b : f) EmuSoundFrameReceive(b, now_ms);
}

// Board ticks, each followed by a millisecond of audio.
void Tick(int n) {
  int16_t scratch[48];
  for (int i = 0; i < n; ++i) {
    {
      std::lock_guard<std::mutex> lock(sound_board_lock);
      EmuSoundBoardTick();
    }
    {
      std::lock_guard<std::mutex> lock(audio_render_lock);
      EmuAudioRender(scratch, 48);
    }
    ++now_ms;
  }
}

Bytes Be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}
uint32_t GetBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// The payloads of replies of one type, from reply index `from` on.
std::vector<Bytes> Payloads(uint8_t type, size_t from = 0) {
  std::vector<Bytes> out;
  for (size_t i = from; i < replies.size(); ++i) {
    if (replies[i][1] == type) out.emplace_back(replies[i].begin() + 3, replies[i].end() - 1);
  }
  return out;
}

int SongsEnded(uint8_t id) {
  int n = 0;
  for (const Bytes& p : Payloads(SND_REPLY_EVENT)) {
    if (p[0] == SND_EVENT_SONG_ENDED) {
      Check(p.size() == 3 && p[1] <= 2);
      n += p[2] == id;
    }
  }
  return n;
}

bool Playing() {
  const size_t from = replies.size();
  Send(SND_SONG_POSITION, {});
  const std::vector<Bytes> p = Payloads(SND_REPLY_POSITION, from);
  Check(p.size() == 1 && p[0].size() == 6);
  return p[0][0] != 0;
}

// Ticks until song `id` has ended `times` times in all (a song that reads
// its header or stops does not count as playing in the position reply, so
// the event tells); false when that takes more than 50 ms, or when more
// have ended, or when something still plays.
bool EndsInTime(uint8_t id, int times) {
  for (int ms = 0; ms <= 50; ++ms) {
    if (SongsEnded(id) >= times) return SongsEnded(id) == times && !Playing();
    Tick(1);
  }
  return false;
}

void Kept(const uint8_t* data, size_t size) {
  const size_t from = replies.size();
  Bytes reserve = {1};
  const Bytes n = Be32(static_cast<uint32_t>(size));
  reserve.insert(reserve.end(), n.begin(), n.end());
  Send(SND_SONG_RESERVE, reserve);
  for (size_t at = 0; Payloads(SND_REPLY_UPLOADED, from).empty() && at < size; at += 254) {
    Bytes p = {0};
    p.insert(p.end(), data + at, data + std::min(size, at + 254));
    Send(SND_SONG_DATA, p);
  }
  const std::vector<Bytes> answer = Payloads(SND_REPLY_UPLOADED, from);
  Check(answer.size() == 1 && answer[0].size() == 10 && answer[0][0] == 1 && answer[0][1] <= 4);
  if (answer[0][1] != 0) return;
  const uint32_t length_ms = GetBe32(&answer[0][2]);
  const uint32_t loop_ms = GetBe32(&answer[0][6]);
  Check(loop_ms == 0xFFFFFFFFu || loop_ms <= length_ms);

  Send(SND_SONG_PLAY, {1, 2, 0, 0, 0, 0});
  Tick(40);
  Send(SND_VOICES, {});
  Send(SND_SONG_SEEK, Be32(length_ms / 2));
  Tick(40);
  Send(SND_VOICES, {});
  Send(SND_SONG_LIST, {});
  Send(SND_SONG_STOP, {});
  Check(EndsInTime(1, 1));

  Bytes play = {1, 255};
  const Bytes start = Be32(length_ms / 4 * 3);
  play.insert(play.end(), start.begin(), start.end());
  Send(SND_SONG_PLAY, play);
  Tick(30);
  Send(SND_SONG_DELETE, {1});
  Check(EndsInTime(1, 2));
}

void Streamed(const uint8_t* data, size_t size) {
  size_t from = replies.size();
  Send(SND_STREAM_START, {1});
  uint8_t id = 0;
  uint32_t credit = 0;
  size_t offset = 0;
  for (int tick = 0; tick < 150 && SongsEnded(255) == 0; ++tick) {
    // Take in what the board said since the last tick.
    for (; from < replies.size(); ++from) {
      const Bytes& r = replies[from];
      if (r[1] == SND_REPLY_CREDIT && r[3] == id) credit += static_cast<uint32_t>(r[4] << 8 | r[5]);
      if (r[1] == SND_REPLY_REWIND) {
        id = r[3];
        offset = GetBe32(&r[4]);
        credit = static_cast<uint32_t>(r[8] << 8 | r[9]);
      }
    }
    while (credit > 0 && offset < size) {
      const size_t n = std::min<size_t>({254, credit, size - offset});
      Bytes p = {id};
      p.insert(p.end(), data + offset, data + offset + n);
      Send(SND_SONG_DATA, p);
      offset += n;
      credit -= static_cast<uint32_t>(n);
    }
    Tick(1);
  }
  Send(SND_VOICES, {});
  Send(SND_SONG_STOP, {});
  Check(EndsInTime(255, 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x28000) return 0;
  EmuSoundEngineInit(48000);
  {
    std::lock_guard<std::mutex> lock(sound_board_lock);
    EmuSoundBoardReset(&kHooks, 0);
  }
  replies.clear();
  Kept(data, size);
  replies.clear();
  Streamed(data, size);
  return 0;
}
