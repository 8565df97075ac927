// Inside the sound board: the link, the voices and sequences, the chip and its
// write queue, and the seams to the song player and the speech synthesiser.
// Everything on the board side runs under sound_board_lock; everything on the
// audio side under audio_render_lock. The chip-write queue is the only path
// between the two.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "boards/sound/sound_board.h"
#include "protocol/sound_protocol.h"

extern std::mutex sound_board_lock;
// Recordings holding the audio stream (EmuSoundHoldStream).
extern std::atomic<int> audio_stream_holds;

// ---- Link -----------------------------------------------------------------------------
struct SoundBoardHooks {
  void (*reply)(const uint8_t* bytes, uint16_t count);  // whole reply frames
  void (*reboot)();                                     // SND_REBOOT
};
extern const SoundBoardHooks sound_board_standard_hooks;  // port 3 and EmuSoundBoardReboot

// The smallest payload of types 2 to 27, in type order.
extern const uint8_t MIN_PAYLOAD[26];

void EmuSoundBoardThread();
void EmuSoundBoardFeed(uint8_t byte, uint32_t millis);
void EmuSoundFrameReceive(uint8_t byte, uint32_t millis);  // caller holds sound_board_lock
void EmuSoundFrameSend(uint8_t type, const uint8_t* payload, uint8_t length);
void EmuSoundBoardReset(const SoundBoardHooks* hooks, uint8_t hello);  // caller holds the lock
void EmuSoundBoardReboot();
void EmuSoundBoardTick();  // caller holds the lock
uint8_t EmuSoundMasterVolume();

// ---- Voices and sequences ------------------------------------------------------------------
struct SequencePair {
  uint16_t hz;
  uint16_t ms;
};
constexpr int kSequencePairs = 256;

using ChipWriter = bool (*)(uint8_t reg, uint32_t value);  // true when taken
using VoiceEventHandler = void (*)(uint8_t voice);

void EmuVoicesInstall(ChipWriter writer);               // and clears the mirror's flags
void EmuVoicesSetNoteEndHandler(VoiceEventHandler handler);
void EmuSequencesReset(VoiceEventHandler end_handler);  // clears all three
void EmuVoicesReset(bool full);  // power-on settings; full also zeroes the frequencies
void EmuVoicesSilence();
void EmuVoiceSetFrequency(int voice, float hz);
void EmuVoiceNote(int voice, float hz, uint32_t ms);
void EmuVoiceOff(int voice);
void EmuVoiceSetEnvelope(int voice, uint16_t attack, uint16_t decay, uint8_t sustain, uint16_t release);
void EmuVoiceSetGlide(int voice, uint16_t ms);
void EmuVoiceSetVibrato(int voice, uint8_t width, float rate);
void EmuVoiceSetVolume(int voice, uint8_t level);
void EmuSequenceLoad(int voice, const SequencePair* pairs, int n);
void EmuSequenceAppend(int voice, const SequencePair* pairs, int n);
void EmuSequenceClear(int voice);
void EmuSequenceStart(int voice);
void EmuSequenceStop(int voice);
void EmuSequenceLoop(int voice, uint8_t flag);
void EmuSequencesStopAll();  // each running one reports its end
void EmuSequenceTick();
void EmuVoiceSynthTick();
void EmuChipRegisterWrite(uint8_t reg, uint16_t value);
void EmuChipMirrorClearAccepted();  // every register is written again at the next tick
uint16_t EmuChipMirrorValue(uint8_t reg);
uint32_t EmuChipWritesRefused();
SoundVoiceQuery EmuSoundVoiceQuery(int voice);  // caller holds the lock
int EmuSequenceCount(int voice);                // pairs stored (tests and reports)
bool EmuSequenceRunning(int voice);

// ---- Chip, chip-write queue, audio generator --------------------------------------------------
constexpr uint32_t kChipClock = 3579545;
constexpr uint32_t kOutputRate = 48000;
constexpr uint32_t kChipQueueSize = 2048;
// Chip registers beyond the tone, gain, noise and width registers 0-10.
constexpr uint8_t CHIP_BYTE = 64;         // one byte to the SN76489's own interface
constexpr uint8_t CHIP_CLOCK = 65;        // remember a clock for CHIP_RESTART
constexpr uint8_t CHIP_RESTART = 66;      // feedback mask, register width, zero-means-1024
constexpr uint8_t CHIP_STANDARD = 67;     // restart with the standard settings
constexpr uint8_t CHIP_MASTER = 68;       // master gain
constexpr uint8_t CHIP_SPEECH_FRAME = 69;  // speech events 69-71
constexpr uint8_t CHIP_SPEECH_START = 70;
constexpr uint8_t CHIP_SPEECH_STOP = 71;

struct ChipQueueEntry {
  int32_t time;   // output samples of the generator's sample clock
  uint32_t word;  // bit 31 timed, bits 24-30 register, bits 0-23 value
};

void EmuSoundEngineInit(uint32_t rate);  // also empties the queue and zeroes the clock
bool EmuChipQueuePush(bool timed, int32_t time, uint8_t reg, uint32_t value);
bool EmuChipQueueWriteNow(uint8_t reg, uint32_t value);
bool EmuChipQueueWriteAt(int32_t time, uint8_t reg, uint32_t value);
uint32_t EmuChipQueueRoom();
bool EmuChipQueuePop(int32_t now, ChipQueueEntry* out);
int32_t EmuSoundSampleClock();
uint32_t EmuSoundOutputRate();
void EmuAudioRender(int16_t* samples, size_t n);  // caller holds audio_render_lock
// Board side, under sound_board_lock: true when more ticks would change nothing
// (no note, envelope, glide, sweep or sequence under way, every chip write taken;
// no song playing; no speech job).
bool EmuVoicesAtRest();
bool EmuSongAtRest();
bool EmuSpeechAtRest();
// Called with audio_render_lock held: renders what the sound board thread
// would have rendered for want of a listener while it rested (sound_link.cpp).
void EmuSoundRenderOwedLocked();

// The chip itself (audio side), exposed for the tests and the song player's checks.
void EmuChipStart(uint32_t clock, uint32_t feedback_mask, uint32_t width, bool zero_means_1024);
void EmuChipWrite(uint8_t reg, uint32_t value);  // registers 0-10 and 64
int32_t EmuSn76489Sample();
uint32_t EmuChipTicksPerSample();  // 16.16 fixed point
uint32_t EmuChipLfsr();
int32_t EmuAttenuationGain(int index);  // 0-15
int32_t EmuMasterGain();

// ---- Song player seam -------------------------------------------------------------------------
// The song store and VGM player fill these in; until then the player stays idle
// and its commands do nothing.
struct SongPlayerHooks {
  bool (*write_at)(int32_t time, uint8_t reg, uint32_t value);
  uint32_t (*queue_room)();
  int32_t (*sample_clock)();
  uint32_t (*sample_rate)();
  void (*send)(uint8_t type, const uint8_t* payload, uint8_t length);
  void (*song_ended)(uint8_t reason, uint8_t song_id);
};
// The player's copy of the song's chip registers, for SND_REPLY_VOICES.
struct SongChipCopy {
  uint8_t latched;
  uint16_t period10[3];
  uint8_t attenuation[4];
  uint8_t noise_control;
  uint8_t flags;  // bits 0-2: 16-bit period written; bits 3-6: 16-bit gain written
  uint16_t period16[3];
  uint16_t gain16[4];
  uint16_t width[3];
  uint8_t zero_means_1024;
};
void EmuSongReset(const SongPlayerHooks& hooks);
void EmuSongTick();
bool EmuSongBusy();  // not idle: the song owns the chip
// While a song drives the chip (playing or later): its chip copy and clock; else null.
const SongChipCopy* EmuSongChipView(uint32_t* clock);
uint64_t EmuSongLateCount();
void EmuSongStreamStart(uint8_t loops);
void EmuSongData(uint8_t stream_id, const uint8_t* data, size_t n);
void EmuSongStop();
void EmuSongReserve(uint8_t id, uint32_t size);
void EmuSongPlay(uint8_t id, uint8_t loops, uint32_t start_ms);
void EmuSongSeek(uint32_t ms);
void EmuSongPosition();
void EmuSongDelete(uint8_t id);
void EmuSongList();
// The nine-byte SND_REPLY_VOICES records of a song's four channels.
void EmuSongVoiceRecords(const SongChipCopy& copy, uint32_t clock, uint8_t out[36]);

// ---- Speech seam ------------------------------------------------------------------------------
// The speech front end and synthesiser fill these in; until then nothing speaks.
struct SpeechHooks {
  bool (*write_now)(uint8_t reg, uint32_t value);
  void (*ended)(uint8_t reason);
};
void EmuSpeechReset(const SpeechHooks& hooks);  // board side
void EmuSpeechSpeak(const uint8_t* text, size_t n);  // n = 0 stops
void EmuSpeechStopIfSpeaking();
void EmuSpeechTick();
void EmuSpeechInit(uint32_t rate);                          // audio side
void EmuSpeechEvent(uint8_t reg, uint32_t value);           // registers 69-71
void EmuSpeechMix(int32_t* samples, size_t n);              // adds speech to chip samples
