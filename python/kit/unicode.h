// Character properties and case mappings of every code point, from tables
// made at build time (tools/unicode_tables.py): static data, nothing on the
// Python heap.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pykit {

enum : uint16_t {
  U_ALPHA = 1,        // a letter (str.isalpha)
  U_DECIMAL = 2,      // a decimal digit (str.isdecimal; int() and float() read it)
  U_DIGIT = 4,        // has a digit value (str.isdigit)
  U_NUMERIC = 8,      // has a numeric value (str.isnumeric)
  U_LOWER = 16,       // lower case
  U_UPPER = 32,       // upper case
  U_TITLE = 64,       // title case
  U_SPACE = 128,      // whitespace (str.isspace, split, strip)
  U_PRINTABLE = 256,  // shown as it is by repr()
  U_ID_START = 512,   // may start an identifier
  U_ID_CONTINUE = 1024,
  U_CASE_IGNORABLE = 2048,  // passed over when a capital sigma looks for its word's end
  U_SPECIAL = 4096,   // case mappings in uni_special, not in the record
  U_CASED = U_LOWER | U_UPPER | U_TITLE,
};

struct UniRecord {
  uint16_t flags;
  uint8_t digit;        // the digit value, for U_DIGIT
  int32_t lower, upper; // the simple mappings, as distances from the code point
};
// A code point whose case mappings are not all one character, or whose title
// case or case fold are not its upper and lower case: each mapping is
// uni_pool[m >> 2] and the (m & 3) code points after it.
struct UniSpecial {
  uint32_t cp;
  uint16_t map[4];  // lower, upper, title, fold
};

constexpr int kUniLeafBits = 5, kUniMidBits = 4;
extern const uint8_t uni_top[];
extern const uint16_t uni_mid[];
extern const uint8_t uni_leaf[];
extern const UniRecord uni_records[];
extern const UniSpecial uni_special[];
extern const uint32_t uni_special_count;
extern const uint32_t uni_pool[];

inline const UniRecord& uni_record(uint32_t c) {
  if (c > 0x10FFFF) c = 0xFFFF;  // not a character
  uint32_t mid = uni_top[c >> (kUniLeafBits + kUniMidBits)];
  uint32_t leaf = uni_mid[(mid << kUniMidBits) | ((c >> kUniLeafBits) & ((1u << kUniMidBits) - 1))];
  return uni_records[uni_leaf[(leaf << kUniLeafBits) | (c & ((1u << kUniLeafBits) - 1))]];
}
inline uint16_t uni_flags(uint32_t c) { return uni_record(c).flags; }

enum UniCase { UC_LOWER = 0, UC_UPPER = 1, UC_TITLE = 2, UC_FOLD = 3 };
// The full case mapping of c into out (1 to 3 code points); gives the count.
int uni_case(uint32_t c, UniCase which, uint32_t out[3]);

}  // namespace pykit
