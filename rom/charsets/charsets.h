// The machine's built-in character set (the video board's ROM font).
// The board loads it into its text set at reset and the firmware keeps the same
// table for when the board cannot be asked. The graphics set has no built-in
// font: its default glyphs are blank.
#pragma once
#include <cstdint>

// 256 glyphs of 8 rows in row planes: byte r * 256 + g is row r (0 = top) of
// glyph g; bit 7 of a row byte is the leftmost pixel.
extern const uint8_t (&rom_font)[2048];

constexpr int ROM_FONT_BYTES = 2048;

// Glyph numbers with a fixed meaning.
constexpr uint8_t GLYPH_BLOCK_FIRST = 0;     // 0-15: solid 2 x 2 block shapes
constexpr uint8_t GLYPH_DITHER_FIRST = 160;  // 161-175: dithered block shapes (160 itself is blank)
constexpr uint8_t GLYPH_MIXED_FIRST = 176;   // 176-225: mixed solid and dithered shapes
constexpr uint8_t GLYPH_LOGO_FIRST = 235;    // 235-254: the start-up logo, 4 x 5 cells row by row
constexpr uint8_t GLYPH_SHADE = 127;         // a half-tone cell (empty part of a bar)
constexpr uint8_t GLYPH_LINES_FIRST = 19;    // 19-29: bold line pieces (frames, velka.box)
constexpr uint8_t GLYPH_ARROW_UP = 156;      // 156-159: arrows up, down, left, right
constexpr uint8_t GLYPH_ARROW_DOWN = 157;
constexpr uint8_t GLYPH_ARROW_LEFT = 158;
constexpr uint8_t GLYPH_ARROW_RIGHT = 159;

// Row r of glyph g of the built-in font.
inline uint8_t rom_font_row(uint8_t g, int r) { return rom_font[r * 256 + g]; }
