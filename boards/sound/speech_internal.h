// The sound board's speech: a front end that turns English text (or phoneme
// names) into phoneme codes with stress and pause tags, gives them a pitch
// contour and hands them as chip-queue events to a formant synthesiser on the
// audio side, whose 16 kHz output the generator mixes into its samples.
// The front end runs under sound_board_lock, the synthesiser and mixer under
// audio_render_lock; they share only the chip-write queue and two job numbers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "boards/sound/sound_internal.h"

// ---- Phonemes --------------------------------------------------------------------------------
// Codes 1-39 in ARPAbet order; 1-15 are the vowels; 0 is a pause.
enum PhonemeCode : uint8_t {
  PH_PAUSE = 0, PH_AA, PH_AE, PH_AH, PH_AO, PH_AW, PH_AY, PH_EH, PH_ER, PH_EY, PH_IH, PH_IY, PH_OW, PH_OY,
  PH_UH, PH_UW, PH_B, PH_CH, PH_D, PH_DH, PH_F, PH_G, PH_HH, PH_JH, PH_K, PH_L, PH_M, PH_N, PH_NG, PH_P,
  PH_R, PH_S, PH_SH, PH_T, PH_TH, PH_V, PH_W, PH_Y, PH_Z, PH_ZH
};
constexpr uint8_t kPhonemeCount = 39;
constexpr uint8_t kLastVowel = PH_UW;

enum PhonemeClass : uint8_t {
  CLASS_VOWEL = 0, CLASS_GLIDE, CLASS_LIQUID, CLASS_NASAL, CLASS_VOICELESS_FRICATIVE, CLASS_VOICED_FRICATIVE,
  CLASS_ASPIRATE, CLASS_VOICELESS_STOP, CLASS_VOICED_STOP, CLASS_VOICELESS_AFFRICATE, CLASS_VOICED_AFFRICATE
};

// Pause tags.
constexpr uint8_t kPauseSentence = 0;
constexpr uint8_t kPauseComma = 4;
constexpr uint8_t kPauseQuestion = 8;

#pragma pack(push, 1)
struct PhonemeInfo {
  char name[2];  // second 0 for one-letter names
  uint8_t zero;
  uint8_t cls;
  uint16_t formant[3];  // Hz
  uint16_t second[3];   // the end of a diphthong; 0 for others
  uint8_t ms;
  uint8_t amplitude;
  uint16_t frication_centre;  // Hz; 0 without frication
  uint16_t frication_bandwidth;
};
#pragma pack(pop)
static_assert(sizeof(PhonemeInfo) == 22, "the phoneme entry is 22 bytes");

// The entry of codes 1-39; null for any other.
const PhonemeInfo* EmuPhonemeInfo(uint8_t code);
// Entry 0 (the pause's neutral formants) and 1-39.
const PhonemeInfo& EmuPhonemeEntry(uint8_t code);
// The code of a name of one or two letters (upper case; second 0 for one letter); 0 if none.
uint8_t EmuPhonemeByName(char first, char second);
inline bool EmuPhonemeIsVowel(uint8_t code) { return code >= 1 && code <= kLastVowel; }

// ---- Text data ------------------------------------------------------------------------------
// The pronunciation of an upper-case word (ARPAbet names with stress digits), or null.
const char* EmuSpeechDictionaryLookup(const char* word, size_t n);
size_t EmuSpeechDictionarySize();
const char* EmuSpeechDictionaryWord(size_t index);
// The pronunciation of a letter's name (A-Z).
const char* EmuLetterName(char upper);

struct LetterRule {
  const char* left;
  const char* match;
  const char* right;
  const char* out;
};
// Rule list 0 is for characters that are not letters, 1-26 for A-Z.
const LetterRule* EmuLetterRules(int list, size_t* count);

// The tables made at build time from boards/sound/data/ (speech_tables.cpp in the
// build tree): every rule list in order, list i being [start[i], start[i + 1]); and
// the dictionary sorted by byte order of its words.
struct DictionaryEntry {
  const char* word;
  const char* pronunciation;
};
extern const LetterRule kLetterRules[];
extern const uint16_t kLetterRuleListStart[28];
extern const DictionaryEntry kSpeechDictionary[];
extern const size_t kSpeechDictionaryCount;
// One of the normaliser's words: "zero" to "nineteen" (0-19), then tens 20-90.
const char* EmuNumberWord(unsigned n);
extern const char* const kSpeechStressPrefixes[7];

// ---- Front end (board side, under sound_board_lock) -------------------------------------------
constexpr int kSpeechMaxCodes = 160;
constexpr size_t kSpeechMaxText = 255;

struct SpeechJob {
  char text[256];
  size_t length;
  size_t position;
  uint8_t codes[kSpeechMaxCodes];
  uint8_t tags[kSpeechMaxCodes];
  int count;
};
extern SpeechJob speech_job;

void EmuSpeechStart();                                 // empty job, text kept
void EmuSpeechAppend(uint8_t code, uint8_t tag);       // with the pause merging
void EmuSpeechClosingPause();                          // unless the last code is a pause
bool EmuSpeechNormaliseStep();                         // true when the text is done
void EmuLetterToSound(const char* word, size_t n);
void EmuSpeechAppendWord(const char* words);
void EmuNumberWords(unsigned n);                       // n below 1000
void EmuPhonemeNames(const char* pronunciation);
bool EmuPhonemeString(const char* text, size_t n);     // after the "/"; false: refused

// Front-end states.
enum SpeechState : uint8_t { SPEECH_IDLE = 0, SPEECH_READING, SPEECH_HANDING, SPEECH_WAITING };

void EmuSpeak(const uint8_t* text, size_t n);  // SND_SPEAK; n = 0 stops
void EmuSpeechStop();                          // reason 1
uint8_t EmuSpeechState();
uint32_t EmuSpeechJobNumber();                 // of the last start event

// ---- Prosody ----------------------------------------------------------------------------------
void EmuPhonemesToFrames(const uint8_t* codes, const uint8_t* tags, int n, uint16_t* pitches);
// A code's length in 5 ms frames.
int EmuPhonemeDuration(const uint8_t* codes, const uint8_t* tags, int n, int position);

// ---- Synthesiser (audio side, under audio_render_lock) ---------------------------------------
int16_t EmuSpeechRender();       // next 16 kHz sample of the running job
int16_t EmuSpeechSample();       // with the finish and the tail
bool EmuSpeechRunning();
uint32_t EmuSpeechFinished();    // job number last finished (read by the board side)
int EmuSpeechGathered();         // frames gathered for the next start
