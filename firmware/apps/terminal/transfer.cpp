// The XMODEM / XMODEM-1K / YMODEM engine. Every piece of state lives in the
// caller's link, progress record and locals, so two transfers can face each
// other in one program (the tests do).
#include "firmware/apps/terminal/transfer.h"

#include <cstdio>
#include <cstring>

#include "firmware/files/file_layer.h"

namespace {

constexpr uint32_t BYTE_WAIT_MS = 2000;      // each byte inside a block, and the second CAN
constexpr uint32_t START_TRY_MS = 3000;      // receiver: one "C"/NAK and its wait
constexpr uint8_t START_TRIES = 20;
constexpr uint8_t CRC_TRIES = 5;             // "C" this often, then NAK when falling back
// purge stops after one quiet second or after PURGE_MAX bytes, whichever comes first.
constexpr uint32_t PURGE_QUIET_MS = 1000;
constexpr uint16_t PURGE_MAX = 4096;
constexpr uint32_t ANSWER_MS = 10000;        // ACK of a block or EOT; next block after a NAK
constexpr uint8_t MAX_ERRORS = 10;           // the 11th error in a row ends the transfer
// A block or EOT is sent at most this many times: one send and ten retries.
constexpr uint8_t MAX_SENDS = 11;
constexpr uint32_t SENDER_WAIT_MS = 60000;   // sender: for the receiver's first request
// The sender's wait is split into slices so that only silent time is taken off SENDER_WAIT_MS.
constexpr uint32_t SENDER_SLICE_MS = 3000;
constexpr uint32_t SETTLE_MS = 200;          // sender: requests are read until this is quiet
// Bytes that are neither answer nor request end a wait once this many came:
// a line that never stops chattering counts as one that never answers.
constexpr uint16_t IGNORED_MAX = 4096;

// All output goes through the link's write callback with its user pointer.
void send_bytes(const TransferLink* link, const uint8_t* data, uint16_t n) { link->write(data, n, link->user); }

void send_byte(const TransferLink* link, uint8_t b) { send_bytes(link, &b, 1); }

// Eight CANs are sent; second_cancel on the other side ends a transfer on two in a row.
void send_cancel(const TransferLink* link) {
  uint8_t cans[8];
  std::memset(cans, XM_CAN, sizeof cans);
  send_bytes(link, cans, sizeof cans);
}

void show(const TransferLink* link, TransferProgress* progress) {
  // The progress callback is optional.
  if (link->progress) link->progress(progress, link->user);
}

// A byte within *left ms; silent slices are taken off *left, bytes are not.
int wait_byte(const TransferLink* link, uint32_t* left) {
  // Abort is checked before every slice of at most 100 ms. Because a byte leaves *left as it was,
  // callers can carry one budget over several calls. For example, a budget of 250 ms is waited as
  // 100, 100 and 50.
  while (*left > 0) {
    if (link->abort && link->abort(link->user)) return -2;
    uint32_t slice = *left < 100 ? *left : 100;
    int b = link->read(slice, link->user);
    if (b >= 0) return b;
    *left -= slice;
  }
  return -1;
}

// Drops what comes until the line is quiet for a second. False on abort.
bool purge(const TransferLink* link) {
  // Each read waits up to PURGE_QUIET_MS; silence returns true.
  for (uint16_t n = 0; n < PURGE_MAX; ++n) {
    int b = read_byte(link, PURGE_QUIET_MS);
    if (b == -2) return false;
    if (b < 0) return true;
  }
  return true;
}

// After one CAN: 2 when a second follows within two seconds, 1 on abort, 0 not.
uint8_t second_cancel(const TransferLink* link) {
  // 0 means the CAN had no second CAN after it and is treated as a lone byte.
  int b = read_byte(link, BYTE_WAIT_MS);
  if (b == -2) return XFER_STOPPED;
  return b == XM_CAN ? XFER_CANCELLED : 0;
}

FileResult write_all(uint8_t handle, const uint8_t* data, uint32_t n) {
  while (n > 0) {
    // file_write takes at most 255 bytes per call, so data goes in pieces. For example, 1024 bytes
    // are written as 255 × 4 + 4.
    uint8_t piece = n > 255 ? 255 : static_cast<uint8_t>(n);
    FileResult r = file_write(handle, data, piece);
    if (r != FILE_OK) return r;
    data += piece;
    n -= piece;
  }
  return FILE_OK;
}

// Up to want bytes into data; *got tells how many. False on a read error.
bool read_up_to(uint8_t handle, uint8_t* data, uint16_t want, uint16_t* got) {
  *got = 0;
  // *got falls short of want only at end of file or on a read that returns nothing.
  while (*got < want) {
    uint16_t left = static_cast<uint16_t>(want - *got);
    uint8_t piece = left > 255 ? 255 : static_cast<uint8_t>(left);
    uint8_t n = 0;
    FileResult r = file_read(handle, data + *got, piece, &n);
    if (r == FILE_END) return true;
    if (r != FILE_OK) return false;
    if (n == 0) return true;
    *got = static_cast<uint16_t>(*got + n);
  }
  return true;
}

void set_name(TransferProgress* progress, const char* name) {
  size_t n = std::strlen(name);
  // The name is cut to fit and always ends in a NUL.
  if (n >= sizeof progress->name) n = sizeof progress->name - 1;
  std::memcpy(progress->name, name, n);
  progress->name[n] = 0;
}

// The part of a path after its last "/" or ":".
const char* last_part(const char* path) {
  // For example, "dir/x.bin" gives "x.bin", and a path with no separator is returned whole.
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == ':') name = p + 1;
  }
  return name;
}

bool file_exists(uint8_t handle, const char* path) {
  // The handle is closed again after a successful probe.
  if (file_open(handle, path, FILE_MODE_READ) != FILE_OK) return false;
  file_close(handle);
  return true;
}

}  // namespace

// ---- Checks ------------------------------------------------------------------------------

uint16_t xmodem_crc16(const uint8_t* data, size_t count) {
  // The CRC uses polynomial 0x1021, starts at 0 and is computed most significant bit first, as
  // XMODEM-CRC uses it.
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

uint8_t xmodem_checksum(const uint8_t* data, size_t count) {
  uint8_t sum = 0;
  // The checksum is an 8-bit sum, modulo 256.
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

int read_byte(const TransferLink* link, uint32_t timeout_ms) {
  uint32_t left = timeout_ms;
  return wait_byte(link, &left);
}

const char* transfer_result_text(uint8_t result) {
  static const char* const words[] = {"TRANSFER COMPLETE",       "STOPPED",
                                      "CANCELLED BY REMOTE",     "NO ANSWER FROM REMOTE",
                                      "REMOTE STOPPED ANSWERING", "TOO MANY ERRORS",
                                      "BLOCKS OUT OF ORDER",     "FILE ERROR"};
  // Indexed by result code; codes of 8 and above read as "FILE ERROR".
  return result < 8 ? words[result] : "FILE ERROR";
}

// ---- Receiving ---------------------------------------------------------------------------

uint8_t xmodem_receive_block(const TransferLink* link, bool crc, uint32_t first_timeout,
                             uint8_t* number, uint16_t* size) {
  // Only the first byte gets first_timeout; each later byte gets BYTE_WAIT_MS.
  int b = read_byte(link, first_timeout);
  if (b == -2) return BLOCK_ABORT;
  if (b == -1) return BLOCK_NONE;
  if (b == XM_EOT) return BLOCK_EOT;
  if (b == XM_CAN) {
    uint8_t r = second_cancel(link);
    if (r == XFER_STOPPED) return BLOCK_ABORT;
    // A CAN with no second CAN counts as a bad block.
    return r == XFER_CANCELLED ? BLOCK_CANCEL : BLOCK_BAD;
  }
  if (b != XM_SOH && b != XM_STX) return BLOCK_BAD;
  uint8_t* packet = link->packet;
  uint16_t data_size = b == XM_STX ? 1024 : 128;
  // The packet is header, number, inverted number, data, then a checksum or a big-endian CRC. For
  // example, a 1024-byte CRC block reads 1028 bytes after the header.
  uint16_t need = static_cast<uint16_t>(2 + data_size + (crc ? 2 : 1));
  packet[0] = static_cast<uint8_t>(b);
  for (uint16_t i = 0; i < need; ++i) {
    int c = read_byte(link, BYTE_WAIT_MS);
    if (c == -2) return BLOCK_ABORT;
    if (c == -1) return BLOCK_BAD;
    packet[1 + i] = static_cast<uint8_t>(c);
  }
  // The block number and its inverse must XOR to 0xFF.
  if ((packet[1] ^ packet[2]) != 0xFF) return BLOCK_BAD;
  const uint8_t* data = packet + 3;
  if (crc) {
    uint16_t want = static_cast<uint16_t>((data[data_size] << 8) | data[data_size + 1]);
    if (xmodem_crc16(data, data_size) != want) return BLOCK_BAD;
  } else if (xmodem_checksum(data, data_size) != data[data_size]) {
    return BLOCK_BAD;
  }
  *number = packet[1];
  *size = data_size;
  // number and size are set only for a good block.
  return BLOCK_GOOD;
}

uint8_t xmodem_receive_start(const TransferLink* link, bool* crc, bool crc_fallback,
                             uint8_t* number, uint16_t* size) {
  for (uint8_t attempt = 0; attempt < START_TRIES; ++attempt) {
    // With fallback, the receiver asks with "C" for CRC_TRIES attempts and then with NAK. *crc
    // tells the caller which mode the sender answered.
    if (*crc && crc_fallback && attempt == CRC_TRIES) *crc = false;
    send_byte(link, *crc ? XM_CRC : XM_NAK);
    uint8_t r = xmodem_receive_block(link, *crc, START_TRY_MS, number, size);
    if (r == BLOCK_NONE) continue;
    // Line noise is purged before asking again.
    if (r == BLOCK_BAD) {
      if (!purge(link)) return BLOCK_ABORT;
      continue;
    }
    return r;
  }
  // After START_TRIES silent attempts of START_TRY_MS each, nothing has come.
  return BLOCK_NONE;
}

// The blocks of one file after the start gave `first`; expects block 1 first.
uint8_t xmodem_receive_file(const TransferLink* link, TransferProgress* progress, bool crc,
                            uint8_t first, uint8_t number, uint16_t size, bool size_known) {
  progress->state = "RECEIVING";
  show(link, progress);
  // Block numbers are 8-bit, so expected wraps from 255 to 0 just as the sender's count does.
  uint8_t expected = 1;
  uint8_t errors = 0;
  uint8_t r = first;
  for (;;) {
    switch (r) {
      case BLOCK_GOOD:
        if (number == expected) {
          uint32_t n = size;
          if (size_known) {
            // When the size is known, writing stops at the total, trimming the last block's
            // padding. For example, a total of 1000 with one 1024-byte block writes 1000 bytes.
            uint32_t left = progress->total > progress->done ? progress->total - progress->done : 0;
            if (n > left) n = left;
          }
          if (write_all(link->handle, link->packet + 3, n) != FILE_OK) return XFER_FILE_ERROR;
          progress->done += n;
          show(link, progress);
          send_byte(link, XM_ACK);
          expected++;
          errors = 0;
        } else if (number == static_cast<uint8_t>(expected - 1)) {
          // The previous block again is acknowledged but not written a second time.
          send_byte(link, XM_ACK);  // our ACK got lost: the block is here already
        } else {
          return XFER_OUT_OF_ORDER;
        }
        break;
      case BLOCK_EOT:
        send_byte(link, XM_ACK);
        return XFER_COMPLETE;
      case BLOCK_CANCEL:
        return XFER_CANCELLED;
      case BLOCK_ABORT:
        return XFER_STOPPED;
      default:  // bad block or silence
        // errors counts failures in a row and is reset by each good block.
        if (++errors > MAX_ERRORS) return r == BLOCK_BAD ? XFER_TOO_MANY_ERRORS : XFER_REMOTE_SILENT;
        progress->retries++;
        show(link, progress);
        if (r == BLOCK_BAD && !purge(link)) return XFER_STOPPED;
        send_byte(link, XM_NAK);
        break;
    }
    r = xmodem_receive_block(link, crc, ANSWER_MS, &number, &size);
  }
}

namespace {

// Receive start, then the blocks into the file open on the link's handle at
// path, which is then closed. A file that did not all come, or would not
// close, is deleted; 3 when nothing came.
uint8_t receive_one(const char* path, const TransferLink* link, TransferProgress* progress, bool* crc, bool fallback,
                    bool size_known) {
  uint8_t number = 0;
  uint16_t size = 0;
  // The first block's result and its number and size come from the start; the receive loop then
  // carries on from there.
  uint8_t first = xmodem_receive_start(link, crc, fallback, &number, &size);
  uint8_t result = first == BLOCK_NONE
                       ? XFER_NO_ANSWER
                       : xmodem_receive_file(link, progress, *crc, first, number, size, size_known);
  // The file is always closed, and it is deleted on any failure.
  FileResult closed = file_close(link->handle);
  if (result == XFER_COMPLETE && closed != FILE_OK) result = XFER_FILE_ERROR;
  if (result != XFER_COMPLETE) file_delete(path);
  return result;
}

uint8_t receive_xmodem(const char* target, const TransferLink* link, TransferProgress* progress) {
  // The data goes to a scratch file first and replaces the target only when it
  // all came: a transfer that fails or never starts leaves the old file alone.
  // The target is tried first as a plain open for writing would, so a name
  // the card refuses (a folder, a file it will not let be written) ends the
  // transfer before the sender is asked for anything.
  char scratch[160];
  if (file_open_scratch(link->handle, target, "_XMODEM.TMP", scratch, sizeof scratch) != FILE_OK)
    return XFER_FILE_ERROR;
  progress->state = "WAITING FOR SENDER";
  show(link, progress);
  bool crc = true;
  // CRC is tried first with fallback to checksum allowed, and the size is unknown.
  uint8_t result = receive_one(scratch, link, progress, &crc, true, false);
  if (result != XFER_COMPLETE) return result;
  if (file_replace(scratch, target) != FILE_OK) return XFER_FILE_ERROR;
  progress->files = 1;
  return result;
}

// Splits name into base and extension (from the last dot, not a leading one).
size_t extension_at(const char* name) {
  // The result is the index of the last dot, or the length when there is none or the dot leads.
  // For example, "a.b.txt" gives 3 and ".profile" gives 8.
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr || dot == name) return std::strlen(name);
  return static_cast<size_t>(dot - name);
}

uint8_t receive_ymodem(const char* target, const TransferLink* link, TransferProgress* progress) {
  uint16_t arrived = 0;
  for (;;) {
    progress->state = "WAITING FOR SENDER";
    show(link, progress);
    bool crc = true;
    uint8_t number = 0;
    uint16_t size = 0;
    uint8_t r = xmodem_receive_start(link, &crc, false, &number, &size);
    if (r == BLOCK_ABORT) return XFER_STOPPED;
    if (r == BLOCK_CANCEL) return XFER_CANCELLED;
    if (r == BLOCK_NONE) return arrived == 0 ? XFER_NO_ANSWER : XFER_REMOTE_SILENT;
    // An EOT while waiting for a header is acknowledged and the wait begins again.
    if (r == BLOCK_EOT) {
      send_byte(link, XM_ACK);
      continue;
    }
    if (number != 0) return XFER_OUT_OF_ORDER;
    const uint8_t* header = link->packet + 3;
    // A header whose name is empty ends the batch.
    if (header[0] == 0) {
      send_byte(link, XM_ACK);
      return XFER_COMPLETE;
    }
    size_t name_end = 0;
    while (name_end < size && header[name_end] != 0) name_end++;
    bool size_known = false;
    uint32_t total = 0;
    // The size is the decimal digits right after the name's NUL, ending at the first non-digit.
    for (size_t i = name_end + 1; i < size && header[i] >= '0' && header[i] <= '9'; ++i) {
      size_known = true;
      uint32_t next = total * 10 + static_cast<uint32_t>(header[i] - '0');
      total = next < total ? 0xFFFFFFFFu : next;  // a size past 4 GB saturates
    }
    char name[128];
    ymodem_safe_name(header, size, std::strlen(target), name, sizeof name);
    char path[192];
    std::snprintf(path, sizeof path, "%s%s", target, name);
    // A name already taken gets _1 to _99 before its extension, so "a.txt" becomes "a_1.txt". The
    // transfer fails when all 99 are taken.
    if (file_exists(link->handle, path)) {
      size_t base = extension_at(name);
      bool free_found = false;
      for (int n = 1; n <= 99 && !free_found; ++n) {
        std::snprintf(path, sizeof path, "%s%.*s_%d%s", target, static_cast<int>(base), name, n, name + base);
        free_found = !file_exists(link->handle, path);
      }
      if (!free_found) return XFER_FILE_ERROR;
    }
    if (file_open(link->handle, path, FILE_MODE_WRITE) != FILE_OK) return XFER_FILE_ERROR;
    set_name(progress, path);
    progress->done = 0;
    progress->total = size_known ? total : 0;
    // The header is acknowledged, and receive_one then asks with "C" again for the file's data
    // blocks.
    send_byte(link, XM_ACK);
    progress->state = "RECEIVING";
    show(link, progress);
    // No fallback is allowed here; the size known from the header trims the last block.
    uint8_t result = receive_one(path, link, progress, &crc, false, size_known);
    if (result != XFER_COMPLETE) return result;
    arrived++;
    progress->files = arrived;
    show(link, progress);
  }
}

}  // namespace

void ymodem_safe_name(const uint8_t* header, size_t header_size, size_t prefix_length, char* out,
                      size_t out_size) {
  size_t end = 0;
  while (end < header_size && header[end] != 0) end++;
  size_t start = 0;
  // Only the part after the last '/', ':' or '\' is kept, and leading dots and spaces are then
  // skipped.
  for (size_t i = 0; i < end; ++i) {
    if (header[i] == '/' || header[i] == ':' || header[i] == '\\') start = i + 1;
  }
  while (start < end && (header[start] == '.' || header[start] == ' ')) start++;
  size_t room = out_size - 1;
  if (room > 127) room = 127;
  size_t n = 0;
  for (size_t i = start; i < end && n < room; ++i) {
    uint8_t c = header[i];
    // Control bytes, spaces, bytes past 126 and "*<>?| each become '_'.
    bool odd = c < 33 || c > 126 || std::strchr("\"*<>?|", c) != nullptr;
    out[n++] = odd ? '_' : static_cast<char>(c);
  }
  out[n] = 0;
  if (n == 0) std::snprintf(out, out_size, "%s", "DOWNLOAD");
  // The name is cut so that it fits in 60 characters after the prefix, or in 1 character when the
  // prefix is 60 or more. An extension under 6 characters is kept. For example, a prefix of 50
  // gives fit 10, and "longfilename.txt" becomes "longfi.txt".
  size_t fit = prefix_length < 60 ? 60 - prefix_length : 1;
  size_t length = std::strlen(out);
  if (length <= fit) return;
  size_t base = extension_at(out);
  size_t ext = length - base;
  if (ext > 0 && ext < 6 && ext < fit) {
    std::memmove(out + (fit - ext), out + base, ext + 1);
  } else {
    out[fit] = 0;
  }
}

uint8_t xmodem_receive(uint8_t protocol, const char* target, const TransferLink* link,
                       TransferProgress* progress) {
  set_name(progress, target);
  uint8_t result = protocol == PROTO_YMODEM ? receive_ymodem(target, link, progress)
                                            : receive_xmodem(target, link, progress);
  // The link is cancelled on failure, unless the remote itself cancelled.
  if (result != XFER_COMPLETE && result != XFER_CANCELLED) send_cancel(link);
  return result;
}

// ---- Sending --------------------------------------------------------------------------------

uint8_t xmodem_send_start(const TransferLink* link, bool* crc) {
  uint32_t left = SENDER_WAIT_MS;
  uint16_t ignored = 0;
  // The sender waits up to SENDER_WAIT_MS for NAK or "C". Other bytes count toward IGNORED_MAX,
  // and a lone CAN is also counted.
  while (left > 0 && ignored < IGNORED_MAX) {
    uint32_t slice = left < SENDER_SLICE_MS ? left : SENDER_SLICE_MS;
    uint32_t slice_left = slice;
    int b = wait_byte(link, &slice_left);
    left -= slice - slice_left;
    if (b == -2) return XFER_STOPPED;
    if (b == -1) continue;
    if (b == XM_NAK || b == XM_CRC) {
      int choice = b;
      uint16_t more = 0;
      // Requests keep arriving until the line is quiet for SETTLE_MS. Reading them all stops them
      // answering the first block, and the last request decides CRC or checksum.
      for (;;) {
        int c = read_byte(link, SETTLE_MS);
        if (c == -2) return XFER_STOPPED;
        if (c == -1 || ++more > IGNORED_MAX) break;
        if (c == XM_NAK || c == XM_CRC) choice = c;
      }
      *crc = choice == XM_CRC;
      return 0;
    }
    if (b == XM_CAN) {
      uint8_t r = second_cancel(link);
      if (r) return r;
    }
    ignored++;
  }
  return XFER_NO_ANSWER;
}

uint8_t xmodem_send_block(const TransferLink* link, TransferProgress* progress, uint8_t number,
                          uint16_t size, bool crc) {
  uint8_t* packet = link->packet;
  // The data must already sit at packet + 3; header and check are built around it.
  packet[0] = size == 1024 ? XM_STX : XM_SOH;
  packet[1] = number;
  packet[2] = static_cast<uint8_t>(255 - number);
  uint16_t length = static_cast<uint16_t>(3 + size);
  if (crc) {
    uint16_t c = xmodem_crc16(packet + 3, size);
    packet[length++] = static_cast<uint8_t>(c >> 8);
    packet[length++] = static_cast<uint8_t>(c);
  } else {
    packet[length++] = xmodem_checksum(packet + 3, size);
  }
  for (uint8_t sends = 0; sends < MAX_SENDS; ++sends) {
    if (sends > 0) {
      progress->retries++;
      show(link, progress);
    }
    send_bytes(link, packet, length);
    // Each send gets a fresh ANSWER_MS budget.
    uint32_t left = ANSWER_MS;
    uint16_t ignored = 0;
    for (;;) {
      int b = wait_byte(link, &left);
      if (b == -2) return XFER_STOPPED;
      if (b == XM_ACK) return 0;
      // NAK, "C", silence or too many other bytes cause the block to be resent. A lone CAN keeps
      // the wait going.
      if (b == -1 || b == XM_NAK || b == XM_CRC || ++ignored > IGNORED_MAX) break;
      if (b == XM_CAN) {
        uint8_t r = second_cancel(link);
        if (r) return r;
      }
    }
  }
  return XFER_TOO_MANY_ERRORS;
}

uint8_t xmodem_send_file(const TransferLink* link, TransferProgress* progress, uint8_t protocol,
                         bool crc) {
  progress->state = "SENDING";
  show(link, progress);
  // 1024-byte blocks are used only for XMODEM-1K or YMODEM in CRC mode; checksum mode always uses
  // 128.
  uint16_t block = (protocol == PROTO_XMODEM_1K || protocol == PROTO_YMODEM) && crc ? 1024 : 128;
  uint8_t* data = link->packet + 3;
  uint8_t number = 1;
  for (;;) {
    uint16_t got = 0;
    if (!read_up_to(link->handle, data, block, &got)) return XFER_FILE_ERROR;
    if (got == 0) break;
    // A final piece of up to 128 bytes goes as a padded 128-byte block. For example, in 1K mode a
    // 1100-byte file sends 1024, then 76 bytes plus 52 pad bytes.
    uint16_t size = got > 128 ? block : 128;
    std::memset(data + got, XM_PAD, size - got);
    uint8_t r = xmodem_send_block(link, progress, number, size, crc);
    if (r != 0) return r;
    // done counts file bytes only, not padding.
    progress->done += got;
    show(link, progress);
    number++;
  }
  progress->state = "FINISHING";
  show(link, progress);
  // EOT is sent up to MAX_SENDS times, with ANSWER_MS for each ACK.
  for (uint8_t sends = 0; sends < MAX_SENDS; ++sends) {
    send_byte(link, XM_EOT);
    int b = read_byte(link, ANSWER_MS);
    if (b == -2) return XFER_STOPPED;
    if (b == XM_ACK) return XFER_COMPLETE;
    if (b == XM_CAN) {
      uint8_t r = second_cancel(link);
      if (r) return r;
    }
  }
  return XFER_REMOTE_SILENT;
}

namespace {

uint8_t send_ymodem(const char* path, const TransferLink* link, TransferProgress* progress, bool crc) {
  uint8_t* data = link->packet + 3;
  std::memset(data, 0, 128);
  const char* name = last_part(path);
  // The header block holds the name (at most 99 characters), a NUL and the decimal size, with the
  // rest of its 128 bytes zero.
  int n = std::snprintf(reinterpret_cast<char*>(data), 100, "%s", name);
  std::snprintf(reinterpret_cast<char*>(data) + n + 1, 128 - n - 1, "%lu",
                static_cast<unsigned long>(progress->total));
  uint8_t r = xmodem_send_block(link, progress, 0, 128, crc);
  if (r != 0) return r;
  // After acknowledging the header, the receiver asks again to start the data.
  r = xmodem_send_start(link, &crc);
  if (r != 0) return r;
  r = xmodem_send_file(link, progress, PROTO_YMODEM, crc);
  if (r != XFER_COMPLETE) return r;
  progress->files = 1;
  show(link, progress);
  // The receiver asks for the next header; an empty one ends the batch. One
  // that does not ask has the whole file already.
  r = xmodem_send_start(link, &crc);
  // A receiver that does not ask again, or cancels here, already has the whole file.
  if (r == XFER_NO_ANSWER || r == XFER_CANCELLED) return XFER_COMPLETE;
  if (r != 0) return r;
  std::memset(data, 0, 128);
  return xmodem_send_block(link, progress, 0, 128, crc);
}

}  // namespace

uint8_t xmodem_send(uint8_t protocol, const char* path, const TransferLink* link,
                    TransferProgress* progress) {
  set_name(progress, path);
  if (file_open(link->handle, path, FILE_MODE_READ) != FILE_OK) {
    send_cancel(link);
    return XFER_FILE_ERROR;
  }
  uint32_t length = 0;
  // The file's length becomes the progress total and the size sent in a YMODEM header.
  file_available(link->handle, &length);
  progress->total = length;
  progress->done = 0;
  progress->state = "WAITING FOR RECEIVER";
  show(link, progress);
  // The receiver's first request sets crc.
  bool crc = false;
  uint8_t result = xmodem_send_start(link, &crc);
  if (result == 0) {
    if (protocol == PROTO_YMODEM) {
      result = send_ymodem(path, link, progress, crc);
    } else {
      result = xmodem_send_file(link, progress, protocol, crc);
      if (result == XFER_COMPLETE) progress->files = 1;
    }
  }
  // The file is closed on every path after a successful open.
  file_close(link->handle);
  if (result != XFER_COMPLETE && result != XFER_CANCELLED) send_cancel(link);
  return result;
}
