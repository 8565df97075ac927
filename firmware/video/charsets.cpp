/*
 * Moves glyphs between the card, the firmware and the board's two character sets; set 1 is the
 * graphics set and any other value the text set. A drive font reader hands file glyphs one at a
 * time to glyph_load_sink, which packs them into frames of 28 and uploads each full frame;
 * glyph_load_flush sends the rest. Single glyphs are defined, reset or copied with one command
 * each. Read-back asks the board for glyphs and fills the missing ones from the built-in font or
 * with blanks, and the save producer reads a set back in windows of 32.
 */
#include "firmware/video/charsets.h"

#include <cstring>

#include "firmware/files/file_layer.h"
#include "firmware/video/video_link.h"
#include "rom/charsets/charsets.h"

namespace {

void send_glyph(uint8_t type, uint8_t g, const uint8_t rows[8]) {
  // A single-glyph frame is the glyph number followed by its 8 rows, 9 bytes in all.
  uint8_t payload[9] = {g};
  std::memcpy(payload + 1, rows, 8);
  vid_command(type, payload, 9);
}

void send_glyphs(uint8_t type, uint8_t first, const uint8_t* glyphs, uint8_t n) {
  uint8_t payload[1 + GLYPH_BATCH * 8] = {first};
  // At most 28 glyphs fit a frame, 1 + 224 bytes.
  if (n > GLYPH_BATCH) n = GLYPH_BATCH;
  std::memcpy(payload + 1, glyphs, 8u * n);
  vid_command(type, payload, 1u + 8u * n);
}

}  // namespace

void vid_define_text_glyph(uint8_t g, const uint8_t rows[8]) { send_glyph(VID_DEF_CHAR, g, rows); }
void vid_reset_text_glyph(uint8_t g) { vid_command1(VID_RESET_CHAR, g); }
void vid_define_gfx_glyph(uint8_t g, const uint8_t rows[8]) { send_glyph(VID_DEF_GFX, g, rows); }
void vid_reset_gfx_glyph(uint8_t g) { vid_command1(VID_BLANK_GFX, g); }
void vid_load_text_glyphs(uint8_t first, const uint8_t* glyphs, uint8_t n) {
  send_glyphs(VID_LOAD_CHARS, first, glyphs, n);
}
void vid_load_gfx_glyphs(uint8_t first, const uint8_t* glyphs, uint8_t n) {
  send_glyphs(VID_LOAD_GFX, first, glyphs, n);
}
void vid_copy_glyph(uint8_t mode, uint8_t a, uint8_t b) {
  const uint8_t payload[3] = {mode, a, b};
  vid_command(VID_COPY_CHARS, payload, 3);
}

void upload_glyphs(uint8_t set, uint8_t first, const uint8_t* glyphs, uint16_t n) {
  // Counts running past glyph 255 are cut, so 20 glyphs from 250 send only 6.
  if (n > 256 - first) n = static_cast<uint16_t>(256 - first);
  uint16_t done = 0;
  while (done < n) {
    // 100 glyphs go out as frames of 28, 28, 28 and 16.
    uint8_t k = n - done > GLYPH_BATCH ? GLYPH_BATCH : static_cast<uint8_t>(n - done);
    uint8_t at = static_cast<uint8_t>(first + done);
    if (set == 1)
      vid_load_gfx_glyphs(at, glyphs + 8u * done, k);
    else
      vid_load_text_glyphs(at, glyphs + 8u * done, k);
    done = static_cast<uint16_t>(done + k);
  }
}

void define_glyph(uint8_t set, uint8_t g, const uint8_t rows[8]) {
  if (set == 1)
    vid_define_gfx_glyph(g, rows);
  else
    vid_define_text_glyph(g, rows);
}

void reset_glyph(uint8_t set, uint8_t g) {
  if (set == 1)
    vid_reset_gfx_glyph(g);
  else
    vid_reset_text_glyph(g);
}

// The board copies within one set from any glyph to any other (mode bit 1
// clear, bit 0 the set), and between the sets only under the same numbers
// (mode bit 1 set, bit 0 the source set). A copy between the sets onto
// another number reads the glyph back and defines it in the target set.
void copy_glyph(uint8_t source_set, uint8_t target_set, uint8_t source_glyph, uint8_t target_glyph) {
  source_set &= 1;
  target_set &= 1;
  if (source_set == target_set) {
    vid_copy_glyph(source_set, source_glyph, target_glyph);
  } else if (source_glyph == target_glyph) {
    vid_copy_glyph(static_cast<uint8_t>(2 | source_set), source_glyph, source_glyph);
  } else {
    // If the board does not answer in full, the read falls back to the built-in font or blanks,
    // and that fallback is what gets defined.
    uint8_t rows[8];
    read_glyphs(source_set, source_glyph, 1, rows);
    define_glyph(target_set, target_glyph, rows);
  }
}

// ---- Loading character files ------------------------------------------------------

void glyph_load_flush(GlyphLoad* load) {
  if (load->batch_count == 0) return;
  upload_glyphs(load->set, load->batch_first, load->batch, load->batch_count);
  load->batch_count = 0;
}

bool glyph_load_sink(uint8_t index, const uint8_t* glyph, void* context) {
  GlyphLoad* load = static_cast<GlyphLoad*>(context);
  // A frame starts at the index of its first glyph, and the following glyphs are placed after it
  // in arrival order.
  if (load->batch_count == 0) load->batch_first = index;
  std::memcpy(load->batch + 8u * load->batch_count, glyph, 8);
  load->batch_count++;
  load->count++;
  if (load->batch_count == GLYPH_BATCH) glyph_load_flush(load);
  return true;
}

FileResult load_glyph_file(const char* path, uint8_t set, uint8_t first, uint16_t* count) {
  GlyphLoad load{};
  load.set = set;
  FileResult result = file_read_font(path, first, glyph_load_sink, &load);
  // Glyphs left in a part-filled frame are sent here even when the read failed, and count includes
  // them.
  glyph_load_flush(&load);
  if (count) *count = load.count;
  return result;
}

bool load_charset_file(const char* path, uint8_t set) {
  // Only a file of exactly 2048 bytes is taken. The size check opens and closes the file before
  // the glyph reader reads it.
  if (file_open(HANDLE_GENERAL, path, FILE_MODE_READ) != FILE_OK) return false;
  uint32_t size = 0;
  FileResult asked = file_available(HANDLE_GENERAL, &size);
  file_close(HANDLE_GENERAL);
  if (asked != FILE_OK || size != CHARSET_FILE_BYTES) return false;
  uint16_t count = 0;
  FileResult result = load_glyph_file(path, set, 0, &count);
  if (result == FILE_OK && count == 256) return true;
  // A load that broke off leaves no half-changed set: what was sent goes back.
  for (uint16_t g = 0; g < count && g < 256; g++) reset_glyph(set, static_cast<uint8_t>(g));
  return false;
}

void load_default_charsets() {
  // Both sets start from reset glyphs, so a missing or wrong-sized file on the card leaves the
  // reset set rather than an earlier one.
  for (int g = 0; g < 256; g++) {
    reset_glyph(0, static_cast<uint8_t>(g));
    reset_glyph(1, static_cast<uint8_t>(g));
  }
  load_charset_file("SD:/CHARROM.CHR", 0);
  load_charset_file("SD:/GFXROM.CHR", 1);
}

// ---- Read-back ---------------------------------------------------------------------

void rom_glyph(uint8_t g, uint8_t out[8]) {
  for (int r = 0; r < 8; r++) out[r] = rom_font_row(g, r);
}

bool read_glyphs(uint8_t set, uint8_t first, uint16_t count, uint8_t* out) {
  if (count > 256 - first) count = static_cast<uint16_t>(256 - first);
  if (vid_read_glyphs(set, first, count, out)) return true;
  // The board did not deliver every glyph: the asked glyphs it did not send
  // come from the built-in font or stay blank.
  for (uint16_t i = video_link.glyph_query_got; i < count; i++) {
    uint8_t g = static_cast<uint8_t>(first + i);
    if (set == 1)
      std::memset(out + 8u * i, 0, 8);
    else
      rom_glyph(g, out + 8u * i);
  }
  return false;
}

bool read_text_glyph(uint8_t g, uint8_t out[8]) { return read_glyphs(0, g, 1, out); }
bool read_gfx_glyph(uint8_t g, uint8_t out[8]) { return read_glyphs(1, g, 1, out); }

void glyph_save_cache_init(GlyphSaveCache* cache, uint8_t set) {
  cache->set = set;
  cache->first = -1;
  std::memset(cache->glyphs, 0, sizeof cache->glyphs);
}

void glyph_save_source(uint8_t index, uint8_t* rows, void* context) {
  GlyphSaveCache* cache = static_cast<GlyphSaveCache*>(context);
  // The window is reread whenever index falls outside it, so saving in order reads the board once
  // per 32 glyphs. With the window at 32, index 70 rereads from 70.
  if (cache->first < 0 || index < cache->first || index >= cache->first + GLYPH_SAVE_WINDOW) {
    read_glyphs(cache->set, index, GLYPH_SAVE_WINDOW, cache->glyphs);
    cache->first = index;
  }
  std::memcpy(rows, cache->glyphs + 8u * (index - cache->first), 8);
}
