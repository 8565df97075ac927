// Speech on a sound board run by hand: codes shown as text ("HH AH0 L OW1 _4"),
// and a board whose ticks are followed by real audio rendering, so speech
// events travel the chip-write queue to the synthesiser.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boards/sound/speech_internal.h"
#include "tests/boards/sound/sound_test_util.h"

// Codes of the front end's job: vowels with their stress digit, pauses as _tag.
inline std::string ShowCodes(const uint8_t* codes, const uint8_t* tags, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (!s.empty()) s += ' ';
    if (codes[i] == PH_PAUSE) {
      s += "_" + std::to_string(tags[i]);
      continue;
    }
    const PhonemeInfo* info = EmuPhonemeInfo(codes[i]);
    if (!info) {
      s += "?";
      continue;
    }
    s += info->name[0];
    if (info->name[1]) s += info->name[1];
    if (EmuPhonemeIsVowel(codes[i])) s += std::to_string(tags[i]);
  }
  return s;
}

inline std::string ShowJob() { return ShowCodes(speech_job.codes, speech_job.tags, speech_job.count); }

// The codes plain text turns into, with the closing pause; `tokens` counts the
// normaliser's steps.
inline std::string Read(const std::string& text, int* tokens = nullptr) {
  std::lock_guard<std::mutex> lock(sound_board_lock);
  std::memcpy(speech_job.text, text.data(), text.size());
  speech_job.length = text.size();
  EmuSpeechStart();
  int steps = 1;
  while (!EmuSpeechNormaliseStep()) ++steps;
  EmuSpeechClosingPause();
  if (tokens) *tokens = steps;
  return ShowJob();
}

class SpeechBoardTest : public SoundBoardTest {
 protected:
  // One board tick, then one millisecond of audio (48 samples), kept in `audio`.
  void Run(int ms = 1) {
    for (int i = 0; i < ms; ++i) {
      {
        std::lock_guard<std::mutex> lock(sound_board_lock);
        EmuSoundBoardTick();
      }
      Render(48);
      ++now_ms;
    }
  }
  void Render(size_t n) {
    std::vector<int16_t> block(n);
    std::lock_guard<std::mutex> lock(audio_render_lock);
    EmuAudioRender(block.data(), n);
    audio.insert(audio.end(), block.begin(), block.end());
  }
  // Runs until the front end is idle again (at most `limit_ms`); the ms taken.
  int RunUntilIdle(int limit_ms = 20000) {
    int ms = 0;
    while (ms < limit_ms) {
      Run();
      ++ms;
      std::lock_guard<std::mutex> lock(sound_board_lock);
      if (EmuSpeechState() == SPEECH_IDLE) break;
    }
    return ms;
  }
  void Speak(const std::string& text) {
    Bytes payload(text.begin(), text.end());
    Send(SND_SPEAK, payload);
  }
  int PeakFrom(size_t from) const {
    int peak = 0;
    for (size_t i = from; i < audio.size(); ++i) peak = std::max(peak, std::abs(static_cast<int>(audio[i])));
    return peak;
  }
  size_t LastNonZero() const {
    for (size_t i = audio.size(); i > 0; --i) {
      if (audio[i - 1] != 0) return i;
    }
    return 0;
  }
  uint8_t State() {
    std::lock_guard<std::mutex> lock(sound_board_lock);
    return EmuSpeechState();
  }

  std::vector<int16_t> audio;
};
