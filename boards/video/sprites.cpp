// The board's 16 sprites on the 40-column picture: records and shape memory,
// motion along straight paths with four edge behaviours, animation, commands
// timed for a later frame, triggers, drawing over the text lines, collision
// tests, and the sprite reports and queries.
//
// Positions are kept as a start point, a velocity and the frame the motion
// started, so a sprite's place at any frame is computed, never accumulated.
#include "boards/video/sprites.h"

#include <cstring>

#include "boards/video/video_internal.h"

namespace {

// x and y are where the current straight motion started, in 1/16 pixel at frame motion_start, and
// vx and vy are 1/16 pixel per frame. current_x, current_y, frame_index, loops and status are
// derived from these by EmuSpriteMove.
struct VideoSprite {
  uint8_t flags;  // 1 shown, 2 behind text, 4 mirrored, 8 flipped, 16 no collisions, bits 5-6 depth
  uint8_t size;   // bits 0-1 shape size, 2-3 x scale - 1, 4-5 y scale - 1
  uint8_t colours[4];
  uint16_t shape;
  int32_t x, y;  // 1/16 pixel, at motion_start
  int16_t vx, vy;
  // Edge modes, x in bits 0-1 and y in bits 2-3: 0 free, 1 held at the edges, 2 wrapping, 3
  // bouncing.
  uint8_t edges;
  uint32_t motion_start;
  // Animation: frame_index advances every speed frames over frames frames, using shape frame_index
  // * stride + shape. Mode 1 loops, mode 2 plays once and holds, and 0 is off. A signal_frame of
  // 255 gives no frame signal.
  uint8_t frames, stride, speed, mode, signal_frame, signal_mask;
  uint32_t animation_start;
  int32_t current_x, current_y;
  // status bit 0 means x is held at an edge, bit 1 means y is held, and bit 2 means a play-once
  // animation has ended.
  uint8_t frame_index, loops, status;
};

// A command waiting for frame due, with sequence ordering slots by arrival. The payload holds the
// 28 bytes that remain after the header of a 31-byte VID_SPRITE_AT.
struct VideoTimedSlot {
  uint32_t due;
  uint16_t sequence;
  uint8_t used, command, length;
  uint8_t payload[28];
};

// A command run when event happens to sprite; repeat 1 keeps the slot after it fires. The payload
// holds the 24 bytes left of a 30-byte VID_SPRITE_TRIGGER.
struct VideoTriggerSlot {
  uint8_t used, sprite, event, argument, repeat, command, length;
  uint8_t payload[24];
};

struct SpriteDrawRecord {
  int32_t x, y;           // pixels
  int32_t width, height;  // drawn, with the scales
  // shape_addr is a byte address in sprite_mem, row_bytes is the size of one shape row, and depth
  // is 1, 2 or 4 bits per pixel. colour_map takes a pixel value to a colour, and 0 stays
  // transparent.
  uint16_t shape_addr;
  uint8_t shape_w, shape_h, x_scale, y_scale, depth, flags, row_bytes;
  uint8_t colour_map[16];
};

struct SpriteState {
  VideoSprite sprites[16];
  uint8_t sprite_mem[32768];
  VideoTimedSlot timed_slots[16];
  VideoTriggerSlot trigger_slots[16];
  // Sequence number for the next timed slot; it wraps, and SlotAge measures back from it.
  uint16_t sprite_seq;
  // Events per sprite at the last tick: 1 new animation frame, 2 loop back to frame 0, 4 play-once
  // end, 8 a held path leaving its range, 16 a bounce edge. sprite_frame_shown is the frame index
  // at that tick.
  uint8_t sprite_events[16], sprite_frame_shown[16];
  // Bit j of touch_now[i] means sprites i and j overlap in this frame's picture. prev holds the
  // last tick's bits and acc gathers them until a full report. The text words hold one bit per
  // sprite.
  uint32_t touch_now[16], touch_prev[16], touch_acc[16];
  uint32_t text_touch_now, text_touch_prev, text_touch_acc;
  // touch_valid means a picture was set up since the last tick. sprite_clock_ahead is set between
  // set-up and tick.
  uint8_t touch_valid, sprite_clock_ahead;
  uint32_t setup_frame;
  uint16_t sprites_visible;
  uint8_t text_test_done[25];  // one bit a line
  SpriteDrawRecord draw[16];
  // Pending queries: sprite records still to send from sprite_query_first, memory bytes from
  // spritemem_query_addr, and a full collision report.
  uint8_t sprite_query_first, sprite_query_count;
  uint16_t spritemem_query_addr, spritemem_query_left;
  uint8_t collision_report_pending;
};

SpriteState ss;

// Width and height per size code 0 to 2; DefineValid refuses code 3.
constexpr int kShapeW[3] = {16, 24, 32};
constexpr int kShapeH[3] = {16, 21, 32};
// Picture size in 1/16 pixel: 5120 by 3200.
constexpr int64_t kScreenW = 320 * 16, kScreenH = 200 * 16;
// The 71-byte full collision report plus 4 bytes, the same margin the other replies use (a 6-byte
// payload against 10, a 10-byte payload against 14).
constexpr uint8_t kReportCollisionsLong = 75;

// Gives 0 to m - 1 for positive m, even for negative a: FloorMod(-3, 10) is 7.
int64_t FloorMod(int64_t a, int64_t m) {
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}
int32_t FloorDiv16(int32_t v) { return v >> 4; }  // rounds down, negative values too

int32_t Saturate32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Only these commands may be stored in a timed or trigger slot, so a stored command never stores
// another.
bool Embeddable(uint8_t code) {
  return code == VID_SPRITE_DEFINE || code == VID_SPRITE_MOVE || code == VID_SPRITE_MOTION ||
         code == VID_SPRITE_ANIMATE || code == VID_SPRITE_ENABLE;
}

// Commands arriving after a frame's sprite set-up but before its tick belong to
// the frame being ticked.
uint32_t SpriteClock() { return vb.board_frame_count + (ss.sprite_clock_ahead ? 1u : 0u); }

// Age order of the timed slots: the distance back from the next sequence number.
uint16_t SlotAge(const VideoTimedSlot& t) { return static_cast<uint16_t>(t.sequence - ss.sprite_seq); }

// Whether the reply ring has need bytes free.
bool ReplyFits(size_t need) { return EmuVideoReplyFree() >= need; }
// Replies made later, when the ring runs empty, must also fit whole into port
// 2's input, or the serial layer would drop their tail.
bool ChunkFits(size_t need) { return ReplyFits(need) && EmuVideoPortRoom() >= need; }

// The 45-byte record; its first 34 bytes are the form the CRC covers.
void PackSprite(const VideoSprite& s, uint8_t* o) {
  // Only three colours are packed. Bytes 30-33 hold animation_start; the derived place, frame
  // index, loops and status follow at 34-44, outside the CRC's 34 bytes.
  o[0] = s.flags;
  o[1] = s.size;
  put_le16(o + 2, s.shape);
  o[4] = s.colours[0];
  o[5] = s.colours[1];
  o[6] = s.colours[2];
  put_le32(o + 7, static_cast<uint32_t>(s.x));
  put_le32(o + 11, static_cast<uint32_t>(s.y));
  put_le16(o + 15, static_cast<uint16_t>(s.vx));
  put_le16(o + 17, static_cast<uint16_t>(s.vy));
  o[19] = s.edges;
  put_le32(o + 20, s.motion_start);
  o[24] = s.frames;
  o[25] = s.stride;
  o[26] = s.speed;
  o[27] = s.mode;
  o[28] = s.signal_frame;
  o[29] = s.signal_mask;
  put_le32(o + 30, s.animation_start);
  put_le32(o + 34, static_cast<uint32_t>(s.current_x));
  put_le32(o + 38, static_cast<uint32_t>(s.current_y));
  o[42] = s.frame_index;
  o[43] = s.loops;
  o[44] = s.status;
}

// ---- Command effects ------------------------------------------------------------

bool DefineValid(const uint8_t* p, uint8_t len) {
  // Payload: sprite, flags, size, x and y in whole pixels, shape and three colours. Flags bit 7,
  // depth code 3 and size code 3 are refused, a size over 63 sets bits beyond the two scales, and
  // shapes run 0 to 511.
  if (len != 12 || p[0] > 15) return false;
  uint8_t flags = p[1], size = p[2], depth = (flags >> 5) & 3;
  if ((flags & 0x80) || depth == 3 || (size & 3) == 3 || size > 63 || le16(p + 7) > 511) return false;
  // Colour limits by depth: one colour up to 63 at 1 bit, three up to 63 at 2 bits, and at 4 bits
  // a first colour 0 to 3 that picks a bank of 16.
  if (depth == 0 && p[9] > 63) return false;
  if (depth == 1 && (p[9] > 63 || p[10] > 63 || p[11] > 63)) return false;
  if (depth == 2 && p[9] > 3) return false;
  return true;
}

// Finds the lowest free slot.
bool FreeTimedSlot(int* index) {
  for (int i = 0; i < 16; ++i) {
    if (!ss.timed_slots[i].used) {
      *index = i;
      return true;
    }
  }
  return false;
}

// Runs one stored command (timed or triggered) at a frame.
void RunStored(uint8_t command, const uint8_t* payload, uint8_t length, uint32_t frame) {
  // The stored command is checked again at its frame and applied only if it passes.
  if (EmuSpriteTrigger(command, payload, length, false, frame)) EmuSpriteTrigger(command, payload, length, true, frame);
}

// ---- Drawing -----------------------------------------------------------------------

// The line's text mask: 1 where the text shows ink (a foreground pixel of a
// normal cell, a non-zero pair of a multicolour cell), as placed on the line
// with the border and fine scroll; the shown cursor does not change it.
void TextMaskLine(int line, uint8_t mask[320]) {
  // row is line / 8 and r is line % 8. While the border is shown, rows 0 and 24 are covered and
  // have no ink.
  std::memset(mask, 0, 320);
  int row = line / 8, r = line % 8;
  if (vb.border_request && (row == 0 || row == 24)) return;
  uint8_t row_mask[320];
  for (int cell = 0; cell < 40; ++cell) {
    int at = row * 40 + cell;
    uint8_t lay = vb.cellflags[at];
    // Layer bit 0 picks the graphics set over the character set; row r of all 256 characters sits
    // at r * 256.
    const uint8_t* set = (lay & 1) ? vb.gfxRAM : vb.charRAM;
    uint8_t glyph = set[r * 256 + vb.videomem[at]];
    uint8_t* px = row_mask + cell * 8;
    // Multicolour cells use two bits per pair of pixels, with both pixels inked when the pair is
    // non-zero.
    if (lay & 2) {
      for (int i = 0; i < 4; ++i) px[2 * i] = px[2 * i + 1] = ((glyph >> (6 - 2 * i)) & 3) != 0;
    } else {
      for (int i = 0; i < 8; ++i) px[i] = (glyph >> (7 - i)) & 1;
    }
  }
  if (!vb.border_request) {
    std::memcpy(mask, row_mask, 320);
    return;
  }
  // With the border, the line moves right by its row's fine scroll and only x 8 to 311 can show
  // ink. With fine 2, mask[10] is row_mask[8].
  int fine = vb.row_fine[row];
  for (int x = 8; x < 312; ++x) {
    int from = x - fine;
    mask[x] = (from >= 0 && from < 320) ? row_mask[from] : 0;
  }
}

// Converts a sprite's record into pixel terms at its current place and frame. Example: shape 10,
// stride 2 and frame_index 3 give slot 16 at address 1024, and a 16-pixel shape at 2 bits has
// row_bytes 4.
void FillDrawRecord(int s, SpriteDrawRecord& d) {
  const VideoSprite& sp = ss.sprites[s];
  int size = sp.size & 3;
  d.shape_w = static_cast<uint8_t>(kShapeW[size]);
  d.shape_h = static_cast<uint8_t>(kShapeH[size]);
  d.x_scale = static_cast<uint8_t>(((sp.size >> 2) & 3) + 1);
  d.y_scale = static_cast<uint8_t>(((sp.size >> 4) & 3) + 1);
  d.x = FloorDiv16(sp.current_x);
  d.y = FloorDiv16(sp.current_y);
  d.width = d.shape_w * d.x_scale;
  d.height = d.shape_h * d.y_scale;
  d.flags = sp.flags;
  int depth_code = (sp.flags >> 5) & 3;
  d.depth = static_cast<uint8_t>(1 << depth_code);
  d.row_bytes = static_cast<uint8_t>(d.shape_w * d.depth / 8);
  // Shapes start on 64-byte slots; 512 of them fill the 32768 bytes, so the slot number wraps at
  // 512.
  d.shape_addr = static_cast<uint16_t>(((sp.frame_index * sp.stride + sp.shape) % 512) * 64);
  std::memset(d.colour_map, 0, sizeof d.colour_map);
  if (depth_code == 0) {
    d.colour_map[1] = sp.colours[0];
  } else if (depth_code == 1) {
    for (int v = 1; v <= 3; ++v) d.colour_map[v] = sp.colours[v - 1];
  } else {
    // At 4 bits the colour is (colours[0] & 3) * 16 + v, so value 5 in bank 2 is colour 37.
    for (int v = 1; v <= 15; ++v) d.colour_map[v] = static_cast<uint8_t>((sp.colours[0] & 3) * 16 + v);
  }
}

}  // namespace

// ---- Motion ------------------------------------------------------------------------

int64_t EmuSpriteEdge(int64_t raw, uint8_t mode, int64_t limit, int64_t size, int64_t screen) {
  // limit is the last place where the sprite lies wholly inside, screen minus size.
  switch (mode & 3) {
    // Held: kept in 0 to limit. A sprite larger than the screen has limit below 0 and stays at 0.
    case 1:
      if (raw > limit) raw = limit;
      return raw < 0 ? 0 : raw;
    case 2:
      // Over a span one sprite wider than the screen, so the sprite leaves one
      // side completely before it comes in at the other.
      return FloorMod(raw + size, screen + size) - size;
    case 3: {
      // Bouncing is a triangle wave of period 2 * limit: limit 4864 with raw 5000 gives 4728. A
      // sprite that does not fit stays at 0.
      if (limit <= 0) return 0;
      int64_t m = FloorMod(raw, 2 * limit);
      return m <= limit ? m : 2 * limit - m;
    }
    default:
      return raw;
  }
}

uint8_t EmuSpriteEdgeEvent(int64_t start, int32_t velocity, uint8_t mode, int64_t t, int64_t limit) {
  auto raw = [&](int64_t k) { return start + static_cast<int64_t>(velocity) * k; };
  auto inside = [&](int64_t r) { return r >= 0 && r <= limit; };
  switch (mode & 3) {
    case 1:
      // Once, on the frame the path first leaves the range.
      if (!inside(raw(t)) && (t == 1 || (inside(raw(t - 1)) && inside(raw(1))))) return 8;
      return 0;
    case 3:
      // Fires when the position moves into another half of the period, crossing a multiple of
      // limit: with limit 100, raw 190 then 210 lie in halves 1 then 0.
      if (limit > 0 && FloorMod(raw(t), 2 * limit) / limit != FloorMod(raw(t - 1), 2 * limit) / limit) return 16;
      return 0;
    default:
      return 0;
  }
}

// Works out the place and animation frame for frame from the records alone, never by adding to the
// last place. With events set, which only the tick does, it also stores the frame's events.
void EmuSpriteMove(int s, uint32_t frame, bool events) {
  VideoSprite& sp = ss.sprites[s];
  int size = sp.size & 3;
  if (size == 3) size = 0;
  // Size in 1/16 pixel: a 16-pixel shape at x scale 2 gives 512.
  int64_t zx = int64_t{kShapeW[size]} * (((sp.size >> 2) & 3) + 1) * 16;
  int64_t zy = int64_t{kShapeH[size]} * (((sp.size >> 4) & 3) + 1) * 16;
  // A signed 32-bit difference, so a wrapped frame counter still gives the small count, and a
  // frame before the motion start gives a negative one.
  int64_t t = static_cast<int32_t>(frame - sp.motion_start);
  uint8_t ev = 0;
  sp.status = 0;

  struct Axis {
    int64_t screen, size, start;
    int32_t v;
    int32_t* current;
  } axes[2] = {{kScreenW, zx, sp.x, sp.vx, &sp.current_x}, {kScreenH, zy, sp.y, sp.vy, &sp.current_y}};
  for (int a = 0; a < 2; ++a) {
    const Axis& ax = axes[a];
    uint8_t mode = (sp.edges >> (2 * a)) & 3;
    int64_t limit = ax.screen - ax.size;
    int64_t raw = ax.start + static_cast<int64_t>(ax.v) * t;
    *ax.current = Saturate32(EmuSpriteEdge(raw, mode, limit, ax.size, ax.screen));
    // The status bit is set while the raw path is outside, even though the place is held at the
    // edge.
    if (mode == 1 && (raw < 0 || raw > limit)) sp.status |= static_cast<uint8_t>(1 << a);
    // t 0 is the motion's start and gives no edge event.
    if (events && t != 0) ev |= EmuSpriteEdgeEvent(ax.start, ax.v, mode, t, limit);
  }

  uint8_t index = 0, loops = 0;
  if (sp.mode != 0 && sp.frames >= 1 && sp.speed >= 1) {
    int64_t u = static_cast<int32_t>(frame - sp.animation_start);
    if (u < 0) u = 0;
    int64_t steps = u / sp.speed;
    // stepped is true only on the frame a new step begins, never at u 0.
    bool stepped = u != 0 && u % sp.speed == 0;
    if (sp.mode == 1) {
      index = static_cast<uint8_t>(steps % sp.frames);
      loops = static_cast<uint8_t>(steps / sp.frames);
      // Example with frames 4 and speed 3: at u 12, steps is 4, index 0 and loops 1, and events 1
      // and 2 are both set.
      if (stepped) ev |= index == 0 ? 3 : 1;
    } else if (sp.mode == 2) {
      if (steps < sp.frames) {
        index = static_cast<uint8_t>(steps);
        if (stepped) ev |= 1;
      } else {
        index = static_cast<uint8_t>(sp.frames - 1);
        sp.status |= 4;
        // Example with frames 4 and speed 3: at u 12, steps reaches 4, the index holds at 3 and
        // event 4 fires once; u 15 sets the status but gives no event.
        if (stepped && steps == sp.frames) ev |= 4;
      }
    }
  }
  sp.frame_index = index;
  sp.loops = loops;
  if (events) {
    ss.sprite_events[s] = ev;
    ss.sprite_frame_shown[s] = index;
  }
}

// ---- Commands ------------------------------------------------------------------------

bool EmuSpriteTrigger(uint8_t code, const uint8_t* p, uint8_t len, bool apply, uint32_t frame) {
  // Checks one sprite command and, with apply set, carries it out at frame. Callers check first
  // and then apply, so a refused command changes nothing. The check reads no state except the free
  // timed slots.
  switch (code) {
    case VID_SPRITE_TRIGGER: {
      // Payload: slot, sprite, event 0-7, argument, repeat 0 or 1, command, then that command's
      // payload. Event 0 empties the slot.
      if (len < 6 || p[0] > 15 || p[1] > 15 || p[2] > 7 || p[4] > 1) return false;
      VideoTriggerSlot& slot = ss.trigger_slots[p[0]];
      if (p[2] == 0) {
        if (apply) std::memset(&slot, 0, sizeof slot);
        return true;
      }
      // For event 6 the argument is another sprite. The embedded command is checked now, so every
      // stored one has passed.
      if (len > 30 || (p[2] == 6 && p[3] > 15) || !Embeddable(p[5])) return false;
      uint8_t n = static_cast<uint8_t>(len - 6);
      if (!EmuSpriteTrigger(p[5], p + 6, n, false, frame)) return false;
      if (apply) {
        std::memset(&slot, 0, sizeof slot);
        slot.used = 1;
        slot.sprite = p[1];
        slot.event = p[2];
        slot.argument = p[3];
        slot.repeat = p[4];
        slot.command = p[5];
        slot.length = n;
        std::memcpy(slot.payload, p + 6, n);
      }
      return true;
    }
    case VID_SPRITE_MEM_WRITE: {
      // Address le16 below 0x8000, then a count of 1 to 248 followed by exactly that many bytes.
      if (len <= 3 || p[2] == 0 || p[2] > 248 || len != p[2] + 3 || le16(p) >= 0x8000) return false;
      if (apply) {
        uint32_t addr = le16(p), n = p[2];
        // Cut at the memory's end: address 0x7FF0 with count 32 writes 16 bytes.
        if (n > 0x8000 - addr) n = 0x8000 - addr;
        std::memcpy(ss.sprite_mem + addr, p + 3, n);
      }
      return true;
    }
    case VID_SPRITE_DEFINE: {
      if (!DefineValid(p, len)) return false;
      if (apply) {
        VideoSprite& sp = ss.sprites[p[0]];
        sp.flags = p[1];
        sp.size = p[2];
        // Whole pixels as signed 16-bit, scaled to 1/16: -5 becomes -80.
        sp.x = static_cast<int16_t>(le16(p + 3)) * 16;
        sp.y = static_cast<int16_t>(le16(p + 5)) * 16;
        sp.shape = le16(p + 7);
        sp.colours[0] = p[9];
        sp.colours[1] = p[10];
        sp.colours[2] = p[11];
        // Defining stops the sprite but keeps its edge modes and animation.
        sp.vx = sp.vy = 0;
        sp.motion_start = frame;
        // Recomputed now, so drawing and queries see the new place before the next tick.
        EmuSpriteMove(p[0], frame, false);
      }
      return true;
    }
    case VID_SPRITE_MOVE: {
      if (len != 5 || p[0] > 15) return false;
      if (apply) {
        VideoSprite& sp = ss.sprites[p[0]];
        sp.x = static_cast<int16_t>(le16(p + 1)) * 16;
        sp.y = static_cast<int16_t>(le16(p + 3)) * 16;
        // Moving keeps the velocity, and the motion restarts from the new point at this frame.
        sp.motion_start = frame;
        EmuSpriteMove(p[0], frame, false);
      }
      return true;
    }
    case VID_SPRITE_AT: {
      if (len < 3 || len > 31 || !Embeddable(p[2])) return false;
      uint8_t n = static_cast<uint8_t>(len - 3);
      if (!EmuSpriteTrigger(p[2], p + 3, n, false, frame)) return false;
      // The target is the low 16 bits of a frame, and d is its signed distance from now. At frame
      // 70000, whose low bits are 4464, target 4470 gives d 6 and due 70006. A target now or up to
      // 32768 frames behind runs at once.
      int16_t d = static_cast<int16_t>(static_cast<uint16_t>(le16(p) - frame));
      int free_slot = -1;
      // A free slot is needed only when the command is stored.
      if (d > 0 && !FreeTimedSlot(&free_slot)) return false;
      if (apply) {
        if (d <= 0) {
          EmuSpriteTrigger(p[2], p + 3, n, true, frame);
        } else {
          VideoTimedSlot& slot = ss.timed_slots[free_slot];
          std::memset(&slot, 0, sizeof slot);
          slot.used = 1;
          slot.due = frame + static_cast<uint32_t>(d);
          slot.sequence = ss.sprite_seq++;
          slot.command = p[2];
          slot.length = n;
          std::memcpy(slot.payload, p + 3, n);
        }
      }
      return true;
    }
    case VID_SPRITE_MOTION: {
      if (len != 6 || p[0] > 15 || p[5] > 15) return false;
      if (apply) {
        VideoSprite& sp = ss.sprites[p[0]];
        // Settling the place first lets a new velocity continue from where the sprite is, without
        // a jump.
        EmuSpriteMove(p[0], frame, false);
        sp.x = sp.current_x;
        sp.y = sp.current_y;
        sp.vx = static_cast<int16_t>(le16(p + 1));
        sp.vy = static_cast<int16_t>(le16(p + 3));
        sp.edges = p[5];
        sp.motion_start = frame;
        EmuSpriteMove(p[0], frame, false);
      }
      return true;
    }
    case VID_SPRITE_ANIMATE: {
      // frames and speed at least 1, mode 0 to 2, a signal frame inside frames or 255, and a 4-bit
      // mask.
      if (len != 7 || p[0] > 15 || p[1] == 0 || p[3] == 0 || p[4] > 2 || (p[5] >= p[1] && p[5] != 255) || p[6] > 15)
        return false;
      if (apply) {
        VideoSprite& sp = ss.sprites[p[0]];
        sp.frames = p[1];
        sp.stride = p[2];
        sp.speed = p[3];
        sp.mode = p[4];
        sp.signal_frame = p[5];
        sp.signal_mask = p[6];
        sp.animation_start = frame;
        EmuSpriteMove(p[0], frame, false);
      }
      return true;
    }
    case VID_SPRITE_ENABLE: {
      if (len != 5 || p[4] > 1) return false;
      if (apply) {
        // A 32-bit mask from p[0..3], of which only bits 0 to 15 name sprites. p[4] set to 1 shows
        // them and 0 hides them.
        uint32_t mask = le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16;
        for (int s = 0; s < 16; ++s) {
          if (!(mask >> s & 1)) continue;
          if (p[4]) {
            ss.sprites[s].flags |= 1;
          } else {
            ss.sprites[s].flags &= static_cast<uint8_t>(~1);
          }
        }
      }
      return true;
    }
    default:
      return false;
  }
}

bool EmuSpriteCommand(uint8_t code, const uint8_t* p, uint8_t len) {
  // Commands between a frame's set-up and its tick act at the frame being ticked.
  uint32_t c = SpriteClock();
  if (!EmuSpriteTrigger(code, p, len, false, c)) return false;
  EmuSpriteTrigger(code, p, len, true, c);
  return true;
}

// ---- Frame: set-up, lines, tick -----------------------------------------------------------

void EmuSpriteSetup(uint8_t line_has_sprites[25]) {
  // Runs before a frame's lines. It fills the draw records, marks visible sprites, sets one bit
  // per picture line in line_has_sprites (byte line / 8), and tests sprite pairs.
  ss.sprite_clock_ahead = 1;
  ss.touch_valid = 1;
  ss.setup_frame = vb.board_frame_count;
  ss.sprites_visible = 0;
  std::memset(line_has_sprites, 0, 25);
  std::memset(ss.text_test_done, 0, sizeof ss.text_test_done);
  for (int s = 0; s < 16; ++s) {
    if (!(ss.sprites[s].flags & 1)) continue;
    SpriteDrawRecord& d = ss.draw[s];
    FillDrawRecord(s, d);
    // A sprite wholly off the picture is neither drawn nor tested.
    if (d.x > 319 || d.y > 199 || d.x + d.width <= 0 || d.y + d.height <= 0) continue;
    ss.sprites_visible |= static_cast<uint16_t>(1 << s);
    int top = d.y < 0 ? 0 : d.y, bottom = d.y + d.height < 200 ? d.y + d.height : 200;
    for (int line = top; line < bottom; ++line) line_has_sprites[line / 8] |= static_cast<uint8_t>(1 << (line % 8));
  }
  // Sprite against sprite: on the drawn rectangles cut to the picture, not on
  // the pixels.
  for (int i = 0; i < 16; ++i) {
    const SpriteDrawRecord& a = ss.draw[i];
    if (!(ss.sprites_visible >> i & 1) || (a.flags & 16)) continue;
    for (int j = i + 1; j < 16; ++j) {
      const SpriteDrawRecord& b = ss.draw[j];
      if (!(ss.sprites_visible >> j & 1) || (b.flags & 16)) continue;
      auto lo = [](int32_t v) { return v < 0 ? 0 : v; };
      auto hi = [](int32_t v, int32_t edge) { return v > edge ? edge : v; };
      bool x_overlap = lo(a.x) < hi(b.x + b.width, 320) && lo(b.x) < hi(a.x + a.width, 320);
      bool y_overlap = lo(a.y) < hi(b.y + b.height, 200) && lo(b.y) < hi(a.y + a.height, 200);
      if (x_overlap && y_overlap) {
        // Bits are only added here and EmuSpriteMotion clears them, so two set-ups before one tick
        // add up.
        ss.touch_now[i] |= 1u << j;
        ss.touch_now[j] |= 1u << i;
      }
    }
  }
}

// Draws the visible sprites over one line of out in index order, so a higher index covers a lower
// one. It also tests sprites against text ink once per line per frame.
void EmuSpriteLine(int line, uint8_t* out) {
  uint8_t mask[320];
  TextMaskLine(line, mask);
  uint8_t done_bit = static_cast<uint8_t>(1 << (line % 8));
  // Text touches are tested only between set-up and tick, and only on a line's first drawing.
  bool test_text = ss.sprite_clock_ahead && !(ss.text_test_done[line / 8] & done_bit);
  for (int s = 0; s < 16; ++s) {
    if (!(ss.sprites_visible >> s & 1)) continue;
    const SpriteDrawRecord& d = ss.draw[s];
    if (line < d.y || line >= d.y + d.height) continue;
    int x0 = d.x < 0 ? 0 : d.x, x1 = d.x + d.width < 320 ? d.x + d.width : 320;
    if (test_text && !(d.flags & 16)) {
      for (int x = x0; x < x1; ++x) {
        if (mask[x]) {
          ss.text_touch_now |= 1u << s;
          break;
        }
      }
    }
    int row = (line - d.y) / d.y_scale;
    if (d.flags & 8) row = d.shape_h - 1 - row;
    uint8_t values[32];
    uint32_t base = d.shape_addr + static_cast<uint32_t>(row) * d.row_bytes;
    uint8_t value_mask = static_cast<uint8_t>((1 << d.depth) - 1);
    for (int i = 0; i < d.shape_w; ++i) {
      int bit = i * d.depth;
      uint8_t byte = ss.sprite_mem[(base + bit / 8) & 0x7FFF];
      // Pixels are packed high bits first: at 2 bits, pixel 5 starts at bit 10, in byte base + 1
      // shifted right by 4. The & 0x7FFF keeps reads inside memory for shapes past the last slot.
      values[i] = (byte >> (8 - d.depth - bit % 8)) & value_mask;
    }
    bool mirrored = d.flags & 4, behind = d.flags & 2;
    for (int i = 0; i < d.shape_w; ++i) {
      uint8_t v = values[mirrored ? d.shape_w - 1 - i : i];
      if (v == 0) continue;
      uint8_t colour = d.colour_map[v];
      for (int k = 0; k < d.x_scale; ++k) {
        int x = d.x + i * d.x_scale + k;
        // A sprite behind the text leaves the pixels under ink alone, and value 0 was already
        // skipped as transparent.
        if (x < 0 || x > 319 || (behind && mask[x])) continue;
        out[x] = colour;
      }
    }
  }
  ss.text_test_done[line / 8] |= done_bit;
}

// The tick: it turns touches into new hits, runs timed commands due now, moves every sprite, fires
// triggers, sends reports and rolls the touch state. Timed commands run before the moves, so their
// effects show in this tick's events.
void EmuSpriteMotion(uint32_t frame) {
  ss.sprite_clock_ahead = 0;
  bool was_valid = ss.touch_valid;
  if (!was_valid) {
    // No picture since the last tick: nothing touches, so every pair that
    // touches on the next rendered frame is a new hit again.
    std::memset(ss.touch_now, 0, sizeof ss.touch_now);
    ss.text_touch_now = 0;
  }
  ss.touch_valid = 0;

  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      // Mirrors each touch bit so that both sprites' masks agree.
      if (ss.touch_now[i] >> j & 1) ss.touch_now[j] |= 1u << i;
    }
  }
  uint32_t new_hits = 0;
  for (int i = 0; i < 16; ++i) {
    // A sprite has a new hit when it touches any sprite it did not touch at the last tick.
    if (ss.touch_now[i] & ~ss.touch_prev[i]) new_hits |= 1u << i;
    ss.touch_acc[i] |= ss.touch_now[i];
  }
  uint32_t new_text = ss.text_touch_now & ~ss.text_touch_prev;
  ss.text_touch_acc |= ss.text_touch_now;

  // Timed commands due now, oldest first.
  for (;;) {
    // Each pass picks the oldest slot due, so commands due on the same frame run in arrival order.
    int pick = -1;
    for (int i = 0; i < 16; ++i) {
      const VideoTimedSlot& t = ss.timed_slots[i];
      if (t.used && t.due == frame && (pick < 0 || SlotAge(t) < SlotAge(ss.timed_slots[pick]))) pick = i;
    }
    if (pick < 0) break;
    // The slot is copied and freed before its command runs.
    VideoTimedSlot slot = ss.timed_slots[pick];
    ss.timed_slots[pick].used = 0;
    RunStored(slot.command, slot.payload, slot.length, frame);
  }

  for (int s = 0; s < 16; ++s) EmuSpriteMove(s, frame, true);

  // Every trigger is decided on the same events before any of them runs.
  bool fires[16] = {};
  // Trigger events 1-7: frame argument shown, loop, play-once end, leaving the range, bounce, a
  // new touch with sprite argument, a new text touch.
  for (int k = 0; k < 16; ++k) {
    const VideoTriggerSlot& t = ss.trigger_slots[k];
    if (!t.used) continue;
    uint8_t ev = ss.sprite_events[t.sprite];
    switch (t.event) {
      case 1: fires[k] = (ev & 1) && ss.sprite_frame_shown[t.sprite] == t.argument; break;
      case 2: fires[k] = ev & 2; break;
      case 3: fires[k] = ev & 4; break;
      case 4: fires[k] = ev & 8; break;
      case 5: fires[k] = ev & 16; break;
      case 6: fires[k] = (ss.touch_now[t.sprite] & ~ss.touch_prev[t.sprite]) >> (t.argument & 31) & 1; break;
      case 7: fires[k] = new_text >> t.sprite & 1; break;
      default: break;
    }
  }
  for (int k = 0; k < 16; ++k) {
    if (!fires[k]) continue;
    VideoTriggerSlot slot = ss.trigger_slots[k];
    // A one-shot slot is emptied before its command runs.
    if (slot.repeat != 1) std::memset(&ss.trigger_slots[k], 0, sizeof ss.trigger_slots[k]);
    RunStored(slot.command, slot.payload, slot.length, frame);
  }

  // Reported only after a set-up since the last tick; 14 is the 10-byte payload plus 4.
  if (was_valid && (new_hits || new_text) && (vb.report_flags & VID_REPORT_COLLISIONS) && ReplyFits(14)) {
    uint8_t payload[10];
    put_le16(payload, ss.setup_frame);
    put_le32(payload + 2, new_hits);
    put_le32(payload + 6, new_text);
    EmuVideoBoardSend(VID_REPLY_COLLISIONS, payload, 10);
  }

  uint32_t signals = 0;
  for (int s = 0; s < 16; ++s) {
    const VideoSprite& sp = ss.sprites[s];
    uint8_t ev = ss.sprite_events[s];
    // The frame signal uses signal_frame; events 2, 4, 8 and 16 signal through mask bits 0 to 3.
    bool signal = ((ev & 1) && sp.signal_frame != 255 && ss.sprite_frame_shown[s] == sp.signal_frame) ||
                  ((ev & 2) && (sp.signal_mask & 1)) || ((ev & 4) && (sp.signal_mask & 2)) ||
                  ((ev & 8) && (sp.signal_mask & 4)) || ((ev & 16) && (sp.signal_mask & 8));
    if (signal) signals |= 1u << s;
  }
  if (signals && (vb.report_flags & VID_REPORT_EVENTS) && ReplyFits(10)) {
    uint8_t payload[6];
    put_le16(payload, vb.board_frame_count);
    put_le32(payload + 2, signals);
    EmuVideoBoardSend(VID_REPLY_SPRITE_EVENTS, payload, 6);
  }

  // This tick's touches become the previous ones, and the next set-up starts from none.
  std::memcpy(ss.touch_prev, ss.touch_now, sizeof ss.touch_prev);
  ss.text_touch_prev = ss.text_touch_now;
  std::memset(ss.touch_now, 0, sizeof ss.touch_now);
  ss.text_touch_now = 0;
}

// ---- Queries and replies ----------------------------------------------------------------

void EmuCollisionReport() {
  // Holds the set-up frame's low 16 bits, the count 16, sixteen masks gathered since the last
  // report and the text mask. After sending, the accumulators and the pending flag are cleared.
  uint8_t payload[71];
  put_le16(payload, ss.setup_frame);
  payload[2] = 16;
  for (int i = 0; i < 16; ++i) put_le32(payload + 3 + 4 * i, ss.touch_acc[i]);
  put_le32(payload + 67, ss.text_touch_acc);
  EmuVideoBoardSend(VID_REPLY_COLLISIONS, payload, 71);
  ss.collision_report_pending = 0;
  std::memset(ss.touch_acc, 0, sizeof ss.touch_acc);
  ss.text_touch_acc = 0;
}

namespace {

// Bit 0 covers the records in CRC form, bit 1 the shape memory, bit 2 the stored commands, and bit
// 3 the screen.
uint32_t SpriteCrc(int bit) {
  switch (bit) {
    case 0: {
      uint32_t crc = 0;
      uint8_t record[45];
      for (const VideoSprite& s : ss.sprites) {
        PackSprite(s, record);
        crc = crc32_update(crc, record, 34);
      }
      return crc;
    }
    case 1:
      return crc32_update(0, ss.sprite_mem, sizeof ss.sprite_mem);
    case 2: {
      uint32_t crc = 0;
      bool taken[16] = {};
      // Timed slots go in age order, so the CRC does not depend on which slot index holds a
      // command.
      for (;;) {
        int pick = -1;
        for (int i = 0; i < 16; ++i) {
          const VideoTimedSlot& t = ss.timed_slots[i];
          if (t.used && !taken[i] && (pick < 0 || SlotAge(t) < SlotAge(ss.timed_slots[pick]))) pick = i;
        }
        if (pick < 0) break;
        taken[pick] = true;
        const VideoTimedSlot& t = ss.timed_slots[pick];
        uint8_t head[6];
        put_le32(head, t.due);
        head[4] = t.command;
        head[5] = t.length;
        crc = crc32_update(crc, head, 6);
        crc = crc32_update(crc, t.payload, t.length);
      }
      for (const VideoTriggerSlot& t : ss.trigger_slots) {
        if (!t.used) {
          // A free trigger slot adds one zero byte, so the slot positions count.
          const uint8_t zero = 0;
          crc = crc32_update(crc, &zero, 1);
          continue;
        }
        const uint8_t head[6] = {t.sprite, t.event, t.argument, t.repeat, t.command, t.length};
        crc = crc32_update(crc, head, 6);
        crc = crc32_update(crc, t.payload, t.length);
      }
      return crc;
    }
    default:
      return EmuVideoScreenCrc();
  }
}

// Adds one CRC per flag bit, in bit order: flags 5 give the flags byte, CRC 0 and CRC 2, 9 bytes
// in all. Without room, the reply is not sent and nothing stays pending.
void ReplySpriteCrc(uint8_t flags) {
  uint8_t payload[1 + 16];
  payload[0] = flags;
  uint8_t n = 1;
  for (int bit = 0; bit < 4; ++bit) {
    if (!(flags >> bit & 1)) continue;
    put_le32(payload + n, SpriteCrc(bit));
    n = static_cast<uint8_t>(n + 4);
  }
  if (ReplyFits(n + 4u)) EmuVideoBoardSend(VID_REPLY_SPRITE_CRC, payload, n);
}

bool CollisionReportFits() { return ChunkFits(kReportCollisionsLong); }

}  // namespace

bool EmuSpriteQuery(uint8_t code, const uint8_t* p, uint8_t len) {
  switch (code) {
    case VID_SPRITE_STATE: {
      if (len != 2 || p[0] > 15 || p[1] > 16) return false;
      uint8_t count = p[1];
      // A count of 0, or one past sprite 15, runs to sprite 15: first 12 with count 10 gives 4.
      if (count == 0 || p[0] + count > 16) count = static_cast<uint8_t>(16 - p[0]);
      ss.sprite_query_first = p[0];
      ss.sprite_query_count = count;
      return true;
    }
    case VID_SPRITE_MEM_READ: {
      uint16_t addr = le16(p), length = le16(p + 2);
      if (len != 4 || addr >= 0x8000 || length == 0) return false;
      // Cut at the memory's end.
      if (length > 0x8000 - addr) length = static_cast<uint16_t>(0x8000 - addr);
      ss.spritemem_query_addr = addr;
      ss.spritemem_query_left = length;
      return true;
    }
    case VID_COLLISIONS:
      if (len != 0) return false;
      // Stays pending until EmuSpriteReports finds room, unless it is sent right away.
      ss.collision_report_pending = 1;
      if (CollisionReportFits()) EmuCollisionReport();
      return true;
    case VID_SPRITE_CRC:
      if (len != 1 || p[0] > 15) return false;
      ReplySpriteCrc(p[0]);
      return true;
    default:
      return false;
  }
}

// Called when the reply ring has run empty: at most one pending reply a call,
// and only when the ring and port 2's input can take it whole; otherwise the
// query waits for the next drain.
void EmuSpriteReports() {
  // The collision report goes first, then sprite records, then memory.
  if (ss.collision_report_pending) {
    if (CollisionReportFits()) EmuCollisionReport();
    return;
  }
  if (ss.sprite_query_count != 0) {
    // Up to five 45-byte records per reply, 6 + 225 = 231 bytes, checked with 4 more.
    uint8_t n = ss.sprite_query_count < 5 ? ss.sprite_query_count : 5;
    if (!ChunkFits(45u * n + 10u)) return;
    uint8_t payload[6 + 5 * 45];
    put_le32(payload, vb.board_frame_count);
    payload[4] = ss.sprite_query_first;
    payload[5] = n;
    for (int i = 0; i < n; ++i) PackSprite(ss.sprites[(ss.sprite_query_first + i) & 15], payload + 6 + 45 * i);
    EmuVideoBoardSend(VID_REPLY_SPRITE_STATE, payload, static_cast<uint8_t>(6 + 45 * n));
    ss.sprite_query_first = static_cast<uint8_t>(ss.sprite_query_first + n);
    ss.sprite_query_count = static_cast<uint8_t>(ss.sprite_query_count - n);
    return;
  }
  if (ss.spritemem_query_left != 0) {
    // Up to 248 bytes per reply; n + 7 is the 3-byte header, the data and 4 more.
    uint16_t n = ss.spritemem_query_left < 248 ? ss.spritemem_query_left : 248;
    if (!ChunkFits(n + 7u)) return;
    uint8_t payload[3 + 248];
    put_le16(payload, ss.spritemem_query_addr);
    payload[2] = static_cast<uint8_t>(n);
    std::memcpy(payload + 3, ss.sprite_mem + ss.spritemem_query_addr, n);
    EmuVideoBoardSend(VID_REPLY_SPRITE_MEM, payload, static_cast<uint8_t>(3 + n));
    ss.spritemem_query_addr = static_cast<uint16_t>(ss.spritemem_query_addr + n);
    ss.spritemem_query_left = static_cast<uint16_t>(ss.spritemem_query_left - n);
  }
}

// Clears every sprite, slot, pending query and touch mask.
void EmuSpriteReset() { std::memset(&ss, 0, sizeof ss); }
