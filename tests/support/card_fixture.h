// A fresh, usable card on a temporary folder for every test (SdCardTest: as the
// file layer's SD drive).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "firmware/files/card_drive.h"
#include "firmware/files/file_layer.h"
#include "emulator/host.h"
#include "tests/support/temp_folder.h"

namespace test_support {

// The host folder in the card slot and the card begun, SD: the current
// drive; false when the folder is "" or the card does not begin.
inline bool insert_card(const std::string& folder) {
  if (folder.empty()) return false;
  card_folder = folder;
  card_present = true;
  if (!EmuCardBegin()) return false;
  file_layer_reset(DRIVE_SD);
  return true;
}

}  // namespace test_support

class CardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = test_support::temp_folder("card");
    ASSERT_FALSE(base_.empty());
    card_ = base_ + "/card";
    std::filesystem::create_directory(card_);
    card_folder = card_;
    card_present = true;
    card_state = CARD_USABLE;
    strcpy(card_cwd, "/");
  }
  void TearDown() override {
    EmuCardCloseAll();
    std::error_code ignored;
    std::filesystem::permissions(base_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(base_, ignored);
  }

  // Host path of a name inside the card folder.
  std::string host(const std::string& name) const { return card_ + "/" + name; }

  void put(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(host(name)).parent_path());
    std::ofstream(host(name), std::ios::binary) << bytes;
  }

  static std::string slurp(const std::string& host_path) {
    std::ifstream in(host_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string base_;  // holds the card folder and room beside it
  std::string card_;
};

// The card as the file layer's SD drive, its open files closed after.
class SdCardTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    file_layer_reset(DRIVE_SD);
  }
  void TearDown() override {
    file_close_all();
    CardTest::TearDown();
  }
};
