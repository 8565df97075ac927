// The emulator's settings: the record, velka.ini, and the command line.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct EmulatorSettings {
  std::string card_folder;
  bool card_in = true;
  int32_t scale = 3;
  bool fullscreen = false;
  double speed = 1.0;
  std::string ram = "pico";
  bool pause_in_background = true;
  bool sound = true;
  int32_t volume = 100;
  bool has_position = false;
  int32_t x = 0, y = 0;
};

bool operator==(const EmulatorSettings& a, const EmulatorSettings& b);

constexpr int32_t kRamDue = 65504;
constexpr int32_t kRamPico = 167936;

// velka.ini is a few hundred bytes; anything far larger is not one. Only a
// regular file up to this size is read: a FIFO, a device, a folder or a longer
// file counts as unreadable, as a missing one does.
constexpr long long kMaxSettingsFileSize = 64 * 1024;
bool EmuLoadSettingsFile(const std::string& path, EmulatorSettings& settings);
bool EmuSaveSettingsFile(const std::string& path, const EmulatorSettings& settings);
std::string EmuDefaultConfigPath();
// "" -> 0, "due"/"pico" -> the figures passed, N or NK/Nk -> bytes; -1 for
// anything else, for 0 or less, and for more than fits in 32 bits.
int32_t EmuParseRamSize(const std::string& text, int32_t due, int32_t pico);
void EmuParseBool(const std::string& text, bool& flag);
std::string EmuTrimValue(const std::string& text);
std::vector<std::string> EmuSettingsToOptions(const EmulatorSettings& settings);

// What main reads from its arguments and the settings file.
struct CommandLine {
  EmulatorSettings settings;   // defaults, then velka.ini, then the options
  bool has_script = false;
  std::string script_path;
  std::string config_path;     // --config (empty: none given)
  std::string settings_path;   // the velka.ini that was (or would have been) read
  bool window = false;         // --window
  bool console = false;        // --console
  uint64_t clock_offset_ms = 0;  // sum of --clock values, modulo 2^64
  bool has_clock = false;
  int32_t ram_bytes = 0;       // parsed RAM figure (0 = no limit)
};

extern const char kUsageText[];

// Reads defaults, velka.ini and the options into cl. Returns 0, or 2 after
// printing the usage line or the --ram message to standard error. Side effects
// of --console and --clock are left to the caller (see the CommandLine fields).
int EmuReadCommandLine(int argc, const char* const* argv, CommandLine& cl);

// ---- Published settings (shared with the settings menu) ----------------------
extern std::mutex settings_lock;
extern EmulatorSettings settings_in_force;
extern EmulatorSettings settings_edited;
extern EmulatorSettings settings_pending;
extern bool settings_pending_flag;
extern std::string settings_path;

void EmuPublishSettings(const EmulatorSettings& settings, const std::string& path);
// Copies the pending settings of an Apply into settings and returns true when
// there are any.
bool EmuTakePendingSettings(EmulatorSettings& settings);
