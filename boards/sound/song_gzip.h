// The sound board's own gzip reader: one gzip member holding DEFLATE data,
// inflated into a caller's buffer. The input may lie inside the output area
// (an upload staged at the top of the song store and inflated below it): the
// output then never overtakes the input still to be read.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint8_t GZIP_OK = 0;
constexpr uint8_t GZIP_NOT_GZIP = 1;
constexpr uint8_t GZIP_FULL = 2;     // the output would not fit (or would overtake the input)
constexpr uint8_t GZIP_DAMAGED = 3;  // bad header, DEFLATE data, length or CRC-32

uint8_t EmuGzipInflate(const uint8_t* input, size_t n, uint8_t* output, size_t room, size_t* out_length);
