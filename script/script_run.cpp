/*
 * Reads a test script line by line and carries out each command on the machine through the
 * ScriptHost table, counting the failures. Run drops line endings, skips blank and '#' lines and
 * expands variables. It splits off the command word, and Do dispatches it through a name-to-member
 * table to a handler. Handlers parse their arguments, then check that the host calls they need are
 * set (Missing otherwise), then act or poll until a timeout. Failures are counted in failures_,
 * mostly through Fail, which names path:line. The exit code is 0 when nothing failed, 1 otherwise
 * and 2 when the script cannot be read. states_ keeps board-state texts from statesave to
 * statesame.
 */
#include "script/script_run.h"

#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "script/script_checks.h"
#include "script/script_png.h"
#include "script/script_sound.h"
#include "script/script_text.h"

namespace {

// Nanoseconds per millisecond, converting script times into the units that now_ns and sleep_ns
// use.
constexpr int64_t kMs = 1000000;
// The longest wait a script may ask for; a longer one would overflow the
// nanosecond arithmetic of the waits.
constexpr int64_t kDayMs = 86400000;

// Splits on spaces only, so tabs stay inside words and runs of spaces count as one: "  a  b "
// gives {"a", "b"}, and an all-space text gives none.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// Only spaces are removed; an all-space or empty text gives "".
std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The 40-column picture once two new frames have been made (or 200 ms passed).
void EmuWaitFrame320(const ScriptHost& host, uint8_t* out) { host.copy_frame320(out, true); }

class Runner {
 public:
  Runner(const char* path, const ScriptHost& host, FILE* out, FILE* err)
      : path_(path), host_(host), out_(out), err_(err) {}

  int Run(FILE* in) {
    char* buffer = nullptr;
    size_t capacity = 0;
    while (!quit_) {
      // getline gives -1 both at end of file and on a read error; the ferror check after the loop
      // tells the two apart.
      ssize_t got = getline(&buffer, &capacity, in);
      if (got < 0) break;
      // Counts every line read, blanks and comments included, so messages name the file's own line
      // numbers.
      ++line_;
      std::string line(buffer, static_cast<size_t>(got));
      // Handles both LF and CRLF endings.
      if (!line.empty() && line.back() == '\n') line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      // Expansion runs before the line is split, so a variable may supply the command word itself.
      if (!EmuExpandVariables(line, EmuScriptGetenv)) {
        Fail("variables expand without end (over %d replacements or %zu bytes)",
             kMaxExpansions, kMaxExpandedLength);
        // The line counts as failed and is skipped; the run goes on with the next line.
        continue;
      }
      Do(EmuSplitScriptLine(line));
    }
    std::free(buffer);
    if (!quit_ && std::ferror(in)) {
      // Nothing was read at all, which is reported like a file that could not be opened, with code
      // 2.
      if (line_ == 0) {
        std::fprintf(err_, "velka: cannot read %s\n", path_);
        return 2;
      }
      // A script cut short by a read error has not passed, whatever ran before.
      Fail("cannot read the script after this line");
    }
    return failures_ == 0 ? 0 : 1;
  }

 private:
  using Handler = void (Runner::*)(const std::string& arguments);

  // Each message names the script and the current line; the format attribute counts the implicit
  // this as argument 1, so the compiler checks the arguments against format.
  __attribute__((format(printf, 2, 3))) void Fail(const char* format, ...) {
    std::fprintf(err_, "%s:%d: ", path_, line_);
    va_list list;
    va_start(list, format);
    std::vfprintf(err_, format, list);
    va_end(list);
    std::fputc('\n', err_);
    ++failures_;
  }

  // A command whose part of the machine is not in this build fails; it never
  // passes unchecked.
  void Missing(const char* what) {
    // command_ is set by Do before dispatch, so the message names the command that was written.
    Fail("%s needs the %s, which this build does not have", command_.c_str(), what);
  }

  bool Number(const std::string& text, int64_t& value) {
    // Surrounding spaces are trimmed first, so " 5 " is accepted.
    if (EmuParseDecimal(Trim(text), value)) return true;
    Fail("%s: \"%s\" is not a number", command_.c_str(), text.c_str());
    return false;
  }

  // A time to wait, in ms (unit_ms 1) or in seconds (1000), as ms; at most a day.
  bool Duration(const std::string& text, int64_t unit_ms, int64_t& ms) {
    int64_t value;
    if (!Number(text, value)) return false;
    // Compared with kDayMs / unit_ms before multiplying so the product cannot overflow: in seconds
    // the limit is 86400, so 86401 s fails.
    if (value > kDayMs / unit_ms) {
      Fail("%s: %lld %s is longer than a day", command_.c_str(), static_cast<long long>(value),
           unit_ms == 1 ? "ms" : "s");
      return false;
    }
    ms = value * unit_ms;
    return true;
  }

  // "path:line" for checks that print their own failure lines.
  std::string Label() const { return std::string(path_) + ":" + std::to_string(line_); }

  // Typing by character needs both the lookup from character to key and the tap.
  bool HasKeys() const { return host_.find_key_for_char && host_.tap_key; }

  void Do(const ScriptLine& line) {
    // Built once; lookup is by the exact, case-sensitive command word.
    static const std::map<std::string, Handler> commands = {
        {"key", &Runner::Key},
        {"type", &Runner::Type},
        {"press", &Runner::Press},
        {"hold", &Runner::Hold},
        {"release", &Runner::Release},
        {"mac", &Runner::Mac},
        {"mactext", &Runner::MacText},
        {"wait", &Runner::Wait},
        {"clock", &Runner::Clock},
        {"advance", &Runner::Advance},
        {"pause", &Runner::Pause},
        {"waitfor", &Runner::WaitFor},
        {"waitlong", &Runner::WaitLong},
        {"absent", &Runner::Absent},
        {"idle", &Runner::Idle},
        {"blinks", &Runner::Blinks},
        {"breakwithin", &Runner::BreakWithin},
        {"serial", &Runner::Serial},
        {"waitserial", &Runner::WaitSerial},
        {"screen", &Runner::Screen},
        {"shadow", &Runner::Shadow},
        {"dump", &Runner::Dump},
        {"check", &Runner::Check},
        {"links", &Runner::Links},
        {"soundlink", &Runner::SoundLink},
        {"modemlost", &Runner::ModemLost},
        {"videorate", &Runner::VideoRate},
        {"frame", &Runner::Frame},
        {"videoreset", &Runner::VideoReset},
        {"soundreset", &Runner::SoundReset},
        {"modemboot", &Runner::ModemBoot},
        {"srq", &Runner::Srq},
        {"voice", &Runner::Voice},
        {"pitch", &Runner::Pitch},
        {"pitchrange", &Runner::PitchRange},
        {"duty", &Runner::Duty},
        {"pwm", &Runner::Pwm},
        {"glide", &Runner::Glide},
        {"wav", &Runner::Wav},
        {"record", &Runner::Record},
        {"png", &Runner::Png},
        {"screenpng", &Runner::ScreenPng},
        {"pixel", &Runner::Pixel},
        {"rgb", &Runner::Rgb},
        {"cell", &Runner::Cell40},
        {"cell80", &Runner::Cell80},
        {"menu", &Runner::Menu},
        {"menufor", &Runner::MenuFor},
        {"statesave", &Runner::StateSave},
        {"statesame", &Runner::StateSame},
        {"quit", &Runner::Quit},
    };
    // Set before the lookup so every handler's messages can name it.
    command_ = line.command;
    auto found = commands.find(line.command);
    if (found == commands.end()) {
      Fail("unknown command %s", line.command.c_str());
      return;
    }
    (this->*found->second)(line.arguments);
  }

  // ---- Machine keys --------------------------------------------------------
  void Key(const std::string& arguments) {
    std::string name, rest;
    EmuSplitWord(arguments, name, rest);
    int64_t count = 1;
    // A count is parsed only when something follows the key name: "key RETURN 3" taps three times.
    // Arguments are checked before the build, so a bad number is reported even without a keyboard.
    if (!Trim(rest).empty() && !Number(rest, count)) return;
    if (!HasKeys()) return Missing("machine keyboard");
    // A count of 0 or below taps nothing; the first failed tap stops the loop and reports the name
    // once.
    for (int64_t i = 0; i < count; ++i) {
      if (!EmuScriptKeyCode(host_, name)) {
        Fail("no key %s", name.c_str());
        return;
      }
    }
  }

  void Type(const std::string& text) {
    if (!HasKeys()) return Missing("machine keyboard");
    // Each byte is typed on its own; a character with no key fails but typing continues with the
    // next one.
    for (char c : text) {
      if (!EmuTapChar(host_, static_cast<uint8_t>(c))) Fail("no key types '%c'", c);
    }
  }

  // Row and column of a matrix cell, and the layer when allowed.
  bool Cell(const std::string& arguments, bool modifier_allowed, ScriptKey& key) {
    std::vector<std::string> words = Words(arguments);
    int64_t row = -1, column = -1;
    // Two words, or three where a layer is allowed; rows 0-7 and columns 0-8. The word count is
    // tested first, so words[0] and words[1] exist before they are parsed.
    bool ok = words.size() >= 2 && words.size() <= (modifier_allowed ? 3u : 2u) &&
              EmuParseDecimal(words[0], row) && EmuParseDecimal(words[1], column) && row >= 0 &&
              row <= 7 && column >= 0 && column <= 8;
    // The key is filled in even on failure; callers use it only when true comes back.
    key = ScriptKey{0, static_cast<int32_t>(row), static_cast<int32_t>(column)};
    if (ok && words.size() == 3) {
      if (words[2] == "SHIFT") key.modifier = 1;
      else if (words[2] == "CTRL") key.modifier = 2;
      else if (words[2] == "AC") key.modifier = 3;
      else ok = false;
    }
    // Any malformed cell gets the same message, showing the arguments as written.
    if (!ok) Fail("no key %s", arguments.c_str());
    return ok;
  }

  void Press(const std::string& arguments) {
    ScriptKey key;
    if (!Cell(arguments, true, key)) return;
    if (!host_.tap_key) return Missing("machine keyboard");
    // The tap carries the layer, so "press 2 3 SHIFT" types the cell with SHIFT.
    host_.tap_key(key);
  }

  void Hold(const std::string& arguments) { SetCell(arguments, true); }
  void Release(const std::string& arguments) { SetCell(arguments, false); }

  void SetCell(const std::string& arguments, bool down) {
    ScriptKey key;
    if (!Cell(arguments, false, key)) return;
    if (!host_.set_matrix_key_and_wait) return Missing("machine keyboard");
    // Hold and release give no layer; a held key stays down until a release line for the same
    // cell.
    host_.set_matrix_key_and_wait(key.row, key.column, down);
  }

  // ---- Host keys -------------------------------------------------------------
  // Host keys are events of the window loop: without the hidden window beside the
  // script nothing would take them.
  void NoWindow() { Fail("%s needs the window: run the script with --window", command_.c_str()); }

  void Mac(const std::string& spec) {
    // A name that is no host key is reported as such, window or not.
    if (host_.host_key_known && !host_.host_key_known(spec)) {
      Fail("no Mac key %s", spec.c_str());
      return;
    }
    if (!host_.post_host_key) return NoWindow();
    // A known name can still be refused by the window, which fails the same way.
    if (!host_.post_host_key(spec)) Fail("no Mac key %s", spec.c_str());
  }

  void MacText(const std::string& text) {
    if (!host_.type_host_text) return NoWindow();
    host_.type_host_text(text);
  }

  // ---- Time ----------------------------------------------------------------------
  void Wait(const std::string& arguments) {
    int64_t ms;
    if (!Duration(arguments, 1, ms)) return;
    // A 0 ms or negative wait does not sleep.
    if (ms >= 1) host_.sleep_ns(ms * kMs);
  }

  void Clock(const std::string& arguments) {
    int64_t ms;
    if (!Number(arguments, ms)) return;
    if (!host_.set_millis) return Missing("machine clock");
    // The machine clock is 32 bits wide, so the value wraps: 4294967296 sets 0.
    host_.set_millis(static_cast<uint32_t>(ms));
  }

  void Advance(const std::string& arguments) {
    int64_t ms;
    if (!Number(arguments, ms)) return;
    if (!host_.add_clock_offset) return Missing("machine clock");
    // The offset is passed whole, sign included.
    host_.add_clock_offset(ms);
  }

  void Pause(const std::string& arguments) {
    if (!host_.set_paused) return Missing("pause gate");
    // Only the exact word "on" pauses; "off", an empty argument or anything else passes false.
    host_.set_paused(arguments == "on");
  }

  // ---- Screen ----------------------------------------------------------------------
  bool HasScreen() {
    if (host_.screen) return true;
    Missing("video board's picture");
    return false;
  }

  // waitfor always allows 30 s.
  void WaitFor(const std::string& text) { WaitText(text, 30000); }

  void WaitLong(const std::string& arguments) {
    std::string seconds, text;
    // First word in seconds, the rest is the text: "waitlong 90 Ready." waits up to 90000 ms.
    EmuSplitWord(arguments, seconds, text);
    int64_t ms;
    if (!Duration(seconds, 1000, ms)) return;
    WaitText(text, ms);
  }

  void WaitText(const std::string& text, int64_t ms) {
    if (!HasScreen()) return;
    if (EmuWaitForText(host_, text, ms)) return;
    Fail("timed out waiting for \"%s\"", text.c_str());
    // The screen goes to the error stream after the failure line, showing what was there instead.
    EmuDumpScreen(host_, err_);
  }

  void Absent(const std::string& text) {
    if (!HasScreen()) return;
    // Checked once, with no waiting.
    if (!EmuScreenHasText(host_, text)) return;
    Fail("\"%s\" is on the screen", text.c_str());
    EmuDumpScreen(host_, err_);
  }

  void Idle(const std::string&) {
    if (!HasScreen()) return;
    // BASIC gets 60 s to show Ready.
    if (EmuWaitReady(host_, 60000)) return;
    Fail("BASIC did not come back to Ready.");
    EmuDumpScreen(host_, err_);
  }

  void Blinks(const std::string&) {
    if (!HasScreen()) return;
    if (!host_.shadow) return Missing("firmware's screen shadow");
    if (!EmuWaitCursorBlink(host_, 2000)) Fail("the cursor did not blink in 2 s");
  }

  void BreakWithin(const std::string& arguments) {
    std::string limit_text, text;
    EmuSplitWord(arguments, limit_text, text);
    int64_t limit;
    if (!Number(limit_text, limit)) return;
    if (!HasScreen()) return;
    if (!HasKeys()) return Missing("machine keyboard");
    if (!host_.machine_millis) return Missing("machine clock");
    // Time is taken on the machine's clock, not the host's, starting before BREAK is tapped.
    uint32_t start = host_.machine_millis();
    if (!EmuScriptKeyCode(host_, "BREAK")) {
      Fail("no key BREAK");
      return;
    }
    bool came = EmuWaitForText(host_, text, 30000);
    // Unsigned subtraction stays right across a wrap of the 32-bit counter: a start of 4294967000
    // and an end of 200 give 496.
    uint32_t took = host_.machine_millis() - start;
    // The time is reported either way: a run that never got there shows how
    // long it waited.
    std::fprintf(out_, "%s:%d: BREAK to \"%s\" took %u ms\n", path_, line_, text.c_str(), took);
    // The limit is compared as a signed 64-bit value, so a negative limit always fails.
    if (came && took <= limit) return;
    // "over " marks a timeout, where took only covers the 30 s wait.
    Fail("BREAK to \"%s\" took %s%u ms, limit %u", text.c_str(), came ? "" : "over ", took,
         static_cast<unsigned>(limit));
    EmuDumpScreen(host_, err_);
  }

  void Screen(const std::string&) {
    if (!HasScreen()) return;
    // A requested dump goes to the output stream, not the error stream.
    EmuDumpScreen(host_, out_);
  }

  void Shadow(const std::string&) {
    if (!host_.shadow) return Missing("firmware's screen shadow");
    EmuDumpShadow(host_, out_);
  }

  void Check(const std::string&) {
    if (!HasScreen()) return;
    if (!host_.shadow) return Missing("firmware's screen shadow");
    // EmuCheckShadow prints its own failure lines under Label, so only the count is raised here,
    // without Fail.
    if (!EmuCheckShadow(host_, Label().c_str(), err_)) ++failures_;
  }

  // ---- Console -----------------------------------------------------------------------
  void Serial(const std::string& text) {
    if (!host_.console_input) return Missing("serial console");
    // A newline is appended, as if the line had been typed and sent.
    host_.console_input(text + "\n");
  }

  void WaitSerial(const std::string& text) {
    if (!host_.console_take_through || !host_.console_tail) return Missing("serial console");
    // The firmware gets 120 s; on failure the last 200 unconsumed bytes are shown.
    if (EmuWaitConsoleText(host_, text, 120000)) return;
    Fail("VelkaOS did not send \"%s\" on its console; it sent: %s", text.c_str(),
         host_.console_tail(200).c_str());
  }

  void Dump(const std::string&) {
    if (!host_.console_dump_screen) return Missing("serial console's screen dump");
    if (!host_.console_dump_screen()) Fail("VelkaOS did not run the screen dump");
  }

  // ---- Links and boards --------------------------------------------------------------
  void Links(const std::string&) {
    if (!host_.check_link_errors) return Missing("video board's link counters");
    // The host prints its own report under Label; only the count is raised here.
    if (!host_.check_link_errors(Label().c_str())) ++failures_;
  }

  void SoundLink(const std::string&) {
    if (!host_.sound_link_errors) return Missing("sound board");
    ScriptSoundLink counts;
    // True means the link had no errors.
    if (host_.sound_link_errors(counts)) return;
    Fail("the sound board dropped frames: %lu bad, %lu abandoned, %lu stray bytes", counts.bad,
         counts.abandoned, counts.stray);
  }

  void ModemLost(const std::string& arguments) {
    if (!host_.modem_take_lost_bytes) return Missing("modem");
    long lost = static_cast<long>(host_.modem_take_lost_bytes());
    // "0" expects no lost bytes; any other argument expects some.
    bool want_none = arguments == "0";
    if (want_none == (lost == 0)) return;
    Fail("the modem lost %ld bytes, wanted %s", lost, want_none ? "none" : "some");
  }

  void VideoRate(const std::string& arguments) {
    int64_t ms;
    if (!Duration(arguments, 1, ms)) return;
    if (!host_.video_bytes_received) return Missing("video board's byte counter");
    uint8_t last[32];
    uint64_t before = host_.video_bytes_received(last);
    // The same last buffer is overwritten by the second read, so the bytes printed are the ones
    // received up to the end of the wait.
    if (ms > 0) host_.sleep_ns(ms * kMs);
    uint64_t after = host_.video_bytes_received(last);
    std::fprintf(out_, "videorate %llu bytes in %ld ms; last:",
                 static_cast<unsigned long long>(after - before), static_cast<long>(ms));
    for (uint8_t byte : last) std::fprintf(out_, " %02X", byte);
    std::fputc('\n', out_);
  }

  void Frame(const std::string& arguments) {
    std::vector<std::string> words = Words(arguments);
    // "frame video 01 41 42" sends type 0x01 with the two-byte payload 41 42.
    std::string board = words.empty() ? "" : words[0];
    bool video = board == "video";
    if (board.size() > 7 || (!video && board != "sound")) {
      Fail("no board %s", board.c_str());
      return;
    }
    if (words.size() < 2) {
      Fail("frame: no type");
      return;
    }
    // The length byte holds at most 255, so a longer payload cannot be framed.
    if (words.size() - 2 > 255) {
      Fail("frame: %zu payload bytes, at most 255", words.size() - 2);
      return;
    }
    uint8_t type = 0;
    std::string payload;
    // Word 1 is the type and the rest is the payload; a bad byte anywhere stops the command before
    // anything is sent.
    for (size_t i = 1; i < words.size(); ++i) {
      uint8_t byte;
      if (!EmuParseHexByte(words[i], byte)) {
        Fail("frame: %s is not a hexadecimal byte", words[i].c_str());
        return;
      }
      if (i == 1) type = byte;
      else payload.push_back(static_cast<char>(byte));
    }
    // A reference to the chosen board's call, so the std::function is not copied.
    const auto& write = video ? host_.video_board_write : host_.sound_board_write;
    if (!write) return Missing(video ? "video board" : "sound board");
    std::string frame = EmuBuildBoardFrame(type, payload);
    write(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
  }

  void VideoReset(const std::string&) {
    if (!host_.video_reset) return Missing("video board");
    host_.video_reset();
  }

  void SoundReset(const std::string&) {
    if (!host_.sound_reset) return Missing("sound board");
    host_.sound_reset();
  }

  void ModemBoot(const std::string&) {
    if (!host_.modem_reboot) return Missing("modem");
    host_.modem_reboot();
  }

  void Srq(const std::string& arguments) {
    if (!host_.set_srq_low) return Missing("SRQ line");
    // Only "low" pulls the line low; any other argument passes false.
    host_.set_srq_low(arguments == "low");
  }

  // ---- Sound ---------------------------------------------------------------------
  // "v n1 n2 ...": a voice 0 to 2 and exactly count real numbers after it.
  bool VoiceLine(const std::string& arguments, size_t count, const char* wanted, int& voice,
                 double values[]) {
    if (!host_.voice_state) {
      Missing("sound board's voices");
      return false;
    }
    std::vector<std::string> words = Words(arguments);
    int64_t v = -1;
    // The word count must be exact: "pitch 1 440" with count 1 gives voice 1 and values {440}.
    bool ok = words.size() == count + 1 && EmuParseDecimal(words[0], v);
    // Stops at the first word that is not a real number.
    for (size_t i = 0; ok && i < count; ++i) ok = EmuParseReal(words[i + 1], values[i]);
    if (!ok) {
      Fail("%s: wanted a voice%s, not \"%s\"", command_.c_str(), wanted, arguments.c_str());
      return false;
    }
    // Range is checked after parsing, so a well-formed line with voice 3 gets its own message.
    if (v < 0 || v > 2) {
      Fail("no voice %s (the voices are 0 to 2)", words[0].c_str());
      return false;
    }
    voice = static_cast<int>(v);
    return true;
  }

  // Tries a voice reading 150 times, 20 ms apart.
  template <typename Reading>
  bool VoiceWait(Reading reading) {
    // The first reading is taken at once, then at most 149 more after 20 ms sleeps, so about 3 s
    // in all.
    for (int i = 0; i < 150; ++i) {
      if (i > 0) host_.sleep_ns(20 * kMs);
      if (reading()) return true;
    }
    return false;
  }

  void Voice(const std::string& arguments) {
    std::string first, rest;
    EmuSplitWord(arguments, first, rest);
    int v;
    // Only the voice word is parsed, with count 0, so no values array is needed.
    if (!VoiceLine(first, 0, "", v, nullptr)) return;
    // The state is chosen by finding "on" anywhere in the arguments: "voice 2 on" waits for
    // sounding, and "voice 2 off" waits for silence.
    const bool on = arguments.find("on") != std::string::npos;
    if (VoiceWait([&] { return EmuVoiceSounding(host_, v) == on; })) return;
    Fail("voice %d is not %s", v, on ? "on" : "off");
  }

  void Pitch(const std::string& arguments) {
    int v;
    double hz[1];
    if (!VoiceLine(arguments, 1, " and a frequency", v, hz)) return;
    double seen = EmuVoiceHz(host_, v);
    // Read once, with no waiting, and accepted within 2% of the wanted frequency: 440 accepts
    // 431.2 to 448.8 Hz.
    if (std::abs(seen - hz[0]) <= std::abs(hz[0]) * 0.02) return;
    Fail("voice %d sounds at %.1f Hz, not %.1f", v, seen, hz[0]);
  }

  void PitchRange(const std::string& arguments) {
    int v;
    double range[2];
    if (!VoiceLine(arguments, 2, ", a lowest and a highest frequency", v, range)) return;
    double seen = EmuVoiceHz(host_, v);
    // Both bounds are inclusive; read once.
    if (range[0] <= seen && seen <= range[1]) return;
    Fail("voice %d sounds at %.1f Hz, not %.1f to %.1f", v, seen, range[0], range[1]);
  }

  void Duty(const std::string& arguments) {
    int v;
    double percent[1];
    if (!VoiceLine(arguments, 1, " and a percentage", v, percent)) return;
    double seen = EmuVoiceDuty(host_, v);
    // Within 2 percentage points: 50 accepts 48 to 52.
    if (std::abs(seen - percent[0]) <= 2.0) return;
    Fail("voice %d is high %.1f%% of the time, not %.1f%%", v, seen, percent[0]);
  }

  // While the width sweeps it moves, so only a still width (rate 0) is compared.
  void Pwm(const std::string& arguments) {
    int v;
    double values[2];
    if (!VoiceLine(arguments, 2, ", a width and a sweep rate", v, values)) return;
    const double width = values[0], rate = values[1];
    if (VoiceWait([&] {
          // EmuVoicePitchIs with the rate must always hold, and the width is compared only when
          // the rate is 0.
          return EmuVoicePitchIs(host_, v, rate) && (rate != 0.0 || EmuVoiceWidth(host_, v) == width);
        })) {
      return;
    }
    Fail("voice %d's width is %d, not %d at %.2f Hz", v, EmuVoiceWidth(host_, v),
         static_cast<int>(std::clamp(width, -1e9, 1e9)), rate);
  }

  void Glide(const std::string& arguments) {
    int v;
    double ms[1];
    if (!VoiceLine(arguments, 1, " and a time in ms", v, ms)) return;
    // The glide time must equal the wanted value exactly, polled for about 3 s.
    if (VoiceWait([&] { return EmuVoiceGlide(host_, v) == ms[0]; })) return;
    Fail("voice %d glides over %d ms, not %d", v, EmuVoiceGlide(host_, v),
         static_cast<int>(std::clamp(ms[0], -1e9, 1e9)));
  }

  // "path [ms]": where to write and how long (1000 ms when not given).
  bool SoundFile(const std::string& arguments, std::string& path, int64_t& ms) {
    std::vector<std::string> words = Words(arguments);
    path = words.empty() ? "" : words[0];
    ms = 1000;
    if (words.size() > 2 || (words.size() == 2 && !EmuParseDecimal(words[1], ms))) {
      Fail("%s: wanted a path and a time in ms, not \"%s\"", command_.c_str(), arguments.c_str());
      return false;
    }
    // kMaxSoundMs bounds the sample buffer the commands allocate.
    if (ms < 0 || ms > kMaxSoundMs) {
      Fail("%s: %lld ms is not 0 to %lld", command_.c_str(), static_cast<long long>(ms),
           static_cast<long long>(kMaxSoundMs));
      return false;
    }
    // All three calls are demanded for both wav and record, even though wav renders without the
    // machine clock.
    if (host_.render_sound && host_.write_wav && host_.machine_millis) return true;
    Missing("sound board's audio output");
    return false;
  }

  void Wav(const std::string& arguments) {
    std::string path;
    int64_t ms;
    if (!SoundFile(arguments, path, ms)) return;
    // 48 samples per ms at 48000 a second: the default 1000 ms gives 48000 samples.
    std::vector<float> samples(static_cast<size_t>(ms * 48));
    host_.render_sound(samples.data(), samples.size());
    if (!host_.write_wav(path, samples)) Fail("cannot write %s", path.c_str());
  }

  void Record(const std::string& arguments) {
    std::string path;
    int64_t ms;
    if (!SoundFile(arguments, path, ms)) return;
    std::vector<float> samples;
    // False when the machine's clock did not move during the recording, so nothing is written.
    if (!EmuRecordSound(host_, ms, samples)) {
      Fail("cannot write %s: the machine's clock stood still (paused?)", path.c_str());
      return;
    }
    if (!host_.write_wav(path, samples)) Fail("cannot write %s", path.c_str());
  }

  void Menu(const std::string&) {
    if (!host_.settings_menu_text) return Missing("emulator settings menu");
    std::string text = host_.settings_menu_text();
    // Written as the host gives it: 25 rows each ended by LF, or nothing when the menu is closed.
    std::fwrite(text.data(), 1, text.size(), out_);
  }

  void MenuFor(const std::string& text) {
    if (!host_.settings_menu_text) return Missing("emulator settings menu");
    std::string menu;
    // At most 250 readings, 20 ms apart, about 5 s; on failure the last reading goes to the error
    // stream.
    for (int i = 0; i < 250; ++i) {
      if (i > 0) host_.sleep_ns(20 * kMs);
      menu = host_.settings_menu_text();
      if (menu.find(text) != std::string::npos) return;
    }
    Fail("\"%s\" is not in the menu", text.c_str());
    std::fwrite(menu.data(), 1, menu.size(), err_);
  }

  // ---- Pictures ----------------------------------------------------------------------
  static constexpr int kWidth40 = 320, kWidth80 = 640, kHeight = 200;

  bool HasPictures() {
    // All five calls are demanded by every picture command, even one that uses fewer.
    if (host_.copy_frame320 && host_.copy_frame640 && host_.palette64 && host_.palette16 &&
        host_.border_colour_index) {
      return true;
    }
    Missing("video board's picture");
    return false;
  }

  // A build without settings_menu_open counts the menu as closed.
  bool MenuOpen() const { return host_.settings_menu_open && host_.settings_menu_open(); }

  // The 40-column picture and the colours it shows: the board's, or the settings
  // menu's while the menu is drawn over it.
  void Picture40(uint8_t* picture, uint32_t palette[64], bool wait, bool overlay) {
    if (wait) EmuWaitFrame320(host_, picture);
    else host_.copy_frame320(picture, false);
    host_.palette64(palette);
    // The overlay may replace the palette as well as the picture, so the two stay matched.
    if (overlay && host_.settings_overlay) host_.settings_overlay(picture, palette);
  }

  // "x y rest...": the coordinates (in int range) and the words after them,
  // joined by single spaces for the failure lines.
  bool Place(const std::vector<std::string>& words, int& x, int& y, std::string& rest) {
    int64_t values[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      // A missing coordinate is parsed as "", so Number fails with its own message before words[i]
      // is used in the range message.
      if (!Number(i < static_cast<int>(words.size()) ? words[i] : "", values[i])) return false;
      // The range of ±1000000 keeps the conversion to int exact.
      if (values[i] < -1000000 || values[i] > 1000000) {
        Fail("%s: %s is out of range", command_.c_str(), words[i].c_str());
        return false;
      }
    }
    x = static_cast<int>(values[0]);
    y = static_cast<int>(values[1]);
    rest.clear();
    // "10 20 3 5" leaves rest as "3 5".
    for (size_t i = 2; i < words.size(); ++i) rest += (i > 2 ? " " : "") + words[i];
    return true;
  }

  void Png(const std::string& path) {
    if (!HasPictures()) return;
    std::vector<uint8_t> picture(kWidth40 * kHeight);
    uint32_t palette[64];
    // Waits for new frames and includes the menu overlay; scale 2 writes a 640 x 400 file.
    Picture40(picture.data(), palette, true, true);
    if (!EmuWritePicturePng(path.c_str(), picture.data(), 2, palette)) {
      Fail("cannot write %s", path.c_str());
    }
  }

  // The picture framed by its border, as the window shows it.
  void ScreenPng(const std::string& path) {
    if (!HasPictures()) return;
    std::vector<uint8_t> image;
    int width, height;
    uint32_t palette[64] = {};
    std::vector<uint8_t> wide(kWidth80 * kHeight);
    // True only when the last frame was an 80-column one.
    if (host_.copy_frame640(wide.data(), true)) {
      // 80-column indexes choose among 16 colours (low 4 bits); the border is
      // entry 16, and nothing past it is ever looked up.
      host_.palette16(palette, &palette[16]);
      // Fixed borders of 80 at the sides and 40 above and below give an 800 x 280 image.
      width = kWidth80 + 2 * 80;
      height = kHeight + 2 * 40;
      // Every pixel starts as entry 16, the border colour, and the picture is then copied inside
      // it.
      image.assign(static_cast<size_t>(width) * height, 16);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth80; ++x) {
          image[(y + 40) * width + x + 80] = wide[y * kWidth80 + x] & 15;
        }
      }
    } else {
      // The 40-column case draws no menu overlay, and the border takes the board's colour index.
      std::vector<uint8_t> picture(kWidth40 * kHeight);
      Picture40(picture.data(), palette, true, false);
      int side = 40, top = 20;
      // With no border_size call the sizes stay 40 and 20; a call that gives false leaves no
      // border.
      if (host_.border_size && !host_.border_size(&side, &top)) side = top = 0;
      // Clamping caps the image at 1120 x 1000, inside EmuEncodePng's 4096 limit.
      side = std::clamp(side, 0, 400);
      top = std::clamp(top, 0, 400);
      width = kWidth40 + 2 * side;
      height = kHeight + 2 * top;
      image.assign(static_cast<size_t>(width) * height, host_.border_colour_index());
      for (int y = 0; y < kHeight; ++y) {
        // Each picture row goes in offset by the side border and the top border.
        std::copy_n(&picture[y * kWidth40], kWidth40, &image[(y + top) * width + side]);
      }
    }
    // Written at scale 1, as the window shows it.
    if (!EmuWritePng(path.c_str(), image.data(), width, height, 1, palette)) {
      Fail("cannot write %s", path.c_str());
    }
  }

  void Pixel(const std::string& arguments) {
    std::vector<std::string> words = Words(arguments);
    int x, y;
    std::string wanted;
    if (!Place(words, x, y, wanted)) return;
    std::vector<int64_t> values;
    for (size_t i = 2; i < words.size(); ++i) {
      int64_t value;
      if (!Number(words[i], value)) return;
      values.push_back(value);
    }
    if (!HasPictures()) return;
    // 255 cannot come from a pixel, which is masked to 0-63, so it marks that nothing was read.
    int seen = 255;  // none read
    // Coordinates outside 320 x 200, or no wanted values, fail at once with 255 shown.
    if (x >= 0 && x < kWidth40 && y >= 0 && y < kHeight && !values.empty()) {
      std::vector<uint8_t> picture(kWidth40 * kHeight);
      // Polls for up to 1 s, each reading waiting for new frames, until the pixel's index is one
      // of the wanted values.
      const int64_t end = host_.now_ns() + 1000 * kMs;
      for (;;) {
        EmuWaitFrame320(host_, picture.data());
        seen = picture[y * kWidth40 + x] & 63;
        if (std::find(values.begin(), values.end(), seen) != values.end()) return;
        if (host_.now_ns() >= end) break;
        host_.sleep_ns(20 * kMs);
      }
    }
    Fail("pixel %d,%d is %d, not %s", x, y, seen, wanted.c_str());
  }

  void Rgb(const std::string& arguments) {
    std::vector<std::string> words = Words(arguments);
    int x, y;
    std::string wanted;
    if (!Place(words, x, y, wanted)) return;
    std::vector<uint32_t> colours;
    for (size_t i = 2; i < words.size(); ++i) {
      uint32_t colour;
      if (!EmuParseHexColour(words[i], colour)) {
        Fail("rgb: \"%s\" is not a hexadecimal colour", words[i].c_str());
        return;
      }
      colours.push_back(colour);
    }
    if (!HasPictures()) return;
    uint32_t seen = 0;  // none read
    // x may reach 639 for 80-column frames; a 40-column frame is read only when x is below 320.
    if (x >= 0 && x < kWidth80 && y >= 0 && y < kHeight && !colours.empty()) {
      std::vector<uint8_t> picture(kWidth80 * kHeight);
      uint32_t palette[64];
      const int64_t end = host_.now_ns() + 2000 * kMs;
      for (;;) {
        // While the menu is open the 40-column path is taken, since the menu is drawn only over
        // that picture.
        bool menu = MenuOpen();
        bool read = false;
        // copy_frame640 waits for new frames itself; it is skipped while the menu is open.
        if (!menu && host_.copy_frame640(picture.data(), true)) {
          uint32_t border;
          host_.palette16(palette, &border);
          seen = palette[picture[y * kWidth80 + x] & 15];
          read = true;
        } else if (x < kWidth40) {
          // Without the menu the 80-column copy has just waited for new frames.
          Picture40(picture.data(), palette, menu, true);
          seen = palette[picture[y * kWidth40 + x] & 63];
          read = true;
        }
        if (read && std::find(colours.begin(), colours.end(), seen) != colours.end()) return;
        if (host_.now_ns() >= end) break;
        // 5 ms between readings, for up to 2 s in all.
        host_.sleep_ns(5 * kMs);
      }
    }
    Fail("pixel %d,%d shows %06X, not %s", x, y, seen, wanted.c_str());
  }

  void Cell40(const std::string& arguments) { CellCheck(arguments, false); }
  void Cell80(const std::string& arguments) { CellCheck(arguments, true); }

  // The eight pixel rows of a character cell as bit patterns, leftmost pixel in
  // bit 7; compared row by row up to the first that differs.
  void CellCheck(const std::string& arguments, bool wide) {
    std::vector<std::string> words = Words(arguments);
    int x, y;
    std::string wanted;
    if (!Place(words, x, y, wanted)) return;
    uint8_t rows[8] = {};
    // Exactly x, y and eight row bytes; x ranges over 80 columns in the wide check and 40
    // otherwise, y over 25 rows.
    bool ok = words.size() == 10 && x >= 0 && x < (wide ? 80 : 40) && y >= 0 && y < 25;
    for (size_t i = 2; ok && i < 10; ++i) ok = EmuParseHexByte(words[i], rows[i - 2]);
    const char* name = wide ? "cell80" : "cell";
    if (!ok) {
      // A malformed line fails before any picture is read, so nothing is shown after "shows".
      Fail("%s %d,%d shows, not %s", name, x, y, wanted.c_str());
      return;
    }
    if (!HasPictures()) return;
    const int width = wide ? kWidth80 : kWidth40;
    std::vector<uint8_t> picture(width * kHeight);
    if (wide) {
      // The wide check needs an 80-column frame; a 40-column last frame fails it.
      if (!host_.copy_frame640(picture.data(), true)) {
        Fail("%s %d,%d shows, not %s", name, x, y, wanted.c_str());
        return;
      }
    } else {
      EmuWaitFrame320(host_, picture.data());
    }
    // 40-column indexes carry the palette bank in bits 4-5: only the entry
    // within the bank tells a set pixel from the background.
    const uint8_t mask = wide ? 0xFF : 15;
    std::string shown;
    for (int k = 0; k < 8; ++k) {
      // Cell x,y starts at pixel column 8x on pixel row 8y: cell 2,1 row k starts at column 16,
      // row 8 + k.
      const uint8_t* pixels = &picture[(8 * y + k) * width + 8 * x];
      uint8_t bits = 0;
      for (int i = 0; i < 8; ++i) {
        // Any pixel nonzero under the mask counts as set; 80-column indexes are tested whole.
        if (pixels[i] & mask) bits |= static_cast<uint8_t>(0x80 >> i);
      }
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02x", bits);
      // shown gathers the rows read so far, so a failure lists them up to and including the first
      // mismatch.
      shown += hex;
      if (bits != rows[k]) {
        Fail("%s %d,%d shows%s, not %s", name, x, y, shown.c_str(), wanted.c_str());
        return;
      }
    }
  }

  // ---- Board states ------------------------------------------------------------------
  bool StateText(std::string& text) {
    // A host that is set but gives false is reported the same way as one that is missing.
    if (!host_.board_state_text || !host_.board_state_text(text)) {
      Missing("video board's state");
      return false;
    }
    return true;
  }

  void StateSave(const std::string& name) {
    std::string text;
    // Saving under a name already used replaces the earlier text.
    if (StateText(text)) states_[name] = text;
  }

  void StateSame(const std::string& name) {
    auto kept = states_.find(name);
    if (kept == states_.end()) {
      Fail("no state %s saved", name.c_str());
      return;
    }
    std::string now;
    // A failed read has already been counted by StateText; equal texts pass.
    if (!StateText(now) || now == kept->second) return;
    Fail("the boards differ from %s:", name.c_str());
    EmuCompareStateTexts(kept->second, now, err_);
  }

  // Run tests quit_ before reading the next line, so the rest of the script is not run and no read
  // error is reported.
  void Quit(const std::string&) { quit_ = true; }

  // path_ and host_ are borrowed and must outlive the runner, which lives only inside
  // EmuRunScriptStream.
  const char* path_;
  const ScriptHost& host_;
  FILE* out_;
  FILE* err_;
  int line_ = 0;
  unsigned failures_ = 0;
  bool quit_ = false;
  std::string command_;
  // Named state texts, kept for the whole run.
  std::map<std::string, std::string> states_;
};

}  // namespace

// The caller owns in and closes it.
int EmuRunScriptStream(FILE* in, const char* path, const ScriptHost& host, FILE* out, FILE* err) {
  Runner runner(path, host, out, err);
  return runner.Run(in);
}

int EmuRunScriptWith(const char* path, const ScriptHost& host, FILE* out, FILE* err) {
  // Binary mode leaves any CR in place for Run to strip; a file that cannot be opened gives 2, as
  // an unreadable one does.
  FILE* in = std::fopen(path, "rb");
  if (!in) {
    std::fprintf(err, "velka: cannot read %s\n", path);
    return 2;
  }
  int result = EmuRunScriptStream(in, path, host, out, err);
  std::fclose(in);
  return result;
}
