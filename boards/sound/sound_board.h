// The sound board, emulated on the host behind serial port 3. The firmware
// reaches it only through the frames it writes to that port; main installs the
// writer and starts the board, and the host audio output and the script runner
// read it through the functions below.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// ---- Link end and board thread ---------------------------------------------------
// Sets the sound engine up for 48 000 samples a second and starts the board
// thread (detached; once a millisecond under the pause gate). Main calls it once.
void EmuSoundBoardStart();
// Port 3's writer (EmuSetSoundPortWriter): queues the bytes for the board thread.
void EmuSoundBoardWrite(const uint8_t* bytes, size_t count);
// Resets the board under its lock with hello byte 0 (the script's soundreset).
void EmuSoundBoardResetLocked();

// ---- Host views ---------------------------------------------------------------------
// One voice as the chip hears it (from the register values last handed over).
struct SoundVoiceQuery {
  uint8_t sounding;     // envelope not off
  uint8_t gate;         // a note is held
  float hz;             // 3 579 545 / (32 x period); 0 without a period
  uint16_t period;      // the chip tone period last written for the voice
  uint8_t gain;         // 0-255
  uint8_t width;        // pulse width 0-255 (128 for the noise voice)
  uint32_t glide_rate;  // glide ms << 16 | sweep rate x 100 (0 for voice 2)
};
// Under the board lock; voice 0 to 2, a zeroed record for any other number.
SoundVoiceQuery EmuSoundVoiceState(int voice);

struct SoundBoardStats {
  uint32_t good, bad, abandoned, stray;  // frames and stray bytes
  uint32_t chip_writes_refused;          // voice register writes the chip queue refused
  uint64_t song_waits_late;              // times a song fell behind the audio clock
};
// Takes no lock: the counters are single words.
void EmuSoundBoardStats(SoundBoardStats* out);
// "%lu bad, %lu abandoned, %lu stray bytes", or "" when all three are 0.
std::string EmuSoundLinkErrors();
// Type and length byte of the last frame whose checksum failed.
void EmuSoundLastBadFrame(uint8_t* type, uint8_t* length);

// ---- Audio ----------------------------------------------------------------------------
// Renders n samples of the board's output as floats (-1 ... 1) at 48 000 Hz and
// notes the time of the pull, so the board knows somebody is listening. For the
// host audio producer and the script runner's recordings.
void EmuRenderSound(float* out, size_t n);
// Guards the audio generator; held by every renderer.
extern std::mutex audio_render_lock;
// Steady-clock milliseconds of the last EmuRenderSound (0: never).
extern std::atomic<int64_t> audio_last_pull;
// A recording that pulls samples by the machine's clock holds the stream for
// its whole length: the board then renders nothing by itself, even while the
// recorder is late, so the recording has no holes. Calls nest.
void EmuSoundHoldStream(bool on);
