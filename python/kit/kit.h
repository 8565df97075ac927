// The Python kit: a compact interpreter of the Python language for the Zorbel
// environment and the host runner `pykit`.
//
// Embedding in short
// ------------------
//   static uint8_t heap[1 << 20];
//   pykit::Hooks h{};  h.stdout_write = my_write;  pykit::set_hooks(h);
//   int here; pykit::init(heap, sizeof heap, &here);
//   int rc = pykit::run_file_text(source, "prog.py");   // 0 = ok, 1 = uncaught
//
// Every call below that runs Python code may raise; the ones that return an
// int status (run_*) catch everything themselves. Other calls throw
// pykit::PyError (a C++ exception holding the Python exception object); wrap
// them in try/catch (the catch-all boundary) and use print_exception().
//
// Adding a built-in module (python/kit/mod_NAME.cpp)
// --------------------------------------------------
//   #include "python/kit/kit.h"
//   using namespace pykit;
//   static Value add(int argc, Value* argv, Value kw) {
//     return from_int(to_int(argv[0]) + to_int(argv[1]));
//   }
//   void module_init_NAME(Value m) {                 // runs once, at first import
//     module_add_function(m, "add", add, 2, 2);       // name, fn, min args, max args
//     module_set(m, "answer", from_int(42));
//   }
// and one line in python/kit/modules.def:
//   PYKIT_MODULE("NAME", module_init_NAME, false)
// The init function runs once per process, at the module's first import, and
// everything it makes (the module, its functions, classes, constants) is
// static: it lives outside the heap, is shared by every interpreter, and the
// import costs the heap only the module's sys.modules entry. So an init
// stores only what it makes itself (never an object of a running
// interpreter), and nothing mutable (no list; dicts and instances it makes
// become read-only). A program may still store attributes in the module:
// they go to a dict of the interpreter's own.
//
// A native function gets (argc, argv, kw): positional arguments in argv
// (for methods argv[0] is self), kw is 0 or a dict of keyword arguments (only
// when the function was registered with kw_ok). It returns a Value (none()
// for nothing) or throws with raise_type_error(...)/raise_value_error(...)/
// raise_os_error(errno) etc. Values held in C++ locals are safe across
// allocations (the collector scans the C++ stack); Values stored in static or
// malloc'd memory must be registered with add_root().
//
// Native classes: new_native_class("Name", base_or_0) gives a class to which
// class_add_method() adds native methods (a class made by a module's init is
// static like the rest of the module); instances are plain objects with a
// __dict__ (instance_new(cls)), so native state can live in attributes, or in
// a bytes/bytearray attribute for raw buffers. set_finaliser(obj) makes the
// collector call the class's __del__ (or, without one, its close()) once the
// object is unreachable; finalisers run at the next poll point, never in the
// middle of an allocation.
//
// Hooks: the bytecode loop counts backward jumps and returns; every 64 it
// calls Hooks::poll and then handle_pending() (scheduled callables, a
// pending keyboard interrupt). A Python-to-Python call never recurses on the
// C++ stack; set_stack()'s limit guards native recursion (repr of nested
// data, callbacks from built-ins, the parser on deeply nested source) with
// RecursionError.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pykit {

using Value = uintptr_t;  // tagged: odd = small int, else a pointer to an object
using NativeFn = Value (*)(int argc, Value* argv, Value kw);

// Hooks the embedder supplies; a null hook falls back to a host default
// (stdout, no polling, host clocks).
struct Hooks {
  void (*stdout_write)(const char* data, size_t len) = nullptr;
  // a host runner's error stream: sys.stderr writes there (without it, as on
  // the machine's one console, sys.stderr is sys.stdout)
  void (*stderr_write)(const char* data, size_t len) = nullptr;
  void (*poll)() = nullptr;  // every 64 backward jumps and returns
  void (*delay_ms)(uint32_t ms) = nullptr;
  void (*delay_us)(uint32_t us) = nullptr;
  uint32_t (*ticks_ms)() = nullptr;
  uint32_t (*ticks_us)() = nullptr;
  uint32_t (*ticks_cpu)() = nullptr;
  int64_t (*time_ns)() = nullptr;           // wall clock, ns since 1970
  void (*kbd_intr_char)(int c) = nullptr;   // micropython.kbd_intr
  void (*fatal_exit)(const char* msg) = nullptr;  // must not return
};

// The C++ face of a Python exception in flight.
struct PyError {
  Value exc;
};

// ---- life cycle -------------------------------------------------------
void set_hooks(const Hooks& hooks);
const Hooks& hooks();
// Initialise (or re-initialise) the interpreter on the caller's heap block.
// stack_top: the address of a local in the caller's outermost frame.
// Returns false when the block is too small for the interpreter's own data.
bool init(void* heap, size_t size, void* stack_top);
// Native frames are several times larger under the address and thread
// sanitizers: C-stack limits chosen for a normal build are multiplied by this
// to guard the same depth. (gcc says so with __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, clang with __has_feature.)
#if defined(__SANITIZE_ADDRESS__)
#define PYKIT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PYKIT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define PYKIT_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PYKIT_TSAN 1
#endif
#endif
#if defined(PYKIT_ASAN) || defined(PYKIT_TSAN)
constexpr size_t kNativeFrameScale = 4;
#else
constexpr size_t kNativeFrameScale = 1;
#endif
void set_stack(void* stack_top, size_t limit_bytes);  // C-stack check
bool initialised();

// ---- running code -----------------------------------------------------
// Run a whole program (file input) in __main__'s globals. Returns 0, or 1
// after printing an uncaught exception's traceback through err_write (or the
// stdout hook when err_write is null), 130 for a KeyboardInterrupt (128 +
// SIGINT, as python3 exits). SystemExit gives its code.
int run_file_text(const char* src, const char* filename,
                  void (*err_write)(const char*, size_t) = nullptr);
// Compile and run; throws PyError. mode: 0 file input, 1 single (REPL:
// prints expression values), 2 eval (returns the value).
Value exec_source(const char* src, const char* filename, int mode, Value globals = 0);
Value main_globals();
// The REPL's continuation test: true while the text typed so far (lines
// joined by LF; an empty last line ends a compound statement) needs more
// lines before it can run; false when it is complete or is an error that
// more lines cannot mend (running it then reports the error). Needs no
// interpreter state and never raises.
bool needs_more_input(const char* text);

// ---- exceptions -------------------------------------------------------
void print_exception(Value exc, void (*write)(const char*, size_t) = nullptr);
// (file, line) pairs, outermost first; returns the count (<= max).
int traceback_entries(Value exc, const char** files, int* lines, int max);
Value exception_type(Value exc);
bool is_instance(Value v, Value type);
Value builtin_exception(const char* name);  // e.g. "OSError"
[[noreturn]] void raise(Value exc);
[[noreturn]] void raise_msg(const char* type_name, const char* msg);
[[noreturn]] void raise_type_error(const char* msg);
[[noreturn]] void raise_value_error(const char* msg);
// OSError(err, name): str() gives "[Errno 2] ENOENT", e.errno and e.args[0] the number
[[noreturn]] void raise_os_error(int err);
[[noreturn]] void raise_memory_error();
[[noreturn]] void raise_keyboard_interrupt();
[[noreturn]] void raise_system_exit(Value code);

// ---- values -----------------------------------------------------------
Value none();
Value from_bool(bool b);
Value from_int(int64_t i);
Value from_double(double d);
Value from_str(const char* s);
Value from_strn(const char* s, size_t n);
Value from_bytes(const void* p, size_t n);
Value new_list();
Value new_dict();
Value new_tuple(int n, const Value* items);
void list_append(Value list, Value v);
void dict_set(Value dict, Value key, Value v);
Value dict_get(Value dict, Value key);  // 0 when absent
int64_t to_int(Value v);          // int (or bool); TypeError otherwise
double to_double(Value v);
bool truthy(Value v);
const char* str_data(Value v, size_t* len);  // str or bytes
bool is_str(Value v);
bool is_int(Value v);
Value repr(Value v);
Value str(Value v);
// A result built in pieces where it will live (a file read): a bytes object
// of n bytes for the caller to fill, made on the heap at once, so nothing of
// the data need wait in host memory; MemoryError, before anything is made,
// when the heap could never hold n bytes. bytes_truncate keeps the first n
// bytes and gives the rest back; bytes_to_str makes it, where it lies, the
// str of its UTF-8 text. Both only for an object that bytes_new made and
// nothing else has seen yet.
Value bytes_new(size_t n, uint8_t** data);
void bytes_truncate(Value b, size_t n);
Value bytes_to_str(Value b);
// What the bytecode loop does every 64 backward jumps and returns (the poll
// hook, then handle_pending()): a native loop that may run long, such as a
// big file read, calls it now and then so that BREAK can stop it.
void poll();
// Read-only (or writable) memoryview over memory outside the heap.
Value memoryview_raw(void* p, size_t n, bool writable);
// Buffer protocol: bytes, bytearray, memoryview, array-likes. false if none.
bool get_buffer(Value v, void** p, size_t* n, bool writable);

// ---- objects ----------------------------------------------------------
Value get_attr(Value obj, const char* name);
Value get_attr_or_0(Value obj, const char* name);
void set_attr(Value obj, const char* name, Value v);
Value call(Value fn, int argc, const Value* argv, Value kw = 0);
Value call_method(Value obj, const char* name, int argc, const Value* argv);
Value new_native_function(const char* name, NativeFn fn, int min_args, int max_args,
                          bool kw_ok = false);
Value new_native_class(const char* name, Value base);
void class_add_method(Value cls, const char* name, NativeFn fn, int min_args, int max_args,
                      bool kw_ok = false);
Value instance_new(Value cls);
void set_finaliser(Value obj);

// ---- modules ----------------------------------------------------------
Value module_new(const char* name);
void module_set(Value m, const char* name, Value v);
Value module_add_function(Value m, const char* name, NativeFn fn, int min_args,
                          int max_args, bool kw_ok = false);
// import by name; built-in modules first, then the import hook (if set).
Value import(const char* name);
// A built-in module the embedder supplies (e.g. the machine's own module):
// imported like the kit's built-ins, init(module) runs once per process, at
// the first import, and makes a static module (see "Adding a built-in
// module"). The name must stay valid; false when the table is full.
bool register_module(const char* name, void (*init)(Value module));
// The hook that finds non-built-in modules (the port's file import):
// returns the module or 0 when not found.
void set_import_hook(Value (*hook)(const char* name));
Value sys_modules();

// ---- memory -----------------------------------------------------------
void gc_collect();
size_t gc_free_bytes();
size_t gc_used_bytes();
void gc_enable(bool on);
// The heap lock (micropython.heap_lock): while its depth is above 0 every
// allocation raises MemoryError. heap_unlock returns the depth left;
// heap_lock_reset drops every level (the port does so after each run).
void heap_lock();
int heap_unlock();
int heap_lock_depth();
void heap_lock_reset();
void add_root(Value* slot);     // a Value slot the collector treats as live

// ---- scheduler and interrupts -----------------------------------------
bool schedule(Value fn, Value arg);  // false when the queue is full
void schedule_keyboard_interrupt();
void handle_pending();               // runs scheduled calls; raises a pending interrupt

}  // namespace pykit
