// The speech front end's reading: text to phoneme codes with stress and pause
// tags. A normaliser takes one token of the text per call (words, numbers,
// signs, punctuation); words go to the dictionary, to letter-by-letter spelling
// when they are short capital acronyms, or else to the letter-to-sound rules.
// Board side, under sound_board_lock.
#include <cstring>

#include "boards/sound/speech_internal.h"

// The one job every function here works on: the text with its length and read position, and the
// output codes with their tags and count. EmuSpeechStart rewinds only position and count, so the
// caller sets the text and length.
SpeechJob speech_job;

namespace {

// Longest word read: EmuLetterToSound cuts longer words to this many letters, and RunRules' buffer
// holds that many framed by two spaces.
constexpr int kMaxWord = 32;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsVowelLetter(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }
bool IsConsonantLetter(char c) { return c >= 'A' && c <= 'Z' && !IsVowelLetter(c); }
// The zero test matters because strchr finds the string's own terminator when asked for 0, so a
// zero byte would otherwise count as a voiced consonant.
bool IsVoicedConsonant(char c) { return c != 0 && std::strchr("BDVGJLMNRWZ", c) != nullptr; }
bool IsFrontVowel(char c) { return c == 'E' || c == 'I' || c == 'Y'; }

// ---- Rule matching ------------------------------------------------------------------------
// `w` is the upper-cased word framed by one space on each side, `n` its length.

// A context symbol that stands for exactly one character.
bool MatchesOne(char sym, char c) {
  switch (sym) {
    case '^': return IsConsonantLetter(c);
    case '+': return IsFrontVowel(c);
    case '.': return IsVoicedConsonant(c);
    default: return c == sym;  // a letter, space or apostrophe stands for itself
  }
}

// Matches `m` context symbols, the first at `sym`, against the word from character
// `i` on; both advance by `step`: +1 for a right context (read left to right), -1
// for a left context (read right to left). "#" (one or more vowels) and ":" (zero or
// more consonants) try every length they can take, so "##" means two vowels or more.
bool MatchContext(const char* sym, int m, const char* w, int n, int i, int step) {
  // Each suffix is tried in turn, and the search goes on when the rest of the context fails after
  // it, so the list's order does not change the answer.
  static const char* const kSuffixes[] = {"ELY", "ER", "ES", "ED", "E", "ING"};
  if (m == 0) return true;
  const auto inside = [n](int j) { return j >= 0 && j < n; };
  // With one symbol left, the recursive call has m of 0 and returns at once, so next only has to
  // avoid pointing before the string.
  const char* next = m > 1 ? sym + step : sym;  // never a place before the context's start
  switch (*sym) {
    case '#':
      // Needs at least one vowel: the rest of the context is tried after the first vowel, then
      // after the second, and so on while vowels last.
      for (int j = i; inside(j) && IsVowelLetter(w[j]); j += step) {
        if (MatchContext(next, m - 1, w, n, j + step, step)) return true;
      }
      return false;
    case ':':
      // Zero consonants is tried first, with j equal to i. The loop gives up once the character at
      // j is not a consonant or lies outside the word, after the rest has been tried there.
      for (int j = i;; j += step) {
        if (MatchContext(next, m - 1, w, n, j, step)) return true;
        if (!inside(j) || !IsConsonantLetter(w[j])) return false;
      }
    case '%':  // a suffix: right contexts only
      if (step < 0) return false;
      for (const char* suffix : kSuffixes) {
        const int len = static_cast<int>(std::strlen(suffix));
        if (i + len <= n && std::memcmp(w + i, suffix, static_cast<size_t>(len)) == 0 &&
            MatchContext(next, m - 1, w, n, i + len, step)) {
          return true;
        }
      }
      return false;
    default:
      // A single symbol outside the framed word fails, so a context never reaches past the spaces
      // that frame it.
      return inside(i) && MatchesOne(*sym, w[i]) && MatchContext(next, m - 1, w, n, i + step, step);
  }
}

// The rule's match at `at` with its left context before it and its right context after it.
bool RuleApplies(const LetterRule& rule, const char* w, int n, int at) {
  const int len = static_cast<int>(std::strlen(rule.match));
  if (at + len > n || std::memcmp(w + at, rule.match, static_cast<size_t>(len)) != 0) return false;
  const int left = static_cast<int>(std::strlen(rule.left));
  // The left context is read from its last symbol backwards, starting just before the match. An
  // empty one is skipped so no pointer before its start is formed. An empty right context matches
  // at once because m is 0.
  return (left == 0 || MatchContext(rule.left + left - 1, left, w, n, at - 1, -1)) &&
         MatchContext(rule.right, static_cast<int>(std::strlen(rule.right)), w, n, at + len, 1);
}

// Maps a lower-case letter of a rule's output to one consonant phoneme. Any other character gives
// 0, which the caller drops.
uint8_t ConsonantOfLetter(char c) {
  switch (c) {
    case 'p': return PH_P;
    case 'b': return PH_B;
    case 't': return PH_T;
    case 'd': return PH_D;
    case 'k': return PH_K;
    case 'g': return PH_G;
    case 'f': return PH_F;
    case 'v': return PH_V;
    case 's': return PH_S;
    case 'z': return PH_Z;
    case 'm': return PH_M;
    case 'n': return PH_N;
    case 'l': return PH_L;
    case 'w': return PH_W;
    case 'y': return PH_Y;
    case 'r': return PH_R;
    case 'j': return PH_JH;
    case 'h': return PH_HH;
    default: return 0;
  }
}

void AppendRuleOutput(const char* out) {
  // Two capitals name one phoneme, and any other character is read as a one-letter consonant.
  // Reading out[i + 1] stays inside the string because out[i] is not its terminator.
  for (size_t i = 0; out[i];) {
    const char c = out[i];
    if (c >= 'A' && c <= 'Z' && out[i + 1] >= 'A' && out[i + 1] <= 'Z') {
      char a = c;
      char b = out[i + 1];
      if (a == 'A' && b == 'X') b = 'H';                 // the reduced vowel is AH
      if (a == 'W' && b == 'H') b = 0;                   // WH is spoken W
      // With b set to 0, the name is looked up as a one-letter name, so WH gives the code of W.
      const uint8_t code = EmuPhonemeByName(a, b);
      if (code) EmuSpeechAppend(code, 0);
      i += 2;
    } else {
      const uint8_t code = ConsonantOfLetter(c);
      if (code) EmuSpeechAppend(code, 0);
      ++i;
    }
  }
}

bool HasStressPrefix(const char* word, int n) {
  // Words of one letter, and words whose first two letters are the same, never count as prefixed.
  if (n < 2 || word[0] == word[1]) return false;
  for (const char* prefix : kSpeechStressPrefixes) {
    const int len = static_cast<int>(std::strlen(prefix));
    // The word needs a consonant right after the prefix and at least three letters beyond it: with
    // a two-letter prefix, five letters or more.
    if (n >= len + 3 && std::memcmp(word, prefix, static_cast<size_t>(len)) == 0 &&
        IsConsonantLetter(word[len])) {
      return true;
    }
  }
  return false;
}

void RunRules(const char* upper, int n) {
  char w[kMaxWord + 3];
  w[0] = ' ';
  std::memcpy(w + 1, upper, static_cast<size_t>(n));
  w[n + 1] = ' ';
  const int framed = n + 2;
  // Where this word's codes begin, so the stress pass below touches only them.
  const int first_code = speech_job.count;
  for (int at = 1; at <= n;) {
    const char c = w[at];
    size_t count = 0;
    // Each letter A to Z has its own rule list at index 1 to 26. Any other character, such as an
    // apostrophe, takes list 0.
    const LetterRule* rules = EmuLetterRules((c >= 'A' && c <= 'Z') ? c - 'A' + 1 : 0, &count);
    bool applied = false;
    for (size_t r = 0; r < count; ++r) {
      // The first rule in the list that applies wins, and its whole match is consumed, so one rule
      // can cover several letters. A character that no rule covers is passed over silently.
      if (!RuleApplies(rules[r], w, framed, at)) continue;
      AppendRuleOutput(rules[r].out);
      at += static_cast<int>(std::strlen(rules[r].match));
      applied = true;
      break;
    }
    if (!applied) ++at;
  }
  // Stress: one primary stress, on the second vowel after a stressed-over prefix.
  int vowels[kSpeechMaxCodes];
  int nvowels = 0;
  for (int i = first_code; i < speech_job.count; ++i) {
    if (EmuPhonemeIsVowel(speech_job.codes[i])) vowels[nvowels++] = i;
  }
  if (nvowels == 0) return;
  // Index into this word's vowels. It is 0, the first vowel, unless the word has a stress prefix
  // and two vowels or more. Example: a prefixed word with three vowel codes gets tags 0, 1, 0.
  const int stressed = (nvowels >= 2 && HasStressPrefix(upper, n)) ? 1 : 0;
  for (int v = 0; v < nvowels; ++v) speech_job.tags[vowels[v]] = v == stressed ? 1 : 0;
}

// ---- Normaliser ---------------------------------------------------------------------------

bool IsSign(char c) { return c != 0 && std::strchr(",;:-.!?&+%=", c) != nullptr; }

void PauseIfSpoken(uint8_t tag) {
  // Punctuation before anything has been spoken adds no pause.
  if (speech_job.count > 0) EmuSpeechAppend(PH_PAUSE, tag);
}

// Speaks the digits as millions, thousands and units, then any decimal part digit by digit.
// Example: "1,234.56" gives value 1234, read as EmuNumberWords(1), "thousand",
// EmuNumberWords(234), "point", "five", "six".
void ReadNumber() {
  SpeechJob& job = speech_job;
  uint32_t value = 0;
  int digits = 0;
  while (job.position < job.length) {
    const char c = job.text[job.position];
    if (IsDigit(c)) {
      // Only the first nine digits build the value. This keeps the millions part under 1000 for
      // EmuNumberWords and keeps the uint32_t from overflowing. Later digits are read past but not
      // spoken.
      if (digits < 9) value = value * 10 + static_cast<uint32_t>(c - '0');
      ++digits;
      ++job.position;
    } else if (c == ',' && digits > 0 && job.position + 1 < job.length && IsDigit(job.text[job.position + 1])) {
      ++job.position;  // thousands separator
    } else {
      break;
    }
  }
  if (value == 0) {
    EmuSpeechAppendWord("zero");
  } else {
    if (value / 1000000 != 0) {
      EmuNumberWords(value / 1000000);
      EmuSpeechAppendWord("million");
    }
    if (value / 1000 % 1000 != 0) {
      EmuNumberWords(value / 1000 % 1000);
      EmuSpeechAppendWord("thousand");
    }
    if (value % 1000 != 0) EmuNumberWords(value % 1000);
  }
  // A point is a decimal point only with a digit right after it. Otherwise it stays to be read as
  // a sentence pause.
  if (job.position + 1 < job.length && job.text[job.position] == '.' && IsDigit(job.text[job.position + 1])) {
    EmuSpeechAppendWord("point");
    ++job.position;
    while (job.position < job.length && IsDigit(job.text[job.position])) {
      EmuSpeechAppendWord(EmuNumberWord(static_cast<unsigned>(job.text[job.position] - '0')));
      ++job.position;
    }
  }
}

void SkipIgnored() {
  SpeechJob& job = speech_job;
  while (job.position < job.length) {
    const char c = job.text[job.position];
    if (IsLetter(c) || IsDigit(c) || IsSign(c)) break;
    ++job.position;
  }
}

}  // namespace

void EmuSpeechStart() {
  speech_job.position = 0;
  speech_job.count = 0;
}

void EmuSpeechAppend(uint8_t code, uint8_t tag) {
  SpeechJob& job = speech_job;
  // Two pauses in a row merge and the later tag wins: a comma followed by '?' leaves one pause
  // with the question tag.
  if (code == PH_PAUSE && job.count > 0 && job.codes[job.count - 1] == PH_PAUSE) {
    job.tags[job.count - 1] = tag;  // two pauses in a row make one
    return;
  }
  // Codes past this limit are dropped without notice.
  if (job.count < kSpeechMaxCodes - 1) {  // the last place is the closing pause's
    job.codes[job.count] = code;
    job.tags[job.count] = tag;
    ++job.count;
  }
}

void EmuSpeechClosingPause() {
  SpeechJob& job = speech_job;
  // Added only after a code that is not already a pause. An existing final pause keeps its own
  // tag.
  if (job.count > 0 && job.codes[job.count - 1] != PH_PAUSE && job.count < kSpeechMaxCodes) {
    job.codes[job.count] = PH_PAUSE;
    job.tags[job.count] = kPauseSentence;
    ++job.count;
  }
}

// Reads one token per call and returns true once the text is used up. Because the call also ends
// with SkipIgnored, a token followed only by ignored characters finishes on the same call.
bool EmuSpeechNormaliseStep() {
  SpeechJob& job = speech_job;
  SkipIgnored();
  if (job.position >= job.length) return true;
  const char c = job.text[job.position];
  if (c == '.' || c == '!') {
    ++job.position;
    PauseIfSpoken(kPauseSentence);
  } else if (c == ',' || c == ':' || c == ';') {
    ++job.position;
    PauseIfSpoken(kPauseComma);
  } else if (c == '-') {
    if (job.position + 1 >= job.length) {
      job.position = job.length;
      return true;
    }
    // A dash with a space after it is a comma pause, while a hyphen inside a compound is silent.
    if (job.text[job.position + 1] == ' ') PauseIfSpoken(kPauseComma);
    ++job.position;
  } else if (c == '?') {
    ++job.position;
    // Unlike the other pauses, this one is added even before anything has been spoken.
    EmuSpeechAppend(PH_PAUSE, kPauseQuestion);
  } else if (c == '%' || c == '&' || c == '+' || c == '=') {
    ++job.position;
    EmuSpeechAppendWord(c == '%' ? "percent" : c == '&' ? "and" : c == '+' ? "plus" : "equals");
  } else if (IsDigit(c)) {
    ReadNumber();
  } else {
    // Only letters reach here: SkipIgnored stops at letters, digits and signs, and every sign is
    // handled above. The word runs over letters and apostrophes.
    const size_t start = job.position;
    while (job.position < job.length && (IsLetter(job.text[job.position]) || job.text[job.position] == '\'')) {
      ++job.position;
    }
    EmuLetterToSound(job.text + start, job.position - start);
  }
  SkipIgnored();
  return job.position >= job.length;
}

void EmuLetterToSound(const char* word, size_t n) {
  if (n > static_cast<size_t>(kMaxWord)) n = kMaxWord;
  if (n == 0) return;
  char upper[kMaxWord + 1];
  bool capitals = true;
  for (size_t i = 0; i < n; ++i) {
    upper[i] = Upper(word[i]);
    // Any character outside A to Z, whether lower case or an apostrophe, clears the flag, so only
    // all-capital words are spelt.
    if (word[i] < 'A' || word[i] > 'Z') capitals = false;
  }
  upper[n] = 0;
  if (const char* pronunciation = EmuSpeechDictionaryLookup(upper, n)) {
    EmuPhonemeNames(pronunciation);
    return;
  }
  // Words of two to four capitals with no dictionary entry are spelt by letter names, so "USA"
  // gives the names of U, S and A. A single capital goes to the rules.
  if (capitals && n >= 2 && n <= 4) {
    for (size_t i = 0; i < n; ++i) EmuPhonemeNames(EmuLetterName(upper[i]));
    return;
  }
  RunRules(upper, static_cast<int>(n));
}

// Each space-separated word goes through EmuLetterToSound, so number words and sign words are read
// by the dictionary, spelling or rules like any other word.
void EmuSpeechAppendWord(const char* words) {
  const char* p = words;
  while (*p) {
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p && *p != ' ') ++p;
    if (p > start) EmuLetterToSound(start, static_cast<size_t>(p - start));
  }
}

// Speaks 0 to 999, where 0 and values of 1000 or more add nothing. Example: 342 gives "three",
// "hundred", then EmuNumberWord(40) and EmuNumberWord(2).
void EmuNumberWords(unsigned n) {
  if (n >= 1000) return;
  if (n >= 100) {
    EmuSpeechAppendWord(EmuNumberWord(n / 100));
    EmuSpeechAppendWord("hundred");
    n %= 100;
  }
  if (n >= 20) {
    EmuSpeechAppendWord(EmuNumberWord(n / 10 * 10));
    if (n % 10 != 0) EmuSpeechAppendWord(EmuNumberWord(n % 10));
  } else if (n > 0) {
    EmuSpeechAppendWord(EmuNumberWord(n));
  }
}

// Reads space-separated names in capitals, each with an optional one-digit tag from 0 to 9. Names
// of three letters or more give no code and are skipped. The reading stops at any other character.
void EmuPhonemeNames(const char* pronunciation) {
  const char* p = pronunciation;
  for (;;) {
    while (*p == ' ') ++p;
    if (*p < 'A' || *p > 'Z') return;  // the end, or a character that ends the reading
    const char* start = p;
    while (*p >= 'A' && *p <= 'Z') ++p;
    const size_t len = static_cast<size_t>(p - start);
    uint8_t tag = 0;
    if (IsDigit(*p)) tag = static_cast<uint8_t>(*p++ - '0');
    const uint8_t code = len == 1 ? EmuPhonemeByName(start[0], 0)
                         : len == 2 ? EmuPhonemeByName(start[0], start[1])
                                    : 0;
    if (code) EmuSpeechAppend(code, tag);  // an unknown name is skipped
  }
}

// Reads raw phoneme text: a name of one or two letters in either case, with an optional tag from 0
// to 2. It returns false at the first unknown name or character, and the codes appended before
// that stay in the job without a closing pause.
bool EmuPhonemeString(const char* text, size_t n) {
  for (size_t i = 0; i < n;) {
    const char c = text[i];
    if (c == '\t' || c == '\n' || c == ' ') {
      ++i;
    } else if (c == '!' || c == '.') {
      EmuSpeechAppend(PH_PAUSE, kPauseSentence);
      ++i;
    } else if (c == ',' || c == ':' || c == ';') {
      EmuSpeechAppend(PH_PAUSE, kPauseComma);
      ++i;
    } else if (c == '?') {
      EmuSpeechAppend(PH_PAUSE, kPauseQuestion);
      ++i;
    } else if (IsLetter(c)) {
      const char first = Upper(c);
      char second = 0;
      ++i;
      // Names are read greedily, so "PT" is taken as one two-letter name. A one-letter name
      // therefore needs a non-letter after it when letters follow.
      if (i < n && IsLetter(text[i])) second = Upper(text[i++]);
      uint8_t tag = 0;
      if (i < n && text[i] >= '0' && text[i] <= '2') tag = static_cast<uint8_t>(text[i++] - '0');
      const uint8_t code = EmuPhonemeByName(first, second);
      if (code == 0) return false;
      EmuSpeechAppend(code, tag);
    } else {
      return false;
    }
  }
  EmuSpeechClosingPause();
  return true;
}
