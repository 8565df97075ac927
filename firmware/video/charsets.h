// Character sets: loading character files from the card into the video board's
// text set (0) and graphics set (1), glyph upload, definition, reset and copy,
// read-back from the board, and the producer that feeds a set to a saved file.
#pragma once
#include <cstdint>

#include "firmware/files/drive_ops.h"

constexpr uint16_t CHARSET_FILE_BYTES = 2048;  // 256 glyphs of 8 rows
constexpr uint8_t GLYPH_BATCH = 28;            // glyphs per upload frame
constexpr uint8_t GLYPH_SAVE_WINDOW = 32;      // glyphs read back at a time when saving

bool load_charset_file(const char* path, uint8_t set);
FileResult load_glyph_file(const char* path, uint8_t set, uint8_t first, uint16_t* count);
void load_default_charsets();

// Collects glyphs from a drive's font reader into upload frames.
struct GlyphLoad {
  uint8_t set;
  uint8_t batch_first;
  uint8_t batch_count;
  uint16_t count;  // glyphs received
  uint8_t batch[GLYPH_BATCH * 8];
};
bool glyph_load_sink(uint8_t index, const uint8_t* glyph, void* context);
void glyph_load_flush(GlyphLoad* load);  // sends the last, partly filled batch

void upload_glyphs(uint8_t set, uint8_t first, const uint8_t* glyphs, uint16_t n);
void define_glyph(uint8_t set, uint8_t g, const uint8_t rows[8]);
void reset_glyph(uint8_t set, uint8_t g);
void copy_glyph(uint8_t source_set, uint8_t target_set, uint8_t source_glyph, uint8_t target_glyph);

// Reads glyphs back from the board; glyphs the board does not deliver come from
// the built-in font (set 0) or are blank (set 1). True when the board gave all.
bool read_glyphs(uint8_t set, uint8_t first, uint16_t count, uint8_t* out);
bool read_text_glyph(uint8_t g, uint8_t out[8]);
bool read_gfx_glyph(uint8_t g, uint8_t out[8]);
void rom_glyph(uint8_t g, uint8_t out[8]);

// Context of glyph_save_source: the set and a window of 32 glyphs read back.
struct GlyphSaveCache {
  uint8_t set;
  int16_t first;  // first glyph of the window, -1 = empty
  uint8_t glyphs[GLYPH_SAVE_WINDOW * 8];
};
void glyph_save_cache_init(GlyphSaveCache* cache, uint8_t set);
// The producer of a set-saving write: fills `rows` with glyph `index` of the set.
void glyph_save_source(uint8_t index, uint8_t* rows, void* context);

// The one-command senders of the character-set commands.
void vid_define_text_glyph(uint8_t g, const uint8_t rows[8]);
void vid_reset_text_glyph(uint8_t g);
void vid_define_gfx_glyph(uint8_t g, const uint8_t rows[8]);
void vid_reset_gfx_glyph(uint8_t g);
void vid_load_text_glyphs(uint8_t first, const uint8_t* glyphs, uint8_t n);  // n <= 28
void vid_load_gfx_glyphs(uint8_t first, const uint8_t* glyphs, uint8_t n);   // n <= 28
void vid_copy_glyph(uint8_t mode, uint8_t a, uint8_t b);
