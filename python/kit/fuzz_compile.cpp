// libFuzzer target: random source text through the lexer, parser and
// compiler. Any Python exception (SyntaxError, MemoryError) is fine; a crash
// or sanitizer report is not.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "python/kit/pk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static void* heap = nullptr;
  static const size_t kHeap = 4 << 20;
  int here = 0;
  if (!heap) heap = malloc(kHeap);
  pykit::init(heap, kHeap, &here);
  pykit::set_stack(&here, 256 << 10);
  std::string src(reinterpret_cast<const char*>(data), size);
  for (int mode = 0; mode < 3; mode++) {
    try {
      pykit::compile_source(src.data(), src.size(), "<fuzz>", mode);
    } catch (pykit::PyError&) {
    }
  }
  return 0;
}
