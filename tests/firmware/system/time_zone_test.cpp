// The time zone file: its tolerant reader, the zone text, and saving over the
// old file without ever losing it.
#include "firmware/system/time_zone.h"

#include <filesystem>

#include "firmware/files/file_layer.h"
#include "tests/support/card_fixture.h"

namespace {

class TimeZoneFile : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    file_layer_reset(DRIVE_SD);
    zone_minutes = 0;
    zone_dst = 0;
    zone_loaded = 0;
  }
  void TearDown() override {
    file_close_all();
    CardTest::TearDown();
  }
  std::string Text() {
    char text[24];
    zone_text(text, sizeof text);
    return text;
  }
};

TEST_F(TimeZoneFile, ReaderTakesWhatItCanAndKeepsTheOffsetWhenOutOfRange) {
  struct Case {
    const char* line;
    int16_t before;
    int16_t minutes;
    uint8_t dst;
  } cases[] = {
      {"-300 1", 0, -300, 1},
      {"+330", 0, 330, 0},
      {"900 1", 0, 0, 1},           // above 840: the offset stays
      {"900 1", 120, 120, 1},
      {"840 0", 0, 840, 0},
      {"841 0", -60, -60, 0},
      {"-840 1", 0, -840, 1},
      {"", 120, 0, 0},               // no digits give 0
      {"abc 1", 120, 0, 0},
      {"60     1", 0, 60, 1},        // any number of spaces
      {"60 2", 0, 60, 0},
      {"60 1x", 0, 60, 1},
      {"  60 1", 90, 0, 0},          // a leading space is no digit
      {"+-60 1", 90, 0, 0},          // one sign only
      {"99999999999999999999 1", 30, 30, 1},  // no wrap-around into range
      {"4294967356 0", 30, 30, 0},  // 2^32 + 60
  };
  for (const Case& c : cases) {
    zone_minutes = c.before;
    zone_dst = 0;
    time_zone_parse(c.line);
    EXPECT_EQ(zone_minutes, c.minutes) << '"' << c.line << '"';
    EXPECT_EQ(zone_dst, c.dst) << '"' << c.line << '"';
  }
  // Only the first 23 characters count: a flag as the 24th is not read.
  time_zone_parse(("60" + std::string(20, ' ') + "1").c_str());
  EXPECT_EQ(zone_dst, 1);
  time_zone_parse(("60" + std::string(21, ' ') + "1").c_str());
  EXPECT_EQ(zone_dst, 0);
  EXPECT_EQ(zone_minutes, 60);
}

TEST_F(TimeZoneFile, ZoneText) {
  struct Case {
    int16_t minutes;
    uint8_t dst;
    const char* text;
  } cases[] = {
      {-300, 1, "UTC-5:00 DST"}, {330, 0, "UTC+5:30"}, {0, 0, "UTC+0:00"},
      {-210, 0, "UTC-3:30"},     {840, 1, "UTC+14:00 DST"}, {-45, 0, "UTC-0:45"},
  };
  zone_loaded = 1;
  for (const Case& c : cases) {
    zone_minutes = c.minutes;
    zone_dst = c.dst;
    EXPECT_EQ(Text(), c.text);
  }
}

TEST_F(TimeZoneFile, LoadsTheFileOnFirstUse) {
  put("TIMEZONE.TXT", "-300 1\r\n");
  EXPECT_EQ(Text(), "UTC-5:00 DST");
  EXPECT_EQ(zone_loaded, 1);
  // Loaded once: a changed file is not read again.
  put("TIMEZONE.TXT", "60 0\n");
  EXPECT_EQ(Text(), "UTC-5:00 DST");
  // A missing file reads as an empty line: UTC.
  std::filesystem::remove(host("TIMEZONE.TXT"));
  time_zone_load();
  EXPECT_EQ(Text(), "UTC+0:00");
  // Only the first line counts.
  put("TIMEZONE.TXT", "\n120 1\n");
  time_zone_load();
  EXPECT_EQ(Text(), "UTC+0:00");
}

TEST_F(TimeZoneFile, SaveReplacesTheFileAndLoadsFirst) {
  put("TIMEZONE.TXT", "60 1\n");
  ASSERT_TRUE(time_zone_save(-210, 0));
  EXPECT_EQ(zone_loaded, 1);
  EXPECT_EQ(slurp(host("TIMEZONE.TXT")), "-210 0\n");
  ASSERT_TRUE(time_zone_save(840, 1));
  EXPECT_EQ(slurp(host("TIMEZONE.TXT")), "840 1\n");
  // Nothing else is left on the card.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(card_)) files += e.path().filename() != "TIMEZONE.TXT";
  EXPECT_EQ(files, 0);
  // What it wrote reads back.
  zone_minutes = 0;
  zone_dst = 0;
  time_zone_load();
  EXPECT_EQ(Text(), "UTC+14:00 DST");
}

TEST_F(TimeZoneFile, FailedSaveKeepsTheOldFileButChangesMemory) {
  // The new file cannot take its place: a folder stands there. Nothing is
  // left behind, and the zone in memory is set.
  std::filesystem::create_directories(host("TIMEZONE.TXT/inside"));
  EXPECT_FALSE(time_zone_save(-300, 0));
  EXPECT_TRUE(std::filesystem::is_directory(host("TIMEZONE.TXT/inside")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(card_), std::filesystem::directory_iterator()), 1);
  EXPECT_EQ(zone_minutes, -300);
  EXPECT_EQ(zone_dst, 0);
  std::filesystem::remove_all(host("TIMEZONE.TXT"));
  put("TIMEZONE.TXT", "60 1\n");

  // Without a card nothing is written, but the zone in memory is set.
  card_present = false;
  card_state = CARD_MISSING;
  EXPECT_FALSE(time_zone_save(330, 1));
  EXPECT_EQ(Text(), "UTC+5:30 DST");
  card_present = true;
  card_state = CARD_USABLE;
  EXPECT_EQ(slurp(host("TIMEZONE.TXT")), "60 1\n");
}

}  // namespace
