// Music strings and songs, on top of the sound driver: a short text of notes
// played as a note sequence on one voice, and VGM/VGZ songs streamed from a file
// or uploaded for the board to keep, with the board's song player controls.
// Firmware thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "firmware/files/drive_ops.h"
#include "firmware/sound/sound_driver.h"

// Upload results the board answers.
constexpr uint8_t UPLOAD_OK = 0;
constexpr uint8_t UPLOAD_TOO_BIG = 1;
constexpr uint8_t UPLOAD_NOT_A_SONG = 2;
constexpr uint8_t UPLOAD_DAMAGED = 3;
constexpr uint8_t UPLOAD_NO_ROOM = 4;

constexpr uint16_t MUSIC_NOTES_MAX = 256;
constexpr uint8_t SEQUENCE_FRAME_PAIRS = 62;

// Parses the text ("t120 l4 o4 c d e f#" and so on) and plays it; a text without
// notes sends nothing.
void play_music_string(const char* text);
// Parses the text into at most MUSIC_NOTES_MAX notes; gives their number, the
// voice and the repeat switch.
uint16_t parse_music_string(const char* text, NotePair* notes, uint8_t* voice, uint8_t* repeat);
// The notes as one SND_SEQ_LOAD and as many SND_SEQ_APPEND frames as needed.
void snd_load_sequence(uint8_t voice, const NotePair* notes, uint16_t count);

// Streaming: the file's bytes flow from snd_service as the board grants credit.
FileResult song_stream_start(const char* path, uint8_t loops);
// Uploading: reserve, send under credit, wait for the board's result.
void song_reserve(uint8_t id, uint32_t size);
uint8_t song_send_data(const uint8_t* bytes, size_t n);  // 1 all sent, 0 gave up
uint8_t song_wait_result(uint8_t* status, uint32_t* length_ms, uint32_t* loop_ms);
FileResult song_play_file(uint8_t id, const char* path, uint8_t* ok, uint8_t* status,
                          uint32_t* length_ms, uint32_t* loop_ms);
// The board's song player.
void song_play(uint8_t id, uint8_t loops, uint32_t start_ms);
void song_seek(uint32_t ms);
void song_stop();
void song_delete(uint8_t id);  // 255: every song
uint8_t song_list(uint32_t* free_bytes, SongEntry* records, uint8_t max);
uint8_t song_position(uint8_t* playing, uint8_t* id, uint32_t* ms);
