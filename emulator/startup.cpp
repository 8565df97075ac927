// Start-up: the hook table, the card folder, the firmware thread, the restart.
#include "emulator/startup.h"

#include <fcntl.h>
#include <pthread.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "emulator/host.h"
#include "emulator/host_paths.h"

// Written only into a netconnect.ini that EmuPrepareCardFolder creates; an ini file already there
// keeps its own host.
const char kDefaultTnfsHost[] = "localhost";

std::string card_folder;
bool card_present = false;
// When set, the firmware thread waits 1500 ms before calling firmware_setup.
std::atomic<bool> no_script{false};

namespace {
HostHooks host_hooks;
// Set by restart_request_set and never cleared in this file; being atomic, it can be set on one
// thread and polled through EmuRestartRequested on another without a lock.
std::atomic<int32_t> restart_request{0};
}  // namespace

void EmuSetHostHooks(const HostHooks& hooks) { host_hooks = hooks; }
const HostHooks& EmuGetHostHooks() { return host_hooks; }

void restart_request_set() { restart_request.store(1); }
bool EmuRestartRequested() { return restart_request.load() != 0; }

void EmuNameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

// Linux streams never translate line ends.
void EmuSetBinaryStdio() {}
// A Linux process started on its own has no console window to give back.
void EmuReleaseConsoleIfAlone() {}

void EmuPrepareCardFolder(const std::string& folder, bool card_in) {
  card_folder = folder;
  // Cleared first, so every early return leaves the card out while card_folder still records the
  // folder.
  card_present = false;
  if (!card_in || folder.empty()) return;
  // Only the default folder is made and seeded; any other folder must already exist.
  if (folder == EmuDefaultCardFolder()) {
    size_t slash = folder.find_last_of('/');
    // Makes the parent one level up, then the folder itself, ignoring mkdir errors such as an
    // existing directory. Example: "/a/b/sd" makes "/a/b", then "/a/b/sd"; a folder directly under
    // the root skips the parent.
    if (slash != std::string::npos && slash > 0) mkdir(folder.substr(0, slash).c_str(), 0777);
    mkdir(folder.c_str(), 0777);
    std::string ini = folder + "/netconnect.ini";
    // "e" opens the file close-on-exec; a readable ini is left untouched.
    if (FILE* f = std::fopen(ini.c_str(), "re")) {
      std::fclose(f);
    } else if (FILE* created = std::fopen(ini.c_str(), "wxe")) {
      // "x": a file that is there but unreadable is left alone, never emptied.
      std::fprintf(created, "host=%s\nport=16384\n", kDefaultTnfsHost);
      std::fclose(created);
    }
  }
  // The card counts as present only when bit 0 of EmuStatFolder's result is set.
  if (EmuStatFolder(folder) & 1) card_present = true;
  else std::fprintf(stderr, "velka: no folder %s, so no SD card\n", folder.c_str());
}

void EmuFirmwareThread() {
  EmuNameThread("firmware");
  EmuProbeSpeed();
  if (no_script.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const HostHooks& hooks = EmuGetHostHooks();
  if (hooks.firmware_setup) hooks.firmware_setup();
  // Without a loop hook the thread ends right after setup; with one, it never returns.
  if (!hooks.firmware_loop) return;
  for (;;) hooks.firmware_loop();
}

void EmuExit(int status) {
  // _exit skips exit handlers and static destructors, so this flush is the only one the C streams
  // get; because _exit runs no handlers, EndAtOnce can call this from inside exit without
  // recursing.
  std::fflush(nullptr);
  _exit(status);
}

namespace {
void EndAtOnce(int status, void*) { EmuExit(status); }
}  // namespace

void EmuEndAtOnceOnExit() { on_exit(EndAtOnce, nullptr); }

void EmuRequireFullTable(const char* name, int empty_slot) {
  if (empty_slot < 0) return;
  std::fprintf(stderr, "velka: the %s table has no slot %d filled\n", name, empty_slot);
  EmuExit(1);
}

std::vector<std::string> EmuBuildRestartArgs(const std::string& argv0, const std::string& config_path,
                                             bool console, const EmulatorSettings& settings) {
  // Example: argv0 "prog", no config path and console on give prog, --console, then the settings'
  // options.
  std::vector<std::string> args{argv0};
  if (!config_path.empty()) {
    args.push_back("--config");
    args.push_back(config_path);
  }
  if (console) args.push_back("--console");
  for (const std::string& option : EmuSettingsToOptions(settings)) args.push_back(option);
  return args;
}

void EmuRestartSelf(const std::vector<std::string>& args) {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  // readlink does not terminate the path, and a result that fills the whole buffer may be cut
  // short, so that case also counts as failure.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof path)) {
    std::fprintf(stderr, "velka: restart: cannot find this program's path\n");
    errno = ENOENT;
    return;
  }
  path[n] = '\0';
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Open files and connections must not outlive this run: everything is opened
  // close-on-exec, and whatever a library left open is closed here.
  std::fflush(nullptr);
  // Keeps descriptors 0 to 2 for the new run and closes every other one.
  closefrom(3);
  execv(path, argv.data());
  // errno is saved because fprintf may change it, then restored so the caller sees exec's error.
  int error = errno;
  std::fprintf(stderr, "velka: restart: exec failed (%lu)\n", static_cast<unsigned long>(error));
  errno = error;
}
