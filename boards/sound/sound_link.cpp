// The sound board's end of port 3: the byte queue the firmware's writes land
// in, the board thread that takes them once a millisecond, the frame collector
// with its gap rule and counters, the command dispatch, the reply frames, the
// board's reset and the host views of its state.
#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

#include "boards/sound/sound_internal.h"
#include "emulator/host.h"

std::mutex sound_board_lock;

const uint8_t MIN_PAYLOAD[26] = {3, 1, 1, 1, 1, 1, 2, 7, 1, 4, 1, 0, 8, 0, 3, 2, 0, 1, 1, 0, 1, 5, 6, 4, 0, 1};

const SoundBoardHooks sound_board_standard_hooks = {EmuSoundBoardReply, EmuSoundBoardReboot};

namespace {

constexpr uint32_t kGapMs = 20;
constexpr int64_t kPeriodNs = 1000000;
constexpr int64_t kNoListenerMs = 50;
constexpr uint8_t kVersion[3] = {3, 1, 34};

std::mutex sound_queue_lock;
// Never destroyed: the detached board thread may still swap it while the
// process exits.
std::deque<uint8_t>& sound_board_queue = *new std::deque<uint8_t>;

struct FrameCollector {
  uint8_t bytes[260];
  uint16_t count;
  uint32_t last_ms;
  bool in_frame;
};
FrameCollector collector{};

// The board thread's rest while nothing is queued and nothing sounds. The
// rounds it skips from rest_from on are accounted when it wakes (or when the
// host pulls samples meanwhile): the samples it would have rendered for want
// of a listener are rendered then, so the board's audio time runs on exactly.
RestGate& sound_gate = *new RestGate;
std::mutex sound_rest_lock;
int64_t sound_rest_from = 0;  // steady-clock ns; 0 while the thread runs its rounds

// good, bad, abandoned, stray; then the last bad frame's type and length.
struct LinkCounts {
  std::atomic<uint32_t> good{0}, bad{0}, abandoned{0}, stray{0};
  std::atomic<uint8_t> last_bad_type{0}, last_bad_length{0};
};
LinkCounts snd_link_counts;

const SoundBoardHooks* board_hooks = nullptr;
uint8_t hello_byte = 0;
bool start_beep_pending = false;
uint8_t master_volume = 255;
int last_master_handed = -1;  // none: handed over at the next tick

void ClearCollector() {
  collector.count = 0;
  collector.in_frame = false;
}

void SendEvent(uint8_t kind, uint8_t value) {
  uint8_t payload[2] = {kind, value};
  EmuSoundFrameSend(SND_REPLY_EVENT, payload, 2);
}

// The first note-ended event of voice 0 after a reset belongs to the start beep.
void NoteEnded(uint8_t voice) {
  if (voice == 0 && start_beep_pending) {
    start_beep_pending = false;
    return;
  }
  SendEvent(SND_EVENT_NOTE_ENDED, voice);
}

void SequenceEnded(uint8_t voice) { SendEvent(SND_EVENT_SEQUENCE_ENDED, voice); }

void SongEnded(uint8_t reason, uint8_t song_id) {
  EmuChipMirrorClearAccepted();  // the voices' registers reach the chip again
  uint8_t payload[3] = {SND_EVENT_SONG_ENDED, reason, song_id};
  EmuSoundFrameSend(SND_REPLY_EVENT, payload, 3);
}

void SpeechEnded(uint8_t reason) { SendEvent(SND_EVENT_SPEECH_ENDED, reason); }

// While a song is busy it owns the chip: the voices' writes are dropped as if taken.
bool VoiceChipWriter(uint8_t reg, uint32_t value) {
  if (EmuSongBusy()) return true;
  return EmuChipQueueWriteNow(reg, value);
}

int32_t SampleClockHook() { return EmuSoundSampleClock(); }
uint32_t SampleRateHook() { return EmuSoundOutputRate(); }

void ReplyHello() {
  uint8_t payload[5] = {kVersion[0], kVersion[1], kVersion[2], hello_byte, 0};
  EmuSoundFrameSend(SND_REPLY_HELLO, payload, 5);
}

void VoiceRecord(uint8_t* out, uint8_t flags, uint16_t period, uint32_t hz100, uint8_t gain, uint8_t width) {
  out[0] = flags;
  put_be16(out + 1, period);
  put_be32(out + 3, hz100);
  out[7] = gain;
  out[8] = width;
}

void ReplyVoices() {
  uint8_t payload[2 + 4 * 9];
  uint32_t clock = 0;
  if (const SongChipCopy* copy = EmuSongChipView(&clock)) {
    payload[0] = 1;
    payload[1] = 4;
    EmuSongVoiceRecords(*copy, clock, payload + 2);
    EmuSoundFrameSend(SND_REPLY_VOICES, payload, 2 + 4 * 9);
    return;
  }
  payload[0] = 0;
  payload[1] = 3;
  for (int v = 0; v < 3; ++v) {
    SoundVoiceQuery q = EmuSoundVoiceQuery(v);
    uint8_t flags = static_cast<uint8_t>((q.sounding ? 1 : 0) | (q.gate ? 2 : 0) | (v == 2 ? 0x34 : 0));
    uint32_t p = q.period;
    uint32_t hz100 = p ? (357954500u + 16 * p) / (32 * p) : 0;
    VoiceRecord(payload + 2 + 9 * v, flags, q.period, hz100, q.gain, q.width);
  }
  EmuSoundFrameSend(SND_REPLY_VOICES, payload, 2 + 3 * 9);
}

void ReadPairs(const uint8_t* p, int n, SequencePair* out) {
  for (int i = 0; i < n; ++i) out[i] = {be16(p + 4 * i), be16(p + 4 * i + 2)};
}

void RunCommand(uint8_t type, const uint8_t* p, uint8_t length) {
  SequencePair pairs[64];  // a payload of 255 bytes holds at most 63 pairs
  const int voice = length ? p[0] : 0;
  switch (type) {
    case SND_TONE: EmuVoiceSetFrequency(voice, be16(p + 1)); break;
    case SND_NOTE_OFF:
    case SND_VOICE_OFF: EmuVoiceOff(voice); break;
    case SND_SEQ_LOAD:
      if ((length - 1) % 4 != 0) break;  // malformed: ignored
      ReadPairs(p + 1, (length - 1) / 4, pairs);
      EmuSequenceLoad(voice, pairs, (length - 1) / 4);
      break;
    case SND_SEQ_START: EmuSequenceStart(voice); break;
    case SND_SEQ_STOP: EmuSequenceStop(voice); break;
    case SND_SEQ_CLEAR: EmuSequenceClear(voice); break;
    case SND_SEQ_LOOP: EmuSequenceLoop(voice, p[1]); break;
    case SND_NOTE: EmuVoiceNote(voice, be16(p + 1), be32(p + 3)); break;
    case SND_PULSE: EmuVoiceSetVibrato(voice, p[1], static_cast<float>(be16(p + 2)) / 100.0f); break;
    case SND_SEQ_APPEND:
      ReadPairs(p + 1, (length - 1) / 4, pairs);
      EmuSequenceAppend(voice, pairs, (length - 1) / 4);
      break;
    case SND_ENVELOPE: EmuVoiceSetEnvelope(voice, be16(p + 1), be16(p + 3), p[5], be16(p + 6)); break;
    case SND_GLIDE: EmuVoiceSetGlide(voice, be16(p + 1)); break;
    case SND_VOICE_VOLUME: EmuVoiceSetVolume(voice, p[1]); break;
    case SND_STREAM_START: EmuSongStreamStart(p[0]); break;
    case SND_SONG_DATA: EmuSongData(p[0], p + 1, length - 1u); break;
    case SND_SONG_STOP: EmuSongStop(); break;
    case SND_MASTER_VOLUME: master_volume = p[0]; break;
    case SND_SONG_RESERVE: EmuSongReserve(p[0], be32(p + 1)); break;
    case SND_SONG_PLAY: EmuSongPlay(p[0], p[1], be32(p + 2)); break;
    case SND_SONG_SEEK: EmuSongSeek(be32(p)); break;
    case SND_SONG_POSITION: EmuSongPosition(); break;
    case SND_SONG_DELETE: EmuSongDelete(p[0]); break;
    case SND_SONG_LIST: EmuSongList(); break;
    case SND_VOICES: ReplyVoices(); break;
    case SND_SPEAK: EmuSpeechSpeak(p, length); break;
    case SND_HELLO: ReplyHello(); break;
    case SND_RESET_VOICES:
      EmuSequencesStopAll();
      EmuVoicesReset(false);
      EmuSpeechStopIfSpeaking();
      break;
    case SND_REBOOT:
      if (board_hooks && board_hooks->reboot) board_hooks->reboot();
      break;
    default: EmuVoicesSilence(); break;  // unknown types silence the voices
  }
}

}  // namespace

// ---- Song chip records ------------------------------------------------------------------

void EmuSongVoiceRecords(const SongChipCopy& copy, uint32_t clock, uint8_t out[36]) {
  static const uint8_t kAttenuationGain[16] = {255, 203, 161, 128, 102, 81, 64, 51, 40, 32, 26, 20, 16, 13, 10, 0};
  uint16_t periods[4];
  uint32_t hz100[4];
  for (int ch = 0; ch < 4; ++ch) {
    uint32_t period;
    uint64_t divisor;
    if (ch == 3) {
      const int rate = copy.noise_control & 3;
      if (rate == 3) {  // clocked by tone 2
        periods[3] = periods[2];
        hz100[3] = hz100[2];
      } else {
        periods[3] = static_cast<uint16_t>(16u << rate);
        hz100[3] = static_cast<uint32_t>(static_cast<uint64_t>(clock) * 100 / (32u * periods[3]));
      }
    } else {
      if (copy.flags & (1u << ch)) {
        period = copy.period16[ch];
        if (period == 0) {
          period = 65535;
          divisor = 0x200000;
        } else {
          divisor = 32ull * period;
        }
      } else {
        period = copy.period10[ch];
        if (period == 0) {
          period = copy.zero_means_1024 ? 1024 : 1;
          divisor = copy.zero_means_1024 ? 0x8000 : 32;
        } else {
          divisor = 32ull * period;
        }
      }
      periods[ch] = static_cast<uint16_t>(period);
      hz100[ch] = static_cast<uint32_t>(static_cast<uint64_t>(clock) * 100 / divisor);
    }
    uint8_t gain;
    bool sounding;
    if (copy.flags & (1u << (3 + ch))) {
      const uint32_t g = copy.gain16[ch] > 32767 ? 32767 : copy.gain16[ch];
      gain = static_cast<uint8_t>((g * 255 + 16383) / 32767);
      sounding = g != 0;
    } else {
      const uint8_t a = copy.attenuation[ch] & 15;
      gain = kAttenuationGain[a];
      sounding = a < 15;
    }
    uint8_t flags = sounding ? 1 : 0;
    uint8_t width = 128;
    if (ch < 3) {
      width = static_cast<uint8_t>(copy.width[ch] > 255 ? 255 : copy.width[ch]);
    } else {
      flags = static_cast<uint8_t>(flags | ((copy.noise_control * 16) & 0x30) | (copy.noise_control & 4));
    }
    VoiceRecord(out + 9 * ch, flags, periods[ch], hz100[ch], gain, width);
  }
}

// ---- Link ----------------------------------------------------------------------------

void EmuSoundBoardWrite(const uint8_t* bytes, size_t count) {
  {
    std::lock_guard<std::mutex> lock(sound_queue_lock);
    sound_board_queue.insert(sound_board_queue.end(), bytes, bytes + count);
  }
  sound_gate.Wake();
}

void EmuSoundBoardFeed(uint8_t byte, uint32_t millis) { EmuSoundFrameReceive(byte, millis); }

void EmuSoundFrameReceive(uint8_t byte, uint32_t millis) {
  FrameCollector& c = collector;
  if (c.in_frame && millis - c.last_ms > kGapMs) {
    snd_link_counts.abandoned.fetch_add(1, std::memory_order_relaxed);
    ClearCollector();
  }
  if (!c.in_frame) {
    if (byte != FRAME_START) {
      snd_link_counts.stray.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    ClearCollector();
    c.in_frame = true;
  }
  c.last_ms = millis;
  if (c.count < sizeof c.bytes) c.bytes[c.count++] = byte;
  if (c.count < 3 || c.count != c.bytes[2] + 4) return;

  // Complete. The command runs from a copy, since it may reset the board.
  uint8_t frame[260];
  const uint16_t size = c.count;
  for (uint16_t i = 0; i < size; ++i) frame[i] = c.bytes[i];
  ClearCollector();
  const uint8_t type = frame[1];
  const uint8_t length = frame[2];
  if (!frame_sum_ok(frame, size)) {
    snd_link_counts.bad.fetch_add(1, std::memory_order_relaxed);
    snd_link_counts.last_bad_type.store(type, std::memory_order_relaxed);
    snd_link_counts.last_bad_length.store(length, std::memory_order_relaxed);
    return;
  }
  snd_link_counts.good.fetch_add(1, std::memory_order_relaxed);
  if (type >= 2 && type <= 27 && length < MIN_PAYLOAD[type - 2]) return;  // too short: dropped
  RunCommand(type, frame + 3, length);
}

void EmuSoundFrameSend(uint8_t type, const uint8_t* payload, uint8_t length) {
  if (!board_hooks || !board_hooks->reply) return;
  uint8_t frame[259];
  board_hooks->reply(frame, static_cast<uint16_t>(frame_build(frame, type, payload, length)));
}

// ---- Reset and tick ----------------------------------------------------------------------

void EmuSoundBoardReset(const SoundBoardHooks* hooks, uint8_t hello) {
  // A song cut off by the reset still owns the chip while the voices are
  // reset below, so their writes are dropped as taken.
  const bool song_was_busy = EmuSongBusy();
  master_volume = 255;
  last_master_handed = -1;
  board_hooks = hooks;
  hello_byte = hello;
  ClearCollector();
  EmuSequencesReset(SequenceEnded);
  EmuVoicesInstall(VoiceChipWriter);
  EmuVoicesReset(true);
  EmuVoicesSetNoteEndHandler(NoteEnded);
  EmuSongReset(SongPlayerHooks{EmuChipQueueWriteAt, EmuChipQueueRoom, SampleClockHook, SampleRateHook,
                               EmuSoundFrameSend, SongEnded});
  if (song_was_busy) {
    // As when a song stops: the chip goes back to its standard set-up (behind
    // what the song had queued) and every voice register is written again,
    // else the song's last notes would sound on under the voices.
    EmuChipQueueWriteNow(CHIP_STANDARD, 0);
    EmuChipMirrorClearAccepted();
  }
  EmuSpeechReset(SpeechHooks{EmuChipQueueWriteNow, SpeechEnded});
  ReplyHello();
  start_beep_pending = true;
  EmuVoiceNote(0, 1047, 75);
}

void EmuSoundBoardReboot() { EmuSoundBoardReset(&sound_board_standard_hooks, 0); }

void EmuSoundBoardResetLocked() {
  {
    std::lock_guard<std::mutex> lock(sound_board_lock);
    EmuSoundBoardReset(&sound_board_standard_hooks, 0);
  }
  sound_gate.Wake();  // the start beep needs the board's ticks
}

void EmuSoundRenderOwedLocked() {
  std::lock_guard<std::mutex> guard(sound_rest_lock);
  const int64_t now = EmuNowNs();
  if (sound_rest_from == 0 || now < sound_rest_from) return;
  const int64_t rounds = (now - sound_rest_from) / kPeriodNs + 1;
  // A round renders when its time is more than kNoListenerMs after the last
  // pull, which stands still while the board rests (a pull accounts first).
  const int64_t first_ns = (audio_last_pull.load() + kNoListenerMs + 1) * 1000000;
  int64_t from = 0;
  if (first_ns > sound_rest_from) from = (first_ns - sound_rest_from + kPeriodNs - 1) / kPeriodNs;
  // Nor does it while a recording holds the stream (holds change only after an
  // accounting, so they held for every round owed here).
  if (audio_stream_holds.load() != 0) from = rounds;
  int16_t scratch[48];
  for (int64_t i = from; i < rounds; ++i) EmuAudioRender(scratch, 48);
  sound_rest_from += rounds * kPeriodNs;
}

void EmuSoundBoardTick() {
  if (master_volume != last_master_handed && EmuChipQueueWriteNow(CHIP_MASTER, master_volume)) {
    last_master_handed = master_volume;  // else offered again next tick
  }
  EmuSequenceTick();
  EmuVoiceSynthTick();
  EmuSongTick();
  EmuSpeechTick();
}

uint8_t EmuSoundMasterVolume() { return master_volume; }

// ---- Thread -------------------------------------------------------------------------------

namespace {

// Checked after a round, with the gate armed: nothing queued, nothing sounding.
bool AtRest() {
  if (EmuPaused()) return false;
  {
    std::lock_guard<std::mutex> lock(sound_queue_lock);
    if (!sound_board_queue.empty()) return false;
  }
  std::lock_guard<std::mutex> lock(sound_board_lock);
  return master_volume == last_master_handed && EmuVoicesAtRest() && EmuSongAtRest() && EmuSpeechAtRest();
}

void Rest(std::chrono::steady_clock::time_point& deadline) {
  const int64_t rest_from = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count() + kPeriodNs;
  {
    std::lock_guard<std::mutex> guard(sound_rest_lock);
    sound_rest_from = rest_from;
  }
  sound_gate.RestUntil(INT64_MAX);
  std::lock_guard<std::mutex> render(audio_render_lock);
  EmuSoundRenderOwedLocked();
  std::lock_guard<std::mutex> guard(sound_rest_lock);
  // The next round not yet accounted is due at sound_rest_from.
  deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(sound_rest_from - kPeriodNs));
  sound_rest_from = 0;
}

}  // namespace

void EmuSoundBoardThread() {
  EmuNameThread("sound");
  using Clock = std::chrono::steady_clock;
  {
    std::lock_guard<std::mutex> lock(sound_board_lock);
    EmuSoundBoardReset(&sound_board_standard_hooks, 0);
  }
  std::deque<uint8_t> batch;
  int16_t scratch[48];
  Clock::time_point deadline = Clock::now();
  for (;;) {
    if (EmuWaitWhilePaused()) deadline = Clock::now();
    deadline += std::chrono::nanoseconds(kPeriodNs);
    std::this_thread::sleep_until(deadline);
    {
      std::lock_guard<std::mutex> lock(sound_queue_lock);
      batch.swap(sound_board_queue);
    }
    {
      // One time stamp for the whole millisecond's bytes: the gap rule measures
      // between batches.
      std::lock_guard<std::mutex> lock(sound_board_lock);
      const uint32_t now_ms = EmuMillisNoThrottle();
      for (uint8_t byte : batch) EmuSoundBoardFeed(byte, now_ms);
      EmuSoundBoardTick();
    }
    batch.clear();
    const int64_t now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    if (now_ms - audio_last_pull.load() > kNoListenerMs && audio_stream_holds.load() == 0) {
      // Nobody listens: keep the board's audio time running by itself.
      std::lock_guard<std::mutex> lock(audio_render_lock);
      EmuAudioRender(scratch, 48);
    }
    sound_gate.Arm();
    if (AtRest()) Rest(deadline);
  }
}

void EmuSoundBoardStart() {
  static std::once_flag started;
  std::call_once(started, [] {
    EmuSoundEngineInit(kOutputRate);
    std::thread(EmuSoundBoardThread).detach();
  });
}

// ---- Host views ---------------------------------------------------------------------------

SoundVoiceQuery EmuSoundVoiceState(int voice) {
  std::lock_guard<std::mutex> lock(sound_board_lock);
  return EmuSoundVoiceQuery(voice);
}

void EmuSoundBoardStats(SoundBoardStats* out) {
  out->good = snd_link_counts.good.load(std::memory_order_relaxed);
  out->bad = snd_link_counts.bad.load(std::memory_order_relaxed);
  out->abandoned = snd_link_counts.abandoned.load(std::memory_order_relaxed);
  out->stray = snd_link_counts.stray.load(std::memory_order_relaxed);
  out->chip_writes_refused = EmuChipWritesRefused();
  out->song_waits_late = EmuSongLateCount();
}

std::string EmuSoundLinkErrors() {
  SoundBoardStats s;
  EmuSoundBoardStats(&s);
  if (s.bad == 0 && s.abandoned == 0 && s.stray == 0) return "";
  char text[96];
  std::snprintf(text, sizeof text, "%lu bad, %lu abandoned, %lu stray bytes", static_cast<unsigned long>(s.bad),
                static_cast<unsigned long>(s.abandoned), static_cast<unsigned long>(s.stray));
  return text;
}

void EmuSoundLastBadFrame(uint8_t* type, uint8_t* length) {
  *type = snd_link_counts.last_bad_type.load(std::memory_order_relaxed);
  *length = snd_link_counts.last_bad_length.load(std::memory_order_relaxed);
}
