// The velka module's sprites and the board's frames: sprite messages and
// requests, sprite events, the frame counters and the wait for the next frame.
#include "firmware/video/video_link.h"
#include "python/velka_internal.h"

namespace velka {

// A missing buffer, a type outside 0..255 and a refusal by vid_send_raw all raise the same
// ValueError. Because of the short-circuit order, the send happens only for a valid type.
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

// Only the four sprite request types pass. params must fit in 255 bytes because its length is sent
// as one byte. out must be a writable buffer, and its size is capped at 0xFFFF. The result is
// (bytes got, frame).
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

// With no counter available the result is None. frame gives the 16-bit counter and frames the
// 32-bit count.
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

}  // namespace velka
