// The REPL's continuation test: does the text typed so far need more lines
// before it can run? The answers follow the usual interactive rule: open
// brackets, an open triple-quoted string or a trailing backslash need more;
// a compound statement needs more until it is ended by an empty line, and
// while its header or a clause still waits for its block; anything else
// (complete, or an error that more text cannot mend) runs at once, so the
// error is reported.
#include <cstring>

#include "python/kit/kit.h"
#include "python/kit/lexer.h"

namespace pykit {

namespace {

bool is_name(const Token& t, const char* s) { return t.type == T_NAME && t.text == s; }
bool is_op(const Token& t, const char* s) { return t.type == T_OP && t.text == s; }

bool starts_compound(const Token& t) {
  static const char* const heads[] = {"if", "while", "for", "try", "with", "def", "class", "async"};
  for (const char* h : heads)
    if (is_name(t, h)) return true;
  return is_op(t, "@");
}

// One interactive input is one statement: a second one at the outer level
// (other than a clause of the first, or the definition after a decorator)
// makes the input an error, whatever follows.
int outer_statements(const std::vector<Token>& toks) {
  int count = 0, depth = 0;
  bool at_start = true, after_decorator = false;
  for (const Token& t : toks) {
    if (t.type == T_INDENT) { depth++; continue; }
    if (t.type == T_DEDENT) { depth--; continue; }
    if (t.type == T_EOF) break;
    if (t.type == T_NEWLINE) { at_start = true; continue; }
    if (at_start && depth == 0) {
      bool clause = is_name(t, "else") || is_name(t, "elif") || is_name(t, "except") ||
                    is_name(t, "finally");
      if (!clause && !after_decorator) count++;
      after_decorator = is_op(t, "@");
    }
    at_start = false;
  }
  return count;
}

// Text in open brackets: an error already made inside them cannot be mended
// by more lines. The brackets are closed on a line of their own (so a
// trailing comment cannot swallow them) and the result parsed: more input
// is needed unless the parser stops before the added brackets.
bool open_brackets_need_more(const char* text, size_t n, const std::string& closers) {
  std::string closed(text, n);
  closed += "\n" + closers;
  std::vector<Token> toks;
  try {
    toks = tokenize(closed.data(), closed.size());
  } catch (...) {
    return true;  // an open string inside the brackets: more lines end it
  }
  size_t end = toks.size();
  while (end > 0 && (toks[end - 1].type == T_EOF || toks[end - 1].type == T_DEDENT ||
                     toks[end - 1].type == T_NEWLINE))
    end--;
  size_t own = end >= closers.size() ? end - closers.size() : 0;  // tokens of the text itself
  if (outer_statements(toks) > 1) return false;
  try {
    Ast ast;
    parse(ast, toks, 1);
  } catch (SyntaxErr& e) {
    return e.tok >= 0 && size_t(e.tok) >= own;
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

bool needs_more_input(const char* text) {
  size_t n = strlen(text);
  std::vector<Token> toks;
  bool incomplete = false;
  std::string closers;
  try {
    toks = tokenize(text, n, &incomplete, &closers);
  } catch (SyntaxErr&) {
    // open brackets, an open triple-quoted string, a trailing backslash
    if (incomplete && !closers.empty()) return open_brackets_need_more(text, n, closers);
    return incomplete;
  } catch (...) {
    return false;
  }
  if (outer_statements(toks) > 1) return false;
  try {
    Ast ast;
    parse(ast, toks, 1);
  } catch (SyntaxErr& e) {
    // Stopped where only the end of the input stands (not at the end of a
    // line): a block or a clause is still to come.
    if (e.tok < 0) return false;
    for (size_t i = size_t(e.tok); i < toks.size(); i++)
      if (toks[i].type != T_DEDENT && toks[i].type != T_EOF) return false;
    return true;
  } catch (...) {
    return false;
  }
  // A complete compound statement still waits for the empty line that ends it.
  size_t first = 0;
  while (first < toks.size() && toks[first].type == T_NEWLINE) first++;
  if (first == toks.size() || !starts_compound(toks[first])) return false;
  return n == 0 || text[n - 1] != '\n';
}

}  // namespace pykit
