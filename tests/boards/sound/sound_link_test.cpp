// The sound board's link: frame collection with the 20 ms gap rule, its
// counters, and commands with the replies they give.
#include <cstdio>
#include <string>

#include "emulator/board_layer.h"
#include "tests/boards/sound/sound_test_util.h"

namespace {

// Bytes fed in one go at one machine time in ms.
struct Batch {
  Bytes bytes;
  uint32_t ms;
};

// Half-open range [from, to).
Bytes Slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }

TEST_F(SoundBoardTest, FramesAreCountedWithTheGapRule) {
  const Bytes vol = Frame(SND_MASTER_VOLUME, {0x80});  // 5C 16 01 80 0D
  Bytes bad = vol;
  bad.back() ^= 1;
  struct Case {
    const char* name;
    std::vector<Batch> batches;
    uint32_t good, bad, abandoned, stray;
  } cases[] = {
      {"whole frame", {{vol, 1000}}, 1, 0, 0, 0},
      {"split 20 ms apart", {{Slice(vol, 0, 2), 1000}, {Slice(vol, 2, 5), 1020}}, 1, 0, 0, 0},
      {"split 21 ms apart", {{Slice(vol, 0, 2), 1000}, {Slice(vol, 2, 5), 1021}}, 0, 0, 1, 3},
      {"late bytes start a new frame", {{Slice(vol, 0, 3), 1000}, {vol, 1030}}, 1, 0, 1, 0},
      {"start byte inside the payload is data", {{Frame(SND_MASTER_VOLUME, {0x5C}), 1000}}, 1, 0, 0, 0},
      {"bad checksum", {{bad, 1000}}, 0, 1, 0, 0},
      {"stray bytes before a frame", {{{0xAA, 0xBB, 0xCC}, 1000}, {vol, 1000}}, 1, 0, 0, 3},
      {"machine clock wraps", {{Slice(vol, 0, 2), 0xFFFFFFF0u}, {Slice(vol, 2, 5), 4}}, 1, 0, 0, 0},
      {"frame promising more bytes waits for the gap",
       {{{0x5C, SND_SONG_SEEK, 5, 0, 0, 0, 0}, 1000}, {{0x5C}, 1015}, {Frame(SND_HELLO, {}), 1036}}, 1, 0, 1, 0},
      {"too-short payload is good but dropped", {{Frame(SND_NOTE, {0, 1, 0xB8, 0, 0, 0}), 1000}}, 1, 0, 0, 0},
      {"empty frame of type 0", {{Frame(0, {}), 1000}}, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh board, and only the change in each counter is checked.
    SetUp();
    const SoundBoardStats before = Stats();
    for (const Batch& b : c.batches) Feed(b.bytes, b.ms);
    const SoundBoardStats after = Stats();
    EXPECT_EQ(after.good - before.good, c.good);
    EXPECT_EQ(after.bad - before.bad, c.bad);
    EXPECT_EQ(after.abandoned - before.abandoned, c.abandoned);
    EXPECT_EQ(after.stray - before.stray, c.stray);
  }
  uint8_t type = 0, length = 0;
  // The only case with a bad checksum is the flipped volume frame, so its type and its 1-byte
  // length are what is reported.
  EmuSoundLastBadFrame(&type, &length);
  EXPECT_EQ(type, SND_MASTER_VOLUME);
  EXPECT_EQ(length, 1);
}

TEST_F(SoundBoardTest, LinkErrorTextShowsTheThreeFailureCounts) {
  Feed({0x01}, now_ms);  // at least one stray byte
  const SoundBoardStats s = Stats();
  char expected[96];
  std::snprintf(expected, sizeof expected, "%u bad, %u abandoned, %u stray bytes", s.bad, s.abandoned, s.stray);
  EXPECT_EQ(EmuSoundLinkErrors(), std::string(expected));
}

TEST_F(SoundBoardTest, CommandsAnswerWithTheirReplies) {
  struct Case {
    const char* name;
    std::vector<Bytes> frames;  // sent one tick apart
    int ticks_after;
    // Replies are compared exactly, so an extra or missing reply fails the case.
    std::vector<Bytes> replies;
  } cases[] = {
      {"hello", {Frame(SND_HELLO, {})}, 0, {{0x5C, 0x80, 0x05, 0x03, 0x01, 0x22, 0x00, 0x00, 0xF9}}},
      {"starting an empty sequence ends it", {Frame(SND_SEQ_START, {1})}, 0, {Frame(SND_REPLY_EVENT, {1, 1})}},
      {"a timed note ends by itself", {Frame(SND_NOTE, {1, 0x01, 0xB8, 0, 0, 0, 5})}, 5,
       {Frame(SND_REPLY_EVENT, {0, 1})}},
      {"a too-short note does nothing", {Frame(SND_NOTE, {1, 0x01, 0xB8, 0, 0, 5})}, 10, {}},
      {"voices report the chip's view",
       {Frame(SND_TONE, {1, 0x01, 0xB8}), Frame(SND_TONE, {2, 0x13, 0x88}), Frame(SND_VOICES, {})},
       0,
       {Frame(SND_REPLY_VOICES, {0, 3,
                                 0x00, 0x00, 0x6B, 0x00, 0x01, 0x98, 0x5F, 0x00, 0x80,    // start beep's period 107
                                 0x03, 0x00, 0xFE, 0x00, 0x00, 0xAC, 0x08, 0xFF, 0x80,    // 440 Hz: period 254
                                 0x37, 0x00, 0x16, 0x00, 0x07, 0xC2, 0x2A, 0xFF, 0x80})}},  // noise on 5000 Hz
      {"resetting the voices ends a running sequence",
       {Frame(SND_SEQ_LOAD, {2, 0x03, 0xE8, 0x00, 0x64}), Frame(SND_SEQ_START, {2}), Frame(SND_RESET_VOICES, {})},
       0,
       {Frame(SND_REPLY_EVENT, {1, 2})}},
      {"an unknown type cancels a timed note",
       {Frame(SND_NOTE, {0, 0x01, 0xB8, 0, 0, 0x10, 0}), Frame(13, {})},
       0,
       {Frame(SND_REPLY_EVENT, {0, 0})}},
      {"a new frequency cancels a timed note",
       {Frame(SND_NOTE, {2, 0x01, 0xB8, 0, 0, 0x10, 0}), Frame(SND_TONE, {2, 0x03, 0x70})},
       0,
       {Frame(SND_REPLY_EVENT, {0, 2})}},
      {"voice numbers above 2 are ignored", {Frame(SND_NOTE, {3, 0x01, 0xB8, 0, 0, 0, 1})}, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (const Bytes& f : c.frames) {
      Feed(f, now_ms);
      Tick();
    }
    // The extra ticks let timed notes run out so that their end events appear.
    Tick(c.ticks_after);
    EXPECT_EQ(Replies(), c.replies);
  }
}

TEST_F(SoundBoardTest, UnknownTypesSilenceEveryVoiceButSequencesRunOn) {
  for (uint8_t type : {uint8_t{13}, uint8_t{200}}) {
    SCOPED_TRACE(type);
    SetUp();
    Send(SND_TONE, {0, 0x01, 0xB8});
    Send(SND_SEQ_LOAD, {2, 0x03, 0xE8, 0x10, 0x00});
    Send(SND_SEQ_START, {2});
    Tick(3);
    ASSERT_TRUE(EmuSoundVoiceState(0).sounding);
    ASSERT_TRUE(EmuSoundVoiceState(2).sounding);
    // An unknown type silences all three voices and sets their gain to 0, while sequence 2 keeps
    // running.
    Send(type, {});
    for (int v = 0; v < 3; ++v) {
      EXPECT_FALSE(EmuSoundVoiceState(v).sounding) << v;
      EXPECT_EQ(EmuSoundVoiceState(v).gain, 0) << v;
    }
    EXPECT_TRUE(EmuSequenceRunning(2));
  }
}

TEST_F(SoundBoardTest, SequenceLoadNeedsWholePairsButAppendRoundsDown) {
  // Each entry is 4 bytes, so the id plus 5 bytes is one entry and one spare byte: load rejects
  // it, append keeps the one entry.
  const Bytes six = {1, 0x01, 0xB8, 0x00, 0x64, 0xFF};  // L = 6
  Send(SND_SEQ_LOAD, {1, 0x01, 0xB8, 0x00, 0x64, 0x02, 0x20, 0x00, 0x64});
  ASSERT_EQ(EmuSequenceCount(1), 2);
  Send(SND_SEQ_LOAD, six);
  EXPECT_EQ(EmuSequenceCount(1), 2);  // ignored
  Send(SND_SEQ_APPEND, six);
  EXPECT_EQ(EmuSequenceCount(1), 3);
  Send(SND_SEQ_CLEAR, {1});
  EXPECT_EQ(EmuSequenceCount(1), 0);
}

TEST_F(SoundBoardTest, RebootAnswersHelloOnPortThreeAndHidesTheStartBeepsEnd) {
  while (Serial3.available()) Serial3.read();
  {
    std::lock_guard<std::mutex> lock(sound_board_lock);
    EmuSoundBoardReset(&sound_board_standard_hooks, 0);
  }
  // The ticks let the reset finish before its output is drained, so only the bytes from the reboot
  // are read below.
  Tick(80);
  while (Serial3.available()) Serial3.read();

  Send(SND_NOTE, {1, 0x01, 0xB8, 0, 0, 0, 20});  // a note of 20 ms on voice 1
  Tick();
  Send(SND_REBOOT, {});
  // The reply is read right after Send with no tick, so the reboot answers while handling the
  // frame.
  Bytes got;
  while (Serial3.available()) got.push_back(static_cast<uint8_t>(Serial3.read()));
  // The voice reset ends voice 1's note, then the board says hello.
  Bytes expected = Frame(SND_REPLY_EVENT, {0, 1});
  const Bytes hello = {0x5C, 0x80, 0x05, 0x03, 0x01, 0x22, 0x00, 0x00, 0xF9};
  expected.insert(expected.end(), hello.begin(), hello.end());
  EXPECT_EQ(got, expected);

  Tick();
  EXPECT_TRUE(EmuSoundVoiceState(0).sounding);  // the start beep
  // The start beep uses period 107, the same value as the first voice record in the voices case.
  EXPECT_EQ(EmuSoundVoiceState(0).period, 107);
  Tick(100);
  EXPECT_FALSE(EmuSoundVoiceState(0).sounding);
  EXPECT_EQ(Serial3.available(), 0);  // no note-ended event for the beep

  Send(SND_NOTE, {0, 0x01, 0xB8, 0, 0, 0, 2});  // the next note on voice 0 reports its end
  Tick(3);
  // Six bytes make one note-ended frame: the start byte, type, length 2, two payload bytes and the
  // checksum.
  EXPECT_EQ(Serial3.available(), 6);
}

TEST_F(SoundBoardTest, MasterVolumeIsHandedOverOnceTheQueueTakesIt) {
  Send(SND_MASTER_VOLUME, {127});
  // Untimed entries are pushed until the queue refuses, so the volume write has no room.
  while (EmuChipQueuePush(false, 0, 100, 0)) {
  }
  Tick();  // queue full: the hand-over waits
  writes.clear();
  Tick();
  // Once there is room, the volume reaches CHIP_MASTER, and a further tick does not repeat it.
  EXPECT_EQ(WritesTo(CHIP_MASTER), std::vector<uint32_t>{127});
  Tick();
  EXPECT_TRUE(WritesTo(CHIP_MASTER).size() == 1);  // handed over once

  // Sending the same value again produces no new write.
  Send(SND_MASTER_VOLUME, {127});  // unchanged: nothing new
  Tick();
  EXPECT_EQ(WritesTo(CHIP_MASTER).size(), 1u);
}

TEST(SoundSongRecords, ChannelsOfASongsChipAsVoiceRecords) {
  SongChipCopy copy{};
  copy.period10[0] = 254;  // tone 0: 10-bit period, loud
  copy.attenuation[0] = 0;
  copy.flags = (1u << 1) | (1u << 4);  // tone 1: 16-bit period 0 and a 16-bit gain
  copy.period16[1] = 0;
  copy.gain16[1] = 16384;
  copy.attenuation[2] = 15;  // tone 2: period 0, silent
  copy.attenuation[3] = 2;
  copy.width[0] = 128;
  copy.width[1] = 300;
  copy.width[2] = 64;
  struct Case {
    uint8_t noise_control;
    uint8_t zero_means_1024;
    Bytes tone2, noise;
  } cases[] = {
      {3, 1,  // noise clocked by tone 2; period 0 means 1024
       {0x00, 0x04, 0x00, 0x00, 0x00, 0x2A, 0xAB, 0x00, 0x40},
       {0x31, 0x04, 0x00, 0x00, 0x00, 0x2A, 0xAB, 0xA1, 0x80}},
      {6, 0,  // white noise at rate 2; period 0 means 1
       {0x00, 0x00, 0x01, 0x00, 0xAA, 0xAF, 0x9E, 0x00, 0x40},
       {0x25, 0x00, 0x40, 0x00, 0x02, 0xAA, 0xBE, 0xA1, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.noise_control));
    copy.noise_control = c.noise_control;
    copy.zero_means_1024 = c.zero_means_1024;
    // Four voice records of 9 bytes each: three tones and the noise.
    uint8_t out[36];
    EmuSongVoiceRecords(copy, kChipClock, out);
    // The cases change only noise_control and zero_means_1024, so tones 0 and 1 must come out the
    // same in both, while tone 2 and the noise differ.
    EXPECT_EQ(Bytes(out, out + 9), (Bytes{0x01, 0x00, 0xFE, 0x00, 0x00, 0xAC, 0x07, 0xFF, 0x80}));
    EXPECT_EQ(Bytes(out + 9, out + 18), (Bytes{0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xAA, 0x80, 0xFF}));
    EXPECT_EQ(Bytes(out + 18, out + 27), c.tone2);
    EXPECT_EQ(Bytes(out + 27, out + 36), c.noise);
  }
}

}  // namespace
