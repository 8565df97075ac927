// Seam for the speech front end and synthesiser, which come later: nothing
// speaks, SND_SPEAK (already checked and counted by the link) does nothing yet,
// and the generator mixes no speech. The speech parts replace this file.
#include "boards/sound/sound_internal.h"

void EmuSpeechReset(const SpeechHooks&) {}
void EmuSpeechSpeak(const uint8_t*, size_t) {}
void EmuSpeechStopIfSpeaking() {}
void EmuSpeechTick() {}
void EmuSpeechInit(uint32_t) {}
void EmuSpeechEvent(uint8_t, uint32_t) {}
void EmuSpeechMix(int32_t*, size_t) {}
