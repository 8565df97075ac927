// A fresh machine for each Zorbel test: the video board behind port 2 (when it
// is built), an empty key ring and screen, a RAM figure of the test's choosing
// and a temporary card folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "emulator/board_layer.h"
#include "firmware/files/card_drive.h"
#include "emulator/host.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/boot.h"
#include "firmware/system/links.h"
#include "firmware/system/memory.h"
#include "firmware/ui/console.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/video_link.h"
#include "python/port.h"
#include "tests/support/link_fixture.h"

#include "boards/video/video_board.h"
#include "tests/support/card_fixture.h"
#include "tests/support/temp_folder.h"

namespace port_fixture {

class Zorbel : public ::testing::Test {
 protected:
  void SetUp() override {
    EmuSetSpeed(false, 1.0);
    app_links = AppLinks{};
    forget_80_columns();
    python_port_install();
    while (Serial2.available() > 0) Serial2.read();
    key_buffer_clear();
    video_link.reply_fill = 0;
    video_link.board_restarted = 0;
    video_link.cursor_cmd_pending = 0;
    clear_shadow();
    link_fixture::attach_board();
    link_fixture::run_board();
    vid_service();
    clear_screen(' ');
    set_cursor(0, 0);
    heap_used = 0;
    set_ram_limit(167936);  // the default figure
    card_ = test_support::temp_folder("zorbel");
    ASSERT_TRUE(test_support::insert_card(card_));
  }

  void TearDown() override {
    python_stop();
    python_files_close();
    EmuCardCloseAll();
    std::error_code ignored;
    std::filesystem::remove_all(card_, ignored);
    EmuSetVideoPortWriter(nullptr);
  }

  static std::string row(uint8_t y) {
    char out[41];
    shadow_row_text(y, out);
    for (int i = 0; i < 40; i++)
      if (out[i] == 0) out[i] = ' ';
    out[40] = 0;
    return out;
  }
  // Every row, trailing blanks cut, joined with LF.
  static std::string screen() {
    std::string all;
    for (uint8_t y = 0; y < 25; y++) {
      std::string r = row(y);
      r.erase(r.find_last_not_of(' ') + 1);
      all += r + "\n";
    }
    return all;
  }
  // A line as the serial console hands it over: echoed, a new line, then fed.
  static void enter(const char* line) {
    console_print(line);
    console_newline();
    repl_feed_line(line);
  }
  static void keys(std::initializer_list<uint8_t> codes) {
    for (uint8_t c : codes) key_buffer_put(c);
  }
  static std::string ring() {
    std::string s;
    for (uint8_t k; (k = get_key()) != 0;) s += static_cast<char>(k);
    return s;
  }

  // Runs Python text, statements (mode 0) or an expression (mode 2), at the
  // port's stack limit; what it raises goes on as a PyError.
  static pykit::Value exec(const std::string& source, int mode = 0) {
    int here = 0;
    pykit::set_stack(&here, PYTHON_STACK_LIMIT);
    return pykit::exec_source(source.c_str(), "<test>", mode);
  }
  // Runs statements; the test fails on an exception.
  static void run(const std::string& source) {
    try {
      exec(source);
    } catch (pykit::PyError& e) {
      ADD_FAILURE() << source << " raised " << text(pykit::repr(e.exc));
    }
  }
  // The repr of an expression's value, or "raised " and the exception's.
  static std::string eval(const std::string& expression) {
    try {
      return text(pykit::repr(exec(expression, 2)));
    } catch (pykit::PyError& e) {
      return "raised " + text(pykit::repr(e.exc));
    }
  }
  static std::string text(pykit::Value v) {
    size_t n = 0;
    const char* p = pykit::str_data(v, &n);
    return std::string(p, n);
  }

  std::string host(const std::string& name) const { return card_ + "/" + name; }
  void put(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(host(name)).parent_path());
    std::ofstream(host(name), std::ios::binary) << bytes;
  }
  std::string slurp(const std::string& name) const {
    std::ifstream in(host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string card_;
};

}  // namespace port_fixture
