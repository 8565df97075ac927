// The song store: up to 25 unpacked songs kept back to back in 160 KB, the
// upload that stages a song at the top of the store and takes it in on its
// last byte (inflating a gzip member into the free room), and the list and
// delete commands.
#include <cstring>

#include "boards/sound/song_gzip.h"
#include "boards/sound/song_player.h"

// Keeps up to 25 songs unpacked and back to back from offset 0, with slots in store order so the
// last slot marks the used end. An upload is first reserved, which checks id, size, slots and room
// and opens a credit window. Its bytes are then staged at the top of the store, and on the last
// byte TakeIn inflates or moves them down to the used end and adds a slot once the VGM header is
// accepted. Removing a slot closes the gap and tells the player how far later songs moved.
SongStore song_store;

namespace {

// One upload at a time: received counts staged bytes, granted the bytes the sender has been
// allowed so far.
struct Upload {
  bool active;
  uint8_t id;
  uint32_t size;
  uint32_t received;
  uint32_t granted;
};
Upload upload{};

// Songs lie back to back in slot order, so the used end is the last slot's end, or 0 with no
// songs.
uint32_t StoreEnd() {
  if (song_store.count == 0) return 0;
  const SongSlot& last = song_store.slots[song_store.count - 1];
  return last.offset + last.size;
}

// Ten-byte payload: id, status, then length and loop start in milliseconds, both big-endian.
void Answer(uint8_t id, uint8_t status, uint32_t length_ms, uint32_t loop_ms) {
  uint8_t p[10] = {id, status};
  put_be32(p + 2, length_ms);
  put_be32(p + 6, loop_ms);
  EmuSongSend(SND_REPLY_UPLOADED, p, sizeof p);
}

void Credit(uint32_t bytes) {
  uint8_t p[3] = {0};
  put_be16(p + 1, bytes);
  EmuSongSend(SND_REPLY_CREDIT, p, sizeof p);
}

// A credit goes out as a 16-bit field, so one grant is at most 65535 bytes.
uint32_t GrantSize(uint32_t left) { return left < 65535 ? left : 65535; }

// The last byte has come: unpack the staged song into the free room and keep
// it when its header is one the player accepts.
void TakeIn() {
  upload.active = false;
  const uint8_t id = upload.id;
  const uint32_t size = upload.size;
  // The staged bytes lie inside this room, at its top end.
  const uint32_t dest = StoreEnd();
  const uint32_t room = kSongStoreSize - dest;
  uint8_t* staged = song_store.bytes + (kSongStoreSize - size);
  uint32_t length = size;
  // A gzip member is at least 18 bytes and starts 1F 8B; its last four bytes give the unpacked
  // size, little-endian, checked against the store and the free room before inflating.
  if (size > 17 && staged[0] == 0x1F && staged[1] == 0x8B) {
    const uint32_t isize = le32(staged + size - 4);
    if (isize > kSongStoreSize) return Answer(id, UPLOAD_TOO_BIG, 0, 0);
    if (isize > room) return Answer(id, UPLOAD_NO_ROOM, 0, 0);
    size_t inflated = 0;
    const uint8_t result = EmuGzipInflate(staged, size, song_store.bytes + dest, room, &inflated);
    if (result == GZIP_FULL) return Answer(id, UPLOAD_NO_ROOM, 0, 0);
    if (result != GZIP_OK) return Answer(id, UPLOAD_DAMAGED, 0, 0);
    length = static_cast<uint32_t>(inflated);
  } else {
    // memmove because the staged copy can overlap the destination when the song nearly fills the
    // room.
    std::memmove(song_store.bytes + dest, staged, size);
  }
  VgmHeader h;
  if (length < 64 || !EmuVgmReadHeader(song_store.bytes + dest, &h)) return Answer(id, UPLOAD_NOT_A_SONG, 0, 0);
  EmuVgmBound(&h, length);
  // A slot is free: EmuSongReserve refused the upload when all were taken.
  SongSlot& slot = song_store.slots[song_store.count++];
  slot.id = id;
  slot.offset = dest;
  slot.size = length;
  // Samples at 44100 Hz to milliseconds: 441000 samples give 10000 ms.
  slot.length_ms = static_cast<uint32_t>(static_cast<uint64_t>(h.total_samples) * 1000 / kVgmRate);
  slot.loop_start_ms = -1;
  // The loop starts loop_samples before the end: 441000 total with 220500 looped gives 5000 ms.
  if (h.loop_offset != 0 && h.total_samples >= h.loop_samples) {
    slot.loop_start_ms =
        static_cast<int32_t>(static_cast<uint64_t>(h.total_samples - h.loop_samples) * 1000 / kVgmRate);
  }
  // Without a loop, -1 is sent as FFFFFFFF.
  Answer(id, UPLOAD_OK, slot.length_ms, static_cast<uint32_t>(slot.loop_start_ms));
}

}  // namespace

uint32_t EmuSongFreeRoom() { return kSongStoreSize - StoreEnd(); }

int EmuSongFindSlot(uint8_t id) {
  for (int i = 0; i < song_store.count; ++i) {
    if (song_store.slots[i].id == id) return i;
  }
  return -1;
}

void EmuSongRemoveSlot(int index) {
  if (index < 0 || index >= song_store.count) return;
  const SongSlot removed = song_store.slots[index];
  if (EmuSongPlayingKept() && EmuSongPlayingOffset() == static_cast<int>(removed.offset)) {
    EmuSongStopping(SONG_STOPPED);
  }
  const uint32_t tail_from = removed.offset + removed.size;
  // StoreEnd is read before count drops, so it still covers the removed song; the tail slides down
  // over the gap.
  std::memmove(song_store.bytes + removed.offset, song_store.bytes + tail_from, StoreEnd() - tail_from);
  // Later slots move up one place and down by the removed size: removing 100 bytes at offset 0
  // moves a song at 100 to 0.
  for (int i = index; i + 1 < song_store.count; ++i) {
    song_store.slots[i] = song_store.slots[i + 1];
    song_store.slots[i].offset -= removed.size;
  }
  --song_store.count;
  EmuSongKeptMoved(removed.offset, removed.size);
}

void EmuSongStoreReset() {
  song_store.count = 0;
  upload = Upload{};
}

bool EmuSongUploading() { return upload.active; }
void EmuSongCancelUpload() { upload.active = false; }

void EmuSongReserve(uint8_t id, uint32_t size) {
  // A kept song keeps playing unless its own slot is replaced just below.
  if (!EmuSongPlayingKept()) EmuSongStopNow(SONG_STOPPED);
  upload.active = false;
  // Re-uploading an id replaces that song, so its bytes count as free room; an unknown id gives
  // -1, which RemoveSlot ignores.
  EmuSongRemoveSlot(EmuSongFindSlot(id));
  uint8_t status = UPLOAD_OK;
  // Id 255 means every song to EmuSongDelete, so it cannot name one.
  if (size == 0 || id == 255) {
    status = UPLOAD_NOT_A_SONG;
  } else if (size > kSongStoreSize) {
    status = UPLOAD_TOO_BIG;
  } else if (song_store.count >= kSongSlots || EmuSongFreeRoom() < size) {
    status = UPLOAD_NO_ROOM;
  }
  if (status != UPLOAD_OK) return Answer(id, status, 0, 0);
  upload = Upload{true, id, size, 0, GrantSize(size)};
  Credit(upload.granted);
}

void EmuSongUpload(uint8_t, const uint8_t* data, size_t n) {
  if (!upload.active) return;
  const uint32_t left = upload.size - upload.received;
  const uint32_t take = n < left ? static_cast<uint32_t>(n) : left;  // bytes beyond the size are dropped
  std::memcpy(song_store.bytes + (kSongStoreSize - upload.size) + upload.received, data, take);
  upload.received += take;
  if (upload.received == upload.size) return TakeIn();
  // Once the sender has used its grant the next opens: a 100000-byte song gets 65535, then 34465.
  if (upload.received >= upload.granted && upload.granted < upload.size) {
    const uint32_t grant = GrantSize(upload.size - upload.granted);
    upload.granted += grant;
    Credit(grant);
  }
}

void EmuSongDelete(uint8_t id) {
  // Id 255 clears every slot, moving a playing kept song to stopping first.
  if (id != 255) return EmuSongRemoveSlot(EmuSongFindSlot(id));
  if (EmuSongPlayingKept()) EmuSongStopping(SONG_STOPPED);
  song_store.count = 0;
}

void EmuSongList() {
  // Five-byte head, then nine bytes a song; 25 songs give 230 bytes, within the one-byte length.
  uint8_t p[5 + 9 * kSongSlots];
  put_be32(p, EmuSongFreeRoom());
  p[4] = static_cast<uint8_t>(song_store.count);
  for (int i = 0; i < song_store.count; ++i) {
    const SongSlot& s = song_store.slots[i];
    uint8_t* r = p + 5 + 9 * i;
    r[0] = s.id;
    put_be32(r + 1, s.size);
    put_be32(r + 5, s.length_ms);
  }
  EmuSongSend(SND_REPLY_SONGS, p, static_cast<uint8_t>(5 + 9 * song_store.count));
}
