// Songs: a VGM or VGZ file streamed to the board under its credit, or uploaded
// whole for the board to keep, and the controls of the board's song player.
#include "emulator/board_layer.h"
#include "firmware/files/file_layer.h"
#include "firmware/sound/songs.h"

namespace {

constexpr uint8_t CHUNK_MAX = 254;
constexpr uint32_t CREDIT_WAIT_US = 1000000;
constexpr uint32_t RESULT_WAIT_US = 999999;
constexpr uint32_t POSITION_WAIT_US = 199999;

}  // namespace

FileResult song_stream_start(const char* path, uint8_t loops) {
  snd_stream_end();
  FileResult result = file_open(HANDLE_STREAM, path, FILE_MODE_READ);
  if (result != FILE_OK) return result;
  SoundReplies& r = snd_replies;
  r.stream_file_open = 1;
  r.stream_state = STREAM_FILE;
  r.stream_id = 0;
  r.credit = 0;
  r.song_ended = 0;
  snd_command(SND_STREAM_START, &loops, 1);
  return FILE_OK;
}

void song_reserve(uint8_t id, uint32_t size) {
  snd_stream_end();
  SoundReplies& r = snd_replies;
  r.stream_state = STREAM_UPLOAD;
  r.stream_id = 0;
  r.upload_done = 0;
  uint8_t p[5] = {id};
  put_be32(p + 1, size);
  snd_command(SND_SONG_RESERVE, p, 5);
}

uint8_t song_send_data(const uint8_t* bytes, size_t n) {
  SoundReplies& r = snd_replies;
  size_t sent = 0;
  uint32_t last = EmuMicros();
  while (sent < n) {
    snd_poll_replies();
    if (r.upload_done) return 0;  // the board has answered before the end
    if (r.credit == 0) {
      if (EmuMicros() - last > CREDIT_WAIT_US) return 0;
      continue;
    }
    size_t chunk = n - sent;
    if (chunk > CHUNK_MAX) chunk = CHUNK_MAX;
    if (chunk > r.credit) chunk = r.credit;
    song_stream_chunk(bytes + sent, static_cast<uint8_t>(chunk));
    sent += chunk;
    last = EmuMicros();
  }
  return 1;
}

uint8_t song_wait_result(uint8_t* status, uint32_t* length_ms, uint32_t* loop_ms) {
  SoundReplies& r = snd_replies;
  uint32_t start = EmuMicros();
  for (;;) {
    snd_poll_replies();
    if (r.upload_done || EmuMicros() - start > RESULT_WAIT_US) break;
  }
  r.stream_state = STREAM_NONE;
  r.credit = 0;
  if (!r.upload_done) return 0;
  if (status) *status = r.upload_status;
  if (length_ms) *length_ms = r.upload_length_ms;
  if (loop_ms) *loop_ms = r.upload_loop_ms;
  return 1;
}

FileResult song_play_file(uint8_t id, const char* path, uint8_t* ok, uint8_t* status,
                          uint32_t* length_ms, uint32_t* loop_ms) {
  *ok = 0;
  snd_stream_end();
  FileResult result = file_open(HANDLE_STREAM, path, FILE_MODE_READ);
  if (result != FILE_OK) return result;
  uint32_t size = 0;
  file_available(HANDLE_STREAM, &size);
  song_reserve(id, size);
  uint8_t buffer[CHUNK_MAX];
  for (;;) {
    uint8_t got = 0;
    if (file_read(HANDLE_STREAM, buffer, CHUNK_MAX, &got) != FILE_OK || got == 0) break;
    if (!song_send_data(buffer, got)) break;
  }
  file_close(HANDLE_STREAM);
  *ok = song_wait_result(status, length_ms, loop_ms);
  return FILE_OK;
}

void song_play(uint8_t id, uint8_t loops, uint32_t start_ms) {
  snd_replies.song_ended = 0;
  uint8_t p[6] = {id, loops};
  put_be32(p + 2, start_ms);
  snd_command(SND_SONG_PLAY, p, 6);
}

void song_seek(uint32_t ms) {
  uint8_t p[4];
  put_be32(p, ms);
  snd_command(SND_SONG_SEEK, p, 4);
}

void song_stop() {
  snd_stream_end();
  snd_command(SND_SONG_STOP, nullptr, 0);
}

void song_delete(uint8_t id) { snd_command(SND_SONG_DELETE, &id, 1); }

uint8_t song_list(uint32_t* free_bytes, SongEntry* records, uint8_t max) {
  SoundReplies& r = snd_replies;
  r.song_list = records;
  r.song_list_capacity = max;
  r.song_list_count = 0;
  r.song_list_free = free_bytes;
  uint8_t answered = snd_query(SND_SONG_LIST, &r.song_list_done);
  r.song_list = nullptr;
  r.song_list_free = nullptr;
  r.song_list_capacity = 0;
  return answered ? r.song_list_count : 0;
}

uint8_t song_position(uint8_t* playing, uint8_t* id, uint32_t* ms) {
  SoundReplies& r = snd_replies;
  snd_poll_replies();
  r.position_ready = 0;
  snd_command(SND_SONG_POSITION, nullptr, 0);
  uint32_t start = EmuMicros();
  while (!r.position_ready && EmuMicros() - start <= POSITION_WAIT_US) snd_poll_replies();
  if (playing) *playing = r.playing;
  if (id) *id = r.position_song;
  if (ms) *ms = r.position_ms;
  return r.position_ready;
}
