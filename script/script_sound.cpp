#include "script/script_sound.h"

#include <algorithm>

namespace {
constexpr int64_t kSamplesPerMs = 48;
constexpr int64_t kMs = 1000000;
}  // namespace

bool EmuVoiceSounding(const ScriptHost& host, int voice) { return host.voice_state(voice).sounding; }

double EmuVoiceHz(const ScriptHost& host, int voice) {
  ScriptVoice v = host.voice_state(voice);
  return v.sounding ? v.hz : 0.0;
}

int EmuVoiceWidth(const ScriptHost& host, int voice) { return host.voice_state(voice).width; }

double EmuVoiceDuty(const ScriptHost& host, int voice) {
  return EmuVoiceWidth(host, voice) * 100.0 / 256.0;
}

int EmuVoiceGlide(const ScriptHost& host, int voice) {
  return static_cast<int>(host.voice_state(voice).glide_rate >> 16);
}

bool EmuVoicePitchIs(const ScriptHost& host, int voice, double rate) {
  // Far outside 16 bits either way; clamped so the conversion stays defined.
  double hundredths = std::clamp(rate * 100.0 + 0.5, -1e15, 1e15);
  uint16_t wanted = static_cast<uint16_t>(static_cast<int64_t>(hundredths));
  return static_cast<uint16_t>(host.voice_state(voice).glide_rate & 0xFFFF) == wanted;
}

bool EmuRecordSound(const ScriptHost& host, int64_t ms, std::vector<float>& samples) {
  const size_t total = static_cast<size_t>(ms * kSamplesPerMs);
  samples.assign(total, 0.0f);
  // Every sample due by the machine's clock comes here, none taken in between.
  if (host.hold_sound) host.hold_sound(true);
  struct Release {
    const ScriptHost& host;
    ~Release() {
      if (host.hold_sound) host.hold_sound(false);
    }
  } release{host};
  const uint32_t start = host.machine_millis();
  // Nothing on this thread can end a pause while it records, so a paused machine
  // would hold the run for ever: host time bounds the wait.
  const int64_t give_up = host.now_ns() + (4 * ms + 5000) * kMs;
  size_t got = 0;
  while (got < total) {
    uint32_t elapsed = host.machine_millis() - start;
    size_t due = static_cast<size_t>(std::min<uint64_t>(uint64_t{elapsed} * kSamplesPerMs, total));
    if (due > got) {
      host.render_sound(samples.data() + got, due - got);
      got = due;
      continue;
    }
    if (host.now_ns() >= give_up) {
      samples.resize(got);
      return false;
    }
    host.sleep_ns(kMs / 2);
  }
  return true;
}
