// The speech data: the phoneme table, the letter names and the normaliser's
// words, and the look-ups into the pronouncing dictionary and the
// letter-to-sound rules (tables made at build time from boards/sound/data/).
#include <cstring>

#include "boards/sound/speech_internal.h"

namespace {

// name, class, F1-F3, second F1-F3, ms, amplitude, frication centre and bandwidth.
constexpr PhonemeInfo kPhonemes[kPhonemeCount + 1] = {
    {{0, 0}, 0, CLASS_VOWEL, {500, 1500, 2500}, {0, 0, 0}, 0, 0, 0, 0},
    {{'A', 'A'}, 0, CLASS_VOWEL, {850, 1220, 2810}, {0, 0, 0}, 170, 255, 0, 0},
    {{'A', 'E'}, 0, CLASS_VOWEL, {860, 2050, 2850}, {0, 0, 0}, 165, 255, 0, 0},
    {{'A', 'H'}, 0, CLASS_VOWEL, {760, 1400, 2780}, {0, 0, 0}, 100, 240, 0, 0},
    {{'A', 'O'}, 0, CLASS_VOWEL, {590, 920, 2710}, {0, 0, 0}, 170, 255, 0, 0},
    {{'A', 'W'}, 0, CLASS_VOWEL, {850, 1220, 2810}, {470, 1000, 2700}, 190, 255, 0, 0},
    {{'A', 'Y'}, 0, CLASS_VOWEL, {850, 1220, 2810}, {420, 2450, 3050}, 180, 255, 0, 0},
    {{'E', 'H'}, 0, CLASS_VOWEL, {610, 2330, 2990}, {0, 0, 0}, 110, 250, 0, 0},
    {{'E', 'R'}, 0, CLASS_VOWEL, {500, 1640, 1960}, {0, 0, 0}, 130, 240, 0, 0},
    {{'E', 'Y'}, 0, CLASS_VOWEL, {560, 2300, 2950}, {370, 2650, 3150}, 140, 250, 0, 0},
    {{'I', 'H'}, 0, CLASS_VOWEL, {430, 2480, 3070}, {0, 0, 0}, 95, 235, 0, 0},
    {{'I', 'Y'}, 0, CLASS_VOWEL, {310, 2790, 3310}, {0, 0, 0}, 115, 240, 0, 0},
    {{'O', 'W'}, 0, CLASS_VOWEL, {600, 1000, 2700}, {430, 880, 2650}, 160, 255, 0, 0},
    {{'O', 'Y'}, 0, CLASS_VOWEL, {590, 920, 2710}, {400, 2400, 3000}, 200, 255, 0, 0},
    {{'U', 'H'}, 0, CLASS_VOWEL, {470, 1160, 2680}, {0, 0, 0}, 110, 240, 0, 0},
    {{'U', 'W'}, 0, CLASS_VOWEL, {370, 950, 2670}, {0, 0, 0}, 150, 240, 0, 0},
    {{'B', 0}, 0, CLASS_VOICED_STOP, {400, 1000, 2400}, {0, 0, 0}, 65, 160, 1200, 1500},
    {{'C', 'H'}, 0, CLASS_VOICELESS_AFFRICATE, {350, 2000, 2800}, {0, 0, 0}, 110, 200, 3200, 1400},
    {{'D', 0}, 0, CLASS_VOICED_STOP, {400, 1800, 2800}, {0, 0, 0}, 60, 170, 4500, 1800},
    {{'D', 'H'}, 0, CLASS_VOICED_FRICATIVE, {400, 1700, 2700}, {0, 0, 0}, 50, 90, 5000, 3000},
    {{'F', 0}, 0, CLASS_VOICELESS_FRICATIVE, {400, 1300, 2600}, {0, 0, 0}, 95, 110, 5000, 3500},
    {{'G', 0}, 0, CLASS_VOICED_STOP, {350, 2000, 2600}, {0, 0, 0}, 65, 180, 2300, 1000},
    {{'H', 'H'}, 0, CLASS_ASPIRATE, {500, 1500, 2600}, {0, 0, 0}, 70, 170, 0, 0},
    {{'J', 'H'}, 0, CLASS_VOICED_AFFRICATE, {350, 2000, 2800}, {0, 0, 0}, 95, 180, 3000, 1400},
    {{'K', 0}, 0, CLASS_VOICELESS_STOP, {350, 2000, 2600}, {0, 0, 0}, 80, 210, 2400, 1000},
    {{'L', 0}, 0, CLASS_LIQUID, {360, 1200, 2950}, {0, 0, 0}, 65, 190, 0, 0},
    {{'M', 0}, 0, CLASS_NASAL, {300, 1200, 2600}, {0, 0, 0}, 70, 175, 0, 0},
    {{'N', 0}, 0, CLASS_NASAL, {300, 1750, 2800}, {0, 0, 0}, 60, 170, 0, 0},
    {{'N', 'G'}, 0, CLASS_NASAL, {300, 2300, 2800}, {0, 0, 0}, 80, 170, 0, 0},
    {{'P', 0}, 0, CLASS_VOICELESS_STOP, {400, 1000, 2400}, {0, 0, 0}, 80, 170, 1500, 2500},
    {{'R', 0}, 0, CLASS_LIQUID, {380, 1250, 1650}, {0, 0, 0}, 65, 200, 0, 0},
    {{'S', 0}, 0, CLASS_VOICELESS_FRICATIVE, {400, 1800, 2800}, {0, 0, 0}, 100, 165, 5500, 1600},
    {{'S', 'H'}, 0, CLASS_VOICELESS_FRICATIVE, {350, 2000, 2800}, {0, 0, 0}, 100, 210, 3000, 1200},
    {{'T', 0}, 0, CLASS_VOICELESS_STOP, {400, 1800, 2800}, {0, 0, 0}, 70, 200, 5000, 2000},
    {{'T', 'H'}, 0, CLASS_VOICELESS_FRICATIVE, {400, 1700, 2700}, {0, 0, 0}, 85, 90, 5500, 3500},
    {{'V', 0}, 0, CLASS_VOICED_FRICATIVE, {400, 1300, 2600}, {0, 0, 0}, 60, 100, 5000, 3500},
    {{'W', 0}, 0, CLASS_GLIDE, {330, 700, 2350}, {0, 0, 0}, 60, 200, 0, 0},
    {{'Y', 0}, 0, CLASS_GLIDE, {300, 2400, 3200}, {0, 0, 0}, 55, 200, 0, 0},
    {{'Z', 0}, 0, CLASS_VOICED_FRICATIVE, {400, 1800, 2800}, {0, 0, 0}, 75, 145, 5300, 1600},
    {{'Z', 'H'}, 0, CLASS_VOICED_FRICATIVE, {350, 2000, 2800}, {0, 0, 0}, 70, 170, 3000, 1200},
};

// Indexed by letter minus 'A', so entry 0 is A and entry 25 is Z; each entry is space-separated
// phoneme names with stress digits, in the same form as a dictionary pronunciation.
constexpr const char* kLetterNames[26] = {
    "EY1",  "B IY1", "S IY1",  "D IY1",  "IY1",   "EH1 F", "JH IY1", "EY1 CH", "AY1",   "JH EY1", "K EY1",  "EH1 L",  "EH1 M",
    "EH1 N", "OW1",  "P IY1",  "K Y UW1", "AA1 R", "EH1 S", "T IY1",  "Y UW1",  "V IY1", "D AH1 B AH0 L Y UW0", "EH1 K S",
    "W AY1", "Z IY1",
};

// Entries 0-19 are the words for 0 to 19; entries 20-27 are the tens from twenty to ninety,
// reached through EmuNumberWord.
constexpr const char* kNumberWords[28] = {
    "zero",    "one",     "two",      "three",    "four",    "five",    "six",      "seven",    "eight",   "nine",
    "ten",     "eleven",  "twelve",   "thirteen", "fourteen", "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen",
    "twenty",  "thirty",  "forty",    "fifty",    "sixty",   "seventy", "eighty",   "ninety",
};

}  // namespace

// Seven entries, which must match the size in the extern declaration.
const char* const kSpeechStressPrefixes[7] = {"A", "BE", "DE", "RE", "COM", "CON", "EX"};

// Unlike EmuPhonemeEntry, this refuses code 0 (the pause) as well as anything above kPhonemeCount,
// so callers can use null to mean "not a sounding phoneme".
const PhonemeInfo* EmuPhonemeInfo(uint8_t code) {
  if (code < 1 || code > kPhonemeCount) return nullptr;
  return &kPhonemes[code];
}

// Any out-of-range code falls back to entry 0, the pause's neutral formants, so indexing never
// leaves the table; for example, code 200 yields entry 0.
const PhonemeInfo& EmuPhonemeEntry(uint8_t code) { return kPhonemes[code <= kPhonemeCount ? code : 0]; }

// Linear scan of codes 1-39, skipping entry 0, so a miss returns 0 (the pause code). One-letter
// names need second == 0: ('B', 0) gives PH_B, while ('B', 'X') matches nothing and returns 0.
uint8_t EmuPhonemeByName(char first, char second) {
  for (uint8_t code = 1; code <= kPhonemeCount; ++code) {
    if (kPhonemes[code].name[0] == first && kPhonemes[code].name[1] == second) return code;
  }
  return 0;
}

// Binary search over the half-open range [low, high) of a dictionary sorted by byte order. The
// word is given by length n and need not be NUL-terminated, but each entry is measured with
// strlen.
const char* EmuSpeechDictionaryLookup(const char* word, size_t n) {
  size_t low = 0;
  size_t high = kSpeechDictionaryCount;
  while (low < high) {
    size_t mid = (low + high) / 2;
    const char* entry = kSpeechDictionary[mid].word;
    size_t entry_n = std::strlen(entry);
    // Compares only the shared prefix; a tie is broken by length so that the shorter string sorts
    // first. For example, entry "AB" against word "ABC" compares 2 equal bytes, then gives -1 and
    // the search moves right.
    int order = std::memcmp(entry, word, entry_n < n ? entry_n : n);
    if (order == 0) order = entry_n < n ? -1 : (entry_n > n ? 1 : 0);
    if (order == 0) return kSpeechDictionary[mid].pronunciation;
    if (order < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return nullptr;
}

size_t EmuSpeechDictionarySize() { return kSpeechDictionaryCount; }
// An index at or past the count gives null rather than reading past the table.
const char* EmuSpeechDictionaryWord(size_t index) {
  return index < kSpeechDictionaryCount ? kSpeechDictionary[index].word : nullptr;
}

// Only upper-case A-Z have names; anything else, including lower case, gets an empty
// pronunciation.
const char* EmuLetterName(char upper) { return upper >= 'A' && upper <= 'Z' ? kLetterNames[upper - 'A'] : ""; }

// Valid lists are 0-26, so list + 1 reaches at most 27, the last index of kLetterRuleListStart.
// The count is the gap between neighbouring starts; for example, list 1 (A) covers [start[1],
// start[2]).
const LetterRule* EmuLetterRules(int list, size_t* count) {
  // Out-of-range lists report an empty count and a null pointer.
  if (list < 0 || list > 26) {
    *count = 0;
    return nullptr;
  }
  *count = kLetterRuleListStart[list + 1] - kLetterRuleListStart[list];
  return kLetterRules + kLetterRuleListStart[list];
}

// Below 20 the word is looked up directly. Exact tens from 20 to 90 map to index 18 + n / 10; for
// example, 70 gives 18 + 7 = 25, "seventy". Any other value, such as 21 or 100, gives an empty
// string.
const char* EmuNumberWord(unsigned n) {
  if (n < 20) return kNumberWords[n];
  if (n <= 90 && n % 10 == 0) return kNumberWords[18 + n / 10];
  return "";
}
