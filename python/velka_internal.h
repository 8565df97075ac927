// The velka module's own header: the small argument helpers its areas share,
// and the functions each area defines for the module's table (velka_module.cpp).
#pragma once
#include <cstdint>

#include "python/velka_module.h"

namespace velka {

// A builtin by name (float, list, open, callable ...).
Value builtin(const char* name);

// An integer clamped to a byte.
inline uint8_t u8(int32_t n) { return static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n); }
// A cell coordinate the firmware checks itself: negative and large ones become
// 255, which every operation refuses or cuts at the edge.
inline uint8_t cell(int32_t n) { return static_cast<uint8_t>(n < 0 || n > 255 ? 255 : n); }
// Optional integer argument i, or dflt when it is missing or None.
inline int32_t opt(int argc, Value* argv, int i, int32_t dflt) {
  return has_arg(argc, argv, i) ? arg_to_int32(argv[i]) : dflt;
}
inline Value tuple2(int64_t a, int64_t b) {
  Value items[2] = {pykit::from_int(a), pykit::from_int(b)};
  return pykit::new_tuple(2, items);
}
// A character set: velka.CHAR (0) or velka.GFX (1).
inline uint8_t set_arg(Value v) {
  int32_t n = arg_to_int32(v);
  if (n != 0 && n != 1) value_error("set is velka.CHAR or velka.GFX");
  return static_cast<uint8_t>(n);
}

// Every velka function has the interpreter's native signature.
using Call = Value(int argc, Value* argv, Value kw);

// A row of a table of the module's functions: name, function, the least and
// the most arguments, and whether it takes keywords.
struct Fn {
  const char* name;
  pykit::NativeFn fn;
  int min_args, max_args;
  bool kw;
};

// velka_text.cpp
Call f_attribat, f_charat, f_border, f_bordercolour, f_box, f_charmode, f_charset, f_checkblock, f_cls, f_columns,
    f_cursor, f_fillblock, f_fillcells, f_fillmulti, f_hline, f_vline, f_line, f_hold, f_locate, f_moveblock,
    f_multipen, f_reverse, f_normal, f_palette, f_pen, f_plotchar, f_reset_screen, f_restoreblock, f_saveblock,
    f_scroll, f_scrollx, f_scrollxp, f_setattrib;
// velka_colours.cpp
Call f_rowbank, f_rowcolour, f_rowcolours, f_cycle, f_setcycle;
// velka_charsets.cpp
Call f_copychar, f_defchar, f_defgfx, f_resetchar, f_resetgfx, f_loadc, f_savec;
// velka_pixels.cpp
Call f_pplot, f_point, f_pline, f_pcircle, f_pfill, f_ppoly, f_doublebuffer, f_flip;
// velka_sprites.cpp
Call f_sprite, f_spritepending, f_spriteread, f_frame, f_frames, f_waitvbl;
// velka_keys.cpp
Call f_click, f_get, f_getkey, f_keydown, f_pressed, f_key, f_joy, f_joyhit;
// velka_system.cpp
Call f_timer, f_setdate, f_settime, f_version, f_menu, f_rom_install, f_rom_import, f_run, f_traceback, f_save;
// velka_modem.cpp
Call f_carrier, f_srq, f_netconnected, f_netdisconnect, f_resetwifi, f_netconnect, f_modemclock;

}  // namespace velka
