// The board's three voices as the firmware plays them: voices 0 and 1 are pulse
// tones with a width, a width sweep and a glide; voice 2 is noise clocked by
// tone 2. Each has an ADSR envelope, a loudness, a timed note and a sequence of
// up to 256 (Hz, ms) pairs. Once a millisecond the board tick turns them into
// chip register writes through a mirror that skips unchanged values.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "boards/sound/sound_internal.h"

namespace {

enum EnvelopeState : uint8_t { ENV_OFF = 0, ENV_ATTACK, ENV_DECAY, ENV_SUSTAIN, ENV_RELEASE };

// FactorFor raises this to the power 1/ms, so multiplying the remaining distance by the factor
// once per tick leaves a thousandth of it after ms ticks. For example, 100 ms gives a factor of
// about 0.933.
constexpr float kLnThousandth = -6.9077554f;  // ln 0.001: a thousandth of the way left after ms ticks
// Within this distance, a decay snaps to the sustain level and a release snaps to zero and
// ENV_OFF. Without it, the exponential curves would never finish.
constexpr float kSettled = 0.0001f;

// Levels are 0..1 and frequencies are in Hz. Each per-tick step is applied once a millisecond.
// ticks_left is a pending timed note's remaining ticks, and 0 means no timed note.
struct Voice {
  uint16_t attack_ms = 0;
  float attack_step = 0.0f;
  float decay_factor = 0.0f;
  float sustain = 1.0f;
  float release_factor = 0.0f;
  float loudness = 1.0f;
  uint16_t glide_ms = 0;
  uint8_t width = 128;
  float sweep_step = 0.0f;
  uint16_t sweep_rate100 = 0;
  float sweep_phase = 0.0f;
  uint8_t gate = 0;
  uint8_t state = ENV_OFF;
  float level = 0.0f;
  float current = 0.0f;
  float target = 0.0f;
  float glide_step = 0.0f;
  uint32_t ticks_left = 0;
};

// started is false until the first tick after a start, which begins pair index. ticks_left counts
// the current pair's milliseconds.
struct Sequence {
  SequencePair pairs[kSequencePairs];
  uint16_t count;
  uint16_t index;
  bool running;
  bool started;
  bool loop;
  uint32_t ticks_left;
};

Voice voices[3];
Sequence sequences[3];

// Holds the last value offered for chip registers 0..10 and whether the chip writer took it. A
// value is sent again only if it changed or was refused.
struct Mirror {
  uint16_t value[11];
  bool accepted[11];
};
Mirror mirror{};
// Whether the last voice tick wrote a chip register (a new value, or a refused
// one offered again): a tick that wrote nothing leaves everything as it was.
bool voice_tick_wrote = true;
std::atomic<uint32_t> writes_refused{0};

// While this is null, every register write counts as refused.
ChipWriter chip_writer = nullptr;
VoiceEventHandler note_end_handler = nullptr;
VoiceEventHandler sequence_end_handler = nullptr;

bool ValidVoice(int voice) { return voice >= 0 && voice <= 2; }
bool PulseVoice(int voice) { return voice == 0 || voice == 1; }

// A zero time gives factor 0, so a decay reaches sustain and a release reaches silence in one
// tick.
float FactorFor(uint16_t ms) { return ms ? expf(kLnThousandth / static_cast<float>(ms)) : 0.0f; }

// A pending timed note ends with its note-ended event.
void CancelTimedNote(int voice) {
  // The note-ended event fires only when a timed note was actually pending.
  if (voices[voice].ticks_left == 0) return;
  voices[voice].ticks_left = 0;
  if (note_end_handler) note_end_handler(static_cast<uint8_t>(voice));
}

void SequenceEnded(int voice) {
  if (sequence_end_handler) sequence_end_handler(static_cast<uint8_t>(voice));
}

// Gain is level times loudness scaled to 0..32767 and rounded; level 1 at loudness 0.5 gives
// 16384. The period register is left alone while the frequency is 0, and frequencies are capped at
// 20 kHz.
void ApplyVoice(int voice) {
  Voice& v = voices[voice];
  int32_t gain = static_cast<int32_t>(v.level * v.loudness * 32767.0f + 0.5f);
  EmuChipRegisterWrite(static_cast<uint8_t>(voice < 2 ? 3 + voice : 6), static_cast<uint16_t>(std::clamp(gain, 0, 32767)));
  if (v.current > 0.0f) {
    float period = static_cast<float>(kChipClock) / (std::min(v.current, 20000.0f) * 32.0f) + 0.5f;
    uint16_t p = period >= 65535.0f ? 65535 : static_cast<uint16_t>(period);
    EmuChipRegisterWrite(static_cast<uint8_t>(voice), p);
  }
  if (!PulseVoice(voice)) return;
  // With a sweep, width follows a triangle over 64..191. At a rate of 2 Hz, the phase steps 0.002
  // per tick, so one cycle takes 500 ticks.
  if (v.sweep_step == 0.0f) {
    EmuChipRegisterWrite(static_cast<uint8_t>(8 + voice), v.width);
  } else {
    v.sweep_phase += v.sweep_step;
    if (v.sweep_phase >= 1.0f) v.sweep_phase -= 1.0f;
    float triangle = v.sweep_phase < 0.5f ? 2.0f * v.sweep_phase : 2.0f - 2.0f * v.sweep_phase;
    EmuChipRegisterWrite(static_cast<uint8_t>(8 + voice), static_cast<uint16_t>(triangle * 127.0f + 64.0f + 0.5f));
  }
}

void EnvelopeTick(Voice& v) {
  switch (v.state) {
    case ENV_OFF: v.level = 0.0f; break;
    case ENV_ATTACK:
      // Attack rises linearly from whatever level the voice had. A zero attack jumps straight to
      // full level and starts the decay.
      if (v.attack_ms) {
        v.level += v.attack_step;
        if (v.level >= 1.0f) {
          v.state = ENV_DECAY;
          v.level = 1.0f;
        }
      } else {
        v.state = ENV_DECAY;
        v.level = 1.0f;
      }
      break;
    case ENV_DECAY:
      v.level = (v.level - v.sustain) * v.decay_factor + v.sustain;
      if (std::fabs(v.level - v.sustain) < kSettled) {
        v.state = ENV_SUSTAIN;
        v.level = v.sustain;
      }
      break;
    case ENV_SUSTAIN: v.level = v.sustain; break;
    case ENV_RELEASE:
      v.level *= v.release_factor;
      if (v.level < kSettled) {
        v.level = 0.0f;
        v.state = ENV_OFF;
      }
      break;
  }
}

void StartPair(int voice) {
  Sequence& s = sequences[voice];
  const SequencePair& pair = s.pairs[s.index];
  EmuVoiceSetFrequency(voice, pair.hz);
  s.started = true;
  // A zero-length pair still lasts one tick. A pair of 0 Hz turns the voice off, which gives a
  // rest.
  s.ticks_left = pair.ms ? pair.ms : 1;
}

// Stops a running sequence as a load or clear does.
void StopForReplace(int voice) {
  Sequence& s = sequences[voice];
  // Only a running sequence is released and reports its end. An idle one ends silently.
  if (!s.running) return;
  EmuVoiceOff(voice);
  s.running = false;
  s.started = false;
  SequenceEnded(voice);
}

void StorePairs(Sequence& s, const SequencePair* pairs, int n) {
  // Pairs beyond kSequencePairs are dropped without notice.
  for (int i = 0; i < n && s.count < kSequencePairs; ++i) s.pairs[s.count++] = pairs[i];
}

}  // namespace

// ---- Installation and resets ----------------------------------------------------------

void EmuVoicesInstall(ChipWriter writer) {
  chip_writer = writer;
  // A new writer has not seen any register, so each one is offered to it on its next write.
  EmuChipMirrorClearAccepted();
}

void EmuVoicesSetNoteEndHandler(VoiceEventHandler handler) { note_end_handler = handler; }

void EmuSequencesReset(VoiceEventHandler end_handler) {
  // Zeroing leaves every sequence empty and stopped, and no end events fire.
  std::memset(sequences, 0, sizeof sequences);
  sequence_end_handler = end_handler;
}

void EmuVoicesReset(bool full) {
  for (int i = 0; i < 3; ++i) {
    // Pending timed notes report their end before the voice is replaced.
    CancelTimedNote(i);
    Voice fresh;
    // A partial reset keeps the frequency, so the period register keeps its last value. A full
    // reset zeroes it, so ApplyVoice writes no period.
    if (!full) {
      fresh.current = voices[i].current;
      fresh.target = voices[i].target;
    }
    voices[i] = fresh;
    ApplyVoice(i);
  }
}

// Unlike EmuVoiceOff, this cuts the level to zero at once with no release, but keeps the
// frequency.
void EmuVoicesSilence() {
  for (int i = 0; i < 3; ++i) {
    CancelTimedNote(i);
    Voice& v = voices[i];
    v.gate = 0;
    v.state = ENV_OFF;
    v.level = 0.0f;
    v.glide_step = 0.0f;
    ApplyVoice(i);
  }
}

// ---- Voice commands -----------------------------------------------------------------------

void EmuVoiceSetFrequency(int voice, float hz) {
  if (!ValidVoice(voice)) return;
  if (hz == 0.0f) {
    EmuVoiceOff(voice);
    return;
  }
  CancelTimedNote(voice);
  Voice& v = voices[voice];
  // A glide changes only the target and needs the gate still open. For example, 440 to 880 Hz with
  // a 100 ms glide steps 4.4 Hz per tick and does not restart the envelope.
  if (PulseVoice(voice) && v.glide_ms && v.gate) {
    v.target = hz;  // glides there without a new attack
    v.glide_step = (hz - v.current) / static_cast<float>(v.glide_ms);
    return;
  }
  v.current = hz;
  v.target = hz;
  v.glide_step = 0.0f;
  v.gate = 1;
  v.state = ENV_ATTACK;  // from the present level
}

void EmuVoiceNote(int voice, float hz, uint32_t ms) {
  if (!ValidVoice(voice)) return;
  EmuVoiceSetFrequency(voice, hz);
  // ms 3 means the synth tick counts 3 to 2 to 1, then releases the voice on the third tick. 0 is
  // treated as 1.
  if (hz != 0.0f) voices[voice].ticks_left = ms ? ms : 1;
}

void EmuVoiceOff(int voice) {
  if (!ValidVoice(voice)) return;
  CancelTimedNote(voice);
  Voice& v = voices[voice];
  v.gate = 0;
  v.glide_step = 0.0f;
  // An envelope that is already off stays off rather than entering a release.
  if (v.state != ENV_OFF) v.state = ENV_RELEASE;
}

void EmuVoiceSetEnvelope(int voice, uint16_t attack, uint16_t decay, uint8_t sustain, uint16_t release) {
  if (!ValidVoice(voice)) return;
  Voice& v = voices[voice];
  v.attack_ms = attack;
  // A 10 ms attack steps 0.1 per tick. New settings take effect on the following ticks without
  // changing the current state.
  v.attack_step = attack ? 1.0f / static_cast<float>(attack) : 1.0f;
  v.decay_factor = FactorFor(decay);
  v.sustain = static_cast<float>(sustain) / 255.0f;
  v.release_factor = FactorFor(release);
}

void EmuVoiceSetGlide(int voice, uint16_t ms) {
  if (!PulseVoice(voice)) return;
  Voice& v = voices[voice];
  v.glide_ms = ms;
  // Turning the glide off mid-glide lands on the target at once.
  if (ms == 0 && v.glide_step != 0.0f) {
    v.current = v.target;
    v.glide_step = 0.0f;
  }
}

void EmuVoiceSetVibrato(int voice, uint8_t width, float rate) {
  if (!PulseVoice(voice)) return;
  Voice& v = voices[voice];
  v.width = width;
  // The rate is kept in hundredths of a Hz for reporting only. Setting a new rate restarts the
  // phase, and a rate of zero or below gives a fixed width.
  v.sweep_rate100 = static_cast<uint16_t>(static_cast<int>(100.0f * rate + 0.5f));
  v.sweep_phase = 0.0f;
  v.sweep_step = rate > 0.0f ? rate / 1000.0f : 0.0f;
}

void EmuVoiceSetVolume(int voice, uint8_t level) {
  if (!ValidVoice(voice)) return;
  voices[voice].loudness = static_cast<float>(level) / 255.0f;
}

// ---- Sequences ------------------------------------------------------------------------------

void EmuSequenceLoad(int voice, const SequencePair* pairs, int n) {
  if (!ValidVoice(voice)) return;
  StopForReplace(voice);
  Sequence& s = sequences[voice];
  std::memset(&s, 0, sizeof s);
  StorePairs(s, pairs, n);
}

// Unlike a load, appending does not stop a running sequence, so a running one plays the added
// pairs too.
void EmuSequenceAppend(int voice, const SequencePair* pairs, int n) {
  if (!ValidVoice(voice)) return;
  StorePairs(sequences[voice], pairs, n);
}

void EmuSequenceClear(int voice) {
  if (!ValidVoice(voice)) return;
  StopForReplace(voice);
  std::memset(&sequences[voice], 0, sizeof(Sequence));
}

void EmuSequenceStart(int voice) {
  if (!ValidVoice(voice)) return;
  Sequence& s = sequences[voice];
  s.running = true;
  s.started = false;
  s.index = 0;
  // Starting always rewinds to the first pair, even while the sequence is running. An empty
  // sequence ends at once with its event.
  if (s.count == 0) {
    s.running = false;
    SequenceEnded(voice);
  }
}

void EmuSequenceStop(int voice) {
  if (!ValidVoice(voice)) return;
  Sequence& s = sequences[voice];
  if (s.running) {
    s.running = false;
    s.started = false;
    SequenceEnded(voice);
  }
  s.index = 0;
  // The voice is released even if no sequence was running.
  EmuVoiceOff(voice);
}

void EmuSequenceLoop(int voice, uint8_t flag) {
  if (!ValidVoice(voice)) return;
  // Only a flag of exactly 1 turns looping on.
  sequences[voice].loop = flag == 1;
}

// This stops the sequences but leaves their voices sounding.
void EmuSequencesStopAll() {
  for (int i = 0; i < 3; ++i) {
    Sequence& s = sequences[i];
    if (!s.running) continue;
    s.running = false;
    s.started = false;
    s.index = 0;
    SequenceEnded(i);
  }
}

int EmuSequenceCount(int voice) { return ValidVoice(voice) ? sequences[voice].count : 0; }
bool EmuSequenceRunning(int voice) { return ValidVoice(voice) && sequences[voice].running; }

// ---- Ticks ------------------------------------------------------------------------------------

void EmuSequenceTick() {
  for (int i = 0; i < 3; ++i) {
    Sequence& s = sequences[i];
    if (!s.running || s.count == 0) continue;
    if (!s.started) {
      StartPair(i);
      continue;
    }
    if (--s.ticks_left != 0) continue;
    // Between pairs, the voice is released, except on a pulse voice with a glide, where the open
    // gate lets the next pair glide. Tracing one pair of 2 ms: tick 1 starts it, tick 2 counts
    // down, and tick 3 ends the sequence.
    if (!(PulseVoice(i) && voices[i].glide_ms)) EmuVoiceOff(i);
    if (++s.index >= s.count) {
      s.index = 0;
      if (!s.loop) {
        EmuVoiceOff(i);
        s.running = false;
        s.started = false;
        SequenceEnded(i);
        continue;
      }
    }
    StartPair(i);
  }
}

bool EmuVoicesAtRest() {
  for (const Sequence& s : sequences)
    if (s.running && s.count != 0) return false;
  for (const Voice& v : voices) {
    // Any envelope, timed note, glide or sweep still in progress needs further ticks.
    if (v.state != ENV_OFF || v.ticks_left != 0 || v.glide_step != 0.0f || v.sweep_step != 0.0f) return false;
  }
  // The flag starts true, so at least one tick must write nothing before the voices count as
  // resting.
  return !voice_tick_wrote;
}

void EmuVoiceSynthTick() {
  voice_tick_wrote = false;
  for (int i = 0; i < 3; ++i) {
    Voice& v = voices[i];
    if (v.ticks_left > 1) {
      --v.ticks_left;
    } else if (v.ticks_left == 1) {
      EmuVoiceOff(i);
    }
    if (v.glide_step != 0.0f) {
      v.current += v.glide_step;
      // A glide stops and snaps to its target as soon as it reaches or passes it, whichever way it
      // runs.
      if ((v.glide_step > 0.0f && v.current >= v.target) || (v.glide_step < 0.0f && v.current <= v.target)) {
        v.glide_step = 0.0f;
        v.current = v.target;
      }
    }
    EnvelopeTick(v);
    ApplyVoice(i);
  }
  // These fixed registers are offered every tick, but the mirror passes them on only until the
  // chip accepts them.
  EmuChipRegisterWrite(7, 7);  // white noise clocked by tone 2
  EmuChipRegisterWrite(5, 0);  // tone 2 itself stays silent
  EmuChipRegisterWrite(10, 128);
}

// ---- Chip register mirror ------------------------------------------------------------------

void EmuChipRegisterWrite(uint8_t reg, uint16_t value) {
  if (reg > 10) return;
  // A refused value is offered again even when it has not changed.
  if (mirror.value[reg] == value && mirror.accepted[reg]) return;
  voice_tick_wrote = true;
  mirror.value[reg] = value;
  mirror.accepted[reg] = chip_writer ? chip_writer(reg, value) : false;
  // Every voice is applied every tick, so a refused value is offered again.
  if (!mirror.accepted[reg]) writes_refused.fetch_add(1, std::memory_order_relaxed);
}

void EmuChipMirrorClearAccepted() {
  // Every register is sent again at its next write, even if its value has not changed.
  for (bool& a : mirror.accepted) a = false;
}

// Registers above 10 read as 0.
uint16_t EmuChipMirrorValue(uint8_t reg) { return reg <= 10 ? mirror.value[reg] : 0; }
uint32_t EmuChipWritesRefused() { return writes_refused.load(std::memory_order_relaxed); }

SoundVoiceQuery EmuSoundVoiceQuery(int voice) {
  SoundVoiceQuery q{};
  if (!ValidVoice(voice)) return q;
  const Voice& v = voices[voice];
  q.sounding = v.state != ENV_OFF;
  q.gate = v.gate;
  // The period and gain are read back from the mirror, so they show the last values offered rather
  // than the voice fields. A gain of 16384 maps back to 128.
  q.period = mirror.value[voice];
  q.hz = q.period ? static_cast<float>(kChipClock) / (32.0f * q.period) : 0.0f;
  uint32_t gain = mirror.value[voice < 2 ? 3 + voice : 6];
  q.gain = static_cast<uint8_t>((gain * 255 + 16383) / 32767);
  q.width = PulseVoice(voice) ? static_cast<uint8_t>(std::min<uint16_t>(mirror.value[8 + voice], 255)) : 128;
  // The glide time sits in the upper 16 bits and the sweep rate in hundredths of a Hz in the lower
  // 16.
  q.glide_rate = PulseVoice(voice) ? (static_cast<uint32_t>(v.glide_ms) << 16 | v.sweep_rate100) : 0;
  return q;
}
