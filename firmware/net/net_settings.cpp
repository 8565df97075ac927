// Network settings (SD:/netconnect.ini) and setting the clock from the modem.
#include "firmware/net/net_settings.h"

#include <cstdio>
#include <cstring>

#include "firmware/files/file_layer.h"
#include "firmware/net/modem_driver.h"
#include "firmware/net/wifi_info.h"
#include "firmware/system/clock.h"
#include "firmware/system/time_zone.h"


namespace {

// Wait in milliseconds passed to modem_alive before asking the modem for its clock.
constexpr const char* kIniPath = "SD:/netconnect.ini";
constexpr const char* kScratchName = "netconnect.tmp";
constexpr uint32_t kAliveWaitMs = 200;

// Space plus the control bytes 9 to 13 (tab, line feed, vertical tab, form feed, carriage return).
bool white(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Folds ASCII letters only; other bytes pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Only the key is folded, so `word` must be given in lowercase: "HoSt" matches "host", but "Host"
// as `word` would never match.
bool key_is(const char* key, size_t n, const char* word) {
  if (std::strlen(word) != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (lower(key[i]) != word[i]) return false;
  return true;
}

// A host the modem can be given: it goes between quotes on an AT line, so a
// quote or a control byte would end the line early and run the rest as a
// command of its own.
bool usable_host(const char* host, size_t n) {
  // The length must leave room for the terminator, so with a 64-byte buffer a host has at most 63
  // characters.
  if (n == 0 || n >= NETCONNECT_HOST_SIZE) return false;
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(host[i]);
    if (c == '"' || c < 32 || c == 127) return false;
  }
  return true;
}

// A whole decimal number from 1 to 65535 (leading zeros allowed); 0 otherwise.
int32_t port_value(const char* text, size_t n) {
  if (n == 0) return 0;
  int32_t value = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    // Checked after each digit, so "65536" is refused at its last digit while "00080" gives 80.
    if (value > 65535) return 0;
  }
  return value;
}

}  // namespace

// ---- netconnect.ini ------------------------------------------------------------------

bool netconnect_line(const char* line, void* user) {
  // Every path returns true, so reading always goes on to the next line; a later key overrides an
  // earlier one and unknown keys are ignored.
  NetConnectConfig* config = static_cast<NetConnectConfig*>(user);
  while (white(*line)) ++line;
  if (*line == '#' || *line == ';') return true;
  const char* equals = std::strchr(line, '=');
  if (equals == nullptr) return true;
  // The key runs from the first non-blank character to the '='; only trailing spaces, not tabs,
  // are trimmed from it.
  size_t key_length = static_cast<size_t>(equals - line);
  while (key_length > 0 && line[key_length - 1] == ' ') --key_length;
  const char* value = equals + 1;
  while (white(*value)) ++value;
  // Leading whitespace of any kind and trailing spaces are dropped, so "host = a.b  " gives the
  // 3-character host "a.b".
  size_t n = std::strlen(value);
  while (n > 0 && value[n - 1] == ' ') --n;
  if (key_is(line, key_length, "host")) {
    if (!usable_host(value, n)) {
      // A refused host leaves any earlier good host in place but still marks the whole file bad.
      config->bad = 1;
      return true;
    }
    std::memcpy(config->host, value, n);
    config->host[n] = 0;
  } else if (key_is(line, key_length, "port")) {
    int32_t port = port_value(value, n);
    if (port == 0) config->bad = 1;
    else config->port = port;
  }
  return true;
}

FileResult netconnect_load(char host[NETCONNECT_HOST_SIZE], uint16_t* port) {
  NetConnectConfig config;
  config.host[0] = 0;
  config.port = 0;
  config.bad = 0;
  FileResult r = file_for_each_line(kIniPath, netconnect_line, &config);
  if (r != FILE_OK) return r;
  // One bad line fails the load even when a later line gave a good value, since `bad` is never
  // cleared.
  if (config.bad || config.host[0] == 0 || config.port == 0) return FILE_BAD_NAME;
  std::memcpy(host, config.host, NETCONNECT_HOST_SIZE);
  *port = static_cast<uint16_t>(config.port);
  return FILE_OK;
}

bool netconnect_save(const char* host, uint16_t port) {
  // Nothing is written that the loader would refuse.
  if (host == nullptr || !usable_host(host, std::strlen(host)) || port == 0) return false;
  struct Lines {
    const char* host;
    uint16_t port;
  } lines{host, port};
  // The whole new file takes the old one's place in one step.
  auto write = [](uint8_t handle, void* user) {
    const Lines& l = *static_cast<const Lines*>(user);
    // "host=" plus at most 63 host characters plus the terminator is 69 bytes, so the line always
    // fits.
    char line[72];
    std::snprintf(line, sizeof line, "host=%s", l.host);
    FileResult r = file_println(handle, line);
    std::snprintf(line, sizeof line, "port=%u", static_cast<unsigned>(l.port));
    // The port line is written only after the host line succeeded; otherwise the first failure is
    // returned.
    return r == FILE_OK ? file_println(handle, line) : r;
  };
  return file_save_whole(kIniPath, kScratchName, HANDLE_GENERAL, write, &lines) == FILE_OK;
}

// ---- Time from the modem -----------------------------------------------------------------

uint8_t clock_set_from_modem_text(const char* text, int16_t zone_minutes, uint8_t zone_dst) {
  int64_t numbers[6];
  int found = 0;
  // Collects the first six runs of digits in order as month, day, year, hour, minute and second;
  // any other characters only separate them.
  for (const char* p = text; *p && found < 6;) {
    if (*p < '0' || *p > '9') {
      ++p;
      continue;
    }
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
      if (value < 1000000) value = value * 10 + (*p - '0');
    numbers[found++] = value;
  }
  if (found < 6) return 2;
  const int64_t month = numbers[0], day = numbers[1], year = numbers[2];
  int64_t hour = numbers[3];
  const int64_t minute = numbers[4], second = numbers[5];
  // The markers are matched case-sensitively, so "UTC" or "PM" in capitals makes the text
  // unreadable.
  if (year < 2000 || std::strstr(text, "utc") == nullptr) return 2;
  // "pm" is checked before "am": 12 pm gives 12, 1 pm gives 13, 12 am gives 0.
  if (std::strstr(text, "pm")) hour = hour % 12 + 12;
  else if (std::strstr(text, "am")) hour = hour % 12;
  else return 2;
  // A text that names no real moment leaves the clock alone.
  if (month < 1 || month > 12 || day < 1 || year > 9999 || minute > 59 || second > 59) return 2;
  // Rejects a day past the month's end by comparing with the first of the next month: 30 February
  // 2023 is not before 1 March 2023, so it is refused; December compares with 1 January of the
  // next year.
  if (days_from_civil(year, month, day) >= days_from_civil(year + (month == 12), month % 12 + 1, 1)) return 2;

  // Example: 11:30 pm UTC in a zone of +60 minutes without DST gives 1410 + 60 = 1470 minutes, so
  // the next day at 00:30.
  int64_t local = hour * 60 + minute + zone_minutes + (zone_dst ? 60 : 0);
  int64_t days = days_from_civil(year, month, day);
  // Example: 00:15 UTC with a zone of −300 gives −285, which becomes 1155 on the previous day, so
  // 19:15.
  while (local < 0) {
    local += 1440;
    --days;
  }
  days += local / 1440;
  int y = 0, m = 0, d = 0;
  civil_from_days(days, &y, &m, &d);
  // When the date is refused, the time is left unset too.
  if (!clock_set_date(d, m, y)) return 2;
  clock_set_time(static_cast<int>(local % 1440 / 60), static_cast<int>(local % 60), static_cast<int>(second));
  return 0;
}

uint8_t clock_from_modem() {
  if (!zone_loaded) time_zone_load();
  int16_t zone = zone_minutes;
  uint8_t dst = zone_dst;
  if (!modem_alive(kAliveWaitMs)) return 1;
  char text[MODEM_INFO_SLOT];
  modem_info(text, sizeof text, MODEM_INFO_CLOCK);
  if (text[0] == 0) return 2;
  return clock_set_from_modem_text(text, zone, dst);
}
