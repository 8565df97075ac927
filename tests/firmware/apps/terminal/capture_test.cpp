// The capture buffer: its sizes under a memory figure, capture of received
// bytes, saving and loading on a card folder (a failing card leaves the old
// file), sending line by line to a scripted modem, the viewer, and the Files
// and Transfers dialog driven by keys typed ahead.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/files/card_drive.h"
#include "firmware/apps/editor/editor_core.h"
#include "firmware/apps/terminal/capture.h"
#include "firmware/apps/terminal/transfer.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/memory.h"
#include "firmware/ui/ui_kit.h"
#include "tests/firmware/apps/terminal/terminal_fixture.h"
#include "tests/support/net_fixture.h"

namespace {

// A card whose writes fail after a number of good ones.
DriveOps failing_ops;
int writes_left = 0;
FileResult FailingWrite(uint8_t handle, const uint8_t* data, uint8_t count) {
  if (writes_left-- <= 0) return FILE_FAILED;
  return sd_drive_ops.write(handle, data, count);
}

class CaptureBuffer : public term_test::TerminalWork {
 protected:
  void SetUp() override {
    term_test::TerminalWork::SetUp();
    std::strcpy(capture_path, "SD:/CAPTURE.TXT");
    transfer_protocol = PROTO_XMODEM;
    keyboard_mode.store(0);
    term_screen_save();
  }
  void TearDown() override {
    capture_buffer_free();
    set_ram_limit(0);
    file_drives[DRIVE_SD] = &sd_drive_ops;
    term_test::TerminalWork::TearDown();
  }
  static void Fill(const std::string& bytes) {
    ASSERT_TRUE(capture_buffer_alloc());
    for (unsigned char c : bytes) ASSERT_TRUE(capture_byte(c));
  }
  static std::string Buffer() { return std::string(reinterpret_cast<const char*>(capture_data), capture_length); }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(base_ + "/" + name, std::ios::binary) << bytes;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(base_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Row(int y) {
    std::string s(reinterpret_cast<const char*>(shadow_char) + y * 40, 40);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static bool ScreenHas(const std::string& text) {
    std::string all(reinterpret_cast<const char*>(shadow_char), 1000);
    return all.find(text) != std::string::npos;
  }
};

// ---- Memory ---------------------------------------------------------------------------

TEST_F(CaptureBuffer, SizeHalvesUntilTheRoomAndItsSpareFit) {
  struct Case {
    uint32_t room;  // 0: no memory figure
    uint32_t size;  // 0: refused
  };
  const Case cases[] = {{0, 131072}, {139264, 131072}, {139263, 65536}, {10240, 2048}, {10239, 0}};
  for (const Case& c : cases) {
    capture_buffer_free();
    set_ram_limit(c.room ? static_cast<uint32_t>(heap_used) + c.room : 0);
    EXPECT_EQ(capture_buffer_alloc(), c.size != 0) << c.room;
    EXPECT_EQ(capture_capacity, c.size) << c.room;
    EXPECT_EQ(capture_length, 0u);
  }
  // A buffer in use stays as it is.
  set_ram_limit(0);
  ASSERT_TRUE(capture_buffer_alloc());
  uint8_t* first = capture_data;
  capture_byte('x');
  set_ram_limit(static_cast<uint32_t>(heap_used) + 10);
  EXPECT_TRUE(capture_buffer_alloc());
  EXPECT_EQ(capture_data, first);
  EXPECT_EQ(capture_length, 1u);
  int32_t before = heap_used;
  capture_buffer_free();
  EXPECT_LT(heap_used, before);
  EXPECT_EQ(capture_capacity, 0u);
}

// ---- Capture --------------------------------------------------------------------------------

TEST_F(CaptureBuffer, ReceivedBytesAreCapturedUntilTheBufferIsFull) {
  set_ram_limit(static_cast<uint32_t>(heap_used) + 10240);  // a 2048-byte buffer
  term_menu('c');  // AC+C
  ASSERT_EQ(term.term_capture_on, 1);
  ASSERT_EQ(capture_capacity, 2048u);
  // Telnet bytes the filter eats are captured as they came.
  std::string stream = "hi\xff\xfb\x01there\r\n";
  for (unsigned char c : stream) term_interpret_byte(c);
  EXPECT_EQ(Buffer(), stream);
  EXPECT_TRUE(capture_buffer_unsaved());
  char bar[40];
  status_line_format(bar);
  EXPECT_EQ(std::string(bar + 3, 5), "CAP 0");

  for (int i = 0; i < 2100; i++) term_interpret_byte('a' + i % 26);
  EXPECT_EQ(capture_length, 2048u);
  EXPECT_EQ(term.term_capture_on, 0);
  EXPECT_EQ(term.term_buffer_full, 1);
  status_line_format(bar);
  EXPECT_EQ(std::string(bar + 3, 8), "BUF FULL");

  // On again: refused while full; cleared, it goes on.
  Keys({'x'});
  term_menu('c');
  EXPECT_EQ(term.term_capture_on, 0);
  capture_buffer_clear();
  EXPECT_EQ(term.term_buffer_full, 0);
  EXPECT_FALSE(capture_buffer_unsaved());
  term_menu('c');
  EXPECT_EQ(term.term_capture_on, 1);
  term_menu('c');
  EXPECT_EQ(term.term_capture_on, 0);
}

TEST_F(CaptureBuffer, CaptureWithoutMemorySaysSo) {
  set_ram_limit(static_cast<uint32_t>(heap_used) + 10239);
  // Capture asked for on the first row: no memory, a message to dismiss; View
  // of no buffer: empty.
  Keys({KEY_RETURN, 'x', KEY_DOWN, KEY_RETURN, 'x', KEY_BREAK});
  EXPECT_FALSE(buffer_menu());
  EXPECT_FALSE(key_buffer_has_keys());
  EXPECT_EQ(term.term_capture_on, 0);
  EXPECT_EQ(capture_data, nullptr);
  EXPECT_TRUE(ScreenHas("Buffer not in use"));
  EXPECT_TRUE(ScreenHas("  Capture       Off       AC+C"));
}

// ---- Card files --------------------------------------------------------------------------------

TEST_F(CaptureBuffer, SaveAndLoadGoRoundWithEveryByteValue) {
  std::string bytes;
  for (int i = 0; i < 600; i++) bytes.push_back(static_cast<char>(i % 256));
  Fill(bytes);
  ASSERT_EQ(capture_buffer_save("SD:/CAP.BIN"), FILE_OK);
  EXPECT_FALSE(capture_buffer_unsaved());
  EXPECT_EQ(Slurp("CAP.BIN"), bytes);
  EXPECT_EQ(Names(), std::vector<std::string>{"CAP.BIN"});

  // Saved again over itself, then loaded back into a cleared buffer.
  capture_byte('!');
  ASSERT_EQ(capture_buffer_save("SD:/CAP.BIN"), FILE_OK);
  EXPECT_EQ(Slurp("CAP.BIN"), bytes + "!");
  capture_buffer_clear();
  capture_byte('z');
  bool cut = true;
  ASSERT_EQ(capture_buffer_load("SD:/CAP.BIN", &cut), FILE_OK);
  EXPECT_FALSE(cut);
  EXPECT_EQ(Buffer(), bytes + "!");
  EXPECT_FALSE(capture_buffer_unsaved());

  // Missing file and folder: the buffer is left alone.
  EXPECT_EQ(capture_buffer_load("SD:/NONE.TXT", &cut), FILE_NOT_FOUND);
  EXPECT_NE(capture_buffer_save("SD:/NODIR/X.TXT"), FILE_OK);
  EXPECT_EQ(Buffer(), bytes + "!");
  EXPECT_STREQ(capture_failure_text(FILE_NO_FOLDER), "No such directory");
  EXPECT_STREQ(capture_failure_text(FILE_FAILED), "SD card error");
}

TEST_F(CaptureBuffer, LoadOfALargerFileKeepsItsStart) {
  set_ram_limit(static_cast<uint32_t>(heap_used) + 10240);
  ASSERT_TRUE(capture_buffer_alloc());
  ASSERT_EQ(capture_capacity, 2048u);
  std::string big(3000, 'q');
  big[0] = 'S';
  Put("BIG.TXT", big);
  bool cut = false;
  ASSERT_EQ(capture_buffer_load("SD:/BIG.TXT", &cut), FILE_OK);
  EXPECT_TRUE(cut);
  EXPECT_EQ(Buffer(), big.substr(0, 2048));
  // Exactly the capacity is not cut short.
  Put("FIT.TXT", big.substr(0, 2048));
  ASSERT_EQ(capture_buffer_load("SD:/FIT.TXT", &cut), FILE_OK);
  EXPECT_FALSE(cut);
}

TEST_F(CaptureBuffer, FailedSaveLeavesTheOldFileAndNoLeftovers) {
  Put("CAPTURE.TXT", "the old capture");
  Fill(std::string(1000, 'n'));
  failing_ops = sd_drive_ops;
  failing_ops.write = FailingWrite;
  file_drives[DRIVE_SD] = &failing_ops;
  for (int good : {0, 2}) {
    writes_left = good;
    EXPECT_EQ(capture_buffer_save("SD:/CAPTURE.TXT"), FILE_FAILED) << good;
    EXPECT_EQ(Slurp("CAPTURE.TXT"), "the old capture");
    EXPECT_EQ(Names(), std::vector<std::string>{"CAPTURE.TXT"});
    EXPECT_TRUE(capture_buffer_unsaved());
  }
  file_drives[DRIVE_SD] = &sd_drive_ops;
  // A target named like the temporary file still saves.
  ASSERT_EQ(capture_buffer_save("SD:/capsave.tmp"), FILE_OK);
  EXPECT_EQ(Slurp("capsave.tmp"), std::string(1000, 'n'));
}

// ---- Sending -----------------------------------------------------------------------------------

TEST_F(CaptureBuffer, SendGoesLineByLineInPiecesWithAPauseAfterLineEnds) {
  term.term_return_mode = 2;  // RETURN sends CR LF
  Fill(std::string(100, 'A') + "\r\nB\rC\n\nD");
  term.term_capture_on = 1;
  buffer_send_start();
  EXPECT_EQ(term.term_capture_on, 0);
  uint32_t t = send_next_ms;
  modem.sent.clear();
  auto pass = [&](uint32_t now) {
    modem.sent.clear();
    buffer_send_step_at(now);
    return modem.sent;
  };
  EXPECT_EQ(pass(t), std::string(64, 'A'));
  EXPECT_EQ(pass(t), std::string(36, 'A') + "\r\n");
  EXPECT_EQ(buffer_send_percent(), 102 * 100 / capture_length);
  EXPECT_EQ(pass(t + 99), "");  // the pause after a line end
  EXPECT_EQ(pass(t + 100), "B\r\n");
  EXPECT_EQ(pass(t + 200), "C\r\n");
  EXPECT_EQ(pass(t + 300), "\r\n");
  EXPECT_EQ(term.term_sending, 1);
  EXPECT_EQ(pass(t + 400), "D");
  EXPECT_EQ(term.term_sending, 0);
  EXPECT_EQ(pass(t + 500), "");

  // Return = CR: the buffer's CR LF goes out as one CR. BREAK stops it.
  term.term_return_mode = 0;
  buffer_send_start();
  t = send_next_ms;
  pass(t);
  EXPECT_EQ(pass(t), std::string(36, 'A') + "\r");
  buffer_send_stop();
  EXPECT_EQ(pass(t + 1000), "");
}

// ---- Viewer --------------------------------------------------------------------------------------

TEST_F(CaptureBuffer, ViewerLinesHideEscapesAndFollowTheWidth) {
  struct Case {
    const char* bytes;
    uint8_t width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"\x1b[1;31mRED\x1b[0m\r\nline2\r\n", 40, {"RED", "line2"}},
      {"\x1bY!!at\x1b(Bx\x1b" "Ay\n", 40, {"atxy"}},
      {"ab\x08" "c\x7f" "d\x01\x02\f\fe", 40, {"ad", "", "e"}},
      {"a\tb\r\rc", 40, {"a       b", "", "c"}},
      {"abcdefgh\r\nij", 8, {"abcdefgh", "ij"}},
      {"abcdefghi", 8, {"abcdefgh", "i"}},
      {"\x1b[0m", 40, {}},
  };
  for (const Case& c : cases) {
    capture_buffer_clear();
    Fill(c.bytes);
    BufferCursor cursor{0, 0};
    char line[BUFFER_LINE_MAX];
    uint8_t n = 0;
    std::vector<std::string> got;
    while (buffer_next_line(&cursor, c.width, line, &n)) got.emplace_back(line, n);
    EXPECT_EQ(got, c.lines) << c.bytes;
  }
}

TEST_F(CaptureBuffer, ViewerPagesCountFromTheStart) {
  std::string text;
  for (int i = 1; i <= 30; i++) text += "line " + std::to_string(i) + "\r\n";
  Fill("\x1b[2J" + text);
  EXPECT_TRUE(buffer_view_page(0));
  EXPECT_EQ(Row(0), " PAGE 1    SPACE=MORE  B=BACK  BREAK");
  EXPECT_EQ(Row(1), "line 1");
  EXPECT_EQ(Row(24), "line 24");
  EXPECT_FALSE(buffer_view_page(1));
  EXPECT_EQ(Row(0), " PAGE 2    END   B=BACK  BREAK");
  EXPECT_EQ(Row(6), "line 30");
  EXPECT_EQ(Row(7), "");

  // Through the dialog: two pages on, one back, then away; the screen returns.
  for (char c : std::string("under the viewer")) term_interpret_byte(static_cast<uint8_t>(c));
  term_flush_run();
  term_screen_save();
  Keys({KEY_DOWN, KEY_RETURN, ' ', ' ', 'b', 'q', KEY_BREAK});
  EXPECT_FALSE(buffer_menu());
  EXPECT_EQ(key_buffer_has_keys(), false);
  term_dialog_close();
  EXPECT_EQ(Row(1), "under the viewer");
  EXPECT_FALSE(ScreenHas("PAGE"));
}

TEST_F(CaptureBuffer, ViewerInEightyColumnsUsesTheWholeRowAndGivesTheScreenBack) {
  term_test::ResetTerminalState(TF_ANSI80, true);
  for (char c : std::string("\x1b[12;30Hunder the viewer")) term_interpret_byte(static_cast<uint8_t>(c));
  term_flush_run();
  term_screen_save();
  Fill(std::string(85, 'w') + "\r\n");
  auto wide_row = [](int y) {
    VideoBoardSnapshot snap = link_fixture::board_snapshot();
    std::string s(reinterpret_cast<const char*>(snap.chars80) + y * 80, 80);
    while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
    return s;
  };
  EXPECT_FALSE(buffer_view_page(0));
  EXPECT_EQ(wide_row(1), std::string(80, 'w'));
  EXPECT_EQ(wide_row(2), "wwwww");
  EXPECT_EQ(wide_row(3), "");
  Keys({KEY_DOWN, KEY_RETURN, KEY_ESC, KEY_BREAK});
  EXPECT_FALSE(buffer_menu());
  term_dialog_close();
  EXPECT_EQ(wide_row(12).substr(29), "under the viewer");
  EXPECT_EQ(wide_row(1), "");
}

// ---- The dialog --------------------------------------------------------------------------------------

TEST_F(CaptureBuffer, DialogMovesWithoutWrapAndStepsTheProtocol) {
  // Up at the top stays on Capture (RETURN there turns it on); seven steps
  // down pass the buffer row to Protocol.
  Keys({KEY_UP, ',', KEY_RETURN});
  for (int i = 0; i < 7; i++) Keys({i % 2 ? '.' : KEY_DOWN});
  Keys({KEY_RIGHT, KEY_RETURN, KEY_RIGHT, KEY_LEFT});
  Keys({KEY_ESC});
  EXPECT_TRUE(buffer_menu());
  EXPECT_EQ(term.term_capture_on, 1);
  EXPECT_EQ(transfer_protocol, PROTO_YMODEM);  // 1K, Y, X, then back to Y
  EXPECT_TRUE(ScreenHas("Protocol      YMODEM"));
  EXPECT_TRUE(ScreenHas("Buffer 0 of 131072 bytes"));

  // Down at the bottom stays on Back.
  for (int i = 0; i < 14; i++) Keys({KEY_DOWN});
  Keys({KEY_RETURN});
  EXPECT_FALSE(buffer_menu());
  Keys({KEY_MENU});
  EXPECT_TRUE(buffer_menu());
}

TEST_F(CaptureBuffer, DialogClearsOnlyAfterYesAndSendsAndClosesTheMenus) {
  Fill("one\r\ntwo\r\n");
  for (int i = 0; i < 6; i++) Keys({KEY_DOWN});  // Clear Buffer
  Keys({KEY_RETURN, 'n'});
  Keys({KEY_UP, KEY_RETURN});  // Send Buffer
  EXPECT_TRUE(buffer_menu());
  EXPECT_EQ(term.term_sending, 1);
  EXPECT_EQ(capture_length, 10u);
  buffer_send_stop();

  for (int i = 0; i < 6; i++) Keys({KEY_DOWN});
  Keys({KEY_RETURN, 'y', KEY_UP, KEY_RETURN, 'x', KEY_BREAK});  // cleared; Send: empty
  EXPECT_FALSE(buffer_menu());
  EXPECT_EQ(capture_length, 0u);
  EXPECT_EQ(term.term_sending, 0);
}

TEST_F(CaptureBuffer, DialogSavesAndLoadsThroughThePicker) {
  Put("OTHER.TXT", "from the card\r\n");
  Fill("captured text\r\n");
  // Save: the picker proposes CAPTURE.TXT in the card's top folder.
  Keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_RETURN, KEY_RETURN, 'x', KEY_BREAK});
  EXPECT_FALSE(buffer_menu());
  EXPECT_EQ(Slurp("CAPTURE.TXT"), "captured text\r\n");
  EXPECT_FALSE(capture_buffer_unsaved());

  // Load after a capture: asked first; "n" keeps the buffer. Then the picker's
  // second file (names in order) is loaded.
  capture_byte('+');
  Keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_RETURN, 'n'});
  Keys({KEY_RETURN, 'y', KEY_DOWN, KEY_DOWN, KEY_RETURN, 'x', KEY_BREAK});
  EXPECT_FALSE(buffer_menu());
  EXPECT_EQ(Buffer(), "from the card\r\n");
  EXPECT_STREQ(capture_path, "SD:/OTHER.TXT");
  EXPECT_FALSE(capture_buffer_unsaved());

  // Saving over an existing file asks in the picker; BREAK there cancels.
  capture_byte('+');
  Keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_RETURN, KEY_RETURN, 'n', KEY_BREAK, KEY_BREAK});
  EXPECT_FALSE(buffer_menu());
  EXPECT_EQ(Slurp("OTHER.TXT"), "from the card\r\n");
  EXPECT_TRUE(capture_buffer_unsaved());
}

TEST_F(CaptureBuffer, EditKeepsTheChangesOnlyWhenAskedAndFreesItsBlocks) {
  Fill("one\r\ntwo\tx\r\n");
  editor_set_insert_mode(false);
  capture_buffer_save("SD:/CAPTURE.TXT");
  uint32_t free_before = heap_used;
  const uint16_t odd = 0x1234;
  set_palette(0, 2, &odd, 1);  // the editor sets its own colours there
  BlockAllocator allocator_before = editor_pane.allocator;
  const char* title_before = editor_pane.title;
  // Overwrite the first letter, leave, keep.
  Keys({KEY_DOWN, KEY_DOWN, KEY_RETURN, 'Z', KEY_MENU, 'y', KEY_BREAK});
  EXPECT_FALSE(buffer_menu());
  EXPECT_EQ(Buffer(), "Zne\ntwo    x\n");
  EXPECT_TRUE(capture_buffer_unsaved());
  EXPECT_EQ(static_cast<uint32_t>(heap_used), free_before);
  for (uint8_t slot = 0; slot < 5; slot++) EXPECT_EQ(term_block_size(slot), 0u);
  EXPECT_EQ(palette_entry(2), odd);
  EXPECT_EQ(editor_pane.allocator, allocator_before);
  EXPECT_EQ(editor_pane.title, title_before);

  // Changes thrown away.
  Keys({KEY_DOWN, KEY_DOWN, KEY_RETURN, 'Q', KEY_BREAK, 'n', KEY_BREAK});
  EXPECT_FALSE(buffer_menu());
  EXPECT_EQ(Buffer(), "Zne\ntwo    x\n");

  // A captured screen is not opened.
  capture_buffer_clear();
  Fill("\x1b[2Jmenu\r\n");
  Keys({KEY_DOWN, KEY_DOWN, KEY_RETURN, 'x', KEY_BREAK});
  EXPECT_FALSE(buffer_menu());
  EXPECT_EQ(Buffer(), "\x1b[2Jmenu\r\n");
  EXPECT_EQ(static_cast<uint32_t>(heap_used), free_before);
}

TEST_F(CaptureBuffer, PickerListsFoldersFirstFromTheWorkBlock) {
  std::filesystem::create_directory(base_ + "/LOGS");
  Put("LOGS/OLD.TXT", "old log");
  Put("A.TXT", "a");
  // Into the folder, pick its file.
  Keys({KEY_DOWN, KEY_RETURN, KEY_DOWN, KEY_DOWN, KEY_RETURN});
  char path[65] = "SD:/CAPTURE.TXT";
  ASSERT_TRUE(term_file_pick("Load Buffer", false, path, sizeof path));
  EXPECT_STREQ(path, "SD:/LOGS/OLD.TXT");
  // The folder of the proposal is where the picker starts; ESC cancels.
  Keys({KEY_DOWN, KEY_DOWN, KEY_RETURN});
  ASSERT_TRUE(term_file_pick("Load Buffer", false, path, sizeof path));
  EXPECT_STREQ(path, "SD:/LOGS/OLD.TXT");
  Keys({KEY_ESC});
  EXPECT_FALSE(term_file_pick("Load Buffer", false, path, sizeof path));
  EXPECT_STREQ(path, "SD:/LOGS/OLD.TXT");
}

}  // namespace
