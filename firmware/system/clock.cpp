/*
 * Gives the machine clock as the host's time plus clock_offset seconds, read as local time through
 * localtime_r. Setting the date or time checks the fields, builds the wanted local time with
 * mktime and stores its difference from the host time as the new offset. days_from_civil and
 * civil_from_days convert between proleptic Gregorian dates and day numbers counted from
 * 1970-01-01.
 */
#include "firmware/system/clock.h"

#include <ctime>

int64_t clock_offset = 0;

namespace {

std::tm machine_time() {
  std::time_t t = static_cast<std::time_t>(static_cast<int64_t>(std::time(nullptr)) + clock_offset);
  std::tm parts{};
  localtime_r(&t, &parts);
  return parts;
}

int month_length(int month, int year) {
  static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // For example, February of 2024 has 29 days.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : lengths[month - 1];
}

// The offset that makes the machine's local time read as `parts`.
bool take_offset(std::tm parts) {
  // A value of -1 lets mktime decide whether daylight saving applies.
  parts.tm_isdst = -1;
  std::time_t wanted = std::mktime(&parts);
  if (wanted == static_cast<std::time_t>(-1)) return false;
  // Example: a wanted time 3600 s ahead of the host gives an offset of 3600, which machine_time
  // then adds on each read.
  clock_offset = static_cast<int64_t>(wanted) - static_cast<int64_t>(std::time(nullptr));
  return true;
}

}  // namespace

int clock_year() { return machine_time().tm_year + 1900; }
int clock_month() { return machine_time().tm_mon + 1; }
int clock_day() { return machine_time().tm_mday; }
int clock_hour() { return machine_time().tm_hour; }
int clock_minute() { return machine_time().tm_min; }
int clock_second() { return machine_time().tm_sec; }

bool clock_set_date(int day, int month, int year) {
  if (year < 2000 || year > 2099 || month < 1 || month > 12) return false;
  if (day < 1 || day > month_length(month, year)) return false;
  // The current time of day is kept; only the date fields change.
  std::tm parts = machine_time();
  parts.tm_mday = day;
  parts.tm_mon = month - 1;
  parts.tm_year = year - 1900;
  return take_offset(parts);
}

bool clock_set_time(int hours, int minutes, int seconds) {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return false;
  std::tm parts = machine_time();
  parts.tm_hour = hours;
  parts.tm_min = minutes;
  parts.tm_sec = seconds;
  return take_offset(parts);
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, the
// year counted from March so that the leap day comes last.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // January and February count as months 11 and 12 of the year before, so the leap day falls at
  // the end of the counted year.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the year counted from March 1; for example, March 1 gives (153 × 0 + 2) / 5 + 0 = 0.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Worked case: 1970-01-01 gives era 4 and doe 135080, and 4 × 146097 + 135080 is exactly 719468,
  // so the result is 0.
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int* year, int* month, int* day) {
  // The inverse steps: shift to the March-based count, split into 400-year eras, then recover the
  // year, the day of the year and the month.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  *year = static_cast<int>(yoe + era * 400 + (m <= 2));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}
