// Song files for tests: small VGM files built command by command, and gzip
// members made by zlib (a writer independent of the board's reader).
#pragma once
#include <algorithm>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using Bytes = std::vector<uint8_t>;

// A VGM file: a 64-byte header and the commands added.
struct Vgm {
  uint32_t version = 0x150;
  uint32_t clock = 3579545;
  uint16_t feedback = 0x0009;
  uint8_t shift_width = 16;
  uint8_t flags = 0;
  int loop_at = -1;          // command byte index where the loop starts
  uint32_t loop_samples = 0;  // when looping: samples from the loop start to the end
  bool no_end_offset = false;
  Bytes commands;
  uint32_t samples = 0;

  Vgm& Byte(uint8_t b) {  // 0x50 b
    commands.insert(commands.end(), {0x50, b});
    return *this;
  }
  Vgm& Wait(uint32_t n) {
    commands.insert(commands.end(), {0x61, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
    samples += n;
    return *this;
  }
  Vgm& Reg(uint8_t reg, uint16_t value) {  // the board's own 16-bit register write
    commands.insert(commands.end(), {0xFE, 0x44, reg, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
    return *this;
  }
  Vgm& Raw(const Bytes& b, uint32_t waited = 0) {
    commands.insert(commands.end(), b.begin(), b.end());
    samples += waited;
    return *this;
  }
  Vgm& LoopHere() {
    loop_at = static_cast<int>(commands.size());
    loop_start_samples = samples;
    return *this;
  }
  Vgm& End() {
    commands.push_back(0x66);
    if (loop_at >= 0) loop_samples = samples - loop_start_samples;
    return *this;
  }
  Bytes Build() const {
    // Sized once, then copied into: g++ 12 misreads an insert into a
    // vector that has to grow as a copy out of bounds.
    Bytes f(0x40 + commands.size(), 0);
    std::copy(commands.begin(), commands.end(), f.begin() + 0x40);
    std::memcpy(f.data(), "Vgm ", 4);
    if (!no_end_offset) Put(&f, 0x04, static_cast<uint32_t>(f.size() - 4));
    Put(&f, 0x08, version);
    Put(&f, 0x0C, clock);
    Put(&f, 0x18, samples);
    if (loop_at >= 0) Put(&f, 0x1C, static_cast<uint32_t>(0x40 + loop_at - 0x1C));
    Put(&f, 0x20, loop_samples);
    f[0x28] = static_cast<uint8_t>(feedback);
    f[0x29] = static_cast<uint8_t>(feedback >> 8);
    f[0x2A] = shift_width;
    f[0x2B] = flags;
    if (version >= 0x150) Put(&f, 0x34, 0x40 - 0x34);
    return f;
  }
  static void Put(Bytes* f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*f)[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  uint32_t loop_start_samples = 0;
};

// Data compressed by zlib at the given level (0: stored blocks); window_bits
// as deflateInit2 takes them (-15 raw DEFLATE, 15 + 16 a gzip member).
inline Bytes ZlibDeflate(const Bytes& data, int level, int window_bits) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&z, data.size()) + 64);
  z.next_in = const_cast<Bytes::value_type*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A gzip member of data made by zlib at the given level (0: stored blocks).
inline Bytes Gzip(const Bytes& data, int level = 9) { return ZlibDeflate(data, level, 15 + 16); }

// Data that compresses well but not trivially.
inline Bytes Pattern(size_t n, uint32_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>((i / 7) % 13 + ((seed >> 16) % 4 == 0 ? (seed >> 24) % 5 : 0));
  }
  return b;
}
