// The rules both ends of a board link follow, kept in one place: a frame is
// the start byte, a type, a payload length, the payload and a checksum that
// makes the sum of all its bytes zero. Numbers in a payload are big-endian,
// but for the video board's digests and counters, which are little-endian as
// are the song files the sound board reads.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint8_t FRAME_START = 0x5C;
constexpr size_t FRAME_OVERHEAD = 4;  // start, type, length, checksum

// The checksum byte for the n bytes before it.
inline uint8_t frame_checksum(const uint8_t* bytes, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; i++) sum = static_cast<uint8_t>(sum + bytes[i]);
  return static_cast<uint8_t>(0 - sum);
}

// True when the n bytes, checksum included, sum to zero.
inline bool frame_sum_ok(const uint8_t* frame, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; i++) sum = static_cast<uint8_t>(sum + frame[i]);
  return sum == 0;
}

// Takes the next byte of a frame being read into frame[] (room for 259
// bytes), fill bytes so far: bytes before a start byte are dropped. True once
// the frame is whole, with *sum_ok saying whether its checksum holds; fill is
// then back at 0 for the next one.
inline bool frame_take(uint8_t* frame, uint16_t& fill, uint8_t b, bool* sum_ok) {
  if (fill == 0) {
    if (b == FRAME_START) frame[fill++] = b;
    return false;
  }
  frame[fill++] = b;
  if (fill < FRAME_OVERHEAD || fill != frame[2] + FRAME_OVERHEAD) return false;
  *sum_ok = frame_sum_ok(frame, fill);
  fill = 0;
  return true;
}

// Reads a board link's replies: every byte the port holds (anything with
// available() and read()) goes through frame_take; a whole frame whose
// checksum holds goes to apply, one whose checksum fails counts in bad.
template <class Port>
void frames_from_port(Port& port, uint8_t* frame, uint16_t& fill, uint32_t& bad, void (*apply)()) {
  while (port.available() > 0) {
    int b = port.read();
    if (b < 0) break;
    bool sum_ok = false;
    if (!frame_take(frame, fill, static_cast<uint8_t>(b), &sum_ok)) continue;
    if (sum_ok)
      apply();
    else
      bad++;
  }
}

// Writes the whole frame into out (room for n + 4 bytes); returns its length.
inline size_t frame_build(uint8_t* out, uint8_t type, const uint8_t* payload, uint8_t n) {
  out[0] = FRAME_START;
  out[1] = type;
  out[2] = n;
  for (size_t i = 0; i < n; i++) out[3 + i] = payload[i];
  out[3 + n] = frame_checksum(out, 3 + size_t{n});
  return n + FRAME_OVERHEAD;
}

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void put_be16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void put_be32(uint8_t* p, uint32_t v) {
  put_be16(p, v >> 16);
  put_be16(p + 2, v);
}

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }
inline void put_le16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
  put_le16(p, v);
  put_le16(p + 2, v >> 16);
}
