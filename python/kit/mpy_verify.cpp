// The bytecode check of compiled modules.
//
// The bytecode loop trusts its code: it indexes the tables and the stack
// without checks, jumps where it is told, and takes for granted what kind of
// object an instruction finds on the stack (the tuple of keyword names a call
// takes, the list a comprehension appends to, the code object MAKE_FUNCTION
// wraps, the exceptions a handler finds). The compiler keeps all of that
// true; a compiled module read from a file may have been made by anyone, so
// every code object read from one is checked here before it can run:
//
// - every argument lies inside the table or the code it refers to;
// - every instruction that can be reached is followed with an abstract stack,
//   one entry per slot saying what the slot holds (any object; an object or
//   nothing, the self slot of a method call; or one of the kinds some
//   instruction relies on: a str, a tuple, the keyword names of a call, the
//   cells of a closure, a code constant, a list, set or dict being built, a
//   cell, an exception or the exception being handled before it). Where
//   paths meet, the stack depths must be equal and the kinds are joined;
// - no instruction takes more than the stack holds or pushes past the code
//   object's stack size, none falls off the end of the code, and each finds
//   what it relies on;
// - every instruction inside a range of the exception table may raise: the
//   first entry covering it (as the loop looks it up) must keep no more of
//   the stack than the instruction leaves untouched, and its handler is
//   followed from that stack plus the two exceptions the loop pushes;
// - only generators yield, a module's code has no free variables, and a
//   function made from a code constant gets exactly the closure cells that
//   code object uses;
// - every way back to an earlier instruction is a JUMP_BACK (handlers come
//   after their ranges), and JUMP_BACK polls: whatever loops can be
//   interrupted.
//
// Stacks are kept as shared chains of slots (a slot points at the one below
// it), so states stored where paths meet cost nothing to keep and are
// compared only down to where they share their chain; the slot at a given
// depth is found through skip pointers in logarithmic steps. The caller gives
// a budget of steps proportional to the code's size; compiled code stays far
// below it, and anything beyond it is refused as too complex to check, so
// checking any file takes time in proportion to its size.
//
// Every opcode of opcodes.h must be described in step() below: the switch has
// no default, and a missing case fails the build.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "python/kit/mpy_format.h"
#include "python/kit/opcodes.h"

#pragma GCC diagnostic error "-Wswitch"

namespace pykit {

namespace {

// What a stack slot holds. Some kinds carry a number: the length of a tuple
// of keyword names or of closure cells, or the index of a code constant.
enum class Slot : uint8_t {
  Any,        // any object
  MaybeNull,  // an object or nothing: the self slot LOAD_METHOD leaves
  Str,        // a str
  Tuple,      // a tuple
  Names,      // a tuple of n strs: keyword names
  Cells,      // a tuple of n cells: a closure
  Code,       // code constant n
  List,       // a list
  Set,        // a set
  Dict,       // a dict
  Cell,       // a cell
  Exc,        // an exception being raised
  Prev,       // the exception handled before (an exception, or None)
};
using Ty = uint32_t;  // Slot in the low 8 bits, the number above
constexpr Ty ty(Slot s, uint32_t n = 0) { return uint32_t(s) | n << 8; }
inline Slot slot_of(Ty t) { return Slot(t & 0xff); }
inline uint32_t num_of(Ty t) { return t >> 8; }

bool tuple_like(Ty t) {
  Slot s = slot_of(t);
  return s == Slot::Tuple || s == Slot::Names || s == Slot::Cells;
}
bool exc_like(Ty t) { return slot_of(t) == Slot::Exc || slot_of(t) == Slot::Prev; }

// The least kind both a and b belong to.
Ty join(Ty a, Ty b) {
  if (a == b) return a;
  if (slot_of(a) == Slot::MaybeNull || slot_of(b) == Slot::MaybeNull) return ty(Slot::MaybeNull);
  if (tuple_like(a) && tuple_like(b)) return ty(Slot::Tuple);
  if (exc_like(a) && exc_like(b)) return ty(Slot::Prev);
  return ty(Slot::Any);
}

// One slot of a stack chain. Node 0 is the empty stack.
struct Node {
  Ty ty;
  uint32_t below;  // the slot under this one
  uint32_t skip;   // a slot further down, for finding a depth quickly
  uint32_t depth;  // slots from the bottom up to and including this one
};

struct State {
  uint32_t top = 0;  // node
  uint32_t depth = 0;
};

struct Refused {};

class Check {
 public:
  Check(Code* c, bool module, const char* file, uint64_t budget)
      : c_(c), module_(module), file_(file), budget_(budget) {}
  uint64_t steps() const { return steps_; }

  void run() {
    if (c_->ncode == 0) fail(0, "no instructions");
    ins_ = reinterpret_cast<const uint32_t*>(c_->code->data);
    n_ = c_->ncode;
    consts_ = P<Tuple>(c_->consts);
    check_header();
    check_arguments();
    map_handlers();
    nodes_.push_back(Node{ty(Slot::Any), 0, 0, 0});
    at_.assign(n_, State());
    seen_.assign(n_, 0);
    queued_.assign(n_, 0);
    merge(0, State());
    while (!work_.empty()) {
      uint32_t pc = work_.back();
      work_.pop_back();
      queued_[pc] = 0;
      run_block(pc);
    }
  }

  [[noreturn]] void fail(uint32_t pc, const char* fmt, ...) {
    char why[160];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(why, sizeof why, fmt, ap);
    va_end(ap);
    throwf(e_ImportError, "bad bytecode in compiled module %s: %s, instruction %u: %s", file_,
           sv(c_->qualname).c_str(), unsigned(pc), why);
  }

 private:
  Code* c_;
  bool module_;
  const char* file_;
  uint64_t budget_;
  uint64_t steps_ = 0;
  const uint32_t* ins_ = nullptr;
  uint32_t n_ = 0;
  Tuple* consts_ = nullptr;
  std::vector<Ty> const_ty_;
  std::vector<uint8_t> target_;   // per instruction: paths other than the one before meet here
  std::vector<int32_t> handler_;  // per instruction: the exception-table entry covering it, or -1
  std::vector<Node> nodes_;
  std::vector<State> at_;  // per instruction where paths meet: the stack on entry
  std::vector<uint8_t> seen_, queued_;
  std::vector<uint32_t> work_;
  State cur_;
  uint32_t pc_ = 0;
  uint32_t low_ = 0;  // the lowest depth the current instruction took the stack to

  const uint32_t* exct(uint32_t i) const {
    return reinterpret_cast<const uint32_t*>(P<Raw>(c_->exct)->data) + 4 * i;
  }

  void charge(uint64_t k) {
    steps_ += k;
    if (steps_ > budget_) fail(pc_, "too complex to check");
  }

  // ---- the code object as a whole ----
  void check_header() {
    uint32_t fl = c_->flags;
    if (fl & ~uint32_t(CO_VARARGS | CO_VARKW | CO_GEN | CO_CLASS | CO_MODULE | CO_NEWLOCALS |
                       CO_LAMBDA | CO_HASDOC))
      fail(0, "unknown flags %#x", fl);
    uint32_t params = uint32_t(c_->argcount) + c_->kwonly + ((fl & CO_VARARGS) ? 1 : 0) +
                      ((fl & CO_VARKW) ? 1 : 0);
    if (params > c_->nlocals || c_->posonly > c_->argcount) fail(0, "more parameters than locals");
    if ((fl & CO_HASDOC) && consts_->len == 0) fail(0, "no constant for the doc string");
    if (module_ && (c_->nfree || (fl & CO_GEN))) fail(0, "a module's code with free variables or yields");
    if (c_->nexct && uint32_t(c_->stacksize) < 2) fail(0, "no stack room for a handler");
    for (uint32_t i = 0; i < c_->nexct; i++) {
      const uint32_t* e = exct(i);
      if (e[0] > e[1] || e[1] > n_ || e[2] >= n_ || e[3] + 2 > c_->stacksize)
        fail(0, "exception-table entry %u out of range", unsigned(i));
      if (e[2] < e[1]) fail(0, "exception-table entry %u goes back to a handler", unsigned(i));
    }
    const_ty_.resize(consts_->len);
    for (uint32_t i = 0; i < consts_->len; i++) {
      V k = consts_->items[i];
      Ty t = ty(Slot::Any);
      switch (kind_of(k)) {
        case K_STR: t = ty(Slot::Str); break;
        case K_CODE: t = ty(Slot::Code, i); break;
        case K_TUPLE: {
          Tuple* tu = P<Tuple>(k);
          bool names = true;
          for (uint32_t j = 0; j < tu->len && names; j++) names = kind_of(tu->items[j]) == K_STR;
          t = names ? ty(Slot::Names, tu->len) : ty(Slot::Tuple);
          charge(tu->len);
          break;
        }
        default: break;
      }
      const_ty_[i] = t;
    }
  }

  // Every argument inside what it refers to, reachable or not; the places
  // where paths meet.
  void check_arguments() {
    charge(n_);
    target_.assign(n_, 0);
    target_[0] = 1;
    uint32_t ncells = uint32_t(c_->ncells) + c_->nfree;
    uint32_t nnames = P<Tuple>(c_->names)->len;
    for (uint32_t pc = 0; pc < n_; pc++) {
      int op = ins_op(ins_[pc]);
      uint32_t a = ins_arg(ins_[pc]);
      if (op >= OPCODE_COUNT) fail(pc, "no opcode %d", op);
      uint64_t limit = 0;
      switch (OPERAND[op]) {
        case ARG_NONE: limit = 1; break;
        case ARG_CONST: limit = consts_->len; break;
        case ARG_LOCAL: limit = c_->nlocals; break;
        case ARG_CELL: limit = ncells; break;
        case ARG_NAME: limit = nnames; break;
        case ARG_JUMP: limit = n_; break;
        case ARG_BINOP: limit = OP_COUNT; break;
        case ARG_UNOP: limit = UOP_NOT + 1; break;
        case ARG_CMPOP: limit = CMP_ISNOT + 1; break;
        case ARG_COUNT: case ARG_INT: case ARG_CHOICE: limit = 1u << 24; break;  // checked in step()
      }
      if (a >= limit) fail(pc, "argument %u out of range", unsigned(a));
      // only JUMP_BACK polls: any other way back could loop beyond BREAK's reach
      if (OPERAND[op] == ARG_JUMP && op != JUMP_BACK && a <= pc) fail(pc, "a backward jump that does not poll");
      if (OPERAND[op] == ARG_JUMP) target_[a] = 1;
      if (op == YIELD_FROM) target_[pc] = 1;  // a suspended generator resumes here
    }
    for (uint32_t i = 0; i < c_->nexct; i++) target_[exct(i)[2]] = 1;
  }

  // The entry the loop finds for an instruction: the first in the table
  // whose range holds it. Entries are painted in order onto the
  // instructions no earlier entry has taken.
  void map_handlers() {
    handler_.assign(n_, -1);
    if (!c_->nexct) return;
    std::vector<uint32_t> next(n_ + 1);  // the first instruction from here not yet taken
    for (uint32_t i = 0; i <= n_; i++) next[i] = i;
    auto find = [&](uint32_t x) {
      uint32_t r = x;
      while (next[r] != r) r = next[r];
      while (next[x] != r) {
        uint32_t up = next[x];
        next[x] = r;
        x = up;
      }
      return r;
    };
    for (uint32_t i = 0; i < c_->nexct; i++) {
      const uint32_t* e = exct(i);
      charge(1);
      for (uint32_t pc = find(e[0]); pc < e[1]; pc = find(pc)) {
        handler_[pc] = int32_t(i);
        next[pc] = pc + 1;
        charge(1);
      }
    }
  }

  // ---- stacks ----
  uint32_t make(Ty t, uint32_t below) {
    charge(1);
    // skip pointers as in a skew-binary list: after two skips of the same
    // length comes one of twice it
    const Node b = nodes_[below];
    const Node s = nodes_[b.skip];
    uint32_t skip = b.depth - s.depth == s.depth - nodes_[s.skip].depth ? s.skip : below;
    nodes_.push_back(Node{t, below, skip, b.depth + 1});
    return uint32_t(nodes_.size() - 1);
  }
  // The node at depth d under node x.
  uint32_t at_depth(uint32_t x, uint32_t d) {
    while (nodes_[x].depth > d) {
      charge(1);
      uint32_t s = nodes_[x].skip;
      x = nodes_[s].depth >= d ? s : nodes_[x].below;
    }
    return x;
  }

  void push(Ty t) {
    if (cur_.depth >= c_->stacksize) fail(pc_, "stack deeper than its size %u", unsigned(c_->stacksize));
    cur_.top = make(t, cur_.top);
    cur_.depth++;
  }
  Ty pop() {
    if (cur_.depth == 0) fail(pc_, "stack underflow");
    charge(1);
    Ty t = nodes_[cur_.top].ty;
    cur_.top = nodes_[cur_.top].below;
    cur_.depth--;
    if (cur_.depth < low_) low_ = cur_.depth;
    return t;
  }
  // The slot k below the top (0: the top), left where it is.
  Ty peek(uint32_t k) {
    if (k >= cur_.depth) fail(pc_, "stack underflow");
    return nodes_[at_depth(cur_.top, cur_.depth - k)].ty;
  }
  Ty pop_object() {
    Ty t = pop();
    if (slot_of(t) == Slot::MaybeNull) fail(pc_, "a method call's self slot used as a value");
    return t;
  }
  void pop_objects(uint32_t k) {
    for (uint32_t i = 0; i < k; i++) pop_object();
  }
  Ty pop_kind(Slot s, const char* what) {
    Ty t = pop();
    if (slot_of(t) != s) fail(pc_, "%s expected", what);
    return t;
  }
  void need(bool ok, const char* what) {
    if (!ok) fail(pc_, "%s", what);
  }

  // The stack s reaches instruction pc.
  void merge(uint32_t pc, State s) {
    if (!seen_[pc]) {
      seen_[pc] = 1;
      at_[pc] = s;
      enqueue(pc);
      return;
    }
    State& d = at_[pc];
    if (d.depth != s.depth)
      fail(pc, "paths meet with stacks of %u and %u", unsigned(d.depth), unsigned(s.depth));
    // compare down to where the chains are shared
    std::vector<Ty> joined;
    bool grew = false;
    uint32_t a = d.top, b = s.top;
    while (a != b) {
      charge(1);
      Ty j = join(nodes_[a].ty, nodes_[b].ty);
      grew |= j != nodes_[a].ty;
      joined.push_back(j);
      a = nodes_[a].below;
      b = nodes_[b].below;
    }
    if (!grew) return;
    uint32_t t = a;
    for (size_t i = joined.size(); i-- > 0;) t = make(joined[i], t);
    d.top = t;
    enqueue(pc);
  }
  void enqueue(uint32_t pc) {
    if (!queued_[pc]) {
      queued_[pc] = 1;
      work_.push_back(pc);
    }
  }

  // Follows the instructions from pc until the path ends or meets another.
  void run_block(uint32_t pc) {
    cur_ = at_[pc];
    int32_t last_entry = -1;  // the handler stack last sent: entry and the slots it keeps
    uint32_t last_base = 0;
    for (;;) {
      pc_ = pc;
      low_ = cur_.depth;
      uint32_t before = cur_.top;
      bool goes_on = step(ins_op(ins_[pc]), ins_arg(ins_[pc]));
      int32_t h = handler_[pc];
      if (h >= 0) {
        const uint32_t* e = exct(uint32_t(h));
        if (e[3] > low_) fail(pc, "the handler keeps %u stack slots of %u", unsigned(e[3]), unsigned(low_));
        uint32_t base = at_depth(before, e[3]);
        if (h != last_entry || base != last_base) {
          State hs{make(ty(Slot::Exc), make(ty(Slot::Prev), base)), e[3] + 2};
          merge(e[2], hs);
          last_entry = h;
          last_base = base;
        }
      }
      if (!goes_on) return;
      if (++pc >= n_) fail(pc - 1, "runs off the end of the code");
      if (target_[pc]) {
        merge(pc, cur_);
        return;
      }
    }
  }

  // One instruction on cur_: checks what it takes, leaves what it pushes,
  // and sends the stack to any other instruction it may go to. false when
  // it never goes on to the next instruction.
  bool step(int op, uint32_t a) {
    switch (Opcode(op)) {
      case NOP: return true;
      case POP_TOP: pop(); return true;
      case ROT_TWO: case ROT_THREE: case ROT_FOUR: {
        uint32_t k = op == ROT_TWO ? 2 : op == ROT_THREE ? 3 : 4;
        Ty t[4];
        for (uint32_t i = 0; i < k; i++) t[i] = pop();
        // the top goes under the other k - 1, which move up one
        push(t[0]);
        for (uint32_t i = k - 1; i >= 1; i--) push(t[i]);
        return true;
      }
      case DUP_TOP: push(peek(0)); return true;
      case DUP_TOP_TWO: {
        Ty a1 = peek(1), a0 = peek(0);
        push(a1);
        push(a0);
        return true;
      }
      case LOAD_CONST: push(const_ty_[a]); return true;
      case LOAD_NONE: case LOAD_TRUE: case LOAD_FALSE: case LOAD_INT: case LOAD_FAST:
      case LOAD_DEREF: case LOAD_CLASSDEREF: case LOAD_GLOBAL: case LOAD_NAME:
      case LOAD_ASSERTION_ERROR: case LOAD_BUILD_CLASS:
        push(ty(Slot::Any));
        return true;
      case LOAD_CLOSURE: push(ty(Slot::Cell)); return true;
      case STORE_FAST: case STORE_DEREF: case STORE_GLOBAL: case STORE_NAME: case DELETE_ATTR:
      case WITH_EXIT: case IMPORT_STAR: case PRINT_EXPR:
        pop_object();
        return true;
      case DELETE_FAST: case DELETE_DEREF: case DELETE_GLOBAL: case DELETE_NAME: return true;
      case LOAD_ATTR: case GET_ITER: case GET_YIELD_FROM_ITER: case UNARY:
        pop_object();
        push(ty(Slot::Any));
        return true;
      case STORE_ATTR: case DELETE_SUBSCR: pop_objects(2); return true;
      case STORE_SUBSCR: pop_objects(3); return true;
      case BINARY: case INPLACE: case COMPARE: case SUBSCR: case IMPORT_NAME:
        pop_objects(2);
        push(ty(Slot::Any));
        return true;
      case LOAD_METHOD:
        pop_object();
        push(ty(Slot::Any));
        push(ty(Slot::MaybeNull));
        return true;
      case CALL_METHOD: case CALL_METHOD_KW: {
        if (op == CALL_METHOD_KW) {
          Ty k = pop_kind(Slot::Names, "keyword names");
          need(num_of(k) <= a, "more keyword names than arguments");
        }
        pop_objects(a);
        pop();  // self, or nothing
        pop_object();
        push(ty(Slot::Any));
        return true;
      }
      case CALL: case CALL_KW: {
        if (op == CALL_KW) {
          Ty k = pop_kind(Slot::Names, "keyword names");
          need(num_of(k) <= a, "more keyword names than arguments");
        }
        pop_objects(a + 1);
        push(ty(Slot::Any));
        return true;
      }
      case CALL_EX:
        need(a <= (CALL_EX_KW | CALL_EX_ANY_ARGS), "bad CALL_EX options");
        if (a & CALL_EX_KW) pop_kind(Slot::Dict, "a keyword dict");
        if (a & CALL_EX_ANY_ARGS) pop_object();
        else need(tuple_like(pop()), "an argument tuple expected");
        pop_object();
        push(ty(Slot::Any));
        return true;
      case BUILD_TUPLE: {
        bool cells = a > 0;
        for (uint32_t i = 0; i < a; i++) cells &= slot_of(pop_object()) == Slot::Cell;
        push(cells ? ty(Slot::Cells, a) : ty(Slot::Tuple));
        return true;
      }
      case BUILD_LIST: pop_objects(a); push(ty(Slot::List)); return true;
      case BUILD_SET: pop_objects(a); push(ty(Slot::Set)); return true;
      case BUILD_MAP:
        pop_objects(2 * a);
        push(ty(Slot::Dict));
        return true;
      case BUILD_SLICE:
        need(a == 2 || a == 3, "a slice of 2 or 3 items");
        pop_objects(a);
        push(ty(Slot::Any));
        return true;
      case BUILD_STRING:
        for (uint32_t i = 0; i < a; i++) pop_kind(Slot::Str, "a str");
        push(ty(Slot::Str));
        return true;
      case LIST_APPEND: case LIST_EXTEND: case SET_ADD: case SET_UPDATE: case MAP_ADD:
      case DICT_UPDATE: case DICT_MERGE: {
        pop_objects(op == MAP_ADD ? 2 : 1);
        need(a >= 1, "no container");
        Slot want = op == LIST_APPEND || op == LIST_EXTEND ? Slot::List
                    : op == SET_ADD || op == SET_UPDATE    ? Slot::Set
                                                           : Slot::Dict;
        need(slot_of(peek(a - 1)) == want, "not the container this adds to");
        return true;
      }
      case LIST_TO_TUPLE:
        pop_kind(Slot::List, "a list");
        push(ty(Slot::Tuple));
        return true;
      case UNPACK_SEQUENCE: case UNPACK_EX: {
        uint32_t k = op == UNPACK_SEQUENCE ? a : (a & 0xff) + (a >> 8) + 1;
        pop_object();
        need(k <= uint32_t(c_->stacksize) - cur_.depth, "unpacks past the stack size");
        for (uint32_t i = 0; i < k; i++) push(ty(Slot::Any));
        return true;
      }
      case JUMP: case JUMP_BACK:
        merge(a, cur_);
        return false;
      case POP_JUMP_IF_FALSE: case POP_JUMP_IF_TRUE:
        pop_object();
        merge(a, cur_);
        return true;
      case JUMP_IF_FALSE_OR_POP: case JUMP_IF_TRUE_OR_POP:
        need(slot_of(peek(0)) != Slot::MaybeNull, "a method call's self slot tested");
        merge(a, cur_);
        pop();
        return true;
      case FOR_ITER: {
        need(slot_of(peek(0)) != Slot::MaybeNull, "a method call's self slot iterated");
        State keep = cur_;
        pop();
        merge(a, cur_);
        cur_ = keep;
        push(ty(Slot::Any));
        return true;
      }
      case RETURN_VALUE: pop_object(); return false;
      case YIELD_VALUE:
        need(c_->flags & CO_GEN, "a yield outside a generator");
        pop_object();
        push(ty(Slot::Any));  // what the generator is sent
        return true;
      case YIELD_FROM: {
        need(c_->flags & CO_GEN, "a yield outside a generator");
        pop_object();
        need(slot_of(peek(0)) != Slot::MaybeNull, "a method call's self slot iterated");
        // suspended, it resumes here with what it is sent on top
        State keep = cur_;
        push(ty(Slot::Any));
        merge(pc_, cur_);
        cur_ = keep;
        pop();
        push(ty(Slot::Any));
        return true;
      }
      case MAKE_FUNCTION: {
        need(a <= 7, "bad MAKE_FUNCTION options");
        Ty k = pop_kind(Slot::Code, "a code constant");
        Code* inner = P<Code>(consts_->items[num_of(k)]);
        if (a & 4) {
          Ty cl = pop_kind(Slot::Cells, "closure cells");
          need(num_of(cl) == inner->nfree, "a closure of the wrong size");
        } else {
          need(inner->nfree == 0, "a function without the closure its code needs");
        }
        if (a & 2) pop_kind(Slot::Dict, "a dict of keyword defaults");
        if (a & 1) need(tuple_like(pop()), "a tuple of defaults expected");
        push(ty(Slot::Any));
        return true;
      }
      case RAISE:
        need(a <= 2, "bad RAISE form");
        pop_objects(a);
        return false;
      case RERAISE: {
        pop_kind(Slot::Exc, "the exception raised");
        for (uint32_t i = 0; i < a; i++) pop();
        need(exc_like(pop()), "the exception handled before expected");
        return false;
      }
      case POP_EXCEPT: need(exc_like(pop()), "the exception handled before expected"); return true;
      case EXC_MATCH:
        pop_object();
        need(slot_of(peek(0)) != Slot::MaybeNull, "a method call's self slot matched");
        push(ty(Slot::Any));
        return true;
      case BEFORE_WITH:
        pop_object();
        push(ty(Slot::Any));
        push(ty(Slot::Any));
        return true;
      case WITH_EXCEPT:
        pop_kind(Slot::Exc, "the exception raised");
        need(exc_like(pop()), "the exception handled before expected");
        pop_object();
        return true;
      case IMPORT_FROM:
        need(slot_of(peek(0)) != Slot::MaybeNull, "a method call's self slot imported from");
        push(ty(Slot::Any));
        return true;
      case FORMAT_VALUE:
        need(a <= 7, "bad FORMAT_VALUE options");
        if (a & 4) pop_kind(Slot::Str, "a format spec");
        pop_object();
        push(ty(Slot::Str));
        return true;
      case OPCODE_COUNT: break;
    }
    fail(pc_, "no opcode %d", op);
  }
};

}  // namespace

void mpy_verify(Code* c, bool module, const char* filename, uint64_t* work, uint64_t limit) {
  uint64_t done = work ? *work : 0;
  Check check(c, module, filename, limit > done ? limit - done : 0);
  try {
    check.run();
  } catch (...) {
    if (work) *work += check.steps();
    throw;
  }
  if (work) *work += check.steps();
}

}  // namespace pykit
