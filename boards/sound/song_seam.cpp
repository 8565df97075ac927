// Seam for the song store and VGM player, which come later: the player stays
// idle, so the voices own the chip, SND_REPLY_VOICES reports the voices, and the
// song commands (already checked and counted by the link) do nothing yet. The
// song player replaces this file.
#include "boards/sound/sound_internal.h"

void EmuSongReset(const SongPlayerHooks&) {}
void EmuSongTick() {}
bool EmuSongBusy() { return false; }
const SongChipCopy* EmuSongChipView(uint32_t*) { return nullptr; }
uint64_t EmuSongLateCount() { return 0; }
void EmuSongStreamStart(uint8_t) {}
void EmuSongData(uint8_t, const uint8_t*, size_t) {}
void EmuSongStop() {}
void EmuSongReserve(uint8_t, uint32_t) {}
void EmuSongPlay(uint8_t, uint8_t, uint32_t) {}
void EmuSongSeek(uint32_t) {}
void EmuSongPosition() {}
void EmuSongDelete(uint8_t) {}
void EmuSongList() {}
