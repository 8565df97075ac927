// A small drive held in memory, put in the NET: place of the file layer so
// that two working drives meet (prefix choice, copies across drives).
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "firmware/files/file_layer.h"

namespace memory_drive {

// One slot's open file: whether it is open, whether it was opened for writing, the key into files,
// and the read offset. The default value is a closed slot.
struct Handle {
  bool open = false;
  bool writing = false;
  std::string path;
  size_t position = 0;
};

// Every handle on the same path shares this one string, so a write is seen by a later read.
inline std::map<std::string, std::string> files;
inline Handle handles[FILE_HANDLES];
inline std::vector<std::string> calls;  // "slot path" of every path operation
// With -1 no write fails, and with 0 every write fails. With 2, two writes succeed and each write
// after them fails.
inline int fail_write_after = -1;       // writes that succeed before one fails
inline bool fail_close = false;
// Example: a 10-byte file read up to position 4, with this set to 3, reports 9 bytes available.
inline int claim_size_extra = 0;        // added to the available count

inline void reset() {
  files.clear();
  for (Handle& h : handles) h = Handle();
  calls.clear();
  fail_write_after = -1;
  fail_close = false;
  claim_size_extra = 0;
}

// A read of a missing path fails before the slot is touched. Write mode empties the file, and any
// mode other than read marks the handle as writing.
inline FileResult open(uint8_t h, const char* path, uint8_t mode) {
  calls.push_back(std::string("open ") + path);
  if (mode == FILE_MODE_READ && !files.count(path)) return FILE_NOT_FOUND;
  if (mode == FILE_MODE_WRITE) files[path].clear();
  handles[h] = Handle{true, mode != FILE_MODE_READ, path, 0};
  return FILE_OK;
}
// The slot is cleared either way; closing fails only when fail_close is set and the slot was open.
inline FileResult close(uint8_t h, uint8_t) {
  bool was = handles[h].open;
  handles[h] = Handle();
  return was && fail_close ? FILE_FAILED : FILE_OK;
}
// Each call copies at most 255 bytes, because count is a uint8_t. The call returns FILE_END at the
// end of the data or on a handle that is closed or writing.
inline FileResult read(uint8_t h, uint8_t* buffer, uint8_t count, uint8_t* got) {
  *got = 0;
  Handle& f = handles[h];
  if (!f.open || f.writing) return FILE_END;
  const std::string& data = files[f.path];
  size_t n = std::min<size_t>(count, data.size() - f.position);
  memcpy(buffer, data.data() + f.position, n);
  f.position += n;
  *got = uint8_t(n);
  return n ? FILE_OK : FILE_END;
}
inline FileResult readline(uint8_t, char* buffer, size_t size) {
  if (size) buffer[0] = 0;
  return FILE_END;
}
inline FileResult write(uint8_t h, const uint8_t* data, uint8_t count) {
  Handle& f = handles[h];
  if (!f.open || !f.writing) return FILE_FAILED;
  if (fail_write_after == 0) return FILE_FAILED;
  if (fail_write_after > 0) --fail_write_after;
  files[f.path].append(reinterpret_cast<const char*>(data), count);
  return FILE_OK;
}
inline FileResult println(uint8_t h, const char* text) {
  calls.push_back(std::string("println ") + text);
  return handles[h].open ? FILE_OK : FILE_FAILED;
}
// Seek and rewind fail on every handle.
inline FileResult seek(uint8_t, int32_t) { return FILE_FAILED; }
inline FileResult rewind(uint8_t) { return FILE_FAILED; }
inline FileResult available(uint8_t h, uint32_t* n) {
  Handle& f = handles[h];
  *n = f.open && !f.writing ? uint32_t(files[f.path].size() - f.position + claim_size_extra) : 0;
  return FILE_OK;
}
// Records the operation and succeeds without changing files; of the path operations, only remove
// changes files.
inline FileResult path_op(const char* what, const char* path) {
  calls.push_back(std::string(what) + " " + path);
  return FILE_OK;
}
inline FileResult for_each_line(const char* p, LineCallback, void*) { return path_op("lines", p); }
inline FileResult write_lines(const char* p, uint8_t, LineProducer, void*) {
  return path_op("write_lines", p);
}
inline FileResult read_font(const char* p, uint8_t, GlyphCallback, void*) {
  return path_op("read_font", p);
}
inline FileResult write_font(const char* p, uint8_t, uint8_t, GlyphProducer, void*) {
  return path_op("write_font", p);
}
// "/listed" goes to out, cut to size by snprintf, and a nonzero hidden is recorded as list_all.
inline FileResult list(const char* p, DirCallback, void*, char* out, size_t size, uint8_t hidden) {
  snprintf(out, size, "/listed");
  return path_op(hidden ? "list_all" : "list", p);
}
inline FileResult chdir(const char* p) { return path_op("chdir", p); }
inline FileResult mkdir(const char* p) { return path_op("mkdir", p); }
inline FileResult remove(const char* p) {
  files.erase(p);
  return path_op("delete", p);
}
inline FileResult rmdir(const char* p) { return path_op("rmdir", p); }
// Both paths are recorded, joined by a space; files does not change.
inline FileResult rename(const char* a, const char* b) {
  return path_op("rename", (std::string(a) + " " + b).c_str());
}
inline FileResult copy(const char* a, const char* b) {
  return path_op("copy", (std::string(a) + " " + b).c_str());
}
inline bool exists(const char* p) { return files.count(p) != 0; }
// An existing path gives FILE_EXISTS before the slot is touched. Otherwise the path becomes an
// empty file, open for writing.
inline FileResult create(uint8_t h, const char* path) {
  calls.push_back(std::string("create ") + path);
  if (files.count(path)) return FILE_EXISTS;
  files[path].clear();
  handles[h] = Handle{true, true, path, 0};
  return FILE_OK;
}

// Entries are matched to DriveOps by position, so nullptr fills the member just before create.
inline const DriveOps ops = {open,      close,     read,  readline, write,  println, seek,
                             rewind,    available, for_each_line, write_lines, read_font,
                             write_font, list,     chdir, mkdir,    remove, rmdir,   rename,
                             copy,      exists,    nullptr, create};

}  // namespace memory_drive
