// The modem driver against a scripted modem: reply lines, the match rule,
// command exchanges, reset, connect and hang-up texts, flow control.
#include <cstring>

#include "tests/support/net_fixture.h"

namespace net_test {
namespace {

// Turns a wait into the absolute deadline that modem_read_line takes, counted on the emulated
// clock: at EmuMillis() 1000, In(50) gives 1050.
uint32_t In(uint32_t ms) { return EmuMillis() + ms; }

// The rows pin the rule. After any leading run of unprintable bytes the line must begin with the
// word, and the next character must be the end or a space, so "OK 1" matches while "OKAY" and
// "CONNECTED" do not. Case counts, and a leading space stops the match.
TEST(ModemReplyIs, MatchRule) {
  struct Case {
    const char* line;
    const char* word;
    bool match;
  } cases[] = {
      {"OK", "OK", true},
      {"OK 1", "OK", true},
      {"OKAY", "OK", false},
      {"ok", "OK", false},
      {"\xFFOK", "OK", true},          // the byte after a reboot banner
      {"\x01\x7F\x80OK", "OK", true},  // any run of unprintable bytes
      {" OK", "OK", false},            // a space is printable
      {"CONNECT 2", "CONNECT", true},
      {"CONNECT", "CONNECT", true},
      {"CONNECTED", "CONNECT", false},
      {"NO CARRIER 3", "NO CARRIER", true},
      {"READY.", "READY.", true},
      {"", "OK", false},
      {"O", "OK", false},
  };
  for (const Case& c : cases) EXPECT_EQ(modem_reply_is(c.line, c.word), c.match) << c.line << " / " << c.word;
}

using ModemDriverTest = ScriptedTest;

TEST_F(ModemDriverTest, ReadLineDropsCrSkipsEmptyLinesAndCutsAt127) {
  char line[MODEM_LINE_SIZE];
  // The read keeps 127 bytes, so the 'y' at index 126 is the last byte kept and the 'z' at 127 the
  // first one dropped.
  std::string long_line(200, 'x');
  long_line[126] = 'y';
  long_line[127] = 'z';
  // The leading CR LF pairs and the bare LF make empty lines, which are skipped. The bare CR
  // inside "A\rB" is dropped instead of ending the line, which gives "AB".
  Feed("\r\n\r\n\n" + long_line + "\r\nA\rB\r\n");
  // The count kept comes back, and the rest of the long line up to its CR LF is thrown away, since
  // the next read starts at "A".
  ASSERT_EQ(modem_read_line(line, In(kWaitMs), false), 127);
  EXPECT_EQ(std::string(line), long_line.substr(0, 127));
  EXPECT_EQ(line[126], 'y');
  ASSERT_EQ(modem_read_line(line, In(kWaitMs), false), 2);
  EXPECT_STREQ(line, "AB");

  Feed("partial");
  // Waiting until all seven bytes are in the port means the time-out below is measured against
  // text that has arrived, not text still on its way.
  ASSERT_TRUE(WaitUntil([] { return Serial1.available() == 7; }));
  // With no line end by the deadline the result is -1, and what was read still stands in the
  // buffer as a terminated string.
  EXPECT_EQ(modem_read_line(line, In(50), false), -1);
  EXPECT_STREQ(line, "partial");

  key_buffer_put(KEY_BREAK);
  EXPECT_EQ(modem_read_line(line, In(50), false), -1);  // BREAK only ends a read that allows it
  EXPECT_TRUE(take_key(KEY_BREAK));
}

// When BREAK is allowed the read stops with -2, keeps the partial text, and takes only the BREAK
// key out of the key buffer.
TEST_F(ModemDriverTest, ReadLineEndsOnBreakWhenAllowed) {
  char line[MODEM_LINE_SIZE];
  key_buffer_put('a');
  key_buffer_put(KEY_BREAK);
  Feed("half");
  ASSERT_TRUE(WaitUntil([] { return Serial1.available() == 4; }));
  EXPECT_EQ(modem_read_line(line, In(kWaitMs), true), -2);
  EXPECT_STREQ(line, "half");
  EXPECT_EQ(get_key(), 'a');  // other keys stay
}

TEST_F(ModemDriverTest, NoCarrierLineEndsTheConnection) {
  char line[MODEM_LINE_SIZE];
  Feed("NO CARRIE\r\n");
  // The flag is set by hand so that the read has a connection to end.
  net_is_connected = 1;
  // "NO CARRIE" is one letter short of the word, so the connection stays up.
  ASSERT_GT(modem_read_line(line, In(kWaitMs), false), 0);
  EXPECT_TRUE(net_connected());
  Feed("NO CARRIER 4\r\n");
  // The matching line is still returned with a positive length, while the connection flag is
  // cleared as a side effect.
  ASSERT_GT(modem_read_line(line, In(kWaitMs), false), 0);
  EXPECT_FALSE(net_connected());
}

// The exchange reads lines until one matches the word by the rule above, which gives true and is
// copied to out. It gives false on a line that is exactly "ERROR" or that matches "NO CARRIER".
// Lines such as "ERROR 5", a stray "hello" and the command's own echo are passed over.
TEST_F(ModemDriverTest, CommandExpectTable) {
  struct Case {
    const char* reply;
    const char* word;
    bool result;
    const char* out;
  } cases[] = {
      {"\r\nOK\r\n", "OK", true, "OK"},
      {"\r\nOK 1\r\n", "OK", true, "OK 1"},
      {"\r\nOKAY\r\nERROR\r\n", "OK", false, ""},
      {"\r\nERROR 5\r\nOK\r\n", "OK", true, "OK"},  // not the exact ERROR: skipped
      {"AT\r\r\nOK\r\n", "OK", true, "OK"},         // the echo is skipped
      {"at\r\nAT\r\nERROR\r\n", "AT", false, ""},    // echo lines are never the answer
      {"\r\nhello\r\n\xFF" "OK\r\n", "OK", true, "\xFF" "OK"},
      {"\r\nNO CARRIER\r\nOK\r\n", "OK", false, ""},
      {"\r\nNO CARRIER 2\r\nOK\r\n", "OK", false, ""},
      {"\r\nCONNECT 12\r\n", "CONNECT", true, "CONNECT 12"},
      {"\r\nok\r\nERROR\r\n", "OK", false, ""},
  };
  for (const Case& c : cases) {
    // What an earlier case left unread may still be on its way in (a settle
    // wait eaten by oversleep credit does not wait for it): each case starts
    // with nothing waiting.
    EmptyPortOne();
    std::string reply = c.reply;
    // The lambda stays in modem.answer after this iteration ends, so it holds its own copy of the
    // reply.
    modem.answer = [reply](const std::string&) { return reply; };
    char out[MODEM_LINE_SIZE] = "";
    EXPECT_EQ(modem_command_expect("AT", c.word, kWaitMs, out, sizeof out), c.result) << c.reply;
    if (c.result) {
      EXPECT_STREQ(out, c.out) << c.reply;
    }
  }
  // One "AT" per row shows that no case retries its command.
  EXPECT_EQ(modem.Count("AT"), std::size(cases));
}

TEST_F(ModemDriverTest, CommandExpectDropsEarlierInputAndSendsOnlyCr) {
  Feed("\r\nOK\r\n");  // a stale answer: must not be taken for this command's
  modem.answer = [](const std::string&) { return Reply("ERROR"); };
  char out[4] = "";
  // The stale OK is dropped before the command goes out, so the fresh ERROR decides and the result
  // is false.
  EXPECT_FALSE(modem_command_expect("ATX", "OK", kWaitMs, out, sizeof out));
  // Only a CR ends the command; no LF is sent.
  EXPECT_EQ(modem.sent, "ATX\r");

  modem.answer = [](const std::string&) { return Reply("CONNECT 123"); };
  // Four bytes hold three characters and the terminator, so "CONNECT 123" arrives as "CON" and the
  // match still counts as true.
  EXPECT_TRUE(modem_command_expect("ATX", "CONNECT", kWaitMs, out, sizeof out));
  EXPECT_STREQ(out, "CON");  // cut to its size

  modem.answer = [](const std::string&) { return std::string(); };
  // A null out with size 0 is accepted; with no reply the 50 ms deadline ends the wait.
  EXPECT_FALSE(modem_command_expect("ATX", "OK", 50, nullptr, 0));  // time-out
  key_buffer_put(KEY_BREAK);
  // A pending BREAK ends the wait long before kWaitMs.
  EXPECT_FALSE(modem_command_expect("ATX", "OK", kWaitMs, nullptr, 0));  // BREAK
}

// Lines between the echo and a bare "OK" reach the callback. "OK 1" does not end the query and is
// passed on, while "NO CARRIER 2" is dropped. An exact "ERROR" ends the query with false, after
// the earlier lines were already passed. The echo "ATI9" of the sent "ati9" is skipped, while
// "ATI9 more" is not.
TEST_F(ModemDriverTest, QueryPassesLinesUpToOk) {
  struct Case {
    const char* reply;
    bool result;
    std::vector<std::string> lines;
  } cases[] = {
      {"ATI9\r\r\nhost network\r\n10.0.0.2\r\nOK\r\n", true, {"host network", "10.0.0.2"}},
      {"\r\nNO CARRIER 2\r\nOK\r\n", true, {}},
      {"\r\nERROR 5\r\nOK\r\n", true, {"ERROR 5"}},
      {"\r\nfirst\r\nERROR\r\n", false, {"first"}},
      {"\r\nATI9 more\r\nOK 1\r\nOK\r\n", true, {"ATI9 more", "OK 1"}},
  };
  for (const Case& c : cases) {
    std::string reply = c.reply;
    modem.answer = [reply](const std::string&) { return reply; };
    std::vector<std::string> lines;
    bool result = modem_query(
        "ati9", kWaitMs, [](const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); },
        &lines);
    EXPECT_EQ(result, c.result) << c.reply;
    EXPECT_EQ(lines, c.lines) << c.reply;
  }
  modem.answer = [](const std::string&) { return std::string(); };
  // A null callback is accepted; an empty reply gives false at the deadline.
  EXPECT_FALSE(modem_query("ATI9", 50, nullptr, nullptr));
}

TEST_F(ModemDriverTest, EscapeEndsAtOnceOnBreak) {
  key_buffer_put(KEY_BREAK);
  // With BREAK waiting, nothing at all goes to the modem.
  EXPECT_FALSE(modem_escape());
  EXPECT_EQ(modem.sent, "");
}

TEST_F(ModemDriverTest, EscapeSendsPlusesBetweenQuietTimes) {
  // With no key waiting, the three pluses are the whole of what is sent: no CR follows them.
  EXPECT_TRUE(modem_escape());
  EXPECT_EQ(modem.sent, "+++");
}

// Return codes: 0 when the modem reports it is ready, 1 on time-out, 2 on BREAK.
TEST_F(ModemDriverTest, RestartPulsesPinEightAndWaitsForReady) {
  Feed("\r\nOK\r\n");
  net_is_connected = 1;
  packet_size = 5;
  EXPECT_EQ(modem_restart(kWaitMs), 0);
  EXPECT_EQ(modem.power_ons, 1);
  // A restart drops the driver's connection and clears packet_size.
  EXPECT_FALSE(net_connected());
  EXPECT_EQ(packet_size, 0);

  modem.banner = "Zimodem\r\nREADY\r\n";  // no banner end: time-out
  // Without the banner's end the 50 ms deadline passes and 1 comes back.
  EXPECT_EQ(modem_restart(50), 1);
  key_buffer_put(KEY_BREAK);
  EXPECT_EQ(modem_restart(kWaitMs), 2);
  // Three restarts give three pulses: the pin is pulsed even by the calls that then time out or
  // stop on BREAK.
  EXPECT_EQ(modem.power_ons, 3);
}

TEST_F(ModemDriverTest, InitSendsHangUpAndEchoWithoutWaiting) {
  modem.answer = AlwaysOk;
  modem_set_flow_control(true);
  // Cleared after switching flow control on, so that only init's text is compared.
  modem.sent.clear();
  modem_init();
  // Both lines go out back to back; init does not wait for either answer.
  EXPECT_EQ(modem.sent, "ATH\rATE1F4\r");
  EXPECT_EQ(modem_baud(), MODEM_BAUD);
  // Init switches flow control off locally.
  EXPECT_EQ(flow_control_on.load(), 0);
  EXPECT_EQ(EmuPinLevel(PIN_MODEM_RTS), 1);  // an input again
  EXPECT_EQ(EmuPinLevel(PIN_MODEM_RESET), 1);
  EXPECT_EQ(modem.power_ons, 0);  // no reset pulse
}

TEST_F(ModemDriverTest, InitHangsUpTheDriversOwnConnection) {
  Connect();
  modem.answer = AlwaysOk;
  packet_size = 3;
  modem_init();
  // ATH carries the number of the connection that Connect() left, so init ends that connection.
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"ATH7", "ATE1F4"}));
  EXPECT_FALSE(net_connected());
  EXPECT_EQ(packet_size, 0);
}

TEST_F(ModemDriverTest, ConnectSendsSetupAndDialAndTakesTheConnectionNumber) {
  uint32_t generation = net_generation();
  uint8_t count = net_conn_count;
  // Preset so that the test shows a successful connect clears it.
  net_last_failed = 1;
  modem.answer = [](const std::string& c) {
    // rfind with position 0 is a starts-with test, so only the dial line gets CONNECT.
    return c.rfind("ATC", 0) == 0 ? Reply("CONNECT 7") : Reply("OK");
  };
  packet_size = 9;
  ASSERT_TRUE(net_connect("h", 16384));
  // The setup line goes out first; the dial line quotes host and port joined by a colon.
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"ATE0V1X1Q0F3S40=255S45=0", "ATC\"h:16384\""}));
  EXPECT_TRUE(net_connected());
  EXPECT_FALSE(net_connect_failed());
  // The number after CONNECT becomes the connection id.
  EXPECT_EQ(net_conn_id, 7);
  EXPECT_EQ(net_generation(), generation + 1);
  // The cast keeps the expected value in uint8_t, where 255 + 1 wraps to 0.
  EXPECT_EQ(net_conn_count, static_cast<uint8_t>(count + 1));
  EXPECT_EQ(packet_size, 0);

  // A second connect hangs up the first: ATH with its number.
  modem.commands.clear();
  modem.answer = [](const std::string& c) {
    return c.rfind("ATC", 0) == 0 ? Reply("CONNECT 12") : Reply("OK");
  };
  ASSERT_TRUE(net_connect("other", 23));
  // The first connection is hung up with its own number and the echo line is sent, before the new
  // setup and dial.
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"ATH7", "ATE1F4", "ATE0V1X1Q0F3S40=255S45=0", "ATC\"other:23\""}));
  EXPECT_EQ(net_conn_id, 12);
  EXPECT_EQ(net_generation(), generation + 2);

  modem.commands.clear();
  EXPECT_TRUE(net_hang_up());
  // The hang-up names the current connection, 12.
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"ATH12", "ATE1F4"}));
  EXPECT_FALSE(net_connected());
}

// The connection count wraps at 256; the generation NET: handles are checked
// against does not, so a handle from 256 connections ago is still stale.
TEST_F(ModemDriverTest, CountWrapsAfter255ButTheGenerationGoesOn) {
  // One connect from 255 wraps the uint8_t count to 0.
  net_conn_count = 255;
  uint32_t generation = net_generation();
  Connect();
  EXPECT_EQ(net_conn_count, 0);
  EXPECT_EQ(net_generation(), generation + 1);
}

TEST_F(ModemDriverTest, FailedDialSetsTheFlagAndSwitchesFlowControlOff) {
  modem.answer = AlwaysOk;
  // AlwaysOk lets the flow-control command be accepted, so the flag starts at 1.
  modem_set_flow_control(true);
  ASSERT_EQ(flow_control_on.load(), 1);
  modem.answer = [](const std::string& c) { return c.rfind("ATC", 0) == 0 ? Reply("NO CARRIER") : Reply("OK"); };
  EXPECT_FALSE(net_connect("h", 1));
  EXPECT_TRUE(net_connect_failed());
  EXPECT_FALSE(net_connected());
  // A failed dial turns flow control off and lets RTS go.
  EXPECT_EQ(flow_control_on.load(), 0);
  EXPECT_EQ(EmuPinLevel(PIN_MODEM_RTS), 1);

  // A refused setup line is not a failed dial: nothing dialled.
  net_last_failed = 0;
  modem.commands.clear();
  modem.answer = [](const std::string&) { return Reply("ERROR"); };
  EXPECT_FALSE(net_connect("h", 1));
  // Only the setup line is sent; its ERROR stops the connect before any dial.
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"ATE0V1X1Q0F3S40=255S45=0"}));
  EXPECT_FALSE(net_connect_failed());

  // The hang-up clears the flag.
  net_last_failed = 1;
  EXPECT_TRUE(net_hang_up());
  EXPECT_FALSE(net_connect_failed());
}

// A host with a quote or a CR, an empty host and an overlong one are all refused. Each is counted
// as a failed dial, and no ATC line is sent.
TEST_F(ModemDriverTest, HostsThatWouldBreakTheDialLineAreNeverDialled) {
  modem.answer = [](const std::string& c) { return c.rfind("ATC", 0) == 0 ? Reply("CONNECT 1") : Reply("OK"); };
  const std::string too_long(120, 'a');  // with ":16384" and the quotes it would be cut
  for (const std::string& host : {std::string("a\"b"), std::string("x\rATH"), std::string(""), too_long}) {
    modem.commands.clear();
    EXPECT_FALSE(net_connect(host.c_str(), 16384)) << host;
    EXPECT_TRUE(net_connect_failed());
    // rfind with position 0 returns 0 only for a line that starts with ATC.
    for (const auto& c : modem.commands) EXPECT_NE(c.rfind("ATC", 0), 0u) << host;
  }
  // With 116 characters the dial line is 3 + 1 + 116 + 6 + 1 = 127 characters and is sent; with
  // the 120 above it would be 131.
  const std::string fits(116, 'a');
  EXPECT_TRUE(net_connect(fits.c_str(), 16384));
  EXPECT_EQ(modem.commands.back(), "ATC\"" + fits + ":16384\"");
}

TEST_F(ModemDriverTest, HangUpWithoutConnectionSendsBothLinesAndReportsTrue) {
  // A leftover id with no connection still appears in the ATH line.
  net_conn_id = 3;
  modem.answer = [](const std::string&) { return Reply("ERROR"); };
  // Without a connection both lines go out, and the result is true even though both were refused.
  EXPECT_TRUE(net_hang_up());
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"ATH3", "ATE1F4"}));

  Connect("CONNECT 4");
  modem.answer = [](const std::string&) { return Reply("ERROR"); };
  EXPECT_FALSE(net_hang_up());  // the modem refused ATH while a connection was up
  // The connection is marked down even when the modem refuses ATH.
  EXPECT_FALSE(net_connected());
}

TEST_F(ModemDriverTest, SmallExchanges) {
  modem.answer = AlwaysOk;
  EXPECT_TRUE(modem_alive(kWaitMs));
  EXPECT_TRUE(modem_echo_on());
  EXPECT_TRUE(modem_set_terminal_type("ANSI"));
  // The terminal type goes inside quotes in the AT&S line.
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"AT", "ATE1F4", "AT&S\"41=ANSI\""}));
  modem.commands.clear();
  EXPECT_FALSE(modem_set_terminal_type("a\"b"));
  EXPECT_FALSE(modem_set_terminal_type(std::string(30, 'v').c_str()));  // would be cut
  // A quote or an overlong name is refused before anything is sent.
  EXPECT_TRUE(modem.commands.empty());
  modem.answer = [](const std::string&) { return std::string(); };
  EXPECT_FALSE(modem_alive(50));

  modem_set_baud(38400);
  EXPECT_EQ(modem_baud(), 38400u);
  // Restored so later tests run at MODEM_BAUD.
  modem_set_baud(MODEM_BAUD);
}

TEST_F(ModemDriverTest, CarrierFollowsPinTwelve) {
  EXPECT_FALSE(modem_carrier());
  // modem.carrier drives the pin the driver reads.
  modem.carrier = true;
  EXPECT_TRUE(modem_carrier());
}

TEST_F(ModemDriverTest, ByteStreamIsRawWithoutConnection) {
  // Without a connection the bytes go out as they are, with no framing.
  net_write(U8("AT\r"), 3);
  net_send_byte('x');
  EXPECT_EQ(modem.sent, "AT\rx");
  EXPECT_FALSE(net_available());
  Feed("hi");
  ASSERT_TRUE(WaitUntil([] { return net_available() && Serial1.available() == 2; }));
  EXPECT_EQ(net_read_byte(), 'h');
  EXPECT_EQ(net_read_byte(), 'i');
  // An empty stream reads as -1.
  EXPECT_EQ(net_read_byte(), -1);
}

TEST_F(ModemDriverTest, FlowControlHoldsAndReleasesRts) {
  modem.answer = AlwaysOk;
  flow_control_tick();  // off: nothing happens
  EXPECT_EQ(rts_held.load(), 0);
  modem_set_flow_control(true);
  // Switching on sends this line and leaves RTS high, that is, not held.
  EXPECT_EQ(modem.commands.back(), "ATS49=0S48=1F0");
  EXPECT_EQ(EmuPinLevel(PIN_MODEM_RTS), 1);

  // Waits until the emulated port shows exactly n bytes, so each tick sees a settled count.
  auto visible = [](int n) { return WaitUntil([n] { return EmuSerialAvailable(Serial1) == n; }); };
  // 3583 waiting bytes stay below the high mark; one more, 3584, holds RTS low.
  Feed(std::string(3583, 'd'));
  ASSERT_TRUE(visible(3583));
  flow_control_tick();
  EXPECT_EQ(rts_held.load(), 0);
  Feed("d");
  ASSERT_TRUE(visible(3584));
  flow_control_tick();
  EXPECT_EQ(rts_held.load(), 1);
  EXPECT_EQ(EmuPinLevel(PIN_MODEM_RTS), 0);

  while (EmuSerialAvailable(Serial1) > 1025) Serial1.read();
  // Drained to 1025 bytes, one above the 1024 at which the hold is released.
  flow_control_tick();
  EXPECT_EQ(rts_held.load(), 1);  // still above the low mark
  Serial1.read();
  flow_control_tick();
  EXPECT_EQ(rts_held.load(), 0);
  EXPECT_EQ(EmuPinLevel(PIN_MODEM_RTS), 1);

  modem_set_flow_control(false);
  // Switching off sends ATF4 and clears the flag.
  EXPECT_EQ(modem.commands.back(), "ATF4");
  EXPECT_EQ(flow_control_on.load(), 0);

  modem_set_flow_control(true);
  flow_control_release();  // local only: no command
  EXPECT_EQ(modem.commands.back(), "ATS49=0S48=1F0");
  EXPECT_EQ(flow_control_on.load(), 0);
}

}  // namespace
}  // namespace net_test
