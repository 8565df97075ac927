// What the kit's libFuzzer targets share: a fresh interpreter for every
// input on a heap of its own, output thrown away, no waiting and no host
// input, and running code stopped after a budget of poll points by an
// exception Python code cannot catch.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "python/kit/kit.h"

namespace fuzz_kit {

struct OutOfTime {};

inline int polls = 0;
inline int poll_budget = 0;

inline void poll() {
  if (++polls > poll_budget) throw OutOfTime{};
}

// stack_top: __builtin_frame_address(0) of the outermost function that
// holds Python values (above all its locals).
inline void fresh(void* stack_top, size_t heap_size = 4 << 20, int budget = 256) {
  static void* heap = nullptr;
  static size_t have = 0;
  if (have < heap_size) {
    free(heap);
    heap = malloc(heap_size);
    have = heap_size;
  }
  static bool once = false;
  if (!once) {
    once = true;
    if (!freopen("/dev/null", "r", stdin)) abort();  // input() reads nothing
  }
  pykit::Hooks h;
  h.stdout_write = [](const char*, size_t) {};
  h.poll = poll;
  h.delay_ms = [](uint32_t) { poll(); };
  h.delay_us = [](uint32_t) { poll(); };
  pykit::set_hooks(h);
  if (!pykit::init(heap, heap_size, stack_top)) abort();
  pykit::set_stack(stack_top, (256 << 10) * pykit::kNativeFrameScale);
  polls = 0;
  poll_budget = budget;
}

// check() as `src` defines it, on an interpreter kept from one input to the
// next unless the last input was stopped for time (which leaves the
// interpreter in the middle of something).
inline bool stale = true;
inline pykit::Value check = 0;
inline pykit::Value checker(void* stack_top, const char* src) {
  if (stale) {
    fresh(stack_top, 4 << 20, 0);
    pykit::exec_source(src, "check", 0);
    check = pykit::dict_get(pykit::main_globals(), pykit::from_str("check"));
    pykit::add_root(&check);
    stale = false;
  }
  pykit::set_stack(stack_top, (256 << 10) * pykit::kNativeFrameScale);
  polls = 0;
  poll_budget = 4096;
  return check;
}

// Calls check(): an exception other than those named in `allowed` (a
// space-separated list), or a crash, is a fault.
inline void run_check(int argc, const pykit::Value* argv, const char* allowed) {
  try {
    pykit::call(check, argc, argv);
  } catch (pykit::PyError& e) {
    std::string type = pykit::str_data(pykit::get_attr(pykit::exception_type(e.exc), "__name__"), nullptr);
    if ((" " + std::string(allowed) + " ").find(" " + type + " ") == std::string::npos) {
      pykit::print_exception(e.exc, [](const char* s, size_t n) { fwrite(s, 1, n, stderr); });
      abort();
    }
  } catch (OutOfTime&) {
    stale = true;
  }
}

}  // namespace fuzz_kit
