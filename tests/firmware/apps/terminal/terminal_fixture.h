// Shared by the terminal tests: a real video board behind port 2, port 1
// captured (what the terminal sends), the terminal's state set to a chosen
// screen without running the whole program, and the terminal with its work
// block on a card folder of its own behind a scripted modem.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <string>

#include "emulator/host.h"
#include "firmware/apps/app_links.h"
#include "firmware/apps/terminal/terminal.h"
#include "firmware/files/card_drive.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/memory.h"
#include "firmware/net/modem_driver.h"
#include "firmware/system/links.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_shadow.h"
#include "tests/support/link_fixture.h"
#include "tests/support/net_fixture.h"
#include "tests/support/temp_folder.h"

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
  if (term.term_columns == 80 || (term.term_flags & TF_PETSCII_ACTIVE)) term_mode_leave();
  term.term_flags = chosen;
  term.term_columns = 40;
  term.term_echo = 0;
  term.term_return_mode = 0;
  term.term_bell_mode = 0;  // audible: no sound link in these tests, so silent and quick
  term.term_screen_reverse = 0;
  term.term_status_bar = status_bar ? 1 : 0;
  term.term_top_row = term.term_status_bar;
  term.term_capture_on = term.term_buffer_full = term.term_sending = 0;
  term.telnet_state = 0;
  term.term_modem_telnet = 0;
  term.term_wifi_up = 0;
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
  eighty.columns_80 = 0;
  link_fixture::start_board();
  test_support::WireModem(modem, nullptr, nullptr);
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
    if (term.term_columns == 80 || (term.term_flags & TF_PETSCII_ACTIVE)) term_mode_leave();
    term.term_flags = 0;
    test_support::UnwireModem();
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

// The terminal as the program sets it up, without its main loop: the work
// block laid out, a card folder of its own, the 40-column VT52 screen with the
// status bar, and a scripted modem behind port 1 that answers OK.
class TerminalWork : public net_test::ScriptedTest {
 protected:
  void SetUp() override {
    net_test::ScriptedTest::SetUp();
    install_apps();
    eighty.columns_80 = 0;
    link_fixture::start_board();
    modem.answer = AlwaysOk;
    base_ = test_support::temp_folder("term");
    ASSERT_FALSE(base_.empty());
    card_folder = base_;
    card_present = true;
    card_state = CARD_USABLE;
    std::strcpy(card_cwd, "/");
    file_layer_reset(DRIVE_SD);
    uint8_t* work = static_cast<uint8_t*>(ram_alloc(TERM_WORK_BYTES));
    ASSERT_NE(work, nullptr);
    std::memset(work, 0, TERM_WORK_BYTES);
    term_work_lay_out(work);
    term.rx_head = term.rx_tail = 0;
    ResetTerminalState(0, true);
    term_exit_label = "Exit to Menu";
  }
  void TearDown() override {
    if (term.term_columns == 80 || (term.term_flags & TF_PETSCII_ACTIVE)) term_mode_leave();
    term.term_flags = 0;
    ram_free(term.term_work);
    term_work_lay_out(nullptr);
    key_buffer_clear();
    EmuCardCloseAll();
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
    EmuSetVideoPortWriter(nullptr);
    app_links = AppLinks{};
    net_test::ScriptedTest::TearDown();
  }
  static void Keys(std::initializer_list<int> keys) {
    for (int k : keys) key_buffer_put(static_cast<uint8_t>(k));
  }
  std::string Slurp(const std::string& name) const {
    std::ifstream in(base_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string base_;
};

}  // namespace term_test
