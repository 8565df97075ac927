// The velka module's character sets: defining, copying, resetting, loading and
// saving glyphs.
#include <cstring>

#include "firmware/files/file_layer.h"
#include "firmware/video/charsets.h"
#include "python/port.h"
#include "python/velka_internal.h"

namespace velka {

// Converts with arg_to_int32 and raises ValueError for anything outside 0 to 255, so the cast to
// uint8_t never wraps.
static uint8_t glyph_arg(Value v) {
  int32_t n = arg_to_int32(v);
  if (n < 0 || n > 255) value_error("glyph is 0 to 255");
  return static_cast<uint8_t>(n);
}

// Passes the two sets and a glyph range to copy_glyph; without a fourth argument end equals start,
// so copychar(0, 1, 65) passes 65 and 65.
Value f_copychar(int argc, Value* argv, Value) {
  uint8_t from = set_arg(argv[0]), to = set_arg(argv[1]);
  uint8_t start = glyph_arg(argv[2]);
  uint8_t end = has_arg(argc, argv, 3) ? glyph_arg(argv[3]) : start;
  copy_glyph(from, to, start, end);
  return pykit::none();
}

// items has nine slots so that a ninth row can be seen and refused. Rows not given stay zero, and
// each value keeps only its low eight bits, so 0x1FF becomes 0xFF.
static Value define(Value* argv, uint8_t set) {
  uint8_t g = glyph_arg(argv[0]);
  Value items[9];
  int n = sequence_items(argv[1], items, 9);
  if (n > 8) value_error("a glyph has eight rows");
  uint8_t rows[8] = {};
  for (int i = 0; i < n; i++) rows[i] = u8(arg_to_int32(items[i]) & 0xFF);
  define_glyph(set, g, rows);
  return pykit::none();
}
// defchar writes to set 0 and defgfx to set 1 through the same code.
Value f_defchar(int, Value* argv, Value) { return define(argv, 0); }
Value f_defgfx(int, Value* argv, Value) { return define(argv, 1); }

// With a glyph argument only that glyph is reset. Otherwise all 256 are reset, counted with an int
// because a uint8_t counter would wrap after 255 and never stop.
static Value reset_glyphs(int argc, Value* argv, uint8_t set) {
  if (has_arg(argc, argv, 0)) {
    reset_glyph(set, glyph_arg(argv[0]));
  } else {
    for (int g = 0; g < 256; g++) reset_glyph(set, static_cast<uint8_t>(g));
  }
  return pykit::none();
}
Value f_resetchar(int argc, Value* argv, Value) { return reset_glyphs(argc, argv, 0); }
Value f_resetgfx(int argc, Value* argv, Value) { return reset_glyphs(argc, argv, 1); }

// Only a str starting with "/rom/" counts, so a bare "/rom" does not match.
static bool rom_path(Value path) {
  return pykit::is_str(path) && strncmp(pykit::str_data(path, nullptr), "/rom/", 5) == 0;
}

Value f_loadc(int argc, Value* argv, Value) {
  uint8_t set = has_arg(argc, argv, 1) ? set_arg(argv[1]) : 0;
  uint8_t first = has_arg(argc, argv, 2) ? glyph_arg(argv[2]) : 0;
  if (rom_path(argv[0])) {
    // /rom is the interpreter's: read through its file object, 8 glyphs at a time.
    Value args[2] = {argv[0], pykit::from_str("rb")};
    Value f = pykit::call(builtin("open"), 2, args);
    uint16_t count = 0;
    try {
      // Sixty-four bytes is eight glyphs of eight bytes each.
      Value piece_size = pykit::from_int(64);
      while (first + count < 256) {
        Value piece = pykit::call_method(f, "read", 1, &piece_size);
        size_t n = 0;
        const char* bytes = text_arg(piece, &n);
        uint16_t glyphs = static_cast<uint16_t>(n / 8);
        // The count is capped so that first + count never passes 256. With first 250 and nothing
        // loaded yet, a full read of 8 glyphs is cut to 6. Bytes that do not fill a whole glyph
        // are dropped by n / 8.
        if (glyphs > 256 - first - count) glyphs = static_cast<uint16_t>(256 - first - count);
        if (glyphs) upload_glyphs(set, static_cast<uint8_t>(first + count), reinterpret_cast<const uint8_t*>(bytes), glyphs);
        count = static_cast<uint16_t>(count + glyphs);
        // A short read means the end of the file; the loop also ends once glyph 255 has been
        // filled.
        if (n < 64) break;
      }
    } catch (...) {
      // The file is closed before the exception is passed on, so a failed read or upload does not
      // leave it open.
      pykit::call_method(f, "close", 0, nullptr);
      throw;
    }
    pykit::call_method(f, "close", 0, nullptr);
    return pykit::from_int(count);
  }
  char path[256];
  firmware_path(argv[0], path, sizeof path, "not a file on /sd, /net or /rom");
  uint16_t count = 0;
  // load_glyph_file reports the number of glyphs loaded through count, and any result other than
  // FILE_OK is raised.
  FileResult r = load_glyph_file(path, set, first, &count);
  if (r != FILE_OK) file_error_raise(r);
  return pykit::from_int(count);
}

Value f_savec(int argc, Value* argv, Value) {
  uint8_t set = has_arg(argc, argv, 1) ? set_arg(argv[1]) : 0;
  uint8_t first = has_arg(argc, argv, 2) ? glyph_arg(argv[2]) : 0;
  char path[256];
  firmware_path(argv[0], path, sizeof path, "not a file on /sd or /net");
  FileResult r = save_charset_file(path, 1, set, first);
  if (r != FILE_OK) file_error_raise(r);
  return pykit::none();
}

}  // namespace velka
