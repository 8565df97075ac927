// The firmware update's image checks and screens, and the /rom install.
#include "firmware/apps/update/firmware_update.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "firmware/files/file_layer.h"
#include "firmware/files/rom_image.h"
#include "firmware/input/keyboard.h"
#include "firmware/video/screen_shadow.h"
#include "tests/support/card_fixture.h"
#include "tests/support/link_fixture.h"
#include "tests/support/shadow_copy_fixture.h"

namespace {

// Writes v little-endian, low byte first, into the four bytes from at. The caller must size s so
// that at + 4 fits, because operator[] does no range check.
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) s[at + size_t(i)] = char(v >> (8 * i));
}

// A firmware image that passes every check unless a field is spoiled after.
std::string image(size_t size, const char* name = "VelkaOS", const char* version = "1.2") {
  // The string starts zero-filled, so every byte not set below reads as zero. The reset vector
  // 0x80000 + 401 = 0x80191 points 401 bytes into the image.
  std::string s(size, '\0');
  put32(s, 0, 0x20080000);             // stack pointer
  put32(s, 4, 0x80000 + 400 + 1);      // reset vector, Thumb bit set
  memcpy(&s[248], "VELKA/FW", 8);
  put32(s, 256, 7);
  // strncpy copies at most 16 bytes and zero-pads the rest. A 16-character name fills the field
  // with no terminator, and the LONG.BIN case relies on that.
  strncpy(&s[260], name, 16);
  strncpy(&s[276], version, 16);
  return s;
}

// Returns a row of the live screen shadow with its trailing spaces cut. A row of only spaces gives
// an empty string: find_last_not_of returns npos, and npos + 1 wraps to 0.
std::string screen_row(int row) {
  // Holds 40 columns plus the terminator, matching the 40-character rows compared below.
  char out[41];
  shadow_row_text(uint8_t(row), out);
  std::string s(out);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

class UpdateTest : public CardTest {
 protected:
  // The card fixture runs first, then the board and the shadow copy start. Keys and the SD file
  // layer are then cleared, so no earlier test's state carries over.
  void SetUp() override {
    CardTest::SetUp();
    link_fixture::start_board();
    test_support::wire_shadow_copy();
    key_buffer_clear();
    file_layer_reset(DRIVE_SD);
  }
  // Undoes SetUp in reverse order. It also closes files and resets the /rom image that RomInstall
  // and RomLoadFile write over.
  void TearDown() override {
    test_support::unwire_shadow_copy();
    key_buffer_clear();
    file_close_all();
    rom_image_reset();
    EmuSetVideoPortWriter(nullptr);
    CardTest::TearDown();
  }
  // Lists the card's top folder, with firmware_image_scan filling the list from each entry passed
  // to it. The listed path lands in out, which is not used.
  FirmwareImageList scan() {
    FirmwareImageList list{};
    char out[80];
    list_folder("SD:/", firmware_image_scan, &list, out, sizeof out);
    return list;
  }
};

// Each bad file spoils one field of a good image. STACK.BIN and ALIGN.BIN show that a stack
// pointer 0x8004 higher, or one not a multiple of four, is refused. EVEN.BIN shows the reset
// vector needs its low bit set.
TEST_F(UpdateTest, ImageChecks) {
  struct Case {
    const char* file;
    std::string bytes;
    bool listed;
  } cases[] = {
      {"GOOD.BIN", image(1000), true},
      {"SMALL.BIN", image(299), false},
      {"EDGE.BIN", image(300), false},  // reset vector 0x80191 lies past its 300 bytes
      {"STACK.BIN", [] { auto s = image(1000); put32(s, 0, 0x20088004); return s; }(), false},
      {"ALIGN.BIN", [] { auto s = image(1000); put32(s, 0, 0x20080002); return s; }(), false},
      {"EVEN.BIN", [] { auto s = image(1000); put32(s, 4, 0x80000 + 400); return s; }(), false},
      {"MAGIC.BIN", [] { auto s = image(1000); s[248] = 'X'; return s; }(), false},
      {"ZERO.BIN", [] { auto s = image(1000); put32(s, 256, 0); return s; }(), false},
      {"LONG.BIN", [] { auto s = image(1000); memset(&s[260], 'A', 16); return s; }(), false},
      {"EMPTY.BIN", image(1000, ""), false},
      {"CTRL.BIN", image(1000, "bad\x01"), false},
  };
  for (const Case& c : cases) put(c.file, c.bytes);
  // A folder with an image's name must not be taken for an image.
  std::filesystem::create_directory(host("FOLDER.BIN"));
  FirmwareImageList list = scan();
  ASSERT_EQ(list.count, 1);
  EXPECT_STREQ(list.entries[0].file_name, "GOOD.BIN");
}

TEST_F(UpdateTest, OnlyNineImagesAreListed) {
  // Ten valid images are put on the card, but the list holds nine at most.
  for (int i = 0; i < 10; i++) put("IMG" + std::to_string(i) + ".BIN", image(600));
  EXPECT_EQ(scan().count, 9);
}

// Answers each question once its prompt is on row 22 (the screen drops keys
// typed before it asks).
void answer(std::vector<std::pair<std::string, uint8_t>> steps) {
  // Polls for the prompt in 1 ms steps, about five seconds in all. If the prompt never shows, the
  // key is typed anyway and the screen checks fail. The 5 ms pause gives the screen time to start
  // reading keys after drawing the prompt.
  for (auto& [prompt, key] : steps) {
    for (int i = 0; i < 5000 && test_support::copied_row(22).find(prompt) == std::string::npos; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    key_buffer_put(key);
  }
}

TEST_F(UpdateTest, ChoosingAndConfirmingChangesNothing) {
  // A name as long as the card takes runs to the screen's edge.
  const std::string name = "A_FIRMWARE_IMAGE_WITH_A_RATHER_LONG_NAME.BIN";
  // The bytes are kept to prove that choosing and confirming left the file unchanged.
  std::string before = image(2048, "VelkaOS", "9.9");
  put(name, before);
  std::string list_row, question[2];
  // Types the answers on a second thread while firmware_update blocks this one. The captured
  // strings are read only after join.
  std::thread feeder([&] {
    // The list row is drawn before the first question; it is read before
    // the answer is typed, which replaces it.
    for (int i = 0; i < 5000 && test_support::copied_row(22).find("Press its number") == std::string::npos; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Row 9 holds the first list entry.
    list_row = test_support::copied_row(9);
    answer({{"Press its number", '1'}});
    for (int i = 0; i < 5000 && test_support::copied_row(22).find("Y to flash it") == std::string::npos; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Rows 19 and 20 hold the two-line question, read before 'y' is typed.
    question[0] = test_support::copied_row(19);
    question[1] = test_support::copied_row(20);
    answer({{"Y to flash it", 'y'}, {"Press a key.", KEY_RETURN}});
  });
  firmware_update();
  feeder.join();
  // The row is 40 columns: " 1 " plus the name cut to 16 characters, then the image's name and
  // version, then 9 spaces (3 + 16 + 8 + 4 + 9 = 40).
  EXPECT_EQ(list_row, " 1 A_FIRMWARE_IMAGE VelkaOS 9.9" + std::string(9, ' '));
  EXPECT_EQ(question[0], " Flash VelkaOS 9.9" + std::string(22, ' '));
  // " from " takes 6 columns, so 34 of the 44-character file name fill the rest of the 40.
  EXPECT_EQ(question[1], " from " + name.substr(0, 34));
  EXPECT_EQ(screen_row(9).substr(9), "Updating the firmware");
  EXPECT_NE(screen_row(18).find("Updates are for the Velka itself."), std::string::npos);
  EXPECT_NE(screen_row(19).find("Nothing was changed."), std::string::npos);
  // Confirmed but not written: the card's file is byte for byte what was put there.
  EXPECT_EQ(slurp(host(name)), before);
}

TEST_F(UpdateTest, NoImagesSaysSo) {
  std::thread feeder(answer, std::vector<std::pair<std::string, uint8_t>>{{"Press a key.", KEY_RETURN}});
  firmware_update();
  feeder.join();
  EXPECT_EQ(screen_row(19), " No firmware files on the card.");
  EXPECT_EQ(screen_row(20), " Copy one to its top folder.");
}

TEST_F(UpdateTest, RomInstall) {
  // The file is exactly ROM_CAPACITY bytes. Its three leading bytes let it pass the image check,
  // and the rest is filler.
  std::string fits(ROM_CAPACITY, 'r');
  fits[0] = char(0xD2);
  fits[1] = char(0xCD);
  fits[2] = char(0x31);
  put("FITS.IMG", fits);
  put("BIG.IMG", fits + "x");
  put("OTHER.IMG", "not an image at all");
  char report[96];
  struct Case {
    const char* path;
    const char* report;
  } cases[] = {
      {"SD:/BIG.IMG", "/rom unchanged: The image is too big."},
      {"SD:/OTHER.IMG", "/rom unchanged: Not a ROMFS image."},
      {"SD:/NONE.IMG", "/rom unchanged: Could not open the image file."},
  };
  // Keeps the first 64 bytes of the current image, to show that each refused install leaves /rom
  // as it was.
  std::string builtin(reinterpret_cast<const char*>(rom_image()), 64);
  for (const Case& c : cases) {
    rom_install_image(c.path, report, sizeof report);
    EXPECT_STREQ(report, c.report);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rom_image()), 64), builtin);
  }
  rom_install_image("SD:/FITS.IMG", report, sizeof report);
  // The report for a file of ROM_CAPACITY bytes shows that capacity is 155648 here.
  EXPECT_STREQ(report, "155648 bytes written to /rom");
  EXPECT_EQ(memcmp(rom_image(), fits.data(), fits.size()), 0);
  // None of the four installs leaves a file handle open.
  EXPECT_EQ(file_open_mask, 0);
}

TEST_F(UpdateTest, RomLoadFile) {
  put("EMPTY.IMG", "");
  put("SMALL.IMG", "abc");
  // Starts at 1 so the empty file is seen to set it to 0.
  uint32_t size = 1;
  EXPECT_STREQ(rom_load_file("SD:/EMPTY.IMG", &size, nullptr), "The file is empty.");
  EXPECT_EQ(size, 0u);
  EXPECT_STREQ(rom_load_file("SD:/GONE.IMG", &size, nullptr), "Could not open the file.");
  // Static so the capture-free lambda below can reach it. It is reset here because a static keeps
  // its value between runs.
  static uint32_t last_done;
  last_done = 0;
  EXPECT_EQ(rom_load_file("SD:/SMALL.IMG", &size, [](uint32_t done, uint32_t) { last_done = done; }),
            nullptr);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(last_done, 3u);
  // The byte just past the three loaded must read 0xFF.
  EXPECT_EQ(rom_image()[3], 0xFF);
  // Both flags are set, so the drive sees no card at all.
  card_present = false;
  card_state = CARD_MISSING;
  EXPECT_STREQ(rom_load_file("SD:/SMALL.IMG", &size, nullptr), "No SD card.");
}

}  // namespace
