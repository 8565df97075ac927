/*
 * Keeps the firmware's side of the sound board link on port 3. Each command becomes one frame
 * written at once, while replies are gathered by snd_poll_replies into snd_reply_frame, and
 * apply_reply turns each complete frame into fields of snd_replies. Calls that need an answer set
 * a destination or clear a flag, then poll until the reader sets it or a time limit passes. Voice
 * settings are written to voice_params as they are sent, so that snd_service can send them again
 * after a hello. snd_service also feeds a file stream one chunk at a time against the credit the
 * board grants.
 */
#include "firmware/sound/sound_driver.h"

#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/sound/songs.h"

namespace {

// snd_query's limit, 200 ms in microseconds.
constexpr uint32_t QUERY_WAIT_US = 200000;
constexpr uint8_t STREAM_CHUNK_MAX = 254;

// Fields in struct order: width 128 for voices 0 and 1, no sweep, no glide, three envelopes whose
// byte 4 (sustain) is 255, and full loudness for each voice and the board.
constexpr VoiceParams kDefaultVoiceParams = {
    {128, 128},
    {0, 0},
    {0, 0},
    {{0, 0, 0, 0, 255, 0, 0}, {0, 0, 0, 0, 255, 0, 0}, {0, 0, 0, 0, 255, 0, 0}},
    {255, 255, 255},
    255,
};

void command1(uint8_t type, uint8_t a) { snd_command(type, &a, 1); }
void command2(uint8_t type, uint8_t a, uint8_t b) {
  uint8_t p[2] = {a, b};
  snd_command(type, p, 2);
}

void send_pulse(uint8_t voice, uint8_t width, uint16_t rate) {
  uint8_t p[4] = {voice, width, 0, 0};
  put_be16(p + 2, rate);
  snd_command(SND_PULSE, p, 4);
}

void send_glide(uint8_t voice, uint16_t ms) {
  uint8_t p[3] = {voice, 0, 0};
  put_be16(p + 1, ms);
  snd_command(SND_GLIDE, p, 3);
}

void send_envelope(uint8_t voice, const uint8_t wire[7]) {
  uint8_t p[8];
  p[0] = voice;
  std::memcpy(p + 1, wire, 7);
  snd_command(SND_ENVELOPE, p, 8);
}

// After a board restart its voices are at their power-on settings: the
// remembered ones go to it again.
void resend_voice_params() {
  // Pulse and glide exist only for voices 0 and 1; envelope and loudness exist for voices 0 to 2.
  for (uint8_t v = 0; v < 2; v++) {
    send_pulse(v, voice_params.width[v], voice_params.rate[v]);
    send_glide(v, voice_params.glide[v]);
  }
  for (uint8_t v = 0; v < 3; v++) {
    send_envelope(v, voice_params.envelope[v]);
    command2(SND_VOICE_VOLUME, v, voice_params.loudness[v]);
  }
  command1(SND_MASTER_VOLUME, voice_params.master);
}

// A streamed song is fed one frame per call while the board grants credit.
void feed_stream() {
  SoundReplies& r = snd_replies;
  // Nothing is read unless a file stream is running with its file open and the board has granted
  // bytes.
  if (r.stream_state != STREAM_FILE || !r.stream_file_open || r.credit == 0) return;
  // The chunk is the smaller of the credit and 254; credit 1000 reads 254, credit 100 reads 100.
  uint8_t want = r.credit < STREAM_CHUNK_MAX ? static_cast<uint8_t>(r.credit) : STREAM_CHUNK_MAX;
  uint8_t buffer[STREAM_CHUNK_MAX];
  uint8_t got = 0;
  FileResult result = file_read(HANDLE_STREAM, buffer, want, &got);
  if (result == FILE_OK && got > 0)
    song_stream_chunk(buffer, got);
  else
    r.credit = 0;  // the file is done: the board ends the song when its data runs out
}

void reply_event(const uint8_t* p, uint8_t len) {
  SoundReplies& r = snd_replies;
  // An event needs at least its kind and reason bytes.
  if (len < 2) return;
  if (p[0] == SND_EVENT_SONG_ENDED) {
    r.song_ended = 1;
    r.song_end_reason = p[1];
    // 255 stands for an event that did not carry a song id.
    r.song_end_id = len >= 3 ? p[2] : 255;
    // The streamed file is closed and the credit dropped once the board reports the song over.
    if (r.stream_state == STREAM_FILE) snd_stream_end();
  } else if (p[0] == SND_EVENT_SPEECH_ENDED) {
    r.speech_finished = 1;
    r.speech_reason = p[1];
  }
}

// The rows of a list reply: 9 bytes each after a head of `head` bytes whose
// last holds their count, as many as the reply holds and the caller has room
// for; take(k, row) keeps row k. Returns how many were kept.
template <class Take>
uint8_t reply_rows(const uint8_t* p, uint8_t len, uint8_t head, uint8_t capacity, Take take) {
  // The count byte is the head's last byte: byte 4 for songs, after a BE32 of free bytes, and byte
  // 1 for voices, after the source byte.
  uint8_t n = p[head - 1];
  uint8_t stored = 0;
  for (uint8_t i = 0; i < n && stored < capacity; i++) {
    // Kept in 16 bits because head + 9 i passes 255 once i reaches 28. With a song reply of len 23
    // and count 2, rows start at 5 and 14, and 14 + 9 = 23 still fits.
    uint16_t at = static_cast<uint16_t>(head + 9 * i);
    // A row cut short by the frame's length ends the list early.
    if (at + 9 > len) break;
    take(stored++, p + at);
  }
  return stored;
}

void reply_songs(const uint8_t* p, uint8_t len) {
  SoundReplies& r = snd_replies;
  // Only a song_list call in progress sets the destination, so a reply that arrives at another
  // time is dropped.
  if (!r.song_list || len < 5) return;
  if (r.song_list_free) *r.song_list_free = be32(p);
  r.song_list_count = reply_rows(p, len, 5, r.song_list_capacity, [&](uint8_t k, const uint8_t* q) {
    SongEntry& e = r.song_list[k];
    e.id = q[0];
    e.size = be32(q + 1);
    e.length_ms = be32(q + 5);
  });
  // The done flag is set even when no rows were stored, which ends the wait in snd_query.
  r.song_list_done = 1;
}

void reply_voices(const uint8_t* p, uint8_t len) {
  SoundReplies& r = snd_replies;
  // A voice reply with no voices_status call waiting is ignored.
  if (!r.voice_list || len < 2) return;
  if (r.voice_list_source) *r.voice_list_source = p[0];
  r.voice_list_count = reply_rows(p, len, 2, r.voice_list_capacity, [&](uint8_t k, const uint8_t* q) {
    VoiceStatus& s = r.voice_list[k];
    s.flags = q[0];
    s.period = be16(q + 1);
    s.hz100 = be32(q + 3);
    s.gain = q[7];
    s.width = q[8];
  });
  r.voice_list_done = 1;
}

void apply_reply() {
  SoundReplies& r = snd_replies;
  // Frame layout: byte 0 start, byte 1 type, byte 2 payload length, payload from byte 3.
  const uint8_t type = snd_reply_frame[1];
  const uint8_t len = snd_reply_frame[2];
  const uint8_t* p = snd_reply_frame + 3;
  switch (type) {
    case SND_REPLY_HELLO:
      r.hello_seen = 1;
      break;
    case SND_REPLY_EVENT:
      reply_event(p, len);
      break;
    case SND_REPLY_CREDIT:
      if (len < 3) break;
      // Upload credit counts whatever id it carries. Stream credit counts only for the current
      // stream id, so grants meant for an earlier stream are ignored.
      if (r.stream_state == STREAM_UPLOAD ||
          (r.stream_state == STREAM_FILE && p[0] == r.stream_id))
        r.credit += be16(p + 1);
      break;
    case SND_REPLY_REWIND:
      // A rewind names a new stream id, a BE32 file offset and a BE16 credit; the credit replaces
      // the old count instead of adding to it.
      if (len < 7 || r.stream_state != STREAM_FILE || !r.stream_file_open) break;
      r.stream_id = p[0];
      file_rewind(HANDLE_STREAM);
      file_seek(HANDLE_STREAM, static_cast<int32_t>(be32(p + 1)));
      r.credit = be16(p + 5);
      break;
    case SND_REPLY_UPLOADED:
      // Payload byte 0 is not read; status is byte 1, then the BE32 length and BE32 loop point in
      // ms.
      if (len < 10) break;
      r.upload_status = p[1];
      r.upload_length_ms = be32(p + 2);
      r.upload_loop_ms = be32(p + 6);
      r.upload_done = 1;
      break;
    case SND_REPLY_POSITION:
      if (len < 6) break;
      // Any nonzero byte counts as playing.
      r.playing = p[0] != 0;
      r.position_song = p[1];
      r.position_ms = be32(p + 2);
      r.position_ready = 1;
      break;
    case SND_REPLY_SONGS:
      reply_songs(p, len);
      break;
    case SND_REPLY_VOICES:
      reply_voices(p, len);
      break;
    default:
      break;
  }
}

}  // namespace

// Starts at the defaults so that a hello before any setting sends power-on-like values.
VoiceParams voice_params = kDefaultVoiceParams;
SoundReplies snd_replies;
// Sized for the largest frame: start, type, length, 255 payload bytes and a checksum.
uint8_t snd_reply_frame[259];
// How many bytes of snd_reply_frame the reader has gathered so far.
uint16_t snd_reply_fill = 0;

void voice_params_defaults() { voice_params = kDefaultVoiceParams; }

// ---- Link ----------------------------------------------------------------------------------

void snd_command(uint8_t type, const uint8_t* payload, size_t n) {
  uint8_t out[259];
  // Payloads longer than 255 bytes are cut to 255, since the length byte cannot hold more.
  Serial3.write(out, frame_build(out, type, payload, static_cast<uint8_t>(n > 255 ? 255 : n)));
}

void snd_poll_replies() {
  frames_from_port(Serial3, snd_reply_frame, snd_reply_fill, snd_replies.bad_replies, apply_reply);
}

uint8_t snd_query(uint8_t type, uint8_t* flag) {
  // Replies already waiting are applied before the flag is cleared, so only an answer that comes
  // after the request can set it.
  snd_poll_replies();
  *flag = 0;
  snd_command(type, nullptr, 0);
  uint32_t start = EmuMicros();
  for (;;) {
    snd_poll_replies();
    if (*flag) return *flag;
    if (EmuMicros() - start > QUERY_WAIT_US) return 0;
  }
}

void snd_service() {
  // Replies are applied first, so the credit used by feed_stream below is current.
  snd_poll_replies();
  if (snd_replies.hello_seen) {
    // The flag is cleared before the resend, so each hello causes one resend.
    snd_replies.hello_seen = 0;
    resend_voice_params();
  }
  feed_stream();
}

uint32_t snd_bad_reply_count() { return snd_replies.bad_replies; }

// ---- Commands ----------------------------------------------------------------------------

void snd_note(uint8_t voice, uint16_t hz, uint32_t ms) {
  uint8_t p[7] = {voice};
  put_be16(p + 1, hz);
  put_be32(p + 3, ms);
  snd_command(SND_NOTE, p, 7);
}

void beep() { snd_note(0, 1047, 75); }

void key_click_service() {
  // The scanner sets the request on its own thread; take it in one step.
  if (!key_click_request.exchange(0, std::memory_order_relaxed)) return;
  // A key click is one short 999 Hz note on both voice 0 and voice 2.
  snd_note(0, 999, 10);
  snd_note(2, 999, 10);
}

void snd_note_off(uint8_t voice) { command1(SND_VOICE_OFF, voice); }
void snd_start_sequence(uint8_t voice) { command1(SND_SEQ_START, voice); }
void snd_stop_sequence(uint8_t voice) { command1(SND_SEQ_STOP, voice); }
void snd_sequence_loop(uint8_t voice, uint8_t flag) { command2(SND_SEQ_LOOP, voice, flag); }

void snd_send_pairs(uint8_t type, uint8_t voice, const NotePair* pairs, uint8_t n) {
  uint8_t p[1 + 4 * 63];
  // With n = 63 the payload length is 4 × 63 + 1 = 253, which is the most that stays under 255.
  if (n > 63) n = 63;  // L = 4n + 1 must fit one byte
  p[0] = voice;
  for (uint8_t i = 0; i < n; i++) {
    put_be16(p + 1 + 4 * i, pairs[i].hz);
    put_be16(p + 3 + 4 * i, pairs[i].ms);
  }
  snd_command(type, p, 1u + 4u * n);
}

void snd_pwm(uint8_t voice, uint8_t width, double rate) {
  // Hundredths, truncated and kept to 16 bits; a value no integer can hold sends 0.
  double hundredths = rate * 100.0;
  // Example: rate 1.5 gives 150 hundredths. On this unchecked path a result over 65535 or below 0
  // wraps when it is cut to 16 bits.
  int32_t whole = hundredths > -2147483648.0 && hundredths < 2147483648.0 ? static_cast<int32_t>(hundredths) : 0;
  uint16_t rate100 = static_cast<uint16_t>(whole);
  // Voices 2 and above are still sent the command but not remembered, so a hello resend does not
  // restore them.
  if (voice < 2) {
    voice_params.width[voice] = width;
    voice_params.rate[voice] = rate100;
  }
  send_pulse(voice, width, rate100);
}

uint8_t snd_pwm_checked(int32_t voice, int32_t width, double rate) {
  // The rate travels as hundredths in 16 bits.
  if (voice < 0 || voice >= 2 || width < 0 || width >= 256) return 0;
  // The negated test also turns NaN away. The upper bound 655.35 is the largest rate whose
  // hundredths fit in 16 bits.
  if (!(rate >= 0.0) || rate > 655.35) return 0;
  snd_pwm(static_cast<uint8_t>(voice), static_cast<uint8_t>(width), rate);
  return 1;
}

void snd_port(uint8_t voice, uint16_t ms) {
  if (voice < 2) voice_params.glide[voice] = ms;
  send_glide(voice, ms);
}

uint8_t snd_port_checked(int32_t voice, int32_t ms) {
  if (voice < 0 || voice >= 2 || ms < 0 || ms > 65535) return 0;
  snd_port(static_cast<uint8_t>(voice), static_cast<uint16_t>(ms));
  return 1;
}

void snd_envelope(uint8_t voice, uint16_t attack, uint16_t decay, uint8_t sustain, uint16_t release) {
  if (voice >= 3) return;
  // The envelope is written straight into the remembered wire bytes, then sent from them, so the
  // stored copy and what was sent always match.
  uint8_t* wire = voice_params.envelope[voice];
  put_be16(wire, attack);
  put_be16(wire + 2, decay);
  wire[4] = sustain;
  put_be16(wire + 5, release);
  send_envelope(voice, wire);
}

void snd_voice_volume(uint8_t voice, uint8_t level) {
  if (voice >= 3) return;
  voice_params.loudness[voice] = level;
  command2(SND_VOICE_VOLUME, voice, level);
}

void snd_master_volume(uint8_t level) {
  voice_params.master = level;
  command1(SND_MASTER_VOLUME, level);
}

void snd_reset() { snd_command(SND_RESET_VOICES, nullptr, 0); }
void snd_user_reset() { snd_command(SND_REBOOT, nullptr, 0); }
void snd_hello() { snd_command(SND_HELLO, nullptr, 0); }

void speak_text(const char* text, size_t n) {
  snd_command(SND_SPEAK, reinterpret_cast<const uint8_t*>(text), n > 255 ? 255 : n);
  // An empty text gives no end event, so it counts as finished at once.
  snd_replies.speech_finished = n == 0;
}

uint8_t speech_busy(uint8_t* reason) {
  snd_service();
  if (reason) *reason = snd_replies.speech_reason;
  return snd_replies.speech_finished;
}

uint8_t voices_status(uint8_t* source, VoiceStatus* records, uint8_t max) {
  SoundReplies& r = snd_replies;
  r.voice_list = records;
  // At most 4 records are stored, whatever room the caller offers.
  r.voice_list_capacity = max > 4 ? 4 : max;
  r.voice_list_count = 0;
  r.voice_list_source = source;
  uint8_t answered = snd_query(SND_VOICES, &r.voice_list_done);
  // The destination is cleared after the wait so that a late reply cannot write into the caller's
  // array.
  r.voice_list = nullptr;
  r.voice_list_source = nullptr;
  r.voice_list_capacity = 0;
  return answered ? r.voice_list_count : 0;
}

void sound_board_reset() {
  // The stream file is closed before the song stops, then the board deletes every song (id 255)
  // and resets its voices.
  snd_stream_end();
  snd_command(SND_SONG_STOP, nullptr, 0);
  command1(SND_SONG_DELETE, 255);
  snd_reset();
  voice_params_defaults();
  // The defaults already hold master 255; this call sends it to the board as well.
  snd_master_volume(255);
}

// ---- Songs ---------------------------------------------------------------------------------

void snd_stream_end() {
  if (snd_replies.stream_file_open) {
    file_close(HANDLE_STREAM);
    snd_replies.stream_file_open = 0;
  }
  snd_replies.stream_state = STREAM_NONE;
  snd_replies.credit = 0;
}

void song_stream_chunk(const uint8_t* bytes, uint8_t n) {
  uint8_t p[1 + STREAM_CHUNK_MAX];
  if (n > STREAM_CHUNK_MAX) n = STREAM_CHUNK_MAX;
  p[0] = snd_replies.stream_id;
  std::memcpy(p + 1, bytes, n);
  snd_command(SND_SONG_DATA, p, 1u + n);
  // The credit goes down by the bytes sent and stops at 0 instead of wrapping.
  snd_replies.credit = snd_replies.credit > n ? snd_replies.credit - n : 0;
}
