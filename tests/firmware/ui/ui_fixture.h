// Test fixtures for the console, dialogs, menu and serial console: a fresh
// driver with the real video board behind port 2 when it is built (else a port
// that drops the frames), keys put into the ring, port-0 lines in and answers
// out, and a small 80-column screen standing in for the 80-column driver.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/board_layer.h"
#include "emulator/host.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/seams.h"
#include "firmware/ui/ui_links.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/video_link.h"

#include "boards/video/video_board.h"

namespace ui_fixture {

inline void drain(SerialPort& port) {
  while (port.available() > 0) port.read();
}

inline void reset_link_state() {
  reply_fill = 0;
  board_restarted = 0;
  vid_report_flags = 0;
  frame_report_seen = 0;
  cursor_cmd_pending = 0;
  bad_reply_count = 0;
  double_buffer_on_flag = 0;
  border_request_on = 0;
}

inline std::vector<uint8_t> sent;  // port-2 bytes when no board is attached
inline void capture_writer(const uint8_t* bytes, size_t n) { sent.insert(sent.end(), bytes, bytes + n); }

// Fresh firmware state for one test: flat-out clock, empty shadow and ring,
// no links, nothing waiting on ports 0 and 2.
inline void fresh_state(bool with_board) {
  EmuSetSpeed(false, 1.0);
  ui_links = UiLinks{};
  firmware_seams = FirmwareSeams{};
  drain(Serial);
  drain(Serial2);
  key_buffer_clear();
  clear_shadow();
  reset_link_state();
  dialog_cursor_shown = 0;
  sent.clear();
  if (with_board) {
    EmuSetVideoPortWriter(EmuVideoBoardWrite);
    EmuSetBoardResetHandler(EmuVideoBoardResetPin);
    EmuVideoBoardInit();
    EmuPinMode(52, OUTPUT);
    EmuPinWrite(52, HIGH);
    EmuPinWrite(52, LOW);
    EmuVideoBoardFrame();  // the board starts and says hello
    EmuVideoBoardFrame();
    vid_service();  // the whole shadow goes to the board
    clear_screen(' ');
    return;
  }
  (void)with_board;
  EmuSetVideoPortWriter(capture_writer);
  clear_screen(' ');
  sent.clear();
}

inline void keys(const std::vector<uint8_t>& codes) {
  for (uint8_t c : codes) key_buffer_put(c);
}

inline void type(const char* text) {
  while (*text) key_buffer_put(static_cast<uint8_t>(*text++));
}

// Everything written to port 0 since `mark` (a length of the transcript).
inline size_t console_mark() { return EmuConsoleOutputTail(1u << 20).size(); }
inline std::string console_since(size_t mark) {
  std::string all = EmuConsoleOutputTail(1u << 20);
  return mark <= all.size() ? all.substr(mark) : all;
}

inline std::string row_text(uint8_t row) {
  char out[41];
  shadow_row_text(row, out);
  return out;
}

// Cells where the board and the shadow disagree, and the board's cursor.
inline std::vector<std::string> board_mismatches() {
  static VideoBoardSnapshot snap;
  EmuVideoBoardSnapshot(&snap);
  std::vector<std::string> out;
  for (int i = 0; i < 1000 && out.size() < 8; i++) {
    if (snap.characters[i] != screen_shadow.chars[i]) out.push_back("char " + std::to_string(i));
    if (snap.colours[i] != screen_shadow.colours[i]) out.push_back("colour " + std::to_string(i));
    if (snap.layers[i] != screen_shadow.layers[i]) out.push_back("layer " + std::to_string(i));
  }
  // The board's text cursor, from its register text ("xpos:" and "ypos:" lines).
  std::string state = EmuVideoBoardStateText();
  auto field = [&](const char* name) {
    size_t at = state.find(std::string("\n") + name + ":");
    if (at == std::string::npos) at = state.rfind(std::string(name) + ":", 0) == 0 ? 0 : std::string::npos;
    if (at == std::string::npos) return -1;
    at = state.find(':', at) + 1;
    return static_cast<int>(std::stoul(state.substr(at, 2), nullptr, 16));
  };
  int x = field("xpos"), y = field("ypos");
  if (x != screen_shadow.cursor_x || y != screen_shadow.cursor_y) {
    out.push_back("cursor " + std::to_string(x) + "," + std::to_string(y));
  }
  return out;
}

// A stand-in for the 80-column driver: an 80 x 25 screen of characters and
// attributes that prints, wraps and scrolls like the board's 80-column text.
struct Wide {
  uint8_t chars[25][80];
  uint8_t attrs[25][80];
  uint8_t x = 0, y = 0, scrolls = 0;
  bool on = false;
};
inline Wide wide;

inline void wide_scroll() {
  memmove(wide.chars[0], wide.chars[1], 24 * 80);
  memmove(wide.attrs[0], wide.attrs[1], 24 * 80);
  memset(wide.chars[24], ' ', 80);
  wide.scrolls++;
}
inline void wide_newline_fake() {
  wide.x = 0;
  if (wide.y >= 24) {
    wide_scroll();
  } else {
    wide.y++;
  }
}
inline void wide_print(const char* text, size_t n) {
  for (size_t i = 0; i < n; i++) {
    char c = text[i];
    if (c == '\n') {
      wide_newline_fake();
      continue;
    }
    wide.chars[wide.y][wide.x] = static_cast<uint8_t>(c);
    if (++wide.x >= 80) wide_newline_fake();
  }
}

inline void install_wide() {
  memset(wide.chars, ' ', sizeof wide.chars);
  memset(wide.attrs, 0, sizeof wide.attrs);
  wide.x = wide.y = wide.scrolls = 0;
  wide.on = true;
  firmware_seams.in_80_columns = [] { return static_cast<uint8_t>(wide.on ? 1 : 0); };
  ui_links.print_80 = wide_print;
  ui_links.wide_newline = wide_newline_fake;
  ui_links.set_cursor_80 = [](uint8_t x, uint8_t y) {
    wide.x = x > 79 ? 79 : x;
    wide.y = y > 24 ? 24 : y;
  };
  ui_links.cursor_x_80 = [] { return wide.x; };
  ui_links.cursor_y_80 = [] { return wide.y; };
  ui_links.wide_scroll_count = [] { return wide.scrolls; };
  ui_links.write_cells_80 = [](uint8_t x, uint8_t y, const uint8_t* t, const uint8_t* a, uint8_t n) {
    for (uint8_t i = 0; i < n && x + i < 80; i++) {
      wide.chars[y][x + i] = t[i];
      wide.attrs[y][x + i] = a[i];
    }
  };
}

inline std::string wide_row(uint8_t y, uint8_t x = 0, uint8_t n = 80) {
  return std::string(reinterpret_cast<const char*>(&wide.chars[y][x]), n);
}

}  // namespace ui_fixture
