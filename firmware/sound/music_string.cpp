// The music-string player: letters a-g are notes, p or r a rest, with o, <, >
// (octave), l (default length), t (tempo), v (voice) and ! (repeat).
#include <cctype>

#include "firmware/sound/songs.h"

namespace {

// Octave 4, C to B.
constexpr uint16_t kNoteHz[12] = {262, 277, 294, 311, 330, 349, 370, 392, 415, 440, 466, 494};
// a to g.
constexpr uint8_t kLetterSemitone[7] = {9, 11, 0, 2, 4, 5, 7};

// A run of digits at `at`; gives true and its value unless the run wrapped to a
// negative number (then it counts as no number). The digits are taken either way.
bool read_number(const char* text, size_t* at, int32_t* value) {
  if (!std::isdigit(static_cast<unsigned char>(text[*at]))) return false;
  uint32_t v = 0;
  while (std::isdigit(static_cast<unsigned char>(text[*at]))) {
    v = v * 10u + static_cast<uint32_t>(text[*at] - '0');
    (*at)++;
  }
  int32_t signed_value = static_cast<int32_t>(v);
  if (signed_value < 0) return false;
  *value = signed_value;
  return true;
}

// Length (or the default), tempo and an optional dot; in 64 bits, so that no
// length and tempo can make the divisor wrap to 0.
uint16_t read_duration(const char* text, size_t* at, int32_t default_length, int32_t tempo) {
  int32_t length = 0;
  if (!read_number(text, at, &length) || length == 0) length = default_length;
  uint64_t product = static_cast<uint64_t>(length) * static_cast<uint64_t>(tempo);
  uint16_t ms = static_cast<uint16_t>(240000u / product);
  if (text[*at] == '.') {
    ms = static_cast<uint16_t>(ms + ms / 2);
    (*at)++;
  }
  return ms;
}

uint16_t note_hz(int semitone, int32_t octave) {
  if (octave < 1) octave = 1;
  if (octave > 8) octave = 8;
  uint16_t hz = kNoteHz[semitone];
  return octave > 4 ? static_cast<uint16_t>(hz << (octave - 4)) : static_cast<uint16_t>(hz >> (4 - octave));
}

}  // namespace

uint16_t parse_music_string(const char* text, NotePair* notes, uint8_t* voice, uint8_t* repeat) {
  int32_t tempo = 120, default_length = 4, octave = 4;
  uint8_t v = 0, loop = 0;
  uint16_t count = 0;
  size_t at = 0;
  while (text[at] != 0 && count < MUSIC_NOTES_MAX) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at++])));
    int32_t number = 0;
    if (c >= 'a' && c <= 'g') {
      int semitone = kLetterSemitone[c - 'a'];
      if (text[at] == '#' || text[at] == '+') {
        at++;
        if (++semitone == 12) {
          semitone = 0;
          octave++;
        }
      } else if (text[at] == '-') {
        at++;
        if (--semitone < 0) {
          semitone = 11;
          octave--;
        }
      }
      uint16_t ms = read_duration(text, &at, default_length, tempo);
      notes[count++] = {note_hz(semitone, octave), ms};
    } else if (c == 'p' || c == 'r') {
      notes[count++] = {0, read_duration(text, &at, default_length, tempo)};
    } else if (c == 'o') {
      if (read_number(text, &at, &number) && number >= 1 && number <= 8) octave = number;
    } else if (c == '>') {
      if (octave < 8) octave++;
    } else if (c == '<') {
      if (octave > 1) octave--;
    } else if (c == 'l') {
      if (read_number(text, &at, &number) && number > 0) default_length = number;
    } else if (c == 't') {
      if (read_number(text, &at, &number) && number > 0) tempo = number;
    } else if (c == 'v') {
      if (read_number(text, &at, &number) && number <= 2) v = static_cast<uint8_t>(number);
    } else if (c == '!') {
      loop = 1;
    }
  }
  *voice = v;
  *repeat = loop;
  return count;
}

void snd_load_sequence(uint8_t voice, const NotePair* notes, uint16_t count) {
  uint16_t first = count < SEQUENCE_FRAME_PAIRS ? count : SEQUENCE_FRAME_PAIRS;
  snd_send_pairs(SND_SEQ_LOAD, voice, notes, static_cast<uint8_t>(first));
  for (uint16_t at = first; at < count;) {
    uint16_t n = count - at < SEQUENCE_FRAME_PAIRS ? count - at : SEQUENCE_FRAME_PAIRS;
    snd_send_pairs(SND_SEQ_APPEND, voice, notes + at, static_cast<uint8_t>(n));
    at = static_cast<uint16_t>(at + n);
  }
}

void play_music_string(const char* text) {
  static NotePair notes[MUSIC_NOTES_MAX];
  if (text == nullptr) return;
  uint8_t voice = 0, repeat = 0;
  uint16_t count = parse_music_string(text, notes, &voice, &repeat);
  if (count == 0) return;
  snd_load_sequence(voice, notes, count);
  snd_sequence_loop(voice, repeat);
  snd_start_sequence(voice);
}
