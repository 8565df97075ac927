// The chip, its write queue and the audio generator's output levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "boards/sound/sound_internal.h"

namespace {

// Pulls n raw samples straight from the chip model, without the write queue or the master stage;
// each call advances the chip's state, so consecutive calls continue where the last one stopped.
std::vector<int32_t> ChipSamples(int n) {
  std::vector<int32_t> out(n);
  for (int32_t& s : out) s = EmuSn76489Sample();
  return out;
}

// Runs the full audio path: queued writes that are due are applied, the master stage scales the
// chip output, and the sample clock advances by n.
std::vector<int16_t> Render(size_t n) {
  std::vector<int16_t> out(n);
  EmuAudioRender(out.data(), n);
  return out;
}

// Counts steps from zero-or-below to above zero; for a square tone this is one per cycle, so over
// 48000 samples at 48 kHz the count is the frequency in Hz.
int RisingEdges(const std::vector<int16_t>& s) {
  int edges = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] <= 0 && s[i] > 0) ++edges;
  }
  return edges;
}

// Tone 0 at period 254 (about 440.4 Hz), full gain, the others silent.
void Tone440() {
  // Both writes go through the queue as untimed entries, so they only take effect once Render
  // runs; 3 579 545 / (32 × 254) gives about 440.4 Hz.
  EmuChipQueueWriteNow(0, 254);
  EmuChipQueueWriteNow(3, 32767);
}

TEST(SoundChip, StandardClockRunsFourOrFiveChipTicksASample) {
  EmuSoundEngineInit(48000);
  // (3 579 545 / 16) x 65536 / 48000: needs more than 32 bits on the way.
  EXPECT_EQ(EmuChipTicksPerSample(), 305453u);
  // Each attenuation step is 2 dB: 32767 × 10^(−2/20) ≈ 26028 and 32767 × 10^(−28/20) ≈ 1304,
  // while step 15 is silence.
  EXPECT_EQ(EmuAttenuationGain(0), 32767);
  EXPECT_EQ(EmuAttenuationGain(1), 26028);
  EXPECT_EQ(EmuAttenuationGain(14), 1304);
  EXPECT_EQ(EmuAttenuationGain(15), 0);
}

TEST(SoundChip, SquareToneLevelsBeforeAndAfterTheMasterStage) {
  EmuSoundEngineInit(48000);
  EmuChipWrite(0, 254);
  EmuChipWrite(3, 32767);
  std::vector<int32_t> raw = ChipSamples(48000);
  // A full-gain channel reaches ±8191, which is 32767 / 4, so the four channels can sum without
  // leaving the 16-bit range.
  EXPECT_EQ(*std::max_element(raw.begin(), raw.end()), 8191);
  EXPECT_EQ(*std::min_element(raw.begin(), raw.end()), -8191);

  EmuSoundEngineInit(48000);
  Tone440();
  std::vector<int16_t> out = Render(48000);
  // After the master stage the same tone peaks at 831 and −832; both ends are pinned exactly.
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 831);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), -832);
  EXPECT_NEAR(RisingEdges(out), 440, 1);
  // The sample clock counts rendered samples, and queued timed entries are compared against it.
  EXPECT_EQ(EmuSoundSampleClock(), 48000);
}

TEST(SoundChip, PulseWidthSetsTheDutyCycle) {
  struct Case {
    uint32_t width;
    // A width of 128 out of 256 gives half high; 0 is never high, and 256 or more (999 included)
    // is always high.
    double high;
  } cases[] = {{128, 0.5}, {64, 0.25}, {192, 0.75}, {0, 0.0}, {256, 1.0}, {999, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EmuSoundEngineInit(48000);
    EmuChipWrite(8, c.width);
    EmuChipWrite(0, 254);
    EmuChipWrite(3, 32767);
    std::vector<int32_t> s = ChipSamples(48000);
    const double high = std::count_if(s.begin(), s.end(), [](int32_t v) { return v > 0; }) / 48000.0;
    EXPECT_NEAR(high, c.high, 0.01);
  }
}

TEST(SoundChip, TimedEntryHoldsBackEverythingBehindIt) {
  EmuSoundEngineInit(48000);
  // The untimed entry sits behind a timed one, and the queue is read in order, so neither leaves
  // before sample 100.
  ASSERT_TRUE(EmuChipQueueWriteAt(100, 3, 1000));
  ASSERT_TRUE(EmuChipQueueWriteNow(4, 2000));
  EXPECT_EQ(EmuChipQueueRoom(), kChipQueueSize - 2);
  ChipQueueEntry e;
  EXPECT_FALSE(EmuChipQueuePop(99, &e));
  Render(100);  // samples 0 to 99: not yet due
  EXPECT_EQ(EmuChipQueueRoom(), kChipQueueSize - 2);
  // After 100 samples the clock stands at 100, so rendering the next sample pops both entries and
  // the room returns to full.
  Render(1);
  EXPECT_EQ(EmuChipQueueRoom(), kChipQueueSize);

  // Times compare across the clock's wrap.
  ASSERT_TRUE(EmuChipQueueWriteAt(static_cast<int32_t>(0x80000005u), 3, 1));
  // 0x7FFFFFF0 is earlier than 0x80000005 when the two are compared as a signed difference, even
  // though 0x80000005 is negative as a plain int32.
  EXPECT_FALSE(EmuChipQueuePop(0x7FFFFFF0, &e));
  ASSERT_TRUE(EmuChipQueuePop(static_cast<int32_t>(0x80000005u), &e));
  // The popped word holds the timed flag in bit 31, the register in bits 24–30 and the value in
  // the low 24 bits.
  EXPECT_EQ(e.word, 0x80000000u | (3u << 24) | 1u);

  // A full queue refuses.
  int pushed = 0;
  while (EmuChipQueueWriteNow(5, 0)) ++pushed;
  EXPECT_EQ(pushed, static_cast<int>(kChipQueueSize));
  EXPECT_EQ(EmuChipQueueRoom(), 0u);
}

TEST(SoundChip, MasterGainRegister) {
  struct Case {
    uint32_t value;
    int32_t gain;
    int16_t peak;
  } cases[] = {{255, 256, 831}, {127, 127, 412}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EmuSoundEngineInit(48000);
    Tone440();
    EmuChipQueueWriteNow(CHIP_MASTER, c.value);
    std::vector<int16_t> out = Render(4800);
    EXPECT_EQ(EmuMasterGain(), c.gain);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), c.peak);
  }
}

TEST(SoundChip, NoiseShiftRegisterFollowsTheReferenceSequence) {
  for (uint32_t control : {4u, 5u, 0u}) {  // white rate 0, white rate 1, periodic rate 0
    SCOPED_TRACE(control);
    EmuSoundEngineInit(48000);
    EmuChipWrite(7, control);
    EmuChipWrite(6, 32767);
    EXPECT_EQ(EmuChipLfsr(), 0x4000u);
    // Reference: 15-bit register, taps 0 and 1 for white noise, a shift every
    // 32 << rate chip ticks.
    uint32_t lfsr = 0x4000, fraction = 0, ticks = 0;
    // Bits 0–1 of the control select the rate and bit 2 selects white noise; for example, rate 1
    // shifts every 64 chip ticks.
    const uint32_t every = 32u << (control & 3);
    int mismatches = 0;
    for (int i = 0; i < 20000; ++i) {
      // This is the same 16.16 step as EmuChipTicksPerSample (305453 / 65536 ≈ 4.66), so n is 4 or
      // 5 ticks per sample.
      fraction += 305453;
      const uint32_t n = fraction >> 16;
      fraction &= 0xFFFF;
      int highs = 0;
      for (uint32_t k = 0; k < n; ++k) {
        if (++ticks == every) {
          ticks = 0;
          const uint32_t feedback = (control & 4) ? ((lfsr ^ (lfsr >> 1)) & 1) : (lfsr & 1);
          lfsr = (lfsr >> 1) | (feedback << 14);
        }
        highs += lfsr & 1;
      }
      // Each sample averages ±32767 over its n ticks and divides by 4; for example, n = 5 with 3
      // highs gives (6 − 5) × 32767 / 20 = 1638.
      const int32_t expected = (2 * highs - static_cast<int32_t>(n)) * 32767 / (4 * static_cast<int32_t>(n));
      if (EmuSn76489Sample() != expected) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    // After 20000 samples the register itself must also match the reference, not only the output
    // levels.
    EXPECT_EQ(EmuChipLfsr(), lfsr);
  }
}

TEST(SoundChip, ByteInterfaceMatchesTheDirectRegisters) {
  EmuSoundEngineInit(48000);
  EmuChipWrite(0, 254);
  EmuChipWrite(3, 32767);
  std::vector<int32_t> direct = ChipSamples(4000);

  EmuSoundEngineInit(48000);
  EmuChipWrite(CHIP_BYTE, 0x8E);  // latch tone 0 period, low bits 14
  EmuChipWrite(CHIP_BYTE, 0x0F);  // high bits 15: period 254
  EmuChipWrite(CHIP_BYTE, 0x90);  // tone 0 attenuation 0
  // Setting the same period and attenuation through the byte latch must produce bit-identical
  // samples.
  EXPECT_EQ(ChipSamples(4000), direct);
}

TEST(SoundChip, ByteInterfacePeriodZeroDependsOnTheChipSetUp) {
  // Standard set-up: period 0 means 1024, about 109 Hz.
  EmuSoundEngineInit(48000);
  for (uint8_t b : {0x80, 0x00, 0x90}) EmuChipQueueWriteNow(CHIP_BYTE, b);
  // 3 579 545 / (32 × 1024) ≈ 109.2 Hz, so about 109 rising edges in one second.
  EXPECT_NEAR(RisingEdges(Render(48000)), 109, 1);

  // Restarted without the zero-means-1024 flag: the channel stays high.
  EmuSoundEngineInit(48000);
  EmuChipQueueWriteNow(CHIP_CLOCK, kChipClock);
  EmuChipQueueWriteNow(CHIP_RESTART, (15u << 16) | 0x0003);
  for (uint8_t b : {0x80, 0x00, 0x90}) EmuChipQueueWriteNow(CHIP_BYTE, b);
  std::vector<int16_t> out = Render(1000);
  // Every sample from the second one on sits at the positive peak, so the channel never toggles.
  EXPECT_EQ(*std::min_element(out.begin() + 1, out.end()), 831);
}

TEST(SoundChip, RenderSoundGivesFloatsAndNotesThePull) {
  EmuSoundEngineInit(48000);
  Tone440();
  std::vector<float> out(4800);
  EmuRenderSound(out.data(), out.size());
  // Floats are the int16 output divided by 32768, so the peak of 831 becomes 831 / 32768.
  EXPECT_FLOAT_EQ(*std::max_element(out.begin(), out.end()), 831.0f / 32768.0f);
  EXPECT_GT(audio_last_pull.load(), 0);
}

}  // namespace
