// vfs and os: the mount table over file-system objects, builtins.open, import
// from the mounted file systems along sys.path, VfsRom, and the host file
// system for the host runner.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "python/kit/mod_util.h"
#include "python/kit/mod_vfs_py.h"
#include "python/kit/mpy_format.h"
#include "python/kit/vfs.h"

namespace pykit {

namespace {

// Fixed error numbers handed to raise_os_error; the host runner's own errno values are mapped onto
// the same numbers by raise_host_errno further down.
const int ENOENT_ = 2, EPERM_ = 1, ENODEV_ = 19, ENOTDIR_ = 20, EISDIR_ = 21,
          EINVAL_ = 22;
// Mode bits placed in a stat tuple's first field and in ilistdir entries; import_stat tests S_DIR
// in that field to tell a folder from a file.
const int S_DIR = 0x4000, S_FILE = 0x8000;

// ---- the mount table ------------------------------------------------------------------------

const int MAXMOUNT = VfsState::MAXMOUNT;
// Aliases into S.vfs, so every function below reads and writes the interpreter's table rather than
// module state. A slot is in use exactly when its mount_fs entry is nonzero; a freed slot's
// mount_path may still hold the old string.
std::string (&mount_path)[MAXMOUNT] = S.vfs.mount_path;
Value (&mount_fs)[MAXMOUNT] = S.vfs.mount_fs;  // 0 = free slot
int& cur_mount = S.vfs.cur_mount;  // the current directory's mount, -1 = the root of the table
NativeFn rom_ioctl_fn = nullptr;  // the embedder's /rom source (configuration, kept across init)

// Splits on '/', drops empty and "." components and lets ".." pop one, never above the root, so
// the result is absolute with no trailing slash: "a/./b/../c/" gives "/a/c", and "../.." gives
// "/".
std::string norm(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  // `<=` lets the last component after the final '/' be taken; a trailing '/' yields one empty
  // component, which is dropped.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string c = path.substr(i, j - i);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::string r;
  for (auto& c : parts) r += "/" + c;
  return r.empty() ? "/" : r;
}

std::string path_of(Value v) {
  // Only str is accepted; bytes paths and descriptors raise TypeError here.
  if (!is_str(v)) raise_type_error("path must be a str");
  return sv(v);
}

// Which mount holds a path, and the path within it. -1 with the normalised
// path when no mount does. A relative path goes to the current mount as it is.
int lookup(const std::string& path, std::string* rest) {
  // A relative path goes unchanged to the current mount's file system, which resolves it against
  // its own current folder. With no current mount it is treated as a path under "/".
  if (path.empty() || path[0] != '/') {
    if (cur_mount >= 0 && mount_fs[cur_mount]) {
      *rest = path;
      return cur_mount;
    }
    return lookup("/" + path, rest);
  }
  // Longest mount point wins. With mounts "/" and "/flash", "/flash/lib/x.py" hits both and
  // "/flash" is chosen with rest "/lib/x.py". "/flashy" does not hit "/flash" because the next
  // character must be '/'.
  std::string p = norm(path);
  int best = -1;
  size_t best_len = 0;
  for (int i = 0; i < MAXMOUNT; i++) {
    if (!mount_fs[i]) continue;
    const std::string& mp = mount_path[i];
    bool hit = mp == "/" || p == mp || (p.size() > mp.size() && p.compare(0, mp.size(), mp) == 0 &&
                                        p[mp.size()] == '/');
    if (hit && (best < 0 || mp.size() > best_len)) {
      best = i;
      best_len = mp.size();
    }
  }
  // With no mount, the normalised path is handed back so callers can test it with mount_parent.
  if (best < 0) {
    *rest = p;
  } else {
    // The rest is the whole path under a root mount, "/" when the path is the mount point itself,
    // and otherwise the suffix, which starts with '/'.
    const std::string& mp = mount_path[best];
    *rest = mp == "/" ? p : p.size() == mp.size() ? "/" : p.substr(mp.size());
  }
  return best;
}

int fs_of(Value path, std::string* rest) {
  int i = lookup(path_of(path), rest);
  // Callers that need a real file system use this; folders that exist only above mount points
  // raise ENOENT here.
  if (i < 0) raise_os_error(ENOENT_);
  return i;
}

// A folder above mount points (or "/") exists even with nothing mounted there.
bool mount_parent(const std::string& p) {
  // "/" is tested first because p + "/" would be "//", which no mount path starts with.
  if (p == "/") return true;
  for (int i = 0; i < MAXMOUNT; i++)
    if (mount_fs[i] && mount_path[i].compare(0, p.size() + 1, p + "/") == 0) return true;
  return false;
}

Value fs_call(int i, const char* method, std::initializer_list<Value> args) {
  // File systems are reached only by method name, so any object with the named method can be
  // mounted.
  return call_method(mount_fs[i], method, int(args.size()), args.begin());
}

Value str_v(const std::string& s) { return from_strn(s.data(), s.size()); }

// Ten fields in os.stat order: the mode at 0, the size at 6 and every other field 0.
Value stat_tuple(int mode, int64_t size) {
  Value items[10];
  for (auto& v : items) v = from_int(0);
  items[0] = from_int(mode);
  items[6] = from_int(size);
  return new_tuple(10, items);
}

// ---- VfsRom: the ROMFS image format ----------------------------------------------------------

Value rom_cls = 0;  // the VfsRom class, static: made once with the vfs module
Value host_fs = 0;  // the host's file system the runner mounts (compared only)
bool is_rom(Value fs);

// b and n cover the whole buffer. Top-level records lie in [s, e), and kind-3 data offsets count
// from s.
struct RomView {
  const uint8_t* b = nullptr;
  size_t n = 0;
  size_t s = 0, e = 0;  // the header record's payload
};

// Reads an unsigned varint of at most 10 bytes, 7 bits each, most significant group first, high
// bit meaning more follows: bytes 0x81 0x00 give 128. It fails when it runs past end or all 10
// bytes carry the high bit, and it advances i even on failure.
bool uvar(const uint8_t* b, size_t& i, size_t end, uint64_t* v) {
  *v = 0;
  for (int k = 0; k < 10; k++) {
    if (i >= end) return false;
    uint8_t c = b[i++];
    *v = (*v << 7) | (c & 0x7f);
    if (!(c & 0x80)) return true;
  }
  return false;
}

bool rom_header(const uint8_t* b, size_t n, RomView* r) {
  size_t i = 0;
  uint64_t kind, len;
  if (!uvar(b, i, n, &kind) || !uvar(b, i, n, &len)) return false;
  // The first record must have the image kind, and its length must fit in what follows the two
  // varints. `n - i` cannot wrap because uvar stops at n, and bytes after this record are ignored.
  if (kind != 0x14A6B1 || len > n - i) return false;
  r->b = b;
  r->n = n;
  r->s = i;
  r->e = i + size_t(len);
  return true;
}

RomView rom_view(Value self) {
  void* p = nullptr;
  size_t n = 0;
  // The buffer is fetched from _buf and its header checked on every call, so nothing about the
  // image is cached between method calls.
  Value buf = get_attr(self, "_buf");
  RomView r;
  if (!get_buffer(buf, &p, &n, false) || !rom_header(static_cast<uint8_t*>(p), n, &r))
    raise_os_error(ENODEV_);
  return r;
}

// One record at i within [i, end): kind and payload; false at the end or when damaged.
bool rom_record(const RomView& r, size_t& i, size_t end, uint64_t* kind, size_t* ps, size_t* pe) {
  if (i >= end) return false;
  uint64_t len;
  // The length is checked against end before use, so a record cannot reach past its parent; i
  // moves to the payload's end whatever the kind, which lets callers skip kinds they do not know.
  if (!uvar(r.b, i, end, kind) || !uvar(r.b, i, end, &len) || len > end - i) return false;
  *ps = i;
  *pe = i + size_t(len);
  i = *pe;
  return true;
}

// A folder's or file's name at the start of its payload; the rest starts at *after.
bool rom_name(const RomView& r, size_t ps, size_t pe, std::string* name, size_t* after) {
  uint64_t len;
  size_t i = ps;
  // The name is itself length-prefixed, and that length is checked against the payload end.
  if (!uvar(r.b, i, pe, &len) || len > pe - i) return false;
  name->assign(reinterpret_cast<const char*>(r.b + i), size_t(len));
  *after = i + size_t(len);
  return true;
}

// Finds a path: kind 4 (folder) or 5 (file) and the range of its records.
int rom_find(const RomView& r, const std::string& path, size_t* s, size_t* e) {
  *s = r.s;
  *e = r.e;
  // Starting at the image root, each component is looked for among the records of the folder found
  // so far, and a match narrows [s, e) to that record's payload after its name. Empty components
  // are skipped, so "/" yields 4 with the whole root range. A component after a file gives 0. For
  // "/lib/a.py", "lib" is found among the top records, then "a.py" inside its payload.
  int kind = 4;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    if (kind != 4) return 0;
    size_t at = *s, ps, pe, after;
    uint64_t k;
    bool hit = false;
    std::string name;
    while (rom_record(r, at, *e, &k, &ps, &pe)) {
      if ((k == 4 || k == 5) && rom_name(r, ps, pe, &name, &after) && name == comp) {
        kind = int(k);
        *s = after;
        *e = pe;
        hit = true;
        break;
      }
    }
    if (!hit) return 0;
  }
  return kind;
}

// A file's data: the first record held in place, or one held elsewhere that fits.
void rom_data(const RomView& r, size_t s, size_t e, size_t* ds, size_t* de) {
  // Kind 2 holds the bytes in place. Kind 3 holds a size and an offset from the image's record
  // area. Other kinds, and kind-3 records that fall outside, are skipped; with no usable record
  // the range stays 0..0 and the file reads as empty.
  size_t at = s, ps, pe;
  uint64_t k;
  *ds = *de = 0;
  while (rom_record(r, at, e, &k, &ps, &pe)) {
    if (k == 2) {
      *ds = ps;
      *de = pe;
      return;
    }
    if (k == 3) {
      uint64_t size, off;
      size_t i = ps;
      // The bounds are written as subtractions: off is checked against the area's length, then
      // size against what is left after off, so neither test can overflow.
      if (uvar(r.b, i, pe, &size) && uvar(r.b, i, pe, &off) && off <= r.e - r.s &&
          size <= r.e - r.s - off) {
        *ds = r.s + size_t(off);
        *de = *ds + size_t(size);
        return;
      }
    }
  }
}

std::string rom_path(Value self, Value path) {
  std::string p = path_of(path);
  // A relative path is joined to the stored _cwd before normalising: _cwd "/lib" and "x.py" give
  // "/lib/x.py".
  if (p.empty() || p[0] != '/') p = sv(get_attr(self, "_cwd")) + "/" + p;
  return norm(p);
}

Value rom_init(int, Value* argv, Value) {
  void* p = nullptr;
  size_t n = 0;
  // argv[0] is the instance and argv[1] the buffer. A bad image fails here at construction, and
  // later calls check it again through rom_view.
  if (!get_buffer(argv[1], &p, &n, false)) raise_type_error("VfsRom needs a buffer");
  RomView r;
  if (!rom_header(static_cast<uint8_t*>(p), n, &r)) raise_os_error(ENODEV_);
  set_attr(argv[0], "_buf", argv[1]);
  set_attr(argv[0], "_cwd", from_str("/"));
  return none();
}
// Bound to mount and umount: the image needs no preparing, so both are accepted and ignored.
Value rom_nothing(int, Value*, Value) { return none(); }
// Bound to every method that would change the image, all of which fail with EPERM.
Value rom_refuse(int, Value*, Value) { raise_os_error(EPERM_); }

Value rom_chdir(int, Value* argv, Value) {
  std::string p = rom_path(argv[0], argv[1]);
  RomView r = rom_view(argv[0]);
  size_t s, e;
  int k = rom_find(r, p, &s, &e);
  if (!k) raise_os_error(ENOENT_);
  // Only a folder can become the current folder; _cwd keeps the normalised absolute path.
  if (k != 4) raise_os_error(ENOTDIR_);
  set_attr(argv[0], "_cwd", str_v(p));
  return none();
}
Value rom_getcwd(int, Value* argv, Value) { return get_attr(argv[0], "_cwd"); }

Value rom_ilistdir(int argc, Value* argv, Value) {
  // With no path argument the image root is listed, not _cwd.
  std::string p = rom_path(argv[0], argc > 1 ? argv[1] : from_str("/"));
  RomView r = rom_view(argv[0]);
  size_t s, e;
  int k = rom_find(r, p, &s, &e);
  if (!k) raise_os_error(ENOENT_);
  if (k != 4) raise_os_error(ENOTDIR_);
  Value out = new_list();
  size_t at = s, ps, pe, after, ds, de;
  uint64_t kind;
  std::string name;
  while (rom_record(r, at, e, &kind, &ps, &pe)) {
    // Records other than folders and files, and ones whose name cannot be read, are left out of
    // the listing.
    if ((kind != 4 && kind != 5) || !rom_name(r, ps, pe, &name, &after)) continue;
    if (kind == 5) rom_data(r, after, pe, &ds, &de);
    // Each entry has four fields: name, mode, 0 and size, where a folder's size is 0 and a file's
    // is the length of its data.
    Value items[4] = {str_v(name), from_int(kind == 4 ? S_DIR : S_FILE), from_int(0),
                      from_int(kind == 4 ? 0 : int64_t(de - ds))};
    list_append(out, new_tuple(4, items));
  }
  return get_iter(out);
}

Value rom_stat(int, Value* argv, Value) {
  std::string p = rom_path(argv[0], argv[1]);
  RomView r = rom_view(argv[0]);
  size_t s, e, ds, de;
  int k = rom_find(r, p, &s, &e);
  if (!k) raise_os_error(ENOENT_);
  // A folder stats as S_DIR with size 0; a file reports the length of its data range.
  if (k == 4) return stat_tuple(S_DIR, 0);
  rom_data(r, s, e, &ds, &de);
  return stat_tuple(S_FILE, int64_t(de - ds));
}

Value rom_import_stat(int, Value* argv, Value) {
  std::string p = rom_path(argv[0], argv[1]);
  RomView r = rom_view(argv[0]);
  size_t s, e;
  int k = rom_find(r, p, &s, &e);
  // A missing path gives 0 instead of raising; only a bad buffer raises, through rom_view.
  return from_int(k == 4 ? 1 : k == 5 ? 2 : 0);
}

Value rom_statvfs(int, Value* argv, Value) {
  RomView r = rom_view(argv[0]);
  Value items[10];
  for (auto& v : items) v = from_int(0);
  // Block and fragment sizes are 1, so the block count (field 2) is the byte offset at which the
  // image's records end; field 9 is the longest name length.
  items[0] = items[1] = from_int(1);
  items[2] = from_int(int64_t(r.e));
  items[9] = from_int(255);
  return new_tuple(10, items);
}

// The bytes of a file of the image (a copy on the heap).
Value rom_file_bytes(Value self, Value path) {
  std::string p = rom_path(self, path);
  RomView r = rom_view(self);
  size_t s, e, ds, de;
  int k = rom_find(r, p, &s, &e);
  if (!k) raise_os_error(ENOENT_);
  // A folder path raises EISDIR and a missing path raises ENOENT.
  if (k != 5) raise_os_error(EISDIR_);
  rom_data(r, s, e, &ds, &de);
  return from_bytes(r.b + ds, de - ds);
}

Value rom_open(int argc, Value* argv, Value) {
  std::string mode = argc > 2 ? sv(argv[2]) : "r";
  // Any writing letter (w, a, x or +) gives EPERM. The whole file is then copied out at open, as
  // BytesIO for 'b' or as StringIO of the bytes decoded with decode()'s defaults, and `_ro` is set
  // on the object returned.
  if (mode.find_first_of("wax+") != std::string::npos) raise_os_error(EPERM_);
  Value data = rom_file_bytes(argv[0], argv[1]);
  Value io = import("io");
  Value f;
  if (mode.find('b') != std::string::npos) {
    f = call(get_attr(io, "BytesIO"), 1, &data);
  } else {
    Value text = call_method(data, "decode", 0, nullptr);
    f = call(get_attr(io, "StringIO"), 1, &text);
  }
  set_attr(f, "_ro", from_bool(true));
  return f;
}

// ---- the module's functions ------------------------------------------------------------------

Value v_mount(int argc, Value* argv, Value kw) {
  Value fs = arg_or_kw(argc, argv, 0, kw, "fs", none());
  // With no fs, or fs None, the call lists (fs, mount point) pairs in slot order instead of
  // mounting.
  if (fs == none()) {
    Value l = new_list();
    for (int i = 0; i < MAXMOUNT; i++)
      if (mount_fs[i]) {
        Value items[2] = {mount_fs[i], str_v(mount_path[i])};
        list_append(l, new_tuple(2, items));
      }
    return l;
  }
  // Once fs is given a mount point is required: the None default makes path_of raise TypeError.
  std::string p = norm(path_of(arg_or_kw(argc, argv, 1, kw, "mount_point", none())));
  Value ro = arg_or_kw(argc, argv, 2, kw, "readonly", from_bool(false));
  Value mkfs = arg_or_kw(argc, argv, 3, kw, "mkfs", from_bool(false));
  int free_slot = -1;
  for (int i = 0; i < MAXMOUNT; i++) {
    // A mount point already in use, or a full table, gives EPERM. The first free slot is taken, so
    // listing order follows slots rather than the order of mounting.
    if (mount_fs[i] && mount_path[i] == p) raise_os_error(EPERM_);
    if (!mount_fs[i] && free_slot < 0) free_slot = i;
  }
  if (free_slot < 0) raise_os_error(EPERM_);
  // fs.mount(readonly, mkfs) is optional and runs before the slot is filled, so if it raises the
  // table is left unchanged.
  Value m = get_attr_or_0(fs, "mount");
  if (m) {
    Value args[2] = {from_bool(truthy(ro)), from_bool(truthy(mkfs))};
    call(m, 2, args);
  }
  mount_fs[free_slot] = fs;
  mount_path[free_slot] = p;
  return none();
}

Value v_umount(int, Value* argv, Value) {
  for (int i = 0; i < MAXMOUNT; i++) {
    if (!mount_fs[i]) continue;
    // The argument matches either by being the same fs object or by being a str equal to the
    // normalised mount point. Only the first match is removed, and no match gives EINVAL.
    if (mount_fs[i] == argv[0] || (is_str(argv[0]) && mount_path[i] == norm(sv(argv[0])))) {
      Value fs = mount_fs[i];
      // The slot is freed and cur_mount reset before fs.umount runs, so the table is already
      // consistent if umount raises.
      mount_fs[i] = 0;
      if (cur_mount == i) cur_mount = -1;
      Value u = get_attr_or_0(fs, "umount");
      if (u) call(u, 0, nullptr);
      return none();
    }
  }
  raise_os_error(EINVAL_);
}

// A mode as python3's open() takes it: each of r, w, a, x, b, t and + at
// most once, one of r, w, a and x, and not both b and t.
static void check_open_mode(Value mode) {
  if (kind_of(mode) != K_STR) throwf(e_TypeError, "open() argument 'mode' must be str, not %s", type_name(mode));
  std::string m = sv(mode), seen;
  for (char c : m) {
    // A letter outside the set or one seen twice is "invalid mode"; `!c` catches an embedded NUL,
    // which strchr would otherwise find as the terminator. "rb" passes, "rr" fails here, "rw"
    // fails below as two access letters, and "b" alone fails as having none.
    if (!strchr("rwaxbt+", c) || !c || seen.find(c) != std::string::npos)
      throwf(e_ValueError, "invalid mode: '%s'", m.c_str());
    seen += c;
  }
  int access = 0;
  for (char c : std::string("rwax")) access += seen.find(c) != std::string::npos;
  if (seen.find('b') != std::string::npos && seen.find('t') != std::string::npos)
    raise_value_error("can't have text and binary mode at once");
  if (access > 1) raise_value_error("must have exactly one of create/read/write/append mode");
  if (access == 0) raise_value_error("Must have exactly one of create/read/write/append mode and at most one plus");
}

Value v_open(int argc, Value* argv, Value kw) {
  // python3's other open() arguments are taken (text is always UTF-8); an
  // unknown keyword is refused as it is there
  uint32_t pos = 0;
  V k, v;
  // Unknown keywords are refused before any argument is read.
  while (kw && dict_next(kw, &pos, &k, &v)) {
    std::string name = sv(k);
    static const char* const known[] = {"file", "mode", "buffering", "encoding", "errors", "newline", "closefd", "opener"};
    bool ok = false;
    for (const char* n : known) ok = ok || name == n;
    if (!ok) throwf(e_TypeError, "'%s' is an invalid keyword argument for open()", name.c_str());
  }
  // A default of 0 tells a missing file apart from an explicit None.
  Value file = arg_or_kw(argc, argv, 0, kw, "file", 0);
  if (!file) raise_type_error("open() missing required argument 'file' (pos 1)");
  Value mode = arg_or_kw(argc, argv, 1, kw, "mode", from_str("r"));
  // the other arguments' types first, as python3 reads them, then the file
  // and the mode; a path is a str here (no bytes, no descriptor)
  Value buffering = arg_or_kw(argc, argv, 2, kw, "buffering", 0);
  // index_of is called only for its TypeError on a non-integer; the value itself is not used.
  if (buffering) index_of(buffering);
  static const char* const texts[] = {"encoding", "errors", "newline"};
  Value text_args[3];
  for (int k = 0; k < 3; k++) {
    text_args[k] = arg_or_kw(argc, argv, 3 + k, kw, texts[k], none());
    if (text_args[k] != none() && !is_str(text_args[k]))
      throwf(e_TypeError, "open() argument '%s' must be str or None, not %s", texts[k], type_name(text_args[k]));
  }
  if (Value closefd = arg_or_kw(argc, argv, 6, kw, "closefd", 0)) index_of(closefd);
  uint8_t fk = kind_of(file);
  // str, bytes or int pass this type check, but path_of just below still raises for anything but
  // str.
  if (!is_str(file) && fk != K_BYTES && !int_is(file))
    throwf(e_TypeError, "expected str, bytes or os.PathLike object, not %s", type_name(file));
  std::string rest;
  int i = lookup(path_of(file), &rest);
  // a drive the port mounts reads its modes by the machine's own rules (no
  // access letter is 'r', a second one or any other letter "invalid mode");
  // the kit's own file systems take python3's
  if (i < 0 || is_rom(mount_fs[i]) || mount_fs[i] == host_fs) {
    check_open_mode(mode);
    if (sv(mode).find('b') != std::string::npos)
      for (int k = 0; k < 3; k++)
        if (text_args[k] != none())
          throwf(e_ValueError, "binary mode doesn't take %s %s argument", k == 2 ? "a" : "an", texts[k]);
  }
  // ENOENT comes only after the mode checks, so a bad mode on a missing path still raises
  // ValueError.
  if (i < 0) raise_os_error(ENOENT_);
  // Only the path within the mount and the mode reach the file system; the other arguments are
  // checked and then dropped.
  return fs_call(i, "open", {str_v(rest), mode});
}

Value v_chdir(int, Value* argv, Value) {
  std::string rest;
  int i = lookup(path_of(argv[0]), &rest);
  // A folder that exists only above mount points sends the current folder to the table's root
  // (-1).
  if (i < 0) {
    if (!mount_parent(rest)) raise_os_error(ENOENT_);
    cur_mount = -1;
    return none();
  }
  fs_call(i, "chdir", {str_v(rest)});
  // cur_mount changes only after fs.chdir succeeds, so a failing chdir leaves the current folder
  // as it was.
  cur_mount = i;
  return none();
}

std::string getcwd_s() {
  // Joins the mount point with the file system's own current folder: mount "/flash" with fs cwd
  // "/lib" gives "/flash/lib", fs cwd "/" gives "/flash", and a root mount returns the fs cwd as
  // it is.
  if (cur_mount < 0 || !mount_fs[cur_mount]) return "/";
  std::string c = sv(fs_call(cur_mount, "getcwd", {}));
  const std::string& mp = mount_path[cur_mount];
  if (mp == "/") return c;
  return c == "/" ? mp : mp + c;
}
Value v_getcwd(int, Value*, Value) { return str_v(getcwd_s()); }

Value v_ilistdir(int argc, Value* argv, Value) {
  // No argument, or None, lists the current folder.
  std::string path = argc > 0 && argv[0] != none() ? path_of(argv[0]) : getcwd_s();
  std::string rest;
  int i = lookup(path, &rest);
  if (i >= 0) return fs_call(i, "ilistdir", {str_v(rest)});
  if (!mount_parent(rest)) raise_os_error(ENOENT_);
  // the folders above mount points list the next component of each
  std::string pre = rest == "/" ? "" : rest;
  Value out = new_list();
  std::vector<std::string> seen;
  for (int k = 0; k < MAXMOUNT; k++) {
    if (!mount_fs[k] || mount_path[k].compare(0, pre.size() + 1, pre + "/") != 0) continue;
    std::string n = mount_path[k].substr(pre.size() + 1);
    n = n.substr(0, n.find('/'));
    if (n.empty() || std::find(seen.begin(), seen.end(), n) != seen.end()) continue;
    seen.push_back(n);
    Value items[3] = {str_v(n), from_int(S_DIR), from_int(0)};
    list_append(out, new_tuple(3, items));
  }
  return get_iter(out);
}

Value v_listdir(int argc, Value* argv, Value kw) {
  Value it = v_ilistdir(argc, argv, kw);
  Value out = new_list();
  // Keeps only each entry's first field, the name.
  for (Value e; (e = iter_next(it));) list_append(out, getitem(e, from_int(0)));
  return out;
}

Value v_stat(int, Value* argv, Value) {
  std::string rest;
  int i = lookup(path_of(argv[0]), &rest);
  if (i < 0) {
    // A folder above mount points stats as a directory of size 0.
    if (mount_parent(rest)) return stat_tuple(S_DIR, 0);
    raise_os_error(ENOENT_);
  }
  return fs_call(i, "stat", {str_v(rest)});
}

Value v_statvfs(int, Value* argv, Value) {
  std::string rest;
  int i = fs_of(argv[0], &rest);
  // A file system without statvfs reports a tuple of ten zeros instead of raising.
  if (!get_attr_or_0(mount_fs[i], "statvfs")) {
    Value items[10];
    for (auto& v : items) v = from_int(0);
    return new_tuple(10, items);
  }
  return fs_call(i, "statvfs", {str_v(rest)});
}

// Shared by mkdir, rmdir and remove: the path within its mount is passed to the method of the same
// name.
Value one_path_op(Value path, const char* method) {
  std::string rest;
  int i = fs_of(path, &rest);
  fs_call(i, method, {str_v(rest)});
  return none();
}
Value v_mkdir(int, Value* argv, Value) { return one_path_op(argv[0], "mkdir"); }
Value v_rmdir(int, Value* argv, Value) { return one_path_op(argv[0], "rmdir"); }
Value v_remove(int, Value* argv, Value) { return one_path_op(argv[0], "remove"); }
Value two_path_op(Value from, Value to, const char* method) {
  std::string ra, rb;
  int a = fs_of(from, &ra), b = fs_of(to, &rb);
  // Both paths must resolve to the same fs object, so one fs mounted at two points still counts as
  // one; otherwise EINVAL. Each path is passed relative to its mount.
  if (mount_fs[a] != mount_fs[b]) raise_os_error(EINVAL_);
  fs_call(a, method, {str_v(ra), str_v(rb)});
  return none();
}
Value v_rename(int, Value* argv, Value) { return two_path_op(argv[0], argv[1], "rename"); }
Value v_replace(int, Value* argv, Value) { return two_path_op(argv[0], argv[1], "replace"); }

// False until module_init_vfs has made rom_cls.
bool is_rom(Value fs) { return rom_cls && is_instance(fs, rom_cls); }

// 0 absent, 1 folder, 2 file; never raises for a path that is not there.
int import_stat(const std::string& path) {
  std::string rest;
  int i = lookup(path, &rest);
  // A folder that exists only above mount points counts as a folder, except "/" itself.
  if (i < 0) return mount_parent(rest) && rest != "/" ? 1 : 0;
  Value fs = mount_fs[i];
  try {
    // A file system's own import_stat is used when it has one; otherwise the mode from stat
    // decides. Only OSError means absent, and any other error propagates.
    if (get_attr_or_0(fs, "import_stat")) return int(to_int(fs_call(i, "import_stat", {str_v(rest)})));
    int64_t mode = to_int(getitem(fs_call(i, "stat", {str_v(rest)}), from_int(0)));
    return mode & S_DIR ? 1 : 2;
  } catch (PyError& e) {
    if (is_instance(e.exc, builtin_exception("OSError"))) return 0;
    throw;
  }
}
Value v_import_stat(int, Value* argv, Value) { return from_int(import_stat(path_of(argv[0]))); }

std::string read_file(const std::string& path) {
  std::string rest;
  int i = lookup(path, &rest);
  if (i < 0) raise_os_error(ENOENT_);
  Value data;
  // A ROM file is copied straight from the image; any other file system is opened "rb" and read,
  // and the file is closed whether or not read raises.
  if (is_rom(mount_fs[i])) {
    data = rom_file_bytes(mount_fs[i], str_v(rest));
  } else {
    Value f = fs_call(i, "open", {str_v(rest), from_str("rb")});
    try {
      data = call_method(f, "read", 0, nullptr);
    } catch (...) {
      call_method(f, "close", 0, nullptr);
      throw;
    }
    call_method(f, "close", 0, nullptr);
  }
  size_t n = 0;
  const char* p = str_data(data, &n);
  return std::string(p, n);
}

// The import search: the file of a module (or None for a folder without
// __init__) and, for a package, its folder.
bool find_module(const std::string& name, std::string* file, std::string* pkg) {
  // A dotted name is looked for only in its parent's __path__, which must be a str on a parent
  // already in sys.modules; "a.b" with __path__ "/lib/a" tries "/lib/a/b". A plain name tries each
  // str entry of sys.path in order and skips the others.
  std::vector<std::string> dirs;
  std::string leaf = name;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    Value parent = dict_get(sys_modules(), str_v(name.substr(0, dot)));
    Value where = parent ? get_attr_or_0(parent, "__path__") : 0;
    if (!where || !is_str(where)) return false;
    dirs.push_back(sv(where));
    leaf = name.substr(dot + 1);
  } else {
    Value path = get_attr(import("sys"), "path");
    Value it = get_iter(path);
    for (Value d; (d = iter_next(it));)
      if (is_str(d)) dirs.push_back(sv(d));
  }
  static const char* const exts[] = {".py", ".mpy"};
  for (auto& d : dirs) {
    // An empty sys.path entry leaves the name relative, so lookup resolves it against the current
    // mount.
    std::string base = d.empty() ? leaf : d + "/" + leaf;
    int st = import_stat(base);
    // In each folder a package folder is tried before a module file of the same name. Inside a
    // package, __init__.py wins over __init__.mpy; a folder with neither still succeeds with an
    // empty file.
    if (st == 1) {
      file->clear();
      for (const char* ext : exts)
        if (import_stat(base + "/__init__" + ext) == 2) {
          *file = base + "/__init__" + ext;
          break;
        }
      *pkg = base;
      return true;
    }
    // .py is tried before .mpy, so a source file wins over a compiled one of the same name.
    for (const char* ext : exts)
      if (import_stat(base + ext) == 2) {
        *file = base + ext;
        pkg->clear();
        return true;
      }
  }
  return false;
}

Value v_find(int, Value* argv, Value) {
  std::string file, pkg;
  if (!find_module(path_of(argv[0]), &file, &pkg)) return none();
  Value items[2] = {file.empty() ? none() : str_v(file), pkg.empty() ? none() : str_v(pkg)};
  return new_tuple(2, items);
}
Value v_read_file(int, Value* argv, Value) {
  std::string d = read_file(path_of(argv[0]));
  return from_bytes(d.data(), d.size());
}
Value v_norm(int, Value* argv, Value) { return str_v(norm(path_of(argv[0]))); }

Value v_rom_ioctl(int argc, Value* argv, Value kw) {
  // With no embedder hook set the result is -EINVAL rather than an exception.
  if (rom_ioctl_fn) return rom_ioctl_fn(argc, argv, kw);
  return from_int(-EINVAL_);
}

bool ends_with(const std::string& s, const char* tail) {
  size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Runs the file the import search finds for `name` in the module `mod`. A
// folder without __init__ is a namespace package only when `bare_folder_ok`.
bool load_into(Value mod, const char* name, bool bare_folder_ok = true) {
  std::string file, pkg;
  if (!find_module(name, &file, &pkg)) return false;
  if (file.empty() && !bare_folder_ok) return false;
  Value d = module_dict(mod);
  // __path__ and __package__ are set before the code runs; with the module already in sys.modules,
  // find_module can then resolve the package's own submodule imports.
  if (!pkg.empty()) {
    dict_set(d, intern("__path__"), str_v(pkg));
    dict_set(d, intern("__package__"), from_str(name));
  }
  if (file.empty()) return true;  // a folder without __init__: a namespace package
  dict_set(d, intern("__file__"), str_v(file));
  std::string bytes = read_file(file);
  std::string rest;
  int drive = lookup(file, &rest);
  // Source is compiled; an .mpy file is loaded by mpy_load_rom when it lives on a VfsRom mount and
  // by mpy_load otherwise.
  Value code = !ends_with(file, ".mpy") ? compile_source(bytes.c_str(), bytes.size(), file.c_str(), 0)
               : drive >= 0 && is_rom(mount_fs[drive]) ? mpy_load_rom(bytes, file.c_str())
                                                      : mpy_load(bytes, file.c_str());
  run_code(P<Code>(code), d, 0);
  return true;
}

Value file_import(const char* name) {
  Value fullname = from_str(name);
  Value mod = module_new(name);
  Value mods = sys_modules();
  // The module is placed in sys.modules before its code runs, so an import of it during loading
  // finds this partly made module. The entry is removed when nothing is found or the code raises.
  dict_set(mods, fullname, mod);
  try {
    if (!load_into(mod, name)) {
      dict_remove(mods, fullname);
      return 0;
    }
  } catch (...) {
    dict_remove(mods, fullname);
    throw;
  }
  // The module may have replaced its own sys.modules entry.
  Value now = dict_get(mods, fullname);
  return now ? now : mod;
}

}  // namespace

// A folder that merely shares a built-in module's name (say a "json" folder
// of data files) does not hide the module.
Value module_from_path(const char* name) {
  std::string file, pkg;
  // Before vfs_boot marks the vfs ready this returns 0 without searching.
  if (!S.vfs.ready || !find_module(name, &file, &pkg) || file.empty()) return 0;
  return file_import(name);
}

// The mount table outlives the module object: a program that empties
// sys.modules and imports vfs again finds its mounts still there.
void module_init_vfs(Value m) {
  // Argument counts in these tables include self: __init__ takes self and the buffer, and open
  // takes self, the path and an optional mode.
  rom_cls = new_native_class("VfsRom", 0);
  static const NativeDef rom_methods[] = {
      {"__init__", rom_init, 2, 2},       {"mount", rom_nothing, 1, 3},     {"umount", rom_nothing, 1, 1},
      {"chdir", rom_chdir, 2, 2},         {"getcwd", rom_getcwd, 1, 1},     {"ilistdir", rom_ilistdir, 1, 2},
      {"stat", rom_stat, 2, 2},           {"import_stat", rom_import_stat, 2, 2},
      {"statvfs", rom_statvfs, 1, 2},     {"open", rom_open, 2, 3},         {"mkdir", rom_refuse, 2, 2},
      {"rmdir", rom_refuse, 2, 2},        {"remove", rom_refuse, 2, 2},     {"rename", rom_refuse, 3, 3},
      {"replace", rom_refuse, 3, 3},
  };
  class_add_methods(rom_cls, rom_methods);
  module_set(m, "VfsRom", rom_cls);
  // open takes 0 to 8 arguments with keywords; v_open checks them itself.
  static const NativeDef funcs[] = {
      {"mount", v_mount, 0, 4, true},        {"umount", v_umount, 1, 1},
      {"open", v_open, 0, 8, true},          {"rom_ioctl", v_rom_ioctl, 1, -1},
      {"_import_stat", v_import_stat, 1, 1}, {"_find", v_find, 1, 1},
      {"_read_file", v_read_file, 1, 1},     {"_norm", v_norm, 1, 1},
  };
  module_add_functions(m, funcs);
}

// The namedtuple class is built again by collections on every call.
static Value os_uname(int, Value*, Value) {
  static const char* const fields[][2] = {{"sysname", "velka"},  {"nodename", "velka"},
                                          {"release", "1.29.0"}, {"version", "1.29.0"},
                                          {"machine", "VelkaMax"}};
  // A named tuple, as a program unpacks it and as it prints.
  Value names = new_list();
  Value values[5];
  int n = 0;
  for (auto& f : fields) {
    list_append(names, from_str(f[0]));
    values[n++] = from_str(f[1]);
  }
  Value args[2] = {from_str("uname_result"), names};
  Value cls = call(get_attr(import("collections"), "namedtuple"), 2, args);
  return call(cls, n, values);
}

// os: the file-system functions over the vfs mount table. Each is made here
// under its own name, which its errors and its printed form show.
void module_init_os(Value m) {
  // Importing vfs first means os.mount and os.umount are the very objects vfs exports.
  Value vfs = import("vfs");
  static const NativeDef funcs[] = {
      {"chdir", v_chdir, 1, 1},   {"getcwd", v_getcwd, 0, 0},     {"ilistdir", v_ilistdir, 0, 1},
      {"listdir", v_listdir, 0, 1}, {"stat", v_stat, 1, 1},       {"statvfs", v_statvfs, 1, 1},
      {"mkdir", v_mkdir, 1, 1},   {"rmdir", v_rmdir, 1, 1},       {"remove", v_remove, 1, 1},
      {"rename", v_rename, 2, 2}, {"replace", v_replace, 2, 2},
  };
  module_add_functions(m, funcs);
  module_set(m, "mount", get_attr(vfs, "mount"));
  module_set(m, "umount", get_attr(vfs, "umount"));
  module_set(m, "sep", from_str("/"));
  module_add_function(m, "uname", os_uname, 0, 0);
}

// Must be set before vfs_boot for /rom to be mounted.
void vfs_set_rom_ioctl(NativeFn fn) { rom_ioctl_fn = fn; }

// A fresh interpreter starts with an empty mount table (init() resets it).
void vfs_boot() {
  // ready is set before the import hook goes in, so module_from_path and file_import can search
  // the mounts; builtins.open becomes vfs.open.
  Value vfs = import("vfs");
  S.vfs.ready = true;
  dict_set(S.builtins, intern("open"), get_attr(vfs, "open"));
  set_import_hook(file_import);
  if (!rom_ioctl_fn) return;
  // /rom is mounted from the embedder's ROM segment; a missing or damaged
  // image leaves /rom unmounted rather than stopping the interpreter.
  try {
    Value one = from_int(1);
    // The hook is called with the single argument 1, and a result below 1 leaves /rom unmounted;
    // called with 2 and 0 it returns the buffer given to VfsRom.
    if (to_int(rom_ioctl_fn(1, &one, 0)) < 1) return;
    Value args[2] = {from_int(2), from_int(0)};
    Value mv = rom_ioctl_fn(2, args, 0);
    Value rom = call(rom_cls, 1, &mv);
    Value margs[2] = {rom, from_str("/rom")};
    v_mount(2, margs, 0);
  } catch (PyError&) {
  }
}

void vfs_mount(Value fs, const char* path) {
  import("vfs");
  Value args[2] = {fs, from_str(path)};
  v_mount(2, args, 0);
}

void vfs_chdir(const char* path) {
  import("vfs");
  Value p = from_str(path);
  v_chdir(1, &p, 0);
}

// ---- the host file system (host runner only) -----------------------------------------------

[[noreturn]] static void raise_host_errno(int e) {
  // Host errno values are translated to the fixed numbers the interpreter raises; any value not
  // listed becomes 5, and EACCES and ENOTEMPTY both become 13.
  int n = 5;  // EIO
  switch (e) {
    case ENOENT: n = 2; break;
    case EEXIST: n = 17; break;
    case ENOTDIR: n = 20; break;
    case EISDIR: n = 21; break;
    case EPERM: n = 1; break;
    case EACCES: case ENOTEMPTY: n = 13; break;
    case EINVAL: n = 22; break;
    case EMFILE: case ENFILE: n = 24; break;
    case EBADF: n = 9; break;
    case ENOMEM: n = 12; break;
  }
  raise_os_error(n);
}

static std::string path_arg(Value v) { return sv(v); }

static Value h_stat(int, Value* argv, Value) {
  struct stat st;
  // A failed stat returns None instead of raising; otherwise it returns (mode bits, size, mtime).
  if (stat(path_arg(argv[0]).c_str(), &st) != 0) return none();
  Value items[3] = {from_int(S_ISDIR(st.st_mode) ? 0x4000 : 0x8000), from_int(int64_t(st.st_size)),
                    from_int(int64_t(st.st_mtime))};
  return new_tuple(3, items);
}

static Value h_listdir(int, Value* argv, Value) {
  std::string dir = path_arg(argv[0]);
  DIR* d = opendir(dir.c_str());
  if (!d) raise_host_errno(errno);
  Value out = new_list();
  // The directory handle is closed on every path out, including an exception raised while building
  // entries.
  try {
    while (struct dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      struct stat st;
      std::string full = dir == "/" ? "/" + n : dir + "/" + n;
      bool isdir = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      Value items[3] = {from_str(n.c_str()), from_int(isdir ? 0x4000 : 0x8000),
                        from_int(isdir ? 0 : int64_t(st.st_size))};
      list_append(out, new_tuple(3, items));
    }
  } catch (...) {
    closedir(d);
    throw;
  }
  closedir(d);
  return out;
}

static Value h_op(int, Value* argv, Value) {
  // op 0 is mkdir, 1 rmdir, 2 remove and 3 rename to argv[2].
  int op = int(to_int(argv[0]));
  std::string a = path_arg(argv[1]);
  int r = -1;
  switch (op) {
    case 0: r = mkdir(a.c_str(), 0777); break;
    case 1: r = rmdir(a.c_str()); break;
    case 2: {
      struct stat st;
      // remove reports a folder as EISDIR before unlink is tried.
      if (stat(a.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        r = -1;
      } else {
        r = unlink(a.c_str());
      }
      break;
    }
    case 3: r = rename(a.c_str(), path_arg(argv[2]).c_str()); break;
  }
  if (r != 0) raise_host_errno(errno);
  return none();
}

static Value h_open(int, Value* argv, Value) {
  std::string p = path_arg(argv[0]);
  std::string acc = sv(argv[1]);
  bool plus = truthy(argv[2]);
  int flags = 0;
  // acc is the single access letter and plus adds reading and writing; any letter other than r, w
  // or a is handled as x, creating exclusively.
  if (acc == "r") flags = plus ? O_RDWR : O_RDONLY;
  else if (acc == "w") flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
  else if (acc == "a") flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
  else flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL;
  int fd = open(p.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) raise_host_errno(errno);
  struct stat st;
  // Opening a folder read-only can succeed, so the descriptor is checked and closed with error 21.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    raise_os_error(21);
  }
  return from_int(fd);
}

static int fd_arg(Value v) {
  int64_t fd = to_int(v);
  // A negative descriptor raises error 9 before any system call.
  if (fd < 0) raise_os_error(9);
  return int(fd);
}

// Up to n bytes, read straight onto the heap: as many as a plain file still
// holds (others: a block at a time), so a huge n asks for no more memory
// than the data needs and a file too big for the heap fails at once.
static Value h_read(int, Value* argv, Value) {
  int fd = fd_arg(argv[0]);
  int64_t n = to_int(argv[1]);
  // A negative n reads nothing. For a plain file the request is capped at what lies past the
  // position: size 100 at position 40 with n 1000 gives 60. Other files are capped at 65536 per
  // call.
  size_t want = n < 0 ? 0 : size_t(n);
  struct stat st;
  off_t at = lseek(fd, 0, SEEK_CUR);
  size_t left = 65536;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && at >= 0) left = st.st_size > at ? size_t(st.st_size - at) : 0;
  if (want > left) want = left;
  uint8_t* data = nullptr;
  Value out = bytes_new(want, &data);
  size_t done = 0;
  // Reads repeat until want bytes arrive or end of file, retrying on EINTR; the bytes object is
  // then cut to the count actually read.
  while (done < want) {
    ssize_t got = read(fd, data + done, want - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) raise_host_errno(errno);
    if (got == 0) break;
    done += size_t(got);
  }
  bytes_truncate(out, done);
  return out;
}

static Value h_write(int, Value* argv, Value) {
  int fd = fd_arg(argv[0]);
  void* p = nullptr;
  size_t n = 0;
  if (!get_buffer(argv[1], &p, &n, false)) raise_type_error("a bytes-like object is required");
  std::string copy(static_cast<char*>(p), n);
  size_t done = 0;
  // Partial writes continue from where they stopped and EINTR is retried, so a normal return means
  // all n bytes were written.
  while (done < n) {
    ssize_t w = write(fd, copy.data() + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      raise_host_errno(errno);
    }
    done += size_t(w);
  }
  return from_int(int64_t(n));
}

static Value h_seek(int, Value* argv, Value) {
  int fd = fd_arg(argv[0]);
  int wh = int(to_int(argv[2]));
  // whence 1 seeks from the current position, 2 from the end, and anything else from the start.
  off_t r = lseek(fd, off_t(to_int(argv[1])), wh == 1 ? SEEK_CUR : wh == 2 ? SEEK_END : SEEK_SET);
  if (r < 0) raise_host_errno(errno);
  return from_int(int64_t(r));
}

static Value h_close(int, Value* argv, Value) {
  if (close(fd_arg(argv[0])) != 0) raise_host_errno(errno);
  return none();
}

void vfs_mount_host(const char* at) {
  Value vfs = import("vfs");
  // The private namespace holds _norm and the native helpers that vfs_host_src uses; that source
  // must define VfsHost in it.
  Value ns_mod = module_new("_vfs_host");
  Value d = module_dict(ns_mod);
  dict_set(d, intern("_norm"), get_attr(vfs, "_norm"));
  static const NativeDef fns[] = {
      {"_h_stat", h_stat, 1, 1},   {"_h_listdir", h_listdir, 1, 1}, {"_h_op", h_op, 3, 3},
      {"_h_open", h_open, 3, 3},   {"_h_read", h_read, 2, 2},       {"_h_write", h_write, 2, 2},
      {"_h_seek", h_seek, 3, 3},   {"_h_close", h_close, 1, 1},
  };
  for (auto& f : fns) dict_set(d, intern(f.name), new_native_function(f.name, f.fn, f.mn, f.mx));
  exec_source(vfs_host_src, "<vfs_host>", 0, d);
  char cwd[4096];
  // When getcwd fails, "/" stands for the host's current folder.
  if (!getcwd(cwd, sizeof cwd)) strcpy(cwd, "/");
  Value c = from_str(cwd);
  Value fs = call(dict_get(d, intern("VfsHost")), 1, &c);
  // host_fs is recorded so v_open applies Python's mode rules to this mount.
  host_fs = fs;
  vfs_mount(fs, at);
  // The host's current folder is made current under the mount point: at "/" with cwd "/home/x"
  // gives "/home/x", and at "/host" gives "/host/home/x".
  std::string here = std::string(at) == "/" ? std::string(cwd) : std::string(at) + cwd;
  vfs_chdir(here.c_str());
}

}  // namespace pykit
