// The machine's time zone: an offset from UTC in minutes and a daylight-saving
// flag, kept in memory and in the one-line file SD:/TIMEZONE.TXT ("%d %d\n").
// Setting the clock from the modem (which gives UTC) reads it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int16_t ZONE_MAX_MINUTES = 840;  // 14 hours either way

extern int16_t zone_minutes;  // east of UTC positive
extern uint8_t zone_dst;      // 1: the clock adds an hour
extern uint8_t zone_loaded;   // the file has been read once

// Reads the first line of TIMEZONE.TXT (a missing file reads as an empty line)
// and marks the zone loaded.
void time_zone_load();
// Reads one line as the file holds it: an optional sign, digits (no digits give
// 0; above 840 the offset stays as it was), spaces, then the flag, set when the
// next character is "1". Only the first 23 characters count.
void time_zone_parse(const char* line);
// Stores both in memory (loading the file first when it has not been read),
// then writes the file; true when it was written. A failed write leaves the
// old file as it was.
bool time_zone_save(int16_t minutes, uint8_t dst);
// "UTC+5:30", "UTC-5:00 DST".
void zone_text(char* buffer, size_t size);
