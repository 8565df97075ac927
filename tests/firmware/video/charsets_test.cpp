// Character sets: files from the card uploaded in batches, refused sizes, the
// rollback of a load that breaks off, and the round trip through a card file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "firmware/files/card_drive.h"
#include "firmware/files/file_layer.h"
#include "firmware/video/charsets.h"
#include "tests/support/card_fixture.h"
#include "tests/support/link_fixture.h"
#include "tests/support/temp_folder.h"

// The file layer's drive table, by drive number (SD:, NET:).
extern const DriveOps* file_drives[2];

using namespace link_fixture;
using Bytes = std::vector<uint8_t>;

namespace {

// Each byte depends on its index and on its glyph number (i / 8), so a glyph or row put in the
// wrong place shows up as a mismatch.
Bytes font_bytes(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(i * 7 + i / 8);
  return b;
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a missing file gives an empty vector.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A card folder with the SD: drive mounted on it.
template <typename Base>
class OnCard : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    // Each test gets its own folder, and insert_card mounts SD: on it, so a path like SD:/X.CHR is
    // card + "/X.CHR".
    card = test_support::temp_folder("charsets");
    ASSERT_TRUE(test_support::insert_card(card));
  }
  void TearDown() override {
    // The folder is removed before the base teardown, so no file from one test is seen by the
    // next.
    std::string cmd = "rm -rf '" + card + "'";
    (void)system(cmd.c_str());
    Base::TearDown();
  }
  std::string card;
};

class CharsetFrames : public OnCard<CaptureTest> {};

TEST_F(CharsetFrames, WholeFileGoesUpInNineFramesOfTwentyEightAndOneOfFour) {
  const Bytes font = font_bytes(2048);
  write_file(card + "/CHARROM.CHR", font);
  // 2048 bytes are 256 glyphs of 8 rows. They go 28 to a frame, so 9 × 28 = 252, and the last
  // frame carries the 4 left over.
  ASSERT_TRUE(load_charset_file("SD:/CHARROM.CHR", 0));
  auto sent = frames();
  ASSERT_EQ(sent.size(), 10u);
  for (size_t i = 0; i < sent.size(); i++) {
    size_t glyphs = i < 9 ? 28 : 4;
    EXPECT_EQ(sent[i][1], VID_LOAD_CHARS);
    // The length byte counts one byte for the first glyph number plus 8 per glyph, 225 for a full
    // frame. Byte 3 is the first glyph, and the rows follow from byte 4.
    EXPECT_EQ(sent[i][2], 1 + 8 * glyphs);
    EXPECT_EQ(sent[i][3], 28 * i);
    EXPECT_EQ(0, std::memcmp(sent[i].data() + 4, font.data() + 8 * 28 * i, 8 * glyphs)) << i;
  }
  // The graphics set goes with its own command.
  write_file(card + "/GFXROM.CHR", font);
  captured.clear();
  ASSERT_TRUE(load_charset_file("SD:/GFXROM.CHR", 1));
  EXPECT_EQ(frames()[0][1], VID_LOAD_GFX);
}

TEST_F(CharsetFrames, FilesOfAnotherSizeOrMissingAreNotLoaded) {
  write_file(card + "/SHORT.CHR", font_bytes(2047));
  write_file(card + "/LONG.CHR", font_bytes(2049));
  // Only exactly 2048 bytes load; one byte short, one byte long or no file at all is refused
  // before any frame goes out.
  EXPECT_FALSE(load_charset_file("SD:/SHORT.CHR", 0));
  EXPECT_FALSE(load_charset_file("SD:/LONG.CHR", 0));
  EXPECT_FALSE(load_charset_file("SD:/NONE.CHR", 0));
  EXPECT_TRUE(captured.empty());
}

TEST_F(CharsetFrames, UploadIsCutAtTheLastGlyph) {
  const Bytes glyphs = font_bytes(8 * 20);
  // Glyphs 250 to 255 are all that fit below 256, so only 6 of the 20 are sent.
  upload_glyphs(0, 250, glyphs.data(), 20);
  ASSERT_EQ(frames().size(), 1u);
  EXPECT_EQ(frames()[0][2], 1 + 8 * 6);
  EXPECT_EQ(frames()[0][3], 250);
}

// A drive that says its file is a whole set but breaks off after 40 glyphs.
FileResult broken_open(uint8_t, const char*, uint8_t) { return FILE_OK; }
FileResult broken_close(uint8_t, uint8_t) { return FILE_OK; }
// Reports 2048 bytes, so the size check passes and the load starts.
FileResult broken_available(uint8_t, uint32_t* count) {
  *count = 2048;
  return FILE_OK;
}
// Hands over the glyphs from first up to 39 and then fails, so the read breaks off partway.
FileResult broken_read_font(const char*, uint8_t first, GlyphCallback callback, void* user) {
  uint8_t rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (unsigned g = first; g < 40u; g++) callback(static_cast<uint8_t>(g), rows, user);
  return FILE_FAILED;
}

TEST_F(CharsetFrames, LoadThatBreaksOffPutsBackEveryGlyphItSent) {
  DriveOps broken{};
  broken.open = broken_open;
  broken.close = broken_close;
  broken.available = broken_available;
  broken.read_font = broken_read_font;
  // NET: is pointed at the broken drive for this test and put back at its end.
  const DriveOps* saved = file_drives[DRIVE_NET];
  file_drives[DRIVE_NET] = &broken;
  for (uint8_t set : {uint8_t{0}, uint8_t{1}}) {
    captured.clear();
    EXPECT_FALSE(load_charset_file("NET:/FONT.CHR", set));
    auto sent = frames();
    // The 40 glyphs went out as one frame of 28 and one of 12. Each glyph is then undone with its
    // own frame, in glyph order: reset to the built-in glyph for the text set, blanked for the
    // graphics set.
    ASSERT_EQ(sent.size(), 2u + 40u);
    EXPECT_EQ(sent[0][2], 1 + 8 * 28);
    EXPECT_EQ(sent[1][2], 1 + 8 * 12);
    for (uint8_t g = 0; g < 40; g++)
      EXPECT_EQ(sent[2 + g], frame_of(set ? VID_BLANK_GFX : VID_RESET_CHAR, {g})) << int(g);
  }
  file_drives[DRIVE_NET] = saved;
}

TEST_F(CharsetFrames, SavingWhileTheBoardDoesNotAnswerWritesTheBuiltInFontAndBlanks) {
  // With no board to answer the read-backs, the text set comes out as the built-in font and the
  // graphics set as zeros.
  ASSERT_EQ(save_charset_file("SD:/TEXT.CHR", 1, 0, 0), FILE_OK);
  ASSERT_EQ(save_charset_file("SD:/GFX.CHR", 1, 1, 0), FILE_OK);
  Bytes text = read_file(card + "/TEXT.CHR");
  ASSERT_EQ(text.size(), 2048u);
  for (int g = 0; g < 256; g++) {
    uint8_t rom[8];
    rom_glyph(static_cast<uint8_t>(g), rom);
    ASSERT_EQ(0, std::memcmp(text.data() + 8 * g, rom, 8)) << g;
  }
  EXPECT_EQ(read_file(card + "/GFX.CHR"), Bytes(2048, 0));
  // Eight read-backs of 32 glyphs for each set.
  size_t asked = 0;
  for (const auto& f : frames()) asked += f[1] == VID_READ_GLYPHS;
  // 256 glyphs read 32 at a time take 8 requests per set, 16 for the two sets.
  EXPECT_EQ(asked, 16u);
}


class CharsetOnBoard : public OnCard<BoardTest> {};

TEST_F(CharsetOnBoard, SetRoundTripsThroughTheBoardAndACardFile) {
  const Bytes font = font_bytes(2048);
  write_file(card + "/FONT.CHR", font);
  ASSERT_TRUE(load_charset_file("SD:/FONT.CHR", 1));
  VideoBoardSnapshot snap = board_snapshot();
  for (int g = 0; g < 256; g++)
    for (int r = 0; r < 8; r++) ASSERT_EQ(snap.graphics_set[r * 256 + g], font[8 * g + r]) << g << " " << r;
  // Saving set 1 reads its glyphs back from the board, so the copy must equal the file that was
  // loaded.
  ASSERT_EQ(save_charset_file("SD:/COPY.CHR", 0, 1, 0), FILE_OK);
  EXPECT_EQ(read_file(card + "/COPY.CHR"), font);
  // Resetting the set's glyphs brings back blanks; the text set the built-in font.
  load_default_charsets();
  snap = board_snapshot();
  EXPECT_EQ(Bytes(snap.graphics_set, snap.graphics_set + 2048), Bytes(2048, 0));
  uint8_t a[8];
  ASSERT_TRUE(read_text_glyph('A', a));
  uint8_t rom[8];
  rom_glyph('A', rom);
  EXPECT_EQ(0, std::memcmp(a, rom, 8));
}

// A copy puts the source glyph onto the target glyph, whichever sets they are
// in, and changes no other glyph.
TEST_F(CharsetOnBoard, CopyPutsTheSourceGlyphOntoTheTargetInEitherSet) {
  const uint8_t star[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
  struct Case {
    uint8_t from_set, to_set, from, to;
  } cases[] = {{0, 0, 'A', 200}, {1, 1, 66, 67}, {1, 0, 66, 66}, {1, 0, 66, 90},
               {0, 1, 'A', 'A'}, {0, 1, 'A', 200}, {0, 1, 200, 'A'}};
  // The cases copy within each set and across in both directions, to the same glyph number and to
  // another.
  for (const Case& c : cases) {
    // Defaults are reloaded for each case, so every copy starts from the same sets, with the star
    // in graphics glyph 66 differing from text glyph 66.
    load_default_charsets();
    define_glyph(1, 66, star);
    VideoBoardSnapshot before = board_snapshot();
    const uint8_t* sets_before[2] = {before.text_set, before.graphics_set};
    copy_glyph(c.from_set, c.to_set, c.from, c.to);
    VideoBoardSnapshot after = board_snapshot();
    const uint8_t* sets_after[2] = {after.text_set, after.graphics_set};
    for (int set = 0; set < 2; set++) {
      for (int g = 0; g < 256; g++) {
        for (int r = 0; r < 8; r++) {
          // Only the target glyph in the target set may change, and it must become the source
          // glyph as it was before the copy; every other glyph in both sets keeps its old rows.
          uint8_t want = set == c.to_set && g == c.to ? sets_before[c.from_set][r * 256 + c.from]
                                                      : sets_before[set][r * 256 + g];
          ASSERT_EQ(sets_after[set][r * 256 + g], want)
              << int(c.from_set) << "/" << int(c.from) << " -> " << int(c.to_set) << "/" << int(c.to)
              << ": set " << set << " glyph " << g << " row " << r;
        }
      }
    }
  }
}

}  // namespace
