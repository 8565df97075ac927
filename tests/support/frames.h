// Frames as the boards' links carry them, for the tests of both ends: one made
// around a payload, and the whole frames in the bytes a port's writer took.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/wire.h"

namespace test_support {

using Bytes = std::vector<uint8_t>;

// A frame around the payload. The length byte keeps only the low 8 bits of a
// payload longer than 255, whose bytes all follow it: a frame a board must
// turn away.
inline Bytes frame_of(uint8_t type, const Bytes& payload) {
  Bytes f = {FRAME_START, type, static_cast<uint8_t>(payload.size())};
  for (uint8_t b : payload) f.push_back(b);
  f.push_back(frame_checksum(f.data(), f.size()));
  return f;
}

// The whole frames at the front of `bytes`, each with its checksum, split by
// their length bytes; *end (when given) gets where the last whole one ends.
inline std::vector<Bytes> split_frames(const Bytes& bytes, size_t* end = nullptr) {
  std::vector<Bytes> frames;
  size_t at = 0;
  while (at + FRAME_OVERHEAD <= bytes.size()) {
    size_t len = bytes[at + 2] + FRAME_OVERHEAD;
    if (at + len > bytes.size()) break;
    frames.emplace_back(bytes.begin() + at, bytes.begin() + at + len);
    at += len;
  }
  if (end) *end = at;
  return frames;
}

}  // namespace test_support
