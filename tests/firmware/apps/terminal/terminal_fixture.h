// Shared by the terminal tests: a real video board behind port 2, port 1
// captured (what the terminal sends), and the terminal's state set to a chosen
// screen without running the whole program.
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "boards/modem/modem_port.h"
#include "emulator/host.h"
#include "firmware/apps/app_links.h"
#include "firmware/apps/terminal/terminal.h"
#include "firmware/net/modem_driver.h"
#include "firmware/system/links.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_shadow.h"
#include "tests/firmware/video/link_fixture.h"

namespace term_test {

inline std::string sent;  // every byte written to port 1
inline std::mutex sent_lock;

inline void CaptureModem(const uint8_t* bytes, size_t n) {
  std::lock_guard<std::mutex> lock(sent_lock);
  sent.append(reinterpret_cast<const char*>(bytes), n);
}

inline std::string TakeSent() {
  std::lock_guard<std::mutex> lock(sent_lock);
  std::string out = sent;
  sent.clear();
  return out;
}

// The terminal state as a fresh start leaves it, on the chosen screen.
inline void ResetTerminalState(uint8_t chosen, bool status_bar) {
  if (term_columns == 80 || (term_flags & TF_PETSCII_ACTIVE)) term_mode_leave();
  term_flags = chosen;
  term_columns = 40;
  term_echo = 0;
  term_return_mode = 0;
  term_bell_mode = 0;  // audible: no sound link in these tests, so silent and quick
  term_screen_reverse = 0;
  term_status_bar = status_bar ? 1 : 0;
  term_top_row = term_status_bar;
  term_capture_on = term_buffer_full = term_sending = 0;
  telnet_state = 0;
  term_modem_telnet = 0;
  term_wifi_up = 0;
  set_colour(0x1E);
  set_charset(0);
  term_mode_enter();
  term_select_charset();
  term_status_forget();
  term_clear_screen();
  term_reset_emulation();
}

// A started video board behind port 2, 80 columns on offer, and port 1's
// bytes (what the terminal sends) to `modem`, with no connection up.
inline void StartTerminalPorts(void (*modem)(const uint8_t* bytes, size_t n)) {
  columns_80 = 0;
  link_fixture::start_board();
  HostHooks hooks;
  EmuSetModemPortWriter(modem);
  EmuSetModemPortReader(&modem_port_reader);
  EmuSetHostHooks(hooks);
  net_is_connected = 0;
}

class TerminalScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    StartTerminalPorts(CaptureModem);
    TakeSent();
    Use(0, false);
  }
  void TearDown() override {
    if (term_columns == 80 || (term_flags & TF_PETSCII_ACTIVE)) term_mode_leave();
    term_flags = 0;
    EmuSetHostHooks(HostHooks{});
    EmuSetModemPortWriter(nullptr);
    EmuSetModemPortReader(nullptr);
    EmuSetVideoPortWriter(nullptr);
  }
  void Use(uint8_t chosen, bool status_bar) {
    ResetTerminalState(chosen, status_bar);
    TakeSent();
  }
  // Received bytes, as the main loop hands them on.
  void Feed(const std::string& bytes) {
    for (unsigned char b : bytes) term_interpret_byte(b);
    term_flush_run();
  }
  static std::string Row(int y) {
    std::string s;
    for (int x = 0; x < 40; x++) s += static_cast<char>(shadow_char[y * 40 + x]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static std::string WideRow(int y) {
    VideoBoardSnapshot snap = link_fixture::board_snapshot();
    std::string s;
    for (int x = 0; x < 80; x++) s += static_cast<char>(snap.chars80[y * 80 + x]);
    while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
    return s;
  }
  static uint8_t WideColour(int x, int y) { return link_fixture::board_snapshot().colours80[y * 80 + x]; }
};

}  // namespace term_test
