// Serial ports: queues, caps, transcript and pacing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "emulator/host.h"
#include "tests/emulator/test_support.h"

namespace {

// Restores throttled pacing at factor 1.0 when the test ends, even after an early ASSERT return,
// so later tests in the binary are not left unpaced.
struct SpeedGuard {
  ~SpeedGuard() { EmuSetSpeed(true, 1.0); }
};

TEST(HostSerialConsole, PrintlnIsTwoWritesAndPeekMatchesRead) {
  // The count covers both writes: "OK" plus the CR LF line end gives 4 bytes.
  EXPECT_EQ(EmuSerialPrintln(Serial, "OK"), 4u);
  EXPECT_EQ(EmuConsoleOutputTail(4), "OK\r\n");
  EXPECT_EQ(Serial.available(), 0);
  EXPECT_EQ(Serial.read(), -1);
  EXPECT_EQ(Serial.peek(), -1);
  EmuConsoleInput(std::string("ab"));
  EXPECT_EQ(Serial.available(), 2);
  EXPECT_EQ(Serial.peek(), 'a');
  EXPECT_EQ(Serial.read(), 'a');
  EXPECT_EQ(Serial.read(), 'b');
  EXPECT_EQ(Serial.read(), -1);
}

TEST(HostSerialConsole, TranscriptIsCutToLast4096BytesPast65536) {
  std::string big(70000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  Serial.write(reinterpret_cast<const uint8_t*>(big.data()), big.size());
  // The 70000 bytes push the transcript past 65536, so only the last 4096 are kept. Later writes
  // add to that 4096-byte remainder, giving 4106.
  EXPECT_EQ(EmuConsoleOutputTail(100000), big.substr(big.size() - 4096));
  Serial.print("0123456789");
  std::string tail = EmuConsoleOutputTail(100000);
  EXPECT_EQ(tail.size(), 4106u);
  EXPECT_EQ(tail.substr(4096), "0123456789");
  EXPECT_EQ(EmuConsoleOutputTail(3), "789");
}

TEST(HostSerialConsole, ReaderPassesEveryByteOfStandardInput) {
  // Binary bytes (a NUL among them) reach port 0 unchanged, as the console's
  // modem relay needs; long lines arrive whole, in pieces.
  std::string input("a\0b\n", 4);
  input += std::string(600, 'x') + "\n" + std::string("\0\0tail", 6);
  std::string folder = MakeScratchFolder();
  std::string path = folder + "/stdin.bin";
  WriteWholeFile(path, input);
  // The process's standard input is reopened on the file. Removing the path and folder afterwards
  // still leaves the open stream readable.
  ASSERT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
  std::remove(path.c_str());
  std::remove(folder.c_str());
  // Port 0 is drained first so that bytes queued by earlier tests do not come before the expected
  // input.
  while (Serial.read() != -1) {
  }
  EmuConsoleReaderThread();  // returns at the end of the input
  std::string got;
  for (int b; (b = Serial.read()) != -1;) got += static_cast<char>(b);
  EXPECT_EQ(got, input);
}

TEST(HostSerialBoards, ReplyQueuesDropBeyond4096AndKeepOrder) {
  // The queues keep the first 4096 bytes and drop later ones. Serial2 yields i & 0xFF for i below
  // 4096, and 1500 three-byte replies (4500 bytes) also stop at 4096.
  for (int i = 0; i < 5000; ++i) EmuVideoPortPush(static_cast<uint8_t>(i));
  const uint8_t reply[3] = {7, 8, 9};
  for (int i = 0; i < 1500; ++i) EmuSoundBoardReply(reply, 3);
  EXPECT_EQ(Serial2.available(), 4096);
  EXPECT_EQ(Serial3.available(), 4096);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(Serial2.read(), i & 0xFF);
  EXPECT_EQ(Serial2.read(), -1);
  EXPECT_EQ(Serial3.read(), 7);
  EXPECT_EQ(Serial2.peek(), -1);
  EXPECT_EQ(Serial3.peek(), -1);
  // A port number with no queue reports every byte as written, but it stores and returns nothing.
  SerialPort bad{9};
  EXPECT_EQ(bad.write(reply, 3), 3u);
  EXPECT_EQ(bad.available(), 0);
  EXPECT_EQ(bad.read(), -1);
}

// Both writers append here in arrival order, so "vidsnd" also shows that Serial2's bytes arrive
// before Serial3's.
std::string written;
void Collect(const uint8_t* bytes, size_t n) { written.append(reinterpret_cast<const char*>(bytes), n); }

TEST(HostSerialBoards, WritesReachInstalledWriters) {
  EmuSetVideoPortWriter(Collect);
  EmuSetSoundPortWriter(Collect);
  Serial2.print("vid");
  Serial3.print("snd");
  Serial1.print("ignored");  // no modem in this table: swallowed
  EXPECT_EQ(written, "vidsnd");
}

TEST(HostLinkPacing, ByteTimeOnlyWhileThrottled) {
  SpeedGuard guard;
  EmuLinkSetBaud(2, 115200);
  // 10 * 1e9 / 115200 = 86805.5 ns, truncated to 86805.
  EXPECT_EQ(EmuLinkByteTime(2), 86805);
  EmuLinkSetBaud(2, 0);  // ignored
  EXPECT_EQ(EmuLinkByteTime(2), 86805);
  // Port 4 was never given a rate, so it has no byte time.
  EXPECT_EQ(EmuLinkByteTime(4), 0);
  EmuSetSpeed(false, 0);
  EXPECT_EQ(EmuLinkByteTime(2), 0);
}

TEST(HostLinkPacing, WriterRunsAtMost128BytesAheadOfTheLine) {
  SpeedGuard guard;
  EmuSetSpeed(true, 1.0);
  Serial3.begin(115200);
  // 1152 * 86805 ns is about 100 ms.
  std::string frame(1152, 'z');  // 100 ms of line time
  auto t0 = std::chrono::steady_clock::now();
  Serial3.write(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
  // The write returns once no more than 128 bytes are still unsent, so at least (1152 - 128) *
  // 86805 ns, about 88.9 ms, must have passed, less the 20 ms slack.
  auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
  // Sleeps may be shortened by up to 20 ms of earlier oversleep on this thread.
  EXPECT_GE(took, (1152 - 128) * 86805LL - 20000000);
  Serial3.flush();  // until the last byte has left
  took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
  // Flush waits for all 1152 byte times, about 100 ms from t0.
  EXPECT_GE(took, 1152 * 86805LL - 20000000);
}

// Stderr is captured across both calls, so the single expected line proves that the all-zero call
// printed nothing. Counter index 3 appears as the fourth field, D2.
TEST(HostLinkErrors, ReportsCountersOnlyWhenAnyIsSet) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(EmuCheckLinkErrors("after"));
  test_hooks.link_counters[3] = 2;
  EXPECT_FALSE(EmuCheckLinkErrors("after"));
  test_hooks.link_counters[3] = 0;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "after: link errors B0 M0 O0 D2 F0, 0 bytes turned away\n");
}

}  // namespace
