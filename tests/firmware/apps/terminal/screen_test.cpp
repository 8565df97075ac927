// The terminal's screens fed byte streams: exact cells, colours and cursor in
// VT52 (40 columns), ANSI 80 and PETSCII, the replies to remote queries, and
// the Telnet negotiation answers byte for byte. The board must agree with the
// shadow after every stream.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/firmware/apps/terminal/terminal_fixture.h"

using namespace term_test;

namespace {

std::string Fill(char c, int n) { return std::string(static_cast<size_t>(n), c); }

struct ScreenCase {
  const char* what;
  bool status_bar;
  std::string input;
  std::map<int, std::string> rows;  // rows that must read so (trailing spaces dropped)
  int col, row;                     // cursor afterwards
};

TEST_F(TerminalScreen, Vt52StreamsGiveExactCellsAndCursor) {
  const std::string many_lines = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9";
  const ScreenCase cases[] = {
      {"text, CR LF", false, "AB\r\nC", {{0, "AB"}, {1, "C"}}, 1, 1},
      {"a printable byte in the last column wraps at once", false, Fill('x', 40), {{0, Fill('x', 40)}, {1, ""}}, 0, 1},
      {"wrap continues on the next row", false, Fill('x', 41), {{0, Fill('x', 40)}, {1, "x"}}, 1, 1},
      {"backspace erases, not below column 0", false, "AB\b\b\b", {{0, ""}}, 0, 0},
      {"tab stops every 8, at most the last column", false, "a\tb\t\t\t\t\t\tc", {{0, "a" + Fill(' ', 7) + "b" + Fill(' ', 30) + "c"}}, 0, 1},
      {"ESC Y lands on the cell", false, "\x1bY" + std::string(1, 32 + 5) + std::string(1, 32 + 7) + "Q", {{5, "       Q"}}, 8, 5},
      {"ESC Y column beyond 39 is 39, row beyond 24 is 24", false, "\x1bY\x7f\x7fZ", {{23, Fill(' ', 39) + "Z"}, {24, ""}}, 0, 24},
      {"ESC Y bytes below 32 clamp at the top-left", true, "\x1bY\x01\x02Z", {{1, "Z"}}, 1, 1},
      {"ESC H homes under the status bar", true, "ab\x1bHc", {{1, "cb"}}, 1, 1},
      {"ESC A stops at the top row", true, "\x1b" "A\x1b" "Ax", {{1, "x"}}, 1, 1},
      {"ESC K erases to the end of the line", false, "abcdef\x1bY  \x1b" "C\x1b" "C\x1bK", {{0, "ab"}}, 2, 0},
      {"ESC J erases to the end of the screen", false, "abc\r\ndef\x1bY  \x1b" "C\x1bJ", {{0, "a"}, {1, ""}}, 1, 0},
      {"ESC [ 1 J erases to the end, not the start", false, "abc\r\ndef\x1bY  \x1b" "C\x1b[1J", {{0, "a"}, {1, ""}}, 1, 0},
      {"ESC [ 2 J clears and homes", false, "abc\r\ndef\x1b[2Jz", {{0, "z"}, {1, ""}}, 1, 0},
      {"ESC E clears and homes", true, "abc\x1b" "Ez", {{1, "z"}}, 1, 1},
      {"FF clears", false, "abc\fz", {{0, "z"}}, 1, 0},
      {"huge CSI parameters are clamped", false, "\x1b[99999;99999HX", {{23, Fill(' ', 39) + "X"}, {24, ""}}, 0, 24},
      {"CSI H with only a row", true, "\x1b[3HX", {{3, "X"}}, 1, 3},
      {"CSI H with a zero column", false, "\x1b[2;0HX", {{1, "X"}}, 1, 1},
      {"CSI cursor moves stop at the edges", false, "\x1b[200B\x1b[200C\x1b[DX\x1b[200A\x1b[200DY",
       {{0, "Y"}, {24, Fill(' ', 38) + "X"}}, 1, 0},
      {"CSI @ inserts blanks", false, "abcdef\r\x1b" "C\x1b[2@", {{0, "a  bcdef"}}, 1, 0},
      {"CSI P deletes characters", false, "abcdef\r\x1b" "C\x1b[2P", {{0, "adef"}}, 1, 0},
      {"CSI P beyond the line end", false, "abcdef\r\x1b" "C\x1b[200P", {{0, "a"}}, 1, 0},
      {"CSI L inserts lines inside the region", false, "r0\r\nr1\r\nr2\x1b[2;1H\x1b[L", {{0, "r0"}, {1, ""}, {2, "r1"}, {3, "r2"}}, 0, 1},
      {"CSI M deletes lines inside the region", false, "r0\r\nr1\r\nr2\x1b[1;1H\x1b[M", {{0, "r1"}, {1, "r2"}, {2, ""}}, 0, 0},
      {"line feed scrolls only the region", true, "\x1b[3;5r\x1b[5;1Hbottom\r\n" "x\x1b[1;1Htop",
       {{1, "top"}, {2, ""}, {3, ""}, {4, "bottom"}, {5, "x"}}, 3, 1},
      {"ESC I at the top scrolls the region down", false, "a\r\nb\x1bH\x1bIc", {{0, "c"}, {1, "a"}, {2, "b"}}, 1, 0},
      {"ESC 7 / ESC 8 save and restore", false, "ab\x1b" "7\r\n\r\ncd\x1b" "8e", {{0, "abe"}, {2, "cd"}}, 3, 0},
      {"VT52 graphics replace 0x5F..0x7E", false, "\x1b" "Fa`\x1bGa", {{0, "\xb2\x04" "a"}}, 3, 0},
      {"controls that do nothing", false, std::string("a\x01\x0e\x1f", 4) + "b", {{0, "ab"}}, 2, 0},
      {"the bottom line feed scrolls the whole screen", false, many_lines + "\x1b[25;1Hlast\r\n",
       {{0, "2"}, {23, "last"}, {24, ""}}, 0, 24},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.what);
    Use(0, c.status_bar);
    Feed(c.input);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(Row(row), text) << "row " << row;
    EXPECT_EQ(term.term_cursor_col, c.col);
    EXPECT_EQ(term.term_cursor_row, c.row);
    EXPECT_TRUE(link_fixture::shadow_mismatches().empty());
  }
}

TEST_F(TerminalScreen, ScrollRegionFollowsTheStatusBar) {
  Use(0, true);
  Feed("\x1b[3;7r");
  EXPECT_EQ(term.term_region_top, 3);
  EXPECT_EQ(term.term_region_bottom, 7);
  EXPECT_EQ(term.term_cursor_row, 1);
  Feed("\x1b[9;3r");
  EXPECT_EQ(term.term_region_top, 1);
  EXPECT_EQ(term.term_region_bottom, 24);
  Feed("\x1b[2;250r");
  EXPECT_EQ(term.term_region_top, 1);
  EXPECT_EQ(term.term_region_bottom, 24);
}

TEST_F(TerminalScreen, FortyColumnRenditionKeepsOnlyResetAndReverse) {
  Use(0, false);
  const uint8_t pen = current_colour();
  Feed("\x1b[31ma\x1b[7mb\x1b[0mc");
  EXPECT_EQ(Row(0), "abc");
  EXPECT_EQ(shadow_colour[0], pen);
  EXPECT_EQ(shadow_colour[1], reversed_colour(pen));
  EXPECT_EQ(shadow_colour[2], pen);
  // With Screen = Reverse, reverse video shows the plain pen again.
  term.term_screen_reverse = 1;
  set_screen_reverse(1);
  Feed("\r\n\x1b[7mr\x1b[0mn");
  EXPECT_EQ(shadow_colour[40], pen);
  EXPECT_EQ(shadow_colour[41], reversed_colour(pen));
  set_screen_reverse(0);
}

TEST_F(TerminalScreen, AnsiColoursBoldAndReverseInEightyColumns) {
  Use(TF_ANSI80, false);
  ASSERT_EQ(term.term_columns, 80);
  Feed("n\x1b[31mr\x1b[1mR\x1b[0m\x1b[1;31mB\x1b[44mb\x1b[0m\x1b[7mv\x1b[0m\x1b[92mg\x1b[103my\x1b[39;49md");
  EXPECT_EQ(WideRow(0), "nrRBbvgyd");
  const uint8_t expected[] = {
      0xE0,                                   // plain: light grey (15) on black
      ((2 ^ 1) << 4) | 0,                     // 31: map[1] = 2
      ((10 ^ 1) << 4) | 0,                    // then bold: entry 1 -> entry 9 (10)
      ((10 ^ 1) << 4) | 0,                    // bold and 31: map[1 + 8]
      ((10 ^ 1) << 4) | 6,                    // 44: map[4] = 6 behind
      reversed_colour(0xE0),                  // 7 after 0
      ((13 ^ 1) << 4) | 0,                    // 92: map[10] = 13
      ((13 ^ 1) << 4) | 7,                    // 103: map[11] = 7 behind
      ((15 ^ 1) << 4) | 0,                    // 39;49
  };
  for (int i = 0; i < 9; i++) EXPECT_EQ(WideColour(i, 0), expected[i]) << "cell " << i;
  // Only the first four parameters count: the digits of a fifth (blink, as
  // BBS art sends it) do not run on into the fourth.
  Feed("\x1b[0;1;31;42;5mF\x1b[0m");
  EXPECT_EQ(WideColour(9, 0), ((0xA ^ 1) << 4) | 5);  // 31 bold on 42: map[9], map[2]
  // An 80-column line wraps at column 80, not 40.
  Feed("\r\n" + Fill('w', 81));
  EXPECT_EQ(WideRow(1), Fill('w', 80));
  EXPECT_EQ(WideRow(2), "w");
  // ESC Y still stops at column 39 in 80 columns.
  Feed("\x1bY\x25\x7fZ");
  EXPECT_EQ(term.term_cursor_col, 40);
  EXPECT_EQ(WideRow(5), Fill(' ', 39) + "Z");
}

TEST_F(TerminalScreen, EightyColumnEditsMoveBoardCells) {
  Use(TF_ANSI80, false);
  Feed("abcdefgh\r\x1b[3C\x1b[2P\r\n0123456789\r\x1b[78C\x1b[5@Z");
  EXPECT_EQ(WideRow(0), "abcfgh");
  EXPECT_EQ(WideRow(1), "0123456789" + Fill(' ', 68) + "Z");
  Feed("\x1b[1;1H\x1b[L");
  EXPECT_EQ(WideRow(0), "");
  EXPECT_EQ(WideRow(1), "abcfgh");
}

TEST_F(TerminalScreen, QueryRepliesAreExact) {
  struct Query {
    uint8_t chosen;
    bool status_bar;
    std::string input;
    std::string reply;
  };
  const Query queries[] = {
      {0, false, "\x1bZ", "\x1b/K"},
      {TF_ANSI80, false, "\x1bZ", "\x1b/K"},
      {TF_ANSI80, false, "\x1b[c", "\x1b[?1;0c"},
      {TF_ANSI80, false, "\x1b[0c", "\x1b[?1;0c"},
      {TF_ANSI80, false, "\x1b[?c", ""},
      {0, false, "\x1b[c", ""},
      {TF_ANSI80, false, "\x1b[5n", "\x1b[0n"},
      {TF_ANSI80, true, "\x1b[4;9H\x1b[6n", "\x1b[4;9R"},
      {TF_ANSI80, true, "\x1b[250;250H\x1b[6n", "\x1b[24;80R"},
      {0, false, "\x1b[6n", ""},
      {TF_ANSI80, true, "\x1b[18t", "\x1b[8;24;80t"},
      {TF_ANSI80, false, "\x1b[18t", "\x1b[8;25;80t"},
      {0, false, "\x1b[18t", ""},
  };
  for (const Query& q : queries) {
    SCOPED_TRACE(q.input);
    Use(q.chosen, q.status_bar);
    Feed(q.input);
    EXPECT_EQ(TakeSent(), q.reply);
  }
}

TEST_F(TerminalScreen, CursorKeyModeFollowsTheRemote) {
  Use(TF_ANSI80, false);
  Feed("\x1b[?1h");
  EXPECT_EQ(term.term_cursor_keys_app, 1);
  Feed("\x1b[1h");  // without "?" nothing
  EXPECT_EQ(term.term_cursor_keys_app, 1);
  Feed("\x1b[?1l");
  EXPECT_EQ(term.term_cursor_keys_app, 0);
}

// ---- Telnet ------------------------------------------------------------------------------------

TEST_F(TerminalScreen, TelnetNegotiationAnswersByteForByte) {
  struct Negotiation {
    const char* what;
    uint8_t chosen;
    bool status_bar;
    std::string input;
    std::string reply;
  };
  const std::string IAC = "\xff";
  const Negotiation cases[] = {
      {"WILL ECHO", 0, false, IAC + "\xfb\x01", IAC + "\xfd\x01"},
      {"WILL SUPPRESS-GO-AHEAD", 0, false, IAC + "\xfb\x03", IAC + "\xfd\x03"},
      {"WILL BINARY", 0, false, IAC + "\xfb" + std::string(1, '\0'), IAC + "\xfd" + std::string(1, '\0')},
      {"WILL other", 0, false, IAC + "\xfb\x05", IAC + "\xfe\x05"},
      {"WONT", 0, false, IAC + "\xfc\x01", ""},
      {"DO TERMINAL-TYPE", 0, false, IAC + "\xfd\x18", IAC + "\xfb\x18"},
      {"DO other", 0, false, IAC + "\xfd\x07", IAC + "\xfc\x07"},
      {"DO NAWS answers and reports the size", 0, true, IAC + "\xfd\x1f",
       IAC + "\xfb\x1f" + IAC + "\xfa\x1f" + std::string(1, '\0') + "\x28" + std::string(1, '\0') + "\x18" + IAC + "\xf0"},
      {"DO NAWS in 80 columns", TF_ANSI80, false, IAC + "\xfd\x1f",
       IAC + "\xfb\x1f" + IAC + "\xfa\x1f" + std::string(1, '\0') + "\x50" + std::string(1, '\0') + "\x19" + IAC + "\xf0"},
      {"SB TERMINAL-TYPE SEND (VT52)", 0, false, IAC + "\xfa\x18\x01" + IAC + "\xf0",
       IAC + "\xfa\x18" + std::string(1, '\0') + "VT52" + IAC + "\xf0"},
      {"SB TERMINAL-TYPE SEND (ANSI)", TF_ANSI80, false, IAC + "\xfa\x18\x01" + IAC + "\xf0",
       IAC + "\xfa\x18" + std::string(1, '\0') + "ANSI" + IAC + "\xf0"},
      {"SB TERMINAL-TYPE SEND (PETSCII)", TF_PETSCII, false, IAC + "\xfa\x18\x01" + IAC + "\xf0",
       IAC + "\xfa\x18" + std::string(1, '\0') + "PETSCII" + IAC + "\xf0"},
      {"SB TERMINAL-TYPE with another byte is skipped", 0, false, IAC + "\xfa\x18\x02junk" + IAC + "\xf0", ""},
      {"SB other is skipped, IAC inside does not end it", 0, false, IAC + "\xfa\x20xx" + IAC + "x" + IAC + "\xf0", ""},
  };
  for (const Negotiation& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.chosen, c.status_bar);
    Feed(c.input + "ok");
    EXPECT_EQ(TakeSent(), c.reply);
    EXPECT_EQ(term.telnet_state & 0x0F, 0);
    EXPECT_NE(term.telnet_state & TELNET_SEEN, 0);
    // Nothing of the command reached the screen; the text after it did.
    if (term.term_columns == 80) {
      EXPECT_EQ(WideRow(term.term_top_row), "ok");
    } else {
      EXPECT_EQ(Row(term.term_top_row), (term.term_flags & TF_PETSCII_ACTIVE) ? std::string("\x4f\x4b") : std::string("ok"));
    }
  }
}

TEST_F(TerminalScreen, TelnetDataByteAndUnknownCommands) {
  Use(0, false);
  Feed("a\xff\xff" "b");
  EXPECT_EQ(Row(0), "a\xff" "b");
  Use(0, false);
  Feed("a\xff\x99" "bc");  // an unknown command swallows the byte after IAC
  EXPECT_EQ(Row(0), "abc");
  EXPECT_EQ(TakeSent(), "");
  Use(0, false);
  Feed("\xff\xfd\x1f");
  EXPECT_NE(term.telnet_state & TELNET_NAWS, 0);
  Feed("\xff\xfe\x1f");
  EXPECT_EQ(term.telnet_state & TELNET_NAWS, 0);
}

TEST_F(TerminalScreen, ModemTelnetCallsPassEveryByte) {
  // On an ATDT call the modem has already taken the options and undoubled 255.
  Use(0, false);
  term.term_modem_telnet = 1;
  Feed("a\xff" "bc");
  EXPECT_EQ(Row(0), "a\xff" "bc");
  EXPECT_EQ(TakeSent(), "");
  term.term_modem_telnet = 0;
}

// ---- PETSCII ------------------------------------------------------------------------------------

TEST_F(TerminalScreen, PetsciiCodesBecomeScreenCodes) {
  Use(TF_PETSCII, false);
  ASSERT_NE(term.term_flags & TF_PETSCII_ACTIVE, 0);
  // One byte from each range, then the screen code it must show.
  const std::vector<std::pair<uint8_t, uint8_t>> codes = {
      {32, 32}, {63, 63}, {64, 0}, {65, 1}, {95, 31}, {96, 64}, {127, 95},
      {160, 96}, {191, 127}, {192, 64}, {254, 126}, {255, 94},
  };
  std::string input;
  // 255 comes doubled, as Telnet sends a data byte 255.
  for (auto [b, code] : codes) input += b == 255 ? std::string("\xff\xff") : std::string(1, static_cast<char>(b));
  Feed(input);
  for (size_t i = 0; i < codes.size(); i++) EXPECT_EQ(shadow_char[i], codes[i].second) << "byte " << int(codes[i].first);
  // Every cell written in the graphics set.
  for (size_t i = 0; i < codes.size(); i++) EXPECT_EQ(screen_shadow.layers[i] & 1, 1);
  EXPECT_TRUE(link_fixture::shadow_mismatches().empty());
}

TEST_F(TerminalScreen, PetsciiControls) {
  Use(TF_PETSCII, true);
  const uint8_t background = term.term_colour & 0x0F;
  // 28 = red (palette 2), RVS ON, a letter, RETURN (RVS off), a letter.
  Feed("\x1c\x12" "A\r" "B");
  EXPECT_EQ(shadow_char[40], 1);
  EXPECT_EQ(shadow_colour[40], reversed_colour(static_cast<uint8_t>(((2 ^ 1) << 4) | background)));
  EXPECT_EQ(shadow_char[80], 2);
  EXPECT_EQ(shadow_colour[80], ((2 ^ 1) << 4) | background);
  EXPECT_EQ(term.term_reverse, 0);

  // LF is ignored; 145 up stops at the top row; 157 at column 0 wraps up.
  Use(TF_PETSCII, true);
  Feed("\n\x91\x91");
  EXPECT_EQ(term.term_cursor_row, 1);
  Feed("\x11\x9d");
  EXPECT_EQ(term.term_cursor_row, 1);
  EXPECT_EQ(term.term_cursor_col, 39);
  // 29 at the last column goes to column 0 of the next row.
  Feed("\x1d");
  EXPECT_EQ(term.term_cursor_col, 0);
  EXPECT_EQ(term.term_cursor_row, 2);

  // DEL pulls the rest of the row left; at column 0 it goes to the row above.
  Use(TF_PETSCII, false);
  Feed("ABCD\x9d\x9d\x9d\x14");
  EXPECT_EQ(shadow_char[0], 2);
  EXPECT_EQ(shadow_char[1], 3);
  EXPECT_EQ(shadow_char[2], 4);
  EXPECT_EQ(shadow_char[3], 32);
  EXPECT_EQ(term.term_cursor_col, 0);
  Feed("\x14");  // column 0 of the top row: nothing
  EXPECT_EQ(term.term_cursor_col, 0);
  EXPECT_EQ(term.term_cursor_row, 0);
  Feed("\r\x14");
  EXPECT_EQ(term.term_cursor_row, 0);
  EXPECT_EQ(term.term_cursor_col, 39);
  // INSERT opens a space at the cursor.
  Feed("\x13\x94");
  EXPECT_EQ(shadow_char[0], 32);
  EXPECT_EQ(shadow_char[1], 2);
  EXPECT_EQ(shadow_char[2], 3);
  // The cell in the second-last column reaches the last one; the last one's
  // old cell is pushed off the row.
  Feed("\x13\x11" + Fill('\x1d', 38) + "X\x9d\x94");
  EXPECT_EQ(shadow_char[40 + 38], 32);
  EXPECT_EQ(shadow_char[40 + 39], 24);  // "X"
  Feed("\x13\x11" + Fill('\x1d', 10) + "\x94");
  EXPECT_EQ(shadow_char[40 + 39], 32);  // "X" pushed off
  EXPECT_EQ(shadow_char[40 + 10], 32);

  // 147 clears and homes; 14 and 142 switch the glyph sets.
  Feed("\x93");
  EXPECT_EQ(shadow_char[0], 32);
  EXPECT_EQ(term.term_cursor_col, 0);
  Feed("\x8e");
  EXPECT_EQ(term.term_flags & TF_LOWER_SET, 0);
  Feed("\x0e");
  EXPECT_NE(term.term_flags & TF_LOWER_SET, 0);
  EXPECT_TRUE(link_fixture::shadow_mismatches().empty());
}

TEST_F(TerminalScreen, PetsciiGlyphSetsReachTheGraphicsSet) {
  Use(TF_PETSCII, false);
  const uint8_t* lower = petscii_glyphs(true);
  const uint8_t* upper = petscii_glyphs(false);
  VideoBoardSnapshot snap = link_fixture::board_snapshot();
  for (int r = 0; r < 8; r++) EXPECT_EQ(snap.graphics_set[r * 256 + 1], lower[8 + r]);  // "a"
  Feed("\x8e");
  snap = link_fixture::board_snapshot();
  for (int r = 0; r < 8; r++) EXPECT_EQ(snap.graphics_set[r * 256 + 1], upper[8 + r]);  // "A"
  EXPECT_NE(std::memcmp(lower + 8, upper + 8, 8), 0);
}

}  // namespace

namespace {

// Hostile streams: escape sequences with huge and missing parameters, cursor
// addresses far off the screen, stray controls, Telnet commands cut short. The
// cursor must stay on the screen and the board must agree with the shadow.
TEST_F(TerminalScreen, HostileStreamsStayOnTheScreen) {
  const std::string pieces[] = {
      "\x1b[", "\x1b[?", "\x1bY", "\x1b", ";", "99999999", "0", "255", "256", ";;;;;;", "H", "f", "A", "B", "C",
      "D", "J", "K", "L", "M", "P", "@", "r", "m", "s", "u", "n", "c", "t", "h", "l", "7", "8", "I", "E", "F",
      "G", "\x7f", "\x08", "\x09", "\x0a", "\x0d", "\x0c", "\xff", "\xfa", "\xf0", "\xfd", "\x1f", "\x9d", "\x14",
      "\x94", "\x91", "\x12", "\x93", "x", "\xc1", " ", "\x01", "\x1d", "\x11",
  };
  const size_t count = sizeof pieces / sizeof pieces[0];
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (uint8_t chosen : {uint8_t(0), uint8_t(TF_ANSI80), uint8_t(TF_PETSCII)}) {
    for (bool status_bar : {false, true}) {
      SCOPED_TRACE(static_cast<int>(chosen) * 2 + status_bar);
      Use(chosen, status_bar);
      for (int round = 0; round < 400; round++) {
        std::string stream;
        for (int i = 0; i < 40; i++) stream += pieces[next() % count];
        Feed(stream);
        ASSERT_LT(term.term_cursor_col, term.term_columns);
        ASSERT_LE(term.term_cursor_row, 24);
        ASSERT_GE(term.term_cursor_row, term.term_top_row);
        ASSERT_LE(term.term_region_bottom, 24);
        ASSERT_LE(term.term_region_top, term.term_region_bottom);
        ASSERT_GE(term.term_region_top, term.term_top_row);
        ASSERT_LE(term.term_run_count, TERM_RUN_MAX);
      }
      if (term.term_columns == 40) {
        EXPECT_TRUE(link_fixture::shadow_mismatches().empty());
      }
    }
  }
}

}  // namespace
