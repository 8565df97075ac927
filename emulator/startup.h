// Start-up pieces main puts together: the card folder, the firmware thread, the
// end of the process and the restart.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "emulator/settings.h"

// Host name written into a freshly seeded netconnect.ini.
extern const char kDefaultTnfsHost[];

// Nothing to do on Linux (kept so main reads in its usual order).
void EmuSetBinaryStdio();
void EmuReleaseConsoleIfAlone();

// Sets card_folder and card_present from the settings; creates and seeds the
// default card folder when that is the one chosen; prints
// "velka: no folder %s, so no SD card" for a chosen folder that is not there.
void EmuPrepareCardFolder(const std::string& folder, bool card_in);

// Body of the firmware thread.
void EmuFirmwareThread();

// Ends the process at once (no destructors, no joins) after flushing every C
// stream, so data written to open files is not lost.
[[noreturn]] void EmuExit(int status);

// Makes every exit() from now on end the process as EmuExit does. The
// machine's threads run until the very end and use the process's static
// objects (the video frame condition, the port queues); an exit() called
// anywhere (a library's fatal-error handler, such as the X client's when its
// server goes away) would otherwise destroy them under those threads. Call it
// at start-up and again after a library has registered exit handlers of its
// own (the window's renderer): the handler registered last runs first.
void EmuEndAtOnceOnExit();

// The first empty slot of a hook table (a struct of function pointers and
// nothing else), or -1 when every slot is filled.
template <typename Table>
int EmuFirstEmptySlot(const Table& table) {
  using Slot = void (*)();
  static_assert(std::is_standard_layout_v<Table> && std::is_trivially_copyable_v<Table>);
  static_assert(sizeof(Table) % sizeof(Slot) == 0, "a hook table holds function pointers only");
  Slot slots[sizeof(Table) / sizeof(Slot)];
  std::memcpy(slots, &table, sizeof table);
  for (size_t i = 0; i < sizeof(Table) / sizeof(Slot); ++i) {
    if (slots[i] == nullptr) return static_cast<int>(i);
  }
  return -1;
}
// A layer whose install call left a slot empty would skip its work without a
// word: the program stops first, with "velka: the NAME table has no slot N
// filled" and status 1.
void EmuRequireFullTable(const char* name, int empty_slot);
template <typename Table>
void EmuRequireFullTable(const char* name, const Table& table) {
  EmuRequireFullTable(name, EmuFirstEmptySlot(table));
}

// argv0, then --config PATH when given, --console when given, then the settings
// as options.
std::vector<std::string> EmuBuildRestartArgs(const std::string& argv0, const std::string& config_path,
                                             bool console, const EmulatorSettings& settings);
// Replaces this process by a new run of the program with args (element 0 is
// argv[0] of the new run). Returns only on failure, with errno set.
void EmuRestartSelf(const std::vector<std::string>& args);
