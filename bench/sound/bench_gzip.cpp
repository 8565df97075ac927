// The sound board's gzip reader against zlib, measured in the same run on the
// same members: a song that fills the song store, a small song, the /rom tune,
// and the large song packed at level 1 and stored. Both sides decode the whole
// member and check its CRC-32; zlib reuses one stream (reset between members),
// which is its quickest one-shot use. The staged row reads the member from the
// top of the output area, as the song store does with an upload (zlib's side
// is its plain decode). CPU time of this thread, best of rounds.
// Usage: bench_gzip [rounds]   (default 9)
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "boards/sound/song_gzip.h"

#ifndef VELKA_ROM_TUNE
#define VELKA_ROM_TUNE ""
#endif

namespace {

using Bytes = std::vector<uint8_t>;

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// A song of the kind a tracker exports, a frame (735 samples) at a time: the
// notes of three tone channels from repeated, varied patterns, a vibrato on
// the lead, volume envelopes written every frame, noise drums, and now and
// then a frame of another length.
Bytes Song(size_t size, uint32_t seed) {
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 16; };
  Bytes f(0x40, 0);
  const char magic[] = "Vgm ";
  for (int i = 0; i < 4; ++i) f[i] = static_cast<uint8_t>(magic[i]);
  f[0x08] = 0x50;
  f[0x09] = 0x01;
  f[0x0C] = 0x99;  // 3 579 545 Hz
  f[0x0D] = 0x9E;
  f[0x0E] = 0x36;
  f[0x28] = 9;
  f[0x2A] = 16;
  f[0x34] = 0x0C;
  uint16_t patterns[8][32];
  for (auto& p : patterns) {
    for (uint16_t& note : p) note = static_cast<uint16_t>(next() % 4 == 0 ? 0 : 60 + next() % 36 * 25);
  }
  const int decay[3] = {1, 2, 3};
  uint16_t period[3] = {0, 0, 0};
  uint8_t volume[3] = {15, 15, 15};
  uint32_t frame = 0, samples = 0;
  while (f.size() + 60 < size) {
    const int step = static_cast<int>(frame / 5 % 32);
    const int bar = static_cast<int>(frame / 160 + next() % 2);
    for (int ch = 0; ch < 3; ++ch) {
      const uint16_t note = patterns[(bar * 3 + ch) % 8][step];
      uint16_t p = period[ch];
      if (frame % 5 == 0 && note) {
        p = static_cast<uint16_t>((ch == 2 ? note * 2 : note) + (next() % 6 == 0 ? next() % 8 : 0));
        volume[ch] = static_cast<uint8_t>(next() % 3);
      } else if (ch == 0 && p) {
        p = static_cast<uint16_t>(p + (frame % 4 < 2 ? 1 : -1));  // vibrato
      }
      p &= 0x3FF;
      if (p != period[ch]) {
        f.insert(f.end(), {0x50, static_cast<uint8_t>(0x80 | ch << 5 | (p & 15)), 0x50, static_cast<uint8_t>(p >> 4)});
        period[ch] = p;
      }
      if (volume[ch] < 15 && frame % decay[ch] == 0) ++volume[ch];
      f.insert(f.end(), {0x50, static_cast<uint8_t>(0x90 | ch << 5 | volume[ch])});
    }
    if (next() % 10 == 0) f.insert(f.end(), {0x50, static_cast<uint8_t>(0xE4 | next() % 4), 0x50, 0xF3});
    if (frame % 3 == 1) f.insert(f.end(), {0x50, static_cast<uint8_t>(0xF3 + next() % 13)});
    if (next() % 7 == 0) {
      const uint16_t wait = static_cast<uint16_t>(600 + next() % 300);
      f.insert(f.end(), {0x61, static_cast<uint8_t>(wait), static_cast<uint8_t>(wait >> 8)});
      samples += wait;
    } else {
      f.push_back(0x62);
      samples += 735;
    }
    ++frame;
  }
  f.push_back(0x66);
  const uint32_t eof = static_cast<uint32_t>(f.size() - 4);
  for (int i = 0; i < 4; ++i) {
    f[0x04 + i] = static_cast<uint8_t>(eof >> (8 * i));
    f[0x18 + i] = static_cast<uint8_t>(samples >> (8 * i));
  }
  return f;
}

Bytes Gzip(const Bytes& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, data.size()) + 64);
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Member {
  std::string name;
  Bytes packed;
  size_t size;          // inflated
  bool staged = false;  // the board reads it from the top of its output area, as an upload
};

// Decodes in a batch that runs for about 20 ms.
template <typename F>
int BatchSize(F decode) {
  int n = 1;
  for (;;) {
    const double t0 = CpuSeconds();
    for (int i = 0; i < n; ++i) decode();
    if (CpuSeconds() - t0 > 0.02) return n;
    n *= 2;
  }
}

template <typename F>
double Batch(int n, F decode) {
  const double t0 = CpuSeconds();
  for (int i = 0; i < n; ++i) decode();
  return (CpuSeconds() - t0) / n;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  if (rounds < 1) rounds = 1;
  const Bytes large = Song(0x28000, 1);
  const Bytes small = Song(6000, 2);
  std::vector<Member> members = {
      {"song 160 KB, level 9", Gzip(large, 9), large.size()},
      {"song 6 KB, level 9", Gzip(small, 9), small.size()},
      {"song 6 KB, staged", Gzip(small, 9), small.size(), true},
      {"song 160 KB, level 1", Gzip(large, 1), large.size()},
      {"song 160 KB, stored", Gzip(large, 0), large.size()},
  };
  std::ifstream tune(VELKA_ROM_TUNE, std::ios::binary);
  if (tune) {
    Bytes packed((std::istreambuf_iterator<char>(tune)), std::istreambuf_iterator<char>());
    if (packed.size() >= 18) {
      const uint8_t* t = packed.data() + packed.size() - 4;
      members.push_back({"/rom tune", packed, static_cast<size_t>(t[0] | t[1] << 8 | t[2] << 16 | t[3] << 24)});
    }
  }

  Bytes out(0x28000);
  z_stream z{};
  inflateInit2(&z, 15 + 16);
  std::printf("%-22s %9s %9s %11s %11s %7s\n", "member", "packed", "inflated", "board MB/s", "zlib MB/s", "ratio");
  for (const Member& m : members) {
    const uint8_t* in = m.packed.data();
    if (m.staged) {
      in = out.data() + out.size() - m.packed.size();
      std::copy(m.packed.begin(), m.packed.end(), out.end() - static_cast<long>(m.packed.size()));
    }
    size_t length = 0;
    auto board = [&] { return EmuGzipInflate(in, m.packed.size(), out.data(), out.size(), &length); };
    if (board() != GZIP_OK || length != m.size) {
      std::printf("%-22s the board's reader refused it\n", m.name.c_str());
      return 1;
    }
    auto reference = [&] {
      inflateReset(&z);
      z.next_in = const_cast<uint8_t*>(m.packed.data());
      z.avail_in = static_cast<uInt>(m.packed.size());
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(m.size);
      if (inflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    };
    // Seconds for one decode, best of the rounds; the two sides take turns
    // so that a change in the machine's load hits both.
    const int n = BatchSize(board), n_ref = BatchSize(reference);
    double ours = 1e9, theirs = 1e9;
    for (int r = 0; r < rounds; ++r) {
      ours = std::min(ours, Batch(n, board));
      theirs = std::min(theirs, Batch(n_ref, reference));
    }
    std::printf("%-22s %9zu %9zu %11.0f %11.0f %7.2f\n", m.name.c_str(), m.packed.size(), m.size,
                m.size / ours / 1e6, m.size / theirs / 1e6, ours / theirs);
  }
  inflateEnd(&z);
  std::printf("ratio: the board's time over zlib's (1.00 = as fast as zlib)\n");
  return 0;
}
