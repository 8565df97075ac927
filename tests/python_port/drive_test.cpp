// VelkaDrive on a temporary card folder: paths, files written and read back,
// and file-layer results as Python exceptions.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "python/py_errno.h"
#include "tests/support/ordinary_user.h"
#include "tests/python_port/port_fixture.h"

using port_fixture::Zorbel;

namespace {

class Drive : public Zorbel {
 protected:
  void SetUp() override {
    Zorbel::SetUp();
    repl_start(nullptr);
    ASSERT_TRUE(python_alive());
    ASSERT_NE(python_drive(DRIVE_SD), 0u);
    pykit::dict_set(pykit::main_globals(), pykit::from_str("sd"), python_drive(DRIVE_SD));
  }

  // Runs Python text in __main__; "" when it ran, else the exception printed.
  static std::string run(const char* src) {
    int here = 0;
    pykit::set_stack(&here, PYTHON_STACK_LIMIT);
    try {
      pykit::exec_source(src, "<test>", 0, pykit::main_globals());
    } catch (pykit::PyError& e) {
      std::string out;
      static std::string* sink;
      sink = &out;
      pykit::print_exception(e.exc, [](const char* s, size_t n) { sink->append(s, n); });
      return out.empty() ? "?" : out;
    }
    return "";
  }
  static pykit::Value global(const char* name) {
    pykit::Value v = pykit::dict_get(pykit::main_globals(), pykit::from_str(name));
    EXPECT_NE(v, 0u) << name;
    return v;
  }
  static std::string text(const char* name) {
    size_t n = 0;
    const char* p = pykit::str_data(global(name), &n);
    return std::string(p, n);
  }
  static int64_t number(const char* name) { return pykit::to_int(global(name)); }
  // The errno of the OSError a statement raises (0: none, -1: another exception).
  static int64_t errno_of(const char* statement) {
    std::string src = std::string("try:\n  ") + statement +
                      "\n  err = 0\nexcept OSError as e:\n  err = e.args[0]\nexcept BaseException:\n  err = -1\n";
    EXPECT_EQ(run(src.c_str()), "");
    return number("err");
  }
};

TEST(DriveErrors, FileLayerResultsBecomeTheMachinesErrnoNumbers) {
  const int want[] = {0, PY_EIO, PY_ENOENT, PY_EEXIST, PY_ENOENT, PY_EEXIST, PY_ENODEV, PY_EINVAL, PY_EIO,
                      PY_ETIMEDOUT, -1 /* KeyboardInterrupt */, PY_EACCES, PY_EIO};
  for (int r = 0; r < 13; r++) EXPECT_EQ(drive_errno(static_cast<FileResult>(r)), want[r]) << r;
  // The numbers are the machine's, not the host's.
  EXPECT_EQ(PY_ETIMEDOUT, 138);
  EXPECT_EQ(PY_EALREADY, 103);
  EXPECT_EQ(PY_ENOTDIR, 20);
  EXPECT_EQ(PY_EACCES, 13);
}

TEST_F(Drive, FileWrittenThroughSdLandsInTheCardFolderAndReadsBack) {
  ASSERT_EQ(run("sd.mkdir('/docs')\n"
                "sd.chdir('docs')\n"
                "cwd = sd.getcwd()\n"
                "f = sd.open('../hello.txt', 'w')\n"
                "n = f.write('h\\u00e9llo\\nworld\\n')\n"
                "f.close()\n"),
            "");
  EXPECT_EQ(text("cwd"), "/docs");
  EXPECT_EQ(number("n"), 12);  // characters, not the 13 bytes
  EXPECT_EQ(slurp("hello.txt"), "h\xc3\xa9llo\nworld\n");

  ASSERT_EQ(run("f = sd.open('/hello.txt')\n"
                "two = f.read(2)\n"
                "rest = f.readline()\n"
                "pos = f.tell()\n"
                "lines = [l for l in f]\n"
                "f.seek(0)\n"
                "raw = sd.open('/hello.txt', 'rb').read(3)\n"
                "f.seek(-2, 2)\n"
                "tail = f.read()\n"
                "f.close()\n"
                "st = sd.stat('/hello.txt')\n"
                "listing = sorted(sd.ilistdir('/'))\n"),
            "");
  EXPECT_EQ(text("two"), "h\xc3\xa9");  // two characters, three bytes
  EXPECT_EQ(text("rest"), "llo\n");
  EXPECT_EQ(number("pos"), 7);
  EXPECT_EQ(run("assert lines == ['world\\n'], lines\n"
                "assert raw == b'h\\xc3\\xa9', raw\n"
                "assert tail == 'd\\n', tail\n"
                "assert st[0] == 0x8000 and st[6] == 13 and len(st) == 10, st\n"
                "assert listing[0][:3] == ('docs', 0x4000, 0), listing\n"
                "assert listing[1] == ('hello.txt', 0x8000, 0, 13) and len(listing) == 2, listing\n"),
            "");

  // Appending adds at the end.
  ASSERT_EQ(run("with sd.open('/hello.txt', 'ab') as f:\n  f.write(b'!')\n"), "");
  EXPECT_EQ(slurp("hello.txt"), "h\xc3\xa9llo\nworld\n!");
}

TEST_F(Drive, FailuresRaiseTheirErrnoNumbers) {
  put("file.txt", "abc");
  EXPECT_EQ(errno_of("sd.open('/missing.txt')"), PY_ENOENT);
  EXPECT_EQ(errno_of("sd.chdir('/file.txt')"), PY_ENOTDIR);
  EXPECT_EQ(errno_of("sd.chdir('/nowhere')"), PY_ENOENT);
  EXPECT_EQ(errno_of("sd.stat('/nowhere')"), PY_ENOENT);
  EXPECT_EQ(errno_of("sd.mkdir('/file.txt')"), PY_EEXIST);
  EXPECT_EQ(errno_of("sd.open('/' + 'n' * 127)"), PY_EINVAL);  // 128 characters
  EXPECT_EQ(errno_of("sd.mount(True, False)"), PY_EPERM);
  EXPECT_EQ(errno_of("sd.mount(False, False)"), 0);

  // Seeks: only in files opened for reading, never before the start.
  EXPECT_EQ(errno_of("sd.open('/w.txt', 'w').seek(0)"), PY_EINVAL);
  ASSERT_EQ(run("f = sd.open('/file.txt', 'rb')\nf.read(1)\n"), "");
  EXPECT_EQ(errno_of("f.seek(-2, 1)"), PY_EINVAL);
  EXPECT_EQ(errno_of("f.seek(-1)"), PY_EINVAL);
  ASSERT_EQ(run("where = f.tell()\nnext_byte = f.read(1)\n"), "");
  EXPECT_EQ(number("where"), 1);
  EXPECT_EQ(run("assert next_byte == b'b'\n"), "");
  EXPECT_EQ(errno_of("f.write(b'x')"), PY_EBADF);
  ASSERT_EQ(run("f.close()\n"), "");
  EXPECT_EQ(errno_of("f.read()"), PY_EBADF);
  EXPECT_EQ(errno_of("f.seek(0)"), PY_EBADF);

  // Mode letters are strict.
  EXPECT_NE(run("sd.open('/file.txt', 'rw')").find("ValueError: invalid mode"), std::string::npos);
  EXPECT_NE(run("sd.open('/file.txt', 'r+')").find("ValueError: invalid mode"), std::string::npos);
  EXPECT_NE(run("sd.open('/file.txt', 'tb')").find("ValueError: can't have text and binary mode at once"),
            std::string::npos);
  // a text file writes strs, a binary one bytes
  EXPECT_NE(run("sd.open('/t.txt', 'w').write(b'x')").find("TypeError: write() argument must be str, not bytes"),
            std::string::npos);
  EXPECT_NE(run("sd.open('/t.txt', 'wb').write('x')").find("TypeError: a bytes-like object is required, not 'str'"),
            std::string::npos);
  ASSERT_EQ(run("n = sd.open('/t.txt', 'wb').write(bytearray(b'\\xc3\\xa9'))\n"), "");
  EXPECT_EQ(number("n"), 2);
}

TEST_F(Drive, ErrorsReadAsTheErrnoNameAndKeepTheirNumber) {
  // the traceback at the prompt
  std::string out = run("sd.open('/missing.txt')");
  EXPECT_NE(out.find("OSError: [Errno 2] ENOENT\n"), std::string::npos) << out;
  // str(), print() and repr() of one caught, its number where it was
  ASSERT_EQ(run("try:\n  sd.chdir('/nowhere')\nexcept OSError as e:\n  err = e\n"), "");
  EXPECT_EQ(run("assert str(err) == '[Errno 2] ENOENT', str(err)\n"
                "assert err.errno == 2 and err.args == (2, 'ENOENT') and err.strerror == 'ENOENT', err.args\n"
                "assert repr(err) == \"OSError(2, 'ENOENT')\", repr(err)\n"),
            "");
  ASSERT_EQ(run("try:\n  sd.open('/' + 'n' * 127)\nexcept OSError as e:\n  err = e\n"), "");
  EXPECT_EQ(run("assert str(err) == '[Errno 22] EINVAL', str(err)\n"), "");
  // a program's own OSError reads as python3 prints it
  EXPECT_EQ(run("assert str(OSError(2)) == '2' and repr(OSError(2)) == 'OSError(2)'\n"
                "assert str(OSError(2, 'gone')) == '[Errno 2] gone'\n"),
            "");
}

TEST_F(Drive, ThirteenthFileIsRefusedUntilUnreachableFilesAreCollected) {
  put("f.txt", "x");
  ASSERT_EQ(run("fs = [sd.open('/f.txt') for i in range(12)]\n"), "");
  for (uint8_t h = 0; h < PY_FILE_HANDLES; h++) EXPECT_TRUE(python_handle_taken(h)) << int(h);
  EXPECT_EQ(errno_of("sd.open('/f.txt')"), PY_EMFILE);
  ASSERT_EQ(run("fs = None\ng = sd.open('/f.txt')\nfirst = g.read()\n"), "");
  EXPECT_EQ(text("first"), "x");
}

TEST_F(Drive, BreakThatStoppedAFileOperationIsTakenOutOfTheRingOnce) {
  keys({'a', 24, 'b', 24});
  bool interrupted = false;
  try {
    drive_error_raise(FILE_STOPPED);
  } catch (pykit::PyError& e) {
    interrupted = pykit::is_instance(e.exc, pykit::builtin_exception("KeyboardInterrupt"));
  }
  EXPECT_TRUE(interrupted);
  python_take_stop_key();
  EXPECT_EQ(ring(), "ab\x18");
}

}  // namespace

namespace {

// What a user types: open() and os over the mounts, import from the card,
// and files in /rom.
TEST_F(Drive, ProgramsReachSdAndRomThroughOpenOsAndImport) {
  put("lib/helper.py", "VALUE = 41 + 1\n");
  put("top.py", "NAME = 'top'\n");
  ASSERT_EQ(run("import os\n"
                "here = os.getcwd()\n"
                "with open('/sd/notes.txt', 'w') as f:\n"
                "  f.write('line one\\n')\n"
                "os.mkdir('sub')\n"
                "os.chdir('sub')\n"
                "back = open('../notes.txt').read()\n"
                "os.chdir('/sd')\n"
                "names = sorted(os.listdir())\n"
                "import helper, top\n"
                "got = (helper.VALUE, top.NAME)\n"
                "os.rename('notes.txt', 'kept.txt')\n"
                "os.remove('/sd/top.py')\n"
                "rom = os.listdir('/rom')\n"
                "help_text = open('/rom/lib/pyhelp/help/help.txt', 'rb').read()\n"),
            "");
  EXPECT_EQ(text("here"), "/sd");
  EXPECT_EQ(text("back"), "line one\n");
  EXPECT_EQ(run("assert names == ['lib', 'notes.txt', 'sub', 'top.py'], names\n"
                "assert got == (42, 'top'), got\n"
                "assert 'lib' in rom, rom\n"
                "assert len(help_text) > 0\n"),
            "");
  EXPECT_EQ(slurp("kept.txt"), "line one\n");
  EXPECT_FALSE(std::filesystem::exists(host("top.py")));
  EXPECT_EQ(errno_of("open('/sd/nothing.txt')"), PY_ENOENT);
  EXPECT_EQ(errno_of("os.chdir('/sd/kept.txt')"), PY_ENOTDIR);
  // open() on the card takes the machine's mode letters: none but b or t is
  // a read, a second access letter or another letter is "invalid mode"
  ASSERT_EQ(run("raw = open('/sd/kept.txt', 'b').read()\nplain = open('kept.txt', '').read()\n"), "");
  EXPECT_EQ(run("assert raw == b'line one\\n' and plain == 'line one\\n', (raw, plain)\n"), "");
  for (const char* mode : {"rw", "r+", "x"})
    EXPECT_NE(run((std::string("open('/sd/kept.txt', '") + mode + "')").c_str()).find("ValueError: invalid mode\n"),
              std::string::npos)
        << mode;
}

// A listing holds only names a program can open: a host name longer than a
// card name may be is left out rather than cut into a name of nothing.
TEST_F(Drive, EveryListedNameOpens) {
  const std::string fits(63, 'a');
  put(fits, "x");
  put(std::string(64, 'b'), "y");
  put(std::string(255, 'c'), "z");
  ASSERT_EQ(run("import os\n"
                "names = os.listdir('/sd')\n"
                "opened = [open('/sd/' + n).read() for n in names]\n"),
            "");
  EXPECT_EQ(run(("assert names == ['" + fits + "'] and opened == ['x'], names").c_str()), "");
}

// What the host does not allow is EACCES, not a missing file; a card the host
// lets be read but not written is read.
TEST_F(Drive, TheHostsRefusalsAreEaccesAndAReadOnlyCardIsRead) {
  put("secret.txt", "s");
  put("open.txt", "o");
  std::filesystem::permissions(host("secret.txt"), std::filesystem::perms::none);
  std::filesystem::permissions(card_, std::filesystem::perms(0555));
  {
    OrdinaryUser ordinary;
    card_state = CARD_TEST_FAILED;
    ASSERT_TRUE(EmuCardBegin());  // mounted as the user sees it
    ASSERT_EQ(run("import os"), "");
    EXPECT_EQ(errno_of("open('/sd/secret.txt')"), PY_EACCES);
    EXPECT_EQ(errno_of("assert open('/sd/open.txt').read() == 'o'"), 0);
    EXPECT_EQ(errno_of("assert sorted(os.listdir('/sd')) == ['open.txt', 'secret.txt']"), 0);
    EXPECT_EQ(errno_of("open('/sd/new.txt', 'w')"), PY_EACCES);
    EXPECT_EQ(errno_of("open('/sd/open.txt', 'a')"), PY_EACCES);
    EXPECT_EQ(errno_of("os.mkdir('/sd/d')"), PY_EACCES);
    EXPECT_EQ(errno_of("os.remove('/sd/open.txt')"), PY_EACCES);
  }
  std::filesystem::permissions(card_, std::filesystem::perms::owner_all);
}

// A file whose folder goes while a program writes it: the loss is told, at
// the next write or at the close, never passed over.
TEST_F(Drive, AFileWhoseFolderIsRemovedWhileWrittenFailsLoudly) {
  std::filesystem::create_directory(host("d"));
  std::filesystem::create_directory(host("e"));
  ASSERT_EQ(run("f = open('/sd/d/f.txt', 'w')\n"
                "f.write('abc')\n"
                "g = open('/sd/e/g.txt', 'w')\n"
                "g.write('abc')\n"),
            "");
  std::filesystem::remove_all(host("d"));
  std::filesystem::remove_all(host("e"));
  EXPECT_EQ(errno_of("f.write('more')"), PY_EIO);
  EXPECT_EQ(errno_of("f.close()"), PY_EIO);
  EXPECT_EQ(errno_of("g.close()"), PY_EIO);
}

// os.rename keeps an existing target; os.replace takes its place and keeps the
// file it moves when it cannot.
TEST_F(Drive, ReplaceTakesTheTargetsPlaceOrLeavesBothAlone) {
  put("new.txt", "new");
  put("old.txt", "old");
  std::filesystem::create_directory(host("folder"));
  ASSERT_EQ(run("import os"), "");
  EXPECT_EQ(errno_of("os.rename('/sd/new.txt', '/sd/old.txt')"), PY_EEXIST);
  EXPECT_EQ(errno_of("os.replace('/sd/new.txt', '/sd/folder')"), PY_EEXIST);
  EXPECT_EQ(errno_of("os.replace('/sd/none.txt', '/sd/old.txt')"), PY_ENOENT);
  EXPECT_EQ(errno_of("os.replace('/sd/new.txt', '/rom/old.txt')"), PY_EINVAL);
  EXPECT_EQ(slurp("new.txt"), "new");
  EXPECT_EQ(slurp("old.txt"), "old");
  EXPECT_EQ(errno_of("os.replace('/sd/new.txt', '/sd/OLD.TXT')"), 0);
  EXPECT_EQ(slurp("old.txt"), "new");
  EXPECT_FALSE(std::filesystem::exists(host("new.txt")));
  // A folder moves only to a free name.
  EXPECT_EQ(errno_of("os.replace('/sd/folder', '/sd/old.txt')"), PY_EEXIST);
  EXPECT_EQ(errno_of("os.replace('/sd/folder', '/sd/moved')"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(host("moved")));
  EXPECT_EQ(slurp("old.txt"), "new");
}

}  // namespace

namespace {

// While it lives, the process may take only `extra` bytes of address space
// beyond what it has: a read that gathered a file in host memory then fails
// at once instead of swapping. (A sanitizer's shadow memory needs far more
// address space than any limit leaves: there the limit is not set.)
class HostMemoryLimit {
 public:
  explicit HostMemoryLimit(size_t extra) {
#if !defined(PYKIT_ASAN) && !defined(__SANITIZE_THREAD__)
    unsigned long pages = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return;
    bool read = fscanf(f, "%lu", &pages) == 1;
    fclose(f);
    if (!read || getrlimit(RLIMIT_AS, &saved_) != 0) return;
    rlimit lower = saved_;
    lower.rlim_cur = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + extra;
    set_ = setrlimit(RLIMIT_AS, &lower) == 0;
#else
    (void)extra;
#endif
  }
  ~HostMemoryLimit() {
    if (set_) setrlimit(RLIMIT_AS, &saved_);
  }

 private:
  rlimit saved_{};
  bool set_ = false;
};

// A file of `size` bytes that takes no room on the disk.
void sparse_file(const std::string& path, long size) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ftruncate(fileno(f), size), 0);
  fclose(f);
}

// A read allocates on the Python heap as the data comes, so one the heap
// cannot hold fails with MemoryError before the host holds the data: the
// file is left where it was and nothing of it was read.
TEST_F(Drive, ReadsBeyondTheHeapFailBeforeTheHostHoldsTheData) {
  sparse_file(host("big.bin"), 2000L * 1000 * 1000);
  HostMemoryLimit limit(256u << 20);
  ASSERT_EQ(run("f = open('/sd/big.bin', 'rb')\n"
                "whole = part = text = 'read'\n"
                "try:\n  f.read()\nexcept MemoryError:\n  whole = f.tell()\n"
                "try:\n  f.read(1500000000)\nexcept MemoryError:\n  part = f.tell()\n"
                "t = open('/sd/big.bin')\n"
                "try:\n  t.read()\nexcept MemoryError:\n  text = t.tell()\n"
                "head = f.read(4)\n"),
            "");
  EXPECT_EQ(run("assert whole == part == text == 0, (whole, part, text)\n"
                "assert head == bytes(4), head\n"),
            "");
}

// A line longer than the heap ends in MemoryError once the heap is full, not
// after the host has read all of it; lines of any length come back whole,
// with the reading position just past each one.
TEST_F(Drive, LongLinesAreReadInBlocksOntoTheHeap) {
  std::string lines = std::string(3000, 'a') + "\n" + "short\n" + std::string(1000, 'b') + "\nend";
  put("lines.txt", lines);
  ASSERT_EQ(run("f = open('/sd/lines.txt')\n"
                "got = [f.readline(), f.readline(), f.tell(), f.readline(10), f.readline(), f.readline(), f.readline()]\n"
                "f.seek(0)\n"
                "every = list(f)\n"),
            "");
  EXPECT_EQ(run("assert got[0] == 'a' * 3000 + '\\n' and got[1] == 'short\\n', got[:2]\n"
                "assert got[2] == 3007, got[2]\n"
                "assert got[3] == 'b' * 10 and got[4] == 'b' * 990 + '\\n', got[3:5]\n"
                "assert got[5] == 'end' and got[6] == '', got[5:]\n"
                "assert every == [got[0], got[1], 'b' * 1000 + '\\n', 'end'], every\n"),
            "");

  std::string endless(8u << 20, 'x');  // far more than the machine's heap
  put("endless.txt", endless);
  HostMemoryLimit limit(256u << 20);
  ASSERT_EQ(run("f = open('/sd/endless.txt', 'rb')\n"
                "try:\n  f.readline()\n  pos = -1\nexcept MemoryError:\n  pos = f.tell()\n"),
            "");
  int64_t pos = number("pos");
  EXPECT_GT(pos, 0);
  EXPECT_LT(pos, 1 << 20);  // stopped near the heap's size, not at the end of the line
}

// BREAK stops a long read at the next poll, as it stops a loop.
TEST_F(Drive, BreakStopsALongRead) {
  put("data.bin", std::string(60000, 'd'));
  keys({KEY_BREAK});
  ASSERT_EQ(run("f = open('/sd/data.bin', 'rb')\n"
                "try:\n  f.read()\n  stopped = False\nexcept KeyboardInterrupt:\n  stopped = True\n"
                "at = f.tell()\n"),
            "");
  EXPECT_TRUE(pykit::truthy(global("stopped")));
  EXPECT_LT(number("at"), 60000);
  EXPECT_EQ(ring(), "");  // taken once, by the read
}

// Text that is not UTF-8 (a binary file read in text mode, a seek into the
// middle of a character) raises UnicodeDecodeError (a UnicodeError) as
// decoding it would; text that is, read in any way, stays whole.
TEST_F(Drive, TextReadsOfBytesThatAreNotUtf8RaiseUnicodeError) {
  put("bin.dat", std::string("ok\n") + "\xff\xfe\x80\n" + "\xc0\x80\n");  // a bad byte, an overlong form
  put("u.txt", "\xc3\xa9\xc3\xa9\n\xe2\x82\xac\xf0\x9f\x98\x80");
  const struct {
    const char* expression;
    const char* want;  // the value's repr, or the exception's first words
  } cases[] = {
      {"open('/sd/bin.dat').read()", "UnicodeDecodeError: 'utf-8' codec can't decode byte 0xff in position 3"},
      {"list(open('/sd/bin.dat'))", "UnicodeDecodeError: 'utf-8' codec can't decode byte 0xff in position 0"},
      {"(lambda f: (f.readline(), f.readline()))(open('/sd/bin.dat'))", "UnicodeDecodeError"},
      {"(lambda f: (f.readline(), f.readline(), f.readline()))(open('/sd/bin.dat', 'rb'))",
       "(b'ok\\n', b'\\xff\\xfe\\x80\\n', b'\\xc0\\x80\\n')"},
      {"(lambda f: (f.seek(7), f.readline()))(open('/sd/bin.dat'))", "UnicodeDecodeError: 'utf-8' codec can't decode byte 0xc0"},
      {"(lambda f: (f.seek(1), f.read(1)))(open('/sd/u.txt'))", "UnicodeDecodeError: 'utf-8' codec can't decode byte 0xa9"},
      {"(lambda f: (f.seek(2), f.read(1), f.tell()))(open('/sd/u.txt'))", "(2, '\xc3\xa9', 4)"},
      {"[len(l) for l in open('/sd/u.txt')]", "[3, 2]"},
      {"open('/sd/u.txt').read() == '\\xe9\\xe9\\n\\u20ac\\U0001f600'", "True"},
  };
  for (const auto& c : cases) {
    std::string src = std::string("try:\n  r = repr(") + c.expression +
                      ")\nexcept Exception as e:\n  r = type(e).__name__ + ': ' + str(e)\n";
    ASSERT_EQ(run(src.c_str()), "") << c.expression;
    EXPECT_EQ(text("r").substr(0, strlen(c.want)), c.want) << c.expression << " gave " << text("r");
  }
}

}  // namespace
