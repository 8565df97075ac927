// libFuzzer target: any text run as a program, on a small heap and a budget
// of poll points (the bytecode loop polls every 64 backward jumps and
// returns, so the budget counts steps) and of time. Whatever the program does ends in a
// Python exception or in running out of steps; a crash, a sanitizer report,
// a hang inside one built-in operation (libFuzzer's -timeout) or a host
// allocation bigger than the heap could ever justify (-malloc_limit_mb) is a
// fault. The dictionary (tests/fuzz/seeds/pykit_run.dict) holds big and
// negative counts, sizes and indexes and the operations that take them.
#include <chrono>
#include <cstdint>
#include <string>

#include "python/kit/fuzz_kit.h"

namespace {

// A program that keeps the loop busy with heavy steps (big numbers, long
// texts) runs out of time at a poll, as one with many steps runs out of
// steps; only a single operation that never comes back to a poll is left to
// libFuzzer's -timeout.
std::chrono::steady_clock::time_point started;

void poll() {
  fuzz_kit::poll();
  if (std::chrono::steady_clock::now() - started > std::chrono::seconds(2)) throw fuzz_kit::OutOfTime{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // a program, not a data file: the heap is small
  // The heap of a small machine: what one operation may make is bounded by
  // it, and so is the time a single built-in takes under the sanitizers.
  fuzz_kit::fresh(__builtin_frame_address(0), 32 << 10, 2000);
  pykit::Hooks h = pykit::hooks();
  h.poll = poll;
  pykit::set_hooks(h);
  started = std::chrono::steady_clock::now();
  std::string src(reinterpret_cast<const char*>(data), size);
  try {
    pykit::exec_source(src.c_str(), "<fuzz>", 0);
  } catch (pykit::PyError&) {
  } catch (fuzz_kit::OutOfTime&) {
  }
  return 0;
}
