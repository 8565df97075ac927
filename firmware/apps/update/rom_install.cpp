/*
 * Installs a ROMFS image file into /rom without ever leaving /rom half written. rom_install_image
 * opens the file on handle 12, checks its first three bytes and its size, and closes it again. It
 * then passes the path to rom_load_file, which reopens the file, reads all of it into the static
 * buffer, and only then copies it over the image. Both functions report failure as a message:
 * rom_load_file returns one (nullptr on success), and rom_install_image writes it into report
 * after "/rom unchanged: ".
 */
#include <cstdio>
#include <cstring>

#include "firmware/apps/update/firmware_update.h"
#include "firmware/files/file_layer.h"
#include "firmware/files/rom_image.h"

namespace {

// The image is read here first and copied into /rom only when all of it was
// read, so a read error part-way never leaves /rom half replaced.
uint8_t incoming[ROM_CAPACITY];

}  // namespace

const char* rom_load_file(const char* path, uint32_t* size_out,
                          void (*progress)(uint32_t done, uint32_t length)) {
  *size_out = 0;
  FileResult opened = file_open(HANDLE_GENERAL, path, FILE_MODE_READ);
  if (opened == FILE_NO_CARD) return "No SD card.";
  if (opened != FILE_OK) return "Could not open the file.";
  uint32_t length = 0;
  // The result is ignored; a length left at 0 is then refused as an empty file.
  file_available(HANDLE_GENERAL, &length);
  const char* failure = nullptr;
  if (length == 0) failure = "The file is empty.";
  else if (length > rom_image_capacity()) failure = "The file is too big for /rom.";
  for (uint32_t done = 0; !failure && done < length;) {
    // file_read takes at most 255 bytes at a time, so a 600-byte file is read as 255, 255 and 90.
    uint32_t chunk = length - done < 255 ? length - done : 255;
    uint8_t got = 0;
    // A read that returns no bytes counts as a failure, so an early end cannot loop forever.
    if (file_read(HANDLE_GENERAL, incoming + done, uint8_t(chunk), &got) != FILE_OK || got == 0) {
      failure = "Could not read the file.";
      break;
    }
    done += got;
    if (progress) progress(done, length);
  }
  // Closed on every path once the open has succeeded, before the result is known.
  file_close(HANDLE_GENERAL);
  if (failure) return failure;
  uint8_t* rom = rom_image();  // the built-in image first, when /rom was never set up
  memcpy(rom, incoming, length);
  // The rest of the image is filled with 0xFF: a 1000-byte file in a 4096-byte image leaves 3096
  // bytes set to 0xFF.
  memset(rom + length, 0xFF, rom_image_capacity() - length);
  *size_out = length;
  return nullptr;
}

void rom_install_image(const char* path, char* report, size_t report_size) {
  const char* failure = nullptr;
  uint32_t length = 0;
  if (file_open(HANDLE_GENERAL, path, FILE_MODE_READ) != FILE_OK) {
    failure = "Could not open the image file.";
  } else {
    file_available(HANDLE_GENERAL, &length);
    uint8_t magic[3] = {0, 0, 0};
    uint8_t got = 0;
    file_read(HANDLE_GENERAL, magic, 3, &got);
    file_close(HANDLE_GENERAL);
    // A file shorter than three bytes fails here because got stays below 3.
    if (got < 3 || magic[0] != 0xD2 || magic[1] != 0xCD || magic[2] != 0x31)
      failure = "Not a ROMFS image.";
    else if (length > rom_image_capacity())
      failure = "The image is too big.";
  }
  if (!failure) {
    uint32_t written = 0;
    // The file is opened again, and its size and emptiness are checked once more.
    failure = rom_load_file(path, &written, nullptr);
    if (!failure) {
      snprintf(report, report_size, "%lu bytes written to /rom", (unsigned long)written);
      return;
    }
  }
  snprintf(report, report_size, "/rom unchanged: %s", failure);
}
