// The firmware's song layer against the real board: uploads (plain and VGZ),
// the list, play, position, seek, stop, delete and a looping stream, with the
// board ticked and its audio rendered in between.
#include <algorithm>
#include <string>

#include "firmware/files/file_layer.h"
#include "firmware/sound/songs.h"
#include "tests/support/song_files.h"
#include "tests/support/memory_drive.h"
#include "tests/support/sound_fixture.h"

namespace {

FileResult Seek(uint8_t h, int32_t offset) {
  memory_drive::Handle& f = memory_drive::handles[h];
  const int64_t at = static_cast<int64_t>(f.position) + offset;
  if (!f.open || at < 0 || at > static_cast<int64_t>(memory_drive::files[f.path].size())) return FILE_FAILED;
  f.position = static_cast<size_t>(at);
  return FILE_OK;
}
FileResult Rewind(uint8_t h) { return Seek(h, -static_cast<int32_t>(memory_drive::handles[h].position)); }

class SongFirmwareTest : public sound_fixture::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    memory_drive::reset();
    ops = memory_drive::ops;
    ops.seek = Seek;
    ops.rewind = Rewind;
    saved_drive = file_drives[DRIVE_NET];
    file_drives[DRIVE_NET] = &ops;
  }
  void TearDown() override {
    file_close(HANDLE_STREAM);
    file_drives[DRIVE_NET] = saved_drive;
    BoardTest::TearDown();
  }
  static void Put(const char* name, const Bytes& b) { memory_drive::files[name] = std::string(b.begin(), b.end()); }

  // n board milliseconds: the firmware's service, a board tick, 48 samples of audio.
  void Play(int n) {
    for (int i = 0; i < n; ++i) {
      snd_service();
      {
        std::lock_guard<std::mutex> lock(sound_board_lock);
        EmuSoundBoardTick();
      }
      int16_t samples[48];
      EmuAudioRender(samples, 48);
      for (int16_t s : samples) loudest = std::max<int>(loudest, s < 0 ? -s : s);
      sound_fixture::board_ms++;
    }
  }

  DriveOps ops{};
  const DriveOps* saved_drive = nullptr;
  int loudest = 0;
};

// Four seconds of a 440 Hz tone, the volume stepping down each second.
Bytes FourSeconds() {
  Vgm v;
  v.Byte(0x8E).Byte(0x0F);
  for (uint8_t a = 0; a < 4; ++a) v.Byte(static_cast<uint8_t>(0x90 | a * 2)).Wait(44100);
  v.End();
  return v.Build();
}

TEST_F(SongFirmwareTest, UploadListPlaySeekStopDelete) {
  const Bytes song = FourSeconds();
  Put("tone.vgz", Gzip(song, 9));
  uint8_t ok = 0, status = 9;
  uint32_t length = 0, loop = 0;
  ASSERT_EQ(song_play_file(3, "NET:tone.vgz", &ok, &status, &length, &loop), FILE_OK);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(status, UPLOAD_OK);
  EXPECT_EQ(length, 4000u);
  EXPECT_EQ(loop, 0xFFFFFFFFu);  // no loop

  SongEntry list[25];
  uint32_t free_bytes = 0;
  ASSERT_EQ(song_list(&free_bytes, list, 25), 1);
  EXPECT_EQ(list[0].id, 3);
  EXPECT_EQ(list[0].size, song.size());
  EXPECT_EQ(list[0].length_ms, 4000u);
  EXPECT_EQ(free_bytes, 0x28000u - song.size());

  song_play(3, 0, 0);
  uint8_t playing = 0, id = 0;
  uint32_t ms = 99;
  ASSERT_EQ(song_position(&playing, &id, &ms), 1);
  EXPECT_EQ(playing, 1);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(ms, 0u);
  Play(520);
  ASSERT_EQ(song_position(&playing, &id, &ms), 1);
  EXPECT_EQ(ms, 500u);  // 520 ms of audio, the first 20 ms before the song
  EXPECT_GT(loudest, 700);  // the tone really sounds

  song_seek(3000);
  Play(100);
  ASSERT_EQ(song_position(&playing, &id, &ms), 1);
  EXPECT_EQ(ms, 3080u);
  uint8_t source = 0;
  VoiceStatus voices[4];
  ASSERT_EQ(voices_status(&source, voices, 4), 4);
  EXPECT_EQ(source, 1);
  EXPECT_EQ(voices[0].period, 254);
  EXPECT_EQ(voices[0].gain, 64);  // attenuation 6 after the seek

  song_stop();
  Play(2);
  EXPECT_EQ(snd_replies.song_ended, 1);
  EXPECT_EQ(snd_replies.song_end_reason, 1);
  EXPECT_EQ(snd_replies.song_end_id, 3);
  ASSERT_EQ(song_position(&playing, &id, &ms), 1);
  EXPECT_EQ(playing, 0);

  // A damaged VGZ is refused and nothing is kept.
  Bytes bad = Gzip(song, 9);
  bad[bad.size() - 7] ^= 1;
  Put("bad.vgz", bad);
  ASSERT_EQ(song_play_file(4, "NET:bad.vgz", &ok, &status, &length, &loop), FILE_OK);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(status, UPLOAD_DAMAGED);

  song_delete(3);
  EXPECT_EQ(song_list(&free_bytes, list, 25), 0);
  EXPECT_EQ(free_bytes, 0x28000u);
}

TEST_F(SongFirmwareTest, ALoopingStreamRewindsTheFileAndEnds) {
  Vgm v;
  v.Byte(0x8E).Byte(0x0F);
  v.LoopHere();
  for (int i = 0; i < 300; ++i) v.Byte(static_cast<uint8_t>(0x90 | (i & 7))).Raw({0x7F}, 16);
  v.End();
  const Bytes song = v.Build();  // 968 bytes, 4800 samples from the loop
  Put("loop.vgm", song);
  ASSERT_EQ(song_stream_start("NET:loop.vgm", 1), FILE_OK);
  Play(400);
  EXPECT_EQ(snd_replies.song_ended, 1);
  EXPECT_EQ(snd_replies.song_end_reason, 0);
  EXPECT_EQ(snd_replies.song_end_id, 255);
  EXPECT_EQ(file_open_mask & (1u << HANDLE_STREAM), 0u);  // the end closed the file
  // The whole file went once with stream id 0, and the looped part with id 1.
  size_t first = 0, again = 0;
  for (const Bytes& f : sound_fixture::split_frames(sound_fixture::captured)) {
    if (f[1] != SND_SONG_DATA) continue;
    (f[3] == 0 ? first : again) += f[2] - 1u;
  }
  const size_t loop_offset = 0x40 + 4;
  EXPECT_EQ(first, song.size());
  EXPECT_EQ(again, song.size() - loop_offset);
  EXPECT_GT(loudest, 700);
}

}  // namespace
