// Screenshots: palette-index pictures written as PNG files (8-bit RGB, one
// IDAT chunk, no interlace) over zlib's compress and crc32.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Appends one chunk to file: the data length (big-endian 32 bits), the type,
// the data, and the CRC-32 of type and data (big-endian).
void EmuPngChunk(std::vector<uint8_t>& file, const char type[4], const uint8_t* data, size_t size);

// The PNG file, in memory, of a width x height picture of palette indexes shown
// scale times larger; each index is looked up as palette[index & 63]
// (0x00RRGGBB). False when the size is not positive or compression failed.
bool EmuEncodePng(std::vector<uint8_t>& file, const uint8_t* indexes, int width, int height,
                  int scale, const uint32_t palette[64]);

// Writes that file at path. True only when it was compressed, the file opened,
// every byte was written and it closed cleanly; a failed compression creates
// no file.
bool EmuWritePng(const char* path, const uint8_t* indexes, int width, int height, int scale,
                 const uint32_t palette[64]);

// The 320 x 200 40-column picture.
bool EmuWritePicturePng(const char* path, const uint8_t* picture, int scale,
                        const uint32_t palette[64]);
