/*
 * Tests the script text helpers: expanding ${NAME} references through a lookup callable, splitting
 * a line into its command and arguments, and parsing decimal, hex byte and real numbers. Env is a
 * map-backed lookup, and it returns nullptr for an unset name, which expansion replaces with
 * nothing. Expansion is checked for its resulting text and for its boolean, which turns false once
 * the expansion count or the length bound is reached.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "script/script_text.h"

namespace {

struct Env {
  std::map<std::string, std::string> values;
  // The pointer refers to the string stored in the map, so it stays valid while this Env and its
  // map are unchanged.
  const char* operator()(const std::string& name) const {
    auto found = values.find(name);
    return found == values.end() ? nullptr : found->second.c_str();
  }
};

TEST(ScriptExpand, Cases) {
  Env env{{{"K", "RETURN"}, {"A", "x${B}y"}, {"B", "b"}, {"EMPTY", ""}}};
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"key ${K} 3", "key RETURN 3"},
      {"key ${UNSET} 3", "key  3"},
      {"a ${A} c", "a xby c"},             // a value's own references expand in turn
      {"${K}${K}", "RETURNRETURN"},
      {"waitfor ${K", "waitfor ${K"},      // no closing brace: stays as it is
      {"x } ${K}", "x } RETURN"},          // a brace before "${" is plain text
      {"${EMPTY}quit", "quit"},
      {"${}", ""},
      {"$K {K}", "$K {K}"},
  };
  for (const Case& c : cases) {
    std::string line = c.in;
    EXPECT_TRUE(EmuExpandVariables(line, env)) << c.in;
    EXPECT_EQ(line, c.out) << c.in;
  }
}

TEST(ScriptExpand, RescansFromTheStartOfTheLine) {
  // "${" + "X}" only meets once the first reference is replaced.
  Env env{{{"OPEN", "${"}, {"X", "done"}}};
  std::string line = "${OPEN}X}";
  EXPECT_TRUE(EmuExpandVariables(line, env));
  // Traced: "${OPEN}X}" becomes "${X}", which expands to "done" only because scanning begins again
  // at the start of the line.
  EXPECT_EQ(line, "done");
}

TEST(ScriptExpand, SelfReferenceStopsAtTheBound) {
  // A name whose value is itself never settles, so expansion reports false instead of looping.
  Env loop{{{"A", "${A}"}}};
  std::string line = "type ${A}";
  EXPECT_FALSE(EmuExpandVariables(line, loop));

  Env through{{{"A", "${B}"}, {"B", "${A}"}}};
  line = "${A}";
  EXPECT_FALSE(EmuExpandVariables(line, through));

  // Doubling at each step: the length bound stops it long before the count would.
  Env doubling{{{"A", "aaaaaaaa${A}${A}"}}};
  line = "${A}";
  EXPECT_FALSE(EmuExpandVariables(line, doubling));
  // Even when expansion fails, the line is left no longer than kMaxExpandedLength.
  EXPECT_LE(line.size(), kMaxExpandedLength);
}

TEST(ScriptExpand, ManyDistinctReferencesWithinTheBoundExpand) {
  Env env{{{"V", "v"}}};
  std::string line;
  // Exactly kMaxExpansions references still succeed; the loop at 215 adds one more, and that line
  // fails.
  for (int i = 0; i < kMaxExpansions; ++i) line += "${V}";
  EXPECT_TRUE(EmuExpandVariables(line, env));
  EXPECT_EQ(line, std::string(kMaxExpansions, 'v'));
  std::string more;  // one more than the bound allows
  for (int i = 0; i <= kMaxExpansions; ++i) more += "${V}";
  EXPECT_FALSE(EmuExpandVariables(more, env));
}

TEST(ScriptSplit, CommandIsTextBeforeTheFirstSpace) {
  struct Case {
    const char* line;
    const char* command;
    const char* arguments;
  } cases[] = {
      {"quit", "quit", ""},
      {"key a 3", "key", "a 3"},
      {"waitfor  two  spaces ", "waitfor", " two  spaces "},
      {" key a", "", "key a"},
      {"type ", "type", ""},
  };
  for (const Case& c : cases) {
    // Only the first space separates the two parts, so a leading space gives an empty command, and
    // further spaces stay in the arguments.
    ScriptLine split = EmuSplitScriptLine(c.line);
    EXPECT_EQ(split.command, c.command) << c.line;
    EXPECT_EQ(split.arguments, c.arguments) << c.line;
  }
}

TEST(ScriptNumbers, DecimalAndHex) {
  int64_t v = 0;
  EXPECT_TRUE(EmuParseDecimal("250", v));
  EXPECT_EQ(v, 250);
  EXPECT_TRUE(EmuParseDecimal("-5", v));
  EXPECT_EQ(v, -5);
  // These are refused: empty text, a lone sign, trailing letters, a hex prefix, a leading space,
  // and a value outside the int64 range.
  for (const char* bad : {"", "-", "12a", "0x10", " 1", "99999999999999999999"}) {
    EXPECT_FALSE(EmuParseDecimal(bad, v)) << bad;
  }
  uint8_t b = 0;
  EXPECT_TRUE(EmuParseHexByte("5c", b));
  EXPECT_EQ(b, 0x5C);
  EXPECT_TRUE(EmuParseHexByte("0xFF", b));
  EXPECT_EQ(b, 0xFF);
  EXPECT_TRUE(EmuParseHexByte("7", b));
  EXPECT_EQ(b, 7);
  // At most two hex digits after an optional 0x are taken, and a sign is refused.
  for (const char* bad : {"", "100", "g1", "0x", "-1"}) EXPECT_FALSE(EmuParseHexByte(bad, b)) << bad;
  double r = 0;
  EXPECT_TRUE(EmuParseReal("431.2", r));
  EXPECT_EQ(r, 431.2);
  EXPECT_TRUE(EmuParseReal("-2.5e1", r));
  EXPECT_EQ(r, -25.0);
  // Hex forms and non-finite results are refused, including "1e999", which overflows to infinity.
  for (const char* bad : {"", "1.5x", "inf", "nan", "0x10", " 1", "1e999"}) {
    EXPECT_FALSE(EmuParseReal(bad, r)) << bad;
  }
}

}  // namespace
