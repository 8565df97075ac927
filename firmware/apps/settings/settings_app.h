// The Settings app of the main menu: an 80-column page of eight rows (WiFi
// network, TNFS server, connect or disconnect TNFS, save the server as the
// default, date and time, time zone, restart the modem, firmware update) with a
// status area. Runs on the firmware thread and returns to the menu.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint8_t SETTINGS_ROWS = 8;
constexpr uint8_t WIFI_LIST_MAX = 12;
constexpr size_t SETTINGS_HOST_SIZE = 65;  // 64 characters

struct WifiNetwork {
  char name[64];
  int32_t signal;  // dBm
  uint8_t secured;
};
struct WifiList {
  WifiNetwork networks[WIFI_LIST_MAX];
  uint8_t count;
};

// The TNFS server set here (kept in memory until the program ends; written to
// the card only by "Save TNFS server as the default").
extern char settings_tnfs_host[SETTINGS_HOST_SIZE];
extern uint16_t settings_tnfs_port;
extern uint8_t settings_tnfs_answers;  // the last probe's answer

void settings_app();
void status_screen(uint8_t selected);
void settings_rows(uint8_t row, uint8_t selected);
void busy_box(const char* title, const char* text);
void tnfs_server_dialog();
void tnfs_connect_from_settings();
// The scan's per-network callback: at most 12 networks, none without a name.
void wifi_list_add(const char* name, int signal, bool secured, void* list);
// Takes up to max runs of decimal digits from the text, skipping every other
// character; a run too long for 32 bits saturates. Gives the count.
uint8_t parse_numbers(const char* text, int32_t* numbers, uint8_t max);

// The answers of the dialogs, checked apart from the dialogs themselves.
// A port: exactly one number, 1 to 65535.
bool settings_port_answer(const char* text, uint16_t* port);
// A time zone: one or two numbers (hours, minutes), hours below 15, minutes
// below 60, and no more than 14 hours in all (what the time zone file keeps);
// negative when the text holds a "-".
bool settings_zone_answer(const char* text, int16_t* minutes);
// Sets the date ("year-month-day") and the time ("hours:minutes"); when either
// is refused the clock stays exactly as it was.
bool settings_set_date_time(const char* date, const char* time);
