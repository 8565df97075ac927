// A small DEFLATE decoder for the song store's VGZ uploads. Huffman codes are
// decoded bit by bit from canonical tables; every read is bounded by the start
// of the gzip trailer and every write by the room (and, when the input lies in
// the output area, by the input not yet read), so damaged or crafted data can
// only fail, never reach outside its buffers.
#include "boards/sound/song_gzip.h"

#include <initializer_list>

namespace {

constexpr int kMaxBits = 15;
constexpr int kMaxLiteralCodes = 286;
constexpr int kMaxDistanceCodes = 30;

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code: how many codes of each length, and the symbols in
// code order.
struct Huffman {
  uint16_t count[kMaxBits + 1];
  uint16_t symbol[kMaxLiteralCodes + 2];
};

struct Failure {
  uint8_t code;
};

class Inflater {
 public:
  Inflater(const uint8_t* input, size_t end, uint8_t* output, size_t room)
      : in_(input), end_(end), out_(output), room_(room) {
    const uintptr_t i = reinterpret_cast<uintptr_t>(input);
    const uintptr_t o = reinterpret_cast<uintptr_t>(output);
    staged_ = i >= o && i < o + room;
    input_at_ = staged_ ? static_cast<size_t>(i - o) : 0;
  }

  // Throws Failure; the caller turns it into a result code.
  size_t Run(size_t start) {
    pos_ = start;
    bool last;
    do {
      last = Bits(1) != 0;
      switch (Bits(2)) {
        case 0: Stored(); break;
        case 1: Fixed(); break;
        case 2: Dynamic(); break;
        default: throw Failure{GZIP_DAMAGED};
      }
    } while (!last);
    return written_;
  }

 private:
  uint32_t Bits(int need) {
    while (count_ < need) {
      if (pos_ >= end_) throw Failure{GZIP_DAMAGED};  // ran into the trailer
      buffer_ |= static_cast<uint32_t>(in_[pos_++]) << count_;
      count_ += 8;
    }
    const uint32_t value = buffer_ & ((1u << need) - 1);
    buffer_ >>= need;
    count_ -= need;
    return value;
  }

  void Put(uint8_t byte) {
    if (written_ >= room_) throw Failure{GZIP_FULL};
    // Input bytes not yet taken into the bit buffer must not be overwritten.
    if (staged_ && written_ >= input_at_ + pos_) throw Failure{GZIP_FULL};
    out_[written_++] = byte;
  }

  void Stored() {
    buffer_ = 0;
    count_ = 0;  // the rest of the current byte is padding
    if (end_ - pos_ < 4) throw Failure{GZIP_DAMAGED};
    const uint32_t len = in_[pos_] | in_[pos_ + 1] << 8;
    const uint32_t nlen = in_[pos_ + 2] | in_[pos_ + 3] << 8;
    pos_ += 4;
    if (len != (~nlen & 0xFFFF)) throw Failure{GZIP_DAMAGED};
    if (end_ - pos_ < len) throw Failure{GZIP_DAMAGED};
    for (uint32_t i = 0; i < len; ++i) {
      const uint8_t byte = in_[pos_];
      ++pos_;  // taken before the write, like the bit reader's bytes
      Put(byte);
    }
  }

  static void Build(Huffman* h, const uint8_t* lengths, int n) {
    for (uint16_t& c : h->count) c = 0;
    for (int i = 0; i < n; ++i) ++h->count[lengths[i]];
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      left <<= 1;
      left -= h->count[len];
      if (left < 0) throw Failure{GZIP_DAMAGED};  // over-subscribed
    }
    uint16_t offset[kMaxBits + 2];
    offset[1] = 0;
    for (int len = 1; len <= kMaxBits; ++len) offset[len + 1] = static_cast<uint16_t>(offset[len] + h->count[len]);
    for (int i = 0; i < n; ++i) {
      if (lengths[i]) h->symbol[offset[lengths[i]]++] = static_cast<uint16_t>(i);
    }
  }

  int Decode(const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code |= static_cast<int>(Bits(1));
      const int count = h.count[len];
      if (code - first < count) return h.symbol[index + (code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    throw Failure{GZIP_DAMAGED};  // no code of 15 bits or fewer matches
  }

  void Codes(const Huffman& literals, const Huffman& distances) {
    for (;;) {
      const int symbol = Decode(literals);
      if (symbol < 256) {
        Put(static_cast<uint8_t>(symbol));
        continue;
      }
      if (symbol == 256) return;
      if (symbol > 285) throw Failure{GZIP_DAMAGED};
      const int l = symbol - 257;
      const uint32_t length = kLengthBase[l] + Bits(kLengthExtra[l]);
      const int d = Decode(distances);
      if (d > 29) throw Failure{GZIP_DAMAGED};
      const uint32_t distance = kDistanceBase[d] + Bits(kDistanceExtra[d]);
      if (distance > written_) throw Failure{GZIP_DAMAGED};
      for (uint32_t i = 0; i < length; ++i) Put(out_[written_ - distance]);
    }
  }

  void Fixed() {
    uint8_t lengths[288];
    for (int i = 0; i < 144; ++i) lengths[i] = 8;
    for (int i = 144; i < 256; ++i) lengths[i] = 9;
    for (int i = 256; i < 280; ++i) lengths[i] = 7;
    for (int i = 280; i < 288; ++i) lengths[i] = 8;
    Huffman literals, distances;
    Build(&literals, lengths, 288);
    for (int i = 0; i < 30; ++i) lengths[i] = 5;
    Build(&distances, lengths, 30);
    Codes(literals, distances);
  }

  void Dynamic() {
    const int nlit = static_cast<int>(Bits(5)) + 257;
    const int ndist = static_cast<int>(Bits(5)) + 1;
    const int ncode = static_cast<int>(Bits(4)) + 4;
    if (nlit > kMaxLiteralCodes || ndist > kMaxDistanceCodes) throw Failure{GZIP_DAMAGED};
    uint8_t lengths[kMaxLiteralCodes + kMaxDistanceCodes];
    for (int i = 0; i < 19; ++i) lengths[i] = 0;
    for (int i = 0; i < ncode; ++i) lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(Bits(3));
    Huffman code_lengths;
    Build(&code_lengths, lengths, 19);
    const int total = nlit + ndist;
    int i = 0;
    while (i < total) {
      const int symbol = Decode(code_lengths);
      if (symbol < 16) {
        lengths[i++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint8_t value = 0;
      int repeat;
      if (symbol == 16) {
        if (i == 0) throw Failure{GZIP_DAMAGED};  // nothing to repeat
        value = lengths[i - 1];
        repeat = 3 + static_cast<int>(Bits(2));
      } else if (symbol == 17) {
        repeat = 3 + static_cast<int>(Bits(3));
      } else {
        repeat = 11 + static_cast<int>(Bits(7));
      }
      if (i + repeat > total) throw Failure{GZIP_DAMAGED};
      while (repeat--) lengths[i++] = value;
    }
    Huffman literals, distances;
    Build(&literals, lengths, nlit);
    Build(&distances, lengths + nlit, ndist);
    Codes(literals, distances);
  }

  const uint8_t* in_;
  size_t end_;
  size_t pos_ = 0;
  uint32_t buffer_ = 0;
  int count_ = 0;
  uint8_t* out_;
  size_t room_;
  size_t written_ = 0;
  bool staged_ = false;
  size_t input_at_ = 0;
};

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

namespace {

struct CrcTable {
  uint32_t entries[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[i] = c;
    }
  }
};

}  // namespace

uint32_t EmuSongCrc32(uint32_t crc, const uint8_t* bytes, size_t n) {
  static const CrcTable crc_table;  // built once, safely from any thread
  const uint32_t* table = crc_table.entries;
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint8_t EmuGzipInflate(const uint8_t* input, size_t n, uint8_t* output, size_t room, size_t* out_length) {
  *out_length = 0;
  if (n < 18 || input[0] != 0x1F || input[1] != 0x8B) return GZIP_NOT_GZIP;
  if (input[2] != 8) return GZIP_DAMAGED;
  // The trailer is read first: with the input inside the output area the
  // inflated data may overwrite it.
  const size_t end = n - 8;
  const uint32_t crc = Le32(input + end);
  const uint32_t isize = Le32(input + end + 4);
  const uint8_t flags = input[3];
  size_t pos = 10;
  if (flags & 4) {  // FEXTRA
    if (end - pos < 2) return GZIP_DAMAGED;
    const size_t xlen = input[pos] | input[pos + 1] << 8;
    pos += 2;
    if (end - pos < xlen) return GZIP_DAMAGED;
    pos += xlen;
  }
  for (uint8_t flag : {uint8_t{8}, uint8_t{16}}) {  // FNAME, FCOMMENT
    if (!(flags & flag)) continue;
    while (pos < end && input[pos] != 0) ++pos;
    if (pos >= end) return GZIP_DAMAGED;
    ++pos;
  }
  if (flags & 2) {  // FHCRC, not checked
    if (end - pos < 2) return GZIP_DAMAGED;
    pos += 2;
  }
  if (pos > end) return GZIP_DAMAGED;
  if (isize > room) return GZIP_FULL;
  size_t written = 0;
  try {
    Inflater inflater(input, end, output, room);
    written = inflater.Run(pos);
  } catch (const Failure& f) {
    return f.code;
  }
  if (written != isize || EmuSongCrc32(0, output, written) != crc) return GZIP_DAMAGED;
  *out_length = written;
  return GZIP_OK;
}
