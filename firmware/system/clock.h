// The machine's real-time clock: the host's local time shifted by an offset that
// the firmware keeps. Setting the date or time only changes the offset.
#pragma once
#include <cstdint>

extern int64_t clock_offset;  // seconds added to the host's time

int clock_year();
int clock_month();
int clock_day();
int clock_hour();
int clock_minute();
int clock_second();

// Both refuse (false, nothing changes) values outside the calendar.
bool clock_set_date(int day, int month, int year);
bool clock_set_time(int hours, int minutes, int seconds);

// The proleptic Gregorian calendar: days since 1970-01-01 of a date, and the
// date of such a day count.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d);
void civil_from_days(int64_t z, int* year, int* month, int* day);
