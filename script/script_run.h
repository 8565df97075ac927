// The script runner over a host table: reads a script and carries out its lines.
#pragma once
#include <cstdio>
#include <string>

#include "script/script_host.h"

// Runs the script file at path: 0 when every check passed, 1 when one failed, 2
// when the file cannot be read. Results go to out, failure lines to err.
int EmuRunScriptWith(const char* path, const ScriptHost& host, FILE* out, FILE* err);

// The same over a stream already open; path only labels the lines.
int EmuRunScriptStream(FILE* in, const char* path, const ScriptHost& host, FILE* out, FILE* err);
