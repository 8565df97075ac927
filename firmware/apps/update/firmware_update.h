// Replacing what the machine runs from card files: the firmware update screen
// (which checks an image and then refuses it: the machine is never reflashed)
// and the /rom install (a ROMFS image file copied into the /rom buffer, where
// it serves until the program ends).
#pragma once
#include <cstddef>
#include <cstdint>

#include "firmware/files/drive_ops.h"

constexpr uint32_t FIRMWARE_FLASH_BASE = 0x80000;
constexpr uint32_t FIRMWARE_RAM_LOW = 0x20070000;
constexpr uint32_t FIRMWARE_RAM_HIGH = 0x20088000;
constexpr uint8_t FIRMWARE_LIST_MAX = 9;

struct FirmwareImageEntry {
  char file_name[64];
  uint8_t header[44];
};
struct FirmwareImageList {
  FirmwareImageEntry entries[FIRMWARE_LIST_MAX];
  uint8_t count;
};

void firmware_update();
void firmware_image_scan(const DirEntry* entry, void* list);  // a FirmwareImageList
bool firmware_header_check(const uint8_t* header);
const char* firmware_target_check(const char* path, void (*progress)(uint32_t, uint32_t),
                                  const void* table);
void firmware_message(const char* line1, const char* line2);

// The file part of a /rom install: checks and copies the image, and writes
// the report the restarted Python shows ("%lu bytes written to /rom" or
// "/rom unchanged: ..."). The caller ends Python before and starts it after.
void rom_install_image(const char* path, char* report, size_t report_size);
// Null on success (size_out set), else the message.
const char* rom_load_file(const char* path, uint32_t* size_out,
                          void (*progress)(uint32_t done, uint32_t length));
