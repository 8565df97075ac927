// Tokens and syntax tree of the kit's compiler.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace pykit {

enum TokType { T_EOF, T_NAME, T_NUMBER, T_STRING, T_OP, T_NEWLINE, T_INDENT, T_DEDENT };

struct Token {
  TokType type;
  int line;
  std::string text;   // name, number text, operator, or string value (decoded)
  uint8_t sflags = 0; // strings: 1 bytes, 2 f-string (text is raw body), 4 raw
};

struct SyntaxErr {
  std::string msg;
  int line;
  int tok = -1;  // index of the token the parser stopped at, when it knows it
};

// Splits source text into tokens; throws SyntaxErr. *incomplete tells
// whether the error is the end of the text in an open bracket, an open
// triple-quoted string or after a trailing backslash; for open brackets
// *closers receives the brackets that would close them, innermost first.
// With open_end, text that ends in an open bracket is no error here: its
// tokens end in a T_EOF whose text is the error ("'(' was never closed",
// at the bracket's line), for the parser to report where python3 does.
std::vector<Token> tokenize(const char* src, size_t n, bool* incomplete = nullptr,
                            std::string* closers = nullptr, bool open_end = false);
std::string decode_escapes(const std::string& s, bool bytes, int line);

enum NK {
  // expressions
  E_NAME, E_CONST_INT, E_CONST_FLOAT, E_CONST_STR, E_CONST_BYTES, E_CONST_NONE, E_CONST_TRUE,
  E_CONST_FALSE, E_CONST_ELLIPSIS, E_JOINED, E_FORMATTED, E_BINOP, E_UNARY, E_BOOLOP,
  E_COMPARE, E_CALL, E_ATTR, E_SUBSCR, E_SLICE, E_STARRED, E_TUPLE, E_LIST, E_SET, E_DICT,
  E_LISTCOMP, E_SETCOMP, E_DICTCOMP, E_GENEXP, E_LAMBDA, E_IFEXP, E_YIELD, E_YIELDFROM,
  E_NAMEDEXPR, E_KEYWORD, E_COMPREHENSION, E_ARGUMENTS, E_PARAM,
  // statements
  S_FUNCDEF, S_CLASSDEF, S_RETURN, S_DELETE, S_ASSIGN, S_AUGASSIGN, S_ANNASSIGN, S_FOR,
  S_WHILE, S_IF, S_WITH, S_WITHITEM, S_RAISE, S_TRY, S_HANDLER, S_ASSERT, S_IMPORT,
  S_IMPORTFROM, S_ALIAS, S_GLOBAL, S_NONLOCAL, S_EXPR, S_PASS, S_BREAK, S_CONTINUE
};

struct Node {
  NK kind;
  int line;
  int op = 0;
  int flag = 0;
  std::string s, s2;
  Node *a = nullptr, *b = nullptr, *c = nullptr;
  std::vector<Node*> list, list2, list3, list4;
  std::vector<int> ops;
  std::vector<std::string> names;
};

struct Ast {
  std::vector<std::unique_ptr<Node>> nodes;
  Node* make(NK k, int line) {
    nodes.emplace_back(new Node());
    Node* n = nodes.back().get();
    n->kind = k;
    n->line = line;
    return n;
  }
};

// mode 0 file, 1 single, 2 eval. Returns the module body (a list in root->list).
Node* parse(Ast& ast, const std::vector<Token>& toks, int mode);

}  // namespace pykit
