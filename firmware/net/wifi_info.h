// WiFi and modem information: joining a network (optionally with fixed
// addresses), scanning, whether the modem has an address, the modem's facts
// (version, address, reachability, hardware address, date and time), the
// address settings for the Python network module, and the status text the
// Settings app shows. Firmware thread only; nothing is printed here.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t MODEM_INFO_SLOT = 64;  // one collected reply line, at most 63 characters

// Kinds of modem_info.
constexpr uint8_t MODEM_INFO_VERSION = 0;
constexpr uint8_t MODEM_INFO_ADDRESS = 1;
constexpr uint8_t MODEM_INFO_PING = 2;
constexpr uint8_t MODEM_INFO_HARDWARE = 3;
constexpr uint8_t MODEM_INFO_CLOCK = 4;

extern char modem_status_text[24];
extern uint8_t modem_status_level;  // 0 silent, 1 no address, 2 has an address
// The host the reachability query pings (a well-known public server; tests
// point it at the local machine).
extern const char* modem_ping_host;

// Gathers reply lines into `slots` 64-byte slots; every line is counted.
struct ModemLines {
  char (*slots)[MODEM_INFO_SLOT];
  uint8_t capacity;
  uint8_t count;
};
void modem_collect_line(const char* line, void* lines);

// 0 joined, 1 refused or no answer, 2 bad name or password (or the line too
// long), 3 a bad address, 4 a connection is up. `addresses` is null or four
// dotted IPv4 addresses, sent in the order given: the modem's four address
// lines give them back in that order.
uint8_t wifi_join(const char* name, const char* password, const char* const* addresses);
typedef void (*WifiScanCallback)(const char* name, int signal, bool secured, void* user);
// The number of networks reported, or -1.
int wifi_scan(WifiScanCallback callback, void* user);
// Parses one scan line; true when it described a network.
bool wifi_scan_line(const char* line, char name[MODEM_INFO_SLOT], int* signal, bool* secured);
bool wifi_has_address();
void modem_info(char* out, size_t size, uint8_t kind);
// 4 with the four address settings, 0 when the modem gave too few lines, -1.
int modem_ip_config(char out[4][MODEM_INFO_SLOT]);
void modem_status_refresh();
