// Real TCP connections to a peer on 127.0.0.1: online data both ways, Telnet
// negotiation, the escape, carrier on pin 12, packet mode and closed calls.
#include <cstdlib>

#include "tests/boards/modem/modem_fixture.h"

namespace modem_test {
namespace {

const std::string kOk = Text("OK");

class ModemLinkTest : public ModemTest {
 protected:
  void SetUp() override {
    ModemTest::SetUp();
    WireModem();
    EmuPinMode(12, 0);
    Quiet();
  }
  void TearDown() override {
    ModemTest::TearDown();
    UnwireModem();
  }
  // Dials the peer and reads the answer; the peer takes the call.
  void Dial(const char* command) {
    Write(std::string(command) + peer.address() + "\r");
    ASSERT_EQ(Drain(), Text("CONNECT 1"));
    ASSERT_TRUE(peer.Accept());
  }
  size_t SocketBuffered() {
    std::lock_guard<std::mutex> lock(modem_lock);
    return modem_state.socket_buffer.size();
  }
  Peer peer;
};

TEST_F(ModemLinkTest, SerialPortOneAndPinEightReachTheModem) {
  EmuPinMode(8, 1);
  EmuPinWrite(8, 0);
  Serial1.print("ATE0\r");
  EmuPinWrite(8, 1);  // rising edge: power-on, echo on again
  std::string out;
  WaitUntil([&] {
    while (Serial1.available() > 0) out.push_back(static_cast<char>(Serial1.read()));
    return out.find("READY.\r\n") != std::string::npos;
  });
  EXPECT_EQ(out, "Zimodem ESP8266 Firmware v4.0.2\r\nCONNECTED TO home\r\nREADY.\r\n");
  Serial1.print("ATI6\r");
  out.clear();
  while (Serial1.available() > 0) out.push_back(static_cast<char>(Serial1.read()));
  EXPECT_EQ(out, "ATI6\r" + Text("02:4E:77:00:00:01") + kOk);
  EmuPinWrite(8, 1);  // no edge: nothing happens
  EXPECT_EQ(Serial1.available(), 0);
  EmuPinMode(8, 0);
}

TEST_F(ModemLinkTest, RawCallCarriesDataBothWaysAndReportsTheClose) {
  EXPECT_EQ(EmuPinRead(12), 1);
  Dial("ATD");
  EXPECT_TRUE(EmuModemHasSocket());
  EXPECT_EQ(EmuPinRead(12), 0);  // carrier while connected

  Write(std::string("hello\xFF+\0", 8));  // online: bytes go out as they are
  EXPECT_EQ(peer.Receive(8), std::string("hello\xFF+\0", 8));
  peer.Send(std::string("wor\xFFld\r\n", 8));  // no Telnet: nothing is filtered
  EXPECT_EQ(ReadUntil("\n"), std::string("wor\xFFld\r\n", 8));

  peer.CloseClient();
  EXPECT_EQ(ReadUntil("NO CARRIER"), Text("NO CARRIER"));
  EXPECT_FALSE(EmuModemHasSocket());
  EXPECT_EQ(EmuPinRead(12), 1);
  Write("ATI3\r");  // command mode again
  EXPECT_EQ(Drain(), Text("host network") + kOk);
}

TEST_F(ModemLinkTest, WritingToAClosedPeerIsSurvived) {
  Dial("ATD");
  peer.CloseClient();
  // Keep writing while the close travels: no signal ends the process, and
  // the call is reported once.
  std::string out;
  WaitUntil([&] {
    Write("data");
    out += Drain();
    return out.find("NO CARRIER") != std::string::npos;
  });
  EXPECT_EQ(out, Text("NO CARRIER"));
  EXPECT_FALSE(EmuModemHasSocket());
}

TEST_F(ModemLinkTest, RefusedConnectsAnswerNoCarrier) {
  std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
  Write("ATD" + closed + "\r");
  Write("ATC\"" + closed + "\"\r");
  Write("ATDT127.0.0.1 " + std::to_string(ClosedPort()) + "\r");
  EXPECT_EQ(Drain(), Text("NO CARRIER") + Text("NO CARRIER") + Text("NO CARRIER"));
  EXPECT_FALSE(EmuModemHasSocket());
}

TEST_F(ModemLinkTest, WritingBeforeReadingConnectDropsTheCall) {
  Write("ATD" + peer.address() + "\r");
  ASSERT_TRUE(peer.Accept());
  Write("x");  // CONNECT 1 is still unread
  EXPECT_EQ(Drain(), Text("NO CARRIER"));
  EXPECT_FALSE(EmuModemHasSocket());
  EXPECT_EQ(peer.Receive(1), "");  // the byte never went out; the peer sees the close
  Write("ATI3\r");
  EXPECT_EQ(Drain(), Text("host network") + kOk);
}

TEST_F(ModemLinkTest, TelnetNegotiationIsAnsweredAndFiltered) {
  Dial("ATDT");
  const std::string iac = "\xFF";
  peer.Send(iac + "\xFD\x18" + iac + "\xFB\x01" + "a" + iac + "\xFB\x05" + iac + "\xFF" + "b" +
            iac + "\xFD\x1F" + iac + "\xFB\x03" + iac + "\xFC\x01" + iac + "\xFE\x03" +
            iac + "\xFA\x18\x01" + iac + "\xF0" + "c");
  // DO TTYPE without a type: WONT; WILL ECHO and WILL SGA: DO; other WILL:
  // DONT; other DO: WONT; WONT, DONT and the subnegotiation: no answer.
  EXPECT_EQ(peer.Receive(15), iac + "\xFC\x18" + iac + "\xFD\x01" + iac + "\xFE\x05" + iac + "\xFC\x1F" +
                                  iac + "\xFD\x03");
  EXPECT_EQ(ReadUntil("c"), "a\xFF" "bc");
  EXPECT_EQ(peer.ReceiveNow(), "");

  Write("\xFF" "d");  // a data 0xFF goes out twice
  EXPECT_EQ(peer.Receive(3), "\xFF\xFF" "d");
}

TEST_F(ModemLinkTest, TelnetTerminalTypeIsOfferedOnceSet) {
  Write("AT&S41=\"Velka-ANSI\"\r");
  EXPECT_EQ(Drain(), kOk);
  Dial("ATDT");
  const std::string iac = "\xFF";
  peer.Send(iac + "\xFD\x18");
  EXPECT_EQ(peer.Receive(3), iac + "\xFB\x18");
  peer.Send(iac + "\xFA\x18\x01" + iac + "\xF0");
  std::string is = iac + "\xFA\x18" + std::string(1, '\0') + "Velka-ANSI" + iac + "\xF0";
  EXPECT_EQ(peer.Receive(is.size()), is);
  EXPECT_EQ(Drain(), "");
}

TEST_F(ModemLinkTest, EscapeAfterQuietKeepsTheCall) {
  Dial("ATD");
  // "+++" right after other data stays data.
  Write("x+++");
  EXPECT_EQ(peer.Receive(4), "x+++");
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  Write("y");
  EXPECT_EQ(peer.Receive(1), "y");
  EXPECT_EQ(Drain(), "");
  {
    std::lock_guard<std::mutex> lock(modem_lock);
    EXPECT_TRUE(modem_state.online);
  }

  // After a second of quiet, "+++" and another second of quiet: command mode.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Write("+++");
  EXPECT_EQ(peer.Receive(3), "+++");  // the escape is sent too
  EXPECT_EQ(ReadUntil("OK"), kOk);
  EXPECT_TRUE(EmuModemHasSocket());
  Write("ATI3\r");
  EXPECT_EQ(Drain(), Text("host network") + kOk);
  peer.Send("held");  // the call still carries data
  EXPECT_EQ(ReadUntil("held"), "held");
  Write("ATO\r");
  EXPECT_EQ(Drain(), Text("CONNECT 1"));
  Write("back");
  EXPECT_EQ(peer.Receive(4), "back");
  EXPECT_EQ(peer.ReceiveNow(), "");  // no command bytes went to the peer

  // Hanging up while in command mode: no NO CARRIER, no carrier.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Write("+++");
  ASSERT_EQ(ReadUntil("OK"), kOk);
  Write("ATH\r");
  EXPECT_EQ(Drain(), kOk);
  EXPECT_EQ(EmuPinRead(12), 1);
}

TEST_F(ModemLinkTest, PacketModeFetchesSendsAndReportsTheClose) {
  Write("ATF3S40=4\r");
  EXPECT_EQ(Drain(), kOk);
  Write("ATC\"" + peer.address() + "\"\r");
  std::string connect = Drain();
  ASSERT_EQ(connect.rfind("\r\nCONNECT ", 0), 0u) << connect;
  std::string number = connect.substr(10, connect.size() - 12);
  ASSERT_TRUE(peer.Accept());
  EXPECT_TRUE(EmuModemHasSocket());
  EXPECT_EQ(EmuPinRead(12), 0);

  peer.Send("0123456789");
  ASSERT_TRUE(WaitUntil([&] { return SocketBuffered() == 10; }));
  EXPECT_EQ(Drain(), "");  // packet data waits for requests
  auto packet = [&](const std::string& data) {
    return "[ " + number + " " + std::to_string(data.size()) + " " +
           std::to_string(EmuModemCrc8(reinterpret_cast<const uint8_t*>(data.data()), data.size())) + " ]\r\n" + data;
  };
  Write("\x11");
  EXPECT_EQ(Drain(), packet("0123"));
  Write("\x11\x11");
  EXPECT_EQ(Drain(), packet("4567") + packet("89"));
  Write("ATL\r");
  EXPECT_EQ(Drain(), packet("89"));
  Write("\x11");
  EXPECT_EQ(Drain(), "[ 0 0 0 ]\r\n");

  // Packets to the peer: without a check, with a matching CRC, with a wrong one.
  Write("ATT3\rabc");
  EXPECT_EQ(Drain(), kOk);
  EXPECT_EQ(peer.Receive(3), "abc");
  uint8_t crc = EmuModemCrc8(reinterpret_cast<const uint8_t*>("xyz"), 3);
  Write("ATS42=" + std::to_string(crc) + "\rATT3\rxyz");
  Write("ATT3\rxyz");  // S42 keeps its value
  Write("ATS42=" + std::to_string(crc ^ 1) + "\rATT3\rxyq");
  Write("ATS42=999\rATT1\rz");  // a CRC that cannot match
  EXPECT_EQ(Drain(), kOk + kOk + kOk + kOk + Text("ERROR") + kOk + Text("ERROR"));
  EXPECT_EQ(peer.Receive(6), "xyzxyz");
  EXPECT_EQ(peer.ReceiveNow(), "");

  // The remote closes: the call ends for the carrier at once, the report
  // comes once its data has been fetched.
  Write("ATS42=\r");
  Drain();
  {
    std::lock_guard<std::mutex> lock(modem_lock);
    modem_state.s42 = -1;
  }
  peer.Send("zz");
  peer.CloseClient();
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(modem_lock);
    return modem_state.remote_closed;
  }));
  EXPECT_FALSE(EmuModemHasSocket());
  EXPECT_EQ(Drain(), "");
  Write("ATT1\rq");  // nothing to send it on
  EXPECT_EQ(Drain(), Text("ERROR"));
  Write("\x11");
  EXPECT_EQ(Drain(), packet("zz") + Text("NO CARRIER " + number));
  Write("\x11");
  EXPECT_EQ(Drain(), "[ 0 0 0 ]\r\n");
  Write("ATT1\r");
  EXPECT_EQ(Drain(), Text("ERROR"));
}

TEST_F(ModemLinkTest, PacketNumbersCountUpAndDc1IsPlainWithoutFlow3) {
  Write("ATC\"" + peer.address() + "\"\r");
  std::string first = Drain();
  ASSERT_TRUE(peer.Accept());
  ASSERT_EQ(first.rfind("\r\nCONNECT ", 0), 0u);
  const int number = std::stoi(first.substr(10));
  peer.CloseClient();
  // The close is reported on its own, ahead of the next dial's answer.
  const std::string closed = Text("NO CARRIER " + std::to_string(number));
  ASSERT_EQ(ReadUntil(closed), closed);
  Write("ATC\"" + peer.address() + "\"\r");
  std::string second = Drain();
  ASSERT_TRUE(peer.Accept());
  ASSERT_EQ(second.rfind("\r\nCONNECT ", 0), 0u);
  EXPECT_EQ(std::stoi(second.substr(10)), number + 1);
  // Flow value 4: DC1 is an ordinary character of the command line.
  Write("AT\x11I3\r");
  EXPECT_EQ(Drain(), Text("ERROR"));
}

TEST_F(ModemLinkTest, CorruptionSpoilsEveryNthPacketButNotTheKeptCopy) {
  setenv("VELKA_MODEM_CORRUPT", "3", 1);
  EmuModemConfigureFromEnvironment();
  unsetenv("VELKA_MODEM_CORRUPT");
  Write("ATF3S40=2\r");
  Write("ATC\"" + peer.address() + "\"\r");
  std::string connect = Drain();
  std::string number = connect.substr(connect.rfind(' ') + 1, connect.size() - connect.rfind(' ') - 3);
  ASSERT_TRUE(peer.Accept());
  peer.Send("aabbccddeeff");
  ASSERT_TRUE(WaitUntil([&] { return SocketBuffered() == 12; }));
  for (int i = 1; i <= 6; ++i) {
    std::string data(2, static_cast<char>('a' + i - 1));
    uint8_t crc = EmuModemCrc8(reinterpret_cast<const uint8_t*>(data.data()), 2);
    std::string header = "[ " + number + " 2 " + std::to_string(crc) + " ]\r\n";
    std::string sent = data;
    if (i % 3 == 0) sent[0] = static_cast<char>(sent[0] ^ 0x55);
    Write("\x11");
    EXPECT_EQ(Drain(), header + sent) << "packet " << i;
    if (i == 3) {
      Write("ATL0\r");  // the intact copy
      EXPECT_EQ(Drain(), header + data);
    }
  }
  Write("\x11");  // empty packets do not count
  EXPECT_EQ(Drain(), "[ 0 0 0 ]\r\n");
  EmuModemConfigureFromEnvironment();
}

TEST_F(ModemLinkTest, APeerThatStopsReadingDropsTheCall) {
  ModemSettings settings;
  settings.send_timeout_ms = 200;
  EmuModemSetSettings(settings);
  Dial("ATD");
  // The peer never reads: once every buffer between us is full, the send
  // gives up instead of holding the machine.
  std::string block(1 << 20, 'q');
  std::string out;
  WaitUntil([&] {
    Write(block);
    out += Drain();
    return out.find("NO CARRIER") != std::string::npos;
  }, 60000);
  EXPECT_EQ(out, Text("NO CARRIER"));
  EXPECT_FALSE(EmuModemHasSocket());
}

TEST_F(ModemLinkTest, APeerThatReadsSlowlyKeepsTheCall) {
  ModemSettings settings;
  settings.send_timeout_ms = 500;
  EmuModemSetSettings(settings);
  Dial("ATD");
  // One write far larger than the buffers between us, taken by the peer a
  // piece every few milliseconds: it takes seconds in all, but room is never
  // lacking for long, so the call stays up and every byte arrives.
  const size_t size = 8u << 20;
  std::thread writer([size] { Write(std::string(size, 'q')); });
  size_t got = 0;
  char buffer[32768];
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (got < size && std::chrono::steady_clock::now() < end) {
    pollfd p{peer.client(), POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = recv(peer.client(), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  writer.join();
  EXPECT_EQ(got, size);
  EXPECT_EQ(Drain(), "");
  EXPECT_TRUE(EmuModemHasSocket());
}

}  // namespace
}  // namespace modem_test
