// json: dumps/loads/dump/load.
//
// Both directions work on the UTF-8 text of strs directly, and neither
// recurses on the C++ stack (the machine's is small): what is open is kept
// on lists on the heap, so nesting is bounded the same everywhere, at about
// the depth python3's recursion limit allows (RecursionError beyond).
// dumps writes into one host buffer, grown by doubling and never larger than
// the heap could hold, and makes the str once at the end. loads makes each
// array and object at its closing bracket, with its final size. The error
// class and the stream functions are Python, run at import.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "python/kit/mod_util.h"

namespace pykit {

namespace {

// Arrays and objects nested deeper than this are refused either way.
constexpr int kMaxDepth = 1000;

// Made at the module's first import, static like the module.
V decode_error = 0;  // json.JSONDecodeError
V name_sort = 0, name_items = 0, name_decode = 0;
V comma = 0, comma_space = 0, colon_space = 0, space = 0;

const char json_src[] = R"PY(
class JSONDecodeError(ValueError):
    __module__ = 'json.decoder'  # where python3 defines it: tracebacks name it so

    def __init__(self, msg, doc, pos):
        lineno = doc.count('\n', 0, pos) + 1
        colno = pos - doc.rfind('\n', 0, pos)
        ValueError.__init__(self, '%s: line %d column %d (char %d)' % (msg, lineno, colno, pos))
        self.msg = msg
        self.doc = doc
        self.pos = pos
        self.lineno = lineno
        self.colno = colno


def dump(obj, fp, **kw):
    fp.write(dumps(obj, **kw))


def load(fp, **kw):
    return loads(fp.read(), **kw)
)PY";

// ---- dumps --------------------------------------------------------------------

// The text being written: a host buffer that doubles as it fills, bounded by
// the heap's size (the str made from it must fit there).
class Out {
 public:
  Out() = default;
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  ~Out() { free(p_); }
  char* room(size_t n) {
    if (cap_ - len_ < n) grow(n);
    return p_ + len_;
  }
  void done(size_t n) { len_ += n; }
  void put(const char* s, size_t n) {
    memcpy(room(n), s, n);
    len_ += n;
  }
  void put(char c) {
    if (len_ == cap_) grow(1);
    p_[len_++] = c;
  }
  const char* data() const { return p_; }
  size_t size() const { return len_; }

 private:
  void grow(size_t n) {
    size_t limit = size_t(S.heap.area_end - S.heap.area);
    if (limit > 0x7fffffffu) limit = 0x7fffffffu;  // a str's length is 32 bits
    if (n > limit || len_ > limit - n) raise_memory_error();
    size_t want = len_ + n;
    size_t cap = cap_ < 256 ? 256 : cap_;
    while (cap < want) cap = cap > limit / 2 ? limit : cap * 2;
    if (cap > limit) cap = limit;
    char* p = static_cast<char*>(realloc(p_, cap));
    if (!p) raise_memory_error();
    p_ = p;
    cap_ = cap;
  }
  char* p_ = nullptr;
  size_t len_ = 0, cap_ = 0;
};

// What each byte of a str needs in the output: 0 as it is, 'u' a \u00XX
// escape, another letter its two-character escape, 'x' (ensure_ascii only)
// a non-ASCII character to escape.
struct EscTable {
  char t[256];
  EscTable() {
    for (int c = 0; c < 256; c++) t[c] = c < 0x20 ? 'u' : c >= 0x7f ? 'x' : 0;
    const char* pairs = "\"\"\\\\\nn\rr\tt\bb\ff";  // byte, then its letter
    for (const char* p = pairs; *p; p += 2) t[static_cast<unsigned char>(p[0])] = p[1];
  }
};
const EscTable kEsc;

const char kHex[] = "0123456789abcdef";

// dumps keeps no C++ recursion: each container being written (and
// each value default() is standing in for) has a frame on a list, three
// entries long: the object, what is read from it (a list or tuple, a list of
// pairs, the dict itself; for default(), its result) and a small int of
// state: the frame's kind, whether a member was written yet, and how far the
// reading has come.
enum FrameKind : int64_t { F_SEQ, F_DICT, F_PAIRS, F_DEFAULT };
constexpr int kFrameLen = 3;

struct Enc {
  Out out;
  bool ascii = true, allow_nan = true, skipkeys = false, circular = true, sort_keys = false;
  V default_fn = 0;  // 0: none
  V indent = 0;      // a str, 0: no indent
  V item_sep = 0, key_sep = 0;
  V frames = 0;
  int level = 0;  // containers open

  void text(V s) { out.put(P<Str>(s)->data, P<Str>(s)->len); }

  void u_escape(uint32_t c) {
    char* p = out.room(6);
    p[0] = '\\';
    p[1] = 'u';
    p[2] = kHex[(c >> 12) & 15];
    p[3] = kHex[(c >> 8) & 15];
    p[4] = kHex[(c >> 4) & 15];
    p[5] = kHex[c & 15];
    out.done(6);
  }

  void str(V s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(P<Str>(s)->data);
    size_t n = P<Str>(s)->len;
    out.put('"');
    size_t i = 0;
    while (i < n) {
      size_t run = i;
      if (ascii) {
        while (run < n && !kEsc.t[p[run]]) run++;
      } else {
        while (run < n && (!kEsc.t[p[run]] || kEsc.t[p[run]] == 'x')) run++;
      }
      if (run > i) out.put(reinterpret_cast<const char*>(p) + i, run - i);
      if (run >= n) break;
      i = run;
      char e = kEsc.t[p[i]];
      if (e == 'x') {
        size_t len;
        uint32_t c = utf8_get(reinterpret_cast<const char*>(p) + i, n - i, &len);
        i += len;
        if (c > 0xffff) {
          c -= 0x10000;
          u_escape(0xd800 | (c >> 10));
          u_escape(0xdc00 | (c & 0x3ff));
        } else {
          u_escape(c);
        }
      } else if (e == 'u') {
        u_escape(p[i++]);
      } else {
        char* q = out.room(2);
        q[0] = '\\';
        q[1] = e;
        out.done(2);
        i++;
      }
    }
    out.put('"');
  }

  void float_(double d) {
    if (!std::isfinite(d)) {
      // python3 names the value when it writes with an indent (its encoder
      // written in Python does that work), not otherwise
      if (!allow_nan && indent)
        throwf(e_ValueError, "Out of range float values are not JSON compliant: %s", d != d ? "nan" : d > 0 ? "inf" : "-inf");
      if (!allow_nan) throwf(e_ValueError, "Out of range float values are not JSON compliant");
      if (d != d) out.put("NaN", 3);
      else if (d > 0) out.put("Infinity", 8);
      else out.put("-Infinity", 9);
      return;
    }
    out.done(float_repr_buf(d, out.room(32)));
  }

  void int_(V v) {
    if (is_small(v)) {
      out.done(small_to_dec(small_val(v), out.room(24)));
      return;
    }
    std::string s = int_to_string(v);
    out.put(s.data(), s.size());
  }

  void newline() {
    out.put('\n');
    for (int i = 0; i < level; i++) text(indent);
  }

  // ---- the frames
  uint32_t nframes() const { return P<List>(frames)->len / kFrameLen; }
  V* top() { return P<List>(frames)->items + P<List>(frames)->len - kFrameLen; }
  static V state(FrameKind kind, bool written, uint32_t at) {
    return mk_small(int64_t(at) << 3 | int64_t(written) << 2 | kind);
  }

  // A frame for obj: the nesting bound and the circular check first.
  void push(V obj, V read, FrameKind kind) {
    if (nframes() >= uint32_t(kMaxDepth))
      throwf(e_RecursionError, "maximum recursion depth exceeded while encoding a JSON object");
    if (circular) {
      List* l = P<List>(frames);
      for (uint32_t i = 0; i < l->len; i += kFrameLen)
        if (l->items[i] == obj) throwf(e_ValueError, "Circular reference detected");
    }
    list_push(frames, obj);
    list_push(frames, read);
    list_push(frames, state(kind, false, 0));
  }

  void pop() {
    List* l = P<List>(frames);
    for (int i = 0; i < kFrameLen; i++) l->items[--l->len] = 0;
  }

  // Writes v, or opens it: a container's members are written as the loop
  // in run() comes back to its frame.
  void value(V v) {
    for (;;) {
      if (is_small(v)) {
        int_(v);
        return;
      }
      switch (O(v)->kind) {
        case K_NONE: out.put("null", 4); return;
        case K_BOOL: v == TRUE_() ? out.put("true", 4) : out.put("false", 5); return;
        case K_STR: str(v); return;
        case K_BIGINT: int_(v); return;
        case K_FLOAT: float_(P<Float>(v)->d); return;
        case K_LIST: case K_TUPLE: open_array(v); return;
        case K_DICT: open_object(v); return;
        default: break;
      }
      if (!default_fn) throwf(e_TypeError, "Object of type %s is not JSON serializable", type_name(v));
      // what default() gives is written in v's place, v marked as open meanwhile
      push(v, 0, F_DEFAULT);
      V r = call1(default_fn, v);
      top()[1] = r;
      v = r;
    }
  }

  void open_array(V v) {
    Type* t = type_of(v);
    V seq = v;
    if (t != &t_list && t != &t_tuple) {
      // a subclass: what iterating it gives
      seq = mklist(0);
      V it = get_iter(v);
      for (V x; (x = iter_next(it));) list_push(seq, x);
    }
    if ((kind_of(seq) == K_LIST ? P<List>(seq)->len : P<Tuple>(seq)->len) == 0) {
      out.put("[]", 2);
      return;
    }
    push(v, seq, F_SEQ);
    out.put('[');
    level++;
    if (indent) newline();
  }

  void open_object(V v) {
    if (P<Dict>(v)->used == 0) {
      out.put("{}", 2);
      return;
    }
    // the pairs in the order they are written: the dict's own entries when
    // it is a plain dict in its own order, else a list of pairs
    V pairs = 0;
    if (type_of(v) != &t_dict) {
      pairs = mklist(0);
      V it = get_iter(call_method_n(v, name_items, 0, nullptr));
      for (V x; (x = iter_next(it));) list_push(pairs, x);
    } else if (sort_keys) {
      pairs = mklist(P<Dict>(v)->used);
      uint32_t pos = 0;
      V k, x;
      while (dict_next(v, &pos, &k, &x)) list_push(pairs, tuple_of({k, x}));
    }
    push(v, pairs ? pairs : v, pairs ? F_PAIRS : F_DICT);
    if (pairs && sort_keys) call_method_n(pairs, name_sort, 0, nullptr);
    out.put('{');
    level++;
    if (indent) newline();
  }

  void close(char bracket) {
    level--;
    if (indent) newline();
    out.put(bracket);
    pop();
  }

  // A key of a kind that can be written (as text, quoted).
  static bool key_ok(V k) {
    if (is_small(k)) return true;
    switch (O(k)->kind) {
      case K_STR: case K_BIGINT: case K_FLOAT: case K_NONE: case K_BOOL: return true;
      default: return false;
    }
  }

  void separator(bool written) {
    if (!written) return;
    text(item_sep);
    if (indent) newline();
  }

  // One member of the object whose frame is on top (written: one was written
  // before it); false when skipkeys passes it over.
  bool member(V k, bool written) {
    if (!key_ok(k)) {
      if (skipkeys) return false;
      throwf(e_TypeError, "keys must be str, int, float, bool or None, not %s", type_name(k));
    }
    separator(written);
    if (kind_of(k) == K_STR) {
      str(k);
    } else {
      out.put('"');
      value(k);  // a number, a bool or None: written at once
      out.put('"');
    }
    text(key_sep);
    return true;
  }

  void run(V obj) {
    frames = mklist(3 * kFrameLen);
    value(obj);
    while (nframes()) {
      V* f = top();
      int64_t st = small_val(f[2]);
      FrameKind kind = FrameKind(st & 3);
      bool written = st & 4;
      uint32_t at = uint32_t(st >> 3);
      V read = f[1];
      if (kind == F_DEFAULT) {
        pop();
      } else if (kind == F_SEQ) {
        // a list may change while default() runs: its length is read afresh
        bool is_list = kind_of(read) == K_LIST;
        if (at >= (is_list ? P<List>(read)->len : P<Tuple>(read)->len)) {
          close(']');
          continue;
        }
        V x = is_list ? P<List>(read)->items[at] : P<Tuple>(read)->items[at];
        f[2] = state(kind, true, at + 1);
        separator(written);
        value(x);
      } else if (kind == F_DICT) {
        // so may a dict: its entries are read afresh
        V k, x;
        if (!dict_next(read, &at, &k, &x)) {
          close('}');
          continue;
        }
        f[2] = state(kind, written, at);
        if (member(k, written)) {
          top()[2] = state(kind, true, at);
          value(x);
        }
      } else {
        if (at >= P<List>(read)->len) {
          close('}');
          continue;
        }
        V item = P<List>(read)->items[at];
        f[2] = state(kind, written, at + 1);
        if (kind_of(item) != K_TUPLE || P<Tuple>(item)->len != 2)
          throwf(e_ValueError, "items must return 2-tuples");
        if (member(P<Tuple>(item)->items[0], written)) {
          top()[2] = state(kind, true, at + 1);
          value(P<Tuple>(item)->items[1]);
        }
      }
    }
  }
};

// The keyword arguments of dumps and loads, each function's own in its
// own range: the values given, by option, 0 for those not given.
enum Option {
  O_SKIPKEYS, O_ENSURE_ASCII, O_CHECK_CIRCULAR, O_ALLOW_NAN, O_INDENT, O_SEPARATORS, O_DEFAULT, O_SORT_KEYS,
  O_DUMPS_END,
  O_OBJECT_HOOK = O_DUMPS_END, O_OBJECT_PAIRS_HOOK, O_PARSE_FLOAT, O_PARSE_INT, O_PARSE_CONSTANT, O_STRICT,
  O_COUNT
};
const char* const kOptionNames[O_COUNT] = {
    "skipkeys", "ensure_ascii", "check_circular", "allow_nan", "indent", "separators", "default", "sort_keys",
    "object_hook", "object_pairs_hook", "parse_float", "parse_int", "parse_constant", "strict"};
V option_names[O_COUNT] = {};  // interned at import
V name_cls = 0;

struct Options {
  V v[O_COUNT] = {};
  // kw's arguments, each of which must be an option in [first, end). cls (a
  // class of encoder or decoder of the program's own) is taken only as None,
  // the module's own.
  Options(V kw, int first, int end, const char* fn) {
    if (!kw) return;
    uint32_t pos = 0;
    V k, x;
    while (dict_next(kw, &pos, &k, &x)) {
      int i = first;
      while (i < end && !str_eq(k, option_names[i])) i++;
      if (i < end) {
        v[i] = x;
      } else if (str_eq(k, name_cls)) {
        if (x != NONE()) throwf(e_TypeError, "%s() takes no cls other than None", fn);
      } else {
        throwf(e_TypeError, "%s() got an unexpected keyword argument '%s'", fn, P<Str>(k)->data);
      }
    }
  }
  // An option whose None means "not given".
  V opt(int i) const { return v[i] == NONE() ? 0 : v[i]; }
  bool flag(int i, bool dflt) const { return v[i] ? truth(v[i]) : dflt; }
};

V json_dumps(int, V* argv, V kw) {
  Options o(kw, 0, O_DUMPS_END, "dumps");
  Enc e;
  e.skipkeys = o.flag(O_SKIPKEYS, false);
  e.ascii = o.flag(O_ENSURE_ASCII, true);
  e.circular = o.flag(O_CHECK_CIRCULAR, true);
  e.allow_nan = o.flag(O_ALLOW_NAN, true);
  e.sort_keys = o.flag(O_SORT_KEYS, false);
  e.default_fn = o.opt(O_DEFAULT);
  V indent = o.opt(O_INDENT);
  V seps = o.opt(O_SEPARATORS);
  if (seps) {
    V it = get_iter_or_0(seps);
    if (!it) throwf(e_TypeError, "cannot unpack non-iterable %s object", type_name(seps));
    V a = iter_next(it), b = a ? iter_next(it) : 0;
    if (!b) throwf(e_ValueError, "not enough values to unpack (expected 2, got %d)", a ? 1 : 0);
    if (iter_next(it)) throwf(e_ValueError, "too many values to unpack (expected 2)");
    if (kind_of(b) != K_STR) throwf(e_TypeError, "make_encoder() argument 5 must be str, not %s", type_name(b));
    if (kind_of(a) != K_STR) throwf(e_TypeError, "make_encoder() argument 6 must be str, not %s", type_name(a));
    e.item_sep = a;
    e.key_sep = b;
  } else {
    e.item_sep = indent ? comma : comma_space;
    e.key_sep = colon_space;
  }
  V obj = argv[0];
  if (indent && kind_of(obj) != K_STR) {
    // a number of spaces, or the text itself
    e.indent = kind_of(indent) == K_STR ? indent : binop(OP_MUL, space, indent);
    if (kind_of(e.indent) != K_STR) throwf(e_TypeError, "indent must be str, not %s", type_name(e.indent));
  }
  e.run(obj);
  size_t n = e.out.size();
  const char* p = e.out.data();
  uint32_t chars = uint32_t(n);
  bool ascii_parts = (O(e.item_sep)->flags & 1) && (O(e.key_sep)->flags & 1) && (!e.indent || (O(e.indent)->flags & 1));
  if (!e.ascii || !ascii_parts)
    for (size_t i = 0; i < n; i++) chars -= utf8_cont(p[i]);
  return str_from_utf8_count(p, n, chars);
}

// ---- loads --------------------------------------------------------------------

inline bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Dec {
  V doc;          // the str being read
  const char* s;  // its text
  size_t n;
  V vals;   // list: the values of the arrays and objects still open (an object's as key, value, ...)
  V opens;  // list: for each open container, where its values start in vals, times 2, + 1 for an object
  V object_hook = 0, pairs_hook = 0, parse_float = 0, parse_int = 0, parse_constant = 0;
  bool strict = true;
  std::string scratch;  // a str with escapes, decoded

  // JSONDecodeError at byte offset `at`, told as a character position.
  [[noreturn]] void fail(const char* msg, size_t at) {
    size_t pos = 0;
    for (size_t i = 0; i < at && i < n; i++) pos += !utf8_cont(s[i]);
    V args[3] = {mkstr(msg), doc, int_from_u64(pos)};
    throw_exc(call_fn(decode_error, 3, args, 0));
  }

  size_t ws(size_t i) const {
    while (i < n && is_ws(s[i])) i++;
    return i;
  }

  // The four hex digits at i (after "\u").
  uint32_t hex4(size_t i) {
    // python3 wants something after them, if only the closing quote
    if (i + 4 >= n) fail("Invalid \\uXXXX escape", i - 1);
    uint32_t c = 0;
    for (size_t k = i; k < i + 4; k++) {
      int d = hex_digit(s[k]);
      if (d < 0) fail("Invalid \\uXXXX escape", i - 1);
      c = c << 4 | uint32_t(d);
    }
    return c;
  }

  // The str whose opening quote is at *pi; *pi moves past its closing quote.
  V string(size_t* pi, bool is_key) {
    size_t start = *pi + 1, j = start, cont = 0;
    while (j < n) {
      unsigned char c = static_cast<unsigned char>(s[j]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      cont += (c & 0xC0) == 0x80;
      j++;
    }
    if (j < n && s[j] == '"') {
      *pi = j + 1;
      size_t len = j - start;
      // keys repeat from object to object: one str serves them all
      if (is_key && len <= 64) return intern(s + start, len);
      return str_from_utf8_count(s + start, len, uint32_t(len - cont));
    }
    scratch.assign(s + start, j - start);
    uint32_t chars = uint32_t(j - start - cont);
    for (;;) {
      if (j >= n) fail("Unterminated string starting at", start - 1);
      unsigned char c = static_cast<unsigned char>(s[j]);
      if (c == '"') break;
      if (c == '\\') {
        if (j + 1 >= n) fail("Unterminated string starting at", start - 1);
        char e = s[j + 1];
        if (e == 'u') {
          uint32_t cp = hex4(j + 2);
          j += 6;
          if (cp >= 0xd800 && cp < 0xdc00 && j + 1 < n && s[j] == '\\' && s[j + 1] == 'u') {
            uint32_t lo = hex4(j + 2);
            if (lo >= 0xdc00 && lo < 0xe000) {
              cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00);
              j += 6;
            }
          }
          utf8_put(scratch, cp);
        } else {
          char m;
          switch (e) {
            case '"': m = '"'; break;
            case '\\': m = '\\'; break;
            case '/': m = '/'; break;
            case 'b': m = '\b'; break;
            case 'f': m = '\f'; break;
            case 'n': m = '\n'; break;
            case 'r': m = '\r'; break;
            case 't': m = '\t'; break;
            default: fail("Invalid \\escape", j);
          }
          scratch += m;
          j += 2;
        }
        chars++;
        continue;
      }
      if (c < 0x20 && strict) fail("Invalid control character at", j);
      size_t k = j + 1;
      chars += !utf8_cont(char(c));
      while (k < n) {
        unsigned char d = static_cast<unsigned char>(s[k]);
        if (d == '"' || d == '\\' || d < 0x20) break;
        chars += (d & 0xC0) != 0x80;
        k++;
      }
      scratch.append(s + j, k - j);
      j = k;
    }
    *pi = j + 1;
    if (is_key && scratch.size() <= 64) return intern(scratch.data(), scratch.size());
    return str_from_utf8_count(scratch.data(), scratch.size(), chars);
  }

  // The number at *pi (which holds '-' or a digit), 0 when there is none.
  V number(size_t* pi) {
    size_t st = *pi, i = st;
    if (s[i] == '-') i++;
    if (i >= n || !is_digit(s[i])) return 0;
    if (s[i] == '0') {
      i++;
    } else {
      while (i < n && is_digit(s[i])) i++;
    }
    size_t int_end = i;
    // a fraction or exponent without digits is not part of the number: what
    // follows is then extra data or a missing delimiter
    bool is_float = false;
    if (i + 1 < n && s[i] == '.' && is_digit(s[i + 1])) {
      i += 2;
      while (i < n && is_digit(s[i])) i++;
      is_float = true;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
      size_t j = i + 1;
      if (j < n && (s[j] == '+' || s[j] == '-')) j++;
      if (j < n && is_digit(s[j])) {
        while (j < n && is_digit(s[j])) j++;
        i = j;
        is_float = true;
      }
    }
    *pi = i;
    if (is_float) {
      if (parse_float) return call1(parse_float, mkstr_ascii(s + st, i - st));
      double d = 0;
      auto r = std::from_chars(s + st, s + i, d);
      if (r.ec == std::errc::result_out_of_range) d = strtod(std::string(s + st, i - st).c_str(), nullptr);
      return mkfloat(d);
    }
    if (parse_int) return call1(parse_int, mkstr_ascii(s + st, i - st));
    bool neg = s[st] == '-';
    size_t d0 = st + neg;
    if (int_end - d0 <= 18) {
      int64_t x = 0;
      for (size_t k = d0; k < int_end; k++) x = x * 10 + (s[k] - '0');
      return mk_small(neg ? -x : x);
    }
    V big = int_parse(s + d0, int_end - d0, 10);
    return neg ? int_neg(big) : big;
  }

  V constant(const char* word, double d) {
    if (parse_constant) return call1(parse_constant, mkstr(word));
    return mkfloat(d);
  }

  // null, true, false, NaN, Infinity or -Infinity at *pi: its value (*pi
  // moves past it), else 0.
  V literal(size_t* pi) {
    static const struct {
      const char* text;
      size_t len;
    } words[] = {{"null", 4}, {"true", 4}, {"false", 5}, {"NaN", 3}, {"Infinity", 8}, {"-Infinity", 9}};
    for (int w = 0; w < 6; w++) {
      const char* t = words[w].text;
      size_t len = words[w].len;
      if (t[0] != s[*pi] || n - *pi < len || memcmp(s + *pi, t, len) != 0) continue;
      *pi += len;
      switch (w) {
        case 0: return NONE();
        case 1: return TRUE_();
        case 2: return FALSE_();
        case 3: return constant(t, std::nan(""));
        case 4: return constant(t, HUGE_VAL);
        default: return constant(t, -HUGE_VAL);
      }
    }
    return 0;
  }

  // The array or object that opens at vals[start] closes.
  V close(bool is_object) {
    List* o = P<List>(opens);
    int64_t mark = small_val(o->items[--o->len]);
    o->items[o->len] = 0;
    uint32_t start = uint32_t(mark >> 1);
    uint32_t count = P<List>(vals)->len - start;
    V r;
    if (!is_object) {
      r = mklist(count);
      if (count) memcpy(P<List>(r)->items, P<List>(vals)->items + start, count * sizeof(V));
      P<List>(r)->len = count;
    } else if (pairs_hook) {
      V pairs = mklist(count / 2);
      for (uint32_t i = 0; i < count; i += 2)
        list_push(pairs, tuple_of({P<List>(vals)->items[start + i], P<List>(vals)->items[start + i + 1]}));
      r = call1(pairs_hook, pairs);
    } else {
      r = mkdict(count / 2);
      for (uint32_t i = 0; i < count; i += 2)
        dict_store(r, P<List>(vals)->items[start + i], P<List>(vals)->items[start + i + 1]);
      if (object_hook) r = call1(object_hook, r);
    }
    List* l = P<List>(vals);
    memset(l->items + start, 0, count * sizeof(V));
    l->len = start;
    return r;
  }

  void open(uint32_t at, bool is_object) {
    if (P<List>(opens)->len >= uint32_t(kMaxDepth))
      throwf(e_RecursionError, "maximum recursion depth exceeded while decoding a JSON %s from a unicode string",
             is_object ? "object" : "array");
    list_push(opens, mk_small(int64_t(at) * 2 + is_object));
  }

  bool in_object() const {
    List* o = P<List>(opens);
    return small_val(o->items[o->len - 1]) & 1;
  }

  V run() {
    vals = mklist(16);
    opens = mklist(8);
    size_t i = ws(0);
    V v;
    for (;;) {
      // a value starts at i
      if (i >= n) fail("Expecting value", i);
      switch (s[i]) {
        case '{':
        case '[': {
          bool obj = s[i] == '{';
          open(P<List>(vals)->len, obj);
          i = ws(i + 1);
          if (i < n && s[i] == (obj ? '}' : ']')) {
            v = close(obj);
            i++;
            break;
          }
          if (obj) goto key;
          continue;
        }
        case '"': v = string(&i, false); break;
        default:
          v = literal(&i);
          if (!v && (s[i] == '-' || is_digit(s[i]))) v = number(&i);
          if (!v) fail("Expecting value", i);
          break;
      }
      // a value ends before i: what comes after it
      for (;;) {
        if (P<List>(opens)->len == 0) {
          i = ws(i);
          if (i != n) fail("Extra data", i);
          return v;
        }
        list_push(vals, v);
        i = ws(i);
        bool obj = in_object();
        if (i < n && s[i] == ',') {
          i = ws(i + 1);
          if (obj) goto key;
          break;
        }
        if (i < n && s[i] == (obj ? '}' : ']')) {
          v = close(obj);
          i++;
          continue;
        }
        fail("Expecting ',' delimiter", i);
      }
      continue;
    key:
      if (i >= n || s[i] != '"') fail("Expecting property name enclosed in double quotes", i);
      list_push(vals, string(&i, true));
      i = ws(i);
      if (i >= n || s[i] != ':') fail("Expecting ':' delimiter", i);
      i = ws(i + 1);
    }
  }
};

V json_loads(int, V* argv, V kw) {
  Options o(kw, O_DUMPS_END, O_COUNT, "loads");
  V doc = argv[0];
  uint8_t k = kind_of(doc);
  if (k == K_BYTES || k == K_BYTEARRAY) {
    // UTF-8, with or without its byte-order mark
    size_t n = 0;
    const uint8_t* p = nullptr;
    if (k == K_BYTES) {
      n = P<Str>(doc)->len;
      p = reinterpret_cast<const uint8_t*>(P<Str>(doc)->data);
    } else {
      n = P<ByteArray>(doc)->len;
      p = P<ByteArray>(doc)->buf ? P<ByteArray>(doc)->buf->data : nullptr;
    }
    if (n >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf) doc = mkbytes(p + 3, n - 3);
    doc = call_method_n(doc, name_decode, 0, nullptr);
  } else if (k != K_STR) {
    throwf(e_TypeError, "the JSON object must be str, bytes or bytearray, not %s", type_name(doc));
  }
  Dec d;
  d.doc = doc;
  d.s = P<Str>(doc)->data;
  d.n = P<Str>(doc)->len;
  if (k == K_STR && d.n >= 3 && memcmp(d.s, "\xef\xbb\xbf", 3) == 0)
    d.fail("Unexpected UTF-8 BOM (decode using utf-8-sig)", 0);
  d.object_hook = o.opt(O_OBJECT_HOOK);
  d.pairs_hook = o.opt(O_OBJECT_PAIRS_HOOK);
  d.parse_float = o.opt(O_PARSE_FLOAT);
  d.parse_int = o.opt(O_PARSE_INT);
  d.parse_constant = o.opt(O_PARSE_CONSTANT);
  d.strict = o.flag(O_STRICT, true);
  return d.run();
}

}  // namespace

void module_init_json(Value m) {
  module_add_function(m, "dumps", json_dumps, 1, 1, true);
  module_add_function(m, "loads", json_loads, 1, 1, true);
  module_exec_python(m, json_src, "json");
  decode_error = dict_lookup_str(module_dict(m), intern("JSONDecodeError"));
  name_sort = intern("sort");
  name_items = intern("items");
  name_decode = intern("decode");
  name_cls = intern("cls");
  for (int i = 0; i < O_COUNT; i++) option_names[i] = intern(kOptionNames[i]);
  comma = mkstr_ascii(",", 1);
  comma_space = mkstr_ascii(", ", 2);
  colon_space = mkstr_ascii(": ", 2);
  space = mkstr_ascii(" ", 1);
}

}  // namespace pykit
