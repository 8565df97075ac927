// The program runner behind AC+Z, with a stand-in editor module in /rom: the
// editor's attributes going in and out, the program it names run in __main__,
// and the error line remembered for the next launch.
#include <cstring>
#include <string>

#include "firmware/files/rom_image.h"
#include "tests/python_port/port_fixture.h"

using port_fixture::Zorbel;

namespace {

std::string uvar(uint32_t v) {
  std::string out(1, static_cast<char>(v & 0x7F));
  while (v >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (v & 0x7F)));
  return out;
}
std::string record(uint32_t kind, const std::string& payload) {
  return uvar(kind) + uvar(static_cast<uint32_t>(payload.size())) + payload;
}
std::string named(uint32_t kind, const std::string& name, const std::string& inside) {
  return record(kind, uvar(static_cast<uint32_t>(name.size())) + name + inside);
}

// Says what it was given, keeps a count across launches, and asks for the
// program on the card to be run.
const char* const EDIT_PY =
    "_kept = None\n"
    "_ran = None\n"
    "_open = None\n"
    "_run = None\n"
    "ROOM = 'room'\n"
    "def main():\n"
    "    global _kept, _run\n"
    "    print('ran=%r open=%r kept=%r' % (_ran, _open, _kept))\n"
    "    _kept = (_kept or 0) + 1\n"
    "    _run = '/sd/prog.py'\n";

class Runner : public Zorbel {
 protected:
  void SetUp() override {
    Zorbel::SetUp();
    install_editor(EDIT_PY);
  }
  // /rom holds lib/edit.py with this text (read at the next interpreter start).
  static void install_editor(const char* source) {
    std::string image = record(ROMFS_KIND_IMAGE, named(ROMFS_KIND_FOLDER, "lib",
                                                       named(ROMFS_KIND_FILE, "edit.py",
                                                             record(ROMFS_KIND_DATA, source))));
    uint32_t capacity = 0;
    uint8_t* area = rom_image_for_python(&capacity);
    ASSERT_LE(image.size(), capacity);
    memcpy(area, image.data(), image.size());
  }
  void TearDown() override {
    Zorbel::TearDown();
    rom_image_reset();  // the built-in image again
  }
};

TEST_F(Runner, AcZRunsWhatTheEditorNamesAndRemembersTheErrorLine) {
  put("prog.py", "print('prog runs')\nx = 41\nraise ValueError('boom')\n");
  repl_start(nullptr);
  repl_control_key(29);
  std::string s = screen();
  EXPECT_NE(s.find("ran=None open=None kept=None\nprog runs\n"), std::string::npos) << s;
  EXPECT_NE(s.find("line 3"), std::string::npos) << s;
  EXPECT_NE(s.find("ValueError: boom"), std::string::npos) << s;
  EXPECT_EQ(row(cursor_row()).substr(0, 4), ">>> ");
  EXPECT_FALSE(python_running);
  EXPECT_EQ(python_run_depth(), 0);

  // What the program defined stays in __main__.
  enter("print(x + 1)");
  EXPECT_NE(screen().find("\n42\n>>>"), std::string::npos) << screen();

  // The next launch opens at the error line, with the queued text and the
  // editor's kept state.
  put("prog.py", "print('fixed')\n");
  repl_queue_statement("queued.py");
  clear_screen(' ');
  set_cursor(0, 0);
  repl_control_key(29);
  s = screen();
  EXPECT_NE(s.find("ran=3 open='queued.py' kept=1\nfixed\n"), std::string::npos) << s;

  // A run without an error clears the line; the queue was taken.
  clear_screen(' ');
  set_cursor(0, 0);
  repl_control_key(29);
  EXPECT_NE(screen().find("ran=None open=None kept=2\nfixed\n"), std::string::npos) << screen();
}

TEST_F(Runner, AnEditorOutOfMemoryGetsASecondTryOnAClearedHeapThenSaysSo) {
  install_editor(
      "ROOM = 'room'\n"
      "_note = None\n"
      "def main():\n"
      "    print('note=%r' % (_note,))\n"
      "    raise MemoryError()\n");
  repl_start(nullptr);
  enter("kept_by_user = 1");
  enter("__dunder_stays__ = 2");
  repl_control_key(29);
  std::string s = screen();
  // The first try, then the second with the low-memory note after freeing.
  EXPECT_NE(s.find("note=None\nnote='room'\nToo little memory for the editor: "), std::string::npos) << s;
  EXPECT_NE(s.find(" bytes free. CTRL+D starts Zorbel again."), std::string::npos) << s;
  EXPECT_EQ(row(cursor_row()).substr(0, 4), ">>> ");
  pykit::Value g = pykit::main_globals();
  EXPECT_EQ(pykit::dict_get(g, pykit::from_str("kept_by_user")), 0u);
  EXPECT_NE(pykit::dict_get(g, pykit::from_str("__dunder_stays__")), 0u);
  EXPECT_TRUE(python_alive());
}

TEST_F(Runner, VelkaRunKeepsWhatTheFileDefinesAndPassesItsExceptionOn) {
  put("part.py", "shared = 'yes'\n");
  put("bad.py", "raise OSError(5)\n");
  repl_start(nullptr);
  int here = 0;
  pykit::set_stack(&here, PYTHON_STACK_LIMIT);
  EXPECT_EQ(velka_run(pykit::from_str("/sd/part.py")), pykit::none());
  EXPECT_NE(pykit::dict_get(pykit::main_globals(), pykit::from_str("shared")), 0u);
  EXPECT_EQ(python_run_depth(), 0);
  bool raised = false;
  try {
    velka_run(pykit::from_str("bad.py"));
  } catch (pykit::PyError& e) {
    raised = pykit::is_instance(e.exc, pykit::builtin_exception("OSError"));
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(python_run_depth(), 0);
}

}  // namespace
