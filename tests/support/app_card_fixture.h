// An application's test on the card: the card as the file layer's SD drive, a
// started video board in 80 columns and an empty key ring; after it, the keys
// cleared, open files closed and the video port let go.
#pragma once
#include "emulator/host.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/video/eighty.h"
#include "tests/support/card_fixture.h"
#include "tests/support/link_fixture.h"

class AppCardTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    link_fixture::start_board();
    set_columns(COLUMNS_80);
    key_buffer_clear();
    file_layer_reset(DRIVE_SD);
  }
  void TearDown() override {
    key_buffer_clear();
    file_close_all();
    EmuSetVideoPortWriter(nullptr);
    CardTest::TearDown();
  }
};
