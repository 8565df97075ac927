// netconnect.ini on a temporary card, and the clock set from the modem's date
// and time.
#include "firmware/net/net_settings.h"

#include <filesystem>
#include <string>

#include "firmware/files/file_layer.h"
#include "firmware/system/clock.h"
#include "firmware/system/time_zone.h"
#include "tests/support/card_fixture.h"
#include "tests/support/net_fixture.h"

namespace net_test {
namespace {

class NetConnectTest : public SdCardTest {};

TEST_F(NetConnectTest, LoadReadsKeysValuesAndRefusesBadOnes) {
  struct Case {
    std::string text;
    FileResult result;
    const char* host;
    uint16_t port;
  };
  const Case cases[] = {
      {"# a comment\r\n  HOST = example  \r\nPort=16384\r\n", FILE_OK, "example", 16384},
      {"host=a\nport=1\nhost=b\nport=65535\n", FILE_OK, "b", 65535},  // later lines win
      {"; note\n\t# also a comment\nother=1\nno sign here\nhost=h\nport=40000\n", FILE_OK, "h", 40000},
      {"host=h\nport=0016384\n", FILE_OK, "h", 16384},  // leading zeros are still a whole number
      {"host=h\nport=16384x\n", FILE_BAD_NAME, "", 0},
      {"host=h\nport=000\n", FILE_BAD_NAME, "", 0},
      {"host=h\nport=0000065536\n", FILE_BAD_NAME, "", 0},
      {"host=h\nport=0\n", FILE_BAD_NAME, "", 0},
      {"host=h\nport=70000\n", FILE_BAD_NAME, "", 0},
      {"host=h\nport=-5\n", FILE_BAD_NAME, "", 0},
      {"host=h\nport=\n", FILE_BAD_NAME, "", 0},
      {"host=" + std::string(64, 'h') + "\nport=1\n", FILE_BAD_NAME, "", 0},
      {"host=\nport=1\n", FILE_BAD_NAME, "", 0},
      {"host=a\"b\nport=1\n", FILE_BAD_NAME, "", 0},  // would break out of the dial line's quotes
      {"port=1\n", FILE_BAD_NAME, "", 0},
      {"host=h\n", FILE_BAD_NAME, "", 0},
      {"host=h\nport=99999\nport=5\n", FILE_BAD_NAME, "", 0},  // a bad line is not undone
  };
  for (const Case& c : cases) {
    put("netconnect.ini", c.text);
    char name[NETCONNECT_HOST_SIZE] = "";
    uint16_t port = 0;
    ASSERT_EQ(netconnect_load(name, &port), c.result) << c.text;
    if (c.result == FILE_OK) {
      EXPECT_STREQ(name, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
  char name[NETCONNECT_HOST_SIZE] = "";
  uint16_t port = 0;
  put("netconnect.ini", "host=" + std::string(63, 'h') + "\nport=2\n");
  EXPECT_EQ(netconnect_load(name, &port), FILE_OK);
  EXPECT_EQ(std::string(name), std::string(63, 'h'));
  std::filesystem::remove(host("netconnect.ini"));
  EXPECT_EQ(netconnect_load(name, &port), FILE_NOT_FOUND);
}

TEST_F(NetConnectTest, SaveReplacesTheFileWithTwoLines) {
  put("netconnect.ini", "host=old\nport=1\n");
  ASSERT_TRUE(netconnect_save("tnfs.example", 16384));
  EXPECT_EQ(slurp(host("netconnect.ini")), "host=tnfs.example\nport=16384\n");
  EXPECT_FALSE(std::filesystem::exists(host("netconnect.tmp")));
  EXPECT_FALSE(std::filesystem::exists(host("netconnect.bak")));
  char loaded[NETCONNECT_HOST_SIZE];
  uint16_t port = 0;
  ASSERT_EQ(netconnect_load(loaded, &port), FILE_OK);
  EXPECT_STREQ(loaded, "tnfs.example");
  EXPECT_EQ(port, 16384);

  std::filesystem::remove(host("netconnect.ini"));
  ASSERT_TRUE(netconnect_save("h", 65535));  // no old file
  EXPECT_EQ(slurp(host("netconnect.ini")), "host=h\nport=65535\n");
}

TEST_F(NetConnectTest, AFailedSaveLeavesTheOldFileWhole) {
  const std::string old = "host=old\nport=1\n";
  put("netconnect.ini", old);
  // Refused before anything is written: the loader could not read them back.
  EXPECT_FALSE(netconnect_save("", 1));
  EXPECT_FALSE(netconnect_save("a\nport=2", 1));
  EXPECT_FALSE(netconnect_save(std::string(64, 'h').c_str(), 1));
  EXPECT_FALSE(netconnect_save("h", 0));
  EXPECT_EQ(slurp(host("netconnect.ini")), old);

  // A folder and a file of the user's named like the scratch file neither stop
  // the save nor are touched by it.
  put("netconnect.tmp/inside", "x");
  put("netconnect2.tmp", "mine");
  EXPECT_TRUE(netconnect_save("new", 2));
  EXPECT_EQ(slurp(host("netconnect.ini")), "host=new\nport=2\n");
  EXPECT_EQ(slurp(host("netconnect.tmp/inside")), "x");
  EXPECT_EQ(slurp(host("netconnect2.tmp")), "mine");
  std::filesystem::remove_all(host("netconnect.tmp"));
  std::filesystem::remove(host("netconnect2.tmp"));

  // The new file cannot take the place: a folder stands there. Nothing of the
  // new file is left behind.
  std::filesystem::remove(host("netconnect.ini"));
  put("netconnect.ini/inside", "x");
  EXPECT_FALSE(netconnect_save("new", 2));
  EXPECT_TRUE(std::filesystem::is_directory(host("netconnect.ini")));
  EXPECT_FALSE(std::filesystem::exists(host("netconnect.tmp")));
}

// ---- Clock ------------------------------------------------------------------------

struct Moment {
  int year, month, day, hour, minute, second;
};

Moment Now() {
  return {clock_year(), clock_month(), clock_day(), clock_hour(), clock_minute(), clock_second()};
}

class ClockTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    saved_offset_ = clock_offset;
  }
  void TearDown() override {
    clock_offset = saved_offset_;
    zone_loaded = 0;
    zone_minutes = 0;
    zone_dst = 0;
    ScriptedTest::TearDown();
  }
  // The clock reads the moment set (the seconds may have moved on by one).
  static void ExpectClock(const Moment& want) {
    Moment now = Now();
    EXPECT_EQ(now.year, want.year);
    EXPECT_EQ(now.month, want.month);
    EXPECT_EQ(now.day, want.day);
    EXPECT_EQ(now.hour, want.hour);
    EXPECT_EQ(now.minute, want.minute);
    EXPECT_GE(now.second, want.second);
    EXPECT_LE(now.second, want.second + 1);
  }
  int64_t saved_offset_ = 0;
};

TEST_F(ClockTest, ShiftsTheModemsUtcIntoTheZone) {
  struct Case {
    const char* text;
    int16_t zone;
    uint8_t dst;
    Moment want;
  };
  const Case cases[] = {
      {"1/1/2025 12:30:00am utc", -60, 0, {2024, 12, 31, 23, 30, 0}},
      {"6/15/2025 11:59:10pm utc", 120, 1, {2025, 6, 16, 2, 59, 10}},
      {"2/28/2024 12:10:20pm utc", 720, 0, {2024, 2, 29, 0, 10, 20}},  // a leap day
      {"3/1/2023 1:00:30am utc", -120, 0, {2023, 2, 28, 23, 0, 30}},
      {"12/31/2025 11:00:00pm utc", 90, 0, {2026, 1, 1, 0, 30, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(clock_set_from_modem_text(c.text, c.zone, c.dst), 0) << c.text;
    ExpectClock(c.want);
  }
}

TEST_F(ClockTest, UnreadableAnswersLeaveTheClockAlone) {
  const char* texts[] = {
      "1/1/2025 12:30:00am",          // no "utc"
      "1/1/2025 12:30:00 utc",        // neither am nor pm
      "1/1/1999 12:30:00am utc",      // before 2000
      "1/1/2025 12:30am utc",         // five numbers
      "13/1/2025 12:30:00am utc",     // no such month
      "1/1/2025 12:75:00am utc",      // no such minute
      "4/31/2025 1:00:00am utc",      // no such day
      "1/1/2000 12:10:00am utc",      // before 2000 once shifted (zone -60 below)
      "",
  };
  int64_t before = clock_offset;
  for (const char* text : texts) {
    EXPECT_EQ(clock_set_from_modem_text(text, -60, 0), 2) << text;
    EXPECT_EQ(clock_offset, before) << text;
  }
}

TEST_F(ClockTest, ClockFromModemTakesTheLoadedZoneAndAsksForAti7) {
  // The zone file was read already: the zone in memory counts, and the file
  // (there is no card here) is not read again, which would reset it to UTC.
  zone_minutes = 60;
  zone_dst = 1;
  zone_loaded = 1;
  modem.answer = [](const std::string& c) {
    if (c == "ATI7") return std::string("\r\n7/4/2030 9:15:30am utc\r\nOK\r\n");
    return Reply("OK");
  };
  EXPECT_EQ(clock_from_modem(), 0);
  ExpectClock({2030, 7, 4, 11, 15, 30});
  EXPECT_EQ(clock_from_modem(), 0);
  ExpectClock({2030, 7, 4, 11, 15, 30});

  int64_t before = clock_offset;
  modem.answer = [](const std::string& c) { return c == "ATI7" ? Reply("OK") : Reply("OK"); };
  EXPECT_EQ(clock_from_modem(), 2);  // no date line
  modem.answer = [](const std::string&) { return std::string(); };
  EXPECT_EQ(clock_from_modem(), 1);  // silent
  EXPECT_EQ(clock_offset, before);
}

}  // namespace
}  // namespace net_test
