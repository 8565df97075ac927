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
      // Dictionary words, then rule-made words.
      {"Hello, world?", "HH AH0 L OW1 _4 W ER1 L D _8"},
      {"A", "AH0 _0"},
      {"keyboard", "K IY1 B AO2 R D _0"},
      {"the VelkaOS computer", "DH AH0 V EH1 L K AH0 OW2 EH1 S K AH0 M P Y UW1 T ER0 _0"},
      {"speech", "S P IY1 CH _0"},
      {"make", "M EY1 K _0"},
      {"nation", "N EY1 SH AH0 N _0"},
      {"stopped", "S T AA1 P T _0"},
      {"wanted", "W AE1 N T IH0 D _0"},
      {"dog's", "D AA1 G Z _0"},
      {"cat's", "K AE1 T S _0"},
      {"night", "N AY1 T _0"},
      {"through", "TH R UW1 _0"},
      {"phone", "F OW1 N _0"},
      {"knife", "N AY1 F _0"},
      // A stress prefix moves the stress to the second vowel.
      {"remote", "R IY0 M OW1 T _0"},
      {"rest", "R EH1 S T _0"},
      // Acronyms: 2-4 capitals are spelled unless the dictionary knows them.
      {"TV", "T IY1 V IY1 _0"},
      {"Tv", "T V _0"},
      {"tv", "T V _0"},
      {"US", "AH1 S _0"},
      {"NASA", "EH1 N EY1 EH1 S EY1 _0"},
      {"W", "W _0"},  // one capital is a word, not an acronym
      // Numbers.
      {"1,234", "W AH1 N TH AW1 Z AH0 N D T UW1 HH AH1 N D R AH0 D TH ER1 T IY0 F AO1 R _0"},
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
      {"1+1=2", "W AH1 N P L AH1 S W AH1 N IY1 K W AH0 L Z T UW1 _0"},
      {"5%", "F AY1 V P ER1 S EH0 N T _0"},
      {"you & me", "Y UW1 AE1 N D M IY1 _0"},
      {"yes. no! so; on: up", "Y EH1 S _0 N OW1 _0 S OW1 _4 AA1 N _4 AH1 P _0"},
      {"oh... really?!", "OW1 _0 R IY1 L IY0 _0"},
      {"so - so", "S OW1 _4 S OW1 _0"},
      {"one-two", "W AH1 N T UW1 _0"},
      {"up -", "AH1 P _0"},
      {"@hi# (there) ~", "HH AY1 DH EH1 R _0"},
      {"?", "_8"},
      {". , ;", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(c.text), c.codes);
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
    const char* pronunciation = EmuSpeechDictionaryLookup(word, std::strlen(word));
    ASSERT_NE(pronunciation, nullptr);
    // Every name in it is one of the 39, and it has a primary stress (but
    // for the two articles, which are always weak).
    EmuSpeechStart();
    EmuPhonemeNames(pronunciation);
    int names = 1;
    for (const char* p = pronunciation; *p; ++p) names += *p == ' ';
    EXPECT_EQ(speech_job.count, names);
    bool stressed = false;
    for (int k = 0; k < speech_job.count; ++k) stressed |= EmuPhonemeIsVowel(speech_job.codes[k]) && speech_job.tags[k] == 1;
    EXPECT_EQ(stressed, std::strcmp(word, "A") != 0 && std::strcmp(word, "THE") != 0);
  }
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
  for (int i = 0; i < 16; ++i) expected += "B ";  // each doubled pair is one B
  EXPECT_EQ(ShowJob(), expected + "_0");
}

TEST(SpeechText, RulesAndTablesHaveTheirFixedShape) {
  size_t count = 0;
  const LetterRule* other = EmuLetterRules(0, &count);
  ASSERT_GE(count, 4u);
  EXPECT_STREQ(other[3].left, ".");
  EXPECT_STREQ(other[3].match, "'S");
  const LetterRule* a = EmuLetterRules(1, &count);
  EXPECT_STREQ(a[1].match, "ARE");
  EXPECT_STREQ(a[1].out, "AAr");
  // Every letter's list ends with the plain letter in empty contexts.
  for (int list = 1; list <= 26; ++list) {
    const LetterRule* rules = EmuLetterRules(list, &count);
    ASSERT_GT(count, 0u);
    const LetterRule& last = rules[count - 1];
    EXPECT_EQ(std::string(last.match), std::string(1, static_cast<char>('A' + list - 1)));
    EXPECT_STREQ(last.left, "");
    EXPECT_STREQ(last.right, "");
  }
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
