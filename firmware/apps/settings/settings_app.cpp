// The Settings app.
#include "firmware/apps/settings/settings_app.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "firmware/apps/update/firmware_update.h"
#include "firmware/files/card_drive.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/net/modem_driver.h"
#include "firmware/net/net_settings.h"
#include "firmware/net/tnfs.h"
#include "firmware/net/wifi_info.h"
#include "firmware/system/clock.h"
#include "firmware/system/memory.h"
#include "firmware/system/time_zone.h"
#include "firmware/ui/ui_base.h"
#include "firmware/ui/ui_kit.h"
#include "firmware/video/charsets.h"
#include "firmware/video/screen_shadow.h"

// Set to 1 or 0 by probe_tnfs after each action; row 2's label, the server row's on/off text and
// the status line's server field all read it.
char settings_tnfs_host[SETTINGS_HOST_SIZE] = "";
uint16_t settings_tnfs_port = TNFS_DEFAULT_PORT;
uint8_t settings_tnfs_answers = 0;

namespace {

constexpr uint8_t PAGE = 0x11;      // black on white
constexpr uint8_t SELECTED = 0x13;  // black on cyan
constexpr uint8_t GOOD = 0x41;
constexpr uint8_t BAD = 0x31;
constexpr uint8_t GREY = 0xA1;
constexpr uint8_t BUSY_TEXT = 0x1F;

// These five codes must stay consecutive and in the order of status_glyphs, because
// upload_status_glyphs loads all five 8-byte glyphs starting at GLYPH_CARD.
constexpr uint8_t GLYPH_CARD = 226;
constexpr uint8_t GLYPH_CARD_FAILED = 227;
constexpr uint8_t GLYPH_NO_CARD = 228;
constexpr uint8_t GLYPH_WIFI = 229;
constexpr uint8_t GLYPH_SERVER = 230;

// Eight bytes per glyph, in the order of the codes 226 to 230 above.
const uint8_t status_glyphs[5 * 8] = {
    0x7C, 0x56, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x00,  // card
    0x7C, 0x56, 0x7E, 0x66, 0x66, 0x7E, 0x66, 0x7E,  // failed card
    0x7C, 0x46, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00,  // no card
    0x00, 0x7E, 0x81, 0x3C, 0x42, 0x18, 0x18, 0x00,  // WiFi
    0x06, 0x0C, 0x18, 0x3E, 0x0C, 0x18, 0x30, 0x40,  // server
};

const char FIRMWARE_VERSION_TEXT[] = "3.1.56";
const char PYTHON_VERSION_TEXT[] = "1.29.0";

const char* const row_names[SETTINGS_ROWS] = {
    "WiFi network",  "TNFS server",    "Connect TNFS",           "Save TNFS server as the default",
    "Date and time", "Time zone",      "Restart the WiFi modem", "Update the firmware from the card",
};

// Shared by every redraw: fresh_page, busy_box and run_row all rebuild the page with this row
// highlighted, so it must be set before they run.
uint8_t selected_row = 0;

void upload_status_glyphs() { upload_glyphs(0, GLYPH_CARD, status_glyphs, 5); }

void settings_page() {
  // Also used by firmware_update_row to set the page up again after the update's own screen.
  message_page("VelkaMax Settings");
  upload_status_glyphs();
}

// A dialog of the kit leaves its cursor shown; the page has none.
void end_dialog() {
  // Clearing the kit's flag as well as hiding the cursor keeps the next dialog from showing it
  // again.
  dialog_cursor_shown = 0;
  hide_cursor();
}

// The TNFS server answers again, or not; a packet connection that does not
// answer is ended.
void probe_tnfs() {
  settings_tnfs_answers = tnfs_probe() ? 1 : 0;
  // Only an open connection is ended; with none open, a failed probe changes nothing else.
  if (!settings_tnfs_answers && net_connected()) net_hang_up();
}

void row_value(uint8_t row, char* out, size_t size) {
  // Rows with no case (2, 3, 6, 7 and beyond) are left with an empty value column.
  out[0] = 0;
  switch (row) {
    case 0: std::snprintf(out, size, "%s", modem_status_text); break;
    case 1:
      if (settings_tnfs_host[0]) {
        std::snprintf(out, size, "%s%s%u  %s", settings_tnfs_host, ":", static_cast<unsigned>(settings_tnfs_port),
                      settings_tnfs_answers ? "on" : "off");
      } else {
        std::snprintf(out, size, "none yet");
      }
      break;
    case 4: {
      int hour = clock_hour();
      std::snprintf(out, size, "%04d-%02d-%02d %2d:%02d %s", clock_year(), clock_month(), clock_day(),
                    hour % 12 == 0 ? 12 : hour % 12, clock_minute(), hour < 12 ? "AM" : "PM");
      break;
    }
    case 5: zone_text(out, size); break;
    default: break;
  }
}

// One status field from column x: the glyph in its colour, a blank, the text;
// gives the column of the next field (four blanks on).
uint8_t status_field(uint8_t x, uint8_t glyph, uint8_t colour, const char* text) {
  char g[2] = {static_cast<char>(glyph), 0};
  put_text(x, 18, g, colour, 1);
  put_text(static_cast<uint8_t>(x + 1), 18, " ", PAGE, 1);
  uint8_t n = static_cast<uint8_t>(std::strlen(text));
  put_text(static_cast<uint8_t>(x + 2), 18, text, PAGE, n);
  // Example: at x = 11, "Card OK" (7 characters) fills columns 11 to 19, and the next field starts
  // at 11 + 2 + 7 + 4 = 24.
  return static_cast<uint8_t>(x + 2 + n + 4);
}

void status_fields() {
  // The three fields are chained: each call's return value is where the next one starts, so longer
  // texts push the later fields right.
  uint8_t x = 11;
  int32_t card = EmuCardState();
  if (card == CARD_USABLE) x = status_field(x, GLYPH_CARD, GOOD, "Card OK");
  else if (card == CARD_TEST_FAILED) x = status_field(x, GLYPH_CARD_FAILED, BAD, "Card failed");
  else x = status_field(x, GLYPH_NO_CARD, GREY, "No card");

  char text[40];
  if (modem_status_level == 2) {
    // Only the first 20 characters of the modem's text are shown, which keeps the line within 80
    // columns.
    std::snprintf(text, sizeof text, "WiFi %.20s", modem_status_text);
    x = status_field(x, GLYPH_WIFI, GOOD, text);
  } else if (modem_status_level == 1) {
    x = status_field(x, GLYPH_WIFI, GREY, "WiFi not joined");
  } else {
    x = status_field(x, GLYPH_WIFI, BAD, "WiFi modem silent");
  }

  // The last field's return value is not needed, so it is dropped.
  if (settings_tnfs_answers) status_field(x, GLYPH_SERVER, GOOD, "Server connected");
  else if (net_connect_failed()) status_field(x, GLYPH_SERVER, BAD, "Server no answer");
  else status_field(x, GLYPH_SERVER, GREY, "Server not connected");
}

// The page alone again, so that the next dialog opens in place of the box
// before it (a busy box, a question, a list) and not over what it leaves.
void fresh_page() { status_screen(selected_row); }

void message(const char* title, const char* text) {
  // Redrawing first puts the message box on a clean page instead of over the previous box.
  fresh_page();
  message_box(title, text);
}

// ---- Row actions ----------------------------------------------------------------

void wifi_row() {
  if (!modem_alive(200)) {
    message("WiFi", "The modem is not ready yet.");
    return;
  }
  // The list is freed on every return path below: on a failed scan, a refused choice, a cancelled
  // password and after joining.
  WifiList* list = static_cast<WifiList*>(ram_alloc(sizeof(WifiList)));
  // If no memory is available, the row silently does nothing.
  if (!list) return;
  list->count = 0;
  busy_box("WiFi", "Looking for networks...");
  int found = wifi_scan(wifi_list_add, list);
  if (found < 0 || list->count == 0) {
    ram_free(list);
    message("WiFi", found < 0 ? "The modem did not answer the scan." : "No networks found.");
    return;
  }
  char lines[WIFI_LIST_MAX][48];
  const char* items[WIFI_LIST_MAX];
  for (uint8_t i = 0; i < list->count; i++) {
    const WifiNetwork& n = list->networks[i];
    std::snprintf(lines[i], sizeof lines[i], "%-24.24s %4d dBm  %s", n.name, static_cast<int>(n.signal),
                  n.secured ? "locked" : "open");
    items[i] = lines[i];
  }
  fresh_page();
  int chosen = choose_from_list(&standard_kit, "Choose a network", items, list->count,
                                "RETURN chooses  BREAK leaves it");
  end_dialog();
  // A negative result means the user left the list; the upper check keeps the index inside the
  // scanned networks.
  if (chosen < 0 || chosen >= list->count) {
    ram_free(list);
    return;
  }
  const WifiNetwork& network = list->networks[chosen];
  char password[65] = "";
  if (network.secured) {
    fresh_page();
    bool given = input_box(&standard_kit, network.name, "Its password:", password, sizeof password,
                           "RETURN joins  BREAK leaves it");
    end_dialog();
    if (!given) {
      // The password buffer is also wiped on cancel, so that path leaves none behind either.
      std::memset(password, 0, sizeof password);
      ram_free(list);
      return;
    }
  }
  busy_box("WiFi", "Joining...");
  uint8_t joined = wifi_join(network.name, password, nullptr);
  std::memset(password, 0, sizeof password);  // no password lingers in memory
  ram_free(list);
  // wifi_join's results map as follows: 0 joined, 2 text that cannot be sent, anything else a join
  // failure.
  message("WiFi", joined == 0   ? "Joined."
                  : joined == 2 ? "That name or password cannot be sent."
                                : "The modem could not join it.");
}

void connect_row() {
  // One key with three cases: an answering server is disconnected, no host yet opens the server
  // dialog, and otherwise the stored host is reconnected.
  if (settings_tnfs_answers) net_hang_up();
  else if (!settings_tnfs_host[0]) tnfs_server_dialog();
  else tnfs_connect_from_settings();
}

void save_server_row() {
  if (!settings_tnfs_host[0]) {
    message("TNFS server", "Connect to one first.");
    return;
  }
  message("TNFS server", netconnect_save(settings_tnfs_host, settings_tnfs_port)
                             ? "Saved in netconnect.ini on the card."
                             : "It could not be saved on the card.");
}

void date_time_row() {
  char date[17];
  char time[9];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", clock_year(), clock_month(), clock_day());
  // The date is pre-filled with today so RETURN alone keeps it; a cancel at either box leaves the
  // clock unchanged.
  bool given = input_box(&standard_kit, "Date", "Year-month-day:", date, sizeof date, "RETURN goes on  BREAK leaves it");
  end_dialog();
  if (!given) return;
  std::snprintf(time, sizeof time, "%02d:%02d", clock_hour(), clock_minute());
  given = input_box(&standard_kit, "Time", "Hours:minutes, 24-hour:", time, sizeof time,
                    "RETURN sets them  BREAK leaves it");
  end_dialog();
  if (!given) return;
  if (!settings_set_date_time(date, time)) message("Date and time", "Not a date and time the clock takes.");
}

void time_zone_row() {
  char zone[24];
  zone_text(zone, sizeof zone);
  // The offset part: after "UTC", up to " DST".
  char answer[9];
  size_t n = 0;
  // Copies from the fourth character up to the first blank, at most 8 characters: "UTC+5:30 DST"
  // gives "+5:30".
  for (const char* p = zone + 3; *p && *p != ' ' && n + 1 < sizeof answer; p++) answer[n++] = *p;
  answer[n] = 0;
  bool given = input_box(&standard_kit, "Time zone", "Hours from UTC (-5, +5:30):", answer, sizeof answer,
                         "RETURN goes on  BREAK leaves it");
  end_dialog();
  if (!given) return;
  int16_t minutes = 0;
  if (!settings_zone_answer(answer, &minutes)) {
    message("Time zone", "Not hours it takes.");
    return;
  }
  fresh_page();
  // DST is asked only after the offset is accepted, and the answer is saved together with the
  // offset.
  uint8_t dst = confirm_choice("Daylight saving time now?", "Yes, an hour on") ? 1 : 0;
  bool saved = time_zone_save(minutes, dst);
  // The clock is reset from the modem whether or not the save succeeded; the messages distinguish
  // result 0, result 2 and any other result.
  uint8_t clock = clock_from_modem();
  if (!saved) message("Time zone", "Set, but not saved: no card.");
  else if (clock == 0) message("Time zone", "Saved; the clock set from it.");
  else if (clock == 2) message("Time zone", "Saved; the modem has no time yet.");
  else message("Time zone", "Saved; the modem is not ready.");
}

void restart_modem_row() {
  busy_box("WiFi modem", "Restarting the modem...");
  // The 20000 passed here is what the message reports as 20 seconds.
  uint8_t result = modem_restart(20000);
  message("WiFi modem", result == 0 ? "It is ready again." : "No answer in 20 seconds.");
  // Refreshed after the message so the status line then shows the modem's new state.
  modem_status_refresh();
}

void firmware_update_row() {
  // The video is reset before the update runs and the page is rebuilt afterwards, because the
  // update uses the screen on its own.
  reset_video();
  firmware_update();
  settings_page();
  modem_status_refresh();
}

void run_row(uint8_t row) {
  switch (row) {
    case 0: wifi_row(); break;
    case 1: tnfs_server_dialog(); break;
    case 2: connect_row(); break;
    case 3: save_server_row(); break;
    case 4: date_time_row(); break;
    case 5: time_zone_row(); break;
    case 6: restart_modem_row(); break;
    // The default also catches any row number past 6, which covers row 7, the update row.
    default: firmware_update_row(); break;
  }
  // After any action, the server is probed again and the whole page is redrawn, so labels and
  // status reflect what the action changed.
  probe_tnfs();
  status_screen(selected_row);
}

// The folder listing below is used only for its return code, so the entries are discarded.
void ignore_entry(const DirEntry*, void*) {}

}  // namespace

uint8_t parse_numbers(const char* text, int32_t* numbers, uint8_t max) {
  uint8_t count = 0;
  const char* p = text;
  // Non-digits, including signs, are skipped, so "2024-03-07" gives 2024, 3, 7 and "-5:30" gives
  // 5, 30; a null text gives 0 numbers.
  while (p && *p && count < max) {
    if (*p < '0' || *p > '9') {
      p++;
      continue;
    }
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p++ - '0');
      // Clamping on each digit keeps the 64-bit accumulator from overflowing on a long run of
      // digits.
      if (value > INT32_MAX) value = INT32_MAX;
    }
    numbers[count++] = static_cast<int32_t>(value);
  }
  return count;
}

bool settings_port_answer(const char* text, uint16_t* port) {
  int32_t numbers[2];
  // Exactly one number is required: "16384" is accepted, while "0", "70000" and "80 81" are
  // refused.
  if (parse_numbers(text, numbers, 2) != 1 || numbers[0] < 1 || numbers[0] > 65535) return false;
  *port = static_cast<uint16_t>(numbers[0]);
  return true;
}

bool settings_zone_answer(const char* text, int16_t* minutes) {
  int32_t numbers[2] = {0, 0};
  uint8_t count = parse_numbers(text, numbers, 2);
  // With one number, the minutes stay 0 from the initializer: "+5" gives 5 and 0, "+5:30" gives 5
  // and 30, and "15" or "5:60" is refused.
  if (count == 0 || numbers[0] >= 15 || numbers[1] >= 60) return false;
  int32_t total = numbers[0] * 60 + numbers[1];
  // The time zone file keeps no more than 14 hours; a larger offset would be
  // lost at the next start.
  if (total > ZONE_MAX_MINUTES) return false;
  *minutes = static_cast<int16_t>(std::strchr(text, '-') ? -total : total);
  return true;
}

bool settings_set_date_time(const char* date, const char* time) {
  int32_t d[3];
  int32_t t[2];
  if (parse_numbers(date, d, 3) != 3 || parse_numbers(time, t, 2) != 2) return false;
  // Both or neither: a refused time must not leave a changed date behind.
  int64_t before = clock_offset;
  // The entry order is year, month, day, so the array is passed from last to first; the time is
  // set with seconds 0.
  if (clock_set_date(d[2], d[1], d[0]) && clock_set_time(t[0], t[1], 0)) return true;
  clock_offset = before;
  return false;
}

void wifi_list_add(const char* name, int signal, bool secured, void* user) {
  WifiList* list = static_cast<WifiList*>(user);
  // Names that are null or empty, and any network past WIFI_LIST_MAX, are dropped; a null list is
  // ignored.
  if (!list || !name || !name[0] || list->count >= WIFI_LIST_MAX) return;
  WifiNetwork& n = list->networks[list->count++];
  // Names too long for the field are truncated.
  std::snprintf(n.name, sizeof n.name, "%s", name);
  n.signal = signal;
  n.secured = secured ? 1 : 0;
}

void settings_rows(uint8_t row, uint8_t selected) {
  if (row >= SETTINGS_ROWS) return;
  const char* name = row_names[row];
  // The connect row's label flips while the server answers, matching connect_row's hang-up case.
  if (row == 2 && settings_tnfs_answers) name = "Disconnect TNFS";
  char value[64];
  row_value(row, value, sizeof value);
  char line[96];
  // Row numbers shown to the user count from 1, matching the '1' to '8' shortcut keys.
  std::snprintf(line, sizeof line, " %u  %-34s %-20.20s", static_cast<unsigned>(row + 1), name, value);
  // Row r sits on screen row 2 + 2r, so eight rows reach row 16 and stay clear of the status line
  // at row 18.
  put_text(10, static_cast<uint8_t>(2 + 2 * row), line, row == selected ? SELECTED : PAGE, 60);
}

void status_screen(uint8_t selected) {
  // Row 0 is not blanked here; rows 1 to 23 are cleared, which also removes any box left by an
  // earlier dialog.
  for (uint8_t row = 1; row <= 23; row++) blank_row(row, PAGE);
  for (uint8_t row = 0; row < SETTINGS_ROWS; row++) settings_rows(row, selected);
  status_fields();
  centred_row(20, "Press SHIFT+AC+SPACE+RETURN anytime to RESTART.", PAGE);
  char versions[48];
  std::snprintf(versions, sizeof versions, "Zorbel %s   MicroPython %s", FIRMWARE_VERSION_TEXT, PYTHON_VERSION_TEXT);
  centred_row(22, versions, GREY);
  status_message("\x9C\x9D Choose  RETURN Change  BREAK Back");
}

void busy_box(const char* title, const char* text) {
  // The box is drawn over a fresh page, so the next message or dialog replaces it.
  status_screen(selected_row);
  char line[80];
  int n = std::snprintf(line, sizeof line, " %s ", text);
  if (n < 0) n = 0;
  if (n > 76) n = 76;
  // The width is the padded text plus two border columns, widened to fit the title and capped at
  // 80: for "Connecting..." n is 15, giving 17; the title "TNFS server" needs 11 + 6 = 17, so w is
  // 17 and x is 31.
  size_t width = static_cast<size_t>(n) + 2;
  size_t titled = std::strlen(title) + 6;
  if (titled > width) width = titled;
  if (width > 80) width = 80;
  uint8_t w = static_cast<uint8_t>(width);
  uint8_t x = static_cast<uint8_t>((80 - w) / 2);
  const uint8_t* st = standard_style;
  // Rows 9 to 11 form the box: a title bar, one text row and a bottom border.
  box_title_row(st[4], x, 9, w, st[0], st[1], title);
  box_text_row(st, x, 10, w, line, static_cast<size_t>(n), BUSY_TEXT);
  box_title_row(st[4], x, 11, w, st[2], st[3], nullptr);
}

void tnfs_server_dialog() {
  char host[SETTINGS_HOST_SIZE];
  std::snprintf(host, sizeof host, "%s", settings_tnfs_host);
  bool given = input_box(&standard_kit, "TNFS server", "Its address or name:", host, sizeof host,
                         "RETURN goes on  BREAK leaves it");
  end_dialog();
  // A cancel or an empty host returns before anything is stored, so the current server stays as it
  // was.
  if (!given || !host[0]) return;
  char port_text[9];
  std::snprintf(port_text, sizeof port_text, "%u", static_cast<unsigned>(settings_tnfs_port));
  given = input_box(&standard_kit, "TNFS server", "Its port (TNFS's is 16384):", port_text, sizeof port_text,
                    "RETURN connects  BREAK leaves it");
  end_dialog();
  if (!given) return;
  uint16_t port = 0;
  if (!settings_port_answer(port_text, &port)) {
    message("TNFS server", "That is not a port.");
    return;
  }
  // Host and port are stored only after the port is accepted, so a bad port never leaves a new
  // host with the old port.
  std::snprintf(settings_tnfs_host, sizeof settings_tnfs_host, "%s", host);
  settings_tnfs_port = port;
  tnfs_connect_from_settings();
}

void tnfs_connect_from_settings() {
  // Any open connection is ended first, so only one server is connected at a time.
  if (net_connected()) net_hang_up();
  busy_box("TNFS server", "Connecting...");
  if (!net_connect(settings_tnfs_host, settings_tnfs_port)) {
    message("TNFS server", "No answer from it.");
    return;
  }
  char folder[16];
  // A connection alone does not prove the server is TNFS; listing its root does, and on failure
  // the connection is closed.
  if (list_folder("NET:/", ignore_entry, nullptr, folder, sizeof folder) == FILE_OK) {
    message("TNFS server", "Connected: /net is its folder.");
  } else {
    net_hang_up();
    message("TNFS server", "It answered, but not as a TNFS server.");
  }
}

void settings_app() {
  // The card's saved server is loaded only when none is held yet, so a server chosen earlier in
  // this session survives leaving and re-entering.
  if (!settings_tnfs_host[0]) {
    char host[NETCONNECT_HOST_SIZE];
    uint16_t port = 0;
    if (netconnect_load(host, &port) == FILE_OK) {
      std::snprintf(settings_tnfs_host, sizeof settings_tnfs_host, "%s", host);
      settings_tnfs_port = port;
    }
  }
  settings_page();
  modem_status_refresh();
  probe_tnfs();
  selected_row = 0;
  status_screen(selected_row);

  for (;;) {
    int key = wait_key();
    // A negative key is treated like ESC: the app resets the video and returns.
    if (key < 0 || key == KEY_ESC || key == KEY_AC_Z) {
      reset_video();
      return;
    }
    if (key == KEY_UP || key == '-' || key == KEY_DOWN || key == '=') {
      uint8_t old = selected_row;
      bool up = key == KEY_UP || key == '-';
      // Going up adds SETTINGS_ROWS - 1 instead of subtracting 1, which keeps the unsigned value
      // from going below zero: with eight rows, 0 goes to 7.
      selected_row = static_cast<uint8_t>((selected_row + (up ? SETTINGS_ROWS - 1 : 1)) % SETTINGS_ROWS);
      // Only the two affected rows are redrawn, not the whole page.
      settings_rows(old, selected_row);
      settings_rows(selected_row, selected_row);
    } else if (key == KEY_RETURN) {
      run_row(selected_row);
    } else if (key >= '1' && key <= '8') {
      uint8_t old = selected_row;
      // A digit key both selects its row and runs it at once.
      selected_row = static_cast<uint8_t>(key - '1');
      settings_rows(old, selected_row);
      settings_rows(selected_row, selected_row);
      run_row(selected_row);
    }
  }
}
