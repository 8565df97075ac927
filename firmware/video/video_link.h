// The firmware's end of the video board link: frame senders with checksums, the
// ready line, the reply reader and its counters, request-and-wait queries, the
// report switches, and the resending of the whole driver state after the board
// has restarted.
#pragma once
#include <cstddef>
#include <cstdint>

#include "protocol/pins.h"
#include "protocol/video_protocol.h"

// ---- Link state ---------------------------------------------------------------
struct VideoLink {
  uint8_t reply_frame[259];  // the reply being read
  uint16_t reply_fill = 0;
  uint32_t bad_reply_count = 0;
  uint8_t board_restarted = 0;
  uint8_t vid_board_absent = 0;
  int video_ready_pin = PIN_VIDEO_READY;
  // The text cursor the board shows, as the last cursor command set it.
  uint8_t cursor_cmd_pending = 0;
  uint8_t cursor_saved_x = 0, cursor_saved_y = 0, cursor_saved_blink = 0;
  // Reports and the answers to queries.
  uint8_t vid_report_flags = 0;
  uint8_t frame_report_seen = 0;
  uint16_t frame_report_last = 0;
  uint32_t frame_report_total = 0;
  uint16_t link_stats_reply[8];
  uint8_t link_stats_ready = 0;
  uint8_t crc_reply_mask = 0;
  uint32_t crc_reply_values[8];
  uint8_t crc_reply_ready = 0;
  uint8_t* glyph_query_buffer = nullptr;
  uint8_t glyph_query_set = 0;
  uint8_t glyph_query_first = 0;
  uint16_t glyph_query_got = 0;
  uint16_t glyph_query_count = 0;  // glyphs asked for; chunks beyond it are dropped
  uint8_t sprite_query_type = 0;
  uint8_t* sprite_query_buffer = nullptr;
  uint16_t sprite_query_capacity = 0;
  uint16_t sprite_query_got = 0;
  uint32_t sprite_query_frame = 0;
  uint32_t sprite_hits = 0, sprite_text_hits = 0, sprite_signals = 0;
  // Double buffer and border requests: resent after a board restart, cleared
  // by the link reset. The double buffer's own operations keep them.
  uint8_t double_buffer_on_flag = 0;
  uint8_t double_buffer_region[4];  // x, y, w, h in cells
  uint16_t double_buffer_cells = 0;
  uint8_t border_request_on = 0;
};
extern VideoLink video_link;

// Longest payload the firmware's video senders send.
constexpr uint8_t VID_PAYLOAD_MAX = 251;

// ---- Senders ------------------------------------------------------------------
// One command with up to 60 payload bytes (n is cut to 60).
void vid_send(uint8_t type, const uint8_t* payload, uint8_t n);
// Sprite-group, trigger and hold frames from Python: 1 sent, 0 refused.
uint8_t vid_send_raw(uint8_t type, const uint8_t* payload, size_t n);
// One command with up to VID_PAYLOAD_MAX payload bytes: the builder behind every
// one-command sender.
void vid_command(uint8_t type, const uint8_t* payload, size_t n);
inline void vid_command0(uint8_t type) { vid_command(type, nullptr, 0); }
inline void vid_command1(uint8_t type, uint8_t a) { vid_command(type, &a, 1); }

void wait_video_ready();

// ---- Replies ----------------------------------------------------------------------
void vid_poll_replies();
void vid_service();
uint32_t vid_bad_reply_count();

// ---- Queries ----------------------------------------------------------------------
bool vid_link_stats(uint16_t out[8]);
bool vid_crc(uint8_t mask, uint32_t out[8]);
bool vid_read_glyphs(uint8_t set, uint8_t first, uint16_t count, uint8_t* out);
uint16_t vid_query(uint8_t type, const uint8_t* params, uint8_t n, uint8_t* out,
                   uint16_t capacity, uint32_t* frame_out);

// ---- Report switches ------------------------------------------------------------
uint8_t vid_frame_counter(uint16_t* out);
uint8_t vid_frame_count(uint32_t* out);
bool vid_wait_frame();
void vid_take_sprite_events(uint32_t* hits, uint32_t* text_hits, uint32_t* signals);
void vid_sprite_reports(uint8_t on);
void vid_reports(uint8_t flags);
void vid_reset_sprites();
void vid_hello();

// ---- Resets ---------------------------------------------------------------------------
void vid_link_reset();
void vid_restore_after_restart();
