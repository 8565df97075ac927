// The constructors of the built-in types, and the codecs of str and bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "python/kit/builtins_shared.h"

namespace pykit {

// The keywords but one (0 when none is left).
static V kw_without(V kw, const char* name) {
  V c = dict_copy(kw);
  dict_remove(c, intern(name));
  return P<Dict>(c)->used ? c : 0;
}

// A constructor's first argument given by name: the call again with it by position.
static V first_by_name(NativeFn fn, V* argv, V kw, const char* name) {
  V a[2] = {argv[0], kw_get(kw, name)};
  return fn(2, a, kw_without(kw, name));
}

// str(), bytes() and bytearray() take (what, encoding, errors), each by
// position or by name: the keywords checked, and the encoding and the errors
// given (0 where not).
struct CodecArgs {
  V enc, err;
};
static CodecArgs ctor_codec_args(int argc, V* argv, V kw, const char* what, const char* who) {
  kw_check(kw, {what, "encoding", "errors"}, who, argc - 1);
  return {argc > 2 ? argv[2] : kw_get(kw, "encoding"), argc > 3 ? argv[3] : kw_get(kw, "errors")};
}

void space_bounds(const char* p, size_t n, bool text, size_t* a, size_t* e);  // strmethods.cpp
std::string digits_to_ascii(const char* p, size_t n);                          // strmethods.cpp

// ---- constructors of built-in types --------------------------------------------------------
static V new_for(Type* t, Type* base) { return t == base ? 0 : instance_alloc(t); }

static V int_value(int argc, V* argv, V kw);
// The first n characters of UTF-8 text: python3 cuts a quoted value in a
// message there.
static std::string first_chars(const std::string& s, size_t n) {
  size_t i = 0;
  for (size_t c = 0; i < s.size() && c < n; c++) {
    i++;
    while (i < s.size() && ((unsigned char)s[i] & 0xC0) == 0x80) i++;
  }
  return s.substr(0, i);
}

SHARED_NAT(int_new) {
  Type* t = P<Type>(argv[0]);
  if (t != &t_int) {
    argv[0] = VP(&t_int);
    V v = int_value(argc, argv, kw);
    argv[0] = VP(t);
    if (!v) return 0;  // raised softly
    return int_sub_new(t, v);
  }
  return int_value(argc, argv, kw);
}
static V int_value(int argc, V* argv, V kw) {
  kw_check(kw, {nullptr, "base"}, "int", argc - 1);
  V base = argc > 2 ? argv[2] : kw_get(kw, "base");
  if (argc == 1) return mk_small(0);
  V x = argv[1];
  // a base is read, and its range checked, before what it is the base of
  int64_t wide = base ? (int_is(base) && !int_fits_i64(base) ? -1 : index_of(base)) : 10;
  if (wide != 0 && (wide < 2 || wide > 36)) throwf(e_ValueError, "int() base must be >= 2 and <= 36, or 0");
  if (!base) {
    if (int_is(x)) {
      if (kind_of(x) == K_BOOL) return mk_small(x == TRUE_());
      if (type_of(x) != &t_int) return int_binop(OP_ADD, x, mk_small(0));  // a plain int
      return x;
    }
    if (kind_of(x) == K_FLOAT) return int_from_double(P<Float>(x)->d);
    if (kind_of(x) == K_STR) {
      // the common text: a sign and up to 18 decimal digits, with ASCII
      // spaces around them (a field split from a line keeps its newline)
      Str* s = P<Str>(x);
      const char* d = s->data;
      size_t i = 0, e = s->len;
      auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
      while (i < e && space(d[i])) i++;
      while (e > i && space(d[e - 1])) e--;
      bool neg = i < e && d[i] == '-';
      if (i < e && (d[i] == '-' || d[i] == '+')) i++;
      if (e > i && e - i <= 18) {
        int64_t v = 0;
        size_t j = i;
        for (; j < e && unsigned(d[j] - '0') < 10u; j++) v = v * 10 + (d[j] - '0');
        if (j == e) return mk_small(neg ? -v : v);
      }
    }
  }
  // a memoryview is read as the bytes it shows (with no base: python3 takes a base with text alone)
  if (kind_of(x) == K_MEMVIEW && !base) {
    size_t n;
    uint8_t* p = bytes_data(x, &n);
    x = mkbytes(p, n);
  }
  if (kind_of(x) == K_STR || kind_of(x) == K_BYTES || kind_of(x) == K_BYTEARRAY) {
    int b = int(wide);
    size_t n;
    uint8_t* p = bytes_data(x, &n);
    std::string s(reinterpret_cast<char*>(p), n);
    if (kind_of(x) == K_STR && !(P<Str>(x)->flags & 1)) s = digits_to_ascii(s.data(), s.size());
    size_t a, e;
    space_bounds(s.data(), s.size(), kind_of(x) == K_STR, &a, &e);
    std::string body = s.substr(a, e - a);
    bool neg = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
      neg = body[0] == '-';
      body = body.substr(1);
    }
    int bb = b;
    if (body.size() > 1 && body[0] == '0' && strchr("xXoObB", body[1])) {
      int pb = (body[1] == 'x' || body[1] == 'X') ? 16 : (body[1] == 'o' || body[1] == 'O') ? 8 : 2;
      if (b == 0 || b == pb) {
        bb = pb;
        body = body.substr(2);
        if (!body.empty() && body[0] == '_') body = body.substr(1);
      }
    } else if (b == 0) {
      bb = 10;
      if (body.size() > 1 && body[0] == '0') {
        for (char c : body) if (c != '0' && c != '_') bb = -1;
      }
    }
    V r = bb > 0 ? int_parse(body.data(), body.size(), bb) : 0;
    if (!r)
      return soft_raisef(e_ValueError, "invalid literal for int() with base %d: %s", b,
             first_chars(repr_s(kind_of(x) == K_BYTEARRAY ? mkbytes(p, n) : x), 200).c_str());
    return neg ? int_neg(r) : r;
  }
  if (base) throwf(e_TypeError, "int() can't convert non-string with explicit base");
  static const int conv[] = {N_int, N_index, N_trunc};
  for (int n : conv) {
    V m = type_lookup(type_of(x), NAME(n));
    if (!m) continue;
    V r = scall1(m, x);
    if (!int_is(r)) throwf(e_TypeError, "__%s__ returned non-int (type %s)", n == N_int ? "int" : n == N_index ? "index" : "trunc", type_name(r));
    return r;
  }
  return soft_raisef(e_TypeError, "int() argument must be a string, a bytes-like object or a real number, not '%s'",
                     type_name(x));
}
SHARED_NAT(bool_new) { UNUSED; return BOOL(argc > 1 && truth(argv[1])); }
static V float_value(int argc, V* argv);
SHARED_NAT(float_new) {
  UNUSED;
  Type* t = P<Type>(argv[0]);
  V r = float_value(argc, argv);
  if (!r) return 0;  // refused softly: the caller raises it
  if (t == &t_float) return r;
  // an instance of a float subclass keeps its __dict__ after the value
  Float* f = static_cast<Float*>(gc_alloc(sizeof(Float) + sizeof(V), K_FLOAT, t));
  f->d = P<Float>(r)->d;
  return VP(f);
}
static V float_value(int argc, V* argv) {
  if (argc == 1) return mkfloat(0);
  V x = argv[1];
  if (kind_of(x) == K_FLOAT) return type_of(x) == &t_float ? x : mkfloat(P<Float>(x)->d);
  if (int_is(x)) return mkfloat(int_as_double(x));
  if (type_of(x) == &t_str && P<Str>(x)->len < 40 && P<Str>(x)->len > 0) {
    // digits, a point, signs and an exponent only, as data files hold
    // numbers: strtod reads them as they stand (anything else, or a text
    // strtod does not take to its end, goes the long way below)
    Str* so = P<Str>(x);
    bool plain = true;
    for (uint32_t i = 0; i < so->len && plain; i++) {
      char c = so->data[i];
      plain = unsigned(c - '0') < 10u || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    }
    if (plain) {
      char* end = nullptr;
      double d = strtod(so->data, &end);
      if (end == so->data + so->len) return mkfloat(d);
    }
  }
  uint8_t xk = kind_of(x);
  if (xk == K_STR || xk == K_BYTES || xk == K_BYTEARRAY || xk == K_MEMVIEW) {
    // an underscore only between two digits
    std::string s, raw;
    if (xk == K_STR || xk == K_BYTES) {
      raw = sv(x);
    } else {  // any bytes-like object is read as its bytes
      size_t n;
      uint8_t* p = bytes_data(x, &n);
      raw.assign(reinterpret_cast<char*>(p), n);
    }
    if (kind_of(x) == K_STR && !(P<Str>(x)->flags & 1)) raw = digits_to_ascii(raw.data(), raw.size());
    for (size_t i = 0; i < raw.size(); i++) {
      if (raw[i] != '_') {
        s += raw[i];
        continue;
      }
      if (i == 0 || i + 1 >= raw.size() || !isdigit((unsigned char)raw[i - 1]) || !isdigit((unsigned char)raw[i + 1]))
        return soft_raisef(e_ValueError, "could not convert string to float: %s", repr_s(x).c_str());
    }
    size_t a, e;
    space_bounds(s.data(), s.size(), kind_of(x) == K_STR, &a, &e);
    std::string b = s.substr(a, e - a);
    std::string low;
    for (char c : b) low += char(tolower(c));
    if (low == "nan" || low == "+nan") return mkfloat(NAN);
    if (low == "-nan") return mkfloat(std::copysign(NAN, -1.0));  // its sign shows in copysign()
    if (low == "inf" || low == "+inf" || low == "infinity" || low == "+infinity") return mkfloat(INFINITY);
    if (low == "-inf" || low == "-infinity") return mkfloat(-INFINITY);
    char* end = nullptr;
    double d = strtod(b.c_str(), &end);
    bool ok = !b.empty() && end && *end == 0 && low.find('x') == std::string::npos &&
              low.find("n") == std::string::npos;
    // a refusal a program may test for in a loop: handed back, not thrown
    if (!ok) return soft_raisef(e_ValueError, "could not convert string to float: %s", repr_s(x).c_str());
    return mkfloat(d);
  }
  if (!type_of(x)->builtin && (type_lookup(type_of(x), NAME(N_float)) || type_lookup(type_of(x), NAME(N_index))))
    return mkfloat(num_as_double(x));
  return soft_raisef(e_TypeError, "float() argument must be a string or a real number, not '%s'", type_name(x));
}
// ---- codecs ---------------------------------------------------------------------------------
// The encodings the kit knows, by the names python3 takes for them.
enum Codec { C_UTF8, C_ASCII, C_LATIN1 };
static const char* const codec_names[] = {"utf-8", "ascii", "latin-1"};
static Codec codec_of(V enc) {
  if (!enc) return C_UTF8;
  if (kind_of(enc) != K_STR) throwf(e_TypeError, "argument 'encoding' must be str, not %s", type_name(enc));
  // the names programs write most, as they are
  const Str* es = P<Str>(enc);
  auto is = [&](const char* name) { return es->len == strlen(name) && !memcmp(es->data, name, es->len); };
  if (is("utf-8") || is("utf8")) return C_UTF8;
  if (is("latin-1") || is("latin1")) return C_LATIN1;
  if (is("ascii")) return C_ASCII;
  std::string e = sv(enc);
  for (auto& c : e) c = c == '_' || c == ' ' ? '-' : char(tolower((unsigned char)c));
  if (e == "utf-8" || e == "utf8" || e == "u8") return C_UTF8;
  if (e == "ascii" || e == "us-ascii" || e == "646") return C_ASCII;
  if (e == "latin-1" || e == "latin1" || e == "iso-8859-1" || e == "iso8859-1" || e == "l1" || e == "8859" ||
      e == "cp819")
    return C_LATIN1;
  throwf(e_LookupError, "unknown encoding: %s", sv(enc).c_str());
}
// What a codec does with what it cannot convert.
enum Handler { H_STRICT, H_IGNORE, H_REPLACE, H_BACKSLASH, H_XMLREF, H_SURROGATEESCAPE, H_SURROGATEPASS, H_UNKNOWN };
static Handler handler_of(V errors) {
  if (!errors) return H_STRICT;
  if (kind_of(errors) != K_STR) throwf(e_TypeError, "argument 'errors' must be str, not %s", type_name(errors));
  std::string e = sv(errors);
  static const char* const names[] = {"strict", "ignore", "replace", "backslashreplace", "xmlcharrefreplace",
                                      "surrogateescape", "surrogatepass"};
  for (int i = 0; i < 7; i++)
    if (e == names[i]) return Handler(i);
  return H_UNKNOWN;  // refused only when there is something to handle, as python3 does
}
// The encoding and errors a call was given, refused as its arguments are
// read when they are no str (who names the call).
void codec_args(V enc, V errors, const char* who) {
  const char* what[] = {"encoding", "errors"};
  V given[] = {enc, errors};
  for (int i = 0; i < 2; i++)
    if (given[i] && kind_of(given[i]) != K_STR)
      throwf(e_TypeError, "%s() argument '%s' must be str, not %s", who, what[i],
             given[i] == NONE() ? "None" : type_name(given[i]));
}
[[noreturn]] static void unknown_handler(V errors) {
  throwf(e_LookupError, "unknown error handler name '%s'", sv(errors).c_str());
}

// A decoder's failure on bytes [start, end) of b.
[[noreturn]] static void decode_error(Codec c, V b, const uint8_t* p, size_t n, size_t start, size_t end,
                                      const char* reason) {
  V obj = kind_of(b) == K_BYTES ? b : mkbytes(p, n);
  throw_exc(make_exc(e_UnicodeDecodeError, tuple_of({mkstr(codec_names[c]), obj, int_from_i64(int64_t(start)),
                                                     int_from_i64(int64_t(end)), mkstr(reason)})));
}
// How far a UTF-8 sequence starting at i is valid: its length when whole,
// else -(the bytes that make its invalid start) with why in *reason.
static long utf8_sequence(const uint8_t* p, size_t n, size_t i, const char** reason) {
  uint8_t c = p[i];
  if (c < 0x80) return 1;
  int len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (!len) {
    *reason = "invalid start byte";
    return -1;
  }
  // the second byte's range rules out overlong forms, surrogates and what lies past U+10FFFF
  uint8_t lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  uint8_t hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  for (int k = 1; k < len; k++) {
    if (i + k >= n) {
      *reason = "unexpected end of data";
      return -long(n - i);
    }
    uint8_t b = p[i + k];
    if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) {
      *reason = "invalid continuation byte";
      return -k;
    }
  }
  return len;
}
// How many of the n bytes at p the codec (UTF-8 or ASCII) reads cleanly
// from the start, ASCII eight bytes at a time; *chars: the characters they make.
static size_t clean_prefix(const uint8_t* p, size_t n, Codec c, size_t* chars) {
  size_t i = 0, k = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t w;
      memcpy(&w, p + i, 8);
      if (!(w & 0x8080808080808080ull)) {
        i += 8;
        k += 8;
        continue;
      }
    }
    if (p[i] < 0x80) {
      i++;
      k++;
      continue;
    }
    const char* why;
    long len = c == C_ASCII ? -1 : utf8_sequence(p, n, i, &why);
    if (len <= 0) break;
    i += size_t(len);
    k++;
  }
  *chars = k;
  return i;
}
std::string decode_bytes(V b, V enc, V errors) {
  size_t n;
  uint8_t* p = bytes_data(b, &n);
  Codec c = codec_of(enc);
  Handler h = handler_of(errors);
  std::string out;
  out.reserve(n);
  // what reads cleanly is copied in one piece
  size_t i = 0;
  if (c != C_LATIN1) {
    size_t chars;
    i = clean_prefix(p, n, c, &chars);
    out.assign(reinterpret_cast<char*>(p), i);
  }
  while (i < n) {
    size_t bad = 0;
    const char* reason = "ordinal not in range(128)";
    if (c == C_LATIN1) {
      utf8_put(out, p[i++]);
      continue;
    }
    if (c == C_ASCII) {
      if (p[i] < 0x80) {
        out += char(p[i++]);
        continue;
      }
      bad = 1;
    } else {
      long len = utf8_sequence(p, n, i, &reason);
      // surrogatepass takes a whole encoded surrogate where strict decoding fails
      if (len < 0 && h == H_SURROGATEPASS && p[i] == 0xED && i + 2 < n && p[i + 1] >= 0xA0 && p[i + 1] <= 0xBF &&
          (p[i + 2] & 0xC0) == 0x80)
        len = 3;
      if (len > 0) {
        out.append(reinterpret_cast<char*>(p + i), size_t(len));
        i += size_t(len);
        continue;
      }
      bad = size_t(-len);
    }
    switch (h) {
      case H_IGNORE: break;
      case H_REPLACE: out += "\xef\xbf\xbd"; break;
      case H_BACKSLASH:
        for (size_t k = i; k < i + bad; k++) {
          char x[8];
          snprintf(x, sizeof x, "\\x%02x", p[k]);
          out += x;
        }
        break;
      case H_SURROGATEESCAPE:
        for (size_t k = i; k < i + bad; k++) utf8_put(out, 0xDC00 + p[k]);
        break;
      case H_UNKNOWN: unknown_handler(errors);
      default: decode_error(c, b, p, n, i, i + bad, reason);
    }
    i += bad;
  }
  return out;
}

// bytes -> str: text that decodes cleanly (what nearly all does) is made
// at its size straight from the bytes; anything else by decode_bytes().
V decode_to_str(V b, V enc, V errors) {
  Codec c = codec_of(enc);
  if (!errors || (kind_of(errors) == K_STR && P<Str>(errors)->len == 6 && !memcmp(P<Str>(errors)->data, "strict", 6))) {
    size_t n;
    const uint8_t* p = bytes_data(b, &n);
    if (c == C_LATIN1) {
      size_t hi = 0;
      for (size_t i = 0; i < n; i++) hi += p[i] >> 7;
      Str* o = str_alloc(size_add(n, hi), uint32_t(n));
      p = bytes_data(b, &n);  // (where it is now)
      uint8_t* d = reinterpret_cast<uint8_t*>(o->data);
      for (size_t i = 0; i < n; i++) {
        if (p[i] < 0x80) {
          *d++ = p[i];
        } else {
          *d++ = uint8_t(0xC0 | (p[i] >> 6));
          *d++ = uint8_t(0x80 | (p[i] & 0x3F));
        }
      }
      return VP(o);
    }
    size_t chars;
    if (clean_prefix(p, n, c, &chars) == n) {
      Str* o = str_alloc(n, uint32_t(chars));
      p = bytes_data(b, &n);
      memcpy(o->data, p, n);
      return VP(o);
    }
  }
  return mkstr(decode_bytes(b, enc, errors));
}

// str -> bytes: text every character of which the codec takes as it is
// made straight; anything else by encode_str().
V encode_to_bytes(V s, V enc, V errors) {
  Str* st = P<Str>(s);
  Codec c = codec_of(enc);
  if ((c == C_UTF8 && !memchr(st->data, 0xED, st->len)) || (st->flags & 1)) return mkbytes(st->data, st->len);
  if (c == C_LATIN1) {
    // two-byte characters below U+0100 each become their byte
    const uint8_t* p = reinterpret_cast<const uint8_t*>(st->data);
    bool ok = true;
    for (size_t i = 0; i < st->len && ok; i++) ok = p[i] < 0xC4;
    if (ok) {
      Str* o = bytes_alloc(st->nchars);
      p = reinterpret_cast<const uint8_t*>(P<Str>(s)->data);
      uint8_t* d = reinterpret_cast<uint8_t*>(o->data);
      for (size_t i = 0; i < P<Str>(s)->len; i++) {
        if (p[i] < 0x80) *d++ = p[i];
        else if (p[i] >= 0xC0) *d++ = uint8_t(((p[i] & 0x1F) << 6) | (p[i + 1] & 0x3F)), i++;
      }
      return VP(o);
    }
  }
  std::string out = encode_str(s, enc, errors);
  return mkbytes(out.data(), out.size());
}

// A text's characters from i on (byte offsets) up to the first one the
// codec can encode: the end of that run.
static bool encodable(Codec c, uint32_t cp, bool pass_surrogates) {
  if (c == C_ASCII) return cp < 0x80;
  if (c == C_LATIN1) return cp < 0x100;
  return cp < 0xD800 || cp > 0xDFFF || pass_surrogates;
}
// Text in the given encoding. A str's own bytes are its UTF-8, so UTF-8
// without a lone surrogate is those bytes.
std::string encode_str(V s, V enc, V errors) {
  Str* st = P<Str>(s);
  Codec c = codec_of(enc);
  if (c == C_UTF8 && !memchr(st->data, 0xED, st->len)) return std::string(st->data, st->len);
  Handler h = handler_of(errors);
  std::string out;
  out.reserve(st->len);
  int64_t ci = 0;
  for (size_t i = 0; i < st->len;) {
    size_t used;
    uint32_t cp = utf8_get(st->data + i, st->len - i, &used);
    if (encodable(c, cp, h == H_SURROGATEPASS)) {
      if (c == C_UTF8) out.append(st->data + i, used);
      else out += char(cp);
      i += used;
      ci++;
      continue;
    }
    // the run of characters that cannot be encoded, handled as one
    std::vector<uint32_t> run;
    int64_t first = ci;
    while (i < st->len) {
      uint32_t x = utf8_get(st->data + i, st->len - i, &used);
      if (encodable(c, x, h == H_SURROGATEPASS)) break;
      run.push_back(x);
      i += used;
      ci++;
    }
    bool fail = h == H_STRICT || h == H_SURROGATEPASS;
    if (h == H_UNKNOWN) unknown_handler(errors);
    if (h == H_SURROGATEESCAPE)
      // the run's escaped bytes go back as they were, up to one that is no escaped byte
      for (size_t j = 0; j < run.size() && !fail; j++)
        if (run[j] < 0xDC80 || run[j] > 0xDCFF) fail = true, first += int64_t(j);
    if (fail) {
      const char* reason = c == C_UTF8 ? "surrogates not allowed" : c == C_ASCII ? "ordinal not in range(128)"
                                                                                 : "ordinal not in range(256)";
      throw_exc(make_exc(e_UnicodeEncodeError, tuple_of({mkstr(codec_names[c]), s, int_from_i64(first),
                                                          int_from_i64(ci), mkstr(reason)})));
    }
    for (uint32_t x : run) {
      char buf[16];
      switch (h) {
        case H_REPLACE: out += '?'; break;
        case H_BACKSLASH:
          snprintf(buf, sizeof buf, x < 0x100 ? "\\x%02x" : x < 0x10000 ? "\\u%04x" : "\\U%08x", x);
          out += buf;
          break;
        case H_XMLREF:
          snprintf(buf, sizeof buf, "&#%u;", x);
          out += buf;
          break;
        case H_SURROGATEESCAPE: out += char(x - 0xDC00); break;
        default: break;  // ignore
      }
    }
  }
  return out;
}
SHARED_NAT(str_new) {
  auto [enc, err] = ctor_codec_args(argc, argv, kw, "object", "str");
  if (argc == 1 && kw_get(kw, "object")) return first_by_name(str_new, argv, kw, "object");
  Type* t = P<Type>(argv[0]);
  V r;
  if (argc == 1) r = ST.empty_str;
  else if (enc || err) {
    codec_args(enc, err, "str");
    if (kind_of(argv[1]) == K_STR) throwf(e_TypeError, "decoding str is not supported");
    if (!buffer_format(argv[1]))
      throwf(e_TypeError, "decoding to str: need a bytes-like object, %s found", type_name(argv[1]));
    r = decode_to_str(argv[1], enc, err);
  }
  else r = str_of(argv[1]);
  if (t != &t_str) {
    if (type_of(r) != &t_str) r = mkstr(sv(r));
    r = str_sub_new(t, r);
  }
  return r;
}
std::string bytes_from_any(V x, V enc, V err, const char* who) {
  codec_args(enc, err, who);
  if (kind_of(x) == K_STR) {
    if (!enc) throwf(e_TypeError, "string argument without an encoding");
    return encode_str(x, enc, err);
  }
  // only text is encoded
  if (enc) throwf(e_TypeError, "encoding without a string argument");
  if (err) throwf(e_TypeError, "errors without a string argument");
  if (int_is(x)) {
    int64_t n = index_of(x);
    if (n < 0) throwf(e_ValueError, "negative count");
    if (!strcmp(who, "bytes") && n > INT64_MAX - int64_t(sizeof(Str))) throwf(e_OverflowError, "byte string is too large");
    return std::string(size_room(size_t(n)), '\0');
  }
  if (kind_of(x) == K_BYTES || kind_of(x) == K_BYTEARRAY || kind_of(x) == K_MEMVIEW) {
    size_t n;
    uint8_t* p = bytes_data(x, &n);
    return std::string(reinterpret_cast<char*>(p), n);
  }
  const char* what = strcmp(who, "bytes") ? "byte" : "bytes";
  std::string out;
  if (!is_small(x) && (O(x)->type == &t_list || O(x)->type == &t_tuple)) {
    // a plain list or tuple is read in place (a subclass may iterate its own
    // way); the length is read again each step, as an item's
    // __index__ may change the list
    for (uint32_t i = 0;; i++) {
      uint32_t n = kind_of(x) == K_LIST ? P<List>(x)->len : P<Tuple>(x)->len;
      if (i >= n) break;
      V v = kind_of(x) == K_LIST ? P<List>(x)->items[i] : P<Tuple>(x)->items[i];
      int64_t b = is_small(v) ? small_val(v) : -1;
      if (b < 0 || b > 255) b = byte_of(v, what);
      if (i == 0) out.reserve(n);
      out += char(b);
    }
    return out;
  }
  V it;
  try {
    it = get_iter(x);
  } catch (PyError&) {
    throwf(e_TypeError, "cannot convert '%s' object to %s", type_name(x), who);
  }
  for (V v; (v = iter_next(it));) {
    int b = byte_of(v, what);
    size_room(out.size() + 1);  // an endless iterator ends here, not in the host's memory
    out += char(b);
  }
  return out;
}
// The bytes of a plain list or tuple of small ints 0-255 (the common
// source), or 0 when it holds anything else.
static size_t small_byte_items(V x, V** items) {
  if (is_small(x) || (O(x)->type != &t_list && O(x)->type != &t_tuple)) return SIZE_MAX;
  bool list = O(x)->type == &t_list;
  uint32_t n = list ? P<List>(x)->len : P<Tuple>(x)->len;
  V* it = list ? P<List>(x)->items : P<Tuple>(x)->items;
  for (uint32_t i = 0; i < n; i++)
    if (!is_small(it[i]) || uint64_t(small_val(it[i])) > 255) return SIZE_MAX;
  *items = it;
  return n;
}
static void put_byte_items(uint8_t* out, const V* items, size_t n) {
  for (size_t i = 0; i < n; i++) out[i] = uint8_t(small_val(items[i]));
}

SHARED_NAT(bytes_new) {
  if (!kw && argc == 2 && P<Type>(argv[0]) == &t_bytes) {
    // the common sources straight into the new bytes
    V x = argv[1], *items;
    size_t n = small_byte_items(x, &items);
    if (n != SIZE_MAX) {
      Str* o = bytes_alloc(n);
      put_byte_items(reinterpret_cast<uint8_t*>(o->data), items, n);  // (nothing ran since: the same items)
      return VP(o);
    }
    if (!is_small(x) && (O(x)->type == &t_bytes || O(x)->type == &t_bytearray)) {
      if (O(x)->type == &t_bytes) return x;  // immutable: python3 gives the same object
      Str* o = bytes_alloc(P<ByteArray>(x)->len);
      if (P<ByteArray>(x)->len) memcpy(o->data, P<ByteArray>(x)->buf->data, P<ByteArray>(x)->len);
      return VP(o);
    }
  }
  auto [enc, err] = ctor_codec_args(argc, argv, kw, "source", "bytes");
  if (argc == 1 && kw_get(kw, "source")) return first_by_name(bytes_new, argv, kw, "source");
  Type* t = P<Type>(argv[0]);
  V r;
  V own = argc == 2 && !type_of(argv[1])->builtin ? type_lookup(type_of(argv[1]), intern("__bytes__")) : 0;
  if ((argc == 1 || own) && (enc || err)) bytes_from_any(mk_small(0), enc, err, "bytes");  // refused: no text
  if (argc == 1) {
    r = mkbytes("", 0);
  } else if (own) {
    r = scall1(own, argv[1]);
    if (kind_of(r) != K_BYTES) throwf(e_TypeError, "__bytes__ returned non-bytes (type %s)", type_name(r));
  } else {
    std::string s = bytes_from_any(argv[1], enc, err, "bytes");
    r = mkbytes(s.data(), s.size());
  }
  return t == &t_bytes ? r : str_sub_new(t, r);
}
// bytearray() is made empty and filled by __init__, so a subclass's own
// __init__ may take other arguments.
SHARED_NAT(bytearray_new) {
  UNUSED;
  V r = bytearray_from("", 0);
  O(r)->type = P<Type>(argv[0]);
  return r;
}
SHARED_NAT(bytearray_init) {
  auto [enc, err] = ctor_codec_args(argc, argv, kw, "source", "bytearray");
  if (argc == 1 && kw_get(kw, "source")) return first_by_name(bytearray_init, argv, kw, "source");
  if (argc > 4) throwf(e_TypeError, "bytearray() takes at most 3 arguments (%d given)", argc - 1);
  if (argc == 2 && !enc && !err) {
    V x = argv[1], *items;
    if (x == argv[0]) {  // emptied first, as python3 does, then read
      P<ByteArray>(x)->len = 0;
      return NONE();
    }
    size_t n = small_byte_items(x, &items);
    if (n != SIZE_MAX || (!is_small(x) && (O(x)->type == &t_bytes || O(x)->type == &t_bytearray))) {
      // straight into its buffer (made first: nothing runs after the items are read)
      size_t len = n != SIZE_MAX ? n : O(x)->type == &t_bytes ? P<Str>(x)->len : P<ByteArray>(x)->len;
      P<ByteArray>(argv[0])->len = 0;
      bytearray_reserve(argv[0], len);
      ByteArray* b = P<ByteArray>(argv[0]);
      if (n != SIZE_MAX) {
        small_byte_items(x, &items);
        put_byte_items(b->buf ? b->buf->data : nullptr, items, n);
      } else if (len) {
        memcpy(b->buf->data, O(x)->type == &t_bytes ? reinterpret_cast<uint8_t*>(P<Str>(x)->data) : P<ByteArray>(x)->buf->data, len);
      }
      b->len = uint32_t(len);
      return NONE();
    }
  }
  std::string s = argc > 1 || enc || err ? bytes_from_any(argc > 1 ? argv[1] : mk_small(0), enc, err, "bytearray")
                                          : std::string();
  P<ByteArray>(argv[0])->len = 0;
  bytearray_append(argv[0], reinterpret_cast<const uint8_t*>(s.data()), s.size());
  return NONE();
}
SHARED_NAT(list_new) {
  UNUSED;
  Type* t = P<Type>(argv[0]);
  V r = new_for(t, &t_list);
  return r ? r : mklist(0);
}
SHARED_NAT(list_init) {
  UNUSED;
  if (argc > 2) throwf(e_TypeError, "list expected at most 1 argument, got %d", argc - 1);
  if (kw) throwf(e_TypeError, "list() takes no keyword arguments");
  V l = argv[0];
  List* lst = P<List>(l);
  for (uint32_t i = 0; i < lst->len; i++) lst->items[i] = 0;
  lst->len = 0;
  if (argc > 1) list_extend_v(l, argv[1]);
  return NONE();
}
SHARED_NAT(tuple_new) {
  UNUSED;
  Type* t = P<Type>(argv[0]);
  if (argc == 1 && t == &t_tuple) return ST.empty_tuple;
  V x = argc > 1 ? argv[1] : ST.empty_tuple;
  if (kind_of(x) == K_TUPLE && t == &t_tuple && type_of(x) == &t_tuple) return x;
  V l = mklist(0);
  list_extend_v(l, x);
  uint32_t n = P<List>(l)->len;
  if (t == &t_tuple) {
    V r = mktuple(n);
    for (uint32_t i = 0; i < n; i++) P<Tuple>(r)->items[i] = P<List>(l)->items[i];
    return r;
  }
  // a subclass instance: one more slot after the items holds its __dict__
  Tuple* r = static_cast<Tuple*>(gc_alloc(sizeof(Tuple) + (n + 1) * sizeof(V), K_TUPLE, t));
  r->len = n;
  for (uint32_t i = 0; i < n; i++) r->items[i] = P<List>(l)->items[i];
  return VP(r);
}
void dict_merge(V dv, V src);  // objects.cpp
void dict_presize(V dv, uint32_t n);
void dict_update_from(V d, V src, V kw) {
  if (src) {
    if (kind_of(src) == K_DICT) {
      dict_merge(d, src);
    } else if (getattr_opt(src, intern("keys"))) {
      V keys = call_method_n(src, intern("keys"), 0, nullptr);
      V it = get_iter(keys);
      for (V k; (k = iter_next(it));) dict_store(d, k, getitem(src, k));
    } else {
      V it = get_iter(src);
      int64_t idx = 0;
      // zip() of two, enumerate() and items() give their pairs with no tuple made
      V kv[2];
      int got;
      while ((got = iter_next_unpacked(it, 2, kv)) > 0) dict_store(d, kv[0], kv[1]);
      for (V item; got < 0 && (item = iter_next(it)); idx++) {
        if (type_of(item) == &t_tuple && P<Tuple>(item)->len == 2) {  // pairs, as zip and items() give
          dict_store(d, P<Tuple>(item)->items[0], P<Tuple>(item)->items[1]);
          continue;
        }
        V i2;
        try {
          i2 = get_iter(item);
        } catch (PyError& e) {
          if (!isinstance(e.exc, e_TypeError)) throw;
          throwf(e_TypeError, "cannot convert dictionary update sequence element #%lld to a sequence", (long long)idx);
        }
        V k = iter_next(i2);
        V v = k ? iter_next(i2) : 0;
        if (!k || !v || iter_next(i2))
          throwf(e_ValueError, "dictionary update sequence element #%lld has length %lld; 2 is required",
                 (long long)idx, (long long)len_of(item));
        dict_store(d, k, v);
      }
    }
  }
  if (kw) {
    uint32_t pos = 0;
    V k, v;
    while (dict_next(kw, &pos, &k, &v)) dict_store(d, k, v);
  }
}
SHARED_NAT(dict_new) {
  UNUSED;
  Type* t = P<Type>(argv[0]);
  V r = new_for(t, &t_dict);
  return r ? r : mkdict();
}
SHARED_NAT(dict_init) {
  if (argc > 2) throwf(e_TypeError, "dict expected at most 1 argument, got %d", argc - 1);
  dict_update_from(argv[0], argc > 1 ? argv[1] : 0, kw);
  return NONE();
}
SHARED_NAT(set_new) {
  UNUSED;
  Type* t = P<Type>(argv[0]);
  bool frozen = issubtype(t, &t_frozenset);
  V r = t == &t_frozenset || t == &t_set ? mkset(frozen) : instance_alloc(t);
  if (frozen) {
    // a frozenset is filled here, having no __init__
    if (kw && t == &t_frozenset) throwf(e_TypeError, "frozenset() takes no keyword arguments");
    if (argc > 2 || kw) throwf(e_TypeError, "%s expected at most 1 argument, got %d", type_name_s(t).c_str(), argc - 1);
    O(r)->aux = 1;
  }
  if (frozen && argc > 1) {
    if (kind_of(argv[1]) == K_SET) {
      if (set_copy_table(r, argv[1])) return r;
      set_make_room(r, P<Dict>(argv[1])->used);
    }
    V it = get_iter(argv[1]);
    for (V x; (x = iter_next(it));) set_add(r, x);
  }
  return r;
}
SHARED_NAT(set_init) {
  UNUSED;
  if (P<Dict>(argv[0])->aux) return NONE();
  if (argc > 2) throwf(e_TypeError, "set expected at most 1 argument, got %d", argc - 1);
  if (kw) throwf(e_TypeError, "set() takes no keyword arguments");
  dict_clear(argv[0]);
  if (argc > 1) {
    V src = argv[1];
    if (type_of(src) == &t_set || type_of(src) == &t_frozenset) {
      if (set_copy_table(argv[0], src)) return NONE();
      set_make_room(argv[0], P<Dict>(src)->used);
      dict_merge(argv[0], src);  // the other set's hashes, room made once
      return NONE();
    }
    if (type_of(src) == &t_list || type_of(src) == &t_tuple) {
      // room for every item first; the list read again at each step, since
      // a hash or a comparison may change it
      auto len = [&]() { return kind_of(src) == K_LIST ? P<List>(src)->len : P<Tuple>(src)->len; };
      dict_presize(argv[0], len());
      for (uint32_t i = 0; i < len(); i++)
        set_add(argv[0], kind_of(src) == K_LIST ? P<List>(src)->items[i] : P<Tuple>(src)->items[i]);
      return NONE();
    }
    V it = get_iter(src);
    for (V x; (x = iter_next(it));) set_add(argv[0], x);
  }
  return NONE();
}
SHARED_NAT(range_new) {
  UNUSED;
  if (argc < 2) throwf(e_TypeError, "range expected at least 1 argument, got 0");
  Range* r = alloc<Range>(K_RANGE, &t_range);
  if (argc == 2) {
    r->start = 0;
    r->stop = index_of(argv[1]);
    r->step = 1;
  } else {
    r->start = index_of(argv[1]);
    r->stop = index_of(argv[2]);
    r->step = argc > 3 ? index_of(argv[3]) : 1;
    if (r->step == 0) throwf(e_ValueError, "range() arg 3 must not be zero");
  }
  return VP(r);
}
SHARED_NAT(slice_new) {
  UNUSED;
  if (argc == 2) return mkslice(NONE(), argv[1], NONE());
  return mkslice(argv[1], argv[2], argc > 3 ? argv[3] : NONE());
}
SHARED_NAT(slice_indices_m) {
  UNUSED;
  int64_t a, b, st, n;
  int64_t len = index_of(argv[1]);
  if (len < 0) throwf(e_ValueError, "length should not be negative");
  slice_indices(argv[0], len, &a, &b, &st, &n);
  return tuple_of({int_from_i64(a), int_from_i64(b), int_from_i64(st)});
}
SHARED_NAT(property_new) {
  kw_check(kw, {"fget", "fset", "fdel", "doc"}, "property", argc - 1);
  Property* p = alloc<Property>(K_PROPERTY, P<Type>(argv[0]));
  p->fget = argc > 1 ? argv[1] : (kw_get(kw, "fget") ? kw_get(kw, "fget") : NONE());
  p->fset = argc > 2 ? argv[2] : (kw_get(kw, "fset") ? kw_get(kw, "fset") : NONE());
  p->fdel = argc > 3 ? argv[3] : (kw_get(kw, "fdel") ? kw_get(kw, "fdel") : NONE());
  p->doc = argc > 4 ? argv[4] : (kw_get(kw, "doc") ? kw_get(kw, "doc") : NONE());
  if (p->doc == NONE() && p->fget != NONE()) {
    V d = getattr_opt(p->fget, NAME(N_doc));
    if (d) p->doc = d;
  }
  return VP(p);
}
static V prop_copy(V pv, int which, V f) {
  Property* o = P<Property>(pv);
  Property* p = alloc<Property>(K_PROPERTY, O(pv)->type);
  o = P<Property>(pv);
  p->fget = o->fget;
  p->fset = o->fset;
  p->fdel = o->fdel;
  p->doc = o->doc;
  if (which == 0) p->fget = f;
  if (which == 1) p->fset = f;
  if (which == 2) p->fdel = f;
  return VP(p);
}
SHARED_NAT(prop_getter) { UNUSED; return prop_copy(argv[0], 0, argv[1]); }
SHARED_NAT(prop_setter) { UNUSED; return prop_copy(argv[0], 1, argv[1]); }
SHARED_NAT(prop_deleter) { UNUSED; return prop_copy(argv[0], 2, argv[1]); }
SHARED_NAT(prop_get) {
  UNUSED;
  if (argv[1] == NONE()) return argv[0];
  return call1(P<Property>(argv[0])->fget, argv[1]);
}
SHARED_NAT(prop_set) {
  UNUSED;
  return call2(P<Property>(argv[0])->fset, argv[1], argv[2]);
}
SHARED_NAT(staticmethod_new) {
  UNUSED;
  WrapM* w = alloc<WrapM>(K_STATICM, &t_staticm);
  w->f = argv[1];
  return VP(w);
}
SHARED_NAT(classmethod_new) {
  UNUSED;
  WrapM* w = alloc<WrapM>(K_CLASSM, &t_classm);
  w->f = argv[1];
  return VP(w);
}
SHARED_NAT(wrapm_get) {
  UNUSED;
  V w = argv[0];
  if (O(w)->kind == K_STATICM) return P<WrapM>(w)->f;
  V owner = argc > 2 && argv[2] != NONE() ? argv[2] : VP(type_of(argv[1]));
  return mkbound(owner, P<WrapM>(w)->f);
}

}  // namespace pykit
