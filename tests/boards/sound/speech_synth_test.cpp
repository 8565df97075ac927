// The audio side of speech: frame and job timing of the synthesiser, the
// start, stop and finish of jobs, bounded output that falls back to exact
// silence, and the mixer at 48 000 Hz and at other rates.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/boards/sound/speech_test_util.h"

namespace {

// Gathers the frames of a phoneme string at `pitch` Hz and starts job `job`.
void StartJob(const char* phonemes, uint32_t job, int pitch = 120) {
  {
    std::lock_guard<std::mutex> lock(sound_board_lock);
    EmuSpeechStart();
    ASSERT_TRUE(EmuPhonemeString(phonemes, std::strlen(phonemes)));
  }
  for (int i = 0; i < speech_job.count; ++i) {
    EmuSpeechEvent(CHIP_SPEECH_FRAME,
                   speech_job.codes[i] | uint32_t{speech_job.tags[i]} << 8 | uint32_t(pitch / 2) << 16);
  }
  EmuSpeechEvent(CHIP_SPEECH_START, job);
}

// Every 16 kHz sample of the running job.
std::vector<int16_t> RenderJob() {
  std::vector<int16_t> out;
  while (EmuSpeechRunning()) {
    out.push_back(EmuSpeechSample());
    if (out.size() > 16000u * 20) break;
  }
  return out;
}

class SpeechSynthTest : public ::testing::Test {
 protected:
  void SetUp() override { EmuSpeechInit(48000); }
};

TEST_F(SpeechSynthTest, JobsLastTheirFramesWithStopAndAffricatePhases) {
  const struct {
    const char* phonemes;
    int frames;
  } cases[] = {
      {"AA1", 47 + 64},           // last vowel x 1.4, closing pause
      {"AA1 T", 47 + 10 + 2 + 8 + 64},  // closure, burst, 8 frames of aspiration
      {"D", 8 + 2 + 1 + 64},      // voiced: 1 frame after the burst
      {"CH", 8 + 13 + 1 + 64},    // closure 0.4, frication 0.6, 1 frame
      {"AA1,", 47 + 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phonemes);
    StartJob(c.phonemes, 5);
    EXPECT_EQ(RenderJob().size(), static_cast<size_t>(c.frames * 80) + 1);  // + the sample that finds the end
    EXPECT_EQ(EmuSpeechFinished(), 5u);
  }
}

TEST_F(SpeechSynthTest, EveryPhonemeSoundsBoundedAndEndsInExactSilence) {
  for (uint8_t code = 1; code <= kPhonemeCount; ++code) {
    const PhonemeInfo* info = EmuPhonemeInfo(code);
    std::string name(info->name, info->name[1] ? 2 : 1);
    SCOPED_TRACE(name);
    StartJob(("AA1 " + name + " AA0").c_str(), code);
    const std::vector<int16_t> out = RenderJob();
    int peak = 0;
    for (int16_t s : out) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 500);
    EXPECT_LT(peak, 32767);  // never at the clamp
    // The last 40 ms of the closing pause are exactly 0.
    ASSERT_GT(out.size(), 640u);
    for (size_t i = out.size() - 640; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  }
}

TEST_F(SpeechSynthTest, SameJobSameSamples) {
  StartJob("HH AH0 L OW1", 1);
  const std::vector<int16_t> first = RenderJob();
  StartJob("HH AH0 L OW1", 2);
  EXPECT_EQ(RenderJob(), first);
  StartJob("HH AH0 L OW1", 3, 200);  // another pitch, other samples
  EXPECT_NE(RenderJob(), first);
}

TEST_F(SpeechSynthTest, StartStopAndGathering) {
  // Nothing gathered: finished at once.
  EmuSpeechEvent(CHIP_SPEECH_START, 40);
  EXPECT_FALSE(EmuSpeechRunning());
  EXPECT_EQ(EmuSpeechFinished(), 40u);

  // A stop ends the job, drops what was gathered and sets its own number.
  StartJob("AA1 AA1", 41);
  for (int i = 0; i < 1000; ++i) EmuSpeechSample();
  EmuSpeechEvent(CHIP_SPEECH_FRAME, PH_AA);
  EXPECT_EQ(EmuSpeechGathered(), 1);
  EmuSpeechEvent(CHIP_SPEECH_STOP, 39);
  EXPECT_FALSE(EmuSpeechRunning());
  EXPECT_EQ(EmuSpeechGathered(), 0);
  EXPECT_EQ(EmuSpeechFinished(), 39u);
  EXPECT_EQ(EmuSpeechSample(), 0);

  // At most 160 frames are gathered.
  for (int i = 0; i < 200; ++i) EmuSpeechEvent(CHIP_SPEECH_FRAME, PH_AA);
  EXPECT_EQ(EmuSpeechGathered(), kSpeechMaxCodes);
  EmuSpeechEvent(CHIP_SPEECH_STOP, 0);
}

int32_t MixedPeak(std::vector<int32_t>& block) {
  int32_t peak = 0;
  for (int32_t v : block) peak = std::max(peak, std::abs(v));
  return peak;
}

TEST_F(SpeechSynthTest, MixerAddsSpeechAtItsRateAndDrainsAfterTheEnd) {
  for (uint32_t rate : {48000u, 44100u}) {
    SCOPED_TRACE(rate);
    EmuSpeechInit(rate);
    StartJob("AA1", 7);
    std::vector<int32_t> block(64, 1000);  // the chip's samples, added to
    EmuSpeechMix(block.data(), block.size());
    // 111 frames of 80 speech samples are 0.555 s at the output rate.
    size_t blocks = 1;
    int32_t loud = 0;
    while (EmuSpeechRunning() && blocks < 2000) {
      std::fill(block.begin(), block.end(), 0);
      EmuSpeechMix(block.data(), block.size());
      loud = std::max(loud, MixedPeak(block));
      ++blocks;
    }
    const double seconds = blocks * 64.0 / rate;
    EXPECT_NEAR(seconds, 0.555, 0.002);
    EXPECT_GT(loud, 1000);
    EXPECT_LE(loud, 32767 * 11 / 8 + 1);
    // The mixer keeps running a few samples for the interpolator, then adds nothing.
    std::fill(block.begin(), block.end(), 5);
    EmuSpeechMix(block.data(), block.size());
    EmuSpeechMix(block.data(), block.size());
    std::fill(block.begin(), block.end(), 5);
    EmuSpeechMix(block.data(), block.size());
    EXPECT_EQ(block, std::vector<int32_t>(64, 5));
  }
}

}  // namespace
