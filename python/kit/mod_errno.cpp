// errno: the machine's error numbers (its own table, not the host's).
#include "python/kit/mod_util.h"

namespace pykit {

// Holds a fixed table of error names and numbers and exposes it in both directions. errno_name
// scans the table for the first entry with a given number. module_init_errno sets each name on the
// module as an int and builds errorcode, a dict from each number back to its name.
static const struct {
  const char* name;
  int num;
} errno_table[] = {
    {"EPERM", 1},       {"ENOENT", 2},         {"EIO", 5},           {"EBADF", 9},
    {"EAGAIN", 11},     {"ENOMEM", 12},        {"EACCES", 13},       {"EEXIST", 17},
    {"ENODEV", 19},     {"ENOTDIR", 20},       {"EISDIR", 21},       {"EINVAL", 22},
    {"EMFILE", 24},     {"EADDRINUSE", 100},   {"EALREADY", 103},    {"ECONNABORTED", 106},
    {"ECONNREFUSED", 107}, {"ECONNRESET", 108}, {"EHOSTUNREACH", 110}, {"EINPROGRESS", 112},
    {"ENOBUFS", 119},   {"ENOTCONN", 126},     {"EOPNOTSUPP", 130},  {"ETIMEDOUT", 138},
};

const char* errno_name(int num) {
  for (auto& e : errno_table)
    if (e.num == num) return e.name;
  // A number not in the table, such as 3, gives null, so callers must check before using the name.
  return nullptr;
}

void module_init_errno(Value m) {
  Value codes = new_dict();
  for (auto& e : errno_table) {
    module_set(m, e.name, from_int(e.num));
    dict_set(codes, from_int(e.num), from_str(e.name));
  }
  module_set(m, "errorcode", codes);
}

}  // namespace pykit
