// The speech front end's job control on the board side: SND_SPEAK starts a job,
// the board tick reads its text a token per millisecond, gives the codes a
// pitch contour, hands them to the synthesiser as chip-queue events and waits
// for the audio side to report the job finished. Under sound_board_lock.
#include <algorithm>
#include <cstring>

#include "boards/sound/speech_internal.h"

namespace {

constexpr int kFramesPerTick = 32;
constexpr uint32_t kJobMask = 0xFFFFFF;

SpeechHooks hooks{};
uint8_t state = SPEECH_IDLE;
// Kept across board resets: a finished number left over from before a reset
// must never match a new job.
uint32_t job_number = 0;
uint16_t pitches[kSpeechMaxCodes];
int handed = 0;
bool stop_pending = false;  // a stop the queue has not taken yet

void Ended(uint8_t reason) {
  if (hooks.ended) hooks.ended(reason);
}

// A stop must reach the audio side before any frame of a later job, so it is
// offered again every tick until the queue takes it.
bool OfferStop() {
  if (stop_pending && hooks.write_now && hooks.write_now(CHIP_SPEECH_STOP, job_number)) stop_pending = false;
  return !stop_pending;
}

void BeginHandOver() {
  EmuPhonemesToFrames(speech_job.codes, speech_job.tags, speech_job.count, pitches);
  handed = 0;
  state = SPEECH_HANDING;
}

void HandOver() {
  for (int sent = 0; handed < speech_job.count && sent < kFramesPerTick; ++sent) {
    const uint32_t pitch = std::min<uint32_t>(pitches[handed] / 2u, 255);
    const uint32_t value = speech_job.codes[handed] | (uint32_t{speech_job.tags[handed]} << 8) | (pitch << 16);
    if (!hooks.write_now || !hooks.write_now(CHIP_SPEECH_FRAME, value)) return;  // queue full: next tick
    ++handed;
  }
  if (handed < speech_job.count) return;
  const uint32_t next = (job_number + 1) & kJobMask;
  if (hooks.write_now && hooks.write_now(CHIP_SPEECH_START, next)) {
    job_number = next;
    state = SPEECH_WAITING;
  }
}

bool EndsPhrase(uint8_t code) { return code == PH_PAUSE; }

}  // namespace

// ---- Prosody -------------------------------------------------------------------------------

void EmuPhonemesToFrames(const uint8_t* codes, const uint8_t* tags, int n, uint16_t* out) {
  int i = 0;
  while (i < n) {
    if (EndsPhrase(codes[i])) {
      out[i] = i > 0 ? out[i - 1] : static_cast<uint16_t>(110 * 210 / 100);
      ++i;
      continue;
    }
    const int a = i;
    int end = a;
    while (end < n && !EndsPhrase(codes[end])) ++end;
    const int c = end - a;
    const int closing_tag = end < n ? tags[end] : kPauseSentence;
    int b = c;  // the last primary-stressed vowel; none: the phrase's end
    for (int j = 0; j < c; ++j) {
      if (EmuPhonemeIsVowel(codes[a + j]) && tags[a + j] == 1) b = j;
    }
    const int l = std::max(1, c - 1 - b);
    for (int j = 0; j < c; ++j) {
      int g = (110 - 25 * j / c) * 210 / 100;
      const uint8_t code = codes[a + j];
      if (EmuPhonemeIsVowel(code)) {
        if (tags[a + j] == 1) g = g * 120 / 100;
        if (tags[a + j] == 2) g = g * 108 / 100;
      }
      if (j > b && closing_tag != kPauseComma) {
        if (closing_tag == kPauseQuestion) {
          g = g * ((25 * (j - b)) / l + 100) / 100;
        } else {
          g = g * (100 - (20 * (j - b)) / l) / 100;
        }
      }
      out[a + j] = static_cast<uint16_t>(g);
    }
    i = end;
  }
}

int EmuPhonemeDuration(const uint8_t* codes, const uint8_t* tags, int n, int position) {
  const uint8_t code = codes[position];
  if (code == PH_PAUSE) return tags[position] == kPauseComma ? 36 : 64;
  int d = EmuPhonemeEntry(code).ms;
  if (EmuPhonemeIsVowel(code)) {
    if (tags[position] == 0) d = d * 6 / 10;
    if (tags[position] == 2) d = d * 9 / 10;
    for (int k = position + 1; k < n; ++k) {
      if (codes[k] == PH_PAUSE) {
        d = d * 14 / 10;  // the phrase's last vowel
        break;
      }
      if (EmuPhonemeIsVowel(codes[k])) break;
    }
  }
  return std::max(2, d / 5);
}

// ---- Jobs ----------------------------------------------------------------------------------

void EmuSpeak(const uint8_t* text, size_t n) {
  if (state != SPEECH_IDLE) EmuSpeechStop();
  if (n == 0) return;
  n = std::min(n, kSpeechMaxText);
  std::memcpy(speech_job.text, text, n);
  speech_job.text[n] = 0;
  speech_job.length = n;
  EmuSpeechStart();
  if (text[0] != '/') {
    state = SPEECH_READING;
    return;
  }
  if (EmuPhonemeString(speech_job.text + 1, n - 1) && speech_job.count > 0) {
    BeginHandOver();
  } else {
    speech_job.count = 0;
    state = SPEECH_IDLE;
    Ended(2);
  }
}

void EmuSpeechStop() {
  stop_pending = true;
  OfferStop();
  state = SPEECH_IDLE;
  Ended(1);
}

uint8_t EmuSpeechState() { return state; }
uint32_t EmuSpeechJobNumber() { return job_number; }

// ---- The link's calls ------------------------------------------------------------------------

void EmuSpeechReset(const SpeechHooks& new_hooks) {
  hooks = new_hooks;
  // Whatever the audio side was saying or gathering before the reset ends now,
  // without a report.
  if (state == SPEECH_HANDING || state == SPEECH_WAITING) stop_pending = true;
  OfferStop();
  state = SPEECH_IDLE;
  speech_job.count = 0;
  handed = 0;
}

void EmuSpeechSpeak(const uint8_t* text, size_t n) { EmuSpeak(text, n); }

void EmuSpeechStopIfSpeaking() {
  if (state != SPEECH_IDLE) EmuSpeechStop();
}

bool EmuSpeechAtRest() { return state == SPEECH_IDLE && !stop_pending; }

void EmuSpeechTick() {
  const bool stop_taken = OfferStop();
  switch (state) {
    case SPEECH_READING:
      if (EmuSpeechNormaliseStep()) {
        if (speech_job.count == 0) {
          state = SPEECH_IDLE;
          Ended(2);
        } else {
          EmuSpeechClosingPause();
          BeginHandOver();
        }
      }
      break;
    case SPEECH_HANDING:
      if (stop_taken) HandOver();
      break;
    case SPEECH_WAITING:
      if (EmuSpeechFinished() == job_number) {
        state = SPEECH_IDLE;
        Ended(0);
      }
      break;
    default: break;
  }
}
