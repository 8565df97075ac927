// The REPL continuation test (pykit::needs_more_input) against python3's
// codeop.compile_command(text, '<stdin>', 'single') for the same inputs: the
// answers below were produced by it (python 3.11) when the table was
// written. "more" (it returned None) must give true; "complete" (it compiled)
// and "error" (SyntaxError) must give false, so the REPL runs the text and
// reports the error.
#include <gtest/gtest.h>

#include <cstring>

#include "python/kit/kit.h"

namespace {

// Case pairs one REPL buffer with the verdict codeop gave for it; the test only asks whether that
// verdict is "more".
struct Case {
  // The whole buffer typed so far, lines joined by "\n"; a trailing newline or indent changes the
  // answer: "def f(): return 1" needs more, while "def f(): return 1\n" is complete, and "if x:\n
  // y = 1\n    " needs more again.
  const char* text;
  // Any string other than "more" makes the test expect false, so a misspelt verdict here reads as
  // "complete" rather than failing.
  const char* codeop;  // "more", "complete" or "error"
};

// Unclosed brackets, unclosed triple quotes, a trailing backslash and an open compound statement
// ask for more. A single-quoted string left open, or a second statement after a finished one, is
// an error even with a bracket still open: "x = 1\ny = (" gives false. The same operator can fall
// either way: "(1 +" needs more, but "1 +" is an error.
const Case cases[] = {
    {"x = 1", "complete"},
    {"", "complete"},
    {"# comment", "complete"},
    {"print('a')  # c", "complete"},
    {"x = 1; y = 2", "complete"},
    {"x = 1\n", "complete"},
    {"if x:", "more"},
    {"if x:\n    y = 1", "more"},
    {"if x:\n    y = 1\n", "complete"},
    {"if x:\n    y = 1\n\n", "complete"},
    {"if x:\n    y = 1\n    ", "more"},
    {"if x:\n", "more"},
    {"if x:\n\n", "more"},
    {"if x:\n    y = 1\nz = 2", "error"},
    {"if x:\n    pass\nelse:", "more"},
    {"if x:\n    pass\nelse:\n    pass\n\n", "complete"},
    {"for i in range(3):\n    print(i)\nelse:", "more"},
    {"def f():", "more"},
    {"def f(): return 1", "more"},
    {"def f(): return 1\n", "complete"},
    {"if 1: pass", "more"},
    {"class A:\n    pass\n", "complete"},
    {"class A:\n    pass\n\n", "complete"},
    {"try:\n    x\nexcept:\n    pass", "more"},
    {"try:\n    x\n", "more"},
    {"while True:\n    pass\n  ", "more"},
    {"with open(x) as f:", "more"},
    {"@dec", "more"},
    {"@dec\ndef f(): pass", "more"},
    {"@dec\ndef f(): pass\n\n", "complete"},
    {"(1,", "more"},
    {"[1, 2", "more"},
    {"{'a':", "more"},
    {"x = (1 +\n 2)", "complete"},
    {"x = [\n1,\n2\n]", "complete"},
    {"[1,\n\n", "more"},
    {"f(x for x in", "more"},
    {"lambda: (", "more"},
    {"x = [i for i in\n range(3)]", "complete"},
    {"if (a and\n b):", "more"},
    {"if x:\n    y = (1,\n", "more"},
    {"'''abc", "more"},
    {"\"\"\"abc\ndef", "more"},
    {"'abc", "error"},
    {"def f():\n    '''doc", "more"},
    {"x = 1 + \\", "more"},
    {"x = 1 + \\\n2", "complete"},
    {"x = )", "error"},
    {"  x = 1", "error"},
    {"else:", "error"},
    {"x = 1 if y else", "error"},
    {"x = f'{1 +", "error"},
    {"1 +", "error"},
    {"(1 +", "more"},
    {"return", "error"},
    {"for x in y:\n    if x:\n        break\n", "complete"},
    {"for x in y:\n    if x:\n        break\n\n", "complete"},
    {"x = {\n'a': 1,\n}", "complete"},
    {"print(\"a\"", "more"},
    {"def f(a,\n      b):\n    return a\n", "complete"},
    {"def f(a,\n      b):\n    return a\n\n", "complete"},
    {"x = '''a\nb'''", "complete"},
    {"x = 5 # (", "complete"},
    {"s = '('", "complete"},
    {"if x:\n  # comment only\n", "more"},
    {"if x:\n    y = 1 +", "error"},
    {"if x:\n    y = )", "error"},
    {"try:\n    x\n\n", "more"},
    {"if x:\n    pass\nelse", "error"},
    {"def f(:", "error"},
    {"if x", "error"},
    {"for", "error"},
    {"class", "error"},
    {"if x:\n  y = 1\n else:", "error"},
    {"x = 1\nif y:", "error"},
    {"x = 1\ny = 2", "error"},
    {"if x:\n    pass\nelif y:", "more"},
    {"while x:\n    y = [1,\n", "more"},
    {"try:\n    x\nfinally:\n    y\n", "complete"},
    {"def f():\n    return (1 +\n        2)\n", "complete"},
    {"x = (yield)", "error"},
    {"if x: y = 1; z = 2\n", "complete"},
    {"pass", "complete"},
    {"if x:\n\ty = 1\n", "complete"},
    {"class A(B,", "more"},
    {"class A(B):\n    def f(self):\n        pass\n", "complete"},
    {"class A(B):\n    def f(self):\n        pass\n\n    def g(self):\n        pass\n", "complete"},
    {"if x:\n    y = 1\n\n    z = 2\n", "complete"},
    {"for x in y: pass\n", "complete"},
    {"del", "error"},
    {"import", "error"},
    {"from x import (a,\n b)", "complete"},
    {"from x import (a,", "more"},
    {"assert x,", "error"},
    {"x +=", "error"},
    {"x = [1, 2,]", "complete"},
    {"{", "more"},
    {"x = 1 # '''", "complete"},
    {"x = 1\ny = (", "error"},
    {"(1, # note", "more"},
    {"f(a,\n  b", "more"},
    {"('''abc", "more"},
    {"x = [1,\n 2] + [", "more"},
    {"if x:\n    f(1,\n      2)\n", "complete"},
    {"if x:\n    f(1,\n      2)", "more"},
    {"d = {1: (2,\n", "more"},
    {"x = (1 +\n", "more"},
    {"print(f'{x}',", "more"},
    {"x = [1, 2)]", "error"},
    {"x = (1\ny = 2", "error"},
};

// Each case gets its own EXPECT, so one disagreement does not hide the rest, and the failure
// message shows the input and codeop's verdict.
TEST(ReplInput, AgreesWithCodeopOnEveryInput) {
  // Both "complete" and "error" expect false. For "'abc", the REPL stops asking for lines and runs
  // the text, which then raises the SyntaxError.
  for (const Case& c : cases)
    EXPECT_EQ(pykit::needs_more_input(c.text), strcmp(c.codeop, "more") == 0)
        << "input: \"" << c.text << "\" (codeop: " << c.codeop << ")";
}

}  // namespace
