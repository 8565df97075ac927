/*
 * Runs the firmware's end of the serial link to the video board. Every command goes through
 * vid_command, which frames it, records in note_cursor whether the board's text cursor stays
 * shown, and waits on the ready line. Replies are read by vid_poll_replies; apply_reply files each
 * one into video_link. It adds up report counters and copies query answers into the buffer that a
 * waiting query has registered. Each query clears or sets up its state, sends, polls until its
 * answer arrives or a time limit passes, and then unregisters its buffer so that late replies are
 * dropped.
 */
#include "firmware/video/video_link.h"

#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_shadow.h"
#include "protocol/pins.h"

VideoLink video_link;

namespace {

constexpr uint32_t READY_WAIT_US = 100000;
constexpr uint32_t QUERY_WAIT_US = 100000;
constexpr uint32_t FRAME_WAIT_US = 25000;

// The board hides its text cursor for every command but the cursor pair, the
// hold, the settings and queries (0x30-0x3F) and the sprite group; the flag
// follows the same rule so that it always says what the board shows.
void note_cursor(const uint8_t* frame, size_t len) {
  // The frame layout is start byte, type, length, then payload, so a cursor-on frame's x, y and
  // blink period are bytes 3 to 5.
  uint8_t type = frame[1];
  if (type == VID_CURSOR_ON) {
    video_link.cursor_cmd_pending = 1;
    if (len >= 6) {
      video_link.cursor_saved_x = frame[3];
      video_link.cursor_saved_y = frame[4];
      video_link.cursor_saved_blink = frame[5];
    }
    return;
  }
  if (type == VID_HOLD || type == VID_SPRITE_TRIGGER || (type >= 0x30 && type <= 0x3F) ||
      (type >= VID_SPRITE_MEM_WRITE && type <= VID_SPRITE_ENABLE))
    return;
  video_link.cursor_cmd_pending = 0;
}

void sprite_append(const uint8_t* bytes, size_t n) {
  // With no query waiting, the bytes are discarded.
  if (!video_link.sprite_query_buffer) return;
  // Bytes past the caller's capacity are dropped, and sprite_query_got counts only bytes actually
  // stored.
  size_t room = video_link.sprite_query_capacity > video_link.sprite_query_got ? video_link.sprite_query_capacity - video_link.sprite_query_got : 0;
  if (n > room) n = room;
  std::memcpy(video_link.sprite_query_buffer + video_link.sprite_query_got, bytes, n);
  video_link.sprite_query_got = static_cast<uint16_t>(video_link.sprite_query_got + n);
}

// vid_query stores the query type plus 0x50, so only the reply type matching the current query is
// accepted.
bool awaited(uint8_t type) { return video_link.sprite_query_type == type && video_link.sprite_query_buffer != nullptr; }

void apply_reply() {
  const uint8_t type = video_link.reply_frame[1];
  const uint8_t len = video_link.reply_frame[2];
  const uint8_t* p = video_link.reply_frame + 3;
  switch (type) {
    case VID_REPLY_HELLO:
      // Records the board restart; service_link resends the driver state.
      if (len >= 3) video_link.board_restarted = 1;
      break;
    case VID_REPLY_FRAME:
      if (len >= 2) {
        // The board sends a 16-bit frame number that wraps. The total adds the wrapped difference,
        // so a last value of 65530 and a new value of 4 add 10.
        uint16_t f = le16(p);
        if (video_link.frame_report_seen)
          video_link.frame_report_total += static_cast<uint16_t>(f - video_link.frame_report_last);
        else
          video_link.frame_report_total = f;
        video_link.frame_report_last = f;
        video_link.frame_report_seen = 1;
      }
      break;
    case VID_REPLY_LINK_STATS:
      if (len >= 16) {
        for (int i = 0; i < 8; i++) video_link.link_stats_reply[i] = le16(p + 2 * i);
        video_link.link_stats_ready = 1;
      }
      break;
    case VID_REPLY_GLYPHS: {
      // A chunk is taken only for the set asked for, with its first glyph where the previous chunk
      // stopped, counted modulo 256. Example: first 250 with 10 already got expects a chunk at 4.
      // Its length must match 8 bytes per glyph plus the 3-byte header.
      if (len < 3 || !video_link.glyph_query_buffer || p[0] != video_link.glyph_query_set) break;
      uint8_t n = p[2];
      if (static_cast<uint8_t>(p[1] - video_link.glyph_query_first) != static_cast<uint8_t>(video_link.glyph_query_got)) break;
      if (len != 8 * n + 3) break;
      // A chunk beyond the glyphs asked for (a late chunk of an earlier query)
      // would run past the caller's buffer: it is dropped.
      if (video_link.glyph_query_got + n > video_link.glyph_query_count) break;
      std::memcpy(video_link.glyph_query_buffer + 8 * video_link.glyph_query_got, p + 3, 8u * n);
      video_link.glyph_query_got = static_cast<uint16_t>(video_link.glyph_query_got + n);
      break;
    }
    case VID_REPLY_CRC:
      if (len >= 1) {
        video_link.crc_reply_mask = p[0];
        size_t at = 1;
        for (int bit = 0; bit < 8; bit++) {
          if (!(video_link.crc_reply_mask & (1u << bit))) continue;
          // Values follow the mask byte in bit order, 4 bytes per set bit. A short reply stops the
          // copy, and values for bits not sent keep their earlier contents.
          if (at + 4 > len) break;
          video_link.crc_reply_values[bit] = le32(p + at);
          at += 4;
        }
        // Ready is set even for a short reply; vid_crc decides by comparing masks.
        video_link.crc_reply_ready = 1;
      }
      break;
    case VID_REPLY_SPRITE_STATE:
      // Payload: a 32-bit frame number, a count in byte 5, then 45 bytes per sprite. The frame
      // number is kept from the first chunk only.
      if (awaited(type) && len >= 6 && len == 45 * p[5] + 6) {
        if (video_link.sprite_query_got == 0) video_link.sprite_query_frame = le32(p);
        sprite_append(p + 6, 45u * p[5]);
      }
      break;
    case VID_REPLY_SPRITE_MEM:
      if (awaited(type) && len >= 3 && len == p[2] + 3) sprite_append(p + 3, p[2]);
      break;
    case VID_REPLY_COLLISIONS:
      // A 10-byte payload is a collision report and is added to the pending hit bits. A 71-byte
      // one answers a collision query and is stored whole.
      if (len == 10) {
        video_link.sprite_hits |= le32(p + 2);
        video_link.sprite_text_hits |= le32(p + 6);
      } else if (awaited(type) && len == 71) {
        video_link.sprite_query_frame = le16(p);
        sprite_append(p, 71);
      }
      break;
    case VID_REPLY_SPRITE_CRC:
      if (awaited(type) && len >= 1) sprite_append(p, len);
      break;
    case VID_REPLY_SPRITE_EVENTS:
      if (len == 6) video_link.sprite_signals |= le32(p + 2);
      break;
    default:
      break;
  }
}

void send_reports() { vid_command1(VID_REPORTS, video_link.vid_report_flags); }

void service_link() {
  vid_poll_replies();
  if (video_link.board_restarted) vid_restore_after_restart();
}

// Polls the replies until `got` (a query's count, raised by the reader) reaches
// `want`, or until nothing has come for the query's time limit.
void wait_with_progress(const uint16_t& got, uint32_t want) {
  uint32_t start = EmuMicros();
  uint16_t seen = got;
  while (got < want) {
    vid_poll_replies();
    if (got != seen) {
      seen = got;
      start = EmuMicros();
    } else if (EmuMicros() - start > QUERY_WAIT_US) {
      break;
    }
  }
}

void frame_reports_on() {
  // Sends only when the frame report is not already on, to save a command frame per call.
  if (!(video_link.vid_report_flags & VID_REPORT_FRAME)) {
    video_link.vid_report_flags |= VID_REPORT_FRAME;
    send_reports();
  }
}

}  // namespace

void vid_command(uint8_t type, const uint8_t* payload, size_t n) {
  uint8_t out[256];
  // The payload is cut to 252 bytes.
  size_t len = frame_build(out, type, payload, static_cast<uint8_t>(n > 252 ? 252 : n));
  note_cursor(out, len - 1);  // what it reads stops before the checksum
  // The cursor flag is updated before waiting, so it already matches the command even when the
  // board is absent.
  wait_video_ready();
  Serial2.write(out, len);
}

void vid_send(uint8_t type, const uint8_t* payload, uint8_t n) {
  vid_command(type, payload, n > 60 ? 60 : n);
}

uint8_t vid_send_raw(uint8_t type, const uint8_t* payload, size_t n) {
  // Only hold, trigger and sprite-group frames may pass; anything else, or a payload over
  // VID_PAYLOAD_MAX bytes, is refused with 0.
  bool allowed = type == VID_HOLD || type == VID_SPRITE_TRIGGER ||
                 (type >= VID_SPRITE_MEM_WRITE && type <= VID_SPRITE_ENABLE);
  if (!allowed || n > VID_PAYLOAD_MAX) return 0;
  vid_command(type, payload, n);
  return 1;
}

void wait_video_ready() {
  if (EmuPinRead(video_link.video_ready_pin)) {
    video_link.vid_board_absent = 0;
    return;
  }
  // Once one wait has timed out, later sends skip the 100 ms wait until the line reads ready
  // again.
  if (video_link.vid_board_absent) return;
  uint32_t start = EmuMicros();
  while (!EmuPinRead(video_link.video_ready_pin)) {
    if (EmuMicros() - start > READY_WAIT_US) {
      video_link.vid_board_absent = 1;
      return;
    }
  }
  video_link.vid_board_absent = 0;
}

void vid_poll_replies() {
  frames_from_port(Serial2, video_link.reply_frame, video_link.reply_fill, video_link.bad_reply_count, apply_reply);
}

void vid_service() { service_link(); }

uint32_t vid_bad_reply_count() { return video_link.bad_reply_count; }

bool vid_link_stats(uint16_t out[8]) {
  // The flag is cleared before sending, so an older reply is not taken as this query's answer.
  video_link.link_stats_ready = 0;
  vid_command0(VID_LINK_STATS);
  uint32_t start = EmuMicros();
  for (;;) {
    vid_poll_replies();
    if (video_link.link_stats_ready) {
      std::memcpy(out, video_link.link_stats_reply, sizeof video_link.link_stats_reply);
      return true;
    }
    if (EmuMicros() - start > QUERY_WAIT_US) return false;
  }
}

bool vid_crc(uint8_t mask, uint32_t out[8]) {
  video_link.crc_reply_ready = 0;
  vid_command1(VID_CRC, mask);
  uint32_t start = EmuMicros();
  for (;;) {
    vid_poll_replies();
    if (video_link.crc_reply_ready) {
      std::memcpy(out, video_link.crc_reply_values, sizeof video_link.crc_reply_values);
      // The values are copied either way, but success needs the reply's mask to equal the one
      // asked for.
      return video_link.crc_reply_mask == mask;
    }
    if (EmuMicros() - start > QUERY_WAIT_US) return false;
  }
}

bool vid_read_glyphs(uint8_t set, uint8_t first, uint16_t count, uint8_t* out) {
  if (count == 0) return true;
  // The range is cut to end at glyph 255: first 250 with count 20 asks for 6.
  if (count > 256 - first) count = static_cast<uint16_t>(256 - first);
  // Pending replies are applied before the new buffer is registered, so none of them lands in it.
  vid_poll_replies();
  video_link.glyph_query_buffer = out;
  video_link.glyph_query_set = set;
  video_link.glyph_query_first = first;
  video_link.glyph_query_got = 0;
  video_link.glyph_query_count = count;
  uint8_t request[3] = {set, first, static_cast<uint8_t>(count)};
  vid_command(VID_READ_GLYPHS, request, 3);
  wait_with_progress(video_link.glyph_query_got, count);
  bool complete = video_link.glyph_query_got >= count;
  // Unregistering makes apply_reply drop chunks that come after the wait.
  video_link.glyph_query_buffer = nullptr;
  video_link.glyph_query_count = 0;
  return complete;
}

uint16_t vid_query(uint8_t type, const uint8_t* params, uint8_t n, uint8_t* out,
                   uint16_t capacity, uint32_t* frame_out) {
  uint32_t expected = 0;
  switch (type) {
    case VID_SPRITE_STATE: {
      if (n != 2 || params[0] > 15) return 0;
      uint32_t count = params[1];
      // A count of 0, or one running past sprite 15, asks for every sprite from the first.
      // Example: first 12, count 10 gives 4 sprites, 180 bytes.
      if (count == 0 || params[0] + count > 16) count = 16u - params[0];
      expected = count * 45;
      break;
    }
    case VID_SPRITE_MEM_READ: {
      if (n != 4) return 0;
      uint32_t address = le16(params), length = le16(params + 2);
      if (length == 0 || address >= 0x8000) return 0;
      // Reads are cut at address 0x8000: address 0x7FF0 with length 0x100 expects 16 bytes.
      expected = length < 0x8000 - address ? length : 0x8000 - address;
      break;
    }
    case VID_COLLISIONS:
      if (n != 0) return 0;
      expected = 71;
      break;
    case VID_SPRITE_CRC:
      if (n != 1 || params[0] > 7) return 0;
      // One mask byte plus 4 bytes per set bit: mask 0x05 expects 9.
      expected = 4u * static_cast<uint32_t>(__builtin_popcount(params[0])) + 1;
      break;
    default:
      return 0;
  }
  // The wait ends at the caller's capacity when that is smaller, since sprite_append stores no
  // more.
  uint32_t want = capacity < expected ? capacity : expected;
  vid_poll_replies();
  video_link.sprite_query_type = static_cast<uint8_t>(type + 0x50);
  video_link.sprite_query_buffer = out;
  video_link.sprite_query_capacity = capacity;
  video_link.sprite_query_got = 0;
  video_link.sprite_query_frame = 0;
  vid_command(type, params, n);
  wait_with_progress(video_link.sprite_query_got, want);
  video_link.sprite_query_type = 0;
  video_link.sprite_query_buffer = nullptr;
  if (frame_out) *frame_out = video_link.sprite_query_frame;
  // Returns the bytes actually stored, which is less than expected if the board went quiet.
  return video_link.sprite_query_got;
}

uint8_t vid_frame_counter(uint16_t* out) {
  frame_reports_on();
  service_link();
  if (out) *out = video_link.frame_report_last;
  // Returns 0 until the first frame report has arrived; out then holds the board's 16-bit frame
  // number.
  return video_link.frame_report_seen;
}

uint8_t vid_frame_count(uint32_t* out) {
  frame_reports_on();
  service_link();
  if (out) *out = video_link.frame_report_total;
  return video_link.frame_report_seen;
}

bool vid_wait_frame() {
  frame_reports_on();
  service_link();
  uint16_t noted = video_link.frame_report_last;
  uint8_t seen_before = video_link.frame_report_seen;
  uint32_t start = EmuMicros();
  for (;;) {
    frame_reports_on();
    service_link();
    // Succeeds on a frame number different from the one noted, or on the first report if none had
    // been seen. It gives up after 25 ms.
    if (video_link.frame_report_seen && (!seen_before || video_link.frame_report_last != noted)) return true;
    if (EmuMicros() - start > FRAME_WAIT_US) return false;
  }
}

void vid_take_sprite_events(uint32_t* hits, uint32_t* text_hits, uint32_t* signals) {
  constexpr uint8_t both = VID_REPORT_COLLISIONS | VID_REPORT_EVENTS;
  // Either report missing turns both on.
  if ((video_link.vid_report_flags & both) != both) {
    video_link.vid_report_flags |= both;
    send_reports();
  }
  service_link();
  if (hits) *hits = video_link.sprite_hits;
  if (text_hits) *text_hits = video_link.sprite_text_hits;
  if (signals) *signals = video_link.sprite_signals;
  // The bits gathered since the last call are handed out once and then cleared.
  video_link.sprite_hits = video_link.sprite_text_hits = video_link.sprite_signals = 0;
}

void vid_sprite_reports(uint8_t on) {
  constexpr uint8_t both = VID_REPORT_COLLISIONS | VID_REPORT_EVENTS;
  uint8_t flags = on ? static_cast<uint8_t>(video_link.vid_report_flags | both)
                     : static_cast<uint8_t>(video_link.vid_report_flags & ~both);
  // Nothing is sent when the flags would not change.
  if (flags == video_link.vid_report_flags) return;
  video_link.vid_report_flags = flags;
  send_reports();
}

void vid_reports(uint8_t flags) {
  video_link.vid_report_flags = flags;
  send_reports();
}

void vid_reset_sprites() {
  static const uint8_t all_off[5] = {0xFF, 0xFF, 0x00, 0x00, 0x00};
  // Sends the fixed all_off payload as one sprite-enable frame.
  vid_command(VID_SPRITE_ENABLE, all_off, 5);
  constexpr uint8_t both = VID_REPORT_COLLISIONS | VID_REPORT_EVENTS;
  if (video_link.vid_report_flags & both) {
    video_link.vid_report_flags = static_cast<uint8_t>(video_link.vid_report_flags & ~both);
    send_reports();
  }
  video_link.sprite_hits = video_link.sprite_text_hits = video_link.sprite_signals = 0;
}

void vid_hello() { vid_command0(VID_HELLO); }

void vid_link_reset() {
  // The board is told to stop reporting while local state still says reports are on, then the
  // local reply and cursor state is cleared.
  if (video_link.vid_report_flags != 0) {
    video_link.vid_report_flags = 0;
    send_reports();
  }
  video_link.reply_fill = 0;
  video_link.board_restarted = 0;
  video_link.frame_report_seen = 0;
  video_link.cursor_cmd_pending = 0;
  EmuPinMode(53, INPUT);
  video_link.video_ready_pin = PIN_VIDEO_READY;
  video_link.vid_board_absent = 0;
  video_link.double_buffer_on_flag = 0;
  video_link.double_buffer_cells = 0;
  video_link.border_request_on = 0;
}

void vid_restore_after_restart() {
  // Read before anything is resent, because each resent command outside the exempt types clears
  // the flag in note_cursor.
  uint8_t cursor_was_shown = video_link.cursor_cmd_pending;
  video_link.board_restarted = 0;
  resend_screen();
  if (video_link.border_request_on) vid_command1(VID_BORDER, 1);
  if (video_link.double_buffer_on_flag) vid_command(VID_DOUBLE_BUFFER, video_link.double_buffer_region, 4);
  restore_80_columns();
  // The cursor comes after the screen, border, double buffer and 80-column state, since
  // note_cursor clears the flag for most of those commands.
  if (cursor_was_shown) vid_cursor_on(video_link.cursor_saved_x, video_link.cursor_saved_y, video_link.cursor_saved_blink);
  send_reports();
}
