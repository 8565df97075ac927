// Bytecode of the kit: one 32-bit word per instruction, the opcode in the low
// 8 bits and the argument in the upper 24 (signed for LOAD_INT).
#pragma once
#include <cstdint>

#define PK_OPCODES(X)                                                                   \
  X(NOP) X(POP_TOP) X(ROT_TWO) X(ROT_THREE) X(ROT_FOUR) X(DUP_TOP) X(DUP_TOP_TWO)       \
  X(LOAD_CONST) X(LOAD_NONE) X(LOAD_TRUE) X(LOAD_FALSE) X(LOAD_INT)                    \
  X(LOAD_FAST) X(STORE_FAST) X(DELETE_FAST)                                              \
  X(LOAD_DEREF) X(STORE_DEREF) X(DELETE_DEREF) X(LOAD_CLOSURE) X(LOAD_CLASSDEREF)       \
  X(LOAD_GLOBAL) X(STORE_GLOBAL) X(DELETE_GLOBAL)                                        \
  X(LOAD_NAME) X(STORE_NAME) X(DELETE_NAME)                                              \
  X(LOAD_ATTR) X(STORE_ATTR) X(DELETE_ATTR) X(LOAD_METHOD) X(CALL_METHOD)                \
  X(CALL_METHOD_KW) X(CALL) X(CALL_KW) X(CALL_EX)                                        \
  X(BINARY) X(INPLACE) X(UNARY) X(COMPARE)                                                \
  X(SUBSCR) X(STORE_SUBSCR) X(DELETE_SUBSCR)                                             \
  X(BUILD_TUPLE) X(BUILD_LIST) X(BUILD_SET) X(BUILD_MAP) X(BUILD_SLICE) X(BUILD_STRING) \
  X(LIST_APPEND) X(SET_ADD) X(MAP_ADD) X(LIST_EXTEND) X(SET_UPDATE) X(DICT_UPDATE)       \
  X(DICT_MERGE) X(LIST_TO_TUPLE) X(UNPACK_SEQUENCE) X(UNPACK_EX)                         \
  X(JUMP) X(POP_JUMP_IF_FALSE) X(POP_JUMP_IF_TRUE) X(JUMP_IF_FALSE_OR_POP)               \
  X(JUMP_IF_TRUE_OR_POP) X(GET_ITER) X(FOR_ITER)                                          \
  X(RETURN_VALUE) X(YIELD_VALUE) X(GET_YIELD_FROM_ITER) X(YIELD_FROM)                    \
  X(MAKE_FUNCTION)                                                                        \
  X(RAISE) X(RERAISE) X(POP_EXCEPT) X(EXC_MATCH)                                          \
  X(BEFORE_WITH) X(WITH_EXIT) X(WITH_EXCEPT)                                              \
  X(IMPORT_NAME) X(IMPORT_FROM) X(IMPORT_STAR)                                            \
  X(FORMAT_VALUE) X(LOAD_ASSERTION_ERROR) X(PRINT_EXPR) X(LOAD_BUILD_CLASS)              \
  X(JUMP_BACK)

namespace pykit {
enum Opcode : uint8_t {
#define PK_OP_ENUM(n) n,
  PK_OPCODES(PK_OP_ENUM)
#undef PK_OP_ENUM
  OPCODE_COUNT
};
inline uint32_t INS(int op, int64_t arg) { return uint32_t(op) | (uint32_t(arg) << 8); }
inline int ins_op(uint32_t i) { return i & 0xff; }
inline uint32_t ins_arg(uint32_t i) { return i >> 8; }
inline int32_t ins_sarg(uint32_t i) { return int32_t(i) >> 8; }
}  // namespace pykit
