// The driver against the real emulated modem and a TCP peer on 127.0.0.1:
// start, a packet-mode connection with data both ways, damaged packets asked
// for again, hang-up and a peer that closes.
#include <mutex>

#include "boards/modem/modem_internal.h"
#include "tests/support/net_fixture.h"

namespace net_test {
namespace {

// Bytes step by 131 from the seed, modulo 256. CR, LF and 0x11 are forced into places 1 to 3, so
// the data path is shown to pass control bytes unchanged. n must be at least 4.
std::string Pattern(size_t n, int seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 131 + seed) & 0xFF));
  s[1] = '\r';
  s[2] = '\n';
  s[3] = 0x11;
  return s;
}

// Reads n bytes through the byte stream (bounded).
std::string ReadStream(size_t n) {
  std::string got;
  // Drains what is available on each poll and stops early once the connection drops, so fewer than
  // n bytes can come back.
  WaitUntil([&] {
    while (got.size() < n && net_available()) got.push_back(static_cast<char>(net_read_byte()));
    return got.size() >= n || !net_connected();
  });
  return got;
}

TEST_F(RealModemTest, AnswersWithEchoOnAndRefusesUnknownCommands) {
  EXPECT_TRUE(modem_alive(kWaitMs));  // the echo "AT" is skipped
  // ATA is refused.
  EXPECT_FALSE(modem_command_expect("ATA", "OK", kWaitMs, nullptr, 0));
  std::vector<std::string> lines;
  EXPECT_TRUE(modem_query("ATI3I6", kWaitMs,
                          [](const char* line, void* user) {
                            static_cast<std::vector<std::string>*>(user)->push_back(line);
                          },
                          &lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"host network", "02:4E:77:00:00:01"}));
}

TEST_F(RealModemTest, ConnectCarriesDataBothWaysAndHangsUp) {
  Peer peer;
  uint32_t generation = net_generation();
  ASSERT_TRUE(net_connect("127.0.0.1", peer.port()));
  ASSERT_TRUE(peer.Accept());
  EXPECT_TRUE(net_connected());
  EXPECT_FALSE(net_connect_failed());
  EXPECT_EQ(net_generation(), generation + 1);
  {
    // modem_state is read under modem_lock, the lock that guards it.
    std::lock_guard<std::mutex> lock(modem_lock);
    EXPECT_EQ(net_conn_id, static_cast<uint8_t>(modem_state.connection_number));
  }
  EXPECT_TRUE(modem_carrier());

  const std::string out = Pattern(600, 5);  // three pieces
  net_write(U8(out), static_cast<uint16_t>(out.size()));
  EXPECT_EQ(peer.Receive(out.size()), out);

  const std::string in = Pattern(700, 9);  // more than one packet of 255
  ASSERT_TRUE(peer.Send(in));
  EXPECT_EQ(ReadStream(in.size()), in);

  EXPECT_TRUE(net_hang_up());
  EXPECT_FALSE(net_connected());
  bool closed = false;
  peer.Receive(1, net_test::kWaitMs, &closed);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(modem_carrier());
  EXPECT_TRUE(modem_alive(kWaitMs));  // command mode with echo again
}

TEST_F(RealModemTest, DamagedPacketsArriveIntact) {
  {
    std::lock_guard<std::mutex> lock(modem_lock);
    modem_state.corrupt_interval = 1;  // every packet is damaged on its way
    // The counter starts at 0, so it counts only this test's packets.
    modem_state.packet_counter = 0;
  }
  Peer peer;
  ASSERT_TRUE(net_connect("127.0.0.1", peer.port()));
  ASSERT_TRUE(peer.Accept());
  const std::string in = Pattern(400, 3);
  ASSERT_TRUE(peer.Send(in));
  EXPECT_EQ(ReadStream(in.size()), in);
  std::lock_guard<std::mutex> lock(modem_lock);
  // 400 bytes need at least two packets of up to 255 bytes.
  EXPECT_GE(modem_state.packet_counter, 2u);
  // Damage is switched off again while the lock is still held, so later tests see clean packets.
  modem_state.corrupt_interval = 0;
}

TEST_F(RealModemTest, PeerThatClosesEndsTheConnection) {
  Peer peer;
  ASSERT_TRUE(net_connect("127.0.0.1", peer.port()));
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(peer.Send("bye"));
  peer.CloseClient();
  EXPECT_EQ(ReadStream(3), "bye");
  EXPECT_TRUE(WaitUntil([] {
    // Called for its effect: reading the stream is how the driver notices that the peer closed.
    net_available();
    return !net_connected();
  }));
  // A connection closed by the peer is not a failed connect, and hanging up afterwards still
  // reports true.
  EXPECT_FALSE(net_connect_failed());
  EXPECT_TRUE(net_hang_up());
}

TEST_F(RealModemTest, ConnectToAClosedPortFails) {
  uint16_t port;
  {
    Peer gone;
    // The peer is destroyed at the end of the block, so its port is closed when it is dialled.
    port = gone.port();
  }
  uint32_t generation = net_generation();
  EXPECT_FALSE(net_connect("127.0.0.1", port));
  EXPECT_TRUE(net_connect_failed());
  EXPECT_FALSE(net_connected());
  // A failed connect leaves the generation as it was.
  EXPECT_EQ(net_generation(), generation);
}

}  // namespace
}  // namespace net_test
