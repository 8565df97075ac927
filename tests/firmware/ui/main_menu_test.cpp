// The main menu: navigation, the Online submenu, the console's lines, the
// status icons, the date line and the screen saver.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "firmware/system/clock.h"
#include "firmware/ui/main_menu.h"
#include "firmware/ui/serial_console.h"
#include "protocol/sound_protocol.h"
#include "tests/support/net_fixture.h"
#include "tests/support/ui_fixture.h"

using namespace ui_fixture;

namespace {

std::vector<std::string> calls;
// Console lines handed in one at a time from inside the menu (at each note and
// each application), since entering and leaving a screen discards the keys.
std::vector<std::string> later_lines;
void hand_in_next_line() {
  if (later_lines.empty()) return;
  EmuConsoleInput(later_lines.front() + "\n");
  later_lines.erase(later_lines.begin());
}
// The sound board's port: with notes_heard on, every note frame the menu sends
// is written down and the next console line goes in with it.
bool notes_heard = false;
std::vector<uint8_t> sound_bytes;
void sound_port(const uint8_t* bytes, size_t n) {
  sound_bytes.insert(sound_bytes.end(), bytes, bytes + n);
  while (sound_bytes.size() >= 4 && sound_bytes.size() >= sound_bytes[2] + 4u) {
    std::vector<uint8_t> f(sound_bytes.begin(), sound_bytes.begin() + sound_bytes[2] + 4);
    sound_bytes.erase(sound_bytes.begin(), sound_bytes.begin() + f.size());
    if (!notes_heard || f[1] != SND_NOTE) continue;
    uint32_t ms = static_cast<uint32_t>(f[6] << 24 | f[7] << 16 | f[8] << 8 | f[9]);
    calls.push_back("note " + std::to_string(f[3]) + " " + std::to_string(f[4] << 8 | f[5]) + " " +
                    std::to_string(ms));
    hand_in_next_line();
  }
}

// The modem behind port 1: silent until a test gives it answers.
net_test::ScriptedModem modem;

class Menu : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_state(true);
    calls.clear();
    later_lines.clear();
    sound_bytes.clear();
    EmuSetSoundPortWriter(sound_port);
    modem = net_test::ScriptedModem{};
    net_test::scripted = &modem;
    net_test::EmptyPortOne();
    test_support::WireModem(net_test::ScriptedReceive, nullptr, net_test::ScriptedCarrier);
    EmuSetMillis(100);
    // Bring the remembered item back to Python (out of the submenu first).
    if (menu_in_submenu()) {
      notes_heard = true;
      later_lines = {"!k 31"};
      keys({KEY_ESC});
    } else {
      keys({'1'});
    }
    main_menu();
    notes_heard = false;
    calls.clear();
  }
  void TearDown() override {
    notes_heard = false;
    app_links = AppLinks{};
    test_support::UnwireModem();
    EmuSetSoundPortWriter(nullptr);
    EmuSetVideoPortWriter(nullptr);
    net_test::scripted = nullptr;
    clock_offset = 0;
  }
  static int run(const std::vector<uint8_t>& codes) {
    key_buffer_clear();
    keys(codes);
    return main_menu();
  }
  static uint8_t tile_frame(uint8_t x, uint8_t y) { return screen_shadow.chars[y * 40 + x]; }
};

TEST_F(Menu, MovesFollowTheNavigationTable) {
  struct Case {
    std::vector<uint8_t> keys;  // from Python
    uint8_t item;
  };
  const Case cases[] = {
      {{'-', 'g'}, 3},            // up: Files
      {{'+', 'g'}, 2},            // left: Online
      {{'*', 'g'}, 1},            // right: Editor
      {{'=', 'g'}, 3},            // down: Files
      {{KEY_DOWN, KEY_DOWN, 'g'}, 0},
      {{'*', '*', '*', 'g'}, 0},  // Editor, Online, round to Python
      {{'*', KEY_UP, 'g'}, 4},    // Editor up: Settings
      {{'+', '-', 'g'}, 4},       // Online up: Settings
      {{'S', '*', 'g'}, 3},       // Settings (no app in this build) right: Files
      {{'S', 'x', 4, 'g'}, 3},    // Settings left: Files; x is ignored
      {{'S', '-', 'g'}, 1},       // Settings up: Editor
  };
  for (const Case& c : cases) {
    run({'1'});
    EXPECT_EQ(run(c.keys), MENU_GAME);
    EXPECT_EQ(menu_current_item(), c.item);
  }
  // The selected tile has the selected frame, the others the plain one.
  menu_screen();
  EXPECT_EQ(tile_frame(15, 2), 189);
  EXPECT_EQ(tile_frame(24, 2), 190);
  EXPECT_EQ(tile_frame(2, 2), 197);
  EXPECT_EQ(screen_shadow.colours[2 * 40 + 15], 0xA3);
  EXPECT_EQ(screen_shadow.colours[2 * 40 + 2], 0x06);
  EXPECT_EQ(screen_shadow.colours[5 * 40 + 18] & 15, 3);  // picture of the selected tile
  EXPECT_EQ(screen_shadow.colours[5 * 40 + 5] & 15, 6);
}

TEST_F(Menu, ItemKeysAndReturnGiveTheResults) {
  EXPECT_EQ(run({'2'}), MENU_EDITOR);
  EXPECT_EQ(run({'-', '-', 13}), MENU_EDITOR);
  EXPECT_EQ(run({'1'}), MENU_PYTHON);
  notes_heard = true;
  later_lines = {"!k 32"};
  EXPECT_EQ(run({'3'}), MENU_NEWS);  // Online, then Pagero
  EXPECT_TRUE(menu_in_submenu());
  later_lines = {"!k 67"};
  EXPECT_EQ(run({24, 'x'}), MENU_GAME);  // BREAK goes Back; the x is discarded
  EXPECT_FALSE(menu_in_submenu());
  EXPECT_EQ(menu_current_item(), 2);
  // The screen is reset before the menu hands over.
  EXPECT_EQ(row_text(0), std::string(40, ' '));
  EXPECT_EQ(screen_shadow.cursor_x + screen_shadow.cursor_y, 0);
}

TEST_F(Menu, OnlineSubmenuComesBackWithOnlineHighlighted) {
  notes_heard = true;
  app_links.terminal = [](const char* label) {
    calls.push_back(std::string("terminal ") + label);
    hand_in_next_line();
  };
  later_lines = {"!k 31", "!k 2a", "!k 30", "!k 67"};  // 1, right, 0, then g
  EXPECT_EQ(run({'3'}), MENU_GAME);
  EXPECT_EQ(menu_current_item(), 2);
  EXPECT_FALSE(menu_in_submenu());
  EXPECT_EQ(calls, (std::vector<std::string>{"note 2 999 6", "terminal Exit to Menu", "note 2 999 6",
                                             "note 2 999 6"}));
  later_lines = {"!k 67 1b", "!k 67"};  // the submenu ignores g; ESC is Back
  EXPECT_EQ(run({'3'}), MENU_GAME);
  EXPECT_EQ(menu_current_item(), 2);
}

TEST_F(Menu, ConsoleLinesEndTheMenuOrTypeKeys) {
  EmuConsoleInput(std::string("!k 2d 67\n"));  // '-' then 'g'
  size_t mark = console_mark();
  EXPECT_EQ(main_menu(), MENU_GAME);
  EXPECT_EQ(menu_current_item(), 3);
  EXPECT_EQ(console_since(mark), "READY\r\n");

  EmuConsoleInput(std::string("print(1)\n"));
  EXPECT_EQ(main_menu(), MENU_PYTHON);
  EXPECT_EQ(Serial.available(), 9);  // the line waits for the prompt
  drain(Serial);
}

TEST_F(Menu, ScreenShowsTitleDateAndIcons) {
  ASSERT_TRUE(clock_set_date(29, 2, 2024));
  ASSERT_TRUE(clock_set_time(13, 5, 0));
  menu_screen();
  std::string top = row_text(0);
  EXPECT_EQ(top.substr(3, 8), "VelkaMax");
  EXPECT_EQ(top.substr(20), "Thu Feb 29  1:05 PM ");
  EXPECT_EQ(screen_shadow.colours[3], 17);
  EXPECT_EQ(screen_shadow.chars[1], 181);
  EXPECT_EQ(screen_shadow.layers[1] & 1, 1);
  uint8_t card = screen_shadow.chars[24 * 40 + 34];
  EXPECT_TRUE(card == 176 || card == 177 || card == 178);
  EXPECT_EQ(screen_shadow.chars[23 * 40 + 20], 0xC6);
  EXPECT_EQ(screen_shadow.colours[23 * 40 + 20], 0xE6);
  EXPECT_EQ(screen_shadow.chars[24 * 40 + 1], 185);
  EXPECT_EQ(screen_shadow.row_banks[1], 1);
  EXPECT_EQ(screen_shadow.row_banks[2], 0);
  EXPECT_EQ(palette_entry(6), 0x2A97);
  EXPECT_EQ(palette_entry(16 + 6), 0x3B5A);
  EXPECT_EQ(screen_shadow.cursor_x, 0);
  EXPECT_EQ(screen_shadow.cursor_y, 24);
  EXPECT_EQ(board_mismatches(), std::vector<std::string>{});
}

TEST_F(Menu, ModemIconBlankForTheFirstTwentySecondsWithoutAModem) {
  EmuSetMillis(5000);
  EXPECT_EQ(run({'g'}), MENU_GAME);  // polls: no answer, not yet missing
  menu_screen();
  EXPECT_EQ(row_text(24).substr(36, 3), "   ");
  EXPECT_EQ(screen_shadow.colours[24 * 40 + 36], 0x1F);

  EmuSetMillis(25000);
  EXPECT_EQ(run({'g'}), MENU_GAME);
  menu_screen();
  EXPECT_EQ(screen_shadow.chars[24 * 40 + 36], 179);
  EXPECT_EQ(screen_shadow.colours[24 * 40 + 36], 63);
  EXPECT_EQ(screen_shadow.chars[24 * 40 + 38], 180);

  // A modem that answers with an address shows good, and the clock is set.
  modem.commands.clear();
  modem.answer = [](const std::string& c) {
    if (c == "ATI2") return net_test::Reply("10.0.0.7") + net_test::Reply("OK");
    if (c == "ATI7") return net_test::Reply("7/4/2030 9:15:30am utc") + net_test::Reply("OK");
    return net_test::Reply("OK");
  };
  EmuSetMillis(40000);
  EXPECT_EQ(run({'g'}), MENU_GAME);
  EXPECT_EQ(modem.Count("AT"), 2u);  // the poll's, and the clock's own before it asks
  EXPECT_EQ(modem.Count("ATI7"), 1u);
  EXPECT_EQ(clock_year(), 2030);
  menu_screen();
  EXPECT_EQ(screen_shadow.colours[24 * 40 + 36], 79);
  EmuSetMillis(50000);  // polled again; the clock waits for its hour
  EXPECT_EQ(run({'g'}), MENU_GAME);
  EXPECT_EQ(modem.Count("AT"), 3u);
  EXPECT_EQ(modem.Count("ATI7"), 1u);

  // A call left online (by the terminal): no "AT" goes out while the carrier is up.
  modem.carrier = true;
  EmuSetMillis(60000);
  EXPECT_EQ(run({'g'}), MENU_GAME);
  EXPECT_EQ(modem.Count("AT"), 3u);
  modem.carrier = false;
  EmuSetMillis(70000);
  EXPECT_EQ(run({'g'}), MENU_GAME);
  EXPECT_EQ(modem.Count("AT"), 4u);
}

TEST_F(Menu, AMinuteWithoutKeysStartsTheSaverAndItsKeyIsNotActedOn) {
  static std::thread typist;
  static bool jumped;
  jumped = false;
  // The first pass of the wait loop moves the clock on a minute; while the
  // saver runs, '1' arrives (it ends the saver and must not start Python),
  // then 'g' for the menu itself.
  app_links.idle_tick = [] {
    if (jumped) return;
    jumped = true;
    EmuAddClockOffset(61000);
    typist = std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EmuConsoleInput(std::string("!k 31\n"));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EmuConsoleInput(std::string("!k 67\n"));
    });
  };
  key_buffer_clear();
  EXPECT_EQ(main_menu(), MENU_GAME);
  typist.join();
  EXPECT_EQ(menu_current_item(), 0);
}

TEST_F(Menu, WeekdaysByTheCalendarRule) {
  struct Case {
    int y, m, d, weekday;
  };
  const Case cases[] = {{2024, 2, 29, 4}, {2000, 1, 1, 6}, {2024, 3, 1, 5}, {2023, 12, 31, 0}, {1999, 12, 31, 5}};
  for (const Case& c : cases) EXPECT_EQ(menu_weekday(c.y, c.m, c.d), c.weekday) << c.y << "-" << c.m << "-" << c.d;
}

TEST_F(Menu, ScreenSaverEndsOnAKeyAndPutsThePaletteBack) {
  static int passes;
  passes = 0;
  screen_saver([] {
    if (++passes == 3) key_buffer_put('1');
  });
  EXPECT_EQ(passes, 3);
  EXPECT_FALSE(key_buffer_has_keys());  // the key that ended it is not acted on
  for (int r = 0; r < 25; r++) EXPECT_EQ(screen_shadow.row_banks[r], 0);
  EXPECT_EQ(palette_entry(16 + 1), default_palette[1]);
  EXPECT_EQ(screen_shadow.cycles[0].on, 0);
  EXPECT_EQ(screen_shadow.cycles[0].first, 17);
  EXPECT_EQ(screen_shadow.cycles[0].last, 31);
}

}  // namespace
