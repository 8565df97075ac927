// The AC+M menu, the settings dialog and the phone book driven by keys typed
// ahead, against a scripted modem, a real video board and a card folder.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "firmware/files/card_drive.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/memory.h"
#include "firmware/ui/ui_kit.h"
#include "tests/firmware/apps/terminal/terminal_fixture.h"
#include "tests/support/net_fixture.h"

namespace {

class TerminalMenu : public term_test::TerminalWork {
 protected:
  void SetUp() override {
    term_test::TerminalWork::SetUp();
    term.term_flow_cts = 1;
  }
  static void Text(const std::string& text) {
    for (char c : text) key_buffer_put(static_cast<uint8_t>(c));
  }
};

TEST_F(TerminalMenu, ExitItemEndsAndOkKeepsTheScreen) {
  for (char c : std::string("hello")) term_interpret_byte(static_cast<uint8_t>(c));
  term_flush_run();
  Keys({'6'});
  EXPECT_FALSE(term_menu(0));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shadow_char) + 40, 5), "hello");
  EXPECT_EQ(keyboard_mode.load(), 2);
  key_buffer_clear();
  Keys({'7'});
  EXPECT_TRUE(term_menu(0));
  Keys({KEY_UP, KEY_RETURN});  // up from item 1 wraps to item 7
  EXPECT_TRUE(term_menu(0));
  EXPECT_FALSE(dialog_area_marked);
}

TEST_F(TerminalMenu, EightyColumnScreenComesBackFromTheBoard) {
  term_test::ResetTerminalState(TF_ANSI80, true);
  // Row 12 under the status bar.
  for (char c : std::string("\x1b[12;30Hunder the menu")) term_interpret_byte(static_cast<uint8_t>(c));
  term_flush_run();
  Keys({'1', KEY_BREAK, '6'});  // settings, back, OK: two dialogs over the text
  EXPECT_FALSE(term_menu(0));
  VideoBoardSnapshot snap = link_fixture::board_snapshot();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(snap.chars80) + 12 * 80 + 29, 14), "under the menu");
  EXPECT_EQ(eighty.saved_block_bytes, 0);
}

TEST_F(TerminalMenu, DisconnectIsSkippedWhileNothingIsConnected) {
  // Down three times from item 1 passes over item 4 to item 5 (Reset WiFi),
  // whose message waits for a key; "4" does nothing.
  Keys({KEY_DOWN, KEY_DOWN, '.', KEY_RETURN, 'x', '4', '7'});
  EXPECT_TRUE(term_menu(0));
  EXPECT_EQ(modem.power_ons, 1);
  EXPECT_EQ(modem.Count("AT&S\"41=VT52\""), 1u);
}

TEST_F(TerminalMenu, SettingsChangeAndApplyWhenTheMenuCloses) {
  Keys({'1',
        KEY_RIGHT,                      // Echo on
        KEY_DOWN, KEY_RIGHT,            // Return LF
        KEY_DOWN, KEY_LEFT,             // Bell backwards from Audible: Both
        KEY_DOWN, KEY_DOWN, KEY_RETURN, // Status Bar off
        KEY_DOWN, KEY_DOWN, KEY_RIGHT,  // Flow None
        KEY_DOWN, KEY_RIGHT,            // Mode PETSCII
        KEY_MENU});
  EXPECT_FALSE(term_menu(0));
  EXPECT_EQ(term.term_echo, 1);
  EXPECT_EQ(term.term_return_mode, 1);
  EXPECT_EQ(term.term_bell_mode, 2);
  EXPECT_EQ(term.term_status_bar, 0);
  EXPECT_EQ(term.term_top_row, 0);
  EXPECT_EQ(term.term_flow_cts, 0);
  EXPECT_EQ(modem.Count("ATF4"), 1u);
  EXPECT_NE(term.term_flags & TF_PETSCII_ACTIVE, 0);
  EXPECT_EQ(keyboard_mode.load(), 3);
  // Back from the settings returns to the menu, which stays open.
  Keys({'1', KEY_UP, KEY_RETURN, '6'});
  EXPECT_FALSE(term_menu(0));
  Keys({'1', KEY_BREAK, KEY_ESC});
  EXPECT_FALSE(term_menu(0));
}

TEST_F(TerminalMenu, BaudFlipsBetweenTheTwoRates) {
  ASSERT_EQ(modem_baud(), 115200u);
  Keys({KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_RIGHT, KEY_BREAK});
  EXPECT_FALSE(term_menu('s'));
  EXPECT_EQ(modem_baud(), 38400u);
  Keys({KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_LEFT, KEY_BREAK});
  term_menu('s');
  EXPECT_EQ(modem_baud(), 115200u);
}

TEST_F(TerminalMenu, PhoneBookAddsEditsDeletesAndSaves) {
  Keys({'A'});
  Text("  New Board  ");
  Keys({KEY_RETURN});
  Text("bad host");
  Keys({KEY_RETURN, 'x'});  // refused: a message, then the host again
  for (int i = 0; i < 8; i++) Keys({KEY_DEL});
  Text("10.1.2.3");
  Keys({KEY_RETURN, KEY_DEL, KEY_DEL});  // port was 23
  Text("0");
  Keys({KEY_RETURN, 'x'});  // port 0 refused; asked again from 23
  Keys({KEY_DEL, KEY_DEL});
  Text("6400");
  Keys({KEY_RETURN, 'd', KEY_BREAK});
  EXPECT_FALSE(term_menu('p'));
  ASSERT_EQ(*term.term_phone_count, 1);
  EXPECT_STREQ(term.term_phone_book[0].name, "New Board");
  EXPECT_STREQ(term.term_phone_book[0].host, "10.1.2.3");
  EXPECT_EQ(uint16_t{term.term_phone_book[0].port}, 6400);  // a copy: the packed field may sit at an odd address
  EXPECT_EQ(term.term_phone_book[0].telnet, 0);
  EXPECT_EQ(Slurp("PHONE.TRM"), "ATD,10.1.2.3,6400,New Board\r\n");

  // Edit cancelled at the type step changes nothing.
  Keys({'E', 'X', KEY_RETURN, KEY_RETURN, KEY_RETURN, KEY_BREAK, KEY_BREAK});
  term_menu('p');
  EXPECT_STREQ(term.term_phone_book[0].name, "New Board");

  // Edit finished: the name grows, the type becomes Telnet, the file follows.
  Keys({'e', '!', KEY_RETURN, KEY_RETURN, KEY_RETURN, 't', KEY_BREAK});
  term_menu('p');
  EXPECT_STREQ(term.term_phone_book[0].name, "New Board!");
  EXPECT_EQ(Slurp("PHONE.TRM"), "ATDT,10.1.2.3,6400,New Board!\r\n");

  // Delete, answering N and then Y.
  Keys({'D', 'n', 'd', 'y', KEY_BREAK});
  term_menu('p');
  EXPECT_EQ(*term.term_phone_count, 0);
  EXPECT_EQ(Slurp("PHONE.TRM"), "");
}

TEST_F(TerminalMenu, PhoneBookReturnDialsTheSelection) {
  phone_book_parse_text("ATD,one.example,1,One\nATDT,two.example,2323,Two");
  ASSERT_EQ(*term.term_phone_count, 2);
  Keys({'2', '.', KEY_RETURN});
  EXPECT_FALSE(term_menu(0));
  EXPECT_NE(modem.sent.find("ATDT\"two.example:2323\"\r"), std::string::npos) << modem.sent;
  EXPECT_EQ(term.term_modem_telnet, 1);
}

}  // namespace
