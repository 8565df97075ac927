// Screen, console and state checks of the script runner, and machine key input.
// Each takes the host table it reads the machine through.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "script/script_host.h"

// ---- Screen ------------------------------------------------------------------
// One row of the board's screen as text: 40 characters (80 in 80 columns), 0 as a
// space, 32-126 as they are, anything else '.'.
std::string EmuScreenRowText(const ScriptScreen& screen, int row);
// Takes a snapshot: whether any row holds the text. False when no snapshot can be
// taken.
bool EmuScreenHasText(const ScriptHost& host, const std::string& text);
bool EmuWaitForText(const ScriptHost& host, const std::string& text, int64_t ms);
bool EmuWaitReady(const ScriptHost& host, int64_t ms);
bool EmuWaitCursorBlink(const ScriptHost& host, int64_t ms);
bool EmuWaitConsoleText(const ScriptHost& host, const std::string& text, int64_t ms);
void EmuDumpScreen(const ScriptHost& host, FILE* file);
void EmuDumpShadow(const ScriptHost& host, FILE* file);
int EmuCompareShadow(const ScriptHost& host, const char* label, bool print, FILE* file);
bool EmuCheckShadow(const ScriptHost& host, const char* label, FILE* file);

// ---- Console -----------------------------------------------------------------
// waitserial consumes the console output up to the end of what it found, so a
// second wait needs a second occurrence. The transcript only grows at its end (and
// is cut to its last part now and then), so the runner remembers where it stopped
// reading: the transcript's length then, and the bytes just before that point.
struct ScriptConsoleMark {
  size_t mark = 0;
  std::string anchor;
};
// Looks for text in the transcript after the mark; when found, moves the mark to
// its end and gives true.
bool EmuConsoleTakeThrough(const std::string& transcript, const std::string& text,
                           ScriptConsoleMark& mark);
// The last n bytes of the output not yet consumed (what a failed wait shows).
std::string EmuConsoleUnreadTail(const std::string& transcript, const ScriptConsoleMark& mark,
                                 size_t n);

// ---- Board state ---------------------------------------------------------------
// Walks the two texts line by line; writes one detail line per field that
// differs; gives the number of such fields.
int EmuCompareStateTexts(const std::string& kept, const std::string& now, FILE* file);

// ---- Machine keys ----------------------------------------------------------------
// The code a machine key name types, or -1 for a name that has none.
int EmuScriptKeyNameCode(const std::string& name);
bool EmuTapChar(const ScriptHost& host, int code);
bool EmuScriptKeyCode(const ScriptHost& host, const std::string& name);

// ---- Board frames ----------------------------------------------------------------
// A board frame: 0x5C, type, payload length, payload, and the checksum that makes
// all bytes sum to 0 modulo 256.
std::string EmuBuildBoardFrame(uint8_t type, const std::string& payload);
