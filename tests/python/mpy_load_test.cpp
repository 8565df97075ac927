// The compiled-module loader against files made by anyone: what the compiler
// makes loads and runs; hostile files (made from compiled code with one fault
// each, or written by hand) are refused with ImportError, and the work spent
// on any of them stays within a small multiple of its size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "python/kit/kit.h"
#include "python/kit/mpy_format.h"
#include "python/kit/opcodes.h"
#include "python/kit/pk.h"
#include "python/kit/vfs.h"

namespace pykit {
namespace {

std::string out;
void capture(const char* s, size_t n) { out.append(s, n); }

class MpyLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heap_.assign(8 << 20, 0);
    out.clear();
    Hooks h;
    h.stdout_write = capture;
    set_hooks(h);
    int here;
    ASSERT_TRUE(init(heap_.data(), heap_.size(), &here));
    set_stack(&here, 1 << 20);
  }

  static Code* compiled(const std::string& src) {
    return P<Code>(compile_source(src.data(), src.size(), "m.py", 0));
  }
  // The code object named `name` inside c (c itself for "<module>").
  static Code* find(Code* c, const std::string& name) {
    if (sv(c->name) == name) return c;
    Tuple* k = P<Tuple>(c->consts);
    for (uint32_t i = 0; i < k->len; i++)
      if (kind_of(k->items[i]) == K_CODE)
        if (Code* r = find(P<Code>(k->items[i]), name)) return r;
    return nullptr;
  }
  static uint32_t* ins(Code* c) { return reinterpret_cast<uint32_t*>(c->code->data); }
  // Index of the nth instruction with opcode op.
  static uint32_t at(Code* c, int op, int nth = 0) {
    for (uint32_t i = 0; i < c->ncode; i++)
      if (ins_op(ins(c)[i]) == op && nth-- == 0) return i;
    ADD_FAILURE() << "no such instruction";
    return 0;
  }
  static void replace(Code* c, int op, int nth, int new_op, uint32_t arg) {
    ins(c)[at(c, op, nth)] = INS(new_op, arg);
  }
  static void set_code(Code* c, const std::vector<uint32_t>& code, uint16_t stack) {
    c->code = raw_alloc(code.size() * 4 + 4, false);
    memcpy(c->code->data, code.data(), code.size() * 4);
    c->ncode = uint32_t(code.size());
    c->stacksize = stack;
    c->nexct = 0;
  }
  static uint32_t* exct(Code* c) { return reinterpret_cast<uint32_t*>(P<Raw>(c->exct)->data); }

  // Loads an image: "" when it loads, else the ImportError's message.
  std::string load(const std::string& image, uint64_t* work = nullptr, Value* code = nullptr) {
    try {
      Value c = mpy_load(image, "m.mpy", work);
      if (code) *code = c;
    } catch (PyError& e) {
      std::string type = sv(get_attr(exception_type(e.exc), "__name__"));
      if (type != "ImportError") return "raised " + type;
      return sv(str(e.exc));
    }
    return "";
  }
  std::vector<char> heap_;
};

// What a module with the usual constructs makes: calls with keywords and
// methods, a comprehension, a closure, generators, try/except/finally, with,
// f-strings, a class using super.
const char* const PROGRAM = R"(
class Box:
    def __init__(self, v):
        self.v = v
    def __enter__(self):
        return self
    def __exit__(self, *a):
        return False

class Big(Box):
    def __init__(self, v):
        super().__init__(v * 2)

def f(a, b=2, *, c=3):
    x = [i for i in a if i]
    try:
        y = a.count(b)
    except ValueError as e:
        y = str(e)
    finally:
        c += 1
    def g():
        return x
    def h():
        yield from x
        yield c
    with Big(c) as box:
        n = box.v
    return g, h, y, f"{x}{y!r:>4}", sorted(a, key=len), n

g, h, y, s, srt, n = f(['ab', 'c', ''])
print(g(), list(h()), y, s, srt, n, {k: v for k, v in zip('ab', (1, 2))}, *range(2))
)";
const char* const PROGRAM_OUTPUT = "['ab', 'c'] ['ab', 'c', 4] 0 ['ab', 'c']   0 ['', 'c', 'ab'] 8 {'a': 1, 'b': 2} 0 1\n";

TEST_F(MpyLoadTest, CompiledCodeLoadsAndRuns) {
  uint64_t work = 0;
  std::string image = mpy_write(VP(compiled(PROGRAM)));
  Value code = 0;
  ASSERT_EQ(load(image, &work, &code), "");
  EXPECT_LE(work, MPY_WORK_PER_BYTE * image.size() + MPY_WORK_FLOOR);
  run_code(P<Code>(code), main_globals(), 0);
  EXPECT_EQ(out, PROGRAM_OUTPUT);
}

// A ROM module's code outlives the interpreter that ran it, and so does what
// its attribute caches found. Neither a collection nor a new interpreter on
// the same heap may make an entry of before count. The first interpreter
// makes what a process makes once; the next two run the same program, so
// the last one's class sits where the one before put its own, but with its
// two methods made in the other order: a method found by the one before
// sits where the other method is now.
TEST_F(MpyLoadTest, RomCodeCachesHoldNothingOfAnInterpreterGone) {
  std::string image, err;
  ASSERT_TRUE(mpy_compile("def walk(objs):\n"
                          "    s = ''\n"
                          "    for o in objs:\n"
                          "        s += o.f() + str(o.x)\n"
                          "        o.x += 1\n"
                          "    return s\n",
                          "walk.py", &image, &err))
      << err;
  mpy_load_rom(image, "/rom/walk.py");  // both interpreters below find it loaded
  const char* orders[3][2] = {{"f", "g"}, {"f", "g"}, {"g", "f"}};
  for (auto& order : orders) {
    int here;
    ASSERT_TRUE(init(heap_.data(), heap_.size(), &here));
    set_stack(&here, 1 << 20);
    out.clear();
    Value walk = mpy_load_rom(image, "/rom/walk.py");
    std::string src = std::string("class A:\n") +
                      "    def " + order[0] + "(self): return '" + (order[0][0] == 'f' ? "F" : "G") + "'\n" +
                      "    def " + order[1] + "(self): return '" + (order[1][0] == 'f' ? "F" : "G") + "'\n" +
                      "    def __init__(self): self.x = 0\n"
                      "objs = [A() for i in range(4)]\n"
                      "print(walk(objs), end=' ')\n"
                      "import gc\n"
                      "gc.collect()\n"
                      "junk = [[i] for i in range(3000)]\n"
                      "print(walk(objs))\n";
    run_code(P<Code>(walk), main_globals(), 0);
    run_code(P<Code>(compile_source(src.data(), src.size(), "main.py", 0)), main_globals(), 0);
    EXPECT_EQ(out, "F0F0F0F0 F1F1F1F1\n") << "methods made in the order " << order[0] << ", " << order[1];
  }
}

// Everything the compiler makes of the /rom modules and the kit's test
// programs passes the check (the /rom image holds exactly what it makes).
TEST_F(MpyLoadTest, EveryModuleOfTheTreeLoads) {
  int loaded = 0;
  for (const char* dir : {"rom/files", "tests/python"}) {
    for (auto& e : std::filesystem::recursive_directory_iterator(std::string(VELKA_SOURCE_DIR) + "/" + dir)) {
      if (e.path().extension() != ".py") continue;
      std::ifstream f(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << f.rdbuf();
      std::string image, err;
      if (!mpy_compile(ss.str(), e.path().c_str(), &image, &err)) continue;  // a syntax-error test
      EXPECT_EQ(load(image), "") << e.path();
      loaded++;
      gc_collect();
    }
  }
  EXPECT_GT(loaded, 50);
}

// One fault in compiled code each; the check must find it.
struct Fault {
  const char* what;
  std::function<void(Code* module)> make;
  const char* refusal;  // part of the message
};

TEST_F(MpyLoadTest, FaultsInCompiledCodeAreRefused) {
  auto f = [](Code* m) { return find(m, "f"); };
  const Fault faults[] = {
      {"a jump past the end", [&](Code* m) { replace(f(m), JUMP, 0, JUMP, f(m)->ncode); }, "out of range"},
      {"a constant past the table",
       [&](Code* m) { replace(f(m), LOAD_CONST, 0, LOAD_CONST, P<Tuple>(f(m)->consts)->len); }, "out of range"},
      {"a name past the table",
       [&](Code* m) { replace(f(m), LOAD_GLOBAL, 0, LOAD_GLOBAL, P<Tuple>(f(m)->names)->len); }, "out of range"},
      {"a local past the table", [&](Code* m) { replace(f(m), LOAD_FAST, 0, LOAD_FAST, f(m)->nlocals); },
       "out of range"},
      {"a cell past the table", [&](Code* m) { replace(find(m, "g"), LOAD_DEREF, 0, LOAD_DEREF, 1); },
       "out of range"},
      {"an argument to an instruction without one", [&](Code* m) { replace(f(m), GET_ITER, 0, GET_ITER, 1); },
       "out of range"},
      {"an unknown operator", [&](Code* m) { replace(f(m), INPLACE, 0, INPLACE, OP_COUNT); }, "out of range"},
      {"a stack underflow", [&](Code* m) { ins(f(m))[0] = INS(POP_TOP, 0); }, "underflow"},
      {"a stack past its size", [&](Code* m) { find(m, "g")->stacksize = 0; }, "deeper than its size"},
      {"falling off the end", [&](Code* m) { ins(m)[m->ncode - 1] = INS(NOP, 0); }, "off the end"},
      {"a loop back that does not poll",
       [&](Code* m) { replace(find(m, "<listcomp>"), JUMP_BACK, 0, JUMP, at(find(m, "<listcomp>"), FOR_ITER)); },
       "backward jump"},
      {"a handler before its range", [&](Code* m) { exct(f(m))[2] = 0; }, "back to a handler"},
      {"paths meeting with different stacks",
       [&](Code* m) {
         Code* lc = find(m, "<listcomp>");
         replace(lc, JUMP_BACK, 0, JUMP_BACK, at(lc, FOR_ITER) + 1);
       },
       "paths meet"},
      {"a handler keeping more than the stack holds", [&](Code* m) { exct(f(m))[3] += 1; }, "handler keeps"},
      {"a handler past the end", [&](Code* m) { exct(f(m))[2] = f(m)->ncode; }, "exception-table entry"},
      {"a range past the end", [&](Code* m) { exct(f(m))[1] = f(m)->ncode + 1; }, "exception-table entry"},
      {"a function made of no code",
       [&](Code* m) { ins(f(m))[at(f(m), MAKE_FUNCTION) - 1] = INS(LOAD_NONE, 0); }, "a code constant"},
      {"a closure of no cells", [&](Code* m) { replace(f(m), LOAD_CLOSURE, 0, LOAD_FAST, 0); }, "closure cells"},
      {"a function without its closure", [&](Code* m) { replace(f(m), MAKE_FUNCTION, 1, MAKE_FUNCTION, 0); },
       "without the closure"},
      {"a method call's self slot as an argument",
       [&](Code* m) { replace(f(m), CALL_METHOD, 0, CALL, 2); }, "self slot"},
      {"keyword names that are not", [&](Code* m) { ins(f(m))[at(f(m), CALL_KW) - 1] = INS(LOAD_NONE, 0); },
       "keyword names"},
      {"more keyword names than arguments", [&](Code* m) { replace(f(m), CALL_KW, 0, CALL_KW, 0); },
       "more keyword names"},
      {"appending to a set", [&](Code* m) { replace(find(m, "<listcomp>"), BUILD_LIST, 0, BUILD_SET, 0); },
       "not the container"},
      {"a yield outside a generator", [&](Code* m) { find(m, "h")->flags &= ~CO_GEN; }, "outside a generator"},
      {"a generator as a module", [&](Code* m) { m->flags |= CO_GEN; }, "module's code"},
      {"a module with free variables",
       [&](Code* m) {
         m->cellnames = tuple_of({intern("x")});
         m->nfree = 1;
       },
       "module's code"},
      {"more parameters than locals", [&](Code* m) { f(m)->argcount = f(m)->nlocals; }, "parameters"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    Code* m = compiled(PROGRAM);
    fault.make(m);
    std::string image = mpy_write(VP(m));
    uint64_t work = 0;
    std::string why = load(image, &work);
    EXPECT_NE(why.find("bad bytecode in compiled module m.mpy"), std::string::npos) << why;
    EXPECT_NE(why.find(fault.refusal), std::string::npos) << why;
    EXPECT_LE(work, MPY_WORK_PER_BYTE * image.size() + MPY_WORK_FLOOR);
  }
}

// Short programs that only a file written by hand could hold.
TEST_F(MpyLoadTest, HandWrittenBytecodeIsRefused) {
  struct Case {
    const char* what;
    std::vector<uint32_t> code;
    uint16_t stack;
    const char* refusal;
  };
  const Case cases[] = {
      {"the self slot returned", {INS(LOAD_NONE, 0), INS(LOAD_METHOD, 0), INS(RETURN_VALUE, 0)}, 4, "self slot"},
      {"a handled exception that is not one", {INS(LOAD_NONE, 0), INS(POP_EXCEPT, 0), INS(LOAD_NONE, 0),
                                              INS(RETURN_VALUE, 0)}, 4, "handled before"},
      {"a reraise of no exception", {INS(LOAD_NONE, 0), INS(LOAD_NONE, 0), INS(RERAISE, 0)}, 4,
       "the exception raised"},
      {"a string of no strs", {INS(LOAD_INT, 1), INS(BUILD_STRING, 1), INS(RETURN_VALUE, 0)}, 4, "a str"},
      {"a call with no argument tuple", {INS(LOAD_NONE, 0), INS(LOAD_NONE, 0), INS(CALL_EX, 0),
                                         INS(RETURN_VALUE, 0)}, 4, "argument tuple"},
      {"a tuple of no list", {INS(LOAD_NONE, 0), INS(LIST_TO_TUPLE, 0), INS(RETURN_VALUE, 0)}, 4, "a list"},
      {"a slice of four", {INS(LOAD_NONE, 0), INS(LOAD_NONE, 0), INS(LOAD_NONE, 0), INS(LOAD_NONE, 0),
                           INS(BUILD_SLICE, 4), INS(RETURN_VALUE, 0)}, 4, "slice"},
      {"a raise of three", {INS(LOAD_NONE, 0), INS(LOAD_NONE, 0), INS(LOAD_NONE, 0), INS(RAISE, 3)}, 4,
       "RAISE"},
      {"an unpacking past the stack size", {INS(LOAD_NONE, 0), INS(UNPACK_SEQUENCE, 9), INS(RETURN_VALUE, 0)}, 8,
       "past the stack size"},
      // 60 000 slots pushed by two instructions: more work than a file this
      // size may ask for
      {"too much work for its size", {INS(LOAD_NONE, 0), INS(UNPACK_SEQUENCE, 60000), INS(RETURN_VALUE, 0)},
       65535, "too complex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Code* m = compiled("x = 1\n");
    set_code(m, c.code, c.stack);
    std::string image = mpy_write(VP(m));
    uint64_t work = 0;
    std::string why = load(image, &work);
    EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    EXPECT_LE(work, MPY_WORK_PER_BYTE * image.size() + MPY_WORK_FLOOR);
  }
}

// ---- containers written by hand ----

// A container with a valid checksum around sizes and stored bytes as given.
std::string container(const std::string& head8, const std::string& sizes, const std::string& body) {
  std::string s = head8 + sizes + body + std::string(4, '\0');
  mpy_reseal(&s);
  return s;
}

// The start of a code object's structure, up to its names: no optional
// counts, nlocals locals (whose names must follow).
std::string code_head(uint64_t nlocals, uint64_t name = 0, uint64_t qualname = 0) {
  std::string s;
  put_varint(s, name);      // a string index (0: "<module>")
  put_varint(s, qualname);  // 0: the name; 1: the parent's qualname, '.', the name
  put_varint(s, 0);         // no optional counts
  put_varint(s, 0);         // argcount
  put_varint(s, nlocals);
  put_varint(s, 4);  // stack size
  put_varint(s, 2);  // first line 1
  return s;
}

TEST_F(MpyLoadTest, HostileContainersAreRefusedBeforeTheyCost) {
  std::string head8 = mpy_write(VP(compiled("x = 1\n"))).substr(0, 8);
  const std::string no_strings(1, '\0'), no_pairs(1, '\0'), no_names(1, '\0'), no_consts(1, '\0');
  std::string none_return;  // instructions: LOAD_NONE, RETURN_VALUE
  none_return += char(LOAD_NONE);
  none_return += '\0';
  none_return += char(RETURN_VALUE);
  none_return += '\0';
  std::string tail;  // after the constants: two instructions, no line steps
  put_varint(tail, 2);
  put_varint(tail, 0);
  auto hand = [](const std::string& strings, const std::string& structure, const std::string& code) {
    std::string s[3] = {strings, structure, code};
    return mpy_join(s);
  };

  struct Case {
    const char* what;
    std::string image;
  };
  std::vector<Case> cases;
  {
    // streams that claim 16 MB each from four stored bytes
    std::string sizes;
    for (int i = 0; i < 3; i++) {
      put_varint(sizes, 16u << 20);
      put_varint(sizes, 4 << 1 | 1);
    }
    cases.push_back({"streams claiming 16 MB", container(head8, sizes, std::string(12, '\x55'))});
  }
  {
    std::string sizes;
    put_varint(sizes, 100);
    put_varint(sizes, 100 << 1);
    for (int i = 0; i < 2; i++) {
      put_varint(sizes, 1);
      put_varint(sizes, 1 << 1);
    }
    cases.push_back({"a stored stream longer than the file", container(head8, sizes, "abcd")});
  }
  // Counts and nesting well past what a stream of this size can hold: each
  // would allocate more than the heap holds, or nest deeper than the
  // refusal allows, before anything else in the file went wrong.
  {
    std::string s = no_pairs + code_head(0) + no_names;
    put_varint(s, 1u << 20);  // a million constants
    cases.push_back({"a million constants in a short stream", hand(no_strings, s + std::string(20, '\0'), none_return)});
  }
  {
    std::string s = no_pairs + code_head(0) + no_names;
    put_varint(s, 1);  // one constant: a tuple of a tuple of ... 1000 deep, then None
    for (int i = 0; i < 1000; i++) s += "\x09\x01";
    s += '\0';
    cases.push_back({"constants nested 1000 deep", hand(no_strings, s + tail, none_return)});
  }
  {
    std::string s = no_pairs, code;
    for (int i = 0; i < 150; i++) {
      s += code_head(0) + no_names;
      put_varint(s, 1);  // one constant: the next code object
      s += '\x0a';
    }
    s += code_head(0) + no_names + no_consts;
    for (int i = 0; i < 151; i++) {
      s += tail;
      code += none_return;
    }
    cases.push_back({"code objects nested 150 deep", hand(no_strings, s, code)});
  }
  {
    // a 900-byte name; each code object's qualname derived from its parent's
    std::string strings, s = no_pairs, code;
    put_varint(strings, 1);
    put_varint(strings, 900);
    strings += std::string(900, 'q');
    for (int i = 0; i < 90; i++) {
      s += code_head(0, MPY_FIXED_NAMES, i ? 1 : 0) + no_names;
      put_varint(s, 1);
      s += '\x0a';
    }
    s += code_head(0, MPY_FIXED_NAMES, 1) + no_names + no_consts;
    for (int i = 0; i < 91; i++) {
      s += tail;
      code += none_return;
    }
    cases.push_back({"qualnames growing by 900 bytes a level", hand(strings, s, code)});
  }
  {
    std::string s = no_pairs + code_head(0) + no_names;
    put_varint(s, 1);
    s += '\x04';  // a big integer of 9000 digits
    put_varint(s, 9000);
    s += std::string(9000, '7');
    cases.push_back({"an integer of 9000 digits", hand(no_strings, s + tail, none_return)});
  }
  {
    std::string s = no_pairs + code_head(0) + no_names + no_consts;
    put_varint(s, 1u << 24);  // 16 million instructions in a stream of four bytes
    put_varint(s, 0);
    cases.push_back({"more instructions than the stream holds", hand(no_strings, s, none_return)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t work = 0;
    std::string why = load(c.image, &work);
    EXPECT_NE(why.find("damaged compiled module: m.mpy"), std::string::npos) << why;
    EXPECT_LE(work, MPY_WORK_PER_BYTE * c.image.size() + MPY_WORK_FLOOR);
  }
  // the same hand-made shape with nothing hostile in it loads and runs
  std::string s = no_pairs + code_head(0) + no_names + no_consts + tail;
  Value code = 0;
  ASSERT_EQ(load(hand(no_strings, s, none_return), nullptr, &code), "");
  EXPECT_EQ(run_code(P<Code>(code), main_globals(), 0), none());
}

}  // namespace
}  // namespace pykit
