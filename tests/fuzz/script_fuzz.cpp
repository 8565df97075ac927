// libFuzzer target for the script language: any text as a check script, read
// and carried out by the script runner over a stand-in machine (the runner's
// unit tests' fake: a virtual clock, a blank screen, console, keys and sound
// board). The picture commands are left out of the machine, because they
// write files wherever the script says; they still read their arguments.
// Waits take no real time, and a long one advances the fake clock by ever
// larger steps, up to ten minutes (the script is handed to the runner a line at a time, so the
// steps start small again on every line). Besides the sanitizers' checks: a
// script that could be read ends with 0 or 1.
#include <algorithm>
#include <cstdio>

#include "script/script_run.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/script/fake_machine.h"

namespace {

// Loops that poll a fixed number of times sleep on as long as they poll, so
// the steps stop growing at ten minutes.
constexpr int64_t kLongestStep = 600 * 1000000000LL;

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at;
  int64_t slept;  // fake time slept on the current line
};

ssize_t ReadLine(void* cookie, char* buffer, size_t room) {
  Source& s = *static_cast<Source*>(cookie);
  s.slept = 0;
  const uint8_t* from = s.data + s.at;
  const void* end = std::memchr(from, '\n', s.size - s.at);
  size_t n = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - from) + 1 : s.size - s.at;
  n = std::min(n, room);
  std::memcpy(buffer, from, n);
  s.at += n;
  return static_cast<ssize_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  static FILE* sink = std::fopen("/dev/null", "w");
  FakeMachine machine;
  machine.pictures = false;
  Source source{data, size, 0, 0};
  ScriptHost host = machine.Host();
  host.sleep_ns = [&source, sleep = host.sleep_ns](int64_t ns) {
    ns = std::max(ns, std::min(source.slept / 4, kLongestStep));
    source.slept += ns;
    sleep(ns);
  };
  cookie_io_functions_t io{ReadLine, nullptr, nullptr, nullptr};
  FILE* in = fopencookie(&source, "r", io);
  if (!in) std::abort();
  int status = EmuRunScriptStream(in, "fuzz", host, sink, sink);
  std::fclose(in);
  FUZZ_CHECK(status == 0 || status == 1);
  return 0;
}
