// Recursive-descent parser producing the syntax tree.
#include "python/kit/lexer.h"
#include "python/kit/pk.h"

namespace pykit {

namespace {

// Each grammar rule is a method that reads tokens from t at index p and returns a node made
// through ast.make, or throws SyntaxErr. cur() indexes t[p] with no bounds check, so every loop
// here depends on reaching a NEWLINE, DEDENT or EOF token before p runs past the end of the
// vector.
struct Parser {
  Ast& ast;
  // Held by reference, so the token vector must outlive the parser; the f-string sub-parser below
  // uses a local vector that lives only for its own parse.
  const std::vector<Token>& t;
  // Index of the current token. It moves only forward, except that with_stmt may rewind it to a
  // position it saved during a lookahead.
  size_t p = 0;
  // Set only by parse(). When it is true, errors carry the current token index as their third
  // field; otherwise that field is -1.
  bool top = false;  // the source's own parser (not one of an f-string's expressions)
  // Raised around the recursive fstring call for a format spec. At 2, a further field inside the
  // spec is rejected. A fresh Parser starts at 0, so an f-string inside a field's expression
  // counts its own depth from scratch.
  int fspec_depth = 0;  // format specs of f-string fields being read, one inside another

  Parser(Ast& a, const std::vector<Token>& toks) : ast(a), t(toks) {}

  // No bounds check: callers rely on the stream's terminating token to stop before p leaves the
  // vector.
  const Token& cur() const { return t[p]; }
  int line() const { return t[p].line; }
  bool is_op(const char* o) const { return t[p].type == T_OP && t[p].text == o; }
  bool is_name(const char* n) const { return t[p].type == T_NAME && t[p].text == n; }
  // Consumes the token only on a match, so a failed accept leaves p where it was for the next
  // alternative.
  bool accept_op(const char* o) {
    if (is_op(o)) { p++; return true; }
    return false;
  }
  bool accept_name(const char* n) {
    if (is_name(n)) { p++; return true; }
    return false;
  }
  // Whether the bracket the parser is in stays open to the end of the text
  // (which then ends in the lexer's "was never closed").
  bool open_to_end() const {
    // depth counts only brackets opened after p. A closer met at depth 0 drops it to -1, which
    // means the bracket the parser is already in does close, so the answer is false.
    int depth = 0;
    for (size_t k = p; k < t.size(); k++) {
      const Token& tk = t[k];
      // Reaching EOF with depth never below zero means nothing closed it. The answer is true only
      // if the lexer put a message into the EOF token's text.
      if (tk.type == T_EOF) return !tk.text.empty();
      if (tk.type != T_OP || tk.text.size() != 1) continue;
      char c = tk.text[0];
      if (c == '(' || c == '[' || c == '{') depth++;
      else if ((c == ')' || c == ']' || c == '}') && --depth < 0) return false;
    }
    return false;
  }
  // A bracket left open: python3 reports it rather than what the parser met
  // at the end, or on a line after the bracket's, or a missing comma it
  // looked for on the way to the end.
  [[noreturn]] void fail_unclosed() {
    // The message comes from the lexer's EOF token, not from the parser, and is reported at that
    // token's line.
    const Token& e = t.back();
    throw SyntaxErr{e.text, e.line};
  }
  [[noreturn]] void fail(const char* msg = "invalid syntax") {
    const Token& e = t.back();
    // When the EOF token carries the lexer's unclosed-bracket message and the parser is already at
    // EOF, or on a line past the one that token reports, the unclosed bracket is reported instead
    // of msg.
    if (e.type == T_EOF && !e.text.empty() && (cur().type == T_EOF || cur().line > e.line)) fail_unclosed();
    // `print x`: the statement of another Python
    if (!strcmp(msg, "invalid syntax") && p > 0 && p == after_legacy && starts_expr(cur())) {
      std::string m = "Missing parentheses in call to '" + t[p - 1].text + "'. Did you mean " + t[p - 1].text + "(...)?";
      throw SyntaxErr{m, line(), top ? int(p) : -1};
    }
    throw SyntaxErr{msg, line(), top ? int(p) : -1};
  }
  [[noreturn]] void fail(const std::string& msg) { fail(msg.c_str()); }
  // Zero means no such name yet; fail() also requires p > 0, and no name can end before the first
  // token.
  size_t after_legacy = 0;  // the token after a name `print` or `exec`
  // whether the token could begin an expression (after one: a comma forgotten?)
  bool starts_expr(const Token& tk) const {
    if (tk.type == T_NUMBER || tk.type == T_STRING) return true;
    // Keywords cannot begin an expression, apart from the listed ones that are values or prefix
    // operators.
    if (tk.type == T_NAME)
      return !is_keyword(tk.text) || tk.text == "not" || tk.text == "lambda" || tk.text == "None" ||
             tk.text == "True" || tk.text == "False" || tk.text == "await";
    return tk.type == T_OP && (tk.text == "(" || tk.text == "[" || tk.text == "{" || tk.text == "~" || tk.text == "...");
  }
  // The closing bracket of a display, a call or a subscript whose last item
  // was LAST: two items with no comma between them say so.
  void close(const char* closer, Node* last) {
    // The comma hint is skipped when the print/exec message applies, after a conditional or
    // generator expression, and for a name directly followed by a string. Example: in `f(a b)`,
    // last is a, cur is b and starts an expression, so the error is "Perhaps you forgot a comma?"
    // on a's line.
    if (accept_op(closer)) return;
    if (last && starts_expr(cur()) && p != after_legacy && last->kind != E_IFEXP && last->kind != E_GENEXP &&
        !(last->kind == E_NAME && cur().type == T_STRING)) {
      // A bracket that runs to the end of the text takes priority over the comma hint.
      if (open_to_end()) fail_unclosed();
      throw SyntaxErr{"invalid syntax. Perhaps you forgot a comma?", last->line, top ? int(p) : -1};
    }
    expect_op(closer);
  }
  void expect_op(const char* o) {
    if (!accept_op(o)) {
      // An INDENT token where the closer was expected gets its own message rather than the generic
      // one.
      if (cur().type == T_INDENT) fail("unexpected indent");
      fail();
    }
  }
  static bool is_keyword(const std::string& s) {
    // A linear scan of a null-terminated list. Names like print and match are absent, so they
    // parse as ordinary names.
    static const char* kws[] = {"False", "None", "True", "and", "as", "assert", "async", "await",
                                "break", "class", "continue", "def", "del", "elif", "else",
                                "except", "finally", "for", "from", "global", "if", "import",
                                "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise",
                                "return", "try", "while", "with", "yield", nullptr};
    for (int i = 0; kws[i]; i++)
      if (s == kws[i]) return true;
    return false;
  }
  std::string expect_name() {
    // Keywords cannot serve as identifiers, so `def if():` fails here. The returned string is
    // copied out of the token before p advances.
    if (cur().type != T_NAME || is_keyword(cur().text)) fail();
    return t[p++].text;
  }
  // With no line given, the node takes the current token's line, so a node made before its first
  // token is consumed gets the keyword's line.
  Node* mk(NK k, int ln = -1) { return ast.make(k, ln < 0 ? line() : ln); }

  // ---- statements ----
  // WHAT names the statement (e.g. "'if' statement") that began on line LN.
  void block(std::vector<Node*>& out, const char* what, int ln) {
    // A line that ends without a ':' gets the specific message. Any other wrong token falls
    // through to expect_op's generic error.
    if (!is_op(":") && (cur().type == T_NEWLINE || cur().type == T_EOF)) fail("expected ':'");
    expect_op(":");
    if (cur().type == T_NEWLINE) {
      p++;
      if (cur().type != T_INDENT)
        fail(std::string("expected an indented block after ") + what + " on line " + std::to_string(ln));
      p++;
      while (cur().type != T_DEDENT && cur().type != T_EOF) statement(out);
      if (cur().type == T_DEDENT) p++;
    } else {
      simple_stmts(out);
    }
  }

  // Whether the line that begins with the name `match` is a match
  // statement: something after the name, and the line ends in a ':' that
  // begins a block (`match = 1`, `match(x)` and `match: int` are no such).
  bool match_statement() const {
    size_t k = p + 1;
    if (k >= t.size() || t[k].type == T_NEWLINE || (t[k].type == T_OP && (t[k].text == "=" || t[k].text == ":" ||
                                                                           t[k].text == "." || t[k].text == ",")))
      return false;
    while (k < t.size() && t[k].type != T_NEWLINE && t[k].type != T_EOF) k++;
    // The ':' must be the last token of the line, and the next line must be indented. `match x:`
    // followed by an indented line qualifies; `match(x)` ends in ')' and does not.
    return k < t.size() && t[k].type == T_NEWLINE && t[k - 1].type == T_OP && t[k - 1].text == ":" && k + 1 < t.size() &&
           t[k + 1].type == T_INDENT;
  }

  void statement(std::vector<Node*>& out) {
    check_stack();  // deeply nested source must not exhaust the C++ stack
    const Token& tk = cur();
    if (tk.type == T_INDENT) fail("unexpected indent");
    // Compound statements are chosen by their leading name. Each consumes its own block, including
    // the newline that ends its header.
    if (tk.type == T_NAME) {
      const std::string& w = tk.text;
      if (w == "if") { out.push_back(if_stmt()); return; }
      if (w == "while") { out.push_back(while_stmt()); return; }
      if (w == "for") { out.push_back(for_stmt()); return; }
      if (w == "try") { out.push_back(try_stmt()); return; }
      if (w == "with") { out.push_back(with_stmt()); return; }
      if (w == "def") { out.push_back(funcdef({})); return; }
      if (w == "class") { out.push_back(classdef({})); return; }
      // async statements and match statements are rejected outright. A `match` that fails
      // match_statement() is parsed as an ordinary name.
      if (w == "async") fail("async is not supported");
      if (w == "match" && match_statement()) fail("match statements are not supported");
    }
    if (tk.type == T_OP && tk.text == "@") {
      std::vector<Node*> decos;
      // Every decorator expression must be followed directly by a NEWLINE. The decorators are
      // handed to funcdef or classdef, which store them in list2.
      while (accept_op("@")) {
        decos.push_back(namedexpr_test());
        if (cur().type != T_NEWLINE) fail();
        p++;
      }
      if (is_name("def")) out.push_back(funcdef(decos));
      else if (is_name("class")) out.push_back(classdef(decos));
      else fail();
      return;
    }
    simple_stmts(out);
  }

  void simple_stmts(std::vector<Node*>& out) {
    // Statements separated by ';' on one line. A ';' directly before the NEWLINE is allowed, so
    // `a; b;` gives two statements.
    for (;;) {
      out.push_back(simple_stmt());
      if (accept_op(";")) {
        if (cur().type == T_NEWLINE) break;
        continue;
      }
      break;
    }
    // The line must end here, and the NEWLINE is consumed. Leftover tokens such as `print x` reach
    // fail() at this point.
    if (cur().type != T_NEWLINE) fail();
    p++;
  }

  Node* simple_stmt() {
    int ln = line();
    // Keyword statements are recognised by their leading name. Because these names are keywords,
    // none of them can begin an expression statement.
    if (cur().type == T_NAME) {
      const std::string w = cur().text;
      if (w == "pass") { p++; return mk(S_PASS, ln); }
      if (w == "break") { p++; return mk(S_BREAK, ln); }
      if (w == "continue") { p++; return mk(S_CONTINUE, ln); }
      if (w == "return") {
        p++;
        Node* n = mk(S_RETURN, ln);
        // A bare `return` leaves a null, and so does `raise` with nothing after it.
        if (!at_stmt_end()) n->a = testlist_star();
        return n;
      }
      if (w == "raise") {
        p++;
        Node* n = mk(S_RAISE, ln);
        if (!at_stmt_end()) {
          n->a = test();
          if (accept_name("from")) n->b = test();
        }
        return n;
      }
      if (w == "global" || w == "nonlocal") {
        p++;
        Node* n = mk(w == "global" ? S_GLOBAL : S_NONLOCAL, ln);
        // At least one name is required; each must be a non-keyword name.
        do n->names.push_back(expect_name()); while (accept_op(","));
        return n;
      }
      if (w == "del") {
        p++;
        Node* n = mk(S_DELETE, ln);
        Node* e = exprlist();
        // An unparenthesized tuple (flag 0) is split into separate targets. `del (a, b)` keeps
        // flag 1, set by atom() for parenthesized tuples, and stays one tuple target.
        if (e->kind == E_TUPLE && !e->flag) n->list = e->list;
        else n->list.push_back(e);
        for (Node* x : n->list)
          if (const Node* b = bad_target(x, true)) throw SyntaxErr{"cannot delete " + expr_name(b), b->line};
        return n;
      }
      if (w == "assert") {
        p++;
        Node* n = mk(S_ASSERT, ln);
        n->a = test();
        if (accept_op(",")) n->b = test();
        return n;
      }
      if (w == "import") {
        p++;
        Node* n = mk(S_IMPORT, ln);
        do {
          // s holds the dotted module name, s2 the optional `as` name. An empty s2 means no alias.
          Node* al = mk(S_ALIAS);
          al->s = dotted_name();
          if (accept_name("as")) al->s2 = expect_name();
          n->list.push_back(al);
        } while (accept_op(","));
        return n;
      }
      if (w == "from") {
        p++;
        Node* n = mk(S_IMPORTFROM, ln);
        int level = 0;
        // The lexer can emit "..." as one token, which counts three levels. `from .... import x`
        // arrives as "..." then ".", giving level 4.
        for (;;) {
          if (accept_op(".")) level++;
          else if (accept_op("...")) level += 3;
          else break;
        }
        // The module name may be omitted only when import follows at once, as in `from . import
        // x`; s then stays empty.
        if (!is_name("import")) n->s = dotted_name();
        n->op = level;
        if (!accept_name("import")) fail();
        // A star import is stored as a single alias whose name is "*".
        if (accept_op("*")) {
          Node* al = mk(S_ALIAS);
          al->s = "*";
          n->list.push_back(al);
          return n;
        }
        bool paren = accept_op("(");
        do {
          if (paren && is_op(")")) break;
          // Without parentheses, a comma followed by the statement end is refused. `from m import
          // a,` fails here after a has been read.
          if (!n->list.empty() && at_stmt_end()) fail("trailing comma not allowed without surrounding parentheses");
          Node* al = mk(S_ALIAS);
          al->s = expect_name();
          if (accept_name("as")) al->s2 = expect_name();
          n->list.push_back(al);
        } while (accept_op(","));
        if (paren) expect_op(")");
        return n;
      }
    }
    // expression statement / assignment
    bool bare_yield = is_name("yield");
    Node* first = testlist_star_or_yield();
    // Chained assignment. In `x = y = 1` the list grows to [x, y, 1]; the last entry is popped and
    // becomes the value a, leaving targets [x, y]. yields holds one flag per parsed item, aligned
    // with that list, and its last entry belongs to the value.
    if (is_op("=")) {
      Node* n = mk(S_ASSIGN, ln);
      n->list.push_back(first);
      Node* value = nullptr;
      std::vector<bool> yields{bare_yield};
      while (accept_op("=")) {
        yields.push_back(is_name("yield"));
        value = testlist_star_or_yield();
        n->list.push_back(value);
      }
      n->list.pop_back();
      n->a = value;
      for (size_t i = 0; i < n->list.size(); i++)
        if (yields[i]) throw SyntaxErr{"assignment to yield expression not possible", n->list[i]->line};
      check_assign_targets(n->list, value, yields.back());
      return n;
    }
    // Augmented operators are op tokens of two or more characters that end in '=', excluding
    // comparisons. The operator is the text minus its '=': "**=" becomes "**", which maps to
    // OP_POW.
    if (cur().type == T_OP && cur().text.size() >= 2 && cur().text.back() == '=' &&
        cur().text != "==" && cur().text != "<=" && cur().text != ">=" && cur().text != "!=") {
      std::string o = cur().text.substr(0, cur().text.size() - 1);
      p++;
      Node* n = mk(S_AUGASSIGN, ln);
      n->a = first;
      // Only a single name, attribute or subscript may be the target, so `a, b += 1` is refused.
      if (first->kind != E_NAME && first->kind != E_ATTR && first->kind != E_SUBSCR)
        throw SyntaxErr{"'" + expr_name(first) + "' is an illegal expression for augmented assignment", ln};
      no_debug_attr(first);
      n->op = binop_code(o);
      n->b = testlist_or_yield();
      return n;
    }
    if (is_op(":")) {
      // Annotations take only a single target, and the error names the tuple or list actually
      // given.
      if (first->kind == E_TUPLE || first->kind == E_LIST)
        throw SyntaxErr{"only single target (not " + expr_name(first) + ") can be annotated", ln};
      if (first->kind != E_NAME && first->kind != E_ATTR && first->kind != E_SUBSCR)
        throw SyntaxErr{"illegal target for annotation", ln};
      p++;
      Node* n = mk(S_ANNASSIGN, ln);
      n->a = first;
      n->c = test();  // annotation, evaluated and ignored
      // The value is optional: `x: int` leaves b null.
      if (accept_op("=")) n->b = testlist_star_or_yield();
      no_debug_attr(first);
      return n;
    }
    Node* n = mk(S_EXPR, ln);
    n->a = first;
    return n;
  }

  // What an error calls an expression that cannot be assigned to.
  static std::string expr_name(const Node* e) {
    switch (e->kind) {
      case E_ATTR: return "attribute";
      case E_SUBSCR: return "subscript";
      case E_STARRED: return "starred";
      case E_NAME: return "name";
      case E_LIST: return "list";
      case E_TUPLE: return "tuple";
      case E_LAMBDA: return "lambda";
      case E_CALL: return "function call";
      case E_BOOLOP: case E_BINOP: case E_UNARY: return "expression";
      case E_GENEXP: return "generator expression";
      case E_YIELD: case E_YIELDFROM: return "yield expression";
      case E_LISTCOMP: return "list comprehension";
      case E_SETCOMP: return "set comprehension";
      case E_DICTCOMP: return "dict comprehension";
      case E_DICT: return "dict literal";
      case E_SET: return "set display";
      case E_JOINED: case E_FORMATTED: return "f-string expression";
      case E_CONST_NONE: return "None";
      case E_CONST_TRUE: return "True";
      case E_CONST_FALSE: return "False";
      case E_CONST_ELLIPSIS: return "ellipsis";
      case E_CONST_INT: case E_CONST_FLOAT:
        // factor() folds a negative number into its literal text, so a leading '-' marks it as an
        // expression. `-1 = x` reports "cannot assign to expression".
        return e->s[0] == '-' ? "expression" : "literal";  // a negative number was folded
      case E_COMPARE: return "comparison";
      case E_IFEXP: return "conditional expression";
      case E_NAMEDEXPR: return "named expression";
      default: return "literal";
    }
  }
  // The first part of target E that cannot be assigned to (or deleted), or null.
  static const Node* bad_target(const Node* e, bool del) {
    // Tuples and lists are searched in source order, and the first bad element is returned. In `a,
    // f() = x` that is the call, giving "cannot assign to function call". Starred is refused only
    // in deletion; in assignment its operand is checked.
    switch (e->kind) {
      case E_NAME: case E_ATTR: case E_SUBSCR: return nullptr;
      case E_TUPLE: case E_LIST:
        for (const Node* x : e->list)
          if (const Node* b = bad_target(x, del)) return b;
        return nullptr;
      case E_STARRED: return del ? e : bad_target(e->a, del);
      default: return e;
    }
  }
  // Used for for-loop targets, comprehension targets and with-item targets. Its error carries the
  // offending part's line.
  void check_target(Node* e) {
    if (const Node* b = bad_target(e, false)) throw SyntaxErr{"cannot assign to " + expr_name(b), b->line};
    no_debug_attr(e);
  }
  // `x.__debug__ = ...` and the like: the name stays a constant
  static void no_debug_attr(const Node* e) {
    // Only attributes named __debug__ are refused here, at any depth within tuple, list and
    // starred targets.
    if (e->kind == E_ATTR && e->s == "__debug__") throw SyntaxErr{"cannot assign to __debug__", e->line};
    if (e->kind == E_TUPLE || e->kind == E_LIST)
      for (const Node* x : e->list) no_debug_attr(x);
    if (e->kind == E_STARRED) no_debug_attr(e->a);
  }
  // An assignment's targets. A single target that is no target, followed by
  // a plain value, may have been meant as a comparison, and the error says so.
  void check_assign_targets(const std::vector<Node*>& targets, const Node* value, bool value_bare_yield) {
    // The error reports the first target that fails, scanning targets left to right.
    for (const Node* tg : targets) {
      const Node* b = bad_target(tg, false);
      if (!b) continue;
      // The hint is offered only for one target and a value that does not begin with yield, not,
      // lambda or *. `f() = 1` gives "cannot assign to function call here. Maybe you meant '=='
      // instead of '='?"
      if (targets.size() == 1 && !value_bare_yield && value_is_plain(value)) {
        // For an unparenthesized tuple only its last item is examined, since a comparison would
        // have bound only to that item.
        const Node* last = tg->kind == E_TUPLE && !tg->flag && !tg->list.empty() ? tg->list.back() : tg;
        if (last->kind == E_NAME)
          throw SyntaxErr{"invalid syntax. Maybe you meant '==' or ':=' instead of '='?", last->line};
        if (comparable(last))
          throw SyntaxErr{"cannot assign to " + expr_name(last) + " here. Maybe you meant '==' instead of '='?",
                          last->line};
      }
      throw SyntaxErr{"cannot assign to " + expr_name(b), b->line};
    }
    // The __debug__ attribute check runs only after every target has passed the assignability
    // check.
    for (const Node* tg : targets) no_debug_attr(tg);
  }
  // an operand of a comparison, as written (no tuple, list or bare keyword constant)
  static bool comparable(const Node* e) {
    switch (e->kind) {
      // Constructs that cannot stand as an operand of a comparison without brackets, so `==` could
      // not have been meant there.
      case E_LIST: case E_TUPLE: case E_GENEXP: case E_CONST_NONE: case E_CONST_TRUE: case E_CONST_FALSE:
      case E_COMPARE: case E_BOOLOP: case E_IFEXP: case E_LAMBDA: case E_STARRED:
        return false;
      case E_UNARY: return e->op != UOP_NOT;
      default: return true;
    }
  }
  // a value that starts as a comparison's operand would (not with `not`, `lambda` or `*`)
  static bool value_is_plain(const Node* v) {
    // Descends to the leftmost operand: a tuple's first item, a boolop's first operand, a
    // comparison's or binop's left side, and a conditional's b, which holds the value before `if`.
    // For `1 + x = not y` the value is a not-unary, so no hint is given.
    for (;;) {
      if (v->kind == E_TUPLE && !v->flag && !v->list.empty()) v = v->list.front();
      else if (v->kind == E_BOOLOP) v = v->list.front();
      else if (v->kind == E_COMPARE || v->kind == E_BINOP) v = v->a;
      else if (v->kind == E_IFEXP) v = v->b;
      else break;
    }
    return !(v->kind == E_LAMBDA || v->kind == E_STARRED || (v->kind == E_UNARY && v->op == UOP_NOT));
  }

  static int binop_code(const std::string& o) {
    static const struct {
      const char* text;
      int op;
    } ops[] = {{"+", OP_ADD},      {"-", OP_SUB},       {"*", OP_MUL},       {"/", OP_TRUEDIV}, {"//", OP_FLOORDIV},
               {"%", OP_MOD},      {"**", OP_POW},      {"<<", OP_LSHIFT},   {">>", OP_RSHIFT}, {"&", OP_AND},
               {"|", OP_OR},       {"^", OP_XOR},       {"@", OP_MATMUL}};
    // A linear table lookup. Any text missing from the table yields -1.
    for (const auto& b : ops)
      if (o == b.text) return b.op;
    return -1;
  }

  bool at_stmt_end() const {
    // The statement ends at NEWLINE, EOF or ';'.
    return cur().type == T_NEWLINE || cur().type == T_EOF || (cur().type == T_OP && cur().text == ";");
  }

  std::string dotted_name() {
    std::string s = expect_name();
    while (accept_op(".")) s += "." + expect_name();
    return s;
  }

  Node* if_stmt(const char* what = "'if' statement") {
    // Also called on `elif`. n is made before p++ skips the keyword, so its line is the keyword's
    // line.
    Node* n = mk(S_IF);
    p++;
    // no_eq turns `if x = 1:` into the "Maybe you meant '=='" error.
    n->a = no_eq(namedexpr_test());
    block(n->list, what, n->line);
    if (is_name("elif")) {
      // elif is stored as a nested S_IF, the only item of list2, and carries its own label in
      // error messages.
      n->list2.push_back(if_stmt("'elif' statement"));
    } else if (is_name("else")) {
      int ln = line();
      p++;
      if (is_name("if")) fail("expected ':'");  // `else if` for elif
      block(n->list2, "'else' statement", ln);
    }
    return n;
  }
  Node* while_stmt() {
    Node* n = mk(S_WHILE);
    p++;
    n->a = no_eq(namedexpr_test());
    block(n->list, "'while' statement", n->line);
    else_block(n->list2);
    return n;
  }
  void else_block(std::vector<Node*>& out) {
    if (!is_name("else")) return;
    int ln = line();
    p++;
    block(out, "'else' statement", ln);
  }
  Node* for_stmt() {
    Node* n = mk(S_FOR);
    p++;
    // exprlist stops at `in`, so the tuple of targets does not swallow the iterable.
    n->a = exprlist();
    check_target(n->a);
    if (!accept_name("in")) fail();
    n->b = testlist_star();  // for x in *a, *b:
    block(n->list, "'for' statement", n->line);
    else_block(n->list2);
    return n;
  }
  Node* try_stmt() {
    // Body in list, handlers in list2, else in list3, finally in list4. flag is 1 when a finally
    // block is present.
    Node* n = mk(S_TRY);
    p++;
    block(n->list, "'try' statement", n->line);
    while (is_name("except")) {
      // Runs before each new except clause: an earlier handler with no type (null a) means the
      // bare one was not last. `except: ... except E:` fails when the second clause is reached.
      for (Node* o : n->list2)
        if (!o->a) throw SyntaxErr{"default 'except:' must be last", o->line, top ? int(p) : -1};
      Node* h = mk(S_HANDLER);
      p++;
      if (!is_op(":")) {
        h->a = test();
        // `except A, B:` is refused; several types must be written as a parenthesized tuple.
        if (is_op(",")) fail("multiple exception types must be parenthesized");
        if (accept_name("as")) h->s = expect_name();
      }
      block(h->list, "'except' statement", h->line);
      n->list2.push_back(h);
    }
    if (is_name("else")) {
      // An else clause needs at least one except handler, even when a finally follows.
      if (n->list2.empty()) fail("expected 'except' or 'finally' block");
      else_block(n->list3);
    }
    if (is_name("finally")) {
      int ln = line();
      p++;
      block(n->list4, "'finally' statement", ln);
      n->flag = 1;
    }
    if (n->list2.empty() && !n->flag) fail("expected 'except' or 'finally' block");
    return n;
  }
  Node* with_stmt() {
    Node* n = mk(S_WITH);
    p++;
    bool paren = false;
    // parenthesised form: with (a as b, c as d): or with (a, b): (two
    // managers, not a tuple); one item alone in brackets means the same
    // either way
    if (is_op("(")) {
      // A lookahead finds the closer matching the '(' at p, counting all three bracket kinds. If
      // no closer is found, q ends at t.size() and the test below fails.
      size_t save = p;
      int d = 0;
      size_t q = p;
      for (; q < t.size(); q++) {
        if (t[q].type == T_OP && (t[q].text == "(" || t[q].text == "[" || t[q].text == "{")) d++;
        if (t[q].type == T_OP && (t[q].text == ")" || t[q].text == "]" || t[q].text == "}")) {
          if (--d == 0) break;
        }
      }
      // The brackets enclose the item list only if ':' directly follows the closer. `with (a, b)
      // as c:` has `as` after the closer, so it is read as one tuple item.
      if (q + 1 < t.size() && t[q + 1].type == T_OP && t[q + 1].text == ":") {
        bool has_as = false, comma = false;
        int depth = 0;
        for (size_t k = p; k < q; k++) {
          const Token& tk = t[k];
          if (tk.type == T_NAME && tk.text == "as") has_as = true;
          if (tk.type != T_OP) continue;
          if (tk.text == "(" || tk.text == "[" || tk.text == "{") depth++;
          else if (tk.text == ")" || tk.text == "]" || tk.text == "}") depth--;
          else if (tk.text == "," && depth == 1) comma = true;
        }
        // For `with (open(a) as f, open(b) as g):` has_as is true, so the '(' is skipped and the
        // items are read one by one. `with (a):` has neither `as` nor a comma, so p is restored
        // and `(a)` is parsed as an ordinary expression.
        if (has_as || comma) { paren = true; p++; }
      }
      if (!paren) p = save;
    }
    do {
      // In the bracketed form, a trailing comma before ')' is allowed.
      if (paren && is_op(")")) break;
      Node* it = mk(S_WITHITEM);
      it->a = test();
      if (accept_name("as")) {
        it->b = star_or_expr();
        check_target(it->b);
      }
      n->list.push_back(it);
    } while (accept_op(","));
    if (paren) expect_op(")");
    block(n->list2, "'with' statement", n->line);
    return n;
  }

  Node* arguments(bool lambda) {
    // Parameter flags: 0 positional-or-keyword, 1 positional-only, 2 *args, 3 keyword-only, 4
    // **kwargs. In `def f(a, /, b=1, *args, c, **kw)` they are 1, 0, 2, 3, 4. Annotations are
    // parsed and discarded, and only in def; a lambda's list ends at ':'.
    Node* a = mk(E_ARGUMENTS);
    const char* close = lambda ? ":" : ")";
    int state = 0;  // 0 positional, 1 after * (kw only)
    bool seen_default = false, seen_slash = false;
    while (!is_op(close)) {
      Node* prm = mk(E_PARAM);
      if (is_op("/")) {
        if (seen_slash) fail("/ may appear only once");
        if (state == 1) fail("/ must be ahead of *");
        if (a->list.empty()) {
          if (lambda) fail();
          fail("at least one argument must precede /");
        }
        p++;
        seen_slash = true;
        // '/' marks every parameter read so far as positional-only, after the fact.
        for (Node* q : a->list) if (q->flag == 0) q->flag = 1;
        if (!accept_op(",")) break;
        continue;
      }
      if (accept_op("**")) {
        prm->s = expect_name();
        if (!lambda && accept_op(":")) test();
        prm->flag = 4;
        a->list.push_back(prm);
        accept_op(",");
        // After **name and an optional comma, only the closer may follow.
        if (!is_op(close) && (cur().type == T_NAME || is_op("*") || is_op("**") || is_op("/")))
          fail("arguments cannot follow var-keyword argument");
        break;
      }
      if (is_op("*")) {
        if (state == 1) fail("* argument may appear only once");
        p++;
        // A bare '*' must be followed by a named parameter. `def f(*, **k)` and `def f(*)` both
        // fail here.
        if (is_op(close) || (is_op(",") && p + 1 < t.size() && t[p + 1].type == T_OP &&
                             (t[p + 1].text == close || t[p + 1].text == "**")))
          fail("named arguments must follow bare *");
        // A bare `*,` switches to keyword-only without adding a parameter node.
        if (is_op(",")) {
          state = 1;
          p++;
          continue;
        }
        prm->s = expect_name();
        if (!lambda && accept_op(":")) test();
        prm->flag = 2;
        state = 1;
        a->list.push_back(prm);
        if (!accept_op(",")) break;
        continue;
      }
      prm->s = expect_name();
      if (!lambda && accept_op(":")) test();
      // Keyword-only defaults never set seen_default, so `def f(*, a=1, b)` is accepted, while
      // `def f(a=1, b)` fails below.
      prm->flag = state == 1 ? 3 : 0;
      if (accept_op("=")) {
        if (is_op(",") || (!lambda && is_op(close))) fail("expected default value expression");
        prm->a = test();
        if (state == 0) seen_default = true;
      } else if (state == 0 && seen_default) {
        fail("non-default argument follows default argument");
      }
      a->list.push_back(prm);
      if (!accept_op(",")) break;
    }
    // Quadratic over the names. The error uses the line of the arguments node, not that of the
    // repeated name.
    for (size_t i = 0; i < a->list.size(); i++)
      for (size_t j = 0; j < i; j++)
        if (a->list[i]->s == a->list[j]->s)
          throw SyntaxErr{"duplicate argument '" + a->list[i]->s + "' in function definition",
                          a->line};
    return a;
  }

  Node* funcdef(const std::vector<Node*>& decos) {
    Node* n = mk(S_FUNCDEF);
    p++;
    n->s = expect_name();
    if (!is_op("(")) fail("expected '('");
    p++;
    n->a = arguments(false);
    expect_op(")");
    // The return annotation is parsed and discarded.
    if (accept_op("->")) test();
    block(n->list, "function definition", n->line);
    n->list2 = decos;
    return n;
  }
  Node* classdef(const std::vector<Node*>& decos) {
    Node* n = mk(S_CLASSDEF);
    p++;
    n->s = expect_name();
    if (accept_op("(")) {
      // Bases go to list3 and keyword arguments to list4, both through call_args, so `class C():`
      // with nothing inside is accepted.
      call_args(n->list3, n->list4);
      expect_op(")");
    }
    block(n->list, "class definition", n->line);
    n->list2 = decos;
    return n;
  }

  // ---- expressions ----
  Node* testlist_star_or_yield() {
    if (is_name("yield")) return yield_expr();
    return testlist_star();
  }
  Node* testlist_or_yield() {
    if (is_name("yield")) return yield_expr();
    return testlist();
  }
  Node* yield_expr() {
    Node* n = mk(E_YIELD);
    // `yield from` takes a single test; a plain yield may take a starred tuple.
    p++;
    if (accept_name("from")) {
      n->kind = E_YIELDFROM;
      n->a = test();
      return n;
    }
    // The value is omitted when the next token ends the surrounding context, as in `x = yield` or
    // `(yield)`.
    if (!at_stmt_end() && !is_op(")") && !is_op("=") && !is_op("]") && !is_op("}"))
      n->a = testlist_star();
    return n;
  }
  // a, b, *c  (tuple when a comma is present)
  // (an unparenthesized := is no statement, value or return value)
  Node* testlist_star() { return items_or_tuple(&Parser::star_or_test, false); }
  Node* star_or_test() {
    // At `x := 1` as a statement, p is moved onto ':=' before failing, so the error points at the
    // operator.
    if (is_op("*")) return star_or_expr();
    if (at_walrus()) {
      p++;
      fail();
    }
    return test_not_target();
  }
  Node* testlist() { return items_or_tuple(&Parser::test, false); }
  // Items are at bitwise-or level, with no conditionals or comparisons, which keeps `for x in y`
  // from reading `x in y` as a comparison.
  Node* exprlist() { return items_or_tuple(&Parser::star_or_expr, true); }
  // item, item, ...: a tuple where a comma follows the first item (a
  // trailing comma allowed), else that item; `in` also ends a for's targets.
  Node* items_or_tuple(Node* (Parser::*item)(), bool in_ends) {
    // The tuple takes the first item's line, and flag stays 0 to mark it as unparenthesized.
    int ln = line();
    Node* e = (this->*item)();
    if (!is_op(",")) return e;
    Node* tup = mk(E_TUPLE, ln);
    tup->list.push_back(e);
    while (accept_op(",")) {
      // A trailing comma is allowed before any tuple end. `a, = x` gives a one-item tuple target,
      // because '=' counts as an end.
      if (at_tuple_end() || (in_ends && is_name("in"))) break;
      tup->list.push_back((this->*item)());
    }
    return tup;
  }
  // NAME := ahead
  bool at_walrus() const {
    // Requires a non-keyword name directly followed by ':=', a one-token lookahead.
    return cur().type == T_NAME && !is_keyword(cur().text) && p + 1 < t.size() && t[p + 1].type == T_OP &&
           t[p + 1].text == ":=";
  }
  // a test that := must not follow (what it would assign to is no name)
  Node* test_not_target() {
    Node* e = test();
    // `f() := 1` reaches here and fails with "cannot use assignment expressions with function
    // call".
    if (is_op(":=")) fail("cannot use assignment expressions with " + expr_name(e));
    return e;
  }
  bool at_tuple_end() const {
    // Ends include '=', the closers, ':' and augmented-assignment operators. The comparisons ==,
    // <=, >= and != also end in '=' and are excluded.
    if (at_stmt_end()) return true;
    if (cur().type == T_OP) {
      const std::string& o = cur().text;
      return o == "=" || o == ")" || o == "]" || o == "}" || o == ":" ||
             (o.size() >= 2 && o.back() == '=' && o != "==" && o != "<=" && o != ">=" && o != "!=");
    }
    return false;
  }
  Node* star_or_expr() { return is_op("*") ? starred() : or_expr(); }
  // *expr, at the `*`
  Node* starred() {
    Node* n = mk(E_STARRED);
    p++;
    // The operand is at bitwise-or level, so it cannot be a comparison or a conditional without
    // brackets.
    n->a = or_expr();
    return n;
  }
  Node* star_or_namedexpr() {
    if (is_op("*")) {
      Node* n = starred();
      // `[*a for a in b]` is refused at the `for`.
      if (is_name("for")) fail("iterable unpacking cannot be used in comprehension");
      return n;
    }
    return no_eq(namedexpr_test());
  }
  // A condition or an item of a display followed by `=`: a comparison was meant.
  Node* no_eq(Node* e) {
    // Throws whenever '=' follows. `if x = 1:` gives the "'==' or ':='" hint. A call gives "cannot
    // assign to function call here". A named expression gets the hint only if its last token was
    // ')'; otherwise the error is the generic one.
    if (!is_op("=")) return e;
    if (e->kind == E_NAME) fail("invalid syntax. Maybe you meant '==' or ':=' instead of '='?");
    if (comparable(e) && !(e->kind == E_NAMEDEXPR && t[p - 1].text != ")"))
      fail("cannot assign to " + expr_name(e) + " here. Maybe you meant '==' instead of '='?");
    fail();
  }
  Node* namedexpr_test() {
    if (at_walrus()) {
      // The target is always a plain name, and the value is a single test, not a tuple. p++ skips
      // the ':=' that at_walrus found.
      Node* n = mk(E_NAMEDEXPR);
      Node* nm = mk(E_NAME);
      nm->s = expect_name();
      p++;
      n->a = nm;
      n->b = test();
      return n;
    }
    return test_not_target();
  }
  Node* test() {
    check_stack();
    if (is_name("lambda")) return lambda_expr(true);
    int ln = line();
    // In `a if c else b` the node's b holds a, its a holds the condition c, and its c holds b. The
    // node takes the line where the value began.
    Node* e = or_test();
    if (is_name("if")) {
      // do not treat comprehension 'if' here: comprehension ifs follow 'for ... in X'
      p++;
      Node* n = mk(E_IFEXP, ln);
      n->b = e;
      n->a = or_test();
      if (!accept_name("else")) fail("expected 'else' after 'if' expression");
      n->c = test();
      return n;
    }
    return e;
  }
  Node* test_nocond() {
    // Used for comprehension filters and the lambdas inside them. With no conditional here, `[x
    // for x in y if a if b]` reads two filters.
    if (is_name("lambda")) return lambda_expr(false);
    return or_test();
  }
  Node* lambda_expr(bool cond) {
    Node* n = mk(E_LAMBDA);
    p++;
    n->a = arguments(true);
    expect_op(":");
    // A lambda in a filter uses test_nocond for its body too, so `if` after it starts the next
    // filter.
    n->b = cond ? test() : test_nocond();
    return n;
  }
  Node* or_test() { return boolop(&Parser::and_test, "or", 1); }
  Node* and_test() { return boolop(&Parser::not_test, "and", 0); }
  // sub or sub or ...: one node for the chain (op 1 or, 0 and)
  Node* boolop(Node* (Parser::*sub)(), const char* word, int op) {
    // A chain gives one flat node: `a or b or c` is one node with three operands. `and` binds
    // tighter because or_test's operands come from and_test.
    int ln = line();
    Node* e = (this->*sub)();
    if (!is_name(word)) return e;
    Node* n = mk(E_BOOLOP, ln);
    n->op = op;
    n->list.push_back(e);
    while (accept_name(word)) n->list.push_back((this->*sub)());
    return n;
  }
  Node* not_test() {
    check_stack();
    if (is_name("not")) {
      Node* n = mk(E_UNARY);
      p++;
      n->op = UOP_NOT;
      // not is parsed recursively, so `not not x` nests two unary nodes.
      n->a = not_test();
      return n;
    }
    return comparison();
  }
  int comp_op() {
    // Returns -1 without consuming anything when no comparison operator is present.
    if (cur().type == T_OP) {
      const std::string& o = cur().text;
      int r = -1;
      if (o == "<") r = CMP_LT;
      else if (o == "<=") r = CMP_LE;
      else if (o == "==") r = CMP_EQ;
      else if (o == "!=") r = CMP_NE;
      else if (o == ">") r = CMP_GT;
      else if (o == ">=") r = CMP_GE;
      if (r >= 0) p++;
      return r;
    }
    if (is_name("in")) { p++; return CMP_IN; }
    // A `not` is consumed only when `in` follows; otherwise it is left for the caller.
    if (is_name("not") && p + 1 < t.size() && t[p + 1].type == T_NAME && t[p + 1].text == "in") {
      p += 2;
      return CMP_NOTIN;
    }
    if (is_name("is")) {
      p++;
      if (accept_name("not")) return CMP_ISNOT;
      return CMP_IS;
    }
    return -1;
  }
  Node* comparison() {
    // Comparisons are flat. In `a < b <= c`, a is a, ops is [LT, LE] and list is [b, c], with
    // ops[i] applied between the previous operand and list[i].
    int ln = line();
    Node* e = or_expr();
    int op = comp_op();
    if (op < 0) return e;
    Node* n = mk(E_COMPARE, ln);
    n->a = e;
    while (op >= 0) {
      n->ops.push_back(op);
      n->list.push_back(or_expr());
      op = comp_op();
    }
    return n;
  }
  // Left-associative: `a - b - c` becomes (a - b) - c. Tokens are whole operators, so at most one
  // of ops matches the current token.
  Node* binchain(Node* (Parser::*sub)(), std::initializer_list<const char*> ops) {
    int ln = line();
    Node* e = (this->*sub)();
    for (;;) {
      const char* found = nullptr;
      for (const char* o : ops)
        if (is_op(o)) found = o;
      if (!found) return e;
      p++;
      Node* n = mk(E_BINOP, ln);
      n->op = binop_code(found);
      n->a = e;
      n->b = (this->*sub)();
      e = n;
    }
  }
  Node* or_expr() { return binchain(&Parser::xor_expr, {"|"}); }
  Node* xor_expr() { return binchain(&Parser::and_expr, {"^"}); }
  Node* and_expr() { return binchain(&Parser::shift_expr, {"&"}); }
  Node* shift_expr() { return binchain(&Parser::arith_expr, {"<<", ">>"}); }
  Node* arith_expr() { return binchain(&Parser::term, {"+", "-"}); }
  Node* term() { return binchain(&Parser::factor, {"*", "/", "//", "%", "@"}); }
  Node* factor() {
    check_stack();
    // Unary operators take a factor, and power's right side is also a factor. `-2 ** 2` is
    // therefore -(2 ** 2): the operand is a binop, so nothing is folded.
    if (is_op("-") || is_op("+") || is_op("~")) {
      Node* n = mk(E_UNARY);
      n->op = is_op("-") ? UOP_NEG : is_op("+") ? UOP_POS : UOP_INVERT;
      p++;
      n->a = factor();
      // fold negative numeric literals
      if (n->op == UOP_NEG && (n->a->kind == E_CONST_INT || n->a->kind == E_CONST_FLOAT) &&
          n->a->s[0] != '-') {
        n->a->s = "-" + n->a->s;
        return n->a;
      }
      return n;
    }
    return power();
  }
  Node* power() {
    int ln = line();
    Node* e = atom_expr();
    // Right-associative through factor, which also allows `2 ** -1`.
    if (accept_op("**")) {
      Node* n = mk(E_BINOP, ln);
      n->op = OP_POW;
      n->a = e;
      n->b = factor();
      return n;
    }
    return e;
  }
  // LAST receives the last argument parsed
  void call_args(std::vector<Node*>& args, std::vector<Node*>& kws, Node** last = nullptr) {
    // Positional arguments, including starred ones, go to args. Keywords go to kws as E_KEYWORD
    // nodes, whose s is empty for **mapping. *last is the last argument read, which close() uses
    // for its missing-comma hint.
    Node* dummy;
    if (!last) last = &dummy;
    *last = nullptr;
    while (!is_op(")")) {
      if (accept_op("*")) {
        // `f(**a, *b)` is refused; an empty s marks a ** entry.
        for (Node* o : kws)
          if (o->s.empty()) fail("iterable argument unpacking follows keyword argument unpacking");
        Node* s = mk(E_STARRED);
        s->a = test();
        if (is_name("for")) fail("iterable unpacking cannot be used in comprehension");
        args.push_back(s);
        *last = s;
      } else if (accept_op("**")) {
        Node* k = mk(E_KEYWORD);
        k->a = test();
        kws.push_back(k);
        *last = k->a;
      } else if (cur().type == T_NAME && p + 1 < t.size() && t[p + 1].type == T_OP &&
                 t[p + 1].text == "=") {
        const std::string& nm = cur().text;
        // These names are constants and cannot be keyword names.
        if (nm == "True" || nm == "False" || nm == "None" || nm == "__debug__") fail("cannot assign to " + nm);
        Node* k = mk(E_KEYWORD);
        k->s = expect_name();
        p++;
        k->a = test();
        // `f(a=x for x in y)` reads a keyword followed by `for` and gives the '==' or ':=' hint.
        if (is_name("for")) fail("invalid syntax. Maybe you meant '==' or ':=' instead of '='?");
        for (Node* o : kws)
          if (!o->s.empty() && o->s == k->s) fail("keyword argument repeated: " + k->s);
        kws.push_back(k);
        *last = k->a;
      } else {
        Node* e = namedexpr_test();
        // `f(a.b=1)` parses a.b and then meets '='. A named expression is exempt only when its
        // text did not end in ')'.
        if (is_op("=") && !(e->kind == E_NAMEDEXPR && t[p - 1].text != ")"))
          fail("expression cannot contain assignment, perhaps you meant \"==\"?");
        if (is_name("for")) {
          Node* g = mk(E_GENEXP, e->line);
          g->a = e;
          comp_for(g->list);
          // A bare generator must be the only argument: `f(x for x in y)` is accepted, while `f(a,
          // x for x in y)` and `f(x for x in y, a)` fail.
          if (!args.empty() || !kws.empty() || is_op(","))
            throw SyntaxErr{"Generator expression must be parenthesized", e->line, top ? int(p) : -1};
          e = g;
        }
        *last = e;
        // Starred arguments may follow keywords, as in `f(a=1, *b)`. Other positional arguments
        // may not, and the message depends on whether only ** entries came before.
        if (!kws.empty() && e->kind != E_STARRED) {
          bool only_star = true;
          for (Node* o : kws) if (!o->s.empty()) only_star = false;
          fail(only_star ? "positional argument follows keyword argument unpacking"
                         : "positional argument follows keyword argument");
        }
        args.push_back(e);
      }
      if (!accept_op(",")) break;
    }
  }
  Node* atom_expr() {
    Node* e = atom();
    for (;;) {
      // Each trailer node takes the line of its opening token, read before the token is consumed.
      int ln = line();
      if (accept_op("(")) {
        Node* n = mk(E_CALL, ln);
        n->a = e;
        Node* last;
        call_args(n->list, n->list2, &last);
        close(")", last);
        e = n;
      } else if (accept_op("[")) {
        Node* n = mk(E_SUBSCR, ln);
        n->a = e;
        n->b = subscript_list();
        // x[()] holds a tuple with no item to name
        close("]", n->b->kind == E_TUPLE && !n->b->flag && !n->b->list.empty() ? n->b->list.back() : n->b);
        e = n;
      } else if (accept_op(".")) {
        Node* n = mk(E_ATTR, ln);
        n->a = e;
        n->s = expect_name();
        e = n;
      } else {
        return e;
      }
    }
  }
  Node* subscript() {
    int ln = line();
    Node* a = nullptr;
    // In `x[::2]`, a is null; the first ':' is skipped, b stays null because another ':' follows,
    // and c is 2.
    if (!is_op(":")) {
      a = is_op("*") ? star_or_expr() : namedexpr_test();
      // Without a ':' after it, the item is a plain index, not a slice.
      if (!is_op(":")) return a;
    }
    Node* s = mk(E_SLICE, ln);
    s->a = a;
    p++;  // ':'
    if (!is_op(":") && !is_op("]") && !is_op(",")) s->b = test();
    if (accept_op(":")) {
      if (!is_op("]") && !is_op(",")) s->c = test();
    }
    return s;
  }
  Node* subscript_list() {
    int ln = line();
    Node* e = subscript();
    // A comma makes a tuple of subscripts, and a trailing comma is allowed: `x[a,]` is a tuple of
    // one.
    if (!is_op(",")) return e;
    Node* tup = mk(E_TUPLE, ln);
    tup->list.push_back(e);
    while (accept_op(",")) {
      if (is_op("]")) break;
      tup->list.push_back(subscript());
    }
    return tup;
  }
  void comp_for(std::vector<Node*>& gens) {
    // Each `for` clause is a comprehension node with its target in a, its iterable in b and its
    // filters in list. The iterable is an or_test, so an unbracketed conditional ends it.
    while (is_name("for")) {
      Node* c = mk(E_COMPREHENSION);
      p++;
      c->a = exprlist();
      check_target(c->a);
      if (!accept_name("in")) fail();
      c->b = or_test();
      while (is_name("if")) {
        p++;
        c->list.push_back(test_nocond());
      }
      gens.push_back(c);
    }
    if (is_name("async")) fail("async is not supported");
  }
  Node* fstring(const std::string& body, int ln, bool raw) {
    // The body is split into literal runs, made into constant strings that are escape-decoded
    // unless raw, and E_FORMATTED fields. Each field's a is the parsed expression, op is the
    // conversion (1 s, 2 r, 3 a), and b is its spec, itself a joined string.
    Node* j = mk(E_JOINED, ln);
    std::string lit;
    auto flush = [&]() {
      if (lit.empty()) return;
      Node* c = mk(E_CONST_STR, ln);
      c->s = raw ? lit : decode_escapes(lit, false, ln);
      j->list.push_back(c);
      lit.clear();
    };
    size_t i = 0;
    while (i < body.size()) {
      char ch = body[i];
      if (ch == '{') {
        // A doubled '{' is a literal brace, not a field.
        if (i + 1 < body.size() && body[i + 1] == '{') { lit += '{'; i += 2; continue; }
        flush();
        // a field inside the format part of a field that is itself inside a format part
        if (fspec_depth >= 2) throw SyntaxErr{"f-string: expressions nested too deeply", ln};
        // find the end of the expression at depth 0: '}' '!' ':' or '='
        size_t k = i + 1;
        std::string open;  // the brackets open in the expression
        char quote = 0;
        // Quoted text is skipped; a backslash or '#' is refused. Brackets must match by kind.
        // Outside brackets the expression ends at '}', ':', '!' not followed by '=', or a lone
        // '='. In `{a!=b}` neither '!' nor '=' stops, and in `{x=}` the scan stops at '='.
        for (; k < body.size(); k++) {
          char d = body[k];
          if (d == '\\') throw SyntaxErr{"f-string expression part cannot include a backslash", ln};
          if (quote) { if (d == quote) quote = 0; continue; }
          if (d == '\'' || d == '"') { quote = d; continue; }
          if (d == '#') throw SyntaxErr{"f-string expression part cannot include '#'", ln};
          if (d == '(' || d == '[' || d == '{') {
            open += d;
          } else if (d == ')' || d == ']' || d == '}') {
            if (open.empty()) {
              if (d == '}') break;
              throw SyntaxErr{std::string("f-string: unmatched '") + d + "'", ln};
            }
            char o = open.back();
            if ((o == '(' ? ')' : o == '[' ? ']' : '}') != d)
              throw SyntaxErr{std::string("f-string: closing parenthesis '") + d +
                                  "' does not match opening parenthesis '" + o + "'", ln};
            open.pop_back();
          } else if (open.empty() && (d == ':' || (d == '!' && k + 1 < body.size() && body[k + 1] != '='))) {
            break;
          } else if (open.empty() && d == '=' && k + 1 < body.size() && body[k + 1] != '=' &&
                     k > 0 && !strchr("=!<>", body[k - 1])) {
            break;
          }
        }
        if (quote) throw SyntaxErr{"f-string: unterminated string", ln};
        if (k >= body.size()) throw SyntaxErr{"f-string: expecting '}'", ln};
        std::string expr = body.substr(i + 1, k - i - 1);
        const char stop = body[k];
        Node* fv = mk(E_FORMATTED, ln);
        bool self_doc = false;
        std::string after_eq;  // the text of {x = } keeps the spaces after its '='
        if (body[k] == '=') {
          self_doc = true;
          k++;
          while (k < body.size() && isspace((unsigned char)body[k])) after_eq += body[k++];
        }
        {
          size_t a = 0, b = expr.size();
          while (a < b && isspace((unsigned char)expr[a])) a++;
          while (b > a && isspace((unsigned char)expr[b - 1])) b--;
          // The trimmed expression is empty, and the error names the character that ended it.
          if (a == b) {
            if (stop == '}') throw SyntaxErr{"f-string: empty expression not allowed", ln};
            throw SyntaxErr{std::string("f-string: expression required before '") + stop + "'", ln};
          }
          // The text is wrapped in brackets so a tuple like `{a, b}` or a line break parses as one
          // expression. Every token gets the string's line, and the sub-parser is not top, so its
          // errors carry -1.
          std::string src = "(" + expr.substr(a, b - a) + ")\n";
          try {
            auto toks = tokenize(src.data(), src.size(), nullptr, nullptr, true);
            for (auto& tk : toks) tk.line = ln;
            Parser sub(ast, toks);
            fv->a = sub.testlist_star();
            // The sub-parser must consume everything up to the NEWLINE appended to the source.
            if (sub.cur().type != T_NEWLINE) sub.fail();
          } catch (SyntaxErr& e) {
            // what the expression's own parse found, said of the f-string
            throw SyntaxErr{"f-string: " + e.msg, ln};
          }
        }
        if (self_doc) {
          Node* c = mk(E_CONST_STR, ln);
          // `{x = }` keeps the expression text "x " plus "=" plus the following space as the
          // literal "x = ", and repr becomes the default conversion.
          c->s = expr + "=" + after_eq;
          j->list.push_back(c);
          fv->op = 2;  // repr by default
        }
        bool explicit_conv = false;
        if (k < body.size() && body[k] == '!') {
          explicit_conv = true;
          char conv = k + 1 < body.size() ? body[k + 1] : 0;
          // k is at '!' and the next character chooses the conversion. k += 2 steps past both, so
          // `!r` leaves k on ':' or '}'.
          fv->op = conv == 's' ? 1 : conv == 'r' ? 2 : conv == 'a' ? 3 : -1;
          if (fv->op < 0) throw SyntaxErr{"f-string: invalid conversion character: expected 's', 'r', or 'a'", ln};
          k += 2;
        }
        if (k < body.size() && body[k] == ':') {
          // spec up to the matching '}'
          size_t s0 = k + 1;
          int d = 0;
          size_t e = s0;
          char q = 0;  // a quote open in a nested field, whose braces are text
          // Braces are counted so a nested field like `{x:{w}}` stays inside the spec. Quotes are
          // tracked only inside a nested field, where braces in a string are text.
          for (; e < body.size(); e++) {
            char ch = body[e];
            if (q) { if (ch == q) q = 0; continue; }
            if (d > 0 && (ch == '\'' || ch == '"')) q = ch;
            else if (ch == '{') d++;
            else if (ch == '}') { if (d == 0) break; d--; }
          }
          if (e >= body.size()) throw SyntaxErr{"f-string: expecting '}'", ln};
          fspec_depth++;
          // The spec is parsed recursively as an f-string body, one level deeper. In `{x:{w}}` the
          // spec "{w}" becomes a joined string holding the field w.
          fv->b = fstring(body.substr(s0, e - s0), ln, raw);
          fspec_depth--;
          if (self_doc && !explicit_conv) fv->op = 0;  // with a format spec, format() of the value itself
          k = e;
        }
        // After the expression, conversion and spec, the field must close with '}'.
        if (k >= body.size() || body[k] != '}') throw SyntaxErr{"f-string: expecting '}'", ln};
        j->list.push_back(fv);
        i = k + 1;
        continue;
      }
      if (ch == '}') {
        // A doubled '}' is a literal brace; a single one outside any field is an error.
        if (i + 1 < body.size() && body[i + 1] == '}') { lit += '}'; i += 2; continue; }
        throw SyntaxErr{"f-string: single '}' is not allowed", ln};
      }
      if (ch == '\\' && !raw && i + 1 < body.size()) {
        // a backslash before a brace escapes nothing: the brace still opens
        // or closes a field; \N{...} is one escape, braces and all
        size_t n = body[i + 1] == '{' || body[i + 1] == '}' ? 1 : 2;
        if (body[i + 1] == 'N' && i + 2 < body.size() && body[i + 2] == '{') {
          size_t close = body.find('}', i + 3);
          // \N{...} is kept whole in the literal, so its braces never open a field and
          // decode_escapes receives the full escape. A backslash before '{' or '}' appends only
          // the backslash.
          if (close != std::string::npos) n = close + 1 - i;
        }
        lit.append(body, i, n);
        i += n;
        continue;
      }
      // All other characters, and a raw string's backslashes, are copied as literal text.
      lit += ch;
      i++;
    }
    flush();
    return j;
  }
  Node* strings() {
    // sflags bit 1 marks bytes, 2 an f-string, 4 a raw string. Adjacent string tokens are joined,
    // and bytes and non-bytes may not mix.
    int ln = line();
    bool is_bytes = cur().sflags & 1;
    bool any_f = false;
    std::vector<Node*> parts;
    std::string acc;
    bool have_acc = false;
    while (cur().type == T_STRING) {
      const Token& tk = cur();
      if (bool(tk.sflags & 1) != is_bytes) fail("cannot mix bytes and nonbytes literals");
      if (tk.sflags & 2) {
        any_f = true;
        // Plain text gathered before an f-string becomes one constant before the f-string's own
        // parts.
        if (have_acc) {
          Node* c = mk(E_CONST_STR, ln);
          c->s = acc;
          parts.push_back(c);
          acc.clear();
          have_acc = false;
        }
        Node* j = fstring(tk.text, tk.line, tk.sflags & 4);
        // The f-string's parts are spliced in flat, so `"a" f"{x}" "b"` yields the parts "a", the
        // field x and "b" in a single joined node.
        for (Node* x : j->list) parts.push_back(x);
      } else {
        acc += tk.text;
        have_acc = true;
      }
      p++;
    }
    // With no f-string, the joined text becomes one str or bytes constant at the first token's
    // line.
    if (!any_f) {
      Node* c = mk(is_bytes ? E_CONST_BYTES : E_CONST_STR, ln);
      c->s = acc;
      return c;
    }
    if (have_acc) {
      Node* c = mk(E_CONST_STR, ln);
      c->s = acc;
      parts.push_back(c);
    }
    Node* j = mk(E_JOINED, ln);
    j->list = parts;
    return j;
  }
  Node* atom() {
    const Token& tk = cur();
    int ln = tk.line;
    switch (tk.type) {
      case T_NAME: {
        if (tk.text == "None") { p++; return mk(E_CONST_NONE, ln); }
        if (tk.text == "True") { p++; return mk(E_CONST_TRUE, ln); }
        if (tk.text == "False") { p++; return mk(E_CONST_FALSE, ln); }
        // A bare yield is valid only where yield_expr is called first, such as at the start of a
        // statement or right inside '('.
        if (tk.text == "yield") fail();
        Node* n = mk(E_NAME, ln);
        n->s = expect_name();
        // Records the token after print or exec, so fail() can recognise `print x`.
        if (n->s == "print" || n->s == "exec") after_legacy = p;
        return n;
      }
      case T_NUMBER: {
        // A nonzero sflags on a number token marks a float, and the literal keeps its source text.
        Node* n = mk(tk.sflags ? E_CONST_FLOAT : E_CONST_INT, ln);
        n->s = tk.text;
        p++;
        return n;
      }
      case T_STRING: return strings();
      case T_OP: break;
      default: fail();
    }
    if (accept_op("...")) return mk(E_CONST_ELLIPSIS, ln);
    if (accept_op("(")) {
      // `()` is the empty tuple; flag 1 marks it as parenthesized.
      if (accept_op(")")) {
        Node* n = mk(E_TUPLE, ln);
        n->flag = 1;
        return n;
      }
      if (is_name("yield")) {
        Node* y = yield_expr();
        expect_op(")");
        return y;
      }
      Node* e = star_or_namedexpr();
      // `(x for x in y)` is a generator expression; the closer is checked without a comma hint.
      if (is_name("for")) return comprehension(E_GENEXP, ln, e, ")");
      if (is_op(",")) {
        Node* tup = mk(E_TUPLE, ln);
        tup->flag = 1;
        tup->list.push_back(e);
        // `(a,)` and `(a, b)` become a parenthesized tuple with flag 1, so del and assignment
        // treat it as one target.
        display_rest(tup, ")");
        return tup;
      }
      close(")", e);
      // A lone starred item in brackets, as in `(*a)`, is refused.
      if (e->kind == E_STARRED) fail("cannot use starred expression here");
      if (e->kind == E_TUPLE) e->flag = 1;
      return e;
    }
    if (accept_op("[")) {
      Node* n = mk(E_LIST, ln);
      // `[]` is an empty list. A list display followed by `for` is turned into a list
      // comprehension in place.
      if (accept_op("]")) return n;
      Node* e = star_or_namedexpr();
      if (is_name("for")) {
        n->kind = E_LISTCOMP;
        return comprehension_into(n, e, "]");
      }
      n->list.push_back(e);
      display_rest(n, "]");
      return n;
    }
    if (accept_op("{")) {
      // `{}` is an empty dict, not a set. Keys go to list and values to list2, index for index; a
      // null key marks a ** entry.
      if (accept_op("}")) return mk(E_DICT, ln);
      // dict or set
      if (accept_op("**")) {
        Node* n = mk(E_DICT, ln);
        n->list.push_back(nullptr);
        n->list2.push_back(or_expr());
        if (is_name("for")) fail("dict unpacking cannot be used in dict comprehension");
        dict_rest(n);
        return n;
      }
      Node* e = star_or_namedexpr();
      // `{*a: 1}` is refused, since a starred item cannot be a key.
      if (e->kind == E_STARRED && is_op(":")) fail();
      if (accept_op(":")) {
        if (is_op("}") || is_op(",")) fail("expression expected after dictionary key and ':'");
        Node* v = test();
        if (is_name("for")) return comprehension(E_DICTCOMP, ln, e, "}", v);
        Node* n = mk(E_DICT, ln);
        n->list.push_back(e);
        n->list2.push_back(v);
        dict_rest(n);
        return n;
      }
      if (is_name("for")) return comprehension(E_SETCOMP, ln, e, "}");
      Node* n = mk(E_SET, ln);
      n->list.push_back(e);
      display_rest(n, "}");
      return n;
    }
    fail();
  }
  // The rest of a display after its first item: the items after commas up
  // to the closer (a trailing comma allowed).
  void display_rest(Node* n, const char* closer) {
    // A trailing comma before the closer is allowed.
    while (accept_op(",")) {
      if (is_op(closer)) break;
      // a later item, starred or not, then `for`: below
      n->list.push_back(is_op("*") ? starred() : star_or_namedexpr());
    }
    // in a list or a set: a comprehension whose target lost its brackets
    if (*closer != ')' && (is_name("for") || is_name("async")))
      fail("did you forget parentheses around the comprehension target?");
    // The first item is added before this is called, so the list is never empty and its last item
    // feeds the comma hint.
    close(closer, n->list.back());
  }
  // A comprehension of element e (and value v, a dict's), from its `for` to
  // the closer.
  Node* comprehension(NK kind, int ln, Node* e, const char* closer, Node* v = nullptr) {
    // For a dict comprehension, v is the value and goes to b; the key or element goes to a.
    Node* n = mk(kind, ln);
    n->b = v;
    return comprehension_into(n, e, closer);
  }
  Node* comprehension_into(Node* n, Node* e, const char* closer) {
    n->a = e;
    comp_for(n->list);
    // The closer is expected without a comma hint.
    expect_op(closer);
    return n;
  }
  void dict_rest(Node* n) {
    while (accept_op(",")) {
      if (is_op("}")) break;
      if (accept_op("**")) {
        // A ** entry adds a null key and puts its mapping among the values.
        n->list.push_back(nullptr);
        n->list2.push_back(or_expr());
        continue;
      }
      n->list.push_back(test());
      // Every non-** entry after the first needs a ':' between key and value.
      if (!is_op(":")) fail("':' expected after dictionary key");
      p++;
      if (is_op("}") || is_op(",")) fail("expression expected after dictionary key and ':'");
      n->list2.push_back(test());
    }
    // The comma hint looks at the last value; list2 always holds at least the first entry here.
    close("}", n->list2.empty() ? nullptr : n->list2.back());
  }
};

}  // namespace

Node* parse(Ast& ast, const std::vector<Token>& toks, int mode) {
  Parser ps(ast, toks);
  // Only this parser sets top, so only errors from the source's own tokens carry a token index.
  ps.top = true;
  // An S_PASS node is used only as the container: the parsed statements go into its list.
  Node* root = ast.make(S_PASS, 1);
  // Mode 2 reads one expression list, allowing blank lines before and after it, and wraps it in a
  // single S_EXPR. Anything left before EOF is an error.
  if (mode == 2) {
    while (ps.cur().type == T_NEWLINE) ps.p++;
    Node* e = ps.testlist_star();
    while (ps.cur().type == T_NEWLINE) ps.p++;
    if (ps.cur().type != T_EOF) ps.fail();
    Node* st = ast.make(S_EXPR, e->line);
    st->a = e;
    root->list.push_back(st);
    return root;
  }
  // Other modes read statements until EOF, skipping NEWLINE tokens of empty lines between them.
  while (ps.cur().type != T_EOF) {
    if (ps.cur().type == T_NEWLINE) { ps.p++; continue; }
    ps.statement(root->list);
  }
  return root;
}

}  // namespace pykit
