// Full case mappings from the build-time tables (unicode.h).
#include "python/kit/unicode.h"

namespace pykit {

int uni_case(uint32_t c, UniCase which, uint32_t out[3]) {
  const UniRecord& r = uni_record(c);
  if (!(r.flags & U_SPECIAL)) {
    // Title case reuses the upper distance and case fold the lower one; an upper distance of -32
    // maps 0x61 to 0x41.
    int32_t d = (which == UC_UPPER || which == UC_TITLE) ? r.upper : r.lower;
    out[0] = uint32_t(int32_t(c) + d);
    return 1;
  }
  uint32_t lo = 0, hi = uni_special_count;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    // A lower-bound search: it expects uni_special sorted by cp and holding c, which U_SPECIAL
    // promises.
    if (uni_special[mid].cp < c) lo = mid + 1;
    else hi = mid;
  }
  uint16_t m = uni_special[lo].map[which];
  // For example, m 0x29 gives uni_pool[10] and the one after it, so n is 2.
  int n = (m & 3) + 1;
  for (int i = 0; i < n; i++) out[i] = uni_pool[(m >> 2) + i];
  return n;
}

}  // namespace pykit
