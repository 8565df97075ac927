// The real-time clock: setting the date and time moves only the offset, within
// the calendar's bounds.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

#include "firmware/system/clock.h"

namespace {

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixing the zone at UTC makes the clock's calendar fields come out the same on any host.
    setenv("TZ", "UTC", 1);
    tzset();
    // clock_offset is a global shared by every test, so each one starts and ends at zero.
    clock_offset = 0;
  }
  void TearDown() override { clock_offset = 0; }
};

TEST_F(Clock, DatesOutsideTheCalendarAreRefused) {
  // The cases cover the leap rules (2024 and 2000 are leap years, 2023 and 2100 are not), April's
  // 30 days, 1999 refused, and day 0, month 13 and a negative day.
  struct Case {
    int day, month, year;
    bool ok;
  } cases[] = {{29, 2, 2024, true},  {29, 2, 2023, false}, {29, 2, 2100, false}, {29, 2, 2000, true},
               {31, 4, 2030, false}, {30, 4, 2030, true},  {1, 1, 1999, false},  {0, 5, 2030, false},
               {1, 13, 2030, false}, {-1, 5, 2030, false}, {31, 12, 2099, true}};
  for (const Case& c : cases) {
    // 1234 is a marker: a refused date must leave the offset exactly as it was.
    clock_offset = 1234;
    EXPECT_EQ(clock_set_date(c.day, c.month, c.year), c.ok) << c.day << "." << c.month << "." << c.year;
    if (!c.ok) {
      EXPECT_EQ(clock_offset, 1234);
    }
  }
  const int bad_times[][3] = {{24, 0, 0}, {0, 60, 0}, {0, 0, 60}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  for (const auto& t : bad_times) {
    clock_offset = 1234;
    EXPECT_FALSE(clock_set_time(t[0], t[1], t[2]));
    EXPECT_EQ(clock_offset, 1234);
  }
}

TEST_F(Clock, SettingTheDateKeepsTheTimeAndSettingTheTimeKeepsTheDate) {
  ASSERT_TRUE(clock_set_time(23, 59, 30));
  ASSERT_TRUE(clock_set_date(28, 2, 2024));
  EXPECT_EQ(clock_year(), 2024);
  EXPECT_EQ(clock_month(), 2);
  EXPECT_EQ(clock_day(), 28);
  EXPECT_EQ(clock_hour(), 23);
  EXPECT_EQ(clock_minute(), 59);
  // One minute on is the leap day: the offset runs with the host's time.
  clock_offset += 60;
  // 28 February 2024 23:59:30 plus 60 seconds is 00:00:30 on the 29th, since 2024 is a leap year.
  EXPECT_EQ(clock_day(), 29);
  EXPECT_EQ(clock_hour(), 0);
  ASSERT_TRUE(clock_set_time(8, 15, 0));
  EXPECT_EQ(clock_day(), 29);
  EXPECT_EQ(clock_month(), 2);
  EXPECT_EQ(clock_hour(), 8);
  EXPECT_EQ(clock_minute(), 15);
}

}  // namespace
