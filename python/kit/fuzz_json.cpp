// libFuzzer target: json.loads on any bytes. Anything that is not JSON is a
// ValueError (UnicodeError for bytes that are not UTF-8); what loads comes
// back the same through dumps and loads. Any other exception, or a crash, is
// a fault (running out of heap or of nesting room is not).
#include <cstdint>

#include "python/kit/fuzz_kit.h"

namespace {

const char* const CHECK = R"(
import json
def check(b):
    try:
        v = json.loads(b)
    except ValueError:
        return
    if repr(json.loads(json.dumps(v))) != repr(v):
        raise AssertionError('changed by dumps and loads: %r' % (v,))
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_kit::checker(__builtin_frame_address(0), CHECK);
  pykit::Value arg = pykit::from_bytes(data, size);
  fuzz_kit::run_check(1, &arg, "MemoryError RecursionError");
  return 0;
}
