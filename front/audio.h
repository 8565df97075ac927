// Host audio output: a producer thread renders the sound board a little ahead
// of real time into a lock-free ring, and the audio device's callback drains it.
// The WAV writer serves the script runner's recordings. Nothing here calls SDL:
// the window loop opens the device (float 32, mono, 48 000 Hz) with
// EmuAudioCallback.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Single producer, single consumer. Each side writes only its own index; both
// count up without bound and wrap at 2^32, which 8192 divides, so the slots stay
// in step across the wrap.
struct AudioRing {
  static constexpr uint32_t kSize = 8192;
  float samples[kSize] = {};
  std::atomic<uint32_t> write{0};  // the producer's
  std::atomic<uint32_t> read{0};   // the consumer's
  float last = 0.0f;               // the consumer's last sample, held when the ring runs dry

  // Producer side: free slots (one is always kept free).
  int32_t Room() const;
  // Producer side: copies n samples (n <= Room()) and then publishes them.
  void Put(const float* in, int32_t n);
  // Consumer side: fills out with n samples; skips ahead when it lags more than
  // 100 ms, repeats the last sample when the ring is empty.
  void Read(float* out, int32_t n);
};
extern AudioRing audio_ring;

// One round of the producer: renders what is due up to target (in chunks of at
// most 1024 samples) into the ring; when the ring is full the due samples are
// skipped. Gives the new count of samples produced.
int64_t EmuAudioProduce(AudioRing& ring, int64_t produced, int64_t target,
                        void (*render)(float* out, size_t n));

// Starts the producer thread (detached; once per process, later calls do nothing).
void EmuStartAudioProducer();
// The consumer's side of audio_ring.
void EmuAudioRingRead(float* out, int32_t n);
// The device callback: fills the whole stream with samples from the ring, scaled
// by the gain (the volume setting; never applied to recordings).
void EmuAudioCallback(void* userdata, uint8_t* stream, int length);
void EmuAudioSetGain(float gain);  // 0 ... 1

// Writes samples (48 000 a second, mono) as a 16-bit PCM WAV file. False when
// the file cannot be opened or written.
bool EmuWriteWav(const char* path, const std::vector<float>& samples);
