// libFuzzer target for the terminal's screens: any bytes from the remote go
// through the Telnet filter and the escape interpreter of VT52, ANSI 80 or
// PETSCII onto a real video board. The first byte chooses the screen and its
// settings (bits 0-1: VT52, ANSI 80, PETSCII, VT52; bit 2: status bar; bit 3:
// the modem carries Telnet; bit 4: reversed screen).
// Besides the sanitizers' checks: the cursor, the scroll region and the
// pending run stay on the screen, the board takes every frame the terminal
// sends it, the 40-column board agrees with the firmware's shadow, and the
// terminal answers the remote with a few bytes a byte at most.
#include "tests/firmware/apps/terminal/terminal_fixture.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

size_t answered = 0;  // bytes the terminal sent back to the remote
void CountAnswer(const uint8_t*, size_t n) { answered += n; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 32768) return 0;
  static bool started = false;
  if (!started) {
    started = true;
    term_test::StartTerminalPorts(CountAnswer);
  }
  const uint8_t options = data[0];
  static const uint8_t kScreens[4] = {0, TF_ANSI80, TF_PETSCII, 0};
  term_test::ResetTerminalState(kScreens[options & 3], (options & 4) != 0);
  term.term_modem_telnet = (options & 8) ? 1 : 0;
  term.term_screen_reverse = (options & 16) ? 1 : 0;
  set_screen_reverse(term.term_screen_reverse);
  answered = 0;

  for (size_t i = 1; i < size; ++i) term_interpret_byte(data[i]);
  term_flush_run();

  FUZZ_CHECK(term.term_run_count == 0);
  FUZZ_CHECK(term.term_columns == 40 || term.term_columns == 80);
  FUZZ_CHECK(term.term_cursor_col < term.term_columns);
  FUZZ_CHECK(term.term_cursor_row >= term.term_top_row && term.term_cursor_row <= 24);
  FUZZ_CHECK(term.term_region_top >= term.term_top_row && term.term_region_top <= term.term_region_bottom && term.term_region_bottom <= 24);
  FUZZ_CHECK(term.term_csi_count <= 4);  // 4: past the fourth parameter, whose digits are dropped
  FUZZ_CHECK(answered <= 8 * size + 16);
  VideoBoardSnapshot snap = link_fixture::board_snapshot();
  for (uint16_t counter : snap.link_counters) FUZZ_CHECK(counter == 0);
  if (term.term_columns == 40) FUZZ_CHECK(link_fixture::shadow_mismatches().empty());
  return 0;
}
