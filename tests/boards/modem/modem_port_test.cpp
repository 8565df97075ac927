// Port 1's delivery as the firmware reads it through the host's port: the
// line's pace, the 4096 visible bytes, RTS with flow setting 0, the hold after
// a reboot banner, and the modem's lock never held at the pause gate.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "boards/modem/modem_port.h"
#include "emulator/board_layer.h"
#include "emulator/host.h"

namespace {

class ModemPortDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    EmuSetModemPortReader(&modem_port_reader);
    std::lock_guard<std::mutex> lock(modem_lock);
    modem_port = ModemPort{};
  }
  void TearDown() override {
    EmuSetModemPortReader(nullptr);
    EmuSetSpeed(true, 1.0);
  }
};

// Puts n bytes 0, 1, 2, ... into the modem's queue with the line idle since now.
void QueueModemBytes(size_t n) {
  std::lock_guard<std::mutex> lock(modem_lock);
  modem_port.modem_receive_queue.clear();
  for (size_t i = 0; i < n; ++i) modem_port.modem_receive_queue.push_back(static_cast<uint8_t>(i));
  modem_port.modem_visible = 0;
  modem_port.modem_lost = 0;
  modem_port.modem_next_due = EmuNowNs();
}

TEST_F(ModemPortDelivery, AtMost4096VisibleAndTheRestCountedLost) {
  EmuSetSpeed(true, 1.0);
  Serial1.begin(10);  // one byte a second, so the arithmetic below is exact
  QueueModemBytes(10000);
  {
    std::lock_guard<std::mutex> lock(modem_lock);
    modem_port.modem_next_due = EmuNowNs() - 4999500000000LL;  // 5000 bytes have fallen due
  }
  EXPECT_EQ(Serial1.available(), 4096);
  EXPECT_EQ(EmuModemTakeLostBytes(), 904u);
  EXPECT_EQ(EmuModemTakeLostBytes(), 0u);
  EXPECT_EQ(Serial1.peek(), -1);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(Serial1.read(), i & 0xFF);
  // The lost bytes were the oldest ones not yet visible: 4096 .. 4999.
  std::lock_guard<std::mutex> lock(modem_lock);
  EXPECT_EQ(modem_port.modem_visible, 0);
  ASSERT_FALSE(modem_port.modem_receive_queue.empty());
  EXPECT_EQ(modem_port.modem_receive_queue.front(), 5000 & 0xFF);
}

TEST_F(ModemPortDelivery, NeverShowsMoreThanTheQueueHolds) {
  // The modem emptied its queue (a hang-up) and left the visible count behind.
  EmuSetSpeed(true, 1.0);
  Serial1.begin(10);
  QueueModemBytes(0);
  {
    std::lock_guard<std::mutex> lock(modem_lock);
    modem_port.modem_visible = 5;
  }
  EXPECT_EQ(Serial1.available(), 0);
  EXPECT_EQ(Serial1.read(), -1);
}

TEST_F(ModemPortDelivery, FlatOutShowsEverythingAtOnce) {
  EmuSetSpeed(false, 0);
  QueueModemBytes(10000);
  EXPECT_EQ(Serial1.available(), 10000);
  EXPECT_EQ(EmuModemTakeLostBytes(), 0u);
}

TEST_F(ModemPortDelivery, RtsLowHoldsBackWhenFlowSettingIsZero) {
  EmuSetSpeed(true, 1.0);
  Serial1.begin(10);
  QueueModemBytes(100);
  {
    std::lock_guard<std::mutex> lock(modem_lock);
    modem_port.flow = 0;
    modem_port.modem_next_due = EmuNowNs() - 2500000000LL;
  }
  EmuPinMode(13, OUTPUT);
  EmuPinWrite(13, LOW);
  EXPECT_EQ(Serial1.available(), 0);
  EXPECT_EQ(Serial1.available(), 0);
  {
    std::lock_guard<std::mutex> lock(modem_lock);
    modem_port.flow = 4;  // with flow control on the modem's side, RTS does not matter
    modem_port.modem_next_due = EmuNowNs() - 2500000000LL;
  }
  EXPECT_EQ(Serial1.available(), 3);
  EmuPinWrite(13, HIGH);
}

TEST_F(ModemPortDelivery, HeldOutputJoinsTheQueueWhenDueAndReadsCountDown) {
  EmuSetSpeed(false, 0);
  QueueModemBytes(1);
  {
    std::lock_guard<std::mutex> lock(modem_lock);
    modem_port.held_queue = {'R', 'D'};
    modem_port.holding = true;
    modem_port.hold_due_ms = EmuMillisNoThrottle() + 100000;  // not yet
    modem_port.must_read = 2;
  }
  EXPECT_EQ(Serial1.available(), 1);
  {
    std::lock_guard<std::mutex> lock(modem_lock);
    modem_port.hold_due_ms = EmuMillisNoThrottle() - 5;
  }
  EXPECT_EQ(Serial1.available(), 3);
  EXPECT_EQ(Serial1.read(), 0);
  EXPECT_EQ(Serial1.read(), 'R');
  EXPECT_EQ(Serial1.read(), 'D');
  std::lock_guard<std::mutex> lock(modem_lock);
  EXPECT_FALSE(modem_port.holding);
  EXPECT_EQ(modem_port.must_read, 0u);
}

TEST_F(ModemPortDelivery, PausedFirmwareNeverWaitsHoldingTheModemLock) {
  EmuSetSpeed(true, 1.0);
  Serial1.begin(115200);
  QueueModemBytes(0);
  {
    std::lock_guard<std::mutex> lock(modem_lock);
    modem_port.held_queue = {'x'};
    modem_port.holding = true;  // delivery reads the clock for the hold
    modem_port.hold_due_ms = EmuMillisNoThrottle() + 100000;
  }
  EmuSetPaused(true);
  std::atomic<bool> done{false};
  std::thread firmware([&] {
    EmuProbeSpeed();
    EXPECT_EQ(Serial1.available(), 0);  // nothing: idles at the pause gate
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  {
    std::unique_lock<std::mutex> lock(modem_lock, std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());  // the script's modemlost would get through
  }
  EXPECT_EQ(EmuModemTakeLostBytes(), 0u);
  EmuSetPaused(false);
  firmware.join();
  EXPECT_TRUE(done.load());
  std::lock_guard<std::mutex> lock(modem_lock);
  modem_port.holding = false;
  modem_port.held_queue.clear();
}

}  // namespace
