#!/usr/bin/env python3
"""The layer checks on small pieces of source: which statements count as a
file's mutable state, and which declarations stand in the wrong layer."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import file_state  # noqa: E402
import include_layers  # noqa: E402


def names(text):
    return [name for _, name in file_state.scan(text)]


class FileStateTest(unittest.TestCase):
    def test_what_counts_as_state(self):
        cases = [
            ("uint8_t a = 0, b = 0;", ["a", "b"]),
            ("uint8_t buf[4] = {1, 2, 3, 4};", ["buf"]),
            ("std::map<int, int> table;", ["table"]),
            ("static std::atomic<bool> flag{false};", ["flag"]),
            ("std::atomic<const uint8_t*> source{nullptr};", ["source"]),
            ("const char* name = \"x\";", ["name"]),  # the pointer moves
            ("void (*hook)(int) = nullptr;", ["hook"]),
            ("static struct { int a; } state;", ["state"]),
            ("namespace { int hidden; }", ["hidden"]),
            ("namespace outer { namespace { int deep = 1; } }", ["deep"]),
            ("int Type::member = 0;", ["member"]),
            ("int f() { static int calls = 0; static const int k = 1; int local = 2; return calls++ + k + local; }",
             ["calls"]),
            ("void g() { if (true) { static uint8_t seen[3] = {0, 1, 2}; } }", ["seen"]),
            # Not state: constants, references, declarations of elsewhere, types, functions.
            ("const char* const name = \"x\";", []),
            ("constexpr int k = 3;", []),
            ("const uint16_t palette[2] = {1, 2};", []),
            ("ScreenShadow& s = screen_shadow;", []),
            ("extern int x;", []),
            ("using Alias = int;", []),
            ("using Call = int(int argc); Call f_a, f_b;", []),  # functions of a function type
            ("using Hook = void (*)(int); Hook hook;", ["hook"]),
            ("struct Foo { int a; static int b; };", []),
            ("enum class Kind : uint8_t { A, B };", []),
            ("void f(int x);", []),
            ("static void f(int x) { int y = x; }", []),
            # What follows a template with a default argument, or an operator, is still read.
            ("template <class T> T pick(T a, T b = T()) { return a; } int after = 1;", ["after"]),
            ("bool operator==(const A& a, const A& b) { return true; } int after;", ["after"]),
            ("auto f() -> int { static int n; return n; } int x;", ["n", "x"]),
            # Comments and strings hold no code.
            ("// int commented;\n/* int block; */ const char* s = \"int fake;\";", ["s"]),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(names(text), expected)

    def test_fails_above_the_limit(self):
        cases = [
            ("firmware", file_state.LIMIT, 0),
            ("firmware/apps/x", file_state.LIMIT + 1, 1),
            ("emulator", file_state.LIMIT + 1, 1),
            ("python", file_state.LIMIT + 1, 1),
            ("python/kit", file_state.LIMIT + 1, 0),  # the interpreter stands apart
            ("boards/video", file_state.LIMIT + 1, 0),
        ]
        for folder, count, status in cases:
            with self.subTest(folder=folder, count=count), tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.join(root, folder))
                with open(os.path.join(root, folder, "many.cpp"), "w") as f:
                    f.write("".join(f"uint8_t v{i} = 0;\n" for i in range(count)))
                run = subprocess.run([sys.executable, os.path.join(HERE, "file_state.py"), root],
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode, status, run.stdout)


class DeclarationTest(unittest.TestCase):
    def test_declaration_beside_its_definition(self):
        texts = {
            "emulator/keys.h": "void EmuPost(const char* name);\nvoid EmuOwn();\nextern int shared;\n"
                               "void EmuNowhere();\n",
            "emulator/keys.cpp": "void EmuOwn() {}\n",
            "front/window.cpp": "bool EmuPost(const char* name) { return name; }\n"
                                "namespace { void EmuOwn() {} }\nstatic void EmuNowhere() {}\n",
        }
        self.assertEqual(include_layers.misplaced_declarations(texts),
                         [("emulator/keys.h", 1, "EmuPost", ["front"])])


if __name__ == "__main__":
    unittest.main()
