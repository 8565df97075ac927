// /rom: the read-only file area. One RAM buffer holds a ROMFS image (the
// built-in one, or one a ROM install put there, which then serves until the
// program ends); the firmware reads it here and the Python environment mounts
// the same buffer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "firmware/files/drive_ops.h"

constexpr uint32_t ROM_BUFFER_SIZE = 0x40000;  // 262 144
constexpr uint32_t ROM_CAPACITY = 0x26000;     // 155 648: what users of the area may fill

// ROMFS record kinds.
constexpr uint32_t ROMFS_KIND_IMAGE = 0x14A6B1;  // bytes D2 CD 31
constexpr uint32_t ROMFS_KIND_DATA = 2;          // data held in place
constexpr uint32_t ROMFS_KIND_DATA_AT = 3;       // size and offset of data elsewhere
constexpr uint32_t ROMFS_KIND_FOLDER = 4;
constexpr uint32_t ROMFS_KIND_FILE = 5;

extern uint8_t rom_image_buffer[ROM_BUFFER_SIZE];

// The image compiled into the program (velka_romimage).
extern const uint8_t builtin_rom_image[];
extern const uint32_t builtin_rom_image_size;

uint8_t* rom_image();  // fills the buffer on the first call
void rom_image_reset();
const uint8_t* builtin_rom_locate(uint32_t* size);
uint32_t rom_capacity_const();
uint32_t rom_image_capacity();
uint8_t* rom_image_for_python(uint32_t* capacity);

// The reader. Every lookup checks the image again, so an installed image is
// seen at once; a damaged image or record makes lookups fail.
bool romfs_image_ok();
bool romfs_read_header(const uint8_t** cursor, const uint8_t* end, uint32_t* kind,
                       const uint8_t** payload, const uint8_t** payload_end);
bool romfs_lookup(const char* folder, const uint8_t** start, const uint8_t** end);
void romfs_file_data(const uint8_t* start, const uint8_t* end, const uint8_t** data,
                     uint32_t* size);
bool romfs_list(const char* folder, DirCallback callback, void* user);
bool romfs_find_file(const char* folder, const char* name, const uint8_t** data, uint32_t* size);
bool romfs_find_path(const char* path, const uint8_t** data, uint32_t* size);

// Copies a /rom file to a file-layer path through handle 12.
FileResult rom_copy_out(const char* folder, const char* name, const char* target);
