// The velka module's colours of rows and colour cycling.
#include <cstring>

#include "firmware/video/screen_shadow.h"
#include "python/velka_internal.h"

namespace velka {

namespace {

// A setting of one row (its bank or its colour): read with the row alone, set
// with the row and a value from 0 to max.
Value row_setting(int argc, Value* argv, const char* name, int32_t max, uint8_t (*read)(uint8_t),
                  void (*set)(uint8_t, const uint8_t*, uint8_t)) {
  // Rows run from 0 to 24.
  uint8_t row = static_cast<uint8_t>(ranged(argv[0], "row", 24));
  // With no value given, the current setting is read back through the read function and returned.
  if (!has_arg(argc, argv, 1)) return pykit::from_int(read(row));
  uint8_t value = static_cast<uint8_t>(ranged(argv[1], name, max));
  set(row, &value, 1);
  return pykit::none();
}

}  // namespace

Value f_rowbank(int argc, Value* argv, Value) {
  // Banks run from 0 to 3, and colours from 0 to 15 in f_rowcolour below.
  return row_setting(argc, argv, "bank", 3, shadow_row_bank, set_row_banks);
}

Value f_rowcolour(int argc, Value* argv, Value) {
  return row_setting(argc, argv, "colour", 15, shadow_row_colour, set_row_colours);
}

Value f_rowcolours(int, Value* argv, Value) {
  uint8_t first = static_cast<uint8_t>(ranged(argv[0], "row", 24));
  Value items[25];
  int n = sequence_items(argv[1], items, 25);
  // The colours must fit in the rows from first to 24: with first 20, at most 5 colours (rows 20
  // to 24) are allowed.
  if (n < 1 || n > 25 - first) value_error("1 to 25 rows from first");
  uint8_t colours[25];
  // Every colour is range-checked before any row is changed, so one bad value changes no rows.
  for (int i = 0; i < n; i++) colours[i] = static_cast<uint8_t>(ranged(items[i], "colour", 15));
  set_row_colours(first, colours, static_cast<uint8_t>(n));
  return pykit::none();
}

// A single int or float gives one bit, so channel 3 gives 0x08. A sequence ORs one bit per
// channel, and a repeated channel changes nothing. More than eight items raises, after the first
// eight have been range-checked.
static uint8_t cycle_mask(Value v) {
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
    // A channel with no range, or with speed 0, reads as None; otherwise the result is the tuple
    // (first, last, speed, direction, on).
    if (!cycle_range(i, &r) || r.speed == 0) return pykit::none();
    Value items[5] = {pykit::from_int(r.first), pykit::from_int(r.last), pykit::from_int(r.speed),
                      pykit::from_int(r.direction), pykit::from_bool(r.on != 0)};
    return pykit::new_tuple(5, items);
  }
  uint8_t mask = cycle_mask(argv[0]);
  // A mode that is not a str becomes "", which matches none of the names and raises.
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
  // The mode code (1 on, 0 off, 2 reset) is applied to every channel set in mask.
  set_cycling(mask, m);
  return pykit::none();
}

Value f_setcycle(int argc, Value* argv, Value) {
  uint8_t channel = static_cast<uint8_t>(ranged(argv[0], "channel", 7));
  uint8_t first = static_cast<uint8_t>(ranged(argv[1], "first", 62));
  uint8_t last = static_cast<uint8_t>(ranged(argv[2], "last", 63));
  int32_t speed = arg_to_int32(argv[3]);
  uint8_t dir = has_arg(argc, argv, 4) ? static_cast<uint8_t>(ranged(argv[4], "dir", 1)) : 0;
  // first is at most 62 and last at most 63, and first must be below last, so a range covers at
  // least two entries.
  if (first >= last) value_error("first below last");
  // Speed is checked here because arg_to_int32 does no range check; dir defaults to 0.
  if (speed < 1 || speed > 255) value_error("speed 1 to 255");
  set_cycle_range(channel, first, last, static_cast<uint8_t>(speed), dir);
  return pykit::none();
}

}  // namespace velka
