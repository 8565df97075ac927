// Helpers shared by the kit's built-in modules (mod_*.cpp).
#pragma once
#include <string>

#include "python/kit/pk.h"

namespace pykit {

// Compiles Python source into the module's namespace: modules whose logic is
// clearer in Python than in C++ keep a source text and run it at first import.
void module_exec_python(Value m, const char* src, const char* name);

// The extensible modules (modules.def): a module of the same name on
// sys.path wins. That module, imported; 0 when there is none.
Value module_from_path(const char* name);

// The module's namespace dict.
Value module_dict(Value m);

// An optional argument: positional index i, else the keyword `name`, else dflt.
Value arg_or_kw(int argc, Value* argv, int i, Value kw, const char* name, Value dflt);

// Ticks of the host clock used when the embedder supplies no clock hook.
uint64_t host_ticks_us();

// A row of a module's table of native functions (or of a class's native
// methods): the name, the function, the least and the most arguments (-1:
// any) and whether it takes keywords.
struct NativeDef {
  const char* name;
  NativeFn fn;
  int mn, mx;
  bool kw = false;
};
// The table's functions added to module m, in the table's order.
template <size_t N>
void module_add_functions(Value m, const NativeDef (&defs)[N]) {
  for (const NativeDef& d : defs) module_add_function(m, d.name, d.fn, d.mn, d.mx, d.kw);
}
// The table's methods added to a class made by a module.
template <size_t N>
void class_add_methods(Value cls, const NativeDef (&defs)[N]) {
  for (const NativeDef& d : defs) class_add_method(cls, d.name, d.fn, d.mn, d.mx, d.kw);
}

}  // namespace pykit
