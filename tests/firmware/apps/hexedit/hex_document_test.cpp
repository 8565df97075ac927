// The hex document: piece table, undo, clip, search and the file window.
#include "firmware/apps/hexedit/hex_document.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/files/file_layer.h"
#include "tests/support/card_fixture.h"

namespace {

// Five slots of malloc'd blocks; a slot can be told to refuse.
struct TestBlocks {
  // Current byte size of each slot's block, set to 0 when the block is freed.
  uint32_t size[5] = {};
  bool refuse[5] = {};
  uint32_t asks[5] = {};
} blocks;

// A size of 0 frees the block even on a refused slot. A refused slot returns null and leaves old
// untouched. Any other request copies the old contents into a fresh block, up to the smaller of
// the new and old sizes, so a block grown from 64 to 128 keeps its first 64 bytes.
void* test_allocator(uint8_t slot, void* old, uint32_t size) {
  blocks.asks[slot]++;
  if (size == 0) {
    free(old);
    blocks.size[slot] = 0;
    return nullptr;
  }
  if (blocks.refuse[slot]) return nullptr;
  void* b = malloc(size);
  if (old) memcpy(b, old, std::min(size, blocks.size[slot]));
  free(old);
  blocks.size[slot] = size;
  return b;
}

// Reads the whole document from offset 0 and expects the full count back.
std::string read_all() {
  std::string s(hex_doc_size(), '\0');
  EXPECT_EQ(hex_doc_read(0, reinterpret_cast<uint8_t*>(s.data()), uint32_t(s.size()), nullptr),
            s.size());
  return s;
}

// The second position passed is cursor + 100; the undo test gets it back as top (7 gives 107).
int replace(uint32_t pos, uint32_t remove, const std::string& with, int32_t cursor = 0) {
  return hex_doc_replace(pos, remove, reinterpret_cast<const uint8_t*>(with.data()),
                         uint32_t(with.size()), cursor, cursor + 100);
}

class HexDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    blocks = TestBlocks();
    hex_doc_set_allocator(test_allocator);
  }
  void TearDown() override {
    hex_doc_close();
    for (uint32_t s : blocks.size) EXPECT_EQ(s, 0u);  // every block handed back
  }
  bool open_text(const std::string& text) {
    base_ = text;
    // The text is kept in base_, so the pointer handed over stays valid after open_text returns.
    return hex_doc_open_memory(reinterpret_cast<const uint8_t*>(base_.data()),
                               int32_t(base_.size()));
  }
  std::string base_;
};

TEST_F(HexDocumentTest, OpeningTakesTheFirstBlocks) {
  ASSERT_TRUE(open_text("0123456789"));
  // An open takes blocks in slots 0 to 2 only.
  EXPECT_EQ(blocks.size[0], 36u * sizeof(HexPiece));
  EXPECT_EQ(blocks.size[1], 257u);
  EXPECT_EQ(blocks.size[2], 64u);
  EXPECT_EQ(blocks.size[3], 0u);  // memory needs no file window
  EXPECT_EQ(hex_doc_piece_count(), 1u);
  EXPECT_FALSE(hex_doc_is_modified());
  EXPECT_EQ(read_all(), "0123456789");
  // Refusing each of the first three slots in turn makes the open fail, and no slot is left
  // holding a block.
  for (int slot = 0; slot < 3; slot++) {
    hex_doc_close();
    blocks = TestBlocks();
    blocks.refuse[slot] = true;
    EXPECT_FALSE(open_text("abc")) << slot;
    EXPECT_FALSE(hex_doc_is_open());
    for (uint32_t s : blocks.size) EXPECT_EQ(s, 0u);
  }
  hex_doc_set_allocator(nullptr);
  EXPECT_FALSE(open_text("abc"));
  hex_doc_set_allocator(test_allocator);
  // A null pointer with a negative size is refused.
  EXPECT_FALSE(hex_doc_open_memory(nullptr, -1));
}

TEST_F(HexDocumentTest, EmptyBaseAndOneInsertedByte) {
  ASSERT_TRUE(open_text(""));
  EXPECT_EQ(hex_doc_size(), 0u);
  // An empty base has no pieces at all, so the first insert makes the only piece.
  EXPECT_EQ(hex_doc_piece_count(), 0u);
  EXPECT_FALSE(hex_doc_is_modified());
  ASSERT_EQ(replace(0, 0, "A"), 0);
  EXPECT_EQ(hex_doc_piece_count(), 1u);
  EXPECT_TRUE(hex_doc_is_modified());
  EXPECT_EQ(read_all(), "A");
}

TEST_F(HexDocumentTest, TypingAtOnePlaceExtendsOnePiece) {
  ASSERT_TRUE(open_text("0123456789"));
  // Each byte goes right after the one before it, so the added piece grows instead of the table
  // splitting again: base 0 to 3, ten added bytes, then base from offset 4 for 6 bytes.
  for (int i = 0; i < 10; i++) ASSERT_EQ(replace(4 + i, 0, std::string(1, char('a' + i))), 0);
  EXPECT_EQ(read_all(), "0123abcdefghij456789");
  ASSERT_EQ(hex_doc_piece_count(), 3u);
  EXPECT_EQ(hex_document.pieces[0].length, 4);
  EXPECT_EQ(hex_document.pieces[1].source, HEX_ADDED);
  EXPECT_EQ(hex_document.pieces[1].length, 10);
  EXPECT_EQ(hex_document.pieces[2].source, 4);
  EXPECT_EQ(hex_document.pieces[2].length, 6);
  uint8_t buf[20], flags[20];
  // 20 bytes asked from offset 2 of a 20-byte document gives 18. The flags are 1 only for the ten
  // bytes that come from the added piece.
  ASSERT_EQ(hex_doc_read(2, buf, 20, flags), 18u);  // cut at the end
  EXPECT_EQ(std::string(reinterpret_cast<char*>(flags), 18),
            std::string("\0\0\1\1\1\1\1\1\1\1\1\1\0\0\0\0\0\0", 18));
}

TEST_F(HexDocumentTest, SameValueStillModifiedAndUndoRestores) {
  ASSERT_TRUE(open_text("0123456789"));
  // Writing the same value still splits the piece and counts as a change. Undo hands back the
  // cursor and top that were passed in.
  ASSERT_EQ(replace(5, 1, "5", 7), 0);
  EXPECT_EQ(read_all(), "0123456789");
  EXPECT_EQ(hex_doc_piece_count(), 3u);
  EXPECT_TRUE(hex_doc_is_modified());
  int32_t cursor = -1, top = -1;
  EXPECT_EQ(hex_doc_undo(&cursor, &top), 1);
  EXPECT_EQ(cursor, 7);
  EXPECT_EQ(top, 107);
  EXPECT_FALSE(hex_doc_is_modified());
  EXPECT_EQ(hex_doc_undo(&cursor, &top), 0);
}

TEST_F(HexDocumentTest, DeletingWhatWasInsertedMergesBack) {
  ASSERT_TRUE(open_text("0123456789"));
  ASSERT_EQ(replace(3, 0, "xyz"), 0);
  // Removing exactly the inserted bytes leaves the document unmodified again.
  ASSERT_EQ(replace(3, 3, ""), 0);
  EXPECT_EQ(read_all(), "0123456789");
  EXPECT_FALSE(hex_doc_is_modified());
}

TEST_F(HexDocumentTest, TwoStepsOfUndo) {
  ASSERT_TRUE(open_text("0123456789"));
  // The three changes give "AB23456789", then "AB2345678", then "AB23--45678". Only the last two
  // can be undone, so the third undo returns 0.
  ASSERT_EQ(replace(0, 2, "AB", 1), 0);
  ASSERT_EQ(replace(9, 1, "", 2), 0);
  ASSERT_EQ(replace(4, 0, "--", 3), 0);
  EXPECT_EQ(read_all(), "AB23--45678");
  int32_t c, t;
  EXPECT_EQ(hex_doc_undo(&c, &t), 1);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(read_all(), "AB2345678");
  EXPECT_EQ(hex_doc_undo(&c, &t), 1);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(read_all(), "AB23456789");
  EXPECT_EQ(hex_doc_undo(&c, &t), 0);
  EXPECT_EQ(read_all(), "AB23456789");
  // a change after an undo keeps the older record undoable
  ASSERT_EQ(replace(0, 0, "!", 4), 0);
  // The undo takes out the "!" insert and leaves the kept first change.
  EXPECT_EQ(hex_doc_undo(&c, &t), 1);
  EXPECT_EQ(read_all(), "AB23456789");
}

TEST_F(HexDocumentTest, RefusalsLeaveTheDocumentAsItWas) {
  ASSERT_TRUE(open_text("0123456789"));
  // A position past the end (11 of 10), or a range past it (8 + 3), returns -1. An empty replace
  // returns 0 and changes nothing.
  EXPECT_EQ(replace(11, 0, "x"), -1);
  EXPECT_EQ(replace(8, 3, ""), -1);
  EXPECT_EQ(replace(5, 0, ""), 0);
  blocks.refuse[1] = true;
  EXPECT_EQ(replace(0, 0, std::string(300, 'z')), -1);  // the add buffer cannot grow
  blocks.refuse[1] = false;
  EXPECT_EQ(read_all(), "0123456789");
  EXPECT_FALSE(hex_doc_is_modified());
  // a refused undo block costs only the undo
  blocks.refuse[2] = true;
  // Five overwrites at even offsets cut the one base piece into more than eight.
  for (uint32_t i = 0; i < 10; i += 2) ASSERT_EQ(replace(i, 1, "#"), 0);
  EXPECT_EQ(read_all(), "#1#3#5#7#9");
  ASSERT_GT(hex_doc_piece_count(), 8u);
  EXPECT_EQ(replace(0, 10, "whole"), 0);  // its old pieces do not fit the undo block
  EXPECT_EQ(read_all(), "whole");
  int32_t c, t;
  EXPECT_EQ(hex_doc_undo(&c, &t), 0);
}

// 400 seeded random edits are checked against a std::string model. Positions run from 0 to size
// inclusive, and removals are clipped so pos + rem never passes the end.
TEST_F(HexDocumentTest, ManyScatteredEditsGrowThePieceTable) {
  std::string model(1000, '.');
  for (int i = 0; i < 1000; i++) model[size_t(i)] = char('a' + i % 26);
  ASSERT_TRUE(open_text(model));
  srand(7);
  for (int i = 0; i < 400; i++) {
    uint32_t pos = uint32_t(rand()) % (uint32_t(model.size()) + 1);
    uint32_t rem = std::min<uint32_t>(uint32_t(rand() % 3), uint32_t(model.size()) - pos);
    std::string with(size_t(rand() % 3), char('0' + i % 10));
    ASSERT_EQ(replace(pos, rem, with), 0);
    model.replace(pos, rem, with);
  }
  EXPECT_EQ(read_all(), model);
  // More than 36 pieces means the table grew past its first block.
  EXPECT_GT(hex_doc_piece_count(), 36u);
}

TEST_F(HexDocumentTest, ClipKeepsCopiedBytesAcrossAReopen) {
  ASSERT_TRUE(open_text("hello world"));
  // "world" is offsets 6 to 10 of 11 bytes; 8 + 5 passes the end, so that copy is refused.
  EXPECT_EQ(hex_doc_copy(6, 5), 0);
  EXPECT_EQ(hex_doc_copy(8, 5), -1);
  ASSERT_TRUE(open_text("other"));
  uint32_t n;
  const uint8_t* clip = hex_doc_clip(&n);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(clip), n), "world");
  // Slot 4 holds the clip. A 5-byte copy still succeeds while that slot refuses to grow.
  blocks.refuse[4] = true;
  EXPECT_EQ(hex_doc_copy(0, 5), 0);  // fits the block it has
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(hex_doc_clip(&n)), n), "other");
}

TEST_F(HexDocumentTest, Find) {
  ASSERT_TRUE(open_text("x"));
  uint32_t pos = 0;
  EXPECT_EQ(hex_doc_find(reinterpret_cast<const uint8_t*>("x"), 1, false, 0, &pos, nullptr), 1);
  EXPECT_EQ(pos, 0u);

  std::string big(5000, '-');
  big.replace(300, 5, "Needle");
  big.replace(4000, 6, "nEEdle");
  ASSERT_TRUE(open_text(big));
  const uint8_t* needle = reinterpret_cast<const uint8_t*>("needle");
  // dir 1 finds the first match starting at or after pos, and dir 0 the last match starting at or
  // before it. From 301 forward skips 300 and finds 4000; from 3999 backward skips 4000 and finds
  // 300. Without icase neither spelling matches.
  struct Case {
    bool icase;
    int dir;
    uint32_t from;
    int result;
    uint32_t at;
  } cases[] = {
      {true, 1, 0, 1, 300},      {true, 1, 301, 1, 4000},   {false, 1, 0, 0, 0},
      {true, 0, 4999, 1, 4000},  {true, 0, 3999, 1, 300},   {true, 0, 299, 0, 0},
  };
  for (const Case& c : cases) {
    pos = c.from;
    EXPECT_EQ(hex_doc_find(needle, 6, c.icase, c.dir, &pos, nullptr), c.result) << c.from;
    if (c.result == 1) {
      EXPECT_EQ(pos, c.at) << c.from;
    }
  }
  std::vector<uint8_t> long_pattern(65, '-');
  pos = 0;
  // Returns 0 even though 65 dashes start at offset 0.
  EXPECT_EQ(hex_doc_find(long_pattern.data(), 65, false, 1, &pos, nullptr), 0);
  // Static, because the captureless lambda passed to hex_doc_find cannot reach a local. It returns
  // true on its first call, and the find then gives -1.
  static int checks;
  checks = 0;
  pos = 0;
  EXPECT_EQ(hex_doc_find(reinterpret_cast<const uint8_t*>("#"), 1, false, 1, &pos,
                         [] { return ++checks == 1; }),
            -1);
}

class HexFileTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    // The SD file layer is reset after the card fixture exists.
    file_layer_reset(DRIVE_SD);
    blocks = TestBlocks();
    hex_doc_set_allocator(test_allocator);
  }
  void TearDown() override {
    hex_doc_close();
    file_close_all();
    CardTest::TearDown();
  }
};

TEST_F(HexFileTest, ReadsThroughTheWindowBothWays) {
  std::string data(100 * 1024, '\0');
  // Row contents vary with the offset, so a misplaced window read shows as a mismatch.
  for (size_t i = 0; i < data.size(); i++) data[i] = char((i * 7 + i / 256) & 0xff);
  put("BIG.BIN", data);
  ASSERT_EQ(file_open(HANDLE_GENERAL, "BIG.BIN", FILE_MODE_READ), FILE_OK);
  ASSERT_TRUE(hex_doc_open_file(HANDLE_GENERAL, int32_t(data.size())));
  // A file document takes a 512-byte window in slot 3.
  EXPECT_EQ(blocks.size[3], 512u);
  // backwards from the end, 16 bytes at a time, like paging up
  uint8_t row[16];
  uint32_t moves = 0, last_start = 0xffffffffu;
  for (int64_t at = int64_t(data.size()) - 16; at >= int64_t(data.size()) - 4096; at -= 16) {
    ASSERT_EQ(hex_doc_read(uint32_t(at), row, 16, nullptr), 16u);
    ASSERT_EQ(memcmp(row, data.data() + at, 16), 0) << at;
    // The window must cover the whole row that was just read.
    ASSERT_LE(hex_document.cache_start, uint32_t(at));
    ASSERT_GE(hex_document.cache_start + hex_document.cache_fill, uint32_t(at + 16));
    if (hex_document.cache_start != last_start) moves++;
    last_start = hex_document.cache_start;
  }
  // reading backwards, the window moves once per 256 bytes or so, not once per row
  EXPECT_LE(moves, 4096u / 256 + 1);
  // The insert in the middle makes read_all cross from the file window to the added bytes and
  // back.
  ASSERT_EQ(replace(50000, 0, "inserted"), 0);
  std::string all = read_all();
  EXPECT_EQ(all, data.substr(0, 50000) + "inserted" + data.substr(50000));
  EXPECT_FALSE(hex_doc_take_read_error());
}

TEST_F(HexFileTest, AShortFileSetsTheReadError) {
  put("SHORT.BIN", "0123456789");
  ASSERT_EQ(file_open(HANDLE_GENERAL, "SHORT.BIN", FILE_MODE_READ), FILE_OK);
  ASSERT_TRUE(hex_doc_open_file(HANDLE_GENERAL, 20));  // the size claims more than is there
  uint8_t buf[20];
  memset(buf, 0xee, sizeof buf);
  // The read still returns 20. The ten bytes the file lacks come back as zeros, and the error flag
  // is set. Taking the flag clears it, so the second take is false.
  EXPECT_EQ(hex_doc_read(0, buf, 20, nullptr), 20u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), "0123456789");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 10), 10), std::string(10, '\0'));
  EXPECT_TRUE(hex_doc_take_read_error());
  EXPECT_FALSE(hex_doc_take_read_error());
}

}  // namespace
