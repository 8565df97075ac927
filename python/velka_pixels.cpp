// The velka module's block pixels (points, lines, ellipses, fills and polygons
// in the 2x2 block graphics) and the double-buffered region.
#include <cstring>

#include "firmware/video/blocks.h"
#include "firmware/video/double_buffer.h"
#include "python/velka_internal.h"

namespace velka {

// An absent argument means 1. Only 1 and 2 pass through; every other value, such as 0, 3, 5 or -1,
// becomes 0.
static uint8_t pixel_mode(int argc, Value* argv, int i) {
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

// A sixth argument of None counts as absent and draws a plain line. A non-str mode is compared as
// "" and so fails with the ValueError. 'b' and 'bf' are accepted because the comparison ignores
// case.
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

// fill is read only by keyword; it is not taken by position. Without keywords kw is null and fill
// stays 0. The arc runs from start to end, 0 and 360 unless the sixth and seventh arguments give
// them.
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
static int polygon_points(Value list, int8_t* out, int max) {
  // At most 126 items are read into the local array, and the count is then cut to the caller's
  // max. Each point must have exactly two items; xy has room for three, so a triple shows up as a
  // count of 3. The coordinates are clamped to signed bytes: 200 becomes 127 and -300 becomes
  // -128.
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

// One list allows 125 points. With two lists the erase points come first, capped at 62, and the
// draw points follow them in the same array up to 125 in all. For example, 62 erase points leave
// room for 63 to draw.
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

// A missing fifth argument means on. Any refusal by set_double_buffer becomes a single ValueError.
Value f_doublebuffer(int argc, Value* argv, Value) {
  need_40();
  int on = argc < 5 || pykit::truthy(argv[4]) ? 1 : 0;
  if (!set_double_buffer(arg_to_int32(argv[0]), arg_to_int32(argv[1]), arg_to_int32(argv[2]),
                         arg_to_int32(argv[3]), on))
    value_error("region off the screen or too big");
  return pykit::none();
}

// flip, unlike the other functions here, does not call need_40.
Value f_flip(int, Value*, Value) {
  double_buffer_flip();
  return pykit::none();
}

}  // namespace velka
