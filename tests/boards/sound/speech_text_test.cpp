// The speech front end's reading: words, numbers, signs and punctuation to
// phoneme codes with stress and pause tags; phoneme strings; the limits.
#include <string>

#include "tests/boards/sound/speech_test_util.h"

namespace {

TEST(SpeechText, TextBecomesCodesWithStressAndPauses) {
  struct Case {
    const char* text;
    const char* codes;
  } cases[] = {
      // Dictionary words (any case), then a rule-made word.
      {"Hello, world?", "HH AH0 L OW1 _4 W ER1 L D _8"},
      {"A", "AH0 _0"},
      {"keyboard", "K IY1 B AO2 R D _0"},
      {"the VelkaOS computer", "DH AH0 V EH1 L K AH0 OW1 EH1 S K AH0 M P Y UW1 T ER0 _0"},
      // Acronyms: 2-4 capitals are spelled unless the dictionary knows them.
      {"TV", "T IY1 V IY1 _0"},
      {"Tv", "T V _0"},
      {"tv", "T V _0"},
      {"US", "AH1 S _0"},
      {"NASA", "EH1 N EY1 EH1 S EY1 _0"},
      {"NASAS", "N EY1 S AE0 S _0"},  // five capitals are a word
      {"W", "W _0"},                  // one capital is a word, not an acronym
      // Numbers.
      {"1,234", "W AH1 N TH AW1 Z AH0 N D T UW1 HH AH1 N D R AH0 D TH ER1 D IY0 F AO1 R _0"},
      {"3.14", "TH R IY1 P OY1 N T W AH1 N F AO1 R _0"},
      {"0", "Z IH1 R OW0 _0"},
      {"1000000", "W AH1 N M IH1 L Y AH0 N _0"},
      {"1000", "W AH1 N TH AW1 Z AH0 N D _0"},
      {"1000001", "W AH1 N M IH1 L Y AH0 N W AH1 N _0"},
      {"19", "N AY1 N T IY1 N _0"},
      {"40", "F AO1 R T IY0 _0"},
      {"2.", "T UW1 _0"},
      {"12345678901", "W AH1 N HH AH1 N D R AH0 D T W EH1 N T IY0 TH R IY1 M IH1 L Y AH0 N F AO1 R HH AH1 N D R AH0 D "
                      "F IH1 F T IY0 S IH1 K S TH AW1 Z AH0 N D S EH1 V AH0 N HH AH1 N D R AH0 D EY1 T IY0 "
                      "N AY1 N _0"},
      {"7, 8", "S EH1 V AH0 N _4 EY1 T _0"},
      // Signs and punctuation.
      {"1+1=2", "W AH1 N P L AH1 S W AH1 N EH1 K W AH0 L Z T UW1 _0"},
      {"5%", "F AY1 V P ER1 S EH0 N T _0"},
      {"you & me", "Y UW1 AE1 N D M IY1 _0"},
      {"yes. no! so; on: up", "Y EH1 S _0 N OW1 _0 S OW1 _4 AA1 N _4 AH1 P _0"},
      {"oh... really?!", "OW1 _0 R IY1 L IY0 _0"},
      {"so - so", "S OW1 _4 S OW1 _0"},
      {"one-two", "W AH1 N T UW1 _0"},
      {"up -", "AH1 P _0"},
      {"@hi# (there) ~", "HH IH1 DH EH1 R _0"},
      {"?", "_8"},
      {". , ;", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(c.text), c.codes);
  }
}

// Words outside the dictionary, each worked through the rule lists by hand: the
// first rule of the letter's list whose match and contexts fit, left to right.
TEST(SpeechText, CommonWordsComeFromTheRules) {
  struct Case {
    const char* word;
    const char* codes;
  } cases[] = {
      {"speech", "S P IY1 CH"},         // EE; CH after a vowel is not K
      {"make", "M EY1 K"},              // A before ^+ at the start (" :"); final E silent
      {"game", "G EY1 M"},
      {"lazy", "L EY1 Z IY0"},          // final Y after #:^ is IY
      {"nation", "N EY1 SH AH0 N"},     // A before ^+#; TI before O; ION after I
      {"stopped", "S T AA1 P P T"},     // no rule joins PP; #:^E D is T
      {"wanted", "W AE1 N T IH0 D"},    // #: TED at the end
      {"night", "N AY1 T"},             // IGH
      {"light", "L AY1 T"},
      {"through", "TH R UW1"},          // the whole word is one rule
      {"three", "TH R IY1"},
      {"phone", "F OW1 N"},             // PH; O before ^% (the suffix E)
      {"knife", "N AY1 F"},             // K silent before N at the start; I before ^+
      {"write", "R AY1 T"},             // WR; I before T%
      {"know", "N OW1"},
      {"remote", "R IY0 M OW1 T"},      // RE before ^#, and the prefix moves the stress
      {"rest", "R EH1 S T"},            // RE not before ^#: one vowel, no prefix stress
      {"great", "G R EY1 T"},
      {"people", "P IY1 P AH0 L"},      // PEOP; L before % after #:^
      {"one", "W AH1 N"},
      {"two", "T UW1"},
      {"four", "F AO1 R"},
      {"five", "F AY1 V"},
      {"six", "S IH1 K S"},             // X is K S
      {"eight", "EY1 T"},
      {"nine", "N AY1 N"},
      {"ten", "T EH1 N"},
      {"thing", "TH IH1 NG"},
      {"time", "T AY1 M"},
      {"sound", "S AW1 N D"},
      {"quick", "K W IH1 K"},           // QU; CK
      {"brown", "B R OW1 N"},           // OW is always OW
      {"fox", "F AA1 K S"},
      {"school", "S K UW1 L"},          // SCH at the start
      {"music", "M Y UW1 Z IH0 K"},     // U alone is Y UW; S between vowels is Z
      {"jumps", "JH AH1 M P S"},        // U before two consonants
      {"play", "P L EY1"},              // AY
      {"plus", "P L AH1 S"},            // U before ^ and the end; S after U
      {"equals", "EH1 K W AH0 L Z"},    // #: ALS at the end
      {"radios", "R EY1 D IH0 AA0 Z"},  // "##" before S: two vowels, so Z
      {"dog's", "D AA1 G Z"},           // 'S after a voiced consonant
      {"cat's", "K AE1 T S"},           // the apostrophe alone is silent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(Read(c.word), std::string(c.codes) + " _0");
  }
}

TEST(SpeechText, NormaliserTakesOneTokenPerStep) {
  int tokens = 0;
  Read("Hello, world?", &tokens);
  EXPECT_EQ(tokens, 4);  // hello , world ?
  Read("1,234.5 + x", &tokens);
  EXPECT_EQ(tokens, 3);  // the number with its point, the sign, the word
}

TEST(SpeechText, PhonemeStringsAreReadOrRefusedWhole) {
  struct Case {
    const char* text;  // after the "/"
    bool read;
    const char* codes;
  } cases[] = {
      {"HH AH0 L OW1", true, "HH AH0 L OW1 _0"},
      {"hh ah0\tl\now1?", true, "HH AH0 L OW1 _8"},
      {"AA1,.;AA2!", true, "AA1 _4 AA2 _0"},
      {"AA1 ?", true, "AA1 _8"},
      {"SH2", true, "SH _0"},
      {"XX", false, ""},
      {"AA3", false, ""},
      {"AA1-", false, ""},
      {"AAA", false, ""},  // AA then A, which is no phoneme
      {"", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::lock_guard<std::mutex> lock(sound_board_lock);
    EmuSpeechStart();
    EXPECT_EQ(EmuPhonemeString(c.text, std::strlen(c.text)), c.read);
    if (c.read) {
      EXPECT_EQ(ShowJob(), c.codes);
    }
  }
}

TEST(SpeechText, PronunciationsSkipUnknownNamesAndStopAtOtherCharacters) {
  std::lock_guard<std::mutex> lock(sound_board_lock);
  EmuSpeechStart();
  EmuPhonemeNames("HH XX9 AY1 N7 ABC T # OW1");
  EXPECT_EQ(ShowJob(), "HH AY1 N T");
  EXPECT_EQ(speech_job.tags[2], 7);  // a consonant keeps its digit as its tag
}

TEST(SpeechText, EveryDictionaryWordIsFoundAndReadable) {
  std::lock_guard<std::mutex> lock(sound_board_lock);
  ASSERT_EQ(EmuSpeechDictionarySize(), 215u);
  for (size_t i = 0; i < EmuSpeechDictionarySize(); ++i) {
    const char* word = EmuSpeechDictionaryWord(i);
    SCOPED_TRACE(word);
    if (i > 0) {
      EXPECT_LT(std::strcmp(EmuSpeechDictionaryWord(i - 1), word), 0);  // byte order
    }
    const char* pronunciation = EmuSpeechDictionaryLookup(word, std::strlen(word));
    ASSERT_NE(pronunciation, nullptr);
    // Every name in it is one of the 39, with at most a stress digit 0-2 (on vowels).
    EmuSpeechStart();
    EmuPhonemeNames(pronunciation);
    int names = 1;
    for (const char* p = pronunciation; *p; ++p) names += *p == ' ';
    EXPECT_EQ(speech_job.count, names);
    for (int k = 0; k < speech_job.count; ++k) {
      EXPECT_LE(speech_job.tags[k], EmuPhonemeIsVowel(speech_job.codes[k]) ? 2 : 0);
    }
  }
  EXPECT_STREQ(EmuSpeechDictionaryLookup("A", 1), "AH0");
  EXPECT_STREQ(EmuSpeechDictionaryLookup("ZORBEL", 6), "Z AO1 R B EH0 L");
  EXPECT_STREQ(EmuSpeechDictionaryLookup("TNFS", 4), "T IY1 EH1 N EH1 F EH1 S");
  EXPECT_EQ(EmuSpeechDictionaryLookup("ABOU", 4), nullptr);
  EXPECT_EQ(EmuSpeechDictionaryLookup("ZZZ", 3), nullptr);
}

TEST(SpeechText, LongTextIsCutAt160CodesWithTheClosingPauseLast) {
  std::string text;
  while (text.size() + 6 <= kSpeechMaxText) text += "hello ";
  Read(text);
  EXPECT_EQ(speech_job.count, kSpeechMaxCodes);
  EXPECT_EQ(speech_job.codes[kSpeechMaxCodes - 1], PH_PAUSE);
  EXPECT_NE(speech_job.codes[kSpeechMaxCodes - 2], PH_PAUSE);

  // A long word is read on its first 32 letters only.
  const std::string letters(40, 'b');
  Read(letters);
  std::string expected;
  for (int i = 0; i < 32; ++i) expected += "B ";
  EXPECT_EQ(ShowJob(), expected + "_0");
}

TEST(SpeechText, RuleListsHaveTheirCountsAndFirstRules) {
  const size_t counts[27] = {11, 33, 6, 11, 10, 52, 2, 10, 6, 28, 1, 2, 5, 2,
                             8,  48, 5, 3,  2,  23, 26, 35, 2, 12, 1, 11, 1};
  size_t total = 0;
  for (int list = 0; list < 27; ++list) {
    SCOPED_TRACE(list);
    size_t count = 0;
    const LetterRule* rules = EmuLetterRules(list, &count);
    EXPECT_EQ(count, counts[list]);
    total += count;
    if (list == 0) continue;
    // Every letter's list ends with the plain letter in empty contexts.
    const LetterRule& last = rules[count - 1];
    EXPECT_EQ(std::string(last.match), std::string(1, static_cast<char>('A' + list - 1)));
    EXPECT_STREQ(last.left, "");
    EXPECT_STREQ(last.right, "");
  }
  EXPECT_EQ(total, 356u);
  size_t count = 0;
  EXPECT_EQ(EmuLetterRules(27, &count), nullptr);
  EXPECT_EQ(count, 0u);

  const auto first = [](int list, size_t n) {
    size_t count = 0;
    const LetterRule* rules = EmuLetterRules(list, &count);
    std::string shown;
    for (size_t i = 0; i < n && i < count; ++i) {
      shown += "(" + std::string(rules[i].left) + "|" + rules[i].match + "|" + rules[i].right + "|" + rules[i].out + ")";
    }
    return shown;
  };
  EXPECT_EQ(first(0, 4), "(| |'|)(| || )(|-||)(.|'S||z)");
  EXPECT_EQ(first(1, 4), "(|A| |AX)( |ARE| |AAr)( |AR|O|AXr)(|AR|#|EHr)");
  EXPECT_EQ(first(5, 4), "(#:|E| |)(':^|E| |)( :|E| |IY)(#|ED| |d)");
  size_t n = 0;
  EXPECT_STREQ(EmuLetterRules(1, &n)[n - 1].out, "AE");
  EXPECT_STREQ(EmuLetterRules(6, &n)[n - 1].out, "f");
}

// The rules as data: contexts use only the context symbols, letters, space and
// apostrophe ("%" on the right only), and every output reads as phoneme names
// and consonant letters, so no part of a rule is skipped unseen.
TEST(SpeechText, EveryRuleIsWrittenInTheNotation) {
  for (int list = 0; list < 27; ++list) {
    size_t count = 0;
    const LetterRule* rules = EmuLetterRules(list, &count);
    for (size_t r = 0; r < count; ++r) {
      const LetterRule& rule = rules[r];
      SCOPED_TRACE(std::string(rule.left) + "|" + rule.match + "|" + rule.right + "|" + rule.out);
      ASSERT_NE(rule.match[0], 0);
      EXPECT_EQ(rule.match[0] >= 'A' && rule.match[0] <= 'Z', list != 0);
      if (list != 0) {
        EXPECT_EQ(rule.match[0], 'A' + list - 1);
      }
      const std::string symbols = "#^:+. 'ABCDEFGHIJKLMNOPQRSTUVWXYZ";
      EXPECT_EQ(std::string(rule.left).find_first_not_of(symbols), std::string::npos);
      EXPECT_EQ(std::string(rule.right).find_first_not_of(symbols + "%"), std::string::npos);
      for (size_t i = 0; rule.out[i];) {
        const char c = rule.out[i];
        if (c >= 'A' && c <= 'Z') {
          const char d = rule.out[i + 1];
          const bool known = (c == 'A' && d == 'X') || (c == 'W' && d == 'H') ||
                             (d >= 'A' && d <= 'Z' && EmuPhonemeByName(c, d) != 0);
          EXPECT_TRUE(known) << "at " << i;
          i += 2;
        } else {
          EXPECT_NE(std::string("pbtdkgfvszmnlwyrjh ").find(c), std::string::npos) << "at " << i;
          ++i;
        }
      }
    }
  }
}

TEST(SpeechText, PhonemeTableHasItsFixedShape) {
  EXPECT_EQ(EmuPhonemeInfo(0), nullptr);
  EXPECT_EQ(EmuPhonemeInfo(40), nullptr);
  const PhonemeInfo* ay = EmuPhonemeInfo(PH_AY);
  ASSERT_NE(ay, nullptr);
  const auto* bytes = reinterpret_cast<const uint8_t*>(ay);
  EXPECT_EQ(bytes[0], 'A');
  EXPECT_EQ(bytes[1], 'Y');
  EXPECT_EQ(bytes[4] | bytes[5] << 8, 850);   // F1, little-endian
  EXPECT_EQ(bytes[12] | bytes[13] << 8, 2450);  // second F2
  EXPECT_EQ(bytes[16], 180);                    // ms
  EXPECT_EQ(EmuPhonemeByName('Z', 'H'), PH_ZH);
  EXPECT_EQ(EmuPhonemeByName('Z', 0), PH_Z);
  EXPECT_EQ(EmuPhonemeByName('X', 'X'), 0);
}

}  // namespace
