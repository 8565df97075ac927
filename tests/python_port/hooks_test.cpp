// The hooks the interpreter calls: output to the console, the velka timers, the
// AC+RETURN pause and the time of day.
#include <string>

#include "emulator/host.h"
#include "firmware/system/clock.h"
#include "firmware/ui/console.h"
#include "tests/python_port/port_fixture.h"

using port_fixture::Zorbel;

namespace {

TEST_F(Zorbel, OutputSplitsAtCrAndLf) {
  set_cursor(0, 2);
  python_stdout_write("a\rb\n", 4);
  EXPECT_EQ(row(2).substr(0, 3), "ab ");
  EXPECT_EQ(cursor_row(), 3);
  EXPECT_EQ(cursor_col(), 0);
  python_stdout_write("one\ntwo", 7);
  EXPECT_EQ(row(3).substr(0, 4), "one ");
  EXPECT_EQ(row(4).substr(0, 4), "two ");
}

TEST_F(Zorbel, MostOverdueTimerFirstAndMissedPeriodsDropped) {
  timers_clear();
  timer_set(0, 10);
  timer_set(1, 10);
  timer_set(2, 50);
  uint32_t now = timer_slots[0].due;  // slots 0 and 1 due now, 2 later
  timer_slots[1].due = now - 3;        // slot 1 is the more overdue
  EXPECT_EQ(timer_due(now), 1);
  EXPECT_EQ(timer_slots[1].due, now + 7);  // less than a period late: the rhythm stays
  EXPECT_EQ(timer_due(now), 0);
  EXPECT_EQ(timer_due(now), -1);

  // A callback that took 25 ms on a 10 ms timer: the next run is 10 ms after
  // now, not three runs back to back.
  uint32_t late = now + 35;
  EXPECT_EQ(timer_due(late), 1);
  EXPECT_EQ(timer_slots[1].due, late + 10);

  // Ties go to the lowest slot; wrapping clocks still compare as signed.
  timers_clear();
  timer_set(2, 5);
  timer_set(3, 5);
  timer_slots[2].due = timer_slots[3].due = 0xFFFFFFF0u;
  EXPECT_EQ(timer_due(0x10u), 2);
  timer_stop(3);
  EXPECT_EQ(timer_slots[2].due, 0x15u);
  EXPECT_EQ(timer_due(0x10u), -1);  // slot 3 stopped, slot 2 not due again yet
}

TEST_F(Zorbel, TimersFireFromThePollHookAndStopOnAFailingCallback) {
  repl_start(nullptr);
  enter("hits = []");
  enter("def tick():");
  enter("  hits.append(1)");
  enter("");
  pykit::Value tick = pykit::dict_get(pykit::main_globals(), pykit::from_str("tick"));
  ASSERT_NE(tick, 0u);
  timer_set_callback(0, tick);
  timer_set(0, 1);
  int here = 0;
  pykit::set_stack(&here, PYTHON_STACK_LIMIT);
  // Step the machine clock by hand so the count does not hang on how the host
  // schedules this thread.
  for (int i = 0; i < 5; ++i) {
    EmuAddClockOffset(2);
    python_poll_hook();
    pykit::handle_pending();
  }
  pykit::Value hits = pykit::dict_get(pykit::main_globals(), pykit::from_str("hits"));
  int64_t n = pykit::to_int(pykit::call_method(hits, "__len__", 0, nullptr));
  EXPECT_GE(n, 2);

  enter("def bad():");
  enter("  raise ValueError('timer')");
  enter("");
  timer_set_callback(1, pykit::dict_get(pykit::main_globals(), pykit::from_str("bad")));
  timer_set(1, 1);
  bool raised = false;
  try {
    for (int i = 0; i < 5; ++i) {
      EmuAddClockOffset(2);
      python_poll_hook();
      pykit::handle_pending();
    }
  } catch (pykit::PyError& e) {
    raised = pykit::is_instance(e.exc, pykit::builtin_exception("ValueError"));
  }
  EXPECT_TRUE(raised);
  EXPECT_FALSE(timers_any());
}

TEST_F(Zorbel, AcReturnPausesUntilAcReturnAndBreakComesFirst) {
  repl_start(nullptr);
  int here = 0;
  pykit::set_stack(&here, PYTHON_STACK_LIMIT);
  keys({16, 'x', 16, 'y'});
  python_poll_hook();  // pauses, reads keys up to the second AC+RETURN
  EXPECT_EQ(ring(), "y");
  pykit::handle_pending();  // nothing scheduled

  // A BREAK anywhere in the ring wins over a queued AC+RETURN.
  keys({16, 'x', 24, 'z'});
  python_poll_hook();
  EXPECT_EQ(ring(), "\x10xz");
  EXPECT_THROW(pykit::handle_pending(), pykit::PyError);
}

TEST_F(Zorbel, TimeComesFromTheMachineClock) {
  repl_start(nullptr);
  ASSERT_TRUE(clock_set_date(29, 2, 2024));
  ASSERT_TRUE(clock_set_time(13, 45, 10));
  int y, mo, d, h, mi, s;
  python_time_fields(&y, &mo, &d, &h, &mi, &s);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(mo, 2);
  EXPECT_EQ(d, 29);
  // 2024-02-29 00:00:00 counted as UTC is 1709164800.
  int64_t t = python_time_seconds();
  EXPECT_GE(t, 1709164800 + 13 * 3600 + 45 * 60 + 10);
  EXPECT_LE(t, 1709164800 + 13 * 3600 + 45 * 60 + 12);
}

}  // namespace
