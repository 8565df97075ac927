// Bytecode of the kit: one 32-bit word per instruction, the opcode in the low
// 8 bits and the argument in the upper 24 (signed for LOAD_INT).
//
// Each opcode is listed with what its argument is (an Operand below). The
// compiled-module loader checks every argument against it, and the bytecode
// check of compiled modules (mpy_verify.cpp) describes what each opcode takes
// from and leaves on the stack: an opcode added here does not build until it
// is described there too.
#pragma once
#include <cstdint>

#define PK_OPCODES(X)                                                                        \
  X(NOP, NONE) X(POP_TOP, NONE) X(ROT_TWO, NONE) X(ROT_THREE, NONE) X(ROT_FOUR, NONE)       \
  X(DUP_TOP, NONE) X(DUP_TOP_TWO, NONE)                                                      \
  X(LOAD_CONST, CONST) X(LOAD_NONE, NONE) X(LOAD_TRUE, NONE) X(LOAD_FALSE, NONE)            \
  X(LOAD_INT, INT)                                                                           \
  X(LOAD_FAST, LOCAL) X(STORE_FAST, LOCAL) X(DELETE_FAST, LOCAL)                             \
  X(LOAD_DEREF, CELL) X(STORE_DEREF, CELL) X(DELETE_DEREF, CELL) X(LOAD_CLOSURE, CELL)      \
  X(LOAD_CLASSDEREF, CELL)                                                                   \
  X(LOAD_GLOBAL, NAME) X(STORE_GLOBAL, NAME) X(DELETE_GLOBAL, NAME)                          \
  X(LOAD_NAME, NAME) X(STORE_NAME, NAME) X(DELETE_NAME, NAME)                                \
  X(LOAD_ATTR, NAME) X(STORE_ATTR, NAME) X(DELETE_ATTR, NAME) X(LOAD_METHOD, NAME)          \
  X(CALL_METHOD, COUNT) X(CALL_METHOD_KW, COUNT) X(CALL, COUNT) X(CALL_KW, COUNT)           \
  X(CALL_EX, CHOICE)                                                                         \
  X(BINARY, BINOP) X(INPLACE, BINOP) X(UNARY, UNOP) X(COMPARE, CMPOP)                       \
  X(SUBSCR, NONE) X(STORE_SUBSCR, NONE) X(DELETE_SUBSCR, NONE)                               \
  X(BUILD_TUPLE, COUNT) X(BUILD_LIST, COUNT) X(BUILD_SET, COUNT) X(BUILD_MAP, COUNT)        \
  X(BUILD_SLICE, CHOICE) X(BUILD_STRING, COUNT)                                              \
  X(LIST_APPEND, COUNT) X(SET_ADD, COUNT) X(MAP_ADD, COUNT) X(LIST_EXTEND, COUNT)           \
  X(SET_UPDATE, COUNT) X(DICT_UPDATE, COUNT)                                                 \
  X(DICT_MERGE, COUNT) X(LIST_TO_TUPLE, NONE) X(UNPACK_SEQUENCE, COUNT) X(UNPACK_EX, COUNT) \
  X(JUMP, JUMP) X(POP_JUMP_IF_FALSE, JUMP) X(POP_JUMP_IF_TRUE, JUMP)                        \
  X(JUMP_IF_FALSE_OR_POP, JUMP)                                                              \
  X(JUMP_IF_TRUE_OR_POP, JUMP) X(GET_ITER, NONE) X(FOR_ITER, JUMP)                          \
  X(RETURN_VALUE, NONE) X(YIELD_VALUE, NONE) X(GET_YIELD_FROM_ITER, NONE)                   \
  X(YIELD_FROM, NONE)                                                                        \
  X(MAKE_FUNCTION, CHOICE)                                                                   \
  X(RAISE, CHOICE) X(RERAISE, COUNT) X(POP_EXCEPT, NONE) X(EXC_MATCH, NONE)                 \
  X(BEFORE_WITH, NONE) X(WITH_EXIT, NONE) X(WITH_EXCEPT, NONE)                               \
  X(IMPORT_NAME, NAME) X(IMPORT_FROM, NAME) X(IMPORT_STAR, NONE)                             \
  X(FORMAT_VALUE, CHOICE) X(LOAD_ASSERTION_ERROR, NONE) X(PRINT_EXPR, NONE)                 \
  X(LOAD_BUILD_CLASS, NONE)                                                                  \
  X(JUMP_BACK, JUMP)

namespace pykit {
enum Opcode : uint8_t {
#define PK_OP_ENUM(n, arg) n,
  PK_OPCODES(PK_OP_ENUM)
#undef PK_OP_ENUM
  OPCODE_COUNT
};

// What an instruction's argument is.
enum Operand : uint8_t {
  ARG_NONE,    // none: the argument is 0
  ARG_CONST,   // an index into the code object's constants
  ARG_LOCAL,   // an index into its local variables
  ARG_CELL,    // an index into its cells, then its free variables
  ARG_NAME,    // an index into its names
  ARG_JUMP,    // an instruction of the same code object
  ARG_COUNT,   // a number of stack items (or a stack position)
  ARG_INT,     // a signed number (the value itself)
  ARG_BINOP,   // a BinOp
  ARG_UNOP,    // a UnOp
  ARG_CMPOP,   // a CmpOp
  ARG_CHOICE,  // option bits or a small choice, whose range the opcode gives
};
inline constexpr Operand OPERAND[OPCODE_COUNT] = {
#define PK_OP_OPERAND(n, arg) ARG_##arg,
    PK_OPCODES(PK_OP_OPERAND)
#undef PK_OP_OPERAND
};

// CALL_EX's options: a keyword dict lies on top; the positional arguments
// are any iterable rather than a tuple (f(*seq) alone).
enum : uint32_t { CALL_EX_KW = 1, CALL_EX_ANY_ARGS = 2 };

inline uint32_t INS(int op, int64_t arg) { return uint32_t(op) | (uint32_t(arg) << 8); }
inline int ins_op(uint32_t i) { return i & 0xff; }
inline uint32_t ins_arg(uint32_t i) { return i >> 8; }
inline int32_t ins_sarg(uint32_t i) { return int32_t(i) >> 8; }
}  // namespace pykit
