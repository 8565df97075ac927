// libFuzzer target: struct.unpack and struct.unpack_from on any bytes, with
// a format from the input too (up to its first newline). A bad format or a
// buffer of the wrong size is a struct.error; what unpacks packs again to the
// format's size and unpacks to the same values. Any other exception, or a
// crash, is a fault (running out of heap is not).
#include <cstdint>
#include <cstring>

#include "python/kit/fuzz_kit.h"

namespace {

const char* const CHECK = R"(
import struct
def check(fmt, data, off):
    try:
        size = struct.calcsize(fmt)
        v = struct.unpack_from(fmt, data, off)
    except struct.error:
        return
    if len(data) == size:
        if repr(struct.unpack(fmt, data)) != repr(v):
            raise AssertionError('unpack and unpack_from differ')
    p = struct.pack(fmt, *v)
    if len(p) != size or repr(struct.unpack(fmt, p)) != repr(v):
        raise AssertionError('changed by pack and unpack: %r' % (v,))
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_kit::checker(__builtin_frame_address(0), CHECK);
  const uint8_t* nl = static_cast<const uint8_t*>(memchr(data, '\n', size < 64 ? size : 64));
  size_t flen = nl ? size_t(nl - data) : 0;
  const uint8_t* rest = nl ? nl + 1 : data;
  size_t rlen = size - size_t(rest - data);
  pykit::Value args[3] = {pykit::from_bytes(data, flen), pykit::from_bytes(rest, rlen),
                          pykit::from_int(rlen ? int64_t(rest[0] % 8) - 2 : 0)};
  fuzz_kit::run_check(3, args, "MemoryError");
  return 0;
}
