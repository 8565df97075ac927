// gc: the collector of the kit's heap.
#include "python/kit/mod_util.h"

namespace pykit {

// Wraps the heap collector's calls as native functions of a gc module, which module_init_gc
// registers. Every wrapper ignores its arguments. collect, enable and disable return None;
// mem_free and mem_alloc return the heap's free and used byte counts as ints; isenabled reads
// S.heap.enabled directly.
static Value gc_collect_fn(int, Value*, Value) {
  gc_collect();
  return none();
}
static Value gc_mem_free_fn(int, Value*, Value) { return from_int(int64_t(gc_free_bytes())); }
static Value gc_mem_alloc_fn(int, Value*, Value) { return from_int(int64_t(gc_used_bytes())); }
static Value gc_enable_fn(int, Value*, Value) {
  gc_enable(true);
  return none();
}
static Value gc_disable_fn(int, Value*, Value) {
  gc_enable(false);
  return none();
}
static Value gc_isenabled_fn(int, Value*, Value) { return from_bool(S.heap.enabled); }

void module_init_gc(Value m) {
  module_add_function(m, "collect", gc_collect_fn, 0, 1);
  module_add_function(m, "mem_free", gc_mem_free_fn, 0, 0);
  module_add_function(m, "mem_alloc", gc_mem_alloc_fn, 0, 0);
  module_add_function(m, "enable", gc_enable_fn, 0, 0);
  module_add_function(m, "disable", gc_disable_fn, 0, 0);
  module_add_function(m, "isenabled", gc_isenabled_fn, 0, 0);
}

}  // namespace pykit
