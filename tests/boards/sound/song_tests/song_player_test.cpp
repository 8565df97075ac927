// The VGM player: header reading, command decoding into timed chip writes,
// loops, seeks, positions, streams with credit and rewinds, and the song chip
// copy SND_REPLY_VOICES reports.
#include "tests/boards/sound/song_tests/song_test_util.h"

namespace {

constexpr uint32_t kStandardSetup = 0x100009;  // mask 9, width 16

TEST(SongHeader, ChipSetUpAndOffsetsByVersion) {
  struct Case {
    const char* name;
    uint32_t version;
    uint16_t feedback;
    uint8_t width, flags;
    uint32_t setup;
  } cases[] = {
      {"1.01 takes the old defaults", 0x101, 0x0003, 15, 1, 0x100009},
      {"1.10 feedback 3 means zero is 1024", 0x110, 0x0003, 15, 0, 0x0F0003 | 1u << 23},
      {"1.50 ignores the flags byte", 0x150, 0x0006, 0, 1, 0x100006},
      {"1.51 reads the flags byte and the low 7 bits of the width", 0x151, 0x0012, 0x8F, 1, 0x0F0012 | 1u << 23},
      {"zero feedback and width give 9 and 16", 0x171, 0, 0, 0, 0x100009},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vgm v;
    v.version = c.version;
    v.feedback = c.feedback;
    v.shift_width = c.width;
    v.flags = c.flags;
    v.End();
    VgmHeader h;
    ASSERT_TRUE(EmuVgmReadHeader(v.Build().data(), &h));
    EXPECT_EQ(h.setup, c.setup);
  }

  Vgm v;
  v.Byte(0x90).LoopHere().Wait(100).End();
  Bytes f = v.Build();
  Vgm::Put(&f, 0x34, 0x4C);  // data at 0x80
  Vgm::Put(&f, 0x14, 0x100);  // GD3 tag at 0x114
  VgmHeader h;
  ASSERT_TRUE(EmuVgmReadHeader(f.data(), &h));
  EXPECT_EQ(h.data_start, 0x80u);
  EXPECT_EQ(h.data_end, 0x114u);
  EXPECT_EQ(h.loop_offset, 0x42u);
  EXPECT_EQ(h.clock, 3579545u);
  Vgm::Put(&f, 0x34, 4);  // below the header: 0x40
  ASSERT_TRUE(EmuVgmReadHeader(f.data(), &h));
  EXPECT_EQ(h.data_start, 0x40u);
  Vgm::Put(&f, 0x08, 0x101);  // before 1.50 the data always start at 0x40
  Vgm::Put(&f, 0x34, 0x4C);
  ASSERT_TRUE(EmuVgmReadHeader(f.data(), &h));
  EXPECT_EQ(h.data_start, 0x40u);
  f[0] = 'v';
  EXPECT_FALSE(EmuVgmReadHeader(f.data(), &h));
}

TEST_F(SongBoardTest, CommandsBecomeChipWritesAtTheirSampleTimes) {
  Vgm v;
  v.Byte(0x8E).Byte(0x0F).Byte(0x90);  // tone 0 period 254, full volume
  v.Wait(441);                         // 10 ms
  v.Reg(3, 0x7FFF);                    // tone 0's 16-bit gain
  v.Raw({0x62}, 735);
  v.Byte(0x9F);
  v.Raw({0x63}, 882).Raw({0x70}, 1).Raw({0x8F}, 15);
  // Commands for other chips and a data block: skipped by their lengths.
  v.Raw({0x4F, 0x00, 0xA0, 1, 2, 0xC0, 1, 2, 3, 0xE0, 1, 2, 3, 4, 0xFE, 0x00, 1, 2, 3, 0xFE, 0x44, 7, 1, 0});
  v.Raw({0x68, 0x66, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  v.Raw({0x67, 0x66, 0x00, 3, 0, 0, 0, 0x66, 0x66, 0x66});
  v.Byte(0xBF).Reg(8, 300);
  v.Wait(100).End();
  ASSERT_EQ(Upload(1, v.Build())[1], UPLOAD_OK);
  Play(1);
  Run(1);
  // The first tick schedules only what falls within 20 ms (960 samples).
  EXPECT_EQ(song_writes.size(), 5u);
  Run(100);
  // Times are 960 + position x 48000 / 44100 after waits of 441, 735, 882, 1,
  // 15 and 100 samples.
  const std::vector<TimedWrite> expected = {
      {960, CHIP_CLOCK, 3579545}, {960, CHIP_RESTART, kStandardSetup},
      {960, CHIP_BYTE, 0x8E},     {960, CHIP_BYTE, 0x0F},
      {960, CHIP_BYTE, 0x90},     {1440, 3, 0x7FFF},
      {2240, CHIP_BYTE, 0x9F},    {3217, CHIP_BYTE, 0xBF},
      {3217, 8, 300},             {3326, CHIP_STANDARD, 0},
  };
  EXPECT_EQ(WritesOf({CHIP_CLOCK, CHIP_RESTART, CHIP_BYTE, CHIP_STANDARD, 3, 8}), expected);
  EXPECT_EQ(SongEnded(SONG_FINISHED, 1), 1);
}

// A kept song: tone 0 at 0x5A and noise; at 1 s tone 1 at 0x13 with 16-bit
// gain, width and tone 2's 16-bit period; at 2 s tone 1's volume; ends at 3 s.
Bytes SeekSong() {
  Vgm v;
  v.Byte(0x8A).Byte(0x05).Byte(0x92).Byte(0xE5).Wait(44100);
  v.Byte(0xA3).Byte(0x01).Reg(4, 1000).Reg(9, 64).Reg(2, 3000).Wait(44100);
  v.Byte(0xB5).Wait(44100).End();
  return v.Build();
}

TEST_F(SongBoardTest, SeekRebuildsTheChipStateAndMovesTheTimeBase) {
  ASSERT_EQ(Upload(1, SeekSong())[1], UPLOAD_OK);
  Play(1);
  Run(10);  // playing; clock at 480
  song_writes.clear();
  Command(SND_SONG_SEEK, Be32(1500));
  Run(1);
  const int32_t t = 480 + 960;
  const std::vector<TimedWrite> expected = {
      {t, CHIP_CLOCK, 3579545}, {t, CHIP_RESTART, kStandardSetup},
      {t, CHIP_BYTE, 0x8A},     {t, CHIP_BYTE, 0x05},  // tone 0
      {t, CHIP_BYTE, 0xA3},     {t, CHIP_BYTE, 0x01},  // tone 1
      {t, CHIP_BYTE, 0xC0},     {t, CHIP_BYTE, 0x00},  // tone 2
      {t, CHIP_BYTE, 0x92},     {t, CHIP_BYTE, 0xBF},  // volumes
      {t, CHIP_BYTE, 0xDF},     {t, CHIP_BYTE, 0xFF},
      {t, CHIP_BYTE, 0xE5},                            // noise
      {t, CHIP_BYTE, 0xA3},                            // the latch the song left
      {t, 9, 64},               {t, 2, 3000},
      {t, 4, 1000},
  };
  EXPECT_EQ(WritesOf({CHIP_CLOCK, CHIP_RESTART, CHIP_BYTE, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10}), expected);
  // t is at 1500 ms; the clock is 912 samples (19 ms) before it.
  EXPECT_EQ(Ms(Position()), 1481u);
  song_writes.clear();
  Run(560);
  // The next command (at 2 s) comes 500 ms after t.
  EXPECT_EQ(WritesOf({CHIP_BYTE}), (std::vector<TimedWrite>{{t + 24000, CHIP_BYTE, 0xB5}}));

  // A seek past the end finishes the song.
  Command(SND_SONG_SEEK, Be32(5000));
  Run(2);
  EXPECT_EQ(SongEnded(SONG_FINISHED, 1), 1);
}

TEST_F(SongBoardTest, PlayFromAStartTimeAndPositionReplies) {
  ASSERT_EQ(Upload(1, SeekSong())[1], UPLOAD_OK);
  Play(1, 0, 2000);
  EXPECT_EQ(Position(), (Bytes{1, 1, 0, 0, 0, 0}));  // pre-roll
  Run(1);
  // At 2 s the state holds tone 1's volume 5 as well.
  const std::vector<TimedWrite> volumes = WritesOf({CHIP_BYTE});
  ASSERT_GE(volumes.size(), 11u);
  EXPECT_EQ(volumes[7].value, 0xB5u);
  Run(99);
  EXPECT_EQ(Position(), (Bytes{1, 1, 0, 0, 0x08, 0x20}));  // 2080 ms: 2000 at sample 960, now 4800
  Command(SND_SONG_STOP, {});
  Run(1);
  EXPECT_EQ(SongEnded(SONG_STOPPED, 1), 1);
  EXPECT_EQ(WritesOf({CHIP_STANDARD}).size(), 1u);
  Run(50);
  const Bytes stopped = Position();
  EXPECT_EQ(stopped[0], 0);
  EXPECT_EQ(stopped[1], 1);
  EXPECT_EQ(Ms(stopped), 2080u);  // where it stopped

  Play(42);  // not kept
  EXPECT_EQ(SongEnded(SONG_BAD, 42), 1);
  EXPECT_EQ(Payloads(SND_REPLY_EVENT).back(), (Bytes{SND_EVENT_SONG_ENDED, SONG_BAD, 42}));
}

TEST_F(SongBoardTest, KeptSongsLoopAndTheirTimeRunsOn) {
  Vgm v;
  v.Byte(0x90).LoopHere().Byte(0x9A).Wait(4410).End();
  ASSERT_EQ(Upload(1, v.Build())[1], UPLOAD_OK);
  Play(1, 2);
  Run(400);
  EXPECT_EQ(WritesOf({CHIP_BYTE, CHIP_STANDARD}),
            (std::vector<TimedWrite>{{960, CHIP_BYTE, 0x90},
                                     {960, CHIP_BYTE, 0x9A},
                                     {5760, CHIP_BYTE, 0x9A},
                                     {10560, CHIP_BYTE, 0x9A},
                                     {15360, CHIP_STANDARD, 0}}));
  EXPECT_EQ(SongEnded(SONG_FINISHED, 1), 1);
}

TEST_F(SongBoardTest, LoopsWithoutTimeAndSongsWithoutEndNeitherHangNorStop) {
  // A loop section without a wait, played for ever: it ends instead of spinning.
  Vgm spin;
  spin.Byte(0x90).Wait(441).LoopHere().Byte(0x91).End();
  ASSERT_EQ(Upload(1, spin.Build())[1], UPLOAD_OK);
  Play(1, 255);
  Run(40);
  EXPECT_EQ(SongEnded(SONG_FINISHED, 1), 1);
  EXPECT_LE(WritesOf({CHIP_BYTE}).size(), 4u);

  // No 0x66: the song plays on, its position counting, nothing counted late.
  Vgm open;
  open.Byte(0x90).Wait(441).Byte(0x91);
  ASSERT_EQ(Upload(2, open.Build())[1], UPLOAD_OK);
  const uint64_t late = Stats().song_waits_late;
  Play(2);
  Run(1001);
  const Bytes p = Position();
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(Ms(p), 981u);  // (1001 x 48 - 960) samples
  EXPECT_EQ(Stats().song_waits_late, late);
  EXPECT_EQ(SongEnded(SONG_FINISHED, 2), 0);
}

TEST_F(SongBoardTest, BadCommandsAndRunawayBlocksEndTheSongAsBad) {
  Vgm bad;
  bad.Byte(0x90).Wait(100).Raw({0x2A});
  Vgm block;
  block.Byte(0x90).Raw({0x67, 0x66, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2});
  for (const Vgm& v : {bad, block}) {
    Replies().clear();
    ASSERT_EQ(Upload(1, v.Build())[1], UPLOAD_OK);
    Play(1);
    Run(10);
    EXPECT_EQ(SongEnded(SONG_BAD, 1), 1);
  }
}

TEST_F(SongBoardTest, DeletingAnEarlierSongKeepsThePlayingOneGoing) {
  Vgm a;
  a.Byte(0x9F).Wait(100).End();
  Vgm b;
  for (uint8_t i = 0; i < 10; ++i) b.Byte(static_cast<uint8_t>(0x80 | i)).Wait(441);
  b.End();
  ASSERT_EQ(Upload(1, a.Build())[1], UPLOAD_OK);
  ASSERT_EQ(Upload(2, b.Build())[1], UPLOAD_OK);
  Play(2);
  Run(30);
  Command(SND_SONG_DELETE, {1});
  Run(100);
  std::vector<uint32_t> bytes;
  for (const TimedWrite& w : WritesOf({CHIP_BYTE})) bytes.push_back(w.value);
  EXPECT_EQ(bytes, (std::vector<uint32_t>{0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89}));
  EXPECT_EQ(SongEnded(SONG_FINISHED, 2), 1);

  // Deleting the playing song stops it.
  Play(2);
  Run(5);
  Command(SND_SONG_DELETE, {2});
  Run(1);
  EXPECT_EQ(SongEnded(SONG_STOPPED, 2), 1);
}

TEST_F(SongBoardTest, TheSongOwnsTheChipAndReportsItsRegisters) {
  Vgm v;
  v.Byte(0x8E).Byte(0x0F).Byte(0x90).Reg(3, 0xFFFF).Byte(0xE7).Byte(0xFF).Wait(4410).End();
  ASSERT_EQ(Upload(1, v.Build())[1], UPLOAD_OK);
  Play(1);
  Run(1);
  Send(SND_TONE, {0, 0x01, 0xB8});  // 440 Hz on voice 0: dropped while the song plays
  Run(20);
  for (const TimedWrite& w : song_writes) EXPECT_GE(w.time, 0) << w;
  Command(SND_VOICES, {});
  const Bytes voices = LastPayload(SND_REPLY_VOICES);
  ASSERT_EQ(voices.size(), 38u);
  EXPECT_EQ(voices[0], 1);  // the song's chip
  // Tone 0: period 254, 440.39 Hz, 16-bit gain 0xFFFF counted as 32767.
  EXPECT_EQ(Bytes(voices.begin() + 2, voices.begin() + 11), (Bytes{1, 0, 254, 0, 0, 0xAC, 0x07, 255, 128}));
  // Noise: white, clocked by tone 2 (period 0, zero is not 1024: 1 and clock / 32), silent.
  EXPECT_EQ(Bytes(voices.begin() + 29, voices.end()),
            (Bytes{0x34, 0, 1, 0x00, 0xAA, 0xAF, 0x9E, 0, 128}));
  Run(102);
  EXPECT_EQ(SongEnded(SONG_FINISHED, 1), 1);
  // After the song the voices' registers reach the chip again.
  bool voice_back = false;
  for (const TimedWrite& w : song_writes) voice_back |= (w.time < 0 && w.reg == 0);
  EXPECT_TRUE(voice_back);
  Command(SND_VOICES, {});
  EXPECT_EQ(LastPayload(SND_REPLY_VOICES)[0], 0);
}

// A board reset in the middle of a song: the song's channels fall silent
// (the voices' registers reach the chip again), and the start beep plays at
// the standard clock whatever clock the song had set.
TEST_F(SongBoardTest, ABoardResetSilencesTheSongsChannels) {
  Vgm v;
  v.clock = 4000000;
  v.Byte(0xAE).Byte(0x0F).Byte(0xB0).Byte(0xE4).Byte(0xF0).Wait(44100).End();  // tone 1 and white noise
  ASSERT_EQ(Upload(1, v.Build())[1], UPLOAD_OK);
  Play(1);
  // The audio side carries the queue out as it renders; the loudest sample of n ms.
  auto loudest = [](int n) {
    int peak = 0;
    for (int i = 0; i < n; ++i) {
      {
        std::lock_guard<std::mutex> lock(sound_board_lock);
        EmuSoundBoardTick();
      }
      int16_t samples[48];
      EmuAudioRender(samples, 48);
      for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
  };
  EXPECT_GT(loudest(60), 0);
  {
    std::lock_guard<std::mutex> lock(sound_board_lock);
    EmuSoundBoardReset(&kHooks, 0);
  }
  EXPECT_GT(loudest(60), 0);  // the start beep
  EXPECT_EQ(EmuChipTicksPerSample(), kChipClock / 16 * 65536ull / 48000);
  loudest(40);
  EXPECT_EQ(loudest(50), 0);
}

// Songs of random commands: whatever they hold, the player reads only inside
// them, never schedules a song write before an earlier one, and never hangs.
// (A stop's chip restart is queued for "now", behind what is already queued.)
TEST_F(SongBoardTest, RandomCommandsStayInsideTheSongAndInTimeOrder) {
  static const uint8_t kCommands[] = {0x50, 0x50, 0x50, 0x61, 0x62, 0x63, 0x70, 0x7F, 0x80, 0x8F, 0x66,
                                      0x67, 0xFE, 0xFE, 0x4F, 0xA0, 0xC0, 0xE0, 0x68, 0x30, 0x2A};
  uint32_t seed = 99;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int song = 0; song < 40; ++song) {
    Vgm v;
    for (int i = 0; i < 200; ++i) {
      const uint8_t c = kCommands[(next() >> 8) % sizeof kCommands];
      if (c == 0xFE) {
        v.Raw({0xFE, 0x44, static_cast<uint8_t>((next() >> 8) % 12), static_cast<uint8_t>(next() >> 24), static_cast<uint8_t>(next() >> 24)});
      } else if (c == 0x67) {
        v.Raw({0x67, 0x66, 0, static_cast<uint8_t>(next() >> 28), 0, 0, static_cast<uint8_t>(next() >> 31 ? 0x80 : 0)});
      } else if (c == 0x66 && (next() >> 30) != 0) {
        continue;  // keep most songs going past their first end command
      } else {
        v.Raw({c, static_cast<uint8_t>(next() >> 24), static_cast<uint8_t>(next() >> 24 & 3)});
      }
      if ((next() >> 29) == 0) v.LoopHere();
    }
    Bytes f = v.Build();
    if (v.loop_at >= 0) Vgm::Put(&f, 0x20, next() >> 20);  // any loop length
    Replies().clear();
    song_writes.clear();
    SCOPED_TRACE(song);
    ASSERT_EQ(Upload(1, f)[1], UPLOAD_OK);
    Play(1, 255);
    Run(150);
    Command(SND_SONG_SEEK, Be32(next() >> 22));
    Run(150);
    Command(SND_SONG_DELETE, {1});
    Run(2);
    EXPECT_FALSE(EmuSongBusy());
    int32_t last = INT32_MIN;
    for (const TimedWrite& w : song_writes) {
      if (w.time < 0 || w.reg == CHIP_STANDARD) continue;
      EXPECT_GE(w.time, last) << w;
      last = w.time;
    }
  }
}

}  // namespace
