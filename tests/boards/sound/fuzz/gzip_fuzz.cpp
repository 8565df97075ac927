// libFuzzer target for the sound board's gzip reader, compared with zlib:
//  - a whole gzip member that zlib inflates (and that fits) the reader gives
//    back byte for byte;
//  - what the reader accepts, zlib's raw inflate of the same DEFLATE data
//    gives too, unless zlib refuses an incomplete code, which the reader
//    accepts as long as the data never uses a missing code;
//  - DEFLATE data that zlib decodes, given its true trailer, the reader
//    decodes too: into exactly the room it needs, and staged in the output
//    area as an upload is (tight, or overlapping the output, where it may
//    only run out of room).
// Input and output buffers are allocated to size, so a read or write past
// them is caught by the sanitizer.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "boards/sound/song_gzip.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kRoom = 0x28000;  // the song store

void Check(bool ok) {
  if (!ok) std::abort();
}

// The reader on its own copy of the input: the code, and the output when ok.
uint8_t Board(const uint8_t* data, size_t size, size_t room, Bytes* out) {
  Bytes in(data, data + size);
  uint8_t* area = static_cast<uint8_t*>(std::malloc(room ? room : 1));
  size_t length = 12345;
  const uint8_t code = EmuGzipInflate(in.data(), in.size(), area, room, &length);
  Check(code <= GZIP_DAMAGED);
  Check(code == GZIP_OK ? length <= room : length == 0);
  if (code == GZIP_OK) out->assign(area, area + length);
  std::free(area);
  return code;
}

// The reader with the member inside its output area: `at` bytes from the
// start of an area that ends `after` bytes past the member.
uint8_t Staged(const Bytes& member, size_t at, size_t after, Bytes* out) {
  const size_t room = at + member.size() + after;
  uint8_t* area = static_cast<uint8_t*>(std::malloc(room));
  std::memcpy(area + at, member.data(), member.size());
  size_t length = 12345;
  const uint8_t code = EmuGzipInflate(area + at, member.size(), area, room, &length);
  Check(code <= GZIP_DAMAGED);
  if (code == GZIP_OK) out->assign(area, area + length);
  std::free(area);
  return code;
}

// zlib on the bytes as a gzip member (windowBits 31) or as raw DEFLATE
// (-15): its result, the output, and the input it took.
struct Zlib {
  int result;
  Bytes out;
  size_t used;
  const char* message;
};

Zlib Inflate(const uint8_t* data, size_t size, int window_bits) {
  static uint8_t buffer[kRoom];
  z_stream z{};
  Zlib r{Z_STREAM_ERROR, {}, 0, nullptr};
  if (inflateInit2(&z, window_bits) != Z_OK) return r;
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = buffer;
  z.avail_out = kRoom;
  r.result = inflate(&z, Z_FINISH);
  r.out.assign(buffer, buffer + z.total_out);
  r.used = z.total_in;
  r.message = z.msg;
  inflateEnd(&z);
  return r;
}

// Where the DEFLATE data starts after a gzip header (0 when the header does
// not fit before the trailer).
size_t DeflateStart(const uint8_t* data, size_t size) {
  if (size < 18) return 0;
  const size_t end = size - 8;
  const uint8_t flags = data[3];
  size_t pos = 10;
  if (flags & 4) {
    if (end - pos < 2) return 0;
    pos += 2 + (data[pos] | data[pos + 1] << 8);
  }
  for (uint8_t flag : {uint8_t{8}, uint8_t{16}}) {
    if (!(flags & flag)) continue;
    while (pos < end && data[pos] != 0) ++pos;
    if (pos >= end) return 0;
    ++pos;
  }
  if (flags & 2) pos += 2;
  return pos <= end ? pos : 0;
}

bool IncompleteCode(const char* message) {
  if (!message) return false;
  for (const char* m : {"invalid code lengths set", "invalid literal/lengths set", "invalid distances set"}) {
    if (std::strcmp(message, m) == 0) return true;
  }
  return false;
}

void PutLe32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Bytes ours;
  const uint8_t code = Board(data, size, kRoom, &ours);

  const Zlib whole = Inflate(data, size, 15 + 16);
  if (whole.result == Z_STREAM_END && whole.used == size) {
    Check(code == GZIP_OK && ours == whole.out);
  }

  const size_t start = DeflateStart(data, size);
  if (code == GZIP_OK) {
    Check(start != 0);
    const Zlib raw = Inflate(data + start, size - 8 - start, -15);
    Check(raw.result == Z_STREAM_END ? raw.out == ours : IncompleteCode(raw.message));
  }

  // The same DEFLATE data with the trailer it should have.
  if (start == 0 || data[0] != 0x1F || data[1] != 0x8B || data[2] != 8) return 0;
  const Zlib raw = Inflate(data + start, size - start, -15);
  if (raw.result != Z_STREAM_END) return 0;
  Bytes member(data, data + start + raw.used);
  PutLe32(&member, static_cast<uint32_t>(crc32(0, raw.out.data(), static_cast<uInt>(raw.out.size()))));
  PutLe32(&member, static_cast<uint32_t>(raw.out.size()));
  const size_t length = raw.out.size();
  Bytes out;
  Check(Board(member.data(), member.size(), length, &out) == GZIP_OK && out == raw.out);
  if (length > 0) Check(Board(member.data(), member.size(), length - 1, &out) == GZIP_FULL);
  out.clear();
  Check(Staged(member, length, 0, &out) == GZIP_OK && out == raw.out);
  // Overlapping the output's end: only running out of room may stop it.
  for (size_t overlap : {size_t{1}, size_t{9}, length / 2}) {
    if (overlap == 0 || overlap > length) continue;
    out.clear();
    const uint8_t staged = Staged(member, length - overlap, overlap, &out);
    Check(staged == GZIP_FULL || (staged == GZIP_OK && out == raw.out));
  }
  return 0;
}
