// VelkaDrive: how Python sees the machine's drives. One object for SD:
// (mounted at /sd) and one for NET: (at /net) answer the interpreter's
// file-system calls through the firmware file layer; their file objects read
// and write through the file layer's handles 0..11.
#include <cstdlib>
#include <cstring>
#include <string>

#include "firmware/files/file_layer.h"
#include "firmware/files/path_normalise.h"
#include "python/port.h"
#include "python/py_errno.h"

using pykit::Value;

bool (*python_net_busy)() = nullptr;

namespace {

constexpr uint8_t HANDLE_CLOSED = 255;
constexpr size_t FIRMWARE_PATH_MAX = 255;
constexpr uint8_t PIECE = 255;  // bytes per file-layer read or write

bool handle_taken[PY_FILE_HANDLES];

// Classes made once per interpreter start, kept alive as roots.
Value drive_cls = 0;
Value file_cls = 0;  // binary
Value text_cls = 0;  // text
Value mounted[2] = {0, 0};

bool net_busy() { return python_net_busy && python_net_busy(); }

// A BREAK that stopped a file operation is taken out of the ring here, so it
// interrupts the program once.
FileResult checked(FileResult r) {
  if (r == FILE_STOPPED) python_take_stop_key();
  return r;
}

// ---- Drive objects ----------------------------------------------------------------
uint8_t drive_of(Value self) { return static_cast<uint8_t>(pykit::to_int(pykit::get_attr(self, "_drive"))); }

const char* cwd_of(Value self) {
  return pykit::str_data(pykit::get_attr(self, "_cwd"), nullptr);
}

// Normalised path against the drive's current folder; raises on a bad path and
// on NET: while a Python socket holds the modem connection.
void path_checked(Value self, Value path_value, char out[DRIVE_PATH_MAX + 1]) {
  size_t n = 0;
  const char* path = pykit::str_data(path_value, &n);
  if (strlen(path) != n || !path_normalise(cwd_of(self), path, out, DRIVE_PATH_MAX))
    pykit::raise_os_error(PY_EINVAL);
  if (drive_of(self) == DRIVE_NET && net_busy()) pykit::raise_os_error(PY_EALREADY);
}

void firmware_path(uint8_t drive, const char* path, char* out) {
  strcpy(out, drive == DRIVE_NET ? "NET:" : "SD:");
  strcat(out, path);
}

// Entry lookup: the parent folder is listed and the last component looked for.
struct Lookup {
  const char* name;
  bool found;
  bool folder;
  uint32_t size;
};

void lookup_entry(const DirEntry* e, void* user) {
  Lookup* l = static_cast<Lookup*>(user);
  if (!l->found && strcmp(e->name, l->name) == 0) {
    l->found = true;
    l->folder = e->is_folder != 0;
    l->size = e->size;
  }
}

FileResult entry_lookup(uint8_t drive, const char* path, Lookup* l) {
  const char* slash = strrchr(path, '/');
  char parent[DRIVE_PATH_MAX + 1];
  size_t plen = slash ? static_cast<size_t>(slash - path) : 0;
  if (plen == 0) {
    strcpy(parent, "/");
  } else {
    memcpy(parent, path, plen);
    parent[plen] = 0;
  }
  l->name = slash ? slash + 1 : path;
  l->found = false;
  l->folder = false;
  l->size = 0;
  char fw[FIRMWARE_PATH_MAX + 1];
  char listed[FIRMWARE_PATH_MAX + 1];
  firmware_path(drive, parent, fw);
  if (drive == DRIVE_NET) {
    // The NET: drive lists its current folder: it moves to the parent first.
    FileResult r = checked(change_folder(fw));
    if (r != FILE_OK) return r;
    return checked(list_folder_ex("NET:", lookup_entry, l, listed, sizeof listed, 1));
  }
  return checked(list_folder_ex(fw, lookup_entry, l, listed, sizeof listed, 1));
}


// ---- VelkaDrive methods ----------------------------------------------------------------
Value vd_mount(int argc, Value* argv, Value) {
  if (argc > 1 && pykit::truthy(argv[1])) pykit::raise_os_error(PY_EPERM);
  return pykit::none();
}

Value vd_umount(int, Value*, Value) { return pykit::none(); }

Value vd_getcwd(int, Value* argv, Value) { return pykit::get_attr(argv[0], "_cwd"); }

Value vd_chdir(int, Value* argv, Value) {
  char path[DRIVE_PATH_MAX + 1];
  path_checked(argv[0], argv[1], path);
  if (strcmp(path, "/") != 0) {
    Lookup l;
    FileResult r = entry_lookup(drive_of(argv[0]), path, &l);
    if (r != FILE_OK) drive_error_raise(r);
    if (!l.found) pykit::raise_os_error(PY_ENOENT);
    if (!l.folder) pykit::raise_os_error(PY_ENOTDIR);
  }
  pykit::set_attr(argv[0], "_cwd", pykit::from_str(path));
  return pykit::none();
}

// A listing gathered into one growing host buffer: name, terminator, 32-bit
// size, folder flag per entry.
struct Listing {
  uint8_t* data;
  size_t used;
  size_t size;
  bool failed;
};

void listing_add(const DirEntry* e, void* user) {
  Listing* l = static_cast<Listing*>(user);
  if (l->failed) return;
  if (strcmp(e->name, ".") == 0 || strcmp(e->name, "..") == 0) return;
  size_t name_len = strlen(e->name);
  size_t need = name_len + 1 + 4 + 1;
  if (l->used + need > l->size) {
    size_t size = l->size ? l->size : 256;
    while (l->used + need > size) size *= 2;
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(l->data, size));
    if (!grown) {
      l->failed = true;
      return;
    }
    l->data = grown;
    l->size = size;
  }
  uint8_t* p = l->data + l->used;
  memcpy(p, e->name, name_len + 1);
  p += name_len + 1;
  memcpy(p, &e->size, 4);
  p[4] = e->is_folder ? 1 : 0;
  l->used += need;
}

Value vd_ilistdir(int argc, Value* argv, Value) {
  char path[DRIVE_PATH_MAX + 1];
  path_checked(argv[0], argc > 1 ? argv[1] : pykit::from_str(""), path);
  uint8_t drive = drive_of(argv[0]);
  char fw[FIRMWARE_PATH_MAX + 1];
  char listed[FIRMWARE_PATH_MAX + 1];
  firmware_path(drive, path, fw);
  Listing l{nullptr, 0, 0, false};
  FileResult r = checked(list_folder_ex(fw, listing_add, &l, listed, sizeof listed, 1));
  if (r != FILE_OK || l.failed) {
    std::free(l.data);
    if (r != FILE_OK) drive_error_raise(r);
    pykit::raise_memory_error();
  }
  Value list = 0;
  try {
    list = pykit::new_list();
    size_t at = 0;
    while (at < l.used) {
      const char* name = reinterpret_cast<const char*>(l.data + at);
      size_t name_len = strlen(name);
      uint32_t size;
      memcpy(&size, l.data + at + name_len + 1, 4);
      bool folder = l.data[at + name_len + 5] != 0;
      Value items[4] = {pykit::from_strn(name, name_len), pykit::from_int(folder ? 0x4000 : 0x8000),
                        pykit::from_int(0), pykit::from_int(size)};
      pykit::list_append(list, pykit::new_tuple(4, items));
      at += name_len + 6;
    }
  } catch (...) {
    std::free(l.data);
    throw;
  }
  std::free(l.data);
  return pykit::call_method(list, "__iter__", 0, nullptr);
}

Value path_op(Value self, Value path_value, FileResult (*op)(const char*)) {
  char path[DRIVE_PATH_MAX + 1];
  path_checked(self, path_value, path);
  char fw[FIRMWARE_PATH_MAX + 1];
  firmware_path(drive_of(self), path, fw);
  FileResult r = checked(op(fw));
  if (r != FILE_OK) drive_error_raise(r);
  return pykit::none();
}

Value vd_mkdir(int, Value* argv, Value) { return path_op(argv[0], argv[1], make_folder); }
Value vd_rmdir(int, Value* argv, Value) { return path_op(argv[0], argv[1], remove_folder); }
Value vd_remove(int, Value* argv, Value) { return path_op(argv[0], argv[1], file_delete); }

Value two_path_op(Value* argv, FileResult (*op)(const char*, const char*)) {
  char from[DRIVE_PATH_MAX + 1], to[DRIVE_PATH_MAX + 1];
  path_checked(argv[0], argv[1], from);
  path_checked(argv[0], argv[2], to);
  char fw_from[FIRMWARE_PATH_MAX + 1], fw_to[FIRMWARE_PATH_MAX + 1];
  firmware_path(drive_of(argv[0]), from, fw_from);
  firmware_path(drive_of(argv[0]), to, fw_to);
  FileResult r = checked(op(fw_from, fw_to));
  if (r != FILE_OK) drive_error_raise(r);
  return pykit::none();
}

// rename refuses an existing target; replace puts a file in its place in one
// step where the drive can, and keeps the file it moves on a failure. A folder
// cannot take another's place: it moves as for rename, to a free name only.
Value vd_rename(int, Value* argv, Value) { return two_path_op(argv, file_rename); }
Value vd_replace(int, Value* argv, Value) {
  char from[DRIVE_PATH_MAX + 1];
  path_checked(argv[0], argv[1], from);
  Lookup l{};
  if (strcmp(from, "/") != 0) {
    FileResult r = entry_lookup(drive_of(argv[0]), from, &l);
    if (r != FILE_OK) drive_error_raise(r);
  }
  bool folder = strcmp(from, "/") == 0 || (l.found && l.folder);
  return two_path_op(argv, folder ? file_rename : file_rename_over);
}

Value stat_tuple(bool folder, uint32_t size) {
  Value items[10];
  for (Value& v : items) v = pykit::from_int(0);
  items[0] = pykit::from_int(folder ? 0x4000 : 0x8000);
  items[6] = pykit::from_int(size);
  return pykit::new_tuple(10, items);
}

Value vd_stat(int, Value* argv, Value) {
  char path[DRIVE_PATH_MAX + 1];
  path_checked(argv[0], argv[1], path);
  if (strcmp(path, "/") == 0) return stat_tuple(true, 0);
  Lookup l;
  FileResult r = entry_lookup(drive_of(argv[0]), path, &l);
  if (r != FILE_OK) drive_error_raise(r);
  if (!l.found) pykit::raise_os_error(PY_ENOENT);
  return stat_tuple(l.folder, l.size);
}

// The import lookup: 0 absent, 1 folder, 2 file. Never raises for a bad path.
Value vd_import_stat(int, Value* argv, Value) {
  Value self = argv[0];
  uint8_t drive = drive_of(self);
  if (drive == DRIVE_NET && net_busy()) return pykit::from_int(0);
  size_t n = 0;
  const char* text = pykit::str_data(argv[1], &n);
  char path[DRIVE_PATH_MAX + 1];
  if (strlen(text) != n || !path_normalise(cwd_of(self), text, path, DRIVE_PATH_MAX)) return pykit::from_int(0);
  if (strcmp(path, "/") == 0) return pykit::from_int(1);
  Lookup l;
  if (entry_lookup(drive, path, &l) != FILE_OK || !l.found) return pykit::from_int(0);
  return pykit::from_int(l.folder ? 1 : 2);
}

// ---- File objects ------------------------------------------------------------------------
int handle_of(Value f) { return static_cast<int>(pykit::to_int(pykit::get_attr(f, "_h"))); }
bool writable(Value f) { return pykit::truthy(pykit::get_attr(f, "_w")); }
uint32_t position_of(Value f) { return static_cast<uint32_t>(pykit::to_int(pykit::get_attr(f, "_pos"))); }
void set_position(Value f, uint64_t pos) { pykit::set_attr(f, "_pos", pykit::from_int(static_cast<int64_t>(pos))); }
bool is_text(Value f) { return pykit::truthy(pykit::get_attr(f, "_text")); }

int open_handle(Value f) {
  int h = handle_of(f);
  return (h < 0 || h >= PY_FILE_HANDLES) ? -1 : h;
}

void raise_io(FileResult r) {
  if (r == FILE_STOPPED) pykit::raise_keyboard_interrupt();
  pykit::raise_os_error(r == FILE_NO_ANSWER ? PY_ETIMEDOUT : PY_EIO);
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF), as a str's text must be.
bool utf8_well_formed(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n;) {
    uint8_t c = p[i];
    if (c < 0x80) {
      i++;
      continue;
    }
    size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (!len || n - i < len) return false;
    uint8_t lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    uint8_t hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (size_t k = 2; k < len; k++)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// The data of a read, gathered where the result will live: on the Python
// heap, never in host memory. The first block is sized from what the file
// still holds, so a read the heap cannot take fails with MemoryError before
// anything is read; a file that grows while it is read makes it grow.
struct HeapRead {
  Value obj = 0;  // the bytes object being filled (a local: the collector sees it)
  uint8_t* data = nullptr;
  size_t len = 0, cap = 0;

  void reserve(size_t need) {
    if (obj && need <= cap) return;
    size_t more = cap + cap / 2;
    uint8_t* d = nullptr;
    Value o;
    try {
      o = pykit::bytes_new(more > need ? more : need, &d);
    } catch (pykit::PyError&) {
      if (more <= need) throw;
      o = pykit::bytes_new(need, &d);  // no room to spare: exactly what is asked
      more = need;
    }
    if (len) memcpy(d, data, len);
    obj = o;
    data = d;
    cap = more > need ? more : need;
  }
  void append(const uint8_t* p, size_t n) {
    reserve(len + n);
    memcpy(data + len, p, n);
    len += n;
  }
  // A text file that does not hold UTF-8 there (a binary file, or a seek
  // into the middle of a character) raises UnicodeError as decoding the
  // bytes would, never a str of broken text.
  Value result(bool text) {
    reserve(0);
    pykit::bytes_truncate(obj, len);
    if (!text) return obj;
    if (!utf8_well_formed(data, len)) pykit::call_method(obj, "decode", 0, nullptr);
    return pykit::bytes_to_str(obj);
  }
};

// What is left of the file past the reading position (0 when not known).
size_t file_left(int h) {
  uint32_t avail = 0;
  return checked(file_available(static_cast<uint8_t>(h), &avail)) == FILE_OK ? avail : 0;
}

// Pieces between two polls in a long read: BREAK stops a read of a
// large file within a few thousand bytes.
constexpr unsigned POLL_PIECES = 16;

// Appends up to `want` more bytes to buf; false at the end of the file.
bool read_bytes(Value f, int h, size_t want, HeapRead& buf) {
  uint8_t piece[PIECE];
  unsigned pieces = 0;
  uint32_t pos = position_of(f);
  while (want > 0) {
    uint8_t ask = want < PIECE ? static_cast<uint8_t>(want) : PIECE;
    uint8_t got = 0;
    FileResult r = checked(file_read(static_cast<uint8_t>(h), piece, ask, &got));
    if (r == FILE_END) return false;
    if (r != FILE_OK) raise_io(r);
    pos += got;
    set_position(f, pos);
    buf.append(piece, got);
    want -= got;
    if (got < ask) return false;
    if (++pieces % POLL_PIECES == 0) {
      pykit::poll();
      pos = position_of(f);  // a callback may have moved it
    }
  }
  return true;
}

int reader_handle(Value f) {
  int h = open_handle(f);
  if (h < 0 || writable(f)) pykit::raise_os_error(PY_EBADF);
  return h;
}

size_t utf8_chars(const uint8_t* p, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < n; i++)
    if ((p[i] & 0xC0) != 0x80) count++;
  return count;
}

// Bytes still missing from a character cut at the end of the text.
size_t utf8_missing(const uint8_t* p, size_t n) {
  size_t i = n;
  size_t back = 0;
  while (i > 0 && back < 4 && (p[i - 1] & 0xC0) == 0x80) {
    i--;
    back++;
  }
  if (i == 0) return 0;
  unsigned char lead = p[i - 1];
  size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return len > back + 1 ? len - back - 1 : 0;
}

// The most a read takes (argument 1): SIZE_MAX, all there is, for none,
// None or a negative number.
size_t size_arg(int argc, Value* argv) {
  int64_t n = (argc > 1 && argv[1] != pykit::none()) ? pykit::to_int(argv[1]) : -1;
  return n < 0 ? SIZE_MAX : static_cast<size_t>(n);
}

Value f_read(int argc, Value* argv, Value) {
  Value f = argv[0];
  int h = reader_handle(f);
  size_t want = size_arg(argc, argv);
  bool text = is_text(f);
  HeapRead buf;
  size_t left = file_left(h);
  buf.reserve(want < left ? want : left);  // MemoryError here, before a byte is read
  if (want == SIZE_MAX) {
    while (read_bytes(f, h, SIZE_MAX, buf)) {
    }
  } else if (!text) {
    read_bytes(f, h, want, buf);
  } else {
    // Text counts characters: read until n of them, then finish a cut one.
    size_t have = 0;
    bool more = true;
    while (more && have < want) {
      size_t from = buf.len;
      more = read_bytes(f, h, want - have, buf);
      have += utf8_chars(buf.data + from, buf.len - from);
    }
    size_t missing = utf8_missing(buf.data, buf.len);
    if (more && missing) read_bytes(f, h, missing, buf);
  }
  return buf.result(text);
}

Value f_readinto(int, Value* argv, Value) {
  Value f = argv[0];
  int h = reader_handle(f);
  void* p = nullptr;
  size_t n = 0;
  if (!pykit::get_buffer(argv[1], &p, &n, true)) pykit::raise_type_error("object with buffer protocol required");
  size_t done = 0;
  unsigned pieces = 0;
  while (done < n) {
    uint8_t piece[PIECE];
    uint8_t ask = n - done < PIECE ? static_cast<uint8_t>(n - done) : PIECE;
    uint8_t got = 0;
    FileResult r = checked(file_read(static_cast<uint8_t>(h), piece, ask, &got));
    if (r == FILE_END) break;
    if (r != FILE_OK) raise_io(r);
    // the buffer is looked up again: a callback run by the poll may have resized it
    if (!pykit::get_buffer(argv[1], &p, &n, true) || done + got > n) break;
    memcpy(static_cast<uint8_t*>(p) + done, piece, got);
    done += got;
    set_position(f, position_of(f) + got);
    if (got < ask) break;
    if (++pieces % POLL_PIECES == 0) pykit::poll();
  }
  return pykit::from_int(static_cast<int64_t>(done));
}

// A line: pieces are read whole and what lies past the line's end is given
// back with a seek, so a long line costs no more than its own length.
Value f_readline(int argc, Value* argv, Value) {
  Value f = argv[0];
  int h = reader_handle(f);
  size_t most = size_arg(argc, argv);
  bool text = is_text(f);
  HeapRead buf;
  unsigned pieces = 0;
  uint8_t piece[PIECE];
  bool line_end = false;
  while (!line_end && buf.len < most) {
    uint8_t ask = most - buf.len < PIECE ? static_cast<uint8_t>(most - buf.len) : PIECE;
    uint8_t got = 0;
    FileResult r = checked(file_read(static_cast<uint8_t>(h), piece, ask, &got));
    if (r == FILE_END) break;
    if (r != FILE_OK) raise_io(r);
    if (got == 0) break;
    const uint8_t* nl = static_cast<const uint8_t*>(memchr(piece, '\n', got));
    size_t take = nl ? static_cast<size_t>(nl - piece) + 1 : got;
    if (take < got) {
      FileResult back = checked(file_seek(static_cast<uint8_t>(h), -static_cast<int32_t>(got - take)));
      if (back != FILE_OK) raise_io(back);
    }
    set_position(f, position_of(f) + take);
    buf.append(piece, take);
    line_end = nl != nullptr;
    if (got < ask) break;
    if (++pieces % POLL_PIECES == 0) pykit::poll();
  }
  if (text) {
    size_t missing = utf8_missing(buf.data, buf.len);
    if (missing) read_bytes(f, h, missing, buf);
  }
  return buf.result(text);
}

Value f_readlines(int, Value* argv, Value) {
  Value list = pykit::new_list();
  for (;;) {
    Value line = f_readline(1, argv, 0);
    size_t n = 0;
    pykit::str_data(line, &n);
    if (n == 0) break;
    pykit::list_append(list, line);
  }
  return list;
}

Value f_next(int, Value* argv, Value) {
  Value line = f_readline(1, argv, 0);
  size_t n = 0;
  pykit::str_data(line, &n);
  if (n == 0) pykit::raise(pykit::call(pykit::builtin_exception("StopIteration"), 0, nullptr));
  return line;
}

// The name of v's class, as a TypeError names it.
static std::string type_name_of(Value v) {
  size_t n = 0;
  const char* p = pykit::str_data(pykit::get_attr(pykit::get_attr(v, "__class__"), "__name__"), &n);
  return std::string(p, n);
}

Value f_write(int, Value* argv, Value) {
  Value f = argv[0];
  int h = open_handle(f);
  if (h < 0 || !writable(f)) pykit::raise_os_error(PY_EBADF);
  const uint8_t* data = nullptr;
  size_t n = 0;
  // a text file takes a str and counts what it wrote in characters, a
  // binary one takes bytes and counts bytes, as python3's do
  bool text = is_text(f);
  int64_t written = 0;
  if (text) {
    if (!pykit::is_str(argv[1])) {
      std::string msg = "write() argument must be str, not ";
      msg += type_name_of(argv[1]);
      pykit::raise_type_error(msg.c_str());
    }
    data = reinterpret_cast<const uint8_t*>(pykit::str_data(argv[1], &n));
    for (size_t i = 0; i < n; i++) written += (data[i] & 0xC0) != 0x80;
  } else {
    void* p = nullptr;
    if (pykit::is_str(argv[1]) || !pykit::get_buffer(argv[1], &p, &n, false)) {
      std::string msg = "a bytes-like object is required, not '";
      msg += type_name_of(argv[1]);
      pykit::raise_type_error((msg + "'").c_str());
    }
    data = static_cast<const uint8_t*>(p);
    written = static_cast<int64_t>(n);
  }
  size_t done = 0;
  while (done < n) {
    uint8_t count = n - done < PIECE ? static_cast<uint8_t>(n - done) : PIECE;
    FileResult r = checked(file_write(static_cast<uint8_t>(h), data + done, count));
    if (r != FILE_OK) raise_io(r);
    done += count;
    set_position(f, position_of(f) + count);
  }
  return pykit::from_int(written);
}

Value f_seek(int argc, Value* argv, Value) {
  Value f = argv[0];
  int h = open_handle(f);
  if (h < 0) pykit::raise_os_error(PY_EBADF);
  if (writable(f)) pykit::raise_os_error(PY_EINVAL);
  int64_t offset = pykit::to_int(argv[1]);
  int64_t whence = argc > 2 ? pykit::to_int(argv[2]) : 0;
  int64_t pos = position_of(f);
  int64_t target;
  if (whence == 0) {
    target = offset;
  } else if (whence == 1) {
    target = pos + offset;
  } else if (whence == 2) {
    uint32_t avail = 0;
    FileResult r = checked(file_available(static_cast<uint8_t>(h), &avail));
    if (r != FILE_OK) raise_io(r);
    target = static_cast<int64_t>(avail) + pos + offset;
  } else {
    pykit::raise_os_error(PY_EINVAL);
  }
  // A position before the start (or beyond what a seek can reach) is refused
  // and leaves the file where it was.
  int64_t delta = target - pos;
  if (target < 0 || target > 0xFFFFFFFFLL || delta < INT32_MIN || delta > INT32_MAX)
    pykit::raise_os_error(PY_EINVAL);
  if (delta != 0) {
    FileResult r = checked(file_seek(static_cast<uint8_t>(h), static_cast<int32_t>(delta)));
    if (r != FILE_OK) raise_io(r);
    set_position(f, static_cast<uint64_t>(target));
  }
  return pykit::from_int(target);
}

Value f_tell(int, Value* argv, Value) {
  if (open_handle(argv[0]) < 0) pykit::raise_os_error(PY_EBADF);
  return pykit::from_int(position_of(argv[0]));
}

Value f_flush(int, Value*, Value) { return pykit::none(); }

// Closes the handle; false when the file layer reported a failure.
bool close_file(Value f) {
  int h = open_handle(f);
  if (h < 0) return true;
  FileResult r = file_close(static_cast<uint8_t>(h));
  handle_taken[h] = false;
  pykit::set_attr(f, "_h", pykit::from_int(HANDLE_CLOSED));
  return r == FILE_OK;
}

Value f_close(int, Value* argv, Value) {
  if (!close_file(argv[0])) pykit::raise_os_error(PY_EIO);
  return pykit::none();
}

Value f_del(int, Value* argv, Value) {
  close_file(argv[0]);
  return pykit::none();
}

Value f_enter(int, Value* argv, Value) { return argv[0]; }

Value f_exit(int, Value* argv, Value) {
  f_close(1, argv, 0);
  return pykit::none();
}

int free_python_handle() {
  for (uint8_t h = 0; h < PY_FILE_HANDLES; h++)
    if (!handle_taken[h]) return h;
  return -1;
}

// A handle for Python to open a file on: after a collection when none is free
// (unreachable file objects give theirs back), else OSError EMFILE.
uint8_t python_handle() {
  int h = free_python_handle();
  if (h < 0) {
    pykit::gc_collect();
    h = free_python_handle();
    if (h < 0) pykit::raise_os_error(PY_EMFILE);
  }
  return static_cast<uint8_t>(h);
}

Value vd_open(int argc, Value* argv, Value) {
  Value self = argv[0];
  size_t mode_len = 0;
  const char* mode = argc > 2 ? pykit::str_data(argv[2], &mode_len) : "r";
  if (argc <= 2) mode_len = 1;
  char access = 0;
  bool binary = false, text = false;
  for (size_t i = 0; i < mode_len; i++) {
    char c = mode[i];
    if (c == 'r' || c == 'w' || c == 'a') {
      if (access) pykit::raise_value_error("invalid mode");
      access = c;
    } else if (c == 'b') {
      binary = true;
    } else if (c == 't') {
      text = true;
    } else {
      pykit::raise_value_error("invalid mode");
    }
  }
  if (binary && text) pykit::raise_value_error("can't have text and binary mode at once");
  if (!access) access = 'r';
  char path[DRIVE_PATH_MAX + 1];
  path_checked(self, argv[1], path);
  char fw[FIRMWARE_PATH_MAX + 1];
  firmware_path(drive_of(self), path, fw);
  uint8_t h = python_handle();
  uint8_t how = access == 'w' ? FILE_MODE_WRITE : access == 'a' ? FILE_MODE_APPEND : FILE_MODE_READ;
  FileResult r = checked(file_open(static_cast<uint8_t>(h), fw, how));
  if (r != FILE_OK) drive_error_raise(r);
  handle_taken[h] = true;
  Value f = 0;
  try {
    f = pykit::instance_new(binary ? file_cls : text_cls);
    pykit::set_attr(f, "_h", pykit::from_int(h));
    pykit::set_attr(f, "_w", pykit::from_bool(access != 'r'));
    pykit::set_attr(f, "_pos", pykit::from_int(0));
    pykit::set_attr(f, "_text", pykit::from_bool(!binary));
    pykit::set_finaliser(f);
  } catch (...) {
    file_close(static_cast<uint8_t>(h));
    handle_taken[h] = false;
    throw;
  }
  return f;
}

void make_classes() {
  if (drive_cls) return;
  drive_cls = pykit::new_native_class("VelkaDrive", 0);
  struct M {
    const char* name;
    pykit::NativeFn fn;
    int min, max;
  };
  static const M drive_methods[] = {
      {"mount", vd_mount, 1, 3},   {"umount", vd_umount, 1, 1},   {"chdir", vd_chdir, 2, 2},
      {"getcwd", vd_getcwd, 1, 1}, {"ilistdir", vd_ilistdir, 1, 2}, {"mkdir", vd_mkdir, 2, 2},
      {"rmdir", vd_rmdir, 2, 2},   {"remove", vd_remove, 2, 2},   {"rename", vd_rename, 3, 3},
      {"replace", vd_replace, 3, 3},
      {"stat", vd_stat, 2, 2},     {"open", vd_open, 2, 3},       {"import_stat", vd_import_stat, 2, 2},
  };
  for (const M& m : drive_methods) pykit::class_add_method(drive_cls, m.name, m.fn, m.min, m.max);
  static const M file_methods[] = {
      {"read", f_read, 1, 2},         {"readinto", f_readinto, 2, 2}, {"readline", f_readline, 1, 2},
      {"readlines", f_readlines, 1, 1}, {"write", f_write, 2, 2},     {"seek", f_seek, 2, 3},
      {"tell", f_tell, 1, 1},         {"flush", f_flush, 1, 1},       {"close", f_close, 1, 1},
      {"__del__", f_del, 1, 1},       {"__enter__", f_enter, 1, 1},   {"__exit__", f_exit, 1, 4},
      {"__next__", f_next, 1, 1},
  };
  file_cls = pykit::new_native_class("FileIO", 0);
  text_cls = pykit::new_native_class("TextIOWrapper", 0);
  for (const M& m : file_methods) {
    pykit::class_add_method(file_cls, m.name, m.fn, m.min, m.max);
    pykit::class_add_method(text_cls, m.name, m.fn, m.min, m.max);
  }
  // The kit iterates an instance only through a Python-level __iter__.
  Value ns = pykit::new_dict();
  pykit::exec_source("def __iter__(self):\n    return self\n", "<file>", 0, ns);
  Value iter_fn = pykit::dict_get(ns, pykit::from_str("__iter__"));
  pykit::set_attr(file_cls, "__iter__", iter_fn);
  pykit::set_attr(text_cls, "__iter__", iter_fn);
}

}  // namespace

int drive_errno(FileResult r) {
  switch (r) {
    case FILE_OK:
      return 0;
    case FILE_NOT_FOUND:
    case FILE_NO_FOLDER:
      return PY_ENOENT;
    case FILE_EXISTS:
    case FILE_FOLDER_EXISTS:
      return PY_EEXIST;
    case FILE_NO_CARD:
      return PY_ENODEV;
    case FILE_DENIED:
      return PY_EACCES;
    case FILE_BAD_NAME:
      return PY_EINVAL;
    case FILE_NO_ANSWER:
      return PY_ETIMEDOUT;
    case FILE_STOPPED:
      return -1;
    default:
      return PY_EIO;
  }
}

void drive_error_raise(FileResult r) {
  int e = drive_errno(r);
  if (e == 0) return;
  if (e < 0) pykit::raise_keyboard_interrupt();
  pykit::raise_os_error(e);
}

Value new_velka_drive(uint8_t drive) {
  make_classes();
  Value d = pykit::instance_new(drive_cls);
  pykit::set_attr(d, "_drive", pykit::from_int(drive));
  pykit::set_attr(d, "_cwd", pykit::from_str("/"));
  if (drive < 2) mounted[drive] = d;
  return d;
}

Value python_drive(uint8_t drive) { return drive < 2 ? mounted[drive] : 0; }

bool to_firmware_path(const char* python_path, char* out, size_t size) {
  // Which mount holds the path: a relative path stands under the current
  // directory of the interpreter.
  char full[512];
  if (python_path[0] == '/') {
    if (strlen(python_path) >= sizeof full) return false;
    strcpy(full, python_path);
  } else {
    const char* cwd = "/sd";
    Value cwd_value = 0;
    try {
      cwd_value = pykit::call_method(pykit::import("os"), "getcwd", 0, nullptr);
      cwd = pykit::str_data(cwd_value, nullptr);
    } catch (pykit::PyError&) {
    }
    if (strlen(cwd) + 1 + strlen(python_path) >= sizeof full) return false;
    strcpy(full, cwd);
    strcat(full, "/");
    strcat(full, python_path);
  }
  uint8_t drive;
  const char* rest;
  if (strncmp(full, "/sd", 3) == 0 && (full[3] == '/' || full[3] == 0)) {
    drive = DRIVE_SD;
    rest = full + 3;
  } else if (strncmp(full, "/net", 4) == 0 && (full[4] == '/' || full[4] == 0)) {
    drive = DRIVE_NET;
    rest = full + 4;
  } else {
    return false;
  }
  Value d = mounted[drive];
  if (!d) return false;
  char path[DRIVE_PATH_MAX + 1];
  path_checked(d, pykit::from_str(*rest ? rest : "/"), path);
  const char* prefix = drive == DRIVE_NET ? "NET:" : "SD:";
  if (strlen(prefix) + strlen(path) + 1 > size) return false;
  strcpy(out, prefix);
  strcat(out, path);
  return true;
}

void python_files_close() {
  for (uint8_t h = 0; h < PY_FILE_HANDLES; h++) {
    if (handle_taken[h] || (file_open_mask & (1u << h))) file_close(h);
    handle_taken[h] = false;
  }
}

void python_save_whole(const char* firmware_path, const char* scratch_name, const uint8_t* data,
                       size_t n, const uint8_t* tail, size_t tail_n) {
  struct Bytes {
    const uint8_t* data[2];
    size_t n[2];
  } bytes{{data, tail}, {n, tail_n}};
  auto write = [](uint8_t handle, void* user) {
    const Bytes& b = *static_cast<const Bytes*>(user);
    FileResult r = FILE_OK;
    for (int part = 0; part < 2; part++) {
      for (size_t at = 0; r == FILE_OK && at < b.n[part]; at += PIECE) {
        size_t count = b.n[part] - at < PIECE ? b.n[part] - at : PIECE;
        r = file_write(handle, b.data[part] + at, static_cast<uint8_t>(count));
      }
    }
    return r;
  };
  uint8_t h = python_handle();
  handle_taken[h] = true;
  FileResult r = checked(file_save_whole(firmware_path, scratch_name, h, write, &bytes));
  handle_taken[h] = false;
  drive_error_raise(r);
}

bool python_handle_taken(uint8_t handle) { return handle < PY_FILE_HANDLES && handle_taken[handle]; }

void drives_reset() {
  drive_cls = file_cls = text_cls = 0;
  mounted[0] = mounted[1] = 0;
  pykit::add_root(&drive_cls);
  pykit::add_root(&file_cls);
  pykit::add_root(&text_cls);
  pykit::add_root(&mounted[0]);
  pykit::add_root(&mounted[1]);
}
