// The settings record: velka.ini, the command line, and the options a restart
// passes on.
#include "emulator/settings.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "emulator/host.h"
#include "emulator/host_paths.h"

// Printed to standard error by EmuReadCommandLine, which then returns 2.
const char kUsageText[] =
    "usage: velka [--card DIR | --no-card] [--scale N] [--fullscreen] [--script FILE] [--window] "
    "[--mute] [--fast] [--speed S] [--background pause|run] [--ram pico|due|BYTES] [--volume N] "
    "[--position X,Y] [--config FILE] [--console] [--clock MS]\n";

// Held by EmuPublishSettings and EmuTakePendingSettings while they touch the records below.
std::mutex settings_lock;
EmulatorSettings settings_in_force;
EmulatorSettings settings_edited;
EmulatorSettings settings_pending;
// EmuTakePendingSettings copies settings_pending only while this is set.
bool settings_pending_flag = false;
std::string settings_path;

namespace {

// The window is scale x 400 pixels wide; larger scales would overflow its size.
constexpr long long kMaxScale = INT32_MAX / 400;

// atoi's reading (leading blanks, a sign, digits, anything after ignored) without
// its undefined overflow: values beyond 64 bits saturate.
long long ReadInteger(const char* text) { return std::strtoll(text, nullptr, 10); }

// Example: Clamp(0, 1, 8) gives 1 and Clamp(12, 1, 8) gives 8.
long long Clamp(long long v, long long lo, long long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// These are words that EmuParseBool reads back as true and false.
const char* YesNo(bool b) { return b ? "yes" : "no"; }

// The whole text of the settings file; false (text unchanged) when it is not
// a regular file of bounded size or cannot be read.
bool ReadSettingsText(const std::string& path, std::string& text) {
  // Not blocking on the open: a FIFO would otherwise wait for a writer that
  // never comes, before the check below could turn it away.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // A missing or unopenable file gives false and leaves the text alone.
  if (fd < 0) return false;
  struct stat st;
  // Sizes come from the open descriptor, so the file checked is the one read.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxSettingsFileSize;
  std::string data;
  if (ok) {
    // One byte more than allowed is asked for, so a file that grew since
    // fstat is seen to be too long rather than cut.
    data.resize(static_cast<size_t>(kMaxSettingsFileSize) + 1);
    size_t have = 0;
    // Stops at end of file, on an error, or once the limit plus one byte has been read.
    while (ok && have < data.size()) {
      ssize_t got = read(fd, data.data() + have, data.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ok = false;
      if (got <= 0) break;
      have += static_cast<size_t>(got);
    }
    // A file that turned out longer than the limit is rejected whole, not cut.
    ok = ok && have <= static_cast<size_t>(kMaxSettingsFileSize);
    data.resize(have);
  }
  close(fd);
  if (ok) text = std::move(data);
  return ok;
}

}  // namespace

// Compares every field of the record. x and y count even when has_position is false, and speed is
// compared exactly.
bool operator==(const EmulatorSettings& a, const EmulatorSettings& b) {
  return a.card_folder == b.card_folder && a.card_in == b.card_in && a.scale == b.scale &&
         a.fullscreen == b.fullscreen && a.speed == b.speed && a.ram == b.ram &&
         a.pause_in_background == b.pause_in_background && a.sound == b.sound &&
         a.volume == b.volume && a.has_position == b.has_position && a.x == b.x && a.y == b.y;
}

// Carriage returns count as blanks, so a file with CR LF line ends reads like one with LF. A value
// of only blanks becomes empty.
std::string EmuTrimValue(const std::string& text) {
  const char* blanks = " \t\r";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Matching is case-sensitive; any other text leaves the flag as it was.
void EmuParseBool(const std::string& text, bool& flag) {
  if (text == "1" || text == "on" || text == "yes" || text == "true") flag = true;
  else if (text == "0" || text == "no" || text == "off" || text == "false") flag = false;
}

// Examples: "64K" gives 65536, "64KB" gives -1 because B is left over, and "-5" gives -1.
int32_t EmuParseRamSize(const std::string& text, int32_t due, int32_t pico) {
  if (text.empty()) return 0;
  if (text == "due") return due;
  if (text == "pico") return pico;
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(start, &end, 10);
  // No digits, or a figure beyond 64 bits, is rejected.
  if (end == start || errno == ERANGE) return -1;
  if (*end == 'K' || *end == 'k') {
    // The range is checked before multiplying by 1024, so the multiplication cannot overflow.
    if (v > INT32_MAX / 1024 || v < INT32_MIN / 1024) return -1;
    v *= 1024;
    ++end;
  }
  if (*end != '\0' || v <= 0 || v > INT32_MAX) return -1;
  return static_cast<int32_t>(v);
}

std::string EmuDefaultConfigPath() {
  // Where the preference folder of organisation "Velka", application "Emulator"
  // lives on Linux: $XDG_DATA_HOME, else ~/.local/share; created when missing.
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // With neither variable set there is no path, and callers then read and save no file.
    if (!home || !*home) return "";
    base = std::string(home) + "/.local/share";
  }
  std::string folder = base + "/Velka/Emulator";
  // Creates each folder along the path in turn, skipping the leading slash. Failures, such as a
  // folder that already exists, are ignored. Example: base /h/.local/share makes /h, /h/.local,
  // and so on down to /h/.local/share/Velka/Emulator.
  for (size_t i = 1; i <= folder.size(); ++i)
    if (i == folder.size() || folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0700);
  return folder + "/velka.ini";
}

// Returns false only when the file cannot be read. Lines without '=', unknown keys and bad values
// are skipped, leaving their fields as they were, and a later line for the same key wins.
bool EmuLoadSettingsFile(const std::string& path, EmulatorSettings& s) {
  std::string text;
  if (!ReadSettingsText(path, text)) return false;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = EmuTrimValue(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = EmuTrimValue(line.substr(0, eq));
    std::string value = EmuTrimValue(line.substr(eq + 1));
    if (key == "card") {
      // An empty card value keeps the folder already in the record.
      if (!value.empty()) s.card_folder = EmuExpandHome(value);
    } else if (key == "card_in") {
      EmuParseBool(value, s.card_in);
    } else if (key == "scale") {
      long long v = ReadInteger(value.c_str());
      // The file allows scales 1 to 8 only; the command line allows up to kMaxScale.
      if (v >= 1 && v <= 8) s.scale = static_cast<int32_t>(v);
    } else if (key == "fullscreen") {
      EmuParseBool(value, s.fullscreen);
    } else if (key == "speed") {
      if (value == "fast") {
        s.speed = 0;
      } else {
        double v = std::atof(value.c_str());
        // Text that does not parse gives 0, and like NaN it fails this test, so the speed stays as
        // it was.
        if (v >= kMinSpeed) s.speed = v;
      }
    } else if (key == "background") {
      if (value == "pause") s.pause_in_background = true;
      else if (value == "run") s.pause_in_background = false;
    } else if (key == "ram") {
      // The dummy figures 1 and 1 only check the form; the text itself is kept and turned into
      // bytes later. An empty value is kept too and means no limit.
      if (value.empty() || EmuParseRamSize(value, 1, 1) >= 0) s.ram = value;
    } else if (key == "sound") {
      EmuParseBool(value, s.sound);
    } else if (key == "volume") {
      long long v = ReadInteger(value.c_str());
      // The emptiness test is needed because ReadInteger("") is 0, which would otherwise set the
      // volume to 0.
      if (!value.empty() && v >= 0 && v <= 100) s.volume = static_cast<int32_t>(v);
    } else if (key == "position") {
      int x = 0, y = 0;
      // An empty value clears the position; text that does not parse leaves it unchanged.
      if (value.empty()) {
        s.has_position = false;
      } else if (std::sscanf(value.c_str(), "%d,%d", &x, &y) == 2) {
        s.has_position = true;
        s.x = x;
        s.y = y;
      }
    }
  }
  return true;
}

bool EmuSaveSettingsFile(const std::string& path, const EmulatorSettings& s) {
  if (path.empty()) return false;
  // The record is written to a side file and moved over the real one only after a clean write.
  std::string temp = path + ".new";
  // The e in the mode is the glibc flag for close-on-exec.
  FILE* f = std::fopen(temp.c_str(), "we");
  if (!f) return false;
  std::fprintf(f, "# Velka emulator settings, written by its settings menu (F12).\n");
  std::fprintf(f, "card=%s\n", s.card_folder.c_str());
  std::fprintf(f, "card_in=%s\n", YesNo(s.card_in));
  std::fprintf(f, "scale=%d\n", s.scale);
  std::fprintf(f, "fullscreen=%s\n", YesNo(s.fullscreen));
  // A speed of 0 stands for fast, as in EmuLoadSettingsFile. %g writes six significant digits.
  if (s.speed == 0) std::fprintf(f, "speed=fast\n");
  else std::fprintf(f, "speed=%g\n", s.speed);
  std::fprintf(f, "# pause or run while the window is not in front\n");
  std::fprintf(f, "background=%s\n", s.pause_in_background ? "pause" : "run");
  if (!s.ram.empty()) std::fprintf(f, "ram=%s\n", s.ram.c_str());
  std::fprintf(f, "sound=%s\n", s.sound ? "on" : "off");
  std::fprintf(f, "volume=%d\n", s.volume);
  std::fprintf(f, "# the window's top left; empty: centred\n");
  // An empty position line clears the position when the file is read back.
  if (s.has_position) std::fprintf(f, "position=%d,%d\n", s.x, s.y);
  else std::fprintf(f, "position=\n");
  // A write that failed on the way (a full disk) must not pass as saved.
  bool written = std::fflush(f) == 0 && !std::ferror(f);
  bool closed = std::fclose(f) == 0;
  // On any failure the side file is removed and false is returned.
  if (!written || !closed || !EmuReplaceFile(temp, path)) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// Builds options that EmuReadCommandLine reads back into the same record. The --card option comes
// before --no-card because --card sets card_in again.
std::vector<std::string> EmuSettingsToOptions(const EmulatorSettings& s) {
  std::vector<std::string> out;
  auto option = [&out](const char* name, const std::string& value) {
    out.push_back(name);
    out.push_back(value);
  };
  char number[64];
  if (!s.card_folder.empty()) option("--card", s.card_folder);
  if (!s.card_in) out.push_back("--no-card");
  option("--scale", std::to_string(s.scale));
  if (s.fullscreen) out.push_back("--fullscreen");
  if (s.speed == 0) {
    out.push_back("--fast");
  } else {
    std::snprintf(number, sizeof number, "%g", s.speed);
    option("--speed", number);
  }
  // Pause is the default, so only run needs writing.
  if (!s.pause_in_background) option("--background", "run");
  if (!s.ram.empty()) option("--ram", s.ram);
  if (!s.sound) out.push_back("--mute");
  option("--volume", std::to_string(s.volume));
  if (s.has_position) {
    std::snprintf(number, sizeof number, "%d,%d", s.x, s.y);
    option("--position", number);
  }
  return out;
}

// The pre-scan comes first because the settings file to load depends on --config and --script.
// Stopping at argc - 2 skips a last argument that has no value after it.
int EmuReadCommandLine(int argc, const char* const* argv, CommandLine& cl) {
  // Pre-scan: only arguments that have one after them.
  for (int i = 1; i <= argc - 2; ++i) {
    std::string a = argv[i];
    if (a == "--script") {
      cl.has_script = true;
      cl.script_path = argv[i + 1];
    } else if (a == "--config") {
      cl.config_path = argv[i + 1];
    }
  }

  EmulatorSettings& s = cl.settings;
  // Order of precedence: defaults, then the settings file, then the options, each overriding the
  // last.
  s = EmulatorSettings();
  s.card_folder = EmuDefaultCardFolder();

  if (!cl.config_path.empty()) cl.settings_path = cl.config_path;
  else if (!cl.has_script) cl.settings_path = EmuDefaultConfigPath();
  if (!cl.settings_path.empty()) EmuLoadSettingsFile(cl.settings_path, s);

  // Applied after the loop, so --fast wins over any --speed wherever it stands.
  bool fast = false;
  const char* too_slow = nullptr;  // the last --speed, when it asks for less than the slowest
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    const char* value = has_value ? argv[i + 1] : "";
    if (a == "--card" && has_value) {
      s.card_folder = EmuExpandHome(value);
      s.card_in = true;
      ++i;
    } else if (a == "--no-card") {
      s.card_in = false;
    } else if (a == "--scale" && has_value) {
      // Example: --scale 0 or --scale abc reads as 0 and is clamped to 1.
      s.scale = static_cast<int32_t>(Clamp(ReadInteger(value), 1, kMaxScale));
      ++i;
    } else if (a == "--fullscreen") {
      s.fullscreen = true;
    } else if (a == "--fast") {
      fast = true;
    } else if (a == "--speed" && has_value) {
      double v = std::atof(value);
      // Only the last --speed counts, so a later valid one clears an earlier too-slow one. A zero
      // or negative factor falls back to 1.0 without an error.
      too_slow = v > 0 && v < kMinSpeed ? value : nullptr;
      s.speed = v > 0 ? v : 1.0;  // NaN fails the test too
      ++i;
    } else if (a == "--background" && has_value) {
      std::string v = value;
      if (v != "pause" && v != "run") {
        std::fputs(kUsageText, stderr);
        return 2;
      }
      s.pause_in_background = v == "pause";
      ++i;
    } else if (a == "--ram" && has_value) {
      // Checked after the loop, once all options are in.
      s.ram = value;
      ++i;
    } else if (a == "--color" && has_value) {
      // The value is taken and ignored; when it is light followed by blue, both words are taken.
      ++i;
      if (strcasecmp(value, "light") == 0 && i + 1 < argc && strcasecmp(argv[i + 1], "blue") == 0) ++i;
    } else if (a == "--mute") {
      s.sound = false;
    } else if (a == "--volume" && has_value) {
      s.volume = static_cast<int32_t>(Clamp(ReadInteger(value), 0, 100));
      ++i;
    } else if ((a == "--script" || a == "--config") && has_value) {
      ++i;
    } else if (a == "--window") {
      cl.window = true;
    } else if (a == "--position" && has_value) {
      // When the parse fails, has_position goes false, though sscanf may already have stored x.
      s.has_position = std::sscanf(value, "%d,%d", &s.x, &s.y) == 2;
      ++i;
    } else if (a == "--console") {
      cl.console = true;
    } else if (a == "--clock" && has_value) {
      // Values add up, so two --clock options sum their offsets.
      cl.clock_offset_ms += std::strtoull(value, nullptr, 10);
      cl.has_clock = true;
      ++i;
    } else if (a.rfind("-psn_", 0) == 0) {
      // added by some desktop launchers; means nothing here
    } else {
      // An option that needs a value but comes last has has_value false, lands here, and prints
      // the usage line.
      std::fputs(kUsageText, stderr);
      return 2;
    }
  }
  if (fast) {
    s.speed = 0;
  } else if (too_slow) {
    std::fprintf(stderr, "velka: --speed takes a factor of %g or more (or --fast), not %s\n", kMinSpeed, too_slow);
    return 2;
  }
  // Here the real figures are used; an empty ram gives 0, which means no limit.
  cl.ram_bytes = EmuParseRamSize(s.ram, kRamDue, kRamPico);
  if (cl.ram_bytes < 0) {
    std::fprintf(stderr, "velka: --ram takes pico, due or a number of bytes, not %s\n", s.ram.c_str());
    return 2;
  }
  return 0;
}

// Copies the record and path under the lock for the settings menu to read.
void EmuPublishSettings(const EmulatorSettings& settings, const std::string& path) {
  std::lock_guard<std::mutex> lock(settings_lock);
  settings_in_force = settings;
  settings_path = path;
}

// settings_pending_flag is left as it is here.
bool EmuTakePendingSettings(EmulatorSettings& settings) {
  std::lock_guard<std::mutex> lock(settings_lock);
  if (!settings_pending_flag) return false;
  settings = settings_pending;
  return true;
}
