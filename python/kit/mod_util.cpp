// Helpers shared by the kit's built-in modules.
#include "python/kit/mod_util.h"

#include <chrono>

namespace pykit {

void module_exec_python(Value m, const char* src, const char* name) {
  // The compiled code's file name is the module name in angle brackets, so a name of "json" gives
  // "<json>".
  std::string fn = std::string("<") + name + ">";
  exec_source(src, fn.c_str(), 0, P<Module>(m)->dict);
}

Value module_dict(Value m) { return P<Module>(m)->dict; }

Value arg_or_kw(int argc, Value* argv, int i, Value kw, const char* name, Value dflt) {
  // A positional argument at index i wins even when kw also holds `name`; the keyword is looked up
  // only past the end of argv.
  if (i < argc) return argv[i];
  if (kw) {
    V v = kw_get(kw, name);
    if (v) return v;
  }
  return dflt;
}

uint64_t host_ticks_us() {
  // `start` is fixed by the first call, so ticks count from that call and the first result is
  // close to 0.
  static const auto start = std::chrono::steady_clock::now();
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count());
}

}  // namespace pykit
