// The firmware's end of the sound board link (port 3): frame senders, the reply
// reader and its results, the voice settings that are sent again whenever the
// board says hello, and the command calls for notes, beeps, key clicks, voices,
// volume, speech and voice status. Firmware thread only; no lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "protocol/sound_protocol.h"

// ---- Voice settings that survive a board restart ------------------------------------
// 35 bytes, in this order; the envelopes are kept in their wire order (BE16
// attack ms, BE16 decay ms, sustain, BE16 release ms).
struct __attribute__((packed)) VoiceParams {
  uint8_t width[2];        // pulse width of voices 0 and 1
  uint16_t rate[2];        // sweep rate x 100 of voices 0 and 1
  uint16_t glide[2];       // glide ms of voices 0 and 1
  uint8_t envelope[3][7];  // voices 0, 1, 2
  uint8_t loudness[3];     // voices 0, 1, 2
  uint8_t master;          // whole-board loudness
};
static_assert(sizeof(VoiceParams) == 35, "the voice settings are 35 bytes");

extern VoiceParams voice_params;
void voice_params_defaults();

// One note of a sequence: frequency (0 = rest) and duration.
struct NotePair {
  uint16_t hz;
  uint16_t ms;
};

// ---- Reply results -----------------------------------------------------------------------
struct SongEntry {
  uint8_t id;
  uint32_t size;
  uint32_t length_ms;
};

struct VoiceStatus {
  uint8_t flags;   // bit 0 sounding, bit 1 gate on
  uint16_t period;
  uint32_t hz100;  // frequency x 100
  uint8_t gain;
  uint8_t width;
};

// Stream states.
constexpr uint8_t STREAM_NONE = 0;
constexpr uint8_t STREAM_FILE = 1;
constexpr uint8_t STREAM_UPLOAD = 2;

// Written by the reply reader, read by the calls that wait for them. A result
// stays until the next request of the same kind clears it.
struct SoundReplies {
  uint8_t hello_seen = 0;
  uint8_t speech_finished = 1;
  uint8_t speech_reason = 0;
  uint8_t song_ended = 0;
  uint8_t song_end_reason = 0;
  uint8_t song_end_id = 255;  // 255 when the event did not name the song
  uint8_t stream_state = 0;
  uint8_t stream_file_open = 0;
  uint8_t stream_id = 0;    // the stream id whose credit counts
  uint32_t credit = 0;      // bytes the board will take
  uint8_t upload_done = 0;
  uint8_t upload_status = 0;
  uint32_t upload_length_ms = 0;
  uint32_t upload_loop_ms = 0;
  uint8_t position_ready = 0;
  uint8_t playing = 0;
  uint8_t position_song = 0;
  uint32_t position_ms = 0;
  SongEntry* song_list = nullptr;  // destination of a song-list query (null: none)
  uint8_t song_list_capacity = 0;
  uint8_t song_list_count = 0;
  uint8_t song_list_done = 0;
  uint32_t* song_list_free = nullptr;
  VoiceStatus* voice_list = nullptr;  // destination of a voice-status query (null: none)
  uint8_t voice_list_capacity = 0;
  uint8_t voice_list_count = 0;
  uint8_t* voice_list_source = nullptr;
  uint8_t voice_list_done = 0;
  uint32_t bad_replies = 0;  // replies whose checksum failed
};

extern SoundReplies snd_replies;

// The reader's frame in progress (start byte, type, L, payload, checksum).
extern uint8_t snd_reply_frame[259];
extern uint16_t snd_reply_fill;

// ---- Link ------------------------------------------------------------------------------------
// One frame of the type with up to 255 payload bytes.
void snd_command(uint8_t type, const uint8_t* payload, size_t n);
void snd_poll_replies();
// Clears *flag, sends an empty frame of the type and polls until the flag is set
// or 200 ms have passed; gives the flag.
uint8_t snd_query(uint8_t type, uint8_t* flag);
// Replies, the resend after a hello and one chunk of a running stream.
void snd_service();
uint32_t snd_bad_reply_count();

// ---- Commands --------------------------------------------------------------------------------
void snd_note(uint8_t voice, uint16_t hz, uint32_t ms);
void beep();
void key_click_service();
void snd_note_off(uint8_t voice);
void snd_start_sequence(uint8_t voice);
void snd_stop_sequence(uint8_t voice);
void snd_sequence_loop(uint8_t voice, uint8_t flag);
// type, L = 4n + 1, voice, n x (BE16 Hz, BE16 ms); n is cut to 63.
void snd_send_pairs(uint8_t type, uint8_t voice, const NotePair* pairs, uint8_t n);
void snd_pwm(uint8_t voice, uint8_t width, double rate);
uint8_t snd_pwm_checked(int32_t voice, int32_t width, double rate);  // 1 sent, 0 refused
void snd_port(uint8_t voice, uint16_t ms);
uint8_t snd_port_checked(int32_t voice, int32_t ms);  // 1 sent, 0 refused
void snd_envelope(uint8_t voice, uint16_t attack, uint16_t decay, uint8_t sustain, uint16_t release);
void snd_voice_volume(uint8_t voice, uint8_t level);
void snd_master_volume(uint8_t level);
void snd_reset();
void snd_user_reset();
void snd_hello();
void speak_text(const char* text, size_t n);
// Services the link, then gives the speech-finished flag (1: the last text has
// ended or none was sent) and its reason byte.
uint8_t speech_busy(uint8_t* reason);
// Asks the board for its voices; gives the records stored (0 on time-out).
uint8_t voices_status(uint8_t* source, VoiceStatus* records, uint8_t max);
// Back to a quiet board: stream stopped, songs deleted, voices and the
// remembered settings at their defaults.
void sound_board_reset();

// ---- Songs (streamed from a file or kept by the board) ---------------------------------------
// Closes a stream file left open; no stream, no credit.
void snd_stream_end();
// One SND_SONG_DATA frame for the expected stream id (n at most 254); lowers the credit.
void song_stream_chunk(const uint8_t* bytes, uint8_t n);
