// The sound checks and recordings of the script runner, on the fake machine.
#include "tests/script/fake_machine.h"

namespace {

constexpr int64_t kMsNs = 1000000;

// Voice 0 sounds at 440 Hz, a quarter high, gliding over 120 ms and sweeping its
// width at 2.5 Hz; voice 1 is silent with a still width of 64; voice 2 sounds.
FakeMachine VoiceMachine() {
  FakeMachine m;
  m.voices[0] = ScriptVoice{true, 440.0f, 64, (120u << 16) | 250u};
  m.voices[1] = ScriptVoice{false, 523.25f, 64, 0};
  m.voices[2] = ScriptVoice{true, 1000.0f, 128, 0};
  return m;
}

TEST(ScriptSound, VoiceChecksPassAndFailWithTheirLines) {
  FakeMachine m = VoiceMachine();
  RunResult r = RunScript(m,
                          "voice 0 on\n"
                          "voice 1 onwards\n"  // holds "on": waits for voice 1 to sound
                          "voice 1 off\n"
                          "pitch 0 440\n"
                          "pitch 1 523.25\n"  // silent: reads 0
                          "pitchrange 0 430 450\n"
                          "pitchrange 0 441 450\n"
                          "duty 0 27\n"
                          "duty 0 27.5\n"
                          "pwm 0 99 2.5\n"  // sweeping: the width is not looked at
                          "pwm 0 64 0\n"
                          "pwm 1 64 0\n"
                          "pwm 1 65 0\n"
                          "glide 0 120\n"
                          "glide 0 100\n"
                          "voice 3 on\n"
                          "pitch 0 fast\n"
                          "duty 0\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "S:2: voice 1 is not on\n"
            "S:5: voice 1 sounds at 0.0 Hz, not 523.2\n"
            "S:7: voice 0 sounds at 440.0 Hz, not 441.0 to 450.0\n"
            "S:9: voice 0 is high 25.0% of the time, not 27.5%\n"
            "S:11: voice 0's width is 64, not 64 at 0.00 Hz\n"
            "S:13: voice 1's width is 64, not 65 at 0.00 Hz\n"
            "S:15: voice 0 glides over 120 ms, not 100\n"
            "S:16: no voice 3 (the voices are 0 to 2)\n"
            "S:17: pitch: wanted a voice and a frequency, not \"0 fast\"\n"
            "S:18: duty: wanted a voice and a percentage, not \"0\"\n");
}

TEST(ScriptSound, PitchAllowsTwoPercentEitherWay) {
  struct Case {
    float seen;
    const char* line;
    bool pass;
  } cases[] = {
      {431.2f, "pitch 2 440", true},  {448.8f, "pitch 2 440", true},
      {431.0f, "pitch 2 440", false}, {449.0f, "pitch 2 440", false},
      {450.0f, "pitchrange 2 440 450", true}, {439.9f, "pitchrange 2 440 450", false},
  };
  for (const Case& c : cases) {
    FakeMachine m = VoiceMachine();
    m.voices[2].hz = c.seen;
    EXPECT_EQ(RunScript(m, std::string(c.line) + "\n").status, c.pass ? 0 : 1) << c.seen << " " << c.line;
  }
}

TEST(ScriptSound, WaitsTryEvery20MsUpTo150Times) {
  FakeMachine m = VoiceMachine();
  m.animate = [](FakeMachine& fm) {
    if (fm.now >= 1000 * kMsNs) fm.voices[1].sounding = true;
  };
  EXPECT_EQ(RunScript(m, "voice 1 on\n").status, 0);
  EXPECT_EQ(m.now, 1000 * kMsNs);

  FakeMachine still = VoiceMachine();
  RunResult r = RunScript(still, "glide 1 30\n");
  EXPECT_EQ(r.err, "S:1: voice 1 glides over 0 ms, not 30\n");
  EXPECT_EQ(still.now, 149 * 20 * kMsNs);
  EXPECT_EQ(std::count(still.voice_reads.begin(), still.voice_reads.end(), 1), 151);  // 150 tries + the report
}

TEST(ScriptSound, WavRendersAtOnceAndRecordFollowsTheMachineClock) {
  FakeMachine m;
  RunResult r = RunScript(m, "wav out.wav 10\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(m.wav_path, "out.wav");
  ASSERT_EQ(m.wav_samples.size(), 480u);
  EXPECT_EQ(m.wav_samples[479], 479 / 1e6f);
  EXPECT_EQ(m.now, 0);  // nothing waited for

  RunScript(m, "wav out.wav\n");
  EXPECT_EQ(m.wav_samples.size(), 48000u);

  const size_t before = m.rendered;
  const uint32_t millis = m.millis;
  r = RunScript(m, "record rec.wav 500\n");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(m.wav_samples.size(), 24000u);
  // One unbroken stretch of the board's output, as it played: the recording
  // held the stream, so the board took no samples between its pulls.
  for (size_t i = 0; i < m.wav_samples.size(); i += 997) {
    ASSERT_EQ(m.wav_samples[i], static_cast<float>(before + i) / 1e6f) << i;
  }
  EXPECT_EQ(m.millis - millis, 500u);
  EXPECT_EQ(m.sound_holds, 0);
}

TEST(ScriptSound, OutputFailures) {
  FakeMachine m;
  m.wav_ok = false;
  RunResult r = RunScript(m,
                          "wav bad.wav 1\n"
                          "record bad.wav 1\n"
                          "wav x.wav -1\n"
                          "record x.wav 600001\n"
                          "wav x.wav 1 2\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "S:1: cannot write bad.wav\n"
            "S:2: cannot write bad.wav\n"
            "S:3: wav: -1 ms is not 0 to 600000\n"
            "S:4: record: 600001 ms is not 0 to 600000\n"
            "S:5: wav: wanted a path and a time in ms, not \"x.wav 1 2\"\n");
}

// A paused machine's clock stands still; nothing on the script's thread could
// resume it, so the recording gives up on host time instead of hanging the run.
TEST(ScriptSound, RecordWhilePausedGivesUp) {
  FakeMachine m;
  m.clock_stopped = true;
  RunResult r = RunScript(m, "record r.wav 100\nquit\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "S:1: cannot write r.wav: the machine's clock stood still (paused?)\n");
  EXPECT_EQ(m.wav_path, "");  // no file written
  EXPECT_GE(m.now, (4 * 100 + 5000) * kMsNs);
}

}  // namespace
