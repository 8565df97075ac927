/*
 * Turns script text into values. It expands "${NAME}" references, splits off a line's first word,
 * and parses strict decimal, real and hex numbers. Each parser writes its output only on success
 * and returns false otherwise.
 */
#include "script/script_text.h"

#include <cmath>
#include <cstdlib>

bool EmuExpandVariables(std::string& line,
                        const std::function<const char*(const std::string&)>& lookup) {
  int replacements = 0;
  for (;;) {
    size_t open = line.find("${");
    if (open == std::string::npos) return true;
    // Both returns come before the bound check. A line ending in an unclosed "${" or with no
    // references left therefore succeeds, even right after the thousandth replacement.
    size_t close = line.find('}', open);
    if (close == std::string::npos) return true;
    if (replacements >= kMaxExpansions) return false;
    std::string name = line.substr(open + 2, close - open - 2);
    const char* value = lookup(name);
    std::string text = value ? value : "";
    // The new size is checked before replacing, so the line never exceeds the bound. For example,
    // "a${X}b" (6 bytes) with X = "hello" loses the 4-byte reference and gains 5 bytes, giving 7.
    if (line.size() - (close + 1 - open) + text.size() > kMaxExpandedLength) return false;
    line.replace(open, close + 1 - open, text);
    ++replacements;
  }
}

const char* EmuScriptGetenv(const std::string& name) { return std::getenv(name.c_str()); }

ScriptLine EmuSplitScriptLine(const std::string& line) {
  ScriptLine out;
  EmuSplitWord(line, out.command, out.arguments);
  return out;
}

void EmuSplitWord(const std::string& text, std::string& word, std::string& rest) {
  size_t space = text.find(' ');
  if (space == std::string::npos) {
    word = text;
    rest.clear();
  } else {
    word = text.substr(0, space);
    rest = text.substr(space + 1);
  }
}

bool EmuParseDecimal(const std::string& text, int64_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size()) return false;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    // The check ensures value * 10 + 9 still fits in int64_t before the next digit is added, so
    // the multiply can never overflow.
    if (value > (INT64_MAX - 9) / 10) return false;
    value = value * 10 + (c - '0');
  }
  out = negative ? -value : value;
  return true;
}

namespace {

// One to max_digits hex digits, with or without a leading 0x.
bool parse_hex(const std::string& text, size_t max_digits, uint32_t& out) {
  size_t i = 0;
  // "0x" alone fails the size > 2 test, so i stays 0 and the 'x' is later refused as a digit.
  // Because i is 2 only when size > 2, size - i cannot underflow.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
  if (text.size() - i < 1 || text.size() - i > max_digits) return false;
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * 16 + digit;
  }
  out = value;
  return true;
}

}  // namespace

bool EmuParseHexByte(const std::string& text, uint8_t& out) {
  uint32_t value;
  if (!parse_hex(text, 2, value)) return false;
  // With at most two hex digits the value is at most 0xFF, so the cast loses nothing.
  out = static_cast<uint8_t>(value);
  return true;
}

bool EmuParseHexColour(const std::string& text, uint32_t& out) { return parse_hex(text, 6, out); }

bool EmuParseReal(const std::string& text, double& out) {
  // The character filter refuses forms that strtod would accept, such as "inf", "nan", hex floats
  // and leading spaces.
  if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // The end check refuses partial parses, such as "1e" stopping after "1". The isfinite check
  // refuses overflows, such as "1e999".
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return false;
  out = value;
  return true;
}
