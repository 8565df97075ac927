// Packet mode against a scripted modem: the CRC-8, fetching (header forms,
// damaged packets and their repeats, the end of the connection) and sending
// in checked pieces.
#include <algorithm>
#include <memory>
#include <string>

#include "tests/support/net_fixture.h"

namespace net_test {
namespace {

// Fixed expected values. The empty input and a lone zero byte both come out as 0. The value for
// "abc" is used again below as the ATS42 figure for a three-byte send.
TEST(PacketCrc8, KnownValues) {
  struct Case {
    std::string data;
    uint8_t crc;
  } cases[] = {
      {"", 0},
      {"123456789", 0xA1},
      {"abc", 66},
      {std::string(1, '\0'), 0},
      {std::string(1, '\x01'), 0x5E},
  };
  for (const Case& c : cases) EXPECT_EQ(packet_crc8(U8(c.data), c.data.size()), c.crc) << c.data;
}

TEST(PacketCrc8, AgreesWithTheModem) {
  std::string data;
  // The byte values i*37+11, cut to a char, vary byte to byte over 300 bytes, more than one
  // 255-byte piece holds.
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(i * 37 + 11));
  // n runs 0, 13, 26 … 299, so an empty prefix and lengths on both sides of 255 are checked
  // against the emulated modem's own CRC.
  for (size_t n = 0; n <= data.size(); n += 13)
    EXPECT_EQ(packet_crc8(U8(data), n), EmuModemCrc8(U8(data), n)) << n;
}

// The header packet_fetch looks for: id, length and CRC as decimal numbers between brackets, ended
// by CR LF.
std::string Header(int id, size_t length, uint8_t crc) {
  return "[ " + std::to_string(id) + " " + std::to_string(length) + " " + std::to_string(crc) + " ]\r\n";
}
// A well-formed packet with the right CRC. The id defaults to 7 and is not checked by the fetches
// below.
std::string Packet(const std::string& data, int id = 7) {
  return Header(id, data.size(), packet_crc8(U8(data), data.size())) + data;
}
// What the last fetch left: packet_size bytes of packet_buffer.
std::string Buffered() { return Bytes(packet_buffer, packet_size); }

class PacketTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    // Every packet test starts from an established connection.
    Connect();
  }
  // Answers DC1 and each ATL0 with the next of `copies` (the last one repeats).
  void AnswerPackets(std::vector<std::string> copies) {
    // The counter sits behind a shared_ptr so the copy of the lambda stored in modem.answer keeps
    // counting across calls.
    auto index = std::make_shared<size_t>(0);
    modem.answer = [copies, index](const std::string& c) {
      // Only DC1 (the first request) and ATL0 (the repeat) get packet text; any other command gets
      // OK.
      if (c != "\x11" && c != "ATL0") return Reply("OK");
      // std::min holds the index at the last copy, so that copy answers every later request.
      // `copies` must not be empty.
      std::string out = copies[std::min(*index, copies.size() - 1)];
      ++*index;
      return out;
    };
  }
};

TEST_F(PacketTest, FetchTakesAPacketWhoseDataHoldsLineBytes) {
  // The data holds CR LF, DC1 and a NUL, so the fetch must read the data by the header's length,
  // not by lines. The noise line before the header is skipped.
  const std::string data("a\r\nb\x11\r\n\0z", 9);
  AnswerPackets({"\r\nnoise\r\n" + Packet(data)});
  ASSERT_TRUE(packet_fetch());
  EXPECT_EQ(Buffered(), data);
  EXPECT_EQ(modem.sent, "\x11");
  EXPECT_EQ(modem.Count("ATL0"), 0u);
}

TEST_F(PacketTest, HeaderForms) {
  struct Case {
    std::string header;
    bool result;
  } cases[] = {
      {"[ 1 2 3 66 ]\r\n", true},     // four numbers: length third, CRC fourth
      {"[1 3 66]\r\n", true},          // spaces are optional
      {"[ 3 66 ]\r\n", false},         // two numbers: skipped, then the time-out
      {"[ 1 -3 66 ]\r\n", false},      // negative length: skipped
      {"x[ 1 3 66 ]\r\n", false},      // not at the start of the line
  };
  // packet_reset and EmptyPortOne clear what a failed case left, so no case feeds the next.
  for (const Case& c : cases) {
    AnswerPackets({c.header + "abc"});
    packet_reset();
    EXPECT_EQ(packet_fetch(), c.result) << c.header;
    if (c.result) {
      EXPECT_EQ(Buffered(), "abc") << c.header;
    }
    // A header that does not parse is never asked for again. Only packets that arrive damaged are.
    EXPECT_EQ(modem.Count("ATL0"), 0u) << c.header;
    modem.commands.clear();
    EmptyPortOne();
  }
}

TEST_F(PacketTest, EmptyPacketIsNoDataAndNotAskedForAgain) {
  // Length 0 means no data. It does not end the connection and is not repeated.
  AnswerPackets({"[ 2 0 0 ]\r\n"});
  EXPECT_FALSE(packet_fetch());
  EXPECT_EQ(packet_size, 0);
  EXPECT_EQ(modem.Count("ATL0"), 0u);
  EXPECT_TRUE(net_connected());
}

TEST_F(PacketTest, DamagedPacketsAreAskedForAgain) {
  const std::string good = Packet("hello");
  // Flipping the lowest bit makes the CRC wrong by one bit.
  const std::string bad_crc = Header(7, 5, packet_crc8(U8(std::string("hello")), 5) ^ 1) + "hello";
  // A length of 256 is refused.
  const std::string too_long = Header(7, 256, 0);
  // The header promises 6 bytes but only 5 follow.
  const std::string short_data = Header(7, 6, 0) + "hello";

  // Each damaged copy costs one ATL0, and the fourth answer is good, so three repeats are counted.
  AnswerPackets({bad_crc, too_long, short_data, good});
  ASSERT_TRUE(packet_fetch());
  EXPECT_EQ(Buffered(), "hello");
  EXPECT_EQ(modem.Count("ATL0"), 3u);
  EXPECT_EQ(modem.sent.substr(0, 1), "\x11");
  EXPECT_EQ(std::count(modem.sent.begin(), modem.sent.end(), '\x11'), 1);  // DC1 once per fetch
}

TEST_F(PacketTest, FourthBadCopyGivesUp) {
  const std::string bad_crc = Header(7, 3, 0) + "abc";
  // The same bad copy every time: the first answer plus three ATL0 repeats, then the fetch gives
  // up without hanging up.
  AnswerPackets({bad_crc});
  EXPECT_FALSE(packet_fetch());
  EXPECT_EQ(modem.Count("ATL0"), 3u);
  EXPECT_TRUE(net_connected());
}

TEST_F(PacketTest, NoCarrierEndsTheConnectionInsideAFetch) {
  // The NO CARRIER line ends the connection mid-fetch. The packet behind it must be discarded, not
  // read.
  AnswerPackets({Reply("NO CARRIER 7") + Packet("late")});
  EXPECT_FALSE(packet_fetch());
  EXPECT_FALSE(net_connected());
  EXPECT_EQ(Serial1.available(), 0);  // what followed was dropped
}

TEST_F(PacketTest, NoHeaderInTimeIsNoData) {
  // An empty answer means no header before the time-out. The fetch gives no data and sends no
  // ATL0, since nothing damaged came.
  AnswerPackets({""});
  EXPECT_FALSE(packet_fetch());
  EXPECT_EQ(modem.Count("ATL0"), 0u);
}

TEST_F(PacketTest, ByteStreamFetchesWhileConnected) {
  AnswerPackets({Packet("ab"), Packet("c")});
  ASSERT_TRUE(net_available());
  EXPECT_EQ(net_read_byte(), 'a');
  EXPECT_TRUE(net_available());  // from the buffer, no request
  EXPECT_EQ(modem.sent, "\x11");
  EXPECT_EQ(net_read_byte(), 'b');
  // Used up: the next read asks for the next packet.
  EXPECT_EQ(net_read_byte(), 'c');
  // A zero-length packet answers the next request once the buffer is used up.
  AnswerPackets({"[ 0 0 0 ]\r\n"});
  EXPECT_FALSE(net_available());
  EXPECT_EQ(net_read_byte(), 0);  // nothing came
}

TEST_F(PacketTest, SendCutsDataIntoCheckedPieces) {
  modem.answer = AlwaysOk;
  std::string data;
  // Bytes 0 to 255 repeated. 600 bytes split as 255 + 255 + 90.
  for (int i = 0; i < 600; ++i) data.push_back(static_cast<char>(i));
  packet_send(U8(data), static_cast<uint16_t>(data.size()));
  ASSERT_EQ(modem.packets.size(), 3u);
  const size_t sizes[3] = {255, 255, 90};
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    std::string piece = data.substr(at, sizes[i]);
    EXPECT_EQ(modem.packets[i], piece);
    // Each piece is announced by ATS42=<crc of that piece>T<its length> before its bytes go out.
    EXPECT_EQ(modem.commands[i], "ATS42=" + std::to_string(packet_crc8(U8(piece), piece.size())) + "T" +
                                     std::to_string(sizes[i]));
    at += sizes[i];
  }

  modem.commands.clear();
  net_write(U8(std::string("abc")), 3);
  // net_write takes the same path. Three bytes make one piece, and 66 matches the known CRC of
  // "abc".
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"ATS42=66T3"}));
}

TEST_F(PacketTest, RefusedPieceIsTriedThreeTimesThenTheRestDropped) {
  // Every command is refused.
  modem.answer = [](const std::string&) { return Reply("ERROR 1") + Reply("ERROR"); };
  std::string data(300, 'q');
  packet_send(U8(data), 300);
  EXPECT_EQ(modem.packets.size(), 3u);
  // The first 255-byte piece is sent three times. The remaining 45 bytes are never announced, so
  // only three commands exist.
  EXPECT_EQ(modem.Count("ATS42=" + std::to_string(packet_crc8(U8(data), 255)) + "T255"), 3u);
  EXPECT_EQ(modem.commands.size(), 3u);
}

TEST_F(PacketTest, SendStopsOnceTheConnectionIsGone) {
  // The first piece's answer ends the connection; its try runs out and no
  // further try or piece follows.
  modem.answer = [](const std::string&) { return Reply("NO CARRIER 7") + Reply("ERROR"); };
  std::string data(300, 'q');
  packet_send(U8(data), 300);
  EXPECT_FALSE(net_connected());
  // Only one copy of the first piece went out before the lost connection stopped the send.
  EXPECT_EQ(modem.packets.size(), 1u);
}

}  // namespace
}  // namespace net_test
