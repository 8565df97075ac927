// Port 1 as the firmware reads it: the modem's bytes for the firmware wait in
// its receive queue and are handed out at the port's baud rate, at most 4096
// visible at once (the rest is dropped and counted), none while the firmware
// holds RTS low with the modem's flow setting 0, and, for 500 ms after a
// reboot banner, held back in a second queue. The host core's port 1 reads
// through modem_port_reader, as ports 2 and 3 read their own queues.
//
// Everything here is guarded by modem_lock, the lock of the whole modem. Inside
// it use only EmuMillisNoThrottle for the machine clock: a throttle point may
// sleep or wait at the pause gate, which must never happen while it is held.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "emulator/host.h"

struct ModemPort {
  std::deque<uint8_t> modem_receive_queue;  // who empties it sets modem_visible to 0
  int32_t modem_visible = 0;                // bytes at the front the firmware may read
  int64_t modem_next_due = 0;               // steady-clock ns from which the next byte may show
  uint32_t modem_lost = 0;                  // bytes dropped because 4096 were visible
  std::deque<uint8_t> held_queue;           // output held back after a reboot banner
  bool holding = false;                     // a hold is pending
  uint32_t hold_due_ms = 0;                 // machine ms at which the hold ends
  int32_t flow = 4;                         // the modem's F setting (power-on 4)
  uint32_t must_read = 0;                   // queued bytes the firmware must read before it writes

  // Output the firmware has still to read: the receive queue and what a
  // reboot hold keeps back.
  size_t queued() const { return modem_receive_queue.size() + held_queue.size(); }
};
extern std::mutex modem_lock;
extern ModemPort modem_port;

int EmuModemDeliver();  // caller holds modem_lock; the bytes the firmware may read now
int EmuModemRead();
int EmuModemAvailable();
bool EmuModemQuiet();  // nothing queued for the firmware, also nothing held back
uint32_t EmuModemTakeLostBytes();

// What main (and a test with the modem behind port 1) installs with
// EmuSetModemPortReader.
extern const PortReader modem_port_reader;
