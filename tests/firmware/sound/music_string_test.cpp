/*
 * Checks how music strings become notes. parse_music_string fills an array of hz/ms pairs and sets
 * the voice and repeat values; play_music_string turns the same parse into sequence frames (a
 * load, any appends, then loop and start) on the capture fixture. The last test plays a string on
 * the emulated board. Each frame's length byte follows from one voice byte plus four bytes per
 * pair.
 */
#include <string>

#include "firmware/sound/songs.h"
#include "tests/support/sound_fixture.h"

using namespace sound_fixture;

namespace {

struct Parsed {
  std::vector<std::pair<uint16_t, uint16_t>> notes;
  uint8_t voice = 0, repeat = 0;
};

Parsed parse(const std::string& text) {
  // Static, so the MUSIC_NOTES_MAX-entry array is not rebuilt on the stack at each call; only the
  // first n entries are copied out.
  static NotePair notes[MUSIC_NOTES_MAX];
  Parsed out;
  uint16_t n = parse_music_string(text.c_str(), notes, &out.voice, &out.repeat);
  for (uint16_t i = 0; i < n; i++) out.notes.emplace_back(notes[i].hz, notes[i].ms);
  return out;
}

using Notes = std::vector<std::pair<uint16_t, uint16_t>>;

// A quarter note lasts 60000/tempo ms: 500 at the default, 80 after t750. A dot adds half, so "c."
// is 750. With t1 a whole note is 240000 ms, which wraps in 16 bits to 43392.
TEST(MusicString, NotesLengthsOctavesAndCommands) {
  struct Case {
    const char* text;
    Notes notes;
    uint8_t voice, repeat;
  } cases[] = {
      {"t750co4go5ge", {{262, 80}, {392, 80}, {784, 80}, {660, 80}}, 0, 0},
      {"c.", {{262, 750}}, 0, 0},
      {"b#c", {{524, 500}, {524, 500}}, 0, 0},     // the octave stays raised
      {"c-d", {{247, 500}, {147, 500}}, 0, 0},      // and lowered
      {"C D2 e8 F#16", {{262, 500}, {294, 1000}, {330, 250}, {370, 125}}, 0, 0},
      {"c0 l8 c r p2.", {{262, 500}, {262, 250}, {0, 250}, {0, 1500}}, 0, 0},
      {"v3 o9 c v2 !", {{262, 500}}, 2, 1},         // out-of-range voice and octave ignored
      {"o1c o8b >b <<<<<<<<c", {{32, 500}, {7904, 500}, {7904, 500}, {32, 500}}, 0, 0},
      {"o c l t v c", {{262, 500}, {262, 500}}, 0, 0},  // no digit: ignored
      {"l3000000000c", {{262, 500}}, 0, 0},        // a run that wraps negative is no number
      {"t65536l65536c t1l1c", {{262, 0}, {262, 43392}}, 0, 0},  // never divides by 0; 16-bit ms
      {"   t200 o5 l2 v1", {}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p = parse(c.text);
    EXPECT_EQ(p.notes, c.notes);
    EXPECT_EQ(p.voice, c.voice);
    EXPECT_EQ(p.repeat, c.repeat);
  }
}

TEST_F(CaptureTest, JingleLoadsLoopsAndStartsTheSequence) {
  play_music_string("t750co4go5ge");
  // Each pair goes out as hz then ms, two bytes each, high byte first, after the voice byte: 262
  // Hz for 80 ms is 0x01, 0x06, 0, 80.
  EXPECT_EQ(frames(), (std::vector<Bytes>{
                          frame_of(SND_SEQ_LOAD, {0, 0x01, 0x06, 0, 80, 0x01, 0x88, 0, 80, 0x03, 0x10, 0,
                                                  80, 0x02, 0x94, 0, 80}),
                          frame_of(SND_SEQ_LOOP, {0, 0}),
                          frame_of(SND_SEQ_START, {0}),
                      }));
}

TEST_F(CaptureTest, ATextWithoutNotesSendsNothing) {
  // A string with settings but no notes writes nothing, not even the loop or start frame.
  play_music_string("   t200 o5 l2 v1 !");
  EXPECT_TRUE(captured.empty());
}

TEST_F(CaptureTest, LongTextsAreCutTo256NotesIn62PairFrames) {
  play_music_string((std::string("v1") + std::string(300, 'c')).c_str());
  auto f = frames();
  // The 300 notes are cut to 256 and sent as one load and four appends of 62, 62, 62, 62 and 8
  // pairs, followed by loop and start.
  ASSERT_EQ(f.size(), 7u);
  const uint8_t types[5] = {SND_SEQ_LOAD, SND_SEQ_APPEND, SND_SEQ_APPEND, SND_SEQ_APPEND, SND_SEQ_APPEND};
  const int pairs[5] = {62, 62, 62, 62, 8};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(f[i][1], types[i]);
    // 62 pairs give a length byte of 4 * 62 + 1 = 249.
    EXPECT_EQ(f[i][2], 4 * pairs[i] + 1);
    EXPECT_EQ(f[i][3], 1);  // voice
  }
  // The text has no '!', so the loop frame for voice 1 carries repeat 0.
  EXPECT_EQ(f[5], frame_of(SND_SEQ_LOOP, {1, 0}));
  EXPECT_EQ(f[6], frame_of(SND_SEQ_START, {1}));
}

TEST_F(CaptureTest, AnEmptySequenceIsOneEmptyLoad) {
  snd_load_sequence(2, nullptr, 0);
  EXPECT_EQ(frames(), (std::vector<Bytes>{frame_of(SND_SEQ_LOAD, {2})}));
}

TEST_F(BoardTest, TheBoardPlaysAMusicString) {
  play_music_string((std::string("v1!") + std::string(300, 'a')).c_str());
  Tick(1);
  // All 256 notes reach the board, and within one tick the voice sounds near 440 Hz for "a".
  EXPECT_EQ(EmuSequenceCount(1), 256);
  EXPECT_TRUE(EmuSequenceRunning(1));
  EXPECT_NEAR(EmuSoundVoiceState(1).hz, 440.0f, 2.0f);
}

}  // namespace
