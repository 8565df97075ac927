// Transfers inside the terminal: the link over its connection, the transfer
// dialog with its progress rows and log, and the upload and download entries.
#include <cstdio>
#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/apps/terminal/capture.h"
#include "firmware/files/card_drive.h"
#include "firmware/apps/terminal/terminal.h"
#include "firmware/apps/terminal/transfer.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/net/modem_driver.h"
#include "firmware/ui/serial_console.h"
#include "firmware/ui/ui_kit.h"

uint8_t transfer_protocol = PROTO_XMODEM;
char transfer_path[65] = "";

namespace {

constexpr const char* TERM_VERSION = "3.1.56";
constexpr uint8_t ROW_NORMAL = 0x1F;
constexpr uint8_t ROW_RESULT = 0x0E;
constexpr uint8_t ROW_NOTE = 0xAF;
constexpr uint8_t PROGRESS_WIDTH = 30;
constexpr uint8_t BAR_CELLS = 24;
constexpr uint32_t REDRAW_MS = 500;

bool logging = false;
uint32_t started_ms = 0;
uint32_t last_draw_ms = 0;
const char* last_state = nullptr;
uint8_t scratch_packet[XM_PACKET_BYTES];  // when the terminal has not given its own

// Telnet escaping applies only after the remote has used Telnet, and not when term_modem_telnet is
// set.
bool telnet_in_use() { return (term.telnet_state & TELNET_SEEN) != 0 && !term.term_modem_telnet; }

// Cleared at the start of each transfer; after a line fails, no part of a later line reaches the
// buffer, so the log never holds a half line after a gap.
bool log_full = false;  // once a line did not fit, later ones are not cut in between

void log_text(const char* text) {
  if (log_full) return;
  for (const char* p = text; *p; ++p) {
    if (!capture_byte(static_cast<uint8_t>(*p))) {
      log_full = true;
      return;
    }
  }
}

void log_bytes(char direction, const uint8_t* data, uint16_t n) {
  // Each line is the milliseconds since the start, the direction and, for more than one byte, the
  // count, then up to 3 bytes in hex. A 133-byte block sent at 1234 ms logs as "1234 > 133: 01 01
  // FE", and a received 'C' as "1234 < 43 C".
  if (!logging || n == 0) return;
  char line[64];
  int at = std::snprintf(line, sizeof line, "%lu %c", static_cast<unsigned long>(millis() - started_ms), direction);
  if (n > 1) at += std::snprintf(line + at, sizeof line - at, " %u:", n);
  for (uint16_t i = 0; i < n && i < 3; ++i) at += std::snprintf(line + at, sizeof line - at, " %02X", data[i]);
  if (n == 1 && data[0] >= 32 && data[0] < 127) at += std::snprintf(line + at, sizeof line - at, " %c", data[0]);
  std::snprintf(line + at, sizeof line - at, "\n");
  log_text(line);
}

int link_read(uint32_t timeout_ms, void*) {
  uint32_t start = millis();
  for (;;) {
    // Pumps the connection before each take, so the ring keeps filling while the engine waits.
    terminal_pump_receive();
    int b = term_ring_take();
    if (b >= 0) {
      // A byte the Telnet filter consumes does not count as data: the loop moves to the next byte
      // and keeps the same start time.
      if ((term.telnet_state & TELNET_SEEN) && telnet_filter(static_cast<uint8_t>(b))) continue;
      uint8_t byte = static_cast<uint8_t>(b);
      log_bytes('<', &byte, 1);
      return b;
    }
    // Even a zero time-out tries the ring once. The abort request is not checked here: read_byte
    // asks for it between its slices.
    if (millis() - start >= timeout_ms) return -1;
    delay(1);
  }
}

void link_write(const uint8_t* data, uint16_t count, void*) {
  log_bytes('>', data, count);
  if (!telnet_in_use()) {
    net_write(data, count);
    return;
  }
  // The remote speaks Telnet: a data 255 goes out as IAC IAC.
  uint16_t from = 0;
  // The data is sent in runs that each end with a 255, and another 255 follows each run. For {01,
  // FF, 02} the remote gets 01 FF, FF, then 02.
  for (uint16_t i = 0; i < count; ++i) {
    if (data[i] != 255) continue;
    net_write(data + from, static_cast<uint16_t>(i + 1 - from));
    net_send_byte(255);
    from = static_cast<uint16_t>(i + 1);
  }
  if (from < count) net_write(data + from, static_cast<uint16_t>(count - from));
}

bool link_abort(void*) { return take_key(KEY_BREAK); }

// A row of the dialog, drawn only when its text changed (the line cache keeps
// what each row shows).
void progress_row(uint8_t row, const char* text) {
  char line[PROGRESS_WIDTH + 1];
  std::snprintf(line, sizeof line, "%s", text);
  if (term.term_line_cache) {
    // The cache keeps PROGRESS_WIDTH bytes per row, NUL-padded, and a row is redrawn only when
    // these differ.
    char* kept = reinterpret_cast<char*>(term.term_line_cache) + row * PROGRESS_WIDTH;
    char padded[PROGRESS_WIDTH];
    std::memset(padded, 0, sizeof padded);
    std::memcpy(padded, line, std::strlen(line));
    if (std::memcmp(kept, padded, PROGRESS_WIDTH) == 0) return;
    std::memcpy(kept, padded, PROGRESS_WIDTH);
  }
  dialog_center_line(row, line, ROW_NORMAL);
}

void draw_progress(const TransferProgress* p) {
  char text[80];
  size_t name_length = std::strlen(p->name);
  // Long names keep their last 28 characters, the part nearest the file name.
  progress_row(2, name_length > 28 ? p->name + name_length - 28 : p->name);
  if (p->total)
    std::snprintf(text, sizeof text, "%lu of %lu bytes", static_cast<unsigned long>(p->done),
                  static_cast<unsigned long>(p->total));
  else
    std::snprintf(text, sizeof text, "%lu bytes", static_cast<unsigned long>(p->done));
  progress_row(3, text);
  // An unknown total shows an empty bar; a count past the total a full one.
  uint64_t cells = p->total ? static_cast<uint64_t>(p->done) * BAR_CELLS / p->total : 0;
  // The product uses 64 bits, so sizes near 4 GB cannot overflow. With 500 of 2000 bytes, 500 * 24
  // / 2000 = 6 cells are filled.
  if (cells > BAR_CELLS) cells = BAR_CELLS;
  text[0] = '[';
  // Cells below the count get one character and the rest another.
  for (uint8_t i = 0; i < BAR_CELLS; ++i) text[1 + i] = static_cast<char>(i < cells ? 219 : 250);
  text[1 + BAR_CELLS] = ']';
  text[2 + BAR_CELLS] = 0;
  progress_row(4, text);
  std::snprintf(text, sizeof text, "Files %u   retries %u", p->files, p->retries);
  progress_row(6, text);
  progress_row(8, p->state ? p->state : "");
  last_draw_ms = millis();
  last_state = p->state;
}

void link_progress(const TransferProgress* p, void*) {
  // States are compared as pointers: a new state string redraws at once, and otherwise rows
  // refresh at most every REDRAW_MS.
  if (p->state != last_state || millis() - last_draw_ms >= REDRAW_MS) draw_progress(p);
}

int wait_any_key() {
  for (;;) {
    console_poll_keys();
    // Keeps draining the connection while waiting for a key after the transfer.
    terminal_pump_receive();
    uint8_t key = get_key();
    if (key != 0) return key;
    delay(1);
  }
}

bool card_usable(const char* title) {
  if (EmuCardState() == 0) return true;
  show_message_wait_key(title, "No SD card", "");
  return false;
}

bool pick(const char* title, bool save) { return term_file_pick(title, save, transfer_path, sizeof transfer_path); }

}  // namespace

const char* transfer_protocol_name(uint8_t protocol) {
  static const char* const names[] = {"XMODEM", "XMODEM-1K", "YMODEM"};
  // A protocol number out of range is named as XMODEM.
  return protocol < 3 ? names[protocol] : names[0];
}

TransferLink terminal_transfer_link() {
  TransferLink link{};
  link.read = link_read;
  link.write = link_write;
  link.abort = link_abort;
  link.progress = link_progress;
  link.user = nullptr;
  // Uses the terminal's packet buffer when it has one; otherwise a file-scope buffer of the same
  // XM_PACKET_BYTES size.
  link.packet = term.xmodem_packet ? term.xmodem_packet : scratch_packet;
  link.handle = HANDLE_GENERAL;
  return link;
}

void transfer_dialog(bool download, const char* path) {
  char title[32];
  std::snprintf(title, sizeof title, "%s %s", transfer_protocol_name(transfer_protocol),
                download ? "Download" : "Upload");
  dialog_frame(title, 12);
  dialog_hint_line(10, "BREAK aborts");
  // Filling the cache with spaces makes every row differ from its NUL-padded text, so each row is
  // drawn on the first pass.
  if (term.term_line_cache) std::memset(term.term_line_cache, ' ', 18 * PROGRESS_WIDTH);
  // A buffer send still running would put its bytes into the protocol stream, so it is stopped
  // first.
  if (term.term_sending) {
    buffer_send_stop();
    term.term_sending = 0;
  }
  if (download) {
    terminal_pump_receive();
    // Before a download, bytes already waiting are dropped, so stale text cannot be read as the
    // sender's first reply.
    while (term_ring_take() >= 0) {
    }
  }

  started_ms = millis();
  log_full = false;
  // The log goes into the capture buffer only when capture is off, the buffer holds nothing
  // unsaved, and allocation succeeds.
  logging = !term.term_capture_on && !capture_buffer_unsaved() && capture_buffer_alloc();
  char line[160];
  if (logging) {
    capture_buffer_clear();
    std::snprintf(line, sizeof line, "VelkaTerm %s: %s %s %s, Telnet %s\n", TERM_VERSION,
                  transfer_protocol_name(transfer_protocol), download ? "download" : "upload", path,
                  (term.telnet_state & TELNET_SEEN) ? "seen" : "not seen");
    log_text(line);
  }

  TransferLink link = terminal_transfer_link();
  TransferProgress progress{};
  progress.state = "";
  // Reset so the first progress call, whose state is "", always draws.
  last_state = nullptr;
  uint8_t result = download ? xmodem_receive(transfer_protocol, path, &link, &progress)
                            : xmodem_send(transfer_protocol, path, &link, &progress);
  // A final full draw shows the last counts even if the 500 ms throttle skipped them.
  draw_progress(&progress);
  dialog_center_line(8, transfer_result_text(result), ROW_RESULT);

  if (logging) {
    std::snprintf(line, sizeof line, "%lu %s, %u retries\n", static_cast<unsigned long>(millis() - started_ms),
                  transfer_result_text(result), progress.retries);
    log_text(line);
    capture_unsaved_flag = 0;
    dialog_center_line(7, "Its log is in the buffer", ROW_NOTE);
    logging = false;
  }
  dialog_hint_line(10, "Press any key");
  // Keys pressed during the transfer are dropped, so only a new press closes the dialog.
  key_buffer_discard();
  wait_any_key();
}

bool terminal_upload() {
  if (!card_usable("Upload")) return false;
  if (!pick("Upload", false)) return false;
  transfer_dialog(false, transfer_path);
  return true;
}

bool terminal_download() {
  if (!card_usable("Download")) return false;
  if (transfer_protocol == PROTO_YMODEM) {
    // YMODEM takes its names from the sender's headers, so no picker is shown and files go under
    // the current card folder prefix.
    transfer_dialog(true, "SD:");
    return true;
  }
  // An empty path gets a default for the picker to start from.
  if (transfer_path[0] == 0) std::snprintf(transfer_path, sizeof transfer_path, "%s", "SD:/DOWNLOAD.BIN");
  if (!pick("Download", true)) return false;
  transfer_dialog(true, transfer_path);
  return true;
}
