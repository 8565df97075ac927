// The speech data: the phoneme table, the pronouncing dictionary, the letter
// names and the letter-to-sound rules. The rules are this board's own, written
// for common English spellings: each letter's list runs from the most specific
// spelling to the plain letter.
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

struct DictionaryEntry {
  const char* word;
  const char* pronunciation;
};

// Sorted by byte order of the words (the lookup is a binary search).
constexpr DictionaryEntry kDictionary[] = {
    {"A", "AH0"},
    {"ABOUT", "AH0 B AW1 T"},
    {"ABOVE", "AH0 B AH1 V"},
    {"ADD", "AE1 D"},
    {"AGO", "AH0 G OW1"},
    {"ALL", "AO1 L"},
    {"ALWAYS", "AO1 L W EY2 Z"},
    {"AM", "AE1 M"},
    {"AMONG", "AH0 M AH1 NG"},
    {"AN", "AE1 N"},
    {"AND", "AE1 N D"},
    {"ANIMAL", "AE1 N AH0 M AH0 L"},
    {"ANSWER", "AE1 N S ER0"},
    {"ANY", "EH1 N IY0"},
    {"APPEAR", "AH0 P IH1 R"},
    {"ARE", "AA1 R"},
    {"AS", "AE1 Z"},
    {"AT", "AE1 T"},
    {"BE", "B IY1"},
    {"BEAUTY", "B Y UW1 T IY0"},
    {"BEEN", "B IH1 N"},
    {"BETTER", "B EH1 T ER0"},
    {"BETWEEN", "B IH0 T W IY1 N"},
    {"BILLION", "B IH1 L Y AH0 N"},
    {"BUSY", "B IH1 Z IY0"},
    {"BUT", "B AH1 T"},
    {"BY", "B AY1"},
    {"CAN", "K AE1 N"},
    {"CAUSE", "K AO1 Z"},
    {"CERTAIN", "S ER1 T AH0 N"},
    {"CHILDREN", "CH IH1 L D R AH0 N"},
    {"CITY", "S IH1 T IY0"},
    {"CLEAR", "K L IH1 R"},
    {"CLOSE", "K L OW1 Z"},
    {"COLOR", "K AH1 L ER0"},
    {"COMMON", "K AA1 M AH0 N"},
    {"COMPLETE", "K AH0 M P L IY1 T"},
    {"COMPUTER", "K AH0 M P Y UW1 T ER0"},
    {"CONNECT", "K AH0 N EH1 K T"},
    {"CONTAIN", "K AH0 N T EY1 N"},
    {"CORRECT", "K ER0 EH1 K T"},
    {"COULD", "K UH1 D"},
    {"COUNTRY", "K AH1 N T R IY0"},
    {"DEVELOP", "D IH0 V EH1 L AH0 P"},
    {"DID", "D IH1 D"},
    {"DIFFER", "D IH1 F ER0"},
    {"DIRECT", "D ER0 EH1 K T"},
    {"DISTANT", "D IH1 S T AH0 N T"},
    {"DO", "D UW1"},
    {"DOES", "D AH1 Z"},
    {"DOG", "D AO1 G"},
    {"DONE", "D AH1 N"},
    {"EACH", "IY1 CH"},
    {"ELEVEN", "IH0 L EH1 V AH0 N"},
    {"ENOUGH", "IH0 N AH1 F"},
    {"EQUATE", "IH0 K W EY1 T"},
    {"ERROR", "EH1 R ER0"},
    {"ESCAPE", "IH0 S K EY1 P"},
    {"EVEN", "IY1 V IH0 N"},
    {"EXAMPLE", "IH0 G Z AE1 M P AH0 L"},
    {"EYE", "AY1"},
    {"FAMILY", "F AE1 M AH0 L IY0"},
    {"FATHER", "F AA1 DH ER0"},
    {"FIELD", "F IY1 L D"},
    {"FIGURE", "F IH1 G Y ER0"},
    {"FINAL", "F AY1 N AH0 L"},
    {"FIRE", "F AY1 ER0"},
    {"FOOD", "F UW1 D"},
    {"FOOT", "F UH1 T"},
    {"FOR", "F AO1 R"},
    {"FRIEND", "F R EH1 N D"},
    {"FROM", "F R AH1 M"},
    {"GOODBYE", "G UH2 D B AY1"},
    {"HAD", "HH AE1 D"},
    {"HALF", "HH AE1 F"},
    {"HAPPEN", "HH AE1 P AH0 N"},
    {"HAS", "HH AE1 Z"},
    {"HAVE", "HH AE1 V"},
    {"HE", "HH IY1"},
    {"HEARD", "HH ER1 D"},
    {"HELLO", "HH AH0 L OW1"},
    {"HER", "HH ER1"},
    {"HERE", "HH IY1 R"},
    {"HIM", "HH IH1 M"},
    {"HIS", "HH IH1 Z"},
    {"HOUSE", "HH AW1 S"},
    {"HOW", "HH AW1"},
    {"HUNDRED", "HH AH1 N D R AH0 D"},
    {"I", "AY1"},
    {"IDEA", "AY0 D IY1 AH0"},
    {"IF", "IH1 F"},
    {"IN", "IH1 N"},
    {"INTEREST", "IH1 N T R AH0 S T"},
    {"INTO", "IH1 N T UW0"},
    {"IS", "IH1 Z"},
    {"ISLAND", "AY1 L AH0 N D"},
    {"IT", "IH1 T"},
    {"ITS", "IH1 T S"},
    {"KEYBOARD", "K IY1 B AO2 R D"},
    {"LANGUAGE", "L AE1 NG G W AH0 JH"},
    {"LAUGH", "L AE1 F"},
    {"LEAD", "L IY1 D"},
    {"LETTER", "L EH1 T ER0"},
    {"LISTEN", "L IH1 S AH0 N"},
    {"LITTLE", "L IH1 T AH0 L"},
    {"MACHINE", "M AH0 SH IY1 N"},
    {"MARROWBY", "M AE1 R OW0 B IY2"},
    {"MAY", "M EY1"},
    {"ME", "M IY1"},
    {"MEMORY", "M EH1 M ER0 IY0"},
    {"MIGHT", "M AY1 T"},
    {"MILLION", "M IH1 L Y AH0 N"},
    {"MINUTE", "M IH1 N AH0 T"},
    {"MODEM", "M OW1 D AH0 M"},
    {"MONEY", "M AH1 N IY0"},
    {"MOUNTAIN", "M AW1 N T AH0 N"},
    {"MULTIPLY", "M AH1 L T AH0 P L AY2"},
    {"MUST", "M AH1 S T"},
    {"MY", "M AY1"},
    {"NEAR", "N IH1 R"},
    {"NINETEEN", "N AY1 N T IY1 N"},
    {"NINETY", "N AY1 N T IY0"},
    {"NO", "N OW1"},
    {"NOR", "N AO1 R"},
    {"NOT", "N AA1 T"},
    {"NOTHING", "N AH1 TH IH0 NG"},
    {"NOTICE", "N OW1 T AH0 S"},
    {"OCEAN", "OW1 SH AH0 N"},
    {"OF", "AH1 V"},
    {"OFF", "AO1 F"},
    {"OFTEN", "AO1 F AH0 N"},
    {"OH", "OW1"},
    {"OKAY", "OW2 K EY1"},
    {"ON", "AA1 N"},
    {"ONTO", "AA1 N T UW0"},
    {"OPEN", "OW1 P AH0 N"},
    {"OR", "AO1 R"},
    {"OUR", "AW1 ER0"},
    {"OUT", "AW1 T"},
    {"OVER", "OW1 V ER0"},
    {"PATTERN", "P AE1 T ER0 N"},
    {"PIECE", "P IY1 S"},
    {"POSSIBLE", "P AA1 S AH0 B AH0 L"},
    {"PROBLEM", "P R AA1 B L AH0 M"},
    {"PRODUCE", "P R AH0 D UW1 S"},
    {"PROGRAM", "P R OW1 G R AE2 M"},
    {"PULL", "P UH1 L"},
    {"RECORD", "R IH0 K AO1 R D"},
    {"REMEMBER", "R IH0 M EH1 M B ER0"},
    {"RIVER", "R IH1 V ER0"},
    {"SCIENCE", "S AY1 AH0 N S"},
    {"SECOND", "S EH1 K AH0 N D"},
    {"SENTENCE", "S EH1 N T AH0 N S"},
    {"SEVEN", "S EH1 V AH0 N"},
    {"SEVENTEEN", "S EH1 V AH0 N T IY1 N"},
    {"SEVENTY", "S EH1 V AH0 N T IY0"},
    {"SEVERAL", "S EH1 V R AH0 L"},
    {"SHALL", "SH AE1 L"},
    {"SHE", "SH IY1"},
    {"SHOULD", "SH UH1 D"},
    {"SO", "S OW1"},
    {"SOME", "S AH1 M"},
    {"SORRY", "S AA1 R IY0"},
    {"SURE", "SH UH1 R"},
    {"SURFACE", "S ER1 F AH0 S"},
    {"SYSTEM", "S IH1 S T AH0 M"},
    {"THAN", "DH AE1 N"},
    {"THAT", "DH AE1 T"},
    {"THE", "DH AH0"},
    {"THEIR", "DH EH1 R"},
    {"THEM", "DH EH1 M"},
    {"THEN", "DH EH1 N"},
    {"THERE", "DH EH1 R"},
    {"THEY", "DH EY1"},
    {"THIRTY", "TH ER1 T IY0"},
    {"THIS", "DH IH1 S"},
    {"THOUSAND", "TH AW1 Z AH0 N D"},
    {"TIRE", "T AY1 ER0"},
    {"TNFS", "T IY1 EH1 N EH1 F EH1 S"},
    {"TO", "T UW1"},
    {"TOGETHER", "T AH0 G EH1 DH ER0"},
    {"TOWARD", "T AO1 R D"},
    {"TOWN", "T AW1 N"},
    {"TRAVEL", "T R AE1 V AH0 L"},
    {"UNIT", "Y UW1 N AH0 T"},
    {"UP", "AH1 P"},
    {"UPON", "AH0 P AA1 N"},
    {"US", "AH1 S"},
    {"USE", "Y UW1 Z"},
    {"USUAL", "Y UW1 ZH AH0 W AH0 L"},
    {"VELKA", "V EH1 L K AH0"},
    {"VELKAOS", "V EH1 L K AH0 OW2 EH1 S"},
    {"VERY", "V EH1 R IY0"},
    {"VOWEL", "V AW1 AH0 L"},
    {"WANT", "W AA1 N T"},
    {"WAS", "W AA1 Z"},
    {"WATCH", "W AA1 CH"},
    {"WATER", "W AO1 T ER0"},
    {"WE", "W IY1"},
    {"WERE", "W ER1"},
    {"WHAT", "W AH1 T"},
    {"WHEN", "W EH1 N"},
    {"WHERE", "W EH1 R"},
    {"WHICH", "W IH1 CH"},
    {"WHO", "HH UW1"},
    {"WHOM", "HH UW1 M"},
    {"WHY", "W AY1"},
    {"WILL", "W IH1 L"},
    {"WITH", "W IH1 DH"},
    {"WOULD", "W UH1 D"},
    {"YEAR", "Y IH1 R"},
    {"YOU", "Y UW1"},
    {"YOUR", "Y AO1 R"},
    {"ZERO", "Z IH1 R OW0"},
    {"ZORBEL", "Z AO1 R B EH2 L"},
};
static_assert(sizeof kDictionary / sizeof kDictionary[0] == 215, "the dictionary has 215 words");

constexpr const char* kLetterNames[26] = {
    "EY1",  "B IY1", "S IY1",  "D IY1",  "IY1",   "EH1 F", "JH IY1", "EY1 CH", "AY1",   "JH EY1", "K EY1",  "EH1 L",  "EH1 M",
    "EH1 N", "OW1",  "P IY1",  "K Y UW1", "AA1 R", "EH1 S", "T IY1",  "Y UW1",  "V IY1", "D AH1 B AH0 L Y UW0", "EH1 K S",
    "W AY1", "Z IY1",
};

constexpr const char* kNumberWords[28] = {
    "zero",    "one",     "two",      "three",    "four",    "five",    "six",      "seven",    "eight",   "nine",
    "ten",     "eleven",  "twelve",   "thirteen", "fourteen", "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen",
    "twenty",  "thirty",  "forty",    "fifty",    "sixty",   "seventy", "eighty",   "ninety",
};

// Rules: (left context, letters matched, right context, output). Contexts:
// '#' one or more vowels, '^' one consonant, ':' zero or more consonants,
// '+' E I Y, '.' a voiced consonant B D V G J L M N R W Z, '%' a suffix (right
// only); letters, space and apostrophe stand for themselves. Output: upper-case
// pairs are phoneme names, lower-case letters single consonants.

constexpr LetterRule kOther[] = {
    {"", " ", "'", ""},       {"", " ", "", " "},      {"", "-", "", ""},       {".", "'S", "", "z"},
    {"CH", "'S", "", "IHz"},  {"SH", "'S", "", "IHz"}, {"S", "'S", "", "IHz"},  {"Z", "'S", "", "IHz"},
    {"X", "'S", "", "IHz"},   {"#", "'S", "", "z"},    {"Y", "'S", "", "z"},    {"", "'S", "", "s"},
    {"", "'T", "", "t"},      {"", "'LL", "", "l"},    {"", "'RE", "", "r"},    {"", "'VE", "", "v"},
    {"", "'D", "", "d"},      {"", "'M", "", "m"},     {"", "'", "", ""},
};

constexpr LetterRule kA[] = {
    {"", "A", " ", "AX"},         {" ", "ARE", " ", "AAr"},     {" ", "AR", "O", "AXr"},     {"", "AR", "#", "EHr"},
    {" ", "AGAIN", "", "AXgEHn"}, {"", "AIR", "", "EHr"},       {"", "AI", "", "EY"},        {"", "AY", "", "EY"},
    {"", "AU", "", "AO"},         {"", "AW", "", "AO"},         {" :", "ALL", "", "AOl"},    {"", "ALK", "", "AOk"},
    {"", "ANGE", "", "EYnj"},     {"", "ATION", "", "EYSHAXn"}, {"#:", "ABLE", " ", "AXbAXl"}, {"#:", "AGE", " ", "IHj"},
    {"#:", "AL", " ", "AXl"},     {"#:", "AL", "S ", "AXl"},    {"#:", "ANCE", " ", "AXns"}, {"W", "AR", "", "AOr"},
    {"", "AR", "", "AAr"},        {"W", "A", "S", "AA"},        {"W", "A", "T", "AA"},       {"", "A", "^E ", "EY"},
    {"", "A", "^ES ", "EY"},      {"", "A", "^ED ", "EY"},      {"", "A", "^ING", "EY"},     {"", "A", "", "AE"},
};

constexpr LetterRule kB[] = {
    {"", "BB", "", "b"}, {"M", "B", " ", ""}, {"", "B", "", "b"},
};

constexpr LetterRule kC[] = {
    {"", "CH", "R", "k"},  {"", "CH", "", "CH"},  {"", "CK", "", "k"}, {"", "CIA", "", "SHAX"}, {"", "CIOUS", "", "SHAXs"},
    {"", "CC", "+", "ks"}, {"", "CC", "", "k"},   {"", "C", "+", "s"}, {"", "C", "", "k"},
};

constexpr LetterRule kD[] = {
    {"", "DD", "", "d"}, {"", "DG", "E", "j"}, {"", "D", "", "d"},
};

constexpr LetterRule kE[] = {
    {"#:", "E", " ", ""},        {"':^", "E", " ", ""},      {" :", "E", " ", "IY"},     {"#", "ED", " ", "d"},
    {"T", "ED", " ", "IHd"},     {"D", "ED", " ", "IHd"},    {"#:P", "ED", " ", "t"},    {"#:K", "ED", " ", "t"},
    {"#:SH", "ED", " ", "t"},    {"#:CH", "ED", " ", "t"},   {"#:S", "ED", " ", "t"},    {"#:F", "ED", " ", "t"},
    {"#:X", "ED", " ", "t"},     {"#:^", "ED", " ", "d"},    {"#:SH", "ES", " ", "IHz"}, {"#:CH", "ES", " ", "IHz"},
    {"#:C", "ES", " ", "IHz"},   {"#:G", "ES", " ", "IHz"},  {"#:S", "ES", " ", "IHz"},  {"#:X", "ES", " ", "IHz"},
    {"#:", "ES", " ", "z"},      {"#:", "ELY", " ", "lIY"},  {"#:", "EMENT", "", "mAXnt"}, {" ", "EQU", "", "IYkw"},
    {"", "EIGH", "", "EY"},      {"", "EAR", "^", "ER"},     {"", "EAR", "", "IHr"},     {"", "EER", "", "IHr"},
    {"", "EE", "", "IY"},        {"", "EA", "", "IY"},       {"", "EY", "", "IY"},       {"", "EI", "", "IY"},
    {"", "EW", "", "UW"},        {"", "EU", "", "UW"},       {"", "ER", "", "ER"},       {"", "E", "^E ", "IY"},
    {"", "E", "", "EH"},
};

constexpr LetterRule kF[] = {
    {"", "FF", "", "f"}, {"", "F", "", "f"},
};

constexpr LetterRule kG[] = {
    {"", "GG", "", "g"},     {"", "GH", " ", ""},     {" ", "GH", "", "g"},      {"", "GN", "", "n"},
    {" ", "GE", "T", "gEH"}, {" ", "GI", "V", "gIH"}, {" ", "GIR", "", "gER"},   {"", "G", "+", "j"},
    {"", "G", "", "g"},
};

constexpr LetterRule kH[] = {
    {" ", "HOUR", "", "AWER"}, {"", "H", "#", "h"}, {"", "H", "Y", "h"}, {"", "H", "", ""},
};

constexpr LetterRule kI[] = {
    {"", "IGH", "", "AY"},    {"", "IND", " ", "AYnd"},  {"", "ILD", "", "AYld"},   {"#:^", "IES", " ", "IYz"}, {"", "IE", " ", "AY"},
    {"", "IE", "", "IY"},     {"", "IR", "#", "AYr"},    {"", "IR", "", "ER"},      {"", "ING", "", "IHNG"},
    {"#:", "IVE", " ", "IHv"}, {" G", "IVE", " ", "IHv"}, {" L", "IVE", " ", "IHv"}, {" :", "I", " ", "AY"},    {"", "I", "^E ", "AY"},
    {"", "I", "^ES ", "AY"},  {"", "I", "^ED ", "AY"},   {"", "I", "^ING", "AY"},   {"", "I", "", "IH"},
};

constexpr LetterRule kJ[] = {{"", "J", "", "j"}};
constexpr LetterRule kK[] = {{" ", "K", "N", ""}, {"", "K", "", "k"}};

constexpr LetterRule kL[] = {
    {"", "LL", "", "l"}, {"#:^", "LE", " ", "AXl"}, {"", "L", "", "l"},
};

constexpr LetterRule kM[] = {{"", "MM", "", "m"}, {"", "M", "", "m"}};

constexpr LetterRule kN[] = {
    {"", "NN", "", "n"}, {"", "NG", "", "NG"}, {"", "NK", "", "NGk"}, {"", "N", "", "n"},
};

constexpr LetterRule kO[] = {
    {" ", "ONE", " ", "wAHn"},  {" ", "ONCE", "", "wAHns"}, {"", "OO", "K", "UH"},      {"", "OO", "D", "UH"},
    {"", "OOR", "", "AOr"},     {"", "OO", "", "UW"},        {" TH", "OUGH", "", "OW"}, {" THR", "OUGH", "", "UW"},
    {"", "OUGH", "T", "AO"},    {"", "OUGH", "", "AHf"},     {"F", "OUR", "", "AOr"},   {"C", "OUR", "", "AOr"},
    {"", "OUR", "", "AWER"},    {"", "OU", "", "AW"},        {"KN", "OW", "", "OW"},    {"SH", "OW", "", "OW"},
    {"L", "OW", "", "OW"},      {"GR", "OW", "", "OW"},      {"", "OW", "", "AW"},      {"", "OY", "", "OY"},
    {"", "OI", "", "OY"},       {"", "OAR", "", "AOr"},    {"", "OA", "", "OW"},        {"", "OX", "", "AAks"},        {"", "OE", " ", "OW"},     {"W", "OR", "^", "ER"},
    {"", "OR", "", "AOr"},      {"C", "OME", "", "AHm"},     {"M", "OVE", "", "UWv"},   {"", "OVE", " ", "AHv"},
    {"", "OLD", "", "OWld"},    {"L", "OST", "", "AOst"},    {"C", "OST", "", "AOst"},  {"", "OST", " ", "OWst"},
    {"", "O", "^E ", "OW"},     {"", "O", "^ES ", "OW"},     {"", "O", "^ED ", "OW"},   {"", "O", "^ING", "OW"},
    {"", "O", " ", "OW"},       {"", "O", "", "AA"},
};

constexpr LetterRule kP[] = {{"", "PH", "", "f"}, {"", "PP", "", "p"}, {"", "P", "", "p"}};
constexpr LetterRule kQ[] = {{"", "QU", "", "kw"}, {"", "Q", "", "k"}};
constexpr LetterRule kR[] = {{" ", "RE", "^#", "rIY"}, {"", "RR", "", "r"}, {"", "R", "", "r"}};

constexpr LetterRule kS[] = {
    {"", "SH", "", "SH"},        {"", "SS", "", "s"},   {"#", "SION", "", "ZHAXn"}, {"", "SION", "", "SHAXn"},
    {"", "SCH", "", "sk"},       {"", "SC", "+", "s"},  {".", "S", " ", "z"},       {"#", "S", "#", "z"},
    {"AY", "S", " ", "z"},       {"EY", "S", " ", "z"}, {"OY", "S", " ", "z"},      {"", "S", "", "s"},
};

constexpr LetterRule kT[] = {
    {" ", "TWO", " ", "tUW"},   {" ", "THOSE", " ", "DHOWz"}, {" ", "THESE", " ", "DHIYz"}, {" ", "THOUGH", "", "DHOW"},
    {" ", "THUS", " ", "DHAHs"}, {"#", "THER", "", "DHER"},   {"", "TH", "", "TH"},        {"", "TION", "", "SHAXn"},
    {"", "TURE", "", "CHER"},   {"", "TCH", "", "CH"},       {"", "TT", "", "t"},         {"", "T", "", "t"},
};

constexpr LetterRule kU[] = {
    {"", "UR", "", "ER"},     {"", "UE", " ", "UW"},    {"", "UI", "", "UW"},     {"", "UY", "", "AY"},
    {"", "U", "^E ", "UW"},   {"", "U", "^ES ", "UW"},  {"", "U", "^ED ", "UW"},  {"", "U", "", "AH"},
};

constexpr LetterRule kV[] = {{"", "V", "", "v"}};

constexpr LetterRule kW[] = {
    {"", "WH", "O", "h"}, {"", "WH", "", "w"}, {"", "WOR", "^", "wER"}, {"", "WR", "", "r"}, {"", "W", "", "w"},
};

constexpr LetterRule kX[] = {{"", "X", "", "ks"}};

constexpr LetterRule kY[] = {
    {" ", "Y", "", "y"}, {" :", "Y", " ", "AY"}, {"#:", "Y", " ", "IY"}, {"", "Y", "^E ", "AY"}, {"", "Y", "", "IH"},
};

constexpr LetterRule kZ[] = {{"", "ZZ", "", "z"}, {"", "Z", "", "z"}};

struct RuleList {
  const LetterRule* rules;
  size_t count;
};

template <size_t N>
constexpr RuleList List(const LetterRule (&rules)[N]) {
  return {rules, N};
}

constexpr RuleList kRuleLists[27] = {
    List(kOther), List(kA), List(kB), List(kC), List(kD), List(kE), List(kF), List(kG), List(kH),
    List(kI),     List(kJ), List(kK), List(kL), List(kM), List(kN), List(kO), List(kP), List(kQ),
    List(kR),     List(kS), List(kT), List(kU), List(kV), List(kW), List(kX), List(kY), List(kZ),
};

}  // namespace

const char* const kSpeechStressPrefixes[7] = {"A", "BE", "DE", "RE", "COM", "CON", "EX"};

const PhonemeInfo* EmuPhonemeInfo(uint8_t code) {
  if (code < 1 || code > kPhonemeCount) return nullptr;
  return &kPhonemes[code];
}

const PhonemeInfo& EmuPhonemeEntry(uint8_t code) { return kPhonemes[code <= kPhonemeCount ? code : 0]; }

uint8_t EmuPhonemeByName(char first, char second) {
  for (uint8_t code = 1; code <= kPhonemeCount; ++code) {
    if (kPhonemes[code].name[0] == first && kPhonemes[code].name[1] == second) return code;
  }
  return 0;
}

const char* EmuSpeechDictionaryLookup(const char* word, size_t n) {
  size_t low = 0;
  size_t high = sizeof kDictionary / sizeof kDictionary[0];
  while (low < high) {
    size_t mid = (low + high) / 2;
    const char* entry = kDictionary[mid].word;
    size_t entry_n = std::strlen(entry);
    int order = std::memcmp(entry, word, entry_n < n ? entry_n : n);
    if (order == 0) order = entry_n < n ? -1 : (entry_n > n ? 1 : 0);
    if (order == 0) return kDictionary[mid].pronunciation;
    if (order < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return nullptr;
}

size_t EmuSpeechDictionarySize() { return sizeof kDictionary / sizeof kDictionary[0]; }
const char* EmuSpeechDictionaryWord(size_t index) {
  return index < EmuSpeechDictionarySize() ? kDictionary[index].word : nullptr;
}

const char* EmuLetterName(char upper) { return upper >= 'A' && upper <= 'Z' ? kLetterNames[upper - 'A'] : ""; }

const LetterRule* EmuLetterRules(int list, size_t* count) {
  if (list < 0 || list > 26) {
    *count = 0;
    return nullptr;
  }
  *count = kRuleLists[list].count;
  return kRuleLists[list].rules;
}

const char* EmuNumberWord(unsigned n) {
  if (n < 20) return kNumberWords[n];
  if (n <= 90 && n % 10 == 0) return kNumberWords[18 + n / 10];
  return "";
}
