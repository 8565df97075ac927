// sys: interpreter facts, the module table, the import path and the standard streams.
#include <string>

#include "python/kit/mod_util.h"

namespace pykit {

// Text only, as on any text stream; the count is of characters, not bytes.
static Value out_write(int, Value* argv, Value) {
  if (!is_str(argv[1])) throwf(e_TypeError, "write() argument must be str, not %s", type_name(argv[1]));
  size_t n = 0;
  const char* s = str_data(argv[1], &n);
  write_out(s, n);
  int64_t chars = 0;
  for (size_t i = 0; i < n; i++) chars += (uint8_t(s[i]) & 0xC0) != 0x80;
  return from_int(chars);
}
static Value out_flush(int, Value*, Value) { return none(); }
static Value err_write(int argc, Value* argv, Value kw) {
  if (!is_str(argv[1])) throwf(e_TypeError, "write() argument must be str, not %s", type_name(argv[1]));
  size_t n = 0;
  const char* s = str_data(argv[1], &n);
  hooks().stderr_write(s, n);
  int64_t chars = 0;
  for (size_t i = 0; i < n; i++) chars += (uint8_t(s[i]) & 0xC0) != 0x80;
  (void)argc, (void)kw;
  return from_int(chars);
}

// Standard input reads through the builtin input(), which the embedder may replace.
static Value in_readline(int, Value*, Value) {
  Value input = builtin_lookup(intern("input"));
  try {
    Value line = call(input, 0, nullptr);
    size_t n = 0;
    const char* s = str_data(line, &n);
    std::string r(s, n);
    r += '\n';
    return from_strn(r.data(), r.size());
  } catch (PyError& e) {
    if (isinstance(e.exc, e_EOFError)) return from_str("");
    throw;
  }
}
static Value in_read(int argc, Value* argv, Value kw) {
  int64_t want = argc > 1 && argv[1] != none() ? to_int(argv[1]) : -1;
  std::string all;
  while (want < 0 || int64_t(all.size()) < want) {
    Value l = in_readline(1, argv, kw);
    size_t n = 0;
    const char* s = str_data(l, &n);
    if (!n) break;
    all.append(s, n);
  }
  if (want >= 0 && int64_t(all.size()) > want) all.resize(size_t(want));
  return from_strn(all.data(), all.size());
}

static Value sys_exit(int argc, Value* argv, Value) {
  // no code (or None): the exception has no arguments
  if (argc == 0 || argv[0] == NONE()) throw_exc(make_exc(e_SystemExit, ST.empty_tuple));
  raise_system_exit(argv[0]);
}

// The exception being handled (in an except block, or a function it calls):
// its type, itself and its traceback, or three Nones.
static Value sys_exc_info(int, Value*, Value) {
  Value e = S.cur_exc;
  if (!e || e == none()) {
    Value n[3] = {none(), none(), none()};
    return new_tuple(3, n);
  }
  Value items[3] = {VP(type_of(e)), e, get_attr(e, "__traceback__")};
  return new_tuple(3, items);
}
static Value sys_exception(int, Value*, Value) { return S.cur_exc ? S.cur_exc : none(); }

// The depth of Python calls past which a call raises RecursionError.
static Value sys_getrecursionlimit(int, Value*, Value) { return from_int(S.max_depth); }
static Value sys_setrecursionlimit(int, Value* argv, Value) {
  Value v = argv[0];
  if (!is_int(v)) throwf(e_TypeError, "'%s' object cannot be interpreted as an integer", type_name(v));
  if (!int_fits_i64(v) || int_as_i64(v) > INT32_MAX || int_as_i64(v) < INT32_MIN)
    throwf(e_OverflowError, "Python int too large to convert to C int");
  int64_t n = int_as_i64(v);
  if (n < 1) raise_value_error("recursion limit must be greater or equal than 1");
  int depth = S.depth + 1;  // this call counts, as python3 counts it
  if (n <= depth)
    throwf(e_RecursionError, "cannot set the recursion limit to %d at the recursion depth %d: the limit is too low",
           int(n), depth);
  S.max_depth = int(n);
  return none();
}

static void collect_write(const char* s, size_t n) { S.print_buf->append(s, n); }

static Value sys_print_exception(int argc, Value* argv, Value) {
  Value file = argc > 1 ? argv[1] : none();
  if (file == none()) {
    print_exception(argv[0]);
    return none();
  }
  std::string text;
  std::string* saved = S.print_buf;
  S.print_buf = &text;
  print_exception(argv[0], collect_write);
  S.print_buf = saved;
  Value s = from_strn(text.data(), text.size());
  call_method(file, "write", 1, &s);
  return none();
}

static Value make_stream(const char* cls_name, bool output, NativeFn write = out_write) {
  Value cls = new_native_class(cls_name, 0);
  if (output) {
    class_add_method(cls, "write", write, 2, 2);
    class_add_method(cls, "flush", out_flush, 1, 1);
  } else {
    class_add_method(cls, "readline", in_readline, 1, 2);
    class_add_method(cls, "read", in_read, 1, 2);
  }
  return instance_new(cls);
}

// The machine's own output stream, made once with the static sys module.
static Value machine_stdout;

// What a program put in sys.stdout in place of the machine's own stream, or 0.
Value replaced_stdout() {
  Value sys = dict_lookup(S.modules, intern("sys"));
  Value out = sys ? getattr_opt(sys, intern("stdout")) : 0;
  return out == machine_stdout ? 0 : out;
}

void module_init_sys(Value m) {
  module_set(m, "version", from_str("1.29.0"));
  Value vi[3] = {from_int(3), from_int(4), from_int(0)};
  module_set(m, "version_info", new_tuple(3, vi));
  module_set(m, "platform", from_str("velka"));
  module_set(m, "byteorder", from_str("little"));
  module_set(m, "maxsize", from_int(INT64_MAX));
  Value impl_cls = new_native_class("implementation", 0);
  {
    // it shows its fields as python3's namespace object does
    Value ns = new_dict();
    exec_source("def __repr__(self):\n"
                "    return 'namespace(' + ', '.join(k + '=' + repr(v) for k, v in self.__dict__.items()) + ')'\n",
                "<sys>", 0, ns);
    set_attr(impl_cls, "__repr__", dict_get(ns, from_str("__repr__")));
  }
  Value impl = instance_new(impl_cls);
  set_attr(impl, "name", from_str("micropython"));
  Value iv[3] = {from_int(1), from_int(29), from_int(0)};
  set_attr(impl, "version", new_tuple(3, iv));
  set_attr(impl, "_machine", from_str("VelkaMax with velka"));
  module_set(m, "implementation", impl);
  Value out = make_stream("TextIOWrapper", true);
  machine_stdout = out;
  module_set(m, "stdout", out);
  module_set(m, "stderr", hooks().stderr_write ? make_stream("TextIOWrapper", true, err_write) : out);
  module_set(m, "stdin", make_stream("TextIOWrapper", false));
  module_add_function(m, "exit", sys_exit, 0, 1);
  module_add_function(m, "print_exception", sys_print_exception, 1, 2);
  module_add_function(m, "getrecursionlimit", sys_getrecursionlimit, 0, 0);
  module_add_function(m, "exc_info", sys_exc_info, 0, 0);
  module_add_function(m, "exception", sys_exception, 0, 0);
  module_add_function(m, "setrecursionlimit", sys_setrecursionlimit, 1, 1);
}

// Each interpreter's own part of sys: its module table, import path and
// arguments (stored in the static module as a program's attributes are).
void module_start_sys(Value m) {
  module_set(m, "modules", sys_modules());
  Value path = new_list();
  list_append(path, from_str(""));
  module_set(m, "path", path);
  module_set(m, "argv", new_list());
}

}  // namespace pykit
