// Methods of str, and the ones bytes and bytearray share with it.
#include <algorithm>
#include <array>
#include <cstdio>

#include "python/kit/pk.h"
#include "python/kit/unicode.h"

namespace pykit {

uint8_t* bytes_data(V v, size_t* n);
int64_t slice_bound(V v);  // objects.cpp
bool cp_printable(uint32_t c);
V bytearray_from(const void* p, size_t n);

#define NAT(name) static V name(int argc, V* argv, V kw)
#define UNUSED (void)argc, (void)argv, (void)kw

namespace {

struct Buf {
  const char* p;
  size_t n;
  bool bytes;
  bool ascii;
  uint8_t kind;
  Str* s = nullptr;  // the str itself, when it is one: its length and known places
};

Buf buf_of(V v) {
  Buf b;
  b.kind = kind_of(v);
  if (b.kind == K_STR) {
    b.p = P<Str>(v)->data;
    b.n = P<Str>(v)->len;
    b.bytes = false;
    b.ascii = P<Str>(v)->flags & 1;
    b.s = P<Str>(v);
    return b;
  }
  size_t n;
  uint8_t* p = bytes_data(v, &n);
  b.p = reinterpret_cast<const char*>(p);
  b.n = n;
  b.bytes = true;
  b.ascii = true;
  return b;
}

// A method's str or bytes argument; else the TypeError the method gives,
// its text made of `for_str` or `for_bytes` and the argument's type.
const char* const kBytesLike = "a bytes-like object is required, not '%s'";
// An argument of a str or bytes method, refused with the text for its kind
// (python3 names None itself where it words the error as "f() argument N").
Buf arg_of(const Buf& self, V v, const char* for_str, const char* for_bytes = kBytesLike) {
  uint8_t k = kind_of(v);
  const char* msg = self.bytes ? for_bytes : for_str;
  bool ok = self.bytes ? (k == K_BYTES || k == K_BYTEARRAY || k == K_MEMVIEW) : k == K_STR;
  if (!ok) throwf(e_TypeError, msg, v == NONE() && strstr(msg, "() argument") ? "None" : type_name(v));
  return buf_of(v);
}

V make(const Buf& like, const std::string& s) {
  if (!like.bytes) return mkstr(s);
  if (like.kind == K_BYTEARRAY) return bytearray_from(s.data(), s.size());
  return mkbytes(s.data(), s.size());
}
V make(const Buf& like, const char* p, size_t n) {
  if (!like.bytes) return like.ascii ? mkstr_ascii(p, n) : mkstr(p, n);
  if (like.kind == K_BYTEARRAY) return bytearray_from(p, n);
  return mkbytes(p, n);
}

// char index <-> byte offset for non-ASCII str
size_t char_to_byte(const Buf& b, int64_t ci) {
  if (b.ascii) return size_t(ci);
  if (b.s) return utf8_offset(b.s, ci);
  size_t i = 0;
  int64_t c = 0;
  while (i < b.n && c < ci) {
    i++;
    while (i < b.n && ((unsigned char)b.p[i] & 0xC0) == 0x80) i++;
    c++;
  }
  return i;
}
int64_t byte_to_char(const Buf& b, size_t off) {
  if (b.ascii) return int64_t(off);
  if (b.s) return utf8_index(b.s, off);
  int64_t c = 0;
  for (size_t i = 0; i < off && i < b.n; i++)
    if (((unsigned char)b.p[i] & 0xC0) != 0x80) c++;
  return c;
}
int64_t nchars(const Buf& b) { return b.ascii ? int64_t(b.n) : b.s ? int64_t(b.s->nchars) : byte_to_char(b, b.n); }

// start/end arguments (char indices, clamped) as byte offsets
void range_args(const Buf& b, int argc, V* argv, int first, size_t* bs, size_t* be) {
  int64_t n = nchars(b);
  int64_t s = 0, e = n;
  if (argc > first && argv[first] != NONE()) s = slice_bound(argv[first]);
  if (argc > first + 1 && argv[first + 1] != NONE()) e = slice_bound(argv[first + 1]);
  if (s < 0) s = std::max<int64_t>(0, s + n);
  if (e < 0) e = std::max<int64_t>(0, e + n);
  if (s > n) s = n + 1;  // beyond the end: nothing matches, not even ""
  if (e > n) e = n;
  *bs = s > n ? b.n + 1 : char_to_byte(b, s);
  *be = char_to_byte(b, e);
}

bool is_ws(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13) || c == 0x1c || c == 0x1d || c == 0x1e || c == 0x1f; }

// One-byte whitespace by table: bit 1 for text (ASCII), bit 2 for bytes.
struct WsTable {
  uint8_t t[256] = {};
  WsTable() {
    for (int c = 0; c < 128; c++) t[c] = uint8_t((is_ws((unsigned char)c) ? 1 : 0) | ((c == ' ' || (c >= 9 && c <= 13)) ? 2 : 0));
  }
};
const WsTable kWs;
// Whitespace is one byte in bytes and in ASCII text: a table lookup does.
inline bool one_byte_ws(const Buf& b) { return b.bytes || b.ascii; }
inline bool ws_byte(const Buf& b, unsigned char c) { return kWs.t[c] & (b.bytes ? 2 : 1); }

// Whitespace as split() and strip() see it: for bytes the six ASCII
// characters; for text also the separators 0x1c-0x1f and the Unicode spaces.
static bool cp_space(uint32_t c) { return c < 0x80 ? is_ws((unsigned char)c) : (uni_flags(c) & U_SPACE); }
// Length of the whitespace character starting at i (0 when it is none).
static size_t ws_at(const Buf& b, size_t i) {
  unsigned char c = (unsigned char)b.p[i];
  if (c < 0x80 || b.bytes) return (b.bytes ? (c == ' ' || (c >= 9 && c <= 13)) : is_ws(c)) ? 1 : 0;
  if (utf8_cont(char(c))) return 0;  // inside a character
  size_t l;
  return cp_space(utf8_get(b.p + i, b.n - i, &l)) ? l : 0;
}
// Length of the whitespace character ending at e (0 when it is none).
static size_t ws_before(const Buf& b, size_t e) {
  size_t st = e - 1;
  if (!b.bytes)
    while (st > 0 && utf8_cont(b.p[st])) st--;
  return ws_at(b, st) == e - st ? e - st : 0;
}
}  // namespace

// The bounds of a number's text p[0..n) without the whitespace around it:
// int() and float() take the ASCII whitespace and, in text, the Unicode
// spaces, but not the separators 0x1c-0x1f.
void space_bounds(const char* p, size_t n, bool text, size_t* a, size_t* e) {
  Buf b;
  b.p = p;
  b.n = n;
  b.bytes = !text;
  b.ascii = false;
  b.kind = text ? K_STR : K_BYTES;
  auto sep = [&](size_t i) { return (unsigned char)p[i] >= 0x1c && (unsigned char)p[i] <= 0x1f; };
  *a = 0;
  *e = n;
  for (size_t l; *a < *e && !sep(*a) && (l = ws_at(b, *a));) *a += l;
  for (size_t l; *e > *a && !sep(*e - 1) && (l = ws_before(b, *e));) *e -= l;
}

// A number's text with the decimal digits of every script as ASCII digits
// (int() and float() read them); other characters stay as they are.
std::string digits_to_ascii(const char* p, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0, l; i < n; i += l) {
    if ((unsigned char)p[i] < 0x80) {
      out += p[i];
      l = 1;
      continue;
    }
    uint32_t c = utf8_get(p + i, n - i, &l);
    const UniRecord& r = uni_record(c);
    if (r.flags & U_DECIMAL) out += char('0' + r.digit);
    else out.append(p + i, l);
  }
  return out;
}

namespace {

// What find() and count() look for: text, bytes, or for bytes one byte value.
// (read in place: *one holds a byte value's byte)
std::string_view needle_of(const Buf& b, V v, char* one) {
  if (b.bytes && int_is(v)) {
    *one = char(byte_of(v));
    return std::string_view(one, 1);
  }
  Buf nb = arg_of(b, v, "must be str, not %s", "argument should be integer or bytes-like object, not '%s'");
  return std::string_view(nb.p, nb.n);
}

int64_t find_impl(int argc, V* argv, bool reverse) {
  Buf b = buf_of(argv[0]);
  // the bounds are read first, as python3 reads them
  size_t s, e;
  range_args(b, argc, argv, 2, &s, &e);
  char one;
  std::string_view needle = needle_of(b, argv[1], &one);
  if (s > b.n || e < s || e - s < needle.size()) return -1;
  std::string_view hay(b.p + s, e - s);
  size_t pos = reverse ? hay.rfind(needle) : hay.find(needle);
  if (pos == std::string_view::npos) return -1;
  return byte_to_char(b, s + pos);
}

}  // namespace

NAT(s_find) { UNUSED; return int_from_i64(find_impl(argc, argv, false)); }
NAT(s_rfind) { UNUSED; return int_from_i64(find_impl(argc, argv, true)); }
NAT(s_index) {
  UNUSED;
  int64_t r = find_impl(argc, argv, false);
  if (r < 0) return soft_raisef(e_ValueError, kind_of(argv[0]) == K_STR ? "substring not found" : "subsection not found");
  return int_from_i64(r);
}
NAT(s_rindex) {
  UNUSED;
  int64_t r = find_impl(argc, argv, true);
  if (r < 0) return soft_raisef(e_ValueError, kind_of(argv[0]) == K_STR ? "substring not found" : "subsection not found");
  return int_from_i64(r);
}
NAT(s_count) {
  UNUSED;
  Buf b = buf_of(argv[0]);
  size_t s, e;
  range_args(b, argc, argv, 2, &s, &e);
  char one;
  std::string_view needle = needle_of(b, argv[1], &one);
  if (s > b.n || e < s) return mk_small(0);
  std::string_view hay(b.p + s, e - s);
  if (needle.empty()) return int_from_i64(byte_to_char(b, e) - byte_to_char(b, s) + 1);
  int64_t c = 0;
  size_t pos = 0;
  while ((pos = hay.find(needle, pos)) != std::string_view::npos) {
    c++;
    pos += needle.size();
  }
  return int_from_i64(c);
}

static V starts_ends(int argc, V* argv, bool ends) {
  Buf b = buf_of(argv[0]);
  size_t s, e;
  range_args(b, argc, argv, 2, &s, &e);
  V pre = argv[1];
  const char* in_tuple = ends ? "tuple for endswith must only contain str, not %s"
                              : "tuple for startswith must only contain str, not %s";
  const char* bytes_msg = kind_of(pre) == K_TUPLE ? kBytesLike
                          : ends ? "endswith first arg must be bytes or a tuple of bytes, not %s"
                                 : "startswith first arg must be bytes or a tuple of bytes, not %s";
  auto test = [&](V x) {
    Buf nb = arg_of(b, x, in_tuple, bytes_msg);
    if (s > b.n || e < s) return false;
    if (e - s < nb.n) return false;
    if (ends) return memcmp(b.p + e - nb.n, nb.p, nb.n) == 0;
    return memcmp(b.p + s, nb.p, nb.n) == 0;
  };
  if (kind_of(pre) == K_TUPLE) {
    Tuple* t = P<Tuple>(pre);
    for (uint32_t i = 0; i < t->len; i++)
      if (test(t->items[i])) return TRUE_();
    return FALSE_();
  }
  if (!b.bytes && kind_of(pre) != K_STR)
    throwf(e_TypeError, "%s first arg must be str or a tuple of str, not %s", ends ? "endswith" : "startswith",
           type_name(pre));
  return BOOL(test(pre));
}
NAT(s_startswith) { UNUSED; return starts_ends(argc, argv, false); }
NAT(s_endswith) { UNUSED; return starts_ends(argc, argv, true); }

static V strip_impl(int argc, V* argv, int which) {
  Buf b = buf_of(argv[0]);
  size_t a = 0, e = b.n;
  if (argc > 1 && argv[1] != NONE()) {
    Buf cs = arg_of(b, argv[1], which == 1 ? "lstrip arg must be None or str" : which == 2 ? "rstrip arg must be None or str" : "strip arg must be None or str");
    if (b.ascii && cs.ascii) {
      uint64_t set[4] = {};
      for (size_t i = 0; i < cs.n; i++) set[(unsigned char)cs.p[i] >> 6] |= uint64_t(1) << (cs.p[i] & 63);
      auto in = [&](char c) { return (set[(unsigned char)c >> 6] >> (c & 63)) & 1; };
      if (which & 1) while (a < e && in(b.p[a])) a++;
      if (which & 2) while (e > a && in(b.p[e - 1])) e--;
    } else {
      // compare whole UTF-8 characters
      std::string chars(cs.p, cs.n);
      auto in_set = [&](size_t off, size_t len) {
        for (size_t i = 0; i < chars.size();) {
          size_t l = 1;
          while (i + l < chars.size() && ((unsigned char)chars[i + l] & 0xC0) == 0x80) l++;
          if (l == len && memcmp(chars.data() + i, b.p + off, len) == 0) return true;
          i += l;
        }
        return false;
      };
      if (which & 1)
        while (a < e) {
          size_t l = 1;
          while (a + l < e && ((unsigned char)b.p[a + l] & 0xC0) == 0x80) l++;
          if (!in_set(a, l)) break;
          a += l;
        }
      if (which & 2)
        while (e > a) {
          size_t st = e - 1;
          while (st > a && ((unsigned char)b.p[st] & 0xC0) == 0x80) st--;
          if (!in_set(st, e - st)) break;
          e = st;
        }
    }
  } else if (one_byte_ws(b)) {
    if (which & 1) while (a < e && ws_byte(b, (unsigned char)b.p[a])) a++;
    if (which & 2) while (e > a && ws_byte(b, (unsigned char)b.p[e - 1])) e--;
  } else {
    if (which & 1)
      for (size_t l; a < e && (l = ws_at(b, a));) a += l;
    if (which & 2)
      for (size_t l; e > a && (l = ws_before(b, e));) e -= l;
  }
  if (a == 0 && e == b.n && type_of(argv[0]) == &t_str) return argv[0];
  return make(b, b.p + a, e - a);
}
NAT(s_strip) { UNUSED; return strip_impl(argc, argv, 3); }
NAT(s_lstrip) { UNUSED; return strip_impl(argc, argv, 1); }
NAT(s_rstrip) { UNUSED; return strip_impl(argc, argv, 2); }

static V split_impl(int argc, V* argv, V kw, bool reverse) {
  kw_check(kw, {"sep", "maxsplit"}, reverse ? "rsplit" : "split", argc - 1);
  Buf b = buf_of(argv[0]);
  V sep = argc > 1 ? argv[1] : kw_get(kw, "sep");
  V mx = argc > 2 ? argv[2] : kw_get(kw, "maxsplit");
  int64_t maxsplit = mx ? index_of(mx) : -1;
  V out = mklist(0);
  std::vector<std::pair<size_t, size_t>> parts;
  if ((!sep || sep == NONE()) && !reverse) {
    // the common case: each piece goes straight into the list. In text
    // beyond ASCII only a character led by 0xC2 or 0xE1-0xE3 can be
    // whitespace (U+0085, U+00A0, U+1680, U+2000-U+3000); the table
    // answers for the other bytes.
    bool one = one_byte_ws(b);
    auto ws_len = [&](size_t i) -> size_t {
      unsigned char c = (unsigned char)b.p[i];
      if (one || c < 0x80) return ws_byte(b, c);
      return c == 0xC2 || (c >= 0xE1 && c <= 0xE3) ? ws_at(b, i) : 0;
    };
    size_t i = 0;
    for (int64_t taken = 0;; taken++) {
      for (size_t l; i < b.n && (l = ws_len(i));) i += l;
      if (i >= b.n) break;
      size_t st = i;
      if (maxsplit >= 0 && taken == maxsplit) i = b.n;
      else
        while (i < b.n && !ws_len(i)) i++;
      list_push(out, make(b, b.p + st, i - st));
    }
    return out;
  }
  if (!sep || sep == NONE()) {
    // runs of whitespace separate; once maxsplit parts are taken the rest is
    // kept as it stands, past the whitespace that ends the last part
    if (!reverse) {
      size_t i = 0;
      for (;;) {
        for (size_t l; i < b.n && (l = ws_at(b, i));) i += l;
        if (i >= b.n) break;
        if (maxsplit >= 0 && int64_t(parts.size()) == maxsplit) {
          parts.push_back({i, b.n});
          break;
        }
        size_t st = i;
        while (i < b.n && !ws_at(b, i)) i++;
        parts.push_back({st, i});
      }
    } else {
      size_t i = b.n;
      for (;;) {
        for (size_t l; i > 0 && (l = ws_before(b, i));) i -= l;
        if (i == 0) break;
        if (maxsplit >= 0 && int64_t(parts.size()) == maxsplit) {
          parts.push_back({0, i});
          break;
        }
        size_t e = i;
        while (i > 0 && !ws_before(b, i)) i--;
        parts.push_back({i, e});
      }
      std::reverse(parts.begin(), parts.end());
    }
  } else {
    Buf sb = arg_of(b, sep, "must be str or None, not %s");
    if (sb.n == 0) throwf(e_ValueError, "empty separator");
    std::string_view h(b.p, b.n), s(sb.p, sb.n);
    if (!reverse) {
      size_t start = 0;
      for (int64_t taken = 0; maxsplit < 0 || taken < maxsplit; taken++) {
        size_t pos = h.find(s, start);
        if (pos == std::string_view::npos) break;
        list_push(out, make(b, b.p + start, pos - start));
        start = pos + s.size();
      }
      list_push(out, make(b, b.p + start, b.n - start));
      return out;
    } else {
      size_t end = b.n;
      for (;;) {
        if (maxsplit >= 0 && int64_t(parts.size()) == maxsplit) break;
        if (end < s.size()) break;
        size_t pos = h.substr(0, end).rfind(s);
        if (pos == std::string_view::npos) break;
        parts.push_back({pos + s.size(), end});
        end = pos;
      }
      parts.push_back({0, end});
      std::reverse(parts.begin(), parts.end());
    }
  }
  for (auto& pr : parts) list_push(out, make(b, b.p + pr.first, pr.second - pr.first));
  return out;
}
NAT(s_split) { return split_impl(argc, argv, kw, false); }
NAT(s_rsplit) { return split_impl(argc, argv, kw, true); }

// Length of the line break starting at i (0 when there is none): for bytes
// \n, \r and \r\n; for text also \v, \f, the separators 0x1c-0x1e, NEL and
// the Unicode line and paragraph separators.
static size_t line_break_at(const Buf& b, size_t i) {
  unsigned char c = (unsigned char)b.p[i];
  if (c == '\n') return 1;
  if (c == '\r') return i + 1 < b.n && b.p[i + 1] == '\n' ? 2 : 1;
  if (b.bytes) return 0;
  if (c == 0x0b || c == 0x0c || (c >= 0x1c && c <= 0x1e)) return 1;
  if (c == 0xc2 && i + 1 < b.n && (unsigned char)b.p[i + 1] == 0x85) return 2;
  if (c == 0xe2 && i + 2 < b.n && (unsigned char)b.p[i + 1] == 0x80 &&
      ((unsigned char)b.p[i + 2] == 0xa8 || (unsigned char)b.p[i + 2] == 0xa9))
    return 3;
  return 0;
}
NAT(s_splitlines) {
  kw_check(kw, {"keepends"}, "splitlines", argc - 1);
  Buf b = buf_of(argv[0]);
  V ke = argc > 1 ? argv[1] : kw_get(kw, "keepends");
  bool keep = ke && index_of(ke) != 0;
  V out = mklist(0);
  size_t i = 0;
  while (i < b.n) {
    size_t s = i, brk = 0;
    while (i < b.n && !(brk = line_break_at(b, i))) i++;
    size_t e = i;
    i += brk;
    list_push(out, make(b, b.p + s, (keep ? i : e) - s));
  }
  return out;
}

// Joins the strs of a list or tuple into one block sized first.
V list_extend_v(V l, V it);  // seqops.cpp

static V join_strs(V sep, V* items, uint32_t n) {
  // one plain str is itself, as in python3
  if (n == 1 && !is_small(items[0]) && O(items[0])->type == &t_str) return items[0];
  Str* sp = P<Str>(sep);
  size_t total = n ? size_t(sp->len) * (n - 1) : 0;
  uint64_t chars = n ? uint64_t(sp->nchars) * (n - 1) : 0;
  for (uint32_t i = 0; i < n; i++) {
    if (kind_of(items[i]) != K_STR)
      throwf(e_TypeError, "sequence item %u: expected str instance, %s found", i, type_name(items[i]));
    total += P<Str>(items[i])->len;
    chars += P<Str>(items[i])->nchars;
  }
  if (total > 0xffffffffu) throwf(e_OverflowError, "join() result is too long");
  Str* o = str_alloc(total, uint32_t(chars));
  char* d = o->data;
  for (uint32_t i = 0; i < n; i++) {
    if (i && sp->len) {
      memcpy(d, sp->data, sp->len);
      d += sp->len;
    }
    Str* x = P<Str>(items[i]);
    if (x->len == 1) {  // characters (a list built one at a time) without a call each
      *d++ = x->data[0];
    } else {
      memcpy(d, x->data, x->len);
      d += x->len;
    }
  }
  return VP(o);
}

NAT(s_join) {
  UNUSED;
  Buf b = buf_of(argv[0]);
  Type* st = type_of(argv[1]);
  if (!b.bytes && (st == &t_list || st == &t_tuple)) {
    // nothing runs Python code while they are read, so the items stay put
    if (st == &t_list) return join_strs(argv[0], P<List>(argv[1])->items, P<List>(argv[1])->len);
    return join_strs(argv[0], P<Tuple>(argv[1])->items, P<Tuple>(argv[1])->len);
  }
  if (b.bytes && (st == &t_list || st == &t_tuple)) {
    // bytes from a list or tuple: measured, then copied into one buffer
    // (nothing here allocates on the heap or runs Python code, so the items
    // stay put)
    V* items = st == &t_list ? P<List>(argv[1])->items : P<Tuple>(argv[1])->items;
    uint32_t n = st == &t_list ? P<List>(argv[1])->len : P<Tuple>(argv[1])->len;
    size_t total = 0;
    for (uint32_t i = 0; i < n; i++) {
      uint8_t k = kind_of(items[i]);
      if (k != K_BYTES && k != K_BYTEARRAY && (k != K_MEMVIEW || P<MemView>(items[i])->released))
        throwf(e_TypeError, "sequence item %lld: expected a bytes-like object, %s found", (long long)i,
               type_name(items[i]));
      total = size_add(total, size_add(i ? b.n : 0, buf_of(items[i]).n));
    }
    std::string out;
    out.reserve(total);
    for (uint32_t i = 0; i < n; i++) {
      if (i) out.append(b.p, b.n);
      Buf xb = buf_of(items[i]);
      out.append(xb.p, xb.n);
    }
    return make(b, out);
  }
  V it = get_iter_or_0(argv[1]);
  if (!it) throwf(e_TypeError, "can only join an iterable");
  if (!b.bytes) {
    // the items first, as a list (a generator's taken as it yields them)
    V l = mklist(0);
    list_extend_v(l, it);
    return join_strs(argv[0], P<List>(l)->items, P<List>(l)->len);
  }
  std::string out;
  bool first = true;
  int64_t idx = 0;
  for (V x; (x = iter_next(it)); idx++) {
    uint8_t k = kind_of(x);
    if (!b.bytes && k != K_STR)
      throwf(e_TypeError, "sequence item %lld: expected str instance, %s found", (long long)idx, type_name(x));
    if (b.bytes && k != K_BYTES && k != K_BYTEARRAY && k != K_MEMVIEW)
      throwf(e_TypeError, "sequence item %lld: expected a bytes-like object, %s found", (long long)idx, type_name(x));
    Buf xb = buf_of(x);
    size_add(out.size(), size_add(first ? 0 : b.n, xb.n));
    if (!first) out.append(b.p, b.n);
    first = false;
    out.append(xb.p, xb.n);
    b = buf_of(argv[0]);
  }
  return make(b, out);
}

NAT(s_replace) {
  UNUSED;
  Buf b = buf_of(argv[0]);
  Buf ob = arg_of(b, argv[1], "replace() argument 1 must be str, not %s");
  Buf nb = arg_of(b, argv[2], "replace() argument 2 must be str, not %s");
  int64_t count = argc > 3 ? index_of(argv[3]) : -1;
  std::string_view h(b.p, b.n), ov(ob.p, ob.n);
  if (ob.n && b.kind != K_BYTEARRAY) {
    // str and bytes: the matches counted, then the result made at its size
    // and filled in place
    size_t n = 0;
    for (size_t pos = 0; (count < 0 || int64_t(n) < count) && (pos = h.find(ov, pos)) != h.npos; pos += ob.n) n++;
    // nothing to change (or each match for itself): a plain str or bytes is its own result
    if ((n == 0 || (ob.n == nb.n && !memcmp(ob.p, nb.p, ob.n))) && (type_of(argv[0]) == &t_str || type_of(argv[0]) == &t_bytes))
      return argv[0];
    if (n == 0) return make(b, b.p, b.n);
    size_t len = size_add(b.n - size_mul(n, ob.n), size_mul(n, nb.n));
    Str* r;
    if (b.kind == K_STR) {
      uint32_t chars = uint32_t(P<Str>(argv[0])->nchars - n * P<Str>(argv[1])->nchars + n * P<Str>(argv[2])->nchars);
      r = str_alloc(len, chars);
    } else {
      r = bytes_alloc(len);
    }
    // (nothing ran since: the texts are where they were)
    char* o = r->data;
    size_t start = 0;
    for (size_t k = 0; k < n; k++) {
      size_t pos = h.find(ov, start);
      memcpy(o, b.p + start, pos - start);
      o += pos - start;
      memcpy(o, nb.p, nb.n);
      o += nb.n;
      start = pos + ob.n;
    }
    memcpy(o, b.p + start, b.n - start);
    return VP(r);
  }
  std::string old(ob.p, ob.n), nw(nb.p, nb.n);
  std::string out;
  // a str with nothing to replace is its own result
  if (!old.empty() && b.kind == K_STR && type_of(argv[0]) == &t_str && (count == 0 || h.find(old) == h.npos))
    return argv[0];
  if (old.size() == 1 && nw.size() == 1 && count < 0 && (unsigned char)old[0] < 0x80 && (unsigned char)nw[0] < 0x80) {
    // one byte for another (in text, one ASCII character for another)
    out.assign(b.p, b.n);
    for (char& c : out)
      if (c == old[0]) c = nw[0];
    return make(b, out.data(), out.size());
  }
  if (old.empty()) {
    // insert between characters
    int64_t done = 0;
    size_t i = 0;
    if (count != 0) {
      out += nw;
      done++;
    }
    // one copy of the new text before each character and after the last
    size_t chars = b.bytes ? b.n : nchars(b);
    size_t copies = count < 0 || uint64_t(count) > chars ? chars + 1 : size_t(count);
    out.reserve(size_add(b.n, size_mul(copies, nw.size())));
    while (i < b.n) {
      size_t l = 1;
      if (!b.bytes)
        while (i + l < b.n && ((unsigned char)b.p[i + l] & 0xC0) == 0x80) l++;
      out.append(b.p + i, l);
      i += l;
      if (count < 0 || done < count) {
        out += nw;
        done++;
      }
    }
    return make(b, out);
  }
  size_t start = 0;
  int64_t done = 0;
  for (;;) {
    if (count >= 0 && done >= count) break;
    size_t pos = h.find(old, start);
    if (pos == std::string_view::npos) break;
    size_add(out.size(), size_add(pos - start, nw.size()));
    out.append(b.p + start, pos - start);
    out += nw;
    start = pos + old.size();
    done++;
  }
  out.append(b.p + start, b.n - start);
  return make(b, out);
}

// The character at b.p[i] and its length in *l: a byte of bytes, else a
// code point of the text.
static inline uint32_t char_at(const Buf& b, size_t i, size_t* l) {
  unsigned char c = (unsigned char)b.p[i];
  if (c < 0x80 || b.bytes) {
    *l = 1;
    return c;
  }
  return utf8_get(b.p + i, b.n - i, l);
}
// The character's classes (unicode.h); bytes know only ASCII's.
static inline uint16_t class_of(const Buf& b, uint32_t c) { return b.bytes && c >= 0x80 ? 0 : uni_flags(c); }

// Whether the capital sigma at b.p[at] (len bytes) ends a word: a cased
// letter before it and none after it, either side passing over the
// case-ignorable characters (apostrophes, accents).
static bool final_sigma(const Buf& b, size_t at, size_t len) {
  uint16_t f = 0;
  size_t j = at;
  for (;;) {
    if (j == 0) return false;
    size_t st = j - 1;
    while (st > 0 && utf8_cont(b.p[st])) st--;
    size_t l;
    f = uni_flags(utf8_get(b.p + st, j - st, &l));
    j = st;
    if (!(f & U_CASE_IGNORABLE)) break;
  }
  if (!(f & U_CASED)) return false;
  for (size_t k = at + len, l; k < b.n; k += l) {
    f = uni_flags(utf8_get(b.p + k, b.n - k, &l));
    if (!(f & U_CASE_IGNORABLE)) return !(f & U_CASED);
  }
  return true;
}

enum CaseMode { M_UPPER, M_LOWER, M_CAPITALIZE, M_TITLE, M_SWAPCASE, M_CASEFOLD };

// Appends the mapping of c; ASCII by arithmetic, the rest by the tables.
static inline void put_mapped(std::string& out, const Buf& b, size_t at, size_t len, uint32_t c, UniCase which) {
  if (c < 0x80) {
    bool to_lower = which == UC_LOWER || which == UC_FOLD;
    if (to_lower ? (c >= 'A' && c <= 'Z') : (c >= 'a' && c <= 'z')) c ^= 0x20;
    out += char(c);
    return;
  }
  if (b.bytes) {
    out += char(c);
    return;
  }
  if (c == 0x3A3 && which == UC_LOWER) {
    utf8_put(out, final_sigma(b, at, len) ? 0x3C2 : 0x3C3);
    return;
  }
  uint32_t m[3];
  int n = uni_case(c, which, m);
  for (int k = 0; k < n; k++) utf8_put(out, m[k]);
}

static V map_case(V self, CaseMode mode) {
  Buf b = buf_of(self);
  if (b.bytes && (mode == M_UPPER || mode == M_LOWER)) {
    unsigned char lo = mode == M_UPPER ? 'a' : 'A';
    std::string out(b.p, b.n);
    for (char& c : out)
      if (unsigned((unsigned char)c - lo) < 26u) c ^= 0x20;
    return make(b, out.data(), out.size());
  }
  if (b.kind == K_STR && b.ascii && (mode == M_UPPER || mode == M_LOWER || mode == M_CASEFOLD)) {
    // upper, lower, casefold of ASCII text: letter by letter in place; an
    // exact str that has nothing to change is its own result
    unsigned char lo = mode == M_UPPER ? 'a' : 'A';
    auto hit = [&](unsigned char c) { return unsigned(c - lo) < 26u; };
    size_t i = 0;
    while (i < b.n && !hit((unsigned char)b.p[i])) i++;
    if (i == b.n && type_of(self) == &t_str) return self;
    Str* o = str_alloc(b.n, uint32_t(b.n));
    const char* p = P<Str>(self)->data;
    memcpy(o->data, p, i);
    for (; i < b.n; i++) {
      unsigned char c = (unsigned char)p[i];
      o->data[i] = char(hit(c) ? c ^ 0x20 : c);
    }
    return VP(o);
  }
  if (b.kind == K_STR && b.ascii && b.n) {
    // capitalize, title and swapcase of ASCII text: letters are the cased
    // characters, each changed by one bit
    Str* o = str_alloc(b.n, uint32_t(b.n));
    const char* p = P<Str>(self)->data;
    bool prev = false;  // the character before is a letter
    for (size_t i = 0; i < b.n; i++) {
      unsigned char c = (unsigned char)p[i];
      bool up = unsigned(c - 'A') < 26u, low = unsigned(c - 'a') < 26u;
      bool flip = mode == M_SWAPCASE ? up || low
                  : mode == M_CAPITALIZE ? (i == 0 ? low : up)
                  : (prev ? up : low);  // title
      prev = up || low;
      o->data[i] = char(flip ? c ^ 0x20 : c);
    }
    return VP(o);
  }
  if (b.kind == K_STR) {
    // text beyond ASCII: a character that maps to itself is copied as it
    // stands, the others through a small memo of recent mappings (a text
    // repeats its letters)
    struct Memo {
      uint32_t cp = 0xFFFFFFFF;
      uint8_t which = 0, n = 0;
      uint32_t m[3];
    };
    static Memo memo[256];
    UniCase base = mode == M_UPPER ? UC_UPPER : mode == M_CASEFOLD ? UC_FOLD : UC_LOWER;
    unsigned char lo = mode == M_UPPER ? 'a' : 'A';
    // written through a pointer, on the stack for a short text; a character
    // gives at most 12 bytes (three code points)
    char small[256];
    std::string big;
    size_t cap = sizeof small;
    char* out = small;
    size_t w = 0;
    uint32_t chars = 0;
    bool prev_cased = false;  // title case: the character before was a cased one
    for (size_t i = 0, l; i < b.n; i += l) {
      if (w + 12 > cap) {
        cap = std::max(cap * 2, b.n + 16);
        if (out == small) {
          big.assign(small, w);
          big.resize(cap);
        } else {
          big.resize(cap);
        }
        out = &big[0];
      }
      unsigned char c = (unsigned char)b.p[i];
      UniCase which = mode == M_CAPITALIZE && i == 0 ? UC_TITLE : base;
      if (c < 0x80) {
        l = 1;
        chars++;
        if (mode <= M_LOWER || mode == M_CASEFOLD) {
          out[w++] = char(unsigned(c - lo) < 26u ? c ^ 0x20 : c);
          continue;
        }
        bool up = unsigned(c - 'A') < 26u, low = unsigned(c - 'a') < 26u;
        bool flip = mode == M_SWAPCASE ? up || low : mode == M_CAPITALIZE ? (i == 0 ? low : up) : (prev_cased ? up : low);
        prev_cased = up || low;
        out[w++] = char(flip ? c ^ 0x20 : c);
        continue;
      }
      uint32_t cp = utf8_get(b.p + i, b.n - i, &l);
      if (mode == M_TITLE) {
        which = prev_cased ? UC_LOWER : UC_TITLE;
        prev_cased = uni_flags(cp) & U_CASED;
      } else if (mode == M_SWAPCASE) {
        uint16_t f = uni_flags(cp);
        if (!(f & (U_UPPER | U_LOWER))) {
          memcpy(out + w, b.p + i, l);
          w += l;
          chars++;
          continue;
        }
        which = (f & U_UPPER) ? UC_LOWER : UC_UPPER;
      }
      uint32_t one;
      const uint32_t* m = &one;
      int n = 1;
      if (cp == 0x3A3 && which == UC_LOWER) {
        one = final_sigma(b, i, l) ? 0x3C2 : 0x3C3;
      } else {
        Memo& e = memo[(cp ^ (cp >> 7) ^ (uint32_t(which) << 5)) & 255];
        if (e.cp != cp || e.which != which) {
          e.n = uint8_t(uni_case(cp, which, e.m));
          e.cp = cp;
          e.which = uint8_t(which);
        }
        if (e.n == 1 && e.m[0] == cp) {
          memcpy(out + w, b.p + i, l);
          w += l;
          chars++;
          continue;
        }
        m = e.m;
        n = e.n;
      }
      chars += uint32_t(n);
      for (int k = 0; k < n; k++) w += utf8_encode(out + w, m[k]);
    }
    if (w <= 1) return mkstr(out, w);
    return str_from_utf8_count(out, w, chars);
  }
  std::string out;
  out.reserve(b.n);
  bool prev_cased = false;  // title case: the character before was a cased one
  for (size_t i = 0, l; i < b.n; i += l) {
    uint32_t c = char_at(b, i, &l);
    UniCase which = UC_LOWER;
    switch (mode) {
      case M_UPPER: which = UC_UPPER; break;
      case M_LOWER: which = UC_LOWER; break;
      case M_CASEFOLD: which = UC_FOLD; break;
      case M_CAPITALIZE: which = i == 0 ? UC_TITLE : UC_LOWER; break;
      case M_TITLE:
        which = prev_cased ? UC_LOWER : UC_TITLE;
        prev_cased = class_of(b, c) & U_CASED;
        break;
      case M_SWAPCASE: {
        uint16_t f = class_of(b, c);
        if (!(f & (U_UPPER | U_LOWER))) {
          out.append(b.p + i, l);
          continue;
        }
        which = (f & U_UPPER) ? UC_LOWER : UC_UPPER;
        break;
      }
    }
    put_mapped(out, b, i, l, c, which);
  }
  return make(b, out);
}
NAT(s_upper) { UNUSED; return map_case(argv[0], M_UPPER); }
NAT(s_lower) { UNUSED; return map_case(argv[0], M_LOWER); }
NAT(s_capitalize) { UNUSED; return map_case(argv[0], M_CAPITALIZE); }
NAT(s_title) { UNUSED; return map_case(argv[0], M_TITLE); }
NAT(s_swapcase) { UNUSED; return map_case(argv[0], M_SWAPCASE); }
NAT(s_casefold) { UNUSED; return map_case(argv[0], M_CASEFOLD); }

// True when every character has one of the classes, and there is one.
// The classes of the ASCII characters, read without the three-level table
// (isdigit() and its kin on one character are what tokenizers call most).
static const uint16_t* ascii_classes() {
  static const std::array<uint16_t, 128> t = [] {
    std::array<uint16_t, 128> a{};
    for (uint32_t c = 0; c < 128; c++) a[c] = uni_flags(c);
    return a;
  }();
  return t.data();
}

static V all_in_class(V self, uint16_t mask) {
  Buf b = buf_of(self);
  if (b.n == 0) return FALSE_();
  if (b.ascii) {  // every byte of bytes, every character of ASCII text
    const uint16_t* cls = ascii_classes();
    for (size_t i = 0; i < b.n; i++) {
      unsigned char c = (unsigned char)b.p[i];
      if (c >= 0x80 || !(cls[c] & mask)) return FALSE_();
    }
    return TRUE_();
  }
  for (size_t i = 0, l; i < b.n; i += l)
    if (!(class_of(b, char_at(b, i, &l)) & mask)) return FALSE_();
  return TRUE_();
}
NAT(s_isspace) {
  UNUSED;
  Buf b = buf_of(argv[0]);
  if (b.n == 0) return FALSE_();
  for (size_t i = 0, l; i < b.n; i += l)
    if (!(l = ws_at(b, i))) return FALSE_();
  return TRUE_();
}
static int is_print_i(int c) { return c >= 0x20 && c < 0x7f; }
NAT(s_isdigit) { UNUSED; return all_in_class(argv[0], U_DIGIT); }
NAT(s_isdecimal) { UNUSED; return all_in_class(argv[0], U_DECIMAL); }
NAT(s_isnumeric) { UNUSED; return all_in_class(argv[0], U_NUMERIC); }
NAT(s_isalpha) { UNUSED; return all_in_class(argv[0], U_ALPHA); }
NAT(s_isalnum) { UNUSED; return all_in_class(argv[0], U_ALPHA | U_DECIMAL | U_DIGIT | U_NUMERIC); }
NAT(s_isprintable) {
  UNUSED;
  Buf b = buf_of(argv[0]);
  if (b.bytes) {
    for (size_t i = 0; i < b.n; i++)
      if (!is_print_i((unsigned char)b.p[i])) return FALSE_();
    return TRUE_();
  }
  size_t l;
  for (size_t i = 0; i < b.n; i += l)
    if (!cp_printable(utf8_get(b.p + i, b.n - i, &l))) return FALSE_();
  return TRUE_();
}
NAT(s_isascii) {
  UNUSED;
  Buf b = buf_of(argv[0]);
  for (size_t i = 0; i < b.n; i++)
    if ((unsigned char)b.p[i] >= 0x80) return FALSE_();
  return TRUE_();
}
// True when no cased character has the other case (nor is title case) and
// there is at least one of the asked case.
static V case_test(V self, bool upper) {
  Buf b = buf_of(self);
  uint16_t want = upper ? U_UPPER : U_LOWER, other = U_TITLE | (upper ? U_LOWER : U_UPPER);
  bool cased = false;
  for (size_t i = 0, l; i < b.n; i += l) {
    uint16_t f = class_of(b, char_at(b, i, &l));
    if (f & other) return FALSE_();
    if (f & want) cased = true;
  }
  return BOOL(cased);
}
// Title case: an upper- or title-case letter only after an uncased
// character, a lower-case one only after a cased one, and at least one.
NAT(s_istitle) {
  UNUSED;
  Buf b = buf_of(argv[0]);
  bool cased = false, prev_cased = false;
  for (size_t i = 0, l; i < b.n; i += l) {
    uint16_t f = class_of(b, char_at(b, i, &l));
    if (f & (U_UPPER | U_TITLE)) {
      if (prev_cased) return FALSE_();
      prev_cased = cased = true;
    } else if (f & U_LOWER) {
      if (!prev_cased) return FALSE_();
      prev_cased = cased = true;
    } else {
      prev_cased = false;
    }
  }
  return BOOL(cased);
}
NAT(s_isupper) { UNUSED; return case_test(argv[0], true); }
NAT(s_islower) { UNUSED; return case_test(argv[0], false); }
NAT(s_isidentifier) {
  UNUSED;
  Buf b = buf_of(argv[0]);
  if (b.n == 0) return FALSE_();
  for (size_t i = 0, l; i < b.n; i += l)
    if (!(uni_flags(char_at(b, i, &l)) & (i == 0 ? U_ID_START : U_ID_CONTINUE))) return FALSE_();
  return TRUE_();
}

// python3's words for a bytes object longer than any count of bytes
static void bytes_width_check(const Buf& b, int64_t width) {
  if (b.kind == K_BYTES && width > INT64_MAX - int64_t(sizeof(Str))) throwf(e_OverflowError, "byte string is too large");
}

static V pad(int argc, V* argv, int where) {
  Buf b = buf_of(argv[0]);
  int64_t width = index_of(argv[1]);
  bytes_width_check(b, width);
  std::string fill = " ";
  if (argc > 2) {
    const char* name = where == 0 ? "ljust" : where == 1 ? "rjust" : "center";
    std::string for_bytes = std::string(name) + "() argument 2 must be a byte string of length 1, not %s";
    Buf f = arg_of(b, argv[2], "The fill character must be a unicode character, not %s", for_bytes.c_str());
    if (b.bytes && f.n != 1) throwf(e_TypeError, for_bytes.c_str(), type_name(argv[2]));
    if (nchars(f) != 1) throwf(e_TypeError, "The fill character must be exactly one character long");
    fill.assign(f.p, f.n);
  }
  int64_t n = nchars(b);
  if (width <= n) return type_of(argv[0]) == &t_str ? argv[0] : make(b, b.p, b.n);
  int64_t total = width - n;
  int64_t left = where == 0 ? 0 : where == 1 ? total : total / 2 + (total & width & 1);
  int64_t right = total - left;
  if (fill.size() == 1 && b.kind != K_BYTEARRAY) {
    // a one-byte fill: the result made at its size and filled in place
    size_t len = size_add(size_t(total), b.n);
    Str* r = b.kind == K_STR ? str_alloc(len, uint32_t(width)) : bytes_alloc(len);
    size_t have;
    const char* src = reinterpret_cast<const char*>(bytes_data(argv[0], &have));  // (where it is now)
    memset(r->data, fill[0], size_t(left));
    memcpy(r->data + left, src, b.n);
    memset(r->data + left + b.n, fill[0], size_t(right));
    return VP(r);
  }
  std::string out;
  out.reserve(size_add(count_mul(total, fill.size()), b.n));
  for (int64_t i = 0; i < left; i++) out += fill;
  out.append(b.p, b.n);
  for (int64_t i = 0; i < right; i++) out += fill;
  return make(b, out);
}
NAT(s_ljust) { UNUSED; return pad(argc, argv, 0); }
NAT(s_rjust) { UNUSED; return pad(argc, argv, 1); }
NAT(s_center) { UNUSED; return pad(argc, argv, 2); }
NAT(s_zfill) {
  UNUSED;
  Buf b = buf_of(argv[0]);
  int64_t width = index_of(argv[1]);
  bytes_width_check(b, width);
  int64_t n = nchars(b);
  if (width <= n) return make(b, b.p, b.n);
  std::string s(b.p, b.n);
  size_t sign = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  s.insert(sign, std::string(size_room(size_t(width - n)), '0'));
  return make(b, s);
}
// partition and rpartition: the parts around the first (or last)
// separator; without one, the whole stands first (or last) beside two empty parts.
static V partition(V* argv, bool last) {
  Buf b = buf_of(argv[0]);
  Buf sb = arg_of(b, argv[1], "must be str, not %s");
  if (sb.n == 0) throwf(e_ValueError, "empty separator");
  std::string_view h(b.p, b.n), s(sb.p, sb.n);
  size_t pos = last ? h.rfind(s) : h.find(s);
  // the text and the separator stand for themselves (of a subclass too), as
  // in python3; a bytearray's parts are new
  auto same = [&](V v, const char* p, size_t n) {
    return kind_of(v) == K_STR || (kind_of(v) == K_BYTES && b.kind == K_BYTES) ? v : make(b, p, n);
  };
  if (pos == std::string_view::npos) {
    V whole = same(argv[0], b.p, b.n);
    return last ? tuple_of({make(b, "", 0), make(b, "", 0), whole}) : tuple_of({whole, make(b, "", 0), make(b, "", 0)});
  }
  V head = make(b, b.p, pos);
  V mid = same(argv[1], sb.p, sb.n);
  return tuple_of({head, mid, make(b, b.p + pos + sb.n, b.n - pos - sb.n)});
}
NAT(s_partition) { UNUSED; return partition(argv, false); }
NAT(s_rpartition) { UNUSED; return partition(argv, true); }
NAT(s_expandtabs) {
  UNUSED;
  Buf b = buf_of(argv[0]);
  kw_check(kw, {"tabsize"}, "expandtabs", argc - 1);
  V tv = argc > 1 ? argv[1] : kw_get(kw, "tabsize");
  int64_t ts = tv ? index_of(tv) : 8;
  if (ts > INT32_MAX || ts < INT32_MIN) throwf(e_OverflowError, "Python int too large to convert to C int");
  std::string out;
  int64_t col = 0;
  for (size_t i = 0; i < b.n; i++) {
    char c = b.p[i];
    if (c == '\t') {
      if (ts > 0) {
        int64_t sp = ts - col % ts;
        size_add(out.size(), size_room(size_t(sp)));
        out.append(size_t(sp), ' ');
        col += sp;
      }
    } else {
      out += c;
      // a byte is a column; in text a character is, its UTF-8 tail bytes are not
      col = (c == '\n' || c == '\r') ? 0 : col + (!b.bytes && ((unsigned char)c & 0xC0) == 0x80 ? 0 : 1);
    }
  }
  return make(b, out);
}
NAT(s_removeprefix) {
  UNUSED;
  Buf b = buf_of(argv[0]);
  Buf p = arg_of(b, argv[1], "removeprefix() argument must be str, not %s");
  if (p.n <= b.n && memcmp(b.p, p.p, p.n) == 0) return make(b, b.p + p.n, b.n - p.n);
  return make(b, b.p, b.n);
}
NAT(s_removesuffix) {
  UNUSED;
  Buf b = buf_of(argv[0]);
  Buf p = arg_of(b, argv[1], "removesuffix() argument must be str, not %s");
  if (p.n && p.n <= b.n && memcmp(b.p + b.n - p.n, p.p, p.n) == 0) return make(b, b.p, b.n - p.n);
  return make(b, b.p, b.n);
}
NAT(s_format) { return str_format(argv[0], argc - 1, argv + 1, kw); }
// a count of -1: the format string may name no positional field
NAT(s_format_map) { UNUSED; return str_format(argv[0], -1, argv, argv[1]); }
NAT(s_encode) {
  kw_check(kw, {"encoding", "errors"}, "encode", argc - 1);
  V enc = argc > 1 ? argv[1] : kw_get(kw, "encoding");
  V err = argc > 2 ? argv[2] : kw_get(kw, "errors");
  codec_args(enc, err, "encode");
  Str* s = P<Str>(argv[0]);
  if (!enc && !err && !memchr(s->data, 0xED, s->len)) return mkbytes(s->data, s->len);  // UTF-8, as the text is kept
  return encode_to_bytes(argv[0], enc, err);
}
NAT(s_maketrans) {
  UNUSED;
  V d = mkdict();
  if (argc == 1) {
    if (kind_of(argv[0]) != K_DICT) throwf(e_TypeError, "if you give only one argument to maketrans it must be a dict");
    uint32_t pos = 0;
    V k, v;
    while (dict_next(argv[0], &pos, &k, &v)) {
      if (kind_of(k) == K_STR) {
        Str* ks = P<Str>(k);
        if (ks->nchars != 1) throwf(e_ValueError, "string keys in translate table must be of length 1");
        k = mk_small(utf8_get(ks->data, ks->len));
      } else if (!is_small(k)) {
        throwf(e_TypeError, "keys in translate table must be strings or integers");
      }
      dict_store(d, k, v);
    }
    return d;
  }
  // the second and third are read as str first, then the first is looked at
  for (int i = 1; i < argc; i++)
    if (kind_of(argv[i]) != K_STR)
      throwf(e_TypeError, "maketrans() argument %d must be str, not %s", i + 1,
             argv[i] == NONE() ? "None" : type_name(argv[i]));
  if (kind_of(argv[0]) != K_STR)
    throwf(e_TypeError, "first maketrans argument must be a string if there is a second argument");
  Str* a = P<Str>(argv[0]);
  Str* b = P<Str>(argv[1]);
  if (a->nchars != b->nchars) throwf(e_ValueError, "the first two maketrans arguments must have equal length");
  for (size_t i = 0, j = 0, la, lb; i < a->len; i += la, j += lb)
    dict_store(d, mk_small(utf8_get(a->data + i, a->len - i, &la)), mk_small(utf8_get(b->data + j, b->len - j, &lb)));
  if (argc > 2) {
    Str* c = P<Str>(argv[2]);
    for (size_t i = 0, l; i < c->len; i += l) dict_store(d, mk_small(utf8_get(c->data + i, c->len - i, &l)), NONE());
  }
  return d;
}
NAT(s_translate) {
  UNUSED;
  Str* s = P<Str>(argv[0]);
  std::string out;
  out.reserve(s->len);
  // a plain dict (what maketrans makes) is looked up with no exception for
  // a character it lacks, and what it gives an ASCII character is kept for
  // the next (a text repeats its characters)
  bool plain = type_of(argv[1]) == &t_dict;
  V memo[128];
  uint8_t known[128] = {};
  for (uint32_t i = 0; i < s->len;) {
    size_t used;
    uint32_t cp = utf8_get(s->data + i, s->len - i, &used);
    V r = 0;
    if (plain && cp < 128 && known[cp]) {
      r = memo[cp];
    } else if (plain) {
      r = dict_lookup(argv[1], mk_small(cp));
      if (cp < 128) {
        memo[cp] = r;
        known[cp] = 1;
      }
    } else {
      try {
        r = getitem(argv[1], mk_small(cp));
      } catch (PyError& e) {
        if (!isinstance(e.exc, e_LookupError)) throw;
      }
    }
    if (!r) out.append(s->data + i, used);
    else if (r == NONE()) {}
    else if (kind_of(r) == K_STR) out.append(P<Str>(r)->data, P<Str>(r)->len);
    else if (!int_is(r)) throwf(e_TypeError, "character mapping must return integer, None or str");
    else {
      if (!int_fits_i64(r) || int_as_i64(r) < 0 || int_as_i64(r) > 0x10ffff)
        throwf(e_ValueError, "character mapping must be in range(0x110000)");
      utf8_put(out, uint32_t(int_as_i64(r)));
    }
    i += uint32_t(used);
  }
  return mkstr(out);
}
void format_spec_check(V spec);  // methods.cpp
NAT(s_format_dunder) {
  UNUSED;
  format_spec_check(argv[1]);
  return format_value(argv[0], argv[1]);
}

// bytes.maketrans(from, to): the 256-byte table bytes.translate() takes
NAT(b_maketrans) {
  UNUSED;
  size_t na, nb;
  for (int i = 0; i < 2; i++) {
    uint8_t k = kind_of(argv[i]);
    if (k != K_BYTES && k != K_BYTEARRAY && k != K_MEMVIEW)
      throwf(e_TypeError, "a bytes-like object is required, not '%s'", type_name(argv[i]));
  }
  uint8_t* a = bytes_data(argv[0], &na);
  uint8_t* b = bytes_data(argv[1], &nb);
  if (na != nb) throwf(e_ValueError, "maketrans arguments must have same length");
  char table[256];
  for (int i = 0; i < 256; i++) table[i] = char(i);
  for (size_t i = 0; i < na; i++) table[a[i]] = char(b[i]);
  return mkbytes(table, 256);
}
// bytes.translate(table, delete=b''): table None keeps every byte
NAT(b_translate) {
  kw_check(kw, {nullptr, "delete"}, "translate", argc - 1);
  Buf b = buf_of(argv[0]);
  V table = argv[1];
  V del = argc > 2 ? argv[2] : kw_get(kw, "delete");
  const uint8_t* t = nullptr;
  if (table != NONE()) {
    Buf tb = arg_of(b, table, "");
    if (tb.n != 256) throwf(e_ValueError, "translation table must be 256 characters long");
    t = reinterpret_cast<const uint8_t*>(tb.p);
  }
  bool drop[256] = {};
  if (del) {
    Buf db = arg_of(b, del, "");
    for (size_t i = 0; i < db.n; i++) drop[(unsigned char)db.p[i]] = true;
  }
  b = buf_of(argv[0]);  // the table's and delete's bytes were read before any allocation
  std::string out;
  out.reserve(b.n);
  for (size_t i = 0; i < b.n; i++) {
    unsigned char c = (unsigned char)b.p[i];
    if (!drop[c]) out += char(t ? t[c] : c);
  }
  return make(b, out);
}

// The methods str, bytes and bytearray share: one function serves each kind,
// reading its object as text or as bytes.
extern const MethodDef text_methods[] = {
    {"find", s_find, 2, 4, 0, 0},
    {"rfind", s_rfind, 2, 4, 0, 0},
    {"index", s_index, 2, 4, 0, 0},
    {"rindex", s_rindex, 2, 4, 0, 0},
    {"count", s_count, 2, 4, 0, 0},
    {"startswith", s_startswith, 2, 4, 0, 0},
    {"endswith", s_endswith, 2, 4, 0, 0},
    {"strip", s_strip, 1, 2, 0, 0},
    {"lstrip", s_lstrip, 1, 2, 0, 0},
    {"rstrip", s_rstrip, 1, 2, 0, 0},
    {"split", s_split, 1, 3, 0, 1},
    {"rsplit", s_rsplit, 1, 3, 0, 1},
    {"splitlines", s_splitlines, 1, 2, 0, 1},
    {"join", s_join, 2, 2, 0, 0},
    {"replace", s_replace, 3, 4, 0, 0},
    {"upper", s_upper, 1, 1, 0, 0},
    {"lower", s_lower, 1, 1, 0, 0},
    {"capitalize", s_capitalize, 1, 1, 0, 0},
    {"title", s_title, 1, 1, 0, 0},
    {"swapcase", s_swapcase, 1, 1, 0, 0},
    {"isdigit", s_isdigit, 1, 1, 0, 0},
    {"isalpha", s_isalpha, 1, 1, 0, 0},
    {"isalnum", s_isalnum, 1, 1, 0, 0},
    {"isspace", s_isspace, 1, 1, 0, 0},
    {"isupper", s_isupper, 1, 1, 0, 0},
    {"islower", s_islower, 1, 1, 0, 0},
    {"istitle", s_istitle, 1, 1, 0, 0},
    {"isascii", s_isascii, 1, 1, 0, 0},
    {"ljust", s_ljust, 2, 3, 0, 0},
    {"rjust", s_rjust, 2, 3, 0, 0},
    {"center", s_center, 2, 3, 0, 0},
    {"zfill", s_zfill, 2, 2, 0, 0},
    {"partition", s_partition, 2, 2, 0, 0},
    {"rpartition", s_rpartition, 2, 2, 0, 0},
    {"expandtabs", s_expandtabs, 1, 2, 0, 1},
    {"removeprefix", s_removeprefix, 2, 2, 0, 0},
    {"removesuffix", s_removesuffix, 2, 2, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};

extern const MethodDef str_methods[] = {
    {"casefold", s_casefold, 1, 1, 0, 0},
    {"isdecimal", s_isdecimal, 1, 1, 0, 0},
    {"isnumeric", s_isnumeric, 1, 1, 0, 0},
    {"isidentifier", s_isidentifier, 1, 1, 0, 0},
    {"isprintable", s_isprintable, 1, 1, 0, 0},
    {"format", s_format, 1, -1, 0, 1},
    {"format_map", s_format_map, 2, 2, 0, 0},
    {"encode", s_encode, 1, 3, 0, 1},
    {"maketrans", s_maketrans, 1, 3, 2, 0},
    {"translate", s_translate, 2, 2, 0, 0},
    {"__format__", s_format_dunder, 2, 2, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0}};

// bytes and bytearray alike
extern const MethodDef bytes_shared_methods[] = {
    {"maketrans", b_maketrans, 2, 2, 2, 0},
    {"translate", b_translate, 2, 3, 0, 1},
    {nullptr, nullptr, 0, 0, 0, 0}};

}  // namespace pykit
