// Pins: modes, levels, host-state reads and the two rising edges.
#include <gtest/gtest.h>

#include "emulator/host.h"
#include "tests/emulator/test_support.h"

namespace {

void SetSelect(unsigned s) {
  for (int i = 0; i < 6; ++i) {
    EmuPinMode(33 + i, OUTPUT);
    EmuPinWrite(33 + i, (s >> i) & 1);
  }
}

TEST(HostPins, Pin52ResetsTheBoardOnRisingEdgesOnly) {
  uint32_t before = test_hooks.reset_calls.load();
  EmuPinMode(52, OUTPUT);  // an output starts at the level it had: 0
  EmuPinWrite(52, 1);
  EmuPinWrite(52, 1);
  EXPECT_EQ(test_hooks.reset_calls.load(), before + 1);
  EmuPinWrite(52, 0);
  EXPECT_EQ(test_hooks.reset_calls.load(), before + 1);  // falling edge: nothing
  EmuPinWrite(52, 1);
  EXPECT_EQ(test_hooks.reset_calls.load(), before + 2);
  EmuPinWrite(52, 0);
  EmuPinWrite(52, 2);  // not exactly 1: no edge
  EXPECT_EQ(test_hooks.reset_calls.load(), before + 2);
  EXPECT_EQ(EmuPinLevel(52), 2);
}

TEST(HostPins, Pin8PowersTheModemOnlyAsAnOutput) {
  uint32_t before = test_hooks.power_on_calls.load();
  EmuPinMode(8, INPUT);  // level becomes 1
  EmuPinWrite(8, 0);
  EmuPinWrite(8, 1);  // an input: only stored
  EXPECT_EQ(test_hooks.power_on_calls.load(), before);
  EmuPinMode(8, OUTPUT);
  EmuPinWrite(8, 1);  // level was 1 already: no edge
  EXPECT_EQ(test_hooks.power_on_calls.load(), before);
  EmuPinWrite(8, 0);
  EmuPinWrite(8, 1);
  EXPECT_EQ(test_hooks.power_on_calls.load(), before + 1);
}

TEST(HostPins, KeyMatrixReturnLines) {
  key_matrix[7][7] = 1;
  key_matrix[3][8] = 1;
  SetSelect(63);
  EXPECT_EQ(EmuPinRead(39), 0);  // row 7, column 7
  EXPECT_EQ(EmuPinRead(40), 0);  // row 3, column 8
  key_matrix[7][7] = 0;
  key_matrix[3][8] = 0;
  EXPECT_EQ(EmuPinRead(39), 1);
  EXPECT_EQ(EmuPinRead(40), 1);
  key_matrix[2][5] = 1;  // select = row | column << 3
  SetSelect(2 | 5 << 3);
  EXPECT_EQ(EmuPinRead(39), 0);
  // A select line at a level other than exactly 1 counts as 0.
  EmuPinWrite(33 + 3, 2);
  EXPECT_EQ(EmuPinRead(39), 1);
  key_matrix[2][5] = 0;
}

TEST(HostPins, HostLinesAndPlainPins) {
  joystick_lines[4] = 1;
  EXPECT_EQ(EmuPinRead(10), 0);
  joystick_lines[4] = 0;
  EXPECT_EQ(EmuPinRead(10), 1);
  joystick_lines[0] = 1;
  EmuPinMode(3, OUTPUT);  // special pins ignore their mode
  EXPECT_EQ(EmuPinRead(3), 0);
  joystick_lines[0] = 0;
  EXPECT_EQ(EmuPinRead(12), 1);
  test_hooks.has_socket = true;
  EXPECT_EQ(EmuPinRead(12), 0);
  test_hooks.has_socket = false;
  EXPECT_EQ(EmuPinRead(53), 1);
  EmuPinMode(20, OUTPUT);
  EmuPinWrite(20, 7);
  EXPECT_EQ(EmuPinRead(20), 7);
  EmuPinMode(20, INPUT_PULLUP);
  EXPECT_EQ(EmuPinRead(20), 1);
  EXPECT_EQ(EmuPinLevel(20), 1);
  EmuPinWrite(200, 1);  // ignored
  EXPECT_EQ(EmuPinRead(200), 1);
  EXPECT_EQ(EmuPinRead(-1), 1);
  EXPECT_EQ(EmuPinLevel(128), 1);
  EXPECT_EQ(EmuPinHandle(52), 52);
}

}  // namespace
