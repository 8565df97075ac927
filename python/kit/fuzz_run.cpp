// libFuzzer target: any text run as a program, on a small heap and a budget
// of poll points (the bytecode loop polls every 64 backward jumps and
// returns, so the budget counts steps). Whatever the program does ends in a
// Python exception or in running out of steps; a crash, a sanitizer report,
// a hang inside one built-in operation (libFuzzer's -timeout) or a host
// allocation bigger than the heap could ever justify (-malloc_limit_mb) is a
// fault. The dictionary (tests/fuzz/seeds/pykit_run.dict) holds big and
// negative counts, sizes and indexes and the operations that take them.
#include <cstdint>
#include <string>

#include "python/kit/fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // a program, not a data file: the heap is small
  fuzz_kit::fresh(__builtin_frame_address(0), 256 << 10, 2000);
  std::string src(reinterpret_cast<const char*>(data), size);
  try {
    pykit::exec_source(src.c_str(), "<fuzz>", 0);
  } catch (pykit::PyError&) {
  } catch (fuzz_kit::OutOfTime&) {
  }
  return 0;
}
