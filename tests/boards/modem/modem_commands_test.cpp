// The AT command interpreter: command lines and their exact replies, the
// acted-out WiFi, settings and the log.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/boards/modem/modem_fixture.h"

namespace modem_test {
namespace {

const std::string kOk = Text("OK");
const std::string kError = Text("ERROR");
const std::string kBanner = "Zimodem ESP8266 Firmware v4.0.2";

TEST_F(ModemTest, CommandLinesAndTheirReplies) {
  struct Case {
    const char* line;
    std::string reply;
  } cases[] = {
      {"AT", kOk},
      {"at", kOk},
      {"   AT  ", kOk},
      {"ATE0", kOk},
      {"ATI3I6", Text("host network") + Text("02:4E:77:00:00:01") + kOk},
      {"at i3", Text("host network") + kOk},
      {"ATI", Text(kBanner) + kOk},
      {"ATI0", Text(kBanner) + kOk},
      {"ATI5", Text(kBanner) + kOk},
      {"ATI42", Text(kBanner) + kOk},
      {"ATI9", Text("host network") + kOk},  // no join yet: nothing after the name
      {"ATA", kError},
      {"ATY", kError},
      {"ATO", kError},  // no connection
      {"ATH", kOk},
      {"ATH0Z", kOk},  // ATZ does not reset, and continues
      {"ATB1M0Q0R1V1X4", kOk},
      {"ATS0=1S7?S12", kOk},
      {"ATS40=0S40=999S42=", kOk},
      {"AT&K0&S41=\"VT100\"&S1=2E1", kOk},
      {"ATW", "\r\nhost network (-50)*\r\n" + kOk},
      {"ATW0", "\r\nhost network (-50)*\r\n" + kOk},
      {"ATWX", kError},
      {"ATW\"onlyname\"", kError},
      {"ATW\"net,wrong\"", kError},  // the test password
      {"ATW\"net,wronger\"", kOk},
      {"ATW\"net,pw\"I3", kOk},  // a join ends the line
      {"ATI W", Text(kBanner) + "\r\nhost network (-50)*\r\n" + kOk},
      {"ATIWI3", Text(kBanner) + kError},
      {"ATC127.0.0.1:1", kError},   // no double quote
      {"ATC\"127.0.0.1\"", kError}, // no port
      {"ATC\"127.0.0.1:0\"", kError},
      {"ATD127.0.0.1", kError},     // a raw dial has no default port
      {"ATD", kError},
      {"ATDT", kError},
      {"ATDT:23", kError},
      {"ATD127.0.0.1:70000", kError},
      {"ATT5", kError},  // no packet connection
      {"ATT0", kError},
      {"ATT256", kError},
      {"ATL", "[ 0 0 0 ]\r\n"},
      {"ATL0I3", "[ 0 0 0 ]\r\n"},  // L ends the line
      {"AT+PING\"localhost\"", kOk},
      {"AT+PING\"\"", kError},
      {"AT+PING", kError},
      {"AT+PONG", kError},
      {"AT&", kError},
      {"XT", kError},
      {"A", kError},
      {"TA", kError},
      {"", ""},
      {"     ", ""},
  };
  Quiet();
  for (const Case& c : cases) {
    Write(std::string(c.line) + "\r");
    EXPECT_EQ(Drain(), c.reply) << "line: " << c.line;
    Write("ATE0\r");  // in case a row switched the echo on
    Drain();
  }
}

TEST_F(ModemTest, SettingsTakeEffect) {
  struct Case {
    const char* line;
    uint32_t s40;
    int64_t s42;
    int32_t flow;
  } cases[] = {
      {"ATS40=0", 1, -1, 4},       {"ATS40=999", 255, -1, 4},
      {"ATS40=99999999999", 255, -1, 4}, {"ATS40=", 1, -1, 4},
      {"ATS40=64S42=17", 64, 17, 4}, {"ATS42=", 127, 0, 4},
      {"ATF3", 127, -1, 3},        {"ATF", 127, -1, 0},
      {"ATZS40=5F0", 5, -1, 0},
  };
  for (const Case& c : cases) {
    EmuModemPowerOn();
    {
      std::lock_guard<std::mutex> lock(modem_lock);
      modem_state.s42 = -1;
    }
    Write(std::string(c.line) + "\r");
    std::lock_guard<std::mutex> lock(modem_lock);
    EXPECT_EQ(modem_state.s40, c.s40) << c.line;
    EXPECT_EQ(modem_state.s42, c.s42) << c.line;
    EXPECT_EQ(modem_port.flow, c.flow) << c.line;
  }
}

// The Telnet terminal type, in both forms terminal programs send it, and the
// lines that leave it alone.
TEST_F(ModemTest, TerminalTypeSettings) {
  struct Case {
    const char* line;
    const char* reply;
    const char* type;
  } cases[] = {
      {"AT&S41=\"VT52\"", "OK", "VT52"},
      {"AT&S\"41=ANSI\"", "OK", "ANSI"},
      {"at&s\"41=Velka Term\"E0", "OK", "Velka Term"},  // the name keeps its case; the line goes on
      {"AT&S\"41=open", "OK", "open"},                  // no closing quote: the rest of the line
      {"AT&S\"40=x\"", "OK", "old"},                    // another register
      {"AT&S\"41\"", "OK", "old"},
      {"AT&S\"=x\"", "OK", "old"},
      {"AT&S41=5", "OK", "old"},
      {"AT&S\"41=x\"Y", "ERROR", "x"},  // taken, then the unknown command
  };
  Quiet();
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(modem_lock);
      modem_state.terminal_type = "old";
    }
    Write(std::string(c.line) + "\r");
    EXPECT_EQ(Drain(), "\r\n" + std::string(c.reply) + "\r\n") << c.line;
    std::lock_guard<std::mutex> lock(modem_lock);
    EXPECT_EQ(modem_state.terminal_type, c.type) << c.line;
  }
  std::lock_guard<std::mutex> lock(modem_lock);
  modem_state.terminal_type.clear();
}

TEST_F(ModemTest, EchoAndLineEditing) {
  // Echo is on after power-on: every byte comes back, BS removes the last one.
  Write("AT\bT\r");
  EXPECT_EQ(Drain(), "AT\bT\r" + kOk);
  Write("ATE0\r");
  EXPECT_EQ(Drain(), "ATE0\r" + kOk);
  Write("ATI3\r");
  EXPECT_EQ(Drain(), Text("host network") + kOk);
  Write("ATE\r");  // E alone switches it on again
  EXPECT_EQ(Drain(), kOk);
  Write("A\nT\x7FTI6\r");  // LF ignored, DEL removes
  EXPECT_EQ(Drain(), "A\nT\x7FTI6\r" + Text("02:4E:77:00:00:01") + kOk);
}

TEST_F(ModemTest, LongLinesKeepTheirFirst255Characters) {
  Quiet();
  // Z is accepted and ignored; the I3 fits when the line has 255 characters.
  Write("AT" + std::string(251, 'Z') + "I3\r");
  EXPECT_EQ(Drain(), Text("host network") + kOk);
  Write("AT" + std::string(253, 'Z') + "I3\r");
  EXPECT_EQ(Drain(), kOk);
  Write("AT" + std::string(296, 'Z') + "I3\r");
  EXPECT_EQ(Drain(), kOk);
}

TEST_F(ModemTest, JoinKeepsTheAddressLinesOfSixParts) {
  Quiet();
  Write("ATW\"home,secret,10.0.0.5,255.255.255.0,10.0.0.1,10.0.0.2\"\r");
  EXPECT_EQ(Drain(), kOk);
  Write("ATI9\r");
  EXPECT_EQ(Drain(), Text("host network\r\n10.0.0.5\r\n255.255.255.0\r\n10.0.0.1\r\n10.0.0.2") + kOk);
  // A join of another shape clears them; a failed join keeps them.
  Write("ATW\"home,secret,10.0.0.5,255.255.255.0,10.0.0.1,10.0.0.2\"\r");
  Write("ATW\"home,wrong,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1\"\r");
  EXPECT_EQ(Drain(), kOk + kError);
  Write("ATI9\r");
  EXPECT_NE(Drain().find("10.0.0.5"), std::string::npos);
  Write("ATW\"home,secret,10.0.0.5\"\r");
  Write("ATI9\r");
  EXPECT_EQ(Drain(), kOk + Text("host network") + kOk);
}

TEST_F(ModemTest, TestPasswordIsASetting) {
  EXPECT_EQ(EmuModemGetSettings().test_password, std::string(kModemDefaultTestPassword));
  EXPECT_EQ(std::string(kModemDefaultTestPassword).size(), 5u);
  ModemSettings settings;
  settings.test_password = "abcde";
  EmuModemSetSettings(settings);
  Quiet();
  Write("ATW\"net,wrong\"\r");
  Write("ATW\"net,abcde\"\r");
  Write("ATW\"net,abcdef\"\r");
  EXPECT_EQ(Drain(), kOk + kError + kOk);
}

struct ClockAnswer {
  bool ok = false;
  int month = 0, day = 0, year = 0, hour = 0;
  std::string half;
};

// "\r\n%d/%d/%04d %d:%02d:%02d%s utc\r\n" and then OK.
ClockAnswer ParseClock(const std::string& reply) {
  ClockAnswer a;
  int minute = -1, second = -1, used = 0;
  char half[3] = {};
  if (std::sscanf(reply.c_str(), "\r\n%d/%d/%d %d:%d:%d%2[apm] utc%n", &a.month, &a.day, &a.year, &a.hour,
                  &minute, &second, half, &used) != 7)
    return a;
  a.half = half;
  std::string rest = reply.substr(static_cast<size_t>(used));
  size_t colon = reply.find(':');
  a.ok = rest == "\r\n" + kOk && (a.half == "am" || a.half == "pm") && minute >= 0 && minute < 60 &&
         second >= 0 && second < 60 && reply.compare(colon, 4, ":" + std::string(minute < 10 ? "0" : "") +
                                                                  std::to_string(minute) + ":") == 0 &&
         reply.find("/" + std::to_string(a.year) + " ") != std::string::npos && a.year >= 1970;
  return a;
}

TEST_F(ModemTest, InformationAddressAndClock) {
  ModemSettings settings;
  settings.probe_address = "127.0.0.1";  // stays on this machine
  EmuModemSetSettings(settings);
  Quiet();
  Write("ATI2\r");
  EXPECT_EQ(Drain(), Text("127.0.0.1") + kOk);
  settings.probe_address = "not an address";
  EmuModemSetSettings(settings);
  Write("ATI2\r");
  EXPECT_EQ(Drain(), Text("127.0.0.1") + kOk);

  Write("ATI7\r");
  ClockAnswer host_clock = ParseClock(Drain());
  ASSERT_TRUE(host_clock.ok);
  EXPECT_TRUE(host_clock.hour >= 1 && host_clock.hour <= 12);

  setenv("VELKA_MODEM_CLOCK", "unset", 1);
  EmuModemConfigureFromEnvironment();
  Write("ATI7\r");
  ClockAnswer unset_clock = ParseClock(Drain());
  unsetenv("VELKA_MODEM_CLOCK");
  EmuModemConfigureFromEnvironment();
  // Seconds since the process started, from 1 January 1970: hour 0 shows as 12 am.
  ASSERT_TRUE(unset_clock.ok);
  EXPECT_EQ(unset_clock.month, 1);
  EXPECT_EQ(unset_clock.day, 1);
  EXPECT_EQ(unset_clock.year, 1970);
  EXPECT_EQ(unset_clock.hour, 12);
  EXPECT_EQ(unset_clock.half, "am");
}

TEST_F(ModemTest, SplitAddress) {
  struct Case {
    const char* text;
    uint16_t default_port;
    bool ok;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"bbs.example:6400", 0, true, "bbs.example", 6400},
      {"\"bbs.example:6400\"", 0, true, "bbs.example", 6400},
      {"  bbs.example 6400 ", 0, true, "bbs.example", 6400},
      {"bbs.example", 23, true, "bbs.example", 23},
      {"my host", 23, true, "my host", 23},
      {"bbs.example", 0, false, "", 0},
      {"", 23, false, "", 0},
      {"\"\"", 23, false, "", 0},
      {":80", 0, false, "", 0},
      {"host:", 0, false, "", 0},
      {"host:0", 0, false, "", 0},
      {"host:65535", 0, true, "host", 65535},
      {"host:65536", 0, false, "", 0},
      {"host:0000023", 0, true, "host", 23},  // leading zeros are part of the number
      {"host 0006400", 23, true, "host", 6400},
      {"host:0000000", 0, false, "", 0},
      {"host:99999999999999999999", 0, false, "", 0},
      {"host:8x", 0, false, "", 0},
      {" 80", 23, true, "80", 23},
  };
  for (const Case& c : cases) {
    std::string host;
    uint16_t port = 0;
    bool ok = EmuModemSplitAddress(c.text, host, port, c.default_port);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok && c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

TEST_F(ModemTest, PowerOnAndReboot) {
  Write("ATE0F3S40=9\r");
  Write("ATI3\r");  // left unread
  EmuModemPowerOn();
  EXPECT_EQ(Drain(), kBanner + "\r\nCONNECTED TO home\r\nREADY.\r\n");
  {
    std::lock_guard<std::mutex> lock(modem_lock);
    EXPECT_TRUE(modem_state.echo);
    EXPECT_EQ(modem_port.flow, 4);
    EXPECT_EQ(modem_state.s40, 127u);
  }
  Write("AT");  // half a line is dropped by power-on
  EmuModemPowerOn();
  Drain();
  Write("I3\r");
  EXPECT_EQ(Drain(), "I3\r" + kError);

  // After a reboot, the next byte brings the banner at once and holds back the rest.
  EmuModemReboot();
  Write("A");
  EXPECT_EQ(Drain(), kBanner + "\r\nINITIALIZED\r\nREADY.\r\n\xFF");
  {
    std::lock_guard<std::mutex> lock(modem_lock);
    EXPECT_TRUE(modem_port.holding);
    EXPECT_EQ(std::string(modem_port.held_queue.begin(), modem_port.held_queue.end()), "A");
    modem_port.hold_due_ms = EmuMillisNoThrottle();  // let the hold end now
  }
  Write("T\r");
  EXPECT_EQ(Drain(), "AT\r" + kOk);
  Write("AT\r");  // only once
  EXPECT_EQ(Drain(), "AT\r" + kOk);
}

TEST_F(ModemTest, LogLeavesWiFiPasswordsOut) {
  char path[] = "/tmp/velka_modem_log_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("VELKA_MODEM_LOG", path, 1);
  EmuModemConfigureFromEnvironment();
  Quiet();
  Write("ATW\"home,hunter2,10.0.0.5,255.0.0.0,10.0.0.1,10.0.0.2\"\r");
  Write("ati3 w \"cafe,s3cr3t,x\"\r");  // a password may hold commas
  Write("ATW\"lab,p4ss\"\r");
  Write("  atI6\r");
  Write("AT&S41=\"W\"W\"net,pw1\"\r");
  Write("ATI3W\"a,pw2,c\" W\"x,pw3\"\r");  // a join's argument runs to the line's end
  Write("ATW\"home,pa,ss,word\"\r");
  Write("ATW\"home,pa,ss,10.0.0.5,255.0.0.0,10.0.0.1,10.0.0.2\"\r");
  Write("ATW\"home,one,two,three,four,five\"\r");  // six fields, but no addresses
  Write("ATW\"home,1.2,3,4,5\"\r");
  Write("ATW\"home\"\r");
  Write("hello\r");  // not an AT line: not logged
  unsetenv("VELKA_MODEM_LOG");
  EmuModemConfigureFromEnvironment();  // closes the log
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(path);
  EXPECT_EQ(text.str(),
            "ATE0\n"
            "ATW\"home,,10.0.0.5,255.0.0.0,10.0.0.1,10.0.0.2\"\n"
            "ati3 w \"cafe,\"\n"
            "ATW\"lab,\"\n"
            "atI6\n"
            "AT&S41=\"W\"W\"net,\"\n"
            "ATI3W\"a,\"\n"
            "ATW\"home,\"\n"
            "ATW\"home,,10.0.0.5,255.0.0.0,10.0.0.1,10.0.0.2\"\n"
            "ATW\"home,\"\n"
            "ATW\"home,\"\n"
            "ATW\"home\"\n");
}

TEST(ModemCrc, MaximCheckValue) {
  const char* check = "123456789";
  EXPECT_EQ(EmuModemCrc8(reinterpret_cast<const uint8_t*>(check), 9), 0xA1);
  EXPECT_EQ(EmuModemCrc8(nullptr, 0), 0);
}

}  // namespace
}  // namespace modem_test
