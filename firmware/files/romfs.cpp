// The ROMFS reader over the /rom buffer. Images can come from the card through
// a ROM install, so every number and length is checked against what is left
// before anything is read behind it.
#include <cstring>

#include "firmware/files/rom_image.h"

// Bounds of the image header's payload, found again by every romfs_image_ok.
static const uint8_t* image_start = nullptr;
static const uint8_t* image_end = nullptr;

// A variable-length number: 7 bits a byte, most significant first, every byte
// but the last with its top bit set. False when it runs out or exceeds 32 bits.
static bool read_number(const uint8_t** cursor, const uint8_t* end, uint32_t* value) {
  // Held in 64 bits so five 7-bit groups (35 bits) cannot overflow before the 32-bit check; bytes
  // 81 00 give 1 << 7 = 128.
  uint64_t v = 0;
  const uint8_t* p = *cursor;
  // A fifth byte that still has its top bit set ends the loop and fails the number.
  for (int i = 0; i < 5; ++i) {
    if (p >= end) return false;
    uint8_t b = *p++;
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      if (v > 0xFFFFFFFFu) return false;
      *value = uint32_t(v);
      *cursor = p;
      return true;
    }
  }
  return false;
}

bool romfs_read_header(const uint8_t** cursor, const uint8_t* end, uint32_t* kind,
                       const uint8_t** payload, const uint8_t** payload_end) {
  const uint8_t* p = *cursor;
  uint32_t length;
  if (!read_number(&p, end, kind) || !read_number(&p, end, &length)) return false;
  // Compared with the bytes left, so a payload never reaches past end.
  if (length > size_t(end - p)) return false;
  *payload = p;
  *payload_end = p + length;
  *cursor = p + length;
  return true;
}

// The image header must open the buffer, bounded by ROM_CAPACITY rather than the buffer size, and
// be of kind ROMFS_KIND_IMAGE; its payload bounds are kept for the offsets of ROMFS_KIND_DATA_AT
// records.
bool romfs_image_ok() {
  const uint8_t* area = rom_image();
  const uint8_t* cursor = area;
  uint32_t kind;
  const uint8_t* start;
  const uint8_t* end;
  if (!romfs_read_header(&cursor, area + ROM_CAPACITY, &kind, &start, &end) ||
      kind != ROMFS_KIND_IMAGE) {
    // Cleared so romfs_file_data cannot use the bounds of an image that is no longer there.
    image_start = image_end = nullptr;
    return false;
  }
  image_start = start;
  image_end = end;
  return true;
}

// The name at the start of a folder or file record: false when it runs past
// the record.
static bool read_name(const uint8_t** cursor, const uint8_t* end, const uint8_t** name,
                      uint32_t* length) {
  const uint8_t* p = *cursor;
  if (!read_number(&p, end, length) || *length > size_t(end - p)) return false;
  *name = p;
  *cursor = p + *length;
  return true;
}

static bool same_name(const uint8_t* name, uint32_t length, const char* text, size_t text_length) {
  return length == text_length && memcmp(name, text, length) == 0;
}

// Walks folder one component at a time: within the current range it finds the folder record with
// that exact name and narrows the range to that record's payload after its name. Repeated slashes
// are skipped, so "/a//b" looks for a and then b, and "" or "/" gives the whole image.
bool romfs_lookup(const char* folder, const uint8_t** start, const uint8_t** end) {
  if (!romfs_image_ok()) return false;
  const uint8_t* range_start = image_start;
  const uint8_t* range_end = image_end;
  const char* p = folder;
  for (;;) {
    while (*p == '/') ++p;
    if (*p == 0) break;
    const char* component = p;
    while (*p != 0 && *p != '/') ++p;
    size_t component_length = size_t(p - component);
    const uint8_t* cursor = range_start;
    bool found = false;
    while (cursor < range_end) {
      uint32_t kind;
      const uint8_t* payload;
      const uint8_t* payload_end;
      // A damaged header ends the whole lookup, while records of other kinds are only skipped.
      if (!romfs_read_header(&cursor, range_end, &kind, &payload, &payload_end)) return false;
      if (kind != ROMFS_KIND_FOLDER) continue;
      const uint8_t* name;
      uint32_t name_length;
      if (!read_name(&payload, payload_end, &name, &name_length)) return false;
      if (same_name(name, name_length, component, component_length)) {
        range_start = payload;
        range_end = payload_end;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  *start = range_start;
  *end = range_end;
  return true;
}

// Scans the records after a file record's name; the first ROMFS_KIND_DATA, or the first
// ROMFS_KIND_DATA_AT that lies inside the image, wins. When neither is found, data stays null and
// size 0.
void romfs_file_data(const uint8_t* start, const uint8_t* end, const uint8_t** data,
                     uint32_t* size) {
  *data = nullptr;
  *size = 0;
  const uint8_t* cursor = start;
  while (cursor < end) {
    uint32_t kind;
    const uint8_t* payload;
    const uint8_t* payload_end;
    if (!romfs_read_header(&cursor, end, &kind, &payload, &payload_end)) return;
    if (kind == ROMFS_KIND_DATA) {
      *data = payload;
      *size = uint32_t(payload_end - payload);
      return;
    }
    if (kind == ROMFS_KIND_DATA_AT) {
      uint32_t length, offset;
      if (!read_number(&payload, payload_end, &length) ||
          !read_number(&payload, payload_end, &offset)) {
        // The header read has already moved cursor past this record, so scanning goes on with the
        // next one.
        continue;
      }
      size_t bound = size_t(image_end - image_start);
      // Checking length against bound - offset avoids the sum overflowing: with bound 1000 and
      // offset 900, length 100 is taken and 101 is refused.
      if (image_start != nullptr && offset <= bound && length <= bound - offset) {
        *data = image_start + offset;
        *size = length;
        return;
      }
    }
  }
}

// Names longer than DIR_NAME_MAX are left out without a word. False comes only from a failed
// lookup or a damaged header, and entries before the damage have already reached the callback.
bool romfs_list(const char* folder, DirCallback callback, void* user) {
  const uint8_t* cursor;
  const uint8_t* end;
  if (!romfs_lookup(folder, &cursor, &end)) return false;
  while (cursor < end) {
    uint32_t kind;
    const uint8_t* payload;
    const uint8_t* payload_end;
    if (!romfs_read_header(&cursor, end, &kind, &payload, &payload_end)) return false;
    if (kind != ROMFS_KIND_FOLDER && kind != ROMFS_KIND_FILE) continue;
    const uint8_t* name;
    uint32_t name_length;
    if (!read_name(&payload, payload_end, &name, &name_length) || name_length > DIR_NAME_MAX) {
      continue;
    }
    // text lives on this stack, so the name the callback receives holds only during that call.
    char text[DIR_NAME_MAX + 1];
    memcpy(text, name, name_length);
    text[name_length] = 0;
    DirEntry entry{text, uint8_t(kind == ROMFS_KIND_FOLDER ? 1 : 0), 0};
    // Only files get a size; folders keep 0.
    if (kind == ROMFS_KIND_FILE) {
      const uint8_t* data;
      romfs_file_data(payload, payload_end, &data, &entry.size);
    }
    callback(&entry, user);
  }
  return true;
}

// True as soon as a file record with exactly this name is found, even one with no data: data is
// then null and size 0.
bool romfs_find_file(const char* folder, const char* name, const uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  const uint8_t* cursor;
  const uint8_t* end;
  if (!romfs_lookup(folder, &cursor, &end)) return false;
  size_t wanted = strlen(name);
  while (cursor < end) {
    uint32_t kind;
    const uint8_t* payload;
    const uint8_t* payload_end;
    if (!romfs_read_header(&cursor, end, &kind, &payload, &payload_end)) return false;
    if (kind != ROMFS_KIND_FILE) continue;
    const uint8_t* record_name;
    uint32_t name_length;
    // A file record whose name runs past its end is skipped, not treated as an error.
    if (!read_name(&payload, payload_end, &record_name, &name_length)) continue;
    if (same_name(record_name, name_length, name, wanted)) {
      romfs_file_data(payload, payload_end, data, size);
      return true;
    }
  }
  return false;
}

bool romfs_find_path(const char* path, const uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  // Splits at the last '/': "/a/b/c" looks for c in "/a/b", "/x" looks for x in "/". A path with
  // no slash or ending in '/' fails, as does a folder part of 128 characters or more.
  const char* slash = strrchr(path, '/');
  if (slash == nullptr || slash[1] == 0) return false;
  char folder[128];
  size_t length = size_t(slash - path);
  if (length >= sizeof folder) return false;
  if (length == 0) {
    strcpy(folder, "/");
  } else {
    memcpy(folder, path, length);
    folder[length] = 0;
  }
  return romfs_find_file(folder, slash + 1, data, size);
}
