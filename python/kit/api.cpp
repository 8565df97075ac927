// The embedding API (kit.h): start-up, running code, modules and import,
// exceptions, the scheduler.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "python/kit/pk.h"

namespace pykit {

// Each entry of modules.def is expanded twice: here into a declaration of its init function, and
// below into a row of builtin_modules. Both expansions come from the same list, so they stay in
// the same order.
#define PYKIT_MODULE(name, init, extensible) void init(Value);
#include "python/kit/modules.def"
#undef PYKIT_MODULE

namespace {

// The init function fills in a module that builtin_module has just made. Its place in the table
// fixes the module's number.
struct BuiltinModule {
  const char* name;
  void (*init)(Value);
  bool extensible;  // a module of the same name on sys.path wins
};
// The kit's modules take numbers 1 to kKitModules in this order.
const BuiltinModule builtin_modules[] = {
#define PYKIT_MODULE(name, init, extensible) {name, init, extensible},
#include "python/kit/modules.def"
#undef PYKIT_MODULE
};
constexpr int kKitModules = int(sizeof builtin_modules / sizeof builtin_modules[0]);

// Modules the embedder adds (register_module), after the kit's own.
constexpr int kEmbedderModules = 8;
// The array is zero-initialised, so a null name marks a free slot. register_module fills the first
// free slot, and builtin_entry skips null names.
BuiltinModule embedder_modules[kEmbedderModules];
// Module numbers index ST.modules: one number for builtins, then the kit's modules, then the
// embedder's. All of them must fit under MAXMOD.
static_assert(1 + kKitModules + kEmbedderModules <= State::MAXMOD, "a number for every static module");

// Static modules are numbered: 0 is builtins, then the kit's, then the embedder's.
int module_number(const BuiltinModule* b) {
  // The pointer must lie in one of the two tables. For example, the third kit entry gets 3, and
  // the first embedder entry gets 1 + kKitModules.
  if (b >= builtin_modules && b < builtin_modules + kKitModules) return 1 + int(b - builtin_modules);
  return 1 + kKitModules + int(b - embedder_modules);
}

// The kit's table is searched first, so a kit module shadows an embedder entry of the same name.
const BuiltinModule* builtin_entry(const std::string& name) {
  for (const BuiltinModule& b : builtin_modules)
    if (name == b.name) return &b;
  for (const BuiltinModule& b : embedder_modules)
    if (b.name && name == b.name) return &b;
  return nullptr;
}

// Hook fields left null fall back to default_write or default_err in print_exception and
// run_file_text.
Hooks g_hooks;

void default_write(const char* s, size_t n) { fwrite(s, 1, n, stdout); }
void default_err(const char* s, size_t n) { fwrite(s, 1, n, stderr); }

}  // namespace

void socket_reset();

// The whole struct is copied, so every hook is replaced, including those the caller left null.
void set_hooks(const Hooks& h) { g_hooks = h; }

// A name already registered gets its new init, and its cached static module is dropped. Otherwise
// the name takes the first free slot. The result is false once all eight slots are taken. The name
// pointer is stored as given, so its text must outlive the registration.
bool register_module(const char* name, void (*init)(Value)) {
  for (BuiltinModule& b : embedder_modules) {
    if (b.name && strcmp(b.name, name) == 0) {
      b.init = init;
      // With the cached module gone, builtin_module builds the module again through the new init.
      ST.modules[module_number(&b)] = 0;  // made afresh at its next import
      return true;
    }
  }
  for (BuiltinModule& b : embedder_modules) {
    if (!b.name) {
      // Embedder modules are never extensible, so a file on sys.path never replaces them.
      b = BuiltinModule{name, init, false};
      return true;
    }
  }
  return false;
}
const Hooks& hooks() { return g_hooks; }
bool initialised() { return S.initialised; }

V module_new_v(V name) {
  Module* m = alloc<Module>(K_MODULE, &t_module);
  V mv = VP(m);
  m->name = name;
  m->dict = mkdict();
  dict_store(P<Module>(mv)->dict, NAME(N_name), name);
  dict_store(P<Module>(mv)->dict, NAME(N_doc), NONE());
  return mv;
}

void module_start_sys(V sys);  // mod_sys.cpp
static V builtin_module(const BuiltinModule* b);

// Steps run in a fixed order: reset the state, then the heap, then types, then the modules dict,
// then __main__, then sys. A PyError at any step returns false before S.initialised is set, so
// initialised() reports the failure.
bool init(void* heap, size_t size, void* stack_top) {
  socket_reset();  // sockets the last interpreter left open go first
  // S is a fixed object, so it is destroyed and constructed again in place to reset every field.
  S.~State();
  new (&S) State();
  heap_init(heap, size);
  S.stack_top = static_cast<uint8_t*>(stack_top);
  try {
    types_init();
    S.modules = mkdict();
    S.main_module = module_new_v(intern("__main__"));
    V g = P<Module>(S.main_module)->dict;
    // __main__ reaches the shared builtins module through its __builtins__ entry.
    dict_store(g, intern("__builtins__"), ST.builtins_module);
    dict_store(S.modules, intern("__main__"), S.main_module);
    dict_store(S.modules, NAME(N_builtins), ST.builtins_module);
    // sys is fetched like any built-in module, possibly reused from the static area. It is entered
    // in this interpreter's sys.modules before module_start_sys runs on it.
    V sys = builtin_module(builtin_entry("sys"));
    dict_store(S.modules, intern("sys"), sys);
    module_start_sys(sys);
  } catch (PyError&) {
    return false;
  }
  S.initialised = true;
  return true;
}

void set_stack(void* stack_top, size_t limit) {
  S.stack_top = static_cast<uint8_t*>(stack_top);
  S.stack_limit = limit;
}

// This is the default namespace for exec_source, run_file_text and import.
V main_globals() { return P<Module>(S.main_module)->dict; }

// ---- import -------------------------------------------------------------------------------
void static_module_check(V m, const char* name);  // heap.cpp

// A built-in module, made in the static area at its first import in the
// process and shared by every interpreter from then on.
static V builtin_module(const BuiltinModule* b) {
  // Once built, the same module object is returned to every later interpreter.
  int no = module_number(b);
  if (ST.modules[no]) return ST.modules[no];
  // failure carries an error out of the StaticBuild scope as text alone. The ImportError is raised
  // only after that scope has closed.
  std::string failure;
  V m = 0;
  {
    StaticBuild building;
    try {
      m = module_new_v(intern(b->name));
      // The module records its own number in aux.
      O(m)->aux = uint16_t(no);
      b->init(m);
      static_module_check(m, b->name);
    } catch (PyError& e) {
      // the exception is itself static: only its text leaves
      failure = type_name_s(type_of(e.exc)) + ": " + str_s(e.exc);
    }
  }
  // For example: "built-in module foo: ValueError: bad value".
  if (!failure.empty()) throwf(e_ImportError, "built-in module %s: %s", b->name, failure.c_str());
  // Only a successful build is cached, so a module that failed is tried again at its next import.
  ST.modules[no] = m;
  return m;
}

Value module_from_path(const char* name);  // mod_vfs.cpp

// Sources are tried in order: this interpreter's sys.modules, then the built-in tables, then the
// embedder's import hook. The result is 0 when none of them has the name.
static V find_module(V fullname) {
  V m = dict_lookup(S.modules, fullname);
  if (m) return m;
  std::string n = sv(fullname);
  if (const BuiltinModule* b = builtin_entry(n)) {
    if (b->extensible && (m = module_from_path(b->name))) return m;  // a file on sys.path comes first
    m = builtin_module(b);
    // The module is stored under its own name, so the next lookup finds it in sys.modules.
    dict_store(S.modules, P<Module>(m)->name, m);
    return m;
  }
  if (S.import_hook) {
    V r = S.import_hook(n.c_str());
    if (r) return r;
  }
  return 0;
}

// parent: the module the name is inside of (0 for a top-level name)
static V import_one(const std::string& full, V parent) {
  // The ModuleNotFoundError carries the full name in its name attribute. When the parent module
  // has no __path__, the message says so. For example, a missing "os.path.x" whose parent os.path
  // has no __path__ gives "No module named 'os.path.x'; 'os.path' is not a package".
  V fn = mkstr(full);
  V m = find_module(fn);
  if (!m) {
    std::string msg = "No module named '" + full + "'";
    if (parent && kind_of(parent) == K_MODULE && !getattr_opt(parent, intern("__path__")))
      msg += "; '" + full.substr(0, full.rfind('.')) + "' is not a package";
    V e = make_exc(e_ModuleNotFoundError, tuple_of({mkstr(msg)}));
    setattr(e, intern("name"), fn);
    throw_exc(e);
  }
  return m;
}

// A relative import first turns the name into an absolute one. Its base comes from __package__
// when that is a str. Otherwise the base is __name__, with its last part dropped unless the module
// has __path__. For example, __package__ "a.b", level 2 and name "c" give "a.c".
V import_name(V name, V fromlist, int level, V globals) {
  std::string n = sv(name);
  if (level > 0) {
    V pkg = globals ? dict_lookup_str(globals, intern("__package__")) : 0;
    std::string base;
    if (pkg && kind_of(pkg) == K_STR) {
      base = sv(pkg);
    } else {
      V mn = globals ? dict_lookup_str(globals, NAME(N_name)) : 0;
      if (!mn || kind_of(mn) != K_STR) throwf(e_ImportError, "attempted relative import with no known parent package");
      base = sv(mn);
      V path = dict_lookup_str(globals, intern("__path__"));
      if (!path) {
        size_t dot = base.rfind('.');
        base = dot == std::string::npos ? "" : base.substr(0, dot);
      }
    }
    // Each level beyond the first drops one more dotted part from the base.
    for (int i = 1; i < level; i++) {
      size_t dot = base.rfind('.');
      if (dot == std::string::npos) throwf(e_ImportError, "attempted relative import beyond top-level package");
      base = base.substr(0, dot);
    }
    // This covers, for example, "from . import x" in a top-level module whose base ends up empty.
    if (base.empty()) throwf(e_ImportError, "attempted relative import with no known parent package");
    n = n.empty() ? base : base + "." + n;
  }
  // import each prefix, binding children on their parents
  V top = 0, cur = 0;
  size_t start = 0;
  for (;;) {
    size_t dot = n.find('.', start);
    std::string prefix = n.substr(0, dot);
    V m = import_one(prefix, cur);
    if (cur && kind_of(cur) == K_MODULE) {
      std::string leaf = prefix.substr(prefix.rfind('.') + 1);
      if (!dict_lookup_str(P<Module>(cur)->dict, intern(leaf.c_str())))
        dict_store(P<Module>(cur)->dict, intern(leaf.c_str()), m);
    }
    if (!top) top = m;
    cur = m;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // With a non-empty fromlist, or with a relative import, the deepest module comes back. A plain
  // "import a.b.c" returns a.
  bool has_from = fromlist && fromlist != NONE() && truth(fromlist);
  if (has_from || level > 0) return has_from ? cur : cur;
  return top;
}

// An existing attribute wins. Next comes a submodule named "<module>.<name>". Only when both are
// missing is ImportError raised, with the module's name attribute, or None when the module has no
// str __name__.
V import_from(V mod, V name) {
  V r = getattr_opt(mod, name);
  if (r) return r;
  V mn = getattr_opt(mod, NAME(N_name));
  if (mn && kind_of(mn) == K_STR) {
    std::string full = sv(mn) + "." + sv(name);
    V m = find_module(mkstr(full));
    if (m) return m;
  }
  // python3 says where the module came from: its file, or "unknown
  // location" for one built into the interpreter
  V file = kind_of(mod) == K_MODULE ? getattr_opt(mod, NAME(N_file)) : 0;
  std::string where = file && kind_of(file) == K_STR ? sv(file) : "unknown location";
  std::string mname = mn && kind_of(mn) == K_STR ? sv(mn) : "?";
  V e = make_exc(e_ImportError,
                 tuple_of({mkstr("cannot import name '" + sv(name) + "' from '" + mname + "' (" + where + ")")}));
  setattr(e, intern("name"), mn && kind_of(mn) == K_STR ? mn : NONE());
  throw_exc(e);
}

// When __all__ is present, exactly its names are copied, each read through getattr, so a listed
// name the module lacks raises. Without __all__, every str key not starting with an underscore is
// copied.
void import_star(V mod, V ns) {
  V d = kind_of(mod) == K_MODULE ? module_namespace(mod) : getattr(mod, NAME(N_dict));
  V all = dict_lookup_str(d, intern("__all__"));
  if (all) {
    V it = get_iter(all);
    for (V k; (k = iter_next(it));) dict_store(ns, intern_str(k), getattr(mod, k));
    return;
  }
  uint32_t pos = 0;
  V k, v;
  while (dict_next(d, &pos, &k, &v))
    if (kind_of(k) == K_STR && P<Str>(k)->data[0] != '_') dict_store(ns, k, v);
}

Value import(const char* name) {
  return import_name(mkstr(name), tuple_of({mkstr("*")}), 0, main_globals());
}
void set_import_hook(Value (*hook)(const char* name)) { S.import_hook = hook; }
Value sys_modules() { return S.modules; }

// ---- exceptions --------------------------------------------------------------------------
static std::string exc_type_name(V exc) {
  // The type name is qualified by its module unless that module is builtins or __main__. For
  // example, JSONDecodeError from json prints as "json.JSONDecodeError".
  Type* t = type_of(exc);
  std::string mod = t->module && kind_of(t->module) == K_STR ? sv(t->module) : "";
  std::string n = type_name_s(t);
  if (!mod.empty() && mod != "builtins" && mod != "__main__") return mod + "." + n;
  return n;
}

// ---- "Did you mean" ----------------------------------------------------------------------------
// The cost of turning a into b: a changed letter costs 2, or 1 when only its
// case changes, a letter added or dropped costs 2. Past max the exact cost
// does not matter: max + 1 comes back.
static size_t edit_cost(const char* a, size_t na, const char* b, size_t nb, size_t max) {
  const size_t move = 2, too_long = 40;
  while (na && nb && *a == *b) a++, b++, na--, nb--;
  while (na && nb && a[na - 1] == b[nb - 1]) na--, nb--;
  // When one side is empty, every remaining letter counts as an insertion, 2 each. This can exceed
  // max; the caller compares the result with max.
  if (!na || !nb) return (na + nb) * move;
  // The row holds 41 entries, so a middle longer than 40 letters counts as too far.
  if (na > too_long || nb > too_long) return max + 1;
  // After the swap, a is the shorter string, so the row needs at most na + 1 ≤ 41 entries.
  if (nb < na) std::swap(a, b), std::swap(na, nb);
  // The difference in length alone costs at least (nb − na) × 2.
  if ((nb - na) * move > max) return max + 1;
  // row[i] is the cost of turning the first i letters of a into the first j letters of b. One row
  // is rewritten in place for each j.
  size_t row[too_long + 1];
  for (size_t i = 0; i <= na; i++) row[i] = i * move;
  for (size_t j = 1; j <= nb; j++) {
    // diag keeps the previous row's value at i − 1 before it is overwritten. best tracks the row's
    // minimum.
    size_t diag = row[0], best = row[0] = j * move;
    for (size_t i = 1; i <= na; i++) {
      char ca = a[i - 1], cb = b[j - 1];
      // For example, 'F' against 'f' costs 1, and 'F' against 'g' costs 2.
      size_t sub = ca == cb ? 0 : (tolower((unsigned char)ca) == tolower((unsigned char)cb) ? 1 : move);
      size_t v = std::min({diag + sub, row[i] + move, row[i - 1] + move});
      diag = row[i];
      row[i] = v;
      best = std::min(best, v);
    }
    // A row's minimum never falls in later rows, so once it passes max the final cost must pass it
    // too.
    if (best > max) return max + 1;
  }
  return row[na];
}

// Exact matches are skipped. Each candidate gets a budget of (len(name) + len(candidate) + 3) × 2
// / 6. For example, "prnt" against "print" allows 24 / 6 = 4, and the cost of 2 is accepted. After
// a match, the budget drops to one below its cost, so only a strictly cheaper later candidate
// replaces it, and ties keep the earlier one.
std::string nearest_name(const std::string& name, const std::vector<std::string>& candidates) {
  if (candidates.size() >= 750) return "";
  std::string found;
  size_t found_cost = SIZE_MAX;
  for (const std::string& c : candidates) {
    if (c == name) continue;
    // no more than about a third of the letters may change
    size_t max = (name.size() + c.size() + 3) * 2 / 6;
    if (found_cost != SIZE_MAX) max = std::min(max, found_cost - 1);
    size_t cost = edit_cost(name.data(), name.size(), c.data(), c.size(), max);
    if (cost > max) continue;
    if (found.empty() || cost < found_cost) found = c, found_cost = cost;
  }
  return found;
}

// The names of a dict's str keys, in order.
static void str_keys(V d, std::vector<std::string>& out) {
  // Keys come in the dict's iteration order, and keys that are not str are skipped.
  uint32_t pos = 0;
  V k, v;
  while (dict_next(d, &pos, &k, &v))
    if (kind_of(k) == K_STR) out.push_back(sv(k));
}

// A NameError for a name no scope has, with the nearest of the names the
// running code can see, looked for as python3 looks: its local variables,
// then its globals, then the built-ins.
void throw_name_error(V name) {
  // Local variables are searched first, then globals, then the built-ins of both S and ST. The
  // exception and its hint are kept in S, so suggestion() can give the hint for this exact
  // exception object.
  V exc = new_exc_msg(e_NameError, ("name '" + sv(name) + "' is not defined").c_str());
  setattr(exc, intern("name"), name);
  std::string hint, n = sv(name);
  std::vector<std::string> c;
  if (S.frame) {
    Code* co = S.frame->code;
    Tuple* vn = P<Tuple>(co->varnames);
    // Only the first nlocals names are local variables, and the loop is bounded by the tuple's
    // length as well.
    for (uint32_t i = 0; i < vn->len && i < uint32_t(co->nlocals); i++) c.push_back(sv(vn->items[i]));
    hint = nearest_name(n, c);
    if (hint.empty() && S.frame->globals && kind_of(S.frame->globals) == K_DICT) {
      c.clear();
      str_keys(S.frame->globals, c);
      hint = nearest_name(n, c);
    }
  }
  // Built-ins are searched also when no frame is running.
  if (hint.empty()) {
    c.clear();
    if (S.builtins) str_keys(S.builtins, c);
    str_keys(ST.builtins, c);
    hint = nearest_name(n, c);
  }
  // A later NameError overwrites these fields, so only the most recent one keeps its hint.
  S.name_hint_exc = exc;
  S.name_hint = hint;
  throw_exc(exc);
}

// What the traceback adds to a NameError or an AttributeError raised by a
// look-up: the name nearest the missing one, or "".
static std::string suggestion(V exc) {
  if (!isinstance(exc, e_NameError) && !isinstance(exc, e_AttributeError)) return "";
  V d = P<Exc>(exc)->dict;
  V name = d ? dict_lookup_str(d, intern("name")) : 0;
  if (!name || kind_of(name) != K_STR) return "";
  // A NameError's hint is never computed again here; it comes only from throw_name_error's saved
  // result.
  if (isinstance(exc, e_NameError))
    return exc == S.name_hint_exc ? S.name_hint : "";
  // An AttributeError needs an obj entry. Its candidates are the str entries of the list that
  // builtins.dir(obj) returns.
  V obj = dict_lookup_str(d, intern("obj"));
  if (!obj) return "";
  try {
    V names = call1(dict_lookup_str(ST.builtins, intern("dir")), obj);
    std::vector<std::string> c;
    if (kind_of(names) == K_LIST)
      for (uint32_t i = 0; i < P<List>(names)->len; i++)
        if (kind_of(P<List>(names)->items[i]) == K_STR) c.push_back(sv(P<List>(names)->items[i]));
    return nearest_name(sv(name), c);
  } catch (PyError&) {
    return "";  // an object whose dir() fails gets no suggestion
  }
}

// Whether a traceback entry's file is the source of one of the kit's own
// modules ("<io>", "<collections>"): like the modules python3 has in C,
// they are left out of a traceback, which then ends at the program's call.
bool kit_source(V file) {
  // The file must look like "<name>", where name is "vfs_host" or a module in either built-in
  // table. For example, "<io>" matches when io is such a module.
  if (kind_of(file) != K_STR) return false;
  std::string f = sv(file);
  if (f.size() < 3 || f.front() != '<' || f.back() != '>') return false;
  std::string name = f.substr(1, f.size() - 2);
  return name == "vfs_host" || builtin_entry(name);
}

static void print_one(V exc, void (*w)(const char*, size_t), int depth) {
  // Cause and context chains deeper than 8 are cut off, and the cut-off exceptions print nothing.
  if (depth > 8) return;
  if (isinstance(exc, e_BaseException)) {
    Exc* e = P<Exc>(exc);
    // An explicit cause is printed first. Otherwise the context is printed first, unless it is
    // suppressed. Either way the chain reads from the oldest exception to the newest.
    if (e->cause) {
      print_one(e->cause, w, depth + 1);
      const char* m = "\nThe above exception was the direct cause of the following exception:\n\n";
      w(m, strlen(m));
    } else if (e->context && !e->suppress) {
      print_one(e->context, w, depth + 1);
      const char* m = "\nDuring handling of the above exception, another exception occurred:\n\n";
      w(m, strlen(m));
    }
    e = P<Exc>(exc);
    List* tb = e->tb ? P<List>(e->tb) : nullptr;
    bool any = false;
    // tb is a flat list of triples: file, line and function name. The header is printed only when
    // some entry is not kit source.
    for (uint32_t i = 0; tb && i + 2 < tb->len; i += 3) any = any || !kit_source(tb->items[i]);
    if (any) {
      const char* h = "Traceback (most recent call last):\n";
      w(h, strlen(h));
      // a line that repeats (deep recursion) is shown three times, then counted
      std::string last;
      int count = 0;
      auto repeated = [&]() {
        if (count <= 3) return;
        std::string r = "  [Previous line repeated " + std::to_string(count - 3) + " more time" +
                        (count - 3 > 1 ? "s" : "") + "]\n";
        w(r.data(), r.size());
      };
      // Triples are read from the end of the list back to its start, and kit-source entries are
      // skipped.
      for (int i = int(tb->len) / 3 - 1; i >= 0; i--) {
        if (kit_source(tb->items[i * 3])) continue;
        std::string line = "  File \"" + sv(tb->items[i * 3]) + "\", line " +
                           std::to_string(small_val(tb->items[i * 3 + 1]));
        V fn = tb->items[i * 3 + 2];
        if (fn && fn != NONE()) line += ", in " + sv(fn);
        line += "\n";
        // A different line first flushes the repeat count of the line before it.
        if (line != last) {
          repeated();
          last = line;
          count = 0;
        }
        if (++count <= 3) w(line.data(), line.size());
      }
      repeated();
    }
  }
  std::string msg;
  try {
    // a syntax error's traceback already says where it is
    msg = isinstance(exc, e_SyntaxError) ? str_s(getattr(exc, intern("msg"))) : str_s(exc);
  } catch (PyError&) {
    msg = "<exception str() failed>";
  }
  std::string line = exc_type_name(exc);
  // An empty message leaves the type name alone, such as "KeyError".
  if (!msg.empty()) line += ": " + msg;
  std::string hint = suggestion(exc);
  // For example: "NameError: name 'prnt' is not defined. Did you mean: 'print'?"
  if (!hint.empty()) line += ". Did you mean: '" + hint + "'?";
  line += "\n";
  // the notes add_note() gave it, a line each
  V d = isinstance(exc, e_BaseException) ? P<Exc>(exc)->dict : 0;
  V notes = d ? dict_lookup_str(d, intern("__notes__")) : 0;
  if (notes && kind_of(notes) == K_LIST)
    for (uint32_t i = 0; i < P<List>(notes)->len; i++) {
      V n = P<List>(notes)->items[i];
      if (kind_of(n) == K_STR) line += sv(n) + "\n";
    }
  w(line.data(), line.size());
}

void print_exception(Value exc, void (*write)(const char*, size_t)) {
  // The fallback order is the stdout_write hook, then stdout.
  if (!write) write = g_hooks.stdout_write ? g_hooks.stdout_write : default_write;
  print_one(exc, write, 0);
}

// Entries are filled in the order print_one reads them, up to max, and the count filled is
// returned. Unlike print_one, kit-source entries are kept. The file pointers point into the
// interpreter's own string objects.
int traceback_entries(Value exc, const char** files, int* lines, int max) {
  if (!isinstance(exc, e_BaseException)) return 0;
  Exc* e = P<Exc>(exc);
  if (!e->tb) return 0;
  List* tb = P<List>(e->tb);
  int n = int(tb->len) / 3;
  int k = 0;
  for (int i = n - 1; i >= 0 && k < max; i--, k++) {
    files[k] = P<Str>(tb->items[i * 3])->data;
    lines[k] = int(small_val(tb->items[i * 3 + 1]));
  }
  return k;
}

Value exception_type(Value exc) { return VP(type_of(exc)); }
bool is_instance(Value v, Value type) {
  return kind_of(type) == K_TYPE && isinstance(v, P<Type>(type));
}
// An unknown name falls back to Exception, so raise_msg with an unknown type name raises a plain
// Exception.
Value builtin_exception(const char* name) {
  V v = builtin_lookup(intern(name));
  return v ? v : VP(e_Exception);
}
void raise(Value exc) { throw_exc(exc); }
void raise_msg(const char* type_name_, const char* msg) {
  V t = builtin_exception(type_name_);
  throw_exc(new_exc_msg(P<Type>(t), msg));
}
void raise_type_error(const char* msg) { throw_exc(new_exc_msg(e_TypeError, msg)); }
void raise_value_error(const char* msg) { throw_exc(new_exc_msg(e_ValueError, msg)); }
// The machine's errors read "[Errno 2] ENOENT": the number and its name in
// the errno module, as OSError(errno, strerror) prints them.
void raise_os_error(int err) {
  // When errno_name has no name for err, the OSError carries the number alone.
  const char* name = errno_name(err);
  V args = name ? tuple_of({mk_small(err), intern(name)}) : tuple_of({mk_small(err)});
  throw_exc(make_exc(e_OSError, args));
}
void raise_keyboard_interrupt() { throw_exc(make_exc(e_KeyboardInterrupt, ST.empty_tuple)); }
void raise_system_exit(Value code) { throw_exc(make_exc(e_SystemExit, tuple_of({code}))); }

// ---- running code ---------------------------------------------------------------------------
Value exec_source(const char* src, const char* filename, int mode, Value globals) {
  // The code is compiled and run at once. Any PyError reaches the caller unchanged.
  V g = globals ? globals : main_globals();
  V code = compile_source(src, strlen(src), filename, mode);
  return run_code(P<Code>(code), g, 0);
}

// The result is a process exit status. __file__ is set in __main__ before compiling. Error text
// goes to err_write, then to the stdout_write hook, and only then to stderr.
int run_file_text(const char* src, const char* filename, void (*err_write)(const char*, size_t)) {
  if (!err_write) err_write = g_hooks.stdout_write ? g_hooks.stdout_write : default_err;
  try {
    dict_store(main_globals(), NAME(N_file), mkstr(filename));
    V code = compile_source(src, strlen(src), filename, 0);
    // When PYKIT_DIS is set, the compiled code is disassembled before it runs.
    if (getenv("PYKIT_DIS")) {
      void dis_code(V cv);
      dis_code(code);
    }
    run_code(P<Code>(code), main_globals(), 0);
    return 0;
  } catch (PyError& e) {
    // The interpreter's current exception, frame and depth are reset, so the next run starts with
    // no frame.
    S.cur_exc = 0;
    S.frame = nullptr;
    S.depth = 0;
    if (isinstance(e.exc, e_SystemExit)) {
      Tuple* a = P<Tuple>(P<Exc>(e.exc)->args);
      // SystemExit() and SystemExit(None) give 0, and an int code gives itself. Any other code is
      // written as text and gives 1; for example, sys.exit("bye") writes "bye\n" and returns 1.
      if (a->len == 0 || (a->len == 1 && a->items[0] == NONE())) return 0;
      V c = a->len == 1 ? a->items[0] : P<Exc>(e.exc)->args;  // the code of SystemExit(2, 3) is (2, 3)
      if (int_is(c)) return int(int_as_i64(c));
      std::string m = str_s(c) + "\n";
      err_write(m.data(), m.size());
      return 1;
    }
    print_exception(e.exc, err_write);
    // an interrupted program ends as python3's does, as if by the signal
    return isinstance(e.exc, e_KeyboardInterrupt) ? 130 : 1;
  }
}

// ---- values ---------------------------------------------------------------------------------
Value none() { return NONE(); }
Value from_bool(bool b) { return BOOL(b); }
Value from_int(int64_t i) { return int_from_i64(i); }
Value from_double(double d) { return mkfloat(d); }
Value from_str(const char* s) { return mkstr(s); }
Value from_strn(const char* s, size_t n) { return mkstr(s, n); }
Value from_bytes(const void* p, size_t n) { return mkbytes(p, n); }
// The n bytes are left for the caller to fill through *data.
Value bytes_new(size_t n, uint8_t** data) {
  Str* o = bytes_alloc(n);
  *data = reinterpret_cast<uint8_t*>(o->data);
  return VP(o);
}
// Only shrinks; a length at or above the current one leaves the bytes as they are.
void bytes_truncate(Value b, size_t n) {
  Str* o = P<Str>(b);
  if (n >= o->len) return;
  str_truncate(o, n);
}
// The same object is returned after str_retext. A zero-length one instead returns the shared empty
// str.
Value bytes_to_str(Value b) {
  Str* o = P<Str>(b);
  if (o->len == 0) return ST.empty_str;
  str_retext(o);
  return b;
}
void poll() { do_poll(); }
Value new_list() { return mklist(0); }
Value new_dict() { return mkdict(); }
Value new_tuple(int n, const Value* items) {
  V t = mktuple(uint32_t(n));
  for (int i = 0; i < n; i++) P<Tuple>(t)->items[i] = items[i];
  return t;
}
void list_append(Value list, Value v) { list_push(list, v); }
void dict_set(Value dict, Value key, Value v) { dict_store(dict, key, v); }
Value dict_get(Value dict, Value key) { return dict_lookup(dict, key); }
// Only int values pass; for example, a float raises TypeError.
int64_t to_int(Value v) {
  if (!int_is(v)) throwf(e_TypeError, "can't convert %s to int", type_name(v));
  return int_as_i64(v);
}
double to_double(Value v) { return num_as_double(v); }
bool truthy(Value v) { return truth(v); }
// Both str and bytes are accepted, and len may be null.
const char* str_data(Value v, size_t* len) {
  uint8_t k = kind_of(v);
  if (k != K_STR && k != K_BYTES) throwf(e_TypeError, "expected str, got %s", type_name(v));
  if (len) *len = P<Str>(v)->len;
  return P<Str>(v)->data;
}
bool is_str(Value v) { return kind_of(v) == K_STR; }
bool is_int(Value v) { return int_is(v); }
Value repr(Value v) { return repr_of(v); }
Value str(Value v) { return str_of(v); }

// The pointer is stored, not copied, so the memory must outlive the view. The length is held as 32
// bits.
Value memoryview_raw(void* p, size_t n, bool writable) {
  MemView* m = alloc<MemView>(K_MEMVIEW, &t_memview);
  m->raw = static_cast<uint8_t*>(p);
  m->len = uint32_t(n);
  m->ro = !writable;
  return VP(m);
}

uint8_t* bytes_data(V v, size_t* n);
// bytes and read-only memoryviews refuse a writable request. Any other kind besides bytes,
// bytearray and memoryview is refused outright.
bool get_buffer(Value v, void** p, size_t* n, bool writable) {
  uint8_t k = kind_of(v);
  if (k == K_BYTES && writable) return false;
  if (k == K_MEMVIEW && writable && P<MemView>(v)->ro) return false;
  if (k != K_BYTES && k != K_BYTEARRAY && k != K_MEMVIEW) return false;
  *p = bytes_data(v, n);
  return true;
}

// ---- objects --------------------------------------------------------------------------------
Value get_attr(Value obj, const char* name) { return getattr(obj, intern(name)); }
Value get_attr_or_0(Value obj, const char* name) { return getattr_opt(obj, intern(name)); }
void set_attr(Value obj, const char* name, Value v) { setattr(obj, intern(name), v); }
Value call(Value fn, int argc, const Value* argv, Value kw) {
  return call_fn(fn, argc, const_cast<V*>(argv), kw);
}
Value call_method(Value obj, const char* name, int argc, const Value* argv) {
  return call_method_n(obj, intern(name), argc, const_cast<V*>(argv));
}
Value new_native_function(const char* name, NativeFn fn, int min_args, int max_args, bool kw_ok) {
  return mknative(name, fn, min_args, max_args, kw_ok);
}
// __module__ is set to "builtins", so exc_type_name prints the class name without a module prefix.
Value new_native_class(const char* name, Value base) {
  V bases = base ? tuple_of({base}) : ST.empty_tuple;
  V ns = mkdict();
  dict_store(ns, NAME(N_module), intern("builtins"));
  return type_new_class(intern(name), bases, ns, 0);
}
void class_add_method(Value cls, const char* name, NativeFn fn, int min_args, int max_args, bool kw_ok) {
  V f = mknative(name, fn, min_args, max_args, kw_ok);
  O(f)->flags = 1;
  setattr(cls, intern(name), f);
}
Value instance_new(Value cls) { return instance_alloc(P<Type>(cls)); }

Value module_new(const char* name) { return module_new_v(intern(name)); }
void module_set(Value m, const char* name, Value v) { module_store(m, intern(name), v); }
// The native function records the module it belongs to.
Value module_add_function(Value m, const char* name, NativeFn fn, int min_args, int max_args, bool kw_ok) {
  V f = mknative(name, fn, min_args, max_args, kw_ok);
  P<Native>(f)->module = m;
  module_set(m, name, f);
  return f;
}

// ---- scheduler --------------------------------------------------------------------------------
bool schedule(Value fn, Value arg) {
  if (S.sched_n >= 8) return false;
  S.sched_fn[S.sched_n] = fn;
  S.sched_arg[S.sched_n] = arg;
  S.sched_n++;
  return true;
}
void schedule_keyboard_interrupt() { S.kbd_pending = true; }
// Calls run in the order they were scheduled. Each entry is removed and the rest are shifted down
// before the call, so a callback that schedules more is served by the same loop. An exception from
// a call propagates and leaves the rest queued.
void handle_pending() {
  while (S.sched_n > 0) {
    V fn = S.sched_fn[0], arg = S.sched_arg[0];
    for (int i = 1; i < S.sched_n; i++) {
      S.sched_fn[i - 1] = S.sched_fn[i];
      S.sched_arg[i - 1] = S.sched_arg[i];
    }
    S.sched_n--;
    // The vacated slot is zeroed so it no longer holds the removed values.
    S.sched_fn[S.sched_n] = S.sched_arg[S.sched_n] = 0;
    call_fn(fn, 1, &arg, 0);
  }
  // A BREAK recorded by python_break becomes a KeyboardInterrupt only after the queue is drained.
  if (S.kbd_pending) {
    S.kbd_pending = false;
    raise_keyboard_interrupt();
  }
}

}  // namespace pykit
