// Packet mode of the modem connection: received data is pulled one packet at a
// time (DC1, then a "[ id length crc ]" header line and the raw bytes), sent
// data is pushed in pieces of at most 255 bytes ("ATS42=<crc>T<length>", CR,
// the bytes), every packet checked by a CRC-8.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t PACKET_BUFFER_SIZE = 256;
constexpr uint16_t PACKET_MAX_DATA = 255;
constexpr uint32_t PACKET_WAIT_MS = 1000;      // header, and the data after it
constexpr uint32_t PACKET_ACK_WAIT_MS = 3000;  // "OK" for a sent piece
constexpr uint8_t PACKET_TRIES = 3;

// Data of the last packet fetched; net_read_byte takes it from packet_pos up
// to packet_size.
extern uint8_t packet_buffer[PACKET_BUFFER_SIZE];
extern uint16_t packet_pos;
extern uint16_t packet_size;

// CRC-8 with the reflected polynomial 0x31 (0x8C), initial value 0, no final XOR.
uint8_t packet_crc8(const uint8_t* data, size_t count);
// Empties the packet buffer (position and size 0).
void packet_reset();
// Asks the modem for the next packet; true when one with at least one byte is
// now in packet_buffer. A damaged packet is asked for again up to three times.
bool packet_fetch();
// Sends the data as checked pieces; what the modem does not take after three
// tries (or once the connection is gone) is dropped.
void packet_send(const uint8_t* data, uint16_t length);
