// The voices and sequences: what each tick writes to the chip's registers.
#include <algorithm>
#include <cmath>

#include "tests/boards/sound/sound_test_util.h"

namespace {

// Reads a chip register through EmuChipMirrorValue, narrowed to 16 bits; the tests call it after
// Tick has drained the tick's writes.
uint16_t Reg(uint8_t reg) { return EmuChipMirrorValue(reg); }

// Packs a voice and a frequency high byte first: voice 1 at 440 Hz (0x01B8) gives {1, 0x01, 0xB8}.
Bytes Hz(uint8_t voice, uint16_t hz) { return {voice, static_cast<uint8_t>(hz >> 8), static_cast<uint8_t>(hz)}; }

// The default envelope holds full gain 32767 in register 3 for 99 ticks, and the 100th tick both
// writes 0 and reports the note's end once; the write lists show that unchanged values are not
// written again.
TEST_F(SoundBoardTest, TimedNoteHoldsFullGainThenReleasesOnItsLastTick) {
  Send(SND_NOTE, {0, 0x01, 0xB8, 0, 0, 0, 100});  // 440 Hz, 100 ms, default envelope
  for (int i = 1; i <= 99; ++i) {
    Tick();
    ASSERT_EQ(Reg(3), 32767) << "tick " << i;
  }
  EXPECT_EQ(Events(SND_EVENT_NOTE_ENDED, 0), 0);
  Tick();
  EXPECT_EQ(Reg(3), 0);
  EXPECT_EQ(Events(SND_EVENT_NOTE_ENDED, 0), 1);
  EXPECT_EQ(WritesTo(3), (std::vector<uint32_t>{32767, 0}));
  EXPECT_EQ(WritesTo(0), std::vector<uint32_t>{254});
  Tick(50);
  EXPECT_EQ(Events(SND_EVENT_NOTE_ENDED, 0), 1);
}

// 440 Hz gives 3579545 / (32 x 440) ≈ 254.2, written 254, and 20 Hz gives 5592.9, written 5593, so
// the period is rounded; 30000 Hz (≈ 3.7) and 1 Hz (≈ 111861) show the period held between 6 and
// 65535.
TEST_F(SoundBoardTest, NoteFrequenciesBecomeChipPeriods) {
  struct Case {
    uint16_t hz;
    uint16_t period;
  } cases[] = {{440, 254}, {5000, 22}, {20, 5593}, {30000, 6}, {1047, 107}, {1, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    Send(SND_TONE, Hz(1, c.hz));
    Tick();
    EXPECT_EQ(Reg(1), c.period);
    SoundVoiceQuery q = EmuSoundVoiceState(1);
    EXPECT_EQ(q.period, c.period);
    EXPECT_NEAR(q.hz, 3579545.0 / (32.0 * c.period), 0.01);
  }
}

// 1000 Hz gives 3579545 / 32000 ≈ 111.9, so register 2 gets 112 even though the sound comes out of
// the noise channel.
TEST_F(SoundBoardTest, NoiseVoiceSetsToneTwoPeriodAndTheNoiseChannel) {
  Send(SND_TONE, Hz(2, 1000));
  Tick();
  EXPECT_EQ(Reg(2), 112);    // tone 2 clocks the noise
  EXPECT_EQ(Reg(6), 32767);  // noise gain
  EXPECT_EQ(Reg(5), 0);      // tone 2 silent
  EXPECT_EQ(Reg(7), 7);      // white, clocked by tone 2
  EXPECT_EQ(Reg(10), 128);
  SoundVoiceQuery q = EmuSoundVoiceState(2);
  EXPECT_EQ(q.width, 128);
  EXPECT_EQ(q.gain, 255);
}

TEST_F(SoundBoardTest, EnvelopeAttackDecaySustainRelease) {
  // attack 4 ms, decay 100 ms, sustain 128, release 100 ms
  Send(SND_ENVELOPE, {1, 0, 4, 0, 100, 128, 0, 100});
  Send(SND_TONE, Hz(1, 440));
  std::vector<uint16_t> gains;
  for (int i = 0; i < 4; ++i) {
    Tick();
    gains.push_back(Reg(4));
  }
  // The 4 ms attack climbs about 8192 a tick and reaches 32767 on its fourth tick.
  EXPECT_EQ(gains, (std::vector<uint16_t>{8192, 16384, 24575, 32767}));

  uint16_t last = Reg(4);
  int ticks = 0;
  // The decay approaches sustain by a shrinking step: 16319 above the target at the start, about
  // 16 (a thousandth) after 100 ticks, and exactly 16448 (128 / 255 of 32767) somewhat later.
  while (Reg(4) != 16448 && ticks < 400) {
    Tick();
    ++ticks;
    ASSERT_LE(Reg(4), last);
    last = Reg(4);
    if (ticks == 100) {
      EXPECT_NEAR(Reg(4), 16448 + 16, 2);  // a thousandth of the way left
    }
  }
  EXPECT_EQ(Reg(4), 16448);  // sustain 128 / 255
  EXPECT_GT(ticks, 110);
  EXPECT_LT(ticks, 140);
  Tick(20);
  EXPECT_EQ(Reg(4), 16448);

  Send(SND_NOTE_OFF, {1});
  Tick(100);
  EXPECT_NEAR(Reg(4), 16, 2);
  EXPECT_TRUE(EmuSoundVoiceState(1).sounding);
  Tick(40);
  EXPECT_EQ(Reg(4), 0);
  EXPECT_FALSE(EmuSoundVoiceState(1).sounding);
}

TEST_F(SoundBoardTest, VoiceVolumeScalesTheGain) {
  // Volume 128 scales full gain by the same factor as sustain 128, so register 3 also reads 16448.
  Send(SND_VOICE_VOLUME, {0, 128});
  Send(SND_TONE, Hz(0, 440));
  Tick(2);
  EXPECT_EQ(Reg(3), 16448);
  EXPECT_EQ(EmuSoundVoiceState(0).gain, 128);
}

// Glide time in ms sits in the high 16 bits of glide_rate, the pulse sweep rate in the low 16
// bits.
TEST_F(SoundBoardTest, GlideMovesTheFrequencyOnPulseVoicesOnly) {
  Send(SND_GLIDE, {0, 0x01, 0xF4});  // 500 ms
  Send(SND_GLIDE, {2, 0x01, 0xF4});  // ignored: noise voice
  EXPECT_EQ(EmuSoundVoiceState(0).glide_rate >> 16, 500u);
  Send(SND_TONE, Hz(0, 440));
  Send(SND_TONE, Hz(2, 440));
  Tick();
  Send(SND_TONE, Hz(0, 880));
  Send(SND_TONE, Hz(2, 880));
  Tick();
  EXPECT_EQ(Reg(2), 127);  // voice 2 jumps
  EXPECT_GT(Reg(0), 250);  // voice 0 has barely started
  Tick(249);
  // After 250 of 500 ms the period is near that of 660 Hz, half-way in frequency between 440 and
  // 880.
  EXPECT_NEAR(Reg(0), 3579545.0 / (660 * 32) + 0.5, 2);  // half-way
  EXPECT_TRUE(EmuSoundVoiceState(0).gate);
  Tick(250);
  EXPECT_EQ(Reg(0), 127);

  Send(SND_TONE, Hz(0, 440));
  Tick(10);
  Send(SND_GLIDE, {0, 0, 0});  // ends the glide at once
  Tick();
  EXPECT_EQ(Reg(0), 254);
}

// The payload is voice, base width, then the sweep rate high byte first in hundredths of a hertz;
// at 1.00 Hz the width goes from 64 up to 191 at tick 500 and back to 64 at tick 1000.
TEST_F(SoundBoardTest, PulseWidthSweepMovesBetween64And191) {
  Send(SND_PULSE, {0, 30, 0, 100});  // width 30, 1.00 Hz
  Send(SND_TONE, Hz(0, 440));
  EXPECT_EQ(EmuSoundVoiceState(0).glide_rate & 0xFFFF, 100u);
  std::vector<uint16_t> widths;
  for (int i = 0; i < 1000; ++i) {
    Tick();
    widths.push_back(Reg(8));
  }
  EXPECT_EQ(*std::min_element(widths.begin(), widths.end()), 64);
  EXPECT_EQ(*std::max_element(widths.begin(), widths.end()), 191);
  EXPECT_NEAR(widths[499], 191, 1);
  EXPECT_NEAR(widths[999], 64, 1);

  Send(SND_PULSE, {0, 30, 0, 0});  // rate 0 holds the plain width
  Tick(5);
  EXPECT_EQ(Reg(8), 30);
  EXPECT_EQ(EmuSoundVoiceState(0).width, 30);
  EXPECT_EQ(EmuSoundVoiceState(0).glide_rate & 0xFFFF, 0u);
}

TEST_F(SoundBoardTest, SequencePlaysItsPairsWithRestsThenEnds) {
  // 440 Hz for 3 ms, a rest of 2 ms, 880 Hz for 3 ms
  const Bytes pairs = {1, 0x01, 0xB8, 0, 3, 0, 0, 0, 2, 0x03, 0x70, 0, 3};
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    // SetUp runs again so that each pass starts from a freshly reset board.
    SetUp();
    Send(SND_SEQ_LOAD, pairs);
    Send(SND_SEQ_LOOP, {1, static_cast<uint8_t>(loop)});
    Send(SND_SEQ_START, {1});
    std::vector<int> gates, periods;
    for (int i = 0; i < 10; ++i) {
      Tick();
      gates.push_back(EmuSoundVoiceState(1).gate);
      periods.push_back(Reg(1));
      if (i < 8) {
        EXPECT_EQ(Events(SND_EVENT_SEQUENCE_ENDED, 1), 0);
      }
    }
    if (loop) {
      // On the ninth tick a looping sequence starts over at 440 Hz, while the one-shot ends with
      // its gate closed and one event.
      EXPECT_EQ(gates, (std::vector<int>{1, 1, 1, 0, 0, 1, 1, 1, 1, 1}));
      EXPECT_EQ(periods, (std::vector<int>{254, 254, 254, 254, 254, 127, 127, 127, 254, 254}));
      EXPECT_EQ(Events(SND_EVENT_SEQUENCE_ENDED, 1), 0);
      EXPECT_TRUE(EmuSequenceRunning(1));
    } else {
      EXPECT_EQ(gates, (std::vector<int>{1, 1, 1, 0, 0, 1, 1, 1, 0, 0}));
      EXPECT_EQ(Events(SND_EVENT_SEQUENCE_ENDED, 1), 1);
      EXPECT_FALSE(EmuSequenceRunning(1));
      EXPECT_EQ(Reg(4), 0);  // released with release 0
    }
  }
}

TEST_F(SoundBoardTest, RefusedChipWritesAreOfferedAgain) {
  // Pushes until the queue refuses, so the tick below has no room.
  while (EmuChipQueuePush(false, 0, 100, 0)) {
  }
  const uint32_t refused = Stats().chip_writes_refused;
  {
    std::lock_guard<std::mutex> lock(sound_board_lock);
    EmuVoiceSetFrequency(1, 440);
    EmuSoundBoardTick();  // the queue is full
  }
  EXPECT_GT(Stats().chip_writes_refused, refused);
  // The writes made before the tick are drained and thrown away, so what the next tick writes can
  // only be the refused period and gain offered again.
  Drain();
  writes.clear();
  Tick();
  EXPECT_EQ(WritesTo(1), std::vector<uint32_t>{254});
  EXPECT_EQ(WritesTo(4), std::vector<uint32_t>{32767});
}

}  // namespace
