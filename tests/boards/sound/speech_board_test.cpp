// Speech jobs on the board: pitch contour and durations, the hand-over of
// frames through the chip-write queue, the speech-ended events, stopping, and
// the audio that reaches the generator's output.
#include <string>

#include "tests/boards/sound/speech_test_util.h"

namespace {

struct Codes {
  std::vector<uint8_t> codes, tags;
};

// "AA1 T , AA0 ?" style lists: vowels with stress, "," "." "?" pauses.
Codes Parse(const char* text) {
  Codes c;
  std::lock_guard<std::mutex> lock(sound_board_lock);
  EmuSpeechStart();
  EXPECT_TRUE(EmuPhonemeString(text, std::strlen(text)));
  c.codes.assign(speech_job.codes, speech_job.codes + speech_job.count);
  c.tags.assign(speech_job.tags, speech_job.tags + speech_job.count);
  return c;
}

std::vector<int> Pitches(const char* text) {
  Codes c = Parse(text);
  std::vector<uint16_t> out(c.codes.size());
  EmuPhonemesToFrames(c.codes.data(), c.tags.data(), static_cast<int>(c.codes.size()), out.data());
  return std::vector<int>(out.begin(), out.end());
}

TEST(SpeechProsody, PitchContourRisesForQuestionsFallsForStatementsHoldsForCommas) {
  // hello: g = (110 - 25j/4) x 210/100, the stressed OW x 1.2; nothing after it.
  EXPECT_EQ(Pitches("HH AH0 L OW1"), (std::vector<int>{231, 218, 205, 231, 231}));
  // After the stressed vowel: g x ((25 k)/l + 100)/100 up, g x (100 - (20 k)/l)/100 down.
  EXPECT_EQ(Pitches("AA1 AA0 AA0?"), (std::vector<int>{277, 239, 246, 246}));
  EXPECT_EQ(Pitches("AA1 AA0 AA0."), (std::vector<int>{277, 192, 157, 157}));
  EXPECT_EQ(Pitches("AA1 AA0 AA0,"), (std::vector<int>{277, 214, 197, 197}));
  // Each phrase starts its own declination; secondary stress x 1.08; no primary
  // stress means no fall.
  EXPECT_EQ(Pitches("AA2 AA0, AA0 AA0"), (std::vector<int>{249, 205, 205, 231, 205, 205}));
}

TEST(SpeechProsody, DurationsInFramesFollowStressAndPhrasePosition) {
  Codes c = Parse("AA1 T AA0 AA2 S AH0 , AA1");
  const int expected[] = {34, 14, 20, 30, 20, 16, 36, 47, 64};
  ASSERT_EQ(c.codes.size(), std::size(expected));
  for (size_t i = 0; i < c.codes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(EmuPhonemeDuration(c.codes.data(), c.tags.data(), static_cast<int>(c.codes.size()), static_cast<int>(i)),
              expected[i]);
  }
}

TEST_F(SpeechBoardTest, FramesAreHandedOver32ATickThenTheStart) {
  std::string text = "/";
  for (int i = 0; i < 99; ++i) text += "AA";  // names need no spaces
  const uint32_t job = EmuSpeechJobNumber();
  Speak(text);
  std::vector<size_t> per_tick;
  for (int t = 0; t < 5; ++t) {
    writes.clear();
    Tick();
    per_tick.push_back(WritesTo(CHIP_SPEECH_FRAME).size());
    if (t == 3) {
      EXPECT_EQ(WritesTo(CHIP_SPEECH_START), std::vector<uint32_t>{(job + 1) & 0xFFFFFF});
    } else {
      EXPECT_TRUE(WritesTo(CHIP_SPEECH_START).empty());
    }
  }
  EXPECT_EQ(per_tick, (std::vector<size_t>{32, 32, 32, 4, 0}));
  EXPECT_EQ(State(), SPEECH_WAITING);

  // One frame's event: code, tag, pitch / 2.
  SetUp();
  Speak("/AA1");
  Tick();
  EXPECT_EQ(WritesTo(CHIP_SPEECH_FRAME), (std::vector<uint32_t>{PH_AA | 1u << 8 | 138u << 16, 0u | 138u << 16}));
}

TEST_F(SpeechBoardTest, FullQueueDelaysTheHandOver) {
  Speak("/AA1 T");
  while (EmuChipQueueRoom() > 1) EmuChipQueueWriteNow(7, 7);
  Tick();  // drains the queue, but only after the tick offered one frame
  EXPECT_EQ(WritesTo(CHIP_SPEECH_FRAME).size(), 1u);
  Tick();
  EXPECT_EQ(WritesTo(CHIP_SPEECH_FRAME).size(), 3u);
  EXPECT_EQ(WritesTo(CHIP_SPEECH_START).size(), 1u);
}

TEST_F(SpeechBoardTest, HelloIsSpokenAudiblyAndEndsOnce) {
  Speak("hello");
  const size_t start = audio.size();
  const int ms = RunUntilIdle();
  // HH 14 + AH0 12 + L 13 + OW1 44 frames of sound, then a 64-frame pause:
  // 735 ms, a few ms of reading and handing over, and the audio block.
  EXPECT_GE(ms, 735);
  EXPECT_LE(ms, 750);
  EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 0), 1);
  EXPECT_EQ(Replies().size(), 1u);
  const int peak = PeakFrom(start);
  EXPECT_GT(peak, 300);  // after the master stage's x 26/256
  EXPECT_LT(peak, 3329);  // never at the clamp
  // The sound lasts through the phonemes (83 frames, 415 ms) and stops in the pause.
  const size_t last = LastNonZero();
  EXPECT_GT(last - start, 48u * 380);
  EXPECT_LT(last - start, 48u * 560);
  Run(200);
  EXPECT_EQ(LastNonZero(), last);
  EXPECT_EQ(Replies().size(), 1u);
}

TEST_F(SpeechBoardTest, StopMidWordFallsSilentWithinOneBlock) {
  Speak("this is a rather long sentence to stop");
  Run(300);
  ASSERT_GT(PeakFrom(audio.size() - 48 * 100), 0);
  Speak("");  // L = 0 stops
  EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 1), 1);
  EXPECT_EQ(State(), SPEECH_IDLE);
  const size_t stopped = audio.size();
  Run(500);
  EXPECT_LE(LastNonZero(), stopped + 64);
  EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 0), 0);
  EXPECT_FALSE(EmuSpeechRunning());
}

TEST_F(SpeechBoardTest, NewTextStopsTheOldAndResetVoicesStopsSpeech) {
  Speak("first words here");
  Run(100);
  Speak("/AA1");
  EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 1), 1);
  RunUntilIdle();
  EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 0), 1);
  EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 1), 1);

  Speak("/AA1 AA1 AA1");
  Run(100);
  Send(SND_RESET_VOICES, {});
  EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 1), 2);
  const size_t stopped = audio.size();
  Run(300);
  EXPECT_LE(LastNonZero(), stopped + 64);
  // Resetting the voices while nothing speaks reports nothing.
  Send(SND_RESET_VOICES, {});
  EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 1), 2);
}

TEST_F(SpeechBoardTest, UnreadableTextEndsWithReasonTwoAndNoSound) {
  const struct {
    const char* text;
    bool at_once;
  } cases[] = {{"/XX", true}, {"/", true}, {"/AA1 7", true}, {"...", false}, {"#@~", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();
    audio.clear();
    Speak(c.text);
    EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 2), c.at_once ? 1 : 0);
    Run(20);
    EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 2), 1);
    EXPECT_EQ(Replies().size(), 1u);
    EXPECT_EQ(LastNonZero(), 0u);
    EXPECT_EQ(State(), SPEECH_IDLE);
  }
}

TEST_F(SpeechBoardTest, NothingSpeaksAfterABoardReset) {
  Speak("/AA1 AA1 AA1 AA1");
  Run(100);
  ASSERT_GT(LastNonZero(), 0u);
  {
    std::lock_guard<std::mutex> lock(sound_board_lock);
    EmuSoundBoardReset(&kHooks, 0);
  }
  EXPECT_EQ(State(), SPEECH_IDLE);
  const size_t reset_at = audio.size();
  Run(1000);
  // The reset's start beep sounds for 75 ms; after it, nothing (the four
  // vowels would have lasted 745 ms).
  EXPECT_LE(LastNonZero(), reset_at + 48 * 100);
  EXPECT_FALSE(EmuSpeechRunning());
  EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 0), 0);
  EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 1), 0);
  // The next job is numbered on from the last and is spoken to its end.
  const uint32_t before = EmuSpeechJobNumber();
  Speak("/AA1");
  RunUntilIdle();
  EXPECT_EQ(EmuSpeechJobNumber(), (before + 1) & 0xFFFFFF);
  EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 0), 1);
}

TEST_F(SpeechBoardTest, StopRefusedByAFullQueueIsOfferedAgain) {
  Speak("/AA1 AA1 AA1 AA1");
  Run(100);
  ASSERT_TRUE(EmuSpeechRunning());
  while (EmuChipQueueWriteNow(7, 7)) {
  }
  Speak("");
  EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 1), 1);
  Render(48);  // the queue drains; the stop was not in it
  EXPECT_TRUE(EmuSpeechRunning());
  Run(1);  // the tick offers the stop again
  const size_t offered = audio.size();
  Run(300);
  EXPECT_FALSE(EmuSpeechRunning());
  EXPECT_LE(LastNonZero(), offered + 64);
  EXPECT_EQ(Events(SND_EVENT_SPEECH_ENDED, 0), 0);
}

}  // namespace
