/*
 * Tests the script runner's checks against FakeMachine: the shadow comparison and dumps, the
 * 80-column screen dump, saved board states and their comparison, and board frame building.
 * Capture turns whatever a function writes to a FILE* into a string, so a printed report can be
 * compared whole. RunScript and RunWith run small scripts whose failure lines read "S:line: ...".
 * The check tests also read the virtual clock to see how long a retry waited.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "script/script_checks.h"
#include "tests/script/fake_machine.h"

namespace {

// The memstream buffer holds the text only after fclose, so the stream is closed before the copy
// and the buffer is freed after it.
std::string Capture(const std::function<void(FILE*)>& write) {
  char* text = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&text, &size);
  write(file);
  std::fclose(file);
  std::string out(text, size);
  std::free(text);
  return out;
}

TEST(ScriptShadow, CompareListsFiveCellsThenTheCount) {
  FakeMachine m;
  // Cells 100..111 sit on row 2 at x 20..31; 'x' is 120, which the report shows as "board
  // 120/00/0".
  for (int i = 0; i < 12; ++i) m.board.chars[100 + i] = 'x';
  m.board.colours[999] = 0x21;
  m.firmware.layers[998] = 1;
  m.firmware.row_colours[3] = 7;
  ScriptHost host = m.Host();
  int found = 0;
  std::string text = Capture([&](FILE* f) { found = EmuCompareShadow(host, "L", true, f); });
  // Twelve chars, one colour, one layer and row 3's colour add up to the 15 counted, though only
  // five cell lines are printed.
  EXPECT_EQ(found, 15);
  EXPECT_EQ(text,
            "L: shadow differs at 20,2 (shadow 0/00/0, board 120/00/0)\n"
            "L: shadow differs at 21,2 (shadow 0/00/0, board 120/00/0)\n"
            "L: shadow differs at 22,2 (shadow 0/00/0, board 120/00/0)\n"
            "L: shadow differs at 23,2 (shadow 0/00/0, board 120/00/0)\n"
            "L: shadow differs at 24,2 (shadow 0/00/0, board 120/00/0)\n"
            "L: row 3's shared colour differs (shadow 7, board 0)\n"
            "L: 15 cells differ\n");
  // Passing false prints nothing.
  EXPECT_EQ(Capture([&](FILE* f) { EmuCompareShadow(host, "L", false, f); }), "");
}

TEST(ScriptShadow, CheckRetriesThenPrintsAndCountsOnce) {
  FakeMachine m;
  m.firmware.chars[0] = 'A';
  RunResult r = RunScript(m, "wait 1\ncheck\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "S:2: shadow differs at 0,0 (shadow 65/00/0, board 0/00/0)\nS:2: 1 cells differ\n");
  // Check keeps retrying on the virtual clock, so at least two seconds pass before it reports the
  // difference once.
  EXPECT_GE(m.now, 2000 * 1000000LL);

  // The board catches up within the two seconds.
  FakeMachine late;
  late.firmware.chars[0] = 'A';
  // animate runs before each screen snapshot, so after 300 ms the board matches the shadow and
  // check passes.
  late.animate = [](FakeMachine& f) {
    if (f.now > 300 * 1000000LL) f.board.chars[0] = 'A';
  };
  EXPECT_EQ(RunScript(late, "check\n").status, 0);

  // The host's copy of the shadow (taken at the last port-2 write) agrees with the
  // board even though the live shadow is ahead of it.
  FakeMachine copy;
  copy.firmware.chars[0] = 'A';
  ScriptHost host = copy.Host();
  // The host's copy is all zeros like the board, so check passes at once and the clock stays at 0.
  host.shadow_copy = [](uint8_t chars[1000], uint8_t colours[1000]) {
    std::fill(chars, chars + 1000, 0);
    std::fill(colours, colours + 1000, 0);
    return true;
  };
  EXPECT_EQ(RunWith(WriteScript("copy", "check\n"), host).status, 0);
  EXPECT_EQ(copy.now, 0);
}

TEST(ScriptShadow, DumpMarksReversedRows) {
  FakeMachine m;
  m.firmware.chars[40] = 'O';
  m.firmware.chars[41] = 'K';
  m.firmware.chars[42] = 7;
  // A reversed cell in row 1 adds "<rev" to that row; code 7 is shown as '.'.
  m.firmware.reversed[45] = 1;
  ScriptHost host = m.Host();
  std::string text = Capture([&](FILE* f) { EmuDumpShadow(host, f); });
  std::string blank = "|" + std::string(40, ' ') + "|\n";
  std::string expected = "+" + std::string(40, '-') + "+ shadow\n" + blank + "|OK." +
                         std::string(37, ' ') + "| <rev\n";
  for (int row = 2; row < 25; ++row) expected += blank;
  expected += "+" + std::string(40, '-') + "+\n";
  EXPECT_EQ(text, expected);
}

TEST(ScriptScreen, DumpIn80Columns) {
  FakeMachine m;
  m.board.wide = 1;
  m.board.chars80[79] = 'Z';
  // With wide set, the border is 80 dashes and the chars80 row is shown.
  m.board.colours[0] = 6;  // the 40-column colours do not count in 80 columns
  ScriptHost host = m.Host();
  std::string text = Capture([&](FILE* f) { EmuDumpScreen(host, f); });
  std::string first = text.substr(0, text.find('\n'));
  EXPECT_EQ(first, "+" + std::string(80, '-') + "+");
  size_t second = text.find('\n') + 1;
  EXPECT_EQ(text.substr(second, text.find('\n', second) - second),
            "|" + std::string(79, ' ') + "Z|");
}

TEST(ScriptState, SaveAndCompare) {
  FakeMachine m;
  RunResult r = RunScript(m, "statesave a\nstatesame b\nstatesame a\n");
  EXPECT_EQ(r.err, "S:2: no state b saved\n");

  std::string kept = "videomem:" + std::string(2000, '0') + "\nrow_fine:" + std::string(50, '0') +
                     "\ncpu_ready:01\n";
  std::string changed = kept;
  // "videomem:" is 9 characters, so digits 9+4 and 9+5 are byte 2; row_fine starts after 2000
  // digits, a newline and its 9-character name, and digits 48..49 are byte 24.
  changed[9 + 4] = '7';   // videomem byte 2, high digit
  changed[9 + 5] = '8';
  changed[9 + 2000 + 10 + 48] = 'f';  // row_fine byte 24
  changed[9 + 2000 + 10 + 49] = 'f';
  ScriptHost host = m.Host();
  int step = 0;
  host.board_state_text = [&](std::string& out) {
    out = step++ < 2 ? kept : changed;
    return true;
  };
  std::string path = WriteScript("state", "statesave a\nstatesame a\nstatesame a\n");
  r = RunWith(path, host);
  ReplaceAll(r.err, path, "S");
  EXPECT_EQ(r.status, 1);
  // Several fields differ, one failure; the new text is shown first.
  EXPECT_EQ(r.err,
            "S:3: the boards differ from a:\n"
            "  videomem, from byte 2: 780000000000000000000000, not 000000000000000000000000\n"
            "  row_fine, from byte 24: ff, not 00\n");
}

TEST(ScriptState, CompareStopsWhenEitherTextRunsOut) {
  std::string text = Capture([](FILE* f) {
    // The second text is the new one; it has no field b, so the comparison stops after field a.
    EXPECT_EQ(EmuCompareStateTexts("a:0011\nb:22\n", "a:0012\n", f), 1);
  });
  EXPECT_EQ(text, "  a, from byte 1: 12, not 11\n");
  text = Capture([](FILE* f) { EXPECT_EQ(EmuCompareStateTexts("a:00\n", "a:0000\n", f), 1); });
  // When the new text runs out first, nothing follows "not".
  EXPECT_EQ(text, "  a, from byte 1: 00, not \n");
}

TEST(ScriptFrame, ChecksumMakesTheFrameSumToZero) {
  // 0x5C + 0x12 + 0x01 + 0x01 is 0x70, and 0x90 brings the sum to 0x100, which is zero mod 256.
  EXPECT_EQ(EmuBuildBoardFrame(0x12, std::string("\x01", 1)), std::string("\x5C\x12\x01\x01\x90", 5));
  std::string payload(255, '\xFF');
  std::string frame = EmuBuildBoardFrame(0x40, payload);
  // Marker, type, length and checksum add four bytes to the 255-byte payload.
  ASSERT_EQ(frame.size(), 259u);
  EXPECT_EQ(static_cast<uint8_t>(frame[2]), 255);
  unsigned sum = 0;
  for (char c : frame) sum += static_cast<uint8_t>(c);
  EXPECT_EQ(sum % 256, 0u);
}

}  // namespace
