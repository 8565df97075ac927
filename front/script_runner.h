// The script runner: --script FILE drives the machine from a check script and
// ends with the script's status.
#pragma once
#include <string>

// Runs the script on the calling thread against the running machine: 0 when every
// check passed, 1 when one failed, 2 when the file cannot be read.
int EmuRunScript(const char* path);

// Body of the script thread beside the hidden window: runs the script, stores its
// status for main (EmuScriptStatus) and asks the window loop to quit.
void EmuScriptThread(std::string path);

// The status the script thread stored (0 until it has finished).
int EmuScriptStatus();
