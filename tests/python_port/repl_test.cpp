// Zorbel's start-up and prompt, read back from the screen shadow.
#include <string>

#include "firmware/ui/console.h"
#include "tests/python_port/port_fixture.h"

using port_fixture::Zorbel;

namespace {

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST_F(Zorbel, BannerHeapAndPromptOnAFreshStart) {
  uint32_t free_before = free_memory();
  repl_start(nullptr);
  ASSERT_TRUE(python_alive());

  // The counted block takes all but 8192 bytes (rounded to 16); the
  // interpreter's heap is an uncounted host block of twice that.
  uint32_t n = (free_before - 8192) & ~15u;
  EXPECT_EQ(static_cast<uint32_t>(heap_used), ram_counted_size(n));
  EXPECT_EQ(python_host_block_size(), 2u * n);
  EXPECT_NE(python_counted_block(), nullptr);

  EXPECT_EQ(trimmed(row(1)), "  Zorbel MicroPython for the VelkaMax");
  std::string r3 = row(3);
  EXPECT_EQ(r3.substr(0, 16), "  Version 3.1.56");
  // Read without another collection: the stack it would scan is not the
  // start-up's, and a stale word there may hold or free a block either way.
  std::string figure = std::to_string(pykit::gc_free_bytes()) + " bytes free";
  // Right-aligned so that it ends at column 37.
  EXPECT_EQ(r3.substr(38 - figure.size(), figure.size() + 2), figure + "  ");
  EXPECT_EQ(trimmed(row(5)), "Press AC+Z for editor");
  EXPECT_EQ(row(6).substr(0, 4), ">>> ");
  EXPECT_EQ(cursor_row(), 6);
  EXPECT_EQ(cursor_col(), 4);
  EXPECT_EQ(screen_shadow.border, 14);
}

TEST_F(Zorbel, HeapFigureFromFreeMemory) {
  struct Case {
    uint32_t free_bytes;
    uint32_t heap;
  } cases[] = {{0, 0}, {8192, 0}, {8193, 0}, {8207, 0}, {8208, 16}, {8223, 16}, {167936, 159744},
               {1048576, 1040384}};
  for (const Case& c : cases) EXPECT_EQ(python_heap_size(c.free_bytes), c.heap) << c.free_bytes;
}

TEST_F(Zorbel, TooLittleMemoryLeavesADeadPromptAndNothingHeld) {
  for (uint32_t limit : {4096u, 8192u, 8192u + 40u}) {
    heap_used = 0;
    set_ram_limit(limit);
    clear_screen(' ');
    repl_start(nullptr);
    EXPECT_FALSE(python_alive()) << limit;
    EXPECT_EQ(trimmed(row(5)), "No memory for MicroPython") << limit;
    EXPECT_EQ(heap_used, 0) << limit;  // a half-made heap is given back
    EXPECT_EQ(python_counted_block(), nullptr);

    // Lines, AC+Z and BREAK never reach an interpreter that did not start.
    std::string before = screen();
    repl_feed_line("print('x')");
    repl_control_key(29);
    repl_control_key(24);
    keys({'a', 13, 29});
    repl_console_input();
    EXPECT_EQ(screen(), before) << limit;
  }
  // AC+M still leads back to the main menu.
  menu_request = false;
  keys({14});
  repl_console_input();
  EXPECT_TRUE(menu_request.exchange(false));
}

TEST_F(Zorbel, StatementsEchoValuesAndExceptionsPrintTracebacks) {
  repl_start(nullptr);
  enter(">>> 6*7");
  EXPECT_EQ(trimmed(row(7)), "42");
  EXPECT_EQ(row(8).substr(0, 4), ">>> ");

  enter("1/0");
  std::string s = screen();
  EXPECT_NE(s.find("Traceback (most recent call last):"), std::string::npos) << s;
  EXPECT_NE(s.find("ZeroDivisionError"), std::string::npos) << s;
  EXPECT_EQ(row(cursor_row()).substr(0, 4), ">>> ");

  // Python is still there and keeps what was defined.
  enter("x = 5");
  enter("print(x + 1)");
  EXPECT_NE(screen().find("\n6\n>>>"), std::string::npos) << screen();
}

TEST_F(Zorbel, AHeapLockEndsWithItsStatement) {
  repl_start(nullptr);
  enter("import micropython");
  enter("micropython.heap_lock()");
  enter("print('n%dn' % len([0] * 100))");
  EXPECT_NE(screen().find("n100n"), std::string::npos) << screen();
  EXPECT_EQ(screen().find("MemoryError"), std::string::npos) << screen();
}

TEST_F(Zorbel, CompoundStatementsWaitForAnEmptyLine) {
  repl_start(nullptr);
  enter("for i in range(3):");
  EXPECT_GT(repl_statement_length(), 0u);
  EXPECT_EQ(row(cursor_row()).substr(0, 4), "... ");
  enter("...   print(i * 10)");
  EXPECT_EQ(row(cursor_row()).substr(0, 4), "... ");
  enter("");
  EXPECT_EQ(repl_statement_length(), 0u);
  EXPECT_NE(screen().find("\n0\n10\n20\n>>>"), std::string::npos) << screen();

  // BREAK while "... " is shown drops the statement.
  enter("if True:");
  repl_control_key(24);
  EXPECT_EQ(repl_statement_length(), 0u);
  EXPECT_EQ(row(cursor_row()).substr(0, 4), ">>> ");
}

TEST_F(Zorbel, ContinuationRule) {
  struct Case {
    const char* text;
    bool more;
  } cases[] = {
      {"1 + 2", false},
      {"x = (1,", true},
      {"x = (1,\n2)", false},
      {"s = '''a", true},
      {"s = '''a\nb'''", false},
      {"x = 1 + \\", true},
      {"for i in range(3):", true},
      {"for i in range(3):\n  print(i)", true},
      {"for i in range(3):\n  print(i)\n", false},
      {"if x: print(1)", true},
      {"@dec", true},
      {"def f():\n  return [1,\n", true},
      {"print(')')", false},
      {"1 +", false},  // a plain syntax error runs (and reports itself)
      {" x = 1", false},  // a stray indent too, before the next line is typed
      {"  if x:", false},
      {"  x = (1,", true},  // an open bracket still waits for its close
  };
  for (const Case& c : cases) EXPECT_EQ(repl_needs_more(c.text), c.more) << c.text;
}

TEST_F(Zorbel, StatementTooLong) {
  repl_start(nullptr);
  std::string big(2047, 'x');
  enter(big.c_str());
  EXPECT_NE(screen().find("Statement too long"), std::string::npos);
  EXPECT_EQ(repl_statement_length(), 0u);

  clear_screen(' ');
  set_cursor(0, 0);
  enter("x = [");
  std::string part(1100, ' ');
  enter(part.c_str());
  enter(part.c_str());  // 5 + 1 + 1100 + 1 + 1100 + 2 > 2048
  EXPECT_NE(screen().find("Statement too long"), std::string::npos);
  EXPECT_EQ(repl_statement_length(), 0u);
}

TEST_F(Zorbel, BreakInterruptsABusyLoopOnceAndKeepsOtherKeys) {
  repl_start(nullptr);
  keys({'a', 24, 'b'});
  enter("while True:");
  enter("  pass");
  enter("");
  EXPECT_NE(screen().find("KeyboardInterrupt"), std::string::npos) << screen();
  EXPECT_EQ(ring(), "ab");

  // The next statement runs undisturbed.
  clear_screen(' ');
  set_cursor(0, 0);
  enter("print(123)");
  EXPECT_EQ(screen().find("KeyboardInterrupt"), std::string::npos) << screen();
  EXPECT_NE(screen().find("123"), std::string::npos);

  // An interrupt scheduled at a key wait outside a run is dropped too.
  python_break();
  enter("print(456)");
  EXPECT_EQ(screen().find("KeyboardInterrupt"), std::string::npos) << screen();
  EXPECT_NE(screen().find("456"), std::string::npos);
}

TEST_F(Zorbel, TypedKeysRunAtReturnAndCtrlDRestartsOnlyOnAnEmptyLine) {
  repl_start(nullptr);
  for (char c : std::string("y = 3")) key_buffer_put(static_cast<uint8_t>(c));
  key_buffer_put(13);
  for (char c : std::string("y * 2")) key_buffer_put(static_cast<uint8_t>(c));
  key_buffer_put(13);
  repl_console_input();
  EXPECT_NE(screen().find(">>> y * 2\n6\n>>>"), std::string::npos) << screen();

  // CTRL+D with text after the prompt does nothing.
  for (char c : std::string("y")) key_buffer_put(static_cast<uint8_t>(c));
  key_buffer_put(31);
  repl_console_input();
  EXPECT_NE(screen().find(">>> y"), std::string::npos);
  EXPECT_TRUE(python_alive());

  // On an empty prompt line it starts a fresh Python.
  key_buffer_put(127);
  key_buffer_put(8);
  key_buffer_put(31);
  repl_console_input();
  EXPECT_TRUE(python_alive());
  EXPECT_EQ(trimmed(row(1)), "  Zorbel MicroPython for the VelkaMax");
  enter("print(y)");
  EXPECT_NE(screen().find("NameError"), std::string::npos) << screen();
}

// A key of code 128-255 types the screen character of that code, which is
// no UTF-8: the statement is refused, the error naming the byte, and nothing
// is left half-read.
TEST_F(Zorbel, AGraphicsCharacterInAStatementIsASyntaxErrorNamingIt) {
  repl_start(nullptr);
  for (char c : std::string("s = '")) key_buffer_put(static_cast<uint8_t>(c));
  keys({200, '\'', 13});
  repl_console_input();
  std::string s;  // the rows run together: the message wraps
  for (uint8_t y = 0; y < 25; y++) s += row(y);
  EXPECT_NE(s.find("SyntaxError: Non-UTF-8 code starting with '\\xc8' in file <stdin> on line 1"), std::string::npos)
      << s;
  enter("print(len('ok'))");
  EXPECT_NE(screen().find("\n2\n>>>"), std::string::npos) << screen();
}

// Only the prompt the screen shows is taken off a typed line: text that
// itself begins with ">>>" or "..." after it is the statement.
TEST_F(Zorbel, ReturnTakesOffOnlyTheShownPrompt) {
  repl_start(nullptr);
  struct Case {
    const char* typed;
    const char* shown;
  } cases[] = {{"...", "\nEllipsis\n>>>"}, {"... == Ellipsis", "\nTrue\n>>>"}};
  for (const Case& c : cases) {
    clear_screen(' ');
    set_cursor(0, 0);
    python_prompt();
    for (const char* p = c.typed; *p; p++) key_buffer_put(static_cast<uint8_t>(*p));
    key_buffer_put(13);
    repl_console_input();
    EXPECT_NE(screen().find(c.shown), std::string::npos) << c.typed << "\n" << screen();
  }
}

TEST_F(Zorbel, InputReadsALineAndBreakInterruptsIt) {
  repl_start(nullptr);
  for (char c : std::string("abc")) key_buffer_put(static_cast<uint8_t>(c));
  key_buffer_put(13);
  enter("s = input('Name? ')");
  enter("print(s.upper())");
  EXPECT_NE(screen().find("Name? abc\n>>> print(s.upper())\nABC\n"), std::string::npos) << screen();

  keys({'x', 24});
  enter("t = input()");
  EXPECT_NE(screen().find("KeyboardInterrupt"), std::string::npos) << screen();
}

TEST_F(Zorbel, MenuKeyEndsPythonAndGivesTheHeapBack) {
  repl_start(nullptr);
  EXPECT_GT(heap_used, 0);
  menu_request = false;
  repl_control_key(14);
  EXPECT_FALSE(python_alive());
  EXPECT_TRUE(menu_request.exchange(false));
  EXPECT_EQ(heap_used, 0);
}

// This fixture has no velka module, so the editor in /rom cannot be imported.
TEST_F(Zorbel, AcZWhenTheEditorCannotBeImportedSaysSo) {
  repl_start(nullptr);
  repl_control_key(29);
  EXPECT_NE(screen().find("The editor is not in /rom: "), std::string::npos) << screen();
  EXPECT_EQ(row(cursor_row()).substr(0, 4), ">>> ");
  EXPECT_FALSE(python_running);
}

TEST_F(Zorbel, InsertModeTypesInPlaceAndInsertKeepsTheCursor) {
  repl_start(nullptr);
  // ">>> xyz", back to the x, insert mode on (ESC), then "ab".
  keys({'x', 'y', 'z', 4, 4, 4, 27, 'a', 'b'});
  repl_console_input();
  EXPECT_EQ(trimmed(row(6)), ">>> abxyz");
  EXPECT_EQ(cursor_col(), 6);
  // INSERT opens a blank under the cursor and leaves the cursor there.
  keys({30});
  repl_console_input();
  EXPECT_EQ(trimmed(row(6)), ">>> ab xyz");
  EXPECT_EQ(cursor_col(), 6);
  EXPECT_EQ(cursor_row(), 6);
  insert_mode_off();
}

}  // namespace
