// Packet mode: fetching checked packets from the modem and sending checked
// pieces to it.
#include "firmware/net/packet_mode.h"

#include <cstdio>
#include <cstring>

#include "emulator/board_layer.h"
#include "firmware/net/modem_driver.h"

// Holds the data of the last packet that passed its checksum; packet_size is its length.
uint8_t packet_buffer[PACKET_BUFFER_SIZE];
uint16_t packet_pos = 0;
uint16_t packet_size = 0;

namespace {

constexpr uint8_t kPacketRequest = 0x11;  // DC1
constexpr uint32_t kSettleMs = 20;

// The signed difference keeps the test right when the millisecond counter wraps around.
bool deadline_passed(uint32_t deadline) {
  return static_cast<int32_t>(EmuMillis() - deadline) >= 0;
}

// Reads up to four decimal numbers after the '[' of a header line; the count read.
uint8_t header_numbers(const char* line, int32_t numbers[4]) {
  // Skips the '['; a '-' with no digit after it is put back and ends the scan.
  const char* p = line + 1;
  uint8_t count = 0;
  while (count < 4) {
    while (*p == ' ') ++p;
    bool negative = false;
    const char* start = p;
    if (*p == '-') {
      negative = true;
      ++p;
    }
    if (*p < '0' || *p > '9') {
      p = start;
      break;
    }
    int32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
      if (value < 100000) value = value * 10 + (*p - '0');  // large is all we need to know
    numbers[count++] = negative ? -value : value;
  }
  return count;
}

// Reads `length` data bytes into the packet buffer within the packet wait.
bool read_packet_data(uint16_t length) {
  // One deadline covers all the bytes, and the loop polls without pausing until it passes.
  uint32_t deadline = EmuMillis() + PACKET_WAIT_MS;
  uint16_t got = 0;
  while (got < length) {
    if (deadline_passed(deadline)) return false;
    if (serial_modem.available() > 0) {
      int b = serial_modem.read();
      if (b >= 0) packet_buffer[got++] = static_cast<uint8_t>(b);
    }
  }
  return true;
}

}  // namespace

// Bitwise and least-significant bit first: starting from 0, each bit shifts the value right and
// xors in 0x8C when the low bit of value xor data was set; an empty input gives 0.
uint8_t packet_crc8(const uint8_t* data, size_t count) {
  uint8_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t byte = data[i];
    for (int bit = 0; bit < 8; ++bit) {
      bool low = ((crc ^ byte) & 1) != 0;
      crc = static_cast<uint8_t>(crc >> 1);
      if (low) crc ^= 0x8C;
      byte = static_cast<uint8_t>(byte >> 1);
    }
  }
  return crc;
}

void packet_reset() {
  packet_pos = 0;
  packet_size = 0;
}

bool packet_fetch() {
  serial_modem.write(kPacketRequest);
  uint8_t tries = 0;
  uint32_t deadline = EmuMillis() + PACKET_WAIT_MS;
  char line[MODEM_LINE_SIZE];
  for (;;) {
    // A timeout or a failed read ends the fetch with no packet.
    if (modem_read_line(line, deadline, false) < 0) return false;
    if (!net_is_connected) {
      // The line was "NO CARRIER": whatever follows is no packet.
      EmuDelay(kSettleMs);
      modem_drop_input();
      return false;
    }
    if (line[0] != '[') continue;
    int32_t numbers[4];
    uint8_t count = header_numbers(line, numbers);
    int32_t length, crc;
    // With either header form, the length and the checksum are the last two numbers.
    if (count == 3) {
      length = numbers[1];
      crc = numbers[2];
    } else if (count == 4) {
      length = numbers[2];
      crc = numbers[3];
    } else {
      continue;
    }
    if (length < 0) continue;
    // A header announcing zero bytes means there is nothing to fetch.
    if (length == 0) return false;
    if (length <= PACKET_MAX_DATA && read_packet_data(static_cast<uint16_t>(length)) &&
        packet_crc8(packet_buffer, static_cast<size_t>(length)) == crc) {
      packet_size = static_cast<uint16_t>(length);
      return true;
    }
    // Damaged: too long, cut short or a checksum that does not match.
    if (tries == PACKET_TRIES) return false;
    ++tries;
    // The pause and the drop discard what is left of the damaged packet before "ATL0" is sent and
    // a fresh wait begins.
    EmuDelay(kSettleMs);
    modem_drop_input();
    serial_modem.print("ATL0\r");
    deadline = EmuMillis() + PACKET_WAIT_MS;
  }
}

// Sends the data in pieces of at most PACKET_MAX_DATA bytes, each with its own checksum header.
void packet_send(const uint8_t* data, uint16_t length) {
  uint16_t done = 0;
  char line[24];
  char reply[MODEM_LINE_SIZE];
  while (done < length) {
    uint16_t n = static_cast<uint16_t>(length - done);
    if (n > PACKET_MAX_DATA) n = PACKET_MAX_DATA;
    const uint8_t* piece = data + done;
    // The header carries the piece's checksum and length in decimal; "ATS42=255T65535" is 15
    // characters, so it always fits in 24 bytes.
    std::snprintf(line, sizeof line, "ATS42=%uT%u", static_cast<unsigned>(packet_crc8(piece, n)),
                  static_cast<unsigned>(n));
    bool taken = false;
    // Each piece is tried at most PACKET_TRIES times, and the tries stop at once when the
    // connection is lost.
    for (uint8_t attempt = 0; attempt < PACKET_TRIES && !taken && net_is_connected; ++attempt) {
      serial_modem.print(line);
      serial_modem.write(static_cast<uint8_t>('\r'));
      serial_modem.write(piece, n);
      uint32_t deadline = EmuMillis() + PACKET_ACK_WAIT_MS;
      for (;;) {
        // Lines other than "OK" and "ERROR" are skipped until the acknowledgement wait runs out.
        if (modem_read_line(reply, deadline, false) < 0) break;
        if (std::strcmp(reply, "OK") == 0) {
          taken = true;
          break;
        }
        if (std::strcmp(reply, "ERROR") == 0) break;
      }
    }
    // A piece that is never acknowledged ends the send, so the later pieces are not sent, and the
    // function has no result to report it.
    if (!taken) return;
    done = static_cast<uint16_t>(done + n);
  }
}
