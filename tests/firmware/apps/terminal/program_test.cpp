// The whole program on its own thread, against a scripted modem and a real
// video board: what it tells the modem on start and end, that it leaves by its
// menu, and that memory, glyphs, keyboard mode and the CTRL+C option come back.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "firmware/input/keyboard.h"
#include "firmware/system/memory.h"
#include "firmware/video/charsets.h"
#include "tests/firmware/apps/terminal/terminal_fixture.h"
#include "tests/support/net_fixture.h"

namespace {

uint8_t RawAc(char ch) {
  for (uint8_t row = 0; row < KEY_ROWS; row++)
    for (uint8_t col = 0; col < 8; col++)
      if (key_layout_plain[row][col] == static_cast<uint8_t>(ch)) return static_cast<uint8_t>(KEY_RAW_AC + col * 8 + row);
  return 0;
}

class TerminalProgram : public net_test::ScriptedTest {
 protected:
  void SetUp() override {
    net_test::ScriptedTest::SetUp();
    eighty.columns_80 = 0;
    link_fixture::start_board();
    modem.answer = AlwaysOk;
    modem.sent.clear();
    modem.commands.clear();
    term.term_flags = 0;
    term.term_status_bar = 1;
    term.term_flow_cts = 1;
    term.term_screen_reverse = 0;
  }
  void TearDown() override {
    EmuSetVideoPortWriter(nullptr);
    set_ram_limit(0);
    net_test::ScriptedTest::TearDown();
  }
  // Runs terminal() on a thread of its own and leaves it through AC+M, 7;
  // `in_main_loop` runs first, while the main loop runs, `while_running` with
  // the menu open.
  void RunAndLeave(const std::function<void()>& while_running = nullptr, const char* exit_label = "Exit to Menu",
                   const std::function<void()>& in_main_loop = nullptr) {
    std::atomic<bool> done{false};
    std::thread firmware([&] {
      terminal(exit_label);
      done = true;
    });
    ASSERT_TRUE(net_test::WaitUntil([] { return keyboard_mode.load() == 2; }));
    if (in_main_loop) in_main_loop();
    // Keys typed before the terminal dropped pending keys are lost: AC+M is
    // typed until the menu has switched the keyboard to mode 0.
    bool menu = net_test::WaitUntil([&] {
      if (keyboard_mode.load() == 0) return true;
      key_buffer_put(RawAc('m'));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return keyboard_mode.load() == 0;
    });
    if (menu && while_running) while_running();
    key_buffer_put('7');
    bool left = net_test::WaitUntil([&] { return done.load(); });
    if (!left) {
      key_buffer_put(KEY_MENU);
      key_buffer_put(RawAc('m'));
      key_buffer_put('7');
    }
    firmware.join();
    EXPECT_TRUE(menu);
    EXPECT_TRUE(left);
  }
};

TEST_F(TerminalProgram, StartsAndLeavesCleanly) {
  const uint8_t custom[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  define_glyph(0, 200, custom);
  set_ctrl_c_break(1);
  const int32_t used_before = heap_used;

  RunAndLeave();

  // Start: echo on, the terminal type, flow control; end: byte 3, no hang-up.
  EXPECT_EQ(modem.Count("ATE1F4"), 1u);
  EXPECT_EQ(modem.Count("AT&S\"41=VT52\""), 1u);
  EXPECT_EQ(modem.Count("ATS49=0S48=1F0"), 1u);
  EXPECT_EQ(modem.Count("ATH0"), 0u);
  // Byte 3 goes out, then, with no call up, a CR, so the modem's command line
  // is empty again for the next command the driver sends.
  ASSERT_GE(modem.sent.size(), 2u);
  EXPECT_EQ(modem.sent.substr(modem.sent.size() - 2), "\x03\r");
  EXPECT_EQ(flow_control_on.load(), 0);

  EXPECT_EQ(heap_used, used_before);
  EXPECT_EQ(keyboard_mode.load(), 0);
  EXPECT_EQ(ctrl_c_break(), 1);
  EXPECT_EQ(term.term_work, nullptr);
  EXPECT_EQ(term.xmodem_packet, nullptr);
  // The text set's glyph 200 is the one defined before the run.
  VideoBoardSnapshot snap = link_fixture::board_snapshot();
  for (int r = 0; r < 8; r++) EXPECT_EQ(snap.text_set[r * 256 + 200], custom[r]);
  set_ctrl_c_break(0);
}

TEST_F(TerminalProgram, ItsGlyphsAndStatusBarShowWhileItRuns) {
  const uint8_t* cp437 = cp437_upper_glyphs();
  RunAndLeave([&] {
    VideoBoardSnapshot snap = link_fixture::board_snapshot();
    for (int r = 0; r < 8; r++) {
      EXPECT_EQ(snap.text_set[r * 256 + 179], cp437[(179 - 128) * 8 + r]);
      EXPECT_EQ(snap.text_set[r * 256 + 13], term_status_glyphs[r]);
    }
    EXPECT_EQ(snap.characters[1], 4);
    EXPECT_EQ(snap.characters[13], 17);
  });
}

TEST_F(TerminalProgram, MenuRowsReadAsTheyAreDrawn) {
  // The frame of 12 rows stands at (4, 6); its rows of text from column 5.
  auto row_text = [](const VideoBoardSnapshot& snap, int row) {
    return std::string(reinterpret_cast<const char*>(snap.characters) + row * 40 + 5, 30);
  };
  auto pad = [](std::string s) { return s + std::string(30 - s.size(), ' '); };
  RunAndLeave(
      [&] {
        VideoBoardSnapshot snap;
        ASSERT_TRUE(net_test::WaitUntil([&] {
          snap = link_fixture::board_snapshot();
          return row_text(snap, 13).find("Leave") != std::string::npos;
        }));
        const std::string rows[7] = {
            " 1  Terminal Settings     AC+S", " 2  Phone Book            AC+P", " 3  Files/Transfers       AC+F",
            pad(" 4  Disconnect TNFS"),       pad(" 5  Reset WiFi"),            " 6  OK                    AC+M",
            // A label longer than the text column is not cut to it.
            pad(" 7  Leave VelkaTerm for menus"),
        };
        for (int i = 0; i < 7; i++) EXPECT_EQ(row_text(snap, 7 + i), rows[i]) << "item " << i + 1;
        EXPECT_EQ(snap.colours[7 * 40 + 5], 0x0E);   // item 1 selected
        EXPECT_EQ(snap.colours[10 * 40 + 5], 0xAF);  // Disconnect dimmed: nothing connected
        EXPECT_EQ(snap.colours[8 * 40 + 5], 0x1F);
      },
      "Leave VelkaTerm for menus");
}

TEST_F(TerminalProgram, LeftOnlineCallGetsNoCommandLines) {
  // A call kept from an earlier run: AT lines now would go to the remote.
  modem.carrier = true;
  RunAndLeave();
  EXPECT_EQ(modem.commands.size(), 0u) << modem.sent;
  EXPECT_EQ(modem.sent, "\x03");
  modem.carrier = false;
}

TEST_F(TerminalProgram, BreakTypedOfflineDoesNotSpoilTheWifiCheck) {
  // The modem reads an offline BREAK (24) as a character of its command line;
  // a line that does not begin with AT is answered ERROR, as the modem does.
  std::atomic<int> address_queries{0};
  modem.answer = [&address_queries](const std::string& c) {
    if (c.find("ATI2") != std::string::npos) ++address_queries;
    if (c.find_first_not_of(' ') == std::string::npos) return std::string();
    if (c.rfind("AT", 0) != 0) return net_test::Reply("ERROR");
    return c == "ATI2" ? net_test::Reply("10.0.0.5") + net_test::Reply("OK") : net_test::Reply("OK");
  };
  RunAndLeave(nullptr, "Exit to Menu", [&] {
    // The start's own check has run once the main loop runs.
    ASSERT_TRUE(net_test::WaitUntil([&] { return address_queries.load() == 1; }));
    key_buffer_put(KEY_BREAK);
    ASSERT_TRUE(net_test::WaitUntil([] { return !key_buffer_has_keys(); }));
    EmuAddClockOffset(31000);  // the next WiFi check falls due
    bool checked = net_test::WaitUntil([&] { return address_queries.load() == 2; });
    EmuSubtractClockOffset(31000);
    ASSERT_TRUE(checked);
  });
  EXPECT_EQ(term.term_wifi_up, 1);
  EXPECT_EQ(modem.Count("\x18"), 1u) << modem.sent;
  EXPECT_EQ(modem.Count("\x18" "ATI2"), 0u);
}

TEST_F(TerminalProgram, WithoutGlyphRoomTheRomFontComesBack) {
  const uint8_t custom[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  define_glyph(0, 200, custom);
  // Exactly 9335 bytes left once the work block is taken: no glyph copy.
  set_ram_limit(static_cast<uint32_t>(heap_used) + ram_counted_size(TERM_WORK_BYTES) + TERM_GLYPH_SAVE_ROOM);
  RunAndLeave();
  VideoBoardSnapshot snap = link_fixture::board_snapshot();
  uint8_t rom[8];
  rom_glyph(200, rom);
  for (int r = 0; r < 8; r++) EXPECT_EQ(snap.text_set[r * 256 + 200], rom[r]);
  set_ram_limit(0);
  // One byte more and the copy is taken, so the custom glyph comes back.
  define_glyph(0, 200, custom);
  set_ram_limit(static_cast<uint32_t>(heap_used) + ram_counted_size(TERM_WORK_BYTES) + TERM_GLYPH_SAVE_ROOM + 1);
  RunAndLeave();
  snap = link_fixture::board_snapshot();
  for (int r = 0; r < 8; r++) EXPECT_EQ(snap.text_set[r * 256 + 200], custom[r]);
}

TEST_F(TerminalProgram, NoMemoryForTheWorkBlock) {
  set_ram_limit(static_cast<uint32_t>(heap_used) + 100);
  terminal("Exit to Menu");
  EXPECT_EQ(term.term_work, nullptr);
  EXPECT_EQ(modem.sent, "");
}

}  // namespace
