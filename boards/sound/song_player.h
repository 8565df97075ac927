// The song store and the VGM player, shared between song_store.cpp (kept
// songs, uploads, the list) and song_player.cpp (the stream ring and the
// player). Everything here runs under sound_board_lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "boards/sound/sound_internal.h"

constexpr uint32_t kSongStoreSize = 0x28000;
constexpr int kSongSlots = 25;
constexpr uint32_t kStreamRingSize = 0x4000;
constexpr int kStreamRestarts = 8;
constexpr uint32_t kVgmRate = 44100;

constexpr uint8_t UPLOAD_OK = 0;
constexpr uint8_t UPLOAD_TOO_BIG = 1;
constexpr uint8_t UPLOAD_NOT_A_SONG = 2;
constexpr uint8_t UPLOAD_DAMAGED = 3;
constexpr uint8_t UPLOAD_NO_ROOM = 4;

// Player states.
enum SongState : uint8_t {
  SONG_IDLE = 0,
  SONG_HEADER = 1,
  SONG_TO_DATA = 2,
  SONG_PREROLL = 3,
  SONG_PLAYING = 4,
  SONG_DATA_BLOCK = 5,
  SONG_ENDING = 6,
  SONG_STOPPING = 7,
};

struct SongSlot {
  uint8_t id;
  uint32_t offset;
  uint32_t size;
  uint32_t length_ms;
  int32_t loop_start_ms;  // -1: no loop
};

struct SongStore {
  uint8_t bytes[kSongStoreSize];
  SongSlot slots[kSongSlots];
  int count;
};
extern SongStore song_store;

// What the player takes from a VGM header. Offsets are file offsets; for a kept
// song they are already bounded by its size.
struct VgmHeader {
  uint32_t version;
  uint32_t clock;         // SN76489 clock (bits 0-29)
  uint32_t setup;         // chip register 66: mask, width << 16, zero-means-1024 << 23
  uint64_t data_start;
  uint64_t data_end;      // 0: unknown
  uint64_t loop_offset;   // 0: none
  uint32_t loop_samples;
  uint32_t total_samples;
};
// header points at 64 bytes or more. False when the song is refused.
bool EmuVgmReadHeader(const uint8_t* header, VgmHeader* out);
// A kept song's offsets bounded by its size: data end at most the size, a loop
// offset outside the data dropped.
void EmuVgmBound(VgmHeader* h, uint64_t size);

uint32_t EmuSongFreeRoom();
void EmuSongRemoveSlot(int index);
int EmuSongFindSlot(uint8_t id);  // -1 when not kept
// Store side of a board reset and of SND_SONG_DATA during an upload.
void EmuSongStoreReset();
bool EmuSongUploading();
void EmuSongUpload(uint8_t stream_id, const uint8_t* data, size_t n);
void EmuSongCancelUpload();

// Player services the store uses.
bool EmuSongPlayingKept();             // a kept song in a state other than 0 and 7
int EmuSongPlayingOffset();            // the kept song's store offset, or -1
void EmuSongKeptMoved(uint32_t from, uint32_t by);  // songs after offset from moved down by bytes
void EmuSongStopNow(uint8_t reason);   // stop at once, with the event
void EmuSongStopping(uint8_t reason);  // state 7: stops once the chip restart is queued
void EmuSongSend(uint8_t type, const uint8_t* payload, uint8_t length);

uint64_t EmuSongStreamDropped();  // stream bytes nothing took
