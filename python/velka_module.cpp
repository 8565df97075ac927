// The velka module: argument helpers, registration, and the screen, character,
// block-pixel, sprite, key, joystick, timer, clock and system functions.
#include "python/velka_module.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/net/modem_driver.h"
#include "firmware/system/clock.h"
#include "firmware/video/blocks.h"
#include "firmware/video/charsets.h"
#include "firmware/video/double_buffer.h"
#include "firmware/net/net_settings.h"
#include "firmware/net/tnfs.h"
#include "firmware/net/wifi_info.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_ops.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/text_screen.h"
#include "firmware/video/video_link.h"
#include "firmware/video/video_senders.h"
#include "python/port.h"
#include "python/py_errno.h"

namespace velka {

// ---- Argument helpers ----------------------------------------------------------------------
void value_error(const char* message) { pykit::raise_value_error(message); }

void range_error(const char* name, int32_t max) {
  char text[64];
  snprintf(text, sizeof text, "%s 0 to %d", name, static_cast<int>(max));
  pykit::raise_value_error(text);
}

void memory_error(const char* message) { pykit::raise_msg("MemoryError", message); }

static Value builtin(const char* name) { return pykit::get_attr(pykit::import("builtins"), name); }

int32_t arg_to_int32(Value v) {
  if (pykit::is_int(v)) {
    int64_t bits = pykit::to_int(pykit::call_method(v, "bit_length", 0, nullptr));
    if (bits < 63) {
      int64_t n = pykit::to_int(v);
      if (n > INT32_MAX) return INT32_MAX;
      if (n < INT32_MIN) return INT32_MIN;
      return static_cast<int32_t>(n);
    }
    Value zero = pykit::from_int(0);
    return pykit::truthy(pykit::call_method(v, "__lt__", 1, &zero)) ? INT32_MIN : INT32_MAX;
  }
  if (pykit::is_instance(v, builtin("float"))) {
    double d = pykit::to_double(v);
    if (!std::isfinite(d) || d <= -2147483648.0 || d >= 2147483648.0) value_error("number out of range");
    return static_cast<int32_t>(d);
  }
  // An object that can stand for a number (its own __int__) becomes one; text
  // is not parsed: velka.locate('5', 0) is a mistake, not a position.
  Value to_number = pykit::get_attr_or_0(v, "__int__");
  if (!to_number) pykit::to_int(v);  // raises "can't convert str to int"
  Value n = pykit::call(to_number, 0, nullptr);
  if (!pykit::is_int(n)) pykit::raise_type_error("__int__ returned non-int");
  return arg_to_int32(n);
}

int32_t ranged(Value v, const char* name, int32_t max) {
  int32_t n = arg_to_int32(v);
  if (n < 0 || n > max) range_error(name, max);
  return n;
}

bool wide() { return in_80_columns() != 0; }

void need_40() {
  if (wide()) value_error("40 columns only");
}

const char* text_arg(Value v, size_t* n) {
  void* p = nullptr;
  if (pykit::is_str(v)) return pykit::str_data(v, n);
  if (pykit::get_buffer(v, &p, n, false)) return static_cast<const char*>(p);
  pykit::raise_type_error("expected text or bytes");
}

void firmware_path(Value path, char* out, size_t size, const char* refusal) {
  if (!pykit::is_str(path) || !to_firmware_path(pykit::str_data(path, nullptr), out, size)) value_error(refusal);
}

int sequence_items(Value seq, Value* items, int max) {
  Value list = pykit::call(builtin("list"), 1, &seq);
  int n = static_cast<int>(pykit::to_int(pykit::call_method(list, "__len__", 0, nullptr)));
  for (int i = 0; i < n && i < max; i++) {
    Value idx = pykit::from_int(i);
    items[i] = pykit::call_method(list, "__getitem__", 1, &idx);
  }
  return n;
}

namespace {

uint8_t u8(int32_t n) { return static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n); }
// A cell coordinate the firmware checks itself: negative and large ones become
// 255, which every operation refuses or cuts at the edge.
uint8_t cell(int32_t n) { return static_cast<uint8_t>(n < 0 || n > 255 ? 255 : n); }
int32_t opt(int argc, Value* argv, int i, int32_t dflt) {
  return has_arg(argc, argv, i) ? arg_to_int32(argv[i]) : dflt;
}
Value tuple2(int64_t a, int64_t b) {
  Value items[2] = {pykit::from_int(a), pykit::from_int(b)};
  return pykit::new_tuple(2, items);
}
uint8_t set_arg(Value v) {
  int32_t n = arg_to_int32(v);
  if (n != 0 && n != 1) value_error("set is velka.CHAR or velka.GFX");
  return static_cast<uint8_t>(n);
}
uint8_t glyph_arg(Value v) {
  int32_t n = arg_to_int32(v);
  if (n < 0 || n > 255) value_error("glyph is 0 to 255");
  return static_cast<uint8_t>(n);
}
// The pen byte of (fg, bg): low nibble the background, high nibble XOR 1 the
// foreground.
uint8_t pen_byte(int32_t fg, int32_t bg) { return static_cast<uint8_t>(((fg ^ 1) << 4) | bg); }

// ---- Text screen ----------------------------------------------------------------------------
Value f_attribat(int, Value* argv, Value) {
  need_40();
  int32_t x = arg_to_int32(argv[0]), y = arg_to_int32(argv[1]);
  return pykit::from_int(x < 0 || y < 0 ? 0 : is_reversed_at(cell(x), cell(y)));
}

Value f_charat(int, Value* argv, Value) {
  need_40();
  int32_t x = arg_to_int32(argv[0]), y = arg_to_int32(argv[1]);
  if (x < 0 || x > 39 || y < 0 || y > 24) value_error("off the screen");
  return pykit::from_int(shadow_char_at(static_cast<uint8_t>(x), static_cast<uint8_t>(y)));
}

Value f_border(int, Value* argv, Value) {
  set_border(pykit::truthy(argv[0]) ? 1 : 0);
  return pykit::none();
}

Value f_bordercolour(int argc, Value* argv, Value) {
  if (!has_arg(argc, argv, 0)) return pykit::from_int(border_colour());
  set_border_colour(static_cast<uint8_t>(ranged(argv[0], "colour", 63)));
  return pykit::none();
}

Value f_box(int argc, Value* argv, Value) {
  need_40();
  bool draw = argc < 5 || pykit::truthy(argv[4]);
  draw_line_box(arg_to_int32(argv[0]), arg_to_int32(argv[1]), arg_to_int32(argv[2]), arg_to_int32(argv[3]),
                draw);
  return pykit::none();
}

Value f_charmode(int argc, Value* argv, Value) {
  uint8_t set = set_arg(argv[0]);
  int32_t first = arg_to_int32(argv[1]);
  int32_t last = opt(argc, argv, 2, first);
  if (first < 0 || first > 24 || last < 0 || last > 24) value_error("row is 0 to 24");
  need_40();
  set_charset_rows(set, static_cast<uint8_t>(first), static_cast<uint8_t>(last));
  return pykit::none();
}

Value f_charset(int argc, Value* argv, Value) {
  need_40();
  if (!has_arg(argc, argv, 0)) return pykit::from_int(current_charset());
  set_charset(static_cast<uint8_t>(ranged(argv[0], "set", 1)));
  return pykit::none();
}

Value f_checkblock(int, Value* argv, Value) {
  need_40();
  return pykit::from_bool(!is_blank_rect(arg_to_int32(argv[0]), arg_to_int32(argv[1]), arg_to_int32(argv[2]),
                                         arg_to_int32(argv[3])));
}

Value f_cls(int, Value*, Value) {
  const TextScreen& s = text_screen();
  screen_clear(s);
  screen_set_cursor(s, 0, 0);
  return pykit::none();
}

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

Value f_fillcells(int, Value* argv, Value) {
  int32_t x = arg_to_int32(argv[0]), y = arg_to_int32(argv[1]);
  int32_t n = arg_to_int32(argv[2]);
  uint8_t ch = u8(arg_to_int32(argv[3]));
  int width = text_screen().width;
  if (x < 0 || y < 0 || x >= width || y > 24 || n <= 0) return pykit::none();
  int room = (25 - y) * width - x;
  if (n > room) n = room;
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

Value f_line(int, Value* argv, Value) {
  need_40();
  if (!draw_line(arg_to_int32(argv[0]), arg_to_int32(argv[1]), arg_to_int32(argv[2]), arg_to_int32(argv[3]),
                 u8(arg_to_int32(argv[4]))))
    value_error("too far off the screen");
  return pykit::none();
}

Value f_hold(int argc, Value* argv, Value) {
  bool on = argc < 1 || pykit::truthy(argv[0]);
  int32_t limit = has_arg(argc, argv, 1) ? ranged(argv[1], "limit", 255) : 0;
  vid_hold(on ? 1 : 0, static_cast<uint8_t>(limit));
  return pykit::none();
}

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

Value set_reversed(int argc, Value* argv, uint8_t on) {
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

Value f_pen(int argc, Value* argv, Value) {
  if (argc == 1) pykit::raise_type_error("pen(fg, bg)");
  if (argc == 2) {
    int32_t fg = ranged(argv[0], "colour", 15), bg = ranged(argv[1], "colour", 15);
    screen_set_pen(text_screen(), pen_byte(fg, bg));
  }
  uint8_t c = *text_screen().pen;
  return tuple2((c >> 4) ^ 1, c & 15);
}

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

Value f_scroll(int argc, Value* argv, Value) {
  if (!has_arg(argc, argv, 0)) return pykit::from_bool(!scroll_off());
  set_scroll_off(pykit::truthy(argv[0]) ? 0 : 1);
  return pykit::none();
}

Value f_scrollx(int, Value* argv, Value) {
  int32_t y = arg_to_int32(argv[0]), height = arg_to_int32(argv[1]);
  int32_t dir = arg_to_int32(argv[2]);
  if (y < 0 || height < 1 || y + height > 25) value_error("rows off the screen");
  scroll_rows(static_cast<uint8_t>(y), static_cast<uint8_t>(height), static_cast<int8_t>(dir < 0 ? -1 : 1));
  return pykit::none();
}

Value f_scrollxp(int argc, Value* argv, Value) {
  int32_t y = arg_to_int32(argv[0]), height = arg_to_int32(argv[1]);
  int32_t pixels = arg_to_int32(argv[2]);
  int32_t cells = opt(argc, argv, 3, 0);
  if (y < 0 || height < 1 || y + height > 25 || pixels < -7 || pixels > 7 || cells < -39 || cells > 39)
    value_error("rows off the screen, or too far");
  scroll_rows_fine(static_cast<uint8_t>(y), static_cast<uint8_t>(height), static_cast<int8_t>(pixels),
                   static_cast<int8_t>(cells));
  return pykit::none();
}

Value f_setattrib(int, Value* argv, Value) {
  int32_t x = arg_to_int32(argv[0]), y = arg_to_int32(argv[1]);
  uint8_t swapped = pykit::truthy(argv[2]) ? 1 : 0;
  if (wide()) {
    // The cell of the 80-column screen, in its own pen.
    if (x < 0 || y < 0 || x > 79 || y > 24) return pykit::none();
    uint8_t c = swapped ? reversed_colour(pen_80()) : pen_80();
    screen_write_colours(screen_80, static_cast<uint16_t>(y * 80 + x), &c, 1);
    return pykit::none();
  }
  if (x >= 0 && y >= 0) set_cell_colour(cell(x), cell(y), swapped);
  return pykit::none();
}

// ---- Colours of rows and cycling -----------------------------------------------------------
Value f_rowbank(int argc, Value* argv, Value) {
  uint8_t row = static_cast<uint8_t>(ranged(argv[0], "row", 24));
  if (!has_arg(argc, argv, 1)) return pykit::from_int(shadow_row_bank(row));
  uint8_t bank = static_cast<uint8_t>(ranged(argv[1], "bank", 3));
  set_row_banks(row, &bank, 1);
  return pykit::none();
}

Value f_rowcolour(int argc, Value* argv, Value) {
  uint8_t row = static_cast<uint8_t>(ranged(argv[0], "row", 24));
  if (!has_arg(argc, argv, 1)) return pykit::from_int(shadow_row_colour(row));
  uint8_t c = static_cast<uint8_t>(ranged(argv[1], "colour", 15));
  set_row_colours(row, &c, 1);
  return pykit::none();
}

Value f_rowcolours(int, Value* argv, Value) {
  uint8_t first = static_cast<uint8_t>(ranged(argv[0], "row", 24));
  Value items[25];
  int n = sequence_items(argv[1], items, 25);
  if (n < 1 || n > 25 - first) value_error("1 to 25 rows from first");
  uint8_t colours[25];
  for (int i = 0; i < n; i++) colours[i] = static_cast<uint8_t>(ranged(items[i], "colour", 15));
  set_row_colours(first, colours, static_cast<uint8_t>(n));
  return pykit::none();
}

uint8_t cycle_mask(Value v) {
  if (pykit::is_int(v) || pykit::is_instance(v, builtin("float"))) return static_cast<uint8_t>(1u << ranged(v, "channel", 7));
  Value items[8];
  int n = sequence_items(v, items, 8);
  uint8_t mask = 0;
  for (int i = 0; i < n && i < 8; i++) mask |= static_cast<uint8_t>(1u << ranged(items[i], "channel", 7));
  if (n > 8) range_error("channel", 7);
  return mask;
}

Value f_cycle(int argc, Value* argv, Value) {
  if (argc == 1) {
    uint8_t i = static_cast<uint8_t>(ranged(argv[0], "channel", 7));
    CycleRange r{};
    if (!cycle_range(i, &r) || r.speed == 0) return pykit::none();
    Value items[5] = {pykit::from_int(r.first), pykit::from_int(r.last), pykit::from_int(r.speed),
                      pykit::from_int(r.direction), pykit::from_bool(r.on != 0)};
    return pykit::new_tuple(5, items);
  }
  uint8_t mask = cycle_mask(argv[0]);
  const char* mode = pykit::is_str(argv[1]) ? pykit::str_data(argv[1], nullptr) : "";
  uint8_t m;
  if (strcmp(mode, "on") == 0) {
    m = 1;
  } else if (strcmp(mode, "off") == 0) {
    m = 0;
  } else if (strcmp(mode, "reset") == 0) {
    m = 2;
  } else {
    value_error("'on', 'off' or 'reset'");
  }
  set_cycling(mask, m);
  return pykit::none();
}

Value f_setcycle(int argc, Value* argv, Value) {
  uint8_t channel = static_cast<uint8_t>(ranged(argv[0], "channel", 7));
  uint8_t first = static_cast<uint8_t>(ranged(argv[1], "first", 62));
  uint8_t last = static_cast<uint8_t>(ranged(argv[2], "last", 63));
  int32_t speed = arg_to_int32(argv[3]);
  uint8_t dir = has_arg(argc, argv, 4) ? static_cast<uint8_t>(ranged(argv[4], "dir", 1)) : 0;
  if (first >= last) value_error("first below last");
  if (speed < 1 || speed > 255) value_error("speed 1 to 255");
  set_cycle_range(channel, first, last, static_cast<uint8_t>(speed), dir);
  return pykit::none();
}

// ---- Character sets ------------------------------------------------------------------------------
Value f_copychar(int argc, Value* argv, Value) {
  uint8_t from = set_arg(argv[0]), to = set_arg(argv[1]);
  uint8_t start = glyph_arg(argv[2]);
  uint8_t end = has_arg(argc, argv, 3) ? glyph_arg(argv[3]) : start;
  copy_glyph(from, to, start, end);
  return pykit::none();
}

Value define(Value* argv, uint8_t set) {
  uint8_t g = glyph_arg(argv[0]);
  Value items[9];
  int n = sequence_items(argv[1], items, 9);
  if (n > 8) value_error("a glyph has eight rows");
  uint8_t rows[8] = {};
  for (int i = 0; i < n; i++) rows[i] = u8(arg_to_int32(items[i]) & 0xFF);
  define_glyph(set, g, rows);
  return pykit::none();
}
Value f_defchar(int, Value* argv, Value) { return define(argv, 0); }
Value f_defgfx(int, Value* argv, Value) { return define(argv, 1); }

Value reset_glyphs(int argc, Value* argv, uint8_t set) {
  if (has_arg(argc, argv, 0)) {
    reset_glyph(set, glyph_arg(argv[0]));
  } else {
    for (int g = 0; g < 256; g++) reset_glyph(set, static_cast<uint8_t>(g));
  }
  return pykit::none();
}
Value f_resetchar(int argc, Value* argv, Value) { return reset_glyphs(argc, argv, 0); }
Value f_resetgfx(int argc, Value* argv, Value) { return reset_glyphs(argc, argv, 1); }

bool rom_path(Value path) {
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
      Value piece_size = pykit::from_int(64);
      while (first + count < 256) {
        Value piece = pykit::call_method(f, "read", 1, &piece_size);
        size_t n = 0;
        const char* bytes = text_arg(piece, &n);
        uint16_t glyphs = static_cast<uint16_t>(n / 8);
        if (glyphs > 256 - first - count) glyphs = static_cast<uint16_t>(256 - first - count);
        if (glyphs) upload_glyphs(set, static_cast<uint8_t>(first + count), reinterpret_cast<const uint8_t*>(bytes), glyphs);
        count = static_cast<uint16_t>(count + glyphs);
        if (n < 64) break;
      }
    } catch (...) {
      pykit::call_method(f, "close", 0, nullptr);
      throw;
    }
    pykit::call_method(f, "close", 0, nullptr);
    return pykit::from_int(count);
  }
  char path[256];
  firmware_path(argv[0], path, sizeof path, "not a file on /sd, /net or /rom");
  uint16_t count = 0;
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

// _save(path, data, scratch_name): the rom library's saves (the Python editor,
// score tables) write whole files the way the firmware's own saves do.
Value f_save(int, Value* argv, Value) {
  char path[256];
  firmware_path(argv[0], path, sizeof path, "not a file on /sd or /net");
  size_t n = 0;
  const char* data = text_arg(argv[1], &n);
  if (!pykit::is_str(argv[2])) pykit::raise_type_error("scratch name must be str");
  python_save_whole(path, pykit::str_data(argv[2], nullptr), reinterpret_cast<const uint8_t*>(data), n);
  return pykit::none();
}

// ---- Block pixels ---------------------------------------------------------------------------------
uint8_t pixel_mode(int argc, Value* argv, int i) {
  int32_t v = opt(argc, argv, i, 1);
  return static_cast<uint8_t>(v == 1 || v == 2 ? v : 0);
}

Value f_pplot(int argc, Value* argv, Value) {
  need_40();
  block_plot(arg_to_int32(argv[0]), arg_to_int32(argv[1]), pixel_mode(argc, argv, 2));
  return pykit::none();
}

Value f_point(int, Value* argv, Value) {
  need_40();
  return pykit::from_int(block_point(arg_to_int32(argv[0]), arg_to_int32(argv[1])));
}

Value f_pline(int argc, Value* argv, Value) {
  need_40();
  uint8_t shape = 0;
  if (has_arg(argc, argv, 5)) {
    const char* mode = pykit::is_str(argv[5]) ? pykit::str_data(argv[5], nullptr) : "";
    if (strcasecmp(mode, "B") == 0) {
      shape = 1;
    } else if (strcasecmp(mode, "BF") == 0) {
      shape = 2;
    } else {
      value_error("mode is 'B' or 'BF'");
    }
  }
  block_line(cell(arg_to_int32(argv[0])), cell(arg_to_int32(argv[1])), cell(arg_to_int32(argv[2])),
             cell(arg_to_int32(argv[3])), pixel_mode(argc, argv, 4), shape);
  return pykit::none();
}

Value f_pcircle(int argc, Value* argv, Value kw) {
  need_40();
  int32_t start = opt(argc, argv, 5, 0), end = opt(argc, argv, 6, 360);
  Value fill = kw ? pykit::dict_get(kw, pykit::from_str("fill")) : 0;
  block_ellipse(arg_to_int32(argv[0]), arg_to_int32(argv[1]), arg_to_int32(argv[2]), arg_to_int32(argv[3]),
                pixel_mode(argc, argv, 4), start, end, fill && pykit::truthy(fill) ? 1 : 0);
  return pykit::none();
}

Value f_pfill(int argc, Value* argv, Value) {
  need_40();
  // The fill takes any mode and cuts it to 0 .. 2 itself (5 fills as 2).
  paint(arg_to_int32(argv[0]), arg_to_int32(argv[1]), opt(argc, argv, 2, 1));
  return pykit::none();
}

// (x, y) pairs as signed bytes; the count of points.
int polygon_points(Value list, int8_t* out, int max) {
  Value items[126];
  int n = sequence_items(list, items, 126);
  if (n > max) n = max;
  for (int i = 0; i < n; i++) {
    Value xy[3];
    if (sequence_items(items[i], xy, 3) != 2) pykit::raise_type_error("points are (x, y) pairs");
    auto sb = [](int32_t v) { return static_cast<int8_t>(v < -128 ? -128 : v > 127 ? 127 : v); };
    out[2 * i] = sb(arg_to_int32(xy[0]));
    out[2 * i + 1] = sb(arg_to_int32(xy[1]));
  }
  return n;
}

Value f_ppoly(int argc, Value* argv, Value) {
  need_40();
  int8_t points[2 * 126];
  if (argc < 2) {
    int n = polygon_points(argv[0], points, 125);
    block_polygon(points, 0, n);
  } else {
    int erase = polygon_points(argv[0], points, 62);
    int draw = polygon_points(argv[1], points + 2 * erase, 125 - erase);
    block_polygon(points, erase, draw);
  }
  return pykit::none();
}

Value f_doublebuffer(int argc, Value* argv, Value) {
  need_40();
  int on = argc < 5 || pykit::truthy(argv[4]) ? 1 : 0;
  if (!set_double_buffer(arg_to_int32(argv[0]), arg_to_int32(argv[1]), arg_to_int32(argv[2]),
                         arg_to_int32(argv[3]), on))
    value_error("region off the screen or too big");
  return pykit::none();
}

Value f_flip(int, Value*, Value) {
  double_buffer_flip();
  return pykit::none();
}

// ---- Sprites and frames ---------------------------------------------------------------------
Value f_sprite(int, Value* argv, Value) {
  int32_t type = arg_to_int32(argv[0]);
  void* p = nullptr;
  size_t n = 0;
  if (!pykit::get_buffer(argv[1], &p, &n, false) || type < 0 || type > 255 ||
      !vid_send_raw(static_cast<uint8_t>(type), static_cast<const uint8_t*>(p), n))
    value_error("not a sprite message");
  return pykit::none();
}

Value f_spritepending(int, Value*, Value) {
  uint32_t hits = 0, text = 0, signals = 0;
  vid_take_sprite_events(&hits, &text, &signals);
  Value items[3] = {pykit::from_int(hits), pykit::from_int(text), pykit::from_int(signals)};
  return pykit::new_tuple(3, items);
}

Value f_spriteread(int, Value* argv, Value) {
  int32_t type = arg_to_int32(argv[0]);
  void* params = nullptr;
  size_t n = 0;
  void* out = nullptr;
  size_t capacity = 0;
  bool sprite_request = type == VID_SPRITE_STATE || type == VID_SPRITE_MEM_READ || type == VID_COLLISIONS ||
                        type == VID_SPRITE_CRC;
  if (!sprite_request || !pykit::get_buffer(argv[1], &params, &n, false) || n > 255 ||
      !pykit::get_buffer(argv[2], &out, &capacity, true))
    value_error("not a sprite request");
  uint32_t frame = 0;
  uint16_t got = vid_query(static_cast<uint8_t>(type), static_cast<const uint8_t*>(params), static_cast<uint8_t>(n),
                           static_cast<uint8_t*>(out), static_cast<uint16_t>(capacity > 0xFFFF ? 0xFFFF : capacity),
                           &frame);
  return tuple2(got, frame);
}

Value f_frame(int, Value*, Value) {
  uint16_t count = 0;
  if (!vid_frame_counter(&count)) return pykit::none();
  return pykit::from_int(count);
}

Value f_frames(int, Value*, Value) {
  uint32_t count = 0;
  if (!vid_frame_count(&count)) return pykit::none();
  return pykit::from_int(count);
}

Value f_waitvbl(int, Value*, Value) { return pykit::from_bool(vid_wait_frame()); }

// ---- Keys and joystick ---------------------------------------------------------------------
Value f_click(int, Value* argv, Value) {
  set_key_click(pykit::truthy(argv[0]) ? 1 : 0);
  return pykit::none();
}

Value f_get(int, Value*, Value) {
  uint8_t k = get_key();
  if (k == KEY_BREAK) pykit::raise_keyboard_interrupt();
  return pykit::from_int(k);
}

Value f_getkey(int, Value*, Value) {
  uint8_t k = 0;
  if (wide()) {
    show_cursor_80();
  } else {
    show_cursor_40();
  }
  try {
    for (;;) {
      k = get_key();
      if (k) break;
      python_poll_hook();
      pykit::handle_pending();
      EmuKeyPollBackoff();
    }
  } catch (...) {
    if (!wide()) hide_cursor();
    throw;
  }
  if (!wide()) hide_cursor();
  if (k == KEY_BREAK) pykit::raise_keyboard_interrupt();
  return pykit::from_int(k);
}

Value f_keydown(int, Value* argv, Value) {
  int32_t code = arg_to_int32(argv[0]);
  return pykit::from_bool(code >= 1 && code <= 255 && key_is_down(static_cast<uint8_t>(code)));
}

Value f_pressed(int, Value* argv, Value) {
  int32_t row = arg_to_int32(argv[0]), col = arg_to_int32(argv[1]);
  if (row < 0 || row >= KEY_ROWS || col < 0 || col >= KEY_COLUMNS) return pykit::from_bool(false);
  return pykit::from_bool(key_matrix_state(static_cast<uint8_t>(row), static_cast<uint8_t>(col)) != 0);
}

Value f_key(int, Value* argv, Value) {
  int32_t n = arg_to_int32(argv[0]);
  size_t len = 0;
  const char* text = text_arg(argv[1], &len);
  if (n < 1 || n > 8 || len > 16) value_error("key 1 to 8, text 16 at most");
  set_function_key(n, reinterpret_cast<const uint8_t*>(text), len);
  return pykit::none();
}

// The firmware numbers the buttons as Python does: 0 all of them as bits (1 up,
// 2 down, 4 left, 8 right, 16 fire), 1 to 5 one of them as 0 or 1.
Value joystick(int argc, Value* argv, uint8_t (*read)(uint8_t)) {
  int32_t n = opt(argc, argv, 0, 0);
  if (n < 0 || n > 5) value_error("buttons are 0 to 5");
  return pykit::from_int(read(static_cast<uint8_t>(n)));
}
Value f_joy(int argc, Value* argv, Value) { return joystick(argc, argv, buttons_state); }
Value f_joyhit(int argc, Value* argv, Value) { return joystick(argc, argv, buttons_hit); }

// ---- Timers, clock, system -----------------------------------------------------------------
Value f_timer(int argc, Value* argv, Value) {
  if (argc == 0) {
    for (int n = 0; n < TIMER_SLOTS; n++) {
      timer_stop(n);
      timer_set_callback(n, 0);
    }
    return pykit::none();
  }
  int32_t n = arg_to_int32(argv[0]);
  if (n < 0 || n >= TIMER_SLOTS) value_error("timer is 0 to 3");
  if (argc == 1) {
    timer_stop(n);
    timer_set_callback(n, 0);
    return pykit::none();
  }
  int32_t ms = arg_to_int32(argv[1]);
  if (argc < 3 || !pykit::truthy(pykit::call(builtin("callable"), 1, &argv[2])))
    pykit::raise_type_error("timer needs a function to call");
  if (ms <= 0) {
    timer_stop(n);
    timer_set_callback(n, 0);
    return pykit::none();
  }
  timer_set_callback(n, argv[2]);
  timer_set(n, static_cast<uint32_t>(ms));
  return pykit::none();
}

Value f_setdate(int, Value* argv, Value) {
  int32_t day = arg_to_int32(argv[0]), month = arg_to_int32(argv[1]), year = arg_to_int32(argv[2]);
  if (year < 2000 || year > 2099 || !clock_set_date(day, month, year)) value_error("no such date (2000-2099)");
  return pykit::none();
}

Value f_settime(int, Value* argv, Value) {
  if (!clock_set_time(arg_to_int32(argv[0]), arg_to_int32(argv[1]), arg_to_int32(argv[2])))
    value_error("no such time");
  return pykit::none();
}

Value f_version(int, Value*, Value) { return pykit::from_str("3.1.56"); }

Value f_menu(int, Value*, Value) {
  python_request_menu();
  pykit::raise_system_exit(pykit::none());
}

Value f_rom_install(int, Value* argv, Value) {
  char path[256];
  firmware_path(argv[0], path, sizeof path, "not a file on /sd or /net");
  python_request_rom_install(path);
  pykit::raise_system_exit(pykit::none());
}

Value f_rom_import(int, Value* argv, Value) {
  if (!pykit::is_str(argv[0])) pykit::raise_type_error("a module name");
  return rom_import(pykit::str_data(argv[0], nullptr));
}

Value f_run(int, Value* argv, Value) { return velka_run(argv[0]); }

Value f_traceback(int, Value* argv, Value) {
  if (!pykit::is_instance(argv[0], pykit::builtin_exception("BaseException"))) pykit::raise_type_error("not an exception");
  const char* files[64];
  int lines[64];
  int n = pykit::traceback_entries(argv[0], files, lines, 64);
  Value list = pykit::new_list();
  for (int i = 0; i < n; i++) {
    Value pair[2] = {pykit::from_str(files[i] ? files[i] : ""), pykit::from_int(lines[i])};
    pykit::list_append(list, pykit::new_tuple(2, pair));
  }
  return list;
}

// ---- Modem ---------------------------------------------------------------------------------
Value f_carrier(int, Value*, Value) { return pykit::from_bool(modem_carrier()); }
Value f_srq(int, Value*, Value) { return pykit::from_bool(EmuSrqLow()); }
Value f_netconnected(int, Value*, Value) { return pykit::from_bool(net_connected()); }
Value f_netdisconnect(int, Value*, Value) {
  net_hang_up();
  return pykit::none();
}

Value f_resetwifi(int, Value*, Value) {
  uint8_t r = modem_restart(MODEM_RESTART_MS);
  if (r == 2) {
    take_key(KEY_BREAK);
    pykit::raise_keyboard_interrupt();
  }
  return pykit::from_bool(r == 0);
}

// The NET: drive's TNFS server: the host given, or the one in netconnect.ini.
Value f_netconnect(int argc, Value* argv, Value) {
  if (argc == 1) pykit::raise_type_error("a host needs a port");
  char host[NETCONNECT_HOST_SIZE];
  uint16_t port = 0;
  if (argc == 2) {
    size_t n = 0;
    const char* text = text_arg(argv[0], &n);
    int32_t p = arg_to_int32(argv[1]);
    if (n == 0 || n >= sizeof host || p < 1 || p > 65535) pykit::raise_os_error(PY_EINVAL);
    memcpy(host, text, n);
    host[n] = 0;
    port = static_cast<uint16_t>(p);
  }
  if (python_net_busy && python_net_busy()) pykit::raise_os_error(PY_EALREADY);
  FileResult r = argc == 2 ? FileResult(FILE_OK) : netconnect_load(host, &port);
  if (r == FILE_OK && net_connected() && !net_hang_up() && take_key(KEY_BREAK)) r = 10;
  if (r == FILE_OK) r = net_connect(host, port) ? tnfs_mount() : 9;
  switch (r) {
    case FILE_OK:
      return pykit::none();
    case 2:
      pykit::raise_os_error(PY_ENOENT);
    case 6:
      pykit::raise_os_error(PY_ENODEV);
    case 7:
      pykit::raise_os_error(PY_EINVAL);
    case 10:
      take_key(KEY_BREAK);
      pykit::raise_keyboard_interrupt();
    default:
      pykit::raise_os_error(PY_ETIMEDOUT);
  }
}

// The modem's date-and-time text (its ATI7 answer).
Value f_modemclock(int, Value*, Value) {
  char text[MODEM_INFO_SLOT] = {};
  modem_info(text, sizeof text, MODEM_INFO_CLOCK);
  return pykit::from_str(text);
}

struct Fn {
  const char* name;
  pykit::NativeFn fn;
  int min_args, max_args;
  bool kw;
};

const Fn screen_functions[] = {
    {"attribat", f_attribat, 2, 2, false},      {"border", f_border, 1, 1, false},
    {"bordercolour", f_bordercolour, 0, 1, false}, {"box", f_box, 4, 5, false},
    {"carrier", f_carrier, 0, 0, false},        {"srq", f_srq, 0, 0, false},        {"charat", f_charat, 2, 2, false},
    {"charmode", f_charmode, 2, 3, false},      {"charset", f_charset, 0, 1, false},
    {"checkblock", f_checkblock, 4, 4, false},  {"click", f_click, 1, 1, false},
    {"cls", f_cls, 0, 0, false},                {"columns", f_columns, 0, 1, false},
    {"copychar", f_copychar, 3, 4, false},      {"cursor", f_cursor, 0, 0, false},
    {"cycle", f_cycle, 1, 2, false},            {"defchar", f_defchar, 2, 2, false},
    {"defgfx", f_defgfx, 2, 2, false},          {"fillblock", f_fillblock, 5, 6, false},
    {"fillcells", f_fillcells, 4, 4, false},    {"fillmulti", f_fillmulti, 5, 5, false},
    {"frame", f_frame, 0, 0, false},            {"frames", f_frames, 0, 0, false},
    {"get", f_get, 0, 0, false},                {"getkey", f_getkey, 0, 0, false},
    {"hline", f_hline, 4, 4, false},            {"hold", f_hold, 0, 2, false},
    {"joy", f_joy, 0, 1, false},                {"joyhit", f_joyhit, 0, 1, false},
    {"key", f_key, 2, 2, false},                {"keydown", f_keydown, 1, 1, false},
    {"line", f_line, 5, 5, false},              {"loadc", f_loadc, 1, 3, false},
    {"locate", f_locate, 2, 2, false},          {"menu", f_menu, 0, 0, false},
    {"moveblock", f_moveblock, 6, 7, false},    {"multipen", f_multipen, 0, 1, false},
    {"netconnected", f_netconnected, 0, 0, false}, {"netdisconnect", f_netdisconnect, 0, 0, false},
    {"normal", f_normal, 0, 1, false},          {"palette", f_palette, 2, 3, false},
    {"pcircle", f_pcircle, 4, 7, true},         {"pen", f_pen, 0, 2, false},
    {"pfill", f_pfill, 2, 3, false},            {"pline", f_pline, 4, 6, false},
    {"plotchar", f_plotchar, 3, 3, false},      {"point", f_point, 2, 2, false},
    {"pplot", f_pplot, 2, 3, false},            {"ppoly", f_ppoly, 1, 2, false},
    {"pressed", f_pressed, 2, 2, false},        {"reset_screen", f_reset_screen, 0, 0, false},
    {"resetchar", f_resetchar, 0, 1, false},    {"resetgfx", f_resetgfx, 0, 1, false},
    {"resetwifi", f_resetwifi, 0, 0, false},    {"restoreblock", f_restoreblock, 5, 5, false},
    {"reverse", f_reverse, 0, 1, false},        {"rom_import", f_rom_import, 1, 1, false},
    {"rom_install", f_rom_install, 1, 1, false}, {"rowbank", f_rowbank, 1, 2, false},
    {"rowcolour", f_rowcolour, 1, 2, false},    {"rowcolours", f_rowcolours, 2, 2, false},
    {"run", f_run, 1, 1, false},                {"saveblock", f_saveblock, 4, 4, false},
    {"savec", f_savec, 1, 3, false},            {"scroll", f_scroll, 0, 1, false},
    {"scrollx", f_scrollx, 3, 3, false},        {"scrollxp", f_scrollxp, 3, 4, false},
    {"setattrib", f_setattrib, 3, 3, false},    {"setcycle", f_setcycle, 4, 5, false},
    {"setdate", f_setdate, 3, 3, false},        {"settime", f_settime, 3, 3, false},
    {"sprite", f_sprite, 2, 2, false},          {"spritepending", f_spritepending, 0, 0, false},
    {"spriteread", f_spriteread, 3, 3, false},  {"timer", f_timer, 0, 3, false},
    {"traceback", f_traceback, 1, 1, false},    {"version", f_version, 0, 0, false},
    {"vline", f_vline, 4, 4, false},            {"waitvbl", f_waitvbl, 0, 0, false},
    {"_modemclock", f_modemclock, 0, 0, false}, {"doublebuffer", f_doublebuffer, 4, 5, false},
    {"flip", f_flip, 0, 0, false},
    {"_save", f_save, 3, 3, false},
};

void module_init_velka(Value m) {
  add_screen_functions(m);
  add_sound_functions(m);
  add_dialog_functions(m);
  add_i2c(m);
  add_editor_functions(m);
  pykit::module_set(m, "CHAR", pykit::from_int(0));
  pykit::module_set(m, "GFX", pykit::from_int(1));
}

}  // namespace

void add_screen_functions(Value m) {
  for (const Fn& f : screen_functions) pykit::module_add_function(m, f.name, f.fn, f.min_args, f.max_args, f.kw);
  // tnfsconnect is the same function under a second name.
  pykit::module_set(m, "tnfsconnect", pykit::module_add_function(m, "netconnect", f_netconnect, 0, 2));
}

}  // namespace velka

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
  for (int g = 0; g < 256; g++) {
    reset_glyph(0, static_cast<uint8_t>(g));
    reset_glyph(1, static_cast<uint8_t>(g));
  }
  clear_screen(' ');
  set_cursor(0, 0);
}

void python_parts_init() {
  python_network_init();
  velka_editor_init();
}

void install_velka_module() {
  pykit::register_module("velka", velka::module_init_velka);
  install_python_network();
}
