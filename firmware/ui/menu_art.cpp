// The main menu's artwork: the graphics-set glyphs it uploads and the pictures
// inside its tiles. The glyphs are drawn by small rules when first asked for.
#include "firmware/ui/menu_art.h"

#include <cstring>

namespace {

uint8_t main_glyphs[MENU_GLYPHS * 8];
uint8_t sub_glyphs[SUBMENU_GLYPHS * 8];
bool drawn = false;

void put(uint8_t* table, int g, const uint8_t rows[8]) { memcpy(table + g * 8, rows, 8); }

void put_rows(uint8_t* table, int g, uint8_t r0, uint8_t r1, uint8_t r2, uint8_t r3, uint8_t r4, uint8_t r5,
              uint8_t r6, uint8_t r7) {
  const uint8_t rows[8] = {r0, r1, r2, r3, r4, r5, r6, r7};
  put(table, g, rows);
}

// Glyphs first, first + 1, ... from a picture of 8 rows, `cells` glyphs wide
// ('#' = ink).
void put_art(uint8_t* table, int first, const char* const rows[8], int cells) {
  for (int c = 0; c < cells; c++) {
    uint8_t glyph[8];
    for (int r = 0; r < 8; r++) {
      uint8_t bits = 0;
      for (int x = 0; x < 8; x++) {
        if (rows[r][c * 8 + x] == '#') bits = static_cast<uint8_t>(bits | (0x80 >> x));
      }
      glyph[r] = bits;
    }
    put(table, first + c, glyph);
  }
}

// Shapes shared by both tables: 2 x 2 blocks (bit 0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right) and a few textures.
void draw_shapes(uint8_t* table) {
  for (int n = 0; n < 16; n++) {
    uint8_t top = static_cast<uint8_t>((n & 1 ? 0xF0 : 0) | (n & 2 ? 0x0F : 0));
    uint8_t bottom = static_cast<uint8_t>((n & 4 ? 0xF0 : 0) | (n & 8 ? 0x0F : 0));
    put_rows(table, n, top, top, top, top, bottom, bottom, bottom, bottom);
  }
  put_rows(table, GLYPH_DITHER, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55);
  put_rows(table, GLYPH_HLINES, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00);
  put_rows(table, GLYPH_VLINES, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA);
  put_rows(table, GLYPH_SLASH, 0x03, 0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC0);
  put_rows(table, GLYPH_BACKSLASH, 0xC0, 0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x03);
  put_rows(table, GLYPH_DOT, 0x00, 0x00, 0x18, 0x3C, 0x3C, 0x18, 0x00, 0x00);
  put_rows(table, GLYPH_RING, 0x3C, 0x7E, 0xE7, 0xC3, 0xC3, 0xE7, 0x7E, 0x3C);
  put_rows(table, GLYPH_CROSS, 0x18, 0x18, 0x18, 0xFF, 0xFF, 0x18, 0x18, 0x18);
  put_rows(table, GLYPH_ARC_TL, 0x00, 0x03, 0x0F, 0x1F, 0x3F, 0x3F, 0x7F, 0x7F);
  put_rows(table, GLYPH_ARC_TR, 0x00, 0xC0, 0xF0, 0xF8, 0xFC, 0xFC, 0xFE, 0xFE);
  put_rows(table, GLYPH_ARC_BL, 0x7F, 0x7F, 0x3F, 0x3F, 0x1F, 0x0F, 0x03, 0x00);
  put_rows(table, GLYPH_ARC_BR, 0xFE, 0xFE, 0xFC, 0xFC, 0xF8, 0xF0, 0xC0, 0x00);
  put_rows(table, GLYPH_ARROW_L, 0x10, 0x30, 0x7F, 0xFF, 0xFF, 0x7F, 0x30, 0x10);
  put_rows(table, GLYPH_ARROW_R, 0x08, 0x0C, 0xFE, 0xFF, 0xFF, 0xFE, 0x0C, 0x08);
}

void draw_main_only(uint8_t* t) {
  // Status icons: card (usable, failed, none), modem, connection.
  put_rows(t, 176, 0x3E, 0x42, 0x82, 0xBA, 0xBA, 0x82, 0x82, 0xFE);
  put_rows(t, 177, 0x3E, 0x42, 0xAA, 0x92, 0xAA, 0x82, 0x82, 0xFE);
  put_rows(t, 178, 0x3E, 0x42, 0x82, 0x82, 0x82, 0x82, 0x82, 0xFE);
  put_rows(t, 179, 0x3C, 0x42, 0x99, 0x24, 0x42, 0x18, 0x18, 0x00);
  put_rows(t, 180, 0x08, 0xFC, 0x08, 0x00, 0x20, 0x7E, 0x20, 0x00);
  // Row 0 mark.
  put_rows(t, 181, 0x81, 0xC3, 0x66, 0x3C, 0x3C, 0x18, 0x18, 0x00);
  // The machine's name on the bottom row: "Velka" over glyphs 185..188, then
  // the blank cell 197, then "Max" over 182..184, so the row reads Velka Max.
  static const char* const velka[8] = {
      "......#...#.......##..#.........", "......#...#........#..#.........",
      "......#...#..###...#..#..#..###.", "......#...#.#...#..#..#.#......#",
      ".......#.#..#####..#..##....####", ".......#.#..#......#..#.#..#...#",
      "........#....####.###.#..#..####", "................................",
  };
  static const char* const max[8] = {
      "#...#...................", "##.##...................", "#.#.#..###..#...#.......",
      "#.#.#.....#..#.#........", "#...#..####...#.........", "#...#.#...#..#.#........",
      "#...#..####.#...#.......", "........................",
  };
  put_art(t, 185, velka, 4);
  put_art(t, 182, max, 3);
  // Frame of the selected tile (multicolour pairs), and the plain cell 197.
  put_rows(t, 189, 0x00, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15);
  put_rows(t, 190, 0x00, 0x54, 0x54, 0x54, 0x54, 0x54, 0x54, 0x54);
  put_rows(t, 191, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x00);
  put_rows(t, 192, 0x54, 0x54, 0x54, 0x54, 0x54, 0x54, 0x54, 0x00);
  put_rows(t, 193, 0x00, 0x55, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00);
  put_rows(t, 194, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55, 0x55, 0x00);
  put_rows(t, 195, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14);
  put_rows(t, 196, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14);
  put_rows(t, 197, 0, 0, 0, 0, 0, 0, 0, 0);
  // The band above the status row.
  put_rows(t, 198, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00);
}

void draw_once() {
  if (drawn) return;
  draw_shapes(main_glyphs);
  draw_main_only(main_glyphs);
  draw_shapes(sub_glyphs);
  // The submenu's pictures use a rounder dither and a telephone-line texture.
  put_rows(sub_glyphs, GLYPH_DITHER, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22);
  put_rows(sub_glyphs, GLYPH_HLINES, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00);
  drawn = true;
}

// Pictures: six rows of eight cells. In the shape rows, letters and digits are
// text-set characters; the marks below stand for graphics-set glyphs. The colour
// rows give each cell's foreground palette entry as a hexadecimal digit.
struct Picture {
  const char* shapes[6];
  const char* colours[6];
};

int shape_glyph(char c) {
  switch (c) {
    case '#': return 15;
    case '^': return 3;
    case '_': return 12;
    case '[': return 5;
    case ']': return 10;
    case '\'': return 1;
    case '`': return 2;
    case ',': return 4;
    case '.': return 8;
    case '~': return GLYPH_DITHER;
    case '=': return GLYPH_HLINES;
    case '|': return GLYPH_VLINES;
    case '/': return GLYPH_SLASH;
    case '\\': return GLYPH_BACKSLASH;
    case '*': return GLYPH_DOT;
    case '@': return GLYPH_RING;
    case '+': return GLYPH_CROSS;
    case '(': return GLYPH_ARC_TL;
    case ')': return GLYPH_ARC_TR;
    case '{': return GLYPH_ARC_BL;
    case '}': return GLYPH_ARC_BR;
    case '<': return GLYPH_ARROW_L;
    case '>': return GLYPH_ARROW_R;
    default: return -1;
  }
}

const Picture main_pictures[5] = {
    {{"  (##)  ", " (#''#) ", "  {#)   ", "   {##) ", "  _{#}  ", " Python "},
     {"  5555  ", " 555555 ", "  555   ", "   5555 ", "  7555  ", " 111111 "}},
    {{"  ^^^^  ", " =====  ", " ====== ", " ===    ", " =====| ", " Editor "},
     {"  1111  ", " 77777  ", " 777777 ", " 777    ", " 77777e ", " 111111 "}},
    {{"  (~~)  ", " (~++~) ", " ~+~~+~ ", " {~++~} ", "  {~~}  ", " Online "},
     {"  eeee  ", " eedde  ", " ededde ", " eedde  ", "  eeee  ", " 111111 "}},
    {{" ###    ", " ###### ", " #====# ", " #====# ", " ###### ", " Files  "},
     {" 777    ", " 777777 ", " 711117 ", " 711117 ", " 777777 ", " 11111  "}},
    {{"   ++   ", " +@@@@+ ", " +@**@+ ", " +@@@@+ ", "   ++   ", "Settings"},
     {"   ffff ", " ffffff ", " ff77ff ", " ffffff ", "   ff   ", "11111111"}},
};

const Picture sub_pictures[3] = {
    {{" ^^^^^^ ", " [>_  ] ", " [    ] ", " ^^^^^^ ", "  ====  ", "Terminal"},
     {" ffffff ", " f55  f ", " f    f ", " ffffff ", "  ffff  ", "11111111"}},
    {{" ====== ", " #= ~~~ ", " #= ~~~ ", " ====== ", " ~~~~~~ ", " Pagero "},
     {" 111111 ", " 71 ccc ", " 71 ccc ", " 111111 ", " cccccc ", " 111111 "}},
    {{"        ", "  <###  ", " <####  ", "  <###  ", "        ", "  Back  "},
     {"        ", "  7777  ", " 77777  ", "  7777  ", "        ", "  1111  "}},
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 1;
}

}  // namespace

const uint8_t* menu_glyph_table() {
  draw_once();
  return main_glyphs;
}

const uint8_t* submenu_glyph_table() {
  draw_once();
  return sub_glyphs;
}

void menu_picture(bool submenu, uint8_t item, uint8_t chars[48], uint8_t colours[48], uint8_t layers[48]) {
  const Picture& pic = submenu ? sub_pictures[item % 3] : main_pictures[item % 5];
  for (int r = 0; r < 6; r++) {
    for (int c = 0; c < 8; c++) {
      char s = pic.shapes[r][c];
      int g = shape_glyph(s);
      int i = r * 8 + c;
      // The colour byte's high nibble is the foreground entry XOR 1.
      uint8_t fg = static_cast<uint8_t>(hex_digit(pic.colours[r][c]));
      colours[i] = static_cast<uint8_t>(((fg ^ 1) & 15) << 4);
      if (g >= 0) {
        chars[i] = static_cast<uint8_t>(g);
        layers[i] = 1;
      } else {
        chars[i] = static_cast<uint8_t>(s);
        layers[i] = 0;
      }
    }
  }
}
