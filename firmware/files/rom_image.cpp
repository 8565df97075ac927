// The /rom buffer: filled with the built-in image on first use; a ROM install
// writes over it and its image then serves until the program ends.
#include "firmware/files/rom_image.h"

#include <cstring>

#include "firmware/files/file_layer.h"

uint8_t rom_image_buffer[ROM_BUFFER_SIZE];
// Set by the first rom_image_reset; afterwards rom_image hands out the buffer as it stands, so an
// image a ROM install wrote there is not replaced.
static bool rom_loaded = false;

void rom_image_reset() {
  // Bytes past the built-in image read 0xFF; if that image does not fit, the whole buffer stays
  // 0xFF, which romfs_image_ok rejects because five 0xFF bytes never end a number.
  memset(rom_image_buffer, 0xFF, sizeof rom_image_buffer);
  if (builtin_rom_image_size <= sizeof rom_image_buffer) {
    memcpy(rom_image_buffer, builtin_rom_image, builtin_rom_image_size);
  }
  rom_loaded = true;
}

uint8_t* rom_image() {
  if (!rom_loaded) rom_image_reset();
  return rom_image_buffer;
}

const uint8_t* builtin_rom_locate(uint32_t* size) {
  *size = builtin_rom_image_size;
  return builtin_rom_image;
}

uint32_t rom_capacity_const() { return ROM_CAPACITY; }

uint32_t rom_image_capacity() { return ROM_CAPACITY; }

uint8_t* rom_image_for_python(uint32_t* capacity) {
  *capacity = ROM_CAPACITY;
  return rom_image();
}

FileResult rom_copy_out(const char* folder, const char* name, const char* target) {
  const uint8_t* data;
  uint32_t size;
  if (!romfs_find_file(folder, name, &data, &size)) return FILE_NOT_FOUND;
  FileResult r = file_open(HANDLE_GENERAL, target, FILE_MODE_WRITE);
  if (r != FILE_OK) return r;
  for (uint32_t at = 0; at < size;) {
    // file_write takes at most 255 bytes, so a 600-byte file goes out as 255, 255 and 90.
    uint8_t piece = size - at > 255 ? 255 : uint8_t(size - at);
    r = file_write(HANDLE_GENERAL, data + at, piece);
    if (r != FILE_OK) {
      file_close(HANDLE_GENERAL);
      // A failed write or a failed close deletes the target, so no cut-short copy remains.
      file_delete(target);
      return r;
    }
    at += piece;
  }
  r = file_close(HANDLE_GENERAL);
  if (r != FILE_OK) file_delete(target);
  return r;
}
