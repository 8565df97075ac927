// A small DEFLATE decoder for the song store's VGZ uploads. Huffman codes are
// decoded through a table indexed by the next few bits (codes longer than the
// table fall back to the canonical walk); every read is bounded by the start
// of the gzip trailer and every write by the room (and, when the input lies in
// the output area, by the input not yet read), so damaged or crafted data can
// only fail, never reach outside its buffers.
//
// Memory: the decoder's state is about 4 KB on the caller's stack (the tables
// of one block); the fixed-code and CRC tables are constant data.
#include "boards/sound/song_gzip.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#include "protocol/crc32.h"
#include "protocol/wire.h"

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

struct Failure {
  uint8_t code;
};

// A canonical Huffman code: how many codes of each length and the symbols in
// code order (for the bit-by-bit walk), and a table indexed by the next `Root`
// input bits whose entries are (code length << 9) | symbol, 0 where the code
// is longer than Root bits or there is none.
template <int Root, int Symbols>
struct Huffman {
  static constexpr int kRoot = Root;
  uint16_t count[kMaxBits + 1];
  uint16_t symbol[Symbols];
  uint16_t fast[1 << Root];

  // False when the lengths over-subscribe the code; an incomplete code is
  // accepted (its missing codes fail when met).
  constexpr bool Build(const uint8_t* lengths, int n) {
    for (uint16_t& c : count) c = 0;
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      left <<= 1;
      left -= count[len];
      if (left < 0) return false;
    }
    uint16_t offset[kMaxBits + 2] = {};
    for (int len = 1; len <= kMaxBits; ++len) offset[len + 1] = static_cast<uint16_t>(offset[len] + count[len]);
    for (int i = 0; i < n; ++i) {
      if (lengths[i]) symbol[offset[lengths[i]]++] = static_cast<uint16_t>(i);
    }
    for (uint16_t& e : fast) e = 0;
    // Codes in canonical order, each held bit-reversed (the order the input
    // delivers them); a short code fills every entry whose low bits it is.
    // Counting up in reversed form keeps the value when the length grows,
    // as a canonical code does when it is shifted left.
    int reversed = 0, index = 0;
    for (int len = 1; len <= Root; ++len) {
      for (int k = 0; k < count[len]; ++k) {
        const uint16_t entry = static_cast<uint16_t>(len << 9 | symbol[index++]);
        for (int at = reversed; at < (1 << Root); at += 1 << len) fast[at] = entry;
        int bit = 1 << (len - 1);
        while (reversed & bit) bit >>= 1;
        reversed = bit ? (reversed & (bit - 1)) + bit : 0;
      }
    }
    return true;
  }
};

using LiteralCode = Huffman<10, 288>;
using DistanceCode = Huffman<8, kMaxDistanceCodes>;
using LengthCode = Huffman<7, 19>;  // code-length codes are at most 7 bits

struct FixedCodes {
  LiteralCode literals;
  DistanceCode distances;
};

constexpr FixedCodes MakeFixed() {
  FixedCodes f{};
  uint8_t lengths[288] = {};
  for (int i = 0; i < 144; ++i) lengths[i] = 8;
  for (int i = 144; i < 256; ++i) lengths[i] = 9;
  for (int i = 256; i < 280; ++i) lengths[i] = 7;
  for (int i = 280; i < 288; ++i) lengths[i] = 8;
  f.literals.Build(lengths, 288);
  for (int i = 0; i < 30; ++i) lengths[i] = 5;
  f.distances.Build(lengths, 30);
  return f;
}
constexpr FixedCodes kFixed = MakeFixed();

// Input bits least significant first, from in[pos] up to end (the trailer).
// Up to 64 bits are held ahead; `count` of them are valid, and the bits above
// them are the next input bits or zeros.
struct BitReader {
  const uint8_t* in;
  size_t end;
  size_t pos;
  uint64_t buf = 0;
  int count = 0;

  void Refill() {
    if (end - pos >= 8) {
      uint64_t word;
      std::memcpy(&word, in + pos, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      buf |= word << count;
      pos += static_cast<size_t>((63 - count) >> 3);
      count |= 56;
    } else {
      while (count <= 56 && pos < end) {
        buf |= static_cast<uint64_t>(in[pos++]) << count;
        count += 8;
      }
    }
  }
  // n (at most 32) bits; running into the trailer means the data is damaged.
  uint32_t Take(int n) {
    if (count < n) {
      Refill();
      if (count < n) throw Failure{GZIP_DAMAGED};
    }
    const uint32_t value = static_cast<uint32_t>(buf & ((uint64_t{1} << n) - 1));
    buf >>= n;
    count -= n;
    return value;
  }
  // How far into the input the bits taken so far reach, in whole bytes.
  size_t Reached() const { return pos - static_cast<size_t>(count >> 3); }
  // Drops the rest of the current byte and hands back the bytes held ahead.
  void Align() {
    pos = Reached();
    buf = 0;
    count = 0;
  }

  template <typename Code>
  int Decode(const Code& h) {
    if (count < kMaxBits) Refill();
    const uint16_t entry = h.fast[buf & ((1u << Code::kRoot) - 1)];
    const int len = entry >> 9;
    if (static_cast<unsigned>(len - 1) < static_cast<unsigned>(count)) {  // 0: not in the table
      buf >>= len;
      count -= len;
      return entry & 511;
    }
    return Walk(h);
  }

  // A code longer than the table, one bit at a time along the canonical code.
  // Running out of input and a pattern that matches no code within 15 bits
  // both mean damaged data.
  template <typename Code>
  int Walk(const Code& h) {
    int code = 0, first = 0, index = 0;
    const int avail = count < kMaxBits ? count : kMaxBits;
    for (int len = 1; len <= avail; ++len) {
      code |= static_cast<int>((buf >> (len - 1)) & 1);
      const int n = h.count[len];
      if (code - first < n) {
        buf >>= len;
        count -= len;
        return h.symbol[index + (code - first)];
      }
      index += n;
      first = (first + n) << 1;
      code <<= 1;
    }
    throw Failure{GZIP_DAMAGED};
  }
};

class Inflater {
 public:
  Inflater(const uint8_t* input, size_t end, uint8_t* output, size_t room)
      : bits_{input, end, 0}, out_(output), room_(room) {
    const uintptr_t i = reinterpret_cast<uintptr_t>(input);
    const uintptr_t o = reinterpret_cast<uintptr_t>(output);
    staged_ = i >= o && i < o + room;
    input_at_ = staged_ ? static_cast<size_t>(i - o) : 0;
  }

  // Throws Failure; the caller turns it into a result code.
  size_t Run(size_t start) {
    bits_.pos = start;
    bool last;
    do {
      last = bits_.Take(1) != 0;
      switch (bits_.Take(2)) {
        case 0: Stored(); break;
        case 1: Codes(kFixed.literals, kFixed.distances); break;
        case 2: Dynamic(); break;
        default: throw Failure{GZIP_DAMAGED};
      }
    } while (!last);
    return written_;
  }

 private:
  void Stored() {
    bits_.Align();  // the rest of the current byte is padding
    const uint8_t* in = bits_.in;
    size_t pos = bits_.pos;
    if (bits_.end - pos < 4) throw Failure{GZIP_DAMAGED};
    const uint32_t len = in[pos] | in[pos + 1] << 8;
    const uint32_t nlen = in[pos + 2] | in[pos + 3] << 8;
    pos += 4;
    if (len != (~nlen & 0xFFFF)) throw Failure{GZIP_DAMAGED};
    if (bits_.end - pos < len) throw Failure{GZIP_DAMAGED};
    if (len > 0) {
      // Each byte is taken before it is written, so in the staged case the
      // output stays behind the input throughout once the first byte fits.
      if (staged_ && written_ >= input_at_ + pos + 1) throw Failure{GZIP_FULL};
      if (len > room_ - written_) throw Failure{GZIP_FULL};
      std::memmove(out_ + written_, in + pos, len);
      written_ += len;
    }
    bits_.pos = pos + len;
  }

  void Codes(const LiteralCode& literals, const DistanceCode& distances) {
    // Local copies keep the hot state in registers: stores to the output
    // could otherwise alias it.
    BitReader bits = bits_;
    size_t written = written_;
    uint8_t* const out = out_;
    // Where output must stop: the room, and in the staged case the first
    // input byte the bits taken so far have not reached.
    const auto limit = [&] {
      if (!staged_) return room_;
      const size_t unread = input_at_ + bits.Reached();
      return unread < room_ ? unread : room_;
    };
    for (;;) {
      const int symbol = bits.Decode(literals);
      if (symbol < 256) {
        if (written >= limit()) throw Failure{GZIP_FULL};
        out[written++] = static_cast<uint8_t>(symbol);
        continue;
      }
      if (symbol == 256) break;
      if (symbol > 285) throw Failure{GZIP_DAMAGED};
      const int l = symbol - 257;
      const size_t length = kLengthBase[l] + bits.Take(kLengthExtra[l]);
      const int d = bits.Decode(distances);
      if (d > 29) throw Failure{GZIP_DAMAGED};
      const size_t distance = kDistanceBase[d] + bits.Take(kDistanceExtra[d]);
      if (distance > written) throw Failure{GZIP_DAMAGED};
      const size_t space = limit() - written;
      if (length > space) throw Failure{GZIP_FULL};
      uint8_t* to = out + written;
      const uint8_t* from = to - distance;
      written += length;
      if (distance >= 8 && space - length >= 8) {
        // Eight bytes at a time; the last step may write up to 7 bytes past
        // the match, still inside the limit, and later output replaces them.
        for (size_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
      } else if (distance == 1) {
        std::memset(to, *from, length);
      } else {
        for (size_t i = 0; i < length; ++i) to[i] = from[i];
      }
    }
    bits_ = bits;
    written_ = written;
  }

  void Dynamic() {
    const int nlit = static_cast<int>(bits_.Take(5)) + 257;
    const int ndist = static_cast<int>(bits_.Take(5)) + 1;
    const int ncode = static_cast<int>(bits_.Take(4)) + 4;
    if (nlit > kMaxLiteralCodes || ndist > kMaxDistanceCodes) throw Failure{GZIP_DAMAGED};
    uint8_t lengths[kMaxLiteralCodes + kMaxDistanceCodes];
    for (int i = 0; i < 19; ++i) lengths[i] = 0;
    for (int i = 0; i < ncode; ++i) lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(bits_.Take(3));
    if (!length_code_.Build(lengths, 19)) throw Failure{GZIP_DAMAGED};
    const int total = nlit + ndist;
    int i = 0;
    while (i < total) {
      const int symbol = bits_.Decode(length_code_);
      if (symbol < 16) {
        lengths[i++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint8_t value = 0;
      int repeat;
      if (symbol == 16) {
        if (i == 0) throw Failure{GZIP_DAMAGED};  // nothing to repeat
        value = lengths[i - 1];
        repeat = 3 + static_cast<int>(bits_.Take(2));
      } else if (symbol == 17) {
        repeat = 3 + static_cast<int>(bits_.Take(3));
      } else {
        repeat = 11 + static_cast<int>(bits_.Take(7));
      }
      if (i + repeat > total) throw Failure{GZIP_DAMAGED};
      while (repeat--) lengths[i++] = value;
    }
    if (!literals_.Build(lengths, nlit) || !distances_.Build(lengths + nlit, ndist)) throw Failure{GZIP_DAMAGED};
    Codes(literals_, distances_);
  }

  BitReader bits_;
  uint8_t* out_;
  size_t room_;
  size_t written_ = 0;
  bool staged_ = false;
  size_t input_at_ = 0;
  // The current dynamic block's codes.
  LengthCode length_code_;
  LiteralCode literals_;
  DistanceCode distances_;
};

}  // namespace

uint8_t EmuGzipInflate(const uint8_t* input, size_t n, uint8_t* output, size_t room, size_t* out_length) {
  *out_length = 0;
  if (n < 18 || input[0] != 0x1F || input[1] != 0x8B) return GZIP_NOT_GZIP;
  if (input[2] != 8) return GZIP_DAMAGED;
  // The trailer is read first: with the input inside the output area the
  // inflated data may overwrite it.
  const size_t end = n - 8;
  const uint32_t crc = le32(input + end);
  const uint32_t isize = le32(input + end + 4);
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
  if (written != isize || crc32_update(0, output, written) != crc) return GZIP_DAMAGED;
  *out_length = written;
  return GZIP_OK;
}
