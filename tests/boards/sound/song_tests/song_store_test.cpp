// The song store: reserve limits, upload credit, taking songs in (plain and
// gzip), the list and deletes.
#include "tests/boards/sound/song_tests/song_test_util.h"

namespace {

Bytes Reserve(uint8_t id, uint32_t size) {
  Bytes p = {id};
  for (int s = 24; s >= 0; s -= 8) p.push_back(static_cast<uint8_t>(size >> s));
  return p;
}

// A short song of about `bytes` bytes: a tone byte and waits.
Bytes SongOf(size_t bytes, uint32_t wait = 441) {
  Vgm v;
  while (v.commands.size() + 0x40 + 6 < bytes) v.Byte(0x90).Wait(wait);
  v.End();
  Bytes f = v.Build();
  return f;
}

struct Listed {
  uint32_t free;
  std::vector<std::vector<uint32_t>> songs;  // id, size, length ms
};
Listed ListOf(const Bytes& p) {
  Listed l{};
  l.free = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
  for (int i = 0; i < p[4]; ++i) {
    const uint8_t* r = p.data() + 5 + 9 * i;
    l.songs.push_back({r[0], static_cast<uint32_t>(r[1] << 24 | r[2] << 16 | r[3] << 8 | r[4]),
                       static_cast<uint32_t>(r[5] << 24 | r[6] << 16 | r[7] << 8 | r[8])});
  }
  return l;
}

TEST_F(SongBoardTest, ReserveRefusalsAnswerTheirStatus) {
  struct Case {
    const char* name;
    uint8_t id;
    uint32_t size;
    uint8_t status;
  } cases[] = {
      {"size 0", 1, 0, UPLOAD_NOT_A_SONG},
      {"id 255", 255, 100, UPLOAD_NOT_A_SONG},
      {"one byte more than the store", 1, 0x28001, UPLOAD_TOO_BIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Replies().clear();
    Send(SND_SONG_RESERVE, Reserve(c.id, c.size));
    EXPECT_EQ(LastPayload(SND_REPLY_UPLOADED), (Bytes{c.id, c.status, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(Payloads(SND_REPLY_CREDIT).empty());
  }
  Replies().clear();
  Send(SND_SONG_LIST, {});
  EXPECT_EQ(LastPayload(SND_REPLY_SONGS), (Bytes{0, 2, 0x80, 0, 0}));
}

TEST_F(SongBoardTest, TwentyFiveSongsFitAndTheTwentySixthHasNoRoom) {
  const Bytes song = SongOf(200);
  for (uint8_t id = 0; id < 25; ++id) ASSERT_EQ(Upload(id, song)[1], UPLOAD_OK) << int(id);
  Send(SND_SONG_RESERVE, Reserve(25, static_cast<uint32_t>(song.size())));
  EXPECT_EQ(LastPayload(SND_REPLY_UPLOADED)[1], UPLOAD_NO_ROOM);
  // Replacing a kept song under its own id still works.
  EXPECT_EQ(Upload(3, song)[1], UPLOAD_OK);
  Send(SND_SONG_LIST, {});
  Listed l = ListOf(LastPayload(SND_REPLY_SONGS));
  EXPECT_EQ(l.songs.size(), 25u);
  EXPECT_EQ(l.songs.back()[0], 3u);
  EXPECT_EQ(l.free, 0x28000 - 25 * song.size());
}

TEST_F(SongBoardTest, UploadCreditComesInGrantsOf65535AndTheStoreFillsExactly) {
  // One song filling the whole store: credit 65535, 65535, then 32770.
  Vgm v;
  v.Byte(0x9F).Wait(44100);
  v.End();
  Bytes song = v.Build();
  song.resize(0x28000, 0);  // padding after the end command
  Send(SND_SONG_RESERVE, Reserve(9, 0x28000));
  Data(song, 0, 0, 65535);
  Data(song, 0, 65535, 131070);
  EXPECT_TRUE(Payloads(SND_REPLY_UPLOADED).empty());
  Data(song, 0, 131070);
  EXPECT_EQ(Payloads(SND_REPLY_CREDIT),
            (std::vector<Bytes>{{0, 0xFF, 0xFF}, {0, 0xFF, 0xFF}, {0, 0x80, 0x02}}));
  EXPECT_EQ(LastPayload(SND_REPLY_UPLOADED), (Bytes{9, UPLOAD_OK, 0, 0, 0x03, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF}));
  Send(SND_SONG_LIST, {});
  EXPECT_EQ(ListOf(LastPayload(SND_REPLY_SONGS)).free, 0u);
  EXPECT_EQ(std::memcmp(song_store.bytes, song.data(), song.size()), 0);

  // Full: even one byte more has no room; after deleting everything it fits.
  Send(SND_SONG_RESERVE, Reserve(10, 1));
  EXPECT_EQ(LastPayload(SND_REPLY_UPLOADED)[1], UPLOAD_NO_ROOM);
  Send(SND_SONG_DELETE, {255});
  Send(SND_SONG_LIST, {});
  EXPECT_EQ(LastPayload(SND_REPLY_SONGS), (Bytes{0, 2, 0x80, 0, 0}));
}

TEST_F(SongBoardTest, UploadResultCarriesLengthAndLoopStart) {
  Vgm v;
  v.Byte(0x90).Wait(44100).LoopHere().Byte(0x91).Wait(22050);
  v.End();
  // 66150 samples = 1500 ms; the loop starts at 44100 samples = 1000 ms.
  EXPECT_EQ(Upload(4, v.Build()), (Bytes{4, UPLOAD_OK, 0, 0, 0x05, 0xDC, 0, 0, 0x03, 0xE8}));

  // Bytes beyond the reserved size are dropped: the song is taken in at its size.
  Bytes song = SongOf(300);
  Send(SND_SONG_RESERVE, Reserve(5, static_cast<uint32_t>(song.size())));
  Bytes more = song;
  more.insert(more.end(), 100, 0xAA);
  Data(more);
  EXPECT_EQ(Payloads(SND_REPLY_UPLOADED).size(), 2u);
  Send(SND_SONG_LIST, {});
  Listed l = ListOf(LastPayload(SND_REPLY_SONGS));
  ASSERT_EQ(l.songs.size(), 2u);
  EXPECT_EQ(l.songs[1][1], song.size());
}

TEST_F(SongBoardTest, WhatIsNotASongIsNotKept) {
  Bytes no_magic = SongOf(200);
  no_magic[0] = 'X';
  Bytes no_clock = SongOf(200);
  std::memset(no_clock.data() + 0x0C, 0, 3);
  no_clock[0x0F] = 0xC0;  // only the two bits above the clock
  Bytes tiny(63, 0);
  std::memcpy(tiny.data(), "Vgm ", 4);
  for (const Bytes& b : {no_magic, no_clock, tiny}) {
    EXPECT_EQ(Upload(6, b)[1], UPLOAD_NOT_A_SONG);
  }
  Send(SND_SONG_LIST, {});
  EXPECT_EQ(LastPayload(SND_REPLY_SONGS), (Bytes{0, 2, 0x80, 0, 0}));
}

TEST_F(SongBoardTest, GzipUploadsAreInflatedOrRefused) {
  const Bytes song = SongOf(9000);
  const Bytes packed = Gzip(song, 9);
  ASSERT_LT(packed.size(), song.size() / 4);
  Bytes answer = Upload(1, packed);
  EXPECT_EQ(answer[1], UPLOAD_OK);
  Send(SND_SONG_LIST, {});
  Listed l = ListOf(LastPayload(SND_REPLY_SONGS));
  ASSERT_EQ(l.songs.size(), 1u);
  EXPECT_EQ(l.songs[0][1], song.size());  // kept unpacked
  EXPECT_EQ(std::memcmp(song_store.bytes, song.data(), song.size()), 0);

  Bytes bad_crc = packed;
  bad_crc[bad_crc.size() - 6] ^= 0x40;
  Bytes truncated(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
  truncated.insert(truncated.end(), packed.end() - 8, packed.end());  // the true trailer
  Bytes huge_isize = packed;
  huge_isize[huge_isize.size() - 2] = 0x03;  // ISIZE above 0x28000
  Bytes gzipped_junk = Gzip(Pattern(500), 9);
  struct Case {
    const char* name;
    Bytes member;
    uint8_t status;
  } cases[] = {
      {"bad CRC-32", bad_crc, UPLOAD_DAMAGED},
      {"truncated", truncated, UPLOAD_DAMAGED},
      {"ISIZE above the store", huge_isize, UPLOAD_TOO_BIG},
      {"inflates to something else", gzipped_junk, UPLOAD_NOT_A_SONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Upload(2, c.member)[1], c.status);
    Send(SND_SONG_LIST, {});
    EXPECT_EQ(ListOf(LastPayload(SND_REPLY_SONGS)).songs.size(), 1u);  // nothing kept
  }
}

TEST_F(SongBoardTest, GzipThatFitsOnlyOverItsOwnStagingHasNoRoom) {
  // 100 000 bytes of song compress to a little; the room after a 100 000-byte
  // song is 63 840 bytes.
  const Bytes big = SongOf(100000, 1);
  ASSERT_EQ(Upload(1, big)[1], UPLOAD_OK);
  const Bytes member = Gzip(SongOf(64000, 1), 9);
  EXPECT_EQ(Upload(2, member)[1], UPLOAD_NO_ROOM);  // ISIZE above the free room
  // Fits by ISIZE (one byte under the free room), but its output would
  // overtake its own compressed form before that is read.
  const uint32_t free_room = 0x28000u - static_cast<uint32_t>(big.size());
  Vgm v;
  v.End();
  Bytes song = v.Build();
  song.resize(free_room - 1, 0);  // after the end: never played
  const Bytes packed = Gzip(song, 9);
  EXPECT_EQ(Upload(3, packed)[1], UPLOAD_NO_ROOM);
  Send(SND_SONG_LIST, {});
  Listed l = ListOf(LastPayload(SND_REPLY_SONGS));
  ASSERT_EQ(l.songs.size(), 1u);
  EXPECT_EQ(std::memcmp(song_store.bytes, big.data(), big.size()), 0);  // the kept song is untouched
}

TEST_F(SongBoardTest, DeletingMovesLaterSongsDown) {
  const Bytes a = SongOf(300), b = SongOf(500, 100), c = SongOf(700, 200);
  Upload(1, a);
  Upload(2, b);
  Upload(3, c);
  Send(SND_SONG_DELETE, {2});
  Send(SND_SONG_DELETE, {77});  // not kept: nothing happens
  Send(SND_SONG_LIST, {});
  Listed l = ListOf(LastPayload(SND_REPLY_SONGS));
  ASSERT_EQ(l.songs.size(), 2u);
  EXPECT_EQ(l.songs[0][0], 1u);
  EXPECT_EQ(l.songs[1][0], 3u);
  EXPECT_EQ(l.free, 0x28000 - a.size() - c.size());
  EXPECT_EQ(std::memcmp(song_store.bytes + a.size(), c.data(), c.size()), 0);
}

}  // namespace
