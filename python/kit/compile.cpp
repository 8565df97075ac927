// Compiler: scope analysis and bytecode generation from the syntax tree.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "python/kit/lexer.h"
#include "python/kit/opcodes.h"
#include "python/kit/pk.h"
#include "python/kit/utf8.h"

namespace pykit {

namespace {

// Comprehensions and lambdas get no kind of their own: they are SC_FUNC scopes, told apart by the
// Scope flags is_comp and is_lambda.
enum ScopeKind { SC_MODULE, SC_CLASS, SC_FUNC };
// Bits kept per name in Scope::flags and OR'd together by Scope::add, so one name can carry
// several. For example, a name read and then assigned in one function holds F_USE|F_ASSIGN, which
// is 17.
enum { F_ASSIGN = 1, F_PARAM = 2, F_GLOBAL = 4, F_NONLOCAL = 8, F_USE = 16 };
// The order matters: name_op indexes its ops table by these values. The rows are local, cell,
// free, explicit global, implicit global and name, so reordering the enum changes which opcodes
// get emitted.
enum Res { R_LOCAL, R_CELL, R_FREE, R_GLOBAL_EXPL, R_GLOBAL_IMPL, R_NAME };

// There is one Scope per module, class, def, lambda and comprehension. SymBuilder's walk fills
// flags, order and params. resolve then fills res, and add_free adds to cells and frees. finish
// runs last and turns captured function locals into R_CELL.
struct Scope {
  ScopeKind kind;
  std::string name, qualname;
  Scope* parent = nullptr;
  std::map<std::string, int> flags;
  // The order in which names were first seen. resolve goes through it, and Compiler::enter gives
  // local slots in this order after the parameters, so it decides the layout of varnames.
  std::vector<std::string> order;
  // Parameter names in calling order, as params() lays them out. A comprehension has exactly one,
  // ".0".
  std::vector<std::string> params;
  // cells holds names this scope binds and an inner scope captures; a class holds only __class__
  // here. frees holds names taken from outside, including names that only pass through this scope
  // on their way to a deeper one.
  std::set<std::string> cells, frees;
  // The resolution of each name in order, filled in by resolve and read by Compiler::enter and
  // name_op.
  std::map<std::string, int> res;
  std::vector<Scope*> children;
  // generator is set by a yield or by a generator expression, and makes leave add CO_GEN.
  bool generator = false, is_comp = false, is_lambda = false;
  // The line a scope starts on. It is the base of the line table, and it is the line reported when
  // a free name's binding check fails and no directive line is known.
  int firstline = 1;
  int comp_iter = 0;                     // inside a comprehension's iterable
  std::set<std::string> iter_names;      // a comprehension's loop variables
  std::map<std::string, int> directive;  // line of a name's first global or nonlocal
  // A name's first use appends it to order. Later uses only OR in the new bit, so the name keeps
  // its first position. For example, use(x) and then def(x) gives order [x] with flags
  // F_USE|F_ASSIGN.
  void add(const std::string& n, int f) {
    auto it = flags.find(n);
    if (it == flags.end()) {
      flags[n] = f;
      order.push_back(n);
    } else {
      it->second |= f;
    }
  }
};

// Names written as __name (not __name__) in a class body, and in what is
// nested in it, are the class's own: they become _Class__name, so that a
// subclass's __name is another. A def or class keeps its own name for
// __name__; what it is bound to (s2) is the private form.
struct Mangler {
  // Example: "__x" in class "Foo" becomes "_Foo__x". The name is returned unchanged when there is
  // no class, when it is shorter than three characters, when it does not start with "__", when it
  // ends with "__" (such as __init__), or when it holds a dot (a dotted import path).
  static std::string mangle(const std::string& n, const std::string& cls) {
    if (cls.empty() || n.size() < 3 || n[0] != '_' || n[1] != '_') return n;
    if (n.compare(n.size() - 2, 2, "__") == 0 || n.find('.') != std::string::npos) return n;
    return "_" + cls + n;
  }
  // Leading underscores of the class name are dropped, so in class _Foo the name __x becomes
  // _Foo__x. A class name made only of underscores gives an empty string, and mangle then leaves
  // every name in its body as written.
  static std::string class_part(const std::string& name) {
    size_t i = name.find_first_not_of('_');
    return i == std::string::npos ? std::string() : name.substr(i);
  }
  static void all(std::vector<Node*>& v, const std::string& cls) {
    for (Node* x : v) node(x, cls);
  }
  // The walk is recursive over every child slot, and check_stack guards against very deep trees.
  static void node(Node* n, const std::string& cls) {
    if (!n) return;
    check_stack();
    switch (n->kind) {
      // Attribute names (obj.__x) and parameter names are mangled as well as plain names.
      case E_NAME: case E_ATTR: case E_PARAM: n->s = mangle(n->s, cls); break;
      // This is the handler's "as" name. A handler without one has an empty s, which must stay
      // empty.
      case S_HANDLER: if (!n->s.empty()) n->s = mangle(n->s, cls); break;
      case S_GLOBAL: case S_NONLOCAL:
        for (auto& x : n->names) x = mangle(x, cls);
        break;
      // s stays the written name, used for __name__ and the scope name. s2 is set only when
      // mangling changes the name, so bound_name falls back to s otherwise.
      case S_FUNCDEF: case S_CLASSDEF: {
        std::string bound = mangle(n->s, cls);
        if (bound != n->s) n->s2 = bound;
        break;
      }
      default: break;
    }
    // The decorators, bases and keywords of a class are mangled with the outer class's name. Only
    // the body uses the new class's name. The a, b and c slots are not walked for a class.
    if (n->kind == S_CLASSDEF) {
      all(n->list2, cls);  // decorators, bases and keywords: outside the body
      all(n->list3, cls);
      all(n->list4, cls);
      all(n->list, class_part(n->s));
      return;
    }
    node(n->a, cls);
    node(n->b, cls);
    node(n->c, cls);
    all(n->list, cls);
    all(n->list2, cls);
    all(n->list3, cls);
    all(n->list4, cls);
  }
};
// The name a def or class statement binds.
static const std::string& bound_name(const Node* s) { return s->s2.empty() ? s->s : s->s2; }

// This is the first pass. It walks the statements, pushes a Scope for each def, class, lambda and
// comprehension, and records flags; then resolve and finish run. all owns the scopes. scopes maps
// each defining node to its Scope, which the Compiler later looks up with sym->scopes.at(node).
struct SymBuilder {
  std::vector<std::unique_ptr<Scope>> all;
  std::map<const Node*, Scope*> scopes;
  Scope* cur = nullptr;

  // qualname examples: def g inside def f at module level gives "f.<locals>.g", and method m
  // inside class C gives "C.m". The new scope becomes current, so every push needs a matching pop.
  Scope* push(ScopeKind k, const std::string& name, const Node* n, int line) {
    all.emplace_back(new Scope());
    Scope* s = all.back().get();
    s->kind = k;
    s->name = name;
    s->parent = cur;
    s->firstline = line;
    s->comp_iter = cur ? cur->comp_iter : 0;  // a scope inside a comprehension's iterable is in it too
    if (cur) {
      cur->children.push_back(s);
      if (cur->kind == SC_MODULE) s->qualname = name;
      else if (cur->kind == SC_CLASS) s->qualname = cur->qualname + "." + name;
      else s->qualname = cur->qualname + ".<locals>." + name;
    } else {
      s->qualname = name;
    }
    scopes[n] = s;
    cur = s;
    return s;
  }
  void pop() { cur = cur->parent; }

  // Records a binding in the current scope. Binding __debug__ in any form is refused here.
  void def(const std::string& n, int line) {
    if (n == "__debug__") throw SyntaxErr{"cannot assign to __debug__", line};
    cur->add(n, F_ASSIGN);
  }
  // super() inside a function also counts as a use of __class__. resolve then makes __class__
  // free, and add_free asks the enclosing class for a __class__ cell.
  void use(const std::string& n) {
    cur->add(n, F_USE);
    if (n == "super" && cur->kind == SC_FUNC) cur->add("__class__", F_USE);
  }

  void stmts(const std::vector<Node*>& v) {
    for (Node* s : v) stmt(s);
  }
  // Only plain names bind. An attribute or subscript target only reads its object and index, so
  // x.y = 1 leaves x a use, not a local.
  void target(Node* t) {
    switch (t->kind) {
      case E_NAME: def(t->s, t->line); break;
      case E_TUPLE: case E_LIST: for (Node* x : t->list) target(x); break;
      case E_STARRED: target(t->a); break;
      case E_ATTR: expr(t->a); break;
      case E_SUBSCR: expr(t->a); expr(t->b); break;
      default: break;
    }
  }
  // Default values are evaluated in the enclosing scope, so callers walk them before pushing the
  // function's scope.
  void args_defaults(Node* args) {
    for (Node* p : args->list)
      if (p->a) expr(p->a);
  }
  // Every parameter gets F_PARAM. The loops below then order the parameters by kind: flag 0 or 1
  // (positional, 1 being positional-only, as arg_counts shows), 3 keyword-only, 2 *args, 4
  // **kwargs. For example, def f(a, *r, k, **kw) gives params a, k, r, kw.
  void params(Node* args) {
    for (Node* p : args->list) {
      if (p->s == "__debug__") throw SyntaxErr{"cannot assign to __debug__", p->line};
      cur->add(p->s, F_PARAM);
    }
    // parameter order: positional, keyword-only, *args, **kwargs
    for (Node* p : args->list) if (p->flag <= 1) cur->params.push_back(p->s);
    for (Node* p : args->list) if (p->flag == 3) cur->params.push_back(p->s);
    for (Node* p : args->list) if (p->flag == 2) cur->params.push_back(p->s);
    for (Node* p : args->list) if (p->flag == 4) cur->params.push_back(p->s);
  }
  void stmt(Node* s) {
    check_stack();
    switch (s->kind) {
      // Decorators and defaults are read, and the name bound, in the enclosing scope; only the
      // parameters and body belong to the new scope. This order matches funcdef in the Compiler.
      case S_FUNCDEF:
        for (Node* d : s->list2) expr(d);
        args_defaults(s->a);
        def(bound_name(s), s->line);
        push(SC_FUNC, s->s, s, s->line);
        params(s->a);
        stmts(s->list);
        pop();
        break;
      // list2 holds the decorators, list3 the bases and list4 the keywords, all walked in the
      // enclosing scope before the body's scope is pushed.
      case S_CLASSDEF:
        for (Node* d : s->list2) expr(d);
        for (Node* b : s->list3) expr(b);
        for (Node* k : s->list4) expr(k->a);
        def(bound_name(s), s->line);
        push(SC_CLASS, s->s, s, s->line);
        stmts(s->list);
        pop();
        break;
      case S_RETURN: if (s->a) expr(s->a); break;
      case S_DELETE:
        for (Node* t : s->list) {
          if (t->kind == E_NAME && t->s == "__debug__") throw SyntaxErr{"cannot delete __debug__", t->line};
          target(t);
        }
        break;
      case S_ASSIGN:
        expr(s->a);
        for (Node* t : s->list) target(t);
        break;
      case S_AUGASSIGN:
        expr(s->b);
        // In a function, x += 1 therefore makes x local, so reading it before any assignment fails
        // rather than reaching a global.
        if (s->a->kind == E_NAME) def(s->a->s, s->line);  // (it counts as an assignment, not a use)
        else target(s->a);
        break;
      case S_ANNASSIGN:
        // a module's or class's annotation is evaluated (a comprehension in
        // it has a scope of its own); a function's never is, as in python3
        if (cur->kind != SC_FUNC) expr(s->c);
        if (s->b) expr(s->b);
        // With a value, or with a target that is not a name, the annotated target is treated as
        // stored. A bare "x: int" binds x in a function or class, even though no value is stored,
        // and binds nothing at module level.
        if (s->b || s->a->kind != E_NAME) target(s->a);
        else if (cur->kind != SC_MODULE) def(s->a->s, s->line);
        break;
      // The iterable is walked before the target, matching the order the Compiler evaluates them
      // in.
      case S_FOR:
        expr(s->b);
        target(s->a);
        stmts(s->list);
        stmts(s->list2);
        break;
      case S_WHILE: case S_IF:
        expr(s->a);
        stmts(s->list);
        stmts(s->list2);
        break;
      case S_WITH:
        for (Node* it : s->list) {
          expr(it->a);
          if (it->b) target(it->b);
        }
        stmts(s->list2);
        break;
      case S_RAISE:
        if (s->a) expr(s->a);
        if (s->b) expr(s->b);
        break;
      case S_TRY:
        stmts(s->list);
        for (Node* h : s->list2) {
          if (h->a) expr(h->a);
          if (!h->s.empty()) def(h->s, h->line);
          stmts(h->list);
        }
        stmts(s->list3);
        stmts(s->list4);
        break;
      case S_ASSERT:
        expr(s->a);
        if (s->b) expr(s->b);
        break;
      // "import a.b.c" binds only "a"; "import a.b.c as m" binds m.
      case S_IMPORT:
        for (Node* al : s->list) {
          if (!al->s2.empty()) def(al->s2, s->line);
          else def(al->s.substr(0, al->s.find('.')), s->line);
        }
        break;
      case S_IMPORTFROM:
        // "from m import *" binds no name known here.
        for (Node* al : s->list)
          if (al->s != "*") def(al->s2.empty() ? al->s : al->s2, s->line);
        break;
      case S_GLOBAL:
      case S_NONLOCAL: {
        bool global = s->kind == S_GLOBAL;
        const char* what = global ? "global" : "nonlocal";
        // The checks use only the flags recorded so far, so statement order matters. A name used,
        // assigned or made a parameter earlier in the same scope is refused.
        if (!global && cur->kind == SC_MODULE)
          throw SyntaxErr{"nonlocal declaration not allowed at module level", s->line};
        for (auto& n : s->names) {
          auto it = cur->flags.find(n);
          int f = it != cur->flags.end() ? it->second : 0;
          std::string q = "name '" + n + "' ";
          if (f & F_PARAM) throw SyntaxErr{q + "is parameter and " + what, s->line};
          if (f & F_USE) throw SyntaxErr{q + "is used prior to " + what + " declaration", s->line};
          if (f & F_ASSIGN) throw SyntaxErr{q + "is assigned to before " + what + " declaration", s->line};
          // A clash between global and nonlocal is reported at the line of the name's first
          // directive.
          if (f & (global ? F_NONLOCAL : F_GLOBAL))
            throw SyntaxErr{q + "is nonlocal and global", cur->directive.count(n) ? cur->directive[n] : s->line};
          if (!cur->directive.count(n)) cur->directive[n] = s->line;
          // At module level, global adds no flag, because resolve makes every module name an
          // implicit global anyway.
          if (cur->kind != SC_MODULE) cur->add(n, global ? F_GLOBAL : F_NONLOCAL);
        }
        break;
      }
      case S_EXPR: expr(s->a); break;
      default: break;
    }
  }
  // The counter stays above zero for the whole iterable, and push copies it into nested scopes, so
  // a walrus in a lambda inside the iterable is still refused.
  void comp_iter(Node* it) {
    cur->comp_iter++;
    expr(it);
    cur->comp_iter--;
  }
  // Collects every name a comprehension's loop target binds, including inside tuples and starred
  // parts, so a walrus can be checked against them.
  void comp_target(Node* t) {
    if (t->kind == E_NAME) cur->iter_names.insert(t->s);
    else if (t->kind == E_TUPLE || t->kind == E_LIST) for (Node* x : t->list) comp_target(x);
    else if (t->kind == E_STARRED) comp_target(t->a);
  }
  // Only the first iterable runs outside. The Compiler evaluates it in the enclosing code and
  // passes its iterator in as parameter ".0". For [x*y for x in a for y in b], a is walked in the
  // enclosing scope and b in the comprehension's scope.
  void comp(Node* e, const char* name) {
    // first iterable in the enclosing scope
    comp_iter(e->list[0]->b);
    push(SC_FUNC, name, e, e->line);
    cur->is_comp = true;
    // ".0" cannot be written as a source name. Being the only parameter, it gets slot 0, which
    // comprehension() reads with LOAD_FAST 0.
    cur->add(".0", F_PARAM);
    cur->params.push_back(".0");
    for (size_t i = 0; i < e->list.size(); i++) {
      Node* g = e->list[i];
      if (i > 0) comp_iter(g->b);
      comp_target(g->a);
      target(g->a);
      for (Node* c : g->list) expr(c);
    }
    if (e->a) expr(e->a);
    if (e->b) expr(e->b);
    if (e->kind == E_GENEXP) cur->generator = true;
    pop();
  }
  void expr(Node* e) {
    if (!e) return;
    check_stack();
    switch (e->kind) {
      case E_NAME: use(e->s); break;
      case E_JOINED: for (Node* x : e->list) expr(x); break;
      case E_FORMATTED: expr(e->a); if (e->b) expr(e->b); break;
      case E_BINOP: expr(e->a); expr(e->b); break;
      case E_UNARY: expr(e->a); break;
      case E_BOOLOP: for (Node* x : e->list) expr(x); break;
      case E_COMPARE: expr(e->a); for (Node* x : e->list) expr(x); break;
      case E_CALL:
        expr(e->a);
        for (Node* x : e->list) expr(x);
        for (Node* k : e->list2) expr(k->a);
        break;
      case E_ATTR: expr(e->a); break;
      case E_SUBSCR: expr(e->a); expr(e->b); break;
      case E_SLICE: expr(e->a); expr(e->b); expr(e->c); break;
      case E_STARRED: expr(e->a); break;
      case E_TUPLE: case E_LIST: case E_SET: for (Node* x : e->list) expr(x); break;
      case E_DICT:
        for (Node* x : e->list) expr(x);
        for (Node* x : e->list2) expr(x);
        break;
      case E_LISTCOMP: comp(e, "<listcomp>"); break;
      case E_SETCOMP: comp(e, "<setcomp>"); break;
      case E_DICTCOMP: comp(e, "<dictcomp>"); break;
      case E_GENEXP: comp(e, "<genexpr>"); break;
      case E_LAMBDA:
        args_defaults(e->a);
        push(SC_FUNC, "<lambda>", e, e->line);
        cur->is_lambda = true;
        params(e->a);
        expr(e->b);
        pop();
        break;
      case E_IFEXP: expr(e->a); expr(e->b); expr(e->c); break;
      // A yield anywhere in a function marks it as a generator. Inside a comprehension, yield is
      // refused, with the message naming the comprehension's kind.
      case E_YIELD: case E_YIELDFROM:
        if (cur->kind != SC_FUNC) throw SyntaxErr{"'yield' outside function", e->line};
        if (cur->is_comp) {
          const std::string& n = cur->name;
          throw SyntaxErr{std::string("'yield' inside ") +
                              (n == "<genexpr>" ? "generator expression"
                               : n == "<setcomp>" ? "set comprehension"
                               : n == "<dictcomp>" ? "dict comprehension"
                                                   : "list comprehension"),
                          e->line};
        }
        cur->generator = true;
        expr(e->a);
        break;
      // The value is walked first. The target then binds in the nearest scope that is not a
      // comprehension, and each comprehension scope in between gets F_GLOBAL when that scope is
      // the module, F_NONLOCAL otherwise. Example: in function g, [y := f(x) for x in a] gives g's
      // y F_ASSIGN and <listcomp>'s y F_NONLOCAL, so y becomes a cell of g.
      case E_NAMEDEXPR: {
        expr(e->b);
        const std::string& n = e->a->s;
        if (cur->comp_iter)
          throw SyntaxErr{"assignment expression cannot be used in a comprehension iterable expression", e->line};
        // in a comprehension the name binds in the enclosing function
        Scope* s = cur;
        for (; s->is_comp; s = s->parent)
          if (s->iter_names.count(n))
            throw SyntaxErr{"assignment expression cannot rebind comprehension iteration variable '" + n + "'",
                            e->line};
        if (s != cur && s->kind == SC_CLASS)
          throw SyntaxErr{"assignment expression within a comprehension cannot be used in a class body", e->line};
        if (s != cur) {
          s->add(e->a->s, F_ASSIGN);
          for (Scope* c = cur; c != s; c = c->parent)
            c->add(e->a->s, s->kind == SC_MODULE ? F_GLOBAL : F_NONLOCAL);
        } else {
          def(e->a->s, e->line);
        }
        break;
      }
      default: break;
    }
  }

  // ---- resolution ----
  static bool binds(Scope* s, const std::string& n) {
    auto it = s->flags.find(n);
    if (it == s->flags.end()) return false;
    int f = it->second;
    return (f & (F_ASSIGN | F_PARAM)) && !(f & (F_GLOBAL | F_NONLOCAL));
  }
  // Walks outward from s. Every function or class passed through records the name as free, which
  // is what lets the closure pass it down. A class supplies __class__ as a cell. The first
  // function that binds the name makes it a cell. Reaching the module, or the top, raises the
  // nonlocal error.
  void add_free(Scope* s, const std::string& n, int line) {
    // s uses n freely: find the binding function scope, passing through others
    for (Scope* p = s->parent; p; p = p->parent) {
      if (p->kind == SC_MODULE) break;
      if (p->kind == SC_CLASS) {
        if (n == "__class__") {
          p->cells.insert(n);
          return;
        }
        p->frees.insert(n);
        continue;
      }
      if (binds(p, n)) {
        p->cells.insert(n);
        return;
      }
      p->frees.insert(n);
      auto it = p->flags.find(n);
      if (it != p->flags.end() && (it->second & F_NONLOCAL)) continue;
    }
    throw SyntaxErr{"no binding for nonlocal '" + n + "' found", line};
  }
  // The nearest function scope that has an entry for the name decides. A global declaration there
  // answers no; a nonlocal or a binding answers yes; a mere use lets the search go on outward.
  // Class scopes are skipped, except that any class supplies __class__.
  bool visible(Scope* s, const std::string& n) {
    // is n bound in an enclosing function scope (classes skipped)?
    for (Scope* p = s->parent; p; p = p->parent) {
      if (p->kind == SC_MODULE) return false;
      if (p->kind == SC_CLASS) {
        if (n == "__class__") return true;
        continue;
      }
      auto it = p->flags.find(n);
      if (it != p->flags.end()) {
        if (it->second & F_GLOBAL) return false;
        if (it->second & F_NONLOCAL) return true;
        if (it->second & (F_ASSIGN | F_PARAM)) return true;
      }
    }
    return false;
  }
  // Parents resolve before children. The add_free calls made while a child resolves add cells to
  // ancestors whose res entries already exist, and finish turns those into R_CELL afterwards.
  // Example in a function: an assigned name is R_LOCAL, an unbound free name is R_GLOBAL_IMPL, and
  // a name declared global is R_GLOBAL_EXPL.
  void resolve(Scope* s) {
    for (auto& n : s->order) {
      int f = s->flags[n];
      int r;
      if (s->kind == SC_MODULE) {
        r = R_GLOBAL_IMPL;
      } else if (f & F_GLOBAL) {
        r = R_GLOBAL_EXPL;
      } else if (f & F_NONLOCAL) {
        r = R_FREE;
        add_free(s, n, s->directive.count(n) ? s->directive[n] : s->firstline);
        s->frees.insert(n);
      } else if (f & (F_ASSIGN | F_PARAM)) {
        // In a class body, bound names live in the class namespace, so they are R_NAME rather than
        // R_LOCAL.
        r = s->kind == SC_CLASS ? R_NAME : R_LOCAL;
      } else if (visible(s, n)) {
        r = R_FREE;
        add_free(s, n, s->firstline);
        s->frees.insert(n);
      } else {
        r = s->kind == SC_CLASS ? R_NAME : R_GLOBAL_IMPL;
      }
      s->res[n] = r;
    }
    for (Scope* c : s->children) resolve(c);
  }
  // Runs after every scope has resolved, so it sees every cell that any depth of nesting asked
  // for. Only function scopes turn R_LOCAL names into R_CELL.
  void finish(Scope* s) {
    // cells of function scopes: locals captured by inner functions
    for (auto& n : s->cells)
      if (s->kind == SC_FUNC && s->res.count(n) && s->res[n] == R_LOCAL) s->res[n] = R_CELL;
    for (Scope* c : s->children) finish(c);
  }
};

// ---- code generation ----

struct ExcEntry {
  uint32_t start, end;
  int label;
  uint32_t depth;
};

// An open protected region. close_range and resume_range move its start to cut gaps, so one Range
// can produce several ExcEntry rows.
struct Range {
  int label;
  int depth;
  uint32_t start;
};

enum FBKind { FB_WHILE, FB_FOR, FB_TRY, FB_FINALLY_TRY, FB_FINALLY_END, FB_HANDLER, FB_WITH };

// Something break, continue or return must undo when leaving it. Loops use the two labels; guarded
// blocks use range. finalbody is the try node whose list4 is the finally body to inline. name is a
// handler variable that gets cleared on exit.
struct FBlock {
  FBKind kind = FB_WHILE;
  int cont_label = -1, break_label = -1;
  int range = -1;  // index into ranges
  Node* finalbody = nullptr;
  std::string name;  // handler variable
};

// The state of one code object being compiled. Units are stacked in Compiler::units because nested
// defs compile in the middle of their parent. lines holds (pc, line) pairs. cellnames holds ncells
// cells followed by the frees. labels map label ids to pcs (-1 until bound). fixups lists the
// jumps to patch.
struct Unit {
  Scope* sc;
  std::vector<uint32_t> code;
  std::vector<std::pair<uint32_t, int>> lines;
  V consts = 0, names = 0;
  std::map<std::string, int> name_idx;
  std::map<std::string, int> var_idx;
  std::vector<std::string> varnames;
  std::vector<std::string> cellnames;  // cells then frees
  int ncells = 0;
  int depth = 0, maxdepth = 0;
  std::vector<ExcEntry> exct;
  std::vector<Range> ranges;
  std::vector<FBlock> fblocks;
  std::vector<int> labels;
  std::vector<std::pair<uint32_t, int>> fixups;
  int line = 0;
};

// The net stack change of each instruction, used by emit to find maxdepth. For a jump, this is its
// fall-through effect; code at a jump target corrects u->depth by hand. Examples: CALL 2 is -2;
// BUILD_MAP 3 is -5; MAKE_FUNCTION 5 is -2, since bits 1, 2 and 4 each add one operand; UNPACK_EX
// for a, *b, c is 1 | 1 << 8, which is +2.
int stack_effect(int op, uint32_t arg) {
  switch (op) {
    case POP_TOP: return -1;
    case DUP_TOP: return 1;
    case DUP_TOP_TWO: return 2;
    case LOAD_CONST: case LOAD_NONE: case LOAD_TRUE: case LOAD_FALSE: case LOAD_INT:
    case LOAD_FAST: case LOAD_DEREF: case LOAD_CLOSURE: case LOAD_CLASSDEREF: case LOAD_GLOBAL:
    case LOAD_NAME: case LOAD_ASSERTION_ERROR: case LOAD_BUILD_CLASS: return 1;
    case STORE_FAST: case STORE_DEREF: case STORE_GLOBAL: case STORE_NAME: return -1;
    case STORE_ATTR: return -2;
    case DELETE_ATTR: return -1;
    case LOAD_METHOD: return 1;
    case CALL_METHOD: return -int(arg) - 1;
    case CALL_METHOD_KW: return -int(arg) - 2;
    case CALL: return -int(arg);
    case CALL_KW: return -int(arg) - 1;
    // The low bit of the arg adds one more operand popped: the keyword dict.
    case CALL_EX: return -1 - int(arg & 1);
    case BINARY: case INPLACE: case COMPARE: case SUBSCR: return -1;
    case STORE_SUBSCR: return -3;
    case DELETE_SUBSCR: return -2;
    case BUILD_TUPLE: case BUILD_LIST: case BUILD_SET: case BUILD_SLICE: case BUILD_STRING:
      return 1 - int(arg);
    case BUILD_MAP: return 1 - 2 * int(arg);
    case LIST_APPEND: case SET_ADD: case LIST_EXTEND: case SET_UPDATE: case DICT_UPDATE:
    case DICT_MERGE: return -1;
    case MAP_ADD: return -2;
    case UNPACK_SEQUENCE: return int(arg) - 1;
    case UNPACK_EX: return int(arg & 0xff) + int(arg >> 8);
    case POP_JUMP_IF_FALSE: case POP_JUMP_IF_TRUE: return -1;
    case JUMP_IF_FALSE_OR_POP: case JUMP_IF_TRUE_OR_POP: return -1;
    case FOR_ITER: return 1;
    case RETURN_VALUE: return -1;
    case YIELD_FROM: return -1;
    case MAKE_FUNCTION: return -int(__builtin_popcount(arg & 7));
    case RAISE: return -int(arg);
    case RERAISE: return -int(arg) - 2;
    case POP_EXCEPT: return -1;
    case BEFORE_WITH: return 1;
    case WITH_EXIT: return -1;
    case WITH_EXCEPT: return -3;
    case IMPORT_NAME: return -1;
    case IMPORT_FROM: return 1;
    case IMPORT_STAR: return -1;
    // Arg bit 4 means a format spec was pushed, which this instruction also pops.
    case FORMAT_VALUE: return (arg & 4) ? -1 : 0;
    case PRINT_EXPR: return -1;
    default: return 0;
  }
}

// The second pass. enter starts a Unit for a scope, and leave turns it into a Code object and
// resumes the parent Unit, so a nested def is compiled entirely between two of its parent's
// instructions. sym must hold a finished SymBuilder before any scope is entered.
struct Compiler {
  V keep;  // heap list holding every constant made, so the collector sees them
  V filename;
  SymBuilder* sym;
  std::vector<Unit*> units;
  Unit* u = nullptr;
  // 0 for a file (a module docstring is taken), 1 for interactive input (top-level expression
  // statements print), 2 for a single expression that is returned.
  int mode = 0;

  [[noreturn]] void err(const std::string& m, int line) { throw SyntaxErr{m, line}; }

  // ---- emission ----
  int new_label() {
    // A label starts unbound at -1. Jumps to it may be emitted before bind, because leave patches
    // them.
    u->labels.push_back(-1);
    return int(u->labels.size()) - 1;
  }
  void bind(int l) { u->labels[l] = int(u->code.size()); }
  void set_line(int line) { u->line = line; }
  // Args must fit in 24 bits; LOAD_INT is exempt, since int_const masks its arg to 24 bits itself.
  // A new line entry is added only when the line changes. If the last entry has no instruction
  // under it yet, it is rewritten instead, so no empty runs appear.
  void emit(int op, uint32_t arg = 0) {
    if (arg >= (1u << 24) && op != LOAD_INT) err("too many constants or names", u->line);
    if (u->lines.empty() || u->lines.back().second != u->line) {
      if (!u->lines.empty() && u->lines.back().first == u->code.size())
        u->lines.back().second = u->line;
      else
        u->lines.push_back({uint32_t(u->code.size()), u->line});
    }
    u->code.push_back(INS(op, arg));
    u->depth += stack_effect(op, arg);
    if (u->depth > u->maxdepth) u->maxdepth = u->depth;
  }
  // Emitted with arg 0 and recorded in fixups. leave replaces the arg with the label's absolute
  // pc.
  void emit_jump(int op, int label) {
    u->fixups.push_back({uint32_t(u->code.size()), label});
    emit(op, 0);
  }
  // Reuses an existing constant when it is the same object, or has the same kind and type and an
  // equal value: str and bytes by content, floats by value and sign (so 0.0 and -0.0 stay two
  // constants), and big ints by comparison. The search is linear over the unit's constants.
  int add_const(V v) {
    List* l = P<List>(u->consts);
    for (uint32_t i = 0; i < l->len; i++) {
      V c = l->items[i];
      if (c == v) return int(i);
      if (kind_of(c) == kind_of(v) && type_of(c) == type_of(v)) {
        uint8_t k = kind_of(c);
        if ((k == K_STR || k == K_BYTES) && str_eq(c, v)) return int(i);
        if (k == K_FLOAT && P<Float>(c)->d == P<Float>(v)->d &&
            std::signbit(P<Float>(c)->d) == std::signbit(P<Float>(v)->d))
          return int(i);
        if (k == K_BIGINT && !is_small(c) && !is_small(v) && int_cmp(c, v) == 0) return int(i);
      }
    }
    // a str constant is compared and looked up often: its hash is known from the start
    if (kind_of(v) == K_STR) str_hash(v);
    list_push(u->consts, v);
    return int(l->len - 1);
  }
  // Names are interned and deduplicated through name_idx, so each distinct name has one index per
  // unit.
  int add_name(const std::string& n) {
    auto it = u->name_idx.find(n);
    if (it != u->name_idx.end()) return it->second;
    int i = int(P<List>(u->names)->len);
    list_push(u->names, intern(n.data(), n.size()));
    u->name_idx[n] = i;
    return i;
  }
  void load_const_str(const std::string& s) { emit(LOAD_CONST, add_const(mkstr(s))); }

  // ---- units ----
  void enter(Scope* sc) {
    Unit* nu = new Unit();
    nu->sc = sc;
    units.push_back(nu);
    u = nu;
    u->consts = mklist(0);
    list_push(keep, u->consts);
    u->names = mklist(0);
    list_push(keep, u->names);
    u->line = sc->firstline;
    if (sc->kind == SC_FUNC) {
      for (auto& p : sc->params) {
        u->var_idx[p] = int(u->varnames.size());
        u->varnames.push_back(p);
      }
      for (auto& n : sc->order) {
        int r = sc->res[n];
        if ((r == R_LOCAL || r == R_CELL) && !u->var_idx.count(n)) {
          u->var_idx[n] = int(u->varnames.size());
          u->varnames.push_back(n);
        }
      }
    }
    // cells and frees are std::sets, so both parts of cellnames are in sorted order. make_closure
    // depends on the frees part of this order.
    for (auto& c : sc->cells) u->cellnames.push_back(c);
    u->ncells = int(u->cellnames.size());
    for (auto& f : sc->frees)
      if (!sc->cells.count(f)) u->cellnames.push_back(f);
  }
  // A linear search, giving the index of the name in cellnames as used by the deref opcodes. A
  // missing name stops compilation with an internal error.
  int deref_index(const std::string& n) {
    for (size_t i = 0; i < u->cellnames.size(); i++)
      if (u->cellnames[i] == n) return int(i);
    err("internal error: no cell for " + n, u->line);
  }
  // Builds the Code object from the current Unit, then frees the Unit and makes its parent current
  // again. The Code object goes into keep before the allocations that follow.
  V leave(int argcount, int posonly, int kwonly, int flags) {
    // resolve jumps
    for (auto& f : u->fixups) {
      int target = u->labels[f.second];
      u->code[f.first] = INS(ins_op(u->code[f.first]), target);
    }
    Scope* sc = u->sc;
    Code* c = alloc<Code>(K_CODE, &t_code);
    V cv = VP(c);
    list_push(keep, cv);
    c->name = intern(sc->name.data(), sc->name.size());
    c->qualname = mkstr(sc->qualname);
    c->filename = filename;
    List* cl = P<List>(u->consts);
    c->consts = mktuple(cl->len);
    for (uint32_t i = 0; i < cl->len; i++) P<Tuple>(c->consts)->items[i] = cl->items[i];
    List* nl = P<List>(u->names);
    c->names = mktuple(nl->len);
    for (uint32_t i = 0; i < nl->len; i++) P<Tuple>(c->names)->items[i] = nl->items[i];
    // each tuple filled while only this frame holds it (interning allocates)
    V vn = mktuple(uint32_t(u->varnames.size()));
    for (size_t i = 0; i < u->varnames.size(); i++)
      P<Tuple>(vn)->items[i] = intern(u->varnames[i].data(), u->varnames[i].size());
    c->varnames = vn;
    V cn = mktuple(uint32_t(u->cellnames.size()));
    for (size_t i = 0; i < u->cellnames.size(); i++)
      P<Tuple>(cn)->items[i] = intern(u->cellnames[i].data(), u->cellnames[i].size());
    c->cellnames = cn;
    c->code = raw_alloc(u->code.size() * 4, false);
    memcpy(c->code->data, u->code.data(), u->code.size() * 4);
    c->ncode = uint32_t(u->code.size());
    c->argcount = uint16_t(argcount);
    c->posonly = uint16_t(posonly);
    c->kwonly = uint16_t(kwonly);
    c->nlocals = uint16_t(u->varnames.size());
    c->ncells = uint16_t(u->ncells);
    c->nfree = uint16_t(u->cellnames.size() - u->ncells);
    // Four slots are added on top of the computed maximum depth.
    c->stacksize = uint16_t(u->maxdepth + 4);
    c->firstline = uint16_t(sc->firstline);
    c->flags = uint16_t(flags | (sc->generator ? CO_GEN : 0));
    // line table: pairs of varints (pc delta, zigzag line delta)
    std::string lt;
    auto put = [&](uint64_t v) { put_varint(lt, v); };
    uint32_t lpc = 0;
    int lline = sc->firstline;
    for (auto& pr : u->lines) {
      put(pr.first - lpc);
      int64_t d = pr.second - lline;
      put(uint64_t((d << 1) ^ (d >> 63)));
      lpc = pr.first;
      lline = pr.second;
    }
    c->lines = mkbytes(lt.data(), lt.size());
    // exception table
    c->nexct = uint16_t(u->exct.size());
    if (!u->exct.empty()) {
      Raw* r = raw_alloc(u->exct.size() * 16, false);
      uint32_t* w = reinterpret_cast<uint32_t*>(r->data);
      for (size_t i = 0; i < u->exct.size(); i++) {
        w[i * 4] = u->exct[i].start;
        w[i * 4 + 1] = u->exct[i].end;
        w[i * 4 + 2] = uint32_t(u->labels[u->exct[i].label]);
        w[i * 4 + 3] = u->exct[i].depth;
      }
      c->exct = VP(r);
    }
    // cells that are parameters
    bool any = false;
    for (int i = 0; i < u->ncells; i++)
      if (u->var_idx.count(u->cellnames[i])) any = true;
    if (any) {
      Raw* r = raw_alloc(u->ncells * 2, false);
      int16_t* m = reinterpret_cast<int16_t*>(r->data);
      for (int i = 0; i < u->ncells; i++) {
        auto it = u->var_idx.find(u->cellnames[i]);
        m[i] = it == u->var_idx.end() ? -1 : int16_t(it->second);
      }
      c->cell2arg = VP(r);
    }
    units.pop_back();
    delete u;
    u = units.empty() ? nullptr : units.back();
    return cv;
  }

  // ---- exception ranges ----
  int open_range(int label, int depth) {
    u->ranges.push_back(Range{label, depth, uint32_t(u->code.size())});
    return int(u->ranges.size()) - 1;
  }
  // Writes a row for [start, here) only when it is not empty, then moves start to here so the same
  // code is never covered twice. Example: a range opened at pc 10 and closed at pc 14 gives the
  // row 10..14.
  void close_range(int r) {
    Range& rg = u->ranges[r];
    uint32_t here = uint32_t(u->code.size());
    if (here > rg.start) u->exct.push_back(ExcEntry{rg.start, here, rg.label, uint32_t(rg.depth)});
    rg.start = here;
  }
  // Starts covering again from here, leaving a gap for the code emitted since the last close, such
  // as a return's clean-up.
  void resume_range(int r) { u->ranges[r].start = uint32_t(u->code.size()); }
  // Code whose exceptions go to the handler at `label`, which finds the stack
  // `depth` deep, inside the block fb (what break, continue and return undo
  // on their way out of it).
  template <class Inner>
  void guarded(FBlock fb, int label, int depth, Inner inner) {
    // The range opens before inner runs, and inner's own ranges close before it does, so rows for
    // nested regions are appended before the enclosing region's last row.
    fb.range = open_range(label, depth);
    u->fblocks.push_back(fb);
    inner();
    u->fblocks.pop_back();
    close_range(fb.range);
  }
  // A handler's code starts with the stack as deep as the unwinder leaves it.
  void handler_depth(int depth) {
    u->depth = depth;
    if (u->depth > u->maxdepth) u->maxdepth = u->depth;
  }

  // ---- names ----
  void name_op(const std::string& n, int kind /*0 load 1 store 2 del*/) {
    Scope* sc = u->sc;
    auto it = sc->res.find(n);
    int r = it == sc->res.end() ? (sc->kind == SC_FUNC ? R_GLOBAL_IMPL : R_NAME) : it->second;
    if (sc->kind == SC_MODULE) r = R_NAME;  // module code may run with separate locals (exec)
    if (sc->kind == SC_CLASS && r == R_GLOBAL_IMPL) r = R_NAME;
    if (sc->kind == SC_CLASS && r == R_FREE && kind == 0) {
      emit(LOAD_CLASSDEREF, deref_index(n));
      return;
    }
    static const int ops[][3] = {
        {LOAD_FAST, STORE_FAST, DELETE_FAST},     {LOAD_DEREF, STORE_DEREF, DELETE_DEREF},
        {LOAD_DEREF, STORE_DEREF, DELETE_DEREF},  {LOAD_GLOBAL, STORE_GLOBAL, DELETE_GLOBAL},
        {LOAD_GLOBAL, STORE_GLOBAL, DELETE_GLOBAL}, {LOAD_NAME, STORE_NAME, DELETE_NAME}};
    // The row is the Res value, the column is load, store or delete.
    int op = ops[r][kind];
    switch (r) {
      case R_LOCAL: emit(op, u->var_idx.at(n)); break;
      case R_CELL: case R_FREE: emit(op, deref_index(n)); break;
      default: emit(op, add_name(n)); break;
    }
  }

  // ---- statements ----
  void body(const std::vector<Node*>& v) {
    for (Node* s : v) stmt(s);
  }
  // A loop's body, where continue goes back to ltop and break on to lend,
  // then the jump back to ltop.
  void loop_body(FBKind kind, int ltop, int lend, const std::vector<Node*>& v) {
    FBlock fb;
    fb.kind = kind;
    fb.cont_label = ltop;
    fb.break_label = lend;
    u->fblocks.push_back(fb);
    body(v);
    u->fblocks.pop_back();
    emit_jump(JUMP_BACK, ltop);
  }
  // An if's or a loop's else branch at lelse, then the statement's end.
  void else_then_end(int lelse, const std::vector<Node*>& v, int lend) {
    bind(lelse);
    body(v);
    bind(lend);
  }

  // Only a first statement that is a plain string expression counts; an f-string is E_JOINED and
  // does not.
  bool is_docstring(const std::vector<Node*>& v) {
    return !v.empty() && v[0]->kind == S_EXPR && v[0]->a->kind == E_CONST_STR;
  }

  // The fblocks are saved and restored because FB_FINALLY_TRY truncates them while its finally
  // body is inlined. That way a break or return inside that inlined body unwinds only the outer
  // blocks. Each block's range is closed so the clean-up code lies outside its own handler;
  // callers reopen it with resume_ranges afterwards.
  void unwind(int upto, bool is_return) {
    // Emits the clean-up of fblocks from the innermost to index upto (exclusive).
    // With is_return the return value is on top of the stack.
    std::vector<FBlock> saved = u->fblocks;
    for (int i = int(u->fblocks.size()) - 1; i >= upto; i--) {
      FBlock fb = u->fblocks[i];
      if (fb.range >= 0) close_range(fb.range);
      switch (fb.kind) {
        case FB_WHILE: break;
        case FB_FOR:
          // A return inside a for loop: [it, ret] becomes [ret, it] after ROT_TWO, then POP_TOP
          // drops the iterator.
          if (is_return) { emit(ROT_TWO); emit(POP_TOP); }
          else emit(POP_TOP);
          break;
        case FB_TRY: break;
        case FB_FINALLY_TRY: {
          u->fblocks.resize(i);
          body(fb.finalbody->list4);
          break;
        }
        case FB_FINALLY_END:
          // A finally body running for an exception has [prev, exc] beneath the return value.
          // ROT_THREE gives [ret, prev, exc]; then exc is dropped and POP_EXCEPT takes prev.
          if (is_return) {
            emit(ROT_THREE);  // [ret, prev, exc]
            emit(POP_TOP);
            emit(POP_EXCEPT);
          } else {
            emit(POP_TOP);
            emit(POP_EXCEPT);
          }
          break;
        // In a handler body the caught exception was already stored or popped, so only the value
        // POP_EXCEPT takes is left. The "as" name is then set to None and deleted, as on a normal
        // exit from the handler.
        case FB_HANDLER:
          if (is_return) emit(ROT_TWO);
          emit(POP_EXCEPT);
          if (!fb.name.empty()) {
            emit(LOAD_NONE);
            name_op(fb.name, 1);
            name_op(fb.name, 2);
          }
          break;
        // WITH_EXIT consumes the operand BEFORE_WITH left beneath the body.
        case FB_WITH:
          if (is_return) emit(ROT_TWO);
          emit(WITH_EXIT);
          break;
      }
    }
    u->fblocks = saved;
  }
  // Reopens the ranges of the blocks from upto inwards, so code after the return or jump is
  // protected again.
  void resume_ranges(int upto) {
    for (int i = int(u->fblocks.size()) - 1; i >= upto; i--)
      if (u->fblocks[i].range >= 0) resume_range(u->fblocks[i].range);
  }

  void stmt(Node* s) {
    check_stack();
    set_line(s->line);
    switch (s->kind) {
      case S_EXPR:
        // Only the top-level unit in interactive mode prints; nested units never do.
        if (mode == 1 && u->sc->kind == SC_MODULE && units.size() == 1) {
          expr(s->a);
          emit(PRINT_EXPR);
          return;
        }
        // An expression statement that is just a constant (kinds from E_CONST_INT through
        // E_CONST_ELLIPSIS), such as a string that is not a docstring, emits nothing.
        if (s->a->kind >= E_CONST_INT && s->a->kind <= E_CONST_ELLIPSIS) return;
        expr(s->a);
        emit(POP_TOP);
        break;
      case S_PASS: break;
      case S_ASSIGN:
        // For a = b = v, the value is evaluated once and duplicated for every target but the last;
        // targets are stored left to right.
        if (s->list.size() == 1 && swap_assign(s->list[0], s->a)) break;
        expr(s->a);
        for (size_t i = 0; i < s->list.size(); i++) {
          if (i + 1 < s->list.size()) emit(DUP_TOP);
          store(s->list[i]);
        }
        break;
      case S_AUGASSIGN: augassign(s); break;
      case S_ANNASSIGN:
        // Outside functions the annotation is evaluated and discarded, matching what SymBuilder
        // walked; inside functions it is never evaluated.
        if (u->sc->kind != SC_FUNC) {
          expr(s->c);
          emit(POP_TOP);
        }
        if (s->b) {
          expr(s->b);
          store(s->a);
        }
        break;
      case S_DELETE:
        for (Node* t : s->list) del(t);
        break;
      case S_RETURN: {
        if (u->sc->kind != SC_FUNC) err("'return' outside function", s->line);
        // unwind's pops change the tracked depth only along this path. Restoring d keeps the code
        // after the return, which is reached only through labels, at the right depth.
        int d = u->depth;
        if (s->a) expr(s->a);
        else emit(LOAD_NONE);
        unwind(0, true);
        emit(RETURN_VALUE);
        resume_ranges(0);
        u->depth = d;
        break;
      }
      // Only the blocks inside the nearest loop are unwound, never the loop's own block. A break
      // out of a for pops the iterator itself; a continue leaves it for FOR_ITER.
      case S_BREAK: case S_CONTINUE: {
        int li = -1;
        for (int i = int(u->fblocks.size()) - 1; i >= 0; i--)
          if (u->fblocks[i].kind == FB_WHILE || u->fblocks[i].kind == FB_FOR) { li = i; break; }
        if (li < 0)
          err(s->kind == S_BREAK ? "'break' outside loop" : "'continue' not properly in loop", s->line);
        int d = u->depth;
        unwind(li + 1, false);
        if (s->kind == S_BREAK) {
          if (u->fblocks[li].kind == FB_FOR) emit(POP_TOP);
          emit_jump(JUMP, u->fblocks[li].break_label);
        } else {
          emit_jump(JUMP_BACK, u->fblocks[li].cont_label);  // a loop that only continues still polls
        }
        resume_ranges(li + 1);
        u->depth = d;
        break;
      }
      case S_IF: {
        int lelse = new_label(), lend = new_label();
        jump_if(s->a, false, lelse);
        body(s->list);
        // The jump over the else branch is emitted only when there is an else.
        if (!s->list2.empty()) emit_jump(JUMP, lend);
        else_then_end(lelse, s->list2, lend);
        break;
      }
      case S_WHILE: {
        int ltop = new_label(), lelse = new_label(), lend = new_label();
        bind(ltop);
        // A false condition leads to the else branch; a break jumps to lend and skips it.
        jump_if(s->a, false, lelse);
        loop_body(FB_WHILE, ltop, lend, s->list);
        else_then_end(lelse, s->list2, lend);
        break;
      }
      case S_FOR: {
        int ltop = new_label(), lexit = new_label(), lend = new_label();
        // When exhausted, FOR_ITER jumps to lexit and leaves neither the iterator nor an item, so
        // the depth there is two below the in-loop depth, back to where it was before the
        // iterable.
        expr(s->b);
        emit(GET_ITER);
        bind(ltop);
        emit_jump(FOR_ITER, lexit);
        int d_in = u->depth;  // iterator + item
        store(s->a);
        loop_body(FB_FOR, ltop, lend, s->list);
        u->depth = d_in - 2;
        else_then_end(lexit, s->list2, lend);
        break;
      }
      case S_TRY: try_stmt(s); break;
      case S_WITH: with_stmt(s, 0); break;
      case S_RAISE:
        if (s->a) expr(s->a);
        if (s->b) expr(s->b);
        // The arg is the number of operands pushed: 0, 1 or 2.
        emit(RAISE, s->a ? (s->b ? 2 : 1) : 0);
        break;
      case S_ASSERT: {
        int l = new_label();
        // A true test jumps past the raise. A message becomes the single argument of the
        // AssertionError call.
        jump_if(s->a, true, l);
        emit(LOAD_ASSERTION_ERROR);
        if (s->b) {
          expr(s->b);
          emit(CALL, 1);
        }
        emit(RAISE, 1);
        bind(l);
        break;
      }
      case S_GLOBAL: case S_NONLOCAL: break;
      case S_FUNCDEF: funcdef(s); break;
      case S_CLASSDEF: classdef(s); break;
      case S_IMPORT:
        // IMPORT_NAME takes 0 and None as its two operands. With an alias on a dotted path,
        // IMPORT_FROM walks from the module IMPORT_NAME leaves down each later part, each step
        // replacing the previous module on the stack, and the last one is stored. Without an
        // alias, the first part is bound.
        for (Node* al : s->list) {
          emit(LOAD_INT, 0);
          emit(LOAD_NONE);
          emit(IMPORT_NAME, add_name(al->s));
          if (!al->s2.empty()) {
            size_t pos = al->s.find('.');
            while (pos != std::string::npos) {
              size_t nx = al->s.find('.', pos + 1);
              std::string part = al->s.substr(pos + 1, nx == std::string::npos ? std::string::npos : nx - pos - 1);
              emit(IMPORT_FROM, add_name(part));
              emit(ROT_TWO);
              emit(POP_TOP);
              pos = nx;
            }
            name_op(al->s2, 1);
          } else {
            name_op(al->s.substr(0, al->s.find('.')), 1);
          }
        }
        break;
      case S_IMPORTFROM: {
        // s->op is the first operand. The names being imported form a constant tuple; each
        // IMPORT_FROM pushes one of them above the module, which is popped at the end.
        emit(LOAD_INT, s->op);
        if (s->list.size() == 1 && s->list[0]->s == "*") {
          V t = mktuple(1);
          P<Tuple>(t)->items[0] = mkstr("*");
          emit(LOAD_CONST, add_const(t));
          emit(IMPORT_NAME, add_name(s->s));
          if (u->sc->kind == SC_FUNC) err("import * only allowed at module level", s->line);
          emit(IMPORT_STAR);
          break;
        }
        V t = mktuple(uint32_t(s->list.size()));
        for (size_t i = 0; i < s->list.size(); i++) P<Tuple>(t)->items[i] = mkstr(s->list[i]->s);
        emit(LOAD_CONST, add_const(t));
        emit(IMPORT_NAME, add_name(s->s));
        for (Node* al : s->list) {
          emit(IMPORT_FROM, add_name(al->s));
          name_op(al->s2.empty() ? al->s : al->s2, 1);
        }
        emit(POP_TOP);
        break;
      }
      default: err("unsupported statement", s->line);
    }
  }

  // With finally, the protected part (the body, plus any except clauses) runs with its finally
  // body inlined on the normal path, then jumps to lend. The handler at lf finds two values above
  // d and runs the finally body again under its own range, then reraises. return and break inline
  // it once more through unwind.
  void try_stmt(Node* s) {
    if (s->flag) {  // finally
      int d = u->depth;
      int lf = new_label(), lc = new_label(), lend = new_label();
      FBlock fb;
      fb.kind = FB_FINALLY_TRY;
      fb.finalbody = s;
      guarded(fb, lf, d, [&] {
        if (!s->list2.empty()) try_except(s);
        else body(s->list);
      });
      body(s->list4);
      emit_jump(JUMP, lend);
      bind(lf);
      handler_depth(d + 2);
      FBlock fe;
      fe.kind = FB_FINALLY_END;
      guarded(fe, lc, d + 1, [&] { body(s->list4); });
      emit(RERAISE, 0);
      cleanup_then_end(lc, lend, d);
      return;
    }
    try_except(s);
  }

  // The body is guarded with handler lh at depth d. The else body runs after the range closes, so
  // its exceptions are not caught here. The clauses run under range cr, whose handler lc cleans up
  // an exception raised inside them.
  void try_except(Node* s) {
    int d = u->depth;
    int lh = new_label(), lc = new_label(), lend = new_label();
    FBlock fb;
    fb.kind = FB_TRY;
    guarded(fb, lh, d, [&] { body(s->list); });
    body(s->list3);
    emit_jump(JUMP, lend);
    bind(lh);
    handler_depth(d + 2);
    int cr = open_range(lc, d + 1);
    bool bare = false;
    for (Node* h : s->list2) {
      set_line(h->line);
      if (bare) err("default 'except:' must be last", h->line);
      int lnext = new_label();
      // EXC_MATCH has no stack effect in stack_effect, so it leaves a value that the conditional
      // jump pops, keeping the exception underneath.
      if (h->a) {
        expr(h->a);
        emit(EXC_MATCH);
        emit_jump(POP_JUMP_IF_FALSE, lnext);
      } else {
        bare = true;
      }
      // Storing or popping the exception leaves one value above d: the one POP_EXCEPT takes at the
      // end of the clause.
      if (!h->s.empty()) name_op(h->s, 1);
      else emit(POP_TOP);
      FBlock hb;
      hb.kind = FB_HANDLER;
      hb.name = h->s;
      hb.range = cr;
      u->fblocks.push_back(hb);
      body(h->list);
      u->fblocks.pop_back();
      // Handled: what follows restores the exception state itself, so it
      // lies outside the range whose handler would restore it again.
      close_range(cr);
      emit(POP_EXCEPT);
      if (!h->s.empty()) {
        emit(LOAD_NONE);
        name_op(h->s, 1);
        name_op(h->s, 2);
      }
      emit_jump(JUMP, lend);
      bind(lnext);
      resume_range(cr);
      // The next clause starts as the handler did, with two values above d.
      u->depth = d + 2;
    }
    close_range(cr);
    // When no clause matched and none was bare, the exception is raised again.
    if (!bare) emit(RERAISE, 0);
    cleanup_then_end(lc, lend, d);
  }

  // A try's cleanup handler at lc (an exception raised while one was being
  // handled, which leaves three values on the stack d deep) and then the
  // statement's end at lend.
  void cleanup_then_end(int lc, int lend, int d) {
    bind(lc);
    handler_depth(d + 3);
    emit(RERAISE, 1);
    bind(lend);
    u->depth = d;
  }

  // Each item recurses for the rest, so "with a, b:" compiles like two nested with statements.
  // BEFORE_WITH leaves the exit operand beneath the value from entering, and the guarded depth d+1
  // keeps that operand. The normal exit runs WITH_EXIT; the exception handler at d+3 runs
  // WITH_EXCEPT.
  void with_stmt(Node* s, size_t i) {
    if (i >= s->list.size()) {
      body(s->list2);
      return;
    }
    Node* it = s->list[i];
    set_line(it->line);
    int d = u->depth;
    expr(it->a);
    emit(BEFORE_WITH);
    if (it->b) store(it->b);
    else emit(POP_TOP);
    int lh = new_label(), lend = new_label();
    FBlock fb;
    fb.kind = FB_WITH;
    guarded(fb, lh, d + 1, [&] { with_stmt(s, i + 1); });
    // Setting the line again attributes WITH_EXIT to the with line rather than to the body's last
    // line.
    set_line(it->line);
    emit(WITH_EXIT);
    emit_jump(JUMP, lend);
    bind(lh);
    handler_depth(d + 3);
    emit(WITH_EXCEPT);
    bind(lend);
    u->depth = d;
  }

  // The target is read once and written once. For obj.a += v: [o, o], then [o, val], then [o,
  // res]; ROT_TWO gives [res, o] for STORE_ATTR. For o[k] += v: [o, k, o, k], then [o, k, r];
  // ROT_THREE gives [r, o, k] for STORE_SUBSCR.
  void augassign(Node* s) {
    Node* t = s->a;
    if (t->kind == E_NAME) {
      name_op(t->s, 0);
      expr(s->b);
      emit(INPLACE, s->op);
      name_op(t->s, 1);
    } else if (t->kind == E_ATTR) {
      expr(t->a);
      emit(DUP_TOP);
      emit(LOAD_ATTR, add_name(t->s));
      expr(s->b);
      emit(INPLACE, s->op);
      emit(ROT_TWO);
      emit(STORE_ATTR, add_name(t->s));
    } else {
      expr(t->a);
      expr(t->b);
      emit(DUP_TOP_TWO);
      emit(SUBSCR);
      expr(s->b);
      emit(INPLACE, s->op);
      emit(ROT_THREE);
      emit(STORE_SUBSCR);
    }
  }

  // A name, attribute or item stored into (how 1) or deleted (how 2): false
  // when t is none of them.
  bool simple_target(Node* t, int how) {
    switch (t->kind) {
      case E_NAME: name_op(t->s, how); return true;
      case E_ATTR:
        expr(t->a);
        emit(how == 1 ? STORE_ATTR : DELETE_ATTR, add_name(t->s));
        return true;
      case E_SUBSCR:
        expr(t->a);
        expr(t->b);
        emit(how == 1 ? STORE_SUBSCR : DELETE_SUBSCR);
        return true;
      default: return false;
    }
  }
  // Exactly one starred target is allowed. UNPACK_EX's arg holds the star's index in its low byte
  // and the count after it above that; a, *b, c, d gives 1 | 2 << 8, which is 513. The stores then
  // run in target order, each taking the top value.
  void store(Node* t) {
    if (simple_target(t, 1)) return;
    switch (t->kind) {
      case E_TUPLE: case E_LIST: {
        int star = -1;
        for (size_t i = 0; i < t->list.size(); i++)
          if (t->list[i]->kind == E_STARRED) {
            if (star >= 0) err("multiple starred expressions in assignment", t->line);
            star = int(i);
          }
        if (star < 0) {
          emit(UNPACK_SEQUENCE, uint32_t(t->list.size()));
        } else {
          uint32_t after = uint32_t(t->list.size() - star - 1);
          emit(UNPACK_EX, uint32_t(star) | (after << 8));
        }
        for (Node* x : t->list) store(x->kind == E_STARRED ? x->a : x);
        break;
      }
      case E_STARRED: err("starred assignment target must be in a list or tuple", t->line);
      default: err("cannot assign to expression", t->line);
    }
  }
  // Tuple and list targets delete each element in order.
  void del(Node* t) {
    if (simple_target(t, 2)) return;
    switch (t->kind) {
      case E_TUPLE: case E_LIST:
        for (Node* x : t->list) del(x);
        break;
      default: err("cannot delete expression", t->line);
    }
  }

  // Pushes defaults/kwdefaults; returns MAKE_FUNCTION flags so far.
  int function_defaults(Node* args) {
    int flags = 0;
    int nd = 0;
    for (Node* p : args->list)
      if (p->flag <= 1 && p->a) {
        expr(p->a);
        nd++;
      }
    if (nd) {
      emit(BUILD_TUPLE, nd);
      flags |= 1;
    }
    int nk = 0;
    for (Node* p : args->list)
      if (p->flag == 3 && p->a) {
        load_const_str(p->s);
        expr(p->a);
        nk++;
      }
    if (nk) {
      emit(BUILD_MAP, nk);
      flags |= 2;
    }
    return flags;
  }
  // Each free name is loaded from the parent's cellnames, which add_free guaranteed to hold it.
  // Both lists come from std::sets, so the tuple's order matches the frees part of the child's
  // cellnames built in enter.
  void make_closure(Scope* child, V code, int flags) {
    // the child's free variables, in its own order
    std::vector<std::string> fr;
    for (auto& f : child->frees)
      if (!child->cells.count(f)) fr.push_back(f);
    if (!fr.empty()) {
      for (auto& f : fr) emit(LOAD_CLOSURE, deref_index(f));
      emit(BUILD_TUPLE, uint32_t(fr.size()));
      flags |= 4;
    }
    emit(LOAD_CONST, add_const(code));
    emit(MAKE_FUNCTION, flags);
  }
  // The flags are OR'd into the caller's value and never reset, so callers set CO_NEWLOCALS and
  // the like beforehand.
  void arg_counts(Node* args, int* argc, int* posonly, int* kwonly, int* flags) {
    *argc = *posonly = *kwonly = 0;
    for (Node* p : args->list) {
      if (p->flag <= 1) (*argc)++;
      if (p->flag == 1) (*posonly)++;
      if (p->flag == 3) (*kwonly)++;
      if (p->flag == 2) *flags |= CO_VARARGS;
      if (p->flag == 4) *flags |= CO_VARKW;
    }
  }
  // innermost first, each on its own line (where a failing one is reported)
  void apply_decorators(const std::vector<Node*>& decos) {
    for (size_t i = decos.size(); i-- > 0;) {
      set_line(decos[i]->line);
      emit(CALL, 1);
    }
  }
  void funcdef(Node* s) {
    for (Node* d : s->list2) {
      set_line(d->line);
      expr(d);
    }
    set_line(s->line);
    int mf = function_defaults(s->a);
    Scope* child = sym->scopes.at(s);
    enter(child);
    // Constant 0 is always the docstring, or None when there is none, so CO_HASDOC is set either
    // way; the docstring statement itself is skipped.
    int argc, posonly, kwonly, flags = CO_NEWLOCALS | CO_HASDOC;
    arg_counts(s->a, &argc, &posonly, &kwonly, &flags);
    size_t start = is_docstring(s->list) ? 1 : 0;
    if (start) add_const(mkstr(s->list[0]->a->s));
    else add_const(NONE());
    for (size_t i = start; i < s->list.size(); i++) stmt(s->list[i]);
    emit(LOAD_NONE);
    emit(RETURN_VALUE);
    V code = leave(argc, posonly, kwonly, flags);
    // Setting the line again puts MAKE_FUNCTION and the store on the def line rather than on the
    // body's last line.
    set_line(s->line);
    make_closure(child, code, mf);
    apply_decorators(s->list2);
    name_op(bound_name(s), 1);
  }
  // The call's operands are the class builder, the body function and the class name, with bases
  // and keywords added by call_tail (extra 2 counts the function and name). The body first sets
  // __module__ from __name__, then __qualname__ and __doc__. It returns the __class__ cell when a
  // method uses it, and None otherwise.
  void classdef(Node* s) {
    for (Node* d : s->list2) {
      set_line(d->line);
      expr(d);
    }
    set_line(s->line);
    emit(LOAD_BUILD_CLASS);
    Scope* child = sym->scopes.at(s);
    enter(child);
    name_op("__name__", 0);
    name_op("__module__", 1);
    load_const_str(child->qualname);
    name_op("__qualname__", 1);
    size_t start = 0;
    if (is_docstring(s->list)) {
      load_const_str(s->list[0]->a->s);
      name_op("__doc__", 1);
      start = 1;
    }
    for (size_t i = start; i < s->list.size(); i++) stmt(s->list[i]);
    if (child->cells.count("__class__")) emit(LOAD_CLOSURE, deref_index("__class__"));
    else emit(LOAD_NONE);
    emit(RETURN_VALUE);
    V code = leave(0, 0, 0, CO_CLASS);
    set_line(s->line);
    make_closure(child, code, 0);
    load_const_str(s->s);
    call_tail(s->list3, s->list4, 2, s->line);
    apply_decorators(s->list2);
    name_op(bound_name(s), 1);
  }

  // The comparisons of a < b < c: each but the last keeps its right operand
  // for the next one and, false, jumps to lclean by `jump`.
  void compare_chain(Node* e, int jump, int lclean) {
    expr(e->a);
    for (size_t i = 0; i + 1 < e->ops.size(); i++) {
      expr(e->list[i]);
      emit(DUP_TOP);
      emit(ROT_THREE);
      emit(COMPARE, e->ops[i]);
      emit_jump(jump, lclean);
    }
    expr(e->list.back());
    emit(COMPARE, e->ops.back());
  }

  // a, b = x, y (and three of each): the values left on the stack in the
  // order the stores take them, no tuple made and unpacked between
  bool swap_assign(Node* t, Node* v) {
    auto plain = [](Node* e, size_t n) {
      if ((e->kind != E_TUPLE && e->kind != E_LIST) || e->list.size() != n) return false;
      for (Node* x : e->list)
        if (x->kind == E_STARRED) return false;
      return true;
    };
    size_t n = v->list.size();
    if ((n != 2 && n != 3) || !plain(v, n) || !plain(t, n)) return false;
    for (Node* x : v->list) expr(x);
    if (n == 3) emit(ROT_THREE);
    emit(ROT_TWO);
    for (Node* x : t->list) store(x);
    return true;
  }

  // ---- expressions ----
  void jump_if(Node* e, bool cond, int label) {
    check_stack();
    if (e->kind == E_UNARY && e->op == UOP_NOT) {
      jump_if(e->a, !cond, label);
      return;
    }
    if (e->kind == E_BOOLOP) {
      bool is_and = e->op == 0;
      if (is_and != cond) {
        // and/false or or/true: any operand decides
        for (Node* x : e->list) jump_if(x, cond, label);
      } else {
        int skip = new_label();
        for (size_t i = 0; i + 1 < e->list.size(); i++) jump_if(e->list[i], !cond, skip);
        jump_if(e->list.back(), cond, label);
        bind(skip);
      }
      return;
    }
    // A literal True never jumps when cond is false, so "while True:" emits no test.
    if (e->kind == E_CONST_TRUE) {
      if (cond) emit_jump(JUMP, label);
      return;
    }
    if (e->kind == E_COMPARE && e->ops.size() > 1) {
      // a chain (0 <= x < n) as a condition: each comparison jumps itself,
      // a false one leaving its right operand to drop, rather than making
      // the chain's value first and testing that
      int lclean = new_label(), lend = new_label();
      compare_chain(e, POP_JUMP_IF_FALSE, lclean);
      emit_jump(cond ? POP_JUMP_IF_TRUE : POP_JUMP_IF_FALSE, label);
      emit_jump(JUMP, lend);
      bind(lclean);
      // The false comparisons jumped here still holding their kept right operand, which the
      // tracked depth did not count.
      u->depth++;  // [x]
      emit(POP_TOP);
      if (!cond) emit_jump(JUMP, label);
      bind(lend);
      return;
    }
    expr(e);
    emit_jump(cond ? POP_JUMP_IF_TRUE : POP_JUMP_IF_FALSE, label);
  }

  // Ints from -8388608 to 8388607 go inline as 24-bit two's complement; -1 becomes 0xffffff. Other
  // ints become constants.
  void int_const(const std::string& text, int line) {
    V v = int_value(text, line);
    if (is_small(v) && small_val(v) >= -(1 << 23) && small_val(v) < (1 << 23)) {
      emit(LOAD_INT, uint32_t(small_val(v)) & 0xffffff);
      return;
    }
    emit(LOAD_CONST, add_const(v));
  }
  // Underscores are dropped, then a leading minus and a base prefix are handled. A decimal literal
  // starting with 0 must be all zeros, so "00" is accepted and "012" is refused. int_parse returns
  // 0 on failure.
  V int_value(const std::string& text, int line) {
    std::string t;
    for (char c : text)
      if (c != '_') t += c;
    bool neg = !t.empty() && t[0] == '-';
    std::string body = neg ? t.substr(1) : t;
    int base = 10;
    if (body.size() > 1 && body[0] == '0' && strchr("xXoObB", body[1])) {
      base = (body[1] == 'x' || body[1] == 'X') ? 16 : (body[1] == 'o' || body[1] == 'O') ? 8 : 2;
      body = body.substr(2);
    } else if (body.size() > 1 && body[0] == '0') {
      for (char c : body)
        if (c != '0')
          err("leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers", line);
    }
    V v = int_parse(body.data(), body.size(), base);
    if (!v) err("invalid literal", line);
    if (neg) v = int_neg(v);
    return v;
  }

  // With no star and no ** argument, the call is CALL, or CALL_KW with the keyword names as a
  // constant tuple pushed last. Otherwise positional arguments gather into a list turned into a
  // tuple: f(1, *xs) becomes BUILD_LIST 0, APPEND 1, EXTEND xs, LIST_TO_TUPLE, CALL_EX.
  void call_tail(const std::vector<Node*>& args, const std::vector<Node*>& kws, int extra,
                 int line) {
    // callable (and `extra - 1` leading args) already pushed
    bool dyn = false;
    for (Node* a : args) if (a->kind == E_STARRED) dyn = true;
    for (Node* k : kws) if (k->s.empty()) dyn = true;
    if (!dyn) {
      for (Node* a : args) expr(a);
      int n = int(args.size()) + extra;
      if (kws.empty()) {
        emit(CALL, n);
        return;
      }
      V names = mktuple(uint32_t(kws.size()));
      for (size_t i = 0; i < kws.size(); i++) {
        P<Tuple>(names)->items[i] = intern(kws[i]->s.data(), kws[i]->s.size());
        expr(kws[i]->a);
      }
      emit(LOAD_CONST, add_const(names));
      emit(CALL_KW, n + int(kws.size()));
      return;
    }
    // generic form: positional tuple and keyword dict
    int fl = 0;
    if (extra == 0 && args.size() == 1 && args[0]->kind == E_STARRED) {
      // f(*seq): the call makes the tuple itself (a tuple goes as it is)
      expr(args[0]->a);
      fl = CALL_EX_ANY_ARGS;
    } else {
      // BUILD_LIST with extra takes the leading arguments already pushed into the list first.
      emit(BUILD_LIST, extra);
      for (Node* a : args) {
        if (a->kind == E_STARRED) {
          expr(a->a);
          emit(LIST_EXTEND, 1);
        } else {
          expr(a);
          emit(LIST_APPEND, 1);
        }
      }
      emit(LIST_TO_TUPLE);
    }
    if (!kws.empty()) {
      emit(BUILD_MAP, 0);
      for (Node* k : kws) {
        if (k->s.empty()) {
          expr(k->a);
          emit(DICT_MERGE, 1);
        } else {
          // merged like a ** mapping, so that a name given twice is an error
          emit(LOAD_CONST, add_const(intern(k->s.data(), k->s.size())));
          expr(k->a);
          emit(BUILD_MAP, 1);
          emit(DICT_MERGE, 1);
        }
      }
      fl |= CALL_EX_KW;
    }
    (void)line;
    emit(CALL_EX, fl);
  }

  // o.m(...) without star or ** arguments uses LOAD_METHOD, which pushes one more slot, and
  // CALL_METHOD. The line is set after the receiver so the method load carries the call's line.
  void call(Node* e) {
    bool dyn = false;
    for (Node* a : e->list) if (a->kind == E_STARRED) dyn = true;
    for (Node* k : e->list2) if (k->s.empty()) dyn = true;
    if (e->a->kind == E_ATTR && !dyn) {
      expr(e->a->a);
      set_line(e->line);
      emit(LOAD_METHOD, add_name(e->a->s));
      for (Node* a : e->list) expr(a);
      if (e->list2.empty()) {
        emit(CALL_METHOD, uint32_t(e->list.size()));
        return;
      }
      V names = mktuple(uint32_t(e->list2.size()));
      for (size_t i = 0; i < e->list2.size(); i++) {
        P<Tuple>(names)->items[i] = intern(e->list2[i]->s.data(), e->list2[i]->s.size());
        expr(e->list2[i]->a);
      }
      emit(LOAD_CONST, add_const(names));
      emit(CALL_METHOD_KW, uint32_t(e->list.size() + e->list2.size()));
      return;
    }
    expr(e->a);
    set_line(e->line);
    call_tail(e->list, e->list2, 0, e->line);
  }

  // The value of an int expression python3 folds to a constant: a literal
  // (True and False as 1 and 0), signed or inverted, or two such joined by an
  // operator whose int result stays small (its folder's limit of 128 bits); 0
  // for anything else.
  V folded_int(Node* x, int depth = 0) {
    if (depth > 32) return 0;
    switch (x->kind) {
      case E_CONST_TRUE: return mk_small(1);
      case E_CONST_FALSE: return mk_small(0);
      case E_CONST_INT: return int_value(x->s, x->line);
      case E_UNARY: {
        if (x->op == UOP_NOT) return 0;
        V a = folded_int(x->a, depth + 1);
        if (!a) return 0;
        return x->op == UOP_NEG ? int_neg(a) : x->op == UOP_POS ? a : int_binop(OP_XOR, a, mk_small(-1));
      }
      case E_BINOP: {
        V a = folded_int(x->a, depth + 1);
        if (!a) return 0;
        V b = folded_int(x->b, depth + 1);
        if (!b) return 0;
        const size_t limit = 128;
        size_t abits = int_bit_length(a), bbits = int_bit_length(b);
        switch (x->op) {
          case OP_ADD: case OP_SUB: case OP_AND: case OP_OR: case OP_XOR: break;
          case OP_MUL:
            if (abits && bbits && abits + bbits > limit) return 0;
            break;
          case OP_FLOORDIV: case OP_MOD:
            if (!int_sign(b)) return 0;
            break;
          case OP_POW:
            if (int_sign(b) < 0 || bbits > 16) return 0;  // a float, or past any limit
            if (abits && int_sign(b) && abits > limit / size_t(small_val(b))) return 0;
            break;
          case OP_LSHIFT:
            if (int_sign(b) < 0) return 0;
            if (bbits > 16 || (abits && (size_t(small_val(b)) > limit || abits > limit - size_t(small_val(b))))) return 0;
            break;
          case OP_RSHIFT:
            if (int_sign(b) < 0 || bbits > 16) return 0;
            break;
          default: return 0;
        }
        return int_binop(x->op, a, b);
      }
      default: return 0;
    }
  }

  // A float literal, signed or not.
  bool float_literal(Node* x, double* d) {
    if (x->kind == E_UNARY && (x->op == UOP_NEG || x->op == UOP_POS) && float_literal(x->a, d)) {
      if (x->op == UOP_NEG) *d = -*d;
      return true;
    }
    if (x->kind != E_CONST_FLOAT) return false;
    std::string t;
    for (char c : x->s)
      if (c != '_') t += c;
    *d = strtod(t.c_str(), nullptr);
    return true;
  }

  // The hash of a constant python3 folds that a set display can hold with a
  // fixed hash: a number (signed or not, True and False too, an int
  // expression folded_int takes) or a tuple of them; false for anything else.
  // *exact: a text that tells its value from any other such value's (an
  // int's digits, a fraction's repr, a tuple's items' texts), left empty for
  // a whole float or a tuple holding one (which may equal an int).
  bool const_key(Node* x, uint64_t* h, std::string* exact, int depth = 0) {
    if (depth > 32) return false;
    if (V v = folded_int(x)) {
      *h = hash_of(v);
      *exact = int_to_string(v, 10);
      return true;
    }
    double d;
    if (float_literal(x, &d)) {
      *h = float_hash(d);
      exact->clear();
      if (std::isfinite(d) && d != std::floor(d)) *exact = "f" + float_repr(d);
      return true;
    }
    switch (x->kind) {
      case E_TUPLE: {
        TupleHash th;
        std::string all = "(";
        bool known = true;
        for (Node* item : x->list) {
          uint64_t ih;
          std::string ie;
          if (item->kind == E_STARRED || !const_key(item, &ih, &ie, depth + 1)) return false;
          th.add(ih);
          known = known && !ie.empty();
          all += ie + ",";
        }
        *h = th.end(x->list.size());
        *exact = known ? all + ")" : "";
        return true;
      }
      default: return false;
    }
  }

  // A display of three or more constants (numbers, tuples of them) is the
  // set a set of them gives when copied twice over, as python3 builds it: its
  // items go into a set in the order a set of them has, and that set into
  // the display's.
  bool constant_set_display(Node* e) {
    size_t n = e->list.size();
    if (n < 3) return false;
    std::vector<uint64_t> hashes(n);
    std::vector<std::string> exact(n);
    for (size_t i = 0; i < n; i++)
      if (!const_key(e->list[i], &hashes[i], &exact[i])) return false;
    // keys of one hash must be ints known to differ (-1 and -2 share one):
    // equal keys are left to the set
    for (size_t i = 0; i < n; i++)
      for (size_t j = i + 1; j < n; j++)
        if (hashes[i] == hashes[j] && (exact[i].empty() || exact[j].empty() || exact[i] == exact[j])) return false;
    emit(BUILD_SET, 0);
    for (uint32_t i : set_table_order(hashes)) expr(e->list[i]);
    emit(BUILD_SET, uint32_t(n));
    emit(SET_UPDATE, 1);
    return true;
  }

  // With a star, the display builds a list (or set) step by step: (a, *b) becomes BUILD_LIST 0,
  // APPEND a, EXTEND b, LIST_TO_TUPLE.
  void sequence(Node* e, int build_op) {
    bool star = false;
    for (Node* x : e->list) if (x->kind == E_STARRED) star = true;
    if (!star && build_op == BUILD_SET && constant_set_display(e)) return;
    if (!star) {
      for (Node* x : e->list) expr(x);
      emit(build_op, uint32_t(e->list.size()));
      return;
    }
    bool is_set = build_op == BUILD_SET;
    emit(is_set ? BUILD_SET : BUILD_LIST, 0);
    for (Node* x : e->list) {
      if (x->kind == E_STARRED) {
        expr(x->a);
        emit(is_set ? SET_UPDATE : LIST_EXTEND, 1);
      } else {
        expr(x);
        emit(is_set ? SET_ADD : LIST_APPEND, 1);
      }
    }
    if (build_op == BUILD_TUPLE) emit(LIST_TO_TUPLE);
  }

  // The loops nest, each keeping its iterator on the stack. The container sits nloops + 1 below
  // the new item: for [x for x in a], [list, it, x] gives LIST_APPEND 2. Outside, the first
  // iterable's iterator becomes the single argument of the call.
  void comprehension(Node* e) {
    Scope* child = sym->scopes.at(e);
    // the first iterable is evaluated here
    enter(child);
    int kind = e->kind;
    if (kind == E_LISTCOMP) emit(BUILD_LIST, 0);
    else if (kind == E_SETCOMP) emit(BUILD_SET, 0);
    else if (kind == E_DICTCOMP) emit(BUILD_MAP, 0);
    // A condition that fails goes on to its loop's backward jump, which
    // polls, so that a loop whose items all fail can still be interrupted.
    std::vector<int> tops, exits, nexts;
    for (size_t i = 0; i < e->list.size(); i++) {
      Node* g = e->list[i];
      if (i == 0) emit(LOAD_FAST, 0);
      else {
        expr(g->b);
        emit(GET_ITER);
      }
      int ltop = new_label(), lexit = new_label(), lnext = new_label();
      bind(ltop);
      emit_jump(FOR_ITER, lexit);
      store(g->a);
      for (Node* c : g->list) jump_if(c, false, lnext);
      tops.push_back(ltop);
      exits.push_back(lexit);
      nexts.push_back(lnext);
    }
    int nloops = int(e->list.size());
    if (kind == E_GENEXP) {
      expr(e->a);
      emit(YIELD_VALUE);
      emit(POP_TOP);
    } else if (kind == E_DICTCOMP) {
      expr(e->a);
      expr(e->b);
      emit(MAP_ADD, nloops + 1);
    } else {
      expr(e->a);
      emit(kind == E_LISTCOMP ? LIST_APPEND : SET_ADD, nloops + 1);
    }
    // Inner loops close first. A failed condition lands on its loop's backward jump. At each exit
    // the loop's iterator is gone, hence one less depth.
    for (int i = nloops - 1; i >= 0; i--) {
      bind(nexts[i]);
      emit_jump(JUMP_BACK, tops[i]);
      bind(exits[i]);
      u->depth -= 1;
    }
    // A generator expression returns None; the others return the container left at the bottom.
    if (kind == E_GENEXP) emit(LOAD_NONE);
    emit(RETURN_VALUE);
    V code = leave(1, 0, 0, CO_NEWLOCALS);
    make_closure(child, code, 0);
    expr(e->list[0]->b);
    emit(GET_ITER);
    emit(CALL, 1);
  }

  void expr(Node* e) {
    check_stack();
    // The caller's line is restored at the end, so a nested expression's line does not carry over
    // to the instructions that follow.
    int saved_line = u->line;
    if (e->line > 0) u->line = e->line;
    switch (e->kind) {
      case E_NAME: name_op(e->s, 0); break;
      case E_CONST_INT: int_const(e->s, e->line); break;
      case E_CONST_FLOAT: {
        std::string t;
        for (char c : e->s)
          if (c != '_') t += c;
        emit(LOAD_CONST, add_const(mkfloat(strtod(t.c_str(), nullptr))));
        break;
      }
      case E_CONST_STR: load_const_str(e->s); break;
      case E_CONST_BYTES: emit(LOAD_CONST, add_const(mkbytes(e->s.data(), e->s.size()))); break;
      case E_CONST_NONE: emit(LOAD_NONE); break;
      case E_CONST_TRUE: emit(LOAD_TRUE); break;
      case E_CONST_FALSE: emit(LOAD_FALSE); break;
      case E_CONST_ELLIPSIS: emit(LOAD_CONST, add_const(VP(&ellipsis_obj))); break;
      case E_JOINED: {
        if (e->list.empty()) {
          load_const_str("");
          break;
        }
        for (Node* x : e->list) expr(x);
        // A lone constant piece is already the string; only more pieces, or a formatted one, need
        // BUILD_STRING.
        if (e->list.size() > 1 || e->list[0]->kind != E_CONST_STR)
          emit(BUILD_STRING, uint32_t(e->list.size()));
        break;
      }
      case E_FORMATTED: {
        expr(e->a);
        // The arg's low two bits come from the node's op, and 4 is added when a format spec is
        // pushed.
        int fl = e->op & 3;
        if (e->b) {
          expr(e->b);
          fl |= 4;
        }
        emit(FORMAT_VALUE, fl);
        break;
      }
      case E_BINOP:
        expr(e->a);
        expr(e->b);
        emit(BINARY, e->op);
        break;
      case E_UNARY:
        expr(e->a);
        emit(UNARY, e->op);
        break;
      // The jumps keep the deciding operand. For a and b and c, the first false value reaches lend
      // as the result; otherwise c does.
      case E_BOOLOP: {
        int lend = new_label();
        for (size_t i = 0; i < e->list.size(); i++) {
          expr(e->list[i]);
          if (i + 1 < e->list.size()) emit_jump(e->op == 0 ? JUMP_IF_FALSE_OR_POP : JUMP_IF_TRUE_OR_POP, lend);
        }
        bind(lend);
        break;
      }
      case E_COMPARE: {
        if (e->ops.size() == 1) {
          compare_chain(e, 0, 0);
          break;
        }
        int lclean = new_label(), lend = new_label();
        compare_chain(e, JUMP_IF_FALSE_OR_POP, lclean);
        emit_jump(JUMP, lend);
        bind(lclean);
        // JUMP_IF_FALSE_OR_POP jumped keeping the false result above the kept operand. ROT_TWO and
        // POP_TOP drop the operand, so the result is what remains.
        u->depth++;  // [x, False]
        emit(ROT_TWO);
        emit(POP_TOP);
        bind(lend);
        break;
      }
      case E_CALL: call(e); break;
      case E_ATTR:
        expr(e->a);
        // The attribute's own line goes to LOAD_ATTR, so each step of a chain written over several
        // lines reports its own line.
        u->line = e->line;
        emit(LOAD_ATTR, add_name(e->s));
        break;
      case E_SUBSCR:
        expr(e->a);
        expr(e->b);
        emit(SUBSCR);
        break;
      case E_SLICE:
        // Missing bounds are None. A step is pushed only when written, and decides between a slice
        // of two parts and one of three.
        if (e->a) expr(e->a); else emit(LOAD_NONE);
        if (e->b) expr(e->b); else emit(LOAD_NONE);
        if (e->c) {
          expr(e->c);
          emit(BUILD_SLICE, 3);
        } else {
          emit(BUILD_SLICE, 2);
        }
        break;
      case E_STARRED: err("can't use starred expression here", e->line);
      case E_TUPLE: sequence(e, BUILD_TUPLE); break;
      case E_LIST: sequence(e, BUILD_LIST); break;
      case E_SET: sequence(e, BUILD_SET); break;
      case E_DICT: {
        // A null key marks a ** entry. With one present, entries are added one at a time so they
        // keep their written order.
        bool dyn = false;
        for (Node* k : e->list) if (!k) dyn = true;
        if (!dyn) {
          for (size_t i = 0; i < e->list.size(); i++) {
            expr(e->list[i]);
            expr(e->list2[i]);
          }
          emit(BUILD_MAP, uint32_t(e->list.size()));
          break;
        }
        emit(BUILD_MAP, 0);
        for (size_t i = 0; i < e->list.size(); i++) {
          if (!e->list[i]) {
            expr(e->list2[i]);
            emit(DICT_UPDATE, 1);
          } else {
            expr(e->list[i]);
            expr(e->list2[i]);
            emit(MAP_ADD, 1);
          }
        }
        break;
      }
      case E_LISTCOMP: case E_SETCOMP: case E_DICTCOMP: case E_GENEXP: comprehension(e); break;
      case E_LAMBDA: {
        int mf = function_defaults(e->a);
        Scope* child = sym->scopes.at(e);
        enter(child);
        // Constant 0 is None, since a lambda has no docstring; the body's value is returned.
        add_const(NONE());
        int argc, posonly, kwonly, flags = CO_NEWLOCALS | CO_LAMBDA | CO_HASDOC;
        arg_counts(e->a, &argc, &posonly, &kwonly, &flags);
        expr(e->b);
        emit(RETURN_VALUE);
        V code = leave(argc, posonly, kwonly, flags);
        make_closure(child, code, mf);
        break;
      }
      case E_IFEXP: {
        int lelse = new_label(), lend = new_label();
        jump_if(e->a, false, lelse);
        expr(e->b);
        emit_jump(JUMP, lend);
        bind(lelse);
        // The then branch's value was counted, but the else branch starts without it.
        u->depth--;
        expr(e->c);
        bind(lend);
        break;
      }
      case E_YIELD:
        if (e->a) expr(e->a);
        else emit(LOAD_NONE);
        emit(YIELD_VALUE);
        break;
      case E_YIELDFROM:
        expr(e->a);
        emit(GET_YIELD_FROM_ITER);
        // None is the first value sent into the delegated iterator.
        emit(LOAD_NONE);
        emit(YIELD_FROM);
        break;
      case E_NAMEDEXPR:
        expr(e->b);
        // One copy is stored and the other is the expression's value.
        emit(DUP_TOP);
        name_op(e->a->s, 1);
        break;
      default: err("unsupported expression", e->line);
    }
    u->line = saved_line;
  }
};

}  // namespace

// Pipeline: check the text, tokenize, parse, mangle private names, build and resolve scopes, then
// compile the top unit and return its Code object. In mode 2 the single expression's value is
// returned. Any SyntaxErr becomes a Python exception carrying the file, line and line text.
V compile_source(const char* src, size_t n, const char* fname, int mode) {
  V filename = mkstr(fname);
  V keep = mklist(0);
  // Once compiled, what the list kept is reachable from the code object or
  // is garbage; emptied, a stale word left on the C++ stack where this frame
  // was (the program runs over it) keeps none of it alive. Its item block is
  // cleared too: a stale word may point at that block itself.
  struct EmptyAfter {
    V list;
    // Runs on every exit from compile_source, including a thrown exception.
    ~EmptyAfter() {
      List* l = P<List>(list);
      for (uint32_t i = 0; i < l->len; i++) l->items[i] = 0;
      l->len = l->cap = 0;
      l->items = nullptr;
    }
  } empty_after{keep};
  // Declared outside the try so both catch clauses can free the units left open.
  Compiler cp;
  cp.keep = keep;
  cp.filename = filename;
  cp.mode = mode;
  try {
    // text that is no UTF-8 is refused, naming its first bad byte, before
    // any of it becomes a str; a leading byte order mark is no part of it
    if (n >= 3 && memcmp(src, "\xEF\xBB\xBF", 3) == 0) src += 3, n -= 3;
    size_t bad = utf8_invalid_at(src, n);
    if (bad < n) {
      int line = 1 + int(std::count(src, src + bad, '\n'));
      char byte[8];
      snprintf(byte, sizeof byte, "%02x", unsigned((unsigned char)src[bad]));
      throw SyntaxErr{std::string("Non-UTF-8 code starting with '\\x") + byte + "' in file " + fname + " on line " +
                          std::to_string(line) + ", but no encoding declared",
                      line};
    }
    std::vector<Token> toks = tokenize(src, n, nullptr, nullptr, true);
    Ast ast;
    Node* root = parse(ast, toks, mode);
    Mangler::all(root->list, "");
    SymBuilder sb;
    Scope* top = sb.push(SC_MODULE, "<module>", root, 1);
    sb.stmts(root->list);
    sb.resolve(top);
    sb.finish(top);
    cp.sym = &sb;
    cp.enter(top);
    if (mode == 2) {
      cp.expr(root->list[0]->a);
      cp.emit(RETURN_VALUE);
    } else {
      size_t start = 0;
      if (mode == 0 && cp.is_docstring(root->list)) {
        cp.set_line(root->list[0]->line);
        cp.load_const_str(root->list[0]->a->s);
        cp.name_op("__doc__", 1);
        start = 1;
      }
      for (size_t i = start; i < root->list.size(); i++) cp.stmt(root->list[i]);
      cp.emit(LOAD_NONE);
      cp.emit(RETURN_VALUE);
    }
    V code = cp.leave(0, 0, 0, CO_MODULE);
    return code;
  } catch (SyntaxErr& e) {
    for (Unit* x : cp.units) delete x;
    cp.units.clear();
    // args as python3 gives them: the message, then where it is; the text
    // is the line itself (no column is known)
    V text = NONE();
    const char* p = src;
    const char* end = src + n;
    for (int ln = 1; ln < e.line && p < end; p++)
      if (*p == '\n') ln++;
    if (p < end) {
      const char* q = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
      size_t len = size_t((q ? q + 1 : end) - p);
      if (utf8_invalid_at(p, len) == len) text = mkstr(p, len);
    }
    V where = tuple_of({filename, mk_small(e.line), NONE(), text, NONE(), NONE()});
    Type* kind = e.msg.rfind("inconsistent use of tabs", 0) == 0 ? e_TabError
                 : e.msg.find("indent") != std::string::npos    ? e_IndentationError
                                                                 : e_SyntaxError;
    V exc = make_exc(kind,
                     tuple_of({mkstr(e.msg), where}));
    tb_add(exc, filename, e.line, 0);
    throw_exc(exc);
  } catch (...) {
    for (Unit* x : cp.units) delete x;
    cp.units.clear();
    throw;
  }
}

}  // namespace pykit
