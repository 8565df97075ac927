// The viewer's rows, moves and search, and the 40-column text pager.
#include "firmware/apps/files/viewer.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "firmware/video/screen_shadow.h"
#include "tests/firmware/apps/files/files_fixture.h"
#include "tests/support/shadow_copy_fixture.h"

namespace {

using Viewer = FilesTest;

void queue(std::initializer_list<int> keys) {
  for (int k : keys) key_buffer_put(uint8_t(k));
}
void queue_text(const char* text) {
  while (*text) key_buffer_put(uint8_t(*text++));
}

TEST_F(Viewer, TextRowsCutLongLinesAndHexShowsAll) {
  std::string text = std::string(100, 'x') + "\r\nsecond\tline\x01\n";
  queue({KEY_ESC});
  viewer_screen("T", reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), "a.txt");
  EXPECT_EQ(row80(1), " " + std::string(78, 'x') + " ");
  EXPECT_EQ(row80(2).substr(0, 14), " second line. ");
  queue({'h', KEY_ESC});
  viewer_screen("T", reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), "a.txt");
  EXPECT_EQ(row80(1).substr(0, 14), "000000   78 78");
  EXPECT_EQ(row80(7).substr(0, 6), "000060");  // all 100 bytes and more are there
  EXPECT_TRUE(viewer_state.hex_view);
  queue({KEY_ESC});  // a .bin starts in hex
  viewer_screen("T", reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), "a.BIN");
  EXPECT_TRUE(viewer_state.hex_view);
}

TEST_F(Viewer, MovesStopAtTheEnds) {
  std::string text;
  for (int i = 0; i < 100; i++) text += "line " + std::to_string(i) + "\n";
  const uint8_t* b = reinterpret_cast<const uint8_t*>(text.data());
  queue({KEY_DOWN, KEY_DOWN, KEY_ESC});
  viewer_screen("T", b, uint32_t(text.size()), "a.txt");
  EXPECT_EQ(row80(1).substr(0, 7), " line 2");
  queue({' ', ' ', ' ', ' ', ' ', ' ', KEY_ESC});  // far past the end: the last line on top
  viewer_screen("T", b, uint32_t(text.size()), "a.txt");
  EXPECT_EQ(row80(1).substr(0, 8), " line 99");
  queue({KEY_UP, 'b', 'b', 'b', 'b', 'b', KEY_ESC});
  viewer_screen("T", b, uint32_t(text.size()), "a.txt");
  EXPECT_EQ(viewer_state.top, 0u);
}

TEST_F(Viewer, SearchIgnoresCaseGoesOnAndWraps) {
  std::string text = "one\nA hello here\nthree\nfour HeLLo\nfive\n";
  const uint8_t* b = reinterpret_cast<const uint8_t*>(text.data());
  view_find[0] = 0;
  queue({'f'});
  queue_text("HELLO");
  queue({KEY_RETURN, KEY_ESC});
  viewer_screen("T", b, uint32_t(text.size()), "a.txt");
  EXPECT_EQ(viewer_state.found, 4);
  queue({'n', 'n', KEY_ESC});  // the kept text: the first match, the next one
  viewer_screen("T", b, uint32_t(text.size()), "a.txt");
  EXPECT_EQ(viewer_state.found, 23);
  queue({'n', 'n', 'n', KEY_ESC});  // and round again to the first
  viewer_screen("T", b, uint32_t(text.size()), "a.txt");
  EXPECT_EQ(viewer_state.found, 4);
  EXPECT_EQ(row80(1).substr(0, 13), " A hello here");
}

TEST_F(Viewer, LoadShowsTheFirstPartOfABigFile) {
  put("big.txt", std::string(300 * 1024, 'q'));
  show(0, FILES_DRIVE_SD, "/", "big.txt");
  queue({KEY_ESC});
  viewer_load();
  EXPECT_STREQ(viewer_state.title, "SD:/big.txt (first 256 KB)");
  // A long path: its first 70 characters and the note, more than the row's 80.
  std::string folder = std::string(40, 'f'), name = std::string(21, 'n') + ".txt";
  put(folder + "/" + name, std::string(300 * 1024, 'q'));
  show(0, FILES_DRIVE_SD, ("/" + folder).c_str(), name.c_str());
  queue({KEY_ESC});
  viewer_load();
  EXPECT_EQ(std::string(viewer_state.title), "SD:/" + folder + "/" + name + " (first 256 KB)");
  put("empty.txt", "");
  show(0, FILES_DRIVE_SD, "/", "empty.txt");
  viewer_load();
  EXPECT_STREQ(files_message, "The file is empty.");
  EXPECT_EQ(file_open_mask, 0);
}

// The pager draws in 40 columns; a second thread watches its status row and
// answers as a reader would. That thread reads the host's copy of the shadow,
// which the firmware side refreshes under its own lock after every port-2
// write: the shadow itself belongs to the thread that draws.
class Pager : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    set_columns(COLUMNS_40);
    test_support::wire_shadow_copy();
  }
  void TearDown() override {
    test_support::unwire_shadow_copy();
    FilesTest::TearDown();
  }
  static bool wait_status(const std::string& part) {
    for (int i = 0; i < 5000; i++) {
      if (test_support::copied_row(24).find(part) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

TEST_F(Pager, PagesNeverSplitALineAndCountUntilTheEnd) {
  // 22 short lines, then a 90-character line that needs three rows: it starts page 2
  std::string text;
  for (int i = 0; i < 22; i++) text += "short " + std::to_string(i) + "\n";
  text += std::string(90, 'L') + "\n";
  for (int i = 0; i < 40; i++) text += "more " + std::to_string(i) + "\n";
  put("t.txt", text);
  std::vector<std::string> seen;
  std::thread reader([&] {
    if (!wait_status("Pg 1/~")) return;
    seen.push_back(test_support::copied_row(24));
    seen.push_back(test_support::copied_row(21));
    seen.push_back(test_support::copied_row(22));
    key_buffer_put(' ');
    if (!wait_status("Pg 2/")) return;
    seen.push_back(test_support::copied_row(0));
    seen.push_back(test_support::copied_row(2));
    key_buffer_put(' ');
    if (!wait_status("Pg 3/3 END")) return;
    seen.push_back(test_support::copied_row(24));
    key_buffer_put(KEY_DEL);
    if (!wait_status("Pg 2/3")) return;
    key_buffer_put(KEY_BREAK);
  });
  FileResult error = FILE_OK;
  EXPECT_EQ(text_pager("SD:/t.txt", &error), 0);
  reader.join();
  ASSERT_EQ(seen.size(), 6u);
  // an estimate from the first page's bytes until the end is seen
  EXPECT_EQ(seen[0].substr(0, 9), "Pg 1/~4  ");
  EXPECT_EQ(seen[1].substr(0, 8), "short 21");
  EXPECT_EQ(seen[2], std::string(40, ' '));  // the long line did not fit: left blank
  EXPECT_EQ(seen[3], std::string(40, 'L'));
  EXPECT_EQ(seen[4], std::string(10, 'L') + std::string(30, ' '));
  EXPECT_EQ(seen[5].substr(0, 10), "Pg 3/3 END");
  EXPECT_EQ(file_open_mask, 0);
}

TEST_F(Pager, SearchStaysWithinThePageTable) {
  // 4100 pages of one-character lines, then the text searched for: its page
  // lies past the 4096 starts the table holds
  std::string text;
  for (int i = 0; i < 4100 * 24; i++) text += "x\n";
  text += "needle\n";
  put("long.txt", text);
  std::string status;
  std::thread reader([&] {
    if (!wait_status("Pg 1/~")) return;
    key_buffer_put(':');
    for (const char* c = "needle"; *c; c++) key_buffer_put(uint8_t(*c));
    key_buffer_put(KEY_RETURN);
    wait_status("Not found: needle");
    status = test_support::copied_row(24);
    key_buffer_put(KEY_BREAK);
  });
  FileResult error = FILE_OK;
  EXPECT_EQ(text_pager("SD:/long.txt", &error), 0);
  reader.join();
  EXPECT_EQ(status.substr(0, 17), "Not found: needle");
  EXPECT_EQ(file_open_mask, 0);
}

TEST_F(Pager, Refusals) {
  put("empty.txt", "");
  FileResult error = FILE_OK;
  EXPECT_EQ(text_pager("SD:/none.txt", &error), 1);
  EXPECT_EQ(error, FILE_NOT_FOUND);
  EXPECT_EQ(text_pager("SD:/empty.txt", &error), 2);
  EXPECT_EQ(file_open_mask, 0);
}

}  // namespace
