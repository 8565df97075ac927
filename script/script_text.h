// Script lines: variable expansion and the split into command and arguments.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// A value may itself hold "${...}" references, which are expanded in turn, so a
// variable that refers back to itself would never end. The expansion stops after
// this many replacements, or once the line grows past this many bytes.
constexpr int kMaxExpansions = 1000;
constexpr size_t kMaxExpandedLength = 65536;

// Replaces "${NAME}" by the value lookup gives (nothing when it gives null),
// searching again from the start of the line after each replacement; a "${"
// without a closing "}" stays. False when a bound was hit (the line is then
// left part-expanded and must not run).
bool EmuExpandVariables(std::string& line,
                        const std::function<const char*(const std::string&)>& lookup);

// The environment as the lookup.
const char* EmuScriptGetenv(const std::string& name);

struct ScriptLine {
  std::string command;    // text before the first space (all when there is none)
  std::string arguments;  // everything after that first space
};
ScriptLine EmuSplitScriptLine(const std::string& line);

// The first word of text (up to the first space) and the rest after that space.
void EmuSplitWord(const std::string& text, std::string& word, std::string& rest);

// Strict decimal number (optional sign, digits, nothing else).
bool EmuParseDecimal(const std::string& text, int64_t& out);
// Strict decimal real number ("440", "-2.5", "1e3"; no infinity, no hex).
bool EmuParseReal(const std::string& text, double& out);
// Strict hexadecimal byte (one or two digits, optional 0x).
bool EmuParseHexByte(const std::string& text, uint8_t& out);
// Strict hexadecimal 0xRRGGBB colour (one to six digits, optional 0x).
bool EmuParseHexColour(const std::string& text, uint32_t& out);
