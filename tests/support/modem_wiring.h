// Port 1 and the modem's pins 8 (power-on) and 12 (carrier) wired as main
// wires them, to the emulated modem or to a stand-in for it, and unwired. The
// firmware reads port 1 from the modem's own queue either way.
#pragma once
#include "boards/modem/modem.h"
#include "boards/modem/modem_port.h"
#include "emulator/host.h"

namespace test_support {

inline void WireModem(PortWriter writer = EmuModemReceive, void (*power_on)() = EmuModemPowerOn,
                      bool (*carrier)() = EmuModemHasSocket) {
  HostHooks hooks;
  hooks.modem_power_on = power_on;
  hooks.modem_has_socket = carrier;
  EmuSetHostHooks(hooks);
  EmuSetModemPortWriter(writer);
  EmuSetModemPortReader(&modem_port_reader);
}

inline void UnwireModem() {
  EmuSetHostHooks(HostHooks{});
  EmuSetModemPortWriter(nullptr);
  EmuSetModemPortReader(nullptr);
}

}  // namespace test_support
