// The velka module's text-screen functions: cells, cursor, pen, reverse, borders
// and palette, line drawing in characters, saved blocks, scrolling and the
// character-set rows.
#include <cstring>

#include "firmware/video/charsets.h"
#include "firmware/video/double_buffer.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_ops.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/text_screen.h"
#include "firmware/video/video_link.h"
#include "firmware/video/video_senders.h"
#include "python/velka_internal.h"

namespace velka {

// The pen byte of (fg, bg): low nibble the background, high nibble XOR 1 the
// foreground.
static uint8_t pen_byte(int32_t fg, int32_t bg) { return static_cast<uint8_t>(((fg ^ 1) << 4) | bg); }

// A negative coordinate gives 0 without querying the screen.
Value f_attribat(int, Value* argv, Value) {
  need_40();
  int32_t x = arg_to_int32(argv[0]), y = arg_to_int32(argv[1]);
  return pykit::from_int(x < 0 || y < 0 ? 0 : is_reversed_at(cell(x), cell(y)));
}

// Only the 40x25 screen is valid, and the character comes from the screen shadow.
Value f_charat(int, Value* argv, Value) {
  need_40();
  int32_t x = arg_to_int32(argv[0]), y = arg_to_int32(argv[1]);
  if (x < 0 || x > 39 || y < 0 || y > 24) value_error("off the screen");
  return pykit::from_int(shadow_char_at(static_cast<uint8_t>(x), static_cast<uint8_t>(y)));
}

// Any truthy value turns the border on.
Value f_border(int, Value* argv, Value) {
  set_border(pykit::truthy(argv[0]) ? 1 : 0);
  return pykit::none();
}

// No argument, or None, reads the colour. A colour to set must be 0..63.
Value f_bordercolour(int argc, Value* argv, Value) {
  if (!has_arg(argc, argv, 0)) return pykit::from_int(border_colour());
  set_border_colour(static_cast<uint8_t>(ranged(argv[0], "colour", 63)));
  return pykit::none();
}

// The fifth argument defaults to true; a false value is passed on as draw = false.
Value f_box(int argc, Value* argv, Value) {
  need_40();
  bool draw = argc < 5 || pykit::truthy(argv[4]);
  draw_line_box(arg_to_int32(argv[0]), arg_to_int32(argv[1]), arg_to_int32(argv[2]), arg_to_int32(argv[3]),
                draw);
  return pykit::none();
}

// last defaults to first. Rows are checked before need_40, so a bad row reports the row error even
// on the 80-column screen.
Value f_charmode(int argc, Value* argv, Value) {
  uint8_t set = set_arg(argv[0]);
  int32_t first = arg_to_int32(argv[1]);
  int32_t last = opt(argc, argv, 2, first);
  if (first < 0 || first > 24 || last < 0 || last > 24) value_error("row is 0 to 24");
  need_40();
  set_charset_rows(set, static_cast<uint8_t>(first), static_cast<uint8_t>(last));
  return pykit::none();
}

// need_40 comes before both the read and the set, and only sets 0 and 1 exist.
Value f_charset(int argc, Value* argv, Value) {
  need_40();
  if (!has_arg(argc, argv, 0)) return pykit::from_int(current_charset());
  set_charset(static_cast<uint8_t>(ranged(argv[0], "set", 1)));
  return pykit::none();
}

// The result is True when the rectangle is not blank.
Value f_checkblock(int, Value* argv, Value) {
  need_40();
  return pykit::from_bool(!is_blank_rect(arg_to_int32(argv[0]), arg_to_int32(argv[1]), arg_to_int32(argv[2]),
                                         arg_to_int32(argv[3])));
}

// The current text screen is used, so cls works in both widths and puts the cursor at 0, 0.
Value f_cls(int, Value*, Value) {
  const TextScreen& s = text_screen();
  screen_clear(s);
  screen_set_cursor(s, 0, 0);
  return pykit::none();
}

// No argument reads the width. The columns are switched only on a real change, so columns(80)
// while already wide does nothing. The cursor is hidden before a switch.
Value f_columns(int argc, Value* argv, Value) {
  if (!has_arg(argc, argv, 0)) return pykit::from_int(text_screen().width);
  int32_t n = arg_to_int32(argv[0]);
  if (n != 40 && n != 80) value_error("40 or 80");
  if ((n == 80) != wide()) {
    hide_cursor();
    set_columns(n == 80 ? COLUMNS_80 : COLUMNS_40);
  }
  return pykit::none();
}

Value f_cursor(int, Value*, Value) {
  const TextScreen& s = text_screen();
  return tuple2(*s.cursor_x, *s.cursor_y);
}

// w and h must be 0..255, and the start cell must lie on the screen of the current width. b
// defaults to a.
Value f_fillblock(int argc, Value* argv, Value) {
  int32_t x = arg_to_int32(argv[0]), y = arg_to_int32(argv[1]);
  int32_t w = arg_to_int32(argv[2]), h = arg_to_int32(argv[3]);
  int32_t a = arg_to_int32(argv[4]);
  int32_t b = opt(argc, argv, 5, a);
  if (w < 0 || w > 255 || h < 0 || h > 255) value_error("w and h are 0 to 255");
  const TextScreen& s = text_screen();
  if (x < 0 || y < 0 || x >= s.width || y > 24) value_error("off the screen");
  screen_fill_block(s, static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(w),
                    static_cast<uint8_t>(h), u8(a), u8(b));
  return pykit::none();
}

// An off-screen start or n <= 0 does nothing. n is capped at the cells left to the screen's end:
// at width 40 from (30, 24) that is 10.
Value f_fillcells(int, Value* argv, Value) {
  int32_t x = arg_to_int32(argv[0]), y = arg_to_int32(argv[1]);
  int32_t n = arg_to_int32(argv[2]);
  uint8_t ch = u8(arg_to_int32(argv[3]));
  int width = text_screen().width;
  if (x < 0 || y < 0 || x >= width || y > 24 || n <= 0) return pykit::none();
  int room = (25 - y) * width - x;
  if (n > room) n = room;
  // In 40 columns the fill goes in pieces of at most 255 cells. For n = 600 from (0, 0) the pieces
  // are 255, 255 and 90, and after the first piece cell 255 gives x = 15, y = 6.
  if (width == 40) {
    while (n > 0) {
      uint8_t piece = static_cast<uint8_t>(n > 255 ? 255 : n);
      fill_cells(static_cast<uint8_t>(x), static_cast<uint8_t>(y), ch, piece);
      int cell_at = y * 40 + x + piece;
      x = cell_at % 40;
      y = cell_at / 40;
      n -= piece;
    }
  } else {
    // n is at most 80 * 25 here, so the static arrays hold it. Every cell gets the 80-column pen.
    // Each write stops at the row's end: from x = 70 the first piece is 10 cells.
    static uint8_t chars[80 * 25], attrs[80 * 25];
    memset(chars, ch, static_cast<size_t>(n));
    memset(attrs, pen_80(), static_cast<size_t>(n));
    for (int done = 0; done < n;) {
      int at = y * 80 + x + done;
      int piece = n - done;
      if (piece > 80 - at % 80) piece = 80 - at % 80;
      write_cells_80(static_cast<uint8_t>(at % 80), static_cast<uint8_t>(at / 80), chars + done, attrs + done,
                     static_cast<uint8_t>(piece));
      done += piece;
    }
  }
  return pykit::none();
}

// x must be 0..39 and y 0..24. None means bits 0; otherwise the colour goes in the high nibble
// with bit 2 set, so colour 5 gives 0x52. The colour is checked before w and h, which must be at
// least 1 and are cut to 40 and 25.
Value f_fillmulti(int, Value* argv, Value) {
  uint8_t x = static_cast<uint8_t>(ranged(argv[0], "x", 39));
  uint8_t y = static_cast<uint8_t>(ranged(argv[1], "y", 24));
  int32_t w = arg_to_int32(argv[2]), h = arg_to_int32(argv[3]);
  uint8_t bits = 0;
  if (argv[4] != pykit::none()) bits = static_cast<uint8_t>((ranged(argv[4], "colour", 15) << 4) | 2);
  if (w < 1 || h < 1) value_error("w and h from 1");
  if (w > 40) w = 40;
  if (h > 25) h = 25;
  fill_multi_rect(x, y, static_cast<uint8_t>(w), static_cast<uint8_t>(h), bits);
  return pykit::none();
}

Value f_hline(int, Value* argv, Value) {
  need_40();
  draw_hline(arg_to_int32(argv[0]), arg_to_int32(argv[1]), arg_to_int32(argv[2]), u8(arg_to_int32(argv[3])));
  return pykit::none();
}

Value f_vline(int, Value* argv, Value) {
  need_40();
  draw_vline(arg_to_int32(argv[0]), arg_to_int32(argv[1]), arg_to_int32(argv[2]), u8(arg_to_int32(argv[3])));
  return pykit::none();
}

// A false result from draw_line becomes the ValueError.
Value f_line(int, Value* argv, Value) {
  need_40();
  if (!draw_line(arg_to_int32(argv[0]), arg_to_int32(argv[1]), arg_to_int32(argv[2]), arg_to_int32(argv[3]),
                 u8(arg_to_int32(argv[4]))))
    value_error("too far off the screen");
  return pykit::none();
}

// No argument means on. The limit is 0..255, and 0 when absent or None.
Value f_hold(int argc, Value* argv, Value) {
  bool on = argc < 1 || pykit::truthy(argv[0]);
  int32_t limit = has_arg(argc, argv, 1) ? ranged(argv[1], "limit", 255) : 0;
  vid_hold(on ? 1 : 0, static_cast<uint8_t>(limit));
  return pykit::none();
}

// x must be below the current width and y 0..24.
Value f_locate(int, Value* argv, Value) {
  int32_t x = arg_to_int32(argv[0]), y = arg_to_int32(argv[1]);
  const TextScreen& s = text_screen();
  if (x < 0 || y < 0 || x >= s.width || y > 24) value_error("off the screen");
  screen_set_cursor(s, static_cast<uint8_t>(x), static_cast<uint8_t>(y));
  return pykit::none();
}

Value f_moveblock(int argc, Value* argv, Value) {
  uint8_t sx = cell(arg_to_int32(argv[0])), sy = cell(arg_to_int32(argv[1]));
  uint8_t dx = cell(arg_to_int32(argv[2])), dy = cell(arg_to_int32(argv[3]));
  uint8_t w = cell(arg_to_int32(argv[4])), h = cell(arg_to_int32(argv[5]));
  const TextScreen& s = text_screen();
  // Without a fill argument, or with None, screen_move_block does the move. With a fill, a screen
  // that has its own character array moves the block locally.
  if (!has_arg(argc, argv, 6)) {
    screen_move_block(s, sx, sy, dx, dy, w, h);
    return pykit::none();
  }
  uint8_t fill = u8(arg_to_int32(argv[6]));
  if (s.chars) {
    move_block(sx, sy, dx, dy, w, h, 1, fill);
  } else {
    // Only the board keeps the 80-column cells: its move fills what the block
    // left behind, in its 80-column pen.
    vid_move_block(sx, sy, dx, dy, w, h, 1, fill);
  }
  return pykit::none();
}

// Without an argument, the colour in the high nibble is returned when bit 2 is set, so 0x52 gives
// 5. Otherwise the result is None.
Value f_multipen(int argc, Value* argv, Value) {
  if (argc == 0) {
    uint8_t bits = shadow_multipen();
    return bits & 2 ? pykit::from_int(bits >> 4) : pykit::none();
  }
  uint8_t bits = 0;
  if (argv[0] != pykit::none()) bits = static_cast<uint8_t>((ranged(argv[0], "colour", 15) << 4) | 2);
  set_multipen(bits);
  return pykit::none();
}

// A truthy first argument reverses the whole screen, on 40 columns only. Otherwise the reverse
// flag of the current text screen is set.
static Value set_reversed(int argc, Value* argv, uint8_t on) {
  if (argc > 0 && pykit::truthy(argv[0])) {
    need_40();
    set_screen_reverse(on);
  } else {
    screen_set_reverse(text_screen(), on);
  }
  return pykit::none();
}
Value f_reverse(int argc, Value* argv, Value) { return set_reversed(argc, argv, 1); }
Value f_normal(int argc, Value* argv, Value) { return set_reversed(argc, argv, 0); }

// bank must be 0..3 and colour 0..15, and reading returns entry bank * 16 + colour. Setting packs
// the RGB value into 5-6-5 bits: 0xFF8040 gives red 31, green 32, blue 8, which is 0xFC08.
Value f_palette(int argc, Value* argv, Value) {
  uint8_t bank = static_cast<uint8_t>(ranged(argv[0], "bank", 3));
  uint8_t colour = static_cast<uint8_t>(ranged(argv[1], "colour", 15));
  if (!has_arg(argc, argv, 2)) return pykit::from_int(palette_entry(static_cast<uint8_t>(bank * 16 + colour)));
  int32_t rgb = arg_to_int32(argv[2]);
  if (rgb < 0 || rgb > 0xFFFFFF) value_error("rgb 0 to 0xFFFFFF");
  uint16_t entry = static_cast<uint16_t>(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F));
  set_palette(bank, colour, &entry, 1);
  return pykit::none();
}

// One argument is a TypeError. Zero arguments only read the pen. Two arguments set it and then
// read it. pen(6, 0) stores 0x70, and reading it gives (7 ^ 1, 0), which is (6, 0).
Value f_pen(int argc, Value* argv, Value) {
  if (argc == 1) pykit::raise_type_error("pen(fg, bg)");
  if (argc == 2) {
    int32_t fg = ranged(argv[0], "colour", 15), bg = ranged(argv[1], "colour", 15);
    screen_set_pen(text_screen(), pen_byte(fg, bg));
  }
  uint8_t c = *text_screen().pen;
  return tuple2((c >> 4) ^ 1, c & 15);
}

// Cells off the screen are skipped silently. In 80 columns the cell is filled with ch as both fill
// bytes. In 40 columns the cell's colour comes from shadow_colour.
Value f_plotchar(int, Value* argv, Value) {
  int32_t x = arg_to_int32(argv[0]), y = arg_to_int32(argv[1]);
  uint8_t ch = u8(arg_to_int32(argv[2]));
  if (x < 0 || y < 0 || y > 24) return pykit::none();
  if (wide()) {
    // A one-cell fill: the board's put-characters command would give the cell
    // the pen, and only the board knows the 80-column cell's colours.
    if (x < 80) screen_fill_block(screen_80, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 1, 1, ch, ch);
    return pykit::none();
  }
  if (x > 39) return pykit::none();
  // The cell keeps its colours and its layer byte.
  uint16_t at = static_cast<uint16_t>(y * 40 + x);
  uint8_t layer = screen_shadow.layers[at];
  write_cells(at, &ch, shadow_colour + at, &layer, 1);
  return pykit::none();
}

Value f_reset_screen(int, Value*, Value) {
  reset_screen_for_python();
  return pykit::none();
}

// In 80 columns the data must be the empty bytes that saveblock returns there, and the board
// restores the w x h block it keeps; x and y are not used. In 40 columns the length must be w * h
// * 3, so a 10x2 block needs 60 bytes.
Value f_restoreblock(int, Value* argv, Value) {
  int32_t x = arg_to_int32(argv[0]), y = arg_to_int32(argv[1]);
  int32_t w = arg_to_int32(argv[2]), h = arg_to_int32(argv[3]);
  void* p = nullptr;
  size_t n = 0;
  if (!pykit::get_buffer(argv[4], &p, &n, false)) value_error("not a block saveblock gave");
  if (wide()) {
    if (n != 0 || w < 1 || h < 1 || w > 80 || h > 25) value_error("not a block saveblock gave");
    vid_restore_block(static_cast<uint8_t>(w), static_cast<uint8_t>(h));
    return pykit::none();
  }
  if (w < 1 || w > 40 || h < 1 || h > 25 || n != static_cast<size_t>(w * h * 3))
    value_error("not a block saveblock gave");
  restore_rect(x, y, w, h, static_cast<const uint8_t*>(p));
  return pykit::none();
}

// In 80 columns the board keeps the block, and a refusal raises MemoryError. In 40 columns each
// cell takes 3 bytes in a static buffer of 3000.
Value f_saveblock(int, Value* argv, Value) {
  int32_t x = arg_to_int32(argv[0]), y = arg_to_int32(argv[1]);
  int32_t w = arg_to_int32(argv[2]), h = arg_to_int32(argv[3]);
  if (wide()) {
    if (x < 0 || y < 0 || x > 79 || y > 24 || w < 1 || h < 1 || x + w > 80 || y + h > 25 ||
        !vid_save_block(static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(w),
                        static_cast<uint8_t>(h)))
      memory_error("off the screen, or no room on the board");
    return pykit::from_bytes("", 0);
  }
  if (w < 1 || w > 40 || h < 1 || h > 25) value_error("off the screen");
  static uint8_t block[40 * 25 * 3];
  if (!save_rect(x, y, w, h, block)) value_error("off the screen");
  return pykit::from_bytes(block, static_cast<size_t>(w * h * 3));
}

// The result is True when scrolling is on, and setting it inverts the truth value into the off
// flag.
Value f_scroll(int argc, Value* argv, Value) {
  if (!has_arg(argc, argv, 0)) return pykit::from_bool(!scroll_off());
  set_scroll_off(pykit::truthy(argv[0]) ? 0 : 1);
  return pykit::none();
}

Value f_scrollx(int, Value* argv, Value) {
  int32_t y = arg_to_int32(argv[0]), height = arg_to_int32(argv[1]);
  int32_t dir = arg_to_int32(argv[2]);
  if (y < 0 || height < 1 || y + height > 25) value_error("rows off the screen");
  // Only the sign of dir counts, and 0 scrolls as +1.
  scroll_rows(static_cast<uint8_t>(y), static_cast<uint8_t>(height), static_cast<int8_t>(dir < 0 ? -1 : 1));
  return pykit::none();
}

Value f_scrollxp(int argc, Value* argv, Value) {
  int32_t y = arg_to_int32(argv[0]), height = arg_to_int32(argv[1]);
  int32_t pixels = arg_to_int32(argv[2]);
  int32_t cells = opt(argc, argv, 3, 0);
  // pixels must be -7..7 and cells -39..39, and the rows must fit within 0..24.
  if (y < 0 || height < 1 || y + height > 25 || pixels < -7 || pixels > 7 || cells < -39 || cells > 39)
    value_error("rows off the screen, or too far");
  scroll_rows_fine(static_cast<uint8_t>(y), static_cast<uint8_t>(height), static_cast<int8_t>(pixels),
                   static_cast<int8_t>(cells));
  return pykit::none();
}

Value f_setattrib(int, Value* argv, Value) {
  int32_t x = arg_to_int32(argv[0]), y = arg_to_int32(argv[1]);
  uint8_t swapped = pykit::truthy(argv[2]) ? 1 : 0;
  // In 80 columns the cell takes the 80-column pen, reversed when swapped is set. Cells off the
  // screen are skipped.
  if (wide()) {
    // The cell of the 80-column screen, in its own pen.
    if (x < 0 || y < 0 || x > 79 || y > 24) return pykit::none();
    uint8_t c = swapped ? reversed_colour(pen_80()) : pen_80();
    screen_write_colours(screen_80, static_cast<uint16_t>(y * 80 + x), &c, 1);
    return pykit::none();
  }
  // On 40 columns a negative coordinate is skipped silently.
  if (x >= 0 && y >= 0) set_cell_colour(cell(x), cell(y), swapped);
  return pykit::none();
}

}  // namespace velka

// In 80 columns the reset switches to 40, runs itself, and switches back. This relies on
// set_columns(COLUMNS_40) making in_80_columns return 0; otherwise the call would recurse again.
void reset_screen_for_python() {
  if (in_80_columns()) {
    hide_cursor();
    set_columns(COLUMNS_40);
    reset_screen_for_python();
    set_columns(COLUMNS_80);
    return;
  }
  vid_hold(0, 0);
  vid_reset_sprites();
  set_border(0);
  viewport_close(0);
  set_scroll_off(0);
  reset_screen_state();
  set_colour(6);
  set_border_colour(14);
  set_reverse_flag(0);
  set_screen_reverse(0);
  vid_auto_advance(1);
  // All 256 glyphs of both character sets, 0 and 1, are restored.
  for (int g = 0; g < 256; g++) {
    reset_glyph(0, static_cast<uint8_t>(g));
    reset_glyph(1, static_cast<uint8_t>(g));
  }
  clear_screen(' ');
  set_cursor(0, 0);
}
