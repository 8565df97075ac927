/*
 * Answers a script runner's questions about the machine through a ScriptHost table of callbacks:
 * board screen snapshots, the firmware's screen shadow, the console transcript, key taps, and a
 * clock with sleep. Each wait turns its millisecond limit into nanoseconds and polls the relevant
 * callback until success or timeout. Console reads keep their place in a ScriptConsoleMark that
 * survives the transcript being cut. Every optional callback is checked before use, and a missing
 * one gives false, a failure count or a note in the dump.
 */
#include "script/script_checks.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Nanoseconds per millisecond; every ms limit is multiplied by this before it is compared with
// differences of now_ns.
constexpr int64_t kMs = 1000000;

// Shared by the board and shadow text so both dumps map bytes the same way.
char ShownChar(uint8_t c) {
  if (c == 0) return ' ';
  if (c >= 32 && c <= 126) return static_cast<char>(c);
  return '.';
}

// The screen structures are a few kilobytes; keep them off small thread stacks.
std::unique_ptr<ScriptScreen> TakeScreen(const ScriptHost& host) {
  // A null result means no snapshot, either because the callback is absent or because it failed;
  // callers treat it as failure.
  if (!host.screen) return nullptr;
  auto screen = std::make_unique<ScriptScreen>();
  if (!host.screen(*screen)) return nullptr;
  return screen;
}

// Matches only within one row, so text that wraps onto the next row is never found.
bool RowsHold(const ScriptScreen& screen, const std::string& text) {
  for (int row = 0; row < 25; ++row) {
    if (EmuScreenRowText(screen, row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Only characters count as a change; colours are ignored. A switch between 40 and 80 columns is
// always a change.
bool SameCharacters(const ScriptScreen& a, const ScriptScreen& b) {
  if (a.wide != b.wide) return false;
  if (a.wide) return std::memcmp(a.chars80, b.chars80, sizeof a.chars80) == 0;
  return std::memcmp(a.chars, b.chars, sizeof a.chars) == 0;
}

void FrameLine(FILE* file, int width, const char* tail) {
  std::fputc('+', file);
  for (int i = 0; i < width; ++i) std::fputc('-', file);
  std::fprintf(file, "+%s\n", tail);
}

}  // namespace

std::string EmuScreenRowText(const ScriptScreen& screen, int row) {
  std::string text;
  // An out-of-range row gives an empty string, not a blank row.
  if (row < 0 || row >= 25) return text;
  int width = screen.wide ? 80 : 40;
  const uint8_t* cells = screen.wide ? screen.chars80 + row * 80 : screen.chars + row * 40;
  text.reserve(width);
  for (int i = 0; i < width; ++i) text.push_back(ShownChar(cells[i]));
  return text;
}

bool EmuScreenHasText(const ScriptHost& host, const std::string& text) {
  auto screen = TakeScreen(host);
  return screen && RowsHold(*screen, text);
}

// Looks before checking the clock, so even ms = 0 gets one look; then it retries every 20 ms,
// about six looks for ms = 100.
bool EmuWaitForText(const ScriptHost& host, const std::string& text, int64_t ms) {
  int64_t start = host.now_ns();
  for (;;) {
    if (EmuScreenHasText(host, text)) return true;
    if (host.now_ns() - start >= ms * kMs) return false;
    host.sleep_ns(20 * kMs);
  }
}

// Waits until the screen has been still for 300 ms and its last non-blank row
// begins "Ready.". In 80 columns all 2000 cells count and a blank row is 80
// spaces, so that changes there are not missed and rows are not all "non-blank".
bool EmuWaitReady(const ScriptHost& host, int64_t ms) {
  int64_t start = host.now_ns();
  auto previous = TakeScreen(host);
  if (!previous) return false;
  // Starting at start means a screen unchanged since the first snapshot can pass once 300 ms have
  // gone by.
  int64_t changed = start;
  while (host.now_ns() - start < ms * kMs) {
    host.sleep_ns(50 * kMs);
    auto screen = TakeScreen(host);
    if (!screen) return false;
    int64_t now = host.now_ns();
    // Any change restarts the stillness clock and skips the Ready check for this round.
    if (!SameCharacters(*screen, *previous)) {
      previous = std::move(screen);
      changed = now;
      continue;
    }
    std::string blank(screen->wide ? 80 : 40, ' ');
    // Only the lowest non-blank row decides; the break stops the scan once it has been checked.
    for (int row = 24; row >= 0; --row) {
      std::string text = EmuScreenRowText(*screen, row);
      if (text == blank) continue;
      // 299999999 ns means at least 300 ms of stillness.
      if (text.compare(0, 6, "Ready.") == 0 && now - changed > 299999999) return true;
      break;
    }
  }
  return false;
}

bool EmuWaitCursorBlink(const ScriptHost& host, int64_t ms) {
  // The cursor position must be checked against the shadow, so without that callback no blink can
  // be confirmed.
  if (!host.shadow) return false;
  int64_t start = host.now_ns();
  auto first = TakeScreen(host);
  if (!first) return false;
  uint8_t noted = first->cursor_visible;
  auto shadow = std::make_unique<ScriptShadow>();
  while (host.now_ns() - start < ms * kMs) {
    host.sleep_ns(10 * kMs);
    auto screen = TakeScreen(host);
    if (!screen || !host.shadow(*shadow)) return false;
    // noted stays at the first snapshot's value, so any later visibility that differs from it
    // counts as a blink, but only while the board cursor sits where the firmware's shadow puts it.
    if (screen->cursor_visible != noted && screen->cursor_x == shadow->cursor_x &&
        screen->cursor_y == shadow->cursor_y) {
      return true;
    }
  }
  return false;
}

bool EmuWaitConsoleText(const ScriptHost& host, const std::string& text, int64_t ms) {
  if (!host.console_take_through) return false;
  int64_t start = host.now_ns();
  for (;;) {
    if (host.console_take_through(text)) return true;
    if (host.now_ns() - start >= ms * kMs) return false;
    // Each successful call consumes the text it found, so the next wait needs a new occurrence.
    host.sleep_ns(5 * kMs);
  }
}

namespace {

// Where reading resumes in the transcript: the mark, found again by the bytes
// before it when the transcript was cut since.
size_t ConsoleReadFrom(const std::string& transcript, const ScriptConsoleMark& mark) {
  // Mark 0 means nothing has been consumed yet, so reading starts at the beginning.
  if (mark.mark == 0) return 0;
  // If the anchor still ends exactly at the mark, nothing was cut and reading resumes there
  // unchanged.
  if (transcript.size() >= mark.mark &&
      transcript.compare(mark.mark - mark.anchor.size(), mark.anchor.size(), mark.anchor) == 0) {
    return mark.mark;
  }
  // The transcript was cut since: find the place again by the bytes before
  // it, of which the cut may have kept only the last few.
  size_t at = transcript.find(mark.anchor);
  if (at != std::string::npos) return at + mark.anchor.size();
  // If the cut kept only part of the anchor, the longest anchor suffix that begins the transcript
  // marks the place; anchor "abcdef" with the transcript starting "defX" resumes at 3.
  for (size_t n = mark.anchor.size() - 1; n > 0; --n) {
    if (transcript.compare(0, n, mark.anchor, mark.anchor.size() - n, n) == 0) return n;
  }
  // No trace of the anchor is left, so everything remaining counts as unread.
  return 0;
}

}  // namespace

bool EmuConsoleTakeThrough(const std::string& transcript, const std::string& text,
                           ScriptConsoleMark& mark) {
  constexpr size_t kAnchorLength = 64;
  size_t found = transcript.find(text, ConsoleReadFrom(transcript, mark));
  if (found == std::string::npos) return false;
  mark.mark = found + text.size();
  // The anchor is at most 64 bytes ending at the mark; a mark of 100 keeps bytes 36 to 99.
  size_t anchor_start = mark.mark > kAnchorLength ? mark.mark - kAnchorLength : 0;
  mark.anchor = transcript.substr(anchor_start, mark.mark - anchor_start);
  return true;
}

std::string EmuConsoleUnreadTail(const std::string& transcript, const ScriptConsoleMark& mark,
                                 size_t n) {
  size_t from = ConsoleReadFrom(transcript, mark);
  // Caps the shown part at n bytes; with 500 bytes unread and n = 200, only the last 200 are
  // returned.
  if (transcript.size() - from > n) from = transcript.size() - n;
  return transcript.substr(from);
}

void EmuDumpScreen(const ScriptHost& host, FILE* file) {
  auto screen = TakeScreen(host);
  if (!screen) {
    std::fprintf(file, "(no picture of the video board in this build)\n");
    return;
  }
  int width = screen->wide ? 80 : 40;
  FrameLine(file, width, "");
  for (int row = 0; row < 25; ++row) {
    const uint8_t* colours = screen->wide ? screen->colours80 + row * 80 : screen->colours + row * 40;
    bool coloured = false;
    // Any nonzero colour byte in the row marks the whole row with " <rev".
    for (int i = 0; i < width; ++i) coloured = coloured || colours[i] != 0;
    std::fprintf(file, "|%s|%s\n", EmuScreenRowText(*screen, row).c_str(), coloured ? " <rev" : "");
  }
  FrameLine(file, width, "");
}

void EmuDumpShadow(const ScriptHost& host, FILE* file) {
  auto shadow = std::make_unique<ScriptShadow>();
  if (!host.shadow || !host.shadow(*shadow)) {
    std::fprintf(file, "(no firmware screen shadow in this build)\n");
    return;
  }
  // The shadow is always 40 columns, whatever the board's width.
  FrameLine(file, 40, " shadow");
  for (int row = 0; row < 25; ++row) {
    char text[41];
    bool reversed = false;
    for (int x = 0; x < 40; ++x) {
      text[x] = ShownChar(shadow->chars[row * 40 + x]);
      reversed = reversed || shadow->reversed[row * 40 + x];
    }
    text[40] = 0;
    std::fprintf(file, "|%s|%s\n", text, reversed ? " <rev" : "");
  }
  FrameLine(file, 40, "");
}

int EmuCompareShadow(const ScriptHost& host, const char* label, bool print, FILE* file) {
  auto shadow = std::make_unique<ScriptShadow>();
  auto screen = TakeScreen(host);
  // A failed comparison returns 1, so callers see it as a difference, not as a match.
  if (!screen || !host.shadow || !host.shadow(*shadow)) {
    if (print) std::fprintf(file, "%s: no screen shadow or board picture to compare\n", label);
    return 1;
  }
  int differences = 0;
  for (int row = 0; row < 25; ++row) {
    for (int x = 0; x < 40; ++x) {
      int i = row * 40 + x;
      if (shadow->chars[i] == screen->chars[i] && shadow->colours[i] == screen->colours[i] &&
          shadow->layers[i] == screen->layers[i]) {
        continue;
      }
      // Only the first five cell differences are printed, but all are counted.
      if (print && differences < 5) {
        std::fprintf(file, "%s: shadow differs at %d,%d (shadow %d/%02x/%d, board %d/%02x/%d)\n",
                     label, x, row, shadow->chars[i], shadow->colours[i], shadow->layers[i],
                     screen->chars[i], screen->colours[i], screen->layers[i]);
      }
      ++differences;
    }
  }
  // Differences in a row's shared colour are added to the same total as cell differences.
  for (int row = 0; row < 25; ++row) {
    if (shadow->row_colours[row] == screen->row_colours[row]) continue;
    if (print) {
      std::fprintf(file, "%s: row %d's shared colour differs (shadow %d, board %d)\n", label, row,
                   shadow->row_colours[row], screen->row_colours[row]);
    }
    ++differences;
  }
  if (print && differences) std::fprintf(file, "%s: %d cells differ\n", label, differences);
  return differences;
}

// Retries for up to 2 seconds every 50 ms, then compares once more with printing so the failure is
// explained.
bool EmuCheckShadow(const ScriptHost& host, const char* label, FILE* file) {
  int64_t start = host.now_ns();
  uint8_t chars[1000];
  uint8_t colours[1000];
  while (host.now_ns() - start < 2000000000) {
    if (EmuCompareShadow(host, label, false, file) == 0) return true;
    auto screen = TakeScreen(host);
    // A second, looser pass that accepts a match of only the 40-column characters and colours,
    // without layers or row colours.
    if (screen && host.shadow_copy && host.shadow_copy(chars, colours) &&
        std::memcmp(chars, screen->chars, 1000) == 0 &&
        std::memcmp(colours, screen->colours, 1000) == 0) {
      return true;
    }
    host.sleep_ns(50 * kMs);
  }
  return EmuCompareShadow(host, label, true, file) == 0;
}

int EmuCompareStateTexts(const std::string& kept, const std::string& now, FILE* file) {
  int fields = 0;
  size_t a = 0, b = 0;
  // Stops when either text runs out, so extra trailing lines in one text are not counted.
  while (a < kept.size() && b < now.size()) {
    size_t a_end = kept.find('\n', a);
    if (a_end == std::string::npos) a_end = kept.size();
    size_t b_end = now.find('\n', b);
    if (b_end == std::string::npos) b_end = now.size();
    std::string old_line = kept.substr(a, a_end - a);
    std::string new_line = now.substr(b, b_end - b);
    a = a_end + 1;
    b = b_end + 1;
    if (old_line == new_line) continue;
    ++fields;
    size_t colon = old_line.find(':');
    if (colon == std::string::npos) colon = 0;
    size_t k = colon + 1;
    while (k < old_line.size() && k < new_line.size() && old_line[k] == new_line[k]) ++k;
    // Lines are taken as name, colon and hex pairs; "ram:0A1B2C" against "ram:0A1F2C" stops k at
    // 7, giving byte 1 and showing "1F2C, not 1B2C". A line with no colon gets an empty name.
    size_t byte = (k - colon - 1) / 2;
    size_t pair = colon + 1 + byte * 2;
    std::string name = old_line.substr(0, colon);
    std::string shown_new = pair < new_line.size() ? new_line.substr(pair, 24) : "";
    std::string shown_old = pair < old_line.size() ? old_line.substr(pair, 24) : "";
    std::fprintf(file, "  %s, from byte %zu: %.24s, not %.24s\n", name.c_str(), byte,
                 shown_new.c_str(), shown_old.c_str());
  }
  return fields;
}

int EmuScriptKeyNameCode(const std::string& name) {
  struct Named {
    const char* name;
    int code;
  };
  static const Named names[] = {
      {"BS", 8},      {"UP", 1},      {"DEL", 127},    {"TAB", 9},       {"ESC", 27},
      {"DOWN", 3},    {"LEFT", 4},    {"RIGHT", 2},    {"SPACE", 32},    {"BREAK", 24},
      {"RETURN", 13}, {"CTRL+A", 129}, {"CTRL+E", 133}, {"AC+SPACE", 27},
  };
  // A one-character name is its own code, so table names are looked up only when longer; matching
  // is case-sensitive.
  if (name.size() == 1) return static_cast<uint8_t>(name[0]);
  for (const Named& entry : names) {
    if (name == entry.name) return entry.code;
  }
  return -1;
}

bool EmuTapChar(const ScriptHost& host, int code) {
  // Code 0 is rejected before any lookup; the host picks the key cell that types the code, and the
  // key is then tapped.
  if (code == 0 || !host.find_key_for_char || !host.tap_key) return false;
  ScriptKey key;
  if (!host.find_key_for_char(code, key)) return false;
  host.tap_key(key);
  return true;
}

bool EmuScriptKeyCode(const ScriptHost& host, const std::string& name) {
  int code = EmuScriptKeyNameCode(name);
  return code >= 0 && EmuTapChar(host, code);
}

std::string EmuBuildBoardFrame(uint8_t type, const std::string& payload) {
  std::string frame;
  frame.push_back(static_cast<char>(0x5C));
  frame.push_back(static_cast<char>(type));
  // The length byte holds the payload size modulo 256.
  frame.push_back(static_cast<char>(payload.size() & 0xFF));
  frame += payload;
  unsigned sum = 0;
  for (char c : frame) sum += static_cast<uint8_t>(c);
  // Bytes 5C 01 00 sum to 0x5D, so the checksum is 0xA3 and the frame sums to 0x100, which is 0
  // modulo 256.
  frame.push_back(static_cast<char>((0u - sum) & 0xFF));
  return frame;
}

// Fills in only a monotonic clock and a sleep that ignores non-positive times; the caller adds the
// machine callbacks.
ScriptHost EmuScriptHostBare() {
  ScriptHost host;
  host.now_ns = [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
  };
  host.sleep_ns = [](int64_t ns) {
    if (ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
  };
  return host;
}
