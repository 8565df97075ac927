// The board's SN76489-style chip (three square-wave tones and a noise channel,
// widened with 16-bit gains, 16-bit periods and a pulse width per tone), the
// chip-write queue that carries register writes from the board to the audio
// side, and the audio generator that turns the chip into 16-bit samples.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "boards/sound/sound_internal.h"

// Runs the chip on the audio side: the board pushes immediate or timed register writes into a
// one-producer, one-consumer ring, and EmuAudioRender pops each entry once due, applies it,
// computes a sample, then mixes speech and scales by the master gain. Tones count chip ticks
// against a limit and are high below a width threshold; noise shifts a feedback register.
// EmuSoundEngineInit must set the rate and start the chip before rendering.
std::mutex audio_render_lock;
std::atomic<int64_t> audio_last_pull{0};
std::atomic<int> audio_stream_holds{0};

namespace {

// ---- Chip-write queue: one producer (the board), one consumer (the generator).
ChipQueueEntry queue_entries[kChipQueueSize];
// Free-running indices: w - r is the fill even across wraps, and the slot is the index modulo the
// size.
std::atomic<uint32_t> queue_write{0};
std::atomic<uint32_t> queue_read{0};

// ---- Chip state (audio side).
struct Chip {
  // Chip ticks (clock / 16) per output sample; fraction carries the remainder between samples.
  uint32_t ticks_per_sample = 0;  // 16.16
  uint32_t fraction = 0;
  uint32_t counter[3] = {};
  uint32_t limit[3] = {};
  uint32_t threshold[3] = {};
  uint32_t pulse_width[3] = {};
  int32_t gain[4] = {};
  uint8_t noise_control = 7;
  uint32_t noise_period = 256;
  uint32_t noise_counter = 0;
  uint32_t lfsr = 0;
  uint32_t feedback_mask = 3;
  uint32_t width = 15;
  bool zero_means_1024 = true;
  uint8_t latched = 0;
  uint16_t period10[3] = {};
  uint32_t remembered_clock = kChipClock;
};
Chip chip;

// Sixteen 2 dB steps: step 0 is 32767, step 1 26028, step 15 silent.
int32_t attenuation[16];
bool attenuation_ready = false;

// Set once before the board thread starts; the song player reads it.
std::atomic<uint32_t> output_rate{kOutputRate};
std::atomic<int32_t> sample_clock{0};
int32_t master_gain = 256;

void FillAttenuation() {
  if (attenuation_ready) return;
  for (int i = 0; i < 15; ++i) attenuation[i] = static_cast<int32_t>(lroundf(powf(10.0f, -0.1f * i) * 32767.0f));
  attenuation[15] = 0;
  attenuation_ready = true;
}

void ShiftNoise() {
  uint32_t feedback;
  // Bit 2 set: feedback is the parity of the masked bits; clear: bit 0 goes round again. The new
  // bit enters at the top of the width-bit register.
  if (chip.noise_control & 4) {
    feedback = static_cast<uint32_t>(__builtin_parity(chip.lfsr & chip.feedback_mask));
  } else {
    feedback = chip.lfsr & 1;
  }
  chip.lfsr = (chip.lfsr >> 1) | (feedback << (chip.width - 1));
}

void SetNoiseControl(uint32_t value) {
  chip.noise_control = static_cast<uint8_t>(value & 7);
  chip.noise_counter = 0;
  // Low bits 0-2 pick 32, 64 or 128 ticks; value 3 clocks the noise from tone 2 instead. Each
  // write reloads the register with only its top bit.
  chip.noise_period = 32u << (chip.noise_control & 3);
  chip.lfsr = 1u << (chip.width - 1);
}

void WrapCounter(int ch) {
  // A counter at or past a shortened limit restarts at 0 at once.
  if (chip.counter[ch] >= chip.limit[ch]) chip.counter[ch] = 0;
}

// The byte interface's 10-bit period a on tone ch.
void ApplyPeriod10(int ch) {
  uint32_t a = chip.period10[ch];
  if (a > 0) {
    // Twice the period, high for width/256 of it: a = 100 at width 128 gives limit 200, threshold
    // 100. Period 1 stays high.
    chip.limit[ch] = 2 * a;
    chip.threshold[ch] = a == 1 ? 2 : 2 * a * chip.pulse_width[ch] / 256;
  } else if (chip.zero_means_1024) {
    chip.limit[ch] = 2048;
    chip.threshold[ch] = chip.pulse_width[ch] * 8;
  } else {
    chip.limit[ch] = 2;  // the channel stays high
    chip.threshold[ch] = 2;
  }
  WrapCounter(ch);
}

void ChipByte(uint8_t byte) {
  // A byte with bit 7 latches channel (bits 5-6) and volume-or-tone (bit 4); a data byte reuses
  // the last latch.
  if (byte & 0x80) chip.latched = (byte >> 4) & 7;
  int ch = (chip.latched >> 1) & 3;
  bool volume = chip.latched & 1;
  if (volume) {
    chip.gain[ch] = attenuation[byte & 15];
  } else if (ch == 3) {
    SetNoiseControl(byte & ((byte & 0x80) ? 0x0F : 0x3F));
  } else {
    // A latch byte sets the period's low 4 bits, a data byte the upper 6.
    if (byte & 0x80) {
      chip.period10[ch] = static_cast<uint16_t>((chip.period10[ch] & 0x3F0) | (byte & 0x0F));
    } else {
      chip.period10[ch] = static_cast<uint16_t>((chip.period10[ch] & 0x00F) | ((byte & 0x3F) << 4));
    }
    ApplyPeriod10(ch);
  }
}

void CarryOut(const ChipQueueEntry& e) {
  uint8_t reg = static_cast<uint8_t>((e.word >> 24) & 0x7F);
  uint32_t value = e.word & 0xFFFFFF;
  switch (reg) {
    case CHIP_CLOCK: chip.remembered_clock = value; break;
    case CHIP_RESTART:
      // Bits 0-15 feedback mask, 16-22 register width, 23 zero-means-1024, with the clock from the
      // last CHIP_CLOCK.
      EmuChipStart(chip.remembered_clock, value & 0xFFFF, (value >> 16) & 0x7F, (value >> 23) & 1);
      break;
    case CHIP_STANDARD: EmuChipStart(kChipClock, 0x0003, 15, true); break;
    case CHIP_MASTER: {
      uint32_t v = std::min<uint32_t>(value, 255);
      // 255 maps to 256, so full volume is unity.
      master_gain = static_cast<int32_t>(v + v / 128);
      break;
    }
    case CHIP_SPEECH_FRAME:
    case CHIP_SPEECH_START:
    case CHIP_SPEECH_STOP: EmuSpeechEvent(reg, value); break;
    default:
      if (reg <= 10 || reg == CHIP_BYTE) EmuChipWrite(reg, value);
      break;  // other registers are taken and ignored
  }
}

}  // namespace

// ---- Chip ---------------------------------------------------------------------------

void EmuChipStart(uint32_t clock, uint32_t feedback_mask, uint32_t width, bool zero_means_1024) {
  FillAttenuation();
  const uint32_t rate = output_rate.load(std::memory_order_relaxed);
  // Resets every register: tones start at period 65536, half width, gains 0, so the chip is silent
  // until written.
  chip = Chip{};
  // (clock / 16) x 65536 exceeds 32 bits for any real clock.
  chip.ticks_per_sample = static_cast<uint32_t>(static_cast<uint64_t>(clock / 16) * 65536u / rate);
  chip.remembered_clock = clock;
  chip.width = (width < 2 || width > 32) ? 16 : width;
  chip.feedback_mask = feedback_mask;
  chip.zero_means_1024 = zero_means_1024;
  for (int ch = 0; ch < 3; ++ch) {
    chip.pulse_width[ch] = 128;
    chip.limit[ch] = 0x20000;
    chip.threshold[ch] = 0x10000;
  }
  chip.noise_control = 7;
  chip.noise_period = 256;
  chip.lfsr = 1u << (chip.width - 1);
}

void EmuChipWrite(uint8_t reg, uint32_t value) {
  if (reg <= 2) {
    uint32_t p = std::min<uint32_t>(value, 0xFFFF);
    uint32_t w = chip.pulse_width[reg];
    if (p == 0) {  // 65536
      chip.limit[reg] = 0x20000;
      chip.threshold[reg] = w * 512;
    } else {
      chip.limit[reg] = 2 * p;
      // p x w / 128 = 2p x w / 256: p = 100, w = 64 gives threshold 50 of 200, a quarter high.
      chip.threshold[reg] = p == 1 ? 2 : p * w / 128;
    }
    WrapCounter(reg);
  } else if (reg <= 6) {
    chip.gain[reg - 3] = static_cast<int32_t>(std::min<uint32_t>(value, 32767));
  } else if (reg == 7) {
    SetNoiseControl(value);
  } else if (reg <= 10) {
    int ch = reg - 8;
    uint32_t w = std::min<uint32_t>(value, 256);
    chip.pulse_width[ch] = w;
    // The always-high case (limit 2) keeps its threshold; others scale to the new width.
    chip.threshold[ch] = chip.limit[ch] == 2 ? 2 : chip.limit[ch] * w / 256;
  } else if (reg == CHIP_BYTE) {
    ChipByte(static_cast<uint8_t>(value));
  }
}

int32_t EmuSn76489Sample() {
  // At the standard clock and 48000 Hz this adds 305453, about 4.66 ticks, so samples run 4 or 5
  // ticks.
  chip.fraction += chip.ticks_per_sample;
  uint32_t n = chip.fraction >> 16;
  chip.fraction &= 0xFFFF;
  if (n == 0) return 0;
  const bool noise_on_tone2 = (chip.noise_control & 3) == 3;
  int32_t highs[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < n; ++i) {
    for (int ch = 0; ch < 3; ++ch) {
      if (++chip.counter[ch] >= chip.limit[ch]) {
        chip.counter[ch] = 0;
        // With noise on tone 2 the noise shifts once per tone-2 period.
        if (ch == 2 && noise_on_tone2) ShiftNoise();
      }
      if (chip.counter[ch] < chip.threshold[ch]) ++highs[ch];
    }
    if (!noise_on_tone2 && ++chip.noise_counter >= chip.noise_period) {
      chip.noise_counter = 0;
      ShiftNoise();
    }
    if (chip.lfsr & 1) ++highs[3];
  }
  int32_t sum = 0;
  const int32_t ticks = static_cast<int32_t>(n);
  // Each channel's high share maps to -gain..gain and is divided by four so four full channels
  // fit: 5 ticks all high at 32767 give 5 x 32767 / 20 = 8191.
  for (int ch = 0; ch < 4; ++ch) sum += (2 * highs[ch] - ticks) * chip.gain[ch];
  return sum / (4 * ticks);
}

uint32_t EmuChipTicksPerSample() { return chip.ticks_per_sample; }
uint32_t EmuChipLfsr() { return chip.lfsr; }
int32_t EmuAttenuationGain(int index) {
  FillAttenuation();
  return attenuation[index & 15];
}
int32_t EmuMasterGain() { return master_gain; }

// ---- Queue ----------------------------------------------------------------------------

bool EmuChipQueuePush(bool timed, int32_t time, uint8_t reg, uint32_t value) {
  uint32_t w = queue_write.load(std::memory_order_relaxed);
  uint32_t r = queue_read.load(std::memory_order_acquire);
  if (w - r >= kChipQueueSize) return false;
  ChipQueueEntry& e = queue_entries[w % kChipQueueSize];
  e.time = time;
  e.word = (timed ? 0x80000000u : 0u) | (static_cast<uint32_t>(reg & 0x7F) << 24) | (value & 0xFFFFFF);
  // Release makes the entry visible before the new index reaches EmuChipQueuePop's acquire load.
  queue_write.store(w + 1, std::memory_order_release);
  return true;
}

bool EmuChipQueueWriteNow(uint8_t reg, uint32_t value) { return EmuChipQueuePush(false, 0, reg, value); }
bool EmuChipQueueWriteAt(int32_t time, uint8_t reg, uint32_t value) { return EmuChipQueuePush(true, time, reg, value); }

uint32_t EmuChipQueueRoom() {
  uint32_t w = queue_write.load(std::memory_order_acquire);
  uint32_t r = queue_read.load(std::memory_order_acquire);
  return kChipQueueSize - (w - r);
}

bool EmuChipQueuePop(int32_t now, ChipQueueEntry* out) {
  uint32_t r = queue_read.load(std::memory_order_relaxed);
  uint32_t w = queue_write.load(std::memory_order_acquire);
  if (r == w) return false;
  // An entry at time 5 with the clock wrapped to -2 differs by 7 and waits; untimed entries go at
  // once.
  const ChipQueueEntry& e = queue_entries[r % kChipQueueSize];
  // A timed entry not yet due holds back everything behind it. The clock wraps,
  // so the difference decides.
  if ((e.word & 0x80000000u) &&
      static_cast<int32_t>(static_cast<uint32_t>(e.time) - static_cast<uint32_t>(now)) > 0) {
    return false;
  }
  *out = e;
  queue_read.store(r + 1, std::memory_order_release);
  return true;
}

// ---- Generator --------------------------------------------------------------------------

void EmuSoundEngineInit(uint32_t rate) {
  // The rate is stored first because EmuChipStart reads it.
  output_rate.store(rate ? rate : kOutputRate);
  EmuChipStart(kChipClock, 0x0003, 15, true);
  EmuSpeechInit(output_rate.load());
  // Drops any writes still queued.
  queue_read.store(queue_write.load());
  sample_clock.store(0);
  master_gain = 256;
}

int32_t EmuSoundSampleClock() { return sample_clock.load(std::memory_order_acquire); }
uint32_t EmuSoundOutputRate() { return output_rate.load(std::memory_order_relaxed); }

void EmuAudioRender(int16_t* samples, size_t n) {
  int32_t block[64];
  int32_t gains[64];
  while (n > 0) {
    size_t count = std::min<size_t>(n, 64);
    uint32_t clock = static_cast<uint32_t>(sample_clock.load(std::memory_order_relaxed));
    for (size_t k = 0; k < count; ++k) {
      int32_t t = static_cast<int32_t>(clock + static_cast<uint32_t>(k));
      ChipQueueEntry e;
      while (EmuChipQueuePop(t, &e)) CarryOut(e);
      block[k] = EmuSn76489Sample();
      // Kept per sample so a CHIP_MASTER write counts from its own sample, though scaling follows
      // the speech mix.
      gains[k] = master_gain;
    }
    EmuSpeechMix(block, count);
    for (size_t k = 0; k < count; ++k) {
      int32_t s = std::clamp(block[k], -32767, 32767);
      // Times 26/65536 on top of the gain: 32767 at gain 256 comes out as 3327.
      samples[k] = static_cast<int16_t>((s * gains[k] * 26) >> 16);
    }
    // Published once a block with release, for EmuSoundSampleClock.
    sample_clock.store(static_cast<int32_t>(clock + static_cast<uint32_t>(count)), std::memory_order_release);
    samples += count;
    n -= count;
  }
}

void EmuSoundHoldStream(bool on) {
  // The rounds a resting board owes render as they would have: those before the
  // change with the old holds, those after it with the new.
  std::lock_guard<std::mutex> lock(audio_render_lock);
  EmuSoundRenderOwedLocked();
  audio_stream_holds.fetch_add(on ? 1 : -1);
}

void EmuRenderSound(float* out, size_t n) {
  std::lock_guard<std::mutex> lock(audio_render_lock);
  // What the board rendered by itself while nobody listened comes first, as it
  // would have had the board not rested.
  EmuSoundRenderOwedLocked();
  audio_last_pull.store(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
  int16_t chunk[48];
  while (n > 0) {
    size_t count = std::min<size_t>(n, 48);
    EmuAudioRender(chunk, count);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(chunk[i]) * (1.0f / 32768.0f);
    out += count;
    n -= count;
  }
}
