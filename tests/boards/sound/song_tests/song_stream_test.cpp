// Streamed songs: the ring under credit, the pre-roll, rewinds for loops,
// lateness when data comes too slowly, and what ends or replaces a stream.
#include "tests/boards/sound/song_tests/song_test_util.h"

namespace {

TEST_F(SongBoardTest, AStreamWithTwoLoopsPlaysThreeTimesAfterTwoRewinds) {
  Vgm v;
  v.Byte(0x90).LoopHere().Byte(0x9A).Wait(4410).End();
  const Bytes song = v.Build();  // 72 bytes, loop at 66
  Command(SND_STREAM_START, {2});
  EXPECT_EQ(Payloads(SND_REPLY_CREDIT), (std::vector<Bytes>{{0, 0x40, 0x00}}));
  Data(song, 0);
  Run(1);  // the header is read: the whole song is here, so the firmware is asked to loop
  Data(song, 1, 66);
  Data(song, 0, 66);  // stale: sent before the rewind
  Data(song, 2, 66);
  EXPECT_EQ(Payloads(SND_REPLY_REWIND),
            (std::vector<Bytes>{{1, 0, 0, 0, 66, 0x3F, 0xB8}, {2, 0, 0, 0, 66, 0x3F, 0xB2}}));
  Run(400);
  const std::vector<TimedWrite> w = WritesOf({CHIP_BYTE, CHIP_STANDARD});
  ASSERT_EQ(w.size(), 5u);
  const int32_t t0 = w[0].time;
  EXPECT_EQ(w, (std::vector<TimedWrite>{{t0, CHIP_BYTE, 0x90},
                                        {t0, CHIP_BYTE, 0x9A},
                                        {t0 + 4800, CHIP_BYTE, 0x9A},
                                        {t0 + 9600, CHIP_BYTE, 0x9A},
                                        {t0 + 14400, CHIP_STANDARD, 0}}));
  EXPECT_EQ(SongEnded(SONG_FINISHED, 255), 1);
  EXPECT_EQ(Payloads(SND_REPLY_REWIND).size(), 2u);
}

TEST_F(SongBoardTest, AStreamOfUnknownLengthPrerollsAndSlowDataCountsLate) {
  Vgm v;
  v.no_end_offset = true;
  v.Byte(0x90).Wait(441).Byte(0x91).Wait(441).Byte(0x92).End();
  const Bytes song = v.Build();
  Command(SND_STREAM_START, {0});
  Data(song, 0, 0, 69);  // up to the first wait
  Run(251);
  EXPECT_TRUE(WritesOf({CHIP_CLOCK}).empty());  // 250 ms of pre-roll
  EXPECT_EQ(Position(), (Bytes{1, 255, 0, 0, 0, 0}));
  Run(1);
  EXPECT_EQ(WritesOf({CHIP_CLOCK}), (std::vector<TimedWrite>{{12048 + 960, CHIP_CLOCK, 3579545}}));
  const uint64_t late = Stats().song_waits_late;
  Run(30);  // the next command is due at 13488: not late yet
  EXPECT_EQ(Stats().song_waits_late, late);
  Run(1);  // clock 13536: late; the command moves 20 ms ahead
  EXPECT_EQ(Stats().song_waits_late, late + 1);
  Data(song, 0, 69);
  Run(30);
  const std::vector<TimedWrite> w = WritesOf({CHIP_BYTE, CHIP_STANDARD});
  EXPECT_EQ(w, (std::vector<TimedWrite>{{13008, CHIP_BYTE, 0x90},
                                        {14496, CHIP_BYTE, 0x91},
                                        {14976, CHIP_BYTE, 0x92},
                                        {14976, CHIP_STANDARD, 0}}));
  EXPECT_EQ(SongEnded(SONG_FINISHED, 255), 1);
}

TEST_F(SongBoardTest, CreditIsToppedUpAsTheRingDrains) {
  Vgm v;
  for (int i = 0; i < 6000; ++i) v.Byte(static_cast<uint8_t>(0x90 | (i & 15))).Raw({0x70}, 1);
  v.End();
  const Bytes song = v.Build();  // 18 065 bytes: more than the ring
  Command(SND_STREAM_START, {0});
  size_t sent = 0;
  uint32_t credit = 16384;
  size_t grants = 1;
  for (int tick = 0; tick < 3000 && sent < song.size(); ++tick) {
    const size_t n = std::min<size_t>({credit, 254, song.size() - sent});
    if (n) Data(song, 0, sent, sent + n);
    sent += n;
    credit -= static_cast<uint32_t>(n);
    Run(1);
    std::vector<Bytes> c = Payloads(SND_REPLY_CREDIT);
    for (; grants < c.size(); ++grants) {
      EXPECT_EQ(c[grants][0], 0);
      credit += static_cast<uint32_t>(c[grants][1] << 8 | c[grants][2]);
    }
  }
  EXPECT_EQ(sent, song.size());
  Run(200);
  EXPECT_EQ(WritesOf({CHIP_BYTE}).size(), 6000u);  // nothing dropped
  EXPECT_EQ(EmuSongStreamDropped(), 0u);
  EXPECT_EQ(SongEnded(SONG_FINISHED, 255), 1);
}

TEST_F(SongBoardTest, NewSongsStopTheOneBusyAndStrayDataIsDropped) {
  Vgm v;
  v.Byte(0x90).Wait(44100).End();
  const Bytes song = v.Build();
  ASSERT_EQ(Upload(1, song)[1], UPLOAD_OK);

  const uint64_t dropped = EmuSongStreamDropped();
  Data(song, 0, 0, 10);  // nothing playing
  EXPECT_EQ(EmuSongStreamDropped(), dropped + 10);

  Play(1);
  Run(5);
  Command(SND_STREAM_START, {0});  // a stream replaces the kept song at once
  EXPECT_EQ(SongEnded(SONG_STOPPED, 1), 1);
  Data(song, 0);
  Run(5);
  Bytes reserve = {2, 0, 0, 0, 100};
  Command(SND_SONG_RESERVE, reserve);  // an upload stops a stream
  EXPECT_EQ(SongEnded(SONG_STOPPED, 255), 1);
  ASSERT_EQ(Upload(2, song)[1], UPLOAD_OK);

  Play(1);
  Run(5);
  ASSERT_EQ(Upload(3, song)[1], UPLOAD_OK);  // a kept song plays on during an upload
  Run(5);
  EXPECT_EQ(Position()[0], 1);
  EXPECT_EQ(SongEnded(SONG_STOPPED, 1), 1);

  Command(SND_STREAM_START, {0});
  EXPECT_EQ(SongEnded(SONG_STOPPED, 1), 2);
  Command(SND_SONG_STOP, {});
  Run(1);
  EXPECT_EQ(SongEnded(SONG_STOPPED, 255), 2);
  EXPECT_EQ(Position()[0], 0);
}

TEST_F(SongBoardTest, AnUnfinishedUploadDoesNotSwallowAStream) {
  Vgm v;
  v.Byte(0x90).Wait(441).End();
  const Bytes song = v.Build();
  Command(SND_SONG_RESERVE, {5, 0, 0, 0x10, 0});  // 4096 bytes that never come
  Data(song, 0, 0, 20);
  Command(SND_STREAM_START, {0});
  Data(song, 0);
  Run(50);
  EXPECT_EQ(WritesOf({CHIP_BYTE}).size(), 1u);
  EXPECT_EQ(SongEnded(SONG_FINISHED, 255), 1);
  Command(SND_SONG_LIST, {});
  EXPECT_EQ(LastPayload(SND_REPLY_SONGS), (Bytes{0, 2, 0x80, 0, 0}));
}

}  // namespace
