// Speech from the firmware's side: text handed to speak_text travels the link to
// a real sound board, is spoken into the rendered audio, and speech_busy reports
// its end; an empty text stops it.
#include <string>
#include <vector>

#include "tests/support/sound_fixture.h"

using namespace sound_fixture;

namespace {

class SpeechFromFirmwareTest : public BoardTest {
 protected:
  // A board tick, then a millisecond of audio through the generator (so the
  // speech events reach the synthesiser).
  void Run(int ms) {
    for (int i = 0; i < ms; i++) {
      {
        std::lock_guard<std::mutex> lock(sound_board_lock);
        EmuSoundBoardTick();
      }
      int16_t block[48];
      {
        std::lock_guard<std::mutex> lock(audio_render_lock);
        EmuAudioRender(block, 48);
      }
      audio.insert(audio.end(), block, block + 48);
      board_ms++;
    }
  }
  size_t LastNonZero() const {
    for (size_t i = audio.size(); i > 0; i--) {
      if (audio[i - 1] != 0) return i;
    }
    return 0;
  }
  std::vector<int16_t> audio;
};

TEST_F(SpeechFromFirmwareTest, SpokenTextIsHeardAndReportedFinished) {
  const std::string text = "Hello, world.";
  speak_text(text.c_str(), text.size());
  uint8_t reason = 0xEE;
  int ms = 0;
  while (speech_busy(&reason) == 0 && ms < 5000) {
    Run(1);
    ms++;
  }
  EXPECT_EQ(reason, 0);
  // Hello (83 frames), a 36-frame comma pause, world, the 64-frame closing pause.
  EXPECT_GT(ms, 1000);
  EXPECT_LT(ms, 2000);
  int peak = 0;
  for (int16_t s : audio) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 300);
  EXPECT_LT(peak, 3329);
  const size_t last = LastNonZero();
  EXPECT_GT(last, 48u * 700);
  // The closing pause is silent.
  EXPECT_LT(last, audio.size() - 48 * 200);
}

TEST_F(SpeechFromFirmwareTest, EmptyTextStopsSpeaking) {
  const std::string text = "This sentence is long enough to be stopped half way.";
  speak_text(text.c_str(), text.size());
  Run(400);
  ASSERT_GT(LastNonZero(), 0u);
  EXPECT_EQ(speech_busy(nullptr), 0);
  speak_text("", 0);
  const size_t stopped = audio.size();
  Run(300);
  uint8_t reason = 0xEE;
  EXPECT_EQ(speech_busy(&reason), 1);
  EXPECT_EQ(reason, 1);
  EXPECT_LE(LastNonZero(), stopped + 64);
}

TEST_F(SpeechFromFirmwareTest, UnreadablePhonemesAreReported) {
  speak_text("/QQ", 3);
  Run(5);
  uint8_t reason = 0xEE;
  EXPECT_EQ(speech_busy(&reason), 1);
  EXPECT_EQ(reason, 2);
  EXPECT_EQ(LastNonZero(), 0u);
}

}  // namespace
