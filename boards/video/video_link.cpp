// The board's link end and control loop: the byte receiver, the pre-start ring,
// the frame reader and dispatcher, the reply ring, reset, start, the per-frame
// entry and its tick, and the pin-52 handler.
#include <chrono>
#include <cstring>

#include "boards/video/video_internal.h"
#include "emulator/board_layer.h"
#include "emulator/host.h"
#include "protocol/pins.h"
#include "rom/charsets/charsets.h"

std::mutex video_lock;
std::condition_variable video_frame_cond;
VideoBoardState vb;
uint64_t rx_total = 0;
uint8_t rx_history[32];
uint32_t video_frame_count = 0;

namespace {

// When the frame clock last ran a board frame, and whether it has run since
// the last reset: a board that has seen no frame since its reset has no clock
// that could be late.
std::chrono::steady_clock::time_point last_frame_time;
bool frame_since_reset = false;
// Six frame periods without a frame: the clock is late, not merely between ticks.
constexpr std::chrono::milliseconds kFrameClockLate{100};

bool FrameClockLate() {
  return frame_since_reset && std::chrono::steady_clock::now() - last_frame_time >= kFrameClockLate;
}

void SaturatingAdd(uint16_t& counter) {
  if (counter < 0xFFFF) ++counter;
}

// Moves every waiting reply byte into port 2's input.
void DrainReplies() {
  uint8_t b;
  while (EmuVideoBoardNextReplyByte(&b)) EmuVideoPortPush(b);
}

bool InList(uint8_t t) {
  return (t >= 0x01 && t <= 0x06) || (t >= 0x10 && t <= 0x12) || t == 0x18 || t == 0x19 ||
         (t >= 0x20 && t <= 0x23) || t == 0x40 || t == 0x41 || (t >= 0x43 && t <= 0x45) ||
         (t >= 0x71 && t <= 0x73);
}

}  // namespace

// ---- Reset and start -------------------------------------------------------------

void EmuVideoBoardReset() {
  frame_since_reset = false;
  std::memset(&vb, 0, sizeof vb);
  vb.hold_limit = 60;
  EmuVideoTextReset();
  EmuVideoPaletteReset();
  EmuSpriteReset();
  EmuText80Reset();
}

void EmuVideoBoardInit() {
  std::lock_guard<std::mutex> hold(video_lock);
  EmuVideoBoardReset();
}

void EmuVideoBoardResetLocked() {
  std::lock_guard<std::mutex> hold(video_lock);
  EmuVideoBoardReset();
}

// The version 3.1.19, when the reply ring has room for it.
void EmuVideoBoardSendHello() {
  const uint8_t payload[5] = {3, 1, 19, vb.hello_extra, 0};
  if (EmuVideoReplyFree() >= 9) EmuVideoBoardSend(VID_REPLY_HELLO, payload, 5);
}

void EmuVideoBoardStart() {
  EmuVideoBoardSendHello();
  std::memset(vb.videomem, 0, sizeof vb.videomem);
  std::memset(vb.cellflags, 0, sizeof vb.cellflags);
  vb.xpos = 0;
  vb.ypos = 0;
  while (vb.prestart_tail != vb.prestart_head) {
    uint8_t b = vb.prestart_ring[vb.prestart_tail];
    vb.prestart_tail = static_cast<uint8_t>(vb.prestart_tail + 1);
    EmuVideoBoardReceiveByte(b);
  }
}

void EmuVideoBoardResetPin(int, uint32_t, uint32_t*, uint32_t) {
  std::lock_guard<std::mutex> hold(video_lock);
  if (vb.cpu_ready != 1) return;
  EmuVideoBoardReset();
  EmuVideoBoardIdleScreen();
}

// ---- Bytes in ----------------------------------------------------------------------

void EmuVideoBoardWrite(const uint8_t* data, size_t n) {
  std::lock_guard<std::mutex> hold(video_lock);
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = data[i];
    rx_history[rx_total % 32] = b;
    ++rx_total;
    // A board released from reset starts at its next frame, and bytes that
    // arrive before it are held (at most 255, the rest lost and counted). When
    // the frame clock runs late (a starved host thread) and the held bytes
    // would overflow their ring, the board has started by then all the same:
    // it starts now rather than turn the firmware's first screen away.
    if (!vb.cpu_ready && static_cast<uint8_t>(vb.prestart_head + 1) == vb.prestart_tail &&
        EmuPinLevel(PIN_VIDEO_RESET) == 0 && FrameClockLate()) {
      vb.cpu_ready = 1;
      EmuVideoBoardStart();
    }
    if (vb.cpu_ready) {
      EmuVideoBoardReceiveByte(b);
    } else if (static_cast<uint8_t>(vb.prestart_head + 1) == vb.prestart_tail) {
      SaturatingAdd(vb.link_held_lost);
    } else {
      vb.prestart_ring[vb.prestart_head] = b;
      vb.prestart_head = static_cast<uint8_t>(vb.prestart_head + 1);
    }
  }
  DrainReplies();
}

void EmuVideoBoardReceiveByte(uint8_t b) {
  if (!vb.rx_in_frame) {
    if (b != FRAME_START) {
      SaturatingAdd(vb.link_stray);
      return;
    }
    vb.rx_frame[0] = b;
    vb.rx_fill = 1;
    vb.rx_in_frame = 1;
    return;
  }
  vb.rx_frame[vb.rx_fill++] = b;
  if (vb.rx_fill == 3 && vb.rx_frame[2] >= 253) {
    ++vb.link_bad;
    vb.rx_in_frame = 0;
    vb.rx_fill = 0;
    return;
  }
  if (vb.rx_fill >= 4 && vb.rx_fill == vb.rx_frame[2] + 4) {
    vb.rx_in_frame = 0;
    vb.rx_fill = 0;
    EmuVideoBoardExecute(vb.rx_frame);
  }
}

void EmuVideoBoardExecute(const uint8_t* frame) {
  uint8_t len = frame[2];
  if (!frame_sum_ok(frame, len + FRAME_OVERHEAD)) {
    ++vb.link_bad;
    return;
  }
  uint8_t t = frame[1];
  // The payload in a zeroed buffer, so that a handler that reads past a short
  // payload sees zeros rather than the checksum and stale bytes.
  uint8_t p[256] = {};
  std::memcpy(p, frame + 3, len);

  bool keeps_cursor = (t >= 0x14 && t <= 0x16) || (t >= 0x30 && t <= 0x3F);
  if (t == VID_SPRITE_TRIGGER || (t >= 0x79 && t <= 0x7F)) {
    if (!EmuSpriteCommand(t, p, len)) ++vb.link_refused;
    return;
  }
  if (!keeps_cursor) {
    vb.cursor_on = 0;
    if (vb.wide_mode) {
      if (t == 0) {
        ++vb.link_refused;
        return;
      }
      if (InList(t)) {
        if (!EmuText80Command(t, p, len)) ++vb.link_refused;
        return;
      }
    }
  }
  if (t > 0x7F) {
    ++vb.link_refused;
    return;
  }
  if (EmuVideoCommand(t, p, len) == VideoResult::kRefused) ++vb.link_refused;
}

// ---- Replies out ---------------------------------------------------------------------

uint16_t EmuVideoReplyFree() {
  return static_cast<uint16_t>(vb.reply_read - vb.reply_write + kReplyRingSize);
}

void EmuVideoBoardSend(uint8_t type, const uint8_t* payload, uint8_t n) {
  uint8_t frame[259];
  const size_t size = frame_build(frame, type, payload, n);
  for (size_t i = 0; i < size; ++i) {
    vb.board_reply_ring[vb.reply_write % kReplyRingSize] = frame[i];
    ++vb.reply_write;
  }
}

bool EmuVideoBoardNextReplyByte(uint8_t* out) {
  if (vb.reply_read == vb.reply_write) {
    EmuVideoGlyphReadback();
    if (vb.reply_read == vb.reply_write) EmuSpriteReports();
    if (vb.reply_read == vb.reply_write) return false;
  }
  *out = vb.board_reply_ring[vb.reply_read % kReplyRingSize];
  ++vb.reply_read;
  return true;
}

size_t EmuVideoPortRoom() {
  int queued = EmuSerialAvailable(Serial2);
  size_t waiting = static_cast<size_t>(queued < 0 ? 0 : queued);
  size_t in_ring = kReplyRingSize - EmuVideoReplyFree();
  size_t used = waiting + in_ring;
  return used >= kPortInputLimit ? 0 : kPortInputLimit - used;
}

// A chunk is made only when both the reply ring and port 2's input can take it
// whole, so a long read-back is never cut by the port's limit; it resumes at
// the next write or frame.
void EmuVideoGlyphReadback() {
  while (vb.glyph_readback_left != 0) {
    uint16_t n = vb.glyph_readback_left < 31 ? vb.glyph_readback_left : 31;
    size_t need = 8u * n + 7u;
    if (EmuVideoReplyFree() < need || EmuVideoPortRoom() < need) return;
    uint8_t payload[3 + 31 * 8];
    payload[0] = vb.glyph_readback_set;
    payload[1] = static_cast<uint8_t>(vb.glyph_readback_next);
    payload[2] = static_cast<uint8_t>(n);
    const uint8_t* set = vb.glyph_readback_set ? vb.gfxRAM : vb.charRAM;
    for (uint16_t i = 0; i < n; ++i) {
      uint8_t g = static_cast<uint8_t>(vb.glyph_readback_next + i);
      for (int r = 0; r < 8; ++r) payload[3 + i * 8 + r] = set[r * 256 + g];
    }
    EmuVideoBoardSend(VID_REPLY_GLYPHS, payload, static_cast<uint8_t>(3 + 8 * n));
    vb.glyph_readback_next = static_cast<uint16_t>(vb.glyph_readback_next + n);
    vb.glyph_readback_left = static_cast<uint16_t>(vb.glyph_readback_left - n);
  }
}

// ---- Frames --------------------------------------------------------------------------

uint8_t EmuVideoBoardTick(uint8_t run) {
  EmuLinkErrorOverlay();
  if (vb.cursor_on && vb.blink_period != 0) {
    if (vb.blink_count + 1 >= vb.blink_period) {
      vb.blink_phase ^= 1;
      vb.blink_count = 0;
    } else {
      ++vb.blink_count;
    }
  }
  for (VideoCycleChannel& c : vb.cycle_channels) {
    if (!c.on || c.speed == 0) continue;
    if (c.step + 1 >= c.speed) {
      c.step = 0;
      c.position = static_cast<uint8_t>((c.position + 1) % (c.last - c.first + 1));
    } else {
      ++c.step;
    }
  }
  ++vb.board_frame_count;
  if (vb.board_hold) {
    ++vb.hold_frames;
    if (vb.hold_frames >= vb.hold_limit) vb.board_hold = 0;
  }
  if ((vb.report_flags & VID_REPORT_FRAME) && EmuVideoReplyFree() >= 6) {
    uint8_t payload[2] = {static_cast<uint8_t>(vb.board_frame_count),
                          static_cast<uint8_t>(vb.board_frame_count >> 8)};
    EmuVideoBoardSend(VID_REPLY_FRAME, payload, 2);
  }
  EmuSpriteMotion(vb.board_frame_count);
  return run ^ 1;
}

void EmuVideoBoardFrame() {
  {
    std::lock_guard<std::mutex> hold(video_lock);
    last_frame_time = std::chrono::steady_clock::now();
    frame_since_reset = true;
    uint8_t run = EmuPinLevel(PIN_VIDEO_RESET) == 0 ? 1 : 0;
    if (vb.cpu_ready == 0) {
      vb.cpu_ready = run;
      if (run) {
        EmuVideoBoardStart();
      } else {
        EmuVideoBoardIdleScreen();
      }
    }
    bool rendered = vb.board_hold == 0;
    if (rendered) EmuVideoRenderFrame();
    if (vb.cpu_ready == 1) {
      EmuVideoBoardTick(run);
    } else if (rendered) {
      EmuVideoIdleWheel();
    }
    DrainReplies();
    ++video_frame_count;
  }
  video_frame_cond.notify_all();
}

// ---- Reads for the host -----------------------------------------------------------------

uint32_t EmuVideoFrameCount() {
  std::lock_guard<std::mutex> hold(video_lock);
  return video_frame_count;
}

uint64_t EmuVideoBytesReceived(uint8_t out[32]) {
  std::lock_guard<std::mutex> hold(video_lock);
  for (int i = 0; i < 32; ++i) out[i] = rx_history[(rx_total + i) % 32];
  return rx_total;
}

void EmuVideoLinkCounters(uint32_t counters[6]) {
  std::lock_guard<std::mutex> hold(video_lock);
  counters[0] = vb.link_bad;
  counters[1] = vb.link_refused;
  counters[2] = vb.link_overrun;
  counters[3] = vb.link_stray;
  counters[4] = vb.link_full;
  counters[5] = vb.link_held_lost;
}
