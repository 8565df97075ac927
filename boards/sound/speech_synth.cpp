// The speech synthesiser on the audio side: a formant synthesiser at 16 000
// samples a second (glottal pulse and noise sources, three cascaded formant
// resonators and a fixed fourth, a parallel frication path) whose parameters
// change once per 5 ms frame, and the mixer that resamples it to the output
// rate and adds it to the chip's samples. Under audio_render_lock; the board
// side sees only the finished job number.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "boards/sound/speech_internal.h"

namespace {

constexpr int kSamplesPerFrame = 80;  // 5 ms at 16 kHz
constexpr uint32_t kSpeechRate = 16000;
constexpr uint32_t kPhasePerHz = 268435;  // 2^32 / 16 000
constexpr int kTail = 8;
constexpr int kSilentFramesToClear = 6;
// Stored parameter values are kept x 16 so the halfway smoothing keeps detail.
constexpr int kScale = 16;
// The voice bar of voiced closures and the breath on vowels, in the same units
// as the amplitudes (table byte + 1).
constexpr int kVoiceBar = 640 * kScale;
constexpr int kVowelBreath = 160 * kScale;

// ---- Tables --------------------------------------------------------------------------------

struct Tables {
  int16_t cosine[513];
  int16_t radius[256];
  int16_t glottal[256];
  Tables() {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= 512; ++i) cosine[i] = static_cast<int16_t>(std::lround(std::cos(pi * i / 512) * 32767));
    for (int i = 0; i < 256; ++i) {
      radius[i] = static_cast<int16_t>(std::lround(32767 * std::exp(-pi * 8 * i / 16000.0)));
    }
    // One glottal period as a flow derivative: a smooth opening up to index 55,
    // a longer fall to the sharp closing peak at 165, then the closed phase.
    for (int i = 0; i < 256; ++i) {
      double v = 0;
      if (i <= 55) {
        v = 2731 * (1 - std::cos(pi * i / 55)) / 2;
      } else if (i <= 165) {
        const double t = (i - 55) / 110.0;
        v = 2731 - (2731 + 7995) * (1 - std::cos(pi * t / 2));
      }
      glottal[i] = static_cast<int16_t>(std::lround(v));
    }
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

// A 2-pole resonator with coefficients in 1/16384.
struct Resonator {
  int32_t a = 0, b = 0, c = 16384;
  int32_t y1 = 0, y2 = 0;
  void Set(int hz, int bandwidth) {
    const int64_t k = T().cosine[std::min(std::max(hz, 0), 7800) * 64 / 1000];
    const int64_t r = T().radius[std::min(std::max(bandwidth, 0), 2040) / 8];
    constexpr int64_t kUnit = int64_t{32767} * 32767;
    a = static_cast<int32_t>(2 * r * k * 16384 / kUnit);
    b = static_cast<int32_t>(-(r * r * 16384 / kUnit));
    c = 16384 - a - b;
  }
  int32_t Step(int32_t x) {
    const int64_t y = (int64_t{c} * x + int64_t{a} * y1 + int64_t{b} * y2) >> 14;
    const int32_t out = static_cast<int32_t>(std::clamp<int64_t>(y, -(1 << 24), 1 << 24));
    y2 = y1;
    y1 = out;
    return out;
  }
  void Clear() { y1 = y2 = 0; }
};

struct Params {
  int f[3];  // formants, Hz x 16
  int bw[3];
  int av, af, as;  // x 16
};

struct Synth {
  // Gathering for the next start.
  uint8_t gathered_codes[kSpeechMaxCodes];
  uint8_t gathered_tags[kSpeechMaxCodes];
  uint16_t gathered_pitch[kSpeechMaxCodes];
  int gathered = 0;
  // The job.
  uint8_t codes[kSpeechMaxCodes];
  uint8_t tags[kSpeechMaxCodes];
  uint16_t pitch[kSpeechMaxCodes];
  int count = 0;
  uint32_t job = 0;
  bool running = false;
  int current = -1;
  int sub = 0;           // sub-phase of a stop or affricate
  int sub_left = 0;      // frames left in it
  int phone_frames = 0;  // the phoneme's length
  int phone_done = 0;    // frames of it already begun
  int sample_in_frame = 0;
  Params target{};
  Params now{};
  int pitch16 = 0;
  int frication_hz = 3000, frication_bw = 1000;
  Resonator formant[3], fixed4, frication;
  uint32_t phase = 0;
  int32_t source = 0;
  uint32_t noise_register = 0x12345678u;
  int32_t noise_average = 0, noise_integral = 0;
  int silent_frames = 0;
  int tail = 0;
  // Mixer.
  uint32_t rate = kOutputRate;
  int32_t history[8] = {};
  int mix_phase = 0;
  uint32_t position = 0;
  int32_t previous = 0, last = 0;
};

Synth synth;
std::atomic<uint32_t> finished{0};

constexpr int16_t kTaps[24] = {-19, -54, 16,   283,   499,  91,   -1133, -2153, -1001, 3482, 9900,  14666,
                               14666, 9900,    3482, -1001, -2153, -1133, 91,   499,   283,   16,   -54,   -19};

bool IsStop(uint8_t cls) { return cls == CLASS_VOICELESS_STOP || cls == CLASS_VOICED_STOP; }
bool IsAffricate(uint8_t cls) { return cls == CLASS_VOICELESS_AFFRICATE || cls == CLASS_VOICED_AFFRICATE; }
bool IsVoicedObstruent(uint8_t cls) { return cls == CLASS_VOICED_STOP || cls == CLASS_VOICED_AFFRICATE; }

// Frames of sub-phase `sub` of the current phoneme; 0 when it has no such phase.
int SubPhaseFrames(uint8_t cls, int duration, int sub) {
  if (IsStop(cls)) {
    if (sub == 0) return duration - 4 > 4 ? duration - 4 : 2;
    if (sub == 1) return 2;
    if (sub == 2) return cls == CLASS_VOICELESS_STOP ? 8 : 1;
    return 0;
  }
  if (IsAffricate(cls)) {
    if (sub == 0) return std::max(1, duration * 4 / 10);
    if (sub == 1) return std::max(1, duration * 6 / 10);
    if (sub == 2) return 1;
    return 0;
  }
  return sub == 0 ? duration : 0;
}

// The formants of the next sound that is a vowel, glide, liquid or nasal in
// the phrase; AH's when there is none.
const uint16_t* NextSonorant(const Synth& s) {
  for (int i = s.current + 1; i < s.count && s.codes[i] != PH_PAUSE; ++i) {
    const PhonemeInfo& info = EmuPhonemeEntry(s.codes[i]);
    if (info.cls <= CLASS_NASAL) return info.formant;
  }
  return EmuPhonemeEntry(PH_AH).formant;
}

void SetFormants(Params& p, const uint16_t* hz) {
  for (int i = 0; i < 3; ++i) p.f[i] = hz[i] * kScale;
}

void FrameTargets(Synth& s) {
  const uint8_t code = s.codes[s.current];
  const PhonemeInfo& info = EmuPhonemeEntry(code);
  Params& t = s.target;
  const int amp = (info.amplitude + 1) * kScale;
  t.bw[0] = 90 * kScale;
  t.bw[1] = 110 * kScale;
  t.bw[2] = 170 * kScale;
  t.av = t.af = t.as = 0;
  s.frication_hz = info.frication_centre ? info.frication_centre : 3000;
  s.frication_bw = info.frication_centre ? info.frication_bandwidth : 1000;
  if (code == PH_PAUSE) return;  // formants stay where they are, all quiet
  const bool voiced = IsVoicedObstruent(info.cls);
  switch (info.cls) {
    case CLASS_VOWEL:
      SetFormants(t, info.formant);
      if (info.second[0] != 0) {
        // A diphthong glides to its second set between 25 % and 87.5 % of its frames.
        const int at = s.phone_done * 256 / std::max(1, s.phone_frames);
        const int mix = std::clamp((at - 64) * 256 / (224 - 64), 0, 256);
        for (int i = 0; i < 3; ++i) {
          t.f[i] = (info.formant[i] * 256 + (info.second[i] - info.formant[i]) * mix) * kScale / 256;
        }
      }
      t.av = amp;
      t.as = kVowelBreath;
      break;
    case CLASS_GLIDE:
    case CLASS_LIQUID:
      SetFormants(t, info.formant);
      t.av = amp;
      break;
    case CLASS_NASAL:
      SetFormants(t, info.formant);
      t.av = amp;
      t.bw[0] = 200 * kScale;
      t.bw[1] = 350 * kScale;
      t.bw[2] = 450 * kScale;
      break;
    case CLASS_VOICELESS_FRICATIVE:
      SetFormants(t, info.formant);
      t.af = amp;
      break;
    case CLASS_VOICED_FRICATIVE:
      SetFormants(t, info.formant);
      t.af = amp;
      t.av = amp * 6 / 10;
      break;
    case CLASS_ASPIRATE:
      SetFormants(t, NextSonorant(s));
      t.as = amp;
      t.bw[0] = 300 * kScale;
      break;
    default:  // stops and affricates
      if (s.sub == 0) {
        t.f[0] = 250 * kScale;
        t.f[1] = info.formant[1] * kScale;
        t.f[2] = info.formant[2] * kScale;
        t.av = voiced ? kVoiceBar : 0;
      } else if (s.sub == 1) {
        SetFormants(t, NextSonorant(s));
        t.af = amp;
        t.av = voiced ? amp / 3 : 0;
      } else {
        SetFormants(t, NextSonorant(s));
        t.bw[0] = (voiced ? 90 : 250) * kScale;
        t.av = voiced ? amp / 3 : 0;
        t.as = voiced ? 0 : amp * 7 / 10;
      }
      break;
  }
}

int Halfway(int now, int target) {
  const int d = target - now;
  return now + (d + (d > 0) - (d < 0)) / 2;
}

void ClearMemories(Synth& s) {
  for (Resonator& r : s.formant) r.Clear();
  s.fixed4.Clear();
  s.frication.Clear();
  s.source = 0;
  s.noise_average = 0;
  s.noise_integral = 0;
}

// Starts the next 5 ms frame; false when the job has no more.
bool NewFrame(Synth& s) {
  while (s.sub_left == 0) {
    const uint8_t cls = s.current >= 0 ? EmuPhonemeEntry(s.codes[s.current]).cls : 0;
    const int next_sub = s.current >= 0 ? SubPhaseFrames(cls, s.phone_frames, s.sub + 1) : 0;
    if (next_sub > 0) {
      ++s.sub;
      s.sub_left = next_sub;
      break;
    }
    if (++s.current >= s.count) return false;
    s.phone_frames = EmuPhonemeDuration(s.codes, s.tags, s.count, s.current);
    s.phone_done = 0;
    s.sub = 0;
    s.sub_left = SubPhaseFrames(EmuPhonemeEntry(s.codes[s.current]).cls, s.phone_frames, 0);
  }
  FrameTargets(s);
  Params& p = s.now;
  for (int i = 0; i < 3; ++i) {
    p.f[i] = Halfway(p.f[i], s.target.f[i]);
    p.bw[i] = Halfway(p.bw[i], s.target.bw[i]);
  }
  p.av = Halfway(p.av, s.target.av);
  p.af = Halfway(p.af, s.target.af);
  p.as = Halfway(p.as, s.target.as);
  const int pitch_target = s.pitch[s.current] * kScale;
  s.pitch16 += (pitch_target - s.pitch16) / 8;
  for (int i = 0; i < 3; ++i) s.formant[i].Set(p.f[i] / kScale, p.bw[i] / kScale);
  s.frication.Set(s.frication_hz, s.frication_bw);
  if (p.av == 0 && p.af == 0 && p.as == 0) {
    if (++s.silent_frames >= kSilentFramesToClear) ClearMemories(s);
  } else {
    s.silent_frames = 0;
  }
  --s.sub_left;
  ++s.phone_done;
  return true;
}

void StartJob(Synth& s, uint32_t job) {
  s.job = job;
  s.count = s.gathered;
  std::memcpy(s.codes, s.gathered_codes, static_cast<size_t>(s.count));
  std::memcpy(s.tags, s.gathered_tags, static_cast<size_t>(s.count));
  std::memcpy(s.pitch, s.gathered_pitch, sizeof(uint16_t) * static_cast<size_t>(s.count));
  s.gathered = 0;
  if (s.count == 0) {
    s.running = false;
    finished.store(job, std::memory_order_release);
    return;
  }
  s.running = true;
  s.current = -1;
  s.sub = 0;
  s.sub_left = 0;
  s.sample_in_frame = 0;
  s.silent_frames = 0;
  // Neutral start: the pause's formants, default bandwidths, silence.
  s.now = Params{};
  SetFormants(s.now, EmuPhonemeEntry(PH_PAUSE).formant);
  s.now.bw[0] = 90 * kScale;
  s.now.bw[1] = 110 * kScale;
  s.now.bw[2] = 170 * kScale;
  s.target = s.now;
  s.pitch16 = s.pitch[0] * kScale;
  s.phase = 0;
  s.noise_register = 0x12345678u;
  ClearMemories(s);
  s.fixed4.a = 29907;
  s.fixed4.b = -14863;
  s.fixed4.c = 1340;
}

}  // namespace

void EmuSpeechInit(uint32_t rate) {
  T();  // the tables are built here, not on the first spoken sample
  synth.rate = rate ? rate : kOutputRate;
  synth.running = false;
  synth.gathered = 0;
  synth.tail = 0;
  synth.mix_phase = 0;
  synth.position = 0;
  synth.previous = synth.last = 0;
  std::memset(synth.history, 0, sizeof synth.history);
}

void EmuSpeechEvent(uint8_t reg, uint32_t value) {
  switch (reg) {
    case CHIP_SPEECH_FRAME:
      if (synth.gathered < kSpeechMaxCodes) {
        synth.gathered_codes[synth.gathered] = static_cast<uint8_t>(value & 0xFF);
        synth.gathered_tags[synth.gathered] = static_cast<uint8_t>((value >> 8) & 0xFF);
        synth.gathered_pitch[synth.gathered] = static_cast<uint16_t>(((value >> 16) & 0xFF) * 2);
        ++synth.gathered;
      }
      break;
    case CHIP_SPEECH_START: StartJob(synth, value & 0xFFFFFF); break;
    case CHIP_SPEECH_STOP:
      synth.running = false;
      synth.gathered = 0;
      finished.store(value & 0xFFFFFF, std::memory_order_release);
      break;
    default: break;
  }
}

int16_t EmuSpeechRender() {
  Synth& s = synth;
  if (!s.running) return 0;
  if (s.sample_in_frame == 0 && !NewFrame(s)) {
    s.running = false;
    return 0;
  }
  s.sample_in_frame = (s.sample_in_frame + 1) % kSamplesPerFrame;
  const Tables& tables = T();

  // Sources.
  s.phase += static_cast<uint32_t>(s.pitch16 / kScale) * kPhasePerHz;
  const int32_t pulse = tables.glottal[s.phase >> 24];
  s.source += (pulse - s.source) * 200 / 256;
  const uint32_t out_bit = s.noise_register & 1u;
  s.noise_register >>= 1;
  if (out_bit) s.noise_register ^= 0xD0000001u;
  const int32_t noise = static_cast<int32_t>(s.noise_register >> 21) - 1024;

  // Cascade: voicing and aspiration through the formants.
  const Params& p = s.now;
  int32_t x = s.source * (p.av / kScale) / 2048 + noise * (p.as / kScale) / 512;
  for (Resonator& r : s.formant) x = r.Step(x);
  x = s.fixed4.Step(x);

  // Parallel frication: noise shaped towards the low end, then its resonator.
  s.noise_average += (noise - s.noise_average) / 2;
  s.noise_integral += noise / 4 - s.noise_integral / 16;
  int32_t f = (s.noise_average * 160 + s.noise_integral * 16 + noise * 13) / 256;
  f = f * (p.af / kScale) / 256;
  if (s.frication_bw < 3000) f = s.frication.Step(f);
  const int64_t sum = int64_t{x} + int64_t{f} * 115 / 256;
  return static_cast<int16_t>(std::clamp<int64_t>(sum * 125 / 32, -32767, 32767));
}

int16_t EmuSpeechSample() {
  Synth& s = synth;
  if (s.running) {
    const int16_t sample = EmuSpeechRender();
    if (s.running) {
      s.tail = kTail;
      return sample;
    }
    finished.store(s.job, std::memory_order_release);
    return 0;
  }
  if (s.tail > 0) --s.tail;
  return 0;
}

void EmuSpeechMix(int32_t* samples, size_t n) {
  Synth& s = synth;
  if (!s.running && s.tail == 0) return;
  if (s.rate == kOutputRate) {
    for (size_t k = 0; k < n; ++k) {
      if (s.mix_phase == 0) {
        std::memmove(s.history + 1, s.history, sizeof(int32_t) * 7);
        s.history[0] = EmuSpeechSample();
      }
      int32_t acc = 0;
      for (int m = 0; m < 8; ++m) acc += s.history[m] * kTaps[s.mix_phase + 3 * m];
      samples[k] += (acc >> 14) * 11 / 8;
      s.mix_phase = (s.mix_phase + 1) % 3;
    }
    return;
  }
  for (size_t k = 0; k < n; ++k) {
    s.position += kSpeechRate;
    while (s.position >= s.rate) {
      s.position -= s.rate;
      s.previous = s.last;
      s.last = EmuSpeechSample();
    }
    const int32_t v =
        s.previous + static_cast<int32_t>(int64_t{s.last - s.previous} * s.position / s.rate);
    samples[k] += v * 11 / 8;
  }
}

bool EmuSpeechRunning() { return synth.running; }
uint32_t EmuSpeechFinished() { return finished.load(std::memory_order_acquire); }
int EmuSpeechGathered() { return synth.gathered; }
