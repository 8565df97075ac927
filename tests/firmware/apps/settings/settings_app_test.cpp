// The Settings app: the number reader behind its dialogs, the answers it takes
// for a port, a time zone and a date and time (never half set), the WiFi list,
// and its page on a stand-in 80-column screen.
#include "firmware/apps/settings/settings_app.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/system/time_zone.h"
#include "firmware/net/wifi_info.h"
#include "firmware/system/clock.h"
#include "tests/support/card_fixture.h"
#include "tests/firmware/apps/settings/screen80.h"

namespace {

// The cases expect each run of digits to become one number and everything else to separate runs.
// Signs are dropped ("-3:30" gives 3 and 30), reading stops after max numbers, a run too large for
// int32 becomes INT32_MAX, and leading zeros are read as the value ("007" gives 7).
TEST(SettingsNumbers, RunsOfDigitsSkippingEverythingElse) {
  struct Case {
    const char* text;
    uint8_t max;
    std::vector<int32_t> numbers;
  } cases[] = {
      {"16384x", 4, {16384}},
      {"1.2", 4, {1, 2}},
      {"", 4, {}},
      {"abc", 4, {}},
      {"2025-01-02", 3, {2025, 1, 2}},
      {"1 2 3 4", 2, {1, 2}},
      {"-3:30", 2, {3, 30}},
      {"99999999999999999999 7", 2, {INT32_MAX, 7}},
      {"007", 1, {7}},
  };
  for (const Case& c : cases) {
    // Seeded with -1 so that a write beyond the returned count stays visible; the loop below
    // requires slots n to 3 to keep it.
    int32_t numbers[4] = {-1, -1, -1, -1};
    uint8_t n = parse_numbers(c.text, numbers, c.max);
    EXPECT_EQ(std::vector<int32_t>(numbers, numbers + n), c.numbers) << c.text;
    for (uint8_t i = n; i < 4; ++i) EXPECT_EQ(numbers[i], -1) << c.text << " wrote past the count";
  }
}

// The cases expect one number from 1 to 65535 to be taken and trailing letters to be ignored.
// Zero, 65536, a second number as in "1.2", no digits at all, or an overflowing run are refused.
TEST(SettingsAnswers, Port) {
  struct Case {
    const char* text;
    int port;  // -1: refused
  } cases[] = {{"16384", 16384}, {"16384x", 16384}, {"1", 1},       {"65535", 65535}, {"0", -1},
               {"65536", -1},    {"1.2", -1},       {"", -1},       {"port", -1},     {"99999999999", -1}};
  for (const Case& c : cases) {
    uint16_t port = 0;
    // The port is compared only when the answer is taken, so its value after a refusal is not
    // checked here.
    bool taken = settings_port_answer(c.text, &port);
    EXPECT_EQ(taken, c.port >= 0) << c.text;
    if (taken) {
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

// The cases expect hours with optional minutes, within plus or minus 14:00. A minus counts even
// after the digits ("5 -" gives -300), and minutes of 60 or more are refused.
TEST(SettingsAnswers, TimeZone) {
  struct Case {
    const char* text;
    int minutes;  // 9999: refused
  } cases[] = {
      {"-3:30", -210}, {"+14", 840},  {"15", 9999},   {"+5:30", 330}, {"-5", -300},  {"0", 0},
      {"5:60", 9999},  {"", 9999},    {"none", 9999}, {"-5:00", -300}, {"5 -", -300}, {"-14:00", -840},
      // More than the time zone file keeps would be lost at the next start.
      {"14:30", 9999}, {"-14:01", 9999}, {"99999999999", 9999},
  };
  for (const Case& c : cases) {
    // Seeded with 1234 so the check below proves that a refused answer leaves the caller's value
    // untouched.
    int16_t minutes = 1234;
    bool taken = settings_zone_answer(c.text, &minutes);
    EXPECT_EQ(taken, c.minutes != 9999) << c.text;
    EXPECT_EQ(minutes, taken ? c.minutes : 1234) << c.text;
  }
}

TEST(SettingsAnswers, DateAndTimeBothOrNeither) {
  // Restored at the end so that later tests see the clock as it was.
  int64_t start = clock_offset;
  ASSERT_TRUE(settings_set_date_time("2031-06-15", "13:45"));
  EXPECT_EQ(clock_year(), 2031);
  EXPECT_EQ(clock_month(), 6);
  EXPECT_EQ(clock_day(), 15);
  EXPECT_EQ(clock_hour(), 13);
  EXPECT_EQ(clock_minute(), 45);
  // Every refused pair below must leave the offset at this value. This shows that a good date
  // paired with a bad time is not applied alone.
  int64_t set = clock_offset;

  struct Case {
    const char* date;
    const char* time;
  } refused[] = {
      {"2031-02-30", "10:00"},  // no such day
      {"2030-01-01", "25:00"},  // a good date with a bad time: the date must not change
      {"2030-01-01", "10:60"},
      {"2030-01", "10:00"},     // two numbers for a date
      {"2030-01-01", "10"},     // one number for a time
      {"", ""},
      {"2030-13-01", "10:00"},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(settings_set_date_time(c.date, c.time)) << c.date << " " << c.time;
    EXPECT_EQ(clock_offset, set) << c.date << " " << c.time;
  }
  EXPECT_EQ(clock_year(), 2031);
  clock_offset = start;
}

// The empty name is skipped, so the long name and net1 to net11 fill the 12 places and net12 is
// dropped. Net11's signal is -60 - 11 = -71, and the 80-character name is kept as 63 characters.
TEST(SettingsWifi, ListTakesTwelveNamedNetworks) {
  WifiList list;
  list.count = 0;
  wifi_list_add("", -40, false, &list);  // no name: ignored
  std::string long_name(80, 'n');
  wifi_list_add(long_name.c_str(), -50, true, &list);
  for (int i = 1; i < 13; ++i) wifi_list_add(("net" + std::to_string(i)).c_str(), -60 - i, i % 2, &list);
  ASSERT_EQ(list.count, 12);
  EXPECT_EQ(std::string(list.networks[0].name), std::string(63, 'n'));
  EXPECT_EQ(list.networks[0].signal, -50);
  EXPECT_EQ(list.networks[0].secured, 1);
  EXPECT_STREQ(list.networks[11].name, "net11");
  EXPECT_EQ(list.networks[11].signal, -71);
  // A null list must be accepted without effect; the test only needs this call to return.
  wifi_list_add("net", -1, false, nullptr);  // no list: nothing happens
}

// ---- The page --------------------------------------------------------------------

class SettingsPage : public CardTest {
 protected:
  // The zone is fixed at +5:30 with no daylight saving, so the Time zone row can be checked as
  // "UTC+5:30".
  void SetUp() override {
    CardTest::SetUp();
    screen80::install();
    zone_loaded = 1;
    zone_minutes = 330;
    zone_dst = 0;
    start_offset_ = clock_offset;
  }
  // The clock, the TNFS host and the answer flag are shared globals, so they are reset for the
  // next test.
  void TearDown() override {
    clock_offset = start_offset_;
    settings_tnfs_host[0] = 0;
    settings_tnfs_answers = 0;
    EmuSetVideoPortWriter(nullptr);
    CardTest::TearDown();
  }
  static std::string Text(int row, int x, int n) { return screen80::text(row, x, n); }
  int64_t start_offset_ = 0;
};

// resize pads with spaces when shorter and cuts when longer, so every expected row is exactly n
// cells.
std::string Padded(std::string text, size_t n) {
  text.resize(n, ' ');
  return text;
}

TEST_F(SettingsPage, RowsAndStatusArea) {
  std::strcpy(modem_status_text, "not joined");
  modem_status_level = 1;
  std::strcpy(settings_tnfs_host, "files.example");
  settings_tnfs_port = 16384;
  settings_tnfs_answers = 1;
  // Hour 0 is expected to show as "12:07 AM" on the page.
  ASSERT_TRUE(settings_set_date_time("2031-06-15", "00:07"));
  status_screen(1);

  EXPECT_EQ(Text(2, 10, 60), Padded(" 1  " + Padded("WiFi network", 34) + " not joined", 60));
  EXPECT_EQ(screen80::attribute(2, 10), 0x11);
  EXPECT_EQ(Text(4, 10, 60), Padded(" 2  " + Padded("TNFS server", 34) + " files.example:16384 ", 60));
  // With 1 passed, item 2 is drawn in the selection colour from column 10 through column 69.
  EXPECT_EQ(screen80::attribute(4, 10), 0x13);  // selected
  EXPECT_EQ(screen80::attribute(4, 69), 0x13);
  EXPECT_EQ(Text(6, 10, 20), " 3  Disconnect TNFS ");
  EXPECT_EQ(Text(10, 10, 60), Padded(" 5  " + Padded("Date and time", 34) + " 2031-06-15 12:07 AM", 60));
  EXPECT_EQ(Text(12, 10, 60), Padded(" 6  " + Padded("Time zone", 34) + " UTC+5:30", 60));
  EXPECT_EQ(Text(16, 10, 40), Padded(" 8  Update the firmware from the card", 40));

  // Status fields from column 11: glyph, blank, text, four blanks.
  EXPECT_EQ(screen80::character(18, 11), 226);
  EXPECT_EQ(screen80::attribute(18, 11), 0x41);
  // The fields are laid out from column 11 as follows. Card uses a glyph at 11 and 12 cells from
  // 12 to 23 (" Card OK" plus four blanks). WiFi's glyph then falls at 24, and its 20 cells run
  // from 25 to 44, which puts Server's glyph at 45.
  EXPECT_EQ(Text(18, 12, 12), " Card OK    ");
  EXPECT_EQ(screen80::character(18, 24), 229);
  EXPECT_EQ(screen80::attribute(18, 24), 0xA1);
  EXPECT_EQ(Text(18, 25, 20), " WiFi not joined    ");
  EXPECT_EQ(screen80::character(18, 45), 230);
  EXPECT_EQ(screen80::attribute(18, 45), 0x41);
  EXPECT_EQ(Text(18, 46, 17), " Server connected");

  EXPECT_NE(Text(20, 0, 80).find("Press SHIFT+AC+SPACE+RETURN anytime to RESTART."), std::string::npos);
  EXPECT_NE(Text(22, 0, 80).find("Zorbel 3.1.56   MicroPython 1.29.0"), std::string::npos);
  EXPECT_EQ(screen80::attribute(22, 40), 0xA1);
  EXPECT_EQ(Text(24, 0, 37), " \x9C\x9D Choose  RETURN Change  BREAK Back");
}

TEST_F(SettingsPage, WithoutAServerOrCard) {
  std::strcpy(modem_status_text, "modem not ready");
  modem_status_level = 0;
  card_state = CARD_MISSING;
  status_screen(0);
  // With no host set, the server row reads "none yet" and item 3 offers Connect rather than
  // Disconnect.
  EXPECT_EQ(Text(4, 10, 60), Padded(" 2  " + Padded("TNFS server", 34) + " none yet", 60));
  EXPECT_EQ(Text(6, 10, 16), " 3  Connect TNFS");
  // Failed self-test.
  card_state = CARD_TEST_FAILED;
  // Each card state has its own glyph and colour: failed is 227 on 0x31, and missing is 228 on
  // 0xA1.
  status_screen(0);
  EXPECT_EQ(screen80::character(18, 11), 227);
  EXPECT_EQ(screen80::attribute(18, 11), 0x31);
  EXPECT_EQ(Text(18, 12, 12), " Card failed");
  card_state = CARD_MISSING;
  status_screen(0);
  EXPECT_EQ(screen80::character(18, 11), 228);
  EXPECT_EQ(screen80::attribute(18, 11), 0xA1);
  EXPECT_EQ(Text(18, 12, 12), " No card    ");
  EXPECT_EQ(screen80::character(18, 24), 229);
  EXPECT_EQ(screen80::attribute(18, 24), 0x31);
  EXPECT_EQ(Text(18, 25, 18), " WiFi modem silent");
}

TEST_F(SettingsPage, BusyBoxIsCentredUnderItsTitle) {
  status_screen(0);
  busy_box("WiFi", "Looking for networks...");
  // " Looking for networks... " is 25 wide, plus its two sides: 27 cells.
  int x = (80 - 27) / 2;
  EXPECT_EQ(Text(10, x + 1, 25), " Looking for networks... ");
  EXPECT_EQ(screen80::attribute(10, x + 2), 0x1F);
  EXPECT_NE(Text(9, x, 27).find("WiFi"), std::string::npos);
}

}  // namespace
