// WiFi join and scan, the address test, the modem's information and status:
// against a scripted modem (exact lines), then against the real emulated modem.
#include "firmware/net/wifi_info.h"

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/net_fixture.h"

namespace net_test {
namespace {

// Fixture over the scripted modem. Each test installs a reply table with Answers, then reads
// modem.commands to see exactly which lines the firmware sent.
class WifiTest : public ScriptedTest {
 protected:
  // Answers each command line with `replies[command]`, "OK" for the rest.
  void Answers(std::vector<std::pair<std::string, std::string>> replies) {
    // The table is captured by value, so the lambda still works after Answers returns. A later
    // Answers call replaces the whole table.
    modem.answer = [replies](const std::string& c) {
      // A command matches only its whole line, and the first equal entry wins.
      for (const auto& [command, reply] : replies)
        if (c == command) return reply;
      return Reply("OK");
    };
  }
};

TEST_F(WifiTest, JoinChecksBeforeSending) {
  // An empty table makes every command succeed, so any nonzero result below comes from the
  // firmware's own checks.
  Answers({});
  const char* good[] = {"10.0.0.5", "10.0.0.1", "255.255.255.0", "10.0.0.1"};
  const char* three_groups[] = {"10.0.0", "10.0.0.1", "255.255.255.0", "10.0.0.1"};
  const char* empty_one[] = {"10.0.0.5", "", "255.255.255.0", "10.0.0.1"};
  const char* wide_group[] = {"10.0.0.5", "10.0.0.1", "255.255.255.2550", "10.0.0.1"};
  const char* letters[] = {"10.0.0.5", "10.0.0.1", "255.255.255.0", "10.0.x.1"};
  const char* trailing_dot[] = {"10.0.0.5.", "10.0.0.1", "255.255.255.0", "10.0.0.1"};
  struct Case {
    std::string name, password;
    const char* const* addresses;
    uint8_t result;
  };
  // Result 2 marks a bad name or password and 3 a malformed address. In the last case both are
  // bad, and the address check is the one reported.
  const Case refused[] = {
      {"", "pw", nullptr, 2},
      {"my,net", "pw", nullptr, 2},
      {"my\"net", "pw", nullptr, 2},
      {"net", "p\"w", nullptr, 2},
      {"net", "pw\rATH", nullptr, 2},  // would end the line and run a command
      {std::string(191, 'n'), "pw", nullptr, 2},  // one past the longest line
      {"net", "pw", three_groups, 3},
      {"net", "pw", empty_one, 3},
      {"net", "pw", wide_group, 3},
      {"net", "pw", letters, 3},
      {"net", "pw", trailing_dot, 3},
      {std::string(200, 'n'), "pw", letters, 3},  // the address is the fault named
  };
  for (const Case& c : refused) {
    EXPECT_EQ(wifi_join(c.name.c_str(), c.password.c_str(), c.addresses), c.result) << c.name << " " << c.password;
  }
  // No refused case reaches the modem, so every check runs before the first command is written.
  EXPECT_TRUE(modem.commands.empty());

  EXPECT_EQ(wifi_join("net", "secret", nullptr), 0);
  // Without addresses, a join is the quoted "name,password" line followed by AT&W, in that order.
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"ATW\"net,secret\"", "AT&W"}));
  modem.commands.clear();
  EXPECT_EQ(wifi_join("net", "", good), 0);
  ASSERT_FALSE(modem.commands.empty());
  // An empty password keeps its field, which gives two commas in a row before the four addresses
  // in the order passed.
  EXPECT_EQ(modem.commands[0], "ATW\"net,,10.0.0.5,10.0.0.1,255.255.255.0,10.0.0.1\"");
}

TEST_F(WifiTest, JoinRefusedOrWhileConnected) {
  Answers({{"ATW\"net,pw\"", Reply("ERROR")}});
  // An ERROR reply to the join gives 1 and skips AT&W.
  EXPECT_EQ(wifi_join("net", "pw", nullptr), 1);
  EXPECT_EQ(modem.Count("AT&W"), 0u);
  Connect();
  // While connected, a join returns 4 at once and sends nothing.
  EXPECT_EQ(wifi_join("net", "pw", nullptr), 4);
  EXPECT_TRUE(modem.commands.empty());
}

TEST_F(WifiTest, ScanReadsNamesSignalsAndSecurity) {
  // Only lines of the form "name (signal)" are reported, with an optional '*' right after the ')'.
  // Lines with no group, or with text after it, are skipped.
  Answers({{"ATW", "\r\nMyNet (-60)*\r\nno parentheses\r\nSpaced   (-71)\r\n(x) first\r\nA(b) (-5) *\r\n"
                   "Long" + std::string(80, 'g') + "(-9)*\r\nOK\r\n"}});
  struct Seen {
    std::string name;
    int signal;
    bool secured;
  };
  std::vector<Seen> seen;
  int n = wifi_scan([](const char* name, int signal, bool secured, void* user) {
    static_cast<std::vector<Seen>*>(user)->push_back({name, signal, secured});
  }, &seen);
  // Four of the six lines count. Trailing spaces are trimmed from "Spaced", the inner "(b)" stays
  // in the name because the last group is the signal, and the long name is cut to 63 characters.
  ASSERT_EQ(n, 4);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].name, "MyNet");
  EXPECT_EQ(seen[0].signal, -60);
  EXPECT_TRUE(seen[0].secured);
  EXPECT_EQ(seen[1].name, "Spaced");
  EXPECT_EQ(seen[1].signal, -71);
  EXPECT_FALSE(seen[1].secured);
  EXPECT_EQ(seen[2].name, "A(b)");
  EXPECT_FALSE(seen[2].secured);  // a space, not '*', after the ')'
  EXPECT_EQ(seen[3].name.size(), 63u);

  Answers({{"ATW", Reply("ERROR")}});
  EXPECT_EQ(wifi_scan(nullptr, nullptr), -1);
}

TEST_F(WifiTest, AddressTestAndAddressSettings) {
  Answers({{"ATI2", "\r\n0.0.0.0\r\nOK\r\n"}});
  EXPECT_FALSE(wifi_has_address());
  Answers({{"ATI2", Reply("OK")}});
  EXPECT_FALSE(wifi_has_address());
  Answers({{"ATI2", "\r\n192.168.1.20\r\nOK\r\n"}});
  EXPECT_TRUE(wifi_has_address());

  char out[4][MODEM_INFO_SLOT];
  std::memset(out, 'z', sizeof out);
  Answers({{"ATI9", "\r\nname\r\n1.1.1.1\r\n2.2.2.2\r\n3.3.3.3\r\nOK\r\n"}});
  // Only three addresses follow the name line, so the call returns 0 and leaves every slot
  // untouched.
  EXPECT_EQ(modem_ip_config(out), 0);
  EXPECT_EQ(out[0][0], 'z');  // nothing filled
  Answers({{"ATI9", "\r\nname\r\n1.1.1.1\r\n2.2.2.2\r\n255.0.0.0\r\n4.4.4.4\r\nextra\r\nOK\r\n"}});
  // Four addresses fill the four slots; the name line before them and the extra line after are
  // skipped.
  EXPECT_EQ(modem_ip_config(out), 4);
  EXPECT_STREQ(out[0], "1.1.1.1");
  EXPECT_STREQ(out[3], "4.4.4.4");
  Answers({{"ATI9", Reply("OK")}});
  EXPECT_EQ(modem_ip_config(out), -1);
  Answers({{"ATI9", Reply("ERROR")}});
  EXPECT_EQ(modem_ip_config(out), -1);
}

TEST_F(WifiTest, InformationKinds) {
  Answers({{"ATI3", "\r\nModem 4.0.1\r\nOK\r\n"}, {"ATI2", "\r\n10.1.1.1\r\nOK\r\n"},
           {"ATI6", "\r\n02:AA\r\nOK\r\n"}, {"ATI7", "\r\n1/2/2025 3:04:05pm utc\r\nOK\r\n"},
           {"AT+PING\"localhost\"", Reply("OK")}});
  const char* previous = modem_ping_host;
  // The ping target is a global, so the old value is saved here and restored at the end.
  modem_ping_host = "localhost";
  // Kinds 0 to 4 read version, address, ping, ATI6 and ATI7; the ping kind reports the modem's own
  // "OK".
  const char* expected[] = {"Modem 4.0.1", "10.1.1.1", "OK", "02:AA", "1/2/2025 3:04:05pm utc"};
  for (uint8_t kind = 0; kind <= 4; ++kind) {
    char out[64] = "junk";
    modem_info(out, sizeof out, kind);
    EXPECT_STREQ(out, expected[kind]) << int(kind);
  }
  char small[5] = "junk";
  modem_info(small, sizeof small, MODEM_INFO_VERSION);
  EXPECT_STREQ(small, "Mode");
  modem.commands.clear();
  char out[8] = "junk";
  modem_info(out, sizeof out, 5);
  // Kind 5 is past the known kinds: the buffer is emptied and no command goes out.
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(modem.commands.empty());
  Answers({{"AT+PING\"localhost\"", Reply("ERROR")}});
  modem_info(out, sizeof out, MODEM_INFO_PING);
  EXPECT_STREQ(out, "");
  modem_ping_host = previous;
}

TEST_F(WifiTest, StatusText) {
  Answers({{"ATI3", "\r\nWiFi modem firmware version 4.0.1\r\nOK\r\n"}, {"ATI2", "\r\n0.0.0.0\r\nOK\r\n"}});
  modem_status_refresh();
  EXPECT_STREQ(modem_status_text, "not joined");
  EXPECT_EQ(modem_status_level, 1);
  Answers({{"ATI3", "\r\nWiFi modem firmware version 4.0.1\r\nOK\r\n"}, {"ATI2", "\r\n10.0.0.2\r\nOK\r\n"}});
  modem_status_refresh();
  // Once an address is seen, the text is the version line cut to 23 characters and the level is 2.
  EXPECT_STREQ(modem_status_text, "WiFi modem firmware ver");  // 23 characters
  EXPECT_EQ(modem_status_level, 2);
  // An empty answer to every command gives level 0.
  modem.answer = [](const std::string&) { return std::string(); };  // silent
  modem_status_refresh();
  EXPECT_STREQ(modem_status_text, "modem not ready");
  EXPECT_EQ(modem_status_level, 0);
}

TEST_F(RealModemTest, JoinScanAndAddressesOnTheEmulatedModem) {
  // The emulated modem rejects this password, so the result is 1, as with the scripted ERROR.
  EXPECT_EQ(wifi_join("home", "wrong", nullptr), 1);  // the modem's failing password
  const char* addresses[] = {"10.0.0.5", "10.0.0.1", "255.255.255.0", "10.0.0.53"};
  ASSERT_EQ(wifi_join("home", "pw", addresses), 0);
  char out[4][MODEM_INFO_SLOT];
  ASSERT_EQ(modem_ip_config(out), 4);
  EXPECT_STREQ(out[0], "10.0.0.5");
  EXPECT_STREQ(out[3], "10.0.0.53");
  struct Seen {
    std::string name;
    int signal = 0;
    bool secured = false;
  } seen;
  EXPECT_EQ(wifi_scan([](const char* name, int signal, bool secured, void* user) {
    *static_cast<Seen*>(user) = {name, signal, secured};
  }, &seen), 1);
  EXPECT_EQ(seen.name, "host network");
  EXPECT_EQ(seen.signal, -50);
  EXPECT_TRUE(seen.secured);
  EXPECT_TRUE(wifi_has_address());
  modem_status_refresh();
  EXPECT_EQ(modem_status_level, 2);
}

}  // namespace
}  // namespace net_test
