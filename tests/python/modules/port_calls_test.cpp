// The kit's C++ seams that the port drives: /rom mounted through rom_ioctl,
// import from it (source and compiled), tracebacks of compiled code, the
// network-interface registration behind socket, and the clock hooks of time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python/kit/kit.h"
#include "python/kit/mod_socket.h"
#include "python/kit/vfs.h"
#include "tests/python/traceback_lines.h"

namespace {

// Filled by capture through the stdout hook; run clears it before each program, so it holds only
// that program's output.
std::string out;
void capture(const char* s, size_t n) { out.append(s, n); }

// One heap shared by every start call: each test re-inits the interpreter over the same storage.
alignas(16) uint8_t heap[2 << 20];

// ROMFS records: kind, length (7-bit groups, most significant first), payload.
std::string num(uint32_t v) {
  // num writes the low 7 bits last and prefixes each higher group with 0x80 set; for example, 300
  // becomes 0x82 0x2C.
  std::string r(1, char(v & 0x7f));
  for (v >>= 7; v; v >>= 7) r.insert(r.begin(), char(0x80 | (v & 0x7f)));
  return r;
}
// A record is its kind, then its payload's length, both as num, then the payload itself.
std::string rec(uint32_t kind, const std::string& payload) { return num(kind) + num(uint32_t(payload.size())) + payload; }
// A named record's payload starts with the name's length and the name, followed by the inner
// records.
std::string named(uint32_t kind, const std::string& name, const std::string& inner) {
  return rec(kind, num(uint32_t(name.size())) + name + inner);
}

std::string rom_image;
// Answers op 1 with 1 and op 2 with a view over rom_image; any other op gets -22, and argc is not
// checked.
pykit::Value rom_ioctl(int argc, pykit::Value* argv, pykit::Value) {
  int64_t op = pykit::to_int(argv[0]);
  (void)argc;
  if (op == 1) return pykit::from_int(1);
  if (op == 2) return pykit::memoryview_raw(rom_image.data(), rom_image.size(), false);
  return pykit::from_int(-22);
}

class Kit : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  // Hooks passed in keep their other fields, but stdout_write is always replaced by capture. The
  // stack limit is measured from the local here, and vfs_boot runs only after init.
  void start(pykit::Hooks h) {
    out.clear();
    h.stdout_write = capture;
    pykit::set_hooks(h);
    int here = 0;
    pykit::init(heap, sizeof heap, &here);
    pykit::set_stack(&here, 256 * 1024);
    pykit::vfs_boot();
  }
  // Runs a program; returns its output, or the printed exception.
  std::string run(const char* src) {
    out.clear();
    try {
      pykit::exec_source(src, "<test>", 0);
    } catch (pykit::PyError& e) {
      // The exception is printed instead of rethrown, so its text ends up in out like ordinary
      // output.
      pykit::print_exception(e.exc);
    }
    return out;
  }
};

TEST_F(Kit, RomMountedAtBootServesImportsOfSourceAndCompiledModules) {
  std::string img;
  std::string compiled;
  std::string err;
  const char* msrc = "def f(x):\n    y = x + 1\n    raise ValueError(y)\n\nNAME = 'compiled'\n";
  ASSERT_TRUE(pykit::mpy_compile(msrc, "cm.py", &compiled, &err)) << err;
  // A top record of kind 0x14A6B1 holds the directory record "lib" (kind 4). That holds two file
  // records (kind 5), each wrapping its contents in a kind-2 record.
  rom_image = rec(0x14A6B1, named(4, "lib", named(5, "srcmod.py", rec(2, "V = 5\n")) +
                                                named(5, "cm.mpy", rec(2, compiled))));
  // The hook must be set before start, because the mount of /rom happens during vfs_boot.
  pykit::vfs_set_rom_ioctl(rom_ioctl);
  start({});
  // The listing keeps the order of the records in the image.
  EXPECT_EQ(run("import os\nprint(os.listdir('/rom/lib'))\n"), "['srcmod.py', 'cm.mpy']\n");
  EXPECT_EQ(run("import sys\nsys.path.append('/rom/lib')\nimport srcmod, cm\nprint(srcmod.V, cm.NAME)\n"),
            "5 compiled\n");
  // A traceback through compiled code keeps its (file, line) entries.
  try {
    pykit::exec_source("import cm\ndef g():\n    cm.f(1)\ng()\n", "<prog>", 0);
    FAIL() << "no exception";
  } catch (pykit::PyError& e) {
    EXPECT_EQ(traceback_lines(e.exc), (std::vector<std::string>{"<prog>:4", "<prog>:3", "/rom/lib/cm.mpy:3"}));
  }
  // Cleared so that a later start does not mount this image again.
  pykit::vfs_set_rom_ioctl(nullptr);
}

TEST_F(Kit, DamagedRomImageLeavesRomUnmounted) {
  // With this image the listing raises OSError 2, i.e. /rom is absent.
  rom_image = "\xd2\xcd\x31\x7f";
  pykit::vfs_set_rom_ioctl(rom_ioctl);
  start({});
  EXPECT_EQ(run("import os\ntry:\n    os.listdir('/rom')\nexcept OSError as e:\n    print(e.args[0])\n"), "2\n");
  pykit::vfs_set_rom_ioctl(nullptr);
}

TEST_F(Kit, MountAndChdirFromCpp) {
  rom_image = rec(0x14A6B1, named(4, "d", named(5, "m.py", rec(2, "W = 'from d'\n"))));
  pykit::Value vfs = pykit::import("vfs");
  pykit::Value img = pykit::from_bytes(rom_image.data(), rom_image.size());
  // The image is mounted straight from bytes here; no ioctl is involved.
  pykit::Value fs = pykit::call(pykit::get_attr(vfs, "VfsRom"), 1, &img);
  pykit::vfs_mount(fs, "/x");
  pykit::vfs_chdir("/x/d");
  EXPECT_EQ(run("import os, m\nprint(os.getcwd(), m.W)\n"), "/x/d from d\n");
  EXPECT_THROW(pykit::vfs_chdir("/x/none"), pykit::PyError);
}

// A fake network interface: one connection, an echo of what was sent.
struct FakeNet {
  // sent keeps every byte accepted; pending keeps the bytes not yet read back, so recv echoes
  // them.
  std::string host_asked, sent, pending;
  int connects = 0, closes = 0, connect_result = 0;
  uint32_t port = 0;
  uint8_t ip[4] = {};
} net;

const pykit::NetInterface fake_nic = [] {
  pykit::NetInterface n;
  n.gethostbyname = [](const char* name, size_t len, uint8_t o[4]) {
    net.host_asked.assign(name, len);
    o[0] = 0, o[1] = 0, o[2] = 1, o[3] = 1;
    return 0;
  };
  // Only type 1 succeeds; any other type gets 130, as the SOCK_DGRAM case expects.
  n.socket = [](pykit::SocketRec* s) { return s->type == 1 ? 0 : 130; };
  n.close = [](pykit::SocketRec*) { net.closes++; };
  n.connect = [](pykit::SocketRec*, const uint8_t ip[4], uint32_t port) {
    net.connects++;
    memcpy(net.ip, ip, 4);
    net.port = port;
    return net.connect_result;
  };
  // "hello world" (11 bytes) therefore takes four calls of 3, 3, 3 and 2 bytes.
  n.send = [](pykit::SocketRec*, const uint8_t* b, size_t len, size_t* sent) {
    size_t k = len > 3 ? 3 : len;  // short writes: sendall must loop
    net.sent.append(reinterpret_cast<const char*>(b), k);
    net.pending.append(reinterpret_cast<const char*>(b), k);
    *sent = k;
    return 0;
  };
  n.recv = [](pykit::SocketRec* s, uint8_t* b, size_t len, size_t* got) {
    if (net.pending.empty()) {
      *got = 0;
      // With an empty queue, timeout 0 yields 11, the "recv 11" expected after setblocking(False);
      // otherwise it yields zero bytes.
      return s->timeout_ms == 0 ? 11 : 0;
    }
    // Copies min(len, pending): recv(5) takes "hello" and leaves " world" for read(6).
    size_t k = len < net.pending.size() ? len : net.pending.size();
    memcpy(b, net.pending.data(), k);
    net.pending.erase(0, k);
    *got = k;
    return 0;
  };
  return n;
}();

TEST_F(Kit, SocketsGoThroughTheRegisteredInterface) {
  // With no interface registered yet, socket() raises OSError 19.
  EXPECT_EQ(run("import socket\ntry:\n    socket.socket()\nexcept OSError as e:\n    print(e.args[0])\n"),
            "19\n");
  // Resets the counters and buffers from any earlier use.
  net = FakeNet();
  pykit::register_nic(0, &fake_nic);
  EXPECT_EQ(run("import socket\n"
                "a = socket.getaddrinfo('example.org', 80)[0][-1]\n"
                "s = socket.socket()\n"
                "s.connect(a)\n"
                "s.sendall(b'hello world')\n"
                "print(a, s.recv(5), s.read(6))\n"
                "s.setblocking(False)\n"
                "try:\n    s.recv(1)\nexcept OSError as e:\n    print('recv', e.args[0])\n"
                "try:\n    s.bind(('', 1))\nexcept OSError as e:\n    print('bind', e.args[0])\n"
                "s.close()\n"
                "try:\n    s.send(b'x')\nexcept OSError as e:\n    print('closed', e.args[0])\n"
                "try:\n    socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\nexcept OSError as e:\n    print('dgram', e.args[0])\n"),
            "('0.0.1.1', 80) b'hello' b' world'\nrecv 11\nbind 130\nclosed 9\ndgram 130\n");
  EXPECT_EQ(net.host_asked, "example.org");
  EXPECT_EQ(net.sent, "hello world");
  EXPECT_EQ(net.port, 80u);
  EXPECT_EQ(net.ip[3], 1);
  EXPECT_EQ(net.closes, 1);
  // Makes the next connect fail; its 107 comes back as the OSError's code.
  net.connect_result = 107;
  EXPECT_EQ(run("import socket\ns = socket.socket()\ntry:\n    s.connect(('1.2.3.4', 9))\n"
                "except OSError as e:\n    print(e.args[0])\n"),
            "107\n");
  EXPECT_EQ(net.ip[0], 1);  // a dotted address is not looked up
  // Unregistered so that later tests start without an interface.
  pykit::unregister_nics();
}

uint32_t fake_ms = 0;
std::vector<uint32_t> delays;

TEST_F(Kit, TimeUsesTheEmbeddersClockAndDelayHooks) {
  pykit::Hooks h;
  h.ticks_ms = [] { return fake_ms; };
  h.delay_ms = [](uint32_t ms) {
    delays.push_back(ms);
    fake_ms += ms;
  };
  // A fixed time: time() prints its whole seconds and time_ns() % 10 prints 5.
  h.time_ns = [] { return int64_t(1709208000) * 1000000000 + 5; };
  start(h);
  // 4294967280 plus 25 and 500 passes 2**32, yet ticks_diff still gives 525.
  fake_ms = 0xFFFFFFF0u;  // the machine's millisecond clock wraps at 2**32 during the sleeps
  delays.clear();
  EXPECT_EQ(run("import time\nt = time.ticks_ms()\ntime.sleep_ms(25)\ntime.sleep(0.5)\n"
                "print(t, time.ticks_diff(time.ticks_ms(), t), time.time(), time.time_ns() % 10, time.localtime()[:3])\n"),
            "4294967280 525 1709208000 5 (2024, 2, 29)\n");
  // sleep(0.5) reaches the hook as a single 500.
  EXPECT_EQ(delays, (std::vector<uint32_t>{25, 500}));
}

// A sleep beyond a 32-bit count of ms lasts as long as asked (in steps of the
// delay hook), and one beyond the longest python3 takes is refused as there.
TEST_F(Kit, LongSleepsLastAsLongAsAsked) {
  pykit::Hooks h;
  // This delay hook only records calls and never moves any clock; the microsecond hook does
  // nothing.
  h.delay_ms = [](uint32_t ms) { delays.push_back(ms); };
  h.delay_us = [](uint32_t) {};
  start(h);
  // ms is the expected sum of delay_ms calls; error is the expected last line of output, empty for
  // none.
  const struct {
    const char* call;
    uint64_t ms;
    const char* error;
  } cases[] = {
      {"time.sleep_ms(2**32)", 1ull << 32, ""},
      {"time.sleep_ms(2**32 + 5)", (1ull << 32) + 5, ""},
      {"time.sleep(4294967.296)", 1ull << 32, ""},
      {"time.sleep(9e9)", 9000000000000ull, ""},
      {"time.sleep_us(5 * 10**12 + 7)", 5000000000ull, ""},
      {"time.sleep_ms(25)", 25, ""},
      {"time.sleep(float('inf'))", 0, "OverflowError: timestamp too large to convert to C _PyTime_t\n"},
      {"time.sleep(1e10)", 0, "OverflowError: timestamp too large to convert to C _PyTime_t\n"},
      {"time.sleep(2**70)", 0, "OverflowError: timestamp too large to convert to C _PyTime_t\n"},
  };
  for (const auto& c : cases) {
    delays.clear();
    std::string got = run((std::string("import time\n") + c.call).c_str());
    // rfind starting at size-2 skips the final newline, so tail is the last line; empty output is
    // compared as "".
    std::string tail = got.substr(got.rfind('\n', got.size() - 2) + 1);
    EXPECT_EQ(got.empty() ? "" : tail, c.error) << c.call;
    uint64_t ms = 0;
    // Summed as uint64, since several expected totals exceed 2**32.
    for (uint32_t d : delays) ms += d;
    EXPECT_EQ(ms, c.ms) << c.call;
  }
}

}  // namespace
