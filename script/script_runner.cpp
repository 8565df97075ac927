/*
 * Runs a script against the real host table, either directly or on a thread that stores the result
 * in an atomic status for EmuScriptStatus to read; with a window built in, that thread then posts
 * quit.
 */
#include "script/script_runner.h"

#include <atomic>
#include <cstdio>

#include "script/core/script_run.h"
#include "script/script_wiring.h"

#if __has_include("emulator/window/window.h")
#include "emulator/window/window.h"
#define VELKA_SCRIPT_HAS_WINDOW 1
#endif

namespace {
// Atomic because the script thread writes it while another thread reads it.
std::atomic<int> script_status{0};
}

int EmuRunScript(const char* path) {
  ScriptHost host = EmuScriptHostReal();
  int result = EmuRunScriptWith(path, host, stdout, stderr);
  std::fflush(stdout);
  return result;
}

void EmuScriptThread(std::string path) {
  EmuScriptSetWindowRunning(true);
  script_status = EmuRunScript(path.c_str());
#ifdef VELKA_SCRIPT_HAS_WINDOW
  EmuPostQuit();
#endif
}

int EmuScriptStatus() { return script_status; }
