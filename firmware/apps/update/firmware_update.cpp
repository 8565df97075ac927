/*
 * Lets the user pick a firmware image from the card's top folder, confirm it, and have it checked,
 * without ever writing flash. firmware_image_scan runs once for each folder entry during
 * list_folder and keeps at most FIRMWARE_LIST_MAX files that pass its size, vector and header
 * checks. firmware_update lists them by number, takes a digit and then a Y, and shows
 * firmware_target_check's message with "Nothing was changed." At both prompts, BREAK (a negative
 * key) or N returns without going further.
 */
#include "firmware/apps/update/firmware_update.h"

#include <cstdio>
#include <cstring>

#include "firmware/files/card_drive.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/sound/songs.h"
#include "firmware/ui/ui_kit.h"
#include "firmware/video/screen_ops.h"
#include "firmware/video/screen_shadow.h"

namespace {

// Little-endian 32-bit read: the bytes 00 00 07 20 give 0x20070000.
uint32_t word_le(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// 1..15 printable characters, ended by a NUL inside the 16-byte field.
bool field_text_ok(const uint8_t* field) {
  // An empty field fails at i == 0, and a field with no NUL in its 16 bytes falls out of the loop
  // as false.
  for (int i = 0; i < 16; i++) {
    if (field[i] == 0) return i >= 1;
    if (field[i] < 32 || field[i] > 126) return false;
  }
  return false;
}

void text_at(uint8_t x, uint8_t y, const char* text) {
  size_t n = strlen(text);
  // Clips to the 40-column row, so text placed at x = 1 shows at most 39 characters.
  if (n > size_t(40 - x)) n = size_t(40 - x);
  write_text(uint16_t(y * 40 + x), reinterpret_cast<const uint8_t*>(text), uint8_t(n));
}

void blank_rows(uint8_t first, uint8_t last) {
  // Both bounds are inclusive: blank_rows(19, 22) clears four rows.
  for (uint8_t row = first; row <= last; row++) fill_cells(0, row, ' ', 40);
}

// A key after dropping the keys already waiting; negative for BREAK.
int fresh_key() {
  key_buffer_discard();
  return wait_key();
}

const char* field(const uint8_t* header, int offset) {
  return reinterpret_cast<const char*>(header + offset);
}

}  // namespace

bool firmware_header_check(const uint8_t* header) {
  // The header is 44 bytes: an 8-byte tag, a nonzero 32-bit word at offset 8, and two 16-byte text
  // fields at 12 and 28, which are the two strings shown next to each file name.
  if (memcmp(header, "VELKA/FW", 8) != 0) return false;
  if (word_le(header + 8) == 0) return false;
  return field_text_ok(header + 12) && field_text_ok(header + 28);
}

void firmware_image_scan(const DirEntry* entry, void* user) {
  FirmwareImageList* list = static_cast<FirmwareImageList*>(user);
  // Once nine files are kept, later entries are skipped, so single digits 1 to 9 can pick any
  // listed file.
  if (entry->is_folder || list->count >= FIRMWARE_LIST_MAX) return;
  if (entry->size < 300 || entry->size > 524288) return;
  char path[80];
  int n = snprintf(path, sizeof path, "SD:/%s", entry->name);
  // A path longer than 63 characters is skipped rather than truncated, which keeps the stored name
  // within file_name's 64 bytes.
  if (n < 1 || n > 63) return;
  uint8_t vectors[8], header[44];
  if (file_open(HANDLE_GENERAL, path, FILE_MODE_READ) != FILE_OK) return;
  uint8_t got = 0;
  bool read = file_read(HANDLE_GENERAL, vectors, 8, &got) == FILE_OK && got == 8 &&
              file_seek(HANDLE_GENERAL, 240) == FILE_OK &&
              file_read(HANDLE_GENERAL, header, 44, &got) == FILE_OK && got == 44;
  // Closed before any check, so every return below leaves the handle free for the next entry.
  file_close(HANDLE_GENERAL);
  if (!read) return;
  uint32_t stack = word_le(vectors), reset = word_le(vectors + 4);
  // The first vector must be a 4-aligned address inside the RAM window.
  if (stack < FIRMWARE_RAM_LOW || stack > FIRMWARE_RAM_HIGH || stack % 4 != 0) return;
  uint32_t entry_point = reset & ~1u;
  // The second vector must have its low bit set, and with that bit cleared it must land inside the
  // image after its first 300 bytes. For a 4096-byte file that means 0x8012C up to 0x80FFF.
  if (!(reset & 1) || entry_point < FIRMWARE_FLASH_BASE + 300 ||
      entry_point >= FIRMWARE_FLASH_BASE + entry->size)
    return;
  if (!firmware_header_check(header)) return;
  FirmwareImageEntry& e = list->entries[list->count++];
  snprintf(e.file_name, sizeof e.file_name, "%s", entry->name);
  memcpy(e.header, header, 44);
}

const char* firmware_target_check(const char*, void (*)(uint32_t, uint32_t), const void*) {
  // The path, progress callback and table are ignored, so every chosen image gets this same
  // message.
  return "Updates are for the Velka itself.";
}

void firmware_message(const char* line1, const char* line2) {
  blank_rows(19, 22);
  char line[40];
  // Each line goes through a 40-byte buffer, so anything past 39 characters is dropped before
  // text_at.
  snprintf(line, sizeof line, "%s", line1);
  text_at(1, 19, line);
  snprintf(line, sizeof line, "%s", line2);
  text_at(1, 20, line);
  text_at(1, 22, "Press a key.");
  // Blocks until a key arrives; keys pressed earlier are dropped first, so they cannot dismiss the
  // message.
  fresh_key();
}

void firmware_update() {
  // Static, so the nine entries of about 108 bytes each live outside the stack.
  static FirmwareImageList list;
  play_music_string("t750co4go5ge");
  set_screen_reverse(0);
  clear_screen(' ');
  draw_logo(1, 1);
  text_at(6, 2, "Firmware update");
  set_cursor(0, 24);
  if (EmuCardState() != 0) {
    firmware_message("No SD card, or it could not be read.", "");
    return;
  }
  list.count = 0;
  char out_path[80];
  list_folder("SD:/", firmware_image_scan, &list, out_path, sizeof out_path);
  if (list.count == 0) {
    firmware_message("No firmware files on the card.", "Copy one to its top folder.");
    return;
  }
  text_at(1, 7, "Firmware files on the card:");
  for (uint8_t i = 0; i < list.count; i++) {
    const FirmwareImageEntry& e = list.entries[i];
    char line[40];
    snprintf(line, sizeof line, "%u %-16.16s %s %s", unsigned(i + 1), e.file_name,
             field(e.header, 12), field(e.header, 28));
    // List rows start at 9 and reach 17 for nine files, so they stay clear of the message rows 19
    // to 22.
    text_at(1, uint8_t(8 + i + 1), line);
  }
  text_at(1, 22, "Press its number, or N to go back.");
  key_buffer_discard();
  int chosen = -1;
  while (chosen < 0) {
    int key = wait_key();
    if (key < 0 || key == 'N' || key == 'n') return;
    // Only digits up to the file count are accepted: with 3 files, '4' to '9' are ignored and the
    // wait goes on.
    if (key >= '1' && key < '1' + list.count) chosen = key - '1';
  }
  const FirmwareImageEntry& e = list.entries[chosen];
  blank_rows(19, 22);
  char line[80];
  snprintf(line, sizeof line, "Flash %s %s", field(e.header, 12), field(e.header, 28));
  text_at(1, 19, line);
  snprintf(line, sizeof line, "from %s?", e.file_name);
  text_at(1, 20, line);
  text_at(1, 21, "Everything in flash is replaced.");
  text_at(1, 22, "Y to flash it, N to go back.");
  key_buffer_discard();
  for (;;) {
    int key = wait_key();
    if (key < 0 || key == 'N' || key == 'n') return;
    if (key == 'Y' || key == 'y') break;
  }
  clear_screen(' ');
  draw_logo(18, 2);
  centred_row40(9, "Updating the firmware");
  snprintf(line, sizeof line, "%s %s", field(e.header, 12), field(e.header, 28));
  centred_row40(10, line);
  draw_line_box(4, 13, 35, 15, true);
  set_cursor(0, 24);
  centred_row40(18, "Checking the file.");
  fill_cells(0, 19, ' ', 40);
  snprintf(line, sizeof line, "SD:/%s", e.file_name);
  // Replaces "Checking the file." on row 18 with the check's message; no flash write follows.
  centred_row40(18, firmware_target_check(line, nullptr, nullptr));
  centred_row40(19, "Nothing was changed.");
  text_at(1, 22, "Press a key.");
  fresh_key();
}
