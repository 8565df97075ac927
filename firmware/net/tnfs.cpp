// TNFS client: request building, the exchange of one request for its reply,
// MOUNT, and one call per command the NET: drive uses.
#include "firmware/net/tnfs.h"

#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/net/modem_driver.h"

// Set from bytes 0-1 of the reply head when a MOUNT succeeds, and written low byte first into
// bytes 0-1 of every request at the moment it is sent.
uint16_t tnfs_session_id = 0;
// Raised before every send, including a resend after a try-again answer, and wraps from 255 to 0;
// a reply is taken as the answer only when its byte 2 equals the current value.
uint8_t tnfs_sequence = 0;
// tnfs_transact makes a new MOUNT before any other command while this is 0, or while
// net_generation() differs from the generation recorded at the last successful MOUNT.
uint8_t tnfs_mounted = 0;
uint32_t tnfs_mount_generation = 0;
uint8_t tnfs_drain = 0;
uint8_t tnfs_break_allowed = 1;

namespace {

constexpr uint32_t kDrainQuietMs = 100;   // a broken reply is over after this much silence
constexpr uint32_t kBreakAfterMs = 500;   // BREAK is looked at only after this long
constexpr uint32_t kDataByteMs = 10000;   // each byte of reply data
// The wait a try-again answer asks for is cut to this; for example, 5000 ms asked gives a 2000 ms
// delay.
constexpr uint16_t kEagainLongestMs = 2000;
constexpr uint8_t kTries = 3;
constexpr size_t kRequestMax = 255;
constexpr size_t kNameMax = 255;          // longest listing name a server may send
// 4 header bytes + 250 path bytes + NUL = 255, the most a request holds.
constexpr size_t kPathRequestMax = 250;   // longest path in a one-path request
// OPEN adds 2 flag bytes and 2 mode bytes before the path: 4 + 4 + 246 + NUL = 255.
constexpr size_t kOpenPathMax = 246;      // longest path in OPEN
constexpr uint16_t kFileMode = 0644;

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One received byte within `timeout_ms` of `*last` (restarted by the byte);
// -1 when the time passed or the connection went.
int read_byte_within(uint32_t* last, uint32_t timeout_ms) {
  for (;;) {
    if (!net_connected()) return -1;
    if (net_available()) {
      int b = net_read_byte();
      *last = EmuMillis();
      // Masked to 0..255 so that -1 stays free to mean a time-out or a lost connection.
      return b & 0xFF;
    }
    // Measured from *last, which each byte moves forward, so this limits the gap between bytes and
    // not the whole read.
    if (!net_connected() || EmuMillis() - *last >= timeout_ms) return -1;
    EmuDelay(1);
  }
}

// Drops received bytes until a quiet time passes.
void drain_input() {
  uint32_t last = EmuMillis();
  while (net_connected()) {
    if (net_available()) {
      net_read_byte();
      last = EmuMillis();
    } else if (EmuMillis() - last >= kDrainQuietMs) {
      break;
    } else {
      EmuDelay(1);
    }
  }
  // Cleared also when the loop ended because the connection went.
  tnfs_drain = 0;
}

// Reads and drops a NUL-ended name of a listing entry.
FileResult drop_name() {
  uint32_t last = EmuMillis();
  // At most 256 bytes are read, a 255-character name plus its NUL.
  for (size_t n = 0; n <= kNameMax; ++n) {
    int b = read_byte_within(&last, kDataByteMs);
    if (b < 0) {
      tnfs_drain = 1;
      return FILE_NO_ANSWER;
    }
    if (b == 0) return FILE_OK;
  }
  tnfs_drain = 1;  // no name is this long: the stream is out of step
  return FILE_NO_ANSWER;
}

// Reads and drops the data of a reply that belongs to an earlier request.
FileResult drop_stale_data(uint8_t command, uint8_t status) {
  // A try-again answer carries its 2-byte wait whatever the command. A MOUNT reply carries 4 bytes
  // on success and 2 on failure.
  if (status == TNFS_EAGAIN) return tnfs_read_reply(nullptr, 2);
  if (command == TNFS_MOUNT) return tnfs_read_reply(nullptr, status == 0 ? 4 : 2);
  // Other refusals carry no data.
  if (status != 0) return FILE_OK;
  switch (command) {
    case TNFS_OPENDIRX: return tnfs_read_reply(nullptr, 3);
    // READDIRX: a count byte, 3 more bytes, then for each entry 13 bytes and a NUL-ended name.
    case TNFS_READDIRX: {
      uint8_t count = 0;
      if (tnfs_read_reply(&count, 1) != FILE_OK || tnfs_read_reply(nullptr, 3) != FILE_OK)
        return FILE_NO_ANSWER;
      for (uint8_t i = 0; i < count; ++i) {
        if (tnfs_read_reply(nullptr, 13) != FILE_OK || drop_name() != FILE_OK) return FILE_NO_ANSWER;
      }
      return FILE_OK;
    }
    // READ: a 2-byte length, then that many bytes.
    case TNFS_READ: {
      uint8_t n[2];
      if (tnfs_read_reply(n, 2) != FILE_OK) return FILE_NO_ANSWER;
      return tnfs_read_reply(nullptr, get_u16(n));
    }
    case TNFS_WRITE: return tnfs_read_reply(nullptr, 2);
    case TNFS_STAT: return tnfs_read_reply(nullptr, 22);
    case TNFS_LSEEK: return tnfs_read_reply(nullptr, 4);
    case TNFS_OPEN: return tnfs_read_reply(nullptr, 1);
    default: return FILE_OK;
  }
}

bool request_path(TnfsRequest* request, uint8_t command, const char* path, size_t longest) {
  // On false the request has not been begun.
  if (path == nullptr || std::strlen(path) > longest) return false;
  tnfs_request_begin(request, command);
  return tnfs_request_add_text(request, path);
}

}  // namespace

// ---- Requests ---------------------------------------------------------------------

void tnfs_request_begin(TnfsRequest* request, uint8_t command) {
  // Bytes 0-2 (session and sequence) are filled in by tnfs_transact at each send. Byte 255 starts
  // at 4, just past the command.
  std::memset(request->bytes, 0, 4);
  request->bytes[3] = command;
  request->bytes[255] = 4;
}

bool tnfs_request_add(TnfsRequest* request, const void* data, size_t n) {
  size_t length = request->bytes[255];
  // Written as a subtraction so that a large n cannot wrap the sum. length is at most 255, so the
  // right side never goes below 0.
  if (n > kRequestMax - length) return false;
  std::memcpy(request->bytes + length, data, n);
  request->bytes[255] = static_cast<uint8_t>(length + n);
  return true;
}

bool tnfs_request_add_byte(TnfsRequest* request, uint8_t value) { return tnfs_request_add(request, &value, 1); }

bool tnfs_request_add_u16(TnfsRequest* request, uint16_t value) {
  uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  return tnfs_request_add(request, b, 2);
}

bool tnfs_request_add_u32(TnfsRequest* request, uint32_t value) {
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return tnfs_request_add(request, b, 4);
}

bool tnfs_request_add_text(TnfsRequest* request, const char* text) {
  // The count includes the NUL.
  return tnfs_request_add(request, text, std::strlen(text) + 1);
}

// ---- Replies ----------------------------------------------------------------------

FileResult tnfs_read_reply_head(uint8_t* buffer, size_t n, uint32_t timeout_ms, bool first) {
  // start times the BREAK window from the call; last restarts the time-out with each byte.
  const uint32_t start = EmuMillis();
  uint32_t last = start;
  size_t got = 0;
  while (got < n) {
    if (net_connected() && net_available()) {
      buffer[got++] = static_cast<uint8_t>(net_read_byte());
      last = EmuMillis();
      continue;
    }
    uint32_t now = EmuMillis();
    if (!net_connected() || now - last >= timeout_ms) {
      // Silence before any byte of a reply leaves the stream in step. Part of a head, or a missing
      // tail (first false), leaves an unknown remainder to drain.
      if (got > 0 || !first) tnfs_drain = 1;
      return FILE_NO_ANSWER;
    }
    // BREAK is looked at only while waiting for the very first byte. Once any byte has come, the
    // head is read through.
    if (first && got == 0 && tnfs_break_allowed && now - start >= kBreakAfterMs &&
        key_buffer_contains(KEY_BREAK))
      return FILE_STOPPED;
    EmuDelay(1);
  }
  return FILE_OK;
}

FileResult tnfs_read_reply(uint8_t* buffer, size_t n) {
  uint32_t last = EmuMillis();
  // Unlike the head, each byte may take the fixed kDataByteMs. A null buffer reads the bytes and
  // drops them.
  for (size_t i = 0; i < n; ++i) {
    int b = read_byte_within(&last, kDataByteMs);
    if (b < 0) {
      tnfs_drain = 1;
      return FILE_NO_ANSWER;
    }
    if (buffer) buffer[i] = static_cast<uint8_t>(b);
  }
  return FILE_OK;
}

// ---- The exchange -------------------------------------------------------------------

FileResult tnfs_transact(TnfsRequest* request, uint8_t* status, uint32_t timeout_ms) {
  // The command is taken before any MOUNT. MOUNT builds its own request, so the caller's stays
  // intact.
  const uint8_t command = request->bytes[3];
  // MOUNT is left out here, or tnfs_mount would call itself through this function.
  if (command != TNFS_MOUNT && (!tnfs_mounted || net_generation() != tnfs_mount_generation)) {
    FileResult r = tnfs_mount();
    if (r != FILE_OK) return r;
  }
  if (!net_connected()) return FILE_NO_ANSWER;
  // Done before sending, so that leftover bytes of a broken reply are not read as the head of the
  // new one.
  if (tnfs_drain) drain_input();

  uint8_t tries = kTries;
  for (;;) {
    // Set on every pass, so each resend after a try-again answer carries a new sequence number.
    request->bytes[0] = static_cast<uint8_t>(tnfs_session_id);
    request->bytes[1] = static_cast<uint8_t>(tnfs_session_id >> 8);
    ++tnfs_sequence;
    request->bytes[2] = tnfs_sequence;
    net_write(request->bytes, tnfs_request_length(request));

    uint8_t head[5];
    for (;;) {
      // The first head byte is read with first=true (BREAK allowed, silence not a drain case); the
      // other four with first=false.
      FileResult r = tnfs_read_reply_head(head, 1, timeout_ms, true);
      if (r != FILE_OK) return r;
      r = tnfs_read_reply_head(head + 1, 4, timeout_ms, false);
      if (r != FILE_OK) return r;
      // The head holds the session in bytes 0-1, the sequence in 2, the command in 3 and the
      // status in 4. For example, after sequence 7 is sent, a READ head with 6 has its length and
      // data dropped, and the loop reads again.
      if (head[2] == tnfs_sequence && head[3] == command) break;
      // The late answer to an earlier request: its data goes too.
      if (drop_stale_data(head[3], head[4]) != FILE_OK) return FILE_NO_ANSWER;
    }

    *status = head[4];
    if (command == TNFS_MOUNT && head[4] == TNFS_OK) tnfs_session_id = get_u16(head);
    // FILE_OK with the reply's data still unread: the caller must read exactly what that command
    // and status carry.
    if (head[4] != TNFS_EAGAIN) return FILE_OK;

    uint8_t wait[2];
    if (tnfs_read_reply(wait, 2) != FILE_OK) return FILE_NO_ANSWER;
    // tries starts at 3, so there are at most three sends: the third try-again answer returns
    // FILE_FAILED without sending again.
    if (--tries == 0) return FILE_FAILED;
    uint16_t ms = get_u16(wait);
    EmuDelay(ms < kEagainLongestMs ? ms : kEagainLongestMs);
  }
}

FileResult tnfs_mount() {
  if (!net_connected()) return FILE_NO_ANSWER;
  TnfsRequest request;
  tnfs_request_begin(&request, TNFS_MOUNT);
  // Sent low byte first: 0x02, then 0x01.
  tnfs_request_add_u16(&request, 0x0102);  // version 1.2
  tnfs_request_add_text(&request, "/");
  tnfs_request_add_text(&request, "");     // no user
  tnfs_request_add_text(&request, "");     // no password
  uint8_t status = 0;
  FileResult r = tnfs_transact(&request, &status, TNFS_WAIT_MS);
  if (r != FILE_OK) return r;
  // A refusal's 2 data bytes are still read, so the stream stays in step for the next request.
  if (status != TNFS_OK) return tnfs_read_reply(nullptr, 2) == FILE_OK ? FILE_FAILED : FILE_NO_ANSWER;
  if (tnfs_read_reply(nullptr, 4) != FILE_OK) return FILE_NO_ANSWER;
  tnfs_mounted = 1;
  // Recorded so that tnfs_transact does not remount until the connection's generation changes.
  tnfs_mount_generation = net_generation();
  net_drive_mounted();
  return FILE_OK;
}

// ---- Commands ------------------------------------------------------------------------

FileResult tnfs_status_result(uint8_t status) {
  switch (status) {
    case TNFS_OK: return FILE_OK;
    case TNFS_ENOENT: return FILE_NOT_FOUND;
    case TNFS_EEXIST: return FILE_EXISTS;
    // EINVAL and ENAMETOOLONG both map to FILE_BAD_NAME. Every status not listed, EAGAIN included,
    // maps to FILE_FAILED.
    case TNFS_EINVAL:
    case TNFS_ENAMETOOLONG: return FILE_BAD_NAME;
    case TNFS_EOF: return FILE_END;
    default: return FILE_FAILED;
  }
}

FileResult tnfs_path_request(uint8_t command, const char* path, uint8_t* status) {
  TnfsRequest request;
  if (!request_path(&request, command, path, kPathRequestMax)) return FILE_BAD_NAME;
  return tnfs_transact(&request, status, TNFS_WAIT_MS);
}

FileResult tnfs_stat(const char* path, uint8_t* is_folder, uint32_t* size) {
  uint8_t status = 0;
  FileResult r = tnfs_path_request(TNFS_STAT, path, &status);
  if (r != FILE_OK) return r;
  if (status != TNFS_OK) return tnfs_status_result(status);
  uint8_t data[22];
  if (tnfs_read_reply(data, sizeof data) != FILE_OK) return FILE_NO_ANSWER;
  // The first 2 data bytes are the mode; a type field of 0x4000 marks a folder. The size is the 4
  // bytes from offset 6.
  if (is_folder) *is_folder = (get_u16(data) & 0xF000) == 0x4000;
  if (size) *size = get_u32(data + 6);
  return FILE_OK;
}

FileResult tnfs_open(const char* path, uint16_t flags, uint8_t* descriptor, uint8_t* status) {
  if (path == nullptr || std::strlen(path) > kOpenPathMax) return FILE_BAD_NAME;
  TnfsRequest request;
  tnfs_request_begin(&request, TNFS_OPEN);
  tnfs_request_add_u16(&request, flags);
  tnfs_request_add_u16(&request, kFileMode);
  tnfs_request_add_text(&request, path);
  FileResult r = tnfs_transact(&request, status, TNFS_WAIT_MS);
  if (r != FILE_OK) return r;
  // FILE_OK is also returned for a refusal; the caller reads *status. The descriptor byte comes
  // only on success.
  if (*status == TNFS_OK && tnfs_read_reply(descriptor, 1) != FILE_OK) return FILE_NO_ANSWER;
  return FILE_OK;
}

FileResult tnfs_read(uint8_t descriptor, uint8_t* buffer, uint16_t n, uint16_t* count) {
  *count = 0;
  TnfsRequest request;
  tnfs_request_begin(&request, TNFS_READ);
  tnfs_request_add_byte(&request, descriptor);
  tnfs_request_add_u16(&request, n);
  uint8_t status = 0;
  FileResult r = tnfs_transact(&request, &status, TNFS_WAIT_MS);
  if (r != FILE_OK) return r;
  // A refusal carries no data to read.
  if (status != TNFS_OK) return status == TNFS_EOF ? FILE_END : FILE_FAILED;
  uint8_t size[2];
  if (tnfs_read_reply(size, 2) != FILE_OK) return FILE_NO_ANSWER;
  uint16_t got = get_u16(size);
  // Example: asked for 100, told 120. All 120 bytes are read and dropped, so the stream stays in
  // step, and the caller's buffer is not written.
  if (got > n) {
    // More than was asked for would overrun the caller: drop it all.
    return tnfs_read_reply(nullptr, got) == FILE_OK ? FILE_FAILED : FILE_NO_ANSWER;
  }
  if (tnfs_read_reply(buffer, got) != FILE_OK) return FILE_NO_ANSWER;
  *count = got;
  // A successful read of 0 bytes counts as the end of the file.
  return got == 0 ? FILE_END : FILE_OK;
}

// Sends the request and reads the n bytes a success answer carries: the
// server's refusal is FILE_FAILED, bytes that do not come FILE_NO_ANSWER.
static FileResult transact_for(TnfsRequest* request, uint8_t* reply, size_t n) {
  uint8_t status = 0;
  FileResult r = tnfs_transact(request, &status, TNFS_WAIT_MS);
  if (r != FILE_OK) return r;
  if (status != TNFS_OK) return FILE_FAILED;
  return tnfs_read_reply(reply, n) == FILE_OK ? FILE_OK : FILE_NO_ANSWER;
}

// Pieces of at most 248 bytes fill a request exactly: 4 + 1 + 2 + 248 = 255. For example, 600
// bytes go as 248, 248 and 104; n = 0 sends nothing.
FileResult tnfs_write(uint8_t descriptor, const uint8_t* data, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    uint16_t piece = static_cast<uint16_t>(n - done > TNFS_WRITE_PIECE ? TNFS_WRITE_PIECE : n - done);
    TnfsRequest request;
    tnfs_request_begin(&request, TNFS_WRITE);
    tnfs_request_add_byte(&request, descriptor);
    tnfs_request_add_u16(&request, piece);
    tnfs_request_add(&request, data + done, piece);
    uint8_t written[2];
    FileResult r = transact_for(&request, written, 2);
    if (r != FILE_OK) return r;
    // A short count stops here: the later pieces are not sent, and the earlier ones stay written.
    if (get_u16(written) != piece) return FILE_FAILED;
    done += piece;
  }
  return FILE_OK;
}

FileResult tnfs_close(uint8_t descriptor, uint32_t timeout_ms) {
  TnfsRequest request;
  tnfs_request_begin(&request, TNFS_CLOSE);
  tnfs_request_add_byte(&request, descriptor);
  uint8_t status = 0;
  FileResult r = tnfs_transact(&request, &status, timeout_ms);
  if (r != FILE_OK) return r;
  // A CLOSE reply carries no data.
  return status == TNFS_OK ? FILE_OK : FILE_FAILED;
}

FileResult tnfs_lseek(uint8_t descriptor, uint8_t whence, int32_t offset, uint32_t* position) {
  TnfsRequest request;
  tnfs_request_begin(&request, TNFS_LSEEK);
  tnfs_request_add_byte(&request, descriptor);
  tnfs_request_add_byte(&request, whence);
  // A negative offset goes as its two's-complement bits; -1 is sent as FF FF FF FF.
  tnfs_request_add_u32(&request, static_cast<uint32_t>(offset));
  uint8_t at[4];
  FileResult r = transact_for(&request, at, 4);
  if (r != FILE_OK) return r;
  if (position) *position = get_u32(at);
  return FILE_OK;
}

// True for any matching reply, even a refusal, and false on silence or BREAK. When not mounted,
// tnfs_transact first makes a MOUNT with its own TNFS_WAIT_MS.
bool tnfs_probe() {
  if (!net_connected()) return false;
  TnfsRequest request;
  request_path(&request, TNFS_STAT, "/", kPathRequestMax);
  uint8_t status = 0;
  if (tnfs_transact(&request, &status, TNFS_PROBE_WAIT_MS) != FILE_OK) return false;
  // The 22 STAT bytes are read only to keep the stream in step; a break-off leaves tnfs_drain set.
  if (status == TNFS_OK) tnfs_read_reply(nullptr, 22);
  return true;
}
