// The sound board as the script runner reads it: its voices, and its output
// rendered at once or recorded as the machine plays it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/script_host.h"

// Voice readings (voice 0 to 2); the host table must have voice_state.
bool EmuVoiceSounding(const ScriptHost& host, int voice);
double EmuVoiceHz(const ScriptHost& host, int voice);  // 0 while silent
int EmuVoiceWidth(const ScriptHost& host, int voice);
double EmuVoiceDuty(const ScriptHost& host, int voice);  // width x 100 / 256
int EmuVoiceGlide(const ScriptHost& host, int voice);    // ms
// Whether the voice's pulse-width sweep rate (hundredths of Hz, 16 bits) is rate.
bool EmuVoicePitchIs(const ScriptHost& host, int voice, double rate);

// The longest wav or record a script may ask for: 10 minutes of samples.
constexpr int64_t kMaxSoundMs = 600000;

// Records ms of sound as it plays, paced by the machine's millisecond clock, so
// a pause holds the recording. While the machine clock stands still for longer
// than four times ms plus 5 s of host time the recording gives up: false, with
// what was recorded so far in samples. Needs render_sound and machine_millis.
bool EmuRecordSound(const ScriptHost& host, int64_t ms, std::vector<float>& samples);
