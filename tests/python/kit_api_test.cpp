// The kit's embedding API: running code, tracebacks, the scheduler and
// interrupts, the heap limits and native modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "python/kit/kit.h"
#include "python/kit/pk.h"
#include "tests/python/traceback_lines.h"

namespace {

std::string out;
void capture(const char* s, size_t n) { out.append(s, n); }
int polls = 0;
bool interrupt_at_poll = false;
void poll_hook() {
  polls++;
  if (interrupt_at_poll && polls > 10) pykit::schedule_keyboard_interrupt();
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heap_.assign(heap_bytes_, 0);
    out.clear();
    polls = 0;
    interrupt_at_poll = false;
    pykit::Hooks h;
    h.stdout_write = capture;
    h.poll = poll_hook;
    pykit::set_hooks(h);
    int here;
    ASSERT_TRUE(pykit::init(heap_.data(), heap_.size(), &here));
    pykit::set_stack(&here, 1 << 20);
  }
  // Runs source, returns the Python exception's type name or "".
  std::string run(const char* src, int mode = 0) {
    try {
      pykit::exec_source(src, "<test>", mode);
    } catch (pykit::PyError& e) {
      return std::string(pykit::str_data(pykit::get_attr(pykit::exception_type(e.exc), "__name__"), nullptr));
    }
    return "";
  }
  size_t heap_bytes_ = 1 << 20;
  std::vector<char> heap_;
};

// A heap large enough for two generations.
class KitTwoGenerationsTest : public KitTest {
 protected:
  void SetUp() override {
    heap_bytes_ = 12 << 20;
    KitTest::SetUp();
  }
};

TEST_F(KitTest, SingleModePrintsExpressionValues) {
  EXPECT_EQ(run("1 + 2", 1), "");
  EXPECT_EQ(run("None", 1), "");
  EXPECT_EQ(run("x = 'kept'", 1), "");
  EXPECT_EQ(run("x", 1), "");
  EXPECT_EQ(out, "3\n'kept'\n");
  EXPECT_EQ(run("y = x + '!'"), "");
  pykit::Value v = pykit::exec_source("y * 2", "<eval>", 2);
  size_t n;
  const char* s = pykit::str_data(v, &n);
  EXPECT_EQ(std::string(s, n), "kept!kept!");
}

TEST_F(KitTest, TracebackEntriesRunOutermostFirst) {
  const char* src =
      "def inner():\n"
      "    raise ValueError('deep')\n"
      "def outer():\n"
      "    inner()\n"
      "outer()\n";
  try {
    pykit::exec_source(src, "prog.py", 0);
    FAIL() << "no exception";
  } catch (pykit::PyError& e) {
    EXPECT_EQ(traceback_lines(e.exc), (std::vector<std::string>{"prog.py:5", "prog.py:4", "prog.py:2"}));
    out.clear();
    pykit::print_exception(e.exc, capture);
    EXPECT_NE(out.find("File \"prog.py\", line 2, in inner"), std::string::npos);
    EXPECT_NE(out.find("ValueError: deep"), std::string::npos);
  }
}

// One exception instance raised again and again gathers a traceback entry
// at each raise, as python3's does; it keeps where it was first raised and
// where it was raised last, leaves the program its heap, and a traceback
// with no room to grow does not run the collector at every raise.
TEST_F(KitTest, ARaisedAgainInstanceKeepsABoundedTraceback) {
  int here;
  ASSERT_TRUE(pykit::init(heap_.data(), 64 << 10, &here));
  const char* src =
      "e = ValueError('again')\n"
      "def f():\n"
      "    raise e\n"
      "for i in range(20000):\n"
      "    try:\n"
      "        f()\n"
      "    except ValueError:\n"
      "        pass\n"
      "room = [0] * 3000\n"  // a third of the heap: still there for the program
      "f()\n";
  uint64_t before = pykit::S.heap.collections;
  try {
    pykit::exec_source(src, "again.py", 0);
    FAIL() << "no exception";
  } catch (pykit::PyError& e) {
    EXPECT_TRUE(pykit::is_instance(e.exc, pykit::builtin_exception("ValueError")));
    const char* files[4096];
    int lines[4096];
    int n = pykit::traceback_entries(e.exc, files, lines, 4096);
    EXPECT_GT(n, 100);
    EXPECT_LT(n, 4096);
    EXPECT_EQ(lines[0], 10);     // the last raise, outermost first
    EXPECT_EQ(lines[1], 3);
    EXPECT_EQ(lines[n - 1], 3);  // the first raise's innermost entry
    EXPECT_EQ(lines[n - 2], 6);
  }
  EXPECT_LT(pykit::S.heap.collections - before, 200u);
}

TEST_F(KitTest, SyntaxErrorsCarryTheirLine) {
  try {
    pykit::exec_source("a = 1\nb = (2,\n", "bad.py", 0);
    FAIL() << "no exception";
  } catch (pykit::PyError& e) {
    const char* files[2];
    int lines[2];
    ASSERT_EQ(pykit::traceback_entries(e.exc, files, lines, 2), 1);
    EXPECT_EQ(lines[0], 2);
    EXPECT_TRUE(pykit::is_instance(e.exc, pykit::builtin_exception("SyntaxError")));
  }
}

TEST_F(KitTest, KeyboardInterruptArrivesAtAPollPoint) {
  interrupt_at_poll = true;
  EXPECT_EQ(run("while True:\n    pass\n"), "KeyboardInterrupt");
  EXPECT_GT(polls, 10);
  // a loop that opens a try body is inside it, even at its backward jump
  polls = 0;
  EXPECT_EQ(run("try:\n    while True:\n        pass\nexcept KeyboardInterrupt:\n    pass\n"), "");
  // loops that only continue, or whose items all fail a condition, poll too,
  // and so does a generator that native code resumes in a yield from
  for (const char* loop : {"for i in range(10 ** 6):\n    continue\n",
                           "[x for x in range(10 ** 6) if x < 0]\n",
                           "def g():\n    yield from range(1, 10 ** 6)\nall(g())\n"}) {
    polls = 0;
    EXPECT_EQ(run(loop), "KeyboardInterrupt") << loop;
  }
  interrupt_at_poll = false;
  // the interrupt is consumed: the next run is unaffected
  EXPECT_EQ(run("for i in range(1000):\n    pass\n"), "");
}

// Values the kit relies on cannot be swapped or misused from Python: each
// misuse raises.
TEST_F(KitTest, MisusesRaiseInsteadOfBreakingTheKit) {
  EXPECT_EQ(run("x = 3\nx.foo = 1\n"), "AttributeError");
  EXPECT_EQ(run("def f(a=1):\n    return a\nf.__defaults__ = 5\n"), "TypeError");
  EXPECT_EQ(run("def f(a=1):\n    return a\nf.__defaults__ = (7,)\nassert f() == 7\n"), "");
  // a function's code needs the function's closure cells
  EXPECT_EQ(run("def outer():\n    x = 1\n    def inner():\n        return x\n    return inner\n"
                "exec(outer().__code__)\n"),
            "TypeError");
  EXPECT_EQ(run("exec('y', {}, 5)\n"), "TypeError");
  EXPECT_EQ(run("ns = {}\nexec('y = 2', {}, ns)\nassert ns == {'y': 2}\n"), "");
}

// A call refused at the depth limit raises in the caller, whose handler then
// runs in the caller's frame (and returns from it, not from the callee).
TEST_F(KitTest, TheDepthLimitRaisesInTheCaller) {
  heap_.assign(32 << 20, 0);
  int here;
  ASSERT_TRUE(pykit::init(heap_.data(), heap_.size(), &here));
  pykit::set_stack(&here, 1 << 20);
  EXPECT_EQ(run("def small():\n    return 1\n"
                "def big(n, limit):\n"
                "    try:\n"
                "        if n < limit:\n"
                "            return big(n + 1, limit)\n"
                "        return small() + 1000\n"
                "    except RecursionError:\n"
                "        return -1\n"
                "got = {big(0, limit) for limit in range(19980, 20020)}\n"
                "assert got == {1001, -1}, got\n"),
            "");
}

TEST_F(KitTest, ScheduledCallablesRunAtTheNextPoll) {
  ASSERT_EQ(run("got = []\ndef cb(arg):\n    got.append(arg)\n"), "");
  pykit::Value g = pykit::main_globals();
  pykit::Value cb = pykit::dict_get(g, pykit::from_str("cb"));
  ASSERT_TRUE(cb);
  EXPECT_TRUE(pykit::schedule(cb, pykit::from_int(7)));
  EXPECT_EQ(run("for i in range(200):\n    pass\n"), "");
  EXPECT_EQ(run("assert got == [7], got"), "");
}

TEST_F(KitTest, MemoryErrorLeavesTheHeapUsable) {
  EXPECT_EQ(run("keep = []\nwhile True:\n    keep.append('x' * 4096)\n"), "MemoryError");
  size_t before = pykit::gc_free_bytes();
  EXPECT_EQ(run("keep = None"), "");
  pykit::gc_collect();
  EXPECT_GT(pykit::gc_free_bytes(), before + 500000);
  EXPECT_EQ(run("data = [str(i) for i in range(10000)]\nassert data[-1] == '9999'"), "");
}

// Collects while a word on this helper's frame holds W, as a word a finished
// call left on the C++ stack would; gives the bytes then live.
__attribute__((noinline)) size_t used_after_collect_holding(uintptr_t w) {
  volatile uintptr_t stale = w;
  pykit::gc_collect();
  (void)stale;
  return pykit::gc_used_bytes();
}

// The frames a runaway recursion released as it unwound are kept for reuse,
// chained together; a stale word that points at one of them must keep only
// that frame alive, not the thousands released after it.
TEST_F(KitTest, AStaleWordOnTheStackKeepsOnlyTheFrameItPointsAt) {
  int top;
  pykit::set_stack(&top, 1 << 20);
  EXPECT_EQ(run("def f(n):\n    return f(n + 1)\ntry:\n    f(0)\nexcept RecursionError:\n    pass\n"), "");
  pykit::Frame* longest = nullptr;
  size_t longest_n = 0;
  for (pykit::Frame* head : pykit::S.frame_cache) {
    size_t n = 0;
    for (pykit::Frame* f = head; f; f = f->back) n++;
    if (n > longest_n) longest_n = n, longest = head;
  }
  ASSERT_GT(longest_n, 100u);
  size_t held = used_after_collect_holding(reinterpret_cast<uintptr_t>(longest));
  size_t clean = used_after_collect_holding(0);
  EXPECT_LT(held, clean + 1024) << longest_n << " frames were cached";
}

// Words of the stack kept apart from the addresses they stand for, so that
// only the helper that holds one on purpose has it in its frame.
const uintptr_t kMask = 0x5a5a5a5a5a5a5a5aull;

__attribute__((noinline)) void scrub_dead_stack() {
  volatile char room[65536];
  memset(const_cast<char*>(room), 0, sizeof room);
}

// Builds a structure with the program and drops it there; its address, masked.
__attribute__((noinline)) uintptr_t made_and_dropped(const char* make) {
  pykit::exec_source(make, "<test>", 0);
  uintptr_t v = pykit::exec_source("keep", "<test>", 2);
  pykit::exec_source("del keep", "<test>", 0);
  return v ^ kMask;
}

struct Collected {
  bool young;       // the collection was a young one
  bool kept_young;  // the object the word held is still young after it
};

// Allocates garbage until a collection has run while a word of this frame
// holds the (masked) address, as a word a finished call left would (kMask:
// none; every call computes the word the same way, so the next call's
// overwrites this one's).
__attribute__((noinline)) Collected collect_holding(uintptr_t masked) {
  volatile uintptr_t stale = masked ^ kMask;
  size_t minor = pykit::S.heap.n_minor, full = pykit::S.heap.n_full;
  while (pykit::S.heap.n_minor == minor && pykit::S.heap.n_full == full) pykit::from_double(0.5);
  uintptr_t w = stale;
  return {pykit::S.heap.n_minor != minor, w && !(pykit::O(w)->gc & pykit::GC_OLD)};
}

// The same, from frames 64 KB further down the stack: whatever copies of
// the word that call leaves lie deeper than a later, shallower collection
// looks.
__attribute__((noinline)) Collected collect_holding_deep(uintptr_t masked) {
  volatile char pad[65536];
  pad[0] = 0;
  Collected c = collect_holding(masked);
  pad[1] = pad[0];
  return c;
}

// What only a stale word of the C++ stack reaches is kept by a young
// collection but stays young, so that the next young collection frees it
// once the word is gone; made old, it would stay until a full collection.
TEST_F(KitTwoGenerationsTest, WhatOnlyTheStackHoldsStaysYoungAndGoesWithIt) {
  if (pykit::S.heap.check) GTEST_SKIP() << "the barrier check's nursery is too small for the structure";
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer's frames keep copies of the word where this test cannot clear them";
#endif
#endif
  collect_holding(kMask);  // the first collections are full ones
  collect_holding(kMask);
  // made and dropped within one nursery's worth of allocation: young
  size_t collections = pykit::S.heap.n_minor + pykit::S.heap.n_full;
  uintptr_t masked = made_and_dropped("keep = [[i] * 20 for i in range(600)]");
  ASSERT_EQ(pykit::S.heap.n_minor + pykit::S.heap.n_full, collections);
  scrub_dead_stack();
  Collected held = collect_holding_deep(masked);
  ASSERT_TRUE(held.young);
  EXPECT_TRUE(held.kept_young);
  size_t with = pykit::gc_used_bytes();
  Collected gone = collect_holding(kMask);
  ASSERT_TRUE(gone.young);
  EXPECT_LT(pykit::gc_used_bytes() + 600 * 150, with) << "600 lists of 20 items are still held";
}

// Leaves W in every word of the dead stack below the caller, as the calls
// of an earlier, deeper part of a program leave their pointers there.
// With several words, W cycles through them.
__attribute__((noinline)) void fill_dead_stack(const std::vector<uintptr_t>& masked) {
  volatile uintptr_t room[2048];
  size_t i = 0;
  for (volatile uintptr_t& x : room) x = masked[i++ % masked.size()] ^ kMask;
}

__attribute__((noinline)) void run_compiled(pykit::V code) {
  pykit::run_code(pykit::P<pykit::Code>(code), pykit::main_globals(), 0);
}

// A program's loop runs on the stack where earlier, deeper calls ran: a word
// of its frame that it has not written yet still holds theirs, and an object
// made later where such a word points would stay as long as the program
// runs. (The words point into the object, where nothing smaller is made
// before it.)
TEST_F(KitTest, AStaleWordUnderTheProgramsLoopKeepsNothing) {
  const char src[] =
      "import gc\nkeep = bytes(300000)\naddr = id(keep) ^ mask\ninside = (id(keep) + 4096) ^ mask\nkeep = None\n"
      "gc.collect()\nfree = gc.mem_free()\n";
  pykit::V code = pykit::compile_source(src, sizeof src - 1, "<test>", 0);
  pykit::Value g = pykit::main_globals();
  pykit::dict_set(g, pykit::from_str("code"), code);
  pykit::dict_set(g, pykit::from_str("mask"), pykit::from_int(int64_t(kMask)));
  auto global = [&](const char* name) { return pykit::to_int(pykit::dict_get(g, pykit::from_str(name))); };
  // The heap settles into making the bytes at one of a few places (one in
  // the normal build; a sanitizer's allocations may take turns between two):
  // the stale words point into each place seen.
  std::vector<int64_t> places;
  std::vector<uintptr_t> insides;
  int64_t free = 0;
  for (int i = 0; i < 6; i++) {
    run_compiled(code);
    if (i < 2) continue;
    free = global("free");
    if (std::find(places.begin(), places.end(), global("addr")) != places.end()) continue;
    places.push_back(global("addr"));
    insides.push_back(uintptr_t(global("inside")));
  }
  fill_dead_stack(insides);
  run_compiled(code);
  ASSERT_NE(std::find(places.begin(), places.end(), global("addr")), places.end())
      << "made elsewhere: the stale words point at nothing";
  EXPECT_GT(global("free") + 1000, free) << "the dropped bytes are still held";
}

TEST_F(KitTest, HeapLockRefusesAllocationUntilUnlockedOrReset) {
  pykit::heap_lock();
  pykit::heap_lock();
  EXPECT_EQ(run("x = [0] * 100"), "MemoryError");
  EXPECT_EQ(pykit::heap_unlock(), 1);
  EXPECT_EQ(run("x = 'a' * 100"), "MemoryError");
  EXPECT_EQ(pykit::heap_unlock(), 0);
  EXPECT_EQ(pykit::heap_unlock(), 0);  // unlocking an open heap stays at 0
  EXPECT_EQ(run("x = [0] * 100"), "");
  // A program that leaves the heap locked: the embedder's reset opens it.
  EXPECT_EQ(run("import micropython\nmicropython.heap_lock()\nmicropython.heap_lock()"), "");
  EXPECT_EQ(pykit::heap_lock_depth(), 2);
  pykit::heap_lock_reset();
  EXPECT_EQ(run("x = [0] * 100\nassert len(x) == 100"), "");
}

TEST_F(KitTest, CStackLimitGivesRecursionError) {
  int here;
  pykit::set_stack(&here, (16 << 10) * pykit::kNativeFrameScale);
  EXPECT_EQ(run("l = []\nfor i in range(5000):\n    l = [l]\nrepr(l)\n"), "RecursionError");
  pykit::set_stack(&here, 1 << 20);
  EXPECT_EQ(run("print(len(repr([[[1]]])))"), "");
}

TEST_F(KitTest, PythonCallsDoNotUseTheCStack) {
  // Deep Python recursion through every call form runs on a 16 KiB C stack:
  // only the heap bounds it.
  std::vector<char> big(8 << 20);
  int here;
  ASSERT_TRUE(pykit::init(big.data(), big.size(), &here));
  pykit::set_stack(&here, (16 << 10) * pykit::kNativeFrameScale);
  const char* src =
      "def plain(n):\n    return 0 if n == 0 else plain(n - 1) + 1\n"
      "def kw(n, acc=0):\n    return acc if n == 0 else kw(n - 1, acc=acc + 1)\n"
      "def star(n):\n    return 0 if n == 0 else star(*[n - 1]) + 1\n"
      "class C:\n"
      "    def m(self, n, *, k=1):\n        return 0 if n == 0 else self.m(n - 1, k=k) + k\n"
      "    def __init__(self, n=0):\n        self.child = C(n - 1) if n else None\n"
      "bound = C().m\n"
      "def via_bound(n):\n    return 0 if n == 0 else bound(n - 1) + 1\n"
      "assert plain(3000) == 3000\n"
      "assert kw(3000) == 3000\n"
      "assert star(3000) == 3000\n"
      "assert C().m(3000, k=2) == 6000\n"
      "assert via_bound(1000) == 1000\n"
      "c = C(2000)\n";
  EXPECT_EQ(run(src), "");
}

pykit::Value twice(int, pykit::Value* argv, pykit::Value) {
  return pykit::from_int(pykit::to_int(argv[0]) * 2);
}
pykit::Value fail_os(int, pykit::Value*, pykit::Value) { pykit::raise_os_error(5); }
int finalised = 0;
pykit::Value on_del(int, pykit::Value*, pykit::Value) {
  finalised++;
  return pykit::none();
}

TEST_F(KitTest, NativeModulesClassesAndFinalisers) {
  pykit::Value m = pykit::module_new("native");
  pykit::module_add_function(m, "twice", twice, 1, 1);
  pykit::module_add_function(m, "fail", fail_os, 0, 0);
  pykit::Value cls = pykit::new_native_class("Handle", 0);
  pykit::class_add_method(cls, "__del__", on_del, 1, 1);
  pykit::module_set(m, "Handle", cls);
  pykit::dict_set(pykit::sys_modules(), pykit::from_str("native"), m);
  EXPECT_EQ(run("import native\nassert native.twice(21) == 42\n"), "");
  // the number and its errno name: str() reads "[Errno 5] EIO"
  EXPECT_EQ(run("import native\ntry:\n    native.fail()\nexcept OSError as e:\n"
                "    assert e.args == (5, 'EIO') and e.errno == 5 and str(e) == '[Errno 5] EIO'\n"),
            "");
  EXPECT_EQ(run("native.twice()"), "TypeError");
  finalised = 0;
  EXPECT_EQ(run("for i in range(100):\n    native.Handle()\n"), "");
  pykit::gc_collect();
  // the collector scans the C++ stack conservatively, so a stray word may keep one alive
  EXPECT_GE(finalised, 95);
}

// Embedder modules made the way every built-in module is: once per process,
// outside the heap, read-only for Python code.
int shared_inits = 0;
const char kSharedSource[] =
    "class Base:\n    def hello(self):\n        return 'base'\n"
    "class Child(Base):\n    def hello(self):\n        return 'child of ' + super().hello()\n"
    "def counter():\n    n = 0\n    def step():\n        nonlocal n\n        n += 1\n        return n\n"
    "    return step\n"
    "step = counter()\n"
    "TABLE = {'a': 1}\n";
void init_shared(pykit::Value m) {
  shared_inits++;
  pykit::module_add_function(m, "twice", twice, 1, 1);
  pykit::exec_source(kSharedSource, "shared", 0, pykit::get_attr(m, "__dict__"));
}
void init_with_list(pykit::Value m) { pykit::module_set(m, "items", pykit::new_list()); }

TEST_F(KitTest, BuiltInModulesAreMadeOnceAndStayReadOnly) {
  ASSERT_TRUE(pykit::register_module("shared", init_shared));
  ASSERT_TRUE(pykit::register_module("withlist", init_with_list));
  shared_inits = 0;
  EXPECT_EQ(run("import shared\nassert shared.Child().hello() == 'child of base'\nassert shared.TABLE['a'] == 1\n"),
            "");
  EXPECT_EQ(run("shared.step()"), "TypeError");  // its closure cell is the module's
  EXPECT_EQ(run("shared.TABLE['b'] = 2"), "TypeError");
  EXPECT_EQ(run("shared.Child.x = 1"), "TypeError");
  EXPECT_EQ(run("shared.twice.x = 1"), "AttributeError");
  // a name deleted stays deleted for this interpreter, the static module unchanged
  EXPECT_EQ(run("del shared.twice\nassert not hasattr(shared, 'twice') and 'twice' not in dir(shared)\n"), "");
  EXPECT_EQ(run("del shared.twice"), "AttributeError");
  EXPECT_EQ(run("class Mine(shared.Child):\n    pass\nassert Mine().hello() == 'child of base'\n"), "");
  // what a program stores in a built-in module or in builtins is its own
  EXPECT_EQ(run("shared.mine = [1]\nshared.twice = len\nimport builtins\nbuiltins.extra = 5\n"
                "assert shared.mine == [1] and shared.twice('ab') == 2 and extra == 5\n"
                "assert 'mine' in dir(shared) and 'extra' in dir(builtins)\n"),
            "");
  EXPECT_EQ(run("del shared.twice\nassert not hasattr(shared, 'twice')\n"), "");
  // a module whose init leaves something mutable behind is refused
  EXPECT_EQ(run("import withlist"), "ImportError");
  int here;
  ASSERT_TRUE(pykit::init(heap_.data(), heap_.size(), &here));
  EXPECT_EQ(run("import shared\nassert shared.twice(4) == 8\n"), "");
  EXPECT_EQ(run("shared.mine"), "AttributeError");
  EXPECT_EQ(run("extra"), "NameError");
  EXPECT_EQ(shared_inits, 1);
}

TEST_F(KitTest, ReinitialisingStartsAfresh) {
  EXPECT_EQ(run("x = 1"), "");
  int here;
  ASSERT_TRUE(pykit::init(heap_.data(), heap_.size(), &here));
  EXPECT_EQ(run("x"), "NameError");
  EXPECT_FALSE(pykit::init(heap_.data(), 1000, &here));
}

}  // namespace
