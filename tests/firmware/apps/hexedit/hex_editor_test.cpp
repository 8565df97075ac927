// The hex editor: keys on a document in memory, and whole runs over card files
// with the real video board showing the 80-column screen.
#include "firmware/apps/hexedit/hex_editor.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/apps/hexedit/hex_document.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/links.h"
#include "firmware/video/eighty.h"
#include "tests/support/app_card_fixture.h"

namespace {

uint32_t slot_size[5];
void* test_allocator(uint8_t slot, void* old, uint32_t size) {
  if (size == 0) {
    free(old);
    slot_size[slot] = 0;
    return nullptr;
  }
  void* b = malloc(size);
  if (old) memcpy(b, old, std::min(size, slot_size[slot]));
  free(old);
  slot_size[slot] = size;
  return b;
}

constexpr int ctrl(char c) { return 128 + (c - 'A' + 1); }

class HexEditorTest : public AppCardTest {
 protected:
  void SetUp() override {
    AppCardTest::SetUp();
    hex_doc_set_allocator(test_allocator);
  }
  void TearDown() override {
    hex_doc_close();
    hex_editor_record = nullptr;
    AppCardTest::TearDown();
  }
  // A document in memory, edited through hex_editor_key alone.
  void open_bytes(const std::vector<uint8_t>& bytes, bool insert = false) {
    data_ = bytes;
    record_ = HexEditorRecord{};
    hex_editor_record = &record_;
    ASSERT_TRUE(hex_doc_open_memory(data_.data(), int32_t(data_.size())));
    hex_editor_state = HexEditorState{};
    hex_editor_state.rows = 23;
    hex_editor_state.insert_mode = insert;
  }
  void press(std::initializer_list<int> keys) {
    for (int k : keys) ASSERT_EQ(hex_editor_key(k, "Exit"), 1) << k;
  }
  std::vector<uint8_t> bytes() {
    std::vector<uint8_t> out(hex_doc_size());
    hex_doc_read(0, out.data(), uint32_t(out.size()), nullptr);
    return out;
  }
  static void queue(const char* text) {
    while (*text) key_buffer_put(uint8_t(*text++));
  }
  static std::string row80(int row) {
    VideoBoardSnapshot snap = link_fixture::board_snapshot();
    return std::string(reinterpret_cast<const char*>(snap.chars80 + row * 80), 80);
  }
  HexEditorState& st = hex_editor_state;
  std::vector<uint8_t> data_;
  HexEditorRecord record_;
};

TEST_F(HexEditorTest, HexTypingInOverwriteAndInsert) {
  open_bytes({0x00, 0x0F, 0x22});
  press({'4', '1'});
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{0x41, 0x0F, 0x22}));
  EXPECT_EQ(st.cursor, 1u);
  press({'0'});  // 0 over 0F: nothing changes, but the half byte waits
  EXPECT_TRUE(st.half_byte);
  EXPECT_EQ(bytes()[1], 0x0F);
  press({KEY_LEFT});  // only cancels the half byte
  EXPECT_FALSE(st.half_byte);
  EXPECT_EQ(st.cursor, 1u);
  press({'x'});  // not a hex digit: a beep, nothing else
  EXPECT_EQ(bytes()[1], 0x0F);

  open_bytes({0xAA}, true);
  press({KEY_RIGHT, '7', 'F'});  // insert mode at the end appends
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{0xAA, 0x7F}));
  EXPECT_FALSE(st.half_byte);
  press({KEY_TAB, 'h', 'i'});  // text typing inserts the characters
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{0xAA, 0x7F, 'h', 'i'}));
  press({ctrl('Z')});
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{0xAA, 0x7F, 'h'}));
}

TEST_F(HexEditorTest, RowStartAndEndKeys) {
  std::vector<uint8_t> forty(40, 1);
  open_bytes(forty);
  st.cursor = 20;
  press({ctrl('A')});
  EXPECT_EQ(st.cursor, 16u);
  press({ctrl('A')});
  EXPECT_EQ(st.cursor, 0u);
  st.cursor = 33;
  press({ctrl('E')});
  EXPECT_EQ(st.cursor, 39u);  // the row's end is past the last byte
  press({ctrl('E')});
  EXPECT_EQ(st.cursor, 39u);
  press({KEY_ESC});  // insert mode: the highest place is past the last byte
  press({ctrl('E')});
  EXPECT_EQ(st.cursor, 40u);
  press({KEY_ESC});  // back to overwrite: the cursor is cut
  EXPECT_EQ(st.cursor, 39u);
}

TEST_F(HexEditorTest, GoToOffsets) {
  open_bytes(std::vector<uint8_t>(0x100, 0));
  struct Case {
    uint32_t from;
    const char* text;
    uint32_t to;
  } cases[] = {{0x10, "+40", 0x50}, {0x10, "-40", 0}, {0x10, "1A0", 0xFF},
               {0x10, "$20", 0x20}, {0x10, "0x30", 0x30}, {0x10, "+FFFFFFFF", 0xFF},
               {0x10, "12G", 0x10}, {0x10, "123456789", 0x10}};
  for (const Case& c : cases) {
    st.cursor = c.from;
    record_.goto_text[0] = 0;
    queue(c.text);
    key_buffer_put(KEY_RETURN);
    press({ctrl('L')});
    EXPECT_EQ(st.cursor, c.to) << c.text;
  }
}

TEST_F(HexEditorTest, CopyCutAndPut) {
  open_bytes({1, 2, 3, 4, 5});
  st.cursor = 1;
  press({ctrl('B'), KEY_RIGHT, KEY_RIGHT, ctrl('K')});  // copy 2 3 4 in overwrite mode
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(st.mark_on);
  uint32_t n;
  hex_doc_clip(&n);
  EXPECT_EQ(n, 3u);
  st.cursor = 3;  // three kept bytes over the last two: refused
  press({ctrl('U')});
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  st.cursor = 0;
  press({ctrl('U')});
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{2, 3, 4, 4, 5}));
  EXPECT_EQ(st.cursor, 3u);
  press({KEY_ESC});  // insert mode: CTRL+K cuts
  st.cursor = 3;
  press({ctrl('B'), KEY_RIGHT, ctrl('K')});
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{2, 3, 4}));
  EXPECT_EQ(st.cursor, 3u);
  press({ctrl('U')});  // and CTRL+U inserts
  EXPECT_EQ(bytes(), (std::vector<uint8_t>{2, 3, 4, 4, 5}));
}

TEST_F(HexEditorTest, FindHexAndText) {
  open_bytes({'a', 'b', 'L', 'o', 0x4C, 0x00, 'l', 'O'});
  queue("4C 0");
  key_buffer_put(KEY_RETURN);
  press({ctrl('W')});  // an odd digit: nothing is searched
  EXPECT_EQ(st.cursor, 0u);
  EXPECT_FALSE(st.mark_on);
  record_.find_hex[0] = 0;
  queue("4C 00");
  key_buffer_put(KEY_RETURN);
  key_buffer_put(KEY_RETURN);  // done at the first match
  press({ctrl('W')});
  EXPECT_EQ(st.cursor, 4u);
  EXPECT_TRUE(st.mark_on);
  EXPECT_EQ(st.mark, 5u);
  // text, without case, with the next match by a cursor key
  st.cursor = 0;
  st.text_typing = true;
  queue("lo");
  key_buffer_put(KEY_RETURN);
  key_buffer_put(KEY_RIGHT);
  key_buffer_put(KEY_RETURN);
  press({ctrl('W')});
  EXPECT_EQ(st.cursor, 6u);
}

TEST_F(HexEditorTest, SavesOverItsFileThroughATemporaryOne) {
  put("DATA.BIN", std::string("\x00\x01\x02\x03", 4) + std::string(60, 'z'));
  // 4 1 over the first byte, CTRL+O saves, AC+Z leaves at once (nothing unsaved)
  queue("41");
  key_buffer_put(uint8_t(ctrl('O')));
  key_buffer_put(KEY_AC_Z);
  hex_editor("VelkaMax Hex Editor", "Exit to Files", "SD:/DATA.BIN", "SD:/DATA.BIN", nullptr, 0,
             test_allocator);
  EXPECT_EQ(slurp(host("DATA.BIN")), std::string("\x41\x01\x02\x03", 4) + std::string(60, 'z'));
  EXPECT_FALSE(std::filesystem::exists(host("hexsave.tmp")));
  EXPECT_FALSE(hex_doc_is_open());
  EXPECT_EQ(file_open_mask, 0);
  for (uint32_t s : slot_size) EXPECT_EQ(s, 0u);
}

TEST_F(HexEditorTest, SavingOverItselfUnderAnyNameKeepsTheFile) {
  const std::string old_bytes = std::string("\x00\x01\x02\x03", 4) + std::string(60, 'z');
  const std::string new_bytes = std::string("\x41\x01\x02\x03", 4) + std::string(60, 'z');
  // a file that is itself called hexsave.tmp (in another letter case)
  put("HexSave.Tmp", old_bytes);
  queue("41");
  key_buffer_put(uint8_t(ctrl('O')));
  key_buffer_put(KEY_AC_Z);
  key_buffer_put(KEY_RETURN);  // only read if message boxes came up
  hex_editor("VelkaMax Hex Editor", "Exit to Files", "SD:/HexSave.Tmp", "HexSave.Tmp", nullptr, 0,
             test_allocator);
  key_buffer_clear();
  EXPECT_EQ(slurp(host("HexSave.Tmp")), new_bytes);
  EXPECT_FALSE(std::filesystem::exists(host("hexsave2.tmp")));

  // "Save as" the same file under another spelling goes through the
  // temporary file too, rather than emptying the file being read
  put("SPELL.BIN", old_bytes);
  queue("41");
  key_buffer_put(KEY_MENU);
  key_buffer_put('2');  // Save as
  for (int i = 0; i < 13; i++) key_buffer_put(KEY_DEL);  // "SD:/SPELL.BIN"
  queue("SD:/X/../SPELL.BIN");
  key_buffer_put(KEY_RETURN);
  key_buffer_put(KEY_AC_Z);
  key_buffer_put(KEY_AC_Z);  // these two only if it asked "A file is there"
  key_buffer_put('2');
  hex_editor("VelkaMax Hex Editor", "Exit to Files", "SD:/SPELL.BIN", "SPELL.BIN", nullptr, 0,
             test_allocator);
  key_buffer_clear();
  EXPECT_EQ(slurp(host("SPELL.BIN")), new_bytes);
  EXPECT_FALSE(std::filesystem::exists(host("hexsave.tmp")));
  EXPECT_EQ(file_open_mask, 0);
}

TEST_F(HexEditorTest, SaveAsOverAnotherFileKeepsItWhenTheWriteFails) {
  put("SRC.BIN", std::string(20000, 's'));
  put("DATA.BIN", "old data");
  // The file being edited is cut short once the editor waits for keys, so
  // the bytes past those it has read cannot be read when it is saved.
  static std::string source;
  source = host("SRC.BIN");
  app_links.idle_tick = [] { ASSERT_EQ(truncate(source.c_str(), 100), 0); };
  key_buffer_put(KEY_MENU);
  key_buffer_put('2');                                   // Save as
  for (int i = 0; i < 11; i++) key_buffer_put(KEY_DEL);  // "SD:/SRC.BIN"
  queue("SD:/DATA.BIN");
  key_buffer_put(KEY_RETURN);
  key_buffer_put('2');         // "Replace it"
  key_buffer_put(KEY_RETURN);  // closes "Not saved"
  key_buffer_put(KEY_AC_Z);
  hex_editor("VelkaMax Hex Editor", "Exit to Files", "SD:/SRC.BIN", "SD:/SRC.BIN", nullptr, 0,
             test_allocator);
  app_links.idle_tick = nullptr;
  EXPECT_FALSE(key_buffer_has_keys());
  EXPECT_EQ(slurp(host("DATA.BIN")), "old data");
  EXPECT_FALSE(std::filesystem::exists(host("hexsave.tmp")));
}

TEST_F(HexEditorTest, ShowsRowsOnTheEightyColumnScreen) {
  put("ROWS.BIN", std::string("Hi\x01", 3) + std::string(17, 'x'));
  key_buffer_put(KEY_AC_Z);
  hex_editor("VelkaMax Hex Editor", "Exit to Files", "SD:/ROWS.BIN", "SD:/ROWS.BIN", nullptr, 0,
             test_allocator);
  std::string row1 = row80(1);
  EXPECT_EQ(row1.substr(0, 6), "000000");
  EXPECT_EQ(row1.substr(9, 8), "48 69 01");
  EXPECT_EQ(row1.substr(58, 1), "|");
  EXPECT_EQ(row1.substr(59, 16), "Hi.xxxxxxxxxxxxx");
  EXPECT_EQ(row1.substr(75, 1), "|");
  EXPECT_EQ(row80(2).substr(0, 6), "000010");
  EXPECT_NE(row80(0).find("VelkaMax Hex Editor  SD:/ROWS.BIN"), std::string::npos);
}

TEST_F(HexEditorTest, AFileThatIsNotThereIsNotOpened) {
  key_buffer_put(KEY_RETURN);  // closes the message box
  hex_editor("VelkaMax Hex Editor", "Exit to Files", "SD:/NONE.BIN", "NONE.BIN", nullptr, 0,
             test_allocator);
  EXPECT_FALSE(hex_doc_is_open());
  EXPECT_EQ(file_open_mask, 0);
}

}  // namespace
