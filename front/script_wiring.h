// The script runner's host table filled from the running emulator.
#pragma once
#include "script/script_host.h"

// Every call this build has is filled in; the rest stay empty, so the commands
// that need them report the missing part.
ScriptHost EmuScriptHostReal();

// Host (window) keys need the window loop to consume them: set by the script
// thread that runs beside the hidden window.
void EmuScriptSetWindowRunning(bool on);
