// Artwork of the main menu: graphics-set glyphs and the tiles' pictures.
#pragma once
#include <cstdint>

constexpr int MENU_GLYPHS = 199;    // glyphs 0..198 of the graphics set
constexpr int SUBMENU_GLYPHS = 69;  // glyphs 0..68, uploaded over them in the submenu

// Picture shapes in both tables (0..15 are the 2 x 2 block shapes).
constexpr int GLYPH_DITHER = 16;
constexpr int GLYPH_HLINES = 17;
constexpr int GLYPH_VLINES = 18;
constexpr int GLYPH_SLASH = 19;
constexpr int GLYPH_BACKSLASH = 20;
constexpr int GLYPH_DOT = 21;
constexpr int GLYPH_RING = 22;
constexpr int GLYPH_CROSS = 23;
constexpr int GLYPH_ARC_TL = 24;
constexpr int GLYPH_ARC_TR = 25;
constexpr int GLYPH_ARC_BL = 26;
constexpr int GLYPH_ARC_BR = 27;
constexpr int GLYPH_ARROW_L = 28;
constexpr int GLYPH_ARROW_R = 29;

const uint8_t* menu_glyph_table();     // MENU_GLYPHS x 8 bytes
const uint8_t* submenu_glyph_table();  // SUBMENU_GLYPHS x 8 bytes

// An item's picture: six rows of eight cells (character, colour, layer); the
// colour's low nibble is left 0 for the tile to fill in.
void menu_picture(bool submenu, uint8_t item, uint8_t chars[48], uint8_t colours[48], uint8_t layers[48]);
