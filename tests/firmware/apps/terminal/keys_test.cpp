// Keys going out per screen, local echo, the typed-line watch, and the status
// bar's layout, spread and switching.
#include <string>
#include <vector>

#include "firmware/apps/terminal/capture.h"
#include "firmware/input/keyboard.h"
#include "tests/firmware/apps/terminal/terminal_fixture.h"

using namespace term_test;

namespace {

// Raw position code of the key whose plain-layer character is `ch`.
uint8_t Raw(uint8_t base, char ch) {
  // The layout is searched row by row, eight columns each, and the first match gives base + col *
  // 8 + row, so raw codes run down a column first: a key in row 2, column 3 gives base + 26.
  for (uint8_t row = 0; row < KEY_ROWS; row++)
    for (uint8_t col = 0; col < 8; col++)
      if (key_layout_plain[row][col] == static_cast<uint8_t>(ch)) return static_cast<uint8_t>(base + col * 8 + row);
  // A missing character fails the test but still returns 0, so the table that calls this can be
  // built.
  ADD_FAILURE() << "no key " << ch;
  return 0;
}

// B turns a list of ints into a byte string, so values such as 0, 24 or 255 need no string-literal
// escapes.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

TEST_F(TerminalScreen, Vt52AndAnsiKeysGiveTheirBytes) {
  struct KeyCase {
    uint8_t chosen;
    uint8_t app_mode;
    uint8_t return_mode;
    uint8_t key;
    std::string bytes;
  };
  // The chosen flags pick the screen. ANSI cursor keys send ESC [ normally and ESC O in
  // application mode, while the VT52 screen ignores that mode. Return modes 0, 1 and 2 give CR, LF
  // and CR LF. F1 and F8 send nothing.
  const KeyCase cases[] = {
      {0, 0, 0, KEY_UP, "\x1b" "A"},        {0, 0, 0, KEY_RIGHT, "\x1b" "C"},
      {0, 0, 0, KEY_DOWN, "\x1b" "B"},      {0, 0, 0, KEY_LEFT, "\x1b" "D"},
      {0, 1, 0, KEY_UP, "\x1b" "A"},  // application mode means nothing in 40 columns
      {TF_ANSI80, 0, 0, KEY_UP, "\x1b[A"},  {TF_ANSI80, 0, 0, KEY_LEFT, "\x1b[D"},
      {TF_ANSI80, 1, 0, KEY_DOWN, "\x1bOB"}, {TF_ANSI80, 1, 0, KEY_RIGHT, "\x1bOC"},
      {0, 0, 0, KEY_CLEAR, "\x0c"},         {0, 0, 0, KEY_RETURN, "\r"},
      {0, 0, 1, KEY_RETURN, "\n"},          {0, 0, 2, KEY_RETURN, "\r\n"},
      {0, 0, 0, KEY_BREAK, B({24})},        {0, 0, 0, KEY_F1, ""},
      {0, 0, 0, KEY_F8, ""},                {0, 0, 0, KEY_CTRL_A, B({1})},
      {0, 0, 0, KEY_CTRL_A + 25, B({26})},  {0, 0, 0, 'x', "x"},
      {0, 0, 0, KEY_DEL, "\b"},             {0, 0, 0, KEY_ESC, "\x1b"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    // Use is called again for every case, before the two modes are set, so no case inherits the
    // screen of the one before.
    Use(c.chosen, false);
    term.term_cursor_keys_app = c.app_mode;
    term.term_return_mode = c.return_mode;
    terminal_send_key(c.key);
    EXPECT_EQ(TakeSent(), c.bytes);
  }
}

TEST_F(TerminalScreen, PetsciiKeyTable) {
  Use(TF_PETSCII, false);
  struct PetKey {
    uint8_t key;
    int byte;  // -1: nothing sent
  };
  // Letters swap case: 'A' sends 193 and 'a' sends 65. The characters ` | and ~ send nothing. Ctrl
  // letters send 1 to 26. Raw codes come from Raw, so the rows follow key_layout_plain rather than
  // fixed numbers.
  std::vector<PetKey> table = {
      {KEY_UP, 145}, {KEY_RIGHT, 29}, {KEY_DOWN, 17}, {KEY_LEFT, 157}, {KEY_DEL, 20},
      {KEY_CLEAR, 147}, {KEY_RETURN, 13}, {KEY_ESC, 27}, {KEY_BREAK, 3}, {KEY_INSERT, 148},
      {KEY_DELETE, 148}, {'}', 148}, {'{', 19}, {1 + 4, -1}, {' ', 32}, {'@', 64}, {'1', 49},
      {'[', 91}, {'_', 95}, {'`', -1}, {'|', -1}, {'~', -1}, {'A', 193}, {'Z', 218}, {'a', 65}, {'z', 90},
      {Raw(KEY_RAW_CTRL, '0'), 146}, {Raw(KEY_RAW_CTRL, '1'), 144}, {Raw(KEY_RAW_CTRL, '9'), 18},
      {Raw(KEY_RAW_CTRL, 'a'), 1}, {Raw(KEY_RAW_CTRL, 'z'), 26}, {Raw(KEY_RAW_CTRL, '-'), 145},
      {Raw(KEY_RAW_CTRL, '*'), 29}, {Raw(KEY_RAW_CTRL, '='), 17}, {Raw(KEY_RAW_CTRL, '+'), 157},
      {Raw(KEY_RAW_CTRL, '.'), -1}, {Raw(KEY_RAW_AC, '1'), 129}, {Raw(KEY_RAW_AC, '2'), 149},
      {Raw(KEY_RAW_AC, '8'), 155}, {Raw(KEY_RAW_AC, '9'), -1}, {Raw(KEY_RAW_AC, 'a'), 176},
      {Raw(KEY_RAW_AC, 'm'), 167}, {Raw(KEY_RAW_AC, 'z'), 173},
  };
  for (const PetKey& k : table) {
    SCOPED_TRACE(static_cast<int>(k.key));
    terminal_send_key(k.key);
    // A byte of -1 in the table expects nothing sent at all.
    EXPECT_EQ(TakeSent(), k.byte < 0 ? std::string() : B({k.byte}));
  }
  // AC+Z arrives as raw code 232 from the main loop.
  EXPECT_EQ(petscii_key(232), 173);
  // SHIFT+AC switches the glyph set and sends nothing.
  uint8_t before = term.term_flags & TF_LOWER_SET;
  terminal_send_key(KEY_CASE_SWITCH);
  EXPECT_EQ(TakeSent(), "");
  EXPECT_NE(term.term_flags & TF_LOWER_SET, before);
  // A second switch restores the flag, so each press toggles the set.
  terminal_send_key(KEY_CASE_SWITCH);
  EXPECT_EQ(term.term_flags & TF_LOWER_SET, before);
}

TEST_F(TerminalScreen, EchoShowsWhatIsSent) {
  // The text fed here ends mid-row, so return mode 2 must send CR LF and move the echoed cursor to
  // column 0 of the next row, row 2.
  Use(0, true);
  term.term_echo = 1;
  term.term_return_mode = 2;
  Feed("abcde");
  terminal_send_key(KEY_RETURN);
  EXPECT_EQ(TakeSent(), "\r\n");
  EXPECT_EQ(term.term_cursor_col, 0);
  EXPECT_EQ(term.term_cursor_row, 2);
  terminal_send_key('h');
  terminal_send_key('i');
  terminal_send_key(KEY_UP);  // cursor keys are not echoed
  EXPECT_EQ(Row(2), "hi");
  EXPECT_EQ(term.term_cursor_row, 2);
  // Only the echoed keys reach the screen, but all three go out, the up key as ESC A.
  EXPECT_EQ(TakeSent(), "hi\x1b" "A");
  // PETSCII echoes through its own screen.
  Use(TF_PETSCII, false);
  term.term_echo = 1;
  terminal_send_key('A');
  EXPECT_EQ(shadow_char[0], 65);  // 193 shows screen code 65
  // The echoed Return moves to column 0 of the next row.
  terminal_send_key(KEY_RETURN);
  EXPECT_EQ(term.term_cursor_row, 1);
  EXPECT_EQ(term.term_cursor_col, 0);
}

// 255 is doubled only when the terminal has seen Telnet and the modem is not handling Telnet
// itself. The modem flag is put back at the end so later tests start raw.
TEST_F(TerminalScreen, ByteTwoFiftyFiveIsDoubledOnlyOnTelnetTheTerminalSpeaks) {
  Use(0, false);
  terminal_send_byte(255);
  EXPECT_EQ(TakeSent(), "\xff");
  term.telnet_state = TELNET_SEEN;
  terminal_send_byte(255);
  EXPECT_EQ(TakeSent(), "\xff\xff");
  term.term_modem_telnet = 1;  // the modem doubles it itself
  terminal_send_byte(255);
  EXPECT_EQ(TakeSent(), "\xff");
  term.term_modem_telnet = 0;
}

TEST_F(TerminalScreen, TypedDialLinePutsOffTheWifiCheck) {
  Use(0, false);
  struct Typed {
    std::string keys;
    bool delays;
    uint8_t modem_telnet;
  };
  // Return clears the typed count. Only a line starting with ATD, in any case, pushes the WiFi
  // check 60 s ahead. ATDT also marks the call as Telnet on the modem. DEL removes the last typed
  // character before the line is judged.
  const Typed cases[] = {
      {"atdt host:23", true, 1},
      {"ATD\"h:1\"", true, 0},
      {"AtD", true, 0},
      {"at", false, 0},
      {"atx\bd", true, 0},  // DEL takes the x back: the line reads "atd"
      {"atdx\b\bt", false, 0},  // the line reads "att"
  };
  for (const Typed& t : cases) {
    SCOPED_TRACE(t.keys);
    term.term_wifi_check_ms = 0;
    term.term_modem_telnet = 0;
    for (char c : t.keys) term_typed_line_watch(c == '\b' ? KEY_DEL : static_cast<uint8_t>(c));
    // The clock is read before Return, so the deadline must lie between now + 60000 and the clock
    // after the call + 60000.
    uint32_t now = EmuMillis();
    term_typed_line_watch(KEY_RETURN);
    EXPECT_EQ(term.term_typed_count, 0);
    if (t.delays) {
      EXPECT_GE(term.term_wifi_check_ms, now + 60000);
      EXPECT_LE(term.term_wifi_check_ms, EmuMillis() + 60000);
    } else {
      EXPECT_EQ(term.term_wifi_check_ms, 0u);
    }
    EXPECT_EQ(term.term_modem_telnet, t.modem_telnet);
  }
  term.term_modem_telnet = 0;
}

// ---- Status bar -------------------------------------------------------------------------------

TEST_F(TerminalScreen, StatusBarLayout) {
  Use(0, true);
  term.term_wifi_up = 1;
  char bar[40];
  status_line_format(bar);
  std::string s(bar, 40);
  EXPECT_EQ(s[0], ' ');
  EXPECT_EQ(s[1], 4);
  EXPECT_EQ(s.substr(3, 9), "VelkaTerm");
  EXPECT_EQ(s[13], 17);
  EXPECT_EQ(s[15], ' ');
  EXPECT_EQ(s[17], 13);
  EXPECT_EQ(s[19], 15);
  EXPECT_EQ(s.substr(20, 2), "  ");
  // "MM/DD/YY hh:mm:ss" on 22..38; 39 blank.
  const std::string clock = s.substr(22, 17);
  // These twelve offsets are the digits; 2, 5, 8, 11 and 14 hold the separators checked below.
  for (int i : {0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16}) EXPECT_TRUE(clock[i] >= '0' && clock[i] <= '9') << clock;
  EXPECT_EQ(clock[2], '/');
  EXPECT_EQ(clock[5], '/');
  EXPECT_EQ(clock[8], ' ');
  EXPECT_EQ(clock[11], ':');
  EXPECT_EQ(clock[14], ':');
  EXPECT_EQ(s[39], ' ');

  // Labels by priority, over a capture buffer 42% full and 7% sent.
  capture_capacity = 238;
  // The percentages are truncated: 100 * 100 / 238 = 42.0, giving 42%. 7 against the 100 captured
  // bytes gives 7%, where 7 of 238 would not.
  capture_length = 100;
  send_position = 7;
  term.term_buffer_full = 1;
  status_line_format(bar);
  EXPECT_EQ(std::string(bar + 3, 9), "BUF FULL ");
  term.term_capture_on = 1;
  // Capture outranks BUF FULL, and sending outranks capture, so each flag set here replaces the
  // label before it.
  status_line_format(bar);
  EXPECT_EQ(std::string(bar + 3, 9), "CAP 42%  ");
  EXPECT_EQ(bar[15], 19);
  term.term_sending = 1;
  status_line_format(bar);
  EXPECT_EQ(std::string(bar + 3, 9), "SEND 7%  ");
  // The capture globals and flags are cleared so later tests see an empty buffer.
  capture_capacity = capture_length = send_position = 0;
  term.term_sending = term.term_capture_on = term.term_buffer_full = 0;

  // Drawn reversed, in character set 0, even on the PETSCII screen.
  Use(TF_PETSCII, true);
  status_line_format(bar);
  // Cell 13 differs per screen: 17 on VT52, 16 here and 18 on the 80-column screen.
  EXPECT_EQ(bar[13], 16);
  for (int x = 0; x < 13; x++) {
    EXPECT_EQ(shadow_char[x], static_cast<uint8_t>(bar[x]));
    EXPECT_EQ(screen_shadow.layers[x] & 1, 0);
    EXPECT_EQ(shadow_colour[x], reversed_colour(term.term_colour));
  }
}

TEST_F(TerminalScreen, StatusBarSpreadsOverEightyColumns) {
  Use(TF_ANSI80, true);
  char bar[40];
  status_line_format(bar);
  EXPECT_EQ(bar[13], 18);
  VideoBoardSnapshot snap = link_fixture::board_snapshot();
  for (int i = 0; i < 40; i++) {
    // The 40 bar cells spread over 80 columns: cells 0 to 11 stay put, 12 to 20 move 24 right, and
    // 21 to 39 move 40 right, so cell 19 lands on column 43.
    int column = i < 12 ? i : (i < 21 ? i + 24 : i + 40);
    if (i >= 22) continue;  // the clock may have ticked
    EXPECT_EQ(snap.chars80[column], static_cast<uint8_t>(bar[i])) << "bar " << i;
    EXPECT_EQ(snap.colours80[column], reversed_colour(0xE0)) << "bar " << i;
  }
  // Column 20 lies in the gap between groups and is filled blank in the bar's colours.
  EXPECT_EQ(snap.chars80[20], ' ');
  EXPECT_EQ(snap.colours80[20], reversed_colour(0xE0));
  // An update rewrites what changed.
  term.term_wifi_up = 1;
  // Only the changed cell 19 is checked, at its spread column 43.
  status_line_update();
  EXPECT_EQ(link_fixture::board_snapshot().chars80[19 + 24], 15);
}

TEST_F(TerminalScreen, StatusBarSwitchReportsTheNewSize) {
  Use(0, true);
  term.telnet_state = TELNET_NAWS;
  Feed("x");
  term.term_status_bar = 0;
  term_status_bar_apply();
  EXPECT_EQ(term.term_top_row, 0);
  // This is a Telnet NAWS subnegotiation: width 0,40 and height 0,25 with the bar off, then 24
  // rows with it on.
  EXPECT_EQ(TakeSent(), B({255, 250, 31, 0, 40, 0, 25, 255, 240}));
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(shadow_colour[5], term_text_colour());
  EXPECT_EQ(term.term_region_top, 0);
  term.term_status_bar = 1;
  term.term_cursor_row = 0;
  term_status_bar_apply();
  EXPECT_EQ(TakeSent(), B({255, 250, 31, 0, 40, 0, 24, 255, 240}));
  // The bar takes row 0 back, so a cursor there is pushed down to row 1.
  EXPECT_EQ(term.term_cursor_row, 1);
  EXPECT_EQ(shadow_char[1], 4);
  // Applying it again with no change sends nothing.
  term_status_bar_apply();
  EXPECT_EQ(TakeSent(), "");
}

}  // namespace
