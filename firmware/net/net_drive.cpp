// The NET: drive: the file layer's slots carried out as TNFS requests.
#include "firmware/net/net_drive.h"

#include <cstring>

#include "firmware/files/path_normalise.h"
#include "firmware/net/modem_driver.h"
#include "firmware/net/tnfs.h"
#include "firmware/system/memory.h"

// The drive's current folder, to which every relative path is joined; mounting and a drive reset
// set it back to the root.
char net_folder[NET_PATH_SIZE] = "/";
// Per-handle state, indexed by the file layer's handle number: the server's descriptor, the open
// mode, the connection generation at open, and the hash of the resolved path.
uint8_t net_handle_fd[FILE_HANDLES];
uint8_t net_handle_mode[FILE_HANDLES];
uint32_t net_handle_generation[FILE_HANDLES];
uint32_t net_handle_hash[FILE_HANDLES];
// Read-ahead buffers are allocated on a handle's first read and freed by forget_handle; fill is
// how many bytes the last server read gave, pos how many of them the caller has taken.
uint8_t* net_readahead[FILE_HANDLES];
uint16_t net_readahead_fill[FILE_HANDLES];
uint16_t net_readahead_pos[FILE_HANDLES];

namespace {

// Handles opened on this drive and not closed since; a handle never opened is
// never current, whatever the connection's generation says.
uint8_t net_handle_open[FILE_HANDLES];

// Closes wait 10 s when the caller asks to wait and 0.5 s otherwise; the whole-file slots always
// use the long wait.
constexpr uint32_t kCloseWaitMs = 10000;
constexpr uint32_t kCloseQuickMs = 500;
// readline pulls 80 bytes at a time and for_each_line 128, and for_each_line passes on at most 255
// characters of a line.
constexpr uint16_t kLinePiece = 80;
constexpr uint16_t kLineRead = 128;
constexpr size_t kLineKeep = 255;
constexpr uint16_t kChunk = 248;  // data bytes that fit one request
// Listing keeps 63 characters of each name; the rest are read and dropped.
constexpr size_t kListNameKeep = 63;
constexpr size_t kListNameMax = 255;  // longer than any real name: the stream is out of step

// A handle is usable only when open, opened on the connection still up, and that connection is
// live; after a reconnect its descriptor belongs to a session that is gone.
bool current(uint8_t handle) {
  return handle < FILE_HANDLES && net_handle_open[handle] &&
         net_handle_generation[handle] == net_generation() && net_connected();
}

// Bytes fetched from the server but not yet handed to the caller; the server's position is ahead
// of the caller's by this many.
uint16_t unread(uint8_t handle) {
  return static_cast<uint16_t>(net_readahead_fill[handle] - net_readahead_pos[handle]);
}

void empty_buffer(uint8_t handle) {
  net_readahead_fill[handle] = 0;
  net_readahead_pos[handle] = 0;
}

// Frees the buffer and marks the handle closed but leaves net_handle_fd alone, which net_op_close
// relies on when it closes the descriptor afterwards.
void forget_handle(uint8_t handle) {
  if (net_readahead[handle]) ram_free(net_readahead[handle]);
  net_readahead[handle] = nullptr;
  empty_buffer(handle);
  net_handle_open[handle] = 0;
}

// A path the slots accept: shorter than 128 characters and resolvable.
bool resolve(const char* path, char out[NET_PATH_SIZE]) {
  return path != nullptr && std::strlen(path) < NET_PATH_SIZE && net_path_join(path, out);
}

// Offsets beyond 32 bits are refused before any request; the buffer is emptied only when the
// server moved, since its bytes no longer follow the new position.
FileResult lseek_relative(uint8_t handle, int64_t by) {
  if (by < INT32_MIN || by > INT32_MAX) return FILE_FAILED;
  FileResult r = tnfs_lseek(net_handle_fd[handle], TNFS_SEEK_CUR, static_cast<int32_t>(by), nullptr);
  if (r == FILE_OK) empty_buffer(handle);
  return r;
}

FileResult close_descriptor(uint8_t descriptor) { return tnfs_close(descriptor, kCloseWaitMs); }

uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// ---- Paths and handles ----------------------------------------------------------------

uint32_t net_path_hash(const char* path) {
  // FNV-1a over the path bytes; handles are matched by this hash alone, so two paths with equal
  // hashes are treated as one file when read-ahead is dropped.
  uint32_t hash = 0x811C9DC5u;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(path); *p; ++p) {
    hash ^= *p;
    hash *= 16777619u;
  }
  return hash;
}

bool net_path_join(const char* path, char out[NET_PATH_SIZE]) {
  return path_normalise(net_folder, path, out, NET_PATH_SIZE - 1);
}

void net_drive_mounted() { std::strcpy(net_folder, "/"); }

void net_drive_reset() {
  for (uint8_t h = 0; h < FILE_HANDLES; ++h) forget_handle(h);
  std::strcpy(net_folder, "/");
}

// The stat comes first so a folder is refused as not found rather than opened.
FileResult net_open_read(const char* path, uint8_t* descriptor) {
  char resolved[NET_PATH_SIZE];
  if (!resolve(path, resolved)) return FILE_BAD_NAME;
  uint8_t folder = 0;
  FileResult r = tnfs_stat(resolved, &folder, nullptr);
  if (r != FILE_OK) return r;
  if (folder) return FILE_NOT_FOUND;
  uint8_t status = 0;
  r = tnfs_open(resolved, TNFS_OPEN_READ, descriptor, &status);
  if (r != FILE_OK) return r;
  return tnfs_status_result(status);
}

FileResult net_open_write(const char* path, uint8_t overwrite, uint8_t* descriptor) {
  char resolved[NET_PATH_SIZE];
  if (!resolve(path, resolved)) return FILE_BAD_NAME;
  // Handles reading this file give back their buffered bytes first, so after the write they read
  // the new contents from their true position.
  FileResult r = net_drop_readahead(net_path_hash(resolved));
  if (r != FILE_OK) return r;
  uint8_t status = 0;
  r = tnfs_open(resolved, overwrite ? TNFS_OPEN_WRITE : TNFS_OPEN_WRITE_NEW, descriptor, &status);
  if (r != FILE_OK) return r;
  // Without overwrite an existing file gives FILE_EXISTS; any other refusal is FILE_FAILED.
  if (status == TNFS_EEXIST) return FILE_EXISTS;
  return status == TNFS_OK ? FILE_OK : FILE_FAILED;
}

// Two passes: live handles with buffered bytes first move the server back by what they hold unread
// (fill 200 and pos 50 seeks back 150), then every open handle on the path, stale ones too, has
// its buffer emptied; the first seek failure is returned, yet all buffers are still emptied.
FileResult net_drop_readahead(uint32_t hash) {
  FileResult result = FILE_OK;
  for (uint8_t h = 0; h < FILE_HANDLES; ++h) {
    if (!net_handle_open[h] || net_handle_hash[h] != hash) continue;
    if (current(h) && unread(h) > 0) {
      FileResult r = tnfs_lseek(net_handle_fd[h], TNFS_SEEK_CUR, -static_cast<int32_t>(unread(h)), nullptr);
      if (r != FILE_OK && result == FILE_OK) result = r;
    }
  }
  for (uint8_t h = 0; h < FILE_HANDLES; ++h)
    if (net_handle_open[h] && net_handle_hash[h] == hash) empty_buffer(h);
  return result;
}

// ---- Handle slots ---------------------------------------------------------------------

namespace {

// The open and create slots: `exclusive` makes a new file only (mode write).
FileResult open_handle(uint8_t handle, const char* path, uint8_t mode, bool exclusive) {
  if (handle >= FILE_HANDLES || mode > FILE_MODE_APPEND) return FILE_BAD_NAME;
  // An open handle is closed with the short wait before reuse, even when the new open then fails,
  // so the handle ends closed either way.
  if (net_handle_open[handle]) net_drive_ops.close(handle, 0);  // never leave a descriptor open on the server
  char resolved[NET_PATH_SIZE];
  if (!resolve(path, resolved)) return FILE_BAD_NAME;
  uint32_t hash = net_path_hash(resolved);
  uint8_t descriptor = 0;
  uint8_t status = 0;
  FileResult r;
  // Writing modes drop other handles' read-ahead first; exclusive selects create-only flags
  // whatever the mode, otherwise write and append choose their own.
  if (mode != FILE_MODE_READ) {
    r = net_drop_readahead(hash);
    if (r != FILE_OK) return r;
    uint16_t flags = exclusive                 ? TNFS_OPEN_CREATE_ONLY
                     : mode == FILE_MODE_WRITE ? TNFS_OPEN_WRITE
                                               : TNFS_OPEN_APPEND;
    r = tnfs_open(resolved, flags, &descriptor, &status);
    if (r != FILE_OK) return r;
    // EEXIST means something only to exclusive creation; for other modes it falls to FILE_FAILED
    // with every other refusal.
    if (status == TNFS_EEXIST && exclusive) return FILE_EXISTS;
    if (status != TNFS_OK) return FILE_FAILED;
  } else {
    uint8_t folder = 0;
    r = tnfs_stat(resolved, &folder, nullptr);
    if (r != FILE_OK) return r;
    if (folder) return FILE_NOT_FOUND;
    r = tnfs_open(resolved, TNFS_OPEN_READ, &descriptor, &status);
    if (r != FILE_OK) return r;
    if (status != TNFS_OK) return tnfs_status_result(status);
  }
  // The handle's state is recorded only after the server accepted the open, so a failed open
  // leaves it closed.
  net_handle_fd[handle] = descriptor;
  net_handle_mode[handle] = mode;
  net_handle_generation[handle] = net_generation();
  net_handle_hash[handle] = hash;
  net_handle_open[handle] = 1;
  empty_buffer(handle);
  return FILE_OK;
}

}  // namespace

static FileResult net_op_open(uint8_t handle, const char* path, uint8_t mode) {
  return open_handle(handle, path, mode, false);
}

static FileResult net_op_create(uint8_t handle, const char* path) {
  return open_handle(handle, path, FILE_MODE_WRITE, true);
}

static FileResult net_op_close(uint8_t handle, uint8_t wait) {
  if (handle >= FILE_HANDLES) return FILE_BAD_NAME;
  // Liveness is taken before forget_handle clears the open flag; a stale handle is forgotten
  // locally and nothing is sent, since its descriptor belongs to an earlier connection.
  bool live = current(handle);
  forget_handle(handle);
  if (!live) return FILE_OK;
  return tnfs_close(net_handle_fd[handle], wait ? kCloseWaitMs : kCloseQuickMs);
}

static FileResult net_op_read(uint8_t handle, uint8_t* buffer, uint8_t count, uint8_t* got) {
  *got = 0;
  if (!current(handle) || net_handle_mode[handle] != FILE_MODE_READ) return FILE_FAILED;
  // A zero count reads nothing and reports FILE_END.
  if (count == 0) return FILE_END;
  // The buffer is allocated on the first read; when memory is short each read goes to the server
  // directly instead.
  if (!net_readahead[handle]) net_readahead[handle] = static_cast<uint8_t*>(ram_alloc(NET_READAHEAD_SIZE));
  if (!net_readahead[handle]) {
    // No room for a buffer: the server's bytes go straight to the caller.
    uint16_t n = 0;
    FileResult r = tnfs_read(net_handle_fd[handle], buffer, count, &n);
    *got = static_cast<uint8_t>(n);
    return r;
  }
  uint8_t copied = 0;
  while (copied < count) {
    // A used-up buffer is refilled with one server read of up to NET_READAHEAD_SIZE bytes;
    // FILE_END from the server ends the loop with what was already copied.
    if (unread(handle) == 0) {
      uint16_t n = 0;
      empty_buffer(handle);
      FileResult r = tnfs_read(net_handle_fd[handle], net_readahead[handle], NET_READAHEAD_SIZE, &n);
      if (r == FILE_END) break;
      if (r != FILE_OK) {
        *got = copied;
        return r;
      }
      net_readahead_fill[handle] = n;
    }
    uint16_t take = unread(handle);
    if (take > count - copied) take = static_cast<uint16_t>(count - copied);
    std::memcpy(buffer + copied, net_readahead[handle] + net_readahead_pos[handle], take);
    net_readahead_pos[handle] = static_cast<uint16_t>(net_readahead_pos[handle] + take);
    copied = static_cast<uint8_t>(copied + take);
  }
  *got = copied;
  // FILE_END only when nothing at all was copied; a short read at the end of the file still gives
  // FILE_OK.
  return copied == 0 ? FILE_END : FILE_OK;
}

static FileResult net_op_readline(uint8_t handle, char* buffer, size_t size) {
  // A zero size leaves no room for the terminator and is refused.
  if (size == 0) return FILE_BAD_NAME;
  size_t kept = 0;
  bool any = false;
  // Every way out leaves an ended line, also one that failed half-way.
  auto end_line = [&](FileResult r) {
    while (kept > 0 && buffer[kept - 1] == '\r') --kept;
    buffer[kept] = 0;
    return r;
  };
  for (;;) {
    uint8_t piece[kLinePiece];
    uint8_t got = 0;
    // Each piece goes through net_op_read, so the read-ahead serves most of it; a line longer than
    // size - 1 is cut, but its remaining bytes are still consumed up to the LF.
    FileResult r = net_op_read(handle, piece, kLinePiece, &got);
    if (r == FILE_END) break;
    if (r != FILE_OK) return end_line(r);
    any = any || got > 0;
    for (uint8_t i = 0; i < got; ++i) {
      if (piece[i] != '\n') {
        if (kept < size - 1) buffer[kept++] = static_cast<char>(piece[i]);
        continue;
      }
      // The bytes after the LF belong to the next read.
      uint16_t back = static_cast<uint16_t>(got - i - 1);
      if (back > 0) {
        // When the buffer holds the surplus its position just moves back; otherwise the server
        // seeks back by the surplus plus whatever is still unread, landing just after the LF: 30
        // surplus bytes and 10 unread seek back 40.
        if (net_readahead[handle] && net_readahead_pos[handle] >= back) {
          net_readahead_pos[handle] = static_cast<uint16_t>(net_readahead_pos[handle] - back);
        } else {
          r = lseek_relative(handle, -static_cast<int64_t>(back) - unread(handle));
          if (r != FILE_OK) return end_line(r);
        }
      }
      return end_line(FILE_OK);
    }
  }
  // Reaching the end after some bytes gives the last line without its LF as FILE_OK; FILE_END only
  // when the file had nothing left.
  return end_line(any ? FILE_OK : FILE_END);
}

static FileResult net_op_write(uint8_t handle, const uint8_t* data, uint8_t count) {
  if (!current(handle) || net_handle_mode[handle] == FILE_MODE_READ) return FILE_FAILED;
  // Handles reading the same file give back their read-ahead before the bytes change.
  FileResult r = net_drop_readahead(net_handle_hash[handle]);
  if (r != FILE_OK) return r;
  return tnfs_write(net_handle_fd[handle], data, count);
}

static FileResult net_op_println(uint8_t handle, const char* text) {
  if (!current(handle) || net_handle_mode[handle] == FILE_MODE_READ) return FILE_FAILED;
  FileResult r = net_drop_readahead(net_handle_hash[handle]);
  if (r != FILE_OK) return r;
  size_t n = std::strlen(text);
  const uint8_t lf = '\n';
  // A text under 248 bytes goes out with its LF in one write; a longer one is written and followed
  // by a separate one-byte write. The line ends with LF alone, while write_lines uses CR LF.
  if (n < kChunk) {
    uint8_t line[kChunk];
    std::memcpy(line, text, n);
    line[n] = lf;
    return tnfs_write(net_handle_fd[handle], line, static_cast<uint32_t>(n + 1));
  }
  r = tnfs_write(net_handle_fd[handle], reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(n));
  if (r != FILE_OK) return r;
  return tnfs_write(net_handle_fd[handle], &lf, 1);
}

static FileResult net_op_seek(uint8_t handle, int32_t offset) {
  if (!current(handle)) return FILE_FAILED;
  // The offset counts from the caller's position, which is behind the server's by the unread
  // bytes: with the server at 500 and 100 unread, seeking +10 asks the server for -90 and lands at
  // 410.
  return lseek_relative(handle, static_cast<int64_t>(offset) - unread(handle));
}

static FileResult net_op_rewind(uint8_t handle) {
  if (!current(handle)) return FILE_FAILED;
  FileResult r = tnfs_lseek(net_handle_fd[handle], TNFS_SEEK_SET, 0, nullptr);
  if (r == FILE_OK) empty_buffer(handle);
  return r;
}

static FileResult net_op_available(uint8_t handle, uint32_t* count) {
  *count = 0;
  if (!current(handle)) return FILE_FAILED;
  // Write handles report a count of 0 with success.
  if (net_handle_mode[handle] != FILE_MODE_READ) return FILE_OK;
  uint8_t fd = net_handle_fd[handle];
  uint32_t here = 0, end = 0;
  // The end is found by seeking to it and the position is then restored; server bytes left plus
  // unread buffered bytes give the count, so end 1000, here 600 and 50 unread give 450.
  FileResult r = tnfs_lseek(fd, TNFS_SEEK_CUR, 0, &here);
  if (r == FILE_OK) r = tnfs_lseek(fd, TNFS_SEEK_END, 0, &end);
  if (r == FILE_OK) r = tnfs_lseek(fd, TNFS_SEEK_SET, static_cast<int32_t>(here), nullptr);
  if (r != FILE_OK) return r;
  *count = (end > here ? end - here : 0) + unread(handle);
  return FILE_OK;
}

// ---- Whole-file slots -------------------------------------------------------------------

static FileResult net_op_for_each_line(const char* path, LineCallback callback, void* user) {
  uint8_t fd = 0;
  // Works on its own descriptor rather than a handle, so no read-ahead is involved.
  FileResult r = net_open_read(path, &fd);
  if (r != FILE_OK) return r;
  char line[kLineKeep + 1];
  size_t kept = 0;
  bool pending = false;  // bytes of a line not passed on yet
  bool go_on = true;
  FileResult failure = FILE_OK;
  auto pass = [&] {
    while (kept > 0 && line[kept - 1] == '\r') --kept;
    line[kept] = 0;
    // Empty lines, and lines that were only CRs, are not passed on; a callback returning false
    // stops reading at once.
    if (kept > 0) go_on = callback(line, user);
    kept = 0;
    pending = false;
  };
  while (go_on) {
    uint8_t data[kLineRead];
    uint16_t n = 0;
    r = tnfs_read(fd, data, kLineRead, &n);
    if (r == FILE_END) break;
    if (r != FILE_OK) {
      failure = r;
      break;
    }
    for (uint16_t i = 0; i < n && go_on; ++i) {
      if (data[i] == '\n') {
        pass();
      } else {
        pending = true;
        // Characters beyond 255 are dropped, yet the line is still passed on at its LF.
        if (kept < kLineKeep) line[kept++] = static_cast<char>(data[i]);
      }
    }
  }
  // A last line without an LF is passed on only when nothing failed and the callback has not asked
  // to stop.
  if (failure == FILE_OK && go_on && pending) pass();
  FileResult closed = close_descriptor(fd);
  // The descriptor is always closed; a read failure is reported in place of the close's result.
  return failure != FILE_OK ? failure : closed;
}

static FileResult net_op_write_lines(const char* path, uint8_t overwrite, LineProducer producer, void* user) {
  uint8_t fd = 0;
  FileResult r = net_open_write(path, overwrite, &fd);
  if (r != FILE_OK) return r;
  uint8_t piece[kChunk];
  uint16_t used = 0;
  char line[256];
  // Bytes collect into 248-byte pieces and each full piece goes out as one write; used is reset
  // even when that write fails.
  auto put = [&](const char* bytes, size_t n) -> FileResult {
    for (size_t i = 0; i < n; ++i) {
      piece[used++] = static_cast<uint8_t>(bytes[i]);
      if (used == kChunk) {
        FileResult w = tnfs_write(fd, piece, used);
        used = 0;
        if (w != FILE_OK) return w;
      }
    }
    return FILE_OK;
  };
  while (producer(line, sizeof line, user)) {
    // The producer's text is forced to end within the 256-byte buffer before its length is taken.
    line[sizeof line - 1] = 0;
    r = put(line, std::strlen(line));
    // Every line is ended with CR LF.
    if (r == FILE_OK) r = put("\r\n", 2);
    // On failure the descriptor is closed and the write failure returned, not the close's result.
    if (r != FILE_OK) {
      close_descriptor(fd);
      return r;
    }
  }
  // The last partial piece is flushed before the close.
  if (used > 0) {
    r = tnfs_write(fd, piece, used);
    if (r != FILE_OK) {
      close_descriptor(fd);
      return r;
    }
  }
  return close_descriptor(fd);
}

static FileResult net_op_read_font(const char* path, uint8_t first, GlyphCallback callback, void* user) {
  uint8_t fd = 0;
  FileResult r = net_open_read(path, &fd);
  if (r != FILE_OK) return r;
  uint8_t rows[8];
  uint8_t filled = 0;
  // Unsigned, so after glyph 255 the count becomes 256 and the loop ends instead of wrapping to 0.
  unsigned glyph = first;
  bool go_on = true;
  FileResult failure = FILE_OK;
  // Every 8 bytes make one glyph, numbered from first up to 255 at most; starting at 32, at most
  // 224 glyphs are read and further file bytes ignored.
  while (go_on && glyph <= 255) {
    uint8_t data[kChunk];
    uint16_t n = 0;
    r = tnfs_read(fd, data, kChunk, &n);
    if (r == FILE_END) break;
    if (r != FILE_OK) {
      failure = r;
      break;
    }
    for (uint16_t i = 0; i < n && go_on && glyph <= 255; ++i) {
      rows[filled++] = data[i];
      if (filled == 8) {
        go_on = callback(static_cast<uint8_t>(glyph), rows, user);
        ++glyph;
        filled = 0;
      }
    }
  }
  // A trailing partial glyph is padded with zero rows and passed on; its callback result is not
  // used.
  if (failure == FILE_OK && go_on && filled > 0 && glyph <= 255) {
    std::memset(rows + filled, 0, 8 - filled);
    callback(static_cast<uint8_t>(glyph), rows, user);
  }
  FileResult closed = close_descriptor(fd);
  return failure != FILE_OK ? failure : closed;
}

static FileResult net_op_write_font(const char* path, uint8_t overwrite, uint8_t first,
                                    GlyphProducer producer, void* user) {
  uint8_t fd = 0;
  FileResult r = net_open_write(path, overwrite, &fd);
  if (r != FILE_OK) return r;
  uint8_t piece[kChunk];
  uint16_t used = 0;
  // Each glyph adds 8 bytes, so a 248-byte piece fills after exactly 31 glyphs; the piece is also
  // written after glyph 255, the last one.
  for (unsigned glyph = first; glyph <= 255; ++glyph) {
    producer(static_cast<uint8_t>(glyph), piece + used, user);
    used = static_cast<uint16_t>(used + 8);
    if (used == kChunk || glyph == 255) {
      r = tnfs_write(fd, piece, used);
      used = 0;
      if (r != FILE_OK) {
        close_descriptor(fd);
        return r;
      }
    }
  }
  return close_descriptor(fd);
}

// ---- Folder and path slots ----------------------------------------------------------------

static FileResult net_op_list(const char* path, DirCallback callback, void* user, char* out_path,
                              size_t out_size, uint8_t show_hidden) {
  if (path == nullptr) return FILE_BAD_NAME;
  // An empty path lists the current folder; the resolved path is given back through out_path, cut
  // to fit.
  if (path[0] == 0) path = ".";
  char resolved[NET_PATH_SIZE];
  if (!resolve(path, resolved)) return FILE_BAD_NAME;
  if (out_path && out_size > 0) {
    std::strncpy(out_path, resolved, out_size - 1);
    out_path[out_size - 1] = 0;
  }
  TnfsRequest request;
  tnfs_request_begin(&request, TNFS_OPENDIRX);
  tnfs_request_add_byte(&request, 0x02);  // hidden names too: the caller decides
  tnfs_request_add_byte(&request, 0x00);  // sorted by name
  tnfs_request_add_u16(&request, 0);      // no limit
  tnfs_request_add_text(&request, "");    // no pattern
  if (!tnfs_request_add_text(&request, resolved)) return FILE_BAD_NAME;
  uint8_t status = 0;
  FileResult r = tnfs_transact(&request, &status, TNFS_WAIT_MS);
  if (r != FILE_OK) return r;
  if (status == TNFS_ENOENT || status == TNFS_ENOTDIR) return FILE_NO_FOLDER;
  if (status != TNFS_OK) return FILE_FAILED;
  uint8_t opened[3];
  // The first byte of the 3-byte open reply is the folder handle used by every read and by the
  // close.
  if (tnfs_read_reply(opened, 3) != FILE_OK) return FILE_NO_ANSWER;
  const uint8_t dir = opened[0];

  FileResult result = FILE_OK;
  for (bool more = true; more && result == FILE_OK;) {
    tnfs_request_begin(&request, TNFS_READDIRX);
    tnfs_request_add_byte(&request, dir);
    tnfs_request_add_byte(&request, 0);  // the server chooses how many
    r = tnfs_transact(&request, &status, TNFS_WAIT_MS);
    if (r != FILE_OK) {
      result = r;
      break;
    }
    if (status == TNFS_EOF) break;
    if (status != TNFS_OK) {
      result = FILE_FAILED;
      break;
    }
    // Each batch starts with a 4-byte header: byte 0 the entry count, bit 0 of byte 1 set on the
    // last batch.
    uint8_t batch[4];
    if (tnfs_read_reply(batch, 4) != FILE_OK) {
      result = FILE_NO_ANSWER;
      break;
    }
    const uint8_t count = batch[0];
    for (uint8_t i = 0; i < count && result == FILE_OK; ++i) {
      // Each entry is 13 fixed bytes, bit 0 of the first marking a folder and bytes 1 to 4 the
      // little-endian size, then a name ended by a zero byte.
      uint8_t fixed[13];
      char name[kListNameKeep + 1];
      size_t kept = 0;
      if (tnfs_read_reply(fixed, 13) != FILE_OK) {
        result = FILE_NO_ANSWER;
        break;
      }
      for (size_t n = 0;; ++n) {
        uint8_t c = 0;
        // A name running past 255 bytes, or a failed read, stops the listing with FILE_NO_ANSWER
        // and sets tnfs_drain.
        if (n > kListNameMax || tnfs_read_reply(&c, 1) != FILE_OK) {
          tnfs_drain = 1;
          result = FILE_NO_ANSWER;
          break;
        }
        if (c == 0) break;
        if (kept < kListNameKeep) name[kept++] = static_cast<char>(c);
      }
      if (result != FILE_OK) break;
      name[kept] = 0;
      // The . and .. entries are never passed on, and hidden names only when show_hidden is set.
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (!show_hidden && file_name_hidden(name)) continue;
      DirEntry entry;
      entry.name = name;
      entry.is_folder = fixed[0] & 1;
      entry.size = entry.is_folder ? 0 : get_u32(fixed + 1);
      callback(&entry, user);
    }
    // Listing goes on until the server marks a batch last, sends an empty batch or answers EOF.
    more = (batch[1] & 1) == 0 && count > 0;
  }

  // The folder is closed whatever happened to the listing, and a listing error is reported in
  // place of the close's result.
  tnfs_request_begin(&request, TNFS_CLOSEDIR);
  tnfs_request_add_byte(&request, dir);
  r = tnfs_transact(&request, &status, TNFS_WAIT_MS);
  if (r == FILE_OK && status != TNFS_OK) r = FILE_FAILED;
  return result != FILE_OK ? result : r;
}

static FileResult net_op_chdir(const char* path) {
  char resolved[NET_PATH_SIZE];
  if (!resolve(path, resolved)) return FILE_BAD_NAME;
  uint8_t folder = 0;
  FileResult r = tnfs_stat(resolved, &folder, nullptr);
  // A missing path and a plain file both give FILE_NO_FOLDER; net_folder changes only after the
  // server confirmed a folder.
  if (r == FILE_NOT_FOUND || (r == FILE_OK && !folder)) return FILE_NO_FOLDER;
  if (r != FILE_OK) return r;
  std::strcpy(net_folder, resolved);
  return FILE_OK;
}

static FileResult net_op_mkdir(const char* path) {
  char resolved[NET_PATH_SIZE];
  if (!resolve(path, resolved)) return FILE_BAD_NAME;
  uint8_t status = 0;
  FileResult r = tnfs_path_request(TNFS_MKDIR, resolved, &status);
  if (r != FILE_OK) return r;
  if (status == TNFS_OK) return FILE_OK;
  if (status == TNFS_EEXIST) return FILE_FOLDER_EXISTS;
  // Only a missing parent leads on to making parents; other refusals fail at once.
  if (status != TNFS_ENOENT) return FILE_FAILED;
  // A parent is missing: make every leading folder in turn.
  char part[NET_PATH_SIZE];
  // Each prefix ending before a slash is made in turn, starting after the leading slash: for
  // /a/b/c that is /a and /a/b, then /a/b/c itself; prefixes that already exist are accepted.
  for (size_t i = 1; resolved[i]; ++i) {
    if (resolved[i] != '/') continue;
    std::memcpy(part, resolved, i);
    part[i] = 0;
    r = tnfs_path_request(TNFS_MKDIR, part, &status);
    if (r != FILE_OK) return r;
    if (status != TNFS_OK && status != TNFS_EEXIST) return FILE_FAILED;
  }
  r = tnfs_path_request(TNFS_MKDIR, resolved, &status);
  if (r != FILE_OK) return r;
  return status == TNFS_OK ? FILE_OK : FILE_FAILED;
}

// Resolves the path and asks the server `command` about it: FILE_OK when the
// server did it, else what `refusal` makes of its status.
static FileResult path_command(uint8_t command, const char* path, FileResult (*refusal)(uint8_t status)) {
  char resolved[NET_PATH_SIZE];
  if (!resolve(path, resolved)) return FILE_BAD_NAME;
  uint8_t status = 0;
  FileResult r = tnfs_path_request(command, resolved, &status);
  if (r != FILE_OK) return r;
  if (status == TNFS_OK) return FILE_OK;
  return refusal(status);
}

static FileResult net_op_delete(const char* path) {
  return path_command(TNFS_UNLINK, path, [](uint8_t status) -> FileResult {
    // A path naming a folder is reported as not found, as a missing one is.
    bool missing = status == 1 || status == TNFS_ENOENT || status == TNFS_EISDIR;
    return missing ? FILE_NOT_FOUND : FILE_FAILED;
  });
}

static FileResult net_op_rmdir(const char* path) {
  return path_command(TNFS_RMDIR, path, [](uint8_t status) -> FileResult {
    if (status == TNFS_ENOENT || status == TNFS_ENOTDIR) return FILE_NOT_FOUND;
    // A folder that still has entries is reported as FILE_FOLDER_EXISTS.
    if (status == TNFS_EEXIST || status == TNFS_ENOTEMPTY) return FILE_FOLDER_EXISTS;
    return FILE_FAILED;
  });
}

static FileResult net_op_rename(const char* from, const char* to) {
  char source[NET_PATH_SIZE], target[NET_PATH_SIZE];
  if (!resolve(from, source) || !resolve(to, target)) return FILE_BAD_NAME;
  // The source must exist and the target must not: an existing target gives FILE_EXISTS before any
  // rename is sent.
  FileResult r = tnfs_stat(source, nullptr, nullptr);
  if (r != FILE_OK) return r;
  r = tnfs_stat(target, nullptr, nullptr);
  if (r == FILE_OK) return FILE_EXISTS;
  if (r != FILE_NOT_FOUND) return r;
  TnfsRequest request;
  tnfs_request_begin(&request, TNFS_RENAME);
  if (!tnfs_request_add_text(&request, source) || !tnfs_request_add_text(&request, target))
    return FILE_BAD_NAME;
  uint8_t status = 0;
  r = tnfs_transact(&request, &status, TNFS_WAIT_MS);
  if (r != FILE_OK) return r;
  return status == TNFS_OK ? FILE_OK : FILE_FAILED;
}

static FileResult net_op_copy(const char* from, const char* to) {
  char source[NET_PATH_SIZE], target[NET_PATH_SIZE];
  if (!resolve(from, source) || !resolve(to, target)) return FILE_BAD_NAME;
  uint8_t folder = 0;
  FileResult r = tnfs_stat(source, &folder, nullptr);
  if (r != FILE_OK) return r;
  // Only a file can be copied; a folder source is reported as not found.
  if (folder) return FILE_NOT_FOUND;
  r = tnfs_stat(target, nullptr, nullptr);
  if (r == FILE_OK) return FILE_EXISTS;
  if (r != FILE_NOT_FOUND) return r;

  uint8_t in = 0, out = 0, status = 0;
  r = tnfs_open(source, TNFS_OPEN_READ, &in, &status);
  if (r != FILE_OK) return r;
  if (status != TNFS_OK) return FILE_FAILED;
  // The target is opened create-only, so a file made between the stat and the open still gives
  // FILE_EXISTS.
  r = tnfs_open(target, TNFS_OPEN_CREATE_ONLY, &out, &status);
  if (r != FILE_OK || status != TNFS_OK) {
    close_descriptor(in);
    if (r != FILE_OK) return r;
    if (status == TNFS_EEXIST) return FILE_EXISTS;
    if (status == TNFS_EINVAL || status == TNFS_ENAMETOOLONG) return FILE_BAD_NAME;
    if (status == TNFS_EOF) return FILE_END;
    return FILE_FAILED;
  }
  // Copies 248 bytes per round; on any read or write failure both descriptors are closed and the
  // partial target unlinked, its status ignored.
  for (;;) {
    uint8_t data[kChunk];
    uint16_t n = 0;
    r = tnfs_read(in, data, kChunk, &n);
    if (r == FILE_END) break;
    if (r == FILE_OK) r = tnfs_write(out, data, n);
    if (r != FILE_OK) {
      close_descriptor(in);
      close_descriptor(out);
      uint8_t ignored = 0;
      tnfs_path_request(TNFS_UNLINK, target, &ignored);
      return r;
    }
  }
  close_descriptor(in);
  r = close_descriptor(out);
  // A failed close of the target also unlinks it, and the close's failure is returned.
  if (r != FILE_OK) {
    uint8_t ignored = 0;
    tnfs_path_request(TNFS_UNLINK, target, &ignored);
  }
  return r;
}

static bool net_op_exists(const char* path) {
  char resolved[NET_PATH_SIZE];
  if (!resolve(path, resolved)) return false;
  tnfs_break_allowed = 0;  // a yes-or-no question has no "stopped" answer
  FileResult r = tnfs_stat(resolved, nullptr, nullptr);
  // Break is allowed again right after the stat, whatever its result.
  tnfs_break_allowed = 1;
  return r == FILE_OK;
}

const DriveOps net_drive_ops = {
    net_op_open,          net_op_close,       net_op_read,      net_op_readline,
    net_op_write,         net_op_println,     net_op_seek,      net_op_rewind,
    net_op_available,     net_op_for_each_line, net_op_write_lines, net_op_read_font,
    net_op_write_font,    net_op_list,        net_op_chdir,     net_op_mkdir,
    net_op_delete,        net_op_rmdir,       net_op_rename,    net_op_copy,
    // A TNFS server gives no promise that a rename replaces in one step.
    net_op_exists,        nullptr,            net_op_create,
};
