// File transfers over the terminal's open connection: XMODEM (128-byte blocks,
// checksum or CRC-16), XMODEM-1K and YMODEM batch, both directions, card files
// through the file layer. The protocol engine speaks only to a TransferLink, so
// it runs the same over the terminal's receive ring, a test peer or a pipe.
// Firmware thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Protocol bytes and choices ---------------------------------------------------
constexpr uint8_t XM_SOH = 1;   // 128-byte block
constexpr uint8_t XM_STX = 2;   // 1024-byte block
constexpr uint8_t XM_EOT = 4;
constexpr uint8_t XM_ACK = 6;
constexpr uint8_t XM_NAK = 21;
constexpr uint8_t XM_CAN = 24;
constexpr uint8_t XM_CRC = 'C';  // the receiver asks for CRC-16
constexpr uint8_t XM_PAD = 26;   // fills the end of the last block

constexpr uint8_t PROTO_XMODEM = 0;
constexpr uint8_t PROTO_XMODEM_1K = 1;
constexpr uint8_t PROTO_YMODEM = 2;

constexpr uint16_t XM_PACKET_BYTES = 3 + 1024 + 2;

// Results of a transfer (words: transfer_result_text).
constexpr uint8_t XFER_COMPLETE = 0;
constexpr uint8_t XFER_STOPPED = 1;
constexpr uint8_t XFER_CANCELLED = 2;      // by the remote
constexpr uint8_t XFER_NO_ANSWER = 3;
constexpr uint8_t XFER_REMOTE_SILENT = 4;  // the remote stopped answering
constexpr uint8_t XFER_TOO_MANY_ERRORS = 5;
constexpr uint8_t XFER_OUT_OF_ORDER = 6;
constexpr uint8_t XFER_FILE_ERROR = 7;

// What one received block turned out to be.
constexpr uint8_t BLOCK_GOOD = 0;
constexpr uint8_t BLOCK_EOT = 1;
constexpr uint8_t BLOCK_CANCEL = 2;  // CAN CAN
constexpr uint8_t BLOCK_ABORT = 3;   // BREAK on our side
constexpr uint8_t BLOCK_NONE = 4;    // nothing within the time-out
constexpr uint8_t BLOCK_BAD = 5;

// Progress of a transfer, shown by the dialog.
struct TransferProgress {
  char name[65];
  uint32_t done;   // bytes of the current file
  uint32_t total;  // 0 when unknown
  uint16_t files;
  uint16_t retries;
  const char* state;
};

// The road to the remote. read waits up to timeout_ms for one byte (-1: none);
// write sends bytes; abort is true when the user asked to stop (it takes the
// request); progress shows the record. `packet` is the 1029-byte packet buffer
// and `handle` the file-layer handle the engine works on.
struct TransferLink {
  int (*read)(uint32_t timeout_ms, void* user);
  void (*write)(const uint8_t* data, uint16_t count, void* user);
  bool (*abort)(void* user);
  void (*progress)(const TransferProgress* progress, void* user);
  void* user;
  uint8_t* packet;
  uint8_t handle;
};

// ---- Engine ------------------------------------------------------------------------
uint16_t xmodem_crc16(const uint8_t* data, size_t count);  // poly 0x1021, initial 0
uint8_t xmodem_checksum(const uint8_t* data, size_t count);
// A byte within timeout_ms, asking abort before every slice of at most 100 ms:
// the byte, -1 after the whole time-out, -2 on abort.
int read_byte(const TransferLink* link, uint32_t timeout_ms);
const char* transfer_result_text(uint8_t result);

uint8_t xmodem_send(uint8_t protocol, const char* path, const TransferLink* link,
                    TransferProgress* progress);
// XMODEM and XMODEM-1K: target is the file path. YMODEM: target is the folder
// prefix the received names are put after ("SD:" for the current card folder).
uint8_t xmodem_receive(uint8_t protocol, const char* target, const TransferLink* link,
                       TransferProgress* progress);

// Inner steps. A block lands in link->packet (type, number, complement, data,
// check); *number and *size report a good one.
uint8_t xmodem_receive_block(const TransferLink* link, bool crc, uint32_t first_timeout,
                             uint8_t* number, uint16_t* size);
uint8_t xmodem_receive_start(const TransferLink* link, bool* crc, bool crc_fallback,
                             uint8_t* number, uint16_t* size);
uint8_t xmodem_receive_file(const TransferLink* link, TransferProgress* progress, bool crc,
                            uint8_t first, uint8_t number, uint16_t size, bool size_known);
// 0 sent, else a result (1, 2, 5). The data is already in link->packet + 3.
uint8_t xmodem_send_block(const TransferLink* link, TransferProgress* progress, uint8_t number,
                          uint16_t size, bool crc);
// 0 and *crc set, else a result (1, 2, 3).
uint8_t xmodem_send_start(const TransferLink* link, bool* crc);
uint8_t xmodem_send_file(const TransferLink* link, TransferProgress* progress, uint8_t protocol,
                         bool crc);

// The name a YMODEM header offers, made safe for the card: only the part after
// the last "/", ":" or "\", no leading dots or spaces, odd characters as "_",
// "DOWNLOAD" when nothing is left, cut so that prefix_length + name <= 60.
void ymodem_safe_name(const uint8_t* header, size_t header_size, size_t prefix_length, char* out,
                      size_t out_size);

// ---- Inside the terminal --------------------------------------------------------------
// The protocol chosen in the Files and Transfers dialog (PROTO_*), and the
// path shared by uploads and downloads; both live until the program ends.
extern uint8_t transfer_protocol;
extern char transfer_path[65];
const char* transfer_protocol_name(uint8_t protocol);

// The link over the terminal's connection: the receive ring (kept filled) and
// the Telnet filter in, net_write out (255 doubled after the remote used
// Telnet), BREAK in the key ring to stop, the log into the capture buffer.
TransferLink terminal_transfer_link();

bool terminal_upload();
bool terminal_download();
void transfer_dialog(bool download, const char* path);
