/*
 * Tests the script runner: line numbers and exit status, read failures, variable expansion, key
 * commands, timing, screen waits, console transcript marks, board frames and features the build
 * lacks. Most tests run text through RunScript against a FakeMachine, whose host callbacks record
 * taps, advance now and millis, and supply the screen, while err and out hold what the runner
 * printed. Failures are printed as name:line: message; the status is 1 once any line has failed
 * and 2 when the script cannot be read. Some tests change callbacks on a ScriptHost taken from
 * m.Host() and run a written file through RunWith.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "script/script_checks.h"
#include "tests/script/fake_machine.h"

namespace {

TEST(ScriptRun, StatusAndLineNumbers) {
  FakeMachine m;
  // Comments, blank lines and a CR before the LF all count as lines.
  RunResult r = RunScript(m, "# comment\r\n\r\nnosuch\r\n wait 1\nquit\nbogus\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "S:3: unknown command nosuch\nS:4: unknown command \n");

  EXPECT_EQ(RunScript(m, "quit\n").status, 0);
  EXPECT_EQ(RunScript(m, "").status, 0);
  EXPECT_EQ(RunScript(m, "# only a comment").status, 0);
  r = RunScript(m, "nosuch\nquit\n");
  // A failure on an earlier line keeps status 1 even though quit follows.
  EXPECT_EQ(r.status, 1);
  // A last line without its LF still runs.
  r = RunScript(m, "wait 1\nNoSuch");
  EXPECT_EQ(r.err, "S:2: unknown command NoSuch\n");
  // Commands are case-sensitive.
  EXPECT_EQ(RunScript(m, "QUIT\n").err, "S:1: unknown command QUIT\n");
}

TEST(ScriptRun, UnreadableScriptGivesTwoAndRunsNothing) {
  FakeMachine m;
  std::string missing = ScriptPath("does_not_exist");
  // Removing it makes sure the path does not exist.
  std::remove(missing.c_str());
  RunResult r = RunWith(missing, m.Host());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velka: cannot read " + missing + "\n");

  // A folder opens but cannot be read.
  r = RunWith(::testing::TempDir(), m.Host());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velka: cannot read " + ::testing::TempDir() + "\n");
}

// A stream that gives some lines and then fails to read.
struct Failing {
  std::string text;
  size_t at = 0;
};
// A read callback for fopencookie: it returns -1 with errno set to EIO rather than 0, so stdio
// sees a read error and not the end of the file.
ssize_t FailingRead(void* cookie, char* buffer, size_t size) {
  auto* f = static_cast<Failing*>(cookie);
  if (f->at >= f->text.size()) {
    errno = EIO;
    return -1;
  }
  // Copies as much as fits in the caller's buffer and moves at forward by that amount.
  size_t n = std::min(size, f->text.size() - f->at);
  std::memcpy(buffer, f->text.data() + f->at, n);
  f->at += n;
  return static_cast<ssize_t>(n);
}

TEST(ScriptRun, ReadErrorInTheMiddleIsAFailure) {
  FakeMachine m;
  Failing source{"wait 1\nwait 1\n"};
  // Only reading is supplied; write, seek and close are left null.
  cookie_io_functions_t io{FailingRead, nullptr, nullptr, nullptr};
  FILE* in = fopencookie(&source, "r", io);
  ASSERT_NE(in, nullptr);
  char* err_text = nullptr;
  size_t err_size = 0;
  // Collects the runner's error output in memory; it is closed before err_text is read so the
  // buffer and size are final.
  FILE* err = open_memstream(&err_text, &err_size);
  int status = EmuRunScriptStream(in, "p", m.Host(), stdout, err);
  std::fclose(err);
  std::fclose(in);
  EXPECT_EQ(status, 1);
  // The error names the last line read in full, under the name passed as "p".
  EXPECT_EQ(std::string(err_text, err_size), "p:2: cannot read the script after this line\n");
  std::free(err_text);
}

TEST(ScriptRun, QuitEndsTheRunAtOnce) {
  FakeMachine m;
  // Nothing on the screen matches, so absent passes; quit then ends the run before nosuch.
  RunResult r = RunScript(m, "absent nothing-here\nquit\nnosuch\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST(ScriptRun, EndlessExpansionFailsTheLineAndRunsNothing) {
  FakeMachine m;
  // The variable expands to itself, so expansion never ends; the line fails before any key is
  // typed, and the variable is removed afterwards so other tests never see it.
  setenv("VELKA_TEST_LOOP", "${VELKA_TEST_LOOP}", 1);
  RunResult r = RunScript(m, "type ${VELKA_TEST_LOOP}\n");
  unsetenv("VELKA_TEST_LOOP");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "S:1: variables expand without end (over 1000 replacements or 65536 bytes)\n");
  EXPECT_TRUE(m.taps.empty());
}

TEST(ScriptKeys, KeyRepeatsAndStopsAtANameWithoutKey) {
  FakeMachine m;
  setenv("VELKA_TEST_KEY", "RETURN", 1);
  RunResult r = RunScript(m, "key ${VELKA_TEST_KEY} 3\n");
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(m.taps.size(), 3u);
  // RETURN maps to code 13, as NameTable shows.
  for (const ScriptKey& k : m.taps) EXPECT_EQ(k.row, 13);

  unsetenv("VELKA_TEST_KEY");
  m.taps.clear();
  // An unset variable expands to nothing, so the key name is empty.
  r = RunScript(m, "key ${VELKA_TEST_KEY} 3\n");
  EXPECT_EQ(r.err, "S:1: no key \n");
  EXPECT_TRUE(m.taps.empty());

  // "key a" taps once; counts of 0 and -2 tap nothing and print no error; XY is unknown; x is not
  // a count.
  r = RunScript(m, "key a\nkey RETURN 0\nkey RETURN -2\nkey XY 5\nkey a x\n");
  ASSERT_EQ(m.taps.size(), 1u);
  EXPECT_EQ(m.taps[0].row, 'a');
  EXPECT_EQ(r.err, "S:4: no key XY\nS:5: key: \"x\" is not a number\n");
}

TEST(ScriptKeys, NameTable) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"a", 'a'},     {"A", 'A'},       {"BS", 8},        {"UP", 1},      {"DEL", 127},
               {"TAB", 9},     {"ESC", 27},      {"DOWN", 3},      {"LEFT", 4},    {"RIGHT", 2},
               {"SPACE", 32},  {"BREAK", 24},    {"RETURN", 13},   {"CTRL+A", 129}, {"CTRL+E", 133},
               {"AC+SPACE", 27}, {"ab", -1},     {"return", -1},   {"", -1},       {"CTRL+B", -1}};
  // Single characters map to themselves, names are case-sensitive, CTRL+A and CTRL+E give 129 and
  // 133, and an unknown name gives -1.
  for (const Case& c : cases) EXPECT_EQ(EmuScriptKeyNameCode(c.name), c.code) << c.name;
}

TEST(ScriptKeys, TypeReportsEachCharacterWithoutKeyAndGoesOn) {
  FakeMachine m;
  // Each ~ is reported on its own, and typing goes on with the next character.
  RunResult r = RunScript(m, "type a~b~\n");
  EXPECT_EQ(r.err, "S:1: no key types '~'\nS:1: no key types '~'\n");
  ASSERT_EQ(m.taps.size(), 2u);
  EXPECT_EQ(m.taps[0].row, 'a');
  EXPECT_EQ(m.taps[1].row, 'b');
}

TEST(ScriptKeys, PressHoldReleaseArguments) {
  FakeMachine m;
  RunResult r = RunScript(m,
                          "press 3 4\n"
                          "press 7 8 SHIFT\n"
                          "press 0 0 CTRL\n"
                          "press 1 2 AC\n"
                          "hold 2 5\n"
                          "release 2 5\n");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(m.taps.size(), 6u);
  // Each entry is modifier, row, column: no modifier 0, SHIFT 1, CTRL 2, AC 3, hold 10, release
  // 11.
  int expected[][3] = {{0, 3, 4}, {1, 7, 8}, {2, 0, 0}, {3, 1, 2}, {10, 2, 5}, {11, 2, 5}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(m.taps[i].modifier, expected[i][0]) << i;
    EXPECT_EQ(m.taps[i].row, expected[i][1]) << i;
    EXPECT_EQ(m.taps[i].column, expected[i][2]) << i;
  }

  m.taps.clear();
  r = RunScript(m,
                "press 8 0\n"
                "press 0 9\n"
                "press 1\n"
                "press 1 2 ALT\n"
                "press -1 2\n"
                "hold 1 2 SHIFT\n"
                "release x 1\n"
                "press\n");
  // Row 8 and column 9 are refused where 7 and 8 are accepted; a missing column, ALT, a negative
  // row, a modifier on hold and a non-number all fail with the arguments echoed, and no key is
  // tapped.
  EXPECT_EQ(r.err,
            "S:1: no key 8 0\nS:2: no key 0 9\nS:3: no key 1\nS:4: no key 1 2 ALT\n"
            "S:5: no key -1 2\nS:6: no key 1 2 SHIFT\nS:7: no key x 1\nS:8: no key \n");
  EXPECT_TRUE(m.taps.empty());
}

TEST(ScriptKeys, HostKeysNeedTheWindow) {
  FakeMachine m;
  RunResult r = RunScript(m, "mac f12\nmactext hello\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "S:1: mac needs the window: run the script with --window\n"
            "S:2: mactext needs the window: run the script with --window\n");

  // Without a window a name that is no host key still gets its own line.
  ScriptHost bare = m.Host();
  // host_key_known checks names even with no window, so an unknown name gets its own error.
  bare.host_key_known = [](const std::string& spec) { return spec != "nosuch"; };
  r = RunWith(WriteScript("macbare", "mac nosuch\nmac f12\n"), bare);
  EXPECT_NE(r.err.find(":1: no Mac key nosuch\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(":2: mac needs the window"), std::string::npos) << r.err;

  ScriptHost host = m.Host();
  std::vector<std::string> posted;
  // With post_host_key set, keys are sent; a false return is reported as an unknown host key.
  host.post_host_key = [&](const std::string& spec) {
    posted.push_back(spec);
    return spec != "nosuch";
  };
  std::string typed;
  host.type_host_text = [&](const std::string& text) { typed += text; };
  r = RunWith(WriteScript("mac", "mac ctrl+shift+f12\nmac nosuch\nmactext a b\n"), host);
  EXPECT_EQ(posted, (std::vector<std::string>{"ctrl+shift+f12", "nosuch"}));
  EXPECT_EQ(typed, "a b");
  EXPECT_NE(r.err.find(":2: no Mac key nosuch\n"), std::string::npos) << r.err;
}

TEST(ScriptTime, WaitClockAdvance) {
  FakeMachine m;
  RunResult r = RunScript(m, "wait 250\nwait 0\nwait -4\nclock 5000\nadvance 20\nwait x\n");
  // wait 0 and wait -4 do not move now, and clock and advance change only millis: 5000 plus 20
  // gives 5020.
  EXPECT_EQ(m.now, 250 * 1000000LL);
  EXPECT_EQ(m.millis, 5020u);
  EXPECT_EQ(r.err, "S:6: wait: \"x\" is not a number\n");
}

TEST(ScriptTime, WaitsLongerThanADayFailAndDoNotWait) {
  const struct {
    const char* line;
    const char* err;
  } cases[] = {
      {"wait 900000000000000000", "S:1: wait: 900000000000000000 ms is longer than a day\n"},
      {"wait 86400001", "S:1: wait: 86400001 ms is longer than a day\n"},
      {"waitlong 900000000000000000 x", "S:1: waitlong: 900000000000000000 s is longer than a day\n"},
      {"videorate 900000000000000000", "S:1: videorate: 900000000000000000 ms is longer than a day\n"},
  };
  // A fresh machine per case, so now staying 0 shows that no wait happened.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    FakeMachine m;
    RunResult r = RunScript(m, std::string(c.line) + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(m.now, 0);
  }
  FakeMachine m;
  // 86400000 ms, a full day, is still allowed.
  EXPECT_EQ(RunScript(m, "wait 86400000\n").status, 0);
  EXPECT_EQ(m.now, 86400000 * 1000000LL);
}

TEST(ScriptScreen, WaitForTimesOutWithTheScreen) {
  FakeMachine m;
  m.Put(0, 0, "HELLO");
  // This colour value on the second row makes that row's dump line end with "<rev".
  m.board.colours[41] = 6;
  RunResult r = RunScript(m, "waitfor HELLO\nwaitfor BYE\n");
  EXPECT_EQ(r.status, 1);
  // 30 000 ms in 20 ms polls on the host clock.
  EXPECT_GE(m.now, 30000 * 1000000LL);
  EXPECT_LT(m.now, 30100 * 1000000LL);
  std::string frame = "+" + std::string(40, '-') + "+\n";
  std::string expected = "S:2: timed out waiting for \"BYE\"\n" + frame + "|HELLO" +
                         std::string(35, ' ') + "|\n" + "|" + std::string(40, ' ') + "| <rev\n";
  // The dump is a frame of 40 dashes around the 25 rows, each shown between bars.
  for (int row = 2; row < 25; ++row) expected += "|" + std::string(40, ' ') + "|\n";
  expected += frame;
  EXPECT_EQ(r.err, expected);
}

TEST(ScriptScreen, WaitForSeesTextThatComesLaterAndWaitlongTheEmptyText) {
  FakeMachine m;
  m.animate = [](FakeMachine& f) {
    if (f.now >= 500 * 1000000LL) f.Put(3, 24, ">>> ");
  };
  // The text appears at 500 ms; waitlong with no text passes at once, and waitlong 1 never times
  // out a second later, for about 1500 ms in all.
  RunResult r = RunScript(m, "waitfor >>>\nwaitlong 5\nwaitlong 1 never\n");
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "S:3: timed out waiting for \"never\"\n");
  EXPECT_GE(m.now, 1500 * 1000000LL);
  EXPECT_LT(m.now, 1600 * 1000000LL);
}

TEST(ScriptScreen, RowTextShowsControlCodesAsDots) {
  ScriptScreen s;
  s.chars[0] = 0;
  s.chars[1] = 31;
  s.chars[2] = 'A';
  s.chars[3] = 127;
  s.chars[4] = 200;
  // 0 shows as a space; 31, 127 and 200 show as dots.
  EXPECT_EQ(EmuScreenRowText(s, 0).substr(0, 5), " .A..");
  s.wide = 1;
  s.chars80[79] = 'Z';
  // In wide mode the row comes from chars80 and is 80 characters long.
  EXPECT_EQ(EmuScreenRowText(s, 0).size(), 80u);
  EXPECT_EQ(EmuScreenRowText(s, 0)[79], 'Z');
}

TEST(ScriptScreen, Absent) {
  FakeMachine m;
  m.Put(5, 10, "Error");
  RunResult r = RunScript(m, "absent Fine\nabsent Error\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "S:2: \"Error\" is on the screen\n");
}

TEST(ScriptScreen, IdleWaitsForAStillReadyScreen) {
  FakeMachine m;
  // A clock on row 0 that changes once a second does not keep idle from ending:
  // it ends 300 ms after the last change.
  m.animate = [](FakeMachine& f) {
    // The digit on row 0 changes at each whole second; Ready. appears at 900 ms, and idle ends 300
    // ms after the change at 1000 ms.
    f.Put(30, 0, std::to_string(f.now / 1000000000LL % 10));
    if (f.now >= 900 * 1000000LL) f.Put(0, 3, "Ready.");
  };
  RunResult r = RunScript(m, "idle\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GE(m.now, 1300 * 1000000LL);
  EXPECT_LT(m.now, 1350 * 1000000LL);

  FakeMachine other;
  other.Put(0, 3, "Ready.");
  // The prompt below Ready. keeps idle from ending, so it fails after 60 s.
  other.Put(0, 5, ">>> ");
  r = RunScript(other, "idle\n");
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "S:1: BASIC did not come back to Ready.\n");
  EXPECT_GE(other.now, 60000 * 1000000LL);
}

TEST(ScriptScreen, IdleIn80ColumnsSeesTheWholeRow) {
  FakeMachine m;
  m.board.wide = 1;
  const char* ready = "Ready.";
  for (int i = 0; i < 6; ++i) m.board.chars80[2 * 80 + i] = ready[i];
  for (int i = 0; i < 2000; ++i) {
    // Zeros become spaces so the row reads as Ready. followed by blanks.
    if (m.board.chars80[i] == 0) m.board.chars80[i] = ' ';
  }
  RunResult r = RunScript(m, "idle\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(ScriptScreen, BlinksAtTheFirmwareCursor) {
  FakeMachine m;
  m.board.cursor_x = 4;
  m.board.cursor_y = 2;
  m.firmware.cursor_x = 4;
  m.firmware.cursor_y = 2;
  // The board's cursor turns on and off every 500 ms.
  m.animate = [](FakeMachine& f) { f.board.cursor_visible = (f.now / 500000000LL) % 2; };
  EXPECT_EQ(RunScript(m, "blinks\n").status, 0);

  FakeMachine away = m;
  // The board blinks at 4,2 but the firmware's cursor is at 5,2, so the blink does not count.
  away.firmware.cursor_x = 5;  // the board's cursor blinks somewhere else
  RunResult r = RunScript(away, "blinks\n");
  EXPECT_EQ(r.err, "S:1: the cursor did not blink in 2 s\n");
}

TEST(ScriptScreen, BreakWithin) {
  FakeMachine m;
  m.animate = [](FakeMachine& f) {
    if (!f.taps.empty() && f.millis >= 60) f.Put(0, 5, "KeyboardInterrupt");
  };
  RunResult r = RunScript(m, "breakwithin 500 KeyboardInterrupt\n");
  ASSERT_EQ(m.taps.size(), 1u);
  // One BREAK tap is sent, and 24 is BREAK's code in NameTable.
  EXPECT_EQ(m.taps[0].row, 24);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "S:1: BREAK to \"KeyboardInterrupt\" took 60 ms\n");

  FakeMachine late;
  late.animate = m.animate;
  r = RunScript(late, "breakwithin 10 KeyboardInterrupt\n");
  // The time taken goes to out even when it is over the limit, which then fails on err.
  EXPECT_EQ(r.out, "S:1: BREAK to \"KeyboardInterrupt\" took 60 ms\n");
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "S:1: BREAK to \"KeyboardInterrupt\" took 60 ms, limit 10\n");

  FakeMachine never;
  r = RunScript(never, "breakwithin 100 nothing\n");
  // The time waited goes to standard output even when the text never came.
  EXPECT_EQ(r.out, "S:1: BREAK to \"nothing\" took 30000 ms\n");
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "S:1: BREAK to \"nothing\" took over 30000 ms, limit 100\n");
}

TEST(ScriptConsole, SerialAndWaitSerial) {
  FakeMachine m;
  m.console_out = "VELKA MICROPYTHON\r\nREADY\r\n";
  RunResult r = RunScript(m, "serial print(1)\nwaitserial READY\nwaitserial READY\n");
  // serial sends the text with a newline added.
  EXPECT_EQ(m.console_in, (std::vector<std::string>{"print(1)\n"}));
  // What the first wait consumed is gone: the second shows only what came after.
  EXPECT_EQ(r.err, "S:3: VelkaOS did not send \"READY\" on its console; it sent: \r\n\n");
  EXPECT_GE(m.now, 120000 * 1000000LL);
}

TEST(ScriptConsole, TakeThroughConsumesUpToTheEndOfTheText) {
  ScriptConsoleMark mark;
  std::string t = "boot\nREADY\n";
  EXPECT_TRUE(EmuConsoleTakeThrough(t, "READY", mark));
  // The mark now lies past the first READY, so neither READY nor the earlier boot is found again.
  EXPECT_FALSE(EmuConsoleTakeThrough(t, "READY", mark));
  EXPECT_FALSE(EmuConsoleTakeThrough(t, "boot", mark));
  t += "x READY\n";
  EXPECT_TRUE(EmuConsoleTakeThrough(t, "READY", mark));
  EXPECT_FALSE(EmuConsoleTakeThrough(t, "READY", mark));

  // The transcript was cut to its last part: the mark is found again by the
  // bytes before it, whole or only their end.
  std::string cut = t.substr(3) + "READY again";
  EXPECT_TRUE(EmuConsoleTakeThrough(cut, "READY", mark));
  EXPECT_EQ(mark.mark, cut.size() - std::string(" again").size());
  std::string long_text = std::string(100, '-') + "READY\n";
  ScriptConsoleMark far;
  EXPECT_TRUE(EmuConsoleTakeThrough(long_text, "READY", far));
  std::string cut_long = long_text.substr(60) + "READY 2";
  EXPECT_TRUE(EmuConsoleTakeThrough(cut_long, "READY", far));
  // After the first 60 dashes are cut, the mark is found by the end of the bytes before it;
  // far.mark then sits just past the second READY, 2 bytes before the end.
  EXPECT_EQ(far.mark, cut_long.size() - 2);
  EXPECT_FALSE(EmuConsoleTakeThrough(cut_long, "READY", far));
}

TEST(ScriptConsole, UnreadTailIsWhatNoWaitConsumed) {
  ScriptConsoleMark mark;
  std::string t = "boot\nREADY\nlater";
  struct Case {
    size_t n;
    const char* tail;
  } before[] = {{200, "boot\nREADY\nlater"}, {5, "later"}, {0, ""}},
    after[] = {{200, "\nlater"}, {3, "ter"}};
  // Before any take, the whole transcript is unread, trimmed to its last n bytes.
  for (const Case& c : before) EXPECT_EQ(EmuConsoleUnreadTail(t, mark, c.n), c.tail) << c.n;
  ASSERT_TRUE(EmuConsoleTakeThrough(t, "READY", mark));
  for (const Case& c : after) EXPECT_EQ(EmuConsoleUnreadTail(t, mark, c.n), c.tail) << c.n;
  // A cut transcript: the mark is found again by the bytes before it.
  EXPECT_EQ(EmuConsoleUnreadTail(t.substr(2) + "!", mark, 200), "\nlater!");
}

TEST(ScriptBoards, FrameGoesStraightToTheBoard) {
  FakeMachine m;
  RunResult r = RunScript(m, "frame video 12 01\nframe video 33\n");
  EXPECT_EQ(r.err, "");
  // Each frame line adds its bytes to what the video board received.
  EXPECT_EQ(m.video_written, std::string("\x5C\x12\x01\x01\x90\x5C\x33\x00\x71", 9));

  m.video_written.clear();
  std::string big = "frame video 40";
  for (int i = 0; i < 256; ++i) big += " 00";
  r = RunScript(m, "frame printer 01\nframe video\nframe video 12 zz\n" + big +
                       "\nframe sound 01\nframe videoboard 01\n");
  // An unknown board, no type, a bad hex byte, 256 payload bytes, and a board missing from the
  // build each fail, and nothing is written.
  EXPECT_EQ(r.err,
            "S:1: no board printer\n"
            "S:2: frame: no type\n"
            "S:3: frame: zz is not a hexadecimal byte\n"
            "S:4: frame: 256 payload bytes, at most 255\n"
            "S:5: frame needs the sound board, which this build does not have\n"
            "S:6: no board videoboard\n");
  EXPECT_EQ(m.video_written, "");
}

TEST(ScriptBoards, LinksAndModemLost) {
  FakeMachine m;
  RunResult r = RunScript(m, "links\n");
  EXPECT_EQ(r.status, 0);
  m.link_ok = false;
  r = RunScript(m, "wait 1\nlinks\n");
  EXPECT_EQ(r.status, 1);
  // link_labels records the label given for each links check.
  EXPECT_EQ(m.link_labels.back(), ScriptPath("s") + ":2");  // the label is the path and the line
  m.modem_lost = 7;
  r = RunScript(m, "modemlost 0\nmodemlost 0\nmodemlost some\n");
  // modemlost 0 fails when bytes were lost, and some fails when none were lost.
  EXPECT_EQ(r.err, "S:1: the modem lost 7 bytes, wanted none\nS:3: the modem lost 0 bytes, wanted some\n");
}

TEST(ScriptBoards, FeaturesNotInThisBuildFailNeverPass) {
  FakeMachine m;
  m.pictures = false;
  m.sound = false;
  struct Case {
    const char* line;
    const char* what;
  } cases[] = {
      {"voice 1 on", "sound board's voices"},
      {"pitch 0 440", "sound board's voices"},
      {"pitchrange 0 400 500", "sound board's voices"},
      {"duty 0 50", "sound board's voices"},
      {"pwm 0 128 0", "sound board's voices"},
      {"glide 0 100", "sound board's voices"},
      {"wav /tmp/x.wav", "sound board's audio output"},
      {"record /tmp/x.wav 500", "sound board's audio output"},
      {"png /tmp/x.png", "video board's picture"},
      {"screenpng /tmp/x.png", "video board's picture"},
      {"pixel 1 1 0", "video board's picture"},
      {"rgb 1 1 000000", "video board's picture"},
      {"cell 0 0 0 0 0 0 0 0 0 0", "video board's picture"},
      {"cell80 0 0 0 0 0 0 0 0 0 0", "video board's picture"},
      {"menu", "emulator settings menu"},
      {"menufor Card", "emulator settings menu"},
      {"soundlink", "sound board"},
      {"soundreset", "sound board"},
      {"modemboot", "modem"},
      {"srq low", "SRQ line"},
      {"videoreset", "video board"},
      {"dump", "serial console's screen dump"},
      {"videorate 10", "video board's byte counter"},
  };
  for (const Case& c : cases) {
    RunResult r = RunScript(m, std::string(c.line) + "\n");
    // The command name is the text before the first space and is echoed in the message.
    std::string command = std::string(c.line).substr(0, std::string(c.line).find(' '));
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.err, "S:1: " + command + " needs the " + c.what +
                         ", which this build does not have\n");
  }
}

TEST(ScriptBoards, SoundLinkCounts) {
  FakeMachine m;
  ScriptHost host = m.Host();
  ScriptSoundLink counts;
  host.sound_link_errors = [&](ScriptSoundLink& out) {
    out = counts;
    // The link passes only when all three counts are 0.
    return counts.bad == 0 && counts.abandoned == 0 && counts.stray == 0;
  };
  std::string path = WriteScript("sound", "soundlink\n");
  EXPECT_EQ(RunWith(path, host).status, 0);
  counts = ScriptSoundLink{1, 2, 30};
  RunResult r = RunWith(path, host);
  EXPECT_EQ(r.err, path + ":1: the sound board dropped frames: 1 bad, 2 abandoned, 30 stray bytes\n");
}

TEST(ScriptBoards, VideoRate) {
  FakeMachine m;
  ScriptHost host = m.Host();
  uint64_t total = 1000;
  // Each call adds 500 to the total and fills the last 32 bytes.
  host.video_bytes_received = [&](uint8_t last[32]) {
    for (int i = 0; i < 32; ++i) last[i] = static_cast<uint8_t>(i);
    total += 500;
    return total;
  };
  RunResult r = RunWith(WriteScript("rate", "videorate 100\n"), host);
  std::string expected = "videorate 500 bytes in 100 ms; last:";
  for (int i = 0; i < 32; ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, " %02X", i);
    expected += hex;
  }
  // The run reads the counter before and after the 100 ms wait, and reports the 500 bytes between
  // the two reads with the last bytes in hex.
  EXPECT_EQ(r.out, expected + "\n");
  EXPECT_EQ(m.now, 100 * 1000000LL);
}

}  // namespace
