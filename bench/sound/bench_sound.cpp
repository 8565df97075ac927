// Sound board benchmark: how many times faster than real time the board's
// millisecond ticks plus the audio generator run, for
//  - three voices holding notes,
//  - the same with speech over them,
// and, as the reference measured in the same run, a plain loop that sums
// three square waves sample by sample.
// Usage: bench_sound [seconds of machine audio per case]   (default 5)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "boards/sound/sound_internal.h"
#include "protocol/sound_protocol.h"
#include "protocol/wire.h"

namespace {

void Ignore(const uint8_t*, uint16_t) {}
void Reboot() {}
const SoundBoardHooks kHooks = {Ignore, Reboot};
uint32_t now_ms = 0;

void Send(uint8_t type, const std::vector<uint8_t>& payload) {
  uint8_t f[259];
  size_t n = frame_build(f, type, payload.data(), static_cast<uint8_t>(payload.size()));
  std::lock_guard<std::mutex> lock(sound_board_lock);
  for (size_t i = 0; i < n; ++i) EmuSoundBoardFeed(f[i], now_ms);
}

void Note(uint8_t voice, uint16_t hz) {
  Send(SND_NOTE, {voice, uint8_t(hz >> 8), uint8_t(hz), 0, 0x01, 0x86, 0xA0});  // 100 s
}

// Seconds of wall time to make `ms` milliseconds of the board's audio.
double Run(int ms, bool speech) {
  EmuSoundEngineInit(48000);
  {
    std::lock_guard<std::mutex> lock(sound_board_lock);
    EmuSoundBoardReset(&kHooks, 0);
  }
  Note(0, 262);
  Note(1, 330);
  Note(2, 392);
  const char* text = "The quick brown fox jumps over the lazy dog, again and again.";
  int16_t block[48];
  volatile int64_t sink = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < ms; ++i) {
    if (speech && i % 4000 == 0) Send(SND_SPEAK, std::vector<uint8_t>(text, text + strlen(text)));
    {
      std::lock_guard<std::mutex> lock(sound_board_lock);
      EmuSoundBoardTick();
    }
    {
      std::lock_guard<std::mutex> lock(audio_render_lock);
      EmuAudioRender(block, 48);
    }
    sink = sink + block[0];
    ++now_ms;
  }
  (void)sink;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Reference(int ms) {
  volatile int64_t sink = 0;
  const double step[3] = {262.0 / 48000, 330.0 / 48000, 392.0 / 48000};
  double phase[3] = {0, 0, 0};
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < ms * 48; ++i) {
    int32_t s = 0;
    for (int v = 0; v < 3; ++v) {
      phase[v] += step[v];
      if (phase[v] >= 1) phase[v] -= 1;
      s += phase[v] < 0.5 ? 8000 : -8000;
    }
    sink = sink + s;
  }
  (void)sink;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (seconds < 1) seconds = 1;
  int ms = seconds * 1000;
  double reference = Reference(ms);
  double voices = Run(ms, false);
  double spoken = Run(ms, true);
  std::printf("reference (three square waves): %8.1f x real time\n", seconds / reference);
  std::printf("board, three voices:           %8.1f x real time, %.2f x the reference's cost\n",
              seconds / voices, voices / reference);
  std::printf("board, voices and speech:      %8.1f x real time, %.2f x the reference's cost\n",
              seconds / spoken, spoken / reference);
  return 0;
}
