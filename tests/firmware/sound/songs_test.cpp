/*
 * Tests song streaming and upload over a memory drive. SetUp places a 600-byte file on the NET
 * drive, whose ops gain seek and rewind. The driver sends the file in SND_SONG_DATA frames only as
 * far as credit replies allow. Tests feed credit, rewind and end replies through port 3, or
 * through a responder that answers each written frame. data_sent rebuilds the data bytes so they
 * can be compared with the file.
 */
#include <string>

#include "firmware/files/file_layer.h"
#include "firmware/sound/songs.h"
#include "tests/support/memory_drive.h"
#include "tests/support/sound_fixture.h"

using namespace sound_fixture;

namespace {

// The memory drive with the seek (relative) and rewind a song stream needs.
FileResult seek(uint8_t h, int32_t offset) {
  memory_drive::Handle& f = memory_drive::handles[h];
  int64_t at = static_cast<int64_t>(f.position) + offset;
  // Failing cases are a closed handle and a position before the start or past the end. Seeking
  // exactly to the file's size succeeds.
  if (!f.open || at < 0 || at > static_cast<int64_t>(memory_drive::files[f.path].size())) return FILE_FAILED;
  f.position = static_cast<size_t>(at);
  return FILE_OK;
}
// Rewinding is a relative seek back by the current position, which lands at 0.
FileResult rewind(uint8_t h) { return seek(h, -static_cast<int32_t>(memory_drive::handles[h].position)); }

DriveOps song_drive() {
  DriveOps ops = memory_drive::ops;
  ops.seek = seek;
  ops.rewind = rewind;
  return ops;
}

class SongTest : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    memory_drive::reset();
    file_drives[DRIVE_NET] = &ops;
    // With i % 251 the byte pattern does not repeat every 256, so a wrong offset shows up as a
    // wrong byte.
    for (int i = 0; i < 600; i++) song.push_back(static_cast<char>(i % 251));
    memory_drive::files["song.vgm"] = song;
  }
  void TearDown() override {
    file_close(HANDLE_STREAM);
    // The drive table is shared, so the real net ops are put back for later tests.
    file_drives[DRIVE_NET] = &net_drive_ops;
    CaptureTest::TearDown();
  }
  // The data bytes of the SND_SONG_DATA frames written, each frame's stream id in `ids`.
  std::string data_sent(std::vector<uint8_t>* ids = nullptr) const {
    std::string out;
    for (const Bytes& f : frames()) {
      if (f[1] != SND_SONG_DATA) continue;
      EXPECT_LE(f[2], 255);
      if (ids) ids->push_back(f[3]);
      // Skips the start, type, length and stream-id bytes at the front and the checksum at the
      // end.
      out.append(f.begin() + 4, f.end() - 1);
    }
    return out;
  }
  DriveOps ops = song_drive();
  std::string song;
};

TEST_F(SongTest, StreamFollowsCreditRewindsAndEndsWithTheSong) {
  // A missing file fails before any frame goes out.
  EXPECT_EQ(song_stream_start("NET:missing.vgm", 0), FILE_NOT_FOUND);
  EXPECT_TRUE(captured.empty());

  ASSERT_EQ(song_stream_start("NET:song.vgm", 2), FILE_OK);
  EXPECT_EQ(frames(), (std::vector<Bytes>{frame_of(SND_STREAM_START, {2})}));
  captured.clear();
  snd_service();
  // Starting a stream grants no credit, so service sends nothing until the board replies.
  EXPECT_TRUE(captured.empty());  // nothing without credit

  push_reply(frame_of(SND_REPLY_CREDIT, {0, 0x01, 0x2C}));  // 300 bytes
  snd_service();
  snd_service();
  snd_service();
  std::vector<uint8_t> ids;
  EXPECT_EQ(data_sent(&ids), song.substr(0, 300));
  // 300 bytes of credit at most 254 data bytes per frame gives 254 then 46, one frame per
  // snd_service call.
  EXPECT_EQ(ids, (std::vector<uint8_t>{0, 0}));  // 254 + 46, one frame per service

  // The board loops: new stream id, back to offset 10 with 5 bytes of credit.
  captured.clear();
  push_reply(frame_of(SND_REPLY_REWIND, {1, 0, 0, 0, 10, 0, 5}));
  push_reply(frame_of(SND_REPLY_CREDIT, {0, 0x10, 0x00}));  // the old stream's: ignored
  snd_service();
  snd_service();
  ids.clear();
  // Only the rewind's five bytes from offset 10 go out, on stream 1. The 4096 of credit sent for
  // stream 0 is dropped because its id no longer matches.
  EXPECT_EQ(data_sent(&ids), song.substr(10, 5));
  EXPECT_EQ(ids, (std::vector<uint8_t>{1}));

  // Plenty of credit: the rest of the file, then the credit is dropped at its end.
  captured.clear();
  push_reply(frame_of(SND_REPLY_CREDIT, {1, 0x10, 0x00}));
  for (int i = 0; i < 5; i++) snd_service();
  // The remaining 585 bytes take three frames (254, 254, 77). Leftover credit is cleared at end of
  // file, but the stream stays in STREAM_FILE until the board reports the song ended.
  EXPECT_EQ(data_sent(), song.substr(15));
  EXPECT_EQ(snd_replies.credit, 0u);
  EXPECT_EQ(snd_replies.stream_state, STREAM_FILE);

  push_reply(frame_of(SND_REPLY_EVENT, {SND_EVENT_SONG_ENDED, SONG_FINISHED, 0}));
  snd_service();
  EXPECT_EQ(snd_replies.song_ended, 1);
  EXPECT_EQ(snd_replies.stream_state, STREAM_NONE);
  EXPECT_EQ(file_open_mask & (1u << HANDLE_STREAM), 0u);  // the board's end closed the file
}

TEST_F(SongTest, StopAndBoardResetCloseTheStream) {
  ASSERT_EQ(song_stream_start("NET:song.vgm", 0), FILE_OK);
  song_stop();
  EXPECT_EQ(file_open_mask & (1u << HANDLE_STREAM), 0u);
  EXPECT_EQ(frames().back(), frame_of(SND_SONG_STOP, {}));

  ASSERT_EQ(song_stream_start("NET:song.vgm", 0), FILE_OK);
  push_reply(frame_of(SND_REPLY_CREDIT, {0, 0x01, 0x00}));
  snd_poll_replies();
  // A board reset drops credit already received, closes the file and clears the stream state.
  sound_board_reset();
  EXPECT_EQ(file_open_mask & (1u << HANDLE_STREAM), 0u);
  EXPECT_EQ(snd_replies.credit, 0u);
  EXPECT_EQ(snd_replies.stream_state, STREAM_NONE);
}

TEST_F(SongTest, UploadSendsTheWholeFileUnderCreditAndReadsTheResult) {
  size_t received = 0;
  responder = [&](const Bytes& f) {
    if (f[1] == SND_SONG_RESERVE) {
      EXPECT_EQ(f, frame_of(SND_SONG_RESERVE, {7, 0, 0, 0x02, 0x58}));  // 600 bytes
      push_reply(frame_of(SND_REPLY_CREDIT, {0, 0x01, 0x00}));
    } else if (f[1] == SND_SONG_DATA) {
      // The length byte includes the stream id, so each frame carries f[2] - 1 data bytes.
      received += f[2] - 1u;
      // The board frees room as it takes the bytes in.
      push_reply(frame_of(SND_REPLY_CREDIT, {0, 0, static_cast<uint8_t>(f[2] - 1)}));
      // The reply carries big-endian fields: length 0x2710 = 10000 ms and loop 0x03E8 = 1000 ms.
      if (received == 600) push_reply(frame_of(SND_REPLY_UPLOADED, {7, UPLOAD_OK, 0, 0, 0x27, 0x10, 0, 0, 0x03, 0xE8}));
    }
  };
  uint8_t ok = 9, status = 9;
  uint32_t length = 0, loop = 0;
  ASSERT_EQ(song_play_file(7, "NET:song.vgm", &ok, &status, &length, &loop), FILE_OK);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(status, UPLOAD_OK);
  EXPECT_EQ(length, 10000u);
  EXPECT_EQ(loop, 1000u);
  // The whole file arrives in order; the upload reply then closes the file and clears the stream
  // state.
  EXPECT_EQ(data_sent(), song);
  EXPECT_EQ(file_open_mask & (1u << HANDLE_STREAM), 0u);
  EXPECT_EQ(snd_replies.stream_state, STREAM_NONE);
}

TEST_F(SongTest, AnEarlyRefusalEndsTheUpload) {
  responder = [](const Bytes& f) {
    if (f[1] == SND_SONG_RESERVE) {
      push_reply(frame_of(SND_REPLY_CREDIT, {0, 0x01, 0x00}));
      // The refusal arrives together with the first credit, so the driver stops before sending any
      // data.
      push_reply(frame_of(SND_REPLY_UPLOADED, {7, UPLOAD_NOT_A_SONG, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
  };
  uint8_t ok = 0, status = 0;
  ASSERT_EQ(song_play_file(7, "NET:song.vgm", &ok, &status, nullptr, nullptr), FILE_OK);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(status, UPLOAD_NOT_A_SONG);
  EXPECT_TRUE(data_sent().empty());

  ok = 9;
  EXPECT_EQ(song_play_file(7, "NET:none.vgm", &ok, &status, nullptr, nullptr), FILE_NOT_FOUND);
  // A missing file gives FILE_NOT_FOUND and sets ok to 0.
  EXPECT_EQ(ok, 0);
}

TEST_F(SongTest, PlayerCommandsAndQueries) {
  responder = [](const Bytes& f) {
    // The reply holds a four-byte free count and a count byte. Three nine-byte records follow (id,
    // three-byte size, four-byte length), and only two fit in list.
    if (f[1] == SND_SONG_LIST)
      push_reply(frame_of(SND_REPLY_SONGS, {0, 2, 0x80, 0, 3,                      // free, n
                                            1, 0, 0, 1, 0, 0, 0, 0x03, 0xE8,       //
                                            4, 0, 0, 2, 0, 0, 0, 0x07, 0xD0,       //
                                            9, 0, 0, 3, 0, 0, 0, 0x0B, 0xB8}));
    if (f[1] == SND_SONG_POSITION) push_reply(frame_of(SND_REPLY_POSITION, {1, 4, 0, 0, 0x01, 0x00}));
  };
  snd_replies.song_ended = 1;
  song_play(4, 3, 0x01020304);
  // Starting a song clears an earlier song-ended flag.
  EXPECT_EQ(snd_replies.song_ended, 0);
  song_seek(1500);
  song_delete(255);

  SongEntry list[2];
  uint32_t free_bytes = 0;
  EXPECT_EQ(song_list(&free_bytes, list, 2), 2);
  EXPECT_EQ(free_bytes, 0x28000u);
  EXPECT_EQ(list[1].id, 4);
  EXPECT_EQ(list[1].size, 512u);
  EXPECT_EQ(list[1].length_ms, 2000u);

  uint8_t playing = 0, id = 0;
  uint32_t ms = 0;
  EXPECT_EQ(song_position(&playing, &id, &ms), 1);
  EXPECT_EQ(playing, 1);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(ms, 256u);

  auto f = frames();
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0], frame_of(SND_SONG_PLAY, {4, 3, 1, 2, 3, 4}));
  // Multi-byte values go out high byte first: 1500 is 0x05DC, and the play frame's 0x01020304 is
  // 1, 2, 3, 4.
  EXPECT_EQ(f[1], frame_of(SND_SONG_SEEK, {0, 0, 0x05, 0xDC}));
  EXPECT_EQ(f[2], frame_of(SND_SONG_DELETE, {255}));
  EXPECT_EQ(f[3], frame_of(SND_SONG_LIST, {}));
  EXPECT_EQ(f[4], frame_of(SND_SONG_POSITION, {}));
}

}  // namespace
