/*
 * Runs a check script with the real host wiring, either directly on the calling thread or on a
 * script thread that stores its status and asks the hidden window to quit.
 */
#include "front/script_runner.h"

#include <atomic>
#include <cstdio>

#include "emulator/host.h"
#include "script/script_run.h"
#include "front/script_wiring.h"

#include "front/window.h"

namespace {
std::atomic<int> script_status{0};
}

int EmuRunScript(const char* path) {
  ScriptHost host = EmuScriptHostReal();
  int result = EmuRunScriptWith(path, host, stdout, stderr);
  std::fflush(stdout);
  return result;
}

void EmuScriptThread(std::string path) {
  EmuNameThread("script");
  EmuScriptSetWindowRunning(true);
  script_status = EmuRunScript(path.c_str());
  EmuPostQuit();
}

int EmuScriptStatus() { return script_status; }
