// libFuzzer target: json.loads on any bytes, both as bytes and as text with
// each byte one character (so every code point up to U+00FF reaches the
// reader). Anything that is not JSON is a ValueError (UnicodeError for bytes
// that are not UTF-8), and a JSONDecodeError's position lies inside the
// text. What loads comes back the same through dumps and loads, and dumps
// under each set of options writes again exactly what it wrote before. Any
// other exception, or a crash, is a fault (running out of heap or of nesting
// room is not).
#include <cstdint>

#include "python/kit/fuzz_kit.h"

namespace {

const char* const CHECK = R"(
import json
OPTIONS = [{}, {'indent': 2, 'sort_keys': True}, {'ensure_ascii': False}, {'separators': (',', ':'), 'indent': '\t'},
           {'ensure_ascii': False, 'sort_keys': True, 'indent': 0}]
def check(b):
    for doc in (b, b.decode('latin-1')):
        try:
            v = json.loads(doc)
        except json.JSONDecodeError as e:
            if not 0 <= e.pos <= len(e.doc):
                raise AssertionError('position %d outside the text: %r' % (e.pos, e.doc))
            continue
        except ValueError:
            continue
        if repr(json.loads(json.dumps(v))) != repr(v):
            raise AssertionError('changed by dumps and loads: %r' % (v,))
        opts = OPTIONS[len(b) % len(OPTIONS)]
        t = json.dumps(v, **opts)
        if json.dumps(json.loads(t), **opts) != t:
            raise AssertionError('written differently the second time: %r' % (t,))
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_kit::checker(__builtin_frame_address(0), CHECK);
  pykit::Value arg = pykit::from_bytes(data, size);
  fuzz_kit::run_check(1, &arg, "MemoryError RecursionError");
  return 0;
}
