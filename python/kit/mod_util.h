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

}  // namespace pykit
