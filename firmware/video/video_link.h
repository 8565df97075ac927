// The firmware's end of the video board link: frame senders with checksums, the
// ready line, the reply reader and its counters, request-and-wait queries, the
// report switches, and the resending of the whole driver state after the board
// has restarted.
#pragma once
#include <cstddef>
#include <cstdint>

#include "protocol/video_protocol.h"

// ---- Link state ---------------------------------------------------------------
extern uint8_t reply_frame[259];
extern uint16_t reply_fill;
extern uint32_t bad_reply_count;
extern uint8_t board_restarted;
extern uint8_t vid_board_absent;
extern int video_ready_pin;
extern uint8_t cursor_cmd_pending;
extern uint8_t cursor_saved_x, cursor_saved_y, cursor_saved_blink;
extern uint8_t vid_report_flags;
extern uint8_t frame_report_seen;
extern uint16_t frame_report_last;
extern uint32_t frame_report_total;
extern uint16_t link_stats_reply[8];
extern uint8_t link_stats_ready;
extern uint8_t crc_reply_mask;
extern uint32_t crc_reply_values[8];
extern uint8_t crc_reply_ready;
extern uint8_t* glyph_query_buffer;
extern uint8_t glyph_query_set;
extern uint8_t glyph_query_first;
extern uint16_t glyph_query_got;
extern uint16_t glyph_query_count;  // glyphs asked for; chunks beyond it are dropped
extern uint8_t sprite_query_type;
extern uint8_t* sprite_query_buffer;
extern uint16_t sprite_query_capacity;
extern uint16_t sprite_query_got;
extern uint32_t sprite_query_frame;
extern uint32_t sprite_hits, sprite_text_hits, sprite_signals;

// Double buffer and border requests: resent after a board restart, cleared by
// the link reset. The double buffer's own operations keep them.
extern uint8_t double_buffer_on_flag;
extern uint8_t double_buffer_region[4];  // x, y, w, h in cells
extern uint16_t double_buffer_cells;
extern uint8_t border_request_on;

// Longest payload the firmware's video senders send.
constexpr uint8_t VID_PAYLOAD_MAX = 251;

// ---- Senders ------------------------------------------------------------------
// Sends a frame built in `frame` (5C, type, L, payload; len = L + 3) with its
// checksum appended; gives len + 1.
size_t vid_send_frame(const uint8_t* frame, size_t len);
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
void vid_reply_byte(uint8_t b);  // one byte through the reply reader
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
