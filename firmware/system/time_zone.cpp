// The time zone file.
#include "firmware/system/time_zone.h"

#include <cstdio>
#include <cstring>

#include "firmware/files/file_layer.h"

int16_t zone_minutes = 0;
uint8_t zone_dst = 0;
uint8_t zone_loaded = 0;

namespace {

const char kZonePath[] = "SD:/TIMEZONE.TXT";
const char kScratchName[] = "TIMEZONE.NEW";
constexpr size_t kLineRead = 23;

void load_once() {
  if (!zone_loaded) time_zone_load();
}

}  // namespace

void time_zone_parse(const char* text) {
  char line[kLineRead + 1];
  size_t n = 0;
  while (text && n < kLineRead && text[n] && text[n] != '\n') {
    line[n] = text[n];
    n++;
  }
  line[n] = 0;
  const char* p = line;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;
  bool too_big = false;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + static_cast<uint32_t>(*p++ - '0');
    if (value > ZONE_MAX_MINUTES) {
      too_big = true;  // saturates: a long run of digits never wraps into range
      value = ZONE_MAX_MINUTES + 1;
    }
  }
  if (!too_big) zone_minutes = static_cast<int16_t>(negative ? -static_cast<int32_t>(value) : value);
  while (*p == ' ') p++;
  zone_dst = *p == '1';
}

void time_zone_load() {
  zone_loaded = 1;
  char line[kLineRead + 1] = "";
  if (file_open(HANDLE_GENERAL, kZonePath, FILE_MODE_READ) == FILE_OK) {
    if (file_read_line(HANDLE_GENERAL, line, sizeof line) != FILE_OK) line[0] = 0;
    file_close(HANDLE_GENERAL);
  }
  time_zone_parse(line);
}

bool time_zone_save(int16_t minutes, uint8_t dst) {
  load_once();
  zone_minutes = minutes;
  zone_dst = dst ? 1 : 0;

  // The new line goes to a file of its own first and takes the old one's place
  // only once it is whole: TIMEZONE.TXT is always the old zone or the new one.
  auto write = [](uint8_t handle, void*) {
    char line[16];
    int n = std::snprintf(line, sizeof line, "%d %d\n", zone_minutes, zone_dst);
    return file_write(handle, reinterpret_cast<const uint8_t*>(line), static_cast<uint8_t>(n));
  };
  return file_save_whole(kZonePath, kScratchName, HANDLE_GENERAL, write, nullptr) == FILE_OK;
}

void zone_text(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  load_once();
  int32_t m = zone_minutes;
  char sign = m < 0 ? '-' : '+';
  if (m < 0) m = -m;
  std::snprintf(buffer, size, "UTC%c%d:%02d%s", sign, static_cast<int>(m / 60), static_cast<int>(m % 60),
                zone_dst ? " DST" : "");
}
