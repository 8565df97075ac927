// micropython: interpreter controls (const, the scheduler, heap lock, memory report).
#include <cstdio>

#include "python/kit/mod_util.h"

namespace pykit {

// Hands back its argument unchanged, so const(x) evaluates to x itself.
static Value mp_const(int, Value* argv, Value) { return argv[0]; }

static Value mp_schedule(int, Value* argv, Value) {
  // A false return from schedule() means the callback and its argument were not queued, which
  // surfaces as RuntimeError.
  if (!schedule(argv[0], argv[1])) raise_msg("RuntimeError", "schedule queue full");
  return none();
}

static Value mp_kbd_intr(int, Value* argv, Value) {
  int c = int(to_int(argv[0]));
  // Without an installed kbd_intr_char hook, the call still converts its argument but does nothing
  // else.
  if (hooks().kbd_intr_char) hooks().kbd_intr_char(c);
  return none();
}

static Value mp_mem_info(int argc, Value*, Value) {
  size_t used = gc_used_bytes(), fr = gc_free_bytes();
  char buf[160];
  // The total is derived as used plus free; for example, 3000 used and 1000 free prints
  // total=4000.
  int n = snprintf(buf, sizeof buf, "mem: total=%zu, current=%zu, free=%zu\n", used + fr, used, fr);
  write_out(buf, size_t(n));
  (void)argc;
  return none();
}

static Value mp_heap_lock(int, Value*, Value) {
  heap_lock();
  return none();
}
static Value mp_heap_unlock(int, Value*, Value) { return from_int(heap_unlock()); }

void module_init_micropython(Value m) {
  module_add_function(m, "const", mp_const, 1, 1);
  module_add_function(m, "schedule", mp_schedule, 2, 2);
  module_add_function(m, "kbd_intr", mp_kbd_intr, 1, 1);
  // mem_info accepts one optional argument, but mp_mem_info ignores it.
  module_add_function(m, "mem_info", mp_mem_info, 0, 1);
  module_add_function(m, "heap_lock", mp_heap_lock, 0, 0);
  module_add_function(m, "heap_unlock", mp_heap_unlock, 0, 0);
}

}  // namespace pykit
