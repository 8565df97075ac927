/*
 * Turns a picture of palette indexes into a PNG file, in memory and optionally on disk.
 * EmuEncodePng looks each index up in the 64-entry palette to get 8-bit RGB, repeats every pixel
 * and row scale times, and starts each row with filter byte 0. It deflates the whole buffer with
 * zlib's compress and wraps it in the signature and the IHDR, IDAT and IEND chunks that
 * EmuPngChunk builds. EmuWritePng encodes first and only then opens the file, so a rejected size
 * or a failed compression leaves no file. EmuWritePicturePng fixes the size at 320 x 200.
 */
#include "script/script_png.h"

#include <zlib.h>

#include <cstdio>

namespace {

// Appends value big-endian, most significant byte first, as every PNG length, size and CRC field
// needs; 640, for example, appends 00 00 02 80.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

}  // namespace

void EmuPngChunk(std::vector<uint8_t>& file, const char type[4], const uint8_t* data, size_t size) {
  Put32(file, static_cast<uint32_t>(size));
  // Remembers where the type starts so the CRC covers the type and the data but not the length
  // written before them.
  size_t type_at = file.size();
  file.insert(file.end(), type, type + 4);
  // An empty chunk such as IEND may pass a null data pointer, which is then never read.
  if (size > 0) file.insert(file.end(), data, data + size);
  // zlib's crc32 takes a uInt length; chunks here stay far below 4 GiB.
  uLong crc = crc32(0L, file.data() + type_at, static_cast<uInt>(size + 4));
  Put32(file, static_cast<uint32_t>(crc));
}

bool EmuEncodePng(std::vector<uint8_t>& file, const uint8_t* indexes, int width, int height,
                  int scale, const uint32_t palette[64]) {
  // Screenshots are at most 800 x 400; the bound keeps every size well inside
  // 32 bits and zlib's uLong.
  if (width <= 0 || height <= 0 || scale <= 0 || width > 4096 || height > 4096 || scale > 16) {
    return false;
  }
  const size_t out_width = static_cast<size_t>(width) * scale;
  const size_t out_height = static_cast<size_t>(height) * scale;
  // One filter byte plus three bytes per output pixel: width 320 at scale 2 gives 640 pixels and
  // 1921 bytes per row.
  const size_t row_bytes = 1 + out_width * 3;

  std::vector<uint8_t> raw(row_bytes * out_height);
  uint8_t* p = raw.data();
  for (size_t y = 0; y < out_height; ++y) {
    *p++ = 0;  // filter: None
    // Integer division by scale maps each output row back to its source row, so every source row
    // is emitted scale times; x / scale does the same for columns.
    const uint8_t* source = indexes + (y / scale) * width;
    for (size_t x = 0; x < out_width; ++x) {
      // Masking with 63 keeps any index inside the 64-entry palette.
      uint32_t rgb = palette[source[x / scale] & 63];
      *p++ = static_cast<uint8_t>(rgb >> 16);
      *p++ = static_cast<uint8_t>(rgb >> 8);
      *p++ = static_cast<uint8_t>(rgb);
    }
  }

  // compressBound gives the worst-case size; compress then lowers packed_size to the bytes it
  // actually produced, which is the length IDAT is given.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
    return false;
  }

  static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  file.assign(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(out_width));
  Put32(header, static_cast<uint32_t>(out_height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter set, no interlace
  EmuPngChunk(file, "IHDR", header.data(), header.size());
  EmuPngChunk(file, "IDAT", packed.data(), packed_size);
  EmuPngChunk(file, "IEND", nullptr, 0);
  return true;
}

bool EmuWritePng(const char* path, const uint8_t* indexes, int width, int height, int scale,
                 const uint32_t palette[64]) {
  std::vector<uint8_t> file;
  if (!EmuEncodePng(file, indexes, width, height, scale, palette)) return false;
  FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  // The close result is kept on its own because buffered bytes may only be flushed by fclose, so a
  // failed close also fails the write.
  bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  bool closed = std::fclose(out) == 0;
  return written && closed;
}

bool EmuWritePicturePng(const char* path, const uint8_t* picture, int scale,
                        const uint32_t palette[64]) {
  return EmuWritePng(path, picture, 320, 200, scale, palette);
}
