#include "front/audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "boards/sound/sound_board.h"
#include "emulator/host.h"
#include "front/window.h"

AudioRing audio_ring;

namespace {

constexpr int64_t kRate = 48000;
constexpr int64_t kAhead = 480;         // 10 ms kept ahead of real time
// The producer wakes once a chunk (10 ms) and renders the chunk on top of the
// 10 ms it keeps ahead, so the ring never holds less than with a wake every
// millisecond.
constexpr int64_t kChunk = 480;
constexpr int64_t kChunkNs = 10000000;
constexpr int32_t kMaxRender = 1024;    // samples rendered in one go
constexpr int32_t kMaxLag = 4800;       // 100 ms: beyond this the reader skips ahead
constexpr int32_t kCallbackChunk = 4096;

std::atomic<float> audio_gain{1.0f};
std::atomic<bool> producer_started{false};

void AudioProducerThread() {
  EmuNameThread("audio");
  using Clock = std::chrono::steady_clock;
  int64_t produced = 0;
  const Clock::time_point t0 = Clock::now();
  auto due = [t0] {
    int64_t elapsed_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
    return elapsed_ns / 1000 * (kRate / 1000) / 1000;  // whole samples
  };
  Clock::time_point wake = t0;
  for (;;) {
    // While the machine is paused the stream is paused too and the ring stays
    // full: what falls due meanwhile is skipped, not rendered.
    if (EmuWaitWhilePaused()) {
      produced = std::max(produced, due() + kAhead);
      wake = Clock::now();
    }
    produced = EmuAudioProduce(audio_ring, produced, due() + kAhead + kChunk, EmuRenderSound);
    wake += std::chrono::nanoseconds(kChunkNs);
    const Clock::time_point now = Clock::now();
    if (wake < now) wake = now;  // late (a loaded host): no burst of wakes to catch up
    std::this_thread::sleep_until(wake);
  }
}

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const char* text) {
  out.insert(out.end(), text, text + std::strlen(text));
}

int16_t WavSample(float x) {
  if (std::isnan(x)) return 0;
  if (x < -1.0f) return -32767;
  return static_cast<int16_t>(std::min(x, 1.0f) * 32767.0f);  // truncates toward zero
}

}  // namespace

int32_t AudioRing::Room() const {
  return static_cast<int32_t>(read.load(std::memory_order_acquire) + (kSize - 1) -
                              write.load(std::memory_order_relaxed));
}

void AudioRing::Put(const float* in, int32_t n) {
  uint32_t at = write.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < n; ++i) samples[(at + static_cast<uint32_t>(i)) % kSize] = in[i];
  write.store(at + static_cast<uint32_t>(n), std::memory_order_release);
}

void AudioRing::Read(float* out, int32_t n) {
  const uint32_t end = write.load(std::memory_order_acquire);
  uint32_t at = read.load(std::memory_order_relaxed);
  int64_t available = static_cast<int32_t>(end - at);
  if (available > static_cast<int64_t>(n) + kMaxLag) {
    // Far behind: drop the oldest and keep 10 ms of latency.
    at = end - static_cast<uint32_t>(n) - static_cast<uint32_t>(kAhead);
    available = static_cast<int64_t>(n) + kAhead;
  }
  int32_t take = static_cast<int32_t>(std::clamp<int64_t>(available, 0, n));
  for (int32_t i = 0; i < take; ++i) out[i] = samples[(at + static_cast<uint32_t>(i)) % kSize];
  if (take > 0) last = out[take - 1];
  for (int32_t i = take; i < n; ++i) out[i] = last;
  read.store(at + static_cast<uint32_t>(take), std::memory_order_release);
}

int64_t EmuAudioProduce(AudioRing& ring, int64_t produced, int64_t target,
                        void (*render)(float* out, size_t n)) {
  static thread_local float buffer[kMaxRender];
  while (produced < target) {
    int64_t n = std::min<int64_t>({target - produced, kMaxRender, ring.Room()});
    if (n <= 0) return target;  // ring full: these samples are skipped, not rendered
    render(buffer, static_cast<size_t>(n));
    ring.Put(buffer, static_cast<int32_t>(n));
    produced += n;
  }
  return produced;
}

void EmuStartAudioProducer() {
  // A second producer would break the ring's single-writer rule.
  if (producer_started.exchange(true)) return;
  std::thread(AudioProducerThread).detach();
}

void EmuAudioRingRead(float* out, int32_t n) { audio_ring.Read(out, n); }

void EmuAudioSetGain(float gain) {
  if (std::isnan(gain)) gain = 1.0f;
  audio_gain.store(std::clamp(gain, 0.0f, 1.0f));
}

void EmuAudioCallback(void*, uint8_t* stream, int length) {
  if (length <= 3) {
    // Less than one sample: no sample is taken; the device gets silence.
    if (length > 0) std::memset(stream, 0, static_cast<size_t>(length));
    return;
  }
  static float buffer[kCallbackChunk];
  const float gain = audio_gain.load();
  int32_t remaining = length / 4;
  uint8_t* at = stream;
  while (remaining > 0) {
    int32_t n = std::min(remaining, kCallbackChunk);
    EmuAudioRingRead(buffer, n);
    if (gain != 1.0f) {
      for (int32_t i = 0; i < n; ++i) buffer[i] *= gain;
    }
    std::memcpy(at, buffer, static_cast<size_t>(n) * 4);
    at += static_cast<size_t>(n) * 4;
    remaining -= n;
  }
  // The device must get the whole buffer: a stray byte past the last sample is silence.
  std::memset(at, 0, static_cast<size_t>(length % 4));
}

bool EmuWriteWav(const char* path, const std::vector<float>& samples) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> bytes;
  bytes.reserve(44 + data_bytes);
  PutText(bytes, "RIFF");
  PutLe(bytes, 36 + data_bytes, 4);
  PutText(bytes, "WAVEfmt ");
  PutLe(bytes, 16, 4);
  PutLe(bytes, 1, 2);  // PCM
  PutLe(bytes, 1, 2);  // one channel
  PutLe(bytes, kRate, 4);
  PutLe(bytes, kRate * 2, 4);  // bytes a second
  PutLe(bytes, 2, 2);          // bytes a frame
  PutLe(bytes, 16, 2);         // bits a sample
  PutText(bytes, "data");
  PutLe(bytes, data_bytes, 4);
  for (float x : samples) PutLe(bytes, static_cast<uint16_t>(WavSample(x)), 2);
  // A write that fell short (a full disk) is a failure, not a saved recording.
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  bool closed = std::fclose(file) == 0;
  return written && closed;
}
