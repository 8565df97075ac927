// The text editor on a temporary card in 80 columns: what a load makes of CR,
// TAB and control bytes, save round trips, a file too big for memory, a failed
// save, find, go to a line, the not-saved question and "Run in Zorbel".
#include "firmware/apps/editor/text_editor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "firmware/apps/editor/editor_core.h"
#include "firmware/files/file_layer.h"
#include "firmware/system/memory.h"
#include "tests/support/card_fixture.h"
#include "tests/firmware/apps/editor/editor_fixture.h"

using namespace editor_fixture;

namespace {

constexpr int CTRL_E = 133, CTRL_K = 139, CTRL_L = 140, CTRL_O = 143, CTRL_R = 146, CTRL_W = 151, AC_Z = 29,
              MENU = 14, ESC = 27;

std::vector<std::string> queued;

class TextEditor : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    ui_fixture::fresh_state(true);
    ui_fixture::go_wide();
    file_layer_reset(DRIVE_SD);
    install_feeder();
    editor_set_insert_mode(false);
    queued.clear();
    python_links.queue_program = [](const char* name) { queued.push_back(name); };
    saved_limit_ = ram_limit;
    heap_before_ = heap_used;
  }
  void TearDown() override {
    set_ram_limit(saved_limit_);
    python_links = PythonLinks{};
    file_close_all();
    EmuSetVideoPortWriter(nullptr);
    CardTest::TearDown();
  }

  // Runs the editor on a card file with the keys given; every key must be used.
  uint8_t edit(const std::string& name, const std::vector<int>& codes) {
    queue_keys(codes);
    std::string path = "SD:/" + name;
    std::string display = "/sd/" + name;
    uint8_t result = text_editor(path.c_str(), display.c_str(), nullptr, 0);
    EXPECT_TRUE(pending.empty()) << pending.size() << " keys left";
    EXPECT_EQ(static_cast<int32_t>(heap_used), static_cast<int32_t>(heap_before_)) << "blocks left behind";
    EXPECT_FALSE(editor_is_open());
    return result;
  }

  bool screen_has(const std::string& text) {
    for (uint8_t y = 0; y < 25; y++)
      if (ui_fixture::wide_row(y).find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<int> text_keys(const std::string& s) { return std::vector<int>(s.begin(), s.end()); }

  uint32_t saved_limit_ = 0;
  int32_t heap_before_ = 0;
};

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(TextEditor, LoadDropsCrAndExpandsTabsAndSavesWithOneLf) {
  put("a.txt", "first\r\n\tsecond\r\nthird");
  EXPECT_EQ(edit("a.txt", {'X', CTRL_O, AC_Z}), 0);
  EXPECT_EQ(slurp(host("a.txt")), "Xirst\n    second\nthird\n");
  put("e.txt", "");
  edit("e.txt", {CTRL_O, AC_Z});
  EXPECT_EQ(slurp(host("e.txt")), "\n");
  put("lf.txt", "one\n\n");  // one empty line at the end stays one
  edit("lf.txt", {CTRL_O, AC_Z});
  EXPECT_EQ(slurp(host("lf.txt")), "one\n\n");
  for (const auto& entry : std::filesystem::directory_iterator(card_))
    EXPECT_EQ(entry.path().extension(), ".txt") << entry.path();  // no temporary file left
}

TEST_F(TextEditor, FilesHookMovesBlocksWithinTheRamFigure) {
  files_block_hook_clear();
  uint8_t* a = static_cast<uint8_t*>(files_block_hook(0, nullptr, 100));
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 100; i++) a[i] = static_cast<uint8_t>(i);
  uint8_t* b = static_cast<uint8_t*>(files_block_hook(0, a, 300));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[99], 99);
  EXPECT_EQ(files_block_hook_size(0), 300u);
  set_ram_limit(heap_used + 300);  // old and new together do not fit
  EXPECT_EQ(files_block_hook(0, b, 400), nullptr);
  EXPECT_EQ(b[50], 50);  // refused: the old block is untouched
  EXPECT_EQ(files_block_hook_size(0), 300u);
  uint8_t* c = static_cast<uint8_t*>(files_block_hook(0, b, 10));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[9], 9);
  EXPECT_EQ(files_block_hook(5, nullptr, 10), nullptr);  // five slots only
  EXPECT_EQ(files_block_hook(0, c, 0), nullptr);
  EXPECT_EQ(files_block_hook_size(0), 0u);
  EXPECT_EQ(static_cast<int32_t>(heap_used), heap_before_);
}

TEST_F(TextEditor, LoadFilterResults) {
  editor_set_allocator(test_hook);
  ASSERT_TRUE(editor_new("f"));
  editor_load_begin();
  std::string big(3000, 'a');
  big[1020] = '\t';  // a TAB right at the flush point still fits
  for (size_t i = 80; i < big.size(); i += 81) big[i] = '\n';
  EXPECT_EQ(editor_load_chunk(reinterpret_cast<const uint8_t*>(big.data()), 3000), 0);
  EXPECT_EQ(editor_pane.text_length, 3003u);
  const uint8_t control[] = {'o', 'k', 0x1B, 'x'};
  EXPECT_EQ(editor_load_chunk(control, 4), 3);
  ASSERT_TRUE(editor_new("f"));
  editor_load_begin();
  std::string long_line(1840, 'l');
  EXPECT_EQ(editor_load_chunk(reinterpret_cast<const uint8_t*>(long_line.data()), 1840), 2);
  editor_free();
}

TEST_F(TextEditor, NotTextGoesToTheHexEditor) {
  put("ctl.bin", std::string("ab\x01", 3));
  put("bad.txt", "\xC0\x80");
  put("long.txt", std::string(1840, 'x'));
  for (const char* name : {"ctl.bin", "bad.txt", "long.txt"}) {
    clear_80();
    EXPECT_EQ(edit(name, {AC_Z}), 0) << name;  // AC+Z leaves the hex editor
    EXPECT_TRUE(screen_has("VelkaMax Hex Editor")) << name;
    EXPECT_FALSE(screen_has("VelkaMax Editor")) << name;
  }
  EXPECT_EQ(slurp(host("bad.txt")), "\xC0\x80");
  EXPECT_EQ(slurp(host("ctl.bin")), std::string("ab\x01", 3));
  const uint8_t rom[] = {'p', 0x02};
  clear_80();
  queue_keys({AC_Z});
  EXPECT_EQ(text_editor(nullptr, "/rom/x.bin", rom, 2), 0);
  EXPECT_TRUE(pending.empty());
  EXPECT_TRUE(screen_has("/rom/x.bin"));
  EXPECT_TRUE(screen_has("VelkaMax Hex Editor"));
}

TEST_F(TextEditor, MissingFileIsNotOpened) {
  EXPECT_EQ(edit("none.txt", {13}), 0);
  EXPECT_TRUE(screen_has("Not opened: it could not be read.")) << ui_fixture::wide_row(11);
  EXPECT_FALSE(std::filesystem::exists(host("none.txt")));
}

TEST_F(TextEditor, FileTooBigForMemoryIsRefusedAndKept) {
  std::string big;
  while (big.size() < 60000) big += "a line of text, thirty bytes.\n";
  put("big.txt", big);
  set_ram_limit(heap_used + 40000);
  EXPECT_EQ(edit("big.txt", {13}), 0);
  EXPECT_TRUE(screen_has("Not opened: not enough memory."));
  EXPECT_EQ(slurp(host("big.txt")), big);
  clear_80();
  set_ram_limit(heap_used + 200);  // not even the record
  EXPECT_EQ(edit("big.txt", {13}), 0);
  EXPECT_TRUE(screen_has("Not opened: not enough memory."));
}

TEST_F(TextEditor, TypingPastMemoryIsRefusedWithoutLoss) {
  std::string original = "\n";
  while (original.size() < 30000) original += "a line of text, thirty bytes.\n";
  original.pop_back();
  put("mid.txt", original);
  set_ram_limit(heap_used + 40000);
  std::vector<int> codes = {ESC};  // insert mode
  std::string stream;
  for (int i = 0; i < 14; i++) {
    codes = codes + std::vector<int>(80, 'x') + std::vector<int>{13};
    stream += std::string(80, 'x') + "\n";
  }
  edit("mid.txt", codes + std::vector<int>{ESC, CTRL_O, AC_Z});
  std::string saved = slurp(host("mid.txt"));
  ASSERT_GE(saved.size(), original.size() + 1);
  std::string typed = saved.substr(0, saved.size() - original.size() - 1);
  EXPECT_EQ(saved.substr(typed.size()), original + "\n");
  EXPECT_EQ(stream.substr(0, typed.size()), typed);
  EXPECT_LT(typed.size(), stream.size());  // the memory ran out on the way
  EXPECT_GT(typed.size(), 1000u);
}

TEST_F(TextEditor, FailedSaveKeepsTheTextModified) {
  const std::string text = "keep";
  const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
  // RETURN closes "Not saved"; AC+Z asks, 2 leaves without saving.
  queue_keys({'K', CTRL_O, 13, AC_Z, '2'});
  EXPECT_EQ(text_editor("SD:/no/such/folder.txt", "/sd/no/such/folder.txt", data, 4), 0);
  EXPECT_TRUE(pending.empty());
  EXPECT_FALSE(std::filesystem::exists(host("no")));
  // A /rom file has no path: CTRL+O offers SD:/ and its own name.
  queue_keys({CTRL_O, 13, AC_Z});
  EXPECT_EQ(text_editor(nullptr, "/rom/lib/demo.py", data, 4), 0);
  EXPECT_EQ(slurp(host("demo.py")), "keep\n");
  queue_keys({CTRL_O, CTRL_K, 13, AC_Z});  // an empty answer saves nothing; not modified, so AC+Z leaves
  EXPECT_EQ(text_editor(nullptr, "noslash", data, 4), 0);
  EXPECT_TRUE(pending.empty());
}

// The SD drive with reads or writes that start failing after a number of calls.
DriveOps failing_sd;
const DriveOps* real_sd = nullptr;
int reads_left = -1, writes_left = -1;

void use_failing_sd() {
  real_sd = file_drives[DRIVE_SD];
  failing_sd = *real_sd;
  failing_sd.read = [](uint8_t h, uint8_t* buffer, uint8_t count, uint8_t* got) -> FileResult {
    if (reads_left == 0) return FILE_FAILED;
    if (reads_left > 0) reads_left--;
    return real_sd->read(h, buffer, count, got);
  };
  failing_sd.write = [](uint8_t h, const uint8_t* data, uint8_t count) -> FileResult {
    if (writes_left == 0) return FILE_FAILED;
    if (writes_left > 0) writes_left--;
    return real_sd->write(h, data, count);
  };
  file_drives[DRIVE_SD] = &failing_sd;
}

TEST_F(TextEditor, FailingCardKeepsTheFileWhole) {
  std::string original;
  for (int i = 0; i < 20; i++) original += "line " + std::to_string(i) + " of the file\n";
  put("w.txt", original);
  use_failing_sd();
  struct PutBack {
    ~PutBack() {
      file_drives[DRIVE_SD] = real_sd;
      reads_left = writes_left = -1;
    }
  } put_back;
  // A write fails part-way: "Not saved", and the old file is still all there.
  writes_left = 1;
  EXPECT_EQ(edit("w.txt", {'X', CTRL_O, 13, AC_Z, '2'}), 0);
  writes_left = -1;
  EXPECT_EQ(slurp(host("w.txt")), original);
  EXPECT_FALSE(std::filesystem::exists(host("edsave.tmp")));
  // A read fails part-way: not opened, rather than a cut-short text that a
  // save would write over the whole file.
  reads_left = 1;
  clear_80();
  EXPECT_EQ(edit("w.txt", {13}), 0);
  reads_left = -1;
  EXPECT_TRUE(screen_has("Not opened: it could not be read."));
  EXPECT_EQ(slurp(host("w.txt")), original);
}

TEST_F(TextEditor, FindWalksMatchesBothWays) {
  put("f.txt", "alpha\nbeta ALPHA\ngamma alpha");
  // First match from the cursor, then on, on (none: stays), back, and done.
  edit("f.txt", std::vector<int>{CTRL_W} + text_keys("alpha") + std::vector<int>{13, 2, 2, 3, 4, 13} +
                    std::vector<int>{'Z', CTRL_O} + std::vector<int>{CTRL_W, CTRL_K} + text_keys("zeta") +
                    std::vector<int>{13, AC_Z});
  EXPECT_EQ(slurp(host("f.txt")), "alpha\nbeta ZLPHA\ngamma alpha\n");
  EXPECT_TRUE(screen_has(" Not found"));
}

TEST_F(TextEditor, GoToLineAndItsNumbers) {
  struct Case {
    const char* answer;
    uint32_t number;
  };
  const Case cases[] = {{"0", 0}, {"abc", 0}, {"", 0}, {"12x", 12}, {"9999999", 9999999},
                        {"99999999999", 99999999}};
  for (const Case& c : cases) EXPECT_EQ(editor_line_number(c.answer), c.number) << c.answer;
  put("g.txt", "l1\nl2\nl3\nl4");
  edit("g.txt", std::vector<int>{CTRL_L, '3', 13, 'A', CTRL_L, '0', 13, 'B', CTRL_L} + text_keys("99999999999") +
                    std::vector<int>{13, CTRL_E, 'C', CTRL_O, AC_Z});
  EXPECT_EQ(slurp(host("g.txt")), "B1\nl2\nA3\nl4C\n");
}

TEST_F(TextEditor, LeavingAskedAndRunInZorbel) {
  put("p.py", "print(1)");
  // AC+Z on a change: 3 keeps editing; the menu's Run on a changed file asks:
  // 2 leaves without saving, which keeps the editor open; Run again, 1 saves
  // and runs.
  EXPECT_EQ(edit("p.py", {'P', AC_Z, '3', MENU, '7', '2', CTRL_R, MENU, '7', '1'}), 1);
  EXPECT_EQ(slurp(host("p.py")), "Print(1)\n");
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0], "/sd/p.py");
  EXPECT_FALSE(editor_pane.colouring);
  EXPECT_EQ(editor_pane.title, nullptr);
  // Not a Python file: no seventh item, so '7' does nothing; 6 leaves.
  put("n.txt", "x");
  EXPECT_EQ(edit("n.txt", {MENU, '7', '6'}), 0);
  EXPECT_EQ(queued.size(), 1u);
  // An unchanged Python file runs at once.
  EXPECT_EQ(edit("p.py", {24, '7'}), 1);  // BREAK opens the menu too
}

}  // namespace
