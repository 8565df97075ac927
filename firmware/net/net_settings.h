// Network settings and time from the modem: SD:/netconnect.ini names the TNFS
// server (host and port); the machine's clock can be set from the modem's
// date and time (UTC) shifted into the local time zone.
#pragma once
#include <cstddef>
#include <cstdint>

#include "firmware/files/drive_ops.h"

constexpr size_t NETCONNECT_HOST_SIZE = 64;

struct NetConnectConfig {
  char host[NETCONNECT_HOST_SIZE];
  int32_t port;
  uint8_t bad;
};

// 0 with host and port; the file layer's failure when the file cannot be read
// (2 missing, 6 no card); 7 when it is bad or lacks the host or the port.
FileResult netconnect_load(char host[NETCONNECT_HOST_SIZE], uint16_t* port);
// Per-line reader for file_for_each_line (user: a NetConnectConfig).
bool netconnect_line(const char* line, void* config);
// Replaces netconnect.ini with the two lines; the old file stays whole when
// any step fails.
bool netconnect_save(const char* host, uint16_t port);

// 0 the clock was set, 1 the modem did not answer, 2 its answer was not a
// readable date and time.
uint8_t clock_from_modem();
// The date-and-time part of clock_from_modem: parses the modem's text, shifts
// it by the zone and sets the clock. 0 or 2.
uint8_t clock_set_from_modem_text(const char* text, int16_t zone_minutes, uint8_t zone_dst);
