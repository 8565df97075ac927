// WiFi and modem information over the modem's AT commands.
#include "firmware/net/wifi_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "firmware/net/modem_driver.h"

// Written only by modem_status_refresh.
char modem_status_text[24] = "";
uint8_t modem_status_level = 0;
const char* modem_ping_host = "example.com";

namespace {

constexpr uint32_t kJoinWaitMs = 15000;
constexpr uint32_t kStoreWaitMs = 3000;
constexpr uint32_t kQueryWaitMs = 3000;
constexpr uint32_t kScanWaitMs = 15000;
constexpr uint32_t kPingWaitMs = 15000;
constexpr uint32_t kAliveWaitMs = 200;
constexpr size_t kJoinSize = 200;
constexpr size_t kJoinLongest = 197;  // room for the closing quote

// Digits only in groups of one to three, exactly three dots, no empty group.
bool dotted_address(const char* text) {
  int dots = 0, digits = 0;
  for (const char* p = text;; ++p) {
    if (*p >= '0' && *p <= '9') {
      if (++digits > 3) return false;
    } else if (*p == '.' || *p == 0) {
      if (digits == 0) return false;
      digits = 0;
      if (*p == 0) break;
      ++dots;
    } else {
      return false;
    }
  }
  return dots == 3;
}

// Text that goes between the quotes of the join line: a quote or a control
// byte would end the argument or the line and let the rest run as commands.
bool quotable(const char* text) {
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
    if (*p == '"' || *p < 32 || *p == 127) return false;
  return true;
}

// Carries the caller's callback through modem_query's one user pointer, and counts only the lines
// that parse.
struct ScanState {
  WifiScanCallback callback;
  void* user;
  int count;
};

void scan_line(const char* line, void* user) {
  ScanState* state = static_cast<ScanState*>(user);
  char name[MODEM_INFO_SLOT];
  int signal = 0;
  bool secured = false;
  if (!wifi_scan_line(line, name, &signal, &secured)) return;
  ++state->count;
  if (state->callback) state->callback(name, signal, secured, state->user);
}

// The first reply line of a query, or "" when there was none.
void first_line(const char* command, char* out, size_t size) {
  // One slot: later lines are counted but not stored. The query's result is ignored, so a line
  // gathered before a failure is still used.
  char slot[1][MODEM_INFO_SLOT];
  ModemLines lines{slot, 1, 0};
  bool ok = modem_query(command, kQueryWaitMs, modem_collect_line, &lines);
  (void)ok;
  // out is left as it was when no line came; the callers set it to "" first.
  if (lines.count == 0 || size == 0) return;
  std::strncpy(out, slot[0], size - 1);
  out[size - 1] = 0;
}

}  // namespace

void modem_collect_line(const char* line, void* user) {
  ModemLines* lines = static_cast<ModemLines*>(user);
  // Lines beyond capacity are only counted, and the count stops at 255.
  if (lines->count < lines->capacity) {
    std::strncpy(lines->slots[lines->count], line, MODEM_INFO_SLOT - 1);
    lines->slots[lines->count][MODEM_INFO_SLOT - 1] = 0;
  }
  if (lines->count < 255) ++lines->count;
}

uint8_t wifi_join(const char* name, const char* password, const char* const* addresses) {
  if (net_connected()) return 4;
  // The name may not hold a comma, since a comma ends it in the join line.
  if (name == nullptr || password == nullptr || name[0] == 0 || std::strchr(name, ',') ||
      !quotable(name) || !quotable(password))
    return 2;
  // A bad address is named as such even when the line would be too long too.
  if (addresses) {
    for (int i = 0; i < 4; ++i)
      if (addresses[i] == nullptr || !dotted_address(addresses[i])) return 3;
  }
  char command[kJoinSize];
  int n = std::snprintf(command, sizeof command, "ATW\"%s,%s", name, password);
  if (n < 0 || static_cast<size_t>(n) >= sizeof command) return 2;
  if (addresses) {
    for (int i = 0; i < 4; ++i) {
      size_t used = std::strlen(command);
      int added = std::snprintf(command + used, sizeof command - used, ",%s", addresses[i]);
      // used + added reaching the buffer size means snprintf cut the text short.
      if (added < 0 || used + static_cast<size_t>(added) >= sizeof command) return 2;
    }
  }
  size_t length = std::strlen(command);
  if (length > kJoinLongest) return 2;
  command[length] = '"';
  command[length + 1] = 0;
  if (!modem_command_expect(command, "OK", kJoinWaitMs, nullptr, 0)) return 1;
  modem_command_expect("AT&W", "OK", kStoreWaitMs, nullptr, 0);  // stored or not, the join stands
  return 0;
}

bool wifi_scan_line(const char* line, char name[MODEM_INFO_SLOT], int* signal, bool* secured) {
  // The last '(' is used, so "My Net (2) (-55)*" gives the name "My Net (2)", signal -55, secured.
  // A line that starts with '(' has no name.
  const char* open = std::strrchr(line, '(');
  if (open == nullptr || open == line) return false;
  const char* close = std::strchr(open, ')');
  if (close == nullptr) return false;
  size_t n = static_cast<size_t>(open - line);
  while (n > 0 && line[n - 1] == ' ') --n;
  if (n > MODEM_INFO_SLOT - 1) n = MODEM_INFO_SLOT - 1;
  std::memcpy(name, line, n);
  name[n] = 0;
  *signal = static_cast<int>(std::strtol(open + 1, nullptr, 10));
  *secured = close[1] == '*';
  return true;
}

int wifi_scan(WifiScanCallback callback, void* user) {
  ScanState state{callback, user, 0};
  // -1 when the query fails, even if some networks were already passed to the callback.
  if (!modem_query("ATW", kScanWaitMs, scan_line, &state)) return -1;
  return state.count;
}

bool wifi_has_address() {
  char address[MODEM_INFO_SLOT] = "";
  first_line("ATI2", address, sizeof address);
  return address[0] != 0 && std::strcmp(address, "0.0.0.0") != 0;
}

void modem_info(char* out, size_t size, uint8_t kind) {
  if (size == 0) return;
  out[0] = 0;
  switch (kind) {
    case MODEM_INFO_VERSION: first_line("ATI3", out, size); break;
    case MODEM_INFO_ADDRESS: first_line("ATI2", out, size); break;
    case MODEM_INFO_HARDWARE: first_line("ATI6", out, size); break;
    case MODEM_INFO_CLOCK: first_line("ATI7", out, size); break;
    case MODEM_INFO_PING: {
      char command[MODEM_LINE_SIZE];
      // Any failure leaves out as ""; "OK" means only that the ping query succeeded.
      if (!quotable(modem_ping_host)) return;
      int n = std::snprintf(command, sizeof command, "AT+PING\"%s\"", modem_ping_host);
      if (n < 0 || static_cast<size_t>(n) >= sizeof command) return;
      if (modem_query(command, kPingWaitMs, nullptr, nullptr)) {
        std::strncpy(out, "OK", size - 1);
        out[size - 1] = 0;
      }
      break;
    }
    default: break;
  }
}

int modem_ip_config(char out[4][MODEM_INFO_SLOT]) {
  char slots[5][MODEM_INFO_SLOT];
  ModemLines lines{slots, 5, 0};
  if (!modem_query("ATI9", kQueryWaitMs, modem_collect_line, &lines) || lines.count == 0) return -1;
  // The first line is skipped and the next four are copied. With 4 lines or fewer, nothing is
  // copied.
  if (lines.count <= 4) return 0;
  for (int i = 0; i < 4; ++i) std::memcpy(out[i], slots[i + 1], MODEM_INFO_SLOT);
  return 4;
}

void modem_status_refresh() {
  // Level 0 when the modem does not answer within 200 ms, level 1 when it has no address,
  // otherwise level 2 with its version text.
  if (!modem_alive(kAliveWaitMs)) {
    std::snprintf(modem_status_text, sizeof modem_status_text, "%s", "modem not ready");
    modem_status_level = 0;
    return;
  }
  char version[MODEM_INFO_SLOT], address[MODEM_INFO_SLOT];
  modem_info(version, sizeof version, MODEM_INFO_VERSION);
  modem_info(address, sizeof address, MODEM_INFO_ADDRESS);
  if (address[0] == 0 || std::strcmp(address, "0.0.0.0") == 0) {
    std::snprintf(modem_status_text, sizeof modem_status_text, "%s", "not joined");
    modem_status_level = 1;
    return;
  }
  std::strncpy(modem_status_text, version, sizeof modem_status_text - 1);  // cut to 23 characters
  modem_status_text[sizeof modem_status_text - 1] = 0;
  modem_status_level = 2;
}
