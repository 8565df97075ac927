// Test fixtures for the console, dialogs, menu and serial console: a fresh
// driver with the real video board behind port 2 (or a port that only keeps the
// frames), keys put into the ring, port-0 lines in and answers out, and the
// board's 80-column screen read back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/board_layer.h"
#include "emulator/host.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/links.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/video_link.h"
#include "tests/support/link_fixture.h"

#include "boards/video/video_board.h"

namespace ui_fixture {

inline void drain(SerialPort& port) {
  while (port.available() > 0) port.read();
}

using link_fixture::reset_link_state;

inline std::vector<uint8_t> sent;  // port-2 bytes when no board is attached
inline void capture_writer(const uint8_t* bytes, size_t n) { sent.insert(sent.end(), bytes, bytes + n); }

// Fresh firmware state for one test: flat-out clock, empty shadow and ring,
// 40 columns, no layers above the firmware, nothing waiting on ports 0 and 2.
inline void fresh_state(bool with_board) {
  EmuSetSpeed(false, 1.0);
  python_links = PythonLinks{};
  app_links = AppLinks{};
  forget_80_columns();
  eighty.wide_cursor_x = eighty.wide_cursor_y = 0;
  eighty.wide_scroll_count = 0;
  eighty.wide_reentered = 0;
  drain(Serial);
  drain(Serial2);
  key_buffer_clear();
  clear_shadow();
  reset_link_state();
  dialog_cursor_shown = 0;
  sent.clear();
  if (with_board) {
    link_fixture::attach_board();
    link_fixture::run_board();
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

// The 80-column screen: the real driver on the board (fresh_state(true)).
inline void go_wide() { set_columns(COLUMNS_80); }
inline const VideoBoardSnapshot& wide_board() {
  static VideoBoardSnapshot snap;
  EmuVideoBoardSnapshot(&snap);
  return snap;
}
inline std::string wide_row(uint8_t y, uint8_t x = 0, uint8_t n = 80) {
  return std::string(reinterpret_cast<const char*>(wide_board().chars80 + y * 80 + x), n);
}
inline uint8_t wide_attr(uint8_t y, uint8_t x) { return wide_board().colours80[y * 80 + x]; }

}  // namespace ui_fixture
