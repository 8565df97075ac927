// Dialling a phone-book entry through the real emulated modem to a TCP peer on
// 127.0.0.1: the dial line, text arriving on the screen, keys reaching the
// peer, and which side speaks Telnet on ATD and ATDT calls.
#include <cstring>
#include <string>

#include "firmware/apps/terminal/terminal.h"
#include "tests/firmware/apps/terminal/terminal_fixture.h"
#include "tests/support/net_fixture.h"

using net_test::Peer;
using net_test::WaitUntil;

namespace {

class TerminalDial : public net_test::RealModemTest {
 protected:
  void SetUp() override {
    net_test::RealModemTest::SetUp();
    term.term_ring = ring_;
    term.rx_head = term.rx_tail = 0;
    term_test::ResetTerminalState(0, false);
  }
  void TearDown() override {
    term.term_ring = nullptr;
    term.term_modem_telnet = 0;
    term.telnet_state = 0;
    net_test::RealModemTest::TearDown();
  }
  // Runs the main loop's receive step until `done` or the bound.
  bool PumpUntil(const std::function<bool()>& done) {
    return WaitUntil([&] {
      terminal_pump_receive();
      int b;
      while ((b = term_ring_take()) >= 0) term_interpret_byte(static_cast<uint8_t>(b));
      term_flush_run();
      return done();
    });
  }
  static std::string Screen() {
    std::string s(reinterpret_cast<const char*>(shadow_char), 1000);
    return s;
  }
  static bool ScreenHas(const std::string& text) { return Screen().find(text) != std::string::npos; }
  PhoneEntry Entry(uint16_t port, uint8_t telnet) {
    PhoneEntry e{};
    std::strcpy(e.name, "Local");
    std::strcpy(e.host, "127.0.0.1");
    e.port = port;
    e.telnet = telnet;
    return e;
  }
  uint8_t ring_[TERM_RING_SIZE] = {};
};

TEST_F(TerminalDial, RawCallCarriesTextKeysAndTheTerminalsOwnTelnet) {
  Peer peer;
  PhoneEntry entry = Entry(peer.port(), 0);
  term_dial(&entry);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(WaitUntil([] { return modem_carrier(); }));
  ASSERT_TRUE(PumpUntil([] { return ScreenHas("CONNECT"); }));
  EXPECT_TRUE(ScreenHas("ATD\"127.0.0.1:" + std::to_string(peer.port()) + "\""));  // the modem's echo
  EXPECT_EQ(term.term_modem_telnet, 0);

  ASSERT_TRUE(peer.Send("\xff\xfd\x18" "hello there\r\n"));
  ASSERT_TRUE(PumpUntil([] { return ScreenHas("hello there"); }));
  // The terminal answers DO TERMINAL-TYPE itself on a raw call.
  EXPECT_EQ(peer.Receive(3), "\xff\xfb\x18");
  ASSERT_TRUE(peer.Send("\xff\xfa\x18\x01\xff\xf0" "after"));
  ASSERT_TRUE(PumpUntil([] { return ScreenHas("after"); }));
  EXPECT_EQ(peer.Receive(10), std::string("\xff\xfa\x18\0VT52\xff\xf0", 10));

  terminal_send_key('k');
  terminal_send_key(KEY_RETURN);
  EXPECT_EQ(peer.Receive(2), "k\r");
}

TEST_F(TerminalDial, TelnetCallLeavesTheOptionsToTheModem) {
  Peer peer;
  PhoneEntry entry = Entry(peer.port(), 1);
  term_dial(&entry);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(PumpUntil([] { return ScreenHas("CONNECT"); }));
  EXPECT_EQ(term.term_modem_telnet, 1);
  // A data byte 255 comes doubled from a Telnet server; the modem undoubles it
  // and the terminal shows it once, keeping the character after it.
  ASSERT_TRUE(peer.Send("a\xff\xff" "bc"));
  ASSERT_TRUE(PumpUntil([] { return ScreenHas("a\xff" "bc"); }));
  // And a 255 typed goes out doubled exactly once.
  terminal_send_byte(255);
  terminal_send_byte('z');
  std::string got;
  ASSERT_TRUE(WaitUntil([&] {
    got += peer.Receive(1);
    return got.size() >= 3 && got.substr(got.size() - 3) == "\xff\xff" "z";
  }));
  EXPECT_EQ(got.find("\xff\xff\xff"), std::string::npos);
}

TEST_F(TerminalDial, TelnetCallTellsTheServerTheTypeOfTheScreen) {
  for (const char* type : {"VT52", "ANSI"}) {
    SCOPED_TRACE(type);
    term_test::ResetTerminalState(std::strcmp(type, "ANSI") == 0 ? TF_ANSI80 : 0, false);
    {
      Peer peer;
      PhoneEntry entry = Entry(peer.port(), 1);
      term_dial(&entry);
      ASSERT_TRUE(peer.Accept());
      EXPECT_EQ(term.term_modem_telnet, 1);
      ASSERT_TRUE(peer.Send("\xff\xfd\x18"));  // DO TERMINAL-TYPE
      EXPECT_EQ(peer.Receive(3), "\xff\xfb\x18");  // WILL
      ASSERT_TRUE(peer.Send("\xff\xfa\x18\x01\xff\xf0"));  // SB TERMINAL-TYPE SEND SE
      const std::string is = std::string("\xff\xfa\x18\x00", 4) + type + "\xff\xf0";
      EXPECT_EQ(peer.Receive(is.size()), is);
    }
    // The server hung up: the call is over before the next dial.
    ASSERT_TRUE(WaitUntil([] { return !modem_carrier(); }));
  }
  term_test::ResetTerminalState(0, false);
}

// A modem that refuses the terminal type: a Telnet entry goes out as a raw
// call, on which the terminal answers the options itself (with its type).
using TerminalDialScripted = net_test::ScriptedTest;

TEST_F(TerminalDialScripted, TelnetEntryGoesOutRawWhenTheModemRefusesTheType) {
  PhoneEntry entry{};
  std::strcpy(entry.host, "bbs.example");
  entry.port = 23;
  entry.telnet = 1;
  for (bool refused : {true, false}) {
    modem.answer = [refused](const std::string& c) {
      return net_test::Reply(refused && c.rfind("AT&S", 0) == 0 ? "ERROR" : "OK");
    };
    term_dial(&entry);
    EXPECT_EQ(modem.commands.back(), refused ? "ATD\"bbs.example:23\"" : "ATDT\"bbs.example:23\"");
    EXPECT_EQ(term.term_modem_telnet, refused ? 0 : 1);
  }
  term.term_modem_telnet = 0;
}

}  // namespace
