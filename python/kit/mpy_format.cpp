// The kit's compiled format (.mpy files of this machine).
//
// Layout: the magic bytes D6 'V' 'K' and the format version; a 32-bit
// fingerprint of the kit's opcode table (files made by a kit with other
// opcodes are refused); for each of three streams (strings, structure,
// instructions) its length and its stored length with a bit telling whether
// it is squeezed by a range coder (see squeeze) or stored as it is; the
// stored streams; the CRC-32 of all before it.
//
// The strings: the string table (count, then length + UTF-8 bytes each; a
// fixed list of common names comes before it and is not stored). The
// structure: the instruction table (count, then opcode + argument each); then
// the module's code object. The instructions of every code object are in the
// third stream, in the same order. Numbers are unsigned variable-length (7
// bits a byte, low group first, top bit = more follow); signed numbers are
// zigzag-coded first.
//
// A code object: name and qualname (qualname mostly derived from the
// enclosing code's), a bit mask of which rarely used counts follow, the
// counts, the variable, cell and global names (string indexes), the constants
// (a tag byte each, see ConstTag), the instructions, the line table and the
// exception table. An instruction byte below OPCODE_COUNT is an opcode
// followed by its argument; a byte from OPCODE_COUNT up stands for an entry
// of the instruction table (the file's most frequent opcode/argument pairs).
// A line-table entry is one byte (pc step < 32, line step -1..5) or an
// escape byte followed by both steps.
//
// Compiled modules may come from anywhere (a network drive among them), so
// loading trusts nothing in them: the CRC-32 makes a damaged file an
// ImportError; every size and count is held to what the file can hold before
// anything is decoded or allocated for it; and every code object passes the
// bytecode check (mpy_verify.cpp) before anything runs it.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "python/kit/mod_util.h"
#include "python/kit/mpy_format.h"
#include "python/kit/opcodes.h"
#include "python/kit/vfs.h"
#include "protocol/crc32.h"

namespace pykit {

namespace {

const uint8_t MAGIC[3] = {0xD6, 'V', 'K'};
const uint8_t VERSION = 8;

// The stored streams are squeezed with a range coder over an adaptive model
// of byte frequencies (a tree of bit probabilities, 11-bit precision, each
// the mean of a quickly and a slowly learning estimate). A model over the
// whole previous byte learns too slowly on files of a few kilobytes, so the
// context models see only a class of it, and are averaged with a plain one.
struct BitModel {
  uint16_t fast = 1024, slow = 1024;  // two learning rates, averaged
  uint32_t p() const { return (uint32_t(fast) + slow) >> 1; }
  void update(int bit) {
    if (bit) {
      fast = uint16_t(fast - (fast >> 2));
      slow = uint16_t(slow - (slow >> 5));
    } else {
      fast = uint16_t(fast + ((2048 - fast) >> 2));
      slow = uint16_t(slow + ((2048 - slow) >> 5));
    }
  }
};
struct ByteModel {
  BitModel bits[256];
  BitModel& at(uint32_t node) { return bits[node]; }
};

// Each stream is coded with two models whose estimates are averaged: one of
// plain byte frequencies and one chosen by the byte before (its class, for
// the strings; the byte itself, for the instructions, whose pairs repeat).
enum Context : uint8_t { CTX_NONE, CTX_CLASS, CTX_BYTE, CTX_HIGH };

uint32_t context_of(Context kind, uint8_t prev) {
  switch (kind) {
    case CTX_CLASS:
      if (prev >= 'a' && prev <= 'z') return 1;
      if (prev >= 'A' && prev <= 'Z') return 2;
      if (prev >= '0' && prev <= '9') return 3;
      if (prev == '_') return 4;
      if (prev == ' ') return 5;
      if (prev < 32) return 6;  // a length byte: a string starts
      return 7;
    case CTX_BYTE:
      return prev;
    case CTX_HIGH:
      return prev >> 4;
    default:
      return 0;
  }
}

struct Model {
  Context kind;
  ByteModel base;
  std::vector<ByteModel> by_context;
  uint8_t prev = 0;
  explicit Model(Context k) : kind(k), by_context(k == CTX_BYTE ? 256 : k == CTX_HIGH ? 16 : k == CTX_CLASS ? 8 : 1) {}

  // Codes one byte, most significant bit first; bit() codes one bit with the
  // probability given (of a zero, in 11 bits) and returns it.
  template <class Bit>
  uint8_t code(Bit bit) {
    ByteModel& c = by_context[context_of(kind, prev)];
    uint32_t node = 1;
    for (int i = 0; i < 8; i++) {
      BitModel& a = base.at(node);
      BitModel& b = c.at(node);
      uint32_t p = kind == CTX_NONE ? a.p() : (a.p() + b.p()) >> 1;
      if (p < 1) p = 1;
      if (p > 2047) p = 2047;
      int v = bit(p);
      a.update(v);
      if (kind != CTX_NONE) b.update(v);
      node = (node << 1) | uint32_t(v);
    }
    prev = uint8_t(node);
    return prev;
  }
};

// A model that starts from what a sample taught it (the same on both sides).
void prime(Model& m, const std::string& sample) {
  for (unsigned char c : sample) {
    int i = 7;
    m.code([&](uint32_t) { return (c >> i--) & 1; });
  }
}

std::string squeeze(const std::string& in, const std::string& sample, Context kind) {
  Model m(kind);
  prime(m, sample);
  std::string out;
  uint64_t low = 0;
  uint32_t range = 0xffffffffu;
  uint8_t cache = 0;
  uint64_t cache_size = 1;
  auto shift_low = [&]() {
    if (uint32_t(low) < 0xff000000u || (low >> 32) != 0) {
      uint8_t carry = uint8_t(low >> 32);
      uint8_t temp = cache;
      do {
        out += char(uint8_t(temp + carry));
        temp = 0xff;
      } while (--cache_size != 0);
      cache = uint8_t(low >> 24);
    }
    cache_size++;
    low = (low & 0x00ffffffu) << 8;
  };
  for (unsigned char c : in) {
    int i = 7;
    m.code([&](uint32_t p) {
      int bit = (c >> i--) & 1;
      uint32_t bound = (range >> 11) * p;
      if (!bit) {
        range = bound;
      } else {
        low += bound;
        range -= bound;
      }
      while (range < (1u << 24)) {
        range <<= 8;
        shift_low();
      }
      return bit;
    });
  }
  // Any value in [low, low + range) ends the stream; the one with the most
  // zero low bytes is taken (range is at least 2**24 here, so one with 24
  // zero bits lies inside), and the zero bytes at the end are not stored:
  // the reader takes bytes past the end as zeros.
  low = (low + 0xffffffu) & ~uint64_t(0xffffffu);
  for (int i = 0; i < 5; i++) shift_low();
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

std::string unsqueeze(const uint8_t* p, const uint8_t* e, uint32_t n, const std::string& sample,
                      Context kind) {
  Model m(kind);
  prime(m, sample);
  auto next = [&]() -> uint32_t { return p < e ? *p++ : 0; };
  uint32_t range = 0xffffffffu, code = 0;
  for (int i = 0; i < 5; i++) code = (code << 8) | next();
  std::string out;
  out.reserve(n);
  for (uint32_t k = 0; k < n; k++) {
    out += char(m.code([&](uint32_t pr) {
      uint32_t bound = (range >> 11) * pr;
      int bit;
      if (code < bound) {
        range = bound;
        bit = 0;
      } else {
        code -= bound;
        range -= bound;
        bit = 1;
      }
      while (range < (1u << 24)) {
        range <<= 8;
        code = (code << 8) | next();
      }
      return bit;
    }));
  }
  return out;
}

// A fingerprint of the opcode names in their order.
uint32_t opcode_fingerprint() {
  static const char* const names[] = {
#define PK_OP_NAME(n, arg) #n,
      PK_OPCODES(PK_OP_NAME)
#undef PK_OP_NAME
  };
  uint32_t h = 2166136261u;
  for (const char* n : names) {
    for (const char* c = n; *c; c++) h = (h ^ uint8_t(*c)) * 16777619u;
    h = (h ^ 0xff) * 16777619u;
  }
  return h;
}

// How each stream's bytes are modelled: strings, structure, instructions.
const Context STREAM_CONTEXT[3] = {CTX_CLASS, CTX_CLASS, CTX_HIGH};

// Limits that keep what a file decodes to proportional to its size: a
// squeezed stream may decode to at most MAX_SQUEEZE times its stored bytes
// (plus a few; the writer stores a stream plain rather than exceed it), a
// qualname derived from the enclosing code's is at most MAX_DERIVED_QUALNAME
// bytes (a longer one is stored), an integer constant has at most
// MAX_BIG_DIGITS digits (their conversion is quadratic), and code objects and
// constant tuples nest at most MAX_NESTING deep.
const uint32_t MAX_SQUEEZE = 4, SQUEEZE_SLACK = 16, MAX_DERIVED_QUALNAME = 1024,
               MAX_BIG_DIGITS = 8192, MAX_NESTING = 100;

const uint32_t HAS_POSONLY = 1, HAS_KWONLY = 2, HAS_CELLS = 4, HAS_FREE = 8, HAS_EXCT = 16,
               HAS_CELL2ARG = 32, HAS_FLAGS = 64;

// E's line table: pairs of (pc step, zigzag line step) varints.
struct LineStep {
  uint32_t pc;
  int64_t line;
};
std::vector<LineStep> line_steps(Code* c) {
  std::vector<LineStep> r;
  Str* lt = P<Str>(c->lines);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(lt->data);
  const uint8_t* e = p + lt->len;
  auto get = [&]() { return line_varint(p, e); };
  while (p < e) {
    uint32_t pc = uint32_t(get());
    uint64_t z = get();
    r.push_back({pc, int64_t(z >> 1) ^ -int64_t(z & 1)});
  }
  return r;
}

// Names nearly every module uses; they are not stored in the files.
const char* const COMMON[] = {
    "<module>", "<listcomp>", "<genexpr>", "<lambda>", "<dictcomp>", "<setcomp>", ".0",
    "__name__", "__module__", "__qualname__", "__init__", "__repr__", "__str__", "__eq__",
    "__len__", "__iter__", "__next__", "__enter__", "__exit__", "__getitem__", "__setitem__",
    "__class__", "__doc__", "__file__", "self", "cls", "args", "kwargs", "kw", "print", "range",
    "len", "str", "int", "float", "list", "dict", "tuple", "set", "bytes", "isinstance",
    "append", "format", "join", "split", "enumerate", "zip", "super", "object", "property",
    "staticmethod", "classmethod", "ValueError", "TypeError", "KeyError", "IndexError",
    "OSError", "Exception", "StopIteration", "None", "True", "False", "e", "i", "j", "k", "n",
    "x", "y", "a", "b", "c", "s", "v", "f", "d", "r", "name", "value", "data", "key", "result",
    "main", "velka", "time", "sys", "os", "gc", "math", "__main__"};
const uint32_t NCOMMON = sizeof COMMON / sizeof COMMON[0];

// What the string model learns before a file's strings: the common names.
const std::string& common_sample() {
  static std::string s;
  if (s.empty())
    for (uint32_t i = 0; i < NCOMMON; i++) {
      s += char(strlen(COMMON[i]));
      s += COMMON[i];
    }
  return s;
}

enum ConstTag : uint8_t {
  C_NONE, C_TRUE, C_FALSE, C_SMALL, C_BIG, C_FLOAT, C_STR, C_ISTR, C_BYTES, C_TUPLE, C_CODE,
  C_ELLIPSIS
};

// ---- writing ---------------------------------------------------------------------------------

struct Writer {
  std::string out;       // the current stream: structure, or instructions while they are written
  std::string ins_out;   // the other one
  std::map<std::string, uint32_t> index;  // string -> number in order of first use
  std::vector<std::string> strings;
  std::vector<uint32_t> uses;
  std::vector<uint32_t> remap;             // second pass: first-use number -> stored index
  std::vector<std::string> qual_stack;

  Writer() {
    for (uint32_t i = 0; i < NCOMMON; i++) {
      index[COMMON[i]] = i;
      strings.push_back(COMMON[i]);
      uses.push_back(0);
    }
  }

  void u(uint64_t v) { put_varint(out, v); }
  void z(int64_t v) { u(uint64_t((v << 1) ^ (v >> 63))); }
  uint32_t str_index(const std::string& t) {
    auto it = index.find(t);
    uint32_t i;
    if (it != index.end()) {
      i = it->second;
    } else {
      i = uint32_t(strings.size());
      strings.push_back(t);
      uses.push_back(0);
      index[t] = i;
    }
    uses[i]++;
    return remap.empty() ? i : remap[i];
  }
  uint32_t str_index(V s) { return str_index(sv(s)); }

  // After a first pass: the most used strings get the smallest indexes, so
  // most references take one byte. The common names keep their places.
  void order_by_use() {
    std::vector<uint32_t> order;
    for (uint32_t i = NCOMMON; i < strings.size(); i++) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return uses[a] > uses[b]; });
    remap.assign(strings.size(), 0);
    std::vector<std::string> sorted;
    for (uint32_t i = 0; i < NCOMMON; i++) remap[i] = i;
    for (uint32_t k = 0; k < order.size(); k++) {
      remap[order[k]] = NCOMMON + k;
      sorted.push_back(strings[order[k]]);
    }
    stored = sorted;
    out.clear();
    ins_out.clear();
  }
  std::vector<std::string> stored;  // the file's own strings, in stored order
  void str(V s) { u(str_index(s)); }
  void strs(V tuple) {
    Tuple* t = P<Tuple>(tuple);
    u(t->len);
    for (uint32_t i = 0; i < t->len; i++) str(t->items[i]);
  }

  void constant(V v) {
    if (v == NONE()) return void(out += char(C_NONE));
    if (v == TRUE_()) return void(out += char(C_TRUE));
    if (v == FALSE_()) return void(out += char(C_FALSE));
    if (is_small(v)) {
      out += char(C_SMALL);
      z(small_val(v));
      return;
    }
    switch (O(v)->kind) {
      case K_BIGINT: {
        out += char(C_BIG);
        std::string d = int_to_string(v, 10);
        if (d.size() > MAX_BIG_DIGITS)
          throwf(e_ValueError, "an integer constant of %u digits is too long for a compiled module (%u at most)",
                 unsigned(d.size()), unsigned(MAX_BIG_DIGITS));
        u(d.size());
        out += d;
        return;
      }
      case K_FLOAT: {
        out += char(C_FLOAT);
        double d = P<Float>(v)->d;
        uint64_t bits;
        memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; i++) out += char(bits >> (8 * i));
        return;
      }
      case K_STR:
        out += char((O(v)->flags & 2) ? C_ISTR : C_STR);
        str(v);
        return;
      case K_BYTES:
        out += char(C_BYTES);
        u(P<Str>(v)->len);
        out.append(P<Str>(v)->data, P<Str>(v)->len);
        return;
      case K_TUPLE: {
        out += char(C_TUPLE);
        Tuple* t = P<Tuple>(v);
        u(t->len);
        for (uint32_t i = 0; i < t->len; i++) constant(t->items[i]);
        return;
      }
      case K_CODE:
        out += char(C_CODE);
        code(P<Code>(v));
        return;
      case K_ELLIPSIS: return void(out += char(C_ELLIPSIS));
    }
    throwf(e_ValueError, "cannot store a constant of type %s", type_name(v));
  }

  std::vector<int> line_stack;
  std::map<uint32_t, uint32_t> pair_uses;    // first pass: instruction word -> count
  std::map<uint32_t, uint32_t> pair_code;    // second pass: instruction word -> table entry
  std::vector<uint32_t> pair_table;

  static int ulen(uint64_t v) {
    int n = 1;
    while (v >>= 7) n++;
    return n;
  }

  // After the first pass: the pairs whose table entry saves the most bytes.
  void choose_pairs() {
    std::vector<std::pair<int64_t, uint32_t>> gain;
    for (auto& [w, n] : pair_uses) {
      int64_t g = int64_t(n) * ulen(ins_arg(w)) - (1 + ulen(ins_arg(w)));
      if (g > 0) gain.push_back({-g, w});
    }
    std::sort(gain.begin(), gain.end());
    size_t room = 256 - OPCODE_COUNT;
    for (size_t i = 0; i < gain.size() && i < room; i++) {
      pair_code[gain[i].second] = uint32_t(pair_table.size());
      pair_table.push_back(gain[i].second);
    }
  }

  void code(Code* c) {
    str(c->name);
    // qualname: 0 same as the name, 1 parent + "." + name, 2 parent +
    // ".<locals>." + name, else 3 + string index
    std::string q = sv(c->qualname), nm = sv(c->name);
    std::string parent = qual_stack.empty() ? "" : qual_stack.back();
    bool short_q = q.size() <= MAX_DERIVED_QUALNAME;
    if (q == nm) u(0);
    else if (short_q && !parent.empty() && q == parent + "." + nm) u(1);
    else if (short_q && !parent.empty() && q == parent + ".<locals>." + nm) u(2);
    else u(3 + uint64_t(str_index(q)));
    qual_stack.push_back(q);
    if (qual_stack.size() + 1 >= MAX_NESTING)  // a tuple constant may nest one more
      throwf(e_ValueError, "functions and classes nested %u deep are too deep for a compiled module",
             unsigned(qual_stack.size()));
    uint32_t bits = (c->posonly ? HAS_POSONLY : 0) | (c->kwonly ? HAS_KWONLY : 0) |
                    (c->ncells ? HAS_CELLS : 0) | (c->nfree ? HAS_FREE : 0) |
                    (c->nexct ? HAS_EXCT : 0) | (c->cell2arg ? HAS_CELL2ARG : 0) |
                    (c->flags ? HAS_FLAGS : 0);
    u(bits);
    u(c->argcount);
    u(c->nlocals);
    u(c->stacksize);
    z(int64_t(c->firstline) - (line_stack.empty() ? 0 : line_stack.back()));
    line_stack.push_back(c->firstline);
    if (c->posonly) u(c->posonly);
    if (c->kwonly) u(c->kwonly);
    if (c->ncells) u(c->ncells);
    if (c->nfree) u(c->nfree);
    if (c->flags) u(c->flags);
    Tuple* vn = P<Tuple>(c->varnames);
    for (uint32_t i = 0; i < vn->len; i++) str(vn->items[i]);
    Tuple* cn = P<Tuple>(c->cellnames);
    for (uint32_t i = 0; i < cn->len; i++) str(cn->items[i]);
    strs(c->names);
    Tuple* k = P<Tuple>(c->consts);
    u(k->len);
    for (uint32_t i = 0; i < k->len; i++) constant(k->items[i]);
    const uint32_t* ins = reinterpret_cast<const uint32_t*>(c->code->data);
    u(c->ncode);
    std::swap(out, ins_out);
    for (uint32_t i = 0; i < c->ncode; i++) {
      auto it = pair_code.find(ins[i]);
      if (it != pair_code.end()) {
        out += char(OPCODE_COUNT + it->second);
        continue;
      }
      pair_uses[ins[i]]++;
      out += char(ins_op(ins[i]));
      u(ins_arg(ins[i]));
    }
    std::swap(out, ins_out);
    std::vector<LineStep> steps = line_steps(c);
    u(steps.size());
    for (auto& st : steps) {
      if (st.pc < 32 && st.line >= -1 && st.line <= 5) {
        out += char((st.pc << 3) | uint32_t(st.line + 1));
      } else {
        out += char(7);
        u(st.pc);
        z(st.line);
      }
    }
    if (c->nexct) {
      u(c->nexct);
      const uint32_t* t = reinterpret_cast<const uint32_t*>(P<Raw>(c->exct)->data);
      for (uint32_t i = 0; i < c->nexct; i++) {
        u(t[i * 4]);
        u(t[i * 4 + 1] - t[i * 4]);
        u(t[i * 4 + 2]);
        u(t[i * 4 + 3]);
      }
    }
    if (c->cell2arg) {
      const int16_t* m = reinterpret_cast<const int16_t*>(P<Raw>(c->cell2arg)->data);
      for (int i = 0; i < c->ncells; i++) z(m[i]);
    }
    line_stack.pop_back();
    qual_stack.pop_back();
  }
};

// ---- the container ---------------------------------------------------------------------------

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool get_u(const uint8_t*& p, const uint8_t* end, uint64_t* v) {
  *v = 0;
  for (int sh = 0; p < end && sh <= 63; sh += 7) {
    uint8_t b = *p++;
    *v |= uint64_t(b & 0x7f) << sh;
    if (!(b & 0x80)) return true;
  }
  return false;
}

enum class Opened { OK, NOT_MPY, FOREIGN, VERSION, OTHER_KIT, DAMAGED };

// Checks the container and decodes its three streams. What a stream may
// decode to is known from the sizes before any decoding starts.
Opened open_image(const std::string& data, std::string plain[3], uint64_t* work) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data());
  if (data.size() < 4 || memcmp(p, MAGIC, 3) != 0)
    return !data.empty() && data[0] == 'M' ? Opened::FOREIGN : Opened::NOT_MPY;
  if (p[3] != VERSION) return Opened::VERSION;
  if (data.size() < 18) return Opened::DAMAGED;
  size_t body = data.size() - 4;
  if (crc32_update(0, p, body) != le32(p + body)) return Opened::DAMAGED;
  if (le32(p + 4) != opcode_fingerprint()) return Opened::OTHER_KIT;
  const uint8_t* at = p + 8;
  const uint8_t* end = p + body;
  uint64_t size[3], stored[3];
  bool squeezed[3];
  for (int i = 0; i < 3; i++) {
    uint64_t v;
    if (!get_u(at, end, &size[i]) || !get_u(at, end, &v)) return Opened::DAMAGED;
    squeezed[i] = v & 1;
    stored[i] = v >> 1;
  }
  uint64_t left = uint64_t(end - at);
  for (int i = 0; i < 3; i++) {
    if (stored[i] > left) return Opened::DAMAGED;
    left -= stored[i];
    if (squeezed[i] ? size[i] > MAX_SQUEEZE * stored[i] + SQUEEZE_SLACK : size[i] != stored[i])
      return Opened::DAMAGED;
  }
  if (left) return Opened::DAMAGED;
  for (int i = 0; i < 3; i++) {
    if (squeezed[i])
      plain[i] = unsqueeze(at, at + stored[i], uint32_t(size[i]), i == 0 ? common_sample() : std::string(),
                           STREAM_CONTEXT[i]);
    else
      plain[i].assign(reinterpret_cast<const char*>(at), size_t(stored[i]));
    at += stored[i];
    if (work) *work += size[i];
  }
  return Opened::OK;
}

// ---- reading ---------------------------------------------------------------------------------

[[noreturn]] void damaged(const char* file) {
  throwf(e_ImportError, "damaged compiled module: %s", file);
}

struct Reader {
  const uint8_t* p = nullptr;  // the stream being read
  const uint8_t* end = nullptr;
  const uint8_t* ins_p = nullptr;  // the other one (instructions while the structure is read)
  const uint8_t* ins_end = nullptr;
  void swap_streams() {
    std::swap(p, ins_p);
    std::swap(end, ins_end);
  }
  const char* file = nullptr;
  V strs = 0;    // list of plain strs
  V filename = 0;
  int depth = 0;  // code objects and constant tuples being read
  uint64_t* work = nullptr;
  uint64_t limit = 0;  // of *work, for the bytecode check of all code objects
  std::vector<V> quals;  // qualnames of the code objects being read (each held by its code object)
  std::vector<uint32_t> pairs;
  std::vector<int> lines_at;
  // Tuples of names and constants read so far, by their items: many code
  // objects of a file have the same ones (a method's ('self',), say), and
  // an equal tuple is held once.
  std::map<std::vector<V>, V> tuples;

  V shared(V t) {
    Tuple* tp = P<Tuple>(t);
    if (tp->len == 0) return t;
    std::vector<V> items(tp->items, tp->items + tp->len);
    auto it = tuples.find(items);
    if (it != tuples.end()) return it->second;
    tuples.emplace(std::move(items), t);
    return t;
  }

  uint64_t u() {
    uint64_t v;
    if (!get_u(p, end, &v)) damaged(file);
    return v;
  }
  uint32_t small(uint64_t limit) {
    uint64_t v = u();
    if (v > limit) damaged(file);
    return uint32_t(v);
  }
  // A number of entries that take at least `each` bytes apiece of what is
  // left of the stream: no count can claim more than the file holds.
  uint32_t count(uint64_t limit, uint64_t each = 1) {
    uint32_t v = small(limit);
    if (uint64_t(v) * each > uint64_t(end - p)) damaged(file);
    return v;
  }
  int64_t z() {
    uint64_t v = u();
    return int64_t(v >> 1) ^ -int64_t(v & 1);
  }
  std::string bytes(size_t n) {
    if (size_t(end - p) < n) damaged(file);
    std::string s(reinterpret_cast<const char*>(p), n);
    p += n;
    return s;
  }
  V str_at(uint64_t i) {
    List* l = P<List>(strs);
    if (i >= l->len) damaged(file);
    return l->items[i];
  }
  // A name is interned; the string table then holds the interned string, so
  // that the same text as a constant later in the file is the one object.
  V name() { return intern_at(u()); }
  V intern_at(uint64_t i) {
    V s = intern_adopt(str_at(i));
    gc_wb_slot(strs, uint32_t(i), s);
    P<List>(strs)->items[i] = s;
    return s;
  }
  V names(uint32_t n) {
    if (n > uint64_t(end - p)) damaged(file);
    V t = mktuple(n);
    for (uint32_t i = 0; i < n; i++) P<Tuple>(t)->items[i] = name();
    return shared(t);
  }
  void nest() {
    if (++depth > int(MAX_NESTING)) damaged(file);
  }

  V constant() {
    if (p >= end) damaged(file);
    uint8_t tag = *p++;
    switch (tag) {
      case C_NONE: return NONE();
      case C_TRUE: return TRUE_();
      case C_FALSE: return FALSE_();
      case C_ELLIPSIS: return VP(&ellipsis_obj);
      case C_SMALL: return int_from_i64(z());
      case C_BIG: {
        // decimal digits, after a '-' for a negative constant (-2**70 folded)
        std::string d = bytes(small(MAX_BIG_DIGITS));
        size_t neg = !d.empty() && d[0] == '-';
        V v = int_parse(d.data() + neg, d.size() - neg, 10);
        if (!v) damaged(file);
        return neg ? int_neg(v) : v;
      }
      case C_FLOAT: {
        std::string b = bytes(8);
        uint64_t bits = 0;
        for (int i = 0; i < 8; i++) bits |= uint64_t(uint8_t(b[size_t(i)])) << (8 * i);
        double d;
        memcpy(&d, &bits, 8);
        return mkfloat(d);
      }
      case C_STR: {  // its hash known from the start, as the compiler's constants have it
        V s = str_at(u());
        str_hash(s);
        return s;
      }
      case C_ISTR: return intern_at(u());
      case C_BYTES: {
        std::string b = bytes(small(1u << 28));
        return mkbytes(b.data(), b.size());
      }
      case C_TUPLE: {
        nest();
        uint32_t n = count(1u << 20);
        V t = mktuple(n);
        for (uint32_t i = 0; i < n; i++) {
          V item = constant();
          P<Tuple>(t)->items[i] = item;
        }
        depth--;
        return shared(t);
      }
      case C_CODE: return code(false);
    }
    damaged(file);
  }

  // parent + mid + name, for a qualname derived from the enclosing code's
  V derived_qualname(V name_v, const char* mid) {
    if (quals.empty()) damaged(file);
    Str* parent = P<Str>(quals.back());
    Str* nm = P<Str>(name_v);
    if (parent->len == 0 || size_t(parent->len) + strlen(mid) + nm->len > MAX_DERIVED_QUALNAME)
      damaged(file);
    std::string q(parent->data, parent->len);
    q += mid;
    q.append(nm->data, nm->len);
    return mkstr(q);
  }

  V code(bool module) {
    nest();
    V name_v = name();
    uint64_t qk = u();
    V qual;
    if (qk == 0) qual = name_v;
    else if (qk == 1) qual = derived_qualname(name_v, ".");
    else if (qk == 2) qual = derived_qualname(name_v, ".<locals>.");
    else qual = str_at(qk - 3);
    uint32_t bits = small(127);
    Code* c = alloc<Code>(K_CODE, &t_code);
    V cv = VP(c);
    c->name = name_v;
    c->qualname = qual;
    c->filename = filename;
    quals.push_back(qual);
    c->argcount = uint16_t(small(65535));
    c->nlocals = uint16_t(small(65535));
    c->stacksize = uint16_t(small(65535));
    int64_t fl = (lines_at.empty() ? 0 : lines_at.back()) + z();
    if (fl < 0 || fl > 65535) damaged(file);
    c->firstline = uint16_t(fl);
    lines_at.push_back(int(fl));
    if (bits & HAS_POSONLY) c->posonly = uint16_t(small(65535));
    if (bits & HAS_KWONLY) c->kwonly = uint16_t(small(65535));
    if (bits & HAS_CELLS) c->ncells = uint16_t(small(65535));
    if (bits & HAS_FREE) c->nfree = uint16_t(small(65535));
    if (bits & HAS_FLAGS) c->flags = uint16_t(small(65535));
    c->varnames = names(c->nlocals);
    c->cellnames = names(uint32_t(c->ncells) + c->nfree);
    c->names = names(count(65535));
    uint32_t nk = count(1u << 20);
    V consts = mktuple(nk);  // filled while only this frame holds it
    for (uint32_t i = 0; i < nk; i++) {
      V k = constant();
      P<Tuple>(consts)->items[i] = k;
    }
    c->consts = shared(consts);
    uint32_t n = small(1u << 24);
    swap_streams();
    if (n > uint64_t(end - p)) damaged(file);  // an instruction takes a byte at least
    c->code = raw_alloc(size_t(n) * 4 + 4, false);
    c->ncode = n;
    uint32_t* ins = reinterpret_cast<uint32_t*>(c->code->data);
    for (uint32_t i = 0; i < n; i++) {
      if (p >= end) damaged(file);
      uint8_t b = *p++;
      if (b >= OPCODE_COUNT) {
        if (b - OPCODE_COUNT >= int(pairs.size())) damaged(file);
        ins[i] = pairs[size_t(b - OPCODE_COUNT)];
      } else {
        ins[i] = INS(b, small(0xffffff));
      }
    }
    swap_streams();
    std::string lt;
    auto put = [&](uint64_t v) { put_varint(lt, v); };
    uint32_t nsteps = count(1u << 24);
    for (uint32_t i = 0; i < nsteps; i++) {
      if (p >= end) damaged(file);
      uint8_t b = *p++;
      uint64_t pc;
      int64_t dl;
      if ((b & 7) == 7) {
        pc = u();
        dl = z();
      } else {
        pc = b >> 3;
        dl = int64_t(b & 7) - 1;
      }
      put(pc);
      put(uint64_t((dl << 1) ^ (dl >> 63)));
    }
    c->lines = mkbytes(lt.data(), lt.size());
    if (bits & HAS_EXCT) {
      c->nexct = uint16_t(count(65535, 4));
      Raw* r = raw_alloc(size_t(c->nexct) * 16, false);
      c->exct = VP(r);
      uint32_t* t = reinterpret_cast<uint32_t*>(r->data);
      for (uint32_t i = 0; i < uint32_t(c->nexct); i++) {
        t[i * 4] = small(n);
        t[i * 4 + 1] = t[i * 4] + small(n);
        t[i * 4 + 2] = small(n);
        t[i * 4 + 3] = small(c->stacksize);
      }
    }
    if (bits & HAS_CELL2ARG) {
      if (c->ncells > uint64_t(end - p)) damaged(file);
      Raw* r = raw_alloc(size_t(c->ncells) * 2 + 2, false);
      c->cell2arg = VP(r);
      int16_t* m = reinterpret_cast<int16_t*>(r->data);
      for (int i = 0; i < c->ncells; i++) {
        int64_t a = z();
        if (a < -1 || a >= c->nlocals) damaged(file);
        m[i] = int16_t(a);
      }
    }
    // every code object is checked before anything can run it
    mpy_verify(c, module, file, work, limit);
    depth--;
    quals.pop_back();
    lines_at.pop_back();
    return cv;
  }
};

}  // namespace

// Loads a module image; the code object's file name is where it was loaded from.
Value mpy_load(const std::string& data, const char* filename, uint64_t* work) {
  std::string plain[3];
  uint64_t local_work = 0;
  if (!work) work = &local_work;
  uint64_t start = *work;
  switch (open_image(data, plain, work)) {
    case Opened::OK: break;
    case Opened::FOREIGN:
      throwf(e_ImportError, "incompatible .mpy file: %s was made for another interpreter", filename);
    case Opened::NOT_MPY: throwf(e_ImportError, "not a compiled module: %s", filename);
    case Opened::VERSION:
      throwf(e_ImportError, "incompatible .mpy file: %s has format version %d, this kit reads %d",
             filename, uint8_t(data[3]), VERSION);
    case Opened::OTHER_KIT:
      throwf(e_ImportError, "incompatible .mpy file: %s was compiled by another version of the kit",
             filename);
    case Opened::DAMAGED: damaged(filename);
  }
  // the strings first, then the structure with the instructions beside it
  // The bytecode check may take some steps per byte decoded: compiled code
  // takes a few per instruction.
  Reader r;
  r.file = filename;
  r.work = work;
  r.limit = start + 33 * (plain[0].size() + plain[1].size() + plain[2].size()) + 4096;
  r.p = reinterpret_cast<const uint8_t*>(plain[0].data());
  r.end = r.p + plain[0].size();
  V keep = mklist(0);
  V fname = mkstr(filename);
  r.strs = keep;
  r.filename = fname;
  for (uint32_t i = 0; i < NCOMMON; i++) list_push(keep, mkstr(COMMON[i]));
  uint32_t ns = r.count(1u << 20);
  for (uint32_t i = 0; i < ns; i++) {
    std::string s = r.bytes(r.small(1u << 24));
    list_push(keep, mkstr(s));
  }
  if (r.p != r.end) damaged(filename);
  r.p = reinterpret_cast<const uint8_t*>(plain[1].data());
  r.end = r.p + plain[1].size();
  r.ins_p = reinterpret_cast<const uint8_t*>(plain[2].data());
  r.ins_end = r.ins_p + plain[2].size();
  uint32_t np = r.small(256 - OPCODE_COUNT);
  for (uint32_t i = 0; i < np; i++) {
    if (r.p >= r.end || *r.p >= OPCODE_COUNT) damaged(filename);
    uint8_t op = *r.p++;
    r.pairs.push_back(INS(op, r.small(0xffffff)));
  }
  V code = r.code(true);
  if (r.p != r.end || r.ins_p != r.ins_end) damaged(filename);
  // The string table was only needed while loading: a stale word left on
  // the stack that still points at the list must not keep every string of
  // the file alive, nor the module's code once the import has run it.
  P<List>(keep)->len = 0;
  P<List>(keep)->cap = 0;
  P<List>(keep)->items = nullptr;
  return code;
}

Value mpy_load_rom(const std::string& data, const char* filename) {
  // the name, the image's size and a hash of all of it tell one image from another
  std::string key = filename;
  key += '\0' + std::to_string(data.size()) + ':' + std::to_string(std::hash<std::string>()(data));
  for (const Statics::RomModule& m : ST.rom_modules) {
    if (m.key != key) continue;
    if (m.code) return m.code;
    throwf(m.error, "%s", m.message.c_str());
  }
  Statics::RomModule m{key, 0, nullptr, ""};
  {
    StaticBuild building;
    try {
      m.code = mpy_load(data, filename);
    } catch (PyError& e) {
      // the exception is itself static: its type and text leave
      m.error = type_of(e.exc);
      m.message = str_s(e.exc);
    }
  }
  ST.rom_modules.push_back(m);
  if (!m.code) throwf(m.error, "%s", m.message.c_str());
  return m.code;
}

const uint32_t MPY_FIXED_NAMES = NCOMMON;

bool mpy_split(const std::string& image, std::string streams[3]) {
  return open_image(image, streams, nullptr) == Opened::OK;
}

// A stream is stored squeezed when that makes it smaller and keeps it within
// what a reader accepts, else as it is.
std::string mpy_join(const std::string streams[3]) {
  std::string sizes, body;
  auto u = [&](uint64_t v) { put_varint(sizes, v); };
  for (int i = 0; i < 3; i++) {
    const std::string& s = streams[i];
    std::string packed = squeeze(s, i == 0 ? common_sample() : std::string(), STREAM_CONTEXT[i]);
    bool use = packed.size() < s.size() && s.size() <= MAX_SQUEEZE * packed.size() + SQUEEZE_SLACK;
    u(s.size());
    u(uint64_t(use ? packed.size() : s.size()) << 1 | (use ? 1 : 0));
    body += use ? packed : s;
  }
  std::string out(reinterpret_cast<const char*>(MAGIC), 3);
  out += char(VERSION);
  uint32_t fp = opcode_fingerprint();
  for (int i = 0; i < 4; i++) out += char(fp >> (8 * i));
  out += sizes + body + std::string(4, '\0');
  mpy_reseal(&out);
  return out;
}

void mpy_reseal(std::string* image) {
  if (image->size() < 4) return;
  size_t body = image->size() - 4;
  uint32_t crc = crc32_update(0, reinterpret_cast<const uint8_t*>(image->data()), body);
  for (int i = 0; i < 4; i++) (*image)[body + size_t(i)] = char(crc >> (8 * i));
}

// Two passes: the first counts string and instruction uses, the second
// writes with the tables ordered by them. Then three streams, each squeezed
// with its own model: the strings, the instructions, and the rest
// (instruction table and code structure).
std::string mpy_write(Value code) {
  Writer w;
  w.code(P<Code>(code));
  w.order_by_use();
  w.choose_pairs();
  w.code(P<Code>(code));
  std::string streams[3], structure;
  structure.swap(w.out);
  streams[2].swap(w.ins_out);
  w.u(w.stored.size());
  for (auto& s : w.stored) {
    w.u(s.size());
    w.out += s;
  }
  streams[0].swap(w.out);
  w.u(w.pair_table.size());
  for (uint32_t ins : w.pair_table) {
    w.out += char(ins_op(ins));
    w.u(ins_arg(ins));
  }
  streams[1] = w.out + structure;
  return mpy_join(streams);
}

bool mpy_compile(const std::string& src, const char* filename, std::string* out,
                 std::string* err) {
  try {
    *out = mpy_write(compile_source(src.c_str(), src.size(), filename, 0));
  } catch (PyError& e) {
    if (err) {
      static std::string* sink;
      sink = err;
      err->clear();
      print_exception(e.exc, [](const char* s, size_t n) { sink->append(s, n); });
    }
    return false;
  }
  return true;
}

int mpy_compile_file(const char* in_path, const char* out_path) {
  FILE* f = fopen(in_path, "rb");
  if (!f) {
    fprintf(stderr, "pykit: cannot open %s\n", in_path);
    return 1;
  }
  std::string src;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) src.append(buf, n);
  fclose(f);
  std::string img, err;
  // Tracebacks of a compiled module name the file it is loaded from, so the
  // source's own name is used only for compile errors.
  if (!mpy_compile(src, in_path, &img, &err)) {
    fputs(err.c_str(), stderr);
    return 1;
  }
  std::string tmp = std::string(out_path) + ".tmp";
  FILE* o = fopen(tmp.c_str(), "wb");
  if (!o) {
    fprintf(stderr, "pykit: cannot write %s\n", out_path);
    return 1;
  }
  bool ok = fwrite(img.data(), 1, img.size(), o) == img.size();
  ok = fclose(o) == 0 && ok;
  if (!ok || rename(tmp.c_str(), out_path) != 0) {
    remove(tmp.c_str());
    fprintf(stderr, "pykit: cannot write %s\n", out_path);
    return 1;
  }
  return 0;
}

}  // namespace pykit
