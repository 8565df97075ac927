// json at the machine's limits: its 32 KiB C stack and heaps from 32 KB to
// 2 MB. Nesting past what the stack holds is RecursionError, a heap too
// small for the data MemoryError, and a heap large enough gives the data
// back whole; nothing takes the process down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python/kit/kit.h"

namespace {

std::string out;
void capture(const char* s, size_t n) { out.append(s, n); }

// Runs src on a fresh interpreter with the given heap and C-stack limit;
// returns its output and then the name of the exception it ended with, if any.
std::string run(const char* src, size_t heap_size, size_t stack) {
  std::vector<char> heap(heap_size);
  out.clear();
  pykit::Hooks h;
  h.stdout_write = capture;
  pykit::set_hooks(h);
  int here = 0;
  if (!pykit::init(heap.data(), heap.size(), &here)) return "no room";
  pykit::set_stack(&here, stack * pykit::kNativeFrameScale);
  std::string r;
  try {
    pykit::exec_source(src, "<test>", 0);
  } catch (pykit::PyError& e) {
    r = pykit::str_data(pykit::get_attr(pykit::exception_type(e.exc), "__name__"), nullptr);
  }
  return out + r;
}

constexpr size_t kMachineStack = 32 << 10;

TEST(JsonLimits, NestingOnTheMachineStack) {
  // Neither direction recurses on the C++ stack: about python3's depth fits
  // the machine's, and the depth past that is RecursionError, not a crash.
  const char* src =
      "import json\n"
      "x = 1\n"
      "t = '1'\n"
      "for i in range(660):  # 990 levels\n"
      "    x = {'k': [x]} if i % 2 else [x]\n"
      "    t = '{\"k\": [' + t + ']}' if i % 2 else '[' + t + ']'\n"
      "for kw in ({}, {'indent': 1}, {'sort_keys': True}):\n"
      "    u = json.dumps(x, **kw)\n"
      "    print(json.dumps(json.loads(u), **kw) == u, end=' ')\n"
      "print(json.dumps(x) == t)\n"
      "class Box:\n    def __init__(self, v):\n        self.v = v\n"
      "for deep in ([x], {'k': [x]}, Box(Box([x]))):\n"
      "    for kw in ({'default': lambda o: [o.v]}, {'default': lambda o: o.v, 'indent': 1}):\n"
      "        try:\n            json.dumps([[[[[[[[[[[deep]]]]]]]]]]], **kw)\n            print('written')\n"
      "        except RecursionError as e:\n            print(e)\n"
      "for u in ('[' * 1001, '{\"k\": ' * 1001):\n"
      "    try:\n        json.loads(u)\n    except RecursionError as e:\n        print(e)\n";
  std::string deep = "maximum recursion depth exceeded while encoding a JSON object\n";
  EXPECT_EQ(run(src, 16 << 20, kMachineStack),
            "True True True True\n" + deep + deep + deep + deep + deep + deep +
                "maximum recursion depth exceeded while decoding a JSON array from a unicode string\n"
                "maximum recursion depth exceeded while decoding a JSON object from a unicode string\n");
}

TEST(JsonLimits, SmallHeapsGiveMemoryErrorOrTheWholeData) {
  // The document doubles until the heap gives out: each round trip before
  // that must give the data back unchanged.
  const char* src =
      "import json\n"
      "doc = []\n"
      "n = 0\n"
      "try:\n"
      "    while True:\n"
      "        for i in range(len(doc) + 1):\n"
      "            doc.append({'id': n, 'name': 'caf\\u00e9 %d' % i, 'v': [i / 7, None, True, 'x\\n' * (i % 5)]})\n"
      "        n += 1\n"
      "        t = json.dumps(doc, indent=n % 3 or None, sort_keys=n % 2 == 0, ensure_ascii=n % 4 == 0)\n"
      "        if json.loads(t) != doc:\n"
      "            print('changed at', n)\n"
      "            break\n"
      "except MemoryError:\n"
      "    doc = None\n"
      "    print('full' if n > 2 else 'too few: %d' % n)\n";
  for (size_t heap : {32u << 10, 48u << 10, 64u << 10, 128u << 10, 512u << 10, 2u << 20}) {
    std::string got = run(src, heap, kMachineStack);
    EXPECT_EQ(got, "full\n") << "heap " << heap;
  }
}

}  // namespace
