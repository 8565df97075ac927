// The one CRC-32 of the system: the standard reflected CRC with polynomial
// 0xEDB88320 (initial value and final complement 0xFFFFFFFF), as the video
// board's digests, the gzip reader, the serial console's !crc and the
// compiled-module format all use it.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace crc32_detail {

// CRC-32 tables for eight bytes a step: entry [k][b] is the CRC of byte b
// followed by k zero bytes, so eight table reads replace eight dependent
// steps of the byte-at-a-time loop. Beside them, x^(2^k) modulo the
// polynomial for k = 0..31, to join CRCs of pieces worked out side by side.
constexpr uint32_t kCrcPolynomial = 0xEDB88320u;  // reflected: bit 31 is x^0

constexpr uint32_t MultiplyModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (int bit = 31; bit >= 0; --bit) {
    product ^= b & (0u - ((a >> bit) & 1));
    b = (b >> 1) ^ (kCrcPolynomial & (0u - (b & 1)));
  }
  return product;
}

struct CrcTables {
  uint32_t t[8][256];
  uint32_t x_2k[32];
};

constexpr CrcTables MakeCrcTables() {
  CrcTables c{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i;
    for (int k = 0; k < 8; ++k) v = (v & 1) ? kCrcPolynomial ^ (v >> 1) : v >> 1;
    c.t[0][i] = v;
  }
  for (int k = 1; k < 8; ++k) {
    for (uint32_t i = 0; i < 256; ++i) c.t[k][i] = c.t[0][c.t[k - 1][i] & 0xFF] ^ (c.t[k - 1][i] >> 8);
  }
  c.x_2k[0] = 1u << 30;  // x^1
  for (int k = 1; k < 32; ++k) c.x_2k[k] = MultiplyModP(c.x_2k[k - 1], c.x_2k[k - 1]);
  return c;
}
inline constexpr CrcTables kCrc = MakeCrcTables();

// The CRC register (not inverted) after eight more bytes.
inline uint32_t Crc8Bytes(uint32_t crc, const uint8_t* bytes) {
  const auto& t = kCrc.t;
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  word ^= crc;
  return t[7][word & 0xFF] ^ t[6][(word >> 8) & 0xFF] ^ t[5][(word >> 16) & 0xFF] ^ t[4][(word >> 24) & 0xFF] ^
         t[3][(word >> 32) & 0xFF] ^ t[2][(word >> 40) & 0xFF] ^ t[1][(word >> 48) & 0xFF] ^ t[0][word >> 56];
}

// x^(8n) modulo the polynomial: what moves a CRC register past n zero bytes.
inline uint32_t CrcShiftFactor(size_t n) {
  uint32_t factor = 1u << 31;  // 1
  for (int k = 3; n != 0; n >>= 1, ++k) {
    if (n & 1) factor = MultiplyModP(kCrc.x_2k[k & 31], factor);
  }
  return factor;
}

}  // namespace crc32_detail

// Continues a CRC over n more bytes: start from 0 for a fresh one; the result
// is the finished CRC of everything so far, and can be continued in turn.
inline uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t n) {
  crc = ~crc;
  // Long runs as three pieces side by side: each step depends on the one
  // before it, so three independent chains keep the processor busy. The
  // pieces' registers are then joined: a register carried past the bytes of
  // the later pieces is the register shifted by their length, and the
  // register of a piece started from 0 adds to it.
  constexpr size_t kPiece = 256;
  if (n >= 3 * kPiece) {
    const size_t piece = n / 3 & ~size_t{7};
    const uint8_t* b1 = bytes + piece;
    const uint8_t* b2 = bytes + 2 * piece;
    uint32_t c0 = crc, c1 = 0, c2 = 0;
    for (size_t i = 0; i < piece; i += 8) {
      c0 = crc32_detail::Crc8Bytes(c0, bytes + i);
      c1 = crc32_detail::Crc8Bytes(c1, b1 + i);
      c2 = crc32_detail::Crc8Bytes(c2, b2 + i);
    }
    const uint32_t shift = crc32_detail::CrcShiftFactor(piece);
    crc = crc32_detail::MultiplyModP(shift, crc32_detail::MultiplyModP(shift, c0) ^ c1) ^ c2;
    bytes += 3 * piece;
    n -= 3 * piece;
  }
  for (; n >= 8; n -= 8, bytes += 8) crc = crc32_detail::Crc8Bytes(crc, bytes);
  for (; n > 0; --n) crc = crc32_detail::kCrc.t[0][(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
