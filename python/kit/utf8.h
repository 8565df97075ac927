// UTF-8, the text encoding of every str: the kit's one encoder and decoder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pykit {

// Appends the code point's bytes (1 to 4).
inline void utf8_put(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Writes the code point's bytes (1 to 4) at p: how many.
inline size_t utf8_encode(char* p, uint32_t cp) {
  if (cp < 0x80) {
    p[0] = char(cp);
    return 1;
  }
  if (cp < 0x800) {
    p[0] = char(0xC0 | (cp >> 6));
    p[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    p[0] = char(0xE0 | (cp >> 12));
    p[1] = char(0x80 | ((cp >> 6) & 0x3F));
    p[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  p[0] = char(0xF0 | (cp >> 18));
  p[1] = char(0x80 | ((cp >> 12) & 0x3F));
  p[2] = char(0x80 | ((cp >> 6) & 0x3F));
  p[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

// The code point starting at s (of the n bytes left), and its length in
// bytes in *len. Text inside the kit is valid UTF-8; a sequence cut short
// by the end of the buffer decodes from the bytes there are.
inline uint32_t utf8_get(const char* s, size_t n, size_t* len = nullptr) {
  unsigned char c = (unsigned char)s[0];
  if (c < 0x80) {
    if (len) *len = 1;
    return c;
  }
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  uint32_t cp = c & (0x3F >> extra);
  size_t k = 1;
  for (; k <= size_t(extra) && k < n; k++) cp = (cp << 6) | ((unsigned char)s[k] & 0x3F);
  if (len) *len = k;
  return cp;
}

// The offset of the first byte of s that is no part of a valid UTF-8
// sequence (an overlong form, a surrogate or a code point past U+10FFFF
// being invalid), n when all of s is valid.
inline size_t utf8_invalid_at(const char* s, size_t n) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c < 0x80) {
      i++;
      continue;
    }
    size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (!len || i + len > n) return i;
    unsigned char lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80, hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (p[i + 1] < lo || p[i + 1] > hi) return i;
    for (size_t k = 2; k < len; k++)
      if ((p[i + k] & 0xC0) != 0x80) return i;
    i += len;
  }
  return n;
}

// A byte that continues a sequence (never starts a character).
inline bool utf8_cont(char c) { return ((unsigned char)c & 0xC0) == 0x80; }

}  // namespace pykit
