// TNFS client: file-sharing requests (protocol version 1.2) over the modem's
// one packet-mode connection. One request is exchanged for its reply at a
// time, with the session, sequence numbers, stale replies, the server's
// try-again answer and a new MOUNT after the connection changed all handled
// here. Firmware thread only; every byte goes through net_write, net_available
// and net_read_byte.
#pragma once
#include <cstddef>
#include <cstdint>

#include "firmware/files/drive_ops.h"

// Command codes.
constexpr uint8_t TNFS_MOUNT = 0x00;
constexpr uint8_t TNFS_CLOSEDIR = 0x12;
constexpr uint8_t TNFS_MKDIR = 0x13;
constexpr uint8_t TNFS_RMDIR = 0x14;
constexpr uint8_t TNFS_OPENDIRX = 0x17;
constexpr uint8_t TNFS_READDIRX = 0x18;
constexpr uint8_t TNFS_READ = 0x21;
constexpr uint8_t TNFS_WRITE = 0x22;
constexpr uint8_t TNFS_CLOSE = 0x23;
constexpr uint8_t TNFS_STAT = 0x24;
constexpr uint8_t TNFS_LSEEK = 0x25;
constexpr uint8_t TNFS_UNLINK = 0x26;
constexpr uint8_t TNFS_RENAME = 0x28;
constexpr uint8_t TNFS_OPEN = 0x29;

// Statuses the client looks at.
constexpr uint8_t TNFS_OK = 0;
constexpr uint8_t TNFS_ENOENT = 2;
constexpr uint8_t TNFS_EAGAIN = 7;
constexpr uint8_t TNFS_EEXIST = 11;
constexpr uint8_t TNFS_ENOTDIR = 12;
constexpr uint8_t TNFS_EISDIR = 13;
constexpr uint8_t TNFS_EINVAL = 14;
constexpr uint8_t TNFS_ENAMETOOLONG = 21;
constexpr uint8_t TNFS_ENOTEMPTY = 23;
constexpr uint8_t TNFS_EOF = 33;

// OPEN flags.
constexpr uint16_t TNFS_OPEN_READ = 0x0001;
constexpr uint16_t TNFS_OPEN_WRITE = 0x0302;         // write, create, truncate
constexpr uint16_t TNFS_OPEN_WRITE_NEW = 0x0702;     // ... and exclusive
constexpr uint16_t TNFS_OPEN_APPEND = 0x010A;        // write, append, create
constexpr uint16_t TNFS_OPEN_CREATE_ONLY = 0x0502;   // write, create, exclusive

// LSEEK origins.
constexpr uint8_t TNFS_SEEK_SET = 0;
constexpr uint8_t TNFS_SEEK_CUR = 1;
constexpr uint8_t TNFS_SEEK_END = 2;

constexpr uint32_t TNFS_WAIT_MS = 10000;      // an ordinary request
constexpr uint32_t TNFS_PROBE_WAIT_MS = 2500;
constexpr uint16_t TNFS_WRITE_PIECE = 248;    // data bytes per WRITE request
constexpr uint16_t TNFS_DEFAULT_PORT = 16384;

// A request as it goes on the wire: bytes 0..254; byte 255 holds the length.
struct TnfsRequest {
  uint8_t bytes[256];
};

extern uint16_t tnfs_session_id;
extern uint8_t tnfs_sequence;
extern uint8_t tnfs_mounted;
extern uint32_t tnfs_mount_generation;
extern uint8_t tnfs_drain;          // a reply broke off: drop what comes before the next request
extern uint8_t tnfs_break_allowed;  // BREAK may stop a wait for a reply

// Request building: a request holds the command in byte 3 and its payload from
// byte 4. The add calls give false (and leave the request marked too long) once
// it would pass 255 bytes.
void tnfs_request_begin(TnfsRequest* request, uint8_t command);
bool tnfs_request_add(TnfsRequest* request, const void* data, size_t n);
bool tnfs_request_add_byte(TnfsRequest* request, uint8_t value);
bool tnfs_request_add_u16(TnfsRequest* request, uint16_t value);
bool tnfs_request_add_u32(TnfsRequest* request, uint32_t value);
bool tnfs_request_add_text(TnfsRequest* request, const char* text);  // with its NUL
inline uint8_t tnfs_request_length(const TnfsRequest* request) { return request->bytes[255]; }

// Exchanges a request for its reply. 0: a matching reply came (status in
// *status, its data still unread); 8 after three try-again answers; 9 no reply
// or a broken one; 10 BREAK; or the failure of the MOUNT made first.
FileResult tnfs_transact(TnfsRequest* request, uint8_t* status, uint32_t timeout_ms);
// Reads n bytes of a reply head (time-out restarted by each byte). 0, 9 or 10.
FileResult tnfs_read_reply_head(uint8_t* buffer, size_t n, uint32_t timeout_ms, bool first);
// Reads n bytes of reply data (null buffer: read and dropped). 0 or 9.
FileResult tnfs_read_reply(uint8_t* buffer, size_t n);

FileResult tnfs_mount();
// STAT, MKDIR, RMDIR or UNLINK of one path; the status is left unmapped.
FileResult tnfs_path_request(uint8_t command, const char* path, uint8_t* status);
FileResult tnfs_stat(const char* path, uint8_t* is_folder, uint32_t* size);
FileResult tnfs_open(const char* path, uint16_t flags, uint8_t* descriptor, uint8_t* status);
FileResult tnfs_read(uint8_t descriptor, uint8_t* buffer, uint16_t n, uint16_t* count);
FileResult tnfs_write(uint8_t descriptor, const uint8_t* data, uint32_t n);
FileResult tnfs_close(uint8_t descriptor, uint32_t timeout_ms);
FileResult tnfs_lseek(uint8_t descriptor, uint8_t whence, int32_t offset, uint32_t* position);
bool tnfs_probe();

// The general mapping of a server status to a file result.
FileResult tnfs_status_result(uint8_t status);

// Called by every successful MOUNT: the NET: drive starts again at "/".
void net_drive_mounted();
