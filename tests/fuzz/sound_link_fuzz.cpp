// libFuzzer target for the sound board's link: any bytes as what the firmware
// writes to port 3 (tones, notes, sequences, envelopes, songs and their data,
// speech), into a board just reset. The first byte chooses whether the
// checksums of whole frames are mended (bit 0) and how many milliseconds of
// the board's clock pass between two pieces of the stream (bits 1-3, times 4:
// past 20 a frame cut in two is abandoned); the board runs one tick and a
// millisecond of audio after every frame.
// Besides the sanitizers' checks: the voices' frequencies stay real numbers,
// the sequences stay within their room, and the board answers with a few
// frames a command or tick at most.
#include <cmath>
#include <mutex>

#include "boards/sound/sound_internal.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

size_t replies = 0;
void CountReply(const uint8_t*, uint16_t) { ++replies; }
void Reboot() {}
const SoundBoardHooks kHooks = {CountReply, Reboot};

void Tick() {
  int16_t scratch[48];
  {
    std::lock_guard<std::mutex> lock(sound_board_lock);
    EmuSoundBoardTick();
  }
  std::lock_guard<std::mutex> lock(audio_render_lock);
  EmuAudioRender(scratch, 48);
}

void CheckVoices() {
  std::lock_guard<std::mutex> lock(sound_board_lock);
  for (int v = 0; v < 3; ++v) {
    SoundVoiceQuery q = EmuSoundVoiceQuery(v);
    FUZZ_CHECK(std::isfinite(q.hz) && q.hz >= 0);
    FUZZ_CHECK(EmuSequenceCount(v) >= 0 && EmuSequenceCount(v) <= kSequencePairs);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  EmuSoundEngineInit(kOutputRate);
  {
    std::lock_guard<std::mutex> lock(sound_board_lock);
    EmuSoundBoardReset(&kHooks, 0);
  }
  replies = 0;
  const uint8_t options = data[0];
  const uint32_t step_ms = 4u * ((options >> 1) & 7);
  uint32_t now_ms = 1000;
  size_t pieces = 0;  // frames
  for (const fuzz::Bytes& piece : fuzz::SplitFrames(data + 1, size - 1, options & 1)) {
    {
      std::lock_guard<std::mutex> lock(sound_board_lock);
      for (uint8_t b : piece) EmuSoundFrameReceive(b, now_ms);
    }
    now_ms += step_ms;
    if (piece.size() < 4) continue;
    Tick();
    ++pieces;
  }
  for (int i = 0; i < 100; ++i) Tick();
  CheckVoices();
  FUZZ_CHECK(replies <= 4 * pieces + 8 * (pieces + 100) + 8);
  return 0;
}
