// The VGM player: a kept song from the store or a song streamed through a
// 16 KB ring under credit, turned into timed entries of the chip-write queue
// 20 ms ahead of the audio generator's sample clock. Loops, data blocks, seeks
// that rebuild the chip's state, position replies and the copy of the song's
// chip registers that SND_REPLY_VOICES reports.
#include <atomic>
#include <cstring>

#include "boards/sound/song_player.h"

namespace {

// Ring that holds streamed song bytes. `write` and `read` are counters that only grow and wrap as
// uint32; a byte's slot is its counter modulo kStreamRingSize, and `write - read` is the number of
// bytes buffered. `restarts` is a FIFO of `write` values, one per requested loop, and
// `restarts[0]` caps what the current pass may read.
struct Stream {
  uint8_t ring[kStreamRingSize];
  uint32_t write, read;  // free-running
  uint8_t id;
  uint64_t file_offset;  // bytes of the file received (the position the next byte has)
  uint32_t granted, received;  // since the last reset or rewind
  uint32_t restarts[kStreamRestarts];  // ring positions where looped data begins
  int restart_count;
  uint64_t dropped;
};

// Playback state. A command's sample-clock time is `time_base + Samples(vgm_pos)`, so moving
// `time_base` shifts every later command by the same amount without touching the song position.
struct Player {
  uint8_t state = SONG_IDLE;
  bool kept = false;
  uint32_t kept_offset = 0, kept_size = 0;
  uint8_t song_id = 255;
  uint8_t loops_left = 0;
  uint64_t pos = 0;  // file offset of the next byte to read
  VgmHeader h{};
  uint64_t vgm_pos = 0;  // 1/44100 s
  int32_t time_base = 0;
  uint32_t rate = kOutputRate;
  int64_t seek_target = -1;  // 1/44100 s
  int32_t end_time = 0;
  uint8_t stop_reason = SONG_FINISHED;
  uint32_t last_position_ms = 0;
  uint64_t block_left = 0;
  bool clock_queued = false;
  int32_t state_since = 0;  // sample clock when the pre-roll began
  bool looped = false;      // a kept song's loop was taken
  uint64_t loop_mark = 0;   // its VGM position just after
};

SongPlayerHooks hooks{};
Player player;
Stream stream;
SongChipCopy chip_copy{};
std::atomic<uint64_t> late_count{0};

int32_t Now() { return hooks.sample_clock ? hooks.sample_clock() : 0; }
// The lead, in output samples, that commands are queued ahead of the clock: a rate of 48000 gives
// 960 samples.
int32_t Horizon() { return static_cast<int32_t>(player.rate * 20 / 1000); }
// Sample-clock times wrap: the signed difference decides.
bool After(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) > 0; }
// Wrapping addition through uint32; a negative `b` subtracts.
int32_t Add(int32_t a, int64_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// Turns VGM time into output samples: one second of VGM time becomes `rate` samples.
int64_t Samples(uint64_t vgm) { return static_cast<int64_t>(vgm * player.rate / kVgmRate); }
// False when there is no hook or the queue refuses the entry; callers then leave the command
// unconsumed and retry on a later tick.
bool WriteAt(int32_t time, uint8_t reg, uint32_t value) { return hooks.write_at && hooks.write_at(time, reg, value); }
// Relies on the enum order: every state from SONG_HEADER to SONG_DATA_BLOCK counts as a stream
// that still takes data and credit.
bool Streaming() { return !player.kept && player.state >= SONG_HEADER && player.state <= SONG_DATA_BLOCK; }

uint32_t Buffered() { return stream.write - stream.read; }
uint32_t RingRoom() { return kStreamRingSize - Buffered(); }

// Bytes readable from the read position in the current pass.
uint64_t Avail() {
  // A kept song reads up to `data_end`. A stream reads up to the first restart point, so one pass
  // never runs into the rewound data queued behind it.
  if (player.kept) return player.h.data_end > player.pos ? player.h.data_end - player.pos : 0;
  const uint32_t limit = stream.restart_count ? stream.restarts[0] : stream.write;
  return limit - stream.read;
}
// Peeks `k` bytes past the read point without consuming them.
uint8_t Byte(uint64_t k) {
  if (player.kept) return song_store.bytes[player.kept_offset + player.pos + k];
  return stream.ring[(stream.read + static_cast<uint32_t>(k)) % kStreamRingSize];
}
void Consume(uint64_t k) {
  player.pos += k;
  if (!player.kept) stream.read += static_cast<uint32_t>(k);
}

// Default chip state: attenuation 15 on all four channels, width 128, noise control 4, and the
// zero-period rule taken from bit 23 of the `setup` that EmuVgmReadHeader packs.
void ResetCopy(SongChipCopy* c) {
  *c = SongChipCopy{};
  for (int ch = 0; ch < 4; ++ch) c->attenuation[ch] = 15;
  for (int ch = 0; ch < 3; ++ch) c->width[ch] = 128;
  c->noise_control = 4;
  c->zero_means_1024 = (player.h.setup >> 23) & 1;
}

// A byte to the SN76489 interface, as the chip takes it.
void CopyByte(SongChipCopy* c, uint8_t b) {
  if (b & 0x80) c->latched = (b >> 4) & 7;
  const int ch = (c->latched >> 1) & 3;
  if (c->latched & 1) {
    c->attenuation[ch] = b & 15;
  } else if (ch == 3) {
    c->noise_control = b & 7;
  } else if (b & 0x80) {
    c->period10[ch] = static_cast<uint16_t>((c->period10[ch] & 0x3F0) | (b & 0x0F));
  } else {
    c->period10[ch] = static_cast<uint16_t>((c->period10[ch] & 0x00F) | ((b & 0x3F) << 4));
  }
}

// Registers 0-2 are periods, 3-6 are gains clamped to 0x7FFF, and 8-10 are widths clamped to 256.
// Bits 0-6 of `flags` record which of registers 0-6 were ever written, so a seek replays only
// those.
void CopyRegister(SongChipCopy* c, uint8_t reg, uint16_t value) {
  if (reg <= 2) {
    c->period16[reg] = value;
    c->flags = static_cast<uint8_t>(c->flags | (1u << reg));
  } else if (reg <= 6) {
    c->gain16[reg - 3] = value > 0x7FFF ? 0x7FFF : value;
    c->flags = static_cast<uint8_t>(c->flags | (1u << reg));  // bits 3-6
  } else if (reg >= 8 && reg <= 10) {
    c->width[reg - 8] = value > 256 ? 256 : value;
  }
}

// The VGM command lengths; 0 for a byte that is no command. 0x66 and 0x67
// are handled by the caller.
int CommandLength(uint8_t c) {
  if ((c >= 0x30 && c <= 0x3F) || c == 0x4F || c == 0x50 || c == 0x94) return 2;
  if ((c >= 0x40 && c <= 0x4E) || (c >= 0x51 && c <= 0x5F) || c == 0x61 || (c >= 0xA0 && c <= 0xBF)) return 3;
  if (c == 0x62 || c == 0x63 || (c >= 0x70 && c <= 0x8F)) return 1;
  if (c == 0x68) return 12;
  if (c == 0x90 || c == 0x91 || c == 0x95) return 5;
  if (c == 0x92) return 6;
  if (c == 0x93) return 11;
  if (c >= 0xC0 && c <= 0xDF) return 4;
  if (c >= 0xE0) return 5;
  return 0;
}

// The wait of a command whose bytes are at b (0 for a command that is no wait).
uint32_t WaitOf(uint8_t c, uint8_t lo, uint8_t hi) {
  // 0x61 carries a little-endian 16-bit wait; 735 and 882 are 44100/60 and 44100/50. For 0x7n the
  // wait is n+1, and for 0x8n it is n.
  if (c == 0x61) return static_cast<uint32_t>(lo | hi << 8);
  if (c == 0x62) return 735;
  if (c == 0x63) return 882;
  if (c >= 0x70 && c <= 0x7F) return (c & 15) + 1u;
  if (c >= 0x80 && c <= 0x8F) return c & 15u;
  return 0;
}

// Sample-clock time elapsed since `time_base`, which sits a horizon ahead of the clock at the
// start, turned into ms: 24000 samples at 48000 gives 500. A negative difference, as during the
// lead, gives 0.
uint32_t PositionMs() {
  const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(Now()) - static_cast<uint32_t>(player.time_base));
  if (d < 0 || player.rate == 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(d) * 1000 / player.rate);
}

void SendRewind() {
  // Payload: the new stream id, the loop offset as big-endian 32 bits, and the free ring room as
  // big-endian 16 bits, which becomes the credit for the rewound data.
  uint8_t p[7] = {stream.id};
  put_be32(p + 1, static_cast<uint32_t>(player.h.loop_offset));
  put_be16(p + 5, RingRoom());
  EmuSongSend(SND_REPLY_REWIND, p, sizeof p);
}

void Stop(uint8_t reason) {
  // The position is kept only from a state that has one, for later position replies.
  if (player.state >= SONG_PLAYING && player.state <= SONG_ENDING) player.last_position_ms = PositionMs();
  player.kept = false;
  player.state = SONG_IDLE;
  player.seek_target = -1;
  player.pos = 0;
  player.vgm_pos = 0;
  player.block_left = 0;
  player.clock_queued = false;
  player.looped = false;
  // Drops any buffered stream bytes and queued restarts.
  stream.read = stream.write;
  stream.restart_count = 0;
  if (hooks.song_ended) hooks.song_ended(reason, player.song_id);
}

// The stream's data reached the end of the song's data: ask the firmware for
// the loop while restart positions are free.
void LoopCheck() {
  // Kept songs loop in EndOfData instead. Loops are counted here, when the data is requested, not
  // when it plays.
  if (player.kept || player.h.data_end == 0 || player.h.loop_offset == 0 || player.loops_left == 0) return;
  if (stream.file_offset < player.h.data_end || stream.restart_count >= kStreamRestarts) return;
  if (player.loops_left != 255) --player.loops_left;
  // A new id makes EmuSongData drop bytes still in flight for the old pass.
  ++stream.id;
  stream.restarts[stream.restart_count++] = stream.write;
  stream.file_offset = player.h.loop_offset;
  stream.received = 0;
  stream.granted = RingRoom();
  SendRewind();
}

void TakeRestart() {
  // Skips any bytes left before the restart point and pops the FIFO.
  stream.read = stream.restarts[0];
  for (int i = 1; i < stream.restart_count; ++i) stream.restarts[i - 1] = stream.restarts[i];
  --stream.restart_count;
  player.pos = player.h.loop_offset;
}

void TopUpCredit() {
  // Credit granted but not yet used counts as held, so grants never exceed the ring. Nothing is
  // granted until at least 1024 bytes are free. For example, with a 16384-byte ring, 10000
  // buffered and 2000 outstanding, the grant is 4384.
  const uint32_t outstanding = stream.granted > stream.received ? stream.granted - stream.received : 0;
  const uint32_t held = Buffered() + outstanding;
  if (held > kStreamRingSize - 1024) return;
  const uint32_t grant = kStreamRingSize - held;
  stream.granted += grant;
  uint8_t p[3] = {stream.id};
  put_be16(p + 1, grant);
  EmuSongSend(SND_REPLY_CREDIT, p, sizeof p);
}

// The step stopped with the command at time t not done: when t is already
// behind the clock the song is late, and its time base moves so that the
// command falls 20 ms ahead. A kept song out of data has ended its data
// rather than fallen behind: its position keeps counting.
void Late(int32_t t, bool out_of_data) {
  if (out_of_data && player.kept) return;
  const int32_t now = Now();
  if (!After(now, t)) return;
  late_count.fetch_add(1, std::memory_order_relaxed);
  // Solves `time_base + Samples(vgm_pos) = now + Horizon()`, so the blocked command lands a full
  // horizon ahead on the next try.
  player.time_base = Add(Add(now, Horizon()), -Samples(player.vgm_pos));
}

void Step();

void SkipBlock() {
  // Skips only what has arrived; a stream finishes the block on later ticks.
  const uint64_t take = player.block_left < Avail() ? player.block_left : Avail();
  Consume(take);
  player.block_left -= take;
  if (player.block_left == 0) {
    player.state = SONG_PLAYING;
    Step();
  } else if (player.kept) {
    // A kept song has all its data, so a remaining block length means the block runs past
    // `data_end`.
    EmuSongStopping(SONG_BAD);  // the block runs past the song's data
  }
}

// 0x66 at time t. True when the step goes on.
bool EndOfData(int32_t t) {
  Player& p = player;
  if (p.kept) {
    // A loop pass that advanced no time would spin for ever: it ends the song.
    const bool stalled = p.looped && p.vgm_pos == p.loop_mark;
    if (p.h.loop_offset != 0 && p.loops_left != 0 && !stalled) {
      // A count of 255 loops without end.
      if (p.loops_left != 255) --p.loops_left;
      p.pos = p.h.loop_offset;
      // Moving `time_base` forward by the same amount as `vgm_pos` drops keeps `t` unchanged. For
      // example, `vgm_pos` 100000 with `loop_samples` 60000 becomes 40000. The position is left
      // alone when `loop_samples` is 0 or exceeds it.
      if (p.h.loop_samples != 0 && p.h.loop_samples <= p.vgm_pos) {
        p.vgm_pos -= p.h.loop_samples;
        p.time_base = Add(p.time_base, Samples(p.h.loop_samples));
      }
      p.looped = true;
      p.loop_mark = p.vgm_pos;
      return true;
    }
  } else if (stream.restart_count) {
    TakeRestart();
    return true;
  } else if (p.h.loop_offset != 0 && p.loops_left != 0) {
    if (p.loops_left != 255) --p.loops_left;
    ++stream.id;
    // No restart was requested in time, so buffered bytes are discarded and playback waits for the
    // rewound data.
    stream.read = stream.write;
    stream.file_offset = p.h.loop_offset;
    stream.received = 0;
    stream.granted = RingRoom();
    p.pos = p.h.loop_offset;
    SendRewind();
    return false;
  }
  // The 0x66 is never consumed, so a refused write is retried on the next tick at the same `t`.
  if (!WriteAt(t, CHIP_STANDARD, 0)) {
    Late(t, false);
    return false;
  }
  p.end_time = t;
  // The song stays in SONG_ENDING until the clock passes `end_time`.
  p.state = SONG_ENDING;
  return false;
}

// Runs commands until the next one is due more than a horizon ahead, data runs out or the queue
// refuses. Each early exit leaves the command unconsumed, so the next call resumes there.
void Step() {
  Player& p = player;
  for (;;) {
    const int32_t t = Add(p.time_base, Samples(p.vgm_pos));
    if (After(t, Add(Now(), Horizon()))) return;
    const uint64_t avail = Avail();
    if (avail == 0) {
      // A pass that ended without 0x66 moves straight on to the restarted data.
      if (!p.kept && stream.restart_count && stream.read == stream.restarts[0]) {
        TakeRestart();  // the pass ended without 0x66
        continue;
      }
      return Late(t, true);
    }
    const uint8_t c = Byte(0);
    if (c == 0x66) {
      if (EndOfData(t)) continue;
      return;
    }
    if (c == 0x67) {
      // The block header is 7 bytes, with the size in bytes 3-6 and its top bit masked off.
      if (avail < 7) return Late(t, true);
      uint8_t size[4] = {Byte(3), Byte(4), Byte(5), Byte(6)};
      p.block_left = le32(size) & 0x7FFFFFFF;
      Consume(7);
      p.state = SONG_DATA_BLOCK;
      return SkipBlock();
    }
    const int length = CommandLength(c);
    if (length == 0) return EmuSongStopping(SONG_BAD);
    if (avail < static_cast<uint64_t>(length)) return Late(t, true);
    if (c == 0x50) {
      const uint8_t b = Byte(1);
      if (!WriteAt(t, CHIP_BYTE, b)) return Late(t, false);
      CopyByte(&chip_copy, b);
    } else if (c == 0xFE && Byte(1) == 0x44 && Byte(2) <= 10 && Byte(2) != 7) {
      const uint8_t reg = Byte(2);
      const uint16_t value = static_cast<uint16_t>(Byte(3) | Byte(4) << 8);
      if (!WriteAt(t, reg, value)) return Late(t, false);
      CopyRegister(&chip_copy, reg, value);
    } else if (length <= 3) {
      // For commands of three bytes or fewer that are not waits, WaitOf gives 0, so they are just
      // skipped.
      p.vgm_pos += WaitOf(c, length > 1 ? Byte(1) : 0, length > 2 ? Byte(2) : 0);
    }
    Consume(static_cast<uint64_t>(length));
  }
}

// A kept song's pending seek: its commands are read without sound from the
// data start up to the target, and the chip state they leave is rebuilt at
// once. Needs 24 queue entries; else it waits for the next tick.
void Seek() {
  Player& p = player;
  // The rebuild below queues at most 24 entries: 2 + 6 + 4 + 1 + 1 + 3 + 3 + 4. That is why the
  // write results go unchecked.
  if (!hooks.queue_room || hooks.queue_room() < 24) return;
  const uint64_t target = static_cast<uint64_t>(p.seek_target);
  const uint8_t* data = song_store.bytes + p.kept_offset;
  const uint64_t end = p.h.data_end;
  SongChipCopy c;
  ResetCopy(&c);
  uint64_t at = p.h.data_start;
  uint64_t position = 0;
  for (;;) {
    // A target past the end of the first pass ends the song; loops are not followed.
    if (at >= end || data[at] == 0x66) return EmuSongStopping(SONG_FINISHED);
    const uint8_t cmd = data[at];
    if (cmd == 0x67) {
      if (end - at < 7) return EmuSongStopping(SONG_FINISHED);
      at += 7 + (le32(data + at + 3) & 0x7FFFFFFF);
      continue;
    }
    const int length = CommandLength(cmd);
    if (length == 0) return EmuSongStopping(SONG_BAD);
    if (end - at < static_cast<uint64_t>(length)) return EmuSongStopping(SONG_FINISHED);
    if (length <= 3) {
      const uint32_t wait = WaitOf(cmd, length > 1 ? data[at + 1] : 0, length > 2 ? data[at + 2] : 0);
      // The wait that would cross the target is left unconsumed. It becomes the next command, due
      // at or before `t`.
      if (position + wait > target) break;
      position += wait;
    }
    if (cmd == 0x50) CopyByte(&c, data[at + 1]);
    if (cmd == 0xFE && data[at + 1] == 0x44 && data[at + 2] <= 10 && data[at + 2] != 7) {
      CopyRegister(&c, data[at + 2], static_cast<uint16_t>(data[at + 3] | data[at + 4] << 8));
    }
    at += static_cast<uint64_t>(length);
  }
  const int32_t t = Add(Now(), Horizon());
  WriteAt(t, CHIP_CLOCK, p.h.clock);
  WriteAt(t, CHIP_RESTART, p.h.setup);
  for (int ch = 0; ch < 3; ++ch) {
    // Each tone period is written as a latch byte with the low nibble, then a data byte with the
    // upper six bits.
    WriteAt(t, CHIP_BYTE, 0x80u | ch << 5 | (c.period10[ch] & 0x0F));
    WriteAt(t, CHIP_BYTE, (c.period10[ch] >> 4) & 0x3Fu);
  }
  for (int ch = 0; ch < 4; ++ch) WriteAt(t, CHIP_BYTE, 0x90u | ch << 5 | (c.attenuation[ch] & 15));
  WriteAt(t, CHIP_BYTE, 0xE0u | (c.noise_control & 7));
  // Latch the register the song had latched, with the value it already holds.
  const int ch = (c.latched >> 1) & 3;
  uint32_t low;
  if (c.latched & 1) {
    low = c.attenuation[ch] & 15;
  } else if (ch == 3) {
    low = c.noise_control & 7;
  } else {
    low = c.period10[ch] & 0x0F;
  }
  // Writing the same value again restores which register later data bytes go to.
  WriteAt(t, CHIP_BYTE, 0x80u | static_cast<uint32_t>(c.latched) << 4 | low);
  for (int k = 0; k < 3; ++k) {
    if (c.width[k] != 128) WriteAt(t, static_cast<uint8_t>(8 + k), c.width[k]);
  }
  for (int k = 0; k < 3; ++k) {
    if (c.flags & (1u << k)) WriteAt(t, static_cast<uint8_t>(k), c.period16[k]);
  }
  for (int k = 0; k < 4; ++k) {
    if (c.flags & (1u << (3 + k))) WriteAt(t, static_cast<uint8_t>(3 + k), c.gain16[k]);
  }
  chip_copy = c;
  p.vgm_pos = position;
  p.pos = at;
  // Makes the target itself play at `t`.
  p.time_base = Add(t, -Samples(target));
  p.seek_target = -1;
  p.looped = false;
  p.state = SONG_PLAYING;
  Step();
}

// Queues the chip's clock and restart and starts playback. A stream first waits until all its data
// is here, a restart is queued, more than 8191 bytes are buffered, or 250 ms of clock have passed
// since the pre-roll began: 44100 gives 44*250 = 11000 samples.
void Preroll() {
  Player& p = player;
  if (!p.kept) {
    const bool all_here = p.h.data_end != 0 && stream.file_offset >= p.h.data_end;
    const int32_t waited = static_cast<int32_t>(static_cast<uint32_t>(Now()) - static_cast<uint32_t>(p.state_since));
    if (!all_here && stream.restart_count == 0 && Buffered() <= 8191 &&
        waited < static_cast<int32_t>(p.rate / 1000 * 250)) {
      return;
    }
  }
  // `clock_queued` keeps a refused restart write from queuing the clock twice on the retry.
  if (!p.clock_queued) {
    p.vgm_pos = 0;
    p.time_base = Add(Now(), Horizon());
    if (!WriteAt(p.time_base, CHIP_CLOCK, p.h.clock)) return;
    p.clock_queued = true;
  }
  if (!WriteAt(p.time_base, CHIP_RESTART, p.h.setup)) return;
  ResetCopy(&chip_copy);
  p.state = SONG_PLAYING;
  // A pending seek rebuilds the chip state before any command plays.
  if (p.seek_target >= 0) return Seek();
  Step();
}

void StartKept(int index) {
  const SongSlot& slot = song_store.slots[index];
  Player& p = player;
  p.kept = true;
  p.kept_offset = slot.offset;
  p.kept_size = slot.size;
  p.song_id = slot.id;
  p.h = VgmHeader{};
  EmuVgmReadHeader(song_store.bytes + slot.offset, &p.h);  // checked when it was taken in
  // Clamps `data_end` and the loop to the slot's size.
  EmuVgmBound(&p.h, slot.size);
  p.pos = p.h.data_start;
  p.vgm_pos = 0;
  p.clock_queued = false;
  p.looped = false;
  p.state_since = Now();
  p.state = SONG_PREROLL;
}

}  // namespace

// ---- Header --------------------------------------------------------------------------------

bool EmuVgmReadHeader(const uint8_t* b, VgmHeader* out) {
  if (std::memcmp(b, "Vgm ", 4) != 0) return false;
  VgmHeader h{};
  h.clock = le32(b + 0x0C) & 0x3FFFFFFF;
  if (h.clock == 0) return false;
  h.version = le32(b + 0x08);
  const uint32_t loop = le32(b + 0x1C);
  h.loop_offset = loop ? loop + uint64_t{0x1C} : 0;
  h.loop_samples = le32(b + 0x20);
  h.total_samples = le32(b + 0x18);
  const uint32_t gd3 = le32(b + 0x14);
  const uint32_t eof = le32(b + 0x04);
  h.data_end = gd3 ? gd3 + uint64_t{0x14} : eof ? eof + uint64_t{4} : 0;
  h.data_start = 0x40;
  if (h.version >= 0x150) {
    const uint32_t start = le32(b + 0x34);
    if (start != 0 && start + uint64_t{0x34} > 0x40) h.data_start = start + uint64_t{0x34};
  }
  uint32_t mask = 0x0009, width = 16, zero1024 = 0;
  if (h.version >= 0x110) {
    const uint32_t f = static_cast<uint32_t>(b[0x28] | b[0x29] << 8);
    const uint32_t w = b[0x2A] & 0x7Fu;
    const bool flags_count = h.version > 0x150;
    mask = f ? f : 0x0009;
    width = w ? w : 16;
    zero1024 = ((flags_count && (b[0x2B] & 1)) || f == 3) ? 1 : 0;
  }
  h.setup = mask | width << 16 | zero1024 << 23;
  if (h.data_end != 0 && h.loop_offset >= h.data_end) h.loop_offset = 0;
  *out = h;
  return true;
}

void EmuVgmBound(VgmHeader* h, uint64_t size) {
  // An unknown end, or one past the stored bytes, becomes `size`.
  if (h->data_end == 0 || h->data_end > size) h->data_end = size;
  if (h->loop_offset >= h->data_end) h->loop_offset = 0;
}

// ---- Services for the store ------------------------------------------------------------------

void EmuSongSend(uint8_t type, const uint8_t* payload, uint8_t length) {
  if (hooks.send) hooks.send(type, payload, length);
}

bool EmuSongPlayingKept() {
  return player.kept && player.state != SONG_IDLE && player.state != SONG_STOPPING;
}
int EmuSongPlayingOffset() { return player.kept ? static_cast<int>(player.kept_offset) : -1; }

// The store moved everything above `from` down by `by`; the playing song's offset follows it.
void EmuSongKeptMoved(uint32_t from, uint32_t by) {
  if (player.kept && player.kept_offset > from) player.kept_offset -= by;
}

// Defers the stop: the SONG_STOPPING tick queues the standard write and stops once the queue takes
// it. Later calls keep the first reason.
void EmuSongStopping(uint8_t reason) {
  if (player.state == SONG_IDLE || player.state == SONG_STOPPING) return;
  if (player.state >= SONG_PLAYING) player.last_position_ms = PositionMs();  // where it was stopped
  player.stop_reason = reason;
  player.state = SONG_STOPPING;
}

void EmuSongStopNow(uint8_t reason) {
  if (player.state == SONG_IDLE) return;
  // A stop already pending keeps its reason.
  if (player.state == SONG_STOPPING) reason = player.stop_reason;
  WriteAt(Now(), CHIP_STANDARD, 0);  // best effort: the next song restarts the chip anyway
  Stop(reason);
}

// ---- Board interface --------------------------------------------------------------------------

void EmuSongReset(const SongPlayerHooks& h) {
  hooks = h;
  EmuSongStoreReset();
  player = Player{};
  // Falls back to kOutputRate when the hook is absent or returns 0.
  player.rate = hooks.sample_rate ? hooks.sample_rate() : kOutputRate;
  if (player.rate == 0) player.rate = kOutputRate;
  stream.write = stream.read = 0;
  stream.id = 0;
  stream.file_offset = 0;
  stream.granted = stream.received = 0;
  stream.restart_count = 0;
  ResetCopy(&chip_copy);
}

bool EmuSongAtRest() { return player.state == SONG_IDLE; }

// Advances the state machine once per call, then tops up stream credit.
void EmuSongTick() {
  Player& p = player;
  switch (p.state) {
    case SONG_HEADER:
      // The header is parsed only once its 64 bytes are buffered.
      if (Avail() >= 64) {
        uint8_t header[64];
        for (int i = 0; i < 64; ++i) header[i] = Byte(static_cast<uint64_t>(i));
        if (!EmuVgmReadHeader(header, &p.h)) {
          EmuSongStopping(SONG_BAD);
          break;
        }
        p.state = SONG_TO_DATA;
        // `data_end` and the loop are known only now, and bytes already received may have reached
        // the end.
        LoopCheck();
      }
      break;
    case SONG_TO_DATA: {
      // Skips header bytes up to `data_start`, across ticks if the stream is short.
      const uint64_t want = p.h.data_start - p.pos;
      Consume(want < Avail() ? want : Avail());
      if (p.pos >= p.h.data_start) {
        p.state = SONG_PREROLL;
        p.state_since = Now();
      }
      break;
    }
    case SONG_PREROLL: Preroll(); break;
    case SONG_PLAYING:
      if (p.seek_target >= 0) {
        Seek();
      } else {
        Step();
      }
      break;
    case SONG_DATA_BLOCK:
      if (p.seek_target >= 0) {
        p.state = SONG_PLAYING;  // the seek starts over from the data start
        Seek();
      } else {
        SkipBlock();
      }
      break;
    case SONG_ENDING:
      if (!After(p.end_time, Now())) Stop(SONG_FINISHED);
      break;
    case SONG_STOPPING:
      if (WriteAt(Now(), CHIP_STANDARD, 0)) Stop(p.stop_reason);
      break;
    default: break;
  }
  if (Streaming()) TopUpCredit();
}

bool EmuSongBusy() { return player.state != SONG_IDLE; }

const SongChipCopy* EmuSongChipView(uint32_t* clock) {
  // Null while the player is in a state ordered before SONG_PLAYING; `clock` is set only
  // otherwise.
  if (player.state < SONG_PLAYING) return nullptr;
  *clock = player.h.clock;
  return &chip_copy;
}

uint64_t EmuSongLateCount() { return late_count.load(std::memory_order_relaxed); }
uint64_t EmuSongStreamDropped() { return stream.dropped; }

void EmuSongStreamStart(uint8_t loops) {
  EmuSongStopNow(SONG_STOPPED);
  EmuSongCancelUpload();  // the stream's data must not land in an unfinished upload
  Player& p = player;
  p.kept = false;
  p.song_id = 255;
  p.loops_left = loops;
  p.h = VgmHeader{};
  p.pos = 0;
  p.vgm_pos = 0;
  p.seek_target = -1;
  p.clock_queued = false;
  stream.id = 0;
  stream.read = stream.write;
  stream.file_offset = 0;
  stream.received = 0;
  // The first grant is the whole ring, sent with stream id 0.
  stream.granted = kStreamRingSize;
  stream.restart_count = 0;
  p.state = SONG_HEADER;
  uint8_t credit[3] = {0};
  put_be16(credit + 1, kStreamRingSize);
  EmuSongSend(SND_REPLY_CREDIT, credit, sizeof credit);
}

void EmuSongData(uint8_t stream_id, const uint8_t* data, size_t n) {
  // An upload in progress takes every data message.
  if (EmuSongUploading()) return EmuSongUpload(stream_id, data, n);
  if (player.kept || !Streaming()) {
    stream.dropped += n;  // nothing takes stream data now
    return;
  }
  if (stream_id != stream.id) return;  // sent before the last rewind
  // Counts every received byte against the credit, even ones skipped or dropped below.
  stream.received += static_cast<uint32_t>(n);
  for (size_t i = 0; i < n; ++i, ++stream.file_offset) {
    // `file_offset` still advances, so later bytes keep their true positions.
    if (player.h.data_end != 0 && stream.file_offset >= player.h.data_end) continue;  // past the song's data
    if (Buffered() >= kStreamRingSize) {
      ++stream.dropped;
      continue;
    }
    stream.ring[stream.write++ % kStreamRingSize] = data[i];
  }
  LoopCheck();
}

void EmuSongStop() { EmuSongStopping(SONG_STOPPED); }

void EmuSongPlay(uint8_t id, uint8_t loops, uint32_t start_ms) {
  const int index = EmuSongFindSlot(id);
  if (index < 0) {
    // An unknown id is reported as SONG_BAD, and the current song keeps playing.
    if (hooks.song_ended) hooks.song_ended(SONG_BAD, id);
    return;
  }
  EmuSongStopNow(SONG_STOPPED);
  StartKept(index);
  player.loops_left = loops;
  // ms * 11025 / 250 is ms * 44.1 in VGM time: 1000 ms gives 44100. A start of 0 means no seek.
  player.seek_target = start_ms ? static_cast<int64_t>(static_cast<uint64_t>(start_ms) * 11025 / 250) : -1;
}

void EmuSongSeek(uint32_t ms) {
  // Only kept songs seek, and only from SONG_PREROLL through SONG_ENDING.
  if (!player.kept || player.state < SONG_PREROLL || player.state > SONG_ENDING) return;
  player.seek_target = static_cast<int64_t>(static_cast<uint64_t>(ms) * 11025 / 250);
  // The SONG_PLAYING branch of the tick is the one that runs Seek.
  if (player.state == SONG_ENDING) player.state = SONG_PLAYING;
}

void EmuSongPosition() {
  // Payload: a playing flag, the song id, and the position in ms as big-endian 32 bits. When idle,
  // the flag is 0 and the position is where the last song stopped. Pre-roll reports playing at 0.
  uint8_t p[6] = {0, player.song_id};
  uint32_t ms = player.last_position_ms;
  if (player.state >= SONG_PLAYING && player.state <= SONG_ENDING) {
    p[0] = 1;
    ms = PositionMs();
  } else if (player.state == SONG_PREROLL) {
    p[0] = 1;
    ms = 0;
  }
  put_be32(p + 2, ms);
  EmuSongSend(SND_REPLY_POSITION, p, sizeof p);
}
