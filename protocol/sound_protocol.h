// The sound board's frame types, both ways. Frames and numbers follow the
// wire rules of protocol/wire.h.
#pragma once
#include <cstdint>

#include "protocol/wire.h"

enum SoundCommand : uint8_t {
  SND_TONE = 2,            // voice, BE16 Hz (0 = note off)
  SND_NOTE_OFF = 3,        // voice
  SND_SEQ_LOAD = 4,        // voice, n x (BE16 Hz, BE16 ms)
  SND_SEQ_START = 5,       // voice
  SND_SEQ_STOP = 6,        // voice
  SND_SEQ_CLEAR = 7,       // voice
  SND_SEQ_LOOP = 8,        // voice, flag
  SND_NOTE = 9,            // voice, BE16 Hz, BE32 ms
  SND_VOICE_OFF = 10,      // voice
  SND_PULSE = 11,          // voice, width, BE16 sweep rate x 100
  SND_SEQ_APPEND = 12,     // voice, n x (BE16 Hz, BE16 ms)
  SND_ENVELOPE = 14,       // voice, BE16 attack, BE16 decay, sustain, BE16 release
  SND_GLIDE = 16,          // voice, BE16 ms
  SND_VOICE_VOLUME = 17,   // voice, level
  SND_STREAM_START = 19,   // loops
  SND_SONG_DATA = 20,      // stream id, data
  SND_SONG_STOP = 21,
  SND_MASTER_VOLUME = 22,  // level
  SND_SONG_RESERVE = 23,   // song id, BE32 size
  SND_SONG_PLAY = 24,      // song id, loops, BE32 start ms
  SND_SONG_SEEK = 25,      // BE32 ms
  SND_SONG_POSITION = 26,
  SND_SONG_DELETE = 27,    // song id (255 = all)
  SND_SONG_LIST = 28,
  SND_VOICES = 29,
  SND_SPEAK = 30,          // text (L may be 0: stop speaking)
  SND_HELLO = 0x31,
  SND_RESET_VOICES = 0x99,
  SND_REBOOT = 0x9A,
};

enum SoundReply : uint8_t {
  SND_REPLY_HELLO = 128,     // 3, 1, 34, hello byte, 0
  SND_REPLY_EVENT = 130,     // kind, value [, id]
  SND_REPLY_CREDIT = 131,    // stream id, BE16 bytes
  SND_REPLY_REWIND = 132,    // stream id, BE32 offset, BE16 bytes
  SND_REPLY_UPLOADED = 133,  // song id, status, BE32 length ms, BE32 loop start ms
  SND_REPLY_POSITION = 134,  // playing, song id, BE32 ms
  SND_REPLY_SONGS = 135,     // BE32 free, n, n x (id, BE32 size, BE32 length ms)
  SND_REPLY_VOICES = 136,    // source, n, n x 9-byte records
};

// Kinds of SND_REPLY_EVENT.
constexpr uint8_t SND_EVENT_NOTE_ENDED = 0;
constexpr uint8_t SND_EVENT_SEQUENCE_ENDED = 1;
constexpr uint8_t SND_EVENT_SONG_ENDED = 2;
constexpr uint8_t SND_EVENT_SPEECH_ENDED = 3;

// Why a song ended: the value of a SND_EVENT_SONG_ENDED event.
constexpr uint8_t SONG_FINISHED = 0;
constexpr uint8_t SONG_STOPPED = 1;
constexpr uint8_t SONG_BAD = 2;
