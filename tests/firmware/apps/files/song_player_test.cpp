// The song player of Files against a real sound board run by hand: the upload
// refusals as the Files message says them, and the box's time, bar and volume
// rows as the keys change them.
#include <mutex>
#include <string>

#include "firmware/apps/files/song_player.h"
#include "tests/support/song_files.h"
#include "tests/firmware/apps/files/files_fixture.h"
#include "tests/support/sound_fixture.h"

namespace {

class SongPlayerTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    sound_fixture::to_board = false;
    sound_fixture::responder = nullptr;
    EmuSetSoundPortWriter(sound_fixture::writer);
    sound_fixture::reset_driver();
    EmuSoundEngineInit(48000);
    {
      std::lock_guard<std::mutex> lock(sound_board_lock);
      EmuSoundBoardReset(&sound_board_standard_hooks, 0);
    }
    sound_fixture::to_board = true;
    snd_poll_replies();  // the reset's hello
    snd_replies.hello_seen = 0;
  }
  void TearDown() override {
    sound_fixture::to_board = false;
    EmuSetSoundPortWriter(nullptr);
    FilesTest::TearDown();
  }
  void put_bytes(const std::string& name, const Bytes& b) { put(name, std::string(b.begin(), b.end())); }
  // Plays a file of the SD panel's top folder with the keys waiting in the ring.
  void play(const char* name, std::initializer_list<uint8_t> keys) {
    show(0, FILES_DRIVE_SD, "/", name);
    for (uint8_t k : keys) key_buffer_put(k);
    sound_fixture::captured.clear();
    key_buffer_put(KEY_BREAK);
    song_player(files_panels[0], name);
  }
  // Screen row 7 + n of the box, the text cells after its left edge.
  static std::string box_text(int row) { return row80(row).substr(15, 50); }
  static std::string cells(char glyph, size_t n) { return std::string(n, glyph); }
  // The positions of the seeks sent to the board, in order.
  static std::vector<uint32_t> seeks() {
    std::vector<uint32_t> out;
    for (const Bytes& f : sound_fixture::split_frames(sound_fixture::captured))
      if (f[1] == SND_SONG_SEEK) out.push_back(uint32_t(f[3]) << 24 | f[4] << 16 | f[5] << 8 | f[6]);
    return out;
  }
};

// Four seconds of a tone.
Bytes four_seconds() {
  Vgm v;
  v.Byte(0x8E).Byte(0x0F).Byte(0x90).Wait(44100).Wait(44100).Wait(44100).Wait(44100).End();
  return v.Build();
}

TEST_F(SongPlayerTest, RefusalsSayWhyInTheMessageRow) {
  Bytes zip = {'P', 'K', 3, 4};
  zip.resize(200, 0);
  Bytes not_a_song(200, 'x');
  Bytes damaged = Gzip(four_seconds());
  for (size_t i = 20; i < 30; i++) damaged[i] ^= 0x5A;  // its deflate data, the size at the end kept
  Vgm big;
  for (int i = 0; i < 60000; i++) big.Byte(0x90).Wait(1);
  big.End();
  const struct {
    const char* name;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"a.vgz", zip, "Not played: a .zip, not a .vgz; unzip it first."},
      {"b.vgm", not_a_song, "Not played: not a song for the sound board's chip (SN76489)."},
      {"c.vgz", damaged, "Not played: a damaged .vgz."},
      {"d.vgm", big.Build(), "Not played: too big for the sound board (160 KB unpacked)."},
  };
  for (const auto& c : cases) {
    put_bytes(c.name, c.bytes);
    play(c.name, {});
    EXPECT_STREQ(files_message, c.message) << c.name;
  }
  // The name was listed, then went away before RETURN.
  put("gone.vgm", "x");
  show(0, FILES_DRIVE_SD, "/", "gone.vgm");
  std::filesystem::remove(host("gone.vgm"));
  song_player(files_panels[0], "gone.vgm");
  EXPECT_STREQ(files_message, "Not played: not found.");
}

TEST_F(SongPlayerTest, SeeksTimeBarAndVolumeFollowTheKeys) {
  put_bytes("tune.vgm", four_seconds());
  // RIGHT from 0:00 would pass the end of a 4-second song: it wraps to 0:01;
  // LEFT in the first five seconds goes to 0.
  play("tune.vgm", {KEY_RIGHT, KEY_LEFT});
  EXPECT_EQ(seeks(), (std::vector<uint32_t>{1000, 0}));
  EXPECT_EQ(row80(7).find("Playing tune.vgm") != std::string::npos, true);
  EXPECT_EQ(box_text(9).substr(0, 49), "  0:00  " + cells(127, 34) + "   0:04");
  EXPECT_EQ(box_text(13).substr(0, 48), " Volume " + cells(15, 34) + "  100%");

  // Sixteen DOWNs from 255 reach 0.
  play("tune.vgm", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN,
                    KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN});
  EXPECT_EQ(box_text(13).substr(0, 48), " Volume " + cells(127, 34) + "    0%");
  EXPECT_EQ(voice_params.master, 255);  // stopping gives the board its full volume back
}

TEST_F(SongPlayerTest, ASongWithoutLengthShowsAnEmptyBar) {
  Vgm silent;
  silent.Byte(0x9F).End();
  put_bytes("silent.vgm", silent.Build());
  play("silent.vgm", {KEY_UP});
  EXPECT_EQ(files_message, std::string());
  EXPECT_EQ(box_text(9).substr(0, 49), "  0:00  " + cells(127, 34) + "   0:00");
}

}  // namespace
